#pragma once
// Schema migrations: the steps that bring a parsed document file from an older schema
// version up to SCHEMA_VERSION, one version at a time.
//
// A step registered for version N edits the parsed file (the whole envelope record) in
// place and brings it to N + 1. Steps only add missing fields or rename values; none
// removes data. They see the stored records as they are: in a compact file, fields equal
// to their defaults are absent while migrations run.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kovra/document-model/value.hpp"

namespace kovra {

using Migration = std::function<void(Record& file)>;

class MigrationRegistry {
 public:
  /// Registers the step from fromVersion to fromVersion + 1, replacing any earlier one.
  void registerMigration(int fromVersion, Migration migrate);
  const Migration* find(int fromVersion) const noexcept;

  /// Every step of this build, 1 -> 2 up to SCHEMA_VERSION - 1 -> SCHEMA_VERSION.
  static const MigrationRegistry& builtin();

 private:
  std::map<int, Migration> steps_;
};

/// Runs the steps from `version` up to SCHEMA_VERSION on file, storing each new version in
/// file.version. A missing step adds "No migration from v<N>; loading as-is." to warnings
/// and stops. Returns the versions migrated from.
std::vector<int> migrateFile(Record& file, int version, const MigrationRegistry& registry,
                             std::vector<std::string>& warnings);

}  // namespace kovra
