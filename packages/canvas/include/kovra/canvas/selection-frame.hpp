#pragma once
// The selection's outline on screen and its handles.
//
// A SelectionFrame is a width × height rectangle centred on (cx, cy) and turned by `angle`
// radians, in screen pixels. It carries eight resize handles at its corners and edge
// midpoints and, just outside each corner, a rotation zone: a ring from the handle's
// half-size out to half-size + ROTATION_RING_PX. Handle squares and the inside of the frame
// are tested in the frame's own (turned) axes, as the handles are drawn.

#include <kovra/canvas/scene.hpp>
#include <kovra/canvas/viewport.hpp>
#include <kovra/document-model/geometry.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

struct SelectionFrame {
  double cx = 0, cy = 0, width = 0, height = 0, angle = 0;
  friend bool operator==(const SelectionFrame&, const SelectionFrame&) = default;
};

/// The resize handles in frameHandles order, then the four rotation zones.
enum class HandleKind : std::uint8_t { nw, n, ne, e, se, s, sw, w, rotateNw, rotateNe, rotateSe, rotateSw };

/// "nw" … "w", "rotate-nw" … "rotate-sw".
std::string_view handleKindName(HandleKind kind) noexcept;

/// Pointer shape per handle kind (indexed by the enum): the resize shape of the handle's
/// direction on an unturned frame, "grab" for the rotation zones.
inline constexpr std::array<std::string_view, 12> HANDLE_CURSORS{
    "nwse-resize", "ns-resize",   "nesw-resize", "ew-resize", "nwse-resize", "ns-resize",
    "nesw-resize", "ew-resize",   "grab",        "grab",      "grab",        "grab"};

/// Hit half-size of a handle, screen pixels.
inline constexpr double HANDLE_SIZE = 8;
/// Largest hit half-size for coarse (touch) pointers.
inline constexpr double TOUCH_HANDLE_SIZE = 22;
/// Width of the rotation ring outside a corner handle.
inline constexpr double ROTATION_RING_PX = 22;

struct Handle {
  HandleKind kind = HandleKind::nw;
  double x = 0, y = 0;
};

/// The frame of an axis-aligned screen rectangle (angle 0).
SelectionFrame frameFromRect(const Rectangle& rect) noexcept;
/// Top-left, top-right, bottom-right, bottom-left, in the frame's own sense.
std::array<Point, 4> frameCorners(const SelectionFrame& frame) noexcept;
/// nw, n, ne, e, se, s, sw, w.
std::array<Handle, 8> frameHandles(const SelectionFrame& frame) noexcept;
std::array<Handle, 8> selectionHandles(const Rectangle& rect) noexcept;
/// The first handle whose square of half-size `half` holds the point; nothing inside the
/// frame; else the rotation zone (nw, ne, se, sw in that order) whose corner lies strictly
/// between `half` and `half` + ROTATION_RING_PX away.
std::optional<HandleKind> hitFrameHandle(const SelectionFrame& frame, double sx, double sy,
                                         double half = HANDLE_SIZE) noexcept;
std::optional<HandleKind> hitHandle(const Rectangle& rect, double sx, double sy) noexcept;
/// HANDLE_SIZE, or for coarse pointers max(HANDLE_SIZE, min(TOUCH_HANDLE_SIZE, shorter side / 4)).
double handleHitHalf(const SelectionFrame& frame, bool coarse) noexcept;

/// The resize pointer shape of a handle on a frame turned by `frameAngle`: the handle's own
/// direction plus the angle, to the nearest of the four resize shapes; "grab" for rotation.
std::string_view handleCursor(HandleKind kind, double frameAngle) noexcept;

/// The selection's frame on screen. One selected non-group node whose world transform is
/// turned (|atan2(b, a)| ≥ 1e-6) gives its own box: the screen image of its centre, its
/// size times the zoom and that angle. Otherwise the screen image of the selection's union
/// bounds with angle 0; nothing when no bounds are known.
std::optional<SelectionFrame> selectionFrame(SceneGraph& scene, const Viewport& viewport,
                                             const std::vector<std::string>& ids);

}  // namespace kovra
