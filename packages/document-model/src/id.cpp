#include "kovra/document-model/id.hpp"

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <random>

namespace kovra {

namespace {
constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";

double systemMilliseconds() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

IdGenerator::RandomByte platformRandomByte() {
  try {
    auto device = std::make_shared<std::random_device>();
    (*device)();  // some platforms only fail on first use
    return [device] { return static_cast<std::uint8_t>((*device)() & 0xff); };
  } catch (const std::exception&) {
    auto engine = std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(systemMilliseconds()));
    return [engine] { return static_cast<std::uint8_t>((*engine)() & 0xff); };
  }
}
}  // namespace

std::string toBase36(std::uint64_t value, std::size_t minDigits) {
  std::string digits;
  do {
    digits.insert(digits.begin(), DIGITS[value % 36]);
    value /= 36;
  } while (value > 0);
  if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

IdGenerator::IdGenerator() : IdGenerator(systemMilliseconds, platformRandomByte()) {}

IdGenerator::IdGenerator(Clock clock, RandomByte randomByte)
    : clock_(std::move(clock)), randomByte_(std::move(randomByte)) {}

std::string IdGenerator::next(std::string_view prefix) {
  sequence_ = (sequence_ + 1) % 0xffff;
  double now = clock_();
  auto time = std::isfinite(now) && now > 0 ? static_cast<std::uint64_t>(now) : 0;
  std::string id(prefix);
  id += toBase36(time);
  id += toBase36(sequence_, 3);
  for (int i = 0; i < 6; ++i) id += DIGITS[randomByte_() % 36];
  return id;
}

std::function<std::string()> createDeterministicIdFactory(std::string seed) {
  return [seed = std::move(seed), count = std::uint64_t(0)]() mutable {
    return seed + "-" + toBase36(count++, 4);
  };
}

}  // namespace kovra
