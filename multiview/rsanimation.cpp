// The animated presentation's engine: start, end and last values per image, the eased
// transition, the projection and the hit tests.
#include "rsanimation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsprojection.h"
#include "rsresample.h"
#include "rsutils_enc.h"
#include "rsxbitmaps.h"

namespace rs {

// Moves a set of images between layouts: each image holds start, end and last drawn values, and
// DrawImage blends start into end by elapsed time, projects the picture as a tilted quad and
// records what it drew. Changes to the current image or the layout go through
// RestartAnimationSteps, which turns the last drawn state into the new start. The recorded corners
// also serve the border and the hit tests, which therefore follow the picture on screen.
// SetupEvents must supply an image getter before a visible image is drawn.
double AnimationEase(double t) {
    const double u = 1 - t;
    // A cubic Bezier curve with control values 0, 0.1, 1 and 1, giving a slow start and a soft
    // landing: t = 0.5 yields 0.0375 + 0.375 + 0.125 = 0.5375. At t = 1 the result is exactly 1,
    // which DrawImage relies on to detect the end.
    return 0.3 * t * u * u + 3 * t * t * u + t * t * t;
}

TRSAnimation::TRSAnimation() {
    m_borderPen.SetStyle(TPenStyle::psSolid);
    m_borderPen.SetMode(TPenMode::pmCopy);
    m_borderPen.SetColor(ToColor(0xFFFFFF));
    m_borderPen.SetWidth(2);
    fFont.SetName("Arial");
    fFont.SetStyle(TFontStyles{TFontStyle::fsBold});
    fFont.SetHeight(-18);
    fFont.SetColor(clWhite);
}

TRSAnimation::~TRSAnimation() = default;

uint32_t TRSAnimation::DefaultClock() {
    return GetTickCountValue();
}

void TRSAnimation::SetupEvents(TRSAnimationGetImageEvent getImage, TRSAnimationReleaseImageEvent releaseImage,
                               TRSAnimationGetImageInfoEvent getImageInfo) {
    m_getImage = std::move(getImage);
    m_releaseImage = std::move(releaseImage);
    m_getImageInfo = std::move(getImageInfo);
    ResetImages(0, ImageCount() - 1);
    SetTargets();
}

// Replaces all images even when the count stays the same, and takes a negative count as 0.
// Pointers obtained from GetImages are invalid afterwards.
void TRSAnimation::SetImageCount(int32_t Value) {
    m_images.clear();
    for (int32_t i = 0; i < std::max(0, Value); ++i)
        m_images.push_back(std::make_unique<TRSAnimationImageInfo>());
    m_currentImage = 0;
    ResetImages(0, ImageCount() - 1);
    SetTargets();
}

void TRSAnimation::InsertImage(int32_t imageIndex) {
    // The upper bound is ImageCount() itself, not the last index, so that an image can be
    // appended.
    imageIndex = std::clamp(imageIndex, 0, ImageCount());
    m_images.insert(m_images.begin() + imageIndex, std::make_unique<TRSAnimationImageInfo>());
    m_currentImage = imageIndex;
    ResetImages(imageIndex, imageIndex);
    RestartAnimationSteps();
}

void TRSAnimation::DeleteImage(int32_t imageIndex) {
    if (imageIndex < 0 || imageIndex >= ImageCount())
        return;
    m_images.erase(m_images.begin() + imageIndex);
    // Deleting the last of five while it is current moves the selection from 4 to 3. Deleting the
    // only image gives -1, an index GetImages answers with null.
    m_currentImage = std::min(m_currentImage, ImageCount() - 1);
    RestartAnimationSteps();
}

// The pointer stays owned by m_images and is valid until that image is deleted or the count is set
// again; an index out of range gives null.
TRSAnimationImageInfo* TRSAnimation::GetImages(int32_t idx) {
    return idx >= 0 && idx < ImageCount() ? m_images[static_cast<size_t>(idx)].get() : nullptr;
}

void TRSAnimation::SetCurrentImage(int32_t Value) {
    if (Value == m_currentImage)
        return;
    // With no images both bounds become -1; a fixed lower bound of 0 would exceed the upper one,
    // which std::clamp does not allow.
    m_currentImage = std::clamp(Value, std::min(0, ImageCount() - 1), ImageCount() - 1);
    RestartAnimationSteps();
}

// Shared setter for layout fields: zero, negative and unchanged values are ignored, so setting the
// same value again does not restart a running transition.
void TRSAnimation::StoreLayoutValue(int32_t& Field, int32_t Value) {
    if (Value == Field || Value <= 0)
        return;
    Field = Value;
    RestartAnimationSteps();
}

// An image caught at 60 on its way from 0 to 100 sets off again from 60 with the full duration,
// without a jump. The order matters: SetTargets adds the duration to the start times that
// ContinueFromLast has just renewed.
void TRSAnimation::RestartAnimationSteps() {
    ContinueFromLast();
    SetTargets();
}

// The start state is opaque, flat and of zero size, so images grow into place. The range is cut to
// the existing images, and 0 to -1 touches none.
void TRSAnimation::ResetImages(int32_t FirstIndex, int32_t LastIndex) {
    const uint32_t now = Now();
    for (int32_t i = std::max(0, FirstIndex); i <= LastIndex && i < ImageCount(); ++i) {
        TRSAnimationImageInfo& m = *m_images[static_cast<size_t>(i)];
        m.startTime = now;
        m.startAlpha = 255;
        m.startAngleX = m.startAngleY = 0;
        m.startCenterX = m.startCenterY = 0;
        m.startWidth = m.startHeight = 0;
    }
    m_needRefresh = true;
}

void TRSAnimation::ContinueFromLast() {
    const uint32_t now = Now();
    for (auto& p : m_images) {
        TRSAnimationImageInfo& m = *p;
        m.startTime = now;
        m.startAlpha = m.lastAlpha;
        m.startAngleX = m.lastAngleX;
        m.startAngleY = m.lastAngleY;
        m.startCenterX = m.lastCenterX;
        m.startCenterY = m.lastCenterY;
        m.startWidth = m.lastWidth;
        m.startHeight = m.lastHeight;
    }
    m_needRefresh = true;
}

void TRSAnimation::SetTargets() {
    // The sum may wrap at 32 bits: 4294967290 plus 300 is stored as 294, and the unsigned
    // difference taken in DrawImage is 300 again.
    for (auto& p : m_images)
        p->endTime = p->startTime + m_animDuration;
    m_needRefresh = true;
}

bool TRSAnimation::QuadVisible(const TRSQuadCoords& C) const {
    const auto in = [this](int32_t x, int32_t y) {
        return x >= 0 && x <= m_viewWidth - 1 && y >= 0 && y <= m_viewHeight - 1;
    };
    return in(C.x0, C.y0) || in(C.x1, C.y1) || in(C.x2, C.y2) || in(C.x3, C.y3);
}

bool TRSAnimation::DrawImage(TRSBitmap& Dest, int32_t Index) {
    TRSAnimationImageInfo* m = GetImages(Index);
    if (!m)
        return false;
    // Both differences as unsigned 32-bit values (the tick count wraps); a zero duration
    // is the end state at once.
    const uint32_t span = m->endTime - m->startTime;
    double t = span == 0 ? 1.0 : static_cast<double>(Now() - m->startTime) / span;
    if (!(t >= 0))
        t = 0;
    t = std::min(t, 1.0);
    const double e = AnimationEase(t);
    // Start is set equal to end because S + (E - S) on the floating-point angles can miss E by a
    // rounding error, which would leave the image reported as moving for good.
    if (e >= 1) {
        m->startAlpha = m->endAlpha;
        m->startAngleX = m->endAngleX;
        m->startAngleY = m->endAngleY;
        m->startCenterX = m->endCenterX;
        m->startCenterY = m->endCenterY;
        m->startWidth = m->endWidth;
        m->startHeight = m->endHeight;
    }
    // Fractions are cut towards zero: from 0 to 100 at e = 0.5375 gives 53.
    const auto at = [e](int32_t S, int32_t E) { return static_cast<int32_t>(std::trunc(S + (E - S) * e)); };
    const int32_t alpha = at(m->startAlpha, m->endAlpha), cx = at(m->startCenterX, m->endCenterX),
                  cy = at(m->startCenterY, m->endCenterY), w = at(m->startWidth, m->endWidth),
                  h = at(m->startHeight, m->endHeight);
    const double ax = m->startAngleX + (m->endAngleX - m->startAngleX) * e;
    const double ay = m->startAngleY + (m->endAngleY - m->startAngleY) * e;
    // Compares values, not time, so an image whose start already equals its end is at rest from
    // the first frame.
    const bool moving = alpha != m->endAlpha || cx != m->endCenterX || cy != m->endCenterY ||
                        w != m->endWidth || h != m->endHeight || ax != m->endAngleX || ay != m->endAngleY;
    // Stored before the visibility test, so images outside the view advance too and a restart
    // picks them up at the right place.
    m->lastAlpha = alpha;
    m->lastCenterX = cx;
    m->lastCenterY = cy;
    m->lastWidth = w;
    m->lastHeight = h;
    m->lastAngleX = ax;
    m->lastAngleY = ay;
    // This pass has no bitmaps and only computes the corners, so that the getter is asked just for
    // images that will show.
    if (w != 0 && h != 0)
        ProjectQuad(nullptr, nullptr, cx, cy, w, h, 0, 0, m_depth, ax, ay, -1, -1, m->lastCoords, 0, true,
                    255);
    if (QuadVisible(m->lastCoords) && w > 0 && h > 0) {
        TRSBitmap* source = nullptr;
        std::string text;
        DoGetImage(Index, source, text);
        if (source) {
            TRSBitmap scaled(w, h, source->PixelFormat());
            ResampleBitmap(*source, scaled, moving ? m_FramesZoomFilter : m_lastFrameZoomFilter);
            scaled.SetPixelFormat(TRSPixelFormat::rs24RGB);
            ProjectQuad(&scaled, &Dest, cx, cy, w, h, 0, 0, m_depth, ax, ay, m_shadowAlphaMin,
                        m_shadowAlphaMax, m->lastCoords, 1, true, alpha);
            // The source can go back here, since the border needs only the recorded corners.
            DoReleaseImage(Index, source);
            if (m_showBorder)
                DrawBorder(Index, Dest);
        }
    }
    return moving;
}

void TRSAnimation::DrawBorder(int32_t Index, TRSBitmap& Dest) {
    const TRSAnimationImageInfo* m = GetImages(Index);
    if (!m)
        return;
    // Keeps threads that draw different images from using the canvas at once; the projection runs
    // outside this lock.
    std::lock_guard<std::mutex> lock(m_canvasCriticalSection);
    TCanvas* canvas = Dest.Canvas();
    if (!canvas)
        return;
    TRSCanvas c(canvas);
    c.Pen().SetStyle(m_borderPen.Style());
    c.Pen().SetMode(m_borderPen.Mode());
    c.Pen().SetColor(m_borderPen.Color());
    c.Pen().SetWidth(static_cast<float>(m_borderPen.Width()));
    c.Brush().SetStyle(TBrushStyle::bsClear);
    const TRSQuadCoords& q = m->lastCoords;
    // The first corner is repeated to close the outline.
    c.Polyline(
        {TPoint{q.x0, q.y0}, TPoint{q.x1, q.y1}, TPoint{q.x2, q.y2}, TPoint{q.x3, q.y3}, TPoint{q.x0, q.y0}});
}

void TRSAnimation::DoGetImage(int32_t Index, TRSBitmap*& Image, std::string& Text) {
    if (!m_getImage)
        throw ERSException(SGetImageEventNotAssigned());
    m_getImage(this, Index, Image, Text);
}

void TRSAnimation::DoReleaseImage(int32_t Index, TRSBitmap*& Image) {
    // Releasing is optional, unlike getting: an owner that keeps its bitmaps can leave this event
    // unset.
    if (m_releaseImage)
        m_releaseImage(this, Index, Image);
}

int32_t TRSAnimation::FindImageAt(int32_t X, int32_t Y) {
    const auto hit = [this, X, Y](int32_t i) {
        const TRSAnimationImageInfo* m = GetImages(i);
        if (!m)
            return false;
        const TRSQuadCoords& c = m->lastCoords;
        const std::array<TPoint, 4> q{TPoint{c.x0, c.y0}, TPoint{c.x1, c.y1}, TPoint{c.x2, c.y2},
                                      TPoint{c.x3, c.y3}};
        return PointInPolygon(X, Y, q);
    };
    // The current image wins any overlap, then the lower indices from the nearest outward, then
    // the higher ones: with 3 current of 6 the order is 3, 2, 1, 0, 4, 5.
    if (hit(m_currentImage))
        return m_currentImage;
    for (int32_t i = m_currentImage - 1; i >= 0; --i)
        if (hit(i))
            return i;
    for (int32_t i = m_currentImage + 1; i < ImageCount(); ++i)
        if (hit(i))
            return i;
    return -1;
}

void TRSAnimation::MoveScrollbarSliderTo(int32_t X) {
    const TRSRectangle& b = m_lastScrollbarBoundRect;
    const TRSRectangle& s = m_lastScrollbarSlideRect;
    if (ImageCount() == 0 || b.width <= 0)
        return; // no slot width to divide by
    const double slot = static_cast<double>(b.width) / ImageCount();
    // X is taken as the wanted centre of the slider, hence half its width comes off. A bar at 0,
    // 400 wide, with 10 images has slots of 40; a slider of 40 dropped at 140 selects (140 - 20) /
    // 40 = 3. SetCurrentImage clamps positions beyond the ends.
    SetCurrentImage(static_cast<int32_t>(Round((X - b.x - s.width / 2.0) / slot)));
}

bool TRSAnimation::IsInsideScrollbarSlider(int32_t X, int32_t Y) const {
    const TRSRectangle& r = m_lastScrollbarSlideRect;
    // Both edges count as inside: a slider at 10, 40 wide, is hit from 10 to 50.
    return X >= r.x && X <= r.x + r.width && Y >= r.y && Y <= r.y + r.height;
}

bool TRSAnimation::IsInsideScrollbar(int32_t X, int32_t Y) const {
    const TRSRectangle& r = m_lastScrollbarBoundRect;
    return X >= r.x && X <= r.x + r.width && Y >= r.y && Y <= r.y + r.height;
}

} // namespace rs
