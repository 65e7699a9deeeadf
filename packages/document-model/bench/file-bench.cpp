// Opening and saving a large document file, beside the raw DOM parse of simdjson and of
// RapidJSON and RapidJSON's writer on the same text, in one run. Figures are MB/s of JSON
// text (bytes_per_second); the open figure is end to end: parse, envelope checks, repair
// and building the store.
//
//   BM_OpenDocument        deserialize(text): the editor's open path
//   BM_ParseKovraJson      parseJson(text): the whole file as values, as older files are read
//                          (current compact files go straight into nodes instead)
//   BM_ParseSimdjsonDom    simdjson::dom::parser::parse (padded copy made outside the timing),
//                          one parser for every run: its buffers stay allocated and warm
//   BM_ParseSimdjsonDomFreshParser  the same with a new parser each run, as opening one
//                          file does: the parser allocates and touches fresh memory, as the
//                          store does
//   BM_ParseRapidJsonDom   rapidjson::Document::Parse
//   BM_SaveDocument        toJSONString(doc): compact records straight from the store
//   BM_WriteRapidJson      rapidjson::Writer over the parsed DOM of the same file
//
// KOVRA_FILE_BENCH_WARM_HEAP=1 keeps freed memory in the process (glibc's mmap and trim
// thresholds raised), so every open reuses the pages the previous one touched, as the
// reused simdjson parser does; by default large blocks go back to the system when freed.
//
// Under wasm (Node, tools/benchmark-lite) simdjson is left out: Debian ships it for the host
// only. RapidJSON is header-only and runs in the same wasm module; compare the times per
// iteration there (same text, so their ratio is the ratio of speeds).
//
// Measured (AMD EPYC, 15 cores shared with other work, a virtual machine whose page faults
// are dear: opening touches about 170 MB of fresh memory, so figures vary by a third between
// runs; GCC 12.2 -O3, simdjson 3 and RapidJSON 1.1 from Debian 12; wasm: emscripten 3.1.6
// -O3 under Node 20), 104.8 MB, CPU time, ratios within one run:
//   native  open 440-720 ms (145-225 MB/s) = 0.28-0.42x simdjson DOM, 0.89-1.5x RapidJSON DOM;
//           save 370-520 ms (200-280 MB/s) = 0.90-1.14x RapidJSON writer
//   wasm    open 0.8-1.5 s = 0.58-0.85x RapidJSON DOM; save 0.45-0.65 s = 0.80-1.1x RapidJSON writer
// Opening one file against simdjson opening one file (a new parser, the same fresh-memory
// costs), four runs pinned to one core, medians of 3 interleaved repetitions:
//   default heap  open 139-168 MB/s; simdjson new parser 180-198 MB/s (ours 0.73-0.91x),
//                 reused parser 483-574 MB/s (0.25-0.32x); RapidJSON 153-178 MB/s (0.82-1.03x)
//   warm heap     open 200-221 MB/s; simdjson new parser 189-211 MB/s (0.95-1.17x),
//                 reused parser 485-567 MB/s (0.37-0.44x); RapidJSON 250-297 MB/s (0.70-0.88x)
//
// The document: about 230 000 nodes and 100 MB of compact JSON, pages of frames holding
// texts, rectangles and ellipses with the fields a designer typically changes.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#ifndef __EMSCRIPTEN__
#include <simdjson.h>
#endif

#include <cstdlib>
#ifndef __EMSCRIPTEN__
#include <malloc.h>
#endif
#include <fstream>
#include <optional>
#include <string>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/serialize.hpp"

using namespace kovra;

namespace {

constexpr int NODE_COUNT = 230000;

const char* const WORDS[] = {"layout", "brand", "signal", "harbor", "velvet", "orbit", "canvas", "meadow",
                             "copper", "lantern", "quartz", "ember", "willow", "summit", "prism", "delta"};

std::string sentence(int seed, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i) text.push_back(' ');
    text += WORDS[(seed * 31 + i * 7) % 16];
  }
  return text;
}

Value colourFill(int seed) {
  return List{solid(rgb((seed % 97) / 97.0, (seed % 89) / 89.0, (seed % 83) / 83.0))};
}

KovraDocument buildDocument() {
  KovraDocument doc(Value(Record{{"id", "bench"}, {"name", "Benchmark"}}));
  int serial = 0;
  auto id = [&] { return "node_" + std::to_string(serial++); };
  std::vector<Operation> ops;
  ops.reserve(NODE_COUNT);
  while (serial < NODE_COUNT) {
    std::string page = id();
    ops.push_back(KovraDocument::insertOp(createNode(page, NodeType::page, Value(Record{{"name", "Page " + page}})), std::nullopt));
    for (int f = 0; f < 100 && serial < NODE_COUNT; ++f) {
      std::string frame = id();
      Value layout = withMember(withMember(defaultAutoLayout(), "mode", "vertical"), "gap", 8 + f % 5);
      ops.push_back(KovraDocument::insertOp(
          createNode(frame, NodeType::frame,
                     Value(Record{{"name", "Card " + std::to_string(f)}, {"x", f * 420.5}, {"y", 120}, {"width", 400},
                                  {"height", 640}, {"fills", colourFill(f)}, {"cornerRadius", List{16, 16, 16, 16}},
                                  {"layout", layout}, {"effects", List{createEffect("drop-shadow")}}})),
          page));
      for (int c = 0; c < 24 && serial < NODE_COUNT; ++c) {
        int seed = serial;
        Node node = c % 3 == 0
                        ? createNode(id(), NodeType::text,
                                     Value(Record{{"name", sentence(seed, 2)},
                                                  {"characters", sentence(seed, 6 + seed % 9)},
                                                  {"x", 24},
                                                  {"y", 24 + c * 26},
                                                  {"width", 352},
                                                  {"height", 24},
                                                  {"style", Record{{"fontSize", 14 + seed % 6}, {"fontWeight", 400 + 100 * (seed % 3)}}}}))
                    : c % 3 == 1 ? createNode(id(), NodeType::rectangle,
                                              Value(Record{{"name", "Swatch " + std::to_string(seed)},
                                                           {"x", 24 + c},
                                                           {"y", 24 + c * 26.25},
                                                           {"width", 120.5},
                                                           {"height", 80},
                                                           {"fills", colourFill(seed)},
                                                           {"strokes", List{createStroke()}},
                                                           {"opacity", 0.85}}))
                                 : createNode(id(), NodeType::ellipse,
                                              Value(Record{{"name", "Dot " + std::to_string(seed)},
                                                           {"x", 300},
                                                           {"y", c * 26.5},
                                                           {"width", 12},
                                                           {"height", 12},
                                                           {"fills", colourFill(seed * 3)},
                                                           {"rotation", seed % 360}}));
        ops.push_back(KovraDocument::insertOp(std::move(node), frame));
      }
    }
  }
  doc.apply(std::move(ops), "Generate");
  return doc;
}

struct Corpus {
  KovraDocument doc = buildDocument();
  std::string text = toJSONString(doc);
};

const Corpus& corpus() {
  static const Corpus instance;
  return instance;
}

void report(benchmark::State& state, std::size_t bytes) {
#ifndef __EMSCRIPTEN__
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
#endif
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Each loop frees the previous result outside the timing: opening is measured, not closing.
void BM_OpenDocument(benchmark::State& state) {
  const std::string& text = corpus().text;
  std::optional<DeserializeResult> result;
  for (auto _ : state) {
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
    result.emplace(deserialize(std::string_view(text)));
    benchmark::DoNotOptimize(result->document.size());
  }
  state.counters["nodes"] = static_cast<double>(corpus().doc.size());
  report(state, text.size());
}

void BM_ParseKovraJson(benchmark::State& state) {
  const std::string& text = corpus().text;
  Value value;
  for (auto _ : state) {
    state.PauseTiming();
    value = Value();
    state.ResumeTiming();
    value = parseJson(text);
    benchmark::DoNotOptimize(value.size());
  }
  report(state, text.size());
}

#ifndef __EMSCRIPTEN__
void BM_ParseSimdjsonDom(benchmark::State& state) {
  const std::string& text = corpus().text;
  simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("simdjson refused the text");
    benchmark::DoNotOptimize(root);
  }
  report(state, text.size());
}

void BM_ParseSimdjsonDomFreshParser(benchmark::State& state) {
  const std::string& text = corpus().text;
  simdjson::padded_string padded(text);
  std::optional<simdjson::dom::parser> parser;
  for (auto _ : state) {
    state.PauseTiming();
    parser.reset();
    state.ResumeTiming();
    parser.emplace();
    simdjson::dom::element root;
    if (parser->parse(padded).get(root)) state.SkipWithError("simdjson refused the text");
    benchmark::DoNotOptimize(root);
  }
  report(state, text.size());
}
#endif

void BM_ParseRapidJsonDom(benchmark::State& state) {
  const std::string& text = corpus().text;
  std::optional<rapidjson::Document> document;
  for (auto _ : state) {
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
    document.emplace();
    document->Parse(text.data(), text.size());
    if (document->HasParseError()) state.SkipWithError("RapidJSON refused the text");
    benchmark::DoNotOptimize(document->IsObject());
  }
  report(state, text.size());
}

void BM_SaveDocument(benchmark::State& state) {
  const KovraDocument& doc = corpus().doc;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = toJSONString(doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  report(state, bytes);
}

void BM_WriteRapidJson(benchmark::State& state) {
  const std::string& text = corpus().text;
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  std::size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    buffer.Reserve(text.size());
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  report(state, bytes);
}

}  // namespace

#ifdef __EMSCRIPTEN__
// Three iterations each: the first of a run also grows the module's memory.
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseKovraJson)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseRapidJsonDom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteRapidJson)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
#else
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseKovraJson)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseSimdjsonDom)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseSimdjsonDomFreshParser)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseRapidJsonDom)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WriteRapidJson)->Unit(benchmark::kMillisecond)->MinTime(3);

// KOVRA_FILE_BENCH_WRITE=path writes the benchmark document there and exits (for runs of
// other tools on the same file).
int main(int argc, char** argv) {
  if (const char* path = std::getenv("KOVRA_FILE_BENCH_WRITE")) {
    std::ofstream(path, std::ios::binary) << corpus().text;
    return 0;
  }
  if (const char* warm = std::getenv("KOVRA_FILE_BENCH_WARM_HEAP"); warm && *warm == '1') {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc allows
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
#endif
