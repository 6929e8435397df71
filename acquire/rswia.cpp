// The device interface over the cameras of the device module.
#include "rswia.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <set>

#include "dialogs.h"
#include "portabledevices.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmsgwords.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// The ID given to the root item. FillItems passes it to EnumObjects to list the top level, and a
// device that lists it again is ignored because it is already in the seen set.
constexpr const char kDeviceObject[] = "DEVICE";

// The extension of a name ("" without one).
std::string ExtensionOf(const std::string& Name) {
    // A leading dot does not start an extension: "IMG_1.JPG" gives "JPG", while ".hidden" gives an
    // empty string.
    const size_t dot = Name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : Name.substr(dot + 1);
}

// Writes Data to FileName through a safe save: the file is whole or as it was.
bool SaveWhole(const std::string& FileName, const std::vector<uint8_t>& Data) {
    try {
        TFileStream f(FileName, fmCreate);
        f.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
        f.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TRSWia::TRSWia(TObject* Owner) : TRSWia(Owner, {MakeCameraDeviceBackend({}, true)}) {}

// Nothing is opened here; the device list is read and a device connected on first need. A null
// backend is skipped when the list is read.
TRSWia::TRSWia(TObject* Owner, std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends)
    : fOwner(Owner), fBackends(std::move(Backends)) {}

TRSWia::~TRSWia() = default;

// Reads the list anew but leaves the open connection and the item tree as they are. Pointers from
// DevicesInfo do not outlive this call.
void TRSWia::Refresh() {
    fDevicesInfo.clear();
    fDeviceBackends.clear();
    fDevicesRead = false;
    FillDevicesInfo();
}

// Reads the list once and keeps it until Refresh. The result is true even when no device was
// found, so callers look at the list itself.
bool TRSWia::FillDevicesInfo() {
    if (fDevicesRead)
        return true;
    fDevicesInfo.clear();
    fDeviceBackends.clear();
    for (const auto& backend : fBackends) {
        std::vector<std::string> ids;
        // A backend that fails is passed over, and the others are still asked.
        if (!backend || backend->ListDevices(ids) != 0)
            continue;
        for (const std::string& id : ids) {
            std::unique_ptr<IPortableDeviceConnection> c;
            TPortableDeviceInfo info;
            // Each device is opened briefly to learn its name and type. One that does not open or
            // does not describe itself is not listed at all.
            if (backend->Open(id, true, c) != 0 || !c || !c->GetDeviceInfo(info))
                continue;
            TRSWiaDeviceInfo d;
            d.ID = id;
            d.Name = info.FriendlyName;
            d.Vendor = info.Manufacturer;
            // Types other than 4 and 1 count as rswScanner, and Connect then turns TakePicture on
            // for them.
            d.DeviceType = info.DeviceType == 4   ? TRSWiaDeviceType::rswStreamingVideo
                           : info.DeviceType == 1 ? TRSWiaDeviceType::rswDigitalCamera
                                                  : TRSWiaDeviceType::rswScanner;
            // The port is what follows the last '#': an ID "cam#usb:001" gives "usb:001".
            const size_t hash = id.rfind('#');
            d.PortName = hash == std::string::npos ? std::string() : id.substr(hash + 1);
            // Both lists grow together, because Connect uses one index for the device and for the
            // backend that opens it.
            fDevicesInfo.push_back(std::move(d));
            fDeviceBackends.push_back(backend);
        }
    }
    fDevicesRead = true;
    return true;
}

// Connects the first device without calling OnSelect when nothing is connected. Connect sets fRoot
// and fConnection together and they are reset together, so after a true result callers use
// fConnection without testing it.
bool TRSWia::EnsureRoot() {
    if (fRoot)
        return true;
    return Connect(0, false);
}

// Counting has a side effect: with nothing connected it also opens the first device.
int32_t TRSWia::DevicesInfoCount() {
    FillDevicesInfo();
    EnsureRoot();
    return static_cast<int32_t>(fDevicesInfo.size());
}

const TRSWiaDeviceInfo* TRSWia::DevicesInfo(int32_t Idx) {
    FillDevicesInfo();
    return Idx >= 0 && Idx < static_cast<int32_t>(fDevicesInfo.size())
               ? &fDevicesInfo[static_cast<size_t>(Idx)]
               : nullptr;
}

// The old connection goes before the new one is tried, so a failure leaves nothing connected and
// the next EnsureRoot tries device 0. fCurrentIndex keeps the requested index even then.
bool TRSWia::Connect(int32_t Idx, bool TellOwner) {
    fRoot.reset();
    fConnection.reset();
    fCurrentIndex = Idx;
    const TRSWiaDeviceInfo* info = DevicesInfo(Idx);
    if (!info)
        return false;
    std::unique_ptr<IPortableDeviceConnection> c;
    // Idx is in range here, since DevicesInfo returned an entry for it.
    if (OpenPortableDevice(*fDeviceBackends[static_cast<size_t>(Idx)], info->ID, c) != 0) {
        fLastError = "The device cannot be opened";
        return false;
    }
    fConnection = std::move(c);
    fRoot = std::make_unique<TRSWiaItem>();
    fRoot->ID = kDeviceObject;
    fRoot->Name = info->Name;
    // witFolder is needed on the root: SearchImage does not descend into an item without it.
    fRoot->ItemType = {TRSWiaItemKind::witRoot, TRSWiaItemKind::witFolder, TRSWiaItemKind::witDevice};
    // Decides what Transfer does: a digital camera hands over a stored item, other devices take a
    // new picture. Each successful connection overwrites a value set earlier, so a caller that
    // wants another one sets it after connecting.
    TakePicture = info->DeviceType != TRSWiaDeviceType::rswDigitalCamera;
    FillItems(*fRoot);
    // Told last, so that a handler finds the connection open and the tree filled.
    if (TellOwner && OnSelect)
        OnSelect();
    return true;
}

bool TRSWia::ConnectTo(int32_t Idx) {
    return Connect(Idx, true);
}

// An unknown name leaves the present connection untouched, as Connect is not reached.
bool TRSWia::ConnectTo(const std::string& sName) {
    const int32_t i = SourceNameToIndex(sName);
    return i >= 0 && ConnectTo(i);
}

bool TRSWia::ConnectToUsingDialog() {
    FillDevicesInfo();
    if (fDevicesInfo.empty())
        return false;
    // The connection is dropped before the dialog is shown, so after a cancelled dialog no device
    // is connected.
    fRoot.reset();
    fConnection.reset();
    TDialogRequest r;
    r.Kind = TDialogKind::dkChoice;
    r.Title = GetMsgWord(TMsgLanguageWords::RSMSG_SELECTACQUIREDEVICE);
    r.Message = GetMsgWord(TMsgLanguageWords::RSMSG_SELECTANACQUISITIONDEVICE);
    for (const TRSWiaDeviceInfo& d : fDevicesInfo)
        r.Items.push_back(d.Name);
    // fCurrentIndex may lie outside the list after a failed Connect: 5 with three devices
    // preselects 2. The test for an empty list above keeps the upper bound from falling below 0.
    r.ItemIndex = std::clamp(fCurrentIndex, 0, static_cast<int32_t>(fDevicesInfo.size()) - 1);
    const TDialogAnswer a = Dialogs().Execute(r);
    if (!a.Accepted || a.ItemIndex < 0 || a.ItemIndex >= static_cast<int32_t>(fDevicesInfo.size()))
        return false;
    return ConnectTo(a.ItemIndex);
}

// Case is ignored, and among devices of the same name the first one listed is found.
int32_t TRSWia::SourceNameToIndex(const std::string& sName) {
    if (sName.empty())
        return -1;
    FillDevicesInfo();
    for (size_t i = 0; i < fDevicesInfo.size(); ++i)
        if (SameText(fDevicesInfo[i].Name, sName))
            return static_cast<int32_t>(i);
    return -1;
}

// Null until something has connected; unlike FirstImageItem this does not connect by itself.
TRSWiaItem* TRSWia::Device() {
    return fRoot.get();
}

// The device's storages are not items of their own: a camera has one, and its folders and
// files are the root's children. A device decides what it lists, so the tree is bounded: an
// object already in the tree (a folder that holds itself, a link back up) is not listed again,
// and neither is anything deeper than kMaxItemDepth or past kMaxItems items.
void TRSWia::FillItems(TRSWiaItem& Item) {
    // The set and the counter are shared by the whole recursion, so the limits hold for the tree
    // and not for each folder.
    std::set<std::string> seen{Item.ID};
    size_t count = 0;
    FillItems(Item, 0, seen, count);
}

void TRSWia::FillItems(TRSWiaItem& Item, int32_t Depth, std::set<std::string>& Seen, size_t& Count) {
    if (!fConnection || Depth > kMaxItemDepth)
        return;
    std::vector<std::string> children;
    // A folder that cannot be listed simply stays empty; the rest of the tree is still read.
    if (fConnection->EnumObjects(Item.ID, children) != 0)
        return;
    // A folder's own children are claimed before any of them is entered, so an object listed
    // here and deeper down (a link back) stays here.
    std::vector<std::string> fresh;
    for (const std::string& id : children)
        if (Seen.insert(id).second)
            fresh.push_back(id);
    for (const std::string& id : fresh) {
        if (Count >= kMaxItems)
            break;
        TPortableObjectInfo info;
        // An object without information is left out, and as its ID is already in Seen it is not
        // listed deeper down either.
        if (!fConnection->GetObjectInfo(id, info))
            continue;
        if (info.Kind == TPortableObjectKind::pokStorage) {
            // Its folders and files hang under Item.
            TRSWiaItem storage;
            storage.ID = id;
            // The storage is only a temporary holder for the recursion. It is not counted itself,
            // but it takes up one level of depth.
            FillItems(storage, Depth + 1, Seen, Count);
            for (auto& c : storage.Children) {
                // The children still point to the local storage item, which ends with this block,
                // so they are given Item as their parent. Their own children need no change,
                // because moving the unique_ptr leaves each item at its address.
                c->Parent = &Item;
                Item.Children.push_back(std::move(c));
            }
            continue;
        }
        ++Count;
        auto child = std::make_unique<TRSWiaItem>();
        child->ID = id;
        child->Name = info.Name;
        child->Parent = &Item;
        if (info.Kind == TPortableObjectKind::pokFolder) {
            child->ItemType = {TRSWiaItemKind::witFolder};
            FillItems(*child, Depth + 1, Seen, Count);
        } else {
            child->ItemType = {TRSWiaItemKind::witFile};
            const std::string ext = ExtensionOf(info.Name);
            // An image is recognised by its name alone: "IMG_1.JPG" counts if the extension is a
            // known format, a picture without an extension does not. The content is looked at only
            // when Page decodes it.
            if (!ext.empty() && FileFormatInfoByExtension(ext))
                child->ItemType.Include(TRSWiaItemKind::witImage);
        }
        Item.Children.push_back(std::move(child));
    }
}

// Destroys every item below the root, so pointers to them end here. The new tree holds what the
// device lists now, including items that ShowAcquireDialog had taken out.
void TRSWia::UpdateItems() {
    if (!fRoot)
        return;
    fRoot->Children.clear();
    FillItems(*fRoot);
}

namespace {

// Depth first, and the item itself is tested before its children. A deleted child is skipped
// together with everything below it.
TRSWiaItem* SearchImage(TRSWiaItem& Item, bool First) {
    if (Item.ItemType.Contains(TRSWiaItemKind::witImage))
        return &Item;
    if (!Item.ItemType.Contains(TRSWiaItemKind::witFolder))
        return nullptr;
    const auto n = static_cast<int32_t>(Item.Children.size());
    for (int32_t k = 0; k < n; ++k) {
        // With three children the order is 0, 1, 2 for the first image and 2, 1, 0 for the last.
        TRSWiaItem& c = *Item.Children[static_cast<size_t>(First ? k : n - 1 - k)];
        if (c.ItemType.Contains(TRSWiaItemKind::witDeleted))
            continue;
        if (TRSWiaItem* found = SearchImage(c, First))
            return found;
    }
    return nullptr;
}

} // namespace

// First in the order the device lists its objects; no date is compared.
TRSWiaItem* TRSWia::FirstImageItem() {
    EnsureRoot();
    return fRoot ? SearchImage(*fRoot, true) : nullptr;
}

TRSWiaItem* TRSWia::LastImageItem() {
    EnsureRoot();
    return fRoot ? SearchImage(*fRoot, false) : nullptr;
}

namespace {

// The image items below Item in the tree's order, each with its path of names from the root.
void CollectImageItems(TRSWiaItem& Item, const std::string& Path, std::vector<TRSWiaItem*>& Items,
                       std::vector<std::string>& Paths) {
    for (auto& c : Item.Children) {
        if (c->ItemType.Contains(TRSWiaItemKind::witDeleted))
            continue;
        // The path is built from names, such as "DCIM/100/IMG_1.JPG", and starts below the root.
        const std::string path = Path.empty() ? c->Name : Path + "/" + c->Name;
        if (c->ItemType.Contains(TRSWiaItemKind::witImage)) {
            // Items and Paths grow together, so the index the dialog answers with also picks the
            // item.
            Items.push_back(c.get());
            Paths.push_back(path);
        }
        CollectImageItems(*c, path, Items, Paths);
    }
}

} // namespace

// The item picker: the device's pictures by their paths; the one chosen is left alone below
// the root, so that it is the first image item a transfer takes.
bool TRSWia::ShowAcquireDialog(bool) {
    if (!EnsureRoot())
        return false;
    // An earlier choice may have cut the tree down to one item, so it is read in full before the
    // list is made.
    UpdateItems();
    std::vector<TRSWiaItem*> items;
    TDialogRequest r;
    r.Kind = TDialogKind::dkChoice;
    r.Title = GetMsgWord(TMsgLanguageWords::RSMsg_Acquire);
    r.Message = GetMsgWord(TMsgLanguageWords::RSMsg_SelectImage);
    CollectImageItems(*fRoot, "", items, r.Items);
    if (items.empty())
        return false;
    const TDialogAnswer a = Dialogs().Execute(r);
    if (!a.Accepted || a.ItemIndex < 0 || a.ItemIndex >= static_cast<int32_t>(items.size())) {
        // The pointers in items are no longer valid after this, which is why the function returns
        // at once.
        UpdateItems();
        return false;
    }
    TRSWiaItem* chosen = items[static_cast<size_t>(a.ItemIndex)];
    // Parent is set here, since CollectImageItems gathers children and not the root it starts
    // from.
    auto& siblings = chosen->Parent->Children;
    const auto at =
        std::find_if(siblings.begin(), siblings.end(), [chosen](const auto& c) { return c.get() == chosen; });
    // Taken out of its folder before the tree is cleared; otherwise the chosen item would be
    // destroyed with its siblings.
    std::unique_ptr<TRSWiaItem> kept = std::move(*at);
    fRoot->Children.clear();
    kept->Parent = fRoot.get();
    fRoot->Children.push_back(std::move(kept));
    return true;
}

// Walks the tree with a stack of its own. The order does not matter, because FillItems lets each
// ID into the tree once. The root is found too, under kDeviceObject.
TRSWiaItem* TRSWia::FindItem(const std::string& ID) {
    if (!fRoot || ID.empty())
        return nullptr;
    std::vector<TRSWiaItem*> stack{fRoot.get()};
    while (!stack.empty()) {
        TRSWiaItem* i = stack.back();
        stack.pop_back();
        if (i->ID == ID)
            return i;
        for (auto& c : i->Children)
            stack.push_back(c.get());
    }
    return nullptr;
}

// A null Item stands for the first image, and looking for it may connect the first device.
TRSWiaItem* TRSWia::Resolve(TRSWiaItem* Item) {
    return Item ? Item : FirstImageItem();
}

// An empty value means that there is no device or that the property is not one of those below.
TRSWiaValue TRSWia::GetDeviceProperty(int32_t PropId) {
    if (!EnsureRoot())
        return {};
    const TRSWiaDeviceInfo* d = DevicesInfo(fCurrentIndex);
    if (!d)
        return {};
    switch (PropId) {
    case WIA_DIP_DEV_ID:
        return d->ID;
    case WIA_DIP_VEND_DESC:
        return d->Vendor;
    case WIA_DIP_DEV_NAME:
        return d->Name;
    case WIA_DIP_PORT_NAME:
        return d->PortName;
    // The enumeration counts from 0, hence the added 1: a camera gives 2 << 16, which is 131072.
    case WIA_DIP_DEV_TYPE:
        // The device type in the high 16 bits: 1 scanner, 2 camera, 3 video.
        return static_cast<int32_t>((static_cast<uint32_t>(d->DeviceType) + 1) << 16);
    default:
        return {};
    }
}

TRSWiaValue TRSWia::GetItemProperty(int32_t PropId, TRSWiaItem* Item) {
    EnsureRoot();
    TRSWiaItem* item = Resolve(Item);
    if (!item || !fConnection)
        return {};
    switch (PropId) {
    case WIA_IPA_ITEM_NAME:
        return item->Name;
    case WIA_IPA_FULL_ITEM_NAME:
        // The root's ID is the fixed kDeviceObject, so its name is given instead.
        return item == fRoot.get() ? item->Name : item->ID;
    case WIA_IPA_FILENAME_EXTENSION:
        // A file without an extension yields an empty string, a folder no value at all.
        return item->ItemType.Contains(TRSWiaItemKind::witFile) ? ExtensionOf(item->Name) : TRSWiaValue{};
    case WIA_IPA_ITEM_SIZE: {
        TPortableObjectInfo info;
        // The value is a signed 32-bit number, so a size above 2147483647 is reported as no value
        // and not cut.
        if (item == fRoot.get() || !fConnection->GetObjectInfo(item->ID, info) || info.Size > INT32_MAX)
            return {};
        return static_cast<int32_t>(info.Size);
    }
    default:
        return {};
    }
}

bool TRSWia::SetDeviceProperty(int32_t, int32_t) {
    return false;
}

bool TRSWia::SetItemProperty(int32_t, int32_t, TRSWiaItem*) {
    return false;
}

// The devices offer no settings (the camera module has no configuration): no write is taken.
bool TRSWia::SetDevicePropertyVariant(int32_t, const TRSWiaValue&) {
    return false;
}

bool TRSWia::SetItemPropertyVariant(int32_t, const TRSWiaValue&, TRSWiaItem*) {
    return false;
}

void TRSWia::GetItemPropertyAttrib(int32_t PropId, TRSWiaItem* Item, TRSWiaAttrib& Attrib,
                                   TRSWiaValues& Values) {
    using enum TRSWiaAccess;
    // Both results are reset first, so an unknown property leaves no access and no values from an
    // earlier call.
    Values = TRSWiaValues();
    Attrib = {};
    // A property counts as readable exactly when GetItemProperty has a value for it; for the size
    // this asks the device.
    if (!std::holds_alternative<std::monostate>(GetItemProperty(PropId, Item)))
        Attrib = {rswaRead, rswaNone};
}

bool TRSWia::Page(const std::vector<uint8_t>& Data) {
    TRSBitmap temporary;
    // Without a ProcessingBitmap the page goes to a local one, which a handler of OnGetPage can
    // use only during the call.
    TRSBitmap* b = ProcessingBitmap ? ProcessingBitmap : &temporary;
    // The format comes from the first two bytes, FF D8 for JPEG and "BM" for a bitmap file, not
    // from the item's name.
    if (Data.size() >= 2 && Data[0] == 0xFF && Data[1] == 0xD8)
        TransferFormat = TRSTransferFormat::rstfJpeg;
    else if (Data.size() >= 2 && Data[0] == 'B' && Data[1] == 'M')
        TransferFormat = TRSTransferFormat::rstfBitmap;
    else
        TransferFormat = TRSTransferFormat::rstfDefault;
    // Saved as received and before decoding, so the data is kept even if it turns out not to be a
    // picture. The extension follows the content: "scan.png" with JPEG data becomes "scan.jpg".
    if (!SaveTransferBufferAs.empty()) {
        const char* ext = TransferFormat == TRSTransferFormat::rstfJpeg     ? ".jpg"
                          : TransferFormat == TRSTransferFormat::rstfBitmap ? ".bmp"
                                                                            : ".raw";
        if (!SaveWhole(ChangeFileExt(SaveTransferBufferAs, ext), Data)) {
            fLastError = "The transferred data cannot be saved";
            return false;
        }
    }
    // Decoded into a bitmap of its own first: a page that does not decode leaves the
    // processing bitmap as it was and is not handed on.
    TRSBitmap page;
    TIOParams params;
    TMemoryStream stream;
    stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    // Writing left the position at the end, and the decoder has to start from the beginning.
    stream.SetPosition(0);
    bool decoded = false;
    try {
        decoded = page.Read(stream, 0, &params);
    } catch (const std::exception& e) {
        fLastError = e.what();
    }
    if (!decoded) {
        // The message of an exception is kept. This relies on Transfer having cleared fLastError
        // before the page was read.
        if (fLastError.empty())
            fLastError = "The transferred data is not a picture";
        return false;
    }
    b->Assign(&page);
    ProcessingInfo.DPIX = params.DpiX();
    ProcessingInfo.DPIY = params.DpiY();
    // The cast gives null for an unset PageParams or an object of another type, and the copy is
    // then skipped.
    if (auto* dest = dynamic_cast<TIOParams*>(PageParams))
        dest->Assign(params);
    if (OnGetPage) {
        TObject* p = nullptr;
        OnGetPage(b, p, params.DpiX(), params.DpiY());
        // A handler that wants the page's parameters puts its own TIOParams in p, which is filled
        // after the handler returns.
        if (auto* dest = dynamic_cast<TIOParams*>(p))
            dest->Assign(params);
    }
    return true;
}

bool TRSWia::Transfer(TRSWiaItem* Item, bool) {
    fLastError.clear();
    // This comes before TakePicture is read, since a connection made here sets it.
    if (!EnsureRoot()) {
        fLastError = "No device available";
        return false;
    }
    TRSWiaItem* item = nullptr;
    if (TakePicture) {
        // The camera takes a picture; the tree is read again and the new picture transferred.
        std::string id, message;
        if (fConnection->Capture(id, message) != 0) {
            fLastError = message.empty() ? std::string("The camera did not take a picture") : message;
            return false;
        }
        // The new picture is not in the old tree. Reading the tree again destroys its items, so
        // the Item passed in is not used on this branch.
        UpdateItems();
        LastEvent = TRSWiaEvent::rseItemCreated;
        if (OnItemsTreeUpdated)
            OnItemsTreeUpdated(this);
        // Only the picture the camera names is handed on: another item of the tree would be
        // some older picture passed off as the one just taken.
        item = FindItem(id);
        if (!item) {
            fLastError = "The picture taken is not on the camera";
            return false;
        }
    } else {
        item = Resolve(Item);
    }
    // Null here means the device holds no image. Any file passes, also one without witImage;
    // whether it is a picture is settled in Page.
    if (!item || item == fRoot.get() || item->ItemType.Contains(TRSWiaItemKind::witDeleted) ||
        !item->ItemType.Contains(TRSWiaItemKind::witFile)) {
        fLastError = "No image to transfer";
        return false;
    }
    TPortableObjectInfo info;
    // Zero stands for an unknown size, and progress is then not reported.
    const uint64_t size = fConnection->GetObjectInfo(item->ID, info) ? info.Size : 0;
    std::vector<uint8_t> data;
    bool cancelled = false;
    const int32_t r = fConnection->ReadObject(item->ID, false, [&](const uint8_t* Block, size_t N) {
        data.insert(data.end(), Block, Block + N);
        if (OnProgress && size > 0) {
            // Capped because a device may send more than it announced; 3 of 4 million bytes give
            // 75.
            const auto percent = static_cast<int32_t>(std::min<uint64_t>(data.size() * 100 / size, 100));
            if (!OnProgress(percent)) {
                cancelled = true;
                return false;
            }
        }
        return true;
    });
    // Tested before r, so that a read stopped by the user is reported as cancelled and not as a
    // device error.
    if (cancelled) {
        fLastError = "Cancelled";
        return false;
    }
    if (r != 0) {
        fLastError = "The item cannot be read from the device";
        return false;
    }
    if (!Page(data))
        return false;
    // The picture is deleted only after Page has accepted it, and only if it was taken by this
    // call. A failed deletion does not fail the transfer.
    if (TakePicture && DeleteTakenPicture)
        DeleteItem(item);
    return true;
}

bool TRSWia::WaitForEvent(int32_t TimeoutMs) {
    if (!EnsureRoot())
        return false;
    int32_t kind = 0;
    std::string id;
    // A failed wait and a wait that ended without an event, kind 0, both return false and leave
    // the tree alone.
    if (fConnection->WaitEvent(TimeoutMs, kind, id) != 0 || kind == 0)
        return false;
    // The tree is current before the handler is told, and item pointers from before the call are
    // no longer valid.
    UpdateItems();
    LastEvent = kind == 1 ? TRSWiaEvent::rseItemCreated : TRSWiaEvent::rseTreeUpdated;
    if (OnItemsTreeUpdated)
        OnItemsTreeUpdated(this);
    return true;
}

bool TRSWia::GetItemThumbnail(TRSWiaItem* Item, TRSBitmap& DestBitmap) {
    EnsureRoot();
    TRSWiaItem* item = Resolve(Item);
    if (!item || !fConnection || item == fRoot.get())
        return false;
    std::vector<uint8_t> data;
    // The true asks for the thumbnail, where Transfer passes false for the object itself.
    if (fConnection->ReadObject(item->ID, true,
                                [&](const uint8_t* Block, size_t N) {
                                    data.insert(data.end(), Block, Block + N);
                                    return true;
                                }) != 0 ||
        data.empty())
        return false;
    TRSBitmap thumb;
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    stream.SetPosition(0);
    try {
        if (!thumb.Read(stream, 0, nullptr) || thumb.Width() < 1 || thumb.Height() < 1)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // Callers get rs24RGB whatever format the thumbnail was stored in. DestBitmap is assigned
    // last, so a failure leaves it as it was.
    if (thumb.PixelFormat() != TRSPixelFormat::rs24RGB)
        thumb.SetPixelFormat(TRSPixelFormat::rs24RGB);
    DestBitmap.Assign(&thumb);
    return true;
}

bool TRSWia::DeleteItem(TRSWiaItem* Item) {
    if (!Item || !fConnection || Item == fRoot.get() || Item->ItemType.Contains(TRSWiaItemKind::witDeleted))
        return false;
    std::vector<int32_t> results;
    if (fConnection->DeleteObjects({Item->ID}, false, results) != 0)
        return false;
    // Marked only once the device has deleted it. The item stays in the tree, so pointers to it
    // remain valid, while the searches and Transfer pass over it until the tree is read again.
    Item->ItemType.Include(TRSWiaItemKind::witDeleted);
    LastEvent = TRSWiaEvent::rseItemDeleted;
    if (OnItemsTreeUpdated)
        OnItemsTreeUpdated(this);
    return true;
}

// Knows only of deletions made through DeleteItem; a null item counts as not deleted.
bool TRSWia::IsItemDeleted(const TRSWiaItem* Item) const {
    return Item && Item->ItemType.Contains(TRSWiaItemKind::witDeleted);
}

std::string TRSWia::ItemText(const TRSWiaItem& Item, bool IncludeDescription) {
    if (!IncludeDescription)
        return Item.Name;
    // The words appear in the order of this table, each with its own leading blank, so an image
    // file reads "IMG_1.JPG (  Image File )".
    static const std::pair<TRSWiaItemKind, const char*> kWords[] = {
        {TRSWiaItemKind::witFree, " Free"},
        {TRSWiaItemKind::witImage, " Image"},
        {TRSWiaItemKind::witFile, " File"},
        {TRSWiaItemKind::witFolder, " Folder"},
        {TRSWiaItemKind::witRoot, " Root"},
        {TRSWiaItemKind::witAnalyze, " Analyze"},
        {TRSWiaItemKind::witAudio, " Audio"},
        {TRSWiaItemKind::witDevice, " Device"},
        {TRSWiaItemKind::witDeleted, " Deleted"},
        {TRSWiaItemKind::witDisconnected, " Disconnected"},
        {TRSWiaItemKind::witHPanorama, " HPanorama"},
        {TRSWiaItemKind::witVPanorama, " VPanorama"},
        {TRSWiaItemKind::witBurst, " Burst"},
        {TRSWiaItemKind::witStorage, " Storage"},
        {TRSWiaItemKind::witTransfer, " Transfer"},
        {TRSWiaItemKind::witGenerated, " Generated"},
        {TRSWiaItemKind::witHasAttachments, " HasAttachments"},
        {TRSWiaItemKind::witVideo, " Video"},
        {TRSWiaItemKind::witRemoved, " Removed"},
    };
    std::string s = Item.Name + " ( ";
    for (const auto& [kind, word] : kWords)
        if (Item.ItemType.Contains(kind))
            s += word;
    return s + " )";
}

} // namespace rs
