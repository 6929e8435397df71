// Image annotations and the image view's layers: marks of every kind made into layers and
// back, the null and wrong targets, the components' own block holding a view's layers (the
// parameters stream, the size limit, data that does not read), marks and layer blocks drawn
// onto bitmaps (checked against the geometry), and a TIFF whose tag 32932 we wrote, read back
// and drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "layer_stack_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsannot.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "tool_runner.h"

namespace rs {
namespace annot_layers_test {

using test::StackRecords;

// A mark as the components make them.
std::unique_ptr<TRSImagingObject> Mark(uint32_t Type, TRect Bounds, TColor Color1 = clBlack) {
    // The text, points and picture stay unset, so callers add what their type needs. A highlighted
    // mark needs bHighlighting set afterwards, as the tables and tests below do.
    auto o = std::make_unique<TRSImagingObject>();
    o->attrib.uType = Type;
    o->attrib.lrBounds = Bounds;
    o->attrib.rgbColor1 = ColorToRGBQuad(Color1);
    o->attrib.bVisible = -1;
    o->attrib.dwReserved4 = 1046591;
    return o;
}

// The dark text colour goes into rgbColor1, which a typed text uses for its font. In a note
// rgbColor1 is the box colour and rgbColor2 the font's, so note cases overwrite what is set here.
std::unique_ptr<TRSImagingObject> TextMark(uint32_t Type, TRect Bounds, const std::string& Text) {
    auto o = Mark(Type, Bounds, ToColor(0x000080));
    o->text = Text;
    o->attrib.lfFont.lfHeight = 90; // a font height of -12 pixels
    o->attrib.lfFont.lfWeight = 700;
    o->attrib.lfFont.lfItalic = 1;
    SetLogFontFaceName(o->attrib.lfFont, "DejaVu Sans");
    return o;
}

// A 24-bit picture whose every pixel differs.
std::unique_ptr<TRSBitmap> Pattern(int32_t W, int32_t H) {
    // The TRGB fields run blue, green, red, so blue is 10x, green 20y and red x + y. Green wraps
    // at y = 13 (260 becomes 4), which is still no other row's value in the 20 x 14 picture used
    // below.
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b->SetPixels_rs24RGB(x, y, TRGB{uint8_t(10 * x), uint8_t(20 * y), uint8_t(x + y)});
    return b;
}

// Flattens the picture row by row, three bytes a pixel, so that one string comparison covers all
// of it. The width and height are not part of the string, so pictures of different shape are not
// told apart by their shape alone.
std::string Pixels(TRSBitmap& B) {
    std::string s;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB p = B.GetPixels_rs24RGB(x, y);
            s += {char(p.r), char(p.g), char(p.b)};
        }
    return s;
}

// The points of a line or freehand mark in image pixels.
std::vector<TPoint> AbsolutePoints(const TRSImagingObject& M) {
    // A mark's points are offsets from the top-left corner of its bounds: {10, 5} in bounds
    // starting at (5, 5) is the image point (15, 10). Two marks with different bounds can
    // therefore describe the same line.
    std::vector<TPoint> r;
    for (const TPoint& p : M.points)
        r.push_back({M.attrib.lrBounds.Left + p.X, M.attrib.lrBounds.Top + p.Y});
    return r;
}

// What raises, and with which text.
std::string ThrownText(const std::function<void()>& F) {
    // Returning a marker text when nothing is raised lets callers test both the raising and the
    // message with one comparison. Only exceptions derived from std::exception are turned into
    // text.
    try {
        F();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Gives each test a white 200 x 150 view. The view's own picture is layer 0, so LayersCount starts
// at 1 and the first layer a test adds has index 1.
class AnnotLayers : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        // The override replaces the base fixture's SetUp, so the base has to be called by hand
        // before the view is made.
        test::TLayerStackTest::SetUp();
        view = TRastrumView::Create<TRastrumView>();
        view->RSBitmap()->Allocate(200, 150, clWhite, 255);
        view->Update();
    }
    std::unique_ptr<TRastrumView> view;
};

// Each mark, the layer it becomes and the mark that layer gives back.
struct TKindCase {
    const char* Name;
    // A function rather than a finished mark: AddObject takes the mark over, and the round-trip
    // test needs a second, equal one to compare the result with.
    std::function<std::unique_ptr<TRSImagingObject>()> Make;
    TRSLayerKind Kind;
    // Runs after the layer's kind has been checked, so it may cast L to the class that belongs to
    // Kind.
    std::function<void(TRSLayer& L)> CheckLayer;
    // The type the mark has after the round trip. It differs from the type made by Make where the
    // layer cannot hold the difference, as with the text stamp.
    uint32_t BackType;
};

// The order matters: entry i is matched with layer 1 + i and then with returned mark i. Each entry
// has to make exactly one layer that converts back, or the later entries are compared with the
// wrong partner.
const TKindCase kKindCases[] = {
    {"image",
     [] {
         // The bounds are 4 x 3, the size of the picture, so the pixels can be compared one to
         // one.
         auto m = Mark(OIAN_IMAGE_EMBEDDED, {10, 10, 14, 13});
         m->image = Pattern(4, 3);
         return m;
     },
     TRSLayerKind::rslkImage,
     [](TRSLayer& L) {
         EXPECT_EQ(L.LayerRect(), TRect(10, 10, 14, 13));
         EXPECT_EQ(Pixels(*L.Bitmap()), Pixels(*Pattern(4, 3)));
     },
     OIAN_IMAGE_EMBEDDED},
    {"straight line, highlighted",
     [] {
         auto m = Mark(OIAN_STRAIGHT_LINE, {20, 30, 50, 40}, clBlue);
         // Relative to the corner (20, 30) these are the image points (20, 40) and (50, 30), a
         // line that rises to the right inside its bounds.
         m->points = {{0, 10}, {30, 0}};
         m->attrib.uLineSize = 3;
         m->attrib.bHighlighting = -1;
         return m;
     },
     TRSLayerKind::rslkLine,
     [](TRSLayer& L) {
         auto& l = static_cast<TRSLineLayer&>(L);
         EXPECT_EQ(l.LinePoint1(), TPoint(20, 40));
         EXPECT_EQ(l.LinePoint2(), TPoint(50, 30));
         EXPECT_EQ(l.LineColor(), clBlue);
         EXPECT_EQ(l.LineWidth(), 3);
         // Highlighting halves the opacity: 127 of 255 here, and 0.5 on the Opacity scale in the
         // rectangle case. The freehand line below is not highlighted and expects 255.
         EXPECT_EQ(l.Transparency(), 127);
     },
     OIAN_STRAIGHT_LINE},
    {"freehand line",
     [] {
         auto m = Mark(OIAN_FREEHAND_LINE, {5, 5, 25, 10}, clGreen);
         m->points = {{0, 0}, {10, 5}, {20, 0}};
         m->attrib.uLineSize = 2;
         return m;
     },
     TRSLayerKind::rslkPolyline,
     [](TRSLayer& L) {
         auto& l = static_cast<TRSPolylineLayer&>(L);
         std::vector<TPoint> pts;
         // Asking for bitmap coordinates makes the result comparable with bounds plus offsets:
         // {10, 5} from (5, 5) is (15, 10).
         l.GetPointEx(pts, TRSPointBase::rspbBitmap);
         EXPECT_EQ(pts, (std::vector<TPoint>{{5, 5}, {15, 10}, {25, 5}}));
         EXPECT_EQ(l.BorderColor(), clGreen);
         EXPECT_EQ(l.BorderWidth(), 2);
         EXPECT_EQ(l.Transparency(), 255);
     },
     OIAN_FREEHAND_LINE},
    {"hollow rectangle, highlighted",
     [] {
         auto m = Mark(OIAN_HOLLOW_RECT, {40, 50, 90, 80}, clRed);
         m->attrib.uLineSize = 2;
         m->attrib.bHighlighting = -1;
         return m;
     },
     TRSLayerKind::rslkShape,
     [](TRSLayer& L) {
         EXPECT_EQ(static_cast<TRSShapeLayer&>(L).Shape(), TRSShape::rssRectangle);
         EXPECT_EQ(L.LayerRect(), TRect(40, 50, 90, 80));
         EXPECT_EQ(L.BorderColor(), clRed);
         EXPECT_EQ(L.BorderWidth(), 2);
         // Both rectangle marks become the same kind of layer. A fill of clNone marks the hollow
         // one and a border of clNone the filled one, and each still returns as its own type.
         EXPECT_EQ(L.FillColor(), clNone);
         EXPECT_EQ(L.Opacity(), 0.5);
     },
     OIAN_HOLLOW_RECT},
    {"filled rectangle",
     [] {
         return Mark(OIAN_FILLED_RECT, {1, 2, 31, 22}, clYellow);
     },
     TRSLayerKind::rslkShape,
     [](TRSLayer& L) {
         EXPECT_EQ(L.LayerRect(), TRect(1, 2, 31, 22));
         EXPECT_EQ(L.FillColor(), clYellow);
         EXPECT_EQ(L.BorderColor(), clNone);
         EXPECT_EQ(L.Opacity(), 1.0);
     },
     OIAN_FILLED_RECT},
    {"typed text",
     [] {
         return TextMark(OIAN_TYPED_TEXT, {0, 60, 120, 90}, "Hello\r\nWorld");
     },
     TRSLayerKind::rslkText,
     [](TRSLayer& L) {
         auto& t = static_cast<TRSTextLayer&>(L);
         // The mark's CR LF becomes a single LF in the layer. The way back restores CR LF, since
         // the round trip compares the returned text with the original.
         EXPECT_EQ(t.Text(), "Hello\nWorld");
         EXPECT_EQ(t.LayerRect(), TRect(0, 60, 120, 90));
         EXPECT_EQ(t.Font().Height(), -12);
         EXPECT_EQ(t.Font().Name(), "DejaVu Sans");
         EXPECT_TRUE(t.Font().Style().Contains(TFontStyle::fsBold));
         EXPECT_TRUE(t.Font().Style().Contains(TFontStyle::fsItalic));
         // The font colour is the mark's rgbColor1; with no second colour in use, the box has
         // neither fill nor border.
         EXPECT_EQ(t.Font().Color(), ToColor(0x000080));
         EXPECT_EQ(t.FillColor(), clNone);
         EXPECT_EQ(t.BorderColor(), clNone);
         EXPECT_EQ(t.Alignment(), TRSAlignment::rsjLeft);
     },
     OIAN_TYPED_TEXT},
    {"note without text",
     [] {
         auto m = TextMark(OIAN_ATTACH_A_NOTE, {100, 10, 180, 40}, "");
         // Replaces the text colour set by TextMark: for a note the first colour fills the box and
         // the second colours the letters.
         m->attrib.rgbColor1 = ColorToRGBQuad(clYellow);
         m->attrib.rgbColor2 = ColorToRGBQuad(clBlack);
         return m;
     },
     TRSLayerKind::rslkText,
     [](TRSLayer& L) {
         auto& t = static_cast<TRSTextLayer&>(L);
         EXPECT_EQ(t.Text(), " "); // a text layer is never empty
         EXPECT_EQ(t.FillColor(), clYellow);
         EXPECT_EQ(t.Font().Color(), clBlack);
     },
     OIAN_ATTACH_A_NOTE},
    {"text stamp",
     [] {
         return TextMark(OIAN_TEXT_STAMP, {0, 100, 60, 120}, "Stamp");
     },
     TRSLayerKind::rslkText, [](TRSLayer& L) { EXPECT_EQ(static_cast<TRSTextLayer&>(L).Text(), "Stamp"); },
     OIAN_TYPED_TEXT}, // the layer does not know the kind of text mark
};

// Sends one mark of each kind to the view, checks the layers, then reads the layers back into
// marks and compares them with fresh copies of those sent.
TEST_F(AnnotLayers, MarksOfEveryKindBecomeLayersAndBack) {
    TRSImagingAnnot marks;
    for (const TKindCase& c : kKindCases)
        marks.AddObject(c.Make());
    // Marks that make no layer: another type, a line with one point.
    marks.AddObject(Mark(12, {0, 0, 5, 5}));
    auto shortLine = Mark(OIAN_STRAIGHT_LINE, {0, 0, 5, 5});
    shortLine->points = {{1, 1}};
    marks.AddObject(std::move(shortLine));

    const std::vector<uint8_t> block = marks.SaveToStandardBuffer();
    test::WriteFuzzSeed("annot_layers", "every_kind", 1, block);
    test::WriteFuzzSeed("annot_layers", "every_kind_antialiased", 3, block);

    marks.CopyToTRastrumView(view.get());
    const int32_t n = static_cast<int32_t>(std::size(kKindCases));
    // Eight table entries and the view's own layer make 9, so the two extra marks added no layer.
    // The assertion also protects the GetLayer calls in the loop.
    ASSERT_EQ(view->LayersCount(), 1 + n);
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(kKindCases[i].Name);
        TRSLayer& l = *view->GetLayer(1 + i);
        // Has to stop the test on a mismatch, because CheckLayer casts the layer without checking
        // its class.
        ASSERT_EQ(l.Kind(), kKindCases[i].Kind);
        kKindCases[i].CheckLayer(l);
    }

    // An angle layer has no mark.
    view->LayersAddKind(TRSLayerKind::rslkAngle);
    TRSImagingAnnot back;
    back.AddObject(Mark(OIAN_FILLED_RECT, {0, 0, 1, 1})); // replaced
    back.CopyFromTRastrumView(view.get());
    // The count is again 8: the old rectangle is gone, and neither layer 0 nor the angle layer has
    // produced a mark.
    ASSERT_EQ(back.ObjectsCount(), n);
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(kKindCases[i].Name);
        // The first copy was given to the annotation, so an equal one is made for the comparison.
        const std::unique_ptr<TRSImagingObject> sent = kKindCases[i].Make();
        const TRSImagingObject& got = *back.GetObject(i);
        const OIAN_MARK_ATTRIBUTES &a = got.attrib, &e = sent->attrib;
        EXPECT_EQ(a.uType, kKindCases[i].BackType);
        EXPECT_EQ(a.bVisible, -1);
        EXPECT_EQ(a.dwReserved4, 1046591u);
        EXPECT_EQ(a.rgbColor1, e.rgbColor1);
        EXPECT_EQ(a.bHighlighting, e.bHighlighting);
        // The types from OIAN_TYPED_TEXT upwards are taken as text marks here. Only an empty text
        // among them, the note's, is expected to return as a single space; the other marks return
        // the text they were sent with.
        EXPECT_EQ(got.text, e.uType >= OIAN_TYPED_TEXT && sent->text.empty() ? " " : sent->text);
        if (e.uType == OIAN_FREEHAND_LINE) {
            // The polyline's box grows by its line width: the points stay where they were.
            EXPECT_EQ(AbsolutePoints(got), AbsolutePoints(*sent));
        } else {
            EXPECT_EQ(a.lrBounds, e.lrBounds);
            EXPECT_EQ(got.points, sent->points);
        }
        // The line size is compared only for marks drawn with a line. For the others the table
        // sets none.
        if (e.uType == OIAN_HOLLOW_RECT || e.uType == OIAN_STRAIGHT_LINE || e.uType == OIAN_FREEHAND_LINE) {
            EXPECT_EQ(a.uLineSize, e.uLineSize);
        }
        if (e.uType >= OIAN_TYPED_TEXT) {
            // The height goes from 90 to a font height of -12 and back, and has to return to
            // exactly 90.
            EXPECT_EQ(a.lfFont.lfHeight, 90);
            EXPECT_EQ(a.lfFont.lfWeight, 700);
            EXPECT_EQ(a.lfFont.lfItalic, 1);
            EXPECT_EQ(a.lfFont.lfUnderline, 0);
            EXPECT_EQ(LogFontFaceName(a.lfFont), "DejaVu Sans");
            // Only a note uses the second colour; the other text marks are expected to return it
            // zeroed.
            EXPECT_EQ(a.rgbColor2, e.uType == OIAN_ATTACH_A_NOTE ? e.rgbColor2 : TRGBQuad{});
        }
        if (e.uType == OIAN_IMAGE_EMBEDDED) {
            // Checked with an assertion because the next line dereferences the picture.
            ASSERT_NE(got.image, nullptr);
            EXPECT_EQ(Pixels(*got.image), Pixels(*sent->image));
        }
    }
}

TEST_F(AnnotLayers, NullAndWrongTargets) {
    // Null: the view attached to the I/O component of the parameters that own the annotation.
    TIOParams& p = view->IO().Params();
    p.ImagingAnnot()->AddObject(Mark(OIAN_FILLED_RECT, {5, 5, 25, 25}, clRed));
    p.ImagingAnnot()->CopyToTRastrumView(nullptr);
    // The view's own layer and the one rectangle. The copy reached this view although the target
    // was null.
    ASSERT_EQ(view->LayersCount(), 2);
    p.DiverezUzuvo()->CopyFromTRastrumView(nullptr);
    EXPECT_FALSE(p.DiverezUzuvo()->HasVectorialObjects());
    // The block took the one rectangle layer and left the view's own picture out.
    EXPECT_EQ(p.DiverezUzuvo()->ObjectsCount(), 1);
    p.DiverezUzuvo()->CopyToTRastrumView(nullptr);
    // Copying to a view appends: the rectangle from the block joins the one already there, 1 + 1 +
    // 1.
    EXPECT_EQ(view->LayersCount(), 3);
    p.ImagingAnnot()->CopyFromTRastrumView(nullptr);
    // Copying from a view replaces: the two rectangle layers give 2 marks, where adding to the
    // mark already held would give 3.
    EXPECT_EQ(p.ImagingAnnot()->ObjectsCount(), 2);

    // These parameters belong to no I/O component, and the component below has no view attached,
    // so a null target leads to no view in either case.
    TIOParams freeParams;
    TRastrumIO detached;
    TRSBitmap bitmap;
    TObject plain;
    const struct {
        const char* Name;
        TIOParams* Params;
        TObject* Target;
    } wrong[] = {
        {"null without parameters", &freeParams, nullptr},
        {"null, I/O component without a view", &detached.Params(), nullptr},
        {"a bitmap", &p, &bitmap},
        {"a plain object", &p, &plain},
        {"the I/O component", &p, &detached},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.Name);
        TRSImagingAnnot& marks = *w.Params->ImagingAnnot();
        TRSDiverezUzuvo& block = *w.Params->DiverezUzuvo();
        // Both annotation kinds are tried in both directions on each target, 5 targets by 4 calls,
        // and all have to give the same message.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { marks.CopyFromTRastrumView(w.Target); }, [&] { marks.CopyToTRastrumView(w.Target); },
                 [&] { block.CopyFromTRastrumView(w.Target); }, [&] { block.CopyToTRastrumView(w.Target); }})
            EXPECT_EQ(ThrownText(call), "Target not a TRastrumView");
    }
    // The vector-object view does not exist.
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { p.ImagingAnnot()->CopyFromTRastrumVect(view.get()); },
                                            [&] { p.ImagingAnnot()->CopyToTRastrumVect(view.get()); },
                                            [&] { p.DiverezUzuvo()->CopyFromTRastrumVect(view.get()); },
                                            [&] { p.DiverezUzuvo()->CopyToTRastrumVect(view.get()); }})
        EXPECT_EQ(ThrownText(call), "Unsupported operation");
    EXPECT_EQ(p.ImagingAnnot()->ObjectsCount(), 2); // nothing changed by the refusals
}

// Follows three layers from a view into the block, through the parameters stream and into a second
// view, comparing the stack's records at both ends.
TEST_F(AnnotLayers, LayerBlockKeepsTheViewsLayers) {
    view->LayersAdd(TRSShape::rssRectangle, TRect(10, 10, 60, 40), clBlue, 3, clNone);
    view->LayersAdd(TPoint{5, 100}, TPoint{150, 120}, clRed, 2);
    view->LayersAdd(40, 30, TRSPixelFormat::rs24RGB, 100, 10); // image layers stay out
    view->LayersAdd("Note", 12, clBlack, "DejaVu Sans", {}, 20, 60);
    // Index 0 is the view's picture, 1 the rectangle, 2 the line, 3 the image layer and 4 the
    // text. The comparison at the end relies on these positions.
    const std::vector<std::string> before = StackRecords(*view);

    TIOParams& p = view->IO().Params();
    TRSDiverezUzuvo& block = *p.DiverezUzuvo();
    block.CopyFromTRastrumView(view.get());
    EXPECT_FALSE(block.HasVectorialObjects());
    EXPECT_EQ(block.ObjectsCount(), 3);
    // The length is given because the signature is followed directly by binary data, not by a
    // terminating zero. It is the first thing in the block's data.
    EXPECT_EQ(std::string(static_cast<const char*>(block.Data().Memory()), 13), "RASTRUMLAYERS");
    const auto* data = static_cast<const uint8_t*>(block.Data().Memory());
    test::WriteFuzzSeed("annot_layers", "layers", 0, std::vector<uint8_t>(data, data + block.Data().Size()));

    // Through the parameters stream: still layers, same count.
    TMemoryStream s;
    p.SaveToStream(s);
    // Saving leaves the position at the end of the stream; loading has to start at its beginning.
    s.SetPosition(0);
    TIOParams loaded;
    loaded.LoadFromStream(s);
    EXPECT_FALSE(loaded.DiverezUzuvo()->HasVectorialObjects());
    EXPECT_EQ(loaded.DiverezUzuvo()->ObjectsCount(), 3);

    // Into another view: the three layers appended as they were; its parameters keep the
    // image's size.
    auto other = TRastrumView::Create<TRastrumView>();
    other->RSBitmap()->Allocate(80, 60, clWhite, 255);
    // The size differs from the source view's 200 x 150, so a size carried over with the layers
    // would show in the checks below.
    other->IO().Params().SetWidth(80);
    other->IO().Params().SetHeight(60);
    loaded.DiverezUzuvo()->CopyToTRastrumView(other.get());
    // One own layer plus the three from the block. The assertion also makes sure there is a first
    // record to erase.
    ASSERT_EQ(other->LayersCount(), 4);
    std::vector<std::string> copied = StackRecords(*other);
    // Drops the record of the second view's own picture, which has nothing to do with the copy.
    copied.erase(copied.begin());
    EXPECT_TRUE(test::SameStack(copied, {before[1], before[2], before[4]}));
    EXPECT_EQ(other->IO().Params().Width(), 80);
    EXPECT_EQ(other->IO().Params().Height(), 60);
}

TEST_F(AnnotLayers, LayerBlockRefusals) {
    TRSDiverezUzuvo block;
    // Nothing but image layers: no annotation (and so no kind to lose in a parameters stream).
    view->LayersAdd(20, 20, TRSPixelFormat::rs24RGB, 5, 5);
    // The block first holds vector data, so the checks below show that a copy without layers
    // removes both the old content and its kind.
    const std::string old = "DIVEREZUZUVOold objects";
    block.LoadFromBuffer(old.data(), static_cast<int32_t>(old.size()));
    block.CopyFromTRastrumView(view.get());
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_FALSE(block.HasVectorialObjects());

    // Too large (6000 points of 16 bytes): cleared, and told.
    auto poly = std::make_unique<TRSPolylineLayer>(view.get());
    std::vector<TPoint> points;
    // The points zigzag inside the 200 x 150 picture: x is at most 149 and y at most 39 + 3 = 42.
    // For example i = 301 gives (1, 5). Together they need 6000 x 16 = 96,000 bytes.
    for (int32_t i = 0; i < 6000; ++i)
        points.push_back({i % 150, i / 150 + (i % 2) * 3});
    poly->SetPoints(points, TRSPointBase::rspbBitmap);
    view->LayersAdd(std::move(poly));
    EXPECT_EQ(ThrownText([&] { block.CopyFromTRastrumView(view.get()); }), "Annotation block too large");
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(block.ObjectsCount(), 0);

    // Layer data that does not read: refused, the view unchanged; its count is 0.
    std::string damaged = "RSNVIEWANNOT";
    damaged += "RASTRUMLAYERS";
    // The bytes fill offsets 13 to 24 of the data. The layer count lies at 21 to 24 and therefore
    // reads as -1.
    damaged.append(12, '\xFF');
    block.LoadFromBuffer(damaged.data(), static_cast<int32_t>(damaged.size()));
    // Loading accepts the damaged block without complaint; the refusal comes only when it is
    // copied or drawn.
    ASSERT_FALSE(block.IsEmpty());
    const std::vector<std::string> before = StackRecords(*view);
    EXPECT_EQ(ThrownText([&] { block.CopyToTRastrumView(view.get()); }), "RSN File has been corrupted");
    EXPECT_TRUE(test::SameStack(StackRecords(*view), before));
    EXPECT_EQ(block.ObjectsCount(), 0);
    TRSBitmap target;
    target.Allocate(20, 20, clWhite, 255);
    const std::string pixels = Pixels(target);
    // Drawing has to refuse before it touches the target, which the pixel comparison confirms.
    EXPECT_EQ(ThrownText([&] { block.DrawToBitmap(&target, true); }), "RSN File has been corrupted");
    EXPECT_EQ(Pixels(target), pixels);

    // Vector data waits for the vector-object view.
    const std::string vect = "DIVEREZUZUVOobjects";
    block.LoadFromBuffer(vect.data(), static_cast<int32_t>(vect.size()));
    for (const auto& call : std::vector<std::function<void()>>{[&] { block.CopyToTRastrumView(view.get()); },
                                                               [&] { block.DrawToBitmap(&target, true); },
                                                               [&] { (void)block.ObjectsCount(); }})
        EXPECT_EQ(ThrownText(call), "Unsupported operation");
}

// A layers header whose count is negative (the layer records may follow it whole) is no
// layers header: the block counts no layers, and copying it is refused as other damage is.
TEST_F(AnnotLayers, LayerBlockWithANegativeCountHoldsNoLayers) {
    view->LayersAdd(TRSShape::rssRectangle, TRect(10, 10, 60, 40), clBlue, 3, clNone);
    TRSDiverezUzuvo block;
    block.CopyFromTRastrumView(view.get());
    // The block has to be valid with one layer before the count is changed, so that the count
    // alone causes the refusals below.
    ASSERT_EQ(block.ObjectsCount(), 1);
    // Copied with an explicit length, as the data may contain zero bytes.
    std::string bytes(static_cast<const char*>(block.Data().Memory()),
                      static_cast<size_t>(block.Data().Size()));
    // Tries the negative value next to zero and the lowest one, which has no positive counterpart
    // in 32 bits.
    for (int32_t count : {-1, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(count);
        // The count is the four bytes at offset 21, after the 13-byte signature and 8 further
        // bytes. If the header layout changes, this offset has to change with it.
        std::memcpy(bytes.data() + 21, &count, 4);
        // The prefix has to be put back, because Data() returned the bytes without it.
        const std::string buffer = "RSNVIEWANNOT" + bytes;
        block.LoadFromBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
        EXPECT_EQ(block.ObjectsCount(), 0);
        auto other = TRastrumView::Create<TRastrumView>();
        other->RSBitmap()->Allocate(80, 60, clWhite, 255);
        EXPECT_EQ(ThrownText([&] { block.CopyToTRastrumView(other.get()); }), "RSN File has been corrupted");
        EXPECT_EQ(other->LayersCount(), 1);
    }
}

// ---------------------------------------------------------------- drawing

constexpr TRGB kWhite{255, 255, 255};
// TRGB is initialised in the order blue, green, red, so the last value is the red one.
constexpr TRGB kRed{0, 0, 255};

// Whether every pixel of B is Inside within Box and Outside elsewhere; names the first that
// is not.
::testing::AssertionResult BoxDrawn(TRSBitmap& B, const TRect& Box, TRGB Inside, TRGB Outside) {
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            // The right and bottom edges are outside: {5, 6, 15, 12} covers 10 x 6 pixels. An
            // empty box such as {0, 0, 0, 0} contains none, so the whole bitmap has to be Outside.
            const bool in = x >= Box.Left && x < Box.Right && y >= Box.Top && y < Box.Bottom;
            const TRGB p = B.GetPixels_rs24RGB(x, y);
            if (p != (in ? Inside : Outside))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p.r) << ","
                                                     << int(p.g) << "," << int(p.b);
        }
    return ::testing::AssertionSuccess();
}

TEST_F(AnnotLayers, FilledRectangleMarksDrawExactly) {
    const struct {
        const char* Name;
        TRect Bounds;
        TRect Drawn; // what of it lies on the 40 x 30 image
    } cases[] = {
        {"inside", {5, 6, 15, 12}, {5, 6, 15, 12}},
        {"bounds given right to left", {15, 12, 5, 6}, {5, 6, 15, 12}},
        {"over the top-left corner", {-10, -5, 8, 7}, {0, 0, 8, 7}},
        {"over the bottom-right corner", {30, 20, 60, 50}, {30, 20, 40, 30}},
        {"wholly outside", {-50, -50, -10, -10}, {0, 0, 0, 0}},
    };
    // Whole-pixel bounds leave no partly covered edge pixels, so both drawing modes have to give
    // the same exact box.
    for (const bool antialias : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (antialias ? ", antialiased" : ""));
            TRSImagingAnnot marks;
            marks.AddObject(Mark(OIAN_FILLED_RECT, c.Bounds, clRed));
            TRSBitmap target;
            target.Allocate(40, 30, clWhite, 255);
            marks.DrawToBitmap(&target, antialias);
            // BoxDrawn walks the bitmap at its present size and would not notice that drawing had
            // resized it, so the size is checked first.
            ASSERT_EQ(target.Width(), 40);
            ASSERT_EQ(target.Height(), 30);
            EXPECT_TRUE(BoxDrawn(target, c.Drawn, kRed, kWhite));
        }
}

TEST_F(AnnotLayers, DrawingKeepsTheTargetsOwnPixels) {
    TRSImagingAnnot marks;
    marks.AddObject(Mark(OIAN_FILLED_RECT, {2, 2, 6, 5}, clRed));
    auto highlight = Mark(OIAN_FILLED_RECT, {10, 2, 14, 5}, clRed);
    highlight->attrib.bHighlighting = -1; // half opaque
    marks.AddObject(std::move(highlight));
    auto line = Mark(OIAN_STRAIGHT_LINE, {2, 10, 18, 10}, clBlue);
    // From (2, 10) to (18, 10) in the image. The checks below demand pure blue only for x from 4
    // to 15, leaving the ends of the line open.
    line->points = {{0, 0}, {16, 0}};
    marks.AddObject(std::move(line));

    // The pattern with an alpha channel: the colours outside the marks and the alpha stay.
    std::unique_ptr<TRSBitmap> target = Pattern(20, 14);
    target->AlphaFill(77, false);
    // Drawing changes the target in place, so an equal picture is made to compare with.
    const std::unique_ptr<TRSBitmap> original = Pattern(20, 14);
    marks.DrawToBitmap(target.get(), false);
    ASSERT_EQ(target->PixelFormat(), TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const TRGB p = target->GetPixels_rs24RGB(x, y), o = original->GetPixels_rs24RGB(x, y);
            if (x >= 2 && x < 6 && y >= 2 && y < 5) {
                EXPECT_EQ(p, kRed);
            } else if (x >= 10 && x < 14 && y >= 2 && y < 5) {
                // Half red over the pattern.
                EXPECT_NEAR(p.r, (255 + o.r) / 2, 2);
                // At (10, 2) the pattern has red 12, green 40 and blue 100, so about 133, 20 and
                // 50 are expected. The tolerance of 2 leaves room for rounding.
                EXPECT_NEAR(p.g, o.g / 2, 2);
                EXPECT_NEAR(p.b, o.b / 2, 2);
            } else if (y == 10 && x >= 4 && x < 16) {
                EXPECT_EQ(p, (TRGB{255, 0, 0}));
            } else if (y < 8 || y > 12) {
                // Rows 8 to 12 around the line are left unchecked apart from the line itself, so
                // its exact thickness does not matter here.
                EXPECT_EQ(p, o);
            }
            // Checked at each pixel, under the marks as well: drawing changes the colours but
            // never the alpha.
            EXPECT_EQ(static_cast<const uint8_t*>(target->AlphaChannel()->GetScanLine(y))[x], 77);
        }

    // A grey target becomes 24-bit RGB holding the mark.
    TRSBitmap grey;
    grey.Allocate(10, 10, TRSPixelFormat::rs8g);
    // White in grey has to come out as white in RGB, which lets BoxDrawn check the converted
    // background too.
    grey.Fill(255.0);
    TRSImagingAnnot one;
    one.AddObject(Mark(OIAN_FILLED_RECT, {1, 1, 4, 4}, clRed));
    one.DrawToBitmap(&grey, false);
    ASSERT_EQ(grey.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_TRUE(BoxDrawn(grey, {1, 1, 4, 4}, kRed, kWhite));
    // ... but not when no mark lies on it.
    TRSBitmap untouched;
    untouched.Allocate(10, 10, TRSPixelFormat::rs8g);
    TRSImagingAnnot away;
    away.AddObject(Mark(OIAN_FILLED_RECT, {20, 20, 30, 30}, clRed));
    away.DrawToBitmap(&untouched, false);
    EXPECT_EQ(untouched.PixelFormat(), TRSPixelFormat::rs8g);
}

// The layer has no border, so its fill must cover its rectangle exactly. The target is much
// smaller than the view, and the layer still keeps its pixel position and size.
TEST_F(AnnotLayers, LayerBlockDraws) {
    view->LayersAdd(TRSShape::rssRectangle, TRect(3, 4, 13, 9), clNone, 0, clRed);
    TRSDiverezUzuvo block;
    block.CopyFromTRastrumView(view.get());
    TRSBitmap target;
    target.Allocate(20, 12, clWhite, 255);
    block.DrawToBitmap(&target, true);
    EXPECT_TRUE(BoxDrawn(target, {3, 4, 13, 9}, kRed, kWhite));
}

// Of the six marks only the last makes a layer; the others are refused for their extent or
// position without raising.
TEST_F(AnnotLayers, MarksBeyondTheLimitsMakeNoLayers) {
    TRSImagingAnnot marks;
    // The width is 4,294,967,295, more than a signed 32-bit number holds, so computing it in 32
    // bits would overflow.
    marks.AddObject(Mark(OIAN_FILLED_RECT, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, clRed));
    marks.AddObject(Mark(OIAN_HOLLOW_RECT, {0, 0, 40000, 10}, clRed));
    // Both sides are far shorter than the 40000 above, but together they cover 100,000,000 pixels.
    marks.AddObject(Mark(OIAN_FILLED_RECT, {0, 0, 10000, 10000}, clRed));
    auto far = Mark(OIAN_STRAIGHT_LINE, {INT32_MAX - 1, 0, INT32_MAX, 1}, clRed);
    far->points = {{0, 0}, {100, 0}}; // beyond 32 bits once placed
    marks.AddObject(std::move(far));
    auto wide = Mark(OIAN_FREEHAND_LINE, {0, 0, 1, 1}, clRed);
    wide->points = {{0, 0}, {50000, 0}};
    marks.AddObject(std::move(wide));
    auto thick = Mark(OIAN_STRAIGHT_LINE, {0, 0, 10, 0}, clRed);
    thick->points = {{0, 0}, {10, 0}};
    // A line of no height still makes a layer; only its width is reduced, to the 1000 expected
    // below.
    thick->attrib.uLineSize = 0xFFFFFFFF; // cut to a width a layer can draw
    marks.AddObject(std::move(thick));
    marks.CopyToTRastrumView(view.get());
    // The view's own layer and the thick line. GetLayer(1) is the thick line only if all the
    // others were refused.
    ASSERT_EQ(view->LayersCount(), 2);
    EXPECT_EQ(view->GetLayer(1)->BorderWidth(), 1000);
}

TEST_F(AnnotLayers, TiffTagWrittenReadBackAndDrawn) {
    RS_REQUIRE_TOOLS("tiffdump");
    TRSBitmap image;
    image.Allocate(32, 24, clWhite, 255);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&image);
    io.Params().ImagingAnnot()->AddObject(Mark(OIAN_FILLED_RECT, {4, 3, 20, 11}, clRed));
    auto note = TextMark(OIAN_ATTACH_A_NOTE, {0, 14, 32, 24}, "S");
    note->attrib.rgbColor1 = ColorToRGBQuad(clYellow);
    io.Params().ImagingAnnot()->AddObject(std::move(note));
    const std::string file = tmp.File("annotated.tif");
    io.SaveToFile(file, 0);
    ASSERT_FALSE(io.Aborting());

    // The tag as libtiff lists it: undefined bytes, the length of our block.
    const size_t length = io.Params().ImagingAnnot()->SaveToStandardBuffer().size();
    std::string dump;
    ASSERT_EQ(test::RunToolCapture({"tiffdump", file}, dump), 0);
    // The "<" ends the number in the listing, so a longer count that merely begins with the same
    // digits does not match.
    EXPECT_NE(dump.find("32932 (0x80a4) BYTE (1) " + std::to_string(length) + "<"), std::string::npos)
        << dump;

    TRSBitmap loaded;
    TRastrumIO in;
    in.SetAttachedRSBitmap(&loaded);
    ASSERT_TRUE(in.LoadFromFile(file, 0));
    TRSImagingAnnot& marks = *in.Params().ImagingAnnot();
    ASSERT_EQ(marks.ObjectsCount(), 2);
    EXPECT_EQ(marks.GetObject(1)->text, "S");
    // Drawn without the note: the rectangle exactly.
    TRSImagingAnnot rect;
    // An empty mark is added and then filled by Assign, so the loaded annotation keeps its own
    // mark for the second drawing.
    rect.AddObject(std::make_unique<TRSImagingObject>());
    rect.GetObject(0)->Assign(*marks.GetObject(0));
    // Works on a copy, so the later drawing with both marks starts from the picture as loaded.
    TRSBitmap plain(&loaded);
    rect.DrawToBitmap(&plain, true);
    EXPECT_TRUE(BoxDrawn(plain, {4, 3, 20, 11}, kRed, kWhite));
    // With the note: its yellow box is under the rectangle's bottom edge.
    marks.DrawToBitmap(&loaded, true);
    EXPECT_EQ(loaded.GetPixels_rs24RGB(10, 6), kRed);
    // Yellow as blue, green, red. The pixel lies in the note's far corner, away from its letter;
    // the white one checked next lies in the gap between the rectangle, ending at 11, and the
    // note, starting at 14.
    EXPECT_EQ(loaded.GetPixels_rs24RGB(29, 23), (TRGB{0, 255, 255}));
    EXPECT_EQ(loaded.GetPixels_rs24RGB(31, 12), kWhite);
}

} // namespace annot_layers_test
} // namespace rs
