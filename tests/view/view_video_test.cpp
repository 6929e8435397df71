// The view's video messages: a new frame and a graph event of a playing graph and a source
// reader's notification, posted by number to the view's notice handle; a message for an
// object destroyed meanwhile, or for a view destroyed meanwhile, reaches nothing.
#include <gtest/gtest.h>

#include "qtapp.h"
#include "rastrumview.h"
#include "rsstartup.h"
#include "videonotify.h"

namespace rs::view_video_test {

// A graph as the view sees one.
class TFakeGraph : public TObject, public IRSVideoGraph {
  public:
    TFakeGraph() : Number(RegisterVideoObject(this)) {}
    ~TFakeGraph() override { UnregisterVideoObject(Number); }
    bool Connected() const override { return IsConnected; }
    void SetAcceptNextFrame(bool Value) override { Accepts.push_back(Value); }
    bool GetEventCode(int32_t& Event) override {
        if (Events.empty())
            return false;
        Event = Events.back();
        Events.pop_back();
        return true;
    }
    void SetEndOfStream(bool Value) override { EndOfStream = Value; }

    int32_t Number;
    bool IsConnected = true;
    std::vector<bool> Accepts;
    std::vector<int32_t> Events;
    bool EndOfStream = false;
};

class ViewVideo : public ::testing::Test {
  protected:
    void SetUp() override { started = std::make_unique<TRSStaticUnitsScope>(); }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_F(ViewVideo, NewFrameFiresWhileTheGraphAcceptsNoOtherFrame) {
    auto v = TRastrumView::Create();
    TFakeGraph g;
    std::vector<bool> acceptsDuringHandler;
    int fired = 0;
    v->OnDShowNewFrame = [&](TObject* Sender) {
        EXPECT_EQ(Sender, v.get());
        acceptsDuringHandler = g.Accepts;
        ++fired;
    };
    ASSERT_TRUE(PostNoticeTo(v->NoticeHandle(), WM_VIEWDSHOWNEWFRAME, g.Number));
    ProcessGuiEvents(20);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(acceptsDuringHandler, std::vector<bool>{false});
    EXPECT_EQ(g.Accepts, (std::vector<bool>{false, true}));

    g.IsConnected = false;
    v->NoticeMessage(WM_VIEWDSHOWNEWFRAME, g.Number);
    EXPECT_EQ(fired, 1) << "a graph not connected is not told";
    v->NoticeMessage(WM_VIEWDSHOWNEWFRAME, 0);
    v->NoticeMessage(WM_VIEWDSHOWNEWFRAME, g.Number + 1000);
    EXPECT_EQ(fired, 1) << "no object of that number";
}

TEST_F(ViewVideo, GraphEventEndsTheStreamWithoutAHandler) {
    auto v = TRastrumView::Create();
    TFakeGraph g;
    g.Events = {1};
    v->NoticeMessage(WM_VIEWDSHOWEVENT, g.Number);
    EXPECT_TRUE(g.EndOfStream);
    EXPECT_TRUE(g.Events.empty());

    TFakeGraph h;
    h.Events = {2};
    v->NoticeMessage(WM_VIEWDSHOWEVENT, h.Number);
    EXPECT_FALSE(h.EndOfStream) << "another event";

    TFakeGraph k;
    k.Events = {1};
    int fired = 0;
    v->OnDShowEvent = [&](TObject*) { ++fired; };
    v->NoticeMessage(WM_VIEWDSHOWEVENT, k.Number);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(k.EndOfStream) << "the handler takes the event";
    k.IsConnected = false;
    v->NoticeMessage(WM_VIEWDSHOWEVENT, k.Number);
    EXPECT_EQ(fired, 1);
}

TEST_F(ViewVideo, ReaderNoticeNamesTheReaderAndTheKind) {
    auto v = TRastrumView::Create();
    TFakeGraph reader;
    std::vector<std::pair<TObject*, TRSMediaFountationNotifyType>> got;
    v->OnMediaFoundationNotify = [&](TObject*, TObject* R, TRSMediaFountationNotifyType T) {
        got.emplace_back(R, T);
    };
    ASSERT_TRUE(
        PostNoticeTo(v->NoticeHandle(), WM_VIEWMFNOTIFY,
                     PackReaderNotice(reader.Number,
                                      static_cast<uint8_t>(TRSMediaFountationNotifyType::rsmfnENDOFSTREAM))));
    ProcessGuiEvents(20);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, &reader);
    EXPECT_EQ(got[0].second, TRSMediaFountationNotifyType::rsmfnENDOFSTREAM);
}

TEST_F(ViewVideo, NoticesOfDestroyedObjectsAndViewsReachNothing) {
    auto v = TRastrumView::Create();
    int fired = 0;
    v->OnDShowNewFrame = [&](TObject*) { ++fired; };
    int32_t number = 0;
    {
        TFakeGraph g;
        number = g.Number;
        ASSERT_TRUE(PostNoticeTo(v->NoticeHandle(), WM_VIEWDSHOWNEWFRAME, number));
    }
    ProcessGuiEvents(20);
    EXPECT_EQ(fired, 0) << "queued before the graph went, handled after";

    const uintptr_t handle = v->NoticeHandle();
    EXPECT_NE(handle, 0u);
    v.reset();
    EXPECT_FALSE(PostNoticeTo(handle, WM_VIEWDSHOWNEWFRAME, number));
    EXPECT_FALSE(PostNoticeTo(0, WM_VIEWDSHOWNEWFRAME, number));
}

} // namespace rs::view_video_test
