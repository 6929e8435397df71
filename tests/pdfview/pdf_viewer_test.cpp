// The view's PDF viewer: page navigation, the single and continuous layouts and their
// scrolling, the document size's reading limit, painting (background, frames, the cache,
// the placeholder of a failing page, the selection overlay), text selection by index and by
// mouse, search through the document, web links and the clipboard.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../pdfwrite/pdf_test_util.h"
#include "classes.h"
#include "clipboard.h"
#include "controls.h"
#include "dialogs.h"
#include "golden_png.h"
#include "graphics.h"
#include "menus.h"
#include "minimal_pdf.h"
#include "offscreen_view.h"
#include "pdf_fixture.h"
#include "pdf_viewer_kind.h"
#include "printers.h"
#include "qpdf_fields.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rscommands.h"
#include "rspdfium.h"
#include "rspdfrender.h"
#include "rspdfviewer.h"
#include "rspdfviewer_commands.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace pdf_viewer_test {

using namespace rs;
using namespace rs::test;

constexpr TRSInteractionTool kViewerKey{60};

class PdfViewer : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        RegisterPdfViewerKind(kViewerKey);
        v = TopLeftView(300, 400);
        TRSDisplayOptions o = v->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        v->SetDisplayOptions(o);
        v->SetBackground(ToColor(0x404040));
        v->OnUserInteraction = [this](TObject*, TRSUserInteractionEvent E, int32_t Info) {
            Events.emplace_back(E, Info);
        };
        pdf = PdfViewerOf(*v, kViewerKey);
        ASSERT_NE(pdf, nullptr);
        pdf->SetEnabled(true);
    }
    void TearDown() override {
        v.reset();
        UnregisterInteractionToolKind(kViewerKey);
    }
    void Load(const std::vector<uint8_t>& Bytes) {
        TMemoryStream s;
        s.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        s.SetPosition(0);
        pdf->LoadFromStream(s);
    }
    void LoadFixture(const std::string& Name) { pdf->LoadFromFile(PdfFixture(Name)); }
    int Count(TRSUserInteractionEvent E) const {
        int n = 0;
        for (const auto& e : Events)
            n += e.first == E;
        return n;
    }
    // Paints the whole client and returns the pixel (B, G, R packed as 0xRRGGBB).
    void Paint() { v->PaintWindow(TRect{0, 0, v->ClientWidth(), v->ClientHeight()}); }
    uint32_t Px(int32_t X, int32_t Y) {
        const TRSBitmap& b = v->BackBufferRS();
        if (X < 0 || Y < 0 || X >= b.Width() || Y >= b.Height()) {
            ADD_FAILURE() << "outside the client: " << X << "," << Y;
            return 0xBAD;
        }
        const auto* p = static_cast<const uint8_t*>(v->BackBufferRS().GetScanLine(Y)) + 3 * X;
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    std::unique_ptr<TRastrumView> v;
    TRSPdfViewerInteraction* pdf = nullptr;
    std::vector<std::pair<TRSUserInteractionEvent, int32_t>> Events;
};

TEST_F(PdfViewer, PagesAreChosenWithinTheDocument) {
    LoadFixture("gs_6pages.pdf");
    EXPECT_EQ(pdf->PageCount(), 6);
    EXPECT_FALSE(pdf->ContainsForm());
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfDocLoaded), 1);
    const struct { int32_t Set, Want; } cases[] = {{3, 3}, {99, 5}, {-5, 0}, {5, 5}};
    for (const auto& c : cases) {
        pdf->SetPageIndex(c.Set);
        EXPECT_EQ(pdf->PageIndex(), c.Want) << c.Set;
    }
    // The current page is the layer's extent: a Letter page at 72 DPI.
    EXPECT_EQ(pdf->PageWidth(), 612);
    EXPECT_EQ(pdf->PageHeight(), 792);
    EXPECT_EQ(pdf->ViewSize().X, 612);
    // A quarter-turn view rotation swaps the sides.
    pdf->SetViewRotation(TRSPdfPageRotation::rspr90Clockwise);
    EXPECT_EQ(pdf->PageWidth(), 792);
    EXPECT_EQ(pdf->PageHeight(), 612);
}

TEST_F(PdfViewer, SwitchingOnLoadsThePdfTheViewNames) {
    const struct {
        std::string Name;
        int32_t Pages;
    } cases[] = {{PdfFixture("gs_6pages.pdf"), 6}, {PdfFixture("six.ps"), 0}};
    for (const auto& c : cases) {
        pdf->SetEnabled(false);
        v->IO().Params().SetFileName(c.Name);
        pdf->SetEnabled(true);
        EXPECT_EQ(pdf->PageCount(), c.Pages) << c.Name;
    }
    // Switching on puts both PDF mouse modes in when neither is there.
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectText));
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectRgn));
}

TEST_F(PdfViewer, SettersWithoutADocumentShownKeepTheirValues) {
    pdf->SetEnabled(false);
    pdf->SetPageSpacing(30);
    pdf->SetPageFrameColor(ToColor(0x0000FF));
    EXPECT_EQ(pdf->PageSpacing(), 12);
    EXPECT_EQ(pdf->PageFrameColor(), ToColor(0x4E4E4E));
    EXPECT_THROW(pdf->LoadFromFile(PdfFixture("gs_6pages.pdf")), ERSException);
    EXPECT_EQ(pdf->PageCount(), 0);
}

TEST_F(PdfViewer, ContinuousLayoutPlacesAndScrollsToPages) {
    LoadFixture("gs_6pages.pdf");
    pdf->SetShowAllPages(true);
    pdf->SetPageSpacing(12);
    v->SetZoom(200);
    v->SetViewXY(0, 0);
    // The document: six 792-point pages with a 12-point gap above each and below the last.
    EXPECT_EQ(pdf->DocumentSize().Y, 6 * 792 + 7 * 12);
    EXPECT_EQ(pdf->DocumentSize().X, 612);
    EXPECT_EQ(pdf->PageOrigin(2).Y, 2 * 792 + 3 * 12);
    // Page 0's top is the gap at zoom 200 below the document's top.
    EXPECT_EQ(pdf->GetPageRect(0).Top, 24);
    EXPECT_EQ(pdf->GetPageRect(0).Bottom, 24 + 1584);
    EXPECT_EQ(pdf->GetPageRect(1).Top, -1); // below the client: not laid out
    pdf->ScrollToPage(2, false);
    EXPECT_EQ(v->ViewY(), (792 + 792) * 2 + 72);
    EXPECT_EQ(pdf->GetPageRect(2).Top, 0);
    EXPECT_TRUE(pdf->PageVisible(2));
    EXPECT_FALSE(pdf->PageVisible(0));
    // Scrolling made page 2 current (the current page 0 went out of sight).
    EXPECT_EQ(pdf->PageIndex(), 2);
    // The page under a client y, and none in the gap.
    EXPECT_EQ(pdf->PageAtScreenY(10), 2);
    const TRect r2 = pdf->GetPageRect(2);
    EXPECT_EQ(pdf->PageAtScreenY(r2.Bottom + 5), -1);
    // The gap between pages 2 and 3 is 24 pixels.
    v->SetViewY(v->ViewY() + 1400);
    EXPECT_EQ(pdf->GetPageRect(3).Top - pdf->GetPageRect(2).Bottom, 24);
    // Page keys go on to the next page and show it at the top.
    pdf->SetPageIndex(4);
    EXPECT_EQ(pdf->GetPageRect(4).Top, 0);
}

TEST_F(PdfViewer, TheDocumentSizeReadsPagesUpTo250BeyondTheCurrentOne) {
    // Pages 0..250 are 100 x 200, pages 251..299 are 300 x 50: read, they would widen the
    // document and shorten it.
    std::vector<TPageSpec> pages;
    for (int i = 0; i < 300; ++i)
        pages.push_back(i <= 250 ? TPageSpec{100, 200, "p"} : TPageSpec{300, 50, "q"});
    Load(MakePdf(pages));
    pdf->SetShowAllPages(true);
    pdf->SetPageSpacing(0);
    // The default size (page 0's) stands in for pages 251..299.
    EXPECT_EQ(pdf->DocumentSize().X, 100);
    EXPECT_EQ(pdf->DocumentSize().Y, 300 * 200);
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(pdf->Document()->IsPageLoaded(i) && i != 0) << i;
    // With page 290 current every page is read.
    pdf->SetPageIndex(290);
    EXPECT_EQ(pdf->DocumentSize().X, 300);
    EXPECT_EQ(pdf->DocumentSize().Y, 251 * 200 + 49 * 50);
}

TEST_F(PdfViewer, SinglePagePaintingCachesThePageAndMatchesDirectDrawing) {
    LoadFixture("gs_6pages.pdf");
    v->SetZoom(25); // 153 x 198 at the top left
    Paint();
    EXPECT_EQ(Px(250, 300), 0x404040u); // the background beside and below the page
    EXPECT_EQ(Px(5, 5), 0xFFFFFFu);     // paper
    TRSBitmap direct;
    direct.Assign(&v->BackBufferRS());
    EXPECT_EQ(pdf->DrawnPageIndex(), -1); // not buffered: drawn directly
    pdf->SetBufferedDraw(true);
    v->Update();
    Paint();
    EXPECT_EQ(pdf->DrawnPageIndex(), 0);
    for (int32_t y = 0; y < 400; ++y)
        ASSERT_EQ(memcmp(direct.GetScanLine(y), v->BackBufferRS().GetScanLine(y), 300 * 3), 0) << y;
    // An active selection is drawn directly, without the cache, and shows blended.
    pdf->SelectAll();
    ASSERT_TRUE(pdf->TextSelectionActive());
    Paint();
    EXPECT_EQ(pdf->DrawnPageIndex(), -1);
    const TRSRectArray sel = pdf->GetTextRects(pdf->SelStart(), pdf->SelLength(), 3, true);
    ASSERT_FALSE(sel.empty());
    const uint32_t inSel = Px((sel[0].Left + sel[0].Right) / 2, sel[0].Top + 1);
    EXPECT_NE(inSel, 0xFFFFFFu);
    EXPECT_GT(inSel & 0xFF, (inSel >> 16) & 0xFF); // the selection colour is blue
}

TEST_F(PdfViewer, AtTheHighestZoomOnlyTheShownPartOfAPageIsDrawn) {
    // At zoom 2500 a Letter page is 15,300 x 19,800 pixels (over 1 GiB at 32 bits): drawn
    // directly, a slice of the client's size, also with the cache on.
    LoadFixture("gs_3pages.pdf");
    pdf->SetBufferedDraw(true);
    for (const bool all : {false, true}) {
        pdf->SetShowAllPages(all);
        v->SetZoom(2500);
        v->SetViewXY(7500, 11100); // inside the triangle
        Paint();
        EXPECT_EQ(pdf->DrawnPageIndex(), -1) << all;
        EXPECT_EQ(Px(150, 200), 0x3366CCu) << all; // the triangle's blue, as the page draws it
    }
}

TEST_F(PdfViewer, ContinuousPaintingFramesPagesAboveFivePercent) {
    LoadFixture("gs_6pages.pdf");
    pdf->SetShowAllPages(true);
    pdf->SetPageFrameColor(ToColor(0x0000FF)); // red
    v->SetImageHorizAlignment(TRSHAlign::rshCenter);
    v->SetZoom(10);
    ASSERT_GT(pdf->GetPageRect(1).Left, 0);
    Paint();
    TRect r = pdf->GetPageRect(1);
    EXPECT_EQ(Px(r.Left - 1, (r.Top + r.Bottom) / 2), 0xFF0000u);
    EXPECT_EQ(Px(r.Left + 3, r.Top + 3), 0xFFFFFFu);
    // No frames below 5 percent.
    v->SetZoom(4);
    Paint();
    r = pdf->GetPageRect(1);
    EXPECT_EQ(Px(r.Left - 1, (r.Top + r.Bottom) / 2), 0x404040u);
    // Spacing 1: a line across the client at the top of every page after the first.
    v->SetZoom(10);
    v->SetViewXY(0, 0);
    pdf->SetPageSpacing(1);
    Paint();
    r = pdf->GetPageRect(2);
    EXPECT_EQ(Px(0, r.Top), 0xFF0000u);
    EXPECT_EQ(Px(0, pdf->GetPageRect(0).Top + 2), 0x404040u);
    // Spacing 0: neither.
    pdf->SetPageSpacing(0);
    Paint();
    r = pdf->GetPageRect(2);
    EXPECT_EQ(Px(0, r.Top), 0x404040u);
}

TEST_F(PdfViewer, APageThatFailsShowsACrossAndIsReportedOnce) {
    // The page tree's second entry leads nowhere: the engine counts three pages and finds
    // two, so the last index cannot be opened.
    Load(MakePdf({{200, 300, "Zero"}, {200, 300, "One"}, {200, 300, "Two"}}, 1));
    ASSERT_EQ(pdf->PageCount(), 3);
    pdf->SetShowAllPages(true);
    pdf->SetPageSpacing(12);
    v->SetZoom(40);
    v->SetViewXY(0, 0);
    Paint();
    Paint();
    const TRect r = pdf->GetPageRect(2);
    ASSERT_GT(r.Bottom, r.Top);
    ASSERT_LE(r.Bottom, v->ClientHeight());
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    EXPECT_EQ(Px(r.Left + w / 2, r.Top + h / 2), 0x808080u);     // the cross's centre
    EXPECT_EQ(Px(r.Left + 3, r.Top + 3), 0xFFFFFFu);             // the white box
    EXPECT_EQ(Px(r.Left + w / 2, r.Top + h / 4 - 3), 0xFFFFFFu); // above the cross
    int errors = 0;
    for (const auto& e : Events)
        if (e.first == TRSUserInteractionEvent::rsiPdfError) {
            EXPECT_EQ(e.second, 2);
            ++errors;
        }
    EXPECT_EQ(errors, 1);
    // The page above it is painted: paper with its text.
    const TRect r1 = pdf->GetPageRect(1);
    EXPECT_EQ(Px(r1.Right - 3, r1.Bottom - 3), 0xFFFFFFu);
    bool ink = false;
    for (int32_t y = r1.Top; y < r1.Top + 20; ++y)
        for (int32_t x = r1.Left; x < r1.Left + 40; ++x)
            ink = ink || Px(x, y) < 0x808080u;
    EXPECT_TRUE(ink);
}

TEST_F(PdfViewer, SelectionByIndexWordsAndLines) {
    // A page of exactly 50 characters.
    Load(MakePdf({{400, 200, "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ"}}));
    ASSERT_EQ(pdf->CurrentPage()->GetCharCount(), 50);
    pdf->SelectText(5, 100, false);
    EXPECT_EQ(pdf->SelStart(), 5);
    EXPECT_EQ(pdf->SelLength(), 45);
    EXPECT_EQ(pdf->SelText(), "FGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ");
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfSelChanged), 1);
    pdf->ClearSelection();
    EXPECT_EQ(pdf->SelLength(), 0);
    EXPECT_EQ(pdf->SelText(), "");

    Load(MakePdf({{400, 200, "one two three"}}));
    int32_t at = 0, len = 0;
    pdf->CharIndexToWord(5, at, len); // inside "two"
    EXPECT_EQ(pdf->GetText(at, len), "two");
    pdf->CharIndexToWord(3, at, len); // the space after "one": the next word
    EXPECT_EQ(pdf->GetText(at, len), "two");
    EXPECT_TRUE(pdf->SelectWord(9, false));
    EXPECT_EQ(pdf->SelText(), "three");
    EXPECT_TRUE(pdf->SelectLine(1, false));
    EXPECT_EQ(pdf->SelText(), "one two three");
}

TEST(PdfTextRects, PiecesOfALineMergeWithinTheTolerance) {
    // Three pieces of one line 2 points apart, and one on the next line.
    const TDRectArray line{{10, 700, 50, 688}, {52, 700, 90, 688}, {92, 701, 120, 688}, {10, 680, 60, 668}};
    const struct {
        double Tolerance;
        size_t Want;
    } cases[] = {{3, 2}, {0, 4}, {1, 4}, {2, 2}};
    for (const auto& c : cases) {
        TDRectArray r = line;
        MergePdfTextRects(r, c.Tolerance);
        ASSERT_EQ(r.size(), c.Want) << c.Tolerance;
        if (c.Want == 2) {
            EXPECT_EQ(r[0].Left, 10);
            EXPECT_EQ(r[0].Right, 120);
            EXPECT_EQ(r[0].Top, 701); // page points grow upwards
            EXPECT_EQ(r[0].Bottom, 688);
        }
    }
}

TEST_F(PdfViewer, DragAndDoubleClickSelectText) {
    Load(MakePdf({{400, 200, "Hello world again"}}));
    v->SetZoom(200);
    Paint();
    TPdfPage& page = *pdf->CurrentPage();
    const TRect h = pdf->PageToScrRect(page.GetCharBox(0));
    const TRect d = pdf->PageToScrRect(page.GetCharBox(10)); // the "d" of world
    const int32_t y = (h.Top + h.Bottom) / 2;
    // A press inside the first character and a release inside it: nothing selected.
    EXPECT_TRUE(pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, h.Left + 1, y));
    EXPECT_FALSE(pdf->TextSelectionActive());
    pdf->MouseMoveExclusive({}, h.Left + 2, y, true);
    EXPECT_FALSE(pdf->TextSelectionActive());
    // Dragging on to the "d" selects "Hello world".
    pdf->MouseMoveExclusive({}, (d.Left + d.Right) / 2, y, true);
    pdf->MouseUpExclusive(TMouseButton::mbLeft, {}, (d.Left + d.Right) / 2, y);
    EXPECT_EQ(pdf->SelText(), "Hello world");
    // A double click in "again" selects it.
    const TRect a = pdf->PageToScrRect(page.GetCharBox(13));
    EXPECT_TRUE(pdf->DoubleClickExclusive((a.Left + a.Right) / 2, y));
    EXPECT_EQ(pdf->SelText(), "again");
}

TEST_F(PdfViewer, APressInTheGapBetweenPagesMakesTheFirstPageCurrent) {
    LoadFixture("gs_6pages.pdf");
    pdf->SetShowAllPages(true);
    v->SetZoom(25); // pages of 198 pixels, 3 pixels apart
    pdf->SetPageIndex(3);
    v->SetViewXY(0, 0);
    const TRect r0 = pdf->GetPageRect(0), r1 = pdf->GetPageRect(1);
    pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, (r1.Left + r1.Right) / 2, (r1.Top + r1.Bottom) / 2);
    EXPECT_EQ(pdf->PageIndex(), 1);
    pdf->MouseUpExclusive(TMouseButton::mbLeft, {}, (r1.Left + r1.Right) / 2, (r1.Top + r1.Bottom) / 2);
    pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, (r0.Left + r0.Right) / 2, r0.Bottom + 1);
    EXPECT_EQ(pdf->PageIndex(), 0);
}

TEST_F(PdfViewer, FindWalksThroughTheDocumentAndSelects) {
    LoadFixture("gs_6pages.pdf");
    EXPECT_TRUE(pdf->Find("Page 4", false, false, false, true, true));
    EXPECT_EQ(pdf->PageIndex(), 4);
    EXPECT_EQ(pdf->SelText(), "Page 4");
    // "Page" from page 4 on: page 4 again, then page 5, then nothing more.
    EXPECT_TRUE(pdf->Find("page", false, false, false, true, true));
    EXPECT_EQ(pdf->PageIndex(), 4);
    EXPECT_TRUE(pdf->FindNext(false));
    EXPECT_EQ(pdf->PageIndex(), 5);
    EXPECT_FALSE(pdf->FindNext(false));
    EXPECT_FALSE(pdf->CanFindNext());
    // Backwards down to page 0.
    pdf->SetPageIndex(2);
    EXPECT_TRUE(pdf->Find("page", false, false, true, true, true));
    EXPECT_EQ(pdf->PageIndex(), 2);
    EXPECT_TRUE(pdf->FindNext(true));
    EXPECT_EQ(pdf->PageIndex(), 1);
    EXPECT_TRUE(pdf->FindNext(true));
    EXPECT_EQ(pdf->PageIndex(), 0);
    EXPECT_FALSE(pdf->FindNext(true));
    // Match case finds nothing for the lower-case word.
    EXPECT_FALSE(pdf->Find("page", true, false, false, true, true));
    // Highlights follow the current page.
    pdf->HighlightText("Page", false, false);
    EXPECT_EQ(pdf->HighlightRects().size(), 1u);
    pdf->HighlightText("zebra", false, false);
    EXPECT_TRUE(pdf->HighlightRects().empty());
}

TEST_F(PdfViewer, WebLinksAreClickedThroughTheEvent) {
    LoadFixture("gs_3pages.pdf");
    v->SetZoom(50);
    Paint();
    const TRect lr = pdf->PageToScrRect(pdf->CurrentPage()->GetWebLinkRect(0, 0));
    const int32_t x = (lr.Left + lr.Right) / 2, y = (lr.Top + lr.Bottom) / 2;
    EXPECT_EQ(pdf->GetWebLinkAt(x, y), "https://example.org/rastrum");
    EXPECT_EQ(pdf->GetWebLinkAt(1, 1), "");
    std::string clicked;
    pdf->OnClickLink = [&](TObject*, int32_t, int32_t, int32_t, const std::string& Url) { clicked = Url; };
    pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, x, y);
    EXPECT_TRUE(pdf->MouseUpExclusive(TMouseButton::mbLeft, {}, x, y));
    EXPECT_EQ(clicked, "https://example.org/rastrum");
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfClickedLink), 1);
}

TEST_F(PdfViewer, CopyAndCutPutTheSelectionOnTheClipboard) {
    auto old = SetClipboard(std::make_unique<TMemoryClipboard>());
    Load(MakePdf({{400, 200, "Copy me"}}));
    EXPECT_FALSE(pdf->CanCopyToClipboard());
    pdf->SelectAll();
    EXPECT_TRUE(pdf->CanCopyToClipboard());
    EXPECT_FALSE(pdf->CanCutToClipboard()); // no field to cut from
    ASSERT_TRUE(pdf->CopyToClipboard());
    std::vector<uint8_t> data;
    ASSERT_TRUE(Clipboard().Open());
    ASSERT_TRUE(Clipboard().GetData(CF_UNICODETEXT, data));
    Clipboard().Close();
    EXPECT_EQ(std::string(data.begin(), data.end()), "Copy me");
    // A cut without a focused field copies and changes no field.
    Events.clear();
    EXPECT_TRUE(pdf->CutToClipboard());
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfAction), 1);
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 0);
    // The clipboard held by someone else: "Clipboard cannot be accessed" after the retries.
    int other = 0;
    ASSERT_TRUE(Clipboard().Open(&other));
    EXPECT_THROW(pdf->CopyToClipboard(), ERSException);
    Clipboard().Close(&other);
    SetClipboard(std::move(old));
}

TEST_F(PdfViewer, RenderingThroughTheViewerAndIntoTheViewImage) {
    LoadFixture("gs_6pages.pdf");
    TRSBitmap b;
    TRSPdfRenderInfo info;
    EXPECT_EQ(RenderPdfViewerPage(&b, *pdf, 0, info, 200, 200), 6);
    EXPECT_EQ(b.Width(), 155);
    EXPECT_EQ(b.Height(), 200);
    EXPECT_EQ(info.DpiX, 18);
    EXPECT_TRUE(pdf->NeedSync());
    pdf->SyncToBitmap();
    EXPECT_FALSE(pdf->NeedSync());
    EXPECT_EQ(v->RSBitmap()->Width(), 612);
    EXPECT_EQ(v->RSBitmap()->Height(), 792);
    pdf->SetPageIndex(1);
    EXPECT_TRUE(pdf->NeedSync()); // a page change asks again
    TRSBitmap half;
    EXPECT_TRUE(pdf->DrawTo(half, 306, -1, true));
    EXPECT_EQ(half.Height(), 396);
    // A class-library bitmap is resized keeping its format and gets the same page pixels; a
    // canvas gets them at its top left.
    TBitmap vcl(5, 5, TPixelFormat::pf24bit);
    EXPECT_TRUE(pdf->DrawTo(vcl, 306, -1, true));
    EXPECT_EQ(vcl.Width(), 306);
    EXPECT_EQ(vcl.Height(), 396);
    EXPECT_EQ(vcl.PixelFormat(), TPixelFormat::pf24bit);
    TBitmap onCanvas(400, 400, TPixelFormat::pf24bit);
    onCanvas.Canvas()->Brush().SetColor(ToColor(0x0000FF));
    onCanvas.Canvas()->FillRect(TRect{0, 0, 400, 400});
    EXPECT_TRUE(pdf->DrawTo(*onCanvas.Canvas(), 306, 396, false));
    int diff = 0;
    for (int32_t y = 0; y < 396; ++y) {
        const auto* a = static_cast<const uint8_t*>(half.GetScanLine(y));
        diff += memcmp(a, vcl.ScanLine(y), 306 * 3) != 0;
        diff += memcmp(a, onCanvas.ScanLine(y), 306 * 3) != 0;
    }
    EXPECT_EQ(diff, 0);
    EXPECT_EQ(onCanvas.Canvas()->Pixels(350, 10), ToColor(0x0000FF)); // beside the page: untouched
    EXPECT_EQ(onCanvas.Canvas()->Pixels(10, 398), ToColor(0x0000FF));
    pdf->SetEnabled(false);
    EXPECT_FALSE(pdf->DrawTo(vcl, -1, -1, true));
    EXPECT_EQ(vcl.Width(), 306);
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// What the view shows, against pictures looked at: the first page alone at zoom 40 in the
// middle of the view, and the six pages of a document as a continuous column with frames
// (scrolled so that pages 1 and 2 meet in the view).
TEST_F(PdfViewer, SingleAndContinuousLayoutsShowAsLookedAt) {
    LoadFixture("gs_3pages.pdf");
    v->SetImageHorizAlignment(TRSHAlign::rshCenter);
    v->SetImageVertAlignment(TRSVAlign::rsvCenter);
    v->SetZoom(40);
    Paint();
    ExpectMatchesGolden(*v->BackBufferRS().VclBitmap(), "pdf/viewer_single.png");
    LoadFixture("gs_6pages.pdf");
    pdf->SetShowAllPages(true);
    pdf->SetPageFrameColor(ToColor(0xC0C0C0));
    v->SetZoom(30);
    v->SetViewXY(0, 200);
    Paint();
    ExpectMatchesGolden(*v->BackBufferRS().VclBitmap(), "pdf/viewer_continuous.png");
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// A page with a text field, a check box and a combo box, written by hand.
std::vector<uint8_t> FormPdf() {
    const std::string on = "q 0 g 4 4 12 12 re f Q", off = "";
    return MakePdfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /Helv 7 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 250 220 270] /V () "
        "/DA (/Helv 12 Tf 0 g) /P 3 0 R /F 4 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [20 200 40 220] /V /Off /AS /Off "
        "/AP << /N << /Yes 8 0 R /Off 9 0 R >> >> /P 3 0 R /F 4 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (colour) /Opt [(Red) (Green) (Blue)] /V "
        "(Red) "
        "/Rect [20 150 160 170] /DA (/Helv 12 Tf 0 g) /P 3 0 R /F 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " + std::to_string(on.size()) +
            " >>\nstream\n" + on + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    });
}

TEST_F(PdfViewer, FormFieldsTakeClicksKeysAndCharactersAndSaveTheirValues) {
    RS_REQUIRE_TOOLS("qpdf");
    Load(FormPdf());
    EXPECT_TRUE(pdf->ContainsForm());
    pdf->SetAllowFormEditing(true);
    v->SetZoom(100);
    v->SetViewXY(0, 0);
    Paint();
    // Page points to client pixels: the page is 300 high, y grows downwards on the client.
    auto at = [&](double X, double Y) { return pdf->PageToScrRect(TDRect{X, Y, X, Y}); };
    // Over a field the field decides the cursor: a text beam over the text field, a hand
    // over the combo box; each move reports the field.
    const struct {
        double X, Y;
        int32_t Cursor;
    } hovers[] = {{30, 260, -4}, {30, 160, -21}};
    int32_t shown = 0;
    v->OnSetCursor = [&](TObject*, int32_t& C) { shown = C; };
    for (const auto& h : hovers) {
        Events.clear();
        const TRect r = at(h.X, h.Y);
        EXPECT_TRUE(pdf->MouseMoveExclusive({}, r.Left, r.Top, false));
        EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfHoverField), 1);
        EXPECT_EQ(shown, h.Cursor);
    }
    v->OnSetCursor = nullptr;
    // The text field: a click gives it the focus, characters go to its end.
    const TRect name = at(30, 260);
    EXPECT_TRUE(pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, name.Left, name.Top));
    pdf->MouseUpExclusive(TMouseButton::mbLeft, {}, name.Left, name.Top);
    EXPECT_TRUE(pdf->FormFieldFocused());
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldEnter), 1);
    Events.clear();
    EXPECT_TRUE(pdf->ProcessWMChar('A', 0));
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfAction), 1);
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 1);
    Events.clear();
    EXPECT_TRUE(pdf->ProcessWMChar(' ', 0)); // a space: an action, no field change
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfAction), 1);
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 0);
    // Typed on the view: the field takes the characters, and Backspace takes the x off.
    for (char c : std::string("nnx\b")) {
        v->KeyPress(c);
        EXPECT_EQ(c, '\0');
    }
    // The field's own undo takes the steps back and does them again.
    auto nameValue = [&] {
        for (const TPdfFormField& f : pdf->CurrentPage()->FormFields())
            if (f.Name == "name")
                return f.Value;
        return std::string("?");
    };
    EXPECT_EQ(nameValue(), "A nn");
    EXPECT_FALSE(pdf->FormCanRedo());
    const std::vector<std::pair<bool, std::string>> steps{
        {true, "A nnx"}, {true, "A nn"}, {false, "A nnx"}, {false, "A nn"}};
    for (const auto& [undo, want] : steps) {
        Events.clear();
        EXPECT_TRUE(undo ? pdf->FormUndo() : pdf->FormRedo());
        EXPECT_EQ(nameValue(), want);
        EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 1);
    }
    EXPECT_FALSE(pdf->FormCanRedo());
    EXPECT_TRUE(pdf->FormCanUndo());
    // Ctrl+C with the shortcuts off does nothing.
    auto old = SetClipboard(std::make_unique<TMemoryClipboard>());
    v->SetKeyboardShortcuts(false);
    pdf->VirtualKey(vkC, 0, true);
    EXPECT_FALSE(Clipboard().HasFormat(CF_UNICODETEXT));
    SetClipboard(std::move(old));
    // The check box: a click sets it; the combo box: focused, Down picks the next choice.
    const TRect box = at(30, 210);
    pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, box.Left, box.Top);
    pdf->MouseUpExclusive(TMouseButton::mbLeft, {}, box.Left, box.Top);
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldLeave), 1);
    EXPECT_FALSE(pdf->FormFieldFocused());
    EXPECT_FALSE(pdf->FormCanUndo()); // the steps belong to the field that had the focus
    const TRect combo = at(30, 160);
    pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, combo.Left, combo.Top);
    // Its list opens below it with the current entry checked; Blue is chosen, Up steps back
    // to Green.
    ASSERT_NE(pdf->ChoicePopup(), nullptr);
    TMenuItem& entries = pdf->ChoicePopup()->Items();
    ASSERT_EQ(entries.Count(), 3);
    EXPECT_EQ(entries.Items(2)->Caption(), "Blue");
    EXPECT_TRUE(entries.Items(0)->Checked());
    EXPECT_EQ(pdf->ChoicePopup()->PopupCount(), 1);
    EXPECT_GT(pdf->ChoicePopup()->PopupPoint().Y, v->ClientToScreen(TPoint{0, combo.Top}).Y);
    Events.clear();
    entries.Items(2)->Click();
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 1);
    pdf->VirtualKey(vkUp, 0, true);
    // The first paint after a change reports the form changed, once.
    Events.clear();
    Paint();
    Paint();
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFormChanged), 1);
    TempDir dir;
    const std::string file = dir.File("filled.pdf");
    pdf->SaveToFile(file);
    EXPECT_EQ(QpdfFieldValues(file), "name=\"u:A nn\"\nagree=\"/Yes\"\ncolour=\"u:Green\"\n");
    // The field's edit box shows what reached the field, and follows it at another zoom.
    pdf->MouseDownExclusive(TMouseButton::mbLeft, {}, name.Left, name.Top);
    pdf->MouseUpExclusive(TMouseButton::mbLeft, {}, name.Left, name.Top);
    TEdit* ed = pdf->FieldEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->Text(), "A nn");
    auto fieldOnClient = [&] { return pdf->PageToScrRect(TDRect{20, 270, 220, 250}); };
    EXPECT_EQ(ed->BoundsRect(), fieldOnClient());
    // And back: the box on the client is the field's box on the page (within a pixel).
    const TDRect back = pdf->ScrToPageRect(ed->BoundsRect());
    EXPECT_NEAR(std::min(back.Left, back.Right), 20, 1);
    EXPECT_NEAR(std::max(back.Left, back.Right), 220, 1);
    EXPECT_NEAR(std::min(back.Top, back.Bottom), 250, 1);
    EXPECT_NEAR(std::max(back.Top, back.Bottom), 270, 1);
    v->SetZoom(150);
    Paint();
    EXPECT_EQ(ed->BoundsRect(), fieldOnClient());
    v->SetZoom(100);
    v->SetViewXY(0, 0);
    Paint();
    // Typed into the box, a letter changes the field at once.
    Events.clear();
    ed->SendText("o");
    EXPECT_EQ(nameValue(), "A nno");
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 1);
    ed->SendKey(vkBack);
    EXPECT_EQ(nameValue(), "A nn");
    EXPECT_TRUE(pdf->FormUndo()); // the box's steps are the field's steps
    EXPECT_EQ(ed->Text(), "A nno");
    EXPECT_TRUE(pdf->FormRedo());
    EXPECT_EQ(ed->Text(), "A nn");
    ed->SendKey(vkEscape);
    EXPECT_EQ(pdf->FieldEditor(), nullptr);
    EXPECT_FALSE(pdf->FormFieldFocused());
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// The text of the current page ("Page 3" on page 3 of the six-page fixture).
std::string PageText(TRSPdfViewerInteraction& Pdf) {
    Pdf.SelectText(0, -1, false);
    std::string s = Pdf.SelText();
    Pdf.ClearSelection();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The viewer's page operations: the same page stays current, the layout and the view follow,
// the view's listeners hear of the change, and a shown page of a changed document or of
// another paper colour is drawn again, not taken from the cache.
TEST_F(PdfViewer, PageOperationsThroughTheViewerKeepTheCurrentPage) {
    RS_REQUIRE_TOOLS("qpdf");
    LoadFixture("gs_6pages.pdf");
    std::vector<TRSChangeType> changes;
    void* h = v->RegisterBitmapChangeEvent([&](IRSView*, TRSChangeType C) { changes.push_back(C); });
    pdf->SetPageIndex(4);
    EXPECT_EQ(changes, std::vector<TRSChangeType>{TRSChangeType::rsctLayerSelection});
    changes.clear();
    Events.clear();
    // Old pages 2 and 4 go, whichever order they are named in; page 4 was current: page 3
    // (now at 2) is.
    EXPECT_TRUE(pdf->DeletePages(std::vector<int32_t>{4, 2}));
    EXPECT_EQ(pdf->PageCount(), 4);
    EXPECT_EQ(pdf->PageIndex(), 2);
    EXPECT_EQ(PageText(*pdf), "Page 3");
    EXPECT_TRUE(pdf->DocModified());
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfDocChanged), 1);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), TRSChangeType::rsctDocChange), 1);
    EXPECT_EQ(pdf->DocumentSize().Y, 4 * 792 + 5 * 12); // laid out again
    // Two pages imported before it: the same page is current, two further on.
    EXPECT_TRUE(pdf->ImportPages(PdfFixture("gs_6pages.pdf"), "1,2", 0));
    EXPECT_EQ(pdf->PageIndex(), 4);
    EXPECT_EQ(PageText(*pdf), "Page 3");
    // Moved and rotated; an attachment added and read back.
    EXPECT_TRUE(pdf->MovePages(0, 3));
    EXPECT_EQ(pdf->PageIndex(), 4);
    pdf->SetPageRotation(1, TRSPdfPageRotation::rspr90Clockwise);
    EXPECT_EQ(pdf->GetPageRotation(1), TRSPdfPageRotation::rspr90Clockwise);
    TMemoryStream att;
    att.WriteBuffer("hello", 5);
    att.SetPosition(0);
    EXPECT_TRUE(pdf->AddAttachment("note.txt", att));
    ASSERT_EQ(pdf->AttachmentCount(), 1);
    EXPECT_EQ(pdf->GetAttachmentInfo(0).SizeBytes, 5);
    EXPECT_EQ(pdf->MetaData().FileVersion / 10, 1);
    v->RemoveBitmapChangeEvent(h);

    // A page of the cache at the same number and size, after the document changed under it.
    pdf->SetBufferedDraw(true);
    pdf->SetPageIndex(1);
    Paint();
    pdf->SetPageIndex(0);
    TRSBitmap& back = v->BackBufferRS();
    auto snapshot = [&] {
        std::vector<uint8_t> s;
        for (int32_t y = 0; y < back.Height(); ++y) {
            const auto* row = static_cast<const uint8_t*>(back.GetScanLine(y));
            s.insert(s.end(), row, row + 3 * back.Width());
        }
        return s;
    };
    pdf->SetPageIndex(3);
    Paint();
    const std::vector<uint8_t> page3 = snapshot();
    pdf->SetPageIndex(2);
    Paint(); // page 2 in the cache
    EXPECT_TRUE(pdf->DeletePages(2));
    EXPECT_EQ(pdf->PageIndex(), 1);
    pdf->SetPageIndex(2); // old page 3 under the number the cache holds
    Paint();
    EXPECT_EQ(snapshot(), page3);
    // Another paper colour shows on a cached page at once.
    const uint32_t paper = Px(5, 5);
    pdf->SetPageColor(ToColor(0x00FF00));
    Paint();
    EXPECT_NE(Px(5, 5), paper);
    EXPECT_EQ(Px(5, 5), 0x00FF00u);

    // Without a document shown, edits raise and queries answer empty.
    pdf->SetEnabled(false);
    EXPECT_THROW(pdf->DeletePages(0), ERSException);
    EXPECT_EQ(pdf->AttachmentCount(), 0);
    EXPECT_FALSE(pdf->HasBookmarks());
    EXPECT_EQ(pdf->GetPageRotation(0), TRSPdfPageRotation::rsprNormal);
}

// A FIFO named like a document: the document's own open, the viewer's and the page import each
// refuse it at once as no regular file, and what was shown stays. Were an open to wait for a
// writer, a thread opens the writing end after 30 s so that it ends (and the test fails).
TEST_F(PdfViewer, AFifoNamedLikeADocumentIsRefusedAtOnceByEveryOpen) {
    LoadFixture("gs_6pages.pdf");
    TempDir dir;
    const std::string fifo = dir.File("doc.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false}, released{false};
    std::thread releaser([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done) {
            if (std::chrono::steady_clock::now() > end)
                if (const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0) {
                    released = true;
                    ::close(w);
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The message of the EOSError Open raises ("" when none).
    const auto refusal = [&](const std::function<void()>& Open) {
        std::string message;
        try {
            Open();
        } catch (const EOSError& x) {
            message = x.what();
        }
        EXPECT_FALSE(released) << "the open waited for a writer";
        return message;
    };
    EXPECT_EQ(refusal([&] {
                  TPdfDocument d;
                  d.LoadFromFile(fifo);
              }),
              "Not a regular file");
    EXPECT_EQ(refusal([&] { pdf->ImportPages(fifo, "1", 0); }), "Not a regular file");
    EXPECT_EQ(pdf->PageCount(), 6) << "the import changed nothing";
    EXPECT_EQ(refusal([&] { pdf->LoadFromFile(fifo); }), "Not a regular file");
    done = true;
    releaser.join();
}

// A tool that stands for the overlay buttons: it records what the viewer asks of them.
class TPageButtonsProbe : public TRSUserInteraction {
  public:
    using TRSUserInteraction::TRSUserInteraction;
    void ShowPageButtons(bool Previous, bool Next) override { Asked.emplace_back(Previous, Next); }
    std::vector<std::pair<bool, bool>> Asked;
};

// With rspoAutoButtons in the single-page layout the previous and next buttons follow the
// page; the continuous layout and the option switched off remove them; the view's Seek and
// CanSeek go through the pages.
TEST_F(PdfViewer, PreviousAndNextButtonsFollowThePage) {
    constexpr TRSInteractionTool kProbeKey{61};
    TRSInteractionToolKind probe;
    probe.Tool = kProbeKey;
    probe.Name = "buttons probe";
    RegisterInteractionToolKind(probe);
    RegisterUserInteraction(kProbeKey, [](TRastrumView* View) -> std::unique_ptr<TRSUserInteraction> {
        return std::make_unique<TPageButtonsProbe>(View);
    });
    TRSInteractionToolKind kind = *FindInteractionToolKind(kViewerKey);
    kind.Requires = {kProbeKey};
    RegisterInteractionToolKind(kind);
    auto view = TopLeftView(300, 400);
    TRSPdfViewerInteraction* p = PdfViewerOf(*view, kViewerKey);
    auto* buttons = dynamic_cast<TPageButtonsProbe*>(view->FindUserInteraction(kProbeKey));
    ASSERT_NE(buttons, nullptr);
    p->SetEnabled(true);
    p->LoadFromFile(PdfFixture("gs_6pages.pdf"));
    using P = std::pair<bool, bool>;
    ASSERT_FALSE(buttons->Asked.empty());
    EXPECT_EQ(buttons->Asked.back(), P(false, true));
    const struct {
        int32_t Page;
        P Want;
    } cases[] = {{2, {true, true}}, {5, {true, false}}, {0, {false, true}}};
    for (const auto& c : cases) {
        p->SetPageIndex(c.Page);
        EXPECT_EQ(buttons->Asked.back(), c.Want) << c.Page;
    }
    // The view's previous and next are the pages'.
    EXPECT_FALSE(view->CanSeek(TRSIOSeekDestination::rsioSeekPrior));
    EXPECT_TRUE(view->CanSeek(TRSIOSeekDestination::rsioSeekNext));
    view->Seek(TRSIOSeekDestination::rsioSeekNext);
    EXPECT_EQ(p->PageIndex(), 1);
    view->Seek(TRSIOSeekDestination::rsioSeekLast);
    EXPECT_EQ(p->PageIndex(), 5);
    EXPECT_EQ(buttons->Asked.back(), P(true, false));
    // The continuous layout has no page buttons; nor has the single page without the option.
    p->SetShowAllPages(true);
    EXPECT_EQ(buttons->Asked.back(), P(false, false));
    p->SetShowAllPages(false);
    EXPECT_EQ(buttons->Asked.back(), P(true, false));
    TRSPdfOptions o = p->Options();
    o.Exclude(TRSPdfOption::rspoAutoButtons);
    p->SetOptions(o);
    EXPECT_EQ(buttons->Asked.back(), P(false, false));
    const size_t asked = buttons->Asked.size();
    p->SetPageIndex(2);
    EXPECT_EQ(buttons->Asked.size(), asked);
    view.reset();
    UnregisterInteractionToolKind(kProbeKey);
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// A find window that presses its button as a person would: each press sets the text and
// options and calls OnFind; the viewer's page and selection are noted after each.
class TPressingFindWindow : public TRSViewFindDialog {
  public:
    struct TPress {
        std::string Text;
        bool WholeWord, Down;
    };
    std::vector<TPress> Presses;
    std::string ShownWith;
    std::function<void()> AfterPress;
    void Show() override {
        ShownWith = FindText;
        for (const TPress& p : Presses) {
            FindText = p.Text;
            WholeWord = p.WholeWord;
            Down = p.Down;
            OnFind();
            AfterPress();
        }
    }
};

// The find window searches the document: the first press finds, a press with the same text
// and options goes on to the next match (across pages, and back up), other options start
// again from the current page.
TEST_F(PdfViewer, TheFindWindowSearchesThroughTheDocument) {
    LoadFixture("gs_6pages.pdf");
    EXPECT_EQ(pdf->FindDialog("Page", true), nullptr); // no find window to show
    TPressingFindWindow* window = nullptr;
    std::vector<std::pair<int32_t, bool>> seen; // page, found
    SetViewFindDialogFactory([&]() -> std::unique_ptr<TRSViewFindDialog> {
        auto w = std::make_unique<TPressingFindWindow>();
        window = w.get();
        w->Presses = {{"Page", false, true},  {"Page", false, true}, {"Page", false, true},
                      {"Page", false, false}, {"Page", true, true},  {"age", true, true}};
        w->AfterPress = [&] { seen.emplace_back(pdf->PageIndex(), pdf->CanFindNext()); };
        return w;
    });
    TRSViewFindDialog* d = pdf->FindDialog("Page", true);
    SetViewFindDialogFactory({});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, window);
    EXPECT_EQ(window->ShownWith, "Page");
    // One "Page" a page: on to pages 1 and 2, back up to 1, a whole-word search starts on the
    // current page; "age" as a whole word is nowhere.
    const std::vector<std::pair<int32_t, bool>> want{{0, true}, {1, true}, {2, true},
                                                     {1, true}, {1, true}, {1, false}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(pdf->SelText(), "Page");
    // The window is made once: shown again it keeps its text unless given another.
    window->Presses.clear();
    EXPECT_EQ(pdf->FindDialog("", false), window);
    EXPECT_EQ(window->ShownWith, "age");
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// Printing through the viewer to the PDF-file printer: the pages asked for, or those the
// print dialog chose (numbers outside the document brought into it), one event a page and
// one at the end; Cancel prints nothing and reports nothing.
TEST_F(PdfViewer, PrintingPagesWithAndWithoutTheDialog) {
    RS_REQUIRE_TOOLS("pdfinfo");
    LoadFixture("gs_6pages.pdf");
    Printer().SetPaperName("Letter");
    Printer().SetResolution(72);
    TempDir dir;
    int finished = 0;
    v->OnFinishWork = [&](TObject*) { ++finished; };
    auto printed = [&](const std::string& Name, const std::function<bool()>& Print) {
        const std::string out = dir.File(Name);
        Printer().SetOutputFileName(out);
        Events.clear();
        const bool ok = Print();
        Printer().SetOutputFileName("");
        return ok ? pdf::PdfInfo(out, "Pages") : std::string("not printed");
    };
    auto pageEvents = [&] {
        std::vector<int32_t> infos;
        for (const auto& e : Events)
            if (e.first == TRSUserInteractionEvent::rsiPdfPrintPage)
                infos.push_back(e.second);
        return infos;
    };
    EXPECT_EQ(printed("range.pdf", [&] { return pdf->Print(2, 4, false, TPrintRange::prPageNums); }), "3");
    EXPECT_EQ(pageEvents(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfPrintEnd), 1);
    EXPECT_EQ(finished, 1);
    {
        TScopedDialogs dlg;
        dlg->AnswerForm([](TCustomForm& F) {
            auto* f = dynamic_cast<TRSPdfPrintForm*>(&F);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->FromEdit->Text(), "2"); // the one page asked for, preset
            EXPECT_EQ(f->RangeGroup->ItemIndex(), 1);
            f->FromEdit->SetText("5");
            f->ToEdit->SetText("99");
            f->OkBtn->Click();
        });
        EXPECT_EQ(printed("dialog.pdf", [&] { return pdf->Print(1, true); }), "2");
        EXPECT_EQ(pageEvents(), (std::vector<int32_t>{1, 2}));
        dlg->AnswerForm([](TCustomForm& F) { dynamic_cast<TRSPdfPrintForm&>(F).CancelBtn->Click(); });
        EXPECT_EQ(printed("cancel.pdf", [&] { return pdf->Print(true); }), "not printed");
        EXPECT_TRUE(Events.empty());
        // Without the page range the dialog prints every page.
        pdf->SetPrintOptions({});
        dlg->AnswerForm([](TCustomForm& F) {
            auto& f = dynamic_cast<TRSPdfPrintForm&>(F);
            EXPECT_FALSE(f.RangeGroup->Enabled());
            f.OkBtn->Click();
        });
        EXPECT_EQ(printed("all.pdf", [&] { return pdf->Print(1, 1, true, TPrintRange::prPageNums); }), "6");
    }
    // A range backwards raises; the job is ended and reported all the same.
    Printer().SetOutputFileName(dir.File("backwards.pdf"));
    Events.clear();
    EXPECT_THROW(pdf->Print(3, 1, false, TPrintRange::prPageNums), EPdfArgumentOutOfRange);
    EXPECT_FALSE(Printer().Printing());
    Printer().SetOutputFileName("");
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfPrintEnd), 1);
    pdf->SetEnabled(false);
    EXPECT_FALSE(pdf->Print(false));
    v->OnFinishWork = nullptr;
}

// The view's OnPrintPage follows each printed page with its number in the job and the size
// of that page (whole inches), not of the current page; pages not opened before stay closed.
TEST_F(PdfViewer, PrintingReportsEachPageToTheView) {
    // Pages of 1 .. 6 inches by 2 .. 7 inches (144 pt rounds to 2, 250 pt to 3, 100 pt to 1).
    Load(MakePdf({{72, 144, "a"},
                  {144, 216, "b"},
                  {250, 288, "c"},
                  {288, 360, "d"},
                  {360, 100, "e"},
                  {432, 504, "f"}}));
    pdf->SetPageIndex(0);
    Printer().SetPaperName("Letter");
    Printer().SetResolution(72);
    TempDir dir;
    struct TCall {
        int32_t Index, DpiX, DpiY;
        bool Thumbnail;
        double W, H;
        bool operator==(const TCall&) const = default;
    };
    std::vector<TCall> calls;
    v->OnPrintPage = [&](TObject* Sender, int32_t Index, bool Thumbnail, int32_t DpiX, int32_t DpiY, double W,
                         double H, std::string& Heading, TFont&) {
        EXPECT_EQ(Sender, v.get());
        Heading = "not printed";
        calls.push_back({Index, DpiX, DpiY, Thumbnail, W, H});
    };
    Printer().SetOutputFileName(dir.File("pages.pdf"));
    ASSERT_TRUE(pdf->Print(2, 4, false, TPrintRange::prPageNums));
    Printer().SetOutputFileName("");
    EXPECT_EQ(calls, (std::vector<TCall>{
                         {1, 72, 72, false, 3, 4}, {2, 72, 72, false, 4, 5}, {3, 72, 72, false, 5, 1}}));
    for (int32_t i = 2; i <= 4; ++i)
        EXPECT_FALSE(pdf->Document()->IsPageLoaded(i)) << i;
    v->OnPrintPage = nullptr;
}

// Without text to copy, an area selected on the page is copied as a picture by the view's
// processing component: the page's own pixels under the selection.
TEST_F(PdfViewer, ASelectedAreaOfThePageIsCopiedAsAPicture) {
    RegisterCodecsUnits();
    RegisterProcessingUnit();
    TRSStaticUnitsScope units;
    auto old = SetClipboard(std::make_unique<TMemoryClipboard>());
    pdf->SetAutoSync(true);
    LoadFixture("gs_3pages.pdf");
    EXPECT_FALSE(pdf->CanCopyToClipboard()); // no text selected, no area
    // The top band of the page (the view's image is the page at its view size).
    constexpr int32_t kW = 400, kH = 200;
    v->Select(20, 10, 20 + kW, 10 + kH);
    EXPECT_TRUE(pdf->CanCopyToClipboard());
    ASSERT_TRUE(pdf->CopyToClipboard());
    std::vector<uint8_t> dib;
    ASSERT_TRUE(Clipboard().Open());
    EXPECT_TRUE(Clipboard().GetData(CF_DIB, dib));
    Clipboard().Close();
    ASSERT_GE(dib.size(), 40u);
    int32_t w = 0, h = 0, header = 0;
    uint16_t bits = 0;
    memcpy(&header, dib.data(), 4);
    memcpy(&w, dib.data() + 4, 4);
    memcpy(&h, dib.data() + 8, 4);
    memcpy(&bits, dib.data() + 14, 2);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(std::abs(h), kH);
    ASSERT_TRUE(bits == 24 || bits == 32) << bits;
    const size_t bpp = bits / 8u, stride = (kW * bpp + 3) & ~size_t{3};
    ASSERT_GE(dib.size(), static_cast<size_t>(header) + stride * kH);
    // Its pixels are the page's, and the band holds ink.
    TRSBitmap page;
    ASSERT_TRUE(pdf->DrawTo(page, -1, -1, true));
    int wrong = 0, ink = 0;
    for (int32_t y = 0; y < kH; ++y) {
        const uint8_t* d = dib.data() + header + stride * static_cast<size_t>(h > 0 ? kH - 1 - y : y);
        const auto* p = static_cast<const uint8_t*>(page.GetScanLine(10 + y)) + 3 * 20;
        for (int32_t x = 0; x < kW; ++x, d += bpp, p += 3) {
            wrong += d[0] != p[0] || d[1] != p[1] || d[2] != p[2];
            ink += p[0] < 128;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(ink, 0);
    SetClipboard(std::move(old));
}

// The outline written into a tree: each node under its parent with the title and the page.
TEST_F(PdfViewer, BookmarksFillATree) {
    struct TTree : IRSPdfBookmarkTree {
        std::vector<std::string> Lines{"stale"};
        void Clear() override { Lines.clear(); }
        int32_t AddNode(int32_t Parent, const std::string& Title, int32_t DestIndex) override {
            Lines.push_back(std::to_string(Parent) + " " + Title + " " + std::to_string(DestIndex));
            return static_cast<int32_t>(Lines.size()) - 1;
        }
    } tree;
    LoadFixture("gs_3pages.pdf");
    pdf->GetBookmarks(tree);
    EXPECT_EQ(tree.Lines, (std::vector<std::string>{"-1 Chapter one 0", "0 Section 1.1 0", "0 Section 1.2 1",
                                                    "-1 Chapter two 2"}));
    // Without a document shown the tree is left as it is.
    pdf->SetEnabled(false);
    tree.Lines = {"kept"};
    pdf->GetBookmarks(tree);
    EXPECT_EQ(tree.Lines, std::vector<std::string>{"kept"});
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// In the continuous layout the view's layer coordinates are counted on the current page, as
// in the single page: the page's top left is 0, 0 wherever the page stands in the column. Zooming about a
// point keeps the point of the document under the pointer.
TEST_F(PdfViewer, TheViewsLayerCoordinatesAreCountedOnTheCurrentPage) {
    LoadFixture("gs_6pages.pdf");
    v->SetZoom(50);
    pdf->SetShowAllPages(true);
    pdf->SetPageIndex(2);
    ASSERT_EQ(pdf->PageIndex(), 2);
    const TRect r = pdf->GetPageRect(2);
    ASSERT_NE(r.Top, -1);
    const struct { int32_t PageY, ClientY; } cases[] = {{0, r.Top}, {100, r.Top + 50}, {-24, r.Top - 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(v->YBmp2Scr(c.PageY), c.ClientY) << c.PageY;
        EXPECT_EQ(v->YScr2Bmp(c.ClientY), c.PageY) << c.PageY;
    }
    // A page above the client: where the layout puts it.
    pdf->SetPageIndex(0);
    v->SetViewY(v->ViewY() + 200);
    const int32_t top0 = v->OffsetY() - v->ViewY() + RoundToInt32(12 * 0.5);
    EXPECT_NEAR(v->YBmp2Scr(0), top0, 1);
    // About a point: the same spot of the document stays under it.
    pdf->SetPageIndex(2);
    const int32_t y = pdf->GetPageRect(2).Top + 40;
    const TDPoint before = pdf->ScrToPagePoint(50, y, 2);
    v->ZoomAt(50, y, 100, false);
    const TDPoint after = pdf->ScrToPagePoint(50, y, 2);
    EXPECT_NEAR(after.Y, before.Y, 2.5);
    // x too: a page narrower than the widest is centred, and its left edge is x 0.
    Load(MakePdf({{612, 792, "wide"}, {306, 792, "narrow"}}));
    pdf->SetShowAllPages(true);
    v->SetZoom(50);
    v->SetViewXY(0, 0);
    pdf->SetPageIndex(1);
    const TRect narrow = pdf->GetPageRect(1);
    ASSERT_NE(narrow.Top, -1);
    EXPECT_EQ(narrow.Left - pdf->GetPageRect(0).Left, 77); // (612 - 306) / 2 at zoom 50, rounded
    EXPECT_EQ(v->XBmp2Scr(0), narrow.Left);
    EXPECT_EQ(v->XScr2Bmp(narrow.Left + 10), 20);
    EXPECT_EQ(v->YBmp2Scr(0), narrow.Top);
    // The single page and a disabled viewer map as the view does.
    pdf->SetShowAllPages(false);
    EXPECT_EQ(v->YBmp2Scr(0), pdf->GetPageRect(pdf->PageIndex()).Top);
    pdf->SetEnabled(false);
    EXPECT_EQ(v->LayerMapper(), nullptr);
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// The viewer's command rows, run on the image view that shows the document: the pages and the
// page edits enabled where they make sense, the view's quarter turns, the all-pages toggle
// checked as shown; nothing enabled without a document or on another target.
TEST_F(PdfViewer, CommandRowsActOnTheShownDocument) {
    const auto enabled = [&](const char* Name) { return CommandEnabled(*Commands().Find(Name), {v.get()}); };
    for (const TRSCommand* r : Commands().WithPrefix("pdf.")) {
        SCOPED_TRACE(r->Name);
        EXPECT_TRUE(r->CaptionWord.has_value());
        // The display settings (layout, a rotation) belong to the switched-on viewer.
        const bool setting = r->Name == "pdf.ShowAllPages" || r->Name.starts_with("pdf.RotateView");
        EXPECT_EQ(CommandEnabled(*r, {v.get()}), setting) << "no document yet";
    }
    pdf->SetEnabled(false);
    for (const TRSCommand* r : Commands().WithPrefix("pdf."))
        EXPECT_FALSE(CommandEnabled(*r, {v.get()})) << r->Name << " with the viewer off";
    pdf->SetEnabled(true);
    LoadFixture("gs_6pages.pdf");
    ASSERT_EQ(pdf->PageCount(), 6);
    struct Step {
        const char* Row;
        int32_t Page; // the current page after it
    };
    const Step steps[] = {
        {"pdf.NextPage", 1}, {"pdf.LastPage", 5}, {"pdf.PreviousPage", 4}, {"pdf.FirstPage", 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Row);
        ASSERT_TRUE(RunCommand(s.Row, {v.get()}));
        EXPECT_EQ(pdf->PageIndex(), s.Page);
    }
    // On the first page: nothing before it.
    EXPECT_FALSE(enabled("pdf.FirstPage"));
    EXPECT_FALSE(enabled("pdf.PreviousPage"));
    EXPECT_FALSE(enabled("pdf.MovePageForward"));
    EXPECT_TRUE(enabled("pdf.MovePageBack"));
    EXPECT_TRUE(enabled("pdf.NextPage"));

    // A page moved back and deleted: the document has its pages in the new order.
    const std::string firstText = pdf->GetText(0, 20);
    ASSERT_TRUE(RunCommand("pdf.MovePageBack", {v.get()}));
    EXPECT_EQ(pdf->PageIndex(), 1) << "the moved page stays current";
    EXPECT_EQ(pdf->GetText(0, 20), firstText);
    pdf->SetPageIndex(0);
    EXPECT_NE(pdf->GetText(0, 20), firstText);
    ASSERT_TRUE(RunCommand("pdf.DeletePage", {v.get()}));
    EXPECT_EQ(pdf->PageCount(), 5);

    // The view turned a quarter each way, the all-pages layout toggled and checked.
    ASSERT_TRUE(RunCommand("pdf.RotateRight", {v.get()}));
    EXPECT_EQ(pdf->ViewRotation(), TRSPdfPageRotation::rspr90Clockwise);
    ASSERT_TRUE(RunCommand("pdf.RotateLeft", {v.get()}));
    ASSERT_TRUE(RunCommand("pdf.RotateLeft", {v.get()}));
    EXPECT_EQ(pdf->ViewRotation(), TRSPdfPageRotation::rspr270Clockwise);
    const TRSCommand& all = *Commands().Find("pdf.ShowAllPages");
    EXPECT_FALSE(CommandChecked(all, {v.get()}));
    ASSERT_TRUE(RunCommand(all, {v.get()}));
    EXPECT_TRUE(pdf->ShowAllPages());
    EXPECT_TRUE(CommandChecked(all, {pdf})) << "the viewer itself is a target too";

    // Copy needs a selection.
    EXPECT_FALSE(enabled("pdf.Copy"));
    ASSERT_TRUE(RunCommand("pdf.SelectAll", {v.get()}));
    EXPECT_TRUE(enabled("pdf.Copy"));
    // Clearing the selection leaves nothing to copy.
    ASSERT_TRUE(RunCommand("pdf.ClearSelection", {v.get()}));
    EXPECT_FALSE(enabled("pdf.Copy"));
    // Another target: nothing.
    TObject other;
    EXPECT_FALSE(CommandEnabled(*Commands().Find("pdf.NextPage"), {&other}));
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// Export writes the current page as a file of its own (pdfinfo: one page, its text that
// page's); import puts a chosen file's pages in at the current page; a cancelled dialog
// changes nothing.
TEST_F(PdfViewer, PagesAreExportedAndImportedThroughTheFileDialog) {
    RS_REQUIRE_TOOLS("pdfinfo");
    LoadFixture("gs_6pages.pdf");
    ASSERT_EQ(pdf->PageCount(), 6);
    const auto pageText = [&](int32_t Page) {
        pdf->SetPageIndex(Page);
        return pdf->GetText(0, 40);
    };
    const std::string second = pageText(1), third = pageText(2);
    ASSERT_NE(second, third);
    TempDir dir;
    const std::string out = dir.File("page.pdf");
    TScopedDialogs dlg;
    dlg->Cancel();
    EXPECT_FALSE(RunCommand("pdf.ExportPages", {v.get()}));
    EXPECT_FALSE(std::filesystem::exists(out));
    dlg->AcceptFile(out);
    ASSERT_TRUE(RunCommand("pdf.ExportPages", {v.get()}));
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkSave);
    std::string info;
    ASSERT_EQ(RunToolCapture({"pdfinfo", out}, info), 0);
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1) << info;

    dlg->Cancel();
    EXPECT_FALSE(RunCommand("pdf.ImportPages", {v.get()}));
    EXPECT_EQ(pdf->PageCount(), 6);
    dlg->AcceptFile(out);
    pdf->SetPageIndex(1);
    ASSERT_TRUE(RunCommand("pdf.ImportPages", {v.get()}));
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkOpen);
    ASSERT_EQ(pdf->PageCount(), 7);
    EXPECT_EQ(pageText(1), third) << "the imported page stands where the current one stood";
    EXPECT_EQ(pageText(2), second);
    EXPECT_EQ(pageText(3), third);
    EXPECT_EQ(dlg->Pending(), 0u);
}

} // namespace pdf_viewer_test

namespace pdf_viewer_test {

// The rows the ready-made PDF commands run: moving a page keeps it current; exactly one of
// the four rotations is checked while the viewer is on; the continuous layout gives a view
// without mouse modes text and region selection; import takes a page range and appends after
// the last page when asked; find needs a document.
TEST_F(PdfViewer, PageAndRotationRowsKeepTheirState) {
    const auto row = [](const char* Name) -> const TRSCommand& { return *Commands().Find(Name); };
    const char* rotations[] = {"pdf.RotateViewNormal", "pdf.RotateView90", "pdf.RotateView180",
                               "pdf.RotateView270"};
    EXPECT_FALSE(CommandEnabled(row("pdf.FindDialog"), {v.get()})) << "no document";
    // The switched-on viewer shows one rotation checked, with or without a document; the
    // viewer off none.
    for (const char* r : rotations)
        EXPECT_EQ(CommandChecked(row(r), {v.get()}), r == rotations[0]) << r << " without a document";
    pdf->SetEnabled(false);
    for (const char* r : rotations)
        EXPECT_FALSE(CommandChecked(row(r), {v.get()})) << r << " with the viewer off";
    pdf->SetEnabled(true);
    LoadFixture("gs_6pages.pdf");
    ASSERT_EQ(pdf->PageCount(), 6);
    std::vector<std::string> text;
    for (int32_t i = 0; i < 6; ++i) {
        pdf->SetPageIndex(i);
        text.push_back(pdf->GetText(0, 40));
    }
    const auto pageText = [&](int32_t Page) {
        const int32_t keep = pdf->PageIndex();
        pdf->SetPageIndex(Page);
        std::string s = pdf->GetText(0, 40);
        pdf->SetPageIndex(keep);
        return s;
    };

    pdf->SetPageIndex(1);
    ASSERT_TRUE(RunCommand("pdf.MovePageForward", {v.get()}));
    EXPECT_EQ(pdf->PageIndex(), 0);
    EXPECT_EQ(pageText(0), text[1]);
    EXPECT_EQ(pageText(1), text[0]);
    ASSERT_TRUE(RunCommand("pdf.MovePageBack", {v.get()}));
    EXPECT_EQ(pdf->PageIndex(), 1);
    EXPECT_EQ(pageText(1), text[1]);

    for (const char* r : rotations) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(RunCommand(r, {v.get()}));
        for (const char* o : rotations)
            EXPECT_EQ(CommandChecked(row(o), {v.get()}), o == r) << o;
    }
    EXPECT_EQ(pdf->ViewRotation(), TRSPdfPageRotation::rspr270Clockwise);

    v->SetMouseInteractGeneral(TRSMouseInteract{});
    ASSERT_TRUE(RunCommand("pdf.ShowAllPages", {v.get()}));
    EXPECT_TRUE(pdf->ShowAllPages());
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectText));
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectRgn));
    ASSERT_TRUE(RunCommand("pdf.ShowAllPages", {v.get()}));
    EXPECT_FALSE(pdf->ShowAllPages());

    // Pages 2 and 3 of a copy of the document: at the current page, then after the last.
    TempDir dir;
    const std::string copy = dir.File("copy.pdf");
    std::filesystem::copy_file(PdfFixture("gs_6pages.pdf"), copy);
    TRSCommandParamsOf<TRSPdfImportPagesParams> import;
    import.Record.FileName = copy;
    import.Record.PageRange = "2-3";
    pdf->SetPageIndex(4);
    ASSERT_TRUE(RunCommand("pdf.ImportPages", {v.get(), &import}));
    ASSERT_EQ(pdf->PageCount(), 8);
    EXPECT_EQ(pageText(4), text[1]);
    EXPECT_EQ(pageText(5), text[2]);
    EXPECT_EQ(pageText(6), text[4]);
    import.Record.AppendToEnd = true;
    ASSERT_TRUE(RunCommand("pdf.ImportPages", {v.get(), &import}));
    ASSERT_EQ(pdf->PageCount(), 10);
    EXPECT_EQ(pageText(8), text[1]);
    EXPECT_EQ(pageText(9), text[2]);
    EXPECT_EQ(pageText(7), text[5]);

    EXPECT_TRUE(CommandEnabled(row("pdf.FindDialog"), {v.get()}));
}

} // namespace pdf_viewer_test
