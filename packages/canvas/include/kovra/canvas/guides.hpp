#pragma once
// Ruler guides: the vertical and horizontal lines a page keeps in its `guides` field
// ({x: [...], y: [...]}, world positions), the edits the rulers make to them, and the
// constants the canvas draws rulers and guides with.
//
// Every function is pure: edits return new lists, sorted ascending. Reading is tolerant —
// anything that is not a page, a missing or malformed record and entries that are not
// finite numbers give nothing.

#include <kovra/document-model/geometry.hpp>
#include <kovra/document-model/nodes.hpp>
#include <kovra/document-model/value.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kovra {

/// `x`: a vertical line at some x (or the x coordinate); `y`: a horizontal line.
enum class Axis : std::uint8_t { x, y };

std::string_view axisName(Axis axis) noexcept;

struct Guides {
  std::vector<double> x;  // vertical guides
  std::vector<double> y;  // horizontal guides
  friend bool operator==(const Guides&, const Guides&) = default;
};

/// The page's guides, each list sorted ascending; nothing for a null or non-page node.
Guides guidesOf(const Node* page);
/// The record to store in the page's `guides` field.
Value toStored(const Guides& guides);
/// Rounds the position to a whole unit, removes `from` and any guide already at the rounded
/// position on that axis, adds it and sorts. A non-finite position changes nothing.
Guides withGuide(const Guides& guides, Axis axis, double position, std::optional<double> from = {});
/// Removes every guide at exactly that position on the axis.
Guides withoutGuide(const Guides& guides, Axis axis, double position);
Guides withoutGuides();
std::size_t guideCount(const Guides& guides) noexcept;

struct GuideHit {
  Axis axis = Axis::x;
  double position = 0;
  friend bool operator==(const GuideHit&, const GuideHit&) = default;
};

/// The guide nearest the world point within the tolerance. Vertical guides are tested
/// first and win a tie with a horizontal one.
std::optional<GuideHit> hitGuide(const Guides& guides, Point world, double tolerance);

/// The ruler's tick step in world units: the first of 1, 2 or 5 times the power of ten at
/// or below minPixels / zoom that reaches minPixels / zoom, else ten times that power.
/// A zoom or minPixels that is not positive and finite gives 1.
double rulerStep(double zoom, double minPixels = 64);

/// Width of the two ruler strips along the canvas's top and left edges, screen pixels.
inline constexpr double RULER_SIZE = 18;
/// A press within this many screen pixels of a guide grabs it.
inline constexpr double GUIDE_GRAB_PX = 6;
inline constexpr double RULER_TICK_PX = 5;
inline constexpr double RULER_FONT_PX = 9;

/// The axis of the guide a press at the screen point starts: `x` (a vertical guide) in the
/// left strip, `y` in the top strip, nothing elsewhere, including the square where they
/// meet. Dropping a dragged guide where this gives a value removes it.
std::optional<Axis> rulerStripAt(double sx, double sy) noexcept;

/// History label and coalescing key of guide edits.
inline constexpr std::string_view GUIDE_EDIT_LABEL = "Guide";
inline constexpr std::string_view GUIDE_REMOVE_LABEL = "Remove guide";
inline constexpr std::string_view GUIDE_COALESCE_KEY = "guide";

struct RulerColours {
  std::string_view background;
  std::string_view edge;
  std::string_view ticks;
  std::string_view numbers;
  std::string_view selection;
};

inline constexpr RulerColours RULER_COLOURS_LIGHT{"rgba(250,250,251,0.94)", "rgba(0,0,0,0.12)",
                                                  "rgba(0,0,0,0.35)", "rgba(0,0,0,0.55)",
                                                  "rgba(79,124,255,0.30)"};
inline constexpr RulerColours RULER_COLOURS_DARK{"rgba(24,26,30,0.92)", "rgba(255,255,255,0.10)",
                                                 "rgba(255,255,255,0.35)", "rgba(255,255,255,0.55)",
                                                 "rgba(79,124,255,0.35)"};
inline constexpr std::string_view GUIDE_COLOUR = "rgba(255,59,107,0.45)";
inline constexpr std::string_view GUIDE_DRAGGED_COLOUR = "rgba(255,59,107,0.85)";

}  // namespace kovra
