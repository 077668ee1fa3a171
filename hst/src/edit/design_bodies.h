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
#include <type_traits>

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
  // Writes a key and its value: a point, an integer, a number or a text.
  template <typename T>
  void field(const char* name, T value) {
    key(name);
    if constexpr (std::is_same_v<T, model::kinds::Point3>)
      point(value);
    else if constexpr (std::is_integral_v<T>)
      integer(static_cast<int64_t>(value));
    else if constexpr (std::is_floating_point_v<T>)
      number(value);
    else
      string(value);
  }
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
  void lineFields(const BodyBytes& in);
  void pointsFields(const BodyBytes& in);
  void ellipseFields(const HstElementHeader& e, const BodyBytes& in);
  void bsplineCurveFields(const BodyBytes& in);
  void textFields(const BodyBytes& in);
  void textNodeFields(const BodyBytes& in);
  void cellFields(const BodyBytes& in);
  void sharedCellFields(const BodyBytes& in);
  void solidFields(const BodyBytes& in, uint32_t* displayFlat);
  void coneFields(const BodyBytes& in);
  void bsplineSurfaceFields(const BodyBytes& in);
  void meshFields(const BodyBytes& in);
  void dimensionFields(const BodyBytes& in);
  void multiLineFields(const BodyBytes& in);
  void rasterFields(const BodyBytes& in);
  void rasterAttachmentFields(const BodyBytes& in);
};

}  // namespace hst::edit
