#include "kovra/document-model/text-links.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/text.hpp"
#include "number-text.hpp"

namespace kovra {

Value linkRunStyle(std::string_view url) {
  return Record{{"link", url}, {"decoration", "underline"}, {"fill", paintFromHex(LINK_HEX)}};
}

namespace {

// A reader for the part of the URL standard (url.spec.whatwg.org) that decides whether a
// link is acceptable: the scheme, and for web schemes the authority. Paths, queries and
// fragments never make a URL invalid there (a browser percent-encodes what it must), so
// they are not examined.

bool isAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Length of a leading scheme including its ":", or 0 when the text starts with none.
std::size_t schemeLength(std::string_view text) noexcept {
  if (text.empty() || !isAlpha(text[0])) return 0;
  for (std::size_t at = 1; at < text.size(); ++at) {
    char c = text[at];
    if (c == ':') return at + 1;
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

int hexValue(char c) noexcept {
  if (isDigit(c)) return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecode(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() && hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

bool isForbiddenDomainByte(unsigned char c) noexcept {
  if (c <= 0x20 || c == 0x7f) return true;
  constexpr std::string_view FORBIDDEN = "#%/:<>?@[\\]^|";
  return FORBIDDEN.find(static_cast<char>(c)) != std::string_view::npos;
}

/// One part of a dotted IPv4 address: decimal, "0x" hex or leading-zero octal; values
/// beyond 32 bits saturate, since they are too large wherever they stand.
std::optional<std::uint64_t> ipv4Part(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = hexValue(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                                    0x100000000ULL);
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    std::size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

/// A host whose last label is a number must be a valid IPv4 address.
bool isValidIfIpv4(std::string_view host) {
  std::vector<std::string_view> parts = split(host, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  std::string_view last = parts.back();
  bool endsInNumber = (!last.empty() && std::all_of(last.begin(), last.end(), isDigit)) || ipv4Part(last);
  if (!endsInNumber) return true;  // a domain name
  if (parts.size() > 4) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::optional<std::uint64_t> value = ipv4Part(parts[i]);
    if (!value) return false;
    std::uint64_t limit = i + 1 < parts.size() ? 256 : std::uint64_t(1) << (8 * (5 - parts.size()));
    if (*value >= limit) return false;
  }
  return true;
}

bool isValidHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    std::string_view address = host.substr(1, host.size() - 2);
    return std::all_of(address.begin(), address.end(),
                       [](char c) { return hexValue(c) >= 0 || c == ':' || c == '.'; }) &&
           address.find(':') != std::string_view::npos;
  }
  std::string decoded = percentDecode(host);
  if (decoded.empty()) return false;
  if (std::any_of(decoded.begin(), decoded.end(),
                  [](char c) { return isForbiddenDomainByte(static_cast<unsigned char>(c)); })) {
    return false;
  }
  return isValidIfIpv4(decoded);
}

bool isValidPort(std::string_view port) {
  if (!std::all_of(port.begin(), port.end(), isDigit)) return false;
  std::size_t digits = port.find_first_not_of('0');
  return digits == std::string_view::npos || (port.size() - digits <= 5 && std::stoi(std::string(port)) <= 65535);
}

/// Whether the authority "userinfo@host:port" of a web URL names a valid host and port.
bool isValidAuthority(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::size_t hostEnd = authority.size();
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    hostEnd = close + 1;
    if (hostEnd < authority.size() && authority[hostEnd] != ':') return false;
  } else {
    hostEnd = std::min(authority.find(':'), authority.size());
  }
  std::string_view port = hostEnd < authority.size() ? authority.substr(hostEnd + 1) : std::string_view();
  return isValidHost(authority.substr(0, hostEnd)) && isValidPort(port);
}

bool isAllowedUrl(std::string_view url) {
  std::size_t length = schemeLength(url);
  if (length == 0) return false;
  std::string scheme;
  for (char c : url.substr(0, length)) scheme += lower(c);
  if (scheme == "mailto:" || scheme == "tel:") return true;
  if (scheme != "http:" && scheme != "https:") return false;
  std::string_view rest = url.substr(length);
  // Web URLs take any run of slashes (either way round) before the authority.
  rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
  return isValidAuthority(rest.substr(0, std::min(rest.find_first_of("/\\?#"), rest.size())));
}

}  // namespace

std::optional<std::string> normalizeLink(std::string_view text) {
  std::string url;
  // Tabs and line breaks inside an address are dropped, as browsers do.
  for (char c : detail::trimSpace(text)) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  if (url.empty()) return std::nullopt;
  if (schemeLength(url) == 0) url.insert(0, "https://");
  if (!isAllowedUrl(url)) return std::nullopt;
  return url;
}

bool isOpenableLink(std::string_view url) {
  std::optional<std::string> normalized = normalizeLink(url);
  return normalized && *normalized == url;
}

std::optional<std::string> linkAt(const Node& node, std::size_t offset) {
  Value style = runStyleAt(node, offset);
  if (!style["link"].isString()) return std::nullopt;
  return std::string(style["link"].asString());
}

std::optional<LinkSpan> linkSpanAt(const Node& node, std::size_t offset) {
  std::optional<std::string> url = linkAt(node, offset);
  if (!url) return std::nullopt;
  // The link can only change at a run edge, so walk the pieces between edges, not units.
  std::vector<std::size_t> edges = runEdges(node);
  auto after = std::upper_bound(edges.begin(), edges.end(), offset);
  if (after == edges.begin() || after == edges.end()) return std::nullopt;
  auto start = after - 1;
  while (start != edges.begin() && linkAt(node, *(start - 1)) == url) --start;
  auto end = after;
  while (end + 1 != edges.end() && linkAt(node, *end) == url) ++end;
  return LinkSpan{*start, *end, std::move(*url)};
}

}  // namespace kovra
