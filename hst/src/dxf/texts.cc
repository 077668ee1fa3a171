// The text entities of the DXF import: TEXT, ATTDEF, MTEXT, MULTILEADER and TOLERANCE.
#include "dxf/importer.h"

#include "model/element_kinds.h"

#include <cmath>

namespace hst::dxf {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

void Importer::onText(const Entity& e, const Xform& x, int, bool topLevel) {
  textEntity(e.main, x, topLevel, 1);
}

// ATTDEF in the model space (one in a block is not drawn): its tag (2), placed as a TEXT.
void Importer::onAttdef(const Entity& e, const Xform& x, int, bool topLevel) {
  textEntity(e.main, x, topLevel, 2);
}

// TEXT and the like: a text of the string of group `stringCode` at 10, height 40, width factor 41 and
// rotation 50.
void Importer::textEntity(const Record& r, const Xform& x, bool topLevel, int stringCode) {
  double height = fin(r.number(40, 1) * x.scale());
  if (!(height > 0)) height = 1;
  const Point origin = at(x, pointOf(r, 10));
  decodeText(codec_, r.text(stringCode), &scratch_);
  text(common(r, topLevel), origin, height, r.number(41, 1), x.angle(r.number(50, 0)), scratch_);
}

void Importer::onMtext(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::string all;
  for (const Group* g = r.begin; g != r.end; ++g)
    if (g->code == 3 || g->code == 1) all.append(g->text);
  double height = fin(r.number(40, 1) * x.scale());
  if (!(height > 0)) height = 1;
  double rotation = r.number(50, 0);
  if (r.find(11) != nullptr) rotation = std::atan2(r.number(21, 0), r.number(11, 1)) * 180 / kPi;
  rotation = x.angle(rotation);
  double factor = r.number(44, 1);
  if (!(factor > 0)) factor = 1;
  const double spacing = fin(height * 5 / 3 * factor);
  const Point origin = at(x, pointOf(r, 10));
  model::kinds::TextNodeBody node{};
  node.origin = origin;
  node.width = height;
  node.height = height;
  node.rotationDeg = rotation;
  node.lineSpacing = spacing;
  const uint32_t pos = put(common(r, topLevel), model::kinds::kTextNode, 0,
                           [&](std::vector<uint8_t>& out) { model::kinds::encodeFixed(out, node); });
  b_.openComponents(pos);
  const double rad = rotation * kPi / 180;
  const std::vector<std::string> lines = mtextLines(codec_, all);
  for (size_t i = 0; i < lines.size() && !full(); ++i) {
    // Each line stands one spacing below the one before, across the node's direction.
    const double down = spacing * static_cast<double>(i);
    const Point lineAt{fin(origin.x + down * std::sin(rad)), fin(origin.y - down * std::cos(rad)), origin.z};
    text(common(r, false), lineAt, height, 1, rotation, lines[i]);
  }
  b_.closeComponents();
}

// MULTILEADER: a line string per leader line (its vertices, the point where it lands and the dogleg), then
// a text per line of its text. Everything is read from the context data ("300 CONTEXT_DATA{" to "301 }"),
// whose leaders are "302 LEADER{" ... "303 }" and leader lines "304 LEADER_LINE{" ... "305 }". The first
// element takes the handle, the others fresh ids.
void Importer::onMultileader(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::vector<std::vector<Point>> lines;
  size_t leaderFirstLine = 0;
  bool inContext = false, inLeader = false, inLine = false;
  Point landing{}, dogleg{};
  bool hasLanding = false;
  double doglegLength = 0;
  std::string_view textString;
  Point textAt{};
  double height = 0, rotation = 0;
  auto setCoordinate = [](Point& p, int code, int base, double v) {
    (code == base ? p.x : code == base + 10 ? p.y : p.z) = v;
  };
  for (const Group* g = r.begin; g != r.end; ++g) {
    const int c = g->code;
    if (c == 300 && trim(g->text) == "CONTEXT_DATA{") {
      inContext = true;
    } else if (!inContext) {
      continue;
    } else if (c == 302 && trim(g->text) == "LEADER{") {
      inLeader = true;
      leaderFirstLine = lines.size();
      hasLanding = false;
      doglegLength = 0;
      dogleg = Point{};
    } else if (c == 304 && inLeader && trim(g->text) == "LEADER_LINE{") {
      inLine = true;
      lines.emplace_back();
    } else if (c == 305 && inLine) {
      inLine = false;
    } else if (c == 303 && inLeader) {
      // The leader's lines run on to where it lands, and along its dogleg.
      const double length = std::hypot(dogleg.x, dogleg.y, dogleg.z);
      for (size_t i = leaderFirstLine; i < lines.size() && hasLanding; ++i) {
        lines[i].push_back(landing);
        if (doglegLength > 0 && length > 0)
          lines[i].push_back(Point{landing.x + dogleg.x / length * doglegLength,
                                   landing.y + dogleg.y / length * doglegLength,
                                   landing.z + dogleg.z / length * doglegLength});
      }
      inLeader = false;
    } else if (c == 301 && !inLeader) {
      break;  // the end of the context data
    } else if (inLine) {
      if (c == 10) lines.back().emplace_back();
      if ((c == 10 || c == 20 || c == 30) && !lines.back().empty())
        setCoordinate(lines.back().back(), c, 10, g->number);
    } else if (inLeader) {
      if (c == 10 || c == 20 || c == 30) {
        setCoordinate(landing, c, 10, g->number);
        hasLanding = true;
      } else if (c == 11 || c == 21 || c == 31) {
        setCoordinate(dogleg, c, 11, g->number);
      } else if (c == 40) {
        doglegLength = g->number;
      }
    } else if (c == 304) {
      textString = g->text;
    } else if (c == 12 || c == 22 || c == 32) {
      setCoordinate(textAt, c, 12, g->number);
    } else if (c == 41) {
      height = g->number;
    } else if (c == 42) {
      rotation = g->number * 180 / kPi;
    }
  }
  size_t written = 0;  // the first element written takes the handle
  for (const std::vector<Point>& line : lines) {
    if (full()) break;
    if (line.size() < 2) continue;
    placed_.clear();
    for (const Point& p : line) placed_.push_back(at(x, p));
    const bool first = written++ == 0;
    put(common(r, topLevel && first), model::kinds::kLineString, 0,
        [&](std::vector<uint8_t>& out) { model::kinds::encodePoints(out, placed_.data(), placed_.size()); });
  }
  if (!trim(textString).empty()) {
    height = fin(height * x.scale());
    if (!(height > 0)) height = 1;
    const double spacing = fin(height * 5 / 3);
    rotation = x.angle(rotation);
    const double rad = rotation * kPi / 180;
    const Point origin = at(x, textAt);
    const std::vector<std::string> texts = mtextLines(codec_, textString);
    for (size_t i = 0; i < texts.size() && !full(); ++i) {
      // Each line stands one spacing below the one before, as in an MTEXT.
      const double down = spacing * static_cast<double>(i);
      const Point lineAt{fin(origin.x + down * std::sin(rad)), fin(origin.y - down * std::cos(rad)),
                         origin.z};
      const bool first = written++ == 0;
      text(common(r, topLevel && first), lineAt, height, 1, rotation, texts[i]);
    }
  }
  if (written == 0) return other(r, topLevel);
}

// TOLERANCE: a text at 10 along the direction 11 of its string (1): its frames ("%%v") as "|", its lines
// ("^J") joined by a blank, formatting codes dropped; height $DIMTXT (1 when the header gives none).
void Importer::onTolerance(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::string raw(r.text(1));
  replaceAll(raw, "%%v", "|");
  replaceAll(raw, "%%V", "|");
  replaceAll(raw, "^J", "\\P");
  std::string joined;
  for (const std::string& line : mtextLines(codec_, raw)) joined += (joined.empty() ? "" : " ") + line;
  double height = fin((dimText_ > 0 ? dimText_ : 1) * x.scale());
  if (!(height > 0)) height = 1;
  const double rotation = x.angle(std::atan2(r.number(21, 0), r.number(11, 1)) * 180 / kPi);
  text(common(r, topLevel), at(x, pointOf(r, 10)), height, 1, rotation, joined);
}

}  // namespace hst::dxf
