// Video frames: reading frames of AVI and other video files by index, writing bitmaps as the
// frames of an AVI file with an optional WAV sound track.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mediafile.h"
#include "rastrumio.h"

#include "rsimagecheck.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "safesave.h"
#include "sysinfo.h"
#include <utility>

namespace rs {

namespace iodetail {

// Reads single video frames into the working bitmap and writes bitmaps as the frames of an AVI
// file. One TVideoFiles per component, made on first need, holds the AVI reader, the media reader
// and the writer with its pending safe save. For reading, an open call installs a reader and
// LoadVideoFrame serves both kinds by index. For writing, CreateAVIFile fixes codec, rate and
// frame size, SaveToAVI adds a frame per call, and CloseAVIFile completes the file, merges the
// sound and puts the target in place. Failures show in fAborting, some also as a result code or an
// exception.
struct TVideoFiles {
    // Reading.
    std::unique_ptr<TMediaReader> Avi;
    std::unique_ptr<TMediaReader> Media;
    // Writing: the frames go to the safe save of the target, or, with a sound track, to a
    // nameless temporary file that CloseAVIFile merges with the sound into the target.
    std::unique_ptr<TAviWriter> Writer;
    // The source reader and the player, made on first use.
    std::unique_ptr<TObject> SourceReader, DirectShow;
    TSafeSaveFile Save;
    // Stays -1 when there is no sound track; the writer then works on Save.Handle directly.
    int TempHandle = -1;
    std::string WavFilename;
    int32_t Width = 0, Height = 0;

    // Ends a write in either direction: Commit puts the saved file in place, otherwise it is
    // abandoned. Error is nonzero only when a commit fails. All members return to their empty
    // state, so a second call, such as the destructor's, finds nothing pending and closes no
    // handle twice.
    void EndWriting(bool Commit, int& Error) {
        Error = 0;
        if (Save.Pending) {
            if (Commit)
                Error = FinishSafeSave(Save);
            else
                AbandonSafeSave(Save);
        }
        if (Save.Handle >= 0)
            ::close(Save.Handle);
        Save = TSafeSaveFile();
        if (TempHandle >= 0)
            ::close(TempHandle);
        TempHandle = -1;
        Writer.reset();
        WavFilename.clear();
    }

    ~TVideoFiles() {
        int ignored;
        EndWriting(false, ignored); // an AVI never closed is never put in place
    }
};

void TVideoFilesDeleter::operator()(TVideoFiles* Files) const {
    delete Files;
}

} // namespace iodetail

namespace {

// The video decoder's worker threads follow the processing-thread rule of every whole-image
// operation; the frame size is not known before the stream is opened, so as for a large one.
int32_t MediaDecoderThreads() {
    return GetProcessingThreadCount(INT32_MAX, 1);
}

bool HasWavExtension(const std::string& Name) {
    // A dot before the last slash belongs to a folder name: in "/a.b/track" the dot is at 2 and
    // the slash at 4, so there is no extension.
    size_t slash = Name.find_last_of('/');
    size_t dot = Name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = Name.substr(dot);
    // Only ASCII letters are folded, so the result does not depend on the locale: "Song.WAV"
    // passes.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext == ".wav";
}

// A nameless file in the temporary folder, gone when closed; -1 on failure.
int NamelessTempFile() {
    std::string folder = GetSystemTempFolder();
    int h = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (h >= 0)
        return h;
    // Not every file system supports O_TMPFILE, hence the named fallback. The folder text must end
    // in a slash, as the name is appended directly. mkostemp writes the real name into tmpl, which
    // is what unlink then removes while the handle stays usable.
    std::string tmpl = folder + "rsvideo-XXXXXX";
    h = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (h >= 0)
        ::unlink(tmpl.c_str());
    return h;
}

// Milliseconds per frame of Reader's stream; 0 when its rate is unknown.
double FrameDelay(const TMediaReader& Reader) {
    // A rate of 30000/1001 gives 1000 / 29.97 = about 33.37 ms; both parts are made double first,
    // so the division keeps its fraction.
    return Reader.RateNum() > 0 ? 1000.0 / (double(Reader.RateNum()) / double(Reader.RateDen())) : 0.0;
}

TRSCreateAVIFileResult MapWriteResult(TAviWriteResult R) {
    switch (R) {
    case TAviWriteResult::OK:
        return TRSCreateAVIFileResult::rsaviOK;
    case TAviWriteResult::NoCompressor:
        return TRSCreateAVIFileResult::rsaviNOCOMPRESSOR;
    case TAviWriteResult::Memory:
        return TRSCreateAVIFileResult::rsaviMEMORY;
    case TAviWriteResult::Unsupported:
        return TRSCreateAVIFileResult::rsaviUNSUPPORTED;
    default:
        return TRSCreateAVIFileResult::rsaviUNKNOWNERROR;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

int32_t TRastrumIO::OpenAVIFile(const std::string& FileName) {
    fAborting = false;
    // Opening a file to read also completes an AVI still being written. If that fails,
    // CloseAVIFile throws before any parameter changes.
    if (fVideo && (fVideo->Avi || fVideo->Writer))
        CloseAVIFile();
    if (!fVideo)
        fVideo.reset(new iodetail::TVideoFiles);
    TIOParams& p = Params();
    // Reset before the open, so a failed open leaves an image count of 0 together with the new
    // file name.
    p.SetImageCount(0);
    p.SetFileName(FileName);
    p.SetFileType(0);
    auto reader = std::make_unique<TMediaReader>();
    reader->MaxPixels = ImagePixelBudget();
    reader->Threads = MediaDecoderThreads();
    // Called from within the reader: it waits there while the workers are suspended and passes an
    // abort request on.
    reader->Interrupt = [this] {
        AsyncCheckpoint();
        return fAborting;
    };
    // Frame indexes and counts are int32_t here, so a longer stream is refused, which also keeps
    // the cast below exact.
    if (!reader->Open(FileName) || reader->FrameCount() > INT32_MAX) {
        fAborting = true;
        return 0;
    }
    const auto count = static_cast<int32_t>(reader->FrameCount());
    p.SetImageCount(count);
    p.SetAVI_FrameDelayTime(FrameDelay(*reader));
    // Stored only after a successful open; after a failure there is no AVI reader at all, since
    // the former one is already closed.
    fVideo->Avi = std::move(reader);
    return count;
}

bool TRastrumIO::IsOpenAVI() const {
    return fVideo && fVideo->Avi && fVideo->Avi->IsOpen();
}

bool TRastrumIO::LoadFromAVI(int32_t FrameIndex) {
    CheckAttachedBitmap(false);
    if (AsyncRuleApplies()) {
        // Handed to a worker: true, the call has started (its handle tells how it ends).
        StartWorker(TRSIOMethodTypes::rsLoadSaveIndexRetBool,
                    [this, FrameIndex] { LoadFromAVI(FrameIndex); });
        return true;
    }
    return LoadVideoFrame(false, FrameIndex);
}

// Media selects which of the two readers serves the call. A missing reader or an index outside 0
// to FrameCount - 1 fails the load and sets fAborting. The closing notices are sent on success and
// failure alike.
bool TRastrumIO::LoadVideoFrame(bool Media, int32_t FrameIndex) {
    fAborting = false;
    bool ok = false;
    if (PrepareBitmap({})) {
        TMediaReader* reader = !fVideo ? nullptr : Media ? fVideo->Media.get() : fVideo->Avi.get();
        TMediaFrame frame;
        if (reader && FrameIndex >= 0 && FrameIndex < reader->FrameCount()) {
            TIOParams& p = Params();
            // OpenMediaFile has already set the count for a media file; an AVI sets it again with
            // each frame.
            if (!Media)
                p.SetImageCount(static_cast<int32_t>(reader->FrameCount()));
            // The frame passes the checks of a still image before its bitmap is made, and the
            // decoder's picture is converted straight into the bitmap's rows (blue first, as
            // rs24RGB stores them). Storage that is not one block of memory (file storage)
            // takes the rows through a buffer of the frame.
            std::vector<uint8_t> staged;
            // Place runs during ReadFrame, once the frame's size is known, and tells the reader
            // where to put the rows. It writes to staged by reference, so both must live until
            // ReadFrame returns.
            frame.Place = [this, &staged](int32_t W, int32_t H, uint8_t*& Rows, ptrdiff_t& Stride) {
                TRSImageHeader h;
                h.Width = W;
                h.Height = H;
                h.BitsPerPixel = 24;
                h.Compression = TRSCompressionKind::ckUnbounded;
                if (CheckImageHeader(h, -1).Result != TRSReadResult::irOK ||
                    !fRSBitmap->Allocate(W, H, TRSPixelFormat::rs24RGB))
                    return false;
                if (fRSBitmap->Memory() != nullptr) {
                    Rows = static_cast<uint8_t*>(fRSBitmap->GetScanLine(0));
                    // The distance between the first two rows also gives the direction: if row 1
                    // lies 16 bytes below row 0 in memory, the stride is -16. A single row has no
                    // neighbour, so its length is used.
                    Stride = H > 1 ? static_cast<uint8_t*>(fRSBitmap->GetScanLine(1)) - Rows
                                   : ptrdiff_t{fRSBitmap->RowLen64()};
                    return true;
                }
                // Widened before multiplying: 40000 x 20000 x 3 is 2,400,000,000, too much for
                // int32_t. These rows are packed without padding, as the stride of W * 3 says.
                staged.resize(static_cast<size_t>(W) * static_cast<size_t>(H) * 3);
                Rows = staged.data();
                Stride = ptrdiff_t{W} * 3;
                return true;
            };
            ok = reader->ReadFrame(FrameIndex, frame);
            // staged has content only if Place took the buffered way; otherwise the pixels are
            // already in the bitmap.
            if (ok && !staged.empty()) {
                const size_t rowBytes = static_cast<size_t>(frame.Width) * 3;
                for (int32_t y = 0; y < frame.Height; ++y)
                    std::memcpy(fRSBitmap->GetScanLine(y), staged.data() + rowBytes * static_cast<size_t>(y),
                                rowBytes);
                // Swapping with an empty vector gives the memory back at once, which clear() would
                // not promise.
                std::vector<uint8_t>().swap(staged);
            }
            if (ok) {
                double delay = FrameDelay(*reader);
                if (Media)
                    p.SetMEDIAFILE_FrameDelayTime(delay);
                else
                    p.SetAVI_FrameDelayTime(delay);
                p.SetImageIndex(FrameIndex);
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(3);
                // The resolution comes from the global settings, not from the frame.
                p.SetDpiX(GetGlobalSettings()->DefaultDPIX());
                p.SetDpiY(GetGlobalSettings()->DefaultDPIY());
                p.SetWidth(frame.Width);
                p.SetHeight(frame.Height);
                p.SetOriginalWidth(frame.Width);
                p.SetOriginalHeight(frame.Height);
                p.FreeColorMap();
                Update();
                // Checked after Update, so an abort that came in during the read or the refresh
                // turns the load into a failure although the pixels are there.
                ok = !fAborting;
                ClearModified(false);
            }
        }
        if (!ok)
            fAborting = true;
    }
    NotifyImageLoaded();
    NotifyFinishWork();
    return ok;
}

// ---------------------------------------------------------------------------
// Writing

namespace {
// A function-local static is built on first use, so installing a dialog during static
// initialization of another source file works.
TAVICompressorDialog& AVICompressorDialog() {
    static TAVICompressorDialog d;
    return d;
}
} // namespace

// Returns the former dialog, so a caller can install its own for a while and then restore it.
TAVICompressorDialog SetAVICompressorDialog(TAVICompressorDialog Dialog) {
    return std::exchange(AVICompressorDialog(), std::move(Dialog));
}

TRSCreateAVIFileResult TRastrumIO::CreateAVIFile(const std::string& FileName, double Rate,
                                                 const std::string& codec, const std::string& WavFilename) {
    fAborting = false;
    if (!WavFilename.empty() && !HasWavExtension(WavFilename))
        throw ERSException(SAVIAudioOnlyWAV());
    // Without a codec the dialog chooses one and the call starts over with it. An empty choice is
    // refused, as it would lead back here without end.
    if (codec.empty()) {
        TAVICompressorDialog& dialog = AVICompressorDialog();
        if (!dialog)
            throw ERSException(SUnsupportedOperation());
        std::string chosen;
        if (!dialog(TAviWriter::Encoders(), chosen) || chosen.empty()) {
            fAborting = true;
            return TRSCreateAVIFileResult::rsaviNOCOMPRESSOR;
        }
        return CreateAVIFile(FileName, Rate, chosen, WavFilename);
    }
    if (!fVideo)
        fVideo.reset(new iodetail::TVideoFiles);
    if (fVideo->Writer)
        return TRSCreateAVIFileResult::rsaviUNSUPPORTED; // one file written at a time
    // Only the first four characters name the encoder, so "ABCDxyz" is looked up as "ABCD"; a
    // shorter name is used whole.
    if (!TAviWriter::HasEncoder(codec.substr(0, 4))) {
        fAborting = true;
        return TRSCreateAVIFileResult::rsaviNOCOMPRESSOR;
    }
    int32_t num = 0, den = 1;
    FloatToFraction(num, den, Rate, 5e-9);
    iodetail::TVideoFiles& v = *fVideo;
    if (!BeginSafeSave(FileName, v.Save)) {
        fAborting = true;
        return errno == ENOMEM ? TRSCreateAVIFileResult::rsaviMEMORY
                               : TRSCreateAVIFileResult::rsaviUNKNOWNERROR;
    }
    // With a sound track the video goes to the temporary file, and the safe save's handle is kept
    // unused until CloseAVIFile merges both into it.
    int target = v.Save.Handle;
    if (!WavFilename.empty()) {
        v.TempHandle = NamelessTempFile();
        target = v.TempHandle;
    }
    auto writer = std::make_unique<TAviWriter>();
    // A negative target means that the temporary file could not be made.
    TAviWriteResult r = target < 0 ? TAviWriteResult::UnknownError
                                   : writer->Create(target, codec.substr(0, 4), num, den, Params().Width(),
                                                    Params().Height());
    if (r != TAviWriteResult::OK) {
        int ignored;
        // Abandons the safe save and closes the temporary file, so nothing is put in place and a
        // later call can start afresh.
        v.EndWriting(false, ignored);
        fAborting = true;
        return MapWriteResult(r);
    }
    // Set only now, because a non-null Writer is what the other methods take as a file open for
    // writing.
    v.Writer = std::move(writer);
    v.WavFilename = WavFilename;
    v.Width = Params().Width();
    v.Height = Params().Height();
    return TRSCreateAVIFileResult::rsaviOK;
}

// Adds the working bitmap as the next frame. Without an open writer it returns silently; a frame
// that cannot be converted or written, or has the wrong size, is reported through fAborting alone.
void TRastrumIO::SaveToAVI() {
    CheckAttachedBitmap(true);
    if (!fVideo || !fVideo->Writer || !PrepareBitmap({}))
        return;
    // The frame is made from a copy: the caller's image stays as it is.
    TRSBitmap copy;
    copy.SetLocation(TRSLocation::rsMemory);
    copy.Assign(fRSBitmap);
    if (copy.PixelFormat() != TRSPixelFormat::rs24RGB && !ConvertPixelFormat(copy, TRSPixelFormat::rs24RGB)) {
        fAborting = true;
        return;
    }
    const int32_t w = copy.Width(), h = copy.Height();
    if (w != fVideo->Width || h != fVideo->Height) {
        fAborting = true; // every frame of a stream has the stream's size
        return;
    }
    const TIOParams& p = Params();
    std::vector<uint8_t> pixels;
    uint32_t palette[256] = {};
    TAviFrameKind kind = TAviFrameKind::BGR24;
    size_t rowBytes = static_cast<size_t>(w) * 3;
    // The parameters, not the bitmap's own format, decide on a palette frame: one sample of 8
    // bits. This comes before the alpha test, so such a frame is written without its alpha
    // channel.
    if (p.BitsPerSample() == 8 && p.SamplesPerPixel() == 1) {
        if (!ConvertPixelFormat(copy, TRSPixelFormat::rs8p)) {
            fAborting = true;
            return;
        }
        kind = TAviFrameKind::Palette8;
        rowBytes = static_cast<size_t>(w);
        // Entries past the end of a shorter palette keep the zero they were initialized with.
        for (int32_t i = 0; i < 256 && i < copy.PaletteLength(); ++i) {
            TRGB c = copy.GetPalette(i);
            // Packed as 0x00RRGGBB: red 255, green 128, blue 0 becomes 0x00FF8000.
            palette[i] = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
        }
    } else if (copy.HasAlphaChannel()) {
        kind = TAviFrameKind::BGRA32;
        rowBytes = static_cast<size_t>(w) * 4;
    }
    // Rows are packed without padding: at a width of 5 they take 5, 15 or 20 bytes for the
    // palette, BGR and BGRA kinds.
    pixels.resize(rowBytes * static_cast<size_t>(h));
    TRSBitmap* alpha = kind == TAviFrameKind::BGRA32 ? copy.AlphaChannel() : nullptr;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* dst = pixels.data() + rowBytes * static_cast<size_t>(y);
        const auto* src = static_cast<const uint8_t*>(copy.GetScanLine(y));
        // Palette and BGR rows already have the layout of the frame, so they are copied whole.
        if (kind != TAviFrameKind::BGRA32) {
            std::memcpy(dst, src, rowBytes);
            continue;
        }
        const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            // Interleaves colour and alpha: pixel 2 takes source bytes 6 to 8 into 8 to 10, and
            // its alpha goes to byte 11.
            std::memcpy(dst + x * 4, src + x * 3, 3);
            dst[x * 4 + 3] = a[x];
        }
    }
    if (!fVideo->Writer->WriteFrame(pixels.data(), static_cast<ptrdiff_t>(rowBytes), kind, palette))
        fAborting = true;
}

void TRastrumIO::CloseAVIFile() {
    if (!fVideo)
        return;
    iodetail::TVideoFiles& v = *fVideo;
    // The reader goes in any case; with no writer the call ends there and cannot fail on output.
    v.Avi.reset();
    if (!v.Writer)
        return;
    // The writer must finish first, because the merge reads the completed video back from the
    // temporary file.
    int code = v.Writer->Finish();
    std::string failure;
    if (code < 0) {
        failure = "Unable to write output file: " + std::to_string(code);
    } else if (!v.WavFilename.empty()) {
        switch (MergeAviWithWav(v.TempHandle, v.WavFilename, v.Save.Handle, code)) {
        case TAviMergeError::None:
            break;
        case TAviMergeError::NoWav:
            failure = "Unable to open WAV file";
            break;
        case TAviMergeError::NoAudioStream:
            failure = "Unable to get audio stream";
            break;
        case TAviMergeError::Write:
            failure = "Unable to write output file: " + std::to_string(code);
            break;
        }
    }
    int err = 0;
    // Runs before the throw, so the component is free for a new file even after a failure. Any
    // failure so far turns the commit into an abandon, and a half-made file never replaces the
    // target.
    v.EndWriting(failure.empty(), err);
    // The sign is turned to match the writer's negative codes: an error of 28 is shown as -28.
    if (failure.empty() && err != 0)
        failure = "Unable to write output file: " + std::to_string(-err);
    if (!failure.empty()) {
        fAborting = true;
        throw ERSException(failure);
    }
}

// ---------------------------------------------------------------------------
// Media files

int32_t TRastrumIO::OpenMediaFile(const std::string& FileName) {
    CloseMediaFile();
    // Set in advance, so that the failing return below needs no step of its own; it is cleared
    // once the file is open.
    fAborting = true;
    if (!fVideo)
        fVideo.reset(new iodetail::TVideoFiles);
    auto reader = std::make_unique<TMediaReader>();
    reader->MaxPixels = ImagePixelBudget();
    reader->Threads = MediaDecoderThreads();
    // Only pauses and never asks to stop. fAborting is true during Open, so returning it as
    // OpenAVIFile does would report an abort nobody asked for.
    reader->Interrupt = [this] {
        AsyncCheckpoint();
        return false;
    };
    if (!reader->Open(FileName) || reader->FrameCount() > INT32_MAX)
        return 0;
    fAborting = false;
    const auto count = static_cast<int32_t>(reader->FrameCount());
    TIOParams& p = Params();
    p.SetImageCount(count);
    p.SetFileType(0);
    ClearModified(false);
    p.SetFileName(FileName);
    p.SetWidth(reader->Width());
    p.SetHeight(reader->Height());
    p.SetOriginalWidth(reader->Width());
    p.SetOriginalHeight(reader->Height());
    // The media reader has a place of its own, so an AVI being read or written at the same time is
    // left alone.
    fVideo->Media = std::move(reader);
    return count;
}

bool TRastrumIO::IsOpenMediaFile() const {
    return fVideo && fVideo->Media && fVideo->Media->IsOpen();
}

// Runs on the calling thread; unlike LoadFromAVI it does not hand itself to a worker.
bool TRastrumIO::LoadFromMediaFile(int32_t FrameIndex) {
    CheckAttachedBitmap(false);
    if (!IsOpenMediaFile())
        return false;
    return LoadVideoFrame(true, FrameIndex);
}

void TRastrumIO::CloseMediaFile() {
    if (fVideo)
        fVideo->Media.reset();
}

namespace {
TVideoObjectFactory& SourceReaderFactory() {
    static TVideoObjectFactory f;
    return f;
}
TVideoObjectFactory& DirectShowFactory() {
    static TVideoObjectFactory f;
    return f;
}

// Makes the object on first use and keeps it in Slot, which owns it; callers must not delete the
// result. Later factory changes do not affect an object already made. A missing factory or a null
// result throws and leaves Slot empty, so the next call tries again. Without a view the factory
// gets handle 0.
TObject* MakeVideoObject(std::unique_ptr<TObject>& Slot, const TVideoObjectFactory& Factory, IRSView* View) {
    if (Slot)
        return Slot.get();
    if (!Factory)
        throw ERSException(SUnsupportedOperation());
    Slot = Factory(View ? View->ViewNoticeHandle() : 0);
    if (!Slot)
        throw ERSException(SUnsupportedOperation());
    return Slot.get();
}
} // namespace

void SetVideoObjectFactories(TVideoObjectFactory SourceReader, TVideoObjectFactory DirectShow,
                             TVideoObjectFactory* PreviousSourceReader,
                             TVideoObjectFactory* PreviousDirectShow) {
    // The former factories are copied out before they are replaced; a caller that does not need
    // them passes null.
    if (PreviousSourceReader)
        *PreviousSourceReader = SourceReaderFactory();
    if (PreviousDirectShow)
        *PreviousDirectShow = DirectShowFactory();
    SourceReaderFactory() = std::move(SourceReader);
    DirectShowFactory() = std::move(DirectShow);
}

TObject* TRastrumIO::MediaFoundationSourceReader() {
    if (!fVideo)
        fVideo.reset(new iodetail::TVideoFiles);
    return MakeVideoObject(fVideo->SourceReader, SourceReaderFactory(), fRastrumView);
}

TObject* TRastrumIO::DShowParams() {
    if (!fVideo)
        fVideo.reset(new iodetail::TVideoFiles);
    return MakeVideoObject(fVideo->DirectShow, DirectShowFactory(), fRastrumView);
}

// Neither makes the object nor throws, so a caller can find out whether one exists.
TObject* TRastrumIO::DShowParamsIfMade() const {
    return fVideo ? fVideo->DirectShow.get() : nullptr;
}

} // namespace rs
