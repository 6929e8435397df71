// Video device nodes through the device layer with a device of the tests' own making (no
// video device, nor a kernel module to make one, can be had here): the nodes listed, the
// formats a driver enumerates (fixed sizes with their bit rates, ranges of sizes, codes FFmpeg
// does not know, a driver that never ends its lists), and a device another program holds,
// which the player's Run reports as busy.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "mediafile.h"
#include "rsds.h"
#include "temp_dir.h"

namespace rs::videodevice_test {

// Nodes: video7 a camera, video8 a camera another program streams from, video9 an output
// device, "videoX" no node name; the cameras' formats: YUYV at two sizes (30 and 15 frames a
// second at the larger), MJPG over a range, and a code FFmpeg has no name for.
struct TFakeDevice {
    bool Busy = true;
    bool Endless = false; // lists without end
    int Opened = 0;

    std::shared_ptr<TVideoDeviceCalls> Calls() {
        auto c = std::make_shared<TVideoDeviceCalls>();
        c->Nodes = [] { return std::vector<std::string>{"video9", "video8", "videoX", "null", "video7"}; };
        c->Open = [this](const std::string& Path) {
            if (Path == "/dev/video7" || Path == "/dev/video8" || Path == "/dev/video9") {
                ++Opened;
                return Path.back() - '0';
            }
            return -ENOENT;
        };
        c->Close = [this](int) { --Opened; };
        c->Ioctl = [this](int Handle, unsigned long Request, void* Arg) {
            return Ioctl(Handle, Request, Arg);
        };
        return c;
    }

    int Ioctl(int Handle, unsigned long Request, void* Arg) {
        switch (Request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(Arg);
            std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s",
                          Handle == 7   ? "Fake Camera"
                          : Handle == 8 ? "Busy\x01"
                                          "Camera"
                                        : "Fake Output");
            cap->capabilities = V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = Handle == 9 ? V4L2_CAP_VIDEO_OUTPUT : V4L2_CAP_VIDEO_CAPTURE;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(Arg);
            static const uint32_t kCodes[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG,
                                              v4l2_fourcc('Q', 'Q', 'Q', 'Q')};
            if (Endless) {
                d->pixelformat = V4L2_PIX_FMT_YUYV;
                return 0;
            }
            if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= 3)
                return -EINVAL;
            d->pixelformat = kCodes[d->index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(Arg);
            if (Endless) {
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete = {1, 1};
                return 0;
            }
            if (s->pixel_format == V4L2_PIX_FMT_YUYV && s->index < 2) {
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete =
                    s->index == 0 ? v4l2_frmsize_discrete{640, 480} : v4l2_frmsize_discrete{320, 240};
                return 0;
            }
            if (s->pixel_format == V4L2_PIX_FMT_MJPEG && s->index == 0) {
                s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                s->stepwise = {160, 1280, 16, 120, 720, 8};
                return 0;
            }
            return -EINVAL;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* iv = static_cast<v4l2_frmivalenum*>(Arg);
            if (iv->index > 1 || iv->pixel_format != V4L2_PIX_FMT_YUYV)
                return -EINVAL;
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            iv->discrete = iv->width == 640 ? v4l2_fract{1, 30} : v4l2_fract{1, 15};
            return 0;
        }
        case VIDIOC_REQBUFS:
            return Handle == 8 && Busy ? -EBUSY : 0;
        default:
            return -ENOTTY;
        }
    }
};

class VideoDevice : public ::testing::Test {
  protected:
    void SetUp() override { SetVideoDeviceCalls(fake_.Calls()); }
    void TearDown() override { SetVideoDeviceCalls(nullptr); }
    TFakeDevice fake_;
};

TEST_F(VideoDevice, CaptureNodesAreListedByNumberWithTheirCardNames) {
    const auto devices = VideoCaptureDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Id, "/dev/video7");
    EXPECT_EQ(devices[0].Name, "Fake Camera");
    EXPECT_EQ(devices[1].Id, "/dev/video8");
    EXPECT_EQ(devices[1].Name, "Busy Camera") << "control characters blanked";
    EXPECT_EQ(fake_.Opened, 0) << "every node asked is closed again";
}

TEST_F(VideoDevice, FormatsAsTheDriverEnumeratesThem) {
    const auto f = VideoCaptureFormats("/dev/video7");
    ASSERT_EQ(f.size(), 4u);
    struct {
        const char* FourCC;
        const char* FFmpeg;
        int32_t MinW, MinH, MaxW, MaxH, StepW, StepH;
        int64_t BitRate;
    } const want[] = {
        {"YUYV", "yuyv422", 640, 480, 640, 480, 0, 0, int64_t(16) * 640 * 480 * 30},
        {"YUYV", "yuyv422", 320, 240, 320, 240, 0, 0, int64_t(16) * 320 * 240 * 15},
        {"MJPG", "mjpeg", 160, 120, 1280, 720, 16, 8, 0},
        {"QQQQ", "", 0, 0, 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i].FourCC, want[i].FourCC);
        EXPECT_EQ(f[i].FFmpegName, want[i].FFmpeg);
        EXPECT_EQ(f[i].MinWidth, want[i].MinW);
        EXPECT_EQ(f[i].MinHeight, want[i].MinH);
        EXPECT_EQ(f[i].MaxWidth, want[i].MaxW);
        EXPECT_EQ(f[i].MaxHeight, want[i].MaxH);
        EXPECT_EQ(f[i].StepWidth, want[i].StepW);
        EXPECT_EQ(f[i].StepHeight, want[i].StepH);
        EXPECT_EQ(f[i].BitRate, want[i].BitRate);
    }
    // Only listed capture nodes are asked.
    EXPECT_TRUE(VideoCaptureFormats("/dev/video9").empty());
    EXPECT_TRUE(VideoCaptureFormats("/dev/video1").empty());
    EXPECT_TRUE(VideoCaptureFormats("testsrc").empty());
    EXPECT_TRUE(VideoCaptureFormats("/etc/passwd").empty());
    // A driver that never ends its lists is read only so far.
    fake_.Endless = true;
    EXPECT_EQ(VideoCaptureFormats("/dev/video7").size(), 256u * 256u);
    EXPECT_EQ(fake_.Opened, 0);
}

TEST_F(VideoDevice, DeviceHeldByAnotherProgramRunsAsBusy) {
    EXPECT_TRUE(VideoCaptureDeviceBusy("/dev/video8"));
    EXPECT_FALSE(VideoCaptureDeviceBusy("/dev/video7"));
    EXPECT_FALSE(VideoCaptureDeviceBusy("/dev/video9"));

    TRSDirectShow ds;
    ASSERT_EQ(ds.VideoInputs().size(), 2u);
    ds.SetVideoInput(1, 0, 0, 0, "", 0);
    // The graph stands; the device's formats are listed from its driver.
    ASSERT_TRUE(ds.Connect()) << ds.LastError();
    EXPECT_NE(ds.LastError().find("in use by another program"), std::string::npos) << ds.LastError();
    ASSERT_EQ(ds.VideoFormatsCount(), 4);
    EXPECT_EQ(ds.GetVideoFormats(0).Format, "YUY2");
    EXPECT_EQ(ds.GetVideoFormats(0).BitmapWidth, 640);
    EXPECT_EQ(ds.GetVideoFormats(0).BitRate, 16 * 640 * 480 * 30);
    EXPECT_EQ(ds.GetVideoFormats(2).Format, "MJPG");
    EXPECT_EQ(ds.GetVideoFormats(2).GranularityX, 16);
    EXPECT_EQ(ds.GetVideoFormats(2).MaxHeight, 720);
    EXPECT_EQ(ds.GetVideoFormats(3).Format, "") << "a code the table does not hold";
    EXPECT_EQ(ds.Run(), TRSDSRunResult::rsdsBusy);
    EXPECT_EQ(ds.Run(), TRSDSRunResult::rsdsBusy);
    EXPECT_EQ(ds.State(), TRSDirectShowState::gsStopped);
    // Released, the device is asked for again; this one is no real node, so it does not open.
    fake_.Busy = false;
    EXPECT_EQ(ds.Run(), TRSDSRunResult::rsdsError);
    EXPECT_FALSE(ds.Connected());

    // A device that is not busy and does not open builds no graph.
    ds.SetVideoInput(0, 0, 0, 0, "", 0);
    EXPECT_FALSE(ds.Connect());
    EXPECT_EQ(ds.VideoFormatsCount(), 0);
    EXPECT_EQ(ds.Run(), TRSDSRunResult::rsdsError);
}

// A camera's microphone found in a device tree of the test's own making, laid out as the
// system's: class entries whose "device" links lead into the tree of devices. A USB camera's
// picture and sound are interfaces of one USB device ("1-2:1.0", "1-2:1.3"); a TV card gives
// both from one PCI function, whose name has colons of its own.
TEST(VideoDeviceSound, TheMicrophoneOnTheCamerasHardware) {
    rs::test::TempDir dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.File("sys");
    const auto device = [&](const std::string& Path) {
        fs::create_directories(root / "devices" / Path);
        return root / "devices" / Path;
    };
    const auto entry = [&](const std::string& Class, const fs::path& Device) {
        fs::create_directories(root / "class" / Class);
        fs::create_directory_symlink(fs::relative(Device, root / "class" / Class),
                                     root / "class" / Class / "device");
    };
    entry("video4linux/video0", device("pci0/usb1/1-2/1-2:1.0"));
    entry("video4linux/video1", device("pci0/usb1/1-3/1-3:1.0"));
    entry("video4linux/video2", device("pci0/0000:03:00.0"));
    entry("sound/card0", device("pci0/0000:00:1f.3"));
    entry("sound/card1", device("pci0/usb1/1-2/1-2:1.3"));
    entry("sound/card2", device("pci0/0000:03:00.0"));
    const std::vector<TVideoCaptureDevice> sounds = {
        {"Built-in", "hw:0,0"}, {"Camera", "hw:1,0"}, {"TV card", "hw:2,1"}, {"Gone", "hw:7,0"}};
    const struct {
        const char* Video;
        const char* Sound;
    } kCases[] = {
        {"/dev/video0", "hw:1,0"}, // the same USB device
        {"/dev/video1", ""},       // another USB device's camera, no sound of its own
        {"/dev/video2", "hw:2,1"}, // one PCI function
        {"/dev/video9", ""},       // not in the tree
        {"/dev/video0/../video2", ""}, {"/dev/videoX", ""}, {"testsrc", ""}, {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(SoundDeviceOnSameHardware(root.string(), c.Video, sounds), c.Sound) << c.Video;
    // Only the listed devices answer: a card on the camera's hardware that is not listed does not.
    EXPECT_EQ(SoundDeviceOnSameHardware(root.string(), "/dev/video0", {{"Built-in", "hw:0,0"}}), "");
}

} // namespace rs::videodevice_test
