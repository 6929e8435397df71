/*
 * Writes the non-pixel tags of a TIFF page and reads them back from a small TIFF that has one
 * directory and no image. Writing sends long values to the stream first while the directory writer
 * collects entries that point to them; the directory follows, and its offset is patched into the
 * header last. Reading loads that directory and copies its tags into the parameters. Write
 * failures travel through the shared Aborting flag, while stream errors in reading become a false
 * result. Two further functions map TIFF compression and photometric codes to the parameters'
 * enumerations.
 */
#include "rstiffmeta.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rsannot.h"
#include "rsdrawhelpers.h"
#include "rsexif.h"
#include "rsexiffields_p.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmetablock.h"
#include "rssettings.h"
#include "rsxicc.h"

namespace rs {

namespace {

// The writer and the reader below share these tag numbers; changing one would make the tag
// unreadable in blocks already stored.
constexpr uint16_t kNewSubfileType = 254;
constexpr uint16_t kDocumentName = 269;
constexpr uint16_t kPageName = 285;
constexpr uint16_t kXPosition = 286;
constexpr uint16_t kYPosition = 287;
constexpr uint16_t kPageNumber = 297;
constexpr uint16_t kXMPTag = 700;
constexpr uint16_t kImagingAnnot = 32932;
constexpr uint16_t kIPTC = 33723;
constexpr uint16_t kPhotoshopResources = 34377;
constexpr uint16_t kICCProfile = 34675;
constexpr uint16_t kPhotoshopSourceData = 37724;

// Bytes at an even position, the entry pointing to them. A value that fits the entry
// goes into it.
void WriteBlock(TStream& S, TRSTIFFIFDWriter& W, uint16_t Tag, uint16_t Type,
                const std::vector<uint8_t>& Bytes, bool& Aborting) {
    if (!Bytes.empty())
        W.WriteArrayOfByte(S, Tag, Type, Bytes, Aborting);
}

} // namespace

void WriteTIFFLeadingMetaTags(TStream& Stream, TRSTIFFIFDWriter& Main, TIOParams& Params, bool& Aborting) {
    WriteTIFFEXIFTags(Stream, Main, Params, Aborting);
}

// The calls need not follow tag order, because WriteIFD sorts the entries.
void WriteTIFFTrailingMetaTags(TStream& S, TRSTIFFIFDWriter& W, TIOParams& P, bool& Aborting) {
    W.WriteString(S, kPageName, P.TIFF_PageName(), Aborting);
    // A position of 0 can be left out because the reader takes 0 when the tag is absent.
    if (P.TIFF_XPos() != 0)
        W.WriteSingleRational(S, kXPosition, P.TIFF_XPos(), Aborting);
    if (P.TIFF_YPos() != 0)
        W.WriteSingleRational(S, kYPosition, P.TIFF_YPos(), Aborting);
    W.WriteSingleLong(kNewSubfileType, static_cast<uint32_t>(P.TIFF_NewSubfileType()));
    if (P.TIFF_PageNumber() >= 0 || P.TIFF_PageCount() >= 0) {
        // Clamping comes before the cast, which would turn -1 into 65535. Page 2 with count -1 is
        // stored as {2, 0}, so the count reads back as 0, not -1.
        const uint16_t v[2] = {static_cast<uint16_t>(std::clamp(P.TIFF_PageNumber(), 0, 65535)),
                               static_cast<uint16_t>(std::clamp(P.TIFF_PageCount(), 0, 65535))};
        W.WriteMultiShort(S, kPageNumber, v, Aborting);
    }
    if (P.IPTC_Info() && P.IPTC_Info()->Count() > 0) {
        std::vector<uint8_t> iptc = P.IPTC_Info()->SaveToStandardBuffer(false);
        if (!iptc.empty()) {
            // Typed LONG by custom: the count is in whole 4-byte units.
            const size_t units = (iptc.size() + 3) / 4;
            iptc.resize(units * 4, 0);
            // The entry is built by hand because WriteArrayOfByte would store the byte length as
            // the count, and a LONG tag needs the number of units.
            const int64_t at = AlignStreamToWord(S, Aborting);
            SafeStreamWrite(S, Aborting, iptc.data(), static_cast<int32_t>(iptc.size()));
            // The entry's value field has 32 bits, so a later position cannot be stored.
            if (at > 0xFFFFFFFFLL)
                Aborting = true;
            else if (!Aborting)
                W.AddTag(kIPTC, TIFF_LONG, static_cast<int32_t>(units), static_cast<uint32_t>(at));
        }
    }
    const std::string& xmp = P.XMP_Info();
    WriteBlock(S, W, kXMPTag, TIFF_BYTE, std::vector<uint8_t>(xmp.begin(), xmp.end()), Aborting);
    if (P.ImagingAnnot_Assigned())
        WriteBlock(S, W, kImagingAnnot, TIFF_BYTE, P.ImagingAnnot()->SaveToStandardBuffer(), Aborting);
    // The tag number comes from the settings, so a block must be read under the same
    // ObjectsTIFFTag value it was written with.
    if (P.DiverezUzuvo())
        WriteBlock(S, W, static_cast<uint16_t>(GetGlobalSettings()->ObjectsTIFFTag()), TIFF_BYTE,
                   P.DiverezUzuvo()->SaveToBuffer(), Aborting);
    if (P.InputICCProfile_Assigned()) {
        TRSICC* icc = P.InputICCProfile();
        if (icc->IsValid() && !icc->IsApplied() && icc->RawLength() > 0)
            WriteBlock(S, W, kICCProfile, TIFF_UNDEFINED,
                       std::vector<uint8_t>(icc->Raw(), icc->Raw() + icc->RawLength()), Aborting);
    }
    WriteBlock(S, W, kPhotoshopResources, TIFF_BYTE, P.TIFF_PhotoshopImageResources(), Aborting);
    WriteBlock(S, W, kPhotoshopSourceData, TIFF_UNDEFINED, P.TIFF_PhotoshopImageSourceData(), Aborting);
}

// S should stand at position 0 on entry: the directory writer stores stream positions as offsets,
// whereas ReadTIFFMetadataBlock counts offsets from the header.
void WriteTIFFMetadataBlock(TStream& S, TIOParams& P, bool& Aborting) {
    const int64_t start = S.Position();
    uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    // Reserves the header with a directory offset of 0. If writing aborts before the patch below,
    // the offset stays 0, which LoadTIFFIFDChain rejects.
    SafeStreamWrite(S, Aborting, header, 8);
    TRSTIFFIFDWriter w;
    WriteTIFFLeadingMetaTags(S, w, P, Aborting);
    w.WriteString(S, kDocumentName, P.TIFF_DocumentName(), Aborting);
    WriteTIFFTrailingMetaTags(S, w, P, Aborting);
    if (Aborting)
        return;
    const int64_t dir = w.WriteIFD(S, 0, Aborting);
    if (Aborting)
        return;
    const int64_t end = S.Position();
    // The cast loses nothing, since WriteIFD sets Aborting for a position beyond 32 bits. The
    // bytes go out low first, to match the "II" mark: 0x012A becomes 2A 01 00 00.
    const uint32_t at = static_cast<uint32_t>(dir);
    header[4] = static_cast<uint8_t>(at);
    header[5] = static_cast<uint8_t>(at >> 8);
    header[6] = static_cast<uint8_t>(at >> 16);
    header[7] = static_cast<uint8_t>(at >> 24);
    S.Seek(start, TSeekOrigin::soBeginning);
    SafeStreamWrite(S, Aborting, header, 8);
    // Returns to the end of the block so that whatever the caller writes next does not overwrite
    // it.
    S.Seek(end, TSeekOrigin::soBeginning);
}

// Until the directory has loaded, a false result leaves P untouched. After that the old EXIF and
// IPTC data are gone, so a stream error further down returns false with P partly replaced.
bool ReadTIFFMetadataBlock(TStream& S, TIOParams& P) {
    try {
        TRSTIFFIFDReader r;
        int32_t count = 0;
        if (!LoadTIFFIFDChain(S, count, 0, r, true))
            return false;
        // The block replaces the EXIF, GPS and IPTC data the parameters held.
        P.ResetEXIF();
        if (P.IPTC_Info())
            P.IPTC_Info()->Clear();
        const bool hasExif = r.FindTAG(exiffield::kExifIFD) >= 0;
        if (hasExif) {
            // The image fields (resolution, orientation) of a block count only with EXIF data.
            ReadTIFFEXIFTags(r, P, false, false);
            P.SetEXIF_HasEXIFData(true);
        }
        // Without the tag, P keeps the XMP it held; the same goes for the page number,
        // annotations, ICC profile and Photoshop data below.
        if (r.FindTAG(kXMPTag) >= 0) {
            const TRSArrayOfByte x = r.ReadRawDataAsArrayOfByte(kXMPTag);
            P.SetXMP_Info(std::string(x.begin(), x.end()));
        }
        if (auto iptc = r.ReadRawData(kIPTC); iptc && P.IPTC_Info())
            P.IPTC_Info()->LoadFromStandardBuffer(std::span<const uint8_t>(iptc->data(), iptc->size()));
        // These five fields are set even when their tags are absent, so values from an earlier
        // image do not survive: the names become empty, the numbers 0.
        P.SetTIFF_DocumentName(r.ReadString(kDocumentName, true));
        P.SetTIFF_PageName(r.ReadString(kPageName, true));
        P.SetTIFF_XPos(RoundToInt32(r.ReadURational(kXPosition, 0, 0)));
        P.SetTIFF_YPos(RoundToInt32(r.ReadURational(kYPosition, 0, 0)));
        P.SetTIFF_NewSubfileType(static_cast<int32_t>(r.ReadInteger(kNewSubfileType, 0, 0)));
        if (r.FindTAG(kPageNumber) >= 0) {
            P.SetTIFF_PageNumber(static_cast<int32_t>(r.ReadInteger(kPageNumber, 0, -1)));
            P.SetTIFF_PageCount(static_cast<int32_t>(r.ReadInteger(kPageNumber, 1, -1)));
        }
        if (auto a = r.ReadRawData(kImagingAnnot))
            P.ImagingAnnot()->LoadFromStandardBuffer(a->data(), static_cast<int32_t>(a->size()));
        if (auto d = r.ReadRawData(static_cast<uint16_t>(GetGlobalSettings()->ObjectsTIFFTag()));
            d && P.DiverezUzuvo())
            P.DiverezUzuvo()->LoadFromBuffer(d->data(), static_cast<int32_t>(d->size()));
        if (auto icc = r.ReadRawData(kICCProfile))
            P.InputICCProfile()->LoadFromBuffer(icc->data(), static_cast<int32_t>(icc->size()));
        if (auto ps = r.ReadRawData(kPhotoshopResources))
            P.SetTIFF_PhotoshopImageResources(*ps);
        if (auto ps = r.ReadRawData(kPhotoshopSourceData))
            P.SetTIFF_PhotoshopImageSourceData(*ps);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

TIOTIFFCompression TIFFCompressionToParam(int32_t c, int32_t t4) {
    using enum TIOTIFFCompression;
    switch (c) {
    case 1:
        return ioTIFF_UNCOMPRESSED;
    case 2:
        return ioTIFF_CCITT1D;
    case 3:
        // Only bit 0 counts: options 5 (binary 101) give G3FAX2D, options 4 (binary 100) give
        // G3FAX1D.
        return (t4 & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4:
        return ioTIFF_G4FAX;
    case 5:
        return ioTIFF_LZW;
    case 6:
        return ioTIFF_OLDJPEG;
    case 7:
        return ioTIFF_JPEG;
    case 8:
        return ioTIFF_DEFLATE;
    case 32773:
        return ioTIFF_PACKBITS;
    // Codes 8 and 32946 both mean Deflate data; separate results preserve which code the directory
    // used.
    case 32946:
        return ioTIFF_ZIP;
    default:
        return ioTIFF_UNKNOWN;
    }
}

TIOTIFFPhotometInterpret TIFFPhotometricToParam(int32_t p) {
    using enum TIOTIFFPhotometInterpret;
    switch (p) {
    case 1:
        return ioTIFF_BLACKISZERO;
    case 2:
        return ioTIFF_RGB;
    case 3:
        return ioTIFF_RGBPALETTE;
    case 4:
        return ioTIFF_TRANSPMASK;
    case 5:
        return ioTIFF_CMYK;
    case 6:
        return ioTIFF_YCBCR;
    case 8:
        return ioTIFF_CIELAB;
    // Code 0 is WhiteIsZero in TIFF and has no case of its own, so the result cannot tell a real 0
    // from an unlisted code such as 7.
    default:
        return ioTIFF_WHITEISZERO;
    }
}

} // namespace rs
