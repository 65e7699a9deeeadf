/*
 * Turns typing, deleting and styling on a text node into operations plus the selection to show
 * afterwards; the document itself isn't changed. Text edits come together in replaceRange, which
 * clamps the offsets and has replaceIn build the new characters while adjustRuns shifts the runs.
 * List paragraphs get extra handling in insertText and deleteBackward. Offsets are UTF-16 units
 * throughout, and a coalesceKey is set on edits such as plain typing and caret deletes.
 */
#include "kovra/document-model/text-editing.hpp"

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/text.hpp"
#include "text-editing-runs.hpp"

namespace kovra {

namespace {

using text_runs::Run;

std::string_view charactersOf(const Node& node) { return node.text(Field::characters); }

/// The replacement of start..end (already clamped, start ≤ end) by inserted.
TextEdit replaceIn(const Node& node, std::size_t start, std::size_t end, std::string_view inserted,
                   std::optional<std::string> coalesceKey) {
  std::string_view text = charactersOf(node);
  std::string characters;
  characters.reserve(text.size() + inserted.size());
  // Offsets count UTF-16 units but substr counts bytes, so both ends are converted first: after a
  // two-byte letter such as "é", offset 1 is byte 2.
  characters.append(text.substr(0, utf8OffsetOf(text, start)));
  characters.append(inserted);
  characters.append(text.substr(utf8OffsetOf(text, end)));
  std::size_t insertedLength = utf16Length(inserted);
  TextEdit edit;
  edit.ops.push_back(Operation::set(node.id, "characters", Value(characters)));
  Value runs = adjustRuns(node.get(Field::runs), start, end, insertedLength);
  // Runs are written only if they differ as JSON, so typing after the last run yields a single
  // operation.
  if (toJson(runs) != toJson(node.get(Field::runs))) edit.ops.push_back(Operation::set(node.id, "runs", runs));
  edit.selection = caret(start + insertedLength);
  edit.coalesceKey = std::move(coalesceKey);
  return edit;
}

/// The node as it would be after the operations (sets of characters and runs only).
Node afterEdit(const Node& node, const std::vector<Operation>& ops) {
  Node copy = node;
  for (const auto& op : ops) copy.set(op.keyName(), op.value);
  return copy;
}

// A cheap test that lets insertText skip the paragraph work for text without list marks.
bool anyRunHasList(const Node& node) {
  for (const Value& run : node.get(Field::runs).asList())
    if (run["style"]["list"].isString()) return true;
  return false;
}

TextEdit unchanged(const TextSelection& selection) { return {{}, selection, std::nullopt}; }

}  // namespace

// Moves run bounds for a replacement of start to end by insertedLength units. Replacing 2 to 5 by
// one unit makes delta -2: a run 5 to 8 becomes 3 to 6, a run 0 to 8 becomes 0 to 6, and a run 3
// to 4 is dropped.
Value adjustRuns(const Value& runs, std::size_t start, std::size_t end, std::size_t insertedLength) {
  const double s0 = double(start), e0 = double(end), ins = double(insertedLength);
  const double delta = ins - (e0 - s0);
  std::vector<Run> out;
  for (Run run : text_runs::read(runs)) {
    // Ends before the change and stays as it is. With the next branch this means that text
    // inserted exactly at a run's edge isn't taken into the run; only an insertion strictly inside
    // makes it grow.
    if (run.end <= s0) {
    } else if (run.start >= e0) {
      run.start += delta;
      run.end += delta;
    } else if (run.start < s0 && run.end > e0) {
      run.end += delta;
    } else if (run.start < s0) {
      // A run that reaches in from the left takes over the inserted text: 1 to 4 becomes 1 to 3 in
      // the example above.
      run.end = s0 + ins;
    } else if (run.end > e0) {
      // A run that reaches out to the right starts after the inserted text: 4 to 8 becomes 3 to 6.
      run.start = s0 + ins;
      run.end += delta;
    } else {
      continue;  // entirely inside the replaced range
    }
    if (run.end > run.start) out.push_back(std::move(run));
  }
  return text_runs::write(out);
}

Value clearRunProperties(const Value& runs, const std::vector<std::string>& keys) {
  std::vector<Run> out;
  for (Run run : text_runs::read(runs)) {
    for (const auto& key : keys) run.style = withMember(run.style, key, Value());
    // A run whose style has nothing left is dropped rather than written back empty.
    if (run.style.size() > 0) out.push_back(std::move(run));
  }
  return text_runs::write(out);
}

TextEdit replaceRange(const KovraDocument& doc, const std::string& nodeId, std::size_t start, std::size_t end,
                      std::string_view inserted, std::optional<std::string> coalesceKey) {
  const Node& node = doc.expect(nodeId);
  std::size_t length = utf16Length(charactersOf(node));
  start = std::min(start, length);
  // An end below start becomes start, so a reversed range acts as a caret at start and deletes
  // nothing.
  end = std::max(start, std::min(end, length));
  if (start == end && inserted.empty()) return {{}, caret(start), std::move(coalesceKey)};
  return replaceIn(node, start, end, inserted, std::move(coalesceKey));
}

TextEdit insertText(const KovraDocument& doc, const std::string& nodeId, const TextSelection& input,
                    std::string_view inserted) {
  const Node& node = doc.expect(nodeId);
  std::string_view text = charactersOf(node);
  TextSelection selection = clampSelection(text, input);
  std::size_t start = selectionStart(selection), end = selectionEnd(selection);
  std::optional<std::string> key;
  // Text with a line feed gets no key; other insertions into the same node share one.
  if (inserted.find('\n') == std::string_view::npos) key = "text:insert:" + nodeId;
  if (!anyRunHasList(node)) return replaceRange(doc, nodeId, start, end, inserted, key);

  // Taken from the text before the edit; the list kind and level found here are what the new
  // paragraphs inherit.
  TextRange paragraph = paragraphsTouching(text, start, start).front();
  std::optional<std::string> kind = paragraphList(node, paragraph);
  if (!kind) return replaceRange(doc, nodeId, start, end, inserted, key);
  int level = paragraphLevel(node, paragraph);
  if (inserted == "\n" && collapsed(selection) && paragraph.start == paragraph.end) {
    // Enter in an empty list item ends it: one level out, or out of the list at level 0.
    std::vector<Operation> ops = level > 0 ? setListOps(node, start, start, kind, level - 1)
                                           : setListOps(node, start, start, std::nullopt);
    return {std::move(ops), selection, std::nullopt};
  }
  // The edited paragraph (which may have been empty, its mark on the line feed before it)
  // and every paragraph the insertion starts carry the list on.
  TextEdit edit = replaceRange(doc, nodeId, start, end, inserted, key);
  Node after = afterEdit(node, edit.ops);
  std::size_t insertionEnd = start + utf16Length(inserted);
  // Enter after "ab" in a bullet item gives "ab\n": the paragraphs start at 0 and 3, both within 0
  // to insertionEnd 3, so the new empty one is marked too, on its feed. Paragraphs outside that
  // window keep what they had.
  for (const TextRange& next : paragraphsOf(after.text(Field::characters))) {
    if (next.start < paragraph.start || next.start > insertionEnd) continue;
    // Each result is applied to after, since the next setListOps call must see the marks already
    // set. Only runs change, so the paragraph offsets stay valid.
    for (const auto& op : setListOps(after, next.start, next.start, kind, level)) after.set(op.keyName(), op.value);
  }
  // Replaces the step-by-step operations with the final characters and, if they differ, the final
  // runs; selection and key from replaceRange are kept.
  edit.ops = {Operation::set(nodeId, "characters", after.get(Field::characters))};
  if (toJson(after.get(Field::runs)) != toJson(node.get(Field::runs)))
    edit.ops.push_back(Operation::set(nodeId, "runs", after.get(Field::runs)));
  return edit;
}

TextEdit deleteSelection(const KovraDocument& doc, const std::string& nodeId, const TextSelection& input) {
  TextSelection selection = clampSelection(doc.expect(nodeId).text(Field::characters), input);
  if (collapsed(selection)) return unchanged(selection);
  return replaceRange(doc, nodeId, selectionStart(selection), selectionEnd(selection), "");
}

namespace {

// Both deletes remove a selection whole; at a caret, atCaret decides.
template <typename AtCaret>
TextEdit deleteFrom(const KovraDocument& doc, const std::string& nodeId, const TextSelection& input, AtCaret atCaret) {
  const Node& node = doc.expect(nodeId);
  std::string_view text = charactersOf(node);
  TextSelection selection = clampSelection(text, input);
  if (!collapsed(selection)) return deleteSelection(doc, nodeId, selection);
  return atCaret(node, text, selection, selection.focus);
}

}  // namespace

TextEdit deleteBackward(const KovraDocument& doc, const std::string& nodeId, const TextSelection& input,
                        TextGranularity granularity) {
  return deleteFrom(doc, nodeId, input, [&](const Node& node, std::string_view text, TextSelection selection, std::size_t at) {
    TextRange paragraph = paragraphsTouching(text, at, at).front();
    // At the start of a list paragraph the first delete removes just the mark and keeps the text;
    // the next one joins the paragraph to the one before. This comes ahead of the test for 0 so
    // that the first paragraph can lose its mark as well.
    if (paragraph.start == at && paragraphList(node, paragraph))
      return TextEdit{setListOps(node, at, at, std::nullopt), selection, std::nullopt};
    if (at == 0) return unchanged(selection);
    std::size_t from = granularity == TextGranularity::word ? previousWordBoundary(text, at) : previousGrapheme(text, at);
    return replaceRange(doc, nodeId, from, at, "", "text:delete:" + nodeId);
  });
}

// Has no list case: at the end of a paragraph the feed is the next grapheme, so deleting it joins
// the following paragraph on.
TextEdit deleteForward(const KovraDocument& doc, const std::string& nodeId, const TextSelection& input,
                       TextGranularity granularity) {
  return deleteFrom(doc, nodeId, input, [&](const Node&, std::string_view text, TextSelection selection, std::size_t at) {
    if (at >= utf16Length(text)) return unchanged(selection);
    std::size_t to = granularity == TextGranularity::word ? nextWordBoundary(text, at) : nextGrapheme(text, at);
    return replaceRange(doc, nodeId, at, to, "", "text:deleteForward:" + nodeId);
  });
}

// The replaced range is the whole text, so for text that isn't empty adjustRuns drops the runs
// lying within it and the new text starts without their styles.
TextEdit setText(const KovraDocument& doc, const std::string& nodeId, std::string_view value) {
  return replaceRange(doc, nodeId, 0, utf16Length(doc.expect(nodeId).text(Field::characters)), value);
}

TextSelection selectAll(const KovraDocument& doc, const std::string& nodeId) {
  return {0, utf16Length(doc.expect(nodeId).text(Field::characters))};
}

TextEdit applyStyleToSelection(const KovraDocument& doc, const std::string& nodeId, const TextSelection& input,
                               const Value& style) {
  const Node& node = doc.expect(nodeId);
  TextSelection selection = clampSelection(charactersOf(node), input);
  if (collapsed(selection)) return unchanged(selection);
  double a = double(selectionStart(selection)), b = double(selectionEnd(selection));
  std::vector<Run> runs = text_runs::read(node.get(Field::runs));
  std::vector<bool> inside = text_runs::cutAt(runs, a, b);
  std::vector<Run> result;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (!inside[i]) result.push_back(runs[i]);
  // This run spans the whole selection and so covers stretches that had no run. With a run 0 to 4
  // and the selection 2 to 6, the result is 0 to 2 as before, 2 to 6 with the new style, and 2 to
  // 4 with both.
  result.push_back(text_runs::make(a, b, style.isRecord() ? style : Value(Record())));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!inside[i]) continue;
    Run part = runs[i];
    // Parts that had a run keep their other style values and come after the wide run, an order
    // tidy preserves even where the starts are equal.
    part.style = mergeRecords(part.style, style);
    result.push_back(std::move(part));
  }
  text_runs::tidy(result);
  return {{Operation::set(nodeId, "runs", text_runs::write(result))}, selection, std::nullopt};
}

}  // namespace kovra
