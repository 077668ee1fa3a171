// The execute benchmark's drawing: a deterministic generator (fixed seed) of design-file JSON in the mix of a
// large plan (docs/benchmark.md), shared by the benchmarks that draw on the same drawing.
#pragma once

#include "random.h"

#include <cstdio>
#include <string>

namespace bench {

// Level ids run from 1 to kLevels, because the design text, level() and the execute benchmark's
// criteria all number them that way.
constexpr int kLevels = 20;  // L01 .. L20; L20 is locked
constexpr int kLockedLevel = 20;

// Builds the whole JSON text by appending to one string, with no tree in between, so each method
// has to leave the text where the next can go on. common() opens an element and ends with a comma;
// the caller adds the keys of the kind and the closing brace. The random numbers come from a
// single generator, so adding, dropping or moving a draw changes all elements after it.
class Generator {
 public:
  explicit Generator(size_t target) : target_(target), rng_(0x9E3779B97F4A7C15ull) {}

  // The design text; `count` receives the number of stored elements (components and tag elements included).
  std::string build(size_t* count) {
    // About 190 characters per element are reserved up front, so the string seldom or never has to
    // be copied to a larger block while it grows.
    out_.reserve(target_ * 190);
    out_ += "{\"format\":\"hst-design\",\"version\":1,\"active\":{\"model\":\"Default\",\"color\":1},";
    out_ += "\"models\":[{\"name\":\"Default\",\"uorPerSub\":1000,\"levels\":[";
    for (int i = 1; i <= kLevels; ++i) {
      // The longest entry, that of level 19, takes about 50 characters, so 96 leave ample room.
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s{\"id\":%d,\"name\":\"L%02d\",\"locked\":%s,\"color\":%d}",
                    i > 1 ? "," : "", i, i, i == kLockedLevel ? "true" : "false", i * 7 % 256);
      out_ += buf;
    }
    out_ += "],\"lineStyles\":[";
    for (int i = 0; i < 8; ++i)
      out_ += (i ? ",{\"number\":" : "{\"number\":") + std::to_string(i) + ",\"name\":\"S" +
              std::to_string(i) + "\"}";
    // The set and tag names declared here are the ones topLevel() writes into the tags of cells;
    // the two places must agree.
    out_ +=
        "],\"tagSets\":[{\"name\":\"PART\",\"tags\":[{\"name\":\"NUMBER\",\"type\":\"int32\"},"
        "{\"name\":\"MAKER\",\"type\":\"string\"}]}],\"elements\":[";
    bool first = true;
    // The target is a lower bound. An element is finished once begun, so a cell with six
    // components and two tags, started at target - 1, ends 8 over. That is why the real number
    // goes back through `count`.
    while (stored_ < target_) {
      if (!first) out_ += ',';
      first = false;
      topLevel();
    }
    out_ += "]}]}";
    *count = stored_;
    // The text is moved out while stored_ keeps its value, so a Generator serves for one build.
    return std::move(out_);
  }

 private:
  // Coordinates run from -1000000 to 999999.
  int coord() { return rng_.below(2000000) - 1000000; }
  void point() { out_ += '[' + std::to_string(coord()) + ',' + std::to_string(coord()) + ']'; }
  void points(int n) {
    out_ += "\"points\":[";
    for (int i = 0; i < n; ++i) {
      if (i) out_ += ',';
      point();
    }
    out_ += ']';
  }
  // Most elements use a handful of colours, as drawings do; the rest spread over all 256.
  int colour() { return rng_.chance(50) ? rng_.below(8) : rng_.below(256); }

  // The keys every element has; `component` elements take "bycell" symbology now and then.
  void common(const char* kind, bool component, int level, bool fillable) {
    // Components pass through here as well as top-level elements, so both are counted. Tag
    // elements do not, and topLevel() adds them itself.
    ++stored_;
    out_ += "{\"kind\":\"";
    out_ += kind;
    out_ += "\",\"level\":" + std::to_string(level);
    if (component && rng_.chance(20))
      out_ += ",\"color\":\"bycell\"";
    else
      out_ += ",\"color\":" + std::to_string(colour());
    out_ += ",\"style\":" + std::to_string(rng_.below(8)) + ",\"weight\":" + std::to_string(rng_.below(16));
    out_ += ",\"class\":" + std::to_string(rng_.below(4));
    // The words are collected first so that an element without properties gets no "properties" key
    // at all.
    std::string props;
    auto prop = [&props](const char* word) {
      props += (props.empty() ? "\"" : ",\"") + std::string(word) + "\"";
    };
    if (rng_.chance(10)) prop("new");
    if (rng_.chance(15)) prop("modified");
    if (rng_.chance(2)) prop("locked");
    if (rng_.chance(3)) prop("viewIndependent");
    if (rng_.chance(3)) prop("nonSnappable");
    if (fillable && rng_.chance(30)) prop("filled");
    if (!props.empty()) out_ += ",\"properties\":[" + props + "]";
    // The trailing comma obliges the caller to write at least one more key before it closes the
    // object.
    out_ += ',';
  }
  int level() { return 1 + rng_.below(kLevels); }

  // `roll` picks the kind: below 50 a line, below 70 an arc, otherwise a shape. topLevel() passes
  // 0, 60 or 90 to force one of them, while components() passes a random roll.
  void simple(int roll, bool component, int lvl) {
    if (roll < 50) {
      common("line", component, lvl, false);
      points(2);
      if (rng_.chance(5)) out_ += ",\"linkages\":[{\"id\":1000,\"data\":[1,2]}]";
    } else if (roll < 70) {
      common("arc", component, lvl, false);
      out_ += "\"center\":";
      point();
      out_ += ",\"radius\":" + std::to_string(100 + rng_.below(5000)) +
              ",\"start\":" + std::to_string(rng_.below(360)) + ",\"sweep\":90";
    } else {
      common("shape", component, lvl, true);
      points(4);
    }
    out_ += '}';
  }

  void text(bool component, int lvl) {
    // The benchmark's criterion "Room 1" is a substring test, so of the numbers 0 to 299 it
    // matches 1, 10 to 19 and 100 to 199, which is 111 of them.
    static const char* const kWords[] = {"Room ", "Door D", "Window W", "Note ", "Grid "};
    common("text", component, lvl, false);
    out_ += "\"string\":\"";
    out_ += kWords[rng_.below(5)];
    // Heights are 200, 250, 300 or 350.
    out_ += std::to_string(rng_.below(300)) + "\",\"height\":" + std::to_string(200 + 50 * rng_.below(4)) +
            ",\"font\":" + std::to_string(rng_.below(3)) + ",\"origin\":";
    point();
    out_ += '}';
  }

  void components(int n, int lvl) {
    // The leading comma means that the caller must have written a key just before, without a comma
    // after it.
    out_ += ",\"components\":[";
    for (int i = 0; i < n; ++i) {
      if (i) out_ += ',';
      // Some components draw a level of their own, so a level criterion can match a cell through a
      // component when the cell's own level does not.
      simple(rng_.below(100), true, rng_.chance(80) ? lvl : level());
    }
    out_ += ']';
  }

  // One top-level element, in the mix of kinds: 40% lines, 15% line strings and shapes, 10% arcs, 10%
  // ellipses, 10% text, 5% text nodes, 5% cells, the rest curves, B-splines, dimensions, multi-lines, solids.
  void topLevel() {
    int roll = rng_.below(100);
    int lvl = level();
    if (roll < 40) {
      simple(0, false, lvl);
    } else if (roll < 48) {
      common("lineString", false, lvl, false);
      points(3 + rng_.below(4));
      out_ += '}';
    } else if (roll < 55) {
      simple(90, false, lvl);
    } else if (roll < 65) {
      simple(60, false, lvl);
    } else if (roll < 75) {
      common("ellipse", false, lvl, true);
      out_ += "\"center\":";
      point();
      out_ += ",\"radii\":[" + std::to_string(200 + rng_.below(3000)) + ',' +
              std::to_string(100 + rng_.below(200)) + "]}";
    } else if (roll < 85) {
      text(false, lvl);
    } else if (roll < 90) {
      common("textNode", false, lvl, false);
      // The array is written here and not by components(), since its members are texts. The lines
      // keep the level of the node.
      out_ += "\"height\":250,\"components\":[";
      // One to three lines, so the node never has an empty component list.
      int lines = 1 + rng_.below(3);
      for (int i = 0; i < lines; ++i) {
        if (i) out_ += ',';
        text(true, lvl);
      }
      out_ += "]}";
    } else if (roll < 95) {
      common("cell", false, lvl, false);
      out_ += "\"name\":\"C" + std::to_string(rng_.below(40)) + "\",\"origin\":";
      point();
      components(2 + rng_.below(5), lvl);
      if (rng_.chance(10)) {
        out_ +=
            ",\"tags\":[{\"set\":\"PART\",\"tag\":\"NUMBER\",\"value\":" + std::to_string(rng_.below(1000)) +
            "},{\"set\":\"PART\",\"tag\":\"MAKER\",\"value\":\"ACME\"}]";
        // The two tags are stored as elements of their own but do not go through common(). Without
        // this the count would fall short and the benchmark would stop on the difference.
        stored_ += 2;
      }
      out_ += '}';
    } else if (roll == 95) {
      common("curve", false, lvl, false);
      points(4);
      out_ += '}';
    } else if (roll == 96) {
      common("bspline", false, lvl, false);
      out_ += "\"order\":4,\"poles\":[";
      for (int i = 0; i < 5; ++i) {
        if (i) out_ += ',';
        point();
      }
      out_ += "]}";
    } else if (roll == 97) {
      common("dimension", false, lvl, false);
      points(3);
      out_ += '}';
    } else if (roll == 98) {
      common("multiLine", false, lvl, false);
      points(3);
      out_ += ",\"offsets\":[-50,50]}";
    } else {
      common("solid", false, lvl, false);
      // This key also uses up the comma left by common(), so that components() can start with its
      // own.
      out_ += "\"surfaceType\":0";
      components(2, lvl);
      out_ += '}';
    }
  }

  size_t target_;
  size_t stored_ = 0;
  Random rng_;
  std::string out_;
};

}  // namespace bench
