#pragma once
// Format libraries that live in modules of our own (platform/ownmodules.h): the library and
// what it needs are mapped when a file of the format is first read or written, not when a
// program starts. Each module has one C entry that returns a table of the library's entry
// points (its first field the table's size); nothing of ours is linked into a module.
//
// The codec that uses the library keeps calling it by the library's own names: the module's
// header declares, in namespace rs, one call object per entry point named like it
// (TModuleCall), which our unqualified calls find before the library's declaration (and,
// being an object, it also keeps argument-dependent lookup from adding the library's
// function). The codec's object files therefore record no symbol of the library: a call that
// misses its object fails to link instead of binding the library at start-up again.
#include <atomic>
#include <cstdint>
#include <utility>

namespace rs {

// The table of the module File returned by its entry Entry, of Size bytes. Raises
// ERSException (as EOwnModuleMissing, ownmodules.h: the text names the module and the folders
// searched) when no folder holds the module, it lacks the entry, or it is of another build;
// nothing is cached then, so a module put in place later is found.
const void* RequireModuleTable(const char* File, const char* Entry, uint32_t Size);

// The table of the module M describes (M::Table, M::File, M::Entry), bound at the first call
// and kept for the life of the process.
template <class M> const typename M::Table& ModuleTable() {
    static std::atomic<const void*> bound{nullptr};
    const void* table = bound.load(std::memory_order_acquire);
    if (!table) {
        table = RequireModuleTable(M::File, M::Entry, sizeof(typename M::Table));
        bound.store(table, std::memory_order_release);
    }
    return *static_cast<const typename M::Table*>(table);
}

// Binds the module M now; raises as ModuleTable does. For a caller that must know before it
// starts (a decode in a child process opens nothing there).
template <class M> void RequireModule() {
    (void)ModuleTable<M>();
}

// Stands for the entry point Member of the table of module M: calling it binds the module
// (raising the missing-library error before any of the library's frames) and calls the entry.
template <class M, auto Member> struct TModuleCall {
    template <class... A> decltype(auto) operator()(A&&... Args) const {
        return (ModuleTable<M>().*Member)(std::forward<A>(Args)...);
    }
};

} // namespace rs

// A module whose entry points keep their names: Entries is an X-macro over the names
// (`#define RS_X_ENTRIES(X, A) X(A, first_function) X(A, second_function) ...`). Declares the
// C table TableType (its size in bytes, then one pointer per entry), the description Module
// (Table, File, Entry) and, in namespace rs, the call objects. The module's own file fills
// the table with RS_MODULE_TABLE_VALUES(Entries).
#define RS_MODULE_TABLE_FIELD(A, Name) decltype(&::Name) Name;
#define RS_MODULE_TABLE_VALUE(A, Name) &::Name,
#define RS_MODULE_CALL(Module, Name) inline constexpr TModuleCall<Module, &Module::Table::Name> Name{};
#define RS_MODULE_TABLE_VALUES(Entries) Entries(RS_MODULE_TABLE_VALUE, )
#define RS_DECLARE_LIBRARY_MODULE(TableType, Module, FileName, EntryName, Entries)                           \
    extern "C" {                                                                                             \
    typedef struct TableType {                                                                               \
        uint32_t Size;                                                                                       \
        Entries(RS_MODULE_TABLE_FIELD, )                                                                     \
    } TableType;                                                                                             \
    }                                                                                                        \
    namespace rs {                                                                                           \
    struct Module {                                                                                          \
        using Table = ::TableType;                                                                           \
        static constexpr const char* File = FileName;                                                        \
        static constexpr const char* Entry = EntryName;                                                      \
    };                                                                                                       \
    Entries(RS_MODULE_CALL, Module)                                                                          \
    }
