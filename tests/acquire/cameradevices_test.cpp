// Portable devices through the camera library: the directory camera over a folder, listed,
// copied from and to and deleted from, against the camera library's own command-line client
// on the same folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "file_util.h"
#include "gphoto_client.h"
#include "portabledevices.h"
#include "required_tool.h"
#include "rsxwpd.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::cameradevices_test {

using namespace rs::test;
namespace fs = std::filesystem;

// Serves a temporary folder as a camera through a "disk:" port. The command-line client reads the
// same port, so the expected listings and downloads come from an independent reader. The four
// files differ in content and lie at two depths.
class CameraDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("gphoto2");
        card_ = dir_.File("card");
        fs::create_directories(card_ + "/DCIM/100TEST");
        fs::create_directories(card_ + "/DCIM/101TEST");
        // The length of 2500 is checked again later as the object's reported size.
        WriteAll(card_ + "/DCIM/100TEST/a.jpg", std::string(2500, 'a'));
        WriteAll(card_ + "/DCIM/100TEST/b.png", "png data");
        WriteAll(card_ + "/DCIM/101TEST/c.jpg", "c");
        // Lies outside DCIM, so a listing confined to that folder would miss it.
        WriteAll(card_ + "/top.jpg", "top");
        port_ = "disk:" + card_;
        devices_ = std::make_unique<TRSPortableDevices>(std::vector<std::shared_ptr<IPortableDeviceBackend>>{
            MakeCameraDeviceBackend({{"Directory Browse", port_}}, false)});
    }
    std::set<std::string> ClientListing() { return GphotoListing(port_); }
    // Searches from the root and returns the IDs as a set, so order plays no part in comparisons.
    // The search replaces the objects held by devices_, and positions taken from an earlier
    // listing no longer apply.
    std::set<std::string> OurListing() {
        std::set<std::string> ids;
        EXPECT_TRUE(devices_->FindFilesOfType(DeviceID(), "/", "*.*", -1));
        for (int32_t i = 0; i < devices_->ObjectCount(); ++i)
            ids.insert(devices_->GetObjects(i).ID);
        return ids;
    }
    // Needs at least one device, which the first test asserts before calling it.
    std::string DeviceID() { return devices_->GetDevices(0).ID; }

    TempDir dir_;
    std::string card_, port_;
    std::unique_ptr<TRSPortableDevices> devices_;
};

TEST_F(CameraDevices, ListingAndCopiesEqualTheClient) {
    ASSERT_EQ(devices_->DeviceCount(), 1);
    EXPECT_EQ(devices_->GetDevices(0).FriendlyName, "Directory Browse");
    EXPECT_EQ(devices_->GetDevices(0).DeviceType, TWPDDeviceTypes::WPD_DEVICE_TYPE_CAMERA);
    const std::set<std::string> client = ClientListing();
    // Four files; the folders themselves are not part of the listing.
    EXPECT_EQ(client.size(), 4u);
    EXPECT_EQ(OurListing(), client);
    ASSERT_TRUE(devices_->NavigateToFolderPath("WPD:Directory Browse\\Directory Browse\\DCIM", false,
                                               {TRSWPDObjectType::rswFile, TRSWPDObjectType::rswFolder}));
    // Navigation lists one level only: the folders 100TEST and 101TEST, not the files in them.
    EXPECT_EQ(devices_->ObjectCount(), 2);
    EXPECT_EQ(devices_->GetObjects(0).ID, "/DCIM/100TEST");

    // Every file copied off equals what the client downloads.
    const std::string theirs = dir_.File("theirs"), ours = dir_.File("ours");
    fs::create_directories(theirs);
    fs::create_directories(ours);
    ASSERT_EQ(GphotoGetAllFiles(port_, theirs), 0);
    // The navigation above left two folders in the object list, so the files are searched again
    // before their positions are collected.
    ASSERT_TRUE(devices_->FindFilesOfType(DeviceID(), "/", "*.*", -1));
    TStringList all;
    // This form of the copy takes positions in the current object list as text, here "0" to "3".
    for (int32_t i = 0; i < devices_->ObjectCount(); ++i)
        all.Add(std::to_string(i));
    ASSERT_EQ(devices_->CopyFileFromDevice(all, ours, true, false), 4) << devices_->LastError();
    // Both copies are flat folders, and the four file names are distinct, so the name alone pairs
    // the files.
    for (const auto& e : fs::directory_iterator(theirs)) {
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_EQ(ReadAll(ours + "/" + e.path().filename().string()), ReadAll(e.path().string()));
    }
    // Without this count an empty client download would let the loop above pass without comparing
    // anything.
    EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 4);
}

TEST_F(CameraDevices, UploadAndDeleteAgreeWithTheClient) {
    const std::string local = dir_.File("new.jpg");
    WriteAll(local, std::string(4000, 'n'));
    // The last argument makes this a move: the local file is gone once the upload has succeeded.
    ASSERT_TRUE(devices_->CopyFileToDevice(DeviceID(), "/DCIM/101TEST", local, true));
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(ReadAll(card_ + "/DCIM/101TEST/new.jpg"), std::string(4000, 'n'));
    EXPECT_TRUE(ClientListing().count("/DCIM/101TEST/new.jpg"));
    WriteAll(local, "again");
    EXPECT_FALSE(devices_->CopyFileToDevice(DeviceID(), "/DCIM/101TEST", local, true)) << "the name is taken";
    // A refused upload must not remove the local file, even though a move was asked for.
    EXPECT_TRUE(fs::exists(local));

    TStringList two;
    two.Add("/DCIM/101TEST/new.jpg");
    two.Add("/top.jpg");
    // A list returns the number of objects deleted, while the refused single deletions below
    // return -1.
    EXPECT_EQ(devices_->DeleteFromDevice(DeviceID(), two, false), 2);
    EXPECT_EQ(devices_->DeleteFromDevice(DeviceID(), "/DCIM/100TEST", false), -1) << "a folder with files";
    EXPECT_EQ(devices_->DeleteFromDevice(DeviceID(), "/nothing.jpg", false), -1);
    // The upload and top.jpg are gone; the three other files from the set-up remain, which also
    // shows that the refused folder deletion removed nothing.
    EXPECT_EQ(ClientListing(),
              (std::set<std::string>{"/DCIM/100TEST/a.jpg", "/DCIM/100TEST/b.png", "/DCIM/101TEST/c.jpg"}));
    EXPECT_EQ(OurListing(), ClientListing());
    // A move off the camera deletes after the copy.
    ASSERT_TRUE(
        devices_->CopyFileFromDevice(DeviceID(), "/DCIM/101TEST/c.jpg", dir_.File("c.jpg"), false, true));
    EXPECT_EQ(ReadAll(dir_.File("c.jpg")), "c");
    // The source file disappears only in this call, whose last argument is true; the earlier copy
    // passed false and left the card as it was.
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/101TEST/c.jpg"));
    // Object IDs that leave the folder are refused.
    TRSWPDObjectAdvancedProps p;
    EXPECT_FALSE(devices_->GetObjectAdvancedProps(DeviceID(), "/../card/top.jpg", p));
    EXPECT_TRUE(devices_->GetObjectAdvancedProps(DeviceID(), "/DCIM/100TEST/a.jpg", p));
    EXPECT_EQ(p.SizeBytes, 2500u);
    EXPECT_EQ(p.ContentType, TWPDContentType::_WPD_CONTENT_TYPE_IMAGE);
}

// Stands apart from the fixture and so needs no client program. An unusable camera must simply be
// absent, leaving no error text behind.
TEST(CameraDevicesWithoutModule, NoDevicesNothingThrown) {
    // A camera that no driver knows lists, but does not open.
    TRSPortableDevices d(std::vector<std::shared_ptr<IPortableDeviceBackend>>{
        MakeCameraDeviceBackend({{"No Such Camera Model", "disk:/nonexistent"}}, false)});
    EXPECT_EQ(d.DeviceCount(), 0);
    EXPECT_TRUE(d.LastError().empty());
}

} // namespace rs::cameradevices_test
