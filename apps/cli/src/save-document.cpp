#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "document-file.hpp"
#include "gzip-codec.hpp"
#include "kovra/document-model/file-container.hpp"

namespace kovra::cli {
namespace {

// Writes text to a new file at path and flushes it to disk; returns errno or 0.
int writeNewFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return errno;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 &&
                 ::fsync(fileno(file)) == 0;
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

bool hasExtension(std::string_view path, std::string_view extension) noexcept {
  if (path.size() < extension.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string_view tail = path.substr(path.size() - extension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (lower(tail[i]) != lower(extension[i])) return false;
  }
  return true;
}

void saveDocumentFile(const KovraDocument& doc, const std::string& path, const SaveOptions& options) {
  std::string text;
  try {
    text = toJSONString(doc, {.assets = options.assets, .designSystem = options.extensions["designSystem"]});
  } catch (const KovraError& e) {
    throw DocumentFileError(path, e.what());
  }
  if (hasExtension(path, ".kov")) text = encodeNativeFile(std::move(text), &gzipCodec());

  // The temporary file sits beside the target so that the rename stays on one file system.
  std::filesystem::path target(path);
  std::filesystem::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()));
  if (int error = writeNewFile(temporary.string(), text)) {
    std::remove(temporary.c_str());
    throw DocumentFileError(path, std::strerror(error));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    std::remove(temporary.c_str());
    throw DocumentFileError(path, std::strerror(error));
  }
}

}  // namespace kovra::cli
