#pragma once
// A vector view for the editing tests and the pointer actions they make through its handlers.
#include <memory>

#include "offscreen_view.h"
#include "rsvect.h"

namespace rs::test::vect {

// A 300 x 200 view whose client points are the pixels of its white 300 x 200 image.
template <class T = TRastrumVect> std::unique_ptr<T> MakeView() {
    auto v = TopLeftView<T>(300, 200);
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
    v->Update();
    return v;
}

inline void Press(TRastrumVect& v, TPoint P, TShiftState Mods = {}) {
    v.MouseDown(TMouseButton::mbLeft, Mods + TShiftState{TShiftStateItem::ssLeft}, P.X, P.Y);
}

inline void Release(TRastrumVect& v, TPoint P, TShiftState Mods = {}) {
    v.MouseUp(TMouseButton::mbLeft, Mods, P.X, P.Y);
}

inline void Click(TRastrumVect& v, TPoint P, TShiftState Mods = {}) {
    Press(v, P, Mods);
    Release(v, P, Mods);
}

inline void DoubleClick(TRastrumVect& v, TPoint P) {
    v.MouseDown(TMouseButton::mbLeft, TShiftState{TShiftStateItem::ssLeft, TShiftStateItem::ssDouble}, P.X,
                P.Y);
    v.MouseUp(TMouseButton::mbLeft, TShiftState{TShiftStateItem::ssDouble}, P.X, P.Y);
}

// A press, two moves (half way and to the end) and the release.
inline void Drag(TRastrumVect& v, TPoint From, TPoint To, TShiftState Mods = {}) {
    Press(v, From, Mods);
    v.MouseMove(Mods + TShiftState{TShiftStateItem::ssLeft}, (From.X + To.X) / 2, (From.Y + To.Y) / 2);
    v.MouseMove(Mods + TShiftState{TShiftStateItem::ssLeft}, To.X, To.Y);
    Release(v, To, Mods);
}

} // namespace rs::test::vect
