// The bodies of design-file elements: for each kind, the keys of its body and the function that reads the
// body from the element's JSON value and encodes it (model/element_kinds.h) as the store holds it.
//
// Used only by the design-file reader (design/element_writer.h); the element services read bodies through
// model/element_kinds.h and never see JSON. The readers keep no state of their own: what they need room for
// (point lists, face indices, offsets) is the caller's BodyScratch, reused from one element to the next.
#pragma once

#include "design/json_value.h"
#include "model/element_kinds.h"

#include <cstdint>
#include <vector>

namespace hst::design {

// Buffers a body reader fills and empties again, owned by the caller.
struct BodyScratch {
  std::vector<model::kinds::Point3> points;
  std::vector<int32_t> indices;
  std::vector<double> offsets;
};

// Appends the body of one element, read from its JSON object `element` (at `place`), to `body`. Throws
// json::DesignError.
using BodyReader = void (*)(json::Value element, const json::Place& place, BodyScratch& scratch,
                            std::vector<uint8_t>& body);

struct BodyJson {
  uint16_t type;            // the kind's type number
  const char* const* keys;  // body keys besides the common ones, ending with null
  BodyReader read;
};

// The body reader of `kind`, a row of kKinds.
const BodyJson& bodyJson(const model::kinds::KindDef& kind);

}  // namespace hst::design
