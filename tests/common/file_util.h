#pragma once
// Whole-file reads and writes for tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace rs::test {

// The whole file as text (empty when it cannot be read).
inline std::string ReadAll(const std::string& Name) {
    std::ifstream f(Name, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The whole file as bytes (empty when it cannot be read).
// Bytes as a string, for comparing stored forms with literals.
inline std::string AsString(const std::vector<uint8_t>& Bytes) {
    return std::string(Bytes.begin(), Bytes.end());
}

inline std::vector<uint8_t> ReadBytes(const std::string& Name) {
    std::ifstream f(Name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces the file's content.
inline void WriteAll(const std::string& Name, std::string_view Data) {
    std::ofstream f(Name, std::ios::binary);
    f.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

inline void WriteAll(const std::string& Name, const std::vector<uint8_t>& Data) {
    std::ofstream f(Name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

} // namespace rs::test
