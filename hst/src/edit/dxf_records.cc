#include "edit/dxf_records.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

namespace hst::edit {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool recordPairs(std::string_view text, std::vector<Pair>* pairs) {
  pairs->clear();
  size_t pos = 0;
  auto line = [&](size_t* begin, size_t* contentEnd, size_t* next) {
    if (pos >= text.size()) return false;
    *begin = pos;
    size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) newline = text.size();
    *contentEnd = newline > pos && text[newline - 1] == '\r' ? newline - 1 : newline;
    *next = pos = std::min(newline + 1, text.size());
    return true;
  };
  bool seenType = false;
  while (pos < text.size()) {
    Pair p{};
    size_t codeEnd = 0, next = 0;
    if (!line(&p.begin, &codeEnd, &next) || !line(&p.valueBegin, &p.valueEnd, &p.end)) return false;
    p.codeText = text.substr(p.begin, codeEnd - p.begin);
    p.value = text.substr(p.valueBegin, p.valueEnd - p.valueBegin);
    const std::string_view digits = trimmed(p.codeText);
    auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), p.code);
    if (ec != std::errc() || at != digits.data() + digits.size()) return false;
    if (p.code == 0 && seenType) break;
    seenType = seenType || p.code == 0;
    pairs->push_back(p);
  }
  return !pairs->empty();
}

bool handleValue(std::string_view text, uint64_t* handle) {
  text = trimmed(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *handle, 16);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *handle != 0;
}

void collectHandles(std::string_view text, std::unordered_set<uint64_t>* handles) {
  std::vector<Pair> pairs;
  for (size_t pos = 0; pos < text.size() && recordPairs(text.substr(pos), &pairs); pos += pairs.back().end) {
    for (const Pair& p : pairs) {
      uint64_t handle = 0;
      if (p.code == 5 && handleValue(p.value, &handle)) {
        handles->insert(handle);
        break;
      }
    }
  }
}

namespace {

bool pointerCode(int code) {
  return code == 330 || code == 331 || code == 340 || code == 350 || code == 360 || code == 1005;
}

std::string_view typeOf(const std::vector<Pair>& pairs) {
  for (const Pair& p : pairs)
    if (p.code == 0) return trimmed(p.value);
  return {};
}

// Tells the owner pointer of a record apart: the 330 that comes after its type, handle and 102 lists, before
// its data (the first group of another code).
struct OwnerZone {
  bool inList = false, open = true;
  // Whether `p`, the next group, is the owner pointer.
  bool owner(const Pair& p) {
    if (p.code == 102) {
      const std::string_view v = trimmed(p.value);
      inList = !v.empty() && v.front() == '{';
      return false;
    }
    if (inList || p.code == 0 || p.code == 5 || p.code == 105 || p.code == 999) return false;
    const bool is = open && p.code == 330;
    open = false;
    return is;
  }
};

// The record's handle (group 5) and owner; 0 for none.
void handleAndOwner(const std::vector<Pair>& pairs, uint64_t* handle, uint64_t* owner) {
  *handle = *owner = 0;
  OwnerZone zone;
  for (const Pair& p : pairs) {
    if (p.code == 5 && *handle == 0) handleValue(p.value, handle);
    if (zone.owner(p)) handleValue(p.value, owner);
  }
}

// Walks the groups of `text` fast, for what most records need no more than a look: each group's code, value,
// the offset of the record it belongs to (a record starts at its 0 group; the first at the text's start)
// and whether that record is in the OBJECTS section. Stops at the first line that is no group code.
template <typename Fn>
void eachGroup(std::string_view text, Fn fn) {
  const char* const base = text.data();
  const char* const end = base + text.size();
  const char* at = base;
  size_t record = 0;
  bool inObjects = false, sectionName = false;
  auto lineEnd = [&](const char* from) {
    const void* nl = std::memchr(from, '\n', static_cast<size_t>(end - from));
    return nl != nullptr ? static_cast<const char*>(nl) : end;
  };
  while (at < end) {
    // A code line is short: walked by hand, without a call.
    const char* codeEnd = at;
    while (codeEnd < end && *codeEnd != '\n' && codeEnd - at < 16) ++codeEnd;
    if (codeEnd < end && *codeEnd != '\n') codeEnd = lineEnd(codeEnd);
    const char* c = at;
    while (c < codeEnd && (*c == ' ' || *c == '\t')) ++c;
    bool negative = c < codeEnd && *c == '-';
    if (negative) ++c;
    int code = 0;
    const char* digits = c;
    while (c < codeEnd && *c >= '0' && *c <= '9') code = code * 10 + (*c++ - '0');
    while (c < codeEnd && (*c == ' ' || *c == '\t' || *c == '\r')) ++c;
    if (c != codeEnd || c == digits || codeEnd == end) return;
    if (negative) code = -code;
    const char* valueBegin = codeEnd + 1;
    const char* valueEnd = lineEnd(valueBegin);
    std::string_view value(valueBegin, static_cast<size_t>(valueEnd - valueBegin));
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    if (code == 0) {
      record = static_cast<size_t>(at - base);
      const std::string_view type = trimmed(value);
      sectionName = type == "SECTION";
      if (type == "ENDSEC") inObjects = false;
    } else if (code == 2 && sectionName) {
      inObjects = trimmed(value) == "OBJECTS";
      sectionName = false;
    }
    fn(code, value, record, inObjects);
    at = valueEnd < end ? valueEnd + 1 : end;
  }
}

// One group as written out: the pair as it is, or its value replaced.
struct Out {
  const Pair* pair;
  std::string value;  // empty: as it is
};

std::string padded(std::string_view value, std::string_view old) {
  const bool pad = !old.empty() && old.front() == ' ';
  return pad && value.size() < old.size() ? std::string(old.size() - value.size(), ' ') + std::string(value)
                                          : std::string(value);
}

// The record less its pointers to `lost` (see the header).
void rewriteRecord(const std::vector<Pair>& pairs, std::string_view record,
                   const std::unordered_set<uint64_t>& lost, std::string* out) {
  const std::string_view type = typeOf(pairs);
  const bool dictionary = type == "DICTIONARY" || type == "ACDBDICTIONARYWDFLT";
  const bool hatch = type == "HATCH" || type == "MPOLYGON";
  std::vector<Out> kept;
  size_t listStart = 0, listEntries = 0, listDropped = 0;
  bool inList = false, dropSortHandle = false, hatchDropped = false;
  OwnerZone zone;
  size_t sourcesKept = 0;  // a hatch's source boundary objects
  for (const Pair& p : pairs) {
    uint64_t handle = 0;
    const bool pointsAtLost = pointerCode(p.code) && handleValue(p.value, &handle) && lost.count(handle) != 0;
    const bool owner = zone.owner(p);
    if (p.code == 102) {
      const std::string_view v = trimmed(p.value);
      if (!v.empty() && v.front() == '{') {
        inList = true;
        listStart = kept.size();
        listEntries = listDropped = 0;
      } else if (inList) {
        inList = false;
        if (listDropped != 0 && listDropped == listEntries) {
          kept.resize(listStart);  // the emptied list goes with its brackets
          continue;
        }
      }
      kept.push_back(Out{&p, {}});
      continue;
    }
    if (inList) {
      ++listEntries;
      if (pointsAtLost) {
        ++listDropped;
        continue;
      }
      kept.push_back(Out{&p, {}});
      continue;
    }
    if (p.code == 5 && dropSortHandle) {
      dropSortHandle = false;
      continue;
    }
    if (!pointsAtLost) {
      if (hatch && p.code == 330 && !owner) ++sourcesKept;
      kept.push_back(Out{&p, {}});
      continue;
    }
    if (dictionary && (p.code == 350 || p.code == 360)) {
      if (!kept.empty() && kept.back().pair->code == 3) kept.pop_back();  // the entry's name
    } else if (type == "SORTENTSTABLE" && p.code == 331) {
      dropSortHandle = true;
    } else if (type == "GROUP" && p.code == 340) {
      // a member left out
    } else if (hatch && p.code == 330 && !owner) {
      // A source boundary object: its path counts one fewer.
      for (size_t i = kept.size(); i-- > 0;) {
        if (kept[i].pair->code != 97) continue;
        const std::string_view was =
            kept[i].value.empty() ? trimmed(kept[i].pair->value) : trimmed(kept[i].value);
        int count = 0;
        std::from_chars(was.data(), was.data() + was.size(), count);
        kept[i].value = padded(std::to_string(std::max(count - 1, 0)), kept[i].pair->value);
        break;
      }
      hatchDropped = true;
    } else {
      kept.push_back(Out{&p, "0"});
    }
  }
  if (hatchDropped && sourcesKept == 0) {
    for (Out& o : kept)
      if (o.pair->code == 71) {
        o.value = padded("0", o.pair->value);
        break;
      }
  }
  for (const Out& o : kept) {
    const Pair& p = *o.pair;
    if (o.value.empty()) {
      out->append(record.substr(p.begin, p.end - p.begin));
    } else {
      out->append(record.substr(p.begin, p.valueBegin - p.begin));
      out->append(o.value);
      out->append(record.substr(p.valueEnd, p.end - p.valueEnd));
    }
  }
}

}  // namespace

// Where the OBJECTS section's record begins (its 0 group), found by its name; 0 (the whole text) when that
// is not plain to see.
size_t objectsSection(std::string_view text) {
  size_t best = 0;
  for (size_t at = text.find("OBJECTS"); at != std::string_view::npos; at = text.find("OBJECTS", at + 1)) {
    // "0", "SECTION", "2" and this one, each a line.
    size_t lineStart = at;
    auto previousLine = [&](size_t start) {
      if (start < 2) return std::string_view::npos;
      size_t begin = text.rfind('\n', start - 2);
      return begin == std::string_view::npos ? 0 : begin + 1;
    };
    if (at > 0 && text[at - 1] != '\n') continue;
    const size_t two = previousLine(lineStart);
    const size_t section = two == std::string_view::npos ? two : previousLine(two);
    const size_t zero = section == std::string_view::npos ? section : previousLine(section);
    if (zero == std::string_view::npos) continue;
    auto line = [&](size_t begin) { return trimmed(text.substr(begin, text.find('\n', begin) - begin)); };
    auto plain = [](std::string_view v) {
      if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
      return trimmed(v);
    };
    if (plain(line(two)) == "2" && plain(line(section)) == "SECTION" && plain(line(zero)) == "0") best = zero;
  }
  return best;
}

void dropReferences(std::string_view text, const std::unordered_set<uint64_t>& gone,
                    const std::function<void(std::string_view)>& out) {
  // The objects that what went owned, and what those owned in turn: each object's owner, from its first
  // 330 in the zone after its type, handle and 102 lists.
  std::unordered_multimap<uint64_t, uint64_t> owned;  // owner -> object
  {
    size_t current = SIZE_MAX;
    uint64_t handle = 0;
    OwnerZone zone;
    eachGroup(text.substr(objectsSection(text)),
              [&](int code, std::string_view value, size_t record, bool inObjects) {
                if (!inObjects) return;
                if (record != current) current = record, handle = 0, zone = OwnerZone{};
                Pair p{};
                p.code = code;
                p.value = value;
                if (code == 5 && handle == 0) handleValue(value, &handle);
                uint64_t owner = 0;
                if (zone.owner(p) && handle != 0 && handleValue(value, &owner)) owned.emplace(owner, handle);
              });
  }
  std::unordered_set<uint64_t> lost = gone;
  std::vector<uint64_t> pending(gone.begin(), gone.end());
  while (!pending.empty()) {
    const uint64_t owner = pending.back();
    pending.pop_back();
    auto [first, last] = owned.equal_range(owner);
    for (auto it = first; it != last; ++it)
      if (lost.insert(it->second).second) pending.push_back(it->second);
  }
  // The records that point at any of them; the bytes between them are copied.
  std::vector<std::pair<size_t, bool>> touched;  // (record offset, in OBJECTS)
  eachGroup(text, [&](int code, std::string_view value, size_t record, bool inObjects) {
    uint64_t handle = 0;
    if (pointerCode(code) && (touched.empty() || touched.back().first != record) &&
        handleValue(value, &handle) && lost.count(handle) != 0)
      touched.emplace_back(record, inObjects);
  });
  std::vector<Pair> pairs;
  std::string rewritten;
  size_t cursor = 0;
  for (const auto& [record, inObjects] : touched) {
    if (record < cursor || !recordPairs(text.substr(record), &pairs)) continue;
    out(text.substr(cursor, record - cursor));
    cursor = record + pairs.back().end;
    uint64_t handle = 0, owner = 0;
    handleAndOwner(pairs, &handle, &owner);
    if (inObjects && handle != 0 && lost.count(handle) != 0) continue;  // owned by what went
    rewritten.clear();
    rewriteRecord(pairs, text.substr(record, pairs.back().end), lost, &rewritten);
    out(rewritten);
  }
  out(text.substr(cursor));
}

std::string dropReferences(std::string_view text, const std::unordered_set<uint64_t>& gone) {
  std::string out;
  out.reserve(text.size());
  dropReferences(text, gone, [&](std::string_view bytes) { out.append(bytes); });
  return out;
}

}  // namespace hst::edit
