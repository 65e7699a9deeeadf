#pragma once
// A command host for tests: decodes every batch it is sent into one line per command, by the
// operand table of command-buffer.hpp, and checks that each batch is whole (every operand
// stream used up exactly, string indices and byte offsets in range).

#include <kovra/canvas/command-surface.hpp>

#include <string>
#include <vector>

namespace kovra::testing {

/// Lines such as "fillRect 1 2 3 4" or "fillColour '#ff0000'"; operands in table order.
std::vector<std::string> decodeCommands(const CommandBuffer& buffer);

class TraceHost final : public CommandHost {
 public:
  explicit TraceHost(CommandHostFeatures features = {true, true, true}) : features_(features) {}
  CommandHostFeatures features() override { return features_; }
  void run(const CommandBuffer& commands) noexcept override;
  double measureTextWidth(std::uint32_t surface, std::string_view text) override;
  double measureTextAscent(std::uint32_t surface, std::string_view text) override;
  /// Writes byte i of the rectangle as i modulo 251.
  void readPixels(std::uint32_t surface, int x, int y, int width, int height, std::uint8_t* out) override;

  /// Every command line and host call, in order; "--" marks the end of each batch.
  std::vector<std::string> events;
  /// Sizes of the batches sent.
  std::vector<std::size_t> batchWords;
  /// Set when a batch did not decode whole.
  bool failed = false;
  std::string failure;

 private:
  CommandHostFeatures features_;
};

}  // namespace kovra::testing
