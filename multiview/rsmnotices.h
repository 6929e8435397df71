#pragma once
// The view's notices to the application (TRSMViewNotices behind IRSMViewNoticesHost), a part
// of the thumbnail view: when each of its public events fires and what follows it. Nothing is
// told while the view is being destroyed (a selection change asked then is allowed); the
// selection and view changes that only a user's action reports wait for one; an entry added
// is a change, and a change is a selection change (the animation and the attached image view
// follow it).
#include <cstdint>

namespace rs {

class TObject;
struct TRSMViewEvents;
enum class TRSAfterEvent : uint8_t;
enum class TRSIOViewNotice : uint8_t;

// What the notices ask of the view that holds them.
class IRSMViewNoticesHost {
  public:
    virtual ~IRSMViewNoticesHost() = default;
    // True while the view is being destroyed.
    virtual bool NoticesClosing() = 0;
    // True while a user's action (mouse, keys) is being handled.
    virtual bool NoticesUserAction() = 0;
    // Before the application hears of a selection change: the animation follows the view;
    // after it: the attached image view is to show the current entry.
    virtual void NoticesSelectionChanging() = 0;
    virtual void NoticesSelectionChanged() = 0;
    // A notice posted to the window's thread.
    virtual void NoticesPost(int32_t Msg) = 0;
};

class TRSMViewNotices {
  public:
    // The events fire with Sender (the view).
    TRSMViewNotices(IRSMViewNoticesHost& Host, TRSMViewEvents& Events, TObject* Sender)
        : H(Host), fEvents(Events), fSender(Sender) {}

    // The view scrolled (0), zoomed (1) or changed style (2) by a user's action.
    void ViewChange(int32_t Change);
    // Entry idx was added; then Changed.
    void ImageAdded(int32_t idx);
    // The entries changed; then SelectionChanged.
    void Changed();
    void SelectionChanged();
    // Whether the selection may move to NewIndex (-99: select all).
    bool SelectionChanging(int32_t NewIndex);
    // Entry idx was selected or deselected by a user's action.
    void ImageSelect(int32_t idx);
    void ImageDeselect(int32_t idx);
    // A mouse, key, paint or scroll message was handled.
    void AfterEvent(TRSAfterEvent Event);
    // A notice of an I/O component working on the view (any thread): an update is posted
    // to the window's thread.
    void IONotice(TRSIOViewNotice Notice);

  private:
    IRSMViewNoticesHost& H;
    TRSMViewEvents& fEvents;
    TObject* fSender;
};

} // namespace rs
