#pragma once
// Polygon oracles for tests: the shoelace area and winding numbers at pixel centres,
// computed independently of the drawing surface and of regions.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "graphics_types.h"

namespace rs::test {

// Unsigned shoelace area of the closed polygon.
inline double ShoelaceArea(const std::vector<TPoint>& P) {
    double a = 0;
    for (size_t i = 0; i < P.size(); ++i) {
        const TPoint& p = P[i];
        const TPoint& q = P[(i + 1) % P.size()];
        a += static_cast<double>(p.X) * q.Y - static_cast<double>(q.X) * p.Y;
    }
    return std::fabs(a / 2);
}

// Winding numbers of the closed polygon at the pixel centres (x + 0.5, y + 0.5) of the
// box, every Step pixels: the pixels that wind (non-zero), and whether some point winds
// more than once or points wind both ways (the shoelace sum is then not the covered area).
struct TWindingSample {
    int64_t Winding = 0;
    bool Multiple = false;
};
inline TWindingSample SampleWinding(const std::vector<TPoint>& P, int32_t Left, int32_t Top, int32_t W,
                                    int32_t H, int32_t Step = 1) {
    TWindingSample r;
    bool pos = false, neg = false;
    for (int32_t y = Top; y < Top + H; y += Step) {
        const double cy = y + 0.5;
        std::vector<std::pair<double, int>> xs; // crossing x, direction
        for (size_t i = 0; i < P.size(); ++i) {
            const TPoint& a = P[i];
            const TPoint& b = P[(i + 1) % P.size()];
            if ((a.Y <= cy) != (b.Y <= cy))
                xs.emplace_back(a.X + (cy - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y),
                                b.Y > a.Y ? 1 : -1);
        }
        for (int32_t x = Left; x < Left + W; x += Step) {
            int w = 0;
            for (const auto& c : xs)
                w += c.first > x + 0.5 ? c.second : 0;
            r.Winding += w != 0 ? 1 : 0;
            pos = pos || w > 0;
            neg = neg || w < 0;
            r.Multiple = r.Multiple || std::abs(w) > 1;
        }
    }
    r.Multiple = r.Multiple || (pos && neg);
    return r;
}

} // namespace rs::test
