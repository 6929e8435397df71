/*
 * Holds the do-nothing defaults that tools override, and one program-wide list that pairs each
 * tool key with its kind and its factory. The two halves are registered by separate calls in
 * either order; whichever comes first creates the entry and fixes its place in the list. Lookups
 * scan the list and hand out pointers into it, so a kind pointer must not be kept across a later
 * registration or removal. Nothing here locks, so all calls belong on one thread.
 */
#include "rsxuserinteractions.h"

#include <algorithm>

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
    // Reset is virtual, so the derived tool's version runs. While fOwnChanges is set, the tool
    // keeps its state through the notice.
    if (!fOwnChanges)
        Reset();
}

// ---------------------------------------------------------------------------------------
// The registry

namespace {

struct TToolEntry {
    TRSInteractionToolKind Kind;
    TRSUserInteractionFactory Factory;
    // False while only a factory is registered: Kind then holds nothing but the key, and the kind
    // lookups pass over the entry.
    bool HasKind = false;
};

// Built on the first call, so a tool may register during static initialization without depending
// on the order of source files.
std::vector<TToolEntry>& Entries() {
    static std::vector<TToolEntry> e;
    return e;
}

TToolEntry* EntryOf(TRSInteractionTool Tool) {
    for (TToolEntry& e : Entries())
        if (e.Kind.Tool == Tool)
            return &e;
    return nullptr;
}

// Appends only when the key is absent, which keeps keys unique. The reference holds until the list
// next grows or shrinks.
TToolEntry& MakeEntry(TRSInteractionTool Tool) {
    if (TToolEntry* e = EntryOf(Tool))
        return *e;
    Entries().push_back({});
    Entries().back().Kind.Tool = Tool;
    return Entries().back();
}

} // namespace

void RegisterInteractionToolKind(TRSInteractionToolKind Kind) {
    // Replacing a kind keeps the entry's position and its factory. The key is read here, before
    // Kind is moved from.
    TToolEntry& e = MakeEntry(Kind.Tool);
    e.Kind = std::move(Kind);
    e.HasKind = true;
}

void UnregisterInteractionToolKind(TRSInteractionTool Tool) {
    auto& v = Entries();
    v.erase(std::remove_if(v.begin(), v.end(), [Tool](const TToolEntry& e) { return e.Kind.Tool == Tool; }),
            v.end());
}

const TRSInteractionToolKind* FindInteractionToolKind(TRSInteractionTool Tool) {
    const TToolEntry* e = EntryOf(Tool);
    return e && e->HasKind ? &e->Kind : nullptr;
}

// Where two kinds claim the same item, the one earlier in the list wins.
const TRSInteractionToolKind* InteractionToolKindOf(TRSMouseInteractItems Item) {
    for (const TToolEntry& e : Entries())
        if (e.HasKind && e.Kind.Items.Contains(Item))
            return &e.Kind;
    return nullptr;
}

const TRSInteractionToolKind* InteractionToolKindOf(TRSMouseInteractLayerItems Item) {
    for (const TToolEntry& e : Entries())
        if (e.HasKind && e.Kind.LayerItems.Contains(Item))
            return &e.Kind;
    return nullptr;
}

std::vector<const TRSInteractionToolKind*> InteractionToolKinds() {
    std::vector<const TRSInteractionToolKind*> v;
    for (const TToolEntry& e : Entries())
        if (e.HasKind)
            v.push_back(&e.Kind);
    return v;
}

void RegisterUserInteraction(TRSInteractionTool Tool, TRSUserInteractionFactory Factory) {
    // Removing a factory that was never there must not leave an empty entry behind, which would
    // already fix the tool's place in the order.
    if (!Factory && !EntryOf(Tool))
        return;
    MakeEntry(Tool).Factory = std::move(Factory);
}

bool UserInteractionRegistered(TRSInteractionTool Tool) {
    const TToolEntry* e = EntryOf(Tool);
    return e && static_cast<bool>(e->Factory);
}

std::unique_ptr<TRSUserInteraction> CreateUserInteraction(TRSInteractionTool Tool, TRastrumView* View) {
    const TToolEntry* e = EntryOf(Tool);
    // Calling an empty std::function would throw, so a tool with only a kind yields null here.
    return e && e->Factory ? e->Factory(View) : nullptr;
}

std::string InteractionToolName(TRSInteractionTool Tool) {
    const TRSInteractionToolKind* k = FindInteractionToolKind(Tool);
    return k && !k->Name.empty() ? k->Name : std::string("tool");
}

} // namespace rs
