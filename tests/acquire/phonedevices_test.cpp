// The phone backend of the portable devices over a device-module table of the test's own: an
// MTP phone in memory (two storages, folders, files, a thumbnail, numbered objects as a phone
// numbers them), browsed, searched, copied both ways and cleaned through TRSPortableDevices.
// No MTP phone can be attached here; the module's own phone entries are checked for what a
// machine without one answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "codecs_started.h"
#include "dialogs.h"
#include "file_util.h"
#include "portabledevices.h"
#include "rastrumio.h"
#include "rsdcimacquire.h"
#include "rsdevice_module_p.h"
#include "rsioparams.h"
#include "rsxwpd.h"
#include "stringlist.h"
#include "temp_dir.h"

// Stands a phone kept in maps behind the device-module table and drives the portable-device code
// through that table. The table's entries capture nothing, so they share the one phone through
// g_phone, which the fixture sets before it builds the devices and clears after it destroys them.
// Text answers leave the entries as counted, malloc'd buffers of NUL-ended records with
// tab-separated fields. Tests change the phone's maps directly, call the public operations, then
// read the maps and local files to see what happened. An open counter in the phone shows whether
// each connection was closed.
struct RsDevPhone {
    int Opened = 0;
};

namespace rs::phonedevices_test {

using namespace rs::test;
namespace fs = std::filesystem;

// The parent value that asks the list and send entries for the top of a storage. The fake stores
// such objects with Parent 0 instead, so both entries translate between the two.
constexpr uint32_t kTop = 0xFFFFFFFFu;

// One file or folder. Parent 0 means the top of its storage, MTime is in Unix seconds, the
// reported size is that of Data, and an empty Thumbnail means the object has none.
struct TFakeObject {
    uint32_t Parent = 0, Storage = 0;
    bool Folder = false;
    std::string Name, Data, Thumbnail;
    int64_t MTime = 0;
};

// The phone: what the table's entries answer and change.
struct TFakePhone {
    // Clearing this empties the phone list and makes opening fail with -ENODEV, while the camera
    // library's list still names the phone.
    bool Attached = true;
    std::string FriendlyName = "Pixel Test", Model = "Pixel 7", Maker = "Google";
    // The keys turn up in decimal in the IDs the devices give out: 65537 becomes "S65537".
    std::map<uint32_t, std::string> Storages{{65537, "Internal shared storage"}, {131073, "SD card"}};
    std::map<uint32_t, TFakeObject> Objects;
    // Starting above 0 keeps real IDs apart from the Parent 0 that marks top objects. IDs grow
    // with each Add and the map is ordered by them, so listings come in order of creation.
    uint32_t NextId = 100;
    // A nonzero value is returned by the send entry before it reads any byte or adds an object.
    int32_t FailSend = 0;
    // Objects a folder's listing names besides its own children (a phone that reports a
    // folder inside itself or inside a folder below it).
    std::multimap<uint32_t, uint32_t> AlsoListed;
    // Opens minus closes; it must be back at 0 when a test ends.
    int Open = 0;
    RsDevPhone Handle;

    // Returns the new object's ID. Each object gets the same modification time, which the property
    // test converts, and no thumbnail; a test that wants one sets it afterwards.
    uint32_t Add(uint32_t Parent, uint32_t Storage, bool Folder, std::string Name, std::string Data = {}) {
        const uint32_t id = NextId++;
        Objects[id] = TFakeObject{Parent, Storage, Folder, std::move(Name), std::move(Data), {}, 1700000000};
        return id;
    }
};

// Must be set whenever a table entry can run, closing included, because the entries use it without
// a check.
TFakePhone* g_phone = nullptr;

// Allocates with malloc because the table's Free is std::free. The extra terminating byte is not
// counted in Length, and an empty answer still yields a buffer with length 0.
int32_t Out(const std::string& S, char** Text, size_t* Length) {
    *Text = static_cast<char*>(std::malloc(S.size() + 1));
    // The text holds NUL characters between records, so a copy that stops at the first one would
    // lose the rest; for the same reason a reader has to go by Length.
    std::memcpy(*Text, S.data(), S.size());
    (*Text)[S.size()] = '\0';
    *Length = S.size();
    return 0;
}

// Fields are ID, parent, storage, folder flag, size, time and name. The fixture's video reads
// "104", "101", "65537", "0", "11", "1700000000", "VID_1.mp4", joined by tabs and ended by a NUL.
std::string Entry(uint32_t Id, const TFakeObject& O) {
    return std::to_string(Id) + '\t' + std::to_string(O.Parent) + '\t' + std::to_string(O.Storage) + '\t' +
           (O.Folder ? "1" : "0") + '\t' + std::to_string(O.Data.size()) + '\t' + std::to_string(O.MTime) +
           '\t' + O.Name + '\0';
}

RsDeviceModuleTable FakeTable() {
    RsDeviceModuleTable t{};
    // The backend checks this size: a copy of the table with Size 8 is expected to give no
    // devices.
    t.Size = sizeof(RsDeviceModuleTable);
    t.Free = std::free;
    // The camera library answers for the phone too, on the same USB port.
    t.CameraAutodetect = [](char** L, size_t* N) {
        // The NULs are added as single characters because a literal holding one would be cut there
        // on becoming a string. Port "usb:002,014" is the place the phone list writes as "2,14",
        // so matching the two takes the numbers, not the text.
        return Out(std::string("Google Pixel (MTP)\tusb:002,014") + '\0' + "Canon EOS\tusb:001,003" + '\0', L,
                   N);
    };
    t.PhoneList = [](char** L, size_t* N) {
        // Having no phone is a success with an empty list, not an error.
        return Out(g_phone->Attached ? std::string("2,14\tGoogle Inc\tPixel 7") + '\0' : std::string(), L, N);
    };
    t.PhoneOpen = [](uint32_t Bus, uint32_t Dev, RsDevPhone** P) -> int32_t {
        *P = nullptr;
        // Bus 2, device 14 is the one place that opens, the same pair the phone list gives and
        // device_ carries.
        if (!g_phone->Attached || Bus != 2 || Dev != 14)
            return -ENODEV;
        ++g_phone->Open;
        *P = &g_phone->Handle;
        return 0;
    };
    t.PhoneClose = [](RsDevPhone*) { --g_phone->Open; };
    // Four NUL-ended fields in fixed order: friendly name, model, maker, serial. An empty friendly
    // name still takes its place, so the model stays second and can stand in for it.
    t.PhoneDescribe = [](RsDevPhone*, char** T, size_t* N) {
        const TFakePhone& p = *g_phone;
        return Out(p.FriendlyName + '\0' + p.Model + '\0' + p.Maker + '\0' + "SERIAL1" + '\0', T, N);
    };
    t.PhoneStorages = [](RsDevPhone*, char** L, size_t* N) {
        std::string s;
        for (const auto& [id, name] : g_phone->Storages)
            s += std::to_string(id) + '\t' + name + '\0';
        return Out(s, L, N);
    };
    t.PhoneListObjects = [](RsDevPhone*, uint32_t Storage, uint32_t Parent, char** L, size_t* N) -> int32_t {
        if (!g_phone->Storages.count(Storage))
            return -EIO;
        std::string s;
        // The storage has to be compared as well as the parent, since top objects of both storages
        // have Parent 0: without it card.png would show up beside DCIM.
        for (const auto& [id, o] : g_phone->Objects)
            if (o.Storage == Storage && (Parent == kTop ? o.Parent == 0 : o.Parent == Parent))
                s += Entry(id, o);
        // An extra entry carries its object's own parent, not the folder being listed, so a walk
        // cannot notice a loop by comparing the parent field with the folder it asked for.
        const auto [from, to] = g_phone->AlsoListed.equal_range(Parent);
        for (auto it = from; it != to; ++it)
            s += Entry(it->second, g_phone->Objects[it->second]);
        return Out(s, L, N);
    };
    t.PhoneObjectInfo = [](RsDevPhone*, uint32_t Id, char** T, size_t* N) -> int32_t {
        const auto it = g_phone->Objects.find(Id);
        return it == g_phone->Objects.end() ? -ENOENT : Out(Entry(Id, it->second), T, N);
    };
    // A folder is not refused here; it would succeed with no bytes. The refusal the copy test
    // expects therefore has to come from the code above the table.
    t.PhoneGetFile = [](RsDevPhone*, uint32_t Id, int32_t Thumbnail, TRsDevSink Sink, void* C) -> int32_t {
        const auto it = g_phone->Objects.find(Id);
        if (it == g_phone->Objects.end())
            return -ENOENT;
        const std::string& d = Thumbnail ? it->second.Thumbnail : it->second.Data;
        if (Thumbnail && d.empty())
            return -ENOENT;
        // Data goes out in pieces of up to 1024 bytes: the 2503-byte picture arrives as 1024, 1024
        // and 455. A nonzero answer from the sink stops the transfer, and empty data never calls
        // it.
        for (size_t at = 0; at < d.size(); at += 1024)
            if (Sink(C, reinterpret_cast<const uint8_t*>(d.data()) + at,
                     std::min<size_t>(1024, d.size() - at)))
                return -ECANCELED;
        return 0;
    };
    t.PhoneSendFile = [](RsDevPhone*, uint32_t Storage, uint32_t Parent, const char* Name, int32_t Fd,
                         uint32_t* Id) -> int32_t {
        if (g_phone->FailSend)
            return g_phone->FailSend;
        std::string data;
        char buf[4096];
        // The descriptor may arrive at any position, so reading starts from the beginning to get
        // the whole file.
        if (lseek(Fd, 0, SEEK_SET) != 0)
            return -errno;
        for (ssize_t n; (n = read(Fd, buf, sizeof buf)) > 0;)
            data.append(buf, static_cast<size_t>(n));
        *Id = g_phone->Add(Parent == kTop ? 0 : Parent, Storage, false, Name, data);
        return 0;
    };
    // Removes this one object and leaves a folder's children behind, so deleting a folder with its
    // contents depends on the caller deleting each child too.
    t.PhoneDelete = [](RsDevPhone*, uint32_t Id) -> int32_t {
        return g_phone->Objects.erase(Id) ? 0 : -ENOENT;
    };
    return t;
}

class PhoneDevices : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        // Has to come before the devices are built below, as their calls into the table reach the
        // phone through it.
        g_phone = &phone_;
        const uint32_t internal = 65537;
        dcim_ = phone_.Add(0, internal, true, "DCIM");
        camera_ = phone_.Add(dcim_, internal, true, "Camera");
        // Not a real JPEG, which the import test relies on. It is longer than two transfer pieces
        // and ends differently from its start, so a lost tail shows.
        img_ = phone_.Add(camera_, internal, false, "IMG_20240101.jpg", std::string(2500, 'j') + "end");
        phone_.Objects[img_].Thumbnail = "small jpeg";
        // Holds ".jpg" without ending in it, which tells a search by file type from a search by
        // name.
        bak_ = phone_.Add(camera_, internal, false, "x.jpg.bak", "backup");
        clip_ = phone_.Add(camera_, internal, false, "VID_1.mp4", "video bytes");
        music_ = phone_.Add(0, internal, true, "Music");
        phone_.Add(music_, internal, false, "song.mp3", "mp3");
        phone_.Add(0, 131073, false, "card.png", "png");
        table_ = FakeTable();
        devices_ = std::make_unique<TRSPortableDevices>(
            std::vector<std::shared_ptr<IPortableDeviceBackend>>{MakePhoneDeviceBackend(&table_)});
    }
    void TearDown() override {
        // The devices go first, since a connection they still held would be closed through
        // g_phone.
        devices_.reset();
        EXPECT_EQ(phone_.Open, 0) << "every operation closes the phone";
        g_phone = nullptr;
    }
    // Keyed by path, so two entries with the same path become one; tests that expect repeats
    // compare ObjectCount instead.
    std::map<std::string, std::string> Listing() {
        std::map<std::string, std::string> out;
        for (int32_t i = 0; i < devices_->ObjectCount(); ++i) {
            const TRSWPDObject o = devices_->GetObjects(i);
            out[o.Path] = o.ID;
        }
        return out;
    }
    static std::string Id(uint32_t N) { return "O" + std::to_string(N); }

    TFakePhone phone_;
    // Handed to the backends by address, so it is declared before devices_ and outlives it.
    RsDeviceModuleTable table_{};
    std::unique_ptr<TRSPortableDevices> devices_;
    const std::string device_ = "\\\\?\\mtp#2,14";
    uint32_t dcim_ = 0, camera_ = 0, img_ = 0, bak_ = 0, clip_ = 0, music_ = 0;
    TempDir dir_;
};

const TRSWPDObjectTypes kBoth{TRSWPDObjectType::rswFile, TRSWPDObjectType::rswFolder};

TEST_F(PhoneDevices, TheDeviceAndItsStorages) {
    ASSERT_EQ(devices_->DeviceCount(), 1);
    const TRSPortableDevice d = devices_->GetDevices(0);
    EXPECT_EQ(d.ID, device_);
    EXPECT_EQ(d.FriendlyName, "Pixel Test");
    EXPECT_EQ(d.Description, "Pixel 7");
    EXPECT_EQ(d.Manufacturer, "Google");
    EXPECT_EQ(d.DeviceType, TWPDDeviceTypes::WPD_DEVICE_TYPE_PHONE);
    EXPECT_FALSE(d.IsDrive);
    // An empty folder ID: the storages, each a folder, named as the phone names them.
    ASSERT_TRUE(devices_->NavigateToFolderID(device_, "", false, kBoth));
    EXPECT_EQ(Listing(), (std::map<std::string, std::string>{{"Internal shared storage", "S65537"},
                                                             {"SD card", "S131073"}}));
    EXPECT_TRUE(devices_->ObjectIsFolder("S65537"));
    // A path by the phone's name, the storage and folders.
    ASSERT_TRUE(devices_->NavigateToFolderPath("WPD:Pixel Test\\Internal shared storage\\DCIM\\Camera", false,
                                               kBoth));
    EXPECT_EQ(devices_->ActiveFolderID(), Id(camera_));
    EXPECT_EQ(devices_->ObjectCount(), 3);
    EXPECT_TRUE(devices_->CanNavigateToParent());
    // Two steps up from Camera: first to DCIM by its object ID, then to the storage, because
    // DCIM's stored parent is 0 and no object.
    ASSERT_TRUE(devices_->NavigateToParent());
    EXPECT_EQ(devices_->ActiveFolderID(), Id(dcim_));
    ASSERT_TRUE(devices_->NavigateToParent());
    EXPECT_EQ(devices_->ActiveFolderID(), "S65537");
    EXPECT_EQ(devices_->PathToFolderID(device_, "SD card"), "S131073");
    EXPECT_EQ(devices_->PathToFolderID(device_, "Internal shared storage\\Nowhere"), "");

    // A phone without a name of its own goes by its model.
    phone_.FriendlyName.clear();
    ASSERT_TRUE(devices_->RefreshDevices());
    EXPECT_EQ(devices_->GetDevices(0).FriendlyName, "Pixel 7");
    // Unplugged: no device; a table of another build is no table.
    phone_.Attached = false;
    ASSERT_TRUE(devices_->RefreshDevices());
    EXPECT_EQ(devices_->DeviceCount(), 0);
    EXPECT_FALSE(devices_->NavigateToFolderID(device_, "", false, kBoth));
    EXPECT_EQ(devices_->LastError(), "Unable to open device (" + std::to_string(-ENODEV) + ")");
    phone_.Attached = true;
    // A copy, so the table the fixture's devices use keeps its size.
    RsDeviceModuleTable other = table_;
    other.Size = 8;
    TRSPortableDevices old(
        std::vector<std::shared_ptr<IPortableDeviceBackend>>{MakePhoneDeviceBackend(&other)});
    EXPECT_EQ(old.DeviceCount(), 0);
}

TEST_F(PhoneDevices, SearchesAndProperties) {
    ASSERT_TRUE(devices_->FindFilesOfType(device_, "S65537", "*.jpg", -1));
    EXPECT_EQ(Listing(),
              (std::map<std::string, std::string>{{"S65537\\DCIM\\Camera\\IMG_20240101.jpg", Id(img_)}}));
    ASSERT_TRUE(devices_->FindFilesOfType(device_, "S65537", "*.jpg", 0));
    EXPECT_EQ(devices_->ObjectCount(), 0) << "depth 0: the storage's own files only";
    ASSERT_TRUE(devices_->FindFilesByName(device_, "S65537", "*.JPG", kBoth, -1));
    EXPECT_EQ(devices_->ObjectCount(), 2) << "the name holds .jpg anywhere: also x.jpg.bak";
    ASSERT_TRUE(devices_->FindFilesByName(device_, "S65537", "img*", kBoth, -1));
    EXPECT_EQ(devices_->ObjectCount(), 1);

    TRSWPDObjectAdvancedProps p;
    ASSERT_TRUE(devices_->GetObjectAdvancedProps(device_, Id(clip_), p));
    EXPECT_EQ(p.ParentID, Id(camera_));
    EXPECT_EQ(p.Filename, "VID_1.mp4");
    EXPECT_EQ(p.SizeBytes, 11u);
    EXPECT_EQ(p.ObjectFormat, TWPDObjectFormat::_WPD_OBJECT_FORMAT_MP4);
    EXPECT_EQ(p.ContentType, TWPDContentType::_WPD_CONTENT_TYPE_VIDEO);
    // 25569 is the day number of 1 January 1970 counted from 30 December 1899. 1700000000 seconds
    // are about 19675.9259 days, so the expected value is about 45244.9259.
    EXPECT_NEAR(p.DateModified, 25569.0 + 1700000000.0 / 86400.0, 1e-9);
    ASSERT_TRUE(devices_->GetObjectAdvancedProps(device_, Id(dcim_), p));
    EXPECT_EQ(p.ParentID, "S65537") << "a top folder's parent is its storage";
    EXPECT_FALSE(devices_->GetObjectAdvancedProps(device_, "O999", p));
    EXPECT_FALSE(devices_->GetObjectAdvancedProps(device_, "/DCIM", p));
    TStringList caps;
    ASSERT_TRUE(devices_->EnumDeviceProperties(device_, caps));
    EXPECT_EQ(caps[0], "Category Count: 1");
    EXPECT_EQ(caps[1], "Category 1: WPD_FUNCTIONAL_CATEGORY_STORAGE");
    EXPECT_EQ(caps[2], "Category Objects Count: 2");
}

TEST_F(PhoneDevices, CopiesBothWaysAndDeletes) {
    const std::string out = dir_.File("got.jpg");
    // The first flag asks for the thumbnail, the second for a move that deletes the object from
    // the phone after the copy.
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, Id(img_), out, false, false));
    EXPECT_EQ(ReadAll(out), phone_.Objects[img_].Data);
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, Id(img_), out, true, false));
    EXPECT_EQ(ReadAll(out), "small jpeg");
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, Id(bak_), out, true, false));
    EXPECT_EQ(ReadAll(out), "backup") << "no thumbnail: the object itself";
    EXPECT_FALSE(devices_->CopyFileFromDevice(device_, Id(dcim_), out, false, false))
        << "a folder has no data";
    // The refused copy must leave the existing local file as it was.
    EXPECT_EQ(ReadAll(out), "backup");
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, Id(clip_), dir_.File("moved.mp4"), false, true));
    EXPECT_EQ(ReadAll(dir_.File("moved.mp4")), "video bytes");
    EXPECT_FALSE(phone_.Objects.count(clip_)) << "moved: gone from the phone";

    // Onto the phone: into a folder and a storage's top folder, byte for byte.
    const std::string local = dir_.File("photo.jpg");
    const std::string data(5000, 'q');
    WriteAll(local, data);
    // Copied without moving first, because the second call still needs the local file, which it
    // then removes.
    ASSERT_TRUE(devices_->CopyFileToDevice(device_, Id(camera_), local, false));
    ASSERT_TRUE(devices_->CopyFileToDevice(device_, "S131073", local, true));
    EXPECT_FALSE(fs::exists(local));
    std::map<std::string, const TFakeObject*> sent;
    for (const auto& [id, o] : phone_.Objects)
        if (o.Name == "photo.jpg")
            sent[o.Parent == 0 ? "top" : "camera"] = &o;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent["camera"]->Data, data);
    EXPECT_EQ(sent["camera"]->Parent, camera_);
    EXPECT_EQ(sent["top"]->Storage, 131073u);
    EXPECT_EQ(sent["top"]->Data, data);
    // A name already there, or a phone that refuses the file: nothing sent, the file kept.
    WriteAll(local, "again");
    EXPECT_FALSE(devices_->CopyFileToDevice(device_, Id(camera_), local, true));
    phone_.FailSend = -EIO;
    // Music holds no photo.jpg, so a name clash cannot be what fails here; the send entry is
    // reached and refuses.
    EXPECT_FALSE(devices_->CopyFileToDevice(device_, Id(music_), dir_.File("photo.jpg"), true));
    EXPECT_EQ(ReadAll(local), "again");
    phone_.FailSend = 0;

    // Deleting: a folder with content only with its contents.
    EXPECT_EQ(devices_->DeleteFromDevice(device_, Id(dcim_), false), -1);
    EXPECT_TRUE(phone_.Objects.count(img_));
    TStringList three;
    for (const uint32_t id : {bak_, img_, music_})
        three.Add(Id(id));
    // The result counts the IDs given, not the objects removed: song.mp3 goes along with Music,
    // yet the answer is 3.
    EXPECT_EQ(devices_->DeleteFromDevice(device_, three, true), 3);
    EXPECT_FALSE(phone_.Objects.count(music_));
    EXPECT_EQ(devices_->DeleteFromDevice(device_, Id(dcim_), true), 1);
    for (const auto& [id, o] : phone_.Objects)
        EXPECT_NE(o.Storage, 65537u) << o.Name << " is left on the internal storage";
    EXPECT_EQ(devices_->DeleteFromDevice(device_, "O4242", false), -1);
}

// A phone whose folders hold themselves or a folder above them is walked once; a chain of
// folders deeper than the walk goes stops there instead of running the stack out.
TEST_F(PhoneDevices, FolderLoopsAndDeepChainsEndTheWalk) {
    // Camera now lists the folder above it, and the next line makes DCIM list itself.
    phone_.AlsoListed.insert({camera_, dcim_});
    phone_.AlsoListed.insert({dcim_, dcim_});
    ASSERT_TRUE(devices_->FindFilesOfType(device_, "S65537", "*.*", -1));
    EXPECT_EQ(devices_->ObjectCount(), 4) << "three camera files and the song, once each";
    ASSERT_TRUE(devices_->NavigateToFolderID(device_, Id(dcim_), true, kBoth));
    EXPECT_EQ(devices_->ObjectCount(), 6)
        << "Camera, its three files, and DCIM as an entry where each of the two names it, not walked into";
    phone_.AlsoListed.clear();

    // Folders of one name, each named in two folders, forty levels down: each walked or
    // searched once, not 2^40 times.
    uint32_t left = 0, right = 0;
    std::string path = "SD card";
    for (int level = 0; level < 40; ++level) {
        // Both are children of left and, from the second level on, are also listed in right. The
        // first is created first, so it comes first in a listing, and the path lookup below
        // expects that one.
        const uint32_t l = phone_.Add(left, 131073, true, "D"), r = phone_.Add(left, 131073, true, "D");
        if (right)
            phone_.AlsoListed.insert({right, l}), phone_.AlsoListed.insert({right, r});
        left = l, right = r;
        path += "\\D";
    }
    const uint32_t bottom = phone_.Add(left, 131073, false, "bottom.jpg", "b");
    phone_.AlsoListed.insert({right, bottom});
    ASSERT_TRUE(devices_->FindFilesOfType(device_, "S131073", "*.jpg", -1));
    EXPECT_EQ(devices_->ObjectCount(), 2) << "the file where each of its two folders names it";
    EXPECT_EQ(devices_->PathToFolderID(device_, path), Id(left));
    EXPECT_EQ(devices_->PathToFolderID(device_, path + "\\nowhere"), "");
    // Cleared together, because the extra listings refer to objects by ID.
    phone_.Objects.clear();
    phone_.AlsoListed.clear();

    uint32_t parent = 0;
    for (int level = 0; level < 400; ++level)
        parent = phone_.Add(parent, 131073, true, "d");
    phone_.Add(parent, 131073, false, "deep.jpg", "x");
    ASSERT_TRUE(devices_->FindFilesOfType(device_, "S131073", "*.jpg", -1));
    EXPECT_EQ(devices_->ObjectCount(), 0) << "400 levels down: beyond the walk";
    // The empty result above would also fit a search that finds nothing at all; this count shows
    // that the walk runs and where it ends.
    ASSERT_TRUE(devices_->FindFilesByName(device_, "S131073", "d", kBoth, -1));
    EXPECT_EQ(devices_->ObjectCount(), 257) << "the start's folder and 256 levels below it";
}

// The camera-folder import takes pictures off the phone's DCIM folder: the first that decodes,
// and copies of every file the masks take, moved off the phone.
TEST_F(PhoneDevices, CameraImportTakesPicturesOffThePhone) {
    RegisterRastrumIOForBitmaps();
    TScopedDialogs dialogs;
    const std::string png = dir_.File("p.png");
    TRSBitmap picture;
    ASSERT_TRUE(picture.Allocate(7, 5, TRSPixelFormat::rs24RGB));
    picture.Fill(TRGBA{0x30, 0x20, 0x10, 255});
    ASSERT_TRUE(picture.Write(png, -1, nullptr));
    // Created after the undecodable JPEG and so listed after it, which makes the import skip a
    // failure before it reaches a picture.
    const uint32_t shot = phone_.Add(camera_, 65537, false, "IMG_2.png", ReadAll(png));

    TRSDcimAcquire acq(nullptr,
                       std::vector<std::shared_ptr<IPortableDeviceBackend>>{MakePhoneDeviceBackend(&table_)});
    ASSERT_EQ(acq.SourceCount(), 1) << "only the internal storage has a DCIM folder";
    EXPECT_EQ(acq.Sources(0).Name, "Pixel Test Internal shared storage");
    EXPECT_EQ(acq.Sources(0).FolderID, Id(dcim_));
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(acq.Acquire(&b, &params));
    EXPECT_EQ(b.Width(), 7) << "IMG_20240101.jpg does not decode: the PNG is the first picture";
    EXPECT_EQ(b.Height(), 5);

    const std::string out = dir_.File("imported");
    fs::create_directories(out);
    // The last argument moves the files. Selection goes by name and not by decoding, so the JPEG
    // that Acquire passed over is copied too.
    ASSERT_TRUE(acq.CopyImages(out, nullptr, true));
    EXPECT_EQ(ReadAll(out + "/IMG_2.png"), ReadAll(png));
    EXPECT_EQ(ReadAll(out + "/IMG_20240101.jpg"), std::string(2500, 'j') + "end");
    EXPECT_FALSE(fs::exists(out + "/VID_1.mp4")) << "not among the picture and video masks";
    EXPECT_FALSE(fs::exists(out + "/x.jpg.bak"));
    EXPECT_TRUE(phone_.Objects.count(clip_));
    EXPECT_FALSE(phone_.Objects.count(shot)) << "moved off the phone";
    EXPECT_FALSE(phone_.Objects.count(img_));
    EXPECT_TRUE(phone_.Objects.count(bak_));
}

// A phone the camera library also answers for is listed once, by the phone backend.
TEST_F(PhoneDevices, APhoneIsNotListedAgainAsACamera) {
    auto cameras = MakeCameraDeviceBackend({}, true, &table_);
    std::vector<std::string> ids;
    ASSERT_EQ(cameras->ListDevices(ids), 0);
    EXPECT_EQ(ids, (std::vector<std::string>{"\\\\?\\gphoto2#usb:001,003#Canon EOS"}));
    phone_.Attached = false;
    // The list is replaced, not added to: the two entries are the phone and the Canon, with
    // nothing kept from the first call.
    ASSERT_EQ(cameras->ListDevices(ids), 0);
    EXPECT_EQ(ids.size(), 2u) << "unplugged as a phone, it is the camera library's";
}

// Each backend opens only the IDs of its own scheme and of its own place form; an ID it does not
// open answers -ENODEV and leaves no connection, not even the one the caller held before.
TEST_F(PhoneDevices, EachBackendOpensOnlyItsOwnIds) {
    const auto phones = MakePhoneDeviceBackend(&table_);
    const auto cameras = MakeCameraDeviceBackend({}, false, &table_);
    const struct {
        IPortableDeviceBackend& Backend;
        std::string ID;
        int32_t Want;
    } cases[] = {
        {*phones, device_, 0},
        {*phones, "\\\\?\\gphoto2#usb:001,003#Canon EOS", -ENODEV},
        {*phones, "\\\\?\\mtp#2", -ENODEV},
        {*phones, "\\\\?\\mtp#2,x", -ENODEV},
        {*phones, "\\\\?\\mtp", -ENODEV},
        {*cameras, device_, -ENODEV},
        {*cameras, "\\\\?\\gphoto2#usb:001,003", -ENODEV},
        {*cameras, "\\\\?\\gphoto", -ENODEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ID);
        std::unique_ptr<IPortableDeviceConnection> held;
        // A live phone connection is passed into each Open, so the counter shows whether it was
        // released. In the case that succeeds, the count reaches 0 only if both the old and the
        // new connection are closed.
        ASSERT_EQ(phones->Open(device_, false, held), 0);
        ASSERT_EQ(phone_.Open, 1);
        std::unique_ptr<IPortableDeviceConnection> conn = std::move(held);
        EXPECT_EQ(c.Backend.Open(c.ID, false, conn), c.Want);
        EXPECT_EQ(conn != nullptr, c.Want == 0);
        conn.reset();
        EXPECT_EQ(phone_.Open, 0);
    }
}

// The module's own entries on a machine without a phone: an empty list, and a place on the
// bus that holds no phone opens nothing.
TEST(PhoneModule, NoPhoneAttachedListsNothing) {
    auto backend = MakePhoneDeviceBackend();
    // Starts with an entry so that an empty result proves the call cleared it.
    std::vector<std::string> ids{"stale"};
    EXPECT_EQ(backend->ListDevices(ids), 0);
    EXPECT_TRUE(ids.empty());
    std::unique_ptr<IPortableDeviceConnection> c;
    // Well formed but with no phone there; the next two IDs fail on their form and on their
    // scheme.
    EXPECT_EQ(backend->Open("\\\\?\\mtp#250,250", false, c), -ENODEV);
    EXPECT_EQ(backend->Open("\\\\?\\mtp#junk", false, c), -ENODEV);
    EXPECT_EQ(backend->Open("\\\\?\\volume#/media", false, c), -ENODEV);
    EXPECT_EQ(c, nullptr);
}

} // namespace rs::phonedevices_test
