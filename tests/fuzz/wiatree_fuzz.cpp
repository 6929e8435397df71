// libFuzzer target for what a camera tells the device interface: a device of the harness's own
// making lists objects from the input (each a kind, a parent among the objects, so cycles and
// self-parents too, and a name), and hands over the rest of the input as every file's data and
// thumbnail. Connecting builds a bounded tree in which no object stands twice and every item's
// parent is the item above it; a transfer and a thumbnail of the first image decode or refuse
// without touching the processing bitmap on refusal.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "portabledevices.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rswia.h"
#include "rsxbitmaps.h"

namespace wiatree_fuzz {

using namespace rs;

struct TObjectRec {
    TPortableObjectKind Kind = TPortableObjectKind::pokFile;
    size_t Parent = 0; // an index into the objects; the storage "/" for one past them
    std::string Name;
};

struct TDevice {
    std::vector<TObjectRec> Objects;
    std::string Data;
};

std::string IdOf(size_t I) {
    return "/o" + std::to_string(I);
}

class TConnection : public IPortableDeviceConnection {
  public:
    explicit TConnection(const TDevice& D) : fD(D) {}
    bool GetDeviceInfo(TPortableDeviceInfo& Info) override {
        Info.FriendlyName = "Fuzzed";
        Info.DeviceType = 1;
        return true;
    }
    int32_t EnumObjects(const std::string& ParentID, std::vector<std::string>& Children) override {
        Children.clear();
        if (ParentID == "DEVICE") {
            Children.push_back("/");
            return 0;
        }
        for (size_t i = 0; i < fD.Objects.size(); ++i)
            if ((fD.Objects[i].Parent >= fD.Objects.size() ? std::string("/") : IdOf(fD.Objects[i].Parent)) ==
                ParentID)
                Children.push_back(IdOf(i));
        return 0;
    }
    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        if (ID == "/") {
            Info.Kind = TPortableObjectKind::pokStorage;
            return true;
        }
        const size_t i = std::stoul(ID.substr(2));
        if (i >= fD.Objects.size())
            return false;
        Info.Kind = fD.Objects[i].Kind;
        Info.Name = fD.Objects[i].Name;
        Info.Size = fD.Data.size();
        return true;
    }
    int32_t ReadObject(const std::string&, bool,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        const auto* p = reinterpret_cast<const uint8_t*>(fD.Data.data());
        for (size_t at = 0; at < fD.Data.size(); at += 1024)
            if (!Sink(p + at, std::min<size_t>(1024, fD.Data.size() - at)))
                return -ECANCELED;
        return fD.Data.empty() ? -ENOENT : 0;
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

  private:
    const TDevice& fD;
};

class TBackend : public IPortableDeviceBackend {
  public:
    explicit TBackend(const TDevice& D) : fD(D) {}
    int32_t ListDevices(std::vector<std::string>& IDs) override {
        IDs = {"fuzzed#1"};
        return 0;
    }
    int32_t Open(const std::string&, bool, std::unique_ptr<IPortableDeviceConnection>& C) override {
        C = std::make_unique<TConnection>(fD);
        return 0;
    }

  private:
    const TDevice& fD;
};

// Every item below Item: its parent is Item, no ID twice, the depth within the bound.
void Check(const TRSWiaItem& Item, int32_t Depth, std::set<std::string>& Seen, size_t& Count) {
    if (Depth > TRSWia::kMaxItemDepth + 2)
        fuzz::Fail("the tree is deeper than its bound");
    for (const auto& c : Item.Children) {
        if (c->Parent != &Item)
            fuzz::Fail("an item's parent is not the item above it");
        if (!Seen.insert(c->ID).second)
            fuzz::Fail("an object stands twice in the tree");
        if (++Count > TRSWia::kMaxItems)
            fuzz::Fail("the tree holds more items than its bound");
        (void)TRSWia::ItemText(*c, true);
        Check(*c, Depth + 1, Seen, Count);
    }
}

void StartOnce() {
    static const bool started = [] {
        RegisterCodecsUnits();
        RegisterRastrumIOForBitmaps();
        static TRSStaticUnitsScope units;
        return true;
    }();
    (void)started;
}

} // namespace wiatree_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace wiatree_fuzz;
    StartOnce();
    // Objects: a count byte, then per object a kind byte, a parent byte and a name of up to 15
    // bytes (its length in the kind byte's high half); the rest is the data.
    TDevice d;
    size_t at = 0;
    const size_t n = Size > 0 ? Data[at++] % 48 : 0;
    for (size_t i = 0; i < n && at + 2 <= Size; ++i) {
        TObjectRec o;
        const uint8_t k = Data[at++];
        o.Kind = (k & 3) == 1   ? TPortableObjectKind::pokFolder
                 : (k & 3) == 2 ? TPortableObjectKind::pokStorage
                                : TPortableObjectKind::pokFile;
        o.Parent = Data[at++] % (n + 1);
        const size_t len = std::min<size_t>(k >> 4, Size - at);
        o.Name.assign(reinterpret_cast<const char*>(Data + at), len);
        at += len;
        d.Objects.push_back(std::move(o));
    }
    d.Data.assign(reinterpret_cast<const char*>(Data + at), Size - at);

    TRSWia wia(nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{std::make_shared<TBackend>(d)});
    if (!wia.ConnectTo(0) || !wia.Device())
        fuzz::Fail("the device does not connect");
    std::set<std::string> seen{wia.Device()->ID};
    size_t count = 0;
    Check(*wia.Device(), 0, seen, count);

    TRSBitmap page(3, 2, TRSPixelFormat::rs24RGB);
    wia.ProcessingBitmap = &page;
    int32_t pages = 0;
    wia.OnGetPage = [&](TRSBitmap* B, TObject*&, int32_t, int32_t) {
        ++pages;
        if (B != &page)
            fuzz::Fail("a page not in the processing bitmap");
    };
    wia.TakePicture = false;
    const bool ok = wia.Transfer(nullptr, false);
    if (ok != (pages == 1))
        fuzz::Fail("a transfer's answer and its pages disagree");
    if (!ok && (page.Width() != 3 || page.Height() != 2))
        fuzz::Fail("a refused transfer changed the processing bitmap");
    TRSBitmap thumb;
    if (wia.GetItemThumbnail(nullptr, thumb) && thumb.PixelFormat() != TRSPixelFormat::rs24RGB)
        fuzz::Fail("a thumbnail not in rs24RGB");
    return 0;
}
