// libFuzzer target for the design-file reader: any input either fails with one message that names the file,
// or opens a design whose every model's element store keeps its rules (docs/fuzzing.md).
#include <hst/model.h>

#include "design/reader.h"
#include "model/design.h"
#include "store_check.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (hst::design::openDesignText(text, "fuzz.json", &error) != HST_SUCCESS) {
    if (error.rfind("fuzz.json: ", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (hst::model::designFileName() != "fuzz.json") std::abort();
  for (DgnModelRefP model : hst::model::designModels()) checkStore(*model, true);
  hst::model::resetModels();
  return 0;
}
