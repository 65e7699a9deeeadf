/*
 * Builds a one-page document from flat node entries and runs the layout solver on it, so that a
 * layout test can state its input as JSON and read the result as plain boxes. Entries are inserted
 * first; `solveAndApply` then writes the solver's operations back into the same document, and
 * `box` reads the geometry left there.
 */
#pragma once
// A small document builder for layout tests: nodes by id with JSON field records.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/layout.hpp"

namespace kovra::testing {

struct NodeEntry {
  std::string id;
  std::string parent;  // empty: the page
  std::string_view type;
  std::string_view fields;  // JSON record
};

struct LayoutTree {
  KovraDocument doc;
  std::string page;

  LayoutTree() { page = doc.createPage().id; }
  // Entries go in one at a time in list order, so a parent listed first already exists when its
  // children arrive.
  explicit LayoutTree(const std::vector<NodeEntry>& entries) : LayoutTree() {
    for (const NodeEntry& entry : entries) add(entry);
  }

  void add(const NodeEntry& entry) {
    Node node = createNode(entry.id, entry.type, parseJson(entry.fields.empty() ? "{}" : entry.fields));
    doc.apply({KovraDocument::insertOp(std::move(node), entry.parent.empty() ? page : entry.parent)});
  }
  std::vector<Operation> solveAndApply(const std::string& root, const SolveLayoutOptions& options = {}) {
    std::vector<Operation> ops = solveLayout(doc, root, options);
    if (!ops.empty()) doc.apply(ops);
    return ops;
  }
  std::array<double, 4> box(const std::string& id) const {
    const Node& node = doc.expect(id);
    return {node.number(Field::x), node.number(Field::y), node.number(Field::width), node.number(Field::height)};
  }
};

}  // namespace kovra::testing
