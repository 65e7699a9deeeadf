#pragma once
// Stores for file tests: a generated document of any size and a deep comparison of stores.

#include <gtest/gtest.h>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"

namespace kovra::testing {

inline void expectSameStore(const KovraDocument& a, const KovraDocument& b) {
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.pageOrder(), b.pageOrder());
  EXPECT_EQ(toJson(a.meta.toValue()), toJson(b.meta.toValue()));
  auto left = a.allNodes(), right = b.allNodes();
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_TRUE(nodesEqual(*left[i], *right[i])) << left[i]->id;
  }
}

// Pages of frames of rectangles and texts, about `count` nodes.
inline KovraDocument generatedDocument(std::size_t count) {
  KovraDocument doc(Value(Record{{"id", "gen"}, {"name", "Generated"}}));
  std::size_t serial = 0;
  auto id = [&] { return "n" + std::to_string(serial++); };
  std::vector<Operation> ops;
  // serial advances inside id(); the test stays out of the loop header so clang does not warn.
  for (int p = 0;; ++p) {
    if (serial >= count) break;
    std::string pageId = id();
    ops.push_back(KovraDocument::insertOp(createNode(pageId, NodeType::page, Value(Record{{"name", "Page " + std::to_string(p)}})), std::nullopt));
    for (int f = 0; f < 50 && serial < count; ++f) {
      std::string frameId = id();
      ops.push_back(KovraDocument::insertOp(
          createNode(frameId, NodeType::frame, Value(Record{{"x", f * 10}, {"width", 300}, {"height", 200}})), pageId));
      for (int c = 0; c < 40 && serial < count; ++c) {
        Node child = c % 2 ? createNode(id(), NodeType::text, Value(Record{{"characters", "Label " + std::to_string(c)}}))
                           : createNode(id(), NodeType::rectangle,
                                        Value(Record{{"x", c}, {"opacity", 0.5}, {"cornerRadius", List{4, 4, 4, 4}}}));
        ops.push_back(KovraDocument::insertOp(std::move(child), frameId));
      }
    }
  }
  doc.apply(std::move(ops), "Generate");
  return doc;
}

}  // namespace kovra::testing
