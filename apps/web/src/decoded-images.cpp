/*
 * Keeps one pixel buffer per asset id: add checks the byte count before touching the map, and find
 * returns a pointer into it.
 */
#include "decoded-images.hpp"

namespace kovra::web {

bool DecodedImages::add(const std::string& assetId, int width, int height, const std::string& rgba) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return false;
  }
  // Adding a known id overwrites its entry in place, so pointers from find show the new pixels.
  RgbaPixels& pixels = pixels_[assetId];
  pixels.width = width;
  pixels.height = height;
  pixels.data.assign(rgba.begin(), rgba.end());
  return true;
}

const RgbaPixels* DecodedImages::find(std::string_view assetId) const {
  auto found = pixels_.find(assetId);
  return found == pixels_.end() ? nullptr : &found->second;
}

}  // namespace kovra::web
