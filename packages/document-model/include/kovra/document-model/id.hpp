#pragma once
// Identifiers for documents, transactions, decisions and recordings.
//
// A fresh id is prefix + the time in milliseconds in base 36 + a sequence number in base 36
// (at least three digits) + six random base-36 characters, for example "doc_m5x2k9q0001a7b3kz".
// Ids use only "0"-"9" and "a"-"z" after the prefix, so the characters that derived ids
// reserve (such as "~") never occur. They are compared as plain strings.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kovra {

/// value in base 36 with lower-case letters, at least `minDigits` digits (padded with "0").
std::string toBase36(std::uint64_t value, std::size_t minDigits = 1);

/// Makes ids; one generator per process (or per document factory) holds the sequence.
class IdGenerator {
 public:
  /// Milliseconds since the Unix epoch.
  using Clock = std::function<double()>;
  /// One random byte per call.
  using RandomByte = std::function<std::uint8_t()>;

  /// The system clock and the platform's cryptographic random source (the ordinary
  /// pseudo-random generator when the platform has none).
  IdGenerator();
  IdGenerator(Clock clock, RandomByte randomByte);

  /// A fresh id. The sequence number is incremented before use and wraps modulo 65535.
  std::string next(std::string_view prefix = "");

 private:
  Clock clock_;
  RandomByte randomByte_;
  std::uint32_t sequence_ = 0;
};

/// Repeatable ids for tests and replays: the n-th call (from 0) returns
/// seed + "-" + n in base 36 padded to four digits ("s-0000", "s-0001", … "s-000a").
std::function<std::string()> createDeterministicIdFactory(std::string seed);

}  // namespace kovra
