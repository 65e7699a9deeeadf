#pragma once
// The native drawing surface: a DrawingSurface on a Cairo image surface (native builds only).
//
// Pixels are kept premultiplied in Cairo's ARGB32 format (RGB24 for a surface without alpha,
// which stays opaque: clearing it gives opaque black, as on a canvas without alpha); read them
// back as straight RGBA with getImageData(0, 0, width(), height()).
//
// What Cairo lacks is built here, with canvas semantics:
// - compositing: every operation maps to the Cairo operator of the same name; plusLighter is
//   Cairo's ADD (the same sum, clamped), plusDarker, which Cairo has no operator for, is drawn
//   as multiply (the nearest darkening operator: white leaves the backdrop, black gives black);
// - global alpha: folded into colours and gradient stops, applied to images and patterns as a
//   paint-with-alpha under the shape;
// - conic gradients: evaluated per device pixel over the area a fill covers;
// - shadows and the blur filter: what is drawn goes to a layer first, blurred by three box
//   blurs approximating the Gaussian, the shadow tinted, offset and composited under it;
// - text: shaped by the text shaper that layout uses, and drawn as the outlines of the very
//   glyphs it placed (unhinted, as Cairo draws the same faces), so drawing and measuring agree.
//
// Surfaces made by createSurface share the text shaper and glyph cache of their parent.

#include <kovra/canvas/drawing-surface.hpp>
#include <kovra/canvas/text-shaping.hpp>

#include <memory>

namespace kovra {

/// A surface of width × height device pixels (negative sizes count as 0), transparent when
/// `alpha`, else opaque black. Text goes through `shaper`; without one, a shaper over the
/// system's fonts (fontconfig) is made when text is first measured or drawn.
std::unique_ptr<DrawingSurface> createCairoSurface(int width, int height, bool alpha = true,
                                                   std::shared_ptr<const TextShaper> shaper = {});

}  // namespace kovra
