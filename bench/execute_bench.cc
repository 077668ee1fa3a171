// The execute benchmark: `PICKATTR EXECUTE` in selection mode over generated drawings of 10,000, 100,000 and
// 1,000,000 elements, each criteria set keyed in through the command parser, against a baseline that computes
// the same verdicts straight from the element bytes. Both selections are compared before any figure is
// printed; a mismatch is reported and makes the program fail. docs/benchmark.md describes the output.
#include <benchmark/benchmark.h>

#include <hst/element.h>
#include <hst/model.h>

#include "console.h"
#include "design/reader.h"
#include "drawing.h"
#include "host/loader.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "parse/commands.h"
#include "select/selection.h"
#include "system/cfgvar.h"

#include <malloc.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// --- Allocation hook: every operator new in the process (libhst and the plug-in included) is counted.

// Live bytes are the usable sizes of the blocks that operator new handed out and operator delete has not
// freed.
namespace {
uint64_t gAllocations = 0;
int64_t gLiveBytes = 0;

void* counted(void* p) {
  if (p != nullptr) {
    ++gAllocations;
    gLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
  }
  return p;
}

void* countedAlloc(size_t size) {
  if (void* p = counted(std::malloc(size == 0 ? 1 : size))) return p;
  throw std::bad_alloc();
}

void* countedAlignedAlloc(size_t size, std::align_val_t align) {
  size_t a = static_cast<size_t>(align);
  size_t rounded = (size + a - 1) / a * a;
  if (void* p = counted(std::aligned_alloc(a, rounded == 0 ? a : rounded))) return p;
  throw std::bad_alloc();
}

void countedFree(void* p) {
  if (p != nullptr) gLiveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t size) {
  return countedAlloc(size);
}
void* operator new[](size_t size) {
  return countedAlloc(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new(size_t size, std::align_val_t align) {
  return countedAlignedAlloc(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
  return countedAlignedAlloc(size, align);
}
void operator delete(void* p) noexcept {
  countedFree(p);
}
void operator delete[](void* p) noexcept {
  countedFree(p);
}
void operator delete(void* p, size_t) noexcept {
  countedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  countedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  countedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  countedFree(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  countedFree(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  countedFree(p);
}

namespace {

using bench::Generator;
using bench::kLevels;
using bench::kLockedLevel;

// --- Criteria sets: the key-ins that set them, and the same criteria for the baseline.

// Key-ins and host SET lines that put every criterion out of force; each set starts from them.
const char* const kReset[] = {"PICKATTR ON",
                              "PICKATTR MODE SELECTION",
                              "PICKATTR SENSE INCLUSIVE",
                              "PICKATTR TYPE NONE",
                              "PICKATTR CLASS ALL",
                              "PICKATTR LEVEL NONE",
                              "PICKATTR COLOR ALL",
                              "PICKATTR STYLE ALL",
                              "PICKATTR WEIGHT ALL",
                              "PICKATTR PROPERTIES ALL",
                              "PICKATTR CELL",
                              "PICKATTR SHAREDCELL",
                              "SET selectorGlobals.textFontOn = 0",
                              "SET selectorGlobals.textHeightOn = 0",
                              "SET selectorGlobals.textWidthOn = 0",
                              "SET selectorGlobals.textStringOn = 0",
                              "SET selectorGlobals.textJustOn = 0",
                              "SET selectorGlobals.nodeFontOn = 0",
                              "SET selectorGlobals.nodeHeightOn = 0",
                              "SET selectorGlobals.nodeWidthOn = 0",
                              "SET selectorGlobals.nodeJustOn = 0",
                              "SET selectorGlobals.nodeStringOn = 0",
                              "SET selectorModeGlobals.useSavedQueries = 0"};

// A tag criterion as the baseline reads it: tag `tag` of set PART, an operator code and a number to compare
// with, and the connector to the next criterion (1 AND, 2 OR).
struct TagCriterion {
  const char* tag;
  int op;
  const char* value;
  int connector;
};

// The criteria as the baseline reads them. -1: the criterion is out of force.
struct Criteria {
  bool inclusive = true;
  std::array<bool, 129> types{};  // by type number
  uint16_t classMask = 0xFFFF;
  std::array<bool, kLevels + 1> levels{};  // by level id; none set: every level
  int64_t color = -1;
  int modified = -1, locked = -1, nonSnappable = -1, viewIndependent = -1;
  std::string textString;          // empty: out of force
  std::vector<TagCriterion> tags;  // empty: out of force
};

struct CriteriaSet {
  int number;
  const char* what;
  std::vector<const char*> keyins;
  Criteria criteria;
  std::vector<std::string> tagsDialog;     // console lines that build the tag criteria in the tags dialog
  std::vector<std::string> queriesDialog;  // console lines that make the saved queries and put them in use
  std::vector<Criteria> savedQueries;      // the queries those lines save, for the baseline
};

// Where set 6 keeps its settings files: CX_PICKATTR and CX_HST point here (made at start, removed at the
// end).
std::string gSettingsFolder;
std::string set6File() {
  return gSettingsFolder + "/set6.rsc";
}

// Rows of the tags dialog's lists on the generated drawings: tag names sorted, operators as string list 901
// gives them.
constexpr int kMakerRow = 0, kNumberRow = 1;
constexpr int kEqualRow = 0, kLessRow = 2, kGreaterOrEqualRow = 3;

// A person building one criterion: the tag row, the operator row, the value typed, Add.
void addTagCriterion(std::vector<std::string>& lines, int tagRow, int operatorRow, const char* value) {
  lines.push_back("CLICK 9 0 " + std::to_string(tagRow));
  lines.push_back("CLICK 9 1 " + std::to_string(operatorRow));
  lines.push_back(std::string("TYPEIN 9 2 ") + value);
  lines.push_back("PRESS 9 4");
}

Criteria typesOnly() {
  Criteria c;
  c.types[3] = c.types[16] = c.types[17] = true;
  return c;
}

Criteria typesLevelsColour() {
  Criteria c;
  for (int t : {2, 3, 4, 6, 16}) c.types[t] = true;
  for (int l = 1; l <= 10; ++l) c.levels[l] = true;
  c.levels[kLockedLevel] = true;
  c.color = 3;
  return c;
}

std::vector<CriteriaSet> criteriaSets() {
  std::vector<CriteriaSet> sets;
  sets.push_back({1, "types only", {"PICKATTR TYPE LINE,ARC,TEXT"}, typesOnly(), {}, {}, {}});
  const std::vector<const char*> set2 = {"PICKATTR TYPE CELL,LINE,LINESTRING,SHAPE,ARC",
                                         "PICKATTR LEVEL L01,L02,L03,L04,L05,L06,L07,L08,L09,L10,L20",
                                         "PICKATTR COLOR 3"};
  sets.push_back({2, "types, levels and colour", set2, typesLevelsColour(), {}, {}, {}});
  {
    Criteria c;
    c.types.fill(true);
    c.classMask = 1u << 2;
    c.modified = 1;
    c.locked = 0;
    c.nonSnappable = 0;
    c.viewIndependent = 0;
    sets.push_back({3,
                    "class and four properties",
                    {"PICKATTR TYPE ALL", "PICKATTR CLASS NONE", "PICKATTR CLASS CONSTRUCTION",
                     "PICKATTR PROPERTIES MODIFIED", "PICKATTR PROPERTIES NOTLOCKED",
                     "PICKATTR PROPERTIES SNAPPABLE", "PICKATTR PROPERTIES VIEWDEPENDENT"},
                    c,
                    {},
                    {},
                    {}});
  }
  {
    Criteria c;
    c.types[17] = true;
    c.textString = "Room 1";
    sets.push_back({4, "a text string", {"PICKATTR TYPE TEXT", "PICKATTR TEXTSTRING Room 1"}, c, {}, {}, {}});
  }
  {
    // (NUMBER < 500 AND MAKER = acme) OR NUMBER >= 900, left to right as the tag filter reads them.
    Criteria c;
    c.types[2] = c.types[3] = c.types[16] = true;
    c.tags = {{"NUMBER", 3, "500", 1}, {"MAKER", 1, "acme", 2}, {"NUMBER", 4, "900", 1}};
    std::vector<std::string> dialog = {"PICKATTR TAGS"};
    addTagCriterion(dialog, kNumberRow, kLessRow, "500");
    addTagCriterion(dialog, kMakerRow, kEqualRow, "acme");
    addTagCriterion(dialog, kNumberRow, kGreaterOrEqualRow, "900");
    dialog.insert(dialog.end(), {"CLICK 9 3 1", "PRESS 9 7", "CLOSE 9"});  // OR after the second
    sets.push_back(
        {5, "three tag criteria joined by AND and OR", {"PICKATTR TYPE CELL,LINE,ARC"}, c, dialog, {}, {}});
  }
  {
    // Three saved queries in use: lines of colour 3, arcs of the construction class, texts holding "Room 1".
    // A person makes a settings file, adds each query through the saved-queries dialog and switches them on.
    CriteriaSet set{6, "three saved queries in use", {}, Criteria{}, {}, {}, {}};
    const struct {
      std::vector<const char*> keyins;
      Criteria criteria;
    } queries[] = {
        {{"PICKATTR TYPE LINE", "PICKATTR COLOR 3"},
         [] {
           Criteria c;
           c.types[3] = true;
           c.color = 3;
           return c;
         }()},
        {{"PICKATTR TYPE ARC", "PICKATTR CLASS NONE", "PICKATTR CLASS CONSTRUCTION"},
         [] {
           Criteria c;
           c.types[16] = true;
           c.classMask = 1u << 2;
           return c;
         }()},
        {{"PICKATTR TYPE TEXT", "PICKATTR TEXTSTRING Room 1"},
         [] {
           Criteria c;
           c.types[17] = true;
           c.textString = "Room 1";
           return c;
         }()},
    };
    set.queriesDialog = {"PICKATTR SETTINGS", "PICKATTR CREATE " + set6File()};
    int number = 0;
    for (const auto& q : queries) {
      for (const char* line : {"PICKATTR TYPE NONE", "PICKATTR COLOR ALL", "PICKATTR CLASS ALL",
                               "SET selectorGlobals.textStringOn = 0"})
        set.queriesDialog.push_back(line);
      for (const char* line : q.keyins) set.queriesDialog.push_back(line);
      set.queriesDialog.push_back("SET selectorModeGlobals.queryName = \"query " + std::to_string(++number) +
                                  "\"");
      set.queriesDialog.push_back("PRESS 7 3");  // Add
      set.savedQueries.push_back(q.criteria);
    }
    set.queriesDialog.insert(set.queriesDialog.end(),
                             {"PICKATTR TYPE NONE", "PICKATTR SETTINGS ON", "CLOSE 7 1"});
    sets.push_back(set);
  }
  {
    Criteria c = typesLevelsColour();
    c.inclusive = false;
    std::vector<const char*> keyins = set2;
    keyins.push_back("PICKATTR SENSE EXCLUSIVE");
    sets.push_back({7, "set 2, exclusive", keyins, c, {}, {}, {}});
  }
  return sets;
}

// --- Baseline: the verdicts from the element bytes, no host calls.

bool knownType(int type) {
  static const int kKnown[] = {2,  3,  4,  6,  7,  11, 12, 14, 15, 16, 17, 18,
                               19, 23, 24, 27, 33, 35, 36, 37, 87, 94, 105};
  return std::find(std::begin(kKnown), std::end(kKnown), type) != std::end(kKnown);
}

bool followedByComponents(int type) {
  static const int kGroups[] = {2, 35, 7, 12, 14, 18, 19, 87, 94};
  return std::find(std::begin(kGroups), std::end(kGroups), type) != std::end(kGroups);
}

struct Baseline {
  const Criteria& live;           // the sense and the level mask; the rest when no query is in use
  std::vector<Criteria> queries;  // saved queries in use, judged in turn: an element passes one of them
  std::array<bool, 129> known{};
  std::array<bool, 129> group12{};
  std::vector<bool> locked;
  bool anyLevel = false;

  Baseline(const Criteria& criteria, DgnModelRefP model, std::vector<Criteria> savedQueries = {})
      : live(criteria), queries(std::move(savedQueries)) {
    for (int t = 0; t <= 128; ++t) {
      known[t] = knownType(t);
      group12[t] = followedByComponents(t);
    }
    uint32_t maxId = 0;
    for (const hst::model::Level& l : model->levels) maxId = std::max(maxId, l.id);
    locked.assign(maxId + 1, false);
    for (const hst::model::Level& l : model->levels) locked[l.id] = l.locked;
    for (bool b : live.levels) anyLevel = anyLevel || b;
  }

  // The verdicts for the whole model, as the selection set would hold them, in file order.
  void run(DgnModelRefP model, std::vector<uint32_t>* selected) const {
    selected->clear();
    const std::vector<uint32_t>& pos = model->positions;
    const uint8_t* store = model->store.data();
    bool componentVerdict = false;
    for (size_t i = 0; i < pos.size(); ++i) {
      const HstElementHeader* h = reinterpret_cast<const HstElementHeader*>(store + pos[i]);
      bool component = (h->flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0;
      bool actedOn;
      if (component) {
        actedOn = componentVerdict;
      } else {
        componentVerdict = false;
        actedOn = false;
        size_t end = i + 1 + h->componentCount;
        bool levelPass = !anyLevel;
        for (size_t k = i; k < end && !levelPass; ++k) {
          uint32_t level = reinterpret_cast<const HstElementHeader*>(store + pos[k])->level;
          levelPass = level < live.levels.size() && live.levels[level];
        }
        if (levelPass) {
          bool pass = queries.empty() ? passes(live, h, model, i, end) : passesAny(h, model, i, end);
          bool acted = pass == live.inclusive;
          if (acted && h->type <= 128 && group12[h->type]) componentVerdict = true;
          actedOn = acted && !(h->level < locked.size() && locked[h->level]);
        }
      }
      if (actedOn && (!component || !live.inclusive)) selected->push_back(pos[i]);
    }
  }

  // The tags of the element at `i` are the tag elements right after it and its components that name it.
  bool tagsPass(const Criteria& c, const HstElementHeader* h, DgnModelRefP model, size_t end) const {
    if (c.tags.empty()) return true;
    // The first tag element after the element and its components that names it, of set PART and tag `name`.
    auto find = [&](const char* name, hst::model::kinds::TagView* view) {
      for (size_t k = end; k < model->positions.size(); ++k) {
        const auto* t = reinterpret_cast<const HstElementHeader*>(model->store.data() + model->positions[k]);
        if (t->type != 37 || !hst::model::kinds::readTag(t, t->sizeWords * 2u, view) ||
            view->hostId != h->elementId)
          return false;
        if (strcasecmp(view->setName, "PART") == 0 && strcasecmp(view->tagName, name) == 0) return true;
      }
      return false;
    };
    // An element without tags fails.
    hst::model::kinds::TagView view;
    const auto* first =
        end < model->positions.size()
            ? reinterpret_cast<const HstElementHeader*>(model->store.data() + model->positions[end])
            : nullptr;
    if (first == nullptr || first->type != 37 ||
        !hst::model::kinds::readTag(first, first->sizeWords * 2u, &view) || view.hostId != h->elementId)
      return false;
    bool result = false;
    int pending = 1;
    for (size_t n = 0; n < c.tags.size(); ++n) {
      const TagCriterion& tc = c.tags[n];
      if (pending == 2 && result) break;
      bool value = false;
      if (find(tc.tag, &view)) {
        const long d = view.valueType == hst::model::kinds::kTagString
                           ? strcasecmp(view.string, tc.value)
                           : static_cast<long>(view.integer) - std::atol(tc.value);
        value = (tc.op == 1 && d == 0) || (tc.op == 3 && d < 0) || (tc.op == 4 && d >= 0);
      }
      result = n == 0 ? value : pending == 1 ? result && value : result || value;
      pending = tc.connector;
    }
    return result;
  }

  bool passesAny(const HstElementHeader* h, DgnModelRefP model, size_t i, size_t end) const {
    for (const Criteria& q : queries)
      if (passes(q, h, model, i, end)) return true;
    return false;
  }

  bool passes(const Criteria& c, const HstElementHeader* h, DgnModelRefP model, size_t i, size_t end) const {
    if (h->type > 128 || !known[h->type] || !c.types[h->type]) return false;
    if (h->type == 17 && !c.textString.empty()) {
      const char* text =
          reinterpret_cast<const char*>(h) + sizeof(HstElementHeader) + sizeof(hst::model::kinds::TextBody);
      if (std::strstr(text, c.textString.c_str()) == nullptr) return false;
    }
    auto differs = [](int want, bool have) { return want >= 0 && (want != 0) != have; };
    if (differs(c.nonSnappable, (h->snapPlanar & HST_ELEMENT_NON_SNAPPABLE) != 0)) return false;
    if (differs(c.viewIndependent, (h->properties & HST_PROP_VIEW_INDEPENDENT) != 0)) return false;
    if (differs(c.modified, (h->properties & HST_PROP_MODIFIED) != 0)) return false;
    if (differs(c.locked, (h->properties & HST_PROP_LOCKED) != 0)) return false;
    if (c.color >= 0) {
      // The stored colours and the colours shown: a component by cell shows its header's, which the
      // generated drawings always give a number (and which is among the colours already).
      bool found = false;
      for (size_t k = i; k < end && !found; ++k) {
        uint32_t colour =
            reinterpret_cast<const HstElementHeader*>(model->store.data() + model->positions[k])->color;
        found = colour == static_cast<uint32_t>(c.color) ||
                (colour == HST_COLOR_BYCELL && h->color == static_cast<uint32_t>(c.color));
      }
      if (!found) return false;
    }
    if (!(h->elementClass < 16 && (c.classMask & (1u << h->elementClass)) != 0)) return false;
    return tagsPass(c, h, model, end);
  }
};

// --- Running the host.

void fail(const std::string& what) {
  std::fprintf(stderr, "execute_bench: %s\n", what.c_str());
  std::exit(1);
}

void keyin(hst::Console& console, const char* line) {
  if (!console.execute(line)) fail(std::string("the line \"") + line + "\" failed");
}

// Tag criteria keyed in by the last setCriteria; they are removed in the tags dialog, one by one, as a person
// removes them.
size_t gTagCriteria = 0;

// Puts every criterion out of force, then keys in the set's own.
void setCriteria(hst::Console& console, const CriteriaSet& set) {
  for (const char* line : kReset) keyin(console, line);
  if (gTagCriteria > 0) {
    keyin(console, "PICKATTR TAGS");
    for (; gTagCriteria > 0; --gTagCriteria) {
      keyin(console, "CLICK 9 3 0");
      keyin(console, "PRESS 9 5");
    }
    keyin(console, "CLOSE 9");
  }
  for (const char* line : set.keyins) keyin(console, line);
  for (const std::string& line : set.tagsDialog) keyin(console, line.c_str());
  if (!set.queriesDialog.empty()) std::remove(set6File().c_str());  // a new file each time
  for (const std::string& line : set.queriesDialog) keyin(console, line.c_str());
  gTagCriteria = set.criteria.tags.size();
}

void execute() {
  std::string error;
  if (hst::parse::runKeyin("PICKATTR EXECUTE", &error) != HST_SUCCESS)
    fail("PICKATTR EXECUTE failed: " + error);
}

double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// Captures the mean real time per iteration of every run (one per repetition) while the console reporter
// prints the table.
class CapturingReporter : public benchmark::ConsoleReporter {
 public:
  CapturingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        repetitions[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                          static_cast<double>(run.iterations));
    ConsoleReporter::ReportRuns(runs);
  }
  // The median over the repetitions of a benchmark's time per iteration; 0 when it did not run.
  double median(const std::string& name) const {
    auto found = repetitions.find(name);
    if (found == repetitions.end() || found->second.empty()) return 0.0;
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> repetitions;
};

// Unless the command line says otherwise, every benchmark runs five times, the runs of a size's executes and
// baselines shuffled among each other, so that a change of the machine's load falls on both alike.
std::vector<char*> withRepetitions(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    return std::any_of(args.begin() + 1, args.end(),
                       [flag](const char* a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; });
  };
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
  args.push_back(nullptr);
  return args;
}

struct Measured {
  size_t size;
  int set;
  size_t elements;
  double allocsPerElement;
  double peak;
  size_t selected;
  std::string executeName, baselineName;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = withRepetitions(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  std::vector<size_t> sizes = {10000, 100000, 1000000};
  if (const char* env = std::getenv("PICKATTR_BENCH_SIZES")) {
    sizes.clear();
    std::istringstream words(env);
    for (size_t n; words >> n;) sizes.push_back(n);
  }

  std::ostringstream out, err;
  hst::Console console(out, err);
  CapturingReporter reporter;
  std::vector<Measured> measured;
  char folder[] = "/tmp/pickattr-benchXXXXXX";
  if (mkdtemp(folder) == nullptr) fail("cannot make a folder for the settings files");
  gSettingsFolder = folder;
  hst::system::setCfgVar("CX_PICKATTR", gSettingsFolder);
  hst::system::setCfgVar("CX_HST", gSettingsFolder);
  std::vector<std::string> notes;
  for (const CriteriaSet& set : criteriaSets())
    notes.push_back("# set " + std::to_string(set.number) + ": " + set.what);
  bool loaded = false;

  for (size_t size : sizes) {
    size_t stored = 0;
    // The heap without a drawing, so that what the open adds is the design's own (the JSON text aside).
    hst::model::makeEmptyDesign();
    hst::parse::runQueuedCommands();
    int64_t liveBefore = gLiveBytes;
    auto t0 = std::chrono::steady_clock::now();
    std::string text = Generator(size).build(&stored);
    auto t1 = std::chrono::steady_clock::now();
    std::string error;
    uint64_t allocationsBefore = gAllocations;
    if (hst::design::openDesignText(text, "bench-" + std::to_string(size) + ".json", &error) != HST_SUCCESS)
      fail("the generated drawing does not open: " + error);
    auto t2 = std::chrono::steady_clock::now();
    size_t textBytes = text.size();
    std::string().swap(text);
    uint64_t openAllocations = gAllocations - allocationsBefore;
    int64_t designBytes = gLiveBytes - liveBefore;
    hst::parse::runQueuedCommands();
    if (!loaded) {
      if (hst::host::loadApplication(std::string(HST_BENCH_BIN) + "/pickattr.so", {}, nullptr, &error) !=
          HST_SUCCESS)
        fail("cannot load pickattr.so: " + error);
      loaded = true;
    }
    DgnModelRefP model = hstModelRef_getActive();
    size_t elements = hst::model::elementCount(model);
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    char note[512];
    std::snprintf(
        note, sizeof note,
        "# size=%zu: %zu elements, %.1f MB of JSON generated in %.0f ms, opened in %.0f ms (%llu "
        "allocations); element bytes %.1f MB, the open design holds %.1f MB on the heap (%.2f times)",
        size, elements, textBytes / 1048576.0, ms(t0, t1), ms(t1, t2),
        static_cast<unsigned long long>(openAllocations), model->store.size() / 1048576.0,
        designBytes / 1048576.0, static_cast<double>(designBytes) / static_cast<double>(model->store.size()));
    notes.push_back(note);
    if (elements != stored)
      fail("the drawing holds " + std::to_string(elements) + " elements, expected " + std::to_string(stored));

    const std::vector<CriteriaSet> sets = criteriaSets();
    const size_t firstOfSize = measured.size();
    for (const CriteriaSet& set : sets) {
      // From an empty selection set (an execute with the mode off), so that what the execute keeps is its
      // own.
      keyin(console, "PICKATTR OFF");
      execute();
      setCriteria(console, set);
      uint64_t before = gAllocations;
      int64_t liveBeforeExecute = gLiveBytes;
      execute();
      uint64_t allocations = gAllocations - before;
      int64_t kept = gLiveBytes - liveBeforeExecute;
      std::vector<uint32_t> hostSelection = hst::select::selectedPositions();

      Baseline baseline(set.criteria, model, set.savedQueries);
      std::vector<uint32_t> expected;
      baseline.run(model, &expected);
      if (hostSelection != expected) {
        size_t k = 0;
        while (k < hostSelection.size() && k < expected.size() && hostSelection[k] == expected[k]) ++k;
        std::fprintf(
            stderr,
            "MISMATCH size=%zu set=%d: execute selected %zu, baseline %zu; first difference at index %zu "
            "(execute %ld, baseline %ld)\n",
            size, set.number, hostSelection.size(), expected.size(), k,
            k < hostSelection.size() ? static_cast<long>(hostSelection[k]) : -1L,
            k < expected.size() ? static_cast<long>(expected[k]) : -1L);
        return 1;
      }

      std::snprintf(
          note, sizeof note,
          "# size=%zu set=%d: the execute keeps %lld bytes on the heap, %.1f per selected element", size,
          set.number, static_cast<long long>(kept),
          expected.empty() ? 0.0 : static_cast<double>(kept) / static_cast<double>(expected.size()));
      notes.push_back(note);
      std::string suffix = "/size:" + std::to_string(size) + "/set:" + std::to_string(set.number);
      Measured m{size,
                 set.number,
                 elements,
                 static_cast<double>(allocations) / static_cast<double>(elements),
                 0.0,
                 expected.size(),
                 "execute" + suffix,
                 "baseline" + suffix};
      // Keying the set in comes before the timed loop: only the executes are timed.
      benchmark::RegisterBenchmark(m.executeName.c_str(), [&console, &set,
                                                           elements](benchmark::State& state) {
        setCriteria(console, set);
        for (auto _ : state) execute();
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * elements));
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(m.baselineName.c_str(), [baseline, model,
                                                            elements](benchmark::State& state) {
        std::vector<uint32_t> selected;
        selected.reserve(model->positions.size());
        for (auto _ : state) {
          baseline.run(model, &selected);
          benchmark::DoNotOptimize(selected.data());
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * elements));
      })->Unit(benchmark::kMillisecond);
      measured.push_back(m);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    // The process's peak so far: it includes the generated JSON text and the open, which come before the
    // runs.
    for (size_t k = firstOfSize; k < measured.size(); ++k) measured[k].peak = peakMb();
  }

  std::printf("\n");
  for (const std::string& n : notes) std::printf("%s\n", n.c_str());
  for (const Measured& m : measured) {
    const double exec = reporter.median(m.executeName);
    const double base = reporter.median(m.baselineName);
    if (exec == 0.0 || base == 0.0) continue;  // filtered out
    std::printf(
        "size=%zu set=%d ns_per_element=%.2f ratio=%.2f allocs_per_element=%.4f peak_mb=%.1f selected=%zu\n",
        m.size, m.set, exec * 1e9 / static_cast<double>(m.elements), exec / base, m.allocsPerElement, m.peak,
        m.selected);
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(gSettingsFolder);
  return 0;
}
