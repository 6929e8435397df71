#pragma once
// The components an image view makes on first use (TRSViewComponents): its I/O component
// (loading, saving, printing, acquiring, the image's parameters) and its processing component.
// A part the view holds in its parts' holder; the view keeps its names (IO, Proc, HasIO) as
// one-line forwards.
//
// The part owns them and decides when they are made and freed; its host (IRSViewComponentsHost:
// the image view) makes each one for the view, attached to it and with the view's events.
#include <memory>

namespace rs {

class TComponent;
class TRastrumIO;

class IRSViewComponentsHost {
  public:
    virtual ~IRSViewComponentsHost() = default;
    // A new I/O component for the view; then, once the part keeps it (so that what attaching
    // asks of the view finds it), attached to the view with its progress and end of work
    // passed on to the view's handlers.
    virtual std::unique_ptr<TRastrumIO> MakeIO() = 0;
    virtual void AttachIO(TRastrumIO& IO) = 0;
    // A new processing component for the view; raises ERSException when none is installed.
    virtual std::unique_ptr<TComponent> MakeProc() = 0;
};

class TRSViewComponents {
  public:
    explicit TRSViewComponents(IRSViewComponentsHost& Host);
    ~TRSViewComponents();
    TRSViewComponents(const TRSViewComponents&) = delete;
    TRSViewComponents& operator=(const TRSViewComponents&) = delete;

    // Each made on its first call and kept; a refused making keeps nothing, so the next call
    // asks the host again.
    TRastrumIO& IO();
    TComponent& Proc();
    // The components made so far (null before their first call).
    TRastrumIO* MadeIO() const { return fIO.get(); }
    TComponent* MadeProc() const { return fProc.get(); }
    // Both freed (the view goes), the I/O component first; a later call makes them again.
    void Release();

  private:
    IRSViewComponentsHost& fHost;
    std::unique_ptr<TRastrumIO> fIO;
    std::unique_ptr<TComponent> fProc;
};

} // namespace rs
