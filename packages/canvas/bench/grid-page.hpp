#pragma once
// The repaint benchmarks' page (native frame cache benchmark and the browser module's
// benchmark): 100 × 100 rectangles of 16 × 8 units every 19.2 × 10.8, each with a fill and
// every fourth with a stroke, so that the whole page fills a 1920 × 1080 screen at zoom 1.

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/paint.hpp"

#include <string>
#include <vector>

namespace kovra::benchmarks {

struct GridPage {
  KovraDocument doc;
  std::string pageId;
  std::string middleId;  // the rectangle at (960, 540)

  GridPage() {
    pageId = doc.createPage().id;
    std::vector<Operation> ops;
    for (int i = 0; i < 10000; ++i) {
      double r = (i % 7) / 7.0, g = (i % 11) / 11.0, b = (i % 13) / 13.0;
      List fills{solid(rgb(r, g, b))};
      List strokes;
      if (i % 4 == 0) strokes.push_back(createStroke(Record{{"weight", 1}}));
      Record init{{"x", (i % 100) * 19.2}, {"y", (i / 100) * 10.8}, {"width", 16},
                  {"height", 8},           {"fills", fills},       {"strokes", strokes}};
      Node node = doc.make(NodeType::rectangle, Value(std::move(init)));
      if (i == 5050) middleId = node.id;
      ops.push_back(Operation::insert(std::move(node), pageId));
    }
    doc.apply(std::move(ops), "Build");
  }
};

}  // namespace kovra::benchmarks
