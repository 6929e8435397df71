#pragma once
// The frames capability of a format record (TRSIOCodec::Frames): the files of a multi-frame
// format counted, read frame by frame, written frame after frame, and a frame inserted into a
// file that exists. The multi-image I/O component, the frame counts of files and the open
// dialog ask the record; the unit that owns the format's codec fills the capability when it
// registers its routines (RegisterIOCodec), so a format reaches no caller by its code.
//
// A format whose whole-image reader already reads frame IOParams.ImageIndex (the imaging
// component's formats) gives Count alone: a reader of frame i is its record's Read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classes.h"
#include "rsdefs.h"
#include "rsmask.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// The bytes a frame was read from, kept with the image it became: a write of the same format
// copies them back instead of encoding the pixels again while the image is unchanged (its
// holder's digest and stamp tell) and the frame follows the one written before it.
struct TRSFrameSource {
    virtual ~TRSFrameSource() = default;
    // The format whose writer copies it.
    int32_t FileType = 0;
    // The holder's digest of the pixels the frame's image got, and its stamp of that image
    // right after it was stored (0: unknown, the digest decides).
    uint64_t Digest = 0;
    uint64_t Stamp = 0;
    // Whether writing this frame right after Previous (nullptr: as a file's first frame)
    // draws it over the picture it was drawn over in its own file.
    virtual bool Follows(const TRSFrameSource* Previous) const = 0;
    // Whether a write with Params stores what the bytes hold (a TIFF page asked for another
    // coding since it was read does not).
    virtual bool Suits(const TIOParams& Params) const {
        (void)Params;
        return true;
    }
};

// What the holder of the read frames asks of them.
struct TRSFrameReadOptions {
    bool AutoAdjustDPI = false;       // resampled to square pixels (formats that have pixel shapes)
    bool FilteredAdjustDPI = false;   // with a filter
    bool AllowMalformedPages = false; // a page that decoded in part is kept (formats with pages)
    // Fills a missing resolution with the holder's default (formats that store one); empty:
    // left as read.
    std::function<void(TIOParams& Params)> FixDefaultDpi;
    // The holder writes every frame straight back, unchanged and in order, into a file of the
    // same format: a reader that keeps each frame's bytes (TRSFrameExtras::Source) may then
    // deliver a frame as its bytes and parameters alone, its data checked as a decode would
    // check them but no pixels made (the bitmap stays empty). A frame that cannot be had so
    // is decoded as usual.
    bool BytesSuffice = false;
};

// What a read of one frame gives beside its pixels and parameters.
struct TRSFrameExtras {
    // The image to store when it is not the bitmap read into (a frame composed on a canvas
    // the reader keeps); valid until the next read.
    TRSBitmap* Image = nullptr;
    // The frame's display time in milliseconds; 0: the holder's default.
    double Delay = 0;
    // The frame's background colour; clNone: none of its own.
    TColor Background = clNone;
    // The frame's own bytes, for a write that copies them back; none when not kept.
    std::shared_ptr<TRSFrameSource> Source;
};

// The frames of one file, read in order from the first.
class IRSFrameReader {
  public:
    virtual ~IRSFrameReader() = default;
    // The number of frames as far as it is known: the header's count before the first read,
    // for some formats (TIFF, GIF, cursors) the count frame 0 gave after it. Never more than
    // the bytes can hold.
    virtual int32_t Count() const = 0;
    // Whether frame 0 is read even when the count is 0 (formats whose count comes with a frame).
    virtual bool ReadsFirstFrame() const = 0;
    // Reads frame Index into Bitmap and Params, finished as the holder stores it (default
    // resolution, transparency in the alpha channel, square pixels, a GIF frame composed over
    // the ones before it). A frame that cannot be read sets the abort flag of the progress
    // record the reader was opened with and leaves Bitmap as it got. With BytesSuffice a frame
    // may come as Extras.Source with Bitmap empty.
    virtual void ReadFrame(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params, TRSFrameExtras& Extras) = 0;
};

// What the writer of a file of frames is told beside the stream.
struct TRSFrameWriteOptions {
    int32_t Count = 0;      // the number of frames that will be appended
    bool WholeFile = false; // the stream becomes a file on its own (not a part of another)
};

// The frames of one file, written in order. Raises ERSException for a frame it cannot take
// (DICOM: another size than the first); the holder then ends the save with Close.
class IRSFrameWriter {
  public:
    virtual ~IRSFrameWriter() = default;
    // Appends Bitmap as the next frame, written with Params, shown for Delay milliseconds
    // (0: the holder has none). With Source (of this format, following the frame written
    // before it) its bytes are written instead of Bitmap, which is then not read.
    virtual void Append(TRSBitmap& Bitmap, TIOParams& Params, double Delay, const TRSFrameSource* Source) = 0;
    // Finishes the file after the last frame; Document: the parameters of the holder's first
    // image (the document information of a PDF).
    virtual void Close(const TIOParams& Document) = 0;
};

// The capability. Every member may be empty: the format cannot do that.
struct TRSFramesCodec {
    // The number of frames of the file at the stream's position (0 when it is none of the
    // format); the position is restored.
    std::function<int32_t(TStream& Stream)> Count;
    // Opens a read of the file at the stream's position; Progress (silent) carries the abort
    // flag for the whole read.
    std::function<std::unique_ptr<IRSFrameReader>(TStream& Stream, TProgressRec& Progress,
                                                  const TRSFrameReadOptions& Options)>
        OpenReader;
    // Starts a file of frames at the stream's position.
    std::function<std::unique_ptr<IRSFrameWriter>(TStream& Stream, TProgressRec& Progress,
                                                  const TRSFrameWriteOptions& Options)>
        OpenWriter;
    // Inserts Bitmap as frame Params.ImageIndex into the file the stream holds from position 0
    // (readable and writable); the file's frame count afterwards, 0 when nothing was inserted.
    std::function<int32_t(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress)>
        Insert;
    // What a save of frames to a file does to the file once it is written (GIF: the logical
    // screen raised to hold every frame, the looping block); empty: nothing.
    std::function<void(const std::string& FileName)> FinishFile;
};

} // namespace rs
