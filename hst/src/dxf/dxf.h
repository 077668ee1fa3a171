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

#include "util/file_output.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hst::model {
class DesignBuilder;
}  // namespace hst::model

namespace hst::dxf {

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

// Where one top-level entity of an ENTITIES section lies in the file it was read from, and the elements it
// made: the elements at indexes firstElement up to the next entity's firstElement (the last entity's: up to
// the end of the model), the made-up ones (a cell's components, MTEXT lines, polyline segments, a hatch's
// later loops, a multileader's parts, tag elements) included.
struct DxfEntitySpan {
  uint64_t begin;         // the byte of its 0 group's code line (or of a comment just before it)
  uint32_t size;          // up to the next record: its ATTRIBs or VERTEXes and SEQEND included
  uint32_t firstElement;  // index in the model's positions
};

// What a save of a drawing read from DXF needs of the file it was read from: the text itself (kept open,
// not read again until the save) and where each entity lies in it. Only the entities that made elements are
// listed; the bytes between them are copied as they stand.
struct DxfSource {
  DxfSource() = default;
  ~DxfSource();
  DxfSource(const DxfSource&) = delete;
  DxfSource& operator=(const DxfSource&) = delete;

  std::vector<DxfEntitySpan> entities;  // in file order
  // The indexes, ascending, of the block entities on layer "0" that an INSERT placed: their level is the
  // INSERT's (a change of the INSERT's layer moves them along after a save and a new open).
  std::vector<uint32_t> insertLevelFollowers;
  // Each ENTITIES section: from its first record to its 0/ENDSEC (or 0/EOF), in bytes.
  std::vector<std::pair<uint64_t, uint64_t>> sections;
  std::vector<std::string> layers;     // by level id - 1: the layer's name as the file writes it
  std::vector<std::string> lineTypes;  // by line style number: the linetype's name as written
  std::string version;                 // $ACADVER as written ("" when the header names none)
  // The text: a drawing read from memory keeps it here; one read from a file keeps the file open (fd), and
  // `stamp` tells whether another program rewrote it in place since.
  std::string text;
  int fd = -1;
  util::FileStamp stamp;
};

// The source of the open design when it was read from DXF by this process, else null.
const DxfSource* openDxfSource();

// The index in source.entities of the entity that made the element at index `element`; SIZE_MAX for an
// element before the first entity's.
size_t dxfEntityOfElement(const DxfSource& source, size_t element);

// The lineweight in hundredths of a mm that weight `weight` (an index, docs/dxf.md) stands for; -1 for an
// index past the table.
int dxfLineweightOf(uint32_t weight);

// True when `path` ends in ".dxf", in any case.
bool isDxfPath(const std::string& path);

// Imports the ASCII DXF text `text` into *builder, which must be fresh. `fileName` names the file in *error:
// "<fileName>: line 12: <what>" for a fault at a line of the file, "<fileName>: <what>" for the whole file.
// *counts is filled when not null. Returns HST_SUCCESS, HST_ERR_BAD_FORMAT (not DXF, binary DXF, truncated,
// a bad group code or value) or HST_ERR_NO_MEMORY; *builder is unspecified on failure (drop it).
// REQUIRES: builder is not null.
StatusInt dxfToBuilder(std::string_view text, const std::string& fileName, model::DesignBuilder* builder,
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

}  // namespace hst::dxf
