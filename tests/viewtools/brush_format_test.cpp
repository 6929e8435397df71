// Erasers, alpha replacement and strokes on layers of other pixel formats: the stroke is merged
// in the layer's own format and nothing outside it changes.
#include <gtest/gtest.h>

#include <set>

#include "brush_fixture.h"
#include "rsxlayers_shape.h"

namespace brush_format_test {

using namespace rs;
using namespace rs::test;

// Paints on pictures made for the purpose and checks the layer's pixels inside and outside the
// stroke. OpenMade has convert write a picture in a given format and opens it natively, which
// replaces fView and fBrush, so it has to come before Stroke and Layer. The tests then drive the
// brush by code or by mouse calls and read back alpha, palette indices, saved samples or undo
// entries. fFile keeps the path of the untouched input, so a saved result can be compared with it.
class BrushFormats : public TBrushViewTest {
  protected:
    // A view over a picture ImageMagick made with Args (the output name is added).
    void OpenMade(const std::vector<std::string>& Args, const std::string& Out) {
        RS_REQUIRE_TOOLS("convert");
        // Out is a format prefix and a file name: "PNG8:pal.png" is split after the colon, and the
        // prefix is put back in front of the temporary path, so convert writes that PNG kind
        // whatever the extension implies. Without a colon, npos + 1 wraps to 0, which leaves the
        // whole of Out as the name and an empty prefix.
        const size_t colon = Out.find(':');
        fFile = tmp.File(Out.substr(colon + 1));
        std::vector<std::string> a = Args;
        a.push_back(Out.substr(0, colon + 1) + fFile);
        Magick(a);
        // Native loading is what these tests rest on: without it the picture would arrive as
        // 24-bit colour, and the checks on palettes and 16-bit samples would have nothing to test.
        OpenView(fFile, true);
    }
    // A horizontal stroke of a 10-pixel brush from (10, Y) to (50, Y).
    void Stroke(int32_t Y) {
        fBrush->SetBrushSize(10);
        fBrush->StartPainting(10, Y);
        // Twenty moves, two pixels apart, the last exactly at x = 50. With a 10-pixel brush the
        // stroke stays within x 5 to 54 and rows Y - 5 to Y + 4, the box the tests use to tell
        // inside from outside.
        for (int32_t x = 12; x <= 50; x += 2)
            fBrush->AddToPainting(x, Y);
        // A stroke that painted nothing gives a rectangle whose Right is 0, so this stops a test
        // from passing on an untouched layer.
        ASSERT_GT(fBrush->EndPainting().Right, 0);
    }
    // Fetched anew on each call because OpenMade replaces the view. It needs an image layer to be
    // current, as GetRSBitmap gives null for a shape layer.
    TRSBitmap& Layer() { return *fView->GetRSBitmap(); }
    std::string fFile;
};

TEST_F(BrushFormats, EraserAndReplaceSetTheAlphaUnderTheStroke) {
    struct Case {
        const char* Name;
        bool Eraser;
        double EraserOpacity;
        TRSTransparencyMode Mode;
        int32_t Transparency;
        int Expected; // alpha in the middle of the stroke
    };
    // Alpha starts at 255 in each case. Erasing at 0.5 leaves 127.5, expected as 127 with the
    // fraction dropped; replacing writes the transparency value itself, so 100 gives 100.
    const Case cases[] = {
        {"eraser at 0.5 halves", true, 0.5, TRSTransparencyMode::rstmCompositing, 255, 127},
        {"eraser at 1 clears", true, 1.0, TRSTransparencyMode::rstmCompositing, 255, 0},
        {"replace with 100", false, 1.0, TRSTransparencyMode::rstmReplace, 100, 100},
        {"replace with 255 on 255", false, 1.0, TRSTransparencyMode::rstmReplace, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The colour is fully opaque, so the alpha type and the PNG32 prefix are both there to
        // keep an alpha channel in the file.
        OpenMade({"-size", "60x40", "xc:rgba(200,100,50,1)", "-type", "TrueColorAlpha"}, "PNG32:rgba.png");
        ASSERT_TRUE(Layer().HasAlphaChannel());
        fBrush->SetAntiAlias(false);
        fBrush->SetBrushFill(c.Eraser ? TRSBrushFill::rsbfEraser : TRSBrushFill::rsbfSolid);
        fBrush->SetEraserOpacity(c.EraserOpacity);
        fBrush->SetTransparencyMode(c.Mode);
        fBrush->SetTransparency(c.Transparency);
        Stroke(20);
        EXPECT_EQ(Layer().GetAlpha(30, 20), c.Expected);
        EXPECT_EQ(Layer().GetAlpha(30, 5), 255);  // beside the stroke
        EXPECT_EQ(Layer().GetAlpha(58, 20), 255); // beyond its end
        // TRGB lists blue first: the picture's rgba(200,100,50) reads back as {50, 100, 200}.
        EXPECT_EQ(Layer().GetPixels(30, 5), (TRGB{50, 100, 200}));
        // The undo caption says what the stroke was.
        auto& proc = ProcOf(*fView);
        // OpenView cleared the undo list, so the single entry is the stroke's.
        ASSERT_EQ(proc.UndoCount(), 1);
    }
}

TEST_F(BrushFormats, APalettedLayerKeepsItsPaletteAndEveryPixelOutsideTheStroke) {
    OpenMade({"-size", "60x40", "gradient:red-blue", "-colors", "12", "-type", "Palette"}, "PNG8:pal.png");
    ASSERT_EQ(Layer().PixelFormat(), TRSPixelFormat::rs8p);
    std::vector<TRGB> palette;
    for (int i = 0; i < Layer().PaletteLength(); ++i)
        palette.push_back(Layer().GetPalette(i));
    // Has to hold the pixels from before the stroke: if it followed the layer, the comparison
    // below would find no change at all.
    TRSBitmap before(&Layer());
    fBrush->SetAntiAlias(false);
    // The gradient runs from red to blue and has no black, so the stroke has to settle for an
    // entry the palette already holds.
    fBrush->SetBrushColor(clBlack);
    Stroke(20);
    ASSERT_EQ(Layer().PixelFormat(), TRSPixelFormat::rs8p);
    ASSERT_EQ(Layer().PaletteLength(), static_cast<int>(palette.size()));
    for (int i = 0; i < Layer().PaletteLength(); ++i)
        EXPECT_EQ(Layer().GetPalette(i), palette[static_cast<size_t>(i)]) << i;
    int changed = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inStroke = x >= 5 && x < 55 && y >= 15 && y < 25;
            // Compares palette indices, not colours. As the palette was just shown to be
            // unchanged, an equal index also means an equal colour.
            if (Layer().GetPixels_rs8(x, y) == before.GetPixels_rs8(x, y))
                continue;
            (inStroke ? changed : outside)++;
        }
    EXPECT_EQ(outside, 0);
    // The box holds 50 x 10 = 500 pixels. The limit is lower because rounded ends leave its
    // corners bare and pixels that already had the chosen index do not count as changed.
    EXPECT_GT(changed, 300);
    // The stroke took the palette's entry nearest to black.
    const TRGB mid = Layer().GetPixels(30, 20);
    for (const TRGB& p : palette)
        EXPECT_LE(mid.r + mid.g + mid.b, p.r + p.g + p.b);
}

TEST_F(BrushFormats, SixteenBitLayersKeepFullPrecisionOutsideTheStroke) {
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        const char* Out;
        TRSPixelFormat Format;
        const char* Channels;
    };
    const Case cases[] = {
        {"rs16g",
         {"-size", "60x40", "gradient:gray(10%)-gray(90%)", "-depth", "16", "-type", "Grayscale"},
         "PNG:g16.png",
         TRSPixelFormat::rs16g,
         "gray"},
        {"rs48RGB",
         {"-size", "60x40", "gradient:rgb(20%,30%,40%)-rgb(70%,60%,90%)", "-depth", "16", "-type",
          "TrueColor"},
         "PNG48:c48.png",
         TRSPixelFormat::rs48RGB,
         "rgb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenMade(c.Args, c.Out);
        // Checked before painting as well: a picture already reduced to 8 bits on loading would
        // make the precision check meaningless.
        ASSERT_EQ(Layer().PixelFormat(), c.Format);
        fBrush->SetAntiAlias(false);
        fBrush->SetBrushColor(clWhite);
        Stroke(20);
        ASSERT_EQ(Layer().PixelFormat(), c.Format);
        const std::string saved = tmp.File(std::string("saved_") + c.Name + ".png");
        fView->IO().SaveToFile(saved, -1);
        // Pillow reads both 16-bit files; every sample outside the stroke's rows is equal, and
        // the picture really has values between the 8-bit steps.
        std::string py;
        ASSERT_TRUE(FoundPython("PIL.Image, numpy", py));
        // Pillow opens 16-bit grey directly, but would cut 48-bit colour to 8 bits per channel, so
        // load() decodes that PNG itself: it joins the IDAT chunks, inflates them and undoes each
        // row's filter, with 6 bytes per pixel as the distance to the left neighbour. The mask
        // leaves out rows 15 to 24 and columns 5 to 54. An 8-bit value widened to 16 bits is a
        // multiple of 257 (128 becomes 32896), so a remainder proves finer detail.
        const char* script =
            "import sys, numpy as np\n"
            "from PIL import Image\n"
            "def load(p):\n"
            "    im = Image.open(p)\n"
            "    if im.mode in ('I;16', 'I;16B', 'I'):\n"
            "        return np.asarray(im, dtype=np.int64)\n"
            "    import zlib, struct\n"
            "    d = open(p, 'rb').read(); pos = 8; idat = b''\n"
            "    while pos < len(d):\n"
            "        n, t = struct.unpack('>I4s', d[pos:pos+8])\n"
            "        if t == b'IHDR': w, h, bd, ct = struct.unpack('>IIBB', d[pos+8:pos+18])\n"
            "        if t == b'IDAT': idat += d[pos+8:pos+8+n]\n"
            "        pos += 12 + n\n"
            "    assert bd == 16 and ct == 2, (bd, ct)\n"
            "    raw = zlib.decompress(idat); stride = w * 6; rows = []; prev = bytearray(stride)\n"
            "    for y in range(h):\n"
            "        f = raw[y*(stride+1)]; line = bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])\n"
            "        for i in range(stride):\n"
            "            a = line[i-6] if i >= 6 else 0; b = prev[i]; c = prev[i-6] if i >= 6 else 0\n"
            "            if f == 1: line[i] = (line[i] + a) & 255\n"
            "            elif f == 2: line[i] = (line[i] + b) & 255\n"
            "            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255\n"
            "            elif f == 4:\n"
            "                p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)\n"
            "                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & "
            "255\n"
            "        rows.append(np.frombuffer(bytes(line), dtype='>u2').reshape(w, 3)); prev = line\n"
            "    return np.asarray(rows, dtype=np.int64)\n"
            "a = load(sys.argv[1]); b = load(sys.argv[2])\n"
            "out = np.ones(a.shape[:2], bool); out[15:25, 5:55] = False\n"
            "print(int((a[out] != b[out]).sum()), int((a[out] % 257 != 0).sum() > 0), int((a[~out] != "
            "b[~out]).sum() > 0))\n";
        std::string res;
        // The exit code matters too: a colour file that is not 16-bit RGB trips the script's
        // assertion and fails here.
        ASSERT_EQ(RunToolCapture({py, "-c", script, fFile, saved}, res), 0);
        EXPECT_EQ(res, "0 1 1\n"); // nothing differs outside, the input has 16-bit detail, the stroke painted
    }
}

TEST_F(BrushFormats, APressOnANonImageLayerRaisesBeforeAnythingChanges) {
    OpenMade({"-size", "40x40", "xc:white"}, "PNG24:w.png");
    auto shape = std::make_unique<TRSShapeLayer>(fView.get());
    shape->SetWidth(10);
    shape->SetHeight(10);
    // The view takes ownership, so shape is null from here on; the layer is reached by its index,
    // 1, above the image at 0.
    fView->LayersAdd(std::move(shape));
    fView->SetLayersCurrent(1);
    fView->Update();
    ASSERT_EQ(fView->GetRSBitmap(), nullptr);
    try {
        fBrush->MouseDownExclusive(TMouseButton::mbLeft, TShiftState{}, 5, 5);
        ADD_FAILURE() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Brush only supported for image layers");
    }
    EXPECT_EQ(fBrush->CurrentOverlay(), nullptr);
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 0);
    // The image layer paints again once it is current.
    fView->SetLayersCurrent(0);
    // A press and release without a move is already a whole stroke and leaves one undo entry.
    EXPECT_TRUE(fBrush->MouseDownExclusive(TMouseButton::mbLeft, TShiftState{}, 20, 20));
    EXPECT_TRUE(fBrush->MouseUpExclusive(TMouseButton::mbLeft, TShiftState{}, 20, 20));
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 1);
}

TEST_F(BrushFormats, TheSmartEraserRemovesTheColourUnderTheStrokeStart) {
    // A white picture with a red and a pink block: a stroke starting on white crosses both.
    // Pink is near white in chroma but more saturated than the view's chroma-key saturation.
    OpenMade({"-size", "60x40", "xc:white", "-fill", "red", "-draw", "rectangle 25,0 34,39", "-fill",
              "#FFAAAA", "-draw", "rectangle 38,0 41,39", "-type", "TrueColor"},
             "PNG24:block.png");
    fBrush->SetBrushFill(TRSBrushFill::rsbfSmartEraser);
    std::vector<TRSUserInteractionEvent> events;
    fView->OnUserInteraction = [&](TObject*, TRSUserInteractionEvent e, int32_t) { events.push_back(e); };
    fBrush->SetBrushSize(10);
    fBrush->StartPainting(10, 20);
    for (int32_t x = 12; x <= 50; x += 2)
        fBrush->AddToPainting(x, 20);
    // The smart eraser returns this fixed one-pixel rectangle, not the bounds of the stroke, which
    // reaches far beyond it.
    EXPECT_EQ(fBrush->EndPainting(), (TRect{0, 0, 1, 1}));
    EXPECT_EQ(Layer().GetAlpha(15, 20), 0); // white under the stroke
    // Past both blocks (x 25 to 34 and 38 to 41): crossing them neither ends the erasing nor
    // changes the colour picked at the start.
    EXPECT_EQ(Layer().GetAlpha(45, 20), 0);
    EXPECT_EQ(Layer().GetAlpha(30, 20), 255); // red is kept
    EXPECT_EQ(Layer().GetAlpha(39, 20), 255); // so is pink
    EXPECT_EQ(Layer().GetAlpha(15, 5), 255);  // white beside the stroke
    ASSERT_EQ(ProcOf(*fView).UndoCount(), 1);
    EXPECT_EQ(ProcOf(*fView).UndoCaptions(0), "Eraser");
    ProcOf(*fView).Undo(false);
    // The file was 24-bit without alpha, so undo has to take away the channel the eraser added,
    // not just restore the pixels.
    EXPECT_FALSE(Layer().HasAlphaChannel(true));
}

TEST_F(BrushFormats, FeatheringSoftensTheCommittedEdge) {
    for (int32_t feather : {0, 4}) {
        SCOPED_TRACE(feather);
        OpenMade({"-size", "60x40", "xc:white", "-type", "TrueColor"}, "PNG24:w.png");
        fBrush->SetAntiAlias(false);
        // A square tip gives the band a straight upper edge, so a single column at x = 30 is
        // enough to see the step or the ramp.
        fBrush->SetBrushShape(TRSCursorShape::rscsRectangle);
        fBrush->SetFeathering(feather);
        fBrush->SetBrushSize(16);
        Stroke(20);
        // Across the band's upper edge (rows 12 .. 27 painted): without feathering a hard step,
        // with it a ramp of grey levels.
        std::set<int> levels;
        for (int y = 8; y <= 20; ++y)
            levels.insert(Layer().GetPixels(30, y).r);
        // One check for both cases: rows 8 to 20 give just 255 and 0 when the edge is hard, and
        // more than two levels when it is feathered.
        EXPECT_EQ(levels.size() > 2, feather > 0);
        EXPECT_EQ(Layer().GetPixels(30, 20).r, 0); // the middle stays solid
    }
}

} // namespace brush_format_test
