/*
 * Opens shared libraries and adds the rows of a module's GetAPITable to the method table. The
 * handle of a loaded module is dropped without dlclose, since the rows hold pointers to its
 * functions.
 */
#include "moduleloader.h"

#include <dlfcn.h>

#include "hosterror.h"

namespace webapihost {

void LoadLibraryForModules(const std::string& path) {
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    throw HostError("cannot load " + path + ": " + dlerror());
  }
}

void LoadModule(const std::string& path, ServedMethods& table) {
  // RTLD_LOCAL keeps the module's symbols out of the lookup for libraries opened later.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    throw HostError("cannot load module " + path + ": " + dlerror());
  }
  auto getTable = reinterpret_cast<GetAPITableFunction>(dlsym(module, "GetAPITable"));
  if (getTable == nullptr) {
    dlclose(module);
    throw HostError("module " + path + " has no GetAPITable");
  }
  try {
    table.AddRows(getTable(), "module " + path);
  } catch (...) {
    // AddRows checks the whole table before adding a row, so after its HostError no row points
    // into the module closed here.
    dlclose(module);
    throw;
  }
}

}  // namespace webapihost
