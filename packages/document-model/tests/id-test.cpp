/*
 * Pins the exact text of ids by giving the generator a fixed clock and fixed bytes. An id is a
 * prefix, the time in base 36, a sequence padded to at least three digits and six characters
 * picked by byte modulo 36. The deterministic factory uses a seed and a counter instead.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kovra/document-model/id.hpp"

using namespace kovra;

TEST(Id, Base36) {
  const std::pair<std::uint64_t, std::string> cases[] = {{0, "0"}, {35, "z"}, {36, "10"}, {65534, "1eke"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(toBase36(value), text);
  EXPECT_EQ(toBase36(7, 3), "007");
  // The width is a minimum: 46656 is 36 cubed, needs four digits and is not cut.
  EXPECT_EQ(toBase36(46656, 3), "1000");
}

TEST(Id, LayoutOfAFreshId) {
  std::uint8_t byte = 0;
  // Bytes 36, 37, 38...: modulo 36 they walk the alphabet from "0".
  IdGenerator ids([] { return 1700000000000.0; }, [&byte] { return static_cast<std::uint8_t>(36 + byte++); });
  std::string time = toBase36(1700000000000);
  EXPECT_EQ(ids.next("doc_"), "doc_" + time + "001" + "012345");
  EXPECT_EQ(ids.next(), time + "002" + "6789ab");
}

TEST(Id, SequenceWrapsModulo65535) {
  IdGenerator ids([] { return 0.0; }, [] { return std::uint8_t(255); });  // 255 % 36 is 3
  std::string last;
  for (int i = 0; i < 65535; ++i) last = ids.next();
  EXPECT_EQ(last, "0000333333");  // the 65535th id wraps to sequence 0
  EXPECT_EQ(ids.next(), "0001333333");
  // The sequence stood at 1, so these calls bring it to 65533. The next id shows 65534, the
  // highest value, as the four digits "1eke".
  for (int i = 0; i < 65532; ++i) ids.next();
  EXPECT_EQ(ids.next(), "01eke333333");
}

TEST(Id, SystemSourcesGiveDistinctPlainIds) {
  IdGenerator ids;
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = ids.next("tx_");
    ASSERT_EQ(id.rfind("tx_", 0), 0u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", 3), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Id, DeterministicFactory) {
  auto next = createDeterministicIdFactory("seed");
  EXPECT_EQ(next(), "seed-0000");
  EXPECT_EQ(next(), "seed-0001");
  for (int i = 2; i < 36; ++i) next();
  // The counter is in base 36 too, so 36 reads "0010".
  EXPECT_EQ(next(), "seed-0010");
  auto other = createDeterministicIdFactory("seed");
  EXPECT_EQ(other(), "seed-0000");  // each factory counts on its own
}
