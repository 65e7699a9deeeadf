#pragma once
// Image paints as the renderer draws them: colour adjustments on pixels, the key the
// adjusted copy is cached under, the crop drawing uses, and the pattern transform that
// places an image in a node's box for a scale mode, crop and quarter turns.

#include <kovra/canvas/drawing-surface.hpp>
#include <kovra/document-model/geometry.hpp>
#include <kovra/document-model/paint.hpp>
#include <kovra/document-model/value.hpp>

#include <string>

namespace kovra {

/// Applies the seven adjustments of the record (missing ones count as 0) to every pixel, in
/// order: exposure, contrast, saturation, temperature, tint, highlights and shadows, then
/// clamps to 0..255. Alpha is left alone.
void adjustPixels(RgbaPixels& pixels, const Value& adjustments);

/// The seven adjustments rounded to three decimals and joined by commas.
std::string adjustmentKey(const Value& adjustments);

/// The crop rectangle drawing uses (non-finite values replaced, sizes at least 0.001).
CropRect effectiveCrop(const Value& crop) noexcept;

/// The matrix from image pixels to the box for the paint's scale mode ("tile", "crop",
/// "stretch", "fit", "fill" and anything else as "fill"), crop and rotation in quarter turns.
Matrix imagePatternMatrix(const Value& paint, double imageWidth, double imageHeight, double boxWidth,
                          double boxHeight);

}  // namespace kovra
