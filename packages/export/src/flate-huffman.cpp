// Huffman lengths: a two-queue Huffman construction, then lengths over the limit are
// folded back by moving leaves in the per-length counts until the Kraft sum is exact, and
// the lengths are dealt out again with the shortest to the most frequent symbols.

#include <algorithm>
#include <array>
#include <numeric>

#include "flate-huffman.hpp"
#include "flate-tables.hpp"

namespace kovra::flate {

std::vector<std::uint8_t> huffmanLengths(const std::vector<std::uint32_t>& frequencies, int maxBits) {
  const int n = static_cast<int>(frequencies.size());
  std::vector<std::uint8_t> lengths(n, 0);
  std::vector<int> used;
  for (int s = 0; s < n; ++s) {
    if (frequencies[s] > 0) used.push_back(s);
  }
  for (int s = 0; used.size() < 2 && s < n; ++s) {
    if (frequencies[s] == 0) used.push_back(s);
  }
  std::sort(used.begin(), used.end(), [&](int a, int b) {
    return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
  });
  const int m = static_cast<int>(used.size());
  if (m == 0) return lengths;

  // Leaves 0..m-1 in increasing weight, internal nodes m.. in creation order (also
  // increasing weight), so two queues give the two lightest nodes each step.
  std::vector<std::uint64_t> weight(2 * m);
  std::vector<int> parent(2 * m, -1);
  for (int i = 0; i < m; ++i) weight[i] = frequencies[used[i]];
  int leaf = 0, node = m, next = m;
  auto lightest = [&]() {
    if (leaf < m && (node >= next || weight[leaf] <= weight[node])) return leaf++;
    return node++;
  };
  while (next < 2 * m - 1) {
    int a = lightest(), b = lightest();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = next;
    ++next;
  }
  std::vector<int> depth(2 * m, 0);
  for (int i = 2 * m - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;

  std::array<int, 64> counts{};
  for (int i = 0; i < m; ++i) ++counts[std::min(depth[i], maxBits)];
  // Kraft sum in units of 2^-maxBits; clamping may have pushed it over one.
  std::uint64_t total = 0;
  for (int len = 1; len <= maxBits; ++len) total += static_cast<std::uint64_t>(counts[len]) << (maxBits - len);
  while (total > (std::uint64_t{1} << maxBits)) {
    --counts[maxBits];
    for (int len = maxBits - 1; len > 0; --len) {
      if (counts[len] > 0) {
        --counts[len];
        counts[len + 1] += 2;
        break;
      }
    }
    --total;
  }
  // Deal lengths out: the most frequent symbols (at the end of `used`) get the shortest.
  int index = m - 1;
  for (int len = 1; len <= maxBits; ++len) {
    for (int k = 0; k < counts[len]; ++k) lengths[used[index--]] = static_cast<std::uint8_t>(len);
  }
  return lengths;
}

std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint32_t, MAX_CODE_BITS + 2> counts{}, next{};
  for (auto len : lengths) ++counts[len];
  counts[0] = 0;
  std::uint32_t code = 0;
  for (int len = 1; len <= MAX_CODE_BITS; ++len) {
    code = (code + counts[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] > 0) codes[s] = static_cast<std::uint16_t>(reverseBits(next[lengths[s]]++, lengths[s]));
  }
  return codes;
}

}  // namespace kovra::flate
