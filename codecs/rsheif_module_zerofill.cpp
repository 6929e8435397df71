// Part of the HEIF module (rsheif_module_p.h): the HEVC decoder's picture memory comes
// zero-filled.
//
// libde265 writes only the parts of a picture that its slices reach. In a damaged stream the
// rest keeps whatever its allocation held (in a long-running process, pieces of earlier
// files), and neither libde265 nor libheif reports the picture as anything but whole, with
// strict decoding too. libde265 takes its picture planes from posix_memalign and its other
// buffers from malloc, and has no allocation hook that its decoding uses. So the module points
// libde265's own imports of those two functions (the slots of its global offset table, which
// the dynamic loader filled) at versions that clear what they return: the parts a damaged
// stream leaves unwritten are zero samples, the same in every run and every process. Nothing
// else in the process is touched; the rest of the program keeps the C library's allocator.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rsheif_module_p.h"

namespace {

// The decoder library as libheif links it.
constexpr const char* kDecoderLibrary = "libde265.so.0";

int ZeroFilledPosixMemalign(void** Out, size_t Alignment, size_t Size) {
    const int r = posix_memalign(Out, Alignment, Size);
    if (r == 0 && *Out && Size > 0)
        std::memset(*Out, 0, Size);
    return r;
}

void* ZeroFilledMalloc(size_t Size) {
    return std::calloc(1, Size);
}

#if defined(__x86_64__)
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr uint32_t kGlobalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kGlobalData = R_AARCH64_GLOB_DAT;
#else
constexpr uint32_t kJumpSlot = 0xFFFFFFFFu;
constexpr uint32_t kGlobalData = 0xFFFFFFFFu;
#endif

struct TRedirect {
    const char* Name;
    void* Target;
    int Count;
};

// The read-only-after-relocation range of the object loaded at Base, from its program headers.
struct TRelroRange {
    uintptr_t Base = 0;
    uintptr_t Start = 0;
    uintptr_t End = 0;
};

int FindRelro(dl_phdr_info* Info, size_t, void* Data) {
    auto* r = static_cast<TRelroRange*>(Data);
    if (Info->dlpi_addr != r->Base)
        return 0;
    for (int i = 0; i < Info->dlpi_phnum; ++i)
        if (Info->dlpi_phdr[i].p_type == PT_GNU_RELRO) {
            r->Start = Info->dlpi_addr + Info->dlpi_phdr[i].p_vaddr;
            r->End = r->Start + Info->dlpi_phdr[i].p_memsz;
        }
    return 1;
}

// Writes Target into the slot at Slot, lifting the page's write protection for the write and
// putting back what the object's read-only range asks for.
bool WriteSlot(uintptr_t Slot, void* Target, const TRelroRange& Relro) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || page > (uintptr_t{1} << 30))
        return false;
    void* start = reinterpret_cast<void*>(Slot & ~(page - 1));
    const bool readOnly = Slot >= Relro.Start && Slot < Relro.End;
    if (readOnly && ::mprotect(start, page, PROT_READ | PROT_WRITE) != 0)
        return false;
    __atomic_store_n(reinterpret_cast<void**>(Slot), Target, __ATOMIC_RELEASE);
    if (readOnly)
        ::mprotect(start, page, PROT_READ);
    return true;
}

// Points every import of Redirects' names in the object Map at their targets; true when each
// name had at least one slot.
bool RedirectImports(const link_map* Map, TRedirect* Redirects, size_t Count) {
    const uintptr_t base = Map->l_addr;
    // The loader has already made these addresses absolute on most systems; a value below
    // the load address is still relative to it.
    const auto absolute = [base](uintptr_t p) { return p < base ? p + base : p; };
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const ElfW(Rela)* rela = nullptr;
    size_t relaBytes = 0;
    const ElfW(Rela)* plt = nullptr;
    size_t pltBytes = 0;
    bool pltIsRela = false;
    for (const ElfW(Dyn)* d = Map->l_ld; d && d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym)*>(absolute(d->d_un.d_ptr));
            break;
        case DT_STRTAB:
            strings = reinterpret_cast<const char*>(absolute(d->d_un.d_ptr));
            break;
        case DT_RELA:
            rela = reinterpret_cast<const ElfW(Rela)*>(absolute(d->d_un.d_ptr));
            break;
        case DT_RELASZ:
            relaBytes = d->d_un.d_val;
            break;
        case DT_JMPREL:
            plt = reinterpret_cast<const ElfW(Rela)*>(absolute(d->d_un.d_ptr));
            break;
        case DT_PLTRELSZ:
            pltBytes = d->d_un.d_val;
            break;
        case DT_PLTREL:
            pltIsRela = d->d_un.d_val == DT_RELA;
            break;
        default:
            break;
        }
    }
    if (!symbols || !strings)
        return false;
    TRelroRange relro;
    relro.Base = base;
    dl_iterate_phdr(FindRelro, &relro);
    const auto walk = [&](const ElfW(Rela) * Table, size_t Bytes) {
        if (!Table)
            return true;
        for (size_t i = 0; i < Bytes / sizeof(ElfW(Rela)); ++i) {
            const uint32_t type = static_cast<uint32_t>(ELF64_R_TYPE(Table[i].r_info));
            if (type != kJumpSlot && type != kGlobalData)
                continue;
            const char* name = strings + symbols[ELF64_R_SYM(Table[i].r_info)].st_name;
            for (size_t k = 0; k < Count; ++k)
                if (std::strcmp(name, Redirects[k].Name) == 0) {
                    if (!WriteSlot(base + Table[i].r_offset, Redirects[k].Target, relro))
                        return false;
                    ++Redirects[k].Count;
                }
        }
        return true;
    };
    if (!walk(rela, relaBytes) || !walk(pltIsRela ? plt : nullptr, pltBytes))
        return false;
    for (size_t k = 0; k < Count; ++k)
        if (Redirects[k].Count == 0)
            return false;
    return true;
}

bool ZeroFillDecoderMemory() {
    if (kJumpSlot == 0xFFFFFFFFu)
        return false;
    void* handle = ::dlopen(kDecoderLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    link_map* map = nullptr;
    bool done = false;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) {
        TRedirect redirects[] = {
            {"posix_memalign", reinterpret_cast<void*>(&ZeroFilledPosixMemalign), 0},
            {"malloc", reinterpret_cast<void*>(&ZeroFilledMalloc), 0},
        };
        done = RedirectImports(map, redirects, sizeof redirects / sizeof redirects[0]);
    }
    ::dlclose(handle);
    return done;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int RsHeifZeroFillDecoderMemory(void) {
    static const bool done = ZeroFillDecoderMemory();
    return done ? 1 : 0;
}
