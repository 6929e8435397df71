// The lossless transform operations of the engine over the linked library: marker copying,
// coefficient reading and writing, and the rearrangement of the DCT blocks (see
// rsjpegtransform_p.h for the geometry).
#include <algorithm>
#include <array>
#include <cstring>

#include <jerror.h>

#include "rsjpegfilt_p.h"
#include "rsjpegtransform_p.h"
#include "rsmessages.h"

namespace rs {

namespace {

constexpr int kBlock = DCTSIZE;  // 8
constexpr int kCoefs = DCTSIZE2; // 64
constexpr unsigned kMarkerLimit = 0xFFFF;

// ---------------------------------------------------------------------------
// Warnings that mean lost coefficients

struct TWarningHook {
    TRSJPEGTransformInfo* info = nullptr;
    void (*chained)(j_common_ptr, int) = nullptr;
};
thread_local TWarningHook tHook;

bool LosesData(int Code) {
    switch (Code) {
    case JWRN_HIT_MARKER:        // entropy data ended early
    case JWRN_JPEG_EOF:          // the file ended early
    case JWRN_MUST_RESYNC:       // a restart marker was lost
    case JWRN_HUFF_BAD_CODE:     // undecodable entropy data
    case JWRN_BOGUS_PROGRESSION: // scans out of order: coefficients not all sent
    case JWRN_NOT_SEQUENTIAL:    //
        return true;
    default:
        return false;
    }
}

void HookedEmitMessage(j_common_ptr cinfo, int msg_level) {
    if (msg_level < 0 && tHook.info && LosesData(cinfo->err->msg_code))
        tHook.info->dataLost = true;
    if (tHook.chained)
        tHook.chained(cinfo, msg_level);
}

// Installs the hook on a record's error manager for one call.
class THookScope {
  public:
    THookScope(j_decompress_ptr d, TRSJPEGTransformInfo* Info) : fErr(d->err), fSaved(tHook) {
        tHook.info = Info;
        tHook.chained = fErr->emit_message;
        fErr->emit_message = HookedEmitMessage;
    }
    ~THookScope() {
        fErr->emit_message = tHook.chained;
        tHook = fSaved;
    }
    THookScope(const THookScope&) = delete;
    THookScope& operator=(const THookScope&) = delete;

  private:
    jpeg_error_mgr* fErr;
    TWarningHook fSaved;
};

// ---------------------------------------------------------------------------
// Coefficient rearrangement inside one block

// dst[k] = sign[k] * src[from[k]].
struct TBlockOp {
    std::array<uint8_t, kCoefs> from{};
    std::array<int8_t, kCoefs> sign{};
};

// Transpose first when asked, then negate the odd columns (NegCols, a left-right mirror)
// and the odd rows (NegRows, a top-bottom mirror) of the result.
TBlockOp MakeBlockOp(bool Transpose, bool NegCols, bool NegRows) {
    TBlockOp op;
    for (int r = 0; r < kBlock; ++r)
        for (int c = 0; c < kBlock; ++c) {
            const int k = r * kBlock + c;
            op.from[k] = static_cast<uint8_t>(Transpose ? c * kBlock + r : k);
            const bool neg = (NegCols && (c & 1)) != (NegRows && (r & 1));
            op.sign[k] = neg ? -1 : 1;
        }
    return op;
}

inline void ApplyBlockOp(const TBlockOp& Op, const JCOEF* Src, JCOEF* Dst) {
    for (int k = 0; k < kCoefs; ++k)
        Dst[k] = static_cast<JCOEF>(Op.sign[k] * Src[Op.from[k]]);
}

// Where a destination block comes from: source block (X, Y) and the operation.
struct TBlockSource {
    uint32_t X = 0, Y = 0;
    bool NegCols = false, NegRows = false;
};

// The source block of destination block (DX, DY) of a component. CW and CH: the source
// blocks across and down that whole iMCUs cover (a mirror moves only those); XOff, YOff:
// the crop offset in blocks.
TBlockSource SourceOf(TRSJPEGTransform T, uint32_t DX, uint32_t DY, uint32_t CW, uint32_t CH, uint32_t XOff,
                      uint32_t YOff) {
    TBlockSource s;
    // A mirror of a source coordinate V inside the first N blocks; outside them V stays.
    auto mirror = [](uint32_t V, uint32_t N, bool& Neg) {
        if (V < N) {
            Neg = true;
            return N - 1 - V;
        }
        return V;
    };
    switch (T) {
    case TRSJPEGTransform::None:
    case TRSJPEGTransform::Crop:
        s.X = DX + XOff;
        s.Y = DY + YOff;
        break;
    case TRSJPEGTransform::FlipH:
        s.X = mirror(DX, CW, s.NegCols);
        s.Y = DY;
        break;
    case TRSJPEGTransform::FlipV:
        s.X = DX;
        s.Y = mirror(DY, CH, s.NegRows);
        break;
    case TRSJPEGTransform::Transpose:
        s.X = DY;
        s.Y = DX;
        break;
    case TRSJPEGTransform::Transverse:
        s.Y = mirror(DX, CH, s.NegCols);
        s.X = mirror(DY, CW, s.NegRows);
        break;
    case TRSJPEGTransform::Rot90:
        s.X = DY;
        s.Y = mirror(DX, CH, s.NegCols);
        break;
    case TRSJPEGTransform::Rot180:
        s.X = mirror(DX, CW, s.NegCols);
        s.Y = mirror(DY, CH, s.NegRows);
        break;
    case TRSJPEGTransform::Rot270:
        s.Y = DX;
        s.X = mirror(DY, CW, s.NegRows);
        break;
    }
    return s;
}

uint32_t DivUp(uint32_t A, uint32_t B) {
    return static_cast<uint32_t>((static_cast<uint64_t>(A) + B - 1) / B);
}

bool HasMarkerTag(const jpeg_saved_marker_ptr M, const char* Tag) {
    const size_t n = std::strlen(Tag) + 1; // with its zero (JFIF) or the byte after (Adobe)
    return M->data_length >= n - 1 && std::memcmp(M->data, Tag, n - 1) == 0;
}

// Mirrors the source coefficients left-right where they are: in every block row the
// blocks of the whole iMCUs swap places pairwise (the middle one of an odd count stays)
// and every block negates its odd columns; the partial iMCU at the right edge keeps its
// place.
void MirrorRowsInPlace(j_decompress_ptr D, const TRSJPEGTransformInfo& T, jvirt_barray_ptr* Src) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(D);
    for (int c = 0; c < T.numComponents; ++c) {
        const jpeg_component_info& sc = D->comp_info[c];
        const uint32_t rows = DivUp(sc.height_in_blocks, static_cast<uint32_t>(sc.v_samp_factor)) *
                              static_cast<uint32_t>(sc.v_samp_factor);
        const uint32_t cw = T.fullIMCUCols * static_cast<uint32_t>(T.hSamp[c]);
        for (uint32_t y = 0; y < rows; ++y) {
            JBLOCKROW row = D->mem->access_virt_barray(common, Src[c], y, 1, TRUE)[0];
            for (uint32_t l = 0, r = cw - 1; cw > 0 && l <= r; ++l, --r) {
                JCOEF* a = row[l];
                JCOEF* b = row[r];
                for (int k = 0; k < kCoefs; k += 2) {
                    std::swap(a[k], b[k]);
                    const JCOEF t = a[k + 1];
                    a[k + 1] = static_cast<JCOEF>(-b[k + 1]);
                    b[k + 1] = static_cast<JCOEF>(l == r ? a[k + 1] : -t);
                }
                if (r == 0)
                    break;
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Engine operations

void TRSNativeJPEG::JCopyMarkersSetup(int32_t option) {
    if (!dinfo || option <= 0)
        return;
    Guarded(reinterpret_cast<j_common_ptr>(dinfo), [&] {
        jpeg_save_markers(dinfo, JPEG_COM, kMarkerLimit);
        if (option >= 2)
            for (int m = 0; m < 16; ++m)
                jpeg_save_markers(dinfo, JPEG_APP0 + m, kMarkerLimit);
    });
}

void TRSNativeJPEG::CreateTransformOption(int32_t transform, bool trim, bool forceGrayscale, uint32_t xoffs,
                                          uint32_t yoffs, uint32_t newWidth, uint32_t newHeight) {
    FreeTransformOption();
    if (transform < 0 || transform > 8)
        throw ERSJpegException(SJpegUnsupportedTransform());
    transformoption = new TRSJPEGTransformInfo;
    transformoption->transform = static_cast<TRSJPEGTransform>(transform);
    transformoption->trim = trim;
    transformoption->forceGrayscale = forceGrayscale;
    transformoption->cropX = xoffs;
    transformoption->cropY = yoffs;
    transformoption->cropWidth = newWidth;
    transformoption->cropHeight = newHeight;
}

void TRSNativeJPEG::FreeTransformOption() {
    delete transformoption;
    transformoption = nullptr;
}

void TRSNativeJPEG::JTransformRequestWorkspace() {
    if (!dinfo || !transformoption)
        throw ERSJpegException(SJpegImproperCall());
    TRSJPEGTransformInfo& t = *transformoption;
    const jpeg_decompress_struct& d = *dinfo;
    if (d.num_components < 1 || d.num_components > MAX_COMPONENTS || d.image_width == 0 ||
        d.image_height == 0)
        throw ERSJpegException(SJpegBogusColorspace());

    if (t.forceGrayscale) {
        const bool ycc = d.jpeg_color_space == JCS_YCbCr && d.num_components == 3;
        const bool grey = d.jpeg_color_space == JCS_GRAYSCALE && d.num_components == 1;
        if (!ycc && !grey)
            throw ERSJpegException(SJpegUnsupportedColorConversion());
        t.numComponents = 1;
    } else {
        t.numComponents = d.num_components;
    }
    // Sampling as the output counts it: a one-component output has 8 x 8 iMCUs.
    int maxH = 1, maxV = 1;
    for (int c = 0; c < t.numComponents; ++c) {
        t.hSamp[c] = t.numComponents == 1 ? 1 : d.comp_info[c].h_samp_factor;
        t.vSamp[c] = t.numComponents == 1 ? 1 : d.comp_info[c].v_samp_factor;
        maxH = std::max(maxH, t.hSamp[c]);
        maxV = std::max(maxV, t.vSamp[c]);
    }
    const uint32_t imcuW = static_cast<uint32_t>(maxH * kBlock), imcuH = static_cast<uint32_t>(maxV * kBlock);
    const uint32_t W = d.image_width, H = d.image_height;
    t.fullIMCUCols = W / imcuW;
    t.fullIMCURows = H / imcuH;
    const uint32_t trimW = t.trim && t.fullIMCUCols > 0 ? t.fullIMCUCols * imcuW : W;
    const uint32_t trimH = t.trim && t.fullIMCURows > 0 ? t.fullIMCURows * imcuH : H;

    using enum TRSJPEGTransform;
    switch (t.transform) {
    case None:
        t.outputWidth = W, t.outputHeight = H;
        break;
    case Crop: {
        if (t.cropWidth == 0 || t.cropHeight == 0 || t.cropX >= W || t.cropY >= H)
            throw ERSJpegException(SJpegInvalidCrop());
        t.xOffsetIMCU = t.cropX / imcuW;
        t.yOffsetIMCU = t.cropY / imcuH;
        const uint32_t x0 = t.xOffsetIMCU * imcuW, y0 = t.yOffsetIMCU * imcuH;
        const uint64_t wantW = static_cast<uint64_t>(t.cropWidth) + (t.cropX - x0);
        const uint64_t wantH = static_cast<uint64_t>(t.cropHeight) + (t.cropY - y0);
        t.outputWidth = static_cast<uint32_t>(std::min<uint64_t>(wantW, W - x0));
        t.outputHeight = static_cast<uint32_t>(std::min<uint64_t>(wantH, H - y0));
        break;
    }
    case FlipH:
        t.outputWidth = trimW, t.outputHeight = H;
        break;
    case FlipV:
        t.outputWidth = W, t.outputHeight = trimH;
        break;
    case Transpose:
        t.outputWidth = H, t.outputHeight = W;
        break;
    case Transverse:
        t.outputWidth = trimH, t.outputHeight = trimW;
        break;
    case Rot90:
        t.outputWidth = trimH, t.outputHeight = W;
        break;
    case Rot180:
        t.outputWidth = trimW, t.outputHeight = trimH;
        break;
    case Rot270:
        t.outputWidth = H, t.outputHeight = trimW;
        break;
    }

    // The coefficients are written as read when nothing moves, and mirrored left-right in
    // place (each block row only swaps its own blocks); otherwise into new arrays (zeroed,
    // whole iMCUs of the output) that the library makes ready with the source's.
    t.useWorkspace = t.transform != None && t.transform != FlipH;
    if (!t.useWorkspace)
        return;
    const bool swap = TransformTransposes(t.transform);
    const int outMaxH = swap ? maxV : maxH, outMaxV = swap ? maxH : maxV;
    const uint32_t imcuCols = DivUp(t.outputWidth, static_cast<uint32_t>(outMaxH * kBlock));
    const uint32_t imcuRows = DivUp(t.outputHeight, static_cast<uint32_t>(outMaxV * kBlock));
    Guarded(reinterpret_cast<j_common_ptr>(dinfo), [&] {
        for (int c = 0; c < t.numComponents; ++c) {
            const int h = swap ? t.vSamp[c] : t.hSamp[c];
            const int v = swap ? t.hSamp[c] : t.vSamp[c];
            t.workspace[c] = dinfo->mem->request_virt_barray(
                reinterpret_cast<j_common_ptr>(dinfo), JPOOL_IMAGE, TRUE,
                imcuCols * static_cast<JDIMENSION>(h), imcuRows * static_cast<JDIMENSION>(v),
                static_cast<JDIMENSION>(v));
        }
    });
}

void* TRSNativeJPEG::ReadCoefficients() {
    if (!dinfo)
        throw ERSJpegException(SJpegImproperCall());
    jvirt_barray_ptr* arrays = nullptr;
    {
        THookScope hook(dinfo, transformoption);
        Guarded(reinterpret_cast<j_common_ptr>(dinfo), [&] { arrays = jpeg_read_coefficients(dinfo); });
    }
    // Damaged or missing entropy data decodes as zeros: a transform would write a damaged
    // image as if it were the file's own.
    if (transformoption && transformoption->dataLost) {
        if (jerr && jerr->aborting)
            *jerr->aborting = true;
        throw ERSJpegException(SJpegCorruptData());
    }
    // The whole image is in the coefficients: finishing is no early stop.
    dinfo->output_scanline = dinfo->output_height;
    return arrays;
}

void TRSNativeJPEG::CopyCritialParameters() {
    if (!dinfo || !cinfo)
        throw ERSJpegException(SJpegImproperCall());
    Guarded(reinterpret_cast<j_common_ptr>(cinfo), [&] { jpeg_copy_critical_parameters(dinfo, cinfo); });
}

void* TRSNativeJPEG::JTransformAdjustParameters(void* sourceCoefArrays) {
    if (!dinfo || !cinfo || !transformoption)
        throw ERSJpegException(SJpegImproperCall());
    TRSJPEGTransformInfo& t = *transformoption;
    if (t.forceGrayscale && cinfo->num_components != 1) {
        // Only the luminance stays, with its quantisation table, sampled 1 x 1.
        const int qtable = cinfo->comp_info[0].quant_tbl_no;
        Guarded(reinterpret_cast<j_common_ptr>(cinfo), [&] { jpeg_set_colorspace(cinfo, JCS_GRAYSCALE); });
        cinfo->comp_info[0].quant_tbl_no = qtable;
    }
    // One component is coded block by block whatever its sampling factors say; its
    // coefficient arrays are laid out for 1 x 1.
    if (cinfo->num_components == 1)
        cinfo->comp_info[0].h_samp_factor = cinfo->comp_info[0].v_samp_factor = 1;
    cinfo->image_width = t.outputWidth;
    cinfo->image_height = t.outputHeight;
    if (TransformTransposes(t.transform)) {
        for (int c = 0; c < cinfo->num_components; ++c)
            std::swap(cinfo->comp_info[c].h_samp_factor, cinfo->comp_info[c].v_samp_factor);
        // The coefficient at (row, column) moves to (column, row): so does its quantiser.
        for (JQUANT_TBL* q : cinfo->quant_tbl_ptrs) {
            if (!q)
                continue;
            for (int r = 0; r < kBlock; ++r)
                for (int c = r + 1; c < kBlock; ++c)
                    std::swap(q->quantval[r * kBlock + c], q->quantval[c * kBlock + r]);
        }
        std::swap(cinfo->X_density, cinfo->Y_density);
    }
    return t.useWorkspace ? static_cast<void*>(t.workspace) : sourceCoefArrays;
}

void TRSNativeJPEG::WriteCoefficients(void* destCoefArrays) {
    if (!cinfo || !destCoefArrays)
        throw ERSJpegException(SJpegImproperCall());
    Guarded(reinterpret_cast<j_common_ptr>(cinfo),
            [&] { jpeg_write_coefficients(cinfo, static_cast<jvirt_barray_ptr*>(destCoefArrays)); });
}

void TRSNativeJPEG::JCopyMarkersExecute(int32_t copyOption) {
    if (!dinfo || !cinfo || copyOption <= 0)
        return;
    Guarded(reinterpret_cast<j_common_ptr>(cinfo), [&] {
        for (jpeg_saved_marker_ptr m = dinfo->marker_list; m; m = m->next) {
            // The output writes its own JFIF and Adobe markers when the settings say so.
            if (cinfo->write_JFIF_header && m->marker == JPEG_APP0 && HasMarkerTag(m, "JFIF"))
                continue;
            if (cinfo->write_Adobe_marker && m->marker == JPEG_APP0 + 14 && HasMarkerTag(m, "Adobe"))
                continue;
            if (m->marker != JPEG_COM && copyOption < 2)
                continue;
            jpeg_write_marker(cinfo, m->marker, m->data, m->data_length);
        }
    });
}

void TRSNativeJPEG::JTransformExecuteTransformation(void* sourceCoefArrays) {
    if (!dinfo || !transformoption || !sourceCoefArrays)
        throw ERSJpegException(SJpegImproperCall());
    TRSJPEGTransformInfo& t = *transformoption;
    // No rows are passed to the compressor: the coefficients hold them all, so finishing
    // is no early stop. (Markers can no longer be written after this.)
    if (cinfo)
        cinfo->next_scanline = cinfo->image_height;
    auto* src = static_cast<jvirt_barray_ptr*>(sourceCoefArrays);
    if (t.transform == TRSJPEGTransform::FlipH) {
        Guarded(reinterpret_cast<j_common_ptr>(dinfo), [&] { MirrorRowsInPlace(dinfo, t, src); });
        return;
    }
    if (!t.useWorkspace)
        return;
    const bool swap = TransformTransposes(t.transform);
    Guarded(reinterpret_cast<j_common_ptr>(dinfo), [&] {
        j_common_ptr common = reinterpret_cast<j_common_ptr>(dinfo);
        jpeg_memory_mgr* mem = dinfo->mem;
        for (int c = 0; c < t.numComponents; ++c) {
            const jpeg_component_info& sc = dinfo->comp_info[c];
            // The source array holds whole MCUs of the component.
            const uint32_t srcW = DivUp(sc.width_in_blocks, static_cast<uint32_t>(sc.h_samp_factor)) *
                                  static_cast<uint32_t>(sc.h_samp_factor);
            const uint32_t srcH = DivUp(sc.height_in_blocks, static_cast<uint32_t>(sc.v_samp_factor)) *
                                  static_cast<uint32_t>(sc.v_samp_factor);
            const uint32_t cw = t.fullIMCUCols * static_cast<uint32_t>(t.hSamp[c]);
            const uint32_t ch = t.fullIMCURows * static_cast<uint32_t>(t.vSamp[c]);
            const uint32_t xoff = t.xOffsetIMCU * static_cast<uint32_t>(t.hSamp[c]);
            const uint32_t yoff = t.yOffsetIMCU * static_cast<uint32_t>(t.vSamp[c]);
            const int outH = swap ? t.vSamp[c] : t.hSamp[c];
            const int outV = swap ? t.hSamp[c] : t.vSamp[c];
            // The output array's size, as requested.
            int maxH = 1, maxV = 1;
            for (int k = 0; k < t.numComponents; ++k) {
                maxH = std::max(maxH, swap ? t.vSamp[k] : t.hSamp[k]);
                maxV = std::max(maxV, swap ? t.hSamp[k] : t.vSamp[k]);
            }
            const uint32_t dstW =
                DivUp(t.outputWidth, static_cast<uint32_t>(maxH * kBlock)) * static_cast<uint32_t>(outH);
            const uint32_t dstH =
                DivUp(t.outputHeight, static_cast<uint32_t>(maxV * kBlock)) * static_cast<uint32_t>(outV);

            const TBlockOp plain = MakeBlockOp(swap, false, false);
            const TBlockOp negC = MakeBlockOp(swap, true, false);
            const TBlockOp negR = MakeBlockOp(swap, false, true);
            const TBlockOp negRC = MakeBlockOp(swap, true, true);
            for (uint32_t dy = 0; dy < dstH; ++dy) {
                JBLOCKROW dstRow = mem->access_virt_barray(common, t.workspace[c], dy, 1, TRUE)[0];
                JBLOCKROW srcRow = nullptr;
                uint32_t srcRowAt = UINT32_MAX;
                for (uint32_t dx = 0; dx < dstW; ++dx) {
                    const TBlockSource s = SourceOf(t.transform, dx, dy, cw, ch, xoff, yoff);
                    if (s.X >= srcW || s.Y >= srcH)
                        continue; // beyond the source: stays zero
                    if (s.Y != srcRowAt) {
                        srcRow = mem->access_virt_barray(common, src[c], s.Y, 1, FALSE)[0];
                        srcRowAt = s.Y;
                    }
                    const TBlockOp& op = s.NegCols ? (s.NegRows ? negRC : negC) : (s.NegRows ? negR : plain);
                    ApplyBlockOp(op, srcRow[s.X], dstRow[dx]);
                }
            }
        }
    });
}

} // namespace rs
