// Golden images: one small document per drawing feature, drawn through the scene, the
// renderer and the Cairo surface and compared with the picture stored beside it.
//
// A pixel matches when every channel is within the fixture's tolerance; a fixture passes
// when enough pixels match, so that anti-aliasing and font rasterisation changes of the
// platform libraries do not fail it while a wrong colour, shape or position does.
// KOVRA_UPDATE_GOLDENS=1 rewrites the stored pictures instead of comparing; a failure
// writes ours, the stored one and an amplified difference to golden-out/ in the build
// folder.
//
// The fixtures that plain SVG can express have a hand-written .svg beside them, drawn by
// rsvg-convert (an independent renderer) and compared with our picture the same way, with
// looser bounds: blurs, anti-aliasing and image filtering differ between the two. The test
// prints the mean and largest channel difference per fixture; without rsvg-convert it is
// skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "golden-render.hpp"

namespace kovra {
namespace {

struct Golden {
  const char* name;
  int tolerance;          // per channel
  double matching;        // fraction of pixels within the tolerance, against the stored picture
  double svgMatching;     // against rsvg-convert's picture of the .svg (0: plain SVG cannot express it)
  double svgMeanLimit;    // mean channel difference allowed against rsvg-convert
};

// clang-format off
const Golden GOLDENS[] = {
    {"fills",                   8, 0.995, 0.99, 0.5},
    {"gradients",               8, 0.995, 0.99, 0.5},
    {"gradients-conic-diamond", 8, 0.995, 0,    0},
    {"strokes",                 8, 0.995, 0.99, 0.5},
    {"corner-radius",           8, 0.995, 0.99, 0.5},
    {"ellipse-arcs",            8, 0.995, 0.99, 0.5},
    {"shadows",                 8, 0.995, 0.98, 1.0},
    {"inner-shadow",            8, 0.995, 0,    0},
    {"blurs",                   8, 0.995, 0.98, 1.0},
    {"background-blur",         8, 0.995, 0,    0},
    {"masks",                   8, 0.995, 0.99, 0.5},
    {"clip",                    8, 0.995, 0.99, 0.5},
    {"blend-modes",             8, 0.995, 0.99, 0.5},
    {"image",                   8, 0.995, 0.99, 0.5},
    {"text",                    8, 0.98,  0,    0},
    {"text-styles",             8, 0.98,  0,    0},
    {"fill-rules",              8, 0.995, 0.99, 0.5},
};
// clang-format on

std::string goldenPath(const std::string& name, const char* extension) {
  return std::string(KOVRA_GOLDEN_DIR) + "/" + name + extension;
}

RgbaPixels readPng(const std::string& path) {
  std::string bytes = testing::readTextFile(path);
  return decodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void writePng(const std::string& path, const RgbaPixels& pixels) {
  std::vector<std::uint8_t> bytes = encodePng(pixels);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct Comparison {
  double matching = 0;  // fraction of pixels with every channel within the tolerance
  double mean = 0;      // mean channel difference
  int largest = 0;      // largest channel difference
  RgbaPixels difference;
};

/// Colours are compared as shown over white, so that the colour of transparent pixels
/// (which nothing shows) does not count.
Comparison compare(const RgbaPixels& a, const RgbaPixels& b, int tolerance) {
  Comparison c;
  c.difference = RgbaPixels{a.width, a.height, std::vector<std::uint8_t>(a.data.size(), 255)};
  std::size_t pixels = a.data.size() / 4, matching = 0;
  double total = 0;
  auto overWhite = [](const std::uint8_t* p, int channel) {
    return channel == 3 ? p[3] : (p[channel] * p[3] + 255 * (255 - p[3]) + 127) / 255;
  };
  for (std::size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int channel = 0; channel < 4; ++channel) {
      int d = std::abs(overWhite(&a.data[i * 4], channel) - overWhite(&b.data[i * 4], channel));
      worst = std::max(worst, d);
      total += d;
    }
    if (worst <= tolerance) ++matching;
    c.largest = std::max(c.largest, worst);
    std::uint8_t shade = static_cast<std::uint8_t>(255 - std::min(255, worst * 8));
    c.difference.data[i * 4] = 255;
    c.difference.data[i * 4 + 1] = shade;
    c.difference.data[i * 4 + 2] = shade;
  }
  c.matching = pixels ? static_cast<double>(matching) / static_cast<double>(pixels) : 1;
  c.mean = pixels ? total / static_cast<double>(pixels * 4) : 0;
  return c;
}

void writeFailure(const std::string& name, const RgbaPixels& ours, const RgbaPixels& theirs, const Comparison& c,
                  const char* against) {
  std::filesystem::create_directories(KOVRA_GOLDEN_OUT);
  std::string base = std::string(KOVRA_GOLDEN_OUT) + "/" + name;
  writePng(base + "-ours.png", ours);
  writePng(base + "-" + against + ".png", theirs);
  writePng(base + "-" + against + "-difference.png", c.difference);
}

class GoldenImage : public ::testing::TestWithParam<Golden> {};
class GoldenSvg : public ::testing::TestWithParam<Golden> {};

std::vector<Golden> withSvg() {
  std::vector<Golden> list;
  for (const Golden& golden : GOLDENS) {
    if (golden.svgMatching > 0) list.push_back(golden);
  }
  return list;
}

std::string testName(const ::testing::TestParamInfo<Golden>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

TEST_P(GoldenImage, MatchesTheStoredPicture) {
  const Golden& golden = GetParam();
  RgbaPixels ours = testing::renderDocumentFile(goldenPath(golden.name, ".kov"));
  const std::string stored = goldenPath(golden.name, ".png");
  if (std::getenv("KOVRA_UPDATE_GOLDENS")) {
    writePng(stored, ours);
    GTEST_SKIP() << "wrote " << stored;
  }
  ASSERT_TRUE(std::filesystem::exists(stored)) << stored << " is missing: run with KOVRA_UPDATE_GOLDENS=1";
  RgbaPixels expected = readPng(stored);
  ASSERT_EQ(ours.width, expected.width);
  ASSERT_EQ(ours.height, expected.height);
  Comparison c = compare(ours, expected, golden.tolerance);
  if (c.matching < golden.matching) writeFailure(golden.name, ours, expected, c, "stored");
  EXPECT_GE(c.matching, golden.matching) << "largest difference " << c.largest << "; see " << KOVRA_GOLDEN_OUT;
}

TEST_P(GoldenSvg, AgreesWithRsvgOnTheHandWrittenSvg) {
  const Golden& golden = GetParam();
  const std::string svg = goldenPath(golden.name, ".svg");
  ASSERT_TRUE(std::filesystem::exists(svg)) << svg;
  if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  std::filesystem::create_directories(KOVRA_GOLDEN_OUT);
  const std::string theirsPath = std::string(KOVRA_GOLDEN_OUT) + "/" + golden.name + "-rsvg.png";
  const std::string command = "rsvg-convert -o '" + theirsPath + "' '" + svg + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  RgbaPixels ours = testing::renderDocumentFile(goldenPath(golden.name, ".kov"));
  RgbaPixels theirs = readPng(theirsPath);
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);
  Comparison c = compare(ours, theirs, golden.tolerance);
  std::printf("rsvg %-24s mean %.3f  largest %3d  within %d: %.2f%%\n", golden.name, c.mean, c.largest,
              golden.tolerance, c.matching * 100);
  if (c.matching < golden.svgMatching || c.mean > golden.svgMeanLimit) writeFailure(golden.name, ours, theirs, c, "rsvg");
  EXPECT_GE(c.matching, golden.svgMatching);
  EXPECT_LE(c.mean, golden.svgMeanLimit);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenImage, ::testing::ValuesIn(GOLDENS), testName);
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenSvg, ::testing::ValuesIn(withSvg()), testName);

}  // namespace
}  // namespace kovra
