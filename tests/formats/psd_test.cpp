// Layered documents: ImageMagick-made files (merged picture and every layer at its page
// offset), hand-made files for the faults (hostile headers and rectangles, float samples,
// indexed transparency, the single layer's transparency), and what we write: its bytes,
// its round trip, and ImageMagick's and Pillow's reading of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "async_view.h"
#include "byteorder.h"
#include "file_util.h"
#include "formats_started.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rspsd.h"
#include "rspsd_view.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"
#include "rsxlayers.h"
#include "temp_dir.h"
#include "threads.h"

namespace rs {
namespace psd_test {

using namespace rs::test;
using Bytes = std::vector<uint8_t>;

class PSD : public FormatsStarted {};

// ---------------------------------------------------------------------------
// Building documents by hand

void Put16(Bytes& B, uint16_t V) {
    B.push_back(uint8_t(V >> 8));
    B.push_back(uint8_t(V));
}
void Put32(Bytes& B, uint32_t V) {
    Put16(B, uint16_t(V >> 16));
    Put16(B, uint16_t(V));
}
void PutLen(Bytes& B, bool Psb, uint64_t V) {
    if (Psb)
        Put32(B, uint32_t(V >> 32));
    Put32(B, uint32_t(V));
}
void Append(Bytes& B, const Bytes& More) {
    B.insert(B.end(), More.begin(), More.end());
}

struct TDoc {
    bool Psb = false;
    uint16_t Channels = 3;
    int32_t Rows = 2, Columns = 2;
    uint16_t Depth = 8, Mode = 3;
    Bytes ColourData;
    Bytes Resources; // the blocks
    Bytes LayerInfo; // without its length; empty: no layer section
    Bytes Merged;    // compression word and data
};

Bytes Resource(uint16_t Id, const Bytes& Data) {
    Bytes r = {'8', 'B', 'I', 'M'};
    Put16(r, Id);
    Put16(r, 0);
    Put32(r, uint32_t(Data.size()));
    Append(r, Data);
    if (Data.size() & 1)
        r.push_back(0);
    return r;
}

Bytes Build(const TDoc& D) {
    Bytes b = {'8', 'B', 'P', 'S'};
    Put16(b, D.Psb ? 2 : 1);
    b.insert(b.end(), 6, 0);
    Put16(b, D.Channels);
    Put32(b, uint32_t(D.Rows));
    Put32(b, uint32_t(D.Columns));
    Put16(b, D.Depth);
    Put16(b, D.Mode);
    Put32(b, uint32_t(D.ColourData.size()));
    Append(b, D.ColourData);
    Put32(b, uint32_t(D.Resources.size()));
    Append(b, D.Resources);
    if (D.LayerInfo.empty()) {
        PutLen(b, D.Psb, 0);
    } else {
        Bytes info;
        PutLen(info, D.Psb, D.LayerInfo.size());
        Append(info, D.LayerInfo);
        Put32(info, 0); // global layer mask information
        PutLen(b, D.Psb, info.size());
        Append(b, info);
    }
    Append(b, D.Merged);
    return b;
}

// Raw merged data: every channel's samples (Channels x Rows x row bytes), stored.
Bytes RawMerged(const Bytes& Samples) {
    Bytes m;
    Put16(m, 0);
    Append(m, Samples);
    return m;
}

struct TLayerRec {
    int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    std::vector<std::pair<int16_t, Bytes>> Channels; // id, raw samples (stored)
    std::string Key = "norm";
    uint8_t Opacity = 255, Clipping = 0, Flags = 0;
    std::string Name = "L";
};

// The layer information (count, records, channel data) of layers with stored channels.
Bytes LayerInfo(const std::vector<TLayerRec>& Layers, bool Psb = false, int16_t Count = 0) {
    Bytes b;
    Put16(b, uint16_t(Count ? Count : int16_t(Layers.size())));
    for (const TLayerRec& l : Layers) {
        Put32(b, uint32_t(l.Top));
        Put32(b, uint32_t(l.Left));
        Put32(b, uint32_t(l.Bottom));
        Put32(b, uint32_t(l.Right));
        Put16(b, uint16_t(l.Channels.size()));
        for (const auto& [id, data] : l.Channels) {
            Put16(b, uint16_t(id));
            PutLen(b, Psb, data.size() + 2);
        }
        b.insert(b.end(), {'8', 'B', 'I', 'M'});
        b.insert(b.end(), l.Key.begin(), l.Key.end());
        b.push_back(l.Opacity);
        b.push_back(l.Clipping);
        b.push_back(l.Flags);
        b.push_back(0);
        Bytes extra;
        Put32(extra, 0); // mask data
        Put32(extra, 0); // blending ranges
        extra.push_back(uint8_t(l.Name.size()));
        extra.insert(extra.end(), l.Name.begin(), l.Name.end());
        while (extra.size() % 4)
            extra.push_back(0);
        Put32(b, uint32_t(extra.size()));
        Append(b, extra);
    }
    for (const TLayerRec& l : Layers)
        for (const auto& [id, data] : l.Channels) {
            Put16(b, 0);
            Append(b, data);
        }
    if (b.size() & 1)
        b.push_back(0);
    return b;
}

struct TRead {
    bool Aborted = false;
    TRSBitmap Bitmap;
    TIOParams Params;
    TRSPSDLayers Layers;
};

void ReadDoc(const Bytes& F, TRead& R, bool LoadLayers, bool Native = false) {
    TMemoryStream s;
    LoadBytes(s, F);
    TProgressRec prog;
    prog.Aborting = &R.Aborted;
    R.Params.SetNativePixelFormat(Native);
    ReadPSDStream(s, R.Bitmap, R.Params, &R.Layers, LoadLayers, prog);
}

Bytes Floats(std::initializer_list<float> V) {
    Bytes b(V.size() * 4);
    size_t i = 0;
    for (float f : V)
        PutSingleBE(b.data() + 4 * i++, f);
    return b;
}

// ---------------------------------------------------------------------------
// Reading: hand-made files

TEST_F(PSD, HostileHeadersAndRectanglesFailBeforeAnythingIsAllocated) {
    struct TCase {
        const char* Name;
        Bytes File;
    };
    std::vector<TCase> cases;
    {
        TDoc d;
        d.Rows = d.Columns = std::numeric_limits<int32_t>::max();
        d.Merged = RawMerged(Bytes(64, 0));
        cases.push_back({"2^31 - 1 sides", Build(d)});
        d.Psb = true;
        d.Rows = d.Columns = 300000;
        cases.push_back({"PSB 300000 x 300000", Build(d)});
        d.Rows = -5;
        cases.push_back({"negative height", Build(d)});
    }
    auto layered = [](TLayerRec L, bool Psb = false) {
        TDoc d;
        d.Psb = Psb;
        d.LayerInfo = LayerInfo({L}, Psb, 2); // two layers claimed, so layers are read only on request
        d.Merged = RawMerged(Bytes(12, 9));
        return Build(d);
    };
    {
        TLayerRec l;
        l.Top = 10;
        l.Bottom = 2;
        l.Right = 2;
        l.Channels = {{0, Bytes(4, 1)}};
        cases.push_back({"a layer of negative height", layered(l)});
        l.Top = 0;
        l.Bottom = 2;
        l.Left = 5;
        l.Right = -100000;
        cases.push_back({"a layer of negative width", layered(l, true)});
        l.Left = 0;
        l.Right = 300000;
        l.Bottom = 300000;
        cases.push_back({"a layer of 300000 x 300000 in four bytes", layered(l, true)});
        l.Right = 60000;
        l.Bottom = 60000;
        l.Channels = {{0, Bytes(4000, 1)}};
        cases.push_back({"a 60000 x 60000 layer in 4000 stored bytes", layered(l)});
    }
    {
        TDoc d;
        TLayerRec l;
        l.Bottom = l.Right = 2;
        l.Channels = {{0, Bytes(4, 1)}};
        d.LayerInfo = LayerInfo({l}, false, 2);
        // The channel claims more bytes than the section holds.
        PutCardinalBE(d.LayerInfo.data() + 2 + 16 + 2 + 2, 1u << 30);
        d.Merged = RawMerged(Bytes(12, 9));
        cases.push_back({"a channel longer than its section", Build(d)});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRead r;
        ReadDoc(c.File, r, true);
        EXPECT_TRUE(r.Aborted);
        EXPECT_TRUE(r.Bitmap.IsEmpty());
        EXPECT_TRUE(r.Layers.empty());
    }
}

TEST_F(PSD, TheSameDocumentReadsAlikeAsPSDAndPSB) {
    // Two layers with stored channels, one at an offset, one hidden and clipped with a
    // blend key; PackBits-coded merged rows (4-byte row counts in PSB).
    for (const bool psb : {false, true}) {
        SCOPED_TRACE(psb ? "PSB" : "PSD");
        TLayerRec a;
        a.Bottom = 2;
        a.Right = 2;
        a.Channels = {{0, {10, 20, 30, 40}}, {1, {1, 2, 3, 4}}, {2, {5, 6, 7, 8}}, {-1, {255, 128, 0, 255}}};
        a.Name = "Background";
        TLayerRec b;
        b.Top = 1;
        b.Left = 1;
        b.Bottom = 2;
        b.Right = 3;
        b.Channels = {{0, {200, 201}}, {1, {100, 101}}, {2, {50, 51}}};
        b.Key = "sLit";
        b.Opacity = 128;
        b.Clipping = 1;
        b.Flags = 2;
        b.Name = "Top";
        TDoc d;
        d.Psb = psb;
        d.LayerInfo = LayerInfo({a, b}, psb);
        // Merged: PackBits rows: each row of each channel is "one literal of two bytes".
        Put16(d.Merged, 1);
        for (int i = 0; i < 6; ++i)
            psb ? Put32(d.Merged, 3) : Put16(d.Merged, 3);
        for (int i = 0; i < 6; ++i)
            d.Merged.insert(d.Merged.end(), {1, uint8_t(i * 10), uint8_t(i * 10 + 1)});
        const Bytes file = Build(d);

        TRead merged;
        ReadDoc(file, merged, false);
        ASSERT_FALSE(merged.Aborted);
        EXPECT_TRUE(merged.Layers.empty());
        EXPECT_EQ(merged.Bitmap.GetPixels_rs24RGB(1, 0), (TRGB{41, 21, 1}));
        EXPECT_EQ(merged.Bitmap.GetPixels_rs24RGB(0, 1), (TRGB{50, 30, 10}));

        TRead layered;
        ReadDoc(file, layered, true);
        ASSERT_FALSE(layered.Aborted);
        EXPECT_TRUE(layered.Bitmap.IsEmpty()); // the layers stand for the picture
        ASSERT_EQ(layered.Layers.size(), 2u);
        const TRSPSDLayer& l0 = layered.Layers[0];
        EXPECT_EQ(l0.Name, "Background");
        EXPECT_EQ(l0.Bitmap->GetPixels_rs24RGB(1, 1), (TRGB{8, 4, 40}));
        EXPECT_EQ(l0.Bitmap->AlphaChannel()->GetPixels_rs8(1, 0), 128);
        EXPECT_TRUE(l0.Visible);
        EXPECT_TRUE(l0.Cropped);
        const TRSPSDLayer& l1 = layered.Layers[1];
        EXPECT_EQ(l1.PosX, 1);
        EXPECT_EQ(l1.PosY, 1);
        EXPECT_EQ(l1.Bitmap->Width(), 2);
        EXPECT_EQ(l1.Bitmap->Height(), 1);
        EXPECT_FALSE(l1.Bitmap->HasAlphaChannel());
        EXPECT_EQ(l1.Operation, TRSRenderOperation::rslXFader);
        EXPECT_NEAR(l1.Opacity, 128 / 255.0, 1e-9);
        EXPECT_FALSE(l1.Visible);
        EXPECT_FALSE(l1.Cropped);

        EXPECT_FALSE(layered.Params.PSD_HasPremultipliedAlpha());
        // A negative count: as many layers, and the merged transparency is premultiplied.
        TDoc neg = d;
        neg.LayerInfo = LayerInfo({a, b}, psb, -2);
        TRead negative;
        ReadDoc(Build(neg), negative, true);
        ASSERT_FALSE(negative.Aborted);
        EXPECT_EQ(negative.Layers.size(), 2u);
        EXPECT_TRUE(negative.Params.PSD_HasPremultipliedAlpha());

        // With a layer selected by name, only it gets pixels; the others go.
        TRead one;
        one.Params.SetPSD_SelectLayer("Top");
        ReadDoc(file, one, true);
        ASSERT_FALSE(one.Aborted);
        ASSERT_EQ(one.Layers.size(), 1u);
        EXPECT_EQ(one.Layers[0].Name, "Top");
        EXPECT_EQ(RGBA8(*one.Layers[0].Bitmap), RGBA8(*l1.Bitmap));
    }
}

TEST_F(PSD, BlendKeysBothWays) {
    EXPECT_EQ(PSDKeyToRenderOperation("diff"), TRSRenderOperation::rslSub);
    EXPECT_EQ(PSDKeyToRenderOperation("lum "), TRSRenderOperation::rslLuminosity);
    EXPECT_EQ(PSDKeyToRenderOperation("xxxx"), TRSRenderOperation::rslNormal);
    EXPECT_EQ(RenderOperationToPSDKey(TRSRenderOperation::rslColorBurn), "idiv");
    EXPECT_EQ(RenderOperationToPSDKey(TRSRenderOperation::rslStereoBW), "norm");
}

TEST_F(PSD, FloatSamplesAreClampedAndTheirTransparencyStaysLinear) {
    // 32-bit RGB with transparency: NaN, below 0, above 1, 0.25 and 1.
    TDoc d;
    d.Depth = 32;
    d.Channels = 4;
    d.Rows = 1;
    d.Columns = 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bytes s = Floats({nan, -1.0f, 7.5f, 0.25f});  // red
    Append(s, Floats({0.5f, 0.5f, 0.5f, 0.5f}));  // green
    Append(s, Floats({1.0f, 0.0f, 1e30f, 0.0f})); // blue
    Append(s, Floats({0.25f, 1.0f, 2.0f, nan}));  // transparency
    d.Merged = RawMerged(s);
    TRead r;
    ReadDoc(Build(d), r, false, true);
    ASSERT_FALSE(r.Aborted);
    ASSERT_EQ(r.Bitmap.PixelFormat(), TRSPixelFormat::rs48RGB);
    const auto* px = static_cast<const uint16_t*>(r.Bitmap.GetScanLine(0));
    const uint16_t half = uint16_t(std::trunc(std::pow(0.5, 0.45470692717584370) * 65535));
    EXPECT_EQ(px[0], 0);     // NaN
    EXPECT_EQ(px[3], 0);     // below 0
    EXPECT_EQ(px[6], 65535); // above 1
    EXPECT_EQ(px[9], uint16_t(std::trunc(std::pow(0.25, 0.45470692717584370) * 65535)));
    EXPECT_EQ(px[1], half);
    EXPECT_EQ(px[8], 65535);
    TRSBitmap* a = r.Bitmap.AlphaChannel();
    EXPECT_EQ(a->GetPixels_rs8(0, 0), 64); // 0.25 linear, not 0.25^(1/2.2)
    EXPECT_EQ(a->GetPixels_rs8(1, 0), 255);
    EXPECT_EQ(a->GetPixels_rs8(2, 0), 255);
    EXPECT_EQ(a->GetPixels_rs8(3, 0), 0);
}

TEST_F(PSD, IndexedTransparencyAndLabAndResources) {
    TDoc d;
    d.Mode = 2;
    d.Channels = 1;
    d.Rows = 1;
    d.Columns = 3;
    d.ColourData.assign(768, 0);
    for (int i = 0; i < 256; ++i) {
        d.ColourData[i] = uint8_t(i);
        d.ColourData[256 + i] = uint8_t(255 - i);
        d.ColourData[512 + i] = 7;
    }
    Bytes t;
    Put16(t, 5);
    Append(d.Resources, Resource(1047, t));
    Bytes res(16, 0);
    PutCardinalBE(res.data(), 150u << 16);
    PutCardinalBE(res.data() + 8, 72u << 16);
    Append(d.Resources, Resource(1005, res));
    Append(d.Resources, Resource(1060, {'<', 'x', '/', '>'}));
    d.Merged = RawMerged({5, 6, 5});
    TRead r;
    ReadDoc(Build(d), r, false);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(1, 0), (TRGB{7, 249, 6}));
    EXPECT_EQ(r.Bitmap.AlphaChannel()->GetPixels_rs8(0, 0), 0);
    EXPECT_EQ(r.Bitmap.AlphaChannel()->GetPixels_rs8(1, 0), 255);
    EXPECT_EQ(r.Params.DpiX(), 150);
    EXPECT_EQ(r.Params.DpiY(), 72);
    EXPECT_EQ(r.Params.XMP_Info(), "<x/>");

    // A resolution of 15 bytes is ignored; Lab keeps its format and a = 0 for 128.
    TDoc lab;
    lab.Mode = 9;
    lab.Rows = 1;
    lab.Columns = 1;
    lab.Resources = Resource(1005, Bytes(15, 0xFF));
    // A block claiming more than its section holds ends the section, not the document.
    Bytes broken = Resource(1028, Bytes(4, 1));
    PutCardinalBE(broken.data() + 8, 0x7FFFFFFF);
    Append(lab.Resources, broken);
    lab.Merged = RawMerged({200, 128, 100});
    TRead l;
    ReadDoc(Build(lab), l, false, true);
    ASSERT_FALSE(l.Aborted);
    EXPECT_EQ(l.Params.DpiX(), 96);
    ASSERT_EQ(l.Bitmap.PixelFormat(), TRSPixelFormat::rsCIELab);
    const auto* p = static_cast<const int8_t*>(l.Bitmap.GetScanLine(0));
    EXPECT_EQ(uint8_t(p[0]), 200);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], -28);
}

TEST_F(PSD, ShortDataKeepTheRowsReadAndSetTheAbortFlag) {
    TDoc d;
    d.Rows = 2;
    d.Columns = 2;
    d.Merged = RawMerged({1, 2, 3, 4, 5, 6}); // half of the 12 bytes
    TRead r;
    ReadDoc(Build(d), r, false, true);
    EXPECT_TRUE(r.Aborted);
    ASSERT_FALSE(r.Bitmap.IsEmpty());
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(0, 0).r, 1);
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(0, 1).r, 3);
}

TEST_F(PSD, ASingleLayersTransparencyIsPlacedAndCutToTheImage) {
    // One layer of 3 x 2 at (2, -1) in a 4 x 2 image: its columns beyond the right edge and
    // its row above the top are cut, the rest of the image is transparent.
    TLayerRec l;
    l.Top = -1;
    l.Left = 2;
    l.Bottom = 1;
    l.Right = 5;
    const Bytes grey = {9, 9, 9, 9, 9, 9};
    l.Channels = {{0, grey}, {1, grey}, {2, grey}, {-1, {10, 11, 12, 20, 21, 22}}};
    TDoc d;
    d.Rows = 2;
    d.Columns = 4;
    d.LayerInfo = LayerInfo({l});
    d.Merged = RawMerged(Bytes(24, 100));
    TMemoryStream s;
    LoadBytes(s, Build(d));
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromStreamPSD(s));
    TRSBitmap& b = *io.RSBitmap();
    ASSERT_TRUE(b.HasAlphaChannel());
    const uint8_t expect[2][4] = {{0, 0, 20, 21}, {0, 0, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(b.AlphaChannel()->GetPixels_rs8(x, y), expect[y][x]) << x << "," << y;

    // An opaque lone layer that covers only part of the image: the rest is transparent.
    TLayerRec o;
    o.Left = 1;
    o.Bottom = 2;
    o.Right = 3;
    const Bytes px = {9, 9, 9, 9};
    o.Channels = {{0, px}, {1, px}, {2, px}};
    d.LayerInfo = LayerInfo({o});
    TMemoryStream s2;
    LoadBytes(s2, Build(d));
    ASSERT_TRUE(io.LoadFromStreamPSD(s2));
    ASSERT_TRUE(b.HasAlphaChannel());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(b.AlphaChannel()->GetPixels_rs8(x, y), x == 1 || x == 2 ? 255 : 0) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Reading: ImageMagick-made documents

struct TMagickCase {
    const char* Name;
    std::vector<std::string> Options;
    const char* Ext;
    int Tolerance;
};

TEST_F(PSD, MagickDocumentsEqualItsOwnDecodeOfTheMergedPicture) {
    std::string convert;
    ASSERT_TRUE(FoundTool("convert", convert));
    TempDir dir;
    const TMagickCase cases[] = {
        {"grey", {"-colorspace", "Gray", "-depth", "8"}, "psd", 0},
        {"rgb", {"-depth", "8"}, "psd", 0},
        {"rgb stored", {"-depth", "8", "-compress", "None"}, "psd", 0},
        {"rgb psb", {"-depth", "8"}, "psb", 0},
        {"rgb 16", {"-depth", "16"}, "psd", 1},
        {"grey 16", {"-colorspace", "Gray", "-depth", "16"}, "psd", 1},
        {"cmyk", {"-colorspace", "CMYK", "-depth", "8"}, "psd", 0},
    };
    for (const TMagickCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string f = dir.Path() + "/m." + c.Ext;
        std::vector<std::string> args = {convert, "-size",  "37x23", "gradient:red-blue",
                                         "-fill", "yellow", "-draw", "circle 18,11 18,4"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.push_back(f);
        ASSERT_EQ(RunTool(args), 0);
        TRastrumIO io;
        const bool cmyk = std::string(c.Name) == "cmyk";
        io.Params().SetNativePixelFormat(cmyk);
        ASSERT_TRUE(io.LoadFromFilePSD(f));
        TRSBitmap& b = *io.RSBitmap();
        if (cmyk) {
            // The samples hold 255 - ink, as ImageMagick's ink amounts say.
            ASSERT_EQ(b.PixelFormat(), TRSPixelFormat::rsCMYK);
            std::string ink;
            ASSERT_EQ(RunToolCapture({convert, f + "[0]", "-depth", "8", "cmyk:-"}, ink), 0);
            ASSERT_EQ(ink.size(), size_t(37 * 23 * 4));
            for (int32_t y = 0; y < 23; ++y)
                for (int32_t x = 0; x < 37 * 4; ++x)
                    ASSERT_EQ(static_cast<const uint8_t*>(b.GetScanLine(y))[x],
                              255 - uint8_t(ink[size_t(y) * 37 * 4 + x]));
            continue;
        }
        const Bytes ref = MagickRGBA(convert, f, 0);
        const Bytes ours = RGBA8(b);
        ASSERT_EQ(ref.size(), ours.size());
        int worst = 0;
        for (size_t i = 0; i < ref.size(); ++i)
            worst = std::max(worst, std::abs(int(ref[i]) - int(ours[i])));
        EXPECT_LE(worst, c.Tolerance);
    }
}

// The page offset ImageMagick gives frame N of a file.
TPoint MagickOffset(const std::string& Convert, const std::string& File, int N) {
    std::string out;
    EXPECT_EQ(
        RunToolCapture({Convert, File + "[" + std::to_string(N) + "]", "-format", "%X %Y", "info:"}, out), 0);
    TPoint p;
    EXPECT_EQ(std::sscanf(out.c_str(), "%d %d", &p.X, &p.Y), 2) << out;
    return p;
}

// ImageMagick's layered document: the first image is the merged picture, the others the
// layers (one with transparency), at page offsets, at Depth bits; with Named the layers are
// called "Sun" and "Sea".
int MakeMagickLayers(const std::string& Convert, const std::string& File, const char* Depth,
                     bool Named = false) {
    auto label = [&](const char* Name) {
        return Named ? std::vector<std::string>{"-set", "label", Name} : std::vector<std::string>{};
    };
    std::vector<std::string> args = {Convert,     "-size", "60x40",    "gradient:white-orange",
                                     "(",         "-size", "20x10",    "gradient:red-yellow",
                                     "-alpha",    "set",   "-channel", "A",
                                     "-evaluate", "set",   "60%",      "+channel"};
    for (const std::string& a : label("Sun"))
        args.push_back(a);
    for (const char* a : {"-repage", "+5+7", ")", "(", "-size", "15x12", "gradient:blue-lime"})
        args.push_back(a);
    for (const std::string& a : label("Sea"))
        args.push_back(a);
    for (const char* a : {"-repage", "+30+20", ")", "-depth"})
        args.push_back(a);
    args.push_back(Depth);
    args.push_back(File);
    return RunTool(args);
}

TEST_F(PSD, MagickLayersComeWithTheirPixelsAtTheirPageOffsets) {
    std::string convert;
    ASSERT_TRUE(FoundTool("convert", convert));
    TempDir dir;
    const std::string f = dir.Path() + "/layers.psd";
    ASSERT_EQ(MakeMagickLayers(convert, f, "8"), 0);
    TRSBitmap merged;
    TIOParams params;
    TRSPSDLayers layers;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    TRSWideFileStream in(f, fmOpenRead);
    ReadPSDStream(in, merged, params, &layers, true, prog);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(layers.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        TRSPSDLayer& l = layers[size_t(n - 1)];
        const TPoint at = MagickOffset(convert, f, n);
        EXPECT_EQ(l.PosX, at.X);
        EXPECT_EQ(l.PosY, at.Y);
        const Bytes ref = MagickRGBA(convert, f, n);
        EXPECT_EQ(RGBA8(*l.Bitmap), ref);
    }
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromFilePSD(f));
    EXPECT_EQ(RGBA8(*io.RSBitmap()), MagickRGBA(convert, f, 0));
}

// A document with its layer information moved into a tagged block (Key) after an empty
// global layer mask information, behind a block Before (empty: none), as deep documents keep
// it. LenDelta spoils the block's length.
Bytes MoveLayersIntoBlock(const Bytes& F, bool Psb, const char* Key, const Bytes& Before = {},
                          int64_t LenDelta = 0) {
    size_t at = 26;
    at += 4 + GetCardinalBE(&F[at]);
    at += 4 + GetCardinalBE(&F[at]);
    const size_t lw = Psb ? 8 : 4;
    auto len = [&](size_t A) { return Psb ? size_t(GetUInt64BE(&F[A])) : size_t(GetCardinalBE(&F[A])); };
    const size_t sectionEnd = at + lw + len(at);
    const size_t infoAt = at + lw;
    const size_t infoLen = len(infoAt);
    Bytes info(F.begin() + long(infoAt + lw), F.begin() + long(infoAt + lw + infoLen));
    while (info.size() % 4)
        info.push_back(0);
    Bytes section;
    PutLen(section, Psb, 0); // no layer information in its usual place
    Put32(section, 0);       // global layer mask information
    Append(section, Before);
    section.insert(section.end(), {'8', 'B', 'I', 'M'});
    section.insert(section.end(), Key, Key + 4);
    PutLen(section, Psb, uint64_t(int64_t(info.size()) + LenDelta));
    Append(section, info);
    Bytes out(F.begin(), F.begin() + long(at));
    PutLen(out, Psb, section.size());
    Append(out, section);
    out.insert(out.end(), F.begin() + long(sectionEnd), F.end());
    return out;
}

TEST_F(PSD, DeepDocumentsKeepTheirLayersInATaggedBlock) {
    std::string convert;
    ASSERT_TRUE(FoundTool("convert", convert));
    TempDir dir;
    // ImageMagick writes the layers of a 16-bit document in the usual place; the tagged
    // block is made from its file, and ImageMagick itself must read the result alike.
    const std::string made = dir.Path() + "/made.psd";
    ASSERT_EQ(MakeMagickLayers(convert, made, "16"), 0);
    const Bytes original = ReadBytes(made);
    Bytes unrelated = {'8', 'B', 'I', 'M', 'P', 'a', 't', 't'};
    Put32(unrelated, 6); // unpadded: the next block follows its 6 bytes and two of padding
    unrelated.insert(unrelated.end(), 8, 0);
    struct TCase {
        const char* Name;
        const char* Key;
        Bytes Before;
        bool MagickReadsIt; // ImageMagick takes only an Lr16 block that comes first
    } cases[] = {{"Lr16", "Lr16", {}, true},
                 {"Layr", "Layr", {}, false},
                 {"Lr16 after another block", "Lr16", unrelated, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string f = dir.Path() + "/block.psd";
        WriteAll(f, MoveLayersIntoBlock(original, false, c.Key, c.Before));
        TRead r;
        ReadDoc(ReadBytes(f), r, true);
        ASSERT_FALSE(r.Aborted);
        ASSERT_EQ(r.Layers.size(), 2u);
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            const TRSPSDLayer& l = r.Layers[size_t(n - 1)];
            const TPoint at = MagickOffset(convert, made, n);
            EXPECT_EQ(l.PosX, at.X);
            EXPECT_EQ(l.PosY, at.Y);
            const Bytes ref = MagickRGBA(convert, made, n);
            if (c.MagickReadsIt) {
                EXPECT_EQ(MagickRGBA(convert, f, n), ref);
                const TPoint there = MagickOffset(convert, f, n);
                EXPECT_EQ(there.X, at.X);
                EXPECT_EQ(there.Y, at.Y);
            }
            const Bytes ours = RGBA8(*l.Bitmap);
            ASSERT_EQ(ours.size(), ref.size());
            int worst = 0;
            for (size_t i = 0; i < ref.size(); ++i)
                worst = std::max(worst, std::abs(int(ref[i]) - int(ours[i])));
            EXPECT_LE(worst, 1); // 16-bit samples brought to 8 bits by their high byte
        }
    }
}

TEST_F(PSD, LayerBlocksOfOtherToolsFilesEqualMagicksLayers) {
    std::string convert, identify;
    ASSERT_TRUE(FoundTool("convert", convert));
    ASSERT_TRUE(FoundTool("identify", identify));
    // Files whose layers are in an Lr16 or Lr32 block (and the usual layer information empty).
    // ImageMagick cannot decode the predicted deflate of 32-bit layers: there the layer
    // rectangles are compared with its header reading (ping), the pixels only at 16 bits.
    struct TCase {
        const char* Path;
        bool Float;
    } cases[] = {{"psd-tools/16bit5x5.psd", false},
                 {"psd-tools/16bit5x5.psb", false},
                 {"psd-tools/32bit5x5.psd", true},
                 {"psd-tools/32bit.psd", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        const std::string f = CodecDataDir("psd") + c.Path;
        const Bytes file = ReadBytes(f);
        ASSERT_NE(AsString(file).find(c.Float ? "Lr32" : "Lr16"), std::string::npos);
        TRead r;
        ReadDoc(file, r, true);
        ASSERT_FALSE(r.Aborted);
        std::string frames;
        ASSERT_EQ(RunToolCapture({identify, "-ping", "-format", "%w %h %X %Y\n", f}, frames), 0);
        std::vector<std::array<int, 4>> boxes;
        for (size_t at = 0; at < frames.size();) {
            std::array<int, 4> b{};
            const size_t end = frames.find('\n', at);
            ASSERT_EQ(std::sscanf(frames.c_str() + at, "%d %d %d %d", &b[0], &b[1], &b[2], &b[3]), 4);
            boxes.push_back(b);
            at = end == std::string::npos ? frames.size() : end + 1;
        }
        ASSERT_EQ(r.Layers.size() + 1, boxes.size());
        for (size_t n = 1; n < boxes.size(); ++n) {
            SCOPED_TRACE(n);
            TRSPSDLayer& l = r.Layers[n - 1];
            EXPECT_EQ(l.Bitmap->Width(), boxes[n][0]);
            EXPECT_EQ(l.Bitmap->Height(), boxes[n][1]);
            EXPECT_EQ(l.PosX, boxes[n][2]);
            EXPECT_EQ(l.PosY, boxes[n][3]);
            if (c.Float)
                continue;
            const Bytes ref = MagickRGBA(convert, f, int(n));
            const Bytes ours = RGBA8(*l.Bitmap);
            ASSERT_EQ(ours.size(), ref.size());
            int worst = 0;
            for (size_t i = 0; i < ref.size(); ++i)
                worst = std::max(worst, std::abs(int(ref[i]) - int(ours[i])));
            EXPECT_LE(worst, 1); // 16-bit samples brought to 8 bits by their high byte
        }
    }
}

TEST_F(PSD, ALayerBlockThatDoesNotFitIsRefused) {
    // A hand-made 8-bit layer in a tagged block, in both forms.
    for (const bool psb : {false, true}) {
        SCOPED_TRACE(psb ? "PSB" : "PSD");
        TDoc d;
        d.Psb = psb;
        d.Rows = d.Columns = 2;
        d.Channels = 3;
        TLayerRec l;
        l.Bottom = l.Right = 2;
        for (int16_t id = 0; id < 3; ++id)
            l.Channels.push_back({id, Bytes(4, uint8_t(40 * (id + 1)))});
        d.LayerInfo = LayerInfo({l, l}, psb);
        d.Merged = RawMerged(Bytes(12, 9));
        const Bytes plain = Build(d);
        struct TCase {
            const char* Name;
            int64_t LenDelta;
            bool Layers;
        } cases[] = {{"fits", 0, true}, {"four bytes too long", 4, false}, {"huge", int64_t{1} << 40, false}};
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            if (!psb && c.LenDelta > 0xFFFF)
                continue;
            TRead r;
            ReadDoc(MoveLayersIntoBlock(plain, psb, "Lr16", {}, c.LenDelta), r, true);
            if (c.Layers) {
                ASSERT_EQ(r.Layers.size(), 2u);
                EXPECT_EQ(RGBA8(*r.Layers[1].Bitmap), RGBA8(*r.Layers[0].Bitmap));
                EXPECT_EQ(RGBA8(*r.Layers[0].Bitmap),
                          (Bytes{40, 80, 120, 255, 40, 80, 120, 255, 40, 80, 120, 255, 40, 80, 120, 255}));
            } else {
                // The block is ignored: no layers, and the merged picture is read as usual.
                EXPECT_TRUE(r.Layers.empty());
                EXPECT_EQ(r.Bitmap.Width(), 2);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(PSD, PackBitsRuns) {
    struct TCase {
        Bytes Row, Coded;
    };
    const Bytes run300(300, 7);
    const TCase cases[] = {
        {{5, 5, 5}, {2, 5, 5, 5}},
        {{5, 5, 5, 5}, {0xFD, 5}},
        {{1, 2, 5, 5, 5, 5, 3}, {1, 1, 2, 0xFD, 5, 0, 3}},
        {run300, {0x81, 7, 0x81, 7, 0xD5, 7}},
    };
    for (const TCase& c : cases) {
        Bytes out;
        PackBitsEncodeRow(c.Row.data(), int32_t(c.Row.size()), out);
        EXPECT_EQ(out, c.Coded);
    }
    // A literal longer than 128 bytes is split.
    Bytes ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i);
    Bytes out;
    PackBitsEncodeRow(ramp.data(), 200, out);
    ASSERT_EQ(out.size(), 202u);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[129], 71);
}

Bytes WriteBytes(TRSBitmap* Merged, TRSPSDLayers& Layers, TIOParams& P, bool* Aborted = nullptr) {
    return WrittenBytes([&](TStream& S, TProgressRec& Prog) { WritePSDStream(S, P, Prog, Layers, Merged); },
                        Aborted);
}

void FillPattern(TRSBitmap& B, int32_t W, int32_t H, int Seed) {
    FillRGB(B, W, H, [Seed](int32_t x, int32_t y) {
        return TRGB{uint8_t(x * 7 + Seed), uint8_t(y * 11 + Seed * 3), uint8_t((x + y) * 5)};
    });
}

TEST_F(PSD, ThePlainDocumentWritten) {
    TRSBitmap b;
    FillPattern(b, 3, 2, 1);
    TIOParams p;
    TRSPSDLayers none;
    const Bytes f = WriteBytes(&b, none, p);
    ASSERT_GE(f.size(), 26u);
    EXPECT_EQ(std::memcmp(f.data(), "8BPS\0\1", 6), 0);
    EXPECT_EQ(GetWordBE(&f[12]), 3);
    EXPECT_EQ(GetInt32BE(&f[14]), 2);
    EXPECT_EQ(GetInt32BE(&f[18]), 3);
    EXPECT_EQ(GetWordBE(&f[22]), 8);
    EXPECT_EQ(GetWordBE(&f[24]), 3);
    EXPECT_EQ(GetCardinalBE(&f[26]), 0u);
    const size_t res = 30 + GetCardinalBE(&f[30]) + 4;
    EXPECT_EQ(GetCardinalBE(&f[res]), 0u); // no layer section
    EXPECT_EQ(GetWordBE(&f[res + 4]), 1);  // PackBits
    // Red of the first row: 1, 8, 15 as one literal.
    const size_t rows = res + 6 + 3 * 2 * 2;
    EXPECT_EQ(Bytes(f.begin() + long(rows), f.begin() + long(rows) + 4), (Bytes{2, 0, 5, 10}));

    // Formats the document cannot hold write nothing.
    TRSBitmap fl;
    ASSERT_TRUE(fl.Allocate(2, 2, TRSPixelFormat::rs32f));
    bool aborted = false;
    EXPECT_TRUE(WriteBytes(&fl, none, p, &aborted).empty());
    EXPECT_TRUE(aborted);
}

// Where layer record K starts in a written document (0-based), and the layer count.
size_t LayerRecordAt(const Bytes& F, bool Psb, size_t K, int16_t* Count = nullptr) {
    size_t at = 26;
    at += 4 + GetCardinalBE(&F[at]);
    at += 4 + GetCardinalBE(&F[at]);
    at += Psb ? 16 : 8; // section and layer info lengths
    if (Count)
        *Count = GetInt16BE(&F[at]);
    at += 2;
    for (size_t k = 0; k < K; ++k) {
        const uint16_t n = GetWordBE(&F[at + 16]);
        at += 18 + n * (Psb ? 10 : 6) + 12;
        at += 4 + GetCardinalBE(&F[at]);
    }
    return at;
}

TEST_F(PSD, LayerRecordsWritten) {
    TRSBitmap merged;
    FillPattern(merged, 8, 6, 0);
    TRSPSDLayers layers(3);
    layers[0].Bitmap = std::make_unique<TRSBitmap>();
    FillPattern(*layers[0].Bitmap, 8, 6, 2);
    layers[0].Name = "Base";
    layers[1].Bitmap = std::make_unique<TRSBitmap>();
    FillPattern(*layers[1].Bitmap, 3, 2, 5);
    layers[1].PosX = 4;
    layers[1].PosY = 1;
    layers[1].Opacity = 0.5;
    layers[1].Visible = false;
    layers[1].Operation = TRSRenderOperation::rslScreen;
    layers[2].Bitmap = std::make_unique<TRSBitmap>();
    ASSERT_TRUE(layers[2].Bitmap->Allocate(2, 2, TRSPixelFormat::rs8g));
    layers[2].IsMask = true;
    layers[2].PosX = 5;
    layers[2].PosY = 2;
    for (const bool psb : {false, true}) {
        SCOPED_TRACE(psb ? "PSB" : "PSD");
        TIOParams p;
        p.SetPSD_LargeDocumentFormat(psb);
        const Bytes f = WriteBytes(&merged, layers, p);
        int16_t count = 0;
        const size_t r = LayerRecordAt(f, psb, 1, &count);
        EXPECT_EQ(count, 2); // the mask has no record of its own
        EXPECT_EQ(GetInt32BE(&f[r]), 1);
        EXPECT_EQ(GetInt32BE(&f[r + 4]), 4);
        EXPECT_EQ(GetInt32BE(&f[r + 8]), 3);
        EXPECT_EQ(GetInt32BE(&f[r + 12]), 7);
        ASSERT_EQ(GetWordBE(&f[r + 16]), 5); // alpha, three colours, mask
        const size_t ch = r + 18;
        const size_t entry = psb ? 10 : 6;
        EXPECT_EQ(GetInt16BE(&f[ch]), -1);
        EXPECT_EQ(GetInt16BE(&f[ch + entry]), 0);
        EXPECT_EQ(GetInt16BE(&f[ch + 4 * entry]), -2);
        const size_t blend = ch + 5 * entry;
        EXPECT_EQ(std::string(f.begin() + long(blend + 4), f.begin() + long(blend + 8)), "scrn");
        EXPECT_EQ(f[blend + 8], 127);                  // opacity
        EXPECT_EQ(f[blend + 10], 2);                   // hidden
        EXPECT_EQ(GetCardinalBE(&f[blend + 16]), 20u); // mask data
        EXPECT_EQ(GetInt32BE(&f[blend + 20]), 2);
        EXPECT_EQ(GetInt32BE(&f[blend + 24]), 5);

        // And it reads back: the merged picture, the layers with their properties.
        TRead back;
        ReadDoc(f, back, true);
        ASSERT_FALSE(back.Aborted);
        ASSERT_EQ(back.Layers.size(), 3u);
        EXPECT_EQ(back.Layers[0].Name, "Base");
        EXPECT_EQ(RGBA8(*back.Layers[1].Bitmap), RGBA8(*layers[1].Bitmap));
        EXPECT_EQ(back.Layers[1].PosX, 4);
        EXPECT_FALSE(back.Layers[1].Visible);
        EXPECT_EQ(back.Layers[1].Operation, TRSRenderOperation::rslScreen);
        EXPECT_TRUE(back.Layers[2].IsMask);
        EXPECT_EQ(back.Layers[2].PosX, 5);
        TRead flat;
        ReadDoc(f, flat, false);
        EXPECT_EQ(RGBA8(flat.Bitmap), RGBA8(merged));
    }
}

TEST_F(PSD, LayersOfAnotherSizeAreResampledToTheirOwn) {
    TRSBitmap merged;
    FillPattern(merged, 8, 6, 0);
    struct TCase {
        const char* Name;
        int32_t Width, Height;
        bool UseFilter;
        TResampleFilter Filter;
    } cases[] = {
        {"own size", 0, 0, false, TResampleFilter::rfNone},
        {"doubled, nearest", 6, 4, false, TResampleFilter::rfTriangle}, // the filter is not used
        {"doubled, filtered", 6, 4, true, TResampleFilter::rfTriangle},
        {"halved", 2, 1, false, TResampleFilter::rfNone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSPSDLayers layers(2);
        layers[0].Bitmap = std::make_unique<TRSBitmap>();
        FillPattern(*layers[0].Bitmap, 3, 2, 4);
        layers[0].Width = c.Width;
        layers[0].Height = c.Height;
        layers[0].UseResampleFilter = c.UseFilter;
        layers[0].ResampleFilter = c.Filter;
        layers[1].Bitmap = std::make_unique<TRSBitmap>();
        ASSERT_TRUE(layers[1].Bitmap->Allocate(3, 2, TRSPixelFormat::rs8g));
        layers[1].IsMask = true;
        layers[1].Width = c.Width;
        layers[1].Height = c.Height;
        // What the processing component's resampler makes of the same bitmap.
        TRSBitmap expected;
        FillPattern(expected, 3, 2, 4);
        if (c.Width)
            expected.Resample(c.Width, c.Height, c.UseFilter ? c.Filter : TResampleFilter::rfNone, false,
                              false);
        TIOParams p;
        const Bytes f = WriteBytes(&merged, layers, p);
        TRead back;
        ReadDoc(f, back, true);
        ASSERT_FALSE(back.Aborted);
        ASSERT_EQ(back.Layers.size(), 2u);
        const int32_t w = c.Width ? c.Width : 3, h = c.Height ? c.Height : 2;
        EXPECT_EQ(back.Layers[0].Bitmap->Width(), w);
        EXPECT_EQ(back.Layers[0].Bitmap->Height(), h);
        EXPECT_EQ(back.Layers[1].Bitmap->Width(), w); // the mask too
        EXPECT_EQ(back.Layers[1].Bitmap->Height(), h);
        Bytes ref = RGBA8(expected);
        EXPECT_EQ(RGBA8(*back.Layers[0].Bitmap), ref);
        if (std::string(c.Name) == "doubled, nearest") {
            // Nearest neighbour: every source pixel becomes a 2 x 2 block.
            TRSBitmap src;
            FillPattern(src, 3, 2, 4);
            const Bytes s = RGBA8(src), d = RGBA8(*back.Layers[0].Bitmap);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 6; ++x)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(d[size_t((y * 6 + x) * 4 + k)], s[size_t(((y / 2) * 3 + x / 2) * 4 + k)]);
        }
    }
}

TEST_F(PSD, TheMergedTransparencyWithoutLayersAndTheTransparentIndex) {
    // Without layers the alpha channel is a fourth channel and comes back.
    TRSBitmap b;
    FillPattern(b, 5, 4, 3);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            b.AlphaChannel()->SetPixels_rs8(x, y, uint8_t(x * 60));
    TIOParams p;
    TRSPSDLayers none;
    const Bytes f = WriteBytes(&b, none, p);
    EXPECT_EQ(GetWordBE(&f[12]), 4);
    TMemoryStream s;
    LoadBytes(s, f);
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromStreamPSD(s));
    EXPECT_EQ(RGBA8(*io.RSBitmap()), RGBA8(b));

    // A palette image: resource 1047 only for an index used by transparent pixels alone.
    auto has1047 = [](const Bytes& F) {
        const Bytes key = {'8', 'B', 'I', 'M', 0x04, 0x17};
        return std::search(F.begin(), F.end(), key.begin(), key.end()) != F.end();
    };
    TRSBitmap pal;
    ASSERT_TRUE(pal.Allocate(4, 1, TRSPixelFormat::rs8p));
    for (int32_t x = 0; x < 4; ++x)
        static_cast<uint8_t*>(pal.GetScanLine(0))[x] = uint8_t(x == 3 ? 255 : x);
    EXPECT_FALSE(has1047(WriteBytes(&pal, none, p))); // entry 255 is an ordinary colour
    for (int32_t x = 0; x < 4; ++x)
        pal.AlphaChannel()->SetPixels_rs8(x, 0, x == 1 ? 0 : 255);
    const Bytes withAlpha = WriteBytes(&pal, none, p);
    ASSERT_TRUE(has1047(withAlpha));
    TRead r;
    ReadDoc(withAlpha, r, false, true);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Bitmap.AlphaChannel()->GetPixels_rs8(1, 0), 0);
    EXPECT_EQ(r.Bitmap.AlphaChannel()->GetPixels_rs8(3, 0), 255);
}

// A document with transparency whose layer count is negative keeps its merged picture
// flattened onto white, the transparency in the first extra channel: the reader takes the
// white out again. Writers that store the merged colours straight under the same count keep
// them as stored, and so do documents with a positive count.
TEST_F(PSD, AMergedPictureFlattenedOntoWhiteLosesItsMatte) {
    constexpr int32_t kW = 8, kH = 2;
    // Straight colours (dark, far from white) and their transparency, a row of each.
    const uint8_t straight[3][kW] = {{200, 10, 60, 0, 255, 90, 30, 128},
                                     {40, 200, 0, 120, 255, 90, 60, 128},
                                     {10, 90, 170, 250, 255, 90, 90, 128}};
    const uint8_t alpha[kW] = {0, 32, 64, 96, 128, 192, 254, 255};
    auto merged = [&](bool Matte, int Depth) {
        Bytes samples;
        auto put = [&](uint32_t V) {
            if (Depth == 16)
                Put16(samples, uint16_t(V * 257));
            else
                samples.push_back(uint8_t(V));
        };
        for (int c = 0; c < 4; ++c)
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    if (c == 3) {
                        put(alpha[x]);
                        continue;
                    }
                    const uint32_t v = straight[c][x];
                    // Flattened onto white as the writer does: c x a + 255 x (1 - a), rounded.
                    put(Matte ? (v * alpha[x] + 255 * (255 - alpha[x]) + 127) / 255 : v);
                }
        return samples;
    };
    struct TCase {
        const char* Name;
        bool Matte;
        int16_t Count;
        int Depth;
        bool Unmatted; // the reader takes the white out
    };
    const TCase cases[] = {
        {"flattened onto white, negative count", true, -1, 8, true},
        {"flattened onto white, negative count, 16 bits", true, -1, 16, true},
        {"stored straight, negative count", false, -1, 8, false},
        {"flattened onto white, positive count", true, 1, 8, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDoc d;
        d.Channels = 4;
        d.Rows = kH;
        d.Columns = kW;
        d.Depth = uint16_t(c.Depth);
        // One layer holding nothing: only its count matters here.
        d.LayerInfo = LayerInfo({TLayerRec{}}, false, c.Count);
        d.Merged = RawMerged(merged(c.Matte, c.Depth));
        TRead r;
        ReadDoc(Build(d), r, false);
        ASSERT_FALSE(r.Aborted);
        ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
        for (int32_t x = 0; x < kW; ++x) {
            SCOPED_TRACE(x);
            EXPECT_EQ(r.Bitmap.AlphaChannel()->GetPixels_rs8(x, 1), alpha[x]);
            if (alpha[x] == 0)
                continue;
            const TRGB px = r.Bitmap.GetPixels(x, 1);
            const uint8_t got[3] = {px.r, px.g, px.b};
            for (int k = 0; k < 3; ++k) {
                const int stored = c.Matte ? (straight[k][x] * alpha[x] + 255 * (255 - alpha[x]) + 127) / 255
                                           : straight[k][x];
                const int want = c.Unmatted ? straight[k][x] : stored;
                // Flattening rounds to a step of 255 / alpha: taking it out is exact to half that.
                const int within = c.Unmatted ? (255 + alpha[x] - 1) / alpha[x] / 2 + 1 : 0;
                EXPECT_NEAR(got[k], want, within) << k;
            }
        }
    }
}

TEST_F(PSD, MetadataGoesAndComesBack) {
    TRSBitmap b;
    FillPattern(b, 12, 9, 1);
    TIOParams p;
    p.SetDpiX(300);
    p.SetDpiY(150);
    p.IPTC_Info()->AddStringItem(2, 120, "A caption");
    p.InputICCProfile()->Assign_AdobeRGB1998();
    ASSERT_NE(p.InputICCProfile()->Raw(), nullptr);
    p.SetXMP_Info("<x:xmpmeta/>");
    p.SetEXIF_Make("Maker");
    p.SetEXIF_HasEXIFData(true);
    auto thumb = std::make_unique<TRSBitmap>();
    FillPattern(*thumb, 8, 6, 3);
    p.SetEXIF_Bitmap(std::move(thumb));
    TRSPSDLayers none;
    const Bytes f = WriteBytes(&b, none, p);
    TRead r;
    ReadDoc(f, r, false);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Params.DpiX(), 300);
    EXPECT_EQ(r.Params.DpiY(), 150);
    const int32_t caption = r.Params.IPTC_Info()->IndexOf(2, 120);
    ASSERT_GE(caption, 0);
    EXPECT_EQ(r.Params.IPTC_Info()->GetStrings(caption), "A caption");
    ASSERT_EQ(r.Params.InputICCProfile()->RawLength(), p.InputICCProfile()->RawLength());
    EXPECT_EQ(std::memcmp(r.Params.InputICCProfile()->Raw(), p.InputICCProfile()->Raw(),
                          size_t(p.InputICCProfile()->RawLength())),
              0);
    EXPECT_EQ(r.Params.XMP_Info(), "<x:xmpmeta/>");
    EXPECT_EQ(r.Params.EXIF_Make(), "Maker");
    ASSERT_NE(r.Params.EXIF_Bitmap(), nullptr);
    EXPECT_EQ(r.Params.EXIF_Bitmap()->Width(), 8);
    EXPECT_EQ(r.Params.EXIF_Bitmap()->Height(), 6);
    EXPECT_EQ(RGBA8(r.Bitmap), RGBA8(b));

    // With GetThumbnail the thumbnail stands for the picture.
    TRead t;
    t.Params.SetGetThumbnail(true);
    ReadDoc(f, t, false);
    ASSERT_FALSE(t.Aborted);
    EXPECT_EQ(t.Bitmap.Width(), 8);
}

TEST_F(PSD, OurLayeredDocumentsOpenInMagickAndPillow) {
    std::string convert, python;
    ASSERT_TRUE(FoundTool("convert", convert));
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    TempDir dir;
    TRSBitmap merged;
    FillPattern(merged, 30, 20, 0);
    TRSPSDLayers layers(2);
    layers[0].Bitmap = std::make_unique<TRSBitmap>();
    FillPattern(*layers[0].Bitmap, 30, 20, 4);
    layers[1].Bitmap = std::make_unique<TRSBitmap>();
    FillPattern(*layers[1].Bitmap, 9, 7, 9);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x)
            layers[1].Bitmap->AlphaChannel()->SetPixels_rs8(x, y, uint8_t(40 + x * 20));
    layers[1].PosX = 11;
    layers[1].PosY = 6;
    layers[0].Name = "Base";
    layers[1].Name = "Top";
    for (const bool psb : {false, true}) {
        SCOPED_TRACE(psb ? "PSB" : "PSD");
        TIOParams p;
        p.SetPSD_LargeDocumentFormat(psb);
        const std::string f = dir.Path() + (psb ? "/ours.psb" : "/ours.psd");
        WriteAll(f, WriteBytes(&merged, layers, p));
        EXPECT_EQ(MagickRGBA(convert, f, 0), RGBA8(merged));
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(MagickRGBA(convert, f, n), RGBA8(*layers[size_t(n - 1)].Bitmap));
            const TPoint at = MagickOffset(convert, f, n);
            EXPECT_EQ(at.X, layers[size_t(n - 1)].PosX);
            EXPECT_EQ(at.Y, layers[size_t(n - 1)].PosY);
        }
        if (psb)
            continue; // Pillow reads version 1 documents only
        // Pillow: the merged picture and every layer's name, mode and box. (Pillow 9.4 reads
        // a layer's pixels from offsets counted from the start of the layer section, not of
        // the file, so its layer pixels are wrong in every document; ImageMagick's stand.)
        std::string out;
        ASSERT_EQ(
            RunToolCapture({python, "-c",
                            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                            "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\n"
                            "sys.stdout.buffer.write(bytes(str(im.layers and [l[:3] for l in im.layers]), "
                            "'ascii'))\n",
                            f},
                           out),
            0);
        Bytes expect = RGBA8(merged);
        const std::string boxes = "[('Base', 'RGBA', (0, 0, 30, 20)), ('Top', 'RGBA', (11, 6, 20, 13))]";
        expect.insert(expect.end(), boxes.begin(), boxes.end());
        const Bytes got(out.begin(), out.end());
        EXPECT_EQ(got.size(), expect.size());
        const auto diff = std::mismatch(got.begin(), got.end(), expect.begin(), expect.end());
        EXPECT_TRUE(diff.first == got.end()) << "first difference at byte " << (diff.first - got.begin())
                                             << ": " << int(*diff.first) << " for " << int(*diff.second);
    }
}

TEST_F(PSD, SavingThroughTheComponentTakesTheLargeFormatFromTheName) {
    TempDir dir;
    TRastrumIO io;
    FillPattern(*io.RSBitmap(), 6, 5, 2);
    const std::string f = dir.Path() + "/x.PSB";
    io.SaveToFilePSD(f);
    ASSERT_FALSE(io.Aborting());
    const Bytes b = rs::test::ReadBytes(f);
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(GetWordBE(&b[4]), 2);
    TRastrumIO back;
    ASSERT_TRUE(back.LoadFromFile(f, 0));
    EXPECT_EQ(RGBA8(*back.RSBitmap()), RGBA8(*io.RSBitmap()));
}

// ---------------------------------------------------------------------------
// Layers through an image view

class PSDView : public PSD {
  protected:
    void SetUp() override {
        PSD::SetUp();
        RegisterPSDViewRoute();
    }
    void TearDown() override {
        SetPSDViewRoute({});
        PSD::TearDown();
    }
};

// The largest difference between two RGBA byte runs of one size (-1 for other sizes).
int WorstDifference(const Bytes& A, const Bytes& B) {
    if (A.size() != B.size())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < A.size(); ++i)
        worst = std::max(worst, std::abs(int(A[i]) - int(B[i])));
    return worst;
}

std::string MagickLabel(const std::string& Convert, const std::string& File, int N) {
    std::string out;
    EXPECT_EQ(RunToolCapture({Convert, File + "[" + std::to_string(N) + "]", "-format", "%l", "info:"}, out),
              0);
    return out;
}

int MagickFrameCount(const std::string& Convert, const std::string& File) {
    std::string out;
    EXPECT_EQ(RunToolCapture({Convert, File, "-format", "%n\n", "info:"}, out), 0);
    return std::atoi(out.c_str());
}

// A document of ImageMagick's with two named layers (one 60 % transparent) opens into a view
// as its layers, on a transparent background of the document's size since the first lies
// at (5, 7); the view saved as PSD gives ImageMagick the same layers back; without a view
// the component reads and writes the merged picture as before.
TEST_F(PSDView, LayersOpenIntoTheViewAndAreSavedFromIt) {
    std::string convert;
    ASSERT_TRUE(FoundTool("convert", convert));
    TempDir dir;
    const std::string f = dir.Path() + "/named.psd";
    ASSERT_EQ(MakeMagickLayers(convert, f, "8", true), 0);
    // Our own writer's document of the same layers serves as the second source.
    const std::string ours = dir.Path() + "/ours.psd";
    // Layer n of the view is ImageMagick's frame n + Shift (frame 0 is the merged picture).
    auto check = [&](TRastrumView& V, const std::string& File, int Shift) {
        ASSERT_EQ(V.LayersCount(), 3);
        TRSLayer& bg = *V.GetLayer(0);
        EXPECT_TRUE(bg.Locked());
        ASSERT_EQ(bg.Bitmap()->Width(), 60);
        ASSERT_EQ(bg.Bitmap()->Height(), 40);
        ASSERT_TRUE(bg.Bitmap()->HasAlphaChannel());
        EXPECT_EQ(static_cast<const uint8_t*>(bg.Bitmap()->AlphaChannel()->GetScanLine(20))[30], 0);
        std::printf("%s in a view:", File.c_str() + dir.Path().size() + 1);
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            TRSLayer& l = *V.GetLayer(n);
            const TPoint at = MagickOffset(convert, File, n + Shift);
            EXPECT_EQ(l.PosX(), at.X);
            EXPECT_EQ(l.PosY(), at.Y);
            EXPECT_EQ(l.Name(), MagickLabel(convert, File, n + Shift));
            EXPECT_EQ(l.Opacity(), 1.0);
            const int worst = WorstDifference(RGBA8(*l.Bitmap()), MagickRGBA(convert, File, n + Shift));
            EXPECT_GE(worst, 0);
            EXPECT_LE(worst, 1);
            std::printf(" [%d] \"%s\" at (%d, %d) %dx%d opacity %g worst %d;", n, l.Name().c_str(), l.PosX(),
                        l.PosY(), l.Width(), l.Height(), l.Opacity(), worst);
        }
        std::printf("\n");
    };
    {
        auto v = TRastrumView::Create();
        v->IO().Params().SetPSD_LoadLayers(true);
        ASSERT_TRUE(v->IO().LoadFromFilePSD(f));
        // The first layer lies at (5, 7): a transparent layer 0 comes below it.
        check(*v, f, 0);
        // Saved from the view: ImageMagick finds the merged picture and the three layers.
        v->IO().SaveToFilePSD(ours);
        ASSERT_EQ(MagickFrameCount(convert, ours), 4);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            TRSLayer& l = *v->GetLayer(n - 1);
            const TPoint at = MagickOffset(convert, ours, n);
            EXPECT_EQ(at.X, l.PosX());
            EXPECT_EQ(at.Y, l.PosY());
            EXPECT_EQ(MagickLabel(convert, ours, n), l.Name());
            EXPECT_LE(WorstDifference(MagickRGBA(convert, ours, n), RGBA8(*l.Bitmap())), 1);
        }
        // Appending instead of replacing keeps the layers there and adds the document's.
        v->IO().Params().SetPSD_ReplaceLayers(false);
        ASSERT_TRUE(v->IO().LoadFromFilePSD(f));
        EXPECT_EQ(v->LayersCount(), 6);
        EXPECT_EQ(v->GetLayer(4)->Name(), "Sun");
    }
    {
        auto v = TRastrumView::Create();
        v->IO().Params().SetPSD_LoadLayers(true);
        ASSERT_TRUE(v->IO().LoadFromFilePSD(ours));
        // Our file holds that transparent layer as its first.
        check(*v, ours, 1);
    }
    // Without a view: the merged picture, and a save without layers.
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromFilePSD(f));
    EXPECT_LE(WorstDifference(RGBA8(*io.RSBitmap()), MagickRGBA(convert, f, 0)), 0);
    const std::string plain = dir.Path() + "/plain.psd";
    io.SaveToFilePSD(plain);
    EXPECT_EQ(MagickFrameCount(convert, plain), 1);
}

// A layer's opacity goes with the view's layers: saved at half opacity, ImageMagick reads
// that layer's alpha halved (it folds a layer's opacity into its alpha), the other layer
// whole, and the document opens into a view again with the opacity on the layer.
TEST_F(PSDView, LayerOpacityIsSavedAndReadBack) {
    std::string convert;
    ASSERT_TRUE(FoundTool("convert", convert));
    TempDir dir;
    const std::string f = dir.Path() + "/named.psd", half = dir.Path() + "/half.psd";
    ASSERT_EQ(MakeMagickLayers(convert, f, "8", true), 0);
    auto v = TRastrumView::Create();
    v->IO().Params().SetPSD_LoadLayers(true);
    ASSERT_TRUE(v->IO().LoadFromFilePSD(f));
    ASSERT_EQ(v->LayersCount(), 3);
    v->GetLayer(2)->SetOpacity(0.5);
    v->IO().SaveToFilePSD(half);
    // The byte written is Trunc(0.5 x 255) = 127.
    const int stored = 127;
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        TRSLayer& l = *v->GetLayer(n);
        Bytes want = RGBA8(*l.Bitmap());
        if (n == 2)
            for (size_t i = 3; i < want.size(); i += 4)
                want[i] = static_cast<uint8_t>((want[i] * stored + 127) / 255);
        // ImageMagick's frame n + 1 (frame 0 is the merged picture, frame 1 our layer 0).
        const int worst = WorstDifference(MagickRGBA(convert, half, n + 1), want);
        EXPECT_GE(worst, 0);
        EXPECT_LE(worst, 1);
        std::printf("layer %d at opacity %g: ImageMagick's frame within %d\n", n, l.Opacity(), worst);
    }
    auto back = TRastrumView::Create();
    back->IO().Params().SetPSD_LoadLayers(true);
    ASSERT_TRUE(back->IO().LoadFromFilePSD(half));
    ASSERT_EQ(back->LayersCount(), 3);
    EXPECT_DOUBLE_EQ(back->GetLayer(2)->Opacity(), stored / 255.0);
    EXPECT_DOUBLE_EQ(back->GetLayer(1)->Opacity(), 1.0);
    EXPECT_LE(WorstDifference(RGBA8(*back->GetLayer(2)->Bitmap()), RGBA8(*v->GetLayer(2)->Bitmap())), 0);
}

// The merged picture of a document saved from a view (what a program that reads no layers
// shows) is the layers over white, as every save that flattens a picture does, whatever the
// view's background colour: a transparent pixel is white, the layers' pixels keep their colour.
// ImageMagick's frame 0 is that picture.
TEST_F(PSDView, TheMergedPictureIsTheLayersOverWhite) {
    std::string convert;
    ASSERT_TRUE(FoundTool("convert", convert));
    TempDir dir;
    const std::string f = dir.Path() + "/over-white.psd";
    auto v = TRastrumView::Create();
    v->SetBackground(clBtnFace);
    TRSBitmap& b = *v->GetLayer(0)->Bitmap();
    ASSERT_TRUE(b.Allocate(40, 20, TRSPixelFormat::rs24RGB));
    b.FillRect(0, 0, 39, 19, static_cast<double>(clRed));
    b.AlphaFill(255, false);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            b.SetAlpha(x, y, 0); // the left half: transparent
    v->LayersAdd(std::make_unique<TRSImageLayer>(v.get(), 0, 0));
    TRSLayer& blue = *v->GetLayer(1);
    ASSERT_TRUE(blue.Bitmap()->Allocate(4, 4, TRSPixelFormat::rs24RGB));
    blue.Bitmap()->FillRect(0, 0, 3, 3, static_cast<double>(clBlue));
    blue.SetPosX(30);
    blue.SetPosY(2);
    blue.SetWidth(4);
    blue.SetHeight(4);
    v->Update();
    v->IO().SaveToFilePSD(f);
    const Bytes merged = MagickRGBA(convert, f, 0);
    ASSERT_EQ(merged.size(), 40u * 20u * 4u);
    auto at = [&](int X, int Y) {
        const size_t i = (static_cast<size_t>(Y) * 40 + static_cast<size_t>(X)) * 4;
        return std::to_string(merged[i]) + "," + std::to_string(merged[i + 1]) + "," +
               std::to_string(merged[i + 2]);
    };
    EXPECT_EQ(at(5, 10), "255,255,255");
    EXPECT_EQ(at(25, 15), "255,0,0");
    EXPECT_EQ(at(31, 3), "0,0,255");
}

// ---------------------------------------------------------------------------
// Layers through a view that loads asynchronously

// A file's bytes whose reads stop at byte Gate until Open, when a thread other than the main
// one reads them: the worker then stands inside the reader.
class TGatedStream : public TMemoryStream {
  public:
    TGatedStream(const std::string& File, int64_t Gate) : fGate(Gate) { LoadFromFile(File); }
    int64_t Read(void* Buffer, int64_t Count) override {
        if (!TThread::IsMainThread() && Position() + Count > fGate) {
            std::unique_lock l(fLock);
            fReached = true;
            fChanged.notify_all();
            fChanged.wait(l, [&] { return fOpen; });
        }
        return TMemoryStream::Read(Buffer, Count);
    }
    // Waits until a worker reads at the gate; false after 10 s.
    bool WaitReached() {
        std::unique_lock l(fLock);
        return fChanged.wait_for(l, std::chrono::seconds(10), [&] { return fReached; });
    }
    void Open() {
        std::lock_guard l(fLock);
        fOpen = true;
        fChanged.notify_all();
    }

  private:
    const int64_t fGate;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fReached = false, fOpen = false;
};

std::string TwoLayerFile() {
    return std::string(RS_TEST_DATA) + "/psd/generated/im_2layers.psd";
}

// The layers of V as the same file gives them through a synchronous load.
void ExpectLayersOf(TRastrumView& V, TRastrumView& Reference) {
    ASSERT_EQ(V.LayersCount(), Reference.LayersCount());
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
        SCOPED_TRACE(i);
        TRSLayer& l = *V.GetLayer(i);
        TRSLayer& r = *Reference.GetLayer(i);
        EXPECT_EQ(l.PosX(), r.PosX());
        EXPECT_EQ(l.PosY(), r.PosY());
        EXPECT_EQ(l.Name(), r.Name());
        EXPECT_EQ(l.Opacity(), r.Opacity());
        EXPECT_EQ(l.Locked(), r.Locked());
        ASSERT_TRUE(l.Bitmap() && r.Bitmap());
        EXPECT_EQ(RGBA8(*l.Bitmap()), RGBA8(*r.Bitmap()));
    }
}

// A view that loads asynchronously gets a layered document's layers on the main thread, never
// from the worker that reads them: while the worker stands inside the reader the view still
// has its one layer; once the load has ended they arrive through the event loop (a view in a
// window) or when the view waits for its image (any view), equal to a synchronous load's.
TEST_F(PSDView, AnAsynchronousLoadHandsTheLayersToTheMainThread) {
    auto reference = TRastrumView::Create();
    reference->IO().Params().SetPSD_LoadLayers(true);
    ASSERT_TRUE(reference->IO().LoadFromFilePSD(TwoLayerFile()));
    ASSERT_EQ(reference->LayersCount(), 2);
    const std::thread::id main = std::this_thread::get_id();
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(ViewPlace(windowed));
        auto v = AsyncLoadingView(windowed);
        // Putting the layers in tells the view's image-change handlers.
        int changes = 0, offMain = 0;
        v->OnImageChangeEx = [&](TObject*, int32_t) {
            ++changes;
            offMain += std::this_thread::get_id() != main;
        };
        EXPECT_TRUE(v->AsyncLoading());
        v->IO().Params().SetPSD_LoadLayers(true);
        TGatedStream s(TwoLayerFile(), 200);
        ASSERT_TRUE(v->IO().LoadFromStreamPSD(s));
        ASSERT_TRUE(s.WaitReached());
        EXPECT_EQ(v->IO().AsyncRunning(), 1);
        EXPECT_EQ(v->LayersCount(), 1);
        EXPECT_EQ(changes, 0);
        s.Open();
        if (windowed) {
            for (int i = 0; i < 500 && v->LayersCount() != reference->LayersCount(); ++i)
                ProcessGuiEvents(10);
        } else {
            v->WaitForImageReady();
        }
        EXPECT_EQ(v->IO().AsyncRunning(), 0);
        EXPECT_FALSE(v->IO().Aborting());
        EXPECT_FALSE(v->HasHandedWork());
        EXPECT_EQ(offMain, 0);
        EXPECT_GT(changes, 0);
        ExpectLayersOf(*v, *reference);
    }
}

// Cancelling a load while the worker reads leaves the view as it was, with nothing handed
// over, and the next load works; closing the view during a load waits for the worker and
// frees what it read (leaks and stale accesses are the sanitizer's to find).
TEST_F(PSDView, CancellingOrClosingDuringAnAsynchronousLoadIsSafe) {
    auto start = [](TRastrumView& V, TGatedStream& S) {
        V.IO().Params().SetPSD_LoadLayers(true);
        ASSERT_TRUE(V.IO().LoadFromStreamPSD(S));
        ASSERT_TRUE(S.WaitReached());
    };
    {
        auto v = AsyncLoadingView(false);
        TGatedStream s(TwoLayerFile(), 200);
        start(*v, s);
        v->IO().AbortThreads();
        s.Open();
        v->WaitForImageReady();
        EXPECT_TRUE(v->IO().Aborting());
        EXPECT_EQ(v->LayersCount(), 1);
        EXPECT_FALSE(v->HasHandedWork());
        TGatedStream again(TwoLayerFile(), 1 << 30);
        ASSERT_TRUE(v->IO().LoadFromStreamPSD(again));
        v->WaitForImageReady();
        EXPECT_FALSE(v->IO().Aborting());
        EXPECT_EQ(v->LayersCount(), 2);
    }
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(ViewPlace(windowed));
        auto v = AsyncLoadingView(windowed);
        TGatedStream s(TwoLayerFile(), 200);
        start(*v, s);
        // The gate opens while the view is going: its component waits for the worker.
        std::thread opener([&s] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s.Open();
        });
        v.reset();
        opener.join();
        ProcessGuiEvents(20); // notices for the view that went are dropped
    }
}

// A save handed to a worker writes the layers the view held at the call: changing every part
// of a layer a document keeps (pixels, name, place, opacity) and adding a layer before the
// worker starts changes nothing of the bytes, which equal a synchronous save's. A save queued
// behind an asynchronous load of the same view writes the loaded layers.
TEST_F(PSDView, AnAsynchronousSaveWritesTheLayersAsTheyWereAtTheCall) {
    auto bytesOf = [](TMemoryStream& S) {
        const auto* p = static_cast<const uint8_t*>(S.Memory());
        return Bytes(p, p + S.Size());
    };
    auto v = TRastrumView::Create();
    v->IO().Params().SetPSD_LoadLayers(true);
    ASSERT_TRUE(v->IO().LoadFromFilePSD(TwoLayerFile()));
    ASSERT_EQ(v->LayersCount(), 2);
    TMemoryStream sync;
    v->IO().SaveToStreamPSD(sync);
    ASSERT_FALSE(v->IO().Aborting());
    ASSERT_GT(sync.Size(), 0);

    v->IO().SetAsyncMode(true);
    TMemoryStream async;
    v->IO().SuspendThreads();
    v->IO().SaveToStreamPSD(async);
    EXPECT_EQ(v->IO().AsyncRunning(), 1);
    EXPECT_EQ(async.Size(), 0);
    TRSLayer& l = *v->GetLayer(1);
    l.Bitmap()->Fill(0.0);
    l.SetName("Changed");
    l.SetPosX(l.PosX() + 3);
    l.SetOpacity(0.25);
    v->LayersAdd(std::make_unique<TRSImageLayer>(v.get(), 0, 0));
    v->GetLayer(2)->Bitmap()->Allocate(9, 9, TRSPixelFormat::rs24RGB);
    v->IO().ResumeThreads();
    v->IO().WaitThreads(false);
    EXPECT_FALSE(v->IO().Aborting());
    EXPECT_EQ(bytesOf(async), bytesOf(sync));

    auto queued = TRastrumView::Create();
    queued->IO().SetAsyncMode(true);
    queued->IO().Params().SetPSD_LoadLayers(true);
    ASSERT_TRUE(queued->IO().LoadFromFilePSD(TwoLayerFile()));
    TMemoryStream behind;
    queued->IO().SaveToStreamPSD(behind);
    queued->IO().WaitThreads(false);
    queued->WaitForImageReady();
    EXPECT_FALSE(queued->IO().Aborting());
    EXPECT_EQ(queued->LayersCount(), 2);
    EXPECT_EQ(bytesOf(behind), bytesOf(sync));
}

// An indexed picture saved with transparency, as an image editor lays it out (the colour
// count, the transparent entry after the colours, an sRGB profile, PackBits rows), also kept
// as one layer with a transparency channel of its own (with and without the entry): the
// transparent pixels are transparent on every load path. The documents come from
// tests/data/psd/indexed/make_indexed.py; before the mend the layer's channel was dropped.
TEST_F(PSD, TheTransparentIndexOfAnEditorsIndexedPictureOnEveryLoadPath) {
    const uint8_t kIndices[3][5] = {{0, 1, 2, 3, 4}, {4, 4, 1, 1, 0}, {3, 4, 2, 4, 3}};
    const TRGB kColours[4] = {{0, 0, 255}, {0, 128, 0}, {255, 0, 0}, {40, 250, 250}}; // b, g, r
    for (const char* name : {"indexed_transparent.psd", "indexed_transparent_noicc.psd",
                             "indexed_transparent_layer.psd", "indexed_transparent_layer_noindex.psd"}) {
        const std::string path = std::string(RS_TEST_DATA) + "/psd/indexed/" + name;
        // Routes: the display format, the file's own layout, layers asked for, colour
        // management on (the profile converts the colours).
        for (int route = 0; route < 4; ++route) {
            SCOPED_TRACE(std::string(name) + ", route " + std::to_string(route));
            GetGlobalSettings()->SetEnableCMS(route == 3);
            TRSBitmap b;
            TRastrumIO io;
            io.SetAttachedRSBitmap(&b);
            io.Params().SetNativePixelFormat(route == 1);
            if (route == 2)
                io.Params().SetPSD_LoadLayers(true);
            ASSERT_TRUE(io.LoadFromFile(path, 0));
            ASSERT_EQ(b.Width(), 5);
            ASSERT_EQ(b.Height(), 3);
            ASSERT_TRUE(b.HasAlphaChannel());
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    const uint8_t i = kIndices[y][x];
                    EXPECT_EQ(b.AlphaChannel()->GetPixels_rs8(x, y), i == 4 ? 0 : 255) << x << "," << y;
                    if (i < 4) {
                        EXPECT_EQ(b.GetPixels(x, y), kColours[i]) << x << "," << y;
                    }
                }
        }
    }
    GetGlobalSettings()->SetEnableCMS(false);
}

} // namespace psd_test
} // namespace rs
