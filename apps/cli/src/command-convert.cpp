#include "cli.hpp"
#include "document-file.hpp"

namespace kovra::cli {

// kovra convert IN OUT: reads any document file (.kov, .pel or .json; plain or gzip) and
// writes it as OUT, whose extension decides the form: ".kov" is gzip-compressed when the
// text is 256 KiB or more and compressing makes it smaller; ".pel" and ".json" are plain
// text. Assets and design tokens are carried over; repair messages go to the error stream.
//
//   Wrote OUT
int commandConvert(const CommandContext& context) {
  if (context.args.size() != 2) throw UsageError("convert takes IN and OUT");
  const std::string input(context.args[0]);
  const std::string output(context.args[1]);
  if (!hasExtension(output, ".kov") && !hasExtension(output, ".pel") && !hasExtension(output, ".json")) {
    throw UsageError("convert: OUT must end in .kov, .pel or .json");
  }
  LoadedDocument loaded = readDocumentFile(input);
  for (const auto& warning : loaded.file.warnings) context.err << "kovra: " << input << ": " << warning << '\n';
  saveDocumentFile(loaded.file.document, output, {.assets = &loaded.file.assets, .extensions = loaded.file.extensions});
  context.out << "Wrote " << output << '\n';
  return 0;
}

}  // namespace kovra::cli
