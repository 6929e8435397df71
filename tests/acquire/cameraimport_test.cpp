// Camera folders over mounted volumes in a temporary folder: which storages are sources, the
// selection by index and name, the first image, a batch through the callback with progress and
// abort, copies with and without deleting, files that do not decode, and names a device gives
// that must not become local file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "codecs_started.h"
#include "device_passthrough.h"
#include "dialogs.h"
#include "file_util.h"
#include "portabledevices.h"
#include "rastrumio.h"
#include "rsdcimacquire.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::cameraimport_test {

using namespace rs::test;
namespace fs = std::filesystem;

// A volume backend whose objects may report another original file name (as a camera can).
class TRenamingConnection : public TPassThroughConnection {
  public:
    // Keeps a reference to N rather than a copy, so the map has to outlive the connection.
    TRenamingConnection(std::unique_ptr<IPortableDeviceConnection> Inner,
                        const std::map<std::string, std::string>& N)
        : TPassThroughConnection(std::move(Inner)), m_names(N) {}
    // Changes only the reported name. The object's ID stays as it was, so reading and deleting
    // still reach the real file under whatever name the test invents for it.
    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        if (!TPassThroughConnection::GetObjectInfo(ID, Info))
            return false;
        // Matches the whole ID, such as "/DCIM/100TEST/a.png". An object without an entry keeps
        // the name the volume gave it.
        if (auto it = m_names.find(ID); it != m_names.end())
            Info.OriginalFileName = it->second;
        return true;
    }

  private:
    const std::map<std::string, std::string>& m_names;
};

using TRenamingBackend = TPassThroughBackend<TRenamingConnection, std::map<std::string, std::string>>;

// Each pixel holds Level in its first channel and its own x and y in the other two, so a decoded
// image can be traced to its file by one pixel. The ASSERTs leave only this helper: a failed write
// is recorded, but the calling test runs on.
void WriteImage(const std::string& Name, int32_t W, int32_t H, uint8_t Level) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(W, H, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixels_rs24RGB(x, y, TRGB{Level, static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
    ASSERT_TRUE(b.Write(Name, -1, nullptr));
}

// Builds two volumes side by side under "vol": CARD, with a DCIM folder, and STICK, without one.
// The destination "out" lies beside "vol", so it is not itself listed as a volume.
class CameraImport : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        card_ = dir_.File("vol/CARD");
        fs::create_directories(card_ + "/DCIM/100TEST");
        fs::create_directories(card_ + "/Music");
        fs::create_directories(dir_.File("vol/STICK/Pictures"));
        // Sizes and levels differ between the pictures in DCIM (8 wide with level 10, 5 wide with
        // level 30), which lets the tests tell from width and level which file they were handed.
        WriteImage(card_ + "/DCIM/100TEST/a.png", 8, 6, 10);
        // The JPEG start bytes and the extension make this file a candidate, but no picture data
        // follows, so it can be copied but not decoded.
        WriteAll(card_ + "/DCIM/100TEST/b.jpg", std::string("\xFF\xD8\xFF\xE0 not a picture"));
        WriteImage(card_ + "/DCIM/100TEST/c.png", 5, 4, 30);
        WriteAll(card_ + "/DCIM/100TEST/notes.txt", std::string("text"));
        // A real picture outside DCIM: it must be neither imported nor deleted.
        WriteImage(card_ + "/Music/cover.png", 3, 3, 50);
        WriteImage(dir_.File("vol/STICK/Pictures/p.png"), 3, 3, 60);
        fs::create_directories(dir_.File("out"));
    }
    // Each call makes a fresh acquirer over the same folders. Tests put their entries into names_
    // before calling it.
    std::unique_ptr<TRSDcimAcquire> Make() {
        return std::make_unique<TRSDcimAcquire>(
            nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{std::make_shared<TRenamingBackend>(
                         MakeVolumeDeviceBackend({dir_.File("vol")}), names_)});
    }
    TempDir dir_;
    std::string card_;
    std::map<std::string, std::string> names_;
    TScopedDialogs dialogs_;
};

TEST_F(CameraImport, ListsStoragesWithADcimFolderAndFindsThemByName) {
    auto acq = Make();
    ASSERT_EQ(acq->SourceCount(), 1) << "the stick has no DCIM folder";
    const TRSPortableDevicesSource s = acq->Sources(0);
    EXPECT_EQ(s.Name, "CARD");
    EXPECT_EQ(s.DeviceName, "CARD");
    EXPECT_EQ(s.Path, "CARD\\DCIM\\");
    EXPECT_EQ(s.FolderID, "/DCIM");
    // An index past the end yields an empty record instead of failing.
    EXPECT_TRUE(acq->Sources(1).DeviceID.empty());
    EXPECT_EQ(acq->SelectedSource(), 0);
    // Names are found without regard to case; an empty name matches nothing.
    EXPECT_EQ(acq->SourceNameToIndex("card"), 0);
    EXPECT_EQ(acq->SourceNameToIndex(""), -1);
    EXPECT_EQ(acq->SourceNameToIndex("STICK"), -1);
    int selected = 0;
    acq->OnSelect = [&](TObject*) { ++selected; };
    acq->SetSelectedSource(5);
    EXPECT_EQ(acq->SelectedSource(), 0);
    EXPECT_EQ(selected, 1) << "the owner's interface is chosen even for an index out of range";

    // "out" exists but is still empty, so this backend has no volume to offer.
    auto none = std::make_unique<TRSDcimAcquire>(
        nullptr,
        std::vector<std::shared_ptr<IPortableDeviceBackend>>{MakeVolumeDeviceBackend({dir_.File("out")})});
    EXPECT_EQ(none->SourceCount(), 0);
    EXPECT_EQ(none->SelectedSource(), -1);
    TRSBitmap b;
    EXPECT_FALSE(none->Acquire(&b, nullptr));
    // Exactly one request also shows that the lookups and the out-of-range selection above raised
    // no dialog.
    ASSERT_EQ(dialogs_->Requests().size(), 1u);
    EXPECT_EQ(dialogs_->Requests()[0].Message,
              "Error encountered retrieving your images: No device available");
}

TEST_F(CameraImport, FirstImageAndBatchSkipFilesThatDoNotDecode) {
    auto acq = Make();
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(acq->Acquire(&b, &params));
    EXPECT_EQ(b.Width(), 8) << "a.png, the first image";
    // WriteImage put the level, 10 for a.png, into this channel.
    EXPECT_EQ(b.GetPixels_rs24RGB(3, 2).b, 10);

    std::vector<std::pair<int32_t, int32_t>> images;
    std::vector<int32_t> progress;
    TIOParams received;
    // P is a reference to a pointer, so the callback can supply the parameters object. After the
    // batch it describes c.png, the last picture decoded, hence the width of 5 below.
    ASSERT_TRUE(acq->Acquire(
        [&](TRSBitmap* B, TObject*& P, int32_t, int32_t) {
            images.emplace_back(B->Width(), B->GetPixels_rs24RGB(0, 0).b);
            P = &received;
        },
        [&](TObject*, int32_t per) { progress.push_back(per); }));
    // b.jpg does not decode: it is skipped, not handed over with a.png's pixels.
    EXPECT_EQ(images, (std::vector<std::pair<int32_t, int32_t>>{{8, 10}, {5, 30}}));
    // Three files match the default formats, and the steps are i * 100 / 3: 0, 33 and 66, with one
    // more 0 reported. The undecodable b.jpg still counts as a step; notes.txt does not.
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 0, 33, 66}));
    ASSERT_EQ(acq->SkippedFiles().size(), 1u);
    EXPECT_EQ(acq->SkippedFiles()[0].rfind("b.jpg: ", 0), 0u) << acq->SkippedFiles()[0];
    EXPECT_EQ(received.Width(), 5);

    // Raising the abort flag stops after the current image.
    images.clear();
    // The first value above 0 is 33, reported once a.png has been handed over, so the flag stops
    // the batch before c.png. An aborted batch still returns true.
    ASSERT_TRUE(
        acq->Acquire([&](TRSBitmap* B, TObject*&, int32_t, int32_t) { images.emplace_back(B->Width(), 0); },
                     [&](TObject*, int32_t per) {
                         if (per > 0)
                             acq->SetAborting(true);
                     }));
    EXPECT_EQ(images.size(), 1u);

    // Only masks asked for; none found is said.
    acq->SetAcquireFormats("*.gif");
    EXPECT_FALSE(acq->Acquire(&b, nullptr));
    // Has to be an ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(dialogs_->Requests().empty());
    EXPECT_EQ(dialogs_->Requests().back().Message, "No images were found on the specified device.");
    EXPECT_EQ(dialogs_->Requests().back().MsgType, TMsgDlgType::mtError);
}

TEST_F(CameraImport, CopiesAndDeletesEveryImage) {
    auto acq = Make();
    // Read before the copy, since the original is deleted by it.
    const std::string a = ReadAll(card_ + "/DCIM/100TEST/a.png");
    ASSERT_TRUE(acq->CopyImages(dir_.File("out"), nullptr, true));
    EXPECT_EQ(ReadAll(dir_.File("out/a.png")), a);
    EXPECT_TRUE(fs::exists(dir_.File("out/b.jpg"))) << "a copy does not decode";
    EXPECT_TRUE(fs::exists(dir_.File("out/c.png")));
    EXPECT_FALSE(fs::exists(dir_.File("out/notes.txt")));
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/100TEST/a.png"));
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/100TEST/c.png"));
    // A file outside the default formats is not copied, and so must not be deleted either.
    EXPECT_TRUE(fs::exists(card_ + "/DCIM/100TEST/notes.txt"));
    EXPECT_TRUE(fs::exists(card_ + "/Music/cover.png"));
    EXPECT_TRUE(dialogs_->Requests().empty());
}

TEST_F(CameraImport, AFolderThatCannotBeWrittenStopsTheCopy) {
    auto acq = Make();
    EXPECT_FALSE(acq->CopyImages(dir_.File("missing/folder"), nullptr, true));
    // Three files match, yet there is one dialog: the copy ends at a.png, the first one, instead
    // of failing again for each file.
    ASSERT_EQ(dialogs_->Requests().size(), 1u);
    EXPECT_EQ(dialogs_->Requests()[0].Message,
              "Error encountered retrieving your images: Unable to copy to: " + dir_.File("missing/folder") +
                  "/a.png");
    EXPECT_TRUE(fs::exists(card_ + "/DCIM/100TEST/a.png")) << "nothing deleted that was not copied";
}

TEST_F(CameraImport, RefusesUnsafeNamesFromTheDevice) {
    // Both separators count when the last part is taken: the second name ends in ".." and the
    // fourth in ".", neither usable as a file name. The others hold control characters.
    const char* const hostile[] = {"..", "dir\\..\\..", "bad\x01name.png", "x/.", "tab\tname.png"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        names_["/DCIM/100TEST/a.png"] = name;
        auto acq = Make();
        // With every file admitted, a name like ".." that has no picture extension still reaches
        // the name check. It also brings in notes.txt, making three arrivals.
        acq->SetAcquireFormats("*.*");
        ASSERT_TRUE(acq->CopyImages(dir_.File("out"), nullptr, true));
        ASSERT_EQ(acq->SkippedFiles().size(), 1u);
        EXPECT_NE(acq->SkippedFiles()[0].find("unsafe file name"), std::string::npos);
        EXPECT_TRUE(fs::exists(card_ + "/DCIM/100TEST/a.png")) << "not deleted";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("out")), fs::directory_iterator()), 3)
            << "b.jpg, c.png and notes.txt";
        // Leftovers would spoil the next round's count, as a taken name makes the new copy arrive
        // under another one.
        fs::remove_all(dir_.File("out"));
        fs::create_directories(dir_.File("out"));
        // The batch deleted the others: put them back for the next name.
        WriteAll(card_ + "/DCIM/100TEST/b.jpg", std::string("broken"));
        WriteAll(card_ + "/DCIM/100TEST/notes.txt", std::string("text"));
        WriteImage(card_ + "/DCIM/100TEST/c.png", 5, 4, 30);
    }
    // A name with folder parts is copied under its last part, inside the destination.
    names_["/DCIM/100TEST/a.png"] = "../../sub\\dir/escape.png";
    auto acq = Make();
    // Copies without deleting, under the default formats.
    ASSERT_TRUE(acq->CopyImages(dir_.File("out"), nullptr, false));
    EXPECT_TRUE(acq->SkippedFiles().empty());
    EXPECT_TRUE(fs::exists(dir_.File("out/escape.png")));
    // Looks one level above the destination, where a kept ".." could have led.
    EXPECT_FALSE(fs::exists(dir_.File("escape.png")));
}

// A camera through the camera library (its directory camera over a folder) is a source like a
// volume: its DCIM pictures decode, copy and delete the same way.
TEST_F(CameraImport, ImportsFromACameraOfTheCameraLibrary) {
    // The same CARD folder as in the volume tests, this time reached through a camera port.
    const std::string port = "disk:" + card_;
    TRSDcimAcquire acq(nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{
                                    MakeCameraDeviceBackend({{"Directory Browse", port}}, false)});
    ASSERT_EQ(acq.SourceCount(), 1);
    EXPECT_FALSE(acq.Sources(0).IsDrive);
    std::vector<int32_t> widths;
    ASSERT_TRUE(acq.Acquire([&](TRSBitmap* B, TObject*&, int32_t, int32_t) { widths.push_back(B->Width()); },
                            nullptr));
    // Only a.png and c.png are handed over; b.jpg fails to decode here too.
    EXPECT_EQ(widths, (std::vector<int32_t>{8, 5}));
    // Acquire has left the card untouched, so the original can still be read; the copy below
    // removes it.
    const std::string a = ReadAll(card_ + "/DCIM/100TEST/a.png");
    ASSERT_TRUE(acq.CopyImages(dir_.File("out"), nullptr, true));
    EXPECT_EQ(ReadAll(dir_.File("out/a.png")), a);
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/100TEST/a.png"));
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/100TEST/c.png"));
    EXPECT_TRUE(fs::exists(card_ + "/Music/cover.png"));
}

} // namespace rs::cameraimport_test
