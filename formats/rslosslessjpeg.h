#pragma once
// Lossless JPEG code streams (Huffman-coded prediction differences, predictors 1 to 7), as
// DICOM frames carry them: grey samples of 2 to 16 bits or interleaved colour samples, one
// frame held in memory, decoded into a buffer the caller sized from its own header.
//
// The caller states the frame it expects (rows, columns, components) and picks the sample
// size: byte output for precisions up to 8, word output for any precision from 2 to 16. A
// stream whose start of frame disagrees with that (another size, component count or a
// precision the buffer cannot hold) fails before a sample is written, as do a stream
// without a lossless Huffman frame, without a Huffman table, with a segment running past
// the fragment, a table of more than 17 codes or of a category above 16, a second scan, and
// a scan whose components are not the frame's. Entropy-coded data that ends early reads as
// zero bits, and a code longer than any of its table decodes as difference 0: the frame is
// still filled whole. Samples are shifted left by the point transform. A restart interval
// starts prediction afresh, its first row predicted as the frame's first row. Restart
// intervals of whole rows decode on the band threads when no progress is asked for; the
// samples are the same as one after the other.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "rsdefs.h"

namespace rs {

class TStream;

// The frame the caller expects and where its samples go: exactly one of Output8 and
// Output16 (a buffer of Rows × Columns × Components samples, components interleaved, rows
// top to bottom) and OnRow (each row's Columns × Components samples as word output holds
// them, handed over once decoded; the pointer is valid during the call) is set.
struct TLosslessJPEGTarget {
    int32_t Rows = 0;
    int32_t Columns = 0;
    int32_t Components = 1;
    uint8_t* Output8 = nullptr;
    uint16_t* Output16 = nullptr;
    size_t Capacity = 0;   // samples the supplied buffer holds
    int32_t Precision = 0; // the precision the caller expects, 0 for any its buffer holds
    std::function<void(int32_t Row, const uint16_t* Samples)> OnRow;
    // OnRow may be called from several threads at once, for different rows in any order
    // (streams whose restart intervals hold whole rows decode them side by side); without
    // it, rows come in order on the calling thread.
    bool RowsAnyThread = false;
};

// Decodes Length bytes of memory. OnProgress (when set) receives Sender and the percentage
// of the fragment consumed whenever it changes. Returns true when the frame was decoded.
bool DecodeLosslessJPEGBuffer(const uint8_t* Data, size_t Length, const TLosslessJPEGTarget& Target,
                              const TRSProgressEvent& OnProgress = {}, TObject* Sender = nullptr);

// Reads Length bytes from the stream's position (they must all be there: a shorter stream
// fails without reading a larger buffer than it holds) and decodes them as above; from a
// memory stream they are decoded where they lie.
bool DecodeLosslessJPEG(TStream& Stream, const TLosslessJPEGTarget& Target,
                        const TRSProgressEvent& OnProgress, TObject* Sender, int64_t Length);

} // namespace rs
