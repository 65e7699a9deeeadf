// Drawing an image onto the Cairo surface by moving pixel rows, when that gives exactly what
// Cairo would draw: the image at its own size, at a whole-pixel offset, fully opaque, with no
// shadow or filter, under a clip of whole-pixel rectangles. Presenting a frame and shifting a
// buffer by whole pixels then cost one pass over the pixels, with no copy of the source, even
// when a surface draws onto itself (rows are moved in the order that reads each before it is
// overwritten).

#include <cmath>
#include <cstring>

#include "drawing-surface-cairo-internal.hpp"

namespace kovra::cairo_backend {
namespace {

bool whole(double v) { return std::isfinite(v) && std::fabs(v) < 1e9 && v == std::floor(v); }

struct PixelBox {
  int x0, y0, x1, y1;
  bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
};

PixelBox meet(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

/// The clip as rectangles in device pixels, when it is made of whole-pixel rectangles.
bool clipBoxes(cairo_t* cr, std::vector<PixelBox>& boxes) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  bool ok = list->status == CAIRO_STATUS_SUCCESS;
  for (int i = 0; ok && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    ok = whole(r.x) && whole(r.y) && whole(r.width) && whole(r.height);
    if (ok) {
      boxes.push_back({static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.x + r.width),
                       static_cast<int>(r.y + r.height)});
    }
  }
  cairo_rectangle_list_destroy(list);
  return ok;
}

/// Copies the box of `to` from `from` read at (x - shiftX, y - shiftY), rows in an order that
/// is safe when both are the same surface.
void moveRows(cairo_surface_t* from, cairo_surface_t* to, const PixelBox& box, int shiftX, int shiftY, bool setAlpha) {
  unsigned char* in = cairo_image_surface_get_data(from);
  unsigned char* out = cairo_image_surface_get_data(to);
  const int inStride = cairo_image_surface_get_stride(from), outStride = cairo_image_surface_get_stride(to);
  const auto bytes = static_cast<std::size_t>(box.x1 - box.x0) * 4;
  const bool upwards = from == to && shiftY > 0;
  for (int i = 0; i < box.y1 - box.y0; ++i) {
    const int y = upwards ? box.y1 - 1 - i : box.y0 + i;
    auto* target = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outStride) + box.x0;
    const auto* source =
        reinterpret_cast<const std::uint32_t*>(in + static_cast<std::ptrdiff_t>(y - shiftY) * inStride) +
        (box.x0 - shiftX);
    std::memmove(target, source, bytes);
    if (setAlpha) {
      for (int x = 0; x < box.x1 - box.x0; ++x) target[x] |= 0xff000000u;
    }
  }
}

}  // namespace

bool CairoSurface::blitPixels(cairo_surface_t* image, double x0, double y0, double dx, double dy, double dw,
                              double dh) {
  if (state_.globalAlpha != 1 || state_.shadow.visible() || state_.blurSigma > 0) return false;
  const Matrix& m = state_.transform;
  if (m.a != 1 || m.b != 0 || m.c != 0 || m.d != 1) return false;
  const double left = dx + m.e, top = dy + m.f;
  if (!whole(left) || !whole(top) || !whole(dw) || !whole(dh) || !whole(x0) || !whole(y0)) return false;
  const cairo_format_t from = cairo_image_surface_get_format(image), to = cairo_image_surface_get_format(surface_);
  if ((from != CAIRO_FORMAT_ARGB32 && from != CAIRO_FORMAT_RGB24) || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) {
    return false;
  }
  // Over an opaque image is a copy; a copy also clears what the clip holds outside the image,
  // so it is taken here only when the image covers the whole clip.
  const bool copy = state_.operation == CompositeOperation::copy;
  if (!copy && !(state_.operation == CompositeOperation::sourceOver && from == CAIRO_FORMAT_RGB24)) return false;
  std::vector<PixelBox> boxes;
  if (!clipBoxes(cr_, boxes)) return false;
  const PixelBox surfaceBox{0, 0, width_, height_};
  const PixelBox drawn = meet(surfaceBox, {static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + dw),
                                           static_cast<int>(top + dh)});
  // On the same surface one box's writes could land on what another box reads.
  if (image == surface_ && boxes.size() > 1) return false;
  for (PixelBox& box : boxes) {
    box = meet(box, surfaceBox);
    const PixelBox part = meet(box, drawn);
    if (copy && !box.empty() && (part.x0 != box.x0 || part.y0 != box.y0 || part.x1 != box.x1 || part.y1 != box.y1)) {
      return false;
    }
  }
  const int shiftX = static_cast<int>(left - x0), shiftY = static_cast<int>(top - y0);
  cairo_surface_flush(image);
  cairo_surface_flush(surface_);
  // Clip rectangles do not overlap, so each pixel is written once.
  for (const PixelBox& box : boxes) {
    const PixelBox part = meet(box, drawn);
    if (part.empty()) continue;
    moveRows(image, surface_, part, shiftX, shiftY, from == CAIRO_FORMAT_RGB24 && to == CAIRO_FORMAT_ARGB32);
    cairo_surface_mark_dirty_rectangle(surface_, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
  }
  return true;
}

}  // namespace kovra::cairo_backend
