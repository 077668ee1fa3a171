// The scanner: positions in file order, the scan list's switches, the buffer's room and the count in 16-bit
// words, the end status, and the file positions hstElement_getFilePos gives.
#include <hst/element.h>
#include <hst/locate.h>
#include <hst/model.h>
#include <hst/scan.h>

#include "design/reader.h"
#include "locate/locate.h"
#include "model/design.h"
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// File order: 10, cell 11 { 12, cell 13 { 14 } }, 15 (deleted), 16 (type 66), 17 (a shape), 18 (line).
const char kDrawing[] = R"({
  "format": "hst-design", "version": 1,
  "models": [{
    "name": "Plan",
    "levels": [{ "id": 1, "name": "A" }],
    "elements": [
      { "kind": "line", "id": 10, "level": "A", "points": [[0, 0], [1, 1]] },
      { "kind": "cell", "id": 11, "level": "A", "name": "OUTER", "components": [
        { "kind": "line", "id": 12, "level": "A", "points": [[0, 0], [1, 0]] },
        { "kind": "cell", "id": 13, "level": "A", "name": "INNER", "components": [
          { "kind": "line", "id": 14, "level": "A", "points": [[0, 0], [0, 1]] } ] } ] },
      { "kind": "line", "id": 15, "level": "A", "properties": ["deleted"], "points": [[0, 0], [2, 2]] },
      { "type": 66, "id": 16, "level": "A" },
      { "kind": "shape", "id": 17, "level": "A", "points": [[0, 0], [1, 0], [1, 1], [0, 0]] },
      { "kind": "line", "id": 18, "level": "A", "points": [[0, 0], [3, 3]] }
    ]
  }]
})";

// Every test starts from the same drawing, kDrawing, opened after the model, scan and locate
// modules are reset, so no scan, cursor or located element carries over from an earlier test.
// Expected results are written as element ids and turned into file positions through pos(), so
// they do not depend on how many bytes an element takes.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    hst::scan::resetScan();
    hst::locate::resetLocate();
    std::string error;
    // A fatal failure here makes gtest skip the test body, so no test runs with model_ still null;
    // TearDown runs all the same.
    ASSERT_EQ(hst::design::openDesignText(kDrawing, "scan.json", &error), HST_SUCCESS) << error;
    model_ = hstModelRef_getActive();
  }
  void TearDown() override {
    hst::scan::resetScan();
    hst::locate::resetLocate();
    hst::model::resetModels();
  }

  // The scan list the plug-in makes: defaults, no range check, 0x4000 and 2 written by offset, drawn only.
  static HstScanList pluginList() {
    HstScanList list;
    // This comes first because it sets the fields to their defaults; called later it would undo
    // the two words written below.
    hstScan_initScanlist(&list);
    hstScan_noRangeCheck(&list);
    uint16_t options = 0x4000, mode = 2;
    // The raw offsets tie the list's binary layout down: 2 has to be options and 116 returnMode.
    // ScanListLayoutAndDefaults reads both back by field name, so moving a field makes it fail.
    std::memcpy(reinterpret_cast<uint8_t*>(&list) + 2, &options, 2);
    std::memcpy(reinterpret_cast<uint8_t*>(&list) + 116, &mode, 2);
    hstScan_setDrawnElements(&list);
    return list;
  }

  // Works for components as well as outermost elements: 12, 13 and 14 have positions of their own.
  uint32_t pos(uint64_t id) const { return hst::model::findElementById(model_, id); }
  std::vector<uint32_t> positionsOf(std::vector<uint64_t> ids) const {
    std::vector<uint32_t> out;
    for (uint64_t id : ids) out.push_back(pos(id));
    return out;
  }

  // Runs the scan to its end with `countIn` words of room and a buffer of `bufferBytes`; records the status
  // of each call and the positions delivered.
  struct Run {
    std::vector<uint32_t> positions;
    // One entry a call, so the length is also the number of calls the scan took.
    std::vector<int> statuses;
    // The count as each call left it, in 16-bit words, not positions.
    std::vector<int> counts;
  };
  // Starts a scan and calls hstScan_file until the status is something other than HST_SCAN_MORE,
  // so an error ends the loop too and is kept as the last status. The cursor begins at 0 and is
  // handed back untouched between calls, which is what makes each call go on where the last one
  // stopped.
  Run scanAll(const HstScanList& list, int countIn, int bufferBytes) {
    Run run;
    // EXPECT, not ASSERT: gtest's fatal assertions need a function that returns void, and this one
    // returns a Run.
    EXPECT_EQ(hstScan_initialize(model_, &list), HST_SUCCESS);
    uint32_t cursor = 0;
    // Eight bytes more than the scanner is told about, all 0xEE; the first of them is checked
    // after each call to catch a write past the stated size.
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferBytes) + 8, 0xEE);
    // The limit ends the test if a faulty scan reports HST_SCAN_MORE for ever; the drawing needs
    // at most a handful of calls.
    for (int guard = 0; guard < 1000; ++guard) {
      // The count is room on the way in and words delivered on the way out, so it has to be set
      // again before each call.
      int count = countIn;
      int status = hstScan_file(buffer.data(), &count, bufferBytes, &cursor);
      run.statuses.push_back(status);
      run.counts.push_back(count);
      EXPECT_LE(count * 2, bufferBytes);
      EXPECT_EQ(buffer[static_cast<size_t>(bufferBytes)], 0xEE) << "written past the buffer";
      // A position is four bytes, two words: a count of 16 gives 8 positions, read from bytes 0, 4
      // and so on up to 28.
      for (int i = 0; i < count / 2; ++i) {
        uint32_t p;
        std::memcpy(&p, buffer.data() + i * 4, 4);
        run.positions.push_back(p);
      }
      if (status != HST_SCAN_MORE) break;
    }
    return run;
  }

  DgnModelRefP model_ = nullptr;
};

TEST_F(ScanTest, ScanListLayoutAndDefaults) {
  HstScanList list;
  // Filled with a pattern first, so that a field the initializer leaves alone shows up as 0x5A
  // bytes rather than as a lucky zero.
  std::memset(&list, 0x5A, sizeof list);
  ASSERT_EQ(hstScan_initScanlist(&list), HST_SUCCESS);
  EXPECT_EQ(list.size, sizeof(HstScanList));
  EXPECT_EQ(list.options, 0);
  for (uint16_t word : list.typeMask) EXPECT_EQ(word, 0xFFFF);
  EXPECT_EQ(list.drawnOnly, 0u);
  EXPECT_EQ(list.returnMode, HST_SCAN_RETURN_POSITIONS);
  HstScanList plugin = pluginList();
  EXPECT_EQ(plugin.options, HST_SCAN_COMPONENTS);
  EXPECT_EQ(plugin.returnMode, 2);
  EXPECT_EQ(plugin.rangeCheck, 0u);
  EXPECT_NE(plugin.drawnOnly, 0u);
  EXPECT_EQ(hstScan_initScanlist(nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstScan_noRangeCheck(nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstScan_setDrawnElements(nullptr), HST_ERR_BAD_ARG);
}

TEST_F(ScanTest, PluginListDeliversDrawnElementsInFileOrder) {
  Run run = scanAll(pluginList(), 100, 200);
  EXPECT_EQ(run.positions, positionsOf({10, 11, 12, 13, 14, 16, 17, 18}));
  EXPECT_EQ(run.statuses, std::vector<int>{HST_SUCCESS});
  EXPECT_EQ(run.counts, std::vector<int>{16});  // 8 positions, two words each
  for (uint32_t p : run.positions) EXPECT_LT(p, hstElement_getFilePos(HST_FILEPOS_EOF, nullptr));
}

TEST_F(ScanTest, BufferRoomDecidesTheCallsAndTheStatus) {
  struct Row {
    int countIn, bufferBytes;
    std::vector<int> statuses;
  };
  const int M = HST_SCAN_MORE, S = HST_SUCCESS;
  // The room for a call is the smaller of countIn / 2 and bufferBytes / 4 positions, and eight are
  // due. With 6 words that is three a call, so 3, 3 and 2 make three calls. A call that delivers
  // the last position returns HST_SUCCESS even if it filled its room.
  const Row rows[] = {
      {100, 200, {S}},
      {2, 200, {M, M, M, M, M, M, M, S}},  // one position a call; the last call reports the end
      {3, 200, {M, M, M, M, M, M, M, S}},  // an odd word is not used
      {100, 4, {M, M, M, M, M, M, M, S}},  // the byte size limits the room
      {100, 8, {M, M, M, S}},              // two a call: the fourth call fills up exactly at the end
      {6, 200, {M, M, S}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("count " + std::to_string(row.countIn) + ", size " + std::to_string(row.bufferBytes));
    Run run = scanAll(pluginList(), row.countIn, row.bufferBytes);
    EXPECT_EQ(run.positions, positionsOf({10, 11, 12, 13, 14, 16, 17, 18}));
    EXPECT_EQ(run.statuses, row.statuses);
  }
}

TEST_F(ScanTest, RoomForNoPositionIsRefused) {
  HstScanList list = pluginList();
  ASSERT_EQ(hstScan_initialize(model_, &list), HST_SUCCESS);
  uint8_t buffer[8] = {};
  uint32_t cursor = 0;
  // One word is half a position, so it is refused like zero and negative room, and the count comes
  // back as 0.
  for (int countIn : {1, 0, -5}) {
    SCOPED_TRACE(countIn);
    int count = countIn;
    EXPECT_EQ(hstScan_file(buffer, &count, 200, &cursor), HST_ERR_BAD_ARG);
    EXPECT_EQ(count, 0);
  }
  int count = 100;
  // Three bytes cannot hold a four-byte position, however large the count.
  EXPECT_EQ(hstScan_file(buffer, &count, 3, &cursor), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstScan_file(nullptr, &count, 200, &cursor), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstScan_file(buffer, nullptr, 200, &cursor), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstScan_file(buffer, &count, 200, nullptr), HST_ERR_BAD_ARG);
  // None of the refused calls moved the cursor.
  EXPECT_EQ(cursor, 0u);
}

TEST_F(ScanTest, ListSwitches) {
  struct Row {
    const char* what;
    // A plain function pointer is enough, as the lambdas in the rows capture nothing.
    void (*change)(HstScanList*);
    std::vector<uint64_t> ids;
  };
  const Row rows[] = {
      {"defaults: outermost elements, deleted ones too", [](HstScanList*) {}, {10, 11, 15, 16, 17, 18}},
      {"components",
       [](HstScanList* l) { l->options = HST_SCAN_COMPONENTS; },
       {10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"drawn only", [](HstScanList* l) { l->drawnOnly = 1; }, {10, 11, 16, 17, 18}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HstScanList list;
    hstScan_initScanlist(&list);
    row.change(&list);
    EXPECT_EQ(scanAll(list, 100, 200).positions, positionsOf(row.ids));
  }

  HstScanList lines;
  hstScan_initScanlist(&lines);
  lines.options = HST_SCAN_COMPONENTS;
  for (uint16_t& w : lines.typeMask) w = 0;
  // Type t is bit (t - 1) % 16 of word (t - 1) / 16: type 3 gives bit 2 of word 0, which is
  // 0x0004, and type 66 gives 65 = 4 * 16 + 1.
  lines.typeMask[0] = 0x0004;  // type 3
  EXPECT_EQ(scanAll(lines, 100, 200).positions, positionsOf({10, 12, 14, 15, 18}));
  lines.typeMask[4] = 0x0002;  // type 66: bit 1 of word 4
  EXPECT_EQ(scanAll(lines, 100, 200).positions, positionsOf({10, 12, 14, 15, 16, 18}));

  HstScanList range;
  hstScan_initScanlist(&range);
  // The range takes in its low end and leaves out its high end: 11 is delivered, 17 is not.
  // Components are off in this list, so 12 to 14 are missing for that reason, and 15 appears
  // because deleted elements are not filtered.
  range.rangeCheck = 1;
  range.rangeLow = pos(11);
  range.rangeHigh = pos(17);
  EXPECT_EQ(scanAll(range, 100, 200).positions, positionsOf({11, 15, 16}));
  hstScan_noRangeCheck(&range);
  EXPECT_EQ(scanAll(range, 100, 200).positions, positionsOf({10, 11, 15, 16, 17, 18}));
}

TEST_F(ScanTest, CursorStartsTheScanWhereItPoints) {
  HstScanList list = pluginList();
  ASSERT_EQ(hstScan_initialize(model_, &list), HST_SUCCESS);
  uint32_t buffer[50];
  uint32_t cursor = pos(13) - 8;  // inside element 12: the scan goes on at 13
  int count = 100;
  EXPECT_EQ(hstScan_file(buffer, &count, 200, &cursor), HST_SUCCESS);
  ASSERT_EQ(count, 10);
  EXPECT_EQ(std::vector<uint32_t>(buffer, buffer + 5), positionsOf({13, 14, 16, 17, 18}));
  EXPECT_EQ(cursor, hstElement_getFilePos(HST_FILEPOS_EOF, nullptr));
  count = 100;
  EXPECT_EQ(hstScan_file(buffer, &count, 200, &cursor), HST_SUCCESS);  // at the end: nothing more
  EXPECT_EQ(count, 0);
  // A call goes on where the last one stopped, unless the caller moved the cursor: back, or ahead.
  for (uint32_t moved : {uint32_t{0}, pos(16)}) {
    SCOPED_TRACE("cursor moved to " + std::to_string(moved));
    cursor = 0;
    count = 2;
    EXPECT_EQ(hstScan_file(buffer, &count, 200, &cursor), HST_SCAN_MORE);
    // With room for one position, the cursor is left on the next element to deliver, not on the
    // one just delivered.
    EXPECT_EQ(cursor, pos(11));
    count = 2;
    EXPECT_EQ(hstScan_file(buffer, &count, 200, &cursor), HST_SCAN_MORE);
    EXPECT_EQ(buffer[0], pos(11));
    cursor = moved;
    count = 2;
    // Still HST_SCAN_MORE in both rounds, since at least 17 and 18 follow the element delivered.
    EXPECT_EQ(hstScan_file(buffer, &count, 200, &cursor), HST_SCAN_MORE);
    EXPECT_EQ(buffer[0], moved == 0 ? pos(10) : pos(16));
  }
}

TEST_F(ScanTest, InitializeRefusesWhatItCannotScan) {
  HstScanList list = pluginList();
  EXPECT_EQ(hstScan_initialize(nullptr, &list), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstScan_initialize(model_, nullptr), HST_ERR_BAD_ARG);
  HstScanList unsized = list;
  // The size hstScan_initScanlist writes is checked, so a list that never went through it is
  // refused.
  unsized.size = 0;
  EXPECT_EQ(hstScan_initialize(model_, &unsized), HST_ERR_BAD_ARG);
  HstScanList elements = list;
  elements.returnMode = 1;
  EXPECT_EQ(hstScan_initialize(model_, &elements), HST_ERR_BAD_ARG);

  uint32_t buffer[4];
  uint32_t cursor = 0;
  int count = 8;
  // The refused initializations above did not start a scan. The arguments here are good, hence
  // HST_ERROR and not HST_ERR_BAD_ARG.
  EXPECT_EQ(hstScan_file(buffer, &count, sizeof buffer, &cursor), HST_ERROR);  // none started
  EXPECT_EQ(count, 0);

  ASSERT_EQ(hstScan_initialize(model_, &list), HST_SUCCESS);
  // From here model_ must not be used: the scan has to notice that its model is gone and deliver
  // nothing.
  hst::model::makeEmptyDesign();  // the scanned model goes
  count = 8;
  EXPECT_EQ(hstScan_file(buffer, &count, sizeof buffer, &cursor), HST_ERROR);
  EXPECT_EQ(count, 0);
}

TEST_F(ScanTest, FilePositions) {
  DgnModelRefP model = nullptr;
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_EOF, &model), hst::model::endPosition(model_));
  EXPECT_EQ(model, model_);
  EXPECT_GT(hst::model::endPosition(model_), pos(18));

  // Set to a real model beforehand, so the null below shows that the call cleared it.
  model = model_;
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, &model), HST_NO_FILE_POSITION);
  EXPECT_EQ(model, nullptr);
  hst::locate::LocateResult result;
  // Accepting an element is what makes it the last located one; a component such as 12 can be
  // located by itself.
  ASSERT_EQ(hst::locate::offerElement(model_, pos(12), 0, &result), HST_SUCCESS);
  ASSERT_TRUE(result.accepted);
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, &model), pos(12));
  EXPECT_EQ(model, model_);
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, nullptr), pos(12));

  // An unknown request gives no position and also clears the model that the earlier call had
  // filled in.
  EXPECT_EQ(hstElement_getFilePos(7, &model), HST_NO_FILE_POSITION);
  EXPECT_EQ(model, nullptr);

  hst::model::makeEmptyDesign();
  // An empty design ends at position 0, and the element located in the old drawing is no longer
  // reported.
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_EOF, nullptr), 0u);
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, &model), HST_NO_FILE_POSITION);
}

}  // namespace
