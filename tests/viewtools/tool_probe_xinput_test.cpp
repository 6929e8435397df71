// The view tools in a program of their own under a virtual X display, driven by xdotool as a
// person drives them: the probe (tests/view/probe/mouse_probe.cpp) shows a view with the crop
// box, with rulers or with a formatted text layer, and writes its image, the guides' places
// and the layer's text when asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "mouse_probe_process.h"
#include "required_tool.h"
#include "rsxbitmaps.h"
#include "rtfreader.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace tool_probe_xinput_test {

constexpr const char* kChildVar = "RS_TOOL_PROBE_X_CHILD";

bool InChild() {
    return std::getenv(kChildVar) != nullptr;
}

using test::TMouseProbe;

// The client point a "<name> <x> <y>" line of the probe's ready file names.
TPoint GripPoint(const TMouseProbe& P, const std::string& Name) {
    TPoint r{-1, -1};
    const std::string l = TMouseProbe::Line(P.ReadyText(), Name);
    EXPECT_EQ(std::sscanf(l.c_str(), "%d %d", &r.X, &r.Y), 2) << P.ReadyText();
    return r;
}

// A box dragged from (60, 40) to (259, 199) on a PNG made by ImageMagick, then Enter: the
// image written is ImageMagick's 200 x 160 crop at (60, 40), pixel for pixel.
TEST(ToolProbeX, ACropBoxDraggedAndEnterGiveImageMagicksCrop) {
    if (!InChild())
        return; // runs as a real X client only (ToolProbeOnX below)
    test::TempDir tmp;
    const std::string in = tmp.File("in.png"), want = tmp.File("want.ppm");
    ASSERT_EQ(
        test::RunTool({"convert", "-seed", "5", "-size", "320x240", "plasma:red-blue", "-depth", "8", in}),
        0);
    ASSERT_EQ(test::RunTool({"convert", in, "-crop", "200x160+60+40", "+repage", "-depth", "8", want}), 0);
    TMouseProbe p(tmp.Path(), "crop", in);
    ASSERT_TRUE(p.Ready);
    TMouseProbe::Send({"mousemove", "60", "40", "mousedown", "1"});
    TMouseProbe::Send({"mousemove", "160", "120"});
    TMouseProbe::Send({"mousemove", "259", "199", "mouseup", "1"});
    p.Save(1);
    EXPECT_EQ(TMouseProbe::Line(p.State(1), "image"), "320 240"); // nothing cropped before Enter
    TMouseProbe::Send({"key", "Return"});
    p.Save(2);
    EXPECT_EQ(TMouseProbe::Line(p.State(2), "image"), "200 160");
    TRSBitmap got, expected;
    ASSERT_TRUE(test::ReadPPM(p.File("image", 2, ".ppm"), got));
    ASSERT_TRUE(test::ReadPPM(want, expected));
    ASSERT_EQ(got.Width(), expected.Width());
    ASSERT_EQ(got.Height(), expected.Height());
    int64_t differ = 0;
    for (int32_t y = 0; y < got.Height(); ++y)
        for (int32_t x = 0; x < got.Width(); ++x) {
            const TRGB a = got.GetPixels(x, y), b = expected.GetPixels(x, y);
            differ += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_EQ(differ, 0);
}

// The guides' grips dragged along their rulers land at the pixel asked (the image starts 40
// pixels in, zoom 100: a move of n client pixels is n image pixels); a picked guide takes the
// arrow keys.
TEST(ToolProbeX, GuidesDraggedOnTheRulersLandAtThePixelAsked) {
    if (!InChild())
        return;
    test::TempDir tmp;
    TMouseProbe p(tmp.Path(), "rulers");
    ASSERT_TRUE(p.Ready);
    const TPoint h = GripPoint(p, "hgrip"), v = GripPoint(p, "vgrip");
    // The guides' grips sit over their image columns and rows (100 and 60, 40 pixels in).
    EXPECT_EQ(h.X, 140);
    EXPECT_EQ(v.Y, 100);
    // Keys go to the window under the pointer (the display runs no window manager).
    TMouseProbe::Send({"mousemove", "300", "250"});
    p.Save(1);
    EXPECT_EQ(TMouseProbe::Line(p.State(1), "guides"), "100 60");
    const auto drag = [](TPoint From, TPoint To) {
        const TPoint mid{(From.X + To.X) / 2, (From.Y + To.Y) / 2};
        TMouseProbe::Send({"mousemove", std::to_string(From.X), std::to_string(From.Y)});
        TMouseProbe::Send({"mousedown", "1"});
        TMouseProbe::Send({"mousemove", std::to_string(mid.X), std::to_string(mid.Y)});
        TMouseProbe::Send({"mousemove", std::to_string(To.X), std::to_string(To.Y)});
        TMouseProbe::Send({"mouseup", "1"});
    };
    drag(h, TPoint{h.X + 50, h.Y});
    drag(v, TPoint{v.X, v.Y + 30});
    p.Save(2);
    EXPECT_EQ(TMouseProbe::Line(p.State(2), "guides"), "150 90");
    // The vertical ruler's guide was picked last: Down and Up move it by the same step.
    TMouseProbe::Send({"key", "Down"});
    p.Save(3);
    const std::string moved = TMouseProbe::Line(p.State(3), "guides");
    EXPECT_NE(moved, "150 90");
    EXPECT_EQ(moved.rfind("150 ", 0), 0u) << moved;
    TMouseProbe::Send({"key", "Up"});
    p.Save(4);
    EXPECT_EQ(TMouseProbe::Line(p.State(4), "guides"), "150 90");
}

// Whether the run holding Word is bold (-1: no run holds it).
int BoldOf(const TRTFDocument& D, const std::string& Word) {
    for (const auto& p : D.Paragraphs)
        for (const auto& r : p.Runs)
            if (r.Text.find(Word) != std::string::npos)
                return r.Bold ? 1 : 0;
    return -1;
}

// A formatted text layer edited in place as a person does it: a double click opens the rich
// editor, typed words and Ctrl+B change it, Enter writes Text and RichText back with one
// "Edit Layer Text" entry; Escape after typing and Enter without a change leave the text, its
// bytes and the undo list alone.
TEST(ToolProbeX, AFormattedTextLayerEditedInPlace) {
    if (!InChild())
        return;
    test::TempDir tmp;
    TMouseProbe p(tmp.Path(), "text");
    ASSERT_TRUE(p.Ready);
    const auto open = [] {
        TMouseProbe::Send({"mousemove", "200", "60", "click", "--repeat", "2", "--delay", "60", "1"});
    };
    open();
    TMouseProbe::Send({"key", "ctrl+End"});
    TMouseProbe::Send({"type", "--delay", "20", " big"});
    TMouseProbe::Send({"key", "shift+ctrl+Left"});
    TMouseProbe::Send({"key", "ctrl+b"});
    TMouseProbe::Send({"key", "End"});
    TMouseProbe::Send({"type", "--delay", "20", "!"});
    TMouseProbe::Send({"key", "Return"});
    p.Save(1);
    const std::string s1 = p.State(1);
    EXPECT_EQ(TMouseProbe::Line(s1, "text"), "Hello world big!") << s1;
    EXPECT_EQ(TMouseProbe::Line(s1, "undo"), "1");
    EXPECT_EQ(TMouseProbe::Line(s1, "caption"), "Edit Layer Text");
    const std::string rich = test::ReadAll(p.File("rich", 1, ".rtf"));
    const TRTFDocument d = ParseRTF(rich);
    EXPECT_EQ(BoldOf(d, "big"), 1) << rich;
    EXPECT_EQ(BoldOf(d, "Hello"), 0) << rich;

    open();
    TMouseProbe::Send({"type", "--delay", "20", " more"});
    TMouseProbe::Send({"key", "Escape"});
    p.Save(2);
    EXPECT_EQ(TMouseProbe::Line(p.State(2), "text"), "Hello world big!");
    EXPECT_EQ(TMouseProbe::Line(p.State(2), "undo"), "1");
    EXPECT_EQ(test::ReadAll(p.File("rich", 2, ".rtf")), rich);

    open();
    TMouseProbe::Send({"key", "Return"});
    p.Save(3);
    EXPECT_EQ(TMouseProbe::Line(p.State(3), "undo"), "1");
    EXPECT_EQ(test::ReadAll(p.File("rich", 3, ".rtf")), rich);
}

TEST(ToolProbeOnX, UnderAVirtualDisplay) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "convert");
    test::RerunUnderXvfb("ToolProbeX.*", kChildVar, "-screen 0 1280x1024x24");
}

} // namespace tool_probe_xinput_test
} // namespace rs
