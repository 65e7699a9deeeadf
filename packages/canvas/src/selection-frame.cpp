/*
 * Turns a selection into a rotatable frame in screen pixels and tells which handle lies under a
 * pointer. selectionFrame builds the frame from the scene and viewport, and the corner and handle
 * functions place unit offsets on it by scaling them to half sizes and then rotating them about
 * the centre. Hit testing goes the other way: it turns the pointer into the frame's own axes and
 * compares there. The plain rectangle variants wrap their input in a frame of angle 0 and share
 * the same path.
 */
#include "kovra/canvas/selection-frame.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

// Unit offsets of the handles from the centre, in half sizes, in frameHandles order.
constexpr std::array<Point, 8> HANDLE_OFFSETS{
    Point{-1, -1}, Point{0, -1}, Point{1, -1}, Point{1, 0}, Point{1, 1}, Point{0, 1}, Point{-1, 1}, Point{-1, 0}};

// Handles whose corners carry the rotation zones, in the order they are tested.
constexpr std::array<HandleKind, 4> ROTATION_CORNERS{HandleKind::nw, HandleKind::ne, HandleKind::se, HandleKind::sw};

Point frameOffset(const SelectionFrame& frame, Point unit) noexcept {
  return {unit.x * frame.width / 2, unit.y * frame.height / 2};
}

Point toScreen(const SelectionFrame& frame, Point local) noexcept {
  double cos = std::cos(frame.angle), sin = std::sin(frame.angle);
  return {frame.cx + local.x * cos - local.y * sin, frame.cy + local.x * sin + local.y * cos};
}

// Inverse of toScreen: the centre is subtracted first, then the rotation is applied with the sign
// of the sine flipped. The two must change together, or handles would be drawn in one place and
// hit in another.
Point toFrame(const SelectionFrame& frame, double sx, double sy) noexcept {
  double cos = std::cos(frame.angle), sin = std::sin(frame.angle);
  double dx = sx - frame.cx, dy = sy - frame.cy;
  return {dx * cos + dy * sin, -dx * sin + dy * cos};
}

}  // namespace

// The table is indexed by the enum value without a range check, so its order must match
// HandleKind.
std::string_view handleKindName(HandleKind kind) noexcept {
  static constexpr std::array<std::string_view, 12> NAMES{"nw", "n",  "ne", "e",  "se", "s",
                                                          "sw", "w",  "rotate-nw", "rotate-ne",
                                                          "rotate-se", "rotate-sw"};
  return NAMES[static_cast<std::size_t>(kind)];
}

SelectionFrame frameFromRect(const Rectangle& rect) noexcept {
  return {rect.x + rect.width / 2, rect.y + rect.height / 2, rect.width, rect.height, 0};
}

std::array<Point, 4> frameCorners(const SelectionFrame& frame) noexcept {
  return {toScreen(frame, frameOffset(frame, {-1, -1})), toScreen(frame, frameOffset(frame, {1, -1})),
          toScreen(frame, frameOffset(frame, {1, 1})), toScreen(frame, frameOffset(frame, {-1, 1}))};
}

std::array<Handle, 8> frameHandles(const SelectionFrame& frame) noexcept {
  std::array<Handle, 8> handles;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    Point at = toScreen(frame, frameOffset(frame, HANDLE_OFFSETS[i]));
    // The loop index becomes the kind, so HANDLE_OFFSETS has to list the handles in HandleKind
    // order.
    handles[i] = {static_cast<HandleKind>(i), at.x, at.y};
  }
  return handles;
}

std::array<Handle, 8> selectionHandles(const Rectangle& rect) noexcept { return frameHandles(frameFromRect(rect)); }

// Each handle is a square of side 2 * half that turns with the frame. On a small frame the squares
// can overlap, and then the earlier one in HANDLE_OFFSETS wins, for example nw over n.
std::optional<HandleKind> hitFrameHandle(const SelectionFrame& frame, double sx, double sy, double half) noexcept {
  Point local = toFrame(frame, sx, sy);
  for (std::size_t i = 0; i < HANDLE_OFFSETS.size(); ++i) {
    Point at = frameOffset(frame, HANDLE_OFFSETS[i]);
    if (std::abs(local.x - at.x) <= half && std::abs(local.y - at.y) <= half) return static_cast<HandleKind>(i);
  }
  // The interior is ruled out before the rotation zones are tried, so the rings around the corners
  // only work outside the frame.
  if (std::abs(local.x) <= frame.width / 2 && std::abs(local.y) <= frame.height / 2) return std::nullopt;
  for (std::size_t i = 0; i < ROTATION_CORNERS.size(); ++i) {
    Point at = frameOffset(frame, HANDLE_OFFSETS[static_cast<std::size_t>(ROTATION_CORNERS[i])]);
    double distance = std::hypot(local.x - at.x, local.y - at.y);
    if (distance > half && distance < half + ROTATION_RING_PX) {
      // The position in ROTATION_CORNERS is added to rotateNw, so index 2 (se) gives rotate-se.
      // Both orders must agree.
      return static_cast<HandleKind>(static_cast<std::size_t>(HandleKind::rotateNw) + i);
    }
  }
  return std::nullopt;
}

std::optional<HandleKind> hitHandle(const Rectangle& rect, double sx, double sy) noexcept {
  return hitFrameHandle(frameFromRect(rect), sx, sy);
}

// Coarse pointers get a larger reach, limited to a quarter of the shorter side. A 400 by 40 frame
// allows 10, which is then kept between HANDLE_SIZE and TOUCH_HANDLE_SIZE.
double handleHitHalf(const SelectionFrame& frame, bool coarse) noexcept {
  if (!coarse) return HANDLE_SIZE;
  double shorter = std::min(std::abs(frame.width), std::abs(frame.height));
  return std::max(HANDLE_SIZE, std::min(TOUCH_HANDLE_SIZE, shorter / 4));
}

std::string_view handleCursor(HandleKind kind, double frameAngle) noexcept {
  std::size_t index = static_cast<std::size_t>(kind);
  // Rotation handles keep their own cursor at any angle, and a non-finite angle has no usable
  // rounding.
  if (kind >= HandleKind::rotateNw || !std::isfinite(frameAngle)) return HANDLE_CURSORS[index];
  // The handles run clockwise from nw in steps of 45°; the four resize shapes repeat every
  // 180°, so the turned direction picks one in eighths of a turn.
  long eighths = std::lround(frameAngle / (PI / 4));
  // At a quarter turn eighths is 2, so nw (0) takes the cursor of ne (2).
  long turned = (static_cast<long>(index) + eighths) % 4;
  // The remainder keeps the sign of its left operand: nw at -45° gives -1, which becomes 3.
  if (turned < 0) turned += 4;
  return HANDLE_CURSORS[static_cast<std::size_t>(turned)];
}

std::optional<SelectionFrame> selectionFrame(SceneGraph& scene, const Viewport& viewport,
                                             const std::vector<std::string>& ids) {
  double zoom = viewport.zoom();
  if (ids.size() == 1) {
    const Node* node = scene.document().get(ids.front());
    std::optional<Matrix> world = scene.worldTransform(ids.front());
    if (node != nullptr && world && node->type != NodeType::group) {
      double angle = std::atan2(world->b, world->a);
      // Only a single, non-group node with a real turn gets a rotated frame; everything else falls
      // through to the axis-aligned union of bounds.
      if (std::abs(angle) >= 1e-6) {
        double width = node->number(Field::width), height = node->number(Field::height);
        Point centre = applyToPoint(*world, width / 2, height / 2);
        Point screen = viewport.worldToScreen(centre.x, centre.y);
        return SelectionFrame{screen.x, screen.y, width * zoom, height * zoom, angle};
      }
    }
  }
  std::optional<Rectangle> bounds = scene.unionBounds(ids);
  if (!bounds) return std::nullopt;
  Point topLeft = viewport.worldToScreen(bounds->x, bounds->y);
  return frameFromRect({topLeft.x, topLeft.y, bounds->width * zoom, bounds->height * zoom});
}

}  // namespace kovra
