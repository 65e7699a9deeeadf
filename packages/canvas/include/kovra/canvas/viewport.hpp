#pragma once
// The camera through which a page is seen: the world point at the canvas's top-left corner,
// the zoom (screen pixels per world unit), the canvas size in screen pixels and the device
// pixel ratio. Zoom always stays within MIN_ZOOM..MAX_ZOOM. Every change except the
// conversions notifies the listeners once, synchronously; resize and reframe do so with
// changingLayout() true for the duration of the notification.

#include <kovra/document-model/geometry.hpp>
#include <kovra/document-model/value.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kovra {

constexpr double MIN_ZOOM = 0.01;
constexpr double MAX_ZOOM = 256;

struct ViewportState {
  double x = 0, y = 0, zoom = 1, width = 0, height = 0;
};

struct ViewportPatch {
  std::optional<double> x, y, zoom, width, height;
};

/// One entry of the camera log.
struct CameraLogEntry {
  double at = 0;  // milliseconds of the viewport's clock
  double zoom = 1, x = 0, y = 0;
  std::string where;  // the caller that changed the camera, or "unknown"
  int count = 1;
  std::optional<Value> navigation;  // a copy of the record for navigation entries
};

class Viewport {
 public:
  using Listener = std::function<void(const Viewport&)>;
  using Clock = std::function<double()>;  // milliseconds

  Viewport();

  double x() const noexcept { return x_; }
  double y() const noexcept { return y_; }
  double zoom() const noexcept { return zoom_; }
  double width() const noexcept { return width_; }
  double height() const noexcept { return height_; }
  double dpr() const noexcept { return dpr_; }
  bool changingLayout() const noexcept { return changingLayout_; }

  Point screenToWorld(double sx, double sy) const noexcept;
  Point worldToScreen(double wx, double wy) const noexcept;
  /// The world rectangle of the canvas grown by `padding` screen pixels on every side.
  Rectangle visibleRect(double padding = 0) const noexcept;

  /// `where` names the caller for the camera log (any short stable description).
  void panBy(double dx, double dy, std::string_view where = "unknown");
  void zoomAt(double sx, double sy, double factor, std::string_view where = "unknown");
  void setZoom(double zoom, std::optional<double> anchorX = {}, std::optional<double> anchorY = {},
               std::string_view where = "unknown");
  void fit(const Rectangle& rect, double padding = 64, std::optional<Rectangle> area = {},
           std::string_view where = "unknown");
  void centerOn(double wx, double wy, std::string_view where = "unknown");
  void reframe(double dx, double dy);
  void resize(double width, double height, double dpr = 1);
  ViewportState getState() const noexcept;
  void setState(const ViewportPatch& patch, std::string_view where = "unknown");

  /// Returns a function that unsubscribes (call it while the viewport still exists).
  std::function<void()> subscribe(Listener listener);

  void recordNavigation(const Value& record);
  const std::vector<CameraLogEntry>& cameraLog() const noexcept { return cameraLog_; }
  void setClock(Clock clock);

 private:
  void notify(std::string_view where, bool layout);

  double x_ = 0, y_ = 0, zoom_ = 1, width_ = 0, height_ = 0, dpr_ = 1;
  bool changingLayout_ = false;
  std::vector<std::pair<std::uint64_t, Listener>> listeners_;
  std::uint64_t nextListener_ = 0;
  std::vector<CameraLogEntry> cameraLog_;
  Clock clock_;
  struct Logged {
    double zoom = 1, x = 0, y = 0;
  } lastLogged_;
};

/// The rectangle with its left and top edges moved down and its right and bottom edges up to
/// whole device pixels counted from the viewport's origin (1e-6 pixel tolerance).
Rectangle snapRectToDevicePixels(const Rectangle& rect, const Viewport& viewport) noexcept;

}  // namespace kovra
