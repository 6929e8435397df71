// The acquisition front end over the attached interfaces.
#include "rsacquireparams.h"

#include <cmath>

#include "dialogs.h"
#include "rsxbitmaps.h"
#include "stringlist.h"

namespace rs {

namespace {

// Offers TWAIN, WIA and DCIM sources as one set and sends selection, acquisition and settings to
// whichever interface is current. The attached interface objects are borrowed, and their OnSelect
// hooks keep fSelectedSourceApi in step when a source is chosen on them directly. A source travels
// as an interface plus an index, or as a device string that holds both, and the string forms end
// in SetSource. Scanner settings pass through Twain(), which is null unless TWAIN is current, so
// getters then return a fixed fallback and setters do nothing.
const char kSourceNotFound[] = "Source not found";

// A function-local static is constructed on first use, so a dialog can be installed whatever the
// order of static initialisation. The returned reference serves both for installing and for
// calling it.
TRSAcquireSourceDialog& SourceDialog() {
    static TRSAcquireSourceDialog dialog;
    return dialog;
}

// Does not check the index; callers pass one that is below the source count or was just returned
// by a name search or by SelectedSource.
TRSAcquireSource DcimSource(TRSDcimAcquire& Dcim, int32_t Index) {
    const TRSPortableDevicesSource s = Dcim.Sources(Index);
    return MakeDcimAcquireSource(Index, s.Name, s.IsDrive);
}

// An empty set means no restriction, so it includes every interface.
bool Includes(const TRSAcquireApis& Apis, TRSAcquireApi Api) {
    return Apis.Empty() || Apis.Contains(Api);
}

// A null device record, as for an index that is not listed, gives the empty source, whose
// interface is rsaNone.
TRSAcquireSource WiaSource(TRSWia& Wia, int32_t Index) {
    const TRSWiaDeviceInfo* d = Wia.DevicesInfo(Index);
    return d ? MakeWiaAcquireSource(Index, d->Name, d->DeviceType == TRSWiaDeviceType::rswScanner)
             : TRSAcquireSource{};
}

TRSAcquireSource TwainSource(TRSTwainParams& Twain, int32_t Index) {
    return Index >= 0 && Index < Twain.SourceCount()
               ? MakeTwainAcquireSource(Index, Twain.GetSourceName(Index))
               : TRSAcquireSource{};
}

// Truncation toward zero clamped to the integers (a width in pixels).
int32_t TruncPixels(double V) {
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined, and infinities and NaN become 0. For example 637.5 gives 637 and -2.7 gives -2.
    return std::isfinite(V) ? static_cast<int32_t>(std::clamp(std::trunc(V), -2147483648.0, 2147483647.0))
                            : 0;
}

} // namespace

void SetAcquireSourceDialog(TRSAcquireSourceDialog Dialog) {
    SourceDialog() = std::move(Dialog);
}

TRSAcquireParams::TRSAcquireParams(TObject* Owner) : fOwner(Owner) {}

// Lists the sources, lets the installed dialog choose one and selects it by its device string.
// Returns false when there is no source, no dialog is installed, the dialog is cancelled or the
// selection fails; only the empty list brings up a message here.
bool TRSAcquireParams::SelectSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue) {
    TStringList list;
    FillListWithSources(list, Apis, false);
    if (list.Count() == 0) {
        MessageDlg("No acquisition devices could be located on your computer.", TMsgDlgType::mtError,
                   {TMsgDlgBtn::mbOK});
        return false;
    }
    if (!SourceDialog())
        return false;
    TRSAcquireSourceDialogArgs args;
    for (int32_t i = 0; i < list.Count(); ++i)
        args.Items.push_back(list[i]);
    // This call can itself make TWAIN's default source the current one when nothing was selected.
    // The string is built by the same helpers as the list entries, so the dialog can find it by
    // plain comparison.
    const TRSAcquireSource now = SelectedSource();
    args.Selected = now.Api == TRSAcquireApi::rsaNone ? std::string() : AcquireSourceToStr(now);
    args.DeviceGlyphHue = DeviceGlyphHue;
    args.Owner = fOwner;
    if (!SourceDialog()(args))
        return false;
    return SetSourceByStr(args.Selected);
}

// The hooks capture this, so they are cleared before the object goes. An attached interface must
// therefore still exist here, or have been detached earlier by attaching nullptr.
TRSAcquireParams::~TRSAcquireParams() {
    if (fWiaParams)
        fWiaParams->OnSelect = nullptr;
    if (fDcimParams)
        fDcimParams->OnSelect = nullptr;
    if (fTwainParams)
        fTwainParams->OnSelect = nullptr;
}

// The old object's hook is cleared first, otherwise it would go on changing the selection of a
// front end it no longer belongs to. Passing nullptr detaches. The TWAIN and DCIM setters follow
// the same pattern.
void TRSAcquireParams::SetAttachedWIAParams(TRSWia* Value) {
    if (fWiaParams)
        fWiaParams->OnSelect = nullptr;
    fWiaParams = Value;
    if (fWiaParams)
        fWiaParams->OnSelect = [this] { fSelectedSourceApi = TRSAcquireApi::rsaWIA; };
}

void TRSAcquireParams::SetAttachedTwainParams(TRSTwainParams* Value) {
    if (fTwainParams)
        fTwainParams->OnSelect = nullptr;
    fTwainParams = Value;
    if (fTwainParams)
        fTwainParams->OnSelect = [this] { fSelectedSourceApi = TRSAcquireApi::rsaTwain; };
}

// Reports TWAIN when nothing has been chosen but a TWAIN source exists. It is const and selects
// nothing, unlike SelectedSource, which makes that default real.
TRSAcquireApi TRSAcquireParams::SelectedSourceApi() const {
    if (fSelectedSourceApi == TRSAcquireApi::rsaNone && fTwainParams && fTwainParams->SourceCount() > 0)
        return TRSAcquireApi::rsaTwain;
    return fSelectedSourceApi;
}

// The gate for the scanner settings below: the result is null when another interface is current,
// or when TWAIN is current but not attached, so each caller tests it.
TRSTwainParams* TRSAcquireParams::Twain() {
    return SelectedSourceApi() == TRSAcquireApi::rsaTwain ? fTwainParams : nullptr;
}

void TRSAcquireParams::SetAttachedDCIMParams(TRSDcimAcquire* Value) {
    if (fDcimParams)
        fDcimParams->OnSelect = nullptr;
    fDcimParams = Value;
    if (fDcimParams)
        fDcimParams->OnSelect = [this](TObject*) { fSelectedSourceApi = TRSAcquireApi::rsaDCIM; };
}

// With nothing chosen yet, the first call turns TWAIN's default source into the actual selection,
// so this getter changes state. It returns the empty source when the current interface is detached
// or has no valid selection.
TRSAcquireSource TRSAcquireParams::SelectedSource() {
    if (fSelectedSourceApi == TRSAcquireApi::rsaNone && fTwainParams && fTwainParams->SourceCount() > 0) {
        fSelectedSourceApi = TRSAcquireApi::rsaTwain;
        fTwainParams->SetSelectedSource(fTwainParams->GetDefaultSource());
    }
    if (fSelectedSourceApi == TRSAcquireApi::rsaTwain && fTwainParams)
        return TwainSource(*fTwainParams, fTwainParams->SelectedSource());
    if (fSelectedSourceApi == TRSAcquireApi::rsaWIA && fWiaParams)
        return WiaSource(*fWiaParams, fWiaParams->ConnectedDeviceIndex());
    if (fSelectedSourceApi == TRSAcquireApi::rsaDCIM && fDcimParams) {
        const int32_t i = fDcimParams->SelectedSource();
        if (i >= 0)
            return DcimSource(*fDcimParams, i);
    }
    return {};
}

// Like its TWAIN and WIA counterparts, it checks the index before touching anything, so a refused
// index leaves the previous selection in place and only sets the error text.
bool TRSAcquireParams::SelectDcim(int32_t Index) {
    if (!fDcimParams || Index < 0 || Index >= fDcimParams->SourceCount()) {
        fLastError = kSourceNotFound;
        return false;
    }
    fDcimParams->SetSelectedSource(Index);
    fSelectedSourceApi = TRSAcquireApi::rsaDCIM;
    return true;
}

bool TRSAcquireParams::SelectTwain(int32_t Index) {
    if (!fTwainParams || Index < 0 || Index >= fTwainParams->SourceCount()) {
        fLastError = kSourceNotFound;
        return false;
    }
    fTwainParams->SetSelectedSource(Index);
    fSelectedSourceApi = TRSAcquireApi::rsaTwain;
    return true;
}

bool TRSAcquireParams::SelectWia(int32_t Index) {
    // The connection is tried only for a listed device, so a refused index keeps the device
    // connected before.
    if (!fWiaParams || !fWiaParams->DevicesInfo(Index) || !fWiaParams->ConnectTo(Index)) {
        fLastError = kSourceNotFound;
        return false;
    }
    fSelectedSourceApi = TRSAcquireApi::rsaWIA;
    return true;
}

// The error is cleared first, so after a successful selection fLastError is empty. An interface
// other than the three handled here counts as a source not found.
bool TRSAcquireParams::SetSource(TRSAcquireApi Api, int32_t Location) {
    fLastError.clear();
    if (Api == TRSAcquireApi::rsaTwain)
        return SelectTwain(Location);
    if (Api == TRSAcquireApi::rsaWIA)
        return SelectWia(Location);
    if (Api == TRSAcquireApi::rsaDCIM)
        return SelectDcim(Location);
    fLastError = kSourceNotFound;
    return false;
}

bool TRSAcquireParams::SetSource(TRSAcquireApi Api, const std::string& Name) {
    fLastError.clear();
    if (Api == TRSAcquireApi::rsaTwain && fTwainParams) {
        if (fTwainParams->SelectSourceByName(Name))
            return true;
        fLastError = kSourceNotFound;
        return false;
    }
    // The name lookup's result goes on unchecked, because SelectWia and SelectDcim refuse an index
    // that is not listed.
    if (Api == TRSAcquireApi::rsaWIA && fWiaParams)
        return SelectWia(fWiaParams->SourceNameToIndex(Name));
    if (Api == TRSAcquireApi::rsaDCIM && fDcimParams)
        return SelectDcim(fDcimParams->SourceNameToIndex(Name));
    fLastError = kSourceNotFound;
    return false;
}

// Accepts a device string or a plain name: what does not parse as the former is searched as the
// latter. If that finds nothing, the empty source's interface is refused by SetSource, which sets
// the error.
bool TRSAcquireParams::SetSourceByStr(const std::string& sRawDeviceStr) {
    TRSAcquireSource s;
    try {
        s = StrToAcquireSource(sRawDeviceStr);
    } catch (const ERSException&) {
        s = FindSourceByName(sRawDeviceStr);
    }
    return SetSource(s.Api, s.Location);
}

// A well-formed device string is parsed without checking that the device is present. A plain name
// is looked up in TWAIN, then WIA, then DCIM, so a name known to two interfaces resolves to the
// earlier one.
TRSAcquireSource TRSAcquireParams::FindSourceByName(const std::string& sName) {
    if (IsRawDeviceString(sName)) {
        try {
            return StrToAcquireSource(sName);
        } catch (const ERSException&) {
            // In form but not a device string (its location is no number): a plain name.
        }
    }
    if (sName.empty())
        return {};
    if (fTwainParams)
        if (const int32_t i = fTwainParams->SourceNameToIndex(sName); i >= 0)
            return TwainSource(*fTwainParams, i);
    if (fWiaParams)
        if (const int32_t i = fWiaParams->SourceNameToIndex(sName); i >= 0)
            return WiaSource(*fWiaParams, i);
    if (fDcimParams)
        if (const int32_t i = fDcimParams->SourceNameToIndex(sName); i >= 0)
            return DcimSource(*fDcimParams, i);
    return {};
}

void TRSAcquireParams::FillListWithSources(TStrings& ssDest, TRSAcquireApis Apis, bool bNameOnly) {
    ssDest.Clear();
    if (Includes(Apis, TRSAcquireApi::rsaTwain) && fTwainParams)
        for (int32_t i = 0; i < fTwainParams->SourceCount(); ++i)
            ssDest.Add(bNameOnly ? fTwainParams->GetSourceName(i)
                                 : AcquireSourceToStr(TwainSource(*fTwainParams, i)));
    // There is no count to go by; the loop ends at the first index for which DevicesInfo returns
    // null.
    if (Includes(Apis, TRSAcquireApi::rsaWIA) && fWiaParams)
        for (int32_t i = 0; const TRSWiaDeviceInfo* d = fWiaParams->DevicesInfo(i); ++i)
            ssDest.Add(bNameOnly ? d->Name : AcquireSourceToStr(WiaSource(*fWiaParams, i)));
    if (Includes(Apis, TRSAcquireApi::rsaDCIM) && fDcimParams)
        for (int32_t i = 0; i < fDcimParams->SourceCount(); ++i)
            ssDest.Add(bNameOnly ? fDcimParams->Sources(i).Name
                                 : AcquireSourceToStr(DcimSource(*fDcimParams, i)));
    // TWAIN alone or WIA alone keeps the interface's own order. Everything else is sorted,
    // including DCIM alone and the empty set that means all, and only if the destination is a
    // TStringList. After sorting, a row number is no longer a source index; a device string still
    // carries its own location.
    const bool one =
        Apis == TRSAcquireApis{TRSAcquireApi::rsaTwain} || Apis == TRSAcquireApis{TRSAcquireApi::rsaWIA};
    if (!one)
        if (auto* list = dynamic_cast<TStringList*>(&ssDest))
            list->Sort();
}

void TRSAcquireParams::Refresh(TRSAcquireApis Apis) {
    if (Includes(Apis, TRSAcquireApi::rsaTwain) && fTwainParams)
        fTwainParams->SetDefaultParams();
    if (Includes(Apis, TRSAcquireApi::rsaWIA) && fWiaParams)
        fWiaParams->Refresh();
    if (Includes(Apis, TRSAcquireApi::rsaDCIM) && fDcimParams)
        fDcimParams->Refresh();
}

// Sets the flag that a running transfer watches: TWAIN receives its address and the WIA progress
// handler reads it. DCIM keeps its own flag, so the value is passed on to it.
void TRSAcquireParams::SetAborting(bool Value) {
    fAborting = Value;
    if (fDcimParams)
        fDcimParams->SetAborting(Value);
}

// Common path of both Acquire overloads: a single image goes to DestBitmap, a batch is delivered
// through OnGetImage. It returns false when the current interface is not attached.
bool TRSAcquireParams::DoAcquire(bool Multiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                                 const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress,
                                 bool NativePixelFormat) {
    // Cleared at the start, so an abort requested before this call does not stop the new transfer
    // through this flag.
    fAborting = false;
    // Uses the method and not the field, so an acquisition without an earlier selection goes to
    // TWAIN when it has a source. The branches below can read the field, since the method differs
    // from it only in that case.
    if (SelectedSourceApi() == TRSAcquireApi::rsaTwain && fTwainParams) {
        const bool ok = fTwainParams->Acquire(DestBitmap, Multiple, NativePixelFormat, OnProgress, &fAborting,
                                              DestIOParams, OnGetImage);
        fLastError = ok ? std::string() : fTwainParams->LastErrorStr;
        return ok;
    }
    if (fSelectedSourceApi == TRSAcquireApi::rsaWIA && fWiaParams)
        return AcquireWia(Multiple, DestBitmap, DestIOParams, OnGetImage, OnProgress);
    if (fSelectedSourceApi == TRSAcquireApi::rsaDCIM && fDcimParams)
        return fDcimParams->AcquireEx(Multiple, DestBitmap, DestIOParams, OnGetImage, "", false, OnProgress);
    return false;
}

// A camera has no feeder: a batch transfers the first image item as one page, as a device
// whose feeder is not selected does.
bool TRSAcquireParams::AcquireWia(bool Multiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                                  const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress) {
    TRSWia& w = *fWiaParams;
    // The dialog is shown only when enabled. If it returns false, the acquisition ends before the
    // transfer is set up.
    if (fWIAVisibleDialog && !w.ShowAcquireDialog(true)) {
        fLastError = w.LastError();
        return false;
    }
    // Stands in as the working bitmap when the caller gives none, as in a batch. It must outlive
    // the transfer, and the pointer to it is cleared before it goes out of scope.
    TRSBitmap temporary;
    w.ProcessingBitmap = DestBitmap ? DestBitmap : &temporary;
    w.PageParams = DestIOParams;
    w.OnGetPage = OnGetImage;
    // The handler holds a reference to this call's OnProgress, so it must not stay installed after
    // the return. It answers false once an abort is requested, and does so even without a progress
    // callback.
    w.OnProgress = [this, &OnProgress](int32_t Percent) {
        if (OnProgress)
            OnProgress(fOwner, Percent);
        return !fAborting;
    };
    const bool ok = w.Transfer(nullptr, Multiple);
    // The WIA object outlives this call, so pointers to the caller's bitmap and parameters and to
    // the local bitmap are taken back.
    w.ProcessingBitmap = nullptr;
    w.PageParams = nullptr;
    w.OnGetPage = nullptr;
    w.OnProgress = nullptr;
    fLastError = ok ? std::string() : w.LastError();
    return ok;
}

bool TRSAcquireParams::Acquire(TRSBitmap* DestBitmap, TObject* DestIOParams,
                               const TRSProgressEvent& OnProgress, bool NativePixelFormat) {
    return DoAcquire(false, DestBitmap, DestIOParams, nullptr, OnProgress, NativePixelFormat);
}

// Passes no destination bitmap or parameters; each image reaches the caller through OnGetImage.
bool TRSAcquireParams::Acquire(const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress,
                               bool NativePixelFormat) {
    return DoAcquire(true, nullptr, nullptr, OnGetImage, OnProgress, NativePixelFormat);
}

// Compares against the lists the scanner reports: pixel type 0 for monochrome, 1 for grey, 2 for
// colour. The 16-bit kinds also need a matching depth, which for colour is 16 or 48 depending on
// how the source counts bits. The 8-bit kinds are judged by pixel type alone.
bool TRSAcquireParams::IsPixelTypeSupported(TRSAcquirePixelType PixelType) {
    using enum TRSAcquirePixelType;
    TRSTwainParams* t = Twain();
    if (!t || PixelType == rsapOther)
        return PixelType == rsapOther; // the camera folders take pictures as they are stored
    const bool perChannel = BitDepthIsPerChannel();
    const auto hasType = [&](int32_t P) { return t->PixelType().IndexOf(P) >= 0; };
    const auto hasDepth = [&](int32_t D) { return t->BitDepth().IndexOf(D) >= 0; };
    switch (PixelType) {
    case rsapMonochrome:
        return hasType(0);
    case rsap8BitGrayScale:
        return hasType(1);
    case rsap16BitGrayScale:
        return hasType(1) && hasDepth(16);
    case rsapFullColor:
        return hasType(2);
    case rsapFullColor16:
        return hasType(2) && hasDepth(perChannel ? 16 : 48);
    default:
        return false;
    }
}

// Tells whether the source counts bits per channel or per whole pixel, judged by the last depth in
// its list. A list of 8, 16 gives true; 8, 24 gives false, because 24 is three channels of 8. An
// empty list or no scanner gives true.
bool TRSAcquireParams::BitDepthIsPerChannel() {
    TRSTwainParams* t = Twain();
    if (!t || t->BitDepth().Count() == 0)
        return true;
    const int32_t last = t->BitDepth()[t->BitDepth().Count() - 1];
    return last != 24 && last != 48;
}

// The WIA setting is kept in this object and read by AcquireWia, while the TWAIN one lives in the
// scanner parameters. For any other interface the getter gives false and the setter does nothing.
bool TRSAcquireParams::VisibleDialog() {
    if (SelectedSourceApi() == TRSAcquireApi::rsaWIA)
        return fWIAVisibleDialog;
    TRSTwainParams* t = Twain();
    return t && t->VisibleDialog();
}
void TRSAcquireParams::SetVisibleDialog(bool Value) {
    if (SelectedSourceApi() == TRSAcquireApi::rsaWIA)
        fWIAVisibleDialog = Value;
    else if (TRSTwainParams* t = Twain())
        t->SetVisibleDialog(Value);
}

// A list setting of the scanners: its current value, written into the current value.
#define RS_ACQUIRE_LIST_SETTING(Name)                                                                        \
    double TRSAcquireParams::Name() {                                                                        \
        TRSTwainParams* t = Twain();                                                                         \
        return t ? t->Name().CurrentValue() : 0;                                                             \
    }                                                                                                        \
    void TRSAcquireParams::Set##Name(double Value) {                                                         \
        if (TRSTwainParams* t = Twain())                                                                     \
            t->Name().SetCurrentValue(Value);                                                                \
    }
// Each line defines a getter and a setter that reach the TWAIN list of the same name. Without a
// current scanner the getter gives 0, which makes the pixel sizes computed from the resolutions 0
// as well.
RS_ACQUIRE_LIST_SETTING(XResolution)
RS_ACQUIRE_LIST_SETTING(YResolution)
RS_ACQUIRE_LIST_SETTING(Contrast)
RS_ACQUIRE_LIST_SETTING(Brightness)
RS_ACQUIRE_LIST_SETTING(Threshold)
#undef RS_ACQUIRE_LIST_SETTING

TRSAcquireRotation TRSAcquireParams::Rotation() {
    TRSTwainParams* t = Twain();
    if (!t)
        return TRSAcquireRotation::rsarNone;
    // The angle is cut to whole degrees, and a negative angle counts as its positive equivalent:
    // -90 and 270 both give rsar270CW. An angle that is no quarter turn reads as no rotation.
    switch (TruncPixels(t->Rotation().CurrentValue())) {
    case 90:
    case -270:
        return TRSAcquireRotation::rsar90CW;
    case 270:
    case -90:
        return TRSAcquireRotation::rsar270CW;
    case 180:
    case -180:
        return TRSAcquireRotation::rsar180CW;
    default:
        return TRSAcquireRotation::rsarNone;
    }
}
void TRSAcquireParams::SetRotation(TRSAcquireRotation Value) {
    // The enum's numeric value is used as a count of quarter turns, so its order matters: value 1
    // writes 90.0 and value 3 writes 270.0.
    if (TRSTwainParams* t = Twain())
        t->Rotation().SetCurrentValue(90.0 * static_cast<int32_t>(Value));
}

TRSAcquireOrientation TRSAcquireParams::Orientation() {
    TRSTwainParams* t = Twain();
    switch (t ? t->Orientation().CurrentValue() : 0) {
    case 1:
        return TRSAcquireOrientation::rsaoRotate90;
    case 2:
        return TRSAcquireOrientation::rsaoRotate180;
    case 3:
        return TRSAcquireOrientation::rsaoLandscape;
    default:
        return TRSAcquireOrientation::rsaoPortrait;
    }
}
void TRSAcquireParams::SetOrientation(TRSAcquireOrientation Value) {
    // Indexed by the enum's value and the inverse of the switch in Orientation: value 1,
    // landscape, writes code 3, which reads back as rsaoLandscape. The mask at the use keeps the
    // index within the four entries.
    static const int32_t kCodes[] = {0, 3, 1, 2}; // portrait, landscape, 90, 180
    if (TRSTwainParams* t = Twain())
        t->Orientation().SetCurrentValue(kCodes[static_cast<int32_t>(Value) & 3]);
}

// Combines pixel type and bit depth into one kind. Colour with depth 8 is rsapFullColor when bits
// are counted per channel, and with depth 24 when counted per pixel. Monochrome ignores the depth;
// a pair that fits no kind, such as grey with depth 4, gives rsapOther. Without a scanner the
// answer is rsapFullColor.
TRSAcquirePixelType TRSAcquireParams::PixelType() {
    using enum TRSAcquirePixelType;
    TRSTwainParams* t = Twain();
    if (!t)
        return rsapFullColor;
    const bool perChannel = BitDepthIsPerChannel();
    const int32_t p = t->PixelType().CurrentValue(), d = t->BitDepth().CurrentValue();
    if (p == 0)
        return rsapMonochrome;
    if (p == 1 && d == 8)
        return rsap8BitGrayScale;
    if (p == 1 && d == 16)
        return rsap16BitGrayScale;
    if (p == 2 && ((perChannel && d == 8) || (!perChannel && d == 24)))
        return rsapFullColor;
    if (p == 2 && ((perChannel && d == 16) || (!perChannel && d == 48)))
        return rsapFullColor16;
    return rsapOther;
}
void TRSAcquireParams::SetPixelType(TRSAcquirePixelType Value) {
    using enum TRSAcquirePixelType;
    TRSTwainParams* t = Twain();
    if (!t || Value == rsapOther)
        return;
    const bool perChannel = BitDepthIsPerChannel();
    // Colour is the starting point, so the two colour cases set only the depth. A depth of 0 means
    // leave it alone, which is what monochrome does.
    int32_t p = 2, d = 0;
    switch (Value) {
    case rsapMonochrome:
        p = 0;
        break;
    case rsap8BitGrayScale:
        p = 1, d = 8;
        break;
    case rsap16BitGrayScale:
        p = 1, d = 16;
        break;
    case rsapFullColor:
        d = perChannel ? 8 : 24;
        break;
    default:
        d = perChannel ? 16 : 48;
        break;
    }
    t->PixelType().SetCurrentValue(p);
    // The depth only where the source offers it.
    if (d != 0 && t->BitDepth().IndexOf(d) >= 0)
        t->BitDepth().SetCurrentValue(d);
}

// Returns the depth in the source's own counting, so the same colour mode may read as 8 on one
// scanner and 24 on another. Without a scanner it is 8.
int32_t TRSAcquireParams::BitDepth() {
    TRSTwainParams* t = Twain();
    return t ? t->BitDepth().CurrentValue() : 8;
}
void TRSAcquireParams::SetBitDepth(int32_t Value) {
    if (TRSTwainParams* t = Twain())
        t->BitDepth().SetCurrentValue(Value);
}

bool TRSAcquireParams::FeederEnabled() {
    TRSTwainParams* t = Twain();
    return t && t->FeederEnabled();
}
void TRSAcquireParams::SetFeederEnabled(bool Value) {
    if (TRSTwainParams* t = Twain())
        t->SetFeederEnabled(Value);
}
bool TRSAcquireParams::AutoFeed() {
    TRSTwainParams* t = Twain();
    return t && t->AutoFeed();
}
void TRSAcquireParams::SetAutoFeed(bool Value) {
    if (TRSTwainParams* t = Twain())
        t->SetAutoFeed(Value);
}
bool TRSAcquireParams::DuplexEnabled() {
    TRSTwainParams* t = Twain();
    return t && t->DuplexEnabled();
}
void TRSAcquireParams::SetDuplexEnabled(bool Value) {
    fDuplex = Value;
    if (TRSTwainParams* t = Twain())
        t->SetDuplexEnabled(Value);
}
bool TRSAcquireParams::FeederLoaded() {
    TRSTwainParams* t = Twain();
    return t && t->FeederLoaded();
}
bool TRSAcquireParams::PaperDetectable() {
    TRSTwainParams* t = Twain();
    return t && t->PaperDetectable();
}
bool TRSAcquireParams::DuplexSupported() {
    TRSTwainParams* t = Twain();
    return t && t->DuplexSupported();
}
// The fallback differs from the other switches: without a current scanner the frame counts as
// enabled.
bool TRSAcquireParams::AcquireFrameEnabled() {
    TRSTwainParams* t = Twain();
    return !t || t->AcquireFrameEnabled();
}
void TRSAcquireParams::SetAcquireFrameEnabled(bool Value) {
    if (TRSTwainParams* t = Twain())
        t->SetAcquireFrameEnabled(Value);
}
double TRSAcquireParams::AcquireFrame(int32_t Index) {
    TRSTwainParams* t = Twain();
    return t ? t->AcquireFrame(Index) : 0;
}
void TRSAcquireParams::SetAcquireFrame(int32_t Index, double Value) {
    if (TRSTwainParams* t = Twain())
        t->SetAcquireFrame(Index, Value);
}
double TRSAcquireParams::PhysicalWidth() {
    TRSTwainParams* t = Twain();
    return t ? t->PhysicalWidth() : 0;
}
double TRSAcquireParams::PhysicalHeight() {
    TRSTwainParams* t = Twain();
    return t ? t->PhysicalHeight() : 0;
}
// Resolution times physical width, truncated: 75 x 8.5 is 637.5 and gives 637. This yields pixels
// only while the resolution is per the same unit in which the width is measured. The height works
// the same way.
int32_t TRSAcquireParams::PhysicalWidthPixels() {
    return TruncPixels(XResolution() * PhysicalWidth());
}
int32_t TRSAcquireParams::PhysicalHeightPixels() {
    return TruncPixels(YResolution() * PhysicalHeight());
}

} // namespace rs
