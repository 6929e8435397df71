#pragma once
// What every part of the image view shares (TRSViewPart): a part is a public base of
// TRastrumView holding one concern's state and operations (rsviewlayerops.h, ...). It
// reaches the rest of the view through View(); TRastrumView is the only class derived from a
// part, so the cast is exact. Parts are neither copied nor made alone.

namespace rs {

class TRastrumView;

template <class TPart> class TRSViewPart {
  protected:
    TRSViewPart() = default;
    ~TRSViewPart() = default;
    TRSViewPart(const TRSViewPart&) = delete;
    TRSViewPart& operator=(const TRSViewPart&) = delete;
    // The view this part belongs to (used where TRastrumView is complete: the view's units).
    TRastrumView& View() { return static_cast<TRastrumView&>(static_cast<TPart&>(*this)); }
    const TRastrumView& View() const {
        return static_cast<const TRastrumView&>(static_cast<const TPart&>(*this));
    }
};

} // namespace rs
