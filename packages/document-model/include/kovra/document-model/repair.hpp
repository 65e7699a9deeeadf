#pragma once
// Repair of a parsed document record before it becomes a store.
//
// A damaged file is loaded rather than refused: malformed nodes, dangling child links,
// nodes claimed by two parents or by themselves, pages listed as children, page order
// entries that name no page, unreachable nodes and parent cycles are fixed, each with one
// warning sentence in the order found. The result satisfies every store invariant and is
// handed to KovraDocument::adoptNodes without further checks.

#include <optional>
#include <string>
#include <vector>

#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

class LoadPacer;

struct RepairedDocument {
  Value meta;  // the stored metadata with schemaVersion set to SCHEMA_VERSION
  std::vector<std::string> pageOrder;
  std::vector<Node> nodes;  // in stored order, each with the type's defaults for absent fields
};

/// Repairs `document` ({meta, pageOrder, nodes}); `compacted` is the file's `compact` flag
/// (absent fields read as defaults; otherwise each missing default is reported as backfilled).
/// Warnings are appended to `warnings`. With a pacer, every node visited in every step counts
/// as one unit of its work.
RepairedDocument repairSteps(const Value& document, bool compacted, std::vector<std::string>& warnings,
                             LoadPacer* pacer = nullptr);

/// The same repair for the nodes of a compact file already expanded (read straight from its
/// text); `document` gives the metadata and page order. Nothing when two nodes share an id:
/// the caller then reads the file the ordinary way, where the later record wins.
std::optional<RepairedDocument> repairExpandedNodes(const Value& document, std::vector<Node> nodes,
                                                    std::vector<std::string>& warnings, LoadPacer* pacer = nullptr);

}  // namespace kovra
