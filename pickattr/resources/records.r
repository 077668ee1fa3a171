# Structure descriptions of the two records the plug-in publishes to the dialog manager. The variable
# "selectorGlobals" is published under the type "selectorglobals", "selectorModeGlobals" under
# "selectormodeglobals"; dialog items and access strings reach the fields by these names.
#
# The criteria record is also the body of a saved query, so this layout is a file format. Padding and reserved
# words are not fields: nothing may address them.

typedesc "selectorglobals" size 1520 {
  int16   typemask[8]           @0      # element type t is bit (t-1)%16 of word (t-1)/16
  uint16  classMask             @16     # bit c: element class c
  # 18: 2 bytes padding, 20: reserved word
  int32   color                 @24
  int32   colorOn               @28
  int32   style                 @32
  int32   styleOn               @36
  int32   weight                @40
  int32   weightOn              @44
  int32   filled                @48     # property values: 1 or 0, each with its enable
  int32   filledOn              @52
  int32   hole                  @56
  int32   holeOn                @60
  int32   nonSnappable          @64
  int32   snappableOn           @68
  int32   nonPlanar             @72
  int32   planarOn              @76
  int32   viewIndependent       @80
  int32   viewIndependentOn     @84
  int32   attributes            @88
  int32   attributesOn          @92
  int32   modified              @96
  int32   modifiedOn            @100
  int32   newElement            @104
  int32   newOn                 @108
  int32   locked                @112
  int32   lockedOn              @116
  int32   allTypesToggle        @120    # last action of the all-types button
  int32   textFont              @124
  int32   textFontOn            @128
  # 132: padding
  double  textHeight            @136
  int32   textHeightOn          @144
  # 148: padding
  double  textWidth             @152
  int32   textWidthOn           @160
  char    textString[128]       @164
  int32   textStringOn          @292
  int32   textJust              @296
  int32   textJustOn            @300
  int32   nodeFont              @304
  int32   nodeFontOn            @308
  double  nodeHeight            @312
  int32   nodeHeightOn          @320
  # 324: padding
  double  nodeWidth             @328
  int32   nodeWidthOn           @336
  int32   nodeJust              @340
  int32   nodeJustOn            @344
  int32   nodeStringOn          @348
  char    nodeString[128]       @352
  char    cellNames[512]        @480    # comma-separated; empty: any name
  char    sharedCellNames[512]  @992
  int32   allLevelsToggle       @1504
  int32   allPropertiesToggle   @1508
  int32   allClassesToggle      @1512
  # 1516: reserved word
}

typedesc "selectormodeglobals" size 168 {
  int32   active                @0      # 1: execute acts; 0: execute switches the mode off
  int32   inclusive             @4      # 1: act on the matches; 0: on the others
  int32   mode                  @8      # 1 location, 2 display, 3 selection
  int32   sampleLevels          @12     # what the sampling tool copies
  int32   sampleSymbology       @16
  int32   sampleType            @20
  int32   sampleProperties      @24
  int32   sampleClass           @28
  char    queryName[128]        @32     # name for adding or updating a saved query
  int32   useSavedQueries       @160
  uint32  settingsFile          @164    # handle of the open settings file, 0 for none
}
