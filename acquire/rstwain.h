#pragma once
// The scanner engine: one acquisition run driven through the states of the scanner standard
// (1 nothing loaded, 2 manager loaded, 3 manager open, 4 source open, 5 source enabled,
// 6 transfer ready, 7 transferring), every call into the source manager or the source passing
// one of two gates as a triplet (data group, data argument type, message) on a
// `TwainTransport`. The capability negotiation and the image transfers work on the same run
// record (rstwain_caps.cpp, rstwain_xfer.cpp).
//
// There are no windows and no message hook here: the source tells its events when the engine
// asks it to process an event (DAT_EVENT / MSG_PROCESSEVENT), so a modal run is a synchronous
// loop of such asks, and a non-modal run asks on a worker thread and hands each page and the
// end of the run to the main thread's queue.
//
// Transports: the scanner library's devices (`TwainSaneTransport`, the default source
// manager) and whatever a caller installs in the shared record (the tests' scripted source).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rsdcimacquire.h"
#include "rslists.h"
#include "rsscanner.h"
#include "rstwainxfer.h"

namespace rs {

class TRSBitmap;
class TIOParams;
struct TProgressRec;

// --- The standard's numbers ----------------------------------------------------------------
namespace twain {
constexpr uint32_t DG_CONTROL = 0x0001, DG_IMAGE = 0x0002;

constexpr uint16_t DAT_CAPABILITY = 0x0001, DAT_EVENT = 0x0002, DAT_IDENTITY = 0x0003, DAT_PARENT = 0x0004,
                   DAT_PENDINGXFERS = 0x0005, DAT_SETUPMEMXFER = 0x0006, DAT_SETUPFILEXFER = 0x0007,
                   DAT_STATUS = 0x0008, DAT_USERINTERFACE = 0x0009, DAT_CUSTOMDSDATA = 0x000c,
                   DAT_IMAGEINFO = 0x0101, DAT_IMAGELAYOUT = 0x0102, DAT_IMAGEMEMXFER = 0x0103,
                   DAT_IMAGENATIVEXFER = 0x0104, DAT_IMAGEFILEXFER = 0x0105;

constexpr uint16_t MSG_NULL = 0x0000, MSG_GET = 0x0001, MSG_GETCURRENT = 0x0002, MSG_GETDEFAULT = 0x0003,
                   MSG_GETFIRST = 0x0004, MSG_GETNEXT = 0x0005, MSG_SET = 0x0006, MSG_RESET = 0x0007,
                   MSG_XFERREADY = 0x0101, MSG_CLOSEDSREQ = 0x0102, MSG_CLOSEDSOK = 0x0103,
                   MSG_OPENDSM = 0x0301, MSG_CLOSEDSM = 0x0302, MSG_OPENDS = 0x0401, MSG_CLOSEDS = 0x0402,
                   MSG_USERSELECT = 0x0403, MSG_DISABLEDS = 0x0501, MSG_ENABLEDS = 0x0502,
                   MSG_ENABLEDSUIONLY = 0x0503, MSG_PROCESSEVENT = 0x0601, MSG_ENDXFER = 0x0701;

constexpr uint16_t TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2, TWRC_CANCEL = 3,
                   TWRC_DSEVENT = 4, TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6, TWRC_ENDOFLIST = 7;

constexpr uint16_t TWCC_SUCCESS = 0, TWCC_BUMMER = 1, TWCC_LOWMEMORY = 2, TWCC_NODS = 3,
                   TWCC_CAPUNSUPPORTED = 6, TWCC_BADPROTOCOL = 9, TWCC_BADVALUE = 10, TWCC_SEQERROR = 11,
                   TWCC_PAPERJAM = 20, TWCC_PAPERDOUBLEFEED = 21, TWCC_NOMEDIA = 29;

constexpr uint16_t TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6,
                   TWON_DONTCARE16 = 0xFFFF;
constexpr uint32_t TWON_DONTCARE32 = 0xFFFFFFFF;

constexpr uint16_t TWTY_INT8 = 0, TWTY_INT16 = 1, TWTY_INT32 = 2, TWTY_UINT8 = 3, TWTY_UINT16 = 4,
                   TWTY_UINT32 = 5, TWTY_BOOL = 6, TWTY_FIX32 = 7, TWTY_STR32 = 9;

constexpr uint16_t CAP_XFERCOUNT = 0x0001, ICAP_COMPRESSION = 0x0100, ICAP_PIXELTYPE = 0x0101,
                   ICAP_UNITS = 0x0102, ICAP_XFERMECH = 0x0103, CAP_CAPTION = 0x1001,
                   CAP_FEEDERENABLED = 0x1002, CAP_FEEDERLOADED = 0x1003, CAP_AUTOFEED = 0x1007,
                   CAP_INDICATORS = 0x100b, CAP_PAPERDETECTABLE = 0x100d, CAP_UICONTROLLABLE = 0x100e,
                   CAP_DEVICEONLINE = 0x100f, CAP_AUTOSCAN = 0x1010, CAP_DUPLEX = 0x1012,
                   CAP_DUPLEXENABLED = 0x1013, ICAP_AUTOBRIGHT = 0x1100, ICAP_BRIGHTNESS = 0x1101,
                   ICAP_CONTRAST = 0x1103, ICAP_FILTER = 0x1106, ICAP_GAMMA = 0x1108, ICAP_HIGHLIGHT = 0x110a,
                   ICAP_ORIENTATION = 0x1110, ICAP_PHYSICALWIDTH = 0x1111, ICAP_PHYSICALHEIGHT = 0x1112,
                   ICAP_SHADOW = 0x1113, ICAP_XRESOLUTION = 0x1118, ICAP_YRESOLUTION = 0x1119,
                   ICAP_PLANARCHUNKY = 0x111e, ICAP_PIXELFLAVOR = 0x111f, ICAP_ROTATION = 0x1120,
                   ICAP_SUPPORTEDSIZES = 0x1122, ICAP_THRESHOLD = 0x1123, ICAP_XSCALING = 0x1124,
                   ICAP_YSCALING = 0x1125, ICAP_BITDEPTH = 0x112b, ICAP_UNDEFINEDIMAGESIZE = 0x112d,
                   ICAP_AUTODISCARDBLANKPAGES = 0x1134, ICAP_AUTOMATICBORDERDETECTION = 0x1150,
                   ICAP_AUTOMATICDESKEW = 0x1151, ICAP_AUTOMATICROTATE = 0x1152;

constexpr uint16_t TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3;
constexpr uint16_t TWSX_NATIVE = 0, TWSX_FILE = 1, TWSX_MEMORY = 2;
constexpr uint16_t TWPF_CHOCOLATE = 0, TWPF_VANILLA = 1;
constexpr uint16_t TWPC_CHUNKY = 0, TWPC_PLANAR = 1;
constexpr uint16_t TWUN_INCHES = 0;
constexpr uint16_t TWCP_NONE = 0;
constexpr uint16_t TWOR_ROT0 = 0;
constexpr uint16_t TWLG_USERLOCALE = 0xFFFF, TWCY_USA = 1;
constexpr uint16_t TWDX_NONE = 0;
constexpr uint16_t TWFF_TIFF = 0, TWFF_BMP = 2, TWFF_JFIF = 4, TWFF_PNG = 7;
constexpr uint32_t TWMF_APPOWNS = 0x0001, TWMF_POINTER = 0x0008, TWMF_HANDLE = 0x0010;
constexpr uint32_t DG_SUPPORTED = DG_CONTROL | DG_IMAGE;
} // namespace twain

// --- The standard's records ---------------------------------------------------------------
struct TW_FIX32 {
    int16_t Whole = 0;
    uint16_t Frac = 0;
};
double Fix32ToDouble(TW_FIX32 Value);
// x * 65536 rounded half away from zero; 0 when that does not fit 32 bits.
TW_FIX32 DoubleToFix32(double Value);

struct TW_VERSION {
    uint16_t MajorNum = 0, MinorNum = 0, Language = 0, Country = 0;
    std::string Info; // at most 32 characters
};

struct TW_IDENTITY {
    uint32_t Id = 0;
    TW_VERSION Version;
    uint16_t ProtocolMajor = 0, ProtocolMinor = 0;
    uint32_t SupportedGroups = 0;
    std::string Manufacturer, ProductFamily, ProductName; // at most 32 characters each
};

struct TW_USERINTERFACE {
    uint16_t ShowUI = 0;
    uint16_t ModalUI = 0;
    const void* hParent = nullptr;
};

struct TW_PENDINGXFERS {
    uint16_t Count = 0;
    uint32_t EOJ = 0;
};

struct TW_EVENT {
    const void* pEvent = nullptr;
    uint16_t TWMessage = 0;
};

struct TW_STATUS {
    uint16_t ConditionCode = 0;
    uint16_t Reserved = 0;
    std::string Text; // the answering side's own words for the condition, when it has them
};

// A container is the standard's packed little-endian record (TW_ONEVALUE, TW_ENUMERATION,
// TW_ARRAY, TW_RANGE) in a block of bytes; readers check every length against the block.
struct TW_CAPABILITY {
    uint16_t Cap = 0;
    uint16_t ConType = 0;
    std::vector<uint8_t> hContainer;
};

struct TW_CUSTOMDSDATA {
    uint32_t InfoLength = 0;
    std::vector<uint8_t> hData;
};

struct TW_FRAME {
    TW_FIX32 Left, Top, Right, Bottom;
};

struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    uint32_t DocumentNumber = 0, PageNumber = 0, FrameNumber = 0;
};

struct TW_IMAGEINFO {
    TW_FIX32 XResolution, YResolution;
    int32_t ImageWidth = 0, ImageLength = 0;
    int16_t SamplesPerPixel = 0;
    int16_t BitsPerSample[8] = {};
    int16_t BitsPerPixel = 0;
    uint16_t Planar = 0;
    int16_t PixelType = 0;
    uint16_t Compression = 0;
};

struct TW_SETUPMEMXFER {
    uint32_t MinBufSize = 0, MaxBufSize = 0, Preferred = 0;
};

struct TW_SETUPFILEXFER {
    std::string FileName; // at most 255 bytes
    uint16_t Format = 0;
    int16_t VRefNum = 0;
};

// A native transfer hands over a packed device-independent bitmap (header, colours, pixels):
// the data argument of DAT_IMAGENATIVEXFER is a std::vector<uint8_t>* that receives it.
// MSG_OPENDSM and MSG_CLOSEDSM take a pointer to the window handle (a const void*).

// One call into the source manager (Dest null) or into the source Dest names.
class TwainTransport {
  public:
    virtual ~TwainTransport() = default;
    virtual uint16_t Entry(TW_IDENTITY* Origin, TW_IDENTITY* Dest, uint32_t DG, uint16_t DAT, uint16_t MSG,
                           void* pData) = 0;
};

// Makes the source manager of a run; null when there is none.
using TwainTransportMaker = std::function<std::shared_ptr<TwainTransport>()>;
// Where the scanner library's source finds its devices: listed and opened through these when
// set (a harness's scripted scanner), else the library's own.
struct TRSSaneDevices {
    std::function<std::vector<TScannerInfo>()> List;
    std::function<std::unique_ptr<TScanner>(const std::string& Name)> Open;
};
// The default maker: the scanner library's devices.
std::shared_ptr<TwainTransport> MakeTwainSaneTransport(TRSSaneDevices Devices = {});

// What successive runs of one owner share: the source manager once made stays until freed.
struct TRSTwainShared {
    std::shared_ptr<TwainTransport> hDSMLib;
    TwainTransportMaker Loader; // empty: MakeTwainSaneTransport
};

// The capabilities of a source and the settings sent to it (the parameters object's record).
struct TRSTWSourceCaps {
    TRSDoubleList fXResolution, fYResolution, fXScaling, fYScaling, fContrast, fBrightness, fThreshold,
        fRotation;
    TRSIntegerList fPixelType, fBitDepth, fOrientation, fStandardSize;
    double fGamma = 2.2, fPhysicalHeight = 0, fPhysicalWidth = 0;
    bool fFeederEnabled = false, fAutoFeed = false, fAutoDeskew = false, fAutoBorderDetection = false,
         fAutoBright = false, fAutoRotate = false;
    int32_t fAutoDiscardBlankPages = -2;
    uint8_t fFilter = 0; // TRSTWFilter's ordinal: 0 not supported, else the standard's code + 1
    double fHighlight = -1, fShadow = -1;
    bool fAutoScan = false, fDeviceOnline = false;
    int16_t fAcceptedImages = -2;
    bool fFeederLoaded = false, fPaperDetectable = false, fDuplexEnabled = false, fDuplexSupported = false;
    bool fIndicators = true;
    bool fAcquireFrameEnabled = false;
    TRSDRect fAcquireFrame;
    // The twelve lists whose change sets decide what is sent.
    std::vector<TRSList*> ChangeLists();
    // Every list's items and every value of From; the lists' change sets too with WithChanges.
    void Assign(const TRSTWSourceCaps& From, bool WithChanges);
};

// The settings a run reads and the results it leaves (the parameters object's side of a run).
struct TRSTwainRunSettings {
    TRSTWSourceCaps Caps;
    bool CapabilitiesValid = false;
    bool VisibleDialog = true, ShowSettingsOnly = false, CompatibilityMode = false;
    bool FileTransfer = false, BufferedTransfer = true, UndefinedImageSize = false;
    // Installed sources by product name, in the manager's order.
    std::vector<TW_IDENTITY> Sources;
    bool SourceListValid = false;
    int32_t SelectedSource = 0;
    // The source's private settings, kept from a settings-only run for the next runs.
    std::vector<uint8_t> SourceSettings;
    std::string AppVersionInfo = " ", AppManufacturer = " ", AppProductFamily = " ", AppProductName = " ";
    uint16_t Language = 0xFFFF, Country = 1;
    int32_t LastError = 0;
    std::string LastErrorStr;
    // Why the last transfer or batch ended early on a failure (a jam, a page that did not
    // start), kept apart from the failures of asks that are part of every run.
    std::string TransferError;
    // The debug log: a file appended to a line at a time when named, and the messages alone
    // to OnLog when set.
    std::string LogFile;
    std::function<void(const std::string& Message)> OnLog;

    std::string GetSourceName(int32_t Index) const;
    void FillSourceList(TRSTwainShared* Shared);
    bool GetFromScanner(TRSTwainShared* Shared);
};

enum class ErrorDetail : uint8_t {
    ED_NONE = 0,
    ED_START_TRIPLET_ERRS,
    ED_CAP_GET,
    ED_CAP_SET,
    ED_DSM_FAILURE,
    ED_DS_FAILURE,
    ED_END_TRIPLET_ERRS,
    ED_NOT_STATE_4,
    ED_NULL_HCON,
    ED_BAD_HCON,
    ED_BAD_CONTYPE,
    ED_BAD_ITEMTYPE,
    ED_CAP_GET_EMPTY,
    ED_CAP_SET_EMPTY
};

enum class TRSTwainTransferMode : uint8_t { tmNative = 0, tmBuffered, tmFile };

using TRSTWCloseCallBack = std::function<void()>;

// The state of one run.
struct tgrec {
    int32_t nState = 1;
    std::shared_ptr<TwainTransport> DSM_Entry;
    const void* hwndSM = nullptr;
    uint16_t rc = 0;
    TW_IDENTITY AppId;
    TW_IDENTITY SourceId;
    TW_USERINTERFACE twUI;
    ErrorDetail nErrDetail = ErrorDetail::ED_NONE;
    uint16_t nErrRC = 0, nErrCC = 0;
    bool driverException = false;
    TW_PENDINGXFERS pendingXfers;
    bool gmulti = false;
    TRSMultiCallBack MultiCallBack;
    bool fAborting = false;
    TRSTwainRunSettings* TWParams = nullptr;
    TIOParams* IOParams = nullptr;
    bool NativePixelFormat = false;
    TRSTwainTransferMode TransferMode = TRSTwainTransferMode::tmNative;
    bool transferdone = false;
    bool closedsok = false;
    bool breakmodalloop = false;
    TRSBitmap* fBitmap = nullptr;
    TProgressRec* Progress = nullptr;
    TRSTwainShared* PTwainShared = nullptr;
    bool BWToInvert = false;
    bool uionly = false;
    bool modal = false;
    bool sending = false;
    TRSTwainReceivedRect ReceivedRect;
    // A non-modal run: the run asks to be ended (the source closed) and hands pages on.
    std::function<void()> EndRun;
    std::function<void(TRSBitmap& Page, int32_t DpiX, int32_t DpiY, const std::string& Caption,
                       int32_t BitsPerPixel)>
        PageSink;
};

// A record in its initial state for a run of Params with the owner's shared record.
void InitTwainRecord(tgrec& grec, TRSTwainRunSettings* Params = nullptr, TRSTwainShared* Shared = nullptr);
// The transfer a run asks for first: a file, else memory strips when buffered, else native.
TRSTwainTransferMode TwainTransferModeOf(const TRSTwainRunSettings& P);
void FillAppIdentity(tgrec& grec);
void TwainLog(const tgrec& grec, const std::string& Message);
std::string TwainConditionText(uint32_t Code);
// A log line filled as printf fills it (at most 511 bytes).
std::string TwainPrintf(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// Gates.
bool RSTW_Mgr(tgrec& grec, uint32_t DG, uint16_t DAT, uint16_t MSG, void* pData);
bool RSTW_DS(tgrec& grec, uint32_t DG, uint16_t DAT, uint16_t MSG, void* pData);

// State routines: each answers whether its target state was reached.
bool RSTW_LoadSourceManager(tgrec& grec);
bool RSTW_UnloadSourceManager(tgrec& grec, bool FreeLibrary);
bool RSTW_OpenSourceManager(tgrec& grec, const void* Window);
bool RSTW_CloseSourceManager(tgrec& grec, const void* Window);
bool RSTW_OpenSource(tgrec& grec);
bool RSTW_EnableSource(tgrec& grec, const void* Window);
bool RSTW_DisableSource(tgrec& grec);
bool RSTW_CloseSource(tgrec& grec);
bool RSTW_AbortAllPendingXfers(tgrec& grec);
// Asks the source to process an event: True when it had one.
bool RSTW_MessageHook(tgrec& grec);
void RSTW_EmptyMessageQueue(tgrec& grec);
void RSTW_ModalEventLoop(tgrec& grec);
uint16_t GetConditionCode(tgrec& grec);
void SetErrorDetail(tgrec& grec, ErrorDetail Detail);
void SaveSourceSettings(tgrec& grec);
void RestoreSourceSettings(tgrec& grec);

// Holds the process's one-run flag (IsInsideTwain) for its scope when it was free: every run but
// the non-modal one holds it, and a run that finds it held fails at once.
class TRSInsideTwain {
  public:
    TRSInsideTwain();
    ~TRSInsideTwain();
    TRSInsideTwain(const TRSInsideTwain&) = delete;
    TRSInsideTwain& operator=(const TRSInsideTwain&) = delete;
    bool Held() const { return fHeld; }

  private:
    bool fHeld = false;
};

// Runs.
bool RSTW_Acquire(TRSBitmap* Bitmap, bool Multi, TRSTwainRunSettings& TwainParams, bool NativePixelFormat,
                  TRSTwainShared* PTwainShared, TProgressRec* Progress, TIOParams* IOParams,
                  const TRSMultiCallBack& MultiCallBack);

// A non-modal run: its source stays enabled, a worker asks it for events, and every page goes
// to MultiCallBack and the end of the run to CloseCallBack, both on the main thread's queue
// (the close after the pages, exactly once). The settings and shared record must outlive it.
class TRSTwainRun {
  public:
    ~TRSTwainRun();
    TRSTwainRun(const TRSTwainRun&) = delete;
    TRSTwainRun& operator=(const TRSTwainRun&) = delete;
    bool Ended() const { return fEnded.load(); }

  private:
    friend std::shared_ptr<TRSTwainRun> RSTWAINAcquireOpen(TRSTwainRunSettings&, TRSTwainShared*, TIOParams*,
                                                           bool, const TRSMultiCallBack&,
                                                           const TRSTWCloseCallBack&);
    friend void RSTWAINAcquireClose(std::shared_ptr<TRSTwainRun>& grec);
    TRSTwainRun() = default;
    void Work();
    void TearDown();
    void Close();

    tgrec fRec;
    std::mutex fLock; // the record, between the worker and a close from the owner
    std::thread fWorker;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fEnded{false};
    bool fTornDown = false;
    bool fCallbackCalled = false;
    TRSTWCloseCallBack fCloseCallBack;
    std::shared_ptr<std::atomic<bool>> fAlive = std::make_shared<std::atomic<bool>>(true);
};

std::shared_ptr<TRSTwainRun> RSTWAINAcquireOpen(TRSTwainRunSettings& TwainParams,
                                                TRSTwainShared* PTwainShared, TIOParams* IOParams,
                                                bool NativePixelFormat, const TRSMultiCallBack& MultiCallBack,
                                                const TRSTWCloseCallBack& CloseCallBack);
// Ends the run (at most the page being read is finished) and forgets it; the close callback
// runs here unless it ran already.
void RSTWAINAcquireClose(std::shared_ptr<TRSTwainRun>& grec);

bool TwainGetSourceList(std::vector<TW_IDENTITY>& List, TRSTwainShared* PTwainShared,
                        TRSTwainRunSettings* Params = nullptr);
bool TwainGetDefaultSourceName(TRSTwainShared* PTwainShared, std::string& Name,
                               TRSTwainRunSettings* Params = nullptr);
void TwainFreeShared(TRSTwainShared* PTwainShared);

// Capability negotiation (rstwain_caps.cpp).
bool GetCapability(tgrec& grec, TW_CAPABILITY& Cap, uint16_t CapId);
bool GetFix32asDouble(tgrec& grec, TRSDoubleList& List, uint16_t Cap);
bool GetUINT16asInteger(tgrec& grec, TRSIntegerList& List, uint16_t Cap);
bool GetOneFIX32asDouble(tgrec& grec, double& Value, uint16_t Cap);
bool GetOneBool(tgrec& grec, bool& Value, uint16_t Cap);
bool GetOneUINT16(tgrec& grec, uint16_t& Value, uint16_t Cap);
bool GetOneINT16(tgrec& grec, int16_t& Value, uint16_t Cap);
bool GetOneINT32(tgrec& grec, int32_t& Value, uint16_t Cap);
bool GetCapabilityString(tgrec& grec, std::string& Text, uint16_t Cap);
bool GetAcquireFrame(tgrec& grec, TRSDRect& Frame);
bool SetIntegerAsUINT16Capability(tgrec& grec, TRSIntegerList& List, uint16_t Cap);
bool SetDoubleAsFIX32Capability(tgrec& grec, TRSDoubleList& List, uint16_t Cap);
bool SetOneDoubleAsFIX32Capability(tgrec& grec, uint16_t Cap, double Value);
bool SetOneUINT16Capability(tgrec& grec, uint16_t Value, uint16_t Cap);
bool SetOneINT16Capability(tgrec& grec, int16_t Value, uint16_t Cap);
bool SetOneINT32Capability(tgrec& grec, int32_t Value, uint16_t Cap);
bool SetOnBoolCapability(tgrec& grec, bool Value, uint16_t Cap);
bool SetAcquireFrame(tgrec& grec, double Left, double Top, double Right, double Bottom);
bool RSTW_SetCapabilities(tgrec& grec);
bool TwainGetSourceCaps(TRSTwainRunSettings& TwainParams, bool SetFirst, TRSTwainShared* PTwainShared);
bool TwainQueryCapability(TRSTwainRunSettings& TwainParams, TRSTwainShared* PTwainShared, uint16_t Cap);

// Containers, for sources that answer capabilities (the standard's packed layout).
std::vector<uint8_t> TwainOneValue(uint16_t ItemType, uint32_t Item);
std::vector<uint8_t> TwainEnumeration(uint16_t ItemType, const std::vector<uint32_t>& Items,
                                      uint32_t CurrentIndex, uint32_t DefaultIndex);
std::vector<uint8_t> TwainArray(uint16_t ItemType, const std::vector<uint32_t>& Items);
std::vector<uint8_t> TwainRange(uint16_t ItemType, uint32_t Min, uint32_t Max, uint32_t Step,
                                uint32_t Default, uint32_t Current);
uint32_t Fix32Bits(double Value);
// A container read back: its items as 32-bit values (sign-extended for the signed types), the
// range's fields in Items[0..4] (min, max, step, default, current). False when the block is
// shorter than its own counts say or the item type is unknown.
struct TRSTwainContainer {
    uint16_t ConType = 0;
    uint16_t ItemType = 0;
    std::vector<uint32_t> Items;
    uint32_t CurrentIndex = 0, DefaultIndex = 0;
};
bool TwainReadContainer(uint16_t ConType, const std::vector<uint8_t>& Block, TRSTwainContainer& Out);

// Transfers (rstwain_xfer.cpp).
// A page's parameters: the sample layout of its bits per pixel (1 to 8 one sample of that
// many bits, 24 three of 8; others leave it), resolution, size and original size, no colour
// map, and the caption as the file name when given. Nothing without P.
void TwainFillPageParams(TIOParams* P, int32_t BitsPerPixel, int32_t DpiX, int32_t DpiY, int32_t Width,
                         int32_t Height, const std::string* Caption);
void RSTW_XferReady(tgrec& grec);
void RSTW_XferReadyMulti(tgrec& grec);

} // namespace rs
