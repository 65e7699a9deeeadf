#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "document-file.hpp"
#include "native-file-codec.hpp"

namespace kovra::cli {
namespace {

// A file on disk as the file container reads it. A regular file is read slice by slice
// where it lies; anything else (a pipe, a terminal) has no size until it ends, so it is
// read to its end when opened.
class DiskFile : public web::FileSource {
 public:
  explicit DiskFile(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "rb"), &std::fclose) {
    if (!file_) fail();
    struct stat status {};
    if (::fstat(fileno(file_.get()), &status) != 0) fail();
    if (S_ISREG(status.st_mode)) {
      size_ = static_cast<std::uint64_t>(status.st_size);
      return;
    }
    char buffer[1 << 16];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file_.get())) > 0) buffered_.append(buffer, count);
    // A folder opens fine on Linux; reading it is what fails (EISDIR).
    if (std::ferror(file_.get())) fail();
    size_ = buffered_.size();
    file_.reset();
  }

  std::string name() const override { return path_; }
  std::uint64_t size() const override { return size_; }

  std::string read(std::uint64_t offset, std::size_t length) const override {
    if (!file_) return offset < buffered_.size() ? buffered_.substr(offset, length) : std::string();
    if (offset >= size_) return {};
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset)), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t count = ::pread(fileno(file_.get()), bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset + done));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) fail();
      if (count == 0) break;  // the file shrank while being read
      done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  [[noreturn]] void fail() const { throw DocumentFileError(path_, std::strerror(errno)); }

  std::string path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::uint64_t size_ = 0;
  std::string buffered_;
};

}  // namespace

std::unique_ptr<web::FileSource> openDocumentFile(const std::string& path) { return std::make_unique<DiskFile>(path); }

LoadedDocument readDocumentFile(const std::string& path) {
  DiskFile file(path);
  try {
    bool compressed = isGzipBytes(file.read(0, 2));
    std::string text = web::readNativeFile(file, nullptr);
    return LoadedDocument{deserialize(std::string_view(text)), compressed};
  } catch (const DocumentFileError&) {
    throw;
  } catch (const std::exception& e) {
    throw DocumentFileError(path, e.what());
  }
}

KovraDocument loadDocumentFile(const std::string& path) { return std::move(readDocumentFile(path).file.document); }

}  // namespace kovra::cli
