// The thumbnail view as a whole: its snapshot (every entry with its pixels, texts, cached
// thumbnails and parameters, and the cells' geometry), copying another view's selection,
// setting every entry's texts, and the container's page clean-ups.
//
// Snapshot "MVIEWSNAPSHOT", little-endian: Int32 13 and the 13 bytes of the magic, the
// version byte (94), Int32 class identifier (versions 92 on), the compressed byte, then
// ThumbWidth, ThumbHeight, UpperGap, BottomGap (3 on), LeftGap, RightGap (80 on), a retired
// Int32 (7 to 90), TextMargin (7 on), the filter text (90 on), the StoreType byte (4 on),
// the owning class's extra block, the image list, the cache byte and the cache list, the
// entry count and per entry its record, a params byte (4 on) and its TIOParams record.
// A compressed snapshot holds everything after the compressed byte as one zlib stream.
//
// Reading parses the whole snapshot into new lists and touches the view only once it has
// been read and checked: geometry within the ranges the view takes, enumeration bytes among
// their values, counts against the bytes left, image and cache indexes against the lists
// read (one entry per image).
#include <algorithm>
#include <cstring>
#include <set>
#include <typeinfo>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsimagecheck.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmdisplaycaches.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmorph.h"
#include "rsmselection.h"
#include "rsmsnapshot_p.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsstatestream.h"
#include "rsstreamrecords.h"
#include "rsstreams.h"
#include "rsviewshapes.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "sysutils.h"
#include "zcompress.h"

namespace rs {

namespace {

constexpr char kViewMagic[] = "MVIEWSNAPSHOT";
constexpr int32_t kViewMagicLen = 13;
constexpr uint8_t kViewVersion = 94;
constexpr int32_t kFirstViewClassIdVersion = 92;
} // namespace

void TRSCustomMView::SaveSnapshot(TStream& Stream, bool SaveCache, bool Compressed, bool SaveParams) {
    SaveSnapshotEx(Stream, kViewSnapshotClassID, SaveCache, Compressed, SaveParams, nullptr);
}

void TRSCustomMView::SaveSnapshot(const std::string& FileName, bool SaveCache, bool Compressed,
                                  bool SaveParams) {
    TRSWideFileStream f(FileName, fmCreate);
    SaveSnapshot(f, SaveCache, Compressed, SaveParams);
    f.Commit();
}

bool TRSCustomMView::LoadSnapshot(TStream& Stream) {
    return LoadSnapshotEx(Stream, kViewSnapshotClassID, nullptr);
}

bool TRSCustomMView::LoadSnapshot(const std::string& FileName) {
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadSnapshot(f);
}

void TRSCustomMView::SaveSnapshotEx(TStream& Stream, int32_t ClassID, bool SaveCache, bool Compressed,
                                    bool SaveParams, const TRSProcessStreamEvent& GetExtraParams) {
    // A geometry the reader would refuse is refused here, before anything is written.
    if (!fParts->Layout->SnapshotHeadOk())
        throw ERSException(
            "Thumbnail size, gaps or text margin beyond what a snapshot holds (sides up to 16384 "
            "within the pixel budget)");
    // The loaders store pixels into the lists being written.
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    snapshot::WriteHeader(Stream, std::string_view(kViewMagic, kViewMagicLen), kViewVersion, ClassID,
                          Compressed);

    TMemoryStream packed;
    TStream& body = Compressed ? static_cast<TStream&>(packed) : Stream;
    TRSStateWriter out(body);
    fParts->Layout->WriteSnapshotHead(body);
    if (GetExtraParams)
        GetExtraParams(this, body, kViewVersion);
    TRSVirtualImageList* images = fMBitmap->RS_ImageList();
    images->SaveToStream(body, OnProgress, this);
    out.Flag(SaveCache);
    if (SaveCache)
        fParts->Caches->List().SaveToStream(body, nullptr, this);
    const int32_t n = fMBitmap->IsVirtual() ? 0 : ImageCount();
    WriteInt32LE(body, n);
    for (int32_t i = 0; i < n; ++i) {
        ImageInfo(i)->SaveToStream(body, SaveCache, images, &fParts->Caches->List());
        TIOParams* params = SaveParams ? fMBitmap->GetParams(i) : nullptr;
        out.Flag(params != nullptr);
        if (params)
            params->SaveToStream(body);
    }
    if (Compressed) {
        const std::vector<uint8_t> z = ZCompress(packed.Memory(), static_cast<size_t>(packed.Size()));
        Stream.WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
    }
}

bool TRSCustomMView::LoadSnapshotEx(TStream& Stream, int32_t ClassID,
                                    const TRSProcessStreamEvent& SetExtraParams) {
    const int32_t V = snapshot::ReadHeader(Stream, std::string_view(kViewMagic, kViewMagicLen), kViewVersion,
                                           kFirstViewClassIdVersion, ClassID);
    if (V == 0)
        return false;
    Clear();

    // The head is read into settings of their own: the view is touched once all is read.
    TRSMLayoutSettings head;
    std::unique_ptr<TRSVirtualImageList> images = fMBitmap->CreateImageList();
    auto caches = std::make_unique<TRSVirtualImageList>("ICACHE", fMBitmap->ImageCacheUseDisk());
    std::vector<std::unique_ptr<TRSImageInfo>> records;
    std::vector<std::unique_ptr<TIOParams>> params;
    bool cacheSaved = false;
    TRSStateReader reader(Stream);
    try {
        const bool compressed = reader.Flag();
        // The body in memory when it is compressed or its length unknown: every count below is
        // weighed against the bytes really there.
        std::unique_ptr<TRSStateReader> inflated;
        if (compressed) {
            inflated = snapshot::InflateRest(Stream);
            if (!inflated)
                return false;
        } else if (!reader.HoldUnsized(snapshot::kMaxInflatedBody)) {
            return false;
        }
        TRSStateReader& bodyReader = inflated ? *inflated : reader;
        TStream& body = bodyReader.Stream();

        if (!head.ReadSnapshotHead(bodyReader, V))
            return false;
        if (SetExtraParams)
            SetExtraParams(this, body, static_cast<uint8_t>(V));
        if (!images->LoadFromStream(body, OnProgress, this))
            return false;
        cacheSaved = bodyReader.Flag();
        if (cacheSaved && !caches->LoadFromStream(body, nullptr, this))
            return false;
        const int32_t count = ReadInt32LE(body);
        if (count < 0 ||
            static_cast<int64_t>(count) * snapshot::MinRecordSize(V, cacheSaved) > StreamBytesLeft(body))
            return false;
        std::set<void*> usedImages, usedCaches;
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<TRSImageInfo> r = TRSImageInfo::CreateFromStream(
                fMBitmap, body, V, cacheSaved, images.get(), cacheSaved ? caches.get() : nullptr);
            // One image (and one display copy) belongs to one entry: removing one of two
            // sharers would leave the other with a handle to nothing.
            if ((r->image && !usedImages.insert(r->image).second) ||
                (r->cacheImage && !usedCaches.insert(r->cacheImage).second))
                return false;
            records.push_back(std::move(r));
            params.emplace_back();
            if (V >= 4 && bodyReader.Flag()) {
                params.back() = std::make_unique<TIOParams>();
                params.back()->LoadFromStream(body, true);
            }
        }
    } catch (const std::exception&) {
        return false;
    }

    // Everything read and checked: the view takes it.
    fParts->Layout->TakeSnapshotHead(head);
    {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        fMBitmap->ReplaceEntries(std::move(images), std::move(records), std::move(params));
        caches->SetMaxImagesInMemory(fMBitmap->ImageCacheSize());
        fParts->Caches->Replace(std::move(caches));
        fFilteredCount = ImageCount();
        fParts->Controls->ForgetCheckedCount();
    }
    // A text line takes its room when its default kind shows something or an entry has a text
    // of its own there.
    const auto anyText = [&](std::string TRSImageInfo::*Text) {
        for (int32_t i = 0; i < ImageCount(); ++i)
            if (!(ImageInfo(i)->*Text).empty())
                return true;
        return false;
    };
    fParts->Layout->TopTextHeight = fParts->Layout->DefaultText[0] != TRSRastrumMViewDefaultText::rsdtNone ||
                                            anyText(&TRSImageInfo::TopText)
                                        ? -13
                                        : 0;
    fParts->Layout->BottomTextHeight =
        fParts->Layout->DefaultText[1] != TRSRastrumMViewDefaultText::rsdtNone ||
                anyText(&TRSImageInfo::BottomText)
            ? -13
            : 0;
    fParts->Layout->InfoTextHeight = fParts->Layout->DefaultText[2] != TRSRastrumMViewDefaultText::rsdtNone ||
                                             anyText(&TRSImageInfo::InfoText)
                                         ? -13
                                         : 0;
    UpdateEx(!cacheSaved, false);
    return true;
}

void TRSCustomMView::CopySelection(TRSCustomMView* SourceMView) {
    if (!SourceMView || SourceMView->ImageCount() != ImageCount() || !fParts->Sel->EnableMultiSelect)
        return;
    DeselectNoUpdate(false);
    const bool was = fParts->Sel->MultiSelecting;
    fParts->Sel->MultiSelecting = true;
    try {
        for (int32_t idx : SourceMView->MultiSelectedImagesList())
            AddToSelection(idx, false);
    } catch (...) {
        fParts->Sel->MultiSelecting = was;
        throw;
    }
    fParts->Sel->MultiSelecting = was;
    UpdateEx(false, false);
    DoSelectionChanged();
}

void TRSCustomMView::SetAllText(TRSRastrumMViewDefaultText TopText, TRSRastrumMViewDefaultText InfoText,
                                TRSRastrumMViewDefaultText BottomText) {
    TUpdateScope locked(*this);
    const std::string top = TextTokenOf(TopText), info = TextTokenOf(InfoText),
                      bottom = TextTokenOf(BottomText);
    for (int32_t i = 0; i < ImageCount(); ++i)
        if (TRSImageInfo* r = ImageInfo(i)) {
            r->TopText = top;
            r->InfoText = info;
            r->BottomText = bottom;
        }
    // An area without a kind goes; one that now shows a text gets its room back.
    const auto room = [](int32_t& Height, TRSRastrumMViewDefaultText Kind) {
        if (Kind == TRSRastrumMViewDefaultText::rsdtNone)
            Height = 0;
        else if (Height == 0)
            Height = -13;
    };
    room(fParts->Layout->TopTextHeight, TopText);
    room(fParts->Layout->InfoTextHeight, InfoText);
    room(fParts->Layout->BottomTextHeight, BottomText);
}

int32_t TRSCustomMView::RemovePages(const std::function<int32_t(TRSMultiBitmap&)>& Op) {
    TRSMultiBitmap* m = fMBitmap;
    if (m->IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    AbortAllLoads();
    ReleaseHeldBitmap(true);
    ClearAllImageCaches();
    LockPaint();
    int32_t removed = 0;
    try {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        removed = Op(*m);
    } catch (...) {
        NPUnlockPaint();
        throw;
    }
    fFilteredCount = ImageCount();
    fParts->Controls->ForgetCheckedCount();
    if (fParts->Sel->Current() >= ImageCount())
        fParts->Sel->SetCurrentQuiet(FindVisibleImage(ImageCount() - 1, -1, 0));
    fParts->Sel->DropFrom(ImageCount());
    NPUnlockPaint();
    if (removed > 0) {
        UpdateEx(true, false);
        DoChanged();
    }
    return removed;
}

int32_t TRastrumMView::RemoveBlankPages(double Tolerance, bool Complete, bool LeftToRight) {
    return RemovePages(
        [&](TRSMultiBitmap& m) { return m.RemoveBlankPages(Tolerance, Complete, LeftToRight); });
}

int32_t TRastrumMView::RemoveDuplicates() {
    return RemovePages([](TRSMultiBitmap& m) { return m.RemoveDuplicates(); });
}

namespace {
// The control lines of a morph: each rectangle taken as the line from its top-left to its
// bottom-right corner.
std::vector<TRSMorphLine> RectLines(const std::vector<TRect>& Rects) {
    std::vector<TRSMorphLine> lines;
    for (const TRect& r : Rects)
        lines.push_back({r.Left, r.Top, r.Right, r.Bottom});
    return lines;
}
// The lines of layers 1..n.
std::vector<TRSMorphLine> LayerLines(TRastrumView& View) {
    std::vector<TRect> rects;
    for (int32_t i = 1; i < View.LayersCount(); ++i)
        rects.push_back(View.GetLayer(i)->LayerRect());
    return RectLines(rects);
}
} // namespace

void TRastrumMView::CreateMorphingSequence(TRastrumView* Source, TRastrumView* Target, int32_t FramesCount) {
    if (!Source || !Target || typeid(*Source) != typeid(*Target) || RSMBitmap().IsVirtual())
        return;
    TRSBitmap* src = Source->GetRSBitmap();
    TRSBitmap* dst = Target->GetRSBitmap();
    if (!src || !dst || src->PixelFormat() != TRSPixelFormat::rs24RGB ||
        dst->PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    // The control shapes: a vector-object view's objects (the same number, at least one, in
    // both), else the layers above the background (the same number, at least one).
    std::vector<TRSMorphLine> srcLines, dstLines;
    std::vector<TRect> srcRects, dstRects;
    if (ViewObjectRects(*Source, srcRects)) {
        if (!ViewObjectRects(*Target, dstRects) || srcRects.size() != dstRects.size() || srcRects.empty())
            return;
        srcLines = RectLines(srcRects);
        dstLines = RectLines(dstRects);
    } else {
        if (Source->LayersCount() != Target->LayersCount() || Source->LayersCount() < 2)
            return;
        srcLines = LayerLines(*Source);
        dstLines = LayerLines(*Target);
    }
    const int32_t n = static_cast<int32_t>(srcLines.size());
    // S: Source moving towards Target's lines; T: Target moving towards Source's.
    std::vector<std::unique_ptr<TRSBitmap>> S, T;
    if (FramesCount >= 2 && (!CreateMorphWarpFrames(*src, srcLines, dstLines, S, FramesCount, n) ||
                             !CreateMorphWarpFrames(*dst, dstLines, srcLines, T, FramesCount, n)))
        return;
    const int32_t m = static_cast<int32_t>(std::min(S.size(), T.size()));
    const auto append = [&](TRSBitmap& B) { SetRSBitmapEx(AppendImage(), &B, nullptr, false, true); };
    {
        // One refresh at the end, also when a step throws.
        struct TPaintLock {
            TRSCustomMView& V;
            explicit TPaintLock(TRSCustomMView& View) : V(View) { V.LockPaint(); }
            ~TPaintLock() { V.NPUnlockPaint(); }
        } locked(*this);
        append(*src);
        TRastrumProc proc;
        for (int32_t i = 0; i < m; ++i) {
            // The first frame is all warped Source; Source's weight falls towards 100 / m.
            TRSBitmap& frame = *S[static_cast<size_t>(i)];
            proc.SetAttachedRSBitmap(&frame);
            proc.Merge(T[static_cast<size_t>(m - 1 - i)].get(), static_cast<int32_t>((m - i) * 100 / m));
            proc.SetAttachedRSBitmap(nullptr);
            append(frame);
        }
        append(*dst);
    }
    UpdateEx(true, false);
    DoSelectionChanged();
}

} // namespace rs
