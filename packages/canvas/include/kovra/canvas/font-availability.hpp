#pragma once
// Whether a font family is really there, or a stand-in face would draw its text.
//
// Answers are memoised per trimmed family name until fonts finish loading. An empty name
// and the generic names (monospace, serif, sans-serif, ui-sans-serif, ui-serif,
// ui-monospace) count as available; so does a family with a loaded face. Otherwise the
// sample FONT_PROBE_TEXT is measured at 72 px in each generic face alone and with the
// family asked for first: the family is available when any pair differs by more than 0.01.
// Without a shaper every family counts as available.
//
// One FontAvailability belongs to one canvas (no global state); the platform calls
// fontsLoaded when loading finishes, which empties the memo and tells every listener.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/canvas/text-shaping.hpp"

namespace kovra {

inline constexpr std::string_view FONT_PROBE_TEXT = "mmmmmmmmmmlliWWQ@0123 \xD0\x94\xD1\x84\xD0\xB6";

class FontAvailability {
 public:
  /// Loaded family names (quotes stripped), or nothing when the platform does not say.
  using Listener = std::function<void(const std::optional<std::vector<std::string>>& families)>;

  explicit FontAvailability(const TextShaper* shaper = nullptr) : shaper_(shaper) {}

  bool fontAvailable(std::string_view family);
  /// Registers a listener; calling the returned function removes it (once; later calls do
  /// nothing, and it must not outlive this object).
  std::function<void()> onFontAvailabilityChange(Listener listener);
  /// Empties the memo.
  void resetFontAvailability();
  /// Called by the platform when fonts finished loading: empties the memo, then calls every
  /// listener with the loaded family names (double quotes removed).
  void fontsLoaded(const std::optional<std::vector<std::string>>& families);

 private:
  bool probe(const std::string& family) const;
  const TextShaper* shaper_;
  std::map<std::string, bool, std::less<>> memo_;
  std::map<std::size_t, Listener> listeners_;
  std::size_t nextListener_ = 0;
};

}  // namespace kovra
