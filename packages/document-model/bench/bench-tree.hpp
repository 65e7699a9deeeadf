#pragma once
// The benchmark document shared by the store and representation benchmarks, and the
// heap meter they report bytes per node with.
//
// The tree: PAGES pages x FRAMES frames x SUBFRAMES row frames x SHAPES shapes
// (rectangles, ellipses and text in turn), 100,110 nodes, with the ids the store's
// deterministic factory makes ("b-0000", "b-0001", ...). Every node sets name, x, y,
// width and height; a page's parent is empty.

#include <malloc.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kovra/document-model/id.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/ops.hpp"

namespace kovra::bench {

constexpr int PAGES = 10;
constexpr int FRAMES = 10;
constexpr int SUBFRAMES = 10;
constexpr int SHAPES = 99;

struct ShapeSpec {
  std::string id;
  std::string parent;  // empty for a page
  NodeType type;
  double x, y, width, height;
  std::string name;
};

// The tree of `pages` pages, parents before children.
inline std::vector<ShapeSpec> documentSpec(int pages) {
  auto ids = createDeterministicIdFactory("b");
  std::vector<ShapeSpec> spec;
  spec.reserve(static_cast<std::size_t>(pages) * (1 + FRAMES * (1 + SUBFRAMES * (1 + SHAPES))));
  const NodeType shapeTypes[] = {NodeType::rectangle, NodeType::ellipse, NodeType::text};
  for (int p = 0; p < pages; ++p) {
    std::string page = ids();
    spec.push_back({page, "", NodeType::page, 0, 0, 0, 0, "Page " + std::to_string(p + 1)});
    for (int f = 0; f < FRAMES; ++f) {
      std::string frame = ids();
      spec.push_back({frame, page, NodeType::frame, f * 1200.0, 0, 1100, 1100, "Frame"});
      for (int s = 0; s < SUBFRAMES; ++s) {
        std::string sub = ids();
        spec.push_back({sub, frame, NodeType::frame, 0, s * 110.0, 1100, 100, "Row"});
        for (int k = 0; k < SHAPES; ++k) {
          spec.push_back({ids(), sub, shapeTypes[k % 3], k * 11.0, 0, 10, 10, "Shape"});
        }
      }
    }
  }
  return spec;
}

// The full tree, built once per process.
inline const std::vector<ShapeSpec>& fullSpec() {
  static const std::vector<ShapeSpec> spec = documentSpec(PAGES);
  return spec;
}

// The insert operation of one node of the tree, built the way the editor builds nodes.
inline Operation insertOpFor(const ShapeSpec& s) {
  Node node(s.id, s.type);
  node.set(Field::name, Value(s.name));
  node.set(Field::x, s.x);
  node.set(Field::y, s.y);
  node.set(Field::width, s.width);
  node.set(Field::height, s.height);
  return Operation::insert(std::move(node), s.parent.empty() ? std::nullopt : std::optional(s.parent));
}

// Bytes the allocator has handed out from its heap. Blocks above the allocator's mmap
// threshold (128 KiB by default in glibc) are not counted.
inline std::size_t heapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  return mallinfo2().uordblks;
#else
  return static_cast<std::size_t>(mallinfo().uordblks);
#endif
}

}  // namespace kovra::bench
