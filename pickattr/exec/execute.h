// Execute: puts the criteria to work in the mode of the mode record. Selection mode rebuilds the selection
// set from the active model, display mode hands the same selection to the display set and limits the active
// views to it, location mode installs the locate filter; with `active` 0 each mode is switched off instead.
#pragma once

#include <hst/model.h>

#include <cstdint>

// Handler of PICKATTR EXECUTE; the argument is not read.
void executeMode(const char* unparsed);

// Rebuilds the selection set from the active model, in file order. Returns hstSelect_updateElemCount's
// result.
int scanAndSelect();

// The locate filter installed in slot 9: accepts exactly the elements the current mode acts on, and explains
// a refusal in the reject text when the host gives a buffer for it.
int locateFilter(int reason, const void* elementData, DgnModelRefP model, uint32_t filePos,
                 const double* point, int viewNumber, int rejectTextSize, char* rejectText);

// Switches display control 53 (show only the display set) on or off in every active view, then redraws them.
void setViewDisplayControl(int on);

// Closes the sampling tool's settings dialog, unless the running command is the sampling tool's own.
void closeSampleSettings();
