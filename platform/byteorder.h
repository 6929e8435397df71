/*
 * Assembles and splits integers one byte at a time with shifts, which is what makes the result the
 * same on any host and at any address. The wider and signed forms build on the unsigned 16- and
 * 32-bit ones, and floating values pass through the unsigned integer of the same width. No
 * function checks a length: the caller provides as many bytes at the pointer as the type is wide,
 * or ten for the extended format.
 */
#pragma once
// Reading and writing numbers at a byte pointer in a stated byte order, independent of the
// host's order and alignment. Binary formats use these instead of copying structs.
#include <cstdint>
#include <cstring>

namespace rs {

// The bytes 34 12 (hex) give 0x1234 here and 0x3412 in the BE form.
inline uint16_t GetWordLE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint16_t GetWordBE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
// Each byte is widened to uint32_t before its shift; left as int, a top byte of 0x80 or more
// shifted by 24 would reach the sign bit.
inline uint32_t GetCardinalLE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint32_t GetCardinalBE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
// The low half is stored first, so the second four bytes are shifted up by 32; the BE form swaps
// the halves.
inline uint64_t GetUInt64LE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint64_t(GetCardinalLE(b)) | (uint64_t(GetCardinalLE(b + 4)) << 32);
}
inline uint64_t GetUInt64BE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint64_t(GetCardinalBE(b)) << 32) | uint64_t(GetCardinalBE(b + 4));
}
// The cast keeps the bit pattern, so the bytes FF FF read as -1.
inline int16_t GetInt16LE(const void* p) {
    return static_cast<int16_t>(GetWordLE(p));
}
inline int16_t GetInt16BE(const void* p) {
    return static_cast<int16_t>(GetWordBE(p));
}
inline int32_t GetInt32LE(const void* p) {
    return static_cast<int32_t>(GetCardinalLE(p));
}
inline int32_t GetInt32BE(const void* p) {
    return static_cast<int32_t>(GetCardinalBE(p));
}
inline int64_t GetInt64LE(const void* p) {
    return static_cast<int64_t>(GetUInt64LE(p));
}
inline int64_t GetInt64BE(const void* p) {
    return static_cast<int64_t>(GetUInt64BE(p));
}
// Copying the bits with memcpy reinterprets them without breaking the aliasing rules; a numeric
// cast would convert the value instead.
inline float GetSingleLE(const void* p) {
    uint32_t u = GetCardinalLE(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline float GetSingleBE(const void* p) {
    uint32_t u = GetCardinalBE(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double GetDoubleLE(const void* p) {
    uint64_t u = GetUInt64LE(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline double GetDoubleBE(const void* p) {
    uint64_t u = GetUInt64BE(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// The narrowing casts keep just the low eight bits of each shifted value.
inline void PutWordLE(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutWordBE(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}
// Byte i takes bits 8*i and up, so the lowest byte goes first: 0x12345678 is stored as 78 56 34
// 12.
inline void PutCardinalLE(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The shift runs 24, 16, 8, 0, which puts the highest byte first.
inline void PutCardinalBE(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutUInt64LE(void* p, uint64_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The shift starts at 56 and falls to 0, so b[0] holds the top byte.
inline void PutUInt64BE(void* p, uint64_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}
// Conversion to unsigned is modulo 2^16, so -2 is stored as the bits of 0xFFFE and GetInt16LE
// restores it.
inline void PutInt16LE(void* p, int16_t v) {
    PutWordLE(p, static_cast<uint16_t>(v));
}
inline void PutInt16BE(void* p, int16_t v) {
    PutWordBE(p, static_cast<uint16_t>(v));
}
inline void PutInt32LE(void* p, int32_t v) {
    PutCardinalLE(p, static_cast<uint32_t>(v));
}
inline void PutInt32BE(void* p, int32_t v) {
    PutCardinalBE(p, static_cast<uint32_t>(v));
}
inline void PutInt64LE(void* p, int64_t v) {
    PutUInt64LE(p, static_cast<uint64_t>(v));
}
inline void PutInt64BE(void* p, int64_t v) {
    PutUInt64BE(p, static_cast<uint64_t>(v));
}
// The counterpart of GetSingleLE: the bits are stored unchanged, with no rounding.
inline void PutSingleLE(void* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutCardinalLE(p, u);
}
inline void PutSingleBE(void* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutCardinalBE(p, u);
}
inline void PutDoubleLE(void* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    PutUInt64LE(p, u);
}
inline void PutDoubleBE(void* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    PutUInt64BE(p, u);
}

// The 10-byte x87 extended format (little-endian: 64-bit mantissa with an explicit integer
// bit, then sign and 15-bit exponent) that some stored records use for floating values.
// Reading rounds to double (values beyond the double range become infinities, tiny ones 0);
// writing is exact.
double GetExtendedLE(const void* p);
// Writes all ten bytes, for zero, infinities and NaN as well; a NaN is stored as one fixed quiet
// pattern, so its payload is lost.
void PutExtendedLE(void* p, double v);

} // namespace rs
