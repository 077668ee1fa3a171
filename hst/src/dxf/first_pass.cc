// The first pass of the DXF import: the file scanned section by section. The HEADER's variables are read,
// TABLES, BLOCKS and OBJECTS are kept as groups and read when they end, and the ENTITIES are read at once in
// one pass (second_pass.cc) or only looked at for the ATTRIB values that type the tags.
#include "dxf/importer.h"

#include <string>
#include <utility>
#include <vector>

namespace hst::dxf {
namespace {

// True when the group after the one `reader` read last names a header variable (9).
bool variableFollows(const GroupReader& reader) {
  GroupReader peek = reader;
  Group g{};
  try {
    return peek.next(&g, false) && g.code == 9;
  } catch (const DxfError&) {
    return false;  // reported when it is read
  }
}

}  // namespace

void Importer::scan() {
  GroupReader reader(text_, 0, 0, true);
  Group g{};
  auto next = [&](bool check) {
    if (!reader.next(&g, check)) {
      if (!reader.sawGroup()) fail(0, "not a DXF file: it is empty");
      fail(reader.line(), "the file is truncated: it ends without 0/EOF");
    }
    if (g.code == 5 || g.code == 105) noteHandle(g.text);
    giveBack(reader.pos(), false);
  };
  for (;;) {
    next(true);
    if (g.code == 0 && g.text == "EOF") {
      giveBack(reader.pos(), true);
      return;
    }
    if (g.code != 0 || g.text != "SECTION")
      fail(g.line, "expected 0/SECTION, not " + std::to_string(g.code) + "/" + shown(g.text));
    const uint32_t sectionLine = g.line;
    next(true);
    const std::string_view name = g.code == 2 ? trim(g.text) : std::string_view{};
    if (name.empty()) fail(sectionLine, "the SECTION has no name (group 2)");
    const bool entities = name == "ENTITIES";
    const bool header = name == "HEADER";
    std::string_view version, codePage;  // $ACADVER, $DWGCODEPAGE
    std::string_view variable;           // the header variable whose value comes next
    int lwDefault = 25;                  // $LWDEFAULT
    const bool kept = name == "TABLES" || name == "BLOCKS" || name == "OBJECTS";
    // A table or block after the entities changes what they mean: only two passes read that right.
    if (onePass_ && prepared_ && (name == "TABLES" || name == "BLOCKS")) throw NeedTwoPasses{};
    if (entities) {
      entitySections_.push_back(Section{reader.pos(), reader.line()});
      planBlockTags();  // the blocks' ATTRIBs come before the entities' in the file
    }
    std::vector<Group> groups;
    if (entities && onePass_) {
      if (!prepared_) prepare();
      readEntities(reader, false, &g);
    } else {
      lightReset();
      for (;;) {
        next(!entities);  // the entities' values are checked as they are read
        // Some writers put an ENDSEC in the middle of the header, with more variables after it.
        if (header && g.code == 0 && g.text == "ENDSEC" && variableFollows(reader)) continue;
        if (g.code == 0 && (g.text == "ENDSEC" || g.text == "EOF")) break;
        if (header) {
          if (g.code == 9) {
            variable = trim(g.text);
          } else if (variable == "$ACADVER" && g.code == 1) {
            version = trim(g.text);
          } else if (variable == "$DWGCODEPAGE" && g.code == 3) {
            codePage = trim(g.text);
          } else if (variable == "$LWDEFAULT" && g.code == 370 && g.number >= 0) {
            lwDefault = static_cast<int>(g.number);
          } else if (variable == "$DIMTXT" && g.code == 40 && g.number > 0) {
            dimText_ = g.number;
          }
        }
        if (entities) light(g);
        if (kept) groups.push_back(g);
      }
      if (entities) light(Group{0, g.line, "ENDSEC", 0});
    }
    if (g.text != "ENDSEC")
      fail(sectionLine, "the file is truncated: section " + std::string(name) + " has no ENDSEC");
    if (header) {
      version_ = version;
      codec_.configure(version, codePage);
      // Levels and elements written so far took the default for DEFAULT.
      if (onePass_ && prepared_ && lwDefault != lwDefault_) throw NeedTwoPasses{};
      lwDefault_ = lwDefault;
    }
    if (!kept) continue;
    // Each kept section's groups stay where they are: its records point into them.
    kept_.push_back(std::move(groups));
    std::vector<Record> records = recordsOf(kept_.back());
    if (name == "TABLES") readTables(records);
    if (name == "BLOCKS") readBlocks(records);
    if (name == "OBJECTS") objectsSeen_ = true;
    if (name == "OBJECTS")
      for (const Record& r : records)
        if (r.type == "IMAGEDEF") imageFiles_[upper(trim(r.text(5)))] = plain(codec_, r.text(1));
  }
}

std::vector<Record> Importer::recordsOf(const std::vector<Group>& g) {
  std::vector<Record> records;
  size_t i = 0;
  while (i < g.size()) {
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
  return records;
}

// The ATTRIBs of the INSERTs in the entities, seen group by group in the first pass: they type the tags.
void Importer::light(const Group& g) {
  if (g.code != 0) {
    if (light_.record == kInsertRecord && g.code == 2 && !light_.haveName) {
      light_.name = g.text;
      light_.haveName = true;
    } else if (light_.record == kAttribRecord && g.code == 2 && !light_.haveTag) {
      light_.tag = g.text;
      light_.haveTag = true;
    } else if (light_.record == kAttribRecord && g.code == 1 && !light_.haveValue) {
      light_.value = g.text;
      light_.haveValue = true;
    }
    return;
  }
  if (light_.record == kAttribRecord) noteTag(plain(codec_, light_.name), light_.tag, &light_.value);
  if (g.text == "ATTRIB" && light_.inInsert) {
    light_.record = kAttribRecord;
    light_.haveTag = light_.haveValue = false;
    light_.tag = light_.value = {};
  } else if (g.text == "SEQEND" && light_.inInsert) {
    light_.record = kOtherRecord;
    light_.inInsert = false;
  } else {
    light_.inInsert = g.text == "INSERT";
    light_.record = light_.inInsert ? kInsertRecord : kOtherRecord;
    light_.haveName = false;
    light_.name = {};
  }
}

}  // namespace hst::dxf
