#pragma once
// The undo and redo lists: an ordered list of snapshot objects, oldest first, each with its
// information record. The store owns its snapshots; it never prunes or reorders by itself
// (its owner, the processing component, keeps it within its limit).
//
// It lives below the view and the layers so that they record their own edits (a selection, a
// layer moved) without the processing library: a view records through the IRSUndoRecorder its
// processing component implements, and takes and restores the snapshots of its own state
// through IRSUndoSnapshots, which the component asks it for.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsundoevents.h"
#include "sysutils.h"

namespace rs {

// What an entry's snapshot is. Stored as one byte.
enum class TRSUndoSource : uint8_t {
    rsuUnknown = 0,          // nothing (reported for an index out of range)
    rsuImage = 1,            // a TRSBitmap copy of the image with its alpha channel
    rsuSelection = 2,        // the view's selection block (memory stream)
    rsuObject = 3,           // the objects of a vector view (memory stream)
    rsuLayer = 4,            // layer records without pixels
    rsuFullLayer = 5,        // layer records, the current layer with its pixels
    rsuObjectsAndLayers = 6, // every layer (and object)
};
constexpr int TRSUndoSourceCount = 7;
static_assert(static_cast<int>(TRSUndoSource::rsuObjectsAndLayers) + 1 == TRSUndoSourceCount);

struct TRSUndoStoreInfo {
    std::string Caption;
    TRSUndoSource Source = TRSUndoSource::rsuUnknown;
    int32_t Operation = 0;
    int32_t MViewIndex = -1;
    // The view layer an image snapshot shows (-1: none) and that layer's identity, which
    // stays with the layer when layers before it are removed or moved (0: none).
    int32_t LayerIndex = -1;
    uint64_t LayerIdentity = 0;
};

class TStream;

// The undo side a view records its edits through (the processing component implements it).
class IRSUndoRecorder {
  public:
    // Records an undo entry for Source before an edit: an image snapshot of the current
    // layer, or the view's own snapshot (IRSUndoSnapshots) of its selection, layers or
    // objects. Nothing when the recorder's limit is 0 or the view cannot give that source.
    virtual void SaveUndo(const std::string& Caption, TRSUndoSource Source, bool ClearRedo,
                          int32_t Operation) = 0;
    // Forgets every undo and redo entry (a view returning to its empty state).
    virtual void ClearUndoAndRedo() = 0;
    // Whether edits record their entries on their own (the view's layer operations record
    // only then).
    virtual bool AutoUndo() const = 0;

  protected:
    ~IRSUndoRecorder() = default;
};

// The snapshots a view makes of its own state for undo entries (every source but rsuImage,
// which the recorder takes from the image itself).
class IRSUndoSnapshots {
  public:
    // Writes the state Source names to Stream (the selection block, the layer records, the
    // objects); false when the view keeps no such state (nothing is recorded then).
    virtual bool SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) = 0;
    // Reads a snapshot SaveUndoSnapshot wrote, from Stream's start, and updates the view.
    virtual void RestoreUndoSnapshot(TRSUndoSource Source, TStream& Stream) = 0;

  protected:
    ~IRSUndoSnapshots() = default;
};

class TRSUndoStore {
  public:
    TRSUndoStore() = default;
    ~TRSUndoStore() { ClearAll(); }
    TRSUndoStore(const TRSUndoStore&) = delete;
    TRSUndoStore& operator=(const TRSUndoStore&) = delete;

    // Appends Obj (taken over) with an empty caption and LayerIndex -1.
    void Add(std::unique_ptr<TObject> Obj, TRSUndoSource Source, int32_t Operation, int32_t MViewIndex);
    // Removes entry Index (nothing outside 0..Count - 1). With FreeObject false the object
    // is handed back to the caller instead of being freed.
    std::unique_ptr<TObject> ClearAt(int32_t Index, bool FreeObject);
    void ClearAll();
    // Hands entry Index's object to the caller; the entry stays, holding nothing.
    std::unique_ptr<TObject> TakeObject(int32_t Index);
    int32_t Count() const { return static_cast<int32_t>(fObjects.size()); }

    // By store index (0 = oldest); reads out of range give the defaults, writes out of
    // range are ignored.
    std::string Captions(int32_t Index) const;
    void SetCaptions(int32_t Index, const std::string& Value);
    TRSUndoSource UndoSources(int32_t Index) const;
    int32_t UndoOperations(int32_t Index) const;
    void SetUndoOperations(int32_t Index, int32_t Value);
    int32_t MViewIndexes(int32_t Index) const;
    void SetMViewIndexes(int32_t Index, int32_t Value);
    int32_t LayerIndexes(int32_t Index) const;
    void SetLayerIndexes(int32_t Index, int32_t Value);
    uint64_t LayerIdentities(int32_t Index) const;
    void SetLayerIdentities(int32_t Index, uint64_t Value);
    TObject* UndoObjects(int32_t Index) const;
    // The whole information record (nullptr out of range).
    TRSUndoStoreInfo* Info(int32_t Index);

  private:
    bool InRange(int32_t Index) const { return Index >= 0 && Index < Count(); }
    std::vector<std::unique_ptr<TObject>> fObjects;
    std::vector<TRSUndoStoreInfo> fInfos;
};

} // namespace rs
