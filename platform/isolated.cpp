#include "isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace rs {

namespace {

// Writes all bytes, as far as the pipe (or file) takes them.
bool WriteAllToPipe(int Fd, const uint8_t* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, Size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Size -= static_cast<size_t>(n);
    }
    return true;
}

// In the child, before the work: standard streams to /dev/null, every other descriptor but
// Keep closed, no core file, no new privileges, the limits set. Only calls that are safe
// after a fork of a threaded process.
void ConfineChild(const TRSIsolationLimits& Limits, int Pipe) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    int keep[64];
    size_t n = 0;
    keep[n++] = Pipe;
    for (const int fd : Limits.KeepFds)
        if (fd > 2 && n < sizeof keep / sizeof keep[0])
            keep[n++] = fd;
    std::sort(keep, keep + n);
    unsigned first = 3;
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned>(keep[i]) > first)
            ::close_range(first, static_cast<unsigned>(keep[i]) - 1, 0);
        first = std::max(first, static_cast<unsigned>(keep[i]) + 1);
    }
    ::close_range(first, ~0u, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // A fault of the work ends the child at once, as it does in a plain build: a handler the
    // process installed (a sanitizer's) would first write a symbolised report that nobody
    // reads, a tenth of a second of work for every damaged file.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &dfl, nullptr);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (Limits.CpuSeconds > 0) {
        const rlimit cpu{static_cast<rlim_t>(Limits.CpuSeconds), static_cast<rlim_t>(Limits.CpuSeconds) + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
    if (Limits.MemoryBytes > 0) {
        // On top of what the process maps already (a sanitizer's shadow, the parent's heap).
        unsigned long pages = 0;
        const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        if (statm >= 0) {
            char text[64] = {};
            if (::read(statm, text, sizeof text - 1) > 0)
                pages = std::strtoul(text, nullptr, 10);
            ::close(statm);
        }
        const auto mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit as{mapped + static_cast<rlim_t>(Limits.MemoryBytes),
                        mapped + static_cast<rlim_t>(Limits.MemoryBytes)};
        ::setrlimit(RLIMIT_AS, &as);
    }
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits until Fd has something to read (or its writer closed it); false when the deadline
// passed first.
bool WaitReadable(int Fd, int64_t DeadlineMs) {
    for (;;) {
        const int64_t left = DeadlineMs - SteadyMs();
        if (left <= 0)
            return false;
        pollfd p{Fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

} // namespace

bool TRSIsolatedWriter::Write(const void* P, size_t N) {
    return WriteAllToPipe(fFd, static_cast<const uint8_t*>(P), N);
}

bool TRSIsolatedReader::Read(void* P, size_t N) {
    auto* d = static_cast<uint8_t*>(P);
    while (N > 0) {
        if (!WaitReadable(fFd, fDeadlineMs))
            return false;
        const ssize_t n = ::read(fFd, d, N);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false; // the child ended first (or the read failed)
        d += n;
        N -= static_cast<size_t>(n);
    }
    return true;
}

bool TRSIsolatedReader::AtEnd() {
    uint8_t extra;
    for (;;) {
        if (!WaitReadable(fFd, fDeadlineMs))
            return false;
        const ssize_t n = ::read(fFd, &extra, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n == 0;
    }
}

bool RunIsolatedStreamed(const std::function<bool(TRSIsolatedWriter& Out)>& Work,
                         const std::function<bool(TRSIsolatedReader& In)>& Take, int32_t TimeoutMs) {
    TRSIsolationLimits limits;
    limits.TimeoutMs = TimeoutMs;
    return RunIsolatedStreamed(Work, Take, limits);
}

bool RunIsolatedStreamed(const std::function<bool(TRSIsolatedWriter& Out)>& Work,
                         const std::function<bool(TRSIsolatedReader& In)>& Take,
                         const TRSIsolationLimits& Limits) {
    const int64_t deadline = SteadyMs() + Limits.TimeoutMs;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The child: the work writing to the pipe as it goes, and out without running the
        // parent's exit handlers. The library's own messages (an assertion's text) go nowhere.
        ConfineChild(Limits, fds[1]);
        int code = 1;
        try {
            TRSIsolatedWriter out(fds[1]);
            if (Work(out))
                code = 0;
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    bool ok = false;
    TRSIsolatedReader in(fds[0], deadline);
    try {
        ok = Take(in) && in.AtEnd();
    } catch (...) {
        ok = false;
    }
    ::close(fds[0]);
    if (!ok)
        ::kill(pid, SIGKILL); // it may wait on a full pipe, or run on
    // The stream's end is the child's exit in all but a hostile case (the work closing the pipe
    // and running on): the wait keeps the deadline too.
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, ok ? WNOHANG : 0);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return false;
        if (r == 0) {
            if (SteadyMs() >= in.DeadlineMs()) {
                ::kill(pid, SIGKILL);
                ok = false;
            } else {
                ::usleep(100);
            }
        }
    }
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunIsolated(const std::function<bool(std::vector<uint8_t>& Out)>& Work, int64_t MaxBytes,
                 int32_t TimeoutMs, std::vector<uint8_t>& Result) {
    TRSIsolationLimits limits;
    limits.TimeoutMs = TimeoutMs;
    return RunIsolated(Work, MaxBytes, limits, Result);
}

bool RunIsolated(const std::function<bool(std::vector<uint8_t>& Out)>& Work, int64_t MaxBytes,
                 const TRSIsolationLimits& Limits, std::vector<uint8_t>& Result) {
    Result.clear();
    // The work's bytes after an 8-byte length, taken once the work is done.
    std::vector<uint8_t> got;
    const bool ok = RunIsolatedStreamed(
        [&Work](TRSIsolatedWriter& Out) {
            std::vector<uint8_t> out;
            if (!Work(out))
                return false;
            const uint64_t size = out.size();
            return Out.Write(&size, sizeof size) && Out.Write(out.data(), out.size());
        },
        [&got, MaxBytes](TRSIsolatedReader& In) {
            uint64_t size = 0;
            if (!In.Read(&size, sizeof size) || MaxBytes < 0 || size > static_cast<uint64_t>(MaxBytes))
                return false;
            got.resize(static_cast<size_t>(size));
            return In.Read(got.data(), got.size());
        },
        Limits);
    if (ok)
        Result = std::move(got);
    return ok;
}

TRSSharedBlock::TRSSharedBlock(size_t Size) {
    if (Size == 0)
        return;
    void* p = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    fData = static_cast<uint8_t*>(p);
    fSize = Size;
}

TRSSharedBlock::~TRSSharedBlock() {
    if (fData)
        ::munmap(fData, fSize);
}

TRSChildBytes::TRSChildBytes(const uint8_t* Data, size_t Size) {
    const int fd = ::memfd_create("rs-child-bytes", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (!WriteAllToPipe(fd, Data, Size)) {
        ::close(fd);
        return;
    }
    fFd = fd;
    fSize = Size;
}

TRSChildBytes::~TRSChildBytes() {
    if (fFd >= 0)
        ::close(fFd);
}

bool TRSChildBytes::Read(uint64_t Pos, void* P, size_t N) const {
    if (fFd < 0 || Pos > fSize || N > fSize - Pos)
        return false;
    auto* d = static_cast<uint8_t*>(P);
    while (N > 0) {
        const ssize_t n = ::pread(fFd, d, N, static_cast<off_t>(Pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        d += n;
        Pos += static_cast<uint64_t>(n);
        N -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace rs
