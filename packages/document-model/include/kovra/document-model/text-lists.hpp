#pragma once
// List paragraphs of text nodes: levels and the markers drawn before them.
//
// Paragraphs are the ranges between line feeds. A paragraph is a list item when the run
// style at its first character (for an empty paragraph, at the line feed before it) sets
// `list` to "bullet" or "number"; its level is that style's `listLevel` (absent: 0).
// A first paragraph that is empty has no character to carry a mark and is never a list item.

#include <optional>
#include <string>
#include <vector>

#include "kovra/document-model/nodes.hpp"

namespace kovra {

/// The deepest list level; levels run 0..MAX_LIST_LEVEL.
inline constexpr int MAX_LIST_LEVEL = 4;

/// One level per paragraph: the list level of a list item, 0 for other paragraphs.
std::vector<int> listLevels(const Node& node);

/// One marker per paragraph, nothing for paragraphs that are not list items.
/// Numbered items count per level: an item at level n continues the count of level n and
/// clears the counts of deeper levels; a bullet or a plain paragraph (level 0) clears its
/// own level's count too. Numbers are written "1." at levels 0 and 3, "a." (… "z.", "aa.")
/// at levels 1 and 4 and "i." at level 2. Bullets are "•", "◦", "▪" for levels 0, 1, 2 and
/// repeat from there.
std::vector<std::optional<std::string>> listMarkers(const Node& node);

}  // namespace kovra
