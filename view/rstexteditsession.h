#pragma once
// The text-edit session of a view (TRSTextEditSession): the life of an edit box laid over what
// a person renames or retypes in place, a one-line box or a formatted-text (rich) box. It owns
// the box (made on the first session of its kind, kept hidden between sessions; opening one
// kind frees the other), opens it with a font, a place, a text and a selection, keeps it
// placed, turns keys into a commit or a cancel as its holder says, and ends the session: a
// commit hands the typed text to the holder (IRSTextEditHost), which writes it back or refuses
// it (the box then stays open). What is edited and where it goes are the holder's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TEdit;
class TFont;
class TObject;
class TRichEditBox;
class TWinControl;

// What a key in the box does.
enum class TRSTextEditKey : uint8_t { None, Commit, Cancel };

// What the text-edit session asks of the view that holds it.
class IRSTextEditHost {
  public:
    virtual ~IRSTextEditHost() = default;
    // The control the box lies on.
    virtual TWinControl* TextEditParent() = 0;
    // Every key pressed in the box, first: a key the holder sets to 0 goes no further.
    virtual void TextEditKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) {
        (void)Box;
        (void)Key;
        (void)Shift;
    }
    // What a key pressed in the box does (Enter commits and Escape cancels unless the holder
    // says otherwise); a key that commits or cancels goes no further.
    virtual TRSTextEditKey TextEditKey(TVirtualKey Key, const TShiftState& Shift) {
        (void)Shift;
        return Key == vkReturn   ? TRSTextEditKey::Commit
               : Key == vkEscape ? TRSTextEditKey::Cancel
                                 : TRSTextEditKey::None;
    }
    // The typed text is to be written back; false refuses it and the session stays open.
    virtual bool TextEditCommit(const std::string& Text) = 0;
    // The text changed while typing.
    virtual void TextEditChanged() {}
    // The box opened, and closed (Committed: the text was written back).
    virtual void TextEditOpened(TEdit& Box) { (void)Box; }
    virtual void TextEditClosed(TEdit& Box, bool Committed) {
        (void)Box;
        (void)Committed;
    }
    // The rich box: made on its first session (the platform's box unless the holder makes
    // another), opened and closed as the one-line box is.
    virtual std::unique_ptr<TRichEditBox> TextEditMakeRichBox();
    virtual void TextEditRichOpened(TRichEditBox& Box) { (void)Box; }
    virtual void TextEditRichClosed(TRichEditBox& Box, bool Committed) {
        (void)Box;
        (void)Committed;
    }
};

class TRSTextEditSession {
  public:
    explicit TRSTextEditSession(IRSTextEditHost& Host);
    ~TRSTextEditSession();
    TRSTextEditSession(const TRSTextEditSession&) = delete;
    TRSTextEditSession& operator=(const TRSTextEditSession&) = delete;

    // The one-line box's frame (the boxes made after a change have it or not).
    bool Frame = true;

    // Opens the one-line box at Bounds (client coordinates of the holder) with Font and Text,
    // the characters SelStart .. SelStart + SelLength selected (SelLength < 0: all; SelStart
    // < 0: as setting the text leaves it, the caret after the text), and gives it the focus.
    // A running session is replaced without writing its text back.
    void Open(const TFont& Font, const TRect& Bounds, const std::string& Text, int32_t SelStart = 0,
              int32_t SelLength = -1);
    // Opens the rich box at Bounds; Fill loads it (content, formats, zoom, selection) before
    // typing is followed, so filling is not typing.
    void OpenRich(const TRect& Bounds, const std::function<void(TRichEditBox& Box)>& Fill);
    bool Active() const { return fActive; }
    // The one-line box while a session of it runs, else nullptr.
    TEdit* Box() const;
    // The rich box while a session of it runs, else nullptr.
    TRichEditBox* RichBox() const;
    // The text typed so far ("" without a session; the rich box's paragraphs end in CR LF).
    std::string Text() const;
    // Lays the running box at Bounds.
    void Place(const TRect& Bounds);
    // Ends the session; Commit hands the typed text to the holder first. False when the
    // holder refused the text (the session runs on) or no session ran.
    bool Close(bool Commit);
    // Ends the session without a word to the holder, the box hidden: what it edited has gone,
    // or the holder goes.
    void Drop();

  private:
    // The box of the running session, or the last one shown.
    TWinControl* Shown() const;
    void KeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift);
    void Show(TWinControl& Box);

    IRSTextEditHost& fHost;
    std::unique_ptr<TEdit> fBox;
    std::unique_ptr<TRichEditBox> fRichBox;
    bool fActive = false;
};

} // namespace rs
