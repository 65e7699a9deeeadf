// Lays out text nodes built from fuzz input (arbitrary bytes as characters, overlapping runs,
// any box) with a font-free measure and, natively, the HarfBuzz shaper over the test fonts,
// and checks that lines cover the text in order with whole characters and that editing
// answers stay within the text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/text.hpp"

namespace {

using namespace kovra;

// Stands in for a font: the width comes from the text, size and spacing alone, with 16 and 0 where
// the style lacks them or holds no number.
double fuzzWidth(std::string_view text, const Value& style) {
  return approximateMeasure(text, style["fontSize"].numberOr(16), style["letterSpacing"].numberOr(0));
}

// Built on the first call and kept for the whole run. If creation throws a KovraError the null
// result is kept too, so it is not retried for each input, and callers must test the pointer
// before using it.
const TextShaper* shaper() {
  static std::unique_ptr<TextShaper> instance = [] {
    HarfBuzzShaperOptions options;
    options.fontFiles = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    options.fallbackFiles = {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                             "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"};
    // Leaves the fonts installed on the machine out, so that shaping depends on the listed files.
    options.useSystemFonts = false;
    try {
      return createHarfBuzzShaper(options);
    } catch (const KovraError&) {
      return std::unique_ptr<TextShaper>();
    }
  }();
  return instance.get();
}

// A bool drawn before each field decides whether it is set, so absent fields and odd mixtures both
// occur, such as a unit without a line height. The order of the draws fixes what an input's bytes
// mean; reordering them changes what a saved input reproduces.
Value fuzzStyle(FuzzedDataProvider& in) {
  static const char* const units[] = {"px", "percent", "auto"};
  static const char* const cases[] = {"original", "upper", "lower", "title"};
  static const char* const lists[] = {"bullet", "number"};
  Record style;
  if (in.ConsumeBool()) style.set("fontSize", in.ConsumeFloatingPointInRange<double>(0, 200));
  if (in.ConsumeBool()) style.set("lineHeight", in.ConsumeFloatingPointInRange<double>(-10, 300));
  if (in.ConsumeBool()) style.set("lineHeightUnit", units[in.ConsumeIntegralInRange(0, 2)]);
  if (in.ConsumeBool()) style.set("letterSpacing", in.ConsumeFloatingPointInRange<double>(-20, 20));
  if (in.ConsumeBool()) style.set("textCase", cases[in.ConsumeIntegralInRange(0, 3)]);
  if (in.ConsumeBool()) style.set("list", lists[in.ConsumeIntegralInRange(0, 1)]);
  if (in.ConsumeBool()) style.set("listLevel", in.ConsumeIntegralInRange(0, 6));
  if (in.ConsumeBool()) style.set("decoration", "underline");
  return Value(std::move(style));
}

// Aborts on a broken rule, which the fuzzer records as a crash. The geometry is computed once and
// handed to the editing queries, so their answers are tested against the same lines.
void check(const TextMeasure& measure, const Node& node) {
  std::size_t length = utf16Length(node.text(Field::characters));
  TextGeometry geometry = textGeometry(measure, node);
  // Holds for empty text as well: it must still lay out as one line or more.
  if (geometry.lines.empty()) std::abort();
  std::size_t at = 0;
  for (const TextLine& line : geometry.lines) {
    if (line.start < at || line.end < line.start || line.end > length) std::abort();
    at = line.end;
    for (const TextSegment& segment : line.segments) {
      // Offsets count UTF-16 units, so a character outside the basic plane must span 2; a segment
      // that cut or dropped part of its text would not match its range.
      if (utf16Length(segment.raw) != segment.end - segment.start) std::abort();
    }
  }
  TextSize size = measuredTextSize(measure, node, std::nullopt);
  // Written as a negated comparison so that NaN fails too; width < 1 would let it through.
  if (!(size.width >= 1) || !(size.height >= 1)) std::abort();
  // Start, middle and end of the text. The middle may fall between the two halves of a surrogate
  // pair, and for empty text all three are 0.
  for (std::size_t offset : {std::size_t{0}, length / 2, length}) {
    caretAt(measure, node, offset, &geometry);
    if (offsetVertically(measure, node, offset, CaretDirection::down, std::nullopt, &geometry).offset > length) {
      std::abort();
    }
  }
  if (offsetAtPoint(measure, node, 7, 9, &geometry) > length) std::abort();
  // The results of this call and the next are dropped; they are made to exercise the code for
  // crashes and unexpected exceptions.
  selectionRects(measure, node, 0, length, &geometry);
  textDrawing(measure, node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* const modes[] = {"none", "width", "height"};
  Record init;
  init.set("width", in.ConsumeFloatingPointInRange<double>(-50, 800));
  init.set("height", in.ConsumeFloatingPointInRange<double>(-50, 800));
  init.set("autoResize", modes[in.ConsumeIntegralInRange(0, 2)]);
  init.set("truncate", in.ConsumeBool());
  if (in.ConsumeBool()) init.set("maxLines", in.ConsumeFloatingPointInRange<double>(-2, 6));
  // Drawn ahead of the base style because it decides both whether a font family is set there and
  // which measure is used below.
  bool shaped = in.ConsumeBool();
  Record base;
  base.set("fontSize", in.ConsumeFloatingPointInRange<double>(1, 100));
  if (in.ConsumeBool()) base.set("leadingTrim", "cap-height");
  if (in.ConsumeBool()) base.set("paragraphIndent", in.ConsumeFloatingPointInRange<double>(-20, 100));
  if (in.ConsumeBool()) base.set("paragraphSpacing", in.ConsumeFloatingPointInRange<double>(-20, 100));
  if (shaped) base.set("fontFamily", "DejaVu Sans");
  init.set("style", Value(std::move(base)));
  List runs;
  int runCount = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < runCount; ++i) {
    // Start and end are drawn independently, so a run may be reversed, empty, negative or past the
    // end of the text, and runs may overlap: 30 to 5 is a possible pair.
    double start = in.ConsumeIntegralInRange(-2, 40);
    double end = in.ConsumeIntegralInRange(-2, 40);
    runs.push_back(Value(Record{{"start", start}, {"end", end}, {"style", fuzzStyle(in)}}));
  }
  init.set("runs", Value(std::move(runs)));
  // Has to be the last draw, as it takes all the bytes that are left; anything drawn after it
  // would get no data.
  init.set("characters", in.ConsumeRemainingBytesAsString());
  Node node = createNode("t", NodeType::text, Value(std::move(init)));
  try {
    // Without a usable shaper the node is still checked with the font-free measure, so such inputs
    // are not wasted on a machine that lacks the fonts.
    if (shaped && shaper()) {
      check(ShaperMeasure(*shaper()), node);
    } else {
      check(FunctionMeasure(fuzzWidth), node);
    }
  } catch (const KovraError&) {
    // An unknown line-height unit is refused by design; nothing else may throw.
  }
  return 0;
}
