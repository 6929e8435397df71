#pragma once
// The metafile suites' fixture and checks: the player bound as a program binds it, files
// imported at their own size on white, and pictures checked against the geometry drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "byte_fields.h"
#include "formats_started.h"
#include "fuzz_seeds.h"
#include "rastrumio.h"
#include "rsimagecheck.h"
#include "rsmetafile.h"
#include "rsmetafile_emf.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace rs::test {

constexpr uint32_t kStock = 0x80000000u;
constexpr uint32_t kNullPen = kStock | 8;
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;
constexpr TRGB kRedPx{0, 0, 255}, kWhitePx{255, 255, 255};

// The player bound as a program binds it; the settings the tests change, restored afterwards.
class Metafile : public FormatsStarted {
  protected:
    void SetUp() override {
        FormatsStarted::SetUp();
        RegisterMetafilePlayer();
        TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        fDpiX = g.DefaultDPIX();
        fDpiY = g.DefaultDPIY();
        fSide = g.MaxImageEMFSize();
        fMatrix = g.MaxImageEMFMatrixSize();
        fBudget = ImagePixelBudget();
        g.SetDefaultDPIX(254);
        g.SetDefaultDPIY(254);
    }
    void TearDown() override {
        TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        g.SetDefaultDPIX(fDpiX);
        g.SetDefaultDPIY(fDpiY);
        g.SetMaxImageEMFSize(fSide);
        g.SetMaxImageEMFMatrixSize(fMatrix);
        SetImagePixelBudget(fBudget);
        UnregisterMetafilePlayer();
        FormatsStarted::TearDown();
    }

    int32_t fDpiX = 0, fDpiY = 0, fSide = 0, fMatrix = 0;
    int64_t fBudget = 0;
};

// The imported image of Bytes at its own size on white.
struct TImported {
    bool Ok = false;
    bool Aborting = false;
    TRSBitmap Bitmap;
};

// Width and Height -1: the metafile's own size.
inline void Import(const Bytes& B, TImported& Out, int32_t W = -1, int32_t H = -1, bool WithAlpha = false) {
    TMemoryStream s;
    s.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    s.SetPosition(0);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&Out.Bitmap);
    Out.Ok = io.ImportMetafile(s, W, H, WithAlpha, clWhite, true);
    Out.Aborting = io.Aborting();
}

// Imports Data as the fuzz harness does: at 64 x 48 on white (nothing checked: for the
// memory bound).
inline void ImportAtHarnessSize(const std::vector<uint8_t>& Data) {
    TRSMetafile meta;
    if (!meta.LoadFromBytes(Data))
        return;
    TRSBitmap b;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    io.ImportMetafile(meta, 64, 48, false, clWhite, false);
}

// The pixels of B against a shape: Inside (x, y) of a pixel centre gives the signed distance
// to the shape's edge in pixels (positive inside). Pixels more than a pixel inside must be
// Fill exactly, more than a pixel outside Back exactly; returns how many lie in between.
inline int CheckShape(TRSBitmap& B, const std::function<double(double, double)>& Inside, TRGB Fill,
                      TRGB Back) {
    int edge = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const double dist = Inside(x + 0.5, y + 0.5);
            const TRGB p = B.GetPixels_rs24RGB(x, y);
            if (std::abs(dist) <= 1.0) {
                ++edge;
            } else if (!(p == (dist > 1.0 ? Fill : Back))) {
                if (wrong++ < 5)
                    first += std::string(dist > 1.0 ? " inside" : " outside") + " at " + std::to_string(x) +
                             "," + std::to_string(y) + " (" + std::to_string(p.r) + "," +
                             std::to_string(p.g) + "," + std::to_string(p.b) + ")";
            }
        }
    EXPECT_EQ(wrong, 0) << "pixels of the wrong colour, the first:" << first;
    return edge;
}

// Pixels that are not white in rows Top .. Bottom - 1 and columns 0 .. Right - 1: how many lie
// left of column Edge (first) and how many from it on (second).
inline std::pair<int, int> InkBesideColumn(TRSBitmap& B, int32_t Top, int32_t Bottom, int32_t Right,
                                           int32_t Edge) {
    std::pair<int, int> ink{0, 0};
    for (int32_t y = Top; y < Bottom; ++y)
        for (int32_t x = 0; x < Right; ++x)
            if (!(B.GetPixels_rs24RGB(x, y) == kWhitePx))
                (x >= Edge ? ink.second : ink.first) += 1;
    return ink;
}

inline double BoxDistance(double x, double y, double l, double t, double r, double b) {
    return std::min(std::min(x - l, r - x), std::min(y - t, b - y));
}

// Imports File (written by TEmfWriter) at its own size (and keeps it as a seed of the EMF harness), checks it
// against the shape and records how many pixels lay on the edge.
inline void PlayAndCheckShape(const std::string& Name, const Bytes& File,
                              const std::function<double(double, double)>& Inside, TRGB Fill = kRedPx,
                              TRGB Back = kWhitePx) {
    SCOPED_TRACE(Name);
    WriteFuzzSeed("emf", Name + ".emf", File);
    TImported im;
    Import(File, im);
    ASSERT_TRUE(im.Ok);
    // The writer's frame: a pixel is ten hundredths of a millimetre at the fixture's 254 dpi.
    ASSERT_EQ(im.Bitmap.Width(), static_cast<int32_t>(Get32(File, 32)) / 10);
    ASSERT_EQ(im.Bitmap.Height(), static_cast<int32_t>(Get32(File, 36)) / 10);
    const int edge = CheckShape(im.Bitmap, Inside, Fill, Back);
    ::testing::Test::RecordProperty("edge pixels " + Name, edge);
}

inline TRGB Px(uint32_t ColorRef) {
    return TRGB{uint8_t(ColorRef >> 16), uint8_t(ColorRef >> 8), uint8_t(ColorRef)};
}

// Imports File (kept as a seed of the Corpus harness) and checks every pixel against Want (a
// COLORREF, or nothing where any colour will do: the pixels on an edge).
inline void PlayAndCheckPixels(const std::string& Name, const Bytes& File,
                               const std::function<std::optional<uint32_t>(int32_t, int32_t)>& Want,
                               const std::string& Corpus = "emf") {
    SCOPED_TRACE(Name);
    WriteFuzzSeed(Corpus, Name + "." + Corpus, File);
    TImported im;
    Import(File, im);
    ASSERT_TRUE(im.Ok);
    int wrong = 0, checked = 0;
    std::string first;
    for (int32_t y = 0; y < im.Bitmap.Height(); ++y)
        for (int32_t x = 0; x < im.Bitmap.Width(); ++x) {
            const std::optional<uint32_t> want = Want(x, y);
            if (!want)
                continue;
            ++checked;
            const TRGB p = im.Bitmap.GetPixels_rs24RGB(x, y);
            if (!(p == Px(*want)) && wrong++ < 5)
                first += " at " + std::to_string(x) + "," + std::to_string(y) + " (" + std::to_string(p.r) +
                         "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
        }
    EXPECT_EQ(wrong, 0) << "pixels of the wrong colour, the first:" << first;
    EXPECT_GT(checked, 0);
}

// A case of the pattern-brush tables: a file filling a shape, the signed distance of a point to
// the shape's edge (positive inside) and the colour (COLORREF) wanted at each pixel inside.
struct TShapeFillCase {
    const char* Name;
    Bytes File;
    std::function<double(double, double)> Inside;
    std::function<uint32_t(int32_t, int32_t)> Colour;
};
// The shapes of those tables: the box (10, 10) .. (90, 70) and a circle of radius 30 about (50, 40).
inline double InFillBox(double X, double Y) {
    return BoxDistance(X, Y, 10, 10, 90, 70);
}
inline double InFillCircle(double X, double Y) {
    return 30 - std::hypot(X - 50, Y - 40);
}
// Plays each case: inside the shape its colour, outside white, within a pixel of the edge
// anything (a blend).
inline void PlayAndCheckFills(const std::vector<TShapeFillCase>& Cases, const std::string& Corpus) {
    for (const TShapeFillCase& c : Cases)
        PlayAndCheckPixels(
            c.Name, c.File,
            [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
                const double d = c.Inside(x + 0.5, y + 0.5);
                if (std::abs(d) <= 1.0)
                    return std::nullopt;
                return d > 0 ? c.Colour(x, y) : 0xFFFFFF;
            },
            Corpus);
}

} // namespace rs::test
