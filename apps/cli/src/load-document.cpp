#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "document-file.hpp"
#include "gzip-codec.hpp"
#include "kovra/document-model/file-container.hpp"

namespace kovra::cli {
namespace {

std::string readFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw DocumentFileError(path, std::strerror(errno));
  std::string text;
  char buffer[1 << 16];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, count);
  // A folder opens fine on Linux; reading it is what fails (EISDIR).
  if (std::ferror(file.get())) throw DocumentFileError(path, std::strerror(errno));
  return text;
}

}  // namespace

LoadedDocument readDocumentFile(const std::string& path) {
  std::string bytes = readFile(path);
  try {
    bool compressed = isGzipBytes(bytes);
    std::string text = readNativeFile(std::move(bytes), &gzipCodec());
    return LoadedDocument{deserialize(std::string_view(text)), compressed};
  } catch (const std::exception& e) {
    throw DocumentFileError(path, e.what());
  }
}

KovraDocument loadDocumentFile(const std::string& path) { return std::move(readDocumentFile(path).file.document); }

}  // namespace kovra::cli
