#pragma once
// The tool button a toolbar made for a button ID (its layout entry's), or null.
#include <cstdint>

#include "rsxtoolbars.h"
#include "stdctrls.h"

namespace rs::test {

inline TToolButton* ToolbarButtonOf(const TCustomRastrumToolbar& Bar, int32_t ID) {
    for (size_t i = 0; i < Bar.Layout().size(); ++i)
        if (Bar.Layout()[i].ButtonID == ID)
            return dynamic_cast<TToolButton*>(Bar.LayoutControl(i));
    return nullptr;
}

} // namespace rs::test
