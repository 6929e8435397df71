#pragma once
// Building the painter's small dialogs in code: a control made, named, put into its parent
// at a place, and a form sized and centred on its owner.
#include <cstdint>
#include <string>

#include "forms.h"
#include "placecontrol.h"
#include "stdctrls.h"

namespace rs {

// PlaceControl (forms.h) makes a control of any kind.

inline TLabel* PlaceLabel(TComponent* Owner, TWinControl* Parent, const std::string& Name,
                          const std::string& Caption, int32_t Left, int32_t Top, int32_t Width,
                          int32_t Height) {
    auto* l = PlaceControl<TLabel>(Owner, Parent, Name, Left, Top, Width, Height);
    l->SetCaption(Caption);
    return l;
}

// A button; a Result other than mrNone closes the form with it.
inline TButton* PlaceButton(TComponent* Owner, TWinControl* Parent, const std::string& Name,
                            const std::string& Caption, int32_t Left, int32_t Top, int32_t Width,
                            int32_t Height, TModalResult Result = TModalResult::mrNone) {
    auto* b = PlaceControl<TButton>(Owner, Parent, Name, Left, Top, Width, Height);
    b->SetCaption(Caption);
    b->SetModalResult(static_cast<int32_t>(Result));
    return b;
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
