// The look-up hint: the encoding of caches and references at the edges of their fields, and that the hint is
// forgotten whenever another design becomes the open one, including for what a callback asked while the old
// design was still open.
#include <hst/elemhandle.h>
#include <hst/elemref.h>
#include <hst/model.h>

#include "elements/element_services.h"
#include "import/import.h"
#include "model/design.h"
#include "model/lookup_hint.h"
#include "system/events.h"
#include "system/task.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFixture = std::string(HST_TEST_FIXTURES) + "/elements/services.json";

TEST(LookupHintTest, CachesAndReferencesDecodeToTheirParts) {
  struct Row {
    uint64_t generation, slot;
    uint32_t filePos;
  };
  const Row rows[] = {
      {1, 1, 0},
      {1, 255, 0xFFFFFFFFu},                      // every position bit set: the slot stays
      {hst::model::hint::kGenerationMask, 1, 8},  // the highest generation
      {hst::model::hint::kGenerationMask, hst::model::hint::kMaxModels, 0x80000000u},
      {0x5A5A5A, 0xA5, 0x12345678u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("generation " + std::to_string(r.generation) + " slot " + std::to_string(r.slot) +
                 " position " + std::to_string(r.filePos));
    const hst::model::hint::RefParts ref =
        hst::model::hint::decodeRef(hst::model::hint::encodeRef(r.generation, r.slot, r.filePos));
    EXPECT_EQ(ref.generation, r.generation);
    EXPECT_EQ(ref.slot, r.slot);
    EXPECT_EQ(ref.filePos, r.filePos);
    HstCacheP cache = hst::model::hint::encodeCache(r.generation, r.slot);
    const hst::model::hint::CacheParts parts = hst::model::hint::decodeCache(cache);
    EXPECT_EQ(parts.generation, r.generation);
    EXPECT_EQ(parts.slot, r.slot);
    EXPECT_EQ(hst::model::hint::refInCache(cache, r.filePos),
              hst::model::hint::encodeRef(r.generation, r.slot, r.filePos));
  }
}

class LookupHintDesignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    hst::elements::resetElements();
    open();
  }
  void TearDown() override {
    if (task_ != nullptr) hst::system::removeTask(task_);
    hst::model::resetModels();
    hst::elements::resetElements();
  }
  void open() {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
  }
  // The reference of element `id` of the active model, made through its cache.
  static ElementRefP refOf(uint32_t id) {
    return wksCache_findElemByID(hstModelRef_getCache(hstModelRef_getActive()), id, 0);
  }

  hst::system::Task* task_ = nullptr;
};

TEST_F(LookupHintDesignTest, AnOpenOrAResetForgetsTheElementInHand) {
  const struct {
    const char* what;
    void (*change)();
  } changes[] = {
      {"another design opened",
       [] {
         std::string error;
         ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
       }},
      {"the empty drawing", [] { hst::model::makeEmptyDesign(); }},
      {"the element services reset", [] { hst::elements::resetElements(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    open();
    DgnModelRefP model = hstModelRef_getActive();
    ElementRefP ref = refOf(10);
    ASSERT_NE(ref, nullptr);
    ASSERT_TRUE(hst::model::isModel(model));
    EXPECT_TRUE(hst::model::hint::foundLast(model));
    EXPECT_NE(hst::model::hint::lastRefElement(ref, model), nullptr);
    c.change();
    EXPECT_FALSE(hst::model::hint::foundLast(model));
    EXPECT_EQ(hst::model::hint::lastRefElement(ref, model), nullptr);
    EXPECT_EQ(ElemHandle(ref, model).GetElement(), nullptr) << "a reference of before resolves to nothing";
  }
}

// A plug-in's callback of the new-design event runs twice: before the switch, on the old design, and after
// it. What it asks before must not outlive the old design.
ElementRefP askedBefore = nullptr;

int onNewDesign(intptr_t /*fileName*/, intptr_t state, intptr_t /*unused*/) {
  if (state == 0) {
    DgnModelRefP old = hstModelRef_getActive();
    askedBefore = wksCache_findElemByID(hstModelRef_getCache(old), 10, 0);
  }
  return 0;
}

TEST_F(LookupHintDesignTest, WhatACallbackAskedBeforeTheSwitchDoesNotOutliveTheOldDesign) {
  task_ = hst::system::addTask("HINT", "");
  task_->systemFunctions[hst::system::kSysNewDesignFile] = onNewDesign;
  askedBefore = nullptr;
  open();
  ASSERT_NE(askedBefore, nullptr) << "the callback found the element in the old design";
  EXPECT_EQ(hstElementRef_getFilePos(askedBefore), HST_NO_FILE_POSITION);
  EXPECT_EQ(hstElementRef_getModelRef(askedBefore), nullptr);
  // The new design's models have caches of their own, which find its elements.
  DgnModelRefP now = hstModelRef_getActive();
  ASSERT_NE(hstModelRef_getCache(now), nullptr);
  ElementRefP ref = refOf(10);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(hstElementRef_getModelRef(ref), now);
  EXPECT_EQ(hstElementRef_getFilePos(ref), hst::model::findElementById(now, 10));
}

}  // namespace
