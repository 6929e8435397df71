#pragma once
// Message digests (MD5, SHA-1 and the SHA-2 family) computed incrementally.
//
// A THash takes any number of Update calls and then one Final, which returns the digest
// bytes; the object cannot take data after that. Failures of the underlying cryptographic
// library raise EHashError.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sysutils.h"

namespace rs {

class EHashError : public Exception {
    using Exception::Exception;
};

enum class THashAlgorithm : uint8_t {
    haMD5 = 0,
    haSHA1 = 1,
    haSHA224 = 2,
    haSHA256 = 3,
    haSHA384 = 4,
    haSHA512 = 5,
};

class THash {
  public:
    // Raises EHashError "Hash algorithm not available" when the library lacks it.
    explicit THash(THashAlgorithm Algorithm);
    ~THash();
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;
    THash(THash&&) noexcept;
    THash& operator=(THash&&) noexcept;

    THashAlgorithm Algorithm() const { return fAlgorithm; }
    // Length of the digest in bytes (16 for MD5, 20 for SHA-1, 32 for SHA-256 ...).
    int32_t DigestSize() const;
    // Adds bytes to the message. Raises EHashError after Final or when the library fails.
    void Update(const void* Data, size_t Size);
    // Finishes the message and returns the digest. Raises EHashError when called twice.
    std::vector<uint8_t> Final();
    bool Finished() const { return fFinished; }

  private:
    struct Context;
    THashAlgorithm fAlgorithm;
    std::unique_ptr<Context> fContext;
    bool fFinished = false;
};

// Digest bytes as lower-case hexadecimal text, two digits per byte in digest order.
std::string DigestToHex(const std::vector<uint8_t>& Digest);
// One-shot digest of a block as lower-case hexadecimal text.
std::string HashToHex(THashAlgorithm Algorithm, const void* Data, size_t Size);

} // namespace rs
