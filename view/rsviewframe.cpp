// The frame of a view window: background settings, border, scroll bars, wheel and pointer.
#include "rsviewframe.h"

#include "graphics.h"
#include "rsmath.h"

namespace rs {

namespace {

// ssBoth passes this test and the horizontal one, ssNone neither, so callers can treat each bar
// separately.
bool HasVertical(TScrollStyle S) {
    return S == TScrollStyle::ssVertical || S == TScrollStyle::ssBoth;
}

bool HasHorizontal(TScrollStyle S) {
    return S == TScrollStyle::ssHorizontal || S == TScrollStyle::ssBoth;
}

// Field takes Value; false when it held it already.
template <class T> bool ChangeTo(T& Field, T Value) {
    // The result lets setters skip the host's repaint and update when nothing changed.
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

} // namespace

TRSViewFrame::TRSViewFrame(IRSViewFrameHost& Host) : fHost(Host) {
    // SetWallpaper assigns into this bitmap without a null check, so it must exist from the start.
    fBack.Wallpaper = std::make_unique<TBitmap>();
}

// Defined here because the header only forward-declares TBitmap, and unique_ptr needs the complete
// type to delete it.
TRSViewFrame::~TRSViewFrame() = default;

void TRSViewFrame::SettingChanged(bool Repaint) {
    if (Repaint)
        fHost.FrameInvalidate();
    fHost.FrameUpdate(TRSUpdateReason::rsurComponentStuffChanged);
}

void TRSViewFrame::SetBackgroundStyle(TRSBackgroundStyle Value) {
    if (ChangeTo(fBack.Style, Value))
        SettingChanged(true);
}

void TRSViewFrame::SetBackgroundColor2(TColor Value) {
    if (ChangeTo(fBack.Color2, Value))
        SettingChanged(true);
}

void TRSViewFrame::SetGradientEndColor(TColor Value) {
    if (ChangeTo(fBack.GradientEndColor, Value))
        SettingChanged(false);
}

void TRSViewFrame::SetWallpaperStyle(TRSWallpaperStyle Value) {
    if (ChangeTo(fBack.WallpaperStyle, Value))
        SettingChanged(false);
}

void TRSViewFrame::SetWallpaper(const TBitmap* Value) {
    // A given bitmap is copied into the existing object, while nullptr replaces the object, so a
    // pointer taken earlier from BackgroundParams then dangles.
    if (Value)
        fBack.Wallpaper->Assign(*Value);
    else
        fBack.Wallpaper = std::make_unique<TBitmap>();
    SettingChanged(false);
}

void TRSViewFrame::SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle, TColor Color1, TColor Color2) {
    fBack.ChessboardSize = Size;
    fBack.ChessboardBrushStyle = BrushStyle;
    // clNone means keep the present colour, so a second colour can be cleared only through
    // SetBackgroundColor2.
    if (Color1 != clNone)
        fHost.FrameSetBackground(Color1);
    if (Color2 != clNone)
        fBack.Color2 = Color2;
}

void TRSViewFrame::SetDrawVersion(bool Value) {
    fBack.DrawVersion = Value;
    fHost.FrameInvalidate();
}

void TRSViewFrame::SetDesignTimeView(TRSDesignTimeView Value) {
    if (ChangeTo(fBack.DesignPreview, Value))
        fHost.FrameDesignTimeViewChanged();
}

TRSViewBackgroundParams TRSViewFrame::BackgroundParams(bool BlankDesign) const {
    TRSViewBackgroundParams p;
    p.Style = fBack.Style;
    p.BlankDesign = BlankDesign;
    // Borrowed: the frame keeps ownership, so the parameters must not outlive it.
    p.Wallpaper = fBack.Wallpaper.get();
    p.WallpaperStyle = fBack.WallpaperStyle;
    p.GradientEndColor = fBack.GradientEndColor;
    p.ChessboardBrushStyle = fBack.ChessboardBrushStyle;
    p.ChessboardSize = fBack.ChessboardSize;
    p.A = fBack.Color;
    p.B = fBack.Color2;
    return p;
}

void TRSViewFrame::SetBorderStyle(TBorderStyle Value) {
    // The field starts as bsSingle, so setting bsSingle on a new frame never reaches the host.
    if (ChangeTo(fBorderStyle, Value))
        fHost.FrameBorderSingle(Value == TBorderStyle::bsSingle);
}

void TRSViewFrame::SetScrollBars(TScrollStyle Value) {
    // Stored before the window check, so a choice made without a window is kept.
    fBars.Bars = Value;
    if (!fHost.FrameHasWindow())
        return;
    // Only hiding happens here: going from ssBoth to ssVertical hides the horizontal bar, while a
    // newly allowed bar waits for SetScrollBarState or SetScrollBarVisibility to show it.
    if (!HasVertical(Value))
        SetScrollBarVisibility(TScrollStyle::ssVertical, false);
    if (!HasHorizontal(Value))
        SetScrollBarVisibility(TScrollStyle::ssHorizontal, false);
    SettingChanged(false);
}

TScrollStyle TRSViewFrame::CurrentScrollBars() const {
    // Built from the visibility flags, not from Bars, which holds only what is allowed.
    if (fBars.HVisible && fBars.VVisible)
        return TScrollStyle::ssBoth;
    if (fBars.HVisible)
        return TScrollStyle::ssHorizontal;
    if (fBars.VVisible)
        return TScrollStyle::ssVertical;
    return TScrollStyle::ssNone;
}

void TRSViewFrame::SetScrollBarsAlwaysVisible(bool Value) {
    fBars.AlwaysVisible = Value;
    SettingChanged(false);
}

void TRSViewFrame::SetScrollBarVisibility(TScrollStyle Which, bool Visible) {
    if (HasVertical(Which) && Visible != fBars.VVisible) {
        // The flag is set before the host is called, so a nested call with the same value finds
        // nothing to do.
        fBars.VVisible = Visible;
        fHost.FrameShowBar(TScrollBarKind::sbVertical, Visible);
    }
    if (HasHorizontal(Which) && Visible != fBars.HVisible) {
        fBars.HVisible = Visible;
        fHost.FrameShowBar(TScrollBarKind::sbHorizontal, Visible);
    }
}

void TRSViewFrame::SetScrollBarState(TScrollStyle Which, bool Enabled, double Position, double Page) {
    // Both values must already be scaled to the 0..65535 range; fractions are dropped, so 1023.9
    // becomes 1023.
    const auto page = static_cast<int32_t>(Trunc(Page)), position = static_cast<int32_t>(Trunc(Position));
    if (HasVertical(Which))
        fHost.FrameBarState(TScrollBarKind::sbVertical, Enabled, 65535, page, position);
    if (HasHorizontal(Which))
        fHost.FrameBarState(TScrollBarKind::sbHorizontal, Enabled, 65535, page, position);
    // Shown after its range and thumb are set, and also when Enabled is false: a disabled bar
    // stays visible. Bars is not consulted, so the caller must pass only allowed bars.
    SetScrollBarVisibility(Which, true);
}

void TRSViewFrame::WheelMessage(int32_t Delta, const TPoint& ClientPt, const TShiftState& Shift) {
    bool handled = false;
    fHost.FrameWheelOffer(Shift, Delta, ClientPt, handled);
    if (handled)
        return;
    // Only the sign of Delta counts: 120 and 240 both give one step of -1, and -120 gives +1.
    fHost.FrameWheelAction(Delta > 0 ? -1 : 1, ClientPt.X, ClientPt.Y);
}

} // namespace rs
