# Message lists: entry index, then text. Entries that are not given are empty. Texts are shown as they stand;
# none is a format, so none holds a '%'.

# General messages.
messages 1 {
  # a dialog could not be opened (its definition missing or refused)
  1 "Select By Attributes: the dialog cannot be opened."
  # asked when the user closes the main dialog; yes closes the settings file and shows all elements again
  2 "Close Select By Attributes? The settings file is closed and every view shows all elements again."
  # asked when the user closes the saved-queries dialog; yes closes the settings file
  3 "Close the settings file? Saved queries are no longer applied until a settings file is opened again."
  # the settings file named by the settings path could not be opened
  4 "The settings file cannot be opened. Check that it exists and is a resource file."
  # shown once per execute when matching elements lie on locked levels (at most 127 bytes)
  5 "Elements on locked levels were left out."
  # saved queries: shown in the message center with the settings file's path as the detail (each at most
  # 127 bytes)
  6 "Settings file refused: it holds more than 29 saved queries, or a damaged one. It was left unchanged."
  7 "The saved query could not be added to the settings file."
  8 "The saved query could not be deleted from the settings file."
  9 "The saved query could not be updated in the settings file."
  10 "The saved query is no longer in the settings file (it was deleted elsewhere). Nothing was changed."
  11 "The settings file holds 28 saved queries, the most it can take. Nothing was added."
  12 "Saved queries left out: an id outside 1 to 2147483647, or a query that cannot be read."
  13 "Settings file damaged (it fails SQLite's integrity check): opened read only, never written."
  14 "The settings file could not be created (is the disk full?). No file was left behind."
}

# Labels.
messages 102 {
  0 "Clear All"                 # toggle-all buttons, after they selected everything: the next press clears
  1 "Select All"                # toggle-all buttons, after they cleared everything: the next press selects
  2 "AND"                       # connector of a tag criterion
  3 "OR"
  4 "Select Settings File"      # title of the file dialogs of PICKATTR OPEN and PICKATTR CREATE
}

# Locate.
messages 103 {
  1 "Element does not match the Select By Attributes criteria"   # why the locate filter refused an element
}

# The sampling tool's command name (message 2) and prompt (message 3). The host takes the name from one list
# and the prompt from the other; both lists hold both texts, so either assignment of the two ids reads right.
strings 2 {
  2 "Sample Element Attributes"
  3 "Identify the element whose attributes become the criteria"
}
strings 3 {
  2 "Sample Element Attributes"
  3 "Identify the element whose attributes become the criteria"
}
