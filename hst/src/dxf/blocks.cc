// The blocks of the DXF import: the BLOCKS section read into entities, and the guard on their expansion
// (docs/dxf.md, "Large blocks"): a drawing whose INSERTs of large blocks would pass the store's limit is
// refused before they are built.
#include "dxf/importer.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace hst::dxf {

void Importer::readBlocks(const std::vector<Record>& records) {
  size_t i = 0;
  while (i < records.size()) {
    if (records[i].type != "BLOCK") {
      ++i;
      continue;
    }
    Block block;
    block.name = plain(codec_, records[i].text(2));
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
std::vector<Entity> Importer::assemble(const std::vector<Record>& records, size_t first, size_t last) {
  std::vector<Entity> out;
  for (size_t i = first; i < last; ++i) {
    const Record& r = records[i];
    if (r.type.empty() || r.type == "SEQEND") continue;
    Entity e{r, {}};
    if (const char* sub = subRecordOf(r.type)) {
      while (i + 1 < last && records[i + 1].type == sub) e.subs.push_back(records[++i]);
      if (i + 1 < last && records[i + 1].type == "SEQEND") ++i;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Counts the INSERTs of the model space from the end of the entity being written to the end of the file, by
// block. Their values are not checked here: they are when they are read.
void Importer::countInsertsAhead() {
  counted_ = true;
  GroupReader reader(text_, entityEnd_, entityEndLine_, false);
  Group g{};
  bool inEntities = true, inInsert = false, haveName = false, paper = false;
  std::string_view name;
  auto endRecord = [&] {
    if (inInsert && haveName && !paper) ++insertsAhead_[upper(plain(codec_, name))];
    inInsert = haveName = paper = false;
  };
  try {
    std::string_view sectionStart;
    while (reader.next(&g, false)) {
      if (g.code == 0) {
        endRecord();
        if (g.text == "EOF") break;
        sectionStart = g.text;
        if (g.text == "ENDSEC") inEntities = false;
        inInsert = inEntities && g.text == "INSERT";
      } else if (sectionStart == "SECTION" && g.code == 2) {
        inEntities = trim(g.text) == "ENTITIES";
        sectionStart = {};
      } else if (inInsert && g.code == 2 && !haveName) {
        name = g.text;
        haveName = true;
      } else if (inInsert && g.code == 67 && trim(g.text) == "1") {
        paper = true;
      }
    }
    endRecord();
  } catch (const DxfError&) {
    endRecord();  // a fault that the reading reports at its place
  }
}

// Refuses the drawing when what is built, and the INSERTs of large blocks still to come, would pass the
// store's limit: before any of them is built.
void Importer::checkExpansion(const std::string& key, const Block& block) {
  if (block.bytes > heavyBlock() && std::find(heavy_.begin(), heavy_.end(), key) == heavy_.end())
    heavy_.push_back(key);
  if (!counted_ && !heavy_.empty()) countInsertsAhead();
  size_t total = b_.model().store.size();
  const Block* largest = &block;
  size_t largestShare = 0;
  for (const std::string& each : heavy_) {
    const Block& heavy = blocks_.find(each)->second;
    auto ahead = insertsAhead_.find(each);
    const size_t share = ahead != insertsAhead_.end() ? heavy.bytes * ahead->second : 0;
    total += share;
    if (share > largestShare) {
      largestShare = share;
      largest = &heavy;
    }
  }
  if (total > b_.storeLimit())
    fail(0, "block \"" + largest->name + "\" would expand the drawing's elements to " +
                model::sizeText(total) + ", past " + model::storeLimitText(b_.storeLimit()));
}

}  // namespace hst::dxf
