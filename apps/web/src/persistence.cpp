/*
 * Exports a document as a named download and imports a file into a new document with its assets
 * and design tokens. Export serializes, picks the plain or encoded form, and hands the blob to the
 * download hook last, after the final cancel check. Import reads the text, deserializes it, then
 * pulls the tokens out of the extensions, asking between phases whether it is still current.
 */
#include "persistence.hpp"

#include <optional>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/document-model/text.hpp"

namespace kovra::web {
namespace {

bool isNameCharacter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

NativeDesignSystem designSystemOf(const Value& extensions) {
  const Value* found = &extensions["designSystem"];
  // The fallback applies only when designSystem is absent; one that is present but lacks tokens
  // still wins.
  if (found->isUndefined()) found = &extensions["workspaceNative"]["tokens"];
  // The token formats belong to the design system; the file only carries them.
  return NativeDesignSystem{(*found)["tokens"], (*found)["tokenSets"]};
}

void check(const ImportOptions& options) {
  if (options.assertCurrent) options.assertCurrent();
}

}  // namespace

// Works on bytes, so each byte of a non-ASCII letter counts as replaced: "Café 2" gives
// "Caf-2.kov", with é and the space in one run.
std::string kovraFileName(std::string_view documentName) {
  std::string name;
  bool inRun = false;
  for (char c : documentName) {
    if (isNameCharacter(c)) name += c;
    else if (!inRun) name += '-';
    inRun = !isNameCharacter(c);
  }
  return (name.empty() ? std::string("untitled") : name) + ".kov";
}

KovraFile toKovraFile(const KovraDocument& doc, const AssetStore* assets, const Value& designSystem) {
  return KovraFile{toJSONString(doc, {.assets = assets, .designSystem = designSystem}), kovraFileName(doc.meta.name)};
}

void exportToFile(const KovraDocument& doc, const AssetStore* assets, const Value& designSystem,
                  const FileTransfer& transfer, const DownloadHooks& hooks) {
  transfer.throwIfCancelled();
  transfer.report("preparing");
  if (hooks.yieldToInterface) hooks.yieldToInterface();
  // The signal may have been raised while the interface ran, so it is checked before the costly
  // serialization.
  transfer.throwIfCancelled();
  KovraFile file = toKovraFile(doc, assets, designSystem);
  FileBlob blob = utf16Length(file.text) < PLAIN_DOWNLOAD_LIMIT ? FileBlob{std::move(file.text), JSON_MIME_TYPE}
                                                                : encodeNativeFile(std::move(file.text), transfer);
  transfer.throwIfCancelled();
  transfer.report("finishing");
  transfer.throwIfCancelled();
  if (hooks.download) hooks.download(blob, file.name);
}

ImportedFile importFromFile(const FileSource& file, const ImportOptions& options) {
  check(options);
  std::string text = readNativeFile(file, options.signal);
  check(options);
  std::optional<DeserializeResult> result;
  // Tells an error thrown by the caller's check from a reader failure. Without it, a superseded
  // import of text that is not JSON would be reported as invalid JSON.
  bool superseded = false;
  auto assertCurrent = [&] {
    try {
      check(options);
    } catch (...) {
      superseded = true;
      throw;
    }
  };
  try {
    // The model's text reader builds a current compact file in one pass; the parse below
    // runs only on a failure, to tell text that is not JSON from a file that is not a document.
    result.emplace(deserializeAsync(std::string_view(text), {nullptr, true, {options.yieldTo, assertCurrent, {}}}));
  } catch (const KovraError&) {
    if (superseded) throw;
    try {
      // Only success or failure matters, so the parsed value is dropped. When parsing succeeds,
      // the throw below passes on the reader's original error.
      parseJson(text);
    } catch (const JsonError&) {
      throw KovraError("\"" + file.name() + "\" is not valid JSON, so it is not a Kovra document.");
    }
    throw;
  }
  check(options);
  NativeDesignSystem designSystem = designSystemOf(result->extensions);
  return ImportedFile{std::move(result->document), std::move(result->warnings), std::move(result->assets),
                      std::move(designSystem.tokens), std::move(designSystem.tokenSets)};
}

NativeDesignSystem nativeDesignSystem(const Value& parsedFile) { return designSystemOf(parsedFile["extensions"]); }

}  // namespace kovra::web
