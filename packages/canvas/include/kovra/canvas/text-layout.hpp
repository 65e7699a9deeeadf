#pragma once
// Text layout: a text node turned into lines of styled segments, its measured size, and
// the geometry that text editing asks for (caret, hit offset, selection rectangles).
//
// Layout depends only on a TextMeasure and the node, and keeps no state. Offsets are UTF-16
// offsets into `characters` (see kovra/document-model/text.hpp); segment texts are UTF-8.
// Coordinates are in the node's box, y down.
//
// Breaking: only the space (U+0020) is a break opportunity; a word longer than the room is
// cut between characters (never inside a surrogate pair), and every line holds at least one
// character. Lines are measured from their start each time, so kerning across the break
// point and shaping of the whole line agree with what is drawn.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/canvas/path.hpp"
#include "kovra/canvas/text-shaping.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

inline constexpr double ASCENT_RATIO = 0.92;
inline constexpr double DESCENT_RATIO = 0.24;
/// U+2026, drawn at the end of a truncated line.
inline constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

/// One styled piece of a line. `raw` is characters start..end as stored, `text` the same
/// after the style's text case. List markers and the ellipsis are drawn but hold no
/// characters (start == end, text not empty).
struct TextSegment {
  std::string text;
  std::string raw;
  std::size_t start = 0;
  std::size_t end = 0;
  Value style;  // the resolved style
  double x = 0;  // left edge within the line
  double width = 0;
};

/// One laid-out line. `end` is exclusive and never includes the line feed; `width` runs
/// from 0 to the right end of the last character segment (indent included, and the
/// ellipsis of a truncated line); `baseline` is measured from the line's top; `y` is the
/// line's top relative to the first line's top.
struct TextLine {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<TextSegment> segments;
  double width = 0;
  double height = 0;
  double baseline = 0;
  double y = 0;
  bool endsParagraph = false;  // the last line of a paragraph followed by a line feed
};

/// `height` is the bottom of the last line; `originY` the first line's top in the node box
/// after vertical alignment; `lineHeight` the base style's line height; `baseline` the
/// first line's baseline, or the base style's when there are no lines.
struct TextGeometry {
  std::vector<TextLine> lines;
  double lineHeight = 0;
  double baseline = 0;
  double originY = 0;
  double height = 0;
};

/// The eight fields a layout depends on, as stored on the node.
struct LayoutInputs {
  Value characters, runs, style, autoResize, width, truncate, maxLines, height;
};
LayoutInputs layoutInputs(const Node& node);
/// True when every input is the same stored value (identity, not equality): a cached
/// layout of `a` is then valid for `b`.
bool sameLayoutInputs(const LayoutInputs& a, const LayoutInputs& b) noexcept;

/// Text geometries remembered per node id and reused while each of the node's eight layout
/// inputs is the same stored value, so unchanged text is never measured again while drawing.
/// The measure must stay the same for the cache's life; `clear` drops everything (for
/// example when fonts finish loading).
class TextLayoutCache {
 public:
  const TextGeometry& geometryFor(const TextMeasure& measure, const Node& node);
  void clear() noexcept { entries_.clear(); }
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    LayoutInputs inputs;
    TextGeometry geometry;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

struct TextSize {
  double width = 0;
  double height = 0;
};

struct Caret {
  double x = 0;
  double y = 0;
  double height = 0;
};

struct TextRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct VerticalMove {
  std::size_t offset = 0;
  double goalX = 0;
};

struct LineBounds {
  std::size_t start = 0;
  std::size_t end = 0;
};

enum class CaretDirection : unsigned char { up, down };

// ---- styles ----

/// Distance of the baseline below a line's top: half the leading plus fontSize · 0.92,
/// the leading being the line height less fontSize · (0.92 + 0.24) (negative below 1.16 em).
double baselineForStyle(const Value& style);
/// The line height of the node's base style.
double lineHeightFor(const Node& node);
/// Indent of a list paragraph per level: round(1.5 · fontSize).
double listIndentFor(const Value& style);
/// "upper", "lower", "title" (the first letter or digit after each non-word character
/// upper-cased) or anything else (unchanged). Case maps one code point to one, covering
/// Latin, Greek and Cyrillic.
std::string applyTextCase(std::string_view text, std::string_view textCase);

// ---- layout ----

std::vector<TextLine> layoutLines(const TextMeasure& measure, const Node& node);
TextGeometry textGeometry(const TextMeasure& measure, const Node& node);
/// Left edge of a line in the node box for the node's horizontal alignment; "justify" lines
/// sit like "left" lines.
double lineOriginX(const Node& node, const TextLine& line);
/// The size the text needs: without a width, unwrapped (`autoResize` "width"); otherwise
/// wrapped at that width (`autoResize` "height"). Line limits and truncation still apply.
/// Both sides are at least 1.
TextSize measuredTextSize(const TextMeasure& measure, const Node& node, std::optional<double> availableWidth);
/// The box the node takes for its `autoResize` mode.
TextSize textSize(const TextMeasure& measure, const Node& node);

// ---- editing geometry ----

/// The first line whose end is at or after offset, else the last (0 when there are none):
/// an offset at a soft break belongs to the upper line.
std::size_t lineIndexAt(const std::vector<TextLine>& lines, std::size_t offset);
double offsetXInLine(const TextMeasure& measure, const TextLine& line, std::size_t offset);
Caret caretAt(const TextMeasure& measure, const Node& node, std::size_t offset,
              const TextGeometry* geometry = nullptr);
std::size_t offsetAtPoint(const TextMeasure& measure, const Node& node, double x, double y,
                          const TextGeometry* geometry = nullptr);
VerticalMove offsetVertically(const TextMeasure& measure, const Node& node, std::size_t offset,
                              CaretDirection direction, std::optional<double> goalX = std::nullopt,
                              const TextGeometry* geometry = nullptr);
LineBounds visualLineBounds(const TextMeasure& measure, const Node& node, std::size_t offset,
                            const TextGeometry* geometry = nullptr);
std::vector<TextRect> selectionRects(const TextMeasure& measure, const Node& node, std::size_t start,
                                     std::size_t end, const TextGeometry* geometry = nullptr);

// ---- drawing ----

/// How a text node is drawn: the zoom it is seen at, the greeking threshold (on-screen font
/// sizes below it draw grey bars) and whether it is being edited (drawn without truncation
/// and line limits).
struct TextDrawOptions {
  double zoom = 1;
  double greekBelowPx = 4;
  bool untruncated = false;
};

struct TextColour {
  double r = 0, g = 0, b = 0, alpha = 1;
};

/// One string to draw with its left end at (x, y) on the alphabetic baseline, in the node box.
struct TextDrawRun {
  std::string text;
  FontRequest font;
  double letterSpacing = 0;
  double x = 0;
  double y = 0;
  TextColour colour;
};

/// A filled bar: an underline or strikethrough, or a greeked line.
struct TextDrawBar {
  double x = 0, y = 0, width = 0, height = 0;
  TextColour colour;
};

/// What to draw for a text node, surface-independent: the renderer sets each run's font and
/// letter spacing, fills the text, fills the bars, and resets the letter spacing to 0.
struct TextDrawing {
  bool greeked = false;
  std::vector<TextDrawRun> runs;
  std::vector<TextDrawBar> bars;
};

/// The drawing of a node: greek bars when fontSize · zoom is below the threshold; else every
/// segment with text of the lines whose baseline lies within [−line height, height + 2 · line
/// height], coloured by the segment style's visible fill, else the node's first visible
/// solid fill (or a gradient's first stop), else black, with its decoration bar.
TextDrawing textDrawing(const TextMeasure& measure, const Node& node, const TextDrawOptions& options = {});

// ---- glyph outlines ----

/// The outlines of every glyph of the laid-out text, placed in the node box (y down) with
/// the geometry's alignment, as one path to fill with the non-zero rule. The geometry must
/// come from a ShaperMeasure over the same shaper so that glyphs sit where layout put them.
Path textOutline(const TextShaper& shaper, const Node& node, const TextGeometry& geometry);

/// Glyphs kept with a document so that text draws the same where its font is missing:
/// `glyphs` is a list of [glyphId, x, y, size] entries (the glyph origin on the baseline
/// in the node box, and the font size) and `outlines` maps each glyphId ("<face>:<glyph>"
/// of the shaper) to its outline as path data in em units with y pointing up.
struct FrozenGlyphs {
  Value glyphs;
  Value outlines;
};
FrozenGlyphs freezeGlyphs(const TextShaper& shaper, const Node& node, const TextGeometry& geometry);

/// Returns the path data of a stored glyph, or nothing when it is unknown.
using GlyphResolver = std::function<std::optional<std::string>(std::string_view glyphId)>;
/// The stored glyphs as one path to fill with the non-zero rule: each resolved outline moved
/// to (x, y) and scaled by (size, −size). Entries that are not [id, x, y, size] with finite
/// numbers, and glyphs the resolver does not know, are skipped; the path is empty when no
/// glyph resolved, and the caller then draws ordinary text.
Path frozenGlyphsPath(const Value& glyphs, const GlyphResolver& resolveGlyph);

}  // namespace kovra
