#pragma once
// Document files as the tool reads and writes them.
//
// Reading decides by content: bytes starting with 0x1F 0x8B are gzip, anything else is
// UTF-8 JSON text. The text then goes through the document reader: envelope and version
// checks, migrations, repair (with warnings) and the asset table. Reading never changes
// the file.
//
// Reading and writing go through the editor's file container and disk commands, so the
// tool and the editor agree on the bytes. Writing picks the form from the file name:
// ".kov" is gzip-compressed when the text is 262,144 characters or more and compressing
// makes it smaller; everything else is plain compact JSON.
// The bytes go to a temporary file in the same folder that is renamed over the target
// only once complete on disk, so a failed write leaves any earlier file untouched.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/serialize.hpp"

namespace kovra::web {
class FileSource;
}  // namespace kovra::web

namespace kovra::cli {

constexpr std::string_view DOCUMENT_FILE_FORMAT = "kovra-document";

/// A file that could not be read or written; what() is the reason, one sentence.
class DocumentFileError : public std::runtime_error {
 public:
  DocumentFileError(std::string path, const std::string& reason)
      : std::runtime_error(reason), path_(std::move(path)) {}
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

struct LoadedDocument {
  DeserializeResult file;
  bool compressed = false;  // the bytes on disk were gzip
};

/// The file at path, for the file container to read. Throws DocumentFileError.
std::unique_ptr<web::FileSource> openDocumentFile(const std::string& path);
/// Reads a document file with everything the reader returns. Throws DocumentFileError.
LoadedDocument readDocumentFile(const std::string& path);
/// Reads a document file's store. Throws DocumentFileError naming the file and the reason.
KovraDocument loadDocumentFile(const std::string& path);

struct SaveOptions {
  const AssetStore* assets = nullptr;
  Value extensions = Value();  // written back as the file's extensions
};

/// Writes doc as a document file. Throws DocumentFileError.
void saveDocumentFile(const KovraDocument& doc, const std::string& path, const SaveOptions& options = {});

/// Writes bytes as they are to path, through a temporary file renamed over it once complete
/// on disk. Throws DocumentFileError naming path and the reason.
void writeFileReplacing(const std::string& path, std::string_view bytes);

/// True when path ends in extension (such as ".kov"), ignoring ASCII case.
bool hasExtension(std::string_view path, std::string_view extension) noexcept;

}  // namespace kovra::cli
