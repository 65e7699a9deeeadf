#include <array>

#include "cli.hpp"
#include "document-file.hpp"

namespace kovra::cli {

// kovra info FILE
//
//   Document: <name>
//   Pages: <count>
//     <page name>: <n> nodes        (the nodes on the page, the page itself not counted)
//   Nodes by type:
//     <type> <count>                (types in model order, only those present)
int commandInfo(const CommandContext& context) {
  if (context.args.size() != 1) throw UsageError("info takes one FILE");
  const std::string path(context.args[0]);
  KovraDocument doc = loadDocumentFile(path);

  std::ostream& out = context.out;
  out << "Document: " << doc.meta.name << '\n';
  out << "Pages: " << doc.pageOrder().size() << '\n';
  for (const Node* page : doc.pages()) {
    std::size_t count = doc.descendantCount(page->id);
    out << "  " << page->name() << ": " << count << (count == 1 ? " node" : " nodes") << '\n';
  }

  std::array<std::size_t, NODE_TYPE_COUNT> perType{};
  doc.forEachNode([&](const Node& node) { ++perType[static_cast<std::size_t>(node.type)]; });
  out << "Nodes by type:\n";
  for (std::size_t type = 0; type < NODE_TYPE_COUNT; ++type) {
    if (perType[type] == 0) continue;
    std::string_view name = NODE_TYPES[type];
    out << "  " << name << std::string(12 - name.size(), ' ') << perType[type] << '\n';
  }
  return 0;
}

}  // namespace kovra::cli
