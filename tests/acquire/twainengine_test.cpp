// The scanner engine over a scripted source: the triplets of a modal, a non-modal and a
// settings-only run in the order the states call them, refusals (a second run, a source that
// does not open or enable, a driver that throws), the capability table (what is sent and
// what is read, with the defaults), and transfers (strips of every depth, a height known
// late, native bitmaps, a JPEG handed over in a file named .bmp, batches that end early).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "codecs_started.h"
#include "rastrumio.h"
#include "rsdefs.h"
#include "rsdibhelpers.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rstwain.h"
#include "rsxbitmaps.h"
#include "threads.h"
#include "twain_fake_source.h"

namespace rs::twainengine_test {

using namespace twain;
using rs::test::TFakeTwainPage;
using rs::test::TFakeTwainSource;
using rs::test::TFakeTwainStrip;
using F = TRSPixelFormat;
using Lines = std::vector<std::string>;

TW_FIX32 Fix(double V) {
    return DoubleToFix32(V);
}

// A page of W x H pixels of Bits bits in strips of at most StripRows rows; sample bytes count
// up from 1.
TFakeTwainPage Page(int32_t W, int32_t H, int16_t Bits, uint32_t StripRows = 2) {
    TFakeTwainPage p;
    p.Info.ImageWidth = W;
    p.Info.ImageLength = H;
    p.Info.BitsPerPixel = Bits;
    // The depth alone picks the type: 1 is black and white, 24 and 48 are colour, and the others,
    // 8 and 16 among them, are grey.
    p.Info.PixelType = Bits == 1 ? TWPT_BW : Bits == 24 || Bits == 48 ? TWPT_RGB : TWPT_GRAY;
    // The two resolutions differ so that an engine which swaps the axes is found out.
    p.Info.XResolution = Fix(150);
    p.Info.YResolution = Fix(100);
    // Rows are rounded up to whole bytes and not padded to four: 8 pixels of 1 bit take 1 byte, 3
    // pixels of 24 bits take 9.
    const uint32_t bpr = static_cast<uint32_t>((W * Bits + 7) / 8);
    uint8_t v = 1;
    for (uint32_t y = 0; y < static_cast<uint32_t>(H); y += StripRows) {
        TFakeTwainStrip s;
        // The last strip takes what is left: 3 rows in strips of 2 give one strip of 2 rows and
        // one of 1.
        s.Rows = std::min<uint32_t>(StripRows, static_cast<uint32_t>(H) - y);
        s.BytesPerRow = bpr;
        s.Columns = static_cast<uint32_t>(W);
        s.YOffset = y;
        for (uint32_t i = 0; i < s.Rows * bpr; ++i)
            s.Data.push_back(v++);
        // Only the strip that reaches the last row ends the transfer. A test that removes strips
        // must set this code again on the new last one.
        s.Rc = y + s.Rows >= static_cast<uint32_t>(H) ? TWRC_XFERDONE : TWRC_SUCCESS;
        p.Strips.push_back(s);
    }
    return p;
}

// Keeps the fake source, the shared manager state and the run settings together. All three are
// replaced by Reset, so a test that calls it in a loop must make its own settings afterwards.
class TwainEngine : public rs::test::CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        Reset();
    }
    // A fresh source, settings and log (each case of a table starts from here).
    void Reset() {
        // The flag is global, and while it is set every run is refused; one left over from an
        // earlier test would fail this one.
        GetGlobalSettings()->SetIsInsideTwain(false);
        // Fresh shared state holds no loaded manager, so the next run has to ask the Loader again
        // and gets the new source.
        shared_ = TRSTwainShared();
        p_ = std::make_unique<TRSTwainRunSettings>();
        log_.clear();
        // With this off, a modal run leaves the manager loaded at its end, which the modal test
        // checks.
        GetGlobalSettings()->SetReleaseTwainResources(false);
        src_ = std::make_shared<TFakeTwainSource>();
        // The lambda reads src_ when the manager is loaded, not now. A test can thus put in
        // another source before a run, or notice that a kept manager is used instead.
        shared_.Loader = [this]() { return std::static_pointer_cast<TwainTransport>(src_); };
        // The usual answers of a scanner: the always-sent capabilities, memory transfers.
        src_->Cap(ICAP_PIXELTYPE, TWON_ENUMERATION, TwainEnumeration(TWTY_UINT16, {0, 1, 2}, 1, 0));
        src_->One(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
        src_->One(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_CHOCOLATE);
        src_->One(ICAP_COMPRESSION, TWTY_UINT16, 0);
        src_->One(ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_CHUNKY);
        // Lists native (0) and memory (2) transfers; without the second the engine falls back to
        // native ones.
        src_->Cap(ICAP_XFERMECH, TWON_ENUMERATION, TwainEnumeration(TWTY_UINT16, {0, 2}, 0, 0));
        src_->One(CAP_FEEDERENABLED, TWTY_BOOL, 0);
        src_->One(CAP_AUTOSCAN, TWTY_BOOL, 0);
        src_->One(CAP_INDICATORS, TWTY_BOOL, 1);
        src_->One(CAP_UICONTROLLABLE, TWTY_BOOL, 1);
        src_->One(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(300));
        // The chosen source is the second of both lists, so opening it takes a MSG_GETFIRST and a
        // MSG_GETNEXT. The engine looks it up by name, and the expected logs depend on this
        // position.
        p_->Sources = {Id("Other Scanner"), Id("Fake Scanner")};
        src_->Names = {"Other Scanner", "Fake Scanner"};
        p_->SourceListValid = true;
        // The test that reads the capabilities from the source clears this first.
        p_->CapabilitiesValid = true;
        p_->SelectedSource = 1;
        p_->OnLog = [this](const std::string& M) { log_.push_back(M); };
    }
    // A test that stops at a failed assertion may leave the global flag set, so it is cleared here
    // too.
    void TearDown() override {
        GetGlobalSettings()->SetIsInsideTwain(false);
        CodecsStarted::TearDown();
    }
    static TW_IDENTITY Id(const std::string& Name) {
        TW_IDENTITY i;
        i.ProductName = Name;
        return i;
    }
    // Native here means keeping the source's own pixel format; with false the picture arrives as
    // 24-bit colour. It does not choose the native transfer mechanism.
    bool Acquire(TRSBitmap* B, bool Multi = false, bool Native = true, TIOParams* Params = nullptr,
                 const TRSMultiCallBack& Cb = nullptr, TProgressRec* Progress = nullptr) {
        return RSTW_Acquire(B, Multi, *p_, Native, &shared_, Progress, Params, Cb);
    }
    bool Logged(const std::string& Line) const {
        return std::find(log_.begin(), log_.end(), Line) != log_.end();
    }
    // The state triplets with runs of event asks counted once (a worker asks as often as it
    // likes while nothing happens).
    Lines States() const {
        Lines r;
        // Only "EVENT" is folded. Other repeated lines stay, so two strips still show as two
        // IMAGEMEMXFER asks.
        for (const std::string& l : src_->States())
            if (!(l == "EVENT" && !r.empty() && r.back() == "EVENT"))
                r.push_back(l);
        return r;
    }

    // Shared with the engine: a manager kept in shared_ holds on to its source even after a test
    // has put another one here.
    std::shared_ptr<TFakeTwainSource> src_;
    TRSTwainShared shared_;
    std::unique_ptr<TRSTwainRunSettings> p_;
    Lines log_;
};

TEST_F(TwainEngine, ModalRunCallsTheStatesInOrder) {
    src_->Events = {MSG_XFERREADY};
    // Three rows in strips of two, which is why the expected log has two memory transfers.
    src_->Pages = {Page(4, 3, 8)};
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(Acquire(&b, false, true, &params)) << p_->LastErrorStr;
    // The whole list is compared, so an extra, missing or misplaced triplet fails. Each step is
    // undone in reverse: the enabled source is disabled, then closed, and the manager is closed
    // last.
    EXPECT_EQ(States(), (Lines{"PARENT/OPENDSM", "IDENTITY/GETFIRST", "IDENTITY/GETNEXT", "IDENTITY/OPENDS",
                               "USERINTERFACE/ENABLEDS", "EVENT", "IMAGEINFO/GET", "SETUPMEMXFER/GET",
                               "IMAGEMEMXFER/GET", "IMAGEMEMXFER/GET", "PENDINGXFERS/ENDXFER",
                               "USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}));
    ASSERT_EQ(b.PixelFormat(), F::rs8g);
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 3);
    // Samples count on across the strips: row 0 holds 1 to 4 and row 2, from the second strip, 9
    // to 12. A strip put at the wrong offset would show here.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(y))[x], 1 + y * 4 + x);
    EXPECT_EQ(params.DpiX(), 150);
    EXPECT_EQ(params.DpiY(), 100);
    EXPECT_EQ(params.Width(), 4);
    EXPECT_EQ(params.BitsPerSample(), 8);
    EXPECT_EQ(params.SamplesPerPixel(), 1);
    EXPECT_EQ(src_->LastUI.ModalUI, 0xFFFF);
    EXPECT_EQ(src_->Opened, 0);
    // The engine's own log names the states it passed, from the run's start to its end.
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front(), "RSTW_Acquire");
    EXPECT_EQ(log_.back(), "RSTW_Acquire : end");
    for (const char* l :
         {"RSTW_LoadSourceManager : Load OK", "Opening \"Fake Scanner\"", "RSTW_EnableSource : Scanning",
          "RSTW_XferReady : buffered transfer mode", "RSTW_MessageHook : processed MSG_XFERREADY",
          "RSTW_CloseSource : Ok", "RSTW_UnloadSourceManager not Unloaded, for future uses"})
        EXPECT_TRUE(Logged(l)) << l;
    // The manager stays for the next run, which does not load it again.
    EXPECT_TRUE(shared_.hDSMLib);
    EXPECT_FALSE(GetGlobalSettings()->IsInsideTwain());
    log_.clear();
    src_ = std::make_shared<TFakeTwainSource>(); // a loader that would be asked gives another
    // The kept source has no events and no pages left, so this run ends only through the idle
    // limit, when the source asks to be closed.
    TRSBitmap again;
    EXPECT_FALSE(Acquire(&again)) << "the kept manager's source has no pages left";
    EXPECT_TRUE(Logged("RSTW_LoadSourceManager : already loaded"));
    EXPECT_TRUE(src_->Log.empty());
}

TEST_F(TwainEngine, SettingsOnlyRunKeepsTheSourcesSettingsForTheNextRun) {
    p_->ShowSettingsOnly = true;
    // MSG_CLOSEDSOK is the confirmed end of the dialog; only then are the settings read and the
    // run counted as a success.
    src_->Events = {MSG_CLOSEDSOK};
    TRSBitmap b;
    ASSERT_TRUE(Acquire(&b));
    // The settings are fetched after the dialog is disabled but before the source is closed, the
    // last moment at which it can still answer.
    EXPECT_EQ(States(), (Lines{"PARENT/OPENDSM", "IDENTITY/GETFIRST", "IDENTITY/GETNEXT", "IDENTITY/OPENDS",
                               "USERINTERFACE/ENABLEDSUIONLY", "EVENT", "USERINTERFACE/DISABLEDS",
                               "CUSTOMDSDATA/GET", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}));
    EXPECT_EQ(p_->SourceSettings, (std::vector<uint8_t>{'f', 'a', 'k', 'e'}));
    EXPECT_TRUE(Logged("RSTW_EnableSource : UIOnly"));
    EXPECT_TRUE(b.IsEmpty()) << "nothing scanned";

    // The next run hands the settings back right after opening the source.
    src_->Log.clear();
    p_->ShowSettingsOnly = false;
    src_->Events = {MSG_CLOSEDSREQ};
    EXPECT_FALSE(Acquire(&b)) << "closed without a page";
    const Lines s = States();
    // Checked first, because the two indexed reads below would otherwise go past the end of a
    // short log.
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s[3], "IDENTITY/OPENDS");
    EXPECT_EQ(s[4], "CUSTOMDSDATA/SET");
    EXPECT_EQ(src_->CustomDataSet, p_->SourceSettings);

    // A settings dialog that is cancelled is no success.
    p_->ShowSettingsOnly = true;
    src_->Events = {MSG_CLOSEDSREQ};
    EXPECT_FALSE(Acquire(&b));
}

TEST_F(TwainEngine, NonModalRunHandsPagesAndTheEndToTheMainThread) {
    // One MSG_XFERREADY serves both pages: the pending count after the first tells the engine to
    // go on without another event.
    src_->Events = {MSG_XFERREADY, MSG_CLOSEDSREQ};
    src_->Pages = {Page(3, 2, 24), Page(5, 1, 8)};
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t closed = 0;
    // Both pages are told to use this one object, so in the end it holds what the second page
    // said.
    TIOParams mine;
    auto run = RSTWAINAcquireOpen(
        *p_, &shared_, nullptr, false,
        [&](TRSBitmap* B, TObject*& Params, int32_t, int32_t) {
            EXPECT_TRUE(TThread::IsMainThread());
            sizes.emplace_back(B->Width(), B->Height());
            Params = &mine; // the page's own parameters take what the page tells
        },
        [&]() {
            EXPECT_TRUE(TThread::IsMainThread());
            ++closed;
        });
    ASSERT_TRUE(run);
    // The limit keeps a run that never tells its end from hanging the whole test program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (closed == 0 && std::chrono::steady_clock::now() < deadline) {
        // Both callbacks expect the main thread, so this thread has to keep handling the calls
        // queued for it. Without this loop neither the pages nor the end would arrive.
        CheckSynchronize(10);
    }
    ASSERT_EQ(closed, 1);
    EXPECT_TRUE(run->Ended());
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {5, 1}}));
    EXPECT_EQ(mine.Width(), 5);
    EXPECT_EQ(mine.BitsPerSample(), 8);
    EXPECT_EQ(src_->LastUI.ModalUI, 0);
    // Each page is small enough for one strip. No event lies between the first ENDXFER and the
    // next IMAGEINFO; the closing event comes after the batch.
    EXPECT_EQ(States(), (Lines{"PARENT/OPENDSM", "IDENTITY/GETFIRST", "IDENTITY/GETNEXT", "IDENTITY/OPENDS",
                               "USERINTERFACE/ENABLEDS", "EVENT", "IMAGEINFO/GET", "SETUPMEMXFER/GET",
                               "IMAGEMEMXFER/GET", "PENDINGXFERS/ENDXFER", "IMAGEINFO/GET",
                               "SETUPMEMXFER/GET", "IMAGEMEMXFER/GET", "PENDINGXFERS/ENDXFER", "EVENT",
                               "USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}));
    // Closing a run that ended does not tell its end again; the manager was freed.
    RSTWAINAcquireClose(run);
    EXPECT_FALSE(run);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(shared_.hDSMLib);
    EXPECT_FALSE(GetGlobalSettings()->IsInsideTwain()) << "a non-modal run does not hold the flag";

    // The owner ends a run whose source tells nothing: the end is told once, at the close.
    src_ = std::make_shared<TFakeTwainSource>();
    src_->Names = {"Other Scanner", "Fake Scanner"};
    closed = 0;
    int32_t pages = 0;
    auto idle = RSTWAINAcquireOpen(
        *p_, &shared_, nullptr, false, [&](TRSBitmap*, TObject*&, int32_t, int32_t) { ++pages; },
        [&]() { ++closed; });
    ASSERT_TRUE(idle);
    // The end is told inside the close itself: the count is already 1 before the main thread
    // handles its queue again.
    RSTWAINAcquireClose(idle);
    EXPECT_EQ(closed, 1);
    // Handles whatever is still queued, to show that no second end was waiting there.
    CheckSynchronize(0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(src_->Opened, 0);

    // A run that does not start tells its end once and gives nothing.
    src_->OpenDSRc = TWRC_FAILURE;
    closed = 0;
    // Without a page callback, since no page can come. The end is told before the call returns,
    // with no queue to be handled.
    auto none = RSTWAINAcquireOpen(*p_, &shared_, nullptr, false, nullptr, [&]() { ++closed; });
    EXPECT_FALSE(none);
    EXPECT_EQ(closed, 1);
}

TEST_F(TwainEngine, RefusalsAndErrorTexts) {
    // Codes with a text of their own, two that share one, and two gaps in the numbering that give
    // the general wording with the number.
    struct {
        uint32_t Code;
        const char* Text;
    } const texts[] = {
        {0, "Operation worked."},
        {1, "General failure. Unload Source immediately."},
        {3, "Source Manager unable to find the specified Source."},
        {11, "Illegal operation for current Source Manager Source state."},
        {19, "Operation failed because directory is not empty."},
        {20, "Transfer failed because of a feeder error"},
        {21, "Transfer failed because of a feeder error"},
        {7, "Unknown Condition 7"},
        {29, "Unknown Condition 29"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(TwainConditionText(t.Code), t.Text);

    // Another run in progress: nothing reaches the manager.
    GetGlobalSettings()->SetIsInsideTwain(true);
    TRSBitmap b;
    std::vector<TW_IDENTITY> list;
    // Given a value first, so that the check below can tell a cleared name from one that was not
    // touched.
    std::string name = "x";
    EXPECT_FALSE(Acquire(&b));
    EXPECT_FALSE(TwainGetSourceList(list, &shared_, p_.get()));
    EXPECT_FALSE(TwainGetDefaultSourceName(&shared_, name, p_.get()));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(TwainQueryCapability(*p_, &shared_, ICAP_PIXELTYPE));
    EXPECT_TRUE(src_->Log.empty());
    GetGlobalSettings()->SetIsInsideTwain(false);

    // Only the end of each log is compared, because it shows how far the run was undone. A source
    // that did not open is not closed, one that did not enable is closed but not disabled, and the
    // manager is closed in every case.
    struct {
        const char* What;
        uint16_t OpenRc, EnableRc;
        bool Throw;
        int32_t Selected;
        std::string Error;
        Lines Tail; // the last state triplets
    } const cases[] = {
        {"the source does not open",
         TWRC_FAILURE,
         TWRC_SUCCESS,
         false,
         1,
         "Source Manager unable to find the specified Source.",
         {"IDENTITY/OPENDS", "PARENT/CLOSEDSM"}},
        {"the source does not enable",
         TWRC_SUCCESS,
         TWRC_FAILURE,
         false,
         1,
         "General failure. Unload Source immediately.",
         {"USERINTERFACE/ENABLEDS", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}},
        {"the driver throws",
         TWRC_SUCCESS,
         TWRC_SUCCESS,
         true,
         1,
         "",
         {"USERINTERFACE/ENABLEDS", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}},
        {"an index past the list",
         TWRC_SUCCESS,
         TWRC_SUCCESS,
         false,
         5,
         "Source not found",
         {"PARENT/OPENDSM", "PARENT/CLOSEDSM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Settings and source are reused here without Reset, so each field that a case depends on
        // is set anew, and the log and error text of the case before are cleared.
        src_->Log.clear();
        src_->OpenDSRc = c.OpenRc;
        src_->EnableRc = c.EnableRc;
        src_->ThrowOnEnable = c.Throw;
        p_->SelectedSource = c.Selected;
        p_->LastErrorStr.clear();
        EXPECT_FALSE(Acquire(&b));
        EXPECT_EQ(p_->LastErrorStr, c.Error);
        const Lines s = States();
        // Guards the iterator arithmetic below, which needs a log at least as long as the tail.
        ASSERT_GE(s.size(), c.Tail.size());
        EXPECT_EQ(Lines(s.end() - static_cast<ptrdiff_t>(c.Tail.size()), s.end()), c.Tail);
        EXPECT_EQ(src_->Opened, 0);
        EXPECT_FALSE(GetGlobalSettings()->IsInsideTwain());
    }
    // The text of the exception goes to the log and not to LastErrorStr. The log is not cleared
    // between cases, so it can be looked up after the loop.
    EXPECT_TRUE(Logged("RSTW_DS : Exception -> driver fault"));

    // A name the manager does not list opens nothing (not the default source).
    src_->OpenDSRc = src_->EnableRc = TWRC_SUCCESS;
    src_->ThrowOnEnable = false;
    // Index 0 is "Other Scanner" in the settings, while the manager now lists only "Fake Scanner":
    // the index is in range but the name is not found.
    p_->SelectedSource = 0;
    src_->Names = {"Fake Scanner"};
    src_->Log.clear();
    EXPECT_FALSE(Acquire(&b));
    EXPECT_EQ(p_->LastErrorStr, "Source not found");
    for (const std::string& l : src_->Log)
        EXPECT_NE(l, "IDENTITY/OPENDS");
}

TEST_F(TwainEngine, SourceListAndDefaultName) {
    std::vector<TW_IDENTITY> list;
    // The nameless entry lies in the middle, so the test also shows that listing goes on behind
    // it.
    src_->Names = {"A", "", "B"};
    ASSERT_TRUE(TwainGetSourceList(list, &shared_, p_.get()));
    ASSERT_EQ(list.size(), 2u) << "a source without a name is left out";
    EXPECT_EQ(list[0].ProductName, "A");
    EXPECT_EQ(list[1].ProductName, "B");
    std::string name;
    // The default name comes from an ask of its own; it need not be among the names listed above.
    EXPECT_TRUE(TwainGetDefaultSourceName(&shared_, name, p_.get()));
    EXPECT_EQ(name, "Fake Scanner");
    src_->Names.clear();
    // No source at all is still a success with an empty list, unlike the missing manager below.
    ASSERT_TRUE(TwainGetSourceList(list, &shared_, p_.get()));
    EXPECT_TRUE(list.empty());
    // The manager has to be let go first; a kept one would be used again and the new Loader would
    // not be asked.
    TwainFreeShared(&shared_);
    EXPECT_FALSE(shared_.hDSMLib);
    // No manager at all: every run fails at loading.
    shared_.Loader = []() { return std::shared_ptr<TwainTransport>(); };
    EXPECT_FALSE(TwainGetSourceList(list, &shared_, p_.get()));
}

// A value the user did not change must not overwrite the source's own. What remains are the sets
// that the engine makes for every scan, and their order is checked too.
TEST_F(TwainEngine, UnchangedListsSendNothingButTheAlwaysSentCapabilities) {
    src_->Events = {MSG_XFERREADY};
    src_->Pages = {Page(2, 2, 8)};
    TRSBitmap b;
    ASSERT_TRUE(Acquire(&b));
    Lines sets;
    for (const std::string& l : src_->CapLines())
        if (l.rfind("SET", 0) == 0)
            sets.push_back(l);
    EXPECT_EQ(sets, (Lines{"SET 111f", "SET 0100", "SET 0103", "SET 1002", "SET 1010", "SET 100b"}))
        << "pixel flavour, compression, memory transfers, feeder, auto scan, indicators";
}

TEST_F(TwainEngine, SettingsGoInTheirOrderWithTheirContainers) {
    // Every capability the source supports, with every setting changed.
    for (uint16_t c : {ICAP_BITDEPTH,        ICAP_AUTOBRIGHT,
                       ICAP_BRIGHTNESS,      ICAP_UNDEFINEDIMAGESIZE,
                       ICAP_CONTRAST,        ICAP_FILTER,
                       ICAP_THRESHOLD,       ICAP_ROTATION,
                       ICAP_YRESOLUTION,     ICAP_XSCALING,
                       ICAP_YSCALING,        CAP_AUTOFEED,
                       ICAP_AUTOMATICDESKEW, ICAP_AUTOMATICBORDERDETECTION,
                       ICAP_AUTOMATICROTATE, ICAP_AUTODISCARDBLANKPAGES,
                       ICAP_HIGHLIGHT,       ICAP_SHADOW,
                       CAP_XFERCOUNT,        ICAP_SUPPORTEDSIZES,
                       ICAP_ORIENTATION,     CAP_DUPLEXENABLED})
        src_->One(c, TWTY_UINT16, 0);
    src_->One(ICAP_UNITS, TWTY_UINT16, 1); // centimetres: set to inches first
    TRSTWSourceCaps& C = p_->Caps;
    // Changing the items, and not just the current value, makes the engine send an enumeration.
    // Its only item is 0, so the colour that is asked for has no index in it.
    C.fPixelType.Add(0);
    C.fPixelType.SetCurrentValue(TWPT_PALETTE); // sent as colour
    C.fBitDepth.SetCurrentValue(8);
    C.fAutoBright = true;
    C.fBrightness.SetCurrentValue(100);
    p_->UndefinedImageSize = true;
    C.fContrast.SetCurrentValue(-50);
    // The setting lies one above the source's number: 3 goes out as 2, and in the reading test a
    // source's 4 comes back as 5.
    C.fFilter = 3; // blue
    C.fThreshold.SetCurrentValue(128);
    C.fRotation.SetCurrentValue(90);
    C.fXResolution.SetCurrentValue(600);
    // Changing a limit makes this go out as a range, although a single value would do for a mere
    // choice of resolution.
    C.fYResolution.SetRangeMin(75);
    C.fXScaling.SetCurrentValue(1);
    C.fYScaling.SetCurrentValue(2);
    C.fAutoFeed = C.fAutoDeskew = C.fAutoBorderDetection = C.fAutoRotate = true;
    C.fAutoDiscardBlankPages = 5;
    C.fHighlight = 250;
    C.fShadow = 10;
    C.fAcceptedImages = 3;
    C.fStandardSize.SetCurrentValue(1);
    C.fOrientation.SetCurrentValue(1);
    C.fDuplexSupported = C.fDuplexEnabled = true;
    C.fAcquireFrameEnabled = true;
    // Left, top, right and bottom, all different, so that a swapped edge shows in the layout
    // checks.
    C.fAcquireFrame = {0.5, 1, 4.25, 6};
    // The source closes at once without a page. The result of the run is ignored, since only what
    // was set before enabling matters here.
    src_->Events = {MSG_CLOSEDSREQ};
    TRSBitmap b;
    Acquire(&b);
    Lines sets;
    for (const std::string& l : src_->CapLines())
        if (l.rfind("SET", 0) == 0)
            sets.push_back(l.substr(4));
    // The exact order is the point: the units go before the values measured in them. The pixel
    // type, 0101, is set twice.
    EXPECT_EQ(sets,
              (Lines{"0101", "0101", "112b", "0102", "1100", "1101", "112d", "1103", "1106", "1123", "1120",
                     "111f", "0100", "1118", "1119", "1124", "1125", "0103", "1002", "1007", "1151", "1150",
                     "1152", "1134", "110a", "1113", "1010", "0001", "1122", "1110", "100b", "1013"}));
    // Finds the first container sent for a capability, which for the pixel type is the
    // enumeration. One that was not sent is reported as a failure and gives an empty container, so
    // the remaining checks still run.
    const auto sent = [&](uint16_t Cap) {
        for (const TW_CAPABILITY& c : src_->Sent)
            if (c.Cap == Cap) {
                TRSTwainContainer k;
                EXPECT_TRUE(TwainReadContainer(c.ConType, c.hContainer, k));
                return k;
            }
        ADD_FAILURE() << "not sent: " << Cap;
        return TRSTwainContainer();
    };
    EXPECT_EQ(sent(ICAP_PIXELTYPE).ConType, TWON_ENUMERATION) << "its items changed";
    EXPECT_EQ(sent(ICAP_PIXELTYPE).CurrentIndex, 0xFFFFFFFFu) << "colour is not among its items";
    EXPECT_EQ(sent(ICAP_UNITS).Items, (std::vector<uint32_t>{TWUN_INCHES}));
    EXPECT_EQ(sent(ICAP_FILTER).Items, (std::vector<uint32_t>{2}));
    // Contrast travels in fixed point, so the item is the raw bits of -50 and not the number
    // itself.
    EXPECT_EQ(sent(ICAP_CONTRAST).Items, (std::vector<uint32_t>{Fix32Bits(-50)}));
    EXPECT_EQ(sent(ICAP_YRESOLUTION).ConType, TWON_RANGE);
    EXPECT_EQ(sent(CAP_XFERCOUNT).Items, (std::vector<uint32_t>{3}));
    EXPECT_EQ(sent(ICAP_AUTODISCARDBLANKPAGES).ItemType, TWTY_INT32);
    ASSERT_TRUE(src_->LayoutSet);
    EXPECT_EQ(Fix32ToDouble(src_->LastLayout.Frame.Right), 4.25);
    EXPECT_EQ(Fix32ToDouble(src_->LastLayout.Frame.Top), 1);
    // The frame goes after the units were set to inches.
    const Lines all = src_->Log;
    // A line that is missing gives the end of the list. For the frame the LayoutSet assertion
    // above rules this out; a missing units line would fail the comparison.
    const auto units = std::find(all.begin(), all.end(), "CAPABILITY/SET 0102");
    const auto frame = std::find(all.begin(), all.end(), "IMAGELAYOUT/SET");
    EXPECT_LT(units, frame);
    // A palette asked for is sent as colour: the enumeration's current value reads back as 2.
    EXPECT_EQ(C.fPixelType.CurrentValue(), TWPT_RGB);
}

TEST_F(TwainEngine, TransferMechanismFallsBackToNative) {
    TRSBitmap picture;
    ASSERT_TRUE(picture.Allocate(3, 2, F::rs24RGB));
    picture.Fill(0.0);
    // Byte 4 of the row is the middle channel of the second pixel (3 + 1), so the mark is found
    // whether the channels are stored from red or from blue. Being in row 1, it also shows that
    // the rows are the right way up.
    static_cast<uint8_t*>(picture.GetScanLine(1))[4] = 200;
    // The first four cases depend on capabilities, known before the scan starts. The last two
    // depend on the image information, so there the engine must change its mind after the transfer
    // is announced.
    struct {
        const char* What;
        std::function<void(TFakeTwainSource&)> Setup;
        bool Native;
    } const cases[] = {
        {"memory transfers listed", [](TFakeTwainSource&) {}, false},
        {"no memory transfers",
         [](TFakeTwainSource& S) {
             S.Cap(ICAP_XFERMECH, TWON_ENUMERATION, TwainEnumeration(TWTY_UINT16, {0}, 0, 0));
         },
         true},
        {"memory refused when set", [](TFakeTwainSource& S) { S.RefuseSet.insert(ICAP_XFERMECH); }, true},
        {"planar colour that stays planar",
         [](TFakeTwainSource& S) {
             // Refusing the set as well keeps the source planar when the engine asks for chunky
             // data.
             S.One(ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_PLANAR);
             S.RefuseSet.insert(ICAP_PLANARCHUNKY);
         },
         true},
        {"a compressed image", [](TFakeTwainSource& S) { S.Pages[0].Info.Compression = 1; }, true},
        {"a palette image", [](TFakeTwainSource& S) { S.Pages[0].Info.PixelType = TWPT_PALETTE; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Reset();
        p_->Caps.fPixelType.SetCurrentValue(TWPT_RGB);
        // Takes back the mark that the line above leaves, so the colour is wanted but not sent to
        // the source as a change.
        p_->Caps.fPixelType.SetChanged({});
        src_->Events = {MSG_XFERREADY};
        src_->Pages = {Page(3, 2, 24)};
        // Every case has a native bitmap ready beside its strips, so only the log tells which way
        // the engine went.
        src_->Pages[0].Dib = CopyBitmaptoDIBEx(&picture, 0, 0, 0, 0, 96, 96);
        // Runs last, because some cases alter the page that was just added.
        c.Setup(*src_);
        TRSBitmap b;
        // The false is the wish for a converted picture; it is not the Native of the table, which
        // means the transfer mechanism.
        ASSERT_TRUE(Acquire(&b, false, false));
        const Lines s = States();
        EXPECT_EQ(std::find(s.begin(), s.end(), "IMAGENATIVEXFER/GET") != s.end(), c.Native);
        EXPECT_EQ(std::find(s.begin(), s.end(), "IMAGEMEMXFER/GET") != s.end(), !c.Native);
        if (c.Native) {
            ASSERT_EQ(b.Width(), 3);
            EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[4], 200);
        }
    }
}

TEST_F(TwainEngine, CapabilitiesReadWithTheirDefaults) {
    p_->CapabilitiesValid = false;
    src_->One(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(-1)); // read as 300
    // The last two numbers are the default and the current value. The current 150 has to be read,
    // not the default 0 or the lower limit 75.
    src_->Cap(ICAP_YRESOLUTION, TWON_RANGE,
              TwainRange(TWTY_FIX32, Fix32Bits(75), Fix32Bits(1200), Fix32Bits(1), 0, Fix32Bits(150)));
    src_->Cap(ICAP_BITDEPTH, TWON_ARRAY, TwainArray(TWTY_UINT16, {1, 8, 16}));
    src_->One(CAP_DUPLEX, TWTY_UINT16, 1);
    src_->One(ICAP_FILTER, TWTY_UINT16, 4);
    // As a signed item of 16 bits 0xFFFF is -1, and it must arrive so and not as 65535.
    src_->One(CAP_XFERCOUNT, TWTY_INT16, 0xFFFF);
    ASSERT_TRUE(p_->GetFromScanner(&shared_));
    TRSTWSourceCaps& C = p_->Caps;
    EXPECT_EQ(C.fXResolution.CurrentValue(), 300);
    EXPECT_EQ(C.fYResolution.RangeMax(), 1200);
    EXPECT_EQ(C.fYResolution.CurrentValue(), 150);
    EXPECT_EQ(C.fBitDepth.Count(), 3);
    EXPECT_EQ(C.fPixelType.Count(), 3);
    // From here on mostly capabilities that the source does not support: a refused ask must leave
    // the documented default and not fail the whole read.
    EXPECT_EQ(C.fXScaling.Count(), 1) << "the default one item 1.0";
    EXPECT_EQ(C.fXScaling.GetItem(0), 1.0);
    EXPECT_EQ(C.fOrientation.Count(), 1);
    EXPECT_EQ(C.fContrast.Count(), 0);
    EXPECT_EQ(C.fGamma, 2.2);
    EXPECT_EQ(C.fHighlight, -1);
    EXPECT_EQ(C.fAutoDiscardBlankPages, -2);
    EXPECT_TRUE(C.fDuplexSupported);
    EXPECT_EQ(C.fFilter, 5);
    EXPECT_EQ(C.fAcceptedImages, -1);
    EXPECT_TRUE(C.fIndicators);
    // Values read from the source must not be marked as changes, or the next run would send all of
    // them back.
    for (TRSList* l : p_->Caps.ChangeLists())
        EXPECT_TRUE(l->Changed().Empty()) << "what was read is no change of the user's";
    EXPECT_TRUE(TwainQueryCapability(*p_, &shared_, ICAP_BITDEPTH));
    EXPECT_FALSE(TwainQueryCapability(*p_, &shared_, ICAP_GAMMA));

    // Compatibility mode: the resolutions alone are read, and transfers go through files.
    Reset();
    // Set after Reset, which makes new settings. The call below is then expected to switch on file
    // transfers by itself.
    p_->CompatibilityMode = true;
    src_->One(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(200));
    ASSERT_TRUE(TwainGetSourceCaps(*p_, false, &shared_));
    EXPECT_TRUE(p_->FileTransfer);
    for (const std::string& l : src_->CapLines())
        EXPECT_TRUE(l == "GET 1118" || l == "GET 1119") << l;
}

TEST_F(TwainEngine, FixedPointAndContainers) {
    // Whole is rounded down and Frac is added to it, for negative numbers too: -1.5 is -2 +
    // 0x8000/65536, and -0.25 is -1 + 0xC000/65536. A number too large for 16 bits, such as 1e10,
    // gives 0.
    struct {
        double In;
        int16_t Whole;
        uint16_t Frac;
    } const fixes[] = {
        {1.5, 1, 0x8000}, {-1.5, -2, 0x8000}, {300, 300, 0}, {-0.25, -1, 0xC000}, {1e10, 0, 0}};
    for (const auto& f : fixes) {
        const TW_FIX32 v = DoubleToFix32(f.In);
        EXPECT_EQ(v.Whole, f.Whole) << f.In;
        EXPECT_EQ(v.Frac, f.Frac) << f.In;
    }
    TRSTwainContainer k;
    // Signed items of 16 bits are widened with their sign, so 0xFFFF becomes 0xFFFFFFFF and not
    // 65535.
    EXPECT_TRUE(TwainReadContainer(TWON_ENUMERATION, TwainEnumeration(TWTY_INT16, {0xFFFF, 3}, 1, 0), k));
    EXPECT_EQ(k.Items, (std::vector<uint32_t>{0xFFFFFFFFu, 3}));
    std::vector<uint8_t> shortBlock = TwainArray(TWTY_UINT32, {1, 2, 3});
    // Three items of 4 bytes need 12; one byte less must refuse the whole block and not give two
    // items.
    shortBlock.resize(shortBlock.size() - 1);
    EXPECT_FALSE(TwainReadContainer(TWON_ARRAY, shortBlock, k)) << "fewer bytes than its count";
    std::vector<uint8_t> huge = TwainArray(TWTY_UINT32, {});
    // Bytes 2 to 5 hold the count, behind the item type. With 0xFFFFFFFF the size in bytes no
    // longer fits 32 bits, so a check that overflows would let the block through.
    huge[2] = huge[3] = huge[4] = huge[5] = 0xFF;
    EXPECT_FALSE(TwainReadContainer(TWON_ARRAY, huge, k));
    // The type calls for a value of two bytes, but only one follows.
    EXPECT_FALSE(TwainReadContainer(TWON_ONEVALUE, {4, 0, 1}, k));
    EXPECT_FALSE(TwainReadContainer(99, TwainOneValue(TWTY_UINT16, 1), k));
}

TEST_F(TwainEngine, StripsOfEveryDepthThroughARun) {
    // The page's bytes count up from 1, so the rows can be worked out. In 16-bit grey the samples
    // are {1, 2} and {3, 4}, low byte first, and the conversion keeps the high bytes 2 and 4.
    // Native 24-bit colour swaps red and blue, so 1, 2, 3 becomes 3, 2, 1. From 48 bits the high
    // bytes 2, 4, 6 are kept and swapped to 6, 4, 2, while native 48-bit data stays as it came.
    struct {
        int16_t Bits;
        bool Native;
        F Format;
        std::vector<uint8_t> Row0; // the bitmap's first row
    } const cases[] = {
        {8, true, F::rs8g, {1, 2}},
        {8, false, F::rs24RGB, {1, 1, 1, 2, 2, 2}},
        {16, true, F::rs16g, {1, 2, 3, 4}},
        {16, false, F::rs24RGB, {2, 2, 2, 4, 4, 4}},
        {24, true, F::rs24RGB, {3, 2, 1, 6, 5, 4}},
        {48, true, F::rs48RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {48, false, F::rs24RGB, {6, 4, 2, 12, 10, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bits) + (c.Native ? " native" : " converted"));
        Reset();
        src_->Events = {MSG_XFERREADY};
        // Three rows make two strips here, so every depth also passes the step from one strip to
        // the next.
        src_->Pages = {Page(2, 3, c.Bits)};
        TRSBitmap b;
        ASSERT_TRUE(Acquire(&b, false, c.Native));
        ASSERT_EQ(b.PixelFormat(), c.Format);
        ASSERT_EQ(b.Height(), 3);
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(0));
        // Only as many bytes as the pixels take are compared; padding at the end of the row is
        // left out.
        EXPECT_EQ(std::vector<uint8_t>(row, row + c.Row0.size()), c.Row0);
    }
}

TEST_F(TwainEngine, VanillaBlackAndWhiteIsInverted) {
    src_->One(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA);
    // The engine asks for the other flavour on every scan. Refusing it leaves the source at
    // vanilla, so the engine has to invert the bits itself.
    src_->RefuseSet.insert(ICAP_PIXELFLAVOR);
    src_->Events = {MSG_XFERREADY};
    src_->Pages = {Page(8, 1, 1)};
    TRSBitmap b;
    ASSERT_TRUE(Acquire(&b));
    // The only byte of the page is 1, and inverted it is 0xFE.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[0], 0xFE);
}

TEST_F(TwainEngine, DialogShownWhenTheSourceCannotHideIt) {
    p_->VisibleDialog = false;
    for (bool controllable : {true, false}) {
        Reset();
        // Set after Reset, which has just replaced the settings object.
        p_->VisibleDialog = false;
        src_->One(CAP_UICONTROLLABLE, TWTY_BOOL, controllable ? 1 : 0);
        src_->Events = {MSG_CLOSEDSREQ};
        TRSBitmap b;
        Acquire(&b);
        // The wish to hide the dialog holds only when the source says it can work without one;
        // otherwise ShowUI is 1 after all.
        EXPECT_EQ(src_->LastUI.ShowUI, controllable ? 0 : 1);
    }
}

TEST_F(TwainEngine, HeightKnownOnlyAfterTheTransfer) {
    TFakeTwainPage p = Page(3, 5, 8);
    // Copied before the length below is made unknown, so the late information keeps the other
    // values of the page.
    p.InfoAfter = p.Info;
    p.InfoAfter.ImageLength = 4; // four rows came of an undefined height
    p.HasInfoAfter = true;
    // TWAIN's way to say that the length is not known yet; the engine has to let the bitmap grow
    // with the strips.
    p.Info.ImageLength = -1;
    // Five rows came as strips of 2, 2 and 1. Without the last one four rows remain, and the
    // second strip now has to end the transfer.
    p.Strips.pop_back();
    p.Strips.back().Rc = TWRC_XFERDONE;
    src_->Events = {MSG_XFERREADY};
    src_->Pages = {p};
    TRSBitmap b;
    bool aborting = false;
    std::vector<int32_t> told;
    TProgressRec progress;
    progress.Aborting = &aborting;
    progress.OnProgress = [&](TObject*, int32_t Per) { told.push_back(Per); };
    ASSERT_TRUE(Acquire(&b, false, true, nullptr, nullptr, &progress));
    EXPECT_TRUE(told.empty()) << "no percentage of an unknown height";
    ASSERT_EQ(b.Height(), 4);
    // The last sample of the fourth row: 3 rows of 3 samples come before it, and it is the third,
    // so its value is 12.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(3))[2], 12);

    // A source that announces 5 rows and sends 4 gives 4 when cropping, else 5.
    for (bool crop : {true, false}) {
        Reset();
        // This setting is global and Reset does not touch it, so it is put back after the loop for
        // the tests that follow.
        GetGlobalSettings()->SetTwainCropBufferedTransferedImage(crop);
        TFakeTwainPage q = Page(3, 5, 8);
        q.Strips.pop_back();
        q.Strips.back().Rc = TWRC_XFERDONE;
        src_->Events = {MSG_XFERREADY};
        src_->Pages = {q};
        TRSBitmap c;
        ASSERT_TRUE(Acquire(&c));
        EXPECT_EQ(c.Height(), crop ? 4 : 5);
    }
    GetGlobalSettings()->SetTwainCropBufferedTransferedImage(true);
}

TEST_F(TwainEngine, FileTransferLoadsByContentAndRemovesTheFile) {
    p_->FileTransfer = true;
    TRSBitmap picture;
    ASSERT_TRUE(picture.Allocate(6, 4, F::rs24RGB));
    picture.Fill(0.0);
    // A real JPEG is written once to get its bytes, then read into the page and deleted, so the
    // engine finds it only through the fake's file transfer.
    const std::string jpg = ::testing::TempDir() + "twain_engine_page.jpg";
    ASSERT_TRUE(picture.Write(jpg, -1, nullptr));
    std::ifstream in(jpg, std::ios::binary);
    TFakeTwainPage p = Page(6, 4, 24);
    p.FileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    p.FileFormat = 99; // a format no file transfer takes: asked as a bitmap file
    std::remove(jpg.c_str());
    src_->Events = {MSG_XFERREADY};
    src_->Pages = {p};
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(Acquire(&b, false, true, &params));
    EXPECT_EQ(b.Width(), 6);
    EXPECT_EQ(b.Height(), 4);
    // The name ends in .bmp, so this type can only have been found from the content.
    EXPECT_NE(params.FileTypeStr().find("JPEG"), std::string::npos);
    ASSERT_EQ(src_->FileNames.size(), 1u);
    // The name was made up by the engine and is known only through what the fake recorded.
    const std::string& name = src_->FileNames[0];
    EXPECT_EQ(name.substr(name.size() - 4), ".bmp");
    EXPECT_NE(::access(name.c_str(), F_OK), 0) << "removed";

    // What does not load is removed too and no success.
    Reset();
    p_->FileTransfer = true;
    // Two bytes that are no picture: the file is written and the transfer reports success, so the
    // failure comes only when it is loaded.
    p.FileBytes = {'n', 'o'};
    src_->Events = {MSG_XFERREADY};
    src_->Pages = {p};
    EXPECT_FALSE(Acquire(&b));
    ASSERT_EQ(src_->FileNames.size(), 1u);
    EXPECT_NE(::access(src_->FileNames[0].c_str(), F_OK), 0);
}

TEST_F(TwainEngine, BatchesEndAtTheFeedersEndAJamOrTheCallersAbort) {
    // The pages delivered before the stop are kept. A failure on the third page leaves 2, whatever
    // its condition, and an abort set in the first callback leaves 1.
    struct {
        const char* What;
        uint16_t ThirdCondition; // how the third page's strip fails (0: it arrives)
        bool AbortAfterFirst;
        size_t Pages;
    } const cases[] = {
        {"all pages", 0, false, 3},
        {"a jam", TWCC_PAPERJAM, false, 2},
        {"a double feed", TWCC_PAPERDOUBLEFEED, false, 2},
        {"an empty feeder", TWCC_NOMEDIA, false, 2},
        {"the caller aborts", 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Reset();
        src_->Events = {MSG_XFERREADY};
        src_->Pages = {Page(2, 2, 8), Page(2, 2, 8), Page(2, 2, 8)};
        src_->Pages[0].Caption = "first";
        if (c.ThirdCondition) {
            // Pages of two rows have a single strip, so failing the first one fails the whole page
            // before any data arrives.
            src_->Pages[2].Strips[0].Rc = TWRC_FAILURE;
            src_->Pages[2].Strips[0].Condition = c.ThirdCondition;
        }
        bool aborting = false;
        TProgressRec progress;
        // The engine gets the address and not the value, so the callback can stop the batch by
        // changing the variable during the run.
        progress.Aborting = &aborting;
        size_t pages = 0;
        TIOParams own;
        TRSBitmap b;
        const bool ok = Acquire(
            &b, true, true, nullptr,
            [&](TRSBitmap*, TObject*& Params, int32_t, int32_t) {
                ++pages;
                // The same object is used for every page, so each page overwrites what the one
                // before it told.
                Params = &own;
                if (c.AbortAfterFirst)
                    aborting = true;
            },
            &progress);
        // True in every case: a batch that gave at least one page is a success, even if a jam or
        // the caller ended it.
        EXPECT_TRUE(ok);
        EXPECT_EQ(pages, c.Pages);
        EXPECT_EQ(own.Width(), 2);
        EXPECT_EQ(own.DpiX(), 150);
        // Checked only when the batch stops after the first page. Later pages have no caption and
        // write to the same object.
        if (c.AbortAfterFirst) {
            EXPECT_EQ(own.FileName(), "first") << "the page's caption";
        }
        // Even after a jam or an abort the source has to be closed exactly as often as it was
        // opened.
        EXPECT_EQ(src_->Opened, 0);
    }
}

} // namespace rs::twainengine_test
