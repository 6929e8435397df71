#pragma once
// The device interface of acquisition: cameras (through the camera library of the device module,
// the attached ones and configured ports) listed as devices, one connected at a time, its
// folders and files mirrored as an item tree, an item transferred and decoded into the
// processing bitmap page by page, item thumbnails, deletion, and the few properties a camera
// offers by their standard numbers.
//
// What the camera library does not have stays neutral: the device and acquisition dialogs are
// our own choices through the dialog service, and properties a camera does not offer read empty
// and are not written. With
// TakePicture a transfer has the camera take a picture and transfers that one (the camera's
// own text of a failure in LastError). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "classes.h"
#include "rsdcimacquire.h"
#include "tset.h"

namespace rs {

class IPortableDeviceBackend;
class IPortableDeviceConnection;
class TRSBitmap;

enum class TRSWiaDeviceType : uint8_t { rswScanner = 0, rswDigitalCamera, rswStreamingVideo };

struct TRSWiaDeviceInfo {
    std::string Name;
    std::string ID;
    TRSWiaDeviceType DeviceType = TRSWiaDeviceType::rswScanner;
    std::string DriverVersion;
    std::string PortName;
    std::string ServerName;
    std::string Vendor;
};

enum class TRSWiaItemKind : uint8_t {
    witFree = 0,
    witImage,
    witFile,
    witFolder,
    witRoot,
    witAnalyze,
    witAudio,
    witDevice,
    witDeleted,
    witDisconnected,
    witHPanorama,
    witVPanorama,
    witBurst,
    witStorage,
    witTransfer,
    witGenerated,
    witHasAttachments,
    witVideo,
    witTwainCapabilityPassThrough,
    witRemoved,
    witMask
};
using TRSWiaItemType = TSet<TRSWiaItemKind>;

// One item of the connected device: the root (the device), a folder or a file.
class TRSWiaItem {
  public:
    std::string ID;   // the device's object ID ("DEVICE" for the root)
    std::string Name; // the item's name (the device's name for the root)
    TRSWiaItemType ItemType;
    TRSWiaItem* Parent = nullptr;
    std::vector<std::unique_ptr<TRSWiaItem>> Children;
};

enum class TRSTransferFormat : uint8_t { rstfDefault = 0, rstfBitmap, rstfJpeg, rstfRawBitmap };
enum class TRSWiaEvent : uint8_t { rseNone = 0, rseTreeUpdated, rseItemCreated, rseItemDeleted };

// A property value: none, a number or a text.
using TRSWiaValue = std::variant<std::monostate, int32_t, std::string>;

// The standard property numbers answered here.
constexpr int32_t WIA_DIP_DEV_ID = 2;
constexpr int32_t WIA_DIP_VEND_DESC = 3;
constexpr int32_t WIA_DIP_DEV_TYPE = 5;
constexpr int32_t WIA_DIP_PORT_NAME = 6;
constexpr int32_t WIA_DIP_DEV_NAME = 7;
constexpr int32_t WIA_IPA_ITEM_NAME = 4098;
constexpr int32_t WIA_IPA_FULL_ITEM_NAME = 4099;
constexpr int32_t WIA_IPA_ITEM_SIZE = 4116;
constexpr int32_t WIA_IPA_FILENAME_EXTENSION = 4123;

// A property's access and the form of its valid values, one flag of the standard's each.
enum class TRSWiaAccess : uint8_t {
    rswaRead = 0,
    rswaWrite,
    rswaSyncRequired,
    rswaNone,
    rswaRange,
    rswaList,
    rswaFlag,
    rswaCacheable
};
using TRSWiaAttrib = TSet<TRSWiaAccess>;

// A property's valid values: a range (Min, Max, Step, Normal) or a list (Values, Normal).
struct TRSWiaValues {
    std::vector<TRSWiaValue> Values;
    TRSWiaValue Min, Max, Normal, Step;
    int32_t Count() const { return static_cast<int32_t>(Values.size()); }
};

struct TRSWProcessingInfo {
    int32_t DPIX = 0;
    int32_t DPIY = 0;
};

class TRSWia : public TObject {
  public:
    // The cameras the device module finds attached.
    explicit TRSWia(TObject* Owner = nullptr);
    // The devices of these backends (tests: the camera library's directory camera).
    TRSWia(TObject* Owner, std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends);
    ~TRSWia() override;
    TRSWia(const TRSWia&) = delete;
    TRSWia& operator=(const TRSWia&) = delete;

    // Reads the device list again on next need.
    void Refresh();
    // Connects device 0 first when none is connected (without telling the front end).
    int32_t DevicesInfoCount();
    const TRSWiaDeviceInfo* DevicesInfo(int32_t Idx);

    // Connects to device Idx (or the first whose name equals sName ignoring case), builds its
    // item tree and makes the device interface the owner front end's selection (OnSelect).
    bool ConnectTo(int32_t Idx);
    bool ConnectTo(const std::string& sName);
    // The device chooser (the dialog service's choice of the listed devices' names): the
    // device chosen is connected as ConnectTo connects it. False without devices, and when
    // the user cancels (nothing connected then).
    bool ConnectToUsingDialog();
    int32_t SourceNameToIndex(const std::string& sName);
    int32_t ConnectedDeviceIndex() const { return fCurrentIndex; }

    // The connected device's root item (nullptr when none).
    TRSWiaItem* Device();
    void UpdateItems();
    // Depth-first: the first (last) item with witImage; folders searched in order (in reverse).
    TRSWiaItem* FirstImageItem();
    TRSWiaItem* LastImageItem();
    // The item of an object ID in the connected device's tree, or nullptr.
    TRSWiaItem* FindItem(const std::string& ID);
    // The item picker (the dialog service's choice of the device's pictures, each by its path
    // of names, the tree read again first): the picture chosen becomes the root's only child,
    // so FirstImageItem and a transfer take it. False without a device or a picture, and
    // when the user cancels (the whole tree read again). SystemDialog changes nothing here.
    bool ShowAcquireDialog(bool SystemDialog);

    // Properties by number (see the constants above); nullptr item: the first image item.
    // What the device does not offer reads as none; writes answer false.
    TRSWiaValue GetDeviceProperty(int32_t PropId);
    TRSWiaValue GetItemProperty(int32_t PropId, TRSWiaItem* Item);
    bool SetDeviceProperty(int32_t PropId, int32_t Value);
    bool SetItemProperty(int32_t PropId, int32_t Value, TRSWiaItem* Item);
    bool SetDevicePropertyVariant(int32_t PropId, const TRSWiaValue& Value);
    bool SetItemPropertyVariant(int32_t PropId, const TRSWiaValue& Value, TRSWiaItem* Item);
    // A property's access and valid values (nullptr item: the first image item): what a device
    // answers is read only and unconstrained; a property it does not answer has neither.
    void GetItemPropertyAttrib(int32_t PropId, TRSWiaItem* Item, TRSWiaAttrib& Attrib, TRSWiaValues& Values);

    // With TakePicture: the camera takes a picture, the tree is read again and the new picture is
    // the item (deleted from the camera afterwards with DeleteTakenPicture). Otherwise:
    // reads the item (nullptr: the first image item) and decodes it by its content into
    // ProcessingBitmap, then OnGetPage (the parameters object it points at receives the
    // page's) and ProcessingInfo. A camera file is one page. False when no item can be had, the
    // read fails or OnProgress cancels it, or the data does not decode (it is then not handed
    // on; LastError says why).
    bool Transfer(TRSWiaItem* Item, bool MultiPage);
    // Waits up to TimeoutMs for the camera to tell of a change (a picture taken on the camera
    // itself, a file added): the tree is read again, LastEvent set and OnItemsTreeUpdated told;
    // true when something came. False when the time ran out or the device tells nothing.
    bool WaitForEvent(int32_t TimeoutMs);
    // The item's thumbnail decoded into DestBitmap as rs24RGB; false when the device has none.
    bool GetItemThumbnail(TRSWiaItem* Item, TRSBitmap& DestBitmap);
    // Deletes the item on the device; it stays in the tree marked witDeleted.
    bool DeleteItem(TRSWiaItem* Item);
    bool IsItemDeleted(const TRSWiaItem* Item) const;
    // An item's text in a tree view: its name, with IncludeDescription followed by " ( ", the
    // words of its type and " )".
    static std::string ItemText(const TRSWiaItem& Item, bool IncludeDescription);

    bool TakePicture = true;
    bool DeleteTakenPicture = false;
    // Each page's data as it came, saved to this name with ".bmp", ".jpg" or ".raw".
    std::string SaveTransferBufferAs;
    TRSTransferFormat TransferFormat = TRSTransferFormat::rstfDefault;
    TRSMultiCallBack OnGetPage;
    // The transfer's percentage; false cancels it.
    std::function<bool(int32_t Percent)> OnProgress;
    // A device was connected by ConnectTo (the front end selects the device interface).
    std::function<void()> OnSelect;
    std::function<void(TObject* Sender)> OnItemsTreeUpdated;
    TRSWiaEvent LastEvent = TRSWiaEvent::rseNone;
    TRSBitmap* ProcessingBitmap = nullptr;
    // The parameters of the last page (a TIOParams), or nullptr to keep none.
    TObject* PageParams = nullptr;
    TRSWProcessingInfo ProcessingInfo;
    const std::string& LastError() const { return fLastError; }

    // The bounds of the item tree a device can make us build.
    static constexpr int32_t kMaxItemDepth = 64;
    static constexpr size_t kMaxItems = 200000;

  private:
    bool FillDevicesInfo();
    bool EnsureRoot();
    bool Connect(int32_t Idx, bool TellOwner);
    void FillItems(TRSWiaItem& Item);
    void FillItems(TRSWiaItem& Item, int32_t Depth, std::set<std::string>& Seen, size_t& Count);
    TRSWiaItem* Resolve(TRSWiaItem* Item);
    bool Page(const std::vector<uint8_t>& Data);

    TObject* fOwner;
    std::vector<std::shared_ptr<IPortableDeviceBackend>> fBackends;
    // Each listed device's backend.
    std::vector<std::shared_ptr<IPortableDeviceBackend>> fDeviceBackends;
    std::vector<TRSWiaDeviceInfo> fDevicesInfo;
    bool fDevicesRead = false;
    std::unique_ptr<IPortableDeviceConnection> fConnection;
    std::unique_ptr<TRSWiaItem> fRoot;
    int32_t fCurrentIndex = -1;
    std::string fLastError;
};

} // namespace rs
