#pragma once
// Test actions over test rows of the command registry, for the framework's tests: the rows count
// their runs and remember the target; an action per enable property reads its values from one
// table, as the families' actions do.
#include <cstdint>

#include "rastrumview.h"
#include "rscommands.h"
#include "rsxactions.h"
#include "rsxuserinteractions.h"

namespace rs::test_actions {

using enum TRSActionProperty;

// The test rows: "test.Count" counts its runs on views and is enabled while the view's Tag is
// not -1; "test.Edit" does the same on edit controls; "test.Check" is a toggle that is on while
// the view's Tag is 1.
inline int gRuns = 0;
inline TObject* gLastTarget = nullptr;

inline constexpr TRSInteractionTool kPdfTool{201};

inline void RegisterTestRows() {
    const auto count = [](TRSCommandContext& C) {
        ++gRuns;
        gLastTarget = C.Target;
        return true;
    };
    const auto notOff = [](const TRSCommandContext& C) {
        auto* c = dynamic_cast<TComponent*>(C.Target);
        return c != nullptr && c->Tag() != -1;
    };
    TRSCommand r;
    r.Name = "test.Count";
    r.CaptionWord = TMsgLanguageWords::RSMSG_PREVIEW;
    r.Enabled = notOff;
    r.Execute = count;
    Commands().Register(r);
    r.Name = "test.Edit";
    Commands().Register(r);
    r.Name = "test.Check";
    r.Style = TRSCommandStyle::rscmdCheck;
    r.Checked = [](const TRSCommandContext& C) {
        auto* c = dynamic_cast<TComponent*>(C.Target);
        return c != nullptr && c->Tag() == 1;
    };
    Commands().Register(r);
}

// One def per property (and none), as the families' tables write them.
// clang-format off
inline constexpr TRSActionDef kTestDefs[] = {
    {"TTestCount", "test.Count", TMsgLanguageWords::RSMSG_PREVIEW, TMsgLanguageWords::RSMSG_RESULT, true, 42, TRSActionType::rsaButton, {}, 0x4054},
    {"TTestImage", "test.Count", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 1, TRSActionType::rsaButton, {iapRequiresImage}, 0},
    {"TTestBaseImage", "test.Count", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 2, TRSActionType::rsaButton, {iapRequiresBaseImage}, 0},
    {"TTestSelection", "test.Count", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 3, TRSActionType::rsaButton, {iapRequiresSelection}, 0},
    {"TTestSelLayer", "test.Count", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 4, TRSActionType::rsaButton, {iapRequiresSelectedLayer}, 0},
    {"TTestPdfOnly", "test.Count", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 5, TRSActionType::rsaButton, {iapRequiresPdfViewer}, 0},
    {"TTestPdfToo", "test.Count", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 6, TRSActionType::rsaButton, {iapSupportsPdfViewer}, 0},
    {"TTestCheck", "test.Check", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 7, TRSActionType::rsaCheckbox, {}, 0},
    {"TTestEdit", "test.Edit", TMsgLanguageWords::RSMSG_SOURCE, rsNoMsgWord, false, 8, TRSActionType::rsaCheckbox, {}, 0},
};
// clang-format on

class TTestAction : public TRSTableViewAction {
  public:
    TTestAction(const char* ClassName, TComponent* AOwner = nullptr)
        : TRSTableViewAction(AOwner, FindActionDef(kTestDefs, ClassName)) {}
};

class TTestEditAction : public TBaseRSRichEditAction {
  public:
    explicit TTestEditAction(TComponent* AOwner = nullptr) : TBaseRSRichEditAction(AOwner) {
        ApplyDef(FindActionDef(kTestDefs, "TTestEdit"));
    }
};

inline void UnregisterTestRows() {
    for (const char* n : {"test.Count", "test.Edit", "test.Check"})
        Commands().Unregister(n);
}

} // namespace rs::test_actions
