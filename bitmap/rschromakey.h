#pragma once
// The colour test of the chroma key, shared by the processing component's keying and masks
// and by the brush's smart eraser, and the colour-keyed erase built on it.
#include <cstdint>

#include "graphics_types.h"
#include "rsxbitmaps.h"

namespace rs {

// The chroma (Cb, Cr, each 0..1) of a colour.
void ColorToCbCr(TRGB C, double& Cb, double& Cr);

// The distance of two colours' chroma: sqrt((dCb^2 + dCr^2) / 2).
double ChromaDistance(TRGB A, TRGB B);

// The keyed test: a colour is key-coloured when its chroma lies within Tolerance / 3 of the
// key's and its saturation passes: at most Saturation for a key of saturation 20 or less (a
// grey key), at least Saturation otherwise (saturations 0..100).
class TRSChromaKeyTest {
  public:
    TRSChromaKeyTest(TRGB Key, double Tolerance, int32_t Saturation);
    int32_t KeyHue() const { return fHue; }
    // H, S and V receive the colour's hue, saturation and value.
    bool Keyed(TRGB C, int32_t& H, int32_t& S, int32_t& V) const;
    bool Keyed(TRGB C) const;

  private:
    double fCb = 0, fCr = 0;
    int32_t fHue = 0, fSat = 0;
    double fTolerance;
    int32_t fSaturation;
};

// Whether the centre of pixel (X, Y) of a W x H box lies inside the ellipse inscribed in it.
bool InsideInscribedEllipse(int32_t X, int32_t Y, int32_t W, int32_t H);

// Erases the key-coloured pixels (TRSChromaKeyTest) of the bitmap in Rect (half-open,
// clipped to the bitmap), only inside the ellipse inscribed in Rect when Elliptical: their
// alpha is lowered to Alpha (never raised); the colours stay. Pixels of any format are read
// as colours. The alpha channel is created when missing and marked not full when a pixel is
// erased. Answers whether a pixel was erased.
bool ColorKeyErase(TRSBitmap& Bitmap, const TRect& Rect, bool Elliptical, TRGB KeyColor, double Tolerance,
                   int32_t Saturation, uint8_t Alpha);

} // namespace rs
