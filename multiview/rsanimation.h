#pragma once
// The engine of an animated, three-dimensional presentation of a view's images: each image
// glides from where it was drawn last to the place a subclass gives it, over AnimDuration
// milliseconds along an eased curve, projected in perspective. The class has no layout of
// its own: a subclass sets the end values (SetTargets) and draws the scene (Display),
// farther images first and the current image last.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsdefs.h"
#include "rsmviewtypes.h"

namespace rs {

class TRSBitmap;

// The state of one image: where its transition started, where it ends and what was drawn
// last.
struct TRSAnimationImageInfo {
    uint32_t startTime = 0, endTime = 0;
    int32_t startAlpha = 255, endAlpha = 255, lastAlpha = 255;
    double startAngleX = 0, endAngleX = 0, lastAngleX = 0;
    double startAngleY = 0, endAngleY = 0, lastAngleY = 0;
    int32_t startCenterX = 0, endCenterX = 0, lastCenterX = 0;
    int32_t startCenterY = 0, endCenterY = 0, lastCenterY = 0;
    int32_t startWidth = 0, endWidth = 0, lastWidth = 0;
    int32_t startHeight = 0, endHeight = 0, lastHeight = 0;
    TRSQuadCoords lastCoords;
};

using TRSAnimationGetImageEvent =
    std::function<void(TObject* Sender, int32_t imageIndex, TRSBitmap*& image, std::string& text)>;
using TRSAnimationReleaseImageEvent =
    std::function<void(TObject* Sender, int32_t imageIndex, TRSBitmap*& image)>;
using TRSAnimationGetImageInfoEvent =
    std::function<void(TObject* Sender, int32_t imageIndex, bool isVisible, int32_t& imageWidth,
                       int32_t& imageHeight, std::string& text)>;

// The text a view shows for image imageIndex of its animation.

// The eased progress of a transition at the fraction t (0..1): a cubic Bezier curve with the
// control values 0, 0.1, 1, 1 (fast start, soft landing).
double AnimationEase(double t);

class TRSAnimation : public TObject {
  public:
    TRSAnimation();
    ~TRSAnimation() override;

    // The three image handlers, then every image from its start state.
    void SetupEvents(TRSAnimationGetImageEvent getImage, TRSAnimationReleaseImageEvent releaseImage,
                     TRSAnimationGetImageInfoEvent getImageInfo);
    int32_t ImageCount() const { return static_cast<int32_t>(m_images.size()); }
    // A fresh record per image (also for the same count), CurrentImage 0.
    void SetImageCount(int32_t Value);
    void InsertImage(int32_t imageIndex);
    void DeleteImage(int32_t imageIndex);
    // The record of image idx; nullptr for an index outside the list.
    TRSAnimationImageInfo* GetImages(int32_t idx);
    int32_t CurrentImage() const { return m_currentImage; }
    // Limited to the images (-1 without any), then the images glide to their new places.
    void SetCurrentImage(int32_t Value);
    int32_t ViewWidth() const { return m_viewWidth; }
    // Ignored when unchanged or not positive; otherwise the images glide to new places.
    void SetViewWidth(int32_t Value) { StoreLayoutValue(m_viewWidth, Value); }
    int32_t ViewHeight() const { return m_viewHeight; }
    void SetViewHeight(int32_t Value) { StoreLayoutValue(m_viewHeight, Value); }
    int32_t Depth() const { return m_depth; }
    void SetDepth(int32_t Value) { StoreLayoutValue(m_depth, Value); }
    uint32_t AnimDuration() const { return m_animDuration; }
    void SetAnimDuration(uint32_t Value) { m_animDuration = Value; }
    bool NeedRefresh() const { return m_needRefresh; }
    void SetNeedRefresh(bool Value) { m_needRefresh = Value; }
    bool ShowBorder() const { return m_showBorder; }
    void SetShowBorder(bool Value) { StoreAndRefresh(m_showBorder, Value); }
    int32_t ShadowAlphaMin() const { return m_shadowAlphaMin; }
    void SetShadowAlphaMin(int32_t Value) { StoreAndRefresh(m_shadowAlphaMin, Value); }
    int32_t ShadowAlphaMax() const { return m_shadowAlphaMax; }
    void SetShadowAlphaMax(int32_t Value) { StoreAndRefresh(m_shadowAlphaMax, Value); }
    bool ShowScrollbar() const { return m_showScrollbar; }
    void SetShowScrollbar(bool Value) { StoreAndRefresh(m_showScrollbar, Value); }
    bool ShowText() const { return m_showText; }
    void SetShowText(bool Value) { StoreAndRefresh(m_showText, Value); }
    TResampleFilter LastFrameZoomFilter() const { return m_lastFrameZoomFilter; }
    void SetLastFrameZoomFilter(TResampleFilter Value) { m_lastFrameZoomFilter = Value; }
    TResampleFilter FramesZoomFilter() const { return m_FramesZoomFilter; }
    void SetFramesZoomFilter(TResampleFilter Value) { m_FramesZoomFilter = Value; }
    TPen& BorderPen() { return m_borderPen; }
    TFont& Font() { return fFont; }
    // The texts' font becomes a copy of Value; the scene is drawn again.
    void SetFont(const TFont& Value) {
        fFont.Assign(Value);
        m_needRefresh = true;
    }
    void RestartAnimation() { RestartAnimationSteps(); }

    // The image whose last drawn quadrilateral holds the point: the current image first,
    // then those before it going down, then those after it; -1 for none.
    int32_t FindImageAt(int32_t X, int32_t Y);
    void MoveScrollbarSliderTo(int32_t X);
    bool IsInsideScrollbarSlider(int32_t X, int32_t Y) const;
    bool IsInsideScrollbar(int32_t X, int32_t Y) const;

    // The millisecond clock the transitions run on (the system's tick count unless a test
    // gives its own).
    std::function<uint32_t()> Clock;

    virtual bool QuadVisible(const TRSQuadCoords& Coords) const;
    virtual void ResetImages(int32_t FirstIndex, int32_t LastIndex);
    virtual void ContinueFromLast();
    // The base sets the end times; a subclass sets the end values and calls it.
    virtual void SetTargets();
    // Image Index at the present moment into Dest; true while it still moves.
    virtual bool DrawImage(TRSBitmap& Dest, int32_t Index);
    // The whole scene into dest.
    virtual void Display(TRSBitmap& dest) = 0;

  protected:
    // The outline of image Index's last quadrilateral in BorderPen, closed, drawn into Dest
    // (under the canvas lock).
    void DrawBorder(int32_t Index, TRSBitmap& Dest);
    void RestartAnimationSteps();
    void StoreLayoutValue(int32_t& Field, int32_t Value);
    void DoGetImage(int32_t Index, TRSBitmap*& Image, std::string& Text);
    void DoReleaseImage(int32_t Index, TRSBitmap*& Image);
    uint32_t Now() const { return Clock ? Clock() : DefaultClock(); }
    static uint32_t DefaultClock();
    template <class T> void StoreAndRefresh(T& Field, T Value) {
        if (Field == Value)
            return;
        Field = Value;
        m_needRefresh = true;
    }

    TRSAnimationGetImageInfoEvent m_getImageInfo;
    TRSAnimationGetImageEvent m_getImage;
    TRSAnimationReleaseImageEvent m_releaseImage;
    std::vector<std::unique_ptr<TRSAnimationImageInfo>> m_images;
    int32_t m_currentImage = 0;
    int32_t m_viewWidth = 0, m_viewHeight = 0;
    uint32_t m_animDuration = 800;
    int32_t m_depth = 500;
    bool m_needRefresh = false;
    bool m_showBorder = false;
    TPen m_borderPen;
    int32_t m_shadowAlphaMin = 0, m_shadowAlphaMax = 40;
    TRSRectangle m_lastScrollbarSlideRect{}, m_lastScrollbarBoundRect{};
    bool m_showScrollbar = true;
    bool m_showText = true;
    TResampleFilter m_lastFrameZoomFilter = TResampleFilter::rfFastLinear;
    TResampleFilter m_FramesZoomFilter = TResampleFilter::rfNone;
    TFont fFont;
    // Serialises drawing on the destination's canvas.
    std::mutex m_canvasCriticalSection;
};

} // namespace rs
