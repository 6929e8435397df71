// The acquisition front end over the attached interfaces.
#include "rsacquireparams.h"

#include "stringlist.h"

namespace rs {

namespace {

const char kSourceNotFound[] = "Source not found";

TRSAcquireSource DcimSource(TRSDcimAcquire& Dcim, int32_t Index) {
    const TRSPortableDevicesSource s = Dcim.Sources(Index);
    return MakeDcimAcquireSource(Index, s.Name, s.IsDrive);
}

bool Includes(const TRSAcquireApis& Apis, TRSAcquireApi Api) {
    return Apis.Empty() || Apis.Contains(Api);
}

} // namespace

TRSAcquireParams::TRSAcquireParams(TObject* Owner) : fOwner(Owner) {}

TRSAcquireParams::~TRSAcquireParams() {
    if (fDcimParams)
        fDcimParams->OnSelect = nullptr;
}

void TRSAcquireParams::SetAttachedDCIMParams(TRSDcimAcquire* Value) {
    if (fDcimParams)
        fDcimParams->OnSelect = nullptr;
    fDcimParams = Value;
    if (fDcimParams)
        fDcimParams->OnSelect = [this](TObject*) { fSelectedSourceApi = TRSAcquireApi::rsaDCIM; };
}

TRSAcquireSource TRSAcquireParams::SelectedSource() {
    if (fSelectedSourceApi == TRSAcquireApi::rsaDCIM && fDcimParams) {
        const int32_t i = fDcimParams->SelectedSource();
        if (i >= 0)
            return DcimSource(*fDcimParams, i);
    }
    return {};
}

bool TRSAcquireParams::SelectDcim(int32_t Index) {
    if (!fDcimParams || Index < 0 || Index >= fDcimParams->SourceCount()) {
        fLastError = kSourceNotFound;
        return false;
    }
    fDcimParams->SetSelectedSource(Index);
    fSelectedSourceApi = TRSAcquireApi::rsaDCIM;
    return true;
}

bool TRSAcquireParams::SetSource(TRSAcquireApi Api, int32_t Location) {
    fLastError.clear();
    if (Api == TRSAcquireApi::rsaDCIM)
        return SelectDcim(Location);
    fLastError = kSourceNotFound;
    return false;
}

bool TRSAcquireParams::SetSource(TRSAcquireApi Api, const std::string& Name) {
    fLastError.clear();
    if (Api == TRSAcquireApi::rsaDCIM && fDcimParams)
        return SelectDcim(fDcimParams->SourceNameToIndex(Name));
    fLastError = kSourceNotFound;
    return false;
}

bool TRSAcquireParams::SetSourceByStr(const std::string& sRawDeviceStr) {
    TRSAcquireSource s;
    try {
        s = StrToAcquireSource(sRawDeviceStr);
    } catch (const ERSException&) {
        s = FindSourceByName(sRawDeviceStr);
    }
    return SetSource(s.Api, s.Location);
}

TRSAcquireSource TRSAcquireParams::FindSourceByName(const std::string& sName) {
    if (IsRawDeviceString(sName)) {
        try {
            return StrToAcquireSource(sName);
        } catch (const ERSException&) {
            // In form but not a device string (its location is no number): a plain name.
        }
    }
    if (sName.empty() || !fDcimParams)
        return {};
    const int32_t i = fDcimParams->SourceNameToIndex(sName);
    if (i < 0)
        return {};
    return DcimSource(*fDcimParams, i);
}

void TRSAcquireParams::FillListWithSources(TStrings& ssDest, TRSAcquireApis Apis, bool bNameOnly) {
    ssDest.Clear();
    if (Includes(Apis, TRSAcquireApi::rsaDCIM) && fDcimParams)
        for (int32_t i = 0; i < fDcimParams->SourceCount(); ++i)
            ssDest.Add(bNameOnly ? fDcimParams->Sources(i).Name
                                 : AcquireSourceToStr(DcimSource(*fDcimParams, i)));
    const bool one =
        Apis == TRSAcquireApis{TRSAcquireApi::rsaTwain} || Apis == TRSAcquireApis{TRSAcquireApi::rsaWIA};
    if (!one)
        if (auto* list = dynamic_cast<TStringList*>(&ssDest))
            list->Sort();
}

void TRSAcquireParams::Refresh(TRSAcquireApis Apis) {
    if (Includes(Apis, TRSAcquireApi::rsaDCIM) && fDcimParams)
        fDcimParams->Refresh();
}

void TRSAcquireParams::SetAborting(bool Value) {
    fAborting = Value;
    if (fDcimParams)
        fDcimParams->SetAborting(Value);
}

bool TRSAcquireParams::DoAcquire(bool Multiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                                 const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress) {
    fAborting = false;
    if (fSelectedSourceApi == TRSAcquireApi::rsaDCIM && fDcimParams)
        return fDcimParams->AcquireEx(Multiple, DestBitmap, DestIOParams, OnGetImage, "", false, OnProgress);
    return false;
}

bool TRSAcquireParams::Acquire(TRSBitmap* DestBitmap, TObject* DestIOParams,
                               const TRSProgressEvent& OnProgress, bool /*NativePixelFormat*/) {
    return DoAcquire(false, DestBitmap, DestIOParams, nullptr, OnProgress);
}

bool TRSAcquireParams::Acquire(const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress,
                               bool /*NativePixelFormat*/) {
    return DoAcquire(true, nullptr, nullptr, OnGetImage, OnProgress);
}

bool TRSAcquireParams::IsPixelTypeSupported(TRSAcquirePixelType PixelType) const {
    // The camera folders take pictures as they are stored.
    return PixelType == TRSAcquirePixelType::rsapOther;
}

} // namespace rs
