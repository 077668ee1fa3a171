// Reading a design file's JSON: one value at a time kept in a Tape, typed look-ups that report the place of a
// fault as a JSON pointer.
//
// The design reader (design/reader.h) streams the file and keeps one element (or one table) at a time in
// a Tape: the value's nodes and the texts it had to copy, in rooms reused from one element to the next, so
// that a warm tape reads a value without allocating (a key or string that is a view of the text being read
// stays that view: "views of the text", docs/performance.md). A Value is a view of one node; it is valid
// until the tape is cleared. A Place names a value for messages as a chain of keys and indices on the
// caller's stack; its text is made only when a fault is reported.
//
// Every reader throws DesignError on a missing key, a value of the wrong type or out of range, or a key the
// format does not know; the reader turns it into "<file>: <pointer>: <message>".
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hst::design::json {

struct DesignError {
  std::string
      pointer;  // JSON pointer of the faulty value ("/models/0/elements/3/level"); "" for the whole file
  std::string message;  // what is wrong with it
};

// Where a value is: the whole file, or a key or an index below another place.
// REQUIRES: the parent outlives the place (places are made on the stack, parent first).
class Place {
 public:
  Place() = default;  // the whole file, pointer ""
  Place(const Place& parent, std::string_view key) : parent_(&parent), key_(key), isKey_(true) {}
  Place(const Place& parent, size_t index) : parent_(&parent), index_(index) {}

  std::string pointer() const;  // "/models/0/elements/3"

 private:
  const Place* parent_ = nullptr;
  std::string_view key_;
  size_t index_ = 0;
  bool isKey_ = false;
};

[[noreturn]] void fail(const Place& place, const std::string& message);

// True when the `n` bytes at `a` and at `b` are the same. Keys are short: a loop beats a call of memcmp.
inline bool sameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// True when `key` is the literal `word`.
template <size_t N>
inline bool isKey(std::string_view key, const char (&word)[N]) {
  return key.size() == N - 1 && sameBytes(key.data(), word, N - 1);
}

// True when `key` is the text `word`; cheaper than making a string_view of `word` first.
inline bool sameKey(std::string_view key, const char* word) {
  size_t i = 0;
  for (; i < key.size(); ++i)
    if (word[i] == '\0' || word[i] != key[i]) return false;
  return word[i] == '\0';
}

// `text` in double quotes, for messages.
std::string quote(std::string_view text);

// The type of a node. Integers that are not negative are kUnsigned, others kInteger, as the parser gives
// them.
enum class Type : uint8_t { kNull, kBoolean, kInteger, kUnsigned, kFloat, kString, kArray, kObject };

class Tape;

// Room that a Tape fills and empties again: [0, size()) holds the items; clear keeps the room, so a warm
// tape adds an item with a comparison and a store.
template <typename T>
class Room {
 public:
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  const T* data() const { return items_.data(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  void clear() { used_ = 0; }
  void truncate(size_t size) { used_ = size; }  // REQUIRES: size <= size()

  // A new last item, holding what it held before: the caller writes it whole.
  [[gnu::always_inline]] T& add() {
    if (used_ == items_.size()) [[unlikely]]
      grow();
    return items_[used_++];
  }

 private:
  [[gnu::noinline]] void grow() { items_.resize(items_.size() * 2 + 64); }

  std::vector<T> items_;
  size_t used_ = 0;
};

// A view of one value of a Tape.
class Value {
 public:
  Value() = default;
  Value(const Tape* tape, uint32_t index) : tape_(tape), index_(index) {}

  Type type() const;
  bool isObject() const { return type() == Type::kObject; }
  bool isArray() const { return type() == Type::kArray; }
  bool isString() const { return type() == Type::kString; }
  bool isBoolean() const { return type() == Type::kBoolean; }
  bool isInteger() const { return type() == Type::kInteger || type() == Type::kUnsigned; }
  bool isUnsigned() const { return type() == Type::kUnsigned; }
  bool isNumber() const { return isInteger() || type() == Type::kFloat; }

  // Members of an object or items of an array.
  size_t size() const;
  bool empty() const { return size() == 0; }
  Value operator[](size_t i) const;  // REQUIRES: i < size()
  std::string_view key() const;      // of a member of an object

  // The member named `key`, the last one when the object gives it twice; an invalid Value when absent.
  Value member(std::string_view key) const;
  bool valid() const { return tape_ != nullptr; }

  // REQUIRES: the value is of the type asked for (any number for asDouble, an integer for the others).
  bool asBoolean() const;
  int64_t asInteger() const;
  uint64_t asUnsigned() const;
  double asDouble() const;
  std::string_view asString() const;

  // A string, number, boolean or null as JSON writes it; "array" or "object" for the others.
  std::string describe() const;

 private:
  const Tape* tape_ = nullptr;
  uint32_t index_ = 0;
};

// One JSON value built from the parser's events, in file order.
class Tape {
 public:
  // Empties the tape, keeping its buffers.
  void clear();

  // The parser's events, as they come. A member's value follows key().
  inline void null();  // (the scalar events and the lasting ones are inline, below)
  inline void boolean(bool value);
  inline void integer(int64_t value);
  inline void unsignedInteger(uint64_t value);
  inline void number(double value);
  void string(std::string_view text);
  void key(std::string_view text);
  // The same for a text that outlives the tape (a view of the text being read): it is not copied.
  inline void lastingString(std::string_view text);
  inline void lastingKey(std::string_view text);
  void startArray() { open(Type::kArray); }
  void startObject() { open(Type::kObject); }
  void end();  // of the array or object opened last

  // True when the first value given is whole.
  bool complete() const { return !nodes_.empty() && open_.empty(); }

  // The first value. REQUIRES: complete().
  Value root() const { return Value(this, 0); }

 private:
  friend class Value;
  struct Node {
    Type type;
    bool boolean;
    uint32_t end;       // the index past this value and everything in it
    uint32_t count;     // members or items, for an object or array
    uint32_t kids;      // where in kids_ their indices start
    uint8_t copied;     // kKeyCopied, kTextCopied: the key or text is in chars_, else where *Start points
    uint32_t keyBytes;  // the member's key, when the value is one
    size_t keyStart;    // its offset in chars_, or its address
    union {
      int64_t integer;
      uint64_t unsignedInteger;
      double number;
      size_t textStart;  // for a string, textBytes long: its offset in chars_, or its address
    };
    size_t textBytes;
  };
  static constexpr uint8_t kKeyCopied = 1, kTextCopied = 2;
  Node& add(Type type);  // (inline, below: every value is one)
  void open(Type type);
  const char* chars(size_t start, bool copied) const {
    return copied ? chars_.data() + start : reinterpret_cast<const char*>(start);
  }

  Room<Node> nodes_;
  Room<uint32_t> kids_;  // the indices of each container's members, container after container
  struct Open {
    uint32_t index;     // the container's node
    uint32_t firstKid;  // where its members start in members_
  };
  std::vector<Open> open_;  // the containers not yet ended, outermost first
  Room<uint32_t> members_;  // the members of the open containers so far, outermost first
  std::string chars_;       // keys and strings
  size_t pendingKey_ = 0, pendingKeyBytes_ = 0;
  bool hasKey_ = false;
  bool pendingKeyCopied_ = false;
};

// Fails unless `object` is an object whose every key is in one of the null-terminated lists.
void checkObject(Value object, const Place& place, const char* const* keys,
                 const char* const* moreKeys = nullptr);

// Member `key` of `object`; fails when absent.
Value require(Value object, const Place& place, std::string_view key);

// Typed values. The *Or forms read member `key` of `object` (at `place`) and give `fallback` when it is
// absent.
inline double number(Value value, const Place& place);  // any finite number (inline, below)
double numberOr(Value object, const Place& place, std::string_view key, double fallback);
int64_t integer(Value value, const Place& place, int64_t low, int64_t high);
int64_t integerOr(Value object, const Place& place, std::string_view key, int64_t low, int64_t high,
                  int64_t fallback);
uint64_t unsignedInteger(Value value, const Place& place, uint64_t low, uint64_t high);
bool booleanOr(Value object, const Place& place, std::string_view key, bool fallback);
std::string_view string(Value value, const Place& place);
Value array(Value value, const Place& place);
Value arrayOr(Value object, const Place& place, std::string_view key);  // invalid when absent

// --- Inline: every element asks for each of its keys.

[[gnu::always_inline]] inline Tape::Node& Tape::add(Type type) {
  const auto index = static_cast<uint32_t>(nodes_.size());
  if (!open_.empty()) members_.add() = index;
  Node& node = nodes_.add();
  node = Node{};
  node.type = type;
  node.end = index + 1;
  if (hasKey_) {
    node.copied = pendingKeyCopied_ ? kKeyCopied : 0;
    node.keyStart = pendingKey_;
    node.keyBytes = static_cast<uint32_t>(pendingKeyBytes_);
    hasKey_ = false;
  }
  return node;
}

// The events of every element come through here.

inline void Tape::null() {
  add(Type::kNull);
}

inline void Tape::boolean(bool value) {
  add(Type::kBoolean).boolean = value;
}

inline void Tape::integer(int64_t value) {
  add(Type::kInteger).integer = value;
}

inline void Tape::unsignedInteger(uint64_t value) {
  add(Type::kUnsigned).unsignedInteger = value;
}

inline void Tape::number(double value) {
  add(Type::kFloat).number = value;
}

inline void Tape::lastingString(std::string_view text) {
  Node& node = add(Type::kString);
  node.textStart = reinterpret_cast<size_t>(text.data());
  node.textBytes = text.size();
}

inline void Tape::lastingKey(std::string_view text) {
  pendingKey_ = reinterpret_cast<size_t>(text.data());
  pendingKeyBytes_ = text.size();
  pendingKeyCopied_ = false;
  hasKey_ = true;
}

inline Type Value::type() const {
  return tape_->nodes_[index_].type;
}

inline size_t Value::size() const {
  return tape_->nodes_[index_].count;
}

inline Value Value::operator[](size_t i) const {
  return Value(tape_, tape_->kids_[tape_->nodes_[index_].kids + i]);
}

inline std::string_view Value::key() const {
  const Tape::Node& node = tape_->nodes_[index_];
  return std::string_view(tape_->chars(node.keyStart, (node.copied & Tape::kKeyCopied) != 0), node.keyBytes);
}

inline Value Value::member(std::string_view key) const {
  const Tape::Node& node = tape_->nodes_[index_];
  const uint32_t* kids = tape_->kids_.data() + node.kids;
  // From the last member back: of a key given twice, the last one counts.
  for (uint32_t i = node.count; i-- > 0;) {
    const Tape::Node& each = tape_->nodes_[kids[i]];
    if (each.keyBytes == key.size() &&
        sameBytes(tape_->chars(each.keyStart, (each.copied & Tape::kKeyCopied) != 0), key.data(), key.size()))
      return Value(tape_, kids[i]);
  }
  return Value();
}

inline double Value::asDouble() const {
  const Tape::Node& node = tape_->nodes_[index_];
  switch (node.type) {
    case Type::kUnsigned:
      return static_cast<double>(node.unsignedInteger);
    case Type::kInteger:
      return static_cast<double>(node.integer);
    default:
      return node.number;
  }
}

// The fault of a value that number() does not take.
[[noreturn]] void failNumber(Value value, const Place& place);

// Every coordinate is read through here.
inline double number(Value value, const Place& place) {
  if (!value.isNumber()) failNumber(value, place);
  const double d = value.asDouble();
  if (!std::isfinite(d)) failNumber(value, place);
  return d;
}

}  // namespace hst::design::json
