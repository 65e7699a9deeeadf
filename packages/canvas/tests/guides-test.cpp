#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hit-test-fixture.hpp"
#include "kovra/canvas/guides.hpp"
#include "kovra/document-model/json.hpp"

namespace kovra {
namespace {

using testing::PageFixture;

TEST(Guides, ReadsThePageFieldTolerantly) {
  PageFixture fixture({{"frame", "frame", nullptr, R"({"guides":{"x":[5],"y":[]}})"}});
  const Node* page = fixture.doc.get(fixture.page);
  EXPECT_EQ(guidesOf(page), Guides{});
  struct Case {
    const char* stored;  // JSON of the guides field
    Guides expected;
  };
  const Case cases[] = {
      {R"({"x":[300,-20.5,100],"y":[7]})", {{-20.5, 100, 300}, {7}}},
      {R"({"x":[1,"2",null,true,{"a":1}],"y":[]})", {{1}, {}}},
      {R"({"x":"no list"})", {}},
      {R"({"y":[3,1]})", {{}, {1, 3}}},
      {R"([1,2])", {}},
      {R"(null)", {}},
  };
  for (const Case& test : cases) {
    fixture.set(fixture.page, "guides", parseJson(test.stored));
    EXPECT_EQ(guidesOf(fixture.doc.get(fixture.page)), test.expected) << test.stored;
  }
  // Non-finite numbers never reach the JSON text, so they are set directly.
  fixture.set(fixture.page, "guides",
              Record{{"x", List{std::numeric_limits<double>::infinity(), 4.0, std::nan("")}}, {"y", List{}}});
  EXPECT_EQ(guidesOf(fixture.doc.get(fixture.page)), (Guides{{4}, {}}));
  // A frame carrying a guides key is not a page.
  EXPECT_EQ(guidesOf(fixture.doc.get("frame")), Guides{});
  EXPECT_EQ(guidesOf(nullptr), Guides{});
}

TEST(Guides, EditsRoundSortAndRemove) {
  Guides guides{{10, 300}, {50}};
  EXPECT_EQ(withGuide(guides, Axis::x, 100.4), (Guides{{10, 100, 300}, {50}}));
  EXPECT_EQ(withGuide(guides, Axis::x, 99.5), (Guides{{10, 100, 300}, {50}}));
  EXPECT_EQ(withGuide(guides, Axis::y, -3.6), (Guides{{10, 300}, {-4, 50}}));
  // A guide already at the rounded position is not doubled; `from` is moved, not copied.
  EXPECT_EQ(withGuide(guides, Axis::x, 299.8), guides);
  EXPECT_EQ(withGuide(guides, Axis::x, 42.2, 300), (Guides{{10, 42}, {50}}));
  EXPECT_EQ(withGuide(guides, Axis::x, NAN), guides);
  EXPECT_EQ(withoutGuide(guides, Axis::x, 10), (Guides{{300}, {50}}));
  EXPECT_EQ(withoutGuide(guides, Axis::x, 10.5), guides);
  EXPECT_EQ(withoutGuide(Guides{{7, 7, 8}, {}}, Axis::x, 7), (Guides{{8}, {}}));
  EXPECT_EQ(withoutGuide(guides, Axis::y, 10), guides);
  EXPECT_EQ(withoutGuides(), Guides{});
  EXPECT_EQ(guideCount(guides), 3u);
  EXPECT_EQ(guideCount(withoutGuides()), 0u);
}

TEST(Guides, DraggingANewGuideFromTheRulerAndBack) {
  PageFixture fixture;
  auto stored = [&fixture] { return guidesOf(fixture.doc.get(fixture.page)); };
  // A press in the left ruler starts a vertical guide; the corner square starts nothing.
  std::optional<Axis> axis = rulerStripAt(5, 200);
  ASSERT_EQ(axis, Axis::x);
  EXPECT_EQ(rulerStripAt(200, 5), Axis::y);
  EXPECT_EQ(rulerStripAt(5, 5), std::nullopt);
  EXPECT_EQ(rulerStripAt(200, 200), std::nullopt);

  // Every move commits the page's guides; the guide moves from where it was.
  std::optional<double> from;
  for (double x : {40.2, 80.7, 100.4}) {
    Guides next = withGuide(stored(), *axis, x, from);
    from = next.x.back();
    fixture.set(fixture.page, "guides", toStored(next));
  }
  EXPECT_EQ(stored(), (Guides{{100}, {}}));
  EXPECT_EQ(toJson(fixture.doc.get(fixture.page)->get(Field::guides)), R"({"x":[100],"y":[]})");

  // Dropped over the ruler again, it is removed.
  ASSERT_TRUE(rulerStripAt(10, 300));
  fixture.set(fixture.page, "guides", toStored(withoutGuide(stored(), Axis::x, 100)));
  EXPECT_EQ(guideCount(stored()), 0u);
}

TEST(Guides, HitsTheNearestGuideAndVerticalWinsTies) {
  Guides guides{{100, 110}, {200}};
  struct Case {
    double x, y, tolerance;
    std::optional<GuideHit> expected;
  };
  const Case cases[] = {
      {103, 500, 6, GuideHit{Axis::x, 100}},
      {106, 500, 6, GuideHit{Axis::x, 110}},
      {105, 500, 6, GuideHit{Axis::x, 110}},  // equally near two vertical guides: the later one
      {94, 500, 6, GuideHit{Axis::x, 100}},   // at exactly the tolerance
      {93, 500, 6, std::nullopt},
      {500, 204, 6, GuideHit{Axis::y, 200}},
      {104, 204, 6, GuideHit{Axis::x, 100}},  // a tie goes to the vertical guide
      {104, 203, 6, GuideHit{Axis::y, 200}},  // a strictly nearer horizontal one wins
      {500, 206, 6, std::nullopt},            // horizontal guides must be strictly within
      {500, 500, 6, std::nullopt},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(hitGuide(guides, {test.x, test.y}, test.tolerance), test.expected) << test.x << ", " << test.y;
  }
}

TEST(Guides, RulerStep) {
  struct Case {
    double zoom, minPixels, step;
  };
  const Case cases[] = {
      {1, 64, 100}, {2, 64, 50},  {0.5, 64, 200}, {0.01, 64, 10000}, {256, 64, 0.25 * 2},
      {64, 64, 1},  {6.4, 64, 10}, {4, 64, 20},   {1, 100, 100},     {0, 64, 1},
      {NAN, 64, 1}, {1, 0, 1},
  };
  for (const Case& test : cases) {
    EXPECT_DOUBLE_EQ(rulerStep(test.zoom, test.minPixels), test.step) << test.zoom << ", " << test.minPixels;
  }
  EXPECT_EQ(rulerStep(1), 100);
}

}  // namespace
}  // namespace kovra
