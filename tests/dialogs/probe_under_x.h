#pragma once
// What the tests that drive a mode of the dialog probe with real X input share: the run of
// its script under a virtual display (1280 x 1024 x 24, at most 600 s), the files it leaves
// and the lines of its log.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_display.h"

namespace rs::test {

class TProbeUnderX : public ::testing::Test {
  protected:
    // Runs tests/dialogs/<Script> on the probe; its log is run/<LogName>.
    void RunScript(const std::string& Script, const std::string& LogName) {
        fLogName = LogName;
        ScopedEnv noAsanLeaks("ASAN_OPTIONS", "detect_leaks=0");
        std::string out;
        TXvfbDisplay display;
        ASSERT_TRUE(display.Started()) << display.Log();
        const int rc =
            RunToolCapture({"timeout", "600", "bash", std::string(RS_SOURCE_DIR) + "/tests/dialogs/" + Script,
                            RS_DIALOG_PROBE, work.File("run")},
                           out);
        log = out + ReadAll(work.File("run/probe.out")) + "\n" + ReadAll(File(LogName));
        ASSERT_EQ(rc, 0) << log;
    }
    std::string File(const std::string& Name) { return work.File("run/" + Name); }
    // The lines of the log that begin with Prefix, without it.
    std::vector<std::string> Lines(const std::string& Prefix) {
        std::vector<std::string> r;
        std::istringstream in(ReadAll(File(fLogName)));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(Prefix, 0) == 0)
                r.push_back(line.substr(Prefix.size()));
        return r;
    }
    // Two pictures of the run, read by ImageMagick, have no pixel that differs (compare
    // writes its count of differing pixels to its error stream).
    void ExpectNoPixelDiffers(const std::string& A, const std::string& B) {
        ASSERT_EQ(RunTool({"compare", "-metric", "AE", File(A), File(B), "null:"}, "/dev/null",
                          File("compare.txt")),
                  0)
            << ReadAll(File("compare.txt"));
        EXPECT_EQ(ReadAll(File("compare.txt")), "0") << A << " and " << B;
    }
    TempDir work;
    std::string log;

  private:
    std::string fLogName;
};

} // namespace rs::test
