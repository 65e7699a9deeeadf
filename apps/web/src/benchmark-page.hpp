#pragma once
// The browser benchmark's page: 10,000 rectangles filling a 1920 × 1080 canvas at zoom 1
// (100 × 100 rectangles of 16 × 8 every 19.2 × 10.8, each filled, every fourth stroked),
// the same page the native frame cache benchmark repaints on Cairo.

#include <kovra/canvas/command-surface.hpp>
#include <kovra/document-model/value.hpp>

#include <memory>

namespace kovra::web {

/// Builds the page, draws one frame to warm up, then `frames` full repaints, each ended by
/// reading one pixel back so that the browser rasterises it within the frame. Answers
/// {msPerFrame, drawn}.
Value renderBenchmarkPage(std::shared_ptr<CommandSurface> surface, int frames);

}  // namespace kovra::web
