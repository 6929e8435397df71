#pragma once
// ICC colour profiles. A TRSICC holds the raw bytes of one profile, the profile opened by
// the colour-management engine, a few facts read from the bytes (colour spaces,
// description, copyright) and one cached colour transform from this profile to a
// destination profile. It converts rows of pixels between the layouts of
// TRSCMSColorSpace through that transform, converts whole bitmaps, and supplies the
// built-in profiles.
//
// Loading, clearing and assigning a TRSICC are for one thread at a time (its owner's).
// Converting through it is not: Transform, and Apply/Apply2 with distinct bitmaps, may run
// on several threads at once with the same objects. The cached transform is made once under
// the object's lock and is read-only afterwards; each call keeps the transform it started
// with alive, so a call that replaces the cache (other layouts or another destination) never
// frees a transform that another thread is still using. The built-in profile data is
// read-only and shared.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

class TStream;
class TRSBaseBitmap;
class TCMSProfile;
class TCMSTransform;

class TRSICC : public TObject {
  public:
    // UseLCMS is accepted for compatibility and ignored.
    explicit TRSICC(bool UseLCMS = false);
    ~TRSICC() override;
    TRSICC(const TRSICC&) = delete;
    TRSICC& operator=(const TRSICC&) = delete;

    // ---- loading and saving ----
    // Clear, then copy bufferlen bytes from buffer and open them. A null buffer or a length
    // of 0 or less leaves the object empty.
    void LoadFromBuffer(const void* buffer, int32_t bufferlen);
    // Clear, then read: with StandardICC every byte from the stream's position to its end;
    // otherwise a little-endian Int32 length and that many bytes. A negative length or one
    // beyond the bytes left raises EReadError "Stream read error" before anything is
    // allocated (the object stays empty).
    void LoadFromStream(TStream& Stream, bool StandardICC);
    // Without StandardICC the Int32 length first; then the raw bytes.
    void SaveToStream(TStream& Stream, bool StandardICC) const;
    // Reads the whole file as a profile; raises EFOpenError when it cannot be opened.
    void LoadFromFile(const std::string& FileName);
    // Clear; when source holds raw bytes, copy and open them. Assigning an object to itself
    // changes nothing.
    void Assign(const TRSICC* source);
    // Frees the transform and the profile and forgets the raw bytes and facts; IsApplied
    // becomes false.
    void Clear();

    // ---- built-in profiles ----
    // sRGB (the engine's own sRGB profile, version 2.1, RGB data, XYZ connection space).
    void Assign_sRGBProfile();
    // A profile with the primaries, white and gamma of Adobe RGB (1998) (RGB data, XYZ
    // connection space).
    void Assign_AdobeRGB1998();
    // A coated offset press CMYK profile (CMYK data, Lab connection space), stored
    // compressed and inflated here.
    void Assign_CMYKProfile();
    // There is no built-in Lab or XYZ profile: these only Clear.
    void Assign_LabProfile(double WhitePoint_x, double WhitePoint_y, double WhitePoint_Y_);
    void Assign_LabProfileFromTemp(int32_t TempK);
    void Assign_LabProfileD50();
    void Assign_XYZProfile();

    // ---- state ----
    // The engine opened the profile.
    bool IsValid() const { return fProfile != nullptr; }
    // A transform is cached.
    bool IsTransforming() const;
    // A transform of this profile was freed since it was last loaded.
    bool IsApplied() const { return fApplied.load(std::memory_order_acquire); }
    const uint8_t* Raw() const { return fRaw.empty() ? nullptr : fRaw.data(); }
    int32_t RawLength() const { return static_cast<int32_t>(fRaw.size()); }
    // Texts of the cprt and desc tags ("" when absent or malformed).
    const std::string& Copyright() const { return fCopyright; }
    const std::string& Description() const { return fDescription; }
    // Bytes 16..19 (data colour space) and 20..23 (connection space) of the profile.
    const std::string& InputColorSpace() const { return fInputColorSpace; }
    const std::string& OutputColorSpace() const { return fOutputColorSpace; }
    // The cached transform, nullptr when none. It translates records of four 16-bit words
    // (see colormgmt.h) and may be shared by several threads once made. The pointer is valid
    // until the cache is replaced or freed: hold the object's transform key fixed (or use
    // Transform) while other threads convert.
    const TCMSTransform* MSTransform() const;

    // ---- transforms ----
    // Whether the profile's data colour space suits the layout: true when the profile has
    // no colour space text; else the text must be "CMYK" (rscmsCMYK, rscmsCMYK6), "Lab "
    // (rscmsCIELab), "GRAY" (both grey layouts), "YCbr" (rscmsYCBCR) or "RGB " (the four RGB
    // layouts). An ordinal outside the enumeration gives false.
    bool CheckTransform(TRSCMSColorSpace InputFormat) const;
    bool CheckTransform(int32_t InputFormat) const;
    // Opens (or keeps) the cached transform from this profile to Destination for the two
    // layouts (ordinals of TRSCMSColorSpace). The cached one is kept when the layouts, the
    // intent, the flags and the destination profile (the object and what it was loaded
    // with) are all the same. The transform always uses the perceptual intent; Intent and
    // Flags take part only in the reuse test. False when either profile is not valid, a
    // layout is out of range or the engine cannot link them.
    bool InitTransform(const TRSICC* Destination, int32_t InputFormat, int32_t OutputFormat, int32_t Intent,
                       int32_t Flags);
    // Frees the cached transform; when there was one, IsApplied becomes true.
    void FreeTransform();
    // Converts ImageWidth pixels from InputBuffer (layout InputFormat) to OutputBuffer
    // (layout OutputFormat) through the cached transform (InitTransform first). The buffers
    // may be the same row. Every layout can be read and written; rscmsCMYK6 output writes
    // the four inks and zero in the last two bytes. False, with the output untouched, when
    // no transform can be made.
    bool Transform(const TRSICC* Destination, int32_t InputFormat, int32_t OutputFormat, int32_t Intent,
                   int32_t Flags, const void* InputBuffer, void* OutputBuffer, int32_t ImageWidth);
    // DestinationBitmap takes the size of SourceBitmap (keeping its pixel format), then each
    // row is transformed; stops at the first failing row. False for a bitmap without rows or
    // when a row of either bitmap is too short for its layout.
    bool Apply(TRSBaseBitmap* SourceBitmap, int32_t SourceFormat, TRSBaseBitmap* DestinationBitmap,
               int32_t DestinationFormat, const TRSICC* DestinationProfile, int32_t Intent, int32_t Flags);
    // The same in place (each row is its own output).
    bool Apply2(TRSBaseBitmap* Bitmap, int32_t SourceFormat, int32_t DestinationFormat,
                const TRSICC* DestinationProfile, int32_t Intent, int32_t Flags);
    // Converts Bitmap (rs8g, rs16g, rs24RGB, rsCMYK, rs48RGB or rsCIELab) into DestPixelFormat
    // (one of the same) through this profile and DestProfile, then takes over the new image
    // (AssignImage). False, with the bitmap unchanged, for another format or a failing row.
    // The transform is freed at the end.
    bool ConvertBitmap(TRSBaseBitmap* Bitmap, TRSPixelFormat DestPixelFormat, const TRSICC* DestProfile);

  private:
    void OpenProfile();
    void ReadProfileInfo();
    void LoadBytes(std::vector<uint8_t> bytes);
    // The cached transform for the key, made when missing or different; nullptr when it
    // cannot be made. Takes fLock.
    std::shared_ptr<const TCMSTransform> AcquireTransform(const TRSICC* Destination, int32_t InputFormat,
                                                          int32_t OutputFormat, int32_t Intent,
                                                          int32_t Flags);
    void FreeTransformLocked();

    std::vector<uint8_t> fRaw;
    std::unique_ptr<TCMSProfile> fProfile;
    // Guards the cached transform and its key (fTransform ... fDestinationId).
    mutable std::mutex fLock;
    std::shared_ptr<const TCMSTransform> fTransform;
    std::atomic<bool> fApplied{false};
    // Key of the cached transform.
    int32_t fInputFormat = 0, fOutputFormat = 0, fIntent = 0, fFlags = 0;
    uint64_t fDestinationId = 0;
    // Identifies what this object holds now: a new value from a process-wide counter on
    // every load and Clear, so a cached transform never matches a destination that was
    // reloaded, or freed and replaced by another object at the same address.
    uint64_t fContentId = 0;
    std::string fCopyright, fDescription, fInputColorSpace, fOutputColorSpace;
};

// Whether the colour-management engine is available. It is linked into the library, so
// this is always true.
bool LoadWindowsICM();

int32_t IfThenInt(bool Condition, int32_t ATrue, int32_t AFalse);
double IfThenDouble(bool Condition, double ATrue, double AFalse);

// Bytes of one pixel of a layout (3, 3, 4, 6, 3, 1, 2, 6, 6, 3); 0 for an ordinal outside
// the enumeration.
int32_t CMSColorSpaceBytes(int32_t Format);

} // namespace rs
