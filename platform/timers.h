#pragma once
// TTimer: calls OnTimer on the main thread every Interval milliseconds while Enabled (the
// event loop must run). A timer made disabled does nothing until enabled.
#include <cstdint>
#include <functional>
#include <memory>

#include "component.h"

namespace rs {

class TTimer : public TComponent {
  public:
    explicit TTimer(TComponent* AOwner = nullptr);
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool Value);
    // Milliseconds, at least 1; a running timer restarts with the new interval.
    int32_t Interval() const { return fInterval; }
    void SetInterval(int32_t Value);
    // Whether the timer is counting now (enabled with an event loop to run in).
    bool Active() const;

    std::function<void(TObject* Sender)> OnTimer;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
    bool fEnabled = true;
    int32_t fInterval = 1000;
    void Apply();
};

} // namespace rs
