#pragma once
// The holder of an image view's hover toolbar (TRSViewHoverHolder): for which modes the view
// shows one, whether it shows now and in which mode, when it is made again, and the refresh
// the view posts to itself. A part the view holds in its parts' holder; the view keeps its
// public names (AutoToolbars, SetAutoToolbars, Toolbar, UpdateHoverToolbar,
// RequestToolbarRefresh) as one-line forwards (rastrumview_hovertoolbar.cpp).
//
// A toolbar let go of is hidden and kept until the next one is let go of or the holder goes:
// its own button may be running (a dialog it opened runs the events that let it go), and it
// must not be freed under that click. A toolbar kept so serves again when the mode and the
// layer state it was made for still hold.
//
// The holder asks its host (IRSViewHoverHost: the view) where the view's window stands, which
// mode applies, to make a toolbar and to post the refresh; it knows no view.
#include <memory>

#include "rsinteracttypes.h"
#include "rsviewhovertoolbar.h"

namespace rs {

// What the hover toolbar's holder asks of the view.
class IRSViewHoverHost {
  public:
    virtual ~IRSViewHoverHost() = default;
    // Where the view's window stands.
    struct TWindow {
        // The view is visible and enabled and some form of the program is active.
        bool Ready = false;
        // The view lies on a form that is visible, and that form is the program's main form.
        bool FormShown = false;
        bool OnMainForm = false;
        // The view has the focus; its parent is there and visible.
        bool Focused = false;
        bool ParentShown = false;
    };
    virtual TWindow HoverWindow() = 0;
    // The mode of Modes whose toolbar would show now; false when none applies (a press in
    // progress, an item outside the visible part).
    virtual bool HoverMode(const TRSViewModes& Modes, TRSViewMode& Mode) = 0;
    // A new toolbar for Mode, hidden (nullptr when none can be made).
    virtual std::unique_ptr<IRSViewHoverToolbar> MakeHoverToolbar(TRSViewMode Mode) = 0;
    // A toolbar was just shown: the view's window takes the activation back.
    virtual void ReclaimActivation() = 0;
    // Every pass ends here, whatever it did (the program's toolbars are asked to update).
    virtual void HoverPassEnded() = 0;
    // Posts the refresh notice to the view; false while the view is being destroyed.
    virtual bool PostHoverRefresh() = 0;
};

class TRSViewHoverHolder {
  public:
    explicit TRSViewHoverHolder(IRSViewHoverHost& Host) : fHost(Host) {}
    TRSViewHoverHolder(const TRSViewHoverHolder&) = delete;
    TRSViewHoverHolder& operator=(const TRSViewHoverHolder&) = delete;

    TRSViewModes Modes() const { return fModes; }
    // The modes set, and the toolbar brought up to date at once.
    void SetModes(const TRSViewModes& Value);
    // The toolbar, null while none is needed.
    IRSViewHoverToolbar* Toolbar() const { return fToolbar.get(); }
    // Decides whether the toolbar shows and in which mode: made, shown, made again for
    // another mode or layer state, hidden or let go of. A toolbar that cannot be made or
    // shown leaves things as they are.
    void Update();
    // Posts the refresh when a toolbar may show or shows (one at a time).
    void RequestRefresh();
    // The posted refresh arrived: the toolbar is brought up to date.
    void RefreshArrived();
    // Both toolbars go (the view they are attached to is still whole).
    void Release();

  private:
    void Retire();

    IRSViewHoverHost& fHost;
    TRSViewModes fModes;
    std::unique_ptr<IRSViewHoverToolbar> fToolbar;
    std::unique_ptr<IRSViewHoverToolbar> fRetired;
    bool fRefreshPosted = false;
};

} // namespace rs
