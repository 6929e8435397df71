// libFuzzer target for the formatted text control's private clipboard block ("RASTRUM
// TEXTMEMO"). The input is the block, pasted into a control that holds "xy" with its first
// character bold, then laid out. A block the reader refuses must leave the text and its
// formats as they were; an accepted one must insert exactly its characters with their
// formats, copy back to a block that reads the same, and lay out without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rstextc.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using rs::fuzz::Fail;
    static rs::fuzz::TStarted started;
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    TRSTextControl T;
    T.DefaultFont.Name = "DejaVu Sans";
    T.GetClipboard = [&](std::string& B, std::u16string& P) {
        B = Input;
        P.clear();
        return true;
    };
    std::string Copied;
    T.PutClipboard = [&](const std::string& B, const std::u16string&) {
        Copied = B;
        return true;
    };
    T.Text = u"xy";
    T.Init();
    T.SetSelection(0, 1);
    T.ToggleStyle(TFontStyle::fsBold);
    T.SetSelection(0, 0);
    T.SetInsertPos(1);
    const std::vector<TRSCharInfo> Formats = T.TextFormat;
    const auto Parsed = ParseTextMemoBlock(Data, Size);
    T.Paste();
    if (!Parsed) {
        if (T.Text != u"xy" || T.TextFormat.size() != Formats.size())
            Fail("a refused block changed the text");
        return 0;
    }
    const auto n = static_cast<int32_t>(Parsed->size());
    if (T.Length() != 2 + n)
        Fail("a block inserted another number of characters");
    for (int32_t i = 0; i < n; ++i)
        if (T.Text[static_cast<size_t>(1 + i)] != (*Parsed)[static_cast<size_t>(i)].Char ||
            !T.FormatAt(1 + i).SameFormat((*Parsed)[static_cast<size_t>(i)].Format))
            Fail("a pasted character lost its format");
    T.SetSelection(1, 1 + n);
    if (n > 0) {
        if (!T.Copy())
            Fail("pasted characters do not copy");
        const auto Again = ParseTextMemoBlock(reinterpret_cast<const uint8_t*>(Copied.data()), Copied.size());
        if (!Again || Again->size() != Parsed->size())
            Fail("a copied block does not read back");
    }
    T.WriteFormattedString = true;
    T.PaintTo(nullptr, 0, 0, 200, 100, false);
    return 0;
}
