/*
 * Checks the Value type, the JSON reader and writer, and frozen shared values. Values are built
 * from records and lists, then copied, edited, compared or sent through JSON text. The recurring
 * rule is that copies may share storage, yet a write to one must never show in another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/immutable-values.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/value.hpp"

using namespace kovra;

TEST(Value, CopiesAreIndependentAfterWrite) {
  Record original{{"a", 1}, {"list", List{1, 2, 3}}};
  Value shared(original);
  Record copy = shared.asRecord();
  copy.set("a", 2);
  // Writing through the reference from at() must leave the shared list alone too, just as set
  // does.
  copy.at("list") = Value(List{9});
  EXPECT_EQ(shared["a"].asNumber(), 1);
  EXPECT_EQ(shared["list"].size(), 3u);
  EXPECT_EQ(Value(copy)["a"].asNumber(), 2);
}

TEST(Value, InlineAndHeapStrings) {
  // Exactly fourteen bytes, the boundary length; the longer text below is held in storage that its
  // copies share.
  Value shortText("fourteen-chars");
  Value longText("a string longer than fourteen bytes");
  EXPECT_EQ(shortText.asString(), "fourteen-chars");
  EXPECT_EQ(longText.asString(), "a string longer than fourteen bytes");
  Value copy = longText;
  EXPECT_TRUE(copy.sharesStorageWith(longText));
  EXPECT_EQ(sizeof(Value), 16u);
}

TEST(Value, DeepEqualIgnoresKeyOrderButNotKinds) {
  Value a = Record{{"x", 1}, {"y", List{true, nullptr}}};
  Value b = Record{{"y", List{true, nullptr}}, {"x", 1}};
  EXPECT_TRUE(deepEqual(a, b));
  EXPECT_FALSE(deepEqual(Value(1), Value("1")));
  // NaN is unequal even to itself, as with ==, and null and undefined count as different kinds.
  EXPECT_FALSE(deepEqual(Value(std::nan("")), Value(std::nan(""))));
  EXPECT_FALSE(deepEqual(Value(nullptr), Value()));
}

TEST(Value, RecordSetUndefinedRemovesAndKeepsOrder) {
  Record record{{"a", 1}, {"b", 2}, {"c", 3}};
  record.set("b", Value());
  // Setting an existing key keeps its place, so "a" stays first.
  record.set("a", 5);
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record.begin()[0].name(), "a");
  EXPECT_EQ(record.begin()[1].name(), "c");
}

TEST(Value, LargeRecordLookupUsesIndexAndStaysCorrectAfterWrites) {
  Record record;
  for (int i = 0; i < 100; ++i) record.set("k" + std::to_string(i), i);
  EXPECT_EQ(record.get("k77").asNumber(), 77);
  // Removal moves later entries down one place, so a stale index would find k78 where k77 used to
  // be.
  record.remove("k10");
  EXPECT_EQ(record.get("k77").asNumber(), 77);
  EXPECT_TRUE(record.get("k10").isUndefined());
}

TEST(Json, NumbersPrintLikeBrowsers) {
  struct Case {
    double number;
    // Plain digits are used from 1e-6 up to below 1e21 and an exponent outside that range;
    // negative zero loses its sign.
    const char* text;
  } cases[] = {{0, "0"},         {-0.0, "0"},        {1, "1"},           {-12, "-12"},       {0.1, "0.1"},
               {1.5e-7, "1.5e-7"}, {0.000001, "0.000001"}, {1e21, "1e+21"}, {123456789012345680000.0, "123456789012345680000"},
               {0.30000000000000004, "0.30000000000000004"}, {2.5, "2.5"}, {6.283185307179586, "6.283185307179586"}};
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.number), c.text) << c.number;
  // JSON has no infinity, so null is written instead.
  EXPECT_EQ(toJson(Value(INFINITY)), "null");
}

TEST(Json, RoundTripsStructureAndEscapes) {
  std::string text = R"({"a":[1,2.5,-3e-8,true,false,null],"s":"q\"\\\n\u0001é😀","e":{}})";
  Value value = parseJson(text);
  EXPECT_EQ(value["s"].asString(), "q\"\\\n\x01\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(toJson(value), R"({"a":[1,2.5,-3e-8,true,false,null],"s":"q\"\\\n\u0001é😀","e":{}})");
  EXPECT_TRUE(deepEqual(parseJson(toJson(value, {2})), value));
}

TEST(Json, SurrogatesAndRepeatedKeys) {
  EXPECT_EQ(parseJson(R"("\ud83d\ude00")").asString(), "\xF0\x9F\x98\x80");
  // Half of a surrogate pair cannot become a normal character; it is kept and written back as the
  // same escape.
  Value lone = parseJson(R"("\ud800x")");
  EXPECT_EQ(toJson(lone), R"("\ud800x")");
  Value repeated = parseJson(R"({"a":1,"b":2,"a":3})");
  ASSERT_EQ(repeated.size(), 2u);
  // The last value wins, but the key keeps the position where it first appeared.
  EXPECT_EQ(repeated["a"].asNumber(), 3);
  EXPECT_EQ(repeated.asRecord().begin()->name(), "a");
}

TEST(Json, RejectsBadInputWithOffset) {
  const char* bad[] = {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "\"\\x\"", "\"\xFF\"", "tru", "[1] 2", "\"a\nb\""};
  for (const char* text : bad) EXPECT_THROW(parseJson(text), JsonError) << text;
  std::string deep(JSON_MAX_DEPTH + 1, '[');
  EXPECT_THROW(parseJson(deep), JsonError);
  try {
    parseJson("[1, x]");
  } catch (const JsonError& error) {
    // Offsets count from zero: "[", "1", "," and the space are bytes 0 to 3, so x is at 4.
    EXPECT_EQ(error.offset(), 4u);
    EXPECT_STREQ(error.what(), "Invalid JSON at byte 4: Unexpected character.");
  }
}

TEST(Json, ParsesNumbersExactly) {
  // The last number is 2^53 + 1, which no double can hold, so both parsers must round it alike.
  const char* texts[] = {"0.1", "1e308", "2.2250738585072014e-308", "123456789012345678901234567890", "-0.000123", "9007199254740993"};
  for (const char* text : texts) EXPECT_EQ(parseJson(text).asNumber(), std::strtod(text, nullptr)) << text;
}

TEST(Json, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
  // The literal is split because the hex escape would otherwise take in the "b". The final C3
  // opens a two-byte character that never ends, so it is replaced just like FF.
  Value bad(std::string_view("a\xFF" "b\xC3", 4));
  std::string text = toJson(bad);
  EXPECT_EQ(text, R"("a\ufffdb\ufffd")");
  EXPECT_EQ(parseJson(text).asString(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(SharedValues, FrozenCopyKeepsTextAndNeverChangesInPlace) {
  Value original = Record{{"stops", List{1, 2}}, {"name", "gradient"}};
  Value shared = sharePackedValue(original);
  auto info = sharedValueInfo(shared);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->text, R"({"stops":[1,2],"name":"gradient"})");
  EXPECT_EQ(info->bytes, info->text.size());
  EXPECT_FALSE(sharedValueInfo(original));
  // Sharing a shared value again returns the same storage, not a second copy.
  EXPECT_TRUE(sharePackedValue(shared).sharesStorageWith(shared));
  Record edited = shared.asRecord();
  edited.set("name", "other");
  EXPECT_EQ(shared["name"].asString(), "gradient");
  // An edited copy no longer counts as shared, and the frozen value keeps its old name.
  EXPECT_FALSE(sharedValueInfo(Value(edited)));
  Value detached = detachSharedValue(shared);
  EXPECT_TRUE(deepEqual(detached, original));
  EXPECT_FALSE(sharedValueInfo(detached));
  // Undefined and NaN have no JSON form, so sharing throws, whereas toJson writes infinity as
  // null.
  EXPECT_THROW(sharePackedValue(List{Value(), 1}), KovraError);
  EXPECT_THROW(sharePackedValue(List{std::nan("")}), KovraError);
  Value list = List{1};
  appendAll(list, List{2, 3});
  prependAll(list, List{0});
  EXPECT_EQ(toJson(list), "[0,1,2,3]");
  // Setting a key on a list replaces it with a record, and "__proto__" is stored as an ordinary
  // key.
  setOwn(list, "__proto__", 1);
  EXPECT_EQ(toJson(list), R"({"__proto__":1})");
}
