// Shared by the element-service suites: the drawing tests/fixtures/elements/services.json opened as the
// design, its model "Main", the element and the cache reference of an element id, and a check at the end of
// every test that no descriptor chain or tag value outlived it.
#pragma once

#include <hst/elemref.h>
#include <hst/model.h>
#include <hst/text.h>

#include <gtest/gtest.h>

#include <string>

#include "elements/descriptor_pool.h"
#include "elements/element_services.h"
#include "elements/value_pool.h"
#include "import/import.h"
#include "model/design.h"

namespace hst::testing {

inline std::string narrow(const CXWChar* wide) {
  char out[1024];
  CXWCharToChar(out, wide, sizeof out);
  return out;
}

class ServicesTest : public ::testing::Test {
 protected:
  static inline const std::string kFixture = std::string(HST_TEST_FIXTURES) + "/elements/services.json";

  void SetUp() override {
    hst::model::resetModels();
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
    model_ = hst::model::findModel("Main");
  }
  void TearDown() override {
    EXPECT_EQ(hst::elements::liveDescriptors(), 0u) << "a chain was not released";
    EXPECT_EQ(hst::elements::liveTagValues(), 0u) << "a value was not released";
    hst::model::resetModels();
    hst::elements::resetElements();
  }

  const void* element(uint64_t id) const {
    return hst::model::elementAt(model_, hst::model::findElementById(model_, id));
  }
  ElementRefP ref(uint64_t id) const {
    return wksCache_findElemByID(hstModelRef_getCache(model_), static_cast<uint32_t>(id), 0);
  }

  DgnModelRefP model_ = nullptr;
};

}  // namespace hst::testing
