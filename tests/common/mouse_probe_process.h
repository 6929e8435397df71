#pragma once
// The view probe program (tests/view/probe/mouse_probe.cpp) as a process of its own on the
// current X display, driven by xdotool: started in a folder with a mode (and an image file),
// ended with its Q key (or killed) when the object goes.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_util.h"
#include "tool_runner.h"

extern char** environ;

namespace rs::test {

class TMouseProbe {
  public:
    TMouseProbe(const std::string& Dir, const std::string& Mode, const std::string& Image = {}) : fDir(Dir) {
        std::vector<std::string> args{RS_MOUSE_PROBE, Dir, Mode};
        if (!Image.empty())
            args.push_back(Image);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&fPid, RS_MOUSE_PROBE, nullptr, nullptr, argv.data(), environ), 0);
        Ready = WaitFor(Dir + "/ready");
    }
    ~TMouseProbe() {
        RunTool({"xdotool", "key", "q"});
        int status = 0;
        for (int i = 0; i < 50; ++i) {
            if (waitpid(fPid, &status, WNOHANG) == fPid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(fPid, SIGKILL);
        waitpid(fPid, &status, 0);
    }
    TMouseProbe(const TMouseProbe&) = delete;
    TMouseProbe& operator=(const TMouseProbe&) = delete;

    static bool WaitFor(const std::string& File) {
        for (int i = 0; i < 100; ++i) {
            if (std::filesystem::exists(File))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // xdotool with Args, then a pause for the program to take the events.
    static void Send(const std::vector<std::string>& Args) {
        std::vector<std::string> a{"xdotool"};
        a.insert(a.end(), Args.begin(), Args.end());
        EXPECT_EQ(RunTool(a), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // The S key: the program writes its mask, image and state (number N).
    void Save(int N) {
        Send({"key", "s"});
        EXPECT_TRUE(WaitFor(File("state", N, ".txt")));
        EXPECT_TRUE(WaitFor(File("image", N, ".ppm")));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string File(const std::string& Name, int N, const std::string& Ext) const {
        return fDir + "/" + Name + std::to_string(N) + Ext;
    }
    std::string State(int N) const { return ReadAll(File("state", N, ".txt")); }
    std::string ReadyText() const { return ReadAll(fDir + "/ready"); }
    const std::string& Dir() const { return fDir; }

    // The text after "Key " on the first line of Text that starts with it.
    static std::string Line(const std::string& Text, const std::string& Key) {
        std::istringstream in(Text);
        std::string l;
        while (std::getline(in, l))
            if (l.rfind(Key + " ", 0) == 0 || l == Key)
                return l.substr(std::min(l.size(), Key.size() + 1));
        return {};
    }

    bool Ready = false;

  private:
    std::string fDir;
    pid_t fPid = 0;
};

} // namespace rs::test
