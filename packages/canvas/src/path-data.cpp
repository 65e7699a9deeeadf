/*
 * Converts SVG path text to a Path and back. parsePathData first splits the whole text into
 * tokens, then reads command by command, making coordinates absolute and quadratic curves cubic.
 * The current point, subpath start, last control point and previous command pass from one command
 * to the next, so each new command has to keep them up to date. Input that doesn't fit ends the
 * parse and the commands read before it are kept. pathToSvgData writes absolute commands with
 * rounded numbers.
 */
#include "kovra/canvas/path-data.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kovra/document-model/json.hpp"

namespace kovra {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A letter or other token uses letterValue and a number uses value. Characters of kind other are
// kept so that the parser stops at them instead of reading past.
struct Token {
  enum Kind : unsigned char { letter, number, other } kind;
  char letterValue = 0;
  double value = 0;
};

// Length of the number token at text[i], or 0 when none starts there.
std::size_t numberLength(std::string_view text, std::size_t i) {
  std::size_t n = text.size(), j = i;
  if (j < n && text[j] == '-') ++j;
  std::size_t intStart = j;
  while (j < n && isDigit(text[j])) ++j;
  std::size_t intEnd = j;
  // A point belongs to the number only when a digit follows. So "1.5.5" splits into 1.5 and .5,
  // and "10-20" into 10 and -20.
  if (j < n && text[j] == '.' && j + 1 < n && isDigit(text[j + 1])) {
    ++j;
    while (j < n && isDigit(text[j])) ++j;
  } else if (intEnd == intStart) {
    return 0;
  }
  if (j < n && (text[j] == 'e' || text[j] == 'E')) {
    // The exponent is read ahead with k and accepted only if it has digits; otherwise the "e" is
    // left to become a letter token.
    std::size_t k = j + 1;
    if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < n && isDigit(text[k])) {
      while (k < n && isDigit(text[k])) ++k;
      j = k;
    }
  }
  return j - i;
}

double readNumber(std::string_view text) {
  // strtod needs a terminated buffer; tokens are short, so a stack buffer serves.
  char buffer[64];
  std::string heap;
  const char* start;
  // The strict comparison leaves room for the terminator: 63 characters fit, 64 go to the heap
  // string, which is declared outside the branch so that start stays valid.
  if (text.size() < sizeof buffer) {
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    start = buffer;
  } else {
    heap.assign(text);
    start = heap.c_str();
  }
  return std::strtod(start, nullptr);
}

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  tokens.reserve(text.size() / 2 + 1);
  std::size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (isLetter(c)) {
      tokens.push_back({Token::letter, c, 0});
      ++i;
    } else if (std::size_t length = numberLength(text, i)) {
      tokens.push_back({Token::number, 0, readNumber(text.substr(i, length))});
      i += length;
    } else if (isSpace(c) || c == ',') {
      ++i;
    } else {
      tokens.push_back({Token::other, c, 0});
      ++i;
    }
  }
  return tokens;
}

int argumentCount(char command) {
  // Setting bit 0x20 turns an ASCII capital into its small letter. The largest count, 7, is also
  // the size of args in parsePathData.
  switch (command | 0x20) {
    case 'm':
    case 'l':
    case 't':
      return 2;
    case 'h':
    case 'v':
      return 1;
    case 'c':
      return 6;
    case 's':
    case 'q':
      return 4;
    case 'a':
      return 7;
    case 'z':
      return 0;
    default:
      return -1;
  }
}

}  // namespace

Path parsePathData(std::string_view data) {
  std::vector<Token> tokens = tokenize(data);
  Path path;
  PathPoint current, start, lastControl;
  char previous = 0;
  std::size_t i = 0;
  double args[7];
  while (i < tokens.size()) {
    char command;
    if (tokens[i].kind == Token::letter) {
      command = tokens[i].letterValue;
      ++i;
    } else {
      // Numbers without a letter repeat the previous command. After a close that must stop,
      // because a command with no arguments would consume no token and the loop would never end.
      if (previous == 0 || (previous | 0x20) == 'z') break;
      // Further pairs after a move are lines, so "M0 0 10 0" is a move followed by a line to
      // (10,0).
      command = previous == 'M' ? 'L' : previous == 'm' ? 'l' : previous;
    }
    int count = argumentCount(command);
    if (count < 0) break;
    bool complete = true;
    for (int k = 0; k < count; ++k) {
      // All arguments are checked before anything is drawn, so a cut-off command adds nothing. A
      // number too large for a double reads as infinity and is refused too.
      if (i + k >= tokens.size() || tokens[i + k].kind != Token::number || !std::isfinite(tokens[i + k].value)) {
        complete = false;
        break;
      }
      args[k] = tokens[i + k].value;
    }
    if (!complete) break;
    i += count;
    bool relative = command >= 'a';
    // The offset is the point before the command and serves all its pairs, so in "c" both controls
    // and the end are measured from the same place.
    double ox = relative ? current.x : 0, oy = relative ? current.y : 0;
    char kind = char(command | 0x20);
    char previousKind = char(previous | 0x20);
    switch (kind) {
      case 'm':
        current = start = {args[0] + ox, args[1] + oy};
        path.moveTo(current.x, current.y);
        break;
      case 'l':
        current = {args[0] + ox, args[1] + oy};
        path.lineTo(current.x, current.y);
        break;
      case 'h':
        current.x = args[0] + ox;
        // The full point is stored although only x was given, so the segment's end is known
        // without looking back.
        path.points.push_back(current);
        path.verbs.push_back(PathVerb::horizontal);
        break;
      case 'v':
        current.y = args[0] + oy;
        path.points.push_back(current);
        path.verbs.push_back(PathVerb::vertical);
        break;
      case 'c':
        path.cubicTo(args[0] + ox, args[1] + oy, args[2] + ox, args[3] + oy, args[4] + ox, args[5] + oy);
        lastControl = {args[2] + ox, args[3] + oy};
        current = {args[4] + ox, args[5] + oy};
        break;
      case 's': {
        PathPoint first = current;
        // The first control mirrors the last one only after another cubic. With current (10,0) and
        // last control (8,5) it is (12,-5); otherwise it is the current point.
        if (previousKind == 'c' || previousKind == 's')
          first = {2 * current.x - lastControl.x, 2 * current.y - lastControl.y};
        path.cubicTo(first.x, first.y, args[0] + ox, args[1] + oy, args[2] + ox, args[3] + oy);
        lastControl = {args[0] + ox, args[1] + oy};
        current = {args[2] + ox, args[3] + oy};
        break;
      }
      case 'q':
      case 't': {
        PathPoint q;
        PathPoint end;
        if (kind == 'q') {
          q = {args[0] + ox, args[1] + oy};
          end = {args[2] + ox, args[3] + oy};
        } else {
          q = (previousKind == 'q' || previousKind == 't')
                  ? PathPoint{2 * current.x - lastControl.x, 2 * current.y - lastControl.y}
                  : current;
          end = {args[0] + ox, args[1] + oy};
        }
        // A quadratic equals the cubic whose controls lie two thirds of the way from each end to
        // q. From (0,0) to (6,0) with q = (3,6) they are (2,4) and (4,4).
        path.cubicTo(current.x + 2.0 / 3.0 * (q.x - current.x), current.y + 2.0 / 3.0 * (q.y - current.y),
                     end.x + 2.0 / 3.0 * (q.x - end.x), end.y + 2.0 / 3.0 * (q.y - end.y), end.x, end.y);
        // The quadratic's own control is kept, not a cubic one, since a following "t" mirrors it.
        lastControl = q;
        current = end;
        break;
      }
      case 'a':
        // Only the end point takes the relative offset; radii, rotation and flags are used as
        // given.
        current = {args[5] + ox, args[6] + oy};
        path.arcTo(args[0], args[1], args[2], args[3] != 0, args[4] != 0, current.x, current.y);
        break;
      case 'z':
        path.close();
        // The pen returns to the subpath's start, so a relative command after the close is
        // measured from there.
        current = start;
        break;
    }
    previous = command;
  }
  return path;
}

namespace {

void appendRounded(std::string& out, double value, double scale) {
  out += ' ';
  // Infinity and NaN have no form in path data, so 0 is written and the number of arguments stays
  // right.
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  // Halves round upwards: with scale 10, 0.25 gives 0.3 and -0.25 gives -0.2.
  double rounded = std::floor(value * scale + 0.5) / scale;
  // Beyond the range where scaling is exact the value is already as precise as it prints.
  if (!std::isfinite(rounded)) rounded = value;
  appendNumber(out, rounded == 0 ? 0.0 : rounded);
}

}  // namespace

std::string pathToSvgData(const Path& path, int precision) {
  std::string out;
  out.reserve(path.points.size() * 12 + path.verbs.size() * 2);
  // A precision of 2 gives scale 100, which keeps two decimals.
  double scale = std::pow(10.0, precision);
  forEachCommand(path, [&](const PathCommandView& command) {
    if (!out.empty()) out += ' ';
    const PathPoint* p = command.pts;
    switch (command.verb) {
      case PathVerb::move:
      case PathVerb::line:
        out += command.verb == PathVerb::move ? 'M' : 'L';
        appendRounded(out, p[0].x, scale);
        appendRounded(out, p[0].y, scale);
        break;
      case PathVerb::horizontal:
        out += 'H';
        appendRounded(out, p[0].x, scale);
        break;
      case PathVerb::vertical:
        out += 'V';
        appendRounded(out, p[0].y, scale);
        break;
      case PathVerb::cubic:
        out += 'C';
        for (int k = 0; k < 3; ++k) {
          appendRounded(out, p[k].x, scale);
          appendRounded(out, p[k].y, scale);
        }
        break;
      case PathVerb::arc: {
        // The arc's radii, rotation and flags are worked out from the command by arc(), while its
        // end point is the third stored point.
        ArcParameters arc = command.arc();
        out += 'A';
        appendRounded(out, arc.rx, scale);
        appendRounded(out, arc.ry, scale);
        appendRounded(out, arc.rotation, scale);
        out += arc.largeArc ? " 1" : " 0";
        out += arc.sweep ? " 1" : " 0";
        appendRounded(out, p[2].x, scale);
        appendRounded(out, p[2].y, scale);
        break;
      }
      case PathVerb::close:
        out += 'Z';
        break;
    }
  });
  return out;
}

}  // namespace kovra
