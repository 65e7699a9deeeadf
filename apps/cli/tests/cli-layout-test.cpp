// kovra layout: re-solving the auto layouts of a document file.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "document-file.hpp"
#include "kovra/document-model/json.hpp"

namespace fs = std::filesystem;

namespace kovra {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// The arguments are taken by value because the command name is put in front of them. The views
// must stay valid until run() returns.
Outcome runLayout(std::vector<std::string_view> args) {
  args.insert(args.begin(), "layout");
  std::ostringstream out, err;
  int status = cli::run(args, out, err);
  return {status, out.str(), err.str()};
}

class CliLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the process id tells folders apart. Tests in one process share the name one after
    // another, which works because TearDown removes the folder each time.
    dir_ = fs::temp_directory_path() / ("kovra-cli-layout-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    KovraDocument doc;
    std::string page = doc.createPage().id;
    // The row goes in first because the two rectangles name it as their parent.
    doc.apply({KovraDocument::insertOp(
                   createNode("row", NodeType::frame,
                              parseJson(R"({"layout":{"mode":"horizontal","gap":8},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})")),
                   page),
               KovraDocument::insertOp(createNode("a", NodeType::rectangle, parseJson(R"({"x":3,"width":50,"height":20})")), "row"),
               KovraDocument::insertOp(createNode("b", NodeType::rectangle, parseJson(R"({"width":50,"height":20})")), "row")});
    input_ = (dir_ / "in.json").string();
    cli::saveDocumentFile(doc, input_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string input_;
};

TEST_F(CliLayoutTest, ReportsMovedNodesAndWritesTheResult) {
  std::string output = (dir_ / "out.json").string();
  Outcome dry = runLayout({input_});
  ASSERT_EQ(dry.status, 0) << dry.err;
  // The row, a and b all change: a leaves x 3 for 0, b ends at 58 and the row takes the width of
  // its content.
  EXPECT_EQ(dry.out, "3 nodes moved\n");
  EXPECT_FALSE(fs::exists(output));

  Outcome written = runLayout({input_, "-o", output});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "3 nodes moved\nWrote " + output + "\n");
  KovraDocument doc = cli::loadDocumentFile(output);
  // The row hugs its children: 50 + 8 + 50 = 108. The second child starts after the first and the
  // gap, at 50 + 8 = 58.
  EXPECT_EQ(doc.expect("row").number(Field::width), 108);
  EXPECT_EQ(doc.expect("a").number(Field::x), 0);
  EXPECT_EQ(doc.expect("b").number(Field::x), 58);
  // Solving a solved document must change nothing, which also shows that the new positions were
  // saved.
  EXPECT_EQ(runLayout({output}).out, "0 nodes moved\n");
}

TEST_F(CliLayoutTest, RefusesBadArgumentsAndMissingFiles) {
  // The test creates none of these files, so status 2 rather than 1 shows that the arguments are
  // judged before a file is opened.
  const std::pair<std::vector<std::string_view>, std::string> usage[] = {
      {{}, "kovra: layout takes one FILE"},
      {{"a.json", "b.json"}, "kovra: layout takes one FILE"},
      {{"a.json", "-o"}, "kovra: layout: -o needs a FILE"},
      {{"a.json", "--fast"}, "kovra: layout: unknown option \"--fast\""},
  };
  for (const auto& [args, line] : usage) {
    Outcome result = runLayout(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, line + "\nRun \"kovra --help\" for usage.\n");
  }
  std::string missing = (dir_ / "missing.json").string();
  Outcome result = runLayout({missing});
  EXPECT_EQ(result.status, 1);
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(result.err.rfind("kovra: " + missing + ": ", 0), 0u) << result.err;
}

}  // namespace
}  // namespace kovra
