// A core module of an outdated build for the loading test: every export but
// stroke_polyline.

#include <cstdint>

extern "C" {
std::uint8_t* memory(void) { return nullptr; }
void reset(void) {}
std::int32_t alloc(std::int32_t) { return 0; }
std::int32_t simplify_path(std::int32_t, std::int32_t, float, std::int32_t) { return 0; }
std::int32_t boolean_op(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 0; }
std::int32_t tessellate(std::int32_t, std::int32_t) { return 0; }
}
