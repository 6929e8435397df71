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
// were), with what the next frame needs: the disposal rule and area of frame Index and the
// picture a "restore previous" rule goes back to.
struct TRastrumIO::TMergedGIF {
    std::string Name;
    int64_t Time = 0;
    int64_t Size = -1;
    int32_t Index = -1;
    int32_t Count = 0; // frames of the file
    TRSGIFAction Action = TRSGIFAction::ioGIF_None;
    TRect Area{};
    TRSPixelFormat PF = TRSPixelFormat::rs24RGB;
    std::unique_ptr<TRSBitmap> Canvas;
    std::unique_ptr<TRSBitmap> Saved;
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

std::unique_ptr<TRSBitmap> CopyOf(TRSBitmap& B) {
    auto c = std::make_unique<TRSBitmap>();
    c->Assign(&B);
    return c;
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
            const bool valid = caching && m && m->Canvas && !FileName.empty() && m->Name == FileName &&
                               m->Time == fileTime && m->Size == fileSize && fileSize >= 0 &&
                               m->Index <= target;
            TRSGIFComposeState st;
            int32_t first = 0;
            TRSPixelFormat pf = TRSPixelFormat::rs24RGB;
            bool sameFrame = false;
            if (valid) {
                // Go on from the cached composite: the frames after it are drawn on it.
                st.Canvas = CopyOf(*m->Canvas);
                if (m->Saved)
                    st.Saved = CopyOf(*m->Saved);
                st.Action = m->Action;
                st.Area = m->Area;
                pf = m->PF;
                first = m->Index + 1;
                sameFrame = m->Index == target;
            } else {
                fMergedGif.reset();
            }
            int32_t count = 0;
            int32_t last = -1;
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
                    fRSBitmap->Assign(st.Canvas.get());
                    if (pf != TRSPixelFormat::rs24RGB)
                        fRSBitmap->SetPixelFormat(pf);
                    last = target;
                }
            }
            for (int32_t k = first; !sameFrame && k <= n; ++k) {
                Stream.SetPosition(start);
                p.SetImageIndex(k);
                // The frame asked for is read into the bitmap itself: shown as it is, it is
                // held once (a large single frame is no copy of itself).
                std::unique_ptr<TRSBitmap> own;
                TRSBitmap* frame = fRSBitmap;
                if (k < n) {
                    own = std::make_unique<TRSBitmap>();
                    frame = own.get();
                }
                TRSCodecReadArgs args;
                codec.Read(Stream, *frame, p, frameProg, false, args);
                count = args.PageCount;
                if (fAborting)
                    break;
                if (k >= count || frame->IsEmpty())
                    break; // no such frame
                if (k == 0 || BitsOf(frame->PixelFormat()) > BitsOf(pf))
                    pf = frame->PixelFormat();
                if (args.AlphaMask) {
                    frame->AlphaChannel()->CopyFromTRSMask(args.AlphaMask.get());
                    frame->SyncAlphaChannel(false);
                }
                // An animation is composed on its logical screen; so is a single frame that
                // lies inside the screen without covering it from its top-left corner, as
                // players show it. A single frame that covers the screen, or reaches past it,
                // is the picture itself.
                const bool inside = int64_t{p.GIF_XPos()} + frame->Width() <= p.GIF_WinWidth() &&
                                    int64_t{p.GIF_YPos()} + frame->Height() <= p.GIF_WinHeight();
                const bool covers = p.GIF_XPos() == 0 && p.GIF_YPos() == 0 &&
                                    frame->Width() >= p.GIF_WinWidth() &&
                                    frame->Height() >= p.GIF_WinHeight();
                const bool compose = count >= 2 || (inside && !covers);
                if (compose) {
                    if (!ComposeGIFFrameOnto(st, *frame, p, dataBytes)) {
                        fAborting = true;
                        break;
                    }
                    fRSBitmap->Assign(st.Canvas.get());
                    if (pf != TRSPixelFormat::rs24RGB)
                        fRSBitmap->SetPixelFormat(pf);
                } else if (frame != fRSBitmap) {
                    fRSBitmap->Assign(frame);
                }
                last = k;
                if (count > 0)
                    DoProgress(prog, static_cast<int32_t>(int64_t{k} * 100 / count));
                if (fAborting || k + 1 >= count)
                    break;
            }
            if (!fAborting && last < 0)
                fAborting = true; // not one frame was loaded
            if (caching && st.Canvas && !FileName.empty() && !fAborting && last >= 0) {
                auto keep = std::unique_ptr<TMergedGIF, TMergedGIFDeleter>(new TMergedGIF);
                keep->Name = FileName;
                keep->Time = fileTime;
                keep->Size = fileSize;
                keep->Index = last;
                keep->Count = count;
                keep->Action = st.Action;
                keep->Area = st.Area;
                keep->PF = pf;
                keep->Canvas = std::move(st.Canvas);
                keep->Saved = std::move(st.Saved);
                fMergedGif = std::move(keep);
            } else {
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
