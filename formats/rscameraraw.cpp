#include "rscameraraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

#include "datetime.h"
#include "ownmodules.h"
#include "rastrumio.h"
#include "rsbufstreams.h"
#include "rscameraraw_module_p.h"
#include "rscrop.h"
#include "rscrw.h"
#include "rsexif.h"
#include "rsformats.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmessages.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// What a decode may commit: the larger of this and kBytesPerFileByte for every byte of the
// file.
constexpr int64_t kFreeBytes = int64_t{64} << 20;
constexpr int64_t kBytesPerFileByte = 1024;
// The buffer in front of the stream the decoder and the metadata readers read.
constexpr int32_t kViewBuffer = 64 << 10;

// The decoder module's calls (rscameraraw_module_p.h), the module opened at the first use;
// nullptr when it cannot be opened or is of another build.
const TRsRAWTable* RAWLibOrNull() {
    static const auto* const table =
        static_cast<const TRsRAWTable*>(OwnModuleTable(kRAWModuleFile, kRAWTableEntry, sizeof(TRsRAWTable)));
    return table;
}

// One decoder of the module, offering the members of the library's own decoder object that
// the reader uses, under their names: the decoder's records are read as imgdata, as before.
class TRAWDecoder {
    const TRsRAWTable& fLib;
    libraw_data_t* fData;

  public:
    TRAWDecoder(const TRsRAWTable& Lib, unsigned Flags) : fLib(Lib), fData(Lib.Create(Flags)) {
        if (!fData)
            throw std::bad_alloc();
    }
    ~TRAWDecoder() { fLib.Free(fData); }
    TRAWDecoder(const TRAWDecoder&) = delete;
    TRAWDecoder& operator=(const TRAWDecoder&) = delete;

    libraw_data_t& imgdata = *fData;

    void set_progress_handler(progress_callback Callback, void* Context) {
        fLib.SetProgressHandler(fData, Callback, Context);
    }
    int open_source(const TRsRAWSource& Source) { return fLib.OpenSource(fData, &Source); }
    void get_mem_image_format(int* Width, int* Height, int* Colors, int* Bps) {
        fLib.GetMemImageFormat(fData, Width, Height, Colors, Bps);
    }
    int unpack() { return fLib.Unpack(fData); }
    int unpack_thumb() { return fLib.UnpackThumb(fData); }
    int dcraw_process() { return fLib.DcrawProcess(fData); }
    libraw_processed_image_t* dcraw_make_mem_image(int* Error) { return fLib.MakeMemImage(fData, Error); }
    libraw_processed_image_t* dcraw_make_mem_thumb(int* Error) { return fLib.MakeMemThumb(fData, Error); }
    int copy_mem_image(void* Scan0, int Stride, int Bgr) {
        return fLib.CopyMemImage(fData, Scan0, Stride, Bgr);
    }
    void release_input() { fLib.ReleaseInput(fData); }
    void set_threads(int Threads) { fLib.SetThreads(Threads); }
};

// The decoder's settings, from the parameters (native) or from an argument list (legacy).
struct TRAWSettings {
    bool Bits16 = false;
    bool HalfSize = false;
    int32_t Quality = -1; // -1: the decoder's own choice
    bool AutoWB = false;
    bool CameraWB = false;
    double Bright = 1.0;
    bool NoAutoBright = false;
    bool SetGamma = false; // the curve below replaces the decoder's own
    double Gamma = 2.222;
    double ToeSlope = 4.5;
    double RedScale = 1.0;
    double BlueScale = 1.0;
    bool FourColor = false;
    int32_t OutputColor = 1;
    int32_t Flip = -1; // -1: the file's own orientation
    int32_t Highlight = 0;
    float UserMul[4] = {0, 0, 0, 0};
    bool Thumbnail = false;    // the embedded preview only (-e)
    bool IdentifyOnly = false; // parameters only (-i)
};

// Explicit channel multipliers are used when any is not 0.
bool HasUserWhiteBalance(const TIOParams& P) {
    for (int i = 0; i < 4; ++i)
        if (P.RAW_UserWhiteBalance(i) != 0)
            return true;
    return false;
}

// Step 3's settings from the parameters.
TRAWSettings NativeSettings(const TIOParams& P) {
    TRAWSettings s;
    s.Bits16 = P.NativePixelFormat();
    s.HalfSize = P.RAW_HalfSize();
    const auto interp = P.RAW_Interpolation();
    if (P.RAW_QuickInterpolate() && interp == TRSRAWInterpolation::rsRAWInterpolationLinear)
        s.Quality = 0;
    else if (interp != TRSRAWInterpolation::rsRAWInterpolationLinear)
        s.Quality = static_cast<int32_t>(interp);
    s.AutoWB = P.RAW_UseAutoWB();
    s.CameraWB = P.RAW_UseCameraWB();
    s.Bright = P.RAW_Bright();
    s.NoAutoBright = !P.RAW_AutoBright();
    s.SetGamma = true;
    s.Gamma = P.RAW_Gamma();
    s.ToeSlope = P.RAW_GammaToeSlope();
    s.RedScale = P.RAW_RedScale();
    s.BlueScale = P.RAW_BlueScale();
    s.FourColor = P.RAW_FourColorRGB();
    s.OutputColor = static_cast<int32_t>(P.RAW_OutputColorSpace());
    if (!P.EnableAdjustOrientation())
        s.Flip = 0;
    s.Highlight = static_cast<int32_t>(P.RAW_Highlight());
    if (HasUserWhiteBalance(P))
        for (int i = 0; i < 4; ++i)
            s.UserMul[i] = static_cast<float>(P.RAW_UserWhiteBalance(i));
    return s;
}

bool Number(const std::vector<std::string>& A, size_t& I, double& V) {
    if (I + 1 >= A.size() || !TryStrToFloat(A[I + 1], V) || !std::isfinite(V))
        return false;
    ++I;
    return true;
}

bool Integer(const std::vector<std::string>& A, size_t& I, int32_t Lo, int32_t Hi, int32_t& V) {
    double d = 0;
    if (!Number(A, I, d) || d != std::floor(d) || d < Lo || d > Hi)
        return false;
    V = static_cast<int32_t>(d);
    return true;
}

// Parses the legacy engine's argument list: its own options, -e and -i. Anything else (an
// option reading a file, an unknown word, a missing or bad number) fails.
bool ParseArguments(const std::vector<std::string>& A, TRAWSettings& S) {
    for (size_t i = 0; i < A.size(); ++i) {
        const std::string& a = A[i];
        double d = 0, e = 0;
        if (a == "par.000" || a == "par.111") {
            continue;
        } else if (a == "-6") {
            S.Bits16 = true;
        } else if (a == "-h") {
            S.HalfSize = true;
        } else if (a == "-q") {
            if (!Integer(A, i, 0, 4, S.Quality))
                return false;
        } else if (a == "-a") {
            S.AutoWB = true;
        } else if (a == "-w") {
            S.CameraWB = true;
        } else if (a == "-b") {
            if (!Number(A, i, S.Bright) || S.Bright <= 0)
                return false;
        } else if (a == "-g") {
            if (!Number(A, i, d) || !Number(A, i, e) || d <= 0)
                return false;
            S.SetGamma = true;
            S.Gamma = d;
            S.ToeSlope = e;
        } else if (a == "-C") {
            if (!Number(A, i, d) || !Number(A, i, e) || d <= 0 || e <= 0)
                return false;
            S.RedScale = d;
            S.BlueScale = e;
        } else if (a == "-f") {
            S.FourColor = true;
        } else if (a == "-o") {
            if (!Integer(A, i, 0, 5, S.OutputColor))
                return false;
        } else if (a == "-r") {
            for (float& m : S.UserMul) {
                if (!Number(A, i, d))
                    return false;
                m = static_cast<float>(d);
            }
        } else if (a == "-t") {
            if (!Integer(A, i, 0, 7, S.Flip))
                return false;
        } else if (a == "-e") {
            S.Thumbnail = true;
        } else if (a == "-i") {
            S.IdentifyOnly = true;
        } else {
            return false;
        }
    }
    return true;
}

std::string Num(double V) {
    return FloatToStr(V);
}

void ApplySettings(TRAWDecoder& R, const TRAWSettings& S) {
    libraw_output_params_t& o = R.imgdata.params;
    o.output_bps = S.Bits16 ? 16 : 8;
    o.half_size = S.HalfSize ? 1 : 0;
    o.user_qual = S.Quality;
    o.use_auto_wb = S.AutoWB ? 1 : 0;
    o.use_camera_wb = S.CameraWB ? 1 : 0;
    o.bright = static_cast<float>(S.Bright);
    o.no_auto_bright = S.NoAutoBright ? 1 : 0;
    if (S.SetGamma && S.Gamma > 0) {
        o.gamm[0] = 1.0 / S.Gamma;
        o.gamm[1] = S.ToeSlope;
    }
    o.aber[0] = S.RedScale > 0 ? 1.0 / S.RedScale : 1.0;
    o.aber[2] = S.BlueScale > 0 ? 1.0 / S.BlueScale : 1.0;
    o.four_color_rgb = S.FourColor ? 1 : 0;
    o.output_color = S.OutputColor;
    o.user_flip = S.Flip;
    o.highlight = S.Highlight;
    for (int i = 0; i < 4; ++i)
        o.user_mul[i] = S.UserMul[i];
}

// Step 9: the decoder's progress.
struct TProgressState {
    TProgressRec* Progress = nullptr;
    int32_t Calls = 0;
};

// Called inside the decoder module: nothing may be thrown out of it, so a failing progress
// handler stops the decode as an abort does.
int ProgressCallback(void* Data, enum LibRaw_progress, int, int) {
    auto* st = static_cast<TProgressState*>(Data);
    try {
        if (st->Progress->OnProgress) {
            const int32_t per = std::clamp(static_cast<int32_t>(std::trunc(st->Calls / 15.0 * 100)), 0, 100);
            st->Progress->OnProgress(st->Progress->Sender, per);
        }
    } catch (...) {
        SetAbort(*st->Progress);
        return 1;
    }
    ++st->Calls;
    return st->Progress->Aborting && *st->Progress->Aborting ? 1 : 0;
}

std::string Text(const char* P, size_t N) {
    return std::string(P, strnlen(P, N));
}

// Step 4's EXIF fields from the decoder's records.
void FillEXIF(TRAWDecoder& R, TIOParams& P) {
    const auto& id = R.imgdata.idata;
    const auto& lens = R.imgdata.lens;
    const auto& shoot = R.imgdata.shootinginfo;
    const auto& other = R.imgdata.other;
    if (P.EXIF_Make().empty())
        P.SetEXIF_Make(Text(id.make, sizeof id.make));
    if (P.EXIF_Model().empty())
        P.SetEXIF_Model(Text(id.model, sizeof id.model));
    if (P.EXIF_Software().empty())
        P.SetEXIF_Software(Text(id.software, sizeof id.software));
    if (lens.EXIF_MaxAp != 0)
        P.SetEXIF_MaxApertureValue(lens.EXIF_MaxAp);
    P.SetEXIF_LensMake(Text(lens.LensMake, sizeof lens.LensMake));
    P.SetEXIF_LensModel(Text(lens.Lens, sizeof lens.Lens));
    P.SetEXIF_LensSerialNumber(Text(lens.LensSerial, sizeof lens.LensSerial));
    P.SetEXIF_FocalLengthIn35mmFilm(lens.FocalLengthIn35mmFormat);
    P.SetEXIF_MeteringMode(shoot.MeteringMode);
    P.SetEXIF_ExposureMode(shoot.ExposureMode);
    if (shoot.ExposureProgram != -1)
        P.SetEXIF_ExposureProgram(shoot.ExposureProgram);
    P.SetEXIF_ISOSpeedRatings(0, RoundToInt32(other.iso_speed));
    if (other.shutter > 0)
        P.SetEXIF_ShutterSpeedValue(std::log2(1.0 / other.shutter));
    if (other.aperture != 0)
        P.SetEXIF_ApertureValue(other.aperture);
    P.SetEXIF_FocalLength(other.focal_len);
    if (other.timestamp > 0) {
        P.SetEXIF_DateTime2(UnixToDateTime(static_cast<int64_t>(other.timestamp)));
        P.SetEXIF_DateTimeOriginal(P.EXIF_DateTime());
        P.SetEXIF_DateTimeDigitized(P.EXIF_DateTime());
    }
    const auto& gps = other.parsed_gps;
    if (P.EXIF_GPSLatitudeDegrees() == 0) {
        P.SetEXIF_GPSLatitudeDegrees(gps.latitude[0]);
        P.SetEXIF_GPSLatitudeMinutes(gps.latitude[1]);
        P.SetEXIF_GPSLatitudeSeconds(gps.latitude[2]);
        P.SetEXIF_GPSLongitudeDegrees(gps.longitude[0]);
        P.SetEXIF_GPSLongitudeMinutes(gps.longitude[1]);
        P.SetEXIF_GPSLongitudeSeconds(gps.longitude[2]);
        P.SetEXIF_GPSTimeStampHour(gps.gpstimestamp[0]);
        P.SetEXIF_GPSTimeStampMinute(gps.gpstimestamp[1]);
        P.SetEXIF_GPSTimeStampSecond(gps.gpstimestamp[2]);
        P.SetEXIF_GPSAltitude(gps.altitude);
        auto ref = [](char c) { return c ? std::string(1, c) : std::string(); };
        P.SetEXIF_GPSAltitudeRef(ref(gps.altref));
        P.SetEXIF_GPSLatitudeRef(ref(gps.latref));
        P.SetEXIF_GPSLongitudeRef(ref(gps.longref));
        if (P.EXIF_GPSLatitudeDegrees() != 0)
            P.SetEXIF_GPSVersionID("2.2.0.0");
    }
    const std::string artist = Text(other.artist, sizeof other.artist);
    if (!artist.empty())
        P.SetEXIF_Artist(artist);
    P.CheckHasEXIFData();
}

// Step 2's metadata of the file itself.
void ReadFileMetadata(TStream& Data, TIOParams& P) {
    bool found = false;
    if (P.GetMetaData()) {
        Data.SetPosition(0);
        const int64_t at = FindEXIFInStream(Data);
        if (at >= 0) {
            Data.SetPosition(at);
            if (LoadEXIFFromTIFFStream(Data, P, false)) {
                // The EXIF reader already gives the resolution per inch (a unit of
                // centimetres is converted as it reads): no second factor here.
                P.SetDpiX(static_cast<int32_t>(std::trunc(P.EXIF_XResolution())));
                P.SetDpiY(static_cast<int32_t>(std::trunc(P.EXIF_YResolution())));
            }
            found = true;
        }
    }
    if (!found) {
        Data.SetPosition(0);
        ParseCRWHeap(Data, P);
    }
    Data.SetPosition(0);
    TRastrumIO tiff;
    if (tiff.ParamsFromStream(Data, ft::TIFF)) {
        P.IPTC_Info()->Assign(tiff.Params().IPTC_Info());
        if (!P.EXIF_HasEXIFData() && tiff.Params().EXIF_HasEXIFData())
            CopyEXIFParams(tiff.Params(), P, false);
    }
    Data.SetPosition(0);
}

// Step 7: LibRaw's flip codes as EXIF orientations (3: half turn, 5: a quarter
// counter-clockwise, 6: a quarter clockwise); 5 and 6 only for a landscape bitmap.
void OrientPreview(TRSBitmap& B, int32_t Flip) {
    if (Flip == 3)
        ApplyExifOrientation(B, 3);
    else if ((Flip == 5 || Flip == 6) && B.Width() > B.Height())
        ApplyExifOrientation(B, Flip == 5 ? 8 : 6);
}

// Decodes a JPEG result (step 5.4).
bool DecodeJPEG(const libraw_processed_image_t& Img, TRSBitmap& Bitmap, TIOParams& P, bool ExifThumbMode) {
    TMemoryStream s;
    s.WriteBuffer(Img.data, Img.data_size);
    s.SetPosition(0);
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&Bitmap);
    if (P.RAW_EmbeddedJpegLoading() == TRSRAWEmbeddedJpegLoading::rsrlScaled) {
        if (ExifThumbMode)
            io->Params().OptimizeLoadingParams(200, 150, false);
        else
            io->Params().OptimizeLoadingParams(P.RAW_EmbeddedJpegMinWidth(), P.RAW_EmbeddedJpegMinHeight(),
                                               false);
    }
    const bool ok = io->LoadFromStreamJpeg(s) && !io->Aborting();
    if (P.RAW_EmbeddedJpegLoading() == TRSRAWEmbeddedJpegLoading::rsrlScaled)
        P.SetJPEG_Scale_Used(io->Params().JPEG_Scale_Used());
    return ok;
}

// The bitmap format of a result of Bits bits and Colours colours (step 5.5): rs24RGB, rs8g or
// rs48RGB; false for any other.
bool ResultFormat(int Bits, int Colours, TRSPixelFormat& Format) {
    if (Bits == 16 && Colours == 3)
        Format = TRSPixelFormat::rs48RGB;
    else if (Bits == 8 && Colours == 3)
        Format = TRSPixelFormat::rs24RGB;
    else if (Bits == 8 && Colours == 1)
        Format = TRSPixelFormat::rs8g;
    else
        return false;
    return true;
}

// Copies a bitmap result of the decoder (a preview, or a processed image the decoder could not
// write into the bitmap's rows itself) into the bitmap.
bool CopyBitmap(const libraw_processed_image_t& Img, TRSBitmap& Bitmap) {
    TRSPixelFormat f;
    if (!ResultFormat(Img.bits, Img.colors, f))
        return false;
    const size_t row = size_t{Img.width} * Img.colors * (Img.bits / 8);
    if (Img.width == 0 || Img.height == 0 || size_t{Img.data_size} < row * Img.height)
        return false;
    if (!Bitmap.Allocate(Img.width, Img.height, f))
        return false;
    for (int32_t y = 0; y < Img.height; ++y) {
        const uint8_t* src = Img.data + row * static_cast<size_t>(y);
        auto* dst = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        if (f == TRSPixelFormat::rs24RGB) {
            for (size_t x = 0; x < Img.width; ++x) { // stored blue, green, red
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            std::memcpy(dst, src, row);
        }
    }
    return true;
}

struct TImageDeleter {
    void operator()(libraw_processed_image_t* P) const { RAWLibOrNull()->ClearMem(P); }
};
using TImage = std::unique_ptr<libraw_processed_image_t, TImageDeleter>;

// Takes the processed image into the bitmap (step 5.5). A bitmap held in one block of memory
// gets its rows from the decoder directly, blue first for rs24RGB, with the curve of the
// decoder's own writers; other storage goes through the decoder's image in memory. The
// decoder addresses rows with int offsets: an image whose rows span more is refused.
bool TakeProcessedImage(TRAWDecoder& R, TRSBitmap& Bitmap) {
    int w = 0, h = 0, colours = 0, bits = 0;
    R.get_mem_image_format(&w, &h, &colours, &bits);
    TRSPixelFormat f;
    if (w <= 0 || h <= 0 || !ResultFormat(bits, colours, f))
        return false;
    const int64_t rowBytes = int64_t{w} * colours * (bits / 8);
    if (rowBytes * h > std::numeric_limits<int>::max() || !Bitmap.Allocate(w, h, f))
        return false;
    if (Bitmap.Memory() != nullptr) {
        auto* first = static_cast<uint8_t*>(Bitmap.GetScanLine(0));
        const int64_t stride =
            h > 1 ? static_cast<uint8_t*>(Bitmap.GetScanLine(1)) - first : Bitmap.RowLen64();
        if (std::abs(stride) >= rowBytes &&
            std::abs(stride) * (h - 1) + rowBytes <= std::numeric_limits<int>::max())
            return R.copy_mem_image(first, static_cast<int>(stride), f == TRSPixelFormat::rs24RGB ? 1 : 0) ==
                   LIBRAW_SUCCESS;
    }
    int err = 0;
    TImage img(R.dcraw_make_mem_image(&err));
    return img && err == LIBRAW_SUCCESS && CopyBitmap(*img, Bitmap);
}

// The decoder's sizes against the limits, before anything is unpacked.
bool SizesAllowed(TRAWDecoder& R, int64_t FileBytes) {
    const auto& sz = R.imgdata.sizes;
    TRSImageHeader raw;
    raw.Width = sz.raw_width;
    raw.Height = sz.raw_height;
    raw.BitsPerPixel = 16;
    raw.Compression = TRSCompressionKind::ckUnbounded;
    TRSImageHeader out;
    out.Width = sz.width;
    out.Height = sz.height;
    out.BitsPerPixel = 48;
    out.Compression = TRSCompressionKind::ckUnbounded;
    if (CheckImageHeader(raw, -1).Result == TRSReadResult::irFailed ||
        CheckImageHeader(out, -1).Result == TRSReadResult::irFailed)
        return false;
    // The raw samples (up to four a pixel), the working image (four 16-bit samples a pixel)
    // and the output.
    const int64_t commits =
        int64_t{sz.raw_width} * sz.raw_height * 8 + int64_t{sz.width} * sz.height * (8 + 6);
    return commits <= std::max(kFreeBytes, kBytesPerFileByte * FileBytes);
}

// The rest of a stream as the decoder's input, read in place.
struct TStreamInput {
    TStream& Stream;
    int64_t Start;

    static int64_t Read(void* Context, int64_t Position, void* Buffer, int64_t Bytes) {
        auto* in = static_cast<TStreamInput*>(Context);
        try {
            in->Stream.SetPosition(in->Start + Position);
            return in->Stream.ReadFully(Buffer, Bytes);
        } catch (...) {
            return -1;
        }
    }
};

struct TReadState {
    bool ColourMatchRead = false;
};

// Data: the rest of the file's stream, positions from 0; the decoder reads it in place.
void ReadWithLibRaw(TStream& Data, TRSBitmap& Bitmap, TIOParams& P, bool Preview, TProgressRec& Progress,
                    const TRAWSettings& S, bool Legacy, const TReadState& State);

// Step 8: the colours of a 24-bit result matched to the camera's preview.
void MatchColours(TStream& Data, TRSBitmap& Bitmap, TIOParams& P) {
    if (P.EXIF_Bitmap() != nullptr && !P.EXIF_Bitmap()->IsEmpty()) {
        MatchColorsToReference(*P.EXIF_Bitmap(), Bitmap);
        return;
    }
    if (P.GetThumbnail() || P.RAW_GetEmbeddedJpeg())
        return;
    TRSBitmap reference;
    TIOParams copy;
    copy.Assign(P);
    copy.SetGetThumbnail(true);
    copy.SetRAW_GetExifThumbnail(false);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    const int64_t pos = Data.Position();
    TReadState st;
    st.ColourMatchRead = true;
    ReadWithLibRaw(Data, reference, copy, false, prog, NativeSettings(copy), false, st);
    Data.SetPosition(pos);
    if (!aborting && !reference.IsEmpty() && reference.PixelFormat() == TRSPixelFormat::rs24RGB)
        MatchColorsToReference(reference, Bitmap);
}

void ReadWithLibRaw(TStream& Data, TRSBitmap& Bitmap, TIOParams& P, bool Preview, TProgressRec& Progress,
                    const TRAWSettings& S, bool Legacy, const TReadState& State) {
    const int64_t bytes = Data.Size();
    auto raw = std::make_unique<TRAWDecoder>(*RAWLibOrNull(), LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    if (!Preview)
        ApplySettings(*raw, S);
    raw->imgdata.params.shot_select = static_cast<unsigned>(std::max(P.ImageIndex(), 0));
    raw->imgdata.params.max_raw_memory_mb =
        static_cast<unsigned>(std::max(kFreeBytes, kBytesPerFileByte * bytes) >> 20);
    TProgressState ps{&Progress, 0};
    raw->set_progress_handler(ProgressCallback, &ps);
    TStreamInput input{Data, 0};
    const TRsRAWSource source{&input, TStreamInput::Read, bytes};
    if (raw->open_source(source) != LIBRAW_SUCCESS) {
        SetAbort(Progress);
        return;
    }
    // Step 4.
    int w = 0, h = 0, colors = 0, bps = 0;
    raw->get_mem_image_format(&w, &h, &colors, &bps);
    const auto& sz = raw->imgdata.sizes;
    P.SetWidth(w);
    P.SetHeight(h);
    P.SetOriginalWidth(sz.raw_width);
    P.SetOriginalHeight(sz.raw_height);
    P.SetImageCount(Legacy ? 1 : static_cast<int32_t>(raw->imgdata.idata.raw_count));
    P.SetBitsPerSample(S.Bits16 && !Preview ? 16 : 8);
    P.SetSamplesPerPixel(3);
    const auto& id = raw->imgdata.idata;
    P.SetRAW_Camera(Text(id.make, sizeof id.make) + " " + Text(id.model, sizeof id.model) + " " +
                    Text(id.software, sizeof id.software));
    P.FreeColorMap();
    if (!Legacy)
        FillEXIF(*raw, P);
    if (Preview || S.IdentifyOnly)
        return;
    if (!SizesAllowed(*raw, bytes)) {
        SetAbort(Progress);
        return;
    }

    // Step 5.
    const auto& thumb = raw->imgdata.thumbnail;
    const bool wantPreview = S.Thumbnail || P.GetThumbnail() ||
                             (P.RAW_GetEmbeddedJpeg() && thumb.twidth >= P.RAW_EmbeddedJpegMinWidth() &&
                              thumb.theight >= P.RAW_EmbeddedJpegMinHeight());
    bool previewUsed = false;
    if (wantPreview) {
        TRSImageHeader th;
        th.Width = thumb.twidth;
        th.Height = thumb.theight;
        th.BitsPerPixel = 24;
        th.Compression = TRSCompressionKind::ckUnbounded;
        previewUsed = CheckImageHeader(th, -1).Result != TRSReadResult::irFailed &&
                      thumb.tlength <= static_cast<uint64_t>(bytes) && raw->unpack_thumb() == LIBRAW_SUCCESS;
    }
    if (State.ColourMatchRead && !previewUsed)
        return;
    if (S.Thumbnail && !previewUsed) {
        SetAbort(Progress);
        return;
    }
    if (!previewUsed) {
        // The library's parallel steps follow the processing-thread rule of every whole-image
        // operation, so a caller that asks for one thread gets one.
        const libraw_image_sizes_t& sz = raw->imgdata.sizes;
        raw->set_threads(GetProcessingThreadCount(
            static_cast<int32_t>(std::min<int64_t>(int64_t{sz.raw_width} * sz.raw_height, INT32_MAX)), 1));
        if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
            SetAbort(Progress);
            return;
        }
        // From here on the output needs only the decoder's working image: the raw samples
        // go before the bitmap is made.
        raw->release_input();
        if (!TakeProcessedImage(*raw, Bitmap)) {
            SetAbort(Progress);
            return;
        }
        raw.reset();
        P.SetWidth(Bitmap.Width());
        P.SetHeight(Bitmap.Height());
        if (P.RAW_AutoAdjustColors() && Bitmap.PixelFormat() == TRSPixelFormat::rs24RGB &&
            (!Legacy || P.EXIF_Bitmap() != nullptr))
            MatchColours(Data, Bitmap, P);
        return;
    }
    int err = 0;
    TImage img(raw->dcraw_make_mem_thumb(&err));
    if (!img || err != LIBRAW_SUCCESS) {
        SetAbort(Progress);
        return;
    }
    const int32_t flip = raw->imgdata.sizes.flip;
    if (img->type == LIBRAW_IMAGE_JPEG) {
        if (!DecodeJPEG(*img, Bitmap, P, false)) {
            SetAbort(Progress);
            return;
        }
        if (P.EnableAdjustOrientation())
            OrientPreview(Bitmap, flip);
        return;
    }
    if (!CopyBitmap(*img, Bitmap)) {
        SetAbort(Progress);
        return;
    }
    img.reset();
    raw.reset();
    P.SetWidth(Bitmap.Width());
    P.SetHeight(Bitmap.Height());
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs48RGB && P.EnableAdjustOrientation())
        OrientPreview(Bitmap, flip);
}

void ReadEngine(TStream& Stream, TRSBitmap& Bitmap, TIOParams& P, bool Preview, TProgressRec& Progress,
                bool Legacy) {
    // Step 1: the EXIF thumbnail mode.
    if (P.RAW_GetExifThumbnail()) {
        if (P.EXIF_Bitmap() != nullptr)
            P.EXIF_Bitmap()->FreeImage(true);
        const int64_t start = Stream.Position();
        P.SetRAW_GetExifThumbnail(false);
        ReadEngine(Stream, Bitmap, P, true, Progress, Legacy);
        P.SetRAW_GetExifThumbnail(true);
        Stream.SetPosition(start);
        if (P.EXIF_Bitmap() != nullptr && !P.EXIF_Bitmap()->IsEmpty()) {
            Bitmap.Assign(P.EXIF_Bitmap());
            if (!Legacy && P.EnableAdjustOrientation())
                ApplyExifOrientation(Bitmap, P.EXIF_Orientation());
            return;
        }
        if (Legacy) {
            const std::string extra = P.RAW_ExtraParams();
            P.SetRAW_ExtraParams("-e");
            bool aborted = false;
            TProgressRec inner = Progress;
            inner.Aborting = &aborted;
            ReadEngine(Stream, Bitmap, P, Preview, inner, true);
            P.SetRAW_ExtraParams(extra);
            if (!aborted)
                return;
            Stream.SetPosition(start);
        }
    }
    // Step 2: the rest of the stream, read in place (positions from 0).
    TRSBufferedReadStream view(Stream, kViewBuffer, true);
    if (Progress.Aborting)
        *Progress.Aborting = false;
    ReadFileMetadata(view, P);
    TRAWSettings s;
    if (Legacy) {
        if (!ParseArguments(RAWLegacyArguments(P, Preview), s)) {
            SetAbort(Progress);
            return;
        }
    } else {
        s = NativeSettings(P);
    }
    ReadWithLibRaw(view, Bitmap, P, Preview, Progress, s, Legacy, TReadState{});
}

} // namespace

std::vector<std::string> RAWLegacyArguments(const TIOParams& P, bool Preview) {
    std::vector<std::string> a{"par.000"};
    if (Preview) {
        a.push_back("-i");
    } else {
        if (P.NativePixelFormat())
            a.push_back("-6");
        if (P.RAW_HalfSize())
            a.push_back("-h");
        if (P.RAW_QuickInterpolate())
            a.insert(a.end(), {"-q", "0"});
        if (P.RAW_UseAutoWB())
            a.push_back("-a");
        if (P.RAW_UseCameraWB())
            a.push_back("-w");
        if (P.RAW_Bright() != 1)
            a.insert(a.end(), {"-b", Num(P.RAW_Bright())});
        if (P.RAW_Gamma() != 2.222)
            a.insert(a.end(), {"-g", Num(P.RAW_Gamma()), "4.5"});
        if (P.RAW_RedScale() != 1 || P.RAW_BlueScale() != 1)
            a.insert(a.end(), {"-C", Num(P.RAW_RedScale()), Num(P.RAW_BlueScale())});
        if (P.RAW_FourColorRGB())
            a.push_back("-f");
        if (P.RAW_OutputColorSpace() != TRSRAWOutputColorSpace::rsrcsSRGB)
            a.insert(a.end(), {"-o", std::to_string(static_cast<int32_t>(P.RAW_OutputColorSpace()))});
        if (HasUserWhiteBalance(P)) {
            a.push_back("-r");
            for (int i = 0; i < 4; ++i)
                a.push_back(Num(P.RAW_UserWhiteBalance(i)));
        }
        if (!P.EnableAdjustOrientation())
            a.insert(a.end(), {"-t", "0"});
    }
    std::istringstream words(P.RAW_ExtraParams());
    for (std::string w; words >> w;)
        a.push_back(w);
    a.push_back("par.111");
    return a;
}

void ReadRAWStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, bool Preview,
                   TProgressRec& Progress) {
    const TRSImagingEngine engine = ActiveCameraRawEngine();
    const bool ours = engine == TRSImagingEngine::rsenNative || engine == TRSImagingEngine::rsenLegacy;
    if (!ours && engine != TRSImagingEngine::rsenDLL)
        return;
    // The plug-in library is not in this build; both of our engines decode through the
    // decoder module, without which the library is missing as well.
    if (!ours)
        throw ERSRAWException(SRequiredLibraryFile(GetGlobalSettings()->RastrumVersion().RSLibVersionStr));
    if (!RAWLibOrNull())
        throw EOwnModuleMissingAs<ERSRAWException>(MissingOwnModuleText(kRAWModuleFile));
    try {
        ReadEngine(Stream, Bitmap, Params, Preview, Progress, engine == TRSImagingEngine::rsenLegacy);
    } catch (const std::bad_alloc&) {
        SetAbort(Progress);
    }
}

bool IsCameraRAWStream(TStream& Stream) {
    const TRSImagingEngine engine = ActiveCameraRawEngine();
    if (engine == TRSImagingEngine::rsenDLL)
        return false;
    if (engine != TRSImagingEngine::rsenNative && engine != TRSImagingEngine::rsenLegacy)
        return false;
    // The test asks the decoder, whose module is opened here: without it no data is RAW.
    const TRsRAWTable* lib = RAWLibOrNull();
    if (!lib)
        return false;
    const int64_t pos = Stream.Position();
    bool result = false;
    try {
        // The decoder reads the file's parameters from the stream itself: a test copies
        // nothing.
        TStreamInput input{Stream, pos};
        const TRsRAWSource source{&input, TStreamInput::Read, std::max<int64_t>(Stream.Size() - pos, 0)};
        auto raw = std::make_unique<TRAWDecoder>(*lib, LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
        result = source.Size > 0 && raw->open_source(source) == LIBRAW_SUCCESS &&
                 raw->imgdata.sizes.width != 0 && raw->imgdata.sizes.height != 0;
    } catch (...) {
        result = false;
    }
    Stream.SetPosition(pos);
    return result;
}

void RegisterCameraRAWCodec() {
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, bool Preview, TRSCodecReadArgs&) {
        ReadRAWStream(S, B, P, Preview, Pr);
    };
    RegisterIOCodec(ft::RAW, std::move(c));
    SetRAWStreamTest(IsCameraRAWStream);
}

void UnregisterCameraRAWCodec() {
    UnregisterIOCodec(ft::RAW);
    SetRAWStreamTest(nullptr);
}

} // namespace rs
