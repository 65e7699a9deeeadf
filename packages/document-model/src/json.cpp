#include "kovra/document-model/json.hpp"

#include "json-node-table.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kovra {
namespace {

// Length of the valid UTF-8 sequence (no encoded surrogates) starting at p, or 0.
std::size_t utf8SequenceLength(const char* p, const char* end) {
  auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  auto available = end - p;
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return available >= 2 && (byte(1) & 0xC0) == 0x80 ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (available < 3 || (byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80) return 0;
    if (b0 == 0xE0 && byte(1) < 0xA0) return 0;
    if (b0 == 0xED && byte(1) >= 0xA0) return 0;  // encoded surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (available < 4 || (byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80 || (byte(3) & 0xC0) != 0x80) return 0;
    if (b0 == 0xF0 && byte(1) < 0x90) return 0;
    if (b0 == 0xF4 && byte(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

class Reader {
 public:
  explicit Reader(std::string_view text, detail::NodeTableReader* nodes = nullptr)
      : nodes_(nodes), begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

  bool sawNodeTable() const noexcept { return sawNodes_; }

  Value document() {
    skipSpace();
    Value value = nodes_ && at_ != end_ && *at_ == '{' ? parseRecord(1, Role::envelope) : parseValue(0);
    skipSpace();
    if (at_ != end_) fail("Unexpected text after the JSON value");
    return value;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    auto offset = static_cast<std::size_t>(at_ - begin_);
    throw JsonError(std::string("Invalid JSON at byte ") + std::to_string(offset) + ": " + what + ".", offset);
  }

  void skipSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) >= word.size() && std::memcmp(at_, word.data(), word.size()) == 0) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  Value parseValue(int depth) {
    if (at_ == end_) fail("Unexpected end of text");
    switch (*at_) {
      case '{':
        return parseRecord(depth + 1);
      case '[':
        return parseList(depth + 1);
      case '"': {
        ++at_;
        return parseString();
      }
      case 't':
        if (literal("true")) return Value(true);
        break;
      case 'f':
        if (literal("false")) return Value(false);
        break;
      case 'n':
        if (literal("null")) return Value(nullptr);
        break;
      default:
        if (*at_ == '-' || (*at_ >= '0' && *at_ <= '9')) return Value(parseNumber());
        break;
    }
    fail("Unexpected character");
  }

  // Where a record sits, for the node table reader: the envelope, its document record, or
  // anywhere else.
  enum class Role { plain, envelope, document };

  Value parseRecord(int depth, Role role = Role::plain) {
    if (depth > JSON_MAX_DEPTH) fail("Nesting is too deep");
    ++at_;
    skipSpace();
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      return Value(Record());
    }
    // Entries collect in a scratch list per nesting level, reused across records, so that
    // each record is allocated once at its final size (growing it entry by entry cost a
    // fifth of the time of reading a document file).
    if (scratch_.size() <= static_cast<std::size_t>(depth)) scratch_.resize(static_cast<std::size_t>(depth) + 1);
    std::size_t level = static_cast<std::size_t>(depth);
    scratch_[level].clear();
    for (;;) {
      Value key = parseKey();
      Value value;
      bool record = at_ != end_ && *at_ == '{';
      if (role == Role::envelope && key.asString() == "document") {
        if (sawDocument_) throw detail::NodeTableFallback();
        sawDocument_ = true;
        value = record ? parseRecord(depth + 1, Role::document) : parseValue(depth);
      } else if (role == Role::document && key.asString() == "nodes") {
        // Only one node table, and a record: anything else is read the ordinary way.
        if (sawNodes_ || !record) throw detail::NodeTableFallback();
        sawNodes_ = true;
        parseNodeTable(depth + 1);
        if (!nextEntry()) break;
        continue;
      } else {
        value = parseValue(depth);
      }
      auto& entries = scratch_[level];  // nested records may have grown scratch_
      // Repeated keys are rare; checking only small records keeps large tables linear,
      // and large ones are checked once at the end.
      bool placed = false;
      if (entries.size() < 16) {
        // Keys of up to 14 bytes are stored inline, so equal keys have equal bytes.
        std::string_view name = key.asString();
        bool heapKey = name.size() > 14;
        for (auto& entry : entries) {
          if (heapKey ? entry.key.asString() == name : entry.key.sharesStorageWith(key)) {
            entry.value = std::move(value);
            placed = true;
            break;
          }
        }
      }
      if (!placed) entries.push_back({std::move(key), std::move(value)});
      if (!nextEntry()) break;
    }
    auto& entries = scratch_[level];
    Record record;
    record.reserve(entries.size());
    for (auto& entry : entries) record.appendEntry(std::move(entry.key), std::move(entry.value));
    entries.clear();
    if (record.size() > 16) record = withoutRepeatedKeys(std::move(record));
    return Value(std::move(record));
  }

  // After a record entry: true when another follows (its ',' consumed), false at the '}'.
  bool nextEntry() {
    skipSpace();
    if (at_ == end_) fail("Unexpected end of text in an object");
    if (*at_ == ',') {
      ++at_;
      return true;
    }
    if (*at_ == '}') {
      ++at_;
      return false;
    }
    fail("Expected ',' or '}' in an object");
  }

  Value parseKey() {
    skipSpace();
    if (at_ == end_ || *at_ != '"') fail("Expected a string key");
    ++at_;
    Value key = parseString();
    skipSpace();
    if (at_ == end_ || *at_ != ':') fail("Expected ':' after a key");
    ++at_;
    skipSpace();
    return key;
  }

  // The node table, entry by entry, each node record field by field, into nodes_.
  void parseNodeTable(int depth) {
    if (depth > JSON_MAX_DEPTH) fail("Nesting is too deep");
    ++at_;
    skipSpace();
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      return;
    }
    do {
      Value id = parseKey();
      if (at_ != end_ && *at_ == '{') {
        if (depth + 1 > JSON_MAX_DEPTH) fail("Nesting is too deep");
        ++at_;
        nodes_->beginNode(id.asString());
        skipSpace();
        if (at_ != end_ && *at_ == '}') {
          ++at_;
        } else {
          do {
            Value key = parseKey();
            nodes_->field(key.asString(), parseValue(depth + 1));
          } while (nextEntry());
        }
        nodes_->endNode();
      } else {
        nodes_->otherEntry(id.asString(), parseValue(depth));
      }
    } while (nextEntry());
  }

  // Open addressing over the key hashes: for the node table of a large document
  // std::unordered_map spent a seventh of the whole read on its buckets.
  static Record withoutRepeatedKeys(Record record) {
    constexpr std::uint64_t EMPTY = ~std::uint64_t(0);
    std::size_t capacity = 32;
    while (capacity < record.size() * 2) capacity *= 2;
    std::vector<std::uint64_t> slots(capacity, EMPTY);  // hash high bits << 32 | entry position
    const Record::Entry* entries = record.begin();
    bool repeated = false;
    for (std::uint32_t i = 0; i < record.size() && !repeated; ++i) {
      std::string_view key = entries[i].key.asString();
      std::uint64_t hash = std::hash<std::string_view>()(key);
      for (std::size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
        if (slots[at] == EMPTY) {
          slots[at] = (hash & 0xFFFFFFFF00000000u) | i;
          break;
        }
        if ((slots[at] & 0xFFFFFFFF00000000u) == (hash & 0xFFFFFFFF00000000u) &&
            entries[slots[at] & 0xFFFFFFFFu].key.asString() == key) {
          repeated = true;
          break;
        }
      }
    }
    if (!repeated) return record;
    Record unique;
    for (const auto& entry : record) unique.set(entry.key.asString(), entry.value);
    return unique;
  }

  Value parseList(int depth) {
    if (depth > JSON_MAX_DEPTH) fail("Nesting is too deep");
    ++at_;
    std::vector<Value> items;
    skipSpace();
    if (at_ != end_ && *at_ == ']') {
      ++at_;
      return Value(List(std::move(items)));
    }
    for (;;) {
      skipSpace();
      items.push_back(parseValue(depth));
      skipSpace();
      if (at_ == end_) fail("Unexpected end of text in an array");
      if (*at_ == ',') {
        ++at_;
        continue;
      }
      if (*at_ == ']') {
        ++at_;
        break;
      }
      fail("Expected ',' or ']' in an array");
    }
    return Value(List(std::move(items)));
  }

  static void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  std::uint32_t hex4() {
    if (end_ - at_ < 4) fail("Incomplete \\u escape");
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *at_++;
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
      else fail("Bad hex digit in a \\u escape");
    }
    return code;
  }

  Value parseString() {
    const char* start = at_;
    // Fast path: no escapes and plain ASCII.
    while (at_ != end_) {
      unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        std::string_view text(start, static_cast<std::size_t>(at_ - start));
        ++at_;
        return Value(text);
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) break;
      ++at_;
    }
    std::string text(start, static_cast<std::size_t>(at_ - start));
    while (at_ != end_) {
      unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return Value(std::string_view(text));
      }
      if (c < 0x20) fail("Control character in a string");
      if (c >= 0x80) {
        std::size_t length = utf8SequenceLength(at_, end_);
        if (length == 0) fail("Invalid UTF-8 in a string");
        text.append(at_, length);
        at_ += length;
        continue;
      }
      if (c != '\\') {
        text.push_back(static_cast<char>(c));
        ++at_;
        continue;
      }
      ++at_;
      if (at_ == end_) break;
      char escape = *at_++;
      switch (escape) {
        case '"': text.push_back('"'); break;
        case '\\': text.push_back('\\'); break;
        case '/': text.push_back('/'); break;
        case 'b': text.push_back('\b'); break;
        case 'f': text.push_back('\f'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
        case 'u': {
          std::uint32_t code = hex4();
          if (code >= 0xD800 && code <= 0xDBFF && end_ - at_ >= 6 && at_[0] == '\\' && at_[1] == 'u') {
            const char* save = at_;
            at_ += 2;
            std::uint32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at_ = save;
            }
          }
          appendUtf8(text, code);
          break;
        }
        default:
          --at_;
          fail("Unknown escape in a string");
      }
    }
    fail("Unterminated string");
  }

  double parseNumber() {
    const char* start = at_;
    bool negative = false;
    if (*at_ == '-') {
      negative = true;
      ++at_;
    }
    if (at_ == end_) fail("Incomplete number");
    std::uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    if (*at_ == '0') {
      ++at_;
    } else if (*at_ >= '1' && *at_ <= '9') {
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') {
        if (digits < 19) {
          mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at_ - '0');
          ++digits;
        } else {
          ++exponent;
          digits = 20;
        }
        ++at_;
      }
    } else {
      fail("Bad number");
    }
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || *at_ < '0' || *at_ > '9') fail("Bad number: digits expected after '.'");
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') {
        if (digits < 19) {
          if (mantissa != 0 || *at_ != '0') ++digits;
          mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at_ - '0');
          --exponent;
        } else {
          digits = 20;
        }
        ++at_;
      }
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      bool negativeExponent = false;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) negativeExponent = *at_++ == '-';
      if (at_ == end_ || *at_ < '0' || *at_ > '9') fail("Bad number: digits expected in the exponent");
      int written = 0;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') {
        if (written < 100000) written = written * 10 + (*at_ - '0');
        ++at_;
      }
      exponent += negativeExponent ? -written : written;
    }
    // Exact when the digits fit in a double's mantissa and the power of ten is exact.
    static const double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits <= 15 && mantissa < (std::uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
      double value = static_cast<double>(mantissa);
      value = exponent < 0 ? value / POWERS[-exponent] : value * POWERS[exponent];
      return negative ? -value : value;
    }
    return slowNumber(start, at_);
  }

  static double slowNumber(const char* start, const char* end) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double value = 0;
    std::from_chars(start, end, value);
    return value;
#else
    std::string copy(start, end);
    return std::strtod(copy.c_str(), nullptr);
#endif
  }

  detail::NodeTableReader* nodes_;
  bool sawDocument_ = false;
  bool sawNodes_ = false;
  std::vector<std::vector<Record::Entry>> scratch_;  // per nesting level
  const char* begin_;
  const char* at_;
  const char* end_;
};

void appendIndent(std::string& out, int indent, int depth) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
}

void appendValue(std::string& out, const Value& value, int indent, int depth) {
  switch (value.kind()) {
    case ValueKind::Undefined:
    case ValueKind::Null:
      out += "null";
      return;
    case ValueKind::Boolean:
      out += value.asBool() ? "true" : "false";
      return;
    case ValueKind::Number:
      appendNumber(out, value.asNumber());
      return;
    case ValueKind::String:
      appendJsonString(out, value.asString());
      return;
    case ValueKind::List: {
      const List& list = value.asList();
      out.push_back('[');
      bool first = true;
      for (const Value& item : list) {
        if (!first) out.push_back(',');
        first = false;
        if (indent) appendIndent(out, indent, depth + 1);
        appendValue(out, item, indent, depth + 1);
      }
      if (indent && !list.empty()) appendIndent(out, indent, depth);
      out.push_back(']');
      return;
    }
    case ValueKind::Record: {
      out.push_back('{');
      bool first = true;
      for (const auto& entry : value.asRecord()) {
        if (entry.value.isUndefined()) continue;
        if (!first) out.push_back(',');
        first = false;
        if (indent) appendIndent(out, indent, depth + 1);
        appendJsonString(out, entry.key.asString());
        out.push_back(':');
        if (indent) out.push_back(' ');
        appendValue(out, entry.value, indent, depth + 1);
      }
      if (indent && !first) appendIndent(out, indent, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

Value parseJson(std::string_view text) { return Reader(text).document(); }

Value detail::parseDocumentText(std::string_view text, NodeTableReader& nodes) {
  Reader reader(text, &nodes);
  Value file = reader.document();
  if (!reader.sawNodeTable()) throw NodeTableFallback();
  return file;
}

std::string toJson(const Value& value, JsonWriteOptions options) {
  std::string out;
  appendJson(out, value, options);
  return out;
}

void appendJson(std::string& out, const Value& value, JsonWriteOptions options) {
  appendValue(out, value, options.indent, 0);
}

void appendJsonString(std::string& out, std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  auto appendEscape = [&](std::uint32_t code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(HEX[(code >> shift) & 0xF]);
  };
  out.push_back('"');
  const char* end = text.data() + text.size();
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default: break;
    }
    if (!escape && c >= 0x20 && c < 0x80) continue;
    if (!escape && c >= 0x80) {
      std::size_t length = utf8SequenceLength(text.data() + i, end);
      if (length > 0) {
        i += length - 1;
        continue;
      }
    }
    out.append(text.data() + plainStart, i - plainStart);
    if (escape) {
      out += escape;
    } else if (c < 0x20) {
      appendEscape(c);
    } else if (c == 0xED && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
      // A lone surrogate kept as WTF-8 goes back out as its \u escape.
      appendEscape(((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3F));
      i += 2;
    } else {
      // Bytes that are not UTF-8 cannot be written as JSON text: the replacement character
      // keeps the file readable, as a browser's text encoder would.
      appendEscape(0xFFFD);
    }
    plainStart = i + 1;
  }
  out.append(text.data() + plainStart, text.size() - plainStart);
  out.push_back('"');
}

namespace {
// The shortest scientific form that reads back as the same number.
std::string_view shortestScientific(double number, char* buffer, std::size_t size) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  auto result = std::to_chars(buffer, buffer + size, number, std::chars_format::scientific);
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
#else
  // libc++ 14 (the wasm build) has no floating-point to_chars. For a normal number, when
  // some form of at most 15 significant digits reads back exactly, it is the 15-digit
  // rounding with its trailing zeros removed (15-digit steps are wider than two ulps);
  // otherwise 16 digits usually do and 17 always do. Checked against to_chars on ten
  // million random doubles: identical. The C locale is the only locale in that build.
  int length = 0;
  int shortest = std::fabs(number) < 2.2250738585072014e-308 ? 0 : 14;  // subnormals have fewer digits
  for (int precision = shortest; precision <= 16; ++precision) {
    length = std::snprintf(buffer, size, "%.*e", precision, number);
    if (std::strtod(buffer, nullptr) == number) break;
  }
  std::string_view text(buffer, static_cast<std::size_t>(length));
  auto ePosition = text.find('e');
  auto digitsEnd = text.find_last_not_of('0', ePosition - 1) + 1;
  if (text[digitsEnd - 1] == '.') --digitsEnd;
  std::string_view exponent = text.substr(ePosition);
  std::memmove(buffer + digitsEnd, exponent.data(), exponent.size());
  return {buffer, digitsEnd + exponent.size()};
#endif
}
}  // namespace

void appendNumber(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  if (number == 0) {
    out.push_back('0');
    return;
  }
  // Whole numbers below 2^53 are the common case (positions, sizes, counts).
  if (std::fabs(number) < 9007199254740992.0 && number == std::floor(number)) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
    out.append(buffer, result.ptr);
    return;
  }
  char buffer[40];
  // buffer holds [-]d[.ddd]e(+|-)xx: split into digits and decimal exponent.
  std::string_view text = shortestScientific(number, buffer, sizeof buffer);
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  auto ePosition = text.find('e');
  std::string digits;
  for (char c : text.substr(0, ePosition)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = std::atoi(std::string(text.substr(ePosition + 1)).c_str());
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;  // value = 0.digits * 10^n
  if (negative) out.push_back('-');
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
}

std::string formatNumber(double number) {
  std::string out;
  appendNumber(out, number);
  return out;
}

}  // namespace kovra
