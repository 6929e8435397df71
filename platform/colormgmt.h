#pragma once
// Colour management engine: ICC profiles opened from memory and colour transforms
// between two of them, over arrays of 16-bit colour records.
//
// A colour record is four 16-bit words (eight bytes), like the colour-management colour
// records of the foundation (TRSCMSCOLOR); a pixel type says how many of the words carry
// channels and what they mean:
//   RGB16    w0 red, w1 green, w2 blue (0..65535)
//   CMYK16   w0 cyan, w1 magenta, w2 yellow, w3 black (ink amounts, 0 = no ink)
//   Lab16    w0 L* x 655.35, w1 and w2 a* and b* as 32639 + 257 x value (so the high
//            byte minus 127 is the value in whole units)
//   Gray16   w0
//   YCbCr16  w0 Y, w1 Cb, w2 Cr
// Words that the pixel type does not use are neither read nor written.
//
// Thread safety: a profile and a transform are immutable once made; Translate may run on
// several threads at once with the same transform.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rs {

enum class TCMSPixelType : uint8_t { RGB16, CMYK16, Lab16, Gray16, YCbCr16 };

// The rendering intents of ICC profiles.
enum class TCMSIntent : uint8_t {
    Perceptual = 0,
    RelativeColorimetric = 1,
    Saturation = 2,
    AbsoluteColorimetric = 3
};

// One open ICC profile. The engine keeps its own copy of the bytes.
class TCMSProfile {
  public:
    ~TCMSProfile();
    TCMSProfile(const TCMSProfile&) = delete;
    TCMSProfile& operator=(const TCMSProfile&) = delete;

    // Opens the Size bytes at Data as a profile; nullptr when the engine refuses them
    // (not a profile, truncated, unsupported) or when the engine library cannot be loaded
    // (it is bound at the first profile). Never throws for bad data.
    static std::unique_ptr<TCMSProfile> OpenFromMemory(const void* Data, size_t Size);

    // The 4-character signatures of the data colour space ("RGB ", "CMYK", ...) and of the
    // profile connection space ("XYZ " or "Lab ").
    std::string ColorSpace() const;
    std::string ConnectionSpace() const;

  private:
    TCMSProfile() = default;
    void* fHandle = nullptr;
    friend class TCMSTransform;
};

// A colour transform from one profile to another for a given pair of pixel types.
class TCMSTransform {
  public:
    ~TCMSTransform();
    TCMSTransform(const TCMSTransform&) = delete;
    TCMSTransform& operator=(const TCMSTransform&) = delete;

    // nullptr when the engine cannot link the two profiles for these pixel types (for
    // example a pixel type that does not match a profile's colour space). The transform
    // evaluates the profiles at full precision (no precalculated device link) and keeps no
    // per-call state, so it is safe to share between threads.
    static std::unique_ptr<TCMSTransform> Create(const TCMSProfile& Input, TCMSPixelType InputType,
                                                 const TCMSProfile& Output, TCMSPixelType OutputType,
                                                 TCMSIntent Intent);

    TCMSPixelType InputType() const { return fInputType; }
    TCMSPixelType OutputType() const { return fOutputType; }

    // Translates Count colour records (4 words each) from Input to Output. Input and
    // Output may be the same array. Nothing for Count <= 0.
    void Translate(const uint16_t* Input, uint16_t* Output, int32_t Count) const;

  private:
    TCMSTransform() = default;
    void* fHandle = nullptr;
    TCMSPixelType fInputType = TCMSPixelType::RGB16;
    TCMSPixelType fOutputType = TCMSPixelType::RGB16;
};

} // namespace rs
