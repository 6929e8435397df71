/*
 * Copies a multi-frame file one page at a time, so one decoded page is held in memory rather than
 * the whole file. WriteFramesFile drives the loop: it asks a callback for each page in order,
 * appends it to the format's writer, then closes and commits. CopyFramesFile supplies that
 * callback from a frame reader and decides per page between kept bytes, decoded pixels and the
 * caller's replacement. Reader and writer each get their own abort flag, so a failed read and a
 * failed write are reported as different kinds.
 */
#include "rsframecopy.h"

#include <exception>
#include <memory>

#include "rsformats.h"
#include "rsframes.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace rs {

using TKind = TRSFramesWriteResult::TKind;

int32_t FileFrameCount(const std::string& FileName, int32_t FileType) {
    const TRSFormatDescriptor* r = FormatRecord(FileType);
    if (r == nullptr || !r->MultiImageRead)
        return 1;
    int32_t n = 1;
    try {
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        n = FormatFrameCount(FileType, file);
    } catch (const std::exception&) {
        // Unreadable: the load that follows says why.
    }
    // A count of 0 or below also becomes 1, so callers can loop without a special case.
    return n > 1 ? n : 1;
}

TRSFramesWriteResult WriteFramesFile(const std::string& Output, int32_t OutCode, int32_t Count,
                                     const TRSFramePageProc& Page) {
    const TRSIOCodec codec = FindIOCodec(OutCode);
    TRSFramesWriteResult result;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    try {
        TRSWideFileStream file(Output, fmCreate);
        TRSFrameWriteOptions options;
        options.Count = Count;
        options.WholeFile = true;
        // A save that fails keeps what was there before (the stream's own end would put the
        // part written in place of the file).
        const auto failed = [&file, &result](TKind Kind, int32_t Index) {
            file.Discard();
            result.Kind = Kind;
            result.Page = Index;
            return result;
        };
        // The writer holds a reference to the progress record and may stop by setting the flag
        // instead of throwing, hence the check after each call to it.
        const std::unique_ptr<IRSFrameWriter> writer = codec.Frames.OpenWriter(file, progress, options);
        TRSFramePage page;
        for (int32_t i = 0; i < Count; ++i) {
            if (!Page(i, page))
                return failed(TKind::fwPageFailed, i);
            writer->Append(*page.Image, *page.Params, 0, page.Source);
            if (aborting)
                return failed(TKind::fwWriteFailed, i);
        }
        TIOParams none;
        // With a Count of 0 no page was ever filled in, so Params is still null and empty
        // parameters stand in.
        writer->Close(page.Params ? *page.Params : none);
        // A stop while closing belongs to no single page, so the index is -1.
        if (aborting)
            return failed(TKind::fwWriteFailed, -1);
        file.Commit();
    } catch (const std::exception& e) {
        result.Kind = TKind::fwWriteFailed;
        result.Error = e.what();
        return result;
    }
    // Runs after the stream's scope has ended, because the finishing step takes the file by name.
    if (codec.Frames.FinishFile)
        codec.Frames.FinishFile(Output);
    return result;
}

bool FramesCopySupported(int32_t InCode, int32_t OutCode) {
    const TRSFormatDescriptor* out = FormatRecord(OutCode);
    return out != nullptr && out->MultiImageWrite && FindIOCodec(InCode).Frames.OpenReader &&
           FindIOCodec(OutCode).Frames.OpenWriter;
}

TRSFramesWriteResult CopyFramesFile(const std::string& Input, int32_t InCode, int32_t Count,
                                    const std::string& Output, int32_t OutCode,
                                    const TRSFramesCopyOptions& Options) {
    const TRSIOCodec codec = FindIOCodec(InCode);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    // Declared before the reader so that it is destroyed after it: the reader works on this
    // stream.
    std::unique_ptr<TRSWideFileStream> in;
    std::unique_ptr<IRSFrameReader> reader;
    try {
        in = std::make_unique<TRSWideFileStream>(Input, fmOpenRead | fmShareDenyWrite);
        TRSFrameReadOptions read;
        read.BytesSuffice = Options.BytesSuffice;
        // Each axis is judged alone: 0 by 300 becomes the default by 300.
        read.FixDefaultDpi = [](TIOParams& P) {
            if (P.DpiX() < 2)
                P.SetDpiX(GetGlobalSettings()->DefaultDPIX());
            if (P.DpiY() < 2)
                P.SetDpiY(GetGlobalSettings()->DefaultDPIY());
        };
        reader = codec.Frames.OpenReader(*in, progress, read);
    } catch (const std::exception& e) {
        TRSFramesWriteResult r;
        r.Kind = TKind::fwOpenFailed;
        r.Error = e.what();
        return r;
    }
    // The page read last and its source, which the next page's bytes must follow.
    TRSBitmap image;
    TIOParams params;
    TRSFrameExtras extras;
    std::shared_ptr<TRSFrameSource> previous;
    std::string readError;
    TRSFramesWriteResult r = WriteFramesFile(Output, OutCode, Count, [&](int32_t Index, TRSFramePage& Page) {
        ClearPixelBudgetRefusal();
        ClearReadFailureReason();
        image.FreeImage(true);
        params.Assign(TIOParams());
        params.SetImageIndex(Index);
        std::shared_ptr<TRSFrameSource> source = std::move(extras.Source);
        // Page still holds what the last call put there. A null Source means that page was coded
        // from pixels or replaced, so its bytes are not in the output and nothing may follow them.
        // With page 1 replaced, page 2 is tested against null.
        previous = Page.Source ? std::move(source) : nullptr;
        extras = TRSFrameExtras();
        // The replaced page is read too: a reader of frames drawn over the ones before it
        // (GIF) reads them in order.
        try {
            reader->ReadFrame(Index, image, params, extras);
        } catch (const std::exception& e) {
            readError = e.what();
            SetReadFailureReason(readError);
            aborting = true;
        }
        const TRSReplacedFrame& own = Options.Replace;
        // A replacement clears the reader's abort flag, so a page that cannot be read does not end
        // the copy when the caller supplies it.
        if (Index == own.Index && own.Image && own.Params) {
            aborting = false;
            Page = {own.Image, own.Params, nullptr};
            return true;
        }
        TRSBitmap* frame = extras.Image ? extras.Image : &image;
        const TRSFrameSource* bytes = extras.Source.get();
        if (bytes && (bytes->FileType != OutCode || !bytes->Follows(previous.get())))
            bytes = nullptr;
        // A page given as bytes alone may have an empty image, so the width matters only once the
        // bytes are ruled out.
        if (aborting || (!bytes && frame->Width() < 1))
            return false;
        if (Options.AfterRead)
            Options.AfterRead(Index);
        Page = {frame, &params, bytes};
        return true;
    });
    // Only a page failure takes the read error; a write failure already carries the writer's own
    // text.
    if (r.Kind == TKind::fwPageFailed)
        r.Error = readError;
    return r;
}

} // namespace rs
