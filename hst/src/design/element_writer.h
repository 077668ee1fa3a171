// Writing one model's elements: each top-level element of the design file (an entity) with its components
// and tags, checked against the model's tables and written into its DesignBuilder.
#pragma once

#include "design/bodies.h"
#include "design/json_value.h"
#include "model/design_builder.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hst::design {

// Checks one model's elements and writes them into its builder, one top-level element (an entity) at a
// time. REQUIRES: the model's tables are complete; they must not change while the writer lives.
class ElementWriter {
 public:
  // Every element names a level and may name tags: their tables are indexed once, so that a model with many
  // levels or tags is read in time linear in its size.
  explicit ElementWriter(model::DesignBuilder& builder);
  ElementWriter(const ElementWriter&) = delete;
  ElementWriter& operator=(const ElementWriter&) = delete;

  // Writes the top-level element `element` at `place`, its components and its tags.
  void write(json::Value element, const json::Place& place);

 private:
  // One tag value of the entity, checked and stored once the whole top-level element is.
  struct PendingTag {
    json::Value item;          // the object in the host's "tags"
    const model::TagDef* def;  // its tag
    std::string_view set;      // its set's name
    uint32_t hostPos;          // the host element's file position
    uint32_t pathStart;        // where in paths_ the host's component indices start
    uint32_t pathLength;       // how many (0 for the top-level element)
    uint32_t index;            // its index in "tags"
  };

  // The keys every element may have, a slot each in the element's record.
  enum Common {
    kKind,
    kType,
    kId,
    kLevel,
    kColor,
    kStyle,
    kWeight,
    kClass,
    kProperties,
    kLinkages,
    kTags,
    kCommon
  };

  // The slot of `key`, or -1 when it is not one of the common keys.
  static int commonKey(std::string_view key);

  // Checks the element's keys, kind and header fields: `common` (kCommon values) receives its common keys,
  // *kindP its kind (null for a "type" without one), *bodyP its body reader (null likewise).
  HstElementHeader readHeader(json::Value element, const json::Place& place, json::Value* common,
                              const model::kinds::KindDef** kindP, const BodyJson** bodyP);

  // Checks the element (and its components, `holder` the kind that holds it) and writes it. `depth` is
  // 0 for a top-level element.
  void read(json::Value element, const json::Place& place, int depth, const model::kinds::KindDef* holder);

  // The bytes of the element's "linkages" into links_: each a head (id, size in words) and its data words,
  // padded with zero words to a multiple of 4 words.
  void readLinkages(json::Value list, const json::Place& place);

  // Checks the element's "tags" against the model's tag sets and keeps them for writeTags.
  void readTags(json::Value list, const json::Place& place);

  // Checks the values of the entity's tags and hands them to the builder, in the order of their hosts.
  void writeTags(const json::Place& top);

  uint32_t levelOf(json::Value value, const json::Place& place);

  static void readProperties(json::Value list, const json::Place& place, HstElementHeader& header);

  model::DesignBuilder& builder_;
  std::vector<uint8_t> levelKnown_;                             // by level id: 1 for a level of the model
  std::unordered_map<std::string_view, uint32_t> levelByName_;  // level id by name
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, const model::TagDef*>> tagIndex_;
  // Room reused from one element to the next.
  BodyScratch scratch_;
  std::vector<uint8_t> body_;                          // the body being read
  std::vector<uint8_t> links_;                         // its linkages
  std::vector<uint16_t> words_;                        // one linkage's data
  std::vector<PendingTag> pending_;                    // the entity's tags
  std::vector<uint32_t> path_;                         // the component indices of the element being read
  std::vector<uint32_t> paths_;                        // those of the hosts of pending_
  std::unordered_set<const model::TagDef*> hostTags_;  // the tags readTags has read for one host
  std::unordered_set<uint64_t> tagIds_;                // the ids writeTags has given out for the entity
};

}  // namespace hst::design
