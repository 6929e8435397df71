#include "hash.h"

#include <openssl/evp.h>

#include "rtlconsts.h"

namespace rs {

namespace {
const EVP_MD* DigestOf(THashAlgorithm Algorithm) {
    switch (Algorithm) {
    case THashAlgorithm::haMD5:
        return EVP_md5();
    case THashAlgorithm::haSHA1:
        return EVP_sha1();
    case THashAlgorithm::haSHA224:
        return EVP_sha224();
    case THashAlgorithm::haSHA256:
        return EVP_sha256();
    case THashAlgorithm::haSHA384:
        return EVP_sha384();
    case THashAlgorithm::haSHA512:
        return EVP_sha512();
    }
    return nullptr;
}
} // namespace

struct THash::Context {
    EVP_MD_CTX* ctx = nullptr;
    ~Context() { EVP_MD_CTX_free(ctx); }
};

THash::THash(THashAlgorithm Algorithm) : fAlgorithm(Algorithm), fContext(std::make_unique<Context>()) {
    const EVP_MD* md = DigestOf(Algorithm);
    fContext->ctx = EVP_MD_CTX_new();
    if (!md || !fContext->ctx || EVP_DigestInit_ex(fContext->ctx, md, nullptr) != 1)
        throw EHashError(SHashNotAvailable());
}

THash::~THash() = default;
THash::THash(THash&&) noexcept = default;
THash& THash::operator=(THash&&) noexcept = default;

int32_t THash::DigestSize() const {
    return EVP_MD_get_size(DigestOf(fAlgorithm));
}

void THash::Update(const void* Data, size_t Size) {
    if (fFinished || !fContext)
        throw EHashError(SHashFinished());
    if (Size == 0)
        return;
    if (EVP_DigestUpdate(fContext->ctx, Data, Size) != 1)
        throw EHashError(SHashAddError());
}

std::vector<uint8_t> THash::Final() {
    if (fFinished || !fContext)
        throw EHashError(SHashFinished());
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    fFinished = true;
    if (EVP_DigestFinal_ex(fContext->ctx, out.data(), &len) != 1)
        throw EHashError(SHashFinishError());
    out.resize(len);
    return out;
}

std::string DigestToHex(const std::vector<uint8_t>& Digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(Digest.size() * 2);
    for (uint8_t b : Digest) {
        s.push_back(kDigits[b >> 4]);
        s.push_back(kDigits[b & 15]);
    }
    return s;
}

std::string HashToHex(THashAlgorithm Algorithm, const void* Data, size_t Size) {
    THash h(Algorithm);
    h.Update(Data, Size);
    return DigestToHex(h.Final());
}

} // namespace rs
