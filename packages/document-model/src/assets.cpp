/*
 * Recognises image and video bytes, reads their pixel size from the headers, and keeps them in a
 * store under ids derived from their content. Bytes enter through add(), which sniffs the format,
 * checks the video limit, derives the id and parses the size before it stores anything. Loading
 * from JSON decodes the base64 data and goes through the same add(), so saved ids, types and sizes
 * are derived again, not read. The asset list and the id-to-position map are shared by the store's
 * methods and must change together.
 */
#include "kovra/document-model/assets.hpp"

#include <cmath>
#include <cstring>

namespace kovra {
namespace {

// The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is signed.
// Neither this nor the readers below check bounds, so callers test the length first.
std::uint32_t byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
std::uint32_t be16(std::string_view b, std::size_t i) { return byteAt(b, i) << 8 | byteAt(b, i + 1); }
std::uint32_t le16(std::string_view b, std::size_t i) { return byteAt(b, i) | byteAt(b, i + 1) << 8; }
std::uint32_t le24(std::string_view b, std::size_t i) { return le16(b, i) | byteAt(b, i + 2) << 16; }
std::uint32_t be32(std::string_view b, std::size_t i) { return be16(b, i) << 16 | be16(b, i + 2); }
std::uint32_t le32(std::string_view b, std::size_t i) { return le16(b, i) | le16(b, i + 2) << 16; }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Written as !(x > 0) so that NaN is rejected along with zero and negative numbers.
std::optional<IntrinsicSize> sizeOf(double width, double height) {
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  return IntrinsicSize{width, height};
}

// Walks the JPEG segments from offset 2, just past the start marker, to the first frame header,
// which stores height before width. The loop bound keeps the furthest read, i + 8, inside the
// data.
std::optional<IntrinsicSize> jpegSize(std::string_view b) {
  std::size_t i = 2;
  while (i + 9 < b.size()) {
    if (byteAt(b, i) != 0xFF) {
      ++i;
      continue;
    }
    std::uint32_t marker = byteAt(b, i + 1);
    // C4, C8 and CC fall in the range of the frame headers but mark other segments, so their
    // contents must not be read as a size.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return sizeOf(be16(b, i + 7), be16(b, i + 5));
    }
    // These markers stand alone with no length field, so only their two bytes are skipped.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
    } else {
      // The stored length counts its own two bytes but not the marker: a length of 16 advances i
      // by 18.
      i += 2 + be16(b, i + 2);
    }
  }
  return std::nullopt;
}

std::optional<IntrinsicSize> webpSize(std::string_view b) {
  std::string_view chunk = b.size() >= 16 ? b.substr(12, 4) : std::string_view();
  // The extended header stores each side minus one in 24 bits, so a stored 799 means 800.
  if (chunk == "VP8X" && b.size() >= 30) return sizeOf(1.0 + le24(b, 24), 1.0 + le24(b, 27));
  // The top two bits of each field carry a scaling hint; the mask keeps the 14 bits of size.
  if (chunk == "VP8 " && b.size() >= 30) return sizeOf(le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF);
  if (chunk == "VP8L" && b.size() >= 25) {
    // Both sides are packed minus one in 14 bits each, width lowest: 802915 is 49 * 16384 + 99 and
    // gives 100 by 50.
    std::uint32_t bits = le32(b, 21);
    return sizeOf(1.0 + (bits & 0x3FFF), 1.0 + ((bits >> 14) & 0x3FFF));
  }
  return std::nullopt;
}

// The number in attribute="N" (digits and points), searched in text.
std::optional<double> svgAttribute(std::string_view text, std::string_view name) {
  // The leading space keeps a search for width from matching inside stroke-width.
  std::string pattern = " " + std::string(name) + "=\"";
  for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1)) {
    std::size_t start = at + pattern.size(), end = start;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    // The closing quote must follow the digits directly, so values such as 100% or 10px are passed
    // over and the search goes on.
    if (end > start && end < text.size() && text[end] == '"') return std::atof(std::string(text.substr(start, end - start)).c_str());
  }
  return std::nullopt;
}

std::optional<IntrinsicSize> svgSize(std::string_view b) {
  std::string_view text = b.substr(0, 4096);
  // Attributes may follow a newline or tab as well as a space.
  std::string normal(text);
  for (char& c : normal) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  auto width = svgAttribute(normal, "width");
  auto height = svgAttribute(normal, "height");
  if (width && height) return sizeOf(*width, *height);
  // The viewBox serves when either attribute is missing or is not a plain number. Its third and
  // fourth numbers are the size: 0 0 24 16 gives 24 by 16.
  std::size_t at = normal.find(" viewBox=\"");
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = normal.find('"', at + 10);
  if (end == std::string::npos) return std::nullopt;
  std::string box = normal.substr(at + 10, end - at - 10);
  for (char& c : box) {
    if (c == ',') c = ' ';
  }
  double numbers[4];
  int count = 0;
  const char* p = box.c_str();
  while (count < 4) {
    char* next = nullptr;
    double n = std::strtod(p, &next);
    // strtod leaves next at p when no number follows; without this break the loop would never end.
    if (next == p) break;
    numbers[count++] = n;
    p = next;
  }
  if (count < 4) return std::nullopt;
  return sizeOf(numbers[2], numbers[3]);
}

// Searches the boxes in [start, end) for a track header, entering only moov and trak. Offsets are
// absolute within b, and the depth limit bounds the recursion on deeply nested input.
std::optional<IntrinsicSize> mp4Size(std::string_view b, std::size_t start, std::size_t end, int depth) {
  std::size_t at = start;
  while (depth < 8 && at + 8 <= end) {
    std::uint64_t size = be32(b, at);
    std::size_t header = 8;
    // A size of 1 means that a 64-bit size follows the type; a size of 0 means that the box runs
    // to the end of the range.
    if (size == 1) {
      if (at + 16 > end) return std::nullopt;
      size = std::uint64_t(be32(b, at + 8)) << 32 | be32(b, at + 12);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    // A size below the header length could stall the walk, and one beyond the range would lead to
    // reads outside it.
    if (size < header || size > end - at) return std::nullopt;
    std::string_view type = b.substr(at + 4, 4);
    if (type == "moov" || type == "trak") {
      // A track without a positive size, as is usual for audio, yields nothing, so the walk goes
      // on to the next one.
      if (auto found = mp4Size(b, at + header, at + size, depth + 1)) return found;
    } else if (type == "tkhd" && size >= 16 + header) {
      // Width and height are the last eight bytes of the box, in 16.16 fixed point: 0x07800000 /
      // 65536 is 1920. Reading from the end avoids depending on the length of the fields before
      // them.
      std::size_t last = at + size - 8;
      double width = std::round(be32(b, last) / 65536.0);
      double height = std::round(be32(b, last + 4) / 65536.0);
      return sizeOf(width, height);
    }
    at += size;
  }
  return std::nullopt;
}

// An EBML variable-length integer at `at`: its value (marker bit removed when `strip`)
// and length; length 0 when malformed.
struct Vint {
  std::uint64_t value = 0;
  std::size_t length = 0;
  bool unknown = false;
};

// The first set bit of the first byte gives the length. With `strip`, the bytes 0x40 0x02 have
// length 2 and value 2. Ids are read without it, because the cases in webmWalk include the marker
// bit.
Vint readVint(std::string_view b, std::size_t at, bool strip) {
  Vint result;
  if (at >= b.size()) return result;
  std::uint32_t first = byteAt(b, at);
  std::size_t length = 1;
  while (length <= 8 && !(first & (0x80u >> (length - 1)))) ++length;
  if (length > 8 || at + length > b.size()) return result;
  std::uint64_t value = strip ? (first & (0xFFu >> length)) : first;
  // Data bits that are all ones stand for an unknown size: the single byte 0xFF strips to 0x7F and
  // is flagged.
  bool allOnes = value == (0xFFu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    value = value << 8 | byteAt(b, at + i);
    allOnes = allOnes && byteAt(b, at + i) == 0xFF;
  }
  result.value = value;
  result.length = length;
  result.unknown = strip && allOnes;
  return result;
}

struct WebmWalk {
  double width = 0;
  double height = 0;
  bool stop = false;
};

// Both sides are gathered in the shared `walk`, where a later element overwrites an earlier one.
// Setting `stop` also ends the loops of the enclosing levels.
void webmWalk(std::string_view b, std::size_t at, std::size_t end, int depth, WebmWalk& walk) {
  while (!walk.stop && depth < 8 && at < end) {
    Vint id = readVint(b, at, false);
    if (!id.length) return;
    Vint size = readVint(b, at + id.length, true);
    if (!size.length) return;
    std::size_t body = at + id.length + size.length;
    if (body > end) return;
    // An unknown or overlong size is cut to the enclosing range, so a recording whose end is
    // missing can still give its size. Comparing with end - body avoids overflow in body + size.
    std::size_t bodyEnd = size.unknown || size.value > end - body ? end : body + static_cast<std::size_t>(size.value);
    switch (id.value) {
      case 0x1F43B675:  // Cluster: no track data follows
        walk.stop = true;
        return;
      case 0x18538067:  // Segment
      case 0x1654AE6B:  // Tracks
      case 0xAE:        // TrackEntry
      case 0xE0:        // Video
        webmWalk(b, body, bodyEnd, depth + 1, walk);
        break;
      case 0xB0:
      case 0xBA: {
        std::uint64_t value = 0;
        // The value is a big-endian integer of at most eight bytes: 0x07 0x80 gives 1920.
        for (std::size_t i = body; i < bodyEnd && i < body + 8; ++i) value = value << 8 | byteAt(b, i);
        (id.value == 0xB0 ? walk.width : walk.height) = static_cast<double>(value);
        break;
      }
      default:
        break;
    }
    at = bodyEnd;
  }
}

std::optional<IntrinsicSize> webmSize(std::string_view b) {
  // Skip the EBML header element, then walk the rest.
  Vint id = readVint(b, 0, false);
  if (!id.length) return std::nullopt;
  Vint size = readVint(b, id.length, true);
  if (!size.length || size.unknown) return std::nullopt;
  std::size_t after = id.length + size.length;
  // readVint has checked that both integers lie inside b, so this subtraction cannot wrap.
  if (size.value > b.size() - after) return std::nullopt;
  WebmWalk walk;
  webmWalk(b, after + static_cast<std::size_t>(size.value), b.size(), 0, walk);
  return sizeOf(walk.width, walk.height);
}

}  // namespace

// Decides by content alone; empty means not recognised. The results view string literals, so they
// stay valid after the bytes are moved or freed.
std::string_view sniffFormat(std::string_view b) noexcept {
  if (b.size() < 12) return {};
  if (b.substr(4, 4) == "ftyp") {
    std::string_view brand = b.substr(8, 4);
    // These still-image brands use the same ftyp box as MP4 and must be ruled out before the
    // remaining brands count as video.
    for (std::string_view still : {"heic", "heix", "mif1", "msf1", "avif", "avis"}) {
      if (brand == still) return {};
    }
    return "video/mp4";
  }
  if (startsWith(b, "\x1A\x45\xDF\xA3")) return "video/webm";
  if (startsWith(b, "\x89PNG")) return "image/png";
  if (startsWith(b, "\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith(b, "GIF")) return "image/gif";
  if (startsWith(b, "RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  std::string_view head = b.substr(0, 512);
  // strchr also finds the terminating zero of its list, so the loop tests the character itself as
  // well and stops at a zero byte.
  std::size_t start = 0;
  while (start < head.size() && std::strchr(" \t\r\n\f\v", head[start]) && head[start]) ++start;
  head.remove_prefix(start);
  if (startsWith(head, "<svg") || (startsWith(head, "<?xml") && head.find("<svg") != std::string_view::npos)) {
    return "image/svg+xml";
  }
  return {};
}

// The SVG path builds strings and may throw. The catch turns that into no size, since an exception
// leaving a noexcept function would end the program.
std::optional<IntrinsicSize> readIntrinsicSize(std::string_view b, std::string_view mimeType) noexcept {
  try {
    if (mimeType == "image/png") return b.size() >= 24 ? sizeOf(be32(b, 16), be32(b, 20)) : std::nullopt;
    if (mimeType == "image/gif") return b.size() >= 10 ? sizeOf(le16(b, 6), le16(b, 8)) : std::nullopt;
    if (mimeType == "image/jpeg") return jpegSize(b);
    if (mimeType == "image/webp") return webpSize(b);
    if (mimeType == "image/svg+xml") return svgSize(b);
    if (mimeType == "video/mp4") return mp4Size(b, 0, b.size(), 0);
    if (mimeType == "video/webm") return webmSize(b);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Returns 24 hex digits: two 32-bit lanes, then the byte count modulo 2^32. The second lane
// weights each byte by its position, and unsigned overflow is part of the mixing. Any change here
// changes the ids under which assets are stored.
std::string hashBytes(std::string_view bytes) {
  std::uint32_t a = 0x811C9DC5u, b = 0x01000193u;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint32_t byte = static_cast<unsigned char>(bytes[i]);
    a = (a ^ byte) * 0x01000193u;
    b = (b + byte * static_cast<std::uint32_t>(i + 1)) * 0x85EBCA6Bu;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (std::uint32_t lane : {a, b, static_cast<std::uint32_t>(bytes.size())}) {
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(HEX[(lane >> shift) & 15]);
  }
  return out;
}

namespace {
constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string toBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t n = byteAt(bytes, i) << 16 | byteAt(bytes, i + 1) << 8 | byteAt(bytes, i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(BASE64[(n >> shift) & 63]);
  }
  // One or two bytes remain, and padding fills the group to four characters: the two bytes of Ma
  // become TWE=.
  if (i < bytes.size()) {
    std::uint32_t n = byteAt(bytes, i) << 16 | (i + 1 < bytes.size() ? byteAt(bytes, i + 1) << 8 : 0);
    out.push_back(BASE64[(n >> 18) & 63]);
    out.push_back(BASE64[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? BASE64[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string fromBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;  // padding ends the data
    // A zero character would match the terminator of BASE64 and yield 64, so it is excluded first.
    // Characters outside the alphabet, such as line breaks, are skipped.
    const char* at = c ? std::strchr(BASE64, c) : nullptr;
    if (!at) continue;
    // Older bits drop off the top of the word without harm, because at most 6 unread bits remain
    // between characters.
    bits = bits << 6 | static_cast<std::uint32_t>(at - BASE64);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  // A stray final character (6 leftover bits) carries no whole byte and is dropped.
  return out;
}

std::string assetDataUri(const Asset& asset) { return "data:" + asset.mimeType + ";base64," + toBase64(asset.bytes); }

bool isVideoMime(std::string_view mimeType) noexcept { return mimeType.substr(0, 6) == "video/"; }

const Asset& AssetStore::add(std::string bytes, std::string_view name) {
  std::string_view mimeType = sniffFormat(bytes);
  std::string quoted = "\"" + std::string(name) + "\"";
  if (mimeType.empty()) {
    throw AssetError(quoted +
                     " is not an image or a video this editor recognises. Supported: PNG, JPEG, GIF, WebP, SVG, MP4, WebM.");
  }
  if (isVideoMime(mimeType) && bytes.size() > VIDEO_BYTE_LIMIT) {
    auto mebibytes = static_cast<long long>(std::round(static_cast<double>(bytes.size()) / 1048576.0));
    throw AssetError(quoted + " is " + std::to_string(mebibytes) + " MB; a video in a design can be up to 100 MB.");
  }
  std::string id = "sha-" + hashBytes(bytes);
  // Content already stored returns the existing asset, which keeps its first name.
  if (const Asset* existing = get(id)) return *existing;
  auto size = readIntrinsicSize(bytes, mimeType);
  if (!size) throw AssetError("Could not read the size of " + quoted + ". The file may be truncated or corrupt.");
  // The size is read before this move empties `bytes`.
  Asset asset{id, std::string(mimeType), std::move(bytes), size->width, size->height, std::string(name)};
  // Taken before push_back, assets_.size() is the position the new asset will get.
  byId_.emplace(asset.id, assets_.size());
  assets_.push_back(std::move(asset));
  return assets_.back();
}

const Asset* AssetStore::get(std::string_view id) const noexcept {
  auto found = byId_.find(std::string(id));
  return found == byId_.end() ? nullptr : &assets_[found->second];
}

// Erasing shifts each later asset down by one, so the positions in the map are rebuilt. An unknown
// id returns false and changes nothing.
bool AssetStore::remove(std::string_view id) {
  auto found = byId_.find(std::string(id));
  if (found == byId_.end()) return false;
  assets_.erase(assets_.begin() + static_cast<std::ptrdiff_t>(found->second));
  reindex();
  return true;
}

void AssetStore::reindex() {
  byId_.clear();
  for (std::size_t i = 0; i < assets_.size(); ++i) byId_.emplace(assets_[i].id, i);
}

std::size_t AssetStore::byteLength() const noexcept {
  std::size_t total = 0;
  for (const Asset& asset : assets_) total += asset.bytes.size();
  return total;
}

// Loading reads back only `data` and `name` from this record.
Value AssetStore::entryOf(const Asset& asset) {
  return Record{{"id", asset.id},     {"mimeType", asset.mimeType}, {"width", asset.width},
                {"height", asset.height}, {"name", asset.name},     {"data", toBase64(asset.bytes)}};
}

AssetStore AssetStore::fromJSON(const Value& entries) { return fromJSONPaced(entries, nullptr); }

AssetStore AssetStore::fromJSONAsync(const Value& entries, const LoadPacing& pacing) {
  return runPaced(pacing, [&](LoadPacer& pacer) { return fromJSONPaced(entries, &pacer); });
}

AssetStore AssetStore::fromJSONPaced(const Value& entries, LoadPacer* pacer) {
  AssetStore store;
  for (const Value& entry : entries.asList()) {
    const Value& data = entry["data"];
    if (data.isString()) {
      try {
        store.add(fromBase64(data.asString()), entry["name"].stringOr("image"));
      } catch (const AssetError&) {
        // Unreadable entries are skipped; their image nodes show placeholders.
      }
    }
    // Skipped entries count as work too, since they have been decoded like the others.
    paceWork(pacer, 1);
  }
  return store;
}

}  // namespace kovra
