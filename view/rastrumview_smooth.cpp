// Smooth scrolling and zooming, copying frames into another view, the interaction hint and
// the visible rectangle of the image.
#include <algorithm>
#include <cmath>

#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmessages.h"
#include "rssmoothmotion.h"
#include "rsutils_enc.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "timers.h"

namespace rs {

namespace {

// The view's side of its smooth motion.
class TRSViewSmoothHost final : public IRSSmoothHost {
  public:
    explicit TRSViewSmoothHost(TRastrumView& View) : fView(View) {}
    TPoint SmoothOrigin() const override { return TPoint{fView.ViewX(), fView.ViewY()}; }
    void SmoothSetOrigin(int32_t X, int32_t Y) override { fView.SetViewXY(X, Y); }
    double SmoothZoom() const override { return fView.ZoomX(); }
    void SmoothSetZoom(double Zoom, const TPoint& About) override {
        // The point (-1, -1) means no anchor, and the zoom then goes through plain SetZoom. Both
        // coordinates must be -1 for that: (-1, 40) still counts as a real point and goes to
        // ZoomAt.
        if (About.X == -1 && About.Y == -1)
            fView.SetZoom(Zoom);
        else
            fView.ZoomAt(About.X, About.Y, Zoom, false);
    }
    bool SmoothButtonDown() const override { return PrimaryMouseButtonDown(); }
    void SmoothFinished(TRSSmoothTask Task) override {
        // The handler is optional; with none assigned, the end of a task passes without notice.
        if (fView.OnFinishSmoothTask)
            fView.OnFinishSmoothTask(&fView, Task);
    }

  private:
    // Held by reference and not owned, so the view has to outlive this host.
    TRastrumView& fView;
};

} // namespace

// The class stays local to this unit and callers hold it only through the interface. The caller
// owns the host, which must be gone before View is.
std::unique_ptr<IRSSmoothHost> NewSmoothHost(TRastrumView& View) {
    return std::make_unique<TRSViewSmoothHost>(View);
}

// ---------------------------------------------------------------------------------------
// Smooth scrolling and zooming (rssmoothmotion.h) under the view's names

int32_t TRastrumView::SmoothScrollValue() const {
    return fParts->Smooth->ScrollValue();
}

// V is handed on as given; no range check happens at this level.
void TRastrumView::SetSmoothScrollValue(int32_t V) {
    fParts->Smooth->SetScrollValue(V);
}

int32_t TRastrumView::SmoothZoomValue() const {
    return fParts->Smooth->ZoomValue();
}

void TRastrumView::SetSmoothZoomValue(int32_t V) {
    fParts->Smooth->SetZoomValue(V);
}

bool TRastrumView::SmoothScrolling() const {
    return fParts->Smooth->Scrolling();
}

bool TRastrumView::SmoothZooming() const {
    return fParts->Smooth->Zooming();
}

void TRastrumView::SetViewXYSmooth(int32_t x, int32_t y) {
    fParts->Smooth->ScrollTo(x, y);
}

void TRastrumView::SmoothScrollStep() {
    fParts->Smooth->ScrollStep();
}

void TRastrumView::StopSmoothScroll() {
    fParts->Smooth->StopScroll();
}

// The parameters ZoomX and ZoomY hide the view's ZoomX() method inside this body, so the current
// zoom cannot be read here by its bare name.
void TRastrumView::SetZoomSmooth(double Zoom, int32_t ZoomX, int32_t ZoomY) {
    fParts->Smooth->ZoomTo(Zoom, ZoomX, ZoomY);
}

void TRastrumView::SmoothZoomStep() {
    fParts->Smooth->ZoomStep();
}

void TRastrumView::StopSmoothZoom() {
    fParts->Smooth->StopZoom();
}

// ---------------------------------------------------------------------------------------
// Frame posting

TRSPostFramesTarget::TRSPostFramesTarget(TRastrumView* Source, TRastrumView* Target, int32_t Delay,
                                         int32_t Interval)
    : fSource(Source), fTarget(Target), fDelay(std::max(0, Delay)), fInterval(std::max(1, Interval)) {
    // The constructor has raised fInterval to at least 1, so this division cannot fail. The count
    // grows with the delay measured in ticks: a delay of 100 at an interval of 50 gives 4, and a
    // delay of 0 gives 2.
    const int32_t n = fDelay / fInterval + 2;
    for (int32_t i = 0; i < n; ++i)
        fBuffers.push_back(std::make_unique<TRSBitmap>());
    fTimer = std::make_unique<TTimer>(nullptr);
    fTimer->SetInterval(fInterval);
    // The handler captures this, so the object must stay at its address for as long as the timer
    // can fire.
    fTimer->OnTimer = [this](TObject*) { Tick(); };
}

// The unique_ptr members need TTimer and TRSBitmap as complete types at the point where they are
// destroyed.
TRSPostFramesTarget::~TRSPostFramesTarget() = default;

// One timer step: shows a stored frame in the target once the delay has passed, then stores the
// source's current frame. Both views are used without a null test and must outlive this object.
// With a delay of 100, an interval of 50 and counters starting at zero, frames are stored at 50
// and 100; the step at 150 shows the frame from 50, exactly 100 old, and stores its own.
void TRSPostFramesTarget::Tick() {
    const int32_t n = BufferCount();
    const auto next = [n](int32_t i) { return i + 1 >= n - 1 ? 0 : i + 1; };
    fElapsed += fInterval;
    // The comparison is strict: at an elapsed time equal to the delay nothing is shown yet.
    // Reading comes before writing because with a delay of 0 both indexes stay on buffer 0; the
    // other order would show the new frame at once instead of the one from the step before.
    if (fElapsed > fDelay) {
        TRSBitmap* shown = fTarget->GetRSBitmap();
        TRSBitmap& frame = *fBuffers[static_cast<size_t>(fNextToRead)];
        // A buffer no frame was written into yet would only blank the target.
        if (shown && !frame.IsEmpty()) {
            shown->AssignEx(&frame, true);
            fTarget->Update();
        }
        // The read position moves on even when nothing was shown, so it advances once per step
        // after the delay.
        fNextToRead = next(fNextToRead);
    }
    // A source without a bitmap stores nothing, and the write position stays where it is.
    if (TRSBitmap* image = fSource->GetRSBitmap()) {
        fBuffers[static_cast<size_t>(fNextToWrite)]->AssignEx(image, true);
        fNextToWrite = next(fNextToWrite);
    }
}

// ---------------------------------------------------------------------------------------
// The background on another canvas

// ---------------------------------------------------------------------------------------
// Visible rectangle

TRect TRastrumView::VisibleBitmapRect() {
    return fParts->Viewport->VisibleBitmapRect();
}

void TRastrumView::SetVisibleBitmapRect(const TRect& Value) {
    fParts->Viewport->ShowBitmapRect(Value);
}

void TRastrumView::VisibleClientRect(TRect& Rect) {
    Rect = fParts->Viewport->VisibleClientRect();
}

// ---------------------------------------------------------------------------------------
// Interaction sets of older forms

namespace {

// Sums each byte XORed with its position counted from 1, so "mi" gives (109 ^ 1) + (105 ^ 2) = 108
// + 107 = 215. The cast to unsigned char keeps bytes above 127 from turning negative where char is
// signed. Upper and lower case give different bytes, and an empty name sums to 0.
int32_t OldFormNameChecksum(const std::string& Name) {
    int32_t sum = 0;
    for (size_t i = 0; i < Name.size(); ++i)
        sum += static_cast<int32_t>((i + 1) ^ static_cast<unsigned char>(Name[i]));
    return sum;
}

} // namespace

// Translates one stored name into a member of General or Layers and returns whether it was known.
// Include only adds, so calls for several names build up in the same sets, and the caller decides
// what these hold at the start. An unknown name leaves both unchanged.
bool ReadOldMouseInteractName(const std::string& Name, TRSMouseInteract& General,
                              TRSMouseInteractLayers& Layers) {
    using enum TRSMouseInteractItems;
    using enum TRSMouseInteractLayerItems;
    static const std::pair<const char*, TRSMouseInteractItems> kGeneral[] = {
        {"miZoom", miZoom},
        {"miScroll", miScroll},
        {"miMovingScroll", miMovingScroll},
        {"miSelect", miSelect},
        {"miSelectPolygon", miSelectPolygon},
        {"miSelectCircle", miSelectCircle},
        {"miSelectZoom", miSelectZoom},
        {"miSelectMagicWand", miSelectMagicWand},
        {"miSelectLasso", miSelectLasso},
        {"miSelectChromaKey", miSelectChromaKey},
        {"miCropTool", miCropTool},
        {"miBrushTool", miBrushTool},
        {"miCloneTool", miCloneTool},
        {"miRotateTool", miRotateTool},
        {"miColorFill", miColorFill},
        {"miAlphaFill", miAlphaFill},
        {"miMeasureLength", miMeasureLength},
        {"miMeasureRect", miMeasureRect},
        {"miMeasureEllipse", miMeasureEllipse},
        {"miColorPicker", miColorPicker},
    };
    // These items were stored with the same mi prefix as the general ones but now belong to the
    // layer set: "miMoveLayers" ends up as mlMoveLayers in Layers.
    static const std::pair<const char*, TRSMouseInteractLayerItems> kLayers[] = {
        {"miMoveLayers", mlMoveLayers},
        {"miResizeLayers", mlResizeLayers},
        {"miRotateLayers", mlRotateLayers},
        {"miCreateImageLayers", mlCreateImageLayers},
        {"miCreateShapeLayers", mlCreateShapeLayers},
        {"miCreateLineLayers", mlCreateLineLayers},
        {"miCreatePolylineLayers", mlCreatePolylineLayers},
        {"miCreateTextLayers", mlCreateTextLayers},
        {"miClickCreateLineLayers", mlClickCreateLineLayers},
        {"miClickCreatePolylineLayers", mlClickCreatePolylineLayers},
        {"miDrawCreatePolylineLayers", mlDrawCreatePolylineLayers},
        {"miEditLayerPoints", mlEditLayerPoints},
    };
    const int32_t sum = OldFormNameChecksum(Name);
    // Names are matched by checksum, not by text. The general table is searched first and the
    // first match ends the search, so one name never adds to both sets.
    for (const auto& [n, item] : kGeneral)
        if (OldFormNameChecksum(n) == sum) {
            General.Include(item);
            return true;
        }
    for (const auto& [n, item] : kLayers)
        if (OldFormNameChecksum(n) == sum) {
            Layers.Include(item);
            return true;
        }
    return false;
}

void TRastrumView::LoadOldMouseInteract(const std::vector<std::string>& Names) {
    fParts->Mouse->LoadOldInteractions(Names);
}

} // namespace rs
