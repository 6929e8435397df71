#pragma once
// Files built field by field in the tests: little- and big-endian integers appended to a
// byte vector, and one read back.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs::test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutBE16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
inline void PutBE32(Bytes& b, uint32_t v) {
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xFFFF);
}
inline void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
// B with the little-endian 32-bit value at At replaced by V.
inline Bytes Patched32(Bytes B, size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B[At + i] = static_cast<uint8_t>(V >> (8 * i));
    return B;
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

} // namespace rs::test
