// The view's video messages: a new frame and a graph event of a playing graph and a source
// reader's notification, posted by number to the view's notice handle; a message for an
// object destroyed meanwhile, or for a view destroyed meanwhile, reaches nothing.
#include <gtest/gtest.h>

#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsstartup.h"
#include "videonotify.h"
#include "x_window_shot.h"

namespace rs::view_video_test {

// A graph as the view sees one.
class TFakeGraph : public TObject, public IRSVideoGraph {
  public:
    // Messages carry this number and not a pointer. The view looks the object up when it handles
    // the message, so the destructor has to take the number back for late messages to find
    // nothing.
    TFakeGraph() : Number(RegisterVideoObject(this)) {}
    ~TFakeGraph() override { UnregisterVideoObject(Number); }
    bool Connected() const override { return IsConnected; }
    void SetAcceptNextFrame(bool Value) override { Accepts.push_back(Value); }
    // Hands out the events from the back of the list, so the last one listed comes first, and
    // returns false once none is left. Each event is delivered once.
    bool GetEventCode(int32_t& Event) override {
        if (Events.empty())
            return false;
        Event = Events.back();
        Events.pop_back();
        return true;
    }
    void SetEndOfStream(bool Value) override { EndOfStream = Value; }
    bool RendersVideo() const override { return Renders; }
    // Returns false while no frame has been set, though the sizes and the empty rows are still
    // written to the arguments.
    bool RenderedFrame(int32_t& Width, int32_t& Height, std::vector<uint8_t>& Rows) override {
        ++FramesTaken;
        Width = FrameWidth;
        Height = FrameHeight;
        Rows = Frame;
        return !Frame.empty();
    }

    int32_t Number;
    bool Renders = false;
    int32_t FrameWidth = 0, FrameHeight = 0;
    std::vector<uint8_t> Frame; // blue, green, red, top row first
    int FramesTaken = 0;
    bool IsConnected = true;
    std::vector<bool> Accepts;
    std::vector<int32_t> Events;
    bool EndOfStream = false;
};

class ViewVideo : public ::testing::Test {
  protected:
    // The scope starts before any view exists. As a member of the fixture it also outlives the
    // views, which are locals of the test bodies.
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
        // Copies the calls made so far, to show the order: the view has already refused further
        // frames when the handler runs, and accepts them again only after it returns. The record
        // is {false} inside the handler and {false, true} afterwards.
        acceptsDuringHandler = g.Accepts;
        ++fired;
    };
    // Posting only queues the message; the handler runs when ProcessGuiEvents delivers it. The
    // calls to NoticeMessage further down skip the queue and act at once.
    ASSERT_TRUE(PostNoticeTo(v->NoticeHandle(), WM_VIEWDSHOWNEWFRAME, g.Number));
    ProcessGuiEvents(20);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(acceptsDuringHandler, std::vector<bool>{false});
    EXPECT_EQ(g.Accepts, (std::vector<bool>{false, true}));

    g.IsConnected = false;
    v->NoticeMessage(WM_VIEWDSHOWNEWFRAME, g.Number);
    EXPECT_EQ(fired, 1) << "a graph not connected is not told";
    v->NoticeMessage(WM_VIEWDSHOWNEWFRAME, 0);
    // A number well beyond the graph's own, which belongs to no registered object here. Like 0, it
    // must be ignored without an error.
    v->NoticeMessage(WM_VIEWDSHOWNEWFRAME, g.Number + 1000);
    EXPECT_EQ(fired, 1) << "no object of that number";
}

TEST_F(ViewVideo, GraphEventEndsTheStreamWithoutAHandler) {
    auto v = TRastrumView::Create();
    TFakeGraph g;
    // Event 1 is the one that makes the view set the end of the stream when no handler is
    // assigned. Event 2 below is there to show that another code does not.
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
    // An assigned handler replaces the view's own treatment. The graph again holds event 1, yet
    // its end of stream stays unset although the handler does nothing but count.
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
    // The notice has a single parameter, so the reader's number and the kind are packed into one
    // value. The view has to split it and turn the number back into the object, which the handler
    // receives as a pointer.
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
        // The message is still queued when the block ends and the graph is destroyed. Its number
        // is kept outside the block for the posts further down.
        ASSERT_TRUE(PostNoticeTo(v->NoticeHandle(), WM_VIEWDSHOWNEWFRAME, number));
    }
    ProcessGuiEvents(20);
    EXPECT_EQ(fired, 0) << "queued before the graph went, handled after";

    // The handle is read while the view exists, because it is needed after the reset. Posting to
    // it must then report failure, as must posting to handle 0.
    const uintptr_t handle = v->NoticeHandle();
    EXPECT_NE(handle, 0u);
    v.reset();
    EXPECT_FALSE(PostNoticeTo(handle, WM_VIEWDSHOWNEWFRAME, number));
    EXPECT_FALSE(PostNoticeTo(0, WM_VIEWDSHOWNEWFRAME, number));
}

// The view is the renderer: while the graph of its I/O component renders, the frame on show is
// painted over the image's drawn rectangle, stretched from the image's source window.
class ViewVideoPaint : public test::TCodecsStartedTest {
  protected:
    void SetUp() override {
        test::TCodecsStartedTest::SetUp();
        // Installs a factory that makes a fake graph, and receives the previous factories in the
        // last two arguments so that TearDown can put them back.
        SetVideoObjectFactories(
            nullptr,
            [this](uintptr_t) {
                auto g = std::make_unique<TFakeGraph>();
                // Only an observing pointer is kept, as ownership goes to the caller with the
                // return. It must not be used once the view that holds the graph is gone.
                graph = g.get();
                return g;
            },
            &savedReader, &savedPlayer);
    }
    // The factory captures this fixture, so it must not stay installed after the test; a later
    // call would reach a destroyed object.
    void TearDown() override { SetVideoObjectFactories(savedReader, savedPlayer); }
    // Reads three bytes per pixel, with blue in the lowest byte of the result: blue is 0x0000FF
    // and red 0xFF0000, the reverse of a TColor.
    static uint32_t Px(const TBitmap& B, int X, int Y) {
        const uint8_t* p = B.ScanLine(Y) + 3 * X;
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    // Repaints and lets the events run before taking the picture, then also compares it with what
    // the X window really shows.
    static void Grab(TRastrumView& V, TBitmap& Shot) {
        V.RepaintNow();
        ProcessGuiEvents(20);
        V.GrabClient(Shot);
        test::ExpectXShotEquals(V.WindowId(), Shot);
    }
    TVideoObjectFactory savedReader, savedPlayer;
    TFakeGraph* graph = nullptr;
};

TEST_F(ViewVideoPaint, TheFrameOnShowCoversTheImageStretchedToItsSize) {
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    // Without centring the picture starts at the client's top-left corner, so the sample points
    // below can be computed from (0, 0).
    v->SetCenter(false);
    v->SetBackground(TColor(0x00C0C0C0));
    v->SetBounds(0, 0, 60, 40);
    v->RSBitmap()->Allocate(20, 10, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
    v->Show();
    v->SetZoom(200); // the image covers (0, 0)-(40, 20)
    v->Update();
    ProcessGuiEvents(30);
    ASSERT_NE(v->IO().DShowParams(), nullptr);
    ASSERT_NE(graph, nullptr);
    // A 4 x 2 video: its left half blue, its right half red, the lower row green at x 0.
    graph->FrameWidth = 4;
    graph->FrameHeight = 2;
    graph->Frame = {0xFF, 0,    0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF,
                    0,    0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF};
    TBitmap shot;
    Grab(*v, shot);
    EXPECT_EQ(Px(shot, 5, 5), 0xFFFFFFu) << "nothing while the graph does not render";

    graph->Renders = true;
    // Sent only after the graph has begun to render, so that the paint it leads to finds a frame
    // to show.
    v->NoticeMessage(WM_VIEWDSHOWNEWFRAME, graph->Number);
    Grab(*v, shot);
    struct TCase {
        int X, Y;
        uint32_t Color;
    };
    // Each video pixel covers 10 x 10 screen pixels (the image's 20 x 10 at 200 %, from 4 x 2).
    for (const TCase& c :
         {TCase{0, 0, 0x0000FFu}, TCase{19, 9, 0x0000FFu}, TCase{20, 0, 0xFF0000u}, TCase{39, 9, 0xFF0000u},
          TCase{0, 10, 0x00FF00u}, TCase{9, 19, 0x00FF00u}, TCase{10, 10, 0x0000FFu},
          TCase{39, 19, 0xFF0000u}, TCase{40, 5, 0xC0C0C0u}, TCase{5, 20, 0xC0C0C0u}}) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
        // The video pixel is the position divided by 10: (19, 9) falls in column 1 of row 0 and is
        // blue, (20, 0) in column 2 and is red. The points (40, 5) and (5, 20) lie just outside
        // the 40 x 20 picture and must show the background.
        EXPECT_EQ(Px(shot, c.X, c.Y), c.Color);
    }

    // Stopped: the image again, and the image itself was never written.
    graph->Renders = false;
    // No message announces the end of rendering here, so the test itself marks the client area for
    // painting.
    v->InvalidateClient();
    Grab(*v, shot);
    EXPECT_EQ(Px(shot, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(static_cast<const uint8_t*>(v->RSBitmap()->GetScanLine(0))[0], 0xFF);
}

} // namespace rs::view_video_test
