// Object and combined files through the I/O component: loaded into the vector view it is
// attached to, or drawn into the image of any other view; saved by a vector view and refused
// by another view; the vector view measuring with a resolution the parameters change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "rastrumio.h"
#include "required_tool.h"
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

} // namespace rs::test::vectio_test
