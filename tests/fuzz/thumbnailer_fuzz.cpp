// libFuzzer target for the thumbnailer-entry reader: arbitrary bytes are read as a
// ".thumbnailer" desktop entry, and its command line is split into the argument vector that
// would be run. Every word must come from the line itself or the four values given.
//
// Build and run (from the repository root), see tests/fuzz/CMakeLists.txt:
//   cmake --build build/fuzz --target thumbnailer_fuzz
//   build/fuzz/tests/fuzz/thumbnailer_fuzz -max_total_time=600 tests/fuzz/corpus/thumbnailer
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "rsxshellthumbnails.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view text(reinterpret_cast<const char*>(Data), Size);
    TRSThumbnailerEntry entry;
    if (!ParseThumbnailerEntry(text, entry))
        return 0;
    if (entry.Exec.empty())
        Fail("an entry without a command line was accepted");
    const std::vector<std::string> args =
        ThumbnailerArguments(entry.Exec, "/in put", "file:///in%20put", "/out", 256);
    size_t total = 0;
    for (const std::string& a : args)
        total += a.size();
    // Each byte of the line yields at most the longest value once.
    if (total > entry.Exec.size() * 16 + 16)
        Fail("the argument vector outgrew its command line");
    return 0;
}
