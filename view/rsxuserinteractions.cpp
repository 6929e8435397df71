#include "rsxuserinteractions.h"

#include <array>

namespace rs {

// ---------------------------------------------------------------------------------------
// The base: every slot does nothing and answers false. What an interaction asks of its view
// (repaint, cursor, events) is the view's side (rastrumview_interaction.cpp).

bool TRSUserInteraction::MouseDownExclusive(TMouseButton, TShiftState, int32_t, int32_t) {
    return false;
}
void TRSUserInteraction::MouseDown(TMouseButton, TShiftState, int32_t, int32_t) {}
bool TRSUserInteraction::MouseMoveExclusive(TShiftState, int32_t, int32_t, bool) {
    return false;
}
void TRSUserInteraction::MouseMove(TShiftState, int32_t, int32_t, bool) {}
bool TRSUserInteraction::MouseUpExclusive(TMouseButton, TShiftState, int32_t, int32_t) {
    return false;
}
void TRSUserInteraction::MouseUp(TMouseButton, TShiftState, int32_t, int32_t) {}
void TRSUserInteraction::VirtualKey(uint32_t, uint32_t, bool) {}
bool TRSUserInteraction::DoubleClickExclusive(int32_t, int32_t) {
    return false;
}
bool TRSUserInteraction::PaintRectExclusive(const TRect&) {
    return false;
}
bool TRSUserInteraction::NeedLayerBox(int32_t) {
    return false;
}

void TRSUserInteraction::ImageChanged() {
    if (!fOwnChanges)
        Reset();
}

// ---------------------------------------------------------------------------------------
// The registry

namespace {

std::array<TRSUserInteractionFactory, TRSInteractionToolCount>& Factories() {
    static std::array<TRSUserInteractionFactory, TRSInteractionToolCount> f;
    return f;
}

} // namespace

void RegisterUserInteraction(TRSInteractionTool Tool, TRSUserInteractionFactory Factory) {
    Factories()[static_cast<size_t>(Tool)] = std::move(Factory);
}

bool UserInteractionRegistered(TRSInteractionTool Tool) {
    return static_cast<bool>(Factories()[static_cast<size_t>(Tool)]);
}

std::unique_ptr<TRSUserInteraction> CreateUserInteraction(TRSInteractionTool Tool, TRastrumView* View) {
    const TRSUserInteractionFactory& f = Factories()[static_cast<size_t>(Tool)];
    return f ? f(View) : nullptr;
}

const char* InteractionToolName(TRSInteractionTool Tool) {
    static constexpr std::array<const char*, TRSInteractionToolCount> kNames{
        "crop tool", "brush tool",          "retouch tool",      "clone tool",      "rotate tool",
        "fill tool", "layer creation tool", "layer points tool", "overlay buttons", "PDF viewer",
    };
    return kNames[static_cast<size_t>(Tool)];
}

} // namespace rs
