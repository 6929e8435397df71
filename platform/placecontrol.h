#pragma once
// Forms built in code: a control made, owned by Owner, named and put into Parent at a place.
#include <cstdint>
#include <string>

#include "controls.h"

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

} // namespace rs
