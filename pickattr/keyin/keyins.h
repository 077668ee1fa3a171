// The key-in handlers: each edits fields of the criteria or mode record (or the level mask) from the text
// that follows its command words, then resynchronises the dialog items that show those fields. None acts on
// the drawing; execute and the matching engine read the records when they next run.
#pragma once

#include <cstddef>
#include <cstdint>

// Command numbers of the key-ins, as pickattr.rsc's command table gives them.
enum : uint32_t {
  kCmdOn = 0x1010000,
  kCmdOff = 0x1020000,
  kCmdSense = 0x1030000,
  kCmdMode = 0x1040000,
  kCmdSample = 0x1050000,
  kCmdSettings = 0x1060000,
  kCmdOpen = 0x1070000,
  kCmdCreate = 0x1080000,
  kCmdType = 0x1090000,
  kCmdCell = 0x10a0000,
  kCmdSharedCell = 0x10b0000,
  kCmdTextFont = 0x10c0000,
  kCmdTextHeight = 0x10d0000,
  kCmdTextWidth = 0x10e0000,
  kCmdTextJust = 0x10f0000,
  kCmdTextString = 0x1100000,
  kCmdNodeFont = 0x1110000,
  kCmdNodeHeight = 0x1120000,
  kCmdNodeWidth = 0x1130000,
  kCmdNodeJust = 0x1140000,
  kCmdClass = 0x1150000,
  kCmdLevel = 0x1160000,
  kCmdColor = 0x1170000,
  kCmdColorOn = 0x1170100,
  kCmdColorOff = 0x1170200,
  kCmdStyle = 0x1180000,
  kCmdStyleOn = 0x1180100,
  kCmdStyleOff = 0x1180200,
  kCmdWeight = 0x1190000,
  kCmdWeightOn = 0x1190100,
  kCmdWeightOff = 0x1190200,
  kCmdProperties = 0x11a0000,
  kCmdDialogCell = 0x11b0100,
  kCmdDialogSharedCell = 0x11b0200,
  kCmdDialogText = 0x11b0300,
  kCmdDialogTextNode = 0x11b0400,
  kCmdTags = 0x11c0000,
  kCmdExecute = 0x11d0000,
  kCmdOpenMainDialog = 0x2010000,
};

void keyinOn(const char* unparsed);
void keyinOff(const char* unparsed);
void keyinSense(const char* unparsed);
void keyinMode(const char* unparsed);
void keyinType(const char* unparsed);
void keyinCell(const char* unparsed);
void keyinSharedCell(const char* unparsed);
void keyinTextFont(const char* unparsed);
void keyinTextHeight(const char* unparsed);
void keyinTextWidth(const char* unparsed);
void keyinTextJust(const char* unparsed);
void keyinTextString(const char* unparsed);
void keyinNodeFont(const char* unparsed);
void keyinNodeHeight(const char* unparsed);
void keyinNodeWidth(const char* unparsed);
void keyinNodeJust(const char* unparsed);
void keyinClass(const char* unparsed);
void keyinLevel(const char* unparsed);
void keyinColor(const char* unparsed);
void keyinColorOn(const char* unparsed);
void keyinColorOff(const char* unparsed);
void keyinStyle(const char* unparsed);
void keyinStyleOn(const char* unparsed);
void keyinStyleOff(const char* unparsed);
void keyinWeight(const char* unparsed);
void keyinWeightOn(const char* unparsed);
void keyinWeightOff(const char* unparsed);
void keyinProperties(const char* unparsed);
void keyinDialogCell(const char* unparsed);
void keyinDialogSharedCell(const char* unparsed);
void keyinTags(const char* unparsed);

// An integer argument: leading white space skipped, an optional sign, then the digits up to the first other
// character; 0 when there are none. Values beyond the 32-bit range saturate.
int32_t readInteger(const char* text);
