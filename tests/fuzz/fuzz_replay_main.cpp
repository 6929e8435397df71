// Replays libFuzzer inputs through a harness without libFuzzer:
//   <program> <harness> <file or folder>...
// the empty input and every file named on the command line (or found in a folder named there)
// are handed to the harness's entry point once each. The regular sanitizer build links many harnesses into
// one program with this driver (their entry points renamed after the harness), so the seed files and past
// crashers of every harness run in CI at the cost of a single link; the long fuzzing runs use the libFuzzer
// build (RS_FUZZ=ON, clang), one program per harness.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_replay.h"

namespace {

using rs::fuzz::TReplayHarness;

const TReplayHarness* FindHarness(const char* Name) {
    for (size_t i = 0; i < rs::fuzz::kReplayHarnessCount; ++i)
        if (std::strcmp(rs::fuzz::kReplayHarnesses[i].Name, Name) == 0)
            return &rs::fuzz::kReplayHarnesses[i];
    return nullptr;
}

bool RunFile(const TReplayHarness& Harness, const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fresh buffer of the exact size, so reads past the end are caught by the sanitizer.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    Harness.TestOneInput(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const TReplayHarness* harness = argc > 1 ? FindHarness(argv[1]) : nullptr;
    if (!harness) {
        std::fprintf(stderr, "fuzz replay: usage: %s <harness> <file or folder>...; harnesses:", argv[0]);
        for (size_t i = 0; i < rs::fuzz::kReplayHarnessCount; ++i)
            std::fprintf(stderr, " %s", rs::fuzz::kReplayHarnesses[i].Name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (harness->Initialize)
        harness->Initialize(&argc, &argv);
    // Every harness takes the empty input (libFuzzer starts every run with it): it runs first,
    // whatever the files.
    harness->TestOneInput(nullptr, 0);
    size_t count = 1;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(arg, ec))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files)
                count += RunFile(*harness, f) ? 1 : 0;
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            count += RunFile(*harness, arg) ? 1 : 0;
        } else {
            std::fprintf(stderr, "fuzz replay: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("fuzz replay: %s: %zu inputs\n", harness->Name, count);
    return 0;
}
