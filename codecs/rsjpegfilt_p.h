#pragma once
// Private to the codecs: the engine over the linked JPEG library and the external-library
// engine. Only codecs/*.cpp include this header (it brings in jpeglib.h).
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <string>

#include <jpeglib.h>

#include "rsjpegfilt.h"

namespace rs {

struct TRSJPEGTransformInfo; // the lossless transform's option record (rsjpegtransform_p.h)

// The error manager: the library's record with its routines replaced, the caller's abort
// flag, and the jump target of the engine operation that is calling the library. The exit
// routine never returns: it jumps back to that operation, which raises ERSJpegException
// once the library's frames are gone.
struct TRSJPEGErrorMgr {
    jpeg_error_mgr pub{};
    pboolean aborting = nullptr;
    std::jmp_buf jump{};
    bool jumpSet = false; // false: no engine operation is calling the library
};

// The engine over the linked library.
class TRSNativeJPEG : public TRSGenericJPEG {
  public:
    TRSNativeJPEG() = default;
    ~TRSNativeJPEG() override;
    TRSNativeJPEG(const TRSNativeJPEG&) = delete;
    TRSNativeJPEG& operator=(const TRSNativeJPEG&) = delete;

    void Decomp_AllocDecompStruct() override;
    void Decomp_FreeDecompStruct() override;
    void CreateErrorManager(pboolean aborting) override;
    void FreeErrorManager() override;
    void Decomp_SetErrorManager() override;
    void DisableAbortings() override;
    int32_t GetNumWarnings() override;
    int32_t GetErrMsgCode() override;
    void Decomp_CreateDecompress() override;
    void Decomp_DestroyDecompress() override;
    void Decomp_SetupReadStream(TStream* stream, pboolean aborting) override;
    void Decomp_CleanupReadStream() override;
    void Decomp_ReadHeader(bool requireImage) override;
    void Decomp_SaveMarkers(int32_t markerCode, uint32_t lengthLimit) override;
    void Decomp_StartDecompress() override;
    int32_t Decomp_GetOutputWidth() override;
    int32_t Decomp_GetOutputHeight() override;
    int32_t Decomp_GetOutputComponents() override;
    int32_t Decomp_GetOutputScanline() override;
    uint32_t Decomp_ReadScanlines(void* scanlines, uint32_t max_lines) override;
    void Decomp_FinishDecompress() override;
    void Decomp_SetOutColorSpace(RSJ_COLOR_SPACE cs) override;
    void SetRGBRowsRedFirst(bool RedFirst) override { rgbRedFirst = RedFirst; }
    RSJ_COLOR_SPACE Decomp_GetOutColorSpace() override;
    RSJ_COLOR_SPACE Decomp_GetJpegColorSpace() override;
    void Decomp_SetDCTMethod(RSJ_DCT_METHOD method) override;
    uint8_t Decomp_GetDensityUnit() override;
    uint16_t Decomp_GetXDensity() override;
    uint16_t Decomp_GetYDensity() override;
    bool Decomp_GetProgressiveMode() override;
    uint32_t Decomp_GetImageWidth() override;
    uint32_t Decomp_GetImageHeight() override;
    void Decomp_SetScale(uint32_t num, uint32_t den) override;
    void Decomp_SetFancyUpsampling(bool on) override;
    void Decomp_GetMarkerList() override;
    uint8_t GetMarkerID() override;
    void* GetMarkerData() override;
    uint32_t GetMarkerLength() override;
    void GetMarkerNext() override;
    bool HasMarkers() override;
    void Comp_AllocCompStruct() override;
    void Comp_FreeCompStruct() override;
    void Comp_SetErrorManager() override;
    void Comp_CreateCompress() override;
    void Comp_DestroyCompress() override;
    void Comp_SetupWriteStream(TStream* stream, pboolean aborting) override;
    void Comp_CleanupWriteStream() override;
    void Comp_SetImageWidth(int32_t value) override;
    void Comp_SetImageHeight(int32_t value) override;
    void Comp_SetInputComponents(int32_t value) override;
    void Comp_SetInColorSpace(RSJ_COLOR_SPACE cs) override;
    void Comp_SetColorSpace(RSJ_COLOR_SPACE cs) override;
    void Comp_SetDefaults() override;
    void Comp_SetDensityUnit(uint8_t value) override;
    void Comp_SetXDensity(uint16_t value) override;
    void Comp_SetYDensity(uint16_t value) override;
    void Comp_SetDCTMethod(RSJ_DCT_METHOD method) override;
    void Comp_SetOptimizeCoding(bool value) override;
    void Comp_SetSmoothingFactor(int32_t value) override;
    void Comp_SetQuality(int32_t quality, bool baseline) override;
    void Comp_SetSampleFactor(int32_t componentIndex, int32_t H, int32_t V) override;
    void Comp_SetWriteJFIFHeader(bool value) override;
    void Comp_SimpleProgression() override;
    void Comp_StartCompress(bool writeAllTables) override;
    void Comp_WriteMarker(int32_t markerID, const void* markerPtr, uint32_t markerLength) override;
    uint32_t Comp_GetNextScanlineIndex() override;
    uint32_t Comp_WriteScanlines(void* scanlines, uint32_t maxLines) override;
    void Comp_FinishCompress() override;
    // The lossless transform operations live in rsjpegfilt_transform.cpp.
    void JCopyMarkersSetup(int32_t option) override;
    void CreateTransformOption(int32_t transform, bool trim, bool forceGrayscale, uint32_t xoffs,
                               uint32_t yoffs, uint32_t newWidth, uint32_t newHeight) override;
    void FreeTransformOption() override;
    void JTransformRequestWorkspace() override;
    void* ReadCoefficients() override;
    void CopyCritialParameters() override;
    void* JTransformAdjustParameters(void* sourceCoefArrays) override;
    void WriteCoefficients(void* destCoefArrays) override;
    void JCopyMarkersExecute(int32_t copyOption) override;
    void JTransformExecuteTransformation(void* sourceCoefArrays) override;

    // Runs LibraryCall (a lambda that only calls the library and holds no object with a destructor)
    // with the error manager's jump target set in this frame. A fatal library error jumps
    // back here; the record is aborted and ERSJpegException raised with the message text
    // (code 67, too few rows, raises nothing: the record is aborted instead of finished).
    // j_common_ptr: the record the call works on.
    template <class F> void Guarded(j_common_ptr record, F&& LibraryCall);

    jpeg_decompress_struct* dinfo = nullptr;
    jpeg_progress_mgr scanLimit{}; // ends a decode whose file holds too many scans
    TRSJPEGErrorMgr* jerr = nullptr;
    jpeg_saved_marker_ptr markers = nullptr;
    jpeg_compress_struct* cinfo = nullptr;
    TRSJPEGTransformInfo* transformoption = nullptr;
    bool rgbRedFirst = false; // RGB rows in R, G, B order (SetRGBRowsRedFirst)

  private:
    // Aborts the record and raises ERSJpegException; returns only for the too-few-rows
    // message.
    void RaiseLibraryError(j_common_ptr record);
};

template <class F> void TRSNativeJPEG::Guarded(j_common_ptr record, F&& LibraryCall) {
    if (jerr == nullptr) {
        LibraryCall();
        return;
    }
    const bool outer = !jerr->jumpSet;
    if (outer) {
        if (setjmp(jerr->jump) != 0) {
            jerr->jumpSet = false;
            RaiseLibraryError(record);
            return; // too few rows: the record was aborted, no error
        }
        jerr->jumpSet = true;
    }
    LibraryCall();
    if (outer)
        jerr->jumpSet = false;
}

// The external-library engine: the library does not exist here, so every Alloc operation
// raises the library-missing ERSJpegException and the rest do nothing.
class TRSLibJPEG : public TRSGenericJPEG {
  public:
    void Decomp_AllocDecompStruct() override;
    void Decomp_FreeDecompStruct() override {}
    void CreateErrorManager(pboolean) override {}
    void FreeErrorManager() override {}
    void Decomp_SetErrorManager() override {}
    void DisableAbortings() override {}
    int32_t GetNumWarnings() override { return 0; }
    int32_t GetErrMsgCode() override { return 0; }
    void Decomp_CreateDecompress() override {}
    void Decomp_DestroyDecompress() override {}
    void Decomp_SetupReadStream(TStream*, pboolean) override {}
    void Decomp_CleanupReadStream() override {}
    void Decomp_ReadHeader(bool) override {}
    void Decomp_SaveMarkers(int32_t, uint32_t) override {}
    void Decomp_StartDecompress() override {}
    int32_t Decomp_GetOutputWidth() override { return 0; }
    int32_t Decomp_GetOutputHeight() override { return 0; }
    int32_t Decomp_GetOutputComponents() override { return 0; }
    int32_t Decomp_GetOutputScanline() override { return 0; }
    uint32_t Decomp_ReadScanlines(void*, uint32_t) override { return 0; }
    void Decomp_FinishDecompress() override {}
    void Decomp_SetOutColorSpace(RSJ_COLOR_SPACE) override {}
    RSJ_COLOR_SPACE Decomp_GetOutColorSpace() override { return RSJ_COLOR_SPACE::RSJCS_UNKNOWN; }
    RSJ_COLOR_SPACE Decomp_GetJpegColorSpace() override { return RSJ_COLOR_SPACE::RSJCS_UNKNOWN; }
    void Decomp_SetDCTMethod(RSJ_DCT_METHOD) override {}
    uint8_t Decomp_GetDensityUnit() override { return 0; }
    uint16_t Decomp_GetXDensity() override { return 0; }
    uint16_t Decomp_GetYDensity() override { return 0; }
    bool Decomp_GetProgressiveMode() override { return false; }
    uint32_t Decomp_GetImageWidth() override { return 0; }
    uint32_t Decomp_GetImageHeight() override { return 0; }
    void Decomp_SetScale(uint32_t, uint32_t) override {}
    void Decomp_GetMarkerList() override {}
    uint8_t GetMarkerID() override { return 0; }
    void* GetMarkerData() override { return nullptr; }
    uint32_t GetMarkerLength() override { return 0; }
    void GetMarkerNext() override {}
    bool HasMarkers() override { return false; }
    void Comp_AllocCompStruct() override;
    void Comp_FreeCompStruct() override {}
    void Comp_SetErrorManager() override {}
    void Comp_CreateCompress() override {}
    void Comp_DestroyCompress() override {}
    void Comp_SetupWriteStream(TStream*, pboolean) override {}
    void Comp_CleanupWriteStream() override {}
    void Comp_SetImageWidth(int32_t) override {}
    void Comp_SetImageHeight(int32_t) override {}
    void Comp_SetInputComponents(int32_t) override {}
    void Comp_SetInColorSpace(RSJ_COLOR_SPACE) override {}
    void Comp_SetColorSpace(RSJ_COLOR_SPACE) override {}
    void Comp_SetDefaults() override {}
    void Comp_SetDensityUnit(uint8_t) override {}
    void Comp_SetXDensity(uint16_t) override {}
    void Comp_SetYDensity(uint16_t) override {}
    void Comp_SetDCTMethod(RSJ_DCT_METHOD) override {}
    void Comp_SetOptimizeCoding(bool) override {}
    void Comp_SetSmoothingFactor(int32_t) override {}
    void Comp_SetQuality(int32_t, bool) override {}
    void Comp_SetSampleFactor(int32_t, int32_t, int32_t) override {}
    void Comp_SetWriteJFIFHeader(bool) override {}
    void Comp_SimpleProgression() override {}
    void Comp_StartCompress(bool) override {}
    void Comp_WriteMarker(int32_t, const void*, uint32_t) override {}
    uint32_t Comp_GetNextScanlineIndex() override { return 0; }
    uint32_t Comp_WriteScanlines(void*, uint32_t) override { return 0; }
    void Comp_FinishCompress() override {}
    void JCopyMarkersSetup(int32_t) override {}
    void CreateTransformOption(int32_t, bool, bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void FreeTransformOption() override {}
    void JTransformRequestWorkspace() override {}
    void* ReadCoefficients() override { return nullptr; }
    void CopyCritialParameters() override {}
    void* JTransformAdjustParameters(void*) override { return nullptr; }
    void WriteCoefficients(void*) override {}
    void JCopyMarkersExecute(int32_t) override {}
    void JTransformExecuteTransformation(void*) override {}
};

} // namespace rs
