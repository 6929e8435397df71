// The scanner interface's parameters over the scanner library's devices.
#include "rstwainparams.h"

#include <algorithm>
#include <cctype>

#include "rsioparams.h"
#include "rssettings.h"
#include "rstwain.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

// fMultiImageOwner has to be set before SetDefaultParams runs, since the feeder, duplex and
// auto-feed defaults are taken from it.
TRSTwainParams::TRSTwainParams(TObject* Owner, bool OwnerIsMultiImage)
    : fOwner(Owner), fMultiImageOwner(OwnerIsMultiImage) {
    SetDefaultParams();
}

TRSTwainParams::~TRSTwainParams() = default;

void TRSTwainParams::SetDefaultParams() {
    using namespace twain;
    // Emptying the list and dropping both valid flags makes the next use list the devices again
    // and read the selected one afresh.
    fSources.clear();
    fSourceListValid = false;
    fVisibleDialog = true;
    fShowSettingsOnly = false;
    fCompatibilityMode = false;
    fLanguage = TWLG_USERLOCALE;
    fCountry = TWCY_USA;
    fSelectedSource = 0;
    fCapabilitiesValid = false;
    fSourceSettings.clear();
    // What is only read from the source (whether the feeder is loaded, duplex is offered, paper
    // can be detected) stays as last read.
    TRSTWSourceCaps& c = fCaps;
    // The change marks go together with the values; a mark left behind would make SettingsToSend
    // send a setting nobody chose.
    for (TRSList* l : c.ChangeLists()) {
        l->Clear();
        l->SetChanged({});
    }
    c.fGamma = 2.2;
    c.fPhysicalWidth = c.fPhysicalHeight = 0;
    c.fFeederEnabled = c.fDuplexEnabled = c.fAutoFeed = fMultiImageOwner;
    c.fAutoDeskew = c.fAutoBorderDetection = c.fAutoBright = c.fAutoRotate = false;
    c.fAutoDiscardBlankPages = -2;
    c.fFilter = static_cast<uint8_t>(TRSTWFilter::rstwUndefined);
    c.fHighlight = c.fShadow = -1;
    c.fAcceptedImages = -2;
    c.fAutoScan = c.fDeviceOnline = false;
    c.fAcquireFrameEnabled = false;
    c.fIndicators = true;
    c.fAcquireFrame = {};
    fBufferedTransfer = true;
    fFileTransfer = false;
    fUndefinedImageSize = false;
    fAppProductName = fAppManufacturer = fAppVersionInfo = fAppProductFamily = "n/a";
    LastError = 0;
    LastErrorStr.clear();
}

// Copies the settings but not the state of a session: fCapabilitiesValid, the error fields and
// fShared stay this object's own.
void TRSTwainParams::Assign(const TRSTwainParams& S) {
    fVisibleDialog = S.fVisibleDialog;
    fShowSettingsOnly = S.fShowSettingsOnly;
    fCompatibilityMode = S.fCompatibilityMode;
    fLanguage = S.fLanguage;
    fCountry = S.fCountry;
    fSelectedSource = S.fSelectedSource;
    fSourceListValid = S.fSourceListValid;
    fSources = S.fSources;
    fSourceSettings = S.fSourceSettings;
    // Every setting and list; what only the source tells stays this object's own.
    const bool loaded = fCaps.fFeederLoaded, duplex = fCaps.fDuplexSupported, paper = fCaps.fPaperDetectable;
    fCaps.Assign(S.fCaps, false);
    fCaps.fFeederLoaded = loaded;
    fCaps.fDuplexSupported = duplex;
    fCaps.fPaperDetectable = paper;
    fBufferedTransfer = S.fBufferedTransfer;
    fFileTransfer = S.fFileTransfer;
    fUndefinedImageSize = S.fUndefinedImageSize;
    fAppProductName = S.fAppProductName;
    fAppManufacturer = S.fAppManufacturer;
    fAppVersionInfo = S.fAppVersionInfo;
    fAppProductFamily = S.fAppProductFamily;
}

// Lists the devices on first need; the other source methods call it, so callers need no set-up
// step. The display text joins vendor, model and device name: vendor "V", model "M" and name "n"
// give "V M (n)".
void TRSTwainParams::FillSourceList() {
    if (fSourceListValid)
        return;
    fSources.clear();
    for (const TScannerInfo& i : TRSScanner::Sources())
        fSources.push_back({i.Vendor + " " + i.Model + " (" + i.Name + ")", i.Vendor, i.Type, i.Name});
    // A list the library could not give stays invalid, so it is asked again.
    fSourceListValid = !fSources.empty();
}

int32_t TRSTwainParams::SourceCount() {
    FillSourceList();
    return static_cast<int32_t>(fSources.size());
}

// Returns null for an index outside the list. The pointer leads into fSources and is good only
// until that list is refilled or assigned.
const TRSTwainSource* TRSTwainParams::Source(int32_t Index) {
    FillSourceList();
    return Index >= 0 && Index < static_cast<int32_t>(fSources.size()) ? &fSources[static_cast<size_t>(Index)]
                                                                       : nullptr;
}

std::string TRSTwainParams::GetSourceName(int32_t Index) {
    const TRSTwainSource* s = Source(Index);
    return s ? s->ProductName : std::string();
}

// Ignores case but needs the full product name, with no trimming or partial match; -1 means not
// found. SelectSourceByName is the more lenient search.
int32_t TRSTwainParams::SourceNameToIndex(const std::string& sName) {
    FillSourceList();
    const std::string u = UpperCase(sName);
    for (size_t i = 0; i < fSources.size(); ++i)
        if (UpperCase(fSources[i].ProductName) == u)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TRSTwainParams::GetDefaultSource() {
    // The library has no default device: the first one found.
    return SourceCount() > 0 ? 0 : -1;
}

bool TRSTwainParams::SelectSourceByName(const std::string& sn) {
    FillSourceList();
    const std::string u = UpperCase(sn);
    int32_t found = -1;
    for (size_t i = 0; i < fSources.size() && found < 0; ++i)
        if (UpperCase(Trim(fSources[i].ProductName)) == u)
            found = static_cast<int32_t>(i);
    if (found < 0) {
        // No exact match, so the longest name that begins the wanted text, or is begun by it,
        // wins. For "Flatbed 20", "Flatbed" matches 7 characters and "Flatbed 200 (a)" matches 10,
        // so the second is taken. On a tie the earlier device stays, and an empty text matches
        // nothing here because the length must exceed 0.
        size_t best = 0;
        for (size_t i = 0; i < fSources.size(); ++i) {
            const std::string name = UpperCase(Trim(fSources[i].ProductName));
            const size_t l = std::min(name.size(), u.size());
            // Comparing over the shorter length means that name must match in full: "Flatbed 300"
            // is rejected for "Flatbed 200" although both start alike.
            if (l > best && name.compare(0, l, u, 0, l) == 0) {
                best = l;
                found = static_cast<int32_t>(i);
            }
        }
    }
    if (found < 0)
        return false;
    SetSelectedSource(found);
    return true;
}

// OnSelect fires even when the index stays the same, but the device is read again only on a
// change. The index is not checked here; a bad one shows up as "Source not found" from the read
// that follows.
void TRSTwainParams::SetSelectedSource(int32_t Value) {
    if (OnSelect)
        OnSelect();
    if (Value == fSelectedSource)
        return;
    fSelectedSource = Value;
    fCapabilitiesValid = false;
    EnsureCapabilities();
}

bool TRSTwainParams::ReadThroughEngine(bool SetFirst) {
    // Set before the outcome is known, so a device that fails is not opened again by each getter
    // that calls EnsureCapabilities. GetFromScanner and Update ignore the flag and can be used to
    // try again.
    fCapabilitiesValid = true;
    if (!Source(fSelectedSource)) {
        LastError = 1;
        LastErrorStr = "Source not found";
        return false;
    }
    // Asked through the engine's negotiation, as a run asks: what the source answers comes
    // through the standard's containers (lengths and resolutions as 16.16 fixed-point values).
    TRSTwainRunSettings& run = RunSettings();
    // fRun is reused between calls and RunSettings does not reset its error fields, so an old
    // message would otherwise be reported as this call's.
    run.LastError = 0;
    run.LastErrorStr.clear();
    if (!TwainGetSourceCaps(run, SetFirst, &fShared)) {
        // The engine may fail without giving a code; 1 then stands in, so LastError is nonzero
        // after a failure.
        LastError = run.LastError ? run.LastError : 1;
        LastErrorStr = !run.LastErrorStr.empty()              ? run.LastErrorStr
                       : GetGlobalSettings()->IsInsideTwain() ? "Another acquisition is in progress"
                                                              : "The source could not be opened";
        return false;
    }
    // The frame comes back as sent unless it is enabled, and then as the source has it.
    fCaps.Assign(run.Caps, true);
    return true;
}

bool TRSTwainParams::GetFromScanner() {
    return ReadThroughEngine(false);
}

bool TRSTwainParams::Update() {
    return ReadThroughEngine(true);
}

bool TRSTwainParams::IsCapabilitySupported(uint16_t Cap) {
    if (!Source(fSelectedSource))
        return false;
    return TwainQueryCapability(RunSettings(), &fShared, Cap);
}

void TRSTwainParams::FreeResources() {
    TwainFreeShared(&fShared);
}

// Can open the device, so the first call to a getter that relies on it may be slow and may set
// LastError.
void TRSTwainParams::EnsureCapabilities() {
    if (!fCapabilitiesValid)
        GetFromScanner();
}

// Index 0 to 3 means left, top, right, bottom, and other values give 0. SetAcquireFrame must keep
// the same order.
double TRSTwainParams::AcquireFrame(int32_t Index) {
    EnsureCapabilities();
    switch (Index) {
    case 0:
        return fCaps.fAcquireFrame.Left;
    case 1:
        return fCaps.fAcquireFrame.Top;
    case 2:
        return fCaps.fAcquireFrame.Right;
    case 3:
        return fCaps.fAcquireFrame.Bottom;
    default:
        return 0;
    }
}

void TRSTwainParams::SetAcquireFrame(int32_t Index, double Value) {
    // Reading comes first because a later first read would assign the engine's capabilities over
    // the edge set here.
    EnsureCapabilities();
    double* edge[4] = {&fCaps.fAcquireFrame.Left, &fCaps.fAcquireFrame.Top, &fCaps.fAcquireFrame.Right,
                       &fCaps.fAcquireFrame.Bottom};
    if (Index >= 0 && Index < 4)
        *edge[Index] = Value;
}

// Pixel type, resolutions, brightness, contrast and threshold are filled in only if marked as
// changed; otherwise they keep the defaults of TRSScanSettings. Feeder, duplex and frame are sent
// each time.
TRSScanSettings TRSTwainParams::SettingsToSend() {
    using enum TRSAcquirePixelType;
    TRSScanSettings s;
    if (!fCaps.fPixelType.Changed().Empty() || !fCaps.fBitDepth.Changed().Empty()) {
        // Types above 2 are treated as colour. Type 1 with depth 16 gives 16-bit grey, type 2 with
        // depth 48 gives rsapFullColor16, and type 5 with depth 8 is lowered to 2 and gives
        // rsapFullColor.
        const int32_t p = std::min(fCaps.fPixelType.CurrentValue(), 2);
        const int32_t d = fCaps.fBitDepth.CurrentValue();
        s.PixelType = p == 0   ? rsapMonochrome
                      : p == 1 ? (d == 16 ? rsap16BitGrayScale : rsap8BitGrayScale)
                               : (d == 16 || d == 48 ? rsapFullColor16 : rsapFullColor);
    }
    if (!fCaps.fXResolution.Changed().Empty())
        s.XResolution = fCaps.fXResolution.CurrentValue();
    if (!fCaps.fYResolution.Changed().Empty())
        s.YResolution = fCaps.fYResolution.CurrentValue();
    if (!fCaps.fBrightness.Changed().Empty())
        s.Brightness = fCaps.fBrightness.CurrentValue();
    if (!fCaps.fContrast.Changed().Empty())
        s.Contrast = fCaps.fContrast.CurrentValue();
    if (!fCaps.fThreshold.Changed().Empty())
        s.Threshold = fCaps.fThreshold.CurrentValue();
    s.FeederEnabled = fCaps.fFeederEnabled;
    // A duplex wish is dropped if the device does not offer duplex.
    s.DuplexEnabled = fCaps.fDuplexSupported && fCaps.fDuplexEnabled;
    s.AcquireFrameEnabled = fCaps.fAcquireFrameEnabled;
    s.AcquireFrame = fCaps.fAcquireFrame;
    return s;
}

// Rebuilds fRun from the current fields and returns a reference to it, not a copy, so another call
// rewrites what an earlier caller still holds. Errors, TransferError and SourceSettings are not
// touched; callers clear those they depend on.
TRSTwainRunSettings& TRSTwainParams::RunSettings() {
    TRSTwainRunSettings& r = fRun;
    r.Sources.clear();
    // The order must match fSources, because SelectedSource is an index into both lists.
    for (const TRSTwainSource& s : fSources) {
        TW_IDENTITY id;
        id.ProductName = s.ProductName;
        r.Sources.push_back(id);
    }
    r.SourceListValid = fSourceListValid;
    r.SelectedSource = fSelectedSource;
    r.CapabilitiesValid = fCapabilitiesValid;
    r.VisibleDialog = fVisibleDialog;
    r.ShowSettingsOnly = fShowSettingsOnly;
    r.CompatibilityMode = fCompatibilityMode;
    r.FileTransfer = fFileTransfer;
    r.BufferedTransfer = fBufferedTransfer;
    r.UndefinedImageSize = fUndefinedImageSize;
    r.Language = fLanguage;
    r.Country = fCountry;
    r.AppManufacturer = fAppManufacturer;
    r.AppProductName = fAppProductName;
    r.AppVersionInfo = fAppVersionInfo;
    r.AppProductFamily = fAppProductFamily;
    r.LogFile = fLogFile;
    r.Caps.Assign(fCaps, true);
    return r;
}

bool TRSTwainParams::Acquire(TRSBitmap* Bitmap, bool Multi, bool NativePixelFormat,
                             const TRSProgressEvent& OnProgress, const bool* Aborting, TObject* IOParams,
                             const TRSMultiCallBack& OnGetImage) {
    EnsureCapabilities();
    // Cleared after EnsureCapabilities, since a failed read there leaves its own error and does
    // not by itself stop the acquisition.
    LastError = 0;
    LastErrorStr.clear();
    if (!Source(fSelectedSource)) {
        LastError = 1;
        LastErrorStr = "Source not found";
        return false;
    }
    if (!Multi && !Bitmap) {
        LastError = 1;
        LastErrorStr = "No bitmap to scan into";
        return false;
    }
    TRSTwainRunSettings& run = RunSettings();
    run.LastError = 0;
    run.LastErrorStr.clear();
    run.TransferError.clear();
    bool aborting = false;
    // The record and both callbacks refer to locals of this method, so the engine may use them
    // only until RSTW_Acquire returns.
    TProgressRec progress;
    progress.Aborting = &aborting;
    // The caller's flag is read through a flag of the run's own, which the engine may raise.
    progress.OnProgress = [&](TObject* Sender, int32_t Per) {
        if (OnProgress)
            OnProgress(Sender, Per);
        // The flag is only ever raised here, so an abort set by the engine is not undone by a
        // caller's flag that is still false.
        aborting = aborting || (Aborting && *Aborting);
    };
    aborting = Aborting && *Aborting;
    TRSBitmap page;
    auto* params = dynamic_cast<TIOParams*>(IOParams);
    // A single page is described here first, which leaves the caller's parameters as they were if
    // the scan fails.
    TIOParams pageParams;
    const bool ok = RSTW_Acquire(Multi ? nullptr : &page, Multi, run, NativePixelFormat, &fShared, &progress,
                                 Multi ? params : &pageParams,
                                 [&](TRSBitmap* B, TObject*& Params, int32_t DpiX, int32_t DpiY) {
                                     if (OnGetImage)
                                         OnGetImage(B, Params, DpiX, DpiY);
                                     // The caller may ask for an abort while handling a page, so
                                     // its flag is read again before the next one starts.
                                     aborting = aborting || (Aborting && *Aborting);
                                 });
    fSourceSettings = run.SourceSettings;
    if (ok && !Multi) {
        // The caller's bitmap takes the page only when it came whole.
        Bitmap->Swap(&page);
        // Depth and size come from the finished bitmap, because cropping can make it differ from
        // what the source announced; only the resolution is taken from pageParams.
        if (params)
            TwainFillPageParams(params, Bitmap->BitCount(), pageParams.DpiX(), pageParams.DpiY(),
                                Bitmap->Width(), Bitmap->Height(), nullptr);
    }
    // What ended a batch early is told also when pages came; a failure tells why.
    LastErrorStr = !run.TransferError.empty() ? run.TransferError : ok ? "" : run.LastErrorStr;
    if (!ok && LastErrorStr.empty())
        LastErrorStr = GetGlobalSettings()->IsInsideTwain() ? "Another acquisition is in progress"
                                                            : "The scanner sent no image";
    LastError = LastErrorStr.empty() ? 0 : (run.LastError ? run.LastError : 1);
    return ok;
}

} // namespace rs
