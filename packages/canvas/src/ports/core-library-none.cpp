// Builds without dynamic loading (WebAssembly): the JavaScript side loads the module;
// the C++ wrapper always runs the portable code.

#include "../kovra-core-library.hpp"
#include "kovra/document-model/errors.hpp"

namespace kovra {

void* openCoreLibrary(const std::string&, CoreExports&) {
  throw KovraError("kovra-core: the module could not be loaded: this build cannot load libraries");
}

void closeCoreLibrary(void*) noexcept {}

}  // namespace kovra
