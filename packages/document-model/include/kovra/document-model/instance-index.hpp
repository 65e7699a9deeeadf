#pragma once
// The instances of each component, kept current from the store's change events so that
// propagation does not scan the document. Order: first seen (store order when built, then
// the order changes brought them in).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kovra/document-model/document.hpp"

namespace kovra {

class InstanceIndex {
 public:
  /// Builds the index from the store and subscribes to it; the store must outlive the index.
  explicit InstanceIndex(KovraDocument& doc);
  ~InstanceIndex();
  InstanceIndex(const InstanceIndex&) = delete;
  InstanceIndex& operator=(const InstanceIndex&) = delete;

  /// Live instances pointing at the component, not inside a repeated copy.
  std::vector<std::string> instancesOf(std::string_view componentId) const;

 private:
  void update(const std::string& id);

  struct Entry {
    std::uint64_t order;
    std::string componentId;
  };
  KovraDocument& doc_;
  std::unordered_map<std::string, Entry> instances_;                    // instance → where it is listed
  std::unordered_map<std::string, std::unordered_map<std::string, std::uint64_t>> byComponent_;
  std::uint64_t next_ = 0;
  std::function<void()> unsubscribe_;
};

}  // namespace kovra
