/*
 * Turns document text into file bytes and back. Encoding compresses chunk by chunk and falls back
 * to the untouched text when gzip does not pay off; reading looks at the first two bytes to choose
 * between the plain path and collecting the whole file for the document model's reader. Both
 * directions poll a signal between steps, because the codec calls themselves are not given one.
 */
#include "native-file-codec.hpp"

#include <algorithm>

#include "kovra/export/gzip-codec.hpp"

namespace kovra::web {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::string withoutByteOrderMark(std::string text) {
  if (text.compare(0, BYTE_ORDER_MARK.size(), BYTE_ORDER_MARK) == 0) text.erase(0, BYTE_ORDER_MARK.size());
  return text;
}

void throwIfAborted(const AbortSignal* signal) {
  if (signal && signal->aborted) throw AbortError(signal->reason);
}

}  // namespace

void FileTransfer::report(std::string_view stage, std::uint64_t loaded, std::uint64_t total) const {
  if (progress) progress(TransferProgress{stage, loaded, total});
}

void FileTransfer::throwIfCancelled() const {
  if (signal && signal->aborted) throw AbortError(std::string(SAVE_CANCELLED));
}

std::string MemoryFile::read(std::uint64_t offset, std::size_t length) const {
  // substr throws when the offset is past the end; this guard makes such a read return nothing,
  // which callers take as the end of the file.
  if (offset >= bytes_.size()) return {};
  return bytes_.substr(static_cast<std::size_t>(offset), length);
}

const GzipCodec& platformGzipCodec() {
  static const FlateGzipCodec codec;
  return codec;
}

FileBlob encodeNativeFile(std::string text, const FileTransfer& transfer, const GzipCodec* codec) {
  transfer.throwIfCancelled();
  if (!codec || text.size() < COMPRESSION_THRESHOLD) return FileBlob{std::move(text), JSON_MIME_TYPE};
  // A view into text, so text must stay unmoved until the last use of plain.
  const std::string_view plain = text;
  std::string compressed;
  for (std::size_t offset = 0; offset < plain.size(); offset += FILE_CHUNK_BYTES) {
    transfer.throwIfCancelled();
    compressed += codec->compress(plain.substr(offset, FILE_CHUNK_BYTES));
    // Once the gzip form is no smaller it can only lose: the rest is not worth compressing.
    if (compressed.size() >= plain.size()) break;
    transfer.report("compressing", std::min(offset + FILE_CHUNK_BYTES, plain.size()), plain.size());
  }
  if (compressed.size() >= plain.size()) return FileBlob{std::move(text), JSON_MIME_TYPE};
  return FileBlob{std::move(compressed), GZIP_MIME_TYPE};
}

std::string readNativeFile(const FileSource& file, const AbortSignal* signal, const GzipCodec* codec) {
  throwIfAborted(signal);
  const std::uint64_t size = file.size();
  if (!isGzipBytes(file.read(0, 2))) return withoutByteOrderMark(file.read(0, static_cast<std::size_t>(size)));
  if (!codec) throw KovraError("This browser cannot open compressed Kovra files. Update your browser.");

  std::string compressed;
  compressed.reserve(static_cast<std::size_t>(size));
  // The next offset is the number of bytes already collected, so a source returning short slices
  // is still read without gaps.
  while (compressed.size() < size) {
    std::string slice = file.read(compressed.size(), FILE_CHUNK_BYTES);
    if (slice.empty()) break;  // the file shrank while being read; the gzip check below tells
    compressed += slice;
    throwIfAborted(signal);
  }
  // The document model's reader wraps every decoding failure in the file sentence and
  // checks the expanded text is strict UTF-8.
  std::string text = kovra::readNativeFile(std::move(compressed), codec);
  // An abort raised while the text was being expanded is noticed only here.
  throwIfAborted(signal);
  return withoutByteOrderMark(std::move(text));
}

}  // namespace kovra::web
