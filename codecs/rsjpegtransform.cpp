#include "rsjpegtransform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "rastrumio.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsjpegfilt.h"
#include "rsjpegmarkers.h"
#include "rsmessages.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "safesave.h"

namespace rs {

namespace {

// The thumbnail box of a refreshed EXIF block.
constexpr int32_t kThumbnailBox = 160;

// Crop values of an inclusive rectangle: offsets from 0, sizes 0 when empty.
void CropValues(const TRect& R, uint32_t& X, uint32_t& Y, uint32_t& W, uint32_t& H) {
    X = static_cast<uint32_t>(std::max(R.Left, 0));
    Y = static_cast<uint32_t>(std::max(R.Top, 0));
    const int64_t w = static_cast<int64_t>(R.Right) - std::max(R.Left, 0) + 1;
    const int64_t h = static_cast<int64_t>(R.Bottom) - std::max(R.Top, 0) + 1;
    W = w > 0 ? static_cast<uint32_t>(std::min<int64_t>(w, UINT32_MAX)) : 0;
    H = h > 0 ? static_cast<uint32_t>(std::min<int64_t>(h, UINT32_MAX)) : 0;
}

// Refreshes the EXIF block of the transformed JPEG in Jpeg (from position 0) and writes the
// result to Out; false when the block cannot be refreshed.
bool RefreshEXIF(TMemoryStream& Jpeg, TStream& Out, int32_t Transform) {
    TRastrumIO io;
    TIOParams& params = io.Params();
    params.OptimizeLoadingParams(kThumbnailBox, kThumbnailBox, false);
    Jpeg.SetPosition(0);
    if (!io.LoadFromStream(Jpeg, 0) || io.Aborting())
        return false;
    if (Transform != 1)
        params.SetEXIF_Orientation(1);
    // Stated pixel dimensions follow the turned or cropped image.
    if (params.EXIF_ExifImageWidth() > 0 && params.EXIF_ExifImageHeight() > 0 && params.OriginalWidth() > 0 &&
        params.OriginalHeight() > 0) {
        params.SetEXIF_ExifImageWidth(params.OriginalWidth());
        params.SetEXIF_ExifImageHeight(params.OriginalHeight());
    }
    params.UpdateEXIFThumbnail(kThumbnailBox, kThumbnailBox, TResampleFilter::rfTriangle, true);
    bool aborting = false;
    TProgressRec progress;
    SetupProgressAbortOnly(aborting, true, progress);
    TMemoryStream injected;
    Jpeg.SetPosition(0);
    if (InjectJPEGEXIFStream(Jpeg, injected, params, progress)) {
        injected.SaveToStream(Out);
        return true;
    }
    // Nowhere to put a block (no APP0 or APP1) is fine when there is none to put.
    if (params.EXIF_HasEXIFData())
        return false;
    Jpeg.SaveToStream(Out);
    return true;
}

// The image the header declares, against the limits of every reader and the data left.
bool HeaderFits(TRSGenericJPEG& Engine, int64_t BytesLeft) {
    int32_t samples = 4;
    switch (Engine.Decomp_GetJpegColorSpace()) {
    case RSJ_COLOR_SPACE::RSJCS_GRAYSCALE:
        samples = 1;
        break;
    case RSJ_COLOR_SPACE::RSJCS_RGB:
    case RSJ_COLOR_SPACE::RSJCS_YCbCr:
        samples = 3;
        break;
    default:
        break;
    }
    TRSImageHeader header;
    header.Width = Engine.Decomp_GetImageWidth();
    header.Height = Engine.Decomp_GetImageHeight();
    header.BitsPerPixel = 8 * samples;
    header.Compression = TRSCompressionKind::ckJPEG;
    return CheckImageHeader(header, BytesLeft).Result != TRSReadResult::irFailed;
}

bool SameFile(int Fd, const std::string& Name) {
    struct stat a {
    }, b{};
    return ::fstat(Fd, &a) == 0 && ::stat(Name.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool TransformFile(const std::string& SourceName, const std::string& DestName, uint8_t Transform,
                   bool GrayScale, uint8_t CopyMarkers, const TRect& CropRect, bool UpdateEXIF,
                   bool ReplaceReadOnly) {
    std::unique_ptr<TRSWideFileStream> source;
    try {
        source = std::make_unique<TRSWideFileStream>(SourceName, fmOpenRead | fmShareDenyWrite);
    } catch (const EStreamError&) {
        return false;
    }
    // The source may be the target: it is read whole before the save puts anything in place.
    TSafeSaveFile save;
    if (!BeginSafeSave(DestName, save, ReplaceReadOnly))
        return false;
    struct TCloser {
        TSafeSaveFile& S;
        ~TCloser() {
            if (S.Pending)
                AbandonSafeSave(S);
            if (S.Handle >= 0)
                ::close(S.Handle);
        }
    } closer{save};
    if (save.InPlace && SameFile(source->Handle(), save.Target))
        return false; // a device read and rewritten at once
    bool ok = false;
    {
        THandleStream dest(save.Handle, false);
        ok = TransformJpegStream(*source, dest, Transform, GrayScale, CopyMarkers, CropRect, UpdateEXIF);
    }
    if (!ok)
        return false;
    return FinishSafeSave(save) == 0;
}

} // namespace

void JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TProgressRec& Progress, int32_t Transform,
                           bool GrayScale, int32_t CopyMarkers, const TRect& CropRect, bool UpdateEXIF) {
    bool ownFlag = false;
    pboolean aborting = Progress.Aborting ? Progress.Aborting : &ownFlag;
    // A stream that cannot seek (a pipe) is read into memory first: the start search and
    // the EOI walk look ahead and come back.
    TMemoryStream staged;
    TStream* input = &InStream;
    int64_t start = -1, bytesLeft = -1;
    try {
        if (InStream.Size() < 0) {
            std::vector<uint8_t> chunk(65536);
            for (int64_t got; (got = InStream.Read(chunk.data(), static_cast<int64_t>(chunk.size()))) > 0;)
                staged.WriteBuffer(chunk.data(), got);
            staged.SetPosition(0);
            input = &staged;
        }
        start = FindJPEGStart(*input, true);
        if (start >= 0) {
            input->SetPosition(start);
            bytesLeft = input->Size() - start;
        }
    } catch (const EStreamError&) {
        start = -1;
    }
    // A JPEG cut short between two scans decodes without a single warning: only its
    // missing EOI tells.
    if (start < 0 || !JPEGHasEOI(*input)) {
        *aborting = true;
        return;
    }
    TStream& InData = *input;

    uint32_t cropX = 0, cropY = 0, cropW = 0, cropH = 0;
    CropValues(CropRect, cropX, cropY, cropW, cropH);
    std::unique_ptr<TRSGenericJPEG> engine = CreateJPEGEngine(true);
    TMemoryStream buffered;
    TStream& output = UpdateEXIF ? static_cast<TStream&>(buffered) : OutStream;

    struct TCleanup {
        TRSGenericJPEG& E;
        ~TCleanup() {
            E.FreeTransformOption();
            E.Decomp_DestroyDecompress(); // nothing when already destroyed
            E.Comp_DestroyCompress();
            E.Decomp_CleanupReadStream();
            E.Comp_CleanupWriteStream();
            E.FreeErrorManager();
            E.Decomp_FreeDecompStruct();
            E.Comp_FreeCompStruct();
        }
    };
    {
        // Missing external library: raised to the caller from the Alloc operations.
        engine->Decomp_AllocDecompStruct();
        TCleanup cleanup{*engine};
        engine->Comp_AllocCompStruct();
        engine->CreateErrorManager(aborting);
        engine->Decomp_SetErrorManager();
        engine->Comp_SetErrorManager();
        try {
            engine->Decomp_CreateDecompress();
            engine->Decomp_SetupReadStream(&InData, aborting);
            engine->Comp_CreateCompress();
            engine->CreateTransformOption(Transform, true, GrayScale, cropX, cropY, cropW, cropH);
            engine->Comp_SetupWriteStream(&output, aborting);
        } catch (const std::exception&) {
            *aborting = true;
        }
        if (!*aborting) {
            try {
                engine->JCopyMarkersSetup(CopyMarkers);
                engine->Decomp_ReadHeader(true);
                // Nothing is allocated for the coefficients before the declared size has
                // been checked against the data there are.
                if (!HeaderFits(*engine, bytesLeft))
                    throw ERSJpegException(SJpegImageTooLarge());
                engine->JTransformRequestWorkspace();
                void* source = engine->ReadCoefficients();
                engine->CopyCritialParameters();
                void* dest = engine->JTransformAdjustParameters(source);
                engine->WriteCoefficients(dest);
                engine->JCopyMarkersExecute(CopyMarkers);
                engine->JTransformExecuteTransformation(source);
                if (!*aborting)
                    engine->Comp_FinishCompress();
                engine->Comp_DestroyCompress();
                engine->Decomp_FinishDecompress();
                engine->Decomp_DestroyDecompress();
            } catch (const std::exception&) {
                *aborting = true;
            }
        }
    }

    if (UpdateEXIF && !*aborting) {
        try {
            if (!RefreshEXIF(buffered, OutStream, Transform))
                *aborting = true;
        } catch (const std::exception&) {
            *aborting = true;
        }
    }
}

bool TransformJpegStream(TStream& Source, TStream& Dest, uint8_t Transform, bool GrayScale,
                         uint8_t CopyMarkers, const TRect& CropRect, bool UpdateEXIF) {
    bool aborting = false;
    TProgressRec progress;
    SetupProgressAbortOnly(aborting, true, progress);
    JPEGLosslessTransform(Source, Dest, progress, Transform, GrayScale, CopyMarkers, CropRect, UpdateEXIF);
    return !aborting;
}

bool TransformJpegFileToFile(const std::string& SourceName, const std::string& DestName, uint8_t Transform,
                             bool GrayScale, uint8_t CopyMarkers, const TRect& CropRect, bool UpdateEXIF) {
    return TransformFile(SourceName, DestName, Transform, GrayScale, CopyMarkers, CropRect, UpdateEXIF,
                         false);
}

bool JpegFileIsReadOnly(const std::string& FileName) {
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0)
        return false;
    return (st.st_mode & S_IWUSR) == 0 || ::access(FileName.c_str(), W_OK) != 0;
}

bool TransformJpegFile(const std::string& FileName, uint8_t Transform, bool GrayScale, uint8_t CopyMarkers,
                       const TRect& CropRect, bool UpdateEXIF, bool AllowReadOnly) {
    const bool readOnly = JpegFileIsReadOnly(FileName);
    if (readOnly && !AllowReadOnly)
        return false;
    return TransformFile(FileName, FileName, Transform, GrayScale, CopyMarkers, CropRect, UpdateEXIF,
                         readOnly);
}

} // namespace rs
