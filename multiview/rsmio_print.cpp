// Printing the multi-image target: images one per page through the single-image
// component's page layout, and the thumbnail grid (contact sheets) drawn on the printer's
// page, on a preview bitmap or on sheet bitmaps that are saved as image files.
#include <algorithm>
#include <memory>
#include <string>

#include "graphics.h"
#include "printers.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmio.h"
#include "rsmsgwords.h"
#include "rsmultibitmap.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// The thumbnail size of a new view.
constexpr int32_t kStartThumbSize = 100;

// The canvas belongs to the printer's page being printed.
bool IsPrinterCanvas(const TCanvas* Canvas) {
    // The canvas is compared only while a print job runs. The printer's own canvas before its
    // document has begun therefore counts as an ordinary one.
    return Canvas && Printer().Printing() && &Printer().Canvas() == Canvas;
}

// The search goes on behind the inserted text, so a By that contains Part is not replaced again.
// Part must not be empty, or the search would match everywhere and not end.
std::string ReplaceAll(std::string Text, const std::string& Part, const std::string& By) {
    for (size_t p = Text.find(Part); p != std::string::npos; p = Text.find(Part, p + By.size()))
        Text.replace(p, Part.size(), By);
    return Text;
}

// Holds an image of the target for one drawing and releases it (unchanged) afterwards.
class TTargetImage {
  public:
    TTargetImage(IRSMIOTarget& T, int32_t Index, bool FullResolution)
        : fT(T), fIndex(Index), fBitmap(T.GetTargetBitmap(Index, FullResolution)) {}
    // Runs also when Bitmap() raises, since the object is complete by then, so each fetch is
    // paired with a release.
    ~TTargetImage() { fT.ReleaseTargetBitmap(fIndex, false); }
    TTargetImage(const TTargetImage&) = delete;
    TTargetImage& operator=(const TTargetImage&) = delete;
    // The image; ERSException "Cannot access image" when there is none.
    TRSBitmap& Bitmap() const {
        // An empty bitmap is treated like a missing one, so callers get an image that has pixels.
        if (!fBitmap || fBitmap->IsEmpty())
            throw ERSException(SMultiCannotAccessImage());
        return *fBitmap;
    }

  private:
    IRSMIOTarget& fT;
    int32_t fIndex;
    TRSBitmap* fBitmap;
};

} // namespace

// One call of the grid engine: the page state and the work objects.
struct TRastrumMIO::TGridState {
    // A copy of the caller's grid. Its page number moves on as pages are turned.
    TPrintGrid G;
    TCanvas* Canvas = nullptr;
    bool OnPrinter = false;
    IRSMIOPrintView* View = nullptr;
    TRSMTruncSide TruncSide = TRSMTruncSide::rsmtsLeft;
    TFont TextFont; // the cell texts' font without a view: a view's default
    double H = 0;   // heading band, inches
    // Inches, worked out once in PrintGrid after the first heading and kept for all pages of the
    // call.
    double CellW = 0, CellH = 0;
    // The cell to be filled next, counted from 0. PrintGrid moves it and PrintGridCell only reads
    // it.
    int32_t Col = 0, Row = 0;
    TRastrumIO IO{nullptr};
    TRSBitmap Work;
    // Made for the first cell with a shadow and used again for the others. Declared after Work, so
    // it is destroyed before the bitmap it works on.
    std::unique_ptr<TRastrumProc> Proc;
};

// Without a view there is no selection to ask for, and PrintSelected then counts all images.
// GridImage decides by the same condition, and the two must stay in step.
int32_t TRastrumMIO::GridImageCount(bool PrintSelected) {
    IRSMIOTarget* T = Target();
    if (!T)
        return 0;
    if (IRSMIOPrintView* v = T->TargetView(); v && PrintSelected)
        return v->PrintSelectedCount();
    TRSCustomMultiBitmap* C = T->TargetContainer();
    return C ? C->Count() : 0;
}

// Turns a position in the printed sequence into an image index. It takes the target as present,
// which PrintGrid has checked before.
int32_t TRastrumMIO::GridImage(bool PrintSelected, int32_t i) {
    if (IRSMIOPrintView* v = Target()->TargetView(); v && PrintSelected)
        return v->PrintSelectedImage(i);
    return i;
}

// Draws the heading centred between the side margins and returns the height it takes from the
// grid, in inches with the spacing below it, or 0 when there is no text.
double TRastrumMIO::PrintGridHeading(TGridState& S) {
    const TPrintGrid& G = S.G;
    TCanvas& c = *S.Canvas;
    // The page number is shown from the second page on, as G.PageNo counts from 0: page 1 shows 2.
    // On the first page the placeholder is simply removed.
    const std::string page = G.PageNo > 0
                                 ? " " + Format(GetMsgWord(TMsgLanguageWords::RSMsg_PageX), {G.PageNo + 1})
                                 : std::string();
    std::string text = ReplaceAll(G.Heading, "###", page);
    if (!text.empty()) {
        c.Font().SetStyle(TFontStyles{TFontStyle::fsBold});
        // HeadingHeight is a percentage of the page height: 2 on a page of 11 inches at 300 dpi
        // gives 66 pixels.
        c.Font().SetHeight(RoundToInt32(G.DpiY * G.PageHeight * G.HeadingHeight / 100.0));
        c.Font().SetColor(G.HeadingColor);
    }
    // Raised even when the heading is empty. The text is tested only afterwards, just before
    // drawing.
    if (OnPrintPage)
        OnPrintPage(this, G.PageNo, true, G.DpiX, G.DpiY, G.PageWidth, G.PageHeight, text, c.Font());
    if (text.empty())
        return 0;
    const double a = G.PageWidth - G.MarginLeft - G.MarginRight;
    // Measured with the canvas's current font, so the font has to be set before this call.
    text = ShortenTextWithEllipsis(
        text, S.TruncSide, [&](const std::string& T) { return c.TextWidth(T); }, RoundToInt32(G.DpiX * a));
    const TSize e = c.TextExtent(text);
    c.SetBkMode(TBackgroundMode::TRANSPARENT);
    // Half of the free width goes to the left of the text. With 0.5 inch margins on an 8 inch
    // page, 7 inches are free, and a 2 inch text starts at 0.5 + 2.5 = 3 inches.
    c.TextOut(TruncToInt32((G.MarginLeft + (a - double(e.cx) / G.DpiX) / 2) * G.DpiX),
              TruncToInt32(G.DpiY * G.MarginTop), text);
    // The horizontal spacing separates heading and grid.
    return double(e.cy) / G.DpiY + G.HorizSpace;
}

// Draws one cell in a fixed order: the texts first, since their heights decide the room for the
// image, then the image, and the frames last. Positions are kept in inches and turned into pixels
// only for drawing.
void TRastrumMIO::PrintGridCell(TGridState& S, int32_t Index) {
    const TPrintGrid& G = S.G;
    IRSMIOTarget* T = Target();
    TCanvas& c = *S.Canvas;
    // Printing draws the full image, previews and sheets the stored one.
    const TTargetImage src(*T, Index, !G.SinglePage);
    // Works on a copy, so that the shadow changes nothing in the target's image.
    S.Work.Assign(&src.Bitmap());
    if (G.DropShadow) {
        S.Work.SetPixelFormat(TRSPixelFormat::rs24RGB);
        if (!S.Proc) {
            S.Proc = std::make_unique<TRastrumProc>(nullptr);
            S.Proc->SetAutoUndo(false);
        }
        // Attached only for this step, so the processor keeps no hold on the bitmap between cells.
        S.Proc->SetAttachedRSBitmap(&S.Work);
        S.Proc->AddSoftShadow(3.0, 3, 3, true, clBlack, 100, 128);
        S.Proc->SetAttachedRSBitmap(nullptr);
        // Flattened onto the sheet's background colour, so that the soft edge of the shadow blends
        // into it.
        S.Work.RemoveAlphaChannel(true, G.BackgroundColor);
    }
    // The left edge of the cell in inches. Column 2 with cells of 2.0, spacing of 0.25 and a
    // margin of 0.5 starts at 2 x 2.25 + 0.5 = 5.0. The top edge also adds the heading band.
    const double cx0 = S.Col * (S.CellW + G.HorizSpace) + G.MarginLeft;
    const double cy0 = S.Row * (S.CellH + G.VertSpace) + G.MarginTop + S.H;

    // Texts print at the size they have beside the thumbnails (without a view, beside the
    // thumbnails of a view as it starts; a view of no thumbnail size keeps them as they are).
    const int32_t thumbW = S.View ? S.View->PrintThumbWidth() : kStartThumbSize;
    const int32_t thumbH = S.View ? S.View->PrintThumbHeight() : kStartThumbSize;
    double scale = 1;
    // The smaller ratio of cell to thumbnail, in pixels. A cell of 2 by 1.5 inches at 300 dpi
    // against a thumbnail of 100 by 100 gives min(6, 4.5) = 4.5, so a font height of 12 becomes
    // 54.
    if (thumbW > 0 && thumbH > 0)
        scale = std::min(S.CellW * G.DpiX / thumbW, S.CellH * G.DpiY / thumbH);
    // The heights of the three text bands in inches. A band without text stays 0 and takes nothing
    // from the image.
    double hT = 0, hB = 0, hI = 0;
    if (G.ShowText) {
        TRSCustomMultiBitmap* C = T->TargetContainer();
        // Top, bottom, info: the info text sits just above the bottom one.
        enum { kTop, kBottom, kInfo };
        // The bottom text must come before the info text, whose position is measured up from hB.
        for (int32_t pos : {kTop, kBottom, kInfo}) {
            std::string text;
            if (S.View)
                text = S.View->PrintText(Index, pos);
            else if (pos == kTop)
                text = C->GetImageTopText(Index);
            else if (pos == kBottom)
                text = C->GetImageBottomText(Index);
            else
                text = C->GetImageInfoText(Index);
            if (text.empty())
                continue;
            // Kept across the assignment of the text font, so that the canvas keeps its own
            // resolution and the scaled pixel height is not upset.
            const int32_t ppi = c.Font().PixelsPerInch();
            const TFont& f = S.View ? S.View->PrintTextFont(pos) : S.TextFont;
            c.Font().Assign(f);
            c.Font().SetHeight(RoundToInt32(f.Height() * scale));
            c.Font().SetPixelsPerInch(ppi);
            text = ShortenTextWithEllipsis(
                text, S.TruncSide, [&](const std::string& X) { return c.TextWidth(X); },
                RoundToInt32(G.DpiX * S.CellW));
            const TSize e = c.TextExtent(text);
            const double h = double(e.cy) / G.DpiY;
            const int32_t x = TruncToInt32(((S.CellW - double(e.cx) / G.DpiX) / 2 + cx0) * G.DpiX);
            int32_t y = 0;
            if (pos == kTop) {
                y = TruncToInt32(G.DpiY * cy0);
                hT = h;
            } else if (pos == kBottom) {
                // Set against the lower edge of the cell. With the cell at 1 inch, 3 inches high
                // and a text of 0.2, it starts at 3.8 inches, and an info text of the same height
                // at 3.6.
                y = TruncToInt32((cy0 + S.CellH - h) * G.DpiY);
                hB = h;
            } else {
                y = TruncToInt32((cy0 + S.CellH - h - hB) * G.DpiY);
                hI = h;
            }
            c.SetBkMode(TBackgroundMode::TRANSPARENT);
            c.TextOut(x, y, text);
        }
    }

    // The image fills what the texts leave of the cell (small images are enlarged too).
    const double room = S.CellH - hT - hI - hB;
    const double W = S.Work.Width(), Hb = S.Work.Height();
    double ix = 0, iy = 0, iw = 0, ih = 0;
    // When the texts use up the cell no image is drawn. Its sizes stay 0, which also keeps the
    // image border below from being drawn.
    if (room > 0 && W > 0 && Hb > 0) {
        // The largest factor that fits both ways. An image of 2 by 1 inches in a cell 3 wide with
        // 2 inches of room gets min(1.5, 2) = 1.5 and is drawn 3 by 1.5.
        const double k = std::min(S.CellW / (W / G.DpiX), room / (Hb / G.DpiY));
        iw = W / G.DpiX * k;
        ih = Hb / G.DpiY * k;
        ix = (S.CellW - iw) / 2 + cx0;
        // Centred in the room between the top text and the lower texts, not in the whole cell.
        iy = (S.CellH - ih - hT - hI - hB) / 2 + cy0 + hT;
        S.IO.SetPrintingFilterOnSubsampling(fPrintingFilterOnSubsampling);
        S.IO.PrintImagePosEx(&S.Work, &c, G.DpiX, G.DpiY, ix, iy, iw, ih, 1.0, fPrintingMaintainAR);
    }

    // Frames lie one pixel outside what they frame.
    if (G.CellBorder || G.ImageBorder) {
        c.Pen().SetColor(G.BorderColor);
        c.Pen().SetStyle(TPenStyle::psSolid);
        // A clear brush leaves the inside of the rectangle alone, so a frame does not paint over
        // the image and texts already drawn.
        c.Brush().SetStyle(TBrushStyle::bsClear);
        const auto frame = [&](double x, double y, double w, double h) {
            // Both edges are converted from their positions in inches before the extra pixel is
            // added. From 0.5 inches with a width of 2 at 100 dpi, the frame runs from 49 to 251.
            c.Rectangle(TruncToInt32(G.DpiX * x) - 1, TruncToInt32(G.DpiY * y) - 1,
                        TruncToInt32((x + w) * G.DpiX) + 1, TruncToInt32((y + h) * G.DpiY) + 1);
        };
        if (G.CellBorder)
            frame(cx0, cy0, S.CellW, S.CellH);
        if (G.ImageBorder && iw > 0 && ih > 0)
            frame(ix, iy, iw, ih);
    }
}

// Collects the settings the three grid callers share. Canvas, resolution and page size are theirs
// to fill in before PrintGrid, which refuses a resolution of 0.
TRastrumMIO::TPrintGrid TRastrumMIO::GridOf(int32_t Columns, int32_t Rows, double HorizSpace,
                                            double VertSpace, bool PrintSelected, double MarginLeft,
                                            double MarginTop, double MarginRight, double MarginBottom,
                                            bool CellBorder, bool ShowText, bool DropShadow, bool ImageBorder,
                                            TColor BorderColor, TColor BackgroundColor,
                                            const std::string& Heading, int32_t HeadingHeight,
                                            TColor HeadingColor, int32_t PageNo) {
    TPrintGrid G;
    G.Columns = Columns;
    G.Rows = Rows;
    G.HorizSpace = HorizSpace;
    G.VertSpace = VertSpace;
    G.PrintSelected = PrintSelected;
    G.MarginLeft = MarginLeft;
    G.MarginTop = MarginTop;
    G.MarginRight = MarginRight;
    G.MarginBottom = MarginBottom;
    G.CellBorder = CellBorder;
    G.ShowText = ShowText;
    G.DropShadow = DropShadow;
    G.ImageBorder = ImageBorder;
    G.BorderColor = BorderColor;
    G.BackgroundColor = BackgroundColor;
    G.Heading = Heading;
    G.HeadingHeight = HeadingHeight;
    G.HeadingColor = HeadingColor;
    G.PageNo = PageNo;
    return G;
}

// The grid engine behind printing, preview and sheet bitmaps. It draws the heading, divides what
// is left of the page into cells and fills them row by row, turning pages only on the printer's
// canvas.
void TRastrumMIO::PrintGrid(TPrintGrid G) {
    fAborting = false;
    IRSMIOTarget* T = Target();
    // A grid of no cells, or a device of no resolution, draws nothing.
    if (!T || G.Columns <= 0 || G.Rows <= 0 || G.DpiX <= 0 || G.DpiY <= 0 || (!G.Canvas && G.SinglePage)) {
        fAborting = true;
        DoFinishWork();
        return;
    }
    // Stands for a print job of its own only when no canvas was given. It must come before the
    // IsPrinterCanvas test, which needs the job to be running.
    TRSPrinterDocument doc(!G.SinglePage && !G.Canvas);
    SetProgressTask(TRSTask::rstPrinting);
    auto S = std::make_unique<TGridState>();
    S->G = G;
    S->Canvas = G.Canvas ? G.Canvas : &Printer().Canvas();
    S->OnPrinter = IsPrinterCanvas(S->Canvas);
    S->View = T->TargetView();
    if (S->View)
        S->TruncSide = S->View->PrintTruncSide();

    // Drawn before the cell sizes are worked out, because its height is taken from that of the
    // rows.
    S->H = PrintGridHeading(*S);
    // Margins and the gaps between columns come off first. A page of 8 inches with 0.5 inch
    // margins, three columns and 0.5 inch spacing gives (8 - 2) / 3 = 2 inches a cell.
    S->CellW = (G.PageWidth - (G.MarginLeft + G.MarginRight + (G.Columns - 1) * G.HorizSpace)) / G.Columns;
    S->CellH = (G.PageHeight - (G.MarginTop + S->H + G.MarginBottom + (G.Rows - 1) * G.VertSpace)) / G.Rows;
    if (S->CellW <= 0 || S->CellH <= 0) {
        // The margins and spacing leave no room for a cell.
        fAborting = true;
    } else {
        // Skips the images of earlier pages: page 2 of a grid of 3 by 4 starts at position 24. A
        // negative page number starts at 0.
        const int32_t first = G.PageNo > 0 ? G.PageNo * G.Columns * G.Rows : 0;
        // Zero or negative for a page past the last one, and then only the heading is drawn.
        int32_t n = GridImageCount(G.PrintSelected) - first;
        if (G.SinglePage)
            n = std::min(n, G.Columns * G.Rows);
        for (int32_t j = 0; j < n; ++j) {
            PrintGridCell(*S, GridImage(G.PrintSelected, first + j));
            if (OnProgress)
                OnProgress(this, TruncToInt32(double(j) / n * 100));
            if (fAborting)
                break;
            if (++S->Col < G.Columns)
                continue;
            S->Col = 0;
            if (++S->Row < G.Rows)
                continue;
            S->Row = 0;
            // No page is turned after the last image, so 24 images at 12 a page call for one new
            // page and leave no blank one behind.
            if (G.SinglePage || j + 1 >= n)
                continue;
            // A canvas that is not the printer's has one page.
            if (!S->OnPrinter)
                break;
            // Raised before the heading is drawn, so the new page shows its own number.
            ++S->G.PageNo;
            Printer().NewPage();
            PrintGridHeading(*S);
        }
    }
    doc.End();
    DoFinishWork();
}

void TRastrumMIO::PrintImages(TCanvas* PrtCanvas, int32_t Columns, int32_t Rows, double HorizSpace,
                              double VertSpace, bool PrintSelected, double MarginLeft, double MarginTop,
                              double MarginRight, double MarginBottom, bool CellBorder, bool ShowText,
                              bool DropShadow, TColor BorderColor, const std::string& Heading,
                              int32_t HeadingHeight, TColor HeadingColor, bool ImageBorder) {
    if (!PrtCanvas && !Printer().HasOutput()) {
        // Nothing to print on.
        fAborting = true;
        return;
    }
    TPrintGrid G = GridOf(Columns, Rows, HorizSpace, VertSpace, PrintSelected, MarginLeft, MarginTop,
                          MarginRight, MarginBottom, CellBorder, ShowText, DropShadow, ImageBorder,
                          BorderColor, clWhite, Heading, HeadingHeight, HeadingColor, 0);
    G.Canvas = PrtCanvas;
    // On the printer the page is its reported size in pixels divided by its resolution. A
    // resolution of 0 gives a page of size 0, which PrintGrid turns down as aborted.
    if (!PrtCanvas || IsPrinterCanvas(PrtCanvas)) {
        G.DpiX = Printer().PixelsPerInchX();
        G.DpiY = Printer().PixelsPerInchY();
        G.PageWidth = G.DpiX > 0 ? double(Printer().PageWidth()) / G.DpiX : 0;
        G.PageHeight = G.DpiY > 0 ? double(Printer().PageHeight()) / G.DpiY : 0;
    } else {
        // Any other canvas has its clip rectangle as the page, at the resolution of its font in
        // both directions: 960 pixels at 96 per inch make a page 10 inches wide.
        const TRect r = PrtCanvas->ClipRect();
        G.DpiX = G.DpiY = PrtCanvas->Font().PixelsPerInch();
        G.PageWidth = double(r.Right - r.Left) / G.DpiX;
        G.PageHeight = double(r.Bottom - r.Top) / G.DpiY;
    }
    // Lets the grid run over as many pages as the images need, and draws them at full resolution.
    G.SinglePage = false;
    PrintGrid(std::move(G));
}

void TRastrumMIO::PreviewPrintImages(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight,
                                     TPrinter* PrinterObj, int32_t Columns, int32_t Rows, double HorizSpace,
                                     double VertSpace, bool PrintSelected, double MarginLeft,
                                     double MarginTop, double MarginRight, double MarginBottom,
                                     bool CellBorder, bool ShowText, bool DropShadow, TColor BorderColor,
                                     const std::string& Heading, int32_t HeadingHeight, TColor HeadingColor,
                                     int32_t iPageNo, bool ImageBorder) {
    TRSPreviewPage page;
    // A preview page that cannot be begun is not ended either.
    if (!BeginPreviewPage(DestBitmap, MaxBitmapWidth, MaxBitmapHeight, PrinterObj, page))
        return;
    // Without a resolution no grid is drawn, but the page that was begun still has to be ended
    // below.
    if (page.DpiX > 0 && page.DpiY > 0) {
        TPrintGrid G = GridOf(Columns, Rows, HorizSpace, VertSpace, PrintSelected, MarginLeft, MarginTop,
                              MarginRight, MarginBottom, CellBorder, ShowText, DropShadow, ImageBorder,
                              BorderColor, clWhite, Heading, HeadingHeight, HeadingColor, iPageNo);
        G.Canvas = page.Canvas;
        G.DpiX = page.DpiX;
        G.DpiY = page.DpiY;
        G.PageWidth = double(page.Width) / page.DpiX;
        G.PageHeight = double(page.Height) / page.DpiY;
        PrintGrid(std::move(G));
    }
    EndPreviewPage(page, MarginLeft, MarginTop, MarginRight, MarginBottom);
}

// Draws one sheet and returns how many sheets the images need. PrintImagesToFile first calls it
// without a bitmap, just to get that number. A failure shows in fAborting, not in the result.
int32_t TRastrumMIO::PrintImagesToBitmap(TRSBitmap* Dest, int32_t iImageWidth, int32_t iImageHeight,
                                         int32_t iColumns, int32_t iRows, int32_t iHorzSpace,
                                         int32_t iVertSpace, bool bPrintSelectedOnly, int32_t iHorzMargin,
                                         int32_t iVertMargin, bool CellBorder, bool ShowText, bool DropShadow,
                                         TColor BackgroundColor, TColor BorderColor,
                                         const std::string& Heading, int32_t HeadingHeight,
                                         TColor HeadingColor, int32_t iPageNo, bool ImageBorder) {
    if (iColumns <= 0 || iRows <= 0) {
        fAborting = true;
        return 0;
    }
    const int32_t count = GridImageCount(bPrintSelectedOnly);
    const int32_t perSheet = iColumns * iRows;
    // Rounded up: 25 images at 12 a sheet give 2 full sheets and one more for the last image.
    const int32_t sheets = count / perSheet + (count % perSheet ? 1 : 0);
    if (!Dest)
        return sheets;
    if (iImageWidth <= 0 || iImageHeight <= 0 ||
        !Dest->Allocate(iImageWidth, iImageHeight, TRSPixelFormat::rs24RGB)) {
        fAborting = true;
        return sheets;
    }
    // Spaces and margins come in pixels, while the grid counts in inches. Without a resolution, 1
    // pixel stands for 1 inch and the numbers pass through unchanged. With one, a space of 48 at
    // 96 dpi becomes 0.5 inches and is drawn as 48 pixels again.
    int32_t dX = 1, dY = 1;
    if (Dest->ParamsEnabled() && Dest->Params()->DpiX() > 0 && Dest->Params()->DpiY() > 0) {
        dX = Dest->Params()->DpiX();
        dY = Dest->Params()->DpiY();
    }
    TCanvas* c = Dest->Canvas();
    if (!c) {
        fAborting = true;
        return sheets;
    }
    c->Brush().SetStyle(TBrushStyle::bsSolid);
    c->Brush().SetColor(BackgroundColor);
    // Painted over the whole sheet first, since the grid draws only headings and cells and leaves
    // margins and gaps as they are.
    c->FillRect(TRect{0, 0, iImageWidth, iImageHeight});
    TPrintGrid G =
        GridOf(iColumns, iRows, double(iHorzSpace) / dX, double(iVertSpace) / dY, bPrintSelectedOnly,
               double(iHorzMargin) / dX, double(iVertMargin) / dY, double(iHorzMargin) / dX,
               double(iVertMargin) / dY, CellBorder, ShowText, DropShadow, ImageBorder, BorderColor,
               BackgroundColor, Heading, HeadingHeight, HeadingColor, iPageNo);
    G.Canvas = c;
    G.DpiX = dX;
    G.DpiY = dY;
    G.PageWidth = double(iImageWidth) / dX;
    G.PageHeight = double(iImageHeight) / dY;
    PrintGrid(std::move(G));
    DoFinishWork();
    return sheets;
}

// Draws sheets into bitmaps and saves each through a single-image component. A negative page
// number writes every sheet to a file of its own, any other just that sheet, counted from 0.
void TRastrumMIO::PrintImagesToFile(const std::string& sFilename, int32_t iJpegQuality, int32_t iImageWidth,
                                    int32_t iImageHeight, int32_t iColumns, int32_t iRows, int32_t iHorzSpace,
                                    int32_t iVertSpace, bool bPrintSelectedOnly, int32_t iHorzMargin,
                                    int32_t iVertMargin, bool CellBorder, bool ShowText, bool DropShadow,
                                    TColor BackgroundColor, TColor BorderColor, const std::string& Heading,
                                    int32_t HeadingHeight, TColor HeadingColor, int32_t iPageNo,
                                    bool ImageBorder) {
    fAborting = false;
    SetProgressTask(TRSTask::rstPrinting);
    const auto sheet = [&](int32_t Page, TRSBitmap* Dest) {
        return PrintImagesToBitmap(Dest, iImageWidth, iImageHeight, iColumns, iRows, iHorzSpace, iVertSpace,
                                   bPrintSelectedOnly, iHorzMargin, iVertMargin, CellBorder, ShowText,
                                   DropShadow, BackgroundColor, BorderColor, Heading, HeadingHeight,
                                   HeadingColor, Page, ImageBorder);
    };
    // Only counts, as no bitmap is given. Columns or rows of zero or less set the abort flag here,
    // before a file is touched.
    const int32_t sheets = sheet(0, nullptr);
    if (fAborting || iImageWidth <= 0 || iImageHeight <= 0) {
        fAborting = true;
        DoFinishWork();
        return;
    }
    const auto save = [&](const std::string& Name, int32_t Page) {
        TRSBitmap bmp;
        sheet(Page, &bmp);
        // Raised instead of going on, so that no empty or half-drawn sheet is saved under the
        // name.
        if (fAborting || bmp.IsEmpty())
            throw ERSException(Format("Unable to save to %s", {Name}));
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&bmp);
        io.Params().SetJPEG_Quality(iJpegQuality);
        try {
            io.SaveToFile(Name, 0);
        } catch (const std::exception&) {
            // An exception from the saving is turned into an abort, so both kinds of failure end
            // in the same message below.
            io.SetAborting(true);
        }
        if (io.Aborting())
            throw ERSException(Format("Unable to save to %s", {Name}));
    };
    if (iPageNo < 0) {
        const std::string ext = ExtractFileExt(sFilename);
        for (int32_t i = 0; i < sheets; ++i) {
            // The first sheet keeps the given name and later ones get their number before the
            // extension: a.jpg, a_2.jpg, a_3.jpg.
            save(i == 0 ? sFilename : ChangeFileExt(sFilename, Format("_%d%s", {i + 1, ext})), i);
            if (OnProgress)
                OnProgress(this, TruncToInt32(double(i) / sheets * 100));
            // Has to be tested here: drawing the next sheet begins with PrintGrid clearing the
            // flag, and the abort from the progress event would be lost.
            if (fAborting)
                break;
        }
    } else {
        save(sFilename, iPageNo);
    }
    DoFinishWork();
}

// Prepares a single-image component for printing one image of the target. The bitmap is only
// attached, so it must outlive the use of the component.
void TRastrumMIO::ImageIO(TRastrumIO& IO, TRSBitmap& Bitmap, int32_t Index, bool PrintAnnotations) {
    IO.SetAttachedRSBitmap(&Bitmap);
    if (TIOParams* p = Target()->TargetContainer()->GetParams(Index)) {
        // The full params are carried over only when annotations are printed. The resolution is
        // always needed, because the printed size may depend on it.
        if (PrintAnnotations)
            IO.Params().Assign(*p);
        IO.Params().SetDpiX(p->DpiX());
        IO.Params().SetDpiY(p->DpiY());
    }
    IO.SetPrintingMaintainAR(fPrintingMaintainAR);
    IO.SetPrintingFilterOnSubsampling(fPrintingFilterOnSubsampling);
}

void TRastrumMIO::PrintOneImage(int32_t Index, bool First, TCanvas* PrtCanvas, double MarginLeft,
                                double MarginTop, double MarginRight, double MarginBottom,
                                TRSVerticalPos VerticalPos, TRSHorizontalPos HorizontalPos, TRSSize Size,
                                double SpecWidth, double SpecHeight, double GammaCorrection,
                                bool PrintAnnotations, const std::string& Heading, int32_t HeadingHeight,
                                TColor HeadingColor) {
    // Every image after the first begins a new page, provided the printer is the one being drawn
    // on. On a canvas of another kind no page is turned.
    if (!First && (PrtCanvas ? IsPrinterCanvas(PrtCanvas) : Printer().Printing()))
        Printer().NewPage();
    // Declared before the component, so the image is released only after the component attached to
    // it is gone.
    const TTargetImage img(*Target(), Index, true);
    TRastrumIO io(nullptr);
    ImageIO(io, img.Bitmap(), Index, PrintAnnotations);
    io.OnPrintPage = OnPrintPage;
    io.SetPrintIndex(Index);
    io.PrintImage(PrtCanvas, MarginLeft, MarginTop, MarginRight, MarginBottom, VerticalPos, HorizontalPos,
                  Size, SpecWidth, SpecHeight, GammaCorrection, PrintAnnotations, false, Heading,
                  HeadingHeight, HeadingColor);
}

// Resolves the index, which may also stand for the selection or for all images, into a list and
// prints that list one image to a page.
void TRastrumMIO::PrintImage(int32_t ImageIndex, TCanvas* PrtCanvas, double MarginLeft, double MarginTop,
                             double MarginRight, double MarginBottom, TRSVerticalPos VerticalPos,
                             TRSHorizontalPos HorizontalPos, TRSSize Size, double SpecWidth,
                             double SpecHeight, double GammaCorrection, bool PrintAnnotations,
                             const std::string& Heading, int32_t HeadingHeight, TColor HeadingColor) {
    IRSMIOTarget* T = Target();
    TRSCustomMultiBitmap* C = T ? T->TargetContainer() : nullptr;
    if (!C || (!PrtCanvas && !Printer().HasOutput())) {
        fAborting = true;
        return;
    }
    std::vector<int32_t> images;
    IRSMIOPrintView* view = T->TargetView();
    // A single frame of the view goes before its selection. Without a view the first image stands
    // for the selection, and otherwise the selected images are taken in ascending order.
    if (ImageIndex == SelectedImagesIndex) {
        if (view && view->SingleFrame() >= 0)
            images.push_back(view->SingleFrame());
        else if (!view)
            images.push_back(0);
        else
            for (int32_t i = 0; i < C->Count(); ++i)
                if (view->IsImageSelected(i))
                    images.push_back(i);
    } else if (ImageIndex == AllImagesIndex) {
        for (int32_t i = 0; i < C->Count(); ++i)
            images.push_back(i);
    } else {
        images.push_back(ImageIndex);
    }
    // Drops indices outside the container, whether given by the caller or by the view.
    std::erase_if(images, [&](int32_t i) { return i < 0 || i >= C->Count(); });
    // Checked before the document is begun, so that nothing to print does not start a print job.
    if (images.empty())
        return;
    // One document spans the whole list, so several images become pages of the same job. With a
    // caller's canvas the job is the caller's own matter.
    TRSPrinterDocument doc(!PrtCanvas);
    for (size_t k = 0; k < images.size(); ++k)
        PrintOneImage(images[k], k == 0, PrtCanvas, MarginLeft, MarginTop, MarginRight, MarginBottom,
                      VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight, GammaCorrection,
                      PrintAnnotations, Heading, HeadingHeight, HeadingColor);
    doc.End();
}

// Draws one image at a given place and size on the canvas. It neither begins a document nor turns
// a page, and an index out of range draws nothing.
void TRastrumMIO::PrintImagePos(int32_t ImageIndex, TCanvas* PrtCanvas, double x, double y, double Width,
                                double Height, double GammaCorrection, bool PrintAnnotations) {
    IRSMIOTarget* T = Target();
    TRSCustomMultiBitmap* C = T ? T->TargetContainer() : nullptr;
    if (!C || ImageIndex < 0 || ImageIndex >= C->Count())
        return;
    const TTargetImage img(*T, ImageIndex, true);
    TRastrumIO io(nullptr);
    ImageIO(io, img.Bitmap(), ImageIndex, PrintAnnotations);
    io.PrintImagePos(PrtCanvas, x, y, Width, Height, GammaCorrection, PrintAnnotations, false);
}

} // namespace rs
