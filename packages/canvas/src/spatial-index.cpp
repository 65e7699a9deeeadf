#include <kovra/canvas/spatial-index.hpp>

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

constexpr double KEY_OFFSET = 1048576;  // 2^20
constexpr double KEY_STRIDE = 2097152;  // 2^21
// Cell coordinates are clamped before they become integers: far beyond the key's range two
// cells may share a key, which only adds candidates that the rectangle test then drops.
constexpr double CELL_LIMIT = 2147483648.0;  // 2^31

struct CellSpan {
  std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  double count = 0;  // may be infinite or NaN
};

double clampedCell(double value) noexcept {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -CELL_LIMIT, CELL_LIMIT);
}

CellSpan spanOf(const Rectangle& r, double cellSize) noexcept {
  double fx0 = std::floor(r.x / cellSize), fy0 = std::floor(r.y / cellSize);
  double fx1 = std::floor((r.x + r.width) / cellSize), fy1 = std::floor((r.y + r.height) / cellSize);
  CellSpan span;
  double columns = fx1 - fx0 + 1, rows = fy1 - fy0 + 1;
  span.count = columns <= 0 || rows <= 0 ? 0 : columns * rows;
  if (std::isnan(columns) || std::isnan(rows)) span.count = NAN;
  span.x0 = static_cast<std::int64_t>(clampedCell(fx0));
  span.y0 = static_cast<std::int64_t>(clampedCell(fy0));
  span.x1 = static_cast<std::int64_t>(clampedCell(fx1));
  span.y1 = static_cast<std::int64_t>(clampedCell(fy1));
  return span;
}

std::int64_t cellKey(std::int64_t cx, std::int64_t cy) noexcept {
  return (cx + static_cast<std::int64_t>(KEY_OFFSET)) * static_cast<std::int64_t>(KEY_STRIDE) +
         (cy + static_cast<std::int64_t>(KEY_OFFSET));
}

bool meets(const Rectangle& a, const Rectangle& b) noexcept {
  return b.x < a.x + a.width && b.x + b.width > a.x && b.y < a.y + a.height && b.y + b.height > a.y;
}

template <typename Visit>
void forEachCell(const CellSpan& span, Visit&& visit) {
  if (!(span.count > 0)) return;
  for (std::int64_t cx = span.x0; cx <= span.x1; ++cx) {
    for (std::int64_t cy = span.y0; cy <= span.y1; ++cy) visit(cellKey(cx, cy));
  }
}

}  // namespace

struct SpatialIndex::State {
  struct Entry {
    Rectangle rect;
    const std::string* id = nullptr;
    bool oversize = false;
    bool inCells = false;  // spans at least one cell of the grid
    mutable std::uint64_t seen = 0;
  };
  double cellSize = DEFAULT_CELL_SIZE;
  std::unordered_map<std::string, Entry> entries;
  std::unordered_map<std::int64_t, std::unordered_set<Entry*>> cells;
  std::unordered_set<Entry*> oversize;
  mutable std::uint64_t stamp = 0;

  void detach(Entry& entry) {
    if (entry.oversize) {
      oversize.erase(&entry);
      return;
    }
    forEachCell(spanOf(entry.rect, cellSize), [&](std::int64_t key) {
      auto cell = cells.find(key);
      if (cell == cells.end()) return;
      cell->second.erase(&entry);
      if (cell->second.empty()) cells.erase(cell);
    });
  }

  void attach(Entry& entry) {
    CellSpan span = spanOf(entry.rect, cellSize);
    entry.oversize = !std::isfinite(span.count) || span.count > OVERSIZE_CELL_LIMIT;
    entry.inCells = !entry.oversize && span.count > 0;
    if (entry.oversize) {
      oversize.insert(&entry);
      return;
    }
    forEachCell(span, [&](std::int64_t key) { cells[key].insert(&entry); });
  }

  template <typename Emit>
  void query(const Rectangle& rect, Emit&& emit) const {
    if (entries.empty()) return;
    ++stamp;
    auto test = [&](const Entry& entry) {
      if (entry.seen == stamp) return;
      entry.seen = stamp;
      if (meets(entry.rect, rect)) emit(*entry.id);
    };
    for (const Entry* entry : oversize) test(*entry);
    CellSpan span = spanOf(rect, cellSize);
    // An area that spans no cell finds nothing in the grid, so it scans nothing either.
    bool spansCells = !(span.count <= 0);
    if (spansCells && (!std::isfinite(span.count) || span.count > static_cast<double>(entries.size()))) {
      for (const auto& [id, entry] : entries) {
        if (!entry.oversize && entry.inCells) test(entry);
      }
      return;
    }
    forEachCell(span, [&](std::int64_t key) {
      auto cell = cells.find(key);
      if (cell == cells.end()) return;
      for (const Entry* entry : cell->second) test(*entry);
    });
  }
};

SpatialIndex::SpatialIndex() : SpatialIndex(DEFAULT_CELL_SIZE) {}
SpatialIndex::SpatialIndex(double cellSize) : state_(std::make_unique<State>()) {
  state_->cellSize = cellSize > 0 && std::isfinite(cellSize) ? cellSize : DEFAULT_CELL_SIZE;
}
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex&&) noexcept = default;
SpatialIndex& SpatialIndex::operator=(SpatialIndex&&) noexcept = default;

void SpatialIndex::insert(std::string_view id, const Rectangle& rect) {
  remove(id);
  auto [it, added] = state_->entries.try_emplace(std::string(id));
  it->second.rect = rect;
  it->second.id = &it->first;
  state_->attach(it->second);
}

void SpatialIndex::remove(std::string_view id) {
  auto it = state_->entries.find(std::string(id));
  if (it == state_->entries.end()) return;
  state_->detach(it->second);
  state_->entries.erase(it);
}

void SpatialIndex::update(std::string_view id, const Rectangle& rect) {
  auto it = state_->entries.find(std::string(id));
  if (it == state_->entries.end()) {
    insert(id, rect);
    return;
  }
  State::Entry& entry = it->second;
  const Rectangle& old = entry.rect;
  if (old.x == rect.x && old.y == rect.y && old.width == rect.width && old.height == rect.height) return;
  state_->detach(entry);
  entry.rect = rect;
  state_->attach(entry);
}

const Rectangle* SpatialIndex::getBounds(std::string_view id) const {
  auto it = state_->entries.find(std::string(id));
  return it == state_->entries.end() ? nullptr : &it->second.rect;
}

void SpatialIndex::clear() {
  state_->cells.clear();
  state_->oversize.clear();
  state_->entries.clear();
}

std::unordered_set<std::string> SpatialIndex::query(const Rectangle& rect) const {
  std::unordered_set<std::string> out;
  state_->query(rect, [&](const std::string& id) { out.insert(id); });
  return out;
}

void SpatialIndex::query(const Rectangle& rect, std::vector<std::string>& out) const {
  state_->query(rect, [&](const std::string& id) { out.push_back(id); });
}

void SpatialIndex::queryIds(const Rectangle& rect, std::vector<const std::string*>& out) const {
  state_->query(rect, [&](const std::string& id) { out.push_back(&id); });
}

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
  for (const auto& [key, ids] : state_->cells) total += ids.size();
  stats.avgPerCell = stats.cells ? static_cast<double>(total) / static_cast<double>(stats.cells) : 0;
  return stats;
}

}  // namespace kovra
