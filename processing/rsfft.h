#pragma once
// TRSFtImage: the two-dimensional discrete Fourier transform of an image, one complex plane
// per colour channel (red, green, blue) or one grey plane.
//
// The image is centred on black in a square of side FFTN (a power of two). Before the
// forward transform each plane is divided by its largest value and multiplied by
// (-1)^(x + y), so the zero frequency lies at (FFTN div 2, FFTN div 2). Both directions are
// scaled by 1 / sqrt(FFTN) per axis. The inverse (BuildBitmap) undoes the sign and the
// division, so an unedited transform gives its image back.
//
// A plane is FFTN rows of 2 x FFTN floats: the row's real parts, then its imaginary parts.
#include <cstdint>
#include <vector>

#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TRSMask;

enum class TRSFtImageType : uint8_t { rsitUnknown = 0, rsitRGB = 1, rsitGrayscale = 2 };

// Where coefficient (x, y) of each plane lives; nullptr for absent planes.
struct TRSComplexColor {
    float* real_Red = nullptr;
    float* imag_Red = nullptr;
    float* real_Blue = nullptr;
    float* imag_Blue = nullptr;
    float* real_Green = nullptr;
    float* imag_Green = nullptr;
    float* imag_gray = nullptr;
    float* real_gray = nullptr;
};

class TRSFtImage : public TObject {
  public:
    TRSFtImage() = default;
    void Assign(const TRSFtImage& Source);

    // The size to shrink a picture to before a transform (a third, at least 128 on the
    // longer side, proportions kept).
    static void CalcSuitableSourceSize(int32_t OrigWidth, int32_t OrigHeight, int32_t& NewWidth,
                                       int32_t& NewHeight);
    // The smallest power of two at least Max(ImageWidth, ImageHeight) (1 for empty sizes).
    static void CalcFFTImageSize(int32_t ImageWidth, int32_t ImageHeight, int32_t& FFTImageWidthHeight);

    // The forward transform of Bitmap (another format than rs24RGB is read through an
    // rs24RGB copy). An image too large to hold leaves the object empty (rsitUnknown).
    void BuildFT(TRSBitmap& Bitmap, TRSFtImageType ImageType);
    // Bitmap becomes an FFTN x FFTN rs24RGB picture of the log magnitude of the spectrum.
    void GetFTImage(TRSBitmap& Bitmap);
    // Bitmap becomes the inverse transform, rs24RGB of the source size (its alpha channel,
    // if any, resized to that size). Values are rounded and limited to 0..255.
    void BuildBitmap(TRSBitmap& Bitmap);

    TRSComplexColor GetComplexImage(int32_t x, int32_t y);
    // Zeroes the coefficients at distance (truncated) <= radius from the centre.
    void HiPass(int32_t radius);
    // Zeroes the coefficients at distance (truncated) > radius from the centre.
    void LoPass(int32_t radius);
    // Sets the coefficients of the inclusive rectangle (limited to the square) to
    // (vreal, vimag).
    void ClearZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float vreal, float vimag);
    // The same for every position of the mask's box where the mask is above 0.
    void ClearZone(TRSMask& mask, float vreal, float vimag);

    TRSFtImageType Imagetype() const { return fImageType; }
    int32_t ComplexWidth() const { return FFTN; }
    int32_t ComplexHeight() const { return FFTN; }
    int32_t OX() const { return fOX; }
    int32_t OY() const { return fOY; }
    int32_t OrigBitmapWidth() const { return fOrigBitmapWidth; }
    int32_t OrigBitmapHeight() const { return fOrigBitmapHeight; }

    TRSProgressEvent OnProgress;

  private:
    using TPlane = std::vector<float>;
    void InitTables(int32_t N);
    void Transform1D(float* re, float* im, int32_t direction) const;
    void Transform2D(TPlane& p, int32_t direction, int32_t channel, int32_t total);
    void TransformChannel(TRSBitmap& Square, int32_t channel, int32_t total);
    std::vector<TPlane*> Planes();
    void SetZero(const std::vector<TPlane*>& Ps, int32_t x, int32_t y, float vreal, float vimag);

    int32_t FFTN = 0;
    int32_t nn = 0;
    std::vector<double> fCos, fSin; // twiddles of the current size
    std::vector<int32_t> fBitRev;
    TPlane fftr, fftg, fftb, fftgray;
    float fNorm[4] = {1, 1, 1, 1}; // the divisor of each plane (r, g, b, grey)
    int32_t fOX = 0, fOY = 0;
    int32_t fOrigBitmapWidth = 0, fOrigBitmapHeight = 0;
    TRSFtImageType fImageType = TRSFtImageType::rsitUnknown;
};

} // namespace rs
