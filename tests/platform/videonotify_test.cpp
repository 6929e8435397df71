// The registries of notice targets and video objects at the end of a process: an object with
// static storage that registered after its own construction unregisters in its destructor at
// exit, after every static made later is gone. The registries must still be there then (a
// view kept for a whole program did this and freed the registry's nodes twice).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_util.h"
#include "scoped_env.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "videonotify.h"

namespace rs {
namespace videonotify_test {

constexpr const char* kExitChildVar = "RS_VIDEONOTIFY_EXIT_CHILD";

// Made before the registries exist in a fresh process, registered afterwards: destroyed after
// them at exit unless they are never destroyed.
struct TLateUnregister {
    TLateUnregister() {} // not constant-initialised: made at its first use, like a program's view
    ~TLateUnregister() {
        if (Target)
            UnregisterNoticeTarget(Target);
        if (Video)
            UnregisterVideoObject(Video);
    }
    TObject Object;
    uintptr_t Target = 0;
    int32_t Video = 0;
};

// The child's half: runs only in the fresh process the test below starts.
TEST(VideoNotifyExit, ChildRegistersAfterAStaticWasMade) {
    if (std::getenv(kExitChildVar) == nullptr)
        GTEST_SKIP() << "runs in the child process of RegistriesOutliveStaticsThatUnregisterAtExit";
    static TLateUnregister late;
    late.Target = RegisterNoticeTarget([](int32_t, int32_t) {});
    late.Video = RegisterVideoObject(&late.Object);
    EXPECT_NE(late.Target, 0u);
    EXPECT_NE(late.Video, 0);
    EXPECT_TRUE(PostNoticeTo(late.Target, 1, 2));
}

TEST(VideoNotify, RegistriesOutliveStaticsThatUnregisterAtExit) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    test::TempDir dir;
    test::ScopedEnv child(kExitChildVar, "1");
    test::ScopedEnv shards("GTEST_TOTAL_SHARDS", nullptr);
    test::ScopedEnv shard("GTEST_SHARD_INDEX", nullptr);
    const int rc = test::RunTool({self, "--gtest_filter=VideoNotifyExit.*", "--gtest_brief=1"},
                                 dir.File("out.txt"), dir.File("err.txt"));
    const std::string out = test::ReadAll(dir.File("out.txt"));
    // The process ends cleanly: no double free, no use of a destroyed registry.
    EXPECT_EQ(rc, 0) << out << test::ReadAll(dir.File("err.txt"));
    EXPECT_NE(out.find("PASSED  ] 1 test"), std::string::npos) << out;
}

} // namespace videonotify_test
} // namespace rs
