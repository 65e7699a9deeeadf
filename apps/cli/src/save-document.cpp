/*
 * Saves documents and raw bytes so that the target path holds either its old contents or the
 * complete new ones. saveDocumentFile serialises the store and hands the text to the shared disk
 * code, which reaches the file through PathHandle; writeFileReplacing uses TemporaryWritable
 * directly. Callers write, then close; only close puts the new bytes in place.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "disk.hpp"
#include "document-file.hpp"

namespace kovra::cli {
namespace {

// The new bytes go to a temporary file beside the target (so that the rename stays on one
// file system) and replace the target only once they are complete on disk.
class TemporaryWritable : public web::disk::WritableFile {
 public:
  explicit TemporaryWritable(std::string target) : target_(std::move(target)) {
    std::filesystem::path path(target_);
    // For "dir/a.kov" in process 42 this gives "dir/.a.kov.tmp-42".
    temporary_ = (path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()))).string();
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) fail(errno);
  }
  ~TemporaryWritable() override {
    // Covers each way out without a successful close, including an exception from write or close,
    // by removing the temporary file.
    if (!renamed_) abort();
  }

  void write(std::string_view bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail(errno);
  }

  void close() override {
    // Flushing comes first because fsync only covers what stdio has already passed to the system.
    int error = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0 ? 0 : errno;
    std::FILE* file = file_;
    // Cleared before fclose, which ends the stream even when it fails; otherwise abort would close
    // it a second time.
    file_ = nullptr;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    // The first error is kept, and the rename is skipped after one.
    if (error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) fail(error);
    renamed_ = true;
  }

  void abort() noexcept override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::remove(temporary_.c_str());
  }

 private:
  // Names the target, since the user never asked for the temporary file.
  [[noreturn]] void fail(int error) const { throw DocumentFileError(target_, std::strerror(error)); }

  std::string target_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool renamed_ = false;
};

class PathHandle : public web::disk::FileHandle {
 public:
  explicit PathHandle(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return path_; }
  std::unique_ptr<web::disk::WritableFile> createWritable() override {
    return std::make_unique<TemporaryWritable>(path_);
  }
  std::unique_ptr<web::FileSource> getFile() const override { return openDocumentFile(path_); }

 private:
  std::string path_;
};

}  // namespace

bool hasExtension(std::string_view path, std::string_view extension) noexcept {
  return web::disk::hasExtension(path, extension);
}

void writeFileReplacing(const std::string& path, std::string_view bytes) {
  TemporaryWritable file(path);
  file.write(bytes);
  file.close();
}

void saveDocumentFile(const KovraDocument& doc, const std::string& path, const SaveOptions& options) {
  std::string text;
  try {
    // Serialising finishes before the handle is made, so a document that cannot be written creates
    // no temporary file.
    text = toJSONString(doc, {.assets = options.assets, .designSystem = options.extensions["designSystem"]});
  } catch (const KovraError& e) {
    throw DocumentFileError(path, e.what());
  }
  PathHandle handle(path);
  web::disk::write(handle, std::move(text), {});
}

}  // namespace kovra::cli
