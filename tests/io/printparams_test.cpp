// The print settings record: its stored form (132 bytes, magic, version gating, the oldest
// form without magic), values by name (locale-independent numbers, fallbacks for texts that
// are no numbers, ordinals outside their enumeration) and damaged streams.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "classes.h"
#include "required_tool.h"
#include "rsprintparams.h"
#include "rsutils_sys.h"
#include "scoped_env.h"

namespace rs {
namespace printparams_test {

std::vector<uint8_t> Save(const TIOPrintPreviewParams& P) {
    TMemoryStream m;
    P.SaveToStream(m);
    const auto* b = static_cast<const uint8_t*>(m.Memory());
    return {b, b + m.Size()};
}

void Load(TIOPrintPreviewParams& P, const std::vector<uint8_t>& Bytes) {
    TMemoryStream m;
    if (!Bytes.empty())
        m.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    m.SetPosition(0);
    P.LoadFromStream(m);
}

// Little-endian writers for hand-built records.
void PutI32(std::vector<uint8_t>& B, int32_t V) {
    for (int i = 0; i < 4; ++i)
        B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
}
void PutF64(std::vector<uint8_t>& B, double V) {
    uint64_t u;
    std::memcpy(&u, &V, 8);
    for (int i = 0; i < 8; ++i)
        B.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// The 21 items of the oldest form (no magic, no version), each away from its default.
std::vector<uint8_t> OldestRecord() {
    std::vector<uint8_t> b;
    PutF64(b, 0.5); // margins top, left, right, bottom
    PutF64(b, 0.25);
    PutF64(b, 0.75);
    PutF64(b, 2.0);
    b.push_back(8); // position: bottom right
    b.push_back(5); // size: poster
    PutF64(b, 3.0); // width
    PutF64(b, 2.0); // height
    PutF64(b, 2.2); // gamma
    b.push_back(1); // print thumbnails
    PutI32(b, 7);   // columns
    PutI32(b, 9);   // rows
    PutF64(b, 0.3); // spacing
    b.push_back(2); // style: border
    b.push_back(0); // show text
    PutI32(b, 640); // dialog width
    PutI32(b, 480); // dialog height
    b.push_back(1); // print selected
    return b;
}

TEST(PrintParams, FreshRecordIs132BytesWithMagicAndRoundTrips) {
    TIOPrintPreviewParams p;
    const std::vector<uint8_t> b = Save(p);
    ASSERT_EQ(b.size(), 132u);
    const std::vector<uint8_t> head = {4, 0, 0, 0, 'R', 'S', 'P', 'P', 81, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12), head);

    // Every field away from its default comes back.
    TIOPrintPreviewParams q;
    q.MarginTop = 0.5;
    q.Position = TIOPrintPreviewPosition::ppBottomLeft;
    q.Size = TIOPrintPreviewSize::psMultiplePages;
    q.Width = 2;
    q.Gamma = 2.2;
    q.PrintThumbnails = true;
    q.ThumbnailStyle = TIOPrintPreviewThumbnailStyle::ptCellBorder;
    q.PrintSelected = true;
    q.ContactSheetWidth = 333;
    q.HeadingColor = 0x0000FF;
    q.MaxiDlgHeight = 555;
    q.MaxiDlgMaximized = false;
    TIOPrintPreviewParams r;
    Load(r, Save(q));
    EXPECT_EQ(Save(r), Save(q));
    EXPECT_EQ(r.ContactSheetWidth, 333);
    EXPECT_EQ(r.HeadingColor, TColor(0x0000FF));
    EXPECT_FALSE(r.MaxiDlgMaximized);
}

TEST(PrintParams, OldestFormReadsTwentyOneItemsAndLeavesTheRest) {
    TIOPrintPreviewParams p;
    p.ContactSheetWidth = 99;
    p.HeadingSize = 17;
    p.MaxiDlgMaximized = false;
    const std::vector<uint8_t> b = OldestRecord();
    TMemoryStream m;
    m.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    m.SetPosition(0);
    p.LoadFromStream(m);
    EXPECT_EQ(m.Position(), static_cast<int64_t>(b.size())); // nothing read past the record
    EXPECT_EQ(p.MarginTop, 0.5);
    EXPECT_EQ(p.MarginBottom, 2.0);
    EXPECT_EQ(p.Position, TIOPrintPreviewPosition::ppBottomRight);
    EXPECT_EQ(p.Size, TIOPrintPreviewSize::psMultiplePages);
    EXPECT_EQ(p.Gamma, 2.2);
    EXPECT_TRUE(p.PrintThumbnails);
    EXPECT_EQ(p.ThumbnailColumns, 7);
    EXPECT_EQ(p.ThumbnailRows, 9);
    EXPECT_EQ(p.ThumbnailStyle, TIOPrintPreviewThumbnailStyle::ptBorder);
    EXPECT_FALSE(p.ThumbnailShowText);
    EXPECT_EQ(p.DlgWidth, 640);
    EXPECT_EQ(p.DlgHeight, 480);
    EXPECT_TRUE(p.PrintSelected);
    // Not in that form: untouched.
    EXPECT_EQ(p.ContactSheetWidth, 99);
    EXPECT_EQ(p.HeadingSize, 17);
    EXPECT_FALSE(p.MaxiDlgMaximized);
}

TEST(PrintParams, DamagedStreams) {
    // A Double whose low four bytes look like a huge string length is read as a margin,
    // never as a length; a record cut short raises the read error.
    std::vector<uint8_t> b = OldestRecord();
    b[0] = 0xFF, b[1] = 0xFF, b[2] = 0xFF, b[3] = 0x7F;
    TIOPrintPreviewParams p;
    Load(p, b);
    EXPECT_NE(p.MarginTop, 1.0);

    const std::vector<uint8_t> full = Save(TIOPrintPreviewParams{});
    for (size_t cut : {size_t(0), size_t(3), size_t(8), size_t(11), size_t(60), size_t(131)}) {
        TIOPrintPreviewParams q;
        EXPECT_THROW(Load(q, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut))),
                     EReadError)
            << cut;
    }
    // The magic with another length is not the magic: the bytes are a margin.
    std::vector<uint8_t> other = full;
    other[0] = 5;
    TIOPrintPreviewParams q;
    EXPECT_NO_THROW(Load(q, other));
    // Ordinals outside their enumerations are refused.
    std::vector<uint8_t> bad = full;
    bad[12 + 32] = 9;     // position
    bad[12 + 32 + 1] = 6; // size
    TIOPrintPreviewParams r;
    Load(r, bad);
    EXPECT_EQ(r.Position, TIOPrintPreviewPosition::ppCenter);
    EXPECT_EQ(r.Size, TIOPrintPreviewSize::psFitToPage);
}

TEST(PrintParams, PropertiesByName) {
    struct Case {
        const char* Name;
        const char* Value;
        const char* Read; // GetProperty afterwards
    };
    const Case cases[] = {
        {"margintop", "2.5", "2.5"},
        {"MarginLeft", "0,75", "0.75"},
        {"MARGIN\tRIGHT", "abc", "0"},
        {"gamma", "2.2", "2.2"},
        {"position", "8", "8"},
        {"position", "9", "8"}, // outside the enumeration: refused, 8 stays
        {"size", "-1", "1"},    // likewise
        {"thumbnailstyle", "3", "3"},
        {"thumbnailcolumns", "x", "4"},
        {"thumbnailrows", "x", "5"},
        {"printthumbnails", "t", "1"},
        {"thumbnailshowtext", "yes", "0"},
        {"printselected", "TRUE", "1"},
        {"contactsheetwidth", "abc", "1200"},
        {"contactsheetheight", "abc", "800"},
        {"contactsheetmargins", "abc", "12"},
        {"contactsheetspacing", "abc", "6"},
        {"headingsize", "x", "5"},
        {"headingcolor", "clRed", "clRed"},
        {"headingcolor", "nonsense", "clBlack"},
        {"maxidlgwidth", "800", "800"},
        {"dlgmaximized", "1", "1"},
    };
    TIOPrintPreviewParams p;
    for (const Case& c : cases) {
        p.SetProperty(c.Name, c.Value);
        EXPECT_EQ(p.GetProperty(c.Name), c.Read) << c.Name << " = " << c.Value;
    }
    EXPECT_EQ(p.GetProperty("nosuchname"), "");
    p.SetProperty("nosuchname", "1");
    EXPECT_EQ(p.GetProperty("MaxiDlgMaximized"), "1");
}

TEST(PrintParams, NumbersIgnoreTheLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        FAIL() << test::NotInstalled("the locale de_DE.UTF-8", "locales-all");
    test::ScopedEnv env("LC_ALL", "de_DE.UTF-8");
    std::locale oldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    const char oldSep = GetDecimalSeparator();
    SetDecimalSeparator(',');
    TIOPrintPreviewParams p;
    p.SetProperty("margintop", "2.5");
    const double top = p.MarginTop;
    const std::string text = p.GetProperty("MarginTop");
    SetDecimalSeparator(oldSep);
    std::locale::global(oldGlobal);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(top, 2.5);
    EXPECT_EQ(text, "2.5");
}

} // namespace printparams_test
} // namespace rs
