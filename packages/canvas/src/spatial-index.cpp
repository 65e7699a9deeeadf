/*
 * Finds the rectangles that overlap an area by means of a uniform grid of cells held in a hash
 * map. Each entry is listed in the cells it spans, while entries that are too large, not finite or
 * out of key range go to a separate set that is tested on every query. Changing an entry means
 * detaching it with its old span and attaching it again, because cells hold copies of its
 * rectangle and tag. Queries visit the cells of the area, or scan the entries when that is less
 * work, and report each match once.
 */
#include <kovra/canvas/spatial-index.hpp>

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

constexpr double KEY_OFFSET = 1048576;  // 2^20
constexpr double KEY_STRIDE = 2097152;  // 2^21
// Cell coordinates are clamped before they become integers. Keys are unique for cells within
// ±2^20; entries reaching beyond stay out of the grid and queries only visit cells within it.
constexpr double CELL_LIMIT = 2147483648.0;  // 2^31
constexpr std::int64_t KEYED_CELLS = 1048576;  // 2^20

// Inclusive cell range; the defaults describe an empty one. The count is computed before clamping,
// so it can be larger than the range suggests.
struct CellSpan {
  std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  double count = 0;  // may be infinite or NaN
};

// Converting NaN or an out-of-range double to an integer is undefined, so both are handled before
// the casts in spanOf.
double clampedCell(double value) noexcept {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -CELL_LIMIT, CELL_LIMIT);
}

// With cells of 100, a rectangle at x 50, y 0 of size 100 by 50 spans columns 0 to 1 and row 0, a
// count of 2. A high edge lying exactly on a cell border includes the next cell too.
CellSpan spanOf(const Rectangle& r, double cellSize) noexcept {
  double fx0 = std::floor(r.x / cellSize), fy0 = std::floor(r.y / cellSize);
  double fx1 = std::floor((r.x + r.width) / cellSize), fy1 = std::floor((r.y + r.height) / cellSize);
  CellSpan span;
  double columns = fx1 - fx0 + 1, rows = fy1 - fy0 + 1;
  span.count = columns <= 0 || rows <= 0 ? 0 : columns * rows;
  // Without this a NaN on one axis could be hidden by an empty range on the other and give 0.
  if (std::isnan(columns) || std::isnan(rows)) span.count = NAN;
  span.x0 = static_cast<std::int64_t>(clampedCell(fx0));
  span.y0 = static_cast<std::int64_t>(clampedCell(fy0));
  span.x1 = static_cast<std::int64_t>(clampedCell(fx1));
  span.y1 = static_cast<std::int64_t>(clampedCell(fy1));
  return span;
}

// Works like a two-digit number: the offset makes cy run from 0 to 2^21 - 1, less than the stride,
// so different cells in the keyed range never share a key.
std::int64_t cellKey(std::int64_t cx, std::int64_t cy) noexcept {
  return (cx + static_cast<std::int64_t>(KEY_OFFSET)) * static_cast<std::int64_t>(KEY_STRIDE) +
         (cy + static_cast<std::int64_t>(KEY_OFFSET));
}

// Comparisons are strict, so rectangles that merely touch do not meet, yet one of zero size does
// if it lies inside the other.
bool meets(const Rectangle& a, const Rectangle& b) noexcept {
  return b.x < a.x + a.width && b.x + b.width > a.x && b.y < a.y + a.height && b.y + b.height > a.y;
}

bool keyable(const CellSpan& span) noexcept {
  return span.x0 >= -KEYED_CELLS && span.y0 >= -KEYED_CELLS && span.x1 < KEYED_CELLS && span.y1 < KEYED_CELLS;
}

// Cuts a query to the cells that can hold members. Nothing is lost, since attach keeps entries
// reaching beyond them in the oversize set.
CellSpan keyablePart(CellSpan span) noexcept {
  span.x0 = std::max(span.x0, -KEYED_CELLS);
  span.y0 = std::max(span.y0, -KEYED_CELLS);
  span.x1 = std::min(span.x1, KEYED_CELLS - 1);
  span.y1 = std::min(span.y1, KEYED_CELLS - 1);
  return span;
}

/// Visits (key, cx, cy) of every cell of the span, columns outermost.
template <typename Visit>
void forEachCell(const CellSpan& span, Visit&& visit) {
  if (!(span.count > 0)) return;
  for (std::int64_t cx = span.x0; cx <= span.x1; ++cx) {
    for (std::int64_t cy = span.y0; cy <= span.y1; ++cy) visit(cellKey(cx, cy), cx, cy);
  }
}

}  // namespace

// Cells, the oversize set and the id pointers all refer into the entries map. That works because
// an unordered_map does not move its elements on rehashing; a container that does would break
// these links.
struct SpatialIndex::State {
  struct Entry {
    Rectangle rect;
    const std::string* id = nullptr;
    const void* tag = nullptr;
    bool oversize = false;
    bool inCells = false;  // spans at least one cell of the grid
    CellSpan span;
    // The entry's position in each cell it spans (cells in forEachCell order), so leaving a
    // cell is a swap with its last entry instead of a search.
    std::uint32_t firstSlots[4] = {0, 0, 0, 0};
    std::vector<std::uint32_t> moreSlots;
    // Stamp of the last query that tested this entry. Const queries write it, so queries on one
    // index must not run at the same time on several threads.
    mutable std::uint64_t seen = 0;

    std::uint32_t& slot(std::size_t ordinal) {
      return ordinal < 4 ? firstSlots[ordinal] : moreSlots[ordinal - 4];
    }
    // Must follow the order of forEachCell. In a span of 2 columns and 3 rows, the last cell has
    // ordinal 1 * 3 + 2 = 5.
    std::size_t ordinalOf(std::int64_t cx, std::int64_t cy) const {
      return static_cast<std::size_t>((cx - span.x0) * (span.y1 - span.y0 + 1) + (cy - span.y0));
    }
  };
  // Transparent hashing lets entries be looked up by string_view without building a string.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
  };
  double cellSize = DEFAULT_CELL_SIZE;
  std::unordered_map<std::string, Entry, IdHash, std::equal_to<>> entries;
  // A cell holds copies of its members' rectangles and tags, so a query tests and reports
  // members that lie in one cell without touching their entries.
  struct Member {
    Rectangle rect;
    const void* tag;
    Entry* entry;
    bool shared;  // spans other cells too: reported once per query through its entry
  };
  std::unordered_map<std::int64_t, std::vector<Member>> cells;
  std::unordered_set<Entry*> oversize;
  mutable std::uint64_t stamp = 0;

  // Removes the entry from wherever attach put it. It relies on the stored span, slots and
  // oversize flag, so it must run before attach recomputes them.
  void detach(Entry& entry) {
    if (entry.oversize) {
      oversize.erase(&entry);
      return;
    }
    std::size_t ordinal = 0;
    forEachCell(entry.span, [&](std::int64_t key, std::int64_t cx, std::int64_t cy) {
      std::size_t mine = ordinal++;
      auto cell = cells.find(key);
      if (cell == cells.end()) return;
      std::vector<Member>& members = cell->second;
      std::uint32_t position = entry.slot(mine);
      Entry* last = members.back().entry;
      if (last != &entry) {
        members[position] = members.back();
        // The member moved into the gap now has a new position in this cell, and its entry must
        // know it for its own later removal.
        last->slot(last->ordinalOf(cx, cy)) = position;
      }
      members.pop_back();
      // Empty cells are dropped, so the map does not grow as entries move around.
      if (members.empty()) cells.erase(cell);
    });
  }

  // Places the entry by its rectangle: in the oversize set, in each cell of its span, or, with a
  // count of 0, nowhere, so that no query finds it. The entry must not be attached already.
  void attach(Entry& entry) {
    entry.span = spanOf(entry.rect, cellSize);
    entry.oversize = !std::isfinite(entry.span.count) || entry.span.count > OVERSIZE_CELL_LIMIT ||
                     (entry.span.count > 0 && !keyable(entry.span));
    entry.inCells = !entry.oversize && entry.span.count > 0;
    if (entry.oversize) {
      oversize.insert(&entry);
      return;
    }
    auto count = static_cast<std::size_t>(entry.inCells ? entry.span.count : 0);
    // The first four slots live in the entry itself; a span of 6 cells needs 2 more here.
    entry.moreSlots.resize(count > 4 ? count - 4 : 0);
    std::size_t ordinal = 0;
    forEachCell(entry.span, [&](std::int64_t key, std::int64_t, std::int64_t) {
      std::vector<Member>& members = cells[key];
      entry.slot(ordinal++) = static_cast<std::uint32_t>(members.size());
      members.push_back(Member{entry.rect, entry.tag, &entry, entry.span.count > 1});
    });
  }

  template <typename Emit>
  void query(const Rectangle& rect, Emit&& emit) const {
    if (entries.empty()) return;
    // A new stamp marks all entries as not yet tested, without a pass to reset them.
    ++stamp;
    auto test = [&](const Entry& entry) {
      if (entry.seen == stamp) return;
      entry.seen = stamp;
      if (meets(entry.rect, rect)) emit(entry, entry.tag);
    };
    for (const Entry* entry : oversize) test(*entry);
    CellSpan span = spanOf(rect, cellSize);
    // An area that spans no cell finds nothing in the grid, so it scans nothing either.
    bool spansCells = !(span.count <= 0);
    // Visiting more cells than there are entries costs more than testing the entries: with 10
    // entries, an area of 50 cells scans the entries. A NaN or infinite count also comes here, as
    // its cells cannot be walked.
    if (spansCells && (!std::isfinite(span.count) || span.count > static_cast<double>(entries.size()))) {
      for (const auto& [id, entry] : entries) {
        if (!entry.oversize && entry.inCells) test(entry);
      }
      return;
    }
    forEachCell(keyablePart(span), [&](std::int64_t key, std::int64_t, std::int64_t) {
      auto cell = cells.find(key);
      if (cell == cells.end()) return;
      for (const Member& member : cell->second) {
        if (member.shared) {
          test(*member.entry);
        } else if (meets(member.rect, rect)) {
          // A member of a single cell can only turn up once, so it needs no stamp.
          emit(*member.entry, member.tag);
        }
      }
    });
  }
};

SpatialIndex::SpatialIndex() : SpatialIndex(DEFAULT_CELL_SIZE) {}
SpatialIndex::SpatialIndex(double cellSize) : state_(std::make_unique<State>()) {
  // A cell size that is zero, negative or not finite falls back to the default, as spanOf divides
  // by it.
  state_->cellSize = cellSize > 0 && std::isfinite(cellSize) ? cellSize : DEFAULT_CELL_SIZE;
}
SpatialIndex::~SpatialIndex() = default;
// Moving hands over the state as a whole, so the pointers inside it stay valid. The source is left
// without state and may only be assigned to or destroyed.
SpatialIndex::SpatialIndex(SpatialIndex&&) noexcept = default;
SpatialIndex& SpatialIndex::operator=(SpatialIndex&&) noexcept = default;

// Adds the id or replaces its rectangle; an existing tag is kept.
void SpatialIndex::insert(std::string_view id, const Rectangle& rect) {
  auto it = state_->entries.find(id);
  if (it == state_->entries.end()) {
    it = state_->entries.emplace(std::string(id), State::Entry{}).first;
    it->second.id = &it->first;
  } else {
    state_->detach(it->second);
  }
  it->second.rect = rect;
  state_->attach(it->second);
}

void SpatialIndex::remove(std::string_view id) {
  auto it = state_->entries.find(id);
  if (it == state_->entries.end()) return;
  // Detaching comes first, or the cells would keep pointers to an erased entry.
  state_->detach(it->second);
  state_->entries.erase(it);
}

void SpatialIndex::update(std::string_view id, const Rectangle& rect) {
  auto it = state_->entries.find(id);
  update(id, rect, it == state_->entries.end() ? nullptr : it->second.tag);
}

void SpatialIndex::update(std::string_view id, const Rectangle& rect, const void* tag) {
  auto it = state_->entries.find(id);
  if (it == state_->entries.end()) {
    it = state_->entries.emplace(std::string(id), State::Entry{}).first;
    it->second.id = &it->first;
    it->second.tag = tag;
    it->second.rect = rect;
    state_->attach(it->second);
    return;
  }
  State::Entry& entry = it->second;
  const Rectangle& old = entry.rect;
  bool same = old.x == rect.x && old.y == rect.y && old.width == rect.width && old.height == rect.height;
  // An unchanged entry skips the cell work.
  if (same && entry.tag == tag) return;
  state_->detach(entry);
  entry.tag = tag;
  entry.rect = rect;
  state_->attach(entry);
}

// Null for an unknown id. The pointer refers to the stored entry: later updates show through it,
// and removing the id or clearing the index ends its validity.
const Rectangle* SpatialIndex::getBounds(std::string_view id) const {
  auto it = state_->entries.find(id);
  return it == state_->entries.end() ? nullptr : &it->second.rect;
}

void SpatialIndex::clear() {
  state_->cells.clear();
  state_->oversize.clear();
  state_->entries.clear();
}

std::unordered_set<std::string> SpatialIndex::query(const Rectangle& rect) const {
  std::unordered_set<std::string> out;
  state_->query(rect, [&](const State::Entry& entry, const void*) { out.insert(*entry.id); });
  return out;
}

// Appends to out without clearing it, in no particular order.
void SpatialIndex::query(const Rectangle& rect, std::vector<std::string>& out) const {
  state_->query(rect, [&](const State::Entry& entry, const void*) { out.push_back(*entry.id); });
}

void SpatialIndex::queryTags(const Rectangle& rect, std::vector<const void*>& out) const {
  state_->query(rect, [&](const State::Entry&, const void* tag) { out.push_back(tag); });
}

// A point is a query of zero size, so with the strict comparisons a point on an edge finds
// nothing.
std::unordered_set<std::string> SpatialIndex::queryPoint(double x, double y) const {
  return query(Rectangle{x, y, 0, 0});
}

std::size_t SpatialIndex::size() const noexcept { return state_->entries.size(); }

SpatialIndexStats SpatialIndex::stats() const {
  SpatialIndexStats stats;
  stats.entries = state_->entries.size();
  stats.cells = state_->cells.size();
  stats.oversize = state_->oversize.size();
  std::size_t total = 0;
  // An entry counts once for each cell it spans; oversize entries are not part of the average.
  for (const auto& [key, ids] : state_->cells) total += ids.size();
  stats.avgPerCell = stats.cells ? static_cast<double>(total) / static_cast<double>(stats.cells) : 0;
  return stats;
}

}  // namespace kovra
