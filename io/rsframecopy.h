#pragma once
// Files of many frames written whole through a format's frames capability (rsframes.h): the
// frames of one file written into another, each page the reader kept the bytes of copied
// back as those bytes, and, for an editor, one page taken from the caller instead of the file
// (the page it shows and may have changed). The command-line converter and the painter's
// save share these routines.
#include <cstdint>
#include <functional>
#include <string>

namespace rs {

class TRSBitmap;
class TIOParams;
struct TRSFrameSource;

// The number of pages or frames of FileName as a file of format FileType: 1 for a format of
// single images and for a file that cannot be read (its load says why).
int32_t FileFrameCount(const std::string& FileName, int32_t FileType);

// A page to write: its image and parameters, and the bytes it may be written as; valid until
// the next page is asked for.
struct TRSFramePage {
    TRSBitmap* Image = nullptr;
    TIOParams* Params = nullptr;
    const TRSFrameSource* Source = nullptr;
};
// Gives page Index (in order, from 0); false when it could not be had (the caller says why).
using TRSFramePageProc = std::function<bool(int32_t Index, TRSFramePage& Page)>;

// How a write of frames ended.
struct TRSFramesWriteResult {
    enum class TKind : uint8_t {
        fwDone,        // every page written, the file in place
        fwOpenFailed,  // the input could not be opened for reading (Error: why)
        fwPageFailed,  // a page could not be had (Page: its index; Error: what its read raised)
        fwWriteFailed, // the writer failed (Error: what it raised; empty when it only stopped)
    };
    TKind Kind = TKind::fwDone;
    int32_t Page = -1;
    std::string Error;
    bool Done() const { return Kind == TKind::fwDone; }
};

// Count pages from Page as the frames of Output (format OutCode) through the format's frame
// writer; the file appears only when written whole (what was there before stays otherwise),
// then the format finishes it (FinishFile).
TRSFramesWriteResult WriteFramesFile(const std::string& Output, int32_t OutCode, int32_t Count,
                                     const TRSFramePageProc& Page);

// The page of the file that the caller gives instead of the file's own.
struct TRSReplacedFrame {
    int32_t Index = -1; // -1: none
    TRSBitmap* Image = nullptr;
    TIOParams* Params = nullptr;
};

struct TRSFramesCopyOptions {
    // Every page is written back unchanged into a file of the input's format: a reader may
    // then give a page as its bytes alone (TRSFrameReadOptions::BytesSuffice). Leave it off
    // when a page may have to be coded from its pixels (a replaced page before it, another
    // output format).
    bool BytesSuffice = false;
    TRSReplacedFrame Replace;
    // Called after each page of the input was read (the caller may warn of a short one).
    std::function<void(int32_t Index)> AfterRead;
};

// Every page of Input (format InCode, Count pages) written as the frames of Output (format
// OutCode) through the formats' frames capabilities, one page at a time: a page whose bytes
// the reader kept and that follows the page written before it is copied as its bytes when the
// formats are the same, others are coded from their pixels; Options.Replace's page is written
// from its image and parameters. Input and Output may name the same file (the new file
// replaces it only when written whole). false from Supported when either format lacks the
// capability (nothing is done then).
bool FramesCopySupported(int32_t InCode, int32_t OutCode);
TRSFramesWriteResult CopyFramesFile(const std::string& Input, int32_t InCode, int32_t Count,
                                    const std::string& Output, int32_t OutCode,
                                    const TRSFramesCopyOptions& Options);

} // namespace rs
