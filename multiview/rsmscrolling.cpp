// Scrolling the thumbnail view: the scroll bars' messages, the bars' state, the wheel.
#include "rsmscrolling.h"

#include <algorithm>
#include <climits>

#include "rsmath.h"

namespace rs {

namespace {

// The bars work on 0..65535: the pixels one bar unit stands for.
double BarScale(int32_t Client, int32_t Limit) {
    // With a client of 600 pixels and a limit of 1400, a unit is 1999 / 65535, about 0.0305
    // pixels. UpdateBars divides by this scale to place the thumb and Target multiplies by it to
    // read the thumb back, so both must go on using the same one.
    return (static_cast<double>(Client) + Limit - 1) / 65535;
}

} // namespace

std::optional<int32_t> TRSMScrolling::Target(TScrollBarKind Kind, TScrollCode Code, int32_t Position) {
    const bool vertical = Kind == TScrollBarKind::sbVertical;
    const TRSScrollBarParams& p = fHost.BarParams(vertical);
    const TPoint origin = fHost.ScrollOrigin(), extent = fHost.ClientExtent(), limits = fHost.ScrollLimit();
    const int32_t pos = vertical ? origin.Y : origin.X;
    const int32_t client = vertical ? extent.Y : extent.X;
    const int32_t limit = vertical ? limits.Y : limits.X;
    int64_t v = pos;
    switch (Code) {
    case TScrollCode::scLineUp: {
        const TPoint cell = fHost.CellSize(), borders = fHost.GridBorders();
        // A line step of -1 means none is set, and the grid supplies it: from 500, a cell of 120
        // with a border of 4 leads back to 376.
        v = p.LineStep != -1 ? pos - p.LineStep
            : vertical       ? pos - cell.Y - borders.Y
                             : pos - cell.X - borders.X;
        break;
    }
    case TScrollCode::scLineDown: {
        const TPoint outer = fHost.OuterSize();
        v = p.LineStep != -1 ? pos + p.LineStep : pos + (vertical ? outer.Y : outer.X);
        break;
    }
    case TScrollCode::scPageUp:
        // The result may lie outside the scrolled area: from 500 with a client of 600 it is -100,
        // and ScrollTo is left to clamp it.
        v = pos - (p.PageStep != -1 ? p.PageStep : client);
        break;
    case TScrollCode::scPageDown:
        v = pos + (p.PageStep != -1 ? p.PageStep : client);
        break;
    case TScrollCode::scTrack:
        // With tracking off, the view stays still during the drag and moves on scPosition alone.
        if (!p.Tracking)
            return std::nullopt;
        [[fallthrough]];
    case TScrollCode::scPosition: {
        const double r = BarScale(client, limit);
        // The thumb at the bar's end shows the last row whole: the scale's truncation alone
        // would stop a few pixels short of it.
        const int64_t last = 65535 - static_cast<int64_t>(client / r);
        // For a client of 600 and a limit of 1400, last is 65535 - 19670 = 45865. Scaling that
        // position gives 1399.01, which truncates to 1399, one pixel short, so from there on the
        // limit itself is taken.
        v = Position >= last ? limit : TruncToInt32(Position * r);
        break;
    }
    case TScrollCode::scTop:
        v = 0;
        break;
    case TScrollCode::scBottom:
        v = limit;
        break;
    default:
        return std::nullopt;
    }
    // Bounding v to half the 32-bit range means that the narrowing cast loses nothing.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

void TRSMScrolling::Message(TScrollBarKind Kind, TScrollCode Code, int32_t Position) {
    // Lives until the function returns, so the scroll and its notice both happen within the user
    // step.
    TRSMUserStep user(fHost);
    const std::optional<int32_t> to = Target(Kind, Code, Position);
    if (!to)
        return;
    fHost.ScrollTo(Kind == TScrollBarKind::sbVertical, *to);
    fHost.ViewChanged(0);
}

// The extents are read once, before a bar is shown or hidden. A bar that comes or goes changes the
// client area they describe, which is why the caller is told.
bool TRSMScrolling::UpdateBars() {
    const bool hadH = fHost.BarShown(false), hadV = fHost.BarShown(true);
    // An animation scrolls by itself.
    if (fHost.ScrollsItself()) {
        fHost.ShowBar(false, false);
        fHost.ShowBar(true, false);
        return hadH || hadV;
    }
    const TPoint limit = fHost.ScrollLimit(), origin = fHost.ScrollOrigin(), client = fHost.ClientExtent();
    const bool empty = fHost.EntryCount() == 0;
    // An axis the view does not want a bar on is left as it is: its bar is neither shown, hidden
    // nor set.
    const auto setBar = [&](bool Vertical, bool Allowed, int32_t Limit, int32_t Pos, int32_t Client) {
        if (!Allowed)
            return;
        if (Limit == 0 || empty) {
            const bool keep = fHost.BarsAlwaysVisible();
            fHost.ShowBar(Vertical, keep);
            if (keep)
                fHost.SetBarState(Vertical, false, 0, 0);
            return;
        }
        fHost.ShowBar(Vertical, true);
        const double r = BarScale(Client, Limit);
        // Position and page are both in bar units: at 700 of a limit of 1400 with a client of 600
        // they are about 22949 and 19670.
        fHost.SetBarState(Vertical, true, Pos / r, Client / r);
    };
    const TScrollStyle bars = fHost.BarsWanted();
    setBar(false, bars == TScrollStyle::ssHorizontal || bars == TScrollStyle::ssBoth, limit.X, origin.X,
           client.X);
    setBar(true, bars == TScrollStyle::ssVertical || bars == TScrollStyle::ssBoth, limit.Y, origin.Y,
           client.Y);
    return hadH != fHost.BarShown(false) || hadV != fHost.BarShown(true);
}

TRSMDragScrollAxes TRSMScrolling::DragAxes() {
    const TPoint client = fHost.ClientExtent(), extent = fHost.ScrolledExtent();
    const TPoint cell = fHost.CellSize(), borders = fHost.GridBorders();
    const TRSScrollBarParams &v = fHost.BarParams(true), &h = fHost.BarParams(false);
    TRSMDragScrollAxes axes;
    axes.Vertical = !fHost.SingleRow() && client.Y < extent.Y;
    axes.Horizontal = fHost.ColumnsSet() && client.X < extent.X;
    axes.StepY = v.LineStep == -1 ? cell.Y - borders.Y : v.LineStep;
    axes.StepX = h.LineStep == -1 ? cell.X - borders.X : h.LineStep;
    const TScrollStyle bars = fHost.BarsWanted();
    const bool hBar =
        (bars == TScrollStyle::ssHorizontal || bars == TScrollStyle::ssBoth) && extent.X > client.X;
    axes.BottomBar = hBar ? fHost.BarThickness() : 0;
    return axes;
}

void TRSMScrolling::Wheel(int32_t Direction) {
    // Ctrl held over a wheel without a Ctrl action falls back to the plain wheel's settings.
    const bool alt =
        fHost.ControlDown() && fHost.WheelParams(true).Action() != TRSMouseWheelParamsAction::rsmwNone;
    const TRSMouseWheelParams& p = fHost.WheelParams(alt);
    const int32_t d = p.InvertDirection ? -Direction : Direction;
    TRSMUserStep user(fHost);
    switch (p.Action()) {
    case TRSMouseWheelParamsAction::rsmwVScroll: {
        const TPoint outer = fHost.OuterSize(), origin = fHost.ScrollOrigin();
        const bool sideways = fHost.SingleRow();
        // A relative step counts eighths of a cell with its gap: a Value of 3 over 128 pixels
        // scrolls 48.
        const int32_t step = p.Variation == TRSMouseWheelParamsVariation::rsmwAbsolute
                                 ? p.Value
                                 : TruncToInt32((sideways ? outer.X : outer.Y) / 8.0 * p.Value);
        fHost.ScrollTo(!sideways, (sideways ? origin.X : origin.Y) + d * step);
        fHost.ViewChanged(0);
        break;
    }
    case TRSMouseWheelParamsAction::rsmwZoom: {
        const double zoom = fHost.Zoom();
        // A relative zoom changes by at least 1, or small thumbnails would stop responding: 10
        // percent of 50 gives 5, but 10 percent of 4 rounds to 0 and is raised to 1.
        double z = p.Variation == TRSMouseWheelParamsVariation::rsmwAbsolute
                       ? zoom + d * p.Value
                       : zoom + d * std::max<int64_t>(1, Round(zoom * p.Value / 100));
        // Zooming takes z by reference and may alter it, so it must run before SetZoom.
        if (z != zoom)
            fHost.Zooming(z, z > zoom);
        fHost.SetZoom(z);
        fHost.ViewChanged(1);
        break;
    }
    default:
        break;
    }
}

} // namespace rs
