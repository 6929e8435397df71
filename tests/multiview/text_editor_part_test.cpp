// The editor of a thumbnail cell's text line as a part of its own, over a fake view: where a
// drawn line lies in the scrolled area, which requests open nothing (no current image, a point
// on another image or beside every editable line, an entry out of range), and the second
// click's timer, which opens only while its image is still the only current one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics.h"
#include "quiet_cell_hosts.h"
#include "quiet_selection_host.h"
#include "rsmcelltext.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmtexteditor.h"
#include "rstexteditsession.h"

namespace rs {
namespace {

using enum TRSRastrumMViewDefaultText;

struct TNoBoxHost final : public IRSTextEditHost {
    TWinControl* TextEditParent() override { return nullptr; }
    bool TextEditCommit(const std::string&) override { return true; }
};

// Three entries, cells 100 pixels apart in a row; the bottom line shows the file name.
struct TEditorView final : public IRSMTextEditorHost, public TQuietSelectionHost {
    TPoint Origin{0, 0};
    int32_t Under = -1, Selected = 1;
    TRSRastrumMViewDefaultText Kinds[3] = {rsdtNone, rsdtFilename, rsdtNone};
    std::vector<std::string> Log;

    int32_t EntryCount() override { return 3; }
    bool EntryOrigin(int32_t idx, TPoint& At) override {
        if (idx < 0 || idx >= 3)
            return false;
        At = TPoint{idx * 100, 0};
        return true;
    }
    TPoint ViewOrigin() override { return Origin; }
    TPoint PointerPos() override { return TPoint{0, 0}; }
    int32_t ImageAt(const TPoint& P) override {
        Log.push_back("image at " + std::to_string(P.X) + "," + std::to_string(P.Y));
        return Under;
    }
    TRSRastrumMViewDefaultText LineKind(TRSMTextPos Position) override {
        return Kinds[static_cast<size_t>(Position)];
    }
    std::string EditText(int32_t idx, TRSMTextPos) override {
        Log.push_back("text " + std::to_string(idx));
        return "a.jpg";
    }
    double FontScale() override { return 1.0; }
    int32_t SelectedCount() override { return Selected; }
    void SecondClickTimer(bool On) override { Log.push_back(On ? "timer on" : "timer off"); }
};

struct EditorFixture {
    TEditorView View;
    TNoBoxHost BoxHost;
    TRSTextEditSession Session{BoxHost};
    TPlainLookHost LookHost;
    TQuietCellTextHost LinesHost;
    TRSMLayoutSettings Layout;
    TRSMCellLook Look{LookHost};
    TRSMCellText Lines{LinesHost, Layout, Look};
    TRSMSelection Sel{View};
    TRSMTextEditor Editor{View, Session, Lines, Layout, Sel};

    EditorFixture() {
        // The last drawn cell put its bottom line at 10..90 x 70..84.
        Lines.LineRects[static_cast<size_t>(TRSMTextPos::rsmtpBottom)] = TRect{10, 70, 90, 84};
    }
};

TEST(MViewTextEditorPart, WhereALineLies) {
    EditorFixture f;
    EXPECT_EQ(f.Editor.TextRect(2, TRSMTextPos::rsmtpBottom), (TRect{210, 68, 290, 86}))
        << "2 pixels more each way";
    EXPECT_EQ(f.Editor.TextRect(2, TRSMTextPos::rsmtpTop), TRect{}) << "a line not drawn";
    EXPECT_EQ(f.Editor.TextRect(7, TRSMTextPos::rsmtpBottom), TRect{}) << "no such entry";
}

TEST(MViewTextEditorPart, RequestsThatOpenNothing) {
    struct TCase {
        const char* Name;
        int32_t Current, Under;
        TPoint At;
        bool AtPoint, Editable;
        std::vector<std::string> Want;
    };
    const TCase cases[] = {
        {"no current image", -1, 1, {150, 75}, true, true, {}},
        {"the point on another image", 1, 2, {150, 75}, true, true, {"image at 150,75"}},
        {"the point beside the line", 1, 1, {150, 20}, true, true, {"image at 150,20"}},
        {"no editable line", 1, 1, {}, false, false, {}},
    };
    for (const TCase& c : cases) {
        EditorFixture f;
        f.Sel.SetCurrentQuiet(c.Current);
        f.View.Under = c.Under;
        if (!c.Editable)
            f.View.Kinds[1] = rsdtImageDimensions;
        EXPECT_FALSE(f.Editor.ShowAt(c.At, c.AtPoint)) << c.Name;
        EXPECT_EQ(f.Editor.Index(), -1) << c.Name;
        EXPECT_EQ(f.View.Log, c.Want) << c.Name;
    }
    EditorFixture f;
    f.Editor.Show(3, TRSMTextPos::rsmtpBottom);
    EXPECT_EQ(f.Editor.Index(), -1) << "an entry out of range";
    EXPECT_TRUE(f.View.Log.empty());
}

TEST(MViewTextEditorPart, TheSecondClickLooksOnlyWhileItsImageIsTheOnlyCurrentOne) {
    struct TCase {
        const char* Name;
        int32_t CurrentAtTick, Selected;
        std::vector<std::string> Want;
    };
    // The image under the point is another one, so nothing opens: the log shows whether the
    // editor looked at the point.
    const TCase cases[] = {
        {"still the only current image", 1, 1, {"timer on", "timer off", "image at 150,75"}},
        {"another current image", 2, 1, {"timer on", "timer off"}},
        {"several selected", 1, 2, {"timer on", "timer off"}},
    };
    for (const TCase& c : cases) {
        EditorFixture f;
        f.View.Under = 2;
        f.Sel.SetCurrentQuiet(1);
        f.Editor.ArmSecondClick(1, 150, 75);
        f.Sel.SetCurrentQuiet(c.CurrentAtTick);
        f.View.Selected = c.Selected;
        f.Editor.SecondClickTick();
        EXPECT_EQ(f.View.Log, c.Want) << c.Name;
        // The click is used up: a later tick only stops the timer.
        f.View.Log.clear();
        f.Editor.SecondClickTick();
        EXPECT_EQ(f.View.Log, (std::vector<std::string>{"timer off"})) << c.Name;
    }
}

} // namespace
} // namespace rs
