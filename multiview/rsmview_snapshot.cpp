// The thumbnail view as a whole: its snapshot (the snapshot part, rsmsnapshots.h, and what it
// asks of the view), copying another view's selection, setting every entry's texts, and the
// container's page clean-ups.
#include <algorithm>
#include <cstring>
#include <set>
#include <typeinfo>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsimagecheck.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmaccess.h"
#include "rsmdisplaycaches.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmorph.h"
#include "rsmselection.h"
#include "rsmsnapshots.h"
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

// The adapter through which the snapshot part reaches the view. It holds a bare reference, so it
// must not outlive the view, and being nested it can read the view's own fields directly.
class TRSCustomMView::TSnapHost final : public IRSMSnapshotHost {
  public:
    explicit TSnapHost(TRSCustomMView& View) : V(View) {}
    TRSMultiBitmap& SnapContainer() override { return *V.fMBitmap; }
    // A virtual container is reported as having no entries, whatever ImageCount() says.
    int32_t SnapEntryCount() override { return V.fMBitmap->IsVirtual() ? 0 : V.ImageCount(); }
    TRSImageInfo* SnapEntry(int32_t idx) override { return V.ImageInfo(idx); }
    TObject* SnapSender() override { return &V; }
    TRSProgressEvent SnapProgress() override { return V.OnProgress; }
    void SnapClear() override { V.Clear(); }
    // Puts the shown count back to the full entry count, as if no entry were filtered out, and
    // drops the checked count, which belonged to the previous state of the entries.
    void SnapTaken() override {
        V.fFilteredCount = V.ImageCount();
        V.fParts->Controls->ForgetCheckedCount();
    }
    void SnapRefresh(bool Rebuild) override { V.UpdateEx(Rebuild, false); }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMSnapshotHost> TRSCustomMView::NewSnapHost(TRSCustomMView& View) {
    return std::make_unique<TSnapHost>(View);
}

void TRSCustomMView::SaveSnapshot(TStream& Stream, bool SaveCache, bool Compressed, bool SaveParams) {
    SaveSnapshotEx(Stream, kViewSnapshotClassID, SaveCache, Compressed, SaveParams, nullptr);
}

void TRSCustomMView::SaveSnapshot(const std::string& FileName, bool SaveCache, bool Compressed,
                                  bool SaveParams) {
    SaveSnapshotFile(FileName, [&](TStream& S) { SaveSnapshot(S, SaveCache, Compressed, SaveParams); });
}

// Uses the same class ID as SaveSnapshot; the two must change together.
bool TRSCustomMView::LoadSnapshot(TStream& Stream) {
    return LoadSnapshotEx(Stream, kViewSnapshotClassID, nullptr);
}

bool TRSCustomMView::LoadSnapshot(const std::string& FileName) {
    return LoadSnapshotFile(FileName, [&](TStream& S) { return LoadSnapshot(S); });
}

// The owning class's block, told with the view as its sender.
static TRSMSnapshot::TExtra ExtraBlock(TRSCustomMView& View, const TRSProcessStreamEvent& Event) {
    // An unset event gives an empty function, not a lambda that would go on to call the unset
    // event.
    if (!Event)
        return nullptr;
    // The event is captured by value, so the block keeps its own copy; the view is captured by
    // reference and must stay alive while the block is in use.
    return [&View, Event](TStream& S, uint8_t Version) { Event(&View, S, Version); };
}

void TRSCustomMView::SaveSnapshotEx(TStream& Stream, int32_t ClassID, bool SaveCache, bool Compressed,
                                    bool SaveParams, const TRSProcessStreamEvent& GetExtraParams) {
    fParts->Snap->Save(Stream, ClassID, SaveCache, Compressed, SaveParams, ExtraBlock(*this, GetExtraParams));
}

bool TRSCustomMView::LoadSnapshotEx(TStream& Stream, int32_t ClassID,
                                    const TRSProcessStreamEvent& SetExtraParams) {
    return fParts->Snap->Load(Stream, ClassID, ExtraBlock(*this, SetExtraParams));
}

// A null source is passed on as the count -1, which keeps it apart from an empty view's 0. The
// lambda dereferences SourceMView, so it may be called only when the count is not negative.
void TRSCustomMView::CopySelection(TRSCustomMView* SourceMView) {
    fParts->Content->CopySelection(SourceMView ? SourceMView->ImageCount() : -1,
                                   [&] { return SourceMView->MultiSelectedImagesList(); });
}

void TRSCustomMView::SetAllText(TRSRastrumMViewDefaultText TopText, TRSRastrumMViewDefaultText InfoText,
                                TRSRastrumMViewDefaultText BottomText) {
    fParts->Content->SetAllText(TopText, InfoText, BottomText);
}

int32_t TRSCustomMView::RemovePages(const std::function<int32_t(TRSMultiBitmap&)>& Op) {
    return fParts->Access->RemovePages(Op);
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
    // The order of the rectangles is kept, because lines are later paired by index. A rectangle
    // 10, 20, 110, 70 gives the line from (10, 20) to (110, 70).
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

// Appends Source's picture, the blended in-between frames and Target's picture after the entries
// already present. Both pictures are warped, each towards the other's lines, and the two frame
// rows are then cross-faded. The checks and the warping come before the first append, so an early
// return leaves the entries as they were.
void TRastrumMView::CreateMorphingSequence(TRastrumView* Source, TRastrumView* Target, int32_t FramesCount) {
    // The null tests must come first, since typeid here dereferences both pointers to compare the
    // actual classes of the views.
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
    // Success for Source commits to object shapes: if Target then gives none, or a different
    // number, the method returns and does not fall back to layers.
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
    // Below two frames the warping is skipped, both rows stay empty and just the two end pictures
    // are appended. The second call swaps the line sets to warp the opposite way.
    if (FramesCount >= 2 && (!CreateMorphWarpFrames(*src, srcLines, dstLines, S, FramesCount, n) ||
                             !CreateMorphWarpFrames(*dst, dstLines, srcLines, T, FramesCount, n)))
        return;
    // The smaller size keeps both S[i] and T[m - 1 - i] in range.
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
            // T is read backwards, so that frames at the same stage of the movement meet. With m =
            // 4 the weights are 100, 75, 50 and 25, paired with T's frames 3, 2, 1 and 0. The
            // division truncates: m = 3 gives 100, 66 and 33.
            proc.Merge(T[static_cast<size_t>(m - 1 - i)].get(), static_cast<int32_t>((m - i) * 100 / m));
            // Detached before the frame is handed on, so the processor keeps no hold on a finished
            // frame.
            proc.SetAttachedRSBitmap(nullptr);
            append(frame);
        }
        append(*dst);
    }
    // Stands after the block so that the paint lock is already released.
    UpdateEx(true, false);
    DoSelectionChanged();
}

} // namespace rs
