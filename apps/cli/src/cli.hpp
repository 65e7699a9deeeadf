#pragma once
// The kovra command-line tool.
//
// `run` takes the arguments after the program name, writes results to `out` and
// messages to `err`, and returns the exit status:
//   0  success;
//   1  a document file could not be read or written ("kovra: <file>: <reason>");
//   2  bad usage: an unknown command or bad arguments (one line and a usage hint).
// Each command lives in its own command-<name>.cpp and is listed in run.cpp.

#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovra::cli {

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int run(int argc, char** argv);

/// What a command gets: its own arguments (the command name removed) and the streams.
struct CommandContext {
  std::span<const std::string_view> args;
  std::ostream& out;
  std::ostream& err;
};

/// Bad arguments; run() prints the sentence with a usage hint and returns 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

int commandVersion(const CommandContext& context);
int commandInfo(const CommandContext& context);
int commandNew(const CommandContext& context);
int commandValidate(const CommandContext& context);
int commandConvert(const CommandContext& context);
int commandLayout(const CommandContext& context);
int commandRender(const CommandContext& context);

}  // namespace kovra::cli
