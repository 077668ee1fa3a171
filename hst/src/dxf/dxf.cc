// The ASCII DXF reader: the file's group code / value pairs are checked line by line into a flat list, then
// walked section by section into a design in the design-file form.
#include "dxf/dxf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string_view>
#include <vector>

namespace hst {
namespace {

using Value = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kMaxElementId = (1ull << 53) - 1;  // as the design file allows
constexpr uint32_t kMaxLevelId = 65535;
constexpr int kMaxDepth = 30;               // cells within cells; the design reader allows 32
constexpr uint32_t kMaxComponents = 65535;  // the most a complex element holds
constexpr size_t kMaxTagSetName = 32;
constexpr size_t kMaxTagName = 35;

struct DxfError {
  uint32_t line;  // from 1; 0 for the whole file
  std::string message;
};

[[noreturn]] void fail(uint32_t line, const std::string& message) {
  throw DxfError{line, message};
}

// --- Group codes and their values

enum class ValueKind { kString, kDouble, kInt16, kInt32, kInt64 };

struct CodeRange {
  int low, high;
  ValueKind kind;
  const char* what;  // for messages
};

// The value type of each group code range; codes in no range are read as strings.
const CodeRange kCodeRanges[] = {
    {10, 59, ValueKind::kDouble, "a real number"},       {60, 79, ValueKind::kInt16, "a 16-bit integer"},
    {90, 99, ValueKind::kInt32, "a 32-bit integer"},     {110, 149, ValueKind::kDouble, "a real number"},
    {160, 169, ValueKind::kInt64, "a 64-bit integer"},   {170, 179, ValueKind::kInt16, "a 16-bit integer"},
    {210, 239, ValueKind::kDouble, "a real number"},     {270, 299, ValueKind::kInt16, "a 16-bit integer"},
    {370, 389, ValueKind::kInt16, "a 16-bit integer"},   {400, 409, ValueKind::kInt16, "a 16-bit integer"},
    {420, 429, ValueKind::kInt32, "a 32-bit integer"},   {440, 459, ValueKind::kInt32, "a 32-bit integer"},
    {460, 469, ValueKind::kDouble, "a real number"},     {1010, 1059, ValueKind::kDouble, "a real number"},
    {1060, 1070, ValueKind::kInt16, "a 16-bit integer"}, {1071, 1071, ValueKind::kInt32, "a 32-bit integer"},
};

const CodeRange* rangeOf(int code) {
  for (const CodeRange& range : kCodeRanges)
    if (code >= range.low && code <= range.high) return &range;
  return nullptr;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool parseInteger(std::string_view text, int64_t* out) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool parseDouble(std::string_view text, double* out) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

std::string shown(std::string_view text) {
  std::string out(text.substr(0, 40));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  return "\"" + out + (text.size() > 40 ? "...\"" : "\"");
}

struct Group {
  int code;
  uint32_t line;  // of the code; the value is on the next line
  std::string_view text;
  double number;  // the value of a numeric group
};

// Splits `text` into checked groups, up to and including 0/EOF.
std::vector<Group> readGroups(const std::string& text) {
  static const char kBinary[] = "AutoCAD Binary DXF";
  if (text.compare(0, sizeof kBinary - 1, kBinary) == 0)
    fail(1, "a binary DXF file; only ASCII DXF files are read");
  std::vector<Group> groups;
  size_t pos = 0;
  uint32_t line = 0;
  auto nextLine = [&](std::string_view* out) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view view(text.data() + pos, end - pos);
    if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
    pos = end + 1;
    ++line;
    *out = view;
    return true;
  };
  std::string_view codeText, valueText;
  while (nextLine(&codeText)) {
    const uint32_t codeLine = line;
    int64_t code = 0;
    if (!parseInteger(codeText, &code) || code < -32768 || code > 32767) {
      if (groups.empty()) fail(codeLine, "not a DXF file: " + shown(codeText) + " is not a group code");
      fail(codeLine, "group code " + shown(codeText) + " is not a number");
    }
    if (!nextLine(&valueText))
      fail(codeLine, "the file is truncated: group code " + std::to_string(code) + " has no value");
    Group group{static_cast<int>(code), codeLine, valueText, 0.0};
    if (const CodeRange* range = rangeOf(group.code)) {
      bool fits;
      if (range->kind == ValueKind::kDouble) {
        fits = parseDouble(valueText, &group.number);
      } else {
        int64_t v = 0;
        fits = parseInteger(valueText, &v);
        if (range->kind == ValueKind::kInt16) fits = fits && v >= -32768 && v <= 32767;
        if (range->kind == ValueKind::kInt32) fits = fits && v >= INT32_MIN && v <= INT32_MAX;
        group.number = static_cast<double>(v);
      }
      if (!fits)
        fail(line, "value " + shown(valueText) + " does not fit group " + std::to_string(code) + " (" +
                       range->what + ")");
    }
    if (groups.empty() && group.code != 999 && (group.code != 0 || trim(valueText) != "SECTION"))
      fail(codeLine, "not a DXF file: it does not start with a SECTION");
    if (group.code == 999) continue;  // a comment
    if (group.code == 0) group.text = trim(valueText);
    groups.push_back(group);
    if (group.code == 0 && group.text == "EOF") return groups;
  }
  if (groups.empty()) fail(0, "not a DXF file: it is empty");
  fail(line, "the file is truncated: it ends without 0/EOF");
}

// One record: a 0 group (its type) and the groups up to the next 0 group.
struct Record {
  std::string_view type;
  uint32_t line = 0;
  const Group* begin = nullptr;  // the groups after the 0 group
  const Group* end = nullptr;

  const Group* find(int code) const {
    for (const Group* g = begin; g != end; ++g)
      if (g->code == code) return g;
    return nullptr;
  }
  double number(int code, double fallback) const {
    const Group* g = find(code);
    return g != nullptr ? g->number : fallback;
  }
  std::string_view text(int code, std::string_view fallback = {}) const {
    const Group* g = find(code);
    return g != nullptr ? g->text : fallback;
  }
};

struct Point {
  double x = 0, y = 0, z = 0;
};

Point pointOf(const Record& r, int code) {
  return Point{r.number(code, 0), r.number(code + 10, 0), r.number(code + 20, 0)};
}

// An entity and the records that belong to it: the ATTRIBs of an INSERT, the VERTEXes of a POLYLINE.
struct Entity {
  Record main;
  std::vector<Record> subs;
};

struct Block {
  std::string name;
  Point base;
  std::vector<Entity> entities;
};

struct Layer {
  std::string name;
  bool locked = false;
  uint32_t color = 0;
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A text without zero characters, which would end it early.
std::string plain(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\0') out += c;
  return out;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cut(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The special characters of DXF texts: "%%d" degree, "%%p" plus-minus, "%%c" diameter, "%%%" percent;
// "%%u" and "%%o" (underline, overline) only switch styles and are dropped.
struct Special {
  char code;
  const char* text;
};
const Special kSpecials[] = {{'d', "\xC2\xB0"},
                             {'D', "\xC2\xB0"},
                             {'p', "\xC2\xB1"},
                             {'P', "\xC2\xB1"},
                             {'c', "\xE2\x8C\x80"},
                             {'C', "\xE2\x8C\x80"},
                             {'%', "%"},
                             {'u', ""},
                             {'U', ""},
                             {'o', ""},
                             {'O', ""}};

std::string decodeText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '%') {
      const Special* found = nullptr;
      for (const Special& s : kSpecials)
        if (s.code == text[i + 2]) found = &s;
      if (found != nullptr) {
        out += found->text;
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return plain(out);
}

// The lines of an MTEXT's text: "\P" ends a line, formatting codes and braces are dropped.
std::vector<std::string> mtextLines(std::string_view text) {
  static const char kWithArgument[] = "fFHCcAQTWp";  // codes that run to a ";"
  static const char kWithout[] = "LlOoKkN";
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= text.size()) {
      lines.back() += c;
      continue;
    }
    char code = text[++i];
    if (code == 'P') {
      lines.emplace_back();
    } else if (code == '\\' || code == '{' || code == '}') {
      lines.back() += code;
    } else if (code == '~') {
      lines.back() += ' ';
    } else if (code == 'S') {  // stacked text "\Sa^b;" reads "a/b"
      for (++i; i < text.size() && text[i] != ';'; ++i)
        lines.back() += (text[i] == '^' || text[i] == '#') ? '/' : text[i];
    } else if (std::strchr(kWithArgument, code) != nullptr) {
      while (i < text.size() && text[i] != ';') ++i;
    } else if (std::strchr(kWithout, code) == nullptr) {
      lines.back() += '\\';
      lines.back() += code;
    }
  }
  for (std::string& line : lines) line = decodeText(line);
  return lines;
}

// A placement in the plane (and along z): x' = a x + c y + tx, y' = b x + d y + ty, z' = sz z + tz.
struct Xform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, sz = 1, tz = 0;

  Point apply(const Point& p) const {
    return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, sz * p.z + tz};
  }
  double det() const { return a * d - b * c; }
  double scale() const { return std::sqrt(std::fabs(det())); }
  // The angle (degrees) the direction at `deg` has after the placement.
  double angle(double deg) const {
    if (b != 0 || c != 0 || a <= 0 || d <= 0) {
      double r = deg * kPi / 180;
      double x = std::cos(r), y = std::sin(r);
      deg = std::atan2(b * x + d * y, a * x + c * y) * 180 / kPi;
    }
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360 : deg;
  }
  // This placement after `inner`.
  Xform after(const Xform& inner) const {
    Xform o;
    o.a = a * inner.a + c * inner.b;
    o.b = b * inner.a + d * inner.b;
    o.c = a * inner.c + c * inner.d;
    o.d = b * inner.c + d * inner.d;
    o.tx = a * inner.tx + c * inner.ty + tx;
    o.ty = b * inner.tx + d * inner.ty + ty;
    o.sz = sz * inner.sz;
    o.tz = sz * inner.tz + tz;
    return o;
  }
};

Value jsonPoint(const Point& p) {
  return Value::array({p.x, p.y, p.z});
}

// The standard lineweights (hundredths of a millimetre); a weight is an index in this list.
const int kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                            53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// The value types a tag can take, from the narrowest.
enum TagKind { kTagInt32, kTagDouble, kTagString };

struct TagSetPlan {
  std::string name;
  std::vector<std::string> tags;     // in order of first appearance
  std::map<std::string, int> kinds;  // tag -> the narrowest TagKind every value reads as
};

TagKind kindOfValue(std::string_view text) {
  int64_t i = 0;
  double d = 0;
  if (parseInteger(text, &i) && i >= INT32_MIN && i <= INT32_MAX) return kTagInt32;
  if (parseDouble(text, &d)) return kTagDouble;
  return kTagString;
}

class Importer {
 public:
  void run(const std::vector<Group>& groups, Value* design, DxfCounts* counts) {
    groups_ = &groups;
    // Made-up elements get ids above every handle of the file, so that no id names another DXF object.
    for (const Group& g : groups) {
      uint64_t handle = 0;
      if ((g.code == 5 || g.code == 105) && parseHandle(g.text, &handle)) nextId_ = std::max(nextId_, handle);
    }
    readSections();
    planTagSets();

    Value model = Value::object();
    model["name"] = "Default";
    Value levels = Value::array();
    for (size_t i = 0; i < layers_.size(); ++i) {
      Value level = {{"id", i + 1}, {"name", layers_[i].name}, {"color", layers_[i].color}};
      if (layers_[i].locked) level["locked"] = true;
      levels.push_back(level);
    }
    Value elements = Value::array();
    for (const Entity& entity : entities_) {
      ++counts_.entities;
      budget_ = kMaxComponents;
      Value made = element(entity, Xform{}, 0, true);
      // Coordinates near the limit of a double can overflow when placed: such an element is not mapped.
      if (!allFinite(made)) made = other(entity.main, true);
      appendElement(elements, std::move(made));
    }
    // Entities may name layers the table lacks: they were added while the elements were made.
    for (size_t i = levels.size(); i < layers_.size(); ++i)
      levels.push_back({{"id", i + 1}, {"name", layers_[i].name}, {"color", layers_[i].color}});
    model["levels"] = levels;
    Value styles = Value::array();
    for (size_t i = 0; i < lineTypes_.size(); ++i) styles.push_back({{"number", i}, {"name", lineTypes_[i]}});
    model["lineStyles"] = styles;
    Value sets = Value::array();
    for (const TagSetPlan& plan : tagSets_) {
      Value tags = Value::array();
      for (const std::string& tag : plan.tags) {
        static const char* const kWords[] = {"int32", "double", "string"};
        tags.push_back({{"name", tag}, {"type", kWords[plan.kinds.at(tag)]}});
      }
      sets.push_back({{"name", plan.name}, {"tags", tags}});
    }
    model["tagSets"] = sets;
    model["elements"] = std::move(elements);
    *design = Value{{"format", "hst-design"}, {"version", 1}, {"models", Value::array({std::move(model)})}};
    if (counts != nullptr) *counts = counts_;
  }

 private:
  // --- Sections

  void readSections() {
    const std::vector<Group>& g = *groups_;
    size_t i = 0;
    while (i < g.size()) {
      if (g[i].code == 0 && g[i].text == "EOF") break;
      if (g[i].code != 0 || g[i].text != "SECTION")
        fail(g[i].line, "expected 0/SECTION, not " + std::to_string(g[i].code) + "/" + shown(g[i].text));
      const uint32_t sectionLine = g[i].line;
      ++i;
      std::string_view name = i < g.size() && g[i].code == 2 ? trim(g[i].text) : std::string_view{};
      if (name.empty()) fail(sectionLine, "the SECTION has no name (group 2)");
      ++i;
      std::vector<Record> records;
      while (i < g.size() && !(g[i].code == 0 && (g[i].text == "ENDSEC" || g[i].text == "EOF"))) {
        Record r;
        if (g[i].code == 0) {
          r.type = g[i].text;
          r.line = g[i].line;
          ++i;
        } else {
          r.line = g[i].line;  // groups before the first record (a header's variables)
        }
        r.begin = g.data() + i;
        while (i < g.size() && g[i].code != 0) ++i;
        r.end = g.data() + i;
        records.push_back(r);
      }
      if (i >= g.size() || g[i].text != "ENDSEC")
        fail(sectionLine, "the file is truncated: section " + std::string(name) + " has no ENDSEC");
      ++i;
      if (name == "TABLES") readTables(records);
      if (name == "BLOCKS") readBlocks(records);
      if (name == "ENTITIES") entities_ = assemble(records, 0, records.size());
      if (name == "OBJECTS")
        for (const Record& r : records)
          if (r.type == "IMAGEDEF") imageFiles_[upper(trim(r.text(5)))] = plain(r.text(1));
    }
  }

  void readTables(const std::vector<Record>& records) {
    std::string_view table;
    for (const Record& r : records) {
      if (r.type == "TABLE") table = trim(r.text(2));
      if (r.type == "LAYER" && table == "LAYER") {
        Layer layer;
        layer.name = plain(r.text(2));
        layer.locked = (static_cast<int>(r.number(70, 0)) & 4) != 0;
        int color = std::abs(static_cast<int>(r.number(62, 7)));  // negative: the layer is off
        layer.color = color <= 255 ? static_cast<uint32_t>(color) : 0;
        if (!layer.name.empty() && layerIds_.count(upper(layer.name)) == 0 && layers_.size() < kMaxLevelId) {
          layers_.push_back(layer);
          layerIds_[upper(layer.name)] = static_cast<uint32_t>(layers_.size());
        }
      }
      if (r.type == "LTYPE" && table == "LTYPE") {
        std::string name = plain(r.text(2));
        std::string key = upper(name);
        if (name.empty() || key == "BYLAYER" || key == "BYBLOCK" || lineTypeNumbers_.count(key) != 0)
          continue;
        lineTypeNumbers_[key] = static_cast<int32_t>(lineTypes_.size());
        lineTypes_.push_back(name);
      }
    }
  }

  void readBlocks(const std::vector<Record>& records) {
    size_t i = 0;
    while (i < records.size()) {
      if (records[i].type != "BLOCK") {
        ++i;
        continue;
      }
      Block block;
      block.name = plain(records[i].text(2));
      block.base = pointOf(records[i], 10);
      size_t first = ++i;
      while (i < records.size() && records[i].type != "ENDBLK") ++i;
      block.entities = assemble(records, first, i);
      // A block's ATTDEFs name the tags its cells may carry.
      for (const Entity& e : block.entities)
        if (e.main.type == "ATTDEF") noteTag(block.name, e.main.text(2), nullptr);
      std::string key = upper(block.name);
      if (blocks_.count(key) == 0) blocks_[key] = std::move(block);
    }
  }

  // Joins the records [first, last) into entities, each with the ATTRIBs or VERTEXes that follow it.
  static std::vector<Entity> assemble(const std::vector<Record>& records, size_t first, size_t last) {
    std::vector<Entity> out;
    for (size_t i = first; i < last; ++i) {
      const Record& r = records[i];
      if (r.type.empty() || r.type == "SEQEND") continue;
      Entity e{r, {}};
      const char* sub = r.type == "INSERT" ? "ATTRIB" : r.type == "POLYLINE" ? "VERTEX" : nullptr;
      if (sub != nullptr) {
        while (i + 1 < last && records[i + 1].type == sub) e.subs.push_back(records[++i]);
        if (i + 1 < last && records[i + 1].type == "SEQEND") ++i;
      }
      out.push_back(std::move(e));
    }
    return out;
  }

  // --- Tag sets: one per block name whose ATTDEFs or ATTRIBs name tags.

  static std::string setName(const std::string& blockName) {
    std::string name = blockName;
    std::replace(name.begin(), name.end(), '.', '_');  // a tag set name holds no "."
    return cut(name, kMaxTagSetName);
  }

  void noteTag(const std::string& blockName, std::string_view tagText, const std::string_view* value) {
    std::string set = setName(blockName);
    std::string tag = cut(plain(tagText), kMaxTagName);
    if (set.empty() || tag.empty()) return;
    TagSetPlan* plan = nullptr;
    for (TagSetPlan& each : tagSets_)
      if (each.name == set) plan = &each;
    if (plan == nullptr) {
      tagSets_.push_back(TagSetPlan{set, {}, {}});
      plan = &tagSets_.back();
    }
    auto found = plan->kinds.find(tag);
    if (found == plan->kinds.end()) {
      plan->tags.push_back(tag);
      found = plan->kinds.emplace(tag, -1).first;  // no value seen yet
    }
    if (value != nullptr) found->second = std::max(found->second, static_cast<int>(kindOfValue(*value)));
  }

  // The ATTRIB values of every INSERT, in the model and in blocks, decide each tag's type.
  void planTagSets() {
    auto walk = [this](const std::vector<Entity>& list) {
      for (const Entity& e : list)
        if (e.main.type == "INSERT")
          for (const Record& attrib : e.subs) {
            std::string_view value = attrib.text(1);
            noteTag(plain(e.main.text(2)), attrib.text(2), &value);
          }
    };
    walk(entities_);
    for (const auto& [key, block] : blocks_) walk(block.entities);
    for (TagSetPlan& plan : tagSets_)
      for (auto& [tag, kind] : plan.kinds)
        if (kind < 0) kind = kTagString;  // no value to go by
  }

  // --- Elements

  uint32_t levelOf(const Record& r) {
    std::string name = plain(r.text(8, "0"));
    if (name.empty()) name = "0";
    std::string key = upper(name);
    auto found = layerIds_.find(key);
    if (found != layerIds_.end()) return found->second;
    if (layers_.size() >= kMaxLevelId) return 1;
    layers_.push_back(Layer{name, false, 7});
    layerIds_[key] = static_cast<uint32_t>(layers_.size());
    return layerIds_[key];
  }

  // The level, colour, line style, weight and id of the element of `r`.
  void common(const Record& r, Value& out, bool topLevel) {
    out["level"] = levelOf(r);
    int color = static_cast<int>(r.number(62, 256));
    if (color == 0)
      out["color"] = "bycell";
    else if (color >= 1 && color <= 255)
      out["color"] = color;
    else
      out["color"] = "bylevel";

    std::string lineType = upper(trim(r.text(6, "BYLAYER")));
    auto style = lineTypeNumbers_.find(lineType);
    if (lineType == "BYBLOCK")
      out["style"] = "bycell";
    else if (style != lineTypeNumbers_.end())
      out["style"] = style->second;
    else
      out["style"] = "bylevel";

    int weight = static_cast<int>(r.number(370, -1));
    if (weight == -2) {
      out["weight"] = "bycell";
    } else if (weight == -3) {
      out["weight"] = 0;  // the default weight
    } else if (weight < 0) {
      out["weight"] = "bylevel";
    } else {
      int index = 0;  // the largest standard weight not above the value
      for (int i = 0; i < static_cast<int>(std::size(kLineweights)); ++i)
        if (kLineweights[i] <= weight) index = i;
      out["weight"] = index;
    }

    uint64_t id = 0;
    if (topLevel && parseHandle(r.text(5), &id) && usedIds_.insert(id).second) {
      out["id"] = id;
    } else if (nextId_ < kMaxElementId) {
      out["id"] = ++nextId_;
    }  // else the design reader gives it a fresh one
  }

  // A handle: hexadecimal, from 1 to the largest element id.
  static bool parseHandle(std::string_view text, uint64_t* id) {
    text = trim(text);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *id, 16);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *id >= 1 &&
           *id <= kMaxElementId;
  }

  Value other(const Record& r, bool topLevel) {
    Value out = {{"type", kDxfOtherType}};
    common(r, out, topLevel);
    if (topLevel) ++counts_.unmapped;
    return out;
  }

  static Value text(const Point& origin, double height, double widthFactor, double rotation,
                    const std::string& string) {
    Value out = {{"kind", "text"},
                 {"string", string},
                 {"origin", jsonPoint(origin)},
                 {"height", height},
                 {"rotation", rotation}};
    if (widthFactor > 0 && widthFactor != 1) out["width"] = height * widthFactor;
    return out;
  }

  // The element of one vertex path (LWPOLYLINE or POLYLINE): straight or with arc segments.
  Value path(const Record& r, const std::vector<Point>& points, const std::vector<double>& bulges,
             bool closed, const Xform& x, bool topLevel) {
    size_t n = points.size();
    if (closed && n >= 2 && std::fabs(points[0].x - points[n - 1].x) < 1e-12 &&
        std::fabs(points[0].y - points[n - 1].y) < 1e-12 && std::fabs(points[0].z - points[n - 1].z) < 1e-12)
      --n;  // the closing vertex repeats the first
    if (n < 2) return other(r, topLevel);
    const size_t segments = closed ? n : n - 1;
    bool curved = false;
    for (size_t i = 0; i < segments; ++i) curved = curved || std::fabs(bulges[i]) >= 1e-9;
    Value out;
    if (!curved) {
      if (closed && n < 3) closed = false;
      Value list = Value::array();
      for (size_t i = 0; i < n; ++i) list.push_back(jsonPoint(x.apply(points[i])));
      out = {{"kind", closed ? "shape" : "lineString"}, {"points", list}};
      common(r, out, topLevel);
      return out;
    }
    out = {{"kind", closed ? "complexShape" : "complexString"}};
    common(r, out, topLevel);
    Value components = Value::array();
    for (size_t i = 0; i < segments && components.size() < kMaxComponents; ++i) {
      const Point& p = points[i];
      const Point& q = points[(i + 1) % n];
      Value part;
      const double bulge = bulges[i];
      const double chord = std::hypot(q.x - p.x, q.y - p.y);
      if (std::fabs(bulge) < 1e-9 || chord == 0) {  // a bulge too small to make a finite arc is straight
        part = {{"kind", "line"}, {"points", Value::array({jsonPoint(x.apply(p)), jsonPoint(x.apply(q))})}};
      } else {
        // The included angle is 4 atan(bulge); the centre lies off the chord's middle.
        const double sweep = 4 * std::atan(bulge);
        const double offset = (1 - bulge * bulge) / (4 * bulge);
        Point center{(p.x + q.x) / 2 - (q.y - p.y) * offset, (p.y + q.y) / 2 + (q.x - p.x) * offset, p.z};
        const double radius = chord / (2 * std::fabs(std::sin(sweep / 2)));
        const double start = std::atan2(p.y - center.y, p.x - center.x) * 180 / kPi;
        double sweepDeg = sweep * 180 / kPi;
        if (x.det() < 0) sweepDeg = -sweepDeg;
        part = {{"kind", "arc"},
                {"center", jsonPoint(x.apply(center))},
                {"radius", radius * x.scale()},
                {"start", x.angle(start)},
                {"sweep", sweepDeg}};
      }
      common(r, part, false);
      components.push_back(std::move(part));
    }
    out["components"] = std::move(components);
    return out;
  }

  Value element(const Entity& e, const Xform& x, int depth, bool topLevel) {
    const Record& r = e.main;
    const std::string_view type = r.type;
    if (type == "LINE" || type == "POINT") {
      Point p = x.apply(pointOf(r, 10));
      Point q = type == "LINE" ? x.apply(pointOf(r, 11)) : p;
      Value out = {{"kind", "line"}, {"points", Value::array({jsonPoint(p), jsonPoint(q)})}};
      common(r, out, topLevel);
      return out;
    }
    if (type == "LWPOLYLINE") {
      std::vector<Point> points;
      std::vector<double> bulges;
      const double elevation = r.number(38, 0);
      for (const Group* g = r.begin; g != r.end; ++g) {
        if (g->code == 10) {
          points.push_back(Point{g->number, 0, elevation});
          bulges.push_back(0);
        } else if (g->code == 20 && !points.empty()) {
          points.back().y = g->number;
        } else if (g->code == 42 && !bulges.empty()) {
          bulges.back() = g->number;
        }
      }
      return path(r, points, bulges, (static_cast<int>(r.number(70, 0)) & 1) != 0, x, topLevel);
    }
    if (type == "POLYLINE") {
      const int flags = static_cast<int>(r.number(70, 0));
      if ((flags & (16 | 64)) != 0) return polyMesh(e, flags, x, topLevel);
      std::vector<Point> points;
      std::vector<double> bulges;
      for (const Record& v : e.subs) {
        if ((static_cast<int>(v.number(70, 0)) & 16) != 0) continue;  // a spline frame point
        points.push_back(pointOf(v, 10));
        bulges.push_back(v.number(42, 0));
      }
      return path(r, points, bulges, (flags & 1) != 0, x, topLevel);
    }
    if (type == "CIRCLE" || type == "ARC") {
      const double radius = r.number(40, 0) * x.scale();
      if (!(radius > 0)) return other(r, topLevel);
      Value out = {{"kind", type == "CIRCLE" ? "ellipse" : "arc"},
                   {"center", jsonPoint(x.apply(pointOf(r, 10)))},
                   {"radius", radius}};
      if (type == "ARC") {
        double start = r.number(50, 0), end = r.number(51, 360);
        double sweep = std::fmod(end - start, 360.0);
        if (sweep <= 0) sweep += 360;
        out["start"] = x.angle(start);
        out["sweep"] = x.det() < 0 ? -sweep : sweep;
      }
      common(r, out, topLevel);
      return out;
    }
    if (type == "ELLIPSE") {
      const Point axis = pointOf(r, 11);
      const double major = std::hypot(axis.x, axis.y) * x.scale();
      const double minor = major * r.number(40, 1);
      if (!(major > 0) || !(minor > 0)) return other(r, topLevel);
      const double rotation = x.angle(std::atan2(axis.y, axis.x) * 180 / kPi);
      const double start = r.number(41, 0), end = r.number(42, 2 * kPi);
      double sweep = std::fmod(end - start, 2 * kPi);
      if (sweep <= 1e-9) sweep += 2 * kPi;
      const bool full = std::fabs(sweep - 2 * kPi) < 1e-9;
      Value out = {{"kind", full ? "ellipse" : "arc"},
                   {"center", jsonPoint(x.apply(pointOf(r, 10)))},
                   {"radii", Value::array({major, minor})},
                   {"rotation", rotation}};
      if (!full) {
        out["start"] = start * 180 / kPi;
        out["sweep"] = (x.det() < 0 ? -sweep : sweep) * 180 / kPi;
      }
      common(r, out, topLevel);
      return out;
    }
    if (type == "TEXT") {
      double height = r.number(40, 1) * x.scale();
      if (!(height > 0)) height = 1;
      Value out = text(x.apply(pointOf(r, 10)), height, r.number(41, 1), x.angle(r.number(50, 0)),
                       decodeText(r.text(1)));
      common(r, out, topLevel);
      return out;
    }
    if (type == "MTEXT") return mtext(r, x, topLevel);
    if (type == "INSERT") return insert(e, x, depth, topLevel);
    if (type == "SPLINE") {
      Value poles = Value::array();
      for (const Group* g = r.begin; g != r.end; ++g)
        if (g->code == 10) {
          Point p{g->number, 0, 0};
          if (g + 1 != r.end && g[1].code == 20) p.y = g[1].number;
          if (g + 2 < r.end && g[2].code == 30) p.z = g[2].number;
          poles.push_back(jsonPoint(x.apply(p)));
        }
      const int order = static_cast<int>(r.number(71, 3)) + 1;
      if (order < 2 || order > 15 || poles.size() < static_cast<size_t>(order)) return other(r, topLevel);
      Value out = {{"kind", "bspline"},
                   {"order", order},
                   {"poles", poles},
                   {"closed", (static_cast<int>(r.number(70, 0)) & 1) != 0}};
      common(r, out, topLevel);
      return out;
    }
    if (type == "SOLID" || type == "TRACE") {
      // The corners run 10, 11, 13, 12; a triangle repeats its third.
      Point c[4] = {pointOf(r, 10), pointOf(r, 11), pointOf(r, 13), pointOf(r, 12)};
      Value list = Value::array();
      for (int i = 0; i < 4; ++i)
        if (i < 3 || c[3].x != c[2].x || c[3].y != c[2].y || c[3].z != c[2].z)
          list.push_back(jsonPoint(x.apply(c[i])));
      Value out = {{"kind", "shape"}, {"points", list}, {"properties", Value::array({"filled"})}};
      common(r, out, topLevel);
      return out;
    }
    if (type == "DIMENSION") {
      // The points measured between (13, 14), then where the dimension line stands (10).
      static const int kKinds[] = {1, 1, 2, 3, 3, 2, 1};
      Value list = Value::array();
      for (int code : {13, 14, 15, 10})
        if (r.find(code) != nullptr) list.push_back(jsonPoint(x.apply(pointOf(r, code))));
      if (list.size() < 2) return other(r, topLevel);
      const int kind = static_cast<int>(r.number(70, 0)) & 7;
      Value out = {{"kind", "dimension"}, {"dimensionKind", kind < 7 ? kKinds[kind] : 1}, {"points", list}};
      common(r, out, topLevel);
      return out;
    }
    if (type == "MLINE") {
      Value list = Value::array();
      for (const Group* g = r.begin; g != r.end; ++g)
        if (g->code == 11) {
          Point p{g->number, 0, 0};
          if (g + 1 != r.end && g[1].code == 21) p.y = g[1].number;
          if (g + 2 < r.end && g[2].code == 31) p.z = g[2].number;
          list.push_back(jsonPoint(x.apply(p)));
        }
      if (list.size() < 2) return other(r, topLevel);
      Value out = {{"kind", "multiLine"}, {"points", list}};
      common(r, out, topLevel);
      return out;
    }
    if (type == "3DSOLID" || type == "BODY" || type == "REGION" || isSurface(type)) {
      Value out = {{"kind", type == "3DSOLID" || type == "BODY" ? "solid" : "surface"}};
      common(r, out, topLevel);
      return out;
    }
    if (type == "MESH") return mesh(r, x, topLevel);
    if (type == "HATCH") return hatch(r, x, topLevel);
    if (type == "IMAGE") {
      const Point u = pointOf(r, 11), v = pointOf(r, 12);
      const double width = std::hypot(u.x, u.y) * r.number(13, 0) * x.scale();
      const double height = std::hypot(v.x, v.y) * r.number(23, 0) * x.scale();
      auto file = imageFiles_.find(upper(trim(r.text(340))));
      if (!(width > 0) || !(height > 0)) return other(r, topLevel);
      Value out = {{"kind", "rasterAttachment"},
                   {"file", file != imageFiles_.end() ? file->second : ""},
                   {"origin", jsonPoint(x.apply(pointOf(r, 10)))},
                   {"width", width},
                   {"height", height}};
      common(r, out, topLevel);
      return out;
    }
    return other(r, topLevel);
  }

  static bool allFinite(const Value& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_array() || value.is_object())
      for (const Value& each : value)
        if (!allFinite(each)) return false;
    return true;
  }

  // An entity may make several elements (a HATCH one per boundary loop): they come as an array.
  static void appendElement(Value& list, Value element) {
    if (!element.is_array()) {
      list.push_back(std::move(element));
      return;
    }
    for (Value& each : element) list.push_back(std::move(each));
  }

  // HATCH: a filled shape per boundary loop (a polyline loop, or a loop of line, arc and elliptic arc
  // edges), the later ones with fresh ids; a loop that is neither external (flag 1) nor outermost (16) in a
  // hatch of several loops is a hole. A spline edge is not read yet: the hatch stays unmapped.
  Value hatch(const Record& r, const Xform& x, bool topLevel) {
    const Group* g = r.begin;
    while (g != r.end && g->code != 91) ++g;
    if (g == r.end) return other(r, topLevel);
    const int loops = static_cast<int>(g->number);
    ++g;
    Value out = Value::array();
    for (int loop = 0; loop < loops; ++loop) {
      while (g != r.end && g->code != 92) ++g;
      if (g == r.end) break;
      const int flags = static_cast<int>(g->number);
      ++g;
      Value shape;
      if ((flags & 2) != 0) {
        std::vector<Point> points;
        std::vector<double> bulges;
        for (; g != r.end && g->code != 97 && g->code != 92; ++g) {
          if (g->code == 10) {
            points.push_back(Point{g->number, 0, 0});
            bulges.push_back(0);
          } else if (g->code == 20 && !points.empty()) {
            points.back().y = g->number;
          } else if (g->code == 42 && !bulges.empty()) {
            bulges.back() = g->number;
          }
        }
        shape = path(r, points, bulges, true, x, false);
      } else {
        std::vector<std::map<int, double>> edges;
        for (; g != r.end && g->code != 97 && g->code != 92; ++g) {
          if (g->code == 72) edges.emplace_back();
          if (!edges.empty()) edges.back()[g->code] = g->number;
        }
        shape = edgeLoop(r, edges, x);
      }
      if (shape.value("type", 0) == kDxfOtherType) return other(r, topLevel);
      shape["properties"] = Value::array({"filled"});
      if (loops > 1 && (flags & (1 | 16)) == 0) shape["properties"].push_back("hole");
      out.push_back(std::move(shape));
    }
    if (out.empty()) return other(r, topLevel);
    // The first loop's element stands for the entity: it takes the handle.
    uint64_t id = 0;
    if (topLevel && parseHandle(r.text(5), &id) && usedIds_.insert(id).second) out[0]["id"] = id;
    return out.size() == 1 ? out[0] : out;
  }

  // A closed loop of edges (72: 1 line, 2 circular arc, 3 elliptic arc) as a shape or complex shape.
  Value edgeLoop(const Record& r, const std::vector<std::map<int, double>>& edges, const Xform& x) {
    auto at = [](const std::map<int, double>& edge, int code, double fallback) {
      auto found = edge.find(code);
      return found != edge.end() ? found->second : fallback;
    };
    Value components = Value::array();
    bool straight = true;
    Value corners = Value::array();
    for (const std::map<int, double>& edge : edges) {
      const int kind = static_cast<int>(at(edge, 72, 0));
      const Point p{at(edge, 10, 0), at(edge, 20, 0), 0};
      Value part;
      if (kind == 1) {
        const Point q{at(edge, 11, 0), at(edge, 21, 0), 0};
        part = {{"kind", "line"}, {"points", Value::array({jsonPoint(x.apply(p)), jsonPoint(x.apply(q))})}};
        corners.push_back(jsonPoint(x.apply(p)));
      } else if (kind == 2 || kind == 3) {
        straight = false;
        // A clockwise edge (73 = 0) gives its angles mirrored.
        const bool ccw = at(edge, 73, 1) != 0;
        double start = at(edge, 50, 0), end = at(edge, 51, 360);
        if (!ccw) {
          start = -start;
          end = -end;
        }
        double sweep = std::fabs(std::fmod(end - start, 360.0));
        if (sweep == 0) sweep = 360;
        if (!ccw) sweep = -sweep;
        if (x.det() < 0) sweep = -sweep;
        double primary = at(edge, 40, 0), secondary = primary, rotation = 0;
        if (kind == 3) {
          const double ax = at(edge, 11, 0), ay = at(edge, 21, 0);
          primary = std::hypot(ax, ay);
          secondary = primary * at(edge, 40, 1);
          rotation = std::atan2(ay, ax) * 180 / kPi;
        }
        primary *= x.scale();
        secondary *= x.scale();
        if (!(primary > 0) || !(secondary > 0)) return other(r, false);
        part = {{"kind", "arc"},
                {"center", jsonPoint(x.apply(p))},
                {"radii", Value::array({primary, secondary})},
                {"rotation", x.angle(rotation)},
                {"start", x.angle(start)},
                {"sweep", sweep}};
      } else {
        return other(r, false);
      }
      common(r, part, false);
      components.push_back(std::move(part));
      if (components.size() >= kMaxComponents) break;
    }
    if (components.empty() || (straight && corners.size() < 3)) return other(r, false);
    Value out = straight ? Value{{"kind", "shape"}, {"points", corners}}
                         : Value{{"kind", "complexShape"}, {"components", components}};
    common(r, out, false);
    return out;
  }

  static bool isSurface(std::string_view type) {
    static const char* const kSurfaces[] = {"SURFACE",       "PLANESURFACE",    "EXTRUDEDSURFACE",
                                            "LOFTEDSURFACE", "REVOLVEDSURFACE", "SWEPTSURFACE",
                                            "NURBSURFACE"};
    for (const char* each : kSurfaces)
      if (type == each) return true;
    return false;
  }

  // A mesh element from vertices and faces (indices from 0), or an unmapped element when they make none.
  Value meshElement(const Record& r, const std::vector<Point>& vertices,
                    const std::vector<std::vector<int>>& faces, const Xform& x, bool topLevel) {
    Value points = Value::array();
    for (const Point& p : vertices) points.push_back(jsonPoint(x.apply(p)));
    Value list = Value::array();
    for (const std::vector<int>& face : faces) {
      bool valid = face.size() >= 3;
      for (int i : face) valid = valid && i >= 0 && static_cast<size_t>(i) < vertices.size();
      if (valid) list.push_back(face);
    }
    if (vertices.size() < 3 || list.empty()) return other(r, topLevel);
    Value out = {{"kind", "mesh"}, {"points", points}, {"faces", list}};
    common(r, out, topLevel);
    return out;
  }

  // MESH: 92 vertex count and 10/20/30 vertices, then 93 and the faces as 90 groups: a count, its indices.
  Value mesh(const Record& r, const Xform& x, bool topLevel) {
    std::vector<Point> vertices;
    std::vector<std::vector<int>> faces;
    const Group* g = r.begin;
    while (g != r.end && g->code != 92) ++g;
    for (; g != r.end && g->code != 93; ++g)
      if (g->code == 10) {
        vertices.push_back(Point{g->number, 0, 0});
      } else if (g->code == 20 && !vertices.empty()) {
        vertices.back().y = g->number;
      } else if (g->code == 30 && !vertices.empty()) {
        vertices.back().z = g->number;
      }
    if (g != r.end) ++g;
    while (g != r.end && g->code == 90) {
      const int count = static_cast<int>(g->number);
      std::vector<int> face;
      for (++g; g != r.end && g->code == 90 && static_cast<int>(face.size()) < count; ++g)
        face.push_back(static_cast<int>(g->number));
      faces.push_back(std::move(face));
    }
    return meshElement(r, vertices, faces, x, topLevel);
  }

  // A POLYLINE polygon mesh (flag 16: M by N vertices, 71 and 72) or polyface mesh (flag 64: vertices, then
  // face records whose 71 to 74 give vertex numbers from 1, negative for a hidden edge).
  Value polyMesh(const Entity& e, int flags, const Xform& x, bool topLevel) {
    std::vector<Point> vertices;
    std::vector<std::vector<int>> faces;
    if ((flags & 64) != 0) {
      for (const Record& v : e.subs) {
        const int vertexFlags = static_cast<int>(v.number(70, 0));
        if ((vertexFlags & 64) != 0) {
          vertices.push_back(pointOf(v, 10));
        } else if ((vertexFlags & 128) != 0) {
          std::vector<int> face;
          for (int code = 71; code <= 74; ++code) {
            const int index = std::abs(static_cast<int>(v.number(code, 0)));
            if (index != 0) face.push_back(index - 1);
          }
          faces.push_back(std::move(face));
        }
      }
    } else {
      for (const Record& v : e.subs) vertices.push_back(pointOf(v, 10));
      const int m = static_cast<int>(e.main.number(71, 0)), n = static_cast<int>(e.main.number(72, 0));
      if (m >= 2 && n >= 2 && static_cast<size_t>(m) * static_cast<size_t>(n) <= vertices.size())
        for (int i = 0; i + 1 < m; ++i)
          for (int j = 0; j + 1 < n; ++j)
            faces.push_back({i * n + j, i * n + j + 1, (i + 1) * n + j + 1, (i + 1) * n + j});
    }
    return meshElement(e.main, vertices, faces, x, topLevel);
  }

  Value mtext(const Record& r, const Xform& x, bool topLevel) {
    std::string all;
    for (const Group* g = r.begin; g != r.end; ++g)
      if (g->code == 3 || g->code == 1) all.append(g->text);
    double height = r.number(40, 1) * x.scale();
    if (!(height > 0)) height = 1;
    double rotation = r.number(50, 0);
    if (r.find(11) != nullptr) rotation = std::atan2(r.number(21, 0), r.number(11, 1)) * 180 / kPi;
    rotation = x.angle(rotation);
    double factor = r.number(44, 1);
    if (!(factor > 0)) factor = 1;
    const double spacing = height * 5 / 3 * factor;
    const Point origin = x.apply(pointOf(r, 10));
    Value out = {{"kind", "textNode"},
                 {"origin", jsonPoint(origin)},
                 {"height", height},
                 {"rotation", rotation},
                 {"lineSpacing", spacing}};
    common(r, out, topLevel);
    Value components = Value::array();
    const double rad = rotation * kPi / 180;
    std::vector<std::string> lines = mtextLines(all);
    for (size_t i = 0; i < lines.size() && i < kMaxComponents; ++i) {
      // Each line stands one spacing below the one before, across the node's direction.
      const double down = spacing * static_cast<double>(i);
      Point at{origin.x + down * std::sin(rad), origin.y - down * std::cos(rad), origin.z};
      Value line = text(at, height, 1, rotation, lines[i]);
      common(r, line, false);
      components.push_back(std::move(line));
    }
    out["components"] = std::move(components);
    return out;
  }

  Value insert(const Entity& e, const Xform& x, int depth, bool topLevel) {
    const Record& r = e.main;
    const std::string name = plain(r.text(2));
    const Point at = pointOf(r, 10);
    Value out = {{"kind", "cell"}, {"name", name}, {"origin", jsonPoint(x.apply(at))}};
    common(r, out, topLevel);
    auto found = blocks_.find(upper(name));
    Value components = Value::array();
    // A block that holds itself, nesting too deep or too many components: the cell stops there.
    if (found != blocks_.end() && depth < kMaxDepth && open_.count(upper(name)) == 0) {
      const Block& block = found->second;
      const double sx = r.number(41, 1), sy = r.number(42, 1), sz = r.number(43, 1);
      const double rot = r.number(50, 0) * kPi / 180;
      Xform local;
      local.a = std::cos(rot) * sx;
      local.b = std::sin(rot) * sx;
      local.c = -std::sin(rot) * sy;
      local.d = std::cos(rot) * sy;
      local.sz = sz;
      local.tx = at.x - (local.a * block.base.x + local.c * block.base.y);
      local.ty = at.y - (local.b * block.base.x + local.d * block.base.y);
      local.tz = at.z - sz * block.base.z;
      const Xform placed = x.after(local);
      open_.insert(upper(name));
      for (const Entity& child : block.entities) {
        if (child.main.type == "ATTDEF") continue;  // a definition, not drawn
        if (budget_ == 0) break;
        --budget_;
        Value part = element(child, placed, depth + 1, false);
        markComponents(part);
        appendElement(components, std::move(part));
      }
      open_.erase(upper(name));
    }
    out["components"] = std::move(components);
    Value tags = Value::array();
    std::set<std::string> given;
    const std::string set = setName(name);
    for (const Record& attrib : e.subs) {
      std::string tag = cut(plain(attrib.text(2)), kMaxTagName);
      if (set.empty() || tag.empty() || !given.insert(tag).second) continue;
      const TagSetPlan* plan = nullptr;
      for (const TagSetPlan& each : tagSets_)
        if (each.name == set) plan = &each;
      if (plan == nullptr) continue;
      const std::string_view valueText = attrib.text(1);
      Value tagValue;
      int64_t i = 0;
      double d = 0;
      switch (plan->kinds.at(tag)) {
        case kTagInt32:
          parseInteger(valueText, &i);
          tagValue = i;
          break;
        case kTagDouble:
          parseDouble(valueText, &d);
          tagValue = d;
          break;
        default:
          tagValue = plain(valueText);
      }
      tags.push_back({{"set", set}, {"tag", tag}, {"value", tagValue}});
    }
    if (!tags.empty()) out["tags"] = std::move(tags);
    return out;
  }

  // Components of a cell are counted against the cell's budget, their own components included.
  void markComponents(const Value& part) {
    auto found = part.find("components");
    if (found == part.end() || part.value("kind", "") == "cell") return;  // a cell's were counted as made
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(found->size(), budget_));
    budget_ -= n;
  }

  const std::vector<Group>* groups_ = nullptr;
  std::vector<Layer> layers_;
  std::map<std::string, uint32_t> layerIds_;  // upper-case name -> level id
  std::vector<std::string> lineTypes_;
  std::map<std::string, int32_t> lineTypeNumbers_;  // upper-case name -> line style number
  std::map<std::string, Block> blocks_;             // upper-case name -> block
  std::vector<Entity> entities_;
  std::map<std::string, std::string> imageFiles_;  // upper-case IMAGEDEF handle -> file name
  std::vector<TagSetPlan> tagSets_;
  std::set<uint64_t> usedIds_;
  uint64_t nextId_ = 0;         // the last id given to a made-up element
  std::set<std::string> open_;  // the blocks being expanded
  uint32_t budget_ = 0;         // components the element being made may still take
  DxfCounts counts_;
};

StatusInt failure(std::string* error, const std::string& text, StatusInt status) {
  if (error != nullptr) *error = text;
  return status;
}

}  // namespace

bool isDxfPath(const std::string& path) {
  if (path.size() < 4) return false;
  return upper(std::string_view(path).substr(path.size() - 4)) == ".DXF";
}

StatusInt dxfToDesign(const std::string& text, const std::string& fileName, nlohmann::json* design,
                      DxfCounts* counts, std::string* error) {
  try {
    std::vector<Group> groups = readGroups(text);
    Importer importer;
    importer.run(groups, design, counts);
  } catch (const DxfError& e) {
    std::string where = e.line == 0 ? "" : "line " + std::to_string(e.line) + ": ";
    return failure(error, fileName + ": " + where + e.message, HST_ERR_BAD_FORMAT);
  } catch (const std::bad_alloc&) {
    return failure(error, fileName + ": out of memory", HST_ERR_NO_MEMORY);
  }
  return HST_SUCCESS;
}

StatusInt importDxf(const std::string& path, nlohmann::json* design, DxfCounts* counts, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    int err = errno;
    return failure(error, path + ": cannot read: " + std::strerror(err),
                   err == ENOENT ? HST_ERR_NOT_FOUND : HST_ERR_IO);
  }
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return failure(error, path + ": cannot read: read error", HST_ERR_IO);
  return dxfToDesign(text, path, design, counts, error);
}

}  // namespace hst
