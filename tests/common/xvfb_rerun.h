#pragma once
// Runs tests of this very program once more as a real X client: in a child process under
// xvfb-run (a virtual X display) with Qt's xcb platform. ChildVar is set in the child. The
// filter must not match the test that starts the rerun (name it outside the filtered suite).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

// Extra: environment set for the child besides the platform (name, value pairs).
inline void RerunUnderXvfb(const std::string& Filter, const char* ChildVar,
                           const std::vector<std::string>& ServerArgs,
                           const std::vector<std::pair<const char*, const char*>>& Extra = {}) {
    RS_REQUIRE_TOOLS("xvfb-run");
    const std::string xvfb = FindTool("xvfb-run");
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    TempDir dir;
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv child(ChildVar, "1");
    ScopedEnv shards("GTEST_TOTAL_SHARDS", nullptr);
    ScopedEnv shard("GTEST_SHARD_INDEX", nullptr);
    std::vector<std::unique_ptr<ScopedEnv>> extra;
    for (const auto& [name, value] : Extra)
        extra.push_back(std::make_unique<ScopedEnv>(name, value));
    std::vector<std::string> args = {xvfb, "-a"};
    args.insert(args.end(), ServerArgs.begin(), ServerArgs.end());
    args.insert(args.end(), {self, "--gtest_filter=" + Filter, "--gtest_brief=1"});
    if (const std::string timeout = FindTool("timeout"); !timeout.empty())
        args.insert(args.begin(), {timeout, "300"});
    const int rc = RunTool(args, dir.File("out.txt"), dir.File("err.txt"));
    const std::string out = ReadAll(dir.File("out.txt"));
    EXPECT_EQ(rc, 0) << out << ReadAll(dir.File("err.txt"));
    EXPECT_NE(out.find("PASSED"), std::string::npos) << out;
}

} // namespace rs::test
