#pragma once
// A page built from JSON node records, and the scene over it, for the hit-test, snapping
// and guide tests.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/canvas/scene.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"

namespace kovra::testing {

struct NodeSpec {
  const char* id;
  const char* type;
  const char* parent;  // nullptr: the page
  const char* fields;  // JSON record
};

class PageFixture {
 public:
  explicit PageFixture(const std::vector<NodeSpec>& nodes = {}) : page(doc.createPage().id) { add(nodes); }

  void add(const std::vector<NodeSpec>& nodes) {
    std::vector<Operation> ops;
    for (const NodeSpec& spec : nodes) {
      ops.push_back(KovraDocument::insertOp(createNode(spec.id, spec.type, parseJson(spec.fields)),
                                            spec.parent != nullptr ? std::string(spec.parent) : page));
    }
    doc.apply(std::move(ops));
  }

  void set(std::string id, std::string key, Value value) {
    doc.apply({Operation::set(std::move(id), std::move(key), std::move(value))});
  }

  SceneGraph& scene() {
    if (!scene_) scene_ = std::make_unique<SceneGraph>(doc, page);
    return *scene_;
  }

  KovraDocument doc;
  std::string page;

 private:
  std::unique_ptr<SceneGraph> scene_;
};

/// A world rectangle large enough to hold every fixture node.
inline constexpr Rectangle WHOLE_TEST_PAGE{-10000, -10000, 20000, 20000};

}  // namespace kovra::testing
