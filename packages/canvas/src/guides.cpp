/*
 * Keeps a page's guides as one list of positions per axis, sorted ascending, and converts them
 * from and to stored values. The editing functions leave their argument alone and return a changed
 * copy. Separate helpers find the guide near a world point, choose the spacing of ruler marks and
 * tell which ruler strip a screen point is in.
 */
#include "kovra/canvas/guides.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

// Anything but a list gives an empty result. Entries that are not finite numbers are dropped; a
// NaN would also break the ordering std::sort relies on.
std::vector<double> finiteSorted(const Value& list) {
  std::vector<double> out;
  if (!list.isList()) return out;
  out.reserve(list.size());
  for (const Value& entry : list.asList()) {
    if (entry.isNumber() && std::isfinite(entry.asNumber())) out.push_back(entry.asNumber());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Value storedList(const std::vector<double>& positions) {
  List list;
  list.reserve(positions.size());
  for (double position : positions) list.push_back(position);
  return list;
}

std::vector<double>& onAxis(Guides& guides, Axis axis) { return axis == Axis::x ? guides.x : guides.y; }

// Compares exactly, so callers must pass a position as it is stored, not one measured on screen.
void removeAll(std::vector<double>& positions, double position) {
  positions.erase(std::remove(positions.begin(), positions.end(), position), positions.end());
}

}  // namespace

std::string_view axisName(Axis axis) noexcept { return axis == Axis::x ? "x" : "y"; }

Guides guidesOf(const Node* page) {
  if (page == nullptr || !page->isPage()) return {};
  const Value& stored = page->get(Field::guides);
  return {finiteSorted(stored["x"]), finiteSorted(stored["y"])};
}

Value toStored(const Guides& guides) { return Record{{"x", storedList(guides.x)}, {"y", storedList(guides.y)}}; }

Guides withGuide(const Guides& guides, Axis axis, double position, std::optional<double> from) {
  Guides out = guides;
  if (!std::isfinite(position)) return out;
  // Half-way positions go up, as the rulers' numbers do.
  double rounded = std::floor(position + 0.5);
  std::vector<double>& positions = onAxis(out, axis);
  // Given `from`, this is a move. Clearing the target position as well keeps it from appearing
  // twice: with guides 10 and 40, moving 10 to 39.5 rounds to 40 and leaves one guide at 40.
  if (from) removeAll(positions, *from);
  removeAll(positions, rounded);
  positions.push_back(rounded);
  std::sort(positions.begin(), positions.end());
  return out;
}

Guides withoutGuide(const Guides& guides, Axis axis, double position) {
  Guides out = guides;
  removeAll(onAxis(out, axis), position);
  return out;
}

Guides withoutGuides() { return {}; }

std::size_t guideCount(const Guides& guides) noexcept { return guides.x.size() + guides.y.size(); }

std::optional<GuideHit> hitGuide(const Guides& guides, Point world, double tolerance) {
  std::optional<GuideHit> hit;
  double best = tolerance;
  for (double position : guides.x) {
    double distance = std::abs(position - world.x);
    if (distance <= best) {
      best = distance;
      hit = GuideHit{Axis::x, position};
    }
  }
  for (double position : guides.y) {
    double distance = std::abs(position - world.y);
    // Strict, so that at equal distance the guide found on the x axis stays the hit.
    if (distance < best) {
      best = distance;
      hit = GuideHit{Axis::y, position};
    }
  }
  return hit;
}

// Smallest step of 1, 2 or 5 times a power of ten that spans at least minPixels. With zoom 0.5 and
// 60 pixels, 120 units are wanted: the power is 100, 100 is too small, so the step is 200.
// Unusable input gives 1.
double rulerStep(double zoom, double minPixels) {
  double wanted = minPixels / zoom;
  if (!(zoom > 0) || !(minPixels > 0) || !std::isfinite(wanted) || wanted <= 0) return 1;
  double power = std::pow(10.0, std::floor(std::log10(wanted)));
  // log10 may land a hair below an exact power of ten.
  if (power * 10 <= wanted) power *= 10;
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= wanted) return factor * power;
  }
  return power * 10;
}

std::optional<Axis> rulerStripAt(double sx, double sy) noexcept {
  bool left = sx < RULER_SIZE;
  bool top = sy < RULER_SIZE;
  // Equal flags mean the corner where both strips meet, or a point in neither.
  if (left == top) return std::nullopt;
  return left ? Axis::x : Axis::y;
}

}  // namespace kovra
