// The source reader over media files: the platform's video reader delivers each frame's
// pixels straight into the sample's buffer.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "mediafile.h"
#include "rsdefs.h"
#include "rsmmf.h"

namespace rs {

int64_t SteadyClockTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

TRSMediaFoundationSourceReader::TRSMediaFoundationSourceReader() {
    Clock = SteadyClockTicks;
    m_objectNumber = RegisterVideoObject(this);
}

TRSMediaFoundationSourceReader::~TRSMediaFoundationSourceReader() {
    PauseCapture();
    Flush();
    UnregisterVideoObject(m_objectNumber);
}

TRSMediaFoundationReaderWindowNotifyReceiver::TRSMediaFoundationReaderWindowNotifyReceiver(uintptr_t Handle,
                                                                                           int32_t Message)
    : m_handle(Handle), m_message(Message) {}

void TRSMediaFoundationReaderWindowNotifyReceiver::ReceiveNotify(TObject* Sender,
                                                                 TRSMediaFountationNotifyType NotifyType,
                                                                 uint32_t, uint32_t, int64_t,
                                                                 const TRSMFReceivedSample*) {
    const auto* reader = dynamic_cast<const TRSMediaFoundationSourceReader*>(Sender);
    if (reader && reader->ObjectNumber() != 0)
        PostNoticeTo(m_handle, m_message,
                     PackReaderNotice(reader->ObjectNumber(), static_cast<uint8_t>(NotifyType)));
}

void TRSMediaFoundationSourceReader::Release() {
    PauseCapture();
    Flush();
    m_file.reset();
    m_capture.reset();
    m_captureId.clear();
    m_streams.clear();
    m_selectedMediaType.clear();
    m_currentType.reset();
    m_duration = 0;
    m_nextFrame = 0;
}

int64_t TRSMediaFoundationSourceReader::FrameTime(int64_t Index) const {
    const int64_t num = m_file ? m_file->RateNum() : m_capture ? m_capture->RateNum() : 0;
    const int64_t den = m_file ? m_file->RateDen() : m_capture ? m_capture->RateDen() : 0;
    if (num <= 0 || den <= 0)
        return 0;
    // Rounded to the nearest 100 ns; the product stays far below 2^63 for any frame count.
    return (Index * den * 10000000 + num / 2) / num;
}

bool TRSMediaFoundationSourceReader::SetFileInput(const std::string& FileName) {
    Release();
    auto file = std::make_unique<TMediaReader>();
    if (!file->Open(FileName))
        return false;
    m_file = std::move(file);
    DescribeStream(m_file->Width(), m_file->Height(), m_file->RateNum(), m_file->RateDen());
    m_duration = FrameTime(m_file->FrameCount());
    return true;
}

void TRSMediaFoundationSourceReader::DescribeStream(int32_t Width, int32_t Height, int32_t RateNum,
                                                    int32_t RateDen) {
    // One stream, "Video", whose one native type is RGB24 of the input's size and rate.
    auto type = std::make_shared<TRSMediaType>();
    type->MajorType = TRSMFMajorType::mtVideo;
    type->SubType = MFSubTypeFromName("RGB24");
    type->FrameSize = PackHalves(static_cast<uint32_t>(Width), static_cast<uint32_t>(Height));
    type->DefaultStride = Width * 3;
    type->Compressed = 0;
    type->AllSamplesIndependent = 1;
    if (RateNum > 0 && RateDen > 0)
        type->FrameRate = PackHalves(static_cast<uint32_t>(RateNum), static_cast<uint32_t>(RateDen));
    m_currentType = type;
    m_streams.emplace_back();
    m_streams.back().push_back(DescribeMediaType(type.get()));
}

std::vector<std::string> TRSMediaFoundationSourceReader::VideoInputs() {
    std::vector<std::string> names;
    for (const TVideoCaptureDevice& d : VideoCaptureDevices())
        names.push_back(d.Name);
    return names;
}

bool TRSMediaFoundationSourceReader::SetVideoInput(int32_t Index) {
    const auto devices = VideoCaptureDevices();
    if (Index < 0 || Index >= static_cast<int32_t>(devices.size()))
        throw ERSException("Invalid video input index");
    Release();
    auto capture = std::make_unique<TVideoCapture>();
    capture->Interrupt = [this] { return m_interruptRead.load(); };
    if (!capture->Open(devices[static_cast<size_t>(Index)].Id))
        return false;
    m_capture = std::move(capture);
    m_captureId = devices[static_cast<size_t>(Index)].Id;
    DescribeStream(m_capture->Width(), m_capture->Height(), m_capture->RateNum(), m_capture->RateDen());
    return true;
}

bool TRSMediaFoundationSourceReader::SetVideoInput(const std::string& Name) {
    const auto names = VideoInputs();
    const auto same = [&](const std::string& N) {
        return N.size() == Name.size() && std::equal(N.begin(), N.end(), Name.begin(), [](char a, char b) {
                   return (a >= 'a' && a <= 'z' ? a - 32 : a) == (b >= 'a' && b <= 'z' ? b - 32 : b);
               });
    };
    const auto it = std::find_if(names.begin(), names.end(), same);
    return SetVideoInput(it == names.end() ? -1 : static_cast<int32_t>(it - names.begin()));
}

int32_t TRSMediaFoundationSourceReader::StreamCount() const {
    return static_cast<int32_t>(m_streams.size());
}

std::string TRSMediaFoundationSourceReader::GetStreamType(int32_t StreamIndex) const {
    const TRSDictionary* d = GetMediaType(StreamIndex, 0);
    return d && d->HasKey(mfkey::MajorType) ? d->GetString(mfkey::MajorType) : std::string();
}

int32_t TRSMediaFoundationSourceReader::IndexOfFirstStream(const std::string& StreamType) const {
    for (int32_t i = 0; i < StreamCount(); ++i) {
        const std::string t = GetStreamType(i);
        if (t.size() == StreamType.size() &&
            std::equal(t.begin(), t.end(), StreamType.begin(), [](char a, char b) {
                return (a >= 'a' && a <= 'z' ? a - 32 : a) == (b >= 'a' && b <= 'z' ? b - 32 : b);
            }))
            return i;
    }
    return -1;
}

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

TRSDictionary* TRSMediaFoundationSourceReader::GetCurrentMediaType(int32_t StreamIndex) const {
    if (StreamIndex < 0 || StreamIndex >= static_cast<int32_t>(m_selectedMediaType.size()))
        return nullptr;
    return m_selectedMediaType[static_cast<size_t>(StreamIndex)].get();
}

bool TRSMediaFoundationSourceReader::SelectMediaType(int32_t StreamIndex, int32_t MediaTypeIndex) {
    const TRSDictionary* d = GetMediaType(StreamIndex, MediaTypeIndex);
    if (!d)
        return false;
    // A video type is taken only in a subtype a sample decoder has.
    if (d->GetString(mfkey::MajorType) == "Video" && !FindMFVideoSampleDecoder(d->GetString(mfkey::SubType)))
        return false;
    m_selectedMediaType.clear();
    for (const auto& stream : m_streams) {
        auto copy = std::make_unique<TRSDictionary>(103, false);
        copy->Assign(*stream.front());
        m_selectedMediaType.push_back(std::move(copy));
    }
    return true;
}

void TRSMediaFoundationSourceReader::SetPosition(int64_t Position) {
    if (!m_file)
        return; // a device has no positions
    const bool was = PauseCapture();
    Flush();
    // The last frame whose time is not after Position.
    int64_t lo = 0, hi = m_file->FrameCount();
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (FrameTime(mid) <= Position ? lo : hi) = mid;
    }
    m_nextFrame = Position <= 0 ? 0 : lo;
    if (was)
        ResumeCapture();
}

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

void TRSMediaFoundationSourceReader::SetSamplesBufferSize(int32_t Value) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_samplesBufferSize = std::max(1, Value);
}

void TRSMediaFoundationSourceReader::Flush() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_receivedSamples.clear();
}

void TRSMediaFoundationSourceReader::StartThread() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_firstTimeStamp = -1;
        m_capturing = true;
    }
    m_thread = std::thread([this] { Run(); });
}

bool TRSMediaFoundationSourceReader::StartCapture() {
    if (!m_file && !m_capture)
        return false;
    SetPosition(0);
    PauseCapture();
    StartThread();
    return true;
}

bool TRSMediaFoundationSourceReader::PauseCapture() {
    bool was;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        was = m_capturing;
        m_capturing = false;
    }
    m_wake.notify_all();
    // The thread is waited for, so nothing it uses goes away under it and no receiver is
    // called once this returns; a wait for a device's next frame ends at once.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_interruptRead = true;
        m_thread.join();
        m_interruptRead = false;
    }
    return was;
}

void TRSMediaFoundationSourceReader::ResumeCapture() {
    if ((!m_file && !m_capture) || Capturing())
        return;
    PauseCapture();
    StartThread();
}

void TRSMediaFoundationSourceReader::StopCapture() {
    PauseCapture();
    Flush();
    // A device is opened again, so that the next start begins afresh.
    if (m_capture && !m_capture->Open(m_captureId))
        m_capture->Close();
}

void TRSMediaFoundationSourceReader::Notify(TRSMediaFountationNotifyType Type, const TRSMFReceivedSample& S) {
    for (auto* r : m_notifyReceivers)
        r->ReceiveNotify(this, Type, S.StreamIndex, S.StreamFlags, S.TimeStamp, &S);
}

void TRSMediaFoundationSourceReader::Run() {
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            if (!m_capturing)
                return;
        }
        auto s = ReadNext();
        const int64_t now = Clock();
        int64_t wait = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            if (!m_capturing)
                return;
            if (m_firstTimeStamp == -1) {
                m_firstTimeStamp = now - s->TimeStamp;
                Notify(TRSMediaFountationNotifyType::rsmfnSTARTINGCAPTURE, *s);
            }
            // Files are paced; a device gives its frames at its own pace.
            if (s->StreamType == "Video" && m_file)
                wait = s->TimeStamp + m_firstTimeStamp - now;
        }
        // Files are paced: a sample is handed on once its time has come.
        if (wait > 0) {
            if (Wait)
                Wait(wait);
            else {
                std::unique_lock<std::recursive_mutex> lock(m_lock);
                m_wake.wait_for(lock, std::chrono::nanoseconds(wait * 100), [this] { return !m_capturing; });
            }
        }
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_capturing)
            return;
        TRSMFReceivedSample told;
        told.StreamIndex = s->StreamIndex;
        told.StreamFlags = s->StreamFlags;
        told.TimeStamp = s->TimeStamp;
        if (!s->Buffers.empty()) {
            if (m_discardAudioSamples && s->StreamType == "Audio")
                Notify(TRSMediaFountationNotifyType::rsmfnFRAME, *s);
            else {
                while (!m_receivedSamples.empty() &&
                       static_cast<int32_t>(m_receivedSamples.size()) >= m_samplesBufferSize)
                    m_receivedSamples.pop_front();
                m_receivedSamples.push_back(std::move(s));
                Notify(TRSMediaFountationNotifyType::rsmfnFRAME, *m_receivedSamples.back());
            }
        }
        if (told.StreamFlags & MF_SOURCE_READERF_ENDOFSTREAM) {
            Notify(TRSMediaFountationNotifyType::rsmfnENDOFSTREAM, told);
            m_capturing = false;
            return;
        }
    }
}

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
    return ReadNext();
}

TRSMediaFoundationVideoProcessor* TRSMediaFoundationSourceReader::VideoProcessor() {
    if (!m_videoProcessor) {
        m_videoProcessor = std::make_unique<TRSMediaFoundationVideoProcessor>();
        m_processor = m_videoProcessor.get();
    }
    return m_videoProcessor.get();
}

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

void TRSMediaFoundationVideoProcessor::Process(TRSMFReceivedSample& Sample) const {
    const TRSMediaType* t = Sample.MediaType.get();
    if (!t || !t->FrameSize || !t->SubType || MFSubTypeName(*t->SubType) != "RGB24" ||
        Sample.Buffers.size() != 1)
        return;
    const int64_t w = static_cast<int64_t>(*t->FrameSize >> 32),
                  h = static_cast<int64_t>(*t->FrameSize & 0xFFFFFFFF);
    const std::vector<uint8_t>& in = Sample.Buffers.front();
    if (w <= 0 || h <= 0 || static_cast<int64_t>(in.size()) < w * h * 3)
        return;
    TRect src, dst;
    TRSMediaFoundationVideoProcessorMirror mirror;
    TRSMediaFoundationVideoProcessorRotation rotation;
    {
        std::lock_guard l(fLock);
        src = fSource;
        dst = fDest;
        mirror = fMirror;
        rotation = fRotation;
    }
    const TRect whole{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    const auto within = [&](TRect R) {
        if (R.IsEmpty())
            return whole;
        R = {std::max(R.Left, 0), std::max(R.Top, 0), std::min<int32_t>(R.Right, whole.Right),
             std::min<int32_t>(R.Bottom, whole.Bottom)};
        return R;
    };
    src = within(src);
    dst = within(dst);
    const bool upsideDown = rotation == TRSMediaFoundationVideoProcessorRotation::mfprNormal &&
                            t->VideoRotation && *t->VideoRotation == 180;
    const bool flipX = (mirror == TRSMediaFoundationVideoProcessorMirror::mfpmHorizontal) != upsideDown;
    const bool flipY = (mirror == TRSMediaFoundationVideoProcessorMirror::mfpmVertical) != upsideDown;
    std::vector<uint8_t> out(static_cast<size_t>(w * h * 3), 0);
    if (!src.IsEmpty() && !dst.IsEmpty())
        for (int32_t y = dst.Top; y < dst.Bottom; ++y) {
            const int64_t sy = src.Top + int64_t{y - dst.Top} * src.Height() / dst.Height();
            const int64_t oy = flipY ? h - 1 - y : y;
            for (int32_t x = dst.Left; x < dst.Right; ++x) {
                const int64_t sx = src.Left + int64_t{x - dst.Left} * src.Width() / dst.Width();
                const int64_t ox = flipX ? w - 1 - x : x;
                std::memcpy(&out[static_cast<size_t>((oy * w + ox) * 3)],
                            &in[static_cast<size_t>((sy * w + sx) * 3)], 3);
            }
        }
    Sample.Buffers.front() = std::move(out);
}

std::unique_ptr<TRSMFReceivedSample> TRSMediaFoundationSourceReader::ReadNext() {
    auto s = std::make_unique<TRSMFReceivedSample>();
    s->StreamIndex = MF_SOURCE_READER_ANY_STREAM;
    const bool device = m_capture && m_capture->IsOpen();
    if (!device && (!m_file || m_nextFrame >= m_file->FrameCount())) {
        s->StreamFlags = MF_SOURCE_READERF_ENDOFSTREAM;
        return s;
    }
    const int32_t w = device ? m_capture->Width() : m_file->Width(),
                  h = device ? m_capture->Height() : m_file->Height();
    std::vector<uint8_t> buffer;
    TMediaFrame frame;
    // Frames whose size differs from the stream's are refused: the sample's type states it.
    frame.Place = [&](int32_t Width, int32_t Height, uint8_t*& Rows, ptrdiff_t& Stride) {
        if (Width != w || Height != h)
            return false;
        buffer.resize(static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
        Rows = buffer.data();
        Stride = static_cast<ptrdiff_t>(w) * 3;
        return true;
    };
    int64_t time = 0;
    if (device ? !m_capture->ReadFrame(frame, time) : !m_file->ReadFrame(m_nextFrame, frame)) {
        // An interrupted wait of a pause is no end; a device that gives nothing more is.
        if (device && m_interruptRead.load())
            return s;
        s->StreamFlags = MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM;
        if (!device)
            m_nextFrame = m_file->FrameCount();
        return s;
    }
    s->StreamIndex = 0;
    s->StreamType = MediaTypeMajorTypeName(m_currentType.get());
    s->MediaType = m_currentType;
    s->TimeStamp = device ? time : FrameTime(m_nextFrame);
    s->Duration = FrameTime(m_nextFrame + 1) - FrameTime(m_nextFrame);
    s->Buffers.push_back(std::move(buffer));
    ++m_nextFrame;
    if (TRSMediaFoundationVideoProcessor* p = m_processor.load())
        p->Process(*s);
    return s;
}

} // namespace rs
