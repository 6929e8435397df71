// Copying, cutting and pasting objects through the clipboard, and the undo of object edits:
// the view's own list of object snapshots, or the processing component's undo store.
//
// A compound edit takes one undo point: cut and paste take theirs first and the removal
// inside them takes none of its own (fUndoTaken).
#include "rsvect.h"

#include "classes.h"
#include "clipboard.h"
#include "rastrumproc.h"
#include "rsutils_enc.h"
#include "rsvectfile.h"
#include "rsxbitmaps.h"

#include <algorithm>

namespace rs {

// The format is registered on the first call and the number kept, so copying, testing and pasting
// all use the same one. RegisterVectClipboardFormat makes that first call during start-up.
uint32_t VectClipboardFormat() {
    static const uint32_t Format = RegisterClipboardFormat("RASTRUM VECT");
    return Format;
}

namespace {

// Marks an edit that has taken its undo point for its duration.
class TUndoTaken {
  public:
    // A counter and not a flag, so that nested edits work: the point counts as taken until the
    // outermost edit ends, on any return or exception. Create it after ObjAutoSaveUndo, which does
    // nothing while the count is above 0.
    explicit TUndoTaken(int32_t& Counter) : fCounter(Counter) { ++fCounter; }
    ~TUndoTaken() { --fCounter; }
    TUndoTaken(const TUndoTaken&) = delete;
    TUndoTaken& operator=(const TUndoTaken&) = delete;

  private:
    int32_t& fCounter;
};

// Proc raises when it has no component to give, and that is turned into null here. A component of
// another type gives null too, so callers have a single case to test.
TRastrumProc* ProcOf(TRastrumView& V) {
    try {
        return dynamic_cast<TRastrumProc*>(&V.Proc());
    } catch (const ERSException&) {
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Clipboard

bool TRastrumVect::ObjCopyToClipboard() {
    TMemoryStream Block;
    try {
        // The block is written before the clipboard is opened and cleared, so a failure here
        // leaves the clipboard's contents alone.
        SaveObjectsClip(fStore, fStore.SelObjects(), Block);
    } catch (const Exception&) {
        return false;
    }
    TClipboard& Board = Clipboard();
    if (!OpenClipboardRetry(Board))
        return false;
    TClipboardCloser Closer(Board);
    Board.Clear();
    const auto* p = static_cast<const uint8_t*>(Block.Memory());
    return Board.SetData(VectClipboardFormat(), std::vector<uint8_t>(p, p + Block.Size()));
}

bool TRastrumVect::ObjCutToClipboard() {
    // The order matters: with fUndoTaken raised first this call would save nothing, and without
    // the guard RemoveObject would take a second point for the same cut.
    ObjAutoSaveUndo();
    TUndoTaken Taken(fUndoTaken);
    // The objects go only once they are on the clipboard.
    if (!ObjCopyToClipboard())
        return false;
    fStore.RemoveObject(RSV_ALLSELECTED);
    return true;
}

bool TRastrumVect::ObjIsClipboardAvailable(bool bIncludeImages) {
    TClipboard& Board = Clipboard();
    // A clipboard that cannot be opened counts as one without objects, and the question goes on to
    // images. The closer's scope ends before the processing component is asked.
    if (OpenClipboardRetry(Board)) {
        TClipboardCloser Closer(Board);
        if (Board.HasFormat(VectClipboardFormat()))
            return true;
    }
    if (!bIncludeImages)
        return false;
    TRastrumProc* P = ProcOf(*this);
    return P != nullptr && P->CanPasteFromClipboard(TRSCopyPasteType::rscpFullImage, true);
}

bool TRastrumVect::ObjPasteFromClipboard(int32_t OffsetX, int32_t OffsetY) {
    TClipboard& Board = Clipboard();
    std::vector<uint8_t> Data;
    bool HasObjects = false;
    {
        // The clipboard is held only while the bytes are fetched. It is closed again before the
        // block is parsed or the image path starts.
        if (!OpenClipboardRetry(Board))
            return false;
        TClipboardCloser Closer(Board);
        HasObjects = Board.HasFormat(VectClipboardFormat());
        // When objects are announced but cannot be fetched the paste fails; it does not fall back
        // to an image.
        if (HasObjects && !Board.GetData(VectClipboardFormat(), Data))
            return false;
    }
    if (!HasObjects)
        return PasteImageObject(OffsetX, OffsetY);

    TMemoryStream In;
    In.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    In.SetPosition(0);
    std::vector<TRSVClipItem> Items;
    // Read whole first: a block that does not read changes nothing.
    if (!ParseObjectsClip(fStore, In, Items))
        return false;
    ObjAutoSaveUndo();
    TUndoTaken Taken(fUndoTaken);
    // Pasted objects take the place of the selected ones. The removal stands under the undo point
    // just taken, so one undo brings back the state before the paste.
    fStore.RemoveObject(RSV_ALLSELECTED);
    // A -1 in either offset means that the objects keep their recorded place: (5, -1) moves
    // nothing, while (5, 0) moves an object at x1 = 10 to 15.
    const bool Offset = OffsetX != -1 && OffsetY != -1;
    for (TRSVClipItem& Item : Items) {
        TRSVObject& R = Item.Record;
        if (Offset) {
            R.x1 += OffsetX;
            R.x2 += OffsetX;
            R.y1 += OffsetY;
            R.y2 += OffsetY;
        }
        // The record goes in first, because the picture is stored under the handle this returns.
        const int32_t h = fStore.AddObjectFromRecord(R);
        if (Item.Picture)
            fStore.StoreObjBitmap(h, Item.Picture.get());
        fStore.AddToSelection(h, true);
        if (OnNewObject)
            OnNewObject(this, h);
    }
    VectChanged();
    VectSelectObject();
    Update();
    return true;
}

bool TRastrumVect::PasteImageObject(int32_t OffsetX, int32_t OffsetY) {
    TRastrumProc* P = ProcOf(*this);
    if (P == nullptr || !P->CanPasteFromClipboard(TRSCopyPasteType::rscpFullImage, true))
        return false;
    TRSBitmap Pasted;
    // The picture is pasted into a scratch component, so the view's own image does not change. The
    // view's component is only asked whether there is something to paste.
    auto Scratch = TRastrumProc::CreateFromBitmap(&Pasted);
    if (!Scratch->PasteFromClipboard(TRSCopyPasteType::rscpFullImage, true, true, true) || Pasted.IsEmpty())
        return false;
    // Reached only with a picture in hand, so a failed paste leaves neither an undo point nor a
    // lost selection.
    ObjAutoSaveUndo();
    TUndoTaken Taken(fUndoTaken);
    fStore.RemoveObject(RSV_ALLSELECTED);
    const int32_t h = fStore.AddNewObject(false);
    TRSVObject& O = fStore.GetObjRecord(h);
    O.Kind = TRSVObjectKind::rskBITMAP;
    if (OffsetX == -1 || OffsetY == -1) {
        // Centred, at most half the view's image each way; the picture is stretched into it.
        TRSBitmap* Img = LayerBitmap(0);
        const int32_t VW = Img ? Img->Width() : 0, VH = Img ? Img->Height() : 0;
        // In a view of 1000 by 800, a picture of 800 by 300 gets min(800, 500) = 500 by min(300,
        // 400) = 300, placed from (250, 250) to (750, 550).
        const int32_t w = std::min(Pasted.Width(), VW / 2), hh = std::min(Pasted.Height(), VH / 2);
        O.x1 = (VW - w) / 2;
        O.x2 = O.x1 + w;
        O.y1 = (VH - hh) / 2;
        O.y2 = O.y1 + hh;
    } else {
        // With offsets the template's box is shifted and used, so the size comes from the template
        // and not from the picture.
        const TRSVObject& T = fStore.Template();
        O.x1 = T.x1 + OffsetX;
        O.x2 = T.x2 + OffsetX;
        O.y1 = T.y1 + OffsetY;
        O.y2 = T.y2 + OffsetY;
    }
    fStore.StoreObjBitmap(h, &Pasted);
    fStore.AddToSelection(h, false);
    VectChanged();
    VectSelectObject();
    Update();
    return true;
}

// ---------------------------------------------------------------------------
// Undo

void TRastrumVect::PushObjUndo(std::unique_ptr<TMemoryStream> Stream) {
    // The oldest snapshot is at the front. With a limit of 3 and 3 held, one is dropped and the
    // new one makes 3 again. ObjSaveUndo turns away limits of 0 or less before they get here.
    while (!fObjUndoList.empty() && static_cast<int32_t>(fObjUndoList.size()) >= fObjUndoLimit)
        fObjUndoList.erase(fObjUndoList.begin());
    fObjUndoList.push_back(std::move(Stream));
}

void TRastrumVect::ObjSaveUndo() {
    if (fObjUndoLimit <= 0)
        return;
    auto M = std::make_unique<TMemoryStream>();
    SaveToStreamRSV(*M, RSV_ALL);
    PushObjUndo(std::move(M));
    if (OnSaveUndo)
        OnSaveUndo(this, TRSUndoSource::rsuObject);
}

void TRastrumVect::ObjUndoAt(int32_t Position) {
    const int32_t N = ObjUndoCount();
    if (Position < 0 || Position >= N)
        return;
    // Positions count back from the newest: of 3 snapshots, position 0 is index 2 and position 2
    // is index 0. The snapshot stays in the list after it is loaded.
    TMemoryStream& M = *fObjUndoList[static_cast<size_t>(N - 1 - Position)];
    // Writing or an earlier reading leaves the stream at its end, so it is rewound before each
    // load.
    M.SetPosition(0);
    LoadFromStreamRSV(M, false);
}

// Removes the newest snapshot only, without loading it.
void TRastrumVect::ObjClearUndo() {
    if (!fObjUndoList.empty())
        fObjUndoList.pop_back();
}

void TRastrumVect::ObjClearAllUndo() {
    fObjUndoList.clear();
}

void TRastrumVect::ObjAutoSaveUndo() {
    if (fUndoTaken > 0)
        return;
    // Set after the test above, so the calls inside a compound edit do not overwrite what the
    // outer edit recorded.
    fSavedUndo = ObjAutoUndo;
    if (!ObjAutoUndo)
        return;
    if (ObjUndoMode == TRSVUndoMode::rsumSeparated) {
        ObjSaveUndo();
    } else if (TRastrumProc* P = ProcOf(*this)) {
        P->SaveUndo(TRSUndoSource::rsuObject, false);
    }
}

// Takes back an automatic point. In the component's store, points of other sources may lie
// between, so the search starts at index 0 and clears the first one made for objects, leaving the
// rest.
void TRastrumVect::DropAutoUndo() {
    if (ObjUndoMode == TRSVUndoMode::rsumSeparated) {
        ObjClearUndo();
        return;
    }
    TRastrumProc* P = ProcOf(*this);
    if (P == nullptr)
        return;
    for (int32_t i = 0; i < P->UndoCount(); ++i) {
        TRSUndoSource Source;
        int32_t Operation = 0;
        P->GetUndoInfo(i, Source, Operation);
        if (Source == TRSUndoSource::rsuObject) {
            P->ClearUndoAt(i);
            return;
        }
    }
}

bool TRastrumVect::SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) {
    if (Source == TRSUndoSource::rsuObject) {
        SaveToStreamRSV(Stream, RSV_ALL);
        return true;
    }
    if (Source == TRSUndoSource::rsuObjectsAndLayers) {
        // The objects go first and the layers follow in the same stream; RestoreUndoSnapshot has
        // to read them in this order.
        SaveToStreamRSV(Stream, RSV_ALL);
        return TRastrumView::SaveUndoSnapshot(Source, Stream);
    }
    return TRastrumView::SaveUndoSnapshot(Source, Stream);
}

void TRastrumVect::RestoreUndoSnapshot(TRSUndoSource Source, TStream& Stream) {
    if (Source == TRSUndoSource::rsuObject) {
        LoadFromStreamRSV(Stream, false);
        return;
    }
    if (Source == TRSUndoSource::rsuObjectsAndLayers) {
        // The objects are only parsed here and not yet put into the store. The layers come next
        // and may raise, so the commit waits until they are restored; otherwise a bad stream would
        // leave new objects over old layers.
        auto Block = ParseObjectsRSV(fStore, Stream);
        if (!Block)
            return;
        TRastrumView::RestoreUndoSnapshot(Source, Stream); // raises on a bad stack
        CommitObjectsRSV(fStore, *Block, false);
        fMeasure.SetScaleFactor(Block->Scale);
        return;
    }
    TRastrumView::RestoreUndoSnapshot(Source, Stream);
}

} // namespace rs
