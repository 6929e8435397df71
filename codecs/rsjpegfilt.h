#pragma once
// The JPEG engine: one operation per call of the JPEG library, so the reader, the writer and
// the lossless transforms drive the library in its usual calling order without knowing
// which engine serves them.
//
// `TRSNativeJPEG` runs over the JPEG library linked into the codecs (libjpeg-turbo's
// libjpeg interface). `TRSLibJPEG` would forward to the external codec library; that
// library does not exist on this platform, so choosing it raises `ERSJpegException` with the
// library-missing message before anything is touched.
//
// Errors: a fatal library error sets the caller's abort flag and raises `ERSJpegException`
// from the engine operation that made the call (never from inside the library's frames).
// Warnings (corrupt data the library decodes past) only count.
#include <cstdint>
#include <memory>
#include <string>

#include "classes.h"
#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

// The library's colour-space codes.
enum class RSJ_COLOR_SPACE : uint8_t {
    RSJCS_UNKNOWN = 0,
    RSJCS_GRAYSCALE = 1,
    RSJCS_RGB = 2,
    RSJCS_YCbCr = 3,
    RSJCS_CMYK = 4,
    RSJCS_YCCK = 5
};

// The library's DCT methods.
enum class RSJ_DCT_METHOD : uint8_t { RSJDCT_ISLOW = 0, RSJDCT_IFAST = 1, RSJDCT_FLOAT = 2 };

// Fatal JPEG library errors and the missing external library.
class ERSJpegException : public Exception {
  public:
    using Exception::Exception;
};

// The message of a missing external codec library.
std::string JpegLibraryMissingMessage();

// The abstract engine. Pointers are the library's own records (row pointer arrays,
// coefficient arrays, marker data) passed through untyped so this header stays free of the
// library's headers.
class TRSGenericJPEG : public TObject {
  public:
    ~TRSGenericJPEG() override = default;

    // Decompression record and error manager.
    virtual void Decomp_AllocDecompStruct() = 0;
    virtual void Decomp_FreeDecompStruct() = 0;
    virtual void CreateErrorManager(pboolean aborting) = 0;
    virtual void FreeErrorManager() = 0;
    virtual void Decomp_SetErrorManager() = 0;
    virtual void DisableAbortings() = 0;
    virtual int32_t GetNumWarnings() = 0;
    virtual int32_t GetErrMsgCode() = 0;
    virtual void Decomp_CreateDecompress() = 0;
    virtual void Decomp_DestroyDecompress() = 0;
    virtual void Decomp_SetupReadStream(TStream* stream, pboolean aborting) = 0;
    virtual void Decomp_CleanupReadStream() = 0;
    virtual void Decomp_ReadHeader(bool requireImage) = 0;
    virtual void Decomp_SaveMarkers(int32_t markerCode, uint32_t lengthLimit) = 0;
    virtual void Decomp_StartDecompress() = 0;
    virtual int32_t Decomp_GetOutputWidth() = 0;
    virtual int32_t Decomp_GetOutputHeight() = 0;
    virtual int32_t Decomp_GetOutputComponents() = 0;
    virtual int32_t Decomp_GetOutputScanline() = 0;
    virtual uint32_t Decomp_ReadScanlines(void* scanlines, uint32_t max_lines) = 0;
    virtual void Decomp_FinishDecompress() = 0;
    virtual void Decomp_SetOutColorSpace(RSJ_COLOR_SPACE cs) = 0;
    virtual RSJ_COLOR_SPACE Decomp_GetOutColorSpace() = 0;
    virtual RSJ_COLOR_SPACE Decomp_GetJpegColorSpace() = 0;
    virtual void Decomp_SetDCTMethod(RSJ_DCT_METHOD method) = 0;
    virtual uint8_t Decomp_GetDensityUnit() = 0;
    virtual uint16_t Decomp_GetXDensity() = 0;
    virtual uint16_t Decomp_GetYDensity() = 0;
    virtual bool Decomp_GetProgressiveMode() = 0;
    virtual uint32_t Decomp_GetImageWidth() = 0;
    virtual uint32_t Decomp_GetImageHeight() = 0;
    virtual void Decomp_SetScale(uint32_t num, uint32_t den) = 0;
    // Chroma upsampling: smooth (the default) or by repeating each sample.
    virtual void Decomp_SetFancyUpsampling(bool) {}
    // RGB rows (Decomp_SetOutColorSpace and Comp_SetInColorSpace with RSJCS_RGB) in a
    // file's R, G, B order instead of the bitmaps' B, G, R (the default); set it before
    // the colour space.
    virtual void SetRGBRowsRedFirst(bool) {}
    // Saved markers: the list starts at the first saved marker.
    virtual void Decomp_GetMarkerList() = 0;
    virtual uint8_t GetMarkerID() = 0;
    virtual void* GetMarkerData() = 0;
    virtual uint32_t GetMarkerLength() = 0;
    virtual void GetMarkerNext() = 0;
    virtual bool HasMarkers() = 0;
    // Compression.
    virtual void Comp_AllocCompStruct() = 0;
    virtual void Comp_FreeCompStruct() = 0;
    virtual void Comp_SetErrorManager() = 0;
    virtual void Comp_CreateCompress() = 0;
    virtual void Comp_DestroyCompress() = 0;
    virtual void Comp_SetupWriteStream(TStream* stream, pboolean aborting) = 0;
    virtual void Comp_CleanupWriteStream() = 0;
    virtual void Comp_SetImageWidth(int32_t value) = 0;
    virtual void Comp_SetImageHeight(int32_t value) = 0;
    virtual void Comp_SetInputComponents(int32_t value) = 0;
    virtual void Comp_SetInColorSpace(RSJ_COLOR_SPACE cs) = 0;
    virtual void Comp_SetColorSpace(RSJ_COLOR_SPACE cs) = 0;
    virtual void Comp_SetDefaults() = 0;
    virtual void Comp_SetDensityUnit(uint8_t value) = 0;
    virtual void Comp_SetXDensity(uint16_t value) = 0;
    virtual void Comp_SetYDensity(uint16_t value) = 0;
    virtual void Comp_SetDCTMethod(RSJ_DCT_METHOD method) = 0;
    virtual void Comp_SetOptimizeCoding(bool value) = 0;
    virtual void Comp_SetSmoothingFactor(int32_t value) = 0;
    virtual void Comp_SetQuality(int32_t quality, bool baseline) = 0;
    virtual void Comp_SetSampleFactor(int32_t componentIndex, int32_t H, int32_t V) = 0;
    virtual void Comp_SetWriteJFIFHeader(bool value) = 0;
    virtual void Comp_SimpleProgression() = 0;
    virtual void Comp_StartCompress(bool writeAllTables) = 0;
    virtual void Comp_WriteMarker(int32_t markerID, const void* markerPtr, uint32_t markerLength) = 0;
    virtual uint32_t Comp_GetNextScanlineIndex() = 0;
    virtual uint32_t Comp_WriteScanlines(void* scanlines, uint32_t maxLines) = 0;
    virtual void Comp_FinishCompress() = 0;
    // Lossless transforms.
    virtual void JCopyMarkersSetup(int32_t option) = 0;
    virtual void CreateTransformOption(int32_t transform, bool trim, bool forceGrayscale, uint32_t xoffs,
                                       uint32_t yoffs, uint32_t newWidth, uint32_t newHeight) = 0;
    virtual void FreeTransformOption() = 0;
    virtual void JTransformRequestWorkspace() = 0;
    virtual void* ReadCoefficients() = 0;
    virtual void CopyCritialParameters() = 0;
    virtual void* JTransformAdjustParameters(void* sourceCoefArrays) = 0;
    virtual void WriteCoefficients(void* destCoefArrays) = 0;
    virtual void JCopyMarkersExecute(int32_t copyOption) = 0;
    virtual void JTransformExecuteTransformation(void* sourceCoefArrays) = 0;
};

// The engine a JPEG read, write or transform uses with the active engine setting
// (`ActiveJPEGEngine`): ForTransform selects the lossless transform's column of the choice.
// Creating the external-library engine raises ERSJpegException (library missing) from its
// first Alloc operation, not here.
std::unique_ptr<TRSGenericJPEG> CreateJPEGEngine(bool ForTransform);

} // namespace rs
