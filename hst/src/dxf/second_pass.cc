// The second pass of the DXF import (and the entities of a one-pass import): the ENTITIES read one entity,
// with its ATTRIBs or VERTEXes, at a time, and each written into the builder as one step that an entity too
// large or out of range rolls back (entities.cc writes its elements).
#include "dxf/importer.h"

#include <string>

namespace hst::dxf {

// Reads the entities from `reader` to the end of their section, whose 0 group (ENDSEC or EOF) it leaves in
// *last. A text that ends first is a fault, unless `quiet` (the scan has found a fault to report).
void Importer::readEntities(GroupReader& reader, bool quiet, Group* last) {
  bool ended = false;
  auto fetch = [&](Group* g) {
    if (ended) return false;
    const size_t at = reader.pos();
    const uint32_t atLine = reader.line();
    if (!reader.next(g, true)) {
      if (!quiet) fail(reader.line(), "the file is truncated: it ends without 0/EOF");
      ended = true;
      return false;
    }
    if (g->code == 5 || g->code == 105) noteHandle(g->text);
    giveBack(reader.pos(), false);
    if (g->code == 0) {
      entityEnd_ = at;  // the next record starts here
      entityEndLine_ = atLine;
    }
    if (g->code == 0 && (g->text == "ENDSEC" || g->text == "EOF")) {
      ended = true;
      *last = *g;
    }
    return !ended;
  };
  Group next{};
  bool haveNext = false;
  // Appends the groups of the record that `head` starts to groups_; stops at the next record's 0 group.
  auto readRecord = [&](const Group& head) {
    Span span{head.text, head.line, groups_.size(), 0};
    Group g{};
    while (fetch(&g)) {
      if (g.code == 0) {
        next = g;
        haveNext = true;
        break;
      }
      groups_.push_back(g);
    }
    span.end = groups_.size();
    return span;
  };
  Group g{};
  while (fetch(&g))  // groups before the first record are no entity's
    if (g.code == 0) {
      next = g;
      haveNext = true;
      break;
    }
  if (source_ != nullptr && haveNext) source_->sections.emplace_back(entityEnd_, 0);
  while (haveNext) {
    haveNext = false;
    groups_.clear();
    spans_.clear();
    entityBegin_ = entityEnd_;  // the fetch of the head's 0 group left its start there
    const Group head = next;
    spans_.push_back(readRecord(head));
    if (head.text.empty() || head.text == "SEQEND") continue;
    if (const char* sub = subRecordOf(head.text)) {
      while (haveNext && next.text == sub) {
        haveNext = false;
        const Group subHead = next;
        spans_.push_back(readRecord(subHead));
      }
      if (haveNext && next.text == "SEQEND") {
        haveNext = false;
        const Group end = next;
        readRecord(end);
      }
    }
    // The groups are all read: now the records can point into them.
    entity_.main = recordOf(spans_[0]);
    entity_.subs.clear();
    for (size_t i = 1; i < spans_.size(); ++i) entity_.subs.push_back(recordOf(spans_[i]));
    readEntity(entity_);
  }
  if (source_ != nullptr && !source_->sections.empty() && source_->sections.back().second == 0)
    source_->sections.back().second = entityEnd_;  // the start of 0/ENDSEC
}

void Importer::readEntity(const Entity& entity) {
  // A rule of the design that writing the entity breaks, or a limit of the design it passes, is a fault of
  // the file at the entity's line.
  try {
    writeEntity(entity);
  } catch (const model::BuildError& e) {
    fail(entity.main.line, e.message);
  } catch (const DxfError& e) {
    if (e.line != 0) throw;
    fail(entity.main.line, e.message);
  }
}

void Importer::writeEntity(const Entity& entity) {
  // An entity of a layout (paper space) is drawn on a sheet, not in the model: the design leaves it out.
  if (const Group* space = entity.main.find(67); space != nullptr && space->number == 1) {
    ++counts_.paperSpace;
    return;
  }
  ++counts_.entities;
  found_ = Found{};  // the groups of the entity before may have stood where this one's do
  if (counted_ && entity.main.type == "INSERT") {
    auto ahead = insertsAhead_.find(upper(plain(codec_, entity.main.text(2))));
    if (ahead != insertsAhead_.end() && ahead->second > 0) --ahead->second;
  }
  if (onePass_ && entity.main.type == "INSERT" && !entity.subs.empty()) {
    for (const Record& attrib : entity.subs) {
      std::string_view value = attrib.text(1);
      noteTag(plain(codec_, entity.main.text(2)), attrib.text(2), &value);
    }
    syncTags();
  }
  b_.beginEntity();
  const size_t firstElement = b_.model().positions.size();
  bad_ = false;
  bool tooBig = false;
  const uint32_t unmapped = counts_.unmapped;
  const size_t rays = rays_.size();
  const size_t followers = source_ != nullptr ? source_->insertLevelFollowers.size() : 0;
  try {
    element(entity, Xform{}, 0, true);
  } catch (const model::BuildError& e) {
    if (!e.tooBig) throw;
    tooBig = true;
  }
  // Coordinates near the limit of a double can overflow when placed, and an element can grow past the
  // largest size: such an entity is not mapped.
  if (bad_ || tooBig) {
    b_.rollbackEntity();
    rays_.resize(rays);
    if (source_ != nullptr) source_->insertLevelFollowers.resize(followers);
    counts_.unmapped = unmapped;
    b_.beginEntity();
    other(entity.main, true);
  }
  b_.commitEntity();
  if (source_ != nullptr && b_.model().positions.size() > firstElement)
    source_->entities.push_back(DxfEntitySpan{entityBegin_, static_cast<uint32_t>(entityEnd_ - entityBegin_),
                                              static_cast<uint32_t>(firstElement)});
  if (counts_.unmapped != unmapped) ++counts_.unmappedKinds[std::string(entity.main.type)];
}

}  // namespace hst::dxf
