#include "kovra/document-model/display-document.hpp"

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/layout-constraints.hpp"
#include "kovra/document-model/layout.hpp"

namespace kovra {

void deriveForDisplay(KovraDocument& doc) {
  std::vector<std::string> instances;
  doc.forEachNode([&](const Node& node) {
    if (isLiveInstance(node)) instances.push_back(node.id);
  });
  if (std::vector<Operation> ops = materializeInstances(doc, instances); !ops.empty()) {
    doc.apply(std::move(ops), "Show instances", "derived");
  }
  // Layouts are solved after the instances so that instance content takes part in them.
  std::vector<Operation> ops = solveLayouts(doc, pageLayoutRoots(doc));
  for (Operation& op : scaleVectorPathOps(doc, ops)) ops.push_back(std::move(op));
  if (!ops.empty()) doc.apply(std::move(ops), "Reflow layout", "derived");
}

}  // namespace kovra
