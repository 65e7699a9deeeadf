// Deflate codec against zlib (levels 1 and 6) and libdeflate (levels 1 and 6), on the same
// inputs in one run: a ~10 MB document JSON text made by the file writer, and the raw RGBA
// pixels of a synthetic 1920 × 1080 image with gradients and flat areas.
//
// Compression rows report MB/s of input and `ratio` (compressed / original size);
// decompression rows all decode the same stream (zlib level 6 output, raw DEFLATE) into a
// buffer of the known output size (as gzipDecompress sizes it from ISIZE) and report MB/s
// of output.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/flate-inputs.hpp"
#include "kovra/export/flate.hpp"

using namespace kovra;

namespace {

const Bytes& input(int which) {
  static const Bytes json = [] {
    int count = 20000;
    Bytes bytes = flate_inputs::documentJson(count);
    // Scale to about 10 MB.
    bytes = flate_inputs::documentJson(static_cast<int>(count * 10e6 / static_cast<double>(bytes.size())));
    std::fprintf(stderr, "document json: %zu bytes\n", bytes.size());
    return bytes;
  }();
  static const Bytes pixels = flate_inputs::rgbaPixels(1920, 1080);
  return which == 0 ? json : pixels;
}

Bytes zlibRaw(const Bytes& in, int level) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, in.size()));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (::deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Bytes zlibInflateRaw(const Bytes& in, std::size_t size) {
  z_stream zs{};
  inflateInit2(&zs, -15);
  Bytes out(size);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (::inflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&zs);
  return out;
}

Bytes libdeflateRaw(const Bytes& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
  out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

enum Codec { KOVRA_FAST, KOVRA_COMPACT, ZLIB_1, ZLIB_6, LIBDEFLATE_1, LIBDEFLATE_6 };

Bytes compress(Codec codec, const Bytes& in) {
  switch (codec) {
    case KOVRA_FAST: return deflateRaw(byteView(in), DeflateLevel::fast);
    case KOVRA_COMPACT: return deflateRaw(byteView(in), DeflateLevel::compact);
    case ZLIB_1: return zlibRaw(in, 1);
    case ZLIB_6: return zlibRaw(in, 6);
    case LIBDEFLATE_1: return libdeflateRaw(in, 1);
    case LIBDEFLATE_6: return libdeflateRaw(in, 6);
  }
  return {};
}

void BM_Deflate(benchmark::State& state) {
  const Bytes& in = input(static_cast<int>(state.range(0)));
  auto codec = static_cast<Codec>(state.range(1));
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes out = compress(codec, in);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(in.size());
}

enum Reader { KOVRA_INFLATE, ZLIB_INFLATE, LIBDEFLATE_INFLATE };

void BM_Inflate(benchmark::State& state) {
  const Bytes& original = input(static_cast<int>(state.range(0)));
  static Bytes streams[2];
  Bytes& stream = streams[state.range(0)];
  if (stream.empty()) stream = zlibRaw(original, 6);
  auto reader = static_cast<Reader>(state.range(1));
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    Bytes out;
    if (reader == KOVRA_INFLATE) {
      out = inflateRaw(byteView(stream), original.size());  // sized as gzip's ISIZE sizes it
    } else if (reader == ZLIB_INFLATE) {
      out = zlibInflateRaw(stream, original.size());
    } else {
      out.resize(original.size());
      std::size_t got = 0;
      if (libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &got) != LIBDEFLATE_SUCCESS) std::abort();
    }
    if (out.size() != original.size()) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}

const char* const INPUT_NAMES[] = {"document-json", "rgba-pixels"};
const char* const CODEC_NAMES[] = {"kovra-fast", "kovra-compact", "zlib-1", "zlib-6", "libdeflate-1", "libdeflate-6"};
const char* const READER_NAMES[] = {"kovra", "zlib", "libdeflate"};

// On a shared machine the fastest repetition is the least disturbed one.
double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void registerAll() {
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; c < 6; ++c) {
      std::string name = std::string("deflate/") + INPUT_NAMES[i] + "/" + CODEC_NAMES[c];
      benchmark::RegisterBenchmark(name.c_str(), BM_Deflate)
          ->Args({i, c})
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5)
          ->ComputeStatistics("min", fastest);
    }
    for (int r = 0; r < 3; ++r) {
      std::string name = std::string("inflate/") + INPUT_NAMES[i] + "/" + READER_NAMES[r];
      benchmark::RegisterBenchmark(name.c_str(), BM_Inflate)
          ->Args({i, r})
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5)
          ->ComputeStatistics("min", fastest);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
