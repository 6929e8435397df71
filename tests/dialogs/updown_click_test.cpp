// The up-down arrows' click event with real clicks on the arrows (offscreen): the step, the
// arrow named in the event, and the rotate dialog's preview that follows its arrows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "forms.h"
#include "frmrotate.h"
#include "qt_input.h"
#include "qtapp.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "stdctrls.h"

namespace rs::updown_click_test {

class UpDownClick : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
        EnsureGuiApplication();
    }
    void TearDown() override { started.reset(); }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_F(UpDownClick, EachArrowStepsThePositionAndNamesItself) {
    TForm form;
    form.SetCaption("Arrows");
    form.SetBounds(0, 0, 200, 80);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(8, 8, 60, 22);
    auto* arrows = new TUpDown(&form);
    arrows->SetRange(0, 12);
    arrows->SetIncrement(5);
    arrows->SetPosition(4);
    arrows->SetAssociate(edit);
    std::vector<TUDBtnType> heard;
    std::vector<int32_t> positions;
    arrows->OnClick = [&](TObject* Sender, TUDBtnType Button) {
        EXPECT_EQ(Sender, arrows);
        heard.push_back(Button);
        positions.push_back(arrows->Position()); // already stepped when the event comes
    };
    form.Show();
    struct TCase {
        const char* Arrow;
        TUDBtnType Button;
        int32_t Position;
        const char* Text;
    };
    const std::vector<TCase> cases = {
        {"Up", TUDBtnType::btNext, 9, "9"},   {"Up", TUDBtnType::btNext, 12, "12"}, // held at the maximum
        {"Up", TUDBtnType::btNext, 12, "12"}, {"Down", TUDBtnType::btPrev, 7, "7"},
        {"Down", TUDBtnType::btPrev, 2, "2"}, {"Down", TUDBtnType::btPrev, 0, "0"}, // held at the minimum
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        test::QtClick(cases[i].Arrow, TMouseButton::mbLeft, {-1, -1}, "Arrows");
        ASSERT_EQ(heard.size(), i + 1);
        EXPECT_EQ(heard[i], cases[i].Button);
        EXPECT_EQ(positions[i], cases[i].Position);
        EXPECT_EQ(edit->Text(), cases[i].Text);
    }
    // A number typed in the edit is where the next step starts.
    edit->SetText("3");
    test::QtClick("Up", TMouseButton::mbLeft, {-1, -1}, "Arrows");
    EXPECT_EQ(arrows->Position(), 8);
    form.Hide();
}

TEST_F(UpDownClick, TheRotateDialogsArrowsTurnThePreview) {
    TRSBitmap source(60, 20, TRSPixelFormat::rs24RGB);
    source.Fill(255);
    TfrmRotate dlg(nullptr, &source);
    dlg.Show();
    test::QtClick("Up", TMouseButton::mbLeft, {-1, -1}, "Rotate Preview");
    EXPECT_EQ(dlg.Edit1->Text(), "91");
    TRSBitmap* shown = dlg.Preview->View()->RSBitmap();
    // The preview is the source turned by 91 degrees: about as tall as the source is wide.
    TRSBitmap expected;
    expected.Assign(&source);
    auto proc = TRastrumProc::CreateFromBitmap(&expected);
    proc->SetAutoUndo(false);
    proc->Rotate(91, TRSAntialiasMode::rsrBicubic, static_cast<TColor>(-1));
    EXPECT_EQ(shown->Width(), expected.Width());
    EXPECT_EQ(shown->Height(), expected.Height());
    EXPECT_GT(shown->Height(), 55);
    test::QtClick("Down", TMouseButton::mbLeft, {-1, -1}, "Rotate Preview");
    test::QtClick("Down", TMouseButton::mbLeft, {-1, -1}, "Rotate Preview");
    EXPECT_EQ(dlg.Edit1->Text(), "89");
    dlg.Hide();
}

} // namespace rs::updown_click_test
