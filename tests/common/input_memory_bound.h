#pragma once
// The readers' memory bound checked input by input: each input is read in a forked child, which
// must end normally having committed no more than its bound (by default max(64 MiB, 1024 x the
// input's size)). The inputs are usually a fuzzing corpus, sample files and a few hostile
// headers built by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "file_util.h"
#include "forked_child.h"

namespace rs::test {

// An input and the name it is reported by.
struct TNamedInput {
    std::string Name;
    std::vector<uint8_t> Bytes;
};

// The files of a folder (a fuzzing corpus or a sample folder), with the given extension when
// one is given.
inline void AddInputFolder(std::vector<TNamedInput>& Inputs, const std::string& Folder,
                           const std::string& Extension = "") {
    for (const auto& e : std::filesystem::directory_iterator(Folder)) {
        if (!e.is_regular_file() || (!Extension.empty() && e.path().extension() != Extension))
            continue;
        Inputs.push_back({e.path().filename().string(), ReadBytes(e.path().string())});
    }
}

// The files of a fuzzing corpus (tests/fuzz/corpus/<Harness>).
inline std::vector<TNamedInput> CorpusInputs(const std::string& Harness) {
    std::vector<TNamedInput> inputs;
    AddInputFolder(inputs, std::string(RS_TEST_DATA) + "/../fuzz/corpus/" + Harness);
    return inputs;
}

// max(64 MiB, 1024 x the input's bytes).
inline int64_t InputByteBound(const TNamedInput& Input) {
    return std::max<int64_t>(int64_t{64} << 20, 1024 * static_cast<int64_t>(Input.Bytes.size()));
}

// Reads every input in a child through Read; each must exit normally within its bound. The
// largest growth is printed as a figure, under the reader's name.
inline void ExpectEachInputWithinItsMemoryBound(
    const std::string& Reader, const std::vector<TNamedInput>& Inputs,
    const std::function<void(const std::vector<uint8_t>&)>& Read,
    const std::function<int64_t(const TNamedInput&)>& Bound = InputByteBound) {
    int64_t worst = 0;
    std::string worstName;
    for (const TNamedInput& in : Inputs) {
        SCOPED_TRACE(Reader + ": " + in.Name);
        const int64_t bound = Bound(in);
        const ChildOutcome o = RunInChild(
            [&] {
                Read(in.Bytes);
                return 0;
            },
            4 * bound);
        ASSERT_TRUE(o.Exited) << "killed by signal " << o.Signal;
        EXPECT_EQ(o.ExitCode, 0) << (o.ExitCode == kRssCapExit ? "grew past four times its bound" : "");
        EXPECT_LE(o.PeakGrowth, bound);
        if (o.PeakGrowth > worst)
            worst = o.PeakGrowth, worstName = in.Name;
    }
    std::cout << "[ figure ] " << Reader << ": " << Inputs.size() << " inputs; largest resident growth "
              << worst / 1024 << " KiB (" << worstName << ")\n";
}

} // namespace rs::test
