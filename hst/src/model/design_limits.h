// The limits of a design, defined once for every reader and the builder.
//
// The design-file reader, the design builder and the DXF importer all refuse what passes these; a message
// that names a limit prints the constant, so the figure in it cannot drift from the check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hst::model::limits {

inline constexpr uint32_t kMaxLevelId = 65535;               // keeps level masks (a bit per id) small
inline constexpr uint64_t kMaxElementId = (1ull << 53) - 1;  // read exactly by every JSON reader
inline constexpr int kMaxNesting = 32;                       // complex elements within complex elements
inline constexpr size_t kMaxComponents = 65535;              // direct components of one complex element
inline constexpr uint32_t kMaxStore = 0xFFFFFFF0u;  // file positions are 32-bit; kNoPosition stays free
inline constexpr size_t kMaxTagSetName = 32;        // bytes of a tag set's name
inline constexpr size_t kMaxTagName = 35;           // bytes of a tag's name
inline constexpr size_t kMaxTags = 65535;           // tags of one tag set

}  // namespace hst::model::limits
