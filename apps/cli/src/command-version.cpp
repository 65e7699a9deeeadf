/*
 * Prints the program name and VERSION on one line, and refuses extra arguments.
 */
#include "cli.hpp"
#include "kovra-cli/version.hpp"

namespace kovra::cli {

int commandVersion(const CommandContext& context) {
  if (!context.args.empty()) throw UsageError("--version takes no arguments");
  context.out << "kovra " << VERSION << '\n';
  return 0;
}

}  // namespace kovra::cli
