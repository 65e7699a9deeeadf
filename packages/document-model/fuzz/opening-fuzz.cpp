// Feeds page deliveries, root deliveries and opening plans from the workspace service
// (outside input) to a store that is being opened, and checks after each call: a refused
// call leaves the nodes, the pending pages and the invariants exactly as they were; an
// accepted one keeps every store invariant.
//
// Input: one byte choosing the call and the plan, then JSON text.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"

using namespace kovra;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "opening-fuzz: %s\n", what.c_str());
  std::abort();
}

Value rootPlan() {
  return Value(Record{
      {"version", "read-write-roots-v1"},
      {"requiredPages", Value(Record{{"p", Value(List{"p"})}, {"q", Value(List{"q"})}})},
      {"rootPages", Value(Record{{"p", "p"}, {"a", "p"}, {"b", "p"}, {"q", "q"}})},
      {"writableRoots", Value(Record{{"p", Value(List{"p", "a", "b"})}, {"q", Value(List{"q"})}})},
      {"subtrees", Value(Record{{"pageRoots", Value(Record{{"p", Value(List{"a", "b"})}, {"q", Value(List{})}})},
                                {"requiredRoots", Value(Record{{"p", Value(List{"p", "a"})}, {"q", Value(List{"q"})}})},
                                {"readRoots", Value(Record{{"b", Value(List{"a"})}})}})}});
}

KovraDocument indexStore() {
  KovraDocument doc;
  for (const char* id : {"p", "q"}) {
    doc.apply({Operation::insert(createNode(id, NodeType::page, Record{{"name", Value(id)}}), std::nullopt)});
  }
  return doc;
}

std::string snapshot(const KovraDocument& doc) {
  std::string text;
  doc.forEachNode([&](const Node& node) { text += toJson(nodeToRecord(node)); });
  for (const auto& id : doc.pendingPageIds()) text += "|" + id;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  std::uint8_t mode = bytes[0];
  Value input;
  try {
    input = parseJson(std::string_view(reinterpret_cast<const char*>(bytes + 1), size - 1));
  } catch (const std::exception&) {
    return 0;
  }
  KovraDocument doc = indexStore();
  try {
    if ((mode & 3) == 0) {
      doc.beginPageLoading({"p", "q"}, 0, input["dependencies"], input["access"]);
      return 0;
    }
    doc.beginPageLoading({"p", "q"}, 5, Value(), (mode & 4) ? rootPlan() : Value());
  } catch (const KovraError&) {
    return 0;
  }
  std::string before = snapshot(doc);
  try {
    if ((mode & 3) == 1) {
      doc.hydratePage((mode & 8) ? "q" : "p", input);
    } else if ((mode & 3) == 2) {
      std::vector<std::string> roots;
      for (const Value& root : input["roots"].asList()) roots.push_back(std::string(root.asString()));
      doc.hydrateRoots("p", roots, input["nodes"]);
    } else {
      std::vector<Operation> ops;
      for (const Value& op : input.asList()) ops.push_back(operationFromValue(op));
      doc.apply(std::move(ops));
    }
  } catch (const KovraError&) {
    if (snapshot(doc) != before) fail("a refused call changed the store");
  }
  std::string problem = doc.checkInvariants();
  if (!problem.empty()) fail("invariant broken: " + problem);
  return 0;
}
