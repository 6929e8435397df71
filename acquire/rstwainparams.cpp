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

// The engine's scale [From, To] laid over the device option's range, both ways.
double ToScale(const TScanOption& O, double V, double From, double To) {
    return O.Max > O.Min ? From + (V - O.Min) * (To - From) / (O.Max - O.Min) : From;
}

template <typename L> void ClearChanges(L& List) {
    List.SetChanged({});
}

// A device option's range or list of numbers into List, with its value as the current one.
void ReadNumbers(TScanner& D, const TScanOption& O, TRSDoubleList& List) {
    List.Clear();
    if (O.Index < 0)
        return;
    if (O.Constraint == TScanConstraint::scRange) {
        List.SetRangeMin(O.Min);
        List.SetRangeMax(O.Max);
        List.SetRangeStep(O.Quant);
    } else
        for (double v : O.Numbers)
            List.Add(v);
    double now = 0;
    if (D.GetNumber(O.Name, now) == TScanStatus::tsGood)
        List.SetCurrentValue(now);
}

// Brightness, contrast or threshold: the range is the engine's, the value placed on it.
void ReadScaled(TScanner& D, const std::string& Name, TRSDoubleList& List, double From, double To) {
    List.Clear();
    const TScanOption o = D.FindOption(Name);
    if (o.Index < 0 || o.Constraint != TScanConstraint::scRange)
        return;
    List.SetRangeMin(From);
    List.SetRangeMax(To);
    List.SetRangeStep(1);
    double now = 0;
    if (D.GetNumber(Name, now) == TScanStatus::tsGood)
        List.SetCurrentValue(ToScale(o, now, From, To));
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

void TRSTwainParams::ReadCapabilities(TRSScanner& Scanner) {
    TScanner& d = *Scanner.Device();
    TScanOption res = d.FindOption("x-resolution");
    if (res.Index < 0 || !res.Active)
        res = d.FindOption("resolution");
    ReadNumbers(d, res, fXResolution);
    const TScanOption yres = d.FindOption("y-resolution");
    ReadNumbers(d, yres.Index >= 0 && yres.Active ? yres : res, fYResolution);
    ReadScaled(d, "brightness", fBrightness, -1000, 1000);
    ReadScaled(d, "contrast", fContrast, -1000, 1000);
    ReadScaled(d, "threshold", fThreshold, 0, 255);
    fRotation.Clear();
    // Pixel types from the modes (grey at depth 1 is black and white), depths as offered.
    const TScanOption mode = d.FindOption("mode");
    const TScanOption depth = d.FindOption("depth");
    fBitDepth.Clear();
    for (double v : depth.Numbers)
        fBitDepth.Add(static_cast<int32_t>(v));
    double depthNow = 8;
    if (depth.Index >= 0)
        d.GetNumber("depth", depthNow);
    fBitDepth.SetCurrentValue(static_cast<int32_t>(depthNow));
    const bool bw = std::find(depth.Numbers.begin(), depth.Numbers.end(), 1.0) != depth.Numbers.end();
    fPixelType.Clear();
    const auto addType = [&](int32_t T) {
        if (fPixelType.IndexOf(T) < 0)
            fPixelType.Add(T);
    };
    for (const std::string& m : mode.Texts) {
        if (ScanTextHolds(m, "LINEART", "BINARY"))
            addType(0);
        else if (ScanTextHolds(m, "GRAY", "GREY")) {
            if (bw)
                addType(0);
            addType(1);
        } else if (ScanTextHolds(m, "COLOR", "COLOUR"))
            addType(2);
    }
    std::string modeNow;
    d.GetText("mode", modeNow);
    fPixelType.SetCurrentValue(ScanTextHolds(modeNow, "COLOR", "COLOUR")                      ? 2
                               : ScanTextHolds(modeNow, "LINEART", "BINARY") || depthNow == 1 ? 0
                                                                                              : 1);
    fOrientation.Clear();
    fOrientation.Add(0);
    fPhysicalWidth = Scanner.PhysicalWidth();
    fPhysicalHeight = Scanner.PhysicalHeight();
    const TScanOption src = d.FindOption("source");
    std::string srcNow;
    d.GetText("source", srcNow);
    fFeederEnabled = ScanTextHolds(srcNow, "ADF", "FEEDER");
    fDuplexEnabled = ScanTextHolds(srcNow, "DUPLEX");
    fDuplexSupported = std::any_of(src.Texts.begin(), src.Texts.end(),
                                   [](const std::string& t) { return ScanTextHolds(t, "DUPLEX"); });
    fFeederLoaded = false;
    fPaperDetectable = false;
    const char* corner[4] = {"tl-x", "tl-y", "br-x", "br-y"};
    double* edge[4] = {&fAcquireFrame.Left, &fAcquireFrame.Top, &fAcquireFrame.Right, &fAcquireFrame.Bottom};
    // The frame is read only where the user asked for one; else it stays as set.
    for (int i = 0; i < 4 && fAcquireFrameEnabled; ++i) {
        const TScanOption o = d.FindOption(corner[i]);
        double mm = 0;
        if (o.Unit == TScanOptionUnit::souMM && d.GetNumber(corner[i], mm) == TScanStatus::tsGood)
            *edge[i] = mm / 25.4;
    }
    for (TRSDoubleList* l : DoubleLists())
        ClearChanges(*l);
    for (TRSIntegerList* l : IntegerLists())
        ClearChanges(*l);
}

bool TRSTwainParams::GetFromScanner() {
    fCapabilitiesValid = true;
    const TRSTwainSource* s = Source(fSelectedSource);
    TRSScanner scanner;
    if (!s || !scanner.Open(s->DeviceName)) {
        LastError = 1;
        LastErrorStr = s ? scanner.LastErrorStr() : "Source not found";
        return false;
    }
    ReadCapabilities(scanner);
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
