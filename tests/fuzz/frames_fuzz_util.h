#pragma once
// The frames of a file read as a converter that writes them straight back reads them: through
// the format's frames reader with BytesSuffice, each frame either as its bytes (kept with the
// source a writer copies) or decoded, in order, until one cannot be read.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "codec_fuzz_util.h"
#include "rsformats.h"
#include "rsframes.h"

namespace rs::fuzz {

// Reads at most MaxFrames frames of Data as format FileType (whose codec must be registered).
// A frame given as its bytes alone comes with a source of that format.
inline void ReadFramesAsBytes(const uint8_t* Data, size_t Size, int32_t FileType, int32_t MaxFrames) {
    const TRSIOCodec codec = FindIOCodec(FileType);
    if (!codec.Frames.OpenReader)
        Fail();
    TMemoryStream s;
    FillStream(s, Data, Size);
    FuzzProgress prog;
    TRSFrameReadOptions options;
    options.BytesSuffice = true;
    const std::unique_ptr<IRSFrameReader> reader = codec.Frames.OpenReader(s, prog.Rec, options);
    for (int32_t i = 0; i < MaxFrames && (i < reader->Count() || (i == 0 && reader->ReadsFirstFrame()));
         ++i) {
        TRSBitmap bitmap;
        TIOParams params;
        params.SetImageIndex(i);
        TRSFrameExtras extras;
        try {
            reader->ReadFrame(i, bitmap, params, extras);
        } catch (const std::exception&) {
            return; // a request the format refuses, which the converter reports
        }
        if (prog.Aborting)
            return;
        if (bitmap.IsEmpty() && !extras.Image && (!extras.Source || extras.Source->FileType != FileType))
            Fail(); // a frame read has pixels or its bytes
    }
}

} // namespace rs::fuzz
