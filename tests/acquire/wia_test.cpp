// The device interface over the camera library's directory camera on a folder, against the
// library's own command-line client on the same folder: the item tree lists what the client
// lists, a transfer's bytes are what the client downloads and decode into the processing
// bitmap, a delete agrees with the client, a picture cannot be taken; and the acquisition
// front end lists, selects and acquires through it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <set>

#include "codecs_started.h"
#include "dialogs.h"
#include "file_util.h"
#include "gphoto_client.h"
#include "portabledevices.h"
#include "portabledevices_p.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsacquireparams.h"
#include "rsioparams.h"
#include "rswia.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::wia_test {

using namespace rs::test;
namespace fs = std::filesystem;
using K = TRSWiaItemKind;

void WriteImage(const std::string& Name, int32_t W, int32_t H, uint8_t Level) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(W, H, TRSPixelFormat::rs24RGB));
    b.Fill(Level);
    ASSERT_TRUE(b.Write(Name, -1, nullptr));
}

class WiaCamera : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        RS_REQUIRE_TOOLS("gphoto2");
        card_ = dir_.File("card");
        fs::create_directories(card_ + "/DCIM/100TEST");
        fs::create_directories(card_ + "/DCIM/101TEST");
        WriteImage(card_ + "/DCIM/100TEST/a.jpg", 40, 30, 200);
        WriteImage(card_ + "/DCIM/100TEST/b.png", 7, 5, 20);
        WriteAll(card_ + "/DCIM/101TEST/memo.wav", "text");
        WriteAll(card_ + "/DCIM/101TEST/z.jpg", std::string("\xFF\xD8\xFF\xE0 broken", 12));
        port_ = "disk:" + card_;
        wia_ = Make();
    }
    std::unique_ptr<TRSWia> Make() {
        return std::make_unique<TRSWia>(nullptr,
                                        std::vector<std::shared_ptr<IPortableDeviceBackend>>{
                                            MakeCameraDeviceBackend({{"Directory Browse", port_}}, false)});
    }
    std::set<std::string> ClientListing() { return GphotoListing(port_); }
    // Our tree's files (not deleted) as object IDs.
    static void Files(const TRSWiaItem& Item, std::set<std::string>& Into) {
        for (const auto& c : Item.Children) {
            if (c->ItemType.Contains(K::witDeleted))
                continue;
            if (c->ItemType.Contains(K::witFile))
                Into.insert(c->ID);
            Files(*c, Into);
        }
    }
    std::set<std::string> OurListing() {
        std::set<std::string> ids;
        Files(*wia_->Device(), ids);
        return ids;
    }
    TRSWiaItem* Find(const std::string& ID) { return wia_->FindItem(ID); }

    TempDir dir_;
    std::string card_, port_;
    std::unique_ptr<TRSWia> wia_;
    TScopedDialogs dialogs_;
};

TEST_F(WiaCamera, ItemTreeAndTransfersEqualTheClient) {
    int selected = 0;
    wia_->OnSelect = [&] { ++selected; };
    ASSERT_EQ(wia_->DevicesInfoCount(), 1);
    EXPECT_EQ(selected, 0) << "counting connects device 0 without selecting the interface";
    ASSERT_NE(wia_->Device(), nullptr);
    EXPECT_EQ(wia_->DevicesInfo(0)->Name, "Directory Browse");
    EXPECT_EQ(wia_->DevicesInfo(0)->DeviceType, TRSWiaDeviceType::rswDigitalCamera);
    EXPECT_EQ(wia_->DevicesInfo(1), nullptr);
    wia_->TakePicture = true;
    ASSERT_TRUE(wia_->ConnectTo("directory browse"));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(wia_->TakePicture) << "a camera's pictures are transferred, not taken";
    EXPECT_EQ(wia_->ConnectedDeviceIndex(), 0);
    EXPECT_FALSE(wia_->ConnectTo("Nothing"));
    ASSERT_TRUE(wia_->ConnectTo(0));

    const std::set<std::string> client = ClientListing();
    EXPECT_EQ(client.size(), 4u);
    EXPECT_EQ(OurListing(), client);
    TRSWiaItem* a = Find("/DCIM/100TEST/a.jpg");
    TRSWiaItem* memo = Find("/DCIM/101TEST/memo.wav");
    ASSERT_TRUE(a && memo);
    EXPECT_EQ(a->ItemType, (TRSWiaItemType{K::witImage, K::witFile}));
    EXPECT_EQ(memo->ItemType, (TRSWiaItemType{K::witFile}));
    EXPECT_EQ(TRSWia::ItemText(*a, true), "a.jpg (  Image File )");
    EXPECT_EQ(TRSWia::ItemText(*a, false), "a.jpg");
    EXPECT_EQ(wia_->FirstImageItem(), a);
    EXPECT_EQ(wia_->LastImageItem(), Find("/DCIM/101TEST/z.jpg"));
    EXPECT_EQ(std::get<std::string>(wia_->GetItemProperty(WIA_IPA_ITEM_NAME, nullptr)), "a.jpg");
    EXPECT_EQ(std::get<int32_t>(wia_->GetItemProperty(WIA_IPA_ITEM_SIZE, a)),
              static_cast<int32_t>(fs::file_size(card_ + "/DCIM/100TEST/a.jpg")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(wia_->GetItemProperty(6147, a))) << "no resolution";
    EXPECT_FALSE(wia_->SetItemProperty(6147, 300, a));
    EXPECT_FALSE(wia_->SetItemPropertyVariant(WIA_IPA_ITEM_NAME, std::string("b.jpg"), a));
    EXPECT_FALSE(wia_->SetDevicePropertyVariant(WIA_DIP_DEV_NAME, 1));
    TRSWiaAttrib attrib{TRSWiaAccess::rswaWrite};
    TRSWiaValues values;
    values.Values = {1, 2};
    wia_->GetItemPropertyAttrib(WIA_IPA_ITEM_SIZE, a, attrib, values);
    EXPECT_EQ(attrib, (TRSWiaAttrib{TRSWiaAccess::rswaRead, TRSWiaAccess::rswaNone})) << "read only";
    EXPECT_EQ(values.Count(), 0);
    wia_->GetItemPropertyAttrib(6147, a, attrib, values);
    EXPECT_TRUE(attrib.Empty()) << "a property the camera does not answer";

    // Each image's bytes, saved as transferred, equal the client's download; the page decodes.
    const std::string theirs = dir_.File("theirs");
    fs::create_directories(theirs);
    ASSERT_EQ(GphotoGetAllFiles(port_, theirs), 0);
    TRSBitmap page;
    TIOParams params;
    wia_->ProcessingBitmap = &page;
    std::vector<int32_t> widths;
    TIOParams received;
    wia_->OnGetPage = [&](TRSBitmap* B, TObject*& P, int32_t, int32_t) {
        widths.push_back(B->Width());
        P = &received;
    };
    for (const char* id : {"/DCIM/100TEST/a.jpg", "/DCIM/100TEST/b.png"}) {
        SCOPED_TRACE(id);
        wia_->SaveTransferBufferAs = dir_.File("page.dat");
        ASSERT_TRUE(wia_->Transfer(Find(id), false)) << wia_->LastError();
        const std::string name = fs::path(id).filename().string();
        const bool jpeg = name.ends_with(".jpg");
        EXPECT_EQ(wia_->TransferFormat, jpeg ? TRSTransferFormat::rstfJpeg : TRSTransferFormat::rstfDefault);
        EXPECT_EQ(ReadAll(dir_.File(jpeg ? "page.jpg" : "page.raw")), ReadAll(theirs + "/" + name));
    }
    EXPECT_EQ(widths, (std::vector<int32_t>{40, 7}));
    EXPECT_EQ(page.Width(), 7);
    EXPECT_EQ(received.Width(), 7);

    // Data that does not decode is not handed on, and the bitmap keeps the last page.
    wia_->SaveTransferBufferAs.clear();
    EXPECT_FALSE(wia_->Transfer(Find("/DCIM/101TEST/z.jpg"), false));
    EXPECT_FALSE(wia_->LastError().empty());
    EXPECT_EQ(widths.size(), 2u);
    EXPECT_EQ(page.Width(), 7);
    EXPECT_FALSE(wia_->Transfer(memo, false)) << "not a picture";

    // Cancelled through the progress: false, nothing handed on.
    wia_->OnProgress = [](int32_t) { return false; };
    EXPECT_FALSE(wia_->Transfer(a, false));
    EXPECT_EQ(widths.size(), 2u);
    wia_->OnProgress = nullptr;

    // The directory camera cannot capture, and a plain JPEG has no thumbnail there.
    wia_->TakePicture = true;
    EXPECT_FALSE(wia_->Transfer(nullptr, false));
    EXPECT_EQ(wia_->LastError(), "This camera can not capture.") << "the camera library's own text";
    EXPECT_EQ(widths.size(), 2u);
    wia_->TakePicture = false;
    TRSBitmap thumb;
    EXPECT_FALSE(wia_->GetItemThumbnail(a, thumb));
    // Nothing happens on the directory camera: a wait ends with the time, the tree unchanged.
    wia_->LastEvent = TRSWiaEvent::rseNone;
    EXPECT_FALSE(wia_->WaitForEvent(100));
    EXPECT_EQ(wia_->LastEvent, TRSWiaEvent::rseNone);
    EXPECT_EQ(OurListing(), client);
}

TEST_F(WiaCamera, DeleteAgreesWithTheClient) {
    ASSERT_TRUE(wia_->ConnectTo(0));
    TRSWiaItem* a = Find("/DCIM/100TEST/a.jpg");
    ASSERT_NE(a, nullptr);
    int told = 0;
    wia_->OnItemsTreeUpdated = [&](TObject*) { ++told; };
    ASSERT_TRUE(wia_->DeleteItem(a));
    EXPECT_TRUE(wia_->IsItemDeleted(a));
    EXPECT_EQ(wia_->LastEvent, TRSWiaEvent::rseItemDeleted);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/100TEST/a.jpg"));
    EXPECT_EQ(ClientListing(), OurListing());
    EXPECT_FALSE(wia_->DeleteItem(a)) << "already gone";
    EXPECT_FALSE(wia_->Transfer(a, false));
    EXPECT_EQ(wia_->FirstImageItem(), Find("/DCIM/100TEST/b.png"));
    EXPECT_FALSE(wia_->DeleteItem(wia_->Device())) << "not the device itself";
    wia_->UpdateItems();
    EXPECT_EQ(Find("/DCIM/100TEST/a.jpg"), nullptr);
    EXPECT_EQ(OurListing(), ClientListing());
}

TEST_F(WiaCamera, FrontEndListsSelectsAndAcquires) {
    TRSAcquireParams front;
    front.SetAttachedWIAParams(wia_.get());
    TStringList list;
    front.FillListWithSources(list, {TRSAcquireApi::rsaWIA}, false);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], "Directory Browse||0||WIA||CAM");
    EXPECT_FALSE(front.SetSource(TRSAcquireApi::rsaWIA, 1));
    EXPECT_EQ(front.LastError(), "Source not found");
    ASSERT_TRUE(front.SetSourceByStr(list[0]));
    EXPECT_EQ(front.SelectedSourceApi(), TRSAcquireApi::rsaWIA);
    EXPECT_EQ(front.SelectedSource(), (TRSAcquireSource{TRSAcquireApi::rsaWIA, 0, "Directory Browse",
                                                        TRSAcquireDeviceType::rsadCamera}));
    EXPECT_EQ(front.FindSourceByName("directory browse").Api, TRSAcquireApi::rsaWIA);
    EXPECT_TRUE(front.VisibleDialog());

    // The visible dialog is the item picker: the first picture chosen each time.
    dialogs_->AnswerChoice(0);
    dialogs_->AnswerChoice(0);
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(front.Acquire(&b, &params, nullptr, false)) << front.LastError();
    EXPECT_EQ(b.Width(), 40);
    EXPECT_EQ(params.Width(), 40);
    std::vector<int32_t> pages;
    ASSERT_TRUE(front.Acquire([&](TRSBitmap* B, TObject*&, int32_t, int32_t) { pages.push_back(B->Width()); },
                              nullptr, false));
    EXPECT_EQ(pages, (std::vector<int32_t>{40})) << "a camera has no feeder: one page";
    // Connecting directly selects the interface.
    front.RS_SetSelectedSourceApi(TRSAcquireApi::rsaNone);
    ASSERT_TRUE(wia_->ConnectTo(0));
    EXPECT_EQ(front.SelectedSourceApi(), TRSAcquireApi::rsaWIA);
}

// The device chooser lists the devices by name and connects the one chosen (the device
// interface becomes the front end's selection); Cancel leaves nothing connected.
TEST_F(WiaCamera, TheDeviceChooserConnectsTheDeviceChosen) {
    TRSAcquireParams front;
    front.SetAttachedWIAParams(wia_.get());
    dialogs_->AnswerChoice(0);
    ASSERT_TRUE(wia_->ConnectToUsingDialog());
    ASSERT_EQ(dialogs_->Requests().size(), 1u);
    EXPECT_EQ(dialogs_->Requests()[0].Kind, TDialogKind::dkChoice);
    EXPECT_EQ(dialogs_->Requests()[0].Items, std::vector<std::string>{"Directory Browse"});
    ASSERT_NE(wia_->Device(), nullptr);
    EXPECT_EQ(wia_->ConnectedDeviceIndex(), 0);
    EXPECT_EQ(front.SelectedSourceApi(), TRSAcquireApi::rsaWIA);
    EXPECT_EQ(OurListing(), ClientListing());
    dialogs_->Cancel();
    EXPECT_FALSE(wia_->ConnectToUsingDialog());
    EXPECT_EQ(wia_->Device(), nullptr);
    // Without devices there is nothing to choose from and nothing is asked.
    TRSWia none(nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{});
    EXPECT_FALSE(none.ConnectToUsingDialog());
    EXPECT_EQ(dialogs_->Requests().size(), 2u);
}

// The item picker lists the device's pictures by their paths; the one chosen is the one a
// transfer reads, its bytes decoded as the client downloads them; Cancel keeps the whole tree.
TEST_F(WiaCamera, TheItemPickerChoosesThePictureTransferred) {
    dialogs_->AnswerChoice(1);
    ASSERT_TRUE(wia_->ShowAcquireDialog(false));
    ASSERT_EQ(dialogs_->Requests().size(), 1u);
    const std::vector<std::string>& items = dialogs_->Requests()[0].Items;
    ASSERT_EQ(items.size(), 3u) << "the pictures only, not memo.wav";
    for (const auto& [k, name] : {std::pair{0, "100TEST/a.jpg"}, {1, "100TEST/b.png"}, {2, "101TEST/z.jpg"}})
        EXPECT_TRUE(items[static_cast<size_t>(k)].ends_with(name)) << items[static_cast<size_t>(k)];
    ASSERT_EQ(wia_->FirstImageItem(), Find("/DCIM/100TEST/b.png"));
    EXPECT_EQ(wia_->LastImageItem(), Find("/DCIM/100TEST/b.png"));
    TRSBitmap b;
    wia_->ProcessingBitmap = &b;
    ASSERT_TRUE(wia_->Transfer(nullptr, false)) << wia_->LastError();
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 5);
    wia_->ProcessingBitmap = nullptr;

    dialogs_->Cancel();
    EXPECT_FALSE(wia_->ShowAcquireDialog(true));
    EXPECT_EQ(OurListing(), ClientListing());
    EXPECT_EQ(wia_->FirstImageItem(), Find("/DCIM/100TEST/a.jpg"));
}

// A device that lists what it likes: a folder holding itself and its parent, and below "/deep"
// a folder in every folder without end.
class TLoopingConnection : public IPortableDeviceConnection {
  public:
    bool GetDeviceInfo(TPortableDeviceInfo& Info) override {
        Info.FriendlyName = "Looping";
        Info.DeviceType = 1;
        return true;
    }
    int32_t EnumObjects(const std::string& ParentID, std::vector<std::string>& Children) override {
        if (ParentID == "DEVICE")
            Children = {"/"};
        else if (ParentID == "/")
            Children = {"/loop", "/deep", "/a.jpg"};
        else if (ParentID == "/loop")
            Children = {"/loop", "/", "/a.jpg"};
        else
            Children = {ParentID + "/d"};
        return 0;
    }
    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        Info.Kind = ID == "/"              ? TPortableObjectKind::pokStorage
                    : ID.ends_with(".jpg") ? TPortableObjectKind::pokFile
                                           : TPortableObjectKind::pokFolder;
        Info.Name = ID.substr(ID.rfind('/') + 1);
        return true;
    }
    int32_t ReadObject(const std::string&, bool,
                       const std::function<bool(const uint8_t*, size_t)>&) override {
        return -EIO;
    }
    int32_t CreateObject(const std::string&, const std::string&, uint64_t,
                         std::unique_ptr<IPortableObjectWriter>&) override {
        return -EROFS;
    }
    int32_t DeleteObjects(const std::vector<std::string>&, bool, std::vector<int32_t>&) override {
        return -EROFS;
    }
    bool GetCapabilities(TPortableDeviceCapabilities&) override { return false; }
    int32_t Cancel() override { return 0; }
};

class TLoopingBackend : public IPortableDeviceBackend {
  public:
    int32_t ListDevices(std::vector<std::string>& IDs) override {
        IDs = {"loop#1"};
        return 0;
    }
    int32_t Open(const std::string&, bool, std::unique_ptr<IPortableDeviceConnection>& C) override {
        C = std::make_unique<TLoopingConnection>();
        return 0;
    }
};

// No camera that captures can be had here (the camera library is built without its virtual
// USB camera), so the directory camera gets a capture and events of the tests' own: the module's
// capture and event entries are replaced, the rest stay the real module's. A picture taken is a
// file the "camera" writes into its folder, which the directory camera then lists, reads and
// deletes as any other.
struct TFakeShots {
    std::string Card;
    int32_t Taken = 0;
    int32_t CaptureResult = 0; // a failing capture's result and the library's text
    std::string Message;
    bool NameMissing = false;   // the capture names a file the camera does not hold
    std::deque<int32_t> Events; // one kind per wait: 1 a file added (written then), 2 a change
    int32_t LastTimeout = -1;
};
TFakeShots* g_shots = nullptr;

char* CopyOut(const std::string& S) {
    auto* p = static_cast<char*>(std::malloc(S.size() + 1));
    std::memcpy(p, S.c_str(), S.size() + 1);
    return p;
}

std::string NewShot(const std::string& Name, int32_t W, uint8_t Level) {
    WriteImage(g_shots->Card + "/DCIM/100TEST/" + Name, W, 24, Level);
    return "/DCIM/100TEST\t" + Name;
}

int32_t FakeCapture(RsDevCamera*, char** Path, char** Message) {
    *Path = nullptr;
    *Message = nullptr;
    TFakeShots& s = *g_shots;
    if (s.CaptureResult != 0) {
        *Message = CopyOut(s.Message);
        return s.CaptureResult;
    }
    const std::string name = "capt" + std::to_string(++s.Taken) + ".jpg";
    *Path = CopyOut(s.NameMissing ? "/DCIM/100TEST\tnot-there.jpg" : NewShot(name, 50 + s.Taken, 120));
    return 0;
}

int32_t FakeWaitEvent(RsDevCamera*, int32_t TimeoutMs, int32_t* Kind, char** Path) {
    TFakeShots& s = *g_shots;
    s.LastTimeout = TimeoutMs;
    *Kind = 0;
    *Path = nullptr;
    if (s.Events.empty())
        return 0;
    *Kind = s.Events.front();
    s.Events.pop_front();
    if (*Kind == 1)
        *Path = CopyOut(NewShot("event" + std::to_string(s.Events.size()) + ".jpg", 33, 60));
    return 0;
}

class WiaCameraCapture : public WiaCamera {
  protected:
    void SetUp() override {
        WiaCamera::SetUp();
        const RsDeviceModuleTable* real = portabledevice_detail::DeviceModuleTable();
        ASSERT_NE(real, nullptr) << "the device module";
        table_ = *real;
        table_.CameraCapture = FakeCapture;
        table_.CameraWaitEvent = FakeWaitEvent;
        shots_.Card = card_;
        g_shots = &shots_;
        wia_ = std::make_unique<TRSWia>(
            nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{
                         MakeCameraDeviceBackend({{"Directory Browse", port_}}, false, &table_)});
        ASSERT_TRUE(wia_->ConnectTo(0));
        wia_->TakePicture = true;
        wia_->ProcessingBitmap = &page_;
        wia_->OnItemsTreeUpdated = [this](TObject*) { ++updates_; };
    }
    void TearDown() override {
        wia_.reset();
        g_shots = nullptr;
    }
    RsDeviceModuleTable table_{};
    TFakeShots shots_;
    TRSBitmap page_;
    int32_t updates_ = 0;
};

// A picture taken is the page: the tree is read again, the new file (not the last one listed
// before) transferred and, with DeleteTakenPicture, deleted from the camera afterwards.
TEST_F(WiaCameraCapture, TakenPictureIsThePageAndCanBeDeletedAfterwards) {
    std::vector<int32_t> widths;
    wia_->OnGetPage = [&](TRSBitmap* B, TObject*&, int32_t, int32_t) { widths.push_back(B->Width()); };
    ASSERT_TRUE(wia_->Transfer(nullptr, false)) << wia_->LastError();
    EXPECT_EQ(page_.Width(), 51);
    EXPECT_EQ(wia_->LastEvent, TRSWiaEvent::rseItemCreated);
    EXPECT_EQ(updates_, 1);
    TRSWiaItem* first = Find("/DCIM/100TEST/capt1.jpg");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ItemType, (TRSWiaItemType{K::witImage, K::witFile}));
    EXPECT_TRUE(fs::exists(card_ + "/DCIM/100TEST/capt1.jpg")) << "kept without DeleteTakenPicture";
    EXPECT_EQ(OurListing(), ClientListing());

    wia_->DeleteTakenPicture = true;
    ASSERT_TRUE(wia_->Transfer(nullptr, false)) << wia_->LastError();
    EXPECT_EQ(page_.Width(), 52);
    EXPECT_EQ(widths, (std::vector<int32_t>{51, 52}));
    EXPECT_FALSE(fs::exists(card_ + "/DCIM/100TEST/capt2.jpg"));
    EXPECT_TRUE(wia_->IsItemDeleted(Find("/DCIM/100TEST/capt2.jpg")));
    EXPECT_EQ(OurListing(), ClientListing());
}

TEST_F(WiaCameraCapture, FailedOrUnfoundCaptureHandsNothingOn) {
    int32_t pages = 0;
    wia_->OnGetPage = [&](TRSBitmap*, TObject*&, int32_t, int32_t) { ++pages; };
    struct Case {
        int32_t Result;
        const char* Message;
        bool NameMissing;
        const char* Want;
    };
    for (const Case& c : {Case{-EBUSY, "Camera is busy", false, "Camera is busy"},
                          Case{-EIO, "", false, "The camera did not take a picture"},
                          Case{0, "", true, "The picture taken is not on the camera"}}) {
        SCOPED_TRACE(c.Want);
        shots_.CaptureResult = c.Result;
        shots_.Message = c.Message;
        shots_.NameMissing = c.NameMissing;
        EXPECT_FALSE(wia_->Transfer(nullptr, false));
        EXPECT_EQ(wia_->LastError(), c.Want);
        EXPECT_EQ(pages, 0);
        EXPECT_EQ(page_.Width(), 0) << "the bitmap untouched";
    }
}

// The camera's events: a file added reads the tree again and is an item created, another change
// a tree update; a wait the camera answers with nothing is false and changes nothing.
TEST_F(WiaCameraCapture, EventsReadTheTreeAgain) {
    shots_.Events = {1, 2};
    ASSERT_TRUE(wia_->WaitForEvent(250));
    EXPECT_EQ(shots_.LastTimeout, 250);
    EXPECT_EQ(wia_->LastEvent, TRSWiaEvent::rseItemCreated);
    EXPECT_NE(Find("/DCIM/100TEST/event1.jpg"), nullptr);
    EXPECT_EQ(OurListing(), ClientListing());
    ASSERT_TRUE(wia_->WaitForEvent(10));
    EXPECT_EQ(wia_->LastEvent, TRSWiaEvent::rseTreeUpdated);
    EXPECT_EQ(updates_, 2);
    wia_->LastEvent = TRSWiaEvent::rseNone;
    EXPECT_FALSE(wia_->WaitForEvent(10));
    EXPECT_EQ(wia_->LastEvent, TRSWiaEvent::rseNone);
    EXPECT_EQ(updates_, 2);
}

class WiaDevice : public CodecsStarted {};

TEST_F(WiaDevice, ATreeTheDeviceMakesEndlessIsBounded) {
    TRSWia wia(nullptr,
               std::vector<std::shared_ptr<IPortableDeviceBackend>>{std::make_shared<TLoopingBackend>()});
    ASSERT_TRUE(wia.ConnectTo(0));
    TRSWiaItem* root = wia.Device();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Children.size(), 3u);
    // The folder that holds itself lists neither itself nor what the tree has already.
    EXPECT_TRUE(root->Children[0]->Children.empty());
    int32_t depth = 0;
    for (const TRSWiaItem* i = root->Children[1].get(); !i->Children.empty(); i = i->Children[0].get())
        ++depth;
    EXPECT_GT(depth, 32);
    EXPECT_LE(depth, TRSWia::kMaxItemDepth);
    ASSERT_NE(wia.FirstImageItem(), nullptr);
    EXPECT_EQ(wia.FirstImageItem()->ID, "/a.jpg");
    EXPECT_FALSE(wia.Transfer(nullptr, false)) << "the data cannot be read";
}

} // namespace rs::wia_test
