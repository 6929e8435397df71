// Portable devices over mounted volumes in a temporary folder, and over a scripted backend
// that wraps them to refuse write access, fail a write, fail one delete of a batch or offer
// thumbnails: listings, searches, paths, copies both ways, deletes and properties.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "device_passthrough.h"
#include "file_util.h"
#include "portabledevices.h"
#include "rsxwpd.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs::portabledevices_test {

using namespace rs::test;
namespace fs = std::filesystem;

// Wraps a real backend's connections: a writer that fails after FailWriteAfter bytes, a
// delete that fails for one ID, thumbnails for some IDs, and devices that refuse write access
// (opened again read-only).
struct TScript {
    bool RefuseWriteAccess = false;
    // Bytes each new writer accepts; a negative value means no limit. It is read when an object is
    // created, so a change affects writers made afterwards and not one already open.
    int64_t FailWriteAfter = -1;
    std::string FailDeleteID;
    // Keyed by object ID, the value being the bytes served. An ID without an entry answers a
    // thumbnail read with -ENOENT.
    std::map<std::string, std::string> Thumbnails;
    // Keyed by object ID; the value replaces the reported original file name, while the file and
    // its ID on the volume stay as they are.
    std::map<std::string, std::string> OriginalNames;
    // One entry per open, in order, refused ones included, so a test can tell a fallback from a
    // single attempt.
    std::vector<bool> OpenedReadOnly;
};

class TScriptedWriter : public IPortableObjectWriter {
  public:
    TScriptedWriter(std::unique_ptr<IPortableObjectWriter> Inner, int64_t FailAfter)
        : m_inner(std::move(Inner)), m_left(FailAfter) {}
    // Refuses a chunk whole when it would pass the limit: with 2048 bytes left, a chunk of 5000
    // returns -EIO, nothing of it reaches the wrapped writer and the count stays at 2048.
    int32_t Write(const uint8_t* Data, size_t Size) override {
        if (m_left >= 0) {
            if (static_cast<int64_t>(Size) > m_left)
                return -EIO;
            m_left -= static_cast<int64_t>(Size);
        }
        return m_inner->Write(Data, Size);
    }
    // Goes through even after a refused write, so it is left to the copy under test not to commit
    // an object that is cut short.
    int32_t Commit() override { return m_inner->Commit(); }

  private:
    std::unique_ptr<IPortableObjectWriter> m_inner;
    // Bytes still accepted. A negative value is left unchanged and means no limit; otherwise it
    // counts down and cannot fall below zero, because Write refuses a larger chunk first.
    int64_t m_left;
};

class TScriptedConnection : public TPassThroughConnection {
  public:
    TScriptedConnection(std::unique_ptr<IPortableDeviceConnection> Inner, TScript& S)
        : TPassThroughConnection(std::move(Inner)), m_s(S) {}
    bool GetDeviceInfo(TPortableDeviceInfo& Info) override {
        const bool ok = TPassThroughConnection::GetDeviceInfo(Info);
        // Set after the wrapped call, which would otherwise overwrite it. The device list test
        // expects this value back as WPD_DEVICE_TYPE_CAMERA.
        Info.DeviceType = 1; // a camera
        return ok;
    }
    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        if (!TPassThroughConnection::GetObjectInfo(ID, Info))
            return false;
        // Changes what is reported and nothing else, so reads and deletes by ID still reach the
        // real file under its real name.
        if (auto it = m_s.OriginalNames.find(ID); it != m_s.OriginalNames.end())
            Info.OriginalFileName = it->second;
        return true;
    }
    int32_t ReadObject(const std::string& ID, bool Thumbnail,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        if (Thumbnail) {
            auto it = m_s.Thumbnails.find(ID);
            // The error stands for a device without a thumbnail of this object; the copy test
            // expects the caller to fall back to the object itself.
            if (it == m_s.Thumbnails.end())
                return -ENOENT;
            // The whole thumbnail goes out in one call, so there is no later chunk for the sink's
            // answer to stop.
            Sink(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size());
            return 0;
        }
        return TPassThroughConnection::ReadObject(ID, false, Sink);
    }
    int32_t CreateObject(const std::string& P, const std::string& N, uint64_t S,
                         std::unique_ptr<IPortableObjectWriter>& W) override {
        std::unique_ptr<IPortableObjectWriter> inner;
        const int32_t r = TPassThroughConnection::CreateObject(P, N, S, inner);
        // W is set on success alone, so a failed create hands no writer to the caller. Each object
        // starts with the full FailWriteAfter allowance; it is not shared between objects.
        if (r == 0)
            W = std::make_unique<TScriptedWriter>(std::move(inner), m_s.FailWriteAfter);
        return r;
    }
    int32_t DeleteObjects(const std::vector<std::string>& IDs, bool Recursive,
                          std::vector<int32_t>& Results) override {
        std::vector<std::string> rest;
        // Holds the refused ID back and lets the others be deleted for real, which gives a batch
        // that partly succeeds.
        for (const auto& id : IDs)
            if (id != m_s.FailDeleteID)
                rest.push_back(id);
        int32_t r = TPassThroughConnection::DeleteObjects(rest, Recursive, Results);
        // The sizes differ only when the refused ID was in the batch; a batch without it returns
        // the wrapped answer and results untouched.
        if (rest.size() != IDs.size()) {
            // Added after the wrapped delete, so nothing that call does to Results can drop the
            // scripted failure.
            Results.insert(Results.begin(), -EBUSY);
            r = -EBUSY;
        }
        return r;
    }

  private:
    // Held by reference, so a test can change the script while devices are in use; the script has
    // to outlive each connection.
    TScript& m_s;
};

// Records how each device is opened; a device that refuses write access opens only for reading.
class TScriptedBackend : public TPassThroughBackend<TScriptedConnection, TScript> {
  public:
    using TPassThroughBackend::TPassThroughBackend;
    int32_t Open(const std::string& ID, bool ReadOnly,
                 std::unique_ptr<IPortableDeviceConnection>& C) override {
        // Recorded before the refusal below, otherwise a refused read-write attempt would leave no
        // trace.
        State().OpenedReadOnly.push_back(ReadOnly);
        // A read-only open still goes through. -EACCES is the answer after which
        // OpenPortableDevice tries again for reading, as the last test in this file shows.
        if (State().RefuseWriteAccess && !ReadOnly)
            return -EACCES;
        return TPassThroughBackend::Open(ID, ReadOnly, C);
    }
};

const TRSWPDObjectTypes kBoth{TRSWPDObjectType::rswFile, TRSWPDObjectType::rswFolder};

// Gives each test its own small volume, CARD, and a device list over the scripted backend. Tests
// steer the backend through script_ and check results both through devices_ and directly on disk
// under card_.
class PortableDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        // The volumes sit one level below the temporary folder, so files the tests write beside
        // "media" are outside any device, while a new folder inside it becomes another device.
        root_ = dir_.File("media");
        card_ = root_ + "/CARD";
        for (const char* d : {"DCIM/100TEST", "DCIM/empty", "Music"})
            fs::create_directories(card_ + "/" + d);
        // These names differ from the next ones in the case of their extension, in the place of
        // ".jpg" and in what follows "img", which the search and sorting checks depend on.
        Put("DCIM/100TEST/img.jpg", "jpeg bytes one");
        // 3003 bytes with a distinct tail, so a copy that loses its end does not compare equal.
        Put("DCIM/100TEST/IMG_0001.JPG", std::string(3000, 'x') + "end");
        Put("DCIM/100TEST/x.jpg.bak", "backup");
        Put("DCIM/100TEST/notes.txt", "text");
        Put("Music/a.mp3", "mp3");
        Put("top.png", "png");
        // Not listed: a link out of the volume.
        fs::create_symlink("/etc", card_ + "/link");
        // Built the way the volume backend forms its IDs, a fixed prefix followed by the mount
        // path. The device list test checks that both agree.
        device_ = "\\\\?\\volume#" + root_ + "/CARD";
        devices_ = std::make_unique<TRSPortableDevices>(std::vector<std::shared_ptr<IPortableDeviceBackend>>{
            std::make_shared<TScriptedBackend>(MakeVolumeDeviceBackend({root_}), script_)});
        // Keeps the messages so that a test can count how often a step was reported, not just
        // whether the copy failed.
        devices_->OnLog = [this](TObject*, const std::string& M) { log_.push_back(M); };
    }
    void Put(const std::string& Rel, const std::string& Data) { WriteAll(card_ + "/" + Rel, Data); }
    // Keeps the order of the listing, for tests where sorting matters.
    std::vector<std::string> Names() {
        std::vector<std::string> n;
        for (int32_t i = 0; i < devices_->ObjectCount(); ++i)
            n.push_back(devices_->GetObjects(i).FriendlyName);
        return n;
    }
    // Drops the order, and would also hide duplicates; the searches use it because they check what
    // is found and not in which sequence.
    std::set<std::string> NameSet() {
        const auto n = Names();
        return {n.begin(), n.end()};
    }

    TempDir dir_;
    std::string root_, card_, device_;
    // Declared before devices_ and so destroyed after it, because the backend's connections keep a
    // reference to it.
    TScript script_;
    std::unique_ptr<TRSPortableDevices> devices_;
    std::vector<std::string> log_;
};

TEST(PortableDevicePaths, IsWPDPathAndSafeNames) {
    struct {
        const char* Path;
        bool Device;
    } const paths[] = {
        {"WPD:My Phone\\DCIM", true},
        {"\\\\?\\usb#vid_04e8&pid_6860#0001", true},
        {"\\\\?\\C:\\Temp\\x.jpg", false},
        {"C:\\Temp", false},
        {"wpd:My Phone", false},
        {"\\\\?\\", true},
        {"\\\\?\\a", true},
        {"/media/me/CARD", false},
    };
    for (const auto& p : paths)
        EXPECT_EQ(IsWPDPath(p.Path), p.Device) << p.Path;
    // What remains is the part after the last slash or backslash, so "DCIM\IMG_1.JPG" gives
    // "IMG_1.JPG". A part that is empty, "." or "..", or that holds a control character, gives an
    // empty string, which callers must treat as no usable name.
    struct {
        const char* Name;
        const char* Safe;
    } const names[] = {
        {"IMG_1.JPG", "IMG_1.JPG"},
        {"DCIM/IMG_1.JPG", "IMG_1.JPG"},
        {"DCIM\\IMG_1.JPG", "IMG_1.JPG"},
        {"..\\..\\evil.jpg", "evil.jpg"},
        {"..", ""},
        {"a/..", ""},
        {".", ""},
        {"", ""},
        {"dir\\", ""},
        {"bad\x01name", ""},
        {"tab\there", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(SafeDeviceFileName(n.Name), n.Safe) << n.Name;
}

TEST_F(PortableDevices, DeviceListAndLookups) {
    // Made after the fixture built the device list, so the count of two also shows that devices
    // are looked up on demand and not at construction.
    fs::create_directories(root_ + "/PHONE");
    ASSERT_EQ(devices_->DeviceCount(), 2);
    const TRSPortableDevice card = devices_->GetDevices(0);
    EXPECT_EQ(card.ID, device_);
    EXPECT_EQ(card.FriendlyName, "CARD");
    EXPECT_EQ(card.Description, "Mounted volume");
    EXPECT_EQ(card.DeviceType, TWPDDeviceTypes::WPD_DEVICE_TYPE_CAMERA);
    EXPECT_FALSE(card.IsDrive);
    // An index outside the list gives a record with an empty ID instead of an error, on both sides
    // of the range.
    EXPECT_TRUE(devices_->GetDevices(2).ID.empty());
    EXPECT_TRUE(devices_->GetDevices(-1).ID.empty());
    EXPECT_EQ(devices_->DeviceIDToIndex(device_), 0);
    EXPECT_EQ(devices_->DeviceIDToIndex("\\\\?\\volume#/elsewhere"), -1);
    // Names are compared without regard to case; the result is the exact ID.
    EXPECT_EQ(devices_->LookupDeviceID("card"), device_);
    EXPECT_EQ(devices_->LookupDeviceID("mounted VOLUME"), device_)
        << "the model matches too, first device wins";
    EXPECT_EQ(devices_->LookupDeviceID("nothing"), "");
    EXPECT_EQ(devices_->LookupDeviceFriendlyName(device_), "CARD");
    // A volume always has its storage, so none counts as empty.
    devices_->SetHideEmptyDevices(true);
    ASSERT_TRUE(devices_->RefreshDevices());
    EXPECT_EQ(devices_->DeviceCount(), 2);
}

TEST_F(PortableDevices, NavigationStoragesPathsAndParents) {
    // No folder: the device's storages, each a folder.
    ASSERT_TRUE(devices_->NavigateToFolderID(device_, "", false, kBoth));
    // A volume has one storage, whose ID is "/"; the folders of the card come one level below it.
    ASSERT_EQ(devices_->ObjectCount(), 1);
    EXPECT_EQ(devices_->GetObjects(0).ID, "/");
    EXPECT_TRUE(devices_->ObjectIsFolder(0));
    EXPECT_FALSE(devices_->CanNavigateToParent());

    // A device name alone lists its root ("DEVICE"): no parent.
    ASSERT_TRUE(devices_->NavigateToFolderPath("WPD:card", false, kBoth));
    // This is the level above the storage: the property checks further down give "DEVICE" as the
    // parent of "/".
    EXPECT_EQ(devices_->ActiveFolderID(), "DEVICE");
    EXPECT_FALSE(devices_->CanNavigateToParent());

    // The parts are device, storage, then folders. Device and storage share the name CARD here,
    // and "Card" and "dcim" still resolve to /DCIM because case is ignored.
    ASSERT_TRUE(devices_->NavigateToFolderPath("WPD:CARD\\Card\\dcim", false, kBoth));
    EXPECT_EQ(Names(), (std::vector<std::string>{"100TEST", "empty"}));
    EXPECT_EQ(devices_->GetObjects(0).Path, "/DCIM\\100TEST") << "the base path is the folder ID";
    EXPECT_TRUE(devices_->CanNavigateToParent());
    ASSERT_TRUE(devices_->NavigateToParent());
    EXPECT_EQ(Names(), (std::vector<std::string>{"DCIM", "Music", "top.png"}))
        << "folders first, link not listed";
    // This path has no device part: it starts at the storage and is resolved on the active device.
    EXPECT_EQ(devices_->PathToFolderID("CARD\\DCIM\\100TEST"), "/DCIM/100TEST");

    EXPECT_FALSE(devices_->NavigateToFolderPath("WPD:CARD\\CARD\\Nope", false, kBoth));
    // The message names the path without its device part, so the second CARD is the storage.
    EXPECT_EQ(devices_->LastError(), "Unable to locate path: CARD\\Nope");
    // A device name no device has: the path is looked for on the device active before.
    EXPECT_TRUE(devices_->NavigateToFolderPath("WPD:Unknown\\CARD\\Music", false, kBoth));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.mp3"}));
    TRSPortableDevices fresh(
        std::vector<std::shared_ptr<IPortableDeviceBackend>>{MakeVolumeDeviceBackend({root_})});
    // The same path fails here because this list has had no device active that it could fall back
    // on.
    EXPECT_FALSE(fresh.NavigateToFolderPath("WPD:Unknown\\CARD\\Music", false, kBoth));
    // Stale listings are read again after a change of folder.
    devices_->SetActiveFolderID("/DCIM/100TEST");
    // Ignoring case, "img.jpg" comes before "IMG_0001.JPG" because a dot sorts before an
    // underscore. The index check below follows from this order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"img.jpg", "IMG_0001.JPG", "notes.txt", "x.jpg.bak"}))
        << "sorted ignoring case";
    EXPECT_EQ(devices_->ObjectIDToIndex("/DCIM/100TEST/IMG_0001.JPG"), 1);
    EXPECT_EQ(devices_->ObjectIDToIndex("/nothing"), -1);
    EXPECT_TRUE(devices_->GetObjects(-1).ID.empty());
}

TEST_F(PortableDevices, SearchesByNameTypeAndDepth) {
    // The search calls take no device argument, so one has to be active first.
    devices_->SetActiveDeviceID(device_);
    // Searching by name ignores case. "*.JPG" also finds "x.jpg.bak", where the text stands in the
    // middle, while "img" without a star has to match the whole name. A bare star or an empty
    // search finds nothing, and "100*" shows that folders are found too.
    struct {
        const char* Search;
        std::set<std::string> Found;
    } const byName[] = {
        {"*.JPG", {"img.jpg", "IMG_0001.JPG", "x.jpg.bak"}},
        {"IMG*", {"img.jpg", "IMG_0001.JPG"}},
        {"img.JPG", {"img.jpg"}},
        {"img", {}},
        {"*", {}},
        {"", {}},
        {"100*", {"100TEST"}},
    };
    for (const auto& c : byName) {
        SCOPED_TRACE(c.Search);
        // Finding nothing is still a success, so the call must return true for the empty rows as
        // well. Depth -1 sets no limit.
        ASSERT_TRUE(devices_->FindFilesByName("/", c.Search, kBoth, -1));
        EXPECT_EQ(NameSet(), c.Found);
    }
    // Searching by type looks at the last extension, so "*.jpg" leaves out "x.jpg.bak", and "jpg"
    // without "*." matches nothing. Depth 0 is the start folder alone: from "/" the pictures in
    // /DCIM/100TEST appear at depth 2, not at 1. No pattern or "*.*" takes files of any type, but
    // no folders.
    struct {
        const char* Folder;
        const char* Extensions;
        int32_t Depth;
        std::set<std::string> Found;
    } const byType[] = {
        {"/DCIM/100TEST", "*.jpg", 0, {"img.jpg", "IMG_0001.JPG"}},
        {"/DCIM/100TEST", "jpg", 0, {}},
        {"/", "*.jpg", 0, {}},
        {"/", "*.jpg", 1, {}},
        {"/", "*.jpg", 2, {"img.jpg", "IMG_0001.JPG"}},
        {"/", "*.png;*.mp3", -1, {"top.png", "a.mp3"}},
        {"/", "*.*", -1, {"img.jpg", "IMG_0001.JPG", "x.jpg.bak", "notes.txt", "a.mp3", "top.png"}},
        {"/", "", 0, {"top.png"}},
    };
    for (const auto& c : byType) {
        SCOPED_TRACE(std::string(c.Folder) + " " + c.Extensions + " " + std::to_string(c.Depth));
        ASSERT_TRUE(devices_->FindFilesOfType(c.Folder, c.Extensions, c.Depth));
        // Each search replaces the previous result, so rows do not add up.
        EXPECT_EQ(NameSet(), c.Found);
    }
    // Without an active device a search fails.
    TRSPortableDevices none(
        std::vector<std::shared_ptr<IPortableDeviceBackend>>{MakeVolumeDeviceBackend({root_})});
    EXPECT_FALSE(none.FindFilesOfType("/", "*.jpg", -1));
    // A folder that cannot be listed fails at the start.
    EXPECT_FALSE(devices_->FindFilesOfType("/../..", "*.*", -1));
    // Checks just the start of the message, as the part in brackets describes the particular
    // error.
    EXPECT_EQ(devices_->LastError().rfind("Unable to enumerate objects (", 0), 0u);
}

TEST_F(PortableDevices, CopiesFromTheDevice) {
    const std::string out = dir_.File("out.jpg");
    // The two flags are thumbnail, then move.
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, "/DCIM/100TEST/IMG_0001.JPG", out, false, false));
    EXPECT_EQ(ReadAll(out), ReadAll(card_ + "/DCIM/100TEST/IMG_0001.JPG"));
    // A thumbnail where the device has one, else the object itself.
    script_.Thumbnails["/DCIM/100TEST/img.jpg"] = "thumb";
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, "/DCIM/100TEST/img.jpg", out, true, false));
    EXPECT_EQ(ReadAll(out), "thumb");
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, "/top.png", out, true, false));
    EXPECT_EQ(ReadAll(out), "png");
    // A failed copy leaves an existing destination as it was and creates no new one.
    EXPECT_FALSE(devices_->CopyFileFromDevice(device_, "/DCIM/missing.jpg", out, false, false));
    EXPECT_EQ(ReadAll(out), "png");
    EXPECT_FALSE(
        devices_->CopyFileFromDevice(device_, "/DCIM/missing.jpg", dir_.File("new.jpg"), false, true));
    EXPECT_FALSE(fs::exists(dir_.File("new.jpg")));
    // The two entries are the "media" folder and out.jpg, so a leftover partial file would raise
    // the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 2)
        << "no temporary file is left";
    // A move deletes the object once the copy is complete.
    ASSERT_TRUE(devices_->CopyFileFromDevice(device_, "/top.png", dir_.File("moved.png"), false, true));
    EXPECT_EQ(ReadAll(dir_.File("moved.png")), "png");
    EXPECT_FALSE(fs::exists(card_ + "/top.png"));

    // By listing index: names the device gives are reduced to a safe file-name part.
    ASSERT_TRUE(devices_->NavigateToFolderID(device_, "/DCIM/100TEST", false, kBoth));
    const std::string folder = dir_.File("got");
    fs::create_directories(folder);
    TStringList idx;
    idx.Add("0");
    idx.Add(" 1 ");
    // Indexes come as text, with surrounding spaces allowed. They refer to the sorted listing, so
    // 0 is img.jpg and 1 is IMG_0001.JPG, and the result is the number copied.
    EXPECT_EQ(devices_->CopyFileFromDevice(idx, folder, false, false), 2);
    EXPECT_EQ(ReadAll(folder + "/img.jpg"), "jpeg bytes one");
    // Scripted before the folder is read again below, because the connection applies these names
    // when object information is asked for.
    script_.OriginalNames["/DCIM/100TEST/notes.txt"] = "..\\..\\notes.txt";
    script_.OriginalNames["/DCIM/100TEST/x.jpg.bak"] = "..";
    ASSERT_TRUE(devices_->NavigateToFolderID(device_, "/DCIM/100TEST", false, kBoth));
    TStringList hostile;
    // Looked up by ID so that the test does not depend on where a renamed object sorts.
    hostile.Add(std::to_string(devices_->ObjectIDToIndex("/DCIM/100TEST/notes.txt")));
    // "..\..\notes.txt" is reduced to "notes.txt", so the file lands in the chosen folder and not
    // two levels above it.
    EXPECT_EQ(devices_->CopyFileFromDevice(hostile, folder, false, false), 1);
    EXPECT_EQ(ReadAll(folder + "/notes.txt"), "text");
    hostile.Add(std::to_string(devices_->ObjectIDToIndex("/DCIM/100TEST/x.jpg.bak")));
    // ".." reduces to nothing, which fails the whole call with -1 even though the first entry
    // could be copied. The error below quotes the name as the device gave it.
    EXPECT_EQ(devices_->CopyFileFromDevice(hostile, folder, false, false), -1);
    EXPECT_EQ(devices_->LastError(), "Unsafe file name: ..");
    TStringList bad;
    bad.Add("zero");
    // Text that is not a number is an error and must not be read as index 0.
    EXPECT_EQ(devices_->CopyFileFromDevice(bad, folder, false, false), -1);
}

TEST_F(PortableDevices, CopiesToTheDevice) {
    const std::string local = dir_.File("photo.jpg");
    const std::string data(5000, 'q');
    WriteAll(local, data);
    ASSERT_TRUE(devices_->CopyFileToDevice(device_, "/DCIM/100TEST", local, false));
    EXPECT_EQ(ReadAll(card_ + "/DCIM/100TEST/photo.jpg"), data);
    // The name is taken: nothing replaced.
    WriteAll(local, "other");
    // Asked for as a move, so the check that the local file still exists proves that a refused
    // name does not cost the user the source.
    EXPECT_FALSE(devices_->CopyFileToDevice(device_, "/DCIM/100TEST", local, true));
    EXPECT_EQ(ReadAll(card_ + "/DCIM/100TEST/photo.jpg"), data);
    EXPECT_TRUE(fs::exists(local));

    // A write that fails ends the copy: no object, and a move keeps the local file.
    WriteAll(local, data);
    // Below the 5000 bytes of the file, so the limit is hit at any chunk size: a single chunk is
    // refused at once, and with chunks of 1024 two pass and the third fails.
    script_.FailWriteAfter = 2048;
    // /Music has no photo.jpg yet, so the scripted write is what fails here and not a taken name.
    EXPECT_FALSE(devices_->CopyFileToDevice(device_, "/Music", local, true));
    EXPECT_FALSE(fs::exists(card_ + "/Music/photo.jpg"));
    EXPECT_EQ(ReadAll(local), data);
    // Exactly one message shows that copying stops at the first failed write instead of trying the
    // remaining chunks.
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& l) { return l.rfind("Write failure", 0) == 0; }),
              1);
    // The one match is "File copied" from the first copy of this test. A commit attempt by the
    // failed copy would add either message and make it two.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "Commit failure!") +
                  std::count(log_.begin(), log_.end(), "File copied"),
              1)
        << "the failed copy committed nothing";
    // The one entry is the fixture's a.mp3, so no partial object is left under another name
    // either.
    EXPECT_EQ(std::distance(fs::directory_iterator(card_ + "/Music"), fs::directory_iterator()), 1);
    script_.FailWriteAfter = -1;

    // A move removes the local file after the copy.
    ASSERT_TRUE(devices_->CopyFileToDevice(device_, "/Music", local, true));
    EXPECT_EQ(ReadAll(card_ + "/Music/photo.jpg"), data);
    EXPECT_FALSE(fs::exists(local));
    // Lists stop at the first failure; no device or folder: nothing tried.
    TStringList files;
    WriteAll(dir_.File("a.txt"), "a");
    files.Add(dir_.File("a.txt"));
    files.Add(dir_.File("missing.txt"));
    // The result is -1 and not the number copied so far; a.txt, copied before the failure, stays
    // on the device.
    EXPECT_EQ(devices_->CopyFileToDevice(device_, "/", files, false), -1);
    EXPECT_EQ(ReadAll(card_ + "/a.txt"), "a");
    EXPECT_FALSE(devices_->CopyFileToDevice("", "/", dir_.File("a.txt"), false));
    EXPECT_FALSE(devices_->CopyFileToDevice(device_, "", dir_.File("a.txt"), false));
    // A read-only device still lists: it was opened again for reading.
    script_.RefuseWriteAccess = true;
    // Forgets the opens made by the copies above, so that the check covers those of the navigation
    // alone.
    script_.OpenedReadOnly.clear();
    ASSERT_TRUE(devices_->NavigateToFolderID(device_, "/Music", false, kBoth));
    EXPECT_EQ(script_.OpenedReadOnly, (std::vector<bool>{false, true}));
}

TEST_F(PortableDevices, DeletesAndProperties) {
    TStringList three;
    for (const char* id : {"/DCIM/100TEST/img.jpg", "/DCIM/100TEST/x.jpg.bak", "/Music"})
        three.Add(id);
    std::string text;
    // Two of the three are deleted and /Music is refused, and the result is still -1: a failure
    // does not mean that nothing was deleted.
    EXPECT_EQ(devices_->DeleteFromDevice(device_, three, false, text), -1)
        << "a folder with content, no recursion";
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(devices_->DeleteFromDevice(device_, three, true, text), -1) << "the first two are gone already";
    Put("DCIM/100TEST/img.jpg", "1");
    Put("DCIM/100TEST/x.jpg.bak", "2");
    // Creates the missing parents too, so it works whether or not the call above removed /Music.
    fs::create_directories(card_ + "/Music/sub");
    Put("Music/sub/b.mp3", "b");
    // Links inside are removed as links: what they name, outside the volume, stays.
    fs::create_directories(dir_.File("outside"));
    WriteAll(dir_.File("outside/keep.txt"), "keep");
    fs::create_directory_symlink(dir_.File("outside"), card_ + "/Music/sub/folder-link");
    fs::create_symlink(dir_.File("outside/keep.txt"), card_ + "/Music/file-link");
    // Counts the IDs asked for, not the files and links removed inside /Music.
    EXPECT_EQ(devices_->DeleteFromDevice(device_, three, true, text), 3);
    EXPECT_FALSE(fs::exists(card_ + "/Music"));
    EXPECT_EQ(ReadAll(dir_.File("outside/keep.txt")), "keep");
    Put("DCIM/100TEST/img.jpg", "1");
    Put("DCIM/100TEST/x.jpg.bak", "2");
    script_.FailDeleteID = "/DCIM/100TEST/x.jpg.bak";
    TStringList two;
    two.Add("/DCIM/100TEST/img.jpg");
    two.Add("/DCIM/100TEST/x.jpg.bak");
    // The connection really deletes img.jpg and answers -EBUSY for the other, so one failure is
    // enough to turn the result into -1.
    EXPECT_EQ(devices_->DeleteFromDevice(device_, two, false), -1) << "a partial failure";
    // Refused even with recursion. The listing and delete that follow rely on the card's content
    // still being there.
    EXPECT_EQ(devices_->DeleteFromDevice(device_, "/", true), -1) << "the storage itself stays";
    script_.FailDeleteID.clear();
    // By listing index.
    ASSERT_TRUE(devices_->NavigateToFolderID(device_, "/DCIM/100TEST", false, kBoth));
    TStringList idx;
    idx.Add(std::to_string(devices_->ObjectIDToIndex("/DCIM/100TEST/notes.txt")));
    EXPECT_EQ(devices_->DeleteFromDevice(idx, false), 1);
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/100TEST/notes.txt"));

    // Format and content type follow the last extension, ignoring case, so "x.jpg.bak" is unknown.
    // Folder and storage share a format and are told apart by content type; the parent chain ends
    // at "DEVICE".
    struct {
        const char* ID;
        TWPDObjectFormat Format;
        TWPDContentType Content;
        const char* Parent;
    } const props[] = {
        {"/DCIM/100TEST/IMG_0001.JPG", TWPDObjectFormat::_WPD_OBJECT_FORMAT_EXIF,
         TWPDContentType::_WPD_CONTENT_TYPE_IMAGE, "/DCIM/100TEST"},
        {"/top.png", TWPDObjectFormat::_WPD_OBJECT_FORMAT_PNG, TWPDContentType::_WPD_CONTENT_TYPE_IMAGE, "/"},
        {"/DCIM/100TEST/x.jpg.bak", TWPDObjectFormat::_WPD_OBJECT_FORMAT_UNKNOWN,
         TWPDContentType::_WPD_CONTENT_TYPE_UNKNOWN, "/DCIM/100TEST"},
        {"/DCIM", TWPDObjectFormat::_WPD_OBJECT_FORMAT_PROPERTIES_ONLY,
         TWPDContentType::_WPD_CONTENT_TYPE_FOLDER, "/"},
        {"/", TWPDObjectFormat::_WPD_OBJECT_FORMAT_PROPERTIES_ONLY,
         TWPDContentType::_WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT, "DEVICE"},
    };
    for (const auto& p : props) {
        SCOPED_TRACE(p.ID);
        TRSWPDObjectAdvancedProps a;
        ASSERT_TRUE(devices_->GetObjectAdvancedProps(device_, p.ID, a));
        EXPECT_EQ(a.ObjectFormat, p.Format);
        EXPECT_EQ(a.ContentType, p.Content);
        EXPECT_EQ(a.ParentID, p.Parent);
        // A lower bound is enough to show that a date was filled in, as the files are made while
        // the test runs.
        EXPECT_GT(a.DateModified, 40000.0);
    }
    TRSWPDObjectAdvancedProps a;
    EXPECT_FALSE(devices_->GetObjectAdvancedProps("", "/top.png", a));
    // IDs that leave the volume or pass a link are refused.
    for (const char* id :
         {"/../CARD/top.png", "/DCIM/./100TEST", "/link", "/link/passwd", "top.png", "//top.png"})
        EXPECT_FALSE(devices_->GetObjectAdvancedProps(device_, id, a)) << id;
    EXPECT_EQ(devices_->LookupObjectFriendlyName(device_, "/DCIM/100TEST/IMG_0001.JPG"), "IMG_0001.JPG");

    TStringList caps;
    ASSERT_TRUE(devices_->EnumDeviceProperties(device_, caps));
    // Stops the test before the fixed indexes below could reach past a short list.
    ASSERT_GE(caps.Count(), 6);
    EXPECT_EQ(caps[0], "Category Count: 1");
    EXPECT_EQ(caps[1], "Category 1: WPD_FUNCTIONAL_CATEGORY_STORAGE");
    EXPECT_EQ(caps[2], "Category Objects Count: 1");
    EXPECT_EQ(caps[3], "Category Object 1: /");
    EXPECT_EQ(caps[caps.Count() - 1].rfind("Supported Commands: WPD_CATEGORY_COMMON,", 0), 0u);
    EXPECT_FALSE(devices_->EnumDeviceProperties("\\\\?\\volume#/nowhere/X", caps));
    // The list still held the lines of the successful call, so a failure has to clear it rather
    // than leave another device's properties in it.
    EXPECT_EQ(caps.Count(), 0);
    EXPECT_EQ(devices_->LastError().rfind("Unable to open device (", 0), 0u);
}

// Every caller opens a device through one function: read-write, read-only when the device
// refuses writing, another backend's ID left alone, and a backend that answers success
// without a connection taken as a failure.
TEST(OpenPortableDevice, WritableFirstThenReadOnlyAndNothingHalfOpen) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir.Path() + "/CARD").c_str(), 0755), 0);
    const auto volumes = MakeVolumeDeviceBackend({dir.Path()});
    std::vector<std::string> ids;
    // The ID is taken from the backend itself, so this test does not depend on how IDs are formed.
    ASSERT_EQ(volumes->ListDevices(ids), 0);
    ASSERT_EQ(ids.size(), 1u);

    // Answers each open from two fixed results, one per mode, and passes it to the real backend
    // when the answer is 0 and a connection is to be given.
    struct TAnswering : IPortableDeviceBackend {
        // Not owned; the backend behind it is declared outside the loop and outlives each case.
        IPortableDeviceBackend* Real;
        int32_t WriteAnswer, ReadAnswer;
        // When false, an answer of 0 leaves the connection empty, which is the false success the
        // last case needs.
        bool GiveConnection = true;
        std::vector<bool> Asked;
        int32_t ListDevices(std::vector<std::string>&) override { return 0; }
        int32_t Open(const std::string& ID, bool ReadOnly,
                     std::unique_ptr<IPortableDeviceConnection>& C) override {
            Asked.push_back(ReadOnly);
            const int32_t r = ReadOnly ? ReadAnswer : WriteAnswer;
            if (r == 0 && GiveConnection)
                return Real->Open(ID, ReadOnly, C);
            return r;
        }
    };
    struct TCase {
        const char* Name;
        int32_t WriteAnswer, ReadAnswer;
        bool GiveConnection;
        int32_t Result;
        std::vector<bool> Asked;
    };
    // A read-only retry follows -EACCES. For -ENODEV the read answer is 0, so a retry would
    // succeed, and the single recorded attempt proves that none was made. Success without a
    // connection becomes -EIO, also without a second attempt.
    const TCase cases[] = {
        {"writable", 0, 0, true, 0, {false}},
        {"refuses writing", -EACCES, 0, true, 0, {false, true}},
        {"refuses both", -EACCES, -EACCES, true, -EACCES, {false, true}},
        {"another backend's", -ENODEV, 0, true, -ENODEV, {false}},
        {"success without a connection", 0, 0, false, -EIO, {false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // New for each case, so that Asked starts empty.
        TAnswering b;
        b.Real = volumes.get();
        b.WriteAnswer = c.WriteAnswer;
        b.ReadAnswer = c.ReadAnswer;
        b.GiveConnection = c.GiveConnection;
        std::unique_ptr<IPortableDeviceConnection> conn;
        EXPECT_EQ(OpenPortableDevice(b, ids[0], conn), c.Result);
        // A connection comes back exactly when the result is 0, so callers can rely on either one.
        EXPECT_EQ(conn != nullptr, c.Result == 0);
        EXPECT_EQ(b.Asked, c.Asked);
    }
}

} // namespace rs::portabledevices_test
