// Copy, cut and paste of images and selections through the process's clipboard service
// (platform/clipboard.h: in memory, or the desktop's through Qt).
//
// Copies prepare every block before the clipboard is opened and count as done once the DIB
// was accepted; a cut changes the image only after that, so a refused copy deletes nothing.
// Pastes read the blocks, close the clipboard, decode into a separate bitmap, and record the
// undo entry and change the image only once something was decoded. Layer copies write the
// selected layers as a layers stream ("RASTRUM LAYER FORMAT") beside the current layer's
// picture; layer pastes append the stream's layers, read whole before anything changes.
#include <algorithm>

#include "classes.h"
#include "clipboard.h"
#include "rastrumproc.h"
#include "rsclipimage.h"
#include "rsdibhelpers.h"
#include "rsioparams.h"
#include "rsmagicwand.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rssettings.h"
#include "rsutils_enc.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_raw.h"

namespace rs {

namespace {

// The blocks of one copy. Dib is required and the copy fails without it; an empty Raw or Png just
// means that this format is not offered.
struct TClipBlocks {
    std::vector<uint8_t> Dib, Raw, Png;
};

// The blocks of a copy of Bitmap (see CopyBitmapToClipboard); empty Dib when it cannot be
// made.
TClipBlocks MakeBlocks(TRSBitmap& Bitmap, bool IncludeRaw, bool IncludePNG, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, TRSMask* Mask, TColor Background, int32_t DpiX, int32_t DpiY) {
    TClipBlocks b;
    const bool masked = Mask != nullptr && !Mask->IsEmpty();
    if (masked) {
        // The DIB of a masked copy is made from a box around the mask. The mask's bounds are
        // inclusive, hence the + 1: columns 10 to 19 give a width of 10.
        TRSBitmap box;
        box.SetLocation(TRSLocation::rsMemory);
        if (!box.Allocate(Mask->X2() - Mask->X1() + 1, Mask->Y2() - Mask->Y1() + 1, Bitmap.PixelFormat()))
            return b;
        // The palette goes over before the fill and the pixels, so that palette indexes stand for
        // the same colours in both bitmaps.
        Bitmap.CopyPaletteTo(&box);
        // Pixels in the box but outside the mask show the background.
        box.Fill(static_cast<double>(Background));
        Mask->CopyRSBitmap(&box, &Bitmap, true, false, false);
        b.Dib = CopyBitmaptoDIBEx(&box, 0, 0, 0, 0, DpiX, DpiY);
    } else {
        // Four zeros stand for the whole bitmap, which is how the full image and layer copies call
        // this.
        b.Dib = CopyBitmaptoDIBEx(&Bitmap, x1, y1, x2, y2, DpiX, DpiY);
    }
    if (b.Dib.empty())
        return b;
    TRSBitmap cut;
    TRSBitmap* src = &Bitmap;
    // For a masked copy the raw and PNG blocks are made from a second cut-out rather than from the
    // box filled with the background colour.
    if ((IncludeRaw || IncludePNG) && masked) {
        Bitmap.CopyWithMask1(&cut, Mask);
        src = &cut;
    }
    if (IncludeRaw) {
        const int64_t size = CalcRAWSize(*src);
        b.Raw.resize(static_cast<size_t>(size));
        // A failed save drops the raw block alone; the DIB still goes out.
        if (!SaveRAWToBufferOrStream(*src, b.Raw.data(), size, nullptr, false))
            b.Raw.clear();
    }
    TRSBitmap* alpha = src->AlphaChannelOpt();
    // A PNG is offered when there is transparency to carry: a mask, or an alpha channel that is
    // not fully opaque. The other two blocks serve a plain image.
    if (IncludePNG && (masked || (alpha != nullptr && !alpha->SyncFull()))) {
        try {
            TMemoryStream ms;
            if (src->Write(ms, 8)) {
                const auto* p = static_cast<const uint8_t*>(ms.Memory());
                b.Png.assign(p, p + ms.Size());
            }
        } catch (const std::exception&) {
            b.Png.clear(); // no PNG codec: the other blocks go alone
        }
    }
    return b;
}

// Offers the blocks on the open clipboard; false when the DIB is missing or refused.
bool PutBlocksOnOpen(TClipboard& board, TClipBlocks& b) {
    // The blocks are moved into the clipboard, so b cannot be offered a second time.
    if (b.Dib.empty() || !board.SetData(CF_DIB, std::move(b.Dib)))
        return false;
    // The results of the two richer formats are ignored, since an accepted DIB already makes the
    // copy count.
    if (!b.Raw.empty())
        board.SetData(RastrumRawClipboardFormat(), std::move(b.Raw));
    if (!b.Png.empty())
        board.SetData(PNGClipboardFormat(), std::move(b.Png));
    return true;
}

bool PutBlocks(TClipBlocks& b) {
    // Testing the DIB before opening matters: a copy that could not be made must not clear what is
    // on the clipboard.
    if (b.Dib.empty() || !OpenClipboardRetry())
        return false;
    TClipboard& board = Clipboard();
    // Closes the clipboard on each way out of the function.
    TClipboardCloser closer(board);
    board.Clear();
    return PutBlocksOnOpen(board, b);
}

// The richest image on the clipboard decoded into Dest (raw record, PNG, DIB, in this order
// of preference, or only those in Formats). False when none can be read.
bool ReadClipboardImage(TRSBitmap& Dest, const std::vector<uint32_t>& Formats, TRSClipImageInfo& Info) {
    if (!OpenClipboardRetry())
        return false;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
    {
        // This inner block holds the clipboard open just for reading. The closer ends with it, so
        // the slower decoding below does not keep other programs waiting.
        TClipboard& board = Clipboard();
        TClipboardCloser closer(board);
        // The blocks are collected in the order of Formats, which is therefore also the order of
        // decoding.
        for (uint32_t f : Formats) {
            std::vector<uint8_t> data;
            if (board.GetData(f, data))
                blocks.emplace_back(f, std::move(data));
        }
        // The resolution travels in the DIB header, also when another block is used.
        std::vector<uint8_t> dib;
        // 40 bytes is the size of a BITMAPINFOHEADER; a shorter block cannot hold the two
        // resolution fields read below.
        if (board.GetData(CF_DIB, dib) && dib.size() >= 40) {
            // Reads a little-endian 32-bit number at any alignment. The top byte is shifted as
            // unsigned, because shifting it into the sign bit as an int could overflow.
            const auto le32 = [&dib](size_t o) {
                return static_cast<int32_t>(dib[o] | dib[o + 1] << 8 | dib[o + 2] << 16 |
                                            static_cast<uint32_t>(dib[o + 3]) << 24);
            };
            // Offsets 24 and 28 hold the horizontal and vertical pixels per metre.
            const int32_t ppmX = le32(24), ppmY = le32(28);
            // From pixels per metre to dots per inch: 3780 / 100 * 2.54 is 96.01, rounded to 96.
            // Zero or negative values become 0, which ApplyResolution takes as unknown.
            Info.DpiX = ppmX > 0 ? static_cast<int32_t>(Round(ppmX / 100.0 * 2.54)) : 0;
            Info.DpiY = ppmY > 0 ? static_cast<int32_t>(Round(ppmY / 100.0 * 2.54)) : 0;
        }
    }
    // The first block that decodes settles the result; one that fails to decode passes the turn to
    // the next format.
    for (auto& [f, data] : blocks)
        if (DecodeClipboardImage(f, data, Dest))
            return !Dest.IsEmpty();
    return false;
}

// Built on first use and kept. The order is the preference: the raw record, then PNG, then the
// DIB.
const std::vector<uint32_t>& ImageFormats() {
    static const std::vector<uint32_t> f{RastrumRawClipboardFormat(), PNGClipboardFormat(), CF_DIB};
    return f;
}

void ApplyResolution(TRSBitmap& B, const TRSClipImageInfo& Info) {
    // Without a horizontal resolution the bitmap keeps its own values.
    if (Info.DpiX <= 0 || !B.ParamsEnabled())
        return;
    if (TIOParams* p = B.Params()) {
        p->SetDpiX(Info.DpiX);
        // A missing vertical resolution is taken to equal the horizontal one.
        p->SetDpiY(Info.DpiY > 0 ? Info.DpiY : Info.DpiX);
    }
}

} // namespace

bool TRastrumProc::CanCopyToClipboard(TRSCopyPasteType Source) {
    switch (Source) {
    case TRSCopyPasteType::rscpFullImage:
        // Images one pixel wide or high are refused, matching the size test in the copy methods.
        return fRSBitmap != nullptr && fRSBitmap->Width() > 1 && fRSBitmap->Height() > 1;
    case TRSCopyPasteType::rscpSelection:
        return fView != nullptr && fView->Selected();
    case TRSCopyPasteType::rscpLayer:
        return fView != nullptr && fView->HasSelectedLayers();
    case TRSCopyPasteType::rscpAuto:
    default:
        // Automatic copying is possible as soon as one of the three sources is. CopyToClipboard
        // tries them in this same order.
        return CanCopyToClipboard(TRSCopyPasteType::rscpSelection) ||
               CanCopyToClipboard(TRSCopyPasteType::rscpLayer) ||
               CanCopyToClipboard(TRSCopyPasteType::rscpFullImage);
    }
}

// An automatic cut leaves out the full image, so the whole picture goes only when it is asked for
// by name.
bool TRastrumProc::CanCutToClipboard(TRSCopyPasteType Source) {
    if (Source == TRSCopyPasteType::rscpAuto)
        return CanCopyToClipboard(TRSCopyPasteType::rscpSelection) ||
               CanCopyToClipboard(TRSCopyPasteType::rscpLayer);
    return CanCopyToClipboard(Source);
}

// Copies unless DeleteOnly is set, then removes the image if Cut is set. DeleteOnly therefore
// needs Cut to have an effect.
bool TRastrumProc::CopyFullImageImpl(bool Cut, bool DeleteOnly) {
    if (!GetWorkBitmap({}, true))
        return false;
    TRSBitmap& W = *fRSBitmap;
    if (!DeleteOnly) {
        const TRSClipboardCopyFormats& fmts = GetGlobalSettings()->ClipboardCopyFormats();
        TClipBlocks b = MakeBlocks(W, fmts.Contains(TRSClipboardCopyFormat::rsfRastrum),
                                   fmts.Contains(TRSClipboardCopyFormat::rsfPNG), 0, 0, 0, 0, nullptr, 0,
                                   ClipboardDpiX(), ClipboardDpiY());
        // A refused copy returns here, before the image is cleared.
        if (W.Width() < 2 || W.Height() < 2 || !PutBlocks(b))
            return false;
    }
    if (Cut) {
        TRSProcRequest r(DeleteOnly ? TRSProcOperation::DeleteFullImage : TRSProcOperation::CutFullImage);
        r.Rule = [this](TRSProcFrame& F) {
            // With a view the view does the blanking; without one the bitmap is cleared directly
            // and the change is announced through Update.
            if (fView != nullptr) {
                fView->Blank();
            } else {
                F.Bitmap->Clear();
                Update();
            }
            return true;
        };
        RunRecorded(r);
    }
    return true;
}

// Works like the full image version, but on the selection. CutAlpha also makes the cut area
// transparent where there is an alpha channel.
bool TRastrumProc::CopySelectionImpl(bool Cut, bool CutAlpha, bool DeleteOnly) {
    if (!GetWorkBitmap({}, false))
        return false;
    std::vector<TPoint> poly;
    TRSMask* mask = nullptr;
    int32_t x1, y1, x2, y2;
    if (!GetReSel(x1, y1, x2, y2, poly, mask))
        return false;
    TRSBitmap& W = *fRSBitmap;
    // Called for its effect, its result is dropped: the AlphaChannelOpt calls further on should
    // find a channel when the view works with alpha.
    if (fView != nullptr && fView->EnableAlphaChannel())
        W.AlphaChannel();
    const bool masked = mask != nullptr && !mask->IsEmpty();
    if (!DeleteOnly) {
        const TRSClipboardCopyFormats& fmts = GetGlobalSettings()->ClipboardCopyFormats();
        if (W.Width() < 2 || W.Height() < 2)
            return false;
        TClipBlocks b = MakeBlocks(W, fmts.Contains(TRSClipboardCopyFormat::rsfRastrum),
                                   fmts.Contains(TRSClipboardCopyFormat::rsfPNG), x1, y1, x2, y2, mask,
                                   Background(), ClipboardDpiX(), ClipboardDpiY());
        if (!PutBlocks(b))
            return false;
    }
    if (!Cut)
        return true;
    TRSProcRequest r(DeleteOnly ? TRSProcOperation::DeleteSelection : TRSProcOperation::CutSelection);
    r.Rule = [&](TRSProcFrame&) {
        // Colours are passed to the fills as double, whatever the bitmap's format.
        const double bg = static_cast<double>(Background());
        TRSBitmap* alpha = CutAlpha ? W.AlphaChannelOpt() : nullptr;
        if (!masked) {
            // The selection's x2 and y2 are exclusive and the fill's corners inclusive, so a box
            // from 10 to 20 fills columns 10 to 19.
            W.FillRect(x1, y1, x2 - 1, y2 - 1, bg);
            if (alpha != nullptr)
                W.AlphaFillRect(x1, y1, x2 - 1, y2 - 1, 0, false);
        } else {
            FillMaskedArea(W, *mask, bg);
            if (alpha != nullptr)
                FillMaskedArea(*alpha, *mask, 0);
        }
        // Alpha values were just changed, so the channel's full state is brought up to date before
        // Update.
        if (alpha != nullptr)
            alpha->SyncFull();
        Update();
        return true;
    };
    return RunRecorded(r);
}

bool TRastrumProc::CopyToClipboard(TRSCopyPasteType Source) {
    switch (Source) {
    case TRSCopyPasteType::rscpFullImage:
        return CopyFullImageImpl(false, false);
    case TRSCopyPasteType::rscpSelection:
        return CopySelectionImpl(false, false, false);
    case TRSCopyPasteType::rscpLayer:
        return CopyLayersImpl(false, false);
    case TRSCopyPasteType::rscpAuto:
    default:
        // The automatic choice goes from the narrowest source to the widest: selection, then
        // layers, then the full image.
        if (CanCopyToClipboard(TRSCopyPasteType::rscpSelection))
            return CopySelectionImpl(false, false, false);
        if (CanCopyToClipboard(TRSCopyPasteType::rscpLayer))
            return CopyLayersImpl(false, false);
        return CopyFullImageImpl(false, false);
    }
}

// DeleteOnly removes the source without touching the clipboard. CutAlpha matters for selections;
// the other sources ignore it.
bool TRastrumProc::CutToClipboard(TRSCopyPasteType Source, bool CutAlpha, bool DeleteOnly) {
    switch (Source) {
    case TRSCopyPasteType::rscpFullImage:
        return CopyFullImageImpl(true, DeleteOnly);
    case TRSCopyPasteType::rscpSelection:
        return CopySelectionImpl(true, CutAlpha, DeleteOnly);
    case TRSCopyPasteType::rscpLayer:
        return CopyLayersImpl(true, DeleteOnly);
    case TRSCopyPasteType::rscpAuto:
    default:
        if (CanCutToClipboard(TRSCopyPasteType::rscpSelection))
            return CopySelectionImpl(true, CutAlpha, DeleteOnly);
        if (CanCopyToClipboard(TRSCopyPasteType::rscpLayer))
            return CopyLayersImpl(true, DeleteOnly);
        // No selection and no selected layers: the automatic cut does nothing rather than clear
        // the whole image.
        return false;
    }
}

bool TRastrumProc::CanPasteFromClipboard(TRSCopyPasteType Dest, bool InclImagesAsLayers) {
    if (Dest == TRSCopyPasteType::rscpSelection && !(fView != nullptr && fView->Selected()))
        return false;
    if (Dest == TRSCopyPasteType::rscpLayer) {
        if (fView == nullptr)
            return false;
        // With a current layer index above 0, a plain image counts as pasteable too, whatever the
        // caller asked for.
        if (fView->LayersCurrent() > 0)
            InclImagesAsLayers = true;
    }
    TClipboard& board = Clipboard();
    // The layers block is the format looked for when the target is a layer and images do not
    // count. PasteFromClipboard uses this to tell copied layers from a plain image.
    if (Dest == TRSCopyPasteType::rscpLayer && !InclImagesAsLayers)
        return board.HasFormat(RastrumLayerClipboardFormat());
    return board.HasFormat(RastrumRawClipboardFormat()) || board.HasFormat(PNGClipboardFormat()) ||
           board.HasFormat(CF_DIB);
}

bool TRastrumProc::PasteFullImageImpl() {
    if (!GetWorkBitmap({}, true))
        return false;
    TRSBitmap pasted;
    TRSClipImageInfo info;
    // Decoding goes into a separate bitmap, so an unreadable clipboard returns here without an
    // undo entry.
    if (!ReadClipboardImage(pasted, ImageFormats(), info))
        return false;
    return PasteDecodedImage(pasted, info);
}

// The recorded half of a full paste, kept apart so that a layer paste can use it with an image it
// has already decoded.
bool TRastrumProc::PasteDecodedImage(TRSBitmap& pasted, const TRSClipImageInfo& info) {
    TRSProcRequest r(TRSProcOperation::PasteFullImage);
    r.Rule = [&](TRSProcFrame& F) {
        F.Bitmap->AssignEx(&pasted, false);
        // Comes after AssignEx, so that the resolution read from the clipboard has the last word.
        ApplyResolution(*F.Bitmap, info);
        Update();
        return true;
    };
    return RunRecorded(r);
}

// Scales the pasted image to the selection's box and copies it through the selection's mask. The
// preparation is done on local bitmaps, so the many early returns leave the image and the undo
// list alone.
bool TRastrumProc::PasteIntoSelectionImpl(bool MergeAlpha, bool MaintainAspectRatio, bool CanStretch) {
    if (!GetWorkBitmap({}, true))
        return false;
    std::vector<TPoint> poly;
    TRSMask* viewMask = nullptr;
    int32_t x1, y1, x2, y2;
    if (!GetReSel(x1, y1, x2, y2, poly, viewMask) || x2 <= x1 || y2 <= y1)
        return false;
    TRSBitmap& W = *fRSBitmap;
    TRSBitmap pasted;
    TRSClipImageInfo info;
    if (!ReadClipboardImage(pasted, ImageFormats(), info) || pasted.IsEmpty())
        return false;
    // The selection as a mask of its own (a plain rectangle without a view), so that
    // merging the pasted alpha never changes the view's selection.
    TRSMask mask;
    if (viewMask != nullptr && !viewMask->IsEmpty()) {
        mask.Assign(viewMask);
    } else {
        // Without a usable mask a plain one is built in the size of the image, with just the box
        // set. Its corners are inclusive.
        mask.AllocateBits(W.Width(), W.Height(), 1, true);
        mask.SetRectangle(x1, y1, x2 - 1, y2 - 1, 1);
    }
    int32_t tw = x2 - x1, th = y2 - y1;
    if (MaintainAspectRatio) {
        TSize s{};
        // Shrinks the target to the pasted proportions: 200 x 100 pasted into a box of 100 x 100
        // gives 100 x 50. The max calls keep a very thin image at least one pixel wide and high.
        CalcFitImageSize(pasted.Width(), pasted.Height(), tw, th, CanStretch, false, s);
        tw = std::max(1, static_cast<int32_t>(s.cx));
        th = std::max(1, static_cast<int32_t>(s.cy));
        // The fitted picture sits at the box's top-left corner, so the mask is cut to that area.
        // An irregular selection may have no pixel there, and then there is nothing to paste.
        mask.Intersect(x1, y1, x1 + tw - 1, y1 + th - 1);
        if (mask.IsEmpty())
            return false;
    }
    TRSBitmap stretched;
    stretched.SetLocation(TRSLocation::rsMemory);
    if (!stretched.Allocate(tw, th, pasted.PixelFormat()))
        return false;
    // Taking the nearest pixel creates no new colours, so the stretch works in the pasted image's
    // own format, palettes included.
    StretchNearest(&pasted, &stretched);
    if (TRSBitmap* pa = pasted.AlphaChannelOpt()) {
        // The alpha is stretched separately to the same size as the pixels, to keep the two
        // aligned.
        auto sa = TRSBitmap::CreateAsAlphaChannel(tw, th, TRSLocation::rsMemory);
        StretchNearest(pa, sa.get());
        // Merging puts the pasted alpha into the local mask. It has to happen before the next
        // step, which moves sa away.
        if (MergeAlpha)
            mask.CombineWithAlpha(sa.get(), mask.X1(), mask.Y1(), false);
        stretched.ReplaceAlphaChannel(std::move(sa));
    }
    // Brings the picture to the target's format before the masked copy.
    if (stretched.PixelFormat() != W.PixelFormat())
        stretched.SetPixelFormat(W.PixelFormat());
    // The two operations differ in what is recorded; the rule is the same.
    TRSProcRequest r(MaintainAspectRatio && !CanStretch ? TRSProcOperation::PasteFit
                                                        : TRSProcOperation::PasteStretch);
    r.Rule = [&](TRSProcFrame&) {
        stretched.CopyWithMask2(&W, &mask);
        Update();
        return true;
    };
    return RunRecorded(r);
}

// Puts the selected layers on the clipboard and, with Cut, removes them afterwards. DeleteOnly
// skips the clipboard part.
bool TRastrumProc::CopyLayersImpl(bool Cut, bool DeleteOnly) {
    if (fView == nullptr || !fView->HasSelectedLayers())
        return false;
    if (!DeleteOnly) {
        TMemoryStream layers;
        // The stream is written in full before the clipboard is opened, so a failed save leaves
        // the old clipboard content.
        if (!fView->SaveSelectedLayers(layers))
            return false;
        const auto* p = static_cast<const uint8_t*>(layers.Memory());
        std::vector<uint8_t> block(p, p + layers.Size());
        // Other programs get the current layer's picture.
        TRSBitmap picture;
        TClipBlocks b;
        // If the current layer cannot be rendered, b stays empty and the layers block goes alone;
        // the result of PutBlocksOnOpen is ignored for that reason.
        if (fView->RenderCurrentLayer(picture))
            b = MakeBlocks(
                picture, true,
                GetGlobalSettings()->ClipboardCopyFormats().Contains(TRSClipboardCopyFormat::rsfPNG), 0, 0, 0,
                0, nullptr, 0, ClipboardDpiX(), ClipboardDpiY());
        if (!OpenClipboardRetry())
            return false; // nothing copied, nothing cut
        TClipboard& board = Clipboard();
        TClipboardCloser closer(board);
        board.Clear();
        board.SetData(RastrumLayerClipboardFormat(), std::move(block));
        PutBlocksOnOpen(board, b);
    }
    if (Cut)
        fView->RemoveCutLayers(true);
    return true;
}

// Returns the index of the pasted layer, or -1 when nothing was pasted. A layers block is
// preferred; without one a plain image is tried.
int32_t TRastrumProc::PasteFromClipboard_Layer() {
    if (fView == nullptr || !OpenClipboardRetry())
        return -1;
    std::vector<uint8_t> block;
    {
        TClipboard& board = Clipboard();
        TClipboardCloser closer(board);
        // The result is not needed: a missing format leaves the block empty, which leads to the
        // image path below.
        board.GetData(RastrumLayerClipboardFormat(), block);
    }
    if (!block.empty()) {
        TMemoryStream ms;
        ms.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
        // The writing left the position at the end, so it is set back for the reader.
        ms.SetPosition(0);
        return fView->AppendLayersFromStream(ms);
    }
    // An image becomes a new layer; it is decoded first, so a block that does not decode
    // leaves no empty layer behind.
    TRSBitmap pasted;
    TRSClipImageInfo info;
    if (!ReadClipboardImage(pasted, ImageFormats(), info))
        return -1;
    const int32_t idx = fView->AddEmptyImageLayer();
    // The work bitmap is fetched again after the layer was added, because PasteDecodedImage writes
    // to the current one, which should now be the new layer's.
    if (idx < 0 || !GetWorkBitmap({}, true))
        return -1;
    PasteDecodedImage(pasted, info);
    return idx;
}

bool TRastrumProc::PasteFromClipboard(TRSCopyPasteType Dest, bool MergeAlpha, bool MaintainAspectRatio,
                                      bool CanStretch) {
    switch (Dest) {
    case TRSCopyPasteType::rscpFullImage:
        return PasteFullImageImpl();
    case TRSCopyPasteType::rscpSelection:
        return PasteIntoSelectionImpl(MergeAlpha, MaintainAspectRatio, CanStretch);
    case TRSCopyPasteType::rscpLayer:
        return PasteFromClipboard_Layer() >= 0;
    case TRSCopyPasteType::rscpAuto:
    default:
        // Passing false asks for a real layers block, so a plain image falls through to the
        // selection or the full image.
        if (CanPasteFromClipboard(TRSCopyPasteType::rscpLayer, false))
            return PasteFromClipboard_Layer() >= 0;
        if (CanPasteFromClipboard(TRSCopyPasteType::rscpSelection, true))
            return PasteIntoSelectionImpl(MergeAlpha, MaintainAspectRatio, CanStretch);
        return PasteFullImageImpl();
    }
}

// Pastes without scaling, with the image's top-left corner at XDest, YDest. Either may be
// negative, and parts outside the target are cut off.
bool TRastrumProc::PointPasteFromClip(int32_t XDest, int32_t YDest, bool MergeAlpha) {
    if (!GetWorkBitmap({}, true))
        return false;
    TRSBitmap& W = *fRSBitmap;
    TRSBitmap pasted;
    TRSClipImageInfo info;
    // This paste reads the raw record or the DIB and does not ask for a PNG.
    if (!ReadClipboardImage(pasted, {RastrumRawClipboardFormat(), CF_DIB}, info) || pasted.IsEmpty())
        return false;
    // The part of the pasted image that lands inside the target.
    const int32_t sx = std::max(0, -XDest), sy = std::max(0, -YDest);
    const int32_t dx = std::max(0, XDest), dy = std::max(0, YDest);
    const int32_t w = std::min(pasted.Width() - sx, W.Width() - dx);
    const int32_t h = std::min(pasted.Height() - sy, W.Height() - dy);
    // Nothing overlaps when the image lies wholly outside the target; returning here avoids an
    // undo entry.
    if (w <= 0 || h <= 0)
        return false;
    TRSBitmap part(&pasted, TRect{sx, sy, sx + w - 1, sy + h - 1});
    if (part.PixelFormat() != W.PixelFormat())
        part.SetPixelFormat(W.PixelFormat());
    TRSProcRequest r(TRSProcOperation::PointPasteFromClip);
    r.Rule = [&](TRSProcFrame&) {
        TRSMask mask;
        // The mask has the size of the target and marks the landing area, which also tells the
        // copy where the part goes.
        mask.AllocateBits(W.Width(), W.Height(), 1, true);
        mask.SetRectangle(dx, dy, dx + w - 1, dy + h - 1, 1);
        // With merging on, the part's alpha is combined into the mask at the landing corner;
        // otherwise the rectangle is copied as a whole.
        if (MergeAlpha && part.AlphaChannelOpt() != nullptr)
            mask.CombineWithAlpha(part.AlphaChannelOpt(), dx, dy, false);
        part.CopyWithMask2(&W, &mask);
        Update();
        return true;
    };
    return RunRecorded(r);
}

// Without a selection the full image is copied instead. SelPasteFromClip falls back the same way.
bool TRastrumProc::SelCopyToClip() {
    if (fView != nullptr && fView->Selected())
        return CopySelectionImpl(false, false, false);
    return CopyFullImageImpl(false, false);
}

// Unlike copying, this has no fallback to the full image.
bool TRastrumProc::SelCutToClip(bool CutAlpha) {
    return CopySelectionImpl(true, CutAlpha, false);
}

bool TRastrumProc::SelPasteFromClip(bool MergeAlpha, bool MaintainAspectRatio, bool CanStretch) {
    if (fView != nullptr && fView->Selected())
        return PasteIntoSelectionImpl(MergeAlpha, MaintainAspectRatio, CanStretch);
    return PasteFullImageImpl();
}

} // namespace rs
