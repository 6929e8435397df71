/*
 * Maps a shared library and looks up its entries, keeping it mapped only if Done finds that each
 * lookup succeeded.
 */
#include "systemlib.h"

#include <dlfcn.h>

namespace rs {

TSystemLibraryBinder::TSystemLibraryBinder(const char* Soname)
    : fHandle(Soname && *Soname ? dlopen(Soname, RTLD_NOW | RTLD_LOCAL) : nullptr) {}

TSystemLibraryBinder::~TSystemLibraryBinder() {
    // A binder left without Done keeps nothing half bound.
    if (fHandle && !fComplete)
        dlclose(fHandle);
}

void* TSystemLibraryBinder::Lookup(const char* Name) {
    void* p = fHandle ? dlsym(fHandle, Name) : nullptr;
    // One missing entry fails the whole binding, and later successes do not undo that.
    fComplete = fComplete && p != nullptr;
    return p;
}

bool TSystemLibraryBinder::Done() {
    if (fHandle && fComplete)
        return true;
    if (fHandle)
        dlclose(fHandle);
    fHandle = nullptr;
    fComplete = false;
    return false;
}

} // namespace rs
