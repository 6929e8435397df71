#pragma once
// Private to the platform layer: binding a system library's entry points at first use
// (dlopen by soname through the system's search path, or by absolute path for a module of
// our own, never a relative path). A program that never calls the library does not load it,
// nor what it needs, at start-up.
#include <dlfcn.h>

#include <type_traits>

namespace rs {

// Binds entries of one library: Bind (Entry, "name") for each, then Done (). Done returns
// false (and unmaps the library) when the library or any entry is missing. A library that
// was bound stays mapped for the life of the process (its global state may keep threads and
// handlers).
class TDynamicBinder {
  public:
    explicit TDynamicBinder(const char* Soname) : fHandle(dlopen(Soname, RTLD_NOW | RTLD_LOCAL)) {}
    template <class F> void Bind(F& Entry, const char* Name) {
        void* p = fHandle ? dlsym(fHandle, Name) : nullptr;
        fComplete = fComplete && p != nullptr;
        Entry = reinterpret_cast<std::remove_reference_t<F>>(p);
    }
    bool Done() {
        if (fHandle && fComplete)
            return true;
        if (fHandle)
            dlclose(fHandle);
        fHandle = nullptr;
        return false;
    }

  private:
    void* fHandle;
    bool fComplete = true;
};

} // namespace rs
