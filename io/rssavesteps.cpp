/*
 * Brings the marker list of a JPEG save into line with the metadata held in the parameters.
 * AssembleJPEGMarkers drives the work in a fixed order: resolution, IPTC, EXIF, XMP, annotations.
 * The first two share the APP13 marker, while the others are APP1 markers told apart by their
 * payload. The EXIF builder is the one piece of state shared across calls, kept behind a mutex;
 * the rest works on the parameters passed in.
 */
#include "rssavesteps.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "byteorder.h"
#include "rsannot.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rssettings.h"

namespace rs {

namespace {

// The largest payload of one JPEG marker segment (its length field counts itself).
constexpr size_t kMaxMarkerPayload = 65533;

// Deletes the first marker with Code whose payload passes Test.
template <typename Pred> void DeleteFirstMarker(TRSMarkerList& M, uint8_t Code, Pred Test) {
    // Deleting shifts the indices, so the loop ends at the first match; a second matching marker
    // stays.
    for (int32_t i = 0; i < M.Count(); ++i) {
        if (M.GetMarkerType(i) == Code && Test(M.GetMarkerData(i), M.GetMarkerLength(i))) {
            M.DeleteMarker(i);
            return;
        }
    }
}

void AddMarkerIfFits(TRSMarkerList& M, uint8_t Code, const std::vector<uint8_t>& Payload) {
    // A block that does not fit in one segment is left out rather than cut.
    if (Payload.empty() || Payload.size() > kMaxMarkerPayload)
        return;
    // The cast cannot truncate: the check above caps the size at 65533.
    M.AddMarker(Code, Payload.data(), static_cast<uint16_t>(Payload.size()));
}

// The EXIF block builder the TIFF writer installs.
struct TEXIFBuilderSlot {
    std::mutex Lock;
    TRSEXIFBlockBuilder Builder;
};

// A function-local static is built on first use, so a builder can be installed even during another
// unit's static initialisation.
TEXIFBuilderSlot& EXIFBuilderSlot() {
    static TEXIFBuilderSlot t;
    return t;
}

// Hands out a copy, so the builder runs outside the lock and a concurrent SetEXIFBlockBuilder
// cannot destroy it in mid-call.
TRSEXIFBlockBuilder CurrentEXIFBlockBuilder() {
    TEXIFBuilderSlot& t = EXIFBuilderSlot();
    std::lock_guard guard(t.Lock);
    return t.Builder;
}

} // namespace

void SetEXIFBlockBuilder(TRSEXIFBlockBuilder Builder) {
    TEXIFBuilderSlot& t = EXIFBuilderSlot();
    std::lock_guard guard(t.Lock);
    t.Builder = std::move(Builder);
}

// ---------------------------------------------------------------------------
// XMP blocks and the resolution resource

int64_t IsXMPBlock(const void* Data, int64_t Length) {
    if (!Data || Length < 30)
        return -1;
    const auto* d = static_cast<const uint8_t*>(Data);
    if (std::memcmp(d, kXMPSignature, 24) != 0)
        return -1;
    // The 24 bytes compared end after "/xap/", so the version part may differ; the packet start
    // follows the zero byte found. With the full signature the zero is at index 28 and the result
    // is 29.
    const auto* z = static_cast<const uint8_t*>(std::memchr(d, 0, static_cast<size_t>(Length)));
    if (!z)
        return -1;
    return z - d + 1;
}

bool ReadXMPBlock(const void* Data, int64_t Length, TIOParams& Params) {
    const int64_t off = IsXMPBlock(Data, Length);
    if (off < 0)
        return false;
    const auto* d = static_cast<const char*>(Data);
    Params.SetXMP_Info(std::string(d + off, static_cast<size_t>(Length - off)));
    return true;
}

std::vector<uint8_t> BuildXMPBlock(const TIOParams& Params) {
    const std::string& x = Params.XMP_Info();
    // sizeof counts the terminating zero, so the packet lands at offset 29, where IsXMPBlock finds
    // it.
    std::vector<uint8_t> r(sizeof kXMPSignature + x.size());
    std::memcpy(r.data(), kXMPSignature, sizeof kXMPSignature); // with its zero byte
    std::memcpy(r.data() + sizeof kXMPSignature, x.data(), x.size());
    return r;
}

void UpdateJPEGResolutionBlock(TIOParams& Params) {
    TRSMarkerList& m = *Params.JPEG_MarkerList();
    const int32_t idx = m.IndexOf(JPEG_APP13);
    if (idx < 0)
        return;
    const size_t len = m.GetMarkerLength(idx);
    if (len == 0)
        return;
    std::vector<uint8_t> d(m.GetMarkerData(idx), m.GetMarkerData(idx) + len);
    static const uint8_t sig[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
    for (size_t i = 0; i + 6 <= len; ++i) {
        if (std::memcmp(d.data() + i, sig, 6) != 0)
            continue;
        size_t j = i + 6;
        // Each read is bounds-checked first. With the signature at 0 and a zero name length, the
        // size is read at 8 and the data start at 12, so the marker needs at least 28 bytes.
        if (j + 2 > len)
            return;
        j += 2 + (static_cast<size_t>(d[j]) << 8 | d[j + 1]); // the name
        if (j + 4 > len)
            return;
        const uint32_t size = GetCardinalBE(d.data() + j);
        j += 4;
        if (size < 16 || j + 16 > len)
            return;
        uint8_t* p = d.data() + j;
        // The shift puts whole dots in the upper 16 bits: 300 becomes 01 2C 00 00.
        PutCardinalBE(p, static_cast<uint32_t>(Params.DpiX()) << 16);
        p[4] = 0, p[5] = 1, p[6] = 0, p[7] = 1;
        PutCardinalBE(p + 8, static_cast<uint32_t>(Params.DpiY()) << 16);
        p[12] = 0, p[13] = 1, p[14] = 0, p[15] = 1;
        // The values were overwritten in place, so the length and the neighbouring resources are
        // unchanged.
        m.SetMarker(idx, JPEG_APP13, d.data(), static_cast<uint16_t>(len));
        return;
    }
}

// ---------------------------------------------------------------------------
// The steps

void EnsureParamsDPI(TIOParams& P) {
    const auto* st = GetGlobalSettings();
    // Each axis is tested alone: 300 by 0 keeps 300 and takes only the vertical default.
    if (P.DpiX() < 2)
        P.SetDpiX(st->DefaultDPIX());
    if (P.DpiY() < 2)
        P.SetDpiY(st->DefaultDPIY());
}

void AssembleJPEGMarkers(TIOParams& P) {
    // Runs before the IPTC step, which then rebuilds APP13 from bytes already holding the new
    // resolution.
    UpdateJPEGResolutionBlock(P);
    TRSMarkerList& m = *P.JPEG_MarkerList();
    TRSIPTCInfoList& iptc = *P.IPTC_Info();
    // Unchanged IPTC is written only when the list has no markers at all; otherwise the existing
    // APP13 stands.
    if (iptc.UserChanged() || (iptc.Count() > 0 && m.Count() == 0)) {
        const int32_t idx = m.IndexOf(JPEG_APP13);
        // The other resources of an existing block (the resolution block among them) are kept.
        std::vector<uint8_t> buf =
            idx >= 0 ? iptc.ReplaceInStandardBuffer(m.GetMarkerData(idx), m.GetMarkerLength(idx))
                     : iptc.SaveToStandardBuffer(true);
        // A rebuilt block that is too large meets neither branch, so the old APP13 stays.
        if (!buf.empty() && buf.size() <= kMaxMarkerPayload) {
            if (idx >= 0)
                m.SetMarker(idx, JPEG_APP13, buf.data(), static_cast<uint16_t>(buf.size()));
            else
                m.AddMarker(JPEG_APP13, buf.data(), static_cast<uint16_t>(buf.size()));
        } else if (buf.empty() && idx >= 0) {
            m.DeleteMarker(idx);
        }
    }
    if (P.EXIF_HasEXIFData()) {
        if (TRSEXIFBlockBuilder build = CurrentEXIFBlockBuilder()) {
            std::vector<uint8_t> blk = build(P);
            // The old EXIF marker goes only once its replacement is known to fit; an empty or
            // oversized block leaves it in place.
            if (!blk.empty() && blk.size() <= kMaxMarkerPayload) {
                DeleteFirstMarker(m, JPEG_APP1,
                                  [](const uint8_t* d, uint16_t n) { return IsEXIFData(d, n); });
                AddMarkerIfFits(m, JPEG_APP1, blk);
            }
        }
    }
    // Unlike EXIF, the old XMP marker goes first: clearing XMP_Info removes it from the file, and
    // a packet too large for one segment leaves none.
    DeleteFirstMarker(m, JPEG_APP1, [](const uint8_t* d, uint16_t n) { return IsXMPBlock(d, n) >= 0; });
    if (!P.XMP_Info().empty())
        AddMarkerIfFits(m, JPEG_APP1, BuildXMPBlock(P));
    // Annotations follow the same pattern, so an emptied set also drops its old marker.
    DeleteFirstMarker(m, JPEG_APP1,
                      [](const uint8_t* d, uint16_t n) { return TRSDiverezUzuvo::BufferContains(d, n); });
    if (!P.DiverezUzuvo()->IsEmpty())
        AddMarkerIfFits(m, JPEG_APP1, P.DiverezUzuvo()->SaveToBuffer());
}

} // namespace rs
