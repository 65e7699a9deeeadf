// Responsive breakpoint rules: validation, reading, planning changes and the preview.

#include <gtest/gtest.h>

#include <cmath>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/layout-breakpoints.hpp"
#include "layout-test-tree.hpp"

namespace kovra {
namespace {

// Builds a frame outside any document, with the rules stored in its pluginData. The unrelated
// entry "other" is there to show that planning a change carries foreign plugin data along.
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
  // The accepted rows sit on limits, such as maxWidth 240 and 4096, 12 columns, gap 2048 and text
  // size 1000, while the rejected rows break one rule at a time. Columns are required for a grid
  // and refused for other modes, gapCross is refused for a vertical layout, and widths and hidden
  // layer ids must not repeat. The last row is a single rule that is not wrapped in a list.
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
  // The widths run from 300 to 308 and the rules are valid one by one, so only their number can
  // make the list fail.
  for (int i = 0; i < 9; ++i) nine.push_back(Record{{"maxWidth", 300 + i}, {"mode", "vertical"}});
  EXPECT_FALSE(validBreakpointRules(Value(nine)));
}

TEST(LayoutBreakpoints, ReadsRulesWidestFirstAndIgnoresABrokenList) {
  Value rules = frameBreakpoints(frameWith(R"([{"maxWidth":400,"mode":"vertical"},{"maxWidth":900,"mode":"wrap"}])"));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]["maxWidth"], Value(900));
  // The first rule is fine, but 100 is below the minimum width. One bad rule makes the whole list
  // read as empty, so callers do not get a partial set.
  EXPECT_EQ(frameBreakpoints(frameWith(R"([{"maxWidth":400,"mode":"vertical"},{"maxWidth":100,"mode":"wrap"}])")).size(), 0u);
  EXPECT_EQ(frameBreakpoints(createNode("g", NodeType::frame)).size(), 0u);
}

TEST(LayoutBreakpoints, PlansNewAndChangedRules) {
  Node frame = frameWith(R"([{"maxWidth":900,"mode":"wrap","gap":6,"gapCross":4},{"maxWidth":400,"mode":"grid","columns":2}])");

  // The new rule has to land between 900 and 400, because the planned list stays ordered from
  // widest to narrowest.
  BreakpointPlan added = planFrameBreakpoint(frame, 600, {"grid", 3});
  ASSERT_EQ(added.status, "ready");
  EXPECT_EQ(toJson(added.after), R"([{"maxWidth":900,"mode":"wrap","gap":6,"gapCross":4},{"maxWidth":600,"mode":"grid","columns":3},{"maxWidth":400,"mode":"grid","columns":2}])");
  EXPECT_EQ(added.before.size(), 2u);
  ASSERT_TRUE(added.op);
  // The operation replaces the whole pluginData field, not just the rules. It must therefore
  // contain the other entries as well, or applying it would delete them.
  EXPECT_EQ(added.op->keyName(), "pluginData");
  EXPECT_EQ(added.op->value["other"], Value(1));
  EXPECT_EQ(added.op->value[RESPONSIVE_LAYOUT_KEY], added.after);

  // The rule at 900 keeps its gap; gapCross goes with a vertical mode; columns go too.
  BreakpointPlan changed = planFrameBreakpoint(frame, 900, {"vertical", 4});
  ASSERT_EQ(changed.status, "ready");
  EXPECT_EQ(toJson(changed.after[0]), R"({"maxWidth":900,"mode":"vertical","gap":6})");
  // Asking for what the rule at 400 already says is reported as unchanged, which is neither ready
  // nor refused.
  EXPECT_EQ(planFrameBreakpoint(frame, 400, {"grid", 2}).status, "unchanged");

  struct Refusal {
    double width;
    BreakpointChange change;
    const char* reason;
  };
  // The width and the mode are checked as strictly as stored rules are: 239 is too narrow, 600.5
  // is not whole, a grid needs columns and "none" is not a mode for a rule.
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
  // The request itself is valid here, but the stored list is not. The plan is refused instead of
  // writing over data that could not be read.
  EXPECT_EQ(planFrameBreakpoint(frameWith(R"([{"maxWidth":100,"mode":"vertical"}])"), 600, {"vertical", {}}).reason,
            "invalid-breakpoint");

  List eight;
  for (int i = 0; i < 8; ++i) eight.push_back(Record{{"maxWidth", 300 + i}, {"mode", "vertical"}});
  Node full = createNode("f", NodeType::frame, Value(Record{{"pluginData", Record{{RESPONSIVE_LAYOUT_KEY, Value(eight)}}}}));
  // Eight rules are the maximum, so a ninth width is refused. Width 300 already has a rule, and
  // changing it does not make the list longer, so that plan is ready.
  EXPECT_EQ(planFrameBreakpoint(full, 600, {"vertical", {}}).reason, "breakpoint-limit");
  EXPECT_EQ(planFrameBreakpoint(full, 300, {"wrap", {}}).status, "ready");
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

using testing::LayoutTree;

// A frame 1000 wide with two rules, one up to 600 and one up to 400, so that 500, 300 and 700 test
// one, two and no covering rules. The section and the loose rectangle lie outside the frame and
// serve the tests for other kinds of root.
LayoutTree responsiveTree() {
  const char* rules =
      R"([{"maxWidth":600,"mode":"vertical","gap":10,"padding":5,"hiddenLayerIds":["c"],"textSizes":[{"id":"t","size":30},{"id":"ft","size":30}]},
          {"maxWidth":400,"mode":"grid","columns":1}])";
  // gridRows is 3 here so that a test can see the grid rule reset it to 0.
  std::string frame = std::string(R"({"width":1000,"height":300,"layout":{"mode":"horizontal","gridRows":3},"pluginData":{")") +
                      std::string(RESPONSIVE_LAYOUT_KEY) + "\":" + rules + "}}";
  LayoutTree tree;
  tree.add({"f", "", "frame", frame});
  for (const char* id : {"a", "b", "c"}) tree.add({id, "f", "rectangle", R"({"width":200,"height":50})"});
  tree.add({"t", "f", "text", R"({"characters":"ab","autoResize":"width","style":{"fontSize":10,"lineHeight":1.5,"lineHeightUnit":"auto"}})"});
  // This text has a frozen size. The 600 rule lists it with size 30 just like "t", to show that
  // the entry is passed over.
  tree.add({"ft", "f", "text", R"({"characters":"ab","autoResize":"width","frozen":{"width":9,"height":9}})"});
  tree.add({"s", "", "section", R"({"width":800,"height":100})"});
  tree.add({"r", "", "rectangle", "{}"});
  return tree;
}

TEST(LayoutResponsiveFrame, LaysOutACopyWithTheCoveringRule) {
  LayoutTree tree = responsiveTree();
  std::string before = toJson(tree.doc.toJSON());

  // Only the 600 rule covers a width of 500, since a rule applies up to its maxWidth.
  std::optional<KovraDocument> at500 = projectResponsiveFrame(tree.doc, "f", 500);
  ASSERT_TRUE(at500);
  const Node& frame = at500->expect("f");
  EXPECT_EQ(frame.number(Field::width), 500);
  EXPECT_EQ(frame.get(Field::layout)["mode"].asString(), "vertical");
  EXPECT_EQ(frame.get(Field::layout)["paddingLeft"], Value(5));
  EXPECT_EQ(at500->expect("a").number(Field::y), 5);
  // Padding 5, the first rectangle's height 50 and gap 10 add up to 65.
  EXPECT_EQ(at500->expect("b").number(Field::y), 65);
  EXPECT_FALSE(at500->expect("c").get(Field::visible).asBool());
  EXPECT_EQ(at500->expect("t").get(Field::style)["fontSize"], Value(30));
  // The rule's font size 30 times the line height 1.5 gives 45, so the text was measured again
  // after its size changed.
  EXPECT_EQ(at500->expect("t").number(Field::height), 45);
  EXPECT_EQ(at500->expect("ft").get(Field::style)["fontSize"], Value(16));  // frozen texts keep theirs
  EXPECT_EQ(at500->pageOrder().size(), 1u);
  EXPECT_FALSE(at500->has("s"));

  // Both rules cover 300, and the narrower one wins.
  std::optional<KovraDocument> at300 = projectResponsiveFrame(tree.doc, "f", 300);
  ASSERT_TRUE(at300);
  EXPECT_EQ(at300->expect("f").get(Field::layout)["columns"], Value(1));
  EXPECT_EQ(at300->expect("f").get(Field::layout)["gridRows"], Value(0));
  // The second grid row starts right below the first rectangle, at 50. The padding 5 and gap 10 of
  // the wider rule are absent, so covering rules replace one another and do not add up.
  EXPECT_EQ(at300->expect("b").number(Field::y), 50);

  std::optional<KovraDocument> at700 = projectResponsiveFrame(tree.doc, "f", 700);  // no rule covers 700
  ASSERT_TRUE(at700);
  EXPECT_EQ(at700->expect("f").get(Field::layout)["mode"].asString(), "horizontal");
  EXPECT_EQ(at700->expect("f").number(Field::width), 700);

  // Rules can be passed in to preview them before they are stored. A section has none of its own,
  // so it needs them; in the copy it becomes a frame, which does not clip its content.
  Value proposed = parseJson(R"([{"maxWidth":900,"mode":"wrap"}])");
  std::optional<KovraDocument> section = projectResponsiveFrame(tree.doc, "s", 500, {}, proposed);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->expect("s").type, NodeType::frame);
  EXPECT_FALSE(section->expect("s").get(Field::clipsContent).asBool());
  // The projection works on its own copy: after three widths and a section preview the source
  // document still reads the same.
  EXPECT_EQ(toJson(tree.doc.toJSON()), before);
}

TEST(LayoutResponsiveFrame, HelpersForTheBreakpointPanel) {
  struct Case {
    const char* fields;
    bool resizable;
  };
  // A single breakpoint size makes sense only where one size governs the text. A run with its own
  // fontSize or a tokenId rules that out, while an italic run does not matter. Frozen, truncated
  // and line-limited texts are refused too.
  const Case texts[] = {
      {R"({"characters":"ab"})", true},
      {R"({"characters":"ab","frozen":{"width":1,"height":1}})", false},
      {R"({"characters":"ab","truncate":true})", false},
      {R"({"characters":"ab","maxLines":2})", false},
      {R"({"characters":"ab","runs":[{"start":0,"end":1,"style":{"fontSize":9}}]})", false},
      {R"({"characters":"ab","runs":[{"start":0,"end":1,"style":{"tokenId":"t"}}]})", false},
      {R"({"characters":"ab","runs":[{"start":0,"end":1,"style":{"italic":true}}]})", true},
  };
  for (const Case& c : texts) {
    EXPECT_EQ(canSetBreakpointTextSize(createNode("t", NodeType::text, parseJson(c.fields))), c.resizable) << c.fields;
  }
  EXPECT_FALSE(canSetBreakpointTextSize(createNode("r", NodeType::rectangle)));

  Value rule = parseJson(R"({"maxWidth":500,"mode":"vertical","instanceVariants":[{"id":"i","variantId":"v2"}]})");
  EXPECT_EQ(breakpointInstanceVariant(rule, "i"), Value("v2"));
  EXPECT_TRUE(breakpointInstanceVariant(rule, "j").isNull());

  LayoutTree tree;
  tree.add({"set", "", "component", "{}"});
  tree.add({"v1", "set", "component", R"({"variantOf":"set"})"});
  tree.add({"v2", "set", "component", R"({"variantOf":"set"})"});
  tree.add({"solo", "", "component", "{}"});
  tree.add({"i", "", "instance", R"({"componentId":"v1"})"});
  tree.add({"k", "", "instance", R"({"componentId":"solo"})"});
  // The list holds the members of the set, including the variant in use now. A component outside a
  // set gives an empty list, and so does asking about a node that is not an instance.
  EXPECT_EQ(breakpointVariantOptions(tree.doc, "i"), (std::vector<std::string>{"v1", "v2"}));
  EXPECT_TRUE(breakpointVariantOptions(tree.doc, "k").empty());
  EXPECT_TRUE(breakpointVariantOptions(tree.doc, "set").empty());
}

TEST(LayoutResponsiveFrame, SwitchesListedInstancesToAnotherVariant) {
  LayoutTree tree;
  tree.add({"set", "", "component", "{}"});
  tree.add({"v1", "set", "component", R"({"width":100,"height":40,"variantOf":"set","variantValues":{"Size":"S"}})"});
  tree.add({"v1-box", "v1", "rectangle", R"({"width":10,"height":10})"});
  tree.add({"v2", "set", "component", R"({"width":200,"height":40,"variantOf":"set","variantValues":{"Size":"L"}})"});
  tree.add({"v2-box", "v2", "rectangle", R"({"width":30,"height":30})"});
  tree.add({"other", "", "component", R"({"width":50,"height":50})"});
  // The rule sends "i" to a variant of its own set and "j" to a component outside it, so one
  // projection shows an accepted and an ignored entry.
  std::string rules = std::string(R"({"width":800,"height":100,"layout":{"mode":"horizontal"},"pluginData":{")") +
                      std::string(RESPONSIVE_LAYOUT_KEY) +
                      R"(":[{"maxWidth":600,"mode":"vertical","instanceVariants":[{"id":"i","variantId":"v2"},{"id":"j","variantId":"other"}]}]}})";
  tree.add({"f", "", "frame", rules});
  tree.add({"i", "f", "instance", R"({"componentId":"v1","width":100,"height":40})"});
  tree.add({"j", "f", "instance", R"({"componentId":"v1","width":100,"height":40})"});
  // Gives both instances their child nodes from v1 before projecting, so the test can tell a
  // replaced child from a kept one.
  tree.doc.apply(materializeInstances(tree.doc, {"i", "j"}));
  std::string before = toJson(tree.doc.toJSON());

  std::optional<KovraDocument> at500 = projectResponsiveFrame(tree.doc, "f", 500);
  ASSERT_TRUE(at500);
  // The instance takes the width of v2, 200, and no longer the 100 it was stored with.
  EXPECT_EQ(at500->expect("i").number(Field::width), 200);
  ASSERT_EQ(at500->expect("i").children.size(), 1u);
  // Children of an instance have ids of their own. sourceIdWithin leads back to the component's
  // node, which shows which variant the child was made from.
  EXPECT_EQ(sourceIdWithin("i", at500->expect("i").children[0]), std::optional<std::string>("v2-box"));
  EXPECT_EQ(at500->expect("j").number(Field::width), 100);  // "other" is not in its set
  EXPECT_EQ(sourceIdWithin("j", at500->expect("j").children[0]), std::optional<std::string>("v1-box"));
  EXPECT_EQ(at500->expect("j").number(Field::y), 40);      // laid out after the switch
  EXPECT_FALSE(at500->has("v1"));
  EXPECT_EQ(toJson(tree.doc.toJSON()), before);
}

TEST(LayoutResponsiveFrame, GivesNothingOutsideItsLimits) {
  LayoutTree tree = responsiveTree();
  Value proposed = parseJson(R"([{"maxWidth":900,"mode":"wrap"}])");
  EXPECT_FALSE(projectResponsiveFrame(tree.doc, "s", 500));           // a section needs proposed rules
  EXPECT_FALSE(projectResponsiveFrame(tree.doc, "r", 500, {}, proposed));
  EXPECT_FALSE(projectResponsiveFrame(tree.doc, "missing", 500));
  EXPECT_FALSE(projectResponsiveFrame(tree.doc, "f", 0));
  // Just past the largest accepted width, 4096. Zero and NaN are refused as well, with an empty
  // result and no exception.
  EXPECT_FALSE(projectResponsiveFrame(tree.doc, "f", 4097));
  EXPECT_FALSE(projectResponsiveFrame(tree.doc, "f", std::nan("")));
  // This frame has good rules of its own, but a broken proposed list gives no result instead of
  // falling back to them.
  EXPECT_FALSE(projectResponsiveFrame(tree.doc, "f", 500, {}, parseJson(R"([{"maxWidth":9,"mode":"wrap"}])")));

  LayoutTree deep;
  deep.add({"f", "", "frame", std::string(R"({"pluginData":{")") + std::string(RESPONSIVE_LAYOUT_KEY) +
                                  R"(":[{"maxWidth":900,"mode":"wrap"}]}})"});
  std::string parent = "f";
  // Nests 97 frames in a chain below the root. The rule is valid and covers 500, so the depth of
  // the tree is what makes the projection give nothing.
  for (int i = 0; i < 97; ++i) {
    std::string id = "d" + std::to_string(i);
    deep.add({id, parent, "frame", "{}"});
    parent = id;
  }
  EXPECT_FALSE(projectResponsiveFrame(deep.doc, "f", 500));
}

}  // namespace
}  // namespace kovra
