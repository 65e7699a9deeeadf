#pragma once
// Checks History runs before replaying a step: the extra checks of an AI agent's change
// made in a selected context, and operation comparison as JSON text.

#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/ops.hpp"

namespace kovra {

/// Throws HistoryConflictError("property-changed") when a contextual step may not be
/// replayed: the operations differ from the stored ones, a variant write's root instances
/// are gone, hidden, locked or detached or produce another inverse in a fork, or a plain
/// step's targets are hidden, locked or no longer hold the values the step left.
void checkContextualReplay(const KovraDocument& doc, const Transaction& transaction,
                           const std::vector<Operation>& ops, bool isUndo);

bool sameOperationText(const Operation& a, const Operation& b);

}  // namespace kovra
