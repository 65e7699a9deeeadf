#pragma once
// The editor's file commands: export a document as a download, import an opened or
// dropped file.
//
// A document file is the compact JSON text of the document with its referenced assets
// and, when the document carries design tokens, extensions.designSystem. Its download
// name is the document name with every run of characters other than ASCII letters,
// digits, "_" and "-" replaced by "-" ("untitled" for an empty name), plus ".kov".
//
// Writing never changes the store; importing builds a new store and asset store and
// raises every failure before either exists.

#include <functional>
#include <string>
#include <vector>

#include "kovra/document-model/assets.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/value.hpp"
#include "native-file-codec.hpp"

namespace kovra::web {

/// Texts shorter than this many characters (UTF-16 units) are downloaded as plain JSON.
constexpr std::size_t PLAIN_DOWNLOAD_LIMIT = 262144;

struct KovraFile {
  std::string text;
  std::string name;
};

/// The download name of a document name.
std::string kovraFileName(std::string_view documentName);

/// The file text (no indentation) and download name. `designSystem` is `{tokens, tokenSets}`
/// or undefined. Throws the model's "still loading" sentence for a store being opened.
KovraFile toKovraFile(const KovraDocument& doc, const AssetStore* assets, const Value& designSystem);

/// What the platform does around a download.
struct DownloadHooks {
  /// Lets the interface paint the "preparing" state before the work starts.
  std::function<void()> yieldToInterface;
  std::function<void(const FileBlob& blob, const std::string& name)> download;
};

/// Reports "preparing", yields once, writes the file (compressed through encodeNativeFile
/// when the text has PLAIN_DOWNLOAD_LIMIT characters or more), reports "finishing" and
/// hands the blob to the download. Throws AbortError(SAVE_CANCELLED) when cancelled.
void exportToFile(const KovraDocument& doc, const AssetStore* assets, const Value& designSystem,
                  const FileTransfer& transfer, const DownloadHooks& hooks);

struct ImportOptions {
  const AbortSignal* signal = nullptr;
  /// Throws when the import has been superseded (a newer open); called between phases and
  /// after every pause.
  std::function<void()> assertCurrent;
  /// One pause to let the interface run (the next macrotask); the document reader pauses
  /// every few milliseconds of work. No pauses when empty.
  std::function<void()> yieldTo;
};

struct ImportedFile {
  KovraDocument document;
  std::vector<std::string> warnings;
  AssetStore assets;
  Value tokens;     // undefined when the file carries none
  Value tokenSets;  // undefined when the file carries none
};

/// Reads an opened or dropped file. Text that is not JSON fails with "\"<name>\" is not
/// valid JSON, so it is not a Kovra document."; everything else fails with the sentences
/// of readNativeFile and the document reader.
ImportedFile importFromFile(const FileSource& file, const ImportOptions& options = {});

struct NativeDesignSystem {
  Value tokens;     // undefined when absent
  Value tokenSets;  // undefined when absent
};

/// The design tokens a parsed file carries: extensions.designSystem, or, in files written
/// by the workspace service, extensions.workspaceNative.tokens. Both fields are undefined
/// when there is none.
NativeDesignSystem nativeDesignSystem(const Value& parsedFile);

}  // namespace kovra::web
