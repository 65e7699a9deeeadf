/*
 * Turns NAME and -o FILE into a saved document: one pass collects the arguments, both are checked,
 * and only then is a store built, given its page and passed to saveDocumentFile. Bad arguments
 * throw UsageError before any file is touched.
 */
#include <optional>

#include "cli.hpp"
#include "document-file.hpp"

namespace kovra::cli {

// kovra new NAME -o FILE: an empty document named NAME with one page "Page 1".
int commandNew(const CommandContext& context) {
  std::optional<std::string> name;
  std::optional<std::string> output;
  for (std::size_t i = 0; i < context.args.size(); ++i) {
    std::string_view arg = context.args[i];
    if (arg == "-o" || arg == "--output") {
      if (i + 1 == context.args.size()) throw UsageError("new: " + std::string(arg) + " needs a FILE");
      // Stepping i past the value keeps the loop from taking it as NAME.
      output = std::string(context.args[++i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      throw UsageError("new: unknown option \"" + std::string(arg) + "\"");
    } else if (name) {
      throw UsageError("new takes one NAME");
    } else {
      // A lone "-" is accepted as NAME, because only longer arguments count as options.
      name = std::string(arg);
    }
  }
  if (!name) throw UsageError("new: missing document NAME");
  if (!output) throw UsageError("new: missing -o FILE");

  KovraDocument doc(Value(Record{{"name", *name}}));
  doc.createPage("Page 1");
  saveDocumentFile(doc, *output);
  context.out << "Wrote " << *output << '\n';
  return 0;
}

}  // namespace kovra::cli
