// The JSON of a saved design file (docs/design-format.md) as the design writer (design_writer.cc) writes it:
// the values every part of the file takes (keys, strings, numbers, points, symbology) and the fields of each
// kind of element's body. A DesignJson owns the text it appends to; the writer built on it hands the text to
// its file.
#pragma once

#include <hst/element.h>

#include "model/element_kinds.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hst::edit {

// An element the format cannot hold; the save stops.
struct WriteError {
  std::string message;
};

class DesignJson {
 protected:
  // Writes the fields of the body of `e`, `bytes` bytes long, into the object being written. Returns the flat
  // index of a surface's or solid's display component among its components, else kNoDisplayComponent.
  // Throws WriteError for a body that does not fit its bytes.
  uint32_t bodyFields(const HstElementHeader& e, size_t bytes);

  void key(const char* name) {
    if (!first_) out_ += ", ";
    first_ = false;
    string(name);
    out_ += ": ";
  }
  void string(std::string_view text);
  void number(double value);
  void integer(int64_t value) { out_ += std::to_string(value); }
  void point(const model::kinds::Point3& p);
  void points(const model::kinds::Point3* p, size_t count);
  void symbology(uint64_t value, uint64_t byLevel, uint64_t byCell) {
    if (value == byLevel)
      out_ += "\"bylevel\"";
    else if (value == byCell)
      out_ += "\"bycell\"";
    else
      integer(static_cast<int64_t>(value));
  }
  void open(char bracket) {
    out_ += bracket;
    first_ = true;
  }

  std::string out_;
  bool first_ = true;
  uint64_t elementId_ = 0;  // the element being written, for the messages

 private:
  struct BodyBytes;
  void curveFields(const HstElementHeader& e, const BodyBytes& in);
  void textFields(const HstElementHeader& e, const BodyBytes& in);
  void cellFields(const HstElementHeader& e, const BodyBytes& in);
  void solidFields(const HstElementHeader& e, const BodyBytes& in, uint32_t* displayFlat);
  void dimensionFields(const HstElementHeader& e, const BodyBytes& in);
  void rasterFields(const HstElementHeader& e, const BodyBytes& in);
};

}  // namespace hst::edit
