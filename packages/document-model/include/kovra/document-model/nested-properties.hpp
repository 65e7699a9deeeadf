#pragma once
// Exposed nested instances: a nested instance directly inside a component (not inside
// another instance) may be listed in the component's `exposedInstances`; instances of the
// component then offer the properties of their copies of it.

#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"

namespace kovra {

/// The component that directly holds the nested instance (no instance in between), or null.
const Node* exposingComponentOf(const KovraDocument& doc, std::string_view nestedInstanceId);
/// Listed by its component, or by that component's set.
bool isExposed(const KovraDocument& doc, std::string_view nestedInstanceId);
/// The set of the component's `exposedInstances` that exposes (or hides) the nested instance.
std::vector<Operation> setExposedOps(const KovraDocument& doc, std::string_view nestedInstanceId, bool exposed);
/// The derived copies of exposed nested instances inside the instance whose components have
/// properties; the instance's content is searched without descending into nested instances.
std::vector<std::string> exposedNestedInstances(const KovraDocument& doc, std::string_view instanceId);

}  // namespace kovra
