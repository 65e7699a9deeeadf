#pragma once
// Pictures and videos stored with a document, keyed by a fingerprint of their bytes.
//
// An asset's id is "sha-" + hashBytes(bytes): adding the same bytes twice returns the
// first asset. Only PNG, JPEG, GIF, WebP, SVG, MP4 and WebM are accepted, and only when
// their intrinsic size can be read from the header. In a file, assets are entries
// {id, mimeType, width, height, name, data} with the bytes in padded standard base64;
// reading recomputes id, type and size from the bytes and skips entries that fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/load-pacing.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

constexpr std::uint64_t VIDEO_BYTE_LIMIT = 104857600;  // 100 MiB

class AssetError : public KovraError {
 public:
  using KovraError::KovraError;
};

struct Asset {
  std::string id;
  std::string mimeType;
  std::string bytes;
  double width = 0;
  double height = 0;
  std::string name = "image";
};

struct IntrinsicSize {
  double width = 0;
  double height = 0;
};

/// The mime type recognised from the first bytes, or empty.
std::string_view sniffFormat(std::string_view bytes) noexcept;
std::optional<IntrinsicSize> readIntrinsicSize(std::string_view bytes, std::string_view mimeType) noexcept;
/// 24 lower-case hex digits: two 32-bit hash lanes and the byte length.
std::string hashBytes(std::string_view bytes);
std::string toBase64(std::string_view bytes);
/// Ignores characters outside the base64 alphabet and a stray final character.
std::string fromBase64(std::string_view text);
/// "data:<mimeType>;base64,<data>".
std::string assetDataUri(const Asset& asset);
bool isVideoMime(std::string_view mimeType) noexcept;

class AssetStore {
 public:
  /// Throws AssetError for bytes that are not a supported picture or video, a video above
  /// VIDEO_BYTE_LIMIT, or a header whose size cannot be read.
  const Asset& add(std::string bytes, std::string_view name = "image");
  const Asset* get(std::string_view id) const noexcept;
  bool has(std::string_view id) const noexcept { return get(id) != nullptr; }
  /// In insertion order.
  const std::vector<Asset>& all() const noexcept { return assets_; }
  bool remove(std::string_view id);
  std::size_t size() const noexcept { return assets_.size(); }
  std::size_t byteLength() const noexcept;
  /// Removes every asset not in referenced; returns the removed ids in store order.
  template <typename Set>
  std::vector<std::string> collectGarbage(const Set& referenced) {
    std::vector<std::string> removed;
    for (const Asset& asset : assets_) {
      if (!referenced.count(asset.id)) removed.push_back(asset.id);
    }
    for (const auto& id : removed) remove(id);
    return removed;
  }
  /// File entries, in store order; only the ids in onlyIds when given.
  template <typename Set>
  Value toJSON(const Set* onlyIds) const {
    List entries;
    for (const Asset& asset : assets_) {
      if (!onlyIds || onlyIds->count(asset.id)) entries.push_back(entryOf(asset));
    }
    return Value(std::move(entries));
  }
  Value toJSON() const { return toJSON<std::unordered_map<std::string, int>>(nullptr); }
  /// Reads file entries; entries that cannot be read are skipped.
  static AssetStore fromJSON(const Value& entries);
  /// The same, cooperatively: after every entry, pauses when its time slice is used up.
  static AssetStore fromJSONAsync(const Value& entries, const LoadPacing& pacing);
  /// The same with the pacer of a longer load (none: at once).
  static AssetStore fromJSONPaced(const Value& entries, LoadPacer* pacer);

 private:
  static Value entryOf(const Asset& asset);
  void reindex();
  std::vector<Asset> assets_;
  std::unordered_map<std::string, std::size_t> byId_;
};

}  // namespace kovra
