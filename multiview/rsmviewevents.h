#pragma once
// The thumbnail view's public events (TRSMViewEvents): one record of plain handlers the view
// (TRSCustomMView) inherits, so every event keeps its name on the view (View->OnImageSelect = ...)
// while the view's own fields stay its state. The view and its parts fire them with the view as
// Sender; an unassigned handler is skipped. The event types are declared here with them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "datetime.h"
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsgestureevent.h"
#include "rsmviewtypes.h"
#include "rsundoevents.h"
#include "rsview.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TCanvas;
class TFont;
class TIOParams;
class TObject;
class TRSBitmap;

// The three text lines of a cell.
enum class TRSMTextPos : uint8_t { rsmtpTop, rsmtpBottom, rsmtpInfo };

using TRSGetTextEvent =
    std::function<void(TObject* Sender, int32_t Index, TRSMTextPos Position, std::string& Text)>;
using TRSGetTextExEvent =
    std::function<void(TObject* Sender, int32_t Index, TRSMTextPos Position, std::string& Text, TFont& Font,
                       TBrushStyle& BackgroundStyle, TColor& BackgroundColor, TRSMTruncSide& TruncSide)>;
using TRSBeforeImageDrawExEvent = std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top,
                                                     TBitmap* Dest, TRect& ThumbRect)>;
using TRSGetColorsEvent =
    std::function<void(TObject* Sender, int32_t Idx, bool IsSelected, bool IsHover, TColor& BackgroundColor,
                       TRSBackgroundStyle& BackgroundStyle, TColor& BorderColor, int32_t& BorderWidth)>;

// Filter hook: ShowFrame starts with the name filter's verdict (true: shown).
using TRSMViewFilterEvent =
    std::function<void(TObject* Sender, int32_t idx, const std::string& FileName, bool& ShowFrame)>;
using TRSMViewImageAtPosEvent = std::function<void(TObject* Sender, int32_t& idx, int32_t x, int32_t y)>;
using TRSMViewChangeEvent = std::function<void(TObject* Sender, int32_t Change)>;
// The same event types under the names programs know them by.
using TRSImageAtPosEvent = TRSMViewImageAtPosEvent;
// Change: 0 scrolled, 1 zoomed, 2 style.
using TViewChangeEvent = TRSMViewChangeEvent;
// The loader's events (see the loading group below for the threads they run on).
using TRSImageOutEvent = std::function<void(TObject* Sender, int32_t idx, TRSBitmap* OutBitmap)>;
using TRSWrongImageEvent =
    std::function<void(TObject* Sender, TRSBitmap* OutBitmap, int32_t idx, bool& Handled)>;
using TRSCreateParamsEvent = std::function<void(TObject* Sender, int32_t idx, TIOParams& Params)>;
using TRSGetLoadFilenameEvent = std::function<void(TObject* Sender, int32_t Index, std::string& Filename)>;
using TRSImageIDRequestEvent =
    std::function<void(TObject* Sender, int32_t Index, int32_t ID, std::unique_ptr<TBitmap>& Bitmap)>;
using TRSImageIDRequestExEvent =
    std::function<void(TObject* Sender, int32_t Index, int32_t ID, std::unique_ptr<TRSBitmap>& Bitmap)>;
// A paint pass's progress: per (0..100) and the entry it reached.
using TRSDrawProgressEvent = std::function<void(TObject* Sender, int32_t per, int32_t idx)>;

enum class TRSAfterEvent : uint8_t {
    rsaeMouseDown,
    rsaeMouseUp,
    rsaeKeyDown,
    rsaeKeyUp,
    rsaePaint,
    rsaeScroll
};
// A fill asks before adding each entry (Allow starts true).
using TRSImageAddEvent = std::function<void(TObject* Sender, int32_t idx, const std::string& sFilename,
                                            bool IsFolder, bool IsHiddenFile, int64_t FileSize,
                                            TDateTime CreateDate, TDateTime EditDate, bool& Allow)>;

using TRSImageSelectEvent = std::function<void(TObject* Sender, int32_t idx)>;
// NewIndex -99 announces select-all.
using TRSSelectionChangingEvent = std::function<void(TObject* Sender, int32_t NewIndex, bool& Allow)>;
using TRSCheckboxClickEvent = std::function<void(TObject* Sender, int32_t idx, bool& bChecked)>;
// A thumbnail button: draw button ButtonIndex of ThumbIndex into Bitmap (marking it
// modified), or act on its click.
using TRSGetButtonEvent =
    std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex, TRSBitmap* Bitmap)>;
using TRSButtonClickEvent = std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex)>;
using TRSAfterEventEvent = std::function<void(TObject* Sender, TRSAfterEvent Event)>;
// Playback is about to show frame Index; ShowFrame false skips it (the next follows at once).
using TRSPlayFrameEvent = std::function<void(TObject* Sender, int32_t Index, bool& ShowFrame)>;
// The in-place editor is about to store Text on line Position of entry Index; Allow false
// keeps the editor open.
using TRSEditTextEvent =
    std::function<void(TObject* Sender, int32_t Index, TRSMTextPos Position, std::string& Text, bool& Allow)>;
// What the pointer rests on when a hint is asked for.
enum class TRSHintSource : uint8_t { rshsControl, rshsThumbnail, rshsCheckbox, rshsButton };
// Idx: the image under the pointer (-1: none); ButtonIdx: the thumbnail button (-1: none).
using TRSGetHintEvent = std::function<void(TObject* Sender, TRSHintSource HintSource, int32_t Idx,
                                           int32_t ButtonIdx, std::string& HintStr)>;

struct TRSMViewEvents {
    // --- entries (main thread) ---
    TRSMViewImageNotifyEvent OnCreateImage;
    TRSMViewImageNotifyEvent OnDestroyImage;
    TRSMViewImageNotifyEvent OnImageAdded;
    TRSMViewImageNotifyEvent OnImageLoaded;
    TNotifyEvent OnChanged;
    TNotifyEvent OnSelectionChanged;
    // Fired by the ready-made commands after they ran on this view.
    TRSActionExecuteEvent OnActionExecute;
    TRSMViewFilterEvent OnFilter;
    TRSMViewImageAtPosEvent OnImageAtPos;
    TRSMViewChangeEvent OnViewChange;

    // --- filling ---
    TRSImageAddEvent OnImageAdd;

    // --- selection ---
    TRSImageSelectEvent OnImageSelect;
    TRSImageSelectEvent OnImageDeselect;
    TRSSelectionChangingEvent OnSelectionChanging;
    TRSAfterEventEvent OnAfterEvent;

    // --- check boxes and thumbnail buttons ---
    TRSCheckboxClickEvent OnCheckboxClick;
    // The two handlers AddThumbButtons installed (replaceable): OnGetButton draws button
    // ButtonIndex of a cell into the bitmap (marking it modified: an untouched bitmap draws
    // nothing), OnButtonClick acts on a click on it.
    TRSGetButtonEvent OnGetButton;
    TRSButtonClickEvent OnButtonClick;

    // --- playback, touch, the in-place editor, hints and the animation ---
    TRSPlayFrameEvent OnPlayFrame;
    TRSRastrumGestureEvent OnRastrumGesture;
    TRSEditTextEvent OnEditText;
    TRSGetHintEvent OnGetHint;
    // The text the animation shows for an entry (default: its file's display name).
    TRSAnimationTextEvent OnAnimationText;

    // --- work of the view's components ---
    // Reports the progress of a snapshot's image list being written or read, and that of the
    // view's multi-image I/O and processing components (with them as senders).
    TRSProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    TRSOnUndoRedoEvent OnUndoRedo;

    // --- drawing ---
    // Raised for every entry a paint pass goes through (per = k * 100 / n, k from 0), then
    // with 100 and 0 at the end; only for passes over more than one entry.
    TRSDrawProgressEvent OnDrawProgress;
    TNotifyEvent OnAllDisplayed;
    std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top, TCanvas* Canvas)> OnImageDraw;
    // Raised before anything of the cell is drawn.
    std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top, TCanvas* Canvas)>
        OnBeforeImageDraw;
    // Raised with the cell's rectangle (0, 0, width, height), which the application may
    // change: the cell is then drawn there, and no border is drawn.
    TRSBeforeImageDrawExEvent OnBeforeImageDrawEx;
    // The cell's background colour and style and its border colour and width, as the
    // application wants them.
    TRSGetColorsEvent OnGetColors;
    // Raised after the cell was drawn, with the rectangle the image took.
    std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top, const TRect& ImageRect,
                       TCanvas* Canvas)>
        OnImageDraw2;

    // --- texts ---
    TRSGetTextEvent OnGetText;
    // Raised before a line is drawn: its text, font, background and truncation side may
    // change; an emptied text is not drawn (Index -1: a column caption).
    TRSGetTextExEvent OnGetTextEx;

    // --- loading ---
    // Events of background loads run on a loader's thread while the loader lock is held:
    // handlers must not touch widgets. OnWrongImage: Handled keeps the handler's picture.
    TRSWrongImageEvent OnWrongImage;
    TRSGetLoadFilenameEvent OnGetLoadFilename;
    // The reading parameters of a load, prepared, may be changed here (PrepareLoadParams).
    TRSCreateParamsEvent OnCreateParams;
    // The picture about to become a cell's thumbnail (the stored image, borrowed, or a file's
    // icon) may be changed or resized here; a new size is fitted again. Raised while the cell
    // is drawn and, for icons, on the loader's thread under the loader lock.
    TRSImageOutEvent OnImageOut;
    // The progress of loads made now, on the caller's thread (ObtainImageNow and the
    // accesses that load); while it is set, their end is told through OnFinishWork.
    TRSProgressEvent OnIOProgress;
    // An entry whose ID is 0 or more is loaded by these (at once, on the thread that
    // paints) instead of from a file: the picture handed back becomes the view's (a copy is
    // stored); none leaves the entry as it is. The first with a class-library bitmap, the
    // second with the view's own (stored without OnImageLoaded). The container's own loading
    // by ID comes first.
    TRSImageIDRequestEvent OnImageIDRequest;
    TRSImageIDRequestExEvent OnImageIDRequestEx;
};

} // namespace rs
