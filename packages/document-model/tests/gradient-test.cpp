/*
 * Checks gradient paints: ordering, sampling and editing stops, converting to and from solid
 * paints, and drawing as style sheet text or as shapes. Helpers build stops and whole paints, with
 * axis points given as fractions of the box, so pixel tests multiply them by a width and a height.
 * Sampling underlies much of the rest: an inserted stop takes the colour found at its position,
 * and angular wedges take theirs from the middle of their step. Diamond shapes are checked against
 * a function that gives the gradient position at any pixel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kovra/document-model/gradient.hpp"

using namespace kovra;

namespace {

Value stop(double position, Value color, double opacity = 1) {
  return Record{{"position", position}, {"color", std::move(color)}, {"opacity", opacity}};
}

Value gradient(std::string_view type, Point from, Point to, Value stops) {
  return Record{{"type", type},
                {"stops", std::move(stops)},
                {"from", Record{{"x", from.x}, {"y", from.y}}},
                {"to", Record{{"x", to.x}, {"y", to.y}}},
                {"opacity", 1},
                {"visible", true},
                {"tokenId", nullptr}};
}

const Value BLACK_TO_WHITE = List{stop(0, rgb(0, 0, 0)), stop(1, rgb(1, 1, 1))};

void expectSample(const StopColour& sample, double r, double g, double b, double opacity) {
  EXPECT_NEAR(sample.color.r, r, 1e-12);
  EXPECT_NEAR(sample.color.g, g, 1e-12);
  EXPECT_NEAR(sample.color.b, b, 1e-12);
  EXPECT_NEAR(sample.opacity, opacity, 1e-12);
}

void expectPoint(Point actual, Point expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace

TEST(Gradient, SortIsStableByPosition) {
  // Red and blue share position 0.5 and must keep their order. The empty record ties with green at
  // 0 and stays behind it for the same reason.
  Value stops = List{stop(0.5, rgb(1, 0, 0)), stop(0, rgb(0, 1, 0)), stop(0.5, rgb(0, 0, 1)), Record{}};
  Value sorted = sortStops(stops);
  EXPECT_EQ(sorted[0]["color"], rgb(0, 1, 0));
  EXPECT_EQ(sorted[1], Value(Record{}));  // a missing position counts as 0
  EXPECT_EQ(sorted[2]["color"], rgb(1, 0, 0));
  EXPECT_EQ(sorted[3]["color"], rgb(0, 0, 1));
}

TEST(Gradient, Sampling) {
  // With no stops the two functions differ: sampleAt gives opaque black, colourAt fully
  // transparent black.
  expectSample(sampleAt(List(), 0.5), 0, 0, 0, 1);
  expectSample(colourAt(List(), 0.5), 0, 0, 0, 0);
  // Listed in reverse, so sampling must not rely on the given order. Position 0.5 is halfway
  // between 0.2 and 0.8, which gives half red, half blue and opacity 0.75. Positions outside the
  // stops take the nearest end stop.
  Value stops = List{stop(0.8, rgb(0, 0, 1), 0.5), stop(0.2, rgb(1, 0, 0))};
  struct Case {
    double position, r, b, opacity;
  };
  const Case cases[] = {{-1, 1, 0, 1}, {0.2, 1, 0, 1}, {0.5, 0.5, 0.5, 0.75}, {0.8, 0, 1, 0.5}, {3, 0, 1, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    expectSample(sampleAt(stops, c.position), c.r, 0, c.b, c.opacity);
    expectSample(colourAt(stops, c.position), c.r, 0, c.b, c.opacity);
  }
  // Two stops at one position: below it the lower one's span ends there, above it the upper one starts.
  Value hard = List{stop(0, rgb(1, 0, 0)), stop(0.5, rgb(1, 0, 0)), stop(0.5, rgb(0, 0, 1)), stop(1, rgb(0, 0, 1))};
  expectSample(sampleAt(hard, 0.49), 1, 0, 0, 1);
  expectSample(sampleAt(hard, 0.51), 0, 0, 1, 1);
}

TEST(Gradient, InsertAndRemoveStops) {
  // The result is sorted although the input was not, and the new stop takes the colour already
  // shown there, a quarter of the way from black to white.
  Value inserted = insertStop(List{stop(1, rgb(1, 1, 1)), stop(0, rgb(0, 0, 0))}, 0.25);
  ASSERT_EQ(inserted.size(), 3u);
  EXPECT_EQ(inserted[1], stop(0.25, rgb(0.25, 0.25, 0.25)));
  // Position 4 is limited to 1, so the new stop and the old last one share that position.
  EXPECT_EQ(insertStop(BLACK_TO_WHITE, 4)[2]["position"].asNumber(), 1);
  EXPECT_EQ(insertStop(BLACK_TO_WHITE, 4)[1]["position"].asNumber(), 1);

  // A gradient with two stops keeps both. An index past the end, as in the last check, also
  // changes nothing.
  EXPECT_EQ(removeStop(BLACK_TO_WHITE, 0), BLACK_TO_WHITE);
  EXPECT_EQ(removeStop(inserted, 1), BLACK_TO_WHITE);
  EXPECT_EQ(removeStop(inserted, 3), inserted);
}

TEST(Gradient, ConvertingBetweenSolidAndGradient) {
  Value red = withMember(solid(rgb(1, 0, 0), 0.5), "visible", false);
  Value linear = toGradient(red, "linear-gradient", 0);
  // The new gradient fades from the solid's colour to the same colour at opacity 0. The paint's
  // own opacity of 0.5 stays on the paint and is not multiplied into the stops.
  EXPECT_EQ(linear["stops"], Value(List{stop(0, rgb(1, 0, 0), 1), stop(1, rgb(1, 0, 0), 0)}));
  expectPoint(axisOf(linear).from, {0, 0.5});
  expectPoint(axisOf(linear).to, {1, 0.5});
  EXPECT_EQ(linear["opacity"].asNumber(), 0.5);
  EXPECT_FALSE(linear["visible"].asBool());
  EXPECT_TRUE(linear["tokenId"].isNull());

  Value radial = toGradient(linear, "radial-gradient");
  EXPECT_EQ(radial, withMember(linear, "type", "radial-gradient"));
  EXPECT_EQ(toGradient(createImagePaint(), "angular-gradient")["stops"][0]["color"], rgb(0, 0, 0));

  EXPECT_EQ(toSolid(red), red);
  EXPECT_EQ(toSolid(linear), red);
  // The stop with the lowest position gives the solid colour, not the first one listed: green at
  // 0.1 wins over blue at 1.
  Value reversed = withMember(linear, "stops", List{stop(1, rgb(0, 0, 1)), stop(0.1, rgb(0, 1, 0))});
  EXPECT_EQ(toSolid(reversed)["color"], rgb(0, 1, 0));
  EXPECT_EQ(toSolid(withMember(linear, "stops", List()))["color"], rgb(0, 0, 0));
  // An image has no colour to keep, so the solid is black, with the image's opacity of 0.3.
  Value image = createImagePaint(Record{{"opacity", 0.3}, {"visible", false}});
  EXPECT_EQ(toSolid(image), solid(rgb(0, 0, 0), 0.3));
}

TEST(Gradient, AxisAndAngle) {
  expectPoint(axisForAngle(0).from, {0, 0.5});
  // The y axis points down, so angles grow clockwise: 0 runs left to right and 90 runs top to
  // bottom.
  expectPoint(axisForAngle(90).from, {0.5, 0});
  expectPoint(axisForAngle(90).to, {0.5, 1});
  expectPoint(axisForAngle(180).to, {0, 0.5});
  // Angles are given from 0 up to 360: the direction (-1, -1) is -135 degrees and comes out as
  // 225. Two equal points have no direction and give 0.
  const std::pair<GradientAxis, double> angles[] = {
      {{{0, 0}, {1, 0}}, 0},  {{{0, 0}, {0, 1}}, 90},  {{{1, 1}, {0, 0}}, 225},
      {{{0, 1}, {1, 0}}, 315}, {{{0.3, 0.3}, {0.3, 0.3}}, 0}};
  for (const auto& [axis, expected] : angles) EXPECT_NEAR(angleOfAxis(axis.from, axis.to), expected, 1e-9);
  for (double degrees : {0.0, 30.0, 135.0, 300.0}) {
    GradientAxis axis = axisForAngle(degrees);
    EXPECT_NEAR(angleOfAxis(axis.from, axis.to), degrees, 1e-9);
  }
}

TEST(Gradient, StyleSheetText) {
  Value stops = List{stop(1, rgb(0, 0, 1), 0.5), stop(0, rgb(1, 0, 0))};
  // Style sheet angles start pointing up, while axis angles start pointing right, so 90 is added.
  // Stops are written in sorted order, opaque ones as hex and others as rgba.
  EXPECT_EQ(gradientToCss(gradient("linear-gradient", {0, 0.5}, {1, 0.5}, stops)),
            "linear-gradient(90deg, #ff0000 0%, rgba(0,0,255,0.500) 100%)");
  EXPECT_EQ(gradientToCss(gradient("linear-gradient", {0, 0}, {1, 1}, List{stop(1.0 / 3, rgb(0, 0, 0))})),
            "linear-gradient(135deg, #000000 33.33%)");
  EXPECT_EQ(gradientToCss(gradient("radial-gradient", {0.5, 0.5}, {1, 0.5}, stops)),
            "radial-gradient(circle, #ff0000 0%, rgba(0,0,255,0.500) 100%)");
  EXPECT_EQ(gradientToCss(gradient("angular-gradient", {0.25, 0.5}, {0.25, 1}, stops)),
            "conic-gradient(from 180deg at 25% 50%, #ff0000 0%, rgba(0,0,255,0.500) 100%)");
  // The ramp runs left to right whatever the gradient's type and axis are.
  EXPECT_EQ(gradientRampToCss(gradient("radial-gradient", {0, 0}, {1, 1}, stops)),
            "linear-gradient(to right, #ff0000 0%, rgba(0,0,255,0.500) 100%)");
  EXPECT_EQ(gradientToCss(solid(rgb(1, 0, 0))), "");
}

TEST(Gradient, DiamondStyleSheetLayers) {
  Value diamond = gradient("diamond-gradient", {0.25, 0.5}, {0.75, 0.5}, BLACK_TO_WHITE);
  EXPECT_EQ(gradientToCss(diamond), diamondToCss(diamond));
  // One layer per quadrant around the centre at 25% 50%. The right-hand layers cover the remaining
  // 75% of the width, the left-hand ones 25%, and each ramp points from the centre to its own
  // corner of the box.
  EXPECT_EQ(diamondToCss(diamond),
            "linear-gradient(135deg, #000000 0%, #ffffff 100%) 100% 100% / 75% 50% no-repeat, "
            "linear-gradient(225deg, #000000 0%, #ffffff 100%) 0% 100% / 25% 50% no-repeat, "
            "linear-gradient(315deg, #000000 0%, #ffffff 100%) 0% 0% / 25% 50% no-repeat, "
            "linear-gradient(45deg, #000000 0%, #ffffff 100%) 100% 0% / 75% 50% no-repeat");
  // The axis is 100 px long in a 200 × 100 box: the ramp ends at 100 / √2 px.
  std::string pixels = diamondToCss(diamond, PixelSize{200, 100});
  EXPECT_EQ(pixels.substr(0, pixels.find(')') + 1), "linear-gradient(135deg, #000000 0px, #ffffff 70.71px)");
  // An axis of length zero is treated as 1 px long, so the ramp ends at 1 / √2 = 0.71 px.
  Value point = gradient("diamond-gradient", {0.5, 0.5}, {0.5, 0.5}, BLACK_TO_WHITE);
  std::string zeroAxis = diamondToCss(point, PixelSize{10, 10});
  EXPECT_EQ(zeroAxis.substr(0, zeroAxis.find(')') + 1), "linear-gradient(135deg, #000000 0px, #ffffff 0.71px)");

  EXPECT_TRUE(isExactDiamondCss(diamond));
  // A sideways drift of 5e-7 still counts as vertical. A truly tilted axis is not exact, because
  // the layers are split along the sides of the box.
  EXPECT_TRUE(isExactDiamondCss(gradient("diamond-gradient", {0.5, 0.5}, {0.5 + 5e-7, 1}, BLACK_TO_WHITE)));
  EXPECT_FALSE(isExactDiamondCss(gradient("diamond-gradient", {0.5, 0.5}, {1, 1}, BLACK_TO_WHITE)));
}

TEST(Gradient, DiamondRasterQuadrantsMatchTheMetric) {
  // A tilted axis in a non-square box, so pixel and normalised coordinates differ.
  Value diamond = gradient("diamond-gradient", {0.4, 0.5}, {0.7, 0.9}, BLACK_TO_WHITE);
  const double width = 200;
  const double height = 100;
  Point centre{80, 50};
  Point axisEnd{140, 90};
  EXPECT_NEAR(diamondValueAt(diamond, width, height, centre), 0, 1e-12);
  EXPECT_NEAR(diamondValueAt(diamond, width, height, axisEnd), 1, 1e-12);
  EXPECT_NEAR(diamondValueAt(diamond, width, height, {centre.x - 40, centre.y + 60}), 1, 1e-12);  // perpendicular
  // The axis is (60, 40) and its perpendicular (-40, 60), with squared length 5200. The offset (5,
  // 25) gives 1300 / 5200 = 0.25 along each, and the two shares add up to 0.5.
  EXPECT_NEAR(diamondValueAt(diamond, width, height, {centre.x + 5, centre.y + 25}), 0.5, 1e-12);

  auto quadrants = diamondQuadrants(diamond, width, height, 2);
  double length = std::hypot(60.0, 40.0);
  // The reach is counted in axis lengths, here about 25.6, so it is multiplied by the length below
  // to get pixels. It grows with the box diagonal and the centre's distance from the origin, which
  // takes the quadrants well past the box.
  double reach = (std::hypot(width, height) + std::hypot(centre.x, centre.y) + length) * 4 / length + 4;
  for (const DiamondQuadrant& quadrant : quadrants) {
    expectPoint(quadrant.axis.from, centre);
    // Along each quadrant's own linear axis, the linear position equals the diamond value.
    for (double t : {0.25, 1.0, 3.0}) {
      Point p{centre.x + (quadrant.axis.to.x - centre.x) * t, centre.y + (quadrant.axis.to.y - centre.y) * t};
      EXPECT_NEAR(diamondValueAt(diamond, width, height, p), t, 1e-9);
    }
    // The corner behind the centre overlaps the neighbours by the seam: √2 · 2 px away.
    EXPECT_NEAR(std::hypot(quadrant.corners[0].x - centre.x, quadrant.corners[0].y - centre.y), 2 * std::sqrt(2.0),
                1e-9);
    EXPECT_NEAR(std::hypot(quadrant.corners[2].x - centre.x, quadrant.corners[2].y - centre.y),
                reach * length * std::sqrt(2.0), 1e-6);
  }
  // The first quadrant's axis points between the axis and its quarter-turned perpendicular.
  expectPoint(quadrants[0].axis.to, {centre.x + (60 - 40) / 2.0, centre.y + (40 + 60) / 2.0});
  // The third quadrant lies opposite the first, so its axis is the same one mirrored through the
  // centre.
  expectPoint(quadrants[2].axis.to, {centre.x - (60 - 40) / 2.0, centre.y - (40 + 60) / 2.0});
}

TEST(Gradient, AngularWedges) {
  Value angular = gradient("angular-gradient", {0.5, 0.5}, {0.5, 1}, BLACK_TO_WHITE);
  std::vector<AngularWedge> wedges = angularWedges(angular, 100, 100, 4);
  ASSERT_EQ(wedges.size(), 4u);
  double radius = 2 * std::hypot(100.0, 100.0) + std::hypot(50.0, 50.0) + 1;
  const AngularWedge& first = wedges[0];
  expectPoint(first.points[0], {50, 50});
  expectPoint(first.points[1], {50, 50 + radius});  // starts on the axis, straight down
  // Each of the four steps is 90 degrees, but a wedge runs on for half a step more, to 135
  // degrees, and so overlaps the next one.
  double end = std::numbers::pi / 2 + 1.5 * std::numbers::pi / 2;
  double middle = std::numbers::pi / 2 + 0.75 * std::numbers::pi / 2;
  // The middle point is pushed out to 1.2 radii, because a straight edge between the two outer
  // points would pass much closer to the centre.
  expectPoint(first.points[2], {50 + std::cos(middle) * radius * 1.2, 50 + std::sin(middle) * radius * 1.2});
  expectPoint(first.points[3], {50 + std::cos(end) * radius, 50 + std::sin(end) * radius});
  for (std::size_t i = 0; i < wedges.size(); ++i) {
    // The colour comes from the middle of the step without its overlap: 0.125, 0.375, 0.625 and
    // 0.875.
    double shade = (static_cast<double>(i) + 0.5) / 4;
    expectSample(wedges[i].colour, shade, shade, shade, 1);
  }
  EXPECT_EQ(angularWedges(angular, 100, 100).size(), 180u);
  EXPECT_TRUE(angularWedges(angular, 100, 100, 0).empty());
  // Without stops the wedges are transparent, as with colourAt, not opaque black as with sampleAt.
  EXPECT_EQ(angularWedges(gradient("angular-gradient", {0, 0}, {1, 1}, List()), 10, 10, 2)[0].colour.opacity, 0);
}
