// The frame loops of the multi-image I/O component: every frame or page of a file into
// consecutive images of the target, and the target's images written as the frames of one
// file, through the frames capability of the format's record; videos through the media
// reading and the AVI writer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "rastrumio.h"
#include "rsformats.h"
#include "rsframes.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmio_p.h"
#include "rsstreams.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

using mio::kDefaultDelay;
using mio::Percent;
using mio::ProgressRecord;

// Gives the row length in PixelDigest: the bits of one pixel times the width, rounded up to whole
// bytes.
int32_t BitsOf(TRSPixelFormat F) {
    return PixelLayout(F).BitsPerPixel;
}

} // namespace

namespace mio {

// Runs every row of the colour bitmap and then of the alpha channel through four hash lanes, and
// folds the lanes into a value made from size and format. LoadFrames keeps the result with a
// frame's source, and CopiedFrames compares it at saving, so both must digest the same way.
uint64_t PixelDigest(TRSBitmap& Bitmap) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    // The lanes start from different values, so the same eight bytes change the state differently
    // in each lane. They live across all rows, which makes the order of the rows count.
    uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                        0x082EFA98EC4E6C89ull};
    // Four lanes of 8 bytes at a time; each step is one-to-one in the lane's state, so one
    // differing word leaves its lane different to the end.
    const auto mixRow = [&](const uint8_t* p, size_t n) {
        size_t i = 0;
        // Whole blocks of 32 bytes, 8 to each lane. A row of 100 bytes takes three rounds and
        // leaves i at 96, with 4 bytes for the tail.
        for (; i + 32 <= n; i += 32)
            for (int l = 0; l < 4; ++l) {
                uint64_t v = 0;
                // Copied rather than read through a cast pointer, since p + i + 8 * l need not be
                // aligned for a 64-bit word.
                std::memcpy(&v, p + i + 8 * l, 8);
                // The multiplier is odd, so multiplying modulo 2^64 can be undone, as can the xor
                // with the shifted state below. An even multiplier would drop bits and break the
                // one-to-one rule.
                lane[l] = (lane[l] ^ v) * kMul;
                lane[l] ^= lane[l] >> 29;
            }
        // The remaining 0 to 31 bytes, padded with zeros to a full block. This step also runs for
        // a row that is a multiple of 32 long, so the end of a row is mixed in each time.
        uint8_t tail[32] = {};
        std::memcpy(tail, p + i, n - i);
        for (int l = 0; l < 4; ++l) {
            uint64_t v = 0;
            std::memcpy(&v, tail + 8 * l, 8);
            // The row length goes in as well: a row of 3 bytes and one of 4 bytes ending in zero
            // have the same padded tail but are mixed differently.
            lane[l] = (lane[l] ^ v ^ n) * kMul;
            lane[l] ^= lane[l] >> 29;
        }
    };
    const auto mixBitmap = [&](TRSBitmap& B) {
        // Bytes that hold pixels, without the padding a scan line may have after them. A 1-bit row
        // of 10 pixels gives (10 + 7) / 8 = 2 bytes, a 24-bit row of 5 pixels gives 15.
        const size_t bytes = (static_cast<size_t>(B.Width()) * BitsOf(B.PixelFormat()) + 7) / 8;
        for (int32_t y = 0; y < B.Height(); ++y)
            mixRow(static_cast<const uint8_t*>(B.GetScanLine(y)), bytes);
    };
    mixBitmap(Bitmap);
    const bool alpha = Bitmap.HasAlphaChannel();
    if (alpha)
        mixBitmap(*Bitmap.AlphaChannel());
    // Shifts bind tighter than the xor, so each property is moved to its own place first: the
    // width to the upper half, then height and format, and the alpha flag in bit 0.
    uint64_t h = static_cast<uint64_t>(Bitmap.Width()) << 32 ^ static_cast<uint64_t>(Bitmap.Height()) << 8 ^
                 static_cast<uint64_t>(Bitmap.PixelFormat()) << 1 ^ (alpha ? 1 : 0);
    // The lanes are folded one after the other with mixing between them, so two lanes that swapped
    // their values would not cancel out.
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
    // The record holds the address of the component's flag, not its value, so an abort raised
    // through it is seen by the loops that test fAborting.
    fProgress = ProgressRecord(&IO, IO.OnProgress, &IO.fAborting);
}

// Asks the codec of Code for a reader on the stream and gives each frame its own slot in the
// target: the slot is inserted, its params are filled by the reader, and it is then completed or
// deleted again. Frames stored before a failure stay in the target, though the result is false.
bool TRastrumMIO::LoadFrames(TStream& Stream, int32_t Code) {
    const TRSIOCodec codec = FindIOCodec(Code);
    TFrameLoad load(*this);
    if (!load)
        return false;
    IRSMIOTarget* t = load.Target();
    TRSCustomMultiBitmap* c = load.Container();
    // Tested only once the guard stands, so that a format without a reader still ends through
    // EndFrameLoad like any other load.
    if (!codec.Frames.OpenReader) {
        fAborting = true; // no frames capability: nothing to read with
        return EndFrameLoad(*t, 0);
    }
    // The codec gets no progress event but shares the abort flag. Progress is reported once for
    // each frame below, while the codec can still stop the load.
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    TRSFrameReadOptions options;
    options.AutoAdjustDPI = fAutoAdjustDPI;
    options.FilteredAdjustDPI = fFilteredAdjustDPI;
    options.AllowMalformedPages = fAllowMalformedPages;
    // The callback holds this component's pointer. The reader that receives it is local to this
    // call and goes before the component can.
    options.FixDefaultDpi = [this](TIOParams& P) { FixDefaultDpi(P); };
    const std::unique_ptr<IRSFrameReader> reader = codec.Frames.OpenReader(Stream, silent, options);
    int32_t idx = t->InsertionIndex();
    int32_t stored = 0;
    // A reader may ask for its first frame to be read before its count means anything. The loop
    // then enters once even at a count of 0, and from the second round on the count alone decides.
    // It is asked anew each round, so it may change while frames are read.
    bool first = reader->ReadsFirstFrame();
    for (int32_t k = 0; first || k < reader->Count(); ++k) {
        first = false;
        // The slot comes before the read because the params the reader fills belong to the
        // container's entry. Every way out without an image must therefore delete it again.
        t->InsertTargetImage(idx);
        TRSBitmap bmp;
        TIOParams& p = *c->GetParams(idx);
        // During the read the index is the frame's number in the file, and afterwards its place in
        // the target. With frames inserted from 5 on, the third frame is read as 2 and stored as
        // 7.
        p.SetImageIndex(k);
        p.SetNativePixelFormat(fNativePixelFormat);
        TRSFrameExtras extras;
        reader->ReadFrame(k, bmp, p, extras);
        // Set after the read, so that nothing the reader wrote into these three fields stays.
        p.SetImageIndex(idx);
        p.SetFileType(Code);
        p.SetFileName(fLoadingFileName);
        // A reader reports failure through the flag. The slot has no image yet, so it goes before
        // the loop ends.
        if (fAborting) {
            t->DeleteTargetImage(idx);
            break;
        }
        // The reader's composed image, when it gives one (the target takes its own copy).
        TRSBitmap* frame = extras.Image ? extras.Image : &bmp;
        t->SetTargetImage(idx, frame);
        if (TRSImageInfo* info = c->GetImageInfo(idx)) {
            // Any earlier source is dropped even when this frame brings none. A source left from
            // another image could make a later save copy the wrong bytes.
            info->FrameSource.reset();
            if (extras.Source) {
                // Taken from the very bitmap handed to the target, composed or not, because
                // CopiedFrames digests the image it gets back from there.
                extras.Source->Digest = mio::PixelDigest(*frame);
                // Read after SetTargetImage, when the list holds the new image. A virtual
                // container or one without a list gets no stamp here, and saving then falls back
                // to the digest.
                if (!c->IsVirtual() && info->image && c->RS_ImageList())
                    extras.Source->Stamp = c->RS_ImageList()->GetImageStamp(info->image);
                info->FrameSource = std::move(extras.Source);
            }
        }
        if (extras.Background != clNone)
            c->SetImageBackground(idx, extras.Background);
        // A delay of zero or less counts as not given and becomes 100 ms.
        c->SetImageDelayTime(idx, extras.Delay > 0 ? extras.Delay : kDefaultDelay);
        t->DoImageLoaded(idx);
        ++stored;
        // The percentage is that of the frame's start: four frames report 0, 25, 50 and 75.
        DoProgress(load.Progress(), Percent(k, reader->Count()));
        // The progress event may have aborted. Unlike the test after the read, this one keeps the
        // frame, which is already complete in the target.
        if (fAborting)
            break;
        ++idx;
    }
    return EndFrameLoad(*t, stored);
}

bool TRastrumMIO::LoadFramesFromFile(const std::string& FileName, int32_t Code) {
    return LoadFileWith(FileName, [this, Code](TStream& S) { return LoadFrames(S, Code); });
}

bool TRastrumMIO::EndFrameLoad(IRSMIOTarget& Target, int32_t Stored) {
    // A file that gave no frame at all (a count of 0, no such format) is a failed load.
    if (Stored == 0)
        fAborting = true;
    // The callers' paint lock still holds here, so the target is brought up to date before it
    // paints again. An aborted load passes through the same steps.
    Target.UpdateTarget();
    Target.TargetContainer()->SetModified(false);
    DoFinishWork();
    return !fAborting;
}

// The stream and file loaders from here on differ only in the type code, which both picks the
// codec and is written into each image's params.
bool TRastrumMIO::LoadFromStreamGIF(TStream& Stream) {
    return LoadFrames(Stream, ft::GIF);
}
bool TRastrumMIO::LoadFromStreamTIFF(TStream& Stream) {
    return LoadFrames(Stream, ft::TIFF);
}
bool TRastrumMIO::LoadFromStreamICO(TStream& Stream) {
    return LoadFrames(Stream, ft::ICO);
}
bool TRastrumMIO::LoadFromStreamCUR(TStream& Stream) {
    return LoadFrames(Stream, ft::CUR);
}
bool TRastrumMIO::LoadFromStreamDCX(TStream& Stream) {
    return LoadFrames(Stream, ft::DCX);
}
bool TRastrumMIO::LoadFromStreamDICOM(TStream& Stream) {
    return LoadFrames(Stream, ft::DICOM);
}
bool TRastrumMIO::LoadFromFileGIF(const std::string& FileName) {
    return LoadFramesFromFile(FileName, ft::GIF);
}
bool TRastrumMIO::LoadFromFileTIFF(const std::string& FileName) {
    return LoadFramesFromFile(FileName, ft::TIFF);
}
bool TRastrumMIO::LoadFromFileICO(const std::string& FileName) {
    return LoadFramesFromFile(FileName, ft::ICO);
}
bool TRastrumMIO::LoadFromFileCUR(const std::string& FileName) {
    return LoadFramesFromFile(FileName, ft::CUR);
}
bool TRastrumMIO::LoadFromFileDCX(const std::string& FileName) {
    return LoadFramesFromFile(FileName, ft::DCX);
}
bool TRastrumMIO::LoadFromFileDICOM(const std::string& FileName) {
    return LoadFramesFromFile(FileName, ft::DICOM);
}

// ---- video ----

bool TRastrumMIO::LoadFromFileAVI(const std::string& FileName) {
    // The frames go in where the media loader puts them; as frames of an AVI file they carry
    // its file type (other videos carry none).
    IRSMIOTarget* t = Target();
    TRSCustomMultiBitmap* c = t ? t->TargetContainer() : nullptr;
    // Both values are taken before the load, which changes them. With 5 images and insertion at 5,
    // a video of 3 frames leaves a count of 8, and the loop marks images 5 to 7.
    const int32_t first = t ? t->InsertionIndex() : 0, before = c ? c->Count() : 0;
    const bool done = LoadFromMediaFile(FileName);
    for (int32_t i = first; c && i < first + c->Count() - before; ++i)
        c->GetParams(i)->SetFileType(ft::AVI);
    return done;
}

// Decodes frame after frame into one work bitmap through a single-image component and copies each
// into a new slot of the target. It handles painting, progress and the final steps itself instead
// of through TFrameLoad.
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
    // The opening call returns the number of frames. With none the loop is skipped, but closing,
    // update and unlocking below still run.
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
            // Size and depth are known only once the first frame is decoded. Its own slot exists
            // already, so room is made for the other n - 1.
            c->PrepareSpaceFor(work.Width(), work.Height(), work.BitCount(), n - 1);
            // The stream's own rate; a rate of 0 (unknown) gives the default delay, never
            // a division by zero.
            const double d = io->Params().MEDIAFILE_FrameDelayTime() > 0
                                 ? io->Params().MEDIAFILE_FrameDelayTime()
                                 : io->Params().AVI_FrameDelayTime();
            // The media delay is preferred and the AVI delay used when that is not positive. Zero,
            // negative, infinite or NaN values fail this test and leave the default of 100 ms.
            if (d > 0 && std::isfinite(d))
                delay = d;
        }
        t->SetTargetImage(idx, &work);
        TIOParams& p = *c->GetParams(idx);
        // Overwrites the slot's params as a whole, so index, type, file name and pixel format have
        // to be set after it.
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
    // Calls Frame with the position in the output, the image's index in the target and the work
    // bitmap, then Close once the loop ends. The first Fetched positions get a work bitmap that
    // was not filled for them, so Frame must not use its pixels there.
    fAborting = false;
    IRSMIOTarget* t = Target();
    const int32_t count = !t ? 0 : SelectedOnly ? t->SelectedCount() : t->TargetContainer()->Count();
    // With nothing to write neither Frame nor Close is called.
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
            // With Fetched at 3 and five images, only positions 3 and 4 are copied out of the
            // target.
            if (i >= Fetched) {
                t->CopyTargetImage(src, &work);
                work.SetDefaultDitherMethod(fDefaultDitherMethod);
            }
            Frame(i, src, work);
            DoProgress(prog, Percent(i, count));
        }
        Close();
    } catch (...) {
        // Set before closing, so whatever Close reaches already sees the save as aborted. The
        // exception then goes on to the caller.
        fAborting = true;
        Close();
        DoFinishWork();
        throw;
    }
    DoFinishWork();
}

namespace {

// The frames, from the first, that are written as the bytes they were read from: each one read
// from a file of the format and unchanged since (its pixels' digest), following its
// predecessor in the same file, so that every one is drawn over the picture it was drawn over
// there. The first frame written anew after them is drawn over what they leave: when it has
// transparent pixels that would show through them, so then none is copied.
std::vector<const TRSFrameSource*> CopiedFrames(IRSMIOTarget* t, TRSCustomMultiBitmap* c, bool SelectedOnly,
                                                int32_t Code) {
    // The pointers belong to the container's image infos, so they are valid only while those
    // images and their sources stay in place.
    std::vector<const TRSFrameSource*> copied;
    if (!t || !c)
        return copied;
    const int32_t count = SelectedOnly ? t->SelectedCount() : c->Count();
    TRSBitmap work;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t src = SelectedOnly ? t->SelectedImage(i) : i;
        const TRSImageInfo* info = c->GetImageInfo(src);
        const TRSFrameSource* s = info ? info->FrameSource.get() : nullptr;
        // The source must be of the format being written, continue the frame copied just before it
        // (null for the first) and agree with the image's present params.
        const bool follows = s && s->FileType == Code &&
                             s->Follows(copied.empty() ? nullptr : copied.back()) &&
                             s->Suits(*c->GetParams(src));
        // Untouched since it was read (the list's stamp): equal without reading the pixels back.
        if (follows && s->Stamp != 0 && !c->IsVirtual() && info->image && c->RS_ImageList() &&
            c->RS_ImageList()->GetImageStamp(info->image) == s->Stamp) {
            copied.push_back(s);
            continue;
        }
        t->CopyTargetImage(src, &work);
        // The digest is computed only for a frame that could be copied at all. This is the slower
        // way, for images whose stamp is missing or has changed.
        if (follows && mio::PixelDigest(work) == s->Digest) {
            copied.push_back(s);
            continue;
        }
        // With frames 0 to 2 unchanged and frame 3 edited, an opaque frame 3 leaves three copied
        // frames and a transparent one leaves none.
        if (!copied.empty() && work.HasAlphaChannel(true))
            copied.clear();
        // Only an unbroken run from the start is copied. Unchanged frames after the first new one
        // are written anew too.
        break;
    }
    return copied;
}

} // namespace

// Finds the frames that can be copied as bytes, then lets WriteFrames fetch the others and hands
// each to the codec's writer in order. Failure shows only in fAborting or as an exception.
void TRastrumMIO::SaveFrames(TStream& Stream, bool SelectedOnly, int32_t Code) {
    const TRSIOCodec codec = FindIOCodec(Code);
    if (!codec.Frames.OpenWriter) {
        fAborting = true; // no frames capability: nothing to write with
        return;
    }
    TProgressRec silent = ProgressRecord(this, {}, &fAborting);
    IRSMIOTarget* t = Target();
    TRSCustomMultiBitmap* c = t ? t->TargetContainer() : nullptr;
    // Counted as WriteFrames counts, because the writer is told the number of frames before the
    // first one arrives.
    const int32_t count = !t ? 0 : SelectedOnly ? t->SelectedCount() : c->Count();
    const std::vector<const TRSFrameSource*> copied = CopiedFrames(t, c, SelectedOnly, Code);
    const int32_t nCopied = static_cast<int32_t>(copied.size());
    std::unique_ptr<IRSFrameWriter> writer;
    WriteFrames(
        SelectedOnly,
        [&](int32_t i, int32_t src, TRSBitmap& work) {
            // Opened with the first frame, so a target without images leaves the stream untouched.
            if (!writer)
                writer = codec.Frames.OpenWriter(Stream, silent, TRSFrameWriteOptions{count});
            // Below nCopied the writer is given the frame's source and must take it from there,
            // since work was not fetched. Later frames come with null and are encoded from work.
            writer->Append(work, *GetParams(src), c->GetImageDelayTime(src),
                           i < nCopied ? copied[static_cast<size_t>(i)] : nullptr);
        },
        [&] {
            if (writer)
                writer->Close(*GetParams(0));
        },
        nCopied);
}

void TRastrumMIO::SaveFramesToFile(const std::string& FileName, bool SelectedOnly, int32_t Code) {
    fAborting = !FindIOCodec(Code).Frames.OpenWriter;
    if (fAborting)
        return; // no frames capability: no file
    {
        // The inner block ends the stream's life before FinishFile, which gets the file by name.
        TRSWideFileStream f(FileName, fmCreate);
        SaveFrames(f, SelectedOnly, Code);
        if (fAborting)
            f.Discard();
        else
            f.Commit();
    }
    // The finishing step is optional in a codec's record and runs only on a committed file.
    if (!fAborting)
        if (const TRSIOCodec codec = FindIOCodec(Code); codec.Frames.FinishFile)
            codec.Frames.FinishFile(FileName);
}

// The savers below, too, differ only in the code they pass on.
void TRastrumMIO::SaveToStreamGIF(TStream& Stream, bool SelectedOnly) {
    SaveFrames(Stream, SelectedOnly, ft::GIF);
}
void TRastrumMIO::SaveToFileGIF(const std::string& FileName, bool SelectedOnly) {
    SaveFramesToFile(FileName, SelectedOnly, ft::GIF);
}
void TRastrumMIO::SaveToStreamTIFF(TStream& Stream, bool SelectedOnly) {
    SaveFrames(Stream, SelectedOnly, ft::TIFF);
}
void TRastrumMIO::SaveToFileTIFF(const std::string& FileName, bool SelectedOnly) {
    SaveFramesToFile(FileName, SelectedOnly, ft::TIFF);
}
void TRastrumMIO::SaveToStreamDCX(TStream& Stream, bool SelectedOnly) {
    SaveFrames(Stream, SelectedOnly, ft::DCX);
}
void TRastrumMIO::SaveToFileDCX(const std::string& FileName, bool SelectedOnly) {
    SaveFramesToFile(FileName, SelectedOnly, ft::DCX);
}
void TRastrumMIO::SaveToStreamICO(TStream& Stream, bool SelectedOnly) {
    SaveFrames(Stream, SelectedOnly, ft::ICO);
}
void TRastrumMIO::SaveToFileICO(const std::string& FileName, bool SelectedOnly) {
    SaveFramesToFile(FileName, SelectedOnly, ft::ICO);
}
void TRastrumMIO::SaveToStreamDICOM(TStream& Stream, bool SelectedOnly) {
    SaveFrames(Stream, SelectedOnly, ft::DICOM);
}
void TRastrumMIO::SaveToFileDICOM(const std::string& FileName, bool SelectedOnly) {
    SaveFramesToFile(FileName, SelectedOnly, ft::DICOM);
}
void TRastrumMIO::SaveToStreamPDF(TStream& Stream, bool SelectedOnly) {
    SaveFrames(Stream, SelectedOnly, ft::PDF);
}
void TRastrumMIO::SaveToFilePDF(const std::string& FileName, bool SelectedOnly) {
    SaveFramesToFile(FileName, SelectedOnly, ft::PDF);
}
void TRastrumMIO::SaveToStreamPS(TStream& Stream, bool SelectedOnly) {
    SaveFrames(Stream, SelectedOnly, ft::PS);
}
void TRastrumMIO::SaveToFilePS(const std::string& FileName, bool SelectedOnly) {
    SaveFramesToFile(FileName, SelectedOnly, ft::PS);
}

// Writes the images through a single-image component bound to one work bitmap. The first image
// written sets the frame size, sample format and rate of the whole file.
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
    // Delay in milliseconds to frames per second: 40 ms gives 1 / 0.04 = 25. Raising the delay to
    // at least 1 ms avoids a division by zero and caps the rate at 1000.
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
        // The pixels are copied so that the target's bitmap can be released before the frame is
        // encoded from work.
        work.Assign(b);
        t->ReleaseTargetBitmap(src, false);
        io->SaveToAVI();
        DoProgress(prog, Percent(i, count));
    }
    // Reached after an abort in the loop as well, so the file is closed either way.
    io->CloseAVIFile();
    SetProgressTask(TRSTask::rstUnknown);
}

} // namespace rs
