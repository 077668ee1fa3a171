/*
 * Stores one JSON value as a flat list of nodes built from parser events, then reads it back
 * through typed checks that throw DesignError. Each event appends a node; a key waits until the
 * next value takes it, and a container learns its member list only when it ends, so its size reads
 * 0 before that. The look-ups find a member first, then check its type, then its range, and build
 * a Place for the message on the way.
 */
#include "design/json_value.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "util/strings.h"

namespace hst::design::json {

// --- Places and faults

// Keys and names go into messages: a control character in one is written as \xNN (util/strings.h).
std::string Place::pointer() const {
  if (parent_ == nullptr) return "";
  // The recursion reaches the root first, so the text grows from the outside in: root, key
  // "models", index 0 gives "/models/0".
  std::string text = parent_->pointer() + "/";
  if (!isKey_) return text + std::to_string(index_);
  for (char c : util::oneLine(key_)) {
    // JSON pointer escapes, made in one pass so that the tilde of an escape is not escaped again:
    // "a/b" becomes "a~1b".
    if (c == '~')
      text += "~0";
    else if (c == '/')
      text += "~1";
    else
      text += c;
  }
  return text;
}

void fail(const Place& place, const std::string& message) {
  throw DesignError{place.pointer(), message};
}

std::string quote(std::string_view text) {
  return "\"" + util::oneLine(text) + "\"";
}

// --- The tape

void Tape::clear() {
  nodes_.clear();
  kids_.clear();
  open_.clear();
  members_.clear();
  chars_.clear();
  // A key still waiting would otherwise attach itself to the first value of the next use.
  hasKey_ = false;
}

void Tape::string(std::string_view text) {
  // An offset, not a pointer, since a later append may move the buffer.
  const size_t start = chars_.size();
  chars_.append(text);
  Node& node = add(Type::kString);
  // Or-ed in, because add() may already have set kKeyCopied; losing that bit would make key() take
  // an offset for an address.
  node.copied |= kTextCopied;
  node.textStart = start;
  node.textBytes = text.size();
}

void Tape::key(std::string_view text) {
  pendingKey_ = chars_.size();
  pendingKeyBytes_ = text.size();
  pendingKeyCopied_ = true;
  chars_.append(text);
  hasKey_ = true;
}

void Tape::open(Type type) {
  add(type);
  // add() comes first: it lists the container among its parent's members, so firstKid, read
  // afterwards, leaves the container out of its own.
  open_.push_back(Open{static_cast<uint32_t>(nodes_.size() - 1), static_cast<uint32_t>(members_.size())});
}

// Needs an open container. For [1,[2,3]] the nodes are 0 to 4 in file order. The inner end finds
// members_ holding 1,2,3,4 with firstKid 2, moves 3,4 to kids_ and leaves 1,2; the outer end then
// appends those, so kids_ is 3,4,1,2 and the root's kids is 2.
void Tape::end() {
  const Open closing = open_.back();
  open_.pop_back();
  Node& node = nodes_[closing.index];
  node.end = static_cast<uint32_t>(nodes_.size());
  node.kids = static_cast<uint32_t>(kids_.size());
  for (size_t i = closing.firstKid; i < members_.size(); ++i) kids_.add() = members_[i];
  members_.truncate(closing.firstKid);
  node.count = static_cast<uint32_t>(kids_.size() - node.kids);
}

// --- Values

bool Value::asBoolean() const {
  return tape_->nodes_[index_].boolean;
}

int64_t Value::asInteger() const {
  const Tape::Node& node = tape_->nodes_[index_];
  return node.type == Type::kUnsigned ? static_cast<int64_t>(node.unsignedInteger) : node.integer;
}

uint64_t Value::asUnsigned() const {
  const Tape::Node& node = tape_->nodes_[index_];
  return node.type == Type::kUnsigned ? node.unsignedInteger : static_cast<uint64_t>(node.integer);
}

std::string_view Value::asString() const {
  const Tape::Node& node = tape_->nodes_[index_];
  return std::string_view(tape_->chars(node.textStart, (node.copied & Tape::kTextCopied) != 0),
                          node.textBytes);
}

std::string Value::describe() const {
  switch (type()) {
    case Type::kNull:
      return "null";
    case Type::kBoolean:
      return asBoolean() ? "true" : "false";
    case Type::kInteger:
      return std::to_string(asInteger());
    case Type::kUnsigned:
      return std::to_string(asUnsigned());
    case Type::kFloat:
      return nlohmann::json(asDouble()).dump();
    case Type::kString:
      return nlohmann::json(std::string(asString())).dump();
    case Type::kArray:
      return "array";
    default:
      return "object";
  }
}

// --- Typed look-ups

void checkObject(Value object, const Place& place, const char* const* keys, const char* const* moreKeys) {
  // Must precede the loop, which reads each child's key.
  if (!object.isObject()) fail(place, "expected an object");
  for (size_t i = 0; i < object.size(); ++i) {
    const std::string_view key = object[i].key();
    bool known = false;
    for (const char* const* list : {keys, moreKeys})
      for (const char* const* k = list; k != nullptr && *k != nullptr && !known; ++k)
        known = sameKey(key, *k);
    if (!known) fail(Place(place, key), "unknown key");
  }
}

Value require(Value object, const Place& place, std::string_view key) {
  Value value = object.member(key);
  if (!value.valid()) fail(place, "missing " + quote(key));
  return value;
}

void failNumber(Value value, const Place& place) {
  fail(place, value.isNumber() ? "expected a finite number" : "expected a number");
}

double numberOr(Value object, const Place& place, std::string_view key, double fallback) {
  Value value = object.member(key);
  // An explicit null is present, so it fails as a wrong type instead of giving the fallback.
  return !value.valid() ? fallback : number(value, Place(place, key));
}

namespace {

std::string range(int64_t low, int64_t high) {
  return "expected an integer from " + std::to_string(low) + " to " + std::to_string(high);
}

std::string range(uint64_t low, uint64_t high) {
  return "expected an integer from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace

int64_t integer(Value value, const Place& place, int64_t low, int64_t high) {
  if (!value.isInteger()) fail(place, range(low, high));
  // Tested before asInteger() casts: 9223372036854775808 would turn into INT64_MIN and could pass
  // a low bound that far down.
  if (value.isUnsigned() && value.asUnsigned() > static_cast<uint64_t>(INT64_MAX))
    fail(place, range(low, high) + ", not " + value.describe());
  int64_t v = value.asInteger();
  if (v < low || v > high) fail(place, range(low, high) + ", not " + std::to_string(v));
  return v;
}

int64_t integerOr(Value object, const Place& place, std::string_view key, int64_t low, int64_t high,
                  int64_t fallback) {
  Value value = object.member(key);
  // The fallback is returned as given, without a check against low and high.
  return !value.valid() ? fallback : integer(value, Place(place, key), low, high);
}

uint64_t unsignedInteger(Value value, const Place& place, uint64_t low, uint64_t high) {
  if (!value.isInteger()) fail(place, range(low, high));
  // An integer not marked unsigned is negative; cast, -1 would become 18446744073709551615.
  if (!value.isUnsigned()) fail(place, range(low, high) + ", not " + value.describe());
  uint64_t v = value.asUnsigned();
  if (v < low || v > high) fail(place, range(low, high) + ", not " + std::to_string(v));
  return v;
}

bool booleanOr(Value object, const Place& place, std::string_view key, bool fallback) {
  Value value = object.member(key);
  if (!value.valid()) return fallback;
  if (!value.isBoolean()) fail(Place(place, key), "expected true or false");
  return value.asBoolean();
}

std::string_view string(Value value, const Place& place) {
  if (!value.isString()) fail(place, "expected a string");
  return value.asString();
}

Value array(Value value, const Place& place) {
  if (!value.isArray()) fail(place, "expected an array");
  return value;
}

Value arrayOr(Value object, const Place& place, std::string_view key) {
  Value value = object.member(key);
  // Called only for its check. An absent member comes back invalid, so callers test valid() before
  // size(), which goes through the tape pointer.
  if (value.valid()) array(value, Place(place, key));
  return value;
}

}  // namespace hst::design::json
