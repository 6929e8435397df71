/*
 * Paints a view's background into a bitmap, keeps the callbacks that are told about bitmap
 * changes, and exposes the view's properties by forwarding them to a frame object.
 * PaintViewBackground resolves the colours, runs the painter for the chosen style and then lays
 * the wallpaper on top. View and frame are linked both ways: the view's setters call the frame,
 * and the frame reaches the view's window, events and Update through TFrameHost. Callbacks may
 * change their list while it is being walked, so removal waits for the outermost Call to end, and
 * the view's destructor drains the list.
 */
#include "rsview.h"

#include <algorithm>
#include <vector>

#include "graphics.h"
#include "rsdrawhelpers.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsviewframe.h"
#include "rsxbitmaps.h"
#include "syscolors.h"

namespace rs {

namespace {

// Tests the top byte, which is 0xFF for a system colour index and 0 for a plain RGB value.
bool IsSystemColor(TColor C) {
    return (static_cast<uint32_t>(C) & 0xFF000000u) == 0xFF000000u;
}

// ColorToRGB turns a system colour index into its actual colour; the mask leaves just the three
// colour bytes.
uint32_t Rgb(TColor C) {
    return static_cast<uint32_t>(ColorToRGB(C)) & 0xFFFFFFu;
}

// Chessboard cells over the area: colour First in the top-left cell, alternating along a
// row and from row to row.
void PaintChessboard(TBitmap& Bmp, const TRSViewBackgroundParams& P, int32_t X, int32_t Y, int32_t W,
                     int32_t H, TColor First, TColor Second) {
    // A size of 0 or less would stall the cell loops or divide by zero further down.
    const int32_t cell = std::max(1, P.ChessboardSize);
    if (W <= 0 || H <= 0)
        return;
    // Solid cells on a 24-bit bitmap are written straight into its rows: filling them one by
    // one through the canvas gives the same pixels at a painter per cell (thousands of them
    // on a large client). The canvas-only form keeps its own cell origin and colour order.
    if (P.ChessboardBrushStyle != TBrushStyle::bsSolid || Bmp.PixelFormat() != TPixelFormat::pf24bit) {
        TCanvas& c = *Bmp.Canvas();
        for (int32_t row = 0, y = Y; y < Y + H; ++row, y += cell) {
            for (int32_t col = 0, x = X; x < X + W; ++col, x += cell) {
                const TColor color = (row + col) % 2 == 0 ? First : Second;
                // Cells at the right and bottom are cut to the area: with W = 20 and cells of 8
                // the widths are 8, 8 and 4.
                FillViewBackgroundRect(c, P.ChessboardBrushStyle, color, clNone, x, y,
                                       std::min(cell, X + W - x), std::min(cell, Y + H - y));
            }
        }
        return;
    }
    const uint32_t a = Rgb(First), b = Rgb(Second);
    // A TColor holds blue in its third byte and red in its lowest, while a 24-bit row stores blue
    // first, so the bytes are taken from the top down.
    const uint8_t ca[3] = {static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                           static_cast<uint8_t>(a)};
    const uint8_t cb[3] = {static_cast<uint8_t>(b >> 16), static_cast<uint8_t>(b >> 8),
                           static_cast<uint8_t>(b)};
    // Columns are clipped to the bitmap because the rows are written directly, with no canvas to
    // clip them.
    const int32_t x0 = std::max(0, X), x1 = std::min(Bmp.Width(), X + W);
    if (x0 >= x1)
        return;
    // The two rows of cells (even and odd) are made once, then copied into every row.
    std::vector<uint8_t> pattern[2];
    for (int32_t k = 0; k < 2; ++k) {
        pattern[k].resize(static_cast<size_t>(x1 - x0) * 3);
        for (int32_t x = x0; x < x1; ++x) {
            // Cells are counted from X, not from the clipped x0, so the board keeps its alignment
            // when it starts off the bitmap. With X = -5 and cells of 8, columns 0..2 still belong
            // to the first cell and column 3 starts the second. Comparing with k swaps the colours
            // for the odd rows of cells.
            const bool odd = (((x - X) / cell) % 2 != 0) != (k != 0);
            std::copy_n(odd ? cb : ca, 3, pattern[k].data() + static_cast<size_t>(x - x0) * 3);
        }
    }
    for (int32_t y = std::max(0, Y); y < std::min(Bmp.Height(), Y + H); ++y) {
        const bool oddRow = ((y - Y) / cell) % 2 != 0;
        // The pattern starts at column x0, so it is copied to that column's byte offset.
        std::copy(pattern[oddRow].begin(), pattern[oddRow].end(),
                  Bmp.ScanLine(y) + static_cast<size_t>(x0) * 3);
    }
}

// Writes three bytes per pixel straight into the rows, so the bitmap must be 24-bit. Rows and
// columns outside the bitmap are skipped.
void PaintGradient(TBitmap& Bmp, int32_t X, int32_t Y, int32_t W, int32_t H, TColor From, TColor To) {
    const uint32_t a = Rgb(From), b = Rgb(To);
    const int32_t x0 = std::max(0, X), x1 = std::min(Bmp.Width(), X + W);
    for (int32_t y = std::max(0, Y); y < std::min(Bmp.Height(), Y + H); ++y) {
        // Measured from the unclipped top, so a partly hidden area shows the matching part of the
        // gradient. The first row gets From and the last gets To; a height of 1 would divide by
        // zero and uses From.
        const double t = H > 1 ? static_cast<double>(y - Y) / (H - 1) : 0.0;
        uint8_t px[3];
        for (int i = 0; i < 3; ++i) {
            // i = 0 picks bits 16 to 23, which is blue, matching the byte order of the row.
            const int ca = (a >> (8 * (2 - i))) & 0xFF, cb = (b >> (8 * (2 - i))) & 0xFF;
            // Truncates: halfway from 0 to 255 is 127.5 and gives 127.
            px[i] = static_cast<uint8_t>(Trunc(ca + (cb - ca) * t));
        }
        uint8_t* row = Bmp.ScanLine(y);
        for (int32_t x = x0; x < x1; ++x)
            std::copy_n(px, 3, row + x * 3);
    }
}

void PaintWallpaper(TBitmap& Bmp, const TRSViewBackgroundParams& P) {
    TBitmap* wp = P.Wallpaper;
    // Besides having nothing to draw, an empty wallpaper would keep the tile loops from advancing.
    if (!wp || wp->Width() <= 0 || wp->Height() <= 0)
        return;
    TCanvas& c = *Bmp.Canvas();
    switch (P.WallpaperStyle) {
    case TRSWallpaperStyle::rswoNormal:
        c.Draw(0, 0, *wp);
        break;
    case TRSWallpaperStyle::rswoStretch:
        c.StretchDraw(TRect{0, 0, P.Width, P.Height}, *wp);
        break;
    case TRSWallpaperStyle::rswoTile:
        // Tiles start at the bitmap's origin and the last ones may run past the edge: a width of
        // 250 with a 100-pixel wallpaper draws at 0, 100 and 200.
        for (int32_t y = 0; y < P.Height; y += wp->Height())
            for (int32_t x = 0; x < P.Width; x += wp->Width())
                c.Draw(x, y, *wp);
        break;
    }
}

} // namespace

TColor BackgroundSecondColor(TColor A, TColor B) {
    if (B != clNone)
        return B;
    // Must come before the general system colour test, which clBtnFace would also pass.
    if (A == clBtnFace)
        return clWhite;
    if (IsSystemColor(A))
        return ToColor(0xEEEEEE);
    // Only the colour bits: complementing the whole value would give a system colour index.
    return ToColor(~static_cast<uint32_t>(A) & 0xFFFFFFu);
}

void FillViewBackgroundRect(TCanvas& Canvas, TBrushStyle Style, TColor Main, TColor Hatch, int32_t X,
                            int32_t Y, int32_t Width, int32_t Height) {
    TBrush& br = Canvas.Brush();
    br.SetStyle(Style);
    // With a hatch colour the brush colour draws the lines and the back colour fills the gaps.
    // Without one, Main becomes the brush colour and the back colour is left alone.
    if (Style != TBrushStyle::bsSolid && Hatch != clNone) {
        br.SetColor(Hatch);
        br.SetBackColor(Main);
    } else {
        br.SetColor(Main);
    }
    Canvas.FillRect(TRect{X, Y, X + Width, Y + Height});
    // The brush belongs to the canvas and outlives this call. PaintViewBackground later sets just
    // its colour before FrameRect and relies on the style being solid.
    br.SetStyle(TBrushStyle::bsSolid);
}

void PaintViewBackground(TBitmap& Bmp, const TRSViewBackgroundParams& P) {
    using enum TRSBackgroundStyle;
    const TColor A = P.A;
    const TColor C = BackgroundSecondColor(A, P.B);
    const TRect& ir = P.ImageRect;
    // The frame and shadow styles need an image of at least 2 by 2 pixels; below that they leave
    // the plain fill.
    const bool imageAtLeast2 = ir.Right - ir.Left >= 2 && ir.Bottom - ir.Top >= 2;
    TCanvas& canvas = *Bmp.Canvas();
    auto fill = [&](TColor Color) {
        FillViewBackgroundRect(canvas, TBrushStyle::bsSolid, Color, clNone, P.X, P.Y, P.Width, P.Height);
    };
    // A blank design view has no image to frame or shade, so these three styles reduce to a plain
    // fill.
    if (P.BlankDesign && (P.Style == rsbsCropped || P.Style == rsbsCropShadow || P.Style == rsbsSoftShadow)) {
        fill(A);
    } else {
        switch (P.Style) {
        case rsbsSolid:
        case rsbsHorizontal:
        case rsbsVertical:
        case rsbsFDiagonal:
        case rsbsBDiagonal:
        case rsbsCross:
        case rsbsDiagCross: {
            // Indexed by the numeric value of the style, so the table must stay in the order of
            // the seven enumerators, which must start at 0.
            static constexpr TBrushStyle kHatch[] = {TBrushStyle::bsSolid,     TBrushStyle::bsHorizontal,
                                                     TBrushStyle::bsVertical,  TBrushStyle::bsFDiagonal,
                                                     TBrushStyle::bsBDiagonal, TBrushStyle::bsCross,
                                                     TBrushStyle::bsDiagCross};
            // Passes P.B rather than the derived C: when B is clNone the hatch takes colour A
            // instead of an invented second colour.
            FillViewBackgroundRect(canvas, kHatch[static_cast<int>(P.Style)], A, P.B, P.X, P.Y, P.Width,
                                   P.Height);
            break;
        }
        case rsbsChessboard:
            // The first colour passed lands in the top-left cell, so this form begins with C and
            // the solid one with A.
            if (P.CanvasOnly || P.ChessboardBrushStyle != TBrushStyle::bsSolid)
                PaintChessboard(Bmp, P, P.X, P.Y, P.Width, P.Height, C, A);
            else
                PaintChessboard(Bmp, P, P.X, P.Y, P.Width, P.Height, A, C);
            break;
        case rsbsDiagonals: {
            fill(A);
            TRSCanvas rc(&canvas, true, true, &Bmp);
            rc.Pen().SetColor(C);
            rc.Pen().SetWidth(1);
            // The far corner is one less than the size: a width of 100 from X = 0 ends at column
            // 99.
            rc.DrawLine(P.X, P.Y, P.X + P.Width - 1, P.Y + P.Height - 1);
            rc.DrawLine(P.X + P.Width - 1, P.Y, P.X, P.Y + P.Height - 1);
            break;
        }
        case rsbsCropped:
            // This style ignores A for the fill.
            fill(clBtnFace);
            if (imageAtLeast2) {
                canvas.Brush().SetColor(ToColor(0x808080));
                // A TRect excludes its right and bottom, so growing it by 1 puts the line just
                // outside the image: for columns 10 to 109 it runs in columns 9 and 110.
                canvas.FrameRect(TRect{ir.Left - 1, ir.Top - 1, ir.Right + 1, ir.Bottom + 1});
            }
            break;
        case rsbsCropShadow:
            fill(A);
            if (imageAtLeast2) {
                // The strips start 6 pixels in from the top and left corners, so the shadow
                // appears to fall to the lower right.
                DrawShadowStripRight(canvas, &Bmp, ir.Right, ir.Top + 6, ir.Right + 5, ir.Bottom + 3, 2);
                DrawShadowStripBottom(canvas, &Bmp, ir.Left + 6, ir.Bottom, ir.Right + 4, ir.Bottom + 5, 2);
            }
            break;
        case rsbsGradient:
            PaintGradient(Bmp, P.X, P.Y, P.Width, P.Height, A, P.GradientEndColor);
            break;
        case rsbsSoftShadow:
            fill(A);
            if (imageAtLeast2)
                DrawBlurredShadow(Bmp, ir.Left, ir.Top, ir.Right, ir.Bottom);
            break;
        case rsbsPhotoLike: {
            // On a black background the black frame drawn below would not show.
            const TColor a = (A == clBlack || A == clNone || A == clBtnFace) ? ToColor(0xB0B0B0) : A;
            fill(a);
            if (ir.Right - ir.Left > 1 || ir.Bottom - ir.Top > 1) {
                canvas.Brush().SetColor(clBlack);
                canvas.FrameRect(TRect{ir.Left - 1, ir.Top - 1, ir.Right + 1, ir.Bottom + 1});
            }
            TRSViewBackgroundParams inner = P;
            inner.A = a;
            // The second colour is derived again because C came from A, not from the replaced a.
            // With A = clBtnFace and no B, C would be white, while 0xB0B0B0 gives 0x4F4F4F.
            PaintChessboard(Bmp, inner, ir.Left, ir.Top, ir.Right - ir.Left, ir.Bottom - ir.Top, a,
                            BackgroundSecondColor(a, P.B));
            break;
        }
        case rsbsBlurredImage:
            if (!P.Blurred || P.Blurred->IsEmpty()) {
                fill(A);
            } else {
                // What the blurred image leaves uncovered is the background colour, not
                // whatever the target held.
                fill(A);
                // The cast is there to call GetScanLine; the source rows are just read.
                auto* src = const_cast<TRSBitmap*>(P.Blurred);
                // Copies the part common to both bitmaps, from the top-left corner. A 640 by 480
                // source on an 800 by 600 target gives 480 rows of 1920 bytes, so both must hold
                // three bytes per pixel.
                for (int32_t y = 0; y < std::min(Bmp.Height(), src->Height()); ++y)
                    std::copy_n(static_cast<const uint8_t*>(src->GetScanLine(y)),
                                3 * std::min(Bmp.Width(), src->Width()), Bmp.ScanLine(y));
            }
            break;
        }
    }
    // Reached from both branches above, so the wallpaper covers whichever background was painted.
    PaintWallpaper(Bmp, P);
}

// ---------------------------------------------------------------------------------------
// TRSBitmapChangeList

void* TRSBitmapChangeList::Add(TRSBitmapChangeEvent Callback) {
    // Each record has its own allocation, so its address stays valid as a handle when the vector
    // grows or shifts. The handle is good until the record is erased.
    fRecords.push_back(std::make_unique<TRecord>(TRecord{std::move(Callback)}));
    return fRecords.back().get();
}

void TRSBitmapChangeList::Remove(void* Handle) {
    if (!Handle)
        return;
    // The handle is compared by address and not dereferenced, so an unknown one is ignored.
    auto it = std::find_if(fRecords.begin(), fRecords.end(), [&](auto& r) { return r.get() == Handle; });
    if (it == fRecords.end())
        return;
    if (fDepth > 0) {
        // A call is running over a snapshot: the record stays until it ends.
        (*it)->Removed = true;
        return;
    }
    fRecords.erase(it);
}

// Leaves out records that are marked as removed but still wait for a running call to end.
int32_t TRSBitmapChangeList::Count() const {
    return static_cast<int32_t>(
        std::count_if(fRecords.begin(), fRecords.end(), [](auto& r) { return !r->Removed; }));
}

void TRSBitmapChangeList::Call(IRSView* View, TRSChangeType Change) {
    // A snapshot of the records registered now: callbacks may register or remove entries
    // (the processing component does on attach and destroy); removed ones are skipped.
    std::vector<TRecord*> snapshot;
    // A callback registered during this call is not in the snapshot and is first told by a later
    // one.
    for (auto& r : fRecords)
        snapshot.push_back(r.get());
    ++fDepth;
    // The destructor also runs when a callback throws, so fDepth stays balanced. Calls can nest,
    // and just the outermost one erases: an inner sweep would free records that the outer snapshot
    // still points to.
    struct TDepthGuard {
        TRSBitmapChangeList* List;
        ~TDepthGuard() {
            if (--List->fDepth == 0)
                std::erase_if(List->fRecords, [](auto& r) { return r->Removed; });
        }
    } guard{this};
    // Removed is tested right before each call because an earlier callback may have set it. With
    // A, B and C registered, if A removes B, then B is skipped, C is called and B is erased at the
    // end.
    for (TRecord* r : snapshot)
        if (!r->Removed && r->Callback)
            r->Callback(View, Change);
}

void TRSBitmapChangeList::CallDestroying(IRSView* View) {
    // Takes each record out of the list before calling it, so a callback that removes itself finds
    // nothing to remove and one that removes others does not upset the loop. The local rec keeps
    // the running callback alive. Records added meanwhile are told as well.
    while (!fRecords.empty()) {
        std::unique_ptr<TRecord> rec = std::move(fRecords.front());
        fRecords.erase(fRecords.begin());
        if (!rec->Removed && rec->Callback)
            rec->Callback(View, TRSChangeType::rsctDestroying);
    }
}

// ---------------------------------------------------------------------------------------
// TRSView

// The view's side of its frame: its window, its overridable setters and its events.
class TRSView::TFrameHost final : public IRSViewFrameHost {
  public:
    explicit TFrameHost(TRSView& View) : V(View) {}
    void FrameInvalidate() override { V.InvalidateClient(); }
    void FrameUpdate(TRSUpdateReason Reason) override {
        // Update takes no argument, so the reason travels through this field and must be set
        // first.
        V.fUpdateReason = Reason;
        V.Update();
    }
    // The view's setter passes the value on to the frame's SetBackgroundColor, so the call comes
    // back to the frame.
    void FrameSetBackground(TColor Value) override { V.SetBackground(Value); }
    void FrameDesignTimeViewChanged() override { V.DesignTimeViewChanged(); }
    void FrameBorderSingle(bool Single) override { V.SetBorderSingle(Single); }
    bool FrameHasWindow() override { return V.HasParentWindow(); }
    void FrameShowBar(TScrollBarKind Kind, bool Visible) override { V.ShowScrollBar(Kind, Visible); }
    void FrameBarState(TScrollBarKind Kind, bool Enabled, int32_t Max, int32_t Page,
                       int32_t Position) override {
        // The qualifier is needed: TRSView has its own SetScrollBarState with other parameters,
        // which hides the base method and leads to the frame instead of the window.
        V.TCustomViewControl::SetScrollBarState(Kind, Enabled, Max, Page, Position);
    }
    void FrameWheelOffer(const TShiftState& Shift, int32_t Delta, const TPoint& Pos, bool& Handled) override {
        // Handled is passed by reference so that the handler can claim the wheel turn; with no
        // handler it keeps the frame's value.
        if (V.OnMouseWheel)
            V.OnMouseWheel(&V, Shift, Delta, Pos, Handled);
    }
    void FrameWheelAction(int32_t Direction, int32_t X, int32_t Y) override {
        V.MouseWheelAction(Direction, X, Y);
    }
    void FramePointer(bool Entered) override {
        // Bound by reference, so the event is not copied; an unassigned one is skipped.
        auto& ev = Entered ? V.OnMouseEnter : V.OnMouseLeave;
        if (ev)
            ev(&V);
    }

  private:
    TRSView& V;
};

// The frame's constructor receives *fFrameHost, so the host must exist first. Members are
// initialised in the order of their declaration, not of this list, so fFrameHost has to be
// declared before fFrame.
TRSView::TRSView(TComponent* AOwner)
    : TCustomViewControl(AOwner), fFrameHost(std::make_unique<TFrameHost>(*this)),
      fFrame(std::make_unique<TRSViewFrame>(*fFrameHost)) {}

TRSView::~TRSView() {
    // Runs in the destructor body, while the frame and the other members still exist for the
    // callbacks to read.
    fBitmapChanges.CallDestroying(this);
}

// The caller keeps the returned handle, as RemoveBitmapChangeEvent needs it to find the entry.
void* TRSView::RegisterBitmapChangeEvent(TRSBitmapChangeEvent Callback) {
    return fBitmapChanges.Add(std::move(Callback));
}

void TRSView::RemoveBitmapChangeEvent(void* Handle) {
    fBitmapChanges.Remove(Handle);
}

int32_t TRSView::BitmapChangeEventCount() const {
    return fBitmapChanges.Count();
}

void TRSView::CallBitmapChangeEvents(TRSChangeType Change) {
    fBitmapChanges.Call(this, Change);
}

// ---------------------------------------------------------------------------------------
// The view's names of its frame

TColor TRSView::Background() const {
    return fFrame->Back().Color;
}
void TRSView::SetBackground(TColor Value) {
    fFrame->SetBackgroundColor(Value);
}
TRSBackgroundStyle TRSView::BackgroundStyle() const {
    return fFrame->Back().Style;
}
void TRSView::SetBackgroundStyle(TRSBackgroundStyle Value) {
    fFrame->SetBackgroundStyle(Value);
}
TColor TRSView::BackgroundColor2() const {
    return fFrame->Back().Color2;
}
void TRSView::SetBackgroundColor2(TColor Value) {
    fFrame->SetBackgroundColor2(Value);
}
TColor TRSView::GradientEndColor() const {
    return fFrame->Back().GradientEndColor;
}
void TRSView::SetGradientEndColor(TColor Value) {
    fFrame->SetGradientEndColor(Value);
}
int32_t TRSView::ChessboardSize() const {
    return fFrame->Back().ChessboardSize;
}
TBrushStyle TRSView::ChessboardBrushStyle() const {
    return fFrame->Back().ChessboardBrushStyle;
}
void TRSView::SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle, TColor Color1, TColor Color2) {
    fFrame->SetChessboardStyle(Size, BrushStyle, Color1, Color2);
}
// Dereferences the frame's pointer, which must not be null. Changes made through the reference do
// not pass through SetWallpaper.
TBitmap& TRSView::Wallpaper() const {
    return *fFrame->Back().Wallpaper;
}
void TRSView::SetWallpaper(const TBitmap* Value) {
    fFrame->SetWallpaper(Value);
}
TRSWallpaperStyle TRSView::WallpaperStyle() const {
    return fFrame->Back().WallpaperStyle;
}
void TRSView::SetWallpaperStyle(TRSWallpaperStyle Value) {
    fFrame->SetWallpaperStyle(Value);
}
bool TRSView::DrawVersion() const {
    return fFrame->Back().DrawVersion;
}
void TRSView::SetDrawVersion(bool Value) {
    fFrame->SetDrawVersion(Value);
}
TRSDesignTimeView TRSView::DesignTimeView() const {
    return fFrame->Back().DesignPreview;
}
void TRSView::SetDesignTimeView(TRSDesignTimeView Value) {
    fFrame->SetDesignTimeView(Value);
}
TBorderStyle TRSView::BorderStyle() const {
    return fFrame->BorderStyle();
}
void TRSView::SetBorderStyle(TBorderStyle Value) {
    fFrame->SetBorderStyle(Value);
}
TScrollStyle TRSView::ScrollBars() const {
    return fFrame->Bars().Bars;
}
void TRSView::SetScrollBars(TScrollStyle Value) {
    fFrame->SetScrollBars(Value);
}
// Asks the frame for the bars in effect, whereas ScrollBars returns the stored setting.
TScrollStyle TRSView::CurrentScrollBars() const {
    return fFrame->CurrentScrollBars();
}
bool TRSView::ScrollBarsAlwaysVisible() const {
    return fFrame->Bars().AlwaysVisible;
}
void TRSView::SetScrollBarsAlwaysVisible(bool Value) {
    fFrame->SetScrollBarsAlwaysVisible(Value);
}
bool TRSView::FlatScrollBars() const {
    return fFrame->Bars().Flat;
}
void TRSView::SetFlatScrollBars(bool Value) {
    // Stored directly in the frame's bar settings, without a frame setter that could react to the
    // change.
    fFrame->Bars().Flat = Value;
}
// Gives out the frame's live settings: a caller's writes take effect in place and the frame is not
// told of them.
TRSScrollBarParams& TRSView::HScrollBarParams() {
    return fFrame->Bars().HParams;
}
TRSScrollBarParams& TRSView::VScrollBarParams() {
    return fFrame->Bars().VParams;
}
void TRSView::SetScrollBarVisibility(TScrollStyle Which, bool Visible) {
    fFrame->SetScrollBarVisibility(Which, Visible);
}
void TRSView::SetScrollBarState(TScrollStyle Which, bool Enabled, double Position, double Page) {
    fFrame->SetScrollBarState(Which, Enabled, Position, Page);
}
// Also a live reference, so edits change the frame's own wheel settings.
TRSMouseWheelParams& TRSView::MouseWheelParams() {
    return fFrame->WheelParams();
}
TRSMouseWheelParams& TRSView::MouseWheelParamsAlt() {
    return fFrame->WheelParamsAlt();
}
// The frame decides what the wheel does; FrameWheelOffer and FrameWheelAction are its ways back to
// OnMouseWheel and MouseWheelAction.
void TRSView::WheelMessage(int32_t Delta, const TPoint& ClientPt, const TShiftState& Shift) {
    fFrame->WheelMessage(Delta, ClientPt, Shift);
}
// The frame reports back through FramePointer, which raises OnMouseEnter or OnMouseLeave.
void TRSView::MouseEnterLeave(bool Entered) {
    fFrame->MouseEnterLeave(Entered);
}
// Combines the frame's settings with the view's own answer on the blank design state, in the form
// PaintViewBackground takes.
TRSViewBackgroundParams TRSView::BackgroundParams() const {
    return fFrame->BackgroundParams(IsBlankDesignView());
}

} // namespace rs
