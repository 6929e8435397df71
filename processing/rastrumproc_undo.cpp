// Undo and redo of the processing component.
//
// Image snapshots are TRSBitmap copies of the target with its alpha channel. With
// UndoLocation rsFile they live in nameless temporary files (mode 0600, no name in any
// folder), so they vanish when the entry is freed and when the process dies. The other
// sources (selection, objects, layers) are the view's own state: the attached view writes
// and reads them through its IRSUndoSnapshots into a memory stream; a view without them
// (or without that state) gives no entry.
//
// An image entry remembers the identity of the view layer it shows, and is restored only
// into that layer (or not at all when the layer is gone), never into whichever layer now
// has its index.
#include <algorithm>

#include "classes.h"
#include "rastrumproc.h"
#include "rsfilebuffer.h"
#include "rsxbitmaps.h"
#include "rtlconsts.h"
#include "sysinfo.h"

namespace rs {

std::unique_ptr<TObject> TRastrumProc::MakeSnapshot(TRSUndoSource Source, bool& Fired, int32_t Layer) {
    Fired = true;
    if (Source != TRSUndoSource::rsuImage) {
        auto* snapshots = dynamic_cast<IRSUndoSnapshots*>(fView);
        if (snapshots == nullptr || Source == TRSUndoSource::rsuUnknown)
            return nullptr;
        // Whole layer stacks and a layer with its pixels go to a nameless temporary file
        // when snapshots live in files; the rest stays in memory.
        std::unique_ptr<TStream> stream;
        if (fUndoLocation == TRSLocation::rsFile &&
            (Source == TRSUndoSource::rsuFullLayer || Source == TRSUndoSource::rsuObjectsAndLayers))
            stream = std::make_unique<TRSTemporaryFileStream>(GetSystemTempFolder() + "UND");
        else
            stream = std::make_unique<TMemoryStream>();
        if (!snapshots->SaveUndoSnapshot(Source, *stream))
            return nullptr;
        return stream;
    }
    TRSBitmap* src = nullptr;
    if (Layer >= 0)
        src = fView != nullptr && Layer < fView->LayersCount() ? fView->LayerBitmap(Layer) : nullptr;
    else if (GetWorkBitmap({}, false))
        src = fRSBitmap;
    if (src == nullptr) {
        Fired = false;
        return nullptr;
    }
    TRSBitmap& W = *src;
    if (W.Width() < 2 || W.Height() < 2)
        return nullptr;
    auto snap = std::make_unique<TRSBitmap>();
    snap->SetLocation(fUndoLocation == TRSLocation::rsFile ? TRSLocation::rsFile : TRSLocation::rsMemory);
    if (fUndoLocation == TRSLocation::rsFile)
        snap->SetMinFileSize(0);
    snap->AssignEx(&W, false);
    if (snap->Width() != W.Width() || snap->Height() != W.Height())
        throw EOutOfMemory(SOutOfMemory());
    return snap;
}

bool TRastrumProc::AddEntry(TRSUndoStore& Store, const std::string& Caption, TRSUndoSource Source,
                            int32_t Operation, int32_t Layer) {
    bool fired = true;
    std::unique_ptr<TObject> snap = MakeSnapshot(Source, fired, Layer);
    if (!snap)
        return false;
    // A negative limit counts as 0 (handled by the callers); keep room for the new entry.
    while (Store.Count() > 0 && Store.Count() >= fUndoLimit)
        Store.ClearAt(0, true);
    Store.Add(std::move(snap), Source, Operation, fMViewIndex);
    const int32_t idx = Store.Count() - 1;
    if (!Caption.empty())
        Store.SetCaptions(idx, Caption);
    if (Source == TRSUndoSource::rsuImage && fView != nullptr) {
        const int32_t cur = Layer >= 0 ? Layer : fView->LayersCurrent();
        Store.SetLayerIndexes(idx, cur);
        Store.SetLayerIdentities(idx, fView->LayerIdentity(cur));
    }
    return true;
}

void TRastrumProc::SaveUndo(const std::string& Caption, TRSUndoSource Source, bool ClearRedo,
                            int32_t Operation) {
    if (fUndoLimit <= 0)
        return;
    bool fired = true;
    if (Source == TRSUndoSource::rsuImage && !GetWorkBitmap({}, false))
        fired = false;
    else if (AddEntry(fUndoList, Caption, Source, Operation) && ClearRedo)
        ClearAllRedo();
    if (fired && OnSaveUndo)
        OnSaveUndo(this, Source);
}

void TRastrumProc::SaveRedo(const std::string& Caption, TRSUndoSource Source) {
    if (fUndoLimit <= 0)
        return;
    AddEntry(fRedoList, Caption, Source, 0);
}

void TRastrumProc::SaveUndoOfLayer(const std::string& Caption, int32_t Layer, bool ClearRedo) {
    if (fUndoLimit <= 0 || fView == nullptr || Layer < 0)
        return;
    if (AddEntry(fUndoList, Caption, TRSUndoSource::rsuImage, 0, Layer) && ClearRedo)
        ClearAllRedo();
    if (OnSaveUndo)
        OnSaveUndo(this, TRSUndoSource::rsuImage);
}

void TRastrumProc::SaveRedoOfLayer(const std::string& Caption, int32_t Layer) {
    if (fUndoLimit <= 0 || fView == nullptr || Layer < 0)
        return;
    AddEntry(fRedoList, Caption, TRSUndoSource::rsuImage, 0, Layer);
}

std::string TRastrumProc::UndoCaptions(int32_t Position) const {
    return fUndoList.Captions(fUndoList.Count() - 1 - Position);
}

void TRastrumProc::SetUndoCaptions(int32_t Position, const std::string& Caption) {
    if (Position >= 0)
        fUndoList.SetCaptions(fUndoList.Count() - 1 - Position, Caption);
}

std::string TRastrumProc::RedoCaptions(int32_t Position) const {
    return fRedoList.Captions(fRedoList.Count() - 1 - Position);
}

void TRastrumProc::ClearUndoAt(int32_t Position) {
    if (Position >= 0 && Position < fUndoList.Count())
        fUndoList.ClearAt(fUndoList.Count() - 1 - Position, true);
}

void TRastrumProc::ClearRedoAt(int32_t Position) {
    if (Position >= 0 && Position < fRedoList.Count())
        fRedoList.ClearAt(fRedoList.Count() - 1 - Position, true);
}

void TRastrumProc::RestoreEntry(TRSUndoSource Source, TObject* Snapshot, const TRSUndoStoreInfo& Info) {
    if (Source != TRSUndoSource::rsuImage) {
        auto* snapshots = dynamic_cast<IRSUndoSnapshots*>(fView);
        auto* stream = dynamic_cast<TStream*>(Snapshot);
        if (snapshots != nullptr && stream != nullptr) {
            stream->SetPosition(0);
            snapshots->RestoreUndoSnapshot(Source, *stream);
        }
        return;
    }
    auto* snap = dynamic_cast<TRSBitmap*>(Snapshot);
    if (snap == nullptr)
        return;
    TRSBitmap* dest = fRSBitmap;
    // A view that keeps its image in a class-library bitmap: the target wraps that bitmap,
    // and the entry goes back into it, not into a layer's own image.
    if (fView != nullptr && Info.LayerIndex >= 0 && fBitmap == nullptr) {
        const int32_t idx = Info.LayerIdentity != 0 ? fView->LayerIndexOf(Info.LayerIdentity) : -1;
        dest = idx >= 0 ? fView->LayerBitmap(idx) : nullptr;
    }
    if (dest == nullptr)
        return; // the layer it was taken from is gone: overwrite no other layer
    dest->AssignEx(snap, false);
    Update();
}

// Undo (IsUndo) or redo: From is the list the entries leave, To the one they join.
void TRastrumProc::MoveEntries(TRSUndoStore& From, TRSUndoStore& To, int32_t Position, bool Auto,
                               bool IsUndo) {
    // A view whose current layer holds no image (a shape or text layer) still undoes: its
    // layer, selection and image entries do not go through the working bitmap.
    if (!GetWorkBitmap({}, false) && fView == nullptr)
        return;
    const int32_t count = From.Count();
    if (count == 0 || Position < 0 || Position >= count)
        return;
    const int32_t target = count - 1 - Position;
    if (Auto) {
        for (int32_t i = count - 1; i >= target; --i) {
            const TRSUndoSource src = From.UndoSources(i);
            bool added = false;
            if (i == count - 1) {
                const int32_t before = To.Count();
                TObject* newest = To.UndoObjects(before - 1);
                if (IsUndo)
                    SaveRedo(src);
                else
                    SaveUndo(src, false);
                added = To.Count() > 0 && To.UndoObjects(To.Count() - 1) != newest;
            } else if (std::unique_ptr<TObject> obj = From.TakeObject(i + 1)) {
                To.Add(std::move(obj), src, 0, 0);
                added = true;
            }
            if (added) {
                TRSUndoStoreInfo* info = From.Info(i);
                TRSUndoStoreInfo* dst = To.Info(To.Count() - 1);
                dst->Caption = info->Caption;
                dst->LayerIndex = info->LayerIndex;
                dst->LayerIdentity = info->LayerIdentity;
                dst->Operation = info->Operation;
                dst->MViewIndex = info->MViewIndex;
            }
        }
    }
    const TRSUndoStoreInfo info = *From.Info(target);
    TObject* snap = From.UndoObjects(target);
    auto finish = [&] {
        if (Auto)
            for (int32_t i = count - 1; i >= target; --i)
                From.ClearAt(i, true); // moved objects are already gone from these entries
        if (fView != nullptr)
            fView->ImageChange(2);
    };
    try {
        bool handled = false;
        if (OnUndoRedo)
            OnUndoRedo(this, IsUndo, info.Source, snap, info.MViewIndex, handled);
        if (!handled)
            RestoreEntry(info.Source, snap, info);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TRastrumProc::UndoAt(int32_t Position, bool AutoRedo) {
    MoveEntries(fUndoList, fRedoList, Position, AutoRedo, true);
}

void TRastrumProc::RedoAt(int32_t Position, bool AutoUndo) {
    MoveEntries(fRedoList, fUndoList, Position, AutoUndo, false);
}

void TRastrumProc::UndoRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!GetWorkBitmap({}, false) || fUndoList.Count() == 0)
        return;
    const int32_t idx = fUndoList.Count() - 1;
    if (fUndoList.UndoSources(idx) != TRSUndoSource::rsuImage)
        return;
    auto* snap = dynamic_cast<TRSBitmap*>(fUndoList.UndoObjects(idx));
    if (snap == nullptr)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    snap->CopyRectTo(fRSBitmap, x1, y1, x1, y1, x2 - x1 + 1, y2 - y1 + 1, true);
    Update();
}

namespace {
void InfoOf(const TRSUndoStore& S, int32_t Position, TRSUndoSource& Source, int32_t& Operation,
            std::string* Caption, int32_t* Index) {
    const int32_t i = S.Count() - 1 - Position;
    const bool in = Position >= 0;
    Source = in ? S.UndoSources(i) : TRSUndoSource::rsuUnknown;
    Operation = in ? S.UndoOperations(i) : 0;
    if (Caption)
        *Caption = in ? S.Captions(i) : std::string();
    if (Index) {
        const int32_t mv = in ? S.MViewIndexes(i) : -1;
        *Index = mv >= 0 ? mv : (in ? S.LayerIndexes(i) : -1);
    }
}
} // namespace

void TRastrumProc::GetUndoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation,
                               std::string& Caption, int32_t& Index) {
    InfoOf(fUndoList, Position, Source, Operation, &Caption, &Index);
}
void TRastrumProc::GetUndoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation) {
    InfoOf(fUndoList, Position, Source, Operation, nullptr, nullptr);
}
void TRastrumProc::GetRedoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation,
                               std::string& Caption, int32_t& Index) {
    InfoOf(fRedoList, Position, Source, Operation, &Caption, &Index);
}
void TRastrumProc::GetRedoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation) {
    InfoOf(fRedoList, Position, Source, Operation, nullptr, nullptr);
}

} // namespace rs
