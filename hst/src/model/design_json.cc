/*
 * Checks parsed JSON values and hands them out as C++ types, throwing at the first fault found.
 * The caller passes down the pointer of the value in hand, and child extends it by a key or an
 * index, so each error names its place. Readers of optional members look the key up through member
 * and check only a value that is there: a fallback is returned unchecked, even outside the range.
 */
#include "model/design_json.h"

#include <cmath>

#include "util/strings.h"

namespace hst::json {

void fail(const std::string& pointer, const std::string& message) {
  throw DesignError{pointer, message};
}

// Keys and names go into messages: a control character in one is written as \xNN (util/strings.h).
std::string child(const std::string& pointer, const std::string& key) {
  std::string escaped;
  // One pass over the characters keeps the "~" of an inserted "~1" from being escaped again: key
  // "a/b~c" gives "a~1b~0c".
  for (char c : oneLine(key)) {
    if (c == '~')
      escaped += "~0";
    else if (c == '/')
      escaped += "~1";
    else
      escaped += c;
  }
  return pointer + "/" + escaped;
}

std::string child(const std::string& pointer, size_t index) {
  return pointer + "/" + std::to_string(index);
}

std::string quote(const std::string& text) {
  return "\"" + oneLine(text) + "\"";
}

void checkObject(const Value& object, const std::string& pointer, const char* const* keys,
                 const char* const* moreKeys) {
  if (!object.is_object()) fail(pointer, "expected an object");
  for (const auto& item : object.items()) {
    bool known = false;
    // Either list may be null and then adds no keys; with both null, only an empty object passes.
    for (const char* const* list : {keys, moreKeys})
      for (const char* const* k = list; k != nullptr && *k != nullptr && !known; ++k)
        known = item.key() == *k;
    if (!known) fail(child(pointer, item.key()), "unknown key");
  }
}

// The result points into `object`, so it holds only while that value lives unchanged. A member
// whose value is JSON null counts as present, so the typed readers refuse it instead of using
// their fallback.
const Value* member(const Value& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const Value& require(const Value& object, const std::string& pointer, const char* key) {
  const Value* value = member(object, key);
  if (value == nullptr) fail(pointer, "missing " + quote(key));
  return *value;
}

double number(const Value& value, const std::string& pointer) {
  if (!value.is_number()) fail(pointer, "expected a number");
  double d = value.get<double>();
  if (!std::isfinite(d)) fail(pointer, "expected a finite number");
  return d;
}

double numberOr(const Value& object, const std::string& pointer, const char* key, double fallback) {
  const Value* value = member(object, key);
  return value == nullptr ? fallback : number(*value, child(pointer, key));
}

int64_t integer(const Value& value, const std::string& pointer, int64_t low, int64_t high) {
  std::string range = "expected an integer from " + std::to_string(low) + " to " + std::to_string(high);
  // Goes by how the number is stored, not its value: 2.0 is held as floating point and refused.
  if (!value.is_number_integer()) fail(pointer, range);
  // Must come before the conversion to int64_t, where 2^64 - 1 would turn into -1 and could pass a
  // range that includes -1.
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    fail(pointer, range + ", not " + value.dump());
  int64_t v = value.get<int64_t>();
  if (v < low || v > high) fail(pointer, range + ", not " + std::to_string(v));
  return v;
}

int64_t integerOr(const Value& object, const std::string& pointer, const char* key, int64_t low, int64_t high,
                  int64_t fallback) {
  const Value* value = member(object, key);
  return value == nullptr ? fallback : integer(*value, child(pointer, key), low, high);
}

uint64_t unsignedInteger(const Value& value, const std::string& pointer, uint64_t low, uint64_t high) {
  std::string range = "expected an integer from " + std::to_string(low) + " to " + std::to_string(high);
  if (!value.is_number_integer()) fail(pointer, range);
  // The parser stores a negative number as signed; without this check, -1 would be read as 2^64 -
  // 1.
  if (!value.is_number_unsigned()) fail(pointer, range + ", not " + value.dump());
  uint64_t v = value.get<uint64_t>();
  if (v < low || v > high) fail(pointer, range + ", not " + std::to_string(v));
  return v;
}

bool booleanOr(const Value& object, const std::string& pointer, const char* key, bool fallback) {
  const Value* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) fail(child(pointer, key), "expected true or false");
  return value->get<bool>();
}

// Returns a reference into `value`, not a copy, so `value` must outlive its use.
const std::string& string(const Value& value, const std::string& pointer) {
  if (!value.is_string()) fail(pointer, "expected a string");
  return value.get_ref<const std::string&>();
}

const Value& array(const Value& value, const std::string& pointer) {
  if (!value.is_array()) fail(pointer, "expected an array");
  return value;
}

const Value* arrayOr(const Value& object, const std::string& pointer, const char* key) {
  const Value* value = member(object, key);
  // Called for its check alone; a member that is present but no array throws, so null means
  // absent.
  if (value != nullptr) array(*value, child(pointer, key));
  return value;
}

}  // namespace hst::json
