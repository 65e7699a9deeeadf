/*
 * Exercises components, their instances, variant sets and property values. An instance holds
 * copies of its component's layers under ids made from the instance id and the source id, while
 * its overrides are stored on the outermost instance under source ids. Edits to a component are
 * applied with propagation, and changes on an instance are followed by materializeInstance, which
 * returns the operations needed to bring the content up to date. An empty result from it is the
 * recurring proof that an instance has settled. The later tests cover how variants are chosen and
 * which property values the store refuses.
 */
#include <gtest/gtest.h>

#include "component-fixture.hpp"
#include "kovra/document-model/instance-index.hpp"
#include "kovra/document-model/instance-query.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/nested-properties.hpp"
#include "kovra/document-model/variant-requirements.hpp"
#include "kovra/document-model/property-sources.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/document-model/surface.hpp"
#include "kovra/document-model/variants.hpp"

using namespace kovra;
using namespace kovra::testing;

namespace {

// A "Button" component: a background rectangle pinned left and a label pinned right.
struct ButtonStore : Store {
  std::string button, background, label;
  ButtonStore() {
    // The component's own fill matters as well as its children: instances take it on their root,
    // which the materialising and propagation tests check.
    button = add(NodeType::component, page, {{"name", "Button"}, {"width", 100}, {"height", 40}, {"fills", solid(1, 0, 0)}});
    background = add(NodeType::rectangle, button,
                     {{"name", "Background"}, {"width", 100}, {"height", 40},
                      {"constraints", Value(Record{{"horizontal", "stretch"}, {"vertical", "top"}})}});
    // The label ends at 90 in a component 100 wide, so its pin to the right has a distance of 10
    // to preserve on resize.
    label = add(NodeType::text, button,
                {{"name", "Label"}, {"x", 70}, {"width", 20}, {"height", 10}, {"characters", "OK"},
                 {"constraints", Value(Record{{"horizontal", "right"}, {"vertical", "top"}})}});
  }
  // A text property "label" driving the label.
  void defineLabelProperty() {
    // The default equals the label's present text, so defining the property leaves the visible
    // content as it was. The target names no field; a text property drives the characters.
    doc.apply(defineProperty(doc, button,
                             Value(Record{{"id", "label"}, {"name", "Label"}, {"type", "text"}, {"defaultValue", "OK"},
                                          {"targets", Value(List{Value(Record{{"nodeId", Value(label)}})})}}))
                  .ops);
  }
};

TEST(Components, DerivedIdsSplitAndStrip) {
  EXPECT_EQ(derivedChildId("I", "A"), "I~A");
  // Strips just the given instance's prefix and leaves the rest intact, so an id from a nested
  // instance keeps its inner chain. An id belonging to another instance gives no value.
  EXPECT_EQ(sourceIdWithin("I", "I~A~B").value(), "A~B");
  EXPECT_FALSE(sourceIdWithin("I", "J~A").has_value());
  auto parts = splitDerivedId("I~A~B");
  // The split happens at the first separator, so "A~B" stays whole. The assertion stops the test
  // before an empty optional is dereferenced.
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->instanceId, "I");
  EXPECT_EQ(parts->rest, "A~B");
  // An id with nothing before the separator is refused, as is one without a separator.
  EXPECT_FALSE(splitDerivedId("~A"));
  EXPECT_FALSE(splitDerivedId("plain"));
}

TEST(Components, KeyClasses) {
  EXPECT_TRUE(isPlacementKey("layoutChild"));
  EXPECT_TRUE(isDefinitionKey("exposedInstances"));
  EXPECT_TRUE(isInstanceKey("overrides"));
  EXPECT_TRUE(isSurfaceKey("fills"));
  // Position belongs to the individual node and is not part of its surface. Surface keys are what
  // an instance root shares with its component, so counting x among them would drag instances to
  // the component's place.
  EXPECT_FALSE(isSurfaceKey("x"));
  EXPECT_TRUE(isOverridableKey("characters"));
  EXPECT_FALSE(isOverridableKey("rotation"));
  Node frame = createNode("f", NodeType::frame, Record{{"x", 5}, {"fills", solid(0, 0, 1)}});
  Value surface = surfaceOf(frame);
  EXPECT_TRUE(surface.asRecord().has("fills"));
  EXPECT_FALSE(surface.asRecord().has("x"));
  // Absorbing a frame does carry its position, unlike taking its surface.
  EXPECT_EQ(absorbedFrom(frame)["x"].asNumber(), 5);
}

TEST(Components, MaterialisingCopiesContentUnderDerivedIdsAndSettles) {
  ButtonStore s;
  std::string instance = s.place(s.button, s.page, 300, 0);
  const Node& root = s.at(instance);
  // The copies follow the component's child order, and each id joins the instance id and the
  // source id. A later pass uses those ids to find the same layers again.
  ASSERT_EQ(root.children, (std::vector<std::string>{instance + "~" + s.background, instance + "~" + s.label}));
  EXPECT_EQ(root.get(Field::fills), solid(1, 0, 0));
  EXPECT_EQ(s.at(instance + "~" + s.label).text(Field::characters), "OK");
  // The fixture has already materialised the instance, so a second pass must find nothing to
  // change. If it did, every refresh would produce needless edits.
  EXPECT_TRUE(materializeInstance(s.doc, instance).empty());
  EXPECT_TRUE(s.doc.checkInvariants().empty());
}

TEST(Components, PropagationReachesAThousandInstancesAndKeepsTheirOverrides) {
  ButtonStore s;
  std::vector<std::string> instances;
  for (int i = 0; i < 1000; ++i) instances.push_back(s.place(s.button, s.page, i * 120.0, 0));
  // Every tenth instance overrides its fill, every seventh its label.
  for (std::size_t i = 0; i < instances.size(); i += 10) {
    // Naming the instance itself as the layer overrides its root, whereas the label below is
    // addressed by its derived id.
    s.doc.apply(setOverride(s.doc, instances[i], instances[i], "fills", solid(0, 1, 0)));
  }
  for (std::size_t i = 0; i < instances.size(); i += 7) {
    s.doc.apply(setOverride(s.doc, instances[i], instances[i] + "~" + s.label, "characters", "Custom"));
  }
  // Both component edits go in one batch, so one propagation has to carry a root change and a
  // child change to all the instances.
  applyWithPropagation(s.doc, {Operation::set(s.button, "fills", solid(0, 0, 1)),
                               Operation::set(s.label, "characters", "Go")});
  for (std::size_t i = 0; i < instances.size(); ++i) {
    // The divisors 10 and 7 must match the loop steps above. Instances such as 0 and 70 carry both
    // overrides, and one must not disturb the other.
    EXPECT_EQ(s.at(instances[i]).get(Field::fills), i % 10 == 0 ? solid(0, 1, 0) : solid(0, 0, 1)) << i;
    EXPECT_EQ(s.at(instances[i] + "~" + s.label).text(Field::characters), i % 7 == 0 ? "Custom" : "Go") << i;
  }
  // Nothing is left to do after propagation, which shows it reached a settled state and not merely
  // the values checked above.
  EXPECT_TRUE(propagate(s.doc, s.button).empty());
}

TEST(Components, ProjectionPreviewsAnInstanceOutsideTheStore) {
  ButtonStore s;
  // Built directly and never inserted, so the projection has to work from the node it is given and
  // not from a lookup by its id. No fill is set here; the red one below comes from the component.
  Node preview = createNode("preview", NodeType::instance, Record{{"componentId", Value(s.button)}, {"width", 100}, {"height", 40}});
  preview.parent = s.page;
  InstanceProjection projection = materializeInstanceProjection(s.doc, preview);
  EXPECT_EQ(projection.instance.get(Field::fills), solid(1, 0, 0));
  // One operation for the background and one for the label. Asserted because the next lines index
  // the second.
  ASSERT_EQ(projection.ops.size(), 2u);
  EXPECT_EQ(projection.ops[1].id, "preview~" + s.label);
  EXPECT_EQ(*projection.ops[1].parent, "preview");
  // Still the page, the component and its two layers, so the preview left no trace in the store.
  EXPECT_EQ(s.doc.size(), 4u);
}

TEST(Components, InstanceIndexFollowsTheStore) {
  ButtonStore s;
  // Created before any instance exists, so whatever it reports must come from following later
  // edits.
  InstanceIndex index(s.doc);
  std::string first = s.place(s.button, s.page);
  std::string second = s.place(s.button, s.page, 0, 100);
  EXPECT_EQ(index.instancesOf(s.button), (std::vector<std::string>{first, second}));
  // Detaching removes the first instance from the index, and relinking moves the second from
  // Button to Chip. Together they empty Button's entry without either node being deleted.
  s.doc.apply(detach(s.doc, first));
  std::string chip = s.add(NodeType::component, s.page, {{"name", "Chip"}});
  s.doc.apply({Operation::set(second, "componentId", Value(chip))});
  EXPECT_TRUE(index.instancesOf(s.button).empty());
  EXPECT_EQ(index.instancesOf(chip), std::vector<std::string>{second});
  s.doc.apply({Operation::remove(second)});
  EXPECT_TRUE(index.instancesOf(chip).empty());
  // The index must agree with the direct query over the document, here on an empty result.
  EXPECT_EQ(index.instancesOf(s.button), instancesOf(s.doc, s.button));
}

TEST(Components, TextOverrideSurvivesAndResetBringsTheComponentTextBack) {
  ButtonStore s;
  std::string instance = s.place(s.button, s.page);
  std::string text = instance + "~" + s.label;
  std::vector<Operation> typed{Operation::set(text, "characters", "Hello")};
  // Takes the plain edit of an instance's layer and returns the operation that records it as an
  // override. The entry is keyed by the component's label id, not by the derived id that was
  // edited.
  std::vector<Operation> recorded = recordOverrides(s.doc, typed);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].value[s.label]["characters"].asString(), "Hello");
  // Applied together with the edit, so the text and its override land in one step. Without the
  // record, the propagation below would replace "Hello" with "Changed".
  typed.insert(typed.end(), recorded.begin(), recorded.end());
  s.doc.apply(typed);
  applyWithPropagation(s.doc, {Operation::set(s.label, "characters", "Changed")});
  EXPECT_EQ(s.at(text).text(Field::characters), "Hello");
  std::vector<OverrideRow> rows = overridesOf(s.doc, instance);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].key, "characters");
  // Rows give the derived id of the layer on the page, while the reset below expects the source
  // id.
  EXPECT_EQ(rows[0].nodeId.value(), text);
  // The returned operations also restore the layer, so no separate materialising is needed. The
  // label's text had moved on to "Changed" in the meantime, and that is what comes back.
  s.doc.apply(resetOverrideKey(s.doc, instance, s.label, "characters"));
  EXPECT_EQ(s.at(text).text(Field::characters), "Changed");
  // Removing the last key also drops the label's entry; an empty entry left behind would still
  // make the instance look overridden.
  EXPECT_TRUE(s.at(instance).get(Field::overrides).asRecord().empty());
}

TEST(Components, OverridesOnlyForOverridableKeys) {
  ButtonStore s;
  std::string instance = s.place(s.button, s.page);
  // The refusal is thrown while the operations are being built, so nothing reaches the document.
  EXPECT_EQ(messageOf([&] { setOverride(s.doc, instance, instance + "~" + s.label, "rotation", 1); }),
            "\"rotation\" cannot be overridden on an instance. Change it on the main component instead, or detach the "
            "instance if it needs to differ structurally.");
}

TEST(Components, ResizedInstanceMovesChildrenByTheirConstraints) {
  ButtonStore s;
  std::string instance = s.place(s.button, s.page);
  s.doc.apply({Operation::set(instance, "width", 160)});
  // Children are placed again from the component's measures and the instance's width of 160. The
  // stretched background fills it, and the label keeps its distance of 10 from the right: 160 - 20
  // - 10 = 130.
  s.doc.apply(materializeInstance(s.doc, instance));
  EXPECT_EQ(s.at(instance + "~" + s.background).number(Field::width), 160);
  EXPECT_EQ(s.at(instance + "~" + s.label).number(Field::x), 130);
}

TEST(Components, PropagationLaysOutInstancesThatArrangeTheirContent) {
  Store s;
  // withMember returns a new value with one member replaced, so the calls are chained and the
  // default layout is left as it was.
  Value row = withMember(defaultAutoLayout(), "mode", "horizontal");
  row = withMember(withMember(row, "gap", 10), "paddingLeft", 5);
  std::string chip = s.add(NodeType::component, s.page, {{"name", "Chip"}, {"width", 100}, {"height", 20}, {"layout", row}});
  std::string first = s.add(NodeType::rectangle, chip, {{"x", 5}, {"width", 20}, {"height", 10}});
  std::string instance = s.place(chip, s.page);
  // Added after the instance was placed, without propagation, so the instance does not have this
  // layer yet. The propagation below must create its copy and also place it.
  std::string second = s.add(NodeType::rectangle, chip, {{"width", 30}, {"height", 10}});
  applyWithPropagation(s.doc, {Operation::set(first, "width", 25)});
  EXPECT_EQ(s.at(instance + "~" + first).number(Field::width), 25);
  EXPECT_EQ(s.at(instance + "~" + second).number(Field::x), 40);  // 5 + 25 + 10
}

TEST(Components, StretchedVectorsInsideAResizedInstanceScaleTheirPaths) {
  Store s;
  std::string icon = s.add(NodeType::component, s.page, {{"name", "Icon"}, {"width", 10}, {"height", 10}});
  std::string path = s.add(NodeType::vector, icon,
                           {{"width", 10}, {"height", 10},
                            {"constraints", Value(Record{{"horizontal", "stretch"}, {"vertical", "stretch"}})},
                            {"paths", Value(List{Value(Record{{"data", "M 0 0 L 10 10"}})})}});
  std::string instance = s.place(icon, s.page);
  // Doubling just the width separates the two axes: the path's x goes from 10 to 20 while its y
  // stays at 10.
  s.doc.apply({Operation::set(instance, "width", 20)});
  s.doc.apply(materializeInstance(s.doc, instance));
  EXPECT_EQ(s.at(instance + "~" + path).get(Field::paths)[0]["data"].asString(), "M 0 0 L 20 10");
}

TEST(Components, RemovedAndAddedComponentChildrenFollow) {
  ButtonStore s;
  std::string instance = s.place(s.button, s.page);
  std::string icon = s.add(NodeType::ellipse, s.button, {{"name", "Icon"}});
  // The icon was appended behind the label and is moved to the front in the same batch that
  // removes the background. Instances must follow the insertion, the new order and the removal
  // together.
  applyWithPropagation(s.doc, {Operation::remove(s.background), Operation::move(icon, s.button, 0)});
  EXPECT_EQ(s.at(instance).children, (std::vector<std::string>{instance + "~" + icon, instance + "~" + s.label}));
  // The copy of a removed layer has to leave the store too, not just the child list of its
  // instance.
  EXPECT_FALSE(s.doc.has(instance + "~" + s.background));
}

TEST(Components, RecursionIsRefused) {
  ButtonStore s;
  std::string card = s.add(NodeType::component, s.page, {{"name", "Card"}});
  // Makes Card depend on Button, which sets up the indirect cycle tested below.
  std::string nested = s.place(s.button, card);
  (void)nested;
  const std::string inside = "Placing \"Button\" here would make it contain itself, which cannot be drawn.";
  EXPECT_EQ(messageOf([&] { instantiate(s.doc, s.button, s.button); }), inside);
  // Card instantiates Button, so Card may not be placed inside Button.
  EXPECT_EQ(messageOf([&] { instantiate(s.doc, card, s.button); }),
            "Placing \"Card\" here would make it contain itself, which cannot be drawn.");
  // The target is a rectangle inside Button, so the check has to look at its ancestors and not
  // just at the immediate parent.
  EXPECT_TRUE(wouldRecurse(s.doc, card, s.background));
  // The other direction is fine: a further Button inside Card creates no loop, since Button does
  // not contain Card.
  EXPECT_FALSE(wouldRecurse(s.doc, s.button, card));
  EXPECT_EQ(messageOf([&] { instantiate(s.doc, s.label, s.page); }), s.label + " is not a component.");
}

TEST(Components, NestedInstancesChainIdsAndTakePrefixedOverrides) {
  ButtonStore s;
  std::string card = s.add(NodeType::component, s.page, {{"name", "Card"}, {"width", 200}, {"height", 100}});
  std::string nested = s.place(s.button, card);
  std::string outer = s.place(card, s.page, 0, 300);
  // One step per level: the outer instance, then the Button instance inside Card, then Button's
  // label.
  std::string deepLabel = outer + "~" + nested + "~" + s.label;
  ASSERT_TRUE(s.doc.has(deepLabel));
  s.doc.apply(setOverride(s.doc, outer, deepLabel, "characters", "Deep"));
  // The override is stored on the outermost instance under the remaining chain, not on the nested
  // copy. The copy is rebuilt from Card, so the outer instance is where the change can last.
  EXPECT_EQ(s.at(outer).get(Field::overrides)[nested + "~" + s.label]["characters"].asString(), "Deep");
  // An edit in Button must pass through Card to the outer instance. The label inside Card follows
  // it, while the overridden deep label keeps its own text.
  applyWithPropagation(s.doc, {Operation::set(s.label, "characters", "Top")});
  EXPECT_EQ(s.at(nested + "~" + s.label).text(Field::characters), "Top");
  EXPECT_EQ(s.at(deepLabel).text(Field::characters), "Deep");
}

TEST(Components, InstanceSwapPropertyRebuildsTheNestedInstance) {
  ButtonStore s;
  std::string chip = s.add(NodeType::component, s.page, {{"name", "Chip"}, {"width", 60}, {"height", 20}});
  std::string dot = s.add(NodeType::ellipse, chip, {{"name", "Dot"}});
  std::string card = s.add(NodeType::component, s.page, {{"name", "Card"}, {"width", 200}, {"height", 100}});
  std::string nested = s.place(s.button, card);
  // The property belongs to Card and targets the Button instance within it, so choosing a value
  // decides which component that nested instance uses.
  s.doc.apply(defineProperty(s.doc, card,
                             Value(Record{{"id", "action"}, {"name", "Action"}, {"type", "instance-swap"}, {"defaultValue", ""},
                                          {"targets", Value(List{Value(Record{{"nodeId", Value(nested)}})})}}))
                  .ops);
  std::string outer = s.place(card, s.page, 0, 300);
  std::string copy = outer + "~" + nested;
  // No value has been chosen yet, so the copy is still linked to Button.
  EXPECT_EQ(s.at(copy).text(Field::componentId), s.button);
  // Stores the choice on the outer instance; the materialising pass after it rebuilds the nested
  // content.
  s.doc.apply(setInstanceProperty(s.doc, outer, "action", Value(chip)));
  s.doc.apply(materializeInstance(s.doc, outer));
  EXPECT_EQ(s.at(copy).text(Field::componentId), chip);
  // The nested instance keeps its own id and receives Chip's layers beneath it. Button's label
  // must be gone, or layers of two components would be mixed.
  EXPECT_EQ(s.at(copy).children, std::vector<std::string>{copy + "~" + dot});
  EXPECT_FALSE(s.doc.has(copy + "~" + s.label));
  EXPECT_TRUE(materializeInstance(s.doc, outer).empty());
  EXPECT_TRUE(s.doc.checkInvariants().empty());
}

TEST(Components, PatchesNeverRelinkTheRootOrLayersThatAreNotInstances) {
  ButtonStore s;
  std::string chip = s.add(NodeType::component, s.page, {{"name", "Chip"}});
  // Neither target may be relinked. The first is the component's root, which stands for the
  // instance itself, and the second is a plain rectangle with no component link to change.
  for (const std::string& target : {s.button, s.background}) {
    s.doc.apply(defineProperty(s.doc, s.button,
                               Value(Record{{"id", Value("swap-" + target)}, {"type", "instance-swap"}, {"defaultValue", Value(chip)},
                                            {"targets", Value(List{Value(Record{{"nodeId", Value(target)}})})}}))
                    .ops);
  }
  std::string instance = s.place(s.button, s.page);
  EXPECT_EQ(s.at(instance).text(Field::componentId), s.button);
  // A link written here would put an instance key on a rectangle.
  EXPECT_TRUE(s.at(instance + "~" + s.background).get("componentId").isUndefined());
  EXPECT_TRUE(materializeInstance(s.doc, instance).empty());
}

TEST(Components, ARebuiltNestedInstanceAndItsOuterInstanceAgreeOnItsSize) {
  ButtonStore s;
  // Chip's own size property drives its width; Card swaps its nested Button for a Chip.
  std::string chip = s.add(NodeType::component, s.page, {{"name", "Chip"}, {"width", 60}, {"height", 20}});
  // The property drives Chip's own root, so an instance of Chip should be 90 wide although the
  // component is drawn at 60.
  s.doc.apply(defineProperty(s.doc, chip,
                             Value(Record{{"id", "size"}, {"type", "number"}, {"defaultValue", 90},
                                          {"targets", Value(List{Value(Record{{"nodeId", Value(chip)}, {"field", "width"}})})}}))
                  .ops);
  std::string card = s.add(NodeType::component, s.page, {{"name", "Card"}, {"width", 200}, {"height", 100}});
  std::string nested = s.place(s.button, card);
  std::string outer = s.place(card, s.page, 0, 300);
  s.doc.apply(setOverride(s.doc, outer, outer + "~" + nested, "componentId", Value(chip)));
  s.doc.apply(materializeInstance(s.doc, outer));
  // Three widths compete for the nested instance: 100 from Button, 60 from Chip and 90 from Chip's
  // property. The property's value has to win.
  EXPECT_EQ(s.at(outer + "~" + nested).number(Field::width), 90);
  // If the pass for the outer instance and the one for the nested instance disagreed, each refresh
  // would rewrite the width and this would not be empty.
  EXPECT_TRUE(materializeInstance(s.doc, outer).empty());
}

TEST(Components, DetachGivesPlainIdsAndEmptiesOverrides) {
  ButtonStore s;
  std::string instance = s.place(s.button, s.page);
  s.doc.apply(setOverride(s.doc, instance, instance + "~" + s.label, "characters", "Mine"));
  s.doc.apply(detach(s.doc, instance));
  const Node& root = s.at(instance);
  EXPECT_TRUE(root.flag(Field::detached));
  EXPECT_TRUE(root.get(Field::overrides).asRecord().empty());
  ASSERT_EQ(root.children.size(), 2u);
  // Derived ids mark layers that belong to an instance. After detaching they are ordinary layers
  // and need ids without the separator.
  for (const auto& id : root.children) EXPECT_EQ(id.find('~'), std::string::npos);
  // The overridden text survives in the layer itself, which is why the override record can be
  // emptied.
  EXPECT_EQ(s.at(root.children[1]).text(Field::characters), "Mine");
  // Button's sole instance has been detached, so propagation finds nobody to update.
  EXPECT_TRUE(propagate(s.doc, s.button).empty());
}

TEST(Components, CreateComponentFromWrapsLeavesAndAbsorbsContainers) {
  Store s;
  std::string rect = s.add(NodeType::rectangle, s.page, {{"name", "Dot"}, {"x", 40}, {"y", 50}, {"width", 8}});
  // A rectangle cannot hold the content of a component, so a new component is put around it. It
  // takes over the rectangle's name and position, and the rectangle moves to 0 inside it, which
  // keeps it in the same place on the page.
  ComponentResult wrapped = createComponentFrom(s.doc, rect);
  s.doc.apply(wrapped.ops);
  EXPECT_EQ(s.at(wrapped.componentId).name(), "Dot");
  EXPECT_EQ(s.at(wrapped.componentId).number(Field::x), 40);
  EXPECT_EQ(*s.at(rect).parent, wrapped.componentId);
  EXPECT_EQ(s.at(rect).number(Field::x), 0);

  std::string frame = s.add(NodeType::frame, s.page, {{"name", "Box"}, {"fills", solid(0, 1, 0)}});
  std::string child = s.add(NodeType::ellipse, frame);
  // A frame already holds children, so the component replaces it instead of wrapping it. The
  // frame's id disappears, its fill moves to the component, and the child keeps its own id.
  ComponentResult absorbed = createComponentFrom(s.doc, frame);
  s.doc.apply(absorbed.ops);
  EXPECT_FALSE(s.doc.has(frame));
  EXPECT_EQ(s.at(absorbed.componentId).get(Field::fills), solid(0, 1, 0));
  EXPECT_EQ(s.at(absorbed.componentId).children, std::vector<std::string>{child});
  // A page cannot become a component, and the answer is an empty list instead of an exception.
  EXPECT_TRUE(createComponentFrom(s.doc, s.page).ops.empty());
}

TEST(Components, SwapKeepsPaintsOfMatchingLayers) {
  ButtonStore s;
  std::string other = s.add(NodeType::component, s.page, {{"name", "Chip"}, {"width", 60}, {"height", 20}});
  // Shares its name with Button's background but has a different id, so the override can only be
  // carried over by matching names.
  std::string chipBackground = s.add(NodeType::rectangle, other, {{"name", "Background"}});
  std::string instance = s.place(s.button, s.page);
  s.doc.apply(setOverride(s.doc, instance, instance + "~" + s.background, "fills", solid(0, 1, 0)));
  // The override moves to the new component's layer of the same name, and the copy's derived id
  // changes with it.
  s.doc.apply(swapComponent(s.doc, instance, other));
  EXPECT_EQ(s.at(instance).text(Field::componentId), other);
  EXPECT_EQ(s.at(instance).children, std::vector<std::string>{instance + "~" + chipBackground});
  EXPECT_EQ(s.at(instance + "~" + chipBackground).get(Field::fills), solid(0, 1, 0));
  // The old width of 100 was inherited and not chosen, so the instance takes Chip's width.
  EXPECT_EQ(s.at(instance).number(Field::width), 60);  // it had the old component's width
  EXPECT_EQ(messageOf([&] { swapComponent(s.doc, instance, s.label); }), s.label + " is not a component.");
}

// ---- variants ----

// A set "Button" with Size=Small (80 wide) and Size=Large (120 wide), each with a "Label" text.
struct VariantStore : Store {
  std::string small, large, smallLabel, largeLabel, set;
  VariantStore() {
    small = add(NodeType::component, page, {{"name", "Small"}, {"width", 80}, {"height", 30}});
    smallLabel = add(NodeType::text, small, {{"name", "Label"}, {"characters", "Small"}});
    large = add(NodeType::component, page, {{"name", "Large"}, {"width", 120}, {"height", 40}});
    largeLabel = add(NodeType::text, large, {{"name", "Label"}, {"characters", "Large"}});
    // The axis values are matched to the components by position: the first record describes small,
    // the second large.
    ComponentSetResult made = createComponentSet(doc, {small, large},
                                                 {Value(Record{{"Size", "Small"}}), Value(Record{{"Size", "Large"}})}, "Button");
    doc.apply(made.ops);
    set = made.setId;
  }
  // Setting the property records the choice, and the materialising pass that follows swaps in the
  // content of the matching variant. The first step must be applied before the second reads the
  // instance.
  void choose(const std::string& instance, const Value& size) {
    doc.apply(setInstanceProperty(doc, instance, "Size", size));
    doc.apply(materializeInstance(doc, instance));
  }
};

TEST(Variants, SetIsBuiltAroundItsMembers) {
  VariantStore s;
  EXPECT_TRUE(isComponentSet(s.doc, s.set));
  EXPECT_TRUE(isVariantMember(s.doc, s.large));
  // A member can be asked for its set, which other code relies on when it is handed a variant and
  // not the set.
  EXPECT_EQ(variantSetOf(s.doc, s.small), s.set);
  const Node& set = s.at(s.set);
  // The widest member is 120, with 16 of padding on both sides.
  EXPECT_EQ(set.number(Field::width), 152);
  // 16 above, then 30 + 16 for the small variant and 40 + 16 for the large one, 118 in total. The
  // large variant therefore starts at 16 + 46 = 62.
  EXPECT_EQ(set.number(Field::height), 16 + 46 + 56);
  EXPECT_EQ(s.at(s.large).number(Field::y), 62);
  std::vector<VariantAxis> axes = variantAxes(s.doc, s.set);
  ASSERT_EQ(axes.size(), 1u);
  // Options are listed in member order, not alphabetically.
  EXPECT_EQ(axes[0].second, (std::vector<std::string>{"Small", "Large"}));
  EXPECT_EQ(messageOf([&] { createComponentSet(s.doc, {s.small}, {Value(Record{{"Size", "S"}})}); }),
            "A component set needs at least two variants.");
  EXPECT_EQ(messageOf([&] {
              // Members have to agree on their axes, otherwise some combinations could not be
              // compared. The message counts variants from 1.
              createComponentSet(s.doc, {s.small, s.large},
                                 {Value(Record{{"Size", "S"}}), Value(Record{{"Tone", "Dark"}})});
            }),
            "Variant 2 defines axes (Tone) but the first defines (Size). Every variant must define the same axes.");
}

TEST(Variants, SwitchingAdoptsTheMemberFollowsItsBoxAndKeepsMatchingOverrides) {
  VariantStore s;
  std::string kept = s.place(s.small, s.page);
  std::string resized = s.place(s.small, s.page, 0, 100);
  // Placing a member links the instance to the set, not to the variant. Which variant is shown
  // depends on the property value, so switching never changes the link.
  EXPECT_EQ(s.at(kept).text(Field::componentId), s.set);
  // A width other than the variant's own 80 counts as the user's choice. It survives the switch,
  // while the untouched instance follows from 80 to 120.
  s.doc.apply({Operation::set(resized, "width", 95)});
  s.doc.apply(setOverride(s.doc, kept, kept + "~" + s.smallLabel, "characters", "Buy"));
  s.choose(kept, "Large");
  s.choose(resized, "Large");
  EXPECT_EQ(s.at(kept).children, std::vector<std::string>{kept + "~" + s.largeLabel});
  // The two labels have different ids but the same name, so the typed text moves to the large
  // variant's label. The other instance has no override and shows that variant's own text.
  EXPECT_EQ(s.at(kept + "~" + s.largeLabel).text(Field::characters), "Buy");
  EXPECT_EQ(s.at(kept).number(Field::width), 120);
  EXPECT_EQ(s.at(resized).number(Field::width), 95);
  EXPECT_EQ(s.at(resized + "~" + s.largeLabel).text(Field::characters), "Large");
  EXPECT_EQ(messageOf([&] { setInstanceProperty(s.doc, kept, "Size", "Huge"); }),
            "\"Huge\" is not a value of \"Size\". Options: Small, Large.");
  EXPECT_EQ(messageOf([&] { setInstanceProperty(s.doc, kept, "Tone", "Dark"); }),
            "\"Button\" has no property called \"Tone\". It has: Size.");
}

TEST(Variants, NoMemberCarryingTheValue) {
  VariantStore s;
  // An option that no member carries (the set's options were widened by hand).
  Value properties = s.at(s.set).get(Field::properties);
  List widened = properties.asList();
  // Adds an option by hand, since the set otherwise offers the values its members carry. This
  // separates a value that is not an option from one that is offered but has no variant behind it.
  widened.set(0, withMember(widened[0], "options", Value(List{"Small", "Large", "Huge"})));
  s.doc.apply({Operation::set(s.set, "properties", Value(widened))});
  std::string instance = s.place(s.set, s.page);
  // "Huge" now passes the option check, so the refusal must come from the search for a member. Its
  // message lists what the variants really have.
  EXPECT_EQ(messageOf([&] { setInstanceProperty(s.doc, instance, "Size", "Huge"); }),
            "No variant of \"Button\" has Size=Huge. Its variants have: Small, Large.");
}

TEST(Variants, ResolvingPicksTheBestScoringMember) {
  VariantStore s;
  EXPECT_EQ(resolveVariant(s.doc, s.set, Value(Record{{"Size", "Large"}}))->id, s.large);
  // No member matches "Other", so the first one is used instead of returning nothing. An instance
  // with an outdated value can still be drawn.
  EXPECT_EQ(resolveVariant(s.doc, s.set, Value(Record{{"Size", "Other"}}))->id, s.small);
  // The defaults are read from the large member, so its own axis value is expected and not that of
  // the first variant.
  Value defaults = defaultPropertyValues(s.doc, s.large);
  EXPECT_EQ(defaults["Size"].asString(), "Large");
}

TEST(Variants, NamesParseFormatAndInfer) {
  // Pieces that are not a full name and value pair are skipped: "broken" has no equals sign and
  // "=Empty" has no axis name.
  EXPECT_EQ(parseVariantName("Size=Large, broken, =Empty"), Value(Record{{"Size", "Large"}}));
  EXPECT_EQ(formatVariantName(Value(Record{{"Size", "Large"}, {"Tone", "Dark"}})), "Size=Large, Tone=Dark");
  std::vector<Value> inferred = inferAxisValues({"Size=S", "Size=L"});
  EXPECT_EQ(inferred[1], Value(Record{{"Size", "L"}}));
  // One name without an equals sign is enough for it to need a made-up axis, so "Primary" becomes
  // the value of "Property 1".
  std::vector<Value> single = inferAxisValues({"Primary", "Size=L"});
  EXPECT_EQ(single[0], Value(Record{{"Property 1", "Primary"}}));
  EXPECT_EQ(messageOf([&] { inferAxisValues({"Size=S", "Size=S"}); }),
            "Two of these components would be the same variant (Size=S). Rename one of them — a set cannot hold two "
            "variants at the same values, because nothing could ever select the second.");
}

TEST(Variants, RenamingAddsAxesAndRefusesDuplicates) {
  VariantStore s;
  // The new name mentions an axis the set does not have yet. The set gains it, and the other
  // member gets the value "Default", because the members of a set must share the same axes.
  RenameVariantResult renamed = renameVariant(s.doc, s.large, "Size=Large, Tone=Dark");
  EXPECT_EQ(renamed.addedAxes, std::vector<std::string>{"Tone"});
  // Has to be applied before the second rename, because the clash there is with the name the small
  // variant has just received.
  s.doc.apply(renamed.ops);
  EXPECT_EQ(s.at(s.small).name(), "Size=Small, Tone=Default");
  EXPECT_EQ(s.at(s.set).get(Field::properties).size(), 2u);
  EXPECT_EQ(messageOf([&] { renameVariant(s.doc, s.large, "Size=Small, Tone=Default"); }),
            "That would make two variants the same (Size=Small, Tone=Default) — \"Size=Small, Tone=Default\" already has "
            "those values. A set cannot hold two variants at the same coordinates, because nothing could ever select the "
            "second.");
}

TEST(Variants, RequiredStatesAreReportedAndBadListsIgnored) {
  VariantStore s;
  // Terms are kept as a list and not as a record keyed by axis, so that a test can repeat an axis,
  // which one of the bad lists needs.
  auto state = [](std::vector<std::pair<const char*, const char*>> pairs) {
    List terms;
    for (auto [axis, value] : pairs) terms.push_back(Value(Record{{"axis", axis}, {"value", value}}));
    return Value(std::move(terms));
  };
  // Three outcomes in turn: "Large" matches a member once its spaces are trimmed, "Huge" names a
  // known axis but no member, and "Tone" is an axis the set does not have.
  Value states(List{state({{"Size", " Large "}}), state({{"Size", "Huge"}}), state({{"Tone", "Dark"}})});
  s.doc.apply({Operation::set(s.set, "requiredVariantStates", states)});
  std::vector<RequiredStateReport> reports = checkRequiredVariantStates(s.doc, s.set);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].key, "Size=Large");
  EXPECT_EQ(reports[0].status, "present");
  EXPECT_EQ(reports[1].status, "missing");
  EXPECT_EQ(reports[2].status, "unsupported");
  struct Case {
    Value list;
    const char* why;
  };
  // Reading takes just the list and no document, so these are rejected for their form alone,
  // whatever the axes of a set may be.
  std::vector<Case> bad = {{Value(List{state({{"Size", "L"}}), state({{"Size", "L"}})}), "two equal states"},
                           {Value(List{state({{"Size", "L"}, {"Size", "S"}})}), "repeated axis"},
                           {Value(List{state({{"Size", ""}})}), "empty value"},
                           {Value(List{state({{"Size", "a\tb"}})}), "control character"},
                           {Value(List{Value(List{})}), "no terms"}};
  for (const auto& c : bad) EXPECT_FALSE(readRequiredVariantStates(c.list)) << c.why;
  // A single variant is not a set, so it has no states to report.
  EXPECT_TRUE(checkRequiredVariantStates(s.doc, s.small).empty());
}

TEST(Components, ExposedNestedInstancesAreOfferedOnTheOuterInstance) {
  ButtonStore s;
  s.defineLabelProperty();
  std::string card = s.add(NodeType::component, s.page, {{"name", "Card"}, {"width", 200}, {"height", 100}});
  std::string nested = s.place(s.button, card);
  EXPECT_EQ(exposingComponentOf(s.doc, nested)->id, card);
  EXPECT_FALSE(isExposed(s.doc, nested));
  // Exposure is set on the instance inside Card before Card is placed, so the outer instance is
  // created with it.
  s.doc.apply(setExposedOps(s.doc, nested, true));
  EXPECT_TRUE(isExposed(s.doc, nested));
  std::string outer = s.place(card, s.page, 0, 200);
  // The offered id is the derived copy inside the outer instance, the one a user would edit, and
  // not the original in Card.
  EXPECT_EQ(exposedNestedInstances(s.doc, outer), std::vector<std::string>{outer + "~" + nested});
}

TEST(Components, LiteralTextRefreshTouchesOnlyUnoverriddenTexts) {
  ButtonStore s;
  s.defineLabelProperty();
  std::string plain = s.place(s.button, s.page);
  std::string typed = s.place(s.button, s.page, 0, 100);
  s.doc.apply(setOverride(s.doc, typed, typed + "~" + s.label, "characters", "Mine"));
  // Writes the values with a bare operation, which leaves the label texts behind them. That gives
  // the refresh something to do.
  for (const auto& id : {plain, typed}) s.doc.apply({Operation::set(id, "propertyValues", Value(Record{{"label", "Send"}}))});
  std::vector<Operation> plainOps = materializeLiteralTextProperties(s.doc, plain);
  // One operation, for the label. The other instance has the same property value, but its typed
  // text takes precedence and must not be overwritten.
  ASSERT_EQ(plainOps.size(), 1u);
  EXPECT_EQ(plainOps[0].value.asString(), "Send");
  EXPECT_TRUE(materializeLiteralTextProperties(s.doc, typed).empty());
}

TEST(Variants, UsesAreFoundAcrossTheSetAndFiltered) {
  VariantStore s;
  std::string small1 = s.place(s.small, s.page);
  std::string large1 = s.place(s.large, s.page, 0, 100);
  std::string hidden = s.place(s.small, s.page, 0, 200);
  s.doc.apply({Operation::set(hidden, "visible", false)});
  std::string card = s.add(NodeType::component, s.page, {{"name", "Card"}});
  // This use is part of another component's definition. It is left out of the rows and counted in
  // excludedDefinitions instead.
  s.place(s.small, card);
  InstanceQuery query;
  // Asking for one member finds uses across its whole set, which is why the large instance is
  // returned too. The hidden instance is not among the rows.
  query.componentId = s.small;
  InstanceQueryResult all = queryInstanceUses(s.doc, query);
  ASSERT_EQ(all.rows.size(), 2u);
  EXPECT_EQ(all.rows[0].instanceId, small1);
  // The row names the variant in use, although the instance itself is linked to the set.
  EXPECT_EQ(all.rows[1].componentId, s.large);
  EXPECT_EQ(all.excludedDefinitions, 1u);
  query.variantValues = Value(Record{{"Size", "Large"}});
  InstanceQueryResult large = queryInstanceUses(s.doc, query);
  ASSERT_EQ(large.rows.size(), 1u);
  EXPECT_EQ(large.rows[0].instanceId, large1);
  // Clears the filter so that two uses match again; with a limit of 1, the result must say that it
  // was cut short.
  query.variantValues = Value();
  query.limit = 1;
  EXPECT_TRUE(queryInstanceUses(s.doc, query).truncated);
}

// ---- property sources ----

TEST(PropertySources, StoreRefusesBadSources) {
  // A well-formed variable reference, so that in the instance swap case the refusal can only come
  // from the property's type.
  Value variable = Value(Record{{"kind", "variable"},
                                {"ref", Value(Record{{"key", "k"}, {"path", "colors/primary"}})},
                                {"fallback", "x"}});
  struct Case {
    Value property;
    std::string message;
  };
  std::vector<Case> cases = {
      {Value(Record{{"id", "p"}, {"name", "Label"}, {"type", "text"}, {"defaultValue", 3}}), "Incompatible value for Label."},
      {Value(Record{{"id", "p"}, {"name", "On"}, {"type", "boolean"}, {"defaultValue", "yes"}}), "Incompatible value for On."},
      {Value(Record{{"id", "p"}, {"name", "Icon"}, {"type", "instance-swap"}, {"defaultValue", ""}, {"defaultBinding", variable}}),
       "Variables cannot drive Instance Swap."},
      {Value(Record{{"id", "p"}, {"name", "Size"}, {"type", "number"}, {"defaultValue", Value(Record{})}}),
       "Component property needs a finite typed literal or variable fallback."},
      {Value(Record{{"id", "p"}, {"name", "Label"}, {"type", "text"}, {"defaultValue", "a"},
                    {"defaultBinding", Value(Record{{"kind", "variable"}, {"ref", Value(Record{{"key", ""}, {"path", "p"}})}, {"fallback", "x"}})}}),
       "Invalid component property variable reference."},
  };
  for (const auto& c : cases) {
    Store s;
    // Created outside messageOf, so the refusal has to come from the insertion and not from
    // building the node.
    Node component = s.doc.make(NodeType::component, Record{{"properties", Value(List{c.property})}});
    EXPECT_EQ(messageOf([&] { s.doc.apply({Operation::insert(std::move(component), s.page)}); }), c.message);
    // Only the page remains: a refused insertion must not leave a half-added component behind.
    EXPECT_EQ(s.doc.size(), 1u);
  }
}

TEST(PropertySources, LoadingAFileWithAnIncompatibleDefaultFails) {
  Store s;
  std::string button = s.add(NodeType::component, s.page, {{"name", "Button"}});
  Value file = s.doc.toJSON();
  Value bad = Value(List{Value(Record{{"id", "p"}, {"name", "Caption"}, {"type", "text"}, {"defaultValue", 12}})});
  // The store would refuse this value, so it is written into the saved form. withMember returns a
  // changed copy, which means every level from the node up to the file has to be rebuilt.
  file = withMember(file, "nodes", withMember(file["nodes"], button, withMember(file["nodes"][button], "properties", bad)));
  EXPECT_EQ(messageOf([&] { KovraDocument::fromJSON(file); }), "Incompatible value for Caption.");
  Value saved = serialize(s.doc);
  const Value& stored = saved["document"]["nodes"][button];
  saved = withMember(saved, "document",
                     withMember(saved["document"], "nodes",
                                withMember(saved["document"]["nodes"], button, withMember(stored, "properties", bad))));
  // The same bad default is tried again through the text format, since loading from text must
  // apply the same check as loading from a value.
  EXPECT_EQ(messageOf([&] { deserialize(toJson(saved)); }), "Incompatible value for Caption.");
}

TEST(PropertySources, InstanceValuesAreCheckedAgainstTheirComponent) {
  ButtonStore s;
  s.defineLabelProperty();
  std::string instance = s.place(s.button, s.page);
  // The instance knows only the value 4; that it must be text follows from the property on its
  // component, so the store has to look there.
  EXPECT_EQ(messageOf([&] { s.doc.apply({Operation::set(instance, "propertyValues", Value(Record{{"label", 4}}))}); }),
            "Incompatible value for Label.");
  // Propagation also refreshes the instance whose property changed, so the label shows the new
  // text without a separate materialising call.
  applyWithPropagation(s.doc, setInstanceProperty(s.doc, instance, "label", "Send"));
  EXPECT_EQ(s.at(instance + "~" + s.label).text(Field::characters), "Send");
}

TEST(PropertySources, UnloadedVariableResolvesToItsFallback) {
  ButtonStore s;
  Value property(Record{{"id", "label"}, {"name", "Label"}, {"type", "text"}, {"defaultValue", "OK"}});
  std::string instance = s.place(s.button, s.page);
  Value variable(Record{{"kind", "variable"}, {"ref", Value(Record{{"key", "k"}, {"path", "copy/cta"}})}, {"fallback", "Buy"}});
  // A copy of the instance, so the variable can be given to it without going through the store or
  // affecting the second half of the test.
  Node probe = s.at(instance);
  probe.set(Field::propertyValues, Value(Record{{"label", variable}}));
  // The variable cannot be looked up, so its fallback is used and the status says so. The origin
  // is still the instance's own value, not the component's default.
  ResolvedProperty resolved = resolveProperty(s.doc, probe, property);
  EXPECT_EQ(resolved.value.asString(), "Buy");
  EXPECT_EQ(resolved.status, "fallback");
  EXPECT_EQ(resolved.message, "Variable source is not loaded.");
  EXPECT_EQ(resolved.origin, "override");
  // The stored instance has no value for the property, so the default applies and counts as
  // inherited.
  ResolvedProperty inherited = resolveProperty(s.doc, s.at(instance), property);
  EXPECT_EQ(inherited.value.asString(), "OK");
  EXPECT_EQ(inherited.origin, "inherited");
  EXPECT_EQ(inherited.status, "resolved");
}

TEST(PropertySources, DefinePropertyChecksItsTargets) {
  ButtonStore s;
  std::string outside = s.add(NodeType::rectangle, s.page);
  // Only builds the definition and never applies it, so the cases cannot influence one another.
  auto define = [&](Value property) { return messageOf([&] { defineProperty(s.doc, s.button, property); }); };
  // The label is a valid layer, but a number could drive several of its fields, so the field has
  // to be one of the listed ones.
  EXPECT_EQ(define(Value(Record{{"id", "w"}, {"type", "number"}, {"defaultValue", 1},
                                {"targets", Value(List{Value(Record{{"nodeId", Value(s.label)}, {"field", "rotation"}})})}})),
            "A number property has to say which field it drives. \"rotation\" is not one of: opacity, width, height, cornerRadius.");
  // The rectangle exists but lies on the page beside the component. This differs from the last
  // case, where no node has the id at all, and the messages keep the two apart.
  EXPECT_EQ(define(Value(Record{{"id", "v"}, {"type", "boolean"}, {"defaultValue", true},
                                {"targets", Value(List{Value(Record{{"nodeId", Value(outside)}})})}})),
            "Property target " + outside + " is not inside \"Button\". A property can only drive nodes belonging to its own component.");
  EXPECT_EQ(define(Value(Record{{"id", "v"}, {"type", "boolean"}, {"defaultValue", true},
                                {"targets", Value(List{Value(Record{{"nodeId", "gone"}})})}})),
            "Property target gone does not exist.");
}

}  // namespace
