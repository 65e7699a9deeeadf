#pragma once
// Pictures of a document decoded by the page (the browser's own codecs read every format a
// file may hold) and handed to the module as straight RGBA pixels, keyed by asset id.

#include <kovra/canvas/drawing-surface.hpp>

#include <functional>
#include <map>
#include <string>

namespace kovra::web {

class DecodedImages {
 public:
  /// Keeps the pixels of an asset; false (and nothing kept) when the size does not match
  /// width × height × 4 bytes or a side is not positive.
  bool add(const std::string& assetId, int width, int height, const std::string& rgba);
  /// Null when the asset was not decoded.
  const RgbaPixels* find(std::string_view assetId) const;
  std::size_t size() const noexcept { return pixels_.size(); }

 private:
  std::map<std::string, RgbaPixels, std::less<>> pixels_;
};

}  // namespace kovra::web
