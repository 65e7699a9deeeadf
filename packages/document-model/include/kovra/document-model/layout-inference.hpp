#pragma once
// Turning hand-placed children into auto-layout settings ("add auto layout" on a frame
// whose children are already placed).

#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

struct LayoutBox {
  double x = 0, y = 0, width = 0, height = 0;
};

/// The layout record that reproduces the boxes inside container: base overlaid with the
/// inferred mode, paddings, gaps and alignment ("vertical" when there are no boxes).
Value inferAutoLayoutFromBoxes(const std::vector<LayoutBox>& boxes, LayoutBox container, const Value& base);

/// The inferred layout of a frame, component or instance from its non-absolute children,
/// `reverse` set when they are placed last to first; null for a missing node or one that
/// carries no layout.
Value inferAutoLayout(const KovraDocument& doc, std::string_view frameId);

}  // namespace kovra
