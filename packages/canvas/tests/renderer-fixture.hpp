#pragma once
// Draw items built by hand for renderer tests: each node gets a world transform (its x, y
// and rotation), its world bounds and an item, kept at stable addresses; a recording surface
// and a renderer over it at a chosen size, zoom and pixel density.

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/document-model/json.hpp"
#include "recording-surface.hpp"

namespace kovra::testing {

struct RendererFixture {
  std::deque<Node> nodes;
  std::deque<Matrix> worlds;
  std::deque<Rectangle> bounds;
  std::deque<DrawItem> items;
  std::shared_ptr<RecordingSurface> surface;
  std::unique_ptr<Canvas2DRenderer> renderer;
  Viewport viewport;
  RenderOptions options;

  explicit RendererFixture(double width = 200, double height = 200, double dpr = 1, RecordingOptions surfaceOptions = {},
                           RendererOptions rendererOptions = {}) {
    surface = std::make_shared<RecordingSurface>(1, 1, surfaceOptions);
    renderer = std::make_unique<Canvas2DRenderer>(surface, std::move(rendererOptions));
    renderer->resize(width, height, dpr);
    viewport.resize(width, height, dpr);
  }

  /// A node from JSON fields; its world transform is its x, y and rotation (degrees).
  DrawItem& add(const char* type, const char* json, double opacity = 1, std::vector<std::string> clipChain = {}) {
    Node node = createNode("n" + std::to_string(nodes.size() + 1), type, parseJson(json));
    double angle = node.number(Field::rotation) * DEG_TO_RAD;
    Matrix world{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), node.number(Field::x),
                 node.number(Field::y)};
    return addWithWorld(std::move(node), world, opacity, std::move(clipChain));
  }

  DrawItem& addWithWorld(Node node, const Matrix& world, double opacity = 1, std::vector<std::string> clipChain = {}) {
    nodes.push_back(std::move(node));
    worlds.push_back(world);
    bounds.push_back(transformedBounds(world, nodes.back().number(Field::width), nodes.back().number(Field::height)));
    DrawItem item;
    item.id = nodes.back().id;
    item.node = &nodes.back();
    item.world = &worlds.back();
    item.bounds = &bounds.back();
    item.opacity = opacity;
    item.depth = 1;
    item.clipChain = std::move(clipChain);
    item.epoch = 1;
    items.push_back(std::move(item));
    return items.back();
  }

  /// Changes a field of an item's node, as the store and scene would (new value, new epoch).
  void set(DrawItem& item, const char* key, const char* json) {
    const_cast<Node*>(item.node)->set(key, parseJson(json));  // the fixture owns the node
    ++item.epoch;
  }

  void zoom(double z, double x = 0, double y = 0) { viewport.setState(ViewportPatch{x, y, z, {}, {}}); }

  DrawItems list() const {
    DrawItems out;
    for (const DrawItem& item : items) out.push_back(&item);
    return out;
  }

  /// Renders every item and returns the recorded lines of that frame.
  const std::vector<std::string>& render() {
    surface->clearLines();
    renderer->render(list(), viewport, options);
    return surface->lines();
  }
};

}  // namespace kovra::testing
