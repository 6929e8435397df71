#include "rsiopreviews.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graphics.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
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

struct TShape {
    int32_t Bits;
    int32_t Samples;
};

// The colour lists and the shapes they stand for.
constexpr TShape kBMPShapes[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}, {8, 4}};
constexpr TShape kPCXShapes[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
constexpr TShape kPNGShapes[] = {{1, 1}, {8, 1}, {8, 3}};
constexpr TShape kTIFFShapes[] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {8, 3}};
constexpr TShape kTIFFSimpleShapes[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};

// The TIFF compression list, index by index.
constexpr TC kTIFFCompressions[] = {TC::ioTIFF_UNCOMPRESSED, TC::ioTIFF_CCITT1D,  TC::ioTIFF_G3FAX1D,
                                    TC::ioTIFF_G3FAX2D,      TC::ioTIFF_G4FAX,    TC::ioTIFF_LZW,
                                    TC::ioTIFF_JPEG,         TC::ioTIFF_PACKBITS, TC::ioTIFF_ZIP};
constexpr int32_t kTIFFJpegIndex = 6;

int32_t TIFFCompressionIndex(TC C) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTIFFCompressions)); ++i)
        if (kTIFFCompressions[i] == C)
            return i;
    return 0; // the codes without an entry show as uncompressed
}

template <size_t N> TShape ShapeAt(const TShape (&Table)[N], int32_t Index) {
    return Table[std::clamp<int32_t>(Index, 0, static_cast<int32_t>(N) - 1)];
}

// A number typed in an edit, Fallback when it is none.
int32_t NumberOr(const std::string& Text, int32_t Fallback) {
    return StrToIntDef(Trim(Text), Fallback);
}

// Colours of bits x samples: (2^bits)^samples, saturated.
int64_t ColorCount(int32_t Bits, int32_t Samples) {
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
};
constexpr TPageInfo kPages[TIOPreviewPageCount] = {
    {"JPEG", "JPEG", 3}, {"JPEGS", "JPEG", 3}, {"TIFF", "TIFF", 1},       {"TIFFS", "TIFF", 1},
    {"GIF", "GIF", 2},   {"GIFS", "GIF", 2},   {"BMP", "BMP", 5},         {"PCX", "PCX", 4},
    {"PNG", "PNG", 8},   {"TGA", "TGA", 11},   {"J2000", "JPEG2000", 14},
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
constexpr TPageBit kSimpleOrder[] = {
    {pgJPEGSimple, PI::ppJPEG}, {pgPNG, PI::ppPNG},     {pgTIFFSimple, PI::ppTIFF}, {pgGIFSimple, PI::ppGIF},
    {pgBMP, PI::ppBMP},         {pgJ2000, PI::ppJ2000}, {pgPCX, PI::ppPCX},         {pgTGA, PI::ppTGA}};
constexpr TPageBit kFullOrder[] = {{pgJPEG, PI::ppJPEG}, {pgTIFF, PI::ppTIFF},  {pgGIF, PI::ppGIF},
                                   {pgBMP, PI::ppBMP},   {pgPCX, PI::ppPCX},    {pgPNG, PI::ppPNG},
                                   {pgTGA, PI::ppTGA},   {pgJ2000, PI::ppJ2000}};

// Row geometry of the pages.
constexpr int32_t kRow = 24;
TRect Cell(int32_t Col, int32_t Row, int32_t Width = 130) {
    const int32_t x = Col == 0 ? 8 : Col == 1 ? 118 : Col == 2 ? 244 : 334;
    const int32_t y = 8 + Row * kRow;
    return TRect{x, y, x + Width, y + 22};
}

// The cursors of the two views: the source's hand, the result's magnifier.
constexpr int32_t kSourceCursor = 1782;
constexpr int32_t kResultCursor = 1780;

std::unique_ptr<TRastrumView> NewPreviewView(int32_t Cursor) {
    auto v = TRastrumView::Create();
    v->SetBackground(clWhite);
    v->SetCursor(Cursor);
    v->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    return v;
}

} // namespace

TfIOPreviews::TfIOPreviews() : fResult(std::make_unique<TRSBitmap>()) {
    frsnSource = NewPreviewView(kSourceCursor);
    frsnSource->SetMouseInteractGeneral(
        TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    frsnSource->OnViewChange = [this](TObject*, int32_t) { rsnSourceViewChange(); };
    frsnPreview = NewPreviewView(kResultCursor);
    frsnPreview->SetExternalBitmap(fResult.get());
    ftmrApplyAct = std::make_unique<TTimer>();
    ftmrApplyAct->SetEnabled(false);
    ftmrApplyAct->SetInterval(750);
    ftmrApplyAct->OnTimer = [this](TObject*) { tmrApplyActTimer(); };
    fResultIO = TRastrumIO::CreateFromBitmap(fResult.get());
    fFont = std::make_unique<TFont>();
    fHost.Font = fFont.get();
    fHost.Caption = "Parameters Preview";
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

TFormControl& TfIOPreviews::Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent,
                                TRect Bounds, const std::string& Caption) {
    TFormControl& c = fControls.emplace_back();
    c.Name = Name;
    c.Kind = Kind;
    c.Parent = Parent;
    c.Bounds = Bounds;
    c.Caption = Caption;
    fByName[Name] = &c;
    fHost.Controls.push_back(&c);
    return c;
}

TFormControl& TfIOPreviews::Control(const std::string& Name) {
    auto it = fByName.find(Name);
    if (it == fByName.end())
        throw ERSException(SUnknownControl(Name));
    return *it->second;
}

void TfIOPreviews::Sync(const std::string& Name) {
    fHost.Sync(Control(Name));
}

void TfIOPreviews::SyncPage() {
    fHost.SyncAll();
}

void TfIOPreviews::AddSizeLabels(const std::string& Page, int32_t Row) {
    Add("lbl" + Page + "OriginalSize", FK::fckLabel, Page, Cell(0, Row, 108), "Original size:");
    Add("lbl" + Page + "OriginalSizeValue", FK::fckLabel, Page, Cell(1, Row, 160));
    Add("lbl" + Page + "CompressedSize", FK::fckLabel, Page, Cell(0, Row + 1, 108), "Compressed size:");
    Add("lbl" + Page + "CompressedSizeValue", FK::fckLabel, Page, Cell(1, Row + 1, 160));
}

void TfIOPreviews::AddColorButton(std::unique_ptr<TRSColorButton>& Button, const std::string& Name,
                                  const std::string& Parent, TRect Bounds) {
    Button = std::make_unique<TRSColorButton>();
    TFormControl& c = Button->Control();
    c.Name = Name;
    c.Parent = Parent;
    c.Bounds = TRect{Bounds.Left, Bounds.Top, Bounds.Left + 50, Bounds.Top + 22};
    fByName[Name] = &c;
    fHost.Controls.push_back(&c);
    TRSColorButton* b = Button.get();
    b->OnInvalidate = [this, b] { fHost.Sync(b->Control()); };
    b->OnClientOrigin = [this, b] { return fHost.ClientOrigin(b->Control()); };
    b->OnChange = [this, b](TObject*) { ColorButtonChange(*b); };
}

void TfIOPreviews::BuildPages() {
    // The frame: views, labels, progress bar, buttons, the lock.
    Add("rsnSource", FK::fckWinControl, "", {}).WinControl = frsnSource.get();
    Add("rsnPreview", FK::fckWinControl, "", {}).WinControl = frsnPreview.get();
    Add("lblSource", FK::fckLabel, "", {}, "Original:");
    Add("lblPreview", FK::fckLabel, "", {}, "Result:");
    Add("pbrPreview", FK::fckProgressBar, "", {}).Visible = false;
    TFormControl& ok = Add("btnOK", FK::fckButton, "", {}, "OK");
    ok.Default = true;
    ok.ModalResult = TModalResult::mrOk;
    ok.OnClick = [this] { btnOKClick(); };
    Add("btnCancel", FK::fckButton, "", {}, "Cancel").ModalResult = TModalResult::mrCancel;
    Add("btnPreview", FK::fckButton, "", {}, "Preview").OnClick = [this] { btnPreviewClick(); };
    TFormControl& apply = Add("btnApply", FK::fckButton, "", {}, "Apply");
    apply.Enabled = false;
    apply.Visible = false;
    apply.OnClick = [this] { btnApplyClick(); };
    TFormControl& lock = Add("chkLockPreview", FK::fckCheckBox, "", {}, "Lock preview");
    lock.Hint = "Automatically updates your preview with the changes you have selected";
    lock.OnChange = [this] { chkLockPreviewClick(); };

    auto combo = [&](const std::string& Name, const std::string& Parent, TRect B,
                     std::vector<std::string> Items, std::function<void()> OnChange) -> TFormControl& {
        TFormControl& c = Add(Name, FK::fckComboBox, Parent, B);
        c.Items = std::move(Items);
        c.ItemIndex = 0;
        c.OnChange = std::move(OnChange);
        return c;
    };
    auto check = [&](const std::string& Name, const std::string& Parent, TRect B, const std::string& Caption,
                     std::function<void()> OnChange) -> TFormControl& {
        TFormControl& c = Add(Name, FK::fckCheckBox, Parent, B, Caption);
        c.OnChange = std::move(OnChange);
        return c;
    };
    auto edit = [&](const std::string& Name, const std::string& Parent, TRect B,
                    std::function<void()> OnChange) -> TFormControl& {
        TFormControl& c = Add(Name, FK::fckEdit, Parent, B);
        c.OnChange = std::move(OnChange);
        return c;
    };
    auto track = [&](const std::string& Name, const std::string& Parent, TRect B, int32_t Max, int32_t Line,
                     int32_t Page, std::function<void()> OnChange) -> TFormControl& {
        TFormControl& c = Add(Name, FK::fckTrackBar, Parent, B);
        c.Max = Max;
        c.LineSize = Line;
        c.PageSize = Page;
        c.OnChange = std::move(OnChange);
        return c;
    };
    auto spin = [&](const std::string& Name, const std::string& Parent, TRect B, int32_t Max,
                    std::function<void()> OnChange) -> TFormControl& {
        TFormControl& c = Add(Name, FK::fckSpinEdit, Parent, B);
        c.Max = Max;
        c.OnChange = std::move(OnChange);
        return c;
    };
    const std::vector<std::string> tiffCompressions = {
        "Uncompressed", "CCITT1D", "G3Fax1D", "G3Fax2D", "G4Fax", "LZW", "JPEG", "Packbits", "ZIP"};

    // JPEG, full.
    Add("lblJPEGQuality", FK::fckLabel, "JPEG", Cell(0, 0, 108), "Quality:");
    edit("edJPEGQuality", "JPEG", Cell(1, 0, 40), [this] { JPEGTextChange(); });
    track("tbJPEGQuality", "JPEG", TRect{8, 32, 236, 58}, 100, 1, 5, [this] { JPEGChange(); });
    Add("grpJPEGAdvanced", FK::fckGroupBox, "JPEG", TRect{244, 0, 462, 136}, " Advanced ");
    Add("lblJPEGDCT", FK::fckLabel, "grpJPEGAdvanced", TRect{8, 20, 100, 42}, "DCT method:");
    combo("cbJPEGDCT", "grpJPEGAdvanced", TRect{104, 20, 208, 42}, {"ISlow", "IFast", "Float"},
          [this] { JPEGChange(); });
    Add("lblJPEGSmooth", FK::fckLabel, "grpJPEGAdvanced", TRect{8, 46, 100, 68}, "Smoothing:");
    edit("edJPEGSmooth", "grpJPEGAdvanced", TRect{104, 46, 154, 68}, [this] { JPEGTextChange(); });
    Add("lblJPEGPhotometric", FK::fckLabel, "grpJPEGAdvanced", TRect{8, 72, 100, 94}, "Photometric:");
    combo("cbJPEGPhotometric", "grpJPEGAdvanced", TRect{104, 72, 208, 94},
          {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"}, [this] { JPEGChange(); });
    check("chkJPEGOptimalHuffman", "grpJPEGAdvanced", TRect{8, 94, 208, 114}, "Optimal Huffman",
          [this] { JPEGChange(); });
    check("chkJPEGProgressive", "grpJPEGAdvanced", TRect{8, 114, 208, 134}, "Progressive",
          [this] { JPEGChange(); });
    AddSizeLabels("JPEG", 3);

    // JPEG, simplified.
    Add("lblJPEGSQuality", FK::fckLabel, "JPEGS", Cell(0, 0, 108), "Quality:");
    edit("edJPEGSQuality", "JPEGS", Cell(1, 0, 40), [this] { JPEGSimpleTextChange(); });
    track("tbJPEGSQuality", "JPEGS", TRect{164, 4, 440, 30}, 100, 1, 5, [this] { JPEGSimpleTrackChange(); });
    AddSizeLabels("JPEGS", 2);

    // TIFF, full.
    auto tiff = [this](const char* Sender) { return [this, Sender] { TIFFChange(Sender); }; };
    Add("lblTIFFCompression", FK::fckLabel, "TIFF", Cell(0, 0, 108), "Compression:");
    combo("cbTIFFCompression", "TIFF", Cell(1, 0), tiffCompressions, tiff("cbTIFFCompression"));
    Add("lblTIFFImageIndex", FK::fckLabel, "TIFF", Cell(0, 1, 108), "Image index:");
    spin("edTIFFImageIndex", "TIFF", Cell(1, 1, 60), 1000, tiff("edTIFFImageIndex"));
    Add("lblTIFFPhotometric", FK::fckLabel, "TIFF", Cell(0, 2, 108), "Photometric:");
    combo("cbTIFFPhotometric", "TIFF", Cell(1, 2),
          {"WhiteIsZero/Gray", "BlackIsZero/Gray", "RGB", "RGBPalette", "TransPMask", "CMYK", "YCbCr",
           "CIELab"},
          tiff("cbTIFFPhotometric"));
    Add("lblTIFFColors", FK::fckLabel, "TIFF", Cell(0, 3, 108), "Colors:");
    combo("cbTIFFColors", "TIFF", Cell(1, 3), {"B/W", "16", "256", "65,536", "16M"}, tiff("cbTIFFColors"));
    Add("grpTIFFDocument", FK::fckGroupBox, "TIFF", TRect{244, 0, 462, 210}, " Scanned document info ");
    const char* tiffFields[][2] = {{"edTIFFXPos", "Horz. Position (inch):"},
                                   {"edTIFFYPos", "Vert. Position (inch):"},
                                   {"edTIFFName", "Name:"},
                                   {"edTIFFDescription", "Description:"},
                                   {"edTIFFPageName", "Page name:"},
                                   {"edTIFFPageNumber", "Page number:"}};
    for (int32_t i = 0; i < 6; ++i) {
        const std::string n = tiffFields[i][0];
        Add("lbl" + n.substr(2), FK::fckLabel, "grpTIFFDocument", TRect{8, 18 + i * 26, 104, 40 + i * 26},
            tiffFields[i][1]);
        edit(n, "grpTIFFDocument", TRect{106, 18 + i * 26, i == 5 ? 140 : 210, 40 + i * 26},
             [this, n] { TIFFChange(n); });
    }
    Add("lblTIFFPageCount", FK::fckLabel, "grpTIFFDocument", TRect{144, 148, 166, 170}, "of");
    edit("edTIFFPageCount", "grpTIFFDocument", TRect{218, 158, 280, 180},
         [this] { TIFFChange("edTIFFPageCount"); });
    AddSizeLabels("TIFF", 5);

    // TIFF, simplified.
    Add("lblTIFFSCompression", FK::fckLabel, "TIFFS", Cell(0, 0, 108), "Compression:");
    combo("cbTIFFSCompression", "TIFFS", Cell(1, 0), tiffCompressions,
          [this] { TIFFSimpleCompressionChange(); });
    Add("lblTIFFSColors", FK::fckLabel, "TIFFS", Cell(0, 1, 108), "Colors:");
    combo("cbTIFFSColors", "TIFFS", Cell(1, 1), {"2", "16", "256", "16M"},
          [this] { TIFFSimpleColorsChange(); });
    AddSizeLabels("TIFFS", 2);

    // GIF, full.
    const std::vector<std::string> gifColors = {"B/W", "4", "8", "16", "32", "64", "128", "256"};
    Add("lblGIFImageIndex", FK::fckLabel, "GIF", Cell(0, 0, 108), "Image index:");
    spin("edGIFImageIndex", "GIF", Cell(1, 0, 60), 1000, [this] { GIFChange(); });
    Add("lblGIFColors", FK::fckLabel, "GIF", Cell(0, 1, 108), "Colors:");
    combo("cbGIFColors", "GIF", Cell(1, 1), gifColors, [this] { GIFChange(); });
    check("chkGIFTransparent", "GIF", Cell(0, 2, 108), "Transparent", [this] { GIFChange(); });
    Add("lblGIFTranspColor", FK::fckLabel, "GIF", Cell(0, 3, 108), "Transparent color:");
    AddColorButton(fGIFTranspColor, "btnGIFTranspColor", "GIF", Cell(1, 3));
    fGIFTranspColor->OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { GIFGetPalette(P, N); };
    check("chkGIFInterlaced", "GIF", Cell(0, 4, 108), "Interlaced", [this] { GIFChange(); });
    Add("lblGIFBackground", FK::fckLabel, "GIF", Cell(0, 5, 108), "Background:");
    AddColorButton(fGIFBackground, "btnGIFBackground", "GIF", Cell(1, 5));
    fGIFBackground->OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { GIFGetPalette(P, N); };
    Add("grpGIFAdvanced", FK::fckGroupBox, "GIF", TRect{244, 0, 462, 110}, " Advanced ");
    const char* gifFields[][2] = {
        {"edGIFDelay", "Delay time:"}, {"edGIFXPos", "Horz. Position:"}, {"edGIFYPos", "Vert. Position:"}};
    for (int32_t i = 0; i < 3; ++i) {
        const std::string n = gifFields[i][0];
        Add("lbl" + n.substr(2), FK::fckLabel, "grpGIFAdvanced", TRect{8, 18 + i * 26, 124, 40 + i * 26},
            gifFields[i][1]);
        edit(n, "grpGIFAdvanced", TRect{126, 18 + i * 26, 164, 40 + i * 26}, [this] { GIFChange(); });
    }
    Add("lblGIFDelayUnit", FK::fckLabel, "grpGIFAdvanced", TRect{168, 18, 216, 40}, "1/100 s");
    AddSizeLabels("GIF", 6);

    // GIF, simplified.
    Add("lblGIFSColors", FK::fckLabel, "GIFS", Cell(0, 0, 108), "Colors:");
    combo("cbGIFSColors", "GIFS", Cell(1, 0), gifColors, [this] { GIFSimpleChange(); });
    AddSizeLabels("GIFS", 2);

    // BMP and PCX.
    for (const char* page : {"BMP", "PCX"}) {
        const std::string p = page;
        const bool bmp = p == "BMP";
        auto change = [this, bmp] {
            if (bmp)
                BMPChange();
            else
                PCXChange();
        };
        Add("lbl" + p + "Compression", FK::fckLabel, p, Cell(0, 0, 108), "Compression:");
        combo("cb" + p + "Compression", p, Cell(1, 0), {"Uncompressed", "RLE"}, change);
        Add("lbl" + p + "Colors", FK::fckLabel, p, Cell(0, 1, 108), "Colors:");
        std::vector<std::string> colors = {"B/W", "16", "256", "16M"};
        if (bmp)
            colors.push_back("16M (32bit)");
        combo("cb" + p + "Colors", p, Cell(1, 1), colors, change);
        AddSizeLabels(p, 2);
    }

    // PNG.
    Add("lblPNGColors", FK::fckLabel, "PNG", Cell(0, 0, 108), "Colors:");
    combo("cbPNGColors", "PNG", Cell(1, 0), {"B/W", "256", "16M"}, [this] { PNGChange(); });
    Add("lblPNGBackground", FK::fckLabel, "PNG", Cell(0, 1, 108), "Background:");
    AddColorButton(fPNGBackground, "btnPNGBackground", "PNG", Cell(1, 1));
    fPNGBackground->OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { ResultGetPalette(P, N); };
    Add("grpPNGAdvanced", FK::fckGroupBox, "PNG", TRect{244, 0, 462, 110}, " Advanced ");
    Add("lblPNGFilter", FK::fckLabel, "grpPNGAdvanced", TRect{8, 18, 100, 40}, "Filter:");
    combo("cbPNGFilter", "grpPNGAdvanced", TRect{104, 18, 208, 40}, {"None", "Sub", "Paeth"},
          [this] { PNGChange(); });
    Add("lblPNGCompression", FK::fckLabel, "grpPNGAdvanced", TRect{8, 46, 100, 68}, "Compression:");
    combo("cbPNGCompression", "grpPNGAdvanced", TRect{104, 46, 208, 68},
          {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"}, [this] { PNGChange(); });
    check("chkPNGInterlaced", "grpPNGAdvanced", TRect{8, 74, 200, 96}, "Interlaced", [this] { PNGChange(); });
    AddSizeLabels("PNG", 2);

    // TGA.
    Add("lblTGAColors", FK::fckLabel, "TGA", Cell(0, 0, 108), "Colors:");
    combo("cbTGAColors", "TGA", Cell(1, 0), {"B/W", "256", "16M"}, [this] { TGAChange(); });
    Add("lblTGABackground", FK::fckLabel, "TGA", Cell(0, 1, 108), "Background:");
    AddColorButton(fTGABackground, "btnTGABackground", "TGA", Cell(1, 1));
    fTGABackground->OnGetPalette = [this](TObject*, TRGB*& P, int32_t& N) { ResultGetPalette(P, N); };
    check("chkTGACompressed", "TGA", Cell(0, 2, 200), "Compressed", [this] { TGAChange(); });
    Add("lblTGAName", FK::fckLabel, "TGA", Cell(2, 0, 88), "Name:");
    edit("edTGAName", "TGA", Cell(3, 0, 124), [this] { TGATextChange(); });
    Add("lblTGADescription", FK::fckLabel, "TGA", Cell(2, 1, 88), "Description:");
    edit("edTGADescription", "TGA", Cell(3, 1, 124), [this] { TGATextChange(); });
    AddSizeLabels("TGA", 3);

    // JPEG 2000.
    Add("lblJ2000Rate", FK::fckLabel, "J2000", Cell(0, 0, 108), "Rate:");
    edit("edJ2000Rate", "J2000", Cell(1, 0, 50), [this] { J2000TextChange(); });
    track("tbJ2000Rate", "J2000", TRect{172, 4, 440, 30}, 1000, 10, 50, [this] { J2000TrackChange(); });
    Add("lblJ2000Photometric", FK::fckLabel, "J2000", Cell(0, 1, 108), "Photometric:");
    combo("cbJ2000Photometric", "J2000", Cell(1, 1), {"GrayScale", "RGB", "YCbCr"},
          [this] { J2000TrackChange(); });
    AddSizeLabels("J2000", 2);
}

void TfIOPreviews::SetApplyVisible(bool Value) {
    Control("btnApply").Visible = Value;
}

void TfIOPreviews::SetSimplified(bool Value) {
    if (fUserSizing)
        return;
    fSimplified = Value;
    const double s = 1.0; // the layout is in pixels at 96 per inch
    const auto w = static_cast<int32_t>(Round(580 * s));
    const auto h = static_cast<int32_t>(Round((Value ? 390 : 470) * s));
    fHost.MinClientWidth = w;
    fHost.MinClientHeight = h;
    const TRSRastrumGlobalSettings* g = GetGlobalSettings();
    fHost.ClientWidth = std::max<int32_t>(w, static_cast<int32_t>(Round(g->IOPreviewsDialogWidth() * s)));
    fHost.ClientHeight = std::max<int32_t>(h, static_cast<int32_t>(Round(g->IOPreviewsDialogHeight() * s)));
    FormResize(fHost.ClientWidth, fHost.ClientHeight, false);
}

void TfIOPreviews::FormResize(int32_t W, int32_t H, bool User) {
    const int32_t margin = 8;
    const int32_t pageHeight = fSimplified ? 150 : 250;
    const int32_t buttonW = 80;
    TFormControl& lock = Control("chkLockPreview");
    lock.Bounds = TRect{margin, H - 28, margin + 200, H - 6};
    const int32_t right = W - margin - buttonW - margin;
    fHost.PageBounds = TRect{margin, H - 34 - pageHeight, right, H - 34};
    const char* buttons[] = {"btnOK", "btnCancel", "btnPreview", "btnApply"};
    for (int32_t i = 0; i < 4; ++i)
        Control(buttons[i]).Bounds = TRect{W - margin - buttonW, fHost.PageBounds.Top + 4 + i * 32,
                                           W - margin, fHost.PageBounds.Top + 30 + i * 32};
    const int32_t barTop = fHost.PageBounds.Top - 14;
    Control("pbrPreview").Bounds = TRect{margin, barTop, right, barTop + 10};
    const int32_t viewsTop = margin + 20;
    const int32_t half = (right - margin - margin) / 2;
    Control("lblSource").Bounds = TRect{margin, margin, margin + half, viewsTop};
    Control("rsnSource").Bounds = TRect{margin, viewsTop, margin + half, barTop - 4};
    Control("lblPreview").Bounds = TRect{right - half, margin, right, viewsTop};
    Control("rsnPreview").Bounds = TRect{right - half, viewsTop, right, barTop - 4};
    for (const char* name : {"rsnSource", "rsnPreview"}) {
        const TFormControl& c = Control(name);
        c.WinControl->SetBounds(c.Bounds.Left, c.Bounds.Top, std::max(c.Bounds.Width(), 1),
                                std::max(c.Bounds.Height(), 1));
    }
    // The source shows all of the image; the result follows it.
    frsnSource->Fit();
    rsnSourceViewChange();
    if (User && fUserSizing) {
        GetGlobalSettings()->SetIOPreviewsDialogWidth(W);
        GetGlobalSettings()->SetIOPreviewsDialogHeight(H);
    }
}

void TfIOPreviews::rsnSourceViewChange() {
    TRastrumView& r = *frsnPreview;
    r.LockPaint();
    r.SetZoom(frsnSource->Zoom());
    r.SetViewXY(frsnSource->ViewX(), frsnSource->ViewY());
    r.UnlockPaint();
}

void TfIOPreviews::FormPaintBackground(TCanvas& Canvas, int32_t W, int32_t H) {
    const TRSRastrumGlobalSettings* g = GetGlobalSettings();
    switch (g->DialogBackgroundStyle()) {
    case TRSDialogBackgroundStyle::rsdbPaper:
    case TRSDialogBackgroundStyle::rsdbMetal: {
        TBitmap b;
        if (g->DialogBackgroundStyle() == TRSDialogBackgroundStyle::rsdbPaper)
            PaintPaperBackground(b, W, H);
        else
            PaintMetalBackground(b, W, H);
        Canvas.Draw(0, 0, b);
        break;
    }
    case TRSDialogBackgroundStyle::rsdbCustom:
        TileBitmap(Canvas, W, H, g->DialogBackgroundImage());
        break;
    case TRSDialogBackgroundStyle::rsdbDefault:
        break;
    }
}

void TfIOPreviews::UpdateLanguage() {
    fHost.Caption = Word(37);
    auto label = [&](const std::string& Name, int W) { Control(Name).Caption = Word(W) + ":"; };
    auto plain = [&](const std::string& Name, int W) { Control(Name).Caption = Word(W); };
    auto group = [&](const std::string& Name, int W) { Control(Name).Caption = " " + Word(W) + " "; };
    plain("btnPreview", 0);
    label("lblSource", 1);
    label("lblPreview", 2);
    plain("btnOK", 3);
    plain("btnCancel", 4);
    plain("chkLockPreview", 5);
    plain("btnApply", 124);
    label("lblJPEGQuality", 38);
    label("lblJPEGSQuality", 38);
    label("lblJPEGDCT", 39);
    label("lblJPEGSmooth", 40);
    plain("chkJPEGOptimalHuffman", 42);
    plain("chkJPEGProgressive", 46);
    group("grpJPEGAdvanced", 45);
    group("grpGIFAdvanced", 45);
    group("grpPNGAdvanced", 45);
    for (const TPageInfo& p : kPages) {
        label(std::string("lbl") + p.Tab + "OriginalSize", 43);
        label(std::string("lbl") + p.Tab + "CompressedSize", 44);
    }
    for (const char* n : {"lblTIFFCompression", "lblTIFFSCompression", "lblBMPCompression",
                          "lblPCXCompression", "lblPNGCompression"})
        label(n, 47);
    plain("chkTGACompressed", 47);
    label("lblTIFFImageIndex", 48);
    label("lblGIFImageIndex", 48);
    for (const char* n : {"lblJPEGPhotometric", "lblTIFFPhotometric", "lblJ2000Photometric"})
        label(n, 49);
    group("grpTIFFDocument", 50);
    label("lblTIFFName", 51);
    label("lblTGAName", 51);
    label("lblTIFFDescription", 52);
    label("lblTGADescription", 52);
    label("lblTIFFPageName", 53);
    label("lblTIFFPageNumber", 54);
    plain("lblTIFFPageCount", 55);
    for (const char* n : {"lblTIFFColors", "lblTIFFSColors", "lblGIFColors", "lblGIFSColors", "lblBMPColors",
                          "lblPCXColors", "lblPNGColors", "lblTGAColors"})
        label(n, 57);
    plain("chkGIFTransparent", 58);
    label("lblGIFTranspColor", 59);
    plain("chkGIFInterlaced", 60);
    plain("chkPNGInterlaced", 60);
    for (const char* n : {"lblGIFBackground", "lblPNGBackground", "lblTGABackground"})
        label(n, 61);
    label("lblGIFXPos", 62);
    label("lblGIFYPos", 63);
    Control("lblTIFFXPos").Caption = Word(62) + " (" + Word(56) + "):";
    Control("lblTIFFYPos").Caption = Word(63) + " (" + Word(56) + "):";
    label("lblGIFDelay", 64);
    label("lblPNGFilter", 65);
    label("lblJ2000Rate", 127);
}

void TfIOPreviews::SetSourceImage(TRSBitmap* Image) {
    fSource = Image;
    fSourceIO = Image ? TRastrumIO::CreateFromBitmap(Image) : nullptr;
    if (fSourceIO) {
        if (Params)
            fSourceIO->Params().Assign(*Params);
        fSourceIO->OnProgress = [this](TObject*, int32_t p) {
            TFormControl& bar = Control("pbrPreview");
            bar.Visible = true;
            bar.Position = static_cast<int32_t>(Round(static_cast<double>(p) / xdiv)) + xper;
            fHost.Sync(bar);
        };
        fResultIO->OnProgress = fSourceIO->OnProgress;
    }
    frsnSource->SetExternalBitmap(Image);
    frsnSource->Update();
}

bool TfIOPreviews::SetPreviewParams(TPreviewParams pp) {
    fpp = pp;
    if (fpp.Contains(PI::ppAUTO) && Params) {
        switch (Params->FileType()) {
        case 1:
            fpp.Include(PI::ppTIFF);
            break;
        case 2:
            fpp.Include(PI::ppGIF);
            break;
        case 3:
            fpp.Include(PI::ppJPEG);
            break;
        case 4:
            fpp.Include(PI::ppPCX);
            break;
        case 5:
            fpp.Include(PI::ppBMP);
            break;
        case 8:
            fpp.Include(PI::ppPNG);
            break;
        case 11:
            fpp.Include(PI::ppTGA);
            break;
        case 13:
        case 14:
            fpp.Include(PI::ppJ2000);
            break;
        default:
            break;
        }
    }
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
    return static_cast<TIOPreviewPage>(std::clamp(Tab, 0, TIOPreviewPageCount - 1));
}

TModalResult TfIOPreviews::ShowModal() {
    return fHost.ShowModal();
}

void TfIOPreviews::FirstActivation() {
    if (fHaveActivated)
        return;
    fHaveActivated = true;
    // The previews write with the caller's parameters, whatever the order of the set-up.
    if (fSourceIO && Params)
        fSourceIO->Params().Assign(*Params);
    fDoChange = true;
    TFormControl& lock = Control("chkLockPreview");
    lock.Checked = DefaultLockPreview;
    Control("btnPreview").Visible = !DefaultLockPreview;
    Control("btnPreview").Enabled = !DefaultLockPreview;
    fHost.PagesVisible = false;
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
        if (shown && entry && entry->DialogPage.Contains(pb.Bit)) {
            anyActive = true;
            active = pb.Page;
        }
    }
    fActivePage = anyActive ? active : first;
    fHost.ActiveTab = TabOf(fActivePage);
    if (fSimplified) {
        for (const char* n : {"lblPNGBackground", "btnPNGBackground", "grpPNGAdvanced", "lblJ2000Photometric",
                              "cbJ2000Photometric", "lblTGABackground", "btnTGABackground", "lblTGAName",
                              "edTGAName", "lblTGADescription", "edTGADescription"})
            Control(n).Visible = false;
        // The size rows of every page move to the rows of the simplified JPEG page.
        for (const TPageInfo& p : kPages) {
            const std::string t = p.Tab;
            Control("lbl" + t + "OriginalSize").Bounds = Cell(0, 2, 108);
            Control("lbl" + t + "OriginalSizeValue").Bounds = Cell(1, 2, 160);
            Control("lbl" + t + "CompressedSize").Bounds = Cell(0, 3, 108);
            Control("lbl" + t + "CompressedSizeValue").Bounds = Cell(1, 3, 160);
        }
    }
    // Both views: the preview background of the settings, chessboard cells of 12.
    const TRSRastrumGlobalSettings* g = GetGlobalSettings();
    for (TRastrumView* v : {frsnSource.get(), frsnPreview.get()}) {
        v->SetChessboardStyle(12, TBrushStyle::bsSolid, clNone, clNone);
        v->SetBackground(g->PreviewImageBackgroundColor());
        v->SetBackgroundStyle(g->PreviewImageBackgroundStyle());
    }
    fHost.PagesVisible = true;
    ResetParameters();
    ApplyParameters();
    frsnSource->Fit();
    PageChanged();
    fInitialized = true;
    fUserSizing = true;
    DoPreview();
    SyncPage();
}

void TfIOPreviews::PageChanged() {
    fDoChange = false;
    fActivePage = PageOfTab(fHost.ActiveTab);
    fDoChange = true;
    ResetParameters();
    ApplyParameters();
    if (Control("chkLockPreview").Checked)
        DoPreview();
    Control("btnApply").Enabled = false;
    SyncPage();
}

void TfIOPreviews::ResetParameters() {
    if (!Params)
        return;
    const TIOParams& p = *Params;
    JPEG_Quality = p.JPEG_Quality();
    JPEG_Photometric = static_cast<int32_t>(p.JPEG_ColorSpace());
    const int32_t dct = static_cast<int32_t>(p.JPEG_DCTMethod());
    if (dct >= 0 && dct <= 2)
        JPEG_DCTMethod = dct;
    JPEG_OptimalHuffman = p.JPEG_OptimalHuffman();
    JPEG_Smooth = p.JPEG_Smooth();
    JPEG_Progressive = p.JPEG_Progressive();
    J2000_Rate = p.J2000_Rate();
    J2000_ColorSpace = static_cast<int32_t>(p.J2000_ColorSpace());
    TIFF_Compression = p.TIFF_Compression();
    TIFF_ImageIndex = p.TIFF_ImageIndex();
    TIFF_PhotometInterpret = p.TIFF_PhotometInterpret();
    TIFF_XPos = p.TIFF_XPos();
    TIFF_YPos = p.TIFF_YPos();
    TIFF_DocumentName = p.TIFF_DocumentName();
    TIFF_ImageDescription = p.TIFF_ImageDescription();
    TIFF_PageName = p.TIFF_PageName();
    TIFF_PageNumber = p.TIFF_PageNumber();
    TIFF_PageCount = p.TIFF_PageCount();
    TIFF_BitsPerSample = p.BitsPerSample();
    TIFF_SamplesPerPixel = p.SamplesPerPixel();
    GIF_ImageIndex = p.GIF_ImageIndex();
    GIF_XPos = p.GIF_XPos();
    GIF_YPos = p.GIF_YPos();
    GIF_DelayTime = p.GIF_DelayTime();
    GIF_FlagTranspColor = p.GIF_FlagTranspColor();
    GIF_TranspColor = p.GIF_TranspColor();
    GIF_Interlaced = p.GIF_Interlaced();
    GIF_Background = p.GIF_Background();
    GIF_BitsPerSample = p.BitsPerSample();
    BMP_Compression = p.BMP_Compression();
    PCX_Compression = p.PCX_Compression();
    const int32_t bits = p.BitsPerSample();
    const int32_t samples = p.SamplesPerPixel();
    if (samples == 1) {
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
    const int32_t colors = samples == 1 ? (bits == 1 ? 0 : 1) : 2;
    PNG_Colors = TGA_Colors = colors;
    PNG_Interlaced = p.PNG_Interlaced();
    PNG_Background = p.PNG_Background();
    PNG_Filter = static_cast<int32_t>(p.PNG_Filter());
    PNG_Compression = p.PNG_Compression();
    TGA_Background = p.TGA_Background();
    TGA_Compressed = p.TGA_Compressed();
    TGA_Name = p.TGA_ImageName();
    TGA_Description = p.TGA_Descriptor();
}

void TfIOPreviews::ApplyTIFFColors(bool Full) {
    const int32_t b = TIFF_BitsPerSample;
    if (Full) {
        int32_t i = 4;
        if (TIFF_SamplesPerPixel == 1)
            i = b == 1 ? 0 : (b >= 2 && b <= 4) ? 1 : b == 16 ? 3 : 2;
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
        Control("cbTIFFColors").ItemIndex = i;
    } else {
        int32_t i = 3;
        if (TIFF_SamplesPerPixel == 1)
            i = b == 1 ? 0 : (b >= 2 && b <= 4) ? 1 : 2;
        Control("cbTIFFSColors").ItemIndex = i;
    }
}

void TfIOPreviews::ApplyParameters() {
    const bool save = fDoChange;
    fDoChange = false;
    auto setText = [&](const std::string& Name, const std::string& Text) { Control(Name).Text = Text; };
    switch (fActivePage) {
    case pgJPEG:
        setText("edJPEGQuality", IntToStr(JPEG_Quality));
        Control("tbJPEGQuality").Position = JPEG_Quality;
        Control("cbJPEGPhotometric").ItemIndex = JPEG_Photometric;
        Control("cbJPEGDCT").ItemIndex = JPEG_DCTMethod;
        Control("chkJPEGOptimalHuffman").Checked = JPEG_OptimalHuffman;
        Control("chkJPEGProgressive").Checked = JPEG_Progressive;
        setText("edJPEGSmooth", IntToStr(JPEG_Smooth));
        break;
    case pgJPEGSimple:
        setText("edJPEGSQuality", IntToStr(JPEG_Quality));
        Control("tbJPEGSQuality").Position = JPEG_Quality;
        break;
    case pgJ2000:
        setText("edJ2000Rate", IntToStr(Round(J2000_Rate * 1000)));
        Control("tbJ2000Rate").Position = static_cast<int32_t>(Round(J2000_Rate * 1000));
        Control("cbJ2000Photometric").ItemIndex = J2000_ColorSpace;
        break;
    case pgTIFF:
        Control("cbTIFFCompression").ItemIndex = TIFFCompressionIndex(TIFF_Compression);
        Control("edTIFFImageIndex").Position = TIFF_ImageIndex;
        Control("cbTIFFPhotometric").ItemIndex = static_cast<int32_t>(TIFF_PhotometInterpret);
        ApplyTIFFColors(true);
        setText("edTIFFName", TIFF_DocumentName);
        setText("edTIFFDescription", TIFF_ImageDescription);
        setText("edTIFFPageName", TIFF_PageName);
        setText("edTIFFPageNumber", IntToStr(TIFF_PageNumber));
        setText("edTIFFPageCount", IntToStr(TIFF_PageCount));
        setText("edTIFFXPos", IntToStr(TIFF_XPos));
        setText("edTIFFYPos", IntToStr(TIFF_YPos));
        break;
    case pgTIFFSimple: {
        const int32_t ci = TIFFCompressionIndex(TIFF_Compression);
        Control("cbTIFFSCompression").ItemIndex = ci;
        if (ci >= 1 && ci <= 4) {
            TIFF_BitsPerSample = 1;
            TIFF_SamplesPerPixel = 1;
        } else if (ci == kTIFFJpegIndex) {
            TIFF_BitsPerSample = 8;
            TIFF_SamplesPerPixel = 3;
        }
        ApplyTIFFColors(false);
        break;
    }
    case pgGIF:
        Control("cbGIFColors").ItemIndex = std::clamp(GIF_BitsPerSample - 1, 0, 7);
        Control("edGIFImageIndex").Position = GIF_ImageIndex;
        Control("chkGIFTransparent").Checked = GIF_FlagTranspColor;
        Control("lblGIFTranspColor").Enabled = GIF_FlagTranspColor;
        fGIFTranspColor->SetEnabled(GIF_FlagTranspColor);
        fGIFTranspColor->SetSelectedColor(RGBToColor(GIF_TranspColor));
        Control("chkGIFInterlaced").Checked = GIF_Interlaced;
        setText("edGIFXPos", IntToStr(GIF_XPos));
        setText("edGIFYPos", IntToStr(GIF_YPos));
        setText("edGIFDelay", IntToStr(GIF_DelayTime));
        fGIFBackground->SetSelectedColor(RGBToColor(GIF_Background));
        break;
    case pgGIFSimple:
        Control("cbGIFSColors").ItemIndex = std::clamp(GIF_BitsPerSample - 1, 0, 7);
        break;
    case pgBMP:
        Control("cbBMPCompression").ItemIndex = static_cast<int32_t>(BMP_Compression);
        Control("cbBMPColors").ItemIndex = BMP_BitsPerPixel;
        break;
    case pgPCX:
        Control("cbPCXCompression").ItemIndex = static_cast<int32_t>(PCX_Compression);
        Control("cbPCXColors").ItemIndex = PCX_BitsPerPixel;
        break;
    case pgPNG:
        Control("cbPNGColors").ItemIndex = PNG_Colors;
        Control("chkPNGInterlaced").Checked = PNG_Interlaced;
        fPNGBackground->SetSelectedColor(RGBToColor(PNG_Background));
        Control("cbPNGFilter").ItemIndex = PNG_Filter <= 2 ? PNG_Filter : -1;
        Control("cbPNGCompression").ItemIndex = std::clamp(PNG_Compression, 0, 9);
        break;
    case pgTGA:
        Control("cbTGAColors").ItemIndex = TGA_Colors;
        fTGABackground->SetSelectedColor(RGBToColor(TGA_Background));
        Control("chkTGACompressed").Checked = TGA_Compressed;
        setText("edTGAName", TGA_Name);
        setText("edTGADescription", TGA_Description);
        break;
    }
    ShowOriginalSize();
    fDoChange = save;
    SyncPage();
}

void TfIOPreviews::ShowOriginalSize() {
    const int64_t size = fSource ? static_cast<int64_t>(fSource->RowLen()) * fSource->Height() : 0;
    const std::string text = FormatSizeBytesOrKB(size, 102400);
    for (const TPageInfo& p : kPages)
        Control(std::string("lbl") + p.Tab + "OriginalSizeValue").Caption = text;
}

void TfIOPreviews::SetCompressedSize(int64_t Size) {
    const std::string text = FormatFileSize(Size);
    // Both forms of a page show the size.
    const std::string t = Info(fActivePage).Tab;
    const std::string base = t.size() > 1 && t.back() == 'S' && t != "BMP" ? t.substr(0, t.size() - 1) : t;
    for (const TPageInfo& p : kPages)
        if (p.Tab == base || p.Tab == base + "S")
            Control(std::string("lbl") + p.Tab + "CompressedSizeValue").Caption = text;
}

// ---- Edits ----

void TfIOPreviews::Edited(bool Changed) {
    if (Changed)
        ScheduleOrRun();
    Control("btnApply").Enabled = true;
    SyncPage();
}

void TfIOPreviews::ScheduleOrRun() {
    if (!Control("chkLockPreview").Checked)
        return;
    ftmrApplyAct->SetEnabled(false);
    ftmrApplyAct->SetEnabled(true);
}

void TfIOPreviews::JPEGChange() {
    if (!fDoChange)
        return;
    const int32_t q = Control("tbJPEGQuality").Position;
    const int32_t dct = Control("cbJPEGDCT").ItemIndex;
    const int32_t ph = Control("cbJPEGPhotometric").ItemIndex;
    const bool oh = Control("chkJPEGOptimalHuffman").Checked;
    const bool pr = Control("chkJPEGProgressive").Checked;
    const int32_t sm = NumberOr(Control("edJPEGSmooth").Text, 0);
    const bool changed = q != JPEG_Quality || dct != JPEG_DCTMethod || ph != JPEG_Photometric ||
                         oh != JPEG_OptimalHuffman || pr != JPEG_Progressive || sm != JPEG_Smooth;
    if (changed) {
        JPEG_Quality = q;
        JPEG_DCTMethod = dct;
        JPEG_Photometric = ph;
        JPEG_OptimalHuffman = oh;
        JPEG_Progressive = pr;
        JPEG_Smooth = sm;
        Control("edJPEGQuality").Text = IntToStr(q);
    }
    Edited(changed);
}

void TfIOPreviews::JPEGTextChange() {
    if (!fDoChange)
        return;
    const int32_t q = std::clamp(NumberOr(Control("edJPEGQuality").Text, 50), 0, 100);
    const int32_t sm = NumberOr(Control("edJPEGSmooth").Text, 0);
    if (q != JPEG_Quality || sm != JPEG_Smooth) {
        Control("tbJPEGQuality").Position = q;
        // The track bar's own edit stores everything, the quality text included.
        const std::string typed = Control("edJPEGQuality").Text;
        JPEGChange();
        Control("edJPEGQuality").Text = typed;
        return;
    }
    Edited(false);
}

void TfIOPreviews::JPEGSimpleTextChange() {
    if (!fDoChange)
        return;
    const int32_t q = std::clamp(NumberOr(Control("edJPEGSQuality").Text, 50), 0, 100);
    Control("tbJPEGSQuality").Position = q;
    if (q != JPEG_Quality) {
        JPEG_Quality = q;
        Edited(true);
        return;
    }
    Edited(false);
}

void TfIOPreviews::JPEGSimpleTrackChange() {
    if (!fDoChange)
        return;
    const int32_t q = Control("tbJPEGSQuality").Position;
    const bool changed = q != JPEG_Quality;
    JPEG_Quality = q;
    Control("edJPEGSQuality").Text = IntToStr(q);
    Edited(changed);
}

void TfIOPreviews::J2000TextChange() {
    if (!fDoChange)
        return;
    const int32_t r = NumberOr(Control("edJ2000Rate").Text, 1000);
    if (r / 1000.0 != J2000_Rate) {
        Control("tbJ2000Rate").Position = std::clamp(r, 0, 1000);
        const std::string typed = Control("edJ2000Rate").Text;
        J2000TrackChange();
        Control("edJ2000Rate").Text = typed;
        SyncPage();
        return;
    }
    Edited(false);
}

void TfIOPreviews::J2000TrackChange() {
    if (!fDoChange)
        return;
    const double rate = Control("tbJ2000Rate").Position / 1000.0;
    const int32_t cs = Control("cbJ2000Photometric").ItemIndex;
    const bool changed = rate != J2000_Rate || cs != J2000_ColorSpace;
    J2000_Rate = rate;
    J2000_ColorSpace = cs;
    Control("edJ2000Rate").Text = IntToStr(Round(J2000_Rate * 1000));
    Edited(changed);
}

void TfIOPreviews::TIFFChange(const std::string& Sender) {
    if (!fDoChange)
        return;
    TFormControl& colors = Control("cbTIFFColors");
    TFormControl& photo = Control("cbTIFFPhotometric");
    if (Sender == "cbTIFFPhotometric") {
        switch (static_cast<TP>(std::max(photo.ItemIndex, 0))) {
        case TP::ioTIFF_WHITEISZERO:
        case TP::ioTIFF_BLACKISZERO:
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
    } else if (Sender == "cbTIFFColors") {
        const int32_t ph = photo.ItemIndex;
        if (colors.ItemIndex == 0)
            photo.ItemIndex = std::min(ph, static_cast<int32_t>(TP::ioTIFF_BLACKISZERO));
        else if (colors.ItemIndex == 1)
            photo.ItemIndex = static_cast<int32_t>(TP::ioTIFF_RGBPALETTE);
        else if (colors.ItemIndex == 2 && ph >= static_cast<int32_t>(TP::ioTIFF_RGB))
            photo.ItemIndex = static_cast<int32_t>(TP::ioTIFF_RGBPALETTE);
    }
    const TC comp = kTIFFCompressions[std::clamp(Control("cbTIFFCompression").ItemIndex, 0, 8)];
    const TP ph = static_cast<TP>(std::clamp(photo.ItemIndex, 0, 7));
    const TShape shape = ph == TP::ioTIFF_CMYK ? TShape{8, 4} : ShapeAt(kTIFFShapes, colors.ItemIndex);
    const bool changed = comp != TIFF_Compression || ph != TIFF_PhotometInterpret ||
                         shape.Bits != TIFF_BitsPerSample || shape.Samples != TIFF_SamplesPerPixel;
    TIFF_Compression = comp;
    TIFF_PhotometInterpret = ph;
    TIFF_BitsPerSample = shape.Bits;
    TIFF_SamplesPerPixel = shape.Samples;
    TIFF_ImageIndex = Control("edTIFFImageIndex").Position;
    TIFF_XPos = NumberOr(Control("edTIFFXPos").Text, 0);
    TIFF_YPos = NumberOr(Control("edTIFFYPos").Text, 0);
    TIFF_PageNumber = NumberOr(Control("edTIFFPageNumber").Text, 0);
    TIFF_PageCount = NumberOr(Control("edTIFFPageCount").Text, 0);
    TIFF_DocumentName = Control("edTIFFName").Text;
    TIFF_ImageDescription = Control("edTIFFDescription").Text;
    TIFF_PageName = Control("edTIFFPageName").Text;
    Edited(changed);
}

void TfIOPreviews::TIFFSimpleCompressionChange() {
    if (!fDoChange)
        return;
    const int32_t ci = std::clamp(Control("cbTIFFSCompression").ItemIndex, 0, 8);
    TIFF_Compression = kTIFFCompressions[ci];
    if (ci >= 1 && ci <= 4) {
        Control("cbTIFFSColors").ItemIndex = 0;
        TIFF_BitsPerSample = 1;
        TIFF_SamplesPerPixel = 1;
        TIFF_PhotometInterpret = TP::ioTIFF_BLACKISZERO;
    } else if (ci == kTIFFJpegIndex) {
        Control("cbTIFFSColors").ItemIndex = 3;
        TIFF_BitsPerSample = 8;
        TIFF_SamplesPerPixel = 3;
        TIFF_PhotometInterpret = TP::ioTIFF_YCBCR;
    }
    Edited(true);
}

void TfIOPreviews::TIFFSimpleColorsChange() {
    if (!fDoChange)
        return;
    const TShape s = ShapeAt(kTIFFSimpleShapes, Control("cbTIFFSColors").ItemIndex);
    TIFF_BitsPerSample = s.Bits;
    TIFF_SamplesPerPixel = s.Samples;
    TFormControl& comp = Control("cbTIFFSCompression");
    if (s.Bits > 1 && comp.ItemIndex >= 0 && comp.ItemIndex <= 4)
        comp.ItemIndex = 0;
    if (comp.ItemIndex == kTIFFJpegIndex && !(s.Bits == 8 || s.Samples == 3))
        comp.ItemIndex = 0;
    TIFF_Compression = kTIFFCompressions[std::clamp(comp.ItemIndex, 0, 8)];
    // The photometric value follows the shape: a palette or grey image is no longer RGB.
    if (s.Samples == 1 && TIFF_PhotometInterpret >= TP::ioTIFF_RGB)
        TIFF_PhotometInterpret = TP::ioTIFF_RGBPALETTE;
    if (s.Samples == 1 && s.Bits == 1)
        TIFF_PhotometInterpret = TP::ioTIFF_BLACKISZERO;
    if (s.Samples == 3 && TIFF_PhotometInterpret < TP::ioTIFF_RGB)
        TIFF_PhotometInterpret = TP::ioTIFF_RGB;
    Edited(true);
}

void TfIOPreviews::GIFChange() {
    if (!fDoChange)
        return;
    const int32_t bits = Control("cbGIFColors").ItemIndex + 1;
    const bool inter = Control("chkGIFInterlaced").Checked;
    const bool changed = bits != GIF_BitsPerSample || inter != GIF_Interlaced;
    GIF_BitsPerSample = bits;
    GIF_Interlaced = inter;
    GIF_ImageIndex = Control("edGIFImageIndex").Position;
    GIF_XPos = NumberOr(Control("edGIFXPos").Text, 0);
    GIF_YPos = NumberOr(Control("edGIFYPos").Text, 0);
    GIF_DelayTime = NumberOr(Control("edGIFDelay").Text, 0);
    GIF_FlagTranspColor = Control("chkGIFTransparent").Checked;
    Control("lblGIFTranspColor").Enabled = GIF_FlagTranspColor;
    fGIFTranspColor->SetEnabled(GIF_FlagTranspColor);
    Edited(changed);
}

void TfIOPreviews::GIFSimpleChange() {
    if (!fDoChange)
        return;
    const int32_t bits = Control("cbGIFSColors").ItemIndex + 1;
    const bool changed = bits != GIF_BitsPerSample;
    GIF_BitsPerSample = bits;
    Edited(changed);
}

void TfIOPreviews::BMPChange() {
    if (!fDoChange)
        return;
    BMP_BitsPerPixel = std::max(Control("cbBMPColors").ItemIndex, 0);
    BMP_Compression = Control("cbBMPCompression").ItemIndex != 0 ? TIOBMPCompression::ioBMP_RLE
                                                                 : TIOBMPCompression::ioBMP_UNCOMPRESSED;
    Edited(true);
}

void TfIOPreviews::PCXChange() {
    if (!fDoChange)
        return;
    PCX_BitsPerPixel = std::max(Control("cbPCXColors").ItemIndex, 0);
    PCX_Compression = Control("cbPCXCompression").ItemIndex != 0 ? TIOPCXCompression::ioPCX_RLE
                                                                 : TIOPCXCompression::ioPCX_UNCOMPRESSED;
    Edited(true);
}

void TfIOPreviews::PNGChange() {
    if (!fDoChange)
        return;
    PNG_Colors = std::max(Control("cbPNGColors").ItemIndex, 0);
    PNG_Interlaced = Control("chkPNGInterlaced").Checked;
    PNG_Filter = std::max(Control("cbPNGFilter").ItemIndex, 0);
    PNG_Compression = std::max(Control("cbPNGCompression").ItemIndex, 0);
    Edited(true);
}

void TfIOPreviews::TGAChange() {
    if (!fDoChange)
        return;
    TGA_Colors = std::max(Control("cbTGAColors").ItemIndex, 0);
    TGA_Compressed = Control("chkTGACompressed").Checked;
    Edited(true);
}

void TfIOPreviews::TGATextChange() {
    if (!fDoChange)
        return;
    TGA_Name = Control("edTGAName").Text;
    TGA_Description = Control("edTGADescription").Text;
    Edited(false);
}

void TfIOPreviews::ColorButtonChange(TRSColorButton& Button) {
    if (!fDoChange)
        return;
    const TRGB c = ColorToTRGB(Button.SelectedColor());
    if (&Button == fGIFTranspColor.get())
        GIF_TranspColor = c;
    else if (&Button == fGIFBackground.get())
        GIF_Background = c;
    else if (&Button == fPNGBackground.get())
        PNG_Background = c;
    else if (&Button == fTGABackground.get())
        TGA_Background = c;
    Edited(false);
}

void TfIOPreviews::GIFGetPalette(TRGB*& Palette, int32_t& NumCol) {
    if (fResultPalette.empty())
        DoPreview();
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
    Control("btnApply").Enabled = false;
    SyncPage();
}

void TfIOPreviews::btnPreviewClick() {
    DoPreview();
}

void TfIOPreviews::chkLockPreviewClick() {
    const bool locked = Control("chkLockPreview").Checked;
    Control("btnPreview").Visible = !locked;
    Control("btnPreview").Enabled = !locked;
    if (locked)
        DoPreview();
    SyncPage();
}

void TfIOPreviews::tmrApplyActTimer() {
    ftmrApplyAct->SetEnabled(false);
    DoPreview();
}

// ---- Writing the copies ----

namespace {

// The active page's copies into Target; the file type for OK (ForPreview: the shape the
// preview writes with).
struct TPageWriter {
    const TfIOPreviews& D;
    TIOPreviewPage Page;

    void Shape(TIOParams& T, TShape S) const {
        T.SetBitsPerSample(S.Bits);
        T.SetSamplesPerPixel(S.Samples);
    }
    void Write(TIOParams& T, bool ForPreview) const {
        switch (Page) {
        case pgJPEG:
        case pgJPEGSimple:
            T.SetJPEG_Quality(D.JPEG_Quality);
            T.SetJPEG_ColorSpace(static_cast<TIOJPEGColorspace>(std::clamp(D.JPEG_Photometric, 0, 4)));
            if (D.JPEG_DCTMethod >= 0 && D.JPEG_DCTMethod <= 2)
                T.SetJPEG_DCTMethod(static_cast<TIOJPEGDctMethod>(D.JPEG_DCTMethod));
            T.SetJPEG_OptimalHuffman(D.JPEG_OptimalHuffman);
            T.SetJPEG_Smooth(D.JPEG_Smooth);
            T.SetJPEG_Progressive(D.JPEG_Progressive);
            break;
        case pgTIFF:
        case pgTIFFSimple:
            T.SetTIFF_Compression(D.TIFF_Compression);
            T.SetTIFF_ImageIndex(D.TIFF_ImageIndex);
            T.SetTIFF_PhotometInterpret(D.TIFF_PhotometInterpret);
            T.SetTIFF_XPos(D.TIFF_XPos);
            T.SetTIFF_YPos(D.TIFF_YPos);
            T.SetTIFF_DocumentName(D.TIFF_DocumentName);
            T.SetTIFF_ImageDescription(D.TIFF_ImageDescription);
            T.SetTIFF_PageName(D.TIFF_PageName);
            T.SetTIFF_PageNumber(D.TIFF_PageNumber);
            T.SetTIFF_PageCount(D.TIFF_PageCount);
            Shape(T, {D.TIFF_BitsPerSample, D.TIFF_SamplesPerPixel});
            break;
        case pgGIF:
        case pgGIFSimple:
            T.SetGIF_ImageIndex(D.GIF_ImageIndex);
            T.SetGIF_XPos(D.GIF_XPos);
            T.SetGIF_YPos(D.GIF_YPos);
            T.SetGIF_DelayTime(D.GIF_DelayTime);
            T.SetGIF_FlagTranspColor(D.GIF_FlagTranspColor);
            T.SetGIF_TranspColor(D.GIF_TranspColor);
            T.SetGIF_Interlaced(D.GIF_Interlaced);
            T.SetGIF_Background(D.GIF_Background);
            T.SetBitsPerSample(D.GIF_BitsPerSample);
            if (ForPreview)
                T.SetSamplesPerPixel(1);
            break;
        case pgBMP:
            T.SetBMP_Compression(D.BMP_Compression);
            Shape(T, ShapeAt(kBMPShapes, D.BMP_BitsPerPixel));
            // "16M (32bit)" keeps the alpha channel in the file; "16M" is 24-bit.
            if (D.BMP_BitsPerPixel >= 3)
                T.SetBMP_HandleTransparency(D.BMP_BitsPerPixel == 4);
            break;
        case pgPCX:
            T.SetPCX_Compression(D.PCX_Compression);
            Shape(T, ShapeAt(kPCXShapes, D.PCX_BitsPerPixel));
            break;
        case pgPNG:
            Shape(T, ShapeAt(kPNGShapes, D.PNG_Colors));
            T.SetPNG_Background(D.PNG_Background);
            T.SetPNG_Interlaced(D.PNG_Interlaced);
            T.SetPNG_Filter(static_cast<TIOPNGFilter>(std::clamp(D.PNG_Filter, 0, 2)));
            T.SetPNG_Compression(D.PNG_Compression);
            break;
        case pgTGA:
            Shape(T, ShapeAt(kPNGShapes, D.TGA_Colors));
            T.SetTGA_Background(D.TGA_Background);
            T.SetTGA_Compressed(D.TGA_Compressed);
            T.SetTGA_ImageName(D.TGA_Name);
            T.SetTGA_Descriptor(D.TGA_Description);
            break;
        case pgJ2000: {
            const auto cs = static_cast<TIOJ2000ColorSpace>(std::clamp(D.J2000_ColorSpace, 0, 2));
            Shape(T, cs == TIOJ2000ColorSpace::ioJ2000_GRAYLEV && !ForPreview ? TShape{8, 1} : TShape{8, 3});
            T.SetJ2000_ColorSpace(cs);
            T.SetJ2000_Rate(D.J2000_Rate);
            break;
        }
        }
    }
};

} // namespace

void TfIOPreviews::WriteParameters() {
    if (!Params)
        return;
    TPageWriter{*this, fActivePage}.Write(*Params, false);
    int32_t type = Info(fActivePage).FileType;
    // A JPEG 2000 file stays a file (13); only a code stream or another type becomes 14.
    if (fActivePage == pgJ2000 && Params->FileType() == 13)
        type = 13;
    Params->SetFileType(type);
}

void TfIOPreviews::PreviewParamsToSource() {
    TPageWriter{*this, fActivePage}.Write(fSourceIO->Params(), true);
}

// ---- The preview ----

void TfIOPreviews::DoPreview() {
    if (!fInitialized || !fSource || !fSourceIO)
        return;
    // The hourglass while the preview is computed; the cursor before comes back in any case.
    const TScreenCursorScope hourglass(crHourGlass);
    ++fPreviewRuns;
    TFormControl& bar = Control("pbrPreview");
    try {
        fResultIO->SetDefaultDitherMethod(fDefaultDitherMethod);
        xper = 0;
        fResultPalette.clear();
        PreviewParamsToSource();
        const TIOPreviewPage page = fActivePage;
        // The shape asked for (a writer may adapt the parameters to the image it writes).
        const TIOParams& sp = fSourceIO->Params();
        const int32_t bits = sp.BitsPerSample();
        const int32_t samples = sp.SamplesPerPixel();
        const TIOTIFFPhotometInterpret ph = sp.TIFF_PhotometInterpret();
        if (page == pgJPEG || page == pgJPEGSimple || page == pgJ2000) {
            xdiv = 2;
            const int32_t type = page == pgJ2000 ? 13 : 3;
            TMemoryStream ms;
            fSourceIO->SaveToStream(ms, type);
            SetCompressedSize(ms.Size());
            ms.SetPosition(0);
            xper = 50;
            if (!fResultIO->LoadFromStream(ms, type) || fResult->Width() <= 0)
                fHost.Caption = "Result cannot be shown but parameters may be entered";
        } else {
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
            const int64_t n = ColorCount(bits, samples);
            const bool tiff = page == pgTIFF || page == pgTIFFSimple;
            if (tiff && (ph == TP::ioTIFF_WHITEISZERO || ph == TP::ioTIFF_BLACKISZERO) && bits == 8 &&
                samples == 1) {
                fResult->SetPixelFormat(TRSPixelFormat::rs8g);
            } else if (page == pgBMP || page == pgPCX) {
                if (n <= 256)
                    proc->ConvertTo(static_cast<int32_t>(n), fDefaultDitherMethod);
            } else if (!tiff || ph < TP::ioTIFF_CMYK) {
                if (n <= 256) {
                    fResultPalette.assign(static_cast<size_t>(n), TRGB{});
                    proc->ConvertToPalette(static_cast<int32_t>(n), fResultPalette.data(),
                                           fDefaultDitherMethod);
                }
            }
        }
    } catch (...) {
        bar.Visible = false;
        bar.Position = 0;
        throw;
    }
    bar.Visible = false;
    bar.Position = 0;
    frsnPreview->Update();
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
    if (r.OnDoPreviews) {
        bool handled = false;
        r.OnDoPreviews(nullptr, handled);
        if (handled)
            return false;
    }
    if (!r.Params || r.Images.empty())
        return false;
    if (Index == SelectedImagesIndex) {
        Index = r.SelectedImage;
        if (Index < 0)
            return false;
    } else if (Index < 0) {
        Index = -1; // all images
    }
    const int32_t shown = std::max(Index, 0);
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
    if (Index < 0)
        r.Params->DuplicateCompressionInfo(false);
    return ok;
}

void RegisterDialogsUnit() {
    SetIOPreviewsDialog([](TRastrumIO& IO, TPreviewParams Pages, TRSBitmap& Image) {
        auto* view = dynamic_cast<TRSView*>(IO.AttachedRastrum());
        return RunPreviews(
            {IO.PreviewsParams(), &IO.Params(), IO.SimplifiedParamsDialogs(), IO.DefaultDitherMethod(), view},
            Image, Pages, [&IO](TfIOPreviews& Dlg) {
                if (IO.OnIOPreview)
                    IO.OnIOPreview(&IO, Dlg);
            });
    });
}

} // namespace rs
