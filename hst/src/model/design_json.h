// Reading a design file's JSON: typed look-ups that report the place of a fault as a JSON pointer.
//
// Every reader throws DesignError on a missing key, a value of the wrong type or out of range, or a key the
// format does not know; openDesignJsonFile turns it into "<file>: <pointer>: <message>". Nothing here keeps
// state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace hst::json {

using Value = nlohmann::json;

struct DesignError {
  std::string
      pointer;  // JSON pointer of the faulty value ("/models/0/elements/3/level"); "" for the whole file
  std::string message;  // what is wrong with it
};

[[noreturn]] void fail(const std::string& pointer, const std::string& message);

// The pointer of member `key` of the object at `pointer`, and of element `index` of the array at `pointer`.
std::string child(const std::string& pointer, const std::string& key);
std::string child(const std::string& pointer, size_t index);

// `text` in double quotes, for messages.
std::string quote(const std::string& text);

// Fails unless `object` is an object whose every key is in one of the null-terminated lists.
void checkObject(const Value& object, const std::string& pointer, const char* const* keys,
                 const char* const* moreKeys = nullptr);

// Member `key` of the object at `pointer`; null when absent (`require`: fails when absent).
const Value* member(const Value& object, const char* key);
const Value& require(const Value& object, const std::string& pointer, const char* key);

// Typed values. The *Or forms read member `key` of `object` and give `fallback` when it is absent.
double number(const Value& value, const std::string& pointer);  // any finite number
double numberOr(const Value& object, const std::string& pointer, const char* key, double fallback);
int64_t integer(const Value& value, const std::string& pointer, int64_t low, int64_t high);
int64_t integerOr(const Value& object, const std::string& pointer, const char* key, int64_t low, int64_t high,
                  int64_t fallback);
uint64_t unsignedInteger(const Value& value, const std::string& pointer, uint64_t low, uint64_t high);
bool booleanOr(const Value& object, const std::string& pointer, const char* key, bool fallback);
const std::string& string(const Value& value, const std::string& pointer);
const Value& array(const Value& value, const std::string& pointer);
const Value* arrayOr(const Value& object, const std::string& pointer, const char* key);  // null when absent

}  // namespace hst::json
