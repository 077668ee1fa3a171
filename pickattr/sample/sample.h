// The sampling tool: PICKATTR SAMPLE opens the tool's settings dialog (6) and starts a host modify command;
// each element the user accepts overwrites the groups of criteria that dialog 6 switches on (levels,
// symbology, element type with its names or text details, class, properties). The element itself is never
// changed. The tool runs until another command replaces it; its clean-up (closeSampleSettings, with the
// execute command) then closes dialog 6.
#pragma once

#include <hst/elmdscr.h>
#include <hst/model.h>

// Handler of PICKATTR SAMPLE (0x1050000); the argument is not read. Switches every sampling switch on and
// opens dialog 6 when it is closed (an open one keeps the user's choice), then starts the tool.
void startSampleTool(const char* unparsed);

// Starts the tool afresh: ends the running one, sets up a locate that offers locked elements too and starts
// the modify command. Also the tool's reset function.
void restartSampleTool();

// The tool's accept function: samples the element just located, then restarts the locate.
void acceptSample();

// The element callback run on the accepted element: copies the chosen groups of its attributes into the
// criteria and resynchronises the dialogs that show them. Components of complex elements are ignored.
// Returns 0 (the element is left unchanged).
int sampleElement(void* element, void* params, DgnModelRefP model, HstElmdscr* descriptor);

// The groups, called only by sampleElement.
// Makes the level mask hold exactly the levels the element reports (nothing for a null descriptor).
void copyElementLevels(HstElmdscr* descriptor);
// Puts the element's colour, line style and weight in force.
void copySymbology(const void* element);
// Makes the element's type the only one selected, with its cell or shared-cell name, or its text details.
void copyType(const void* element);
// Copies the nine property values of the element (their enables are not touched).
void copyProperties(const void* element, DgnModelRefP model);
