#pragma once
// A stand-in for an interaction tool that lives above the view: while it lives, the view may
// take the modes of that tool (the stand-in is the tool base, which does nothing).
#include <memory>

#include "rsviewtools_keys.h"
#include "rsxuserinteractions.h"

namespace rs::test {

class ScopedToolStandIn {
  public:
    explicit ScopedToolStandIn(TRSInteractionTool Tool) : fTool(Tool), fWas(UserInteractionRegistered(Tool)) {
        RegisterViewToolKinds(); // the modes each tool serves
        if (!fWas)
            RegisterUserInteraction(
                Tool, [](TRastrumView* View) { return std::make_unique<TRSUserInteraction>(View); });
    }
    ~ScopedToolStandIn() {
        if (!fWas)
            RegisterUserInteraction(fTool, nullptr);
    }
    ScopedToolStandIn(const ScopedToolStandIn&) = delete;
    ScopedToolStandIn& operator=(const ScopedToolStandIn&) = delete;

  private:
    TRSInteractionTool fTool;
    bool fWas;
};

} // namespace rs::test
