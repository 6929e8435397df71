#pragma once
// Rows in order between a format's reader and a format's writer: the row capability of a
// format's record (TRSIOCodec's ReadRows, CreateRowSink, PrepareRowSave in rsformats.h). A
// reader that can deliver rows is the format's own reader with a sink in place of the bitmap;
// a writer of rows is the format's own writer fed rows, so the file is byte for byte the one
// a load and a save of the whole image give. Only plain cases stream: a reader or writer
// declines anything else before a byte is written, and the caller goes the whole-image way.
#include <cstdint>
#include <memory>
#include <string>

#include "rsdefs.h"

namespace rs {

class TIOParams;
class TStream;

// A writer fed rows in order, Width pixels a row, of Format: rs24RGB samples in a file's
// R, G, B order (not the bitmaps' B, G, R), or rs1g bits as the bitmaps hold them (a set
// bit white, the first pixel in the top bit).
class TRSRowSink {
  public:
    virtual ~TRSRowSink() = default;
    // The reader knows the image and has filled Params as a load would. False declines it:
    // nothing was written, no row will come.
    virtual bool Start(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) = 0;
    // The next Count rows. False stops the reader: the write failed or was stopped.
    virtual bool Put(uint8_t* const* Rows, int32_t Count) = 0;
    // Memory for the next Count rows of RowBytes bytes each, one after the other, where the
    // sink would copy the rows anyway (its bytes gather behind the writer): a reader may make
    // its rows there and Put them, and they go out without that copy. Null: the rows come in
    // the reader's own memory, as always.
    virtual uint8_t* RowMemory(int32_t Count, int64_t RowBytes) {
        (void)Count;
        (void)RowBytes;
        return nullptr;
    }
    // Once the reader is through after a Start that took the image (the last row, a stop
    // or a failure), and possibly after a failure before Start: ends the file; true when it
    // is complete and sound. Not called when the image was declined.
    virtual bool Finish() = 0;
};

// A stream whose next bytes gather in memory of its own before they go out: Lend gives the
// place the next Count bytes go (null when they do not fit in one piece), and a Write of
// exactly that memory takes them without copying them. Nothing else may be written between.
class IRSLendingStream {
  public:
    virtual ~IRSLendingStream() = default;
    virtual uint8_t* Lend(int64_t Count) = 0;
};

enum class TRSRowReadResult : uint8_t {
    rrrDone,     // every row went to the sink
    rrrFailed,   // bad or short data, or the sink stopped: the output is not to be kept
    rrrDeclined, // the reader or the sink cannot stream this image: nothing was written
};

// The progress a reader of rows works with: the caller's, with an abort flag of its own
// when the caller gave none.
struct TRSRowReadProgress {
    bool LocalAbort = false;
    TProgressRec Rec;
    explicit TRSRowReadProgress(const TProgressRec& Progress) : Rec(Progress) {
        if (!Rec.Aborting)
            Rec.Aborting = &LocalAbort;
    }
    TRSRowReadProgress(const TRSRowReadProgress&) = delete;
    TRSRowReadProgress& operator=(const TRSRowReadProgress&) = delete;
};

// How a reader of rows ends once Sink took the image: Sink told the rows are through, Done
// when it finished the file and nothing aborted.
inline TRSRowReadResult FinishRows(TRSRowSink& Sink, const TRSRowReadProgress& Progress) {
    const bool finished = Sink.Finish();
    return finished && !*Progress.Rec.Aborting ? TRSRowReadResult::rrrDone : TRSRowReadResult::rrrFailed;
}

// Reads the image at the stream's position as the format's load does (filling IOParams as
// it fills them) and hands its rows to Sink in order; Progress.Aborting as the readers use it.
using TRSReadRows = TRSRowReadResult (*)(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress,
                                         TRSRowSink& Sink);
// The format's writer of rows, writing at the stream's position.
using TRSCreateRowSink = std::unique_ptr<TRSRowSink> (*)(TStream& Stream, TProgressRec& Progress);
// What the format's save does to the parameters before its writer takes the image, when the
// image goes to FileName; LayoutAsLoaded: the caller left bits and samples as the load gave them.
using TRSPrepareRowSave = void (*)(TIOParams& Params, const std::string& FileName, bool LayoutAsLoaded);

} // namespace rs
