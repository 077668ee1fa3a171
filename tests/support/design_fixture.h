// Shared by the suites that open drawings of tests/fixtures by name: each test starts and ends on the empty
// drawing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "import/import.h"
#include "model/design.h"

namespace hst::testing {

class DesignFixtureTest : public ::testing::Test {
 protected:
  static inline const std::string kFixtures = HST_TEST_FIXTURES;

  void SetUp() override { hst::model::resetModels(); }
  void TearDown() override { hst::model::resetModels(); }

  // Opens tests/fixtures/<name> as the design.
  static void open(const std::string& name) {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixtures + "/" + name, &error), HST_SUCCESS) << error;
  }
};

}  // namespace hst::testing
