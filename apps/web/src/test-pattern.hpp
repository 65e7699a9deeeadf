#pragma once
// A hand-made drawing that exercises each kind of drawing call at a known place, so that a
// browser test can check the pixels of a real canvas (apps/web/tests/browser-test.mjs lists
// them). Needs a surface of at least 320 × 240 pixels.

#include <kovra/canvas/drawing-surface.hpp>
#include <kovra/document-model/value.hpp>

namespace kovra::web {

/// Draws the pattern and answers with what the surface said back: {readBack: [r, g, b, a] of
/// the pixel (40, 30), textWidth, transform: [a..f] after the last restore, canBlur}.
Value drawTestPattern(DrawingSurface& surface);

}  // namespace kovra::web
