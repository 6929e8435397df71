/*
 * Gives the drawing code its shared values: colours packed into one integer, and points, sizes and
 * rectangles in whole units. They own nothing and can be copied freely. A colour is either direct,
 * a system index or one of the markers clNone and clDefault, and the byte helpers do not tell
 * these apart, so the kind has to be settled before they are used. Red sits in the low byte here,
 * the reverse of the storage layer's TArgb, so values must be repacked between the two.
 */
#pragma once
// Basic graphics value types of the class library: TColor, TPoint, TSize, TRect.
#include <cstdint>

namespace rs {

// $00BBGGRR: red in the low byte. System colours are $FF0000xx (negative as Int32) and
// must be resolved (ColorToRGB in syscolors.h) before their bytes are used.
using TColor = int32_t;

// Starts from unsigned because constants such as 0xFF00000F do not fit in an int32_t; the cast
// keeps the bits and gives -16777201.
constexpr TColor ToColor(uint32_t v) {
    return static_cast<TColor>(v);
}

// Lies outside both the 24-bit colours and the system range, so it equals none of them. Compare
// against it before splitting bytes: its low three bytes would read as white.
constexpr TColor clNone = ToColor(0x1FFFFFFF);
// A marker like clNone; its low three bytes would read as black.
constexpr TColor clDefault = ToColor(0x20000000);
constexpr TColor clBlack = ToColor(0x000000);
constexpr TColor clMaroon = ToColor(0x000080);
constexpr TColor clGreen = ToColor(0x008000);
constexpr TColor clOlive = ToColor(0x008080);
constexpr TColor clNavy = ToColor(0x800000);
constexpr TColor clPurple = ToColor(0x800080);
constexpr TColor clTeal = ToColor(0x808000);
constexpr TColor clGray = ToColor(0x808080);
constexpr TColor clSilver = ToColor(0xC0C0C0);
constexpr TColor clRed = ToColor(0x0000FF);
constexpr TColor clLime = ToColor(0x00FF00);
constexpr TColor clYellow = ToColor(0x00FFFF);
constexpr TColor clBlue = ToColor(0xFF0000);
constexpr TColor clFuchsia = ToColor(0xFF00FF);
constexpr TColor clAqua = ToColor(0xFFFF00);
constexpr TColor clWhite = ToColor(0xFFFFFF);
// The same value under a second name, so the two cannot both be case labels in one switch.
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = ToColor(0xC0DCC0);
// Read from the right: red A6, green CA, blue F0.
constexpr TColor clSkyBlue = ToColor(0xF0CAA6);
constexpr TColor clCream = ToColor(0xF0FBFF);
constexpr TColor clMedGray = ToColor(0xA4A0A0);

// System colours: $FF000000 + the window system's colour index.
constexpr TColor clSystemColor = ToColor(0xFF000000);
// Index 0, hence equal to clSystemColor. A test for system colours must look at the top byte, as
// comparing with clSystemColor finds only this one.
constexpr TColor clScrollBar = ToColor(0xFF000000);
constexpr TColor clBackground = ToColor(0xFF000001);
constexpr TColor clActiveCaption = ToColor(0xFF000002);
constexpr TColor clInactiveCaption = ToColor(0xFF000003);
constexpr TColor clMenu = ToColor(0xFF000004);
constexpr TColor clWindow = ToColor(0xFF000005);
constexpr TColor clWindowFrame = ToColor(0xFF000006);
constexpr TColor clMenuText = ToColor(0xFF000007);
constexpr TColor clWindowText = ToColor(0xFF000008);
constexpr TColor clCaptionText = ToColor(0xFF000009);
constexpr TColor clActiveBorder = ToColor(0xFF00000A);
constexpr TColor clInactiveBorder = ToColor(0xFF00000B);
constexpr TColor clAppWorkSpace = ToColor(0xFF00000C);
constexpr TColor clHighlight = ToColor(0xFF00000D);
constexpr TColor clHighlightText = ToColor(0xFF00000E);
constexpr TColor clBtnFace = ToColor(0xFF00000F);
constexpr TColor clBtnShadow = ToColor(0xFF000010);
constexpr TColor clGrayText = ToColor(0xFF000011);
constexpr TColor clBtnText = ToColor(0xFF000012);
constexpr TColor clInactiveCaptionText = ToColor(0xFF000013);
constexpr TColor clBtnHighlight = ToColor(0xFF000014);
constexpr TColor cl3DDkShadow = ToColor(0xFF000015);
constexpr TColor cl3DLight = ToColor(0xFF000016);
constexpr TColor clInfoText = ToColor(0xFF000017);
constexpr TColor clInfoBk = ToColor(0xFF000018);
// Index 0x19 has no name here, so a table addressed by index must keep a slot for it.
constexpr TColor clHotLight = ToColor(0xFF00001A);
constexpr TColor clGradientActiveCaption = ToColor(0xFF00001B);
constexpr TColor clGradientInactiveCaption = ToColor(0xFF00001C);
constexpr TColor clMenuHighlight = ToColor(0xFF00001D);
// The highest index named here is 0x1E, so a table covering them all needs 31 slots.
constexpr TColor clMenuBar = ToColor(0xFF00001E);

// The unsigned parameter takes a negative TColor with its bits unchanged. For a system colour this
// returns the index, not a red value.
constexpr uint8_t GetRValue(uint32_t c) {
    return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(uint32_t c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(uint32_t c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}
// The top byte stays zero, so the result is always a direct colour. RGB(255, 128, 0) gives
// 0x0080FF.
constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16));
}

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    // Needed because the two-value constructor below removes the implicit default one; it leaves
    // the point at (0, 0).
    constexpr TPoint() = default;
    constexpr TPoint(int32_t x, int32_t y) : X(x), Y(y) {}
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

// Has no constructors, so it is filled as an aggregate, {cx, cy}. Nothing stops negative values.
struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// Right and Bottom are exclusive (GDI rules): Width = Right - Left.
struct TRect {
    // The edges are stored as given, never swapped: Rect(10, 0, 4, 5) has Width -6 and counts as
    // empty.
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr TPoint TopLeft() const { return {Left, Top}; }
    constexpr TPoint BottomRight() const { return {Right, Bottom}; }
    // Empty as the OS sees it: no area.
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Left and Top belong to the rectangle, Right and Bottom do not: (0, 0, 10, 10) contains (9,
    // 9) but not (10, 10). Neighbours sharing an edge therefore share no point, and an empty
    // rectangle contains none.
    constexpr bool Contains(TPoint p) const {
        return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
    }
    // Compares edges, not areas: two empty rectangles with different edges are unequal.
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int32_t x, int32_t y) {
    return {x, y};
}
constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {l, t, r, b};
}
// Takes a size where Rect takes the far edges: Bounds(10, 20, 30, 40) equals Rect(10, 20, 40, 60).
// The sums must fit in int32_t.
constexpr TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) {
    return {l, t, l + w, t + h};
}

// The OS rectangle routines.
bool IntersectRect(TRect& dst, const TRect& a, const TRect& b);
bool UnionRect(TRect& dst, const TRect& a, const TRect& b);
bool PtInRect(const TRect& r, TPoint p);
// This and InflateRect take r by non-const reference and have no other result, so copy it first if
// the old edges are still needed.
void OffsetRect(TRect& r, int32_t dx, int32_t dy);
void InflateRect(TRect& r, int32_t dx, int32_t dy);

} // namespace rs
