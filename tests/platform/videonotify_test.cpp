// The registries of notice targets and video objects at the end of a process: an object with
// static storage that registered after its own construction unregisters in its destructor at
// exit, after every static made later is gone. The registries must still be there then (a
// view kept for a whole program did this and freed the registry's nodes twice).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// The child's half: in the fresh process the test below starts (the variable set), it runs
// while the program's statics are made, before any test, and ends the process through exit,
// whose destructors are what is checked. It prints what it saw; 3 is a refused registration.
int ChildRegistersAfterAStaticWasMade() {
    static TLateUnregister late;
    late.Target = RegisterNoticeTarget([](int32_t, int32_t) {});
    late.Video = RegisterVideoObject(&late.Object);
    if (late.Target == 0 || late.Video == 0 || !PostNoticeTo(late.Target, 1, 2))
        return 3;
    std::printf("registered\n");
    std::fflush(stdout);
    return 0;
}
[[maybe_unused]] const bool kChildRan = [] {
    if (std::getenv(kExitChildVar) != nullptr)
        std::exit(ChildRegistersAfterAStaticWasMade());
    return false;
}();

TEST(VideoNotify, RegistriesOutliveStaticsThatUnregisterAtExit) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    test::TempDir dir;
    test::ScopedEnv child(kExitChildVar, "1");
    const int rc = test::RunTool({self}, dir.File("out.txt"), dir.File("err.txt"));
    const std::string out = test::ReadAll(dir.File("out.txt"));
    // The process ends cleanly: no double free, no use of a destroyed registry.
    EXPECT_EQ(rc, 0) << out << test::ReadAll(dir.File("err.txt"));
    EXPECT_EQ(out, "registered\n");
}

} // namespace videonotify_test
} // namespace rs
