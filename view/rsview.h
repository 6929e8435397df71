#pragma once
// The base window control of the image views (TRSView): the background styles and their
// painter, and the registry of bitmap-change callbacks through which other components follow
// a view's image. The border, the background settings, the wallpaper, the scroll bars, the two
// mouse-wheel parameter sets and the mouse enter and leave events are its frame's
// (rsviewframe.h), under the view's names.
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
#include "rsviewframetypes.h"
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

enum class TRSCursorShape : uint8_t { rscsDefault, rscsCircle, rscsRectangle, rscsRoundRect };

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

class IRSViewFrameHost;
class TRSViewFrame;

class TRSView : public TCustomViewControl, public IRSIOView {
  public:
    explicit TRSView(TComponent* AOwner = nullptr);
    ~TRSView() override;

    // --- bitmap-change callbacks ---
    void* RegisterBitmapChangeEvent(TRSBitmapChangeEvent Callback) override;
    void RemoveBitmapChangeEvent(void* Handle) override;
    virtual void CallBitmapChangeEvents(TRSChangeType Change);
    int32_t BitmapChangeEventCount() const;

    // --- background: the view's names of its frame (rsviewframe.h), where they are described ---
    TColor Background() const override;
    void SetBackground(TColor Value) override;
    TRSBackgroundStyle BackgroundStyle() const;
    void SetBackgroundStyle(TRSBackgroundStyle Value);
    TColor BackgroundColor2() const;
    void SetBackgroundColor2(TColor Value);
    TColor GradientEndColor() const;
    void SetGradientEndColor(TColor Value);
    int32_t ChessboardSize() const;
    TBrushStyle ChessboardBrushStyle() const;
    void SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle, TColor Color1, TColor Color2);
    // The wallpaper (never missing: nullptr assigns an empty one).
    TBitmap& Wallpaper() const;
    void SetWallpaper(const TBitmap* Value);
    TRSWallpaperStyle WallpaperStyle() const;
    void SetWallpaperStyle(TRSWallpaperStyle Value);
    bool DrawVersion() const;
    void SetDrawVersion(bool Value);
    TRSDesignTimeView DesignTimeView() const;
    // A change is shown at once by a view with a design-time preview (DesignTimeViewChanged).
    void SetDesignTimeView(TRSDesignTimeView Value);
    // Never true here: there is no form designer.
    bool IsBlankDesignView() const { return false; }

  protected:
    // Called after DesignTimeView changed.
    virtual void DesignTimeViewChanged() {}

  public:
    // --- border and scroll bars ---
    TBorderStyle BorderStyle() const;
    void SetBorderStyle(TBorderStyle Value);
    TScrollStyle ScrollBars() const;
    virtual void SetScrollBars(TScrollStyle Value);
    TScrollStyle CurrentScrollBars() const;
    bool ScrollBarsAlwaysVisible() const;
    void SetScrollBarsAlwaysVisible(bool Value);
    bool FlatScrollBars() const;
    void SetFlatScrollBars(bool Value);
    TRSScrollBarParams& HScrollBarParams();
    TRSScrollBarParams& VScrollBarParams();
    void SetScrollBarVisibility(TScrollStyle Which, bool Visible);
    // Position and Page already scaled to 0..65535.
    void SetScrollBarState(TScrollStyle Which, bool Enabled, double Position, double Page);

    // --- wheel ---
    TRSMouseWheelParams& MouseWheelParams();
    TRSMouseWheelParams& MouseWheelParamsAlt();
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
    // The view's side of its frame (rsview.cpp).
    class TFrameHost;
    TRSBitmapChangeList fBitmapChanges;
    std::unique_ptr<IRSViewFrameHost> fFrameHost;
    std::unique_ptr<TRSViewFrame> fFrame;
};

} // namespace rs
