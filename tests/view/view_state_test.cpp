// The view state stream: a round trip of everything it carries into a fresh view, streams of
// the older versions built field by field, and streams that must change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "byte_fields.h"
#include "file_util.h"
#include "fuzz_seeds.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "rsxlayers.h"
#include "trickle_stream.h"
#include "view_snapshot.h"

namespace rs {
namespace view_state_test {

using test::Append;
using test::Bytes;
using test::Put16;
using test::Put32;

// Clears the stream first so it holds nothing but B, then rewinds it so a following LoadState
// reads from the first byte. Every call site that feeds built bytes to a view goes through here.
void Into(const Bytes& B, TMemoryStream& S) {
    S.Clear();
    // An empty vector may return a null data pointer, so nothing is written for it. The "empty"
    // case then loads from a stream of size 0.
    if (!B.empty())
        S.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    S.SetPosition(0);
}

// The selection as the bytes SaveSelectionToStream writes. The tests compare selections in this
// form, and ViewStateVersions puts the same bytes into its streams as the block after the version.
Bytes SelectionBlock(TRastrumView& V) {
    TMemoryStream s;
    V.SaveSelectionToStream(s);
    return test::StreamBytes(s);
}

// A 600 x 400 picture with a shape and a text layer in a 200 x 150 client.
std::unique_ptr<TRastrumView> MakeView() {
    auto v = test::OffscreenView(200, 150, TScrollStyle::ssBoth);
    v->RSBitmap()->Allocate(600, 400, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0x4080C0));
    v->Update();
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    return v;
}

// Adds two layers above the background, which is why the tests expect a LayersCount of 3
// afterwards. Ownership of each layer moves into the view, so neither pointer may be used after
// its LayersAdd.
void AddLayers(TRastrumView& V) {
    auto shape = std::make_unique<TRSShapeLayer>(&V);
    shape->SetShape(TRSShape::rssEllipse);
    shape->SetBounds(40, 50, 90, 60);
    shape->SetName("Ellipse");
    V.LayersAdd(std::move(shape));
    auto text = std::make_unique<TRSTextLayer>(&V);
    text->SetText("state");
    text->SetBounds(300, 200, 100, 40);
    V.LayersAdd(std::move(text));
    V.Update();
}

Bytes LayersStream(TRastrumView& V) {
    TMemoryStream s;
    V.LayersSaveToStream(s);
    return test::StreamBytes(s);
}

// Everything the state carries, as read back from a view.
struct TCarried {
    // The defaulted comparison checks these doubles exactly, without a tolerance, so a zoom has to
    // come back bit for bit equal in value. The selection, the layers and the picture are not held
    // here; the tests compare them separately.
    double ZoomX, ZoomY;
    int32_t ViewX, ViewY;
    TRSHAlign H;
    TRSVAlign V;
    TResampleFilter Filter;
    TRSBackgroundStyle Background;
    TRSGridKind Grid;
    bool Stretch, Shrink;
    // Option sets are kept as their bit patterns, so one comparison covers every option, including
    // those a test never sets.
    uint64_t SelOptions, General, Layers;
    bool BarsAlways, Alpha;
    TScrollStyle Bars;
    uint64_t Display;
    friend bool operator==(const TCarried&, const TCarried&) = default;
};

TCarried Carried(TRastrumView& V) {
    // The values are matched to the fields of TCarried by position alone. Neighbours of one type,
    // such as Stretch and Shrink, could be swapped without an error from the compiler, so a new
    // field must go to the same place in both lists.
    return {V.ZoomX(),
            V.ZoomY(),
            V.ViewX(),
            V.ViewY(),
            V.ImageHorizAlignment(),
            V.ImageVertAlignment(),
            V.ZoomFilter(),
            V.BackgroundStyle(),
            V.DisplayGridKind(),
            V.AutoStretch(),
            V.AutoShrink(),
            V.SelectionOptions().ToBits(),
            V.MouseInteractGeneral().ToBits(),
            V.MouseInteractLayers().ToBits(),
            V.ScrollBarsAlwaysVisible(),
            V.EnableAlphaChannel(),
            V.ScrollBars(),
            V.DisplayOptions().ToBits()};
}

class ViewState : public test::TCodecsStartedTest {};

TEST_F(ViewState, RoundTripIntoAFreshViewReproducesEverything) {
    auto v = MakeView();
    AddLayers(*v);
    v->SetImageHorizAlignment(TRSHAlign::rshRight);
    v->SetImageVertAlignment(TRSVAlign::rsvBottom);
    v->SetZoom(150);
    // ZoomY is given another value than SetZoom received, so that a stream which mixed up the two
    // axes, or carried one for both, would not compare equal.
    v->SetZoomY(175);
    v->SetViewX(40);
    v->SetViewY(30);
    v->SetZoomFilter(TResampleFilter::rfFastLinear);
    v->SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    v->SetDisplayGridKind(TRSGridKind::rsdgGuideLines);
    TRSSelectionOptions so;
    so.Include(TRSSelectionOption::rssoMoveable);
    so.Include(TRSSelectionOption::rssoSelectOnlyImageLayers);
    v->SetSelectionOptions(so);
    v->SetMouseInteractGeneral(
        TRSMouseInteract{TRSMouseInteractItems::miSelect, TRSMouseInteractItems::miPdfSelectRgn});
    v->SetMouseInteractLayers(TRSMouseInteractLayers{TRSMouseInteractLayerItems::mlMoveLayers,
                                                     TRSMouseInteractLayerItems::mlResizeLayers});
    v->SetScrollBarsAlwaysVisible(true);
    v->SetEnableAlphaChannel(false);
    v->SetScrollBars(TScrollStyle::ssVertical);
    // Reads the present options and adds one, so the others keep their values; setting a set built
    // from nothing would clear them.
    TRSDisplayOptions d = v->DisplayOptions();
    d.Include(TRSDisplayOptionsItem::rsdoDisableAutoFitWhenZoom);
    v->SetDisplayOptions(d);
    v->Select(20, 30, 120, 90);
    // Loading makes layer 0 current and its only selected layer (records keep the flag).
    v->SetLayersCurrentEx(0, false, true, false);
    // The expected values are read back from the view after all setters have run, not copied from
    // the arguments. What counts is therefore what the view holds at the moment of saving.
    const TCarried want = Carried(*v);
    const Bytes selection = SelectionBlock(*v);
    const Bytes layers = LayersStream(*v);
    ASSERT_EQ(want.ZoomY, 175);

    const std::string file = tmp.File("view.state");
    v->SaveState(file);
    // Saving leaves the selection as it was.
    EXPECT_EQ(SelectionBlock(*v), selection);
    const Bytes bytes = test::ReadBytes(file);
    // The checks below read 16 bytes of magic and the 4 bytes of the version at offset 16, so the
    // test stops here if the file is too short for them.
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "RASTRUMVIEWSTATE");
    EXPECT_EQ(test::Get32(bytes, 16), 86u);

    auto w = test::OffscreenView(200, 150, TScrollStyle::ssBoth);
    // The receiving view gets the same selection base as the source before it loads. TCarried does
    // not compare the base.
    w->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    ASSERT_TRUE(w->LoadState(file));
    EXPECT_EQ(Carried(*w), want);
    EXPECT_EQ(SelectionBlock(*w), selection);
    EXPECT_TRUE(w->Selected());
    EXPECT_EQ(LayersStream(*w), layers);
    EXPECT_EQ(w->LayersCount(), 3);
    // This view never had a picture allocated by the test, so the width of 600 can only have come
    // out of the stream.
    EXPECT_EQ(w->RSBitmap()->Width(), 600);
    // From a pipe, which can tell neither its size nor seek back: the same view.
    test::PipeStream pipe(bytes, 1000);
    auto p = test::OffscreenView(200, 150, TScrollStyle::ssBoth);
    p->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    ASSERT_TRUE(p->LoadState(pipe));
    EXPECT_EQ(Carried(*p), want);
    EXPECT_EQ(SelectionBlock(*p), selection);
    EXPECT_EQ(LayersStream(*p), layers);
}

TEST_F(ViewState, FitFlagsTravel) {
    // The element type of the list is deduced from its first entry, which is why only that one
    // names std::pair. The three entries are the combinations with at least one flag on.
    for (const auto& [stretch, shrink] : {std::pair{true, false}, {false, true}, {true, true}}) {
        auto v = MakeView();
        v->SetAutoStretch(stretch);
        v->SetAutoShrink(shrink);
        TMemoryStream s;
        v->SaveState(s);
        auto w = test::OffscreenView(200, 150);
        s.SetPosition(0);
        ASSERT_TRUE(w->LoadState(s));
        EXPECT_EQ(w->AutoStretch(), stretch);
        EXPECT_EQ(w->AutoShrink(), shrink);
    }
}

// A state stream of any version, field by field, with the offsets of its fields.
struct TStateSpec {
    // The defaults describe a stream of version 86 whose fields are all within range.
    // RefusedStreamsChangeNothing relies on that: it loads the default stream at its end and
    // expects success.
    int32_t Version = 86;
    double ZoomX = 100, ZoomY = 100;
    int32_t ViewX = 0, ViewY = 0;
    uint8_t Legacy = 0;
    uint8_t H = 1, V = 1; // version 2 on
    uint8_t Centre = 1;   // version 1
    uint8_t Filter = 0, Background = 0;
    uint8_t Grid = 0; // version 3 on; before: an old byte
    uint8_t Fit = 0;  // versions 1 to 85
    uint8_t Stretch = 0, Shrink = 0;
    uint32_t SelOptions = 0, General = 0;
    uint16_t Layers = 0; // version 86 on
    uint8_t BarsAlways = 0, Alpha = 1, Bars = 3;
    uint8_t Display = 0x05; // version 4 on
    // Empty until the fixture's SetUp fills them with blocks saved by a real view. Build copies
    // them in unchanged.
    Bytes Selection, LayersStream;

    // Writes the fields in stream order and, if At is given, records the offset of each name just
    // before its field. A field that the version lacks still gets a mark, which then equals the
    // offset of the next one: in version 86 "fit" and "stretch" are the same place.
    Bytes Build(std::map<std::string, size_t>* At = nullptr) const {
        Bytes b;
        auto mark = [&](const char* Name) {
            if (At)
                (*At)[Name] = b.size();
        };
        // The 16 characters go in without a terminating zero, so the version starts at offset 16.
        for (char c : std::string("RASTRUMVIEWSTATE"))
            b.push_back(static_cast<uint8_t>(c));
        mark("version");
        Put32(b, static_cast<uint32_t>(Version));
        mark("selection");
        Append(b, Selection);
        // Copies the bits of the double and writes the low half first, then the high half. On a
        // little-endian machine this is the order in memory, which zoomAt uses when it overwrites
        // the eight bytes.
        auto putDouble = [&](double d) {
            uint64_t u;
            std::memcpy(&u, &d, 8);
            Put32(b, static_cast<uint32_t>(u));
            Put32(b, static_cast<uint32_t>(u >> 32));
        };
        mark("zoomx");
        putDouble(ZoomX);
        mark("zoomy");
        putDouble(ZoomY);
        Put32(b, static_cast<uint32_t>(ViewX));
        Put32(b, static_cast<uint32_t>(ViewY));
        mark("legacy");
        b.push_back(Legacy);
        mark("align");
        // Version 1 has one byte here and later versions have two, so every later field shifts.
        // Offsets must therefore come from the marks and not from constants.
        if (Version >= 2) {
            b.push_back(H);
            b.push_back(V);
        } else {
            b.push_back(Centre);
        }
        mark("filter");
        b.push_back(Filter);
        mark("background");
        b.push_back(Background);
        mark("grid");
        b.push_back(Grid);
        mark("fit");
        if (Version < 86)
            b.push_back(Fit);
        mark("stretch");
        b.push_back(Stretch);
        b.push_back(Shrink);
        mark("seloptions");
        Put32(b, SelOptions);
        mark("general");
        Put32(b, General);
        mark("layers");
        // Version 86 drops the one-byte fit field and gains these two bytes. From "zoomx" to
        // "layersstream" that makes 62 bytes in version 86 against 61 in version 85.
        if (Version >= 86)
            Put16(b, Layers);
        mark("barsalways");
        b.push_back(BarsAlways);
        mark("alpha");
        b.push_back(Alpha);
        mark("bars");
        b.push_back(Bars);
        mark("display");
        if (Version >= 4)
            b.push_back(Display);
        // Four integers, 77 to 80, stand before the layers stream in every version. No test reads
        // them back, but their 16 bytes keep the layers stream at its place.
        for (int i = 0; i < 4; ++i)
            Put32(b, 77u + static_cast<uint32_t>(i));
        mark("layersstream");
        Append(b, LayersStream);
        mark("end");
        return b;
    }
};

class ViewStateVersions : public ViewState {
  protected:
    // The picture is shrunk to 60 x 40 before the selection is made, so that the selection from
    // (5, 5) to (50, 35) lies inside it. The source view ends with this method; fSpec keeps only
    // copied bytes.
    void SetUp() override {
        ViewState::SetUp();
        auto src = MakeView();
        src->RSBitmap()->Allocate(60, 40, TRSPixelFormat::rs24RGB); // small seeds for the fuzzer
        src->Update();
        AddLayers(*src);
        src->Select(5, 5, 50, 35);
        fSpec.Selection = SelectionBlock(*src);
        fSpec.LayersStream = LayersStream(*src);
    }
    // A view whose settings differ from every stream's, so that what a stream leaves alone
    // shows.
    std::unique_ptr<TRastrumView> Target() {
        auto w = test::OffscreenView(200, 150);
        w->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        w->SetDisplayGridKind(TRSGridKind::rsdgPixelGrid);
        w->SetMouseInteractLayers(TRSMouseInteractLayers{TRSMouseInteractLayerItems::mlRotateLayers});
        TRSDisplayOptions d = w->DisplayOptions();
        // With this option the target's display options read 0x07, while the streams carry 0x05. A
        // version below 4 must leave the 0x07 standing.
        d.Include(TRSDisplayOptionsItem::rsdoDisableAutoFitWhenZoom);
        w->SetDisplayOptions(d);
        return w;
    }
    TStateSpec fSpec;
};

TEST_F(ViewStateVersions, OlderVersionsApplyWhatTheyCarry) {
    // Version to Shrink go into the stream; H to Display are what the view must hold after loading
    // it.
    struct TCase {
        int32_t Version;
        uint8_t Centre, Fit, Stretch, Shrink;
        TRSHAlign H;
        TRSVAlign V;
        bool Stretched, Shrunk;
        TRSGridKind Grid;
        uint64_t LayersSet, Display;
    };
    const uint64_t kept = TRSMouseInteractLayers{TRSMouseInteractLayerItems::mlRotateLayers}.ToBits();
    const uint64_t keptDisplay = 0x07; // the target's: kept below version 4
    // Every stream is given 2 for both alignments and 4 for the grid, so a row's expectation shows
    // whether its version reads them. Version 2 takes the alignments, giving right and bottom, but
    // keeps the target's pixel grid; version 3 also takes the grid and shows snap points.
    const TCase cases[] = {
        // Version 1: the centre byte centres both ways, a zero one aligns top-left; the old
        // grid byte is dropped; no display options.
        {1, 1, 0, 0, 0, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, false, false, TRSGridKind::rsdgPixelGrid,
         kept, keptDisplay},
        {1, 0, 0, 0, 0, TRSHAlign::rshLeft, TRSVAlign::rsvTop, false, false, TRSGridKind::rsdgPixelGrid, kept,
         keptDisplay},
        {2, 0, 0, 1, 0, TRSHAlign::rshRight, TRSVAlign::rsvBottom, true, false, TRSGridKind::rsdgPixelGrid,
         kept, keptDisplay},
        {3, 0, 0, 0, 1, TRSHAlign::rshRight, TRSVAlign::rsvBottom, false, true, TRSGridKind::rsdgSnapPoints,
         kept, keptDisplay},
        {4, 0, 0, 0, 0, TRSHAlign::rshRight, TRSVAlign::rsvBottom, false, false, TRSGridKind::rsdgSnapPoints,
         kept, 0x05},
        // Version 85: the fit byte turns both fit flags on; the layer interactions stay.
        {85, 0, 1, 0, 0, TRSHAlign::rshRight, TRSVAlign::rsvBottom, true, true, TRSGridKind::rsdgSnapPoints,
         kept, 0x05},
        {86, 0, 0, 1, 1, TRSHAlign::rshRight, TRSVAlign::rsvBottom, true, true, TRSGridKind::rsdgSnapPoints,
         0x0003, 0x05},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Version);
        // A copy for each case, so that no field set for one version reaches the next.
        TStateSpec spec = fSpec;
        spec.Version = c.Version;
        spec.Centre = c.Centre;
        spec.H = 2;
        spec.V = 2;
        spec.Grid = 4; // snap points from version 3 on
        spec.Fit = c.Fit;
        spec.Stretch = c.Stretch;
        spec.Shrink = c.Shrink;
        spec.Layers = 0x0003; // moving and resizing layers, which keep the region selection
        // Bit 26 is the last general interaction that is accepted; the refused streams below start
        // at bit 27.
        spec.General = 1u << 26;
        spec.ZoomX = 50;
        spec.ZoomY = 25;
        auto w = Target();
        TMemoryStream s;
        Into(spec.Build(), s);
        // The name holds the centre byte as well because version 1 occurs twice, as "version1-1"
        // and "version1-0"; with the version alone the two seeds would share a name.
        test::WriteFuzzSeed("view_state",
                            "version" + std::to_string(c.Version) + "-" + std::to_string(c.Centre),
                            spec.Build());
        ASSERT_TRUE(w->LoadState(s));
        EXPECT_EQ(w->ImageHorizAlignment(), c.H);
        EXPECT_EQ(w->ImageVertAlignment(), c.V);
        EXPECT_EQ(w->AutoStretch(), c.Stretched);
        EXPECT_EQ(w->AutoShrink(), c.Shrunk);
        EXPECT_EQ(w->DisplayGridKind(), c.Grid);
        EXPECT_EQ(w->MouseInteractLayers().ToBits(), c.LayersSet);
        EXPECT_EQ(w->MouseInteractGeneral().ToBits(), uint64_t{1} << 26);
        EXPECT_EQ(w->DisplayOptions().ToBits(), c.Display);
        EXPECT_EQ(w->LayersCount(), 3);
        // The load must end exactly at the end of the stream. A field read with the wrong size for
        // its version would shift all that follows and show here, even if the settings happened to
        // match.
        EXPECT_EQ(s.Position(), s.Size());
        // The zoom is compared only where neither fit flag is on, since a view that fits its
        // picture chooses the zoom itself. That leaves both rows of version 1 and the row of
        // version 4.
        if (!c.Stretched && !c.Shrunk) {
            EXPECT_EQ(w->ZoomX(), 50);
            EXPECT_EQ(w->ZoomY(), 25);
        }
    }
}

// Streams that are refused: another start, a version out of range, any field out of its
// range, a damaged selection block or layers stream, and every stream cut short. Each
// leaves the view exactly as it was.
TEST_F(ViewStateVersions, RefusedStreamsChangeNothing) {
    std::map<std::string, size_t> at;
    const Bytes good = fSpec.Build(&at);
    // Returns the good stream with a single byte changed, so a refusal can be traced to that byte.
    // Field must be a name that Build marks: for an unknown one the map yields offset 0, which is
    // the magic.
    auto byteAt = [&](const char* Field, size_t Offset, uint8_t V) {
        Bytes b = good;
        b[at[Field] + Offset] = V;
        return b;
    };
    auto int32At = [&](const char* Field, uint32_t V) { return test::Patched32(good, at[Field], V); };
    auto zoomAt = [&](const char* Field, double Z) {
        Bytes b = good;
        std::memcpy(&b[at[Field]], &Z, 8);
        return b;
    };
    struct TCase {
        std::string Name;
        Bytes Stream;
    };
    // Many values lie just past the last accepted one, such as version 87, alignment 3 or display
    // option 3, which is 0x08. For the layer interactions 0x40 goes into the second byte, which is
    // bit 8 + 6 = 14.
    std::vector<TCase> cases = {
        {"empty", {}},
        {"other magic", test::Patched32(good, 0, 0x54534158)},
        {"version 0", int32At("version", 0)},
        {"version -1", int32At("version", 0xFFFFFFFF)},
        {"version 87", int32At("version", 87)},
        {"selection of width 0", test::Patched32(good, at["selection"] + 4, 0)},
        {"zoom NaN", zoomAt("zoomx", std::numeric_limits<double>::quiet_NaN())},
        {"zoom infinite", zoomAt("zoomx", std::numeric_limits<double>::infinity())},
        {"zoom 0", zoomAt("zoomy", 0)},
        {"zoom negative", zoomAt("zoomy", -100)},
        {"zoom below 0.01", zoomAt("zoomx", 0.0099)},
        {"zoom above 100000", zoomAt("zoomy", 100001)},
        {"zoom denormal", zoomAt("zoomy", 1e-310)},
        {"legacy byte 2", byteAt("legacy", 0, 2)},
        {"horizontal alignment 3", byteAt("align", 0, 3)},
        {"vertical alignment 3", byteAt("align", 1, 3)},
        {"filter beyond the filters", byteAt("filter", 0, TResampleFilterCount)},
        {"background style 15", byteAt("background", 0, 15)},
        {"grid kind 6", byteAt("grid", 0, 6)},
        {"stretch byte 2", byteAt("stretch", 0, 2)},
        {"shrink byte 255", byteAt("stretch", 1, 255)},
        {"selection option 18", int32At("seloptions", 1u << 18)},
        {"interaction 27", int32At("general", 1u << 27)},
        {"interaction 31", int32At("general", 1u << 31)},
        {"layer interaction 14", byteAt("layers", 1, 0x40)},
        {"scroll bars always 2", byteAt("barsalways", 0, 2)},
        {"alpha byte 3", byteAt("alpha", 0, 3)},
        {"scroll bars 4", byteAt("bars", 0, 4)},
        {"display option 3", byteAt("display", 0, 0x08)},
        {"layers stream of another magic", byteAt("layersstream", 0, 'X')},
        {"layers stream of a newer version", test::Patched32(good, at["layersstream"] + 13, 10311)},
    };
    // 16 first bytes of other kinds.
    for (const char* start : {"RASTRUMVIEWSTATf", "rastrumviewstate", "RASTRUMLAYERS\0\0\0",
                              "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", "RASTRUMVIEWSTAT "}) {
        Bytes b = good;
        // Each literal above must supply at least 16 bytes, counting the zeros written into it.
        // The case name stops at the first zero, so the all-zero start is reported as "first bytes
        // " with nothing after it.
        std::memcpy(b.data(), start, 16);
        cases.push_back({std::string("first bytes ") + start, b});
    }
    // Every cut in the header, the start of the selection block, the fields and the start of
    // the layers stream; elsewhere every 211th.
    auto near = [&](size_t Cut, const char* Field) { return Cut >= at[Field] && Cut < at[Field] + 64; };
    // The value of cut is the number of bytes kept, from 0 up to two below the full size.
    for (size_t cut = 0; cut + 1 < good.size(); ++cut)
        if (cut < at["selection"] || near(cut, "selection") ||
            (cut >= at["zoomx"] && cut < at["layersstream"]) || near(cut, "layersstream") || cut % 211 == 0)
            cases.push_back({"cut at " + std::to_string(cut),
                             Bytes(good.begin(), good.begin() + static_cast<long>(cut))});

    // The view gets its own picture, layer, selection and zoom, all unlike those in the streams. A
    // load that applied some fields before it met the bad one would therefore show.
    auto w = Target();
    w->RSBitmap()->Allocate(40, 30, TRSPixelFormat::rs24RGB);
    w->LayersAddKind(TRSLayerKind::rslkShape);
    w->Update();
    w->Select(3, 4, 20, 25);
    w->SetZoom(200);
    const Bytes before = test::StateSnapshot(*w);
    const TCarried carried = Carried(*w);
    // All cases run on the same view without resetting it, so after a case that changes something
    // the following ones fail too. The first name reported is the one to look at.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        Into(c.Stream, s);
        EXPECT_FALSE(w->LoadState(s));
        EXPECT_EQ(Carried(*w), carried);
        EXPECT_EQ(test::StateSnapshot(*w), before);
    }
    // The unchanged stream loads into the same view. This shows that the refusals came from the
    // changes made to it, and that the refused loads left the view able to load.
    TMemoryStream s;
    Into(good, s);
    EXPECT_TRUE(w->LoadState(s));
}

TEST_F(ViewState, ResetStateReturnsToAnEmptyView) {
    auto v = MakeView();
    AddLayers(*v);
    v->Select(10, 10, 50, 50);
    v->SetZoom(300);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->IO().Params().SetRSN_Description("kept?");
    // Makes the last of the three layers current, so the reset has to move the current layer to 0
    // as well as remove the added ones.
    v->SetLayersCurrent(2);
    v->ResetState();
    EXPECT_EQ(v->LayersCount(), 1);
    EXPECT_EQ(v->LayersCurrent(), 0);
    EXPECT_FALSE(v->Selected());
    EXPECT_EQ(v->Zoom(), 100);
    EXPECT_EQ(v->ViewX(), 0);
    // The alignment was set to left above, so this holds only if the reset centres the picture
    // again.
    EXPECT_TRUE(v->Center());
    EXPECT_EQ(v->IO().Params().RSN_Description(), "");
    EXPECT_LE(v->RSBitmap()->Width(), 1);
    // The view's bitmap must be that of the remaining layer. Layer 2 was current before the reset,
    // and a pointer kept from it would lead to a layer that is gone.
    EXPECT_EQ(v->RSBitmap(), v->GetLayer(0)->Bitmap());
}

} // namespace view_state_test
} // namespace rs
