// kovra validate and convert, and how the tool treats damaged or hostile files.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli-fixture.hpp"
#include "document-file.hpp"
#include "kovra/export/flate.hpp"

namespace fs = std::filesystem;
using namespace kovra;

namespace {

using cli::test::CliTest;
using cli::test::readBytes;
using cli::test::Result;

// The views point into the caller's strings, which stay alive for the whole call.
Result runCli(const std::vector<std::string>& args) {
  return cli::test::runCli(std::vector<std::string_view>(args.begin(), args.end()));
}

std::string gzip(std::string_view text) {
  Bytes bytes = gzipCompress(byteView(text), DeflateLevel::fast);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Wraps the given node entries in a compact envelope at version 55, which the reader takes without
// migrating. pageOrder must be a JSON array and defaults to the single page "p".
std::string documentText(std::string_view nodes, std::string_view pageOrder = R"(["p"])") {
  return R"({"format":"kovra-document","version":55,"compact":true,"document":{"meta":{"id":"d","name":"Doc"},"pageOrder":)" +
         std::string(pageOrder) + R"(,"nodes":{)" + std::string(nodes) + "}}}";
}

// A document of about `count` rectangles with distinct names, so it does not compress to nothing.
KovraDocument largeDocument(int count) {
  KovraDocument doc(Value(Record{{"id", "big"}, {"name", "Big"}}));
  std::string page = doc.createPage("Page 1").id;
  std::vector<Operation> ops;
  for (int i = 0; i < count; ++i) {
    // 7919 and 100003 share no factor, so the products modulo 100003 do not repeat for counts
    // below 100003: i = 13 gives 102947, hence "Layer 2944".
    ops.push_back(KovraDocument::insertOp(
        createNode("r" + std::to_string(i), NodeType::rectangle,
                   Value(Record{{"name", "Layer " + std::to_string(i * 7919 % 100003)}, {"x", i % 977}, {"y", i / 3}})),
        page));
  }
  doc.apply(std::move(ops));
  return doc;
}

class CliFileTest : public CliTest {};

// The page claims both "a" and "b", so a node entry that also lists one of them creates a second
// claim.
const std::string PAGE = R"("p":{"id":"p","type":"page","parent":null,"children":["a","b"]})";

}  // namespace

TEST_F(CliFileTest, ValidateReportsEveryRepairAndStrictFailsOnThem) {
  std::string clean = file("clean.json", documentText(R"("p":{"id":"p","type":"page","parent":null,"children":[]})"));
  Result ok = runCli({"validate", clean, "--strict"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, clean + ": no repairs needed\n");
  EXPECT_EQ(ok.err, "");

  // Two kinds of damage at once: "a" and "b" are children of the page and also of each other,
  // while "c" and "d" only hold each other and cannot be reached from a page. Each of the four
  // nodes yields one repair message.
  std::string damaged = file("damaged.json", documentText(PAGE + R"(,
      "a":{"id":"a","type":"frame","parent":"p","children":["b"]},
      "b":{"id":"b","type":"frame","parent":"a","children":["a"]},
      "c":{"id":"c","type":"frame","parent":"d","children":["d"]},
      "d":{"id":"d","type":"frame","parent":"c","children":["c"]})"));
  // Compared again at the end, to show that validating does not write the repaired form back.
  std::string before = readBytes(damaged);
  const std::string expectedErr = "kovra: " + damaged + ": Node a was claimed by two parents; kept the first\n" +
                                  "kovra: " + damaged + ": Node b was claimed by two parents; kept the first\n" +
                                  "kovra: " + damaged + ": Node c (\"Frame\") was orphaned and has been removed\n" +
                                  "kovra: " + damaged + ": Node d (\"Frame\") was orphaned and has been removed\n";
  Result lenient = runCli({"validate", damaged});
  EXPECT_EQ(lenient.status, 0);
  EXPECT_EQ(lenient.err, expectedErr);
  EXPECT_EQ(lenient.out, damaged + ": 4 repair(s) needed\n");
  // The option stands before FILE here and after it above, so both orders are covered.
  Result strict = runCli({"validate", "--strict", damaged});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.err, expectedErr);
  EXPECT_EQ(readBytes(damaged), before);

  // An older version with another format name is migrated, which is reported on the output but not
  // counted as a repair.
  std::string old = file("old.json", R"({"format":"pellum-document","version":53,"compact":true,"document":{"meta":{},
      "pageOrder":["p"],"nodes":{"p":{"id":"p","type":"page","parent":null,"children":[]}}}})");
  EXPECT_EQ(runCli({"validate", old}).out, old + ": migrated from version 53\n" + old + ": no repairs needed\n");
}

TEST_F(CliFileTest, ConvertPicksTheFormFromTheNameAndReadsBackTheSameDocument) {
  std::string source = path("big.json");
  cli::saveDocumentFile(largeDocument(6000), source);
  std::string text = readBytes(source);
  // Guards the test itself: below 262,144 characters the .kov file would stay plain and the gzip
  // checks would mean nothing.
  ASSERT_GE(text.size(), 262144u);
  EXPECT_EQ(text.rfind(R"({"format":"kovra-document","version":55,"compact":true,"document":)", 0), 0u);

  ASSERT_EQ(runCli({"convert", source, path("big.kov")}).status, 0);
  // The upper-case name shows that the extension is matched without regard to case, and this
  // second conversion starts from compressed input.
  ASSERT_EQ(runCli({"convert", path("big.kov"), path("big.PEL")}).status, 0);
  std::string kov = readBytes(path("big.kov"));
  EXPECT_EQ(kov.substr(0, 2), "\x1F\x8B");
  EXPECT_LT(kov.size(), text.size());
  // Going from plain to gzip and back must give the same bytes, not just an equivalent document.
  EXPECT_EQ(readBytes(path("big.PEL")), text);
  // An independent reader agrees on the compressed bytes.
  EXPECT_EQ(std::system(("gzip -dc '" + path("big.kov") + "' | cmp -s - '" + source + "'").c_str()), 0);

  // Small texts stay plain even as .kov.
  std::string small = file("small.json", documentText(R"("p":{"id":"p","type":"page","parent":null,"children":[]})"));
  ASSERT_EQ(runCli({"convert", small, path("small.kov")}).status, 0);
  // An opening brace instead of the gzip bytes 0x1F 0x8B shows that the text was not compressed.
  EXPECT_EQ(readBytes(path("small.kov")).front(), '{');
  EXPECT_EQ(runCli({"info", path("big.kov")}).out, runCli({"info", source}).out);

  // The output name is checked before the input is read, so this is bad usage with status 2, not a
  // file error with status 1.
  Result wrongName = runCli({"convert", small, path("small.txt")});
  EXPECT_EQ(wrongName.status, 2);
  EXPECT_EQ(wrongName.err, "kovra: convert: OUT must end in .kov, .pel or .json\nRun \"kovra --help\" for usage.\n");
}

TEST_F(CliFileTest, BadFilesFailWithOneLineAndStayUntouched) {
  std::string valid = documentText(R"("p":{"id":"p","type":"page","parent":null,"children":[]})");
  std::string zeros(16 << 20, '\0');
  // Compressing 16 MiB of zeros once and repeating the result keeps the setup cheap. Gzip members
  // placed end to end form one valid stream, so 65 copies expand to 65 × 16 = 1040 MiB, just over
  // the 1024 MiB limit.
  std::string member = gzip(zeros);
  std::string bomb;
  for (int i = 0; i < 65; ++i) bomb += member;  // 1040 MiB once expanded
  std::string compressed = gzip(valid);
  // The reason is only the start of the expected message, so a case can leave out wording that
  // comes from a lower layer. Byte positions count from 0: in latin1.json the opening text up to
  // "caf" fills bytes 0 to 37, which puts the bad byte at 38, and in wrong.json the brace after
  // the trailing comma is byte 27.
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"truncated.kov", compressed.substr(0, compressed.size() / 2),
       "Could not read the compressed Kovra file: "},
      {"latin1.kov", gzip("{\"name\":\"caf\xe9\"}"),
       "Could not read the compressed Kovra file: The expanded text is not valid UTF-8."},
      {"bomb.kov", bomb, "Could not read the compressed Kovra file: The expanded Kovra file exceeds the 1 GiB limit."},
      {"latin1.json", "{\"format\":\"kovra-document\",\"name\":\"caf\xe9\"}",
       "Not a Kovra document: the stored text could not be read (Invalid JSON at byte 38: Invalid UTF-8 in a string.)"},
      {"wrong.json", "{\"format\":\"kovra-document\",}",
       "Not a Kovra document: the stored text could not be read (Invalid JSON at byte 27: "},
      {"future.kov", gzip(R"({"format":"kovra-document","version":56,"document":{}})"),
       "This file was written by a newer version of Kovra (v56"},
      {"other.pel", R"({"format":"kovra-fragment","version":55})", "Not a Kovra document: format was kovra-fragment"},
  };
  // Each damaged file goes through convert, and all but the largest also through info and
  // validate, because the commands share one reader and must report the same reason.
  for (const auto& c : cases) {
    std::string target = file(c.name, c.bytes);
    std::vector<std::vector<std::string>> commands{{"convert", target, path("out.json")}};
    // Expanding the bomb takes a while; one command shows that it is refused.
    if (c.name != "bomb.kov") commands.insert(commands.end(), {{"info", target}, {"validate", "--strict", target}});
    for (const auto& args : commands) {
      Result result = runCli(args);
      EXPECT_EQ(result.status, 1) << c.name;
      std::string prefix = "kovra: " + target + ": " + c.reason;
      EXPECT_EQ(result.err.substr(0, prefix.size()), prefix) << result.err;
      // The first newline being the last character means there is exactly one line.
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(readBytes(target), c.bytes) << c.name;
    // Reading fails before convert begins to save, so no output may appear.
    EXPECT_FALSE(fs::exists(path("out.json")));
  }
}

// Makes the disk refuse the write partway, to show that the temporary file takes the damage and
// the earlier output does not.
TEST_F(CliFileTest, AFailedConvertLeavesThePreviousOutputIntact) {
  std::string source = path("big.json");
  cli::saveDocumentFile(largeDocument(2000), source);
  std::string output = file("out.json", "previous contents");

  // Writes past 64 KiB fail (EFBIG) while the limit holds.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can be put
  // back without special rights.
  small.rlim_cur = 65536;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The source was written before the limit took effect, and reading is not restricted, so only
  // the save can fail.
  Result result = runCli({"convert", source, output});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and signal are restored before the expectations, so that they hold for this one command
  // and not for later tests.
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kovra: " + output + ": File too large\n");
  EXPECT_EQ(readBytes(output), "previous contents");
  // The exact list also shows that the unfinished temporary file was removed.
  EXPECT_EQ(names(), (std::vector<std::string>{"big.json", "out.json"}));
}
