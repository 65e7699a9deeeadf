// Text nodes: the text layout's drawing (runs with their fonts and colours, decoration and
// greek bars), remembered per node while its layout inputs and fills are the same values,
// or the stored glyph outlines when the text's font is missing.

#include <exception>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/document-model/text.hpp"

namespace kovra::renderer {
namespace {

// Fills are compared by shared storage, not by content: an equal list built anew only costs
// another layout. Zoom is not compared, which is why textDrawingFor must keep greeked drawings out
// of the cache.
bool sameInputs(const CachedText& cached, const Node& node, bool untruncated) {
  return cached.untruncated == untruncated && cached.fills.sharesStorageWith(node.get(Field::fills)) &&
         sameLayoutInputs(cached.inputs, layoutInputs(node));
}

void fillBars(DrawingSurface& s, const std::vector<TextDrawBar>& bars) {
  for (const TextDrawBar& bar : bars) {
    s.setFillColour(textColourCss(bar.colour));
    s.fillRect(bar.x, bar.y, bar.width, bar.height);
  }
}

// The stored glyphs of a text whose base family is missing, as one path (kept with the
// text's cache entry while its `frozen` value is the same); null to draw ordinary text.
const Path* frozenGlyphs(State& state, const Node& node) {
  const RenderOptions& options = *state.frame.options;
  const Value& frozen = node.get(Field::frozen);
  // Without a resolver for glyph outlines or any stored glyphs there is nothing to build a path
  // from.
  if (!options.resolveGlyph || !frozen["glyphs"].isList() || frozen["glyphs"].size() == 0) return nullptr;
  std::string_view family = node.get(Field::style)["fontFamily"].asString();
  const Value& frozenFamily = frozen["family"];
  // Glyphs recorded for another family than the one the text has now are not used; glyphs without
  // a recorded family are accepted.
  if (frozenFamily.isString() && frozenFamily.asString() != family) return nullptr;
  if (state.fonts->fontAvailable(family)) return nullptr;
  // The entry exists only after textDrawingFor has stored the node's drawing, so drawText calls
  // that first.
  CachedText* entry = cachedTextFor(state, node);
  if (!entry) return nullptr;
  // An empty path is kept as well, so glyphs that give no outline are not resolved again each
  // frame, only when the `frozen` value is replaced.
  if (!entry->glyphs || !entry->frozen.sharesStorageWith(frozen)) {
    entry->frozen = frozen;
    entry->glyphs = frozenGlyphsPath(frozen["glyphs"], options.resolveGlyph);
  }
  return entry->glyphs->empty() ? nullptr : &*entry->glyphs;
}

}  // namespace

TextDrawing safeTextDrawing(const TextMeasure& measure, const Node& node, const TextDrawOptions& options) {
  // Rendering never fails on content: a text whose style cannot be read draws nothing.
  try {
    return textDrawing(measure, node, options);
  } catch (const std::exception&) {
    return TextDrawing{};
  }
}

// Finds the entry by id alone: it neither checks the layout inputs nor renews lastFrame, both of
// which textDrawingFor does.
CachedText* cachedTextFor(State& state, const Node& node) {
  auto found = state.texts.find(node.id);
  return found == state.texts.end() ? nullptr : &found->second;
}

// Fills are not among the inputs compared here, so recolouring a text keeps its outline. A failed
// layout is stored as an empty outline with its inputs and is not tried again until those change.
const Path& textOutlineFor(State& state, const TextShaper& shaper, const Node& node) {
  auto found = state.textOutlines.find(node.id);
  if (found == state.textOutlines.end() || !sameLayoutInputs(found->second.inputs, layoutInputs(node))) {
    CachedOutline entry;
    entry.inputs = layoutInputs(node);
    try {
      ShaperMeasure measure(shaper);
      entry.outline = textOutline(shaper, node, textGeometry(measure, node));
    } catch (const std::exception&) {
      entry.outline.clear();  // a text that cannot be laid out shows no glyphs
    }
    found = state.textOutlines.insert_or_assign(node.id, std::move(entry)).first;
  }
  // Stamped on a hit as well as on a new entry, so that dropIdleTexts counts from the last use.
  found->second.lastFrame = state.stats.frames;
  return found->second.outline;
}

// render calls this once every TEXT_CACHE_IDLE_FRAMES frames, so an unused entry can stay for just
// under twice that many frames before it goes.
void dropIdleTexts(State& state) {
  const std::size_t now = state.stats.frames;
  for (auto it = state.texts.begin(); it != state.texts.end();)
    it = now - it->second.lastFrame >= TEXT_CACHE_IDLE_FRAMES ? state.texts.erase(it) : std::next(it);
  for (auto it = state.textOutlines.begin(); it != state.textOutlines.end();)
    it = now - it->second.lastFrame >= TEXT_CACHE_IDLE_FRAMES ? state.textOutlines.erase(it) : std::next(it);
}

// The result refers either to the cache entry or to `scratch`, so the caller must keep `scratch`
// alive as long as it uses the drawing.
const TextDrawing& textDrawingFor(State& state, const Node& node, TextDrawing& scratch) {
  const Frame& frame = state.frame;
  const bool untruncated = frame.options->untruncated && *frame.options->untruncated == node.id;
  const TextDrawOptions options{frame.zoom, frame.options->greekBelowPx, untruncated};
  // Text too small to read on screen, such as size 12 at zoom 0.25, which is 3 px, against a limit
  // of 4. Its drawing depends on the zoom and bypasses the cache, leaving a stored full drawing in
  // place for zooming back in.
  if (node.get(Field::style)["fontSize"].numberOr(16) * frame.zoom < frame.options->greekBelowPx) {
    scratch = safeTextDrawing(state.measure(), node, options);
    return scratch;
  }
  auto found = state.texts.find(node.id);
  if (found != state.texts.end() && sameInputs(found->second, node, untruncated)) {
    found->second.lastFrame = state.stats.frames;
    return found->second.drawing;
  }
  CachedText entry;
  entry.inputs = layoutInputs(node);
  entry.fills = node.get(Field::fills);
  entry.untruncated = untruncated;
  entry.drawing = safeTextDrawing(state.measure(), node, options);
  entry.lastFrame = state.stats.frames;
  // The layout can still choose greek bars after the check above. Stored, they would be reused at
  // a larger zoom, since a hit ignores the zoom.
  if (entry.drawing.greeked) {
    scratch = std::move(entry.drawing);
    return scratch;
  }
  auto placed = state.texts.insert_or_assign(node.id, std::move(entry)).first;
  return placed->second.drawing;
}

void drawText(State& state, DrawingSurface& s, const DrawItem& item) {
  const Node& node = *item.node;
  TextDrawing scratch;
  const TextDrawing& drawing = textDrawingFor(state, node, scratch);
  if (drawing.greeked) {
    fillBars(s, drawing.bars);
    return;
  }
  // The stored glyphs are one path, so all of them take the colour of the first run, or the
  // default colour when there are no runs. They replace the runs and the bars.
  if (const Path* glyphs = frozenGlyphs(state, node)) {
    TextColour colour = drawing.runs.empty() ? TextColour{} : drawing.runs.front().colour;
    s.setFillColour(textColourCss(colour));
    s.beginPath();
    s.tracePath(*glyphs);
    s.fill();
    return;
  }
  std::string font;
  for (const TextDrawRun& run : drawing.runs) {
    // The font is set only when it differs from the previous run's; letter spacing and colour are
    // set for every run.
    std::string css = fontCss(run.font);
    if (css != font) {
      s.setFont(css);
      font = std::move(css);
    }
    s.setLetterSpacing(run.letterSpacing);
    s.setFillColour(textColourCss(run.colour));
    s.fillText(run.text, run.x, run.y);
  }
  fillBars(s, drawing.bars);
  // Spacing left by the last run would otherwise carry over to whatever text the surface draws
  // next.
  s.setLetterSpacing(0);
}

}  // namespace kovra::renderer
