/*
 * Moves the document out of the deserializer's result; its errors pass through.
 */
#include "read-document.hpp"

#include "kovra/document-model/serialize.hpp"

namespace kovra::web {

KovraDocument readDocument(std::string_view jsonText) { return std::move(deserialize(jsonText).document); }

}  // namespace kovra::web
