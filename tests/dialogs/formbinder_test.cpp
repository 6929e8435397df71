// A dialog page made from a description alone, for a record of three fields: the controls
// and their labels in rows, the ranges taken from the fields' limits, loading and storing
// through the fields (the limits apply to what the user sets), the change event, and the
// same through the real widgets of a shown window (offscreen).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formhost.h"
#include "rastrumprocops.h"
#include "rsedges.h"
#include "rsfieldrecord.h"
#include "rsformbinder.h"
#include "rsmsgwords.h"

namespace rs::formbinder_test {

enum class TTestBlurMode : uint8_t { Box = 0, Gauss = 1, Median = 2 };

#define RS_TEST_BLUR_FIELDS(F)                                                                               \
    F(int32_t, Radius, FieldRange(1, 50), 5)                                                                 \
    F(double, Amount, FieldRange(0.0, 2.0), 1.0)                                                             \
    F(TTestBlurMode, Mode, kAnyValue.Ordinals(3), TTestBlurMode::Gauss)

struct TTestBlurParams {
    RS_FIELD_DATA_TABLE(TTestBlurParams, RS_TEST_BLUR_FIELDS)
};

using IK = TRSFormItemKind;

// The whole page: which field, which control, which caption. No bounds, no names, no code.
std::vector<TRSFormItem> BlurPage() {
    return {
        {.Field = "Radius", .Kind = IK::fikTrackBar, .Caption = "Radius"},
        {.Field = "Amount", .Kind = IK::fikSpinEdit, .Caption = "Amount", .Scale = 100},
        {.Field = "Mode", .Kind = IK::fikComboBox, .Caption = "Mode", .Items = {"Box", "Gauss", "Median"}},
    };
}

struct TBlurDialog {
    TFormHost Host;
    TTestBlurParams Params;
    TRSFormPage Page;
    std::vector<std::pair<std::string, bool>> Heard; // field, changed
    TBlurDialog() : Page(Host, "Blur", TRSFieldRecord(Params), BlurPage()) {
        Host.Tabs.push_back(TFormTab{"Blur", "Blur", true});
        Host.PageBounds = TRect{0, 0, 300, 120};
        Host.ClientWidth = 300;
        Host.ClientHeight = 120;
        Page.OnChange = [this](const TRSFormItem& Item, bool Changed) {
            Heard.emplace_back(Item.Field, Changed);
        };
    }
};

TEST(FormBinder, ThePageBuildsLabelledControlsInRowsWithTheFieldsRanges) {
    TBlurDialog d;
    struct TExpected {
        const char* Name;
        TFormControlKind Kind;
        const char* Label;
        int32_t Min, Max;
    };
    const TExpected expected[] = {{"tbRadius", TFormControlKind::fckTrackBar, "Radius:", 1, 50},
                                  {"edAmount", TFormControlKind::fckSpinEdit, "Amount:", 0, 200},
                                  {"cbMode", TFormControlKind::fckComboBox, "Mode:", 0, 100}};
    ASSERT_EQ(d.Host.Controls.size(), 6u) << "a label and a control a field";
    for (int32_t row = 0; row < 3; ++row) {
        const TExpected& e = expected[row];
        SCOPED_TRACE(e.Name);
        const TFormControl& label = *d.Host.Controls[static_cast<size_t>(2 * row)];
        const TFormControl& c = *d.Host.Controls[static_cast<size_t>(2 * row + 1)];
        EXPECT_EQ(&c, &d.Page.Control(e.Name));
        EXPECT_EQ(c.Kind, e.Kind);
        EXPECT_EQ(c.Parent, "Blur");
        EXPECT_EQ(label.Kind, TFormControlKind::fckLabel);
        EXPECT_EQ(label.Caption, e.Label);
        // One row each, the label at the left and the control beside it.
        EXPECT_EQ(label.Bounds.Top, c.Bounds.Top);
        EXPECT_LT(label.Bounds.Right, c.Bounds.Left);
        EXPECT_EQ(c.Bounds.Top, 8 + row * 24);
        if (e.Kind != TFormControlKind::fckComboBox) {
            EXPECT_EQ(c.Min, e.Min);
            EXPECT_EQ(c.Max, e.Max);
        }
    }
    EXPECT_EQ(d.Page.Control("cbMode").Items, (std::vector<std::string>{"Box", "Gauss", "Median"}));
    EXPECT_EQ(d.Page.Fields(), (std::vector<std::string>{"Radius", "Amount", "Mode"}));
}

TEST(FormBinder, LoadAndStoreGoThroughTheFieldsAndTheirLimits) {
    TBlurDialog d;
    d.Params.Radius = 7;
    d.Params.Amount = 1.25;
    d.Params.Mode = TTestBlurMode::Median;
    d.Page.Load();
    EXPECT_EQ(d.Page.Control("tbRadius").Position, 7);
    EXPECT_EQ(d.Page.Control("edAmount").Position, 125);
    EXPECT_EQ(d.Page.Control("cbMode").ItemIndex, 2);
    EXPECT_FALSE(d.Page.Store()) << "storing what was loaded changes nothing";

    struct TCase {
        int32_t Radius, Amount, Mode;
        int32_t StoredRadius;
        double StoredAmount;
        TTestBlurMode StoredMode;
    };
    const TCase cases[] = {
        {12, 50, 0, 12, 0.5, TTestBlurMode::Box},
        {60, 250, 1, 50, 2.0, TTestBlurMode::Gauss}, // beyond the limits: held at them
        {0, 0, -1, 1, 0.0, TTestBlurMode::Gauss},    // no entry chosen: the mode stays
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Radius);
        d.Page.Control("tbRadius").Position = c.Radius;
        d.Page.Control("edAmount").Position = c.Amount;
        d.Page.Control("cbMode").ItemIndex = c.Mode;
        EXPECT_TRUE(d.Page.Store());
        EXPECT_EQ(d.Params.Radius, c.StoredRadius);
        EXPECT_DOUBLE_EQ(d.Params.Amount, c.StoredAmount);
        EXPECT_EQ(d.Params.Mode, c.StoredMode);
        // Loaded again, the controls show what the record holds.
        d.Page.Load();
        EXPECT_EQ(d.Page.Control("tbRadius").Position, c.StoredRadius);
    }
    EXPECT_TRUE(d.Heard.empty()) << "the page's own loading and storing raise no change event";
}

TEST(FormBinder, AFieldTheRecordLacksIsRefusedWhenThePageIsBuilt) {
    TFormHost host;
    TTestBlurParams params;
    std::vector<TRSFormItem> items = BlurPage();
    items[1].Field = "Amout";
    EXPECT_THROW(TRSFormPage(host, "Blur", TRSFieldRecord(params), std::move(items)), ERSException);
}

TEST(FormBinder, TheUsersChangesThroughTheWidgetsReachTheRecordAndRaiseTheEvent) {
    TBlurDialog d;
    d.Page.Load();
    bool ran = false;
    TFormHost::SetAutomation([&](TFormHost& h) {
        ran = true;
        h.UserSetPosition("tbRadius", 20);
        h.UserSetItemIndex("cbMode", 0);
        h.UserSetText("edAmount", "150"); // typed into the spin edit
        h.Close(TModalResult::mrOk);
    });
    EXPECT_EQ(d.Host.ShowModal(), TModalResult::mrOk);
    TFormHost::SetAutomation(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_EQ(d.Params.Radius, 20);
    EXPECT_EQ(d.Params.Mode, TTestBlurMode::Box);
    EXPECT_DOUBLE_EQ(d.Params.Amount, 1.5);
    // Each change was heard, in the user's order, as a change of its field (a widget may
    // report one change twice; the second time nothing changed).
    std::vector<std::string> changed;
    for (const auto& [field, didChange] : d.Heard)
        if (didChange)
            changed.push_back(field);
    EXPECT_EQ(changed, (std::vector<std::string>{"Radius", "Mode", "Amount"}));
}

// Numbers shown in general form with a number of digits, and spin edits of a field without
// limits held within the item's range: what the control shows is what is stored.
#define RS_TEST_SHEET_FIELDS(F)                                                                              \
    F(double, Margin, kAnyValue, 1.0)                                                                        \
    F(int32_t, Columns, kAnyValue, 4)

struct TTestSheetParams {
    RS_FIELD_DATA_TABLE(TTestSheetParams, RS_TEST_SHEET_FIELDS)
};

TEST(FormBinder, DigitsAndTheItemsRangeShapeWhatTheControlsShowAndStore) {
    struct TCase {
        double Margin;
        int32_t Digits;
        const char* Shown;
        double Stored; // after storing what was shown
        int32_t Columns, Position, StoredColumns;
    };
    const TCase cases[] = {
        {0.5, 4, "0.5", 0.5, 7, 7, 7},
        {1.0 / 3, 4, "0.3333", 0.3333, 1, 1, 1},                        // four significant digits
        {1.0 / 3, 15, "0.333333333333333", 0.333333333333333, 0, 1, 1}, // below the range
        {2.54, 0, "2.54", 2.54, 250, 100, 100},                         // the field's text; above the range
        {1234.5678, 4, "1235", 1235, -3, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Shown);
        TFormHost host;
        TTestSheetParams params;
        TRSFormItem margin{.Field = "Margin", .Kind = IK::fikEdit, .Caption = "Margin"};
        margin.Digits = c.Digits;
        TRSFormPage page(host, "", TRSFieldRecord(params),
                         {margin, {.Field = "Columns", .Kind = IK::fikSpinEdit, .Min = 1, .Max = 100}});
        params.Margin = c.Margin;
        params.Columns = c.Columns;
        page.Load();
        EXPECT_EQ(page.Control("edMargin").Text, c.Shown);
        EXPECT_EQ(page.Control("edColumns").Position, c.Position);
        EXPECT_EQ(page.Control("edColumns").Text, std::to_string(c.Position));
        page.Store();
        EXPECT_DOUBLE_EQ(params.Margin, c.Stored);
        EXPECT_EQ(params.Columns, c.StoredColumns);
    }
    // A position set beyond the range by the dialog's own code is stored as the control shows it.
    TFormHost host;
    TTestSheetParams params;
    TRSFormPage page(host, "", TRSFieldRecord(params),
                     {{.Field = "Columns", .Kind = IK::fikSpinEdit, .Min = 1, .Max = 100}});
    page.Control("edColumns").Position = 1000;
    page.Store();
    EXPECT_EQ(params.Columns, 100);
}

// Labels of no field and hints from message words: what a placed dialog needs beside its
// fields' controls; a placed colour button narrower than a swatch keeps its width.
TEST(FormBinder, LabelsHintsAndPlacedColourButtons) {
    using W = TMsgLanguageWords;
    TFormHost host;
    TTestSheetParams params;
    TRSFormItem margin = PlacedItem(IK::fikEdit, "Margin", "edtMargin", TRect{60, 0, 120, 22});
    margin.HintWord = static_cast<int32_t>(W::RSMSG_TOPMARGIN);
    TRSFormPage page(host, "", TRSFieldRecord(params),
                     {LabelItem("lblTop", TRect{0, 0, 50, 17}, "", static_cast<int32_t>(W::RSMSG_TOP)),
                      margin, LabelItem("lblX", TRect{0, 30, 10, 17}, "", -1, " x "),
                      PlacedItem(IK::fikColor, "", "btnSmall", TRect{0, 60, 22, 90}),
                      PlacedItem(IK::fikColor, "", "btnWide", TRect{0, 90, 130, 112})});
    EXPECT_EQ(page.Control("lblTop").Caption, GetMsgWord(W::RSMSG_TOP) + ":");
    EXPECT_EQ(page.Control("lblX").Caption, " x ");
    EXPECT_EQ(page.Control("edtMargin").Hint, GetMsgWord(W::RSMSG_TOPMARGIN));
    page.Control("edtMargin").Hint.clear();
    page.UpdateLanguage();
    EXPECT_EQ(page.Control("edtMargin").Hint, GetMsgWord(W::RSMSG_TOPMARGIN));
    EXPECT_EQ(page.Control("btnSmall").Bounds, (TRect{0, 60, 22, 82}));
    EXPECT_EQ(page.Control("btnWide").Bounds, (TRect{0, 90, 50, 112}));
}

// A page built before its record is known (a dialog's record arrives when it opens): unbound it
// loads and stores nothing; bound later it edits that record; a record of another type is refused.
TEST(FormBinder, APageBuiltUnboundEditsTheRecordItIsBoundToLater) {
    TFormHost host;
    TRSFormPage page(host, "", TRSFieldRecord(RecordTypeOf<TTestSheetParams>(), nullptr),
                     {{.Field = "Columns", .Kind = IK::fikEdit}});
    page.Control("edColumns").Text = "9";
    page.Load();
    EXPECT_EQ(page.Control("edColumns").Text, "9");
    EXPECT_FALSE(page.Store());
    TTestSheetParams first, second;
    TTestBlurParams other;
    EXPECT_THROW(page.SetRecord(TRSFieldRecord(other)), ERSException);
    for (TTestSheetParams* p : {&first, &second}) {
        p->Columns = p == &first ? 3 : 8;
        page.SetRecord(TRSFieldRecord(*p));
        page.Load();
        EXPECT_EQ(page.Control("edColumns").Text, p == &first ? "3" : "8");
        page.Control("edColumns").Text = "12";
        EXPECT_TRUE(page.Store());
        EXPECT_EQ(p->Columns, 12);
    }
}

// A list box whose entries the dialog puts in itself: the field is the place of the chosen
// entry among them, one beyond them (or none) shows no entry and is not stored.
TEST(FormBinder, AListOfTheDialogsOwnEntriesEditsThePlaceOfTheChosenOne) {
    TFormHost host;
    TTestBlurParams params;
    TRSFormPage page(host, "", TRSFieldRecord(params),
                     {{.Field = "Radius", .Kind = IK::fikListBox, .Name = "lbxRadius"}});
    TFormControl& list = page.Control("lbxRadius");
    EXPECT_EQ(list.Kind, TFormControlKind::fckListBox);
    list.Items = {"one", "two", "three", "four", "five", "six"};
    const struct { int32_t Radius, Shown; } cases[] = {{3, 3}, {5, 5}, {6, -1}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Radius);
        params.Radius = c.Radius;
        page.Load();
        EXPECT_EQ(list.ItemIndex, c.Shown);
    }
    list.ItemIndex = 4;
    EXPECT_TRUE(page.Store());
    EXPECT_EQ(params.Radius, 4);
    list.ItemIndex = -1;
    EXPECT_FALSE(page.Store()) << "no entry chosen: the field stays";
    EXPECT_EQ(params.Radius, 4);
}

// A page for an operation made from its row alone: the row's parameter record, the default
// description of its fields, and the user's edits stored into a record of the operation's
// own type.
TEST(FormBinder, AnOperationRowGivesAPageForItsParameters) {
    const TRSRecordType& type = *ProcOp(TRSProcOperation::WallisFilter).Params;
    const TRSRecordInstance made(type);
    TFormHost host;
    TRSFormPage page(host, "Wallis", made.Record(), DefaultItems(type));
    page.Load();
    const std::vector<std::string> fields = {"WinWidth", "WinHeight", "Mean",  "StDev",
                                             "InGain",   "Edge",      "Limit", "Thresholding"};
    EXPECT_EQ(page.Fields(), fields);
    EXPECT_EQ(page.Control("lblMean").Caption, "Mean:");
    EXPECT_EQ(page.Control("edMean").Text, "50");
    EXPECT_EQ(page.Control("edInGain").Text, "1");
    EXPECT_EQ(page.Control("chkThresholding").Caption, "Thresholding");
    page.Control("edMean").Text = "70";
    page.Control("edInGain").Text = "1,5"; // a decimal comma is read too
    page.Control("chkThresholding").Checked = true;
    EXPECT_TRUE(page.Store());
    const auto& wallis = *static_cast<const TRSWallisParams*>(made.Record().Object());
    EXPECT_EQ(wallis.Mean, 70);
    EXPECT_DOUBLE_EQ(wallis.InGain, 1.5);
    EXPECT_TRUE(wallis.Thresholding);
    EXPECT_TRUE(DefaultItems(*ProcOp(TRSProcOperation::Blur).Params).empty())
        << "an operation without parameters";
}

} // namespace rs::formbinder_test
