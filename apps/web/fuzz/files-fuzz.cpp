// Feeds random bytes to the editor's file import as an opened file: it must load a
// document or refuse with one sentence, never crash. A loaded document must survive
// saving as .kov and as .pel and opening again with the same text. The first byte picks
// the form: 1 compresses the rest first (so the JSON and document readers are reached
// through gzip), anything else takes the rest as the file's bytes. The names of both
// save paths are checked on the same bytes.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "disk.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/export/flate.hpp"
#include "persistence.hpp"

using namespace kovra;
using namespace kovra::web;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "files-fuzz: %s\n", what);
  std::abort();
}

class MemoryHandle : public disk::FileHandle {
 public:
  explicit MemoryHandle(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  std::unique_ptr<disk::WritableFile> createWritable() override { return std::make_unique<Writable>(content_); }
  std::unique_ptr<FileSource> getFile() const override { return std::make_unique<MemoryFile>(name_, content_); }

 private:
  struct Writable : disk::WritableFile {
    explicit Writable(std::string& target) : target(target) {}
    void write(std::string_view bytes) override { pending.append(bytes); }
    void close() override { target = pending; }
    void abort() noexcept override {}
    std::string& target;
    std::string pending;
  };
  std::string name_;
  std::string content_;
};

void checkNames(std::string_view name) {
  std::string download = kovraFileName(name);
  for (char c : std::string_view(download).substr(0, download.size() - 4)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') fail("a download name kept a character");
  }
  std::string dialog = disk::suggestedName(name);
  if (dialog.find_first_of("\\/:*?\"<>|") != std::string::npos) fail("a dialog name kept a reserved character");
  if (download.size() < 5 || dialog.size() < 5 || dialog.substr(dialog.size() - 4) != ".kov") fail("a name lost .kov");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  checkNames(bytes);
  if (data[0] == 1) {
    Bytes compressed = gzipCompress(byteView(bytes), DeflateLevel::fast);
    bytes.assign(compressed.begin(), compressed.end());
  }
  std::string text;
  try {
    text = toJSONString(importFromFile(MemoryFile("fuzz.kov", bytes)).document);
  } catch (const std::exception& e) {
    if (!*e.what()) fail("a refusal without a sentence");
    return 0;
  }
  for (const char* name : {"again.kov", "again.pel"}) {
    MemoryHandle handle(name);
    disk::write(handle, text);
    if (toJSONString(importFromFile(*handle.getFile()).document) != text) fail("a saved document read back differently");
  }
  return 0;
}
