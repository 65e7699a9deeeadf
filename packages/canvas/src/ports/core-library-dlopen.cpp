// Native core module through dlopen.

#include <dlfcn.h>

#include "../kovra-core-library.hpp"
#include "kovra/document-model/errors.hpp"

namespace kovra {

// Returns a handle the caller must pass to closeCoreLibrary; the pointers in exports are usable
// only until then. Failure throws, and exports is left untouched because it is filled only after
// every name is found.
void* openCoreLibrary(const std::string& path, CoreExports& exports) {
  // RTLD_NOW makes unresolved functions fail here rather than at a first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw KovraError("kovra-core: the module could not be loaded: " + std::string(dlerror()));
  void* found[7];
  for (int i = 0; i < 7; ++i) {
    found[i] = dlsym(handle, CORE_EXPORT_NAMES[i]);
    if (!found[i]) {
      dlclose(handle);
      throw KovraError(std::string("kovra-core: the module lacks the export ") + CORE_EXPORT_NAMES[i]);
    }
  }
  // The indexes follow the order of CORE_EXPORT_NAMES; the casts hide a mismatch, so change both
  // together.
  exports.memory = reinterpret_cast<decltype(exports.memory)>(found[0]);
  exports.reset = reinterpret_cast<decltype(exports.reset)>(found[1]);
  exports.alloc = reinterpret_cast<decltype(exports.alloc)>(found[2]);
  exports.simplifyPath = reinterpret_cast<decltype(exports.simplifyPath)>(found[3]);
  exports.booleanOp = reinterpret_cast<decltype(exports.booleanOp)>(found[4]);
  exports.tessellate = reinterpret_cast<decltype(exports.tessellate)>(found[5]);
  exports.strokePolyline = reinterpret_cast<decltype(exports.strokePolyline)>(found[6]);
  return handle;
}

void closeCoreLibrary(void* handle) noexcept {
  if (handle) dlclose(handle);
}

}  // namespace kovra
