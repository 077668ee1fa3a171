#include "edit/dxf_records.h"

#include <algorithm>
#include <charconv>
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

// Walks the records of `text`, telling `fn` each one's groups, its bytes and the section it is in.
template <typename Fn>
void eachRecord(std::string_view text, Fn fn) {
  std::vector<Pair> pairs;
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    if (!recordPairs(text.substr(pos), &pairs)) {
      fn(pairs, text.substr(pos), std::string_view(), false);
      return;
    }
    const std::string_view record = text.substr(pos, pairs.back().end);
    const std::string_view type = typeOf(pairs);
    if (type == "SECTION") {
      section.clear();
      for (const Pair& p : pairs)
        if (p.code == 2) section = std::string(trimmed(p.value));
    }
    fn(pairs, record, std::string_view(section), true);
    if (type == "ENDSEC") section.clear();
    pos += pairs.back().end;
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

std::string dropReferences(std::string_view text, const std::unordered_set<uint64_t>& gone) {
  // The objects that what went owned, and what those owned in turn.
  std::unordered_multimap<uint64_t, uint64_t> owned;  // owner -> object
  eachRecord(text,
             [&](const std::vector<Pair>& pairs, std::string_view, std::string_view section, bool whole) {
               if (!whole || section != "OBJECTS") return;
               uint64_t handle = 0, owner = 0;
               handleAndOwner(pairs, &handle, &owner);
               if (handle != 0 && owner != 0) owned.emplace(owner, handle);
             });
  std::unordered_set<uint64_t> lost = gone;
  std::vector<uint64_t> pending(gone.begin(), gone.end());
  while (!pending.empty()) {
    const uint64_t owner = pending.back();
    pending.pop_back();
    auto [first, last] = owned.equal_range(owner);
    for (auto it = first; it != last; ++it)
      if (lost.insert(it->second).second) pending.push_back(it->second);
  }
  std::string out;
  out.reserve(text.size());
  eachRecord(text, [&](const std::vector<Pair>& pairs, std::string_view record, std::string_view section,
                       bool whole) {
    if (!whole) {
      out.append(record);
      return;
    }
    bool touches = false;
    for (const Pair& p : pairs) {
      uint64_t handle = 0;
      if (pointerCode(p.code) && handleValue(p.value, &handle) && lost.count(handle) != 0) touches = true;
    }
    if (touches && section == "OBJECTS") {
      uint64_t handle = 0, owner = 0;
      handleAndOwner(pairs, &handle, &owner);
      if (handle != 0 && lost.count(handle) != 0) return;  // owned by what went
    }
    if (!touches)
      out.append(record);
    else
      rewriteRecord(pairs, record, lost, &out);
  });
  return out;
}

}  // namespace hst::edit
