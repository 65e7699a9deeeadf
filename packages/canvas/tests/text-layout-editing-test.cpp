#include <gtest/gtest.h>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "text-layout-support.hpp"

namespace kovra {
namespace {

using testing_text::halfEm;
using testing_text::textNode;

// "hello world" at 10 units per character in an 80 wide box: "hello" [0, 5) on the first
// line, "world" [6, 11) on the second, each 30 tall.
Node helloWorld() { return textNode(R"({"characters": "hello world", "width": 80})"); }

TEST(TextEditing, CaretsSitOnTheirLines) {
  Node node = helloWorld();
  struct CaretCase {
    std::size_t offset;
    double x, y;
  };
  // Offset 6 follows the space at the break and so starts the lower line. Offset 99 is past the
  // end and gives the same caret as 11.
  const CaretCase cases[] = {
      {0, 0, 0}, {3, 30, 0}, {5, 50, 0},  // at the soft break: the end of the upper line
      {6, 0, 30}, {8, 20, 30}, {11, 50, 30}, {99, 50, 30},
  };
  for (const CaretCase& c : cases) {
    Caret caret = caretAt(halfEm(), node, c.offset);
    EXPECT_DOUBLE_EQ(caret.x, c.x) << c.offset;
    EXPECT_DOUBLE_EQ(caret.y, c.y) << c.offset;
    EXPECT_DOUBLE_EQ(caret.height, 30) << c.offset;
  }
  node.set(Field::alignH, "center");
  // The first line is 50 wide in a box of 80, which leaves (80 - 50) / 2 = 15 on the left.
  EXPECT_DOUBLE_EQ(caretAt(halfEm(), node, 0).x, 15);
}

TEST(TextEditing, PointsSnapToTheNearerCharacterBoundary) {
  Node node = helloWorld();
  struct HitCase {
    double x, y;
    std::size_t offset;
  };
  // Points above the text use the first line and points below it the last, so (48, 500) snaps to
  // the end of "world" at 50.
  const HitCase cases[] = {
      {14, 10, 1},   // left of the middle of "e" puts the caret before it
      {16, 10, 2},   // right of the middle, after it
      {-5, 10, 0},   // left of the line
      {200, 10, 5},  // right of the line: its end
      {12, 45, 7},   {0, -50, 0}, {48, 500, 11},
  };
  for (const HitCase& c : cases) {
    EXPECT_EQ(offsetAtPoint(halfEm(), node, c.x, c.y), c.offset) << c.x << "," << c.y;
  }
  // Across segments of different styles.
  Node mixed = textNode(R"({"characters": "aabb", "width": 500,
                            "runs": [{"start": 2, "end": 4, "style": {"fontSize": 40}}]})");
  // The larger characters are 20 wide, so the boundaries lie at 0, 10, 20, 40 and 60. The middle
  // of the first "b" is 30, and 29 still falls before it.
  EXPECT_EQ(offsetAtPoint(halfEm(), mixed, 29, 10), 2u);
  EXPECT_EQ(offsetAtPoint(halfEm(), mixed, 45, 10), 3u);
  EXPECT_EQ(offsetAtPoint(halfEm(), mixed, 85, 10), 4u);
}

TEST(TextEditing, VerticalMovesKeepTheGoalColumn) {
  Node node = textNode(R"({"characters": "hello world\nab", "width": 80})");
  VerticalMove down = offsetVertically(halfEm(), node, 4, CaretDirection::down);
  EXPECT_EQ(down.offset, 10u);
  EXPECT_DOUBLE_EQ(down.goalX, 40);
  // The goal column returned by one move has to be passed to the next. On "ab" the caret stands at
  // 20, and moving up from there without the goal of 40 would reach offset 8 instead of 10.
  VerticalMove further = offsetVertically(halfEm(), node, down.offset, CaretDirection::down, down.goalX);
  EXPECT_EQ(further.offset, 14u);  // "ab" is shorter: its end
  VerticalMove back = offsetVertically(halfEm(), node, further.offset, CaretDirection::up, further.goalX);
  EXPECT_EQ(back.offset, 10u);
  // With no line left in that direction, the caret goes to the start or the end of the text.
  EXPECT_EQ(offsetVertically(halfEm(), node, 3, CaretDirection::up).offset, 0u);
  EXPECT_EQ(offsetVertically(halfEm(), node, 13, CaretDirection::down).offset, 14u);
}

TEST(TextEditing, LineBoundsAndSelectionRectangles) {
  Node node = helloWorld();
  LineBounds bounds = visualLineBounds(halfEm(), node, 8);
  EXPECT_EQ(bounds.start, 6u);
  EXPECT_EQ(bounds.end, 11u);

  // An empty range and one whose end lies before its start both give no rectangles; the ends are
  // not swapped.
  EXPECT_TRUE(selectionRects(halfEm(), node, 4, 4).empty());
  EXPECT_TRUE(selectionRects(halfEm(), node, 5, 2).empty());
  std::vector<TextRect> rects = selectionRects(halfEm(), node, 3, 8);
  // Offsets 3 to 8 split at the soft break into "lo" and "wo". The space at offset 5 adds no width
  // to the upper line.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_DOUBLE_EQ(rects[0].x, 30);
  EXPECT_DOUBLE_EQ(rects[0].width, 20);
  EXPECT_DOUBLE_EQ(rects[0].height, 30);
  EXPECT_DOUBLE_EQ(rects[1].x, 0);
  EXPECT_DOUBLE_EQ(rects[1].y, 30);
  EXPECT_DOUBLE_EQ(rects[1].width, 20);

  // A selection through an empty line keeps a sliver of 0.3 · fontSize there.
  Node paragraphs = textNode(R"({"characters": "a\n\nb", "width": 100})");
  rects = selectionRects(halfEm(), paragraphs, 0, 4);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_DOUBLE_EQ(rects[0].width, 10);
  EXPECT_DOUBLE_EQ(rects[1].width, 6);
  EXPECT_DOUBLE_EQ(rects[1].y, 30);
  EXPECT_DOUBLE_EQ(rects[2].width, 10);
}

TEST(TextEditing, TruncatedLinesIgnoreTheEllipsis) {
  Node node = textNode(R"({"characters": "aa bb cc dd", "width": 20, "maxLines": 2, "truncate": true})");
  TextGeometry geometry = textGeometry(halfEm(), node);
  const TextLine& last = geometry.lines.back();
  // The last line shows "b" and the ellipsis. Its end offset sits after the "b" at 10, not after
  // the ellipsis at 20.
  EXPECT_DOUBLE_EQ(offsetXInLine(halfEm(), last, last.end), 10);
  // The point lies over the ellipsis and still resolves to the end of the kept text. The geometry
  // is passed in so that offset and line come from one layout.
  EXPECT_EQ(offsetAtPoint(halfEm(), node, 19, 40, &geometry), last.end);
  // Offset 10 belongs to text cut off by the truncation and is assigned to the last visible line.
  EXPECT_EQ(lineIndexAt(geometry.lines, 10), 1u);
}

TEST(TextEditing, EmptyTextHasACaretAtTheStart) {
  Node node = textNode(R"({"characters": "", "height": 90, "alignV": "bottom", "autoResize": "none"})");
  Caret caret = caretAt(halfEm(), node, 0);
  EXPECT_DOUBLE_EQ(caret.x, 0);
  // Even without characters there is one line of 30, and bottom alignment in a box of 90 puts it
  // at 60.
  EXPECT_DOUBLE_EQ(caret.y, 60);
  EXPECT_DOUBLE_EQ(caret.height, 30);
  EXPECT_EQ(offsetAtPoint(halfEm(), node, 40, 70), 0u);
}

}  // namespace
}  // namespace kovra
