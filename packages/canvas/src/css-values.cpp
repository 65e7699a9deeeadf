// Style-sheet values as drawing surfaces receive them from the renderer: colours (hex forms,
// rgb() and rgba(), a few names) and canvas font strings, the inverse of fontCss.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "css-values.hpp"

namespace kovra::css {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Only ASCII letters change, so the result does not depend on the locale and the bytes of UTF-8
// text pass through as they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Upper-case digits are not recognised, because parseColour lowers the text before it gets here;
// -1 marks a character that is no hex digit.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Rgba> parseHexDigits(std::string_view digits) {
  std::array<int, 8> values{};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    values[i] = hexDigit(digits[i]);
    if (values[i] < 0) return std::nullopt;
  }
  // In the short forms one digit stands for a doubled pair, and d * 17 equals d * 16 + d: "8"
  // gives 136 / 255, the same as "88". The long forms join digits 2i and 2i + 1.
  auto channel = [&](std::size_t i) {
    if (digits.size() <= 4) return (values[i] * 17) / 255.0;
    return (values[2 * i] * 16 + values[2 * i + 1]) / 255.0;
  };
  switch (digits.size()) {
    case 3:
    case 6:
      return Rgba{channel(0), channel(1), channel(2), 1};
    case 4:
    case 8:
      return Rgba{channel(0), channel(1), channel(2), channel(3)};
    // Lengths such as 5 or 7 fit no form, so "#12345" is refused although each of its digits is
    // valid.
    default:
      return std::nullopt;
  }
}

std::optional<double> number(std::string_view text) {
  // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  // The whole text must be consumed, so "12px" fails at the "p". Empty text needs its own test
  // because strtod stops at its end too, and the finite test refuses "inf" and "nan", which strtod
  // reads.
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// A number with an optional "%": a percentage is scaled so that 100% gives `full`.
std::optional<double> parseComponent(std::string_view text, double full) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  bool percent = text.back() == '%';
  // The sign has to go first, as number() refuses trailing characters. "50%" then gives 127.5 for
  // a full value of 255 and 0.5 for a full value of 1.
  if (percent) text.remove_suffix(1);
  std::optional<double> value = number(text);
  if (!value) return std::nullopt;
  return percent ? *value / 100 * full : *value;
}

std::optional<Rgba> parseFunction(std::string_view inner) {
  // Commas, spaces and one "/" before the alpha all separate components.
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  std::size_t start = 0;
  bool slash = false;
  // The index runs one past the end, where a made-up comma closes the last component.
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    bool end = i == inner.size();
    char c = end ? ',' : inner[i];
    if (c == ',' || c == '/' || isSpace(c)) {
      // Neighbouring separators have nothing between them and add no component, so the comma and
      // space in "1, 2" make a single break.
      if (i > start) {
        if (count == 4) return std::nullopt;
        parts[count++] = inner.substr(start, i - start);
      }
      if (c == '/') {
        // The component before the slash is already stored at this point, so "1 2 3/0.5" arrives
        // with a count of 3. A second slash, or one in any other place, is refused.
        if (slash || count != 3) return std::nullopt;
        slash = true;
      }
      start = i + 1;
    }
  }
  // A slash must be followed by an alpha: "1 2 3/" ends with three components and is refused,
  // while "1 2 3" is complete and keeps the alpha of 1 set below.
  if (count < 3 || (slash && count != 4)) return std::nullopt;
  Rgba colour{0, 0, 0, 1};
  double* channels[] = {&colour.r, &colour.g, &colour.b};
  // Numbers out of range are clamped rather than refused: 300 gives 1 and -5 gives 0.
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<double> value = parseComponent(parts[i], 255);
    if (!value) return std::nullopt;
    *channels[i] = std::clamp(*value, 0.0, 255.0) / 255;
  }
  if (count == 4) {
    std::optional<double> alpha = parseComponent(parts[3], 1);
    if (!alpha) return std::nullopt;
    colour.a = std::clamp(*alpha, 0.0, 1.0);
  }
  return colour;
}

struct NamedColour {
  std::string_view name;
  unsigned rgb;
};

// Names must be written in lower case, since parseColour compares them with lowered text; each
// value is packed as 0xrrggbb.
constexpr NamedColour NAMED_COLOURS[] = {
    {"black", 0x000000},   {"white", 0xffffff},  {"red", 0xff0000},    {"green", 0x008000},
    {"lime", 0x00ff00},    {"blue", 0x0000ff},   {"yellow", 0xffff00}, {"cyan", 0x00ffff},
    {"aqua", 0x00ffff},    {"magenta", 0xff00ff}, {"fuchsia", 0xff00ff}, {"gray", 0x808080},
    {"grey", 0x808080},    {"silver", 0xc0c0c0}, {"maroon", 0x800000}, {"navy", 0x000080},
    {"olive", 0x808000},   {"purple", 0x800080}, {"teal", 0x008080},   {"orange", 0xffa500},
};

/// "16px", "12pt" or "16px/1.2": the size in pixels.
std::optional<double> fontSize(std::string_view token) {
  token = token.substr(0, token.find('/'));
  std::string unit = lowered(token.size() >= 2 ? token.substr(token.size() - 2) : token);
  // A point is 4/3 of a pixel, so "12pt" gives 16. A scale of 0 marks an unknown unit.
  double scale = unit == "px" ? 1 : unit == "pt" ? 4.0 / 3 : 0;
  if (scale == 0) return std::nullopt;
  // Only a token ending in a known two-letter unit gets this far, so size() - 2 cannot wrap below
  // zero. A bare "px" leaves empty text, which number() refuses.
  std::optional<double> value = number(token.substr(0, token.size() - 2));
  if (!value || *value < 0) return std::nullopt;
  return *value * scale;
}

// Splits at commas outside quotes and drops the quotes: "Foo, Bar", serif gives the two names Foo,
// Bar and serif. Entries that are blank after trimming are left out.
std::vector<std::string> families(std::string_view list) {
  std::vector<std::string> names;
  std::string current;
  char quote = 0;
  auto finish = [&] {
    std::string_view name = trimmed(current);
    if (!name.empty()) names.emplace_back(name);
    current.clear();
  };
  for (char c : list) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      finish();
    } else {
      current += c;
    }
  }
  // The last name has no comma after it and must be closed here.
  finish();
  return names;
}

}  // namespace

std::optional<Rgba> parseColour(std::string_view text) noexcept {
  try {
    std::string value = lowered(trimmed(text));
    if (value.empty()) return std::nullopt;
    if (value.front() == '#') return parseHexDigits(std::string_view(value).substr(1));
    if (value == "transparent") return Rgba{0, 0, 0, 0};
    for (const NamedColour& named : NAMED_COLOURS) {
      if (named.name == value) {
        return Rgba{((named.rgb >> 16) & 0xff) / 255.0, ((named.rgb >> 8) & 0xff) / 255.0, (named.rgb & 0xff) / 255.0,
                    1};
      }
    }
    std::string_view view(value);
    std::size_t open = view.find('(');
    if (open == std::string_view::npos || view.back() != ')') return std::nullopt;
    std::string_view name = trimmed(view.substr(0, open));
    if (name != "rgb" && name != "rgba") return std::nullopt;
    // The inner text lies between the brackets: for "rgb(1,2,3)" open is 3 and the size 10, so
    // five characters from index 4 are passed on.
    return parseFunction(view.substr(open + 1, view.size() - open - 2));
  } catch (...) {
    return std::nullopt;  // out of memory copying a colour string: treat as unparsable
  }
}


// Reads words until one is a size, which ends the loop; a word that is neither a known keyword, a
// weight nor a size fails the whole string. When a kind of keyword is repeated, the later one
// wins.
std::optional<FontRequest> parseFont(std::string_view text) {
  FontRequest request;
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && isSpace(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !isSpace(text[end])) ++end;
    // The text ran out before a size was found.
    if (end == at) return std::nullopt;
    std::string_view token = text.substr(at, end - at);
    std::string word = lowered(token);
    at = end;
    if (word == "italic" || word == "oblique") {
      request.italic = true;
    } else if (word == "normal" || word == "small-caps" || word.find("condensed") != std::string::npos ||
               word.find("expanded") != std::string::npos) {
      // Keywords that change nothing a shaper is asked for.
    } else if (word == "bold" || word == "bolder") {
      request.weight = 700;
    } else if (word == "lighter") {
      request.weight = 300;
    } else if (std::optional<double> weight = number(word)) {
      // A bare number is a weight. Sizes do not end up here, because number() must consume the
      // whole word and stops at the unit of "16px".
      if (*weight < 1 || *weight > 1000) return std::nullopt;
      request.weight = *weight;
    } else if (std::optional<double> size = fontSize(word)) {
      request.size = *size;
      break;
    } else {
      return std::nullopt;
    }
  }
  // What follows the size token is passed on unsplit, so family names keep their inner spaces and
  // their case.
  request.families = families(text.substr(at));
  if (request.families.empty()) return std::nullopt;
  return request;
}

}  // namespace kovra::css
