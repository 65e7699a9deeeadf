#include <optional>
#include <unordered_set>

#include "cli.hpp"
#include "document-file.hpp"
#include "kovra/document-model/layout-constraints.hpp"
#include "kovra/document-model/layout.hpp"

namespace kovra::cli {

// kovra layout FILE [-o OUT]: re-solves every auto layout of every page (rescaling the paths
// of vectors it resizes) and prints how many nodes moved or changed size; with -o the
// laid-out document is written to OUT.
//
//   <n> nodes moved
//   Wrote <OUT>                     (with -o)
int commandLayout(const CommandContext& context) {
  std::optional<std::string> input;
  std::optional<std::string> output;
  for (std::size_t i = 0; i < context.args.size(); ++i) {
    std::string_view arg = context.args[i];
    if (arg == "-o" || arg == "--output") {
      if (i + 1 == context.args.size()) throw UsageError("layout: " + std::string(arg) + " needs a FILE");
      output = std::string(context.args[++i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      throw UsageError("layout: unknown option \"" + std::string(arg) + "\"");
    } else if (input) {
      throw UsageError("layout takes one FILE");
    } else {
      input = std::string(arg);
    }
  }
  if (!input) throw UsageError("layout takes one FILE");

  KovraDocument doc = loadDocumentFile(*input);
  std::vector<Operation> ops = solveLayouts(doc, pageLayoutRoots(doc));
  std::unordered_set<std::string> moved;
  for (const Operation& op : ops) moved.insert(op.id);
  for (Operation& op : scaleVectorPathOps(doc, ops)) ops.push_back(std::move(op));
  if (!ops.empty()) doc.apply(std::move(ops), "Reflow layout", "derived");

  context.out << moved.size() << (moved.size() == 1 ? " node moved\n" : " nodes moved\n");
  if (output) {
    saveDocumentFile(doc, *output);
    context.out << "Wrote " << *output << '\n';
  }
  return 0;
}

}  // namespace kovra::cli
