/*
 * Defines the default field values of every node type. A template starts with the base fields
 * shared by all types, then a switch on the type adds its own fields or replaces a base default.
 * TemplateBuilder records for each field that it is present, its default and its place in the
 * order. The templates are built together on the first call of templateFor, which then hands out
 * references into that one table.
 */
#include "node-templates.hpp"

#include <cmath>

namespace kovra {

// Builds a new Value on each call, so a caller may change the result without affecting the
// templates. Frames, components and instances start from this record.
Value defaultAutoLayout() {
  return Record{{"mode", "none"},          {"gap", 0},
                {"gapCross", 0},           {"paddingTop", 0},
                {"paddingRight", 0},       {"paddingBottom", 0},
                {"paddingLeft", 0},        {"alignItems", "start"},
                {"justifyContent", "start"}, {"columns", 2},
                {"gridRows", 0},           {"reverse", false},
                {"strokesTakeSpace", false}, {"alignContent", "start"}};
}

// Part of the base fields, so each node type carries it, whether or not it has a layout of its
// own.
Value defaultLayoutChild() {
  return Record{{"widthMode", "fixed"}, {"heightMode", "fixed"}, {"grow", 0},
                {"alignSelf", nullptr}, {"absolute", false},     {"minWidth", nullptr},
                {"maxWidth", nullptr},  {"minHeight", nullptr},  {"maxHeight", nullptr}};
}

// The line height of 24 is in px, as its unit field says, not a multiple of the font size of 16.
Value defaultTextStyle() {
  return Record{{"fontFamily", "Inter"}, {"fontWeight", 400},          {"fontSize", 16},
                {"lineHeight", 24},      {"lineHeightUnit", "px"},     {"letterSpacing", 0},
                {"decoration", "none"},  {"textCase", "original"},     {"italic", false},
                {"tokenId", nullptr}};
}

Value defaultConstraints() { return Record{{"horizontal", "left"}, {"vertical", "top"}}; }

namespace detail {
namespace {

Value emptyList() { return Value(List()); }
Value emptyRecord() { return Value(Record()); }
// Four entries, one for each corner, even while they are equal.
Value zeroCorners() { return Value(List{0, 0, 0, 0}); }

Value neutralAdjustments() {
  return Record{{"exposure", 0}, {"contrast", 0}, {"saturation", 0}, {"temperature", 0},
                {"tint", 0},     {"highlights", 0}, {"shadows", 0}};
}

// Collects the fields of one template. The arrays present and defaults are indexed by the numeric
// value of Field, while order lists the fields as they were first added.
class TemplateBuilder {
 public:
  explicit TemplateBuilder(NodeType type) { result_.type = type; }
  TemplateBuilder& add(Field field, Value value) {
    auto index = static_cast<std::size_t>(field);
    // Adding a field again replaces its default but keeps its first place in the order and does
    // not list it twice. A line's height thus changes from 100 to 0 and stays right after width.
    if (!result_.present[index]) result_.order.push_back(field);
    result_.present[index] = true;
    result_.defaults[index] = std::move(value);
    return *this;
  }
  // Moves the result out, so the builder is not to be used afterwards.
  NodeTemplate build() { return std::move(result_); }

 private:
  NodeTemplate result_;
};

// Must run before the type's own fields are added: the last value added wins, so the other way
// round these would overwrite a line's or a text's height. The type is needed just for the default
// name.
void addBaseFields(TemplateBuilder& builder, NodeType type) {
  builder.add(Field::name, Value(defaultNameFor(type)))
      .add(Field::x, 0)
      .add(Field::y, 0)
      .add(Field::width, 100)
      .add(Field::height, 100)
      .add(Field::rotation, 0)
      .add(Field::originX, nullptr)
      .add(Field::originY, nullptr)
      .add(Field::visible, true)
      .add(Field::locked, false)
      .add(Field::opacity, 1)
      .add(Field::blendMode, "normal")
      .add(Field::flipH, false)
      .add(Field::flipV, false)
      .add(Field::isMask, false)
      .add(Field::scrollFixed, false)
      .add(Field::drag, nullptr)
      .add(Field::appear, nullptr)
      .add(Field::driver, nullptr)
      .add(Field::role, nullptr)
      .add(Field::tags, emptyList())
      .add(Field::fills, emptyList())
      .add(Field::strokes, emptyList())
      .add(Field::effects, emptyList())
      .add(Field::constraints, defaultConstraints())
      .add(Field::layoutChild, defaultLayoutChild())
      .add(Field::tokenBindings, emptyRecord())
      .add(Field::devStatus, nullptr)
      .add(Field::task, nullptr)
      .add(Field::decisions, emptyList())
      .add(Field::variableModes, emptyRecord())
      .add(Field::exportSettings, emptyList())
      .add(Field::votes, emptyList())
      .add(Field::connector, nullptr)
      .add(Field::motion, nullptr)
      .add(Field::reactions, emptyList())
      .add(Field::flowStart, nullptr)
      .add(Field::bindings, emptyRecord())
      .add(Field::pluginData, emptyRecord())
      .add(Field::semantic, nullptr);
}

// Adds the container's own layout and its grids. Frames, components and instances share it, so a
// change here reaches all three.
void addLayoutFields(TemplateBuilder& builder) {
  builder.add(Field::layout, defaultAutoLayout()).add(Field::layoutGrids, emptyList());
}

NodeTemplate buildTemplate(NodeType type) {
  TemplateBuilder builder(type);
  addBaseFields(builder, type);
  switch (type) {
    case NodeType::page:
      builder.add(Field::kind, "design")
          .add(Field::board, nullptr)
          .add(Field::docMeta, nullptr)
          .add(Field::prototypeDevice, nullptr)
          .add(Field::prototypeBackground, nullptr)
          .add(Field::library, false)
          .add(Field::tracker, false)
          .add(Field::sprints, emptyList())
          .add(Field::backgroundColor, "#f5f5f7")
          .add(Field::workshop, nullptr)
          .add(Field::meeting, nullptr)
          .add(Field::schedule, emptyList())
          .add(Field::timeline, nullptr)
          .add(Field::guides, Record{{"x", List()}, {"y", List()}})
          .add(Field::state, emptyList())
          .add(Field::data, emptyList());
      break;
    case NodeType::frame:
      builder.add(Field::scroll, "none")
          .add(Field::scrollSnap, false)
          .add(Field::clipsContent, true)
          .add(Field::cornerRadius, zeroCorners());
      addLayoutFields(builder);
      builder.add(Field::repeat, nullptr);
      break;
    case NodeType::rectangle:
      builder.add(Field::cornerRadius, zeroCorners());
      break;
    case NodeType::ellipse:
      // A start of 0 and a sweep of 2 * M_PI, about 6.283 radians, make a full turn, and an inner
      // radius of 0 leaves no hole.
      builder.add(Field::arcStart, 0).add(Field::arcSweep, 2 * M_PI).add(Field::innerRadius, 0);
      break;
    case NodeType::line:
      // Replaces the base height of 100, since a line has no extent across its direction.
      builder.add(Field::height, 0);
      break;
    case NodeType::polygon:
      builder.add(Field::pointCount, 3).add(Field::innerRadiusRatio, 1).add(Field::cornerRadius, zeroCorners());
      break;
    case NodeType::vector:
      builder.add(Field::paths, emptyList());
      break;
    case NodeType::text:
      builder.add(Field::characters, "")
          .add(Field::style, defaultTextStyle())
          .add(Field::runs, emptyList())
          .add(Field::alignH, "left")
          .add(Field::alignV, "top")
          .add(Field::autoResize, "height")
          .add(Field::localeKey, nullptr)
          .add(Field::block, nullptr)
          .add(Field::input, nullptr)
          .add(Field::truncate, false)
          .add(Field::maxLines, nullptr)
          .add(Field::height, 24);
      break;
    case NodeType::image:
      builder.add(Field::assetId, "")
          .add(Field::cornerRadius, zeroCorners())
          .add(Field::altText, "")
          .add(Field::scaleMode, "stretch")
          .add(Field::crop, nullptr)
          .add(Field::adjustments, neutralAdjustments())
          .add(Field::video, nullptr);
      break;
    case NodeType::component:
      builder.add(Field::description, "")
          .add(Field::documentationUrl, "")
          .add(Field::variantOf, nullptr)
          .add(Field::variantValues, emptyRecord())
          .add(Field::properties, emptyList())
          .add(Field::clipsContent, true)
          .add(Field::cornerRadius, zeroCorners());
      addLayoutFields(builder);
      builder.add(Field::repeat, nullptr)
          .add(Field::deprecated, false)
          .add(Field::library, nullptr)
          .add(Field::exposedInstances, emptyList());
      break;
    case NodeType::instance:
      builder.add(Field::componentId, "")
          .add(Field::propertyValues, emptyRecord())
          .add(Field::overrides, emptyRecord())
          .add(Field::detached, false)
          .add(Field::clipsContent, true)
          .add(Field::cornerRadius, zeroCorners());
      addLayoutFields(builder);
      break;
    // These types have the base fields alone. The switch has no default label, so a type without a
    // case would also end up with just the base fields, and compilers can warn about it.
    case NodeType::section:
    case NodeType::group:
    case NodeType::slice:
      break;
  }
  return builder.build();
}

}  // namespace

// Initialisation of the local static is thread-safe, so concurrent first calls build the table
// once. As the function is noexcept, an exception while building would end the program.
const NodeTemplate& templateFor(NodeType type) noexcept {
  // Built once and never changed afterwards: shared, immutable defaults.
  static const std::array<NodeTemplate, NODE_TYPE_COUNT> templates = [] {
    std::array<NodeTemplate, NODE_TYPE_COUNT> all;
    // The index is the numeric value of the type, so the NodeType values must run from 0 to
    // NODE_TYPE_COUNT - 1 without gaps.
    for (std::size_t i = 0; i < NODE_TYPE_COUNT; ++i) all[i] = buildTemplate(static_cast<NodeType>(i));
    return all;
  }();
  return templates[static_cast<std::size_t>(type)];
}

}  // namespace detail
}  // namespace kovra
