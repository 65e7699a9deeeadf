#pragma once
// Replies of the JavaScript bridges: every bridge call answers JSON text, `{"value": ...}` on
// success or `{"error": "<one sentence>"}`, because a C++ exception must not cross into
// JavaScript, where it would arrive as a bare pointer.

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/value.hpp"

#include <exception>
#include <string>

namespace kovra {

/// Runs body (which returns a Value) and wraps its result, or the message of what it threw,
/// as a reply.
template <typename Body>
std::string jsonReply(Body&& body) {
  try {
    return toJson(Record{{"value", body()}});
  } catch (const std::exception& e) {
    return toJson(Record{{"error", Value(e.what())}});
  }
}

}  // namespace kovra
