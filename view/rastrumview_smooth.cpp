// Smooth scrolling and zooming, copying frames into another view, the interaction hint and
// the visible rectangle of the image.
#include <algorithm>
#include <cmath>

#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmessages.h"
#include "rsutils_enc.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "timers.h"

namespace rs {

namespace {

constexpr int32_t kSmoothStepInterval = 30;

// Starts the 30 ms main-thread timer of a smooth scroll or zoom (made on first use). An
// ended one is only stopped, never freed inside its own tick; the view frees it.
void StartSmoothTimer(std::unique_ptr<TTimer>& Timer, std::function<void()> Step) {
    if (!Timer) {
        Timer = std::make_unique<TTimer>(nullptr);
        Timer->SetEnabled(false);
        Timer->SetInterval(kSmoothStepInterval);
        Timer->OnTimer = [Step = std::move(Step)](TObject*) { Step(); };
    }
    Timer->SetEnabled(true);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Smooth scrolling

bool TRastrumView::SmoothScrolling() const {
    return fSmoothScrollTimer && fSmoothScrollTimer->Enabled();
}

bool TRastrumView::SmoothZooming() const {
    return fSmoothZoomTimer && fSmoothZoomTimer->Enabled();
}

void TRastrumView::SetViewXYSmooth(int32_t x, int32_t y) {
    if (fSmoothScrollValue == 0) {
        SetViewXY(x, y);
        return;
    }
    fSmoothScrollDestX = x;
    fSmoothScrollDestY = y;
    if (SmoothScrolling())
        return;
    StartSmoothTimer(fSmoothScrollTimer, [this] { SmoothScrollStep(); });
    SmoothScrollStep();
}

void TRastrumView::SmoothScrollStep() {
    if (!SmoothScrolling())
        return;
    const int32_t ox = fViewX, oy = fViewY;
    const double d = std::max(1, fSmoothScrollValue);
    SetViewXY(RoundToInt32(ox - (ox - fSmoothScrollDestX) / d),
              RoundToInt32(oy - (oy - fSmoothScrollDestY) / d));
    if ((fViewX == ox && fViewY == oy) || PrimaryMouseButtonDown())
        StopSmoothScroll();
}

void TRastrumView::StopSmoothScroll() {
    if (!SmoothScrolling())
        return;
    fSmoothScrollTimer->SetEnabled(false);
    if (OnFinishSmoothTask)
        OnFinishSmoothTask(this, TRSSmoothTask::rsstScroll);
}

// ---------------------------------------------------------------------------------------
// Smooth zooming

void TRastrumView::SetZoomSmooth(double Zoom, int32_t ZoomX, int32_t ZoomY) {
    fSmoothZoomPos = TPoint{ZoomX, ZoomY};
    if (fSmoothZoomValue == 0) {
        if (ZoomX == -1 && ZoomY == -1)
            SetZoom(Zoom);
        else
            ZoomAt(ZoomX, ZoomY, Zoom, false);
        return;
    }
    fSmoothZoomDest = Zoom;
    if (SmoothZooming())
        return;
    StartSmoothTimer(fSmoothZoomTimer, [this] { SmoothZoomStep(); });
    SmoothZoomStep();
}

void TRastrumView::SmoothZoomStep() {
    if (!SmoothZooming())
        return;
    const double v = std::max(1, fSmoothZoomValue);
    const double d = (fZoomX - fSmoothZoomDest) / v;
    const bool last = std::fabs(d) <= 1.0 / v;
    const double old = fZoomX;
    const double z = last ? fSmoothZoomDest : fZoomX - d;
    if (fSmoothZoomPos.X == -1 && fSmoothZoomPos.Y == -1)
        SetZoom(z);
    else
        ZoomAt(fSmoothZoomPos.X, fSmoothZoomPos.Y, z, false);
    // A zoom the view refuses or limits would never come closer: that ends it too.
    if (last || fZoomX == old || PrimaryMouseButtonDown())
        StopSmoothZoom();
}

void TRastrumView::StopSmoothZoom() {
    if (!SmoothZooming())
        return;
    fSmoothZoomTimer->SetEnabled(false);
    if (OnFinishSmoothTask)
        OnFinishSmoothTask(this, TRSSmoothTask::rsstZoom);
}

// ---------------------------------------------------------------------------------------
// Frame posting

TRSPostFramesTarget::TRSPostFramesTarget(TRastrumView* Source, TRastrumView* Target, int32_t Delay,
                                         int32_t Interval)
    : fSource(Source), fTarget(Target), fDelay(std::max(0, Delay)), fInterval(std::max(1, Interval)) {
    const int32_t n = fDelay / fInterval + 2;
    for (int32_t i = 0; i < n; ++i)
        fBuffers.push_back(std::make_unique<TRSBitmap>());
    fTimer = std::make_unique<TTimer>(nullptr);
    fTimer->SetInterval(fInterval);
    fTimer->OnTimer = [this](TObject*) { Tick(); };
}

TRSPostFramesTarget::~TRSPostFramesTarget() = default;

void TRSPostFramesTarget::Tick() {
    const int32_t n = BufferCount();
    const auto next = [n](int32_t i) { return i + 1 >= n - 1 ? 0 : i + 1; };
    fElapsed += fInterval;
    if (fElapsed > fDelay) {
        TRSBitmap* shown = fTarget->GetRSBitmap();
        TRSBitmap& frame = *fBuffers[static_cast<size_t>(fNextToRead)];
        // A buffer no frame was written into yet would only blank the target.
        if (shown && !frame.IsEmpty()) {
            shown->AssignEx(&frame, true);
            fTarget->Update();
        }
        fNextToRead = next(fNextToRead);
    }
    if (TRSBitmap* image = fSource->GetRSBitmap()) {
        fBuffers[static_cast<size_t>(fNextToWrite)]->AssignEx(image, true);
        fNextToWrite = next(fNextToWrite);
    }
}

void TRastrumView::BeginPostFrames(TRastrumView* Target, int32_t Delay, int32_t Interval) {
    if (Interval <= 0)
        throw ERSException(SInvalidFrameInterval());
    if (Target == nullptr || Target == this)
        return;
    EndPostFrames(Target);
    fPostFrames.push_back(std::make_unique<TRSPostFramesTarget>(this, Target, Delay, Interval));
    Target->fPostFrameSources.push_back(this);
}

void TRastrumView::EndPostFrames(TRastrumView* Target) {
    const auto it = std::find_if(fPostFrames.begin(), fPostFrames.end(),
                                 [Target](const auto& p) { return p->Target() == Target; });
    if (it == fPostFrames.end())
        return;
    auto& sources = Target->fPostFrameSources;
    if (const auto s = std::find(sources.begin(), sources.end(), this); s != sources.end())
        sources.erase(s);
    fPostFrames.erase(it);
}

void TRastrumView::ReleasePostFrames() {
    while (!fPostFrames.empty())
        EndPostFrames(fPostFrames.front()->Target());
    // Views still copying into this one stop before it goes.
    while (!fPostFrameSources.empty())
        fPostFrameSources.front()->EndPostFrames(this);
}

// ---------------------------------------------------------------------------------------
// Interaction hint

void TRastrumView::SetInteractionHint(const std::string& Text, int32_t x, int32_t y,
                                      const std::string& MinText, bool Center) {
    fInteractionHint = Text;
    fInteractionHintX = x;
    fInteractionHintY = y;
    fInteractionHintMinText = MinText;
    fInteractionHintCentered = Center;
}

void TRastrumView::SetInteractionHintEx(int32_t Op, const std::string& Text, int32_t x, int32_t y,
                                        std::string MinText, bool Center) {
    std::string t = Text;
    if (OnInteractionHint)
        OnInteractionHint(this, Op, x, y, t);
    if (t != Text && !MinText.empty() && MinText.size() < t.size())
        MinText = t;
    SetInteractionHint(t, x, y, MinText, Center);
}

// ---------------------------------------------------------------------------------------
// The background on another canvas

void TRastrumView::DrawBackgroundToCanvas(TCanvas& ACanvas, int32_t iWidth, int32_t iHeight) {
    if (iWidth == -1 && iHeight == -1) {
        iWidth = Width();
        iHeight = Height();
    }
    if (iWidth <= 0 || iHeight <= 0)
        return;
    // Painted as the view paints its own: into a bitmap, then onto the canvas.
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(iWidth, iHeight);
    TRSViewBackgroundParams p = BackgroundParams();
    p.CanvasOnly = true;
    p.ImageRect = TRect{fOffX, fOffY, fOffX + frx, fOffY + fry};
    p.Width = iWidth;
    p.Height = iHeight;
    PaintViewBackground(b, p);
    ACanvas.Draw(0, 0, b);
}

// ---------------------------------------------------------------------------------------
// Selection aspect ratio

void TRastrumView::SetSelectionAspectRatio(double V) {
    if (V == fSelectionAspectRatio)
        return;
    fSelectionAspectRatio = V;
    TRSSelectionOptions o = fSelectionOptions;
    if (V != 0)
        o.Include(TRSSelectionOption::rssoSizeable);
    else
        o.Exclude(TRSSelectionOption::rssoSizeable);
    SetSelectionOptions(o);
}

// ---------------------------------------------------------------------------------------
// Visible rectangle

TRect TRastrumView::VisibleBitmapRect() {
    // The part of the client the image is drawn on, from OffsetX for ExtentX pixels: that
    // is the shown part however the image is aligned or scrolled.
    return TRect{XScr2Bmp(fOffX), YScr2Bmp(fOffY), XScr2Bmp(fOffX + fExtX) - 1, YScr2Bmp(fOffY + fExtY) - 1};
}

void TRastrumView::SetVisibleBitmapRect(const TRect& Value) {
    TPaintLockGuard lock(*this);
    TRect r = Value;
    const int32_t w = ImageAreaWidth(), h = ImageAreaHeight();
    if (fRSBitmap && !fRSBitmap->IsEmpty())
        r = AdjustRectToAspectRatio(r, fRSBitmap->Width(), fRSBitmap->Height(), w, h, 0);
    // An empty rectangle gives no zoom.
    if (r.Right - r.Left <= 0 || r.Bottom - r.Top <= 0)
        return;
    const double z = std::min(static_cast<double>(ClientWidth()) / (r.Right - r.Left),
                              static_cast<double>(ClientHeight()) / (r.Bottom - r.Top));
    if (!(z > 0))
        return;
    SetZoom(z * 100);
    SetViewXY(RoundToInt32(r.Left * z), RoundToInt32(r.Top * z));
    lock.Unlock();
}

void TRastrumView::VisibleClientRect(TRect& Rect) {
    const int32_t a = std::abs(std::min(fOffX, 0)), b = std::abs(std::min(fOffY, 0));
    Rect = TRect{a, b, ImageAreaWidth() - a - 1, ImageAreaHeight() - b - 1};
}

// ---------------------------------------------------------------------------------------
// Interaction sets of older forms

namespace {

int32_t OldFormNameChecksum(const std::string& Name) {
    int32_t sum = 0;
    for (size_t i = 0; i < Name.size(); ++i)
        sum += static_cast<int32_t>((i + 1) ^ static_cast<unsigned char>(Name[i]));
    return sum;
}

} // namespace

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
    TRSMouseInteract g;
    TRSMouseInteractLayers l;
    for (const std::string& n : Names)
        ReadOldMouseInteractName(n, g, l);
    if (g.Empty() && l.Empty())
        return;
    // Layers first: the mode rules of a layer set would take zoom and scroll away again.
    SetMouseInteractLayers(l);
    SetMouseInteractGeneral(g);
}

} // namespace rs
