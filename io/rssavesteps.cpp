#include "rssavesteps.h"

#include <vector>

#include "rastrumio.h"
#include "rsannot.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rssettings.h"

namespace rs {

TRSEXIFBlockBuilder CurrentEXIFBlockBuilder(); // rastrumio.cpp

namespace {

// The largest payload of one JPEG marker segment (its length field counts itself).
constexpr size_t kMaxMarkerPayload = 65533;

// Deletes the first marker with Code whose payload passes Test.
template <typename Pred> void DeleteFirstMarker(TRSMarkerList& M, uint8_t Code, Pred Test) {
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
    M.AddMarker(Code, Payload.data(), static_cast<uint16_t>(Payload.size()));
}

} // namespace

void EnsureParamsDPI(TIOParams& P) {
    const auto* st = GetGlobalSettings();
    if (P.DpiX() < 2)
        P.SetDpiX(st->DefaultDPIX());
    if (P.DpiY() < 2)
        P.SetDpiY(st->DefaultDPIY());
}

void AssembleJPEGMarkers(TIOParams& P) {
    UpdateJPEGResolutionBlock(P);
    TRSMarkerList& m = *P.JPEG_MarkerList();
    TRSIPTCInfoList& iptc = *P.IPTC_Info();
    if (iptc.UserChanged() || (iptc.Count() > 0 && m.Count() == 0)) {
        const int32_t idx = m.IndexOf(JPEG_APP13);
        // The other resources of an existing block (the resolution block among them) are kept.
        std::vector<uint8_t> buf =
            idx >= 0 ? iptc.ReplaceInStandardBuffer(m.GetMarkerData(idx), m.GetMarkerLength(idx))
                     : iptc.SaveToStandardBuffer(true);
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
            if (!blk.empty() && blk.size() <= kMaxMarkerPayload) {
                DeleteFirstMarker(m, JPEG_APP1,
                                  [](const uint8_t* d, uint16_t n) { return IsEXIFData(d, n); });
                AddMarkerIfFits(m, JPEG_APP1, blk);
            }
        }
    }
    DeleteFirstMarker(m, JPEG_APP1, [](const uint8_t* d, uint16_t n) { return IsXMPBlock(d, n) >= 0; });
    if (!P.XMP_Info().empty())
        AddMarkerIfFits(m, JPEG_APP1, BuildXMPBlock(P));
    DeleteFirstMarker(m, JPEG_APP1,
                      [](const uint8_t* d, uint16_t n) { return TRSDiverezUzuvo::BufferContains(d, n); });
    if (!P.DiverezUzuvo()->IsEmpty())
        AddMarkerIfFits(m, JPEG_APP1, P.DiverezUzuvo()->SaveToBuffer());
}

} // namespace rs
