/*
 * Turns what the user typed or dragged in the effects dialog into corrected numbers and texts,
 * without touching a control. Text is parsed with a fallback, so unreadable input ends in a
 * defined value instead of an error. The levels and resize functions take the whole group of
 * values as a copy, adjust what must follow the changed one and return the group for the caller to
 * write back. Nothing is kept between calls, so each result depends on its arguments alone.
 */
#include "rspreviewcontrols.h"

#include <algorithm>
#include <cmath>

#include "rsmath.h"
#include "sysutils.h"

namespace rs {

int32_t PreviewsBarValue(std::string_view Text, int32_t Default, int32_t Min, int32_t Max) {
    return std::clamp(StrToIntDef(Text, Default), Min, Max);
}

uint8_t PreviewsLevelByte(std::string_view Text, int32_t Default) {
    // Going through uint32_t lets negative numbers wrap like large ones: -1 gives 255 and 256
    // gives 0.
    return static_cast<uint8_t>(static_cast<uint32_t>(StrToIntDef(Text, Default)) & 0xFF);
}

namespace {

// Two grips out of order: the one that did not move follows the one that did.
void KeepOrder(uint8_t& Lower, uint8_t& Upper, bool LowerFollows) {
    // Equal values count as ordered, so two grips may share one position.
    if (Upper < Lower) {
        if (LowerFollows)
            Lower = Upper;
        else
            Upper = Lower;
    }
}

} // namespace

TPreviewsLevelsIn SyncInputLevels(TPreviewsLevelsIn L, int Grip) {
    // With Grip 1 the mid value stands and pushes its neighbours: {50, 10, 255} becomes {10, 10,
    // 255}.
    KeepOrder(L.Low, L.Mid, Grip != 0);
    KeepOrder(L.Mid, L.High, Grip != 1);
    // Centring overwrites a mid value set earlier by hand; the division truncates, so 0 and 255
    // give 127.
    if (Grip != 1)
        L.Mid = static_cast<uint8_t>(L.Low + (L.High - L.Low) / 2);
    return L;
}

TPreviewsLevelsOut SyncOutputLevels(TPreviewsLevelsOut L, int Grip) {
    // The moved grip wins: {200, 100} becomes {200, 200} for grip 0 and {100, 100} for grip 1.
    KeepOrder(L.Low, L.High, Grip != 0);
    return L;
}

namespace {

// One side typed in pixels: its percentage of the source side, and the other side's edits
// when the aspect ratio is kept. Bad text or a negative size restores the source side.
void SideTyped(std::string& Side, std::string& SidePercent, std::string& Other, std::string& OtherPercent,
               int32_t SourceSide, int32_t SourceOther, bool MaintainAR) {
    int32_t v = 0;
    double pct = 0;
    // The percentage is assigned inside the condition, after the test that keeps a source side of
    // 0 out of the division.
    if (!TryStrToInt(Side, v) || SourceSide <= 0 || (pct = static_cast<double>(v) / SourceSide * 100) < 0) {
        Side = IntToStr(SourceSide);
        pct = 100;
    }
    SidePercent = IntToStr(RoundToInt32(pct));
    if (MaintainAR) {
        OtherPercent = IntToStr(RoundToInt32(pct));
        // Uses the unrounded percentage: 333 of 1000 is 33.3, so an other side of 2000 becomes
        // 666, while the edit shows 33.
        Other = IntToStr(RoundToInt32(pct * SourceOther / 100));
    }
}

void PercentTyped(std::string& SidePercent, std::string& Side, std::string& OtherPercent, std::string& Other,
                  int32_t SourceSide, int32_t SourceOther, bool MaintainAR) {
    int32_t p = 0;
    if (!TryStrToInt(SidePercent, p) || p < 0) {
        SidePercent = "100";
        p = 100;
    }
    // The cast to double comes before the product, which could overflow 32 bits for a large
    // percentage.
    Side = IntToStr(RoundToInt32(static_cast<double>(p) * SourceSide / 100));
    if (MaintainAR) {
        OtherPercent = IntToStr(p);
        Other = IntToStr(RoundToInt32(static_cast<double>(p) * SourceOther / 100));
    }
}

} // namespace

TPreviewsResizeEdits PreviewsResizeChange(TPreviewsResizeEdits E, TPreviewsResizeEdit Changed,
                                          int32_t SourceWidth, int32_t SourceHeight, bool MaintainAR) {
    using K = TPreviewsResizeEdit;
    switch (Changed) {
    case K::Width:
        SideTyped(E.Width, E.WidthPercent, E.Height, E.HeightPercent, SourceWidth, SourceHeight, MaintainAR);
        break;
    case K::Height:
        SideTyped(E.Height, E.HeightPercent, E.Width, E.WidthPercent, SourceHeight, SourceWidth, MaintainAR);
        break;
    case K::WidthPercent:
        PercentTyped(E.WidthPercent, E.Width, E.HeightPercent, E.Height, SourceWidth, SourceHeight,
                     MaintainAR);
        break;
    case K::HeightPercent:
        PercentTyped(E.HeightPercent, E.Height, E.WidthPercent, E.Width, SourceHeight, SourceWidth,
                     MaintainAR);
        break;
    }
    return E;
}

std::optional<TPreviewsCrop> PreviewsCropBox(int32_t Width, int32_t Height, int32_t Left, int32_t Top,
                                             int32_t Right, int32_t Bottom) {
    // Held in 64 bits so that the sum of two large margins cannot overflow.
    const int64_t l = std::max(0, Left), t = std::max(0, Top), r = std::max(0, Right),
                  b = std::max(0, Bottom);
    // Each margin alone is kept below the side by its up-down; together they may still meet.
    if (l + r >= Width || t + b >= Height)
        return std::nullopt;
    TPreviewsCrop c;
    c.X1 = static_cast<int32_t>(l);
    c.Y1 = static_cast<int32_t>(t);
    // The corner is inclusive, hence the 1: width 100 with margins 10 and 20 keeps columns 10 to
    // 79.
    c.X2 = static_cast<int32_t>(Width - r - 1);
    c.Y2 = static_cast<int32_t>(Height - b - 1);
    c.AddLeft = -std::min(0, Left);
    c.AddTop = -std::min(0, Top);
    c.AddRight = -std::min(0, Right);
    c.AddBottom = -std::min(0, Bottom);
    return c;
}

int32_t PreviewsRotateDegrees(int32_t BarPosition) {
    return RoundToInt32(BarPosition / 100.0);
}

bool PreviewsRotateShowsBackground(double Angle, bool AndCrop, bool HasAlpha) {
    // The remainder is compared with 0 alone, so negative angles work: -45 shows the colour, -90
    // does not.
    return !HasAlpha && !AndCrop && RoundToInt32(Angle) % 90 != 0;
}

std::string PreviewsAutoEnhanceGammaStep(std::string_view Text, bool Up) {
    double g = StrToFloatDef(Text, 0.01);
    g += Up ? 0.01 : -0.01;
    // Clamped after the step, so the value stays put at either end; bad text stepped up gives
    // 0.02.
    g = std::clamp(g, 0.01, 1.0);
    return FloatToStrG(g, 4);
}

std::array<TPoint, 256> PreviewsGammaCurve(double Gamma, int32_t Width, int32_t Height) {
    std::array<TPoint, 256> pts{};
    const int32_t w = std::max(1, Width), h = std::max(1, Height);
    for (int i = 0; i < 256; ++i) {
        // Gamma must be above 0 because it divides; gamma 2 lifts level 64 to 128.
        const int32_t v = std::clamp(RoundToInt32(std::pow(i / 255.0, 1 / Gamma) * 255), 0, 255);
        pts[i].X = std::clamp(TruncToInt32(i / 255.0 * w), 0, w - 1);
        // Bitmap rows grow downwards, so 255 lands on row 0 and 0 on the last row, h - 1.
        pts[i].Y = std::clamp(TruncToInt32((255 - v) / 255.0 * h), 0, h - 1);
    }
    return pts;
}

} // namespace rs
