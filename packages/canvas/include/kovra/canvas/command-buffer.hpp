#pragma once
// A compact list of drawing commands for a 2D canvas context that lives elsewhere (the
// browser's), sent over in batches: one call into the other side per batch instead of one
// per drawing call.
//
// Layout of one batch (apps/web/shell/canvas-commands.js decodes it, and documents the same):
// - words: u32. Each command is its opcode followed by its word operands, in the order the
//   table below gives; u32 values, handles, enum values, string indices and counts.
// - numbers: f64. Each command's number operands, consumed in order.
// - strings: a table of UTF-8 strings, each used by its index: `text` holds them end to end,
//   `stringEnds[i]` is where string i ends in `text` (it starts where string i - 1 ends).
//   Equal strings share one index within a batch.
// - bytes: pixel data (straight RGBA, rows top to bottom); a command names the offset of its
//   data, whose length follows from its width and height.
// Every batch starts with surface 0 (the page's canvas) as the target of drawing commands;
// `surface` changes the target. Handles name off-screen surfaces, gradients, patterns and
// images in one numbering per device, never reused; 0 is the page's canvas.
//
// Opcodes (W: word operand, N: number operand, S: string index, H: handle):
//   surface     W:H                 draw on surface H from here on
//   resize      W:width W:height    resets the surface's contents and state
//   save, restore
//   transform   N:a b c d e f       setTransform
//   alpha       N:alpha
//   composite   W:CompositeOperation
//   smoothing   W:enabled W:highQuality
//   fillColour, strokeColour        S:colour
//   fillPaint, strokePaint          W:H of a gradient or pattern
//   linearGradient   W:H N:x0 y0 x1 y1
//   radialGradient   W:H N:x0 y0 r0 x1 y1 r1
//   conicGradient    W:H N:startAngle x y
//   colourStop       W:H N:offset S:colour
//   pattern          W:H W:source H W:repeat
//   patternTransform W:H N:a b c d e f
//   beginPath, closePath, stroke
//   moveTo, lineTo   N:x y
//   bezierCurveTo    N:x1 y1 x2 y2 x y
//   arc              N:x y radius start end W:counterClockwise
//   ellipse          N:x y radiusX radiusY rotation start end W:counterClockwise
//   rect, fillRect, strokeRect, clearRect   N:x y width height
//   fill, clip       W:FillRule
//   lineWidth, miterLimit   N:value
//   lineCap          W:LineCap
//   lineJoin         W:LineJoin
//   lineDash         W:count N:offset N:segment × count
//   drawImage        W:source H N:sx sy sw sh dx dy dw dh
//   shadow           S:colour N:blur offsetX offsetY
//   blurFilter       N:sigma (0: none)
//   putImageData     W:width W:height W:byte offset N:x y
//   font             S:css font
//   letterSpacing    N:pixels
//   fillText         S:text N:x y
//   createSurface    W:H W:width W:height W:alpha
//   createImage      W:H W:width W:height W:byte offset
//   release          W:H                 the handle is no longer used
// Enum values are the declaration order of the enums in drawing-surface.hpp, from 0.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kovra {

enum class CommandOp : std::uint32_t {
  surface = 1,
  resize,
  save,
  restore,
  transform,
  alpha,
  composite,
  smoothing,
  fillColour,
  strokeColour,
  fillPaint,
  strokePaint,
  linearGradient,
  radialGradient,
  conicGradient,
  colourStop,
  pattern,
  patternTransform,
  beginPath,
  moveTo,
  lineTo,
  bezierCurveTo,
  arc,
  ellipse,
  rect,
  closePath,
  fill,
  stroke,
  clip,
  lineWidth,
  lineCap,
  lineJoin,
  miterLimit,
  lineDash,
  fillRect,
  strokeRect,
  clearRect,
  drawImage,
  shadow,
  blurFilter,
  putImageData,
  font,
  letterSpacing,
  fillText,
  createSurface,
  createImage,
  release,
};

/// One batch of commands being written. Default construction allocates nothing; clear()
/// keeps every allocation, so a steady stream of frames allocates nothing either.
class CommandBuffer {
 public:
  void op(CommandOp op) { words_.push_back(static_cast<std::uint32_t>(op)); }
  void word(std::uint32_t value) { words_.push_back(value); }
  void number(double value) { numbers_.push_back(value); }
  /// Writes the index of the string, adding it to the table the first time in this batch.
  void string(std::string_view value);
  /// Appends the bytes to the byte area and writes their offset.
  void bytes(const std::uint8_t* data, std::size_t size);

  bool empty() const noexcept { return words_.empty(); }
  /// Forgets every command and string; keeps the allocations.
  void clear() noexcept;

  const std::vector<std::uint32_t>& words() const noexcept { return words_; }
  const std::vector<double>& numbers() const noexcept { return numbers_; }
  const std::vector<std::uint8_t>& text() const noexcept { return text_; }
  const std::vector<std::uint32_t>& stringEnds() const noexcept { return stringEnds_; }
  const std::vector<std::uint8_t>& byteArea() const noexcept { return bytes_; }

 private:
  std::vector<std::uint32_t> words_;
  std::vector<double> numbers_;
  std::vector<std::uint8_t> text_;
  std::vector<std::uint32_t> stringEnds_;
  std::vector<std::uint8_t> bytes_;
  // Open addressing over the table itself: slot = string index + 1, 0 when empty; the
  // size is a power of two, at least twice the number of strings. A map of std::string
  // keys cost a third of the surface's time in a repaint of 10,000 coloured items.
  std::vector<std::uint32_t> stringSlots_;

  void growStringSlots();
};

/// String i of a batch's table.
std::string_view stringAt(const CommandBuffer& buffer, std::uint32_t index);

}  // namespace kovra
