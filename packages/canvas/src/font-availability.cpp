// Font availability by loaded faces and by measuring a probe text against generic faces.

#include "kovra/canvas/font-availability.hpp"

#include <cmath>

namespace kovra {
namespace {

constexpr std::string_view GENERIC_NAMES[] = {"monospace", "serif", "sans-serif", "ui-sans-serif", "ui-serif",
                                              "ui-monospace"};
constexpr std::string_view PROBE_FACES[] = {"monospace", "serif", "sans-serif"};
constexpr double PROBE_SIZE = 72;
constexpr double PROBE_TOLERANCE = 0.01;

// Returns an owned string, which fontAvailable uses as the key of its memo.
std::string trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\n\r\f\v");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(start, end - start + 1));
}

std::string withoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '"') out += c;
  }
  return out;
}

}  // namespace

// An empty name, a generic name or a missing shaper counts as available. Both answers, yes and no,
// are remembered until the memo is cleared.
bool FontAvailability::fontAvailable(std::string_view family) {
  std::string name = trimmed(family);
  if (auto found = memo_.find(name); found != memo_.end()) return found->second;
  bool available = name.empty() || !shaper_;
  for (std::string_view generic : GENERIC_NAMES) available = available || name == generic;
  // The guard also ensures that shaper_ is set, since without a shaper the answer is already true.
  if (!available) available = shaper_->hasLoadedFace(name) || probe(name);
  memo_.emplace(name, available);
  return available;
}

// A family that cannot be found falls back to the generic after it, so both widths agree. One
// clear difference proves the family is in use; several generics are tried because a family may
// happen to match the width of one.
bool FontAvailability::probe(const std::string& family) const {
  for (std::string_view generic : PROBE_FACES) {
    FontRequest alone{{std::string(generic)}, 400, false, PROBE_SIZE};
    FontRequest first{{family, std::string(generic)}, 400, false, PROBE_SIZE};
    double a = shaper_->shape(FONT_PROBE_TEXT, alone, 0).advance;
    double b = shaper_->shape(FONT_PROBE_TEXT, first, 0).advance;
    if (std::fabs(a - b) > PROBE_TOLERANCE) return true;
  }
  return false;
}

std::function<void()> FontAvailability::onFontAvailabilityChange(Listener listener) {
  std::size_t id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  // Ids are not reused, so calling this twice is harmless, but it holds this and must not be
  // called after the object is gone.
  return [this, id] { listeners_.erase(id); };
}

void FontAvailability::resetFontAvailability() { memo_.clear(); }

void FontAvailability::fontsLoaded(const std::optional<std::vector<std::string>>& families) {
  // Cleared before the listeners run, so that one asking again gets a fresh answer.
  memo_.clear();
  std::optional<std::vector<std::string>> names;
  if (families) {
    names.emplace();
    for (const std::string& family : *families) names->push_back(withoutQuotes(family));
  }
  // A listener may unsubscribe itself or others while being called.
  std::vector<std::size_t> ids;
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (std::size_t id : ids) {
    auto found = listeners_.find(id);
    if (found != listeners_.end()) {
      // The copy keeps the function alive if the listener removes itself while running.
      Listener listener = found->second;
      listener(names);
    }
  }
}

}  // namespace kovra
