#include "mappedfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace rs {

namespace {

// The guarded mappings, read by the bus-error handler: a fixed table of atomics, nothing the
// handler could find half written. A slot is taken (Taken) before its range is published and
// its range withdrawn before the pages are unmapped.
struct TGuardedMapping {
    std::atomic<bool> Taken{false};
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0};
    std::atomic<bool> Shrunk{false};
};
constexpr int kGuardedMappings = 256;
TGuardedMapping gGuardedMappings[kGuardedMappings];

struct sigaction gBusBefore {};
uintptr_t gMappingPage = 4096;
std::once_flag gBusHandlerOnce;

void OnBusError(int Sig, siginfo_t* Info, void* Context) {
    const auto at = reinterpret_cast<uintptr_t>(Info->si_addr);
    for (TGuardedMapping& m : gGuardedMappings) {
        const uintptr_t begin = m.Begin.load(std::memory_order_acquire);
        const uintptr_t end = m.End.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end)
            continue;
        // The file ends before this page: zeros from here to the mapping's end, so the read
        // goes on and every later one past the cut faults no more.
        const uintptr_t page = at & ~(gMappingPage - 1);
        const int saved = errno;
        void* z = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        errno = saved;
        if (z != MAP_FAILED) {
            m.Shrunk.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not a guarded page: what the handler before would have done.
    if (gBusBefore.sa_flags & SA_SIGINFO) {
        gBusBefore.sa_sigaction(Sig, Info, Context);
        return;
    }
    if (gBusBefore.sa_handler != SIG_DFL && gBusBefore.sa_handler != SIG_IGN) {
        gBusBefore.sa_handler(Sig);
        return;
    }
    // The default action: the signal, raised again without this handler, ends the process
    // as soon as the handler returns (it is blocked until then).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(Sig, &dfl, nullptr);
    ::raise(Sig);
}

void InstallBusHandler() {
    std::call_once(gBusHandlerOnce, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            gMappingPage = static_cast<uintptr_t>(page);
        struct sigaction sa {};
        sa.sa_sigaction = OnBusError;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &gBusBefore);
    });
}

} // namespace

std::unique_ptr<TRSMappedFile> TRSMappedFile::Map(int Fd, size_t Size) {
    if (Size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    InstallBusHandler();
    int slot = 0;
    for (; slot < kGuardedMappings; ++slot) {
        bool free = false;
        if (gGuardedMappings[slot].Taken.compare_exchange_strong(free, true))
            break;
    }
    if (slot == kGuardedMappings) {
        errno = EMFILE;
        return nullptr;
    }
    TGuardedMapping& g = gGuardedMappings[slot];
    const int own = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    void* m = own < 0 ? MAP_FAILED : ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, own, 0);
    if (m == MAP_FAILED) {
        const int saved = errno;
        if (own >= 0)
            ::close(own);
        g.Taken.store(false);
        errno = saved;
        return nullptr;
    }
    const auto begin = reinterpret_cast<uintptr_t>(m);
    g.Shrunk.store(false);
    g.End.store((begin + Size + gMappingPage - 1) & ~(gMappingPage - 1), std::memory_order_release);
    g.Begin.store(begin, std::memory_order_release);
    return std::unique_ptr<TRSMappedFile>(new TRSMappedFile(static_cast<uint8_t*>(m), Size, slot, own));
}

TRSMappedFile::~TRSMappedFile() {
    TGuardedMapping& g = gGuardedMappings[fSlot];
    g.Begin.store(0, std::memory_order_release);
    g.End.store(0, std::memory_order_release);
    ::munmap(fData, fSize);
    ::close(fFd);
    g.Taken.store(false, std::memory_order_release);
}

bool TRSMappedFile::Shrunk() const {
    TGuardedMapping& g = gGuardedMappings[fSlot];
    if (g.Shrunk.load(std::memory_order_acquire))
        return true;
    // A cut inside the last page mapped faults nowhere: the file's size tells.
    struct stat st {};
    if (::fstat(fFd, &st) == 0 && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) >= fSize)
        return false;
    g.Shrunk.store(true, std::memory_order_release);
    return true;
}

} // namespace rs
