#pragma once
// TComponent: objects with an owner that frees them, and free notification to the
// components that reference them.
//
// Ownership: a component created with an owner is deleted by that owner (last created,
// first deleted) when the owner is destroyed; one without an owner belongs to whoever
// created it (hold it in a std::unique_ptr). Deleting an owned component directly is
// allowed: it leaves its owner's list first.
//
// Free notification: A.FreeNotification(B) links A and B both ways; when either is
// destroyed, the other's Notification(destroyed, opRemove) is called so that it can drop
// its pointer. Every owner also passes the opInsert and opRemove of its own components
// on to all of them. The links are removed by the destructor even when an overridden
// Notification does not call the inherited one.
//
// Destruction order: the C++ members of a derived class are gone when the TComponent
// destructor runs. A derived class whose owned components or notified components may use
// its members during their destruction calls BeforeDestruction() first in its destructor.
#include <cstdint>
#include <string>
#include <vector>

#include "sysutils.h"
#include "tset.h"

namespace rs {

// "A component named X already exists", "'X' is not a valid component name".
class EComponentError : public Exception {
    using Exception::Exception;
};

enum class TOperation : uint8_t { opInsert = 0, opRemove = 1 };

enum class TComponentStateItem : uint8_t {
    csLoading = 0,
    csReading = 1,
    csWriting = 2,
    csDestroying = 3,
    csDesigning = 4,
    csAncestor = 5,
    csUpdating = 6,
    csFixups = 7,
    csFreeNotification = 8,
    csInline = 9,
    csDesignInstance = 10,
};
using TComponentState = TSet<TComponentStateItem, 16>;

class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return fOwner; }
    int32_t ComponentCount() const { return static_cast<int32_t>(fComponents.size()); }
    // Raises EListError "List index out of bounds (<n>)" for a bad index.
    TComponent* Components(int32_t Index) const;
    // Position in the owner's list; -1 without an owner.
    int32_t ComponentIndex() const;

    const std::string& Name() const { return fName; }
    // Empty, or an identifier (letter or '_', then letters, digits, '_') unique among the
    // owner's components, compared without ASCII case.
    void SetName(const std::string& NewName);
    intptr_t Tag() const { return fTag; }
    void SetTag(intptr_t Value) { fTag = Value; }
    const TComponentState& ComponentState() const { return fComponentState; }

    // Takes ownership of AComponent (taking it from its previous owner).
    void InsertComponent(TComponent* AComponent);
    // Gives up ownership: AComponent then belongs to the caller.
    void RemoveComponent(TComponent* AComponent);
    // Deletes every owned component, last first.
    void DestroyComponents();
    // The owned component of that name (ASCII case ignored), or nullptr.
    TComponent* FindComponent(const std::string& AName) const;

    // Asks to be told (through AComponent's Notification) when this component is destroyed,
    // and the other way round.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Marks this component and everything it owns as being destroyed.
    void Destroying();
    bool IsDestroying() const { return fComponentState.Contains(TComponentStateItem::csDestroying); }

  protected:
    // Told about components inserted into or removed from the owner, and about destroyed
    // components this one asked FreeNotification for. The base version drops the link to
    // a removed component and passes the call on to the owned components.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Runs the first steps of destruction (free notifications, deleting the owned
    // components, leaving the owner) while the derived object is still whole. Idempotent.
    void BeforeDestruction();
    void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) const;

  private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void AddFreeLink(TComponent* AComponent);
    void RemoveFreeLink(TComponent* AComponent);

    TComponent* fOwner = nullptr;
    std::vector<TComponent*> fComponents;   // owned
    std::vector<TComponent*> fFreeNotifies; // not owned, linked both ways
    std::string fName;
    intptr_t fTag = 0;
    TComponentState fComponentState;
    bool fTornDown = false;
};

} // namespace rs
