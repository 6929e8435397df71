/*
 * Keeps a tree of owned objects and a web of two-way links between objects that refer to each
 * other, and tears both down in a fixed order. Insertion and removal run through the owner, whose
 * Notification passes the news down its subtree. Destruction first marks the subtree, then tells
 * linked objects, deletes owned ones and last leaves the owner. Both lists hold plain pointers, so
 * an object has to leave them before its memory goes.
 */
#include "component.h"

#include <algorithm>

#include "lists.h"
#include "rtlconsts.h"

namespace rs {

namespace {

// Folds A to Z by adding 32, so 'B' (66) meets 'b' (98); other bytes, such as those of UTF-8 text
// beyond ASCII, must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool IsValidIdent(const std::string& s) {
    if (s.empty())
        return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(s[0]))
        return false;
    for (char c : s)
        if (!alpha(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

void EraseOne(std::vector<TComponent*>& v, TComponent* c) {
    auto it = std::find(v.begin(), v.end(), c);
    if (it != v.end())
        v.erase(it);
}

} // namespace

// The name is still empty here, so the owner's duplicate check cannot fail. The owner's
// Notification sees the new object before its derived part is built.
TComponent::TComponent(TComponent* AOwner) {
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    BeforeDestruction();
}

void TComponent::BeforeDestruction() {
    // A derived destructor may already have run these steps; the flag makes the later call from
    // ~TComponent do nothing.
    if (fTornDown)
        return;
    fTornDown = true;
    Destroying();
    // Tell every linked component, one at a time: a receiver may destroy other components,
    // which then leave this list themselves.
    while (!fFreeNotifies.empty()) {
        // Both ends of the link are cut before the call, so neither list still names the other
        // while the receiver's code runs.
        TComponent* other = fFreeNotifies.back();
        fFreeNotifies.pop_back();
        EraseOne(other->fFreeNotifies, this);
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (fOwner)
        fOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
    if (IsDestroying())
        return;
    fComponentState.Include(TComponentStateItem::csDestroying);
    for (TComponent* c : fComponents)
        c->Destroying();
}

TComponent* TComponent::Components(int32_t Index) const {
    if (Index < 0 || Index >= ComponentCount())
        ListIndexError(Index);
    return fComponents[static_cast<size_t>(Index)];
}

int32_t TComponent::ComponentIndex() const {
    if (!fOwner)
        return -1;
    auto& v = fOwner->fComponents;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int32_t>(it - v.begin());
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName,
                                const std::string& NewName) const {
    // A change of case alone, such as edit1 to Edit1, is let through without a search.
    if (NewName.empty() || SameTextAscii(CurName, NewName))
        return;
    for (TComponent* c : fComponents)
        if (c != AComponent && SameTextAscii(c->fName, NewName))
            throw EComponentError(SDuplicateName(NewName));
}

void TComponent::SetName(const std::string& NewName) {
    if (fName == NewName)
        return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError(SInvalidName(NewName));
    if (fOwner)
        fOwner->ValidateRename(this, fName, NewName);
    fName = NewName;
}

void TComponent::Insert(TComponent* AComponent) {
    fComponents.push_back(AComponent);
    AComponent->fOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
    EraseOne(fComponents, AComponent);
    AComponent->fOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent)
        return;
    // Ownership may not form a cycle.
    for (TComponent* o = this; o; o = o->fOwner)
        if (o == AComponent)
            throw EComponentError(SOwnerLoop());
    if (AComponent->fOwner == this)
        return;
    // Checked before the old owner lets go, so a duplicate name throws with ownership unchanged.
    // The empty current name makes the check run in full for a component that has a name.
    ValidateRename(AComponent, std::string(), AComponent->fName);
    if (AComponent->fOwner)
        AComponent->fOwner->RemoveComponent(AComponent);
    Insert(AComponent);
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->fOwner != this)
        return;
    Notification(AComponent, TOperation::opRemove);
    Remove(AComponent);
}

void TComponent::DestroyComponents() {
    Destroying();
    fComponentState.Include(TComponentStateItem::csDestroying);
    while (!fComponents.empty()) {
        TComponent* c = fComponents.back();
        // Taken out first, so the child's destructor finds no owner and does not call
        // RemoveComponent on this one. Siblings therefore hear of the deletion only through free
        // links.
        Remove(c);
        delete c;
    }
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    if (AName.empty())
        return nullptr;
    for (TComponent* c : fComponents)
        if (SameTextAscii(c->fName, AName))
            return c;
    return nullptr;
}

void TComponent::AddFreeLink(TComponent* AComponent) {
    if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), AComponent) == fFreeNotifies.end())
        fFreeNotifies.push_back(AComponent);
}

void TComponent::RemoveFreeLink(TComponent* AComponent) {
    EraseOne(fFreeNotifies, AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this)
        return;
    // Linked even when both have the same owner: the owner's notice would be lost if one
    // of them later moved to another owner.
    AddFreeLink(AComponent);
    AComponent->AddFreeLink(this);
    fComponentState.Include(TComponentStateItem::csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent)
        return;
    RemoveFreeLink(AComponent);
    AComponent->RemoveFreeLink(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == TOperation::opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Pass on to the owned components; the list may shrink while they are told.
    for (size_t i = fComponents.size(); i-- > 0;) {
        // If the list shrinks from 5 to 2 while entry 4 is told, i comes round as 3 and is pulled
        // back to 1, the last entry left.
        if (i >= fComponents.size()) {
            if (fComponents.empty())
                break;
            i = fComponents.size() - 1;
        }
        fComponents[i]->Notification(AComponent, Operation);
    }
}

} // namespace rs
