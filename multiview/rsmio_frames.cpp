// The format loops of the multi-image I/O component: every frame or page of a GIF, TIFF,
// icon, cursor, DCX, DICOM file or video into consecutive images of the target, and the
// target's images written as the frames of one GIF, TIFF, DCX, icon, DICOM or AVI file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "rastrumio.h"
#include "rsdicom.h"
#include "rsgif.h"
#include "rsgifcompose.h"
#include "rsico.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsmio.h"
#include "rsmio_p.h"
#include "rspcx.h"
#include "rssignatures.h"
#include "rssquarepixels.h"
#include "rsstreams.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "stringlist.h"

namespace rs {

namespace {

using mio::kDefaultDelay;
using mio::kMinFrameBytes;
using mio::Percent;
using mio::ProgressRecord;

int32_t BitsOf(TRSPixelFormat F) {
    return PixelLayout(F).BitsPerPixel;
}

} // namespace

namespace mio {

uint64_t PixelDigest(TRSBitmap& Bitmap) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                        0x082EFA98EC4E6C89ull};
    // Four lanes of 8 bytes at a time; each step is one-to-one in the lane's state, so one
    // differing word leaves its lane different to the end.
    const auto mixRow = [&](const uint8_t* p, size_t n) {
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int l = 0; l < 4; ++l) {
                uint64_t v = 0;
                std::memcpy(&v, p + i + 8 * l, 8);
                lane[l] = (lane[l] ^ v) * kMul;
                lane[l] ^= lane[l] >> 29;
            }
        uint8_t tail[32] = {};
        std::memcpy(tail, p + i, n - i);
        for (int l = 0; l < 4; ++l) {
            uint64_t v = 0;
            std::memcpy(&v, tail + 8 * l, 8);
            lane[l] = (lane[l] ^ v ^ n) * kMul;
            lane[l] ^= lane[l] >> 29;
        }
    };
    const auto mixBitmap = [&](TRSBitmap& B) {
        const size_t bytes = (static_cast<size_t>(B.Width()) * BitsOf(B.PixelFormat()) + 7) / 8;
        for (int32_t y = 0; y < B.Height(); ++y)
            mixRow(static_cast<const uint8_t*>(B.GetScanLine(y)), bytes);
    };
    mixBitmap(Bitmap);
    const bool alpha = Bitmap.HasAlphaChannel();
    if (alpha)
        mixBitmap(*Bitmap.AlphaChannel());
    uint64_t h = static_cast<uint64_t>(Bitmap.Width()) << 32 ^ static_cast<uint64_t>(Bitmap.Height()) << 8 ^
                 static_cast<uint64_t>(Bitmap.PixelFormat()) << 1 ^ (alpha ? 1 : 0);
    for (uint64_t l : lane) {
        h = (h ^ l) * kMul;
        h ^= h >> 31;
    }
    return h;
}

} // namespace mio

// ---- the common frame loader ----

TRastrumMIO::TFrameLoad::TFrameLoad(TRastrumMIO& IO) : fTarget(IO.Target()) {
    // No container and no view: nothing can be loaded.
    IO.fAborting = fTarget == nullptr;
    if (!fTarget)
        return;
    fContainer = fTarget->TargetContainer();
    fPaint.emplace(fTarget);
    IO.SetProgressTask(TRSTask::rstLoading);
    fProgress = ProgressRecord(&IO, IO.OnProgress, &IO.fAborting);
}

bool TRastrumMIO::LoadFrames(TStream& Stream, TLoopFormat Format) {
    using enum TLoopFormat;
    TFrameLoad load(*this);
    if (!load)
        return false;
    IRSMIOTarget* t = load.Target();
    TRSCustomMultiBitmap* c = load.Container();
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    const int64_t start = Stream.Position();
    const int64_t size = Stream.Size();
    const int64_t bytes = size >= 0 ? std::max<int64_t>(size - start, 0) : -1;
    const int64_t maxFrames = bytes >= 0 ? std::max<int64_t>(1, bytes / kMinFrameBytes) : INT32_MAX;
    auto bounded = [&](int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, 0, maxFrames)); };

    int32_t code = 0, n = 1;
    bool atLeastOnce = true;
    switch (Format) {
    case GIF:
        code = 2;
        break;
    case TIFF:
        code = 1;
        break;
    case ICO:
        code = 6;
        n = bounded(GetICOImageCount(Stream));
        break;
    case CUR:
        code = 7;
        break;
    case DCX:
        code = 19;
        n = bounded(GetDCXImageCount(Stream));
        atLeastOnce = false;
        break;
    case DICOM:
        code = 28;
        n = bounded(GetDICOMImageCount(Stream));
        atLeastOnce = false;
        break;
    }
    Stream.SetPosition(start);

    // A GIF's frames as the file holds them, kept with the entries so that writing them back
    // unchanged copies them (TRSGIFFrameSource).
    std::shared_ptr<std::vector<uint8_t>> gifHeader;
    std::vector<TGIFRawFrame> gifRaw;
    TStringList gifComments;
    // A file larger than kKeptGIFBytes (or a stream of unknown size) is read as before: its
    // compressed frames are not held in memory beside the image list.
    constexpr int64_t kKeptGIFBytes = int64_t{64} << 20;
    if (Format == GIF && bytes >= 0 && bytes <= kKeptGIFBytes) {
        gifHeader = std::make_shared<std::vector<uint8_t>>();
        if (!ReadGIFRawFrames(Stream, *gifHeader, gifRaw))
            gifHeader.reset();
        Stream.SetPosition(start);
    }

    int32_t idx = t->InsertionIndex();
    TRSGIFComposeState gif;
    TRSPixelFormat widest = TRSPixelFormat::rs24RGB;
    double lastDelay = kDefaultDelay;
    std::unique_ptr<TDicomReadContext> dicom;
    int32_t stored = 0;
    for (int32_t k = 0; atLeastOnce || k < n; ++k) {
        atLeastOnce = false;
        t->InsertTargetImage(idx);
        TRSBitmap bmp;
        std::unique_ptr<TRSMask> mask;
        TIOParams& p = *c->GetParams(idx);
        Stream.SetPosition(start);
        p.SetImageIndex(k);
        p.SetNativePixelFormat(fNativePixelFormat);
        int32_t count = n;
        switch (Format) {
        case GIF:
            if (k > 0 && gifHeader && static_cast<size_t>(k) < gifRaw.size()) {
                // A later frame from its own bytes, as a file of that frame alone: reading
                // frame k of the whole file would walk it from the start every time. Its
                // parameters are completed as the whole file gives them (every comment of the
                // file, the frame count).
                TMemoryStream one;
                one.WriteBuffer(gifHeader->data(), static_cast<int64_t>(gifHeader->size()));
                const TGIFRawFrame& raw = gifRaw[static_cast<size_t>(k)];
                one.WriteBuffer(raw.Bytes.data(), static_cast<int64_t>(raw.Bytes.size()));
                const uint8_t trailer = 0x3B;
                one.WriteBuffer(&trailer, 1);
                one.SetPosition(0);
                p.SetImageIndex(0);
                ReadGIFStream(one, bmp, count, p, silent, false, mask, false);
                p.GIF_Comments()->Assign(gifComments);
                p.SetImageCount(n);
                break;
            }
            ReadGIFStream(Stream, bmp, count, p, silent, false, mask, false);
            n = bounded(count);
            if (k == 0)
                gifComments.Assign(*p.GIF_Comments());
            break;
        case TIFF:
            ReadTIFFStream(Stream, bmp, count, p, silent, false, mask, false, false, false, false, nullptr);
            n = bounded(count);
            break;
        case ICO:
            ReadICOStream(Stream, bmp, p, silent, false, mask, false);
            break;
        case CUR:
            ReadCURStream(Stream, bmp, p, silent, false, mask, false);
            if (k == 0)
                n = bounded(p.ImageCount());
            break;
        case DCX:
            ReadDCXStream(Stream, bmp, p, silent, false);
            break;
        case DICOM:
            // A frame whose read raises is a failed frame: its slot goes and the load ends.
            try {
                if (k == 0) {
                    dicom = std::make_unique<TDicomReadContext>(Stream, silent);
                    dicom->ReadHeader();
                    dicom->ReadTags(p);
                }
                dicom->GetImage(bmp, p, false, nullptr);
            } catch (const std::exception&) {
                fAborting = true;
            }
            break;
        }
        const bool empty = bmp.Width() < 1 || bmp.Height() < 1;
        if (!fAborting && (empty || k >= std::max(n, 1)))
            fAborting = true; // nothing decoded: a count of 0, or no such frame
        if (!fAborting) {
            if (Format != GIF && Format != ICO)
                FixDefaultDpi(p);
            if (mask && Format != DCX && Format != DICOM) {
                bmp.AlphaChannel()->CopyFromTRSMask(mask.get());
                bmp.SyncAlphaChannel(false);
            }
            if (fAutoAdjustDPI && Format != ICO) {
                const int32_t w = bmp.Width(), h = bmp.Height();
                ResampleToSquarePixels(bmp, p, fFilteredAdjustDPI);
                if (bmp.Width() != w || bmp.Height() != h)
                    gifHeader.reset(); // the pixels are no longer the file's
            }
        }
        p.SetImageIndex(idx);
        p.SetFileType(code);
        p.SetFileName(fLoadingFileName);
        // A TIFF page that decoded in part is kept when malformed pages are allowed.
        if (fAborting && Format == TIFF && fAllowMalformedPages && !empty)
            fAborting = false;
        // What is stored: the frame, or the canvas it was composed on (stored from there, the
        // target taking its own copy, unless it must change format first).
        TRSBitmap* frame = &bmp;
        if (!fAborting && Format == GIF) {
            if (k == 0 || BitsOf(bmp.PixelFormat()) > BitsOf(widest))
                widest = bmp.PixelFormat();
            if (n > 1) {
                if (!ComposeGIFFrameOnto(gif, bmp, p, bytes))
                    fAborting = true;
                else if (gif.Canvas->PixelFormat() == widest)
                    frame = gif.Canvas.get();
                else
                    bmp.Assign(gif.Canvas.get());
            }
            if (!fAborting && frame->PixelFormat() != widest)
                frame->SetPixelFormat(widest);
        }
        if (fAborting) {
            t->DeleteTargetImage(idx);
            break;
        }
        t->SetTargetImage(idx, frame);
        double delay = kDefaultDelay;
        if (Format == GIF) {
            if (TRSImageInfo* info = c->GetImageInfo(idx)) {
                info->GIFSource.reset();
                if (gifHeader && static_cast<size_t>(k) < gifRaw.size()) {
                    auto source = std::make_shared<mio::TRSGIFFrameSource>();
                    source->Header = gifHeader;
                    source->Index = k;
                    source->Frame = std::move(gifRaw[static_cast<size_t>(k)]);
                    source->Digest = mio::PixelDigest(*frame);
                    if (!c->IsVirtual() && info->image && c->RS_ImageList())
                        source->Stamp = c->RS_ImageList()->GetImageStamp(info->image);
                    info->GIFSource = std::move(source);
                }
            }
            c->SetImageBackground(idx, RGBToColor(p.GIF_Background()));
            if (p.GIF_DelayTime() > 0)
                lastDelay = p.GIF_DelayTime() * 10.0;
            delay = lastDelay;
        } else if (Format == DICOM) {
            const double ft = p.DICOM_FrameTime();
            delay = ft > 0 ? ft : kDefaultDelay; // also for a time that is no number
        }
        c->SetImageDelayTime(idx, delay);
        t->DoImageLoaded(idx);
        ++stored;
        DoProgress(load.Progress(), Percent(k, n));
        if (fAborting)
            break;
        ++idx;
    }
    return EndFrameLoad(*t, stored);
}

bool TRastrumMIO::EndFrameLoad(IRSMIOTarget& Target, int32_t Stored) {
    // A file that gave no frame at all (a count of 0, no such format) is a failed load.
    if (Stored == 0)
        fAborting = true;
    Target.UpdateTarget();
    Target.TargetContainer()->SetModified(false);
    DoFinishWork();
    return !fAborting;
}

bool TRastrumMIO::LoadFromStreamGIF(TStream& Stream) {
    return LoadFrames(Stream, TLoopFormat::GIF);
}
bool TRastrumMIO::LoadFromStreamTIFF(TStream& Stream) {
    return LoadFrames(Stream, TLoopFormat::TIFF);
}
bool TRastrumMIO::LoadFromStreamICO(TStream& Stream) {
    return LoadFrames(Stream, TLoopFormat::ICO);
}
bool TRastrumMIO::LoadFromStreamCUR(TStream& Stream) {
    return LoadFrames(Stream, TLoopFormat::CUR);
}
bool TRastrumMIO::LoadFromStreamDCX(TStream& Stream) {
    return LoadFrames(Stream, TLoopFormat::DCX);
}
bool TRastrumMIO::LoadFromStreamDICOM(TStream& Stream) {
    return LoadFrames(Stream, TLoopFormat::DICOM);
}

// ---- video ----

bool TRastrumMIO::LoadFromFileAVI(const std::string& FileName) {
    return LoadFromMediaFile(FileName);
}

bool TRastrumMIO::LoadFromMediaFile(const std::string& FileName) {
    fAborting = false;
    IRSMIOTarget* t = Target();
    if (!t)
        return false;
    TRSCustomMultiBitmap* c = t->TargetContainer();
    SetProgressTask(TRSTask::rstLoading);
    TRSBitmap work;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&work);
    t->LockTargetPaint();
    const int32_t n = io->OpenMediaFile(FileName);
    double delay = kDefaultDelay;
    TProgressRec prog = ProgressRecord(this, OnProgress, &fAborting);
    int32_t idx = t->InsertionIndex();
    if (n < 1)
        fAborting = true;
    for (int32_t i = 0; i < n && !fAborting; ++i) {
        t->InsertTargetImage(idx);
        if (!io->LoadFromMediaFile(i) || io->Aborting() || work.Width() < 1) {
            t->DeleteTargetImage(idx);
            fAborting = true;
            break;
        }
        if (i == 0) {
            c->PrepareSpaceFor(work.Width(), work.Height(), work.BitCount(), n - 1);
            // The stream's own rate; a rate of 0 (unknown) gives the default delay, never
            // a division by zero.
            const double d = io->Params().MEDIAFILE_FrameDelayTime() > 0
                                 ? io->Params().MEDIAFILE_FrameDelayTime()
                                 : io->Params().AVI_FrameDelayTime();
            if (d > 0 && std::isfinite(d))
                delay = d;
        }
        t->SetTargetImage(idx, &work);
        TIOParams& p = *c->GetParams(idx);
        p.Assign(io->Params());
        p.SetImageIndex(idx);
        p.SetFileType(0);
        p.SetFileName(FileName);
        p.SetNativePixelFormat(fNativePixelFormat);
        c->SetImageDelayTime(idx, delay);
        t->DoImageLoaded(idx);
        DoProgress(prog, Percent(i, n));
        ++idx;
    }
    io->CloseMediaFile();
    t->UpdateTarget();
    c->SetModified(false);
    fLastFilename = FileName;
    t->UnlockTargetPaint();
    DoFinishWork();
    return !fAborting;
}

// ---- the common frame writer ----

void TRastrumMIO::WriteFrames(bool SelectedOnly,
                              const std::function<void(int32_t, int32_t, TRSBitmap&)>& Frame,
                              const std::function<void()>& Close, int32_t Fetched) {
    fAborting = false;
    IRSMIOTarget* t = Target();
    const int32_t count = !t ? 0 : SelectedOnly ? t->SelectedCount() : t->TargetContainer()->Count();
    if (count == 0) {
        DoFinishWork();
        return;
    }
    SetProgressTask(TRSTask::rstSaving);
    TProgressRec prog = ProgressRecord(this, OnProgress, &fAborting);
    TRSBitmap work;
    try {
        for (int32_t i = 0; !fAborting && i < count; ++i) {
            const int32_t src = SelectedOnly ? t->SelectedImage(i) : i;
            if (i >= Fetched) {
                t->CopyTargetImage(src, &work);
                work.SetDefaultDitherMethod(fDefaultDitherMethod);
            }
            Frame(i, src, work);
            DoProgress(prog, Percent(i, count));
        }
        Close();
    } catch (...) {
        fAborting = true;
        Close();
        DoFinishWork();
        throw;
    }
    DoFinishWork();
}

void TRastrumMIO::WriteFramesAt(TStream& Stream, bool SelectedOnly,
                                const std::function<void(int32_t, int32_t, TRSBitmap&, TIOParams&)>& Frame) {
    const int64_t start = Stream.Position();
    WriteFrames(
        SelectedOnly,
        [&](int32_t i, int32_t src, TRSBitmap& work) {
            TIOParams& p = *GetParams(src);
            p.SetImageIndex(i);
            Stream.SetPosition(start);
            Frame(i, src, work, p);
        },
        [] {});
}

namespace {

// The frames, from the first, that are written as the bytes they were read from: each one read
// from a GIF and unchanged since (its pixels' digest), following its predecessor in the same
// file, so that every one is drawn over the picture it was drawn over there. The first frame
// written anew after them is drawn over what they leave: when it has transparent pixels that
// would show through them, so then none is copied.
std::vector<const mio::TRSGIFFrameSource*> CopiedGIFFrames(IRSMIOTarget* t, TRSCustomMultiBitmap* c,
                                                           bool SelectedOnly) {
    std::vector<const mio::TRSGIFFrameSource*> copied;
    if (!t || !c)
        return copied;
    const int32_t count = SelectedOnly ? t->SelectedCount() : c->Count();
    TRSBitmap work;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t src = SelectedOnly ? t->SelectedImage(i) : i;
        const TRSImageInfo* info = c->GetImageInfo(src);
        const mio::TRSGIFFrameSource* s = info ? info->GIFSource.get() : nullptr;
        const bool follows =
            s && s->Frame.DelayOffset >= -1 &&
            (copied.empty() ? s->Index == 0
                            : copied.back()->Header == s->Header && copied.back()->Index + 1 == s->Index);
        // Untouched since it was read (the list's stamp): equal without reading the pixels back.
        if (follows && s->Stamp != 0 && !c->IsVirtual() && info->image && c->RS_ImageList() &&
            c->RS_ImageList()->GetImageStamp(info->image) == s->Stamp) {
            copied.push_back(s);
            continue;
        }
        t->CopyTargetImage(src, &work);
        if (follows && mio::PixelDigest(work) == s->Digest) {
            copied.push_back(s);
            continue;
        }
        if (!copied.empty() && work.HasAlphaChannel(true))
            copied.clear();
        break;
    }
    return copied;
}

} // namespace

void TRastrumMIO::SaveToStreamGIF(TStream& Stream, bool SelectedOnly) {
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    TRSCustomMultiBitmap* c = RSMBitmap();
    const int64_t start = Stream.Position();
    int64_t trailer = -1;
    IRSMIOTarget* t = Target();
    const std::vector<const mio::TRSGIFFrameSource*> copied =
        CopiedGIFFrames(t, t ? t->TargetContainer() : nullptr, SelectedOnly);
    const int32_t nCopied = static_cast<int32_t>(copied.size());
    WriteFrames(
        SelectedOnly,
        [&](int32_t i, int32_t src, TRSBitmap& work) {
            TIOParams& p = *GetParams(src);
            p.SetImageIndex(i);
            // The container's delay is the frame's: a frame stored without GIF parameters
            // keeps its display time in the file.
            const double delay = c->GetImageDelayTime(src);
            if (delay > 0)
                p.SetGIF_DelayTime(static_cast<int32_t>(std::min(delay / 10.0, 65535.0)));
            if (i < nCopied) {
                // Its own bytes: palette, indices, position and disposal as they were read.
                trailer = WriteGIFRawFrame(Stream, i == 0 ? copied[0]->Header.get() : nullptr, trailer,
                                           copied[static_cast<size_t>(i)]->Frame, p.GIF_DelayTime());
                return;
            }
            if (work.HasAlphaChannel() && !work.HasAlphaChannel(true))
                work.RemoveAlphaChannel(false, 0);
            // The first frame makes the file; each next one takes the place of its trailer.
            if (i == 0) {
                WriteGIFStream(Stream, work, p, silent);
                trailer = Stream.Position() - 1;
            } else {
                trailer = AppendGIFFrameStream(Stream, start, trailer, work, p, silent);
            }
        },
        [] {}, nCopied);
}

void TRastrumMIO::SaveToFileGIF(const std::string& FileName, bool SelectedOnly) {
    SaveFileWith(FileName, SelectedOnly, &TRastrumMIO::SaveToStreamGIF);
    if (!fAborting)
        UpdateGIFScreenAndLoop(FileName, 0, 0, 0);
}

void TRastrumMIO::SaveToStreamTIFF(TStream& Stream, bool SelectedOnly) {
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    WriteFramesAt(Stream, SelectedOnly, [&](int32_t i, int32_t, TRSBitmap& work, TIOParams& p) {
        WriteTIFFStream(Stream, i > 0, &work, silent, p);
    });
}

void TRastrumMIO::SaveToStreamDCX(TStream& Stream, bool SelectedOnly) {
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    WriteFramesAt(Stream, SelectedOnly, [&](int32_t i, int32_t, TRSBitmap& work, TIOParams& p) {
        WriteDCXStream(Stream, work, p, silent, i > 0);
    });
}

void TRastrumMIO::SaveToStreamICO(TStream& Stream, bool SelectedOnly) {
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    std::vector<std::unique_ptr<TRSBitmap>> images;
    std::vector<std::unique_ptr<TIOParams>> params;
    WriteFrames(
        SelectedOnly,
        [&](int32_t i, int32_t src, TRSBitmap& work) {
            auto b = std::make_unique<TRSBitmap>();
            b->Assign(&work);
            auto p = std::make_unique<TIOParams>();
            p->Assign(*GetParams(src));
            p->SetImageIndex(i);
            images.push_back(std::move(b));
            params.push_back(std::move(p));
        },
        [&] {
            if (fAborting || images.empty())
                return;
            std::vector<TRSIconEntryImage> entries;
            for (size_t k = 0; k < images.size(); ++k)
                entries.push_back(TRSIconEntryImage{images[k].get(), params[k].get()});
            WriteMultiICOStream(Stream, entries, silent);
        });
}

void TRastrumMIO::SaveToStreamDICOM(TStream& Stream, bool SelectedOnly) {
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    IRSMIOTarget* t = Target();
    const int32_t count = !t ? 0 : SelectedOnly ? t->SelectedCount() : t->TargetContainer()->Count();
    TRSDicomWriteContext* ctx = nullptr;
    int32_t width = 0, height = 0, bits = 0, samples = 0;
    WriteFrames(
        SelectedOnly,
        [&](int32_t i, int32_t src, TRSBitmap& work) {
            TIOParams& p = *GetParams(src);
            p.SetImageIndex(i);
            using enum TRSPixelFormat;
            const TRSPixelFormat f = work.PixelFormat();
            if (f != rs1g && f != rs8g && f != rs16g && f != rs24RGB)
                throw ERSException("DICOM saving: unsupported pixel format");
            int32_t b = 0, s = 0;
            PixelFormatToBitsAndSamples(f, b, s);
            if (i == 0) {
                width = work.Width();
                height = work.Height();
                bits = b;
                samples = s;
                p.SetBitsPerSample(b);
                p.SetSamplesPerPixel(s);
                p.SetWidth(width);
                p.SetHeight(height);
                ctx = BeginDICOMStream(Stream, p, p.DICOM_ContainsImage() ? count : 0, true, silent);
            } else {
                if (work.Width() != width || work.Height() != height)
                    throw ERSException("DICOM saving: Frame sizes do not match");
                if (b != bits || s != samples)
                    throw ERSException("DICOM saving: Frame pixel formats do not match");
            }
            AddDICOMFrame(ctx, &work, nullptr);
        },
        [&] {
            EndDICOMStream(ctx);
            ctx = nullptr;
        });
}

void TRastrumMIO::SaveToFileAVI(const std::string& FileName, const std::string& Codec, bool SelectedOnly,
                                const std::string& WavFilename) {
    IRSMIOTarget* t = Target();
    const int32_t count = !t ? 0 : SelectedOnly ? t->SelectedCount() : t->TargetContainer()->Count();
    if (count == 0)
        return;
    TRSCustomMultiBitmap* c = t->TargetContainer();
    SetProgressTask(TRSTask::rstSaving);
    TRSBitmap work;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&work);
    const int32_t first = SelectedOnly ? t->SelectedImage(0) : 0;
    io->Params().SetWidth(c->GetImageWidth(first));
    io->Params().SetHeight(c->GetImageHeight(first));
    if (TIOParams* p = GetParams(first)) {
        io->Params().SetBitsPerSample(p->BitsPerSample());
        io->Params().SetSamplesPerPixel(p->SamplesPerPixel());
    }
    const double rate = 1.0 / (std::max(c->GetImageDelayTime(first), 1.0) / 1000.0);
    // A fixed codec: uncompressed frames unless one is named; no compressor dialog.
    io->CreateAVIFile(FileName, rate, Codec.empty() ? "DIB " : Codec, WavFilename);
    if (io->Aborting()) {
        fAborting = true;
        return;
    }
    TProgressRec prog = ProgressRecord(this, OnProgress, &fAborting);
    for (int32_t i = 0; i < count && !fAborting; ++i) {
        const int32_t src = SelectedOnly ? t->SelectedImage(i) : i;
        TRSBitmap* b = t->GetTargetBitmap(src, false);
        if (!b) {
            fAborting = true;
            break;
        }
        work.Assign(b);
        t->ReleaseTargetBitmap(src, false);
        io->SaveToAVI();
        DoProgress(prog, Percent(i, count));
    }
    io->CloseAVIFile();
    SetProgressTask(TRSTask::rstUnknown);
}

} // namespace rs
