/*
 * Checks THash against known digests, both through the one-call HashToHex and through Update calls
 * ended by Final. Final closes the object: afterwards Finished is true, and further Update or
 * Final calls raise EHashError.
 */
#include "hash.h"

#include <gtest/gtest.h>

#include <string>

namespace rs {
namespace hash_test {

// The size counts bytes, so the hex strings hold twice as many characters: 16 bytes for MD5 give
// 32 digits.
struct DigestCase {
    THashAlgorithm algorithm;
    int32_t size;
    const char* empty;
    const char* abc;
};

// Published digests of "" and "abc".
const DigestCase kDigests[] = {
    {THashAlgorithm::haMD5, 16, "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72"},
    {THashAlgorithm::haSHA1, 20, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {THashAlgorithm::haSHA224, 28, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
     "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {THashAlgorithm::haSHA256, 32, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {THashAlgorithm::haSHA384, 48,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {THashAlgorithm::haSHA512, 64,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931b"
     "d4741"
     "7a81a538327af927da3e",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643c"
     "e80e2a9ac94fa54ca49f"},
};

TEST(THash, PublishedDigestsOneShotAndIncremental) {
    for (const auto& c : kDigests) {
        EXPECT_EQ(HashToHex(c.algorithm, "", 0), c.empty);
        EXPECT_EQ(HashToHex(c.algorithm, "abc", 3), c.abc);
        THash h(c.algorithm);
        EXPECT_EQ(h.DigestSize(), c.size);
        h.Update("a", 1);
        // An empty piece between two others must leave the state alone, so "a", "" and "bc" give
        // the digest of "abc".
        h.Update("", 0);
        h.Update("bc", 2);
        auto d = h.Final();
        EXPECT_EQ(static_cast<int32_t>(d.size()), c.size);
        EXPECT_EQ(DigestToHex(d), c.abc);
    }
}

TEST(THash, NoDataAfterTheDigestIsTaken) {
    THash h(THashAlgorithm::haSHA1);
    h.Update("abc", 3);
    EXPECT_FALSE(h.Finished());
    // The digest is dropped here; the call matters for moving the object to its finished state.
    h.Final();
    EXPECT_TRUE(h.Finished());
    EXPECT_THROW(h.Update("x", 1), EHashError);
    EXPECT_THROW(h.Final(), EHashError);
    // The finished state travels with the move, so moving cannot reopen a hash for more data.
    THash moved(std::move(h));
    EXPECT_THROW(moved.Update("x", 1), EHashError);
}

TEST(THash, DigestToHexIsLowerCaseTwoDigitsPerByte) {
    // Bytes below 0x10 need their leading zero: 0x0F must give "0f", or four bytes would no longer
    // make eight digits.
    EXPECT_EQ(DigestToHex({0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
    EXPECT_EQ(DigestToHex({}), "");
}

} // namespace hash_test
} // namespace rs
