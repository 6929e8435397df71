// The JPEG engines: the error manager, the stream source and destination managers, and
// every operation of the engine over the linked library except the lossless transform ones
// (rsjpegfilt_transform.cpp).
#include "rsjpegfilt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include <jerror.h>

#include "rsimagecheck.h"
#include "rsjpegfilt_p.h"
#include "rsmessages.h"
#include "rsplugins.h"
#include "rssettings.h"

namespace rs {

namespace {

constexpr size_t kJPEGStreamBuffer = 65536;

// ---------------------------------------------------------------------------
// Error manager

TRSJPEGErrorMgr* ErrorMgrOf(j_common_ptr cinfo) {
    // The library's record is the first member, so the record's address is the manager's.
    return reinterpret_cast<TRSJPEGErrorMgr*>(cinfo->err);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    TRSJPEGErrorMgr* mgr = ErrorMgrOf(cinfo);
    SetAbortFlag(mgr->aborting);
    if (mgr->jumpSet)
        std::longjmp(mgr->jump, 1);
    // Every call into the library runs under Guarded: reaching this is a programming error,
    // and returning into the library is not an option.
    std::abort();
}

void EmitMessage(j_common_ptr cinfo, int msg_level) {
    if (msg_level < 0)
        ++cinfo->err->num_warnings; // a warning; trace messages are ignored
}

void OutputMessage(j_common_ptr) {}

void ResetErrorMgr(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

// ---------------------------------------------------------------------------
// Source manager

struct TRSJPEGSourceMgr {
    jpeg_source_mgr pub{};
    TStream* stream = nullptr;
    bool startOfFile = false;
    pboolean aborting = nullptr;
    JOCTET* buffer = nullptr;
};

TRSJPEGSourceMgr* SourceOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<TRSJPEGSourceMgr*>(cinfo->src);
}

void InitSource(j_decompress_ptr cinfo) {
    SourceOf(cinfo)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    TRSJPEGSourceMgr* src = SourceOf(cinfo);
    int64_t got = 0;
    try {
        got = src->stream->Read(src->buffer, static_cast<int64_t>(kJPEGStreamBuffer));
    } catch (...) {
        got = 0; // a failing stream ends the data like its end does
    }
    if (got <= 0) {
        if (src->startOfFile)
            SetAbortFlag(src->aborting);
        else
            SetReadFailureReason("the file is truncated: its data end before the image does");
        // A synthetic end-of-image marker: the library ends the image there.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(got);
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
    if (num_bytes <= 0)
        return;
    TRSJPEGSourceMgr* src = SourceOf(cinfo);
    size_t left = static_cast<size_t>(num_bytes);
    while (left > src->pub.bytes_in_buffer) {
        left -= src->pub.bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += left;
    src->pub.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

// ---------------------------------------------------------------------------
// Destination manager

struct TRSJPEGDestMgr {
    jpeg_destination_mgr pub{};
    TStream* stream = nullptr;
    pboolean aborting = nullptr;
    JOCTET* buffer = nullptr;
};

TRSJPEGDestMgr* DestOf(j_compress_ptr cinfo) {
    return reinterpret_cast<TRSJPEGDestMgr*>(cinfo->dest);
}

void WriteOut(TRSJPEGDestMgr* dest, size_t count) {
    if (count == 0)
        return;
    int64_t put = 0;
    try {
        put = dest->stream->Write(dest->buffer, static_cast<int64_t>(count));
    } catch (...) {
        put = 0;
    }
    if (put != static_cast<int64_t>(count))
        SetAbortFlag(dest->aborting);
}

void InitDestination(j_compress_ptr cinfo) {
    TRSJPEGDestMgr* dest = DestOf(cinfo);
    if (!dest->buffer)
        dest->buffer = new JOCTET[kJPEGStreamBuffer];
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJPEGStreamBuffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    TRSJPEGDestMgr* dest = DestOf(cinfo);
    WriteOut(dest, kJPEGStreamBuffer);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJPEGStreamBuffer;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    TRSJPEGDestMgr* dest = DestOf(cinfo);
    WriteOut(dest, kJPEGStreamBuffer - dest->pub.free_in_buffer);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJPEGStreamBuffer;
}

J_COLOR_SPACE ToLibColorSpace(RSJ_COLOR_SPACE cs) {
    using enum RSJ_COLOR_SPACE;
    switch (cs) {
    case RSJCS_GRAYSCALE:
        return JCS_GRAYSCALE;
    case RSJCS_RGB:
        return JCS_RGB;
    case RSJCS_YCbCr:
        return JCS_YCbCr;
    case RSJCS_CMYK:
        return JCS_CMYK;
    case RSJCS_YCCK:
        return JCS_YCCK;
    default:
        return JCS_UNKNOWN;
    }
}

RSJ_COLOR_SPACE FromLibColorSpace(J_COLOR_SPACE cs) {
    using enum RSJ_COLOR_SPACE;
    switch (cs) {
    case JCS_GRAYSCALE:
        return RSJCS_GRAYSCALE;
    case JCS_RGB:
    case JCS_EXT_BGR:
        return RSJCS_RGB;
    case JCS_YCbCr:
        return RSJCS_YCbCr;
    case JCS_CMYK:
        return RSJCS_CMYK;
    case JCS_YCCK:
        return RSJCS_YCCK;
    default:
        return RSJCS_UNKNOWN;
    }
}

J_DCT_METHOD ToLibDCT(RSJ_DCT_METHOD m) {
    switch (m) {
    case RSJ_DCT_METHOD::RSJDCT_IFAST:
        return JDCT_IFAST;
    case RSJ_DCT_METHOD::RSJDCT_FLOAT:
        return JDCT_FLOAT;
    default:
        return JDCT_ISLOW;
    }
}

// The most memory the library may take for one image's working buffers (whole-image
// coefficient buffers of progressive and multi-scan files): beyond it the library fails
// cleanly instead of allocating.
constexpr long kJPEGMaxMemory = 2L * 1024 * 1024 * 1024;

// The most scans a file may hold. Every scan of a progressive (or multi-scan) file is a
// pass over the coefficients of the whole image, so a file of thousands of empty scans
// costs minutes; the common decoders stop such files the same way. Real files hold about
// ten; a full successive-approximation script of four components stays far below 100. Up
// to a megapixel a file may hold 500 scans; larger images get a share of the same work
// (500 passes over a megapixel), but never fewer than 100 scans.
constexpr int kJPEGMaxScans = 500;
constexpr int kJPEGMinScanLimit = 100;
constexpr uint64_t kJPEGScanWorkPixels = uint64_t{1} << 20;

int JPEGScanLimit(uint64_t Pixels) {
    if (Pixels <= kJPEGScanWorkPixels)
        return kJPEGMaxScans;
    const uint64_t share = kJPEGMaxScans * kJPEGScanWorkPixels / Pixels;
    return static_cast<int>(std::max<uint64_t>(share, kJPEGMinScanLimit));
}

// The library's progress hook, called per row of blocks while scans are read: a scan
// beyond the limit is a fatal error (it leaves through the error manager).
void ScanLimitMonitor(j_common_ptr Info) {
    if (!Info->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(Info);
    if (d->input_scan_number <= JPEGScanLimit(uint64_t{d->image_width} * d->image_height))
        return;
    Info->err->msg_code = JERR_BAD_PROGRESSION;
    Info->err->msg_parm.i[0] = d->Ss;
    Info->err->msg_parm.i[1] = d->Se;
    Info->err->msg_parm.i[2] = d->Ah;
    Info->err->msg_parm.i[3] = d->Al;
    (*Info->err->error_exit)(Info);
}

} // namespace

std::string JpegLibraryMissingMessage() {
    return "A required library file (devaroru.dll, devaroru32.dll, rslib.dll or veroz32.dll) was not found, "
           "or is "
           "outdated (Version expected: " +
           GetGlobalSettings()->RastrumVersion().RSLibVersionStr + ")";
}

std::unique_ptr<TRSGenericJPEG> CreateJPEGEngine(bool /*ForTransform*/) {
    // Without an imaging component or an external codec library on this platform, only an
    // explicit choice of the external library selects it (for reading, writing and
    // transforms alike); every other setting uses the linked library.
    if (ActiveJPEGEngine() == TRSImagingEngine::rsenDLL)
        return std::make_unique<TRSLibJPEG>();
    return std::make_unique<TRSNativeJPEG>();
}

// ---------------------------------------------------------------------------
// TRSNativeJPEG

TRSNativeJPEG::~TRSNativeJPEG() {
    // A caller that left early (an exception between the steps) still frees everything.
    if (dinfo) {
        Decomp_CleanupReadStream();
        jpeg_destroy_decompress(dinfo);
        delete dinfo;
        dinfo = nullptr;
    }
    if (cinfo) {
        Comp_CleanupWriteStream();
        jpeg_destroy_compress(cinfo);
        delete cinfo;
        cinfo = nullptr;
    }
    FreeErrorManager();
}

void TRSNativeJPEG::RaiseLibraryError(j_common_ptr record) {
    char text[JMSG_LENGTH_MAX] = {};
    if (record && record->err) {
        // The library's own text of the message, with its parameters.
        jpeg_error_mgr standard{};
        jpeg_std_error(&standard);
        standard.msg_code = record->err->msg_code;
        std::memcpy(&standard.msg_parm, &record->err->msg_parm, sizeof standard.msg_parm);
        const jpeg_error_mgr* saved = record->err;
        record->err = &standard;
        standard.format_message(record, text);
        record->err = const_cast<jpeg_error_mgr*>(saved);
    }
    const bool tooFewRows = record && record->err && record->err->msg_code == JERR_TOO_LITTLE_DATA;
    // The record's state is undefined after a fatal error: it returns to its idle state, so
    // destroying it later is safe and nothing is finished.
    if (record)
        jpeg_abort(record);
    if (tooFewRows)
        return; // ended early on purpose: no error
    throw ERSJpegException(text[0] ? std::string(text) : SJpegCorrupted());
}

void TRSNativeJPEG::Decomp_AllocDecompStruct() {
    if (!dinfo) {
        dinfo = new jpeg_decompress_struct;
        std::memset(dinfo, 0, sizeof *dinfo);
    }
}

void TRSNativeJPEG::Decomp_FreeDecompStruct() {
    delete dinfo;
    dinfo = nullptr;
    markers = nullptr;
}

void TRSNativeJPEG::CreateErrorManager(pboolean aborting) {
    FreeErrorManager();
    jerr = new TRSJPEGErrorMgr;
    jpeg_std_error(&jerr->pub);
    jerr->pub.error_exit = ErrorExit;
    jerr->pub.emit_message = EmitMessage;
    jerr->pub.output_message = OutputMessage;
    jerr->pub.reset_error_mgr = ResetErrorMgr;
    jerr->aborting = aborting;
}

void TRSNativeJPEG::FreeErrorManager() {
    if (!jerr)
        return;
    if (dinfo && dinfo->err == &jerr->pub)
        dinfo->err = nullptr;
    if (cinfo && cinfo->err == &jerr->pub)
        cinfo->err = nullptr;
    delete jerr;
    jerr = nullptr;
}

void TRSNativeJPEG::Decomp_SetErrorManager() {
    dinfo->err = &jerr->pub;
}

void TRSNativeJPEG::DisableAbortings() {
    if (jerr)
        jerr->aborting = nullptr;
}

int32_t TRSNativeJPEG::GetNumWarnings() {
    return jerr ? static_cast<int32_t>(jerr->pub.num_warnings) : 0;
}

int32_t TRSNativeJPEG::GetErrMsgCode() {
    return jerr ? jerr->pub.msg_code : 0;
}

void TRSNativeJPEG::Decomp_CreateDecompress() {
    Guarded(nullptr, [&] { jpeg_create_decompress(dinfo); });
    dinfo->mem->max_memory_to_use = kJPEGMaxMemory;
    scanLimit.progress_monitor = ScanLimitMonitor;
    dinfo->progress = &scanLimit;
}

void TRSNativeJPEG::Decomp_DestroyDecompress() {
    if (dinfo && dinfo->mem)
        jpeg_destroy_decompress(dinfo);
    markers = nullptr;
}

void TRSNativeJPEG::Decomp_SetupReadStream(TStream* stream, pboolean aborting) {
    TRSJPEGSourceMgr* src = SourceOf(dinfo);
    if (!src) {
        src = new TRSJPEGSourceMgr;
        src->buffer = new JOCTET[kJPEGStreamBuffer];
        dinfo->src = &src->pub;
    }
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->stream = stream;
    src->aborting = aborting;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

void TRSNativeJPEG::Decomp_CleanupReadStream() {
    if (!dinfo)
        return;
    TRSJPEGSourceMgr* src = SourceOf(dinfo);
    if (src) {
        delete[] src->buffer;
        delete src;
        dinfo->src = nullptr;
    }
}

void TRSNativeJPEG::Decomp_ReadHeader(bool requireImage) {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(dinfo);
    Guarded(rec, [&] { jpeg_read_header(dinfo, requireImage ? TRUE : FALSE); });
}

void TRSNativeJPEG::Decomp_SaveMarkers(int32_t markerCode, uint32_t lengthLimit) {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(dinfo);
    Guarded(rec, [&] { jpeg_save_markers(dinfo, markerCode, lengthLimit); });
}

void TRSNativeJPEG::Decomp_StartDecompress() {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(dinfo);
    Guarded(rec, [&] { jpeg_start_decompress(dinfo); });
}

int32_t TRSNativeJPEG::Decomp_GetOutputWidth() {
    return static_cast<int32_t>(dinfo->output_width);
}
int32_t TRSNativeJPEG::Decomp_GetOutputHeight() {
    return static_cast<int32_t>(dinfo->output_height);
}
int32_t TRSNativeJPEG::Decomp_GetOutputComponents() {
    return dinfo->output_components;
}
int32_t TRSNativeJPEG::Decomp_GetOutputScanline() {
    return static_cast<int32_t>(dinfo->output_scanline);
}

uint32_t TRSNativeJPEG::Decomp_ReadScanlines(void* scanlines, uint32_t max_lines) {
    JDIMENSION got = 0;
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(dinfo);
    Guarded(rec, [&] { got = jpeg_read_scanlines(dinfo, static_cast<JSAMPARRAY>(scanlines), max_lines); });
    return got;
}

void TRSNativeJPEG::Decomp_FinishDecompress() {
    // Finishing before every row was read would make the library complain that too few
    // rows were taken: the record is aborted instead, which is what finishing early means.
    if (dinfo->global_state != 0 && dinfo->output_scanline < dinfo->output_height) {
        jpeg_abort_decompress(dinfo);
        return;
    }
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(dinfo);
    Guarded(rec, [&] { jpeg_finish_decompress(dinfo); });
}

void TRSNativeJPEG::Decomp_SetOutColorSpace(RSJ_COLOR_SPACE cs) {
    // RGB output is delivered in the bitmaps' B, G, R order straight away (a file's order
    // when asked).
    dinfo->out_color_space =
        cs == RSJ_COLOR_SPACE::RSJCS_RGB ? (rgbRedFirst ? JCS_RGB : JCS_EXT_BGR) : ToLibColorSpace(cs);
}
RSJ_COLOR_SPACE TRSNativeJPEG::Decomp_GetOutColorSpace() {
    return FromLibColorSpace(dinfo->out_color_space);
}
RSJ_COLOR_SPACE TRSNativeJPEG::Decomp_GetJpegColorSpace() {
    return FromLibColorSpace(dinfo->jpeg_color_space);
}
void TRSNativeJPEG::Decomp_SetDCTMethod(RSJ_DCT_METHOD method) {
    dinfo->dct_method = ToLibDCT(method);
}
void TRSNativeJPEG::Decomp_SetFancyUpsampling(bool on) {
    dinfo->do_fancy_upsampling = on ? TRUE : FALSE;
}
uint8_t TRSNativeJPEG::Decomp_GetDensityUnit() {
    return dinfo->saw_JFIF_marker ? dinfo->density_unit : 0;
}
uint16_t TRSNativeJPEG::Decomp_GetXDensity() {
    return dinfo->saw_JFIF_marker ? dinfo->X_density : 1;
}
uint16_t TRSNativeJPEG::Decomp_GetYDensity() {
    return dinfo->saw_JFIF_marker ? dinfo->Y_density : 1;
}
bool TRSNativeJPEG::Decomp_GetProgressiveMode() {
    return dinfo->progressive_mode != 0;
}
uint32_t TRSNativeJPEG::Decomp_GetImageWidth() {
    return dinfo->image_width;
}
uint32_t TRSNativeJPEG::Decomp_GetImageHeight() {
    return dinfo->image_height;
}
void TRSNativeJPEG::Decomp_SetScale(uint32_t num, uint32_t den) {
    dinfo->scale_num = num;
    dinfo->scale_denom = den;
}

void TRSNativeJPEG::Decomp_GetMarkerList() {
    markers = dinfo->marker_list;
}
uint8_t TRSNativeJPEG::GetMarkerID() {
    return markers->marker;
}
void* TRSNativeJPEG::GetMarkerData() {
    return markers->data;
}
uint32_t TRSNativeJPEG::GetMarkerLength() {
    return markers->data_length;
}
void TRSNativeJPEG::GetMarkerNext() {
    markers = markers->next;
}
bool TRSNativeJPEG::HasMarkers() {
    return markers != nullptr;
}

void TRSNativeJPEG::Comp_AllocCompStruct() {
    if (!cinfo) {
        cinfo = new jpeg_compress_struct;
        std::memset(cinfo, 0, sizeof *cinfo);
    }
}

void TRSNativeJPEG::Comp_FreeCompStruct() {
    delete cinfo;
    cinfo = nullptr;
}

void TRSNativeJPEG::Comp_SetErrorManager() {
    cinfo->err = &jerr->pub;
}

void TRSNativeJPEG::Comp_CreateCompress() {
    Guarded(nullptr, [&] { jpeg_create_compress(cinfo); });
    cinfo->mem->max_memory_to_use = kJPEGMaxMemory;
}

void TRSNativeJPEG::Comp_DestroyCompress() {
    if (cinfo && cinfo->mem)
        jpeg_destroy_compress(cinfo);
}

void TRSNativeJPEG::Comp_SetupWriteStream(TStream* stream, pboolean aborting) {
    TRSJPEGDestMgr* dest = DestOf(cinfo);
    if (!dest) {
        dest = new TRSJPEGDestMgr;
        cinfo->dest = &dest->pub;
    }
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    dest->stream = stream;
    dest->aborting = aborting;
}

void TRSNativeJPEG::Comp_CleanupWriteStream() {
    if (!cinfo)
        return;
    TRSJPEGDestMgr* dest = DestOf(cinfo);
    if (dest) {
        delete[] dest->buffer;
        delete dest;
        cinfo->dest = nullptr;
    }
}

void TRSNativeJPEG::Comp_SetImageWidth(int32_t value) {
    cinfo->image_width = static_cast<JDIMENSION>(value);
}
void TRSNativeJPEG::Comp_SetImageHeight(int32_t value) {
    cinfo->image_height = static_cast<JDIMENSION>(value);
}
void TRSNativeJPEG::Comp_SetInputComponents(int32_t value) {
    cinfo->input_components = value;
}
void TRSNativeJPEG::Comp_SetInColorSpace(RSJ_COLOR_SPACE cs) {
    // RGB input comes in the bitmaps' B, G, R order (or a file's, when asked).
    cinfo->in_color_space =
        cs == RSJ_COLOR_SPACE::RSJCS_RGB ? (rgbRedFirst ? JCS_RGB : JCS_EXT_BGR) : ToLibColorSpace(cs);
}
void TRSNativeJPEG::Comp_SetColorSpace(RSJ_COLOR_SPACE cs) {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec, [&] { jpeg_set_colorspace(cinfo, ToLibColorSpace(cs)); });
}
void TRSNativeJPEG::Comp_SetDefaults() {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec, [&] { jpeg_set_defaults(cinfo); });
}
void TRSNativeJPEG::Comp_SetDensityUnit(uint8_t value) {
    cinfo->density_unit = value;
}
void TRSNativeJPEG::Comp_SetXDensity(uint16_t value) {
    cinfo->X_density = value;
}
void TRSNativeJPEG::Comp_SetYDensity(uint16_t value) {
    cinfo->Y_density = value;
}
void TRSNativeJPEG::Comp_SetDCTMethod(RSJ_DCT_METHOD method) {
    cinfo->dct_method = ToLibDCT(method);
}
void TRSNativeJPEG::Comp_SetOptimizeCoding(bool value) {
    cinfo->optimize_coding = value ? TRUE : FALSE;
}
void TRSNativeJPEG::Comp_SetSmoothingFactor(int32_t value) {
    cinfo->smoothing_factor = value < 0 ? 0 : (value > 100 ? 100 : value);
}
void TRSNativeJPEG::Comp_SetQuality(int32_t quality, bool baseline) {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec, [&] { jpeg_set_quality(cinfo, quality, baseline ? TRUE : FALSE); });
}
void TRSNativeJPEG::Comp_SetSampleFactor(int32_t componentIndex, int32_t H, int32_t V) {
    if (componentIndex < 0 || componentIndex >= cinfo->num_components || !cinfo->comp_info)
        return;
    cinfo->comp_info[componentIndex].h_samp_factor = H;
    cinfo->comp_info[componentIndex].v_samp_factor = V;
}
void TRSNativeJPEG::Comp_SetWriteJFIFHeader(bool value) {
    cinfo->write_JFIF_header = value ? TRUE : FALSE;
}
void TRSNativeJPEG::Comp_SimpleProgression() {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec, [&] { jpeg_simple_progression(cinfo); });
}
void TRSNativeJPEG::Comp_StartCompress(bool writeAllTables) {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec, [&] { jpeg_start_compress(cinfo, writeAllTables ? TRUE : FALSE); });
}
void TRSNativeJPEG::Comp_WriteMarker(int32_t markerID, const void* markerPtr, uint32_t markerLength) {
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec,
            [&] { jpeg_write_marker(cinfo, markerID, static_cast<const JOCTET*>(markerPtr), markerLength); });
}
uint32_t TRSNativeJPEG::Comp_GetNextScanlineIndex() {
    return cinfo->next_scanline;
}
uint32_t TRSNativeJPEG::Comp_WriteScanlines(void* scanlines, uint32_t maxLines) {
    JDIMENSION put = 0;
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec, [&] { put = jpeg_write_scanlines(cinfo, static_cast<JSAMPARRAY>(scanlines), maxLines); });
    return put;
}
void TRSNativeJPEG::Comp_FinishCompress() {
    // Finishing after too few rows would write a file whose last rows are made up: the
    // record is aborted instead and the file stays incomplete, as the abort flag says.
    if (cinfo->global_state != 0 && cinfo->next_scanline < cinfo->image_height) {
        jpeg_abort_compress(cinfo);
        return;
    }
    j_common_ptr rec = reinterpret_cast<j_common_ptr>(cinfo);
    Guarded(rec, [&] { jpeg_finish_compress(cinfo); });
}

// ---------------------------------------------------------------------------
// TRSLibJPEG: the external library does not exist on this platform.

void TRSLibJPEG::Decomp_AllocDecompStruct() {
    throw ERSJpegException(JpegLibraryMissingMessage());
}
void TRSLibJPEG::Comp_AllocCompStruct() {
    throw ERSJpegException(JpegLibraryMissingMessage());
}

} // namespace rs
