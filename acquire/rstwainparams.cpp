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

namespace {

template <typename L> void ClearChanges(L& List) {
    List.SetChanged({});
}

} // namespace

TRSTwainParams::TRSTwainParams(TObject* Owner, bool OwnerIsMultiImage)
    : fOwner(Owner), fMultiImageOwner(OwnerIsMultiImage) {
    SetDefaultParams();
}

TRSTwainParams::~TRSTwainParams() = default;

std::vector<TRSDoubleList*> TRSTwainParams::DoubleLists() {
    return {&fXResolution, &fYResolution, &fContrast, &fBrightness, &fThreshold, &fRotation};
}

std::vector<TRSIntegerList*> TRSTwainParams::IntegerLists() {
    return {&fPixelType, &fBitDepth, &fOrientation};
}

void TRSTwainParams::SetDefaultParams() {
    fSources.clear();
    fSourceListValid = false;
    fVisibleDialog = true;
    fShowSettingsOnly = false;
    fCompatibilityMode = false;
    fLanguage = 0xFFFF;
    fCountry = 1;
    fSelectedSource = 0;
    fCapabilitiesValid = false;
    for (TRSDoubleList* l : DoubleLists()) {
        l->Clear();
        ClearChanges(*l);
    }
    for (TRSIntegerList* l : IntegerLists()) {
        l->Clear();
        ClearChanges(*l);
    }
    fPhysicalWidth = fPhysicalHeight = 0;
    fFeederEnabled = fDuplexEnabled = fAutoFeed = fMultiImageOwner;
    fAcquireFrameEnabled = false;
    fAcquireFrame = {};
    fFilter = TRSTWFilter::rstwUndefined;
    fBufferedTransfer = true;
    fFileTransfer = false;
    fUndefinedImageSize = false;
    fAppProductName = fAppManufacturer = "n/a";
    LastError = 0;
    LastErrorStr.clear();
}

void TRSTwainParams::Assign(const TRSTwainParams& S) {
    fVisibleDialog = S.fVisibleDialog;
    fShowSettingsOnly = S.fShowSettingsOnly;
    fCompatibilityMode = S.fCompatibilityMode;
    fLanguage = S.fLanguage;
    fCountry = S.fCountry;
    fSelectedSource = S.fSelectedSource;
    fSourceListValid = S.fSourceListValid;
    fSources = S.fSources;
    const std::vector<TRSDoubleList*> dFrom = const_cast<TRSTwainParams&>(S).DoubleLists();
    const std::vector<TRSIntegerList*> iFrom = const_cast<TRSTwainParams&>(S).IntegerLists();
    const std::vector<TRSDoubleList*> dTo = DoubleLists();
    const std::vector<TRSIntegerList*> iTo = IntegerLists();
    for (size_t i = 0; i < dTo.size(); ++i)
        dTo[i]->Assign(dFrom[i]);
    for (size_t i = 0; i < iTo.size(); ++i)
        iTo[i]->Assign(iFrom[i]);
    fPhysicalWidth = S.fPhysicalWidth;
    fPhysicalHeight = S.fPhysicalHeight;
    fFeederEnabled = S.fFeederEnabled;
    fAutoFeed = S.fAutoFeed;
    fDuplexEnabled = S.fDuplexEnabled;
    fAcquireFrameEnabled = S.fAcquireFrameEnabled;
    fAcquireFrame = S.fAcquireFrame;
    fFilter = S.fFilter;
    fBufferedTransfer = S.fBufferedTransfer;
    fFileTransfer = S.fFileTransfer;
    fUndefinedImageSize = S.fUndefinedImageSize;
    fAppProductName = S.fAppProductName;
    fAppManufacturer = S.fAppManufacturer;
}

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

const TRSTwainSource* TRSTwainParams::Source(int32_t Index) {
    FillSourceList();
    return Index >= 0 && Index < static_cast<int32_t>(fSources.size()) ? &fSources[static_cast<size_t>(Index)]
                                                                       : nullptr;
}

std::string TRSTwainParams::GetSourceName(int32_t Index) {
    const TRSTwainSource* s = Source(Index);
    return s ? s->ProductName : std::string();
}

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
        size_t best = 0;
        for (size_t i = 0; i < fSources.size(); ++i) {
            const std::string name = UpperCase(Trim(fSources[i].ProductName));
            const size_t l = std::min(name.size(), u.size());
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

void TRSTwainParams::SetSelectedSource(int32_t Value) {
    if (OnSelect)
        OnSelect();
    if (Value == fSelectedSource)
        return;
    fSelectedSource = Value;
    fCapabilitiesValid = false;
    EnsureCapabilities();
}

bool TRSTwainParams::GetFromScanner() {
    fCapabilitiesValid = true;
    if (!Source(fSelectedSource)) {
        LastError = 1;
        LastErrorStr = "Source not found";
        return false;
    }
    // Asked through the engine's negotiation, as a run asks: what the source answers comes
    // through the standard's containers (lengths and resolutions as 16.16 fixed-point values).
    TRSTwainRunSettings& run = RunSettings();
    run.LastError = 0;
    run.LastErrorStr.clear();
    if (!run.GetFromScanner(&fShared)) {
        LastError = run.LastError ? run.LastError : 1;
        LastErrorStr = !run.LastErrorStr.empty()              ? run.LastErrorStr
                       : GetGlobalSettings()->IsInsideTwain() ? "Another acquisition is in progress"
                                                              : "The source could not be opened";
        return false;
    }
    const TRSTWSourceCaps& c = run.Caps;
    const std::pair<TRSList*, const TRSList*> lists[] = {
        {&fXResolution, &c.fXResolution}, {&fYResolution, &c.fYResolution}, {&fContrast, &c.fContrast},
        {&fBrightness, &c.fBrightness},   {&fThreshold, &c.fThreshold},     {&fRotation, &c.fRotation},
        {&fPixelType, &c.fPixelType},     {&fBitDepth, &c.fBitDepth},       {&fOrientation, &c.fOrientation},
    };
    for (const auto& [to, from] : lists) {
        to->Assign(from);
        ClearChanges(*to);
    }
    fPhysicalWidth = c.fPhysicalWidth;
    fPhysicalHeight = c.fPhysicalHeight;
    fFeederEnabled = c.fFeederEnabled;
    fAutoFeed = c.fAutoFeed;
    fDuplexEnabled = c.fDuplexEnabled;
    fDuplexSupported = c.fDuplexSupported;
    fFeederLoaded = c.fFeederLoaded;
    fPaperDetectable = c.fPaperDetectable;
    // The frame is read only where the user asked for one; else it stays as set.
    if (fAcquireFrameEnabled)
        fAcquireFrame = c.fAcquireFrame;
    return true;
}

void TRSTwainParams::EnsureCapabilities() {
    if (!fCapabilitiesValid)
        GetFromScanner();
}

double TRSTwainParams::AcquireFrame(int32_t Index) {
    EnsureCapabilities();
    switch (Index) {
    case 0:
        return fAcquireFrame.Left;
    case 1:
        return fAcquireFrame.Top;
    case 2:
        return fAcquireFrame.Right;
    case 3:
        return fAcquireFrame.Bottom;
    default:
        return 0;
    }
}

void TRSTwainParams::SetAcquireFrame(int32_t Index, double Value) {
    EnsureCapabilities();
    double* edge[4] = {&fAcquireFrame.Left, &fAcquireFrame.Top, &fAcquireFrame.Right, &fAcquireFrame.Bottom};
    if (Index >= 0 && Index < 4)
        *edge[Index] = Value;
}

TRSScanSettings TRSTwainParams::SettingsToSend() {
    using enum TRSAcquirePixelType;
    TRSScanSettings s;
    if (!fPixelType.Changed().Empty() || !fBitDepth.Changed().Empty()) {
        const int32_t p = std::min(fPixelType.CurrentValue(), 2);
        const int32_t d = fBitDepth.CurrentValue();
        s.PixelType = p == 0   ? rsapMonochrome
                      : p == 1 ? (d == 16 ? rsap16BitGrayScale : rsap8BitGrayScale)
                               : (d == 16 || d == 48 ? rsapFullColor16 : rsapFullColor);
    }
    if (!fXResolution.Changed().Empty())
        s.XResolution = fXResolution.CurrentValue();
    if (!fYResolution.Changed().Empty())
        s.YResolution = fYResolution.CurrentValue();
    if (!fBrightness.Changed().Empty())
        s.Brightness = fBrightness.CurrentValue();
    if (!fContrast.Changed().Empty())
        s.Contrast = fContrast.CurrentValue();
    if (!fThreshold.Changed().Empty())
        s.Threshold = fThreshold.CurrentValue();
    s.FeederEnabled = fFeederEnabled;
    s.DuplexEnabled = fDuplexSupported && fDuplexEnabled;
    s.AcquireFrameEnabled = fAcquireFrameEnabled;
    s.AcquireFrame = fAcquireFrame;
    return s;
}

TRSTwainRunSettings& TRSTwainParams::RunSettings() {
    TRSTwainRunSettings& r = fRun;
    r.Sources.clear();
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
    r.LogFile = fLogFile;
    TRSTWSourceCaps& c = r.Caps;
    const std::pair<TRSList*, TRSList*> lists[] = {
        {&fXResolution, &c.fXResolution}, {&fYResolution, &c.fYResolution}, {&fContrast, &c.fContrast},
        {&fBrightness, &c.fBrightness},   {&fThreshold, &c.fThreshold},     {&fRotation, &c.fRotation},
        {&fPixelType, &c.fPixelType},     {&fBitDepth, &c.fBitDepth},       {&fOrientation, &c.fOrientation},
    };
    for (const auto& [from, to] : lists) {
        to->Assign(from);
        to->SetChanged(from->Changed());
    }
    c.fFeederEnabled = fFeederEnabled;
    c.fAutoFeed = fAutoFeed;
    c.fDuplexEnabled = fDuplexEnabled;
    c.fDuplexSupported = fDuplexSupported;
    c.fAcquireFrameEnabled = fAcquireFrameEnabled;
    c.fAcquireFrame = fAcquireFrame;
    c.fFilter = static_cast<uint8_t>(fFilter);
    c.fPhysicalWidth = fPhysicalWidth;
    c.fPhysicalHeight = fPhysicalHeight;
    return r;
}

bool TRSTwainParams::Acquire(TRSBitmap* Bitmap, bool Multi, bool NativePixelFormat,
                             const TRSProgressEvent& OnProgress, const bool* Aborting, TObject* IOParams,
                             const TRSMultiCallBack& OnGetImage) {
    EnsureCapabilities();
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
    TProgressRec progress;
    progress.Aborting = &aborting;
    // The caller's flag is read through a flag of the run's own, which the engine may raise.
    progress.OnProgress = [&](TObject* Sender, int32_t Per) {
        if (OnProgress)
            OnProgress(Sender, Per);
        aborting = aborting || (Aborting && *Aborting);
    };
    aborting = Aborting && *Aborting;
    TRSBitmap page;
    auto* params = dynamic_cast<TIOParams*>(IOParams);
    TIOParams pageParams;
    const bool ok = RSTW_Acquire(Multi ? nullptr : &page, Multi, run, NativePixelFormat, &fShared, &progress,
                                 Multi ? params : &pageParams,
                                 [&](TRSBitmap* B, TObject*& Params, int32_t DpiX, int32_t DpiY) {
                                     if (OnGetImage)
                                         OnGetImage(B, Params, DpiX, DpiY);
                                     aborting = aborting || (Aborting && *Aborting);
                                 });
    fSourceSettings = run.SourceSettings;
    if (ok && !Multi) {
        // The caller's bitmap takes the page only when it came whole.
        Bitmap->Swap(&page);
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
