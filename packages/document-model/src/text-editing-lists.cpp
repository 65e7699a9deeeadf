/*
 * Reads and changes list marks and links, both of which are stored as style values on a text
 * node's runs. Paragraphs are the lines of the text, and markSpan tells which characters carry a
 * paragraph's mark; readers look at the style there, and writers reshape the runs over it. The
 * writers return operations and leave the given node alone. Where several steps build on each
 * other, they are applied to a working copy first.
 */
#include <algorithm>
#include <cmath>

#include "kovra/document-model/text-editing.hpp"
#include "kovra/document-model/text-links.hpp"
#include "kovra/document-model/text-lists.hpp"
#include "kovra/document-model/text.hpp"
#include "text-editing-runs.hpp"

namespace kovra {

namespace {

using text_runs::Run;

/// Where a paragraph's list mark lives: its own characters, or the line feed before an empty one.
std::optional<TextRange> markSpan(const TextRange& paragraph) {
  if (paragraph.end > paragraph.start) return paragraph;
  // An empty first paragraph has neither a character of its own nor a feed before it, so it can't
  // carry a mark.
  if (paragraph.start == 0) return std::nullopt;
  // In "a\n" the empty second paragraph is 2 to 2, and its mark sits on the feed, 1 to 2.
  // Paragraph ranges leave out their feed, so this mark doesn't clash with that of the paragraph
  // before.
  return TextRange{paragraph.start - 1, paragraph.start};
}

/// Reshapes the runs over [a, b): parts inside go through change; uncovered parts get gapStyle.
void reshape(std::vector<Run>& runs, double a, double b, const std::function<Value(const Value&)>& change,
             const Value& gapStyle) {
  // The flags in inside match runs by position, so gaps are measured before anything is added, and
  // new runs go to the end. For a run 0 to 3 and the range 2 to 6, the part 2 to 3 is changed and
  // 3 to 6 gets gapStyle.
  std::vector<bool> inside = text_runs::cutAt(runs, a, b);
  auto uncovered = text_runs::gaps(runs, inside, a, b);
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (inside[i]) runs[i].style = change(runs[i].style);
  if (gapStyle.isRecord() && gapStyle.size() > 0)
    for (const auto& [s, e] : uncovered) runs.push_back(text_runs::make(s, e, gapStyle));
  // Restores the order after the additions and drops runs whose style the change has emptied.
  text_runs::tidy(runs);
}

// Without a kind the level is cleared too. Without a level the stored one is left alone, and level
// 0 is stored as no value, which paragraphLevel reads back as 0.
Value listStyle(const Value& style, const std::optional<std::string>& kind, std::optional<int> level) {
  Value out = withMember(style, "list", kind ? Value(*kind) : Value());
  if (!kind) return withMember(out, "listLevel", Value());
  if (level) out = withMember(out, "listLevel", *level > 0 ? Value(*level) : Value());
  return out;
}

}  // namespace

std::vector<TextRange> paragraphsOf(std::string_view characters) {
  std::vector<TextRange> out;
  for (const TextLine& line : lines(characters)) out.push_back({line.start, line.end});
  return out;
}

// A caret touches the paragraph it is in, both ends included; a range must overlap a paragraph by
// a character, or reach an empty one. In "ab\n\ncd" the range 1 to 3 touches 0 to 2 and the empty
// 3 to 3. The result is never empty, so callers may take front().
std::vector<TextRange> paragraphsTouching(std::string_view characters, std::size_t start, std::size_t end) {
  std::vector<TextRange> out;
  for (const TextRange& p : paragraphsOf(characters)) {
    bool touches = start == end ? (p.start <= start && start <= p.end)
                                : ((p.start < end && p.end > start) || (p.start == p.end && p.start >= start && p.start <= end));
    if (touches) out.push_back(p);
  }
  if (out.empty()) out.push_back(paragraphsOf(characters).back());
  return out;
}

std::optional<std::string> paragraphList(const Node& node, const TextRange& paragraph) {
  auto span = markSpan(paragraph);
  if (!span) return std::nullopt;
  // Only the style at the first position of the span decides; other values of "list" count as no
  // list.
  Value style = runStyleAt(node, span->start);
  std::string_view kind = style["list"].asString();
  if (kind == "bullet" || kind == "number") return std::string(kind);
  return std::nullopt;
}

int paragraphLevel(const Node& node, const TextRange& paragraph) {
  auto span = markSpan(paragraph);
  if (!span || !paragraphList(node, paragraph)) return 0;
  double level = runStyleAt(node, span->start)["listLevel"].numberOr(0);
  // Must come before the cast, since clamp lets a NaN through and converting that to int is
  // undefined. A stored level of 1.7 is floored to 1.
  if (!std::isfinite(level)) return 0;
  return static_cast<int>(std::clamp(std::floor(level), 0.0, double(MAX_LIST_LEVEL)));
}

std::optional<std::string> listOver(const Node& node, std::size_t start, std::size_t end) {
  // The outer optional tells whether a paragraph has been seen yet, the inner one holds its kind.
  // A plain paragraph beside a bulleted one therefore gives "mixed", not nothing.
  std::optional<std::optional<std::string>> common;
  for (const TextRange& p : paragraphsTouching(node.text(Field::characters), start, end)) {
    auto kind = paragraphList(node, p);
    if (!common) common = kind;
    else if (*common != kind) return std::string("mixed");
  }
  return common ? *common : std::nullopt;
}

bool touchesList(const Node& node, std::size_t start, std::size_t end) {
  for (const TextRange& p : paragraphsTouching(node.text(Field::characters), start, end))
    if (paragraphList(node, p)) return true;
  return false;
}

std::vector<Operation> setListOps(const Node& node, std::size_t start, std::size_t end,
                                  const std::optional<std::string>& kind, std::optional<int> level) {
  std::string_view text = node.text(Field::characters);
  std::size_t length = utf16Length(text);
  start = std::min(start, length);
  end = std::max(start, std::min(end, length));
  std::vector<Run> runs = text_runs::read(node.get(Field::runs));
  // When a mark is removed the gap style is empty, so reshape adds no runs where there were none.
  Value gap = kind ? listStyle(Value(Record()), kind, level) : Value();
  // The characters don't change, so the paragraph offsets stay valid while the runs are reshaped
  // one paragraph after another.
  for (const TextRange& p : paragraphsTouching(text, start, end)) {
    auto span = markSpan(p);
    if (!span) continue;
    reshape(runs, double(span->start), double(span->end),
            [&](const Value& style) { return listStyle(style, kind, level); }, gap);
  }
  return text_runs::setRunsIfChanged(node, runs);
}

Value runsWithLists(std::string_view characters, const Value& runs, const std::vector<std::optional<std::string>>& kinds) {
  Node work(NodeType::text);
  work.set(Field::characters, Value(characters));
  work.set(Field::runs, runs);
  std::vector<TextRange> paragraphs = paragraphsOf(characters);
  for (std::size_t i = 0; i < paragraphs.size() && i < kinds.size(); ++i) {
    if (!kinds[i]) continue;
    // The result goes back into work so that the next paragraph builds on it. An empty range at
    // the paragraph's start picks that paragraph alone.
    for (const auto& op : setListOps(work, paragraphs[i].start, paragraphs[i].start, kinds[i])) work.set(op.keyName(), op.value);
  }
  return work.get(Field::runs);
}

// Each list paragraph moves from its own level, so differences in depth remain until the limits 0
// and MAX_LIST_LEVEL are hit; plain paragraphs are skipped.
std::vector<Operation> shiftListLevelOps(const Node& node, std::size_t start, std::size_t end, int delta) {
  Node work = node;
  for (const TextRange& p : paragraphsTouching(node.text(Field::characters), start, end)) {
    auto kind = paragraphList(work, p);
    if (!kind) continue;
    int level = std::clamp(paragraphLevel(work, p) + delta, 0, MAX_LIST_LEVEL);
    for (const auto& op : setListOps(work, p.start, p.start, kind, level)) work.set(op.keyName(), op.value);
  }
  std::vector<Run> runs = text_runs::read(work.get(Field::runs));
  // Compares with the original node, so the per-paragraph steps end up as one operation, or none
  // if no level changed.
  return text_runs::setRunsIfChanged(node, runs);
}

std::vector<Operation> setLinkOps(const Node& node, std::size_t start, std::size_t end,
                                  const std::optional<std::string>& url) {
  std::size_t length = utf16Length(node.text(Field::characters));
  start = std::min(start, length);
  end = std::max(start, std::min(end, length));
  if (start == end) return {};
  std::vector<Run> runs = text_runs::read(node.get(Field::runs));
  if (url) {
    Value link = linkRunStyle(*url);
    // The link style is merged into existing parts, and stretches without a run get a new run
    // holding the link style alone.
    reshape(runs, double(start), double(end), [&](const Value& style) { return mergeRecords(style, link); }, link);
  } else {
    reshape(
        runs, double(start), double(end),
        [](const Value& style) {
          // Decoration and fill are cleared only along with a link, so underlined or coloured text
          // in the range that has no link keeps its look.
          if (style["link"].isUndefined()) return style;
          Value out = withMember(style, "link", Value());
          out = withMember(out, "decoration", Value());
          return withMember(out, "fill", Value());
        },
        Value());
  }
  return text_runs::setRunsIfChanged(node, runs);
}

std::optional<std::string> linkOver(const Node& node, std::size_t start, std::size_t end) {
  if (start >= end) return linkAt(node, start);
  std::vector<std::size_t> edges = runEdges(node);
  std::optional<std::optional<std::string>> common;
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    if (edges[k + 1] <= start || edges[k] >= end) continue;
    // One sample for each piece between run edges, taken inside the range. With edges 0, 3, 8 and
    // the range 2 to 5, the samples are at 2 and 3.
    auto link = linkAt(node, std::max(edges[k], start));
    if (!common) common = link;
    else if (*common != link) return std::string("mixed");
  }
  return common ? *common : std::nullopt;
}

}  // namespace kovra
