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

// Fills the part of Area inside the canvas with Colour and alpha A.
void FillArea(TRSBitmap& Canvas, const TRect& Area, TRGB Colour, uint8_t A) {
    const int32_t x0 = std::max(0, Area.Left), y0 = std::max(0, Area.Top);
    const int32_t x1 = std::min(Canvas.Width(), Area.Right), y1 = std::min(Canvas.Height(), Area.Bottom);
    TRSBitmap* alpha = Canvas.AlphaChannel();
    for (int32_t y = y0; y < y1; ++y) {
        auto* row = static_cast<TRGB*>(Canvas.GetScanLine(y));
        auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = x0; x < x1; ++x) {
            row[x] = Colour;
            a[x] = A;
        }
    }
}

// Draws Frame (rs24RGB) at (X, Y) over the canvas with its alpha (none: opaque), clipped
// to the canvas; the canvas's alpha keeps the larger of both values.
void DrawFrame(TRSBitmap& Canvas, TRSBitmap& Frame, int32_t X, int32_t Y) {
    TRSBitmap* fa = Frame.HasAlphaChannel() ? Frame.AlphaChannel() : nullptr;
    TRSBitmap* ca = Canvas.AlphaChannel();
    const int32_t x0 = std::max(0, X), y0 = std::max(0, Y);
    const int32_t x1 = std::min<int64_t>(Canvas.Width(), int64_t{X} + Frame.Width());
    const int32_t y1 = std::min<int64_t>(Canvas.Height(), int64_t{Y} + Frame.Height());
    for (int32_t y = y0; y < y1; ++y) {
        const auto* src = static_cast<const TRGB*>(Frame.GetScanLine(y - Y));
        const auto* sa = fa ? static_cast<const uint8_t*>(fa->GetScanLine(y - Y)) : nullptr;
        auto* dst = static_cast<TRGB*>(Canvas.GetScanLine(y));
        auto* da = static_cast<uint8_t*>(ca->GetScanLine(y));
        for (int32_t x = x0; x < x1; ++x) {
            const TRGB s = src[x - X];
            const int32_t a = sa ? sa[x - X] : 255;
            if (a == 255) {
                dst[x] = s;
            } else if (a > 0) {
                TRGB& d = dst[x];
                d.r = static_cast<uint8_t>((s.r * a + d.r * (255 - a) + 127) / 255);
                d.g = static_cast<uint8_t>((s.g * a + d.g * (255 - a) + 127) / 255);
                d.b = static_cast<uint8_t>((s.b * a + d.b * (255 - a) + 127) / 255);
            }
            da[x] = static_cast<uint8_t>(std::max<int32_t>(da[x], a));
        }
    }
    // A canvas that every frame so far covered opaquely is shown as an opaque picture.
    bool full = true;
    for (int32_t y = 0; y < ca->Height() && full; ++y) {
        const auto* a = static_cast<const uint8_t*>(ca->GetScanLine(y));
        full = std::all_of(a, a + ca->Width(), [](uint8_t v) { return v == 255; });
    }
    ca->SetFull(full);
}

// Whether a canvas of W x H stays within the readers' limits. The logical screen is only a
// number in the file: the canvas is bounded like a frame, by the pixel budget and by what
// the file's data can fill (its bytes, DataBytes, at the LZW ratio, counted at the
// canvas's four bytes a pixel), so a tiny file never makes a huge canvas.
bool CanvasFits(int32_t W, int32_t H, int64_t DataBytes) {
    TRSImageHeader h;
    h.Width = W;
    h.Height = H;
    h.BitsPerPixel = 32;
    h.Compression = TRSCompressionKind::ckLZW;
    return CheckImageHeader(h, DataBytes).Result != TRSReadResult::irFailed;
}

// A new canvas of W x H filled with the background, alpha 0.
std::unique_ptr<TRSBitmap> NewCanvas(int32_t W, int32_t H, TRGB Background, int64_t DataBytes) {
    if (!CanvasFits(W, H, DataBytes))
        return nullptr;
    auto c = std::make_unique<TRSBitmap>();
    if (!c->Allocate(W, H, TRSPixelFormat::rs24RGB))
        return nullptr;
    FillArea(*c, TRect{0, 0, W, H}, Background, 0);
    return c;
}

// The canvas enlarged to W x H, kept at the top-left; the new area background, opaque.
bool EnlargeCanvas(std::unique_ptr<TRSBitmap>& Canvas, int32_t W, int32_t H, TRGB Background,
                   int64_t DataBytes) {
    if (Canvas->Width() >= W && Canvas->Height() >= H)
        return true;
    const int32_t ow = Canvas->Width(), oh = Canvas->Height();
    if (!CanvasFits(std::max(W, ow), std::max(H, oh), DataBytes))
        return false;
    auto c = std::make_unique<TRSBitmap>();
    if (!c->Allocate(std::max(W, ow), std::max(H, oh), TRSPixelFormat::rs24RGB))
        return false;
    FillArea(*c, TRect{0, 0, c->Width(), c->Height()}, Background, 255);
    Canvas->CopyRectTo(c.get(), 0, 0, 0, 0, ow, oh, true);
    Canvas = std::move(c);
    return true;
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
            std::unique_ptr<TRSBitmap> canvas, saved;
            int32_t first = 0;
            TRSGIFAction prevAction = TRSGIFAction::ioGIF_None;
            TRect prevArea{};
            TRSPixelFormat pf = TRSPixelFormat::rs24RGB;
            bool sameFrame = false;
            if (valid) {
                // Go on from the cached composite: the frames after it are drawn on it.
                canvas = CopyOf(*m->Canvas);
                if (m->Saved)
                    saved = CopyOf(*m->Saved);
                prevAction = m->Action;
                prevArea = m->Area;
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
                    fRSBitmap->Assign(canvas.get());
                    if (pf != TRSPixelFormat::rs24RGB)
                        fRSBitmap->SetPixelFormat(pf);
                    last = target;
                }
            }
            for (int32_t k = first; !sameFrame && k <= n; ++k) {
                Stream.SetPosition(start);
                p.SetImageIndex(k);
                auto frame = std::make_unique<TRSBitmap>();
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
                    const int32_t cw = std::max(p.GIF_WinWidth(), frame->Width());
                    const int32_t ch = std::max(p.GIF_WinHeight(), frame->Height());
                    const TRGB bg = p.GIF_Background();
                    // Dispose of the previous frame.
                    if (prevAction == TRSGIFAction::ioGIF_RestorePrev && saved)
                        canvas = CopyOf(*saved);
                    else if (prevAction == TRSGIFAction::ioGIF_DrawBackground && canvas && !canvas->IsEmpty())
                        FillArea(*canvas, prevArea, bg, 0);
                    if (p.GIF_Action() == TRSGIFAction::ioGIF_RestorePrev)
                        saved =
                            canvas && !canvas->IsEmpty() ? CopyOf(*canvas) : std::make_unique<TRSBitmap>();
                    if (!canvas || canvas->IsEmpty()) {
                        canvas = NewCanvas(cw, ch, bg, dataBytes);
                        if (!canvas) {
                            fAborting = true;
                            break;
                        }
                    } else if (!EnlargeCanvas(canvas, cw, ch, bg, dataBytes)) {
                        fAborting = true;
                        break;
                    }
                    if (frame->PixelFormat() != TRSPixelFormat::rs24RGB &&
                        !ConvertPixelFormat(*frame, TRSPixelFormat::rs24RGB)) {
                        fAborting = true;
                        break;
                    }
                    DrawFrame(*canvas, *frame, p.GIF_XPos(), p.GIF_YPos());
                    prevArea = TRect{p.GIF_XPos(), p.GIF_YPos(), p.GIF_XPos() + frame->Width(),
                                     p.GIF_YPos() + frame->Height()};
                    prevAction = p.GIF_Action();
                    p.SetGIF_Action(TRSGIFAction::ioGIF_DrawBackground);
                    p.SetGIF_XPos(0);
                    p.SetGIF_YPos(0);
                    fRSBitmap->Assign(canvas.get());
                    if (pf != TRSPixelFormat::rs24RGB)
                        fRSBitmap->SetPixelFormat(pf);
                } else {
                    fRSBitmap->Assign(frame.get());
                }
                last = k;
                if (count > 0)
                    DoProgress(prog, static_cast<int32_t>(int64_t{k} * 100 / count));
                if (fAborting || k + 1 >= count)
                    break;
            }
            if (!fAborting && last < 0)
                fAborting = true; // not one frame was loaded
            if (caching && canvas && !FileName.empty() && !fAborting && last >= 0 && canvas) {
                auto keep = std::unique_ptr<TMergedGIF, TMergedGIFDeleter>(new TMergedGIF);
                keep->Name = FileName;
                keep->Time = fileTime;
                keep->Size = fileSize;
                keep->Index = last;
                keep->Count = count;
                keep->Action = prevAction;
                keep->Area = prevArea;
                keep->PF = pf;
                keep->Canvas = std::move(canvas);
                keep->Saved = std::move(saved);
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
