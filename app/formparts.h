#pragma once
// Building the painter's small dialogs in code: a control made, named, put into its parent
// at a place, and a form sized and centred on its owner.
#include <cstdint>
#include <string>

#include "forms.h"

namespace rs {

template <class T>
T* PlaceControl(TComponent* Owner, TWinControl* Parent, const std::string& Name, int32_t Left, int32_t Top,
                int32_t Width, int32_t Height) {
    auto* c = new T(Owner);
    c->SetName(Name);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

// Client size Width x Height, centred on Owner (at 0, 0 without one).
inline void CentreOnOwner(TCustomForm& Form, const TControl* Owner, int32_t Width, int32_t Height) {
    if (Owner == nullptr)
        Form.SetBounds(0, 0, Width, Height);
    else
        Form.SetBounds(Owner->Left() + (Owner->Width() - Width) / 2,
                       Owner->Top() + (Owner->Height() - Height) / 2, Width, Height);
}

} // namespace rs
