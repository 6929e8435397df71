// A stop for a test case that never ends. Every test binary links this file: a case that runs
// longer than its limit prints its name and the stack of every thread (through gdb, where the
// machine has it), then ends the program with a failure. A hang then costs minutes and says
// where it is, instead of holding the whole run until the CI's own limit kills it silently.
//
// The limit is RS_TEST_CASE_LIMIT seconds (default 600; 0 turns the stop off, for a debugger).
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace test_watchdog {

int LimitSeconds() {
    const char* text = std::getenv("RS_TEST_CASE_LIMIT");
    if (!text || !*text)
        return 600;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value >= 0 && value < 1000000) ? static_cast<int>(value) : 600;
}

// Prints every thread's stack of this process through gdb, when it is on the PATH.
void PrintStacks() {
    const std::string pid = std::to_string(getpid());
    // A process may only be traced by its ancestors unless it allows others.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // Only calls that allocate nothing between the fork and the exec (other threads may hold
    // the allocator's locks).
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-batch", "-nx", "-p", pid.c_str(), "-ex", "thread apply all bt",
               static_cast<char*>(nullptr));
        static const char kNoGdb[] = "(no gdb on this machine: no stacks)\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kNoGdb, sizeof kNoGdb - 1);
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
}

// The listener and its thread share this state, made once and never destroyed: the thread is
// detached (a forked child or a test that calls exit must not wait for it), so the state must
// outlive the listener GoogleTest deletes at the program's end.
class TWatchdog {
  public:
    explicit TWatchdog(int limit) : fLimit(limit) {}

    void OnTestStart(const testing::TestInfo& info) {
        std::lock_guard lock(fMutex);
        if (!fStarted) {
            fStarted = true;
            std::thread([this] { Watch(); }).detach();
        }
        fName = std::string(info.test_suite_name()) + "." + info.name();
        fSeconds = fLimit;
        fDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(fSeconds);
        ++fCase;
        fChanged.notify_all();
    }

    void OnTestEnd(const testing::TestInfo&) {
        std::lock_guard lock(fMutex);
        fName.clear();
        ++fCase;
        fChanged.notify_all();
    }

    // The program's end is watched too (statics destroyed, threads joined), for a shorter time.
    void OnTestProgramEnd(const testing::UnitTest&) {
        std::lock_guard lock(fMutex);
        if (!fStarted)
            return;
        fName = "the program's end after its last test";
        fSeconds = std::min(fLimit, 120);
        fDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(fSeconds);
        ++fCase;
        fChanged.notify_all();
    }

  private:
    void Watch() {
        std::unique_lock lock(fMutex);
        for (;;) {
            if (fName.empty()) {
                fChanged.wait(lock);
                continue;
            }
            const unsigned long long watched = fCase;
            if (fChanged.wait_until(lock, fDeadline, [&] { return fCase != watched; }))
                continue;
            std::fprintf(stderr, "\n*** %s is still running after %d s: a hang; the threads' stacks follow\n",
                         fName.c_str(), fSeconds);
            std::fflush(stderr);
            lock.unlock();
            PrintStacks();
            std::fprintf(stderr, "*** stopped: the test case did not end within %d s\n", fSeconds);
            std::fflush(stderr);
            _exit(124);
        }
    }

    const int fLimit;
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fStarted = false;
    std::string fName;
    std::chrono::steady_clock::time_point fDeadline{};
    unsigned long long fCase = 0;
    int fSeconds = 0;
};

// The listener GoogleTest owns forwards to the watchdog, which lives to the process's end.
class TWatchdogListener : public testing::EmptyTestEventListener {
  public:
    explicit TWatchdogListener(TWatchdog* watchdog) : fWatchdog(watchdog) {}
    void OnTestStart(const testing::TestInfo& info) override { fWatchdog->OnTestStart(info); }
    void OnTestEnd(const testing::TestInfo& info) override { fWatchdog->OnTestEnd(info); }
    void OnTestProgramEnd(const testing::UnitTest& test) override { fWatchdog->OnTestProgramEnd(test); }

  private:
    TWatchdog* fWatchdog;
};

TWatchdog* gWatchdog = nullptr;

// Installed while the program's statics are made, before GoogleTest's main runs the tests.
const bool kInstalled = [] {
    if (const int limit = LimitSeconds(); limit > 0) {
        gWatchdog = new TWatchdog(limit);
        testing::UnitTest::GetInstance()->listeners().Append(new TWatchdogListener(gWatchdog));
    }
    return true;
}();

} // namespace test_watchdog
