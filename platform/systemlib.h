#pragma once
// Entries of a C library bound at their first use, for the code that calls it only on some
// paths (a program that never takes such a path does not map the library, nor what it needs,
// at start-up). A system library is found by its soname through the system's search path,
// never by a relative path (a module of our own goes through ownmodules.h, which checks it
// first); a library that was bound stays mapped for the life of the process.
//
//     TSystemLibraryBinder b("libdeflate.so.0");
//     b.Bind(api.compress, "libdeflate_zlib_compress");
//     ...
//     const bool ok = b.Done();
#include <type_traits>

namespace rs {

class TSystemLibraryBinder {
  public:
    explicit TSystemLibraryBinder(const char* Soname);
    ~TSystemLibraryBinder();
    TSystemLibraryBinder(const TSystemLibraryBinder&) = delete;
    TSystemLibraryBinder& operator=(const TSystemLibraryBinder&) = delete;

    // Entry becomes the library's entry Name (a function or data pointer), or null when missing.
    template <class F> void Bind(F& Entry, const char* Name) {
        static_assert(std::is_pointer_v<F>, "an entry is a function or data pointer");
        Entry = reinterpret_cast<F>(Lookup(Name));
    }
    // True when the library and every entry asked for were found; otherwise the library is
    // unmapped again and the entries must not be called.
    bool Done();

  private:
    void* Lookup(const char* Name);
    void* fHandle = nullptr;
    bool fComplete = true;
};

// The table of entries Api of the library Soname, bound at the first call by
// Bind(Binder, Api) (a lambda of Bind calls); nullptr, at that call and every later one, when
// the library or an entry is missing. One table per Api type and Bind lambda, bound once
// whatever the threads.
template <class Api, class BindFn> const Api* BindSystemLibraryOnce(const char* Soname, BindFn Bind) {
    static const Api* const loaded = [&]() -> const Api* {
        static Api api;
        TSystemLibraryBinder b(Soname);
        Bind(b, api);
        return b.Done() ? &api : nullptr;
    }();
    return loaded;
}

} // namespace rs
