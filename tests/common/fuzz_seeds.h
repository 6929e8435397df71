#pragma once
// Seeds for the fuzz harnesses, written by the tests that build the inputs: when the
// environment names a folder in RS_FUZZ_SEED_DIR, Write puts Data there as
// <folder>/<Harness>/<Name> (the corpus layout of tests/fuzz/corpus). Otherwise nothing.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rs::test {

inline void WriteFuzzSeed(const std::string& Harness, const std::string& Name,
                          const std::vector<uint8_t>& Data) {
    const char* dir = std::getenv("RS_FUZZ_SEED_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    const std::filesystem::path folder = std::filesystem::path(dir) / Harness;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / Name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

// The same with a leading mode byte (harnesses whose first byte picks the reader).
inline void WriteFuzzSeed(const std::string& Harness, const std::string& Name, uint8_t Mode,
                          const std::vector<uint8_t>& Data) {
    std::vector<uint8_t> b{Mode};
    b.insert(b.end(), Data.begin(), Data.end());
    WriteFuzzSeed(Harness, Name, b);
}

} // namespace rs::test
