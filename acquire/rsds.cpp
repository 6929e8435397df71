// Playback of media files against a clock, and the frame grabber over the platform's video
// reader.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "mediafile.h"
#include "rsds.h"
#include "rsmmf.h"
#include "safesave.h"

namespace rs {

namespace {

// Plays a media file or captures from a video device, with times counted in units of 100 ns,
// 10000000 to the second. Connect opens the source and takes over its size and rate; Run, Pause
// and Stop then move fState. A file's position is computed from fBasePos, fRunStart and the clock
// instead of being counted. Run starts worker threads through StartNotices: NoticeLoop announces
// due frames, SoundLoop plays the sound, CaptureLoop reads, writes and publishes captured frames.
// The threads read playing state without a lock, so a method that moves the position or changes
// the rate calls StopNotices first.
constexpr int64_t kUnitsPerSecond = 10000000;

struct TTVStandardRow {
    const char* Name;
    uint32_t Bit;
};
// The rows stand in the order of TRSTVStandard, whose value is the index here. A row moved or
// inserted without the enumeration gives wrong names and bits.
constexpr std::array<TTVStandardRow, 20> kTVStandards{{
    {"None", 0},           {"NTSC_M", 0x1},      {"NTSC_M_J", 0x2},     {"NTSC_433", 0x4},
    {"PAL_B", 0x10},       {"PAL_D", 0x20},      {"PAL_H", 0x80},       {"PAL_I", 0x100},
    {"PAL_M", 0x200},      {"PAL_N", 0x400},     {"PAL_60", 0x800},     {"SECAM_B", 0x1000},
    {"SECAM_D", 0x2000},   {"SECAM_G", 0x4000},  {"SECAM_H", 0x8000},   {"SECAM_K", 0x10000},
    {"SECAM_K1", 0x20000}, {"SECAM_L", 0x40000}, {"SECAM_L1", 0x80000}, {"PAL_N_COMBO", 0x100000},
}};

// Bits is the size of a pixel; it is 0 in rows such as MJPG, a compressed format with no fixed
// size per pixel.
struct TVideoFormatRow {
    const char* Name;
    int32_t Bits;
};
// A row's position is the index the functions below hand out. Row 0 is also what VideoFormatIndex
// answers for an unknown name.
constexpr std::array<TVideoFormatRow, 36> kVideoFormats{{
    {"CLPL", 12},     {"YUYV", 16},     {"IYUV", 12},   {"YVU9", 9},    {"Y411", 12},  {"Y41P", 12},
    {"YUY2", 16},     {"YVYU", 16},     {"UYVY", 16},   {"Y211", 8},    {"YV12", 12},  {"CLJR", 8},
    {"IF09", 9},      {"CPLA", 0},      {"MJPG", 0},    {"TVMJ", 0},    {"WAKE", 0},   {"CFCC", 0},
    {"IJPG", 0},      {"Plum", 0},      {"DVCS", 0},    {"DVSD", 0},    {"MDVF", 0},   {"RGB1", 1},
    {"RGB4", 4},      {"RGB8", 8},      {"RGB565", 16}, {"RGB555", 16}, {"RGB24", 24}, {"RGB32", 32},
    {"ARGB1555", 16}, {"ARGB4444", 16}, {"ARGB32", 32}, {"AYUV", 16},   {"AI44", 0},   {"IA44", 0},
}};

} // namespace

// The value is used as an index unchecked, so it must be one of the table's 20 standards.
std::string TVStandardName(TRSTVStandard Standard) {
    return kTVStandards[static_cast<size_t>(Standard)].Name;
}

uint32_t TVStandardBit(TRSTVStandard Standard) {
    return kTVStandards[static_cast<size_t>(Standard)].Bit;
}

// Names the set bits in table order, separated by a blank: 0x3 gives "NTSC_M NTSC_M_J". Bits
// without a row are ignored, and "None" is not listed because its bit is 0.
std::string TVStandardNames(uint32_t Bits) {
    std::string out;
    for (const auto& row : kTVStandards)
        if (row.Bit != 0 && (Bits & row.Bit) != 0)
            out.append(row.Name).push_back(' ');
    if (!out.empty())
        out.pop_back();
    return out;
}

int32_t VideoFormatCount() {
    return static_cast<int32_t>(kVideoFormats.size());
}

std::string VideoFormatName(int32_t Index) {
    return Index >= 0 && Index < VideoFormatCount() ? kVideoFormats[static_cast<size_t>(Index)].Name : "";
}

// The comparison is case-sensitive. An unknown name gives 0, the same as "CLPL", so a caller that
// must tell them apart has to compare the name too, as ConnectCapture does.
int32_t VideoFormatIndex(std::string_view Name) {
    for (size_t i = 0; i < kVideoFormats.size(); ++i)
        if (Name == kVideoFormats[i].Name)
            return static_cast<int32_t>(i);
    return 0;
}

// An unknown name falls to row 0 and so answers 12.
int32_t VideoFormatBitsPerPixel(std::string_view Name) {
    return kVideoFormats[static_cast<size_t>(VideoFormatIndex(Name))].Bits;
}

// ---------------------------------------------------------------------------

TRSDirectShow::TRSDirectShow() {
    Clock = SteadyClockTicks;
    // Wait takes the same 100 ns ticks as the rest of the class: 100000 ticks become 10000000 ns,
    // a sleep of 10 ms.
    Wait = [](int64_t Ticks) { std::this_thread::sleep_for(std::chrono::nanoseconds(Ticks * 100)); };
    fObjectNumber = RegisterVideoObject(this);
}

TRSDirectShow::~TRSDirectShow() {
    // Mended: notices end (their thread joined) and the number is withdrawn before the object
    // goes, so a notice still queued for a view finds nothing instead of a freed object.
    Disconnect();
    UnregisterVideoObject(fObjectNumber);
}

// Puts the settings back to their defaults and forgets the device and codec lists, which are read
// again when next asked for. Disconnect comes first, because it ends the threads that use these
// settings.
void TRSDirectShow::Refresh() {
    Disconnect();
    fAudioInputs.clear();
    fVideoInputs.clear();
    fVideoCodecs.clear();
    fAudioCodecs.clear();
    fListsRead = fInputsRead = fSoundInputsRead = fSoundCodecsRead = false;
    fVideoInputIds.clear();
    fAudioInputIds.clear();
    fCurVideoInput = fCurAudioInput = fCurVideoCodec = fCurAudioCodec = -1;
    fCurVideoDevice.clear();
    fCaptureWidth = fCaptureHeight = 0;
    fCaptureFormat.clear();
    fVideoCodecQuality = 0.9;
    FileInput.clear();
    FileOutput.clear();
    EnableSampleGrabber = RenderVideo = RenderAudio = false;
    SetAcceptNextFrame(true);
    ReferenceClock = TRSReferenceClock::rcDefault;
    ClockErrorTolerance = -1;
    CaptureMode = TRSDSCapturemode::rsdscCapture;
    DVDInputPath.clear();
    SampleGrabberCapturePixelFormat = "RGB32";
    fNotifyWindow = 0;
    fNewFrameMessage = fEventMessage = 0;
    fEndOfStream = false;
    fLastError.clear();
}

// The flag keeps a system without sound inputs from being searched on every call; Refresh clears
// it. Names and IDs are appended together, so one index serves both lists.
const std::vector<std::string>& TRSDirectShow::AudioInputs() {
    if (fAudioInputs.empty() && !fSoundInputsRead) {
        fSoundInputsRead = true;
        for (const TVideoCaptureDevice& d : SoundCaptureDevices()) {
            fAudioInputs.push_back(d.Name);
            fAudioInputIds.push_back(d.Id);
        }
    }
    return fAudioInputs;
}

// Read once, as the sound inputs are. SetVideoInput and ConnectCapture rely on the names and IDs
// having the same order.
const std::vector<std::string>& TRSDirectShow::VideoInputs() {
    if (fVideoInputs.empty() && !fInputsRead) {
        fInputsRead = true;
        for (const TVideoCaptureDevice& d : VideoCaptureDevices()) {
            fVideoInputs.push_back(d.Name);
            fVideoInputIds.push_back(d.Id);
        }
    }
    return fVideoInputs;
}

const std::vector<std::string>& TRSDirectShow::VideoCodecs() {
    if (fVideoCodecs.empty() && !fListsRead) {
        fListsRead = true;
        fVideoCodecs = TAviWriter::Encoders();
    }
    return fVideoCodecs;
}

const std::vector<std::string>& TRSDirectShow::AudioCodecs() {
    if (fAudioCodecs.empty() && !fSoundCodecsRead) {
        fSoundCodecsRead = true;
        fAudioCodecs = SoundEncoders();
    }
    return fAudioCodecs;
}

// A negative index deselects the input. An index past the list, or an instance that does not
// exist, leaves the selection unchanged. The last argument is not used.
void TRSDirectShow::SetVideoInput(int32_t Idx, int32_t InstanceIndex, int32_t Width, int32_t Height,
                                  const std::string& Format, int32_t) {
    if (Idx < 0) {
        fCurVideoInput = -1;
        fCurVideoDevice.clear();
        return;
    }
    const auto& names = VideoInputs();
    if (Idx >= static_cast<int32_t>(names.size()))
        return;
    // The InstanceIndex-th device of the entry's name, so devices of one name are told apart.
    int32_t seen = 0;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == names[static_cast<size_t>(Idx)] && seen++ == InstanceIndex) {
            // The index stays the one asked for while the device is the instance found: with the
            // names A, B, A, index 0 and instance 1 give fCurVideoInput 0 and the ID of the third
            // entry.
            fCurVideoInput = Idx;
            fCurVideoDevice = fVideoInputIds[i];
            // The capture format asked for is given to the device when it is opened; one it
            // cannot give is replaced by its nearest (the bit rate is the device's to choose).
            if (Width != 0 && Height != 0) {
                fCaptureWidth = Width;
                fCaptureHeight = Height;
                fCaptureFormat = Format;
            }
            return;
        }
}

// A negative index deselects and one past the list is ignored. Calling AudioInputs here fills the
// list if nobody has asked for it yet.
void TRSDirectShow::SetAudioInput(int32_t Idx, int32_t) {
    if (Idx < 0)
        fCurAudioInput = -1;
    else if (Idx < static_cast<int32_t>(AudioInputs().size()))
        fCurAudioInput = Idx;
}

void TRSDirectShow::SetVideoCodec(int32_t Idx) {
    if (Idx < 0)
        fCurVideoCodec = -1;
    else if (Idx < static_cast<int32_t>(VideoCodecs().size()))
        fCurVideoCodec = Idx;
}

// Takes effect only while a codec is selected. A value that is not finite is ignored, others are
// limited to the range 0 to 1.
void TRSDirectShow::SetVideoCodecQuality(double Value) {
    if (fCurVideoCodec >= 0 && std::isfinite(Value))
        fVideoCodecQuality = std::clamp(Value, 0.0, 1.0);
}

void TRSDirectShow::SetAudioCodec(int32_t Idx) {
    if (Idx < 0)
        fCurAudioCodec = -1;
    else if (Idx < static_cast<int32_t>(AudioCodecs().size()))
        fCurAudioCodec = Idx;
}

// Searching for the last dot or slash together keeps a dot in a folder name from counting:
// "/clips.v2/take" ends at the slash and gives nothing, "/clips/take.AVI" gives "avi". An empty
// answer means that StartOutput writes no file.
std::string TRSDirectShow::OutputContainer(const std::string& FileOutput) {
    const size_t dot = FileOutput.find_last_of("./");
    if (dot == std::string::npos || FileOutput[dot] != '.')
        return {};
    std::string ext = FileOutput.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return ext == ".avi" ? "avi" : ext == ".asf" ? "asf" : "";
}

// Brings the object back to the unconnected state. The order matters: the threads end before the
// source they read is destroyed, and FinishOutput runs before fCaptureEvent is cleared, since it
// decides by that event whether the file is kept.
void TRSDirectShow::Reset() {
    StopNotices();
    FinishOutput();
    fFile.reset();
    fCapture.reset();
    fSound.reset();
    fSoundWritten = 0;
    fCaptureWaiting = false;
    fCaptureEvent = 0;
    fFramesCaptured = 0;
    fFramesWritten = 0;
    {
        std::lock_guard l(fFrameLock);
        fNewestFrame = {};
        fNewestTime = -1;
        fNewestSerial = 0;
    }
    fSampleTime = -1;
    fGrabber = false;
    fGrabberFormat.clear();
    fRenderSrc = fRenderDst = TRect{};
    fState = TRSDirectShowState::gsStopped;
    fTimeFormat = TRSTimeFormat::tfTime;
    fRate = 1.0;
    fBasePos = fRunStart = 0;
    fCompleteTold = false;
    fSampleGrabberTempBuffer = {};
    fGrabbedIndex = -1;
    fFrameWidth = fFrameHeight = 0;
    fFrameCount = 0;
    fRateNum = fRateDen = 0;
    fVideoFormats.clear();
    fVideoInputSources.clear();
}

// A DVD path is refused first, then a file name takes precedence over the selected video input. On
// false, LastError holds the reason and nothing is connected.
bool TRSDirectShow::Connect() {
    // Mended: building the graph reports whether there is anything to play, and why not.
    Disconnect();
    SetAcceptNextFrame(true);
    fLastError.clear();
    if (!DVDInputPath.empty()) {
        fLastError = "DVD playback is not available";
        return false;
    }
    if (FileInput.empty()) {
        if (fCurVideoInput >= 0)
            return ConnectCapture();
        fLastError = "No input selected";
        return false;
    }
    // Opened in a local variable, so a file that fails to open leaves fFile empty and Connected
    // false.
    auto file = std::make_unique<TMediaReader>();
    if (!file->Open(FileInput)) {
        fLastError = "Cannot open the media file: " + FileInput;
        return false;
    }
    fFile = std::move(file);
    fFrameCount = fFile->FrameCount();
    int32_t num = 0, den = 0;
    SourceRate(num, den);
    TakeStream(fFile->Width(), fFile->Height(), num, den);
    return true;
}

// Without a source the rate is 0/1, which FrameTime answers with 0.
void TRSDirectShow::SourceRate(int32_t& RateNum, int32_t& RateDen) const {
    RateNum = fFile ? fFile->RateNum() : fCapture ? fCapture->RateNum() : 0;
    RateDen = fFile ? fFile->RateDen() : fCapture ? fCapture->RateDen() : 1;
}

// The grabber settings are copied here, so changing the public fields later has no effect until a
// stream is taken again.
void TRSDirectShow::TakeStream(int32_t Width, int32_t Height, int32_t RateNum, int32_t RateDen) {
    fFrameWidth = Width;
    fFrameHeight = Height;
    fRateNum = RateNum;
    fRateDen = RateDen;
    // A codec takes the grabber's place in the chain, as in the capture graph.
    fGrabber = EnableSampleGrabber && fCurVideoCodec < 0;
    fGrabberFormat = SampleGrabberCapturePixelFormat;
}

void TRSDirectShow::Disconnect() {
    if (fState != TRSDirectShowState::gsStopped)
        Stop();
    Reset();
}

// A capture waiting for a busy device counts as connected although no device is open, which lets
// Run try it again.
bool TRSDirectShow::Connected() const {
    return fFile != nullptr || fCapture != nullptr || fCaptureWaiting;
}

// There are three outcomes: opened; true with fCaptureWaiting set, when another program holds the
// device; false with LastError. The new capture stays local until the sound input has opened as
// well, so a failure there releases the video device on return.
bool TRSDirectShow::ConnectCapture() {
    auto capture = std::make_unique<TVideoCapture>();
    capture->Interrupt = [this] { return fCaptureStop.load(); };
    // StopNotices leaves this flag set, and Interrupt reads it, so it is cleared before the device
    // is opened.
    fCaptureStop = false;
    const std::string input = FFmpegFormatOfSubType(fCaptureFormat);
    const auto tableName = [](const std::string& FFmpegName) {
        std::string name = SubTypeOfFFmpegFormat(FFmpegName);
        // Index 0 stands both for the first row and for an unknown name. Comparing the name
        // separates the two, and a name outside the table becomes empty.
        if (VideoFormatIndex(name) == 0 && name != VideoFormatName(0))
            name.clear();
        return name;
    };
    // The formats the device offers, as its driver lists them.
    fVideoFormats.clear();
    for (const TVideoCaptureFormat& c : VideoCaptureFormats(fCurVideoDevice)) {
        TRSVideoFormat f;
        f.Format = tableName(c.FFmpegName);
        // The driver's rate is 64 bits wide, so it is capped at INT32_MAX before it is narrowed.
        f.BitRate = static_cast<int32_t>(std::min<int64_t>(c.BitRate, INT32_MAX));
        f.MinWidth = c.MinWidth;
        f.MinHeight = c.MinHeight;
        f.MaxWidth = f.BitmapWidth = c.MaxWidth;
        f.MaxHeight = f.BitmapHeight = c.MaxHeight;
        f.GranularityX = c.StepWidth;
        f.GranularityY = c.StepHeight;
        fVideoFormats.push_back(f);
    }
    // A width and height of 0 are passed on when no capture size was asked for.
    if (!capture->Open(fCurVideoDevice, fCaptureWidth, fCaptureHeight, 0, 1, input)) {
        if (VideoCaptureDeviceBusy(fCurVideoDevice)) {
            // Held by another program: the graph stands and Run asks for the device again.
            fLastError = "The video input is in use by another program: " +
                         fVideoInputs[static_cast<size_t>(fCurVideoInput)];
            fCaptureWaiting = true;
            return true;
        }
        fLastError = "The video input cannot be opened: " + fVideoInputs[static_cast<size_t>(fCurVideoInput)];
        fVideoFormats.clear();
        fCaptureWaiting = false;
        return false;
    }
    fCaptureWaiting = false;
    // The sound input goes into the file beside the pictures.
    fSound.reset();
    // Sound is optional, but once an input is selected its failure fails the whole connection.
    if (fCurAudioInput >= 0 && fCurAudioInput < static_cast<int32_t>(fAudioInputIds.size())) {
        auto sound = std::make_unique<TMediaAudio>();
        if (!sound->OpenCapture(fAudioInputIds[static_cast<size_t>(fCurAudioInput)])) {
            fLastError =
                "The audio input cannot be opened: " + fAudioInputs[static_cast<size_t>(fCurAudioInput)];
            fVideoFormats.clear();
            return false;
        }
        fSound = std::move(sound);
    }
    fCapture = std::move(capture);
    int32_t num = 0, den = 0;
    SourceRate(num, den);
    TakeStream(fCapture->Width(), fCapture->Height(), num, den);
    // A source whose driver lists nothing (the test pattern): the one format it gives now.
    if (fVideoFormats.empty()) {
        TRSVideoFormat f;
        f.Format = tableName(fCapture->Format());
        f.MinWidth = f.MaxWidth = f.BitmapWidth = fFrameWidth;
        f.MinHeight = f.MaxHeight = f.BitmapHeight = fFrameHeight;
        fVideoFormats.push_back(f);
    }
    return true;
}

// True also when there is nothing to do: no known container, preview mode, or a writer still open.
// The last case is a capture resumed after Pause, which goes on in the same file; after Stop a new
// file is begun.
bool TRSDirectShow::StartOutput() {
    const std::string container = OutputContainer(FileOutput);
    if (container.empty() || fWriter || CaptureMode == TRSDSCapturemode::rsdscPreview)
        return true;
    // Without a codec the frames go in as they are, as the system's capture writes them.
    const std::string codec =
        fCurVideoCodec >= 0 ? VideoCodecs()[static_cast<size_t>(fCurVideoCodec)] : std::string("DIB ");
    auto save = std::make_unique<TSafeSaveFile>();
    if (!BeginSafeSave(FileOutput, *save)) {
        fLastError = "Cannot create the capture file: " + FileOutput;
        return false;
    }
    auto writer = std::make_unique<TAviWriter>();
    // Without a valid frame rate the writer is not even asked, and the result takes the same
    // failure path as a refused codec.
    const TAviWriteResult r =
        fRateNum > 0 && fRateDen > 0
            ? writer->Create(save->Handle, codec, fRateNum, fRateDen, fFrameWidth, fFrameHeight, container,
                             fCurVideoCodec >= 0 ? fVideoCodecQuality : -1)
            : TAviWriteResult::Unsupported;
    // The save is not yet in fOutput here, so FinishOutput would not see it: this path and the one
    // for the sound must drop the new file and close its handle themselves.
    if (r != TAviWriteResult::OK) {
        AbandonSafeSave(*save);
        ::close(save->Handle);
        fLastError = "The capture file cannot be written with the codec " + codec;
        return false;
    }
    // The sound goes in through the selected audio codec; without one as 16-bit PCM.
    const std::string soundCodec =
        fCurAudioCodec >= 0 ? AudioCodecs()[static_cast<size_t>(fCurAudioCodec)] : std::string();
    if (fSound && !writer->AddSound(fSound->SampleRate(), fSound->Channels(), soundCodec)) {
        AbandonSafeSave(*save);
        ::close(save->Handle);
        fLastError = "The capture file cannot take the sound of the audio input";
        if (!soundCodec.empty())
            fLastError += " with the codec " + soundCodec;
        return false;
    }
    fSoundWritten = 0;
    // Both members are set together after the last step that can fail, so a set fWriter implies a
    // set fOutput. FinishOutput relies on that.
    fOutput = std::move(save);
    fWriter = std::move(writer);
    return true;
}

// False means that writing failed, which CaptureLoop treats as the end of the capture. No sound
// input, no writer or no rate counts as success.
bool TRSDirectShow::WriteSoundUpTo(int64_t Frames) {
    if (!fSound || !fWriter || fRateNum <= 0 || fRateDen <= 0)
        return true;
    // The sound is read as far as the pictures written reach (also when a stop was asked
    // meanwhile, so the file ends with both): a live source gives it at its own pace, within
    // a frame's time, the test tone as fast as it is asked.
    const int64_t want = Frames * fRateDen * fSound->SampleRate() / fRateNum;
    std::vector<int16_t> block;
    // The target counts sound frames from the start of the file: 30 pictures at 30000/1001 with
    // 48000 Hz give 48048. Since it is formed from the total each time, rounding does not add up,
    // and a block that goes past it means less to read at the next picture.
    while (fSoundWritten < want) {
        int64_t time = 0;
        if (!fSound->ReadBlock(block, time))
            return true; // a source that ended or failed adds no more sound
        // A block holds the channels interleaved: 960 values in two channels are 480 frames.
        const auto frames = static_cast<int32_t>(block.size() / static_cast<size_t>(fSound->Channels()));
        if (!fWriter->WriteSound(block.data(), frames))
            return false;
        fSoundWritten += frames;
    }
    return true;
}

// Does nothing without a writer, so Stop followed by Reset finishes the file once. The capture
// thread must have ended, as it uses the same writer.
void TRSDirectShow::FinishOutput() {
    if (!fWriter)
        return;
    // A capture whose writing failed keeps the earlier file: the new one is dropped whole.
    const bool failed = fCaptureEvent.load() == EC_ERRORABORT;
    const int r = failed ? -1 : fWriter->Finish();
    // The new file takes its name only if the writer could finish it; the order of the condition
    // keeps an incomplete file from replacing the earlier one.
    if (r == 0 && FinishSafeSave(*fOutput) == 0)
        fFramesWritten = fWriter->FramesWritten();
    else {
        if (r != 0)
            AbandonSafeSave(*fOutput); // a failed finish has removed the temporary file itself
        fLastError = "The capture file could not be written: " + FileOutput;
    }
    ::close(fOutput->Handle);
    fWriter.reset();
    fOutput.reset();
}

// The body of the capture thread: a frame is read, written to the file with the sound belonging to
// it, published as the newest frame and then announced. It ends on a stop request, a lost device
// or a failed write.
void TRSDirectShow::CaptureLoop(bool Frames) {
    // Runs only between StartNotices and StopNotices: what it reads besides the atomics and
    // the newest frame (taken under fFrameLock) is not changed meanwhile.
    const int32_t w = fFrameWidth, h = fFrameHeight;
    const ptrdiff_t pitch = ptrdiff_t{w} * 3;
    std::vector<uint8_t> rows;
    TMediaFrame frame;
    // Gives ReadFrame the place for its rows. A frame of another size is refused, because the
    // buffers and the file are laid out for the size taken at connection.
    frame.Place = [&](int32_t W, int32_t H, uint8_t*& Rows, ptrdiff_t& Stride) {
        if (W != w || H != h)
            return false;
        // Sized for each frame, since after the swap below rows is the former newest frame, which
        // is empty the first time.
        rows.resize(static_cast<size_t>(pitch) * static_cast<size_t>(h));
        Rows = rows.data();
        Stride = pitch;
        return true;
    };
    while (!fCaptureStop.load()) {
        int64_t time = 0;
        if (!fCapture->ReadFrame(frame, time)) {
            // A read that fails after a stop request is the interruption asked for, so no event is
            // raised for it.
            if (!fCaptureStop.load()) {
                // The event stays set until the object is reset, and Run refuses to start the
                // capture while it is.
                fCaptureEvent = EC_DEVICE_LOST;
                if (fEventMessage != 0)
                    PostNoticeTo(fNotifyWindow, fEventMessage, fObjectNumber);
            }
            return;
        }
        // The file comes before publishing, because the swap below takes the pixels out of rows.
        if (fWriter) {
            if (!fWriter->WriteFrame(rows.data(), pitch, TAviFrameKind::BGR24, nullptr) ||
                !WriteSoundUpTo(fWriter->FramesWritten())) {
                fCaptureEvent = EC_ERRORABORT;
                if (fEventMessage != 0)
                    PostNoticeTo(fNotifyWindow, fEventMessage, fObjectNumber);
                return;
            }
            fFramesWritten = fWriter->FramesWritten();
        }
        {
            std::lock_guard l(fFrameLock);
            // Swapping instead of copying keeps the lock short, and the two buffers take turns.
            std::swap(rows, fNewestFrame);
            fNewestTime = time;
            ++fNewestSerial;
        }
        ++fFramesCaptured;
        // A frame that is not accepted for notice is still captured, written and published; just
        // the message is left out.
        if (Frames && AcceptNextFrame())
            PostNoticeTo(fNotifyWindow, fNewFrameMessage, fObjectNumber);
    }
}

// The start of a frame, rounded to the nearest unit: at 30000/1001 frame 1 begins at 333667 and
// frame 2 at 667333. Long double keeps the product from overflowing 64 bits. Without a rate it is
// 0, and callers test FrameTime(1) for that.
int64_t TRSDirectShow::FrameTime(int64_t Index) const {
    const int64_t num = fRateNum, den = fRateDen;
    if (num <= 0 || den <= 0)
        return 0;
    const long double t = static_cast<long double>(Index) * den * kUnitsPerSecond / num;
    return static_cast<int64_t>(std::llround(t));
}

// The frame on show at Time, from 0 to the last one, also for a time past the end. The check of
// FrameTime(1) is needed for the second loop too, which would not end if all frame times were 0.
int64_t TRSDirectShow::FrameAt(int64_t Time) const {
    const int64_t count = fFrameCount;
    if (count <= 0 || FrameTime(1) <= 0 || Time <= 0)
        return 0;
    const int64_t num = fRateNum, den = fRateDen;
    int64_t n = static_cast<int64_t>(static_cast<long double>(Time) * num /
                                     (static_cast<long double>(den) * kUnitsPerSecond));
    // The estimate is corrected against the rounded frame times it must agree with.
    while (n > 0 && FrameTime(n) > Time)
        --n;
    // Example at 30000/1001: for 667333 the estimate is 1.999999 and truncates to 1, but frame 2
    // begins at exactly 667333, so n becomes 2. Without this step, seeking to a frame's own time
    // could show the frame before.
    while (FrameTime(n + 1) <= Time)
        ++n;
    return std::min(n, count - 1);
}

// The end of the last frame, not its start: 300 frames at 30/1 last 100000000 units, which is 10
// seconds.
int64_t TRSDirectShow::MediaDuration() const {
    return FrameTime(fFrameCount);
}

// While running, the clock time since fRunStart is scaled by the rate and added to fBasePos: from
// 2 s, three seconds at rate 2 give 8 s. Otherwise fBasePos alone counts. The result stays within
// the file, so at the end it rests at the duration although the state is still running.
int64_t TRSDirectShow::MediaTime() const {
    if (!fFile)
        return 0;
    int64_t t = fBasePos;
    if (fState == TRSDirectShowState::gsRunning) {
        const long double moved = static_cast<long double>(Clock() - fRunStart) * fRate;
        t += static_cast<int64_t>(std::max<long double>(0, moved));
    }
    return std::clamp<int64_t>(t, 0, MediaDuration());
}

// Starts or resumes; a call while already running succeeds without restarting anything. rsdsBusy
// means the capture device is still held elsewhere and a later call may succeed.
TRSDSRunResult TRSDirectShow::Run() {
    fEndOfStream = false;
    if (!Connected())
        return TRSDSRunResult::rsdsError;
    if (fCaptureWaiting) {
        // The device was held when the graph was built: it is asked for again now.
        if (!ConnectCapture())
            return TRSDSRunResult::rsdsError;
        if (fCaptureWaiting)
            return TRSDSRunResult::rsdsBusy;
    }
    if (Capturing() && fState != TRSDirectShowState::gsRunning) {
        // A capture that ended with an event is not resumed; it has to be connected again.
        if (fCaptureEvent.load() != 0 || !StartOutput())
            return TRSDSRunResult::rsdsError;
        // The state has to change before StartNotices, which starts no thread unless it finds
        // gsRunning.
        fState = TRSDirectShowState::gsRunning;
        StartNotices();
        return TRSDSRunResult::rsdsSuccess;
    }
    if (fState != TRSDirectShowState::gsRunning) {
        // Playing time counts from here, while fBasePos keeps the position reached before.
        fRunStart = Clock();
        fState = TRSDirectShowState::gsRunning;
        StartNotices();
    }
    return TRSDSRunResult::rsdsSuccess;
}

// Ends a capture and completes its file, after the thread that writes it has been joined. A file
// being played keeps its position; it is not rewound.
void TRSDirectShow::Stop() {
    if (Capturing()) {
        StopNotices();
        FinishOutput();
        fState = TRSDirectShowState::gsStopped;
        return;
    }
    if (!fFile)
        return;
    StopNotices();
    // Taken before the state changes, because MediaTime adds the time since fRunStart only in the
    // running state; the other way round the progress of this run would be lost.
    fBasePos = MediaTime();
    fState = TRSDirectShowState::gsStopped;
}

// Unlike Stop, this leaves the capture's writer open, so the next Run adds to the same file.
void TRSDirectShow::Pause() {
    if (Capturing()) {
        StopNotices();
        fState = TRSDirectShowState::gsPaused;
        return;
    }
    if (!fFile)
        return;
    StopNotices();
    fBasePos = MediaTime();
    fState = TRSDirectShowState::gsPaused;
}

TRSDirectShowState TRSDirectShow::State() const {
    return Connected() ? fState : TRSDirectShowState::gsStopped;
}

double TRSDirectShow::Rate() const {
    return fFile ? fRate : 0;
}

// Needs a file and a finite rate above 0; the negated comparison also rejects NaN.
void TRSDirectShow::SetRate(double Value) {
    if (!fFile || !(Value > 0) || !std::isfinite(Value))
        return;
    StopNotices();
    // The position is settled at the old rate and the clock restarted before the new rate counts.
    // Otherwise ten seconds played at rate 1 would turn into twenty on a change to rate 2.
    fBasePos = MediaTime();
    fRunStart = Clock();
    fRate = Value;
    if (fState == TRSDirectShowState::gsRunning)
        StartNotices();
}

void TRSDirectShow::SetTimeFormat(TRSTimeFormat Value) {
    if (Connected() && (Value == TRSTimeFormat::tfFrame || Value == TRSTimeFormat::tfTime))
        fTimeFormat = Value;
}

TRSTimeFormat TRSDirectShow::TimeFormat() const {
    return Connected() ? fTimeFormat : TRSTimeFormat::tfNone;
}

// tfNone stands for the current format. In frames, a time at or past the end gives the frame count
// rather than the last index, so Duration answers 300 for 300 frames. Other formats give 0.
int64_t TRSDirectShow::ToFormat(int64_t Time, TRSTimeFormat Format) const {
    if (Format == TRSTimeFormat::tfNone)
        Format = fTimeFormat;
    if (Format == TRSTimeFormat::tfTime)
        return Time;
    if (Format == TRSTimeFormat::tfFrame)
        return Time >= MediaDuration() ? fFrameCount : FrameAt(Time);
    return 0;
}

// The counterpart of ToFormat. A frame number is limited to 0 up to the frame count, and the count
// itself maps to the end of the file.
int64_t TRSDirectShow::FromFormat(int64_t Value, TRSTimeFormat Format) const {
    if (Format == TRSTimeFormat::tfNone)
        Format = fTimeFormat;
    if (Format == TRSTimeFormat::tfTime)
        return Value;
    if (Format == TRSTimeFormat::tfFrame)
        return FrameTime(std::clamp<int64_t>(Value, 0, fFrameCount));
    return 0;
}

int64_t TRSDirectShow::Duration() const {
    return fFile ? ToFormat(MediaDuration(), fTimeFormat) : 0;
}

int64_t TRSDirectShow::Position() const {
    if (Capturing()) {
        // A capture's position is its newest frame: its time stamp, or the frames so far.
        if (fTimeFormat == TRSTimeFormat::tfFrame)
            return fFramesCaptured.load();
        std::lock_guard l(const_cast<std::mutex&>(fFrameLock));
        // Before the first frame the time stamp is -1, which is reported as 0.
        return std::max<int64_t>(fNewestTime, 0);
    }
    return fFile ? ToFormat(MediaTime(), fTimeFormat) : 0;
}

// Has no effect on a capture. The value is read in the current time format and limited to the
// file.
void TRSDirectShow::SetPosition(int64_t Value) {
    if (!fFile)
        return;
    StopNotices();
    fBasePos = std::clamp<int64_t>(FromFormat(Value, fTimeFormat), 0, MediaDuration());
    fRunStart = Clock();
    // The end may be reported again after a seek. Starting the threads anew also makes NoticeLoop
    // forget what it has told and SoundLoop begin at the new position.
    fCompleteTold = false;
    if (fState == TRSDirectShowState::gsRunning)
        StartNotices();
}

// Converts by way of time: frame 30 at 30/1 becomes 10000000. Without a file, or with a format
// other than frames and time, the answer is 0.
int64_t TRSDirectShow::ConvertTimeFormat(int64_t Source, TRSTimeFormat SourceFormat,
                                         TRSTimeFormat TargetFormat) const {
    if (!fFile)
        return 0;
    const auto offered = [this](TRSTimeFormat F) {
        F = F == TRSTimeFormat::tfNone ? fTimeFormat : F;
        return F == TRSTimeFormat::tfFrame || F == TRSTimeFormat::tfTime;
    };
    if (!offered(SourceFormat) || !offered(TargetFormat))
        return 0;
    return ToFormat(FromFormat(Source, SourceFormat), TargetFormat);
}

// Moves forward by whole frames, stops at the last one and leaves playback paused, whatever the
// state was before. The new position is the exact start of the frame.
bool TRSDirectShow::Step(int32_t Frames) {
    if (!fFile || Frames <= 0 || FrameTime(1) <= 0)
        return false;
    StopNotices();
    const int64_t target = std::min(FrameAt(MediaTime()) + Frames, fFrameCount - 1);
    fBasePos = FrameTime(target);
    fState = TRSDirectShowState::gsPaused;
    return true;
}

int64_t TRSDirectShow::GetAverageTimePerFrame() {
    if (!Connected())
        return 0;
    // A known rate answers at once. A capture without one answers 0 here, so that it is not run
    // and paused just for a measurement.
    if (const int64_t t = FrameTime(1); t > 0 || Capturing())
        return t;
    // Mended: the position is watched for about two seconds at most, not without end.
    const TRSTimeFormat saved = fTimeFormat;
    fTimeFormat = TRSTimeFormat::tfTime;
    Run();
    const int64_t deadline = Clock() + 2 * kUnitsPerSecond;
    int64_t first = 0, result = 0;
    while (Clock() < deadline) {
        const int64_t p = Position();
        if (first == 0)
            first = p;
        else if (p != first) {
            result = p - first;
            break;
        }
        Wait(kUnitsPerSecond / 100);
    }
    Pause();
    fTimeFormat = saved;
    return result;
}

const TRSVideoFormat& TRSDirectShow::GetVideoFormats(int32_t I) const {
    if (I < 0 || I >= VideoFormatsCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(I) + ")");
    return fVideoFormats[static_cast<size_t>(I)];
}

// A width or height of 0 keeps the current size, and an empty format keeps the current format.
void TRSDirectShow::SetCurrentVideoFormat(int32_t Width, int32_t Height, const std::string& Format) {
    // A file's frame size is its own; only a capture's stream is configured, while stopped
    // (the source is opened again in the new format, or in the one before when it cannot
    // give that).
    if (!Capturing() || fState != TRSDirectShowState::gsStopped)
        return;
    const int32_t oldWidth = fCaptureWidth, oldHeight = fCaptureHeight;
    const std::string oldFormat = fCaptureFormat;
    if (Width != 0 && Height != 0) {
        fCaptureWidth = Width;
        fCaptureHeight = Height;
    }
    if (!Format.empty())
        fCaptureFormat = Format;
    // A new stream: its frames are counted afresh.
    const auto reopen = [this] {
        // The old capture is released first, because ConnectCapture opens the same device again.
        fCapture.reset();
        fVideoFormats.clear();
        fFramesCaptured = 0;
        fFramesWritten = 0;
        fGrabbedIndex = -1;
        std::lock_guard l(fFrameLock);
        fNewestFrame = {};
        fNewestTime = -1;
        fNewestSerial = 0;
    };
    reopen();
    fSampleTime = -1;
    if (ConnectCapture())
        return;
    // Kept aside because going back to the old format can set its own error; the caller is to see
    // why the new format failed.
    const std::string why = fLastError;
    fCaptureWidth = oldWidth;
    fCaptureHeight = oldHeight;
    fCaptureFormat = oldFormat;
    reopen();
    ConnectCapture();
    fLastError = why;
}

// A file gives its size, and that only with the grabber in use; the format is then left untouched.
// In the remaining cases none of the arguments change.
void TRSDirectShow::GetCurrentVideoFormat(int32_t& Width, int32_t& Height, std::string& Format) const {
    if (Capturing()) {
        Width = fFrameWidth;
        Height = fFrameHeight;
        Format = fVideoFormats.empty() ? std::string() : fVideoFormats.front().Format;
        return;
    }
    if (fFile && fGrabber) {
        Width = fFrameWidth;
        Height = fFrameHeight;
    }
}

// 0 marks a format the grabber cannot produce; GrabFrame then fails.
int32_t TRSDirectShow::GrabberBits() const {
    return fGrabberFormat == "RGB24" ? 24 : fGrabberFormat == "RGB32" ? 32 : 0;
}

size_t TRSDirectShow::GrabberRowBytes(int32_t Bits) const {
    // Bottom-up frame rows, 24-bit ones padded to a multiple of 4 bytes.
    const size_t w = static_cast<size_t>(fFrameWidth);
    // A frame 5 pixels wide takes 15 bytes padded to 16 at 24 bits, and 20 bytes at 32 bits.
    return Bits == 32 ? w * 4 : (w * 3 + 3) & ~size_t{3};
}

// Brings one frame into fSampleGrabberTempBuffer in the grabber's format. fGrabbedIndex remembers
// what the buffer holds, a frame index for a file or a serial number for a capture, so asking for
// the same frame again costs nothing. Index is ignored while capturing.
bool TRSDirectShow::GrabFrame(int64_t Index) {
    const int32_t bits = GrabberBits();
    if (bits == 0)
        return false;
    const size_t row = GrabberRowBytes(bits), h = static_cast<size_t>(fFrameHeight);
    if (Capturing()) {
        // The newest frame captured, into bottom-up rows of the grabber's format.
        std::lock_guard l(fFrameLock);
        const size_t w = static_cast<size_t>(fFrameWidth), pitch = w * 3;
        if (fNewestTime < 0 || fNewestFrame.size() != pitch * h)
            return false;
        if (fNewestSerial == fGrabbedIndex)
            return true;
        // The loops below write three bytes per pixel, so at 32 bits the fill value remains as the
        // fourth byte, 0xFF. At 24 bits the zeros remain in the row padding.
        fSampleGrabberTempBuffer.assign(row * h, bits == 32 ? 0xFF : 0);
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* src = fNewestFrame.data() + pitch * y;
            // Captured rows run from the top down, so they are turned over: with 480 rows, source
            // row 0 goes to row 479.
            uint8_t* dst = fSampleGrabberTempBuffer.data() + row * (h - 1 - y);
            if (bits == 24)
                std::memcpy(dst, src, pitch);
            else
                for (size_t x = 0; x < w; ++x)
                    std::memcpy(dst + x * 4, src + x * 3, 3);
        }
        fGrabbedIndex = fNewestSerial;
        fSampleTime = fNewestTime;
        return true;
    }
    if (Index == fGrabbedIndex)
        return true;
    // Forgotten before decoding, because a failed read may have overwritten part of the buffer,
    // which must then not pass for the old frame.
    fGrabbedIndex = -1;
    std::vector<uint8_t> rgb;
    TMediaFrame frame;
    // The decoder writes blue-first rows bottom-up: straight into the frame buffer at 24 bits,
    // into packed rows to widen at 32.
    frame.Place = [&](int32_t W, int32_t H, uint8_t*& Rows, ptrdiff_t& Stride) {
        if (W != fFrameWidth || H != fFrameHeight)
            return false;
        const size_t pitch = bits == 24 ? row : static_cast<size_t>(W) * 3;
        uint8_t* base;
        if (bits == 24) {
            fSampleGrabberTempBuffer.resize(row * h);
            base = fSampleGrabberTempBuffer.data();
        } else {
            rgb.resize(pitch * h);
            base = rgb.data();
        }
        // Decoding begins at the last row and steps backwards: with three rows of 16 bytes they go
        // to offsets 32, 16 and 0.
        Rows = base + pitch * (h - 1);
        Stride = -static_cast<ptrdiff_t>(pitch);
        return true;
    };
    if (fFrameWidth <= 0 || fFrameHeight <= 0 || !fFile->ReadFrame(Index, frame))
        return false;
    if (bits == 32) {
        fSampleGrabberTempBuffer.assign(row * h, 0xFF);
        const size_t pixels = static_cast<size_t>(fFrameWidth) * h;
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(&fSampleGrabberTempBuffer[i * 4], &rgb[i * 3], 3);
    }
    fGrabbedIndex = Index;
    return true;
}

// Turns bottom-up rows, the caller's or with a null Buffer those last grabbed, into a 24-bit
// bitmap of the frame's size. Needs a connection that has the grabber.
bool TRSDirectShow::BufferToTRSBitmap(const void* Buffer, size_t Len, TRSBitmap* DestBitmap) {
    if (!Connected() || !fGrabber || !DestBitmap || fFrameWidth <= 0 || fFrameHeight <= 0)
        return false;
    const int32_t bits = GrabberBits();
    const size_t row = GrabberRowBytes(bits == 0 ? 24 : bits),
                 frameBytes = row * static_cast<size_t>(fFrameHeight);
    const uint8_t* src = static_cast<const uint8_t*>(Buffer);
    // Mended: a caller's buffer shorter than the frame is refused before anything changes.
    if (src && bits != 0 && Len < frameBytes)
        return false;
    if (DestBitmap->Width() != fFrameWidth || DestBitmap->Height() != fFrameHeight ||
        DestBitmap->PixelFormat() != TRSPixelFormat::rs24RGB)
        if (!DestBitmap->Allocate(fFrameWidth, fFrameHeight, TRSPixelFormat::rs24RGB))
            return false;
    // Tested after the allocation on purpose: GetSample uses this path to size the bitmap for a
    // format that cannot be delivered.
    if (bits == 0)
        return false;
    if (!src) {
        // The size test keeps rows grabbed in another format from being read with the wrong row
        // length.
        if (fGrabbedIndex < 0 || fSampleGrabberTempBuffer.size() != frameBytes)
            return false;
        src = fSampleGrabberTempBuffer.data();
    }
    const int32_t bpp = bits / 8;
    for (int32_t y = 0; y < fFrameHeight; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * row;
        auto* d = static_cast<uint8_t*>(DestBitmap->GetScanLine(fFrameHeight - 1 - y));
        if (bpp == 3)
            std::memcpy(d, s, static_cast<size_t>(fFrameWidth) * 3);
        else
            for (int32_t x = 0; x < fFrameWidth; ++x)
                std::memcpy(d + x * 3, s + x * 4, 3);
    }
    return true;
}

// The picture at the current position, taken from the grabber if there is one and otherwise from
// the renderer. Without either it fails.
bool TRSDirectShow::GetSample(TRSBitmap* DestBitmap, bool Resample) {
    if (!Connected() || !DestBitmap || (!fGrabber && !RenderVideo))
        return false;
    const int64_t index = Capturing() ? -1 : FrameAt(MediaTime());
    if (fGrabber) {
        if (GrabFrame(index))
            return BufferToTRSBitmap(nullptr, 0, DestBitmap);
        // A format the grabber cannot give still sizes the bitmap to the frame.
        if (GrabberBits() == 0)
            BufferToTRSBitmap(nullptr, 0, DestBitmap);
        return false;
    }
    // The renderer's picture: the frame on show in 24 bits, as the view paints it; with
    // Resample it is brought back to the bitmap's size before (nearest pixel).
    const int32_t width = DestBitmap->Width(), height = DestBitmap->Height();
    // GrabFrame and BufferToTRSBitmap work from the grabber's fields, so these are set to 24 bits
    // for the two calls and restored whether or not they succeed.
    const std::string saved = fGrabberFormat;
    fGrabberFormat = "RGB24";
    fGrabber = true;
    const bool ok = GrabFrame(index) && BufferToTRSBitmap(nullptr, 0, DestBitmap);
    fGrabber = false;
    fGrabberFormat = saved;
    // The buffer now holds rows made for the renderer, so the next grab must not take them for its
    // own.
    fGrabbedIndex = -1;
    if (ok && Resample && width > 0 && height > 0 &&
        (width != DestBitmap->Width() || height != DestBitmap->Height()))
        DestBitmap->Resample(width, height, TResampleFilter::rfNone, false, false);
    return ok;
}

void TRSDirectShow::SetVideoRenderRect(const TRect& SrcRect, const TRect& DstRect) {
    if (RenderVideo && Connected()) {
        fRenderSrc = SrcRect;
        fRenderDst = DstRect;
    }
}

void TRSDirectShow::GetVideoRenderRect(TRect& SrcRect, TRect& DstRect) const {
    if (RenderVideo && Connected()) {
        SrcRect = fRenderSrc;
        DstRect = fRenderDst;
    }
}

void TRSDirectShow::GetVideoRenderNativeSize(int32_t& Width, int32_t& Height) const {
    if (RenderVideo && Connected()) {
        Width = fFrameWidth;
        Height = fFrameHeight;
    }
}

bool TRSDirectShow::RendersVideo() const {
    return RenderVideo && Connected() && fState != TRSDirectShowState::gsStopped;
}

// Rows receives 24-bit pixels from the top row down without padding, for a capture as for a file.
// False while stopped or before the first captured frame, with the arguments unchanged.
bool TRSDirectShow::RenderedFrame(int32_t& Width, int32_t& Height, std::vector<uint8_t>& Rows) {
    if (!RendersVideo())
        return false;
    if (Capturing()) {
        std::lock_guard l(fFrameLock);
        if (fNewestTime < 0)
            return false;
        Width = fFrameWidth;
        Height = fFrameHeight;
        Rows = fNewestFrame;
        return true;
    }
    TRSBitmap frame;
    // GetSample prefers the grabber, so it is switched off for the call and then restored.
    const bool grabber = fGrabber;
    fGrabber = false; // the renderer's own picture, whatever the grabber's format
    const bool ok = GetSample(&frame);
    fGrabber = grabber;
    if (!ok)
        return false;
    Width = frame.Width();
    Height = frame.Height();
    const size_t row = static_cast<size_t>(Width) * 3;
    Rows.resize(row * static_cast<size_t>(Height));
    for (int32_t y = 0; y < Height; ++y)
        std::memcpy(Rows.data() + row * static_cast<size_t>(y), frame.GetScanLine(y), row);
    return true;
}

// The threads read these three fields without a lock, so they are stopped for the change and
// started again if the state calls for it.
void TRSDirectShow::SetNotifyWindow(uintptr_t WindowHandle, int32_t NewFrameMessage, int32_t EventMessage) {
    StopNotices();
    fNotifyWindow = WindowHandle;
    fNewFrameMessage = NewFrameMessage;
    fEventMessage = EventMessage;
    StartNotices();
}

// Starts the threads the present state needs, after ending those of an earlier start. A capture
// has its own loop; a file gets sound and, if there is a window to tell, the notice loop.
void TRSDirectShow::StartNotices() {
    StopNotices();
    if (Capturing() && fState == TRSDirectShowState::gsRunning && fCaptureEvent.load() == 0) {
        // A capture runs on this thread whether or not anyone is told of its frames.
        fCaptureStop = false;
        const bool frames = fNotifyWindow != 0 && fNewFrameMessage != 0 && (fGrabber || RenderVideo);
        fNoticeThread = std::thread([this, frames] { CaptureLoop(frames); });
        return;
    }
    // Comes before the window test, so a file's sound plays even if no window is to be told of
    // frames.
    StartSound();
    if (fNotifyWindow == 0 || !fFile || fState != TRSDirectShowState::gsRunning)
        return;
    {
        std::lock_guard l(fNoticeLock);
        fNoticeStop = false;
    }
    // What is told is fixed for the run: settings changed meanwhile count from the next start.
    const bool frames = fNewFrameMessage != 0 && (fGrabber || RenderVideo);
    fNoticeThread = std::thread([this, frames] { NoticeLoop(frames); });
}

// Sound is played at normal speed only; at another rate the file plays silently.
void TRSDirectShow::StartSound() {
    StopSound();
    if (!RenderAudio || !fFile || fState != TRSDirectShowState::gsRunning || fRate != 1.0)
        return;
    fSoundStop = false;
    // The file name and the starting position are copied into the thread, so it does not read
    // members that may change later.
    fSoundThread = std::thread([this, file = FileInput, from = MediaTime()] { SoundLoop(file, from); });
}

void TRSDirectShow::StopSound() {
    if (!fSoundThread.joinable())
        return;
    fSoundStop = true;
    fSoundThread.join();
}

// Plays the file's sound through a reader of its own, apart from the one that decodes the
// pictures. Any failure ends the thread quietly while the pictures go on.
void TRSDirectShow::SoundLoop(std::string FileName, int64_t From) {
    TMediaAudio sound;
    sound.Interrupt = [this] { return fSoundStop.load(); };
    if (!sound.Open(FileName) || (From > 0 && !sound.Seek(From)))
        return;
    const int32_t rate = sound.SampleRate(), channels = sound.Channels();
    TSoundOutput out;
    if (!out.Open(rate, channels))
        return;
    std::vector<int16_t> block;
    int64_t time = 0;
    while (!fSoundStop.load() && sound.ReadBlock(block, time)) {
        // A seek lands at or before From: the samples before it are not played.
        int64_t skip = 0;
        // Example: with From at 10000000, a block at 9900000 and 48000 Hz, 100000 units are 480
        // frames to leave out. The limit is the block's length, so a block entirely before From
        // plays nothing.
        if (time < From)
            skip = std::min<int64_t>((From - time) * rate / 10000000,
                                     static_cast<int64_t>(block.size()) / channels);
        const auto frames = static_cast<int32_t>(static_cast<int64_t>(block.size()) / channels - skip);
        if (frames > 0 && !out.Write(block.data() + skip * channels, frames))
            return;
    }
}

// When this returns, no worker thread is running, which is what lets the callers change the
// playing state. As it joins the threads, it must not be called from one of them.
void TRSDirectShow::StopNotices() {
    StopSound();
    if (!fNoticeThread.joinable())
        return;
    fCaptureStop = true; // a capture waiting for its device gives up at once
    {
        // Set under the lock, so the change cannot fall between NoticeLoop's test of the flag and
        // its wait, where the wake-up would be missed.
        std::lock_guard l(fNoticeLock);
        fNoticeStop = true;
    }
    fNoticeWake.notify_all();
    fNoticeThread.join();
}

void TRSDirectShow::NoticeLoop(bool Frames) {
    // Runs only between StartNotices and StopNotices, while the playing state it reads is not
    // changed (every change stops this thread first).
    const int64_t duration = MediaDuration();
    // No frame has index -1, so the frame on show at the start is announced as well.
    int64_t told = -1;
    bool endTold = false;
    std::unique_lock l(fNoticeLock);
    while (!fNoticeStop) {
        const int64_t t = MediaTime(), index = FrameAt(t);
        // told moves on only when the frame was accepted, so a refused one is offered again in the
        // next round.
        if (Frames && index != told && AcceptNextFrame()) {
            PostNoticeTo(fNotifyWindow, fNewFrameMessage, fObjectNumber);
            told = index;
        }
        if (t >= duration && !endTold) {
            if (fEventMessage != 0)
                PostNoticeTo(fNotifyWindow, fEventMessage, fObjectNumber);
            endTold = true;
        }
        // Until the next frame is due (a frame not taken is asked for again soon).
        int64_t ticks =
            endTold ? kUnitsPerSecond : static_cast<int64_t>((FrameTime(index + 1) - t) / fRate) + 1;
        // A frame still to be told shortens the wait to 10 ms at most.
        if (Frames && index != told)
            ticks = std::min<int64_t>(ticks, kUnitsPerSecond / 100);
        // At least 1 ms keeps the loop from spinning at high rates, and at most one second bounds
        // the sleep. The wait releases the lock, so StopNotices can set its flag and end it early.
        ticks = std::clamp<int64_t>(ticks, kUnitsPerSecond / 1000, kUnitsPerSecond);
        fNoticeWake.wait_for(l, std::chrono::nanoseconds(ticks * 100), [this] { return fNoticeStop; });
    }
}

// Hands out an event once, then answers false until a seek or a reset. A capture reports the lost
// device or failed write its thread recorded. For a file the end is worked out here from the
// position, and only while it is running.
bool TRSDirectShow::GetEventCode(int32_t& Event) {
    if (Capturing()) {
        if (fCompleteTold || fCaptureEvent.load() == 0)
            return false;
        fCompleteTold = true;
        Event = fCaptureEvent.load();
        return true;
    }
    if (!fFile || fCompleteTold || fState != TRSDirectShowState::gsRunning || MediaTime() < MediaDuration())
        return false;
    fCompleteTold = true;
    Event = EC_COMPLETE;
    return true;
}

} // namespace rs
