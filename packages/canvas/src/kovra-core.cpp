// KovraCore: flat buffers in and out of the core module, or the portable code.

#include "kovra/canvas/kovra-core.hpp"

#include <cstring>

#include "kovra-core-library.hpp"
#include "kovra/canvas/tessellate.hpp"

namespace kovra {

namespace {

// Unknown names fall back to butt.
CoreCap capCode(std::string_view cap) noexcept {
  if (cap == "round") return CoreCap::round;
  if (cap == "square") return CoreCap::square;
  return CoreCap::butt;
}

// Unknown names fall back to miter.
CoreJoin joinCode(std::string_view join) noexcept {
  if (join == "round") return CoreJoin::round;
  if (join == "bevel") return CoreJoin::bevel;
  return CoreJoin::miter;
}

// Copies values into a new block of the module's memory; returns its offset.
template <typename T>
std::int32_t copyIn(const CoreExports& core, const std::vector<T>& values) {
  // The base address is fetched after alloc and not held, so nothing here depends on it staying
  // the same across allocations.
  const std::int32_t offset = core.alloc(static_cast<std::int32_t>(values.size() * sizeof(T)));
  if (!values.empty()) std::memcpy(core.memory() + offset, values.data(), values.size() * sizeof(T));
  return offset;
}

// The N values of the result block at offset.
std::vector<double> resultValues(const CoreExports& core, std::int32_t offset) {
  // A result block starts with its length as a double, followed by that many doubles. Copying with
  // memcpy makes no demand on the alignment of the offset.
  double count = 0;
  std::memcpy(&count, core.memory() + offset, sizeof(double));
  std::vector<double> values(static_cast<std::size_t>(count));
  if (!values.empty()) std::memcpy(values.data(), core.memory() + offset + sizeof(double), values.size() * sizeof(double));
  return values;
}

std::vector<float> toFloats(const std::vector<double>& values) { return std::vector<float>(values.begin(), values.end()); }

}  // namespace

KovraCore::KovraCore() = default;
// Also runs for moved-from objects, whose handle is null, so closeCoreLibrary has to accept null.
KovraCore::~KovraCore() { closeCoreLibrary(library_); }
KovraCore::KovraCore(KovraCore&& other) noexcept
    : exports_(std::move(other.exports_)), library_(other.library_) {
  // Leaves a single owner of the handle, so the library is not closed twice.
  other.library_ = nullptr;
}
KovraCore& KovraCore::operator=(KovraCore&& other) noexcept {
  // Without this test, assigning an object to itself would close the library it goes on using.
  if (this != &other) {
    // The old library is closed before its handle is overwritten; afterwards the old function
    // pointers must not be called, and the next line replaces them.
    closeCoreLibrary(library_);
    exports_ = std::move(other.exports_);
    library_ = other.library_;
    other.library_ = nullptr;
  }
  return *this;
}

KovraCore KovraCore::load(const std::string& libraryPath) {
  auto exports = std::make_unique<CoreExports>();
  // If opening raises, the unique_ptr frees the table and no KovraCore has been built yet. The
  // handle is handed over only once the exports are resolved.
  void* handle = openCoreLibrary(libraryPath, *exports);
  KovraCore core;
  core.exports_ = std::move(exports);
  core.library_ = handle;
  return core;
}

// Runs in the module when one is loaded, otherwise in the portable code with its budget. Both ways
// report an input that is too complex with CoreComplexityError: the portable code signals it with
// nullopt, the module with offset 0.
MultiPolygon KovraCore::polygonBoolean(const MultiPolygon& subject, const MultiPolygon& clipping, std::string_view op) {
  const BooleanOp operation = booleanOpFromName(op);
  if (!exports_) {
    std::optional<MultiPolygon> result = polygonBooleanWithinBudget(subject, clipping, operation);
    if (!result) throw CoreComplexityError();
    return std::move(*result);
  }
  const CoreExports& core = *exports_;
  // Each operation starts with a reset, so offsets from an earlier call must not be reused. Both
  // inputs are copied in after the same reset, and the result is copied out before returning.
  core.reset();
  const std::vector<double> a = encodePayload(subject);
  const std::vector<double> b = encodePayload(clipping);
  const std::int32_t offsetA = copyIn(core, a);
  const std::int32_t offsetB = copyIn(core, b);
  // The lengths count doubles, not bytes.
  const std::int32_t result = core.booleanOp(offsetA, static_cast<std::int32_t>(a.size()), offsetB,
                                             static_cast<std::int32_t>(b.size()), static_cast<std::int32_t>(operation));
  if (result == 0) throw CoreComplexityError();
  const std::vector<double> values = resultValues(core, result);
  // A result that cannot be decoded becomes an empty shape rather than an error.
  return decodePayload(values.data(), values.size()).value_or(MultiPolygon{});
}

std::vector<float> KovraCore::tessellate(const MultiPolygon& polygons) {
  // Settles the empty case before choosing a path, so both give the same answer for it.
  if (polygons.empty()) return {};
  if (!exports_) return tessellatePolygons(polygons);
  const CoreExports& core = *exports_;
  core.reset();
  const std::vector<double> payload = encodePayload(polygons);
  const std::int32_t offset = copyIn(core, payload);
  return toFloats(resultValues(core, core.tessellate(offset, static_cast<std::int32_t>(payload.size()))));
}

std::vector<float> KovraCore::strokePolyline(const std::vector<PathPoint>& points, double width, bool closed,
                                             std::string_view cap, std::string_view join, double miterLimit,
                                             std::optional<std::string_view> capStart) {
  // Checked before either path is chosen. Repeated points still count here; the portable code
  // removes them later and may then return nothing.
  if (points.size() < 2 || !(width > 0)) return {};
  const CoreCap endCap = capCode(cap);
  // Without a capStart, the start of the line gets the same cap as its end.
  const CoreCap startCap = capCode(capStart.value_or(cap));
  const CoreJoin joinKind = joinCode(join);
  if (!exports_) return toFloats(strokeTriangles(points, width, closed, endCap, startCap, joinKind, miterLimit));
  const CoreExports& core = *exports_;
  core.reset();
  std::vector<double> flat;
  flat.reserve(points.size() * 2);
  // Unlike polygon payloads, the points go in as bare x, y pairs without counts; the call below
  // passes the number of points, which is half the number of doubles.
  for (const PathPoint& p : points) flat.insert(flat.end(), {p.x, p.y});
  const std::int32_t offset = copyIn(core, flat);
  const std::int32_t result =
      core.strokePolyline(offset, static_cast<std::int32_t>(points.size()), width, closed ? 1 : 0,
                          static_cast<std::int32_t>(endCap), static_cast<std::int32_t>(startCap),
                          static_cast<std::int32_t>(joinKind), miterLimit);
  return toFloats(resultValues(core, result));
}

std::vector<float> KovraCore::simplifyPath(const std::vector<float>& points, float epsilon) {
  // Two floats make a point, so an odd last value is ignored: 5 floats give 2 points.
  const std::size_t count = points.size() / 2;
  if (count == 0) return {};
  if (!exports_) {
    std::vector<PathPoint> polyline(count);
    for (std::size_t i = 0; i < count; ++i) polyline[i] = {points[2 * i], points[2 * i + 1]};
    std::vector<float> out;
    for (const PathPoint& p : simplifyPolyline(polyline, epsilon)) {
      out.insert(out.end(), {static_cast<float>(p.x), static_cast<float>(p.y)});
    }
    return out;
  }
  const CoreExports& core = *exports_;
  core.reset();
  // 8 bytes per point for the input and the same for the output.
  const std::int32_t input = core.alloc(static_cast<std::int32_t>(count * 8));
  std::memcpy(core.memory() + input, points.data(), count * 8);
  // The output block is as large as the input because simplifying only drops points. It must be
  // allocated before the call, which writes into it.
  const std::int32_t output = core.alloc(static_cast<std::int32_t>(count * 8));
  const std::int32_t kept = core.simplifyPath(input, static_cast<std::int32_t>(count), epsilon, output);
  // The module returns the number of points kept, not of floats: 3 points give 6 floats, or 24
  // bytes.
  std::vector<float> out(static_cast<std::size_t>(kept) * 2);
  if (!out.empty()) std::memcpy(out.data(), core.memory() + output, out.size() * sizeof(float));
  return out;
}

}  // namespace kovra
