#pragma once
// Runs a piece of code in a forked child process and tells how it ended and how far its
// resident memory grew: for tests that a hostile input fails cleanly without committing
// much memory, and for tests that kill a process in the middle of something.
//
// The child starts with the parent's pages, so the figure is the growth of the resident
// set (the kernel's high-water mark at the end less the resident set at the start), less
// the file-backed pages the child faulted in (library code the parent had not run yet:
// mapped, not committed, and more of it is counted the busier the machine is). The start
// is taken once the watchdog runs, so its stack is not counted either. A watchdog thread in
// the child ends it (exit code kRssCapExit) as soon as the growth passes RssCap, so a test
// of a fault that commits gigabytes cannot take the machine down.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace rs::test {

// Exit code of a child whose memory grew past the cap.
inline constexpr int kRssCapExit = 97;

// What the address sanitizer adds to the resident growth of Bytes of heap a body touches: one
// byte of shadow for every eight (its allocator writes the shadow of a large block when the
// block is handed out); 0 in a build without it.
constexpr int64_t SanitizerShadow(int64_t Bytes) {
#if defined(RS_SANITIZED_BUILD)
    return Bytes / 8;
#else
    (void)Bytes;
    return 0;
#endif
}

struct ChildOutcome {
    bool Exited = false; // ended through exit (else by a signal, or not started)
    int ExitCode = -1;
    int Signal = 0;
    int64_t PeakGrowth = -1; // bytes; -1 when the child did not report
};

// A resident figure of this process from /proc/self/status: "VmRSS:" (all resident
// pages), "VmHWM:" (their high-water mark) or "RssFile:" (the file-backed ones). Read with the
// system's calls into a buffer on the stack, allocating nothing: the child's watchdog reads it
// every millisecond, and the blocks a C stream allocates would wait in the address sanitizer's
// quarantine of freed memory and count as the child's growth, the more the longer it runs.
inline int64_t StatusBytes(const char* key) {
    char text[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t len = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text + len, sizeof text - 1 - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        len += static_cast<size_t>(n);
        if (len == sizeof text - 1)
            break;
    }
    ::close(fd);
    text[len] = '\0';
    const size_t keyLen = std::strlen(key);
    for (const char* line = text; *line;) {
        if (std::strncmp(line, key, keyLen) == 0) {
            char* end = nullptr;
            const long long kb = std::strtoll(line + keyLen, &end, 10);
            return end == line + keyLen || kb < 0 ? -1 : kb * 1024;
        }
        const char* next = std::strchr(line, '\n');
        if (!next)
            break;
        line = next + 1;
    }
    return -1;
}

// Resident bytes of this process: VmRSS, or VmHWM (the high-water mark) with Peak.
inline int64_t ResidentBytes(bool Peak) {
    return StatusBytes(Peak ? "VmHWM:" : "VmRSS:");
}

// Runs Body in a child; its result becomes the child's exit code. RssCap <= 0: no cap.
// Processor time (user + system, in clock ticks) of a process, or -1 once it is gone.
inline int64_t ProcessTicks(pid_t Pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(Pid));
    FILE* f = std::fopen(path, "re");
    if (!f)
        return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* p = std::strrchr(buf, ')'); // the name may hold spaces
    unsigned long long utime = 0, stime = 0;
    if (!p ||
        std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return static_cast<int64_t>(utime + stime);
}

// A forked child that has used no processor time for this long while still running is stuck.
inline constexpr int kChildStallSeconds = 60;

// Runs Body in a child; its result becomes the child's exit code. RssCap <= 0: no cap.
//
// The child is forked from a process with threads: one of them may hold a lock of the memory
// allocator at that moment (the sanitizers' allocator takes none of its locks around fork),
// and the child then waits for it for ever. Such a child uses no processor time: after
// kChildStallSeconds of none it is killed and Body runs once more in a new child. A body that
// hangs by itself hangs there too and is reported as killed.
inline ChildOutcome RunInChild(const std::function<int()>& Body, int64_t RssCap, bool Retried = false) {
    ChildOutcome out;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return out;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return out;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::atomic<int64_t> start{-1};
        std::atomic<bool> done{false};
        std::thread watchdog;
        if (RssCap > 0) {
            watchdog = std::thread([&] {
                while (start.load() < 0)
                    std::this_thread::yield();
                while (!done.load()) {
                    const int64_t now = ResidentBytes(false);
                    if (now >= 0 && now - start > RssCap)
                        ::_exit(kRssCapExit);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        start = ResidentBytes(false);
        const int64_t fileStart = StatusBytes("RssFile:");
        int code = 0;
        try {
            code = Body();
        } catch (...) {
            code = 125;
        }
        done = true;
        if (watchdog.joinable())
            watchdog.join();
        const int64_t fileGrowth = std::max<int64_t>(0, StatusBytes("RssFile:") - fileStart);
        // Files paged in while the body ran are not its growth; taking them off the peak can
        // leave a little below zero when the body itself grew by less than they did.
        const int64_t growth = std::max<int64_t>(0, ResidentBytes(true) - start - fileGrowth);
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(code); // no destructors, no leak check of the parent's objects
    }
    ::close(fds[1]);
    int64_t growth = -1;
    int64_t lastTicks = -1;
    int idleSeconds = 0;
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = ::poll(&pfd, 1, 1000);
        if (r < 0 && errno == EINTR)
            continue;
        if (r != 0)
            break; // the report, the end of the pipe, or an error: read what there is
        const int64_t ticks = ProcessTicks(pid);
        idleSeconds = ticks == lastTicks ? idleSeconds + 1 : 0;
        lastTicks = ticks;
        if (idleSeconds >= kChildStallSeconds) {
            ::kill(pid, SIGKILL);
            ::close(fds[0]);
            int ignored = 0;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
            if (!Retried)
                return RunInChild(Body, RssCap, true);
            out.Signal = SIGKILL;
            return out;
        }
    }
    if (::read(fds[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth))
        out.PeakGrowth = growth;
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        out.Exited = true;
        out.ExitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        out.Signal = WTERMSIG(status);
    }
    return out;
}

// The user a test runs as when it runs as the superuser, whom file permissions do not bind.
inline constexpr uid_t kOrdinaryUser = 65534; // nobody

// Exit code of a child that could not become the ordinary user.
inline constexpr int kNoOrdinaryUserExit = 96;

// Runs Body in a child as an ordinary user, so that permissions bind as they do for one:
// the superuser's child becomes kOrdinaryUser (no supplementary groups) first; anyone
// else's child stays who it is. Files the child must reach go to that user first
// (GiveToOrdinaryUser).
inline ChildOutcome RunAsOrdinaryUser(const std::function<int()>& Body) {
    return RunInChild(
        [&] {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 ||
                                     ::setuid(kOrdinaryUser) != 0))
                return kNoOrdinaryUserExit;
            return Body();
        },
        0);
}

// Makes Path the ordinary user's when running as the superuser; true when done or not needed.
inline bool GiveToOrdinaryUser(const std::string& Path) {
    return ::geteuid() != 0 || ::chown(Path.c_str(), kOrdinaryUser, kOrdinaryUser) == 0;
}

} // namespace rs::test
