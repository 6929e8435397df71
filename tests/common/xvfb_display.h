#pragma once
// A virtual X display (Xvfb) of a test's own, named by DISPLAY while the object lives.
//
// The server picks a free display number itself (-displayfd) and writes it once it accepts
// clients. xvfb-run -a picks the number before its server starts, so two runs started
// together could take the same one: the second server failed, and its clients met the
// first's server without its key ("Authorization required").
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

inline constexpr const char* kXvfbDefaultScreen = "-screen 0 1280x1024x24";

class TXvfbDisplay {
  public:
    // ServerArgs: the server's own options, split at blanks (e.g. "-screen 0 640x480x24").
    explicit TXvfbDisplay(const std::string& ServerArgs = kXvfbDefaultScreen) {
        const std::string xvfb = FindTool("Xvfb");
        int fds[2];
        if (xvfb.empty() || ::pipe(fds) != 0)
            return;
        std::vector<std::string> args = {xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
        std::istringstream words(ServerArgs);
        for (std::string w; words >> w;)
            args.push_back(w);
        std::vector<char*> argv = tool_detail::Argv(args);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, fLog.File("xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (::posix_spawn(&fPid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            fPid = 0;
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        // The number and a line end; end of file when the server gave up.
        std::string number;
        for (pollfd p{fds[0], POLLIN, 0}; fPid > 0 && ::poll(&p, 1, 120'000) == 1;) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            return;
        fDisplay = ":" + number;
        fEnv.push_back(std::make_unique<ScopedEnv>("DISPLAY", fDisplay.c_str()));
        // The server keeps no key list: a key file of the caller's would only be refused.
        fEnv.push_back(std::make_unique<ScopedEnv>("XAUTHORITY", nullptr));
    }
    ~TXvfbDisplay() {
        fEnv.clear();
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    TXvfbDisplay(const TXvfbDisplay&) = delete;
    TXvfbDisplay& operator=(const TXvfbDisplay&) = delete;

    bool Started() const { return !fDisplay.empty(); }
    // ":N"; empty when the server did not start.
    const std::string& Display() const { return fDisplay; }
    // What the server wrote to its error stream (why it did not start).
    std::string Log() const { return ReadAll(fLog.File("xvfb.log")); }

  private:
    TempDir fLog;
    pid_t fPid = 0;
    std::string fDisplay;
    std::vector<std::unique_ptr<ScopedEnv>> fEnv;
};

} // namespace rs::test
