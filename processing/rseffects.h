#pragma once
// Bitmap-level kernels of the effects: the pixel cipher and the pencil sketch.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "rsdefs.h"
#include "rsfieldtable.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;

// ---- pixel cipher ----
// A 64-bit block cipher with a 128-bit key in the layout of TEA (32 cycles, delta
// 9E3779B9) with its own mixing function. Blocks are 8 bytes of a row, read as two
// little-endian words; a last chunk of n < 8 bytes is XORed with the first n key bytes.
using TRSPasskey = std::array<uint8_t, 16>;

// Four multiplicative hashes of the text (factors 8199, 16399, 32799, 65599), as
// little-endian words. The empty text gives the all-zero key.
TRSPasskey PasskeyFromString(const std::string& S);

// One block in place; Key holds k0..k3.
void EncipherBlock(uint32_t& L, uint32_t& R, const uint32_t Key[4]);
void DecipherBlock(uint32_t& L, uint32_t& R, const uint32_t Key[4]);

// Enciphers (Decrypt false) or deciphers the used bytes ((width x bits + 7) div 8) of every
// row of B; row padding is not touched. PerBlockKeys: each full block takes four fresh key
// words from an xorshift128 stream seeded with k0..k3 (the stream runs on across rows).
// Progress counts the rows done and may stop the walk (false).
void CipherBitmap(TRSBitmap& B, const TRSPasskey& Key, bool PerBlockKeys, bool Decrypt,
                  const TRSRowProgress& Progress);

// ---- round corners ----
// Clears the alpha outside cubic corner curves of RoundWidth x RoundHeight at the four
// corners of B (the alpha channel is created when missing), never outside the image.
// Nothing for an empty image or a size <= 0.
void RoundImageBitmap(TRSBitmap& B, int32_t RoundWidth, int32_t RoundHeight);

// ---- reflection ----
// Doubles the height of the rs24RGB bitmap B: the image stays at the top and row 2h - 1 - i
// becomes a copy of row i (h the old height) whose alpha is
//   max(minAlpha, min(maxAlpha, min(a, Trunc(a x (i / h - (100 - percentage) / 100)))))
// limited to 0..255, a being the alpha of the source pixel (255 without alpha channel). An
// alpha channel is created when missing (the upper half keeps its alpha) and its Full flag
// ends false. Progress counts the mirrored rows and may stop the work (false). False,
// with B as it was, for another format, an empty image, a height that cannot double, a
// failed allocation or a stop.
bool ReflectionBitmap(TRSBitmap& B, int32_t minAlpha, int32_t maxAlpha, int32_t percentage,
                      const TRSRowProgress& Progress = {});

// ---- pen marker ----
// Marks a round spot of about Width pixels centred on (x, y) of the rs24RGB bitmap B: the
// centre, then for r = 1 .. Width div 2 the n = 2 x Round(2 pi r) points at angles
// k x 2 pi / n of the circle of radius r (rounded to the nearest pixel, limited to the
// image). A marked pixel becomes Color (alpha 255 when B has an alpha channel) only when
// each channel lies within Tolerance of Background; other pixels stay. Radii beyond the
// farthest image corner mark no more than the border does and are not walked. False when
// nothing was tried (another format, (x, y) outside the image).
bool PaintPenMarkerBitmap(TRSBitmap& B, int32_t x, int32_t y, int32_t Width, TRGB Color, TRGB Background,
                          int32_t Tolerance);

// ---- pencil sketch ----
#define RS_PENCILSKETCH_FIELDS(F)                                                                            \
    F(bool, GrayScale, kAnyValue, false)                                                                     \
    F(int32_t, LevelSteps, kAnyValue, 5)                                                                     \
    F(int32_t, MaxTextures, kAnyValue, 64)                                                                   \
    F(int32_t, EdgeBlurAmount, kAnyValue, 4)                                                                 \
    F(double, EdgeAmount, kAnyValue, 1.0)                                                                    \
    F(double, LineThickness, kAnyValue, 1.0)                                                                 \
    F(double, DarkeningFactor, kAnyValue, 0.0)                                                               \
    F(double, LineAlpha, kAnyValue, 0.5)                                                                     \
    F(double, LineDensity, kAnyValue, 1.0)                                                                   \
    F(double, Lightness, kAnyValue, 2.0)                                                                     \
    F(bool, AntialiasedLines, kAnyValue, false)

struct TRSPencilSketchParams {
    RS_FIELD_DATA_TABLE(TRSPencilSketchParams, RS_PENCILSKETCH_FIELDS)
};

// The textures of a sketch take one byte per pixel each; a sketch whose worst case exceeds
// this many bytes is refused.
constexpr int64_t kPencilSketchMemoryBudget = int64_t(1) << 30;

// True when the parameters are usable and the textures of a Width x Height sketch fit the
// budget.
bool PencilSketchAcceptable(const TRSPencilSketchParams& P, int32_t Width, int32_t Height);

// Turns the rs24RGB bitmap B into a coloured pencil drawing: colours quantised to a few
// levels per channel, a texture of random strokes per level colour (density from its
// darkness, direction from its hue), each pixel shaded from the textures of the level
// colours around it, edges (local colour deviation) darkening the result. Strokes come from
// the class library's generator (RandSeed fixes them). Progress: Done of Total units; false
// stops. Returns false when stopped or refused (B is then unchanged).
class TRSPencilSketch {
  public:
    TRSPencilSketch(TRSBitmap& Bitmap, const TRSPencilSketchParams& Params,
                    TRSKernelProgress OnProgress = {});
    bool Run();
    // The final number of level steps (after the reduction to MaxTextures).
    int32_t LevelSteps() const { return fLevels; }
    int32_t TextureCount() const { return fTextureCount; }

  private:
    TRSBitmap& fBitmap;
    TRSPencilSketchParams fP;
    TRSKernelProgress fProgress;
    int32_t fLevels = 0;
    int32_t fTextureCount = 0;
};

} // namespace rs
