#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "document-file.hpp"
#include "kovra/document-model/json.hpp"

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

// Checks the envelope around the document record and returns that record.
const Value& documentOfEnvelope(const Value& envelope) {
  if (!envelope.isRecord() || envelope.asRecord().get("format").asString() != DOCUMENT_FILE_FORMAT) {
    throw KovraError("Not a Kovra document: the file has no \"format\": \"kovra-document\" envelope.");
  }
  const Record& fields = envelope.asRecord();
  assertDocumentSchemaVersion(fields.get("version"));
  const Value& document = fields.get("document");
  if (!document.isRecord()) throw KovraError("Not a Kovra document: the envelope holds no document record.");
  return document;
}

}  // namespace

KovraDocument loadDocumentFile(const std::string& path) {
  std::string text = readFile(path);
  try {
    return KovraDocument::fromJSON(documentOfEnvelope(parseJson(text)));
  } catch (const std::exception& e) {
    throw DocumentFileError(path, e.what());
  }
}

}  // namespace kovra::cli
