#pragma once
// Opening the native core module: one port per platform (ports/core-library-dlopen.cpp,
// ports/core-library-none.cpp).

#include <cstdint>
#include <string>

namespace kovra {

struct CoreExports {
  std::uint8_t* (*memory)();
  void (*reset)();
  std::int32_t (*alloc)(std::int32_t);
  std::int32_t (*simplifyPath)(std::int32_t, std::int32_t, float, std::int32_t);
  std::int32_t (*booleanOp)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
  std::int32_t (*tessellate)(std::int32_t, std::int32_t);
  std::int32_t (*strokePolyline)(std::int32_t, std::int32_t, double, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t, double);
};

/// The export names in the order they are checked.
inline constexpr const char* CORE_EXPORT_NAMES[] = {"memory",     "reset",      "alloc",          "simplify_path",
                                                    "boolean_op", "tessellate", "stroke_polyline"};

/// Opens the library and resolves every export; returns the library handle. Raises
/// KovraError naming the first missing export or the reason it could not be opened.
void* openCoreLibrary(const std::string& path, CoreExports& exports);
void closeCoreLibrary(void* handle) noexcept;

}  // namespace kovra
