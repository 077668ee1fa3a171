# Rows of the lists the plug-in fills from resources, the menus of the lists of the main dialog, and the
# synonym lists (items that are resynchronised together).

# Element types of the type list (dialog 1, lBox 101): every type with a keyword, and the tag elements. Info
# field 1 is the element type number; field 0 is not used. The order is the order shown.
strings 101 info 2 {
  "Cell"                 0 2
  "Line"                 0 3
  "Line String"          0 4
  "Shape"                0 6
  "Text Node"            0 7
  "Curve"                0 11
  "Complex String"       0 12
  "Complex Shape"        0 14
  "Ellipse"              0 15
  "Arc"                  0 16
  "Text"                 0 17
  "Surface"              0 18
  "Solid"                0 19
  "Cone"                 0 23
  "B-spline Surface"     0 24
  "B-spline Curve"       0 27
  "Dimension"            0 33
  "Shared Cell"          0 35
  "Multi-line"           0 36
  "Tag"                  0 37     # tag elements: clear at load
  "Raster"               0 87
  "Raster Attachment"    0 94
  "Mesh"                 0 105
}

# Element classes of the class list (dialog 8, lBox 802). Info field 1 is the class number (0 to 15).
strings 801 info 2 {
  "Primary"              0 0
  "Pattern Component"    0 1
  "Construction"         0 2
  "Dimension"            0 3
  "Primary Rule"         0 4
  "Linear Pattern"       0 5
  "Construction Rule"    0 6
  "Class 7"              0 7
  "Class 8"              0 8
  "Class 9"              0 9
  "Class 10"             0 10
  "Class 11"             0 11
  "Class 12"             0 12
  "Class 13"             0 13
  "Class 14"             0 14
  "Class 15"             0 15
}

# Comparison operators of the tags dialog (dialog 9, lBox 902). Info field 1 is the operator code.
strings 901 info 2 {
  "="                    0 1      # equal
  ">"                    0 2      # greater
  "<"                    0 3      # less
  ">="                   0 4      # greater or equal
  "<="                   0 5      # less or equal
  "<>"                   0 6      # not equal
}

# Context menus of the lists of the main dialog: the entry's value is the operation.
menu 101 {                       # the level list (lvLs 101)
  "Select All"           101
  "Select None"          102
  "Invert Selection"     103
}
menu 102 {                       # the type list (lBox 101)
  "Select All"           101
  "Select None"          102
  "Invert Selection"     103
}

# The line-style combo box of the main dialog, resynchronised when a style is picked by name (dialog 10).
synonyms 1001 {
  cmBx -7
}

# The level list, resynchronised when its selection changed.
synonyms 101 {
  lvLs 101
}

# The property values of the properties dialog.
synonyms 801 {
  oBtn 801
  oBtn 802
  oBtn 803
  oBtn 804
  oBtn 805
  oBtn 806
  oBtn 807
  oBtn 808
  oBtn 809
}

# The property enables of the properties dialog.
synonyms 802 {
  tBtn 801
  tBtn 802
  tBtn 803
  tBtn 804
  tBtn 805
  tBtn 806
  tBtn 807
  tBtn 808
  tBtn 809
}
