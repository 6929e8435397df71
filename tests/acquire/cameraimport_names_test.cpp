// Importing off a card with delete: two folders of the card holding files of one name both
// arrive, under distinct names; a local file of the name (or a link planted there) is never
// replaced; and a device object is deleted only once the file written for it holds its bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "codecs_started.h"
#include "device_passthrough.h"
#include "dialogs.h"
#include "file_util.h"
#include "portabledevices.h"
#include "rsdcimacquire.h"
#include "rsxwpd.h"
#include "temp_dir.h"

namespace rs::cameraimport_names_test {

using namespace rs::test;
namespace fs = std::filesystem;

// What the scripted card does wrong: objects whose ID ends so deliver only the first half of
// their bytes and report success (a transfer cut short).
struct TCardScript {
    std::string ShortRead;
    std::vector<std::string> Deleted;
};

class TScriptedCard : public TPassThroughConnection {
  public:
    TScriptedCard(std::unique_ptr<IPortableDeviceConnection> Inner, TCardScript& S)
        : TPassThroughConnection(std::move(Inner)), m_s(S) {}
    int32_t ReadObject(const std::string& ID, bool Thumbnail,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        if (m_s.ShortRead.empty() || ID.size() < m_s.ShortRead.size() ||
            ID.compare(ID.size() - m_s.ShortRead.size(), m_s.ShortRead.size(), m_s.ShortRead) != 0)
            return TPassThroughConnection::ReadObject(ID, Thumbnail, Sink);
        std::string all;
        const int32_t r = TPassThroughConnection::ReadObject(ID, Thumbnail, [&](const uint8_t* D, size_t N) {
            all.append(reinterpret_cast<const char*>(D), N);
            return true;
        });
        if (r == 0 && !all.empty())
            Sink(reinterpret_cast<const uint8_t*>(all.data()), all.size() / 2);
        return r;
    }
    int32_t DeleteObjects(const std::vector<std::string>& IDs, bool Recursive,
                          std::vector<int32_t>& Results) override {
        m_s.Deleted.insert(m_s.Deleted.end(), IDs.begin(), IDs.end());
        return TPassThroughConnection::DeleteObjects(IDs, Recursive, Results);
    }

  private:
    TCardScript& m_s;
};

using TScriptedCardBackend = TPassThroughBackend<TScriptedCard, TCardScript>;

const std::string kFirst = "\xFF\xD8\xFF\xE0 the first camera folder's picture";
const std::string kSecond = "\xFF\xD8\xFF\xE0 the second folder's picture, longer than the first";

class CameraImportNames : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        card_ = dir_.File("vol/CARD");
        fs::create_directories(card_ + "/DCIM/100CAM");
        fs::create_directories(card_ + "/DCIM/101CAM");
        WriteAll(card_ + "/DCIM/100CAM/IMG_0001.JPG", kFirst);
        WriteAll(card_ + "/DCIM/101CAM/IMG_0001.JPG", kSecond);
        out_ = dir_.File("out");
        fs::create_directories(out_);
    }
    std::unique_ptr<TRSDcimAcquire> Make() {
        auto acq = std::make_unique<TRSDcimAcquire>(
            nullptr,
            std::vector<std::shared_ptr<IPortableDeviceBackend>>{std::make_shared<TScriptedCardBackend>(
                MakeVolumeDeviceBackend({dir_.File("vol")}), script_)});
        acq->SetAcquireFormats("*.jpg");
        return acq;
    }
    // The contents of the regular files in the output folder (links are not followed).
    std::multiset<std::string> Arrived() {
        std::multiset<std::string> r;
        for (const auto& e : fs::directory_iterator(out_))
            if (e.is_regular_file() && !e.is_symlink())
                r.insert(ReadAll(e.path().string()));
        return r;
    }
    bool OnCard(const std::string& Rel) { return fs::exists(card_ + "/DCIM/" + Rel); }
    TempDir dir_;
    std::string card_, out_;
    TCardScript script_;
    TScopedDialogs dialogs_;
};

TEST_F(CameraImportNames, FilesOfOneNameInTwoFoldersBothArrive) {
    auto acq = Make();
    ASSERT_TRUE(acq->CopyImages(out_, nullptr, true));
    EXPECT_EQ(Arrived(), (std::multiset<std::string>{kFirst, kSecond}));
    EXPECT_EQ(ReadAll(out_ + "/IMG_0001.JPG"), kFirst);
    EXPECT_EQ(ReadAll(out_ + "/IMG_0001 (2).JPG"), kSecond);
    EXPECT_FALSE(OnCard("100CAM/IMG_0001.JPG"));
    EXPECT_FALSE(OnCard("101CAM/IMG_0001.JPG"));
    EXPECT_TRUE(acq->SkippedFiles().empty());
    EXPECT_TRUE(dialogs_->Requests().empty());
}

TEST_F(CameraImportNames, ALocalFileOfTheNameIsKept) {
    WriteAll(out_ + "/IMG_0001.JPG", std::string("taken before"));
    auto acq = Make();
    ASSERT_TRUE(acq->CopyImages(out_, nullptr, true));
    EXPECT_EQ(ReadAll(out_ + "/IMG_0001.JPG"), "taken before");
    EXPECT_EQ(Arrived(), (std::multiset<std::string>{"taken before", kFirst, kSecond}));
    EXPECT_FALSE(OnCard("100CAM/IMG_0001.JPG"));
    EXPECT_FALSE(OnCard("101CAM/IMG_0001.JPG"));
}

// A link planted at the name (a dangling one too) is neither followed nor replaced.
TEST_F(CameraImportNames, ALinkAtTheNameIsNotFollowed) {
    WriteAll(dir_.File("secret"), std::string("secret"));
    fs::create_symlink(dir_.File("secret"), out_ + "/IMG_0001.JPG");
    fs::create_symlink(dir_.File("nothing"), out_ + "/IMG_0001 (2).JPG");
    auto acq = Make();
    ASSERT_TRUE(acq->CopyImages(out_, nullptr, true));
    EXPECT_EQ(ReadAll(dir_.File("secret")), "secret");
    EXPECT_FALSE(fs::exists(dir_.File("nothing")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out_ + "/IMG_0001.JPG")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out_ + "/IMG_0001 (2).JPG")));
    EXPECT_EQ(Arrived(), (std::multiset<std::string>{kFirst, kSecond}));
    EXPECT_FALSE(OnCard("100CAM/IMG_0001.JPG"));
}

// A transfer cut short: its file is kept, but the object stays on the card.
TEST_F(CameraImportNames, AnObjectWhoseCopyIsShortIsNotDeleted) {
    script_.ShortRead = "101CAM/IMG_0001.JPG";
    auto acq = Make();
    acq->CopyImages(out_, nullptr, true);
    EXPECT_FALSE(OnCard("100CAM/IMG_0001.JPG"));
    EXPECT_TRUE(OnCard("101CAM/IMG_0001.JPG")) << "its bytes never arrived whole";
    EXPECT_EQ(ReadAll(card_ + "/DCIM/101CAM/IMG_0001.JPG"), kSecond);
    EXPECT_EQ(script_.Deleted, (std::vector<std::string>{"/DCIM/100CAM/IMG_0001.JPG"}));
    ASSERT_EQ(acq->SkippedFiles().size(), 1u);
    EXPECT_EQ(acq->SkippedFiles()[0].rfind("IMG_0001.JPG: ", 0), 0u) << acq->SkippedFiles()[0];
}

// The device browser's own copies: a move deletes only what arrived whole, and a name that is
// taken gets a free one where asked.
TEST_F(CameraImportNames, DeviceBrowserMovesOnlyWhatArrivedWhole) {
    TRSPortableDevices devices(std::vector<std::shared_ptr<IPortableDeviceBackend>>{
        std::make_shared<TScriptedCardBackend>(MakeVolumeDeviceBackend({dir_.File("vol")}), script_)});
    ASSERT_TRUE(devices.RefreshDevices());
    const std::string device = devices.GetDevices(0).ID;
    script_.ShortRead = "100CAM/IMG_0001.JPG";
    EXPECT_FALSE(
        devices.CopyFileFromDevice(device, "/DCIM/100CAM/IMG_0001.JPG", out_ + "/a.jpg", false, true));
    EXPECT_TRUE(OnCard("100CAM/IMG_0001.JPG"));
    EXPECT_TRUE(script_.Deleted.empty());
    script_.ShortRead.clear();
    ASSERT_TRUE(
        devices.CopyFileFromDevice(device, "/DCIM/100CAM/IMG_0001.JPG", out_ + "/a.jpg", false, true));
    EXPECT_EQ(ReadAll(out_ + "/a.jpg"), kFirst);
    EXPECT_FALSE(OnCard("100CAM/IMG_0001.JPG"));

    TRSDeviceCopy copy;
    ASSERT_TRUE(devices.CopyFileFromDevice(device, "/DCIM/101CAM/IMG_0001.JPG", out_ + "/a.jpg", false, true,
                                           TRSDeviceCopyCollision::dccFreeName, copy));
    EXPECT_EQ(copy.FileName, out_ + "/a (2).jpg");
    EXPECT_TRUE(copy.Written);
    EXPECT_TRUE(copy.Verified);
    EXPECT_TRUE(copy.Deleted);
    EXPECT_EQ(ReadAll(out_ + "/a.jpg"), kFirst);
    EXPECT_EQ(ReadAll(out_ + "/a (2).jpg"), kSecond);
}

} // namespace rs::cameraimport_names_test
