// The command-line tool, driven through run() with captured output.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "cli-fixture.hpp"

namespace fs = std::filesystem;

namespace {

using kovra::cli::test::CliTest;
using kovra::cli::test::Result;

// Taking an initializer list lets the tables below keep their arguments as plain lists and pass
// them on; the fixture's function gets them as a vector.
Result runCli(std::initializer_list<std::string_view> args) { return kovra::cli::test::runCli(args); }

TEST_F(CliTest, PrintsTheProjectVersion) {
  // The option and the command must give the same answer.
  for (std::string_view spelling : {"--version", "version"}) {
    Result result = runCli({spelling});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "kovra " KOVRA_TEST_VERSION "\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CliTest, NewWritesADocumentThatInfoReadsBack) {
  std::string target = path("brand.json");
  Result created = runCli({"new", "Brand book", "-o", target});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "Wrote " + target + "\n");

  // Only the document itself is left: the temporary file was renamed over it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"brand.json"});

  Result info = runCli({"info", target});
  ASSERT_EQ(info.status, 0) << info.err;
  // The count beside a page leaves out the page itself: an empty page shows 0 nodes and still
  // appears once in the table by type.
  EXPECT_EQ(info.out,
            "Document: Brand book\n"
            "Pages: 1\n"
            "  Page 1: 0 nodes\n"
            "Nodes by type:\n"
            "  page        1\n");

  // Writing again replaces the file in place.
  ASSERT_EQ(runCli({"new", "Second", "-o", target}).status, 0);
  // The first line, "Document: Second" with its line break, is exactly 17 characters long.
  EXPECT_EQ(runCli({"info", target}).out.substr(0, 17), "Document: Second\n");
}

TEST_F(CliTest, InfoSummarisesTheSampleDocument) {
  Result info = runCli({"info", KOVRA_SAMPLE_DOCUMENT});
  ASSERT_EQ(info.status, 0) << info.err;
  // The two parts must agree: 10 + 4 nodes on the pages equal 3 + 1 + 4 + 2 + 4 in the table,
  // where the 2 pages are counted on a line of their own.
  EXPECT_EQ(info.out,
            "Document: Sample\n"
            "Pages: 2\n"
            "  Cover: 10 nodes\n"
            "  Components: 4 nodes\n"
            "Nodes by type:\n"
            "  page        2\n"
            "  frame       3\n"
            "  group       1\n"
            "  rectangle   4\n"
            "  ellipse     2\n"
            "  text        4\n");
}

TEST_F(CliTest, BadUsageExitsWithTwoAndOneLinePlusAHint) {
  struct Case {
    // An initializer list only points at its elements. They live as long as the cases array
    // because Case is an aggregate filled directly from braces; with a constructor they would be
    // gone before the loop reads them.
    std::initializer_list<std::string_view> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, "kovra: no command given"},
      {{"frobnicate"}, "kovra: unknown command \"frobnicate\""},
      {{"info"}, "kovra: info takes one FILE"},
      {{"info", "a.json", "b.json"}, "kovra: info takes one FILE"},
      {{"new", "Name"}, "kovra: new: missing -o FILE"},
      {{"new", "-o", "x.json"}, "kovra: new: missing document NAME"},
      {{"new", "Name", "-o"}, "kovra: new: -o needs a FILE"},
      {{"new", "A", "B", "-o", "x.json"}, "kovra: new takes one NAME"},
      {{"new", "A", "--zip", "-o", "x.json"}, "kovra: new: unknown option \"--zip\""},
      {{"--version", "now"}, "kovra: --version takes no arguments"},
  };
  for (const auto& c : cases) {
    Result result = runCli(c.args);
    EXPECT_EQ(result.status, 2) << c.line;
    // The whole text is compared, so a second message or a missing hint fails as well.
    EXPECT_EQ(result.err, c.line + "\nRun \"kovra --help\" for usage.\n");
    EXPECT_EQ(result.out, "");
  }
  // Several refused commands name x.json, relative to the working directory; none of them may have
  // written it before noticing the bad argument.
  EXPECT_FALSE(fs::exists("x.json"));
}

TEST_F(CliTest, HelpListsTheCommands) {
  Result result = runCli({"--help"});
  EXPECT_EQ(result.status, 0);
  // The lines are only searched for, so the help can gain text around them without breaking this
  // test.
  for (std::string_view line : {"info FILE", "new NAME -o FILE", "--version"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line;
  }
}

TEST_F(CliTest, UnreadableFilesExitWithOneAndNameTheFile) {
  struct Case {
    std::string path;
    std::string reason;  // the expected reason, or a part of it
  };
  // The cases go from files that cannot be read, through text that is not JSON or not a Kovra
  // document, to bad versions and a missing record. Version 55 passes the version check in
  // no-document.json while 56 is refused as newer, so both numbers have to rise together with the
  // schema version.
  const Case cases[] = {
      {path("missing.json"), "No such file or directory"},
      {dir_.string(), "Is a directory"},
      {file("broken.json", "{\"format\": "), "JSON"},
      {file("list.json", "[1, 2]"), "Not a Kovra document"},
      {file("other.json", R"({"format":"other","version":55,"document":{}})"), "Not a Kovra document"},
      {file("newer.json", R"({"format":"kovra-document","version":56,"document":{}})"), "newer version of Kovra"},
      {file("bad-version.json", R"({"format":"kovra-document","version":"x","document":{}})"), "missing version"},
      {file("zero-version.json", R"({"format":"kovra-document","version":0,"document":{}})"),
       "invalid schema version"},
      {file("no-document.json", R"({"format":"kovra-document","version":55})"), "no document record"},
  };
  for (const auto& c : cases) {
    Result result = runCli({"info", c.path});
    EXPECT_EQ(result.status, 1) << c.path;
    std::string prefix = "kovra: " + c.path + ": ";
    // The path must appear as it was given, since it tells the user which file failed.
    EXPECT_EQ(result.err.substr(0, prefix.size()), prefix);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    // The first line break must also be the last character, so the message is exactly one line. An
    // empty message would pass here, with npos on both sides, but fails the prefix check above.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(CliTest, NewIntoAMissingFolderFailsAndLeavesNothing) {
  // path() only joins names and creates nothing, so the parent folder does not exist.
  std::string target = path("no-such-folder/doc.json");
  Result result = runCli({"new", "X", "-o", target});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kovra: " + target + ": No such file or directory\n");
  // Neither the folder nor a temporary file may remain after the failure.
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
