// The active text style: its properties by number, counted references that outlive a change of style, the
// factor to units of resolution, and the annotation scale.
#include <hst/elemref.h>
#include <hst/model.h>
#include <hst/textstyle.h>

#include "design/reader.h"
#include "model/design.h"
#include "textstyle/textstyle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The style, the annotation scale and the open drawing are state of the whole process, so each
// test clears both parts before it starts and again when it ends. Without this a style set by one
// test would be the start style of the next.
class TextStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    hst::textstyle::resetTextStyles();
  }
  void TearDown() override {
    hst::textstyle::resetTextStyles();
    hst::model::resetModels();
  }
};

TEST_F(TextStyleTest, DefaultStyle) {
  WksTextStyle* style = TextStyleManager::GetActiveStyle();
  ASSERT_NE(style, nullptr);
  // Both start values differ from the values expected below, so a call that returned true without
  // writing its result would still fail the test.
  double d = -1;
  uint32_t u = 99;
  EXPECT_TRUE(style->GetProperty(HST_TEXTSTYLE_HEIGHT, d));
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(style->GetProperty(HST_TEXTSTYLE_WIDTH, d));
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(style->GetProperty(HST_TEXTSTYLE_JUSTIFICATION, u));
  EXPECT_EQ(u, 0u);
  EXPECT_EQ(TextStyleManager::GetActiveFontNo(), 0u);
  EXPECT_EQ(style->Release(), 1);  // the host keeps its own reference
}

TEST_F(TextStyleTest, PropertiesByNumberAndForm) {
  // A field that is not assigned here stays "not given", which is different from zero. Width and
  // node justification are left that way for the rows below.
  hst::textstyle::TextStyleValues values;
  values.font = 7;
  values.height = 0.0;  // given, and zero
  values.justification = 12;
  hst::textstyle::setActiveTextStyle(values);
  WksTextStyle* style = TextStyleManager::GetActiveStyle();
  struct Row {
    int property;
    bool asDouble;
    bool given;
    double value;
  };
  const Row rows[] = {
      {HST_TEXTSTYLE_HEIGHT, true, true, 0.0},        {HST_TEXTSTYLE_WIDTH, true, false, 0},  // not given
      {HST_TEXTSTYLE_JUSTIFICATION, false, true, 12}, {HST_TEXTSTYLE_NODE_JUSTIFICATION, false, false, 0},
      {HST_TEXTSTYLE_HEIGHT, false, false, 0},  // a distance has no unsigned form
      {HST_TEXTSTYLE_JUSTIFICATION, true, false, 0},  {99, true, false, 0},
  };
  // The property number and the type of the output argument together choose the answer. Height
  // asked for as a double gives 0.0 and true, while height asked for as an unsigned gives false
  // and leaves the variable alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.property) + (row.asDouble ? " double" : " unsigned"));
    if (row.asDouble) {
      double d = 0;  // the caller's start value stays when the property is not given
      EXPECT_EQ(style->GetProperty(row.property, d), row.given);
      EXPECT_EQ(d, row.value);
    } else {
      uint32_t u = 0;
      EXPECT_EQ(style->GetProperty(row.property, u), row.given);
      EXPECT_EQ(u, static_cast<uint32_t>(row.value));
    }
  }
  EXPECT_EQ(style->GetFontNo(), 7u);
  EXPECT_EQ(TextStyleManager::GetActiveFontNo(), 7u);
  style->Release();
}

TEST_F(TextStyleTest, ReferenceOutlivesAChangeOfStyle) {
  // This reference is taken before the change and is the only one left on the old style after it.
  // The count therefore goes to 2 with AddRef, then to 1 and to 0, and the pointer must not be
  // used after that.
  WksTextStyle* old = TextStyleManager::GetActiveStyle();
  hst::textstyle::TextStyleValues values = hst::textstyle::defaultTextStyle();
  values.height = 3.5;
  hst::textstyle::setActiveTextStyle(values);
  double d = 0;
  ASSERT_TRUE(old->GetProperty(HST_TEXTSTYLE_HEIGHT, d));
  EXPECT_EQ(d, 1.0);  // still the old values
  EXPECT_EQ(old->AddRef(), 2);
  EXPECT_EQ(old->Release(), 1);
  EXPECT_EQ(old->Release(), 0);  // the last reference: gone
  WksTextStyle* now = TextStyleManager::GetActiveStyle();
  ASSERT_TRUE(now->GetProperty(HST_TEXTSTYLE_HEIGHT, d));
  EXPECT_EQ(d, 3.5);
  now->Release();
  EXPECT_EQ(*hst::textstyle::activeTextStyle().height, 3.5);
}

TEST_F(TextStyleTest, UorScaleAndAnnotationScale) {
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1,
                                    "models": [{ "name": "M", "uorPerSub": 250 }]})",
                                        "style.json", &error),
            HST_SUCCESS)
      << error;
  DgnModelRefP model = hstModelRef_getActive();
  EXPECT_EQ(WksTextStyle::GetUorScale(nullptr), 1.0);
  HstCacheP cache = hstModelRef_getCache(model);
  ASSERT_NE(cache, nullptr);
  // The scale is the uorPerSub of the model that owns the cache, 250 here; without a cache it is
  // 1.
  EXPECT_EQ(WksTextStyle::GetUorScale(cache), 250.0);

  EXPECT_EQ(hstModelRef_getEffectiveAnnotationScale(model), 1.0);
  EXPECT_EQ(hstModelRef_getEffectiveAnnotationScale(nullptr), 1.0);
  ASSERT_TRUE(hst::textstyle::setAnnotationScale(model, 2.0));
  EXPECT_EQ(hstModelRef_getEffectiveAnnotationScale(model), 2.0);
  // The last value is infinity. Zero, negative and infinite scales are refused, and the 2.0 set
  // before must still be there afterwards.
  for (double bad : {0.0, -1.0, 1.0 / 0.0})
    EXPECT_FALSE(hst::textstyle::setAnnotationScale(model, bad)) << bad;
  EXPECT_FALSE(hst::textstyle::setAnnotationScale(nullptr, 2.0));
  EXPECT_EQ(hstModelRef_getEffectiveAnnotationScale(model), 2.0);
  // The reset covers the annotation scales as well as the active style, so the model falls back to
  // 1.
  hst::textstyle::resetTextStyles();
  EXPECT_EQ(hstModelRef_getEffectiveAnnotationScale(model), 1.0);
}

}  // namespace
