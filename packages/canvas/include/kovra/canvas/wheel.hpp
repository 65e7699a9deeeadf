#pragma once
// Wheel, trackpad and touch input mapped onto the viewport. A wheel event is the platform's
// (deltaX, deltaY in deltaMode units, modifier keys); trackpad pinches arrive as wheel events
// with the Control key held. Touch pinch is plain arithmetic over two touch points.

#include <kovra/canvas/viewport.hpp>

#include <optional>

namespace kovra {

constexpr double LINE_PIXELS = 16;
constexpr double PAGE_PIXELS = 400;
constexpr double NOTCH_PIXELS = 40;
constexpr double WHEEL_ZOOM_STEP = 1.1;
constexpr double TRACKPAD_ZOOM_RATE = 0.01;

enum class WheelDeltaMode { pixel = 0, line = 1, page = 2 };

struct WheelEvent {
  double deltaX = 0;
  double deltaY = 0;
  WheelDeltaMode deltaMode = WheelDeltaMode::pixel;
  bool ctrlKey = false;
  bool metaKey = false;
  double offsetX = 0;  // pointer position on the canvas, screen pixels
  double offsetY = 0;
};

/// The deltas in pixels: ×16 for lines, ×400 for pages.
Point wheelPixels(const WheelEvent& event) noexcept;
/// A mouse-wheel notch: not in pixel mode, or |deltaY| ≥ 40 and a whole number.
bool isWheelNotch(const WheelEvent& event) noexcept;
/// 1 for no vertical movement; 1.1 or 1/1.1 for a notch; exp(−y·0.01) otherwise.
double wheelZoomFactor(const WheelEvent& event) noexcept;
/// What the canvas does with a wheel event: with Control or Command it zooms about the
/// pointer, otherwise it pans by the negated pixel deltas. (The caller suppresses the
/// platform's default action for every wheel event.)
void applyWheel(Viewport& viewport, const WheelEvent& event);

// ---- touch pinch ----

constexpr double PINCH_MIN_ZOOM = 0.02;
constexpr double PINCH_MAX_ZOOM = 64;
constexpr double PINCH_MIN_DISTANCE = 8;
constexpr double TWO_FINGER_TAP_SLOP = 12;

struct TouchPoint {
  double x = 0, y = 0;  // screen pixels on the canvas
};

struct PinchState {
  double startDistance = 0;
  double startZoom = 1;
  Point startMidpoint;
  bool moved = false;  // a two-finger tap no longer
};

/// Starts a pinch with two touches down; nothing when they are closer than 8 pixels.
std::optional<PinchState> beginPinch(const Viewport& viewport, TouchPoint a, TouchPoint b) noexcept;
/// Follows a move of the two touches: zoom = clamp(start zoom·distance/start distance,
/// 0.02, 64), keeping the world point under the midpoint under it. A distance below
/// 8 pixels (then or now) restarts the pinch from the current touches.
void movePinch(PinchState& pinch, Viewport& viewport, TouchPoint a, TouchPoint b);

}  // namespace kovra
