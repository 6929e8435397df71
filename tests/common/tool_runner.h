#pragma once
// Running other programs from tests: an argument vector, never a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace rs::test {

// Full path of a program found on PATH (a name with '/' is taken as it is), or empty.
inline std::string FindTool(const std::string& Name) {
    if (Name.find('/') != std::string::npos)
        return ::access(Name.c_str(), X_OK) == 0 ? Name : std::string();
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string cand = dirs.substr(start, end - start) + "/" + Name;
        if (end > start && ::access(cand.c_str(), X_OK) == 0)
            return cand;
        start = end + 1;
    }
    return {};
}

namespace tool_detail {

inline std::vector<char*> Argv(const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    for (const auto& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for the child; its exit status, -1 when it did not exit normally.
inline int Wait(pid_t Pid) {
    int status = 0;
    if (::waitpid(Pid, &status, 0) != Pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace tool_detail

// Runs Args (Args[0] is looked up on PATH when it has no '/') with stdout and stderr into
// the named files and stdin from StdinFile; an empty name leaves that stream as the test's
// own. Returns the exit status, or -1 when the program could not start or did not exit.
inline int RunTool(const std::vector<std::string>& Args, const std::string& StdoutFile = "/dev/null",
                   const std::string& StderrFile = "/dev/null", const std::string& StdinFile = "") {
    if (Args.empty())
        return -1;
    std::vector<char*> argv = tool_detail::Argv(Args);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!StdinFile.empty())
        posix_spawn_file_actions_addopen(&fa, 0, StdinFile.c_str(), O_RDONLY, 0);
    if (!StdoutFile.empty())
        posix_spawn_file_actions_addopen(&fa, 1, StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!StderrFile.empty())
        posix_spawn_file_actions_addopen(&fa, 2, StderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    return tool_detail::Wait(pid);
}

// Runs Args with stdout captured into Out (stderr left as the test's own); the exit status,
// or -1 when the program could not start or did not exit.
inline int RunToolCapture(const std::vector<std::string>& Args, std::string& Out) {
    Out.clear();
    if (Args.empty())
        return -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::vector<char*> argv = tool_detail::Argv(Args);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        Out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (rc != 0)
        return -1;
    return tool_detail::Wait(pid);
}

// The first of Candidates that is found and can import Module (e.g. "numpy",
// "PIL.Image"), as it was found; empty when none can. The system's interpreter comes first:
// scripts/deps.txt installs the modules for it. The answer is kept for the rest of the
// test program: asking starts an interpreter per candidate (a version-manager shim on PATH
// runs dozens of processes before it answers), and the installed modules do not change
// while the tests run.
inline std::string FindPython(const std::string& Module, std::initializer_list<const char*> Candidates = {
                                                             "/usr/bin/python3", "python3"}) {
    std::string key = Module;
    for (const char* cand : Candidates)
        key += std::string(1, '\0') + cand;
    static std::mutex mutex;
    static std::map<std::string, std::string> found;
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = found.find(key); it != found.end())
        return it->second;
    std::string result;
    for (const char* cand : Candidates) {
        const std::string py = FindTool(cand);
        if (!py.empty() && RunTool({py, "-c", "import " + Module}) == 0) {
            result = py;
            break;
        }
    }
    found.emplace(key, result);
    return result;
}

} // namespace rs::test
