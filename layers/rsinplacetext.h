#pragma once
// What an in-place text editor edits of an item (IRSInPlaceText): a text layer's text, a line
// layer's label. The view's editor asks the item for its text and font, where the text lies
// on it and what typing sizes, and writes the text back through it; an item without such a
// text gives none (TRSLayer::InPlaceText).
#include <cstdint>
#include <string>

#include "graphics_types.h"

namespace rs {

class TFont;

// What typing in the editor sizes: nothing, the editor (its width follows the text), or the
// item too (an auto-sized text: its width, or its height in the formatted editor).
enum class TRSInPlaceGrowth : uint8_t { None, Editor, Item };

class IRSInPlaceText {
  public:
    // The text edited, and the typed text written back.
    virtual std::string InPlaceString() const = 0;
    virtual void SetInPlaceString(const std::string& Value) = 0;
    // The text's font as stored, and the editor's font height with the view zoomed by Zoom
    // (1 = 100 %): the height the item draws its text at.
    virtual const TFont& InPlaceFont() const = 0;
    virtual int32_t InPlaceFontHeight(double Zoom) const = 0;
    // The text's rectangle in the item, unzoomed and relative to the item's box; false when
    // the text fills the box.
    virtual bool InPlaceRect(TRect& R) const = 0;
    virtual TRSInPlaceGrowth InPlaceGrowth() const = 0;
    // Formatted text, edited in the formatted editor: its RTF (empty: none yet), and the plain
    // and formatted forms written back together.
    virtual bool InPlaceFormatted() const { return false; }
    virtual std::string InPlaceRTF() const { return {}; }
    virtual void SetInPlaceFormatted(const std::string& Text, const std::string& RTF) {
        (void)Text;
        (void)RTF;
    }

  protected:
    ~IRSInPlaceText() = default;
};

} // namespace rs
