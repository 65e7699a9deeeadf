// Responsive breakpoint rules: validation, reading and planning changes.

#include <gtest/gtest.h>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/layout-breakpoints.hpp"

namespace kovra {
namespace {

Node frameWith(std::string_view rulesJson) {
  Value rules = parseJson(rulesJson);
  return createNode("f", NodeType::frame,
                    Value(Record{{"pluginData", Record{{RESPONSIVE_LAYOUT_KEY, rules}, {"other", 1}}}}));
}

TEST(LayoutBreakpoints, ValidatesEveryFieldRule) {
  struct Case {
    const char* rules;
    bool valid;
  };
  const Case cases[] = {
      {R"([{"maxWidth":240,"mode":"vertical"},{"maxWidth":4096,"mode":"grid","columns":12,"gapCross":0}])", true},
      {R"([{"maxWidth":800,"mode":"wrap","gap":2048,"gapCross":8,"padding":0,"hiddenLayerIds":["a","b"],
           "textSizes":[{"id":"t","size":1000}],"instanceVariants":[{"id":"i","variantId":"v"}]}])", true},
      {R"([])", true},
      {R"([{"maxWidth":239,"mode":"vertical"}])", false},
      {R"([{"maxWidth":500.5,"mode":"vertical"}])", false},
      {R"([{"maxWidth":500,"mode":"none"}])", false},
      {R"([{"maxWidth":500,"mode":"grid"}])", false},
      {R"([{"maxWidth":500,"mode":"grid","columns":13}])", false},
      {R"([{"maxWidth":500,"mode":"horizontal","columns":2}])", false},
      {R"([{"maxWidth":500,"mode":"vertical","gapCross":4}])", false},
      {R"([{"maxWidth":500,"mode":"vertical","gap":2049}])", false},
      {R"([{"maxWidth":500,"mode":"vertical","padding":-1}])", false},
      {R"([{"maxWidth":500,"mode":"vertical"},{"maxWidth":500,"mode":"wrap"}])", false},
      {R"([{"maxWidth":500,"mode":"vertical","hiddenLayerIds":["a","a"]}])", false},
      {R"([{"maxWidth":500,"mode":"vertical","hiddenLayerIds":[""]}])", false},
      {R"([{"maxWidth":500,"mode":"vertical","textSizes":[{"id":"t","size":0}]}])", false},
      {R"([{"maxWidth":500,"mode":"vertical","instanceVariants":[{"id":"i","variantId":""}]}])", false},
      {R"({"maxWidth":500,"mode":"vertical"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validBreakpointRules(parseJson(c.rules)), c.valid) << c.rules;

  List nine;
  for (int i = 0; i < 9; ++i) nine.push_back(Record{{"maxWidth", 300 + i}, {"mode", "vertical"}});
  EXPECT_FALSE(validBreakpointRules(Value(nine)));
}

TEST(LayoutBreakpoints, ReadsRulesWidestFirstAndIgnoresABrokenList) {
  Value rules = frameBreakpoints(frameWith(R"([{"maxWidth":400,"mode":"vertical"},{"maxWidth":900,"mode":"wrap"}])"));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]["maxWidth"], Value(900));
  EXPECT_EQ(frameBreakpoints(frameWith(R"([{"maxWidth":400,"mode":"vertical"},{"maxWidth":100,"mode":"wrap"}])")).size(), 0u);
  EXPECT_EQ(frameBreakpoints(createNode("g", NodeType::frame)).size(), 0u);
}

TEST(LayoutBreakpoints, PlansNewAndChangedRules) {
  Node frame = frameWith(R"([{"maxWidth":900,"mode":"wrap","gap":6,"gapCross":4},{"maxWidth":400,"mode":"grid","columns":2}])");

  BreakpointPlan added = planFrameBreakpoint(frame, 600, {"grid", 3});
  ASSERT_EQ(added.status, "ready");
  EXPECT_EQ(toJson(added.after), R"([{"maxWidth":900,"mode":"wrap","gap":6,"gapCross":4},{"maxWidth":600,"mode":"grid","columns":3},{"maxWidth":400,"mode":"grid","columns":2}])");
  EXPECT_EQ(added.before.size(), 2u);
  ASSERT_TRUE(added.op);
  EXPECT_EQ(added.op->keyName(), "pluginData");
  EXPECT_EQ(added.op->value["other"], Value(1));
  EXPECT_EQ(added.op->value[RESPONSIVE_LAYOUT_KEY], added.after);

  // The rule at 900 keeps its gap; gapCross goes with a vertical mode; columns go too.
  BreakpointPlan changed = planFrameBreakpoint(frame, 900, {"vertical", 4});
  ASSERT_EQ(changed.status, "ready");
  EXPECT_EQ(toJson(changed.after[0]), R"({"maxWidth":900,"mode":"vertical","gap":6})");
  EXPECT_EQ(planFrameBreakpoint(frame, 400, {"grid", 2}).status, "unchanged");

  struct Refusal {
    double width;
    BreakpointChange change;
    const char* reason;
  };
  const Refusal refusals[] = {
      {239, {"vertical", {}}, "invalid-breakpoint"},
      {600.5, {"vertical", {}}, "invalid-breakpoint"},
      {600, {"grid", {}}, "invalid-breakpoint"},
      {600, {"none", {}}, "invalid-breakpoint"},
  };
  for (const Refusal& r : refusals) {
    BreakpointPlan plan = planFrameBreakpoint(frame, r.width, r.change);
    EXPECT_EQ(plan.status, "refused");
    EXPECT_EQ(plan.reason, r.reason) << r.width;
  }
  EXPECT_EQ(planFrameBreakpoint(frameWith(R"([{"maxWidth":100,"mode":"vertical"}])"), 600, {"vertical", {}}).reason,
            "invalid-breakpoint");

  List eight;
  for (int i = 0; i < 8; ++i) eight.push_back(Record{{"maxWidth", 300 + i}, {"mode", "vertical"}});
  Node full = createNode("f", NodeType::frame, Value(Record{{"pluginData", Record{{RESPONSIVE_LAYOUT_KEY, Value(eight)}}}}));
  EXPECT_EQ(planFrameBreakpoint(full, 600, {"vertical", {}}).reason, "breakpoint-limit");
  EXPECT_EQ(planFrameBreakpoint(full, 300, {"wrap", {}}).status, "ready");
}

}  // namespace
}  // namespace kovra
