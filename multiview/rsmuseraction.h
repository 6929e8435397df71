#pragma once
// The user-action flag of the thumbnail view as its input parts see it: select and deselect
// events and view changes are raised only while a mouse, key, wheel or scroll-bar handler
// runs. A part marks its handler with TRSMUserStep; the view keeps the flag.
#include <cstdint>

namespace rs {

class IRSMUserActionHost {
  public:
    virtual ~IRSMUserActionHost() = default;
    // Sets the flag and returns what it was.
    virtual bool UserActionBegin() = 0;
    // Puts the flag back to Was; After >= 0 raises that after-event (a TRSAfterEvent).
    virtual void UserActionEnd(bool Was, int32_t After) = 0;
};

// The flag set for the life of the object, put back at its end (also by an exception).
class TRSMUserStep {
  public:
    explicit TRSMUserStep(IRSMUserActionHost& Host, int32_t After = -1)
        : fHost(Host), fWas(Host.UserActionBegin()), fAfter(After) {}
    ~TRSMUserStep() { fHost.UserActionEnd(fWas, fAfter); }
    TRSMUserStep(const TRSMUserStep&) = delete;
    TRSMUserStep& operator=(const TRSMUserStep&) = delete;

  private:
    IRSMUserActionHost& fHost;
    bool fWas;
    int32_t fAfter;
};

} // namespace rs
