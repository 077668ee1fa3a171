// The key-in handlers: each edits fields of the criteria or mode record (or the level mask) from the text
// that follows its command words, then resynchronises the dialog items that show those fields. None acts on
// the drawing; execute and the matching engine read the records when they next run.
#pragma once

#include <cstddef>
#include <cstdint>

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
