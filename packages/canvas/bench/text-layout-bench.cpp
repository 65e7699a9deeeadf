// Text layout over the native shaper beside HarfBuzz alone shaping the same paragraph once.
// The layout measures every line from its start at each character (so that what is measured
// is what is drawn), so its cost is a multiple of one shaping pass; the ratio says how large.

#include <benchmark/benchmark.h>
#include <hb.h>

#include <string>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/nodes.hpp"

namespace {

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* DROID = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr const char* SYMBOLA = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// Appends whole sentences until the text has at least 600 bytes: at 74 bytes each, eight give 592,
// so a ninth brings it to 666.
std::string latinParagraph() {
  std::string text;
  while (text.size() < 600) text += "The quick brown fox jumps over the lazy dog while designers align layers. ";
  return text;
}

// The limit counts UTF-8 bytes, not characters: the phrase takes 57, so eleven copies give 627.
// Adding whole phrases never cuts a multibyte character.
std::string mixedParagraph() {
  std::string text;
  while (text.size() < 600) text += "Kovra مرحبا بالعالم 你好世界 👍 layout ";
  return text;
}

kovra::Node paragraphNode(const std::string& text, double width) {
  kovra::Value init = kovra::parseJson(R"({"style": {"fontFamily": "DejaVu Sans", "fontSize": 16,
                                           "lineHeight": 24, "lineHeightUnit": "px"}})");
  // The text is set as a member rather than spliced into the JSON above, so it needs no escaping.
  init = kovra::withMember(init, "characters", text);
  init = kovra::withMember(init, "width", width);
  return kovra::createNode("t", kovra::NodeType::text, init);
}

// Built on the first call and then shared by both layout benchmarks; layoutParagraph makes that
// call before its loop, so construction is not timed.
const kovra::TextShaper& shaper() {
  static std::unique_ptr<kovra::TextShaper> instance = kovra::createHarfBuzzShaper({{DEJAVU}, {DROID, SYMBOLA}, false});
  return *instance;
}

void layoutParagraph(benchmark::State& state, const std::string& text) {
  kovra::ShaperMeasure measure(shaper());
  kovra::Node node = paragraphNode(text, 300);
  for (auto _ : state) benchmark::DoNotOptimize(kovra::layoutLines(measure, node));
  // Both sides count the paragraph's bytes once per iteration, so their bytes per second compare
  // directly for the same text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Shapes the whole paragraph as one run in one font, with no line breaking or fallback; characters
// the font lacks still become missing-glyph entries.
void harfBuzzShapeOnce(benchmark::State& state, const std::string& text) {
  hb_blob_t* blob = hb_blob_create_from_file(DEJAVU);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  for (auto _ : state) {
    // After shaping, the buffer holds glyphs, so it must be emptied before text is added again.
    // This also clears the segment properties, hence the new guess in each pass.
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
    // Script and direction come from the first character with a definite script, so the mixed
    // paragraph, starting with "K", is shaped as left-to-right Latin throughout.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

void BM_LayoutLatin(benchmark::State& state) { layoutParagraph(state, latinParagraph()); }
void BM_HarfBuzzShapeLatinOnce(benchmark::State& state) { harfBuzzShapeOnce(state, latinParagraph()); }
void BM_LayoutMixedScripts(benchmark::State& state) { layoutParagraph(state, mixedParagraph()); }
void BM_HarfBuzzShapeMixedOnce(benchmark::State& state) { harfBuzzShapeOnce(state, mixedParagraph()); }

BENCHMARK(BM_LayoutLatin);
BENCHMARK(BM_HarfBuzzShapeLatinOnce);
BENCHMARK(BM_LayoutMixedScripts);
BENCHMARK(BM_HarfBuzzShapeMixedOnce);

}  // namespace

BENCHMARK_MAIN();
