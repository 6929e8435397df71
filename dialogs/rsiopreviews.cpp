/*
 * Shows a dialog in which the user sets the save parameters of an image format and compares the
 * source with a preview of the saved result. PageItems describes the format pages, whose controls
 * edit working copies kept in the dialog: ResetParameters fills the copies from Params, the change
 * handlers store into them, and WriteParameters puts those of the active page back on OK or Apply.
 * DoPreview writes the same copies to the parameters of the source's own I/O object, so trying
 * values out leaves Params alone. The flag fDoChange keeps the handlers quiet while the dialog
 * itself sets controls. RunPreviews needs its order of calls: parameters, mode, source image, set
 * of pages, then the modal window, whose first showing runs FirstActivation and makes the first
 * preview.
 */
#include "rsiopreviews.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dialogs.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsdialogcommands.h"
#include "rsfieldrecord.h"
#include "rsformats.h"
#include "rsformbinder.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsopensavedlg.h"
#include "rsprnform.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_gui.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_pickers.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

using enum TIOPreviewPage;
using FK = TFormControlKind;
using TC = TIOTIFFCompression;
using TP = TIOTIFFPhotometInterpret;

// A pixel shape as bits per sample and samples per pixel, so {8, 3} is 24-bit true colour. The
// tables below are indexed by the selected entry of a colour list, so their rows must keep the
// order of the texts in PageItems.
struct TShape {
    int32_t Bits;
    int32_t Samples;
};

// The colour lists and the shapes they stand for.
constexpr TShape kBMPShapes[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}, {8, 4}};
// One row for each of the four PCX entries. The 32-bit row is left to BMP, where PageItems adds a
// fifth entry to the list.
constexpr TShape kPCXShapes[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
// Serves the TGA page as well: both pages offer B/W, 256 and 16M in this order, and TPageWriter
// and ResultGetPalette look both up here.
constexpr TShape kPNGShapes[] = {{1, 1}, {8, 1}, {8, 3}};
// The 16-bit row puts true colour at index 4 here but at index 3 in the simplified table.
// ApplyTIFFColors and the TIFF handlers use these indexes as plain numbers, so a new row means
// changing them too.
constexpr TShape kTIFFShapes[] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {8, 3}};
constexpr TShape kTIFFSimpleShapes[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};

// The TIFF compression list, index by index.
constexpr TC kTIFFCompressions[] = {TC::ioTIFF_UNCOMPRESSED, TC::ioTIFF_CCITT1D,  TC::ioTIFF_G3FAX1D,
                                    TC::ioTIFF_G3FAX2D,      TC::ioTIFF_G4FAX,    TC::ioTIFF_LZW,
                                    TC::ioTIFF_JPEG,         TC::ioTIFF_PACKBITS, TC::ioTIFF_ZIP};
// The position of JPEG in the list above. The fax codes are tested as the range 1 to 4 in several
// methods, so inserting an entry shifts both this number and that range, besides the texts in
// PageItems.
constexpr int32_t kTIFFJpegIndex = 6;

// Searches the list for the code and gives its position, which is not the code's own number:
// ioTIFF_LZW gives 5, the place of "LZW" in the combo box.
int32_t TIFFCompressionIndex(TC C) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTIFFCompressions)); ++i)
        if (kTIFFCompressions[i] == C)
            return i;
    return 0; // the codes without an entry show as uncompressed
}

// The index is held inside the table, so a list without a selection is accepted: -1 on kPNGShapes
// gives {1, 1}, and 9 gives the last row {8, 3}.
template <size_t N> TShape ShapeAt(const TShape (&Table)[N], int32_t Index) {
    return Table[std::clamp<int32_t>(Index, 0, static_cast<int32_t>(N) - 1)];
}

// A number typed in an edit, Fallback when it is none.
int32_t NumberOr(const std::string& Text, int32_t Fallback) {
    // Spaces around the number are ignored, and an empty text or one such as "abc" gives Fallback.
    // The range is not checked here, so callers clamp a number before they move a track bar to it.
    return StrToIntDef(Trim(Text), Fallback);
}

// Colours of bits x samples: (2^bits)^samples, saturated.
int64_t ColorCount(int32_t Bits, int32_t Samples) {
    // Works on the exponent: 8 bits x 3 samples shift by 24, which makes 16,777,216 colours, and 1
    // x 1 makes 2. Bits are clamped and the total is cut at 62, so the shift stays within a signed
    // 64-bit number; negative samples count as none and give 1.
    const int64_t shift = static_cast<int64_t>(std::clamp(Bits, 0, 62)) * std::max(Samples, 0);
    return shift >= 62 ? (int64_t{1} << 62) : (int64_t{1} << shift);
}

std::string Word(int Index) {
    return GetMsgWord(static_cast<TMsgLanguageWords>(Index));
}

struct TPageInfo {
    const char* Tab;     // the tab's name (and the prefix of its controls)
    const char* Caption; // the tab's caption
    int32_t FileType;    // written by OK
    TIOPreviewPage Full; // the full form of the page (whose fields OK writes)
};
// Info looks a page up by its enum number, so the rows must follow the order of TIOPreviewPage.
// The constructor makes the tabs from the same rows. A simplified page carries an "S" after the
// tab name of its full form, which SetCompressedSize relies on to find the pair.
constexpr TPageInfo kPages[TIOPreviewPageCount] = {
    {"JPEG", "JPEG", ft::JPEG, pgJPEG},      {"JPEGS", "JPEG", ft::JPEG, pgJPEG},
    {"TIFF", "TIFF", ft::TIFF, pgTIFF},      {"TIFFS", "TIFF", ft::TIFF, pgTIFF},
    {"GIF", "GIF", ft::GIF, pgGIF},          {"GIFS", "GIF", ft::GIF, pgGIF},
    {"BMP", "BMP", ft::BMP, pgBMP},          {"PCX", "PCX", ft::PCX, pgPCX},
    {"PNG", "PNG", ft::PNG, pgPNG},          {"TGA", "TGA", ft::TGA, pgTGA},
    {"J2000", "JPEG2000", ft::J2K, pgJ2000},
};

const TPageInfo& Info(TIOPreviewPage P) {
    return kPages[static_cast<int>(P)];
}

// The pages of each mode in their order, with the bit that shows them.
struct TPageBit {
    TIOPreviewPage Page;
    TPreviewParamsItem Bit;
};
using PI = TPreviewParamsItem;
// FirstActivation walks this list, or the full one below, and shows the pages whose bit was asked
// for. The order matters when no page fits the file type: the first shown entry then becomes the
// active page, which is JPEG or else PNG here, but JPEG or else TIFF in the full order.
constexpr TPageBit kSimpleOrder[] = {
    {pgJPEGSimple, PI::ppJPEG}, {pgPNG, PI::ppPNG},     {pgTIFFSimple, PI::ppTIFF}, {pgGIFSimple, PI::ppGIF},
    {pgBMP, PI::ppBMP},         {pgJ2000, PI::ppJ2000}, {pgPCX, PI::ppPCX},         {pgTGA, PI::ppTGA}};
constexpr TPageBit kFullOrder[] = {{pgJPEG, PI::ppJPEG}, {pgTIFF, PI::ppTIFF},  {pgGIF, PI::ppGIF},
                                   {pgBMP, PI::ppBMP},   {pgPCX, PI::ppPCX},    {pgPNG, PI::ppPNG},
                                   {pgTGA, PI::ppTGA},   {pgJ2000, PI::ppJ2000}};

// What the simplified pages do not show.
// The PNG page's group of the settings only the full dialog offers.
constexpr const char* kPNGAdvancedGroup = "grpPNGAdvanced";

// Names a control by field and kind, which is how FirstActivation finds it to hide it together
// with its label. A row therefore needs a control that PageItems gave a label, because LabelOf
// raises ERSException when there is none.
struct TFullOnly {
    TIOPreviewPage Page;
    const char* Field;
    TRSFormItemKind Kind;
};
constexpr TFullOnly kFullOnly[] = {{pgPNG, "PNG_Background", TRSFormItemKind::fikColor},
                                   {pgJ2000, "J2000_ColorSpace", TRSFormItemKind::fikComboBox},
                                   {pgTGA, "TGA_Background", TRSFormItemKind::fikColor},
                                   {pgTGA, "TGA_ImageName", TRSFormItemKind::fikEdit},
                                   {pgTGA, "TGA_Descriptor", TRSFormItemKind::fikEdit}};

// Row geometry of the pages.
constexpr int32_t kRow = 24;
// Columns start at 8, 118, 244 and 334, and rows are 24 apart with controls 22 high. Cell(1, 2,
// 160) gives left 118, top 8 + 2 x 24 = 56, right 278 and bottom 78.
TRect Cell(int32_t Col, int32_t Row, int32_t Width = 130) {
    const int32_t x = Col == 0 ? 8 : Col == 1 ? 118 : Col == 2 ? 244 : 334;
    const int32_t y = 8 + Row * kRow;
    return TRect{x, y, x + Width, y + 22};
}

// ---- The page descriptions ----

using IK = TRSFormItemKind;

// A control of Field (none: a control the page fills itself), with its label at LabelAt
// when it has a caption word.
TRSFormItem Bound(IK Kind, std::string Field, std::string Name, TRect Bounds, int32_t WordIndex = -1,
                  TRect LabelAt = {}, std::string Parent = {}) {
    return PlacedItem(Kind, std::move(Field), std::move(Name), Bounds, WordIndex, LabelAt, std::move(Parent));
}
// A caption of its own (a message word, or Text without one).
TRSFormItem Caption(std::string Name, TRect Bounds, int32_t WordIndex, bool Colon = true,
                    std::string Parent = {}) {
    TRSFormItem i = Bound(IK::fikLabel, {}, std::move(Name), Bounds, WordIndex, {}, std::move(Parent));
    i.Colon = Colon;
    return i;
}
// The text has no message word, so a change of language leaves it as it is. The size values start
// empty this way and are filled in later.
TRSFormItem Text(std::string Name, TRect Bounds, std::string Text, std::string Parent = {}) {
    TRSFormItem i = Caption(std::move(Name), Bounds, -1, false, std::move(Parent));
    i.Caption = std::move(Text);
    return i;
}
TRSFormItem Group(std::string Name, TRect Bounds, int32_t WordIndex) {
    TRSFormItem i = Caption(std::move(Name), Bounds, WordIndex);
    i.Kind = IK::fikGroupBox;
    return i;
}
TRSFormItem Combo(std::string Field, std::string Name, TRect Bounds, std::vector<std::string> Items,
                  int32_t WordIndex = -1, TRect LabelAt = {}, std::string Parent = {}) {
    TRSFormItem i = Bound(IK::fikComboBox, std::move(Field), std::move(Name), Bounds, WordIndex, LabelAt,
                          std::move(Parent));
    i.Items = std::move(Items);
    return i;
}
// Max counts only for a field without limits of its own. Scale turns the value into a position:
// with 1000, a rate of 0.25 stands at 250.
TRSFormItem Track(std::string Field, std::string Name, TRect Bounds, int32_t Max, int32_t Line, int32_t Page,
                  double Scale = 1) {
    TRSFormItem i = Bound(IK::fikTrackBar, std::move(Field), std::move(Name), Bounds);
    i.Max = Max;
    i.LineSize = Line;
    i.PageSize = Page;
    i.Scale = Scale;
    return i;
}
// A label and a control in the rows of a page.
TRSFormItem Row(IK Kind, std::string Field, std::string Name, int32_t RowIndex, int32_t Width,
                int32_t WordIndex) {
    // The label is 108 wide from x 8 and so ends at 116, two pixels before the control at 118.
    return Bound(Kind, std::move(Field), std::move(Name), Cell(1, RowIndex, Width), WordIndex,
                 Cell(0, RowIndex, 108));
}
TRSFormItem RowCombo(std::string Field, std::string Name, int32_t RowIndex, std::vector<std::string> Items,
                     int32_t WordIndex) {
    return Combo(std::move(Field), std::move(Name), Cell(1, RowIndex), std::move(Items), WordIndex,
                 Cell(0, RowIndex, 108));
}

// The original and compressed size rows of a page: their captions and values.
std::string SizeRowName(const std::string& Tab, int32_t K) {
    // K must be 0 to 3. BuildPages stores the controls in fSizeRows under the same numbers, so 1
    // is the original size's value and 3 the compressed one's: for "TIFFS" and 3 the name is
    // "lblTIFFSCompressedSizeValue".
    static constexpr const char* kSuffix[] = {"OriginalSize", "OriginalSizeValue", "CompressedSize",
                                              "CompressedSizeValue"};
    return "lbl" + Tab + kSuffix[K];
}
// Takes up RowIndex and the row after it. The value labels stay empty until ShowOriginalSize and
// SetCompressedSize write to them.
void SizeRows(std::vector<TRSFormItem>& Items, const std::string& Tab, int32_t RowIndex) {
    Items.push_back(Caption(SizeRowName(Tab, 0), Cell(0, RowIndex, 108), 43));
    Items.push_back(Text(SizeRowName(Tab, 1), Cell(1, RowIndex, 160), {}));
    Items.push_back(Caption(SizeRowName(Tab, 2), Cell(0, RowIndex + 1, 108), 44));
    Items.push_back(Text(SizeRowName(Tab, 3), Cell(1, RowIndex + 1, 160), {}));
}

// The TIFF compression list, item by item.
std::vector<double> TIFFCompressionValues() {
    // With these values the combo box finds its entry by the stored code, so the codes need not
    // count up in the order of the list.
    std::vector<double> v;
    for (TC c : kTIFFCompressions)
        v.push_back(static_cast<double>(static_cast<int32_t>(c)));
    return v;
}

// Every page's description, in the page control's order. Each page's controls are bound to
// the working copy of the field they edit.
std::vector<TRSFormItem> PageItems(TIOPreviewPage Page) {
    // Used twice: BuildPages makes the controls from the list, and ToParams reads the field names
    // from it. A field added to a full page is therefore also written on OK, provided TIOParams
    // has a field of the same name.
    std::vector<TRSFormItem> r;
    const std::vector<std::string> tiffCompressions = {
        "Uncompressed", "CCITT1D", "G3Fax1D", "G3Fax2D", "G4Fax", "LZW", "JPEG", "Packbits", "ZIP"};
    const std::vector<std::string> gifColors = {"B/W", "4", "8", "16", "32", "64", "128", "256"};
    // The value stored for each entry above is its number of bits: "16" is the fourth entry and
    // stores 4, since 2^4 = 16.
    const std::vector<double> gifBits = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string tab = Info(Page).Tab;
    // The reference returned points into the vector and is good only until the next add, which may
    // move the items. Further settings of an item have to be made before another one is added.
    auto add = [&](TRSFormItem I) -> TRSFormItem& { return r.emplace_back(std::move(I)); };
    switch (Page) {
    case pgJPEG: {
        // The edit and the track bar below share one field. With Stores off, the page's Store
        // takes the value from the track bar alone, and ControlOf without a kind finds the track
        // bar; the text handlers depend on both.
        add(Row(IK::fikEdit, "JPEG_Quality", "edJPEGQuality", 0, 40, 38)).Stores = false;
        add(Track("JPEG_Quality", "tbJPEGQuality", TRect{8, 32, 236, 58}, 100, 1, 5));
        add(Group("grpJPEGAdvanced", TRect{244, 0, 462, 136}, 45));
        const std::string g = "grpJPEGAdvanced";
        add(Combo("JPEG_DCTMethod", "cbJPEGDCT", TRect{104, 20, 208, 42}, {"ISlow", "IFast", "Float"}, 39,
                  TRect{8, 20, 100, 42}, g));
        add(Bound(IK::fikEdit, "JPEG_Smooth", "edJPEGSmooth", TRect{104, 46, 154, 68}, 40,
                  TRect{8, 46, 100, 68}, g));
        add(Combo("JPEG_ColorSpace", "cbJPEGPhotometric", TRect{104, 72, 208, 94},
                  {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"}, 49, TRect{8, 72, 100, 94}, g));
        add(Bound(IK::fikCheckBox, "JPEG_OptimalHuffman", "chkJPEGOptimalHuffman", TRect{8, 94, 208, 114}, 42,
                  {}, g));
        add(Bound(IK::fikCheckBox, "JPEG_Progressive", "chkJPEGProgressive", TRect{8, 114, 208, 134}, 46, {},
                  g));
        SizeRows(r, tab, 3);
        break;
    }
    case pgJPEGSimple:
        add(Row(IK::fikEdit, "JPEG_Quality", "edJPEGSQuality", 0, 40, 38)).Stores = false;
        add(Track("JPEG_Quality", "tbJPEGSQuality", TRect{164, 4, 440, 30}, 100, 1, 5));
        SizeRows(r, tab, 2);
        break;
    case pgTIFF: {
        TRSFormItem& comp = add(RowCombo("TIFF_Compression", "cbTIFFCompression", 0, tiffCompressions, 47));
        comp.Values = TIFFCompressionValues();
        comp.Unmatched = TRSUnmatched::umFirst; // the codes without an entry show as uncompressed
        add(Row(IK::fikSpinEdit, "TIFF_ImageIndex", "edTIFFImageIndex", 1, 60, 48)).Max = 1000;
        add(RowCombo("TIFF_PhotometInterpret", "cbTIFFPhotometric", 2,
                     {"WhiteIsZero/Gray", "BlackIsZero/Gray", "RGB", "RGBPalette", "TransPMask", "CMYK",
                      "YCbCr", "CIELab"},
                     49));
        // No single field can hold this choice, as an entry stands for bits and samples together.
        // ApplyTIFFColors selects the entry and TIFFChange turns it back into the two numbers.
        add(RowCombo({}, "cbTIFFColors", 3, {"B/W", "16", "256", "65,536", "16M"}, 57));
        add(Group("grpTIFFDocument", TRect{244, 0, 462, 210}, 50));
        struct TDoc {
            const char* Field;
            const char* Name;
            int32_t Word, SubWord;
        };
        const TDoc doc[] = {{"TIFF_XPos", "edTIFFXPos", 62, 56},
                            {"TIFF_YPos", "edTIFFYPos", 63, 56},
                            {"TIFF_DocumentName", "edTIFFName", 51, -1},
                            {"TIFF_ImageDescription", "edTIFFDescription", 52, -1},
                            {"TIFF_PageName", "edTIFFPageName", 53, -1},
                            {"TIFF_PageNumber", "edTIFFPageNumber", 54, -1}};
        for (int32_t i = 0; i < 6; ++i) {
            // Rows are 26 apart from 18. The sixth, the page number, starts at 18 + 5 x 26 = 148
            // and ends at x 140, which leaves room on its line for the caption at 144.
            const int32_t y = 18 + i * 26;
            add(Bound(IK::fikEdit, doc[i].Field, doc[i].Name, TRect{106, y, i == 5 ? 140 : 210, y + 22},
                      doc[i].Word, TRect{8, y, 104, y + 22}, "grpTIFFDocument"))
                .SubWord = doc[i].SubWord;
        }
        add(Caption("lblTIFFPageCount", TRect{144, 148, 166, 170}, 55, false, "grpTIFFDocument"));
        add(Bound(IK::fikEdit, "TIFF_PageCount", "edTIFFPageCount", TRect{218, 158, 280, 180}, -1, {},
                  "grpTIFFDocument"));
        SizeRows(r, tab, 5);
        break;
    }
    case pgTIFFSimple: {
        TRSFormItem& comp = add(RowCombo("TIFF_Compression", "cbTIFFSCompression", 0, tiffCompressions, 47));
        comp.Values = TIFFCompressionValues();
        comp.Unmatched = TRSUnmatched::umFirst;
        // This list has no 16-bit entry, so 16M is index 3 and the shapes come from
        // kTIFFSimpleShapes.
        add(RowCombo({}, "cbTIFFSColors", 1, {"2", "16", "256", "16M"}, 57));
        SizeRows(r, tab, 2);
        break;
    }
    case pgGIF: {
        add(Row(IK::fikSpinEdit, "GIF_ImageIndex", "edGIFImageIndex", 0, 60, 48)).Max = 1000;
        TRSFormItem& colors = add(RowCombo("GIF_BitsPerSample", "cbGIFColors", 1, gifColors, 57));
        colors.Values = gifBits;
        // The bits are taken from the general parameters and may exceed what the list offers. A
        // 16-bit setting then shows the nearest entry, 8 bits or "256", instead of an empty box.
        colors.Unmatched = TRSUnmatched::umNearest;
        add(Bound(IK::fikCheckBox, "GIF_FlagTranspColor", "chkGIFTransparent", Cell(0, 2, 108), 58));
        add(Row(IK::fikColor, "GIF_TranspColor", "btnGIFTranspColor", 3, 130, 59));
        add(Bound(IK::fikCheckBox, "GIF_Interlaced", "chkGIFInterlaced", Cell(0, 4, 108), 60));
        add(Row(IK::fikColor, "GIF_Background", "btnGIFBackground", 5, 130, 61));
        add(Group("grpGIFAdvanced", TRect{244, 0, 462, 110}, 45));
        struct TAdv {
            const char* Field;
            const char* Name;
            int32_t Word;
        };
        const TAdv adv[] = {{"GIF_DelayTime", "edGIFDelay", 64},
                            {"GIF_XPos", "edGIFXPos", 62},
                            {"GIF_YPos", "edGIFYPos", 63}};
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t y = 18 + i * 26;
            add(Bound(IK::fikEdit, adv[i].Field, adv[i].Name, TRect{126, y, 164, y + 22}, adv[i].Word,
                      TRect{8, y, 124, y + 22}, "grpGIFAdvanced"));
        }
        add(Text("lblGIFDelayUnit", TRect{168, 18, 216, 40}, "1/100 s", "grpGIFAdvanced"));
        SizeRows(r, tab, 6);
        break;
    }
    case pgGIFSimple: {
        TRSFormItem& colors = add(RowCombo("GIF_BitsPerSample", "cbGIFSColors", 0, gifColors, 57));
        colors.Values = gifBits;
        colors.Unmatched = TRSUnmatched::umNearest;
        SizeRows(r, tab, 2);
        break;
    }
    case pgBMP:
    case pgPCX: {
        // Field and control names are put together from the tab name, for example
        // "BMP_Compression" and "cbBMPCompression", so renaming one of these tabs would break the
        // binding and raise ERSException when the page is built.
        add(RowCombo(tab + "_Compression", "cb" + tab + "Compression", 0, {"Uncompressed", "RLE"}, 47));
        std::vector<std::string> colors = {"B/W", "16", "256", "16M"};
        if (Page == pgBMP)
            colors.push_back("16M (32bit)");
        add(RowCombo(tab + "_BitsPerPixel", "cb" + tab + "Colors", 1, colors, 57));
        SizeRows(r, tab, 2);
        break;
    }
    case pgPNG: {
        add(RowCombo("PNG_Colors", "cbPNGColors", 0, {"B/W", "256", "16M"}, 57));
        add(Row(IK::fikColor, "PNG_Background", "btnPNGBackground", 1, 130, 61));
        add(Group(kPNGAdvancedGroup, TRect{244, 0, 462, 110}, 45));
        const std::string g = kPNGAdvancedGroup;
        add(Combo("PNG_Filter", "cbPNGFilter", TRect{104, 18, 208, 40}, {"None", "Sub", "Paeth"}, 65,
                  TRect{8, 18, 100, 40}, g));
        // The index itself is the stored value, from 0 for "None" to 9 for "Max". A value outside
        // the list shows the closest end.
        add(Combo("PNG_Compression", "cbPNGCompression", TRect{104, 46, 208, 68},
                  {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"}, 47, TRect{8, 46, 100, 68}, g))
            .Unmatched = TRSUnmatched::umNearest;
        add(Bound(IK::fikCheckBox, "PNG_Interlaced", "chkPNGInterlaced", TRect{8, 74, 200, 96}, 60, {}, g));
        SizeRows(r, tab, 2);
        break;
    }
    case pgTGA:
        add(RowCombo("TGA_Colors", "cbTGAColors", 0, {"B/W", "256", "16M"}, 57));
        add(Row(IK::fikColor, "TGA_Background", "btnTGABackground", 1, 130, 61));
        add(Bound(IK::fikCheckBox, "TGA_Compressed", "chkTGACompressed", Cell(0, 2, 200), 47));
        add(Bound(IK::fikEdit, "TGA_ImageName", "edTGAName", Cell(3, 0, 124), 51, Cell(2, 0, 88)));
        add(Bound(IK::fikEdit, "TGA_Descriptor", "edTGADescription", Cell(3, 1, 124), 52, Cell(2, 1, 88)));
        SizeRows(r, tab, 3);
        break;
    case pgJ2000: {
        TRSFormItem& rate = add(Row(IK::fikEdit, "J2000_Rate", "edJ2000Rate", 0, 50, 127));
        // Number and track bar both show thousandths, so a stored 0.25 reads 250. As with the JPEG
        // quality, the track bar is the control that stores.
        rate.Scale = 1000;
        rate.Stores = false;
        // The rate in thousandths of the full rate, which the unit beside the number says.
        add(Text("lblJ2000RateUnit", TRect{172, 8, 214, 30}, "/ 1000"));
        add(Track("J2000_Rate", "tbJ2000Rate", TRect{216, 4, 440, 30}, 1000, 10, 50, 1000));
        add(RowCombo("J2000_ColorSpace", "cbJ2000Photometric", 1, {"GrayScale", "RGB", "YCbCr"}, 49));
        SizeRows(r, tab, 2);
        break;
    }
    }
    return r;
}

} // namespace

// The result bitmap exists first because the result view and fResultIO both work on it directly.
// The tabs must be there before BuildPages places controls on them, and the final SetSimplified
// gives the window a valid size and layout until the caller picks a mode.
TfIOPreviews::TfIOPreviews() : fResult(std::make_unique<TRSBitmap>()), fPreviewsFrame(clWhite) {
    fPreviewsFrame.Source->SetMouseInteractGeneral(
        TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    fPreviewsFrame.Source->OnViewChange = [this](TObject*, int32_t) { rsnSourceViewChange(); };
    fPreviewsFrame.Result->SetExternalBitmap(fResult.get());
    ftmrApplyAct = std::make_unique<TTimer>();
    ftmrApplyAct->SetEnabled(false);
    // In milliseconds. ScheduleOrRun restarts this wait at a change, so a preview follows once the
    // user has paused for three quarters of a second.
    ftmrApplyAct->SetInterval(750);
    ftmrApplyAct->OnTimer = [this](TObject*) { tmrApplyActTimer(); };
    fResultIO = TRastrumIO::CreateFromBitmap(fResult.get());
    fFont = std::make_unique<TFont>();
    fHost.Font = fFont.get();
    fHost.Caption = "Parameters Preview";
    // One tab for each page in the enum's order, so a page's number is also the index of its tab.
    // TabOf, PageOfTab and PageShown build on that; pages that are not wanted are hidden, not
    // removed.
    for (const TPageInfo& p : kPages)
        fHost.Tabs.push_back(TFormTab{p.Tab, p.Caption, true});
    BuildPages();
    fHost.OnShow = [this] { FirstActivation(); };
    fHost.OnTabChange = [this](int32_t) { PageChanged(); };
    fHost.OnResize = [this](int32_t W, int32_t H, bool User) { FormResize(W, H, User); };
    fHost.OnPaintBackground = [this](TCanvas& C, int32_t W, int32_t H) { FormPaintBackground(C, W, H); };
    SetSimplified(false);
}

TfIOPreviews::~TfIOPreviews() = default;

// Keeps a pointer to the control in fFrame besides adding it to the host, because Control looks
// there to find the frame's controls by name.
TFormControl& TfIOPreviews::AddFrame(TFormControl& C, const std::string& Name, TFormControlKind Kind,
                                     const std::string& Caption) {
    fFrame.push_back(&C);
    return fPreviewsFrame.Add(fHost, C, Name, Kind, Caption);
}

// Searches the frame before the pages and takes the first match, so a page control named like a
// frame control could not be reached. An unknown name raises ERSException.
TFormControl& TfIOPreviews::Control(const std::string& Name) {
    for (TFormControl* c : fFrame)
        if (c->Name == Name)
            return *c;
    for (const auto& p : fPages)
        if (TFormControl* c = p->Find(Name))
            return *c;
    throw ERSException(SUnknownControl(Name));
}

TRSColorButton& TfIOPreviews::GIFTranspColorButton() {
    // The name must be the one PageItems gives the button: ColorButton returns null for an unknown
    // name, and the result is dereferenced at once. The same holds for the three getters below.
    return *Page(pgGIF).ColorButton("btnGIFTranspColor");
}
TRSColorButton& TfIOPreviews::GIFBackgroundButton() {
    return *Page(pgGIF).ColorButton("btnGIFBackground");
}
TRSColorButton& TfIOPreviews::PNGBackgroundButton() {
    return *Page(pgPNG).ColorButton("btnPNGBackground");
}
TRSColorButton& TfIOPreviews::TGABackgroundButton() {
    return *Page(pgTGA).ColorButton("btnTGABackground");
}

// Loading a page leaves the host unsynchronised, so methods that change controls finish with this
// call.
void TfIOPreviews::SyncPage() {
    fHost.SyncAll();
}

void TfIOPreviews::BuildPages() {
    // The frame: views, labels, progress bar, buttons, the lock.
    AddFrame(fPreviewsFrame.SourceBox, "rsnSource", FK::fckWinControl);
    AddFrame(fPreviewsFrame.ResultBox, "rsnPreview", FK::fckWinControl);
    AddFrame(fPreviewsFrame.SourceLabel, "lblSource", FK::fckLabel, "Original:");
    AddFrame(fPreviewsFrame.ResultLabel, "lblPreview", FK::fckLabel, "Result:");
    AddFrame(fpbrPreview, "pbrPreview", FK::fckProgressBar).Visible = false;
    AddFrame(fPreviewsFrame.OK, "btnOK", FK::fckButton, "OK");
    fPreviewsFrame.OK.Default = true;
    fPreviewsFrame.OK.ModalResult = TModalResult::mrOk;
    fPreviewsFrame.OK.OnClick = [this] { btnOKClick(); };
    AddFrame(fPreviewsFrame.Cancel, "btnCancel", FK::fckButton, "Cancel").ModalResult =
        TModalResult::mrCancel;
    AddFrame(fPreviewsFrame.Preview, "btnPreview", FK::fckButton, "Preview").OnClick = [this] {
        btnPreviewClick();
    };
    AddFrame(fbtnApply, "btnApply", FK::fckButton, "Apply");
    // Disabled until Edited reports a change, and hidden unless the caller asks for the button
    // through SetApplyVisible.
    fbtnApply.Enabled = false;
    fbtnApply.Visible = false;
    fbtnApply.OnClick = [this] { btnApplyClick(); };
    AddFrame(fPreviewsFrame.Lock, "chkLockPreview", FK::fckCheckBox, "Lock preview");
    fPreviewsFrame.Lock.Hint = "Automatically updates your preview with the changes you have selected";
    fPreviewsFrame.Lock.OnChange = [this] { chkLockPreviewClick(); };

    // The pages, each control's change going to its page's handler.
    const TRSFieldRecord values(static_cast<TIOPreviewValues&>(*this));
    // All pages are bound to the dialog's own TIOPreviewValues part. The full and simplified page
    // of a format therefore edit the same copies, and ToParams can write for both from one set of
    // names.
    for (int32_t i = 0; i < TIOPreviewPageCount; ++i) {
        const auto page = static_cast<TIOPreviewPage>(i);
        std::vector<TRSFormItem> items = PageItems(page);
        for (TRSFormItem& it : items) {
            if (it.Kind == IK::fikLabel || it.Kind == IK::fikGroupBox)
                continue;
            // A copy of the name, because the items are moved into the page below while the
            // handlers that capture it live on.
            const std::string n = it.Name;
            // Each page's handlers: of its edits, and of its other controls.
            using THandler = void (TfIOPreviews::*)();
            using T = TfIOPreviews;
            // Indexed by page number, with the handler of the edits first and that of the
            // remaining controls second; a spin edit counts among the latter. The empty pair of
            // the TIFF page is never called, as its handler is replaced below by one that passes
            // the control's name.
            static constexpr std::pair<THandler, THandler> kHandlers[TIOPreviewPageCount] = {
                {&T::JPEGTextChange, &T::JPEGChange},
                {&T::JPEGSimpleTextChange, &T::JPEGSimpleTrackChange},
                {nullptr, nullptr}, // TIFF: the sender's name
                {&T::TIFFSimpleCompressionChange, &T::TIFFSimpleCompressionChange},
                {&T::GIFChange, &T::GIFChange},
                {&T::GIFSimpleChange, &T::GIFSimpleChange},
                {&T::BMPChange, &T::BMPChange},
                {&T::PCXChange, &T::PCXChange},
                {&T::PNGChange, &T::PNGChange},
                {&T::TGATextChange, &T::TGAChange},
                {&T::J2000TextChange, &T::J2000TrackChange}};
            const auto& [onEdit, onOther] = kHandlers[i];
            THandler m = it.Kind == IK::fikEdit ? onEdit : onOther;
            if (page == pgTIFFSimple && it.Field.empty())
                m = &T::TIFFSimpleColorsChange; // the colour list, which has no field
            std::function<void()> h = [this, m] { (this->*m)(); };
            if (page == pgTIFF)
                h = [this, n] { TIFFChange(n); };
            // Comes last so that it replaces the page's general handler: a colour button stores
            // just its own field and does not start a new preview.
            if (it.Kind == IK::fikColor)
                h = [this, page, n] { ColorButtonChange(*Page(page).ColorButton(n)); };
            // An item with its own handler gets neither the page's automatic store nor the page's
            // OnChange, so these handlers have to call Store themselves.
            it.OnChange = std::move(h);
        }
        fPages[static_cast<size_t>(i)] =
            std::make_unique<TRSFormPage>(fHost, Info(page).Tab, values, std::move(items));
        const std::string t = Info(page).Tab;
        TRSFormPage& p = Page(page);
        for (int32_t k = 0; k < 4; ++k)
            fSizeRows[static_cast<size_t>(i)][static_cast<size_t>(k)] = p.Find(SizeRowName(t, k));
    }
    // These lists have no field and cannot be found through ControlOf, so they are looked up by
    // name once and kept.
    fTIFFColors = Page(pgTIFF).Find("cbTIFFColors");
    fTIFFSColors = Page(pgTIFFSimple).Find("cbTIFFSColors");
    // GIF buttons may have a preview computed to get a palette, while the PNG and TGA buttons
    // offer what the last preview left behind.
    GIFTranspColorButton().OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { GIFGetPalette(P, N); };
    GIFBackgroundButton().OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { GIFGetPalette(P, N); };
    PNGBackgroundButton().OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { ResultGetPalette(P, N); };
    TGABackgroundButton().OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { ResultGetPalette(P, N); };
}

void TfIOPreviews::SetApplyVisible(bool Value) {
    fbtnApply.Visible = Value;
}

void TfIOPreviews::SetSimplified(bool Value) {
    // Once FirstActivation has set fUserSizing the window is in use, and the mode can no longer
    // change. Callers must choose it before the dialog is shown.
    if (fUserSizing)
        return;
    fSimplified = Value;
    const double s = 1.0; // the layout is in pixels at 96 per inch
    const auto w = static_cast<int32_t>(Round(580 * s));
    const auto h = static_cast<int32_t>(Round((Value ? 390 : 470) * s));
    fHost.MinClientWidth = w;
    fHost.MinClientHeight = h;
    const TRSRastrumGlobalSettings* g = GetGlobalSettings();
    // The size kept in the settings counts only above the mode's minimum: a stored width of 500
    // becomes 580, one of 900 stays. The layout call below passes false for User, so this does not
    // write the size back.
    fHost.ClientWidth = std::max<int32_t>(w, static_cast<int32_t>(Round(g->IOPreviewsDialogWidth() * s)));
    fHost.ClientHeight = std::max<int32_t>(h, static_cast<int32_t>(Round(g->IOPreviewsDialogHeight() * s)));
    FormResize(fHost.ClientWidth, fHost.ClientHeight, false);
}

// Lays out from the bottom up: lock box, pages, progress bar, and the two views share what is
// left. At 580 x 470 in full mode right is 484, the pages span 186 to 436, the bar starts at 172,
// and the views are 234 wide, at 8 and 250, from 28 to 168.
void TfIOPreviews::FormResize(int32_t W, int32_t H, bool User) {
    const int32_t margin = 8;
    const int32_t pageHeight = fSimplified ? 150 : 250;
    const int32_t buttonW = 80;
    fPreviewsFrame.Lock.Bounds = TRect{margin, H - 28, margin + 200, H - 6};
    const int32_t right = W - margin - buttonW - margin;
    fHost.PageBounds = TRect{margin, H - 34 - pageHeight, right, H - 34};
    TFormControl* buttons[] = {&fPreviewsFrame.OK, &fPreviewsFrame.Cancel, &fPreviewsFrame.Preview,
                               &fbtnApply};
    // The buttons stand in a column beside the pages, 26 high and 32 apart, so they move with the
    // top of the pages and not with that of the window.
    for (int32_t i = 0; i < 4; ++i)
        buttons[i]->Bounds = TRect{W - margin - buttonW, fHost.PageBounds.Top + 4 + i * 32, W - margin,
                                   fHost.PageBounds.Top + 30 + i * 32};
    const int32_t barTop = fHost.PageBounds.Top - 14;
    fpbrPreview.Bounds = TRect{margin, barTop, right, barTop + 10};
    const int32_t viewsTop = margin + 20;
    const int32_t half = (right - margin - margin) / 2;
    fPreviewsFrame.SourceLabel.Bounds = TRect{margin, margin, margin + half, viewsTop};
    fPreviewsFrame.SourceBox.Bounds = TRect{margin, viewsTop, margin + half, barTop - 4};
    fPreviewsFrame.ResultLabel.Bounds = TRect{right - half, margin, right, viewsTop};
    fPreviewsFrame.ResultBox.Bounds = TRect{right - half, viewsTop, right, barTop - 4};
    fPreviewsFrame.PlaceViews();
    // The source shows all of the image; the result follows it.
    fPreviewsFrame.Source->Fit();
    rsnSourceViewChange();
    // Saves the size only when the user resized a window that is already running; the layout calls
    // during set-up must not overwrite the stored size.
    if (User && fUserSizing) {
        GetGlobalSettings()->SetIOPreviewsDialogWidth(W);
        GetGlobalSettings()->SetIOPreviewsDialogHeight(H);
    }
}

void TfIOPreviews::rsnSourceViewChange() {
    // Besides view changes of the source, a resize and a finished preview call this, since both
    // alter the result view while the source's own view may stay the same.
    fPreviewsFrame.ResultFollowsSource();
}

void TfIOPreviews::FormPaintBackground(TCanvas& Canvas, int32_t W, int32_t H) {
    PaintDialogBackground(Canvas, W, H);
}

void TfIOPreviews::UpdateLanguage() {
    fHost.Caption = Word(37);
    fPreviewsFrame.Preview.Caption = Word(0);
    fPreviewsFrame.SourceLabel.Caption = Word(1) + ":";
    fPreviewsFrame.ResultLabel.Caption = Word(2) + ":";
    fPreviewsFrame.OK.Caption = Word(3);
    fPreviewsFrame.Cancel.Caption = Word(4);
    fPreviewsFrame.Lock.Caption = Word(5);
    fbtnApply.Caption = Word(124);
    for (const auto& p : fPages)
        p->UpdateLanguage();
}

// The image is borrowed and must live as long as the dialog uses it. With null there is no I/O
// object and DoPreview returns at once. Parameters are copied here if Params is already set, and
// FirstActivation copies them again in case it was set later.
void TfIOPreviews::SetSourceImage(TRSBitmap* Image) {
    fSource = Image;
    fSourceIO = Image ? TRastrumIO::CreateFromBitmap(Image) : nullptr;
    if (fSourceIO) {
        if (Params)
            fSourceIO->Params().Assign(*Params);
        fSourceIO->OnProgress = [this](TObject*, int32_t p) {
            TFormControl& bar = fpbrPreview;
            bar.Visible = true;
            // Maps the percentage of one pass onto the whole bar. When DoPreview writes and reads
            // back, xdiv is 2: writing at 80 shows 40, and reading at 80, with xper at 50, shows
            // 90.
            bar.Position = static_cast<int32_t>(Round(static_cast<double>(p) / xdiv)) + xper;
            fHost.Sync(bar);
        };
        // Reading the preview back reports to the same bar as writing it.
        fResultIO->OnProgress = fSourceIO->OnProgress;
    }
    fPreviewsFrame.Source->SetExternalBitmap(Image);
    fPreviewsFrame.Source->Update();
}

// With ppAUTO the page of the current file type is added to those asked for, which needs Params to
// be set first. The result tells whether there is a page to show, and RunPreviews opens no window
// when it is false.
bool TfIOPreviews::SetPreviewParams(TPreviewParams pp) {
    fpp = pp;
    if (fpp.Contains(PI::ppAUTO) && Params) {
        switch (Params->FileType()) {
        case ft::TIFF:
            fpp.Include(PI::ppTIFF);
            break;
        case ft::GIF:
            fpp.Include(PI::ppGIF);
            break;
        case ft::JPEG:
            fpp.Include(PI::ppJPEG);
            break;
        case ft::PCX:
            fpp.Include(PI::ppPCX);
            break;
        case ft::BMP:
            fpp.Include(PI::ppBMP);
            break;
        case ft::PNG:
            fpp.Include(PI::ppPNG);
            break;
        case ft::TGA:
            fpp.Include(PI::ppTGA);
            break;
        case ft::JP2:
        case ft::J2K:
            fpp.Include(PI::ppJ2000);
            break;
        default:
            break;
        }
    }
    // ppAUTO stands for no page itself, so the test works on a copy without it: ppAUTO alone with
    // a file type not listed above leaves an empty set and gives false.
    TPreviewParams rest = fpp;
    rest.Exclude(PI::ppAUTO);
    return !rest.Empty();
}

bool TfIOPreviews::PageShown(TIOPreviewPage Page) const {
    return fHost.Tabs[static_cast<size_t>(Page)].Visible;
}

int32_t TfIOPreviews::TabOf(TIOPreviewPage Page) const {
    return static_cast<int32_t>(Page);
}

TIOPreviewPage TfIOPreviews::PageOfTab(int32_t Tab) const {
    // A tab index of -1, for no active tab, becomes the first page, so the result can be used as
    // an index into the page tables.
    return static_cast<TIOPreviewPage>(std::clamp(Tab, 0, TIOPreviewPageCount - 1));
}

TModalResult TfIOPreviews::ShowModal() {
    return fHost.ShowModal();
}

void TfIOPreviews::FirstActivation() {
    // The set-up below must happen once, even if the host reports being shown again.
    if (fHaveActivated)
        return;
    fHaveActivated = true;
    // The previews write with the caller's parameters, whatever the order of the set-up.
    if (fSourceIO && Params)
        fSourceIO->Params().Assign(*Params);
    fDoChange = true;
    fPreviewsFrame.Lock.Checked = DefaultLockPreview;
    fPreviewsFrame.Preview.Visible = !DefaultLockPreview;
    fPreviewsFrame.Preview.Enabled = !DefaultLockPreview;
    fHost.PagesVisible = false;
    // Starting with everything hidden also hides the pages that the list of this mode does not
    // contain, such as the full JPEG page in simplified mode.
    for (TFormTab& t : fHost.Tabs)
        t.Visible = false;
    const TRSFileFormatInfo* entry = Params ? FileFormatInfoByType(Params->FileType()) : nullptr;
    bool anyActive = false;
    TIOPreviewPage active = pgJPEG;
    bool firstShown = false;
    TIOPreviewPage first = pgJPEG;
    for (const TPageBit& pb :
         fSimplified ? std::span<const TPageBit>(kSimpleOrder) : std::span<const TPageBit>(kFullOrder)) {
        const bool shown = fpp.Contains(PI::ppALL) || fpp.Contains(pb.Bit);
        fHost.Tabs[static_cast<size_t>(pb.Page)].Visible = shown;
        if (shown && !firstShown) {
            firstShown = true;
            first = pb.Page;
        }
        // The search goes on after a match, so if several shown pages fit the file type, the last
        // one in the list becomes active.
        if (shown && entry && entry->DialogPage.Contains(pb.Bit)) {
            anyActive = true;
            active = pb.Page;
        }
    }
    fActivePage = anyActive ? active : first;
    fHost.ActiveTab = TabOf(fActivePage);
    if (fSimplified) {
        // These controls sit on pages that both modes share, so they are hidden here and not left
        // out of the description. Their fields stay bound and keep the values read from Params.
        for (const TFullOnly& f : kFullOnly) {
            Page(f.Page).ControlOf(f.Field, f.Kind).Visible = false;
            Page(f.Page).LabelOf(f.Field).Visible = false;
        }
        // The PNG page's advanced group (no field of its own).
        Page(pgPNG).Control(kPNGAdvancedGroup).Visible = false;
        // The size rows of every page move to the rows of the simplified JPEG page.
        for (auto& rows : fSizeRows) {
            // The simplified pages need less height, so the size rows go to rows 2 and 3 on all
            // pages, whatever row PageItems gave them.
            rows[0]->Bounds = Cell(0, 2, 108);
            rows[1]->Bounds = Cell(1, 2, 160);
            rows[2]->Bounds = Cell(0, 3, 108);
            rows[3]->Bounds = Cell(1, 3, 160);
        }
    }
    // Both views: the preview background of the settings, chessboard cells of 12.
    const TRSRastrumGlobalSettings* g = GetGlobalSettings();
    for (TRastrumView* v : {fPreviewsFrame.Source.get(), fPreviewsFrame.Result.get()}) {
        v->SetChessboardStyle(12, TBrushStyle::bsSolid, clNone, clNone);
        v->SetBackground(g->PreviewImageBackgroundColor());
        v->SetBackgroundStyle(g->PreviewImageBackgroundStyle());
    }
    fHost.PagesVisible = true;
    ResetParameters();
    ApplyParameters();
    fPreviewsFrame.Source->Fit();
    PageChanged();
    // Set after PageChanged on purpose: the DoPreview inside that call does nothing while this is
    // false. The call below then makes the first preview just once, and also when the lock is off.
    fInitialized = true;
    fUserSizing = true;
    DoPreview();
    SyncPage();
}

// The copies are read from Params again, so changes on the page just left are dropped unless Apply
// wrote them. That is also why Apply is disabled at the end: nothing is pending on the new page.
void TfIOPreviews::PageChanged() {
    fDoChange = false;
    fActivePage = PageOfTab(fHost.ActiveTab);
    fDoChange = true;
    ResetParameters();
    ApplyParameters();
    if (fPreviewsFrame.Lock.Checked)
        DoPreview();
    fbtnApply.Enabled = false;
    SyncPage();
}

namespace {

// The working copies read from the parameters: every field of theirs the parameters have.
const TRSFieldCopy<TIOPreviewValues, TIOParams>& FromParams() {
    static const TRSFieldCopy<TIOPreviewValues, TIOParams> k;
    return k;
}

} // namespace

// Copies the fields of matching names first and then works out the list positions, which the
// parameters hold only as bits and samples. Without Params the copies keep their values.
void TfIOPreviews::ResetParameters() {
    if (!Params)
        return;
    const TIOParams& p = *Params;
    FromParams().Assign(*this, p);
    TIFF_BitsPerSample = GIF_BitsPerSample = p.BitsPerSample();
    TIFF_SamplesPerPixel = p.SamplesPerPixel();
    const int32_t bits = p.BitsPerSample();
    const int32_t samples = p.SamplesPerPixel();
    if (samples == 1) {
        // Single-sample images map 1, 4 and 8 bits to the list entries 0, 1 and 2. Another depth,
        // such as 16, has no entry, and the BMP and PCX choices are left as they were.
        const int32_t i = bits == 1 ? 0 : bits == 4 ? 1 : bits == 8 ? 2 : -1;
        if (i >= 0)
            BMP_BitsPerPixel = PCX_BitsPerPixel = i;
    } else if (samples == 3) {
        if (bits == 5 || bits == 8)
            BMP_BitsPerPixel = 3;
        PCX_BitsPerPixel = 3;
    } else if (samples == 4 && bits == 8) {
        BMP_BitsPerPixel = 4; // what "16M (32bit)" writes
    }
    // The PNG and TGA lists have three entries: one sample of one bit is B/W (0), one sample of
    // another depth is 256 (1), and more than one sample is 16M (2).
    const int32_t colors = samples == 1 ? (bits == 1 ? 0 : 1) : 2;
    PNG_Colors = TGA_Colors = colors;
}

// Selects the entry of the list without a field, the full page's or the simplified one's, from the
// bits and samples in the copies. It sets the control directly, so the caller must have fDoChange
// off.
void TfIOPreviews::ApplyTIFFColors(bool Full) {
    const int32_t b = TIFF_BitsPerSample;
    if (Full) {
        int32_t i = 4;
        if (TIFF_SamplesPerPixel == 1)
            i = b == 1 ? 0 : (b >= 2 && b <= 4) ? 1 : b == 16 ? 3 : 2;
        // The photometric value overrules the entry found from the shape. An 8-bit single-sample
        // image starts at 2, but with CMYK it ends at 4, 16M; the two grey kinds show B/W for one
        // bit and 256 otherwise.
        switch (TIFF_PhotometInterpret) {
        case TP::ioTIFF_CMYK:
        case TP::ioTIFF_YCBCR:
        case TP::ioTIFF_CIELAB:
            i = 4;
            break;
        case TP::ioTIFF_RGB:
        case TP::ioTIFF_RGBPALETTE:
        case TP::ioTIFF_TRANSPMASK:
            if (i == 0)
                i = 4;
            break;
        case TP::ioTIFF_WHITEISZERO:
        case TP::ioTIFF_BLACKISZERO:
            i = b == 1 ? 0 : 2;
            break;
        }
        fTIFFColors->ItemIndex = i;
    } else {
        int32_t i = 3;
        if (TIFF_SamplesPerPixel == 1)
            i = b == 1 ? 0 : (b >= 2 && b <= 4) ? 1 : 2;
        fTIFFSColors->ItemIndex = i;
    }
}

void TfIOPreviews::ShowGIFTransparency() {
    TRSFormPage& p = Page(pgGIF);
    // Goes by the working copy and not by the check box, so the copy must be up to date: GIFChange
    // calls this after Store and ApplyParameters after Load.
    p.LabelOf("GIF_TranspColor").Enabled = GIF_FlagTranspColor;
    GIFTranspColorButton().SetEnabled(GIF_FlagTranspColor);
}

void TfIOPreviews::ApplyParameters() {
    // Handlers return while the flag is off, so a control being filled cannot store a half-loaded
    // page. The old state is kept and put back, which lets this run inside a caller that had
    // already switched the flag off.
    const bool save = fDoChange;
    fDoChange = false;
    if (fActivePage == pgTIFFSimple) {
        // The fax codes take two colours, JPEG true colour.
        const int32_t ci = TIFFCompressionIndex(TIFF_Compression);
        // Corrects the copies before the page is loaded, so the colour list never shows a shape
        // the compression cannot take: indexes 1 to 4 get {1, 1} and index 6 gets {8, 3}.
        if (ci >= 1 && ci <= 4) {
            TIFF_BitsPerSample = 1;
            TIFF_SamplesPerPixel = 1;
        } else if (ci == kTIFFJpegIndex) {
            TIFF_BitsPerSample = 8;
            TIFF_SamplesPerPixel = 3;
        }
    }
    // Loads the controls that have a field; the switch below then adds what depends on several
    // values or has no field.
    Page(fActivePage).Load();
    switch (fActivePage) {
    case pgTIFF:
        ApplyTIFFColors(true);
        break;
    case pgTIFFSimple:
        ApplyTIFFColors(false);
        break;
    case pgGIF:
        ShowGIFTransparency();
        break;
    default:
        break;
    }
    ShowOriginalSize();
    fDoChange = save;
    SyncPage();
}

void TfIOPreviews::ShowOriginalSize() {
    // The uncompressed size in memory, row length times height, or 0 without a source. Widening
    // the row length before the multiplication keeps the product of a large image in 64 bits.
    const int64_t size = fSource ? static_cast<int64_t>(fSource->RowLen()) * fSource->Height() : 0;
    const std::string text = FormatSizeBytesOrKB(size, 102400);
    for (auto& rows : fSizeRows)
        rows[1]->Caption = text;
}

void TfIOPreviews::SetCompressedSize(int64_t Size) {
    const std::string text = FormatFileSize(Size);
    // Both forms of a page show the size.
    const std::string t = Info(fActivePage).Tab;
    // Takes the "S" of a simplified page off to get the common name: "TIFFS" becomes "TIFF", and
    // the loop then fills the rows of both "TIFF" and "TIFFS".
    const std::string base = t.size() > 1 && t.back() == 'S' && t != "BMP" ? t.substr(0, t.size() - 1) : t;
    for (int32_t i = 0; i < TIOPreviewPageCount; ++i) {
        const std::string tab = kPages[i].Tab;
        if (tab == base || tab == base + "S")
            fSizeRows[static_cast<size_t>(i)][3]->Caption = text;
    }
}

// ---- Edits ----

void TfIOPreviews::Edited(bool Changed) {
    // Changed means that the picture would look different. Apply is enabled either way, because a
    // document name, for instance, is worth writing though it does not alter the preview.
    if (Changed)
        ScheduleOrRun();
    fbtnApply.Enabled = true;
    SyncPage();
}

void TfIOPreviews::ScheduleOrRun() {
    if (!fPreviewsFrame.Lock.Checked)
        return;
    // Switching the timer off and on starts its wait anew, so several keystrokes in quick
    // succession lead to one preview. With the lock off nothing is scheduled, and the user presses
    // Preview.
    ftmrApplyAct->SetEnabled(false);
    ftmrApplyAct->SetEnabled(true);
}

void TfIOPreviews::JPEGChange() {
    // The flag is off while the dialog itself fills controls, and such changes must not be stored
    // as the user's. The other control handlers start with the same test.
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgJPEG);
    const bool changed = p.Store();
    if (changed)
        p.Load("JPEG_Quality"); // the edit shows the track bar's quality
    Edited(changed);
}

void TfIOPreviews::JPEGTextChange() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgJPEG);
    TFormControl& edit = p.ControlOf("JPEG_Quality", IK::fikEdit);
    // A text that is no number counts as 50, and 150 becomes 100. The copies are compared below,
    // so retyping the same quality does not start a new preview.
    const int32_t q = std::clamp(NumberOr(edit.Text, 50), 0, 100);
    const int32_t sm = NumberOr(p.ControlOf("JPEG_Smooth").Text, 0);
    if (q != JPEG_Quality || sm != JPEG_Smooth) {
        // Without a kind, ControlOf gives the control that stores, the track bar; moving it is how
        // the typed number reaches the field.
        p.ControlOf("JPEG_Quality").Position = q;
        // The track bar's own edit stores everything, the quality text included.
        const std::string typed = edit.Text;
        // JPEGChange loads the field into the edit again, which would overwrite what the user is
        // typing: an emptied box would turn into "50" at once. The typed text was kept for that
        // reason and is put back afterwards.
        JPEGChange();
        edit.Text = typed;
        return;
    }
    Edited(false);
}

void TfIOPreviews::JPEGSimpleTextChange() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgJPEGSimple);
    const std::string& typed = p.ControlOf("JPEG_Quality", IK::fikEdit).Text;
    // The number reaches the field through the track bar, as on the full page. The page is not
    // loaded afterwards, so the typed text stays as it is.
    p.ControlOf("JPEG_Quality").Position = std::clamp(NumberOr(typed, 50), 0, 100);
    Edited(p.Store());
}

void TfIOPreviews::JPEGSimpleTrackChange() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgJPEGSimple);
    const bool changed = p.Store();
    p.Load("JPEG_Quality");
    Edited(changed);
}

void TfIOPreviews::J2000TextChange() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgJ2000);
    TFormControl& edit = p.ControlOf("J2000_Rate", IK::fikEdit);
    const int32_t r = NumberOr(edit.Text, 1000);
    // The text is in thousandths and the copy is a fraction: typed "250" is compared as 0.25. If
    // it differs, the track bar goes to 250 and stores it; a text that is no number counts as
    // 1000, the full rate.
    if (r / 1000.0 != J2000_Rate) {
        p.ControlOf("J2000_Rate").Position = std::clamp(r, 0, 1000);
        const std::string typed = edit.Text;
        J2000TrackChange();
        edit.Text = typed;
        // J2000TrackChange synchronised the host while the edit held the loaded text, so the
        // restored text needs another round.
        SyncPage();
        return;
    }
    Edited(false);
}

void TfIOPreviews::J2000TrackChange() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgJ2000);
    const bool changed = p.Store();
    p.Load("J2000_Rate"); // the edit shows the rate in thousandths
    Edited(changed);
}

// One handler serves the whole page, and the sender's name tells which list was changed. The
// photometric and colour lists limit each other, so the one the user did not touch is adjusted to
// the other before anything is stored.
void TfIOPreviews::TIFFChange(const std::string& Sender) {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgTIFF);
    TFormControl& colors = *fTIFFColors;
    TFormControl& photo = p.ControlOf("TIFF_PhotometInterpret");
    if (Sender == photo.Name) {
        // The index is used as the enum's value, so the texts of this list must stay in the enum's
        // order. No selection is treated as the first entry.
        switch (static_cast<TP>(std::max(photo.ItemIndex, 0))) {
        case TP::ioTIFF_WHITEISZERO:
        case TP::ioTIFF_BLACKISZERO:
            // Grey goes with B/W or 256; a choice above B/W is moved to 256.
            if (colors.ItemIndex > 0)
                colors.ItemIndex = 2;
            break;
        case TP::ioTIFF_RGB:
        case TP::ioTIFF_CMYK:
        case TP::ioTIFF_YCBCR:
        case TP::ioTIFF_CIELAB:
            colors.ItemIndex = 4;
            break;
        case TP::ioTIFF_RGBPALETTE:
            colors.ItemIndex = 2;
            break;
        case TP::ioTIFF_TRANSPMASK:
            break;
        }
    } else if (Sender == colors.Name) {
        const int32_t ph = photo.ItemIndex;
        // B/W keeps either of the two grey kinds and turns the later ones into BlackIsZero: with
        // RGB selected, index 2, the smaller of 2 and 1 is taken.
        if (colors.ItemIndex == 0)
            photo.ItemIndex = std::min(ph, static_cast<int32_t>(TP::ioTIFF_BLACKISZERO));
        else if (colors.ItemIndex == 1)
            photo.ItemIndex = static_cast<int32_t>(TP::ioTIFF_RGBPALETTE);
        else if (colors.ItemIndex == 2 && ph >= static_cast<int32_t>(TP::ioTIFF_RGB))
            photo.ItemIndex = static_cast<int32_t>(TP::ioTIFF_RGBPALETTE);
    }
    // Remembered before Store overwrites the copies. Compression, photometric value and shape
    // decide whether the preview is renewed; edits of the document group only enable Apply.
    const TC comp = TIFF_Compression;
    const TP ph = TIFF_PhotometInterpret;
    p.Store();
    // CMYK needs four samples, which no entry of the colour list offers, so its shape is set here
    // while the list shows 16M.
    const TShape shape =
        TIFF_PhotometInterpret == TP::ioTIFF_CMYK ? TShape{8, 4} : ShapeAt(kTIFFShapes, colors.ItemIndex);
    const bool changed = comp != TIFF_Compression || ph != TIFF_PhotometInterpret ||
                         shape.Bits != TIFF_BitsPerSample || shape.Samples != TIFF_SamplesPerPixel;
    TIFF_BitsPerSample = shape.Bits;
    TIFF_SamplesPerPixel = shape.Samples;
    Edited(changed);
}

void TfIOPreviews::TIFFSimpleCompressionChange() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgTIFFSimple);
    p.Store();
    const int32_t ci = std::clamp(p.ControlOf("TIFF_Compression").ItemIndex, 0, 8);
    // Fax compression forces B/W, and JPEG forces true colour stored as YCbCr. The remaining codes
    // leave the chosen colours alone. The photometric value has no control on this page, so it is
    // set in the copy directly.
    if (ci >= 1 && ci <= 4) {
        fTIFFSColors->ItemIndex = 0;
        TIFF_BitsPerSample = 1;
        TIFF_SamplesPerPixel = 1;
        TIFF_PhotometInterpret = TP::ioTIFF_BLACKISZERO;
    } else if (ci == kTIFFJpegIndex) {
        fTIFFSColors->ItemIndex = 3;
        TIFF_BitsPerSample = 8;
        TIFF_SamplesPerPixel = 3;
        TIFF_PhotometInterpret = TP::ioTIFF_YCBCR;
    }
    Edited(true);
}

void TfIOPreviews::TIFFSimpleColorsChange() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(pgTIFFSimple);
    const TShape s = ShapeAt(kTIFFSimpleShapes, fTIFFSColors->ItemIndex);
    TIFF_BitsPerSample = s.Bits;
    TIFF_SamplesPerPixel = s.Samples;
    TFormControl& comp = p.ControlOf("TIFF_Compression");
    // The reverse of the handler above: the colours now lead and the compression gives way. A fax
    // code is dropped for more than one bit, and JPEG is dropped for B/W and 16 colours. This has
    // to come before Store, which takes the compression from the list.
    if (s.Bits > 1 && comp.ItemIndex >= 0 && comp.ItemIndex <= 4)
        comp.ItemIndex = 0;
    if (comp.ItemIndex == kTIFFJpegIndex && !(s.Bits == 8 || s.Samples == 3))
        comp.ItemIndex = 0;
    p.Store();
    // The photometric value follows the shape: a palette or grey image is no longer RGB.
    if (s.Samples == 1 && TIFF_PhotometInterpret >= TP::ioTIFF_RGB)
        TIFF_PhotometInterpret = TP::ioTIFF_RGBPALETTE;
    // Follows the palette rule so that it wins for one bit: going from RGB to B/W first gives the
    // palette kind and then BlackIsZero.
    if (s.Samples == 1 && s.Bits == 1)
        TIFF_PhotometInterpret = TP::ioTIFF_BLACKISZERO;
    // Only the grey kinds are changed for true colour; a value such as YCbCr, set for JPEG, is
    // kept.
    if (s.Samples == 3 && TIFF_PhotometInterpret < TP::ioTIFF_RGB)
        TIFF_PhotometInterpret = TP::ioTIFF_RGB;
    Edited(true);
}

void TfIOPreviews::GIFChange() {
    if (!fDoChange)
        return;
    // Taken before Store to see whether bits or interlacing change. Delay, position and
    // transparency do not count as a change of the preview, but they are stored and enable Apply.
    const int32_t bits = GIF_BitsPerSample;
    const bool inter = GIF_Interlaced;
    Page(pgGIF).Store();
    ShowGIFTransparency();
    Edited(bits != GIF_BitsPerSample || inter != GIF_Interlaced);
}

void TfIOPreviews::GIFSimpleChange() {
    if (!fDoChange)
        return;
    Edited(Page(pgGIFSimple).Store());
}

void TfIOPreviews::BMPChange() {
    if (!fDoChange)
        return;
    Page(pgBMP).Store();
    Edited(true);
}

void TfIOPreviews::PCXChange() {
    if (!fDoChange)
        return;
    Page(pgPCX).Store();
    Edited(true);
}

void TfIOPreviews::PNGChange() {
    if (!fDoChange)
        return;
    Page(pgPNG).Store();
    Edited(true);
}

void TfIOPreviews::TGAChange() {
    if (!fDoChange)
        return;
    Page(pgTGA).Store();
    Edited(true);
}

void TfIOPreviews::TGATextChange() {
    if (!fDoChange)
        return;
    Page(pgTGA).Store();
    // Name and description do not show in the picture, so typing them starts no preview, unlike
    // the other TGA controls.
    Edited(false);
}

void TfIOPreviews::ColorButtonChange(TRSColorButton& Button) {
    if (!fDoChange)
        return;
    // Finds the page that owns this very button and stores that one control, leaving the others on
    // the page untouched.
    for (const auto& p : fPages)
        if (p->ColorButton(Button.Control().Name) == &Button)
            p->Store(Button.Control().Name);
    Edited(false);
}

void TfIOPreviews::GIFGetPalette(TRGB*& Palette, int32_t& NumCol) {
    // With the lock off there may be no preview yet, so one is made to have colours to offer. If
    // that gives no palette either, for example without a source, the arguments stay as they were.
    if (fResultPalette.empty())
        DoPreview();
    // The list is limited to what the chosen depth can hold: 4 bits offer at most 16 colours. The
    // pointer handed out leads into fResultPalette and is good until the next DoPreview clears it.
    const size_t n = size_t{1} << std::clamp(GIF_BitsPerSample, 1, 8);
    if (fResultPalette.empty())
        return;
    Palette = fResultPalette.data();
    NumCol = static_cast<int32_t>(std::min(n, fResultPalette.size()));
}

void TfIOPreviews::ResultGetPalette(TRGB*& Palette, int32_t& NumCol) {
    if (fResultPalette.empty())
        return;
    const TShape s = ShapeAt(kPNGShapes, fActivePage == pgTGA ? TGA_Colors : PNG_Colors);
    const int64_t n = ColorCount(s.Bits, s.Samples);
    // Offers nothing if the chosen shape has more colours than the palette: 16M gives 16,777,216,
    // far above the 256 a palette can have here. No preview is started for it.
    if (n > static_cast<int64_t>(fResultPalette.size()))
        return;
    Palette = fResultPalette.data();
    NumCol = static_cast<int32_t>(n);
}

// ---- Buttons ----

void TfIOPreviews::btnOKClick() {
    WriteParameters();
}

void TfIOPreviews::btnApplyClick() {
    WriteParameters();
    fbtnApply.Enabled = false;
    SyncPage();
}

void TfIOPreviews::btnPreviewClick() {
    DoPreview();
}

void TfIOPreviews::chkLockPreviewClick() {
    const bool locked = fPreviewsFrame.Lock.Checked;
    fPreviewsFrame.Preview.Visible = !locked;
    fPreviewsFrame.Preview.Enabled = !locked;
    // Changes made while the lock was off have not been shown, so locking brings the preview up to
    // date at once. The Preview button is not needed from then on and is hidden.
    if (locked)
        DoPreview();
    SyncPage();
}

void TfIOPreviews::tmrApplyActTimer() {
    // Switched off first, so one change leads to one preview and the timer does not fire again
    // until ScheduleOrRun starts it.
    ftmrApplyAct->SetEnabled(false);
    DoPreview();
}

// ---- Writing the copies ----

namespace {

using TToParams = TRSFieldCopy<TIOParams, TIOPreviewValues>;

// What a page writes by name: the working copies of its full form's fields that are
// parameters too (a simplified page writes what its full form shows).
const TToParams& ToParams(TIOPreviewPage Page) {
    // Built for all pages at the first call and kept, since the descriptions do not change while
    // the program runs.
    static const auto kCopies = [] {
        std::array<std::unique_ptr<TToParams>, TIOPreviewPageCount> r;
        for (int32_t i = 0; i < TIOPreviewPageCount; ++i) {
            // A field shown by two controls, such as JPEG_Quality with its edit and track bar, is
            // listed once. Fields TIOParams does not know are left out, and Write deals with them.
            std::vector<std::string> names;
            for (const TRSFormItem& it : PageItems(Info(static_cast<TIOPreviewPage>(i)).Full))
                if (!it.Field.empty() && FindField<TIOParams>(it.Field) &&
                    std::find(names.begin(), names.end(), it.Field) == names.end())
                    names.push_back(it.Field);
            r[static_cast<size_t>(i)] = std::make_unique<TToParams>(names);
        }
        return r;
    }();
    return *kCopies[static_cast<size_t>(Page)];
}

// The active page's copies into Target: the fields of the same names, then what has no
// field of its own (the shapes of the colour lists) or goes through a property (the frame
// index); ForPreview: the shape the preview writes with.
struct TPageWriter {
    const TfIOPreviews& D;
    TIOPreviewPage Page;

    void Shape(TIOParams& T, TShape S) const {
        T.SetBitsPerSample(S.Bits);
        T.SetSamplesPerPixel(S.Samples);
    }
    // The copy by name comes first because the lines below correct it, for instance the PNG
    // filter. ForPreview is false for the caller's parameters and true for those of the preview's
    // own I/O object.
    void Write(TIOParams& T, bool ForPreview) const {
        ToParams(Page).Assign(T, D);
        switch (Page) {
        case pgJPEG:
        case pgJPEGSimple:
            break;
        case pgTIFF:
        case pgTIFFSimple:
            T.SetTIFF_ImageIndex(D.TIFF_ImageIndex);
            Shape(T, {D.TIFF_BitsPerSample, D.TIFF_SamplesPerPixel});
            break;
        case pgGIF:
        case pgGIFSimple:
            T.SetGIF_ImageIndex(D.GIF_ImageIndex);
            T.SetBitsPerSample(D.GIF_BitsPerSample);
            // Only the preview is forced to one sample per pixel; on OK the sample count of the
            // caller's parameters is left alone.
            if (ForPreview)
                T.SetSamplesPerPixel(1);
            break;
        case pgBMP:
            Shape(T, ShapeAt(kBMPShapes, D.BMP_BitsPerPixel));
            // "16M (32bit)" keeps the alpha channel in the file; "16M" is 24-bit.
            if (D.BMP_BitsPerPixel >= 3)
                T.SetBMP_HandleTransparency(D.BMP_BitsPerPixel == 4);
            break;
        case pgPCX:
            Shape(T, ShapeAt(kPCXShapes, D.PCX_BitsPerPixel));
            break;
        case pgPNG:
            Shape(T, ShapeAt(kPNGShapes, D.PNG_Colors));
            // The list offers the first three filters; another one stored shows no entry.
            T.SetPNG_Filter(static_cast<TIOPNGFilter>(std::clamp(D.PNG_Filter, 0, 2)));
            break;
        case pgTGA:
            Shape(T, ShapeAt(kPNGShapes, D.TGA_Colors));
            break;
        case pgJ2000:
            // A greyscale choice gives {8, 1} in the caller's parameters, while the preview is
            // written as {8, 3} whatever the colour space.
            Shape(T, D.J2000_ColorSpace == TIOJ2000ColorSpace::ioJ2000_GRAYLEV && !ForPreview ? TShape{8, 1}
                                                                                              : TShape{8, 3});
            break;
        }
    }
};

} // namespace

void TfIOPreviews::WriteParameters() {
    if (!Params)
        return;
    // Only the active page is written, along with its file type, so the page in front when the
    // user presses OK decides the format.
    TPageWriter{*this, fActivePage}.Write(*Params, false);
    int32_t type = Info(fActivePage).FileType;
    // A JPEG 2000 file stays a file; only a code stream or another type becomes a code stream.
    if (fActivePage == pgJ2000 && Params->FileType() == ft::JP2)
        type = ft::JP2;
    Params->SetFileType(type);
}

void TfIOPreviews::PreviewParamsToSource() {
    // Goes to the parameters of the dialog's own I/O object, which were assigned from Params. The
    // caller's values change only through WriteParameters.
    TPageWriter{*this, fActivePage}.Write(fSourceIO->Params(), true);
}

// ---- The preview ----

void TfIOPreviews::DoPreview() {
    // Does nothing before FirstActivation has finished or without a source, so the other methods
    // can call it freely.
    if (!fInitialized || !fSource || !fSourceIO)
        return;
    // The hourglass while the preview is computed; the cursor before comes back in any case.
    const TScreenCursorScope hourglass(crHourGlass);
    ++fPreviewRuns;
    TFormControl& bar = fpbrPreview;
    try {
        fResultIO->SetDefaultDitherMethod(fDefaultDitherMethod);
        xper = 0;
        // Emptied first, because some branches below make no palette; the colour buttons would
        // otherwise offer colours of an earlier preview.
        fResultPalette.clear();
        PreviewParamsToSource();
        const TIOPreviewPage page = fActivePage;
        // The shape asked for (a writer may adapt the parameters to the image it writes).
        const TIOParams& sp = fSourceIO->Params();
        const int32_t bits = sp.BitsPerSample();
        const int32_t samples = sp.SamplesPerPixel();
        const TIOTIFFPhotometInterpret ph = sp.TIFF_PhotometInterpret();
        // These formats lose detail, so the image is written to memory and read back to show the
        // real result. Each pass takes half of the progress bar.
        if (page == pgJPEG || page == pgJPEGSimple || page == pgJ2000) {
            xdiv = 2;
            const int32_t type = page == pgJ2000 ? ft::JP2 : ft::JPEG;
            TMemoryStream ms;
            fSourceIO->SaveToStream(ms, type);
            SetCompressedSize(ms.Size());
            // The stream stands at its end after writing and must go back to the start to be read.
            ms.SetPosition(0);
            xper = 50;
            if (!fResultIO->LoadFromStream(ms, type) || fResult->Width() <= 0)
                fHost.Caption = "Result cannot be shown but parameters may be entered";
        } else {
            // For the other formats the file is written only to learn its size. The picture is
            // made by reducing a fresh copy of the source to the chosen colours, so earlier
            // reductions do not add up.
            xdiv = 1;
            TNulStream ns;
            fSourceIO->SaveToStream(ns, Info(page).FileType);
            SetCompressedSize(ns.Size());
            fResult->Assign(fSource);
            if (fResult->Width() <= 0 || fResult->Height() <= 0)
                fHost.Caption = "Result cannot be shown but parameters may be entered";
            fResultIO->Params().Assign(fSourceIO->Params());
            // The preview reduces true colour; other pixel formats become true colour first.
            if (fResult->PixelFormat() != TRSPixelFormat::rs24RGB &&
                fResult->PixelFormat() != TRSPixelFormat::rs1g)
                fResult->SetPixelFormat(TRSPixelFormat::rs24RGB);
            auto proc = TRastrumProc::CreateFromBitmap(fResult.get());
            proc->SetAutoUndo(false);
            // Uses the shape read before saving. PNG at B/W gives 2 and at 256 gives 256; 16M
            // gives 16,777,216, and the copy then stays in true colour.
            const int64_t n = ColorCount(bits, samples);
            const bool tiff = page == pgTIFF || page == pgTIFFSimple;
            if (tiff && (ph == TP::ioTIFF_WHITEISZERO || ph == TP::ioTIFF_BLACKISZERO) && bits == 8 &&
                samples == 1) {
                // An 8-bit grey TIFF is shown in grey levels and not through a palette of chosen
                // colours.
                fResult->SetPixelFormat(TRSPixelFormat::rs8g);
            } else if (page == pgBMP || page == pgPCX) {
                if (n <= 256)
                    proc->ConvertTo(static_cast<int32_t>(n), fDefaultDitherMethod);
            } else if (!tiff || ph < TP::ioTIFF_CMYK) {
                if (n <= 256) {
                    // The conversion gets a bare pointer, so the vector needs its n entries
                    // beforehand. The palette is kept because the colour buttons offer it.
                    fResultPalette.assign(static_cast<size_t>(n), TRGB{});
                    proc->ConvertToPalette(static_cast<int32_t>(n), fResultPalette.data(),
                                           fDefaultDitherMethod);
                }
            }
        }
    } catch (...) {
        // A failed preview must not leave a half-filled bar on the dialog; the exception then goes
        // on to the caller.
        bar.Visible = false;
        bar.Position = 0;
        throw;
    }
    bar.Visible = false;
    bar.Position = 0;
    // The bitmap was changed behind the view's back, so the view is told to refresh and is lined
    // up with the source again.
    fPreviewsFrame.Result->Update();
    rsnSourceViewChange();
    SyncPage();
}

// ---- The I/O component's dialog ----

namespace {

// The steps the single and the multi-image components share: the dialog set up as asked, the
// view's wheel settings in both of its views, then (when it has pages to show) the events and
// the window. Fire raises the component's own event.
struct TPreviewsSetup {
    TIOPreviewsParams PreviewsParams;
    // Borrowed and written by OK as well as by Apply, so values applied before a Cancel remain.
    TIOParams* Params;
    bool Simplified;
    TRSDitherMethod Dither;
    TRSView* View;
};
bool RunPreviews(const TPreviewsSetup& S, TRSBitmap& Image, TPreviewParams Pages,
                 const std::function<void(TfIOPreviews&)>& Fire) {
    TfIOPreviews dlg;
    dlg.DefaultLockPreview = S.PreviewsParams.Contains(TIOPreviewsParamsItem::ioppDefaultLockPreview);
    dlg.SetApplyVisible(S.PreviewsParams.Contains(TIOPreviewsParamsItem::ioppApplyButton));
    // Must come before SetSourceImage, which copies the parameters, and before SetPreviewParams,
    // which reads the file type for ppAUTO.
    dlg.Params = S.Params;
    dlg.SetSimplified(S.Simplified);
    dlg.SetDefaultDitherMethod(S.Dither);
    dlg.UpdateLanguage();
    dlg.SetSourceImage(&Image);
    // The view's wheel works the same in both views of the dialog.
    if (S.View)
        for (TRastrumView* v : {&dlg.SourceView(), &dlg.ResultView()}) {
            v->MouseWheelParams().Assign(S.View->MouseWheelParams());
            v->MouseWheelParamsAlt().Assign(S.View->MouseWheelParamsAlt());
        }
    // With no page to show, the caller gets false before an event is raised or a window opens.
    if (!dlg.SetPreviewParams(Pages))
        return false;
    if (Fire)
        Fire(dlg);
    if (S.View && S.View->OnShowDialog)
        S.View->OnShowDialog(S.View, TRSDlgType::rsfIOPreview, dlg.Host());
    return dlg.ShowModal() == TModalResult::mrOk;
}

} // namespace

bool DoMultiImagePreviews(TIOMultiPreviewsRequest& Request, int32_t Index, TPreviewParams pp) {
    TIOMultiPreviewsRequest& r = Request;
    // The caller's own handler goes first. If it reports the request as handled, this dialog stays
    // closed and the result is false.
    if (r.OnDoPreviews) {
        bool handled = false;
        r.OnDoPreviews(nullptr, handled);
        if (handled)
            return false;
    }
    if (!r.Params || r.Images.empty())
        return false;
    // The special index stands for the selected image, and without a selection there is nothing to
    // do. Another negative index means all images: the first one is shown, and its settings are
    // copied to the others after OK.
    if (Index == SelectedImagesIndex) {
        Index = r.SelectedImage;
        if (Index < 0)
            return false;
    } else if (Index < 0) {
        Index = -1; // all images
    }
    const int32_t shown = std::max(Index, 0);
    // An index past the end or an empty slot ends the call with false before a window is made.
    if (shown >= static_cast<int32_t>(r.Images.size()) || !r.Images[static_cast<size_t>(shown)])
        return false;
    TIOParams* params = r.Params->Params(shown);
    if (!params)
        return false;
    // The dialog shows a copy: the container's image stays as it is.
    TRSBitmap image;
    image.Assign(r.Images[static_cast<size_t>(shown)]);
    const bool ok =
        RunPreviews({r.PreviewsParams, params, r.Simplified, r.DitherMethod, r.View}, image, pp, nullptr);
    // Only a confirmed choice reaches the other images: Cancel leaves their settings.
    if (Index < 0 && ok)
        r.Params->DuplicateCompressionInfo(false);
    return ok;
}

// Connects the dialogs to the parts of the program that ask for them through hooks, so it must run
// before an I/O object or an AVI writer wants one.
void RegisterDialogsUnit() {
    RegisterPrintDialogs();
    RegisterDialogCommands();
    RegisterIOFileDialogs();
    SetIOPreviewsDialog([](TRastrumIO& IO, TPreviewParams Pages, TRSBitmap& Image) {
        // Gives null when nothing is attached or the attached object is no TRSView. RunPreviews
        // then skips the wheel settings and the view's event.
        auto* view = dynamic_cast<TRSView*>(IO.AttachedRastrum());
        return RunPreviews(
            {IO.PreviewsParams(), &IO.Params(), IO.SimplifiedParamsDialogs(), IO.DefaultDitherMethod(), view},
            Image, Pages, [&IO](TfIOPreviews& Dlg) {
                if (IO.OnIOPreview)
                    IO.OnIOPreview(&IO, Dlg);
            });
    });
    // The compressor of an AVI file written without a code: one of the media module's
    // encoders, chosen in a list (the first, raw frames, offered first).
    SetAVICompressorDialog([](const std::vector<std::string>& Encoders, std::string& FourCC) {
        if (Encoders.empty())
            return false;
        TDialogRequest r;
        r.Kind = TDialogKind::dkChoice;
        r.Title = GetMsgWord(TMsgLanguageWords::RSMSG_COMPRESSION);
        r.Message = r.Title;
        r.Items = Encoders;
        const TDialogAnswer a = Dialogs().Execute(r);
        // FourCC is written only for an accepted, valid choice; after a Cancel the caller's string
        // is unchanged and the result is false.
        if (!a.Accepted || a.ItemIndex < 0 || a.ItemIndex >= static_cast<int32_t>(Encoders.size()))
            return false;
        FourCC = Encoders[static_cast<size_t>(a.ItemIndex)];
        return true;
    });
}

} // namespace rs
