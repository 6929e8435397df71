/*
 * Provides special-purpose streams and a block copy that reports progress. The memory stream gives
 * read access to a caller's buffer, and the null stream stores no data but tracks position and
 * size, which suits measuring how much a writer would produce. The hash stream either feeds each
 * write straight into the hash or, when buffered, collects the data and hashes it in GetHash. Its
 * stored digest doubles as the "finished" mark: once it is set, Write raises. The copy works on
 * any pair of streams through their ordinary read and write calls.
 */
#include "rsstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#include "rsmath.h"
#include "rsmessages.h"

namespace rs {

// ---------------------------------------------------------------- TRSWideFileStream

TRSWideFileStream::TRSWideFileStream(const std::string& AFileName, uint16_t Mode)
    : TFileStream(AFileName, Mode == fmCreate ? Mode : static_cast<uint16_t>(Mode & 0x00F3)) {}

// ---------------------------------------------------------------- TRSMemStream

TRSMemStream::TRSMemStream(const void* Ptr, int64_t ASize) {
    // The cast only satisfies SetPointer's parameter type; Write and SetSize are overridden to do
    // nothing, so neither changes the caller's memory. A null pointer or a negative size gives an
    // empty stream.
    SetPointer(const_cast<void*>(Ptr), Ptr ? std::max<int64_t>(ASize, 0) : 0);
}

int64_t TRSMemStream::Write(const void*, int64_t) {
    return 0;
}

void TRSMemStream::SetSize(int64_t) {}

// ---------------------------------------------------------------- TNulStream

int64_t TNulStream::Read(void*, int64_t Count) {
    // Reading moves the position and can extend the size just as writing does; the caller's buffer
    // is not filled.
    return Write(nullptr, Count);
}

int64_t TNulStream::Write(const void*, int64_t Count) {
    // The test is arranged as a subtraction so that it cannot itself overflow. A count that would
    // push the position past INT64_MAX is refused whole and changes nothing.
    if (Count <= 0 || fposition > INT64_MAX - Count)
        return 0;
    fposition += Count;
    fsize = std::max(fsize, fposition);
    return Count;
}

int64_t TNulStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    switch (Origin) {
    case TSeekOrigin::soBeginning:
        fposition = std::max<int64_t>(Offset, 0);
        // Seeking past the end extends the size at once, without a write.
        fsize = std::max(fsize, fposition);
        break;
    case TSeekOrigin::soCurrent: {
        int64_t p;
        // Saturates instead of wrapping. A sum below zero without overflow, such as position 5
        // with offset -8, is raised to 0 further down.
        if (__builtin_add_overflow(fposition, Offset, &p))
            p = Offset > 0 ? INT64_MAX : 0;
        fposition = std::max<int64_t>(p, 0);
        fsize = std::max(fsize, fposition);
        break;
    }
    case TSeekOrigin::soEnd: {
        // The offset's sign is ignored: with size 100, both -10 and 10 lead to position 90, so
        // this origin never goes past the end. INT64_MIN is handled apart because it has no
        // positive counterpart.
        const int64_t back = Offset == INT64_MIN ? INT64_MAX : (Offset < 0 ? -Offset : Offset);
        fposition = std::max<int64_t>(fsize - back, 0);
        break;
    }
    default:
        break;
    }
    return fposition;
}

// ---------------------------------------------------------------- TRSHashStream

namespace {

// Callers see one exception type, whether the identifier is unknown or the hash object cannot be
// created.
THash MakeHash(uint32_t AlgId) {
    THashAlgorithm a;
    switch (AlgId) {
    case CALG_MD5:
        a = THashAlgorithm::haMD5;
        break;
    case CALG_SHA1:
        a = THashAlgorithm::haSHA1;
        break;
    case CALG_SHA_256:
        a = THashAlgorithm::haSHA256;
        break;
    case CALG_SHA_384:
        a = THashAlgorithm::haSHA384;
        break;
    case CALG_SHA_512:
        a = THashAlgorithm::haSHA512;
        break;
    default:
        throw ERSException(SCryptoHashCreateError());
    }
    try {
        return THash(a);
    } catch (const EHashError&) {
        throw ERSException(SCryptoHashCreateError());
    }
}
} // namespace

TRSHashStream::TRSHashStream(uint32_t AlgId, bool Buffered)
    : m_MemStream(Buffered ? std::make_unique<TMemoryStream>() : nullptr), m_CryptHash(MakeHash(AlgId)) {}

TRSHashStream::~TRSHashStream() = default;

int64_t TRSHashStream::Read(void* Buffer, int64_t Count) {
    if (!m_MemStream)
        throw ERSException(SHashStreamNotBuffered("Read"));
    return m_MemStream->Read(Buffer, Count);
}

int64_t TRSHashStream::Write(const void* Buffer, int64_t Count) {
    // Tested before Count, so even an empty write raises once GetHash has produced the digest.
    if (!fDigest.empty())
        throw ERSException(SHashAddError());
    if (Count <= 0)
        return 0;
    // Buffered data can still be overwritten after a Seek, which is why it does not enter the hash
    // yet.
    if (m_MemStream)
        return m_MemStream->Write(Buffer, Count);
    try {
        m_CryptHash.Update(Buffer, static_cast<size_t>(Count));
    } catch (const EHashError&) {
        throw ERSException(SHashAddError());
    }
    return Count;
}

int64_t TRSHashStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (!m_MemStream)
        throw ERSException(SHashStreamNotBuffered("Seek"));
    return m_MemStream->Seek(Offset, Origin);
}

std::string TRSHashStream::GetHash() {
    // Repeated calls return the stored text, since the hash can be finalised only once.
    if (!fDigest.empty())
        return fDigest;
    if (m_MemStream) {
        try {
            // Hashes the whole buffer from its start, wherever the stream position stands.
            m_CryptHash.Update(m_MemStream->Memory(), static_cast<size_t>(m_MemStream->Size()));
        } catch (const EHashError&) {
            throw ERSException(SHashAddError());
        }
    }
    try {
        fDigest = DigestToHex(m_CryptHash.Final());
    } catch (const EHashError&) {
        throw ERSException(SHashCreateError());
    }
    return fDigest;
}

void TRSHashStream::SaveToStream(TStream& Stream) {
    if (!m_MemStream)
        throw ERSException(SHashStreamNotBuffered("SaveToStream"));
    m_MemStream->SaveToStream(Stream);
}

void TRSHashStream::SaveToFile(const std::string& FileName) {
    // Checked before the file is created, so an unbuffered stream does not wipe an existing file.
    if (!m_MemStream)
        throw ERSException(SHashStreamNotBuffered("SaveToStream"));
    TRSWideFileStream f(FileName, fmCreate);
    SaveToStream(f);
    f.Commit();
}

void TRSHashStream::LoadFromStream(TStream& Stream) {
    if (!m_MemStream)
        throw ERSException(SHashStreamNotBuffered("LoadFromStream"));
    m_MemStream->LoadFromStream(Stream);
}

void TRSHashStream::LoadFromFile(const std::string& FileName) {
    if (!m_MemStream)
        throw ERSException(SHashStreamNotBuffered("LoadFromStream"));
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

// ---------------------------------------------------------------- CopyStreamWithProgress

int64_t CopyStreamWithProgress(TStream& Dest, TStream& Source, int64_t Count, TObject* Sender,
                               const TRSProgressEvent& OnProgress) {
    // Upper limit for one transfer, and so for the buffer; smaller copies allocate only Count
    // bytes.
    constexpr int64_t kBlock = 0x2FFFF;
    constexpr int64_t kUnit = 10 * 1024 * 1024;
    const bool sizeKnown = dynamic_cast<TRSHashStream*>(&Source) == nullptr;
    // Zero means the whole source from its beginning; any other count starts at the current
    // position.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    // Trims the count to what remains. A TRSHashStream source is not trimmed, so asking it for too
    // much fails in ReadBuffer.
    if (sizeKnown) {
        const int64_t size = Source.Size(), pos = Source.Position();
        if (size >= 0 && pos >= 0)
            Count = std::min(Count, size - pos);
    }
    // A negative count, or a position past the end, ends up as nothing to copy.
    Count = std::max<int64_t>(Count, 0);
    if (Count == 0)
        return 0;
    const int64_t block = std::min(Count, kBlock);
    std::vector<uint8_t> buf(static_cast<size_t>(block));
    // Progress is counted in whole 10 MiB units, so a smaller copy reports nothing.
    const int64_t units = OnProgress ? Count / kUnit : 0;
    int32_t last = -1;
    int64_t left = Count;
    while (left > 0) {
        const int64_t n = std::min(left, block);
        Source.ReadBuffer(buf.data(), n);
        Dest.WriteBuffer(buf.data(), n);
        left -= n;
        if (units >= 1) {
            // For 25 MiB there are 2 units, and left / kUnit falls from 2 to 1 to 0, giving 0, 50
            // and 100. The 100 comes as soon as less than one unit is left, not after the final
            // block.
            const int32_t percent =
                MulDiv(static_cast<int32_t>(units - left / kUnit), 100, static_cast<int32_t>(units));
            // Each value is reported once although many blocks share it; starting from -1 lets a
            // first 0 through.
            if (percent != last) {
                last = percent;
                OnProgress(Sender, percent);
            }
        }
    }
    return Count;
}

} // namespace rs
