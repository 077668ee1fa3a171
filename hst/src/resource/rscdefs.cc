/*
 * Converts five kinds of definition (type descriptions, command tables, dialogs, synonym lists and
 * menus) between structs and the JSON text stored as resource bytes. load() fetches the bytes
 * through loadBytes() and hands them to decode(), which parses them, fills a fresh definition with
 * strict readers and passes it on only if check() finds nothing wrong. encode() goes the other way
 * and does not call check(), so a caller that wants its bytes to be readable again has to run
 * check() first. The key names and defaults in an encode() and its decode() must be changed
 * together. No state is kept between calls; the only shared data is the constant table of field
 * types.
 */
#include "resource/rscdefs.h"

#include "resource/resource_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <set>

namespace hst::resource {
namespace {

using Json = nlohmann::ordered_json;  // keeps the keys in the order written: "type" and "id" first

// Ties a field type to the name stored in the JSON and to its width.
struct FieldTypeInfo {
  FieldType type;
  const char* name;
  // Bytes of one element; a field with a count takes this many times the count.
  uint32_t size;
};

// The names are part of the stored format: renaming one makes existing type descriptions that use
// it fail to decode. A type without a row here has size 0 and is refused by check().
const FieldTypeInfo kFieldTypes[] = {
    {FieldType::Int8, "int8", 1},     {FieldType::UInt8, "uint8", 1},   {FieldType::Int16, "int16", 2},
    {FieldType::UInt16, "uint16", 2}, {FieldType::Int32, "int32", 4},   {FieldType::UInt32, "uint32", 4},
    {FieldType::Int64, "int64", 8},   {FieldType::UInt64, "uint64", 8}, {FieldType::Double, "double", 8},
    {FieldType::Char, "char", 1},
};

const FieldTypeInfo* fieldTypeInfo(FieldType type) {
  for (const FieldTypeInfo& t : kFieldTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// Thrown by the readers below when the JSON does not have the expected shape; decode() turns it into
// HST_ERR_BAD_FORMAT, so nothing leaves this file.
struct Malformed {};

// ---- Reading JSON ----

const Json& member(const Json& object, const char* key) {
  // find() gives end() for a value that is not an object too, so that case also ends as Malformed.
  // The returned reference points into the object and lives no longer than it.
  auto it = object.find(key);
  if (it == object.end()) throw Malformed{};
  return *it;
}

// Null means the key is absent. A key present with a JSON null yields a pointer to that null,
// which the typed readers then refuse.
const Json* optionalMember(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Reads a whole number that must fit T, and throws instead of cutting it: 4294967296 is refused
// for uint32_t. A number written as 1.0 is a float to the parser and is refused as well.
template <typename T>
T integer(const Json& j) {
  if (!j.is_number_integer()) throw Malformed{};
  // The parser keeps numbers without a minus sign as unsigned. They are compared as such because
  // 18446744073709551615 read as int64_t would turn into -1 and pass for a valid value.
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) throw Malformed{};
    return static_cast<T>(u);
  }
  int64_t v = j.get<int64_t>();
  // After a parse, only numbers written with a minus sign get this far. For an unsigned T the sign
  // has to be tested before the cast, which would make a huge positive number of -1.
  if constexpr (std::is_unsigned_v<T>) {
    if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      throw Malformed{};
  } else {
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<int64_t>(std::numeric_limits<T>::max()))
      throw Malformed{};
  }
  return static_cast<T>(v);
}

// The fallback stands in for a missing key only; a value of the wrong type or out of range still
// throws.
template <typename T>
T optionalInteger(const Json& object, const char* key, T fallback) {
  const Json* j = optionalMember(object, key);
  return j ? integer<T>(*j) : fallback;
}

std::string text(const Json& j) {
  if (!j.is_string()) throw Malformed{};
  return j.get<std::string>();
}

std::string optionalText(const Json& object, const char* key) {
  const Json* j = optionalMember(object, key);
  return j ? text(*j) : std::string();
}

const Json& array(const Json& j) {
  if (!j.is_array()) throw Malformed{};
  return j;
}

const Json& object(const Json& j) {
  if (!j.is_object()) throw Malformed{};
  return j;
}

// ---- Item type codes: "lBox" when all four characters are printable, a number otherwise ----

bool printableCode(uint32_t code) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned c = (code >> shift) & 0xFF;
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

// 0x6C426F78 becomes "lBox", while 5 has unprintable bytes and stays the number 5. A blank does
// not count as printable, so a code containing one is written as a number.
Json codeToJson(uint32_t code) {
  if (!printableCode(code)) return code;
  char s[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
               static_cast<char>(code), 0};
  return std::string(s);
}

uint32_t codeFromJson(const Json& j) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() != 4) throw Malformed{};
    uint32_t code = HST_FOURCC(s[0], s[1], s[2], s[3]);
    // Refuses strings that codeToJson() would never write, such as "a bc"; a code like that has
    // only its number form.
    if (!printableCode(code)) throw Malformed{};
    return code;
  }
  return integer<uint32_t>(j);
}

// ---- Options and menu entries: [label, value] pairs ----

Json optionsToJson(const std::vector<OptionDef>& options) {
  Json out = Json::array();
  // The explicit array keeps the pair a JSON list whatever its contents, which is the shape
  // optionsFromJson() demands.
  for (const OptionDef& o : options) out.push_back(Json::array({o.label, o.value}));
  return out;
}

// Checks only the shape of the pairs. Repeated values are left to check(), which knows the place
// to report.
std::vector<OptionDef> optionsFromJson(const Json& j) {
  std::vector<OptionDef> out;
  for (const Json& pair : array(j)) {
    // The size has to be tested before indexing: reading past the end of a const JSON array is
    // undefined.
    if (!pair.is_array() || pair.size() != 2) throw Malformed{};
    out.push_back({text(pair[0]), integer<int64_t>(pair[1])});
  }
  return out;
}

std::vector<uint8_t> bytesOf(const Json& j) {
  // Replacing bad UTF-8 keeps dump() from throwing; the compiler and the host only store valid UTF-8.
  std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Shared frame of all decode() overloads. The reader fills a local definition that is moved to
// `out` at the very end, so a failure at any step leaves `out` as it was.
template <typename Def, typename Reader>
StatusInt decodeWith(std::span<const uint8_t> bytes, Def& out, Reader read) {
  try {
    // The final false makes a syntax error come back as a discarded value instead of an exception.
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return HST_ERR_BAD_FORMAT;
    Def def;
    read(j, def);
    // The right shape is not enough: {"name":"A","size":0,"fields":[]} gets through the reader and
    // is refused here because of its size.
    if (!check(def).empty()) return HST_ERR_BAD_FORMAT;
    out = std::move(def);
    return HST_SUCCESS;
  } catch (...) {  // Malformed, nlohmann's type errors, bad_alloc: the bytes are not a definition we can use
    return HST_ERR_BAD_FORMAT;
  }
}

// ---- Checks ----

bool isIdentifier(const std::string& s) {
  // The casts to unsigned char matter: the ctype functions are undefined for negative values,
  // which bytes of non-ASCII text have where char is signed.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool isCommandWord(const std::string& s) {
  // Refuses blanks and control characters. Bytes from 0x80 up pass, so words may hold UTF-8 text;
  // without the cast they could be negative and fail the comparison.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F;
  });
}

// Works byte by byte, so in the default C locale only ASCII letters change and multi-byte
// characters stay as they are.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Lets a check record the position and return its message in one statement. `index` may be null
// when the caller wants only the message.
std::string fail(int* index, int at, std::string why) {
  if (index) *index = at;
  return why;
}

// Returns a message for the first repeated value, or an empty string. Labels may repeat: values 1,
// 2, 1 are reported whatever their labels.
std::string duplicateValue(const std::vector<OptionDef>& options) {
  std::set<int64_t> seen;
  for (const OptionDef& o : options)
    if (!seen.insert(o.value).second) return "two entries have the value " + std::to_string(o.value);
  return {};
}

// Names the code in messages as it appears in the JSON: 'lBox' in quotes, or a plain number.
std::string codeName(uint32_t code) {
  Json j = codeToJson(code);
  return j.is_string() ? "'" + j.get<std::string>() + "'" : std::to_string(code);
}

// A failed read keeps its own status, such as HST_ERR_NOT_FOUND; HST_ERR_BAD_FORMAT from here
// means that bytes were read but are not a valid definition.
template <typename Def>
StatusInt loadDef(RscFileHandle file, uint32_t rscClass, int32_t id, Def& out) {
  std::vector<uint8_t> bytes;
  if (StatusInt st = loadBytes(file, rscClass, id, bytes)) return st;
  return decode(bytes, out);
}

}  // namespace

// The 0 for an unknown type is what check() relies on to detect one.
uint32_t fieldTypeSize(FieldType type) {
  const FieldTypeInfo* t = fieldTypeInfo(type);
  return t ? t->size : 0;
}

const char* fieldTypeName(FieldType type) {
  const FieldTypeInfo* t = fieldTypeInfo(type);
  return t ? t->name : "";
}

// The match is exact, including case; `out` is left alone when no name fits.
bool fieldTypeFromName(std::string_view name, FieldType& out) {
  for (const FieldTypeInfo& t : kFieldTypes) {
    if (name == t.name) {
      out = t.type;
      return true;
    }
  }
  return false;
}

// ---- Checks ----

std::string check(const TypeDesc& def, int* index) {
  // -1 stands for a problem with the definition as a whole, or for none; fail() replaces it with
  // the position of the offending entry. An empty return value means the definition is valid.
  if (index) *index = -1;
  if (!isIdentifier(def.name)) return "the type name \"" + def.name + "\" is not a name";
  if (def.size == 0) return "the size is 0";
  std::set<std::string> names;
  uint64_t end = 0;  // first byte after the previous field
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const FieldDesc& f = def.fields[i];
    int at = static_cast<int>(i);
    if (!isIdentifier(f.name)) return fail(index, at, "the field name \"" + f.name + "\" is not a name");
    if (!names.insert(f.name).second) return fail(index, at, "a second field is named " + f.name);
    uint32_t elementSize = fieldTypeSize(f.type);
    if (elementSize == 0) return fail(index, at, "field " + f.name + " has an unknown type");
    if (f.count == 0) return fail(index, at, "field " + f.name + " has a count of 0");
    // Comparing with the previous field alone is enough because offsets must rise. After an int32
    // with count 2 at offset 0, `end` is 8: offset 6 is refused, 8 is accepted, and so is 12,
    // since gaps are allowed.
    if (f.offset < end)
      return fail(index, at,
                  "field " + f.name + " at offset " + std::to_string(f.offset) +
                      " overlaps the field before it, or the fields are not in offset order");
    // Computed in 64 bits because 32 would wrap: 536870912 elements of 8 bytes are 4294967296
    // bytes, which would become 0 and slip under the size.
    end = uint64_t{f.offset} + uint64_t{f.count} * elementSize;
    if (end > def.size)
      return fail(index, at,
                  "field " + f.name + " ends at byte " + std::to_string(end) + ", past the size " +
                      std::to_string(def.size));
  }
  return {};
}

std::string check(const CommandTableDef& def, int* index) {
  if (index) *index = -1;
  // Holds whole word sequences in upper case. "load file" and "LOAD FILE" collide, while "LOAD"
  // and "LOAD FILE" may stand side by side. Numbers are not compared, so several sequences may
  // share one.
  std::set<std::vector<std::string>> seen;
  for (size_t i = 0; i < def.commands.size(); ++i) {
    const CommandDef& c = def.commands[i];
    int at = static_cast<int>(i);
    if (c.words.empty()) return fail(index, at, "a command has no words");
    std::vector<std::string> key;
    for (const std::string& w : c.words) {
      if (!isCommandWord(w))
        return fail(index, at, "the command word \"" + w + "\" is empty or holds a blank");
      key.push_back(upper(w));
    }
    // 0 is what a dialog item without a "command" key decodes to, so it cannot name a command.
    if (c.number == 0) return fail(index, at, "a command has the number 0");
    if (!seen.insert(key).second) {
      std::string words;
      for (const std::string& w : key) words += (words.empty() ? "" : " ") + w;
      return fail(index, at, "the words " + words + " are given twice");
    }
  }
  return {};
}

std::string check(const DialogDef& def, int* index) {
  if (index) *index = -1;
  if (def.hookId < 0) return "the dialog hook id is negative";
  // An item is identified by type and id together; the same id may appear again under another
  // type.
  std::set<std::pair<uint32_t, int>> seen;
  for (size_t i = 0; i < def.items.size(); ++i) {
    const ItemDef& item = def.items[i];
    int at = static_cast<int>(i);
    std::string name = "item " + codeName(item.type) + " " + std::to_string(item.id);
    if (item.type == 0) return fail(index, at, "an item has type 0");
    if (!seen.insert({item.type, item.id}).second) return fail(index, at, name + " is given twice");
    if (item.hookId < 0) return fail(index, at, name + " has a negative hook id");
    if (item.synonymsId < 0) return fail(index, at, name + " has a negative synonym list id");
    if (item.columns < 1 || item.columns > 64) return fail(index, at, name + " needs 1 to 64 columns");
    // -1 is what decode() fills in for a missing key, which leaves 0 as a value in its own right.
    if (item.valueInfo < -1) return fail(index, at, name + " has a negative info field for its value");
    if (item.opensDialog < 0) return fail(index, at, name + " opens a negative dialog id");
    if (item.closeAction < 0) return fail(index, at, name + " has a negative closing action code");
    std::string dup = duplicateValue(item.options);
    if (!dup.empty()) return fail(index, at, "in the options of " + name + ", " + dup);
  }
  return {};
}

std::string check(const SynonymsDef& def, int* index) {
  if (index) *index = -1;
  std::set<std::pair<uint32_t, int>> seen;
  for (size_t i = 0; i < def.items.size(); ++i) {
    int at = static_cast<int>(i);
    const auto& [type, id] = def.items[i];
    if (type == 0) return fail(index, at, "an item has type 0");
    if (!seen.insert(def.items[i]).second)
      return fail(index, at, "item " + codeName(type) + " " + std::to_string(id) + " is given twice");
  }
  return {};
}

std::string check(const MenuDef& def, int* index) {
  if (index) *index = -1;
  // duplicateValue() gives no position, so this loop does its own search and reports the later of
  // the two entries.
  std::set<int64_t> seen;
  for (size_t i = 0; i < def.entries.size(); ++i) {
    if (!seen.insert(def.entries[i].value).second)
      return fail(index, static_cast<int>(i),
                  "two entries have the value " + std::to_string(def.entries[i].value));
  }
  return {};
}

// ---- Encoding ----

std::vector<uint8_t> encode(const TypeDesc& def) {
  Json fields = Json::array();
  for (const FieldDesc& f : def.fields) {
    // nlohmann turns a brace list into an object only when every element is a pair starting with a
    // string, so each entry here has to stay a key with its value.
    Json field = {{"name", f.name}, {"type", fieldTypeName(f.type)}, {"offset", f.offset}};
    // A single element is the default that decode() restores, so the key appears only for other
    // counts.
    if (f.count != 1) field["count"] = f.count;
    fields.push_back(std::move(field));
  }
  return bytesOf({{"name", def.name}, {"size", def.size}, {"fields", std::move(fields)}});
}

std::vector<uint8_t> encode(const CommandTableDef& def) {
  Json commands = Json::array();
  for (const CommandDef& c : def.commands) commands.push_back({{"words", c.words}, {"number", c.number}});
  return bytesOf({{"commands", std::move(commands)}});
}

std::vector<uint8_t> encode(const DialogDef& def) {
  Json items = Json::array();
  for (const ItemDef& item : def.items) {
    Json j = {{"type", codeToJson(item.type)}, {"id", item.id}};
    // Only what differs from an ItemDef's defaults is written; decode() fills in the rest.
    if (!item.label.empty()) j["label"] = item.label;
    if (!item.access.empty()) j["access"] = item.access;
    if (item.hookId) j["hook"] = item.hookId;
    if (item.itemArg) j["itemArg"] = item.itemArg;
    if (item.pushButtonArg) j["pushButtonArg"] = item.pushButtonArg;
    if (!item.enabled) j["enabled"] = false;
    if (item.mask) j["mask"] = item.mask;
    if (!item.options.empty()) j["options"] = optionsToJson(item.options);
    if (!item.rows.empty()) j["rows"] = item.rows;
    if (item.synonymsId) j["synonyms"] = item.synonymsId;
    if (item.commandNumber) j["command"] = item.commandNumber;
    // The defaults of columns and valueInfo are 1 and -1, not 0, so a valueInfo of 0 is written
    // out. These conditions must match the fallbacks in decode(), or a skipped value would come
    // back as a different one.
    if (item.columns != 1) j["columns"] = item.columns;
    if (item.valueInfo != -1) j["valueInfo"] = item.valueInfo;
    if (item.opensDialog) j["opens"] = item.opensDialog;
    if (item.closeAction) j["close"] = item.closeAction;
    if (item.journaled) j["journal"] = true;
    items.push_back(std::move(j));
  }
  Json j = {{"id", def.id}, {"title", def.title}};
  if (def.hookId) j["hook"] = def.hookId;
  // Added last so that the header keys come before the items in the text, as the JSON type keeps
  // insertion order.
  j["items"] = std::move(items);
  return bytesOf(j);
}

std::vector<uint8_t> encode(const SynonymsDef& def) {
  Json items = Json::array();
  for (const auto& [type, id] : def.items) items.push_back(Json::array({codeToJson(type), id}));
  return bytesOf({{"id", def.id}, {"items", std::move(items)}});
}

std::vector<uint8_t> encode(const MenuDef& def) {
  return bytesOf({{"id", def.id}, {"entries", optionsToJson(def.entries)}});
}

// ---- Decoding ----

StatusInt decode(std::span<const uint8_t> bytes, TypeDesc& out) {
  return decodeWith(bytes, out, [](const Json& j, TypeDesc& def) {
    def.name = text(member(j, "name"));
    def.size = integer<uint32_t>(member(j, "size"));
    for (const Json& f : array(member(j, "fields"))) {
      // Called only for its throw when the element is not an object.
      object(f);
      FieldDesc field;
      field.name = text(member(f, "name"));
      if (!fieldTypeFromName(text(member(f, "type")), field.type)) throw Malformed{};
      field.offset = integer<uint32_t>(member(f, "offset"));
      field.count = optionalInteger<uint32_t>(f, "count", 1);
      def.fields.push_back(std::move(field));
    }
  });
}

StatusInt decode(std::span<const uint8_t> bytes, CommandTableDef& out) {
  return decodeWith(bytes, out, [](const Json& j, CommandTableDef& def) {
    for (const Json& c : array(member(j, "commands"))) {
      object(c);
      CommandDef command;
      for (const Json& w : array(member(c, "words"))) command.words.push_back(text(w));
      command.number = integer<uint32_t>(member(c, "number"));
      def.commands.push_back(std::move(command));
    }
  });
}

StatusInt decode(std::span<const uint8_t> bytes, DialogDef& out) {
  // Keys not asked for here are ignored. "id" and "items" must be present, though "items" may be
  // an empty array; the other keys of the dialog fall back to defaults.
  return decodeWith(bytes, out, [](const Json& j, DialogDef& def) {
    def.id = integer<int>(member(j, "id"));
    def.title = optionalText(j, "title");
    def.hookId = optionalInteger<int>(j, "hook", 0);
    for (const Json& i : array(member(j, "items"))) {
      object(i);
      ItemDef item;
      item.type = codeFromJson(member(i, "type"));
      item.id = integer<int>(member(i, "id"));
      item.label = optionalText(i, "label");
      item.access = optionalText(i, "access");
      item.hookId = optionalInteger<int>(i, "hook", 0);
      item.itemArg = optionalInteger<int>(i, "itemArg", 0);
      item.pushButtonArg = optionalInteger<int>(i, "pushButtonArg", 0);
      // A missing key leaves the default of ItemDef in place; a present one must be a real
      // boolean, so 0 or "false" is refused.
      if (const Json* e = optionalMember(i, "enabled")) {
        if (!e->is_boolean()) throw Malformed{};
        item.enabled = e->get<bool>();
      }
      item.mask = optionalInteger<int64_t>(i, "mask", 0);
      if (const Json* o = optionalMember(i, "options")) item.options = optionsFromJson(*o);
      if (const Json* r = optionalMember(i, "rows"))
        for (const Json& row : array(*r)) item.rows.push_back(text(row));
      item.synonymsId = optionalInteger<int>(i, "synonyms", 0);
      item.commandNumber = optionalInteger<uint32_t>(i, "command", 0);
      item.columns = optionalInteger<int>(i, "columns", 1);
      item.valueInfo = optionalInteger<int>(i, "valueInfo", -1);
      item.opensDialog = optionalInteger<int>(i, "opens", 0);
      item.closeAction = optionalInteger<int>(i, "close", 0);
      if (const Json* e = optionalMember(i, "journal")) {
        if (!e->is_boolean()) throw Malformed{};
        item.journaled = e->get<bool>();
      }
      def.items.push_back(std::move(item));
    }
  });
}

StatusInt decode(std::span<const uint8_t> bytes, SynonymsDef& out) {
  return decodeWith(bytes, out, [](const Json& j, SynonymsDef& def) {
    def.id = integer<int>(member(j, "id"));
    for (const Json& pair : array(member(j, "items"))) {
      if (!pair.is_array() || pair.size() != 2) throw Malformed{};
      // Accepts the type both as a four-character string and as a number, as codeToJson() may have
      // written either.
      def.items.emplace_back(codeFromJson(pair[0]), integer<int>(pair[1]));
    }
  });
}

StatusInt decode(std::span<const uint8_t> bytes, MenuDef& out) {
  return decodeWith(bytes, out, [](const Json& j, MenuDef& def) {
    def.id = integer<int>(member(j, "id"));
    def.entries = optionsFromJson(member(j, "entries"));
  });
}

// ---- Loading ----

StatusInt load(RscFileHandle file, int32_t id, TypeDesc& out) {
  return loadDef(file, kTypeDesc, id, out);
}

// Reads and decodes the descriptions one by one in ascending id order, so the lowest id wins when
// several carry the name. The comparison is case-sensitive, and `out` changes only on a match.
StatusInt loadTypeByName(RscFileHandle file, const std::string& name, TypeDesc& out) {
  std::vector<int32_t> ids;
  if (StatusInt st = listIds(file, kTypeDesc, ids)) return st;
  bool damaged = false;
  for (int32_t id : ids) {
    TypeDesc def;
    StatusInt st = load(file, id, def);
    if (st == HST_ERR_BAD_FORMAT) {
      damaged = true;  // keep looking: another description may still carry the name
      continue;
    }
    // Other failures concern the read itself and not one description, so they end the search.
    if (st != HST_SUCCESS) return st;
    if (def.name == name) {
      out = std::move(def);
      return HST_SUCCESS;
    }
  }
  // With an undecodable description among them, the name cannot be said to be absent, so the
  // caller is told about the bad format instead.
  return damaged ? HST_ERR_BAD_FORMAT : HST_ERR_NOT_FOUND;
}

StatusInt load(RscFileHandle file, int32_t id, CommandTableDef& out) {
  return loadDef(file, kCommandTable, id, out);
}

StatusInt load(RscFileHandle file, int32_t id, DialogDef& out) {
  StatusInt st = loadDef(file, kDialog, id, out);
  // The id the resource is stored under overrides the one inside its bytes: resource 7 whose JSON
  // says 3 loads as 7. The JSON must still contain an "id", or decode() refuses it.
  if (st == HST_SUCCESS) out.id = id;
  return st;
}

StatusInt load(RscFileHandle file, int32_t id, SynonymsDef& out) {
  StatusInt st = loadDef(file, kSynonyms, id, out);
  // As for dialogs, the resource id takes precedence over the stored one, and is set only after a
  // successful decode.
  if (st == HST_SUCCESS) out.id = id;
  return st;
}

StatusInt load(RscFileHandle file, int32_t id, MenuDef& out) {
  StatusInt st = loadDef(file, kMenu, id, out);
  // Set after decoding, because decode() replaces the whole of `out`, including any id put there
  // before.
  if (st == HST_SUCCESS) out.id = id;
  return st;
}

}  // namespace hst::resource
