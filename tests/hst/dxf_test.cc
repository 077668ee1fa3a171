// The DXF import: tables, each mapped entity kind with its element fields, cells with tags, and the bad
// inputs with the file and line in their messages.
#include <hst/element.h>

#include "design/reader.h"
#include "dxf/dxf.h"
#include "element_list.h"
#include "import/import.h"
#include "model/design.h"
#include "model/design_builder.h"
#include "model/element_kinds.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace kinds = hst::model::kinds;

// The fixture directory ends in a slash, so tests append a bare file name. The same joined path is
// the prefix that error messages are compared with further down.
const std::string kDxf = std::string(HST_TEST_FIXTURES) + "/dxf/";

// Open models are state of the whole process, so the tests share them through `designModels()`
// rather than owning a model. The helpers work on positions, which are byte offsets into the
// model's element store. A pointer or position taken from one drawing must not be used after the
// next open.
class DxfTest : public ::testing::Test {
 protected:
  // Clearing before as well as after keeps a test independent of whatever ran earlier in the
  // process, and lets it take the front model as the drawing it has just opened.
  void SetUp() override { hst::model::resetModels(); }
  void TearDown() override { hst::model::resetModels(); }

  // Goes through the general import entry point, so it also covers the choice of reader by file
  // extension. It returns a value, and gtest's ASSERT macros need a void function, so a failure is
  // recorded with EXPECT and the error text is added to the report.
  static DgnModelRefP open(const std::string& path) {
    std::string error;
    EXPECT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
    return hst::model::designModels().front();
  }

  // The positions of the elements that are neither components nor tags, in file order.
  static std::vector<uint32_t> topLevel(DgnModelRefP model) {
    // The step is `complexEndPosition`, which jumps over a complex element together with its
    // components, so the loop does not visit components. Tags are separate elements on the same
    // level as their hosts and have to be filtered out by type.
    std::vector<uint32_t> out;
    for (uint32_t pos = 0; pos < hst::model::endPosition(model);
         pos = hst::model::complexEndPosition(model, pos))
      if (hst::model::elementAt(model, pos)->type != hst::model::kinds::kTag) out.push_back(pos);
    return out;
  }

  // The components right under the complex element at `pos`.
  static std::vector<uint32_t> components(DgnModelRefP model, uint32_t pos) {
    // `nextPosition` steps inside the complex element to its first component, while the loop's
    // step leaps over nested complex elements whole. Grandchildren are therefore left out: a cell
    // holding a cell of two lines gives one position. For a simple element the next position is
    // already the end, and the result is empty.
    std::vector<uint32_t> out;
    const uint32_t end = hst::model::complexEndPosition(model, pos);
    for (uint32_t at = hst::model::nextPosition(model, pos); at < end;
         at = hst::model::complexEndPosition(model, at))
      out.push_back(at);
    return out;
  }

  // Gives the typed fixed part of an element. The reference points into the model's store, or at a
  // zero value when the body cannot be read, so it is valid while that model stays open and
  // unchanged.
  template <typename T>
  static const T& bodyAt(DgnModelRefP model, uint32_t pos) {
    // `sizeWords` counts 16-bit words, header included; twice that is the byte size which bounds
    // the body lookup.
    const HstElementHeader* e = hst::model::elementAt(model, pos);
    const T* b = hst::model::kinds::body<T>(e, e->sizeWords * 2u);
    EXPECT_NE(b, nullptr);
    // Static, because a reference to it is returned. With a null body the test has already failed
    // at the EXPECT above, and the zero value lets the remaining checks run instead of
    // dereferencing null.
    static const T zero{};
    return b != nullptr ? *b : zero;
  }

  static std::string text(DgnModelRefP model, uint32_t pos) {
    const HstElementHeader* e = hst::model::elementAt(model, pos);
    const char* t = hst::model::kinds::elementText(e, e->sizeWords * 2u);
    return t != nullptr ? t : "<none>";
  }
};

// The expected weights below are compared with these two as well, so the tests rely on colour and
// weight using the same by-level and by-cell values. Styles are signed and have their own
// constants.
constexpr uint32_t kByLevel = HST_COLOR_BYLEVEL;
constexpr uint32_t kByCell = HST_COLOR_BYCELL;

// Level ids count from 1 in the order the layers are met. "Stairs" is the layer that the table
// lacks and an entity names: it is added after the table's layers, with colour 7 and unlocked.
TEST_F(DxfTest, TablesBecomeLevelsAndLineStyles) {
  DgnModelRefP model = open(kDxf + "entities.dxf");
  struct Row {
    uint32_t id;
    const char* name;
    bool locked;
    uint32_t color;
  };
  const Row rows[] = {
      {1, "0", false, 7}, {2, "Walls", true, 1}, {3, "Doors", false, 3}, {4, "Stairs", false, 7}};
  ASSERT_EQ(model->levels.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(model->levels[i].id, rows[i].id);
    EXPECT_EQ(model->levels[i].name, rows[i].name);
    EXPECT_EQ(model->levels[i].locked, rows[i].locked);
    EXPECT_EQ(model->levels[i].color, rows[i].color);
  }
  // Line style numbers count from 0, unlike level ids. The LINE with handle 1A in the next test
  // refers to DASHED by this number 1.
  ASSERT_EQ(model->lineStyles.size(), 2u);
  EXPECT_EQ(model->lineStyles[0].number, 0);
  EXPECT_EQ(model->lineStyles[0].name, "Continuous");
  EXPECT_EQ(model->lineStyles[1].number, 1);
  EXPECT_EQ(model->lineStyles[1].name, "DASHED");
}

TEST_F(DxfTest, EachEntityBecomesItsElement) {
  DgnModelRefP model = open(kDxf + "entities.dxf");
  // One row per top-level element in file order. The types are written as plain numbers, so a
  // changed value of a kind constant shows up here and not just in the code that uses the
  // constant.
  struct Row {
    uint64_t handle;
    uint16_t type;
    uint32_t level;
    uint32_t color;
    int32_t style;
    uint32_t weight;
    size_t components;
  };
  const int32_t byLevelStyle = HST_STYLE_BYLEVEL;
  // A weight is the index, from 0, in DXF's list of lineweights: 0, 0.05, 0.09, 0.13, 0.15, 0.18,
  // 0.20, 0.25, 0.30 mm and so on. 0.25 mm is thus 7 and 0.30 mm is 8. BYLAYER and BYBLOCK are
  // kept as markers and not resolved to a number, while DEFAULT is resolved on import.
  const Row rows[] = {
      {0x1A, 3, 2, 3, 1, 7, 0},                              // LINE: DASHED, 0.25 mm
      {0x1B, 3, 1, kByLevel, byLevelStyle, kByLevel, 0},     // POINT
      {0x1C, 4, 1, kByLevel, byLevelStyle, kByLevel, 0},     // open LWPOLYLINE, all BYLAYER
      {0x1D, 6, 1, kByLevel, HST_STYLE_BYCELL, kByCell, 0},  // closed: BYBLOCK
      {0x1E, 12, 1, kByLevel, byLevelStyle, 7,
       2},  // bulged open: DEFAULT weight, $LWDEFAULT 25 when not given
      {0x1F, 14, 1, kByLevel, byLevelStyle, 8, 2},                              // bulged closed: 0.30 mm
      {0x20, 15, 3, kByLevel, byLevelStyle, kByLevel, 0},                       // CIRCLE
      {0x21, 16, 1, kByLevel, byLevelStyle, kByLevel, 0},                       // ARC
      {0x22, 15, 1, kByLevel, byLevelStyle, kByLevel, 0},                       // full ELLIPSE
      {0x23, 16, 1, kByLevel, byLevelStyle, kByLevel, 0},                       // partial ELLIPSE
      {0x24, 17, 1, kByLevel, byLevelStyle, kByLevel, 0},                       // TEXT
      {0x25, 7, 1, kByLevel, byLevelStyle, kByLevel, 2},                        // MTEXT of two lines
      {0x26, 2, 2, kByLevel, byLevelStyle, kByLevel, 2},                        // INSERT
      {0x2B, 2, 2, kByLevel, byLevelStyle, kByLevel, 2},                        // rotated INSERT
      {0x2F, hst::dxf::kDxfOtherType, 3, kByLevel, byLevelStyle, kByLevel, 0},  // HATCH: not mapped yet
      {0x30, 27, 1, kByLevel, byLevelStyle, kByLevel, 0},                       // SPLINE
      {0x31, 6, 1, kByLevel, byLevelStyle, kByLevel, 0},                        // 2D SOLID
      {0x32, 6, 4, kByLevel, byLevelStyle, kByLevel, 0},  // closed POLYLINE on a layer not in the table
  };
  std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    // The trace prints the handle in decimal, so handle 1A of the drawing appears as 26.
    SCOPED_TRACE("handle " + std::to_string(row.handle));
    const HstElementHeader* e = hst::model::elementAt(model, top[i]);
    // The DXF handle is taken over as the element id. The lookup by id must lead back to the
    // position that the walk through the store found, which ties the id index to the store.
    EXPECT_EQ(e->elementId, row.handle);
    EXPECT_EQ(hst::model::findElementById(model, row.handle), top[i]);
    EXPECT_EQ(e->type, row.type);
    EXPECT_EQ(e->level, row.level);
    EXPECT_EQ(e->color, row.color);
    EXPECT_EQ(e->style, row.style);
    EXPECT_EQ(e->weight, row.weight);
    EXPECT_EQ(components(model, top[i]).size(), row.components);
    // Made-up elements (components) get ids above the largest handle.
    for (uint32_t part : components(model, top[i]))
      EXPECT_GT(hst::model::elementAt(model, part)->elementId, 0x36u);
  }
}

TEST_F(DxfTest, Geometry) {
  DgnModelRefP model = open(kDxf + "entities.dxf");
  std::vector<uint32_t> top = topLevel(model);
  // The indexes used below are those of the rows in the previous test. The size is asserted first
  // because a missing element would shift or overrun the later accesses.
  ASSERT_EQ(top.size(), 18u);

  // A POINT is stored as a line whose two ends coincide; reading x from the start and z from the
  // end touches both.
  const auto& point = bodyAt<kinds::LineBody>(model, top[1]);
  EXPECT_EQ(point.start.x, 5);
  EXPECT_EQ(point.end.z, 7);

  // Bulge 1 from (0,0) to (2,0): the lower half circle about (1,0), counter-clockwise from 180 degrees.
  std::vector<uint32_t> parts = components(model, top[4]);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(hst::model::elementAt(model, parts[0])->type, hst::model::kinds::kArc);
  const auto& arc = bodyAt<kinds::ArcBody>(model, parts[0]);
  EXPECT_NEAR(arc.center.x, 1, 1e-9);
  EXPECT_NEAR(arc.center.y, 0, 1e-9);
  // A bulge is the tangent of a quarter of the arc's angle. Bulge 1 is the tangent of 45 degrees,
  // hence a sweep of 180, and with a chord of 2 the radius is 1.
  EXPECT_NEAR(arc.primaryRadius, 1, 1e-9);
  EXPECT_NEAR(arc.startDeg, 180, 1e-9);
  EXPECT_NEAR(arc.sweepDeg, 180, 1e-9);
  // The second segment has no bulge and stays a line. Both segments sit behind the complex
  // string's header, and the component flag tells them from top-level elements.
  EXPECT_EQ(hst::model::elementAt(model, parts[1])->type, hst::model::kinds::kLine);
  EXPECT_NE(hst::model::elementAt(model, parts[1])->flags & HST_ELEMENT_COMPLEX_COMPONENT, 0);

  // A circle is an ellipse element with equal radii, not a kind of its own.
  const auto& circle = bodyAt<kinds::EllipseBody>(model, top[6]);
  EXPECT_EQ(circle.center.x, 3);
  EXPECT_EQ(circle.primaryRadius, 2.5);
  EXPECT_EQ(circle.secondaryRadius, 2.5);

  const auto& arcBody = bodyAt<kinds::ArcBody>(model, top[7]);
  // DXF gives a start and an end angle, whereas the element holds a start and a sweep. From 270 to
  // 90 the difference is -180, so a full turn is added: 90 - 270 + 360 = 180.
  EXPECT_EQ(arcBody.startDeg, 270);
  EXPECT_EQ(arcBody.sweepDeg, 180);  // through 0 degrees

  const auto& ellipse = bodyAt<kinds::EllipseBody>(model, top[8]);
  // DXF describes an ellipse by the vector of its major axis and a ratio. The element holds two
  // radii and a rotation instead: 4 and 2 for a ratio of 0.5, and 90 degrees for a major axis
  // along y.
  EXPECT_EQ(ellipse.primaryRadius, 4);
  EXPECT_EQ(ellipse.secondaryRadius, 2);
  EXPECT_NEAR(ellipse.rotationDeg, 90, 1e-9);
  EXPECT_NEAR(bodyAt<kinds::ArcBody>(model, top[9]).sweepDeg, 90, 1e-9);

  // Text in the store is UTF-8, where the degree sign takes the two bytes C2 B0.
  EXPECT_EQ(text(model, top[10]), "Room \xC2\xB0 12");
  EXPECT_EQ(bodyAt<kinds::TextBody>(model, top[10]).rotationDeg, 30);
  parts = components(model, top[11]);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(text(model, parts[0]), "First line");
  // The C++ literal stands for a single backslash in the stored text, so a backslash that belongs
  // to the text survives the reading of MTEXT's own backslash codes.
  EXPECT_EQ(text(model, parts[1]), "Second \\ line");
  EXPECT_LT(bodyAt<kinds::TextBody>(model, parts[1]).origin.y,
            bodyAt<kinds::TextBody>(model, parts[0]).origin.y);

  // The order is the degree plus one, so a cubic has order 4. Four poles are the fewest a curve of
  // that order can have.
  EXPECT_EQ(bodyAt<kinds::BsplineCurveBody>(model, top[15]).order, 4u);
  EXPECT_EQ(bodyAt<kinds::BsplineCurveBody>(model, top[15]).poleCount, 4u);
  const HstElementHeader* solid = hst::model::elementAt(model, top[16]);
  EXPECT_NE(solid->properties & HST_PROP_FILLED, 0);
  EXPECT_EQ(bodyAt<kinds::PointsBody>(model, top[16]).count, 4u);
  EXPECT_EQ(bodyAt<kinds::PointsBody>(model, top[17]).count, 3u);
}

// Covers entities whose elements need a larger body: dimensions, multilines, meshes, rasters and
// hatches. A HATCH makes one top-level element for each loop, so the number of elements can exceed
// the number of entities.
TEST_F(DxfTest, MoreKinds) {
  DgnModelRefP model = open(kDxf + "more_kinds.dxf");
  struct Row {
    uint64_t handle;
    uint16_t type;
  };
  // Handle 0 marks an element the import made up, whose id is not fixed here. It is the second
  // loop of the HATCH with handle 48: the first loop keeps the handle and the second gets a fresh
  // id.
  const Row rows[] = {{0x40, hst::model::kinds::kDimension},
                      {0x41, hst::model::kinds::kMultiLine},
                      {0x42, hst::model::kinds::kSolid},
                      {0x43, hst::model::kinds::kSurface},
                      {0x44, hst::model::kinds::kMesh},
                      {0x45, hst::model::kinds::kMesh},
                      {0x46, hst::model::kinds::kRasterAttachment},
                      {0x48, hst::model::kinds::kShape},
                      {0, hst::model::kinds::kComplexShape},
                      {0x47, hst::dxf::kDxfOtherType}};
  std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("handle " + std::to_string(rows[i].handle));
    if (rows[i].handle != 0) {
      EXPECT_EQ(hst::model::elementAt(model, top[i])->elementId, rows[i].handle);
    }
    EXPECT_EQ(hst::model::elementAt(model, top[i])->type, rows[i].type);
  }
  EXPECT_EQ(bodyAt<kinds::DimensionBody>(model, top[0]).count, 3u);
  EXPECT_EQ(bodyAt<kinds::MultiLineBody>(model, top[1]).pointCount, 3u);
  // Two triangles of a MESH: 4 + 4 indices with their ends; one polyface face of three.
  EXPECT_EQ(bodyAt<kinds::MeshBody>(model, top[4]).vertexCount, 4u);
  EXPECT_EQ(bodyAt<kinds::MeshBody>(model, top[4]).indexCount, 8u);
  EXPECT_EQ(bodyAt<kinds::MeshBody>(model, top[5]).vertexCount, 3u);
  EXPECT_EQ(bodyAt<kinds::MeshBody>(model, top[5]).indexCount, 4u);
  EXPECT_EQ(text(model, top[6]), "plan.png");
  EXPECT_EQ(bodyAt<kinds::RasterAttachmentBody>(model, top[6]).width, 320);
  EXPECT_EQ(bodyAt<kinds::RasterAttachmentBody>(model, top[6]).height, 240);
  // The HATCH: its outer loop a filled shape, the round island a filled complex shape marked as a hole.
  const HstElementHeader* outer = hst::model::elementAt(model, top[7]);
  const HstElementHeader* island = hst::model::elementAt(model, top[8]);
  // The mask keeps both bits, so this one comparison demands that "filled" is set and "hole" is
  // clear.
  EXPECT_EQ(outer->properties & (HST_PROP_FILLED | HST_PROP_HOLE), HST_PROP_FILLED);
  EXPECT_EQ(island->properties & (HST_PROP_FILLED | HST_PROP_HOLE), HST_PROP_FILLED | HST_PROP_HOLE);
  EXPECT_GT(island->elementId, 0x50u);
  // The round island stays a complex shape even though a single full arc bounds it; the arc is the
  // one component, with a sweep of 360 rather than 0.
  EXPECT_EQ(components(model, top[8]).size(), 1u);
  EXPECT_EQ(bodyAt<kinds::ArcBody>(model, components(model, top[8])[0]).sweepDeg, 360);
}

// Declared here because the spline test below uses it, ahead of its definition further down.
std::string dxfText(const std::vector<std::pair<int, std::string>>& blocks,
                    const std::vector<std::pair<int, std::string>>& entities);

// The points that follow the fixed body T of the element at `pos` (poles, vertices).
template <typename T>
std::vector<hst::model::kinds::Point3> pointsAfter(DgnModelRefP model, uint32_t pos, size_t count) {
  // `count` has to be the pole or point count from the same element's body, since exactly that
  // many points are read after it. If the element has no body of type T, the points stay at zero.
  const HstElementHeader* e = hst::model::elementAt(model, pos);
  const auto* body = reinterpret_cast<const uint8_t*>(hst::model::kinds::body<T>(e, e->sizeWords * 2u));
  std::vector<kinds::Point3> points(count);
  if (body != nullptr)
    std::memcpy(points.data(), body + sizeof(T), count * sizeof(hst::model::kinds::Point3));
  return points;
}

// The B-spline of `order` over `poles` with the uniform clamped knots a B-spline element implies, at t in
// [0, 1], by de Boor's algorithm: a check apart from the import's own arithmetic.
hst::model::kinds::Point3 bsplineAt(const std::vector<hst::model::kinds::Point3>& poles, int order,
                                    double t) {
  // `n` is the number of poles and `p` the degree. The algorithm needs at least p + 1 poles,
  // because a smaller number gives no span to evaluate.
  const int n = static_cast<int>(poles.size()), p = order - 1;
  // Clamped means that the first p + 1 knots are 0 and the last p + 1 are 1, which makes the curve
  // start and end on its end poles. With 6 poles of order 4 the knots are 0 0 0 0 1/3 2/3 1 1 1 1.
  auto knot = [&](int i) { return i <= p ? 0.0 : i >= n ? 1.0 : double(i - p) / double(n - p); };
  // Looks for the last knot at or below t. The search stops at n - 1, so that t = 1 falls into the
  // last span that has a length and not into the repeated end knots. With 6 poles of order 4, t =
  // 0.5 passes 1/3 but not 2/3 and gives span 4.
  int span = p;
  while (span + 1 < n && knot(span + 1) <= t) ++span;
  // Just the p + 1 poles up to index `span` shape the curve at t; for span 4 and degree 3 those
  // are poles 1 to 4.
  std::vector<hst::model::kinds::Point3> d(poles.begin() + (span - p), poles.begin() + span + 1);
  // Each round blends neighbouring points in place. `j` runs downwards because d[j] needs d[j - 1]
  // from the round before; running upwards would read a value already overwritten.
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const int i = j + span - p;
      // The divisor cannot be zero here: i is at most `span` and i + p + 1 - r is at least span +
      // 1, so the two knots enclose the span found above, which has a length.
      const double a = (t - knot(i)) / (knot(i + p + 1 - r) - knot(i));
      d[size_t(j)] = hst::model::kinds::Point3{(1 - a) * d[size_t(j - 1)].x + a * d[size_t(j)].x,
                                               (1 - a) * d[size_t(j - 1)].y + a * d[size_t(j)].y,
                                               (1 - a) * d[size_t(j - 1)].z + a * d[size_t(j)].z};
    }
  // After p rounds the last entry has absorbed the other poles and is the point on the curve.
  return d[size_t(p)];
}

// The distance from `point` to the curve: sampled, then refined around the nearest sample.
double distanceToCurve(const std::vector<hst::model::kinds::Point3>& poles, int order,
                       const hst::model::kinds::Point3& point) {
  // The search interval reaches one sample beyond the nearest one and so can leave [0, 1] at the
  // ends of the curve. Clamping holds the evaluation at the end point there.
  auto distance = [&](double t) {
    const hst::model::kinds::Point3 q = bsplineAt(poles, order, std::clamp(t, 0.0, 1.0));
    return std::hypot(q.x - point.x, q.y - point.y, q.z - point.z);
  };
  // The number of samples grows with the number of poles, since a curve with more poles can come
  // near the same point in more places. A fixed number could settle on the wrong branch.
  const int samples = 20 * static_cast<int>(poles.size());
  int nearest = 0;
  for (int i = 1; i <= samples; ++i)
    if (distance(double(i) / samples) < distance(double(nearest) / samples)) nearest = i;
  // The minimum is taken to lie between the two neighbours of the nearest sample, and the
  // refinement below assumes a single minimum in that interval.
  double low = double(nearest - 1) / samples, high = double(nearest + 1) / samples;
  // A ternary search: two inner points split the interval in thirds, and the outer third beside
  // the farther one is dropped. Two thirds remain after each step, so 60 steps shrink the interval
  // by a factor of about 3e-11, enough for the tolerance of 1e-9 used below.
  for (int step = 0; step < 60; ++step) {
    const double a = low + (high - low) / 3, b = high - (high - low) / 3;
    (distance(a) < distance(b) ? high : low) = distance(a) < distance(b) ? b : a;
  }
  return distance((low + high) / 2);
}

// The kinds that drawings made by other programs hold: splines drawn through points, leaders and
// multileaders, and hatches bounded by splines; and what still has no kind, counted by kind.
TEST_F(DxfTest, SplinesByFitPointsLeadersAndSplineEdges) {
  // Opened through `openDxfFile` and not the helper `open`, because the general entry point does
  // not hand back the counts.
  hst::dxf::DxfCounts counts;
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfFile(kDxf + "leaders_splines.dxf", &counts, &error), HST_SUCCESS) << error;
  DgnModelRefP model = hst::model::designModels().front();
  struct Row {
    uint64_t handle;  // 0: a made-up id
    uint16_t type;
    size_t components;
  };
  const Row rows[] = {
      {0x60, hst::model::kinds::kBsplineCurve, 0},  // SPLINE through fit points
      {0x61, hst::model::kinds::kBsplineCurve, 0},  // closed SPLINE through fit points
      {0x62, hst::model::kinds::kLineString, 0},    // LEADER
      {0x64, hst::model::kinds::kLineString, 0},    // MULTILEADER: two lines
      {0, hst::model::kinds::kLineString, 0},       // its second line
      {0, hst::model::kinds::kText, 0},             // and its two lines of text
      {0, hst::model::kinds::kText, 0},             // (made-up ids)
      {0x65, hst::model::kinds::kLineString, 0},    // MULTILEADER without text
      {0x66, hst::model::kinds::kComplexShape, 3},  // HATCH: line, spline edge, line
      {0x67, hst::model::kinds::kComplexShape, 1},  // HATCH: a spline edge by fit points
      {0x68, hst::model::kinds::kLine, 0},          // the entity after them
      {0x69, hst::dxf::kDxfOtherType, 0},           // WIPEOUT
      {0x6A, hst::dxf::kDxfOtherType, 0},           // ACAD_TABLE
      {0x6B, hst::dxf::kDxfOtherType, 0},           // WIPEOUT
      {0x6C, hst::dxf::kDxfOtherType, 0},           // a MULTILEADER without context data
  };

  const std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    // An entity that makes several elements gives its handle to the first of them. The others get
    // ids above 6C, the largest handle listed, so they cannot collide with an entity that comes
    // later in the file.
    const HstElementHeader* e = hst::model::elementAt(model, top[i]);
    if (rows[i].handle != 0)
      EXPECT_EQ(e->elementId, rows[i].handle);
    else
      EXPECT_GT(e->elementId, 0x6Cu);
    EXPECT_EQ(e->type, rows[i].type);
    EXPECT_EQ(components(model, top[i]).size(), rows[i].components);
  }
  // Entities are counted, not elements. The MULTILEADER with handle 64 makes four elements, so the
  // 15 rows above come from 12 entities.
  EXPECT_EQ(counts.entities, 12u);
  EXPECT_EQ(counts.unmapped, 4u);
  // The kinds are listed by falling count and, for equal counts, by name, which puts ACAD_TABLE
  // before MULTILEADER.
  EXPECT_EQ(hst::dxf::unmappedNote("plan.dxf", counts),
            "plan.dxf: 4 entities could not be mapped (stored as type 200): WIPEOUT 2, ACAD_TABLE 1, "
            "MULTILEADER 1");

  // A spline by fit points starts at the first, passes through each and ends at the last; a closed one
  // comes back to its first.
  struct Fit {
    size_t element;
    std::vector<kinds::Point3> points;
  };
  // `element` is the index among the top-level elements. The closed spline lists its three
  // distinct points here, without the return to the first.
  const Fit fits[] = {{0, {{0, 0, 0}, {1, 2, 0}, {3, 3, 0}, {4, 0, 0}}},
                      {1, {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}}}};
  for (const Fit& fit : fits) {
    SCOPED_TRACE(fit.element);
    const auto& spline = bodyAt<kinds::BsplineCurveBody>(model, top[fit.element]);
    EXPECT_EQ(spline.order, 4u);
    // A closed spline through fit points is stored as an open curve whose last pole repeats the
    // first, so the closed flag stays 0 for both.
    EXPECT_EQ(spline.closed, 0u);
    const std::vector<kinds::Point3> poles =
        pointsAfter<hst::model::kinds::BsplineCurveBody>(model, top[fit.element], spline.poleCount);
    ASSERT_EQ(poles.size(), 4u);  // the closed one: its three points and the first again
    EXPECT_NEAR(poles.front().x, fit.points.front().x, 1e-12);
    // Element 0 ends at its last fit point, x = 4, while the closed element 1 ends where it began,
    // at x = 0.
    EXPECT_NEAR(poles.back().x, fit.element == 0 ? 4 : 0, 1e-12);
    // Poles other than the first and last generally lie off the curve, so comparing poles with fit
    // points would prove nothing. The distance from each fit point to the evaluated curve is what
    // shows that it passes through.
    for (const hst::model::kinds::Point3& point : fit.points)
      EXPECT_LT(distanceToCurve(poles, 4, point), 1e-9);
  }

  // The leader's vertices in order; the multileader's lines run to the landing and along the dogleg.
  struct Path {
    size_t element;
    std::vector<kinds::Point3> points;
  };
  // The two lines of the multileader start at different arrow points but share their last two
  // vertices: the landing at (8, 5) and the end of the dogleg at (10, 5).
  const Path paths[] = {{2, {{0, 0, 0}, {3, 4, 0}, {6, 4, 0}}},
                        {3, {{0, 0, 0}, {8, 5, 0}, {10, 5, 0}}},
                        {4, {{0, 10, 0}, {8, 5, 0}, {10, 5, 0}}},
                        {7, {{0, 0, 0}, {5, 0, 0}}}};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.element);
    const auto& body = bodyAt<kinds::PointsBody>(model, top[path.element]);
    ASSERT_EQ(body.count, path.points.size());
    const std::vector<kinds::Point3> got =
        pointsAfter<hst::model::kinds::PointsBody>(model, top[path.element], body.count);
    // Compares x and y; the z of these flat paths is not checked.
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, path.points[i].x, 1e-12) << i;
      EXPECT_NEAR(got[i].y, path.points[i].y, 1e-12) << i;
    }
  }
  EXPECT_EQ(text(model, top[5]), "Door");
  EXPECT_EQ(text(model, top[6]), "type A");
  // The text begins where the dogleg ends, at (10, 5). The second line of text is an element of
  // its own with a smaller y, as text lines run downwards.
  EXPECT_EQ(bodyAt<kinds::TextBody>(model, top[5]).height, 2.5);
  EXPECT_EQ(bodyAt<kinds::TextBody>(model, top[5]).origin.x, 10);
  EXPECT_EQ(bodyAt<kinds::TextBody>(model, top[5]).origin.y, 5);
  EXPECT_LT(bodyAt<kinds::TextBody>(model, top[6]).origin.y, 5);

  // The hatch loop: a line, the spline edge of its own poles, a line; filled.
  const std::vector<uint32_t> edges = components(model, top[8]);
  EXPECT_NE(hst::model::elementAt(model, top[8])->properties & HST_PROP_FILLED, 0);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(hst::model::elementAt(model, edges[0])->type, hst::model::kinds::kLine);
  EXPECT_EQ(hst::model::elementAt(model, edges[1])->type, hst::model::kinds::kBsplineCurve);
  EXPECT_EQ(hst::model::elementAt(model, edges[2])->type, hst::model::kinds::kLine);
  const auto& edge = bodyAt<kinds::BsplineCurveBody>(model, edges[1]);
  EXPECT_EQ(edge.order, 4u);
  const std::vector<kinds::Point3> edgePoles =
      pointsAfter<hst::model::kinds::BsplineCurveBody>(model, edges[1], edge.poleCount);
  ASSERT_EQ(edgePoles.size(), 4u);
  // The end poles would look the same for a plain line between them. The two inner poles show that
  // the spline's own control points were taken over.
  EXPECT_EQ(edgePoles[1].x, 12);
  EXPECT_EQ(edgePoles[2].y, 12);
  // The loop of one spline edge given by fit points passes through them.
  const uint32_t fitEdge = components(model, top[9]).at(0);
  const auto& fitted = bodyAt<kinds::BsplineCurveBody>(model, fitEdge);
  const std::vector<kinds::Point3> fittedPoles =
      pointsAfter<hst::model::kinds::BsplineCurveBody>(model, fitEdge, fitted.poleCount);
  for (const hst::model::kinds::Point3& point :
       {hst::model::kinds::Point3{4, 0, 0}, hst::model::kinds::Point3{2, 3, 0}})
    EXPECT_LT(distanceToCurve(fittedPoles, static_cast<int>(fitted.order), point), 1e-9);
}

// Splines through many points and of other degrees still pass through every point; a degree above what the
// points allow comes down to it, and what makes no curve is not mapped.
TEST_F(DxfTest, SplinesThroughAnyNumberOfFitPoints) {
  struct Row {
    int degree;
    int points;
    uint32_t order;  // 0: not mapped
  };
  // The order is the smaller of the degree and the number of points less one, plus one. Degree 3
  // with 2 points gives 1 + 1 = 2, and degree 5 with 12 points gives 6. One point, degree 0 and
  // degree 15 make no curve, the last although 20 points would allow it.
  const Row rows[] = {{3, 2, 2}, {3, 3, 3}, {2, 40, 3}, {5, 12, 6}, {3, 150, 4},
                      {1, 5, 2}, {3, 1, 0}, {0, 5, 0},  {15, 20, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE("degree " + std::to_string(row.degree) + ", " + std::to_string(row.points) + " points");
    // Group 71 is the degree, and groups 11, 21 and 31 are the coordinates of one fit point. No
    // control points or knots are given, so the import has to compute the curve.
    std::vector<std::pair<int, std::string>> groups = {
        {0, "SPLINE"}, {5, "2A"}, {71, std::to_string(row.degree)}};
    std::vector<hst::model::kinds::Point3> fit;
    for (int i = 0; i < row.points; ++i) {
      // x grows by 1.5 from point to point, so no two points coincide, while y swings and z cycles
      // through 0, 0.25 and 0.5. The curve bends in space and not in a plane.
      fit.push_back(hst::model::kinds::Point3{i * 1.5, 10 * std::sin(i * 0.7), i % 3 * 0.25});
      groups.insert(groups.end(), {{11, std::to_string(fit.back().x)},
                                   {21, std::to_string(fit.back().y)},
                                   {31, std::to_string(fit.back().z)}});
    }
    std::string error;
    hst::dxf::DxfCounts counts;
    // Opening replaces the design of the previous row. The drawing holds one entity, so its
    // element stands at position 0.
    ASSERT_EQ(hst::dxf::openDxfText(dxfText({}, groups), "fit.dxf", &counts, &error), HST_SUCCESS) << error;
    DgnModelRefP model = hst::model::designModels().front();
    const HstElementHeader* e = hst::model::elementAt(model, 0);
    if (row.order == 0) {
      EXPECT_EQ(e->type, hst::dxf::kDxfOtherType);
      EXPECT_EQ(counts.unmapped, 1u);
      continue;
    }
    ASSERT_EQ(e->type, hst::model::kinds::kBsplineCurve);
    const auto& spline = bodyAt<kinds::BsplineCurveBody>(model, 0);
    EXPECT_EQ(spline.order, row.order);
    // Interpolation uses as many poles as points, whatever the degree.
    ASSERT_EQ(spline.poleCount, static_cast<uint32_t>(row.points));
    const std::vector<kinds::Point3> poles =
        pointsAfter<hst::model::kinds::BsplineCurveBody>(model, 0, spline.poleCount);
    // The tolerance is wider than the 1e-9 used elsewhere because `std::to_string` writes six
    // decimals. The drawing's points can therefore differ from `fit` by up to 5e-7 in a
    // coordinate.
    for (size_t i = 0; i < fit.size(); ++i)
      EXPECT_LT(distanceToCurve(poles, static_cast<int>(spline.order), fit[i]), 1e-6) << "point " << i;
  }
}

// An INSERT becomes a cell: its components are copies of the block's entities, moved to their
// place in the drawing. Its attributes become tag elements attached to the cell, typed by a tag
// set named after the block.
TEST_F(DxfTest, InsertsAreCellsWithPlacedComponentsAndTags) {
  DgnModelRefP model = open(kDxf + "entities.dxf");
  std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), 18u);
  EXPECT_EQ(text(model, top[12]), "DOOR");

  // The block's line runs from its base point (1,1) one unit along x.
  struct Row {
    size_t element;
    double x0, y0, x1, y1;
  };
  // The base point is subtracted before the block is turned and moved. In the first cell the
  // line's start (1,1) lands on the insertion point (11,21) and its end on (12,21). The second
  // cell is turned by 90 degrees about the origin, so the same line runs from (0,0) to (0,1).
  const Row rows[] = {{12, 11, 21, 12, 21}, {13, 0, 0, 0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.element);
    std::vector<uint32_t> parts = components(model, top[row.element]);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(hst::model::elementAt(model, parts[0])->color, kByCell);  // colour BYBLOCK in the block
    EXPECT_EQ(hst::model::elementAt(model, parts[1])->level, 3u);       // the block's arc keeps its layer
    const auto& line = bodyAt<kinds::LineBody>(model, parts[0]);
    EXPECT_NEAR(line.start.x, row.x0, 1e-9);
    EXPECT_NEAR(line.start.y, row.y0, 1e-9);
    EXPECT_NEAR(line.end.x, row.x1, 1e-9);
    EXPECT_NEAR(line.end.y, row.y1, 1e-9);
  }

  // The tag types follow the values in the drawing: 101 and 102 are integers, 0.9 and 1 doubles.
  const hst::model::TagSet* set = hst::model::findTagSet(model, "DOOR");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->tags.size(), 3u);
  EXPECT_EQ(set->tags[0].name, "NUMBER");
  EXPECT_EQ(set->tags[0].type, hst::model::kinds::kTagInt32);
  EXPECT_EQ(set->tags[1].name, "WIDTH");
  EXPECT_EQ(set->tags[1].type, hst::model::kinds::kTagDouble);
  EXPECT_EQ(set->tags[2].name, "MAKER");
  EXPECT_EQ(set->tags[2].type, hst::model::kinds::kTagString);

  // Tags are found through their host's position. The order of the attributes in the file is kept,
  // which is why index 0 is NUMBER.
  const std::vector<uint32_t>& tags = hst::model::tagElementsOf(model, top[12]);
  ASSERT_EQ(tags.size(), 3u);
  hst::model::kinds::TagView view{};
  const HstElementHeader* tag = hst::model::elementAt(model, tags[0]);
  // The view is filled from the tag element, and the member that holds the value depends on the
  // tag's type: `integer`, `number` or `string`. It is asserted because the checks after it would
  // otherwise read a view that was not filled.
  ASSERT_TRUE(hst::model::kinds::readTag(tag, tag->sizeWords * 2u, &view));
  EXPECT_STREQ(view.setName, "DOOR");
  EXPECT_EQ(view.integer, 101);
  tag = hst::model::elementAt(model, tags[1]);
  ASSERT_TRUE(hst::model::kinds::readTag(tag, tag->sizeWords * 2u, &view));
  EXPECT_EQ(view.number, 0.9);
  tag = hst::model::elementAt(model, tags[2]);
  ASSERT_TRUE(hst::model::kinds::readTag(tag, tag->sizeWords * 2u, &view));
  EXPECT_STREQ(view.string, "ACME");
  // The second INSERT gives no MAKER. A tag defined in the set but absent from an INSERT makes no
  // element, so there are two and not three.
  EXPECT_EQ(hst::model::tagElementsOf(model, top[13]).size(), 2u);
}

TEST_F(DxfTest, CountsAndExtensionInAnyCase) {
  hst::dxf::DxfCounts counts;
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfFile(kDxf + "entities.dxf", &counts, &error), HST_SUCCESS) << error;
  EXPECT_EQ(counts.entities, 18u);
  // The unmapped HATCH is included in the 18 entities: it takes part in both counts.
  EXPECT_EQ(counts.unmapped, 1u);
  EXPECT_EQ(counts.unmappedKinds, (std::map<std::string, uint32_t>{{"HATCH", 1}}));

  EXPECT_TRUE(hst::dxf::isDxfPath("a.DxF"));
  // The last extension decides, so ".dxf" in the middle of a name does not make it a DXF file.
  EXPECT_FALSE(hst::dxf::isDxfPath("a.dxf.json"));
  // `mkdtemp` replaces the six X characters in place. It therefore needs the string's writable
  // buffer, and `dir` holds the real name afterwards.
  std::string dir = ::testing::TempDir() + "dxfXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string copy = dir + "/PLAN.DXF";
  {
    // The inner scope closes both streams before the copy is opened; otherwise its last bytes
    // might still sit in the output buffer.
    std::ifstream in(kDxf + "entities.dxf", std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  DgnModelRefP model = open(copy);
  EXPECT_EQ(hst::model::designFileName(), copy);
  EXPECT_EQ(topLevel(model).size(), 18u);
  // The file goes first, since `rmdir` removes only an empty directory.
  std::remove(copy.c_str());
  rmdir(dir.c_str());
}

// A refused file must leave the open drawing as it was. The name and the generation are compared
// after each failure, and the generation would also reveal a design that was replaced and then
// restored.
TEST_F(DxfTest, BadInputNamesFileAndLineAndKeepsTheDrawing) {
  struct Row {
    const char* file;
    const char* message;
  };
  const Row rows[] = {
      {"truncated.dxf", "line 11: the file is truncated: group code 20 has no value"},
      {"no_eof.dxf", "line 10: the file is truncated: it ends without 0/EOF"},
      {"no_endsec.dxf", "line 1: the file is truncated: section ENTITIES has no ENDSEC"},
      {"not_dxf.dxf", "line 1: not a DXF file: \"{\"format\": \"hst-design\"}\" is not a group code"},
      {"binary.dxf", "line 1: a binary DXF file; only ASCII DXF files are read"},
      {"bad_code.dxf", "line 7: group code \"X8\" is not a number"},
      {"bad_value.dxf", "line 12: value \"2.x\" does not fit group 20 (a real number)"},
      {"bad_int16.dxf", "line 10: value \"70000\" does not fit group 62 (a 16-bit integer)"},
      // The entities' values are checked on the second pass; a fault among them still comes first.
      {"bad_value_then_truncated.dxf", "line 12: value \"2.x\" does not fit group 20 (a real number)"},
  };
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(std::string(HST_TEST_FIXTURES) + "/minimal.json", &error),
            HST_SUCCESS)
      << error;
  // Taken after a valid design has opened, so there is something to lose when the bad files are
  // tried.
  const std::string before = hst::model::designFileName();
  const uint64_t generation = hst::model::designGeneration();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string path = kDxf + row.file;
    // Clears the text of the previous row, so a failure that sets no message cannot pass with an
    // old one.
    error.clear();
    EXPECT_EQ(hst::import::openDesignFile(path, &error), HST_ERR_BAD_FORMAT);
    EXPECT_EQ(error, path + ": " + row.message);
    EXPECT_EQ(hst::model::designFileName(), before);
    EXPECT_EQ(hst::model::designGeneration(), generation);
  }
  // A file that does not exist has a status of its own, distinct from the bad format of a file
  // that could be read.
  EXPECT_EQ(hst::import::openDesignFile(kDxf + "missing.dxf", &error), HST_ERR_NOT_FOUND);
}

// Each layer is a level, and level ids end at 65535: one layer more, in the table or only named by an
// entity, refuses the drawing rather than putting the entities of the extra layers on level 1.
TEST_F(DxfTest, MoreLayersThanLevelIdsAreRefused) {
  auto drawing = [](int tableLayers, bool entityOnANewLayer) {
    std::string text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
    for (int i = 0; i < tableLayers; ++i) text += "0\nLAYER\n2\nL" + std::to_string(i) + "\n70\n0\n";
    text += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n";
    text += entityOnANewLayer ? "NEW" : "L0";
    return text + "\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n";
  };
  struct Row {
    int tableLayers;
    bool entityOnANewLayer;
    bool opens;
    int errorLine;  // the line of the layer, or of the entity, one too many
  } rows[] = {{65535, false, true, 0},
              {65536, false, false, 9 + 6 * 65535},
              {65534, true, true, 0},
              {65535, true, false, 17 + 6 * 65535}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.tableLayers) + (row.entityOnANewLayer ? " and one more" : ""));
    std::string error;
    // The counts are optional; a null pointer is passed where a test has no use for them.
    StatusInt status =
        hst::dxf::openDxfText(drawing(row.tableLayers, row.entityOnANewLayer), "t.dxf", nullptr, &error);
    if (row.opens) {
      EXPECT_EQ(status, HST_SUCCESS) << error;
      // Both accepted drawings end up with exactly 65535 levels: one from the table alone, the
      // other from 65534 in the table and one that the entity adds.
      EXPECT_EQ(hstModelRef_getActive()->levels.size(), 65535u);
    } else {
      EXPECT_EQ(status, HST_ERR_BAD_FORMAT);
      EXPECT_EQ(error, "t.dxf: line " + std::to_string(row.errorLine) +
                           ": the drawing has more than 65535 layers; a design holds at most 65535 levels");
    }
  }
}

// Builds a DXF text of the ENTITIES section from code/value pairs, with a BLOCKS section before it.
std::string dxfText(const std::vector<std::pair<int, std::string>>& blocks,
                    const std::vector<std::pair<int, std::string>>& entities) {
  std::ostringstream out;
  // Each pair takes two lines, the group code and then its value, as ASCII DXF demands. The BLOCKS
  // section is written even when it has no pairs, so an empty section has to be accepted too.
  auto section = [&out](const char* name, const std::vector<std::pair<int, std::string>>& pairs) {
    out << "0\nSECTION\n2\n" << name << "\n";
    for (const auto& [code, value] : pairs) out << code << "\n" << value << "\n";
    out << "0\nENDSEC\n";
  };
  section("BLOCKS", blocks);
  section("ENTITIES", entities);
  out << "0\nEOF\n";
  return out.str();
}

// Neither a block that inserts itself nor a repeated handle may stop the import. The recursion is
// cut at the repeated block, and the handle goes to the first entity that claims it.
TEST_F(DxfTest, SelfInsertingBlockAndRepeatedHandlesStillOpen) {
  // Block A holds a line and an INSERT of itself; two entities share handle 10.
  const std::string text = dxfText(
      {{0, "BLOCK"}, {2, "A"}, {0, "LINE"}, {10, "0"}, {11, "1"}, {0, "INSERT"}, {2, "A"}, {0, "ENDBLK"}},
      {{0, "INSERT"}, {5, "10"}, {2, "A"}, {0, "LINE"}, {5, "10"}, {10, "0"}, {11, "1"}});
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(text, "loop.dxf", nullptr, &error), HST_SUCCESS) << error;
  DgnModelRefP model = hst::model::designModels().front();
  std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), 2u);
  // Handles are hexadecimal text, so the "10" in the drawing is id 16. The second entity with that
  // handle still becomes an element, under another id.
  EXPECT_EQ(hst::model::elementAt(model, top[0])->elementId, 0x10u);
  EXPECT_NE(hst::model::elementAt(model, top[1])->elementId, 0x10u);
  // The cell holds the line and the inner INSERT, which stops at the repeated block.
  std::vector<uint32_t> parts = components(model, top[0]);
  ASSERT_EQ(parts.size(), 2u);
  // The inner INSERT is kept as a cell without components. Building its content would insert the
  // block again without end.
  EXPECT_EQ(hst::model::elementAt(model, parts[1])->type, hst::model::kinds::kCell);
  EXPECT_EQ(hst::model::elementAt(model, parts[1])->componentCount, 0);
}

// Handles that fall as the file goes on make the import look up every one among those given before (in
// this drawing, 3,000 of them): each entity keeps its own, and one given again gets a fresh id above them
// all.
TEST_F(DxfTest, FallingHandlesAreKeptAndARepeatedOneIsRefused) {
  constexpr uint64_t kLines = 3000;
  std::vector<std::pair<int, std::string>> entities;
  // Adds one LINE with this handle. DXF writes handles in hexadecimal, and the cast to unsigned
  // long long makes the argument match %llX on platforms where uint64_t is another type. Sixteen
  // digits and the terminator fit into the 20 characters.
  auto line = [&](uint64_t handle) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(handle));
    for (const auto& group : std::vector<std::pair<int, std::string>>{
             {0, "LINE"}, {5, hex}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}})
      entities.push_back(group);
  };
  // Handles run from 3000 down to 1, so entity i has handle 3000 - i. The line added after the
  // loop repeats 1500.
  for (uint64_t handle = kLines; handle >= 1; --handle) line(handle);
  line(kLines / 2);
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(dxfText({}, entities), "falling.dxf", nullptr, &error), HST_SUCCESS)
      << error;
  DgnModelRefP model = hst::model::designModels().front();
  const std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), kLines + 1);
  for (uint64_t i = 0; i < kLines; ++i) {
    // ASSERT and not EXPECT, so that a broken import stops at the first wrong entity instead of
    // reporting thousands.
    ASSERT_EQ(hst::model::elementAt(model, top[i])->elementId, kLines - i) << "entity " << i;
    ASSERT_EQ(hst::model::findElementById(model, kLines - i), top[i]) << "entity " << i;
  }
  const uint64_t fresh = hst::model::elementAt(model, top.back())->elementId;
  // The largest handle is 3000 and was given first, not last. A fresh id derived from the most
  // recent handle would clash with one already in use.
  EXPECT_GT(fresh, kLines);
  EXPECT_EQ(hst::model::findElementById(model, fresh), top.back());
}

// Two ways into the store have to agree byte for byte: the same content read as a DXF drawing and
// as a JSON design. This pins down header fields, padding and ordering that the tests by field
// cannot see.
TEST_F(DxfTest, MakesTheBytesOfTheSameDesignFile) {
  // Block B (a BYBLOCK line and an ATTDEF) inserted once with an ATTRIB, and one entity of each simple kind.
  const std::string dxf = dxfText(
      {{0, "BLOCK"},
       {2, "B"},
       {10, "0"},
       {20, "0"},
       {0, "LINE"},
       {62, "0"},
       {10, "0"},
       {20, "0"},
       {11, "1"},
       {21, "0"},
       {0, "ATTDEF"},
       {2, "N"},
       {0, "ENDBLK"}},
      {{0, "LINE"},       {5, "1A"},  {62, "1"},     {10, "0"}, {20, "0"},     {11, "10"}, {21, "0"},
       {0, "LWPOLYLINE"}, {5, "1B"},  {70, "1"},     {10, "0"}, {20, "0"},     {10, "4"},  {20, "0"},
       {10, "4"},         {20, "3"},  {0, "ARC"},    {5, "1C"}, {10, "1"},     {20, "2"},  {40, "3"},
       {50, "0"},         {51, "90"}, {0, "CIRCLE"}, {5, "1D"}, {10, "5"},     {20, "5"},  {40, "2"},
       {0, "TEXT"},       {5, "1E"},  {10, "1"},     {20, "1"}, {40, "2.5"},   {1, "Hi"},  {0, "INSERT"},
       {5, "1F"},         {2, "B"},   {10, "100"},   {20, "0"}, {0, "ATTRIB"}, {2, "N"},   {1, "7"},
       {0, "SEQEND"}});
  // The made-up elements (the cell's line, the tag) have no id: fresh ones above the largest, as the import
  // gives them.
  const std::string json = R"({"format": "hst-design", "version": 1, "models": [{"name": "Default",
    "levels": [{"id": 1, "name": "0", "color": 7}],
    "tagSets": [{"name": "B", "tags": [{"name": "N", "type": "int32"}]}],
    "elements": [
      {"kind": "line", "id": 26, "level": 1, "color": 1, "style": "bylevel", "weight": "bylevel",
       "points": [[0, 0, 0], [10, 0, 0]]},
      {"kind": "shape", "id": 27, "level": 1, "color": "bylevel", "style": "bylevel", "weight": "bylevel",
       "points": [[0, 0, 0], [4, 0, 0], [4, 3, 0]]},
      {"kind": "arc", "id": 28, "level": 1, "color": "bylevel", "style": "bylevel", "weight": "bylevel",
       "center": [1, 2, 0], "radius": 3, "start": 0, "sweep": 90},
      {"kind": "ellipse", "id": 29, "level": 1, "color": "bylevel", "style": "bylevel", "weight": "bylevel",
       "center": [5, 5, 0], "radius": 2},
      {"kind": "text", "id": 30, "level": 1, "color": "bylevel", "style": "bylevel", "weight": "bylevel",
       "string": "Hi", "origin": [1, 1, 0], "height": 2.5},
      {"kind": "cell", "id": 31, "level": 1, "color": "bylevel", "style": "bylevel", "weight": "bylevel",
       "name": "B", "origin": [100, 0, 0],
       "components": [{"kind": "line", "level": 1, "color": "bycell", "style": "bylevel", "weight": "bylevel",
                       "points": [[100, 0, 0], [101, 0, 0]]}],
       "tags": [{"set": "B", "tag": "N", "value": 7}]}]}]})";
  std::string error;
  // The JSON ids 26 to 31 are the decimal form of the DXF handles 1A to 1F. A change to the import
  // that alters stored bytes needs the matching change here or in the design reader.
  ASSERT_EQ(hst::design::openDesignText(json, "same.json", &error), HST_SUCCESS) << error;
  // A copy, not a reference: opening the DXF text on the next line replaces the open design.
  const DgnModel fromJson = *hst::model::designModels().front();
  ASSERT_EQ(hst::dxf::openDxfText(dxf, "same.dxf", nullptr, &error), HST_SUCCESS) << error;
  DgnModelRefP fromDxf = hst::model::designModels().front();
  // Positions and sizes are compared before the bytes. The positions taken from one model are then
  // valid in the other, and the ranges compared below lie inside both stores.
  EXPECT_EQ(fromDxf->positions, fromJson.positions);
  ASSERT_EQ(fromDxf->store.size(), fromJson.store.size());
  for (uint32_t pos : fromJson.positions) {
    // Going element by element lets a difference be reported with the position of the element it
    // is in, rather than as one mismatch of the whole store.
    SCOPED_TRACE(pos);
    const size_t bytes = hst::model::elementAt(fromDxf, pos)->sizeWords * size_t{2};
    EXPECT_TRUE(std::equal(fromJson.store.begin() + pos, fromJson.store.begin() + pos + bytes,
                           fromDxf->store.begin() + pos));
    const HstElementHeader* e = hst::model::elementAt(fromDxf, pos);
    EXPECT_EQ(hst::model::findElementById(fromDxf, e->elementId), pos);
  }
  EXPECT_EQ(fromDxf->tagsByHost, fromJson.tagsByHost);
  ASSERT_EQ(fromDxf->tagSets.size(), 1u);
  // The JSON declares the tag as int32, whereas the DXF has no declared types: the import works
  // this one out from the value "7".
  EXPECT_EQ(fromDxf->tagSets[0].tags[0].type, hst::model::kinds::kTagInt32);

  // The listing names the handle of an element read from an entity, in the DXF file's hexadecimal, at the
  // end of the line; made-up elements have none.
  const std::vector<uint32_t> top = topLevel(fromDxf);
  // Index 0 is the LINE and index 5 the cell of the INSERT. The comparison takes the tail of the
  // line, so the handle must be the last thing in it.
  for (const auto& [index, handle] : {std::pair<size_t, std::string>{0, " handle=1A"}, {5, " handle=1F"}}) {
    const std::string line = hst::describeElement(fromDxf, top[index]);
    EXPECT_EQ(line.substr(line.size() - handle.size()), handle) << line;
  }
  for (uint32_t pos : components(fromDxf, top[5]))
    EXPECT_EQ(hst::describeElement(fromDxf, pos).find("handle="), std::string::npos);
  // The same elements read from JSON list no handle although their bytes and ids are equal. That
  // an element came from a DXF entity is thus known from outside the element's own bytes.
  ASSERT_EQ(hst::design::openDesignText(json, "same.json", &error), HST_SUCCESS) << error;
  EXPECT_EQ(hst::describeElement(hst::model::designModels().front(), 0).find("handle="), std::string::npos);
}

// Group 67 set to 1 places an entity on a sheet in paper space. Such entities make no element; a
// missing 67 means the same as 0.
TEST_F(DxfTest, EntitiesOfALayoutAreLeftOut) {
  // A title block line on a sheet (67 = 1) and a line of the model (67 = 0, and without 67).
  const std::string text = dxfText({}, {{0, "LINE"},
                                        {5, "30"},
                                        {67, "1"},
                                        {10, "0"},
                                        {11, "1"},
                                        {0, "LINE"},
                                        {5, "31"},
                                        {67, "0"},
                                        {10, "0"},
                                        {11, "1"},
                                        {0, "CIRCLE"},
                                        {5, "32"},
                                        {10, "0"},
                                        {40, "1"}});
  hst::dxf::DxfCounts counts;
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(text, "sheet.dxf", &counts, &error), HST_SUCCESS) << error;
  DgnModelRefP model = hst::model::designModels().front();
  std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(hst::model::elementAt(model, top[0])->elementId, 0x31u);
  EXPECT_EQ(hst::model::elementAt(model, top[1])->elementId, 0x32u);
  // The line on the sheet is left out of `entities` and counted apart in `paperSpace`. It is not
  // unmapped either, so the user gets no note about it.
  EXPECT_EQ(counts.entities, 2u);
  EXPECT_EQ(counts.paperSpace, 1u);
  EXPECT_EQ(counts.unmapped, 0u);
}

TEST_F(DxfTest, AnElementTooLargeForTheStoreIsNotMapped) {
  // 6000 vertices make a line string of 144,056 bytes, more than an element may take; the rest still opens.
  std::vector<std::pair<int, std::string>> entities = {{0, "LWPOLYLINE"}, {5, "20"}};
  // One vertex is three doubles, 24 bytes, even though the drawing gives no z: 6000 of them take
  // 144,000 bytes before the header and the count are added.
  for (int i = 0; i < 6000; ++i) {
    entities.emplace_back(10, std::to_string(i));
    entities.emplace_back(20, "0");
  }
  entities.insert(entities.end(), {{0, "LINE"}, {5, "21"}, {10, "0"}, {11, "1"}});
  hst::dxf::DxfCounts counts;
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(dxfText({}, entities), "big.dxf", &counts, &error), HST_SUCCESS) << error;
  DgnModelRefP model = hst::model::designModels().front();
  std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), 2u);
  // The oversized polyline is not dropped. It leaves an element of the unmapped type that keeps
  // its handle, so the number of elements still matches the number of entities.
  EXPECT_EQ(hst::model::elementAt(model, top[0])->type, hst::dxf::kDxfOtherType);
  EXPECT_EQ(hst::model::elementAt(model, top[0])->elementId, 0x20u);
  EXPECT_EQ(hst::model::elementAt(model, top[1])->type, hst::model::kinds::kLine);
  EXPECT_EQ(counts.entities, 2u);
  EXPECT_EQ(counts.unmapped, 1u);
  EXPECT_EQ(counts.unmappedKinds, (std::map<std::string, uint32_t>{{"LWPOLYLINE", 1}}));  // counted once
}

TEST_F(DxfTest, UnmappedNote) {
  struct Row {
    std::map<std::string, uint32_t> kinds;
    const char* note;
  };
  const Row rows[] = {
      {{}, ""},
      {{{"WIPEOUT", 1}}, "plan.dxf: 1 entity could not be mapped (stored as type 200): WIPEOUT 1"},
      {{{"ACAD_TABLE", 2}, {"WIPEOUT", 4}, {"OLE2FRAME", 2}},
       "plan.dxf: 8 entities could not be mapped (stored as type 200): WIPEOUT 4, ACAD_TABLE 2, OLE2FRAME 2"},
      {{{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}, {"F", 1}, {"G", 1}, {"H", 1}, {"I", 2}},
       "plan.dxf: 10 entities could not be mapped (stored as type 200): I 2, A 1, B 1, C 1, D 1, E 1, F 1, G "
       "1, "
       "..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    hst::dxf::DxfCounts counts;
    // The number of entities does not appear in the note, which speaks of the unmapped ones alone.
    // An empty map gives an empty note rather than a line about 0 entities.
    counts.entities = 20;
    for (const auto& [kind, n] : row.kinds) counts.unmapped += n;
    counts.unmappedKinds = row.kinds;
    EXPECT_EQ(hst::dxf::unmappedNote("plan.dxf", counts), row.note);
  }
}

// The text of a DXF file of the given sections, in order, each a list of code/value pairs.
std::string dxfSections(
    const std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>>& all) {
  // Unlike `dxfText`, this leaves the number, names and order of the sections to the caller, for
  // drawings whose sections come in an unusual order or more than once.
  std::ostringstream out;
  for (const auto& [name, pairs] : all) {
    out << "0\nSECTION\n2\n" << name << "\n";
    for (const auto& [code, value] : pairs) out << code << "\n" << value << "\n";
    out << "0\nENDSEC\n";
  }
  out << "0\nEOF\n";
  return out.str();
}

// An ATTRIB whose text would make its tag element larger than any element may be is cut, at a character, to
// what one tag element holds: the drawing opens, read in one pass and, with a TABLES section after the
// entities, in two.
TEST_F(DxfTest, AnAttributeTooLongForItsTagIsCutAndTheDrawingOpens) {
  // A LINE, then an INSERT of a block that the drawing does not define, with one attribute of the
  // given text. The INSERT still becomes a cell and can carry the tag, which is found at the
  // second top-level element.
  auto entities = [](const std::string& value) {
    return std::vector<std::pair<int, std::string>>{{0, "LINE"},   {11, "1"}, {0, "INSERT"}, {2, "B"},
                                                    {0, "ATTRIB"}, {2, "T"},  {1, value},    {0, "SEQEND"}};
  };
  std::string accented;
  // 70,000 characters of two bytes each make 140,000 bytes, as long as the plain text of the first
  // row. A cut at an odd byte would leave half a character at the end.
  for (int i = 0; i < 70000; ++i) accented += "\xc3\xa9";
  struct Row {
    const char* name;
    std::string text;
    std::string character;
  } rows[] = {{"one pass", dxfSections({{"ENTITIES", entities(std::string(140000, 'x'))}}), "x"},
              {"two passes, two bytes a character",
               dxfSections({{"ENTITIES", entities(accented)}, {"TABLES", {}}}), "\xc3\xa9"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    ASSERT_EQ(hst::dxf::openDxfText(row.text, "tag.dxf", nullptr, &error), HST_SUCCESS) << error;
    DgnModelRefP model = hst::model::designModels().front();
    const std::vector<uint32_t> top = topLevel(model);
    ASSERT_EQ(top.size(), 2u);
    const std::vector<uint32_t>& tags = hst::model::tagElementsOf(model, top[1]);
    ASSERT_EQ(tags.size(), 1u);
    const HstElementHeader* tag = hst::model::elementAt(model, tags[0]);
    // The limit applies to the whole element: header, tag body, both names and the text. The text
    // alone is therefore cut to somewhat less than this.
    EXPECT_LE(tag->sizeWords * 2u, static_cast<unsigned>(HST_MAX_ELEMENT_BYTES));
    hst::model::kinds::TagBody body;
    std::memcpy(&body, reinterpret_cast<const char*>(tag) + sizeof *tag, sizeof body);
    // A lower bound on what is kept, so that cutting the text far shorter than necessary fails as
    // well.
    EXPECT_GT(body.stringBytes, 130000u);
    EXPECT_EQ(body.stringBytes % row.character.size(), 0u);
    // After the fixed body follow the set name, the tag name and the text. Neither name's count
    // includes its terminating byte, hence the two additions of 1.
    const char* text = reinterpret_cast<const char*>(tag) + sizeof *tag + sizeof body + body.setBytes + 1 +
                       body.tagBytes + 1;
    std::string expected;
    while (expected.size() < body.stringBytes) expected += row.character;
    EXPECT_EQ(std::string(text, body.stringBytes), expected);
  }
}

// A multileader makes an element for each of its leader lines and text lines. In a block, those are the
// components of the cell, no more (no element of an unmapped kind after them), and only up to the
// components a cell may hold, as for every other kind: the drawing opens.
TEST_F(DxfTest, AMultileaderInABlockMakesItsLinesUpToAFullCell) {
  struct Row {
    int lines;
    // 3 lines fit and are kept in full. 65537 lines exceed what one cell may hold, so the
    // components stop at 65535.
    size_t components;
  } rows[] = {{3, 3}, {65537, 65535}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.lines) + " lines");
    std::string text = "x";
    // \P is the line break of DXF text, so n lines need n - 1 of them. The text lies in group 304
    // between the groups that open and close the context data.
    for (int i = 1; i < row.lines; ++i) text += "\\Px";
    const std::vector<std::pair<int, std::string>> block = {
        {0, "BLOCK"}, {2, "B"},   {0, "MULTILEADER"}, {300, "CONTEXT_DATA{"},
        {304, text},  {301, "}"}, {0, "ENDBLK"}};
    std::string error;
    ASSERT_EQ(hst::dxf::openDxfText(dxfSections({{"BLOCKS", block}, {"ENTITIES", {{0, "INSERT"}, {2, "B"}}}}),
                                    "notes.dxf", nullptr, &error),
              HST_SUCCESS)
        << error;
    DgnModelRefP model = hst::model::designModels().front();
    const std::vector<uint32_t> top = topLevel(model);
    ASSERT_EQ(top.size(), 1u);
    const std::vector<uint32_t> parts = components(model, top[0]);
    EXPECT_EQ(parts.size(), row.components);
    // The leftover lines must not turn up as an element of the unmapped type, as an entity that
    // makes nothing would; checking that each component is a text excludes that.
    EXPECT_TRUE(std::all_of(parts.begin(), parts.end(), [&](uint32_t pos) {
      return hst::model::elementAt(model, pos)->type == hst::model::kinds::kText;
    }));
  }
}

TEST_F(DxfTest, TagTypesAndSectionOrderComeOutAsTheWholeFileSays) {
  // Tag N's values decide its type from all of them, whichever comes first; a block defined after the
  // entities still gives its cells their components.
  const std::vector<std::pair<int, std::string>> block = {
      {0, "BLOCK"}, {2, "B"}, {0, "LINE"}, {11, "1"}, {0, "ENDBLK"}};
  // Two INSERTs of the same block, each with a value for tag N. The second value is met after the
  // first INSERT has been read, so the first tag cannot be settled from its own value alone.
  auto inserts = [](const char* first, const char* second) {
    return std::vector<std::pair<int, std::string>>{
        {0, "INSERT"}, {2, "B"}, {0, "ATTRIB"}, {2, "N"}, {1, first},  {0, "SEQEND"},
        {0, "INSERT"}, {2, "B"}, {0, "ATTRIB"}, {2, "N"}, {1, second}, {0, "SEQEND"}};
  };
  struct Row {
    const char* name;
    std::string text;
    uint16_t type;
    const char* values[2];  // as the listing shows them
  };
  // Integer widens to double, and anything that is not a number makes the tag a string. The type
  // then holds for both tags: in the third row the 7 read first is stored as text, which the
  // listing shows in quotes.
  const Row rows[] = {
      {"integers",
       dxfSections({{"BLOCKS", block}, {"ENTITIES", inserts("7", "8")}}),
       hst::model::kinds::kTagInt32,
       {"7", "8"}},
      {"an integer, then a real",
       dxfSections({{"BLOCKS", block}, {"ENTITIES", inserts("7", "0.5")}}),
       hst::model::kinds::kTagDouble,
       {"7", "0.5"}},
      {"an integer, then a text",
       dxfSections({{"BLOCKS", block}, {"ENTITIES", inserts("7", "x")}}),
       hst::model::kinds::kTagString,
       {"\"7\"", "\"x\""}},
      {"the block after the entities",
       dxfSections({{"ENTITIES", inserts("7", "8")}, {"BLOCKS", block}}),
       hst::model::kinds::kTagInt32,
       {"7", "8"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    ASSERT_EQ(hst::dxf::openDxfText(row.text, "tags.dxf", nullptr, &error), HST_SUCCESS) << error;
    DgnModelRefP model = hst::model::designModels().front();
    const hst::model::TagSet* set = hst::model::findTagSet(model, "B");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->tags.size(), 1u);
    EXPECT_EQ(set->tags[0].type, row.type);
    std::vector<uint32_t> top = topLevel(model);
    ASSERT_EQ(top.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // In the last row the block comes after its INSERTs, and still each cell has its one line.
      EXPECT_EQ(components(model, top[i]).size(), 1u);
      const std::vector<uint32_t>& tags = hst::model::tagElementsOf(model, top[i]);
      ASSERT_EQ(tags.size(), 1u);
      const std::string line = hst::describeElement(model, tags[0]);
      // The space after the value is part of the search, so a value that merely begins with the
      // expected one, such as 70 for 7, does not match.
      EXPECT_NE(line.find(" B.N=" + std::string(row.values[i]) + " "), std::string::npos) << line;
    }
  }
}

TEST_F(DxfTest, DegenerateInputStillOpensWhole) {
  // A bulged polyline in a block inserted at scale 0 has an arc of radius 0: that component is not mapped,
  // and the drawing opens. Two ENTITIES sections are both read.
  const std::vector<std::pair<int, std::string>> block = {{0, "BLOCK"}, {2, "B"},  {0, "LWPOLYLINE"},
                                                          {10, "0"},    {20, "0"}, {42, "1"},
                                                          {10, "2"},    {20, "0"}, {0, "ENDBLK"}};
  // Group 42 has two meanings here: in the polyline it is the bulge of a vertex, in the INSERT the
  // scale along y. With both scales at 0 the half circle of radius 1 shrinks to radius 0.
  const std::string text =
      dxfSections({{"BLOCKS", block},
                   {"ENTITIES", {{0, "INSERT"}, {5, "30"}, {2, "B"}, {41, "0"}, {42, "0"}}},
                   {"ENTITIES", {{0, "LINE"}, {5, "31"}, {11, "1"}}}});
  hst::dxf::DxfCounts counts;
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(text, "flat.dxf", &counts, &error), HST_SUCCESS) << error;
  EXPECT_EQ(counts.entities, 2u);
  // The arc that could not be made lies inside a block. `unmapped` speaks of the drawing's own
  // entities, and both of those were mapped.
  EXPECT_EQ(counts.unmapped, 0u);
  DgnModelRefP model = hst::model::designModels().front();
  std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), 2u);
  std::vector<uint32_t> parts = components(model, top[0]);
  ASSERT_EQ(parts.size(), 1u);
  // The nesting is cell, complex string, segment. The failed segment keeps its place as an element
  // of the unmapped type, so the complex string still has a component.
  EXPECT_EQ(hst::model::elementAt(model, parts[0])->type, hst::model::kinds::kComplexString);
  std::vector<uint32_t> segments = components(model, parts[0]);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(hst::model::elementAt(model, segments[0])->type, hst::dxf::kDxfOtherType);
  EXPECT_EQ(hst::model::elementAt(model, top[1])->elementId, 0x31u);
}

}  // namespace

namespace {

// A DXF text with a HEADER of these variables (none when both are empty), one layer and one TEXT on it.
std::string codePageText(const std::string& version, const std::string& codePage, const std::string& layer,
                         const std::string& value) {
  std::ostringstream out;
  // Without a version and a code page there is no HEADER section at all, which is a different case
  // for the reader than a header lacking one of the two variables.
  if (!version.empty() || !codePage.empty()) {
    out << "0\nSECTION\n2\nHEADER\n";
    if (!version.empty()) out << "9\n$ACADVER\n1\n" << version << "\n";
    if (!codePage.empty()) out << "9\n$DWGCODEPAGE\n3\n" << codePage << "\n";
    out << "0\nENDSEC\n";
  }
  // The layer name is written twice, in the table and on the TEXT. Both have to be converted
  // alike, or the text would land on a second level under the unconverted name.
  out << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n"
      << layer << "\n70\n0\n62\n7\n0\nENDTAB\n"
      << "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nTEXT\n5\n20\n8\n"
      << layer << "\n10\n0\n20\n0\n40\n1\n1\n"
      << value << "\n0\nENDSEC\n0\nEOF\n";
  return out.str();
}

}  // namespace

TEST_F(DxfTest, TextsOfOlderDrawingsAreReadInTheirCodePage) {
  struct Row {
    const char* what;
    std::string version, codePage, layer, value;
    std::string wantedLayer, wantedText;
  };
  // Versions before AC1021 store text in the code page of $DWGCODEPAGE, later ones in UTF-8. Bytes
  // that already form UTF-8 are kept even in an older file. An escape needs four hexadecimal
  // digits, so \U+12 stays as written. The split literals keep the letter e from being read as
  // another digit of the hex escape before it.
  const Row rows[] = {
      {"R2000 in ANSI_1252", "AC1015", "ANSI_1252", "W\xE4nde",
       "Gr\xFC\xDF"
       "e",
       "W\xC3\xA4nde",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"R2000 in ANSI_1251", "AC1015", "ANSI_1251", "\xD1\xF2\xE5\xED\xFB", "\xCF\xF0\xE8",
       "\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD1\x8B", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"R2018 is UTF-8 whatever the code page says", "AC1032", "ANSI_1251", "W\xC3\xA4nde", "\xC3\xBC",
       "W\xC3\xA4nde", "\xC3\xBC"},
      {"an older file that is UTF-8 already", "AC1015", "ANSI_1252", "W\xC3\xA4nde", "ok", "W\xC3\xA4nde",
       "ok"},
      {"no header: the usual code page", "", "", "W\xE4nde", "%%d \xB0", "W\xC3\xA4nde", "\xC2\xB0 \xC2\xB0"},
      {"\\U+ escapes in any version", "AC1032", "", "Caf\\U+00E9", "\\U+00C4rger \\U+12", "Caf\xC3\xA9",
       "\xC3\x84rger \\U+12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string error;
    ASSERT_EQ(hst::dxf::openDxfText(codePageText(row.version, row.codePage, row.layer, row.value), "page.dxf",
                                    nullptr, &error),
              HST_SUCCESS)
        << error;
    DgnModelRefP model = hst::model::designModels().front();
    // The lookup takes the UTF-8 name, so a level stored with the raw bytes of the code page would
    // not be found.
    EXPECT_NE(hst::model::findLevelByName(model, row.wantedLayer), nullptr);
    std::vector<uint32_t> top = topLevel(model);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(text(model, top[0]), row.wantedText);
  }
}

TEST_F(DxfTest, BlockContentOnLayerZeroIsOnTheInsertsLevelAndLayersGiveStyleAndWeight) {
  // semantics.dxf: $LWDEFAULT 35 (weight 9); layers "0" (DEFAULT), WALLS (DASHED, 0.50 mm), DOORS (no
  // linetype, 0.13 mm). OUTER holds an INSERT of INNER on layer 0 (BYBLOCK colour) and a CIRCLE on layer 0;
  // INNER a LINE on layer 0 all BYBLOCK and a LINE on WALLS.
  DgnModelRefP model = open(kDxf + "semantics.dxf");
  struct LevelRow {
    const char* name;
    int32_t style;
    uint32_t weight;
  };
  // The weights follow DXF's list of lineweights: 0.35 mm is index 9, 0.50 mm is 11 and 0.13 mm is
  // 3. A layer without a linetype gets style 0.
  const LevelRow levels[] = {{"0", 0, 9}, {"WALLS", 1, 11}, {"DOORS", 0, 3}};
  ASSERT_EQ(model->levels.size(), std::size(levels));
  for (size_t i = 0; i < std::size(levels); ++i) {
    SCOPED_TRACE(levels[i].name);
    EXPECT_EQ(model->levels[i].name, levels[i].name);
    EXPECT_EQ(model->levels[i].style, levels[i].style);
    EXPECT_EQ(model->levels[i].weight, levels[i].weight);
  }
  const int32_t byLevelStyle = HST_STYLE_BYLEVEL, byCellStyle = HST_STYLE_BYCELL;
  struct Row {
    const char* what;
    uint16_t type;
    uint32_t level, color;
    int32_t style;
    uint32_t weight;
  };
  // Rows follow the store, where components come straight after their cell; the indentation shows
  // the depth. The level of an INSERT is handed down: INNER on layer 0 takes DOORS from OUTER, and
  // its line on layer 0 takes DOORS from INNER. The same line is on WALLS in the second INNER, so
  // levels cannot be fixed once per block.
  const Row rows[] = {
      {"INSERT OUTER on DOORS, colour 3", 2, 3, 3, byLevelStyle, kByLevel},
      {"  INSERT INNER on 0, BYBLOCK: on DOORS", 2, 3, kByCell, byLevelStyle, kByLevel},
      {"    LINE on 0, all BYBLOCK: on DOORS", 3, 3, kByCell, byCellStyle, kByCell},
      {"    LINE on WALLS", 3, 2, kByLevel, byLevelStyle, kByLevel},
      {"  CIRCLE on 0: on DOORS", 15, 3, kByLevel, byLevelStyle, kByLevel},
      {"INSERT INNER on WALLS", 2, 2, kByLevel, byLevelStyle, kByLevel},
      {"  LINE on 0, all BYBLOCK: on WALLS", 3, 2, kByCell, byCellStyle, kByCell},
      {"  LINE on WALLS", 3, 2, kByLevel, byLevelStyle, kByLevel},
      {"LINE, lineweight DEFAULT: $LWDEFAULT", 3, 1, kByLevel, byLevelStyle, 9},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    // Uses `positions`, which includes components, and not `topLevel`, which skips them.
    const HstElementHeader* e = hst::model::elementAt(model, model->positions[i]);
    EXPECT_EQ(e->type, row.type);
    EXPECT_EQ(e->level, row.level);
    EXPECT_EQ(e->color, row.color);
    EXPECT_EQ(e->style, row.style);
    EXPECT_EQ(e->weight, row.weight);
  }
}

TEST_F(DxfTest, KindsOfRealDrawings) {
  hst::dxf::DxfCounts counts;
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfFile(kDxf + "semantics.dxf", &counts, &error), HST_SUCCESS) << error;
  EXPECT_EQ(counts.unmapped, 0u);
  DgnModelRefP model = hst::model::designModels().front();
  // Looks elements up by handle rather than by order. Elements with made-up ids are in the map
  // too, under ids that no row asks for.
  std::map<uint64_t, uint32_t> byHandle;
  for (uint32_t pos : topLevel(model)) byHandle[hst::model::elementAt(model, pos)->elementId] = pos;
  using P = hst::model::kinds::Point3;
  struct Row {
    const char* what;
    uint64_t handle;
    uint16_t type;
    std::vector<P> points;  // of a line, shape or line string
  };
  // The drawing's extents: x 0 to 31, y 0 to 11 (the table's line reaches (30, 10), INNER's (16, 11)).
  const double reach = std::sqrt(31.0 * 31.0 + 11.0 * 11.0);
  // RAY and XLINE have no end, so they are cut to the diagonal of the drawing's extents, about
  // 32.9: one length from the base point for a RAY, one to either side for an XLINE. A face of
  // four corners is a shape without a repeated corner; one of three is a line string that repeats
  // its first point.
  const Row rows[] = {
      {"3DFACE of four corners",
       0x103,
       hst::model::kinds::kShape,
       {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}},
      {"3DFACE of three corners",
       0x104,
       hst::model::kinds::kLineString,
       {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 0, 0}}},
      {"ATTDEF in the model space", 0x105, hst::model::kinds::kText, {}},
      {"RAY along x", 0x106, hst::model::kinds::kLine, {{0, 0, 0}, {reach, 0, 0}}},
      {"XLINE along y", 0x107, hst::model::kinds::kLine, {{0, -reach, 0}, {0, reach, 0}}},
      {"WIPEOUT", 0x108, hst::model::kinds::kShape, {{2, 4, 0}, {6, 4, 0}, {6, 2, 0}, {2, 2, 0}}},
      {"ACAD_TABLE", 0x109, hst::model::kinds::kCell, {}},
      {"ARC_DIMENSION", 0x10A, hst::model::kinds::kDimension, {}},
      {"LARGE_RADIAL_DIMENSION", 0x10B, hst::model::kinds::kDimension, {}},
      {"TOLERANCE", 0x10C, hst::model::kinds::kText, {}},
      {"3DLINE", 0x10D, hst::model::kinds::kLine, {{0, 0, 0}, {0, 9, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Asserted before the access below, because `operator[]` on a map would add a missing handle
    // with position 0 and the test would go on with the wrong element.
    ASSERT_EQ(byHandle.count(row.handle), 1u);
    const uint32_t pos = byHandle[row.handle];
    const HstElementHeader* e = hst::model::elementAt(model, pos);
    EXPECT_EQ(e->type, row.type);
    std::vector<P> points;
    // A line keeps its two ends in its fixed body, while shapes and line strings keep a count and
    // the points after it. Rows without points check the type alone, since both lists are then
    // empty.
    if (row.type == hst::model::kinds::kLine) {
      points = {bodyAt<kinds::LineBody>(model, pos).start, bodyAt<kinds::LineBody>(model, pos).end};
    } else if (!row.points.empty()) {
      points =
          pointsAfter<hst::model::kinds::PointsBody>(model, pos, bodyAt<kinds::PointsBody>(model, pos).count);
    }
    ASSERT_EQ(points.size(), row.points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].x, row.points[i].x, 1e-9) << i;
      EXPECT_NEAR(points[i].y, row.points[i].y, 1e-9) << i;
      EXPECT_NEAR(points[i].z, row.points[i].z, 1e-9) << i;
    }
  }
  EXPECT_EQ(hst::model::elementAt(model, byHandle[0x108])->properties & HST_PROP_FILLED, HST_PROP_FILLED);
  EXPECT_EQ(hst::model::elementAt(model, byHandle[0x103])->properties & HST_PROP_FILLED, 0);
  EXPECT_EQ(text(model, byHandle[0x105]), "ROOM");
  // The table: its block's line along the table's direction (up), and its text.
  const std::vector<uint32_t> table = components(model, byHandle[0x109]);
  // An ACAD_TABLE is built like an INSERT: a cell whose components come from the block that draws
  // it, here a line and a text node.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_NEAR(bodyAt<kinds::LineBody>(model, table[0]).end.x, 30, 1e-9);
  EXPECT_NEAR(bodyAt<kinds::LineBody>(model, table[0]).end.y, 10, 1e-9);
  EXPECT_EQ(hst::model::elementAt(model, table[1])->type, hst::model::kinds::kTextNode);
  EXPECT_EQ(bodyAt<kinds::DimensionBody>(model, byHandle[0x10A]).dimensionKind, 2u);
  EXPECT_EQ(bodyAt<kinds::DimensionBody>(model, byHandle[0x10B]).dimensionKind, 3u);
  // The tolerance's frames and lines, its height the $DIMTXT that follows the header's stray ENDSEC.
  EXPECT_EQ(text(model, byHandle[0x10C]), "j|0.1|A n|0.2");
  EXPECT_EQ(bodyAt<kinds::TextBody>(model, byHandle[0x10C]).height, 2.5);
}

TEST_F(DxfTest, AnR26DrawingOpens) {
  hst::dxf::DxfCounts counts;
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfFile(kDxf + "r26.dxf", &counts, &error), HST_SUCCESS) << error;
  // Seven entities make seven top-level elements, as the cell counts once and its component is
  // checked separately at the end.
  EXPECT_EQ(counts.entities, 7u);
  EXPECT_EQ(counts.unmapped, 0u);
  DgnModelRefP model = hst::model::designModels().front();
  const uint16_t types[] = {hst::model::kinds::kLine,       hst::model::kinds::kLine,
                            hst::model::kinds::kLineString, hst::model::kinds::kShape,
                            hst::model::kinds::kText,       hst::model::kinds::kCell,
                            hst::model::kinds::kShape};
  const std::vector<uint32_t> top = topLevel(model);
  ASSERT_EQ(top.size(), std::size(types));
  for (size_t i = 0; i < top.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hst::model::elementAt(model, top[i])->type, types[i]);
    EXPECT_EQ(hst::model::elementAt(model, top[i])->level, 2u);  // PLAN
  }
  EXPECT_EQ(components(model, top[5]).size(), 1u);
}

TEST_F(DxfTest, ABlockThatWouldPassTheStoreLimitIsRefusedBeforeItIsBuilt) {
  // 30 INSERTs of PANEL, each a cell of 420 lines (about 40 KiB of elements).
  const std::string text = hst::testing::slurp(kDxf + "blocks_inserted_often.dxf");
  struct Row {
    size_t limit;
    const char* error;  // "" when it opens
  };
  // 256u << 10 is 256 KiB and 8u << 20 is 8 MiB. Thirty cells of a little over 39 KiB each come to
  // 1176 KiB, past the first limit and well inside the second, so the same text is refused once
  // and opens once.
  const Row rows[] = {
      {256u << 10,
       "often.dxf: line 471: block \"PANEL\" would expand the drawing's elements to 1176 KiB, past 256 KiB "
       "(the host's limit of the element store: a quarter of physical memory, at most 4 GiB)"},
      {8u << 20, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.limit);
    // Each row gets its own builder with its own limit, which keeps the limit of one row out of
    // the next and leaves the open designs alone.
    hst::model::DesignBuilder builder;
    builder.setStoreLimit(row.limit);
    std::string error;
    const StatusInt status = hst::dxf::dxfToBuilder(text, "often.dxf", &builder, nullptr, &error);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(status, *row.error == 0 ? HST_SUCCESS : HST_ERR_BAD_FORMAT);
    // Refused at the first INSERT: no more than one cell was built.
    if (*row.error != 0) {
      // The bound of 64 KiB has room for one cell of about 40 KiB but not for two. Building cells
      // until the limit of 256 KiB is hit would exceed it.
      EXPECT_LT(builder.model().store.size(), 64u << 10);
    }
  }
}

TEST_F(DxfTest, LargeEntitiesKeepEveryPart) {
  // The small drawings of the import benchmark (bench/import_bench.cc, --write).
  {
    DgnModelRefP model = open(kDxf + "many_attributes.dxf");
    ASSERT_EQ(model->tagSets.size(), 1u);
    ASSERT_EQ(model->tagSets[0].tags.size(), 100u);
    int tags = 0;
    for (uint32_t pos : model->positions) {
      // The type is checked first, so `readTag` is asked about tag elements alone; the host cell
      // and other elements are passed over.
      const HstElementHeader* e = hst::model::elementAt(model, pos);
      hst::model::kinds::TagView view;
      if (e->type != hst::model::kinds::kTag || !hst::model::kinds::readTag(e, e->sizeWords * 2u, &view))
        continue;
      // Tag number k is named "Tk" and has the value k, so a lost, doubled or reordered attribute
      // shows at the first tag that is off.
      EXPECT_EQ(view.tagName, "T" + std::to_string(tags));
      EXPECT_EQ(view.valueType, hst::model::kinds::kTagInt32);
      EXPECT_EQ(view.integer, tags);
      ++tags;
    }
    EXPECT_EQ(tags, 100);
  }
  {
    DgnModelRefP model = open(kDxf + "many_hatch_loops.dxf");
    const std::vector<uint32_t> top = topLevel(model);
    // The loops are top-level elements here, not components. The first one keeps the handle and is
    // the outer boundary, while the last is marked as a hole.
    ASSERT_EQ(top.size(), 100u);
    EXPECT_EQ(hst::model::elementAt(model, top[0])->elementId, 0x1Fu);
    EXPECT_EQ(hst::model::elementAt(model, top[0])->properties & HST_PROP_HOLE, 0);
    EXPECT_EQ(hst::model::elementAt(model, top[99])->properties & HST_PROP_HOLE, HST_PROP_HOLE);
  }
  {
    DgnModelRefP model = open(kDxf + "many_bulges.dxf");
    const std::vector<uint32_t> top = topLevel(model);
    ASSERT_EQ(top.size(), 1u);
    // The polyline stays one element however many bulges it has, and its segments are the
    // components counted here.
    EXPECT_EQ(components(model, top[0]).size(), 99u);
  }
}
