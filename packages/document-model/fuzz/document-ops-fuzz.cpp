// Applies random batches of operations to a random document and checks, after each one:
// a successful batch keeps every store invariant and its inverse restores the content;
// a refused batch leaves the file text byte-for-byte as it was and notifies nobody.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/id.hpp"
#include "kovra/document-model/json.hpp"

using namespace kovra;

namespace {

// Each input drives one document through up to 64 rounds. A round lists the current node ids,
// builds one to eight operations from them with randomOp, applies them as a single batch and
// compares JSON text taken before and after. The document and the event counter live through all
// rounds, so later batches act on what earlier ones left behind. A broken expectation ends in
// fail, whose abort makes libFuzzer report the input.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "document-ops-fuzz: %s\n", what.c_str());
  std::abort();
}

const char* const KEYS[] = {"x", "visible", "opacity", "name", "children", "parent", "id", "type",
                            "task", "bindings", "motion", "scroll", "layoutGrids", "custom", "__proto__", "fills"};

// Depth bounds the recursion: at depths 0 to 2 a list or record may come out, while from depth 3
// the choice stops at 4, so only scalars remain.
Value randomValue(FuzzedDataProvider& data, int depth = 0) {
  switch (data.ConsumeIntegralInRange(0, depth > 2 ? 4 : 6)) {
    case 0: return Value();
    case 1: return Value(nullptr);
    case 2: return Value(data.ConsumeBool());
    case 3: return Value(data.ConsumeFloatingPoint<double>());
    case 4: return Value(data.ConsumeRandomLengthString(20));
    case 5: {
      List list;
      for (int i = data.ConsumeIntegralInRange(0, 3); i > 0; --i) list.push_back(randomValue(data, depth + 1));
      return Value(std::move(list));
    }
    default: {
      Record record;
      for (int i = data.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        record.set(data.ConsumeRandomLengthString(6), randomValue(data, depth + 1));
      }
      return Value(std::move(record));
    }
  }
}

// One time in ten, or when there are no ids, gives "z" plus a number from 0 to 255, which names a
// node only if an earlier insert took such an id. Testing for empty first also keeps ids.size() -
// 1 from wrapping around.
std::string pickId(FuzzedDataProvider& data, const std::vector<std::string>& ids) {
  if (ids.empty() || data.ConsumeIntegralInRange(0, 9) == 0) return "z" + std::to_string(data.ConsumeIntegral<std::uint8_t>());
  return ids[data.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)];
}

std::optional<std::string> pickParent(FuzzedDataProvider& data, const std::vector<std::string>& ids) {
  if (data.ConsumeIntegralInRange(0, 5) == 0) return std::nullopt;
  return pickId(data, ids);
}

// The ids were listed before the batch was built, so an operation can aim at a node that an
// earlier one in the same batch removes. The index runs from -2 to 12 to cover negative and
// past-the-end positions; remove and set ignore it.
Operation randomOp(FuzzedDataProvider& data, KovraDocument& doc, const std::vector<std::string>& ids) {
  std::int64_t index = data.ConsumeIntegralInRange<std::int64_t>(-2, 12);
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      auto type = static_cast<NodeType>(data.ConsumeIntegralInRange<int>(0, NODE_TYPE_COUNT - 1));
      Node node = doc.make(type);
      // One insert in eight arrives already claiming a child, and one in sixteen takes an id that
      // may belong to an existing node.
      if (data.ConsumeIntegralInRange(0, 7) == 0) node.children.push_back(pickId(data, ids));
      if (data.ConsumeIntegralInRange(0, 15) == 0) node.id = pickId(data, ids);
      return Operation::insert(std::move(node), type == NodeType::page ? std::nullopt : pickParent(data, ids), index);
    }
    case 1:
      return Operation::remove(pickId(data, ids));
    case 2: {
      const char* key = KEYS[data.ConsumeIntegralInRange<std::size_t>(0, std::size(KEYS) - 1)];
      return Operation::set(pickId(data, ids), key, randomValue(data));
    }
    default:
      return Operation::move(pickId(data, ids), pickParent(data, ids), index);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  KovraDocument doc(Record{{"id", "doc_fuzz"}, {"createdAt", 0}, {"updatedAt", 1}});
  doc.setIdFactory(createDeterministicIdFactory("f"));
  // The clock stands still at the starting updatedAt, so a time taken from it cannot make the
  // before and after texts differ.
  doc.setClock([] { return 1.0; });
  int events = 0;
  doc.subscribe([&](const Change& change) {
    ++events;
    for (const auto& op : change.transaction().ops) {
      if (!change.touched().count(op.id)) fail("a changed node is missing from the touched set");
    }
  });
  // Once the bytes run out the provider returns fixed minimum values, so further rounds would add
  // nothing random.
  for (int round = 0; round < 64 && data.remaining_bytes() > 0; ++round) {
    std::vector<std::string> ids;
    for (const Node* node : doc.allNodes()) ids.push_back(node->id);
    std::vector<Operation> ops;
    for (int i = data.ConsumeIntegralInRange(1, 8); i > 0; --i) ops.push_back(randomOp(data, doc, ids));
    std::string before = toJson(doc.toJSON());
    int eventsBefore = events;
    TransactionRef tx;
    // apply takes ops by move, so this copy is what the failure report prints.
    std::vector<Operation> attempted = ops;
    try {
      tx = doc.apply(std::move(ops));
    } catch (const KovraError& error) {
      if (toJson(doc.toJSON()) != before) {
        for (const auto& op : attempted) std::fprintf(stderr, "op %s\n", toJson(operationToValue(op)).c_str());
        std::fprintf(stderr, "error %s\nbefore %s\nafter  %s\n", error.what(), before.c_str(), toJson(doc.toJSON()).c_str());
        fail("a refused batch changed the document");
      }
      if (events != eventsBefore) fail("a refused batch notified a subscriber");
      // tx is still empty after a refusal, so the checks below, which dereference it, must be
      // skipped.
      continue;
    }
    std::string problem = doc.checkInvariants();
    if (!problem.empty()) fail("invariant broken: " + problem);
    // About half of the accepted batches are undone; the others stay, so the document can grow
    // over the rounds.
    if (data.ConsumeBool()) {
      Value beforeValue = parseJson(before);
      doc.applyInverse(*tx);
      // Compared through JSON text, which writes non-finite numbers as null on both sides.
      if (!deepEqual(parseJson(toJson(doc.toJSON())), beforeValue)) {
        for (const auto& op : tx->ops) std::fprintf(stderr, "op %s\n", toJson(operationToValue(op)).c_str());
        for (const auto& op : tx->inverse) std::fprintf(stderr, "inverse %s\n", toJson(operationToValue(op)).c_str());
        std::fprintf(stderr, "before %s\nafter  %s\n", before.c_str(), toJson(doc.toJSON()).c_str());
        fail("the inverse did not restore the document");
      }
      if (!doc.checkInvariants().empty()) fail("invariant broken after the inverse");
    }
  }
  return 0;
}
