// Builds random components (nested instances, constraints, text, boolean, number and
// instance-swap properties) and instances with random overrides, property values, sizes
// and component edits, as a loaded file or a user may leave them, and checks that
// materialising an instance always applies cleanly, keeps every store invariant and
// settles: a second materialisation right after produces nothing.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/id.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/variants.hpp"

using namespace kovra;

namespace {

// Turns fuzzer bytes into a document in three stages: components with content and properties,
// perhaps a variant set, then instances that are edited until the bytes run out. Ids collected
// along the way are the pool from which later steps draw parents, targets and components. Edits
// may be refused with an exception, which is accepted, but operations produced by materialising
// must apply. settle makes that distinction after each placement and edit, and reports a breach
// through this function, whose abort makes libFuzzer keep the input.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "components-fuzz: %s\n", what.c_str());
  std::abort();
}

const char* const CONSTRAINTS_H[] = {"left", "right", "center", "scale", "stretch"};
const char* const CONSTRAINTS_V[] = {"top", "bottom", "center", "scale", "stretch"};
const char* const KEYS[] = {"characters", "fills", "opacity", "visible", "width", "height", "x", "name"};

// Picks a value of the kind the key holds. Keys not named here get a whole number from 0 to 300,
// opacity included, so values far beyond its usual range of 0 to 1 are tried as well.
Value randomValue(FuzzedDataProvider& data, const char* key) {
  // Copied into a string so that the comparisons below look at the text and not at pointers.
  std::string k = key;
  if (k == "characters" || k == "name") return Value(data.ConsumeRandomLengthString(6));
  if (k == "visible") return Value(data.ConsumeBool());
  if (k == "fills") return Value(List{Value(Record{{"type", "solid"}, {"color", Value(Record{{"r", data.ConsumeProbability<double>()}, {"g", 0}, {"b", 0}})}})});
  return Value(static_cast<double>(data.ConsumeIntegralInRange(0, 300)));
}

void settle(KovraDocument& doc, const std::string& instanceId) {
  std::vector<Operation> ops = materializeInstance(doc, instanceId);
  // Printed before applying, so the operations can be seen even when the batch is the one that
  // fails.
  if (std::getenv("COMPONENTS_FUZZ_TRACE")) {
    for (const auto& op : ops) {
      std::fprintf(stderr, "%s %s %s\n", std::string(opKindName(op.t)).c_str(), op.id.c_str(),
                   op.t == OpKind::set ? std::string(op.keyName()).c_str() : op.parent.value_or("").c_str());
    }
  }
  try {
    doc.apply(ops);
  } catch (const KovraError& error) {
    // A refusal here is a failure, unlike a refused edit: the operations came from the library
    // itself and not from random input.
    fail(std::string("materialisation did not apply: ") + error.what());
  }
  // Computed against the document as just updated, and never applied. Anything left over means the
  // first pass did not reach a stable state; only the first operation is reported.
  std::vector<Operation> again = materializeInstance(doc, instanceId);
  if (!again.empty()) fail("materialisation did not settle: " + toJson(operationToValue(again.front())));
  std::string problem = doc.checkInvariants();
  if (!problem.empty()) fail("invariant broken: " + problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  KovraDocument doc;
  // Repeatable ids make a saved input rebuild the same document with the same names in every run.
  doc.setIdFactory(createDeterministicIdFactory("f"));
  std::string page = doc.createPage().id;
  std::vector<std::string> components, nodes, instances;
  // The list must not be empty, since size() - 1 would wrap around; callers check or seed it
  // first. The result refers into the list, so a caller that goes on to grow the list takes a
  // copy.
  auto pick = [&](const std::vector<std::string>& from) -> const std::string& {
    return from[data.ConsumeIntegralInRange<std::size_t>(0, from.size() - 1)];
  };
  for (int c = data.ConsumeIntegralInRange(1, 3); c > 0; --c) {
    Node component = doc.make(NodeType::component, Record{{"width", 100}, {"height", 50}});
    std::string id = component.id;
    doc.apply({Operation::insert(std::move(component), page)});
    // Possible parents and property targets, seeded with the component itself so pick always has
    // something to return.
    std::vector<std::string> inside{id};
    for (int n = data.ConsumeIntegralInRange(0, 5); n > 0; --n) {
      const std::string parent = pick(inside);
      // The pick may be a rectangle or text, which cannot hold children. The turn is then spent,
      // so a component can end up with fewer nodes than drawn.
      if (!isContainerType(doc.expect(parent).type)) continue;
      int kind = data.ConsumeIntegralInRange(0, 3);
      // Only finished components are in the list, as the current one is added after its content,
      // so it cannot be nested in itself here. For the first component the list is empty and kind
      // 3 falls through to a text node.
      if (kind == 3 && !components.empty()) {
        try {
          InstanceResult placed = instantiate(doc, pick(components), parent);
          doc.apply(placed.ops);
          settle(doc, placed.instanceId);
          inside.push_back(placed.instanceId);
        } catch (const ComponentError&) {
        }
        continue;
      }
      NodeType type = kind == 0 ? NodeType::frame : kind == 1 ? NodeType::rectangle : NodeType::text;
      Node node = doc.make(type, Record{{"x", data.ConsumeIntegralInRange(0, 80)},
                                        {"width", data.ConsumeIntegralInRange(1, 80)},
                                        {"height", data.ConsumeIntegralInRange(1, 40)},
                                        {"constraints", Value(Record{{"horizontal", data.PickValueInArray(CONSTRAINTS_H)},
                                                                     {"vertical", data.PickValueInArray(CONSTRAINTS_V)}})}});
      // The id is saved before the node is moved into the insert operation.
      inside.push_back(node.id);
      nodes.push_back(node.id);
      doc.apply({Operation::insert(std::move(node), parent)});
    }
    for (int p = data.ConsumeIntegralInRange(0, 2); p > 0; --p) {
      const std::string& target = pick(inside);
      int type = data.ConsumeIntegralInRange(0, 3);
      Value property = type == 0   ? Value(Record{{"type", "text"}, {"defaultValue", "T"}})
                       : type == 1 ? Value(Record{{"type", "boolean"}, {"defaultValue", true}})
                       : type == 2 ? Value(Record{{"type", "number"}, {"defaultValue", 10}})
                                   : Value(Record{{"type", "instance-swap"}, {"defaultValue", ""}});
      // A number property also names the field it drives. The target is random and may not suit
      // the property's type; a definition refused for that is simply dropped.
      Value targetEntry = type == 2 ? Value(Record{{"nodeId", Value(target)}, {"field", "width"}}) : Value(Record{{"nodeId", Value(target)}});
      property = withMember(property, "targets", Value(List{targetEntry}));
      try {
        doc.apply(defineProperty(doc, id, property).ops);
      } catch (const KovraError&) {
      }
    }
    components.push_back(id);
  }
  // Sometimes the last two components become the variants of a set.
  if (components.size() >= 2 && data.ConsumeBool()) {
    std::vector<std::string> variants{components[components.size() - 2], components.back()};
    try {
      ComponentSetResult made = createComponentSet(
          doc, variants, {Value(Record{{"Size", "S"}}), Value(Record{{"Size", data.ConsumeBool() ? "L" : "M"}})});
      doc.apply(made.ops);
      // The set joins the pool, so later instances and swaps may name the set itself as well as
      // its variants.
      components.push_back(made.setId);
    } catch (const KovraError&) {
    }
  }
  for (int i = data.ConsumeIntegralInRange(1, 3); i > 0; --i) {
    // Only ComponentError counts as a refusal here; an exception of another type leaves the
    // harness and ends the run. An instance is listed only once it has settled.
    try {
      InstanceResult placed = instantiate(doc, pick(components), page);
      doc.apply(placed.ops);
      settle(doc, placed.instanceId);
      instances.push_back(placed.instanceId);
    } catch (const ComponentError&) {
    }
  }
  // Ends for every input, because choosing the edit below uses up at least one byte per round.
  while (!instances.empty() && data.remaining_bytes() > 0) {
    const std::string instance = pick(instances);
    try {
      switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: {
          const Node& root = doc.expect(instance);
          if (root.children.empty()) break;
          const std::string child = pick(root.children);
          const char* key = data.PickValueInArray(KEYS);
          doc.apply(setOverride(doc, instance, child, key, randomValue(data, key)));
          break;
        }
        case 1:
          doc.apply({Operation::set(instance, "width", data.ConsumeIntegralInRange(1, 300))});
          break;
        case 2: {
          // Drawn from all components, not necessarily the instance's own, so property ids foreign
          // to the instance are tried too.
          const std::string component = pick(components);
          const Value& properties = doc.expect(component).get(Field::properties);
          // Without this exit the range below would run from 0 to size() - 1 with a size of 0.
          if (properties.size() == 0) break;
          const Value& property = properties[data.ConsumeIntegralInRange<std::size_t>(0, properties.size() - 1)];
          std::string_view type = property["type"].asString();
          Value value = type == "text" ? Value(data.ConsumeRandomLengthString(5))
                        : type == "boolean" ? Value(data.ConsumeBool())
                        : type == "number" ? Value(data.ConsumeIntegralInRange(0, 200))
                                           : Value(pick(components));
          doc.apply(setInstanceProperty(doc, instance, property["id"].asString(), value));
          break;
        }
        case 3:
          if (!nodes.empty()) {
            const char* key = data.PickValueInArray(KEYS);
            // Edits a node inside a component, the one case that changes the source and not the
            // instance.
            applyWithPropagation(doc, {Operation::set(pick(nodes), key, randomValue(data, key))});
          }
          break;
        case 4:
          doc.apply(resetOverrides(doc, instance));
          break;
        case 5:
          // Size is the property given to the variant set above. There may be no set, or its
          // second variant may be M, so L can name a variant that does not exist.
          doc.apply(setInstanceProperty(doc, instance, "Size", Value(data.ConsumeBool() ? "S" : "L")));
          break;
        case 6:
          doc.apply(swapComponent(doc, instance, pick(components)));
          break;
        default:
          // The id stays in the list, so a detached node is settled right below and may be picked
          // for further edits.
          doc.apply(detach(doc, instance));
          break;
      }
    } catch (const KovraError&) {
    }
    // Outside the try, so an exception while materialising is not mistaken for a refused edit. It
    // also runs after a refusal, which must leave the instance in a state that still settles.
    settle(doc, instance);
  }
  return 0;
}
