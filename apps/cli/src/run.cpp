/*
 * Picks the command named by the first argument, calls its handler with the rest, and turns
 * exceptions into messages and exit statuses. One table drives both the lookup and the help text,
 * so a command listed there appears in both. The argc/argv overload wraps the stream-based one and
 * catches what that lets through.
 */
#include <array>
#include <exception>
#include <iostream>
#include <vector>

#include "cli.hpp"
#include "document-file.hpp"

namespace kovra::cli {
namespace {

struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  int (*handler)(const CommandContext&);
};

// The order here is the order of the help lines.
constexpr std::array COMMANDS{
    Command{"info", "info FILE", "print a document's name, its pages and its node count per type", commandInfo},
    Command{"new", "new NAME -o FILE", "write an empty document with one page \"Page 1\"", commandNew},
    Command{"layout", "layout FILE", "re-solve every auto layout, print the nodes moved; -o OUT writes the result", commandLayout},
    Command{"validate", "validate FILE", "report what reading FILE repairs; --strict exits 1 when it needed repair", commandValidate},
    Command{"convert", "convert IN OUT", "write IN as OUT: .kov (gzip when large), .pel or .json", commandConvert},
    Command{"render", "render FILE", "draw a page (--page NAME|INDEX) or --node ID at --scale S to -o OUT.png", commandRender},
    Command{"--version", "--version", "print the version", commandVersion},
};

constexpr std::string_view USAGE_HINT = "Run \"kovra --help\" for usage.";

void printUsage(std::ostream& out) {
  out << "Usage: kovra <command> [arguments]\n\nCommands:\n";
  for (const auto& command : COMMANDS) {
    // Pads the synopsis to 18 columns: "new NAME -o FILE" has 16 characters and gets 2 spaces. A
    // synopsis longer than 18 would wrap the unsigned subtraction, and std::string would throw.
    out << "  " << command.synopsis << std::string(18 - command.synopsis.size(), ' ') << command.summary << '\n';
  }
  out << "  --help" << std::string(12, ' ') << "print this help\n";
}

const Command* findCommand(std::string_view name) {
  // The bare word is an alias that the help does not list.
  if (name == "version") name = "--version";
  for (const auto& command : COMMANDS) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "kovra: no command given\n" << USAGE_HINT << '\n';
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printUsage(out);
    return 0;
  }
  const Command* command = findCommand(args[0]);
  try {
    // Thrown inside the try so that an unknown command gets the same hint and status 2 as bad
    // arguments.
    if (!command) throw UsageError("unknown command \"" + std::string(args[0]) + "\"");
    return command->handler(CommandContext{args.subspan(1), out, err});
  } catch (const UsageError& e) {
    err << "kovra: " << e.what() << '\n' << USAGE_HINT << '\n';
    return 2;
  } catch (const DocumentFileError& e) {
    err << "kovra: " << e.path() << ": " << e.what() << '\n';
    return 1;
  }
}

int run(int argc, char** argv) {
  // Skips the program name, but with argc 0 starts at argv itself, so the range never begins past
  // its end.
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    return run(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    // Anything else is a bug in a command; say so in one line rather than abort.
    std::cerr << "kovra: internal error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace kovra::cli
