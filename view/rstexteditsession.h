#pragma once
// The text-edit session of a view (TRSTextEditSession): the life of a one-line edit box laid
// over what a person renames or retypes in place. It owns the box (made on the first session,
// kept hidden between sessions), opens it with a font, a place, a text and a selection, keeps
// it placed, turns keys into a commit or a cancel as its holder says, and ends the session:
// a commit hands the typed text to the holder (IRSTextEditHost), which writes it back or
// refuses it (the box then stays open). What is edited and where it goes are the holder's.
#include <cstdint>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TEdit;
class TFont;
class TObject;
class TWinControl;

// What a key in the box does.
enum class TRSTextEditKey : uint8_t { None, Commit, Cancel };

// What the text-edit session asks of the view that holds it.
class IRSTextEditHost {
  public:
    virtual ~IRSTextEditHost() = default;
    // The control the box lies on.
    virtual TWinControl* TextEditParent() = 0;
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
};

class TRSTextEditSession {
  public:
    explicit TRSTextEditSession(IRSTextEditHost& Host);
    ~TRSTextEditSession();
    TRSTextEditSession(const TRSTextEditSession&) = delete;
    TRSTextEditSession& operator=(const TRSTextEditSession&) = delete;

    // Opens the box at Bounds (client coordinates of the holder) with Font and Text, the
    // characters SelStart .. SelStart + SelLength selected (SelLength < 0: all), and gives
    // it the focus. A running session is replaced without writing its text back.
    void Open(const TFont& Font, const TRect& Bounds, const std::string& Text, int32_t SelStart = 0,
              int32_t SelLength = -1);
    bool Active() const { return fActive; }
    // The box while a session runs, else nullptr.
    TEdit* Box() const;
    // The text typed so far ("" without a session).
    std::string Text() const;
    // Lays the running box at Bounds.
    void Place(const TRect& Bounds);
    // Ends the session; Commit hands the typed text to the holder first. False when the
    // holder refused the text (the session runs on) or no session ran.
    bool Close(bool Commit);

  private:
    void KeyDown(TVirtualKey& Key, const TShiftState& Shift);

    IRSTextEditHost& fHost;
    std::unique_ptr<TEdit> fBox;
    bool fActive = false;
};

} // namespace rs
