/*
 * Gives tests a document whose generated ids and clock repeat from run to run. Edits go through
 * the document's own operations, so its checks apply to test data as well. Refusals are compared
 * as text through messageOf.
 */
#pragma once
// A small store with one page, for the component, command and opening tests.

#include <string>
#include <vector>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/id.hpp"

namespace kovra::testing {

inline Value solid(double r, double g, double b) {
  return Value(List{Value(Record{{"type", "solid"}, {"color", Value(Record{{"r", r}, {"g", g}, {"b", b}})},
                                 {"opacity", 1}, {"visible", true}})});
}

struct Store {
  KovraDocument doc;
  std::string page;

  Store() {
    doc.setIdFactory(createDeterministicIdFactory("n"));
    doc.setClock([] { return 1000.0; });
    page = doc.createPage().id;
  }

  std::string add(NodeType type, const std::string& parent, Record init = {}) {
    Node node = doc.make(type, Value(std::move(init)));
    // Copied before the node is moved into the operation, after which its id can no longer be
    // relied on.
    std::string id = node.id;
    doc.apply({Operation::insert(std::move(node), parent)});
    return id;
  }

  /// Places an instance and materialises it, as the editor's two commits do.
  std::string place(const std::string& componentId, const std::string& parent, double x = 0, double y = 0) {
    InstanceResult placed = instantiate(doc, componentId, parent, {x, y});
    // Applied first because materialising looks the instance up in the document by id.
    doc.apply(placed.ops, "Place an instance");
    doc.apply(materializeInstance(doc, placed.instanceId), "Place an instance");
    return placed.instanceId;
  }

  const Node& at(const std::string& id) const { return doc.expect(id); }
};

// Returns an empty string when nothing is thrown, so a missing refusal fails any comparison with a
// real message. Exceptions not derived from std::exception pass through.
template <typename Call>
std::string messageOf(Call&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

}  // namespace kovra::testing
