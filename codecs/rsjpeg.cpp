// The JPEG reader and writer over the JPEG engine.
#include "rsjpeg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "rastrumio.h"
#include "rsalphaflatten.h"
#include "rsannot.h"
#include "rsbufstreams.h"
#include "rsexif.h"
#include "rsimagecheck.h"
#include "rsioinject.h"
#include "rsioparams.h"
#include "rsjpegfilt.h"
#include "rsjpegmarkers.h"
#include "rsmarkers.h"
#include "rsmath.h"
#include "rsrasterio_p.h"
#include "rssavesteps.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"

namespace rs {

namespace {

using enum RSJ_COLOR_SPACE;

// Rows handed to the library per call: enough to let it work on whole row groups.
constexpr int32_t kRowBatch = 16;

constexpr uint8_t kICCIdent[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// "ICC_PROFILE", 0, the chunk number and the chunk count.
constexpr uint32_t kICCChunkHeader = 14;
// Profile bytes per chunk when writing.
constexpr int64_t kICCChunkBytes = 32000;

// Collects ICC chunks: number n of count, n from 1 to count, each number once, the count
// the same in every chunk.
class TICCChunks {
  public:
    // Returns true when every chunk is there.
    bool Add(const uint8_t* Data, uint32_t Length) {
        if (Length < kICCChunkHeader || std::memcmp(Data, kICCIdent, sizeof kICCIdent) != 0)
            return false;
        const uint32_t n = Data[12];
        const uint32_t count = Data[13];
        if (count == 0 || n == 0 || n > count)
            return false;
        if (fChunks.empty())
            fChunks.resize(count);
        else if (fChunks.size() != count)
            return false;
        auto& chunk = fChunks[n - 1];
        if (chunk.Seen)
            return false; // a repeated chunk: the first one stays
        chunk.Seen = true;
        chunk.Bytes.assign(Data + kICCChunkHeader, Data + Length);
        ++fSeen;
        return fSeen == fChunks.size();
    }
    // Loads the joined chunks (those present, in number order) into Profile.
    void LoadInto(TRSICC& Profile) const {
        std::vector<uint8_t> joined;
        for (const auto& c : fChunks)
            joined.insert(joined.end(), c.Bytes.begin(), c.Bytes.end());
        if (!joined.empty())
            Profile.LoadFromBuffer(joined.data(), static_cast<int32_t>(joined.size()));
    }
    bool Empty() const { return fSeen == 0; }

  private:
    struct TChunk {
        bool Seen = false;
        std::vector<uint8_t> Bytes;
    };
    std::vector<TChunk> fChunks;
    size_t fSeen = 0;
};

bool IsAnnotationBlock(const uint8_t* Data, uint32_t Length) {
    return Length >= 12 &&
           (std::memcmp(Data, "DIVEREZUZUVO", 12) == 0 || std::memcmp(Data, "RSNVIEWANNOT", 12) == 0);
}

TIOJPEGColorspace ToIOColorSpace(RSJ_COLOR_SPACE cs, TIOJPEGColorspace Unchanged) {
    switch (cs) {
    case RSJCS_GRAYSCALE:
        return TIOJPEGColorspace::ioJPEG_GRAYLEV;
    case RSJCS_RGB:
        return TIOJPEGColorspace::ioJPEG_RGB;
    case RSJCS_YCbCr:
        return TIOJPEGColorspace::ioJPEG_YCbCr;
    case RSJCS_CMYK:
        return TIOJPEGColorspace::ioJPEG_CMYK;
    case RSJCS_YCCK:
        return TIOJPEGColorspace::ioJPEG_YCbCrK;
    default:
        return Unchanged;
    }
}

RSJ_DCT_METHOD ToEngineDCT(TIOJPEGDctMethod m) {
    switch (m) {
    case TIOJPEGDctMethod::ioJPEG_IFAST:
        return RSJ_DCT_METHOD::RSJDCT_IFAST;
    case TIOJPEGDctMethod::ioJPEG_FLOAT:
        return RSJ_DCT_METHOD::RSJDCT_FLOAT;
    default:
        return RSJ_DCT_METHOD::RSJDCT_ISLOW;
    }
}

int32_t ScaleDenominator(TIOParams& P, uint32_t ImageWidth, uint32_t ImageHeight) {
    switch (P.JPEG_Scale()) {
    case TIOJPEGScale::ioJPEG_AUTOCALC:
        return CalcJPEGScale(static_cast<int32_t>(ImageWidth), static_cast<int32_t>(ImageHeight),
                             P.LoadToWidth(), P.LoadToHeight());
    case TIOJPEGScale::ioJPEG_HALF:
        return 2;
    case TIOJPEGScale::ioJPEG_QUARTER:
        return 4;
    case TIOJPEGScale::ioJPEG_EIGHTH:
        return 8;
    default:
        return 1;
    }
}

// The EXIF thumbnail mode of the reader (JPEG_GetExifThumbnail): the thumbnail when the
// file has one, else a small decode of the whole image. Returns true when it answered the
// read (the result is then 0).
bool ReadExifThumbnail(TStream& Stream, TStream* TableStream, TRSBitmap& Bitmap, TIOParams& P,
                       TProgressRec& Progress, bool KeepYCbCr, bool InvertCMYK, bool ApplyCMS,
                       int64_t Start) {
    if (P.EXIF_Bitmap())
        P.EXIF_Bitmap()->FreeImage(true);
    P.SetJPEG_GetExifThumbnail(false);
    const int32_t width = P.Width();
    const int32_t height = P.Height();
    ReadJPEGStream(Stream, TableStream, Bitmap, P, Progress, true, KeepYCbCr, true, InvertCMYK, ApplyCMS,
                   false, -1, P.NativePixelFormat());
    Stream.SetPosition(Start);
    P.SetJPEG_GetExifThumbnail(true);
    if (P.EXIF_Bitmap() && P.EXIF_Bitmap()->Width() > 0 && P.EXIF_Bitmap()->Height() > 0) {
        Bitmap.Assign(P.EXIF_Bitmap());
        return true;
    }
    if (P.JPEG_Scale() == TIOJPEGScale::ioJPEG_FULLSIZE) {
        P.SetLoadToWidth(300);
        P.SetLoadToHeight(300);
        P.SetJPEG_Scale(TIOJPEGScale::ioJPEG_AUTOCALC);
        P.SetJPEG_GetExifThumbnail(false);
        ReadJPEGStream(Stream, TableStream, Bitmap, P, Progress, false, KeepYCbCr, true, InvertCMYK, ApplyCMS,
                       false, -1, P.NativePixelFormat());
        P.SetJPEG_Scale(TIOJPEGScale::ioJPEG_FULLSIZE);
        P.SetWidth(width);
        P.SetHeight(height);
        P.SetJPEG_GetExifThumbnail(true);
        return true;
    }
    P.SetWidth(width);
    P.SetHeight(height);
    P.SetOriginalWidth(width);
    P.SetOriginalHeight(height);
    return false;
}

// Resolution and metadata from the saved markers.
struct TJFIFResolution {
    bool Known = false;
    int32_t X = 0;
    int32_t Y = 0;
};

TJFIFResolution JFIFResolution(TRSGenericJPEG& J) {
    TJFIFResolution r;
    const uint8_t unit = J.Decomp_GetDensityUnit();
    const uint16_t x = J.Decomp_GetXDensity();
    const uint16_t y = J.Decomp_GetYDensity();
    if (x == 0 || y == 0)
        return r;
    if (unit == 1) {
        r = {true, x, y};
    } else if (unit == 2) {
        r = {true, static_cast<int32_t>(Round(x * 2.54)), static_cast<int32_t>(Round(y * 2.54))};
    }
    // Unit 0 is an aspect ratio, no resolution.
    return r;
}

void ReadMarkerMetadata(TRSGenericJPEG& J, TIOParams& P, const TJFIFResolution& Jfif, bool& AdjustOrientation,
                        bool Preview) {
    bool iptc = false, exif = false, xmp = false, annot = false;
    const int32_t dpiX = P.DpiX();
    const int32_t dpiY = P.DpiY();
    for (J.Decomp_GetMarkerList(); J.HasMarkers(); J.GetMarkerNext()) {
        const uint8_t code = J.GetMarkerID();
        const auto* data = static_cast<const uint8_t*>(J.GetMarkerData());
        const uint32_t len = J.GetMarkerLength();
        if (!data || len == 0)
            continue;
        if (code == JPEG_APP13 && !iptc) {
            iptc = P.IPTC_Info()->LoadFromStandardBuffer(data, static_cast<int32_t>(len));
        } else if (code == JPEG_APP1) {
            if (!exif && len >= 6 && std::memcmp(data, "Exif", 4) == 0) {
                exif = LoadEXIFFromBuffer(data, len, P, true);
                if (exif && P.JPEG_EnableAdjustOrientation() && !Preview)
                    AdjustOrientation = true;
            } else if (!xmp) {
                const int64_t at = IsXMPBlock(data, len);
                if (at >= 0) {
                    xmp = true;
                    P.SetXMP_Info(std::string(reinterpret_cast<const char*>(data) + at, len - at));
                    continue;
                }
            }
            if (!annot && IsAnnotationBlock(data, len)) {
                annot = true;
                P.DiverezUzuvo()->LoadFromBuffer(data, static_cast<int32_t>(len));
            }
        }
    }
    // The resolution: the JFIF one wins; else the EXIF one; else what the parameters held.
    if (Jfif.Known) {
        P.SetDpiX(Jfif.X);
        P.SetDpiY(Jfif.Y);
    } else if (exif && P.EXIF_XResolution() > 0 && P.EXIF_YResolution() > 0) {
        const double f = P.EXIF_ResolutionUnit() == 3 ? 2.54 : 1.0;
        const double x = std::min(P.EXIF_XResolution() * f, 1.0e9);
        const double y = std::min(P.EXIF_YResolution() * f, 1.0e9);
        P.SetDpiX(static_cast<int32_t>(Round(x)));
        P.SetDpiY(static_cast<int32_t>(Round(y)));
    } else {
        P.SetDpiX(dpiX);
        P.SetDpiY(dpiY);
    }
}

// The bytes of entropy-coded data in the JPEG at Start, counted up to Enough: the bytes of
// every scan, without the marker segments between them (tables, comments, padding), which
// decode to nothing. Stops as soon as Enough bytes are counted; the stream's position is
// kept.
int64_t EntropyCodedBytes(TStream& Stream, int64_t Start, int64_t Enough) {
    const int64_t keep = Stream.Position();
    int64_t count = 0;
    try {
        Stream.SetPosition(Start);
        codec_detail::TCodecInput in(Stream);
        bool inScan = false;
        uint8_t b = 0;
        while (count < Enough && in.Get(b)) {
            if (b != 0xFF) {
                count += inScan;
                continue;
            }
            uint8_t code = 0xFF;
            while (code == 0xFF && in.Get(code)) {
            }
            if (code == 0xFF)
                break; // the data end in fill bytes
            if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
                count += inScan ? 2 : 0; // a stuffed byte or a restart marker inside a scan
                continue;
            }
            if (code == 0xD8 || code == 0x01)
                continue; // markers without a segment
            if (code == 0xD9)
                break;
            uint8_t len[2];
            if (in.ReadBytes(len, 2) != 2)
                break;
            const int64_t n = (int64_t{len[0]} << 8 | len[1]) - 2;
            if (n < 0 || in.SkipBytes(n) != n)
                break;
            inScan = code == 0xDA;
        }
    } catch (const std::exception&) {
        // A stream that fails ends the count with what was found.
    }
    Stream.SetPosition(keep);
    return count;
}

// Decodes the rows of a started decompression into Sink, kRowBatch at a time through one
// small buffer (or the memory the sink lends); returns the rows that went to it. A short frame or a sink that
// stops sets the abort flag.
int32_t DecodeToSink(TRSGenericJPEG& J, TRSRowSink& Sink, int32_t Width, int32_t Height, pboolean Aborting) {
    const size_t rowBytes = static_cast<size_t>(Width) * 3;
    // Every byte is decoded into before it is used: no zero fill.
    const std::unique_ptr<uint8_t[]> buf(new uint8_t[rowBytes * kRowBatch]);
    std::array<uint8_t*, kRowBatch> rows{};
    int32_t done = 0;
    while (done < Height) {
        const int32_t n = std::min(kRowBatch, Height - done);
        // The rows are made where the sink would copy them to, when it says where.
        uint8_t* lent = Sink.RowMemory(n, static_cast<int64_t>(rowBytes));
        for (int32_t i = 0; i < n; ++i)
            rows[i] = (lent ? lent : buf.get()) + i * rowBytes;
        int32_t got = 0;
        // The library hands out at most a row group a call: the batch is filled first.
        while (got < n) {
            const auto k = static_cast<int32_t>(
                J.Decomp_ReadScanlines(rows.data() + got, static_cast<uint32_t>(n - got)));
            if (k <= 0 || *Aborting)
                break;
            got += k;
        }
        if (got > 0 && !Sink.Put(rows.data(), got)) {
            SetAbortFlag(Aborting);
            return done;
        }
        done += got;
        if (got < n)
            break;
    }
    if (done < Height)
        SetAbortFlag(Aborting);
    return done;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

int32_t CalcJPEGScale(int32_t ImageWidth, int32_t ImageHeight, int32_t WantedWidth, int32_t WantedHeight) {
    if (WantedWidth <= 0 || WantedHeight <= 0)
        return 1;
    int32_t w = WantedWidth, h = WantedHeight;
    FitSizeInBox(ImageWidth, ImageHeight, WantedWidth, WantedHeight, w, h);
    for (int32_t d : {8, 4, 2}) {
        if (ImageWidth / d >= w && ImageHeight / d >= h)
            return d;
    }
    return 1;
}

void ReadJPEGICCProfile(TStream& Stream, TIOParams& IOParams) {
    const int64_t start = Stream.Position();
    TICCChunks chunks;
    try {
        TRSBufferedReadStream in(Stream, 65536, false);
        std::vector<uint8_t> seg;
        auto readByte = [&in](uint8_t& b) { return in.Read(&b, 1) == 1; };
        auto readLength = [&](uint32_t& len) {
            uint8_t b[2];
            if (in.Read(b, 2) != 2)
                return false;
            len = (uint32_t{b[0]} << 8) | b[1];
            return true;
        };
        uint8_t b = 0;
        bool done = false;
        while (!done && readByte(b)) {
            if (b != 0xFF)
                continue;
            uint8_t code = 0xFF;
            // Fill bytes: any number of FF before the code.
            while (code == 0xFF) {
                if (!readByte(code)) {
                    done = true;
                    break;
                }
            }
            if (done)
                break;
            if (code <= 0xBF || (code >= 0xD0 && code <= 0xD8))
                continue;
            if (code == 0xD9 ||
                (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC))
                break; // a frame header or the end: no profile chunk can follow
            uint32_t len = 0;
            if (!readLength(len) || len < 2)
                break;
            if (code != JPEG_APP2) {
                in.Seek(len - 2, TSeekOrigin::soCurrent);
                if (in.OverPosition())
                    break;
                continue;
            }
            seg.resize(len - 2);
            if (in.Read(seg.data(), len - 2) != static_cast<int64_t>(len - 2))
                break;
            done = chunks.Add(seg.data(), len - 2);
        }
    } catch (const std::exception&) {
        // A stream that fails ends the scan with what was found.
    }
    if (!chunks.Empty())
        chunks.LoadInto(*IOParams.InputICCProfile());
    Stream.SetPosition(start);
}

namespace {

// The reader. With a Sink the rows go to it instead of into Bitmap, which stays as it was;
// where the image needs more than its rows as decoded (a colour profile, an EXIF turn, CMYK
// samples, a reduced size), Declined is set once the header is read and nothing is decoded.
int32_t ReadJPEG(TStream& Stream, TStream* TableStream, TRSBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress, bool Preview, bool KeepYCbCr, bool ReadMetadata, bool InvertCMYK,
                 bool ApplyCMS, bool ReadICC, int32_t MaxRows, bool NativePixelFormat, bool FancyUpsampling,
                 TRSRowSink* Sink, bool& Declined) {
    TIOParams& P = IOParams;
    bool localAbort = false;
    const pboolean aborting = Progress.Aborting ? Progress.Aborting : &localAbort;
    auto aborted = [aborting] { return *aborting; };

    std::unique_ptr<TRSGenericJPEG> J = CreateJPEGEngine(false);
    // The external library is required before the stream is touched.
    J->Decomp_AllocDecompStruct();

    if (Sink && (P.JPEG_GetExifThumbnail() || Preview || MaxRows >= 0 || KeepYCbCr || TableStream)) {
        Declined = true;
        return 0;
    }
    if (P.JPEG_GetExifThumbnail()) {
        const int64_t pos = Stream.Position();
        if (ReadExifThumbnail(Stream, TableStream, Bitmap, P, Progress, KeepYCbCr, InvertCMYK, ApplyCMS, pos))
            return 0;
        Stream.SetPosition(pos);
    }
    P.SetJPEG_WarningTot(0);
    P.SetJPEG_WarningCode(0);

    const int64_t start = FindJPEGStart(Stream, true);
    if (start < 0) {
        SetAbortFlag(aborting);
        return 0;
    }
    Stream.SetPosition(start);
    int64_t bytesLeft = -1;
    if (const int64_t size = Stream.Size(); size >= 0)
        bytesLeft = std::max<int64_t>(0, size - start);

    J->CreateErrorManager(aborting);
    J->Decomp_SetErrorManager();
    J->Decomp_CreateDecompress();

    int32_t rowsDecoded = 0;
    bool adjustOrientation = false;
    bool cms = false;
    bool started = false;

    // Everything that talks to the library: a library error is caught, the abort flag set.
    auto run = [&]() {
        if (TableStream && TableStream != &Stream && !Preview) {
            J->Decomp_SetupReadStream(TableStream, aborting);
            J->Decomp_ReadHeader(false);
        }
        J->Decomp_SetupReadStream(&Stream, aborting);
        if (aborted())
            return;
        J->Decomp_SaveMarkers(0xFE, 65535);
        for (int32_t code = 0xE0; code <= 0xEF; ++code)
            J->Decomp_SaveMarkers(code, 65535);
        J->Decomp_ReadHeader(true);

        const TJFIFResolution jfif = JFIFResolution(*J);
        if (jfif.Known) {
            P.SetDpiX(jfif.X);
            P.SetDpiY(jfif.Y);
        }

        // The markers in file order, without the JFIF header (the first APP0).
        TRSMarkerList& list = *P.JPEG_MarkerList();
        list.Clear();
        TICCChunks chunks;
        bool firstApp0 = true;
        for (J->Decomp_GetMarkerList(); J->HasMarkers(); J->GetMarkerNext()) {
            const uint8_t code = J->GetMarkerID();
            const auto* data = static_cast<const uint8_t*>(J->GetMarkerData());
            const uint32_t len = std::min<uint32_t>(J->GetMarkerLength(), 65535);
            if (code == JPEG_APP0 && firstApp0) {
                firstApp0 = false;
                continue;
            }
            list.AddMarker(code, data, static_cast<uint16_t>(len));
            if (ReadICC && code == JPEG_APP2 && data)
                chunks.Add(data, len);
        }
        if (ReadICC && !chunks.Empty())
            chunks.LoadInto(*P.InputICCProfile());

        if (ReadMetadata && P.GetMetaData())
            ReadMarkerMetadata(*J, P, jfif, adjustOrientation, Preview);

        const auto& settings = *GetGlobalSettings();
        if (P.EXIF_InteropIndex() == "R03" && !P.InputICCProfile_Assigned() &&
            (settings.EXIFInteroperabilityIndexUsage() == TRSEXIFInteroperabilityIndexUsage::rsiiApplyOnly ||
             settings.EXIFInteroperabilityIndexUsage() ==
                 TRSEXIFInteroperabilityIndexUsage::rsiiApplyAndReset))
            P.InputICCProfile()->Assign_AdobeRGB1998();
        cms = P.InputICCProfile_Assigned() && settings.EnableCMS();
        if (aborted())
            return;

        P.SetImageCount(1);
        P.SetBitsPerSample(8);
        const RSJ_COLOR_SPACE jcs = J->Decomp_GetJpegColorSpace();
        RSJ_COLOR_SPACE out = jcs;
        switch (jcs) {
        case RSJCS_GRAYSCALE:
            P.SetSamplesPerPixel(1);
            break;
        case RSJCS_RGB:
            P.SetSamplesPerPixel(3);
            break;
        case RSJCS_YCbCr:
            P.SetSamplesPerPixel(3);
            out = KeepYCbCr ? RSJCS_YCbCr : RSJCS_RGB;
            break;
        case RSJCS_CMYK:
        case RSJCS_YCCK:
            P.SetSamplesPerPixel(4);
            out = RSJCS_CMYK;
            break;
        default:
            break;
        }
        P.SetJPEG_ColorSpace(ToIOColorSpace(jcs, P.JPEG_ColorSpace()));
        J->Decomp_SetDCTMethod(ToEngineDCT(P.JPEG_DCTMethod()));
        if (!FancyUpsampling)
            J->Decomp_SetFancyUpsampling(false);
        P.FreeColorMap();
        P.SetJPEG_Progressive(J->Decomp_GetProgressiveMode());
        const uint32_t imageWidth = J->Decomp_GetImageWidth();
        const uint32_t imageHeight = J->Decomp_GetImageHeight();
        P.SetOriginalWidth(static_cast<int32_t>(std::min<uint32_t>(imageWidth, INT32_MAX)));
        P.SetOriginalHeight(static_cast<int32_t>(std::min<uint32_t>(imageHeight, INT32_MAX)));
        const int32_t d = ScaleDenominator(P, imageWidth, imageHeight);
        J->Decomp_SetScale(1, static_cast<uint32_t>(d));
        P.SetJPEG_Scale_Used(d);

        if (Preview) {
            P.SetWidth(P.OriginalWidth());
            P.SetHeight(P.OriginalHeight());
            return;
        }
        // Nothing is allocated, by us or by the library, before the declared size has been
        // checked against the data there are.
        TRSImageHeader header;
        header.Width = imageWidth;
        header.Height = imageHeight;
        // Counted as the bitmap will hold them: every layout but the native ones is 24-bit.
        header.BitsPerPixel = 8 * std::max(NativePixelFormat ? 1 : 3, P.SamplesPerPixel());
        header.Compression = TRSCompressionKind::ckJPEG;
        TRSImageCheck check = CheckImageHeader(header, bytesLeft);
        if (check.Result != TRSReadResult::irFailed && bytesLeft >= 0 && check.DataBytes > RSRatioFreeBytes) {
            // Only the scans' data decode to pixels: comments or padding segments do not
            // count, so the bytes of the scans are counted, as far as the ratio asks.
            const int64_t enough = check.DataBytes / MaxCompressionRatio(TRSCompressionKind::ckJPEG) + 1;
            check = CheckImageHeader(header, EntropyCodedBytes(Stream, start, enough));
        }
        if (check.Result == TRSReadResult::irFailed) {
            SetAbortFlag(aborting);
            return;
        }
        // Greyscale into a 24-bit bitmap: the library repeats the grey sample itself.
        const bool greyToRGB = jcs == RSJCS_GRAYSCALE && !NativePixelFormat;
        if (Sink) {
            // Rows as decoded, in a file's order, or the whole-image way.
            const bool rgbRows = out == RSJCS_RGB || greyToRGB;
            if (!rgbRows || d != 1 || adjustOrientation || P.InputICCProfile_Assigned() ||
                imageWidth > INT32_MAX || imageHeight > INT32_MAX) {
                Declined = true;
                return;
            }
            P.SetWidth(static_cast<int32_t>(imageWidth));
            P.SetHeight(static_cast<int32_t>(imageHeight));
            if (!Sink->Start(static_cast<int32_t>(imageWidth), static_cast<int32_t>(imageHeight),
                             TRSPixelFormat::rs24RGB, P)) {
                Declined = true;
                return;
            }
            J->SetRGBRowsRedFirst(true);
        }
        J->Decomp_SetOutColorSpace(greyToRGB ? RSJCS_RGB : out);
        J->Decomp_StartDecompress();
        started = true;
        if (aborted())
            return;
        const int32_t width = J->Decomp_GetOutputWidth();
        const int32_t height = J->Decomp_GetOutputHeight();
        P.SetWidth(width);
        P.SetHeight(height);

        if (Sink) {
            rowsDecoded = DecodeToSink(*J, *Sink, width, height, aborting);
            return;
        }
        TRSPixelFormat fmt = TRSPixelFormat::rs24RGB;
        if (NativePixelFormat) {
            if (out == RSJCS_GRAYSCALE)
                fmt = TRSPixelFormat::rs8g;
            else if (out == RSJCS_CMYK)
                fmt = TRSPixelFormat::rsCMYK;
        }
        if (out == RSJCS_UNKNOWN)
            return; // nothing can be decoded
        if (!Bitmap.Allocate(width, height, fmt)) {
            SetAbortFlag(aborting);
            return;
        }
        if (MaxRows < 0)
            MaxRows = Bitmap.Height();

        // Rows that need a conversion after decoding go through the scratch rows.
        const bool cmykToRGB = out == RSJCS_CMYK && fmt != TRSPixelFormat::rsCMYK;
        const bool rgbCMS = out == RSJCS_RGB && cms && !greyToRGB;
        const bool viaScratch = cmykToRGB || rgbCMS;
        const int32_t outBytes = viaScratch ? (cmykToRGB ? 4 : 3) : 0;
        std::vector<uint8_t> scratch(static_cast<size_t>(viaScratch ? width : 0) * outBytes * kRowBatch);
        const TRSConvertColorFunction& convert = GetGlobalSettings()->ConvertColorFunction();

        const double step = 100.0 / height;
        int32_t lastPercent = -1;
        std::array<uint8_t*, kRowBatch> rows{};
        while (J->Decomp_GetOutputScanline() < height && rowsDecoded < MaxRows) {
            const int32_t first = J->Decomp_GetOutputScanline();
            const int32_t n = std::min({kRowBatch, height - first, MaxRows - rowsDecoded});
            for (int32_t i = 0; i < n; ++i)
                rows[i] = viaScratch ? scratch.data() + static_cast<size_t>(i) * width * outBytes
                                     : static_cast<uint8_t*>(Bitmap.GetScanLine(first + i));
            const auto got =
                static_cast<int32_t>(J->Decomp_ReadScanlines(rows.data(), static_cast<uint32_t>(n)));
            if (got <= 0)
                break;
            if (viaScratch) {
                if (cmykToRGB && aborted())
                    break;
                for (int32_t i = 0; i < got; ++i) {
                    uint8_t* src = rows[i];
                    void* dst = Bitmap.GetScanLine(first + i);
                    if (cmykToRGB) {
                        if (InvertCMYK)
                            for (int32_t k = 0; k < width * 4; ++k)
                                src[k] = static_cast<uint8_t>(255 - src[k]);
                        if (convert)
                            convert(src, TRSCMSColorSpace::rscmsCMYK, dst, TRSCMSColorSpace::rscmsBGR, width,
                                    &P);
                    } else if (convert) {
                        convert(src, TRSCMSColorSpace::rscmsBGR, dst, TRSCMSColorSpace::rscmsBGR, width, &P);
                    } else {
                        std::memcpy(dst, src, static_cast<size_t>(width) * 3);
                    }
                }
            } else if (out == RSJCS_CMYK && aborted()) {
                break;
            }
            rowsDecoded += got;
            if (!DoProgressIfChanged(Progress, static_cast<int32_t>(rowsDecoded * step), lastPercent))
                break;
        }
        if (rowsDecoded < MaxRows)
            SetAbortFlag(aborting);
    };
    try {
        run();
    } catch (const ERSJpegException&) {
        SetAbortFlag(aborting);
    } catch (const std::bad_alloc&) {
        SetAbortFlag(aborting);
    }

    // Clean-up on every path.
    if (ApplyCMS && cms && P.InputICCProfile_Assigned() && P.InputICCProfile()->IsTransforming()) {
        P.InputICCProfile()->FreeTransform();
        P.JPEG_MarkerList()->DeleteMarkerInstances(JPEG_APP2);
        if (GetGlobalSettings()->EXIFInteroperabilityIndexUsage() ==
            TRSEXIFInteroperabilityIndexUsage::rsiiApplyAndReset) {
            P.SetEXIF_InteropIndex("");
            P.SetEXIF_InteropVersion("");
        }
    } else if (P.InputICCProfile_Assigned() && !Preview && Bitmap.Width() > 0) {
        Bitmap.ColorProfile()->Assign(P.InputICCProfile());
    }
    if (!aborted() && !Preview && started) {
        J->DisableAbortings();
        try {
            J->Decomp_FinishDecompress();
        } catch (const ERSJpegException&) {
            SetAbortFlag(aborting);
        }
    }
    J->Decomp_DestroyDecompress();
    if (J->GetNumWarnings() != 0) {
        P.SetJPEG_WarningTot(J->GetNumWarnings());
        P.SetJPEG_WarningCode(J->GetErrMsgCode());
    }
    if (adjustOrientation && Bitmap.Width() > 0) {
        const int32_t orientation = P.EXIF_Orientation();
        const int32_t decodedHeight = Bitmap.Height();
        ApplyExifOrientation(Bitmap, orientation);
        // A turn by a quarter makes the decoded rows columns: the count is then of whole rows
        // of the turned image (all of them, or none when the frame was cut short).
        if (orientation >= 5 && orientation <= 8)
            rowsDecoded = rowsDecoded >= decodedHeight ? Bitmap.Height() : 0;
        P.SetEXIF_Orientation(1);
        P.SetWidth(Bitmap.Width());
        P.SetHeight(Bitmap.Height());
    }
    J->Decomp_CleanupReadStream();
    J->FreeErrorManager();
    J->Decomp_FreeDecompStruct();
    return Preview ? 0 : rowsDecoded;
}

} // namespace

int32_t ReadJPEGStream(TStream& Stream, TStream* TableStream, TRSBitmap& Bitmap, TIOParams& IOParams,
                       TProgressRec& Progress, bool Preview, bool KeepYCbCr, bool ReadMetadata,
                       bool InvertCMYK, bool ApplyCMS, bool ReadICC, int32_t MaxRows, bool NativePixelFormat,
                       bool FancyUpsampling) {
    bool declined = false;
    return ReadJPEG(Stream, TableStream, Bitmap, IOParams, Progress, Preview, KeepYCbCr, ReadMetadata,
                    InvertCMYK, ApplyCMS, ReadICC, MaxRows, NativePixelFormat, FancyUpsampling, nullptr,
                    declined);
}

TRSRowReadResult ReadJPEGRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress,
                              TRSRowSink& Sink) {
    TRSRowReadProgress progress(Progress);
    TRSBitmap unused;
    bool declined = false;
    // As the registered reader reads a file.
    ReadJPEG(Stream, nullptr, unused, IOParams, progress.Rec, false, false, true, false, true, true, -1,
             IOParams.NativePixelFormat(), true, &Sink, declined);
    if (declined)
        return TRSRowReadResult::rrrDeclined;
    return FinishRows(Sink, progress);
}

// ---------------------------------------------------------------------------
// Writing

void BuildJPEGICCMarkers(TIOParams& IOParams) {
    TRSMarkerList& list = *IOParams.JPEG_MarkerList();
    list.DeleteMarkerInstances(JPEG_APP2);
    if (!IOParams.InputICCProfile_Assigned())
        return;
    const TRSICC& icc = *IOParams.InputICCProfile();
    const int64_t total = icc.RawLength();
    if (total <= 0)
        return;
    const int64_t n = (total + kICCChunkBytes - 1) / kICCChunkBytes;
    if (n > 255)
        return; // beyond what the chunk numbers can count
    std::vector<uint8_t> data;
    for (int64_t k = 1; k <= n; ++k) {
        const int64_t from = (k - 1) * kICCChunkBytes;
        const int64_t bytes = std::min(kICCChunkBytes, total - from);
        data.assign(kICCIdent, kICCIdent + sizeof kICCIdent);
        data.push_back(static_cast<uint8_t>(k));
        data.push_back(static_cast<uint8_t>(n));
        data.insert(data.end(), icc.Raw() + from, icc.Raw() + from + bytes);
        list.AddMarker(JPEG_APP2, data.data(), static_cast<uint16_t>(data.size()));
    }
}

namespace {

// One JPEG being written: the library set up from the parameters (Start), fed rows in
// order (Put) and finished (Finish). A writer dropped before Finish (a refusal, a failed
// write, an exception) frees the library's records and writes nothing more.
class TJPEGRowWriter {
  public:
    TJPEGRowWriter(TStream& Stream, TIOParams& P, TProgressRec& Progress)
        : fStream(Stream), fP(P), fProgress(Progress),
          fAborting(Progress.Aborting ? Progress.Aborting : &fLocalAbort), fJ(CreateJPEGEngine(false)) {
        fJ->Comp_AllocCompStruct();
    }
    TJPEGRowWriter(const TJPEGRowWriter&) = delete;
    TJPEGRowWriter& operator=(const TJPEGRowWriter&) = delete;
    ~TJPEGRowWriter() {
        if (fOpen)
            fJ->Comp_DestroyCompress();
        if (fOpen)
            fJ->Comp_CleanupWriteStream();
        if (fErrors)
            fJ->FreeErrorManager();
        fJ->Comp_FreeCompStruct();
    }

    // The samples a row of the output's colour space takes: 4 for CMYK and YCCK, else 3.
    int32_t Components() const {
        const TIOJPEGColorspace s = fP.JPEG_ColorSpace();
        return s == TIOJPEGColorspace::ioJPEG_CMYK || s == TIOJPEGColorspace::ioJPEG_YCbCrK ? 4 : 3;
    }

    // Sets the library up for Width x Height rows of Components() samples (3: B, G, R, or
    // R, G, B with RedFirst; 4: C, M, Y, K) and writes the header and the parameters'
    // markers. False when the stream could not be set up (the abort flag is set).
    bool Start(int32_t Width, int32_t Height, bool RedFirst) {
        TIOParams& P = fP;
        using CS = TIOJPEGColorspace;
        fJ->CreateErrorManager(fAborting);
        fErrors = true;
        fJ->Comp_SetErrorManager();
        fJ->Comp_CreateCompress();
        fOpen = true;
        fJ->Comp_SetupWriteStream(&fStream, fAborting);
        if (*fAborting)
            return false;
        fHeight = Height;
        fJ->Comp_SetImageWidth(Width);
        fJ->Comp_SetImageHeight(Height);
        const CS space = P.JPEG_ColorSpace();
        RSJ_COLOR_SPACE in = RSJCS_RGB, jcs = RSJCS_YCbCr;
        switch (space) {
        case CS::ioJPEG_RGB:
            jcs = RSJCS_RGB;
            break;
        case CS::ioJPEG_GRAYLEV:
            jcs = RSJCS_GRAYSCALE;
            break;
        case CS::ioJPEG_CMYK:
            in = RSJCS_CMYK;
            jcs = RSJCS_CMYK;
            break;
        case CS::ioJPEG_YCbCrK:
            in = RSJCS_CMYK;
            jcs = RSJCS_YCCK;
            break;
        default:
            break;
        }
        fJ->SetRGBRowsRedFirst(RedFirst);
        fJ->Comp_SetInColorSpace(in);
        fJ->Comp_SetInputComponents(Components());
        fJ->Comp_SetDefaults();
        fJ->Comp_SetColorSpace(jcs);
        fJ->Comp_SetDensityUnit(1);
        const auto& settings = *GetGlobalSettings();
        const int32_t dx = P.DpiX() != 0 ? P.DpiX() : settings.DefaultDPIX();
        const int32_t dy = P.DpiY() != 0 ? P.DpiY() : settings.DefaultDPIY();
        fJ->Comp_SetXDensity(static_cast<uint16_t>(dx));
        fJ->Comp_SetYDensity(static_cast<uint16_t>(dy));
        fJ->Comp_SetDCTMethod(ToEngineDCT(P.JPEG_DCTMethod()));
        fJ->Comp_SetOptimizeCoding(P.JPEG_OptimalHuffman());
        fJ->Comp_SetSmoothingFactor(P.JPEG_Smooth());
        fJ->Comp_SetQuality(P.JPEG_Quality(), true);
        if (space == CS::ioJPEG_YCbCr) {
            switch (P.JPEG_CromaSubsampling()) {
            case TIOJPEGCromaSubsampling::ioJPEG_MEDIUM:
                fJ->Comp_SetSampleFactor(0, 2, 1);
                break;
            case TIOJPEGCromaSubsampling::ioJPEG_NONE:
                fJ->Comp_SetSampleFactor(0, 1, 1);
                break;
            default:
                fJ->Comp_SetSampleFactor(0, 2, 2);
                break;
            }
            fJ->Comp_SetSampleFactor(1, 1, 1);
            fJ->Comp_SetSampleFactor(2, 1, 1);
        }
        if (space == CS::ioJPEG_CMYK)
            fJ->Comp_SetWriteJFIFHeader(true);
        if (P.JPEG_Progressive())
            fJ->Comp_SimpleProgression();
        fJ->Comp_StartCompress(true);

        if (P.InputICCProfile_Assigned() && P.InputICCProfile()->IsValid() &&
            !P.InputICCProfile()->IsApplied())
            BuildJPEGICCMarkers(P);
        TRSMarkerList& list = *P.JPEG_MarkerList();
        list.Sort();
        for (int32_t i = 0; i < list.Count(); ++i) {
            const uint8_t code = list.GetMarkerType(i);
            if (code == 0xEE)
                continue; // the library writes its own Adobe marker
            fJ->Comp_WriteMarker(code, list.GetMarkerData(i), list.GetMarkerLength(i));
        }
        return true;
    }

    // The next Count rows (at most the rows left). False when the library took none or the
    // progress handler asked to stop.
    bool Put(uint8_t* const* Rows, int32_t Count) {
        const auto first = static_cast<int32_t>(fJ->Comp_GetNextScanlineIndex());
        const auto put = static_cast<int32_t>(
            fJ->Comp_WriteScanlines(const_cast<uint8_t**>(Rows), static_cast<uint32_t>(Count)));
        if (put <= 0)
            return false;
        return DoProgressIfChanged(fProgress, static_cast<int32_t>((first + put) * (100.0 / fHeight)),
                                   fLastPercent);
    }

    int32_t NextRow() { return static_cast<int32_t>(fJ->Comp_GetNextScanlineIndex()); }

    // Ends the file (unless the write was aborted) and frees the library's records.
    void Finish() {
        if (!*fAborting)
            fJ->Comp_FinishCompress();
        fJ->Comp_DestroyCompress();
        fJ->Comp_CleanupWriteStream();
        fOpen = false;
    }

    pboolean Aborting() const { return fAborting; }

  private:
    TStream& fStream;
    TIOParams& fP;
    TProgressRec& fProgress;
    bool fLocalAbort = false;
    pboolean fAborting;
    std::unique_ptr<TRSGenericJPEG> fJ;
    bool fErrors = false; // the error manager is made
    bool fOpen = false;   // the compression record is made
    int32_t fHeight = 1;
    int32_t fLastPercent = -1;
};

} // namespace

void WriteJPEGStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    TIOParams& P = IOParams;
    if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) {
        SetAbortFlag(Progress.Aborting);
        return;
    }
    TJPEGRowWriter writer(Stream, P, Progress);
    const bool cmykOut = writer.Components() == 4;
    // The rows: the bitmap itself when its layout is what the library takes, else a copy.
    const bool direct =
        !Bitmap.HasAlphaChannel() && (Bitmap.PixelFormat() == TRSPixelFormat::rs24RGB ||
                                      (cmykOut && Bitmap.PixelFormat() == TRSPixelFormat::rsCMYK));
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* src = &Bitmap;
    if (!direct) {
        // JPEG has no transparency: the picture goes over white (FlattenedOntoWhite), as a
        // copy of its own.
        const TRSBitmap* opaque = FlattenedOntoWhite(Bitmap, copy);
        if (!opaque) {
            SetAbortFlag(Progress.Aborting);
            return;
        }
        if (opaque == &Bitmap) {
            copy = std::make_unique<TRSBitmap>();
            copy->Assign(&Bitmap);
            if (copy->HasAlphaChannel())
                copy->RemoveAlphaChannel(false, 0x00FFFFFF); // opaque everywhere
        }
        if (!(cmykOut && copy->PixelFormat() == TRSPixelFormat::rsCMYK))
            copy->SetPixelFormat(TRSPixelFormat::rs24RGB);
        src = copy.get();
    }
    const bool cmykSource = src->PixelFormat() == TRSPixelFormat::rsCMYK;
    const int32_t width = src->Width();
    const int32_t height = src->Height();
    if (!writer.Start(width, height, false))
        return;

    std::vector<uint8_t> scratch;
    const bool convertToCMYK = cmykOut && !cmykSource;
    if (convertToCMYK)
        scratch.resize(static_cast<size_t>(width) * 4 * kRowBatch);
    const TRSConvertColorFunction& convert = GetGlobalSettings()->ConvertColorFunction();
    std::array<uint8_t*, kRowBatch> rows{};
    for (int32_t first = writer.NextRow(); first < height; first = writer.NextRow()) {
        const int32_t n = std::min(kRowBatch, height - first);
        for (int32_t i = 0; i < n; ++i) {
            auto* row = static_cast<uint8_t*>(src->GetScanLine(first + i));
            if (convertToCMYK) {
                uint8_t* out = scratch.data() + static_cast<size_t>(i) * width * 4;
                if (convert)
                    convert(row, TRSCMSColorSpace::rscmsBGR, out, TRSCMSColorSpace::rscmsCMYK, width,
                            nullptr);
                rows[i] = out;
            } else {
                rows[i] = row;
            }
        }
        if (!writer.Put(rows.data(), n))
            break;
    }
    writer.Finish();
}

// ---------------------------------------------------------------------------
// Rows straight from a reader

namespace {

// The longest side a JPEG file holds (the library's limit).
constexpr int32_t kJPEGMaxSide = 65500;

// The writer as the end of a row pipeline: 24-bit rows in a file's R, G, B order.
class TJPEGRowSink final : public TRSRowSink {
  public:
    TJPEGRowSink(TStream& Stream, TProgressRec& Progress) : fStream(Stream), fProgress(Progress) {}

    bool Start(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) override {
        // A side the format cannot hold is declined before anything is written: the library
        // would raise, and the whole-image save reports it with its message.
        if (Width > kJPEGMaxSide || Height > kJPEGMaxSide)
            return false;
        fWriter = std::make_unique<TJPEGRowWriter>(fStream, Params, fProgress);
        // CMYK output converts every row by the colour function, bilevel rows are spread to
        // colour first: the whole-image way does that.
        if (fWriter->Components() != 3 || Format != TRSPixelFormat::rs24RGB) {
            fWriter.reset();
            return false;
        }
        return fWriter->Start(Width, Height, true);
    }
    bool Put(uint8_t* const* Rows, int32_t Count) override { return fWriter->Put(Rows, Count); }
    bool Finish() override {
        if (!fWriter)
            return false; // never started
        fWriter->Finish();
        const bool ok = !*fWriter->Aborting();
        fWriter.reset();
        return ok;
    }

  private:
    TStream& fStream;
    TProgressRec& fProgress;
    std::unique_ptr<TJPEGRowWriter> fWriter;
};

} // namespace

std::unique_ptr<TRSRowSink> CreateJPEGRowSink(TStream& Stream, TProgressRec& Progress) {
    return std::make_unique<TJPEGRowSink>(Stream, Progress);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

bool DecodeThumbnail(const uint8_t* Data, size_t Size, TRSBitmap& Bitmap) {
    TRSMemStream in(Data, static_cast<int64_t>(Size));
    TIOParams params;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    const int32_t rows =
        ReadJPEGStream(in, nullptr, Bitmap, params, prog, false, false, false, false, true, false, -1, false);
    return rows > 0 && !aborting;
}

bool EncodeThumbnail(TRSBitmap& Bitmap, TRSArrayOfByte& Jpeg) {
    TMemoryStream out;
    TIOParams params;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteJPEGStream(out, Bitmap, params, prog);
    if (aborting)
        return false;
    const auto* p = static_cast<const uint8_t*>(out.Memory());
    Jpeg.assign(p, p + out.Size());
    return true;
}

} // namespace

namespace {

// The colour space, as the type text names it.
std::string JPEGInfoDetail(const TIOParams& P) {
    static constexpr const char* kNames[] = {"", "Gray Scale", "YCbCr", "CMYK", "YCbCrK"};
    return InfoDetailName(kNames, P.JPEG_ColorSpace());
}

// What a save of rows does before the writer: the metadata markers, as a save does.
void PrepareJPEGRowSave(TIOParams& Params, const std::string&, bool) {
    AssembleJPEGMarkers(Params);
}

} // namespace

void RegisterJPEGCodec() {
    TRSIOCodec codec;
    codec.Read = [](TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview, TRSCodecReadArgs&) {
        ReadJPEGStream(Stream, nullptr, Bitmap, IOParams, Progress, Preview, false, true, false, true, true,
                       -1, IOParams.NativePixelFormat());
    };
    codec.Write = [](TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     TRSCodecWriteArgs&) { WriteJPEGStream(Stream, Bitmap, IOParams, Progress); };
    codec.ReadRows = ReadJPEGRows;
    codec.CreateRowSink = CreateJPEGRowSink;
    codec.PrepareRowSave = PrepareJPEGRowSave;
    RegisterFormatRecord(
        TRSFormatDescriptor{.FileType = ft::JPEG,
                            .FullName = "JPEG Image",
                            .Extensions = "JPEG;JPG;JPE;JIF;JFIF",
                            .DialogPage = TPreviewParams{TPreviewParamsItem::ppJPEG},
                            .CanRead = true,
                            .CanWrite = true,
                            .SaveRoute = TRSSaveRoute::rssrCodec,
                            .FileConvert = TRSSaveConvert::scTo24,
                            .StreamConvert = TRSSaveConvert::scTo24,
                            .AdaptCode = ft::JPEG,
                            .BlockMagic = "JFIF",
                            .FileReadBuffer = 65536,
                            .LoadRoute = TRSLoadRoute::rslrCodec,
                            .NamePatterns = "*.JPG;*.JPEG;*.JPE;*.JIF;*.JFIF",
                            .BlockHeaderLoad = TRSBlockHeaderLoad::rsbhJFIF,
                            .InfoDetail = JPEGInfoDetail,
                            .Place = 30,
                            .Detect = {{10, IsJPEGBlockStream}, {240, IsJPEGNearStartStream}},
                            .Confirm = IsJPEGAtStartStream,
                            .Codec = std::move(codec)});
    SetEXIFThumbnailCodec(DecodeThumbnail, EncodeThumbnail);
    SetJpegIPTCInjector(InjectJPEGIPTCStream);
    SetJpegEXIFInjector(InjectJPEGEXIFStream);
}

void UnregisterJPEGCodec() {
    SetJpegIPTCInjector(nullptr);
    SetJpegEXIFInjector(nullptr);
    SetEXIFThumbnailCodec(nullptr, nullptr);
    UnregisterFormatRecord(ft::JPEG);
}

} // namespace rs
