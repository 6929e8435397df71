// The source reader over media files: the platform's video reader delivers each frame's
// pixels straight into the sample's buffer.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "mediafile.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rsmmf.h"
#include "rsutils_sys.h"
#include "sysutils.h"

namespace rs {

// Counts in units of 100 ns, the same as sample time stamps, so Run can subtract one from the
// other: 1 ms is 1,000,000 ns and gives 10,000. A steady clock keeps the pacing even when the
// system time is set.
int64_t SteadyClockTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

TRSMediaFoundationSourceReader::TRSMediaFoundationSourceReader() {
    // Run asks Clock for the time and not the function itself, so another time source can be put
    // here. It has to count in the same 100 ns units.
    Clock = SteadyClockTicks;
    m_objectNumber = RegisterVideoObject(this);
}

// The thread is ended first, because it works on this object's members. The number is given back
// last.
TRSMediaFoundationSourceReader::~TRSMediaFoundationSourceReader() {
    PauseCapture();
    Flush();
    UnregisterVideoObject(m_objectNumber);
}

TRSMediaFoundationReaderWindowNotifyReceiver::TRSMediaFoundationReaderWindowNotifyReceiver(uintptr_t Handle,
                                                                                           int32_t Message)
    : m_handle(Handle), m_message(Message) {}

// Runs on the reader's thread inside Notify, with m_lock held. The notice carries just the
// reader's number and the kind of event, not the sample, whose pointer is good for the length of
// the call only.
void TRSMediaFoundationReaderWindowNotifyReceiver::ReceiveNotify(TObject* Sender,
                                                                 TRSMediaFountationNotifyType NotifyType,
                                                                 uint32_t, uint32_t, int64_t,
                                                                 const TRSMFReceivedSample* Sample) {
    // A sender of another class gives null here, and then nothing is posted.
    const auto* reader = dynamic_cast<const TRSMediaFoundationSourceReader*>(Sender);
    // Sound frames the reader drops are not told to the window.
    if (reader && reader->DiscardAudioSamples() && NotifyType == TRSMediaFountationNotifyType::rsmfnFRAME &&
        Sample && Sample->StreamType == "Audio")
        return;
    // Number 0 counts as no number: a window could not tell which reader had spoken.
    if (reader && reader->ObjectNumber() != 0)
        PostNoticeTo(m_handle, m_message,
                     PackReaderNotice(reader->ObjectNumber(), static_cast<uint8_t>(NotifyType)));
}

// Takes the reader back to having no input. The pause has to come first, since the thread uses
// m_file, m_capture and m_audio without the lock. The per-stream lists are emptied together
// because one stream index serves them all. Receivers, the video processor and the device list are
// kept for the next input.
void TRSMediaFoundationSourceReader::Release() {
    PauseCapture();
    Flush();
    m_file.reset();
    m_capture.reset();
    m_captureId.clear();
    m_streams.clear();
    m_selectedMediaType.clear();
    m_nativeTypes.clear();
    m_currentTypes.clear();
    m_streamSelected.clear();
    m_audio.reset();
    m_audioNext.reset();
    m_audioInterrupted = false;
    m_soundId.clear();
    m_fileName.clear();
    m_paced = false;
    m_duration = 0;
    m_nextFrame = 0;
}

// Frame Index starts Index * den / num seconds into the stream. At 30000/1001, frame 1 gives
// (10,010,000,000 + 15,000) / 30,000 = 333,667. Each time is worked out from the index and not by
// adding up durations, so rounding errors do not pile up. Without an input or a known rate the
// result is 0.
int64_t TRSMediaFoundationSourceReader::FrameTime(int64_t Index) const {
    const int64_t num = m_file ? m_file->RateNum() : m_capture ? m_capture->RateNum() : 0;
    const int64_t den = m_file ? m_file->RateDen() : m_capture ? m_capture->RateDen() : 0;
    if (num <= 0 || den <= 0)
        return 0;
    // Rounded to the nearest 100 ns; the product stays far below 2^63 for any frame count.
    return (Index * den * 10000000 + num / 2) / num;
}

// The old input goes before the new one is tried, so a failed open leaves the reader with none.
// Video is described before sound because the rest of the class counts on video being stream 0 and
// sound stream 1. A file whose sound cannot be opened still succeeds, with one stream.
bool TRSMediaFoundationSourceReader::SetFileInput(const std::string& FileName) {
    Release();
    auto file = std::make_unique<TMediaReader>();
    if (!file->Open(FileName))
        return false;
    m_file = std::move(file);
    DescribeStream(m_file->Width(), m_file->Height(), m_file->RateNum(), m_file->RateDen(),
                   m_file->Rotation());
    // The time of the frame just past the last one is where the last one ends, hence the length of
    // the whole.
    m_duration = FrameTime(m_file->FrameCount());
    m_fileName = FileName;
    auto audio = NewAudio();
    if (audio->Open(FileName))
        AddAudioStream(std::move(audio));
    return true;
}

// The callback holds this reader's address, so the audio object must not outlive it. It reads an
// atomic flag without m_lock, which lets PauseCapture break off a read while the thread is inside
// it.
std::unique_ptr<TMediaAudio> TRSMediaFoundationSourceReader::NewAudio() {
    auto audio = std::make_unique<TMediaAudio>();
    audio->Interrupt = [this] { return m_interruptRead.load(); };
    return audio;
}

// m_soundId stays set only while the device's sound is open. StopCapture takes it as the sign that
// there is a sound device to open again, so it is cleared when opening fails.
void TRSMediaFoundationSourceReader::OpenDeviceSound() {
    m_soundId = SoundCaptureDeviceOf(m_captureId);
    if (m_soundId.empty())
        return;
    auto audio = NewAudio();
    if (audio->OpenCapture(m_soundId))
        AddAudioStream(std::move(audio));
    else
        m_soundId.clear();
}

// The block alignment is one 16-bit value per channel: stereo at 48,000 Hz gives 4 bytes a block
// and 192,000 bytes a second.
void TRSMediaFoundationSourceReader::AddAudioStream(std::unique_ptr<TMediaAudio> Audio) {
    const auto rate = static_cast<uint32_t>(Audio->SampleRate()),
               channels = static_cast<uint32_t>(Audio->Channels());
    auto type = std::make_shared<TRSMediaType>();
    type->MajorType = TRSMFMajorType::mtAudio;
    type->SubType = MFSubTypeFromName("PCM");
    type->Compressed = 0;
    type->AllSamplesIndependent = 1;
    type->AudioNumChannels = channels;
    type->AudioSamplesPerSecond = rate;
    type->AudioBitsPerSample = 16;
    type->AudioBlockAlignment = channels * 2;
    type->AudioAvgBytesPerSecond = rate * channels * 2;
    // The stream has to be in the lists before the first ReadAudio, which looks its type up as
    // stream 1.
    AddStream(type);
    m_audio = std::move(Audio);
    // One block is kept read ahead, so that ReadNext can compare its start with the next video
    // frame and decide which goes first.
    m_audioNext = ReadAudio();
}

// The rotation is only stated in the type. The frames stay turned as stored until a video
// processor puts them upright.
void TRSMediaFoundationSourceReader::DescribeStream(int32_t Width, int32_t Height, int32_t RateNum,
                                                    int32_t RateDen, int32_t Rotation) {
    // One stream, "Video", whose one native type is RGB24 of the input's size and rate.
    auto type = std::make_shared<TRSMediaType>();
    type->MajorType = TRSMFMajorType::mtVideo;
    type->SubType = MFSubTypeFromName("RGB24");
    // Width goes in the upper 32 bits and height in the lower, which is how Process and
    // DecodeSample take them apart again.
    type->FrameSize = PackHalves(static_cast<uint32_t>(Width), static_cast<uint32_t>(Height));
    // Rows are packed with no padding, the first row on top: a width of 641 gives 1923 bytes, not
    // rounded up to a multiple of four.
    type->DefaultStride = Width * 3;
    type->Compressed = 0;
    type->AllSamplesIndependent = 1;
    if (RateNum > 0 && RateDen > 0)
        type->FrameRate = PackHalves(static_cast<uint32_t>(RateNum), static_cast<uint32_t>(RateDen));
    if (Rotation != 0)
        type->VideoRotation = static_cast<uint32_t>(Rotation);
    AddStream(type);
}

// The lists grow together so that one index fits them all. The native and the current entry start
// as the same object, which is never altered afterwards: ApplyType puts a new object in the
// current list instead.
void TRSMediaFoundationSourceReader::AddStream(std::shared_ptr<TRSMediaType> Type) {
    m_nativeTypes.push_back(Type);
    m_currentTypes.push_back(Type);
    m_streamSelected.push_back(true);
    m_streams.emplace_back();
    m_streams.back().push_back(DescribeMediaType(Type.get()));
}

// Hands out a shared pointer taken under the lock, so the caller's type stays alive and unchanged
// while another thread selects a different one. A stream that is not there gives null.
std::shared_ptr<const TRSMediaType> TRSMediaFoundationSourceReader::CurrentType(size_t Stream) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return Stream < m_currentTypes.size() ? m_currentTypes[Stream] : nullptr;
}

// Expects the capture to be paused and m_audio to be set. If no sound is left at Position,
// m_audioNext stays empty and the reads go on with video alone.
void TRSMediaFoundationSourceReader::OpenAudio(int64_t Position) {
    m_audioNext.reset();
    // The stream goes to the nearest point before Position it can be decoded from; one that
    // cannot be positioned is read again from its start.
    if (!m_audio->Seek(Position) && !m_audio->Open(m_fileName))
        return;
    // The block on show at Position comes first.
    while (auto b = ReadAudio()) {
        // A block that ends exactly at Position is passed over. With blocks of 200,000 and
        // Position 500,000, those ending at 200,000 and 400,000 are dropped and the one from
        // 400,000 to 600,000 is kept.
        if (b->TimeStamp + b->Duration > Position) {
            m_audioNext = std::move(b);
            return;
        }
    }
}

// Null means the end, a failure or a read broken off by a pause. Only the last sets
// m_audioInterrupted, by which ReadNext knows to try again instead of taking the sound as
// finished.
std::unique_ptr<TRSMFReceivedSample> TRSMediaFoundationSourceReader::ReadAudio() {
    std::vector<int16_t> block;
    int64_t time = 0;
    m_audioInterrupted = false;
    if (!m_audio || !m_audio->ReadBlock(block, time)) {
        m_audioInterrupted = m_audio && !m_audio->Ended() && m_interruptRead.load();
        return nullptr;
    }
    auto s = std::make_unique<TRSMFReceivedSample>();
    s->StreamIndex = 1;
    s->MediaType = CurrentType(1);
    s->StreamType = MediaTypeMajorTypeName(s->MediaType.get());
    s->TimeStamp = time;
    // The block holds the channels' values in turn, so 2048 values in stereo are 1024 frames, and
    // at 48,000 Hz those last 213,333 units. The floor of 1 keeps a missing channel count or rate
    // from dividing by zero.
    const size_t frames = block.size() / static_cast<size_t>(std::max(1, m_audio->Channels()));
    s->Duration = static_cast<int64_t>(frames) * 10000000 / std::max(1, m_audio->SampleRate());
    std::vector<uint8_t> bytes(block.size() * 2);
    // Each value is written low byte first whatever the machine's own order: -2 is 0xFFFE and
    // becomes FE FF. Going through the unsigned type keeps the shift free of the sign.
    for (size_t i = 0; i < block.size(); ++i) {
        const auto v = static_cast<uint16_t>(block[i]);
        bytes[i * 2] = static_cast<uint8_t>(v & 0xFF);
        bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    s->Buffers.push_back(std::move(bytes));
    return s;
}

// Turns a file address into a path, or gives an empty string for one it does not take, such as an
// address that names a host other than localhost.
std::string FileAddressPath(const std::string& URL) {
    std::string rest;
    // The prefix is 17 characters long and 16 are cut, so the path keeps its leading slash. The
    // two forms below do the same with 7 of 8 and 5 of 6.
    if (URL.rfind("file://localhost/", 0) == 0)
        rest = URL.substr(16);
    else if (URL.rfind("file:///", 0) == 0)
        rest = URL.substr(7);
    else if (URL.rfind("file:/", 0) == 0 && URL.rfind("file://", 0) != 0)
        rest = URL.substr(5);
    else
        return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Both digits must lie inside the string. The second is looked at only when the first
            // was good, so a "%" near the end never reads past it. "%20" gives 2 * 16 + 0 = 32, a
            // space; a bad escape refuses the whole address.
            const int hi = i + 2 < rest.size() ? HexDigitValue(rest[i + 1]) : -1;
            const int lo = hi >= 0 ? HexDigitValue(rest[i + 2]) : -1;
            if (lo < 0)
                return {};
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else
            path += rest[i];
    }
    // An escaped zero byte is refused, since code that takes the path as a C string would stop
    // there and open a different name.
    return path.find('\0') == std::string::npos ? path : std::string();
}

namespace {

// Only a to z are folded, whatever the locale; other bytes must match exactly. The lengths are
// compared first because std::equal reads as many characters of B as A has.
bool SameIgnoringAsciiCase(const std::string& A, const std::string& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? a - 32 : a) == (b >= 'a' && b <= 'z' ? b - 32 : b);
           });
}

} // namespace

// An address starting with "file:" is read as a local file and anything else as a network stream.
// In both cases the previous input is gone afterwards, even when this returns false.
bool TRSMediaFoundationSourceReader::SetURLInput(const std::string& URL) {
    if (URL.rfind("file:", 0) == 0) {
        const std::string path = FileAddressPath(URL);
        if (path.empty()) {
            Release();
            return false;
        }
        return SetFileInput(path);
    }
    Release();
    auto capture = std::make_unique<TVideoCapture>();
    capture->Interrupt = [this] { return m_interruptRead.load(); };
    if (!capture->OpenURL(URL))
        return false;
    m_capture = std::move(capture);
    // Sets a stream from an address apart from a device: Run holds its frames back until their
    // time, and StopCapture does not open it again.
    m_paced = true;
    DescribeStream(m_capture->Width(), m_capture->Height(), m_capture->RateNum(), m_capture->RateDen());
    // The stream's sound, through a connection of its own to the same address.
    auto audio = NewAudio();
    // Sound is optional here too: without it the stream has video only and the call still
    // succeeds.
    if (audio->OpenURL(URL))
        AddAudioStream(std::move(audio));
    return true;
}

void TRSMFDeviceList::Clear() {
    m_names.clear();
    m_devices.clear();
    m_populated = false;
}

// Names and ids are added in pairs, so one index serves both. An empty result counts as filled as
// well, so a machine without devices is not searched again at every question.
bool TRSMFDeviceList::Populate() {
    Clear();
    for (const TVideoCaptureDevice& d : VideoCaptureDevices()) {
        m_names.push_back(d.Name);
        m_devices.push_back(d.Id);
    }
    m_populated = true;
    return true;
}

std::string TRSMFDeviceList::GetName(uint32_t Index) const {
    return Index < m_names.size() ? m_names[Index] : std::string();
}

std::string TRSMFDeviceList::GetDevice(uint32_t Index) const {
    return Index < m_devices.size() ? m_devices[Index] : std::string();
}

// Searches for the devices anew. An index taken from an earlier list may stand for a different
// device after this.
void TRSMediaFoundationSourceReader::UpdateVideoInputs() {
    m_videoInputs.Populate();
}

std::vector<std::string> TRSMediaFoundationSourceReader::VideoInputs() {
    if (!m_videoInputs.Populated())
        UpdateVideoInputs();
    return m_videoInputs.GetNames();
}

// The index is checked before Release, so a bad one throws and leaves the present input as it was.
// A device that fails to open returns false instead, with the old input already gone.
bool TRSMediaFoundationSourceReader::SetVideoInput(int32_t Index) {
    if (!m_videoInputs.Populated())
        UpdateVideoInputs();
    if (Index < 0 || Index >= static_cast<int32_t>(m_videoInputs.GetCount()))
        throw ERSException(SInvalidVideoInputIndex());
    const std::string id = m_videoInputs.GetDevice(static_cast<uint32_t>(Index));
    Release();
    auto capture = std::make_unique<TVideoCapture>();
    capture->Interrupt = [this] { return m_interruptRead.load(); };
    if (!capture->Open(id))
        return false;
    m_capture = std::move(capture);
    m_captureId = id;
    DescribeStream(m_capture->Width(), m_capture->Height(), m_capture->RateNum(), m_capture->RateDen());
    // Has to follow DescribeStream, so that the sound becomes stream 1, and needs m_captureId to
    // find the sound device that belongs to the camera.
    OpenDeviceSound();
    return true;
}

// An unknown name becomes index -1, so it throws just as a bad index does and does not return
// false. Of several devices with the same name, the first is taken.
bool TRSMediaFoundationSourceReader::SetVideoInput(const std::string& Name) {
    const auto names = VideoInputs();
    const auto it = std::find_if(names.begin(), names.end(),
                                 [&](const std::string& N) { return SameIgnoringAsciiCase(N, Name); });
    return SetVideoInput(it == names.end() ? -1 : static_cast<int32_t>(it - names.begin()));
}

int32_t TRSMediaFoundationSourceReader::StreamCount() const {
    return static_cast<int32_t>(m_streams.size());
}

std::string TRSMediaFoundationSourceReader::GetStreamType(int32_t StreamIndex) const {
    const TRSDictionary* d = GetMediaType(StreamIndex, 0);
    return d && d->HasKey(mfkey::MajorType) ? d->GetString(mfkey::MajorType) : std::string();
}

// The -1 for a type that is not there can go straight into the functions taking an index: they
// refuse it or do nothing.
int32_t TRSMediaFoundationSourceReader::IndexOfFirstStream(const std::string& StreamType) const {
    for (int32_t i = 0; i < StreamCount(); ++i)
        if (SameIgnoringAsciiCase(GetStreamType(i), StreamType))
            return i;
    return -1;
}

int32_t TRSMediaFoundationSourceReader::GetMediaTypesCount(const std::string& StreamType) const {
    return GetMediaTypesCount(IndexOfFirstStream(StreamType));
}

// The dictionary belongs to the reader. The pointer is good until the input is released or
// replaced.
TRSDictionary* TRSMediaFoundationSourceReader::GetMediaType(const std::string& StreamType,
                                                            int32_t MediaTypeIndex) const {
    return GetMediaType(IndexOfFirstStream(StreamType), MediaTypeIndex);
}

TRSDictionary* TRSMediaFoundationSourceReader::GetCurrentMediaType(const std::string& StreamType) const {
    return GetCurrentMediaType(IndexOfFirstStream(StreamType));
}

// Takes effect at the next read, as ReadNext looks at the selection afresh each time. An index out
// of range is ignored.
void TRSMediaFoundationSourceReader::SetSelectedStreams(int32_t StreamIndex, bool Selected) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (StreamIndex >= 0 && StreamIndex < StreamCount())
        m_streamSelected[static_cast<size_t>(StreamIndex)] = Selected;
}

void TRSMediaFoundationSourceReader::SetSelectedStreams(const std::string& StreamType, bool Selected) {
    SetSelectedStreams(IndexOfFirstStream(StreamType), Selected);
}

bool TRSMediaFoundationSourceReader::SelectMediaType(const std::string& StreamType, int32_t MediaTypeIndex) {
    const int32_t i = IndexOfFirstStream(StreamType);
    return i >= 0 && SelectMediaType(i, MediaTypeIndex);
}

// Every description is built again, so pointers from an earlier GetCurrentMediaType must not be
// used after a type has been applied.
void TRSMediaFoundationSourceReader::ReadCurrentTypes() {
    m_selectedMediaType.clear();
    for (const auto& type : m_currentTypes)
        m_selectedMediaType.push_back(DescribeMediaType(type.get()));
}

// Called with m_lock held. Everything is checked before anything is stored, so a refused type
// leaves the current one in force. A field the type leaves out is no demand and matches whatever
// the stream has.
bool TRSMediaFoundationSourceReader::ApplyType(int32_t StreamIndex, const TRSMediaType& Type) {
    // The engine delivers the stream's frames at their own size and rate, packed in RGB24 or
    // padded to RGB32: a type asking for anything else is one it cannot give.
    if (StreamIndex < 0 || StreamIndex >= StreamCount() || !Type.SubType)
        return false;
    const auto stream = static_cast<size_t>(StreamIndex);
    const TRSMediaType* native = m_nativeTypes[stream].get();
    const std::string sub = MFSubTypeName(*Type.SubType);
    if (native->MajorType == TRSMFMajorType::mtAudio) {
        // Sound is given as the engine reads it: 16-bit PCM at the stream's rate and channels.
        if (Type.SubType != native->SubType ||
            (Type.AudioNumChannels && Type.AudioNumChannels != native->AudioNumChannels) ||
            (Type.AudioSamplesPerSecond && Type.AudioSamplesPerSecond != native->AudioSamplesPerSecond) ||
            (Type.AudioBitsPerSample && Type.AudioBitsPerSample != native->AudioBitsPerSample))
            return false;
        m_currentTypes[stream] = m_nativeTypes[stream];
        ReadCurrentTypes();
        return true;
    }
    if ((sub != "RGB24" && sub != "RGB32") || (Type.FrameSize && Type.FrameSize != native->FrameSize) ||
        (Type.FrameRate && native->FrameRate && Type.FrameRate != native->FrameRate))
        return false;
    // Starts from the native type and not from the current one, so settings of an earlier
    // selection do not linger. Being a new object, it does not disturb samples that still hold the
    // old type.
    auto current = std::make_shared<TRSMediaType>(*native);
    current->SubType = Type.SubType;
    // The row length follows the subtype: a width of 640 gives 1920 bytes in RGB24 and 2560 in
    // RGB32.
    if (native->FrameSize)
        current->DefaultStride = static_cast<int32_t>(*native->FrameSize >> 32) * (sub == "RGB32" ? 4 : 3);
    // Lighting, interlacing and pixel aspect are only noted in the type; no pixel is changed for
    // them.
    if (Type.VideoLighting)
        current->VideoLighting = Type.VideoLighting;
    if (Type.InterlaceMode)
        current->InterlaceMode = Type.InterlaceMode;
    if (Type.PixelAspectRatio)
        current->PixelAspectRatio = Type.PixelAspectRatio;
    m_currentTypes[stream] = current;
    ReadCurrentTypes();
    return true;
}

// The text goes through the same building and checking as a type picked from the list. Text that
// cannot be parsed gives false, whether the parser says so or throws.
bool TRSMediaFoundationSourceReader::SetMediaTypeCustom(int32_t StreamIndex,
                                                        const std::string& JsonDescription) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const TRSDictionary* native = GetMediaType(StreamIndex, 0);
    if (!native)
        return false;
    TRSDictionary d(103, false);
    try {
        if (!d.Parse(JsonDescription))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // The stream's own major type, whatever the text said.
    d.Insert(mfkey::MajorType, native->GetString(mfkey::MajorType));
    const auto type = BuildMediaType(d);
    return type && ApplyType(StreamIndex, *type);
}

bool TRSMediaFoundationSourceReader::SetMediaTypeCustom(const std::string& StreamType,
                                                        const std::string& JsonDescription) {
    const int32_t i = IndexOfFirstStream(StreamType);
    return i >= 0 && SetMediaTypeCustom(i, JsonDescription);
}

// A zero size, a rate of zero or less and an empty lighting are left out of the description, and
// so ask for nothing. The rest goes on as JSON, which keeps all the checks in SetMediaTypeCustom
// and ApplyType.
bool TRSMediaFoundationSourceReader::SetMediaTypeVideo(int32_t StreamIndex, const std::string& SubTypeStr,
                                                       int32_t FrameWidth, int32_t FrameHeight,
                                                       double FrameRate, const std::string& VideoLighting) {
    TRSDictionary d(103, false);
    d.Insert(mfkey::MajorType, "Video");
    d.Insert(mfkey::SubType, SubTypeStr);
    if (FrameWidth != 0)
        d.Insert(mfkey::FrameWidth, FrameWidth);
    if (FrameHeight != 0)
        d.Insert(mfkey::FrameHeight, FrameHeight);
    if (FrameRate > 0)
        d.Insert(mfkey::FrameRate, FrameRate);
    if (!VideoLighting.empty())
        d.Insert(mfkey::VideoLighting, VideoLighting);
    return SetMediaTypeCustom(StreamIndex, d.Dump(TRSDictionaryParserLang::rsplJSON));
}

bool TRSMediaFoundationSourceReader::SetMediaTypeVideo(const std::string& SubTypeStr, int32_t FrameWidth,
                                                       int32_t FrameHeight, double FrameRate,
                                                       const std::string& VideoLighting) {
    const int32_t i = IndexOfFirstStream("Video");
    return i >= 0 && SetMediaTypeVideo(i, SubTypeStr, FrameWidth, FrameHeight, FrameRate, VideoLighting);
}

bool TRSMediaFoundationSourceReader::SetMediaTypeAudio(int32_t StreamIndex, const std::string& SubTypeStr) {
    TRSDictionary d(103, false);
    d.Insert(mfkey::MajorType, "Audio");
    d.Insert(mfkey::SubType, SubTypeStr);
    return SetMediaTypeCustom(StreamIndex, d.Dump(TRSDictionaryParserLang::rsplJSON));
}

bool TRSMediaFoundationSourceReader::SetMediaTypeAudio(const std::string& SubTypeStr) {
    const int32_t i = IndexOfFirstStream("Audio");
    return i >= 0 && SetMediaTypeAudio(i, SubTypeStr);
}

// Gives 0 for a stream that is not there, which lets GetMediaType check both of its indexes with
// one comparison.
int32_t TRSMediaFoundationSourceReader::GetMediaTypesCount(int32_t StreamIndex) const {
    return StreamIndex >= 0 && StreamIndex < StreamCount()
               ? static_cast<int32_t>(m_streams[static_cast<size_t>(StreamIndex)].size())
               : 0;
}

TRSDictionary* TRSMediaFoundationSourceReader::GetMediaType(int32_t StreamIndex,
                                                            int32_t MediaTypeIndex) const {
    if (MediaTypeIndex < 0 || MediaTypeIndex >= GetMediaTypesCount(StreamIndex))
        return nullptr;
    return m_streams[static_cast<size_t>(StreamIndex)][static_cast<size_t>(MediaTypeIndex)].get();
}

// The list is filled when a type is applied, so this is null for an input on which no type has
// been selected yet.
TRSDictionary* TRSMediaFoundationSourceReader::GetCurrentMediaType(int32_t StreamIndex) const {
    if (StreamIndex < 0 || StreamIndex >= static_cast<int32_t>(m_selectedMediaType.size()))
        return nullptr;
    return m_selectedMediaType[static_cast<size_t>(StreamIndex)].get();
}

bool TRSMediaFoundationSourceReader::SelectMediaType(int32_t StreamIndex, int32_t MediaTypeIndex) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const TRSDictionary* d = GetMediaType(StreamIndex, MediaTypeIndex);
    if (!d)
        return false;
    auto type = BuildMediaType(*d);
    if (!type)
        return false;
    // Sound has no decoders to choose from, so its type either fits as it is or is refused.
    if (d->GetString(mfkey::MajorType) != "Video")
        return ApplyType(StreamIndex, *type);
    // The type as it is when a decoder has its subtype and it can be given; else the first
    // decoder subtype that can.
    if (FindMFVideoSampleDecoder(d->GetString(mfkey::SubType)) && ApplyType(StreamIndex, *type))
        return true;
    // Tries the decoders in their listed order. ApplyType refuses YUY2, I420 and NV12, so in
    // effect RGB24 is tried first and RGB32 last. Only the subtype changes between tries; a size
    // or rate that does not fit fails them all.
    for (const auto& decoder : MFVideoSampleDecoders()) {
        type->SubType = MFSubTypeFromName(decoder->GetSubType());
        if (ApplyType(StreamIndex, *type))
            return true;
    }
    return false;
}

// The thread is stopped before the position changes, as it uses m_nextFrame and the sound without
// the lock. Samples queued from the old place are thrown away.
void TRSMediaFoundationSourceReader::SetPosition(int64_t Position) {
    if (!m_file)
        return; // a device has no positions
    const bool was = PauseCapture();
    Flush();
    // The last frame whose time is not after Position.
    int64_t lo = 0, hi = m_file->FrameCount();
    // Frame lo is at or before Position and hi is after it or one past the end. With ten frames of
    // 400,000 and Position 1,000,000 the pair goes 0 and 10, 0 and 5, 2 and 5, 2 and 3, which
    // leaves frame 2 at 800,000. A Position past the end gives the last frame.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (FrameTime(mid) <= Position ? lo : hi) = mid;
    }
    m_nextFrame = Position <= 0 ? 0 : lo;
    if (m_audio)
        OpenAudio(std::max<int64_t>(Position, 0));
    // The new thread ties the clock to its first sample again, so playing goes on at once from the
    // new place without waiting for the time skipped.
    if (was)
        ResumeCapture();
}

// The list holds bare pointers, so a receiver must live until it is taken out. Null and one
// already listed are ignored. Having any receiver at all also switches GetNextSample from reading
// to handing out queued samples.
void TRSMediaFoundationSourceReader::PushNotifyReceiver(IRSMediaFoundationReaderNotifyReceiver* Receiver) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (Receiver &&
        std::find(m_notifyReceivers.begin(), m_notifyReceivers.end(), Receiver) == m_notifyReceivers.end())
        m_notifyReceivers.push_back(Receiver);
}

void TRSMediaFoundationSourceReader::PopNotifyReceiver() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_notifyReceivers.empty())
        m_notifyReceivers.pop_back();
}

void TRSMediaFoundationSourceReader::ClearNotifyReceivers() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_notifyReceivers.clear();
}

bool TRSMediaFoundationSourceReader::Capturing() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_capturing;
}

int32_t TRSMediaFoundationSourceReader::SamplesBufferSize() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_samplesBufferSize;
}

// At least 1, so the newest frame has a place. A smaller limit does not shorten the queue here;
// Run drops the surplus when the next frame arrives.
void TRSMediaFoundationSourceReader::SetSamplesBufferSize(int32_t Value) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_samplesBufferSize = std::max(1, Value);
}

// Empties the queue only. The sound block read ahead stays, as it has not been delivered yet.
void TRSMediaFoundationSourceReader::Flush() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_receivedSamples.clear();
}

// The old thread must have been joined, since assigning to a std::thread that is still joinable
// ends the program. m_capturing is set before the thread starts, or Run would return at its first
// check.
void TRSMediaFoundationSourceReader::StartThread() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // -1 marks the clock as not yet tied to the stream; Run does that with the first sample.
        m_firstTimeStamp = -1;
        m_capturing = true;
    }
    m_thread = std::thread([this] { Run(); });
}

bool TRSMediaFoundationSourceReader::StartCapture() {
    if (!m_file && !m_capture)
        return false;
    SetPosition(0);
    // SetPosition starts the thread again if a capture was running, so it has to be stopped once
    // more before StartThread. For a device or a stream SetPosition does nothing, and this is the
    // only stop.
    PauseCapture();
    StartThread();
    return true;
}

// Returns whether a capture was running, so that a caller can take it up again. When called on the
// reader's own thread it just clears the flag, because a thread cannot join itself.
bool TRSMediaFoundationSourceReader::PauseCapture() {
    bool was;
    {
        // The lock is given up before the join: the thread needs it to see the flag and leave, and
        // would otherwise never end.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        was = m_capturing;
        m_capturing = false;
    }
    m_wake.notify_all();
    // The thread is waited for, so nothing it uses goes away under it and no receiver is
    // called once this returns; a wait for a device's next frame ends at once.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        // Raised only for the length of the join. Left set, it would break off the next reads as
        // well, including those made directly by GetNextSample.
        m_interruptRead = true;
        m_thread.join();
        m_interruptRead = false;
    }
    return was;
}

void TRSMediaFoundationSourceReader::ResumeCapture() {
    if ((!m_file && !m_capture) || Capturing())
        return;
    // A thread that ended by itself at the end of the stream still has to be joined before another
    // can take its place.
    PauseCapture();
    StartThread();
}

void TRSMediaFoundationSourceReader::StopCapture() {
    PauseCapture();
    Flush();
    // A device is opened again, so that the next start begins afresh (a stream is not), and
    // its sound with it.
    if (m_capture && !m_paced && !m_capture->Open(m_captureId))
        m_capture->Close();
    // Only a device's sound has an id, so the sound of a file or an address is left alone. The
    // block read ahead belongs to the closed session and is dropped before a new one is read.
    if (m_audio && !m_soundId.empty()) {
        m_audioNext.reset();
        m_audioInterrupted = false;
        if (m_audio->OpenCapture(m_soundId))
            m_audioNext = ReadAudio();
    }
}

// Called with m_lock held, on the reader's thread. The mutex is recursive, so a receiver can call
// GetNextSample from inside its notice. A slow receiver holds up the capture and everyone else who
// needs the lock.
void TRSMediaFoundationSourceReader::Notify(TRSMediaFountationNotifyType Type, const TRSMFReceivedSample& S) {
    for (auto* r : m_notifyReceivers)
        r->ReceiveNotify(this, Type, S.StreamIndex, S.StreamFlags, S.TimeStamp, &S);
}

// The body of the capture thread: read a sample, wait until it is due, queue it and tell the
// receivers, until a pause or the end. The flag is checked again after each step done without the
// lock, as a pause may have come meanwhile.
void TRSMediaFoundationSourceReader::Run() {
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            if (!m_capturing)
                return;
        }
        // Read without the lock, as a device can keep this waiting and PauseCapture needs the lock
        // to stop it.
        auto s = ReadNext();
        const int64_t now = Clock();
        int64_t wait = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            if (!m_capturing)
                return;
            // Keeps the distance between clock and stream. A first sample at 400,000 read at clock
            // 5,000,000 gives 4,600,000; a frame at 800,000 read at 5,100,000 then waits 300,000,
            // or 30 ms. A late frame gets a negative wait and goes out at once. The starting
            // notice is given once for each start.
            if (m_firstTimeStamp == -1) {
                m_firstTimeStamp = now - s->TimeStamp;
                Notify(TRSMediaFountationNotifyType::rsmfnSTARTINGCAPTURE, *s);
            }
            // Files are paced; a device gives its frames at its own pace.
            if (s->StreamType == "Video" && (m_file || m_paced))
                wait = s->TimeStamp + m_firstTimeStamp - now;
        }
        // Files are paced: a sample is handed on once its time has come.
        if (wait > 0) {
            // A hook that replaces the waiting, with the time in 100 ns units. A pause does not
            // wake it, so PauseCapture takes until it returns.
            if (Wait)
                Wait(wait);
            else {
                std::unique_lock<std::recursive_mutex> lock(m_lock);
                // The wait gives up the lock while it sleeps. The condition ends it on a pause,
                // even one that came just before the wait began, and sends it back to sleep after
                // a false wake.
                m_wake.wait_for(lock, std::chrono::nanoseconds(wait * 100), [this] { return !m_capturing; });
            }
        }
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_capturing)
            return;
        // The sample may be moved into the queue below and taken out by a receiver, so what the
        // end notice needs is copied first.
        TRSMFReceivedSample told;
        told.StreamIndex = s->StreamIndex;
        told.StreamFlags = s->StreamFlags;
        told.TimeStamp = s->TimeStamp;
        // A sample without data, from an interrupted read or the end of the stream, is neither
        // queued nor told as a frame.
        if (!s->Buffers.empty()) {
            // Receivers still hear of the dropped sound and can use it during the call, but it
            // takes no place in the queue.
            if (m_discardAudioSamples && s->StreamType == "Audio")
                Notify(TRSMediaFountationNotifyType::rsmfnFRAME, *s);
            else {
                // The oldest samples make room: with a limit of 3 and 3 waiting, one goes and the
                // new one is added. A slow consumer loses frames instead of stopping the reader.
                while (!m_receivedSamples.empty() &&
                       static_cast<int32_t>(m_receivedSamples.size()) >= m_samplesBufferSize)
                    m_receivedSamples.pop_front();
                m_receivedSamples.push_back(std::move(s));
                // Told after queuing, so a receiver that calls GetNextSample from the notice finds
                // the sample there.
                Notify(TRSMediaFountationNotifyType::rsmfnFRAME, *m_receivedSamples.back());
            }
        }
        // A failed read carries the end flag together with the error flag, so it stops the capture
        // here too.
        if (told.StreamFlags & MF_SOURCE_READERF_ENDOFSTREAM) {
            Notify(TRSMediaFountationNotifyType::rsmfnENDOFSTREAM, told);
            m_capturing = false;
            return;
        }
    }
}

// With receivers, the capture thread fills the queue and this hands out its oldest sample. Without
// them the caller's own thread reads. The result is never null; an empty queue gives a sample with
// no buffers and no flags.
std::unique_ptr<TRSMFReceivedSample> TRSMediaFoundationSourceReader::GetNextSample() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_notifyReceivers.empty()) {
            if (m_receivedSamples.empty()) {
                auto empty = std::make_unique<TRSMFReceivedSample>();
                empty->StreamIndex = MF_SOURCE_READER_ANY_STREAM;
                return empty;
            }
            auto s = std::move(m_receivedSamples.front());
            m_receivedSamples.pop_front();
            return s;
        }
    }
    // Pulled while nothing captures: the reader's thread alone reads while it runs.
    if (Capturing())
        PauseCapture();
    // The end of the stream comes as a sample with its flag set, so a caller that pulls has to
    // look at StreamFlags.
    return ReadNext();
}

// Made at the first request. The atomic m_processor is set only once the object is complete, so
// the reader's thread sees either none or a finished one.
TRSMediaFoundationVideoProcessor* TRSMediaFoundationSourceReader::VideoProcessor() {
    if (!m_videoProcessor) {
        m_videoProcessor = std::make_unique<TRSMediaFoundationVideoProcessor>();
        m_processor = m_videoProcessor.get();
    }
    return m_videoProcessor.get();
}

// Each setting counts from the next frame processed. Two calls are two separate changes, and a
// frame can fall between them.
void TRSMediaFoundationVideoProcessor::SetSourceRectangle(const TRect& Rect) {
    std::lock_guard l(fLock);
    fSource = Rect;
}
void TRSMediaFoundationVideoProcessor::SetDestinationRectangle(const TRect& Rect) {
    std::lock_guard l(fLock);
    fDest = Rect;
}
void TRSMediaFoundationVideoProcessor::SetMirror(TRSMediaFoundationVideoProcessorMirror Mirror) {
    std::lock_guard l(fLock);
    fMirror = Mirror;
}
void TRSMediaFoundationVideoProcessor::SetRotation(TRSMediaFoundationVideoProcessorRotation Rotation) {
    std::lock_guard l(fLock);
    fRotation = Rotation;
}

// Turns, crops, scales and mirrors one RGB24 frame in place, in that order. A sample of another
// subtype, in several buffers or with too few bytes is left as it came.
void TRSMediaFoundationVideoProcessor::Process(TRSMFReceivedSample& Sample) const {
    const TRSMediaType* t = Sample.MediaType.get();
    if (!t || !t->FrameSize || !t->SubType || MFSubTypeName(*t->SubType) != "RGB24" ||
        Sample.Buffers.size() != 1)
        return;
    int64_t w = static_cast<int64_t>(*t->FrameSize >> 32),
            h = static_cast<int64_t>(*t->FrameSize & 0xFFFFFFFF);
    const std::vector<uint8_t>& in = Sample.Buffers.front();
    if (w <= 0 || h <= 0 || static_cast<int64_t>(in.size()) < w * h * 3)
        return;
    TRect src, dst;
    TRSMediaFoundationVideoProcessorMirror mirror;
    TRSMediaFoundationVideoProcessorRotation rotation;
    {
        // The settings are copied together, so one frame uses one set of them and the lock is free
        // during the pixel work.
        std::lock_guard l(fLock);
        src = fSource;
        dst = fDest;
        mirror = fMirror;
        rotation = fRotation;
    }
    // With mfprNormal a stream whose frames are stored turned is turned upright first (by its
    // rotation, counter-clockwise); a quarter turn swaps the frame's sides, which the sample's
    // type then says.
    const uint32_t turn = rotation == TRSMediaFoundationVideoProcessorRotation::mfprNormal && t->VideoRotation
                              ? *t->VideoRotation % 360
                              : 0;
    std::vector<uint8_t> upright;
    const std::vector<uint8_t>* frame = &in;
    // The angle was reduced first, so 450 counts as 90. Angles that are not quarter turns leave
    // the frame as it is.
    if (turn == 90 || turn == 180 || turn == 270) {
        const int64_t uw = turn == 180 ? w : h, uh = turn == 180 ? h : w;
        upright.resize(static_cast<size_t>(w * h * 3));
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                // In a frame 3 wide and 2 high turned by 90, the top right pixel (2, 0) goes to
                // column y = 0 and row 3 - 1 - 2 = 0, the top left: a quarter turn
                // counter-clockwise. The result is 2 wide, so its rows are uw pixels long.
                const int64_t ox = turn == 90 ? y : turn == 180 ? w - 1 - x : h - 1 - y;
                const int64_t oy = turn == 90 ? w - 1 - x : turn == 180 ? h - 1 - y : x;
                std::memcpy(&upright[static_cast<size_t>((oy * uw + ox) * 3)],
                            &in[static_cast<size_t>((y * w + x) * 3)], 3);
            }
        w = uw;
        h = uh;
        frame = &upright;
        // A copy, because the type is shared with other samples. The new pointer is also how
        // ReadNext notices that the frame was turned. With the rotation taken out, nobody turns it
        // a second time.
        auto type = std::make_shared<TRSMediaType>(*t);
        type->FrameSize = PackHalves(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        type->DefaultStride = static_cast<int32_t>(w * 3);
        type->VideoRotation.reset();
        Sample.MediaType = type;
    }
    const TRect whole{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    // An empty rectangle stands for the whole frame and others are cut to it: in 640 by 480, 600,
    // 400, 700, 500 becomes 600, 400, 640, 480. One that lies wholly outside comes out empty, and
    // then nothing is drawn.
    const auto within = [&](TRect R) {
        if (R.IsEmpty())
            return whole;
        R = {std::max(R.Left, 0), std::max(R.Top, 0), std::min<int32_t>(R.Right, whole.Right),
             std::min<int32_t>(R.Bottom, whole.Bottom)};
        return R;
    };
    src = within(src);
    dst = within(dst);
    const bool flipX = mirror == TRSMediaFoundationVideoProcessorMirror::mfpmHorizontal;
    const bool flipY = mirror == TRSMediaFoundationVideoProcessorMirror::mfpmVertical;
    // Zero is black, which is what stays wherever the destination does not reach.
    std::vector<uint8_t> out(static_cast<size_t>(w * h * 3), 0);
    if (!src.IsEmpty() && !dst.IsEmpty())
        for (int32_t y = dst.Top; y < dst.Bottom; ++y) {
            // Takes the nearest row without blending: from 480 rows to 240, row 100 reads source
            // row 200. As y stays below the destination's bottom, the result stays inside the
            // source. The product is made in 64 bits.
            const int64_t sy = src.Top + int64_t{y - dst.Top} * src.Height() / dst.Height();
            const int64_t oy = flipY ? h - 1 - y : y;
            for (int32_t x = dst.Left; x < dst.Right; ++x) {
                const int64_t sx = src.Left + int64_t{x - dst.Left} * src.Width() / dst.Width();
                // Mirrors across the whole frame and not within the destination: in a width of
                // 640, a destination in columns 0 to 99 ends up in columns 540 to 639.
                const int64_t ox = flipX ? w - 1 - x : x;
                std::memcpy(&out[static_cast<size_t>((oy * w + ox) * 3)],
                            &(*frame)[static_cast<size_t>((sy * w + sx) * 3)], 3);
            }
        }
    // Stored last, since the source pixels may still be those of this very buffer.
    Sample.Buffers.front() = std::move(out);
}

// Gives the next sample in time order from sound and video, or one flagged as the end. It uses the
// input, m_nextFrame and m_audioNext without the lock, so only one thread may be in it: the
// capture thread while that runs, otherwise the caller.
std::unique_ptr<TRSMFReceivedSample> TRSMediaFoundationSourceReader::ReadNext() {
    auto s = std::make_unique<TRSMFReceivedSample>();
    s->StreamIndex = MF_SOURCE_READER_ANY_STREAM;
    // A device that was closed counts as having no frames, so reading from it gives the end of the
    // stream.
    const bool device = m_capture && m_capture->IsOpen();
    bool videoSelected, audioSelected;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        videoSelected = !m_streamSelected.empty() && m_streamSelected[0];
        audioSelected = m_streamSelected.size() > 1 && m_streamSelected[1];
    }
    const bool video = videoSelected && (device || (m_file && m_nextFrame < m_file->FrameCount()));
    // A sound read a pause interrupted is made again.
    if (!m_audioNext && m_audioInterrupted)
        m_audioNext = ReadAudio();
    // A sound block that starts before the next frame comes first.
    // (Sound left out of the reads is passed over at the same pace; with nothing read at all,
    // a live sound, which never ends, is not read.)
    while (m_audioNext && (video || audioSelected)) {
        // At equal times the frame goes first. At 25 frames a second with frame 2 next, at
        // 800,000, a block starting at 600,000 is given now and one starting at 800,000 waits.
        if (video && m_audioNext->TimeStamp >= FrameTime(m_nextFrame))
            break;
        auto block = std::move(m_audioNext);
        m_audioNext = ReadAudio();
        if (audioSelected) {
            // The block was read ahead, perhaps before another type was selected, so it gets the
            // type in force now.
            block->MediaType = CurrentType(1);
            return block;
        }
    }
    // No frame is left or wanted, and no sound was given above, so this is the end.
    if (!video) {
        s->StreamFlags = MF_SOURCE_READERF_ENDOFSTREAM;
        return s;
    }
    const int32_t w = device ? m_capture->Width() : m_file->Width(),
                  h = device ? m_capture->Height() : m_file->Height();
    std::vector<uint8_t> buffer;
    TMediaFrame frame;
    // Frames whose size differs from the stream's are refused: the sample's type states it.
    frame.Place = [&](int32_t Width, int32_t Height, uint8_t*& Rows, ptrdiff_t& Stride) {
        // Refusing makes the read below fail, which keeps a frame of another size from being
        // written to a buffer measured for this one.
        if (Width != w || Height != h)
            return false;
        // The rows are written directly into what becomes the sample's buffer, which saves a copy
        // of each frame.
        buffer.resize(static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
        Rows = buffer.data();
        Stride = static_cast<ptrdiff_t>(w) * 3;
        return true;
    };
    int64_t time = 0;
    if (device ? !m_capture->ReadFrame(frame, time) : !m_file->ReadFrame(m_nextFrame, frame)) {
        // An interrupted wait of a pause is no end; a device that gives nothing more is, and
        // a stream that ended gives its end without an error.
        if (device && m_interruptRead.load())
            return s;
        // A file always gets the error flag here, because a read past its last frame is never
        // tried.
        s->StreamFlags = device && m_capture->Ended()
                             ? MF_SOURCE_READERF_ENDOFSTREAM
                             : MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM;
        // Moves a file to its end, so the next read reports the end and does not run into the same
        // bad frame again.
        if (!device)
            m_nextFrame = m_file->FrameCount();
        return s;
    }
    s->StreamIndex = 0;
    // Taken once, so that the whole frame follows one type even if another is selected meanwhile.
    const std::shared_ptr<const TRSMediaType> current = CurrentType(0);
    // The engine's frame is of the native type until it is given in the current one.
    s->MediaType = m_nativeTypes[0];
    s->StreamType = MediaTypeMajorTypeName(current.get());
    s->TimeStamp = device ? time : FrameTime(m_nextFrame);
    // The difference of two rounded times, so each frame ends exactly where the next begins: at 30
    // a second frame 1 runs from 333,333 to 666,667 and lasts 333,334.
    s->Duration = FrameTime(m_nextFrame + 1) - FrameTime(m_nextFrame);
    s->Buffers.push_back(std::move(buffer));
    ++m_nextFrame;
    // Runs before the padding to RGB32, as the processor takes only RGB24.
    if (TRSMediaFoundationVideoProcessor* p = m_processor.load())
        p->Process(*s);
    if (s->MediaType != m_nativeTypes[0] && current) {
        // Turned upright by the processor: the current type at the turned size.
        auto turned = std::make_shared<TRSMediaType>(*current);
        // The size comes from the turned frame, while the subtype and the other settings stay
        // those selected. The row length is then worked out from the new width.
        turned->FrameSize = s->MediaType->FrameSize;
        turned->VideoRotation.reset();
        const int32_t width = static_cast<int32_t>(*turned->FrameSize >> 32);
        turned->DefaultStride = width * (MFSubTypeName(*current->SubType) == "RGB32" ? 4 : 3);
        s->MediaType = turned;
    } else
        s->MediaType = current;
    // Frames asked for in RGB32: each pixel padded with a fourth byte.
    if (current && current->SubType && MFSubTypeName(*current->SubType) == "RGB32") {
        const std::vector<uint8_t>& in = s->Buffers.front();
        // Three bytes become four: 6 bytes in give 8 out. The fourth byte of each pixel keeps the
        // 0 it was filled with.
        std::vector<uint8_t> out(in.size() / 3 * 4, 0);
        for (size_t i = 0, o = 0; i + 2 < in.size(); i += 3, o += 4)
            std::memcpy(&out[o], &in[i], 3);
        s->Buffers.front() = std::move(out);
    }
    return s;
}

} // namespace rs
