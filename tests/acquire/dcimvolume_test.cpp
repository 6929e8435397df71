// Camera folders on a memory card as the desktop mounts it: a volume root holding
// CARD/DCIM/100TEST with JPEG pictures made by ImageMagick, one carrying EXIF written by
// exiftool, a corrupt one and one whose name holds a control character. The first image, a
// batch with its progress and abort, and a copy with delete, against the tools' own view of
// the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "dialogs.h"
#include "file_util.h"
#include "portabledevices.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsdcimacquire.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::dcimvolume_test {

using namespace rs::test;
namespace fs = std::filesystem;

class DcimVolume : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        RS_REQUIRE_TOOLS("convert", "exiftool");
        folder_ = dir_.File("media/CARD/DCIM/100TEST");
        fs::create_directories(folder_);
        fs::create_directories(dir_.File("out"));
        // Sorted by name: the listing's order.
        ASSERT_EQ(RunTool({"convert", "-size", "40x30", "gradient:red-blue", folder_ + "/IMG_0001.jpg"}), 0);
        ASSERT_EQ(RunTool({"convert", "-size", "24x18", "xc:#20c040", folder_ + "/IMG_0002.jpg"}), 0);
        ASSERT_EQ(RunTool({"convert", "-size", "16x12", "xc:gray", folder_ + "/IMG_0003.jpg"}), 0);
        ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Test Camera", "-Model=Card Model",
                           folder_ + "/IMG_0003.jpg"}),
                  0);
        // Cut after its header: no picture.
        const std::string whole = ReadAll(folder_ + "/IMG_0001.jpg");
        WriteAll(folder_ + "/IMG_0004.jpg", whole.substr(0, 200));
        // A name no local file may take: not even listed.
        WriteAll(folder_ + "/bad\x01name.jpg", whole);
        acq_ = std::make_unique<TRSDcimAcquire>(nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{
                                                             MakeVolumeDeviceBackend({dir_.File("media")})});
    }

    TempDir dir_;
    std::string folder_;
    std::unique_ptr<TRSDcimAcquire> acq_;
    TScopedDialogs dialogs_;
};

TEST_F(DcimVolume, FirstImageBatchAbortAndCopyWithDelete) {
    ASSERT_EQ(acq_->SourceCount(), 1);
    EXPECT_EQ(acq_->Sources(0).Name, "CARD");
    EXPECT_TRUE(acq_->Sources(0).IsDrive);

    // The first image, its pixels as ImageMagick decodes them (within a level).
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(acq_->Acquire(&b, &params));
    ASSERT_EQ(b.Width(), 40);
    ASSERT_EQ(b.Height(), 30);
    std::string rgb;
    ASSERT_EQ(RunToolCapture({"convert", folder_ + "/IMG_0001.jpg", "-depth", "8", "rgb:-"}, rgb), 0);
    ASSERT_EQ(rgb.size(), 40u * 30 * 3);
    int worst = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const TRGB p = b.GetPixels_rs24RGB(x, y);
            const size_t at = (static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 3;
            worst = std::max({worst, std::abs(p.r - static_cast<uint8_t>(rgb[at])),
                              std::abs(p.g - static_cast<uint8_t>(rgb[at + 1])),
                              std::abs(p.b - static_cast<uint8_t>(rgb[at + 2]))});
        }
    EXPECT_LE(worst, 1);

    // The batch: every picture that decodes, the EXIF one with its tags; the corrupt one is
    // skipped and reported, the one with a control character in its name never seen.
    std::vector<int32_t> widths, progress;
    std::string make;
    TIOParams received;
    ASSERT_TRUE(acq_->Acquire(
        [&](TRSBitmap* B, TObject*& P, int32_t, int32_t) {
            widths.push_back(B->Width());
            P = &received;
        },
        [&](TObject*, int32_t Percent) { progress.push_back(Percent); }));
    EXPECT_EQ(widths, (std::vector<int32_t>{40, 24, 16}));
    EXPECT_EQ(received.EXIF_Make(), "Test Camera") << "the last picture's parameters";
    EXPECT_EQ(received.EXIF_Model(), "Card Model");
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 0, 25, 50, 75}));
    ASSERT_EQ(acq_->SkippedFiles().size(), 1u);
    EXPECT_EQ(acq_->SkippedFiles()[0].rfind("IMG_0004.jpg: ", 0), 0u) << acq_->SkippedFiles()[0];

    // Aborting in the progress stops after the image being read.
    widths.clear();
    ASSERT_TRUE(
        acq_->Acquire([&](TRSBitmap* B, TObject*&, int32_t, int32_t) { widths.push_back(B->Width()); },
                      [&](TObject*, int32_t Percent) {
                          if (Percent >= 25)
                              acq_->SetAborting(true);
                      }));
    EXPECT_EQ(widths, (std::vector<int32_t>{40, 24}));

    // Copy all with delete: each file as it was on the card, the card's folder emptied of them.
    const std::string third = ReadAll(folder_ + "/IMG_0003.jpg");
    ASSERT_TRUE(acq_->CopyImages(dir_.File("out"), nullptr, true));
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "IMG_0004.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(dir_.File(std::string("out/") + name)));
        EXPECT_FALSE(fs::exists(folder_ + "/" + name));
    }
    EXPECT_EQ(ReadAll(dir_.File("out/IMG_0003.jpg")), third) << "EXIF and all";
    std::string tags;
    ASSERT_EQ(RunToolCapture({"exiftool", "-s3", "-Make", dir_.File("out/IMG_0003.jpg")}, tags), 0);
    EXPECT_EQ(tags, "Test Camera\n");
    EXPECT_TRUE(fs::exists(folder_ + "/bad\x01name.jpg")) << "never listed, so neither copied nor deleted";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("out")), fs::directory_iterator()), 4);
    EXPECT_TRUE(dialogs_->Requests().empty());
}

} // namespace rs::dcimvolume_test
