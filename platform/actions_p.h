#pragma once
// Private to platform/*.cpp: the Qt side of an action (menus and bars of the platform show an
// action through its QAction).
#include <QAction>
#include <QKeySequence>
#include <memory>

#include "actions.h"

namespace rs {

struct TAction::TImpl {
    std::unique_ptr<QAction> Action;
};

// The action's QAction (never null while the action lives).
inline QAction* ActionHandle(const TAction& A) {
    return A.Impl().Action.get();
}

QKeySequence ShortCutToQKeySequence(TShortCut ShortCut);
TShortCut QKeySequenceToShortCut(const QKeySequence& Sequence);

} // namespace rs
