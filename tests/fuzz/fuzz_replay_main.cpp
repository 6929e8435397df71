// Replays libFuzzer inputs through a harness without libFuzzer: every file named on the
// command line (or found in a folder named there) is read and handed to
// LLVMFuzzerTestOneInput once. The regular sanitizer build links each harness with this
// driver, so the seed files and past crashers of every harness run in CI at the cost of
// one link; the long fuzzing runs use the libFuzzer build (RS_FUZZ=ON, clang).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool RunFile(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fresh buffer of the exact size, so reads past the end are caught by the sanitizer.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(arg, ec))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files)
                count += RunFile(f) ? 1 : 0;
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            count += RunFile(arg) ? 1 : 0;
        } else {
            std::fprintf(stderr, "fuzz replay: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("fuzz replay: %zu inputs\n", count);
    return 0;
}
