#pragma once
// Required variant states: combinations of axis values a component set promises to offer.
//
// A set may list at most 32 states in `requiredVariantStates`; each state has 1 to 8 terms
// {axis, value} with distinct axes, each text 1 to 128 characters once trimmed, without
// control characters or lone surrogates, and no two states are equal as sets of pairs.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kovra/document-model/document.hpp"

namespace kovra {

constexpr std::size_t MAX_REQUIRED_VARIANT_STATES = 32;
constexpr std::size_t MAX_REQUIRED_STATE_AXES = 8;
constexpr std::size_t MAX_REQUIRED_TERM_LENGTH = 128;
constexpr std::size_t MAX_CHECKED_SET_MEMBERS = 512;

/// Axis → value pairs of one state, trimmed.
using RequiredVariantState = std::vector<std::pair<std::string, std::string>>;

/// The states, or nothing when the list breaks a rule above.
std::optional<std::vector<RequiredVariantState>> readRequiredVariantStates(const Value& list);
/// "axis=value" pairs sorted by axis, joined by ", ".
std::string requiredVariantStateKey(const RequiredVariantState& state);
/// True when the member's values carry every pair of the state.
bool variantMatchesRequirement(const Value& variantValues, const RequiredVariantState& state);

struct RequiredStateReport {
  std::string key;
  std::string status;  // "present", "missing" or "unsupported"
};
/// One row per state; empty for invalid lists, member variants and sets of more than 512 children.
std::vector<RequiredStateReport> checkRequiredVariantStates(const KovraDocument& doc, std::string_view setId);

}  // namespace kovra
