// Propagation of one component edit to its instances.
//
// A "Card" component (a background, a title, a caption and an icon) has N materialised
// instances, every tenth with an overridden fill and every seventh with its own title.
// Each iteration changes the component's fill and title and propagates the change
// (override recording, materialisation of every instance, one apply per round).
//
// Baseline, in the same run: the operations a perfect propagation would emit (one set of
// the root fill and one of the title per non-overriding instance), applied directly. The
// ratio says what the materialisation's comparisons cost over the writes themselves;
// the 1,000 → 10,000 step says whether it grows linearly.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/id.hpp"
#include "kovra/document-model/instance-index.hpp"

namespace {

using namespace kovra;

Value solid(double r) {
  return Value(List{Value(Record{{"type", "solid"}, {"color", Value(Record{{"r", r}, {"g", 0.2}, {"b", 0.4}})},
                                 {"opacity", 1}, {"visible", true}})});
}

struct Cards {
  KovraDocument doc;
  std::string component, title;
  std::vector<std::string> instances;

  explicit Cards(int count) {
    doc.setIdFactory(createDeterministicIdFactory("b"));
    std::string page = doc.createPage().id;
    Node card = doc.make(NodeType::component, Record{{"name", "Card"}, {"width", 200}, {"height", 80}, {"fills", solid(1)}});
    component = card.id;
    std::vector<Operation> ops{Operation::insert(std::move(card), page)};
    Node background = doc.make(NodeType::rectangle, Record{{"width", 200}, {"height", 80}});
    Node heading = doc.make(NodeType::text, Record{{"characters", "Title"}, {"x", 12}, {"y", 10}});
    title = heading.id;
    Node caption = doc.make(NodeType::text, Record{{"characters", "Caption"}, {"x", 12}, {"y", 40}});
    Node icon = doc.make(NodeType::ellipse, Record{{"x", 170}, {"y", 10}, {"width", 16}, {"height", 16}});
    for (Node* node : {&background, &heading, &caption, &icon}) ops.push_back(Operation::insert(std::move(*node), component));
    doc.apply(std::move(ops));
    for (int i = 0; i < count; ++i) {
      InstanceResult placed = instantiate(doc, component, page, {static_cast<double>(i % 100) * 220, (i / 100) * 100.0});
      doc.apply(placed.ops);
      instances.push_back(placed.instanceId);
    }
    std::vector<Operation> fill;
    for (const auto& id : instances) {
      for (auto& op : materializeInstance(doc, id)) fill.push_back(std::move(op));
    }
    doc.apply(std::move(fill));
    std::vector<Operation> overrides;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (i % 10 == 0) overrides.push_back(Operation::set(instances[i], "fills", solid(0)));
      if (i % 7 == 0) overrides.push_back(Operation::set(instances[i] + "~" + title, "characters", "Own"));
    }
    std::vector<Operation> recorded = recordOverrides(doc, overrides);
    overrides.insert(overrides.end(), recorded.begin(), recorded.end());
    doc.apply(std::move(overrides));
  }
};

void BM_PropagateComponentEdit(benchmark::State& state) {
  Cards cards(static_cast<int>(state.range(0)));
  InstanceIndex index(cards.doc);
  int round = 0;
  for (auto _ : state) {
    ++round;
    PropagationResult result = applyWithPropagation(
        cards.doc, {Operation::set(cards.component, "fills", solid(0.01 * (round % 50 + 1))),
                    Operation::set(cards.title, "characters", "Title " + std::to_string(round))},
        "Edit component", "user", &index);
    benchmark::DoNotOptimize(result.ops.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PropagateComponentEdit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BaselineDirectSets(benchmark::State& state) {
  Cards cards(static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state) {
    ++round;
    Value fill = solid(0.01 * (round % 50 + 1));
    std::string text = "Title " + std::to_string(round);
    std::vector<Operation> ops{Operation::set(cards.component, "fills", fill), Operation::set(cards.title, "characters", text)};
    for (std::size_t i = 0; i < cards.instances.size(); ++i) {
      if (i % 10 != 0) ops.push_back(Operation::set(cards.instances[i], "fills", fill));
      if (i % 7 != 0) ops.push_back(Operation::set(cards.instances[i] + "~" + cards.title, "characters", text));
    }
    benchmark::DoNotOptimize(cards.doc.apply(std::move(ops)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BaselineDirectSets)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
