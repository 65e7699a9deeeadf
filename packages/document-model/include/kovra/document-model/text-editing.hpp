#pragma once
// Text editing operations: what typing, deleting, styling and list or link formatting do to
// a text node, as operations for the caller to commit.
//
// Every function here is pure: it reads the node (`characters`, `style`, `runs`) and
// returns `set` operations plus the caret or selection after the edit and, for edits that
// may merge with the previous one in History, a coalescing key. Offsets are UTF-16 offsets
// into `characters` (see text.hpp). Graphemes and words come from segmentation.hpp.
//
// Runs follow one rule when text is replaced: a run absorbs an insertion only when the
// insertion lies strictly inside it or replaces part of it, so typing at the very start or
// end of a bold run gives text in the base style.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/ops.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

// ---- selections ----

struct TextSelection {
  std::size_t anchor = 0;
  std::size_t focus = 0;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

inline bool collapsed(const TextSelection& s) noexcept { return s.anchor == s.focus; }
inline std::size_t selectionStart(const TextSelection& s) noexcept { return s.anchor < s.focus ? s.anchor : s.focus; }
inline std::size_t selectionEnd(const TextSelection& s) noexcept { return s.anchor < s.focus ? s.focus : s.anchor; }
inline TextSelection caret(std::size_t offset) noexcept { return {offset, offset}; }
std::string selectedText(std::string_view text, const TextSelection& selection);
/// Both ends clamped to the text length.
TextSelection clampSelection(std::string_view text, const TextSelection& selection);

// ---- boundaries and caret movement ----

enum class TextGranularity { character, word };

std::vector<std::size_t> graphemeBoundaries(std::string_view text);
std::size_t nextGrapheme(std::string_view text, std::size_t offset);
std::size_t previousGrapheme(std::string_view text, std::size_t offset);
/// Skips non-word characters, then word characters (a word character is a letter, a number or "_").
std::size_t nextWordBoundary(std::string_view text, std::size_t offset);
std::size_t previousWordBoundary(std::string_view text, std::size_t offset);
/// Ends of the line (between line feeds) holding offset.
std::size_t lineStart(std::string_view text, std::size_t offset);
std::size_t lineEnd(std::string_view text, std::size_t offset);

struct TextRange {
  std::size_t start = 0;  // end exclusive
  std::size_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};
/// The word around offset; with no word character there, the run of other characters
/// that are not line feeds.
TextRange wordAt(std::string_view text, std::size_t offset);
TextRange lineAt(std::string_view text, std::size_t offset);

struct MoveOptions {
  bool extend = false;
  TextGranularity granularity = TextGranularity::character;
};
/// direction: "left", "right", "lineStart", "lineEnd", "start", "end", "up" or "down".
TextSelection moveSelection(std::string_view text, const TextSelection& selection, std::string_view direction,
                            MoveOptions options = {});

// ---- edits ----

struct TextEdit {
  std::vector<Operation> ops;
  TextSelection selection;
  std::optional<std::string> coalesceKey;
};

TextEdit replaceRange(const KovraDocument& doc, const std::string& nodeId, std::size_t start, std::size_t end,
                      std::string_view inserted, std::optional<std::string> coalesceKey = std::nullopt);
/// Typing; a line feed in a list continues the list, and in an empty list item ends it.
TextEdit insertText(const KovraDocument& doc, const std::string& nodeId, const TextSelection& selection,
                    std::string_view inserted);
TextEdit deleteBackward(const KovraDocument& doc, const std::string& nodeId, const TextSelection& selection,
                        TextGranularity granularity = TextGranularity::character);
TextEdit deleteForward(const KovraDocument& doc, const std::string& nodeId, const TextSelection& selection,
                       TextGranularity granularity = TextGranularity::character);
TextEdit deleteSelection(const KovraDocument& doc, const std::string& nodeId, const TextSelection& selection);
TextEdit setText(const KovraDocument& doc, const std::string& nodeId, std::string_view value);
TextSelection selectAll(const KovraDocument& doc, const std::string& nodeId);
/// The style laid over the selected text; existing per-range properties survive where the
/// new style does not set them. Nothing for a caret.
TextEdit applyStyleToSelection(const KovraDocument& doc, const std::string& nodeId, const TextSelection& selection,
                               const Value& style);

// ---- runs ----

/// The runs after the units start..end were replaced by insertedLength units.
Value adjustRuns(const Value& runs, std::size_t start, std::size_t end, std::size_t insertedLength);
/// Removes the keys from every run style and drops runs left without style.
Value clearRunProperties(const Value& runs, const std::vector<std::string>& keys);

// ---- paragraphs and lists ----

/// Ranges between line feeds; an empty text has one empty paragraph.
std::vector<TextRange> paragraphsOf(std::string_view characters);
/// For a caret the paragraph holding it; for a range those overlapping it, plus empty
/// paragraphs starting inside it.
std::vector<TextRange> paragraphsTouching(std::string_view characters, std::size_t start, std::size_t end);
/// "bullet" or "number", read at the paragraph's first character (an empty paragraph: at the line feed before it).
std::optional<std::string> paragraphList(const Node& node, const TextRange& paragraph);
int paragraphLevel(const Node& node, const TextRange& paragraph);
/// The common list kind of the touched paragraphs, "mixed", or nothing.
std::optional<std::string> listOver(const Node& node, std::size_t start, std::size_t end);
bool touchesList(const Node& node, std::size_t start, std::size_t end);
/// Marks the touched paragraphs as list items of kind (nothing removes the mark); level
/// above 0 is set, 0 removed, nothing leaves levels as they are. No operations when nothing changes.
std::vector<Operation> setListOps(const Node& node, std::size_t start, std::size_t end,
                                  const std::optional<std::string>& kind, std::optional<int> level = std::nullopt);
/// The runs with kinds[i] applied to paragraph i (nothing leaves it as it is), as when pasting
/// structured text; paragraphs past the list are left alone.
Value runsWithLists(std::string_view characters, const Value& runs, const std::vector<std::optional<std::string>>& kinds);
/// Changes the level of every touched list item by delta, within 0..MAX_LIST_LEVEL.
std::vector<Operation> shiftListLevelOps(const Node& node, std::size_t start, std::size_t end, int delta);

// ---- links ----

/// Links the clamped range to url, or with no url removes links from it.
std::vector<Operation> setLinkOps(const Node& node, std::size_t start, std::size_t end,
                                  const std::optional<std::string>& url);
/// The common link of the range, "mixed", or nothing.
std::optional<std::string> linkOver(const Node& node, std::size_t start, std::size_t end);

// ---- plain text ----

struct TextLine {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
};
std::vector<TextLine> lines(std::string_view text);

struct TextPosition {
  std::size_t line = 0;
  std::size_t column = 0;  // UTF-16 units from the line's start
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};
TextPosition positionAt(std::string_view text, std::size_t offset);

struct TextStatistics {
  std::size_t codePoints = 0;
  std::size_t graphemes = 0;
  std::size_t nonWhiteSpaceGraphemes = 0;
  std::size_t words = 0;
  std::size_t lines = 0;
  std::size_t lineCharacters = 0;  // graphemes on lines, line breaks not counted
  std::size_t shortestLine = 0;
  std::size_t longestLine = 0;
};
/// locale "en" or "ru"; any other throws KovraError("statistics-locale").
TextStatistics textStatistics(std::string_view text, std::string_view locale);

}  // namespace kovra
