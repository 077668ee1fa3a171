# The key-in command words: each row is the command number the words reach, then the words. The numbers of the
# first root are 0x1nn0000 for its commands and 0x1nnmm00 for their sub-commands.

commands 1 {
  0x1010000  PICKATTR ON
  0x1020000  PICKATTR OFF
  0x1030000  PICKATTR SENSE              # INCLUSIVE or EXCLUSIVE
  0x1040000  PICKATTR MODE               # SELECTION, DISPLAY or LOCATION
  0x1050000  PICKATTR SAMPLE             # the sampling tool
  0x1060000  PICKATTR SETTINGS           # ON, OFF, or the saved-queries dialog
  0x1070000  PICKATTR OPEN               # open another settings file
  0x1080000  PICKATTR CREATE             # create a settings file
  0x1090000  PICKATTR TYPE               # NONE, ALL or type keywords
  0x10a0000  PICKATTR CELL               # cell names
  0x10b0000  PICKATTR SHAREDCELL         # shared cell names
  0x10c0000  PICKATTR TEXTFONT
  0x10d0000  PICKATTR TEXTHEIGHT
  0x10e0000  PICKATTR TEXTWIDTH
  0x10f0000  PICKATTR TEXTJUST
  0x1100000  PICKATTR TEXTSTRING
  0x1110000  PICKATTR NODEFONT
  0x1120000  PICKATTR NODEHEIGHT
  0x1130000  PICKATTR NODEWIDTH
  0x1140000  PICKATTR NODEJUST
  0x1150000  PICKATTR CLASS              # NONE, ALL or one class keyword
  0x1160000  PICKATTR LEVEL              # NONE, ALL or level names
  0x1170000  PICKATTR COLOR              # ALL or a colour number
  0x1170100  PICKATTR COLOR ON
  0x1170200  PICKATTR COLOR OFF
  0x1180000  PICKATTR STYLE              # ALL, a number or a line-style name
  0x1180100  PICKATTR STYLE ON
  0x1180200  PICKATTR STYLE OFF
  0x1190000  PICKATTR WEIGHT             # ALL or a weight
  0x1190100  PICKATTR WEIGHT ON
  0x1190200  PICKATTR WEIGHT OFF
  0x11a0000  PICKATTR PROPERTIES         # empty, ALL or one property keyword
  0x11b0100  PICKATTR DIALOG CELL
  0x11b0200  PICKATTR DIALOG SHAREDCELL
  0x11b0300  PICKATTR DIALOG TEXT
  0x11b0400  PICKATTR DIALOG TEXTNODE
  0x11c0000  PICKATTR TAGS
  0x11d0000  PICKATTR EXECUTE
  0x2010000  DIALOG PICKATTR             # opens the main dialog
}
