#pragma once
// The bytes of a document file as the editor saves, downloads and opens them.
//
// A file that starts with 0x1F 0x8B is gzip; anything else is UTF-8 JSON text. Writing
// compresses texts of COMPRESSION_THRESHOLD bytes or more, and keeps the compressed form
// only when it is smaller. Compression runs in chunks of FILE_CHUNK_BYTES, each chunk a
// gzip member of its own (RFC 1952 allows any number), so that a long save can report
// progress and be cancelled between chunks; every gzip reader expands all members. On a
// 20 MiB document text the members make the file 0.16% larger than one member would,
// at the same compression time.
//
// Reading a compressed file expands at most EXPANDED_FILE_LIMIT bytes and requires strict
// UTF-8. A leading byte order mark is dropped in both forms, as a browser's text decoder
// does. Plain files are otherwise passed on byte for byte: the JSON reader refuses bytes
// that are not UTF-8.
//
// Platforms reach this code through small interfaces: FileSource for a file being read
// (a browser Blob, a file on disk), and the document model's GzipCodec for compression.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/file-container.hpp"

namespace kovra::web {

constexpr std::string_view JSON_MIME_TYPE = "application/json";
constexpr std::string_view GZIP_MIME_TYPE = "application/gzip";
/// Compression chunks, write slices and read slices.
constexpr std::size_t FILE_CHUNK_BYTES = 1 << 20;
constexpr std::string_view SAVE_CANCELLED = "File save cancelled";

/// A cancelled transfer. Saving raises it with SAVE_CANCELLED; reading with the signal's reason.
class AbortError : public KovraError {
 public:
  using KovraError::KovraError;
};

/// Raised by the caller (a Cancel button, a newer save) and checked by the transfer
/// between steps; the transfer never changes it.
struct AbortSignal {
  bool aborted = false;
  std::string reason = "The operation was aborted.";
};

/// One progress report: `stage` is "preparing", "compressing", "writing" or "finishing";
/// `loaded` and `total` count bytes and are both 0 for stages without an amount.
struct TransferProgress {
  std::string_view stage;
  std::uint64_t loaded = 0;
  std::uint64_t total = 0;
};

/// How a save runs: progress is reported only to a set callback (and some steps work in
/// smaller pieces only then); a raised signal stops the save with AbortError.
struct FileTransfer {
  std::function<void(const TransferProgress&)> progress;
  const AbortSignal* signal = nullptr;

  bool wantsProgress() const noexcept { return static_cast<bool>(progress); }
  void report(std::string_view stage, std::uint64_t loaded = 0, std::uint64_t total = 0) const;
  /// Throws AbortError(SAVE_CANCELLED) once the signal is raised.
  void throwIfCancelled() const;
};

/// File bytes with their type: JSON_MIME_TYPE for text, GZIP_MIME_TYPE for gzip.
struct FileBlob {
  std::string bytes;
  std::string_view mimeType = JSON_MIME_TYPE;
};

/// A file being read. Reads may fail with the platform's own exception.
class FileSource {
 public:
  virtual ~FileSource() = default;
  virtual std::string name() const = 0;
  virtual std::uint64_t size() const = 0;
  /// The bytes from offset, at most length of them (fewer at the end of the file).
  virtual std::string read(std::uint64_t offset, std::size_t length) const = 0;
};

/// A file held in memory: a dropped file already read, a test fixture.
class MemoryFile : public FileSource {
 public:
  MemoryFile(std::string name, std::string bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}
  std::string name() const override { return name_; }
  std::uint64_t size() const override { return bytes_.size(); }
  std::string read(std::uint64_t offset, std::size_t length) const override;

 private:
  std::string name_;
  std::string bytes_;
};

/// The codec both builds use: the export package's Deflate.
const GzipCodec& platformGzipCodec();

/// The text as a file: plain below COMPRESSION_THRESHOLD bytes, without a codec, or when
/// gzip would not be smaller; gzip otherwise. Reports "compressing" after each chunk when
/// progress is wanted; throws AbortError(SAVE_CANCELLED) when the signal is raised.
FileBlob encodeNativeFile(std::string text, const FileTransfer& transfer = {},
                          const GzipCodec* codec = &platformGzipCodec());

/// The text of a file. A compressed file fails with "Could not read the compressed Kovra
/// file: " + the cause (damage, not UTF-8, past the 1 GiB limit), or, without a codec,
/// "This browser cannot open compressed Kovra files. Update your browser.". A raised
/// signal throws AbortError with its reason, unwrapped.
std::string readNativeFile(const FileSource& file, const AbortSignal* signal = nullptr,
                           const GzipCodec* codec = &platformGzipCodec());

}  // namespace kovra::web
