#pragma once
// A selection host for the tests of the thumbnail view's parts that ignores every notice: the
// entries in one column, none hidden, the selection never frozen nor shown. A test gives the
// entry count and overrides what its part relies on.
#include <cstdint>

#include "rsmselection.h"

namespace rs {

class TQuietSelectionHost : public IRSMSelectionHost {
  public:
    bool EntryHidden(int32_t) override { return false; }
    int32_t EntryRow(int32_t idx) override { return idx; }
    int32_t EntryCol(int32_t) override { return 0; }
    int32_t EntryAtGridPos(int32_t Row, int32_t) override { return Row; }
    bool SelectionFrozen() override { return false; }
    void BeforeSelectionStep() override {}
    bool SelectionShown() override { return false; }
    void RepaintEntry(int32_t) override {}
    void EntrySelected(int32_t) override {}
    void EntryDeselected(int32_t) override {}
    void CurrentLeaving(bool) override {}
    void CurrentUnselected(int32_t) override {}
    void CurrentChanged() override {}
    void SelectionRefresh(bool) override {}
    void SelectionChanged() override {}
};

} // namespace rs
