#pragma once
// The acquisition front end: one list of the sources of every interface, the selection of one
// by index, name or device string, and the acquisition of one image or a batch from it.
//
// The interfaces are the scanner engine, the device interface and the camera folders. Only
// the camera folders are attached here so far: the other two list no source, cannot be
// selected and acquire nothing.
#include <cstdint>
#include <string>

#include "rsacquire.h"
#include "rsdcimacquire.h"

namespace rs {

class TStrings;

class TRSAcquireParams : public TObject {
  public:
    explicit TRSAcquireParams(TObject* Owner = nullptr);
    ~TRSAcquireParams() override;
    TRSAcquireParams(const TRSAcquireParams&) = delete;
    TRSAcquireParams& operator=(const TRSAcquireParams&) = delete;

    TObject* Owner() const { return fOwner; }
    // The camera folders (owned by the caller); selecting one of their sources directly makes
    // them the selected interface.
    TRSDcimAcquire* AttachedDCIMParams() const { return fDcimParams; }
    void SetAttachedDCIMParams(TRSDcimAcquire* Value);

    TRSAcquireApi SelectedSourceApi() const { return fSelectedSourceApi; }
    void RS_SetSelectedSourceApi(TRSAcquireApi Api) { fSelectedSourceApi = Api; }
    TRSAcquireSource SelectedSource();

    // By index in the interface's list, or by name. False, with LastError "Source not found",
    // for an index outside the list or a name no source has; the selection is then unchanged.
    bool SetSource(TRSAcquireApi Api, int32_t Location);
    bool SetSource(TRSAcquireApi Api, const std::string& Name);
    // A device string, or else a source's plain name.
    bool SetSourceByStr(const std::string& sRawDeviceStr);
    // A device string's source, or the first interface's source of that name; else the empty
    // source.
    TRSAcquireSource FindSourceByName(const std::string& sName);
    // The sources of Apis (empty: all) as device strings or plain names; a string list is sorted
    // unless one interface alone is asked for.
    void FillListWithSources(TStrings& ssDest, TRSAcquireApis Apis, bool bNameOnly);
    void Refresh(TRSAcquireApis Apis);

    // One image into DestBitmap (its parameters into DestIOParams), or a batch through
    // OnGetImage. False when nothing was acquired or no interface is selected.
    bool Acquire(TRSBitmap* DestBitmap, TObject* DestIOParams, const TRSProgressEvent& OnProgress,
                 bool NativePixelFormat);
    bool Acquire(const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress,
                 bool NativePixelFormat);

    bool IsPixelTypeSupported(TRSAcquirePixelType PixelType) const;
    bool Aborting() const { return fAborting; }
    void SetAborting(bool Value);
    const std::string& LastError() const { return fLastError; }

  private:
    bool DoAcquire(bool Multiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                   const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress);
    bool SelectDcim(int32_t Index);

    TObject* fOwner;
    TRSAcquireApi fSelectedSourceApi = TRSAcquireApi::rsaNone;
    TRSDcimAcquire* fDcimParams = nullptr;
    bool fAborting = false;
    std::string fLastError;
};

} // namespace rs
