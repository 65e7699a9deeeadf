// Reading JSON text into plain values (the writer is json-write.cpp).

#include "kovra/document-model/json.hpp"

#include "json-interner.hpp"
#include "json-node-table.hpp"
#include "json-numbers.hpp"
#include "json-text.hpp"
#include "value-heap.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovra {
namespace {

using detail::JsonInterner;

class Reader {
 public:
  explicit Reader(std::string_view text, detail::NodeTableReader* nodes = nullptr)
      : nodes_(nodes), begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

  bool sawNodeTable() const noexcept { return sawNodes_; }

  Value document() {
    skipSpace();
    Value value;
    if (nodes_ && at_ != end_ && *at_ == '{') {
      parseRecord(value, 1, Role::envelope);
    } else {
      parseValue(value, 0);
    }
    skipSpace();
    if (at_ != end_) fail("Unexpected text after the JSON value");
    return value;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    auto offset = static_cast<std::size_t>(at_ - begin_);
    throw JsonError(std::string("Invalid JSON at byte ") + std::to_string(offset) + ": " + what + ".", offset);
  }

  static bool isSpace(char c) noexcept {
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t');
  }

  // Compact text has no white space: one compare in the common case.
  void skipSpace() {
    while (at_ != end_ && isSpace(*at_)) ++at_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) >= word.size() && std::memcmp(at_, word.data(), word.size()) == 0) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  // The parse functions store into `out`, which must be undefined (fresh): Values made as
  // temporaries and moved into place were split by the optimiser into byte-wise copies.
  // Each leaves in canonical_ whether the value may be an item of a shared list or record
  // (see JsonInterner); that is only read while interner_ is set.
  void parseValue(Value& out, int depth) { readValue(out, depth); }

  // The body of parseValue, inlined into the loops over record entries and list items so
  // that scalars (most values) cost no call; only nested lists and records recurse.
  [[gnu::always_inline]] void readValue(Value& out, int depth) {
    canonical_ = true;
    if (at_ == end_) fail("Unexpected end of text");
    switch (*at_) {
      case '{':
        parseRecord(out, depth + 1);
        return;
      case '[':
        parseList(out, depth + 1);
        return;
      case '"':
        ++at_;
        storeString(out, parseString());
        return;
      case 't':
        if (!literal("true")) break;
        ValueAccess::setBoolean(out, true);
        return;
      case 'f':
        if (!literal("false")) break;
        ValueAccess::setBoolean(out, false);
        return;
      case 'n':
        if (!literal("null")) break;
        ValueAccess::setKind(out, ValueKind::Null);
        return;
      default:
        if (*at_ != '-' && (*at_ < '0' || *at_ > '9')) break;
        ValueAccess::setNumber(out, parseNumber());
        return;
    }
    fail("Unexpected character");
  }

  // A string value or record key: inline when short, shared when the interner has it.
  void storeString(Value& out, std::string_view text) {
    if (text.size() <= 14) {
      canonical_ = true;
      ValueAccess::setShortString(out, text);
    } else if (interner_ && text.size() <= JsonInterner::MAX_STRING) {
      canonical_ = true;
      interner_->string(out, text);
    } else {
      canonical_ = false;
      ValueAccess::setLongString(out, text, arena_);
    }
  }

  // Where a record sits, for the node table reader: the envelope, its document record, or
  // anywhere else.
  enum class Role { plain, envelope, document };

  // A cheap fingerprint of a key, for the repeated-key check of small records.
  static std::uint64_t keyBit(std::string_view key) noexcept {
    if (key.empty()) return 1;
    auto first = static_cast<unsigned char>(key.front());
    auto last = static_cast<unsigned char>(key.back());
    return std::uint64_t(1) << ((first * 7u + last * 3u + key.size()) & 63u);
  }

  // Past a list's or record's opening bracket: false, with the empty one stored, when the
  // closing one follows at once.
  bool openContainer(Value& out, int depth, char closing, ValueKind kind) {
    if (depth > JSON_MAX_DEPTH) fail("Nesting is too deep");
    ++at_;
    skipSpace();
    if (at_ != end_ && *at_ == closing) {
      ++at_;
      canonical_ = true;
      ValueAccess::setKind(out, kind);
      return false;
    }
    return true;
  }

  // Items collect in a scratch list per nesting level, reused across lists and records, so
  // that each is allocated once at its final size (growing it item by item cost a fifth of
  // the time of reading a document file). Nested values use deeper levels, so an item's
  // place stays put while its value is read; the list of levels may move, so it is looked
  // up again by the level returned here.
  template <typename Item>
  static std::size_t scratchLevel(std::vector<std::vector<Item>>& levels, int depth) {
    auto level = static_cast<std::size_t>(depth);
    if (levels.size() <= level) levels.resize(level + 1);
    levels[level].clear();
    return level;
  }

  [[gnu::noinline]] void parseRecord(Value& out, int depth, Role role = Role::plain) {
    if (!openContainer(out, depth, '}', ValueKind::Record)) return;
    std::size_t level = scratchLevel(recordScratch_, depth);
    bool canonical = true;
    std::uint64_t seenKeys = 0;  // keyBit of every entry while the record is small
    for (;;) {
      Record::Entry& entry = recordScratch_[level].emplace_back();
      std::string_view key = parseKey();
      if (role == Role::document && key == "nodes") {
        // Only one node table, and a record: anything else is read the ordinary way.
        if (sawNodes_ || at_ == end_ || *at_ != '{') throw detail::NodeTableFallback();
        sawNodes_ = true;
        recordScratch_[level].pop_back();
        parseNodeTable(depth + 1);
        if (!nextEntry()) break;
        continue;
      }
      storeString(entry.key, key);
      canonical = canonical && canonical_;
      if (role == Role::envelope && key == "document") {
        if (sawDocument_) throw detail::NodeTableFallback();
        sawDocument_ = true;
        if (at_ != end_ && *at_ == '{') {
          parseRecord(entry.value, depth + 1, Role::document);
        } else {
          parseValue(entry.value, depth);
        }
      } else {
        readValue(entry.value, depth);
      }
      canonical = canonical && canonical_;
      auto& entries = recordScratch_[level];
      // Repeated keys are rare; checking only small records keeps large tables linear,
      // and large ones are checked once at the end.
      if (entries.size() <= 16) {
        std::string_view name = ValueAccess::text(entry.key);
        std::uint64_t bit = keyBit(name);
        if (seenKeys & bit) {
          for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
            if (ValueAccess::text(entries[i].key) == name) {
              entries[i].value = std::move(entry.value);
              entries.pop_back();
              break;
            }
          }
        }
        seenKeys |= bit;
      }
      if (!nextEntry()) break;
    }
    auto& entries = recordScratch_[level];
    if (interner_ && canonical && entries.size() <= JsonInterner::MAX_ITEMS) {
      interner_->record(out, entries.data(), entries.size());
      entries.clear();
      canonical_ = true;
      return;
    }
    Record record = ValueAccess::recordOf(entries.data(), entries.size(), arena_);
    entries.clear();
    if (record.size() > 16) record = withoutRepeatedKeys(std::move(record));
    canonical_ = false;
    ValueAccess::setRecord(out, std::move(record));
  }

  // After a record entry: true when another follows (its ',' consumed), false at the '}'.
  bool nextEntry() {
    // Compact text has the separator right after the value.
    if (at_ != end_ && *at_ == ',') {
      ++at_;
      return true;
    }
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

  // A key and its ':'. The view lives until the next string is read.
  std::string_view parseKey() {
    if (at_ == end_ || *at_ != '"') {
      skipSpace();
      if (at_ == end_ || *at_ != '"') fail("Expected a string key");
    }
    ++at_;
    std::string_view key = parseString();
    if (at_ != end_ && *at_ == ':') {
      ++at_;
    } else {
      skipSpace();
      if (at_ == end_ || *at_ != ':') fail("Expected ':' after a key");
      ++at_;
    }
    skipSpace();
    return key;
  }

  // The node table, entry by entry, each node record field by field, into nodes_. Field
  // values share equal small values (see JsonInterner).
  void parseNodeTable(int depth) {
    if (depth > JSON_MAX_DEPTH) fail("Nesting is too deep");
    if (!internerStorage_) {
      arenaStorage_ = std::make_unique<detail::ValueArena>();
      internerStorage_ = std::make_unique<JsonInterner>(arenaStorage_.get());
    }
    interner_ = internerStorage_.get();
    arena_ = arenaStorage_.get();
    ++at_;
    skipSpace();
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      interner_ = nullptr;
      arena_ = nullptr;
      return;
    }
    // The value being read is a member, not a local: a local with a destructor would make
    // every call in this loop an exception-handling call in the wasm build (through
    // JavaScript), which cost more than the reading itself.
    Value& value = fieldValue_;
    do {
      std::string_view id = parseKey();
      // The id's view may point into the string buffer, which its values reuse.
      if (id.data() == buffer_.data()) {
        idCopy_.assign(id);
        id = idCopy_;
      }
      if (at_ != end_ && *at_ == '{') {
        if (depth + 1 > JSON_MAX_DEPTH) fail("Nesting is too deep");
        ++at_;
        nodes_->beginNode(id);
        skipSpace();
        if (at_ != end_ && *at_ == '}') {
          ++at_;
        } else {
          do {
            std::string_view key = parseKey();
            // The key's view may point into the string buffer, which the value reuses.
            if (key.data() == buffer_.data()) {
              keyCopy_.assign(key);
              key = keyCopy_;
            }
            readValue(value, depth + 1);
            nodes_->field(key, value);
            value = Value();
          } while (nextEntry());
        }
        nodes_->endNode();
      } else {
        parseValue(value, depth);
        nodes_->otherEntry(id, value);
        value = Value();
      }
    } while (nextEntry());
    interner_ = nullptr;
    arena_ = nullptr;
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

  [[gnu::noinline]] void parseList(Value& out, int depth) {
    if (!openContainer(out, depth, ']', ValueKind::List)) return;
    std::size_t level = scratchLevel(listScratch_, depth);
    bool canonical = true;
    for (;;) {
      skipSpace();
      readValue(listScratch_[level].emplace_back(), depth);
      canonical = canonical && canonical_;
      if (at_ != end_ && *at_ == ',') {
        ++at_;
        continue;
      }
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
    auto& items = listScratch_[level];
    if (interner_ && canonical && items.size() <= JsonInterner::MAX_ITEMS) {
      interner_->list(out, items.data(), items.size());
      items.clear();
      canonical_ = true;
      return;
    }
    List list = ValueAccess::listOf(items.data(), items.size(), arena_);
    items.clear();
    canonical_ = false;
    ValueAccess::setList(out, std::move(list));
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

  // The string after its opening quote, up to and past the closing one. Without escapes
  // the view points into the text (UTF-8 is checked in passing); with them, into buffer_.
  // Most strings of a document file (keys, enum words, short names) end within sixteen
  // plain bytes: those are found inline.
  std::string_view parseString() {
    const char* start = at_;
    if (end_ - start >= 16) {
      std::uint64_t marks = detail::specialStringBytes(detail::loadWord(start));
      std::size_t offset = 0;
      if (!marks) {
        marks = detail::specialStringBytes(detail::loadWord(start + 8));
        offset = 8;
      }
      if (marks) {
        const char* stop = start + offset + detail::firstMarkedByte(marks);
        if (*stop == '"') {
          at_ = stop + 1;
          return {start, static_cast<std::size_t>(stop - start)};
        }
      }
    }
    return parseLongString(start);
  }

  [[gnu::noinline]] std::string_view parseLongString(const char* start) {
    at_ = start;
    for (;;) {
      at_ = detail::skipPlainStringBytes(at_, end_);
      if (at_ == end_) fail("Unterminated string");
      unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        std::string_view text(start, static_cast<std::size_t>(at_ - start));
        ++at_;
        return text;
      }
      if (c < 0x80) break;  // an escape or a control character
      std::size_t length = detail::utf8SequenceLength(at_, end_);
      if (length == 0) fail("Invalid UTF-8 in a string");
      at_ += length;
    }
    buffer_.assign(start, static_cast<std::size_t>(at_ - start));
    while (at_ != end_) {
      unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return buffer_;
      }
      if (c < 0x20) fail("Control character in a string");
      if (c >= 0x80) {
        std::size_t length = detail::utf8SequenceLength(at_, end_);
        if (length == 0) fail("Invalid UTF-8 in a string");
        buffer_.append(at_, length);
        at_ += length;
        continue;
      }
      if (c != '\\') {
        const char* plain = detail::skipPlainStringBytes(at_ + 1, end_);
        buffer_.append(at_, plain);
        at_ = plain;
        continue;
      }
      ++at_;
      if (at_ == end_) break;
      char escape = *at_++;
      switch (escape) {
        case '"': buffer_.push_back('"'); break;
        case '\\': buffer_.push_back('\\'); break;
        case '/': buffer_.push_back('/'); break;
        case 'b': buffer_.push_back('\b'); break;
        case 'f': buffer_.push_back('\f'); break;
        case 'n': buffer_.push_back('\n'); break;
        case 'r': buffer_.push_back('\r'); break;
        case 't': buffer_.push_back('\t'); break;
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
          appendUtf8(buffer_, code);
          break;
        }
        default:
          --at_;
          fail("Unknown escape in a string");
      }
    }
    fail("Unterminated string");
  }

  [[gnu::always_inline]] double parseNumber() {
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
      // Long fractions (colour channels, thirds) eight digits at a time once their leading
      // zeros are behind; the first group that is not all digits ends the wide steps, as
      // every later group would hold the same non-digit.
      bool wide = true;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') {
        if (wide && mantissa != 0) {
          if (digits <= 11 && end_ - at_ >= 8 && detail::isEightDigits(detail::loadWord(at_))) {
            mantissa = mantissa * 100000000u + detail::eightDigitsValue(detail::loadWord(at_));
            digits += 8;
            exponent -= 8;
            at_ += 8;
            continue;
          }
          wide = false;
        }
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
    // All the digits kept (up to 19) and a small exponent: still exact in 128-bit integers.
    if (digits < 20) {
      if (auto value = detail::exactDecimal(mantissa, exponent)) return negative ? -*value : *value;
    }
    return detail::parseDecimalText(start, at_);
  }

  detail::NodeTableReader* nodes_;
  bool sawDocument_ = false;
  bool sawNodes_ = false;
  bool canonical_ = true;
  // Set while node records are read: equal values are shared and blocks come from the arena.
  JsonInterner* interner_ = nullptr;
  detail::ValueArena* arena_ = nullptr;
  std::unique_ptr<detail::ValueArena> arenaStorage_;  // declared before the interner, which uses it
  std::unique_ptr<JsonInterner> internerStorage_;
  std::vector<std::vector<Record::Entry>> recordScratch_;  // per nesting level
  std::vector<std::vector<Value>> listScratch_;            // per nesting level
  std::string buffer_;   // the last string read that had escapes
  std::string keyCopy_;  // a node field's key while its value is read
  std::string idCopy_;   // a node entry's id while its record is read
  Value fieldValue_;     // a node field's value while it is read
  const char* begin_;
  const char* at_;
  const char* end_;
};

}  // namespace

Value parseJson(std::string_view text) { return Reader(text).document(); }

Value detail::parseDocumentText(std::string_view text, NodeTableReader& nodes) {
  Reader reader(text, &nodes);
  Value file = reader.document();
  if (!reader.sawNodeTable()) throw NodeTableFallback();
  return file;
}

}  // namespace kovra
