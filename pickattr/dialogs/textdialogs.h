// The text and text-node dialogs: opened filled from the host's active text style, or only shown again while
// they are open.
#pragma once

#include <cstdint>

// An unsigned property of the active text style; 0 when the style does not give it.
uint32_t activeStyleValue(int property);

// A distance property of the active text style in resolution units of the active model (the style's value
// scaled by the model's units and its annotation scale); 0.0 when the style does not give it.
double activeStyleDistance(int property);

// Handlers of PICKATTR DIALOG TEXT and PICKATTR DIALOG TEXTNODE; the argument is not read.
void keyinDialogText(const char* unparsed);
void keyinDialogTextNode(const char* unparsed);
