/*
 * Stands in for a real drawing surface by writing text instead of pixels. Setters update the
 * current state and log a line through record, while fills, strokes, images and text go through
 * drawing, which can append that state. A surface and those made from it share one log, so the
 * order of calls across them is kept, but each has its own state and save stack.
 */
#pragma once
// A drawing surface for tests that records every call as one text line ("fillRect 0 0 10 10",
// "setFillStyle #ff0000", "save", ...) and keeps a small state stack (transform, global alpha,
// compositing, fill and stroke paint, line width, dash, shadow, blur filter), so tests can
// check both the calls made and the state a drawing call ran with.
//
// Numbers are written with up to three decimals ("1.5", "-0.333"). Surfaces made by
// createSurface record into the same log, each line prefixed with "[surface N] " (N from 1),
// and created gradients and patterns log their own calls on the surface that made them
// ("addColorStop 0 #ff0000", "setPatternTransform 1 0 0 1 0 0"). Options make a surface that
// cannot blur, read pixels, make surfaces or make patterns.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/canvas/drawing-surface.hpp"

namespace kovra::testing {

// Lets a test steer the code under test onto its fallbacks. The first two flags just change what
// canBlur and canReadPixels report, and the calls themselves still log. The other three make the
// matching create call return null without a line. Made surfaces inherit the options.
struct RecordingOptions {
  bool canBlur = true;
  bool canReadPixels = true;
  bool canCreateSurfaces = true;
  bool canCreatePatterns = true;
  bool conicGradients = true;
};

inline std::string formatNumber(double v) {
  // Handled before printing, as the spelling of these values by printf differs between platforms.
  // NaN fails both comparisons and so ends as "nan".
  if (!std::isfinite(v)) return v > 0 ? "inf" : v < 0 ? "-inf" : "nan";
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  // Trimming zeros stops at the decimal point, so "100.000" becomes "100." and then "100", keeping
  // the zeros of the whole part.
  std::string s = buffer;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A small negative such as -0.0001 prints as "-0.000" and is trimmed to "-0"; dropping the sign
  // leaves tests one spelling of zero.
  if (s == "-0") s = "0";
  return s;
}

inline std::string formatMatrix(const Matrix& m) {
  return formatNumber(m.a) + " " + formatNumber(m.b) + " " + formatNumber(m.c) + " " + formatNumber(m.d) + " " +
         formatNumber(m.e) + " " + formatNumber(m.f);
}

// Shared by a surface and its descendants. The counter lives here so that surface numbers stay
// unique however deeply surfaces make others, and the switch so that logStates reaches them all.
struct RecordingLog {
  std::vector<std::string> lines;
  int surfaces = 0;
  bool logState = false;
};

// Has a size and a name but no pixels. Drawing it logs just the size, so two images of equal size
// leave identical lines.
class RecordingImage : public SurfaceImage {
 public:
  RecordingImage(int width, int height, std::string name = "image") : width_(width), height_(height), name_(std::move(name)) {}
  int imageWidth() const override { return width_; }
  int imageHeight() const override { return height_; }
  const std::string& name() const { return name_; }

 private:
  int width_, height_;
  std::string name_;
};

class RecordingSurface : public DrawingSurface {
 public:
  // What save copies and restore brings back. Line cap, line join, miter limit, font, letter
  // spacing and smoothing are logged but not kept here, so a test cannot read them from current().
  struct DrawState {
    Matrix transform;
    double alpha = 1;
    CompositeOperation composite = CompositeOperation::sourceOver;
    std::string fill = "#000000", stroke = "#000000";
    double lineWidth = 1;
    std::vector<double> dash;
    // Kept as finished text in the form setShadow builds: colour, blur, then the two offsets.
    std::string shadow = "transparent 0 0 0";
    double blur = 0;
    // Number of clip calls in force, not their shape. As part of the state it falls back on
    // restore.
    int clips = 0;
  };

  // Without a log the surface starts its own; createSurface passes the maker's log and a prefix
  // instead.
  explicit RecordingSurface(int width = 100, int height = 100, RecordingOptions options = {},
                            std::shared_ptr<RecordingLog> log = nullptr, std::string prefix = "")
      : width_(width), height_(height), options_(options), log_(log ? log : std::make_shared<RecordingLog>()),
        prefix_(std::move(prefix)) {}

  // ---- reading the record ----
  const std::vector<std::string>& lines() const { return log_->lines; }
  // Empties the record for all surfaces sharing the log. State and counters stay, so after
  // "[surface 1]" the next one made is still number 2.
  void clearLines() { log_->lines.clear(); }
  // Refers to the live state, which later calls change. Copy it to compare before and after.
  const DrawState& current() const { return state_; }
  // Saves not yet restored; zero after a drawing routine on a fresh surface means that no save was
  // left open.
  std::size_t depth() const { return stack_.size(); }
  /// Every line starting with the text.
  std::vector<std::string> linesStartingWith(std::string_view start) const {
    // The prefix is part of the line, so "fillRect" does not match a call on a made surface; that
    // needs "[surface 1] fillRect".
    std::vector<std::string> out;
    for (const std::string& line : log_->lines)
      if (std::string_view(line).substr(0, start.size()) == start) out.push_back(line);
    return out;
  }
  // Matches beginnings, so "fill" counts fillRect and fillText too.
  std::size_t count(std::string_view start) const { return linesStartingWith(start).size(); }
  // Compares whole lines, including any prefix and any state appended by drawing.
  bool has(std::string_view line) const {
    for (const std::string& l : log_->lines)
      if (l == line) return true;
    return false;
  }
  /// Drawing calls (fills, strokes, images, text) of this surface and those it made also
  /// log the state they ran with: " | alpha 0.5 fill #ff0000 ...".
  void logStates(bool on) { log_->logState = on; }

  // ---- DrawingSurface ----
  int width() const override { return width_; }
  int height() const override { return height_; }
  void resize(int width, int height) override {
    width_ = width;
    height_ = height;
    // Like an HTML canvas, a resized surface loses its drawing state and its saved states.
    state_ = DrawState{};
    stack_.clear();
    record("resize " + std::to_string(width) + " " + std::to_string(height));
  }
  void save() override {
    stack_.push_back(state_);
    record("save");
  }
  void restore() override {
    // Logged before the stack is checked, so a restore without a save still shows in the record
    // while the state stays as it was.
    record("restore");
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
  }
  void setTransform(const Matrix& m) override {
    // Replaces the matrix; nothing is multiplied onto the earlier one.
    state_.transform = m;
    record("setTransform " + formatMatrix(m));
  }
  Matrix getTransform() const override { return state_.transform; }
  void setGlobalAlpha(double alpha) override {
    state_.alpha = alpha;
    record("setGlobalAlpha " + formatNumber(alpha));
  }
  void setCompositeOperation(CompositeOperation operation) override {
    state_.composite = operation;
    // Written as the enumerator's number, so reordering CompositeOperation changes the expected
    // texts.
    record("setCompositeOperation " + std::to_string(static_cast<int>(operation)));
  }
  void setImageSmoothing(bool enabled, bool highQuality) override {
    record(std::string("setImageSmoothing ") + (enabled ? "on" : "off") + (highQuality ? " high" : ""));
  }
  void setFillStyle(const SurfacePaint& paint) override {
    // Stores the text, not the paint: a gradient appears by name, and colour stops added later do
    // not alter it.
    state_.fill = describe(paint);
    record("setFillStyle " + state_.fill);
  }
  void setStrokeStyle(const SurfacePaint& paint) override {
    state_.stroke = describe(paint);
    record("setStrokeStyle " + state_.stroke);
  }
  std::shared_ptr<SurfaceGradient> createLinearGradient(double x0, double y0, double x1, double y1) override {
    return gradient("linear", {x0, y0, x1, y1});
  }
  std::shared_ptr<SurfaceGradient> createRadialGradient(double x0, double y0, double r0, double x1, double y1,
                                                        double r1) override {
    return gradient("radial", {x0, y0, r0, x1, y1, r1});
  }
  std::shared_ptr<SurfaceGradient> createConicGradient(double startAngle, double x, double y) override {
    if (!options_.conicGradients) return nullptr;
    return gradient("conic", {startAngle, x, y});
  }
  std::shared_ptr<SurfacePattern> createPattern(const ImageSource& source, bool repeat) override {
    if (!options_.canCreatePatterns) return nullptr;
    // Numbered from 1 on each surface, so two surfaces can both have a "pattern1"; the line's
    // prefix tells them apart.
    std::string name = "pattern" + std::to_string(++patterns_);
    record("createPattern " + name + " " + std::to_string(source.imageWidth()) + "x" +
           std::to_string(source.imageHeight()) + (repeat ? " repeat" : " no-repeat"));
    return std::make_shared<Pattern>(this, name);
  }
  void beginPath() override { record("beginPath"); }
  void moveTo(double x, double y) override { record("moveTo " + numbers({x, y})); }
  void lineTo(double x, double y) override { record("lineTo " + numbers({x, y})); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    record("bezierCurveTo " + numbers({x1, y1, x2, y2, x, y}));
  }
  void closePath() override { record("closePath"); }
  void arc(double x, double y, double radius, double startAngle, double endAngle, bool ccw) override {
    record("arc " + numbers({x, y, radius, startAngle, endAngle}) + (ccw ? " ccw" : ""));
  }
  void ellipse(double x, double y, double rx, double ry, double rotation, double startAngle, double endAngle,
               bool ccw) override {
    record("ellipse " + numbers({x, y, rx, ry, rotation, startAngle, endAngle}) + (ccw ? " ccw" : ""));
  }
  void rect(double x, double y, double width, double height) override { record("rect " + numbers({x, y, width, height})); }
  void fill(FillRule rule) override { drawing(std::string("fill") + (rule == FillRule::evenOdd ? " evenodd" : "")); }
  void stroke() override { drawing("stroke"); }
  void clip(FillRule rule) override {
    ++state_.clips;
    record(std::string("clip") + (rule == FillRule::evenOdd ? " evenodd" : ""));
  }
  void setLineWidth(double width) override {
    state_.lineWidth = width;
    record("setLineWidth " + formatNumber(width));
  }
  void setLineCap(LineCap cap) override {
    record(std::string("setLineCap ") + (cap == LineCap::round ? "round" : cap == LineCap::square ? "square" : "butt"));
  }
  void setLineJoin(LineJoin join) override {
    record(std::string("setLineJoin ") + (join == LineJoin::round ? "round" : join == LineJoin::bevel ? "bevel" : "miter"));
  }
  void setMiterLimit(double limit) override { record("setMiterLimit " + formatNumber(limit)); }
  void setLineDash(const std::vector<double>& segments, double offset) override {
    // The offset is logged but not kept, so the state appended to drawing calls shows the segments
    // alone.
    state_.dash = segments;
    record("setLineDash [" + numbers(segments) + "] " + formatNumber(offset));
  }
  void fillRect(double x, double y, double width, double height) override {
    drawing("fillRect " + numbers({x, y, width, height}));
  }
  void strokeRect(double x, double y, double width, double height) override {
    drawing("strokeRect " + numbers({x, y, width, height}));
  }
  void clearRect(double x, double y, double width, double height) override {
    // Uses record and not drawing, so no state is appended here even when logStates is on.
    record("clearRect " + numbers({x, y, width, height}));
  }
  void drawImage(const ImageSource& source, double sx, double sy, double sw, double sh, double dx, double dy,
                 double dw, double dh) override {
    drawing("drawImage " + std::to_string(source.imageWidth()) + "x" + std::to_string(source.imageHeight()) + " " +
            numbers({sx, sy, sw, sh, dx, dy, dw, dh}));
  }
  void setShadow(const std::string& colour, double blur, double offsetX, double offsetY) override {
    state_.shadow = colour + " " + numbers({blur, offsetX, offsetY});
    record("setShadow " + state_.shadow);
  }
  bool canBlur() const override { return options_.canBlur; }
  void setBlurFilter(double sigma) override {
    state_.blur = sigma;
    record("setBlurFilter " + formatNumber(sigma));
  }
  bool canReadPixels() const override { return options_.canReadPixels; }
  RgbaPixels getImageData(int x, int y, int width, int height) const override {
    // The interface makes this method const but record is not. The cast changes no member of the
    // surface, just the log it points to.
    const_cast<RecordingSurface*>(this)->record("getImageData " + std::to_string(x) + " " + std::to_string(y) + " " +
                                                std::to_string(width) + " " + std::to_string(height));
    RgbaPixels pixels{width, height, {}};
    // Four zero bytes per pixel, transparent black: 10 by 5 gives 200. A negative size yields an
    // empty buffer, though the width and height fields keep the values passed in.
    pixels.data.assign(static_cast<std::size_t>(std::max(0, width) * std::max(0, height) * 4), 0);
    return pixels;
  }
  void putImageData(const RgbaPixels& pixels, int x, int y) override {
    record("putImageData " + std::to_string(pixels.width) + "x" + std::to_string(pixels.height) + " " +
           std::to_string(x) + " " + std::to_string(y));
  }
  void setFont(const std::string& css) override { record("setFont " + css); }
  bool setLetterSpacing(double pixels) override {
    record("setLetterSpacing " + formatNumber(pixels));
    // Reports letter spacing as supported, but measureTextWidth does not take it into account.
    return true;
  }
  /// Every character advances half an em of a 16 px font.
  double measureTextWidth(std::string_view text) override { return 8.0 * static_cast<double>(text.size()); }
  // Callers get NaN here and must cope without a usable ascent.
  double measureTextAscent(std::string_view) override { return NAN; }
  void fillText(std::string_view text, double x, double y) override {
    drawing("fillText " + std::string(text) + " " + numbers({x, y}));
  }
  std::unique_ptr<DrawingSurface> createSurface(int width, int height, bool) override {
    if (!options_.canCreateSurfaces) return nullptr;
    // The number comes from the shared log, and the line is written by the maker. If surface 1
    // makes another, the log reads "[surface 1] createSurface ... -> 2" and the new one uses
    // "[surface 2] " without nesting prefixes.
    int n = ++log_->surfaces;
    record("createSurface " + std::to_string(width) + " " + std::to_string(height) + " -> " + std::to_string(n));
    return std::make_unique<RecordingSurface>(width, height, options_, log_, "[surface " + std::to_string(n) + "] ");
  }
  std::shared_ptr<SurfaceImage> createImage(const RgbaPixels& pixels) override {
    record("createImage " + std::to_string(pixels.width) + "x" + std::to_string(pixels.height));
    return std::make_shared<RecordingImage>(pixels.width, pixels.height, "created");
  }

  // The one place that appends to the log, which is why the prefix is added here.
  void record(const std::string& line) { log_->lines.push_back(prefix_ + line); }

 private:
  // Logs its colour stops without storing them, so a test reads them from the lines and matches
  // them by the gradient's name.
  class Gradient : public SurfaceGradient {
   public:
    Gradient(RecordingSurface* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    void addColorStop(double offset, const std::string& colour) override {
      owner_->record("addColorStop " + name_ + " " + formatNumber(offset) + " " + colour);
    }
    const std::string& name() const { return name_; }

   private:
    // Not owned: the surface must still exist whenever a colour stop is added.
    RecordingSurface* owner_;
    std::string name_;
  };
  class Pattern : public SurfacePattern {
   public:
    Pattern(RecordingSurface* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    void setTransform(const Matrix& m) override { owner_->record("setPatternTransform " + name_ + " " + formatMatrix(m)); }
    const std::string& name() const { return name_; }

   private:
    // Not owned either, so the surface must outlive the last setTransform on the pattern.
    RecordingSurface* owner_;
    std::string name_;
  };

  static std::string numbers(const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
      if (!out.empty()) out += ' ';
      out += formatNumber(v);
    }
    return out;
  }
  std::shared_ptr<SurfaceGradient> gradient(const char* kind, const std::vector<double>& args) {
    // One counter serves the three kinds: a linear gradient followed by a radial one gives
    // "linear1" and "radial2".
    std::string name = std::string(kind) + std::to_string(++gradients_);
    record("create" + std::string(kind) + "Gradient " + name + " " + numbers(args));
    return std::make_shared<Gradient>(this, name);
  }
  static std::string describe(const SurfacePaint& paint) {
    // The casts are unchecked, so a paint must hold a gradient or pattern made by a
    // RecordingSurface. If several fields are set, the gradient wins over the pattern and the
    // pattern over the colour.
    if (paint.gradient) return static_cast<const Gradient&>(*paint.gradient).name();
    if (paint.pattern) return static_cast<const Pattern&>(*paint.pattern).name();
    return paint.colour;
  }
  void drawing(const std::string& line) {
    // With states on, the line "stroke" becomes "stroke | alpha 1 fill ...". has("stroke") then no
    // longer finds it, while linesStartingWith and count still do.
    if (!log_->logState) {
      record(line);
      return;
    }
    record(line + " | alpha " + formatNumber(state_.alpha) + " fill " + state_.fill + " stroke " + state_.stroke +
           " width " + formatNumber(state_.lineWidth) + " dash [" + numbers(state_.dash) + "] shadow " + state_.shadow +
           " blur " + formatNumber(state_.blur) + " clips " + std::to_string(state_.clips) + " transform " +
           formatMatrix(state_.transform));
  }

  int width_, height_;
  RecordingOptions options_;
  std::shared_ptr<RecordingLog> log_;
  std::string prefix_;
  DrawState state_;
  std::vector<DrawState> stack_;
  int gradients_ = 0, patterns_ = 0;
};

}  // namespace kovra::testing
