// The thumbnail view over a PDF viewer's document: one entry per page drawn at once or when
// first shown, the page captions, the pages closed again, the attached image view's viewer
// followed both ways; and entries inserted from a stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsmview.h"
#include "rspdfdocument.h"
#include "rspdfium.h"
#include "rspdfrender.h"
#include "rspdfviewer.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbuttons.h"

namespace rs::test::mview_pdf_test {

constexpr TRSInteractionTool kViewerKey{60};

// Six Letter pages reading "Page 0" ... "Page 5".
const std::string kSixPages = std::string(RS_TEST_DATA) + "/pdf/gs_6pages.pdf";

// The attached view follows at once rather than after the selection's pause.
struct TNoDelay {
    int32_t Was = GetGlobalSettings()->ProcessingDelayInterval();
    TNoDelay() { GetGlobalSettings()->SetProcessingDelayInterval(0); }
    ~TNoDelay() { GetGlobalSettings()->SetProcessingDelayInterval(Was); }
};

class MViewPdf : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        RegisterPdfViewerKind(kViewerKey);
        image = TopLeftView(300, 400);
        viewer = PdfViewerOf(*image, kViewerKey);
        ASSERT_NE(viewer, nullptr);
        viewer->SetEnabled(true);
        viewer->LoadFromFile(kSixPages);
        ASSERT_EQ(viewer->PageCount(), 6);
        view = OffscreenMView(420, 320);
    }
    void TearDown() override {
        view.reset();
        image.reset();
        UnregisterInteractionToolKind(kViewerKey);
    }
    // The viewer's own drawing of page Page.
    TRSBitmap ViewerPage(int32_t Page) {
        TRSBitmap b;
        TRSPdfRenderInfo info;
        RenderPdfViewerPage(&b, *viewer, Page, info);
        return b;
    }
    bool SameAsViewerPage(int32_t idx, int32_t Page) {
        TRSBitmap got, want = ViewerPage(Page);
        view->CopyToRSBitmap(idx, &got, true);
        if (got.Width() != want.Width() || got.Height() != want.Height() || got.Width() == 0)
            return false;
        for (int32_t y = 0; y < got.Height(); y += 7)
            for (int32_t x = 0; x < got.Width(); x += 7)
                if (!(got.GetPixels(x, y) == want.GetPixels(x, y)))
                    return false;
        return true;
    }
    std::unique_ptr<TRastrumView> image;
    TRSPdfViewerInteraction* viewer = nullptr;
    std::unique_ptr<TRastrumMView> view;
};

TEST_F(MViewPdf, ASourceThatIsNoPdfViewerIsRefusedAndChangesNothing) {
    view->AppendImage(4, 4, TRSPixelFormat::rs24RGB);
    for (TObject* source : std::vector<TObject*>{nullptr, image.get()}) {
        try {
            view->AssignPDFDocument(source, true, true, TRSMTextPos::rsmtpBottom, false);
            ADD_FAILURE() << "no error";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Invalid source");
        }
        EXPECT_EQ(view->ImageCount(), 1);
    }
}

TEST_F(MViewPdf, PagesDrawnAtOnceWithTheirCaptionsAndTheViewersPageCurrent) {
    viewer->SetPageIndex(2);
    view->AppendImage(4, 4, TRSPixelFormat::rs24RGB);
    view->AssignPDFDocument(viewer, true, false, TRSMTextPos::rsmtpTop, false);
    ASSERT_EQ(view->ImageCount(), 7); // appended after what was there
    // Only the viewer's own page stays open in the document.
    for (int32_t p = 0; p < 6; ++p)
        EXPECT_EQ(viewer->Document()->IsPageLoaded(p), p == 2) << p;
    for (int32_t p = 0; p < 6; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(view->GetImageTopText(1 + p), "Page " + std::to_string(p + 1));
        EXPECT_EQ(view->GetImageBottomText(1 + p), "");
        EXPECT_TRUE(SameAsViewerPage(1 + p, p));
    }
    EXPECT_EQ(view->SelectedImage(), 1 + 2);

    // Cleared first, the captions on the bottom line; without highlighting the last page
    // appended is current, as after any append.
    view->AssignPDFDocument(viewer, false, true, TRSMTextPos::rsmtpBottom, false);
    ASSERT_EQ(view->ImageCount(), 6);
    EXPECT_EQ(view->GetImageBottomText(5), "Page 6");
    EXPECT_EQ(view->SelectedImage(), 5);
}

TEST_F(MViewPdf, OnDemandPagesAreDrawnWhenShownFromTheAttachedViewsViewer) {
    view->AssignPDFDocument(viewer, false, true, TRSMTextPos::rsmtpBottom, true);
    ASSERT_EQ(view->ImageCount(), 6);
    for (int32_t p = 0; p < 6; ++p) {
        EXPECT_EQ(view->GetImageFileName(p), "CURR~PDF::" + std::to_string(p));
        EXPECT_EQ(view->ImageInfo(p)->image, nullptr) << p; // nothing drawn yet
    }
    // With the image view attached (which takes its document again as the same pages) the
    // first screen is drawn by its viewer.
    view->SetAttachedRastrumView(image.get());
    ASSERT_EQ(view->ImageCount(), 6);
    TBitmap out(420, 320);
    view->PaintTo(out);
    ASSERT_NE(view->ImageInfo(0)->image, nullptr);
    EXPECT_TRUE(SameAsViewerPage(0, 0));
    EXPECT_TRUE(SameAsViewerPage(3, 3));

    // A page the viewer cannot draw leaves its entry as it was.
    const void* before = view->ImageInfo(5)->image;
    EXPECT_FALSE(view->LoadPdfPageImage(5, 40));
    EXPECT_EQ(view->ImageInfo(5)->image, before);
    // Without a viewer switched on nothing is drawn from it.
    viewer->SetEnabled(false);
    EXPECT_FALSE(view->LoadPdfPageImage(4, 4));
}

TEST_F(MViewPdf, TheAttachedViewerAndTheSelectionFollowEachOther) {
    TNoDelay noDelay;
    viewer->SetPageIndex(1);
    view->SetAttachedRastrumView(image.get());
    ASSERT_EQ(view->ImageCount(), 6);
    EXPECT_EQ(view->GetImageBottomText(0), "Page 1");
    EXPECT_EQ(view->SelectedImage(), 1);
    EXPECT_EQ(viewer->PageIndex(), 1);

    // The viewer turns the page: its thumbnail becomes current.
    viewer->SetPageIndex(4);
    EXPECT_EQ(view->SelectedImage(), 4);
    // A thumbnail made current turns the viewer's page.
    view->SetSelectedImage(3);
    ProcessGuiEvents(20);
    EXPECT_EQ(viewer->PageIndex(), 3);

    // A new document in the viewer replaces the pages.
    viewer->LoadFromFile(std::string(RS_TEST_DATA) + "/pdf/gs_3pages.pdf");
    EXPECT_EQ(view->ImageCount(), 3);
    EXPECT_EQ(view->GetImageFileName(2), "CURR~PDF::2");
}

// While the attached view shows the document its previous and next buttons step the
// thumbnails, and the viewer's page follows.
TEST_F(MViewPdf, TheAttachedViewsButtonsTurnThePagesAndTheThumbnailsFollow) {
    TNoDelay noDelay;
    RegisterButtonTool();
    view->SetAttachedRastrumView(image.get());
    ASSERT_EQ(view->ImageCount(), 6);
    ASSERT_NE(ButtonParams(*image), nullptr);
    const int32_t first = viewer->PageIndex();
    ButtonParams(*image)->ClickButton(TRSVButton::rsbtNext, TMouseButton::mbLeft, {});
    EXPECT_EQ(viewer->PageIndex(), first + 1);
    EXPECT_EQ(view->SelectedImage(), first + 1);
    ButtonParams(*image)->ClickButton(TRSVButton::rsbtNext, TMouseButton::mbLeft,
                                      TShiftState{TShiftStateItem::ssShift});
    EXPECT_EQ(viewer->PageIndex(), 5);
    EXPECT_EQ(view->SelectedImage(), 5);
}

TEST_F(MViewPdf, InsertingFromAStreamReadsTheImageOrLeavesThePlaceholder) {
    TRSBitmap green(30, 20, TRSPixelFormat::rs24RGB);
    green.Fill(static_cast<double>(TColor(0x00C800)));
    TMemoryStream png;
    {
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&green);
        io.SaveToStream(png, 3 /* PNG */);
        io.SetAttachedRSBitmap(nullptr);
    }
    view->AppendImage(4, 4, TRSPixelFormat::rs24RGB);
    int added = 0;
    view->OnImageAdded = [&](TObject*, int32_t) { ++added; };

    png.SetPosition(0);
    view->InsertImage(0, png);
    ASSERT_EQ(view->ImageCount(), 2);
    EXPECT_EQ(view->GetImageWidth(0), 30);
    EXPECT_EQ(view->GetImageHeight(0), 20);
    TRSBitmap got;
    view->CopyToRSBitmap(0, &got, true);
    EXPECT_EQ(got.GetPixels(15, 10), green.GetPixels(15, 10));
    EXPECT_EQ(view->GetImageFileName(0), "");
    EXPECT_EQ(view->SelectedImage(), 0);

    // Bytes that are no image: the entry stays, with the placeholder picture.
    TMemoryStream junk;
    const char bytes[] = "not an image at all";
    junk.WriteBuffer(bytes, sizeof bytes);
    junk.SetPosition(0);
    EXPECT_EQ(view->AppendImage(junk), 2);
    ASSERT_EQ(view->ImageCount(), 3);
    EXPECT_GT(view->GetImageWidth(2), 0);
    EXPECT_EQ(view->SelectedImage(), 2);
    EXPECT_EQ(added, 2);
}

} // namespace rs::test::mview_pdf_test
