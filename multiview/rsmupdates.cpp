// The thumbnail view's updates (rsmupdates.h): the paint and update locks and the update.
#include "rsmupdates.h"

#include <algorithm>

namespace rs {

// With no lock held the count stays at 0 and nothing is updated. If the update lock is still held,
// Update returns at once, so the release of that lock does the work.
int32_t TRSMUpdates::UnlockPaint() {
    if (fPaintLocks > 0 && --fPaintLocks == 0)
        Update(true, fHost.KeepCurrentVisible());
    return fPaintLocks;
}

int32_t TRSMUpdates::UnlockUpdate() {
    if (fUpdateLocks > 0 && --fUpdateLocks == 0)
        Update(true, fHost.KeepCurrentVisible());
    return fUpdateLocks;
}

// Reaching 0 here leaves the update to the caller: a later UnlockPaint finds no lock and does not
// update either.
int32_t TRSMUpdates::NPUnlockPaint() {
    if (fPaintLocks > 0)
        --fPaintLocks;
    return fPaintLocks;
}

void TRSMUpdates::Update(bool UpdateCache, bool RepositionSelection) {
    // A refused request is not queued; fUpdating also stops host calls made below from starting a
    // nested update.
    if (fPaintLocks > 0 || fUpdateLocks > 0 || fUpdating || !fHost.CanUpdate())
        return;
    {
        // The destructor clears the flag even when a host call throws, otherwise every later
        // update would be refused.
        struct TEnd {
            TRSMUpdates& U;
            ~TEnd() {
                U.fUpdating = false;
                U.fHost.UpdateEnded();
            }
        } end{*this};
        fUpdating = true;
        if (UpdateCache)
            fHost.ClearDisplayCopies();
        fHost.Arrange();
        for (int pass = 0; pass < 9; ++pass) {
            const TPoint client = fHost.ClientExtent();
            const TPoint limit = fHost.ViewLimit(), o = fHost.ViewOrigin();
            if (o.X > limit.X || o.Y > limit.Y)
                fHost.ClampView(TPoint{std::min(o.X, limit.X), std::min(o.Y, limit.Y)});
            try {
                if (fHost.UpdateScrollBars())
                    fHost.Arrange();
            } catch (...) {
                // The bars are a view of the state; a failure to set them loses nothing.
            }
            // Bars can shrink the client and so move the limit: 200 wide becoming 184 needs
            // another round, 184 staying 184 ends the loop.
            const TPoint now = fHost.ClientExtent();
            if (client.X == now.X && client.Y == now.Y)
                break;
        }
        fHost.Changed();
    }
    const int32_t current = fHost.CurrentEntry();
    TPoint at{};
    if (RepositionSelection && current >= 0 && current < fHost.EntryCount() &&
        fHost.EntryPlace(current, at)) {
        // Scroll so that the selected cell is inside the client.
        const TPoint cell = fHost.CellSize(), client = fHost.ClientExtent();
        const TPoint o = fHost.ViewOrigin();
        int32_t x = o.X, y = o.Y;
        // With x 100, a client 200 wide and a 50 wide cell at 280, the cell ends at 330, past 300,
        // so x becomes 130.
        if (at.X < x)
            x = at.X;
        else if (at.X + cell.X > x + client.X)
            x = at.X + cell.X - client.X;
        if (at.Y < y)
            y = at.Y;
        else if (at.Y + cell.Y > y + client.Y)
            y = at.Y + cell.Y - client.Y;
        fHost.SetView(TPoint{x, y});
    }
    if (const int32_t c = fHost.CurrentEntry(); c >= 0 && fHost.EntryFiltered(c)) {
        const int32_t n = fHost.EntryCount();
        int32_t i = -1;
        // Later entries are tried first, then earlier ones nearest first; i stays -1 when all are
        // hidden, which clears the selection.
        for (int32_t k = c + 1; k < n && i < 0; ++k)
            if (!fHost.EntryFiltered(k))
                i = k;
        for (int32_t k = c - 1; k >= 0 && i < 0; --k)
            if (!fHost.EntryFiltered(k))
                i = k;
        fHost.SelectInstead(i);
    }
    fHost.Invalidate();
}

} // namespace rs
