#pragma once
// Runs tests of this very program once more as a real X client: in a child process on a
// virtual X display of its own (TXvfbDisplay) with Qt's xcb platform. ChildVar is set in the
// child. The filter must not match the test that starts the rerun (name it outside the
// filtered suite).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_util.h"
#include "qtapp.h"
#include "required_tool.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_display.h"

namespace rs::test {

// ServerArgs: the server's options (its screen).
// Extra: environment set for the child besides the platform (name, value pairs).
inline void RerunUnderXvfb(const std::string& Filter, const char* ChildVar,
                           const std::string& ServerArgs = kXvfbDefaultScreen,
                           const std::vector<std::pair<const char*, const char*>>& Extra = {}) {
    RS_REQUIRE_TOOLS("Xvfb");
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    TempDir dir;
    TXvfbDisplay display(ServerArgs);
    ASSERT_TRUE(display.Started()) << display.Log();
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv child(ChildVar, "1");
    ScopedEnv shards("GTEST_TOTAL_SHARDS", nullptr);
    ScopedEnv shard("GTEST_SHARD_INDEX", nullptr);
    std::vector<std::unique_ptr<ScopedEnv>> extra;
    for (const auto& [name, value] : Extra)
        extra.push_back(std::make_unique<ScopedEnv>(name, value));
    std::vector<std::string> args = {self, "--gtest_filter=" + Filter, "--gtest_brief=1"};
    if (const std::string timeout = FindTool("timeout"); !timeout.empty())
        args.insert(args.begin(), {timeout, "300"});
    const int rc = RunTool(args, dir.File("out.txt"), dir.File("err.txt"));
    const std::string out = ReadAll(dir.File("out.txt"));
    EXPECT_EQ(rc, 0) << out << ReadAll(dir.File("err.txt"));
    EXPECT_NE(out.find("PASSED"), std::string::npos) << out;
    // A filter that matches nothing would pass without testing anything.
    EXPECT_EQ(out.find("] 0 tests from 0 test suites ran"), std::string::npos)
        << "the re-run ran no test: " << Filter;
}

// One xdotool command (the program's name is added), then SettleMs of the window's events so
// that what it sent has arrived.
inline void Xdo(std::vector<std::string> Args, int SettleMs) {
    Args.insert(Args.begin(), "xdotool");
    EXPECT_EQ(RunTool(Args), 0);
    ProcessGuiEvents(SettleMs);
}

} // namespace rs::test

// A test of fixture Fixture that exists only in the child run of RerunUnderXvfb (ChildVar
// set): it is registered as Fixture##XChild.Name there and is absent from every other run, so
// the parent's filter is "Fixture##XChild.*". The body follows the macro as a TEST_F's does.
#define RS_XVFB_CHILD_TEST_F(Fixture, Name, ChildVar)                                                        \
    class Fixture##XChild_##Name : public Fixture {                                                          \
      public:                                                                                                \
        void TestBody() override;                                                                            \
    };                                                                                                       \
    [[maybe_unused]] const bool k##Fixture##XChild_##Name##Registered =                                      \
        std::getenv(ChildVar) != nullptr &&                                                                  \
        (::testing::RegisterTest(#Fixture "XChild", #Name, nullptr, nullptr, __FILE__, __LINE__,             \
                                 []() -> Fixture* { return new Fixture##XChild_##Name; }),                   \
         true);                                                                                              \
    void Fixture##XChild_##Name::TestBody()
