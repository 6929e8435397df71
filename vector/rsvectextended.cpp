/*
 * Maps names to factories behind one mutex and makes extended objects from that table. Creation by
 * name stamps the name on the new object, and both cloning and the name lookup rest on that stamp.
 * Clearing the table leaves existing objects alive, but they cannot be cloned until their name is
 * registered again.
 */
#include "rsvectextended.h"

#include "graphics.h"
#include "rsgdiplus.h"
#include "rsstartup.h"
#include "rsutils_sys.h"

#include <mutex>
#include <utility>
#include <vector>

namespace rs {

namespace {
struct TRegistryEntry {
    std::string Name;
    TRSExtendedObjectFactory Factory;
};
std::mutex gRegistryLock;
std::vector<TRegistryEntry>& Registry() {
    static std::vector<TRegistryEntry> R;
    return R;
}
} // namespace

TRSExtendedObject::TRSExtendedObject() = default;
TRSExtendedObject::~TRSExtendedObject() = default;

std::unique_ptr<TRSExtendedObject> TRSExtendedObject::Clone() const {
    auto C = CreateExtendedObjectByName(fClassName);
    if (!C)
        return nullptr;
    // Set before Initialize, so that an override can already use the parent.
    C->SetParent(fParent);
    C->Initialize();
    return C;
}

bool RegisterExtendedObjectClass(const std::string& Name, TRSExtendedObjectFactory Factory) {
    if (Name.empty() || !Factory)
        return false;
    std::lock_guard L(gRegistryLock);
    for (TRegistryEntry& E : Registry())
        if (E.Name == Name) {
            // Replacing in place keeps names unique, so the first match in a lookup is the only
            // one.
            E.Factory = std::move(Factory);
            return true;
        }
    Registry().push_back({Name, std::move(Factory)});
    return true;
}

std::unique_ptr<TRSExtendedObject> CreateExtendedObjectByName(const std::string& Name) {
    TRSExtendedObjectFactory F;
    {
        // The lock covers just the copy; the factory runs after its release and may itself use the
        // registry without a deadlock.
        std::lock_guard L(gRegistryLock);
        for (const TRegistryEntry& E : Registry())
            if (E.Name == Name) {
                F = E.Factory;
                break;
            }
    }
    if (!F)
        return nullptr;
    auto O = F();
    if (O)
        O->fClassName = Name;
    return O;
}

std::string GetExtendedObjectClassName(const TRSExtendedObject& Instance) {
    std::lock_guard L(gRegistryLock);
    for (const TRegistryEntry& E : Registry())
        if (E.Name == Instance.ClassName())
            return E.Name;
    return {};
}

void CreateExtendedObjectRegistry() {
    std::lock_guard L(gRegistryLock);
    Registry().clear();
}

void FreeExtendedObjectRegistry() {
    std::lock_guard L(gRegistryLock);
    Registry().clear();
    Registry().shrink_to_fit();
}

} // namespace rs
