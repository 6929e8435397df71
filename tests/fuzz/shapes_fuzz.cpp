// libFuzzer target for the shape generator and the staircase smoothing: random shapes
// (also values above 111), modifiers, angles, boxes (zero, negative, huge), aspect ratios
// (also NaN and infinities) and curve qualities (also 0 and negative) go through the box
// outline, the drawing outline and the region; random point lists and random staircase
// walks go through the smoothing with random capacities. Failures of the generator must
// be ERSException; outlines must stay within 1000 points and inside their box; smoothing
// must return -1 or fewer vertices than its capacity.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "rssettings.h"
#include "rsstaircase.h"
#include "rsxcanvasutils.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

// Reads little-endian values from the input; zeros once it is used up.
class TReader {
  public:
    TReader(const uint8_t* Data, size_t Size) : fData(Data), fSize(Size) {}
    template <typename T> T Get() {
        T v{};
        const size_t n = std::min(sizeof(T), fSize - fPos);
        std::memcpy(&v, fData + fPos, n);
        fPos += n;
        return v;
    }
    size_t Left() const { return fSize - fPos; }

  private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

// A box side: mostly small (0, negative, a few pixels), sometimes anything.
int32_t Side(TReader& R) {
    const uint8_t kind = R.Get<uint8_t>();
    const int32_t v = R.Get<int32_t>();
    switch (kind % 4) {
    case 0:
        return v % 8 - 3;
    case 1:
        return v % 600;
    case 2:
        return v % (1 << 29);
    default:
        return v;
    }
}

void Shapes(TReader& R) {
    GetGlobalSettings()->SetLayerCurveQuality(static_cast<int8_t>(R.Get<uint8_t>()) % 64);
    const auto shape = static_cast<TRSShape>(R.Get<uint8_t>() % 120);
    const int32_t modifier = R.Get<int16_t>();
    int32_t angle = R.Get<int16_t>();
    if (R.Get<uint8_t>() & 1)
        angle = (angle % 8) * 45;
    const int32_t left = Side(R), top = Side(R), width = Side(R), height = Side(R);
    const bool keep = R.Get<uint8_t>() & 1;
    const uint8_t maintain = R.Get<uint8_t>() % 3;
    double ratio = 1.0;
    switch (R.Get<uint8_t>() % 4) {
    case 0:
        ratio = 1.0;
        break;
    case 1:
        ratio = R.Get<double>();
        break; // anything, NaN and infinities too
    case 2:
        ratio = R.Get<uint16_t>() / 1000.0;
        break;
    default:
        ratio = -1.0;
        break;
    }
    std::vector<TPoint> pts(RSShapePointArraySize);
    int32_t count = -1;
    try {
        GetShapePoints(pts, count, shape, left, top, width, height, angle, keep, modifier, ratio);
        if (count < 1 || count > RSMaxShapePoints)
            Fail();
        if (width >= 2 && height >= 2) // (a one-pixel side keeps the scale 1: two pixels)
            for (int32_t i = 0; i < count; ++i)
                if (pts[i].X < left || pts[i].X > left + width - 1 || pts[i].Y < top ||
                    pts[i].Y > top + height - 1)
                    Fail();
    } catch (const ERSException&) {
    }
    try {
        const TRSDPointArray d =
            GetShapeDrawPoints(shape, left, top, width, height, maintain, R.Get<int8_t>(), angle, modifier);
        if (d.size() > static_cast<size_t>(RSMaxShapePoints))
            Fail();
    } catch (const ERSException&) {
    }
    try {
        // regions stay small: the box is cut to a few hundred pixels
        const HRGN rgn = CreateShapeRegion(shape, left % 300, top % 300, width % 300, height % 300, maintain,
                                           angle, keep, modifier);
        if (!rgn || rgn->Area() < 0)
            Fail();
    } catch (const ERSException&) {
    }
}

void Smoothing(TReader& R, bool Walk) {
    const size_t n = 1 + R.Get<uint16_t>() % 512;
    const int32_t capacity = static_cast<int32_t>(R.Get<uint16_t>() % (n + 8));
    std::vector<TRSJaggedPoint> in;
    if (Walk) {
        // a closed-ish staircase: single steps in the four directions, codes computed
        std::vector<TPoint> p{TPoint(R.Get<int16_t>(), R.Get<int16_t>())};
        while (p.size() < n && R.Left() > 0) {
            const uint8_t b = R.Get<uint8_t>();
            for (int k = 0; k < 4 && p.size() < n; ++k) {
                TPoint q = p.back();
                switch ((b >> (2 * k)) & 3) {
                case 0:
                    ++q.X;
                    break;
                case 1:
                    --q.X;
                    break;
                case 2:
                    ++q.Y;
                    break;
                default:
                    --q.Y;
                    break;
                }
                p.push_back(q);
            }
        }
        for (size_t i = 0; i < p.size(); ++i)
            in.push_back({p[i].X, p[i].Y, JaggedStepCode(p[i], p[(i + 1) % p.size()])});
    } else {
        for (size_t i = 0; i < n && R.Left() > 0; ++i) {
            const int32_t x = R.Get<int32_t>(), y = R.Get<int32_t>();
            const int8_t code = static_cast<int8_t>(R.Get<uint8_t>() % 7) - 3;
            in.push_back({(i & 1) ? x : x % 64, (i & 1) ? y : y % 64, code});
        }
    }
    std::vector<TPoint> out(static_cast<size_t>(capacity));
    const int32_t r = SmoothJaggedPolygon(in, out);
    if (r != -1 && (r < 0 || r >= capacity))
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    TReader r(Data + 1, Size - 1);
    const int32_t savedQuality = GetGlobalSettings()->LayerCurveQuality();
    switch (Data[0] % 3) {
    case 0:
        Shapes(r);
        break;
    case 1:
        Smoothing(r, false);
        break;
    default:
        Smoothing(r, true);
        break;
    }
    GetGlobalSettings()->SetLayerCurveQuality(savedQuality);
    return 0;
}
