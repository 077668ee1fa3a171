// The execute scan against a host scanner that misbehaves: the plug-in's objects are linked in and this
// program puts its own hstScan_file in front of the host's, handing out scripted batches of positions.
#include <dlfcn.h>
#include <hst/model.h>
#include <hst/scan.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "app/lifecycle.h"
#include "app/state.h"
#include "exec/execute.h"
#include "host/reset.h"
#include "import/import.h"
#include "model/design.h"
#include "select/selection.h"
#include "system/task.h"

extern "C" int HstMain(int argc, char** argv);

namespace {

struct Batch {
  std::vector<uint32_t> positions;
  int words;  // the count handed back, in 16-bit words
  StatusInt status;
};

bool scripted = false;
std::deque<Batch> batches;
int calls = 0;

}  // namespace

// The plug-in's calls reach this definition; the host's own is still there behind it.
extern "C" StatusInt hstScan_file(void* buffer, int* countP, int bufferSize, uint32_t* cursorP) {
  ++calls;
  if (!scripted) {
    using Real = StatusInt (*)(void*, int*, int, uint32_t*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "hstScan_file"));
    return real(buffer, countP, bufferSize, cursorP);
  }
  if (batches.empty()) {
    *countP = 0;
    return HST_SUCCESS;
  }
  Batch b = batches.front();
  batches.pop_front();
  std::memcpy(buffer, b.positions.data(), b.positions.size() * sizeof(uint32_t));
  *countP = b.words;
  return b.status;
}

namespace {

const std::string kRsc = std::string(HST_TEST_BIN) + "/pickattr.rsc";
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kSample, &error), HST_SUCCESS) << error;
    task_ = hst::system::addTask("PICKATTR", kRsc);
    char name[] = "hst";
    char* argv[] = {name, name, nullptr};
    hst::system::TaskScope scope(task_);
    ASSERT_EQ(HstMain(2, argv), 1);
    model_ = hstModelRef_getActive();
    scripted = true;
    batches.clear();
    calls = 0;
  }
  void TearDown() override {
    scripted = false;
    {
      hst::system::TaskScope scope(task_);
      freeLevelMask();
    }
    hst::host::resetHost();
  }
  void scan() {
    hst::system::TaskScope scope(task_);
    scanAndSelect();
  }
  // The first outermost elements of the sample that every criterion at its start value acts on.
  std::vector<uint32_t> someLines() const {
    std::vector<uint32_t> out;
    for (uint32_t p : model_->positions)
      if (hst::model::elementAt(model_, p)->type == 3 && out.size() < 3) out.push_back(p);
    return out;
  }
  hst::system::Task* task_ = nullptr;
  DgnModelRefP model_ = nullptr;
};

TEST_F(Scan, TheRealScannerIsUsedUnlessScripted) {
  scripted = false;
  scan();
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(hst::select::selectedPositions().empty());
}

TEST_F(Scan, ACountOfOneWordHoldsNoPosition) {
  std::vector<uint32_t> lines = someLines();
  batches = {{{lines[0]}, 1, HST_SUCCESS}};
  scan();
  EXPECT_TRUE(hst::select::selectedPositions().empty());
}

TEST_F(Scan, PositionsAtOrPastTheEndEndTheirBuffer) {
  std::vector<uint32_t> lines = someLines();
  const uint32_t end = hst::model::endPosition(model_);
  batches = {{{lines[0], end, lines[1]}, 6, HST_SCAN_MORE}, {{lines[2], end + 8}, 4, HST_SUCCESS}};
  scan();
  EXPECT_EQ(hst::select::selectedPositions(), (std::vector<uint32_t>{lines[0], lines[2]}));
  EXPECT_EQ(calls, 2);
}

TEST_F(Scan, OnlyStatus11AsksForMore) {
  std::vector<uint32_t> lines = someLines();
  batches = {{{lines[0]}, 2, HST_SCAN_MORE}, {{lines[1]}, 2, HST_ERROR}, {{lines[2]}, 2, HST_SUCCESS}};
  scan();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hst::select::selectedPositions(), (std::vector<uint32_t>{lines[0], lines[1]}));
}

}  // namespace
