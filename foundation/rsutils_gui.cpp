/*
 * Connects the foundation code to the live screen, keyboard, printer and settings, leaving the
 * placement arithmetic to helpers such as ScaledBounds and CenterWindowOnMonitorPos. The object
 * kept between calls is the dialog font: GetDialogFont creates and rescales it, the settings point
 * to it and FreeDefaultDialogFont ends it. RegisterFoundationGui hands the installation and the
 * clean-up to the start and stop chain. The two painters write bitmap rows directly and use none
 * of that shared state.
 */
#include "rsutils_gui.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "controls.h"
#include "formhost.h"
#include "forms.h"
#include "graphics.h"
#include "guiplatform.h"
#include "printers.h"
#include "rsmath.h"
#include "rsrandom.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsutils_enc.h"
#include "rsutils_sys.h"

namespace rs {

namespace {

// The shared dialog font; the settings only reference it.
std::unique_ptr<TFont>& DialogFontStore() {
    static std::unique_ptr<TFont> f;
    return f;
}

// The monitor dialogs are placed on: the active form's, else the main form's, else the
// first one.
TMonitor PlacementMonitor() {
    if (TCustomForm* f = Screen().ActiveForm())
        return f->Monitor();
    if (TCustomForm* f = Application().MainForm())
        return f->Monitor();
    return Screen().Monitors(0);
}

} // namespace

bool IsKeyDown(TVirtualKey Key) {
    return KeyIsDown(Key);
}

TShiftState GetShiftState() {
    TShiftState s;
    if (KeyIsDown(vkShift))
        s.Include(TShiftStateItem::ssShift);
    if (KeyIsDown(vkControl))
        s.Include(TShiftStateItem::ssCtrl);
    if (KeyIsDown(vkMenu))
        s.Include(TShiftStateItem::ssAlt);
    return s;
}

// Callers share one object, so a call for a control at another scale also changes the font that
// earlier callers hold. The height is worked out from the stored base, so repeated scaling does
// not compound: base -12 at scale 1.5 gives -18 each time.
TFont& GetDialogFont(TWinControl* Control) {
    TRSRastrumGlobalSettings& st = *GetGlobalSettings();
    TFont* font = st.DefaultDialogFont();
    if (!font) {
        auto& store = DialogFontStore();
        // If the setting was cleared elsewhere, this assignment destroys the font still in the
        // store, and references to it end here.
        store = std::make_unique<TFont>();
        const TFont& icon = Screen().IconFont();
        store->Assign(icon);
        font = store.get();
        st.SetDefaultDialogFont(font);
        st.SetDefaultDialogFont_Height(DialogFontBaseHeight(icon.Size()));
    }
    font->SetHeight(DialogFontHeight(st.DefaultDialogFont_Height(), GetDPIScale(Control), font->Height()));
    return *font;
}

void FreeDefaultDialogFont() {
    auto& store = DialogFontStore();
    if (!store)
        return; // none made: the settings are not touched (nor created)
    TRSRastrumGlobalSettings& st = *GetGlobalSettings();
    // A font that other code put into the settings stays. The stored one is unhooked before the
    // reset, so that the settings do not point to a freed font.
    if (st.DefaultDialogFont() == store.get())
        st.SetDefaultDialogFont(nullptr);
    store.reset();
}

void SetDialogButtonGlyphs(std::initializer_list<std::pair<TFormControl*, TFormGlyph>> Buttons) {
    const bool keep = GetGlobalSettings()->UseButtonGlyphsInDialogs() && Screen().PixelsPerInch() <= 96;
    for (const auto& [button, glyph] : Buttons)
        button->Glyph = keep ? glyph : TFormGlyph::fgNone;
}

double GetDPIScale(const TControl* Control) {
    if (!Control)
        return 1.0;
    return GetDPIScaleFromPPI(Control->CurrentPPI());
}

bool ActiveFormIsScaled() {
    const TCustomForm* f = Screen().ActiveForm();
    return f && f->CurrentPPI() != 96;
}

void SetScaledBounds(TControl* Control, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                     bool UseActiveForm) {
    if (!Control)
        return;
    // 0 marks a scale not yet found. The active form's value is its raw pixels per inch / 96 and
    // bypasses GetDPIScale, so AutoScale does not affect it. At 120 pixels per inch a Left of 7
    // becomes 8.75, truncated to 8.
    double scale = 0;
    if (UseActiveForm) {
        if (const TCustomForm* f = Screen().ActiveForm())
            scale = f->CurrentPPI() / 96.0;
    }
    if (scale == 0)
        scale = GetDPIScale(Control);
    const TRect r = ScaledBounds(Left, Top, Width, Height, scale);
    Control->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void GetMonitorSize(const TCustomForm* Form, int32_t& Width, int32_t& Height) {
    if (!Form)
        Form = Screen().ActiveForm();
    if (Form) {
        const TMonitor m = Form->Monitor();
        Width = m.Width();
        Height = m.Height();
    } else {
        Width = Screen().Width();
        Height = Screen().Height();
    }
}

void FitFormToMonitor(TCustomForm* Form) {
    if (!Form)
        return;
    int32_t mw = 0, mh = 0;
    GetMonitorSize(Form, mw, mh);
    const TRect r = FitFormToMonitorBounds(Form->Width(), Form->Height(), mw, mh, Screen().DesktopRect());
    Form->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void CenterDialogWindow(TWinControl& Wnd) {
    const TRSDialogCenter& hook = GetGlobalSettings()->DefDialogCenter();
    if (hook) {
        hook(&Wnd);
        return;
    }
    const TPoint p = CenterWindowOnMonitorPos(PlacementMonitor().BoundsRect, Wnd.Width(), Wnd.Height());
    Wnd.SetBounds(p.X, p.Y, Wnd.Width(), Wnd.Height());
}

void PlaceWindowOnMonitor(TWinControl& Wnd, int32_t X, int32_t Y) {
    const TPoint p = PlaceWindowOnMonitorPos(PlacementMonitor().BoundsRect, Wnd.Width(), Wnd.Height(), X, Y);
    Wnd.SetBounds(p.X, p.Y, Wnd.Width(), Wnd.Height());
}

void ResetPrinterDevMode() {
    try {
        Printer().ResetDeviceMode();
    } catch (const std::exception&) {
        // No printer to reset.
    }
}

std::string GetSelectedPrinterName() {
    try {
        return Printer().PrinterName();
    } catch (const std::exception&) {
        return {};
    }
}

void InstallDisplayQueries() {
    // The queries read the state when they are called, so a rotation after the installation is
    // seen.
    SetDisplayRotationQuery([] { return Screen().Monitors(0).Rotation; });
    SetPointerButtonsQuery([] {
        TRSPointerButtons b;
        b.LeftDown = KeyIsDown(vkLButton);
        b.RightDown = KeyIsDown(vkRButton);
        return b;
    });
}

void RemoveDisplayQueries() {
    SetDisplayRotationQuery(nullptr);
    SetPointerButtonsQuery(nullptr);
}

void SwapFontProperties(TFont& A, TFont& B) {
    if (&A == &B)
        return;
    // A's five values are saved before the first setter runs, the name as a copy, because A is
    // overwritten before B receives them.
    const TFontCharset charset = A.Charset();
    const TColor color = A.Color();
    const int32_t height = A.Height();
    const std::string name = A.Name();
    const TFontStyles style = A.Style();
    A.SetCharset(B.Charset());
    A.SetColor(B.Color());
    A.SetHeight(B.Height());
    A.SetName(B.Name());
    A.SetStyle(B.Style());
    B.SetCharset(charset);
    B.SetColor(color);
    B.SetHeight(height);
    B.SetName(name);
    B.SetStyle(style);
}

namespace {

// A 24-bit bitmap of the given size; empty (0 x 0) when either side is below 1.
void MakeBackgroundBitmap(TBitmap& Bitmap, int32_t Width, int32_t Height) {
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    // Zeroing both sides leaves the painters' row loops with nothing to do.
    if (Width < 1 || Height < 1)
        Width = Height = 0;
    Bitmap.SetSize(Width, Height);
}

// An integer in [0, Range) from the generator's next word (0 for Range <= 0).
int32_t RandomBelow(TRSRandomGenerator& Gen, int32_t Range) {
    if (Range <= 0)
        return 0;
    // The high half of the 64-bit product scales the word to the range without a division: Range
    // 11 and word 0x80000000 give 5, and the largest word gives 10.
    return static_cast<int32_t>((uint64_t{Gen.NextDWORD()} * static_cast<uint32_t>(Range)) >> 32);
}

} // namespace

void PaintPaperBackground(TBitmap& Bitmap, int32_t Width, int32_t Height) {
    MakeBackgroundBitmap(Bitmap, Width, Height);
    std::vector<double> curve;
    GaussianCurve(4, 130, 255, curve, 0.5);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    for (int32_t y = 0; y < h; ++y) {
        const auto level = static_cast<uint8_t>(Trunc(curve[static_cast<size_t>(y % 4)]));
        // One memset fills the row because a grey pixel has three equal bytes; row padding beyond
        // w * 3 is left alone.
        std::memset(Bitmap.ScanLine(y), level, static_cast<size_t>(w) * 3);
    }
    Bitmap.Modified();
}

void PaintMetalBackground(TBitmap& Bitmap, int32_t Width, int32_t Height) {
    MakeBackgroundBitmap(Bitmap, Width, Height);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    std::vector<double> curve;
    GaussianCurve(w, 160, 208, curve, 3);
    std::vector<int32_t> profile(curve.size());
    for (size_t i = 0; i < curve.size(); ++i)
        profile[i] = static_cast<int32_t>(Trunc(curve[i]));

    TRSRandomGenerator gen(0x6D65u);
    int32_t offset = 0, run = 0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, p += 3) {
            // With the curve's top at 208 and an offset of at most 10, the sum is at most 218 and
            // fits a byte.
            const auto grey = static_cast<uint8_t>(profile[static_cast<size_t>(x)] + offset);
            p[0] = p[1] = p[2] = grey;
            // The limit is drawn anew for each pixel, not once a run: with w 300 it lies in
            // 100..399, so a change is possible from the 101st pixel and certain by the 400th.
            // This pixel is already written, so a new offset starts with the next. Each draw
            // advances gen, so adding or removing one alters the picture.
            if (++run > RandomBelow(gen, w) + 100) {
                offset = RandomBelow(gen, 11);
                run = 0;
            }
        }
    }
    Bitmap.Modified();
}

void RegisterFoundationGui() {
    RegisterGuiPlatform();
    // FreeDefaultDialogFont does nothing at the stop when no dialog asked for the font.
    SetUtilitiesGuiSteps(&InstallDisplayQueries, [] {
        RemoveDisplayQueries();
        FreeDefaultDialogFont();
    });
}

} // namespace rs
