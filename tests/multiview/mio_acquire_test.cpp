// Acquisition into a thumbnail view through a fake source: pages go in front of the selected
// image in their order, or at the end; a handler that takes an image keeps it out; without a
// source the component answers false with Aborting set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "../acquire/sane_test_util.h"
#include "file_util.h"
#include "mview_test_util.h"
#include "portabledevices.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsacquireparams.h"
#include "rscodecs_register.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "threads.h"
#include "tool_runner.h"

namespace rs {
namespace mio_acquire_test {

// A source that delivers one page per width in Widths (each Widths[k] x 8), at 150 x 300 dpi.
TRastrumMIO::TRSMIOAcquireSource FakeSource(std::vector<int32_t> Widths) {
    return [Widths](const TRastrumMIO::TRSMIOImageCallBack& OnGetImage, const TRSProgressEvent&, bool) {
        for (int32_t W : Widths) {
            TRSBitmap Page(W, 8, TRSPixelFormat::rs24RGB);
            TObject* Params = nullptr;
            OnGetImage(&Page, Params, 150, 300);
            EXPECT_TRUE(Params == nullptr || dynamic_cast<TIOParams*>(Params) != nullptr);
        }
        return true;
    };
}

std::vector<int32_t> Widths(TRastrumMView& V) {
    std::vector<int32_t> Out;
    for (int32_t I = 0; I < V.ImageCount(); ++I)
        Out.push_back(V.GetImageWidth(I));
    return Out;
}

std::unique_ptr<TRastrumMView> FourImages() {
    auto V = test::OffscreenMView(400, 300);
    for (int32_t W : {1, 2, 3, 4})
        V->AppendImage(W, 4, TRSPixelFormat::rs24RGB);
    return V;
}

TEST(MIOAcquire, PagesGoInFrontOfTheSelectedImageInOrder) {
    auto V = FourImages();
    V->SetSelectedImage(2);
    V->MIO().SetAcquireSource(FakeSource({10, 11, 12}));
    std::vector<int32_t> After;
    V->MIO().OnAfterAcquireBitmap = [&](TObject*, int32_t Idx) { After.push_back(Idx); };
    ASSERT_TRUE(V->MIO().Acquire(false));
    EXPECT_EQ(Widths(*V), (std::vector<int32_t>{1, 2, 10, 11, 12, 3, 4}));
    EXPECT_EQ(After, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(V->MIO().GetParams(3)->DpiX(), 150);
    EXPECT_EQ(V->MIO().GetParams(3)->DpiY(), 300);
    // Appending, and with nothing selected.
    ASSERT_TRUE(V->MIO().Acquire(true));
    EXPECT_EQ(Widths(*V).back(), 12);
    EXPECT_EQ(V->ImageCount(), 10);
    V->Deselect();
    V->MIO().SetAcquireSource(FakeSource({20}));
    ASSERT_TRUE(V->MIO().Acquire(false));
    EXPECT_EQ(Widths(*V).back(), 20);
}

TEST(MIOAcquire, AHandlerThatTakesTheImageKeepsTheTarget) {
    auto V = FourImages();
    V->MIO().SetAcquireSource(FakeSource({10, 11}));
    int Seen = 0;
    V->MIO().OnAcquireBitmap = [&](TObject*, TRSBitmap* B, int32_t DpiX, int32_t, bool& Handled) {
        ++Seen;
        EXPECT_EQ(DpiX, 150);
        Handled = B->Width() == 10;
    };
    ASSERT_TRUE(V->MIO().Acquire(true));
    EXPECT_EQ(Seen, 2);
    EXPECT_EQ(Widths(*V), (std::vector<int32_t>{1, 2, 3, 4, 11}));
}

TEST(MIOAcquire, WithoutASourceFalseAndAborting) {
    test::ConfigFolder(); // the scanner library sees the test scanners alone
    auto V = FourImages();
    // The device interface, which has no source here: nothing to acquire from.
    V->MIO().AcquireParams().RS_SetSelectedSourceApi(TRSAcquireApi::rsaWIA);
    EXPECT_FALSE(V->MIO().Acquire(true));
    EXPECT_TRUE(V->MIO().Aborting());
    EXPECT_EQ(V->ImageCount(), 4);
    // A source that raises: false, the images kept.
    V->MIO().SetAcquireSource([](const TRastrumMIO::TRSMIOImageCallBack&, const TRSProgressEvent&,
                                 bool) -> bool { throw std::runtime_error("device gone"); });
    EXPECT_FALSE(V->MIO().Acquire(true));
    EXPECT_EQ(V->ImageCount(), 4);
}

// The component's own front end: the pictures of a camera folder chosen there go into the view
// at the end, in their order.
TEST(MIOAcquire, TheFrontEndsSourceFillsTheView) {
    test::ConfigFolder(); // the scanner library sees the test scanners alone
    RegisterCodecsUnits();
    RegisterRastrumIOForBitmaps();
    TRSStaticUnitsScope started;
    test::TempDir dir;
    const std::string folder = dir.File("vol/CARD/DCIM/100TEST");
    std::filesystem::create_directories(folder);
    for (int32_t W : {5, 6}) {
        TRSBitmap b(W, 3, TRSPixelFormat::rs24RGB);
        ASSERT_TRUE(b.Write(folder + "/p" + std::to_string(W) + ".png", -1, nullptr));
    }
    TRSDcimAcquire dcim(nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{
                                     MakeVolumeDeviceBackend({dir.File("vol")})});
    auto V = FourImages();
    TRSAcquireParams& front = V->MIO().AcquireParams();
    EXPECT_EQ(&front, &V->MIO().AcquireParams());
    front.SetAttachedDCIMParams(&dcim);
    ASSERT_TRUE(front.SetSource(TRSAcquireApi::rsaDCIM, 0));
    ASSERT_TRUE(V->MIO().Acquire(true));
    EXPECT_EQ(Widths(*V), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    front.SetAttachedDCIMParams(&V->MIO().DCIMParams());
}

// The scanner library's virtual test scanner through the component's own front end: its
// feeder's pages go in front of the selected image; three taken, then the batch is stopped.
TEST(MIOAcquire, FeederPagesOfTheTestScanner) {
    RS_REQUIRE_TOOLS("scanimage");
    test::ConfigFolder();
    std::string Listed;
    ASSERT_EQ(test::RunScanimage({"-L"}, "", "", &Listed), 0);
    EXPECT_NE(Listed.find("device `test:0'"), std::string::npos) << Listed;
    auto V = FourImages();
    V->SelectImage(2);
    TRastrumMIO& M = V->MIO();
    ASSERT_TRUE(M.SetAcquireSource(TRSAcquireApi::rsaTwain, 0));
    EXPECT_EQ(M.SelectedAcquireSource().Location, 0);
    M.AcquireParams().SetFeederEnabled(true);
    M.AcquireParams().SetXResolution(10);
    M.AcquireParams().SetYResolution(10);
    std::vector<int32_t> Stored;
    M.OnAfterAcquireBitmap = [&](TObject*, int32_t Idx) {
        Stored.push_back(Idx);
        if (Stored.size() == 3)
            M.AcquireParams().SetAborting(true);
    };
    EXPECT_TRUE(M.Acquire(false));
    EXPECT_EQ(Stored, (std::vector<int32_t>{2, 3, 4}));
    ASSERT_EQ(V->ImageCount(), 7);
    const std::vector<int32_t> W = Widths(*V);
    EXPECT_EQ(W[0], 1);
    EXPECT_EQ(W[1], 2);
    EXPECT_EQ(W[5], 3); // the image that was selected, after the pages
    EXPECT_EQ(W[6], 4);
    for (int32_t I : {2, 3, 4})
        EXPECT_GT(W[I], 4) << I;
}

// A non-modal run on the test scanner's feeder, through the same run as the single-image
// component's: the pages reach the view on the main thread in front of the selected image in
// their order, a modal call meanwhile answers without acquiring, and the close comes once.
TEST(MIOAcquire, ANonModalRunPutsTheFeedersPagesInFrontOfTheSelectedImage) {
    RS_REQUIRE_TOOLS("scanimage");
    test::ConfigFolder();
    auto V = FourImages();
    V->SelectImage(2);
    TRastrumMIO& M = V->MIO();
    ASSERT_TRUE(M.SetAcquireSource(TRSAcquireApi::rsaTwain, 0));
    M.AcquireParams().SetFeederEnabled(true);
    M.AcquireParams().SetXResolution(10);
    M.AcquireParams().SetYResolution(10);
    std::vector<int32_t> Stored;
    bool OnMain = true;
    int32_t Closed = 0;
    M.OnAfterAcquireBitmap = [&](TObject*, int32_t Idx) {
        Stored.push_back(Idx);
        OnMain = OnMain && TThread::IsMainThread();
        if (Stored.size() == 3)
            M.TwainAcquireClose();
    };
    M.OnAcquireClose = [&](TObject* Sender) {
        Closed += Sender == &M;
        EXPECT_FALSE(M.TwainAcquireIsOpen());
    };
    ASSERT_TRUE(M.TwainAcquireOpen());
    EXPECT_TRUE(M.TwainAcquireIsOpen());
    EXPECT_FALSE(M.TwainAcquireOpen()) << "one run at a time";
    EXPECT_TRUE(M.Acquire(true)) << "a modal call while a run is open answers without acquiring";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Closed == 0 && std::chrono::steady_clock::now() < end)
        CheckSynchronize(20);
    ASSERT_EQ(Closed, 1);
    EXPECT_TRUE(OnMain);
    EXPECT_EQ(Stored, (std::vector<int32_t>{2, 3, 4}));
    ASSERT_EQ(V->ImageCount(), 7);
    const std::vector<int32_t> W = Widths(*V);
    EXPECT_EQ(W[1], 2);
    EXPECT_EQ(W[5], 3); // the image that was selected, after the pages
    EXPECT_EQ(W[6], 4);
    for (int32_t I : {2, 3, 4})
        EXPECT_GT(W[I], 4) << I;
    for (int32_t I = 0; I < 5; ++I)
        CheckSynchronize(10);
    EXPECT_EQ(Closed, 1);
    // Not the scanners: no run.
    M.AcquireParams().RS_SetSelectedSourceApi(TRSAcquireApi::rsaDCIM);
    EXPECT_FALSE(M.TwainAcquireOpen());
    EXPECT_FALSE(M.TwainAcquireIsOpen());
}

// A view destroyed with its run open: the worker is stopped and joined, and what the run had
// queued does nothing.
TEST(MIOAcquire, AViewGoesWithItsRunOpen) {
    RS_REQUIRE_TOOLS("scanimage");
    test::ConfigFolder();
    int32_t Told = 0;
    {
        auto V = FourImages();
        TRastrumMIO& M = V->MIO();
        ASSERT_TRUE(M.SetAcquireSource(TRSAcquireApi::rsaTwain, 0));
        M.AcquireParams().SetFeederEnabled(true);
        M.AcquireParams().SetXResolution(10);
        M.AcquireParams().SetYResolution(10);
        M.OnAcquireBitmap = [&](TObject*, TRSBitmap*, int32_t, int32_t, bool&) { ++Told; };
        M.OnAcquireClose = [&](TObject*) { ++Told; };
        ASSERT_TRUE(M.TwainAcquireOpen());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int32_t I = 0; I < 10; ++I)
        CheckSynchronize(10);
    EXPECT_EQ(Told, 0);
}

} // namespace mio_acquire_test
} // namespace rs
