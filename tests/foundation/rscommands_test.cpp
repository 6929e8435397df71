// The command registry: rows by name and category, replacement in place, the enable rule,
// and a parameter record reached through the row.
#include <gtest/gtest.h>

#include "rscommands.h"
#include "rsdefs.h"

namespace rs {
namespace rscommands_test {

#define RS_TESTRECORD_FIELDS(F)                                                                              \
    F(int32_t, Radius, FieldRange(1, 50), 3)                                                                 \
    F(double, Amount, kAnyValue, 0.5)                                                                        \
    F(bool, Grey, kAnyValue, false)

struct TTestRecord {
    RS_FIELD_DATA_TABLE(TTestRecord, RS_TESTRECORD_FIELDS)
};
// The same fields in a record of another kind.
struct TOtherRecord {
    RS_FIELD_DATA_TABLE(TOtherRecord, RS_TESTRECORD_FIELDS)
};

class TTarget : public TObject {
  public:
    int32_t Runs = 0;
    int32_t LastRadius = 0;
    bool Ready = true;
};

TRSCommand Row(const std::string& Name, const std::string& Category) {
    TRSCommand r;
    r.Name = Name;
    r.Caption = Name;
    r.Category = Category;
    r.Execute = [](TRSCommandContext& C) {
        if (auto* t = dynamic_cast<TTarget*>(C.Target))
            ++t->Runs;
        return true;
    };
    return r;
}

// The caption: the row's word in the current language when it names one (the first word of
// the catalogue included), its own text otherwise.
TEST(CommandRegistry, CaptionComesFromTheWordWhenTheRowNamesOne) {
    TRSCommand r = Row("t.P", "one");
    EXPECT_EQ(r.CaptionText(), "t.P");
    r.CaptionWord = TMsgLanguageWords::RSMSG_PREVIEW;
    EXPECT_EQ(r.CaptionText(), GetMsgWord(TMsgLanguageWords::RSMSG_PREVIEW));
    EXPECT_EQ(r.CaptionText(), "Preview");
}

TEST(CommandRegistry, RowsKeepTheirOrderAndAreReplacedInPlace) {
    TRSCommandRegistry reg;
    reg.Register(Row("t.A", "one"));
    reg.Register(Row("t.B", "two"));
    reg.Register(Row("t.C", "one"));
    TRSCommand again = Row("t.A", "two");
    again.Caption = "Again";
    reg.Register(again);
    ASSERT_EQ(reg.Count(), 3);
    EXPECT_EQ(reg.All()[0]->Caption, "Again"); // same place, new values
    ASSERT_EQ(reg.InCategory("two").size(), 2u);
    EXPECT_EQ(reg.InCategory("two")[0]->Name, "t.A");
    EXPECT_EQ(reg.InCategory("two")[1]->Name, "t.B");
    EXPECT_EQ(reg.InCategory("one").size(), 1u);
    EXPECT_EQ(reg.WithPrefix("t.").size(), 3u);
    EXPECT_EQ(reg.Find("t.Z"), nullptr);
    EXPECT_EQ(reg.Find("t.A"), reg.All()[0]);
    EXPECT_TRUE(reg.Unregister("t.B"));
    EXPECT_FALSE(reg.Unregister("t.B"));
    EXPECT_EQ(reg.Count(), 2);
    // Found by name until removed; registered again, it comes last.
    EXPECT_EQ(reg.Find("t.B"), nullptr);
    EXPECT_EQ(reg.Find("t.C")->Name, "t.C");
    reg.Register(Row("t.B", "two"));
    EXPECT_EQ(reg.Find("t.B"), reg.All()[2]);
    EXPECT_THROW(reg.Register(TRSCommand{}), ERSException);
}

TEST(CommandRegistry, TheEnableRuleDecidesWhetherARowRuns) {
    TRSCommand r = Row("test.Guarded", "test");
    r.Enabled = [](const TRSCommandContext& C) {
        auto* t = dynamic_cast<TTarget*>(C.Target);
        return t && t->Ready;
    };
    Commands().Register(r);
    TTarget t;
    EXPECT_TRUE(RunCommand("test.Guarded", {&t}));
    t.Ready = false;
    EXPECT_FALSE(RunCommand("test.Guarded", {&t}));
    EXPECT_FALSE(RunCommand("test.Guarded", {nullptr}));
    EXPECT_EQ(t.Runs, 1);
    // A row without an action is listed and never runs.
    TRSCommand listed;
    listed.Name = "test.Listed";
    Commands().Register(listed);
    EXPECT_FALSE(CommandEnabled(*Commands().Find("test.Listed"), {&t}));
    EXPECT_FALSE(RunCommand("test.Listed", {&t}));
    EXPECT_THROW(RunCommand("test.Missing", {&t}), ERSException);
    Commands().Unregister("test.Guarded");
    Commands().Unregister("test.Listed");
}

TEST(CommandRegistry, ARowWithAParameterRecordRunsWithDefaultsOrTheGivenValues) {
    TRSCommand r = Row("test.Record", "test");
    r.MakeParams = &MakeCommandParams<TTestRecord>;
    r.Execute = [](TRSCommandContext& C) {
        auto* t = dynamic_cast<TTarget*>(C.Target);
        auto* p = dynamic_cast<TRSCommandParamsOf<TTestRecord>*>(C.Params);
        EXPECT_NE(p, nullptr);
        if (p)
            t->LastRadius = p->Record.Radius;
        return p != nullptr;
    };
    TRSCommandRegistry reg;
    const TRSCommand& row = reg.Register(r);
    ASSERT_TRUE(row.HasParams());
    TTarget t;
    EXPECT_TRUE(RunCommand(row, {&t}));
    EXPECT_EQ(t.LastRadius, 3);

    // The record by its field names, as a dialog or a script fills it.
    std::unique_ptr<TRSCommandParams> p = row.MakeParams();
    EXPECT_EQ(p->FieldNames(), (std::vector<std::string>{"Radius", "Amount", "Grey"}));
    EXPECT_TRUE(p->SetFieldText("Radius", "12"));
    EXPECT_TRUE(p->SetFieldText("radius", "13")); // names ignore case
    EXPECT_FALSE(p->SetFieldText("Radius", "many"));
    EXPECT_FALSE(p->SetFieldText("Nothing", "1"));
    EXPECT_TRUE(p->SetFieldText("Radius", "99")); // kept within the field's range
    EXPECT_EQ(p->FieldText("Radius"), "50");
    EXPECT_EQ(p->FieldText("Amount"), "0.5");
    std::unique_ptr<TRSCommandParams> copy = p->Clone();
    EXPECT_TRUE(RunCommand(row, {&t, copy.get()}));
    EXPECT_EQ(t.LastRadius, 50);
    p->Reset();
    EXPECT_EQ(p->FieldText("Radius"), "3");

    // A record of another kind is refused, not read as the defaults.
    TRSCommandParamsOf<TOtherRecord> other;
    t.LastRadius = 0;
    EXPECT_THROW(RunCommand(row, {&t, &other}), ERSException);
    EXPECT_EQ(t.LastRadius, 0);
}

// A row whose work failed answers false, as a row that could not run does.
TEST(CommandRegistry, AFailedRunAnswersFalse) {
    TRSCommand r = Row("test.Fails", "test");
    r.Execute = [](TRSCommandContext&) { return false; };
    TTarget t;
    EXPECT_FALSE(RunCommand(r, {&t}));
}

} // namespace rscommands_test
} // namespace rs
