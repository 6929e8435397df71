// TRastrumIO: GIF frames composed by their disposal rules, with the composite cache.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "rastrumio.h"
#include "rsgifcompose.h"
#include "rsimagecheck.h"
#include "rsmask.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

// The composite after frame Index of the file Name (modification time and size as they
// were), with what the next frame needs: the disposal rule and area of frame Index and what
// a "restore previous" rule puts back.
struct TRastrumIO::TMergedGIF {
    std::string Name;
    int64_t Time = 0;
    int64_t Size = -1;
    int32_t Index = -1;
    int32_t Count = 0; // frames of the file
    TRSPixelFormat PF = TRSPixelFormat::rs24RGB;
    TRSGIFComposeState State;
};

void TRastrumIO::TMergedGIFDeleter::operator()(TMergedGIF* P) const {
    delete P;
}

namespace {

// The identity of a file's content as far as the file system tells: its modification
// time (nanoseconds) and size; -1 as size when it cannot be had.
void FileKey(const std::string& FileName, int64_t& Time, int64_t& Size) {
    std::error_code ec;
    const std::filesystem::path path(FileName);
    const auto t = std::filesystem::last_write_time(path, ec);
    Time = ec ? 0 : static_cast<int64_t>(t.time_since_epoch().count());
    const auto s = std::filesystem::file_size(path, ec);
    Size = ec ? -1 : static_cast<int64_t>(s);
}

int32_t BitsOf(TRSPixelFormat F) {
    return PixelLayout(F).BitsPerPixel;
}

} // namespace

int32_t TRastrumIO::ComposeGIFFrame(TStream& Stream, const std::string& FileName) {
    fAborting = false;
    TProgressRec prog;
    InitProgress(prog);
    int32_t result = 0;
    // The notifications run on every path, also when an exception passes.
    struct TEnd {
        TRastrumIO* IO;
        ~TEnd() {
            try {
                IO->NotifyImageLoaded();
                IO->NotifyFinishWork();
            } catch (...) {
                // Nothing may leave a destructor; the load's own outcome stands.
            }
        }
    } end{this};

    const TRSIOCodec codec = FindIOCodec(ft::GIF);
    if (!codec.Read || !PrepareBitmap({})) {
        fAborting = true;
        return 0;
    }
    try {
        SetProgressTask(TRSTask::rstLoading);
        TIOParams& p = Params();
        p.ResetInfo({});
        fRSBitmap->RemoveAlphaChannel(false, 0);

        if (p.GIF_RAWLoad()) {
            TRSCodecReadArgs args;
            codec.Read(Stream, *fRSBitmap, p, prog, false, args);
            result = args.PageCount;
            if (args.AlphaMask && !fAborting) {
                fRSBitmap->AlphaChannel()->CopyFromTRSMask(args.AlphaMask.get());
                fRSBitmap->SyncAlphaChannel(false);
            }
        } else {
            const int64_t start = Stream.Position();
            const int64_t streamSize = Stream.Size();
            const int64_t dataBytes = streamSize >= 0 ? std::max<int64_t>(streamSize - start, 0) : -1;
            const int32_t n = p.GIF_ImageIndex();
            TProgressRec frameProg = prog;
            if (n >= 1)
                frameProg.OnProgress = nullptr; // progress is reported per frame here
            const bool caching = fGIFFrameCaching == TRSGIFFrameCaching::rsfcAlways ||
                                 (fGIFFrameCaching == TRSGIFFrameCaching::rsfcAuto && fSeeking);
            int64_t fileTime = 0, fileSize = -1;
            if (caching && !FileName.empty())
                FileKey(FileName, fileTime, fileSize);
            TMergedGIF* m = fMergedGif.get();
            // A frame beyond the last one shows the last one.
            const int32_t target = m ? std::min(n, m->Count - 1) : n;
            const bool valid = caching && m && m->State.Canvas && !FileName.empty() && m->Name == FileName &&
                               m->Time == fileTime && m->Size == fileSize && fileSize >= 0 &&
                               m->Index <= target;
            const bool sameFrame = valid && m->Index == target;
            TRSGIFComposeState st;
            int32_t first = 0;
            TRSPixelFormat pf = TRSPixelFormat::rs24RGB;
            // The frames in the file, known before frame 0 is read: a frame 0 that covers the
            // screen is composed only in an animation.
            int32_t frames = 0;
            if (valid) {
                // Go on from the cached composite: the frames after it are drawn on it.
                if (!sameFrame)
                    st = CopyGIFComposeState(m->State);
                pf = m->PF;
                first = m->Index + 1;
                frames = m->Count;
            } else {
                fMergedGif.reset();
                if (codec.Frames.Count) {
                    Stream.SetPosition(start);
                    frames = codec.Frames.Count(Stream);
                }
            }
            st.StoredLike = fRSBitmap;
            int32_t count = 0;
            int32_t last = -1;
            // Whether the canvas holds the frame read last, to be delivered.
            bool onCanvas = false;
            if (sameFrame) {
                // The cached composite is the frame asked for: only its parameters are read.
                Stream.SetPosition(start);
                p.SetImageIndex(target);
                TRSBitmap none;
                TRSCodecReadArgs args;
                codec.Read(Stream, none, p, frameProg, true, args);
                count = args.PageCount;
                if (!fAborting) {
                    p.SetGIF_Action(TRSGIFAction::ioGIF_DrawBackground);
                    p.SetGIF_XPos(0);
                    p.SetGIF_YPos(0);
                    fRSBitmap->Assign(m->State.Canvas.get());
                    if (pf != TRSPixelFormat::rs24RGB)
                        fRSBitmap->SetPixelFormat(pf);
                    last = target;
                }
            }
            for (int32_t k = first; !sameFrame && k <= n; ++k) {
                Stream.SetPosition(start);
                p.SetImageIndex(k);
                // An animation is composed on its logical screen; so is a single frame that
                // lies inside the screen without covering it from its top-left corner, as
                // players show it. A single frame that covers the screen, or reaches past it,
                // is the picture itself.
                const auto alone = [&p](int32_t W, int32_t H) {
                    const bool inside = int64_t{p.GIF_XPos()} + W <= p.GIF_WinWidth() &&
                                        int64_t{p.GIF_YPos()} + H <= p.GIF_WinHeight();
                    const bool covers = p.GIF_XPos() == 0 && p.GIF_YPos() == 0 && W >= p.GIF_WinWidth() &&
                                        H >= p.GIF_WinHeight();
                    return inside && !covers;
                };
                // A frame to be composed is drawn on the canvas row by row as it is decoded:
                // no bitmap of its own beside the canvas.
                bool composedAlone = false;
                const TRSIndexedFrameRows rows = GIFCanvasRows(st, p, dataBytes, [&](int32_t W, int32_t H) {
                    composedAlone = alone(W, H);
                    return k > 0 || frames >= 2 || composedAlone;
                });
                // A frame read as a bitmap: the frame asked for is read into the bitmap
                // itself (shown as it is, it is held once).
                std::unique_ptr<TRSBitmap> own;
                TRSBitmap* frame = fRSBitmap;
                if (k < n) {
                    own = std::make_unique<TRSBitmap>();
                    frame = own.get();
                }
                TRSCodecReadArgs args;
                args.FrameRows = &rows;
                codec.Read(Stream, *frame, p, frameProg, false, args);
                count = args.PageCount;
                const bool drawn = st.Drawn;
                onCanvas = drawn || (onCanvas && !fAborting);
                if (fAborting)
                    break;
                if (k >= count || (!drawn && frame->IsEmpty()))
                    break; // no such frame
                if (drawn && k == 0 && count < 2 && !composedAlone) {
                    // The file's frames were counted otherwise than this read counts them:
                    // frame 0 alone is the picture itself, read again as such.
                    frames = count;
                    st = TRSGIFComposeState{};
                    st.StoredLike = fRSBitmap;
                    onCanvas = false;
                    --k;
                    continue;
                }
                const TRSPixelFormat got = drawn ? st.DrawnFormat : frame->PixelFormat();
                if (k == 0 || BitsOf(got) > BitsOf(pf))
                    pf = got;
                if (drawn) {
                    EndGIFFrame(st, p);
                } else {
                    if (args.AlphaMask) {
                        frame->AlphaChannel()->CopyFromTRSMask(args.AlphaMask.get());
                        frame->SyncAlphaChannel(false);
                    }
                    if (count >= 2 || alone(frame->Width(), frame->Height())) {
                        if (!ComposeGIFFrameOnto(st, *frame, p, dataBytes)) {
                            fAborting = true;
                            break;
                        }
                        onCanvas = true;
                    } else {
                        if (frame != fRSBitmap)
                            fRSBitmap->Assign(frame);
                        onCanvas = false;
                    }
                }
                last = k;
                if (count > 0)
                    DoProgress(prog, static_cast<int32_t>(int64_t{k} * 100 / count));
                if (fAborting || k + 1 >= count)
                    break;
            }
            if (!fAborting && last < 0)
                fAborting = true; // not one frame was loaded
            const bool keep = caching && !sameFrame && onCanvas && !FileName.empty() && !fAborting;
            if (onCanvas && st.Canvas) {
                // The composite is the picture: handed over whole, or copied when it is kept
                // to go on from.
                if (keep)
                    fRSBitmap->Assign(st.Canvas.get());
                else
                    st.Canvas->SwitchTo(fRSBitmap);
                if (pf != TRSPixelFormat::rs24RGB)
                    fRSBitmap->SetPixelFormat(pf);
            }
            if (keep) {
                auto kept = std::unique_ptr<TMergedGIF, TMergedGIFDeleter>(new TMergedGIF);
                kept->Name = FileName;
                kept->Time = fileTime;
                kept->Size = fileSize;
                kept->Index = last;
                kept->Count = count;
                kept->PF = pf;
                kept->State = std::move(st);
                kept->State.StoredLike = nullptr; // set again by the load that goes on from it
                fMergedGif = std::move(kept);
            } else if (!sameFrame || fAborting) {
                fMergedGif.reset();
            }
            p.SetImageIndex(n);
            result = count;
        }
        EnsureDPI();
        if (fAutoAdjustDPI)
            AdjustDPI();
        SetBackground(RGBToColor(p.GIF_FlagTranspColor() ? p.GIF_TranspColor() : p.GIF_Background()));
        p.SetFileName(FileName);
        p.SetFileType(ft::GIF);
        Update();
        ClearModified(false);
    } catch (const std::bad_alloc&) {
        fMergedGif.reset();
        DropForeignLoadFailure();
    } catch (const std::length_error&) {
        fMergedGif.reset();
        DropForeignLoadFailure();
    } catch (...) {
        fAborting = true;
        SetProgressTask(TRSTask::rstUnknown);
        throw;
    }
    return result;
}

} // namespace rs
