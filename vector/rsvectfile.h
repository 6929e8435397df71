#pragma once
// The object block of a vector view: "RSV", a version character, the block size, the scale,
// the shared pictures (PNG, BMP in the first forms) and one zlib stream of object records.
// Object files hold one block; combined files, TIFF pages, the clipboard and object undo
// wrap it.
//
// Reading is bounded: every count and length is checked against the bytes that remain (and
// the inflated object section against a cap), ordinals and picture indexes are checked,
// group headers nest one level, and a short read fails. A block is parsed whole before the
// store is touched; a bad block changes nothing.
#include "classes.h"
#include "rssignatures.h" // IsRSVStream
#include "rsvectobjects.h"
#include "rsxbitmaps.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace rs {

// The version character the writer writes; the reader takes '1' to this one.
constexpr uint8_t RSVCurrentVersion = 'W';
constexpr uint8_t RSVFirstVersion = '1';

// Writes a block at the stream's position: hobj >= 0 that object alone, -3 every object in
// drawing order. Compacts the store's picture table first. The stream is left at the end of
// the block.
void SaveObjectsRSV(TRSVObjectStore& Store, double Scale, TStream& Stream, int32_t hobj);

// The record of one object as a block stores it (the current form, led by its handle) for
// hobj >= 0, of every object in drawing order for -3 or -4, nothing for -1 and -2 or a
// handle that names no object.
void WriteObjectRecord(TRSVObjectStore& Store, TStream& Stream, int32_t hobj);

// A block read whole and not yet in a store.
struct TRSVParsedBlock {
    double Scale = 1.0;
    std::vector<std::unique_ptr<TRSBitmap>> Slots;
    std::deque<TRSVObject> Records; // a deque: growing never copies the records
};
// Reads a block at the stream's position without changing the store (whose template and
// extended-object parent the reading needs); nullptr, the stream back where it was, for no
// block or a bad one. On success the stream is at the end of the block.
std::unique_ptr<TRSVParsedBlock> ParseObjectsRSV(TRSVObjectStore& Store, TStream& Stream);
// Puts a parsed block's objects and pictures into the store (taking them from Block).
void CommitObjectsRSV(TRSVObjectStore& Store, TRSVParsedBlock& Block, bool AppendObjects);

// Reads a block at the stream's position into the store, appending to its objects or in
// their place. False for a stream that is no block, and for a block that is damaged,
// truncated, impossible or holds an extended object of an unregistered class: the store and
// Scale are then unchanged and the stream is back where it was. On success Scale holds the
// block's scale and the stream is at the end of the block. Removing the old objects makes no
// undo entry.
bool LoadObjectsRSV(TRSVObjectStore& Store, TStream& Stream, bool AppendObjects, double& Scale);

// The clipboard block of objects: an Int32 count, then each object's record as the block
// stores it (the current form, with its handle) followed, for a picture object or a memo
// with a picture, by that picture as PNG (a single transparent pixel when it has none). No
// picture table: the index inside a record means nothing.
void SaveObjectsClip(TRSVObjectStore& Store, const std::vector<int32_t>& Handles, TStream& Stream);
struct TRSVClipItem {
    TRSVObject Record;
    std::unique_ptr<TRSBitmap> Picture;
};
// Reads a clipboard block whole into Items (the store is only consulted for its template and
// the extended objects' parent). False, Items empty, for anything impossible: counts and
// lengths beyond the bytes, ordinals out of range, group headers, pictures that are no PNG or
// do not decode, a short block.
bool ParseObjectsClip(TRSVObjectStore& Store, TStream& Stream, std::vector<TRSVClipItem>& Items);

// Why the last LoadObjectsRSV on this thread failed (empty after a success); for tests and
// messages.
const std::string& LastRSVError();

} // namespace rs
