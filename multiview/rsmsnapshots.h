#pragma once
// The snapshot (TRSMSnapshot behind IRSMSnapshotHost), a part of the thumbnail view: every
// entry with its pixels, texts, cached thumbnails and reading parameters, and the cells'
// geometry, written to a stream and read back whole.
//
// "MVIEWSNAPSHOT", little-endian: Int32 13 and the 13 bytes of the magic, the version byte
// (94), Int32 class identifier (versions 92 on), the compressed byte, then the layout
// settings' head (TRSMLayoutSettings), the owning class's extra block, the image list, the
// cache byte and the cache list, the entry count and per entry its record, a params byte (4
// on) and its TIOParams record. A compressed snapshot holds everything after the compressed
// byte as one zlib stream.
//
// Reading parses the whole snapshot into new lists and changes the view only once it has
// been read and checked: geometry within the ranges the view takes, enumeration bytes among
// their values, counts against the bytes left, image and cache indexes against the lists
// read (one entry per image).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "rsdeftypes.h"

namespace rs {

class TObject;
class TRSImageInfo;
class TRSMDisplayCaches;
struct TRSMLayoutSettings;
class TRSMultiBitmap;
class TStream;

// What the snapshot asks of the view that holds it.
class IRSMSnapshotHost {
  public:
    virtual ~IRSMSnapshotHost() = default;
    // The view's container: its image list, entries and their reading parameters.
    virtual TRSMultiBitmap& SnapContainer() = 0;
    // The entries written (none for a virtual container) and entry idx.
    virtual int32_t SnapEntryCount() = 0;
    virtual TRSImageInfo* SnapEntry(int32_t idx) = 0;
    // Who the progress is told for, and the application's progress handler.
    virtual TObject* SnapSender() = 0;
    virtual TRSProgressEvent SnapProgress() = 0;
    // Every entry gone before a snapshot is read.
    virtual void SnapClear() = 0;
    // The entries of a snapshot were taken (the loader lock held): the view's counts anew.
    virtual void SnapTaken() = 0;
    // After the read: laid out again (with Rebuild the display copies made anew).
    virtual void SnapRefresh(bool Rebuild) = 0;
};

class TRSMSnapshot {
  public:
    // The owning class's block at the stream's position, written or read with the version.
    using TExtra = std::function<void(TStream& Stream, uint8_t Version)>;

    TRSMSnapshot(IRSMSnapshotHost& Host, TRSMLayoutSettings& Layout, TRSMDisplayCaches& Caches,
                 std::recursive_mutex& Lock);
    TRSMSnapshot(const TRSMSnapshot&) = delete;
    TRSMSnapshot& operator=(const TRSMSnapshot&) = delete;

    // Writes the snapshot of class ClassID (the display copies with SaveCache, each entry's
    // reading parameters with SaveParams). ERSException, nothing written, for a geometry
    // the reader would refuse.
    void Save(TStream& Stream, int32_t ClassID, bool SaveCache, bool Compressed, bool SaveParams,
              const TExtra& Extra);
    // Reads a snapshot of class ClassID; false, the view cleared but otherwise unchanged, for
    // anything else or anything damaged.
    bool Load(TStream& Stream, int32_t ClassID, const TExtra& Extra);

  private:
    IRSMSnapshotHost& H;
    TRSMLayoutSettings& fLayout;
    TRSMDisplayCaches& fCaches;
    std::recursive_mutex& fLock;
};

// A snapshot file: written through Save into a file committed only once Save returned; read
// through Load from the file opened for reading.
void SaveSnapshotFile(const std::string& FileName, const std::function<void(TStream&)>& Save);
bool LoadSnapshotFile(const std::string& FileName, const std::function<bool(TStream&)>& Load);

} // namespace rs
