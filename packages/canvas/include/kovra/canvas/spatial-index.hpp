#pragma once
// A uniform grid over world space (square cells of DEFAULT_CELL_SIZE units) of rectangles by
// id. Rectangles spanning more than OVERSIZE_CELL_LIMIT cells stay out of the grid and are
// always tested directly. Rectangles meet when they overlap with positive area on open
// intervals, so a point query finds rectangles that contain the point strictly inside.

#include <kovra/document-model/geometry.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kovra {

constexpr double DEFAULT_CELL_SIZE = 256;
constexpr double OVERSIZE_CELL_LIMIT = 64;

struct SpatialIndexStats {
  std::size_t entries = 0;
  std::size_t cells = 0;
  std::size_t oversize = 0;
  double avgPerCell = 0;
};

class SpatialIndex {
 public:
  SpatialIndex();
  explicit SpatialIndex(double cellSize);
  ~SpatialIndex();
  SpatialIndex(SpatialIndex&&) noexcept;
  SpatialIndex& operator=(SpatialIndex&&) noexcept;

  /// Inserting an id that is present replaces its rectangle.
  void insert(std::string_view id, const Rectangle& rect);
  void remove(std::string_view id);
  /// Does nothing when the rectangle is unchanged.
  void update(std::string_view id, const Rectangle& rect);
  const Rectangle* getBounds(std::string_view id) const;
  void clear();
  std::unordered_set<std::string> query(const Rectangle& rect) const;
  void query(const Rectangle& rect, std::vector<std::string>& out) const;
  /// As update, also keeping an opaque pointer of the caller's that queryTags hands back.
  void update(std::string_view id, const Rectangle& rect, const void* tag);
  /// The tags of the ids a query finds (null for ids stored without one).
  void queryTags(const Rectangle& rect, std::vector<const void*>& out) const;
  std::unordered_set<std::string> queryPoint(double x, double y) const;
  std::size_t size() const noexcept;
  SpatialIndexStats stats() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovra
