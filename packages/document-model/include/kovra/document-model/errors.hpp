#pragma once
// Errors raised by the document model. Each carries one English sentence for the user.

#include <stdexcept>
#include <string>

namespace kovra {

class KovraError : public std::runtime_error {
 public:
  explicit KovraError(const std::string& message) : std::runtime_error(message) {}
};

/// A file or store whose schema version is newer than this build understands.
class UnsupportedDocumentVersionError : public KovraError {
 public:
  UnsupportedDocumentVersionError(double fileVersion, int supportedVersion);
  static constexpr const char* code = "unsupported-document-version";
  double fileVersion;
  int supportedVersion;
};

}  // namespace kovra
