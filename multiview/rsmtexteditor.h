#pragma once
// The thumbnail view's in-place editor of a cell's text line (TRSMTextEditor), a part of it:
// where a line lies (as the last drawn cell placed it), which line of the current image opens
// (an editable one, tried bottom, info, top; under the pointer or the first drawn), the edit
// box opened over it with the line's font and text (a file name selected up to its
// extension), the entry and line being edited, and the second click on the current image that
// opens it after a delay.
//
// It works on the view's text-edit session, the cell text lines' rectangles, the layout's
// fonts and the selection's current image, and asks its holder (IRSMTextEditorHost: the
// thumbnail view) for the entries, the scroll position, the pointer, the lines' kinds and
// texts, the font's scale and the second click's timer.
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsmviewevents.h"

namespace rs {

class TRSMCellText;
struct TRSMLayoutSettings;
class TRSMSelection;
class TRSTextEditSession;

class IRSMTextEditorHost {
  public:
    virtual ~IRSMTextEditorHost() = default;
    virtual int32_t EntryCount() = 0;
    // The top-left of entry idx's cell in the scrolled area; false without the entry.
    virtual bool EntryOrigin(int32_t idx, TPoint& Origin) = 0;
    // The scroll position; the pointer in client coordinates; the image at a client point.
    virtual TPoint ViewOrigin() = 0;
    virtual TPoint PointerPos() = 0;
    virtual int32_t ImageAt(const TPoint& ClientPt) = 0;
    // What line Position shows, and its text as edited.
    virtual TRSRastrumMViewDefaultText LineKind(TRSMTextPos Position) = 0;
    virtual std::string EditText(int32_t idx, TRSMTextPos Position) = 0;
    // The scale of the lines' font heights in the box (1 with the parent's font).
    virtual double FontScale() = 0;
    virtual int32_t SelectedCount() = 0;
    // The second click's timer started (250 ms) or stopped.
    virtual void SecondClickTimer(bool On) = 0;
};

class TRSMTextEditor {
  public:
    TRSMTextEditor(IRSMTextEditorHost& Host, TRSTextEditSession& Session, const TRSMCellText& CellText,
                   const TRSMLayoutSettings& Layout, const TRSMSelection& Selection)
        : fHost(Host), fSession(Session), fCellText(CellText), fLayout(Layout), fSel(Selection) {}
    TRSMTextEditor(const TRSMTextEditor&) = delete;
    TRSMTextEditor& operator=(const TRSMTextEditor&) = delete;

    // Where line Position of entry idx lies (document coordinates, 2 pixels more above and
    // below); empty when it was not drawn.
    TRect TextRect(int32_t idx, TRSMTextPos Position) const;
    // Opens on an editable line of the current image: at the pointer or the first drawn.
    bool Show(bool AtCursor);
    // Opens at a client point (AtPoint: the line there, on the current image only) or on the
    // first drawn line.
    bool ShowAt(const TPoint& ClientPt, bool AtPoint);
    // Opens on line Position of entry idx (nothing for an index out of range).
    void Show(int32_t idx, TRSMTextPos Position);

    // The entry (-1: none) and line being edited; the box closed.
    int32_t Index() const { return fIndex; }
    TRSMTextPos Field() const { return fField; }
    void Closed() { fIndex = -1; }

    // A click on the current image idx released at X, Y: the timer is armed; when it fires
    // the editor opens there if idx is still the only current image.
    void ArmSecondClick(int32_t idx, int32_t X, int32_t Y);
    void SecondClickTick();

  private:
    IRSMTextEditorHost& fHost;
    TRSTextEditSession& fSession;
    const TRSMCellText& fCellText;
    const TRSMLayoutSettings& fLayout;
    const TRSMSelection& fSel;
    int32_t fIndex = -1;
    TRSMTextPos fField = TRSMTextPos::rsmtpBottom;
    int32_t fClickIndex = -1; // the image the timer was armed for
    TPoint fClickPt{};        // where that click was released
};

} // namespace rs
