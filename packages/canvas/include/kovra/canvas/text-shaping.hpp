#pragma once
// Measuring and shaping text: what text layout and glyph outlining ask of the platform.
//
// Layout depends only on a `TextMeasure`: the advance width of a string in a text style
// (in node units) and the cap height of a style. Everything behind it — font matching,
// fallback faces, shaping, kerning — belongs to the platform, reached through a
// `TextShaper`:
//
//   native   createHarfBuzzShaper (src/ports/text-shaping-harfbuzz.cpp): HarfBuzz shapes,
//            FreeType reads character maps and outlines, fontconfig finds system faces.
//   browser  the page's 2D canvas context behind a `TextSurface` (font, letterSpacing,
//            measureText), measured through `ContextMeasure`; the wasm bridge that hands
//            such a context to the core is the canvas renderer's. Without one, a wasm build
//            lays out text with a `FunctionMeasure` (for example over `approximateMeasure`),
//            which needs no font at all.
//
// Text is UTF-8 as stored in a Value; glyph clusters are UTF-16 offsets into that text,
// like every offset of the text helpers (kovra/document-model/text.hpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/canvas/path.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

/// Cap height as a fraction of the font size, used when a face reports none.
inline constexpr double CAP_HEIGHT_RATIO = 0.74;

/// A face wanted for a style: family names in order of preference, weight, italic, size.
/// The last family may be a generic name ("sans-serif", "serif", "monospace").
struct FontRequest {
  std::vector<std::string> families;
  double weight = 400;
  bool italic = false;
  double size = 16;
};

/// The face a text style asks for. A family made only of ASCII letters, digits, hyphens
/// and spaces falls back to "sans-serif"; any other name is asked for alone with its
/// double quotes removed, so that the platform's default face stands in when it is missing.
FontRequest fontForStyle(const Value& style);
/// The request as a 2D canvas font string: `italic 700 16px "Inter", sans-serif`.
std::string fontCss(const FontRequest& request);

/// Advance widths of whole strings in a text style, and cap heights.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  /// The advance of the UTF-8 text in the style, letter spacing included, in node units.
  virtual double width(std::string_view text, const Value& style) const = 0;
  /// The ascent of "H" in the style; fontSize · CAP_HEIGHT_RATIO when unknown.
  virtual double capHeight(const Value& style) const;
};

/// A TextMeasure over a plain function of (text, style); cap heights from the ratio.
class FunctionMeasure final : public TextMeasure {
 public:
  using Function = std::function<double(std::string_view, const Value&)>;
  explicit FunctionMeasure(Function function) : function_(std::move(function)) {}
  double width(std::string_view text, const Value& style) const override { return function_(text, style); }

 private:
  Function function_;
};

/// The text calls of a 2D drawing surface (a browser canvas context or a native surface):
/// what measuring and drawing text through a surface needs.
class TextSurface {
 public:
  virtual ~TextSurface() = default;
  /// Sets the font from a canvas font string (fontCss).
  virtual void setFont(const std::string& css) = 0;
  /// Sets the letter spacing in pixels; false when the surface cannot space letters.
  virtual bool setLetterSpacing(double pixels) = 0;
  virtual double measureTextWidth(std::string_view text) = 0;
  /// The measured ascent of the text above the baseline (NaN when the surface cannot say).
  virtual double measureTextAscent(std::string_view text) = 0;
};

/// Sets the surface's font and letter spacing for the style; returns whether the surface
/// took the letter spacing.
bool applyStyleToContext(TextSurface& surface, const Value& style);

/// A TextMeasure over a surface: the style applied, then the text measured; a surface that
/// cannot space letters gets letterSpacing × the UTF-16 length added. Cap heights are the
/// ascent of "H", or fontSize · CAP_HEIGHT_RATIO when that is missing, not finite or not positive.
class ContextMeasure final : public TextMeasure {
 public:
  explicit ContextMeasure(TextSurface& surface) : surface_(&surface) {}
  double width(std::string_view text, const Value& style) const override;
  double capHeight(const Value& style) const override;

 private:
  TextSurface* surface_;
};
inline ContextMeasure contextMeasure(TextSurface& surface) { return ContextMeasure(surface); }

/// One shaped glyph. `face` indexes the shaper's faces; `cluster` is the UTF-16 offset of
/// the first character the glyph draws; x, y place the glyph origin relative to the start
/// of the shaped text on its baseline (y down), advance is the pen advance, all in pixels
/// at the requested size. Glyph id 0 is the face's missing-glyph box (.notdef).
struct ShapedGlyph {
  int face = 0;
  std::uint32_t glyphId = 0;
  std::uint32_t cluster = 0;
  double x = 0;
  double y = 0;
  double advance = 0;
};

/// Runs of one face and script are shaped with that script's direction and placed left to
/// right in text order: a right-to-left word or phrase inside a left-to-right line reads
/// correctly, neutrals after it staying on its right; lines are always left to right (no
/// right-to-left paragraphs, no mirrored brackets).
struct ShapedText {
  std::vector<ShapedGlyph> glyphs;  // in visual order within each run of one face and script
  double advance = 0;               // the total pen advance, letter spacing included
};

/// The platform's shaping service.
class TextShaper {
 public:
  virtual ~TextShaper() = default;
  /// Shapes UTF-8 text in the first face of the request that has each character, falling
  /// back to other faces character by character; letterSpacing is added after every
  /// character (code point).
  virtual ShapedText shape(std::string_view text, const FontRequest& request, double letterSpacing) const = 0;
  /// The measured ascent of "H" in pixels, or nothing when the face does not say.
  virtual std::optional<double> capHeight(const FontRequest& request) const = 0;
  /// Traces a glyph's outline in em units with y pointing up. False when the face has no
  /// outline for it (an empty glyph such as a space, or a bitmap glyph).
  virtual bool glyphOutline(int face, std::uint32_t glyphId, PathSink& sink) const = 0;
  /// True when a face of that family (case-insensitive) was loaded by name or file.
  virtual bool hasLoadedFace(std::string_view family) const = 0;
};

/// A TextMeasure over a shaper: the style's font request (fontForStyle) shaped with the
/// style's letter spacing; cap heights from the shaper, else from CAP_HEIGHT_RATIO when
/// missing, not finite or not positive.
class ShaperMeasure final : public TextMeasure {
 public:
  explicit ShaperMeasure(const TextShaper& shaper) : shaper_(&shaper) {}
  double width(std::string_view text, const Value& style) const override;
  double capHeight(const Value& style) const override;

 private:
  const TextShaper* shaper_;
};

/// Faces of the native shaper: font files loaded by path (found by the family name stored
/// in the file) are tried first, then, with `useSystemFonts`, fontconfig's faces. Faces of
/// `fallbackFiles` stand in, in order, for characters the requested face lacks.
struct HarfBuzzShaperOptions {
  std::vector<std::string> fontFiles;
  std::vector<std::string> fallbackFiles;
  bool useSystemFonts = true;
};

/// The native shaper (HarfBuzz, FreeType, fontconfig). Native builds only. Throws
/// "Could not load the font file: <path>" for a file FreeType cannot open.
std::unique_ptr<TextShaper> createHarfBuzzShaper(const HarfBuzzShaperOptions& options);

}  // namespace kovra
