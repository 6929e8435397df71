#pragma once
// The readers' memory bound checked input by input: each input is read in a forked child, which
// must end normally having committed no more than max(64 MiB, 1024 x the input's size). The
// inputs are usually a fuzzing corpus plus a few hostile headers built by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "file_util.h"
#include "forked_child.h"

namespace rs::test {

// An input and the name it is reported by.
using TNamedInput = std::pair<std::string, std::vector<uint8_t>>;

// The files of a corpus folder, named by their file names.
inline std::vector<TNamedInput> CorpusInputs(const std::string& Folder) {
    std::vector<TNamedInput> inputs;
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        inputs.emplace_back(e.path().filename().string(), ReadBytes(e.path().string()));
    return inputs;
}

// Reads every input in a child through Read; each must exit normally within its bound. The
// largest growth is printed as a figure.
inline void
ExpectEachInputWithinItsMemoryBound(const std::vector<TNamedInput>& Inputs,
                                    const std::function<void(const std::vector<uint8_t>&)>& Read) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    int64_t worst = 0;
    std::string worstName;
    for (const auto& [name, bytes] : Inputs) {
        SCOPED_TRACE(name);
        const int64_t bound = std::max<int64_t>(64 * kMiB, 1024 * static_cast<int64_t>(bytes.size()));
        const ChildOutcome o = RunInChild(
            [&] {
                Read(bytes);
                return 0;
            },
            4 * bound);
        ASSERT_TRUE(o.Exited) << "killed by signal " << o.Signal;
        EXPECT_EQ(o.ExitCode, 0);
        EXPECT_LE(o.PeakGrowth, bound);
        if (o.PeakGrowth > worst)
            worst = o.PeakGrowth, worstName = name;
    }
    std::cout << "[ figure ] " << Inputs.size() << " inputs; largest resident growth " << worst / 1024
              << " KiB (" << worstName << ")\n";
}

} // namespace rs::test
