/*
 * Keeps a process-wide registry of byte blocks keyed by name and type, and opens them as read-only
 * streams. Registering copies the caller's bytes into a shared entry; a lookup searches registered
 * entries before built-in ones, so a registered block hides a built-in one with the same key. An
 * open stream shares ownership of its entry, so replacing or unregistering affects only later
 * lookups. The registry lock guards both lists, while each entry's open count is atomic and
 * changes outside that lock.
 */
#include "rsresources.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "rsdefs.h"
#include "rsmessages.h"
#include "rsresources_p.h"
#include "sysutils.h"

namespace rs {

// ---------------------------------------------------------------------------
// Names

TRSResourceName::TRSResourceName(std::string Name) {
    // "#123": the number 123, as the system reads such names.
    if (Name.size() > 1 && Name.size() <= 6 && Name[0] == '#' &&
        std::all_of(Name.begin() + 1, Name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // The length limit leaves at most five digits, so stoi cannot overflow. "#013" gives 13;
        // "#70000" fails the range test below and stays a text.
        fId = std::stoi(Name.substr(1));
        if (fId >= 1 && fId <= 65535)
            return;
    }
    fId = 0;
    fName = std::move(Name);
}

bool TRSResourceName::SameAs(const TRSResourceName& Other) const {
    if (IsInt() != Other.IsInt())
        return false;
    return IsInt() ? fId == Other.fId : SameText(fName, Other.fName);
}

std::string TRSResourceName::ToString() const {
    return IsInt() ? "#" + std::to_string(fId) : fName;
}

namespace {

// An empty text counts as number 0, because IsInt only tests for an empty fName, so the range test
// refuses it.
bool ValidName(const TRSResourceName& N) {
    return N.IsInt() ? (N.Id() >= 1 && N.Id() <= 65535) : !N.Name().empty();
}

} // namespace

// ---------------------------------------------------------------------------
// Registry

struct TRSResourceStream::TEntry {
    TRSResourceName Name;
    TRSResourceName Type;
    std::vector<uint8_t> Owned; // registered bytes (empty for a built-in resource)
    // Points into Owned for a registered entry, or at the constant table for a built-in one; Owned
    // must not change once this is set.
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    std::atomic<int32_t> Open{0};

    TEntry(TRSResourceName AName, TRSResourceName AType) : Name(std::move(AName)), Type(std::move(AType)) {}
    bool Is(const TRSResourceName& N, const TRSResourceName& T) const {
        return Name.SameAs(N) && Type.SameAs(T);
    }
};

namespace {

using TEntry = TRSResourceStream::TEntry;

// The mutex is not recursive: code holding Lock must call FindLocked, not the public functions,
// which lock again.
struct TRegistry {
    std::mutex Lock;
    std::vector<std::shared_ptr<TEntry>> Registered;
    std::vector<std::shared_ptr<TEntry>> Builtin; // made on first use from the table
};

TRegistry& Registry() {
    static TRegistry r;
    return r;
}

// The entry that answers (Name, Type): a registered one first, then a built-in one.
// Registry().Lock must be held.
std::shared_ptr<TEntry> FindLocked(const TRSResourceName& Name, const TRSResourceName& Type) {
    TRegistry& r = Registry();
    for (const auto& e : r.Registered)
        if (e->Is(Name, Type))
            return e;
    if (r.Builtin.empty()) {
        for (const TRSBuiltinResource& b : BuiltinResources()) {
            auto e = std::make_shared<TEntry>(TRSResourceName(b.Id), TRSResourceName(b.Type));
            e->Data = b.Data;
            e->Size = b.Size;
            r.Builtin.push_back(std::move(e));
        }
    }
    for (const auto& e : r.Builtin)
        if (e->Is(Name, Type))
            return e;
    return nullptr;
}

} // namespace

void RegisterResource(const TRSResourceName& Name, const TRSResourceName& Type,
                      std::span<const uint8_t> Data) {
    if (!ValidName(Name) || !ValidName(Type))
        throw ERSException(SInvalidResourceId());
    // The entry is built and its bytes copied before the lock is taken, so a large block does not
    // hold up other threads.
    auto e = std::make_shared<TEntry>(Name, Type);
    e->Owned.assign(Data.begin(), Data.end());
    e->Data = e->Owned.data();
    e->Size = e->Owned.size();
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    for (auto& old : r.Registered) {
        if (old->Is(Name, Type)) {
            old = std::move(e); // open streams keep the old entry alive
            return;
        }
    }
    r.Registered.push_back(std::move(e));
}

bool UnregisterResource(const TRSResourceName& Name, const TRSResourceName& Type) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    const auto it = std::find_if(r.Registered.begin(), r.Registered.end(),
                                 [&](const auto& e) { return e->Is(Name, Type); });
    if (it == r.Registered.end())
        return false;
    r.Registered.erase(it);
    return true;
}

bool ResourceExists(const TRSResourceName& Name, const TRSResourceName& Type) {
    std::lock_guard<std::mutex> lock(Registry().Lock);
    return FindLocked(Name, Type) != nullptr;
}

std::unique_ptr<TRSResourceStream> OpenResource(const TRSResourceName& Name, const TRSResourceName& Type) {
    std::shared_ptr<TEntry> e;
    {
        std::lock_guard<std::mutex> lock(Registry().Lock);
        // The shared pointer keeps the entry alive after the lock is released, even if another
        // thread unregisters it before the stream exists.
        e = FindLocked(Name, Type);
    }
    if (!e)
        return nullptr;
    return std::unique_ptr<TRSResourceStream>(new TRSResourceStream(std::move(e)));
}

// Counts per entry, not per key: with two streams open, replacing the resource makes this return
// 0, since the new entry has none.
int32_t ResourceUseCount(const TRSResourceName& Name, const TRSResourceName& Type) {
    std::lock_guard<std::mutex> lock(Registry().Lock);
    const auto e = FindLocked(Name, Type);
    return e ? e->Open.load() : 0;
}

// ---------------------------------------------------------------------------
// Stream

TRSResourceStream::TRSResourceStream(std::shared_ptr<TEntry> Entry) : fEntry(std::move(Entry)) {
    ++fEntry->Open;
    // The bytes are only read: Write below refuses every write.
    SetPointer(const_cast<uint8_t*>(fEntry->Data), static_cast<int64_t>(fEntry->Size));
}

TRSResourceStream::~TRSResourceStream() {
    // fEntry is released only after this body, so the counter still exists here even when this
    // stream is the entry's last owner.
    --fEntry->Open;
}

int64_t TRSResourceStream::Write(const void*, int64_t) {
    return 0;
}

} // namespace rs
