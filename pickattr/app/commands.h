// The plug-in's command numbers: those of its key-ins, as the command table of pickattr.rsc gives them
// (resources/commands.r), and the one it queues for its own task. The entry registers a handler for each
// key-in number; the handlers live in keyin/ and in the modules whose key-ins they are (exec/, sample/,
// queries/, dialogs/).
#pragma once

#include <cstdint>

// Command numbers of the key-ins.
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

// Command the main dialog queues for the plug-in's own task when it closes for good.
constexpr uint32_t kCmdMainDialogClosed = 0x79020000;
