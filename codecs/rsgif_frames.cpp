// The frames capability of GIF: a file's frames read one by one, each composed over the
// picture the ones before it leave and kept with its own bytes; frames written as a new file,
// a frame's kept bytes copied back while its image is unchanged.
#include <algorithm>
#include <memory>
#include <vector>

#include "rsformats.h"
#include "rsframereader.h"
#include "rsgif.h"
#include "rsgifcompose.h"
#include "rsioparams.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "stringlist.h"

namespace rs {

bool TRSGIFFrameSource::Follows(const TRSFrameSource* Previous) const {
    if (Frame.DelayOffset < -1)
        return false;
    if (!Previous)
        return Index == 0;
    const auto* p = dynamic_cast<const TRSGIFFrameSource*>(Previous);
    return p && p->Header == Header && p->Index + 1 == Index;
}

namespace {

int32_t GIFBitsOf(TRSPixelFormat F) {
    return PixelLayout(F).BitsPerPixel;
}

// A file larger than this (or a stream of unknown size) is read without keeping its
// compressed frames in memory beside the images.
constexpr int64_t kKeptGIFBytes = int64_t{64} << 20;

class TGIFFrameReader final : public TRSFrameReaderBase {
  public:
    TGIFFrameReader(TStream& Stream, TProgressRec& Progress, const TRSFrameReadOptions& Options)
        : TRSFrameReaderBase(Stream, Progress, Options, {.FixesDpi = false}) {
        if (fBytes >= 0 && fBytes <= kKeptGIFBytes) {
            fHeader = std::make_shared<std::vector<uint8_t>>();
            if (!ReadGIFRawFrames(Stream, *fHeader, fRaw))
                fHeader.reset();
            Stream.SetPosition(fStart);
        }
        // Frames as their bytes alone when every one of them can be written back so: a frame
        // decoded after others given so would have no picture to be composed over.
        fBytesSuffice =
            Options.BytesSuffice && !Options.AutoAdjustDPI && fHeader &&
            std::all_of(fRaw.begin(), fRaw.end(), [](const TGIFRawFrame& F) { return F.DelayOffset >= -1; });
    }

  protected:
    void Decode(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params,
                std::unique_ptr<TRSMask>& Mask) override {
        int32_t count = fCount;
        if (fBytesSuffice && static_cast<size_t>(Index) < fRaw.size()) {
            // Frame 0 from the file, which also counts the frames; a later one from its own
            // bytes, as below. Its data are checked, no pixels made.
            bool read;
            if (Index == 0) {
                read = CheckGIFStreamFrame(fStream, count, Params, fProgress);
                fCount = Bounded(count);
                fComments.Assign(*Params.GIF_Comments());
            } else {
                TMemoryStream one;
                FrameAlone(one, Index);
                Params.SetImageIndex(0);
                read = CheckGIFStreamFrame(one, count, Params, fProgress);
                Params.GIF_Comments()->Assign(fComments);
                Params.SetImageCount(fCount);
            }
            fBytesOnly = read;
            return;
        }
        // A frame of an animation is drawn on the canvas as its rows are decoded, with no
        // bitmap of its own beside the canvas; one resampled to square pixels is drawn whole.
        // Frame 0 is of an animation when the file lists two frames or more.
        const bool animation = Index > 0 ? fCount > 1 : fHeader && fRaw.size() >= 2;
        const bool byRows = animation && !fOptions.AutoAdjustDPI;
        fCompose.Drawn = false;
        const TRSIndexedFrameRows rows =
            byRows ? GIFCanvasRows(fCompose, Params, fBytes) : TRSIndexedFrameRows();
        const TRSIndexedFrameRows* to = rows.Begin ? &rows : nullptr;
        if (Index > 0 && fHeader && static_cast<size_t>(Index) < fRaw.size()) {
            // A later frame from its own bytes (FrameAlone); its parameters are completed as
            // the whole file gives them (every comment of the file, the count).
            TMemoryStream one;
            FrameAlone(one, Index);
            Params.SetImageIndex(0);
            ReadGIFStream(one, Bitmap, count, Params, fProgress, false, Mask, false, &fWhole, to);
            Params.GIF_Comments()->Assign(fComments);
            Params.SetImageCount(fCount);
            WholeOrFail();
            fOwnImage = fCompose.Drawn;
            return;
        }
        ReadGIFStream(fStream, Bitmap, count, Params, fProgress, false, Mask, false, &fWhole, to);
        if (fCompose.Drawn && Index == 0 && !Aborted() && Bounded(count) < 2) {
            // The read counted one frame where the list saw more: the frame alone is the
            // picture, read again as such.
            fCompose = TRSGIFComposeState{};
            fStream.SetPosition(fStart);
            ReadGIFStream(fStream, Bitmap, count, Params, fProgress, false, Mask, false, &fWhole);
        }
        WholeOrFail();
        fCount = Bounded(count);
        if (Index == 0)
            fComments.Assign(*Params.GIF_Comments());
        fOwnImage = fCompose.Drawn;
    }

    void Finish(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params, TRSFrameExtras& Extras,
                bool Resampled) override {
        if (fBytesOnly) {
            Extras.Background = RGBToColor(Params.GIF_Background());
            if (Params.GIF_DelayTime() > 0)
                fLastDelay = Params.GIF_DelayTime() * 10.0;
            Extras.Delay = fLastDelay;
            Extras.Source = TakeSource(Index);
            return;
        }
        if (Resampled)
            fHeader.reset(); // the pixels are no longer the file's
        // What is stored: the frame, or the canvas it was composed on (stored from there, the
        // holder taking its own copy, unless it must change format first).
        TRSBitmap* frame = &Bitmap;
        const bool drawn = fCompose.Drawn;
        const TRSPixelFormat got = drawn ? fCompose.DrawnFormat : Bitmap.PixelFormat();
        if (Index == 0 || GIFBitsOf(got) > GIFBitsOf(fWidest))
            fWidest = got;
        if (drawn) {
            EndGIFFrame(fCompose, Params);
        } else if (fCount > 1 && !ComposeGIFFrameOnto(fCompose, Bitmap, Params, fBytes)) {
            Abort();
            return;
        }
        if (fCount > 1 || drawn) {
            if (fCompose.Canvas->PixelFormat() == fWidest)
                frame = fCompose.Canvas.get();
            else
                Bitmap.Assign(fCompose.Canvas.get());
        }
        if (frame->PixelFormat() != fWidest)
            frame->SetPixelFormat(fWidest);
        Extras.Image = frame == &Bitmap ? nullptr : frame;
        Extras.Background = RGBToColor(Params.GIF_Background());
        if (Params.GIF_DelayTime() > 0)
            fLastDelay = Params.GIF_DelayTime() * 10.0;
        Extras.Delay = fLastDelay;
        // Only a frame whose codes gave all its pixels stands for itself as its bytes.
        if (fWhole)
            Extras.Source = TakeSource(Index);
    }

  private:
    // A frame whose codes end before its last pixel shows as read (the rest index 0), but for a
    // holder that writes the frames straight back it is a frame that could not be read.
    void WholeOrFail() {
        if (!fWhole && fOptions.BytesSuffice && !Aborted())
            Abort();
    }

    // Frame Index of the file as a file of that frame alone, at the stream's start: reading
    // frame k of the whole file would walk it from the start every time.
    void FrameAlone(TMemoryStream& One, int32_t Index) const {
        One.WriteBuffer(fHeader->data(), static_cast<int64_t>(fHeader->size()));
        const TGIFRawFrame& raw = fRaw[static_cast<size_t>(Index)];
        One.WriteBuffer(raw.Bytes.data(), static_cast<int64_t>(raw.Bytes.size()));
        const uint8_t trailer = 0x3B;
        One.WriteBuffer(&trailer, 1);
        One.SetPosition(0);
    }
    // The bytes of frame Index, handed over to the holder; none when they are not kept.
    std::shared_ptr<TRSFrameSource> TakeSource(int32_t Index) {
        if (!fHeader || static_cast<size_t>(Index) >= fRaw.size())
            return nullptr;
        auto source = std::make_shared<TRSGIFFrameSource>();
        source->FileType = ft::GIF;
        source->Header = fHeader;
        source->Index = Index;
        source->Frame = std::move(fRaw[static_cast<size_t>(Index)]);
        return source;
    }

    bool fBytesSuffice = false;
    bool fWhole = false; // the frame decoded last had every pixel from its codes
    std::shared_ptr<std::vector<uint8_t>> fHeader;
    std::vector<TGIFRawFrame> fRaw;
    TStringList fComments;
    TRSGIFComposeState fCompose;
    TRSPixelFormat fWidest = TRSPixelFormat::rs24RGB;
    double fLastDelay = 0;
};

class TGIFFrameWriter final : public IRSFrameWriter {
  public:
    TGIFFrameWriter(TStream& Stream, TProgressRec& Progress, bool WholeFile)
        : fStream(Stream), fProgress(Progress), fStart(Stream.Position()), fWholeFile(WholeFile) {}

    void Append(TRSBitmap& Bitmap, TIOParams& Params, double Delay, const TRSFrameSource* Source) override {
        Params.SetImageIndex(fIndex);
        // The holder's delay is the frame's: a frame stored without GIF parameters keeps its
        // display time in the file.
        if (Delay > 0)
            Params.SetGIF_DelayTime(static_cast<int32_t>(std::min(Delay / 10.0, 65535.0)));
        if (const auto* s = dynamic_cast<const TRSGIFFrameSource*>(Source)) {
            // Its own bytes: palette, indices, position and disposal as they were read. A file
            // of its own gets its looping block here, as the finishing of the file would put
            // it (which then leaves the file alone instead of writing it again).
            std::vector<uint8_t> header;
            if (fIndex == 0 && fWholeFile) {
                header = *s->Header;
                const std::vector<uint8_t> loop = GIFLoopingBlock(0);
                header.insert(header.end(), loop.begin(), loop.end());
            }
            fTrailer = WriteGIFRawFrame(fStream,
                                        fIndex > 0   ? nullptr
                                        : fWholeFile ? &header
                                                     : s->Header.get(),
                                        fTrailer, s->Frame, Params.GIF_DelayTime());
        } else {
            if (Bitmap.HasAlphaChannel() && !Bitmap.HasAlphaChannel(true))
                Bitmap.RemoveAlphaChannel(false, 0);
            // The first frame makes the file; each next one takes the place of its trailer.
            if (fIndex == 0) {
                WriteGIFStream(fStream, Bitmap, Params, fProgress);
                fTrailer = fStream.Position() - 1;
            } else {
                fTrailer = AppendGIFFrameStream(fStream, fStart, fTrailer, Bitmap, Params, fProgress);
            }
        }
        ++fIndex;
    }
    void Close(const TIOParams&) override {}

  private:
    TStream& fStream;
    TProgressRec& fProgress;
    int64_t fStart;
    int64_t fTrailer = -1;
    int32_t fIndex = 0;
    bool fWholeFile;
};

} // namespace

TRSFramesCodec GIFFramesCodec() {
    TRSFramesCodec f;
    f.Count = [](TStream& S) { return CountGIFFrames(S); };
    f.OpenReader = [](TStream& S, TProgressRec& P,
                      const TRSFrameReadOptions& O) -> std::unique_ptr<IRSFrameReader> {
        return std::make_unique<TGIFFrameReader>(S, P, O);
    };
    f.OpenWriter = [](TStream& S, TProgressRec& P,
                      const TRSFrameWriteOptions& O) -> std::unique_ptr<IRSFrameWriter> {
        return std::make_unique<TGIFFrameWriter>(S, P, O.WholeFile);
    };
    f.FinishFile = [](const std::string& FileName) { UpdateGIFScreenAndLoop(FileName, 0, 0, 0); };
    return f;
}

} // namespace rs
