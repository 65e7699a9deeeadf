#pragma once
// Test fixtures of the file-format tests, compiled in (see file-format.cmake).
#include <string_view>

namespace kovra::test {
/// The bytes of the fixture file with this name; throws for an unknown name.
std::string_view fixture(std::string_view name);
}  // namespace kovra::test
