/*
 * Exercises text editing on a single text node: typing, deleting, caret movement, styles, lists,
 * links and statistics. The editing functions return a TextEdit with operations, the new selection
 * and an optional merge key, and the change reaches the node when those operations are applied.
 * The fixture applies them straight to the document, while the undo test sends them through
 * History. Offsets count UTF-16 units and ranges exclude their end, so expected numbers have to be
 * worked out in units, not bytes or visible characters.
 */
#include <gtest/gtest.h>

#include "kovra/document-model/history.hpp"
#include "kovra/document-model/id.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/text-editing.hpp"
#include "kovra/document-model/text-lists.hpp"
#include "kovra/document-model/text.hpp"

using namespace kovra;

namespace {

Value run(double start, double end, Value style) { return Record{{"start", start}, {"end", end}, {"style", style}}; }

// One text node on a page; edits are applied straight to the store.
struct TextFixture {
  KovraDocument doc;
  std::string id;

  // The id factory is set before the first node is made, so ids repeat from run to run.
  explicit TextFixture(std::string characters, List runs = {}) {
    doc.setIdFactory(createDeterministicIdFactory("t"));
    std::string page = doc.createPage().id;
    Node text = doc.make(NodeType::text, Record{{"characters", Value(characters)}, {"runs", Value(runs)}});
    // Read before the node is moved into the insert operation on the next line.
    id = text.id;
    doc.apply({KovraDocument::insertOp(std::move(text), page)});
  }
  // Looks the node up by id on each call, so a check made after a commit reads the current state.
  const Node& node() const { return doc.expect(id); }
  std::string characters() const { return std::string(node().text(Field::characters)); }
  std::string runs() const { return toJson(node().get(Field::runs)); }
  // Returns the edit so that a test can still check its selection and merge key. An edit without
  // operations is a normal result, and nothing is applied for it.
  TextEdit commit(TextEdit edit) {
    if (!edit.ops.empty()) doc.apply(edit.ops);
    return edit;
  }
};

const char* const FAMILY = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 8 units

}  // namespace

TEST(TextEditing, TypingOnlyInsideARunTakesItsStyle) {
  Value bold = Record{{"fontWeight", 700}};
  struct Case {
    std::size_t at;
    const char* runs;
  } cases[] = {
      {2, R"([{"start":1,"end":4,"style":{"fontWeight":700}}])"},  // strictly inside: absorbed
      {1, R"([{"start":2,"end":4,"style":{"fontWeight":700}}])"},  // at the start: shifted
      {3, R"([{"start":1,"end":3,"style":{"fontWeight":700}}])"},  // at the end: kept
  };
  for (const auto& c : cases) {
    // A new fixture for each row, since the insertion changes both text and runs.
    TextFixture f("abcd", List{run(1, 3, bold)});
    TextEdit edit = f.commit(insertText(f.doc, f.id, caret(c.at), "X"));
    EXPECT_EQ(f.runs(), c.runs) << c.at;
    EXPECT_EQ(edit.selection, caret(c.at + 1));
    // The key contains the node id, so typing in two different nodes gets different keys.
    EXPECT_EQ(edit.coalesceKey, "text:insert:" + f.id);
  }
}

TEST(TextEditing, AdjustRunsTable) {
  Value italic = Record{{"italic", true}};
  // The range start..end is replaced by the given number of units, against a run over 2..5.
  // Replacing 3..4 by two units adds one, so the end moves from 5 to 6. Replacing 4..7 by one unit
  // keeps 2..4 and takes in the insertion, ending at 5.
  struct Case {
    std::size_t start, end, inserted;
    const char* runs;
  } cases[] = {
      {2, 5, 1, "[]"},                                                 // exactly covers the run: dropped
      {3, 4, 2, R"([{"start":2,"end":6,"style":{"italic":true}}])"},   // inside it: end moves
      {0, 3, 0, R"([{"start":0,"end":2,"style":{"italic":true}}])"},   // over its start
      {4, 7, 1, R"([{"start":2,"end":5,"style":{"italic":true}}])"},   // over its end: ends after the insertion
      {6, 6, 3, R"([{"start":2,"end":5,"style":{"italic":true}}])"},   // after it: untouched
  };
  for (const auto& c : cases)
    EXPECT_EQ(toJson(adjustRuns(List{run(2, 5, italic)}, c.start, c.end, c.inserted)), c.runs)
        << c.start << ".." << c.end;
}

TEST(TextEditing, TenInsertionsAreOneUndoStepAndALineFeedStartsAnother) {
  TextFixture f("");
  double now = 0;
  // The document and the history read the same hand-driven clock, so grouping by time does not
  // depend on how fast the test runs.
  f.doc.setClock([&] { return now; });
  HistoryOptions options;
  options.clock = [&] { return now; };
  History history(f.doc, {}, {}, options);
  TextSelection selection = caret(0);
  auto type = [&](const char* text) {
    now += 100;
    TextEdit edit = insertText(f.doc, f.id, selection, text);
    CommitOptions commit;
    commit.coalesceKey = edit.coalesceKey;
    // Goes through History instead of the fixture's commit, which would change the document
    // without recording an undo step.
    history.commit(edit.ops, "Typing", commit);
    // Carries the caret forward, so each letter lands after the previous one.
    selection = edit.selection;
  };
  for (int i = 0; i < 10; ++i) type("a");
  EXPECT_EQ(history.depth(), 1u);
  type("\n");
  type("b");
  // The steps are the ten letters, the line feed and the final letter. Two undos therefore leave
  // the ten letters, and a third removes them all at once.
  EXPECT_EQ(history.depth(), 3u);
  history.undo();
  history.undo();
  EXPECT_EQ(f.characters(), "aaaaaaaaaa");
  history.undo();
  EXPECT_EQ(f.characters(), "");
}

TEST(TextEditing, EnterInAnEmptyListItemEndsItOneLevelAtATime) {
  // "a\n" with the list mark on "a" and (for the empty second item) on the line feed.
  TextFixture f("a\n", List{run(0, 2, Record{{"list", "bullet"}, {"listLevel", 2}})});
  TextEdit edit = f.commit(insertText(f.doc, f.id, caret(2), "\n"));
  EXPECT_EQ(f.characters(), "a\n");  // nothing inserted, the caret stays
  EXPECT_EQ(edit.selection, caret(2));
  // The empty range 2..2 is the second paragraph. Successive Enters take its level from 2 to 1 and
  // then to 0, and the one after that removes the list mark.
  EXPECT_EQ(paragraphLevel(f.node(), {2, 2}), 1);
  f.commit(insertText(f.doc, f.id, caret(2), "\n"));
  EXPECT_EQ(paragraphLevel(f.node(), {2, 2}), 0);
  EXPECT_EQ(paragraphList(f.node(), {2, 2}), "bullet");
  f.commit(insertText(f.doc, f.id, caret(2), "\n"));
  EXPECT_EQ(paragraphList(f.node(), {2, 2}), std::nullopt);
  // Ending the second item must leave the first one in its list, though a single run covered both
  // at the start.
  EXPECT_EQ(paragraphList(f.node(), {0, 1}), "bullet");
}

TEST(TextEditing, EnterInAListItemContinuesTheList) {
  TextFixture f("one", List{run(0, 3, Record{{"list", "number"}, {"listLevel", 1}})});
  TextEdit edit = f.commit(insertText(f.doc, f.id, caret(3), "\n"));
  // A line break carries no merge key, so it cannot be joined with the typing around it.
  EXPECT_EQ(edit.coalesceKey, std::nullopt);
  EXPECT_EQ(f.characters(), "one\n");
  // The new paragraph has no characters yet, but it must already report the list and level of the
  // item it came from.
  EXPECT_EQ(paragraphList(f.node(), {4, 4}), "number");
  EXPECT_EQ(paragraphLevel(f.node(), {4, 4}), 1);
  f.commit(insertText(f.doc, f.id, caret(4), "two"));
  // Covers both items, 0..3 and 4..7. If the typed text had lost the list, the answer would not be
  // a single kind.
  EXPECT_EQ(listOver(f.node(), 0, 7), "number");
}

TEST(TextEditing, BackspaceAtAListItemStartRemovesTheMarkOnly) {
  TextFixture f("a\nb", List{run(2, 3, Record{{"list", "bullet"}})});
  TextEdit edit = f.commit(deleteBackward(f.doc, f.id, caret(2)));
  EXPECT_EQ(f.characters(), "a\nb");
  EXPECT_EQ(edit.selection, caret(2));
  EXPECT_EQ(f.runs(), "[]");
  // With the mark gone, the same key press at the same caret now deletes the line feed and joins
  // the two lines.
  f.commit(deleteBackward(f.doc, f.id, caret(2)));
  EXPECT_EQ(f.characters(), "ab");
}

TEST(TextEditing, DeletingRemovesWholeGraphemes) {
  std::string text = std::string("a") + FAMILY + "e\xCC\x81" + "b";  // a, family, e + acute, b
  // In units, the family takes 1..9, the accented e 9..11 and b 11..12. A deletion from 9
  // backwards or from 1 forwards has to remove all eight units, or stray joiners would be left in
  // the text.
  struct Case {
    const char* what;
    bool backward;
    std::size_t at;
    const char* expected;
    std::size_t caretAfter;
  } cases[] = {
      {"emoji backward", true, 9, "ae\xCC\x81" "b", 1},
      {"emoji forward", false, 1, "ae\xCC\x81" "b", 1},
      {"combining mark backward", true, 11, nullptr, 9},
  };
  for (const auto& c : cases) {
    TextFixture f(text);
    TextEdit edit = f.commit(c.backward ? deleteBackward(f.doc, f.id, caret(c.at)) : deleteForward(f.doc, f.id, caret(c.at)));
    // The row with a null expectation needs FAMILY, a pointer that cannot be joined to literals
    // inside the table, so its text is built here.
    std::string expected = c.expected ? c.expected : std::string("a") + FAMILY + "b";
    EXPECT_EQ(f.characters(), expected) << c.what;
    EXPECT_EQ(edit.selection, caret(c.caretAfter)) << c.what;
    EXPECT_EQ(edit.coalesceKey, (c.backward ? "text:delete:" : "text:deleteForward:") + f.id);
  }
  TextFixture f("ab");
  // At either end of the text there is nothing to delete, and the edit comes back without
  // operations.
  EXPECT_TRUE(deleteBackward(f.doc, f.id, caret(0)).ops.empty());
  EXPECT_TRUE(deleteForward(f.doc, f.id, caret(2)).ops.empty());
  // Deleting a selected range has no merge key, unlike the caret deletions above.
  EXPECT_EQ(deleteBackward(f.doc, f.id, {0, 2}).coalesceKey, std::nullopt);
}

TEST(TextEditing, WordDeletionAndMovementAcrossScripts) {
  std::string text = "Привет, мир_2 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // Cyrillic, underscore, digits, Hebrew
  // The first word is 0..6, the comma and space 6..8, the word with underscore and digit 8..13,
  // and the Hebrew word 14..18. Moving forward from 6 skips the comma and space and stops at the
  // end of the next word, 13.
  EXPECT_EQ(nextWordBoundary(text, 0), 6u);
  EXPECT_EQ(nextWordBoundary(text, 6), 13u);
  EXPECT_EQ(previousWordBoundary(text, 18), 14u);
  EXPECT_EQ(wordAt(text, 9), (TextRange{8, 13}));
  EXPECT_EQ(wordAt(text, 7), (TextRange{6, 8}));  // no word there: the punctuation and space
  TextFixture f(text);
  // Removes 8..13 but keeps the spaces on both sides, hence the two spaces in the expected text.
  f.commit(deleteBackward(f.doc, f.id, caret(13), TextGranularity::word));
  EXPECT_EQ(f.characters(), "Привет,  \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
}

TEST(TextEditing, MoveSelection) {
  std::string text = "abc\nde\nfghij";
  // The lines are 0..3, 4..6 and 7..12. A selection lists its fixed end first and its moving end
  // second. Without extending, left and right collapse it to its lower or upper end, whichever way
  // it was made, so 3,1 moved right gives 3. With extending, the second number alone changes.
  struct Case {
    TextSelection from;
    const char* direction;
    MoveOptions options;
    TextSelection to;
  } cases[] = {
      {{1, 3}, "left", {}, caret(1)},
      {{3, 1}, "right", {}, caret(3)},
      {{1, 3}, "right", {true, TextGranularity::character}, {1, 4}},
      {caret(2), "down", {}, caret(6)},    // column 2 clamped to "de"
      {caret(9), "up", {}, caret(6)},      // column 2 of "de"
      {caret(1), "up", {}, caret(0)},      // first line
      {caret(8), "down", {}, caret(12)},   // last line
      {caret(5), "lineStart", {}, caret(4)},
      {caret(5), "lineEnd", {}, caret(6)},
      {caret(5), "end", {true, TextGranularity::character}, {5, 12}},
      {caret(0), "right", {false, TextGranularity::word}, caret(3)},
  };
  for (const auto& c : cases) EXPECT_EQ(moveSelection(text, c.from, c.direction, c.options), c.to) << c.direction;
  // One step crosses the whole emoji sequence, eight units.
  EXPECT_EQ(moveSelection(FAMILY, caret(0), "right"), caret(8));
}

TEST(TextEditing, BoldOverPartlyItalicTextKeepsBothWhereTheyOverlap) {
  TextFixture f("abcdef", List{run(0, 3, Record{{"italic", true}})});
  f.commit(applyStyleToSelection(f.doc, f.id, {2, 5}, Record{{"fontWeight", 700}}));
  // Italic covers 0..3 and bold 2..5, so offset 2 has both, 4 has bold alone and 1 has italic
  // alone.
  EXPECT_EQ(toJson(resolveStyleAt(f.node(), 2)["italic"]), "true");
  EXPECT_EQ(toJson(resolveStyleAt(f.node(), 2)["fontWeight"]), "700");
  EXPECT_EQ(toJson(resolveStyleAt(f.node(), 4)["fontWeight"]), "700");
  EXPECT_NE(toJson(resolveStyleAt(f.node(), 4)["italic"]), "true");
  EXPECT_EQ(toJson(resolveStyleAt(f.node(), 1)["italic"]), "true");
  EXPECT_NE(toJson(resolveStyleAt(f.node(), 1)["fontWeight"]), "700");
  // A caret covers no characters to style, so no operations result.
  EXPECT_TRUE(applyStyleToSelection(f.doc, f.id, caret(2), Record{{"italic", true}}).ops.empty());
  // Clearing both properties leaves the runs without any style, and such runs are dropped instead
  // of being kept empty.
  EXPECT_EQ(toJson(clearRunProperties(f.node().get(Field::runs), {"italic", "fontWeight"})), "[]");
}

TEST(TextEditing, ListAndLinkFormattingOverRanges) {
  TextFixture f("one\n\ntwo");
  // Builds a TextEdit by hand from bare operations so that the fixture can apply them. The text
  // has paragraphs at 0..3, 4..4 and 5..8, and the empty middle one must get the mark as well.
  f.commit({setListOps(f.node(), 0, 8, std::string("bullet"), 1), {}, {}});
  for (TextRange p : paragraphsOf(f.characters())) EXPECT_EQ(paragraphList(f.node(), p), "bullet") << p.start;
  EXPECT_TRUE(setListOps(f.node(), 0, 8, std::string("bullet"), 1).empty());  // nothing changes
  // A caret in the first paragraph is enough to shift it. Level 1 plus 9 stops at MAX_LIST_LEVEL,
  // and the third paragraph keeps level 1.
  f.commit({shiftListLevelOps(f.node(), 0, 0, 9), {}, {}});
  EXPECT_EQ(paragraphLevel(f.node(), {0, 3}), MAX_LIST_LEVEL);
  EXPECT_EQ(paragraphLevel(f.node(), {5, 8}), 1);
  f.commit({setListOps(f.node(), 6, 6, std::string("number")), {}, {}});
  EXPECT_EQ(listOver(f.node(), 0, 8), "mixed");

  // One entry per line of the text: a is 0..1, b is 2..3 and c is 4..5. The line without a list
  // gets no run.
  Value pasted = runsWithLists("a\nb\nc", List{}, {std::string("number"), std::nullopt, std::string("bullet")});
  EXPECT_EQ(toJson(pasted),
            R"([{"start":0,"end":1,"style":{"list":"number"}},{"start":4,"end":5,"style":{"list":"bullet"}}])");

  TextFixture g("see docs here");
  g.commit({setLinkOps(g.node(), 4, 8, std::string("https://example.com")), {}, {}});
  EXPECT_EQ(linkOver(g.node(), 4, 8), "https://example.com");
  // The range starts two characters before the link, so linked and plain text meet and the answer
  // is mixed.
  EXPECT_EQ(linkOver(g.node(), 2, 8), "mixed");
  EXPECT_EQ(toJson(resolveStyleAt(g.node(), 5)["decoration"]), "\"underline\"");
  // The end lies beyond the 13 units of text and is cut to it. The underline that came with the
  // link goes too, which leaves no runs.
  g.commit({setLinkOps(g.node(), 0, 20, std::nullopt), {}, {}});
  EXPECT_EQ(linkOver(g.node(), 0, 13), std::nullopt);
  EXPECT_EQ(g.runs(), "[]");
}

TEST(TextEditing, ReplaceRangeClampsAndSetTextReplacesAll) {
  TextFixture f("hello");
  // Both offsets are past the end and there is no new text, so there is nothing to change.
  EXPECT_TRUE(replaceRange(f.doc, f.id, 9, 9, "").ops.empty());
  // 3..99 is cut to 3..5, so "hel" is kept and "p!" added.
  f.commit(replaceRange(f.doc, f.id, 3, 99, "p!"));
  EXPECT_EQ(f.characters(), "help!");
  f.commit(setText(f.doc, f.id, "\xF0\x9F\x98\x80 ok"));
  // The emoji takes two units and " ok" three, so the full selection ends at 5.
  EXPECT_EQ(selectAll(f.doc, f.id), (TextSelection{0, 5}));
  EXPECT_EQ(selectedText(f.characters(), {0, 2}), "\xF0\x9F\x98\x80");
}

TEST(TextEditing, PlainTextLinesPositionsAndStatistics) {
  EXPECT_EQ(positionAt("ab\ncd", 4), (TextPosition{1, 1}));
  // A final line feed opens another, empty line.
  EXPECT_EQ(lines("ab\n").size(), 2u);
  // In the last row CR LF is one break and U+2028 another, giving lines of 11, 0 and 1 characters.
  // Visible characters are 10 on the first line plus the x, so 11. An empty text counts as no
  // lines at all.
  struct Case {
    const char* text;
    std::size_t lines, nonWhite, words, shortest, longest;
  } cases[] = {
      {"", 0, 0, 0, 0, 0},
      {"a\nb", 2, 2, 2, 1, 1},
      {"Hello, мир!\r\n\xE2\x80\xA8x", 3, 11, 3, 0, 11},
  };
  for (const auto& c : cases) {
    TextStatistics s = textStatistics(c.text, "en");
    EXPECT_EQ(s.lines, c.lines) << c.text;
    EXPECT_EQ(s.nonWhiteSpaceGraphemes, c.nonWhite) << c.text;
    EXPECT_EQ(s.words, c.words) << c.text;
    EXPECT_EQ(s.shortestLine, c.shortest) << c.text;
    EXPECT_EQ(s.longestLine, c.longest) << c.text;
  }
  EXPECT_EQ(textStatistics(FAMILY, "ru").graphemes, 1u);
  EXPECT_EQ(textStatistics(FAMILY, "ru").codePoints, 5u);
  try {
    textStatistics("x", "de");
    // Reached if no error was thrown, so an accepted locale fails the test instead of passing
    // unnoticed.
    FAIL();
  } catch (const KovraError& error) {
    EXPECT_STREQ(error.what(), "statistics-locale");
  }
}
