/*
 * Draws the toolbar icons in code: a white sign on a coloured tile with rounded corners.
 * PainterIcon looks the name up in kIcons to get a tile colour and a sign, then samples each pixel
 * on a 4 x 4 grid and asks SignCovers whether each sample inside the tile belongs to the sign.
 * SignCovers builds its shapes from a few distance and rectangle tests on the unit square, with y
 * growing downwards. The sample counts become the pixel's colour and alpha, which gives smooth
 * edges at any size.
 */
#include "paintericons.h"

#include <algorithm>
#include <cmath>

namespace rs {

namespace {

// Shapes are given on a 0..1 square and drawn with 4 x 4 samples a pixel.
enum class TIconSign : uint8_t {
    // Each sign has a case in SignCovers; one added without a case would show as a plain tile.
    Page,
    Folder,
    Disk,
    DiskPlus,
    Door,
    Dot,
    Line,
    Rect,
    Ellipse,
    Eraser,
    Bucket,
    Dropper,
    DropperCross,
    Square,
    Circle,
    Spray,
    ArrowLeft,
    ArrowRight,
    Scissors,
    Pages,
    Clipboard,
    Crop,
    Resize,
    Stretch,
    Rotate,
    Flip,
    Cross,
    DashRect,
    DashEllipse,
    Lens,
    LensRect,
    Lasso,
    Polygon,
    Wand,
    Down,
    Up,
    Depth,
    Hundred,
    Fit,
    Info,
    Question
};

// Tile is 0xAARRGGBB, but its top byte is not used: PainterIcon works out alpha from the coverage.
struct TIconSpec {
    const char* Name;
    uint32_t Tile;
    TIconSign Sign;
};

// One tile colour for each group of commands, so related icons look alike.
constexpr uint32_t kIconFile = 0xFF2F6DB5, kIconDraw = 0xFF2E8B57, kIconPaint = 0xFFC0392B,
                   kIconEdit = 0xFF8E44AD, kIconSelect = 0xFFD35400, kIconConvert = 0xFF16A085,
                   kIconView = 0xFF34495E, kIconHelp = 0xFF2980B9;

// Names are compared exactly, including case. Several names may share a sign, as "Open2" and
// "Open" do.
constexpr TIconSpec kIcons[] = {
    {"New1", kIconFile, TIconSign::Page},
    {"Open2", kIconFile, TIconSign::Folder},
    {"Open", kIconFile, TIconSign::Folder},
    {"Save1", kIconFile, TIconSign::Disk},
    {"Save", kIconFile, TIconSign::Disk},
    {"SaveAs", kIconFile, TIconSign::DiskPlus},
    {"Exit", kIconFile, TIconSign::Door},
    {"PaintPoint", kIconDraw, TIconSign::Dot},
    {"PaintLine", kIconDraw, TIconSign::Line},
    {"PaintRectangle", kIconDraw, TIconSign::Rect},
    {"PaintEllipse", kIconDraw, TIconSign::Ellipse},
    {"Erase1", kIconDraw, TIconSign::Eraser},
    {"Fill1", kIconDraw, TIconSign::Bucket},
    {"PickColor1", kIconDraw, TIconSign::Dropper},
    {"PickTransparent1", kIconDraw, TIconSign::DropperCross},
    {"RectangleButton", kIconPaint, TIconSign::Square},
    {"CircleButton", kIconPaint, TIconSign::Circle},
    {"PointsButton", kIconPaint, TIconSign::Spray},
    {"Undo1", kIconEdit, TIconSign::ArrowLeft},
    {"Undo", kIconEdit, TIconSign::ArrowLeft},
    {"Redo1", kIconEdit, TIconSign::ArrowRight},
    {"Redo", kIconEdit, TIconSign::ArrowRight},
    {"Cut1", kIconEdit, TIconSign::Scissors},
    {"Copy1", kIconEdit, TIconSign::Pages},
    {"Paste1", kIconEdit, TIconSign::Clipboard},
    {"Crop1", kIconEdit, TIconSign::Crop},
    {"Resize1", kIconEdit, TIconSign::Resize},
    {"Resample1", kIconEdit, TIconSign::Stretch},
    {"Rotate1", kIconEdit, TIconSign::Rotate},
    {"Flip1", kIconEdit, TIconSign::Flip},
    {"SelectNone1", kIconSelect, TIconSign::Cross},
    {"SelectRectangle1", kIconSelect, TIconSign::DashRect},
    {"SelectEllipse1", kIconSelect, TIconSign::DashEllipse},
    {"SelectZoom1", kIconSelect, TIconSign::Lens},
    {"ToolButton2", kIconSelect, TIconSign::LensRect},
    {"SelectLasso1", kIconSelect, TIconSign::Lasso},
    {"SelectPolygon1", kIconSelect, TIconSign::Polygon},
    {"SelectMagicWand1", kIconSelect, TIconSign::Wand},
    {"SaveSelection1", kIconSelect, TIconSign::Down},
    {"RestoreSelection1", kIconSelect, TIconSign::Up},
    {"ConvertTo32Bit1", kIconConvert, TIconSign::Depth},
    {"ConvertTo24Bit1", kIconConvert, TIconSign::Depth},
    {"ConvertTo8Bit1", kIconConvert, TIconSign::Depth},
    {"ConvertTo4Bit1", kIconConvert, TIconSign::Depth},
    {"N100", kIconView, TIconSign::Hundred},
    {"Fit1", kIconView, TIconSign::Fit},
    {"About1", kIconHelp, TIconSign::Info},
    {"Help1", kIconHelp, TIconSign::Question},
};

// Distance from (px, py) to the segment from a to b. t is the nearest point's place along the
// segment, held to 0..1, so a stroke drawn as "distance < w" gets round ends. For (0.5, 0.6) and
// the segment (0.2, 0.5) to (0.8, 0.5), t is 0.5 and the distance 0.1. A segment of no length
// counts as the point a.
double SegDist(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    // This is the squared length, which is what the projection divides by.
    const double len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool InRect(double x, double y, double l, double t, double r, double b) {
    return x >= l && x <= r && y >= t && y <= b;
}

bool OnRect(double x, double y, double l, double t, double r, double b, double w) {
    return InRect(x, y, l - w, t - w, r + w, b + w) && !InRect(x, y, l + w, t + w, r - w, b - w);
}

// 1 on the ellipse, less inside, more outside. The result is relative to the radii, so a tolerance
// around 1 gives a band that is thicker along the longer radius: 0.2 with radii 0.3 and 0.2 means
// 0.06 across and 0.04 down. The radii must not be 0.
double EllipseR(double x, double y, double cx, double cy, double rx, double ry) {
    return std::hypot((x - cx) / rx, (y - cy) / ry);
}

// Whether the point (x, y) of the unit square belongs to the sign.
bool SignCovers(TIconSign S, double x, double y) {
    // Half the usual stroke thickness: strokes are 0.1 of the icon's side, or 2.4 pixels at size
    // 24.
    constexpr double w = 0.05;
    switch (S) {
    case TIconSign::Page:
        return OnRect(x, y, 0.3, 0.2, 0.7, 0.8, w);
    case TIconSign::Folder:
        return InRect(x, y, 0.2, 0.35, 0.8, 0.75) || InRect(x, y, 0.2, 0.28, 0.45, 0.36);
    case TIconSign::Disk:
    case TIconSign::DiskPlus:
        // The plus is two crossing bars at the upper right; the disk below is common to both
        // signs.
        if (S == TIconSign::DiskPlus &&
            (InRect(x, y, 0.66, 0.1, 0.74, 0.34) || InRect(x, y, 0.58, 0.18, 0.82, 0.26)))
            return true;
        return OnRect(x, y, 0.22, 0.3, 0.62, 0.8, w) || InRect(x, y, 0.3, 0.3, 0.54, 0.45);
    case TIconSign::Door:
        return OnRect(x, y, 0.3, 0.2, 0.6, 0.8, w) || SegDist(x, y, 0.55, 0.5, 0.85, 0.5) < w;
    case TIconSign::Dot:
        return std::hypot(x - 0.5, y - 0.5) < 0.14;
    case TIconSign::Line:
        return SegDist(x, y, 0.22, 0.78, 0.78, 0.22) < w;
    case TIconSign::Rect:
    case TIconSign::Square:
        return S == TIconSign::Square ? InRect(x, y, 0.3, 0.3, 0.7, 0.7)
                                      : OnRect(x, y, 0.22, 0.3, 0.78, 0.7, w);
    case TIconSign::Ellipse:
        return std::abs(EllipseR(x, y, 0.5, 0.5, 0.3, 0.2) - 1) < 0.2;
    case TIconSign::Circle:
        return EllipseR(x, y, 0.5, 0.5, 0.22, 0.22) < 1;
    case TIconSign::Eraser:
        return SegDist(x, y, 0.3, 0.7, 0.7, 0.3) < 0.12;
    case TIconSign::Bucket:
        return InRect(x, y, 0.3, 0.4, 0.65, 0.78) || std::hypot(x - 0.76, y - 0.6) < 0.07;
    case TIconSign::Dropper:
    case TIconSign::DropperCross:
        if (S == TIconSign::DropperCross &&
            (SegDist(x, y, 0.6, 0.6, 0.85, 0.85) < w || SegDist(x, y, 0.85, 0.6, 0.6, 0.85) < w))
            return true;
        return SegDist(x, y, 0.25, 0.75, 0.65, 0.35) < w || std::hypot(x - 0.7, y - 0.3) < 0.1;
    case TIconSign::Spray:
        // The first entry names the pair type, from which the list's element type is deduced; the
        // bare braces after it depend on that.
        for (const auto& p : {std::pair{0.3, 0.3},
                              {0.5, 0.25},
                              {0.7, 0.35},
                              {0.35, 0.55},
                              {0.6, 0.55},
                              {0.45, 0.75},
                              {0.72, 0.72},
                              {0.25, 0.72}})
            if (std::hypot(x - p.first, y - p.second) < 0.06)
                return true;
        return false;
    case TIconSign::ArrowLeft:
    case TIconSign::ArrowRight: {
        // Mirroring x lets one arrow serve both directions: its tip at 0.22 lands at 0.78 for the
        // right arrow.
        const double xx = S == TIconSign::ArrowLeft ? x : 1 - x;
        return SegDist(xx, y, 0.22, 0.5, 0.78, 0.5) < w || SegDist(xx, y, 0.22, 0.5, 0.45, 0.27) < w ||
               SegDist(xx, y, 0.22, 0.5, 0.45, 0.73) < w;
    }
    case TIconSign::Scissors:
        return SegDist(x, y, 0.3, 0.25, 0.65, 0.7) < w || SegDist(x, y, 0.7, 0.25, 0.35, 0.7) < w ||
               std::abs(std::hypot(x - 0.3, y - 0.75) - 0.09) < 0.03 ||
               std::abs(std::hypot(x - 0.7, y - 0.75) - 0.09) < 0.03;
    case TIconSign::Pages:
        return OnRect(x, y, 0.22, 0.22, 0.58, 0.62, 0.04) || OnRect(x, y, 0.42, 0.38, 0.78, 0.78, 0.04);
    case TIconSign::Clipboard:
        return OnRect(x, y, 0.28, 0.25, 0.72, 0.8, w) || InRect(x, y, 0.4, 0.18, 0.6, 0.3);
    case TIconSign::Crop:
        return SegDist(x, y, 0.3, 0.15, 0.3, 0.7) < w || SegDist(x, y, 0.3, 0.7, 0.85, 0.7) < w ||
               SegDist(x, y, 0.15, 0.3, 0.7, 0.3) < w || SegDist(x, y, 0.7, 0.3, 0.7, 0.85) < w;
    case TIconSign::Resize:
        return OnRect(x, y, 0.22, 0.22, 0.78, 0.78, 0.04) || InRect(x, y, 0.22, 0.22, 0.5, 0.5);
    case TIconSign::Stretch:
        return SegDist(x, y, 0.2, 0.5, 0.8, 0.5) < w || SegDist(x, y, 0.2, 0.5, 0.35, 0.35) < w ||
               SegDist(x, y, 0.2, 0.5, 0.35, 0.65) < w || SegDist(x, y, 0.8, 0.5, 0.65, 0.35) < w ||
               SegDist(x, y, 0.8, 0.5, 0.65, 0.65) < w;
    case TIconSign::Rotate: {
        const double r = std::hypot(x - 0.5, y - 0.5);
        // A ring without its upper right quarter, with an arrowhead at the ring's top, where the
        // gap begins.
        return (std::abs(r - 0.25) < w && !(x > 0.5 && y < 0.5)) ||
               SegDist(x, y, 0.5, 0.25, 0.65, 0.12) < w || SegDist(x, y, 0.5, 0.25, 0.65, 0.38) < w;
    }
    case TIconSign::Flip:
        // The axis and two mirrored halves, each at full width down to y = 0.45 and then narrowing
        // towards the axis until y = 0.7.
        return SegDist(x, y, 0.5, 0.15, 0.5, 0.85) < 0.03 ||
               (x < 0.45 && x > 0.2 && y > 0.3 && y < 0.7 && (0.45 - x) < (0.7 - y)) ||
               (x > 0.55 && x < 0.8 && y > 0.3 && y < 0.7 && (x - 0.55) < (0.7 - y));
    case TIconSign::Cross:
        return SegDist(x, y, 0.3, 0.3, 0.7, 0.7) < w || SegDist(x, y, 0.7, 0.3, 0.3, 0.7) < w;
    case TIconSign::DashRect:
        // Dashes come from diagonal stripes 0.1 wide: where x + y is 0.85 the product truncates to
        // 8 and is drawn, at 0.95 it truncates to 9 and is a gap.
        return OnRect(x, y, 0.22, 0.28, 0.78, 0.72, 0.035) && static_cast<int>((x + y) * 10) % 2 == 0;
    case TIconSign::DashEllipse:
        return std::abs(EllipseR(x, y, 0.5, 0.5, 0.3, 0.22) - 1) < 0.15 &&
               static_cast<int>((x + y) * 10) % 2 == 0;
    case TIconSign::Lens:
    case TIconSign::LensRect:
        if (S == TIconSign::LensRect && OnRect(x, y, 0.12, 0.12, 0.88, 0.88, 0.025))
            return true;
        return std::abs(std::hypot(x - 0.42, y - 0.42) - 0.18) < w ||
               SegDist(x, y, 0.56, 0.56, 0.78, 0.78) < 0.07;
    case TIconSign::Lasso:
        return std::abs(EllipseR(x, y, 0.5, 0.42, 0.3, 0.2) - 1) < 0.15 ||
               SegDist(x, y, 0.35, 0.58, 0.3, 0.85) < w;
    case TIconSign::Polygon:
        return SegDist(x, y, 0.2, 0.7, 0.4, 0.25) < w || SegDist(x, y, 0.4, 0.25, 0.8, 0.4) < w ||
               SegDist(x, y, 0.8, 0.4, 0.65, 0.8) < w || SegDist(x, y, 0.65, 0.8, 0.2, 0.7) < w;
    case TIconSign::Wand:
        return SegDist(x, y, 0.25, 0.8, 0.6, 0.4) < w || std::hypot(x - 0.7, y - 0.28) < 0.1;
    case TIconSign::Down:
    case TIconSign::Up: {
        // The arrow is described pointing down; flipping y turns it upwards.
        const double yy = S == TIconSign::Down ? y : 1 - y;
        return SegDist(x, yy, 0.5, 0.2, 0.5, 0.75) < w || SegDist(x, yy, 0.5, 0.75, 0.3, 0.55) < w ||
               SegDist(x, yy, 0.5, 0.75, 0.7, 0.55) < w;
    }
    case TIconSign::Depth:
        // Three bars on a common base at 0.8, rising to the right.
        return InRect(x, y, 0.2, 0.55, 0.35, 0.8) || InRect(x, y, 0.425, 0.4, 0.575, 0.8) ||
               InRect(x, y, 0.65, 0.22, 0.8, 0.8);
    case TIconSign::Hundred:
        return SegDist(x, y, 0.25, 0.3, 0.25, 0.7) < 0.04 ||
               std::abs(EllipseR(x, y, 0.47, 0.5, 0.1, 0.2) - 1) < 0.25 ||
               std::abs(EllipseR(x, y, 0.74, 0.5, 0.1, 0.2) - 1) < 0.25;
    case TIconSign::Fit:
        return OnRect(x, y, 0.2, 0.2, 0.8, 0.8, 0.035) || InRect(x, y, 0.35, 0.35, 0.65, 0.65);
    case TIconSign::Info:
        return std::hypot(x - 0.5, y - 0.27) < 0.07 || InRect(x, y, 0.44, 0.4, 0.56, 0.78);
    case TIconSign::Question:
        // A ring without its lower left quarter, then a short stem and a dot.
        return (std::abs(std::hypot(x - 0.5, y - 0.35) - 0.15) < w && !(x < 0.5 && y > 0.35)) ||
               SegDist(x, y, 0.5, 0.5, 0.5, 0.62) < w || std::hypot(x - 0.5, y - 0.77) < 0.06;
    }
    return false;
}

} // namespace

// A size of 0 or less returns the glyph as constructed, without pixels set here. An unknown name
// returns a fully transparent glyph of the requested size, so callers get no error for a misspelt
// name.
TGlyph PainterIcon(const std::string& Name, int32_t Size) {
    TGlyph g;
    if (Size <= 0)
        return g;
    g.Width = g.Height = Size;
    // Both factors are widened first, so the product is not computed in 32 bits.
    g.Pixels.assign(static_cast<size_t>(Size) * static_cast<size_t>(Size), 0);
    const TIconSpec* spec = nullptr;
    // The search does not stop at a match, so if a name were listed twice the later row would win.
    for (const auto& s : kIcons)
        if (Name == s.Name)
            spec = &s;
    if (!spec)
        return g;
    constexpr int kSub = 4;
    for (int32_t py = 0; py < Size; ++py) {
        for (int32_t px = 0; px < Size; ++px) {
            // Sign samples are counted only within the tile, so sign cannot exceed tile and the
            // unsigned tile - sign below cannot wrap.
            int tile = 0, sign = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    // Samples lie at the centres of the sub-cells: at size 16 the first is 0.125 /
                    // 16, about 0.008.
                    const double x = (px + (sx + 0.5) / kSub) / Size;
                    const double y = (py + (sy + 0.5) / kSub) / Size;
                    // The tile: a square with rounded corners.
                    const double cx = std::clamp(x, 0.2, 0.8), cy = std::clamp(y, 0.2, 0.8);
                    // (cx, cy) is the nearest point of the inner square 0.2..0.8. Allowing 0.16
                    // around it makes a tile from 0.04 to 0.96 with corners of radius 0.16; (0.05,
                    // 0.05) is about 0.21 away and stays outside. Parts of a sign beyond the tile
                    // are cut off.
                    if (std::hypot(x - cx, y - cy) <= 0.16) {
                        ++tile;
                        if (SignCovers(spec->Sign, x, y))
                            ++sign;
                    }
                }
            }
            // Leaves the pixel transparent and keeps mix from dividing by zero.
            if (!tile)
                continue;
            const uint32_t c = spec->Tile;
            // Averages one channel over the covered samples, with sign samples counted as 255.
            // With tile = 8, sign = 2 and a channel of 47 it gives (47 * 6 + 255 * 2) / 8 = 99.
            // Dividing by tile rather than by 16 keeps the colour free of alpha (not
            // premultiplied), so edge pixels do not darken.
            auto mix = [&](int shift) {
                const uint32_t t = (c >> shift) & 0xFF;
                return static_cast<uint32_t>(
                    (t * static_cast<uint32_t>(tile - sign) + 255u * static_cast<uint32_t>(sign)) /
                    static_cast<uint32_t>(tile));
            };
            // Alpha is the share of the 16 samples inside the tile: 8 give 127, and all 16 give
            // 255.
            const uint32_t a = static_cast<uint32_t>(255 * tile / (kSub * kSub));
            g.Pixels[static_cast<size_t>(py) * static_cast<size_t>(Size) + static_cast<size_t>(px)] =
                (a << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
        }
    }
    return g;
}

} // namespace rs
