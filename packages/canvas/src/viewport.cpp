/*
 * Maps between screen and world coordinates through a camera made of the world point at the view's
 * top left corner and a zoom in screen pixels per world unit. Methods that move, zoom or resize
 * the view update this state first and then go through notify, which logs large camera changes and
 * calls the listeners. Zoom passes through one clamp wherever it is set. A separate helper widens
 * world rectangles to the device pixel grid of the current view.
 */
#include <kovra/canvas/viewport.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kovra {

namespace {

constexpr std::size_t CAMERA_LOG_LIMIT = 40;
constexpr double CAMERA_LOG_MERGE_MS = 500;

double clampZoom(double zoom) noexcept {
  // std::clamp would hand NaN straight back, and it would then spread into every coordinate.
  if (std::isnan(zoom)) return MIN_ZOOM;
  return std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
}

double steadyMilliseconds() {
  using namespace std::chrono;
  // A steady clock does not jump when the system time is changed, so the differences notify takes
  // stay meaningful.
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Viewport::Viewport() : clock_(steadyMilliseconds) {}

Point Viewport::screenToWorld(double sx, double sy) const noexcept { return {x_ + sx / zoom_, y_ + sy / zoom_}; }

Point Viewport::worldToScreen(double wx, double wy) const noexcept {
  return {(wx - x_) * zoom_, (wy - y_) * zoom_};
}

Rectangle Viewport::visibleRect(double padding) const noexcept {
  // Padding is in screen pixels: at zoom 2, a padding of 10 adds 5 world units on each side.
  return {x_ - padding / zoom_, y_ - padding / zoom_, (width_ + 2 * padding) / zoom_,
          (height_ + 2 * padding) / zoom_};
}

void Viewport::panBy(double dx, double dy, std::string_view where) {
  // The camera moves against the drag so that the content follows it: 100 pixels to the right at
  // zoom 2 lowers x by 50.
  x_ -= dx / zoom_;
  y_ -= dy / zoom_;
  notify(where, false);
}

void Viewport::zoomAt(double sx, double sy, double factor, std::string_view where) {
  // Must be read before the zoom changes; x and y are then solved so that this world point stays
  // under the same screen point. Zooming from 1 to 2 at sx 100 with x 0 gives x = 100 - 50 = 50.
  Point anchor = screenToWorld(sx, sy);
  zoom_ = clampZoom(zoom_ * factor);
  x_ = anchor.x - sx / zoom_;
  y_ = anchor.y - sy / zoom_;
  notify(where, false);
}

void Viewport::setZoom(double zoom, std::optional<double> anchorX, std::optional<double> anchorY,
                       std::string_view where) {
  // Passes the target as a factor of the current zoom; without an anchor the middle of the view
  // stays in place.
  zoomAt(anchorX.value_or(width_ / 2), anchorY.value_or(height_ / 2), clampZoom(zoom) / zoom_, where);
}

void Viewport::fit(const Rectangle& rect, double padding, std::optional<Rectangle> area, std::string_view where) {
  Rectangle frame = area.value_or(Rectangle{0, 0, width_, height_});
  // Written as negated comparisons so that NaN sizes are rejected too; the camera then stays as it
  // was and no listener is called.
  if (!(rect.width > 0) || !(rect.height > 0) || !(frame.width > 0) || !(frame.height > 0)) return;
  // The tighter side decides: a 200 by 100 rectangle in a 1000 by 800 frame with padding 100
  // allows 4 and 6, so 4 is used, within the zoom limits. Padding larger than the frame gives a
  // negative ratio, which the clamp raises to the minimum.
  zoom_ = clampZoom(
      std::min((frame.width - 2 * padding) / rect.width, (frame.height - 2 * padding) / rect.height));
  x_ = rect.x + rect.width / 2 - (frame.x + frame.width / 2) / zoom_;
  y_ = rect.y + rect.height / 2 - (frame.y + frame.height / 2) / zoom_;
  notify(where, false);
}

void Viewport::centerOn(double wx, double wy, std::string_view where) {
  x_ = wx - width_ / 2 / zoom_;
  y_ = wy - height_ / 2 / zoom_;
  notify(where, false);
}

void Viewport::reframe(double dx, double dy) {
  if ((dx == 0 && dy == 0) || !(zoom_ > 0)) return;
  // The sign is opposite to panBy: a positive dx moves the content left on screen.
  x_ += dx / zoom_;
  y_ += dy / zoom_;
  notify("reframe", true);
}

void Viewport::resize(double width, double height, double dpr) {
  width_ = width;
  height_ = height;
  dpr_ = dpr;
  notify("resize", true);
}

ViewportState Viewport::getState() const noexcept { return {x_, y_, zoom_, width_, height_}; }

// Fields missing from the patch keep their value, and listeners hear of all changes in one call. A
// new zoom alone keeps the top left corner fixed.
void Viewport::setState(const ViewportPatch& patch, std::string_view where) {
  if (patch.x) x_ = *patch.x;
  if (patch.y) y_ = *patch.y;
  if (patch.zoom) zoom_ = clampZoom(*patch.zoom);
  if (patch.width) width_ = *patch.width;
  if (patch.height) height_ = *patch.height;
  notify(where, false);
}

std::function<void()> Viewport::subscribe(Listener listener) {
  std::uint64_t key = nextListener_++;
  listeners_.emplace_back(key, std::move(listener));
  // Removal goes by key because positions shift as others leave; a second call finds nothing. The
  // function holds a pointer to this viewport and must not be called after it is gone.
  return [this, key] {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [key](const auto& entry) { return entry.first == key; });
    if (it != listeners_.end()) listeners_.erase(it);
  };
}

// Adds an entry of its own without calling listeners. notify does not merge later movement into
// it.
void Viewport::recordNavigation(const Value& record) {
  CameraLogEntry entry;
  entry.at = clock_();
  entry.zoom = zoom_;
  entry.x = x_;
  entry.y = y_;
  entry.where = "navigation";
  entry.navigation = record;
  cameraLog_.push_back(std::move(entry));
  if (cameraLog_.size() > CAMERA_LOG_LIMIT) cameraLog_.erase(cameraLog_.begin());
}

void Viewport::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(steadyMilliseconds); }

void Viewport::notify(std::string_view where, bool layout) {
  bool zoomed = zoom_ != lastLogged_.zoom;
  // A jump is a move of at least a quarter of the view, 200 pixels for a width of 800. It is
  // measured from the last logged camera, so small pans add up until they count.
  bool jumped = (width_ > 0 && std::abs(x_ - lastLogged_.x) * zoom_ >= width_ / 4) ||
                (height_ > 0 && std::abs(y_ - lastLogged_.y) * zoom_ >= height_ / 4);
  if (zoomed || jumped) {
    double now = clock_();
    CameraLogEntry* last = cameraLog_.empty() ? nullptr : &cameraLog_.back();
    // The entry's time is not renewed on a merge, so a long gesture starts a new entry once 500 ms
    // have passed since the first one.
    if (last && last->where == where && !last->navigation && now - last->at < CAMERA_LOG_MERGE_MS) {
      last->zoom = zoom_;
      last->x = x_;
      last->y = y_;
      ++last->count;
    } else {
      cameraLog_.push_back(CameraLogEntry{now, zoom_, x_, y_, std::string(where), 1, std::nullopt});
      if (cameraLog_.size() > CAMERA_LOG_LIMIT) cameraLog_.erase(cameraLog_.begin());
    }
    lastLogged_ = {zoom_, x_, y_};
  }
  // A listener may unsubscribe itself or others while being called: those it removed are
  // not called afterwards, and those it adds wait for the next change.
  auto listeners = listeners_;
  changingLayout_ = layout;
  for (const auto& entry : listeners) {
    // Checks the live list for each entry, since the copy being walked still holds listeners
    // removed during this round.
    bool subscribed = std::any_of(listeners_.begin(), listeners_.end(),
                                  [&](const auto& current) { return current.first == entry.first; });
    if (subscribed) entry.second(*this);
  }
  changingLayout_ = false;
}

Rectangle snapRectToDevicePixels(const Rectangle& rect, const Viewport& viewport) noexcept {
  // Size of one device pixel in world units: zoom 2 and dpr 2 give 0.25. With the camera at 0, a
  // span from 0.3 to 0.6 grows to 0.25 to 0.75.
  double step = 1 / (viewport.zoom() * viewport.dpr());
  if (!std::isfinite(step) || !(step > 0)) return rect;
  // Measured in device pixels; it keeps an edge already on the grid from moving a whole pixel
  // outwards through rounding error.
  constexpr double TOLERANCE = 1e-6;
  auto down = [step](double value, double origin) {
    return origin + std::floor((value - origin) / step + TOLERANCE) * step;
  };
  auto up = [step](double value, double origin) {
    return origin + std::ceil((value - origin) / step - TOLERANCE) * step;
  };
  double left = down(rect.x, viewport.x()), top = down(rect.y, viewport.y());
  double right = up(rect.x + rect.width, viewport.x()), bottom = up(rect.y + rect.height, viewport.y());
  return {left, top, right - left, bottom - top};
}

}  // namespace kovra
