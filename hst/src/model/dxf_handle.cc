/*
 * Turns an element's id into the handle ending of a listing line, or into an empty string.
 */
#include "model/dxf_handle.h"

#include "model/design.h"

#include <charconv>

namespace hst::model {

std::string handleSuffix(DgnModelRefP model, const HstElementHeader& element) {
  // With a limit of 0 this refuses every id.
  if (element.elementId < 1 || element.elementId > model->dxfHandleLimit) return "";
  char hex[24];
  auto result = std::to_chars(hex, hex + sizeof hex, element.elementId, 16);
  std::string handle(hex, result.ptr);
  for (char& c : handle) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  return " handle=" + handle;
}

}  // namespace hst::model
