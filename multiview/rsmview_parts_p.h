#pragma once
// The thumbnail view's parts, their hosts and the rest of its state (TRSCustomMView::TParts),
// held in one private holder so the view's header names them by forward declarations only.
// The view's constructor makes the parts in the order written here (a host before its part),
// each with the holder already in place; they go in the reverse order, before the container.
// Private to the view's units (they include it through rsmview_p.h).
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rsgesturehandler.h"
#include "rsmaccess.h"
#include "rsmanimationpart.h"
#include "rsmattachedview.h"
#include "rsmbackbuffer.h"
#include "rsmcellcontrolsview.h"
#include "rsmcelllook.h"
#include "rsmcelltext.h"
#include "rsmcontextmenu.h"
#include "rsmdisplaycaches.h"
#include "rsmentrycontent.h"
#include "rsmentryedit.h"
#include "rsmentryloader.h"
#include "rsmentrytexts.h"
#include "rsmfilling.h"
#include "rsmgrid.h"
#include "rsmhints.h"
#include "rsmhover.h"
#include "rsmkeys.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloading.h"
#include "rsmloadqueue.h"
#include "rsmmouse.h"
#include "rsmnotices.h"
#include "rsmpaintpass.h"
#include "rsmpointer.h"
#include "rsmscrolling.h"
#include "rsmselection.h"
#include "rsmsnapshots.h"
#include "rsmstyling.h"
#include "rsmtextcolumns.h"
#include "rsmtexteditor.h"
#include "rsmupdates.h"
#include "rsmview.h"
#include "rsplaybackclock.h"
#include "rstexteditsession.h"

namespace rs {

struct TRSCustomMView::TParts {
    // The paint and update locks and the update (rsmupdates.h), and what they ask of the view
    // (rsmview.cpp): first made and last gone, as every part may lock and update.
    std::unique_ptr<TUpdatesHost> UpdatesHost;
    std::unique_ptr<TRSMUpdates> Updates;
    // The layout settings (rsmlayoutsettings.h): sizes, spacing, style, the text lines,
    // options, shadow, the filter and the store type.
    std::unique_ptr<TRSMLayoutSettings> Layout;
    // How the cells look (rsmcelllook.h) and what it asks of the view (rsmview.cpp).
    std::unique_ptr<IRSMCellLookHost> LookHost;
    std::unique_ptr<TRSMCellLook> Look;
    // Loader state: ThreadCS guards the queue, the look-ahead list, the pool and the
    // storing of loaded pixels.
    mutable std::recursive_mutex ThreadCS;
    // The requests, the look-ahead and what the last paint showed (rsmloadqueue.h).
    std::unique_ptr<TRSMLoadQueue> Queue;
    TRSTask ProgressTask = TRSTask::rstUnknown;
    std::vector<std::string> Unreadable; // under ThreadCS: to be removed
    std::vector<std::string> IconWanted; // under ThreadCS: placeholders awaiting their icon
    // What the loader pool (rsmloaderpool.h) asks of the view, the start of a load; the
    // loads (rsmloading.h: the requests, the pool over the queue and the lock above, made
    // when everything else exists, and the frame readers) and what they ask of the view
    // (rsmview_loader.cpp).
    std::unique_ptr<TPoolHost> PoolHost;
    std::unique_ptr<IRSMLoadingHost> LoadHost;
    std::unique_ptr<TRSMLoading> Loads;
    // Drawing: what the painting parts ask of the view (rsmview_paint.cpp) and the back
    // buffer the window paints through (rsmbackbuffer.h).
    std::unique_ptr<TPaintHost> PaintHost;
    std::unique_ptr<TRSMBackBuffer> Buffer;
    // The display copies, the disk cache and the icons of entries still loading
    // (rsmdisplaycaches.h); their lists are used under ThreadCS only.
    std::unique_ptr<TRSMDisplayCaches> Caches;
    // Reading one entry: a load a loader runs and its completion, loading now, the
    // placeholders and the disk cache's files (rsmentryloader.h), and what it asks of the view
    // (rsmview_loader.cpp).
    std::unique_ptr<IRSMEntryLoaderHost> EntryLoadHost;
    std::unique_ptr<TRSMEntryLoader> EntryLoad;
    // When the public events fire (rsmnotices.h), and what they ask of the view
    // (rsmview.cpp).
    std::unique_ptr<IRSMViewNoticesHost> NoticesHost;
    std::unique_ptr<TRSMViewNotices> Notices;
    // Borrowing, copying and saving the entries' images, the image held for the
    // processing component (rsmaccess.h; the held image's handles below), the view's
    // processing and multi-image I/O components, and what they ask of the view
    // (rsmview_access.cpp).
    std::unique_ptr<IRSMViewAccessHost> AccessHost;
    std::unique_ptr<TRSMViewAccess> Access;
    // The text lines of the cell being drawn (rsmcelltext.h).
    std::unique_ptr<TRSMCellText> CellText;
    // The entry selection (rsmselection.h) and what it asks of the view (rsmview_select.cpp).
    std::unique_ptr<IRSMSelectionHost> SelHost;
    std::unique_ptr<TRSMSelection> Sel;
    bool AutoAdjustStyle = false;
    // What the cells' text lines say (rsmentrytexts.h) and what it asks of the view
    // (rsmview_texts.cpp).
    std::unique_ptr<IRSMEntryTextsHost> TextsHost;
    std::unique_ptr<TRSMEntryTexts> Texts;
    // The entry list (rsmentryedit.h) and what it asks of the view (rsmview_order.cpp).
    std::unique_ptr<IRSMEntryEditHost> EntriesHost;
    std::unique_ptr<TRSMEntryEdit> Entries;
    // Filling the entries from folders, lists, devices and a file's frames, with the device
    // browser (rsmfilling.h), and what it asks of the view (rsmview_order.cpp).
    std::unique_ptr<IRSMFillingHost> FillHost;
    std::unique_ptr<TRSMFilling> Fill;
    // The attached image view (rsmattachedview.h).
    std::unique_ptr<TRSMAttachedView> Attached;
    // Touch gestures: the handler (rsgesturehandler.h) and what it asks of the view
    // (rsmview_touch.cpp); the in-place editor: the session (rstexteditsession.h) and what
    // it asks of the view (rsmview_editor.cpp). The hosts outlive their parts.
    std::unique_ptr<TTouchHost> TouchHost;
    std::unique_ptr<TRSGestureHandler> Touch;
    std::unique_ptr<TEditHost> EditHost;
    std::unique_ptr<TRSTextEditSession> Edit;
    bool ParentFont = false, Designing = false;
    // The text columns of the columns style (rsmtextcolumns.h) and what they ask of the view
    // (rsmview_styles.cpp).
    std::unique_ptr<IRSMTextColumnsHost> ColumnsHost;
    std::unique_ptr<TRSMTextColumns> Columns;
    // Playback: the clock (rsplaybackclock.h) and what it asks of the view (rsmview_play.cpp),
    // the display mode and current image it restores, transitions and the clock's timer hook.
    std::unique_ptr<TPlayHost> PlayHost;
    std::unique_ptr<TRSPlaybackClock> PlayClock;
    TRSMDisplayMode SaveDM = TRSMDisplayMode::mdGrid;
    int32_t SaveSel = -1;
    TRSTransitionType TransitionEffect{};
    int32_t TransitionDuration = 1000;
    TRSMPlayTimerHook PlayTimerHook;
    // The check boxes and thumbnail buttons of the cells (rsmcellcontrolsview.h) and what they
    // ask of the view (rsmview_select.cpp).
    std::unique_ptr<IRSMViewCellControlsHost> ControlsHost;
    std::unique_ptr<TRSMViewCellControls> Controls;
    // The mouse over the cells (rsmmouse.h) and what it asks of the view (rsmview_select.cpp).
    std::unique_ptr<IRSMMouseHost> MouseHost;
    std::unique_ptr<TRSMMouse> Mouse;
    // What the input parts ask of the view (rsmview_input.cpp); the scroll bars and the wheel
    // (rsmscrolling.h); the keys (rsmkeys.h); the cell under the pointer (rsmhover.h).
    std::unique_ptr<TInputHost> InputHost;
    std::unique_ptr<TRSMScrolling> Scroll;
    std::unique_ptr<TRSMKeys> Keys;
    std::unique_ptr<TRSMHover> Hover;
    // The hints of mouse moves (rsmhints.h).
    std::unique_ptr<TRSMHints> Hints;
    // The mouse handlers' steps over the mouse part and the view's (rsmpointer.h).
    std::unique_ptr<TRSMPointer> Pointer;
    // The built-in context menus (rsmcontextmenu.h).
    std::unique_ptr<TRSMContextMenu> Menu;
    // The snapshot (rsmsnapshots.h) and what it asks of the view (rsmview_snapshot.cpp).
    std::unique_ptr<IRSMSnapshotHost> SnapHost;
    std::unique_ptr<TRSMSnapshot> Snap;
    std::atomic<bool> AllDisplayed{false};
    bool UserAction = false;
    // The current image as held for attached components: its entry's image handle.
    TRSBitmap* HeldBitmap = nullptr;
    void* HeldImage = nullptr;
    // The layout setters, the arrangement, the styles, the design-time preview and the form
    // resources' questions (rsmstyling.h), over the settings, the look and the flags above,
    // and what it asks of the view (rsmview_styles.cpp).
    std::unique_ptr<IRSMStylingHost> StylingHost;
    std::unique_ptr<TRSMStyling> Styling;
    // What the entries hold: their pixels, facts and container (rsmentrycontent.h), and what
    // it asks of the view (rsmview_assign.cpp).
    std::unique_ptr<IRSMEntryContentHost> ContentHost;
    std::unique_ptr<TRSMEntryContent> Content;
    // The paint pass (rsmpaintpass.h) and what it asks of the view (rsmview_paint.cpp).
    std::unique_ptr<TPaintPassHost> PaintPassHost;
    std::unique_ptr<TRSMPaintPass> Paint;
    // The animation, the transition engine with its frame and the view's timers
    // (rsmanimationpart.h), and what they ask of the view (rsmview_anim.cpp).
    std::unique_ptr<TAnimHost> AnimHost;
    std::unique_ptr<TRSMAnimationPart> Anim;
    // The editor of a cell's text line over the session above (rsmtexteditor.h), and what it
    // asks of the view (rsmview_editor.cpp).
    std::unique_ptr<TEditorHost> EditorHost;
    std::unique_ptr<TRSMTextEditor> Editor;
    // Where the entries lie and the grid order the last arrangement left, the hit tests, the
    // seeks and the current image by file name (rsmgrid.h), and what it asks of the view
    // (rsmview_grid.cpp).
    std::unique_ptr<IRSMGridHost> GridHost;
    std::unique_ptr<TRSMGrid> Grid;
};

} // namespace rs
