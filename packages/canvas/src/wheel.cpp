/*
 * Turns wheel events and two-finger touches into changes of a Viewport. A wheel event is handled
 * whole by applyWheel, while a pinch needs the PinchState from beginPinch handed to each
 * movePinch, which may restart it in place.
 */
#include <kovra/canvas/wheel.hpp>

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

double modeScale(WheelDeltaMode mode) noexcept {
  switch (mode) {
    case WheelDeltaMode::line:
      return LINE_PIXELS;
    case WheelDeltaMode::page:
      return PAGE_PIXELS;
    case WheelDeltaMode::pixel:
      break;
  }
  return 1;
}

double distanceOf(TouchPoint a, TouchPoint b) noexcept { return std::hypot(b.x - a.x, b.y - a.y); }

Point midpointOf(TouchPoint a, TouchPoint b) noexcept { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

PinchState pinchFrom(const Viewport& viewport, TouchPoint a, TouchPoint b) noexcept {
  return PinchState{distanceOf(a, b), viewport.zoom(), midpointOf(a, b), false};
}

}  // namespace

Point wheelPixels(const WheelEvent& event) noexcept {
  double scale = modeScale(event.deltaMode);
  return {event.deltaX * scale, event.deltaY * scale};
}

bool isWheelNotch(const WheelEvent& event) noexcept {
  if (event.deltaMode != WheelDeltaMode::pixel) return true;
  return std::abs(event.deltaY) >= NOTCH_PIXELS && std::trunc(event.deltaY) == event.deltaY;
}

double wheelZoomFactor(const WheelEvent& event) noexcept {
  double y = wheelPixels(event).y;
  // A line-mode event with deltaY 0 counts as a notch, so without this test a sideways scroll with
  // ctrl held would zoom by 1 / WHEEL_ZOOM_STEP.
  if (y == 0 || std::isnan(y)) return 1;
  if (isWheelNotch(event)) return y < 0 ? WHEEL_ZOOM_STEP : 1 / WHEEL_ZOOM_STEP;
  return std::exp(-y * TRACKPAD_ZOOM_RATE);
}

void applyWheel(Viewport& viewport, const WheelEvent& event) {
  if (event.ctrlKey || event.metaKey) {
    viewport.zoomAt(event.offsetX, event.offsetY, wheelZoomFactor(event), "wheel zoom");
    return;
  }
  Point pixels = wheelPixels(event);
  viewport.panBy(-pixels.x, -pixels.y, "wheel pan");
}

std::optional<PinchState> beginPinch(const Viewport& viewport, TouchPoint a, TouchPoint b) noexcept {
  PinchState pinch = pinchFrom(viewport, a, b);
  // Negated so that a NaN distance is refused too.
  if (!(pinch.startDistance >= PINCH_MIN_DISTANCE)) return std::nullopt;
  return pinch;
}

void movePinch(PinchState& pinch, Viewport& viewport, TouchPoint a, TouchPoint b) {
  double distance = distanceOf(a, b);
  Point midpoint = midpointOf(a, b);
  if (std::abs(distance - pinch.startDistance) > TWO_FINGER_TAP_SLOP ||
      std::hypot(midpoint.x - pinch.startMidpoint.x, midpoint.y - pinch.startMidpoint.y) > TWO_FINGER_TAP_SLOP) {
    pinch.moved = true;
  }
  // Restarts from the current zoom, so that dividing by a tiny or NaN distance never sets it.
  // pinchFrom clears moved, hence the copy.
  if (!(pinch.startDistance >= PINCH_MIN_DISTANCE) || !(distance >= PINCH_MIN_DISTANCE)) {
    bool moved = pinch.moved;
    pinch = pinchFrom(viewport, a, b);
    pinch.moved = moved;
    return;
  }
  // Measured from the start of the pinch, so errors do not add up: start zoom 2 and fingers going
  // from 100 to 150 apart give 3, if within the limits, and a viewport now at 2.5 gets the factor
  // 1.2.
  double zoom = std::clamp(pinch.startZoom * distance / pinch.startDistance, PINCH_MIN_ZOOM, PINCH_MAX_ZOOM);
  viewport.zoomAt(midpoint.x, midpoint.y, zoom / viewport.zoom(), "touch pinch");
}

}  // namespace kovra
