#pragma once
// Saving to and opening a file the user chose (a browser file handle, a file on disk).
//
// A ".kov" file (any case) of at least COMPRESSED_SAVE_MINIMUM characters is written
// through encodeNativeFile, so gzip when that is smaller; every other file is written as
// text. A write that fails or is cancelled is aborted, so the file keeps what it held.

#include <memory>
#include <string>
#include <string_view>

#include "native-file-codec.hpp"

namespace kovra::web::disk {

/// Texts of this many characters (UTF-16 units) or more may be saved compressed.
constexpr std::size_t COMPRESSED_SAVE_MINIMUM = 262144;

/// A write in progress. Nothing is visible in the file before close(); abort() drops what
/// was written. Failures throw the platform's exception.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void close() = 0;
  /// Called after a failed write or close; must not throw.
  virtual void abort() noexcept = 0;
};

/// A file the user picked.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  virtual std::string name() const = 0;
  virtual std::unique_ptr<WritableFile> createWritable() = 0;
  virtual std::unique_ptr<FileSource> getFile() const = 0;
};

/// True when name ends in extension (such as ".kov"), ignoring ASCII case.
bool hasExtension(std::string_view name, std::string_view extension) noexcept;

/// Writes text to the handle. Reports "writing" before and after each slice of
/// FILE_CHUNK_BYTES when progress is wanted (one write otherwise), then "finishing", and
/// closes. On any failure the write is aborted and the error rethrown; a raised signal
/// throws AbortError(SAVE_CANCELLED).
void write(FileHandle& handle, std::string text, const FileTransfer& transfer = {},
           const GzipCodec* codec = &platformGzipCodec());

/// The text of the handle's file (see readNativeFile).
std::string read(const FileHandle& handle, const GzipCodec* codec = &platformGzipCodec());

/// The name offered in a save dialog: each run of \ / : * ? " < > | becomes "-", white
/// space at either end is trimmed, "untitled" when nothing is left, then ".kov".
std::string suggestedName(std::string_view documentName);

}  // namespace kovra::web::disk
