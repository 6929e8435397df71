#pragma once
// The load queue (TRSMLoadQueue), a part of the thumbnail view: the entries waiting for a
// background loader in the order the loaders take them, the entries painting looks ahead
// to, and the entries the last paint showed; with the rules of which request goes first,
// which requests are still wanted and how the indexes follow an insertion or a removal.
//
// It holds entry indexes only: the view keeps the entries, the loaders and the lock under
// which every call here is made (the queue has no lock of its own).
#include <cstdint>
#include <deque>
#include <vector>

namespace rs {

// The queue position the loader starter takes next: the first request not waiting behind
// the others when SkipDeferred, else (or when all wait) the head.
int32_t NextRequestPosition(const std::deque<int32_t>& Queue, bool SkipDeferred);

class TRSMLoadQueue {
  public:
    // A request stored at Index + kDeferred waits behind every request that does not.
    static constexpr int32_t kDeferred = 1000000000;

    // ---- settings (the view's properties of the same names) ----
    // Entries after the screen that painting queues (behind everything else).
    int32_t LookAhead = 0;
    // How many entries beyond the screen and the look-ahead keep their pixels; -1 keeps
    // every request and every entry's pixels.
    int32_t MaintainInvisibleImages = 15;
    // Files larger than this many bytes (0: off) wait behind every other request.
    int64_t DeproritizeLargeImages = 0;

    // ---- requests ----
    int32_t Count() const { return static_cast<int32_t>(fRequests.size()); }
    bool Empty() const { return fRequests.empty(); }
    // The position of Index's request, or -1.
    int32_t Find(int32_t Index) const;
    // The entry of the request at Position (-1 outside the queue).
    int32_t Entry(int32_t Position) const;
    // Whether a file of FileSize bytes waits behind the others.
    bool IsLarge(int64_t FileSize) const {
        return DeproritizeLargeImages > 0 && FileSize > DeproritizeLargeImages;
    }
    // A request of Index already queued moves to Position (clamped into the queue; -1
    // leaves it where it is), waiting behind the others only when Large; false when Index
    // has no request.
    bool Move(int32_t Index, int32_t Position, bool Large);
    // Queues Index at Position (clamped into the queue), behind the others when Large; with
    // Position -1 at the end, behind the others.
    void Add(int32_t Index, int32_t Position, bool Large);
    // The next request to start, taken out of the queue (the first not waiting behind the
    // others while large files wait; else the head). The queue must not be empty.
    int32_t Take();
    // Index's request and look-ahead place go.
    void Cancel(int32_t Index);
    // Requests no paint wants any more go (unless MaintainInvisibleImages is -1).
    void Prune();
    // Entries from From on moved by Delta (an insertion or a removal).
    void Shift(int32_t From, int32_t Delta);
    // Every request and the look-ahead go.
    void Clear();

    // ---- what painting wants ----
    // The entries the last paint showed (First > Last: none).
    void SetShown(int32_t First, int32_t Last) {
        fShownFirst = First;
        fShownLast = Last;
    }
    void ClearLookAhead() { fLookAhead.clear(); }
    void AddLookAhead(int32_t Index) { fLookAhead.push_back(Index); }
    bool InLookAhead(int32_t Index) const;
    // Shown by the last paint or ahead of it.
    bool Wanted(int32_t Index) const;

  private:
    int32_t Clamp(int32_t Position) const;
    std::deque<int32_t> fRequests;
    std::vector<int32_t> fLookAhead;
    int32_t fShownFirst = -1, fShownLast = -1;
};

} // namespace rs
