#pragma once
// A font-free measure for layout tests: every code point advances fontSize / 2 plus the
// letter spacing, so a 20 px style gives 10 units per character.

#include <string>
#include <string_view>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/nodes.hpp"

namespace kovra::testing_text {

inline double halfEmWidth(std::string_view text, const Value& style) {
  double count = 0;
  for (unsigned char c : text) count += (c & 0xc0) != 0x80 ? 1 : 0;
  return count * (style["fontSize"].numberOr(16) / 2 + style["letterSpacing"].numberOr(0));
}

inline const FunctionMeasure& halfEm() {
  static const FunctionMeasure measure(halfEmWidth);
  return measure;
}

/// A text node from JSON fields; the style defaults to 20 px text on 30 px lines.
inline Node textNode(std::string_view json) {
  Value init = parseJson(json);
  Value style = mergeRecords(parseJson(R"({"fontSize": 20, "lineHeight": 30, "lineHeightUnit": "px"})"), init["style"]);
  return createNode("t", NodeType::text, withMember(init, "style", style));
}

inline std::string joinedLines(const std::vector<TextLine>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i].text;
  return out;
}

}  // namespace kovra::testing_text
