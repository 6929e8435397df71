#pragma once
// The frame of a view window (TRSViewFrame), a part of the views' base (TRSView): the border,
// the background settings and their paint parameters, the scroll bars the view may show and
// shows now with their steps, the two mouse-wheel parameter sets, and the wheel and pointer
// messages of the window before the view's own handling. Both views hold it through their
// base: the image view and the thumbnail view differ only in what their Update does.
//
// It asks its host (IRSViewFrameHost: the view) to paint again, to update with a reason, to
// set the background colour through the view's setter, to change the window's border and
// bars, and to raise the events; a descendant's overrides (SetBackground, Update,
// DesignTimeViewChanged, MouseWheelAction) are reached through it.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsviewframetypes.h"
#include "uitypes.h"
#include "viewcontrol.h"

namespace rs {

class TBitmap;

// The background a view paints around and behind its image.
struct TRSViewBackgroundSettings {
    TColor Color = clBtnFace;
    TRSBackgroundStyle Style = TRSBackgroundStyle::rsbsSolid;
    TColor GradientEndColor = clBtnShadow;
    TColor Color2 = clNone;
    int32_t ChessboardSize = 16;
    TBrushStyle ChessboardBrushStyle = TBrushStyle::bsSolid;
    // Never missing (the frame makes an empty one).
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

class IRSViewFrameHost {
  public:
    virtual ~IRSViewFrameHost() = default;
    // The client area is painted again later.
    virtual void FrameInvalidate() = 0;
    // The view's Update, with Reason as its update reason.
    virtual void FrameUpdate(TRSUpdateReason Reason) = 0;
    // The background colour through the view's setter.
    virtual void FrameSetBackground(TColor Value) = 0;
    // DesignTimeView changed (a view with a design-time preview shows it at once).
    virtual void FrameDesignTimeViewChanged() = 0;
    // The window's border: a single line or none.
    virtual void FrameBorderSingle(bool Single) = 0;
    // The view sits in a window (bars are hidden and the view updated only then).
    virtual bool FrameHasWindow() = 0;
    // A bar of the window shown or hidden; its state (range 0..Max, thumb Page at Position).
    virtual void FrameShowBar(TScrollBarKind Kind, bool Visible) = 0;
    virtual void FrameBarState(TScrollBarKind Kind, bool Enabled, int32_t Max, int32_t Page,
                               int32_t Position) = 0;
    // The wheel offered to the application's handler (OnMouseWheel) first; Handled: it took it.
    virtual void FrameWheelOffer(const TShiftState& Shift, int32_t Delta, const TPoint& Pos,
                                 bool& Handled) = 0;
    // The view's own wheel action (Direction +1 towards the user, -1 away).
    virtual void FrameWheelAction(int32_t Direction, int32_t X, int32_t Y) = 0;
    // OnMouseEnter or OnMouseLeave.
    virtual void FramePointer(bool Entered) = 0;
};

class TRSViewFrame {
  public:
    explicit TRSViewFrame(IRSViewFrameHost& Host);
    ~TRSViewFrame();
    TRSViewFrame(const TRSViewFrame&) = delete;
    TRSViewFrame& operator=(const TRSViewFrame&) = delete;

    // ---- background ----
    const TRSViewBackgroundSettings& Back() const { return fBack; }
    // The colour alone: no repaint (the view's setter decides).
    void SetBackgroundColor(TColor Value) { fBack.Color = Value; }
    // A change paints again and updates (the gradient's end, the wallpaper and its style
    // only update); the same value does nothing.
    void SetBackgroundStyle(TRSBackgroundStyle Value);
    void SetBackgroundColor2(TColor Value);
    void SetGradientEndColor(TColor Value);
    void SetWallpaperStyle(TRSWallpaperStyle Value);
    // The wallpaper copied (nullptr: an empty one); always updates.
    void SetWallpaper(const TBitmap* Value);
    // Cell size and brush; Color1 through the view's background setter and Color2 as the
    // second colour, each unless clNone. Neither paints nor updates.
    void SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle, TColor Color1, TColor Color2);
    // Paints again, whatever the value was.
    void SetDrawVersion(bool Value);
    void SetDesignTimeView(TRSDesignTimeView Value);
    // The paint parameters of these settings (the image rectangle and the area are the
    // caller's).
    TRSViewBackgroundParams BackgroundParams(bool BlankDesign) const;

    // ---- border and scroll bars ----
    TBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TRSViewScrollBarSettings& Bars() { return fBars; }
    const TRSViewScrollBarSettings& Bars() const { return fBars; }
    // Stored; in a window, a bar no longer allowed is hidden and the view updates.
    void SetScrollBars(TScrollStyle Value);
    // The bars shown now.
    TScrollStyle CurrentScrollBars() const;
    void SetScrollBarsAlwaysVisible(bool Value);
    // Shows or hides the bars of Which whose visibility differs.
    void SetScrollBarVisibility(TScrollStyle Which, bool Visible);
    // The bars of Which set (range 0..65535, Position and Page truncated) and shown.
    void SetScrollBarState(TScrollStyle Which, bool Enabled, double Position, double Page);

    // ---- wheel and pointer ----
    TRSMouseWheelParams& WheelParams() { return fWheel; }
    TRSMouseWheelParams& WheelParamsAlt() { return fWheelAlt; }
    // A wheel message: offered to the application first, else the view's wheel action one
    // step (towards the user for a negative Delta).
    void WheelMessage(int32_t Delta, const TPoint& ClientPt, const TShiftState& Shift);
    void MouseEnterLeave(bool Entered) { fHost.FramePointer(Entered); }

  private:
    // A setting changed: the client painted again with Repaint, then the view updated.
    void SettingChanged(bool Repaint);

    IRSViewFrameHost& fHost;
    TRSViewBackgroundSettings fBack;
    TRSViewScrollBarSettings fBars;
    TBorderStyle fBorderStyle = TBorderStyle::bsSingle;
    TRSMouseWheelParams fWheel{TRSMouseWheelParamsAction::rsmwZoom};
    TRSMouseWheelParams fWheelAlt{TRSMouseWheelParamsAction::rsmwNone};
};

} // namespace rs
