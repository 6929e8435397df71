#pragma once
// The base window control of the image views (TRSView): border, the background styles and
// their painter, the wallpaper, the scroll bars and their parameters, the two mouse-wheel
// parameter sets, mouse enter and leave events and the registry of bitmap-change callbacks
// through which other components follow a view's image.
//
// The window itself is the platform's view control (viewcontrol.h); nothing here includes a
// Qt header, and everything but the painting runs without showing the window.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsioview.h"
#include "uitypes.h"
#include "viewcontrol.h"

namespace rs {

class TBitmap;
class TCanvas;
class TFormHost;
class TRSBitmap;

// The dialogs a view reports through OnShowDialog just before they show.
enum class TRSDlgType : uint8_t {
    rsfIOPreview = 0,
    rsfProcPreview = 1,
    rsfPrintPreview = 2,
    rsfMaxiPrintPreview = 3,
    rsfMultiPrintPreview = 4,
    rsfMultiSavePreview = 5,
    rsfLayerProperties = 6,
    rsfBrushProperties = 7,
    rsfAcquireSource = 8,
};
// Form: the dialog's window (its controls, caption and size may still be changed).
using TOnShowDialogEvent = std::function<void(TObject* Sender, TRSDlgType DlgType, TFormHost& Form)>;
// A ready-made command (an action) ran on a view (the image view's or the thumbnail view's
// OnActionExecute): Sender is the target the action was run with, Action the action, ID the
// action's picture index.
using TRSActionExecuteEvent = std::function<void(TObject* Sender, TObject* Action, int32_t ID)>;

// Why the next Update runs.
enum class TRSUpdateReason : uint8_t {
    rsurDefault,
    rsurScrolled,
    rsurZoomed,
    rsurSelectionChanged,
    rsurComponentStuffChanged,
    rsurImageEdited,
    rsurIO,
};

enum class TRSWallpaperStyle : uint8_t { rswoNormal, rswoStretch, rswoTile };
enum class TRSDesignTimeView : uint8_t { dvBlank, dvDemoPreview, dvLivePreview };
enum class TRSMouseWheelParamsAction : uint8_t {
    rsmwNone,
    rsmwVScroll,
    rsmwZoom,
    rsmwNavigate,
    rsmwZoomView
};
enum class TRSMouseWheelParamsVariation : uint8_t { rsmwAbsolute, rsmwPercentage };
enum class TRSMouseWheelParamsZoomPosition : uint8_t { rsmwCenter, rsmwMouse };
enum class TRSCursorShape : uint8_t { rscsDefault, rscsCircle, rscsRectangle, rscsRoundRect };
enum class TBorderStyle : uint8_t { bsNone, bsSingle };
enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// Line and page steps of a scroll bar; -1 is automatic (one zoomed bitmap pixel for a line,
// the client extent for a page).
struct TRSScrollBarParams {
    int32_t LineStep = -1;
    int32_t PageStep = -1;
    bool Tracking = true;
};

class TRSMouseWheelParams {
  public:
    explicit TRSMouseWheelParams(TRSMouseWheelParamsAction DefaultAction)
        : fAction(DefaultAction), fActionDefault(DefaultAction) {}
    void Assign(const TRSMouseWheelParams& Source) { *this = Source; }

    bool InvertDirection = false;
    TRSMouseWheelParamsAction Action() const { return fAction; }
    void SetAction(TRSMouseWheelParamsAction V) { fAction = V; }
    // Whether Action is stored (it differs from the default the owner gave).
    bool ActionStored() const { return fAction != fActionDefault; }
    TRSMouseWheelParamsVariation Variation = TRSMouseWheelParamsVariation::rsmwPercentage;
    int32_t Value = 8;
    TRSMouseWheelParamsZoomPosition ZoomPosition = TRSMouseWheelParamsZoomPosition::rsmwCenter;

  private:
    TRSMouseWheelParamsAction fAction;
    TRSMouseWheelParamsAction fActionDefault;
};

// What PaintViewBackground paints, besides the target.
struct TRSViewBackgroundParams {
    TRSBackgroundStyle Style = TRSBackgroundStyle::rsbsSolid;
    bool BlankDesign = false;
    // Chessboard cells as filled rectangles instead of direct row writes.
    bool CanvasOnly = false;
    const TRSBitmap* Blurred = nullptr; // the blurred image of rsbsBlurredImage
    TBitmap* Wallpaper = nullptr;
    TRSWallpaperStyle WallpaperStyle = TRSWallpaperStyle::rswoNormal;
    TColor GradientEndColor = clBtnShadow;
    TBrushStyle ChessboardBrushStyle = TBrushStyle::bsSolid;
    int32_t ChessboardSize = 16;
    // Where the image will be drawn (X1, Y1, X2, Y2) and the area to fill.
    TRect ImageRect{};
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    TColor A = clBtnFace; // Background
    TColor B = clNone;    // BackgroundColor2
};

// The second background colour: B unless clNone; else white for the button face, light grey
// for any other system colour, the complement of the colour's 24 colour bits otherwise.
TColor BackgroundSecondColor(TColor A, TColor B);

// Paints one background style on the pf24bit Bitmap (through its canvas and, for the
// chessboard and the shadows, its rows).
void PaintViewBackground(TBitmap& Bitmap, const TRSViewBackgroundParams& P);

// Fills (X, Y, X + Width, Y + Height) with the brush style; a hatched style with a hatch
// colour draws the hatch in Hatch over Main.
void FillViewBackgroundRect(TCanvas& Canvas, TBrushStyle Style, TColor Main, TColor Hatch, int32_t X,
                            int32_t Y, int32_t Width, int32_t Height);

// The background a view paints around and behind its image.
struct TRSViewBackgroundSettings {
    TColor Color = clBtnFace;
    TRSBackgroundStyle Style = TRSBackgroundStyle::rsbsSolid;
    TColor GradientEndColor = clBtnShadow;
    TColor Color2 = clNone;
    int32_t ChessboardSize = 16;
    TBrushStyle ChessboardBrushStyle = TBrushStyle::bsSolid;
    // Never missing (the view makes an empty one).
    std::unique_ptr<TBitmap> Wallpaper;
    TRSWallpaperStyle WallpaperStyle = TRSWallpaperStyle::rswoNormal;
    bool DrawVersion = false;
    TRSDesignTimeView DesignPreview = TRSDesignTimeView::dvDemoPreview;
};

// The scroll bars of a view: which it may show, which show now, their steps.
struct TRSViewScrollBarSettings {
    TScrollStyle Bars = TScrollStyle::ssBoth;
    bool HVisible = false;
    bool VVisible = false;
    TRSScrollBarParams HParams;
    TRSScrollBarParams VParams;
    bool AlwaysVisible = false;
    bool Flat = false;
};

// The bitmap-change callbacks registered with a view, called first registered first. A
// callback may register or remove others while a call runs: the call goes over the records
// registered when it started, skips those removed meanwhile, and drops them when it ends.
class TRSBitmapChangeList {
  public:
    TRSBitmapChangeList() = default;
    TRSBitmapChangeList(const TRSBitmapChangeList&) = delete;
    TRSBitmapChangeList& operator=(const TRSBitmapChangeList&) = delete;
    // A handle for Remove.
    void* Add(TRSBitmapChangeEvent Callback);
    // Nothing for a null or unknown handle.
    void Remove(void* Handle);
    // The callbacks not removed.
    int32_t Count() const;
    void Call(IRSView* View, TRSChangeType Change);
    // Every callback told once that View goes (rsctDestroying), the list emptied as it goes;
    // one that removes others while it runs only marks them.
    void CallDestroying(IRSView* View);

  private:
    struct TRecord {
        TRSBitmapChangeEvent Callback;
        bool Removed = false;
    };
    std::vector<std::unique_ptr<TRecord>> fRecords;
    int32_t fDepth = 0;
};

class TRSView : public TCustomViewControl, public IRSIOView {
  public:
    explicit TRSView(TComponent* AOwner = nullptr);
    ~TRSView() override;

    // --- bitmap-change callbacks ---
    void* RegisterBitmapChangeEvent(TRSBitmapChangeEvent Callback) override;
    void RemoveBitmapChangeEvent(void* Handle) override;
    virtual void CallBitmapChangeEvents(TRSChangeType Change);
    int32_t BitmapChangeEventCount() const;

    // --- background ---
    TColor Background() const override { return fBack.Color; }
    void SetBackground(TColor Value) override;
    TRSBackgroundStyle BackgroundStyle() const { return fBack.Style; }
    void SetBackgroundStyle(TRSBackgroundStyle Value);
    TColor BackgroundColor2() const { return fBack.Color2; }
    void SetBackgroundColor2(TColor Value);
    TColor GradientEndColor() const { return fBack.GradientEndColor; }
    void SetGradientEndColor(TColor Value);
    int32_t ChessboardSize() const { return fBack.ChessboardSize; }
    TBrushStyle ChessboardBrushStyle() const { return fBack.ChessboardBrushStyle; }
    void SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle, TColor Color1, TColor Color2);
    // The wallpaper (never missing: nullptr assigns an empty one).
    TBitmap& Wallpaper() const { return *fBack.Wallpaper; }
    void SetWallpaper(const TBitmap* Value);
    TRSWallpaperStyle WallpaperStyle() const { return fBack.WallpaperStyle; }
    void SetWallpaperStyle(TRSWallpaperStyle Value);
    bool DrawVersion() const { return fBack.DrawVersion; }
    void SetDrawVersion(bool Value);
    TRSDesignTimeView DesignTimeView() const { return fBack.DesignPreview; }
    // A change is shown at once by a view with a design-time preview (DesignTimeViewChanged).
    void SetDesignTimeView(TRSDesignTimeView Value) {
        if (Value == fBack.DesignPreview)
            return;
        fBack.DesignPreview = Value;
        DesignTimeViewChanged();
    }
    // Never true here: there is no form designer.
    bool IsBlankDesignView() const { return false; }

  protected:
    // Called after DesignTimeView changed.
    virtual void DesignTimeViewChanged() {}

  public:
    // --- border and scroll bars ---
    TBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TScrollStyle ScrollBars() const { return fBars.Bars; }
    virtual void SetScrollBars(TScrollStyle Value);
    TScrollStyle CurrentScrollBars() const;
    bool ScrollBarsAlwaysVisible() const { return fBars.AlwaysVisible; }
    void SetScrollBarsAlwaysVisible(bool Value);
    bool FlatScrollBars() const { return fBars.Flat; }
    void SetFlatScrollBars(bool Value) { fBars.Flat = Value; }
    TRSScrollBarParams& HScrollBarParams() { return fBars.HParams; }
    TRSScrollBarParams& VScrollBarParams() { return fBars.VParams; }
    void SetScrollBarVisibility(TScrollStyle Which, bool Visible);
    // Position and Page already scaled to 0..65535.
    void SetScrollBarState(TScrollStyle Which, bool Enabled, double Position, double Page);

    // --- wheel ---
    TRSMouseWheelParams& MouseWheelParams() { return fMouseWheelParams; }
    TRSMouseWheelParams& MouseWheelParamsAlt() { return fMouseWheelParamsAlt; }
    virtual void MouseWheelAction(int32_t Direction, int32_t X, int32_t Y) = 0;

    TRSUpdateReason UpdateReason() const { return fUpdateReason; }
    void SetUpdateReason(TRSUpdateReason V) { fUpdateReason = V; }

    // Update, lock counters and image change; the image view gives them their meaning.
    virtual void Update() = 0;
    virtual void LockPaint() = 0;
    virtual int32_t UnlockPaint() = 0;
    virtual int32_t NPUnlockPaint() = 0;
    void ImageChange(int32_t ChangeSource) override { (void)ChangeSource; }

    std::function<void(TObject* Sender)> OnMouseEnter;
    std::function<void(TObject* Sender)> OnMouseLeave;
    std::function<void(TObject* Sender, double& Zoom)> OnZoomIn;
    std::function<void(TObject* Sender, double& Zoom)> OnZoomOut;
    // Raised by the dialogs opened for this view (the save-parameters dialog, ...).
    TOnShowDialogEvent OnShowDialog;
    // Handled: a wheel handler of the application took the message.
    std::function<void(TObject* Sender, const TShiftState& Shift, int32_t Delta, const TPoint& Pos,
                       bool& Handled)>
        OnMouseWheel;

    TComponent* ViewComponent() override { return this; }

    // Window glue.
    void WheelMessage(int32_t Delta, const TPoint& ClientPt, const TShiftState& Shift) override;
    void MouseEnterLeave(bool Entered) override;

  protected:
    // The paint parameters of this view's own settings (the image rectangle and the area
    // are the caller's).
    TRSViewBackgroundParams BackgroundParams() const;
    TRSUpdateReason fUpdateReason = TRSUpdateReason::rsurDefault;

  private:
    TRSBitmapChangeList fBitmapChanges;
    TBorderStyle fBorderStyle = TBorderStyle::bsSingle;
    TRSMouseWheelParams fMouseWheelParams{TRSMouseWheelParamsAction::rsmwZoom};
    TRSMouseWheelParams fMouseWheelParamsAlt{TRSMouseWheelParamsAction::rsmwNone};
    TRSViewBackgroundSettings fBack;
    TRSViewScrollBarSettings fBars;
};

} // namespace rs
