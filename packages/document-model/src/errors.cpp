/*
 * Builds the exception for a document too new to open: the text goes to the base class, while both
 * version numbers stay in fields so callers can read them without parsing the message.
 */
#include "kovra/document-model/errors.hpp"

#include "kovra/document-model/json.hpp"

namespace kovra {
namespace {
std::string message(double version, int supported) {
  std::string text = "This file was written by a newer version of Kovra (v";
  text += formatNumber(version);
  text += " > v";
  text += std::to_string(supported);
  text += "). Update Kovra to open it safely. The original file has not been changed.";
  return text;
}
}  // namespace

UnsupportedDocumentVersionError::UnsupportedDocumentVersionError(double version, int supported)
    : KovraError(message(version, supported)),
      fileVersion(version),
      supportedVersion(supported) {}

}  // namespace kovra
