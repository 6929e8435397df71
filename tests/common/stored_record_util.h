#pragma once
// Helpers of the stored-record tests: values of any kind as text (so that one table of
// checks serves every field), little-endian writers for records built by hand, and the
// SHA-256 of a memory stream.
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "classes.h"
#include "hash.h"
#include "rsdefs.h"

namespace rs {
namespace stored_record_util {

inline std::string Show(int32_t v) {
    return std::to_string(v);
}
inline std::string Show(bool v) {
    return v ? "true" : "false";
}
template <class E> std::enable_if_t<std::is_enum_v<E>, std::string> Show(E v) {
    return std::to_string(static_cast<int>(v));
}
inline std::string Show(double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
inline std::string Show(TRGB c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}
inline std::string Show(const std::string& v) {
    return v;
}

inline void PutU8(TStream& S, uint8_t v) {
    S.WriteBuffer(&v, 1);
}
inline void PutI32(TStream& S, int32_t v) {
    for (int i = 0; i < 4; ++i)
        PutU8(S, static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void PutD(TStream& S, double v) {
    const uint64_t u = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        PutU8(S, static_cast<uint8_t>(u >> (8 * i)));
}
inline void PutRgb(TStream& S, int n) {
    for (int i = 0; i < 3; ++i)
        PutU8(S, static_cast<uint8_t>(n + i));
}
// The colour PutRgb(S, n) stores.
inline TRGB RgbOf(int n) {
    return TRGB{static_cast<uint8_t>(n), static_cast<uint8_t>(n + 1), static_cast<uint8_t>(n + 2)};
}

inline std::string Sha256(TMemoryStream& M) {
    return HashToHex(THashAlgorithm::haSHA256, M.Memory(), static_cast<size_t>(M.Size()));
}

// After a load: every field the record held (a non-empty expected text) reads back as
// expected. Layout entries have a Get(record) that gives the field's text.
template <class Layout, class Record>
void ExpectFieldsRead(const Layout& L, Record& R, const std::vector<std::string>& Expect) {
    for (size_t i = 0; i < L.size(); ++i) {
        if (!Expect[i].empty() && L[i].Get) {
            EXPECT_EQ(L[i].Get(R), Expect[i]) << "field " << i;
        }
    }
}

} // namespace stored_record_util
} // namespace rs
