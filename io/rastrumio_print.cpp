// Printing one image: the I/O component's print and print-preview drawing over the page
// layout of rsprintlayout.h. A library of its own above the drawing back end (rs_io_print),
// so that programs that only read and write files link no printer.
#include <algorithm>
#include <string>
#include <utility>

#include "dialogs.h"
#include "graphics.h"
#include "printers.h"
#include "rastrumio.h"
#include "rsannot.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsstartup.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rtlconsts.h"
#include "sysinfo.h"
#include "sysutils.h"

namespace rs {

namespace {

// Frees the copy made for printing when the print call ends.
struct TPrintBitmapScope {
    TRastrumIO& IO;
    // Declared just after PreparePrintBitmap succeeds, so the copy goes on a return and on an
    // exception alike. A failed PreparePrintBitmap leaves no copy behind and needs no scope.
    ~TPrintBitmapScope() { IO.FreePrintBitmap(); }
};

} // namespace

namespace {

// Tracing is best-effort: a log that cannot be written does not stop printing.
void PrintTrace(const std::string& Text) {
    // Only EInOutError is swallowed; any other exception from the log still reaches the caller.
    try {
        WritePrintLog(Text);
    } catch (const EInOutError&) {
    }
}

// The canvas's logical resolution: the printer's for its canvas, else the one its font is
// made for (the screen's for a bitmap).
int32_t CanvasDpi(TCanvas& Canvas) {
    // The printer's resolution counts only while a document is printing, so callers start the
    // document before asking. Only the horizontal resolution is returned, and callers that have no
    // better value use it for both axes.
    if (Printer().Printing() && &Printer().Canvas() == &Canvas)
        return Printer().PixelsPerInchX();
    return Canvas.Font().PixelsPerInch();
}

const char* kNoRoom = "The margins leave no room for the image";

// Part must not be empty: an empty string is found at every position and the loop would not end.
// The search goes on from the cut, so "A######B" loses both groups of "###" and "A#####B" becomes
// "A##B".
std::string WithoutAll(std::string Text, const std::string& Part) {
    for (size_t p = Text.find(Part); p != std::string::npos; p = Text.find(Part, p))
        Text.erase(p, Part.size());
    return Text;
}

// The hook is a function-local static, so it is built on first use and can be set from another
// unit's static initialisation. It stays empty until SetPrintPreviewDialog fills it.
TIOPrintPreviewDialog& PrintDialogHook() {
    static TIOPrintPreviewDialog dialog;
    return dialog;
}

} // namespace

// Starts a document only when one is needed and none is printing. Inside a caller's document
// fStarted is not set here, so End and the destructor leave that document alone and the output
// joins its pages.
TRSPrinterDocument::TRSPrinterDocument(bool Needed) {
    if (!Needed || Printer().Printing())
        return;
    if (Printer().Title().empty())
        Printer().SetTitle(ChangeFileExt(ExtractFileName(GetProgramFileName()), ""));
    Printer().BeginDoc();
    fStarted = true;
}

// Reaching this with fStarted still set means End was not called, because of an early return or an
// exception, so the half-made document is aborted instead of printed.
TRSPrinterDocument::~TRSPrinterDocument() {
    if (fStarted && Printer().Printing())
        Printer().Abort();
}

void TRSPrinterDocument::End() {
    if (fStarted) {
        // Cleared before EndDoc, so that if EndDoc throws the destructor does not abort as well,
        // and a second End does nothing.
        fStarted = false;
        Printer().EndDoc();
    }
}

bool BeginPreviewPage(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight,
                      TPrinter* PrinterObj, TRSPreviewPage& Page) {
    if (!DestBitmap)
        return false;
    TPrinter& prn = PrinterObj ? *PrinterObj : Printer();
    const double pageW = prn.PageWidth(), pageH = prn.PageHeight();
    if (pageW <= 0 || pageH <= 0)
        return false;
    // The tighter direction decides the zoom, in percent, with 5 pixels kept free. A 5000 x 7000
    // page in a 355 x 355 box gives min(7, 5) = 5, so the preview is 250 x 350. The zoom has no
    // upper limit, and a box of 5 pixels or less gives no page.
    const double z = std::min(100.0 * (MaxBitmapWidth - 5) / pageW, 100.0 * (MaxBitmapHeight - 5) / pageH);
    const double s = z / 100;
    const int32_t W = TruncToInt32(pageW * s), H = TruncToInt32(pageH * s);
    if (W <= 0 || H <= 0)
        return false;
    // The bitmap is cut to one pixel before its format changes, so no full-size old image has to
    // be carried into the new format.
    DestBitmap->SetSize(1, 1);
    DestBitmap->SetPixelFormat(TPixelFormat::pf24bit);
    DestBitmap->SetSize(W, H);
    TCanvas& c = *DestBitmap->Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, W, H});
    Page.Canvas = &c;
    Page.Width = W;
    Page.Height = H;
    // The resolution shrinks with the page, so lengths in inches keep their proportions: 600 dpi
    // at 5 percent becomes 30. Truncation can make it 0 on a tiny preview, which
    // PreviewPrintImageEx checks before it divides.
    Page.DpiX = TruncToInt32(prn.PixelsPerInchX() * s);
    Page.DpiY = TruncToInt32(prn.PixelsPerInchY() * s);
    return true;
}

// Called after the image is drawn, so the dotted margin frame lies on top. The margins are in
// inches: at 30 dpi and a width of 250, side margins of 1 put the frame from 30 to 220.
void EndPreviewPage(const TRSPreviewPage& Page, double MarginLeft, double MarginTop, double MarginRight,
                    double MarginBottom) {
    TCanvas& c = *Page.Canvas;
    // With a clear brush Rectangle draws only the outline; a solid one would paint over the
    // preview.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Pen().SetColor(0xC0C0C0);
    c.Pen().SetStyle(TPenStyle::psDot);
    c.Pen().SetWidth(1);
    c.Rectangle(TruncToInt32(Page.DpiX * MarginLeft), TruncToInt32(Page.DpiY * MarginTop),
                TruncToInt32(Page.Width - Page.DpiX * MarginRight),
                TruncToInt32(Page.Height - Page.DpiY * MarginBottom));
}

// Centimetres per inch for the two metric units, and 1 for the others: a length in inches times
// this factor is the length in the shown unit.
double MeasureUnitFactor(TRSDialogsMeasureUnit Unit) {
    return Unit == TRSDialogsMeasureUnit::rsduCm || Unit == TRSDialogsMeasureUnit::rsduSelectableDefCm ? 2.54
                                                                                                       : 1.0;
}

std::string MeasureUnitName(TRSDialogsMeasureUnit Unit) {
    return MeasureUnitFactor(Unit) != 1.0 ? std::string("cm") : GetMsgWord(TMsgLanguageWords::RSMSG_INCHES);
}

// Items 0 to 8 number a 3 x 3 grid row by row. Item 5 is in the middle row, and 5 % 3 = 2 puts it
// on the right. A negative item is centred both ways; the sign test is needed because -3 % 3 is
// also 0.
void PrintPositionOf(int32_t Item, TRSVerticalPos& V, TRSHorizontalPos& H) {
    V = Item >= 0 && Item <= 2   ? TRSVerticalPos::rsvpTop
        : Item >= 6 && Item <= 8 ? TRSVerticalPos::rsvpBottom
                                 : TRSVerticalPos::rsvpCenter;
    H = Item >= 0 && Item % 3 == 0   ? TRSHorizontalPos::rshpLeft
        : Item >= 0 && Item % 3 == 2 ? TRSHorizontalPos::rshpRight
                                     : TRSHorizontalPos::rshpCenter;
}

// Returns the previous dialog so that the caller can put it back. An empty function removes the
// dialog, and DoPrintPreviewDialog then returns false.
TIOPrintPreviewDialog SetPrintPreviewDialog(TIOPrintPreviewDialog Dialog) {
    return std::exchange(PrintDialogHook(), std::move(Dialog));
}

bool TRastrumIO::DoPrintPreviewDialog(TRSDialogType DialogType, const std::string& TaskName,
                                      bool PrintAnnotations, const std::string& Caption, bool PrintLayers) {
    // No printer and no file to print to: nothing the dialog could print on.
    if (!Printer().HasOutput()) {
        MessageDlg(
            "The Print Preview could not be displayed because a printer has not been configured on this "
            "computer.",
            TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    // A document shown in the view's PDF viewer prints as a document, through the viewer's
    // print dialog.
    if (IRSIOPdfViewer* viewer = AttachedPdfViewer(); viewer && viewer->PageCount() > 0)
        return viewer->Print(true, TaskName);
    if (!PrepareBitmap({}) || !PreparePrintBitmap(PrintAnnotations, PrintLayers))
        return false;
    // The copy made for printing goes when the dialog has ended.
    const TPrintBitmapScope scope{*this};
    // A bitmap of at most 1 x 1 counts as no image; a line one pixel wide but longer still goes to
    // the dialog.
    if (fPrintBitmap->Width() <= 1 && fPrintBitmap->Height() <= 1)
        return false;
    const TIOPrintPreviewDialog& dialog = PrintDialogHook();
    if (!dialog)
        return false;
    // The default task name is the program's file name without path and extension.
    const std::string task =
        TaskName.empty() ? ChangeFileExt(ExtractFileName(GetProgramFileName()), "") : TaskName;
    return dialog(*this, DialogType, task, PrintAnnotations, Caption);
}

// On success fPrintBitmap is either fRSBitmap itself, when nothing has to be changed for printing,
// or a copy owned by fOwnedPrintBitmap. Callers pair a true result with TPrintBitmapScope.
bool TRastrumIO::PreparePrintBitmap(bool PrintAnnotations, bool PrintLayers) {
    // Dropping the earlier copy first means that each failure below leaves fPrintBitmap pointing
    // at the attached bitmap, not at an outdated copy.
    FreePrintBitmap();
    if (!fRSBitmap || fRSBitmap->IsEmpty())
        return false;
    const TRSAnnotViewOps& ops = InstalledAnnotViewOps();
    TObject* view = IOParamsView();
    const bool translucent = fRSBitmap->HasAlphaChannel() && !fRSBitmap->AlphaChannel()->SyncFull();
    if (!PrintAnnotations && !PrintLayers && !translucent)
        return true;
    auto copy = std::make_unique<TRSBitmap>();
    // Merged layers need a view, an installed MergedOnWhite and its success. If one of these is
    // lacking, the attached bitmap is copied as it is and printing goes on without the merge.
    if (!(PrintLayers && view && ops.MergedOnWhite && ops.MergedOnWhite(*view, *copy)))
        copy->Assign(fRSBitmap);
    if (PrintAnnotations) {
        // These formats become rs24RGB before annotations are drawn, and others are kept. The
        // change is made on the copy, so the attached bitmap keeps its own format.
        const TRSPixelFormat pf = copy->PixelFormat();
        if (pf == TRSPixelFormat::rs1g || pf == TRSPixelFormat::rs8p || pf == TRSPixelFormat::rs8g ||
            pf == TRSPixelFormat::rs16g)
            copy->SetPixelFormat(TRSPixelFormat::rs24RGB);
        // Only one kind of annotation is drawn: DiverezUzuvo is used just when there are no
        // imaging annotations.
        if (Params().ImagingAnnot_Assigned() && Params().ImagingAnnot()->ObjectsCount() > 0)
            Params().ImagingAnnot()->DrawToBitmap(copy.get(), true);
        else if (Params().DiverezUzuvo() && !Params().DiverezUzuvo()->IsEmpty())
            Params().DiverezUzuvo()->DrawToBitmap(copy.get(), true);
    }
    // Ownership moves only once the copy is finished, so an exception while it is being made
    // leaves fPrintBitmap on the attached bitmap.
    fOwnedPrintBitmap = std::move(copy);
    fPrintBitmap = fOwnedPrintBitmap.get();
    return true;
}

void TRastrumIO::FreePrintBitmap() {
    // The pointer is moved off the copy before the copy is deleted, so it never dangles. Repeated
    // calls are harmless, and without an attached bitmap it becomes null.
    fPrintBitmap = fRSBitmap;
    fOwnedPrintBitmap.reset();
}

void TRastrumIO::PrintImagePosEx(TRSBitmap* PrintBMP, TCanvas* PrtCanvas, int32_t dpix, int32_t dpiy,
                                 double x, double y, double Width, double Height, double GammaCorrection,
                                 bool MaintainAR) {
    PrintTrace("TRastrumIO.PrintImagePosEx: begin");
    if (!PrintBMP || !PrtCanvas || PrintBMP->Width() <= 0 || PrintBMP->Height() <= 0)
        return;
    const TRect box =
        PrintBoxPixels(dpix, dpiy, x, y, Width, Height, PrintBMP->Width(), PrintBMP->Height(), MaintainAR);
    // Only the width decides whether the image is being reduced: 3000 pixels into a box of 1200
    // gives 0.4 and uses the filter, while a box of 6000 gives 2 and does not.
    const double ratio = double(box.Right - box.Left) / PrintBMP->Width();
    TResampleFilter filter = TResampleFilter::rfNone;
    if (fPrintingFilterOnSubsampling != TResampleFilter::rfNone && ratio < 1) {
        PrintTrace("TRastrumIO.PrintImagePosEx: calling RenderToCanvas with subsampling filter");
        filter = fPrintingFilterOnSubsampling;
    } else {
        PrintTrace("TRastrumIO.PrintImagePosEx: calling RenderToCanvas without subsampling filter");
    }
    PrintBMP->RenderToCanvas(PrtCanvas, box, filter, GammaCorrection, 0xFFFFFF, false);
    PrintTrace("TRastrumIO.PrintImagePosEx: end");
}

void TRastrumIO::PrintImagePos(TCanvas* PrtCanvas, double x, double y, double Width, double Height,
                               double GammaCorrection, bool PrintAnnotations, bool PrintLayers) {
    if (!PrepareBitmap({}) || !PreparePrintBitmap(PrintAnnotations, PrintLayers))
        return;
    const TPrintBitmapScope scope{*this};
    // A null canvas means the printer. The document must be running before CanvasDpi is called, or
    // the printer's canvas would be measured by its font. If drawing throws, End is skipped and
    // the document is aborted.
    TRSPrinterDocument doc(PrtCanvas == nullptr);
    TCanvas& canvas = PrtCanvas ? *PrtCanvas : Printer().Canvas();
    const int32_t dpi = CanvasDpi(canvas);
    PrintImagePosEx(fPrintBitmap, &canvas, dpi, dpi, x, y, Width, Height, GammaCorrection,
                    fPrintingMaintainAR);
    doc.End();
}

// Shared by printing and preview. Lengths are in inches, and -1 for a resolution or a page size
// means that it is taken from the canvas. Each return before doc.End() aborts a document that was
// started here.
void TRastrumIO::PrintImageEx(TRSBitmap* PrintBMP, TCanvas* PrtCanvas, int32_t dpix, int32_t dpiy,
                              double pagewidth, double pageheight, double MarginLeft, double MarginTop,
                              double MarginRight, double MarginBottom, TRSVerticalPos VerticalPos,
                              TRSHorizontalPos HorizontalPos, TRSSize Size, double SpecWidth,
                              double SpecHeight, double GammaCorrection, const std::string& Heading,
                              int32_t HeadingHeight, TColor HeadingColor, bool bPrinting,
                              int32_t PreviewPage) {
    PrintTrace("TRastrumIO.PrintImageEx: begin");
    if (!PrintBMP || PrintBMP->Width() <= 0 || PrintBMP->Height() <= 0)
        return;
    TRSPrinterDocument doc(PrtCanvas == nullptr);
    TCanvas& canvas = PrtCanvas ? *PrtCanvas : Printer().Canvas();
    // Asked after the document has started, so it is also true for one begun here. Only then may
    // the tile loop ask for new pages.
    const bool onPrinter = Printer().Printing() && &Printer().Canvas() == &canvas;
    if (dpix == -1)
        dpix = CanvasDpi(canvas);
    if (dpiy == -1)
        dpiy = CanvasDpi(canvas);
    if (dpix <= 0 || dpiy <= 0)
        return;
    const TRect page = canvas.ClipRect();
    // The clip area in pixels over the resolution gives inches: 2550 pixels at 300 dpi are 8.5.
    // The exact comparison works because -1 is passed as a literal marker.
    if (pagewidth == -1)
        pagewidth = double(page.Right - page.Left) / dpix;
    if (pageheight == -1)
        pageheight = double(page.Bottom - page.Top) / dpiy;

    // The heading, under the top margin, centred and shortened to the width between the
    // margins.
    std::string heading = WithoutAll(Heading, "###");
    if (!heading.empty()) {
        canvas.Font().SetStyle(TFontStyles{TFontStyle::fsBold});
        // HeadingHeight is a percentage of the page height: 3 percent of 11 inches at 300 dpi is
        // 99 pixels.
        canvas.Font().SetHeight(RoundToInt32(dpiy * pageheight * HeadingHeight / 100.0));
        canvas.Font().SetColor(HeadingColor);
    }
    // Raised once per call, not once per page, for previews too and even without a heading. It
    // comes after the font is set and before the text is measured, so font changes by the handler
    // count in the layout.
    if (OnPrintPage)
        OnPrintPage(this, fPrintIndex, false, dpix, dpiy, pagewidth, pageheight, heading, canvas.Font());
    double hh = 0;
    if (!heading.empty()) {
        const double a = pagewidth - MarginLeft - MarginRight;
        heading = ShortenTextWithEllipsis(
            heading, TRSMTruncSide::rsmtsLeft, [&](const std::string& T) { return canvas.TextWidth(T); },
            RoundToInt32(dpix * a));
        // The height in inches plus 15 percent as a gap below the text: 60 pixels at 300 dpi give
        // 0.2 * 1.15 = 0.23. The layout receives it as HeadingHeight.
        hh = double(canvas.TextHeight(heading)) / dpiy * 1.15;
        canvas.SetBkMode(TBackgroundMode::TRANSPARENT);
        // Half of the spare width goes to the left: with a page of 8.5, margins of 1 and text 3
        // inches wide, the text starts at 1 + (6.5 - 3) / 2 = 2.75 inches, pixel 825 at 300 dpi.
        canvas.TextOut(TruncToInt32(dpix * (MarginLeft + (a - double(canvas.TextWidth(heading)) / dpix) / 2)),
                       TruncToInt32(dpiy * MarginTop), heading);
    }

    PrintTrace("TRastrumIO.PrintImageEx: setting page sizes");
    TRSPrintDevice dev;
    dev.DpiX = dpix;
    dev.DpiY = dpiy;
    dev.PageWidth = pagewidth;
    dev.PageHeight = pageheight;
    dev.HeadingHeight = hh;
    dev.ImageWidth = PrintBMP->Width();
    dev.ImageHeight = PrintBMP->Height();
    // The image's resolution comes from the component's parameters, not from PrintBMP, which may
    // be a different bitmap.
    dev.ImageDpiX = Params().DpiX();
    dev.ImageDpiY = Params().DpiY();
    TRSPrintLayoutSettings set;
    set.MarginLeft = MarginLeft;
    set.MarginTop = MarginTop;
    set.MarginRight = MarginRight;
    set.MarginBottom = MarginBottom;
    set.VerticalPos = VerticalPos;
    set.HorizontalPos = HorizontalPos;
    set.Size = Size;
    set.SpecWidth = SpecWidth;
    set.SpecHeight = SpecHeight;
    set.MaintainAR = fPrintingMaintainAR;
    const TRSPrintLayout layout = CalcPrintLayout(dev, set);
    if (!layout.Valid) {
        // Nothing fits between the margins: a print says so, a preview stays empty.
        if (bPrinting)
            throw ERSException(kNoRoom);
        return;
    }

    // Outside rssMultiplePages each tile shows the whole image and all tiles share the current
    // page.
    if (Size != TRSSize::rssMultiplePages) {
        for (const TRSPrintTile& t : layout.Tiles)
            PrintImagePosEx(PrintBMP, &canvas, dpix, dpiy, t.X, t.Y, t.Width, t.Height, GammaCorrection,
                            layout.KeepAspect);
    } else {
        TRSBitmap tile;
        for (const TRSPrintTile& t : layout.Tiles) {
            const int32_t tw = t.Source.Right - t.Source.Left, th = t.Source.Bottom - t.Source.Top;
            // Page 0 uses the page that is already open. Each later tile starts its own, so a page
            // is expected to hold one tile; on a canvas that is not the printer's no page is
            // started.
            if (bPrinting && t.Page > 0 && onPrinter)
                Printer().NewPage();
            // A negative PreviewPage draws each page, as printing does; otherwise only the tile of
            // that page is drawn. Tiles with an empty source are skipped.
            if ((PreviewPage < 0 || t.Page == PreviewPage) && tw > 0 && th > 0) {
                // One bitmap serves all tiles and is allocated again for each. It takes the
                // source's pixel format and palette, so that the copied pixels keep their meaning.
                if (!tile.Allocate(tw, th, PrintBMP->PixelFormat()))
                    throw EOutOfMemory(SOutOfMemory());
                PrintBMP->CopyPaletteTo(&tile);
                PrintBMP->CopyRectTo(&tile, t.Source.Left, t.Source.Top, 0, 0, tw, th, false);
                PrintImagePosEx(&tile, &canvas, dpix, dpiy, t.X, t.Y, t.Width, t.Height, GammaCorrection,
                                layout.KeepAspect);
            }
            // A preview ends once its page has been reached, which relies on tiles coming in
            // ascending page order. With a negative PreviewPage it ends after the first tile.
            if (!bPrinting && t.Page >= PreviewPage)
                return;
        }
    }
    doc.End();
    PrintTrace("TRastrumIO.PrintImageEx: end");
}

void TRastrumIO::PrintImage(TCanvas* PrtCanvas, double MarginLeft, double MarginTop, double MarginRight,
                            double MarginBottom, TRSVerticalPos VerticalPos, TRSHorizontalPos HorizontalPos,
                            TRSSize Size, double SpecWidth, double SpecHeight, double GammaCorrection,
                            bool PrintAnnotations, bool PrintLayers, const std::string& Heading,
                            int32_t HeadingHeight, TColor HeadingColor) {
    PrintTrace("TRastrumIO.PrintImage: begin");
    if (!PrepareBitmap({}) || !PreparePrintBitmap(PrintAnnotations, PrintLayers))
        return;
    const TPrintBitmapScope scope{*this};
    // The four -1 values take resolution and page size from the canvas. True with a last -1 prints
    // all pages and turns a layout without room into an exception.
    PrintImageEx(fPrintBitmap, PrtCanvas, -1, -1, -1, -1, MarginLeft, MarginTop, MarginRight, MarginBottom,
                 VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight, GammaCorrection, Heading,
                 HeadingHeight, HeadingColor, true, -1);
    PrintTrace("TRastrumIO.PrintImage: end");
}

void TRastrumIO::PreviewPrintImageEx(TRSBitmap* PrintBMP, TBitmap* DestBitmap, int32_t MaxBitmapWidth,
                                     int32_t MaxBitmapHeight, TPrinter* PrinterObj, double MarginLeft,
                                     double MarginTop, double MarginRight, double MarginBottom,
                                     TRSVerticalPos VerticalPos, TRSHorizontalPos HorizontalPos, TRSSize Size,
                                     double SpecWidth, double SpecHeight, double GammaCorrection,
                                     const std::string& Heading, int32_t HeadingHeight, TColor HeadingColor,
                                     int32_t PreviewPage) {
    TRSPreviewPage page;
    if (!BeginPreviewPage(DestBitmap, MaxBitmapWidth, MaxBitmapHeight, PrinterObj, page))
        return;
    // A resolution truncated to 0 would divide by zero below, so such a preview gets only the
    // white page and the frame.
    if (page.DpiX > 0 && page.DpiY > 0) {
        // The page size is worked out from the truncated resolution, so that inches times dpi give
        // back the bitmap's size: 250 / 30 = 8.33 inches wide.
        PrintImageEx(PrintBMP, page.Canvas, page.DpiX, page.DpiY, double(page.Width) / page.DpiX,
                     double(page.Height) / page.DpiY, MarginLeft, MarginTop, MarginRight, MarginBottom,
                     VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight, GammaCorrection, Heading,
                     HeadingHeight, HeadingColor, false, PreviewPage);
    }
    EndPreviewPage(page, MarginLeft, MarginTop, MarginRight, MarginBottom);
}

void TRastrumIO::PreviewPrintImage(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight,
                                   TPrinter* PrinterObj, double MarginLeft, double MarginTop,
                                   double MarginRight, double MarginBottom, TRSVerticalPos VerticalPos,
                                   TRSHorizontalPos HorizontalPos, TRSSize Size, double SpecWidth,
                                   double SpecHeight, double GammaCorrection, bool PrintAnnotations,
                                   bool PrintLayers, const std::string& Heading, int32_t HeadingHeight,
                                   TColor HeadingColor, int32_t PreviewPage) {
    // When there is no image to show, DestBitmap is left as it was, not cleared to a white page.
    if (!PrepareBitmap({}) || !PreparePrintBitmap(PrintAnnotations, PrintLayers))
        return;
    const TPrintBitmapScope scope{*this};
    PreviewPrintImageEx(fPrintBitmap, DestBitmap, MaxBitmapWidth, MaxBitmapHeight, PrinterObj, MarginLeft,
                        MarginTop, MarginRight, MarginBottom, VerticalPos, HorizontalPos, Size, SpecWidth,
                        SpecHeight, GammaCorrection, Heading, HeadingHeight, HeadingColor, PreviewPage);
}

} // namespace rs
