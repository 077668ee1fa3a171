// The import scaling benchmark: drawings whose one entity (or one cell, or one block) is very large, opened
// at two sizes ten times apart, so that an import whose cost is not linear in the size of the entity shows
// as a ratio far above 10 (docs/benchmark.md).
//
//   import_bench [--runs N] [--case NAME] [--write FOLDER --size N]
//
// Every case is opened `--runs` times (default 3) at each size and the fastest open counts. `--case` runs one
// case only. `--write` writes each case's drawing of `--size` (instead of the case's own) to FOLDER and opens
// nothing: that is how the small drawings among the fuzz seeds and fixtures were made.
#include <hst/model.h>

#include "design/reader.h"
#include "dxf/dxf.h"
#include "model/design.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string n(long long value) {
  return std::to_string(value);
}

// Appends the group `code` with `value` as DXF writers lay it out: the code right-aligned in three columns.
void group(std::string& out, int code, const std::string& value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%3d\n", code);
  out += buffer;
  out += value;
  out += '\n';
}

// One INSERT with `count` ATTRIBs, each its own tag of the block's tag set, with an integer value.
std::string attributes(long long count) {
  std::string out;
  group(out, 0, "SECTION");
  group(out, 2, "BLOCKS");
  group(out, 0, "BLOCK");
  group(out, 8, "0");
  group(out, 2, "TAGGED");
  group(out, 70, "2");
  group(out, 10, "0");
  group(out, 20, "0");
  group(out, 0, "ENDBLK");
  group(out, 0, "ENDSEC");
  group(out, 0, "SECTION");
  group(out, 2, "ENTITIES");
  group(out, 0, "INSERT");
  group(out, 5, "1F");
  group(out, 8, "0");
  group(out, 66, "1");
  group(out, 2, "TAGGED");
  group(out, 10, "0");
  group(out, 20, "0");
  for (long long i = 0; i < count; ++i) {
    group(out, 0, "ATTRIB");
    group(out, 8, "0");
    group(out, 10, n(i % 100));
    group(out, 20, n(i / 100));
    group(out, 40, "1");
    group(out, 1, n(i));
    group(out, 2, "T" + n(i));
  }
  group(out, 0, "SEQEND");
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

// One HATCH of `count` square polyline loops, the first one external.
std::string hatchLoops(long long count) {
  std::string out;
  group(out, 0, "SECTION");
  group(out, 2, "ENTITIES");
  group(out, 0, "HATCH");
  group(out, 5, "1F");
  group(out, 8, "0");
  group(out, 10, "0");
  group(out, 20, "0");
  group(out, 2, "SOLID");
  group(out, 70, "1");
  group(out, 71, "0");
  group(out, 91, n(count));
  for (long long i = 0; i < count; ++i) {
    group(out, 92, i == 0 ? "3" : "2");
    group(out, 72, "0");
    group(out, 73, "1");
    group(out, 93, "4");
    const long long x = i % 200 * 3, y = i / 200 * 3;
    for (int corner = 0; corner < 4; ++corner) {
      group(out, 10, n(x + (corner == 1 || corner == 2 ? 2 : 0)));
      group(out, 20, n(y + (corner >= 2 ? 2 : 0)));
    }
    group(out, 97, "0");
  }
  group(out, 75, "0");
  group(out, 76, "1");
  group(out, 98, "0");
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

// One LWPOLYLINE of `count` vertices, each segment an arc (bulge 0.5).
std::string bulges(long long count) {
  std::string out;
  group(out, 0, "SECTION");
  group(out, 2, "ENTITIES");
  group(out, 0, "LWPOLYLINE");
  group(out, 5, "1F");
  group(out, 8, "0");
  group(out, 90, n(count));
  group(out, 70, "0");
  for (long long i = 0; i < count; ++i) {
    group(out, 10, n(i));
    group(out, 20, n(i % 2));
    group(out, 42, "0.5");
  }
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

// A block of 250 lines and a block of 250 INSERTs of it, inserted `count` times: each INSERT makes a cell of
// 62,750 components.
std::string blocks(long long count) {
  std::string out;
  group(out, 0, "SECTION");
  group(out, 2, "BLOCKS");
  group(out, 0, "BLOCK");
  group(out, 2, "STRIP");
  group(out, 10, "0");
  group(out, 20, "0");
  for (int i = 0; i < 250; ++i) {
    group(out, 0, "LINE");
    group(out, 8, "0");
    group(out, 10, n(i));
    group(out, 20, "0");
    group(out, 11, n(i));
    group(out, 21, "1");
  }
  group(out, 0, "ENDBLK");
  group(out, 0, "BLOCK");
  group(out, 2, "PANEL");
  group(out, 10, "0");
  group(out, 20, "0");
  for (int i = 0; i < 250; ++i) {
    group(out, 0, "INSERT");
    group(out, 8, "0");
    group(out, 2, "STRIP");
    group(out, 10, "0");
    group(out, 20, n(i * 2));
  }
  group(out, 0, "ENDBLK");
  group(out, 0, "ENDSEC");
  group(out, 0, "SECTION");
  group(out, 2, "ENTITIES");
  for (long long i = 0; i < count; ++i) {
    group(out, 0, "INSERT");
    group(out, 8, "0");
    group(out, 2, "PANEL");
    group(out, 10, n(i * 300));
    group(out, 20, "0");
  }
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

// A design file with a tag set of `count` tags and one cell that has a value (and an id) for each.
std::string designTags(long long count) {
  std::string out =
      R"({"format": "hst-design", "version": 1, "models": [{"levels": [{"id": 1, "name": "A"}],)";
  out += "\n\"tagSets\": [{\"name\": \"PART\", \"tags\": [";
  for (long long i = 0; i < count; ++i)
    out += (i ? ",\n" : "") + std::string(R"({"name": "T)") + n(i) + R"(", "type": "int32"})";
  out += "]}],\n\"elements\": [{\"kind\": \"cell\", \"id\": 1, \"level\": 1, \"name\": \"BOX\", \"tags\": [";
  for (long long i = 0; i < count; ++i)
    out += (i ? ",\n" : "") + std::string(R"({"set": "PART", "tag": "T)") + n(i) + R"(", "value": )" + n(i) +
           R"(, "id": )" + n(i + 2) + "}";
  out += "]}]}]}\n";
  return out;
}

struct Case {
  const char* name;
  long long size;  // the larger size; the smaller is a tenth of it
  bool dxf;
  std::string (*make)(long long);
  const char* file;  // for --write
};

const Case kCases[] = {
    {"attributes", 8000, true, attributes, "attributes.dxf"},
    {"hatch_loops", 40000, true, hatchLoops, "hatch_loops.dxf"},
    {"bulges", 80000, true, bulges, "bulges.dxf"},
    {"design_tags", 8000, false, designTags, "design_tags.json"},
    {"blocks", 20, true, blocks, "blocks.dxf"},
};

struct Opened {
  double seconds = 0;
  size_t elements = 0;
  std::string error;
};

Opened open(const Case& c, const std::string& text) {
  Opened result;
  const auto start = std::chrono::steady_clock::now();
  const StatusInt status = c.dxf ? hst::dxf::openDxfText(text, c.file, nullptr, &result.error)
                                 : hst::design::openDesignText(text, c.file, &result.error);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status == HST_SUCCESS) {
    result.elements = hst::model::elementCount(hst::model::designModels().front());
    result.error.clear();
  }
  return result;
}

// The fastest of `runs` opens.
Opened fastest(const Case& c, long long size, int runs) {
  const std::string text = c.make(size);
  Opened best;
  for (int i = 0; i < runs; ++i) {
    Opened one = open(c, text);
    if (i == 0 || one.seconds < best.seconds) best = one;
  }
  return best;
}

double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string only, folder;
  long long writeSize = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--case") == 0) only = argv[i + 1];
    if (std::strcmp(argv[i], "--write") == 0) folder = argv[i + 1];
    if (std::strcmp(argv[i], "--size") == 0) writeSize = std::atoll(argv[i + 1]);
  }
  if (!folder.empty()) {
    for (const Case& c : kCases) {
      std::ofstream(folder + "/" + c.file, std::ios::binary) << c.make(writeSize > 0 ? writeSize : c.size);
    }
    return 0;
  }
  for (const Case& c : kCases) {
    if (!only.empty() && only != c.name) continue;
    const Opened small = fastest(c, c.size / 10, runs);
    const Opened large = fastest(c, c.size, runs);
    for (const Opened* o : {&small, &large})
      if (!o->error.empty()) std::fprintf(stderr, "# %s: %s\n", c.name, o->error.c_str());
    std::printf("import case=%s small=%lld small_s=%.4f size=%lld open_s=%.4f ratio=%.1f elements=%zu\n",
                c.name, c.size / 10, small.seconds, c.size, large.seconds,
                small.seconds > 0 ? large.seconds / small.seconds : 0.0, large.elements);
    std::fflush(stdout);
  }
  // Last, as it takes the most memory: 2,000 INSERTs of the blocks case would make 125 million elements.
  if (only.empty() || only == "blocks_refused") {
    const Case& c = kCases[4];
    const Opened refused = open(c, c.make(2000));
    std::printf("import case=blocks_refused size=2000 open_s=%.4f refused=%d peak_mb=%.0f\n", refused.seconds,
                refused.error.empty() ? 0 : 1, peakMb());
    if (!refused.error.empty()) std::printf("# %s\n", refused.error.c_str());
  }
  return 0;
}
