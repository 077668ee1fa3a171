// The DXF open benchmark: a generated drawing of a million entities (about 240 MB of ASCII DXF, the mix a
// large plan has) is written to a temporary file and opened through openDesignFile, as `OPEN plan.dxf` does.
// It prints the time the open takes and the process's peak resident memory (docs/benchmark.md).
//
//   dxf_bench [--entities N] [--keep FILE] [--open FILE]
//
// --entities sets the number of entities of the model space (default 1000000); --keep writes the drawing to
// FILE and leaves it there instead of using a temporary file; --open opens FILE, written before, without
// writing anything (for profiling).
#include <hst/model.h>

#include "dxf/dxf.h"
#include "edit/dxf_writer.h"
#include "edit/edits.h"
#include "import/import.h"
#include "model/design.h"
#include "random.h"
#include "select/selection.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A coordinate of the drawing: 0 to 100 km in mm.
double coordinate(Random& random) {
  // The remainder is a whole number from 0 to 99,999,999, so the result runs from 0 to 99999.999
  // in steps of 0.001: 12345678 becomes 12345.678.
  return static_cast<double>(random.next() % 100000000) / 1000.0;
}

// Writes group code / value pairs as DXF writers lay them out: the code right-aligned in three columns.
class Writer {
 public:
  // setvbuf has to come before any other operation on the stream, hence here in the constructor.
  // The writer borrows the file: it has no destructor, and whoever opened the file closes it.
  explicit Writer(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IOFBF, 1 << 20); }

  void code(int code) { std::fprintf(file_, "%3d\n", code); }
  void text(int c, const char* value) {
    code(c);
    std::fputs(value, file_);
    std::fputc('\n', file_);
  }
  void text(int c, const std::string& value) { text(c, value.c_str()); }
  void integer(int c, long long value) {
    code(c);
    std::fprintf(file_, "%lld\n", value);
  }
  // to_chars ignores the locale, so the decimal separator is always a point: 0.5 is written as
  // 0.500000. It adds no terminator; result.ptr marks the end, and the newline put there counts
  // towards the length. The buffer leaves room for some thirty digits before the point, far more
  // than the coordinates here need.
  void number(int c, double value) {
    code(c);
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    *result.ptr++ = '\n';
    std::fwrite(buffer, 1, static_cast<size_t>(result.ptr - buffer), file_);
  }
  // The y and z codes follow from the x code by DXF convention: 11 gives 11, 21, 31 and 210 gives
  // 210, 220, 230.
  void point(int c, double x, double y, double z) {
    number(c, x);
    number(c + 10, y);
    number(c + 20, z);
  }
  // Handles are bare upper-case hexadecimal, without prefix or padding: 0x2A is written as 2A.
  void handle(int c, uint64_t value) {
    code(c);
    std::fprintf(file_, "%llX\n", static_cast<unsigned long long>(value));
  }

 private:
  std::FILE* file_;
};

// blocks() defines a block for each of these names and insert() refers to them by name, so a name
// added here gets its definition too.
const char* const kBlocks[] = {"DOOR", "WINDOW", "DESK"};
// Each name here also needs a record in the LTYPE table that tables() writes, since start() puts
// these names on entities.
const char* const kLineTypes[] = {"Continuous", "DASHED", "HIDDEN", "CENTER"};
const char* const kMakers[] = {"ACME", "Globex", "Initech", "Umbrella"};

class Generator {
 public:
  explicit Generator(std::FILE* file) : out_(file) {}

  // Tables and blocks come before the entities that refer to them by name. They also take the
  // first handles, so changing either shifts the handle of every entity. With 0 entities the
  // ENTITIES section is still written, empty.
  void write(uint32_t entities) {
    header();
    tables();
    blocks();
    out_.text(0, "SECTION");
    out_.text(2, "ENTITIES");
    for (uint32_t i = 0; i < entities; ++i) entity(i);
    out_.text(0, "ENDSEC");
    out_.text(0, "SECTION");
    out_.text(2, "OBJECTS");
    out_.text(0, "DICTIONARY");
    // A fixed handle below 0x20, where nextHandle_ starts, so it can't collide with a generated
    // one.
    out_.handle(5, 0xC);
    out_.text(100, "AcDbDictionary");
    out_.text(0, "ENDSEC");
    out_.text(0, "EOF");
  }

 private:
  void header() {
    out_.text(999, "dxf_bench: a generated drawing");
    out_.text(0, "SECTION");
    out_.text(2, "HEADER");
    out_.text(9, "$ACADVER");
    out_.text(1, "AC1027");
    out_.text(9, "$INSUNITS");
    out_.integer(70, 4);
    out_.text(0, "ENDSEC");
  }

  void tables() {
    out_.text(0, "SECTION");
    out_.text(2, "TABLES");
    out_.text(0, "TABLE");
    out_.text(2, "LTYPE");
    for (const char* name : {"ByBlock", "ByLayer", "Continuous", "DASHED", "HIDDEN", "CENTER"}) {
      out_.text(0, "LTYPE");
      out_.handle(5, nextHandle_++);
      out_.text(100, "AcDbSymbolTableRecord");
      out_.text(100, "AcDbLinetypeTableRecord");
      out_.text(2, name);
      out_.integer(70, 0);
      out_.text(3, "");
    }
    out_.text(0, "ENDTAB");
    out_.text(0, "TABLE");
    out_.text(2, "LAYER");
    // Twenty-one layers: "0", which the block contents and attributes use, and L01 to L20, from
    // which start() picks.
    for (int i = 0; i <= 20; ++i) {
      out_.text(0, "LAYER");
      out_.handle(5, nextHandle_++);
      out_.text(100, "AcDbSymbolTableRecord");
      out_.text(100, "AcDbLayerTableRecord");
      out_.text(2, layer(i));
      out_.integer(70, i == 20 ? 4 : 0);  // L20 locked
      // Colours cycle through 1 to 8: layer 0 gets 1, L07 gets 8 and L08 gets 1 again.
      out_.integer(62, i % 8 + 1);
      out_.text(6, "Continuous");
    }
    out_.text(0, "ENDTAB");
    out_.text(0, "ENDSEC");
  }

  void blocks() {
    out_.text(0, "SECTION");
    out_.text(2, "BLOCKS");
    for (const char* name : kBlocks) {
      out_.text(0, "BLOCK");
      out_.handle(5, nextHandle_++);
      out_.text(100, "AcDbEntity");
      out_.text(8, "0");
      out_.text(100, "AcDbBlockBegin");
      out_.text(2, name);
      out_.integer(70, 2);
      out_.point(10, 0, 0, 0);
      blockLine(0, 0, 900, 0);
      blockLine(900, 0, 900, 2100);
      out_.text(0, "ARC");
      out_.handle(5, nextHandle_++);
      out_.text(100, "AcDbEntity");
      out_.text(8, "0");
      // Colour 0 is BYBLOCK: the arc, like the lines from blockLine(), takes the colour of the
      // insert that places it.
      out_.integer(62, 0);
      out_.text(100, "AcDbCircle");
      out_.point(10, 0, 0, 0);
      out_.number(40, 900);
      out_.text(100, "AcDbArc");
      out_.number(50, 0);
      out_.number(51, 90);
      // The same tags in the same order as the ATTRIBs that insert() writes; an attribute is
      // matched to its definition by tag.
      for (const char* tag : {"NUMBER", "WIDTH", "MAKER"}) {
        out_.text(0, "ATTDEF");
        out_.handle(5, nextHandle_++);
        out_.text(100, "AcDbEntity");
        out_.text(8, "0");
        out_.text(100, "AcDbText");
        out_.point(10, 0, 0, 0);
        out_.number(40, 150);
        out_.text(1, "");
        out_.text(100, "AcDbAttributeDefinition");
        out_.text(3, tag);
        out_.text(2, tag);
        out_.integer(70, 0);
      }
      out_.text(0, "ENDBLK");
      out_.handle(5, nextHandle_++);
      out_.text(100, "AcDbEntity");
      out_.text(8, "0");
      out_.text(100, "AcDbBlockEnd");
    }
    out_.text(0, "ENDSEC");
  }

  void blockLine(double x0, double y0, double x1, double y1) {
    out_.text(0, "LINE");
    out_.handle(5, nextHandle_++);
    out_.text(100, "AcDbEntity");
    out_.text(8, "0");
    out_.integer(62, 0);
    out_.text(100, "AcDbLine");
    out_.point(10, x0, y0, 0);
    out_.point(11, x1, y1, 0);
  }

  static std::string layer(int i) {
    if (i == 0) return "0";
    // Room for "L" plus the two digits of 1 to 20 and the terminator; 7 gives L07. The return
    // copies the characters into a string before the array goes out of scope.
    char name[8];
    std::snprintf(name, sizeof name, "L%02d", i);
    return name;
  }

  // The groups every entity starts with: type, handle, owner, layer and some symbology.
  void start(const char* type, const char* subclass) {
    out_.text(0, type);
    out_.handle(5, nextHandle_++);
    out_.text(330, "1F");
    out_.text(100, "AcDbEntity");
    out_.text(8, layer(1 + random_.below(20)));
    // As writers do, the symbology is mostly spelt out even where it is BYLAYER.
    const int pick = random_.below(8);
    // A single draw decides all three properties, so an entity departs from BYLAYER in at most one
    // of them: values 0 to 2 give an explicit colour, 3 a line type, 4 a line weight of 0.25 mm.
    // Otherwise 256, ByLayer and -1 each say BYLAYER.
    out_.integer(62, pick < 3 ? 1 + random_.below(255) : 256);
    out_.text(6, pick == 3 ? kLineTypes[random_.below(4)] : "ByLayer");
    out_.integer(370, pick == 4 ? 25 : -1);
    if (subclass != nullptr) out_.text(100, subclass);
  }

  void entity(uint32_t i) {
    // The kind follows from the index, not from a draw, so the mix is exact for each run of
    // twenty: a million entities hold 400,000 lines.
    const int kind = static_cast<int>(i % 20);  // 8 LINE, 3 LWPOLYLINE, 2 CIRCLE, 2 ARC, 2 TEXT, 1 each
    // Both are drawn before the kind is looked at. Adding, removing or moving a draw anywhere
    // changes all later entities, and with them the figures of the benchmark.
    const double x = coordinate(random_), y = coordinate(random_);
    if (kind < 8) {
      start("LINE", "AcDbLine");
      out_.point(10, x, y, 0);
      out_.point(11, x + random_.below(5000), y + random_.below(5000), 0);
    } else if (kind < 11) {
      start("LWPOLYLINE", "AcDbPolyline");
      // Drawn once and kept, because the count in group 90 has to match the number of vertices the
      // loop writes.
      const int vertices = 4 + random_.below(5);
      out_.integer(90, vertices);
      out_.integer(70, random_.below(2));
      for (int v = 0; v < vertices; ++v) {
        out_.number(10, x + v * 1000.0);
        out_.number(20, y + random_.below(3000));
        // A bulge belongs to the vertex written just before it, so it must follow that vertex's 10
        // and 20. It is the tangent of a quarter of the arc's angle: 0.5 gives about 106 degrees.
        if (kind == 10 && v == 1) out_.number(42, 0.5);  // a third of them with an arc segment
      }
      out_.point(210, 0, 0, 1);
    } else if (kind < 13) {
      start("CIRCLE", "AcDbCircle");
      out_.point(10, x, y, 0);
      out_.number(40, 100 + random_.below(2000));
      out_.point(210, 0, 0, 1);
    } else if (kind < 15) {
      // An arc carries two subclass markers: centre and radius belong to the circle part, the
      // angles to the arc part written after it.
      start("ARC", "AcDbCircle");
      out_.point(10, x, y, 0);
      out_.number(40, 100 + random_.below(2000));
      out_.point(210, 0, 0, 1);
      out_.text(100, "AcDbArc");
      out_.number(50, random_.below(360));
      // The end angle may be smaller than the start. DXF arcs run counterclockwise, so 350 to 10
      // is an arc of 20 degrees through zero.
      out_.number(51, random_.below(360));
    } else if (kind < 17) {
      start("TEXT", "AcDbText");
      out_.point(10, x, y, 0);
      out_.number(40, 250);
      out_.text(1, "Room " + std::to_string(random_.below(1000)));
      out_.number(50, random_.below(4) * 90);
      out_.point(210, 0, 0, 1);
      out_.text(100, "AcDbText");
    } else if (kind == 17) {
      start("MTEXT", "AcDbMText");
      out_.point(10, x, y, 0);
      out_.number(40, 180);
      out_.number(41, 3000);
      out_.integer(71, 1);
      // The doubled backslashes reach the file as single ones. \P is MTEXT's paragraph break, so
      // this makes three lines, the first with a font change limited to its braces.
      out_.text(1, "{\\fArial|b0;Office " + std::to_string(random_.below(500)) + "}\\PFloor 2\\PZone B");
    } else if (kind == 18) {
      insert(x, y);
    } else {
      other(i, x, y);
    }
  }

  void insert(double x, double y) {
    const char* block = kBlocks[random_.below(3)];
    start("INSERT", "AcDbBlockReference");
    // Announces that ATTRIB entities follow; the reader takes them as part of this insert until
    // SEQEND. One insert therefore uses five handles: its own, three attributes and the SEQEND.
    out_.integer(66, 1);
    out_.text(2, block);
    out_.point(10, x, y, 0);
    out_.number(50, random_.below(4) * 90);
    // A braced list is evaluated left to right, so the draws keep their order. The values line up
    // by index with tags below. to_string writes six decimals, so a width reads like 0.600000.
    const std::string values[] = {std::to_string(100 + random_.below(900)),
                                  std::to_string(0.6 + random_.below(5) * 0.1), kMakers[random_.below(4)]};
    const char* const tags[] = {"NUMBER", "WIDTH", "MAKER"};
    for (int t = 0; t < 3; ++t) {
      out_.text(0, "ATTRIB");
      out_.handle(5, nextHandle_++);
      out_.text(330, "1F");
      out_.text(100, "AcDbEntity");
      out_.text(8, "0");
      out_.text(100, "AcDbText");
      out_.point(10, x, y, 0);
      out_.number(40, 150);
      out_.text(1, values[t]);
      out_.text(100, "AcDbAttribute");
      out_.text(2, tags[t]);
      out_.integer(70, 0);
    }
    out_.text(0, "SEQEND");
    out_.handle(5, nextHandle_++);
    out_.text(8, "0");
  }

  // The other 5%: points, ellipses, splines, 2D solids, hatches, dimensions and an entity no kind maps.
  void other(uint32_t i, double x, double y) {
    // This is reached only for i % 20 == 19, so i / 20 counts the calls: 19 gives a point, 39 an
    // ellipse, 139 a wipeout and 159 a point again.
    switch ((i / 20) % 7) {
      case 0:
        start("POINT", "AcDbPoint");
        out_.point(10, x, y, 0);
        break;
      case 1:
        start("ELLIPSE", "AcDbEllipse");
        out_.point(10, x, y, 0);
        // The major axis is given relative to the centre: half-length 2000, and with the ratio 0.5
        // the minor one is 1000. Parameters 0 to 2 pi make it a full ellipse.
        out_.point(11, 2000, 0, 0);
        out_.number(40, 0.5);
        out_.number(41, 0);
        out_.number(42, 6.283185307179586);
        break;
      case 2:
        start("SPLINE", "AcDbSpline");
        out_.integer(70, 8);
        out_.integer(71, 3);
        out_.integer(73, 4);
        for (int p = 0; p < 4; ++p) out_.point(10, x + p * 500.0, y + (p % 2) * 500.0, 0);
        break;
      case 3:
        start("SOLID", "AcDbTrace");
        out_.point(10, x, y, 0);
        out_.point(11, x + 500, y, 0);
        // SOLID corners go in a zigzag, not around the outline: the third lies above the first and
        // the fourth above the second. Swapping the last two would give a bow tie instead of a
        // square.
        out_.point(12, x, y + 500, 0);
        out_.point(13, x + 500, y + 500, 0);
        break;
      case 4:
        start("HATCH", "AcDbHatch");
        // The first group 10 is the elevation point; the later ones, after the loop's header, are
        // boundary vertices.
        out_.point(10, 0, 0, 0);
        out_.text(2, "SOLID");
        out_.integer(70, 1);
        out_.integer(91, 1);
        out_.integer(92, 3);  // an external polyline loop
        out_.integer(72, 0);
        // The loop is flagged closed, so its first vertex is not repeated and the count in group
        // 93 is 4.
        out_.integer(73, 1);
        out_.integer(93, 4);
        out_.number(10, x);
        out_.number(20, y);
        out_.number(10, x + 800);
        out_.number(20, y);
        out_.number(10, x + 800);
        out_.number(20, y + 800);
        out_.number(10, x);
        out_.number(20, y + 800);
        out_.integer(97, 0);
        break;
      case 5:
        start("DIMENSION", "AcDbDimension");
        out_.point(10, x, y + 1000, 0);
        out_.integer(70, 32);
        out_.text(100, "AcDbAlignedDimension");
        out_.point(13, x, y, 0);
        out_.point(14, x + 3000, y, 0);
        break;
      default:
        start("WIPEOUT", "AcDbWipeout");  // without pixel vectors: no shape, unmapped
        out_.point(10, x, y, 0);
        break;
    }
  }

  Writer out_;
  Random random_{0x9E3779B97F4A7C15ull};
  // Starts above the fixed handles 0xC and 1F used elsewhere, and is incremented at each use, so
  // no two objects share one.
  uint64_t nextHandle_ = 0x20;
};

// A high-water mark of the whole process: it never falls, even after memory is freed, so the
// moment of each call matters.
double peakMb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

// Exits with 2 for a bad command line, 1 when writing, opening, saving or editing fails, and 0
// otherwise. An option given last without its value ends in the usage message.
int main(int argc, char** argv) {
  uint32_t entities = 1000000;
  std::string keep, existing;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--entities") == 0 && i + 1 < argc) {
      entities = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
      // Setting keep as well makes the file the path to open and protects it from removal;
      // existing is what skips the writing.
      existing = keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: dxf_bench [--entities N] [--keep FILE] [--open FILE]\n");
      return 2;
    }
  }

  std::string dir, path = keep;
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dxf_benchXXXXXX";
    // mkdtemp replaces the six X's in place, so dir holds the real name only after this call.
    if (mkdtemp(dir.data()) == nullptr) {
      std::perror("dxf_bench: mkdtemp");
      return 1;
    }
    path = dir + "/plan.dxf";
  }
  const auto written = std::chrono::steady_clock::now();
  if (existing.empty()) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::perror(("dxf_bench: " + path).c_str());
      return 1;
    }
    Generator(file).write(entities);
    // Closing flushes the last buffered data, so a full disk may show only here. It must also
    // happen before the stat and the open, which would otherwise see a shortened file.
    if (std::fclose(file) != 0) {
      std::perror("dxf_bench: write");
      return 1;
    }
  }
  struct stat info {};
  stat(path.c_str(), &info);
  const double mb = static_cast<double>(info.st_size) / (1024.0 * 1024.0);
  const double writeS = std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count();
  // Taken before the open, since afterwards the earlier peak can't be recovered.
  const double baseMb = peakMb();
  std::printf("# wrote %s in %.2f s; peak before the open %.0f MB\n", path.c_str(), writeS, baseMb);

  std::string error;
  const auto start = std::chrono::steady_clock::now();
  const StatusInt status = hst::import::openDesignFile(path, &error);
  const double openS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peak = peakMb();
  if (keep.empty()) std::remove(path.c_str());  // the open drawing keeps it open for a save
  if (status != HST_SUCCESS) {
    std::fprintf(stderr, "dxf_bench: %s\n", error.c_str());
    return 1;
  }
  DgnModelRefP model = hst::model::designModels().front();
  // Counts elements of entities no kind maps, such as the wipeouts, of which a default drawing has
  // 7,142.
  size_t unmapped = 0;
  for (uint32_t pos : model->positions)
    if (hst::model::elementAt(model, pos)->type == hst::dxf::kDxfOtherType) ++unmapped;
  std::printf("dxf entities=%u mb=%.1f open_s=%.3f peak_mb=%.0f elements=%zu unmapped=%zu store_mb=%.1f\n",
              entities, mb, openS, peak, hst::model::elementCount(model), unmapped,
              static_cast<double>(model->store.size()) / (1024.0 * 1024.0));

  // SAVE as it is (a copy), then with every tenth entity given another colour.
  const std::string saved = keep.empty() ? dir + "/saved.dxf" : keep + ".saved.dxf";
  // Each save goes to the same path, and the time is stored even when the save fails. A failure
  // prints its message here, so callers only pass on the result.
  auto timedSave = [&](double* seconds) {
    const auto begin = std::chrono::steady_clock::now();
    const StatusInt result = hst::edit::writeDxfFile(saved, nullptr, &error);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (result != HST_SUCCESS) std::fprintf(stderr, "dxf_bench: %s\n", error.c_str());
    return result == HST_SUCCESS;
  };
  double unchangedS = 0, changedS = 0;
  // This has to run before the colour change, or the save would no longer be of an unchanged
  // drawing.
  bool savedOk = timedSave(&unchangedS);
  // Without a DXF source both edit rounds are skipped, and their counts and times are printed as
  // 0.
  const hst::dxf::DxfSource* source = hst::dxf::openDxfSource();
  size_t changed = 0;
  if (savedOk && source != nullptr) {
    for (size_t i = 0; i < source->entities.size(); i += 10)
      if (hst::select::selectionSet().add(model, model->positions[source->entities[i].firstElement]) ==
          HST_SUCCESS)
        ++changed;
    hst::edit::EditCount count;
    savedOk = hst::edit::changeSelection(hst::edit::Field::kColor, 5, "CHANGE COLOR 5", &count, &error) ==
                  HST_SUCCESS &&
              timedSave(&changedS);
  }
  // Then with those entities deleted, whole (every top-level element they made): the save also takes out
  // what pointed at them.
  double deletedS = 0;
  size_t deleted = 0;
  if (savedOk && source != nullptr) {
    // Drops what the colour round selected, so that the deletion covers just the elements chosen
    // below.
    hst::select::selectionSet().clear();
    for (size_t i = 0; i < source->entities.size(); i += 10) {
      // An entity's elements run from its first up to the next entity's first: with 12 and 15 they
      // are 12, 13 and 14. The last entity has no successor and runs to the end of the model.
      const size_t end =
          i + 1 < source->entities.size() ? source->entities[i + 1].firstElement : model->positions.size();
      for (size_t e = source->entities[i].firstElement; e < end; ++e) {
        const HstElementHeader& element = *hst::model::elementAtIndex(model, e);
        // Components and tag elements (type 37) are not selected themselves; only the other
        // top-level elements are.
        if ((element.flags & HST_ELEMENT_COMPLEX_COMPONENT) == 0 && element.type != 37)
          hst::select::selectionSet().add(model, model->positions[e]);
      }
      ++deleted;
    }
    hst::edit::EditCount count;
    savedOk = hst::edit::deleteSelection("DELETE", &count, &error) == HST_SUCCESS && timedSave(&deletedS);
  }
  // Clean-up comes before the result is checked, so a failed save leaves nothing behind either.
  // The saved copy goes even with --keep. rmdir removes only an empty folder, so it has to follow
  // the removal of both files.
  std::remove(saved.c_str());
  if (keep.empty()) rmdir(dir.c_str());
  if (!savedOk) return 1;
  std::printf("dxf_save changed=%zu save_s=%.3f unchanged_save_s=%.3f\n", changed, changedS, unchangedS);
  std::printf("dxf_save_deleted deleted=%zu save_s=%.3f\n", deleted, deletedS);
  return 0;
}
