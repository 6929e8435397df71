#pragma once
// Timing a vips command-line run for the benchmarks that put libvips beside us.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace rs::bench {

// Runs Args (vips and its arguments; output and messages go to Log) and returns the
// seconds taken: of the whole run, or with Pipeline (Args must then hold --vips-progress)
// the time vips reports for its pipeline (the last "done in 1.23s"), which leaves out the
// program's start-up. Nothing when vips fails or reports no time.
inline std::optional<double> TimeVipsRun(const std::vector<std::string>& Args, const std::string& Log,
                                         bool Pipeline) {
    const auto t0 = std::chrono::steady_clock::now();
    if (test::RunTool(Args, Log, Log) != 0)
        return std::nullopt;
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!Pipeline)
        return whole;
    std::ifstream in(Log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.rfind("done in ");
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(text.c_str() + at + 8, nullptr);
}

} // namespace rs::bench
