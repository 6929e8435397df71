// The I/O component's metadata injection into existing files: IPTC and EXIF into a JPEG read
// back by exiftool with the scan data from the first SOS to EOI byte for byte the same, EXIF
// into a TIFF read by exiftool and tiffinfo, a DICOM file rewritten in place with the same
// pixel data for dcmdump; a failing injector and an interrupted write leave the file byte for
// byte as it was; without the codecs nothing is injected.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "dicom_tool.h"
#include "file_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsformats_register.h"
#include "rsioinject.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::ioinject_test {

using namespace rs::test;
namespace fs = std::filesystem;

class IOInject : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        started_ = std::make_unique<TRSStaticUnitsScope>();
        RS_REQUIRE_TOOLS("exiftool", "tiffinfo", "dcmdump", "img2dcm", "dcmdjpeg", "cjpeg");
        io_.SetAttachedRSBitmap(&bitmap_);
        // A JPEG and a TIFF of our own making.
        ASSERT_TRUE(bitmap_.Allocate(64, 48, TRSPixelFormat::rs24RGB));
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                bitmap_.SetPixels_rs24RGB(x, y,
                                          TRGB{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 90});
        io_.SaveToFile(dir_.File("a.jpg"), -1);
        ASSERT_TRUE(fs::exists(dir_.File("a.jpg")));
        io_.SaveToFile(dir_.File("a.tif"), -1);
        ASSERT_TRUE(fs::exists(dir_.File("a.tif")));
    }
    void TearDown() override { started_.reset(); }
    std::string Tag(const std::string& File, const std::string& Name) {
        std::string out;
        EXPECT_EQ(RunToolCapture({"exiftool", "-s3", "-" + Name, File}, out), 0);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    // The bytes from the first SOS marker to the end: the scan data an injection keeps.
    static std::string ScanData(const std::string& Jpeg) {
        const size_t sos = Jpeg.find("\xFF\xDA");
        return sos == std::string::npos ? std::string() : Jpeg.substr(sos);
    }

    TempDir dir_;
    TRSBitmap bitmap_;
    TRastrumIO io_;
    std::unique_ptr<TRSStaticUnitsScope> started_;
};

TEST_F(IOInject, IPTCAndEXIFIntoAJpegKeepItsScanData) {
    const std::string file = dir_.File("a.jpg");
    const std::string before = ReadAll(file);

    io_.Params().ResetEXIF();
    io_.Params().SetEXIF_HasEXIFData(true);
    io_.Params().SetEXIF_Make("Injected Make");
    io_.Params().SetEXIF_Artist("Someone");
    int finished = 0;
    io_.OnFinishWork = [&](TObject*) { ++finished; };
    ASSERT_TRUE(io_.InjectJpegEXIF(file));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Tag(file, "Make"), "Injected Make");
    EXPECT_EQ(Tag(file, "Artist"), "Someone");

    TRSIPTCInfoList* iptc = io_.Params().IPTC_Info();
    ASSERT_NE(iptc, nullptr);
    iptc->Clear();
    iptc->AddStringItem(2, 120, "A caption written later");
    iptc->AddStringItem(2, 80, "By-line");
    ASSERT_TRUE(io_.InjectJpegIPTC(file));
    EXPECT_EQ(Tag(file, "Caption-Abstract"), "A caption written later");
    EXPECT_EQ(Tag(file, "By-line"), "By-line");
    EXPECT_EQ(Tag(file, "Make"), "Injected Make") << "the EXIF block stays";
    const std::string after = ReadAll(file);
    ASSERT_FALSE(ScanData(before).empty());
    EXPECT_EQ(ScanData(after), ScanData(before)) << "the image is not recompressed";

    // The stream forms give the same file.
    TMemoryStream in, out;
    in.LoadFromFile(file);
    in.SetPosition(0);
    ASSERT_TRUE(io_.InjectJpegIPTCStream(in, out));
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())), after);
}

TEST_F(IOInject, AFailingInjectionOrAnInterruptedWriteLeavesTheFile) {
    // Not a JPEG: the injector refuses, the file is untouched and no stray file is left.
    const std::string text = dir_.File("not.jpg");
    WriteAll(text, "not a picture at all");
    EXPECT_FALSE(io_.InjectJpegEXIF(text));
    EXPECT_FALSE(io_.InjectJpegIPTC(text));
    EXPECT_EQ(ReadAll(text), "not a picture at all");
    EXPECT_FALSE(io_.InjectTIFFEXIF(text, 0));
    EXPECT_EQ(ReadAll(text), "not a picture at all");
    EXPECT_FALSE(io_.InjectTIFFEXIF(dir_.File("a.tif"), 5)) << "no such page";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 3);

    // A write cut short by the file-size limit: the file stays as it was.
    const std::string file = dir_.File("a.jpg");
    const std::string before = ReadAll(file);
    io_.Params().SetEXIF_HasEXIFData(true);
    io_.Params().SetEXIF_ImageDescription(std::string(20000, 'd'));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = before.size() + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        io_.InjectJpegEXIF(file);
    } catch (const std::exception&) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised) << "the failed write is reported";
    EXPECT_EQ(ReadAll(file), before);

    // Without the codecs' injectors nothing is done.
    const TRSJpegEXIFInjector kept = JpegEXIFInjector();
    SetJpegEXIFInjector(nullptr);
    EXPECT_FALSE(io_.InjectJpegEXIF(file));
    SetJpegEXIFInjector(kept);
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(IOInject, EXIFIntoATiffPage) {
    const std::string file = dir_.File("a.tif");
    io_.Params().ResetEXIF();
    io_.Params().SetEXIF_HasEXIFData(true);
    io_.Params().SetEXIF_Make("Tiff Maker");
    io_.Params().SetEXIF_Artist("Tiff Artist");
    ASSERT_TRUE(io_.InjectTIFFEXIF(file, 0));
    EXPECT_EQ(Tag(file, "Make"), "Tiff Maker");
    EXPECT_EQ(Tag(file, "Artist"), "Tiff Artist");
    std::string info;
    ASSERT_EQ(RunToolCapture({"tiffinfo", file}, info), 0);
    EXPECT_NE(info.find("Make: Tiff Maker"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 64 Image Length: 48"), std::string::npos) << info;
    // Into another file: the input stays.
    const std::string before = ReadAll(file);
    io_.Params().SetEXIF_Make("Second");
    ASSERT_TRUE(io_.InjectTIFFEXIF(file, dir_.File("b.tif"), 0));
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(Tag(dir_.File("b.tif"), "Make"), "Second");
}

TEST_F(IOInject, DICOMRewrittenInPlaceKeepsItsPixelData) {
    io_.SaveToFile(dir_.File("in.ppm"), -1);
    ASSERT_EQ(RunTool({"cjpeg", "-outfile", dir_.File("in2.jpg"), dir_.File("in.ppm")}), 0);
    const std::string file = dir_.File("img.dcm");
    ASSERT_EQ(RunTool({"img2dcm", "-q", dir_.File("in2.jpg"), dir_.File("jpeg.dcm")}), 0);
    ASSERT_EQ(RunTool({"dcmdjpeg", "-q", dir_.File("jpeg.dcm"), file}), 0); // native pixel data
    const std::vector<uint8_t> pixels = ToolPixelData(dir_, file);
    ASSERT_FALSE(pixels.empty());
    ASSERT_TRUE(io_.LoadFromFile(file, false));
    io_.Params().DICOM_Tags()->SetTagString(0x0010, 0x0010, "Injected^Name", true);
    ASSERT_TRUE(io_.InjectDICOMTags(file));
    std::string dump;
    ASSERT_EQ(RunToolCapture({"dcmdump", "-q", file}, dump), 0);
    EXPECT_NE(dump.find("[Injected^Name]"), std::string::npos);
    EXPECT_EQ(ToolPixelData(dir_, file), pixels);

    // An empty input is a read error, and nothing is written.
    WriteAll(dir_.File("empty.dcm"), "");
    try {
        io_.InjectDICOMTags(dir_.File("empty.dcm"), dir_.File("never.dcm"));
        ADD_FAILURE() << "no error";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Read Error");
    }
    EXPECT_FALSE(fs::exists(dir_.File("never.dcm")));
    // A file the injector refuses (it raises for what is no DICOM file): the output is
    // neither created nor cut.
    WriteAll(dir_.File("out.dcm"), "kept");
    try {
        EXPECT_FALSE(io_.InjectDICOMTags(dir_.File("in.ppm"), dir_.File("out.dcm")));
    } catch (const ERSException&) {
    }
    EXPECT_EQ(ReadAll(dir_.File("out.dcm")), "kept");
}

} // namespace rs::ioinject_test
