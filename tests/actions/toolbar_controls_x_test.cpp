// The toolbars as the X server shows them (a virtual display, Fusion style, a 2560 x 1024
// screen that holds the widest toolbar, the boxes' font pinned to DejaVu Sans at 12 pixels):
// each view mode's default toolbar and the rich-edit toolbar, and the painted controls cut
// from them (the zoom box at "100%", the swatch in the brush colour, the brush size, the
// border width, a layer's font name and size, the rich edit's font and the alignment
// drop-down at the current alignment), each against a golden PNG under
// tests/actions/data/golden/ that a developer looked at. Each painted control's pixels on the
// X server also equal its own painting exactly. Then xdotool clicks on one toolbar: the
// button runs its action, and the other toolbar on the same view follows (a mode set from one
// toolbar shows checked on the other; its zoom box shows the new zoom).
//
// Tolerance: a pixel may differ by up to 24 in a channel on at most 0.5 % of the pixels, for
// glyph hinting and antialiasing that move between library versions (golden_png.h).
//
// The goldens are made again by one command (look at every one before committing):
//   RS_UPDATE_GOLDEN=1 build/test/tests/test_actions --gtest_filter='ToolbarShotsXRun.*'
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actions.h"
#include "forms.h"
#include "golden_png.h"
#include "graphics.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsmath.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_modes.h"
#include "rsxcursortool.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "rsxtoolbar_controls.h"
#include "rsxtoolbars.h"
#include "stdctrls.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "toolbar_controls_fixture.h"
#include "xvfb_rerun.h"

namespace rs::toolbar_controls_test {

namespace {

constexpr const char* kChildVar = "RS_TOOLBAR_SHOTS_X_CHILD";
namespace OD = RSOwnerDrawnID;
using B = TRastrumViewButton;

// A picture read from the X server (binary PPM), rows of R, G, B.
struct TShot {
    int32_t Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
};

bool ReadShot(const std::string& File, TShot& Shot) {
    std::ifstream in(File, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> Shot.Width >> Shot.Height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || Shot.Width <= 0 || Shot.Height <= 0)
        return false;
    Shot.Rgb.resize(static_cast<size_t>(Shot.Width) * static_cast<size_t>(Shot.Height) * 3);
    in.read(reinterpret_cast<char*>(Shot.Rgb.data()), static_cast<std::streamsize>(Shot.Rgb.size()));
    return static_cast<size_t>(in.gcount()) == Shot.Rgb.size();
}

// The part R of the shot (clipped) as a binary PPM.
void WriteCrop(const TShot& Shot, const TRect& R, const std::string& File) {
    const int32_t l = std::max(0, R.Left), t = std::max(0, R.Top);
    const int32_t r = std::min(Shot.Width, R.Right), b = std::min(Shot.Height, R.Bottom);
    std::ofstream out(File, std::ios::binary);
    out << "P6\n" << std::max(0, r - l) << " " << std::max(0, b - t) << "\n255\n";
    for (int32_t y = t; y < b; ++y)
        out.write(
            reinterpret_cast<const char*>(Shot.Rgb.data() + (static_cast<size_t>(y) * Shot.Width + l) * 3),
            static_cast<std::streamsize>(r - l) * 3);
}

// The X server's picture of a form's window.
TShot ShootForm(TForm& Form, const test::TempDir& Dir) {
    // The pointer away from every control, so that no button is drawn hovered.
    test::Xdo({"mousemove", "2550", "1010"}, 300);
    ActionDispatcher::Instance().UpdateAll();
    ProcessGuiEvents(300);
    const std::string file = Dir.File("form.ppm");
    TShot shot;
    EXPECT_EQ(
        test::RunTool({"import", "-window", std::to_string(Form.WindowId()), "-depth", "8", "PPM:" + file}),
        0);
    EXPECT_TRUE(ReadShot(file, shot));
    return shot;
}

// Where Control lies in Form's client area.
TRect RectIn(const TForm& Form, const TControl& Control) {
    const TPoint o = Control.ClientToScreen(TPoint{0, 0});
    const TPoint f = Form.ClientToScreen(TPoint{0, 0});
    return TRect{o.X - f.X, o.Y - f.Y, o.X - f.X + Control.Width(), o.Y - f.Y + Control.Height()};
}

// The control's pixels on the X server equal its own painting.
void ExpectShowsItsPainting(const TShot& Shot, const TRect& R, TPaintBox& Box) {
    TBitmap own;
    Box.PaintTo(own);
    ASSERT_EQ(own.Width(), R.Right - R.Left);
    ASSERT_EQ(own.Height(), R.Bottom - R.Top);
    int32_t wrong = 0;
    for (int32_t y = 0; y < own.Height(); ++y)
        for (int32_t x = 0; x < own.Width(); ++x) {
            const uint8_t* p =
                Shot.Rgb.data() + (static_cast<size_t>(R.Top + y) * Shot.Width + R.Left + x) * 3;
            const InkRgb q = InkPixel(own, x, y);
            wrong += p[0] != q.r || p[1] != q.g || p[2] != q.b;
        }
    EXPECT_EQ(wrong, 0) << "pixels of control " << Box.Tag() << " that differ from its painting";
}

std::string Golden(const std::string& Name) {
    return "../actions/data/golden/" + Name + ".png";
}

} // namespace

TEST(ToolbarShotsXRun, DefaultToolbarsAndPaintedControlsUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import");
    test::RerunUnderXvfb("ToolbarControlsXChild.*", kChildVar, "-screen 0 2560x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}, {"QT_SCALE_FACTOR", "1"}});
}

// A form holding a toolbar at its top and, below it, the view or editor it drives.
struct TShotForm {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    std::unique_ptr<TWinControl> Attached;
    std::unique_ptr<TCustomRastrumToolbar> Bar;
    // Lays the form out around the built toolbar and shows it.
    void Show(int32_t Below) {
        Form->SetBounds(10, 10, 200, 200);
        Bar->SetParent(Form.get());
        Form->Show();
        ProcessGuiEvents(200);
        const int32_t w = std::max(160, Bar->PreferredWidth());
        Bar->SetBounds(0, 0, w, Bar->Height());
        Attached->SetParent(Form.get());
        Attached->SetBounds(0, Bar->Height(), w, Below);
        Form->SetBounds(10, 10, w, Bar->Height() + Below);
        Application().SetMainForm(Form.get());
        ProcessGuiEvents(400);
        Bar->RefreshButtons(false);
        ProcessGuiEvents(200);
    }
    ~TShotForm() {
        Application().SetMainForm(nullptr);
        Bar.reset();
        Attached.reset();
    }
    TPaintBox* Box(int32_t ID) const {
        for (size_t i = 0; i < Bar->Layout().size(); ++i)
            if (Bar->Layout()[i].ButtonID == ID)
                return dynamic_cast<TPaintBox*>(Bar->LayoutControl(i));
        return nullptr;
    }
    TWinControl* Control(int32_t ID) const {
        for (size_t i = 0; i < Bar->Layout().size(); ++i)
            if (Bar->Layout()[i].ButtonID == ID)
                return Bar->LayoutControl(i);
        return nullptr;
    }
};

RS_XVFB_CHILD_TEST_F(ToolbarControls, DefaultToolbarsMatchTheirGoldens, "RS_TOOLBAR_SHOTS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    RegisterPdfEngine();
    RegisterPdfViewer(rsitPdfViewer);
    test::TempDir dir;
    struct Mode {
        TRSViewMode Mode;
        const char* Name;
        bool Pdf;
        bool Layer;
    };
    using M = TRSViewMode;
    for (const Mode& m :
         {Mode{M::rsvViewing, "viewing", false, false}, Mode{M::rsvEditing, "editing", false, false},
          Mode{M::rsvSelection, "selection", false, false},
          Mode{M::rsvLayerEditing, "layer_editing", false, true},
          Mode{M::rsvLayerSelection, "layer_selection", false, true},
          Mode{M::rsvPdfViewing, "pdf_viewing", true, false},
          Mode{M::rsvPdfEditing, "pdf_editing", true, false}}) {
        SCOPED_TRACE(m.Name);
        auto v = ImageView();
        v->SetZoom(100);
        auto* brush = dynamic_cast<TRSCursorToolInteraction*>(v->BrushTool());
        ASSERT_NE(brush, nullptr);
        brush->SetBrushColor(ToColor(0xCC6633));
        SetViewBrushSize(*v, 12);
        if (m.Layer) {
            // A selected plain text layer with a red border of 2 and a yellow fill.
            const int32_t i = v->LayersAdd(TRSLayerKind::rslkText, 20, 20, 120, 40);
            TRSLayer& t = *v->GetLayer(i);
            t.SetBorderWidth(2);
            t.SetBorderColor(ToColor(0x0000FF));
            t.SetFillColor(ToColor(0x00FFFF));
            t.RS_Font()->SetName("DejaVu Sans");
            t.RS_Font()->SetSize(11);
            v->LayersDeselectAll();
            t.SetSelected(true);
            v->SetLayersCurrent(i);
        }
        if (m.Pdf) {
            TRSPdfViewerInteraction* pdf = PdfViewerOf(*v, rsitPdfViewer);
            ASSERT_NE(pdf, nullptr);
            pdf->SetEnabled(true);
        }
        TShotForm f;
        auto bar = std::make_unique<TRastrumViewToolbar>(f.Form.get());
        bar->SetButtonMode(m.Mode);
        bar->SetAttachedRastrumView(v.get());
        f.Bar = std::move(bar);
        f.Attached = std::move(v);
        f.Show(120);
        const TShot shot = ShootForm(*f.Form, dir);
        ASSERT_GT(shot.Width, 0);
        const std::string file = dir.File(std::string(m.Name) + ".ppm");
        WriteCrop(shot, RectIn(*f.Form, *f.Bar), file);
        test::ExpectFileMatchesGolden(file, Golden(std::string("toolbar_") + m.Name));
        // Each painted control shows exactly its painting; some are kept as goldens of their own.
        for (size_t i = 0; i < f.Bar->Layout().size(); ++i)
            if (auto* box = dynamic_cast<TPaintBox*>(f.Bar->LayoutControl(i)))
                ExpectShowsItsPainting(shot, RectIn(*f.Form, *box), *box);
        struct Kept {
            int32_t ID;
            const char* Name;
        };
        for (const Kept& k :
             {Kept{OD::ZoomBox, "control_zoom_100"}, Kept{OD::BrushColor, "control_brush_color"},
              Kept{OD::BrushSize, "control_brush_size"}, Kept{OD::LayerBorderWidth, "control_border_width"},
              Kept{OD::LayerFont, "control_layer_font"}}) {
            TPaintBox* box = f.Box(k.ID);
            if (!box || (k.ID == OD::ZoomBox && m.Mode != M::rsvEditing))
                continue;
            const std::string crop = dir.File(std::string(k.Name) + ".ppm");
            WriteCrop(shot, RectIn(*f.Form, *box), crop);
            test::ExpectFileMatchesGolden(crop, Golden(k.Name));
        }
    }
}

RS_XVFB_CHILD_TEST_F(ToolbarControls, RichEditToolbarsMatchTheirGoldens, "RS_TOOLBAR_SHOTS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    test::TempDir dir;
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide);
        TShotForm f;
        auto edit = std::make_unique<TRSRichEdit>(f.Form.get());
        edit->SetText("Rastrum");
        edit->SelectAll();
        edit->SelAttributes().SetName("DejaVu Serif");
        edit->SelAttributes().SetSize(13);
        edit->SelAttributes().SetColor(ToColor(0x008000));
        edit->Paragraph().SetAlignment(TRSParaAlignment::paCenter);
        auto bar = std::make_unique<TRSRichEditToolbar>(f.Form.get());
        bar->SetWideToolbar(wide);
        bar->SetAttachedRichEdit(edit.get());
        TRSRichEdit* e = edit.get();
        f.Bar = std::move(bar);
        f.Attached = std::move(edit);
        f.Show(60);
        e->SelectAll();
        f.Bar->RefreshButtons(false);
        ProcessGuiEvents(200);
        const TShot shot = ShootForm(*f.Form, dir);
        ASSERT_GT(shot.Width, 0);
        const std::string name = wide ? "toolbar_richedit" : "toolbar_richedit_narrow";
        const std::string file = dir.File(name + ".ppm");
        WriteCrop(shot, RectIn(*f.Form, *f.Bar), file);
        test::ExpectFileMatchesGolden(file, Golden(name));
        for (size_t i = 0; i < f.Bar->Layout().size(); ++i)
            if (auto* box = dynamic_cast<TPaintBox*>(f.Bar->LayoutControl(i)))
                ExpectShowsItsPainting(shot, RectIn(*f.Form, *box), *box);
        if (wide) {
            ASSERT_NE(f.Box(OD::RichEditFont), nullptr);
            const std::string crop = dir.File("font.ppm");
            WriteCrop(shot, RectIn(*f.Form, *f.Box(OD::RichEditFont)), crop);
            test::ExpectFileMatchesGolden(crop, Golden("control_richedit_font"));
            continue;
        }
        // The alignment drop-down shows the centre picture (2007).
        auto* align = dynamic_cast<TToolButton*>(f.Control(RSButtonID::RichEditAlignment));
        ASSERT_NE(align, nullptr);
        ASSERT_NE(f.Bar->ImageList(), nullptr);
        const std::string crop = dir.File("align.ppm");
        WriteCrop(shot, RectIn(*f.Form, *align), crop);
        test::ExpectFileMatchesGolden(crop, Golden("control_alignment_center"));
    }
}

// Two toolbars on one view: clicks on the first, the second follows.
RS_XVFB_CHILD_TEST_F(ToolbarControls, AClickRunsTheActionAndTheOtherToolbarFollows,
                     "RS_TOOLBAR_SHOTS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    using MI = TRSMouseInteractItems;
    test::TempDir dir;
    auto form = std::make_unique<TForm>();
    form->SetBounds(10, 10, 700, 400);
    auto view = ImageView();
    view->SetParent(form.get());
    view->SetBounds(0, 80, 320, 200);
    const TRastrumViewButtons buttons{B::ivbImageZoom, B::ivbMouseZoomAndScroll, B::ivbMouseSelect};
    auto a = std::make_unique<TRastrumViewToolbar>(form.get());
    auto b = std::make_unique<TRastrumViewToolbar>(form.get());
    for (TRastrumViewToolbar* t : {a.get(), b.get()}) {
        t->SetButtons(buttons);
        t->SetAttachedRastrumView(view.get());
        t->SetParent(form.get());
    }
    form->Show();
    ProcessGuiEvents(300);
    a->SetBounds(0, 0, 400, a->Height());
    b->SetBounds(0, 40, 400, b->Height());
    Application().SetMainForm(form.get());
    struct Reset {
        ~Reset() { Application().SetMainForm(nullptr); }
    } reset;
    view->SetMouseInteractGeneral(TRSMouseInteract{MI::miSelect});
    ProcessGuiEvents(400);
    const auto control = [](TRastrumViewToolbar& T, int32_t ID) -> TWinControl* {
        for (size_t i = 0; i < T.Layout().size(); ++i)
            if (T.Layout()[i].ButtonID == ID)
                return T.LayoutControl(i);
        return nullptr;
    };
    const auto button = [&](TRastrumViewToolbar& T, int32_t ID) {
        return dynamic_cast<TToolButton*>(control(T, ID));
    };
    // A click on the left part of a control (the button part of a drop-down button).
    const auto click = [](TControl& C) {
        const TPoint p = C.ClientToScreen(TPoint{std::min(10, C.Width() / 2), C.Height() / 2});
        test::Xdo({"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)}, 150);
        test::Xdo({"click", "1"}, 500);
    };
    const auto settled = [](const std::function<bool()>& Done) {
        for (int i = 0; i < 20 && !Done(); ++i)
            ProcessGuiEvents(100);
        return Done();
    };
    ASSERT_NE(button(*a, 1015), nullptr);
    ASSERT_NE(button(*b, 1016), nullptr);
    EXPECT_TRUE(settled([&] { return button(*b, 1016)->Down(); })) << "selection shows on both";
    EXPECT_FALSE(button(*b, 1015)->Down());

    // Zoom and scroll from the first toolbar: the view's mode, checked on the second.
    click(*button(*a, 1015));
    EXPECT_TRUE(MouseModeActive(*view, MI::miZoom, MI::miScroll));
    EXPECT_TRUE(settled([&] { return button(*b, 1015)->Down(); })) << "checked on the other toolbar";
    EXPECT_TRUE(settled([&] { return !button(*b, 1016)->Down(); }));
    EXPECT_TRUE(button(*a, 1015)->Down());

    // The selection drop-down's button part from the first toolbar: the second follows.
    click(*button(*a, 1016));
    EXPECT_TRUE(view->MouseInteractGeneral().Contains(MI::miSelect));
    EXPECT_TRUE(settled([&] { return button(*b, 1016)->Down(); }));
    EXPECT_TRUE(settled([&] { return !button(*b, 1015)->Down(); }));

    // The zoom box of the first toolbar: full size, then fit; the second shows the zoom.
    view->SetZoom(40);
    auto* zoomA = dynamic_cast<TPaintBox*>(control(*a, OD::ZoomBox));
    auto* zoomB = dynamic_cast<TPaintBox*>(control(*b, OD::ZoomBox));
    ASSERT_NE(zoomA, nullptr);
    ASSERT_NE(zoomB, nullptr);
    click(*zoomA);
    EXPECT_DOUBLE_EQ(view->ZoomX(), 100);
    click(*zoomA);
    EXPECT_NE(view->ZoomX(), 100);
    GetGlobalSettings()->UpdateToolbars(false); // as the view does after it changed
    ProcessGuiEvents(400);
    const TShot shot = ShootForm(*form, dir);
    ASSERT_GT(shot.Width, 0);
    ExpectShowsItsPainting(shot, RectIn(*form, *zoomB), *zoomB);
    EXPECT_EQ(RSOwnerDrawnFace(OD::ZoomBox, view.get(), nullptr).Text,
              std::to_string(static_cast<int>(Round(view->ZoomX()))) + "%");
    a.reset();
    b.reset();
    view.reset();
}

} // namespace rs::toolbar_controls_test
