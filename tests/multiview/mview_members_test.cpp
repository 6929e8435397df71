// Members of the thumbnail view that programs call or assign directly: the option
// properties, the frame pictures behind the cells, the hooks that change a thumbnail's
// picture, draw and answer the thumbnail buttons and follow a paint pass, the frame readers
// of multi-frame files, the progress of loads made now, the entries' file facts, the text
// fonts' change handling and the painting onto a canvas.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codecs_started.h"
#include "datetime.h"
#include "file_util.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rastrumio.h"
#include "rsmfilling.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"

namespace rs::test::mview_members_test {

bool Same(InkRgb P, uint8_t R, uint8_t G, uint8_t B) {
    return P.r == R && P.g == G && P.b == B;
}

// Pixels that differ between A and B (of A's size), every Step-th row and column.
int32_t Differing(const TBitmap& A, const TBitmap& B, int32_t Step) {
    int32_t n = 0;
    for (int32_t y = 0; y < A.Height(); y += Step)
        for (int32_t x = 0; x < A.Width(); x += Step) {
            const InkRgb a = InkPixel(A, x, y), b = InkPixel(B, x, y);
            n += !Same(a, b.r, b.g, b.b);
        }
    return n;
}

// A white 420 x 320 view without texts and borders.
std::unique_ptr<TRastrumMView> View() {
    auto v = OffscreenMView(420, 320);
    v->SetBackground(clWhite);
    v->SetShowText(false);
    v->SetThumbnailsBorderWidth(0);
    return v;
}

int32_t Append(TRastrumMView& V, int32_t W, int32_t H, uint32_t Color) {
    TRSBitmap b(W, H, TRSPixelFormat::rs24RGB);
    b.Fill(static_cast<double>(Color));
    return V.AppendImage(&b);
}

std::unique_ptr<TBitmap> Paint(TRastrumMView& V) {
    auto out = std::make_unique<TBitmap>(420, 320);
    V.PaintTo(*out);
    return out;
}

std::unique_ptr<TBitmap> Solid(int32_t W, int32_t H, TColor C) {
    auto b = std::make_unique<TBitmap>(W, H);
    b->Canvas()->Brush().SetStyle(TBrushStyle::bsSolid);
    b->Canvas()->Brush().SetColor(C);
    b->Canvas()->FillRect(TRect{0, 0, W, H});
    return b;
}

TEST(MViewMembers, OptionPropertiesAreNegationsOfTheirOptions) {
    using O = TRSMultiSelectionOption;
    struct Case {
        const char* name;
        O option;
        bool (TRSCustomMView::*get)() const;
        void (TRSCustomMView::*set)(bool);
    };
    const Case cases[] = {
        {"MultiSelectedImagesAutoSort", O::rsmoDontSortMultiSelection,
         &TRSCustomMView::MultiSelectedImagesAutoSort, &TRSCustomMView::SetMultiSelectedImagesAutoSort},
        {"TrackMouseSelection", O::rsmoHideSelectionRect, &TRSCustomMView::TrackMouseSelection,
         &TRSCustomMView::SetTrackMouseSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = View();
        v->SetMultiSelectionOptions({O::rsmoRegion});
        EXPECT_TRUE(((*v).*c.get)());
        ((*v).*c.set)(false);
        EXPECT_TRUE(v->MultiSelectionOptions().Contains(c.option));
        EXPECT_TRUE(v->MultiSelectionOptions().Contains(O::rsmoRegion)); // the others stay
        ((*v).*c.set)(true);
        EXPECT_FALSE(v->MultiSelectionOptions().Contains(c.option));
        // And the other way: the option set read through the property.
        v->SetMultiSelectionOptions({c.option});
        EXPECT_FALSE(((*v).*c.get)());
    }
    // The unsorted list keeps the order of selecting.
    auto v = View();
    for (int i = 0; i < 4; ++i)
        Append(*v, 8, 8, 0);
    v->SetEnableMultiSelect(true);
    v->SetMultiSelectedImagesAutoSort(false);
    v->SetMultiSelecting(true);
    for (int32_t i : {3, 0, 2})
        v->AddToSelection(i);
    EXPECT_EQ(v->MultiSelectedImagesList(), (std::vector<int32_t>{3, 0, 2}));
    v->SetMultiSelectedImagesAutoSort(true);
    EXPECT_EQ(v->MultiSelectedImagesList(), (std::vector<int32_t>{0, 2, 3}));
}

TEST(MViewMembers, SameFieldUnderTwoNames) {
    auto v = View();
    v->SetSelectionAntialiased(false);
    EXPECT_FALSE(v->ThumbnailsBorderCurved());
    v->SetThumbnailsBorderCurved(true);
    EXPECT_TRUE(v->SelectionAntialiased());
    v->SetDefaultTextBackgroundStyle(TBrushStyle::bsSolid);
    EXPECT_EQ(v->TextBackgroundStyle(), TBrushStyle::bsSolid);
    v->SetHorzBorder(11);
    EXPECT_EQ(v->HorizBorder(), 11);
    v->TopTextFont().SetSize(17);
    EXPECT_EQ(v->DefaultTopTextFont().Size(), 17);
    EXPECT_EQ(v->AppendImage2(30, 20, TRSPixelFormat::rs24RGB), 0);
    EXPECT_EQ(v->GetImageWidth(0), 30);
}

// Frame pictures: the one for the cell's state is stretched over the cell, and the cell's
// content moves into the frame's rectangle.
TEST(MViewMembers, ThumbnailFrameDrawnBehindTheCell) {
    auto v = View();
    v->SetThumbnailsBackground(clNone);
    v->SetFillThumbnail(false);
    v->SetEnableResamplingOnMinor(false);
    Append(*v, 40, 40, 0x0000FF); // red, centred in its cell
    Append(*v, 40, 40, 0x0000FF);
    v->SetSelectedImage(1);
    const TPoint cell = v->ThumbSizeInfo(TRSThumbSizeType::itsCell);
    const auto green = Solid(20, 20, ToColor(0x00FF00));
    const auto magenta = Solid(20, 20, ToColor(0xFF00FF));
    // One picture alone draws no frame.
    v->SetThumbnailFrame(green.get());
    v->SetThumbnailFrameRect(TRect{12, 12, cell.X - 12, cell.Y - 12});
    EXPECT_TRUE(Same(InkPixel(*Paint(*v), v->GetImageX(0) + 2, v->GetImageY(0) + 2), 255, 255, 255));
    v->SetThumbnailFrameSelected(magenta.get());
    ASSERT_NE(v->ThumbnailFrameSelected(), nullptr);
    const auto out = Paint(*v);
    for (int32_t i : {0, 1}) {
        SCOPED_TRACE(i);
        const int32_t X = v->GetImageX(i), Y = v->GetImageY(i);
        // The frame's margin shows the frame of the cell's state.
        const InkRgb frame = InkPixel(*out, X + 3, Y + 3);
        EXPECT_TRUE(i == 0 ? Same(frame, 0, 255, 0) : Same(frame, 255, 0, 255));
        EXPECT_TRUE(Same(InkPixel(*out, X + cell.X - 4, Y + cell.Y - 4), frame.r, frame.g, frame.b));
        // The image is drawn inside the frame's rectangle.
        EXPECT_TRUE(Same(InkPixel(*out, X + cell.X / 2, Y + cell.Y / 2), 255, 0, 0));
    }
    // Removing one picture takes the frames away.
    v->SetThumbnailFrame(nullptr);
    EXPECT_TRUE(Same(InkPixel(*Paint(*v), v->GetImageX(0) + 3, v->GetImageY(0) + 3), 255, 255, 255));
}

// OnImageOut gets the picture a thumbnail is about to be made from; a changed picture is
// fitted again by its new size.
TEST(MViewMembers, OnImageOutChangesThePictureBeforeItIsFitted) {
    auto v = View();
    v->SetThumbnailsBackground(clNone);
    v->SetFillThumbnail(false);
    Append(*v, 200, 100, 0x0000FF); // red, wide
    std::vector<int32_t> seen;
    v->OnImageOut = [&](TObject*, int32_t idx, TRSBitmap* Out) {
        seen.push_back(idx);
        ASSERT_NE(Out, nullptr);
        EXPECT_EQ(Out->Width(), 200);
        Out->Allocate(50, 100, TRSPixelFormat::rs24RGB); // tall now
        Out->Fill(static_cast<double>(0xFF0000));        // blue
    };
    const auto out = Paint(*v);
    EXPECT_EQ(seen, std::vector<int32_t>{0});
    // Blue, 1 : 2 fitted into the image area: as high as the area, half as wide.
    const TRect blue = InkBox(*out, [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; });
    const int32_t areaH = v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y;
    EXPECT_GE(blue.Bottom - blue.Top, areaH - 4);
    EXPECT_NEAR(blue.Right - blue.Left, (blue.Bottom - blue.Top) / 2, 1);
    EXPECT_EQ(InkBox(*out, [](InkRgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }).Right, 0);
    // The stored image is the application's no more than before.
    EXPECT_EQ(v->GetImageWidth(0), 200);
    // An emptied picture draws no thumbnail.
    v->OnImageOut = [](TObject*, int32_t, TRSBitmap* Out) { Out->Allocate(0, 0, TRSPixelFormat::rs24RGB); };
    v->SetThumbHeight(90); // new cells: the display copies are made again
    const auto none = Paint(*v);
    EXPECT_EQ(InkBox(*none, [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; }).Right, 0);
}

// The two handlers the buttons were added with can be replaced: OnGetButton decides what a
// button shows (nothing when it leaves the bitmap untouched), OnButtonClick what a click on
// it does.
TEST(MViewMembers, ThumbnailButtonHandlersReplaceable) {
    auto v = OffscreenMView(4 * 108 + 10, 330);
    v->SetBackground(clWhite);
    v->SetShowText(false);
    for (int i = 0; i < 4; ++i)
        Append(*v, 60, 60, 0xFFFFFF);
    std::vector<std::string> calls;
    v->AddThumbButtons(
        1, 16, 16, [&](TObject*, int32_t, int32_t, TRSBitmap*) {},
        [&](TObject*, int32_t t, int32_t b) { calls.push_back("old " + std::to_string(t * 10 + b)); });
    ASSERT_EQ(v->ButtonCount(), 1);
    v->Show();
    ProcessGuiEvents(20);
    v->Deselect();
    const TPoint cell = v->ThumbSizeInfo(TRSThumbSizeType::itsCell);
    const TRect c2{v->GetImageX(2), v->GetImageY(2), v->GetImageX(2) + cell.X, v->GetImageY(2) + cell.Y};
    const TRect r = v->ButtonRect(0, c2, true);
    const TPoint mid{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    // The handler left the bitmap untouched: nothing is drawn there.
    EXPECT_TRUE(Same(InkPixel(*Paint(*v), mid.X, mid.Y), 255, 255, 255));
    v->OnGetButton = [](TObject*, int32_t Thumb, int32_t, TRSBitmap* B) {
        B->Fill(static_cast<double>(Thumb == 2 ? 0x00FF00 : 0x000000));
        B->SetModified(true);
    };
    EXPECT_TRUE(Same(InkPixel(*Paint(*v), mid.X, mid.Y), 0, 255, 0));
    v->OnButtonClick = [&](TObject*, int32_t t, int32_t b) {
        calls.push_back("new " + std::to_string(t * 10 + b));
    };
    v->SendMouseDown(TMouseButton::mbLeft, mid);
    v->SendMouseUp(TMouseButton::mbLeft, mid, {TShiftStateItem::ssLeft});
    EXPECT_EQ(calls, std::vector<std::string>{"new 20"});
    EXPECT_EQ(v->SelectedImage(), -1); // the click went to the button, not the cell
}

TEST(MViewMembers, DrawProgressForEveryEntryOfAPass) {
    auto v = View();
    for (int i = 0; i < 5; ++i)
        Append(*v, 20, 20, 0x808080);
    std::vector<std::pair<int32_t, int32_t>> got;
    v->OnDrawProgress = [&](TObject*, int32_t per, int32_t idx) { got.emplace_back(per, idx); };
    Paint(*v);
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{
                       {0, 0}, {20, 1}, {40, 2}, {60, 3}, {80, 4}, {100, 0}}));
    // Three entries: Trunc(k / 3 x 100).
    v->DeleteImage(4);
    v->DeleteImage(3);
    got.clear();
    Paint(*v);
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {33, 1}, {66, 2}, {100, 0}}));
    // A pass over one entry (a single frame shown) reports nothing.
    got.clear();
    v->SetDisplayMode(TRSMDisplayMode::mdSingle);
    Paint(*v);
    EXPECT_TRUE(got.empty());
}

// PaintToCanvas paints what PaintTo paints; nothing while painting is locked.
TEST(MViewMembers, PaintToCanvasShowsTheBackBuffer) {
    auto v = View();
    Append(*v, 100, 60, 0x0000FF);
    Append(*v, 60, 100, 0xFF0000);
    const auto ref = Paint(*v);
    TBitmap target(420, 320);
    v->PaintToCanvas(*target.Canvas(), TRect{0, 0, 420, 320});
    EXPECT_EQ(Differing(*ref, target, 3), 0);
    const auto untouched = Solid(420, 320, ToColor(0x00FF00));
    v->LockPaint();
    v->PaintToCanvas(*untouched->Canvas(), TRect{0, 0, 420, 320});
    v->NPUnlockPaint();
    EXPECT_TRUE(Same(InkPixel(*untouched, 50, 50), 0, 255, 0));
}

class MViewMembersCodecs : public CodecsStarted {};

// The type of an entry asks the readers registered with the codecs.
TEST_F(MViewMembersCodecs, FileFactsOfEntries) {
    TempDir tmp;
    const std::string png = tmp.File("a.png"), other = tmp.File("notes.xyz"), link = tmp.File("l.png");
    WriteAll(png, std::string(1234, 'x'));
    WriteAll(other, "abc");
    ASSERT_EQ(::symlink(png.c_str(), link.c_str()), 0);
    auto v = View();
    for (const std::string& n : {png, other, link, tmp.Path()})
        v->AppendImage(n, true, false);
    v->ImageInfo(3)->SourceType = TRSSourceType::rsstFolderIcon;
    EXPECT_EQ(v->GetImageType(0), TRSFolderImageType::rsftSupportedImage);
    EXPECT_EQ(v->GetImageType(1), TRSFolderImageType::rsftFile);
    EXPECT_EQ(v->GetImageType(3), TRSFolderImageType::rsftFolder);
    EXPECT_EQ(v->GetImageType(99), TRSFolderImageType::rsftSupportedImage);
    EXPECT_EQ(v->GetImageFileNameResolved(2, false), link);
    EXPECT_EQ(v->GetImageFileNameResolved(2, true), png);
    // Size and dates against stat's.
    int64_t size = 0;
    TDateTime created = 0, edited = 0;
    ASSERT_TRUE(GetFileSizeAndDates(png, size, created, edited));
    struct stat st {};
    ASSERT_EQ(::stat(png.c_str(), &st), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_DOUBLE_EQ(edited, FileTimeToLocalDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    EXPECT_GT(created, 0);
    size = 7;
    EXPECT_FALSE(GetFileSizeAndDates(tmp.File("gone.png"), size, created, edited));
    EXPECT_EQ(size, 7); // untouched
    // A stored date wins over the file's.
    v->SetImageCreateDate(0, 40000.5);
    v->SetImageEditDate(0, 40001.25);
    EXPECT_DOUBLE_EQ(v->GetImageCreateDate(0), 40000.5);
    EXPECT_DOUBLE_EQ(v->GetImageEditDate(0), 40001.25);
    v->SetImageEditDate(50, 1); // outside: ignored
}

TEST(MViewMembers, TextFontChangesMeasureTheLineAgain) {
    auto v = View();
    v->SetShowText(true);
    v->SetParentFont(true);
    EXPECT_EQ(v->BottomTextHeight(), 0);
    // No text on the line: a font change leaves it without room.
    v->BottomTextFont().SetSize(20);
    EXPECT_FALSE(v->ParentFont());
    EXPECT_EQ(v->BottomTextHeight(), 0);
    v->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtFilename);
    const int32_t small = v->LayoutParams().BottomTextHeight;
    v->BottomTextFont().SetSize(40);
    const int32_t large = v->LayoutParams().BottomTextHeight;
    EXPECT_GT(large, small);
    EXPECT_EQ(large, v->MeasureTextLine(v->BottomTextFont()));
    v->UpdateBottomTextHeight(false);
    EXPECT_EQ(v->LayoutParams().BottomTextHeight, 0);
    v->UpdateTopTextHeight(true);
    EXPECT_EQ(v->LayoutParams().TopTextHeight, v->MeasureTextLine(v->TopTextFont()));
    // The gaps follow the lines.
    EXPECT_GE(v->GetThumbGaps().Top, v->LayoutParams().TopTextHeight);
}

// Frame entries of one file share one reader, opened once and freed by Clear; each frame's
// delay is the file's (identify -format %T gives 1 and 10000 hundredths for anim-gr.gif).
TEST_F(MViewMembersCodecs, FrameEntriesShareTheirFilesReader) {
    const std::string gif = std::string(RS_TEST_DATA) + "/gif/anim-gr.gif";
    auto v = View();
    v->SetThreadPoolSize(0);
    v->LoadFromFileOnDemand(gif);
    ASSERT_EQ(v->ImageCount(), 2);
    EXPECT_EQ(v->OnDemandIOCount(), 0);
    Paint(*v);
    ASSERT_NE(v->ImageInfo(0)->image, nullptr);
    ASSERT_NE(v->ImageInfo(1)->image, nullptr);
    EXPECT_EQ(v->OnDemandIOCount(), 1);
    EXPECT_EQ(v->GetImageWidth(1), 100);
    EXPECT_DOUBLE_EQ(v->ImageInfo(0)->DTime, 10);
    EXPECT_DOUBLE_EQ(v->ImageInfo(1)->DTime, 100000);
    int32_t frame = -1;
    TRastrumIO& a = v->GetOnDemandIO(gif + "::1", frame);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(&a, &v->GetOnDemandIO(gif + "::0", frame));
    EXPECT_EQ(v->OnDemandIOCount(), 1);
    // A reader the view did not hand out reads nothing.
    TRastrumIO stranger(nullptr);
    int32_t delay = -1;
    EXPECT_FALSE(v->LoadOnDemandFrame(stranger, 0, delay));
    EXPECT_EQ(delay, 0);
    v->Clear();
    EXPECT_EQ(v->OnDemandIOCount(), 0);
}

// A load made now reports its progress through OnIOProgress, and only then its end through
// OnFinishWork.
TEST_F(MViewMembersCodecs, LoadsMadeNowReportTheirProgress) {
    TempDir tmp;
    const std::string file = tmp.File("p.png");
    {
        TRSBitmap b(64, 48, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x00FF00));
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&b);
        io.SaveToFile(file, 0);
        ASSERT_FALSE(io.Aborting());
        io.SetAttachedRSBitmap(nullptr);
    }
    auto v = View();
    v->SetThreadPoolSize(0);
    v->AppendImage(file, true, false);
    int32_t finished = 0;
    v->OnFinishWork = [&](TObject*) { ++finished; };
    ASSERT_TRUE(v->ObtainImageNow(0));
    EXPECT_EQ(finished, 0);
    v->ReloadImage(0);
    std::vector<int32_t> per;
    v->OnIOProgress = [&](TObject*, int32_t p) { per.push_back(p); };
    ASSERT_TRUE(v->ObtainImageNow(0));
    ASSERT_FALSE(per.empty());
    EXPECT_EQ(per.back(), 100);
    EXPECT_EQ(finished, 1);
}

TEST(MViewMembers, FolderViewDefaults) {
    auto v = View();
    v->ApplyFolderViewDefaults();
    EXPECT_EQ(v->StoreType(), TRSStoreType::rstFastThumb);
    EXPECT_EQ(v->LookAhead(), 20);
    EXPECT_EQ(v->ThumbWidth(), 130);
    EXPECT_EQ(v->ThumbHeight(), 130);
    EXPECT_EQ(v->DefaultBottomText(), TRSRastrumMViewDefaultText::rsdtFilename);
    EXPECT_EQ(v->HorizBorder(), 8);
    EXPECT_EQ(v->TextMargin(), 4);
    EXPECT_EQ(v->UpperGap(), 6);
    EXPECT_TRUE(v->MultiSelectionOptions().Contains(TRSMultiSelectionOption::rsmoSelectOnRightClick));
    EXPECT_TRUE(v->ThumbnailOptionsEx().Contains(TRSMThumbnailOptionEx::rstxShowPreviewWhileDragging));
    EXPECT_GT(v->LayoutParams().BottomTextHeight, 0);
}

// A derived view that takes over pinches: DoRastrumGesture is where the view asks.
class PinchKeeper : public TRastrumMView {
  public:
    using TRastrumMView::TRastrumMView;
    std::vector<uint32_t> seen;
    void DoRastrumGesture(const TGestureInfo& Info, bool& Handled) override {
        seen.push_back(Info.ID);
        Handled = Info.ID == kGestureIdZoom;
        if (!Handled)
            TRastrumMView::DoRastrumGesture(Info, Handled);
    }
};

TGestureInfo Pinch(uint32_t Flags, uint64_t Distance) {
    return GestureStep(kGestureIdZoom, Flags, Distance);
}

TEST(MViewMembers, DoRastrumGestureDecidesWhoHandlesAGesture) {
    auto v = TRastrumMView::Create<PinchKeeper>();
    v->SetPaintWhenOffScreen(true);
    v->SetBounds(0, 0, 420, 320);
    v->Gestures().Zoom().SetEnabled(true);
    int32_t raised = 0;
    v->OnRastrumGesture = [&](TObject*, TRSGestureFlags, TRSGestureID, TPoint, int32_t, int32_t, int32_t,
                              int32_t, bool&) { ++raised; };
    EXPECT_TRUE(v->GestureMessage(Pinch(kGestureFlagBegin, 100)));
    EXPECT_TRUE(v->GestureMessage(Pinch(0, 300)));
    EXPECT_EQ(v->Zoom(), 100); // the derived view kept the pinch
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(v->seen.size(), 2u);
    // The plain view raises the event and, unhandled, zooms.
    auto plain = OffscreenMView(420, 320);
    plain->Gestures().Zoom().SetEnabled(true);
    plain->OnRastrumGesture = v->OnRastrumGesture;
    plain->GestureMessage(Pinch(kGestureFlagBegin, 100));
    plain->GestureMessage(Pinch(0, 300));
    EXPECT_EQ(raised, 2);
    EXPECT_GT(plain->Zoom(), 100);
}

TEST(MViewMembers, DefaultCheckImagesOfTheStyle) {
    auto v = View();
    const auto on = v->CreateDefaultCheckImage(true), off = v->CreateDefaultCheckImage(false);
    ASSERT_GT(on->Width(), 4);
    EXPECT_EQ(on->Width(), off->Width());
    EXPECT_EQ(on->Height(), off->Height());
    EXPECT_GT(Differing(*on, *off, 1), 0); // the tick
}

} // namespace rs::test::mview_members_test
