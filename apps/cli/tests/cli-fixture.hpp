/*
 * Tests hand arguments to run() and get its status and both streams back as one Result, while
 * CliTest gives each test a folder of its own. SetUp empties and creates that folder before the
 * body runs and TearDown removes it, so a test can judge a command by what it left there.
 */
#pragma once
// Shared by the command-line tests: run() with captured output, and a fresh folder per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"

namespace kovra::cli::test {

struct Result {
  int status;
  std::string out;
  std::string err;
};

inline Result runCli(const std::vector<std::string_view>& args) {
  std::ostringstream out, err;
  int status = run(args, out, err);
  return {status, out.str(), err.str()};
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh folder per test, removed afterwards.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id together keep tests that run at the same time in separate
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("kovra-cli-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string file(const std::string& name, std::string_view content) const {
    std::string path = (dir_ / name).string();
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) list.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare with a fixed list.
    std::sort(list.begin(), list.end());
    return list;
  }

  std::filesystem::path dir_;
};

}  // namespace kovra::cli::test
