/*
 * Keeps two process-wide singletons behind function-local statics, each with its own mutex: a
 * table that gives names numeric format ids, and a slot that picks the clipboard in use. The
 * in-memory clipboard guards its open flag, owner, entries and change counter with a third mutex,
 * taken afresh in each call. Callers open it, clear or exchange data, then close it; the open
 * state spans those calls, while the mutex covers just one of them.
 */
#include "clipboard.h"

#include <algorithm>
#include <unordered_map>

namespace rs {

namespace {

// Bytes outside A to Z pass through unchanged, so UTF-8 names survive and the result does not
// depend on the locale.
std::string FoldAsciiCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Registered format names; the id of names[i] is CF_FIRSTREGISTERED + i.
struct FormatRegistry {
    // Guards both containers, which must grow together: an id is found through the map and turned
    // back into a name by its index in the vector.
    std::mutex lock;
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> ids; // by case-folded name
};

FormatRegistry& Registry() {
    static FormatRegistry registry;
    return registry;
}

struct ServiceSlot {
    std::mutex lock;
    TMemoryClipboard builtin;
    std::unique_ptr<TClipboard> installed;
};

ServiceSlot& Slot() {
    static ServiceSlot slot;
    return slot;
}

} // namespace

uint32_t RegisterClipboardFormat(const std::string& Name) {
    if (Name.empty())
        return 0;
    FormatRegistry& reg = Registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    std::string key = FoldAsciiCase(Name);
    auto it = reg.ids.find(key);
    if (it != reg.ids.end())
        return it->second;
    // The difference is 16383, so the test first refuses at 16384 names; the last one accepted, at
    // index 16383, gets 0xC000 + 16383 = 0xFFFF.
    if (reg.names.size() > CF_LASTREGISTERED - CF_FIRSTREGISTERED)
        return 0;
    // Taken before the push, while the size is still the index the new name will have.
    const uint32_t id = CF_FIRSTREGISTERED + static_cast<uint32_t>(reg.names.size());
    reg.names.push_back(Name);
    reg.ids.emplace(std::move(key), id);
    return id;
}

std::string GetClipboardFormatName(uint32_t Format) {
    if (Format < CF_FIRSTREGISTERED || Format > CF_LASTREGISTERED)
        return {};
    FormatRegistry& reg = Registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    // Cannot wrap below zero, because the range test above has already turned away smaller ids.
    const size_t i = Format - CF_FIRSTREGISTERED;
    return i < reg.names.size() ? reg.names[i] : std::string();
}

// ---------------------------------------------------------------------------
// TMemoryClipboard

bool TMemoryClipboard::Open(TClipboardOwner Owner) {
    std::lock_guard<std::mutex> guard(fLock);
    // No count is kept, so a second Open by the holder changes nothing and the first Close
    // releases the clipboard.
    if (fOpen)
        return fOwner == Owner;
    fOpen = true;
    fOwner = Owner;
    return true;
}

bool TMemoryClipboard::Close(TClipboardOwner Owner) {
    std::lock_guard<std::mutex> guard(fLock);
    if (!fOpen || fOwner != Owner)
        return false;
    fOpen = false;
    fOwner = nullptr;
    return true;
}

bool TMemoryClipboard::IsOpen() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fOpen;
}

bool TMemoryClipboard::Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    if (!fOpen)
        return false;
    fEntries.clear();
    ++fSequence;
    return true;
}

bool TMemoryClipboard::SetData(uint32_t Format, std::vector<uint8_t> Data) {
    std::lock_guard<std::mutex> guard(fLock);
    if (!fOpen || Format == 0)
        return false;
    auto it = std::find_if(fEntries.begin(), fEntries.end(),
                           [Format](const Entry& e) { return e.Format == Format; });
    // Overwriting in place keeps the entry's position and leaves at most one entry per format.
    if (it != fEntries.end())
        it->Data = std::move(Data);
    else
        fEntries.push_back(Entry{Format, std::move(Data)});
    // Counts writes, not differences: storing identical bytes also advances it.
    ++fSequence;
    return true;
}

bool TMemoryClipboard::GetData(uint32_t Format, std::vector<uint8_t>& Data) const {
    std::lock_guard<std::mutex> guard(fLock);
    if (!fOpen)
        return false;
    for (const Entry& e : fEntries)
        if (e.Format == Format) {
            Data = e.Data;
            return true;
        }
    return false;
}

bool TMemoryClipboard::HasFormat(uint32_t Format) const {
    std::lock_guard<std::mutex> guard(fLock);
    return std::any_of(fEntries.begin(), fEntries.end(),
                       [Format](const Entry& e) { return e.Format == Format; });
}

std::vector<uint32_t> TMemoryClipboard::Formats() const {
    std::lock_guard<std::mutex> guard(fLock);
    std::vector<uint32_t> result;
    if (!fOpen)
        return result;
    result.reserve(fEntries.size());
    for (const Entry& e : fEntries)
        result.push_back(e.Format);
    return result;
}

uint32_t TMemoryClipboard::SequenceNumber() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fSequence;
}

// ---------------------------------------------------------------------------
// The process's service

TClipboard& Clipboard() {
    ServiceSlot& slot = Slot();
    // Held only while choosing; the returned reference is used after the lock is gone, so a
    // replaced service must outlive its users.
    std::lock_guard<std::mutex> guard(slot.lock);
    if (slot.installed)
        return *slot.installed;
    return slot.builtin;
}

std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> Service) {
    ServiceSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    // After the swap the parameter holds the previous service, and its ownership passes to the
    // caller. The built-in clipboard is not touched and keeps its entries while another is
    // installed.
    std::swap(slot.installed, Service);
    return Service;
}

} // namespace rs
