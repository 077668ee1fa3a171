// Reading ASCII DXF drawings into the host's design.
//
// The importer turns a DXF file into a design in the design-file form (docs/design-format.md) and leaves the
// building of the element store to the model module, so that a drawing from DXF and one from JSON are made
// of the same bytes. docs/dxf.md gives the mapping of tables and entities. Nothing here keeps state.
#pragma once

#include <hst/base.h>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace hst {

// The element type given to a DXF entity that no kind of the host stands for: no type keyword names it, so
// it is still listed and counted.
constexpr uint16_t kDxfOtherType = 200;

// What an import made of the file.
struct DxfCounts {
  uint32_t entities = 0;  // entities read from the model space (ENTITIES section)
  uint32_t unmapped = 0;  // of these, the ones stored as kDxfOtherType
};

// True when `path` ends in ".dxf", in any case.
bool isDxfPath(const std::string& path);

// Converts the ASCII DXF text `text` into a design (the JSON form that openDesignJson reads) in *design.
// `fileName` names the file in *error: "<fileName>: line 12: <what>" for a fault at a line of the file,
// "<fileName>: <what>" for the whole file. *counts is filled when not null. Returns HST_SUCCESS or
// HST_ERR_BAD_FORMAT (not DXF, binary DXF, truncated, a bad group code or value); *design is unspecified on
// failure. REQUIRES: design is not null.
StatusInt dxfToDesign(const std::string& text, const std::string& fileName, nlohmann::json* design,
                      DxfCounts* counts, std::string* error);

// Reads the file at `path` and converts it as dxfToDesign does. Returns also HST_ERR_NOT_FOUND or HST_ERR_IO
// (cannot read it), with "<path>: cannot read: <why>" in *error.
StatusInt importDxf(const std::string& path, nlohmann::json* design, DxfCounts* counts, std::string* error);

}  // namespace hst
