// Typed distances: the syntax, the two units, and text that is not a distance.
#include <hst/model.h>
#include <hst/units.h>

#include "design/reader.h"
#include "model/design.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The model has 100 units of resolution per sub-unit, so a plain number or one with "su" is
// multiplied by 100 ("2.5" gives 250), while a number with "uor" is taken as it is ("40uor" gives
// 40).
class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    std::string error;
    ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1,
                                      "models": [{ "name": "M", "uorPerSub": 100 }]})",
                                          "units.json", &error),
              HST_SUCCESS)
        << error;
  }
  void TearDown() override { hst::model::resetModels(); }
};

TEST_F(UnitsTest, Distances) {
  struct Row {
    const char* text;
    double uors;
  };
  const Row rows[] = {
      {"2", 200},      {"2.5", 250},    {".5", 50},       {"2.", 200},     {"0", 0},
      {"-1.25", -125}, {"+3", 300},     {"  2.5  ", 250}, {"2.5 su", 250}, {"2.5SU", 250},
      {"40uor", 40},   {"40 UOR ", 40}, {"0.001", 0.1},   {"\t7\t", 700},  {"007", 700},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.text + "\"");
    // A start value that no row expects shows whether the call wrote its result.
    double uors = -999;
    ASSERT_EQ(hstString_toUors(&uors, row.text), HST_SUCCESS);
    EXPECT_DOUBLE_EQ(uors, row.uors);
  }
}

TEST_F(UnitsTest, TextThatIsNoDistance) {
  // Four hundred nines are well-formed digits but lie beyond the largest double, about 1.8e308, so
  // the text is refused and does not become infinity.
  const std::string huge(400, '9');
  const char* rows[] = {"",     "   ",     "abc",  ".",   "-",   "+",   "2 5", "2.5.3", "1e3",       "0x10",
                        "2 mm", "2 su su", "2su,", "inf", "nan", "--2", "2-",  "1,5",   huge.c_str()};
  for (const char* text : rows) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    double uors = -999;
    EXPECT_EQ(hstString_toUors(&uors, text), HST_ERR_BAD_FORMAT);
    // A failed conversion leaves the caller's variable as it was.
    EXPECT_EQ(uors, -999);
  }
  double uors = 0;
  EXPECT_EQ(hstString_toUors(nullptr, "2"), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstString_toUors(&uors, nullptr), HST_ERR_BAD_ARG);
}

TEST_F(UnitsTest, WorkingUnitFollowsTheActiveModel) {
  // This drops the model from SetUp, so the factor changes from 100 to 1000 and the same "2.5" now
  // gives 2500.
  hst::model::resetModels();  // the empty drawing: 1000 per sub-unit
  double uors = 0;
  ASSERT_EQ(hstString_toUors(&uors, "2.5"), HST_SUCCESS);
  EXPECT_DOUBLE_EQ(uors, 2500);
}

}  // namespace
