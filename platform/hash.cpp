/*
 * Computes message digests through OpenSSL's EVP functions, which are bound at run time. Crypto
 * hands out the bound table, DigestOf picks an algorithm's descriptor from it, and a THash owns
 * one EVP context that its constructor initialises, Update feeds and Final closes. The constructor
 * throws unless the table is bound, so the later methods call through Crypto() without testing it
 * again. HashToHex runs the whole sequence for one block and returns the digest as text.
 */
#include "hash.h"

#include <openssl/evp.h>

#include "rtlconsts.h"
#include "systemlib.h"

namespace rs {

namespace {

// The digests come from the system's crypto library, bound at the first hash (systemlib.h):
// it is a large library whose start-up binding every program would pay otherwise.
struct TCryptoApi {
    // decltype takes the exact signature from the OpenSSL header without evaluating the operand,
    // so these fields create no link-time reference to the library.
    decltype(&::EVP_md5) md5 = nullptr;
    decltype(&::EVP_sha1) sha1 = nullptr;
    decltype(&::EVP_sha224) sha224 = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_sha384) sha384 = nullptr;
    decltype(&::EVP_sha512) sha512 = nullptr;
    decltype(&::EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&::EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) final = nullptr;
    decltype(&::EVP_MD_get_size) md_size = nullptr;
};

// The entry points, or nullptr when the library or one of them is missing.
const TCryptoApi* Crypto() {
    return BindSystemLibraryOnce<TCryptoApi>("libcrypto.so.3", [](TSystemLibraryBinder& b, TCryptoApi& api) {
        b.Bind(api.md5, "EVP_md5");
        b.Bind(api.sha1, "EVP_sha1");
        b.Bind(api.sha224, "EVP_sha224");
        b.Bind(api.sha256, "EVP_sha256");
        b.Bind(api.sha384, "EVP_sha384");
        b.Bind(api.sha512, "EVP_sha512");
        b.Bind(api.ctx_new, "EVP_MD_CTX_new");
        b.Bind(api.ctx_free, "EVP_MD_CTX_free");
        b.Bind(api.init, "EVP_DigestInit_ex");
        b.Bind(api.update, "EVP_DigestUpdate");
        b.Bind(api.final, "EVP_DigestFinal_ex");
        b.Bind(api.md_size, "EVP_MD_get_size");
    });
}

// A null result means either that the library could not be bound or that Algorithm is outside the
// enumeration; the constructor reports both with the same error. The descriptors belong to the
// library and are not freed here.
const EVP_MD* DigestOf(THashAlgorithm Algorithm) {
    const TCryptoApi* c = Crypto();
    if (c == nullptr)
        return nullptr;
    switch (Algorithm) {
    case THashAlgorithm::haMD5:
        return c->md5();
    case THashAlgorithm::haSHA1:
        return c->sha1();
    case THashAlgorithm::haSHA224:
        return c->sha224();
    case THashAlgorithm::haSHA256:
        return c->sha256();
    case THashAlgorithm::haSHA384:
        return c->sha384();
    case THashAlgorithm::haSHA512:
        return c->sha512();
    }
    return nullptr;
}
} // namespace

struct THash::Context {
    EVP_MD_CTX* ctx = nullptr;
    ~Context() {
        // A non-null ctx came from the bound table, so Crypto() cannot be null here.
        if (ctx)
            Crypto()->ctx_free(ctx);
    }
};

THash::THash(THashAlgorithm Algorithm) : fAlgorithm(Algorithm), fContext(std::make_unique<Context>()) {
    const EVP_MD* md = DigestOf(Algorithm);
    if (!md)
        throw EHashError(SHashNotAvailable());
    fContext->ctx = Crypto()->ctx_new();
    // The EVP calls return 1 for success. If this throws, fContext is already constructed, so
    // unwinding destroys it and frees a context that was created.
    if (!fContext->ctx || Crypto()->init(fContext->ctx, md, nullptr) != 1)
        throw EHashError(SHashNotAvailable());
}

// These are defaulted here because unique_ptr can only destroy a Context where the type is
// complete.
THash::~THash() = default;
THash::THash(THash&&) noexcept = default;
THash& THash::operator=(THash&&) noexcept = default;

int32_t THash::DigestSize() const {
    const EVP_MD* md = DigestOf(fAlgorithm);
    return md ? Crypto()->md_size(md) : 0;
}

void THash::Update(const void* Data, size_t Size) {
    // A moved-from object has a null fContext but an unchanged fFinished, so both are tested.
    if (fFinished || !fContext)
        throw EHashError(SHashFinished());
    if (Size == 0)
        return;
    if (Crypto()->update(fContext->ctx, Data, Size) != 1)
        throw EHashError(SHashAddError());
}

std::vector<uint8_t> THash::Final() {
    if (fFinished || !fContext)
        throw EHashError(SHashFinished());
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    // Set before the library call, so the object is closed even when finishing fails.
    fFinished = true;
    if (Crypto()->final(fContext->ctx, out.data(), &len) != 1)
        throw EHashError(SHashFinishError());
    out.resize(len);
    return out;
}

std::string DigestToHex(const std::vector<uint8_t>& Digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(Digest.size() * 2);
    for (uint8_t b : Digest) {
        // High half first: 0xa7 gives index 10, 'a', then index 7, '7'.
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
