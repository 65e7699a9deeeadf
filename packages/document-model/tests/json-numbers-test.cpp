// Numbers in JSON text: the shortest digits that read back, and correctly rounded reading.
// The wasm build has no floating-point std::to_chars or std::from_chars, so these cases
// also check the exact integer paths used there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kovra/document-model/json.hpp"

using namespace kovra;

TEST(JsonNumbers, WriteTheShortestDigitsThatReadBack) {
  struct Case {
    double number;
    const char* text;
  } cases[] = {
      {0x1.47ae147ae147ap-7, "0.009999999999999998"},  // 16 digits although 15 round to 0.01
      {0x1.9999999999999p-4, "0.09999999999999999"},
      {0x1.fab8be054742p-6, "0.030927835051546393"},   // a colour component: 17 digits
      {0x1.5555555555555p-2, "0.3333333333333333"},
      {0x1.3333333333334p-2, "0.30000000000000004"},
      {0x0.0000000000001p-1022, "5e-324"},
      {0x1.fffffffffffffp+1023, "1.7976931348623157e+308"},
      {0x1.0624dd2f1a9fcp-10, "0.001"},
      {0x1.0624dd2f1a9fbp-10, "0.0009999999999999998"},
      {0x1p-10, "0.0009765625"},
      {0x1.ad7f29abcaf48p-24, "1e-7"},
      {0x1.421f5f40d8376p-23, "1.5e-7"},
      {0x1.cf5c28f5c28f6p+4, "28.96"},
      {0x1.b333333333333p-1, "0.85"},
      {0x1.fffffffffffffp+51, "4503599627370495.5"},
      {0x1.fffffffffffffp-1, "0.9999999999999999"},  // just below a power of two
      {0x1.0000000000001p+0, "1.0000000000000002"},
      {0x1.c6bf526340004p+49, "1000000000000000.5"},
      {0x1.b1ae4d6e2ef5p+69, "1e+21"},
      {0x1.9e409302678bap-17, "0.000012345678901234568"},
      {-0x1.fab8be054742p-6, "-0.030927835051546393"},
      {0x1.010101010101p-1, "0.5019607843137255"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.number), c.text) << c.text;
    EXPECT_EQ(parseJson(c.text).asNumber(), c.number) << c.text;
  }
}

TEST(JsonNumbers, ReadToTheNearestDoubleWithTiesToEven) {
  struct Case {
    const char* text;
    double number;
  } cases[] = {
      {"9007199254740993", 0x1p+53},  // halfway between two doubles: the even one
      {"9007199254740995", 0x1.0000000000002p+53},
      {"0.1", 0x1.999999999999ap-4},
      {"0.030927835051546393", 0x1.fab8be054742p-6},
      {"1.00000000000000011102230246251565404236316680908203125", 0x1p+0},
      {"4.9e-324", 0x0.0000000000001p-1022},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"1e23", 0x1.52d02c7e14af6p+76},
      {"8.589973e9", 0x1.00004b04p+33},
      {"123456789012345678", 0x1.b69b4ba630f35p+56},
      {"-0.5019607843137255", -0x1.010101010101p-1},
      {"1844674407370955161.5", 0x1.999999999999ap+60},
      {"0.000123456789012345678", 0x1.02e85be180b74p-13},
  };
  for (const auto& c : cases) EXPECT_EQ(parseJson(c.text).asNumber(), c.number) << c.text;
}

TEST(JsonNumbers, EveryWrittenNumberReadsBackTheSame) {
  // Colours, fractions and the neighbours of powers of two and of ten, where the rounding
  // boundaries are uneven.
  std::vector<double> numbers;
  for (int i = 1; i < 20000; ++i) {
    numbers.push_back(i / 97.0);
    numbers.push_back(i / 255.0);
    numbers.push_back(i * 0.001);
    numbers.push_back(-i / 7.0);
  }
  // The 20 doubles on either side of a power of two or of ten.
  auto addNeighbours = [&](double power) {
    double below = power, above = power;
    for (int j = 0; j < 20; ++j) {
      numbers.push_back(below = std::nextafter(below, 0.0));
      numbers.push_back(above = std::nextafter(above, 1e300));
    }
  };
  for (int k = -12; k < 53; ++k) addNeighbours(std::ldexp(1.0, k));
  for (int k = -4; k < 17; ++k) addNeighbours(std::pow(10.0, k));
  for (double number : numbers) {
    std::string text = formatNumber(number);
    ASSERT_EQ(parseJson(text).asNumber(), number) << text;
  }
}

TEST(JsonNumbers, LongDigitRunsReadLikeStrtod) {
  // Fractions read eight digits at a time: runs that end inside, on and past a group, with
  // leading zeros before them and more than 19 significant digits.
  const char* texts[] = {"0.12345678", "0.123456789", "0.1234567890123456", "0.12345678901234567",
                         "0.1234567890123456789", "0.12345678901234567891", "12.34567890123456789",
                         "0.0000000012345678901", "0.99999999999999999999", "1234567890123.4567890123",
                         "-0.000123456789012345678", "0.10000000000000000555", "3.00000000e-5"};
  for (const char* text : texts) EXPECT_EQ(parseJson(text).asNumber(), std::strtod(text, nullptr)) << text;
}
