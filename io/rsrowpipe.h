#pragma once
// Rows from a reader straight into a writer. Where a program reads one file and writes
// another with nothing between that needs the whole image (a format conversion, a
// re-encode with other settings), the reader hands its rows to the writer a few at a time
// instead of filling a bitmap of the whole image: the pixels are touched once, and no
// memory of the image's size is taken (a fresh 24-MP bitmap costs its 72 MB of pages,
// which the kernel clears before the reader overwrites them).
//
// The readers and writers are the row capability of the formats' records (TRSIOCodec's
// ReadRows, CreateRowSink and PrepareRowSave; rsrowsink.h): JPEG, the portable anymaps and
// TIFF read, JPEG, the portable anymaps and PNG written, in their plain cases only; everything else (a colour
// profile to apply, an EXIF turn, CMYK, other sample sizes) is declined before anything is written, and the
// caller goes the whole-image way. The output is byte for byte what the whole-image path writes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rsdefs.h"
#include "rsrowsink.h"

namespace rs {

class TIOParams;

// Reads InputFile (format InCode) and writes OutputFile (format OutCode) row by row where
// both formats and the image allow it. Params is filled by the reader as a load fills it;
// BeforeWrite (may be empty) then changes it as the caller would change it between a load
// and a save; the writer takes it as a save does. The output is saved safely: written to
// a new file that replaces OutputFile only when complete, so a failure leaves OutputFile as
// it was. Declined (no file touched) when InCode's record has no row reader or OutCode's no
// row writer, and for what the readers and writers decline; the caller then loads and saves the whole image.
// Raises as the file streams do when InputFile cannot be opened or OutputFile cannot be created.
// WriterFailed (may be nullptr) tells of a Failed pipe, and of one that raised, whether the
// writer failed (an output that cannot be made, a full disk) rather than the reader (bad or
// short data, an input that cannot be opened).
TRSRowReadResult PipeImageFile(const std::string& InputFile, int32_t InCode, const std::string& OutputFile,
                               int32_t OutCode, TIOParams& Params,
                               const std::function<void(TIOParams&)>& BeforeWrite,
                               bool* WriterFailed = nullptr);

// Writes an image that is made row by row (a quarter turn of a loaded image) to OutputFile
// (format OutCode) as a save of it with Params would, saved safely: Produce hands the
// Width x Height rows of Format to the sink it is given, in order, and answers false when
// it could not. Declined (no file touched) when the format has no writer of rows or its
// writer does not take the layout; Failed (the target as it was) when Produce or the
// writer failed.
TRSRowReadResult SaveRowsToFile(const std::string& OutputFile, int32_t OutCode, int32_t Width, int32_t Height,
                                TRSPixelFormat Format, TIOParams& Params,
                                const std::function<bool(TRSRowSink&)>& Produce);

} // namespace rs
