/*
 * Checks how export settings are created, parsed, applied to an object and turned into file names.
 * A small helper builds setting records, and the tests compare library results with such records
 * or with literal text. A size passes through several forms: typed text is parsed to a constraint
 * and a value, the pair becomes a scale for an object's width and height, and the suffix ends up
 * in the file name.
 */
#include <gtest/gtest.h>

#include <optional>

#include "kovra/document-model/export-settings.hpp"

using namespace kovra;

namespace {
Value setting(std::string_view format, std::string_view constraint, double value, std::string_view suffix = "") {
  return Record{{"format", format}, {"constraint", constraint}, {"value", value}, {"suffix", suffix}};
}
}  // namespace

TEST(ExportSettings, NextSettingCountsUpTheScale) {
  EXPECT_EQ(nextExportSetting(List()), defaultExportSetting());
  EXPECT_EQ(defaultExportSetting(), setting("png", "scale", 1));
  EXPECT_EQ(nextExportSetting(List{defaultExportSetting()}), setting("png", "scale", 2, "@2x"));
  // The last setting decides: its format is kept and its scale goes up by one, so jpg at 1.5 gives
  // 2.5.
  EXPECT_EQ(nextExportSetting(List{defaultExportSetting(), setting("jpg", "scale", 1.5)}),
            setting("jpg", "scale", 2.5, "@2.5x"));
  // A width is not counted up; the next setting starts at scale 2.
  EXPECT_EQ(nextExportSetting(List{setting("webp", "width", 512)}), setting("webp", "scale", 2, "@2x"));
}

TEST(ExportSettings, SizeText) {
  struct Case {
    const char* text;
    std::optional<ExportSize> expected;
  };
  // A decimal comma, either letter case and outer spaces are accepted, and a bare number is a
  // scale. The upper bound applies to scales, not to pixel sizes: 8 passes and 9x fails, yet 2000w
  // passes.
  const Case cases[] = {
      {"2", ExportSize{"scale", 2}},       {"1,5x", ExportSize{"scale", 1.5}},  {" 0.5X ", ExportSize{"scale", 0.5}},
      {"3\u00d7", ExportSize{"scale", 3}}, {"8", ExportSize{"scale", 8}},       {"512w", ExportSize{"width", 512}},
      {"64.5 H", ExportSize{"height", 64.5}}, {"2000w", ExportSize{"width", 2000}}, {"9x", std::nullopt},
      {"0", std::nullopt},                 {"-2", std::nullopt},                {"x", std::nullopt},
      {"", std::nullopt},                  {"2xw", std::nullopt},               {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<ExportSize> parsed = parseExportSize(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->constraint, c.expected->constraint);
    EXPECT_DOUBLE_EQ(parsed->value, c.expected->value);
  }

  const std::pair<Value, std::string> formats[] = {
      {setting("png", "scale", 2), "2x"},
      {setting("png", "scale", 1.256), "1.26x"},
      {setting("png", "width", 512), "512w"},
      {setting("png", "height", 64.333), "64.33h"},
  };
  for (const auto& [value, text] : formats) EXPECT_EQ(formatExportSize(value), text);
}

TEST(ExportSettings, ScaleForAnObject) {
  EXPECT_EQ(exportScale(setting("png", "scale", 3), 10, 20), 3);
  // Target size over object size: 50 / 200 = 0.25 by width, 50 / 20 = 2.5 by height. A zero side
  // cannot be divided by and gives scale 1.
  EXPECT_EQ(exportScale(setting("png", "width", 50), 200, 20), 0.25);
  EXPECT_EQ(exportScale(setting("png", "height", 50), 200, 20), 2.5);
  EXPECT_EQ(exportScale(setting("png", "width", 50), 0, 20), 1);
  EXPECT_EQ(exportScale(setting("png", "height", 50), 10, 0), 1);
}

TEST(ExportSettings, FileNames) {
  // A run of forbidden characters becomes one dash, so the two backslashes before c leave a single
  // dash. A name that is blank after trimming falls back to "export".
  const std::pair<const char*, std::string> names[] = {
      {"Icon", "Icon@2x.png"},
      {"  a/b\\\\c: d*?  ", "a-b-c- d-@2x.png"},
      {"   ", "export@2x.png"},
      {"", "export@2x.png"},
  };
  for (const auto& [layer, expected] : names) {
    EXPECT_EQ(exportFileName(layer, setting("png", "scale", 2, "@2x")), expected) << layer;
  }
  EXPECT_EQ(exportFileName("Logo", setting("svg", "scale", 1, "<dark|mode>")), "Logo-dark-mode-.svg");
  EXPECT_TRUE(isRasterFormat("jpg"));
  EXPECT_TRUE(isRasterFormat("webp"));
  EXPECT_FALSE(isRasterFormat("svg"));
  EXPECT_FALSE(isRasterFormat("pdf"));
  EXPECT_EQ(EXPORT_FORMATS.size(), 5u);
}
