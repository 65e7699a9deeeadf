#pragma once
// Fresh task and decision records for copied layers.
//
// A copied task gets a new id and the next task number (numbers run on from one above
// the largest present, or above the opening floor while a file is still loading); every
// decision gets a new id. finish() re-points task `parent` and `blockedBy` links at the
// copies of tasks copied in the same operation (not when one task was copied twice).

#include <string>
#include <unordered_map>
#include <vector>

#include "kovra/document-model/document.hpp"

namespace kovra {

class RecordCloner {
 public:
  explicit RecordCloner(KovraDocument& doc);
  /// Renews the node's task and decisions in place.
  void clone(Node& node);
  /// The set operations that re-point task links among the copies.
  std::vector<Operation> finish() const;

 private:
  KovraDocument& doc_;
  double nextNumber_;
  std::unordered_map<std::string, std::vector<std::string>> copiesOfTask_;  // source task id → copy task ids
  std::vector<std::pair<std::string, Value>> copies_;                       // node id → its new task
};

}  // namespace kovra
