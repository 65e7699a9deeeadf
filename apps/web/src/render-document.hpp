#pragma once
// Draws one page of a document file onto a drawing surface: the file read, instances shown
// and auto layouts solved as the editor shows them, a scene graph built over the page, the
// page fitted into the canvas, and one frame of the 2D renderer with the page's decoded
// pictures (placeholders for the others).

#include <kovra/canvas/drawing-surface.hpp>
#include <kovra/document-model/value.hpp>

#include "decoded-images.hpp"

#include <memory>
#include <string_view>

namespace kovra::web {

/// The canvas in CSS pixels and its device pixel ratio.
struct CanvasSize {
  double width = 0;
  double height = 0;
  double dpr = 1;
};

/// Renders page `pageIndex` (0-based, in page order) and answers {page, x, y, zoom, items}:
/// the page id, the viewport that fits the page's visible top-level nodes with 16 pixels to
/// spare on every side (world point (wx, wy) is at CSS
/// pixel ((wx − x)·zoom, (wy − y)·zoom)) and the number of items drawn. Throws "The document
/// has no page <index>" for an index outside the page order, and the file reader's sentence
/// for text that is not a document.
Value renderDocument(std::shared_ptr<DrawingSurface> surface, std::string_view jsonText, int pageIndex,
                     const CanvasSize& size, const DecodedImages& images);

}  // namespace kovra::web
