#pragma once
// Clipboard fragments: copied layers as a small relative of the document file.
//
//   {"format":"kovra-fragment","version":55,"sourceDocumentId":..., "roots":[ids],
//    "nodes":{id: full node record}}
//
// Roots are the copied top-level nodes in selection order, each with parent null; `nodes`
// holds every node of their subtrees. Importing gives every node a new id and returns the
// insert operations that place the copies under a parent; the caller applies them.

#include <map>
#include <string>
#include <vector>

#include "kovra/document-model/document.hpp"

namespace kovra {

constexpr std::string_view FRAGMENT_FORMAT = "kovra-fragment";

struct Point {
  double x = 0;
  double y = 0;
};

/// Throws "This page is still loading." while the store is still being opened. Roots that
/// lie inside another selected root are dropped; ids not in the store are kept as roots.
Value exportFragment(const KovraDocument& doc, const std::vector<std::string>& rootIds);
/// The smallest x and the smallest y over the roots; (0, 0) without roots.
Point fragmentOrigin(const Value& fragment);

struct FragmentImport {
  std::vector<Operation> ops;
  std::vector<std::string> rootIds;
  Record idMap;  // old id -> new id
};

/// The operations that insert a copy of the fragment under parentId, after its existing
/// children, roots shifted by offset. New ids follow the store's copying rules (ids derived
/// from a copied instance or repeat frame are rebuilt from its new id); instances of copied
/// components, and of components named in componentTargets (old id -> id in this document),
/// point at the new ones; override keys are re-keyed; tasks and decisions are renewed.
/// Throws "Not a Kovra clipboard fragment." for another format, the version errors of
/// assertDocumentSchemaVersion, and "Clipboard fragment contains a repeated node." when a
/// node is reached twice (including through a cycle).
FragmentImport importFragment(KovraDocument& doc, const Value& fragment, const std::string& parentId,
                              Point offset = {}, const Record& componentTargets = {});

}  // namespace kovra
