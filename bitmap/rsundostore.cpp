/*
 * Keeps undo entries in two parallel vectors, the owned snapshots and their information records,
 * where one index means the same entry in both. Add and the clearing methods therefore change both
 * together, and Count() and the range check look at the snapshots alone. Entries are appended at
 * the end, and their caption and layer fields are filled in afterwards by index.
 */
#include "rsundostore.h"

namespace rs {

void TRSUndoStore::Add(std::unique_ptr<TObject> Obj, TRSUndoSource Source, int32_t Operation,
                       int32_t MViewIndex) {
    TRSUndoStoreInfo info;
    info.Source = Source;
    info.Operation = Operation;
    info.MViewIndex = MViewIndex;
    fInfos.push_back(std::move(info));
    try {
        // If this append throws, the record just added is taken off again, or the vectors would
        // differ in length and later records would sit beside the wrong snapshots.
        fObjects.push_back(std::move(Obj));
    } catch (...) {
        fInfos.pop_back();
        throw;
    }
}

// Later entries move down by one: after removing entry 1, the former entry 2 is entry 1. A null
// result can mean a bad index, a freed object or one already taken.
std::unique_ptr<TObject> TRSUndoStore::ClearAt(int32_t Index, bool FreeObject) {
    if (!InRange(Index))
        return nullptr;
    std::unique_ptr<TObject> obj = std::move(fObjects[static_cast<size_t>(Index)]);
    fObjects.erase(fObjects.begin() + Index);
    fInfos.erase(fInfos.begin() + Index);
    if (FreeObject)
        obj.reset();
    return obj;
}

// Count and the other indexes stay as they are; UndoObjects then gives nullptr for this entry.
std::unique_ptr<TObject> TRSUndoStore::TakeObject(int32_t Index) {
    return InRange(Index) ? std::move(fObjects[static_cast<size_t>(Index)]) : nullptr;
}

void TRSUndoStore::ClearAll() {
    // Newest first, so that a snapshot never outlives an older one it was taken after.
    while (!fObjects.empty()) {
        fObjects.pop_back();
        fInfos.pop_back();
    }
}

std::string TRSUndoStore::Captions(int32_t Index) const {
    return InRange(Index) ? fInfos[Index].Caption : std::string();
}
void TRSUndoStore::SetCaptions(int32_t Index, const std::string& Value) {
    if (InRange(Index))
        fInfos[Index].Caption = Value;
}
TRSUndoSource TRSUndoStore::UndoSources(int32_t Index) const {
    return InRange(Index) ? fInfos[Index].Source : TRSUndoSource::rsuUnknown;
}
int32_t TRSUndoStore::UndoOperations(int32_t Index) const {
    return InRange(Index) ? fInfos[Index].Operation : 0;
}
void TRSUndoStore::SetUndoOperations(int32_t Index, int32_t Value) {
    if (InRange(Index))
        fInfos[Index].Operation = Value;
}
int32_t TRSUndoStore::MViewIndexes(int32_t Index) const {
    return InRange(Index) ? fInfos[Index].MViewIndex : -1;
}
void TRSUndoStore::SetMViewIndexes(int32_t Index, int32_t Value) {
    if (InRange(Index))
        fInfos[Index].MViewIndex = Value;
}
int32_t TRSUndoStore::LayerIndexes(int32_t Index) const {
    return InRange(Index) ? fInfos[Index].LayerIndex : -1;
}
void TRSUndoStore::SetLayerIndexes(int32_t Index, int32_t Value) {
    if (InRange(Index))
        fInfos[Index].LayerIndex = Value;
}
uint64_t TRSUndoStore::LayerIdentities(int32_t Index) const {
    return InRange(Index) ? fInfos[Index].LayerIdentity : 0;
}
void TRSUndoStore::SetLayerIdentities(int32_t Index, uint64_t Value) {
    if (InRange(Index))
        fInfos[Index].LayerIdentity = Value;
}
// The pointer is only lent: the store still owns the object and frees it when the entry is
// cleared.
TObject* TRSUndoStore::UndoObjects(int32_t Index) const {
    return InRange(Index) ? fObjects[static_cast<size_t>(Index)].get() : nullptr;
}
// Points into the vector, so use it before the next Add or removal, which may move or destroy the
// record.
TRSUndoStoreInfo* TRSUndoStore::Info(int32_t Index) {
    return InRange(Index) ? &fInfos[Index] : nullptr;
}

} // namespace rs
