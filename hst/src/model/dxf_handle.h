// The DXF entity handle an element was read from. The DXF importer gives an entity's element the entity's
// handle as its id and records in the model how far those ids go; the console's listings end an element's
// line with it.
#pragma once

#include <hst/element.h>
#include <hst/model.h>

#include <string>

namespace hst::model {

// " handle=<hex>" for an element of `model` read from a DXF entity (its id is the entity's handle, written in
// upper-case hexadecimal as the DXF file writes it), "" for every other element. The ending of the lines
// of ELEMENTS, SELECTION and DISPLAY.
std::string handleSuffix(DgnModelRefP model, const HstElementHeader& element);

}  // namespace hst::model
