/*
 * Works out list levels and markers for the paragraphs of a text node. listParagraphs splits the
 * text at line feeds and reads each paragraph's list settings from the run style at its start.
 * listLevels returns just the levels, while listMarkers walks the same sequence with one counter
 * per level. Both results hold one entry per paragraph, so they share indexes.
 */
#include "kovra/document-model/text-lists.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "kovra/document-model/text.hpp"

namespace kovra {

namespace {

enum class ListKind { none, bullet, number };

struct ListParagraph {
  ListKind kind = ListKind::none;
  int level = 0;
};

/// The list kind and level of every paragraph, in order.
std::vector<ListParagraph> listParagraphs(const Node& node) {
  std::string_view text = node.text(Field::characters);
  std::vector<ListParagraph> paragraphs;
  std::size_t start = 0;  // UTF-16 offset of the current paragraph
  std::size_t byte = 0;
  // Text ending in a line feed yields a last empty paragraph, and empty text yields one paragraph.
  while (true) {
    std::size_t feed = text.find('\n', byte);
    std::size_t end = start + utf16Length(text.substr(byte, feed == std::string_view::npos ? feed : feed - byte));
    ListParagraph paragraph;
    // An empty paragraph has no unit of its own, so it takes the style of the line feed before it.
    // For "a\n" the second paragraph starts at 2 and reads offset 1. An empty first paragraph has
    // neither and stays outside any list.
    if (end > start || start > 0) {
      Value style = runStyleAt(node, end > start ? start : start - 1);
      std::string_view kind = style["list"].asString();
      if (kind == "bullet" || kind == "number") {
        paragraph.kind = kind == "bullet" ? ListKind::bullet : ListKind::number;
        double level = style["listLevel"].numberOr(0);
        // The level later indexes the counters, so it must be finite and clamped before the cast:
        // 2.7 becomes 2 and -1 becomes 0.
        if (std::isfinite(level)) {
          paragraph.level = static_cast<int>(std::clamp(std::floor(level), 0.0, double(MAX_LIST_LEVEL)));
        }
      }
    }
    paragraphs.push_back(paragraph);
    if (feed == std::string_view::npos) break;
    start = end + 1;
    byte = feed + 1;
  }
  return paragraphs;
}

// Counts in base 26 without a zero digit, hence the minus one: 26 gives "z", and 28 gives "b",
// then "a" in front, so "ab".
std::string letters(int count) {
  std::string text;
  for (; count > 0; count = (count - 1) / 26) text.insert(text.begin(), static_cast<char>('a' + (count - 1) % 26));
  return text;
}

// Greedy from the largest value; the subtractive pairs in the table make 14 "xiv".
std::string roman(int count) {
  struct Numeral {
    int value;
    std::string_view text;
  };
  constexpr std::array<Numeral, 13> NUMERALS = {{{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                 {90, "xc"}, {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"},
                                                 {5, "v"}, {4, "iv"}, {1, "i"}}};
  std::string text;
  for (const Numeral& numeral : NUMERALS) {
    for (; count >= numeral.value; count -= numeral.value) text += numeral.text;
  }
  return text;
}

std::string numberMarker(int count, int level) {
  switch (level % 3) {
    case 0: return std::to_string(count) + ".";
    case 1: return letters(count) + ".";
    default: return roman(count) + ".";
  }
}

constexpr std::array<std::string_view, 3> BULLETS = {"\u2022", "\u25e6", "\u25aa"};

}  // namespace

std::vector<int> listLevels(const Node& node) {
  std::vector<int> levels;
  for (const ListParagraph& paragraph : listParagraphs(node)) levels.push_back(paragraph.level);
  return levels;
}

std::vector<std::optional<std::string>> listMarkers(const Node& node) {
  std::array<int, MAX_LIST_LEVEL + 1> counters{};
  std::vector<std::optional<std::string>> markers;
  for (const ListParagraph& paragraph : listParagraphs(node)) {
    auto level = static_cast<std::size_t>(paragraph.level);
    // Deeper counters restart under each new item: numbered levels 0, 1, 1, 0, 1 give "1.", "a.",
    // "b.", "2.", "a.".
    std::fill(counters.begin() + static_cast<std::ptrdiff_t>(level) + 1, counters.end(), 0);
    if (paragraph.kind == ListKind::number) {
      markers.emplace_back(numberMarker(++counters[level], paragraph.level));
      continue;
    }
    // A bullet ends numbering at its own level but keeps shallower counts. A paragraph outside any
    // list has level 0, so it ends all numbering.
    counters[level] = 0;
    if (paragraph.kind == ListKind::bullet) {
      markers.emplace_back(std::string(BULLETS[level % BULLETS.size()]));
    } else {
      markers.emplace_back(std::nullopt);
    }
  }
  return markers;
}

}  // namespace kovra
