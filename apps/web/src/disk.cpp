/*
 * Moves document text between memory and a file handle, and builds the name a save dialog offers.
 * A write settles the complete bytes first, plain or encoded, then opens the writable, feeds it
 * and closes it; an error after opening goes through abort. Reading passes the handle's file to
 * the shared native reader. No state is kept between calls.
 */
#include "disk.hpp"

#include <algorithm>

#include "kovra/document-model/text.hpp"

namespace kovra::web::disk {
namespace {

bool isReservedInFileNames(char c) noexcept {
  return std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

// Byte length of the white space (as String.prototype.trim counts it) starting at `at`, or 0.
std::size_t spaceAt(std::string_view text, std::size_t at) noexcept {
  static constexpr std::string_view WIDE_SPACES[] = {
      "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  const char c = text[at];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  std::string_view rest = text.substr(at);
  // U+2000 to U+200A.
  if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' && static_cast<unsigned char>(rest[2]) >= 0x80 &&
      static_cast<unsigned char>(rest[2]) <= 0x8A) {
    return 3;
  }
  for (std::string_view space : WIDE_SPACES) {
    if (rest.substr(0, space.size()) == space) return space.size();
  }
  return 0;
}

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty()) {
    std::size_t length = spaceAt(text, 0);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  // Every trimmed sequence is at most three bytes: try each length ending at the back.
  for (bool found = true; found && !text.empty();) {
    found = false;
    for (std::size_t length = 1; length <= std::min<std::size_t>(3, text.size()); ++length) {
      // The length must match exactly: for "x ab", length 3 starts at the space but spaceAt gives
      // 1, so "ab" stays. A trailing U+00A0 fails at length 1 and matches at 2.
      if (spaceAt(text, text.size() - length) == length) {
        text.remove_suffix(length);
        found = true;
        break;
      }
    }
  }
  return text;
}

}  // namespace

bool hasExtension(std::string_view name, std::string_view extension) noexcept {
  if (name.size() < extension.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string_view tail = name.substr(name.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

void write(FileHandle& handle, std::string text, const FileTransfer& transfer, const GzipCodec* codec) {
  // Encoding comes before createWritable, so a cancel during compression leaves no writable to
  // abort.
  FileBlob blob = hasExtension(handle.name(), ".kov") && utf16Length(text) >= COMPRESSED_SAVE_MINIMUM
                      ? encodeNativeFile(std::move(text), transfer, codec)
                      : FileBlob{std::move(text), JSON_MIME_TYPE};
  transfer.throwIfCancelled();
  std::unique_ptr<WritableFile> writable = handle.createWritable();
  try {
    const std::string_view bytes = blob.bytes;
    if (transfer.wantsProgress()) {
      transfer.report("writing", 0, bytes.size());
      // A blob of 2.5 MiB takes three writes, the last of 0.5 MiB, and min keeps the final report
      // at the total. An empty blob makes no write here.
      for (std::size_t offset = 0; offset < bytes.size(); offset += FILE_CHUNK_BYTES) {
        transfer.throwIfCancelled();
        writable->write(bytes.substr(offset, FILE_CHUNK_BYTES));
        transfer.report("writing", std::min(offset + FILE_CHUNK_BYTES, bytes.size()), bytes.size());
      }
    } else {
      writable->write(bytes);
    }
    transfer.throwIfCancelled();
    transfer.report("finishing");
    // Checked again because the progress callback may itself raise the signal, and close is what
    // makes the bytes visible.
    transfer.throwIfCancelled();
    writable->close();
  } catch (...) {
    writable->abort();
    throw;
  }
}

std::string read(const FileHandle& handle, const GzipCodec* codec) {
  return readNativeFile(*handle.getFile(), nullptr, codec);
}

std::string suggestedName(std::string_view documentName) {
  std::string name;
  bool inRun = false;
  for (char c : documentName) {
    bool reserved = isReservedInFileNames(c);
    if (!reserved) name += c;
    else if (!inRun) name += '-';
    inRun = reserved;
  }
  std::string_view kept = trimmed(name);
  return (kept.empty() ? std::string("untitled") : std::string(kept)) + ".kov";
}

}  // namespace kovra::web::disk
