// Reading ASCII DXF drawings into the host's design.
//
// The importer reads a DXF file from one buffer (the file mapped or read whole), once when it comes in the
// usual order and twice when a later section changes what earlier entities mean (docs/dxf.md). It reads the
// entities one at a time and writes their elements straight into a DesignBuilder (model/design_builder.h),
// through the same body encoders as the design-file reader, so a drawing from DXF and a design file with the
// same content are the same bytes. docs/dxf.md gives the mapping of tables and entities. Nothing here keeps
// state.
#pragma once

#include <hst/base.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace hst {

class DesignBuilder;

// The element type given to a DXF entity that no kind of the host stands for: no type keyword names it, so
// it is still listed and counted.
constexpr uint16_t kDxfOtherType = 200;

// What an import made of the file.
struct DxfCounts {
  uint32_t entities = 0;    // entities read from the model space (ENTITIES section)
  uint32_t unmapped = 0;    // of these, the ones stored as kDxfOtherType
  uint32_t paperSpace = 0;  // entities of the ENTITIES section that belong to a layout (67 = 1): left out
  std::map<std::string, uint32_t> unmappedKinds;  // the unmapped ones by entity kind ("LEADER": 4)
};

// True when `path` ends in ".dxf", in any case.
bool isDxfPath(const std::string& path);

// Imports the ASCII DXF text `text` into *builder, which must be fresh. `fileName` names the file in *error:
// "<fileName>: line 12: <what>" for a fault at a line of the file, "<fileName>: <what>" for the whole file.
// *counts is filled when not null. Returns HST_SUCCESS, HST_ERR_BAD_FORMAT (not DXF, binary DXF, truncated,
// a bad group code or value) or HST_ERR_NO_MEMORY; *builder is unspecified on failure (drop it).
// REQUIRES: builder is not null.
StatusInt dxfToBuilder(std::string_view text, const std::string& fileName, DesignBuilder* builder,
                       DxfCounts* counts, std::string* error);

// Imports the file at `path` and opens the result as the design, as openDesignFile does for a design file
// (the same events; on failure nothing changes). Returns also HST_ERR_NOT_FOUND or HST_ERR_IO (cannot read
// it), with "<path>: cannot read: <why>" in *error, or "<path>: is a folder, not a drawing file".
StatusInt openDxfFile(const std::string& path, DxfCounts* counts, std::string* error);

// The same for DXF text in memory; `fileName` becomes the design's file name.
StatusInt openDxfText(std::string_view text, const std::string& fileName, DxfCounts* counts,
                      std::string* error);

// The console's note after opening `path` with `counts`: "<path>: 6 entities could not be mapped (stored
// as type 200): LEADER 4, MULTILEADER 2" ("1 entity" for one), the kinds by count, most first, then by name;
// after kMaxKindsNoted kinds ", ..." stands for the rest. "" when every entity was mapped.
inline constexpr size_t kMaxKindsNoted = 8;
std::string unmappedNote(const std::string& path, const DxfCounts& counts);

}  // namespace hst
