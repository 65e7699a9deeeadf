#include <optional>

#include "cli.hpp"
#include "document-file.hpp"

namespace kovra::cli {

// kovra validate FILE [--strict]: reads FILE as the editor would and reports what reading
// had to repair. Repair messages go to the error stream, one line each in the tool's
// "kovra: FILE: message" form; the verdict goes to the output:
//
//   FILE: no repairs needed
//   FILE: <n> repair(s) needed             (exit 1 with --strict, else 0)
//
// Migrations from an older schema are not repairs; they are listed as
//   FILE: migrated from version <n>
int commandValidate(const CommandContext& context) {
  std::optional<std::string> input;
  bool strict = false;
  for (std::string_view arg : context.args) {
    if (arg == "--strict") {
      strict = true;
    } else if (arg.size() > 1 && arg.front() == '-') {
      throw UsageError("validate: unknown option \"" + std::string(arg) + "\"");
    } else if (input) {
      throw UsageError("validate takes one FILE");
    } else {
      input = std::string(arg);
    }
  }
  if (!input) throw UsageError("validate takes one FILE");

  LoadedDocument loaded = readDocumentFile(*input);
  const DeserializeResult& file = loaded.file;
  if (!file.migrationsApplied.empty()) {
    context.out << *input << ": migrated from version " << file.migrationsApplied.front() << '\n';
  }
  for (const auto& warning : file.warnings) context.err << "kovra: " << *input << ": " << warning << '\n';
  if (file.warnings.empty()) {
    context.out << *input << ": no repairs needed\n";
    return 0;
  }
  context.out << *input << ": " << file.warnings.size() << " repair(s) needed\n";
  return strict ? 1 : 0;
}

}  // namespace kovra::cli
