#pragma once
// Document files as the tool reads and writes them: a JSON envelope
//
//   {"format": "kovra-document", "version": 55, "compact": true,
//    "document": {"meta": {...}, "pageOrder": [...], "nodes": {id: record}}}
//
// Reading checks the envelope and the schema version, then builds the store; the store
// itself refuses data that breaks its invariants. Writing goes through a temporary file in
// the same folder that is renamed over the target, so a failed write never leaves a
// half-written document behind.

#include <stdexcept>
#include <string>

#include "kovra/document-model/document.hpp"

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

/// Reads a document file. Throws DocumentFileError naming the file and the reason.
KovraDocument loadDocumentFile(const std::string& path);

/// Writes doc as a document file, replacing any file at path only once the new text is
/// complete on disk. Throws DocumentFileError.
void saveDocumentFile(const KovraDocument& doc, const std::string& path);

}  // namespace kovra::cli
