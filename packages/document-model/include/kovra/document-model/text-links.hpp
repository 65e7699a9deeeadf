#pragma once
// Links in text: the link run style, checking typed addresses, and finding the link at a caret.
//
// A link is a run style carrying `link` (the URL text). Offsets are UTF-16 offsets (see
// text.hpp). Links may only use the schemes http, https, mailto and tel, and web links
// must name a host, so that opening a link never starts anything but a browser, a mail
// program or a phone.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

/// The colour of link text.
inline constexpr std::string_view LINK_HEX = "#0969da";

/// {link: url, decoration: "underline", fill: the link colour as a solid paint}.
Value linkRunStyle(std::string_view url);

/// The address to store for what a user typed: trimmed, with "https://" put in front when
/// it has no scheme ("example.com/a" gives "https://example.com/a"). Nothing for empty
/// text, for text that is not a URL (a host with a space, a bad port...) and for schemes
/// other than http, https, mailto and tel. Text like "localhost:3000" reads as the scheme
/// "localhost" and is refused. The text is kept as written, not re-serialised.
std::optional<std::string> normalizeLink(std::string_view text);
/// True only when the url is already in the form normalizeLink gives.
bool isOpenableLink(std::string_view url);

/// The link of the runs at offset (the last covering run that sets one), or nothing.
std::optional<std::string> linkAt(const Node& node, std::size_t offset);

struct LinkSpan {
  std::size_t start = 0;  // UTF-16 offsets, end exclusive
  std::size_t end = 0;
  std::string url;
};

/// The whole stretch of text around offset that carries the same link as offset, or nothing
/// when there is no link at offset.
std::optional<LinkSpan> linkSpanAt(const Node& node, std::size_t offset);

}  // namespace kovra
