// Video files through the video module (rsmedia_module_p.h), opened at the first reader or
// writer: the media libraries stay out of every program's start-up. Without the module a
// reader does not open, a writer is not created and a merge fails; nothing is thrown.
#include "mediafile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

#include "ownmodules.h"
#include "rsmedia_module_p.h"
#include "sysutils.h"

namespace rs {

namespace {

// The module's table, or nullptr when it cannot be opened or is of another build.
const TRsMediaTable* MediaTable() {
    // The static is set once, at the first call from whichever thread comes first, and a nullptr
    // is kept like a table: a module that did not open then is not tried again while the program
    // runs.
    static const TRsMediaTable* const table = []() -> const TRsMediaTable* {
        auto entry = reinterpret_cast<TRsMediaTableProc>(OwnModuleEntry(kMediaModuleFile, kMediaTableEntry));
        const TRsMediaTable* t = entry ? entry() : nullptr;
        // The functions are called through their places in the struct, so a table of another size
        // or version would send calls to the wrong ones. It is refused whole.
        return t && t->Size == sizeof(TRsMediaTable) && t->Version == RS_MEDIA_TABLE_VERSION ? t : nullptr;
    }();
    return table;
}

} // namespace

// ---- Reading ----

namespace {

// An open reader of the module and what it told at the opening.
struct TReaderState {
    // Null means not open. The fields below are copied once at the opening, so the getters need no
    // call into the module. A closed reader gives 0 frames and the rate 0/1, whose denominator can
    // still be divided by.
    RsMediaReader* Handle = nullptr;
    int64_t FrameCount = 0;
    int32_t RateNum = 0, RateDen = 1, Width = 0, Height = 0;
    int32_t Rotation = 0;
};

// The module's interruption callback over the Interrupt of the reader, capture or sound
// source (of type T) given as its context.
template <typename T> int32_t AskInterrupt(void* Context) {
    auto* source = static_cast<T*>(Context);
    // Caught here so that no exception unwinds through the module, which made the call. A source
    // whose Interrupt is not set answers 0, and the work goes on.
    try {
        return source->Interrupt && source->Interrupt() ? 1 : 0;
    } catch (...) {
        return 1; // a failing question stops the work
    }
}

// A read's receiver: the frame's own place, or RGB rows made for it (handed to the frame
// only when the read succeeds, so a failed read leaves the frame as it was).
struct TFrameReceiver {
    TMediaFrame& Frame;
    std::vector<uint8_t> RGB;
    int32_t Width = 0, Height = 0;
};

// The module calls this with the picture's size and gets back where the rows go, how many bytes
// apart they are and their byte order. Any answer but 0 refuses the frame. Both ReadFrame methods,
// of the reader and of the capture, pass it along with a TFrameReceiver.
int32_t PlaceFrame(void* Context, int32_t Width, int32_t Height, uint8_t** Rows, ptrdiff_t* Stride,
                   int32_t* Layout) {
    try {
        auto* r = static_cast<TFrameReceiver*>(Context);
        r->Width = Width;
        r->Height = Height;
        // With a Place the pixels go straight into the caller's memory as BGR, and Place sets the
        // rows and the stride. Without one they go into a packed RGB buffer: 640 x 480 gives a
        // stride of 1920 and 921600 bytes.
        if (r->Frame.Place) {
            *Layout = RS_MEDIA_BGR24;
            return r->Frame.Place(Width, Height, *Rows, *Stride) ? 0 : 1;
        }
        // Widened before multiplying: 40000 x 20000 x 3 is 2400000000, more than an int32_t holds.
        r->RGB.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3);
        *Rows = r->RGB.data();
        *Stride = ptrdiff_t{Width} * 3;
        *Layout = RS_MEDIA_RGB24;
        return 0;
    } catch (...) {
        // Running out of memory in the resize, or an exception from Place, becomes a refusal, so
        // the read fails.
        return 1;
    }
}

// Opens a reader on Handle (owned from here on) or on memory; false without the module.
bool OpenReader(TMediaReader& Reader, TReaderState& Impl, int Handle, const uint8_t* Data, size_t Size) {
    const TRsMediaTable* t = MediaTable();
    // The module never saw the descriptor here, so it is closed on this side. Memory comes with
    // Handle -1 and has nothing to close.
    if (!t) {
        if (Handle >= 0)
            ::close(Handle);
        return false;
    }
    // The reader's own address is the callback's context, so the question goes to this object's
    // Interrupt.
    Impl.Handle = t->ReaderOpen(Handle, Data, Size, Reader.MaxPixels, Reader.Threads,
                                AskInterrupt<TMediaReader>, &Reader);
    // The descriptor is not closed here: it went to the module with the call above.
    if (!Impl.Handle)
        return false;
    t->ReaderInfo(Impl.Handle, &Impl.FrameCount, &Impl.RateNum, &Impl.RateDen, &Impl.Width, &Impl.Height);
    Impl.Rotation = t->ReaderRotation(Impl.Handle);
    return true;
}

} // namespace

// Derived from the plain struct so that OpenReader, a free function, can fill it through the base.
struct TMediaReader::TImpl : TReaderState {};

TMediaReader::TMediaReader() : fImpl(std::make_unique<TImpl>()) {}
TMediaReader::~TMediaReader() {
    Close();
}

bool TMediaReader::Open(const std::string& FileName) {
    // Closing first clears the state too, so an opening that fails leaves a closed reader, not the
    // former file's numbers.
    Close();
    int error = 0;
    const int h = OpenRegularFile(FileName, error);
    if (h < 0)
        return false;
    return OpenReader(*this, *fImpl, h, nullptr, 0);
}

bool TMediaReader::OpenMemory(const uint8_t* Data, size_t Size) {
    Close();
    return OpenReader(*this, *fImpl, -1, Data, Size);
}

void TMediaReader::Close() {
    // The table needs no test: a Handle can only have come from it. Closing twice does no harm, as
    // the fresh state has no Handle.
    if (fImpl->Handle)
        MediaTable()->ReaderClose(fImpl->Handle);
    *fImpl = TImpl();
}
bool TMediaReader::IsOpen() const {
    return fImpl->Handle != nullptr;
}
int64_t TMediaReader::FrameCount() const {
    return fImpl->FrameCount;
}
int32_t TMediaReader::RateNum() const {
    return fImpl->RateNum;
}
int32_t TMediaReader::RateDen() const {
    return fImpl->RateDen;
}
int32_t TMediaReader::Width() const {
    return fImpl->Width;
}
int32_t TMediaReader::Height() const {
    return fImpl->Height;
}
int32_t TMediaReader::Rotation() const {
    return fImpl->Rotation;
}

bool TMediaReader::ReadFrame(int64_t Index, TMediaFrame& Frame) {
    // Index is passed on as given; the module decides whether there is such a frame.
    if (!fImpl->Handle)
        return false;
    TFrameReceiver r{Frame, {}};
    // MaxPixels is read again at each call, so a limit changed after the opening counts from the
    // next frame.
    if (MediaTable()->ReaderReadFrame(fImpl->Handle, Index, MaxPixels, PlaceFrame, &r) != 0)
        return false;
    Frame.Width = r.Width;
    Frame.Height = r.Height;
    // With a Place the pixels are already where the caller wanted them, and Frame.RGB keeps what
    // it held before.
    if (!Frame.Place)
        Frame.RGB = std::move(r.RGB);
    return true;
}

// ---- Writing ----

struct TAviWriter::TImpl {
    RsMediaWriter* Handle = nullptr;
    int64_t Written = 0; // kept after the module's writer is gone
};

TAviWriter::TAviWriter() : fImpl(std::make_unique<TImpl>()) {}
// Only frees. The module's finishing call is made by Finish alone, so a file that is to be
// completed needs Finish before the writer goes away.
TAviWriter::~TAviWriter() {
    if (fImpl->Handle)
        MediaTable()->WriterFree(fImpl->Handle);
}

bool TAviWriter::HasEncoder(const std::string& FourCC) {
    const TRsMediaTable* t = MediaTable();
    return t && t->HasEncoder(FourCC.c_str()) != 0;
}

struct TSoundOutput::TImpl {
    RsMediaSoundOut* Handle = nullptr;
};

TSoundOutput::TSoundOutput() : fImpl(std::make_unique<TImpl>()) {}
TSoundOutput::~TSoundOutput() {
    Close();
}

bool TSoundOutput::Open(int32_t SampleRate, int32_t Channels) {
    Close();
    const TRsMediaTable* t = MediaTable();
    if (!t)
        return false;
    fImpl->Handle = t->SoundOutOpen(SampleRate, Channels);
    return fImpl->Handle != nullptr;
}

bool TSoundOutput::Write(const int16_t* Samples, int32_t Frames) {
    return fImpl->Handle && MediaTable()->SoundOutWrite(fImpl->Handle, Samples, Frames) == 0;
}

void TSoundOutput::Close() {
    // The exchange clears the Handle before the module is called, so a second Close, such as the
    // destructor's, finds nothing to release.
    if (fImpl->Handle)
        MediaTable()->SoundOutClose(std::exchange(fImpl->Handle, nullptr));
}

bool TSoundOutput::IsOpen() const {
    return fImpl->Handle != nullptr;
}

std::vector<std::string> SoundEncoders() {
    const TRsMediaTable* t = MediaTable();
    if (!t)
        return {};
    // The first call, without a buffer, asks only for the size needed. At least one byte is taken,
    // so the second call gets a real buffer even when the answer is 0 or negative.
    std::string names(static_cast<size_t>(std::max(t->AudioEncoders(nullptr, 0), 1)), '\0');
    t->AudioEncoders(names.data(), static_cast<int32_t>(names.size()));
    std::vector<std::string> r;
    // Each name ends with a line feed, the last one too. "a\nbc\n" gives "a" (start 0, end 1) and
    // "bc" (start 2, end 4); then nothing more is found from 5. What follows the last line feed,
    // such as the buffer's zero bytes, is dropped.
    for (size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
        r.push_back(names.substr(start, end - start));
    return r;
}

std::vector<std::string> TAviWriter::Encoders() {
    // Every code the writer knows; the module answers which it can encode on this machine.
    static const char* const kCodes[] = {"DIB ", "MJPG", "XVID", "MSVC", "CVID", "HFYU", "FFV1"};
    // The result keeps the order of the codes above and is empty without the module, since
    // HasEncoder then answers false for each.
    std::vector<std::string> r;
    for (const char* c : kCodes)
        if (HasEncoder(c))
            r.emplace_back(c);
    return r;
}

TAviWriteResult TAviWriter::Create(int Handle, const std::string& FourCC, int32_t RateNum, int32_t RateDen,
                                   int32_t Width, int32_t Height, const std::string& Container,
                                   double Quality) {
    const TRsMediaTable* t = MediaTable();
    // A writer still open from an earlier Create is freed without being finished, and the frame
    // count starts again at 0.
    if (fImpl->Handle)
        t->WriterFree(fImpl->Handle);
    *fImpl = TImpl();
    // Without the video libraries no code has an encoder.
    if (!t)
        return TAviWriteResult::NoCompressor;
    // Set beforehand so that a module that gives no reason is reported as an unknown error, not as
    // success.
    int32_t r = RS_MEDIA_UNKNOWN;
    fImpl->Handle = t->WriterCreate(Handle, Container.c_str(), FourCC.c_str(), RateNum, RateDen, Width,
                                    Height, Quality, &r);
    switch (r) {
    case RS_MEDIA_OK:
        // Success needs both the code and a writer, as the later calls go by the Handle alone.
        return fImpl->Handle ? TAviWriteResult::OK : TAviWriteResult::UnknownError;
    case RS_MEDIA_NOCOMPRESSOR:
        return TAviWriteResult::NoCompressor;
    case RS_MEDIA_MEMORY:
        return TAviWriteResult::Memory;
    case RS_MEDIA_UNSUPPORTED:
        return TAviWriteResult::Unsupported;
    default:
        return TAviWriteResult::UnknownError;
    }
}

bool TAviWriter::WriteFrame(const uint8_t* Pixels, ptrdiff_t Stride, TAviFrameKind Kind,
                            const uint32_t* Palette) {
    if (!fImpl->Handle)
        return false;
    const TRsMediaTable* t = MediaTable();
    // The kind crosses to the module as a plain number, so the values of TAviFrameKind have to
    // stay those the module expects.
    const bool ok =
        t->WriterWriteFrame(fImpl->Handle, Pixels, Stride, static_cast<int32_t>(Kind), Palette) == 0;
    // Taken after a failed write as well, so the count is the module's own and not a tally of the
    // calls made here.
    fImpl->Written = t->WriterFramesWritten(fImpl->Handle);
    return ok;
}

int TAviWriter::Finish() {
    // Also the answer to a second Finish, since the first one gives up the writer.
    if (!fImpl->Handle)
        return -EINVAL;
    const TRsMediaTable* t = MediaTable();
    const int r = t->WriterFinish(fImpl->Handle);
    // The count has to be fetched before the writer is freed; FramesWritten answers from this copy
    // afterwards.
    fImpl->Written = t->WriterFramesWritten(fImpl->Handle);
    t->WriterFree(fImpl->Handle);
    // Cleared so that neither the destructor nor the next Create frees the writer again. Written
    // stays until that Create.
    fImpl->Handle = nullptr;
    return r;
}
bool TAviWriter::AddSound(int32_t SampleRate, int32_t Channels, const std::string& Encoder) {
    // Needs a writer from a successful Create; before that, and after Finish, the answer is false.
    return fImpl->Handle &&
           MediaTable()->WriterAddSound(fImpl->Handle, SampleRate, Channels, Encoder.c_str()) == 0;
}
bool TAviWriter::WriteSound(const int16_t* Samples, int32_t Frames) {
    return fImpl->Handle && MediaTable()->WriterWriteSound(fImpl->Handle, Samples, Frames) == 0;
}
int64_t TAviWriter::FramesWritten() const {
    return fImpl->Written;
}

// ---- Capture ----

namespace {

std::atomic<bool> gTestPatternListed{false};

// Guards the pointer below, not the calls made through it. Users take a copy of the shared pointer
// under the lock and call without it, so the set can be replaced while someone is still using the
// old one.
std::mutex gDeviceCallsLock;
std::shared_ptr<const TVideoDeviceCalls> gDeviceCalls;

// Each sound card's capture device, as the sound driver lists them: "CC-DD: id : name :
// playback 1 : capture 1", one line per card device.
std::vector<TVideoCaptureDevice> SystemSoundDevices() {
    std::vector<TVideoCaptureDevice> r;
    // The "e" closes the file in any program started meanwhile. A system without this list has no
    // sound devices to offer, which is not an error.
    FILE* f = std::fopen("/proc/asound/pcm", "re");
    if (!f)
        return r;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned card = 0, device = 0;
        // Lines of devices that only play have no "capture" and are passed over.
        if (std::sscanf(line, "%2u-%2u:", &card, &device) != 2 || !std::strstr(line, "capture"))
            continue;
        std::string name;
        // The name stands between the second and the third colon. "01-00: USB Audio : USB Audio :
        // capture 1" gives " USB Audio ", trimmed below to "USB Audio", and the id "hw:1,0": the
        // numbers are read as numbers, so the leading zeros go.
        const char* a = std::strchr(line, ':');
        const char* b = a ? std::strchr(a + 1, ':') : nullptr;
        const char* c = b ? std::strchr(b + 1, ':') : nullptr;
        if (b && c)
            name.assign(b + 1, c);
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // The cast matters: where char is signed, the bytes of UTF-8 letters are negative and
        // would be blanked as control characters.
        for (char& ch : name)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                ch = ' ';
        const std::string id = "hw:" + std::to_string(card) + "," + std::to_string(device);
        // A device without a name is listed under its id, so no entry is blank.
        r.push_back({name.empty() ? id : name, id});
    }
    std::fclose(f);
    return r;
}

// The hardware a class device of sysfs belongs to: the real path of its "device" link, and for
// an interface of a USB device ("1-1.2:1.0") the USB device itself, whose interfaces a camera's
// picture and sound are. Empty when there is no such link.
std::string SysHardware(const std::string& ClassDevice) {
    // Given no buffer, realpath allocates one, which is released with free below.
    char* real = ::realpath((ClassDevice + "/device").c_str(), nullptr);
    if (!real)
        return {};
    std::string path(real);
    std::free(real);
    // A path ending in "/1-1.2/1-1.2:1.0" has the last part "1-1.2:1.0", with the dash at 1 before
    // the colon at 5, and is cut to end in "/1-1.2". A PCI address such as "0000:00:1f.3" has
    // colons but no dash and stays whole.
    const size_t slash = path.rfind('/');
    const std::string last = path.substr(slash + 1);
    const size_t colon = last.find(':'), dash = last.find('-');
    if (slash != std::string::npos && slash > 0 && dash != std::string::npos && colon != std::string::npos &&
        dash < colon)
        path.resize(slash);
    return path;
}

std::string SystemSoundOf(const std::string& VideoId) {
    return SoundDeviceOnSameHardware("/sys", VideoId, SystemSoundDevices());
}

} // namespace

std::string SoundDeviceOnSameHardware(const std::string& SysRoot, const std::string& VideoId,
                                      const std::vector<TVideoCaptureDevice>& Sounds) {
    // Dropping the five characters of "/dev/" leaves "video0". Another kind of id, such as the
    // test pattern's, becomes empty and fails the length test.
    const std::string node = VideoId.rfind("/dev/video", 0) == 0 ? VideoId.substr(5) : std::string();
    // "video" and one to three digits, nothing else: the text becomes part of a path below, so no
    // slash or dots may get into it.
    if (node.size() < 6 || node.size() > 8 ||
        !std::all_of(node.begin() + 5, node.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const std::string hardware = SysHardware(SysRoot + "/class/video4linux/" + node);
    if (hardware.empty())
        return {};
    // The first match wins, so a card with several capture devices gives the one listed first.
    for (const TVideoCaptureDevice& d : Sounds) {
        unsigned card = 0, device = 0;
        char end = 0;
        // The count must be exactly 2. The %c is there to catch anything after the device number:
        // "hw:1,0" fills two values, while "hw:1,0x" and "hw:1,123" fill three and are passed
        // over.
        if (std::sscanf(d.Id.c_str(), "hw:%2u,%2u%c", &card, &device, &end) == 2 &&
            SysHardware(SysRoot + "/class/sound/card" + std::to_string(card)) == hardware)
            return d.Id;
    }
    return {};
}

namespace {

// The system's calls.
std::shared_ptr<const TVideoDeviceCalls> SystemDeviceCalls() {
    auto c = std::make_shared<TVideoDeviceCalls>();
    // Gives all names in /dev, in no particular order; VideoCaptureDevices picks out and sorts the
    // video nodes.
    c->Nodes = [] {
        std::vector<std::string> r;
        if (DIR* dir = ::opendir("/dev")) {
            while (const dirent* e = ::readdir(dir))
                r.emplace_back(e->d_name);
            ::closedir(dir);
        }
        return r;
    };
    // Handle and error share one int: 0 or more is a descriptor, below 0 the negated errno.
    // VideoCaptureDeviceBusy relies on this to tell -EBUSY from other failures.
    c->Open = [](const std::string& Path) {
        const int h = ::open(Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return h < 0 ? -errno : h;
    };
    c->Ioctl = [](int Handle, unsigned long Request, void* Arg) {
        int r;
        // A signal can interrupt the request before it is done; it is then made again. Positive
        // results come back as 0, so callers only test for below 0 or for one error.
        do {
            r = ::ioctl(Handle, Request, Arg);
        } while (r < 0 && errno == EINTR);
        return r < 0 ? -errno : 0;
    };
    c->Close = [](int Handle) { ::close(Handle); };
    c->SoundDevices = SystemSoundDevices;
    c->SoundOf = SystemSoundOf;
    return c;
}

std::shared_ptr<const TVideoDeviceCalls> DeviceCalls() {
    std::lock_guard<std::mutex> l(gDeviceCallsLock);
    // Made at the first use, and again after SetVideoDeviceCalls was given a null pointer, which
    // thus brings the system's calls back.
    if (!gDeviceCalls)
        gDeviceCalls = SystemDeviceCalls();
    return gDeviceCalls;
}

// A device node opened through the calls for the scope.
struct TDeviceNode {
    // Must stay declared before Handle: members are set in this order, and Handle is opened
    // through Calls. Holding the pointer also means that the node is closed by the same set that
    // opened it, even if another set was put in place meanwhile.
    std::shared_ptr<const TVideoDeviceCalls> Calls = DeviceCalls();
    int Handle;
    explicit TDeviceNode(const std::string& Path) : Handle(Calls->Open(Path)) {}
    ~TDeviceNode() {
        if (Handle >= 0)
            Calls->Close(Handle);
    }
    // A copy would close the same descriptor a second time.
    TDeviceNode(const TDeviceNode&) = delete;
    TDeviceNode& operator=(const TDeviceNode&) = delete;
    int Ioctl(unsigned long Request, void* Arg) const { return Calls->Ioctl(Handle, Request, Arg); }
};

// The node's card name when it is a device that captures video; empty otherwise.
std::string CaptureCardName(const std::string& Node) {
    const TDeviceNode node(Node);
    if (node.Handle < 0)
        return {};
    v4l2_capability cap{};
    if (node.Ioctl(VIDIOC_QUERYCAP, &cap) < 0)
        return {};
    // The capabilities field covers the whole device, device_caps only this node. A camera can
    // have a second node for metadata that does not capture pictures; going by the first field
    // would list it as well.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
        return {};
    // The driver's field has a fixed size, and the length is bounded by it in case no zero byte
    // ends the text.
    std::string name(reinterpret_cast<const char*>(cap.card),
                     strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
    // A driver's text is shown to people: control characters become blanks.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    // An empty result means "no capture device" to the caller, so a card without a name goes by
    // its path.
    return name.empty() ? Node : name;
}

// The number of a "videoN" entry (one to three digits), or -1.
int VideoNodeNumber(const char* Entry) {
    if (std::strncmp(Entry, "video", 5) != 0)
        return -1;
    const char* d = Entry + 5;
    const size_t n = std::strlen(d);
    // Three digits at most also keep the sum below from overflowing. "video12" gives 1, then 1 *
    // 10 + 2 = 12.
    if (n < 1 || n > 3)
        return -1;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (d[i] < '0' || d[i] > '9')
            return -1;
        v = v * 10 + (d[i] - '0');
    }
    return v;
}

} // namespace

void SetVideoCaptureTestPattern(bool Listed) {
    gTestPatternListed.store(Listed);
}

bool VideoCaptureTestPattern() {
    return gTestPatternListed.load();
}

// A replacement must set Nodes, Open, Ioctl and Close, which are called without a test.
// SoundDevices and SoundOf may be left empty; then there are no sound devices, or no match for a
// camera.
void SetVideoDeviceCalls(std::shared_ptr<const TVideoDeviceCalls> Calls) {
    std::lock_guard<std::mutex> l(gDeviceCallsLock);
    gDeviceCalls = std::move(Calls);
}

std::vector<TVideoCaptureDevice> VideoCaptureDevices() {
    std::vector<std::pair<int, TVideoCaptureDevice>> nodes;
    for (const std::string& entry : DeviceCalls()->Nodes()) {
        const int n = VideoNodeNumber(entry.c_str());
        if (n < 0)
            continue;
        const std::string node = "/dev/" + entry;
        // This opens the node and asks its driver, so a node that cannot be opened at this moment
        // is missing from the list.
        std::string name = CaptureCardName(node);
        if (!name.empty())
            nodes.push_back({n, {std::move(name), node}});
    }
    // Sorted by number, not by text, which would put "video10" before "video2".
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TVideoCaptureDevice> r;
    for (auto& n : nodes)
        r.push_back(std::move(n.second));
    if (VideoCaptureTestPattern())
        r.push_back({"Test pattern", "testsrc"});
    return r;
}

namespace {

// Whether Id is a device node of the list (not the test pattern).
bool ListedNode(const std::string& Id) {
    // Tested first so that the test pattern and foreign names are turned down without opening any
    // device.
    if (Id.rfind("/dev/video", 0) != 0)
        return false;
    // The list is read anew at each call, so a camera unplugged since the caller's last look is no
    // longer accepted.
    const auto devices = VideoCaptureDevices();
    return std::any_of(devices.begin(), devices.end(),
                       [&](const TVideoCaptureDevice& d) { return d.Id == Id; });
}

std::string FourCCText(uint32_t Code) {
    std::string r;
    for (int i = 0; i < 4; ++i) {
        // The first letter is in the lowest byte: 0x56595559 reads 59 55 59 56, "YUYV". Bytes that
        // are not printable ASCII become blanks, and blanks at the end are cut off below.
        const char c = static_cast<char>((Code >> (8 * i)) & 0xFF);
        r.push_back(c >= 0x20 && c < 0x7F ? c : ' ');
    }
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

// FFmpeg's name of a driver's pixel format, and its bits per pixel (0 for compressed ones).
std::pair<const char*, int32_t> FFmpegPixelFormat(uint32_t Code) {
    static const struct {
        uint32_t Code;
        const char* Name;
        int32_t Bits;
    } kTable[] = {
        {V4L2_PIX_FMT_YUYV, "yuyv422", 16}, {V4L2_PIX_FMT_UYVY, "uyvy422", 16},
        {V4L2_PIX_FMT_YVYU, "yvyu422", 16}, {V4L2_PIX_FMT_YUV420, "yuv420p", 12},
        {V4L2_PIX_FMT_NV12, "nv12", 12},    {V4L2_PIX_FMT_RGB24, "rgb24", 24},
        {V4L2_PIX_FMT_BGR24, "bgr24", 24},  {V4L2_PIX_FMT_GREY, "gray", 8},
        {V4L2_PIX_FMT_MJPEG, "mjpeg", 0},   {V4L2_PIX_FMT_JPEG, "mjpeg", 0},
        {V4L2_PIX_FMT_H264, "h264", 0},
    };
    for (const auto& e : kTable)
        if (e.Code == Code)
            return {e.Name, e.Bits};
    // An unknown format is still listed by VideoCaptureFormats, under its four letters but without
    // a name, and no bit rate is worked out for it.
    return {"", 0};
}

} // namespace

std::vector<TVideoCaptureFormat> VideoCaptureFormats(const std::string& Id) {
    std::vector<TVideoCaptureFormat> r;
    if (!ListedNode(Id))
        return r;
    const TDeviceNode node(Id);
    if (node.Handle < 0)
        return r;
    // A driver lists as many as it likes: the lists are read only so far.
    constexpr uint32_t kMaxEntries = 256;
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver refuses the first index past its last format, which is how the list normally
        // ends.
        if (node.Ioctl(VIDIOC_ENUM_FMT, &d) < 0)
            break;
        const auto [name, bits] = FFmpegPixelFormat(d.pixelformat);
        TVideoCaptureFormat f;
        f.FourCC = FourCCText(d.pixelformat);
        f.FFmpegName = name;
        // Tells whether the driver gave any size at all. If not, the format is added once below
        // with its size fields as they are by default.
        bool sized = false;
        for (uint32_t j = 0; j < kMaxEntries; ++j) {
            v4l2_frmsizeenum s{};
            s.index = j;
            s.pixel_format = d.pixelformat;
            if (node.Ioctl(VIDIOC_ENUM_FRAMESIZES, &s) < 0)
                break;
            sized = true;
            TVideoCaptureFormat e = f;
            if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                // One fixed size has the same least and greatest value. The driver's numbers are
                // unsigned, and without the limit one above INT32_MAX would turn negative.
                e.MinWidth = e.MaxWidth =
                    static_cast<int32_t>(std::min<uint32_t>(s.discrete.width, INT32_MAX));
                e.MinHeight = e.MaxHeight =
                    static_cast<int32_t>(std::min<uint32_t>(s.discrete.height, INT32_MAX));
                // The bit rate of the size's first fixed frame interval.
                v4l2_frmivalenum iv{};
                iv.index = 0;
                iv.pixel_format = d.pixelformat;
                iv.width = s.discrete.width;
                iv.height = s.discrete.height;
                // The interval is seconds per frame, so the rate is its inverse: YUYV at 640 x 480
                // and 1/30 gives 16 * 640 * 480 * 30 / 1 = 147456000 bits per second. It is worked
                // out in 64 bits, as 3840 x 2160 at the same rate already passes 32. Compressed
                // formats have 0 bits and are left without a rate, and a numerator of 0 is never
                // divided by.
                if (bits > 0 && node.Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0 &&
                    iv.type == V4L2_FRMIVAL_TYPE_DISCRETE && iv.discrete.numerator > 0)
                    e.BitRate = static_cast<int64_t>(bits) * e.MaxWidth * e.MaxHeight *
                                iv.discrete.denominator / iv.discrete.numerator;
                r.push_back(e);
                continue;
            }
            // Stepped and continuous ranges both arrive in the stepwise fields, so one branch
            // serves the two.
            e.MinWidth = static_cast<int32_t>(std::min<uint32_t>(s.stepwise.min_width, INT32_MAX));
            e.MinHeight = static_cast<int32_t>(std::min<uint32_t>(s.stepwise.min_height, INT32_MAX));
            e.MaxWidth = static_cast<int32_t>(std::min<uint32_t>(s.stepwise.max_width, INT32_MAX));
            e.MaxHeight = static_cast<int32_t>(std::min<uint32_t>(s.stepwise.max_height, INT32_MAX));
            e.StepWidth = static_cast<int32_t>(std::min<uint32_t>(s.stepwise.step_width, INT32_MAX));
            e.StepHeight = static_cast<int32_t>(std::min<uint32_t>(s.stepwise.step_height, INT32_MAX));
            r.push_back(e);
            break; // a range is the format's only entry
        }
        if (!sized)
            r.push_back(f);
    }
    return r;
}

bool VideoCaptureDeviceBusy(const std::string& Id) {
    if (!ListedNode(Id))
        return false;
    const TDeviceNode node(Id);
    // A failed opening left its negated errno here. Only "busy" counts as busy; a node that is
    // gone or not permitted answers false.
    if (node.Handle == -EBUSY)
        return true;
    if (node.Handle < 0)
        return false;
    // Asking for no buffers gives up none (this handle holds none) and is refused as busy
    // while another handle streams from the device.
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    return node.Ioctl(VIDIOC_REQBUFS, &req) == -EBUSY;
}

std::vector<TVideoCaptureDevice> SoundCaptureDevices() {
    const std::shared_ptr<const TVideoDeviceCalls> calls = DeviceCalls();
    std::vector<TVideoCaptureDevice> r;
    if (calls->SoundDevices)
        r = calls->SoundDevices();
    // The tone's id "sine" is the one IsToneId knows, and it can be opened only while the test
    // pattern is switched on, as OpenCapture goes by this list.
    if (VideoCaptureTestPattern())
        r.push_back({"Test tone", "sine"});
    return r;
}

std::string SoundCaptureDeviceOf(const std::string& VideoId) {
    const std::shared_ptr<const TVideoDeviceCalls> calls = DeviceCalls();
    if (!calls->SoundOf || VideoId.empty())
        return {};
    const std::string id = calls->SoundOf(VideoId);
    const auto sounds = SoundCaptureDevices();
    // The match counts only if it is in the list read just now, the same kind of list that
    // TMediaAudio::OpenCapture checks an id against.
    const bool listed = !id.empty() && std::any_of(sounds.begin(), sounds.end(),
                                                   [&](const TVideoCaptureDevice& d) { return d.Id == id; });
    return listed ? id : std::string();
}

struct TVideoCapture::TImpl {
    RsMediaCapture* Handle = nullptr;
    int32_t RateNum = 0, RateDen = 1, Width = 0, Height = 0;
    std::string Format;
    bool Ended = false;
};

TVideoCapture::TVideoCapture() : fImpl(std::make_unique<TImpl>()) {}
TVideoCapture::~TVideoCapture() {
    Close();
}

bool TVideoCapture::Open(const std::string& Id, int32_t Width, int32_t Height, int32_t RateNum,
                         int32_t RateDen, const std::string& InputFormat) {
    Close();
    const TRsMediaTable* t = MediaTable();
    if (!t)
        return false;
    // Only what the list holds is opened: a name from elsewhere reaches no device or filter.
    const auto devices = VideoCaptureDevices();
    if (std::none_of(devices.begin(), devices.end(),
                     [&](const TVideoCaptureDevice& d) { return d.Id == Id; }))
        return false;
    // The pattern comes from a filter and not from a device, so the module has to be told which
    // kind of source the name means.
    const int32_t kind = Id == "testsrc" ? RS_MEDIA_CAPTURE_PATTERN : RS_MEDIA_CAPTURE_DEVICE;
    return OpenSource(kind, Id, Width, Height, RateNum, RateDen, InputFormat);
}

bool TVideoCapture::OpenURL(const std::string& URL) {
    Close();
    // The module gets a C string, which ends at the first zero byte: an address holding one would
    // be opened as a shorter, different address. The table is tested first because OpenSource uses
    // it without a test.
    return MediaTable() && URL.find('\0') == std::string::npos &&
           OpenSource(RS_MEDIA_CAPTURE_URL, URL, 0, 0, 0, 1, {});
}

bool TVideoCapture::OpenSource(int32_t Kind, const std::string& Name, int32_t Width, int32_t Height,
                               int32_t RateNum, int32_t RateDen, const std::string& InputFormat) {
    const TRsMediaTable* t = MediaTable();
    // Both callers have closed the former source and made sure of the module before coming here.
    // Width, height and rate of 0, as OpenURL gives them, are passed on as they are.
    fImpl->Handle = t->CaptureOpen(Kind, Name.c_str(), Width, Height, RateNum, RateDen, InputFormat.c_str(),
                                   MaxPixels, AskInterrupt<TVideoCapture>, this);
    if (!fImpl->Handle)
        return false;
    char format[64] = {};
    t->CaptureInfo(fImpl->Handle, &fImpl->RateNum, &fImpl->RateDen, &fImpl->Width, &fImpl->Height, format,
                   sizeof format);
    fImpl->Format = format;
    return true;
}

void TVideoCapture::Close() {
    if (fImpl->Handle)
        MediaTable()->CaptureClose(fImpl->Handle);
    *fImpl = TImpl();
}

bool TVideoCapture::Ended() const {
    // Set by a failed ReadFrame, and true only if the module said that the source had ended. After
    // a false from ReadFrame, this tells the end from an error or an interruption.
    return fImpl->Ended;
}

bool TVideoCapture::IsOpen() const {
    return fImpl->Handle != nullptr;
}
int32_t TVideoCapture::RateNum() const {
    return fImpl->RateNum;
}
int32_t TVideoCapture::RateDen() const {
    return fImpl->RateDen;
}
int32_t TVideoCapture::Width() const {
    return fImpl->Width;
}
int32_t TVideoCapture::Height() const {
    return fImpl->Height;
}
const std::string& TVideoCapture::Format() const {
    return fImpl->Format;
}

bool TVideoCapture::ReadFrame(TMediaFrame& Frame, int64_t& Time) {
    if (!fImpl->Handle)
        return false;
    TFrameReceiver r{Frame, {}};
    // A local, so the caller's Time changes only with a frame that was read.
    int64_t time = 0;
    if (const int32_t result =
            MediaTable()->CaptureReadFrame(fImpl->Handle, MaxPixels, PlaceFrame, &r, &time);
        result != 0) {
        // Judged anew at each failure. The capture stays open either way until Close.
        fImpl->Ended = result == RS_MEDIA_CAPTURE_ENDED;
        return false;
    }
    Frame.Width = r.Width;
    Frame.Height = r.Height;
    if (!Frame.Place)
        Frame.RGB = std::move(r.RGB);
    Time = time;
    return true;
}

// ---- Sound ----

struct TMediaAudio::TImpl {
    RsMediaAudio* Handle = nullptr;
    int32_t Rate = 0, Channels = 0;
    // Times are worked out from this count, in units of 100 ns, 10000000 to the second.
    int64_t Samples = 0; // per channel, handed out so far
    bool Ended = false;
    bool Rebase = false; // after a seek: the count starts at the next block's time stamp
};

TMediaAudio::TMediaAudio() : fImpl(std::make_unique<TImpl>()) {}

TMediaAudio::~TMediaAudio() {
    Close();
}

namespace {

// A tone of the libraries' generator as a test device gives it: "sine", or
// "sine=frequency=F:sample_rate=R".
bool IsToneId(const std::string& Id) {
    // The equals sign is part of the test, so a name that merely begins with "sine" is not taken
    // for a tone.
    return Id == "sine" || Id.rfind("sine=", 0) == 0;
}

} // namespace

bool TMediaAudio::Open(const std::string& FileName) {
    Close();
    const TRsMediaTable* t = MediaTable();
    if (!t)
        return false;
    int error = 0;
    const int h = OpenRegularFile(FileName, error);
    if (h < 0)
        return false;
    fImpl->Handle = t->AudioOpen(h, AskInterrupt<TMediaAudio>, this);
    if (!fImpl->Handle)
        return false;
    // The rate and channel count are fetched once, and ReadBlock needs both: the channels for the
    // block's length, the rate for its time.
    t->AudioInfo(fImpl->Handle, &fImpl->Rate, &fImpl->Channels);
    return true;
}

bool TMediaAudio::OpenCapture(const std::string& Id) {
    Close();
    const TRsMediaTable* t = MediaTable();
    const auto devices = SoundCaptureDevices();
    // A tone with its own frequency must be in the list as well, which holds only plain "sine" by
    // itself; a longer id has to come from the SoundDevices of the calls in use.
    if (!t || std::none_of(devices.begin(), devices.end(),
                           [&](const TVideoCaptureDevice& d) { return d.Id == Id; }))
        return false;
    fImpl->Handle = t->SoundCaptureOpen(IsToneId(Id) ? RS_MEDIA_CAPTURE_PATTERN : RS_MEDIA_CAPTURE_DEVICE,
                                        Id.c_str(), AskInterrupt<TMediaAudio>, this);
    if (!fImpl->Handle)
        return false;
    t->AudioInfo(fImpl->Handle, &fImpl->Rate, &fImpl->Channels);
    return true;
}

bool TMediaAudio::OpenURL(const std::string& URL) {
    Close();
    const TRsMediaTable* t = MediaTable();
    // As with the pictures, an address with a zero byte inside would reach the module cut short.
    if (!t || URL.find('\0') != std::string::npos)
        return false;
    fImpl->Handle = t->SoundCaptureOpen(RS_MEDIA_CAPTURE_URL, URL.c_str(), AskInterrupt<TMediaAudio>, this);
    if (!fImpl->Handle)
        return false;
    t->AudioInfo(fImpl->Handle, &fImpl->Rate, &fImpl->Channels);
    return true;
}

void TMediaAudio::Close() {
    if (fImpl->Handle)
        MediaTable()->AudioClose(fImpl->Handle);
    *fImpl = TImpl();
}

bool TMediaAudio::IsOpen() const {
    return fImpl->Handle != nullptr;
}
int32_t TMediaAudio::SampleRate() const {
    return fImpl->Rate;
}
int32_t TMediaAudio::Channels() const {
    return fImpl->Channels;
}
bool TMediaAudio::Ended() const {
    return fImpl->Ended;
}

bool TMediaAudio::ReadBlock(std::vector<int16_t>& Samples, int64_t& Time) {
    if (!fImpl->Handle)
        return false;
    // What the module's callback needs goes through this struct: the lambda captures nothing, so
    // that it can be passed as a plain function pointer.
    struct TSink {
        std::vector<int16_t>* Out;
        int32_t Channels;
        int32_t Frames = 0;
    } sink{&Samples, fImpl->Channels};
    const auto take = [](void* Context, const int16_t* Data, int32_t Frames) {
        auto* k = static_cast<TSink*>(Context);
        // Frames counts per channel while the values are interleaved: 480 frames of stereo are 960
        // values. The block replaces what Samples held.
        k->Out->assign(Data, Data + static_cast<size_t>(Frames) * static_cast<size_t>(k->Channels));
        k->Frames = Frames;
    };
    const int32_t r = MediaTable()->AudioRead(fImpl->Handle, take, &sink);
    if (r != 0) {
        fImpl->Ended = r == RS_MEDIA_CAPTURE_ENDED;
        return false;
    }
    // Done after the read, since the time asked for is that of the block just read. A seek may
    // land beside the requested place, so the count is taken from where the sound really goes on.
    if (fImpl->Rebase) {
        fImpl->Rebase = false;
        const int64_t t = MediaTable()->AudioLastTime(fImpl->Handle);
        // The added half of 10000000 rounds to the nearest sample: 3333333 at 48000 Hz gives
        // 16000, where plain division would give 15999. With a negative time there is no stamp to
        // go by, and the count runs on from its old value.
        if (t >= 0)
            fImpl->Samples = (t * fImpl->Rate + 5000000) / 10000000;
    }
    // The time of the block's first sample, so it is taken before the block is counted. It comes
    // from the whole count and not from adding up block lengths, so rounding does not pile up:
    // after 48000 samples at 48000 Hz it is 10000000, one second.
    Time = fImpl->Samples * 10000000 / fImpl->Rate;
    fImpl->Samples += sink.Frames;
    return true;
}

bool TMediaAudio::Seek(int64_t Time) {
    // Times before the start are taken as 0. When the seek fails, the count and Ended stay as they
    // were.
    if (!fImpl->Handle || MediaTable()->AudioSeek(fImpl->Handle, std::max<int64_t>(Time, 0)) != 0)
        return false;
    // A source read to its end can be read again from the new place. The sample count is set right
    // only by the next ReadBlock.
    fImpl->Ended = false;
    fImpl->Rebase = true;
    return true;
}

// ---- Merging a sound track ----

TAviMergeError MergeAviWithWav(int VideoHandle, const std::string& WavFileName, int OutHandle, int& Code) {
    const TRsMediaTable* t = MediaTable();
    if (!t) {
        // Without the module the merge counts as a failure to write, and the code tells this case
        // from a real write error.
        Code = -ENOSYS;
        return TAviMergeError::Write;
    }
    int32_t code = 0;
    const int32_t r = t->Merge(VideoHandle, WavFileName.c_str(), OutHandle, &code);
    // Handed over for every result, before it is translated, so the caller has the module's code
    // with success and failure alike.
    Code = code;
    switch (r) {
    case RS_MEDIA_MERGE_OK:
        return TAviMergeError::None;
    case RS_MEDIA_MERGE_NOWAV:
        return TAviMergeError::NoWav;
    case RS_MEDIA_MERGE_NOAUDIO:
        return TAviMergeError::NoAudioStream;
    // An answer not known here counts as a write failure, never as success.
    default:
        return TAviMergeError::Write;
    }
}

} // namespace rs
