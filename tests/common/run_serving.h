#pragma once
// Another program run while this one keeps serving its windows and the clipboard it owns (the
// other program may be reading that clipboard, as xclip does).
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "qtapp.h"
#include "tool_runner.h"

namespace rs::test {

// Runs Args (standard output into StdoutFile) and answers its exit code; this program's window
// events run meanwhile.
inline int RunServing(const std::vector<std::string>& Args, const std::string& StdoutFile = "/dev/null") {
    auto done = std::async(std::launch::async, [&] { return RunTool(Args, StdoutFile); });
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        ProcessGuiEvents(10);
    return done.get();
}

} // namespace rs::test
