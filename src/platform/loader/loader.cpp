#include "platform/loader/loader.h"

#include <dlfcn.h>

namespace pdv::platform::loader {

void* openLibrary(const std::string& soname) {
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw LibraryUnavailable("a biblioteca " + soname + " não pôde ser carregada" +
                                 (why ? std::string(": ") + why : std::string()));
    }
    return handle;
}

void closeLibrary(void* handle) {
    dlclose(handle);
}

void* Symbols::find(const char* name) const {
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (!symbol) {
        throw LibraryUnavailable("a biblioteca " + soname_ + " não tem a função " + name);
    }
    return symbol;
}

}  // namespace pdv::platform::loader
