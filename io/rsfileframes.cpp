#include "rsfileframes.h"

#include <mutex>
#include <utility>

#include "rsformats.h"
#include "rssignatures.h"
#include "rsstreams.h"

namespace rs {

namespace {

// The installed hooks; each call copies the one it needs out under the lock, so a hook
// may be replaced while another thread counts.
struct THooks {
    std::mutex Lock;
    TRSStreamImageCountProc TIFFImageCount;
    TRSStreamDeletePageProc DeleteTIFFPage;
    TRSRemoveGIFFrameProc RemoveGIFFrame;
    TRSFileImageCountProc MediaFrameCount, PDFImageCount, DICOMImageCount, WICFrameCount;
};

THooks& Hooks() {
    static auto* hooks = new THooks;
    return *hooks;
}

template <typename T> void Store(T THooks::*Member, T Proc) {
    THooks& h = Hooks();
    std::lock_guard<std::mutex> guard(h.Lock);
    h.*Member = std::move(Proc);
}

template <typename T> T Load(T THooks::*Member) {
    THooks& h = Hooks();
    std::lock_guard<std::mutex> guard(h.Lock);
    return h.*Member;
}

constexpr uint16_t kReadDenyWrite = fmOpenRead | fmShareDenyWrite;

// The count of a file by name through a hook; 0 without one.
int32_t CountByName(TRSFileImageCountProc THooks::*Member, const std::string& FileName) {
    const TRSFileImageCountProc proc = Load(Member);
    return proc ? proc(FileName) : 0;
}

// Opens the file read-only and runs a stream count on it.
template <typename F> int32_t CountStream(const std::string& FileName, F Count) {
    TRSWideFileStream stream(FileName, kReadDenyWrite);
    return Count(stream);
}

} // namespace

void SetTIFFImageCountHook(TRSStreamImageCountProc Proc) {
    Store(&THooks::TIFFImageCount, std::move(Proc));
}
void SetDeleteTIFFPageHook(TRSStreamDeletePageProc Proc) {
    Store(&THooks::DeleteTIFFPage, std::move(Proc));
}
void SetRemoveGIFFrameHook(TRSRemoveGIFFrameProc Proc) {
    Store(&THooks::RemoveGIFFrame, std::move(Proc));
}
void SetMediaFrameCountHook(TRSFileImageCountProc Proc) {
    Store(&THooks::MediaFrameCount, std::move(Proc));
}
void SetPDFImageCountHook(TRSFileImageCountProc Proc) {
    Store(&THooks::PDFImageCount, std::move(Proc));
}
void SetDICOMImageCountHook(TRSFileImageCountProc Proc) {
    Store(&THooks::DICOMImageCount, std::move(Proc));
}
void SetWICFrameCountHook(TRSFileImageCountProc Proc) {
    Store(&THooks::WICFrameCount, std::move(Proc));
}

namespace {

// The count by the record's fact through the hooks, for a record whose codec is not
// registered (a registry filled without the codecs' start).
int32_t FileFrameCountByHooks(TRSFrameCount Kind, const std::string& FileName) {
    switch (Kind) {
    case TRSFrameCount::rsfcMedia:
        return CountByName(&THooks::MediaFrameCount, FileName);
    case TRSFrameCount::rsfcTIFF:
        return GetTIFFFileImageCount(FileName);
    case TRSFrameCount::rsfcGIF:
        return GetGIFFileFrameCount(FileName);
    case TRSFrameCount::rsfcICO:
        return GetICOFileImageCount(FileName);
    case TRSFrameCount::rsfcCUR:
        return GetCURFileImageCount(FileName);
    case TRSFrameCount::rsfcDCX:
        return GetDCXFileImageCount(FileName);
    case TRSFrameCount::rsfcPDF:
        return CountByName(&THooks::PDFImageCount, FileName);
    case TRSFrameCount::rsfcDICOM:
        return CountByName(&THooks::DICOMImageCount, FileName);
    case TRSFrameCount::rsfcImagingComponent:
        return CountByName(&THooks::WICFrameCount, FileName);
    case TRSFrameCount::rsfcOne:
        break;
    }
    return 1;
}

} // namespace

int32_t GetFileFrameCount(const std::string& FileName) {
    const int32_t code = DetectFileFormat(FileName, 2);
    const TRSFormatDescriptor* format = FormatRecord(code);
    // Not an image format we know (perhaps a video), or a video: the media reading counts.
    if (code == 0 || (format && format->FrameCount == TRSFrameCount::rsfcMedia))
        return CountByName(&THooks::MediaFrameCount, FileName);
    // The record's frames capability, as the multi-image component and the streams ask it.
    if (FindIOCodec(code).Frames.Count) {
        TRSWideFileStream stream(FileName, kReadDenyWrite);
        return FormatFrameCount(code, stream);
    }
    return FileFrameCountByHooks(format ? format->FrameCount : TRSFrameCount::rsfcOne, FileName);
}

int32_t GetTIFFFileImageCount(const std::string& FileName) {
    return CountStream(FileName, [](TStream& S) {
        const TRSStreamImageCountProc count = Load(&THooks::TIFFImageCount);
        return count ? count(S) : 0;
    });
}

int32_t GetGIFFileFrameCount(const std::string& FileName) {
    // The GIF routine opens the file itself; opening it here first gives the same error
    // for a missing file whether the codec is installed or not.
    { TRSWideFileStream probe(FileName, kReadDenyWrite); }
    const TRSRemoveGIFFrameProc remove = Load(&THooks::RemoveGIFFrame);
    return remove ? remove(FileName, -1, false) : 0;
}

int32_t GetDCXFileImageCount(const std::string& FileName) {
    return CountStream(FileName, [](TStream& S) { return GetDCXImageCount(S); });
}

int32_t GetICOFileImageCount(const std::string& FileName) {
    return CountStream(FileName, [](TStream& S) { return GetICOImageCount(S); });
}

int32_t GetCURFileImageCount(const std::string& FileName) {
    return CountStream(FileName, [](TStream& S) { return GetCURImageCount(S); });
}

int32_t DeleteGIFFileFrame(const std::string& FileName, int32_t Index) {
    { TRSWideFileStream probe(FileName, kReadDenyWrite); }
    const TRSRemoveGIFFrameProc remove = Load(&THooks::RemoveGIFFrame);
    return remove ? remove(FileName, Index, true) : 0;
}

int32_t DeleteTIFFFilePage(const std::string& FileName, int32_t Index) {
    // The page is removed from a copy in memory, which then replaces the file through a safe
    // save (temporary file and rename): a failure on the way leaves the file whole.
    TMemoryStream copy;
    {
        TRSWideFileStream stream(FileName, fmOpenReadWrite | fmShareDenyWrite);
        copy.LoadFromStream(stream);
    }
    const TRSStreamDeletePageProc remove = Load(&THooks::DeleteTIFFPage);
    if (!remove)
        return 0;
    copy.SetPosition(0);
    const int32_t kept = remove(copy, Index);
    if (kept > 0)
        copy.SaveToFile(FileName);
    return kept;
}

} // namespace rs
