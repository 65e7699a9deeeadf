#pragma once
// The browser backend (wasm builds only): a command surface (command-surface.hpp) whose host
// is the page's JavaScript. The page installs the decoder of apps/web/shell/canvas-commands.js
// on the module (`installCanvasCommands(module)`), attaches a canvas to it
// (`module.kovraCanvas.attach(canvas)`, which returns the canvas id), and the module draws on
// that canvas through the surface made here. Batches reach the page synchronously; the page
// shows what was drawn once the surface is flushed and control returns to it.

#include <kovra/canvas/command-surface.hpp>

#include <memory>

namespace kovra {

/// The surface of an attached canvas, of the canvas's current size; one at a time per canvas
/// (the surface keeps the context's state on its side too). Throws "No canvas is attached
/// with the id <id>" when the page has none with that id (or no decoder installed), and "The
/// canvas <id> already has a drawing surface" while another surface of it is alive.
std::shared_ptr<CommandSurface> createBrowserSurface(int canvasId);

}  // namespace kovra
