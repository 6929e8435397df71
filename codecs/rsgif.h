#pragma once
// GIF images (file-type code 2): GIF87a and GIF89a files, one frame at a time, and the
// editing of animated files (frames inserted and removed, logical screen and looping).
//
// Reading (ReadGIFStream) decodes exactly one frame, the one numbered
// IOParams.GIF_ImageIndex, as a bare patch at its own size: it does not compose frames on
// the logical screen (the I/O component does, by their disposal rules). A frame whose
// colour table is exactly black then white loads as rs1g; any other frame as rs8p with
// NativePixelFormat, else rs24RGB. The frame's graphic control values (delay, disposal,
// transparent colour), its position, the logical screen and the comments of every frame
// fill the GIF_ parameters; the transparent colour comes back as an 8-bit mask (none when
// no pixel uses it). Every header and block is checked before anything is allocated; a
// missing signature, frame data that cannot be decoded or a frame too large for its data
// set the abort flag and leave the bitmap as it was.
//
// Writing (WriteGIFStream) stores a single-frame GIF89a file of at most 2^BitsPerSample
// colours (the colour quantiser reduces true-colour images; an alpha channel takes the
// last table entry as the transparent one). InsertGIFStream and InsertGIFFile add a frame
// to an existing file at IOParams.GIF_ImageIndex with a local colour table;
// RemoveGIFFrame removes one; UpdateGIFScreenAndLoop enlarges the logical screen and sets
// the looping extension. The file forms rewrite their file atomically: the new content
// goes to a temporary file beside it that replaces it only when complete.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsframes.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;
class TRSMask;
struct TRSIndexedFrameRows;

// Reads frame IOParams.GIF_ImageIndex of the GIF at the stream's position into Bitmap.
// FrameCount becomes the number of image descriptors seen when reading stopped (all of
// them for a sound file), also written to IOParams.ImageCount. With ParamsOnly the frame's
// pixels are skipped and Bitmap is not touched. Mask receives the transparency (0
// transparent, 255 opaque, the frame's size) or nullptr when no pixel is transparent or
// IgnoreTransparency is set. An index beyond the last frame loads nothing (Bitmap
// unchanged) and still counts the frames. Reports 0, 30, 70 and 100 per cent. Whole, when
// given, is set when the frame's codes gave every one of its pixels (codes that end early
// leave the rest index 0, and the read still succeeds). Rows, when given, may take the frame's
// rows as colour indices instead of the bitmap (TRSIndexedFrameRows).
void ReadGIFStream(TStream& Stream, TRSBitmap& Bitmap, int32_t& FrameCount, TIOParams& IOParams,
                   TProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TRSMask>& Mask,
                   bool IgnoreTransparency, bool* Whole = nullptr, const TRSIndexedFrameRows* Rows = nullptr);

// Reads frame IOParams.GIF_ImageIndex as ReadGIFStream does, with its data checked as the
// decode checks them (every code, the sizes against the data and the pixel budget) but no
// pixels made: true when ReadGIFStream would read the frame whole and its codes give every
// pixel, else false with the abort flag set. FrameCount and the parameters as ReadGIFStream
// leaves them.
bool CheckGIFStreamFrame(TStream& Stream, int32_t& FrameCount, TIOParams& IOParams, TProgressRec& Progress);

// The number of frames of the GIF at the stream's position as RemoveGIFFrameStream counts
// them (0 for a stream that is no GIF), found by walking the blocks without holding the
// file; the position is restored.
int32_t CountGIFFrames(TStream& Stream);

// Writes Bitmap as a single-frame GIF at the stream's position: BitsPerSample (above 8
// written back as 8) sets the table size; GIF_Version (padded to six characters),
// GIF_Background, GIF_TranspColor, GIF_FlagTranspColor (written back as true when the
// bitmap has an alpha channel), GIF_Action, GIF_DelayTime, GIF_XPos, GIF_YPos,
// GIF_Interlaced and GIF_Comments are written. A bitmap larger than 65,535 pixels a side,
// an empty one or a failed stream write set the abort flag. The caller's bitmap never
// changes.
void WriteGIFStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// Inserts Bitmap as frame IOParams.GIF_ImageIndex (0 .. the frame count) into the GIF that
// the stream holds from its position, rewriting it from there and cutting the stream at
// the new end. Returns the frame count afterwards. An empty stream receives a
// single-frame file (WriteGIFStream) and gives 1. A stream that is no GIF, and an index
// outside 0 .. frame count, set the abort flag, leave the stream unchanged and give 0
// and the unchanged frame count respectively.
int32_t InsertGIFStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
// Appends Bitmap as the last frame (with a local colour table) of a GIF this library wrote
// into the stream from FileStart, whose trailer byte lies at TrailerPosition: the frame goes
// in place of the trailer and a new trailer follows it, nothing before is read or moved (a
// file of n frames is written in the time of its bytes, where n insertions would copy it n
// times). The file's signature becomes GIF89a, as an insertion makes it. Returns the new
// trailer's position; -1, with the abort flag set, when no trailer is at TrailerPosition or
// the frame cannot be written (the stream may then hold part of it).
int64_t AppendGIFFrameStream(TStream& Stream, int64_t FileStart, int64_t TrailerPosition, TRSBitmap& Bitmap,
                             TIOParams& IOParams, TProgressRec& Progress);
// InsertGIFStream on a file, replaced atomically (unchanged when the abort flag is set).
// Raises the file stream's error when the file cannot be opened.
int32_t InsertGIFFile(const std::string& FileName, TRSBitmap& Bitmap, TIOParams& IOParams,
                      TProgressRec& Progress);

// The number of frames of the GIF file other than frame Index (all of them for -1). With
// Save the file is replaced atomically by the copy without that frame. 0 and no change
// for a file that is no GIF. Raises the file stream's error when the file cannot be
// opened.
int32_t RemoveGIFFrame(const std::string& FileName, int32_t Index, bool Save);
// The same on the GIF the stream holds from its position; with Save the stream is
// rewritten from there and cut at the new end. FramesSeen (when given) receives the
// number of frames of the original.
int32_t RemoveGIFFrameStream(TStream& Stream, int32_t Index, bool Save, int32_t* FramesSeen = nullptr);

// Rewrites the GIF file with the signature "GIF89a", its logical screen raised to at
// least Width x Height and, first after the colour table, a looping extension with
// LoopCount (0 repeats for ever; clamped to 0..65535) in place of one already there.
// Nothing for a file that is no GIF. The file is replaced atomically. Raises the file
// stream's error when the file cannot be opened.
void UpdateGIFScreenAndLoop(const std::string& FileName, int32_t LoopCount, int32_t Width, int32_t Height);
// The same on the GIF the stream holds from its position; false (stream unchanged) when
// it is no GIF.
bool UpdateGIFScreenAndLoopStream(TStream& Stream, int32_t LoopCount, int32_t Width, int32_t Height);
// The looping extension UpdateGIFScreenAndLoop puts first after the colour table, LoopCount
// clamped to 0..65535.
std::vector<uint8_t> GIFLoopingBlock(int32_t LoopCount);

// One frame of a GIF as its file holds it, to be written again byte for byte: the blocks
// between the previous frame and this one (graphic control, comments, plain text; application
// blocks such as the looping one are left out), its image descriptor, local colour table and
// compressed data. DelayOffset is the offset in Bytes of the delay of the frame's graphic
// control (the last one before the image, as reading takes it), -1 without one, -2 when its
// first sub-block is too short to hold the delay.
struct TGIFRawFrame {
    std::vector<uint8_t> Bytes;
    int32_t DelayOffset = -1;
};

// Lists the frames of the GIF at the stream's position as ReadGIFStream counts them: Header
// receives the signature, logical screen and global colour table; Frames each frame whose
// data is complete (a frame cut short ends the list). False, with empty lists, for a stream
// that is no GIF. The stream's position is left anywhere.
bool ReadGIFRawFrames(TStream& Stream, std::vector<uint8_t>& Header, std::vector<TGIFRawFrame>& Frames);

// Writes a frame ReadGIFRawFrames listed, its delay set to DelayTime (hundredths of a second;
// a graphic control block is put first when the frame has none): the first frame of a file
// (Header given: the header is written first, its signature as GIF89a) at the stream's
// position, or a next one in place of the trailer at TrailerPosition of a file this library
// wrote; a trailer follows it. Returns the new trailer's position, -1 (nothing written) for a
// frame whose delay cannot be set (DelayOffset -2). Stream errors raise.
int64_t WriteGIFRawFrame(TStream& Stream, const std::vector<uint8_t>* Header, int64_t TrailerPosition,
                         const TGIFRawFrame& Frame, int32_t DelayTime);

// A GIF frame as it was read: its own bytes and the header of its file (shared by the frames
// of one read, so it also tells the reads apart). Written back as these bytes while its
// image is unchanged and the frame written before it is the one before it in the same file,
// written the same way: the picture it is drawn over is then the one it was drawn over there.
struct TRSGIFFrameSource : TRSFrameSource {
    std::shared_ptr<const std::vector<uint8_t>> Header;
    int32_t Index = 0;
    TGIFRawFrame Frame;
    bool Follows(const TRSFrameSource* Previous) const override;
};

// The frames capability of GIF (rsgif_frames.cpp): frames composed over the ones before
// them and kept as their bytes (files up to 64 MB), written as new frames or those bytes.
TRSFramesCodec GIFFramesCodec();

// Registers the GIF codec with the I/O component (RegisterIOCodec, type 2: reading,
// writing, inserting with the screen and looping update, removing frames) and the frame
// routines of rsfileframes.h (counting and removing frames by file name).
void RegisterGIFCodec();
void UnregisterGIFCodec();

} // namespace rs
