/*
 * Turns a command buffer back into text for tests, one line per command, and keeps a log of what a
 * drawing host was asked to do. decodeCommands walks two separate streams, words and numbers, and
 * lets the operand letters from shapeOf decide which stream supplies each operand. TraceHost::run
 * appends those lines to events, where the measuring and pixel calls also record themselves, so
 * the log keeps the order between batches and direct calls. The measuring and reading calls answer
 * with fixed formulas, not real drawing, which makes results predictable.
 */
#include "command-trace.hpp"

#include <cstdio>
#include <stdexcept>

namespace kovra::testing {
namespace {

struct OpShape {
  const char* name;
  // One letter per operand in table order: w word, s string, n number, b byte offset whose
  // length is the two words before it × 4, d a dash list (count word, offset, segments).
  const char* operands;
};

// The letters must follow the order in which operands were written. One letter too many or too few
// shifts every later read, so the error may only show up at a later command or at the leftover
// check.
OpShape shapeOf(CommandOp op) {
  switch (op) {
    case CommandOp::surface: return {"surface", "w"};
    case CommandOp::resize: return {"resize", "ww"};
    case CommandOp::save: return {"save", ""};
    case CommandOp::restore: return {"restore", ""};
    case CommandOp::transform: return {"transform", "nnnnnn"};
    case CommandOp::alpha: return {"alpha", "n"};
    case CommandOp::composite: return {"composite", "w"};
    case CommandOp::smoothing: return {"smoothing", "ww"};
    case CommandOp::fillColour: return {"fillColour", "s"};
    case CommandOp::strokeColour: return {"strokeColour", "s"};
    case CommandOp::fillPaint: return {"fillPaint", "w"};
    case CommandOp::strokePaint: return {"strokePaint", "w"};
    case CommandOp::linearGradient: return {"linearGradient", "wnnnn"};
    case CommandOp::radialGradient: return {"radialGradient", "wnnnnnn"};
    case CommandOp::conicGradient: return {"conicGradient", "wnnn"};
    case CommandOp::colourStop: return {"colourStop", "wns"};
    case CommandOp::pattern: return {"pattern", "www"};
    case CommandOp::patternTransform: return {"patternTransform", "wnnnnnn"};
    case CommandOp::beginPath: return {"beginPath", ""};
    case CommandOp::moveTo: return {"moveTo", "nn"};
    case CommandOp::lineTo: return {"lineTo", "nn"};
    case CommandOp::bezierCurveTo: return {"bezierCurveTo", "nnnnnn"};
    case CommandOp::arc: return {"arc", "nnnnnw"};
    case CommandOp::ellipse: return {"ellipse", "nnnnnnnw"};
    case CommandOp::rect: return {"rect", "nnnn"};
    case CommandOp::closePath: return {"closePath", ""};
    case CommandOp::fill: return {"fill", "w"};
    case CommandOp::stroke: return {"stroke", ""};
    case CommandOp::clip: return {"clip", "w"};
    case CommandOp::lineWidth: return {"lineWidth", "n"};
    case CommandOp::lineCap: return {"lineCap", "w"};
    case CommandOp::lineJoin: return {"lineJoin", "w"};
    case CommandOp::miterLimit: return {"miterLimit", "n"};
    case CommandOp::lineDash: return {"lineDash", "d"};
    case CommandOp::fillRect: return {"fillRect", "nnnn"};
    case CommandOp::strokeRect: return {"strokeRect", "nnnn"};
    case CommandOp::clearRect: return {"clearRect", "nnnn"};
    case CommandOp::drawImage: return {"drawImage", "wnnnnnnnn"};
    case CommandOp::shadow: return {"shadow", "snnn"};
    case CommandOp::blurFilter: return {"blurFilter", "n"};
    // The two words ahead of b are the width and height that b multiplies, so they must stay
    // directly before it among the w operands.
    case CommandOp::putImageData: return {"putImageData", "wwbnn"};
    case CommandOp::font: return {"font", "s"};
    case CommandOp::letterSpacing: return {"letterSpacing", "n"};
    case CommandOp::fillText: return {"fillText", "snn"};
    case CommandOp::createSurface: return {"createSurface", "wwww"};
    case CommandOp::createImage: return {"createImage", "wwwb"};
    case CommandOp::release: return {"release", "w"};
  }
  // Reached when a word read as an opcode matches no case, since the cast in decodeCommands checks
  // nothing.
  throw std::runtime_error("Unknown opcode " + std::to_string(static_cast<std::uint32_t>(op)) + ".");
}

std::string numberText(double value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 1.0 prints as 1 and 0.1234567 as
  // 0.123457. Values that differ only beyond that give the same trace line.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::vector<std::string> decodeCommands(const CommandBuffer& buffer) {
  const auto& words = buffer.words();
  const auto& numbers = buffer.numbers();
  // One cursor per stream. They advance independently, because a command may take words, numbers
  // or both.
  std::size_t w = 0, n = 0;
  auto nextWord = [&] {
    if (w >= words.size()) throw std::runtime_error("A command runs past the words.");
    return words[w++];
  };
  auto nextNumber = [&] {
    if (n >= numbers.size()) throw std::runtime_error("A command runs past the numbers.");
    return numbers[n++];
  };
  std::vector<std::string> lines;
  // Words alone drive the loop, since each command starts with an opcode word. Leftover words are
  // therefore read as another command, while leftover numbers need the check after the loop.
  while (w < words.size()) {
    OpShape shape = shapeOf(static_cast<CommandOp>(nextWord()));
    std::string line = shape.name;
    // Holds this command's w operands only. String indices, byte offsets and dash counts stay out,
    // so the last two entries are the size that b needs.
    std::vector<std::uint32_t> lineWords;
    for (const char* kind = shape.operands; *kind != 0; ++kind) {
      line += ' ';
      switch (*kind) {
        case 'w':
          lineWords.push_back(nextWord());
          line += std::to_string(lineWords.back());
          break;
        case 'n': line += numberText(nextNumber()); break;
        case 's': {
          std::uint32_t index = nextWord();
          if (index >= buffer.stringEnds().size()) throw std::runtime_error("A string index is out of range.");
          line += "'" + std::string(stringAt(buffer, index)) + "'";
          break;
        }
        case 'b': {
          std::size_t offset = nextWord();
          // For createImage with words 7 2 3 0 the last two w operands are 2 and 3, so the size is
          // 2 × 3 × 4 = 24 bytes and the line ends in "@0:24".
          std::size_t size = std::size_t{lineWords[lineWords.size() - 2]} * lineWords.back() * 4;
          if (offset + size > buffer.byteArea().size()) throw std::runtime_error("Pixel data runs past the bytes.");
          line += "@" + std::to_string(offset) + ":" + std::to_string(size);
          break;
        }
        case 'd': {
          std::uint32_t count = nextWord();
          line += "[";
          // The offset comes before the segments in the stream but is printed after them: count 2
          // with numbers 1 4 2 gives "lineDash [4 2] 1".
          double offset = nextNumber();
          for (std::uint32_t i = 0; i < count; ++i) line += (i ? " " : "") + numberText(nextNumber());
          line += "] " + numberText(offset);
          break;
        }
      }
    }
    lines.push_back(std::move(line));
  }
  if (n != numbers.size()) throw std::runtime_error("Numbers are left over after the last command.");
  return lines;
}

void TraceHost::run(const CommandBuffer& commands) noexcept {
  // Recorded before decoding, so a batch that fails still has its size here.
  batchWords.push_back(commands.words().size());
  try {
    // decodeCommands returns only once the whole batch has decoded, so a failing batch adds none
    // of its lines, just the closing "--".
    for (auto& line : decodeCommands(commands)) events.push_back(std::move(line));
  } catch (const std::exception& e) {
    // An exception leaving a noexcept function would end the process, so the error is kept for the
    // test to check. A later good batch does not clear it; a later bad one replaces the message.
    failed = true;
    failure = e.what();
  }
  events.push_back("--");
}

double TraceHost::measureTextWidth(std::uint32_t surface, std::string_view text) {
  events.push_back("measureWidth " + std::to_string(surface) + " '" + std::string(text) + "'");
  // Seven units per byte, not per character: "abc" measures 21, and a two-byte UTF-8 letter counts
  // as 14.
  return 7.0 * static_cast<double>(text.size());
}

double TraceHost::measureTextAscent(std::uint32_t surface, std::string_view text) {
  events.push_back("measureAscent " + std::to_string(surface) + " '" + std::string(text) + "'");
  return 11;
}

void TraceHost::readPixels(std::uint32_t surface, int x, int y, int width, int height, std::uint8_t* out) {
  events.push_back("readPixels " + std::to_string(surface) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(width) + " " + std::to_string(height));
  // The caller's buffer must hold width × height × 4 bytes. As 251 shares no factor with 4, the
  // pattern meets a pixel boundary again only after 251 pixels, which helps to show up misplaced
  // rows.
  for (int i = 0; i < width * height * 4; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
}

}  // namespace kovra::testing
