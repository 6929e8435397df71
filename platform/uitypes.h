#pragma once
// Input and drawing vocabulary of the class library: shift state, mouse buttons,
// virtual-key codes and keyboard shortcuts, the pen and brush enumerations with the
// ordinals that stored files use, font styles and content alignment.
#include <cstdint>
#include <string>
#include <string_view>

#include "tset.h"

namespace rs {

enum class TShiftStateItem : uint8_t {
    ssShift = 0,
    ssAlt = 1,
    ssCtrl = 2,
    ssLeft = 3,
    ssRight = 4,
    ssMiddle = 5,
    ssDouble = 6,
    ssTouch = 7,
    ssPen = 8,
    ssCommand = 9,
    ssHorizontal = 10,
};
using TShiftState = TSet<TShiftStateItem, 16>;

enum class TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

enum class TPenStyle : uint8_t {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
    psInsideFrame = 6,
    psUserStyle = 7,
    psAlternate = 8,
};
constexpr int TPenStyleCount = 9;

// Raster operations of a pen, in the order of the window system's R2 codes minus one.
enum class TPenMode : uint8_t {
    pmBlack = 0,
    pmWhite = 1,
    pmNop = 2,
    pmNot = 3,
    pmCopy = 4,
    pmNotCopy = 5,
    pmMergePenNot = 6,
    pmMaskPenNot = 7,
    pmMergeNotPen = 8,
    pmMaskNotPen = 9,
    pmMerge = 10,
    pmNotMerge = 11,
    pmMask = 12,
    pmNotMask = 13,
    pmXor = 14,
    pmNotXor = 15,
};
constexpr int TPenModeCount = 16;

enum class TBrushStyle : uint8_t {
    bsSolid = 0,
    bsClear = 1,
    bsHorizontal = 2,
    bsVertical = 3,
    bsFDiagonal = 4,
    bsBDiagonal = 5,
    bsCross = 6,
    bsDiagCross = 7,
};
constexpr int TBrushStyleCount = 8;

// Style flags of a font.
enum class TFontStyle : uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };
using TFontStyles = TSet<TFontStyle, 8>;

// Horizontal alignment of a control's content.
enum class TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// Virtual-key codes of the window system (letters and digits are their upper-case ASCII).
using TVirtualKey = uint16_t;
constexpr TVirtualKey vkLButton = 0x01, vkRButton = 0x02, vkCancel = 0x03, vkMButton = 0x04;
constexpr TVirtualKey vkBack = 0x08, vkTab = 0x09, vkClear = 0x0C, vkReturn = 0x0D;
constexpr TVirtualKey vkShift = 0x10, vkControl = 0x11, vkMenu = 0x12, vkPause = 0x13, vkCapital = 0x14;
constexpr TVirtualKey vkEscape = 0x1B, vkSpace = 0x20, vkPrior = 0x21, vkNext = 0x22, vkEnd = 0x23,
                      vkHome = 0x24;
constexpr TVirtualKey vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27, vkDown = 0x28;
constexpr TVirtualKey vkSelect = 0x29, vkPrint = 0x2A, vkExecute = 0x2B, vkSnapshot = 0x2C;
constexpr TVirtualKey vkInsert = 0x2D, vkDelete = 0x2E, vkHelp = 0x2F;
constexpr TVirtualKey vk0 = 0x30, vk1 = 0x31, vk2 = 0x32, vk3 = 0x33, vk4 = 0x34, vk5 = 0x35, vk6 = 0x36,
                      vk7 = 0x37, vk8 = 0x38, vk9 = 0x39;
constexpr TVirtualKey vkA = 0x41, vkB = 0x42, vkC = 0x43, vkD = 0x44, vkE = 0x45, vkF = 0x46, vkG = 0x47,
                      vkH = 0x48, vkI = 0x49, vkJ = 0x4A, vkK = 0x4B, vkL = 0x4C, vkM = 0x4D, vkN = 0x4E,
                      vkO = 0x4F, vkP = 0x50, vkQ = 0x51, vkR = 0x52, vkS = 0x53, vkT = 0x54, vkU = 0x55,
                      vkV = 0x56, vkW = 0x57, vkX = 0x58, vkY = 0x59, vkZ = 0x5A;
constexpr TVirtualKey vkLWin = 0x5B, vkRWin = 0x5C, vkApps = 0x5D, vkSleep = 0x5F;
constexpr TVirtualKey vkNumpad0 = 0x60, vkNumpad1 = 0x61, vkNumpad2 = 0x62, vkNumpad3 = 0x63,
                      vkNumpad4 = 0x64, vkNumpad5 = 0x65, vkNumpad6 = 0x66, vkNumpad7 = 0x67,
                      vkNumpad8 = 0x68, vkNumpad9 = 0x69;
constexpr TVirtualKey vkMultiply = 0x6A, vkAdd = 0x6B, vkSeparator = 0x6C, vkSubtract = 0x6D,
                      vkDecimal = 0x6E, vkDivide = 0x6F;
constexpr TVirtualKey vkF1 = 0x70, vkF2 = 0x71, vkF3 = 0x72, vkF4 = 0x73, vkF5 = 0x74, vkF6 = 0x75,
                      vkF7 = 0x76, vkF8 = 0x77, vkF9 = 0x78, vkF10 = 0x79, vkF11 = 0x7A, vkF12 = 0x7B,
                      vkF13 = 0x7C, vkF14 = 0x7D, vkF15 = 0x7E, vkF16 = 0x7F, vkF17 = 0x80, vkF18 = 0x81,
                      vkF19 = 0x82, vkF20 = 0x83, vkF21 = 0x84, vkF22 = 0x85, vkF23 = 0x86, vkF24 = 0x87;
constexpr TVirtualKey vkNumLock = 0x90, vkScroll = 0x91;
constexpr TVirtualKey vkLShift = 0xA0, vkRShift = 0xA1, vkLControl = 0xA2, vkRControl = 0xA3, vkLMenu = 0xA4,
                      vkRMenu = 0xA5;
constexpr TVirtualKey vkSemicolon = 0xBA, vkEqual = 0xBB, vkComma = 0xBC, vkMinus = 0xBD, vkPeriod = 0xBE,
                      vkSlash = 0xBF, vkTilde = 0xC0, vkLeftBracket = 0xDB, vkBackslash = 0xDC,
                      vkRightBracket = 0xDD, vkQuote = 0xDE;

// A keyboard shortcut: the virtual-key code in the low byte plus the modifier bits.
using TShortCut = uint16_t;
constexpr TShortCut scCommand = 0x1000, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

TShortCut ShortCut(TVirtualKey Key, const TShiftState& Shift);
void ShortCutToKey(TShortCut ShortCut, TVirtualKey& Key, TShiftState& Shift);
// "Ctrl+L", "Shift+Ctrl+F5", "Alt+Enter", "Ctrl+." ; modifiers in the order Shift, Ctrl,
// Alt. An unnamed key gives "" for the whole shortcut.
std::string ShortCutToText(TShortCut ShortCut);
// The inverse, ignoring ASCII case and spaces around '+'; 0 when the text is no shortcut.
TShortCut TextToShortCut(std::string_view Text);

} // namespace rs
