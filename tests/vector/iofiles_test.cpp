// Object and combined files through the I/O component: loaded into the vector view it is
// attached to, or drawn into the image of any other view; saved by a vector view and refused
// by another view; the vector view measuring with a resolution the parameters change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsannot.h"
#include "rsioparams.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "vect_test_util.h"

namespace rs::test::vectio_test {

using enum TRSVObjectKind;

class VectIO : public CodecsStarted {
  protected:
    void SetUp() override {
        RegisterVectorEditorUnit();
        CodecsStarted::SetUp();
    }
};

// A red filled box at (10, 10)-(40, 30) and a line reaching (59, 49).
void Objects(TRastrumVect& V) {
    TRSVObjectStore& S = V.Objects();
    const int32_t box = S.AddNewObject(rskBOX, TRect(10, 10, 40, 30), 0x0000FF, false);
    S.SetObjBrushStyle(box, TBrushStyle::bsSolid);
    S.SetObjBrushColor(box, 0x0000FF);
    S.AddNewObject(rskLINE, TRect(0, 0, 59, 49), 0, false);
}

const uint8_t* Pixel(TRSBitmap& B, int32_t x, int32_t y) {
    return static_cast<const uint8_t*>(B.GetScanLine(y)) + 3 * x;
}

TEST_F(VectIO, ObjectFilesLoadIntoVectorViewsAndDrawIntoOtherViews) {
    TempDir Dir;
    const std::string Rsv = Dir.File("objects.rsv"), All = Dir.File("both.all");
    auto Src = WhiteVectView(80, 60);
    Objects(*Src);
    Src->IO().SaveToFile(Rsv, 0);
    ASSERT_FALSE(Src->IO().Aborting());
    Src->IO().SaveToFile(All, 0);
    ASSERT_FALSE(Src->IO().Aborting());

    // Into a vector view: the objects, over a transparent white image as large as they are.
    auto V = WhiteVectView(200, 100);
    ASSERT_TRUE(V->IO().LoadFromFile(Rsv, 0));
    EXPECT_EQ(V->Objects().ObjectsCount(), 2);
    EXPECT_EQ(V->RSBitmap()->Width(), 60);
    EXPECT_EQ(V->RSBitmap()->Height(), 50);
    EXPECT_EQ(V->IO().Params().FileType(), 25);
    EXPECT_EQ(V->IO().Params().FileName(), Rsv);

    // Into another view: the drawing in its image.
    auto Plain = TopLeftView<TRastrumView>(100, 100);
    ASSERT_TRUE(Plain->IO().LoadFromFile(Rsv, 0));
    TRSBitmap& Img = *Plain->RSBitmap();
    EXPECT_EQ(Img.Width(), 60);
    EXPECT_EQ(Pixel(Img, 35, 15)[2], 255); // inside the red box
    EXPECT_EQ(Pixel(Img, 35, 15)[0], 0);
    EXPECT_EQ(Pixel(Img, 55, 5)[0], 255); // white elsewhere

    // A combined file: its image with the objects drawn over it.
    ASSERT_TRUE(Plain->IO().LoadFromFile(All, 0));
    EXPECT_EQ(Plain->RSBitmap()->Width(), 80);
    EXPECT_EQ(Pixel(*Plain->RSBitmap(), 35, 15)[2], 255);
    EXPECT_EQ(Plain->IO().Params().FileType(), 27);
    auto W = WhiteVectView(10, 10);
    ASSERT_TRUE(W->IO().LoadFromFile(All, 0));
    EXPECT_EQ(W->Objects().ObjectsCount(), 2);
    EXPECT_EQ(W->RSBitmap()->Width(), 80);

    // A damaged file reads as nothing.
    {
        TFileStream F(Dir.File("bad.rsv"), fmCreate);
        F.WriteBuffer("RSVW\x08\0\0\0", 8);
        F.Commit();
    }
    EXPECT_FALSE(W->IO().LoadFromFile(Dir.File("bad.rsv"), 25));
    EXPECT_EQ(W->Objects().ObjectsCount(), 2);

    // Only a vector view saves objects.
    EXPECT_THROW(Plain->IO().SaveToFile(Dir.File("plain.rsv"), 0), EInvalidCast);
}

TEST_F(VectIO, TheViewMeasuresWithTheResolutionOfItsParameters) {
    auto V = WhiteVectView(50, 50);
    V->SetMUnit(TRSUnits::rsuInches);
    V->IO().Params().SetDpi(100);
    const double At100 = V->MeasureCoefX();
    V->IO().Params().SetDpi(200);
    EXPECT_DOUBLE_EQ(V->MeasureCoefX(), At100 / 2);
}

// The darkness of every pixel (the coverage on white).
std::vector<int32_t> Darkness(TRSBitmap& B) {
    std::vector<int32_t> M;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            M.push_back(255 - Pixel(B, x, y)[1]);
    return M;
}

TEST_F(VectIO, SvgDocumentsCarryTheObjects) {
    RS_REQUIRE_TOOLS("rsvg-convert");
    TempDir Dir;
    auto V = WhiteVectView(200, 150);
    TRSVObjectStore& S = V->Objects();
    for (const auto& [Kind, Box] :
         {std::pair{rskBOX, TRect(20, 20, 80, 60)}, std::pair{rskELLIPSE, TRect(100, 30, 180, 110)}}) {
        const int32_t h = S.AddNewObject(Kind, Box, 0, false);
        S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
        S.SetObjBrushColor(h, 0);
    }
    const std::string Svg = Dir.File("objects.svg"), Png = Dir.File("objects.png");
    V->IO().SaveToFile(Svg, 0);
    ASSERT_FALSE(V->IO().Aborting());
    ASSERT_EQ(RunTool({"rsvg-convert", "-b", "white", "-o", Png, Svg}), 0);
    auto Ref = WhiteVectView(10, 10);
    ASSERT_TRUE(Ref->IO().LoadFromFile(Png, 0));
    TRSBitmap& R = *Ref->RSBitmap();
    ASSERT_EQ(R.Width(), 200);
    ASSERT_EQ(R.Height(), 150);
    TRSBitmap Ours;
    Ours.Allocate(200, 150, TRSPixelFormat::rs24RGB);
    Ours.Fill(255.0);
    V->Drawer().DrawObjectsToBitmap(Ours, true, false);
    const std::vector<int32_t> A = Darkness(Ours), B = Darkness(R);
    int64_t I = 0, U = 0;
    for (size_t i = 0; i < A.size(); ++i) {
        I += std::min(A[i], B[i]);
        U += std::max(A[i], B[i]);
    }
    ASSERT_GT(I, int64_t(255) * 5000); // both hold the two filled shapes
    const double IoU = double(I) / double(U);
    std::printf("  objects in SVG against our drawing: IoU %.4f\n", IoU);
    EXPECT_GE(IoU, 0.99);
}

// The directories of a tiffdump listing that hold Line.
std::vector<int> DirectoriesWith(const std::string& Dump, const std::string& Line) {
    std::vector<int> Dirs;
    int Dir = -1;
    std::istringstream In(Dump);
    for (std::string L; std::getline(In, L);) {
        if (L.rfind("Directory ", 0) == 0)
            ++Dir;
        else if (L.find(Line) != std::string::npos)
            Dirs.push_back(Dir);
    }
    return Dirs;
}

std::string ToolOutput(const std::vector<std::string>& Args) {
    std::string Out;
    EXPECT_EQ(RunToolCapture(Args, Out), 0) << Args[0];
    return Out;
}

TEST_F(VectIO, ObjectsLiveInTheirTagOfOneTiffPage) {
    RS_REQUIRE_TOOLS("convert", "tiffdump", "tiffinfo");
    TempDir Dir;
    const std::string Original = Dir.File("three.tif"), Copy = Dir.File("copy.tif");
    ASSERT_EQ(RunTool({"convert", "-size", "40x30", "xc:red", "-size", "40x30", "xc:green", "-size", "40x30",
                       "gradient:", Original}),
              0);
    ASSERT_EQ(RunTool({"cp", Original, Copy}), 0);
    auto V = WhiteVectView(50, 50);
    Objects(*V);
    ASSERT_TRUE(V->SaveObjectsToTIFF(Copy, 1));
    const std::string Dump = ToolOutput({"tiffdump", Copy});
    EXPECT_EQ(DirectoriesWith(Dump, "40101 (0x9ca5) BYTE (1)"), (std::vector<int>{1})) << Dump;
    // Every page shows the same pictures and the same fields as before.
    for (int Page = 0; Page < 3; ++Page) {
        const std::string P = "[" + std::to_string(Page) + "]";
        EXPECT_EQ(ToolOutput({"convert", Original + P, "-depth", "8", "RGB:-"}),
                  ToolOutput({"convert", Copy + P, "-depth", "8", "RGB:-"}))
            << Page;
    }
    const auto Fields = [&](const std::string& File) {
        std::string Info = ToolOutput({"tiffinfo", File}), Kept;
        std::istringstream In(Info);
        for (std::string L; std::getline(In, L);)
            if (L.find("40101") == std::string::npos && L.find(File) == std::string::npos &&
                L.find("Directory at offset") == std::string::npos) // the writer lays the file out anew
                Kept += L + "\n";
        return Kept;
    };
    EXPECT_EQ(Fields(Original), Fields(Copy));

    auto W = WhiteVectView(50, 50);
    ASSERT_TRUE(W->LoadObjectsFromTIFF(Copy, 1));
    EXPECT_EQ(W->Objects().ObjectsCount(), 2);
    EXPECT_FALSE(W->LoadObjectsFromTIFF(Copy, 0)); // no tag there: nothing changes
    EXPECT_EQ(W->Objects().ObjectsCount(), 2);

    // A page the file does not have: the file stays as it was, byte for byte.
    const std::string Before = ToolOutput({"cat", Copy});
    EXPECT_FALSE(V->SaveObjectsToTIFF(Copy, 3));
    EXPECT_FALSE(V->SaveObjectsToTIFF(Dir.File("missing.tif"), 0));
    EXPECT_EQ(ToolOutput({"cat", Copy}), Before);
}

// The text of what a call raises ("" when it raises nothing).
std::string Raised(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::vector<TRSVObjectKind> Kinds(TRastrumVect& V) {
    std::vector<TRSVObjectKind> K;
    for (const int32_t h : V.Objects().Objects())
        K.push_back(V.Objects().GetObjKind(h));
    return K;
}

// The components' own annotation block carries the objects of a vector view: kept from one
// view, put into another as objects or into an image view as layers, drawn and counted; a
// block of layers becomes objects; a damaged block changes nothing.
TEST_F(VectIO, AnnotationBlocksCarryObjects) {
    auto Src = WhiteVectView(80, 60);
    Objects(*Src);
    TRSDiverezUzuvo Block(nullptr);
    Block.CopyFromTRastrumVect(Src.get());
    EXPECT_TRUE(Block.HasVectorialObjects());
    EXPECT_EQ(Block.ObjectsCount(), 2);
    // Through the TIFF tag's bytes, as a page keeps it.
    const std::vector<uint8_t> Bytes = Block.SaveToBuffer();
    ASSERT_GE(Bytes.size(), 12u);
    EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 12), "DIVEREZUZUVO");
    TRSDiverezUzuvo Read(nullptr);
    Read.LoadFromBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    auto Dest = WhiteVectView(80, 60);
    Read.CopyToTRastrumVect(Dest.get());
    Read.CopyToTRastrumVect(Dest.get()); // appended
    EXPECT_EQ(Kinds(*Dest), (std::vector<TRSVObjectKind>{rskBOX, rskLINE, rskBOX, rskLINE}));
    auto Plain = TopLeftView<TRastrumView>(80, 60);
    Plain->RSBitmap()->Allocate(80, 60, TRSPixelFormat::rs24RGB);
    Read.CopyToTRastrumView(Plain.get());
    EXPECT_EQ(Plain->LayersCount(), 3);
    TRSBitmap Target;
    Target.Allocate(80, 60, clWhite, 255);
    Read.DrawToBitmap(&Target, true);
    EXPECT_EQ(Pixel(Target, 35, 15)[2], 255);
    EXPECT_EQ(Pixel(Target, 35, 15)[0], 0) << "the red box";
    // Layers into a vector view become objects.
    TRSDiverezUzuvo Layers(nullptr);
    Layers.CopyFromTRastrumView(Plain.get());
    ASSERT_FALSE(Layers.HasVectorialObjects());
    auto FromLayers = WhiteVectView(80, 60);
    Layers.CopyToTRastrumVect(FromLayers.get());
    EXPECT_EQ(Kinds(*FromLayers), (std::vector<TRSVObjectKind>{rskBOX, rskLINE}));
    // Wrong targets and damaged data.
    EXPECT_EQ(Raised([&] { Block.CopyFromTRastrumVect(Plain.get()); }), "Target not a TRastrumVect");
    EXPECT_EQ(Raised([&] { Block.CopyToTRastrumVect(nullptr); }), "Target not a TRastrumVect");
    const std::string Damaged = "DIVEREZUZUVO" + std::string(40, '\x7F');
    Read.LoadFromBuffer(Damaged.data(), static_cast<int32_t>(Damaged.size()));
    EXPECT_EQ(Raised([&] { Read.CopyToTRastrumVect(Dest.get()); }), "RSN File has been corrupted");
    EXPECT_EQ(Dest->Objects().ObjectsCount(), 4);
    EXPECT_EQ(Read.ObjectsCount(), 0);
    TRSBitmap White;
    White.Allocate(10, 10, clWhite, 255);
    Read.DrawToBitmap(&White, true);
    EXPECT_EQ(Pixel(White, 5, 5)[0], 255);
}

// Imaging marks from the objects of a vector view, by the kind table, and back as objects,
// through the Wang block's bytes.
TEST_F(VectIO, ImagingMarksToAndFromObjects) {
    auto Src = WhiteVectView(200, 150);
    TRSVObjectStore& S = Src->Objects();
    const int32_t Line = S.AddNewObject(rskLINE, {10, 50, 60, 20}, 0x0000FF, false);
    S.SetObjPenWidth(Line, 3);
    S.SetObjTransparency(Line, 150); // a highlighter
    S.AddNewObject(rskBOX, {5, 5, 30, 25}, 0x00FF00, false);
    const int32_t Filled = S.AddNewObject(rskBOX, {40, 5, 70, 25}, 0, false);
    S.SetObjBrushStyle(Filled, TBrushStyle::bsSolid);
    S.SetObjBrushColor(Filled, 0xFF0000);
    S.SetObjBoxHighLight(Filled, true);
    const int32_t Pic = S.AddNewObject(rskBITMAP, {80, 5, 99, 14}, 0, false);
    TRSBitmap P = PatternPicture(20, 10);
    S.SetObjBitmap(Pic, &P);
    const int32_t Text = S.AddNewObject(rskTEXT, {10, 100, 90, 120}, 0x800000, false);
    S.SetObjFontName(Text, u"DejaVu Sans");
    S.SetObjFontHeight(Text, -16);
    S.SetObjFontStyles(Text, TFontStyles{TFontStyle::fsBold});
    S.SetObjText(Text, u"two\nlines");
    const int32_t Memo = S.AddNewObject(rskMEMO, {100, 100, 190, 140}, 0x000080, false);
    S.SetObjBrushStyle(Memo, TBrushStyle::bsSolid);
    S.SetObjBrushColor(Memo, 0x00FFFF);
    S.SetObjText(Memo, u"note");
    const int32_t Poly = S.AddNewObject(rskPOLYLINE, {0, 0, 1, 1}, 0x008000, false);
    S.SetObjPolylinePoints(Poly, {{120, 20}, {150, 60}, {110, 70}});
    S.AddNewObject(rskELLIPSE, {0, 0, 10, 10}, 0, false); // no mark

    TRSImagingAnnot Marks;
    Marks.CopyFromTRastrumVect(Src.get());
    std::vector<uint32_t> Types;
    for (int32_t i = 0; i < Marks.ObjectsCount(); ++i)
        Types.push_back(Marks.GetObject(i)->attrib.uType);
    EXPECT_EQ(Types, (std::vector<uint32_t>{OIAN_STRAIGHT_LINE, OIAN_HOLLOW_RECT, OIAN_FILLED_RECT,
                                            OIAN_IMAGE_EMBEDDED, OIAN_TYPED_TEXT, OIAN_ATTACH_A_NOTE,
                                            OIAN_FREEHAND_LINE}));
    const OIAN_MARK_ATTRIBUTES& L = Marks.GetObject(0)->attrib;
    EXPECT_EQ(L.lrBounds, TRect(10, 20, 60, 50));
    EXPECT_EQ(Marks.GetObject(0)->points, (std::vector<TPoint>{{0, 30}, {50, 0}}));
    EXPECT_EQ(L.uLineSize, 3u);
    EXPECT_NE(L.bHighlighting, 0);
    EXPECT_NE(Marks.GetObject(2)->attrib.bHighlighting, 0);
    EXPECT_EQ(RGBQuadToColor(Marks.GetObject(2)->attrib.rgbColor1), TColor(0xFF0000));
    EXPECT_EQ(Marks.GetObject(4)->text, "two\r\nlines");
    EXPECT_EQ(Marks.GetObject(4)->attrib.lfFont.lfWeight, 700);
    EXPECT_EQ(RGBQuadToColor(Marks.GetObject(5)->attrib.rgbColor2), TColor(0x000080));

    // Back, through the bytes a TIFF page keeps.
    const std::vector<uint8_t> Wang = Marks.SaveToStandardBuffer();
    TRSImagingAnnot Read;
    Read.LoadFromStandardBuffer(Wang.data(), static_cast<int32_t>(Wang.size()));
    auto Dest = WhiteVectView(200, 150);
    Read.CopyToTRastrumVect(Dest.get());
    TRSVObjectStore& D = Dest->Objects();
    EXPECT_EQ(Kinds(*Dest), (std::vector<TRSVObjectKind>{rskLINE, rskBOX, rskBOX, rskBITMAP, rskMEMO, rskMEMO,
                                                         rskPOLYLINE}));
    TRect R;
    D.GetObjRect(0, R);
    EXPECT_EQ(R, TRect(10, 50, 60, 20)) << "the line keeps its direction";
    EXPECT_EQ(D.GetObjTransparency(0), 127);
    EXPECT_EQ(D.GetObjPenWidth(0), 3);
    EXPECT_EQ(D.GetObjBrushStyle(2), TBrushStyle::bsSolid);
    EXPECT_TRUE(D.GetObjBoxHighLight(2));
    ASSERT_NE(D.GetObjBitmap(3), nullptr);
    EXPECT_EQ(D.GetObjBitmap(3)->Width(), 20);
    EXPECT_EQ(D.GetObjText(4), u"two\nlines");
    EXPECT_EQ(D.GetObjFontName(4), u"DejaVu Sans");
    EXPECT_EQ(D.GetObjFontHeight(4), -16);
    EXPECT_TRUE(D.GetObjFontStyles(4).Contains(TFontStyle::fsBold));
    EXPECT_EQ(D.GetObjBrushColor(5), TColor(0x00FFFF));
    EXPECT_EQ(D.GetObjPenColor(5), TColor(0x000080));
    ASSERT_EQ(D.GetObjPolylinePointsCount(6), 3);
    EXPECT_EQ(D.GetObjPolylinePoints(6, 1), TPoint(150, 60));
    EXPECT_EQ(Raised([&] { Read.CopyToTRastrumVect(nullptr); }), "Target not a TRastrumVect");
}

} // namespace rs::test::vectio_test
