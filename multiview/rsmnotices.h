#pragma once
// The view's notices to the application (TRSMViewNotices behind IRSMViewNoticesHost), a part
// of the thumbnail view: when each of its public events fires and what follows it. Nothing is
// told while the view is being destroyed (a selection change asked then is allowed); the
// selection and view changes that only a user's action reports wait for one; an entry added
// is a change, and a change is a selection change (the animation and the attached image view
// follow it).
#include <cstdint>
#include <string>
#include <vector>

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
    // ---- the steps of the notices posted to the window's thread ----
    // The names of the files the loaders could not read, taken from their list.
    virtual std::vector<std::string> NoticesTakeUnreadable() = 0;
    // The last entry of file Name still without pixels removed; false when none was.
    virtual bool NoticesRemoveUnread(const std::string& Name) = 0;
    virtual void NoticesFillIcons() = 0;
    // Entry idx's cell repainted (its pixels arrived).
    virtual void NoticesCellLoaded(int32_t idx) = 0;
    virtual void NoticesUpdate() = 0;
    virtual void NoticesContinueDragging() = 0;
    virtual void NoticesPlayNext() = 0;
    virtual void NoticesCloseEditor(bool Store) = 0;
};

// The notices posted to the thumbnail view's window thread.
struct TRSMPostedNotice {
    static constexpr int32_t ContinueDragging = 8034;
    static constexpr int32_t CellLoaded = 8036;
    static constexpr int32_t RemoveUnreadable = 8037;
    static constexpr int32_t PlayNext = 8038;
    static constexpr int32_t CloseEditor = 8039;
    static constexpr int32_t IconWanted = 8040;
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
    // A notice posted to the window's thread (TRSMPostedNotice or the view's update; Param:
    // the cell loaded, or whether the editor stores its text), nothing while the view is
    // being destroyed: unreadable files' entries removed (the view updated when one was), the
    // icons wanted filled in, a loaded cell repainted, the view updated, a drag continued,
    // the next frame played, the editor closed.
    void Posted(int32_t Msg, int32_t Param);

  private:
    IRSMViewNoticesHost& H;
    TRSMViewEvents& fEvents;
    TObject* fSender;
};

} // namespace rs
