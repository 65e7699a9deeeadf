#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "document-file.hpp"
#include "kovra/document-model/json.hpp"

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

void saveDocumentFile(const KovraDocument& doc, const std::string& path) {
  Record envelope{{"format", DOCUMENT_FILE_FORMAT},
                  {"version", SCHEMA_VERSION},
                  {"compact", true},
                  {"document", doc.toJSON()}};
  std::string text = toJson(Value(std::move(envelope)), {.indent = 2});
  text.push_back('\n');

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
