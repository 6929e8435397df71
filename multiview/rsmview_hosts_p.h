/*
 * Lets helper parts of the thumbnail view call back into it through narrow interfaces. Each host
 * implements one or more of them and stores nothing but V, a reference to the view, so a call runs
 * from a part to its host and on to the view, its events or a sibling part in fParts. State the
 * parts share, such as the view origin and the user action flag, stays in the view. As nested
 * classes the hosts may use its private members. V does not keep the view alive, so no host may be
 * used after its view is gone.
 */
#pragma once
// What the thumbnail view's touch handler, in-place editor, loader pool, playback clock, input
// and painting parts ask of the view: their hosts, private to the view's units
// (rsmview_touch.cpp, rsmview_editor.cpp, rsmview_loader.cpp, rsmview_play.cpp,
// rsmview_input.cpp, rsmview_paint.cpp).
#include <string>
#include <vector>

#include "rsgesturehandler.h"
#include "rsmanimationpart.h"
#include "rsmbackbuffer.h"
#include "rsmcelltext.h"
#include "rsmcontextmenu.h"
#include "rsmhints.h"
#include "rsmhover.h"
#include "rsmkeys.h"
#include "rsmloaderpool.h"
#include "rsmpaintpass.h"
#include "rsmpointer.h"
#include "rsmscrolling.h"
#include "rsmtexteditor.h"
#include "rsmupdates.h"
#include "rsmview.h"
#include "rsplaybackclock.h"
#include "rstexteditsession.h"

namespace rs {

class TRSCustomMView::TTouchHost final : public IRSGestureHost {
  public:
    // Only binds the reference. Being explicit, it keeps a view from turning silently into a host
    // where an interface is expected.
    explicit TTouchHost(TRSCustomMView& View) : V(View) {}
    void GestureOffer(const TGestureInfo& Info, bool& Handled) override;
    void GestureConfigure(const std::vector<TGestureConfig>& Records) override;
    double GestureZoomNow(bool Vertical) override;
    void GestureZoomTo(double Zoom, const TPoint& ScreenPos) override;
    TPoint GestureOrigin() override;
    void GesturePanTo(int32_t X, int32_t Y) override;
    void GesturePanStepDone() override;

  private:
    TRSCustomMView& V;
};

// Serves the edit box itself, while TEditorHost serves the part that knows which line is edited.
// The two meet in fParts->Editor: commit takes the entry index and text position from there, so
// these must still be valid when the box commits.
class TRSCustomMView::TEditHost final : public IRSTextEditHost {
  public:
    explicit TEditHost(TRSCustomMView& View) : V(View) {}
    TWinControl* TextEditParent() override { return &V; }
    // Claims no key for the session. The handlers that TextEditOpened puts on the box do that
    // work: releasing Enter or Tab posts kNoticeCloseEditor with 1, releasing Esc posts it with 0.
    TRSTextEditKey TextEditKey(TVirtualKey, const TShiftState&) override { return TRSTextEditKey::None; }
    // False means the text was refused and nothing was stored. OnEditText runs first and may
    // change the text or veto it, and the file name check comes after, so it also covers what the
    // handler wrote: a handler turning "a" into "b/a" on a file name line gets a beep and a
    // refusal. Lines of other kinds are not checked, and an allowed text ends in SetDisplayText.
    bool TextEditCommit(const std::string& Text) override;
    // Zeroing a key in OnKeyPress swallows it. Enter and Esc are swallowed for each kind of line,
    // refused characters only on file name lines. Codes below 32 skip that check, so Backspace (8)
    // still reaches the box.
    void TextEditOpened(TEdit& Box) override;
    // Tells the editor part first, then returns the focus to the view, except when the view is
    // hidden or being destroyed. Both arguments are ignored, so a stored and a dropped text end
    // alike.
    void TextEditClosed(TEdit& Box, bool Committed) override;

  private:
    TRSCustomMView& V;
};

class TRSCustomMView::TPoolHost final : public IRSMLoaderPoolHost {
  public:
    explicit TPoolHost(TRSCustomMView& View) : V(View) {}
    void PoolStartLoad(int32_t Index) override;

  private:
    TRSCustomMView& V;
};

// The playback clock's timer.
constexpr int32_t kPlayTimerId = 1;

class TRSCustomMView::TPlayHost final : public IRSPlaybackHost {
  public:
    explicit TPlayHost(TRSCustomMView& View) : V(View) {}
    bool PlayArmTimer(int32_t IntervalMs) override;
    // A constant, so the answer does not depend on the entry shown.
    double PlayFrameDelay() override { return -1; }
    TRSPlayStep PlayStep(bool Loop) override;
    void PlayStarting() override;
    void PlayStopped() override;

  private:
    TRSCustomMView& V;
};

// One host for the input parts: each sees only its own interface; the user-action flag they
// all set is the view's.
class TRSCustomMView::TInputHost final : public IRSMScrollHost,
                                         public IRSMKeysHost,
                                         public IRSMHoverHost,
                                         public IRSMContextMenuHost,
                                         public IRSMHintsHost,
                                         public IRSMPointerHost {
  public:
    // A function declared once here overrides the same signature in each base that has it, as
    // Playing does for the keys and the pointer. Changing such a signature for one part therefore
    // affects the other, and code holding this host needs the interface pointer that matches its
    // part.
    explicit TInputHost(TRSCustomMView& View) : V(View) {}
    bool UserActionBegin() override;
    // Was has to be the value the matching UserActionBegin returned, and each Begin needs its End
    // on every way out, or the view's flag stays set. A negative After raises no event.
    void UserActionEnd(bool Was, int32_t After) override;
    // ---- IRSMScrollHost ----
    TPoint ScrollOrigin() override;
    TPoint ClientExtent() override;
    TPoint ScrollLimit() override;
    TPoint CellSize() override;
    TPoint OuterSize() override;
    TPoint GridBorders() override;
    bool SingleRow() override;
    bool ColumnsSet() override;
    TPoint ScrolledExtent() override;
    int32_t BarThickness() override;
    int32_t EntryCount() override;
    const TRSScrollBarParams& BarParams(bool Vertical) override;
    TScrollStyle BarsWanted() override;
    bool BarsAlwaysVisible() override;
    // True as long as the animation part holds an animation, whether or not it is playing.
    bool ScrollsItself() override;
    bool BarShown(bool Vertical) override;
    void ShowBar(bool Vertical, bool Show) override;
    void SetBarState(bool Vertical, bool Enabled, double Position, double Page) override;
    void ScrollTo(bool Vertical, int32_t Pos) override;
    void ViewChanged(int32_t Change) override;
    bool ControlDown() override;
    const TRSMouseWheelParams& WheelParams(bool Alt) override;
    double Zoom() override;
    // NewZoom goes in as the proposed zoom and may come back changed by OnZoomIn or OnZoomOut.
    // Nothing is applied here; that takes a separate SetZoom with the final value.
    void Zooming(double& NewZoom, bool In) override;
    void SetZoom(double Value) override;
    // ---- IRSMKeysHost ----
    void BaseKeyDown(TVirtualKey& Key, const TShiftState& Shift) override;
    void BaseKeyUp(TVirtualKey& Key, const TShiftState& Shift) override;
    void KeyReleased() override;
    bool Playing() override;
    bool ReadOnly() override;
    TShortCut Shortcut(TRSKeyboardShortcut Which) override;
    void Rename() override;
    bool Seek(TRSSeek Step, int32_t RangeStart) override;
    bool SeekLetter(char C) override;
    bool AllowSelectAll() override;
    void SelectAll() override;
    void Moved() override;
    void Beep() override;
    // ---- IRSMHoverHost ----
    bool HoverShown() override;
    int32_t HoverImageAt(int32_t X, int32_t Y) override;
    void HoverRepaint(int32_t idx) override;
    void BaseEnterLeave(bool Entered) override;
    // ---- IRSMContextMenuHost (rsmview_popup.cpp) ----
    void BaseContextPopup(const TPoint& ClientPos, bool& Handled) override;
    bool OwnMenuGiven() override;
    int32_t MenuImageAt(const TPoint& ClientPos) override;
    bool FolderMenus() override;
    bool LayerMenus() override;
    TRastrumMViewButtons MenuGroups(bool Folder, bool OnImage) override;
    // The caller owns the menu. The fill and show calls below only borrow it by reference, so it
    // has to live until ShowMenu has returned.
    std::unique_ptr<TPopupMenu> NewMenu() override;
    void FillMenu(TPopupMenu& Menu, const TRastrumMViewButtons& Groups, int32_t Identifier) override;
    void FillLayerMenu(TPopupMenu& Menu, bool OnImage, int32_t Identifier) override;
    void ShowMenu(TPopupMenu& Menu, const TPoint& ClientPos) override;
    // ---- IRSMHintsHost ----
    bool HintAsked() override;
    void AskHint(TRSHintSource Source, int32_t idx, int32_t Button, std::string& Text) override;
    void HintHook(TRSHintSource Source, int32_t idx, int32_t Button, std::string& Text) override;
    std::string ControlHint() override;
    int32_t HintImageAt(int32_t X, int32_t Y) override;
    bool CheckboxAt(int32_t X, int32_t Y) override;
    // The result says whether a button was hit and Button says which one. The entry it belongs to
    // is not passed on, so a caller needing it has to ask HintImageAt.
    bool ButtonAt(int32_t X, int32_t Y, int32_t& Button) override;
    bool SingleShown() override;
    void EntryHint(int32_t idx, std::string& Text) override;
    void SetHintText(const std::string& Text, bool Cancel) override;
    void SetHintTimeout(int32_t Milliseconds) override;
    int32_t ThumbnailHintTimeout() override;
    // ---- IRSMPointerHost (Playing: above) ----
    void BaseMouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;
    void BaseMouseMove(const TShiftState& Shift, int32_t X, int32_t Y) override;
    void BaseMouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;
    bool ColumnPress(int32_t X) override;
    void ColumnMoved() override;
    bool ColumnHeld() override;
    bool ColumnRelease() override;
    void ColumnTrack(int32_t X, int32_t Y) override;
    void ColumnHeaderClick(int32_t X, int32_t Y) override;
    void MoveDone() override;
    void PressBegins() override;
    void WipeBand() override;
    // The three animation calls follow one drag from press to release and go straight to the
    // animation part. Their results come from that part, not from the view.
    bool AnimationPress(TMouseButton Button, int32_t X, int32_t Y) override;
    bool AnimationDrag(bool ButtonDown, int32_t X) override;
    bool AnimationRelease() override;
    void Hovering(int32_t X, int32_t Y) override;
    void PointerHint(int32_t X, int32_t Y, bool Dragging) override;
    bool Captured() override;
    // Runs the view's whole MouseMove handler again, unlike BaseMouseMove, which runs only the
    // inherited one. A part calling it from inside a move must make sure that the repetition ends.
    void MoveAgain(const TShiftState& Shift, int32_t X, int32_t Y) override;

  private:
    TRSCustomMView& V;
};

// One host for the painting parts: the back buffer and the cells' text lines.
class TRSCustomMView::TPaintHost final : public IRSMBackBufferHost, public IRSMCellTextHost {
  public:
    explicit TPaintHost(TRSCustomMView& View) : V(View) {}
    // ---- IRSMBackBufferHost ----
    TPoint BufferExtent() override;
    bool PaintLocked() override;
    // Kept apart from PaintLocked because the view counts its paint locks and its update locks
    // separately, and either can be held without the other.
    bool UpdateLocked() override;
    void PaintPass(TBitmap& Dest, const TRect& Rect) override;
    const TBitmap* TransitionShown() override;
    void CopyToScreen(const TBitmap& Picture, const TRect& Rect) override;
    // ---- IRSMCellTextHost ----
    double TextScale() override;
    int32_t TextColumnWidth(int32_t Column) override;
    bool TextEnabled() override;
    TColor DisabledTextColor() override;
    // Everything after Position is passed by reference, so one call can change the wording, font,
    // background and truncation side of this line. The caller should measure and draw with the
    // values as they stand after the call, not before it.
    void AdjustTextLine(int32_t idx, TRSMTextPos Position, std::string& Text, TFont& Font,
                        TBrushStyle& BackStyle, TColor& BackColor, TRSMTruncSide& TruncSide) override;

  private:
    TRSCustomMView& V;
};

// The paint pass's host (rsmview_paint.cpp).
class TRSCustomMView::TPaintPassHost final : public IRSMPaintPassHost {
  public:
    explicit TPaintPassHost(TRSCustomMView& View) : V(View) {}
    TRSMLayout Layout() override;
    int32_t EntryCount() override;
    // Not const, unlike the grid host's Entry: the paint pass can write to the entry it gets, and
    // such a change outlasts the pass.
    TRSImageInfo* Entry(int32_t idx) override;
    TPoint ViewOrigin() override;
    TPoint ControlSize() override;
    TPoint ClientExtent() override;
    TPoint ThumbSize(TRSThumbSizeType Data) override;
    std::pair<int32_t, int32_t> CandidateRange(int32_t Count, const TPoint& Cell,
                                               const TRect& Client) override;
    bool CellInRect(const TRSImageInfo& Info, const TPoint& Cell, const TRect& Rect) override;
    int32_t ShownFrame() override;
    bool Playing() override;
    bool Enabled() override;
    bool Focused() override;
    TColor Background() override;
    int32_t HoverIndex() override;
    TObject* Sender() override;
    TRSViewBackgroundParams BackgroundParams() override;
    TColor ThemeColor(uint8_t Kind, TColor Color, TStyleElement Element) override;
    bool MayRepaint() override;
    void InvalidateArea(const TRect& Rect) override;
    // Fills a bitmap the caller supplies and owns, so no pointer into the entry is handed out.
    void CopyEntryImage(int32_t idx, TRSBitmap& Dest) override;
    TIOParams* EntryParams(int32_t idx) override;
    bool EntriesVirtual() override;
    void DropEntryImage(int32_t idx) override;
    // An untyped address, fit for comparing with another image's address but not for reading
    // pixels.
    const void* HeldImage() override;
    bool CanReloadImage(const TRSImageInfo& Info) override;
    int32_t ImageCacheSize() override;
    int32_t ThreadPoolSize() override;
    bool TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH) override;
    std::string DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH,
                              bool KnownSize) override;
    bool RuleSizedIcon(const std::string& File, bool Folder, TRSBitmap& Icon, bool& Stretch) override;
    bool RequestImage(int32_t idx, int32_t Position) override;
    bool ObtainImageNow(int32_t idx) override;
    bool LoadPending(int32_t idx) override;
    bool LoadsIdle() override;
    bool RemoveCorrupted() override;
    void RemoveUnreadable(int32_t idx) override;
    std::string DisplayText(int32_t idx, TRSMTextPos Position) override;
    int32_t CheckboxIndent() override;
    void DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover) override;
    void DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect) override;
    void DrawColumnHeaders(TBitmap& Dest) override;
    bool PaintAnimation(TBitmap& Dest, const TRect& PaintRect) override;
    bool ImageOut(int32_t idx, TRSBitmap& Picture) override;
    void BeforeImageDraw(int32_t idx, int32_t X, int32_t Y, TCanvas& Canvas) override;
    bool BeforeImageDrawEx(int32_t idx, int32_t X, int32_t Y, TBitmap& Dest, TRect& Area) override;
    // Selected and Hover only inform; the four references after them carry the cell's look and can
    // be changed for this entry alone.
    void GetColors(int32_t idx, bool Selected, bool Hover, TColor& Back, TRSBackgroundStyle& BackStyle,
                   TColor& Border, int32_t& BorderWidth) override;
    void ImageDrawn(int32_t idx, int32_t X, int32_t Y, const TRect& ImageRect, TCanvas& Canvas) override;
    bool DrawProgressAsked() override;
    void DrawProgress(int32_t Percent, int32_t idx) override;
    void AllDisplayed() override;

  private:
    TRSCustomMView& V;
};

// The animation part's host (rsmview_anim.cpp).
class TRSCustomMView::TAnimHost final : public IRSMAnimationHost {
  public:
    explicit TAnimHost(TRSCustomMView& View) : V(View) {}
    int32_t EntryCount() override;
    int32_t CurrentEntry() override;
    void SelectEntry(int32_t idx) override;
    TRSBitmap* BorrowImage(int32_t idx) override;
    // Takes the index rather than the pointer from BorrowImage, so the borrower has to remember
    // which entry it borrowed from.
    void GiveImageBack(int32_t idx) override;
    std::string Caption(int32_t idx) override;
    bool EntryExists(int32_t idx) override;
    bool EntryHasPixels(int32_t idx) override;
    TPoint EntryImageSize(int32_t idx) override;
    TPoint CellSize() override;
    TPoint ClientExtent() override;
    void SetTimer(int32_t Id, int32_t Milliseconds) override;
    void KillTimer(int32_t Id) override;
    void UpdateScrollBars() override;
    void Update(bool UpdateCache) override;
    void Invalidate() override;
    bool MouseCaptured() override;
    void PaintBackground(TBitmap& Dest, const TRect& PaintRect) override;
    void LockPaint() override;
    void NPUnlockPaint() override;
    TObject* Sender() override;
    void BaseTimer(int32_t Id) override;
    void DragScrollTick() override;
    void PlayTick() override;
    void EditTick() override;

  private:
    TRSCustomMView& V;
};

// The text line editor's host (rsmview_editor.cpp).
class TRSCustomMView::TEditorHost final : public IRSMTextEditorHost {
  public:
    explicit TEditorHost(TRSCustomMView& View) : V(View) {}
    int32_t EntryCount() override;
    // False means the entry has no image info, and Origin then keeps its old value, so test the
    // result first. The position is not shifted by scrolling: an entry at X 500 with a ViewOrigin
    // X of 200 appears at 300 in the client area.
    bool EntryOrigin(int32_t idx, TPoint& Origin) override;
    TPoint ViewOrigin() override;
    TPoint PointerPos() override;
    // Hands the client point on unshifted, with ImageAtPoint's third argument true; the hover and
    // hint lookups add the view origin themselves and pass false.
    int32_t ImageAt(const TPoint& ClientPt) override;
    TRSRastrumMViewDefaultText LineKind(TRSMTextPos Position) override;
    std::string EditText(int32_t idx, TRSMTextPos Position) override;
    // Exactly 1.0 while the view uses its parent's font, even if DPIFactor is 1.5; only a font of
    // the view's own is scaled by that factor.
    double FontScale() override;
    int32_t SelectedCount() override;
    // On starts kEditTimerId at 250 ms and off kills it. The id has to differ from kPlayTimerId,
    // as the timers of one window are told apart by id alone.
    void SecondClickTimer(bool On) override;

  private:
    TRSCustomMView& V;
};

// The updates' host (rsmview.cpp).
class TRSCustomMView::TUpdatesHost final : public IRSMUpdatesHost {
  public:
    // The part served here also holds the lock counts other hosts consult: a paint or update lock
    // above zero makes TGridHost report scrolling as locked, and a paint lock turns the hover
    // effects off.
    explicit TUpdatesHost(TRSCustomMView& View) : V(View) {}
    bool CanUpdate() override;
    bool KeepCurrentVisible() override;
    void ClearDisplayCopies() override;
    void Arrange() override;
    TPoint ClientExtent() override;
    TPoint ViewOrigin() override;
    TPoint ViewLimit() override;
    void ClampView(const TPoint& Origin) override;
    void SetView(const TPoint& Origin) override;
    bool UpdateScrollBars() override;
    void Changed() override;
    void UpdateEnded() override;
    int32_t EntryCount() override;
    int32_t CurrentEntry() override;
    // The position comes back through Place and the bool is a separate answer, so a place of 0,0
    // is not by itself a sign of a missing entry.
    bool EntryPlace(int32_t idx, TPoint& Place) override;
    TPoint CellSize() override;
    bool EntryFiltered(int32_t idx) override;
    void SelectInstead(int32_t idx) override;
    void Invalidate() override;

  private:
    TRSCustomMView& V;
};

} // namespace rs
