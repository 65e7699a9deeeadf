/*
 * Gives copied nodes their own task ids, task numbers and decision ids. clone() is called once per
 * copy, and finish() after the last one, because a link may name a task that is copied later.
 */
#include "kovra/document-model/clone-records.hpp"

#include <algorithm>

namespace kovra {

// Numbering starts above both the largest number in use and the document's floor: 7 and 9 give 10.
RecordCloner::RecordCloner(KovraDocument& doc) : doc_(doc) {
  double largest = 0;
  for (const auto& id : doc.taskIds()) {
    if (const Node* node = doc.get(id)) largest = std::max(largest, node->get(Field::task)["number"].numberOr(0));
  }
  nextNumber_ = std::max(largest, static_cast<double>(doc.taskNumberFloor())) + 1;
}

// The node must already carry its new id, since copies_ records it for the operations of finish().
void RecordCloner::clone(Node& node) {
  const Value& task = node.get(Field::task);
  if (task.isRecord()) {
    std::string taskId = doc_.newId();
    Value renewed = withMember(withMember(task, "id", Value(taskId)), "number", nextNumber_++);
    node.set(Field::task, renewed);
    if (task["id"].isString()) copiesOfTask_[std::string(task["id"].asString())].push_back(taskId);
    copies_.emplace_back(node.id, renewed);
  }
  const Value& decisions = node.get(Field::decisions);
  if (decisions.size() > 0) {
    List renewed;
    for (const Value& decision : decisions.asList()) renewed.push_back(withMember(decision, "id", Value("dec_" + doc_.newId())));
    node.set(Field::decisions, Value(std::move(renewed)));
  }
}

std::vector<Operation> RecordCloner::finish() const {
  auto copyOf = [&](const Value& id) -> Value {
    if (!id.isString()) return id;
    auto found = copiesOfTask_.find(std::string(id.asString()));
    // A link is redirected only if exactly one copy is listed for its id; with none or several the
    // target would be missing or ambiguous, so the link stays.
    return found != copiesOfTask_.end() && found->second.size() == 1 ? Value(found->second.front()) : id;
  };
  std::vector<Operation> ops;
  for (const auto& [nodeId, task] : copies_) {
    Value next = task;
    if (task["parent"].isString()) next = withMember(next, "parent", copyOf(task["parent"]));
    if (task["blockedBy"].isList()) {
      List links;
      for (const Value& link : task["blockedBy"].asList()) links.push_back(copyOf(link));
      next = withMember(next, "blockedBy", Value(std::move(links)));
    }
    // These operations address the copies, so they must run after the inserts.
    if (next != task) ops.push_back(Operation::set(nodeId, "task", next));
  }
  return ops;
}

}  // namespace kovra
