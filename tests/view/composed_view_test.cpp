// A view made of the shared parts: a small film-strip window that holds the playback clock, the
// touch handler and the text-edit session, with hosts of its own, and one part of its own (a
// readout of the shown frame and the zoom behind a host interface of its own). It plays,
// loops, takes a pinch and a pan, renames a frame in place, and its readout follows, with no
// code of the image or thumbnail view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls.h"
#include "graphics.h"
#include "rsgesturehandler.h"
#include "rsplaybackclock.h"
#include "rstexteditsession.h"
#include "viewcontrol.h"

namespace rs::test::composed_view_test {

// The strip's own part: the text that tells where the strip is.
class IStripReadoutHost {
  public:
    virtual ~IStripReadoutHost() = default;
    virtual int32_t ReadoutFrame() const = 0;
    virtual int32_t ReadoutCount() const = 0;
    virtual double ReadoutZoom() const = 0;
};

class TStripReadout {
  public:
    explicit TStripReadout(const IStripReadoutHost& Host) : fHost(Host) {}
    std::string Text() const {
        return "frame " + std::to_string(fHost.ReadoutFrame() + 1) + " of " +
               std::to_string(fHost.ReadoutCount()) + " at " +
               std::to_string(static_cast<int32_t>(fHost.ReadoutZoom())) + "%";
    }

  private:
    const IStripReadoutHost& fHost;
};

// The strip: Count frames, each with its delay; timer 1 is the clock's.
class TFilmStrip : public TCustomViewControl {
  public:
    explicit TFilmStrip(std::vector<double> Delays) : fDelays(std::move(Delays)), fNames(fDelays.size()) {}

    // Public names as one-line forwards to the parts.
    bool Playing() const { return fClock.Playing(); }
    void SetPlaying(bool Value) { fClock.SetPlaying(Value); }
    void SetPlayLoop(bool Value) { fClock.SetLoop(Value); }
    void SetPlaySpeed(double Value) { fClock.SetSpeed(Value); }
    int32_t PlayInterval() const { return fClock.Interval(); }
    TRSViewerGestures& Gestures() { return fTouch.Gestures(); }
    std::string Readout() const { return fReadout.Text(); }
    // Renames the shown frame in a box over the strip; an empty name is refused.
    void RenameFrame() { fEdit.Open(TFont(), TRect{0, 0, 100, 20}, fNames[static_cast<size_t>(fFrame)]); }
    TEdit* NameEditor() const { return fEdit.Box(); }
    const std::string& FrameName(int32_t I) const { return fNames[static_cast<size_t>(I)]; }
    void TimerMessage(int32_t Id) override {
        if (Id == 1)
            fClock.Step();
    }
    bool GestureMessage(const TGestureInfo& Info) override { return fTouch.Message(Info); }

    int32_t Frame() const { return fFrame; }
    double Zoom() const { return fZoom; }
    TPoint Origin() const { return fOrigin; }

  private:
    struct TPlayHost final : IRSPlaybackHost {
        TFilmStrip& S;
        explicit TPlayHost(TFilmStrip& Strip) : S(Strip) {}
        bool PlayArmTimer(int32_t Ms) override {
            if (Ms > 0)
                return S.SetWindowTimer(1, Ms);
            S.KillWindowTimer(1);
            return true;
        }
        double PlayFrameDelay() override { return S.fDelays[static_cast<size_t>(S.fFrame)]; }
        TRSPlayStep PlayStep(bool Loop) override {
            const auto n = static_cast<int32_t>(S.fDelays.size());
            if (S.fFrame + 1 >= n && !Loop)
                return TRSPlayStep::Stop();
            S.fFrame = (S.fFrame + 1) % n;
            return TRSPlayStep::Next(PlayFrameDelay());
        }
    };
    struct TTouchHost final : IRSGestureHost {
        TFilmStrip& S;
        explicit TTouchHost(TFilmStrip& Strip) : S(Strip) {}
        void GestureOffer(const TGestureInfo&, bool&) override {}
        void GestureConfigure(const std::vector<TGestureConfig>& Records) override {
            S.SetGestureConfig(Records);
        }
        double GestureZoomNow(bool) override { return S.fZoom; }
        void GestureZoomTo(double Zoom, const TPoint&) override { S.fZoom = Zoom; }
        TPoint GestureOrigin() override { return S.fOrigin; }
        void GesturePanTo(int32_t X, int32_t Y) override { S.fOrigin = {X, Y}; }
    };
    struct TEditHost final : IRSTextEditHost {
        TFilmStrip& S;
        explicit TEditHost(TFilmStrip& Strip) : S(Strip) {}
        TWinControl* TextEditParent() override { return &S; }
        bool TextEditCommit(const std::string& Text) override {
            if (Text.empty())
                return false;
            S.fNames[static_cast<size_t>(S.fFrame)] = Text;
            return true;
        }
    };
    struct TReadoutHost final : IStripReadoutHost {
        const TFilmStrip& S;
        explicit TReadoutHost(const TFilmStrip& Strip) : S(Strip) {}
        int32_t ReadoutFrame() const override { return S.fFrame; }
        int32_t ReadoutCount() const override { return static_cast<int32_t>(S.fDelays.size()); }
        double ReadoutZoom() const override { return S.fZoom; }
    };

    std::vector<double> fDelays;
    std::vector<std::string> fNames;
    int32_t fFrame = 0;
    double fZoom = 100;
    TPoint fOrigin{0, 0};
    TPlayHost fPlayHost{*this};
    TRSPlaybackClock fClock{fPlayHost, TRSPlaybackClock::TStart::ArmTimer, 1};
    TTouchHost fTouchHost{*this};
    TRSGestureHandler fTouch{fTouchHost, {.ItemGestures = false, .LimitsBeforeMultiplier = false}};
    TEditHost fEditHost{*this};
    TRSTextEditSession fEdit{fEditHost};
    TReadoutHost fReadoutHost{*this};
    TStripReadout fReadout{fReadoutHost};
};

TGestureInfo Step(uint32_t Id, uint32_t Flags, uint64_t Argument, TPoint At = {}) {
    TGestureInfo g;
    g.ID = Id;
    g.Flags = Flags;
    g.Arguments = Argument;
    g.Location = At;
    return g;
}

TEST(ComposedView, AFilmStripOfTheSharedPartsAndOneOfItsOwn) {
    TFilmStrip strip({40, 80, 120});
    strip.SetBounds(0, 0, 120, 40);
    EXPECT_EQ(strip.Readout(), "frame 1 of 3 at 100%");

    // Playing: the timer runs for the shown frame's delay, divided by the speed.
    strip.SetPlaySpeed(2);
    strip.SetPlaying(true);
    EXPECT_EQ(strip.PlayInterval(), 20);
    EXPECT_TRUE(strip.WindowTimerActive(1));
    strip.TimerMessage(1);
    EXPECT_EQ(strip.Frame(), 1);
    EXPECT_EQ(strip.PlayInterval(), 40);
    strip.TimerMessage(1);
    strip.TimerMessage(1); // loops to the first frame
    EXPECT_EQ(strip.Readout(), "frame 1 of 3 at 100%");
    // Without looping it stops on the last frame, its timer killed.
    strip.SetPlayLoop(false);
    strip.TimerMessage(1);
    strip.TimerMessage(1);
    strip.TimerMessage(1);
    EXPECT_FALSE(strip.Playing());
    EXPECT_EQ(strip.Frame(), 2);
    EXPECT_FALSE(strip.WindowTimerActive(1));

    // Touch: switching a kind on configures the window; a pinch zooms, a pan moves.
    strip.Gestures().Zoom().SetEnabled(true);
    strip.Gestures().Pan().SetEnabled(true);
    EXPECT_EQ(strip.GestureConfig().size(), 2u);
    EXPECT_FALSE(strip.GestureMessage(Step(kGestureIdZoom, kGestureFlagBegin, 100)));
    EXPECT_TRUE(strip.GestureMessage(Step(kGestureIdZoom, 0, 250)));
    EXPECT_FALSE(strip.GestureMessage(Step(kGestureIdPan, kGestureFlagBegin, 0, {50, 50})));
    EXPECT_TRUE(strip.GestureMessage(Step(kGestureIdPan, 0, 0, {20, 45})));
    EXPECT_EQ(strip.Origin(), (TPoint{30, 5}));
    EXPECT_EQ(strip.Readout(), "frame 3 of 3 at 250%");

    // The text-edit session: the shown frame renamed in place; an empty name stays unwritten.
    strip.RenameFrame();
    ASSERT_NE(strip.NameEditor(), nullptr);
    TEdit& box = *strip.NameEditor();
    TVirtualKey enter = vkReturn;
    TShiftState none;
    box.OnKeyDown(&box, enter, none);
    EXPECT_NE(strip.NameEditor(), nullptr);
    box.SetText("last");
    enter = vkReturn;
    box.OnKeyDown(&box, enter, none);
    EXPECT_EQ(strip.NameEditor(), nullptr);
    EXPECT_EQ(strip.FrameName(2), "last");
}

} // namespace rs::test::composed_view_test
