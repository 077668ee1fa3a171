// The DXF import's entry points: a text in memory, or a file (read by util/drawing_file.h), imported into a
// design builder and opened as the design; and the console's note on what could not be mapped. The reading
// itself is the importer's (dxf/importer.h).
#include "dxf/dxf.h"

#include "dxf/importer.h"
#include "dxf/text_codec.h"
#include "model/design.h"
#include "model/design_builder.h"
#include "util/drawing_file.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace hst::dxf {

namespace {

// The source of the design that the last successful DXF open made, and that design's generation.
struct SourceSlot {
  std::unique_ptr<DxfSource> source;
  uint64_t generation = 0;
};

SourceSlot& sourceSlot() {
  static SourceSlot slot;
  return slot;
}

void keepSource(std::unique_ptr<DxfSource> source) {
  sourceSlot().source = std::move(source);
  sourceSlot().generation = model::designGeneration();
}

}  // namespace

DxfSource::~DxfSource() {
  if (fd >= 0) ::close(fd);
}

const DxfSource* openDxfSource() {
  SourceSlot& slot = sourceSlot();
  if (slot.source != nullptr && slot.generation != model::designGeneration())
    slot.source.reset();  // another design
  return slot.source.get();
}

size_t dxfEntityOfElement(const DxfSource& source, size_t element) {
  auto it = std::upper_bound(source.entities.begin(), source.entities.end(), element,
                             [](size_t i, const DxfEntitySpan& s) { return i < s.firstElement; });
  return it == source.entities.begin() ? SIZE_MAX : static_cast<size_t>(it - source.entities.begin()) - 1;
}

int dxfLineweightOf(uint32_t weight) {
  return dxf::lineweightOf(weight);
}

bool isDxfPath(const std::string& path) {
  if (path.size() < 4) return false;
  return dxf::upper(std::string_view(path).substr(path.size() - 4)) == ".DXF";
}

StatusInt dxfToBuilder(std::string_view text, const std::string& fileName, model::DesignBuilder* builder,
                       DxfCounts* counts, std::string* error) {
  return dxf::importText(text, fileName, builder, counts, error, nullptr, nullptr);
}

StatusInt openDxfText(std::string_view text, const std::string& fileName, DxfCounts* counts,
                      std::string* error) {
  model::DesignBuilder builder;
  auto source = std::make_unique<DxfSource>();
  StatusInt status = dxf::importText(text, fileName, &builder, counts, error, nullptr, source.get());
  if (status == HST_SUCCESS) status = model::openBuiltDesign(builder, fileName, error);
  if (status != HST_SUCCESS) return status;
  source->text = std::string(text);
  keepSource(std::move(source));
  return HST_SUCCESS;
}

StatusInt openDxfFile(const std::string& path, DxfCounts* counts, std::string* error) {
  util::DrawingFile file;
  if (StatusInt status = file.open(path, error); status != HST_SUCCESS) return status;
  // The file stays open for a save, which rewrites its text (another program that replaces it leaves this
  // one as it was read).
  auto source = std::make_unique<DxfSource>();
  source->stamp = file.stamp();
  StatusInt status;
  {
    model::DesignBuilder builder;
    status = dxf::importText(file.text(), path, &builder, counts, error, file.mapping(), source.get());
    // The file's text is not needed any more: give it back before the store is trimmed to size.
    file.dropText();
    if (status == HST_SUCCESS) status = model::openBuiltDesign(builder, path, error);
  }
  if (status != HST_SUCCESS) return status;
  source->fd = file.takeDescriptor();
  model::setDesignFile(path, source->stamp);  // SAVE asks before it replaces a file another program rewrote
  keepSource(std::move(source));
  return HST_SUCCESS;
}

std::string unmappedNote(const std::string& path, const DxfCounts& counts) {
  if (counts.unmapped == 0) return "";
  std::string note = path + ": " + std::to_string(counts.unmapped) +
                     (counts.unmapped == 1 ? " entity" : " entities") +
                     " could not be mapped (stored as type " + std::to_string(kDxfOtherType) + ")";
  std::vector<std::pair<std::string, uint32_t>> kinds(counts.unmappedKinds.begin(),
                                                      counts.unmappedKinds.end());
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i == kMaxKindsNoted) {
      note += ", ...";
      break;
    }
    note += (i == 0 ? ": " : ", ") + kinds[i].first + " " + std::to_string(kinds[i].second);
  }
  return note;
}

}  // namespace hst::dxf
