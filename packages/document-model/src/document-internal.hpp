#pragma once
// What the store's source files share. Private to the package.

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "node-table.hpp"
#include "store-indexes.hpp"

namespace kovra {
namespace detail {

inline constexpr std::size_t MOVE_RUN_MIN_CHILDREN = 256;
inline constexpr std::size_t MOVE_RUN_MIN_LENGTH = 64;
inline constexpr int MAX_CLIMB = 10000;
inline constexpr const char* STILL_LOADING =
    "The rest of this file is still loading. Its missing pages cannot be saved or exported as empty pages.";

inline double systemNow() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

[[noreturn]] inline void notFound(std::string_view id) { throw KovraError("Node not found: " + std::string(id)); }

[[noreturn]] inline void throwStructuralKey(const Operation& op) {
  throw KovraError("Cannot set structural key \"" + std::string(op.keyName()) + "\" on " + op.id +
                   "; use insert, move or remove");
}

// Index rule: below 0 or at or past the end appends; otherwise inserts before.
inline void insertAtIndex(std::vector<std::string>& list, std::string id, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) {
    list.push_back(std::move(id));
  } else {
    list.insert(list.begin() + index, std::move(id));
  }
}

inline std::int64_t positionOf(const std::vector<std::string>& list, std::string_view id) {
  auto found = std::find(list.begin(), list.end(), id);
  return found == list.end() ? -1 : found - list.begin();
}

inline void eraseId(std::vector<std::string>& list, std::string_view id) {
  auto found = std::find(list.begin(), list.end(), id);
  if (found != list.end()) list.erase(found);
}

}  // namespace detail

struct KovraDocument::Indexes : detail::StoreIndexes {};

// Shared with the unsubscribe functions, which may outlive or follow a moved store.
struct KovraDocument::Listeners {
  std::vector<std::pair<std::uint64_t, Listener>> entries;
  std::uint64_t nextId = 1;
};

struct KovraDocument::Batch {
  std::vector<Operation> inverse;           // inverse groups in op order
  std::vector<std::uint32_t> groupSizes;    // one per applied op
  std::vector<std::string> unsuitableParents;  // parents refused for move runs in this batch
};

}  // namespace kovra
