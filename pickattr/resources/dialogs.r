# The dialogs. Items are listed in item-index order, one per line:
#   TYPE ID ["label"] [access "variable.field"] [hook N] [arg N] [button N] [command N] [mask N]
#                     [synonyms N] [disabled] [options { "label" value ... }] [rows { "text" ... }]
#                     [columns N] [value info N] [opens N] [close N] [journal]
#
# Hooks (as the plug-in publishes them):
#   1 main dialog          2 push buttons          3 enabled by the toggle before it
#   4 enables the next item (toggles)              5 as 4, and gives the next item the focus
#   10 list boxes          11 saved-queries dialog 12 saved-queries push buttons
#   13 claims message 61 (the change is not journaled by the host)
#   14 list menus          15 colour items         16 level list
# A toggle with hook 4 and the item after it with hook 3 work as a pair: the item is enabled while the toggle
# is on, from the moment the dialog opens. A toggle with hook 5 does the same alone (it also hands the item
# after it the focus), for an item whose own hook is another.

# ---- 1: the main dialog ----
dialog 1 "Select By Attributes" hook 1 {
  # element types; rows from string list 101, its selection is typemask
  lBox 101 "Element types" hook 10
  pMen 102 "Element types" hook 14                    # context menu of the type list (menu 102)
  pBtn 103 "Clear All" button 104 arg 3 hook 2        # all types on / off (allTypesToggle, 1 at load)
  # levels; its selection is the level mask
  lvLs 101 "Levels" access "levelMask" hook 16
  pMen 101 "Levels" hook 14                           # context menu of the level list (menu 101)
  pBtn 104 "Clear All" button 104 arg 4 hook 2        # all levels on / off (allLevelsToggle, 1 at load)
  # symbology: each toggle enables the value after it
  tBtn 101 "Color" access "selectorGlobals.colorOn" hook 5
  cmBx -9 "Color" access "selectorGlobals.color" hook 15  # -1: the colour of the level clicked last
  tBtn 102 "Line style" access "selectorGlobals.styleOn" hook 4
  cmBx -7 "Line style" access "selectorGlobals.style" hook 3
  tBtn 103 "Weight" access "selectorGlobals.weightOn" hook 4
  cmBx -5 "Weight" access "selectorGlobals.weight" hook 3
  pBtn 102 "Properties..." button 102 hook 2          # opens the properties dialog (8)
  # switches of the mode record
  oBtn 102 "Sense" access "selectorModeGlobals.inclusive" options { "Inclusive" 1  "Exclusive" 0 }
  oBtn 103 "Mode" access "selectorModeGlobals.mode" options { "Selection" 3  "Display" 2  "Location" 1 }
  oBtn 104 "Active" access "selectorModeGlobals.active" options { "On" 1  "Off" 0 }
  pBtn 105 "Execute" command 0x11d0000                # PICKATTR EXECUTE
  pBtn 106 "Line Styles..." opens 10                  # picks the line style by name
  pBtn 107 "Tags..." opens 9                          # the tag criteria
}

# ---- 2: cell names ----
dialog 2 "Cell Names" {
  dTxt 201 "Cell names" access "selectorGlobals.cellNames"          # comma-separated; empty: any cell
}

# ---- 3: shared cell names ----
dialog 3 "Shared Cell Names" {
  dTxt 301 "Shared cell names" access "selectorGlobals.sharedCellNames"
}

# ---- 4: text ----
# The sampling tool enables the nine items after tBtn 401, so they stay together in this order.
dialog 4 "Text" {
  tBtn 401 "Font" access "selectorGlobals.textFontOn" hook 4
  dTxt 401 "Font" access "selectorGlobals.textFont" hook 3
  tBtn 402 "Height" access "selectorGlobals.textHeightOn" hook 4
  dTxt 402 "Height" access "selectorGlobals.textHeight" hook 3
  tBtn 403 "Width" access "selectorGlobals.textWidthOn" hook 4
  dTxt 403 "Width" access "selectorGlobals.textWidth" hook 3
  tBtn 404 "Justification" access "selectorGlobals.textJustOn" hook 4
  oBtn 401 "Justification" access "selectorGlobals.textJust" hook 3 options {
    "Left Top" 0  "Left Center" 1  "Left Bottom" 2
    "Center Top" 3  "Center" 4  "Center Bottom" 5
    "Right Top" 6  "Right Center" 7  "Right Bottom" 8
  }
  tBtn 405 "Text contains" access "selectorGlobals.textStringOn" hook 4
  dTxt 406 "Text contains" access "selectorGlobals.textString" hook 3
}

# ---- 5: text node ----
# As dialog 4: the nine items after tBtn 501 belong together.
dialog 5 "Text Node" {
  tBtn 501 "Font" access "selectorGlobals.nodeFontOn" hook 4
  dTxt 501 "Font" access "selectorGlobals.nodeFont" hook 3
  tBtn 502 "Height" access "selectorGlobals.nodeHeightOn" hook 4
  dTxt 502 "Height" access "selectorGlobals.nodeHeight" hook 3
  tBtn 503 "Width" access "selectorGlobals.nodeWidthOn" hook 4
  dTxt 503 "Width" access "selectorGlobals.nodeWidth" hook 3
  tBtn 504 "Justification" access "selectorGlobals.nodeJustOn" hook 4
  oBtn 501 "Justification" access "selectorGlobals.nodeJust" hook 3 options {
    "Left Top" 0  "Left Center" 1  "Left Bottom" 2
    "Center Top" 3  "Center" 4  "Center Bottom" 5
    "Right Top" 6  "Right Center" 7  "Right Bottom" 8
  }
  tBtn 505 "Text contains" access "selectorGlobals.nodeStringOn" hook 4
  dTxt 506 "Text contains" access "selectorGlobals.nodeString" hook 3
}

# ---- 6: the sampling tool's settings: what a sample copies ----
dialog 6 "Sample Element Attributes" {
  tBtn 601 "Levels" access "selectorModeGlobals.sampleLevels"
  tBtn 602 "Color, style and weight" access "selectorModeGlobals.sampleSymbology"
  tBtn 603 "Element type" access "selectorModeGlobals.sampleType"
  tBtn 604 "Properties" access "selectorModeGlobals.sampleProperties"
  tBtn 605 "Class" access "selectorModeGlobals.sampleClass"
}

# ---- 7: saved queries ----
dialog 7 "Saved Queries" hook 11 {
  Labl 701 ""                                          # index 0: shows the settings file's path
  # The list and the buttons act on the settings file: a journal repeats the action itself.
  lBox 701 "Saved queries" hook 10 journal             # one row per saved query; picking one recalls it
  dTxt 701 "Query name" access "selectorModeGlobals.queryName" hook 13
  pBtn 701 "Add" hook 12 journal
  pBtn 702 "Delete" hook 12 journal
  pBtn 703 "Update" hook 12 journal
}

# ---- 8: properties and classes ----
# Each property toggle puts its criterion in force and enables the value after it. The toggles form synonym
# list 802, the values synonym list 801.
dialog 8 "Properties" {
  lBox 802 "Element classes" hook 10                   # rows from string list 801; its selection is classMask
  pBtn 801 "Clear All" button 104 arg 1 hook 2         # all classes on / off (allClassesToggle, 1 at load)
  tBtn 801 "Fill" access "selectorGlobals.filledOn" hook 4
  oBtn 801 "Fill" access "selectorGlobals.filled" hook 3 options { "Filled" 1  "Not filled" 0 }
  tBtn 802 "Hole" access "selectorGlobals.holeOn" hook 4
  oBtn 802 "Hole" access "selectorGlobals.hole" hook 3 options { "Hole" 1  "Solid" 0 }
  tBtn 803 "Snappable" access "selectorGlobals.snappableOn" hook 4
  oBtn 803 "Snappable" access "selectorGlobals.nonSnappable" hook 3 options {
    "Non-snappable" 1  "Snappable" 0
  }
  tBtn 804 "Planar" access "selectorGlobals.planarOn" hook 4
  oBtn 804 "Planar" access "selectorGlobals.nonPlanar" hook 3 options {
    "Non-planar" 1  "Planar" 0
  }
  tBtn 805 "View independent" access "selectorGlobals.viewIndependentOn" hook 4
  oBtn 805 "View independent" access "selectorGlobals.viewIndependent" hook 3 options {
    "View independent" 1  "View dependent" 0
  }
  tBtn 806 "Attributes" access "selectorGlobals.attributesOn" hook 4
  oBtn 806 "Attributes" access "selectorGlobals.attributes" hook 3 options {
    "Has attributes" 1  "No attributes" 0
  }
  tBtn 807 "Modified" access "selectorGlobals.modifiedOn" hook 4
  oBtn 807 "Modified" access "selectorGlobals.modified" hook 3 options {
    "Modified" 1  "Not modified" 0
  }
  tBtn 808 "New" access "selectorGlobals.newOn" hook 4
  oBtn 808 "New" access "selectorGlobals.newElement" hook 3 options { "New" 1  "Not new" 0 }
  tBtn 809 "Locked" access "selectorGlobals.lockedOn" hook 4
  oBtn 809 "Locked" access "selectorGlobals.locked" hook 3 options { "Locked" 1  "Not locked" 0 }
  # all properties in force or out (allPropertiesToggle, 0 at load)
  pBtn 802 "Select All" button 104 arg 2 hook 2
}

# ---- 9: tag criteria ----
dialog 9 "Tags" {
  lBox 901 "Tag" hook 10                               # set.tag of every tag of the active model
  lBox 902 "Operator" hook 10                          # rows from string list 901
  dTxt 901 "Value"                                     # what the tag value is compared with
  lBox 903 "Criteria" columns 4 hook 10                # the tag criteria: set.tag, operator, value, connector
  pBtn 901 "Add" button 901 hook 2
  pBtn 902 "Remove" button 902 hook 2
  pBtn 903 "AND" button 903 hook 2                     # connector of the selected criterion
  pBtn 904 "OR" button 904 hook 2
}

# ---- 10: line styles by name ----
# A row's info field 0 is the style's number; a double click presses OK.
dialog 10 "Line Styles" {
  lBox 1001 "Line styles" access "selectorGlobals.style" value info 0 hook 10 synonyms 1001
  pBtn -3 "OK" close 1
}
