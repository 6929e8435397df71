// The thumbnail view's load queue: the order of the requests, the deferred ones behind the
// others, and what painting still wants.
#include "rsmloadqueue.h"

#include <algorithm>

namespace rs {

namespace {
// Strips the deferral offset, so stored 1000000005 and 5 both mean entry 5. This holds as long as
// entry indexes stay below kDeferred.
int32_t RequestEntry(int32_t Value) {
    return Value >= TRSMLoadQueue::kDeferred ? Value - TRSMLoadQueue::kDeferred : Value;
}
} // namespace

// For [1000000004, 7] with SkipDeferred the result is 1. The fallback 0 is also returned for an
// empty queue, so the caller must rule that out first.
int32_t NextRequestPosition(const std::deque<int32_t>& Queue, bool SkipDeferred) {
    if (SkipDeferred)
        for (size_t p = 0; p < Queue.size(); ++p)
            if (Queue[p] < TRSMLoadQueue::kDeferred)
                return static_cast<int32_t>(p);
    return 0;
}

int32_t TRSMLoadQueue::Find(int32_t Index) const {
    for (size_t i = 0; i < fRequests.size(); ++i)
        if (RequestEntry(fRequests[i]) == Index)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TRSMLoadQueue::Entry(int32_t Position) const {
    if (Position < 0 || Position >= Count())
        return -1;
    return RequestEntry(fRequests[static_cast<size_t>(Position)]);
}

// A negative position passes through as "none given". The upper limit is the last request, not the
// end: with 3 requests, 9 becomes 2.
int32_t TRSMLoadQueue::Clamp(int32_t Position) const {
    if (Position < 0)
        return Position;
    return fRequests.empty() ? 0 : std::clamp(Position, 0, Count() - 1);
}

bool TRSMLoadQueue::Move(int32_t Index, int32_t Position, bool Large) {
    const int32_t p = Find(Index);
    if (p < 0)
        return false;
    // Clamped before the erase: with 3 requests the highest position is 2, which is still a valid
    // insertion point once only 2 remain.
    Position = Clamp(Position);
    if (Position >= 0) {
        const int32_t v = fRequests[static_cast<size_t>(p)];
        fRequests.erase(fRequests.begin() + p);
        // Large keeps the stored value with whatever mark it has; otherwise the mark is stripped
        // and the request stops waiting behind the others.
        fRequests.insert(fRequests.begin() + Position, Large ? v : RequestEntry(v));
    }
    return true;
}

// No search for an existing request is made here; Move returning false tells that the entry has
// none.
void TRSMLoadQueue::Add(int32_t Index, int32_t Position, bool Large) {
    Position = Clamp(Position);
    if (Position < 0)
        fRequests.push_back(Index + kDeferred);
    else
        fRequests.insert(fRequests.begin() + Position, Large ? Index + kDeferred : Index);
}

int32_t TRSMLoadQueue::Take() {
    // With DeproritizeLargeImages at 0 the head is taken even if it is marked deferred.
    const int32_t p = NextRequestPosition(fRequests, DeproritizeLargeImages > 0);
    const int32_t idx = RequestEntry(fRequests[static_cast<size_t>(p)]);
    fRequests.erase(fRequests.begin() + p);
    return idx;
}

void TRSMLoadQueue::Cancel(int32_t Index) {
    // An entry may be stored in either form, so both are looked for.
    for (int32_t v : {Index, Index + kDeferred})
        if (auto it = std::find(fRequests.begin(), fRequests.end(), v); it != fRequests.end())
            fRequests.erase(it);
    if (auto it = std::find(fLookAhead.begin(), fLookAhead.end(), Index); it != fLookAhead.end())
        fLookAhead.erase(it);
}

void TRSMLoadQueue::Prune() {
    if (MaintainInvisibleImages == -1)
        return;
    // Judged by the shown range and the look-ahead, so both must be up to date before this runs.
    std::erase_if(fRequests, [this](int32_t v) { return !Wanted(RequestEntry(v)); });
}

void TRSMLoadQueue::Shift(int32_t From, int32_t Delta) {
    // The mark is set aside for the comparison only: From 3 and Delta 1 turn 1000000003 into
    // 1000000004 and leave 1000000002 alone.
    const auto shift = [From, Delta](int32_t& v) {
        const int32_t base = v >= kDeferred ? kDeferred : 0;
        if (v - base >= From)
            v += Delta;
    };
    for (int32_t& v : fRequests)
        shift(v);
    for (int32_t& v : fLookAhead)
        shift(v);
}

void TRSMLoadQueue::Clear() {
    fLookAhead.clear();
    fRequests.clear();
}

bool TRSMLoadQueue::InLookAhead(int32_t Index) const {
    return std::find(fLookAhead.begin(), fLookAhead.end(), Index) != fLookAhead.end();
}

bool TRSMLoadQueue::Wanted(int32_t Index) const {
    return (Index >= fShownFirst && Index <= fShownLast) || InLookAhead(Index);
}

} // namespace rs
