// The console's ELEMENTS line: one line of text per element, what a user reads to see what a drawing holds.
// The line is built from the element store alone and changes nothing.
#pragma once

#include <hst/model.h>

#include <cstdint>
#include <string>

namespace hst {

// The line of the element at `filePos` of `model`, without a line end:
//   <file position> id=<id> type=<type> level=<level id> color=<c> style=<s> weight=<w> class=<class>
//   component=<0|1>
// then, where they apply, in this order: components=<count>, display=<file position of the component giving
// a solid's or surface's display parameters>, name="<cell, shared cell name>", text="<text>",
// file="<raster file>", props=<words> (locked,new,modified,viewIndependent,hole,filled,nonPlanar,
// nonSnappable,attributes,deleted), linkages=<id>,<id>..., and for a tag element <set>.<tag>=<value>
// host=<element id of its host>, and last, for an element read from a DXF entity, handle=<the entity's
// handle in upper-case hexadecimal> (elements the import made up have none). Colour, style and weight "by
// level" and "by cell" are the words bylevel and bycell. Texts are quoted by the listings' rule (quotedText,
// util/strings.h), set and tag names only when they are not plain (listedName). Returns "" when no element
// starts at filePos.
std::string describeElement(DgnModelRefP model, uint32_t filePos);

}  // namespace hst
