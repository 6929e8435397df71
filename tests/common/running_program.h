#pragma once
// Another program kept running for a test's span (a window manager, a client window).
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tool_runner.h"

namespace rs::test {

// A program left running for a test's span: stopped (SIGTERM, then reaped) when it ends.
class TRunningProgram {
  public:
    explicit TRunningProgram(const std::vector<std::string>& Args) {
        std::vector<char*> argv = tool_detail::Argv(Args);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&fPid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            fPid = 0;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~TRunningProgram() {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;
    bool Started() const { return fPid > 0; }

  private:
    pid_t fPid = 0;
};

} // namespace rs::test
