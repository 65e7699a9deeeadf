// kovra render on the shipped render sample: the picture's size, a few pixels that show the
// drawing happened, node and page choice, and the one-sentence failures.

#include <fstream>

#include "cli-fixture.hpp"
#include "kovra/canvas/image-codec.hpp"

namespace kovra::cli::test {
namespace {

class RenderTest : public CliTest {
 protected:
  RgbaPixels picture(const std::string& path) const {
    std::string bytes = readBytes(path);
    // The view points into bytes, which has to stay alive until the decoder returns.
    return decodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
};

// Rows follow each other without padding, four bytes to a pixel: in a picture 1200 wide, (5, 5)
// starts at byte (5 × 1200 + 5) × 4 = 24020. Nothing checks the range, so callers must stay inside
// the picture.
std::array<int, 4> pixel(const RgbaPixels& p, int x, int y) {
  const std::uint8_t* at = p.data.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
  return {at[0], at[1], at[2], at[3]};
}

TEST_F(RenderTest, DrawsThePageFramedByItsContent) {
  std::string out = path("page.png");
  Result r = runCli({"render", KOVRA_RENDER_SAMPLE, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote " + out + " (1200×940 pixels)\n");
  EXPECT_EQ(r.err, "");
  RgbaPixels p = picture(out);
  ASSERT_EQ(p.width, 1200);
  ASSERT_EQ(p.height, 940);
  EXPECT_EQ(pixel(p, 5, 5), (std::array<int, 4>{255, 255, 255, 255}));   // the board
  EXPECT_EQ(pixel(p, 115, 150), (std::array<int, 4>{51, 102, 255, 255}));  // the blue rounded rectangle
  std::array<int, 4> instanceDot = pixel(p, 347, 594);                      // the overridden dot of an instance
  // Bounds instead of exact values: strong red and little blue are enough to tell the override was
  // applied.
  EXPECT_GT(instanceDot[0], 200);
  EXPECT_LT(instanceDot[2], 80);
  EXPECT_EQ(names(), (std::vector<std::string>{"page.png"}));  // no temporary file left
}

TEST_F(RenderTest, DrawsOneNodeAtAScale) {
  std::string out = path("photo.png");
  Result r = runCli({"render", KOVRA_RENDER_SAMPLE, "--node", "photo", "--scale", "0.5", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  RgbaPixels p = picture(out);
  // At half scale, 100×55 stands for a node of about 200×110.
  EXPECT_EQ(p.width, 100);
  EXPECT_EQ(p.height, 55);
  EXPECT_EQ(pixel(p, 0, 0)[3], 0);    // outside the rounded corner: only the node is drawn
  // The middle of the picture must be opaque, so an empty picture cannot pass on the transparent
  // corner alone.
  EXPECT_EQ(pixel(p, 50, 27)[3], 255);
}

TEST_F(RenderTest, ChoosesPagesByNameOrPosition) {
  // A page can be given by its name or by a number. At 0.1 a page of 1200×940 comes to only 120×94
  // pixels, which keeps these runs quick.
  for (const char* page : {"Showcase", "1"}) {
    Result r = runCli({"render", KOVRA_RENDER_SAMPLE, "--page", page, "--scale", "0.1", "-o", path("p.png")});
    EXPECT_EQ(r.status, 0) << page << ": " << r.err;
  }
  Result missing = runCli({"render", KOVRA_RENDER_SAMPLE, "--page", "2", "-o", path("p.png")});
  // The argument is well formed and only the opened document can refuse it, hence status 1 and not
  // 2.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, std::string("kovra: ") + KOVRA_RENDER_SAMPLE + ": The document has no page \"2\".\n");
}

TEST_F(RenderTest, RefusesBadArgumentsAndUnwritableTargets) {
  struct Case {
    std::vector<std::string_view> args;
    int status;
    std::string err;
  };
  std::string out = path("x.png");
  // Status 2 is for arguments wrong in themselves, 1 for those that fail against the document or
  // the size limit. Scale 256 is within the accepted range, but 1200 × 256 = 307200 and 940 × 256
  // = 240640 are too many pixels. At 85, even a node of 400×20 becomes 34000×1700.
  const Case cases[] = {
      {{"render", KOVRA_RENDER_SAMPLE}, 2, "kovra: render needs -o OUT.png\n"},
      {{"render", KOVRA_RENDER_SAMPLE, "--scale", "0", "-o", out}, 2, "kovra: render: --scale takes a number from 0.01 to 256\n"},
      {{"render", KOVRA_RENDER_SAMPLE, "--scale", "2x", "-o", out}, 2, "kovra: render: --scale takes a number from 0.01 to 256\n"},
      {{"render", KOVRA_RENDER_SAMPLE, "--node", "nope", "-o", out}, 1,
       std::string("kovra: ") + KOVRA_RENDER_SAMPLE + ": The document has no node \"nope\".\n"},
      {{"render", KOVRA_RENDER_SAMPLE, "--scale", "256", "-o", out}, 1,
       "kovra: " + out + ": That would be 307200×240640 pixels, more than can be rendered; try a smaller scale.\n"},
      {{"render", KOVRA_RENDER_SAMPLE, "--node", "l-fills", "--scale", "85", "-o", out}, 1,
       "kovra: " + out + ": That would be 34000×1700 pixels, more than can be rendered; try a smaller scale.\n"},
  };
  for (const Case& c : cases) {
    Result r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Only the start is compared, because a usage error may go on with a hint after its first
    // line.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
  // The folder "missing" was never created. The command must not create it, and the message must
  // name the target the user gave.
  Result unwritable = runCli({"render", KOVRA_RENDER_SAMPLE, "--scale", "0.1", "-o", path("missing/x.png")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "kovra: " + path("missing/x.png") + ": No such file or directory\n");
}

}  // namespace
}  // namespace kovra::cli::test
