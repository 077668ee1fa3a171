// libFuzzer target for the DXF reader: any input either fails with a message or builds a design whose
// element store keeps its rules (docs/dxf.md tells how to build and run it).
#include <hst/element.h>

#include "dxf/dxf.h"
#include "model/design_builder.h"
#include "model/design_state.h"
#include "model/element_kinds.h"
#include "store_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace hst::model {
// The target builds designs but never opens them: the calls that opening one makes into the rest of the
// host (installing the design, its file, the generation its DXF source is kept for) are not linked.
StatusInt openBuiltDesign(DesignBuilder&, const std::string&, std::string*) {
  return HST_ERROR;
}
void setDesignFile(const std::string&, const util::FileStamp&) {}
uint64_t installedGeneration = 1;
uint64_t firstGeneration() {
  return 1;
}
}  // namespace hst::model

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  hst::model::DesignBuilder builder;
  std::string error;
  hst::dxf::DxfCounts counts;
  if (hst::dxf::dxfToBuilder(text, "fuzz.dxf", &builder, &counts, &error) != HST_SUCCESS) {
    if (error.rfind("fuzz.dxf: ", 0) != 0) std::abort();  // every fault names the file
    return 0;
  }
  if (counts.unmapped > counts.entities) std::abort();
  std::unique_ptr<hst::model::Design> design;
  try {
    design = builder.finish();
  } catch (const hst::model::BuildError& e) {
    std::fprintf(stderr, "design rejected: %s\n", e.message.c_str());
    std::abort();
  }
  checkStore(*design->active, false);
  return 0;
}
