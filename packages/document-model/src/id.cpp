/*
 * Makes ids in two ways: a generator that joins a prefix, the clock time, a running sequence and
 * random digits, and a factory that counts up from a seed so its output can be repeated. Both
 * write their numbers through the same base-36 helper. The default generator takes its bytes from
 * a ChaCha20 stream, or from a clock-seeded engine when setting up that stream throws.
 */
#include "kovra/document-model/id.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace kovra {

namespace {
constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";

double systemMilliseconds() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Random bytes for ids: a ChaCha20 stream keyed once from the platform's entropy source,
// the way arc4random works. Reading the platform source per byte costs a system call
// natively and a call out to the browser's crypto in wasm, which made a one-operation
// transaction take 20 microseconds there; a ChaCha20 block yields 64 bytes for a few
// hundred instructions.
class ChaChaBytes {
 public:
  ChaChaBytes() {
    std::array<std::uint8_t, 48> seed{};
    if (getentropy(seed.data(), seed.size()) != 0) throw std::runtime_error("no entropy source");
    state_[0] = 0x61707865;
    state_[1] = 0x3320646e;
    state_[2] = 0x79622d32;
    state_[3] = 0x6b206574;
    for (std::size_t i = 0; i < 12; ++i) {
      // Seed bytes are joined low byte first into words 4 to 15. Word 12 is the block counter, so
      // it too starts from a random value.
      state_[4 + i] = static_cast<std::uint32_t>(seed[4 * i]) | static_cast<std::uint32_t>(seed[4 * i + 1]) << 8 |
                      static_cast<std::uint32_t>(seed[4 * i + 2]) << 16 | static_cast<std::uint32_t>(seed[4 * i + 3]) << 24;
    }
  }

  std::uint8_t next() {
    if (used_ == block_.size()) refill();
    return block_[used_++];
  }

 private:
  static std::uint32_t rotate(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
  static void quarter(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
    x[a] += x[b]; x[d] = rotate(x[d] ^ x[a], 16);
    x[c] += x[d]; x[b] = rotate(x[b] ^ x[c], 12);
    x[a] += x[b]; x[d] = rotate(x[d] ^ x[a], 8);
    x[c] += x[d]; x[b] = rotate(x[b] ^ x[c], 7);
  }
  void refill() {
    std::array<std::uint32_t, 16> x = state_;
    for (int round = 0; round < 10; ++round) {
      quarter(x, 0, 4, 8, 12); quarter(x, 1, 5, 9, 13); quarter(x, 2, 6, 10, 14); quarter(x, 3, 7, 11, 15);
      quarter(x, 0, 5, 10, 15); quarter(x, 1, 6, 11, 12); quarter(x, 2, 7, 8, 13); quarter(x, 3, 4, 9, 14);
    }
    // Without adding the input state back, the rounds could be run in reverse to recover the key
    // from the output.
    for (std::size_t i = 0; i < 16; ++i) {
      std::uint32_t word = x[i] + state_[i];
      for (std::size_t j = 0; j < 4; ++j) block_[4 * i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    ++state_[12];  // block counter
    used_ = 0;
  }
  std::array<std::uint32_t, 16> state_{};
  std::array<std::uint8_t, 64> block_{};
  // 64 marks the block as used up, so the first next() refills before it reads.
  std::size_t used_ = 64;
};

IdGenerator::RandomByte platformRandomByte() {
  try {
    auto source = std::make_shared<ChaChaBytes>();
    source->next();  // some platforms only fail on first use
    // std::function needs a copyable target, and the shared pointer lets copies draw from one
    // stream instead of repeating its bytes.
    return [source] { return source->next(); };
  } catch (const std::exception&) {
    auto engine = std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(systemMilliseconds()));
    return [engine] { return static_cast<std::uint8_t>((*engine)() & 0xff); };
  }
}
}  // namespace

std::string toBase36(std::uint64_t value, std::size_t minDigits) {
  std::string digits;
  // The loop runs at least once so that 0 gives one digit. 37 gives "11", or "0011" with minDigits
  // 4; longer numbers are not cut.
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
  // Wraps to 0 after 65534. Values from 46656 up take four digits, so the sequence part varies in
  // width.
  sequence_ = (sequence_ + 1) % 0xffff;
  double now = clock_();
  // A NaN, infinite or negative reading becomes 0, because converting it to an unsigned integer
  // could be undefined.
  auto time = std::isfinite(now) && now > 0 ? static_cast<std::uint64_t>(now) : 0;
  std::string id(prefix);
  id += toBase36(time);
  id += toBase36(sequence_, 3);
  for (int i = 0; i < 6; ++i) id += DIGITS[randomByte_() % 36];
  return id;
}

std::function<std::string()> createDeterministicIdFactory(std::string seed) {
  // The count lives in the closure: seed "a" gives "a-0000", then "a-0001". Copying the function
  // copies the count too.
  return [seed = std::move(seed), count = std::uint64_t(0)]() mutable {
    return seed + "-" + toBase36(count++, 4);
  };
}

}  // namespace kovra
