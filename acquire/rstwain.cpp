// The scanner engine: the run record, the two gates, the state routines, the event loop and
// the runs (modal, non-modal, the short runs of the parameters object).
#include "rstwain.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <exception>

#include "datetime.h"
#include "rsdefs.h"
#include "rsrandom.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "threads.h"

namespace rs {

using namespace twain;

namespace {

// Held in TwainLog around one open, write and close of the log file, so lines from a run's worker
// and from other threads do not mix. One lock serves every record, as several may name the same
// file. The OnLog handler is called outside it.
std::mutex gLogLock;

// The windows this engine hands over: none exist here, so a run's window is the record itself.
const void* ProxyWindow(tgrec& grec) {
    // Open and close both pass this address, so a record must not move while its manager is open.
    return &grec;
}

// Waits a little for a source that had no event to tell.
void IdleWait() {
    // The polling loops come here when the hook reports no event, as without a pause they would
    // take a whole processor. The worker of a non-modal run waits with its lock released.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A missing progress record or flag pointer reads as not aborting.
bool CallerAborting(const tgrec& grec) {
    return grec.Progress && grec.Progress->Aborting && *grec.Progress->Aborting;
}

} // namespace

// Whole carries the sign and Frac only adds upward, so -1.5 is held as Whole -2 and Frac 32768: -2
// + 0.5.
double Fix32ToDouble(TW_FIX32 Value) {
    return Value.Whole + Value.Frac / 65536.0;
}

// Rounds to the nearest 1/65536 by adding half a unit away from zero before the truncating cast.
// For -1.5, v is -98304.5, i is -98304 (0xFFFE8000), which splits into Whole -2 and Frac 0x8000.
TW_FIX32 DoubleToFix32(double Value) {
    TW_FIX32 r;
    const double v = Value * 65536.0 + (Value < 0 ? -0.5 : 0.5);
    // Written as a negated range test so that NaN, which fails both comparisons, also leaves here.
    // Casting a value outside int32_t would be undefined; such input gives the default-constructed
    // record.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return r;
    const int32_t i = static_cast<int32_t>(v);
    r.Whole = static_cast<int16_t>(i >> 16);
    r.Frac = static_cast<uint16_t>(static_cast<uint32_t>(i) & 0xFFFF);
    return r;
}

// The same number as one 32-bit word, Whole in the high half: 1.5 gives 0x00018000 and -1.5 gives
// 0xFFFE8000.
uint32_t Fix32Bits(double Value) {
    const TW_FIX32 f = DoubleToFix32(Value);
    return (static_cast<uint32_t>(static_cast<uint16_t>(f.Whole)) << 16) | f.Frac;
}

// Text past 511 characters is cut, so a long source name shortens a log line and does not overrun
// the buffer. The arguments must match the format as with printf.
std::string TwainPrintf(const char* Format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, Format);
    std::vsnprintf(buf, sizeof buf, Format, ap);
    va_end(ap);
    return buf;
}

// Gate passes the return code itself when no condition code could be had. Numbers without a case
// keep their value in the text: 7 gives "Unknown Condition 7".
std::string TwainConditionText(uint32_t Code) {
    switch (Code) {
    case 0:
        return "Operation worked.";
    case 1:
        return "General failure. Unload Source immediately.";
    case 2:
        return "Not enough memory to complete operation.";
    case 3:
        return "Source Manager unable to find the specified Source.";
    case 4:
        return "Source is connected to maximum supported number of applications.";
    case 5:
        return "Source or Source Manager reported an error to the user and handled the error; no application "
               "action required.";
    case 6:
        return "Capability not supported by Source or operation (get, set) is not supported on capability, "
               "or "
               "capability had dependencies on other capabilities and cannot be operated upon at this time";
    case 9:
        return "Unrecognized operation triplet.";
    case 10:
        return "Data parameter out of supported range.";
    case 11:
        return "Illegal operation for current Source Manager Source state.";
    case 12:
        return "Unknown destination in DSM_Entry.";
    case 13:
        return "Capability not supported by Source.";
    case 14:
        return "Operation not supported on capability.";
    case 15:
        return "Capability has dependencies on other capabilities and cannot be operated upon at this time.";
    case 16:
        return "File System operation is denied (file is protected).";
    case 17:
        return "Operation failed because file already exists.";
    case 18:
        return "File not found.";
    case 19:
        return "Operation failed because directory is not empty.";
    case 20:
    case 21:
        return "Transfer failed because of a feeder error";
    default:
        return "Unknown Condition " + std::to_string(Code);
    }
}

// Assign pairs the lists of two objects by position, so the order here is the key, and a list left
// out is not copied. The pointers lead into this object and are good only while it lives.
std::vector<TRSList*> TRSTWSourceCaps::ChangeLists() {
    return {&fXResolution, &fYResolution, &fXScaling,   &fYScaling,     &fPixelType, &fBitDepth,
            &fOrientation, &fContrast,    &fBrightness, &fStandardSize, &fThreshold, &fRotation};
}

// Copies the lists in a loop and the plain fields one by one, so a new plain field has to be added
// below by hand. WithChanges also carries over each list's changed mark.
void TRSTWSourceCaps::Assign(const TRSTWSourceCaps& From, bool WithChanges) {
    const std::vector<TRSList*> to = ChangeLists();
    // ChangeLists is not const because it hands out writable pointers; here From's lists are only
    // the source of the copy.
    const std::vector<TRSList*> from = const_cast<TRSTWSourceCaps&>(From).ChangeLists();
    for (size_t i = 0; i < to.size(); ++i) {
        to[i]->Assign(from[i]);
        if (WithChanges)
            to[i]->SetChanged(from[i]->Changed());
    }
    fGamma = From.fGamma;
    fPhysicalHeight = From.fPhysicalHeight;
    fPhysicalWidth = From.fPhysicalWidth;
    fFeederEnabled = From.fFeederEnabled;
    fAutoFeed = From.fAutoFeed;
    fAutoDeskew = From.fAutoDeskew;
    fAutoBorderDetection = From.fAutoBorderDetection;
    fAutoBright = From.fAutoBright;
    fAutoRotate = From.fAutoRotate;
    fAutoDiscardBlankPages = From.fAutoDiscardBlankPages;
    fFilter = From.fFilter;
    fHighlight = From.fHighlight;
    fShadow = From.fShadow;
    fAutoScan = From.fAutoScan;
    fDeviceOnline = From.fDeviceOnline;
    fAcceptedImages = From.fAcceptedImages;
    fFeederLoaded = From.fFeederLoaded;
    fPaperDetectable = From.fPaperDetectable;
    fDuplexEnabled = From.fDuplexEnabled;
    fDuplexSupported = From.fDuplexSupported;
    fIndicators = From.fIndicators;
    fAcquireFrameEnabled = From.fAcquireFrameEnabled;
    fAcquireFrame = From.fAcquireFrame;
}

// An index outside the list gives an empty name, which RSTW_OpenSource takes as no name wanted and
// then decides between an error and the default source.
std::string TRSTwainRunSettings::GetSourceName(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(Sources.size()))
        return {};
    return Sources[static_cast<size_t>(Index)].ProductName;
}

// Reads into a local list first, so a failed or refused read leaves Sources and SourceListValid as
// they were, and the next RSTW_Acquire tries again.
void TRSTwainRunSettings::FillSourceList(TRSTwainShared* Shared) {
    std::vector<TW_IDENTITY> list;
    if (TwainGetSourceList(list, Shared, this)) {
        Sources = std::move(list);
        SourceListValid = true;
    }
}

// CapabilitiesValid is set even when the read fails, so it means that the scanner was asked, and
// RSTW_Acquire does not ask again. Only the result tells whether the answer was good.
bool TRSTwainRunSettings::GetFromScanner(TRSTwainShared* Shared) {
    const bool ok = TwainGetSourceCaps(*this, false, Shared);
    CapabilitiesValid = true;
    return ok;
}

// File transfer wins when both flags are set; native is what remains when neither is.
TRSTwainTransferMode TwainTransferModeOf(const TRSTwainRunSettings& P) {
    if (P.FileTransfer)
        return TRSTwainTransferMode::tmFile;
    return P.BufferedTransfer ? TRSTwainTransferMode::tmBuffered : TRSTwainTransferMode::tmNative;
}

// Assigning a fresh record wipes everything, so callers fill in their own fields after this call.
// The blanks in the identity stay unless FillAppIdentity follows. Params may be null, in which
// case nothing is logged and no last error is kept.
void InitTwainRecord(tgrec& grec, TRSTwainRunSettings* Params, TRSTwainShared* Shared) {
    grec = tgrec();
    grec.TWParams = Params;
    grec.PTwainShared = Shared;
    // The state numbers are TWAIN's: 1 nothing loaded, 2 manager loaded, 3 manager open, 4 source
    // open, 5 source enabled, 6 transfer ready, 7 transferring. The routines below test this
    // number before they act.
    grec.nState = 1;
    grec.AppId.Id = 0;
    grec.AppId.Version.MajorNum = 1;
    grec.AppId.Version.MinorNum = 0;
    grec.AppId.Version.Language = TWLG_USERLOCALE;
    grec.AppId.Version.Country = TWCY_USA;
    grec.AppId.Version.Info = " ";
    grec.AppId.Manufacturer = " ";
    grec.AppId.ProductFamily = " ";
    grec.AppId.ProductName = " ";
    grec.AppId.ProtocolMajor = 1;
    grec.AppId.ProtocolMinor = 9;
    grec.AppId.SupportedGroups = DG_SUPPORTED;
    grec.ReceivedRect = TRSTwainReceivedRect();
}

// Has to run after InitTwainRecord, which resets the identity, and before the manager is opened,
// as the identity goes along with each call. Texts are cut to the 32 characters of a TWAIN
// TW_STR32. The source list and default name runs do without it.
void FillAppIdentity(tgrec& grec) {
    if (!grec.TWParams)
        return;
    const TRSTwainRunSettings& p = *grec.TWParams;
    grec.AppId.Version.Info = p.AppVersionInfo.substr(0, 32);
    grec.AppId.Manufacturer = p.AppManufacturer.substr(0, 32);
    grec.AppId.ProductFamily = p.AppProductFamily.substr(0, 32);
    grec.AppId.ProductName = p.AppProductName.substr(0, 32);
    grec.AppId.Version.Language = p.Language;
    grec.AppId.Version.Country = p.Country;
}

// Runs on the thread of its caller, so in a non-modal run OnLog is also called on the worker. The
// handler and the file are independent: either, both or none may be set.
void TwainLog(const tgrec& grec, const std::string& Message) {
    const TRSTwainRunSettings* p = grec.TWParams;
    if (!p)
        return;
    if (p->OnLog)
        p->OnLog(Message);
    if (p->LogFile.empty())
        return;
    std::lock_guard<std::mutex> g(gLogLock);
    // The file is opened and closed for each line, so what was logged before a driver brings the
    // process down is already written. A file that cannot be opened loses the line without an
    // error.
    if (FILE* f = std::fopen(p->LogFile.c_str(), "a")) {
        const std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + " : " + Message + "\n";
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

// --- Gates ------------------------------------------------------------------------------------

namespace {

// The one way to the transport for both gates. It returns true for TWRC_SUCCESS alone, so callers
// for whom another code is also good, such as TWRC_DSEVENT or TWRC_CHECKSTATUS, must read grec.rc.
// Exceptions become TWRC_FAILURE, and a failure's text goes to LastErrorStr and the log.
bool Gate(tgrec& grec, bool ToSource, uint32_t DG, uint16_t DAT, uint16_t MSG, void* pData) {
    grec.rc = TWRC_FAILURE;
    if (!grec.DSM_Entry)
        return false;
    try {
        TRSFPExceptionsDisabler fp;
        // A null destination addresses the source manager, a source identity the source itself.
        grec.rc =
            grec.DSM_Entry->Entry(&grec.AppId, ToSource ? &grec.SourceId : nullptr, DG, DAT, MSG, pData);
    } catch (const std::exception& E) {
        grec.rc = TWRC_FAILURE;
        if (ToSource) {
            TwainLog(grec, std::string("RSTW_DS : Exception -> ") + E.what());
            grec.driverException = true;
        }
        return false;
    } catch (...) {
        grec.rc = TWRC_FAILURE;
        if (ToSource) {
            TwainLog(grec, "RSTW_DS : Exception -> ");
            grec.driverException = true;
        }
        return false;
    }
    // For a source, TWRC_XFERDONE is the normal end of a transfer, and event polls answer with
    // other codes all the time. Recording those would overwrite LastError and fill the log on
    // every idle turn.
    const bool record = ToSource ? grec.rc != TWRC_SUCCESS && grec.rc != TWRC_XFERDONE && DAT != DAT_EVENT
                                 : grec.rc != TWRC_SUCCESS;
    if (record && grec.TWParams) {
        // The text is that of the condition the failing side reports, so a plain failure reads
        // what went wrong; a side that cannot say gives the return code's text.
        uint32_t code = grec.rc;
        std::string text;
        if (grec.rc == TWRC_FAILURE) {
            const uint16_t rc = grec.rc;
            TW_STATUS st;
            uint16_t src = TWRC_FAILURE;
            try {
                // Below state 4 no source is open to answer, so the manager is asked even for a
                // source call. The transport is called directly, not through this function, so a
                // failing status query cannot start another one.
                src = grec.DSM_Entry->Entry(&grec.AppId,
                                            ToSource && grec.nState >= 4 ? &grec.SourceId : nullptr,
                                            DG_CONTROL, DAT_STATUS, MSG_GET, &st);
            } catch (...) {
                src = TWRC_FAILURE;
            }
            // A success condition says nothing about the failure and is passed over. Then code
            // stays the return code: TWRC_FAILURE is 1 and reads "General failure. Unload Source
            // immediately."
            if (src == TWRC_SUCCESS && st.ConditionCode != TWCC_SUCCESS)
                code = st.ConditionCode;
            if (src == TWRC_SUCCESS)
                text = st.Text;
            grec.rc = rc;
        }
        grec.TWParams->LastError = grec.rc;
        grec.TWParams->LastErrorStr = text.empty() ? TwainConditionText(code) : text;
        TwainLog(grec, std::string(ToSource ? "RSTW_DS : " : "RSTW_Mgr : ") + grec.TWParams->LastErrorStr);
    }
    return grec.rc == TWRC_SUCCESS;
}

} // namespace

bool RSTW_Mgr(tgrec& grec, uint32_t DG, uint16_t DAT, uint16_t MSG, void* pData) {
    return Gate(grec, false, DG, DAT, MSG, pData);
}

bool RSTW_DS(tgrec& grec, uint32_t DG, uint16_t DAT, uint16_t MSG, void* pData) {
    return Gate(grec, true, DG, DAT, MSG, pData);
}

// --- States -------------------------------------------------------------------------------------

bool RSTW_LoadSourceManager(tgrec& grec) {
    TwainLog(grec, "RSTW_LoadSourceManager");
    if (grec.nState >= 2) {
        TwainLog(grec, "RSTW_LoadSourceManager : already loaded");
        return true;
    }
    // An earlier run that unloaded without freeing left its transport in the shared record; it is
    // taken over and no new one is made.
    if (grec.PTwainShared && grec.PTwainShared->hDSMLib) {
        grec.DSM_Entry = grec.PTwainShared->hDSMLib;
        grec.nState = 2;
        TwainLog(grec, "RSTW_LoadSourceManager : already loaded");
        return true;
    }
    std::shared_ptr<TwainTransport> t;
    try {
        // A caller's Loader takes the place of the SANE transport. An exception from either counts
        // as no transport, and the state stays 1.
        t = grec.PTwainShared && grec.PTwainShared->Loader ? grec.PTwainShared->Loader()
                                                           : MakeTwainSaneTransport();
    } catch (...) {
        t = nullptr;
    }
    if (t) {
        TwainLog(grec, "RSTW_LoadSourceManager : Load OK");
        grec.DSM_Entry = t;
        grec.nState = 2;
    }
    if (grec.PTwainShared)
        grec.PTwainShared->hDSMLib = t;
    return grec.nState == 2;
}

// With FreeLibrary both references go and the state drops to 1 from wherever it was, so the source
// and the manager should be closed first. Without it only state 2 is left, and a higher state
// gives false. With nothing loaded the call changes nothing and returns true.
bool RSTW_UnloadSourceManager(tgrec& grec, bool FreeLibrary) {
    TwainLog(grec, "RSTW_UnloadSourceManager");
    if (FreeLibrary && ((grec.PTwainShared && grec.PTwainShared->hDSMLib) || grec.DSM_Entry)) {
        if (grec.PTwainShared)
            grec.PTwainShared->hDSMLib.reset();
        grec.DSM_Entry.reset();
        grec.nState = 1;
        TwainLog(grec, "RSTW_UnloadSourceManager : Unload OK");
    } else if (!FreeLibrary && grec.nState == 2) {
        grec.DSM_Entry.reset(); // the shared record keeps it for the next run
        grec.nState = 1;
        TwainLog(grec, "RSTW_UnloadSourceManager not Unloaded, for future uses");
    }
    return grec.nState == 1;
}

// The window is kept in the record because the manager gets its address, not its value. A manager
// that is already open gives true without a second open call.
bool RSTW_OpenSourceManager(tgrec& grec, const void* Window) {
    TwainLog(grec, "RSTW_OpenSourceManager");
    grec.hwndSM = Window;
    if (grec.nState == 2 && RSTW_Mgr(grec, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &grec.hwndSM))
        grec.nState = 3;
    TwainLog(grec, grec.nState >= 3 ? "RSTW_OpenSourceManager : Ok" : "RSTW_OpenSourceManager : FAILED!");
    return grec.nState >= 3;
}

// Only state 3 sends the close. From 2 or below there is nothing to do and the result is true;
// with a source still open it is false and the state stays.
bool RSTW_CloseSourceManager(tgrec& grec, const void* Window) {
    TwainLog(grec, "RSTW_CloseSourceManager");
    RSTW_EmptyMessageQueue(grec);
    grec.rc = 0;
    const void* w = Window;
    if (grec.nState == 3 && RSTW_Mgr(grec, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w))
        grec.nState = 2;
    TwainLog(grec, grec.nState <= 2 ? "RSTW_CloseSourceManager : Ok" : "RSTW_CloseSourceManager : FAILED!");
    return grec.nState <= 2;
}

// Picks the source by SelectedSource. With two named sources in the list, 1 opens the second by
// name, 5 fails with "Source not found" and -1 opens the default; with an empty list any index
// opens the default. Leaves state 4 on success and 3 on failure.
bool RSTW_OpenSource(tgrec& grec) {
    TwainLog(grec, "RSTW_OpenSource");
    if (grec.nState != 3) {
        TwainLog(grec, "RSTW_OpenSource : already loaded");
        return false;
    }
    const std::string wanted =
        grec.TWParams ? grec.TWParams->GetSourceName(grec.TWParams->SelectedSource) : "";
    if (!wanted.empty()) {
        // Mended: a name that matches no source is not replaced by the manager's default
        // source (the user asked for that one, not for whatever the default is).
        TW_IDENTITY id;
        // The identity is looked up afresh from this session's manager, with the name as the key.
        // The record is cleared before each MSG_GETNEXT so that nothing of the previous source
        // remains in it.
        bool ok = RSTW_Mgr(grec, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
        while (ok && id.ProductName != wanted) {
            id = TW_IDENTITY();
            ok = RSTW_Mgr(grec, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
        }
        if (!ok) {
            if (grec.TWParams) {
                // The gate has just stored the text for the end of the manager's list, which would
                // tell the user nothing, so it is replaced here.
                grec.TWParams->LastError = TWRC_FAILURE;
                grec.TWParams->LastErrorStr = "Source not found";
            }
            SetErrorDetail(grec, ErrorDetail::ED_DSM_FAILURE);
            TwainLog(grec, "RSTW_OpenSource : FAILED!");
            return false;
        }
        grec.SourceId = id;
        TwainLog(grec, "Opening \"" + grec.SourceId.ProductName + "\"");
    } else if (grec.TWParams && !grec.TWParams->Sources.empty() && grec.TWParams->SelectedSource >= 0) {
        // An index past the list selects nothing that exists.
        grec.TWParams->LastError = TWRC_FAILURE;
        grec.TWParams->LastErrorStr = "Source not found";
        SetErrorDetail(grec, ErrorDetail::ED_DSM_FAILURE);
        TwainLog(grec, "RSTW_OpenSource : FAILED!");
        return false;
    } else {
        // In TWAIN an empty product name with Id 0 makes MSG_OPENDS open the default source.
        grec.SourceId.ProductName.clear();
        grec.SourceId.Id = 0;
        TwainLog(grec, "Opening default source");
    }
    if (RSTW_Mgr(grec, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &grec.SourceId)) {
        // The state goes up before the settings are sent, as the gate asks the source for its
        // condition only from state 4. A source that refuses the settings is still open, and the
        // run goes on.
        grec.nState = 4;
        RestoreSourceSettings(grec);
    } else {
        SetErrorDetail(grec, ErrorDetail::ED_DSM_FAILURE);
    }
    if (grec.nState == 4) {
        TwainLog(grec, TwainPrintf("Success opening name:\"%s\" ver:\"%s\" twain:%u.%u",
                                   grec.SourceId.ProductName.c_str(), grec.SourceId.Version.Info.c_str(),
                                   grec.SourceId.ProtocolMajor, grec.SourceId.ProtocolMinor));
        return true;
    }
    TwainLog(grec, "RSTW_OpenSource : FAILED!");
    return false;
}

// Hands back the block that SaveSourceSettings took from the source, byte for byte. An empty block
// means there is nothing to restore.
void RestoreSourceSettings(tgrec& grec) {
    if (!grec.TWParams || grec.TWParams->SourceSettings.empty())
        return;
    TW_CUSTOMDSDATA d;
    d.hData = grec.TWParams->SourceSettings;
    d.InfoLength = static_cast<uint32_t>(d.hData.size());
    RSTW_DS(grec, DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &d);
}

// Keeps exactly InfoLength bytes. An empty answer, or a block shorter than it claims, leaves the
// earlier settings in place. The source must still be open.
void SaveSourceSettings(tgrec& grec) {
    TW_CUSTOMDSDATA d;
    if (RSTW_DS(grec, DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, &d) && d.InfoLength != 0 &&
        d.hData.size() >= d.InfoLength && grec.TWParams)
        grec.TWParams->SourceSettings.assign(d.hData.begin(), d.hData.begin() + d.InfoLength);
}

bool RSTW_EnableSource(tgrec& grec, const void* Window) {
    TwainLog(grec, "RSTW_EnableSource");
    if (grec.nState != 4) {
        TwainLog(grec, "RSTW_EnableSource : already enabled");
        return false;
    }
    bool show = grec.TWParams ? grec.TWParams->VisibleDialog : true;
    // The dialog stays hidden only when the source says that it can work without it. One that
    // answers no, or does not answer, is shown.
    if (!show) {
        bool controllable = false;
        if (!GetOneBool(grec, controllable, CAP_UICONTROLLABLE) || !controllable)
            show = true;
    }
    grec.twUI.ShowUI = show ? 1 : 0;
    grec.twUI.hParent = Window;
    grec.twUI.ModalUI = grec.modal ? 0xFFFF : 0;
    TwainLog(grec, TwainPrintf("RSTW_EnableSource : ShowUI=%u hParent=%u ModalUI=%u", grec.twUI.ShowUI,
                               Window ? 1u : 0u, grec.twUI.ModalUI));
    if (grec.uionly) {
        TwainLog(grec, "RSTW_EnableSource : UIOnly");
        RSTW_DS(grec, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &grec.twUI);
    } else {
        TwainLog(grec, "RSTW_EnableSource : Scanning");
        RSTW_DS(grec, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &grec.twUI);
    }
    // The code is tested, not the gate's result: a source may answer TWRC_CHECKSTATUS when it
    // could not follow the dialog request, and it is enabled all the same.
    if (grec.rc == TWRC_FAILURE || grec.rc == TWRC_CANCEL)
        SetErrorDetail(grec, ErrorDetail::ED_DS_FAILURE);
    else
        grec.nState = 5;
    TwainLog(grec, grec.nState == 5 ? "RSTW_EnableSource : Ok" : "RSTW_EnableSource : FAILED!");
    return grec.nState == 5;
}

// Also the way to end the modal loop, through breakmodalloop. Only state 5 sends the call, and the
// state then drops to 4 whatever the source answers. States 6 and 7 have to be brought down by the
// transfer code first; from 4 or below it just returns true.
bool RSTW_DisableSource(tgrec& grec) {
    TwainLog(grec, "RSTW_DisableSource");
    grec.breakmodalloop = true;
    if (grec.nState == 5) {
        RSTW_DS(grec, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &grec.twUI);
        grec.nState = 4;
    }
    RSTW_EmptyMessageQueue(grec);
    TwainLog(grec, grec.nState <= 4 ? "RSTW_DisableSource : Ok" : "RSTW_DisableSource : FAILED!");
    return grec.nState <= 4;
}

bool RSTW_CloseSource(tgrec& grec) {
    TwainLog(grec, "RSTW_CloseSource");
    grec.breakmodalloop = true;
    grec.rc = 0;
    if (grec.nState == 5)
        RSTW_DisableSource(grec);
    if (grec.nState == 4 && RSTW_Mgr(grec, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &grec.SourceId))
        grec.nState = 3;
    TwainLog(grec, grec.nState <= 3 ? "RSTW_CloseSource : Ok" : "RSTW_CloseSource : FAILED!");
    return grec.nState <= 3;
}

// Steps down one state at a time. At state 7 with three transfers still pending, MSG_ENDXFER leads
// to 6 and MSG_RESET then drops the rest and leads to 5; with none pending the first step reaches
// 5 directly.
bool RSTW_AbortAllPendingXfers(tgrec& grec) {
    TwainLog(grec, "RSTW_AbortAllPendingXfers");
    grec.breakmodalloop = true;
    if (grec.nState == 7 && RSTW_DS(grec, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &grec.pendingXfers))
        grec.nState = grec.pendingXfers.Count != 0 ? 6 : 5;
    if (grec.nState == 6 && RSTW_DS(grec, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &grec.pendingXfers))
        grec.nState = 5;
    RSTW_EmptyMessageQueue(grec);
    TwainLog(grec,
             grec.nState <= 5 ? "RSTW_AbortAllPendingXfers : Ok" : "RSTW_AbortAllPendingXfers : FAILED!");
    return grec.nState <= 5;
}

// The status query goes through the gates and overwrites grec.rc, so the code of the failed call
// is put back afterwards. Below state 3 nobody can be asked, and a query that fails itself gives
// TWCC_BUMMER.
uint16_t GetConditionCode(tgrec& grec) {
    if (grec.nState < 3)
        return TWCC_SEQERROR;
    TW_STATUS st;
    const uint16_t rc = grec.rc;
    const bool ok = grec.nState == 3 ? RSTW_Mgr(grec, DG_CONTROL, DAT_STATUS, MSG_GET, &st)
                                     : RSTW_DS(grec, DG_CONTROL, DAT_STATUS, MSG_GET, &st);
    grec.rc = rc;
    return ok ? st.ConditionCode : TWCC_BUMMER;
}

// The first detail stays, so errors met while undoing a failed open do not hide the cause. Call it
// straight after the failing call, while grec.rc is still that call's. The range test rests on the
// order of ErrorDetail's values.
void SetErrorDetail(tgrec& grec, ErrorDetail Detail) {
    if (grec.nErrDetail != ErrorDetail::ED_NONE)
        return;
    grec.nErrDetail = Detail;
    if (Detail >= ErrorDetail::ED_CAP_GET && Detail <= ErrorDetail::ED_DS_FAILURE) {
        grec.nErrRC = grec.rc;
        grec.nErrCC = GetConditionCode(grec);
    } else {
        grec.nErrRC = grec.nErrCC = 0;
    }
}

// --- Events -------------------------------------------------------------------------------------

bool RSTW_MessageHook(tgrec& grec) {
    TwainLog(grec, "RSTW_MessageHook");
    if (grec.nState < 5) {
        TwainLog(grec, TwainPrintf("RSTW_MessageHook : state = %d", grec.nState));
        return false;
    }
    TwainLog(grec, "RSTW_MessageHook : state>=5");
    TW_EVENT ev;
    // The source is polled with an empty event instead of being fed window messages, and tells its
    // news in TWMessage.
    RSTW_DS(grec, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev);
    TwainLog(grec, TwainPrintf("RSTW_MessageHook : event.msg=$%.4x", ev.TWMessage));
    // Taken at once, because the handlers below make further gate calls that overwrite grec.rc.
    // The result makes the loops poll again without waiting.
    const bool handled = grec.rc == TWRC_DSEVENT;
    switch (ev.TWMessage) {
    case MSG_XFERREADY:
        // The transfer may come back to this hook; a second ready message inside it is ignored.
        // RSTW_EmptyMessageQueue tests the same flag, so RSTW_DisableSource below does not start
        // polling either.
        if (!grec.sending) {
            grec.sending = true;
            grec.nState = 6;
            if (grec.gmulti)
                RSTW_XferReadyMulti(grec);
            else
                RSTW_XferReady(grec);
            if (grec.fAborting)
                RSTW_DisableSource(grec);
            grec.sending = false;
            TwainLog(grec, "RSTW_MessageHook : processed MSG_XFERREADY");
        }
        break;
    case MSG_CLOSEDSREQ:
        TwainLog(grec, "RSTW_MessageHook : processed MSG_CLOSEDSREQ");
        // Here the user closed the dialog, so no settings are saved. A modal run ends through
        // breakmodalloop; a non-modal one has no such loop and is ended through EndRun.
        RSTW_DisableSource(grec);
        if (!grec.modal && grec.EndRun)
            grec.EndRun();
        break;
    case MSG_CLOSEDSOK:
        TwainLog(grec, "RSTW_MessageHook : processed MSG_CLOSEDSOK");
        // Lets RSTW_Acquire report success for a run that only shows the settings and transfers no
        // page.
        grec.closedsok = true;
        RSTW_DisableSource(grec);
        // Saved between the two steps: the source is disabled but still open at state 4, and
        // EndRun will close it.
        SaveSourceSettings(grec);
        if (!grec.modal && grec.EndRun)
            grec.EndRun();
        break;
    case MSG_NULL:
        TwainLog(grec, "RSTW_MessageHook : MSG_NULL");
        break;
    default:
        break;
    }
    if (grec.modal)
        TwainLog(grec, "RSTW_MessageHook : end");
    return handled;
}

void RSTW_EmptyMessageQueue(tgrec& grec) {
    TwainLog(grec, "RSTW_EmptyMessageQueue");
    TRSFPExceptionsDisabler fp;
    // What the source still has to tell is taken now, for at most two seconds.
    const auto start = std::chrono::steady_clock::now();
    // From state 4 down there are no events to take, so after a normal disable this loop does not
    // run. The time is tested between polls only, so one long call can exceed it.
    while (grec.nState > 4 && !grec.sending &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        if (!RSTW_MessageHook(grec))
            break;
    }
    TwainLog(grec, "RSTW_EmptyMessageQueue : end");
}

void RSTW_ModalEventLoop(tgrec& grec) {
    TwainLog(grec, "RSTW_ModalEventLoop");
    TRSFPExceptionsDisabler fp;
    // Opening or closing routines may have left the flag set, which would end the loop before its
    // first turn.
    grec.breakmodalloop = false;
    while (grec.nState > 4 && !grec.transferdone && !grec.breakmodalloop) {
        // The caller's abort flag ends a wait for a source that tells nothing.
        if (CallerAborting(grec))
            break;
        TwainLog(grec, TwainPrintf("RSTW_ModalEventLoop : event.msg=$%.4x", 0u));
        try {
            // An exception from a poll is logged and the loop conditions are tested again, so it
            // does not end the run by itself.
            if (!RSTW_MessageHook(grec))
                IdleWait();
        } catch (const std::exception& E) {
            TwainLog(grec, std::string("RSTW_ModalEventLoop : ") + E.what());
        }
    }
    grec.breakmodalloop = false;
    TwainLog(grec, "RSTW_ModalEventLoop : end");
}

// --- Runs ---------------------------------------------------------------------------------------

namespace {
std::mutex& InsideLock() {
    static std::mutex m;
    return m;
}
} // namespace

// Testing and setting under one lock lets just one of two threads in. It does not wait: the other
// gets Held() false and must give up. A second object on the same thread is refused too.
TRSInsideTwain::TRSInsideTwain() {
    std::lock_guard<std::mutex> l(InsideLock());
    auto* g = GetGlobalSettings();
    if (g->IsInsideTwain())
        return;
    g->SetIsInsideTwain(true);
    fHeld = true;
}

// A refused object must not clear the flag, as it belongs to the run that holds it.
TRSInsideTwain::~TRSInsideTwain() {
    if (!fHeld)
        return;
    std::lock_guard<std::mutex> l(InsideLock());
    GetGlobalSettings()->SetIsInsideTwain(false);
}

namespace {

bool ReleaseResources() {
    return GetGlobalSettings()->ReleaseTwainResources();
}

// Opens up to an enabled source; on a failure undoes what was done in reverse. The unload
// frees the manager when FreeOnFailure.
bool OpenToEnabled(tgrec& grec, bool FreeOnFailure) {
    const void* w = ProxyWindow(grec);
    // Each flag holds only if the step before it worked, so the undo below touches just the steps
    // that were reached.
    const bool loaded = RSTW_LoadSourceManager(grec);
    const bool opened = loaded && RSTW_OpenSourceManager(grec, w);
    const bool source = opened && RSTW_OpenSource(grec);
    bool enabled = false;
    if (source) {
        // TWAIN settles capabilities in state 4, that is after the source is opened and before it
        // is enabled.
        RSTW_SetCapabilities(grec);
        enabled = RSTW_EnableSource(grec, w);
    }
    if (enabled)
        return true;
    if (source)
        RSTW_CloseSource(grec);
    if (opened)
        RSTW_CloseSourceManager(grec, w);
    if (loaded)
        RSTW_UnloadSourceManager(grec, FreeOnFailure);
    return false;
}

// Goes down the states in order, as each step works only from the one above it. Steps already
// done, such as a disable made by the hook, are passed over.
void CloseAll(tgrec& grec, bool FreeLibrary) {
    RSTW_DisableSource(grec);
    RSTW_CloseSource(grec);
    RSTW_CloseSourceManager(grec, ProxyWindow(grec));
    RSTW_UnloadSourceManager(grec, FreeLibrary);
}

} // namespace

bool RSTW_Acquire(TRSBitmap* Bitmap, bool Multi, TRSTwainRunSettings& TwainParams, bool NativePixelFormat,
                  TRSTwainShared* PTwainShared, TProgressRec* Progress, TIOParams* IOParams,
                  const TRSMultiCallBack& MultiCallBack) {
    // Must come before the guard below: FillSourceList takes the same guard itself and would be
    // refused.
    if (!TwainParams.SourceListValid)
        TwainParams.FillSourceList(PTwainShared);
    if (!TwainParams.CapabilitiesValid)
        TwainParams.GetFromScanner(PTwainShared);
    TRSInsideTwain inside;
    if (!inside.Held())
        return false;
    tgrec grec;
    InitTwainRecord(grec, &TwainParams, PTwainShared);
    grec.NativePixelFormat = NativePixelFormat;
    grec.modal = true;
    grec.uionly = TwainParams.ShowSettingsOnly;
    grec.gmulti = Multi;
    grec.IOParams = IOParams;
    grec.fBitmap = Bitmap;
    grec.MultiCallBack = MultiCallBack;
    grec.Progress = Progress;
    TwainLog(grec, "RSTW_Acquire");
    // Has to precede TwainTransferModeOf, which reads the flag. The change is made in the caller's
    // settings and stays there after the run.
    if (TwainParams.CompatibilityMode)
        TwainParams.FileTransfer = true;
    grec.TransferMode = TwainTransferModeOf(TwainParams);
    FillAppIdentity(grec);
    grec.nErrDetail = ErrorDetail::ED_NONE;
    if (!OpenToEnabled(grec, ReleaseResources()))
        return false;
    RSTW_ModalEventLoop(grec);
    CloseAll(grec, ReleaseResources());
    if (!Multi && grec.transferdone && grec.fBitmap && grec.BWToInvert &&
        grec.fBitmap->PixelFormat() == TRSPixelFormat::rs1g) {
        // A single transfer's page, which is the caller's bitmap (a batch's pages were inverted
        // one by one and are gone).
        for (int32_t y = 0; y < grec.fBitmap->Height(); ++y) {
            // Flips every bit of the row to swap black and white: a byte 0xF0 becomes 0x0F.
            auto* row = static_cast<uint8_t*>(grec.fBitmap->GetScanLine(y));
            for (int32_t i = 0; i < grec.fBitmap->RowLen(); ++i)
                row[i] = static_cast<uint8_t>(~row[i]);
        }
    }
    TwainLog(grec, "RSTW_Acquire : end");
    // True when the transfer was done, or when a settings-only dialog was closed with OK. A
    // cancelled dialog gives false.
    return grec.transferdone || (grec.closedsok && grec.uionly);
}

// --- Non-modal runs -----------------------------------------------------------------------------

TRSTwainRun::~TRSTwainRun() {
    // The worker uses the run through a plain pointer, so it is joined before anything goes. Then
    // the alive flag is cleared, so queued pages do nothing, and only then is the scanner closed.
    // The close callback is not called from here, and the run must not be destroyed on its own
    // worker.
    fStop.store(true);
    if (fWorker.joinable())
        fWorker.join();
    fAlive->store(false);
    std::lock_guard<std::mutex> g(fLock);
    TearDown();
}

// The caller holds fLock; this does not lock, as EndRun reaches it from inside the hook, where the
// worker holds the lock already.
void TRSTwainRun::TearDown() {
    if (fTornDown)
        return;
    // Set before closing, because an event taken during CloseAll may call EndRun and come back
    // here.
    fTornDown = true;
    TwainLog(fRec, "_RSTWAINAcquireClose : begin");
    // Frees the transport, the shared record's reference included, whatever the global release
    // setting says.
    CloseAll(fRec, true);
    TwainLog(fRec, "_RSTWAINAcquireClose : end");
    fEnded.store(true);
}

// The lock is held for one poll at a time. EndRun may tear the run down within a poll, and the
// next turn then finds fStop or fTornDown set and leaves.
void TRSTwainRun::Work() {
    while (!fStop.load()) {
        bool had = false;
        {
            std::lock_guard<std::mutex> g(fLock);
            if (fTornDown)
                break;
            had = RSTW_MessageHook(fRec);
        }
        if (!had)
            IdleWait();
    }
}

// The flag is set before the call, so a callback that closes the run again is not told twice. No
// lock guards it, so calls belong on one thread, the main one.
void TRSTwainRun::Close() {
    if (fCallbackCalled)
        return;
    fCallbackCalled = true;
    if (fCloseCallBack)
        fCloseCallBack();
}

// Returns while the worker goes on reading. TwainParams, PTwainShared and IOParams are kept as
// pointers and must outlive the run. On failure the close callback has already run when null is
// returned.
std::shared_ptr<TRSTwainRun> RSTWAINAcquireOpen(TRSTwainRunSettings& TwainParams,
                                                TRSTwainShared* PTwainShared, TIOParams* IOParams,
                                                bool NativePixelFormat, const TRSMultiCallBack& MultiCallBack,
                                                const TRSTWCloseCallBack& CloseCallBack) {
    std::shared_ptr<TRSTwainRun> run(new TRSTwainRun());
    tgrec& grec = run->fRec;
    InitTwainRecord(grec, &TwainParams, PTwainShared);
    grec.NativePixelFormat = NativePixelFormat;
    grec.modal = false;
    grec.IOParams = IOParams;
    grec.TransferMode = TwainTransferModeOf(TwainParams);
    grec.MultiCallBack = MultiCallBack;
    grec.gmulti = true;
    run->fCloseCallBack = CloseCallBack;
    FillAppIdentity(grec);
    grec.nErrDetail = ErrorDetail::ED_NONE;
    if (!OpenToEnabled(grec, ReleaseResources())) {
        // The run ends as a closed one: the record goes and the close callback is told once.
        run->fTornDown = true;
        run->fEnded.store(true);
        run->Close();
        return nullptr;
    }
    TwainLog(grec, TwainPrintf("RSTWAINAcquireOpen : result= %p", static_cast<void*>(run.get())));
    // Pages and the end go to the main thread; what is queued after the run is gone finds it
    // no longer alive and does nothing.
    TRSTwainRun* self = run.get();
    // EndRun is stored inside the run, so capturing a shared pointer there would keep the run
    // alive through itself. The plain pointer serves the worker, which is joined before the run
    // goes; the weak one serves the queue, which may outlast it.
    std::weak_ptr<TRSTwainRun> weak = run;
    grec.PageSink = [alive = run->fAlive, MultiCallBack, IOParams](TRSBitmap& Page, int32_t DpiX,
                                                                   int32_t DpiY, const std::string& Caption,
                                                                   int32_t BitsPerPixel) {
        // Copied on the worker, because the transfer goes on without waiting for the main thread
        // to show the page.
        auto copy = std::make_shared<TRSBitmap>();
        copy->Assign(&Page);
        TThread::Queue([alive, copy, MultiCallBack, IOParams, DpiX, DpiY, Caption, BitsPerPixel]() {
            if (!alive->load())
                return;
            TObject* params = IOParams;
            if (MultiCallBack)
                MultiCallBack(copy.get(), params, DpiX, DpiY);
            // Fills the page data after the callback has returned, into the object params then
            // points to. The cast gives null if that is not a TIOParams.
            TwainFillPageParams(dynamic_cast<TIOParams*>(params), BitsPerPixel, DpiX, DpiY, copy->Width(),
                                copy->Height(), &Caption);
        });
    };
    grec.EndRun = [self, weak, alive = run->fAlive]() {
        // On the worker, inside the hook under the record's lock: the run is torn down there
        // and the owner hears of it on the main thread, after the pages.
        self->TearDown();
        self->fStop.store(true);
        TThread::Queue([weak, alive]() {
            // RSTWAINAcquireClose clears the flag and calls Close itself, so a notice still in the
            // queue is dropped here.
            if (!alive->load())
                return;
            if (auto r = weak.lock())
                r->Close();
        });
    };
    // Started last, so PageSink and EndRun are in place before the first poll can need them.
    run->fWorker = std::thread([self]() { self->Work(); });
    return run;
}

void RSTWAINAcquireClose(std::shared_ptr<TRSTwainRun>& grec) {
    if (!grec)
        return;
    // The owner's pointer is emptied first, so the close callback already finds it null and may
    // store a new run there; the local one keeps this run alive to the end.
    std::shared_ptr<TRSTwainRun> run = std::move(grec);
    TwainLog(run->fRec, "RSTWAINAcquireClose : begin");
    run->fStop.store(true);
    // Waits for the poll in progress, which may be a whole page transfer. Calling this on the
    // worker would make it join itself.
    if (run->fWorker.joinable())
        run->fWorker.join();
    {
        std::lock_guard<std::mutex> g(run->fLock);
        run->TearDown();
    }
    run->fAlive->store(false);
    TwainLog(run->fRec, "RSTWAINAcquireClose : end");
    // Comes last, when the scanner is closed and queued pages are cut off. It does nothing if the
    // run ended by itself and the owner was already told.
    run->Close();
}

// --- Short runs ---------------------------------------------------------------------------------

bool TwainGetSourceList(std::vector<TW_IDENTITY>& List, TRSTwainShared* PTwainShared,
                        TRSTwainRunSettings* Params) {
    TRSInsideTwain inside;
    if (!inside.Held())
        return false;
    // Cleared only once the guard is held, so a refused call leaves the caller's list alone.
    List.clear();
    tgrec grec;
    InitTwainRecord(grec, Params, PTwainShared);
    const void* w = ProxyWindow(grec);
    if (!RSTW_LoadSourceManager(grec) || !RSTW_OpenSourceManager(grec, w)) {
        RSTW_UnloadSourceManager(grec, ReleaseResources());
        return false;
    }
    TW_IDENTITY id;
    bool ok = RSTW_Mgr(grec, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    // A manager that never ends its list stops at a bound no installation reaches.
    while (ok && List.size() < 4096) {
        // A source without a name could not be chosen later, since RSTW_OpenSource finds sources
        // by name.
        if (!id.ProductName.empty())
            List.push_back(id);
        id = TW_IDENTITY();
        ok = RSTW_Mgr(grec, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    RSTW_CloseSourceManager(grec, w);
    RSTW_UnloadSourceManager(grec, ReleaseResources());
    // An empty list is a good answer too: FillSourceList then marks it valid and does not ask
    // again.
    return true;
}

// Asks the manager for the name without opening the source. False covers a busy scanner, a failed
// open and a manager with no default; Name is empty in each case.
bool TwainGetDefaultSourceName(TRSTwainShared* PTwainShared, std::string& Name, TRSTwainRunSettings* Params) {
    Name.clear();
    TRSInsideTwain inside;
    if (!inside.Held())
        return false;
    tgrec grec;
    InitTwainRecord(grec, Params, PTwainShared);
    const void* w = ProxyWindow(grec);
    if (RSTW_LoadSourceManager(grec) && RSTW_OpenSourceManager(grec, w)) {
        grec.SourceId = TW_IDENTITY();
        if (RSTW_Mgr(grec, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &grec.SourceId))
            Name = grec.SourceId.ProductName;
        RSTW_CloseSourceManager(grec, w);
    }
    // Also reached when loading or opening failed; at state 1 it has nothing left to undo.
    RSTW_UnloadSourceManager(grec, ReleaseResources());
    return !Name.empty();
}

// Drops only the shared reference. A run whose record still holds the transport keeps it until its
// own unload.
void TwainFreeShared(TRSTwainShared* PTwainShared) {
    if (PTwainShared)
        PTwainShared->hDSMLib.reset();
}

} // namespace rs
