#pragma once
// Reads document file text (JSON, as in examples/) into a store.

#include <kovra/document-model/document.hpp>

#include <string_view>

namespace kovra::web {

/// Throws the file reader's sentence for text that is not a document.
KovraDocument readDocument(std::string_view jsonText);

}  // namespace kovra::web
