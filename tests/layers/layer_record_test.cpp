// Layer records: what a record written and read back keeps, records of older versions built
// byte by byte, damaged records (refused whole, the layer unchanged), the forms of an image
// layer's pixels (raw, zlib, JPEG and PNG files checked in Pillow) and legacy records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "file_util.h"
#include "layer_kinds_sample.h"
#include "layer_owner_fake.h"
#include "layer_record_builder.h"
#include "required_tool.h"
#include "rsgdiplus.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsxlayers.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "trickle_stream.h"

namespace rs {
namespace layer_record_test {

using test::Bytes;
using test::TCommonValues;
using test::TFakeLayerOwner;
using test::TProbeImageLayer;
using test::TRecordBytes;

constexpr int32_t kImageKind = 0;
// Bytes of a current common part with empty name, hint, URL and no user data, and where
// the image tail's fields lie after it.
constexpr size_t kCommonSize = 259;
constexpr size_t kHasBitmapAt = kCommonSize + 26;
constexpr size_t kImageFormatAt = kCommonSize + 27;
constexpr size_t kImageDataAt = kCommonSize + 31;

// The codecs run for the tests that store pixels in files.
using LayerRecord = test::CodecsStarted;

Bytes Saved(TRSLayer& L, bool MetaOnly = false, int32_t Format = -1) {
    TMemoryStream s;
    L.SaveToStream(s, MetaOnly, Format);
    EXPECT_EQ(s.Position(), s.Size());
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// Loads Record into L; the stream must end up after the record.
void Load(TRSLayer& L, const Bytes& Record) {
    TBytesStream s(Record);
    L.LoadFromStream(s);
    EXPECT_EQ(s.Position(), static_cast<int64_t>(Record.size()));
}

// The message of what loading Record into L raises ("" when nothing).
std::string LoadError(TRSLayer& L, const Bytes& Record) {
    try {
        TBytesStream s(Record);
        L.LoadFromStream(s);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// An rs24RGB picture with a gradient, and with alpha when AlphaStep > 0 (alpha 255 minus
// AlphaStep times the column).
void Paint(TRSBitmap& B, int32_t W, int32_t H, int32_t AlphaStep = 0) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 7);
            row[3 * x + 1] = static_cast<uint8_t>(y * 11);
            row[3 * x + 2] = static_cast<uint8_t>(200 - x - y);
        }
    }
    if (AlphaStep > 0) {
        TRSBitmap* a = B.AlphaChannel();
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(a->GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                row[x] = static_cast<uint8_t>(255 - AlphaStep * x);
        }
        a->SyncFull();
    }
}

// Largest channel difference between two rs24RGB pictures (alpha too when both have it);
// 1000 for different sizes.
int32_t MaxDiff(TRSBitmap& A, TRSBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return 1000;
    int32_t d = 0;
    for (int32_t y = 0; y < A.Height(); ++y) {
        const auto* a = static_cast<const uint8_t*>(A.GetScanLine(y));
        const auto* b = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t i = 0; i < 3 * A.Width(); ++i)
            d = std::max(d, std::abs(a[i] - b[i]));
    }
    if (A.HasAlphaChannel() != B.HasAlphaChannel())
        return 1000;
    if (A.HasAlphaChannel())
        d = std::max(d, MaxDiff(*A.AlphaChannel(), *B.AlphaChannel()) == 1000 ? 1000 : 0);
    return d;
}

// ---------------------------------------------------------------------------
// Written and read back

// Every common property set away from its default.
void SetCommonProperties(TRSLayer& L) {
    TGUID g;
    g.D1 = 0x01020304;
    g.D2 = 0x0506;
    g.D3 = 0x0708;
    for (int i = 0; i < 8; ++i)
        g.D4[i] = static_cast<uint8_t>(0xA0 + i);
    L.SetGuid(g);
    L.SetPosXD(10.7);
    L.SetPosYD(-3.7);
    L.SetWidthD(50.5);
    L.SetHeightD(41.5);
    L.SetVisible(false);
    L.SetVisibleBox(false);
    L.SetSelectable(false);
    L.SetTransparency(120);
    L.SetOpacity(0.625);
    L.SetFillOpacity(0.25);
    L.SetCropped(true);
    L.SetLocked(true);
    L.SetOperation(TRSRenderOperation::rslScreen);
    const uint8_t data[] = {9, 8, 7, 6, 5};
    L.SetUserData(data, 5);
    L.SetName("Größe ° name");
    L.SetHint("a hint");
    L.SetURL("https://example.org/x");
    L.SetIsMask(true);
    L.SetMaskInverted(true);
    L.SetDrawOuter(true);
    L.SetRotate(33.25);
    L.SetRotateCenterX(0.2);
    L.SetRotateCenterY(0.9);
    L.SetFlip(TFlipDir::fdVertical);
    L.SetAlphaEdgeFeathering(4);
    L.SetRS_SelectedEx(true);
    L.SetRS_GroupIndexEx(12);
    L.SetAspectRatioLocked(true);
    L.SetAntiAlias(false);
    L.SetOriginalAspectRatio(1.75);
    L.SetTag(-42);
    L.SetBorderColor(0x00123456);
    L.SetBorderWidth(5);
    L.SetFillColor(0x00654321);
    L.SetFillColor2(clNone);
    L.SetFillGradient(TRSGDIPlusGradient::gpgBottomRight);
    L.SoftShadow().Enabled = true;
    L.SoftShadow().Radius = 4.5;
    L.SoftShadow().SetOffsetXD(2.25);
    L.SoftShadow().SetOffsetYD(-1.5);
    L.SoftShadow().Intensity = 70;
    L.SoftShadow().ShadowColor = TRGB{10, 20, 30};
    L.InnerGlow().Enabled = true;
    L.InnerGlow().Radius = 1.5;
    L.InnerGlow().SetOffsetXD(-3);
    L.InnerGlow().Intensity = 40;
    L.InnerGlow().ShadowColor = TRGB{200, 100, 50};
    TRSCanvasTextStyling& t = L.RS_TextStyling();
    t.SetBorderWidth(3);
    t.BorderColor = 0x00AA00;
    t.BorderLineJoin = TRSCanvasPenLineJoin::rsljRound;
    t.FillTransparency1 = 11;
    t.FillTransparency2 = 22;
    t.FillColor2 = 0x0000CC;
    t.FillGradient = TRSGDIPlusGradient::gpgDiagonal;
    L.SetRulerMode(TRSRulerMode::rsrmHintOnly);
    L.SetRulerUnits(TRSUnits::rsuMillimeters);
    L.SetScaled(false);
}

// The common properties of A and B agree (position truncated and size rounded already in
// Expected values given by the caller).
void ExpectSameCommon(TRSLayer& A, TRSLayer& B) {
    EXPECT_TRUE(CompareGUIDs(A.Guid(), B.Guid()));
    EXPECT_EQ(A.Visible(), B.Visible());
    EXPECT_EQ(A.VisibleBox(), B.VisibleBox());
    EXPECT_EQ(A.Selectable(), B.Selectable());
    EXPECT_EQ(A.Transparency(), B.Transparency());
    EXPECT_EQ(A.Opacity(), B.Opacity());
    EXPECT_EQ(A.FillOpacity(), B.FillOpacity());
    EXPECT_EQ(A.Cropped(), B.Cropped());
    EXPECT_EQ(A.Locked(), B.Locked());
    EXPECT_EQ(A.Operation(), B.Operation());
    ASSERT_EQ(A.UserDataLen(), B.UserDataLen());
    if (A.UserDataLen() > 0) {
        EXPECT_EQ(std::memcmp(A.UserData(), B.UserData(), static_cast<size_t>(A.UserDataLen())), 0);
    }
    EXPECT_EQ(A.Name(), B.Name());
    EXPECT_EQ(A.Hint(), B.Hint());
    EXPECT_EQ(A.URL(), B.URL());
    EXPECT_EQ(A.IsMask(), B.IsMask());
    EXPECT_EQ(A.MaskInverted(), B.MaskInverted());
    EXPECT_EQ(A.DrawOuter(), B.DrawOuter());
    EXPECT_EQ(A.Rotate(), B.Rotate());
    EXPECT_EQ(A.RotateCenterX(), B.RotateCenterX());
    EXPECT_EQ(A.RotateCenterY(), B.RotateCenterY());
    EXPECT_EQ(A.Flip(), B.Flip());
    EXPECT_EQ(A.AlphaEdgeFeathering(), B.AlphaEdgeFeathering());
    EXPECT_EQ(A.RS_SelectedEx(), B.RS_SelectedEx());
    EXPECT_EQ(A.GroupIndex(), B.GroupIndex());
    EXPECT_EQ(A.AspectRatioLocked(), B.AspectRatioLocked());
    EXPECT_EQ(A.AntiAlias(), B.AntiAlias());
    EXPECT_EQ(A.OriginalAspectRatio(), B.OriginalAspectRatio());
    EXPECT_EQ(A.Tag(), B.Tag());
    EXPECT_EQ(A.BorderColor(), B.BorderColor());
    EXPECT_EQ(A.BorderWidth(), B.BorderWidth());
    EXPECT_EQ(A.FillColor(), B.FillColor());
    EXPECT_EQ(A.FillColor2(), B.FillColor2());
    EXPECT_EQ(A.FillGradient(), B.FillGradient());
    for (auto pick : {&TRSLayer::SoftShadow, &TRSLayer::InnerGlow}) {
        TRSVSoftShadow &a = (A.*pick)(), &b = (B.*pick)();
        EXPECT_EQ(a.Enabled, b.Enabled);
        EXPECT_EQ(a.Radius, b.Radius);
        EXPECT_EQ(a.OffsetXD(), b.OffsetXD());
        EXPECT_EQ(a.OffsetYD(), b.OffsetYD());
        EXPECT_EQ(a.Intensity, b.Intensity);
        EXPECT_EQ(a.ShadowColor.r, b.ShadowColor.r);
        EXPECT_EQ(a.ShadowColor.g, b.ShadowColor.g);
        EXPECT_EQ(a.ShadowColor.b, b.ShadowColor.b);
    }
    TRSCanvasTextStyling &ta = A.RS_TextStyling(), &tb = B.RS_TextStyling();
    EXPECT_EQ(ta.BorderWidth(), tb.BorderWidth());
    EXPECT_EQ(ta.BorderColor, tb.BorderColor);
    EXPECT_EQ(ta.BorderLineJoin, tb.BorderLineJoin);
    EXPECT_EQ(ta.FillTransparency1, tb.FillTransparency1);
    EXPECT_EQ(ta.FillTransparency2, tb.FillTransparency2);
    EXPECT_EQ(ta.FillColor2, tb.FillColor2);
    EXPECT_EQ(ta.FillGradient, tb.FillGradient);
    EXPECT_EQ(A.RulerMode(), B.RulerMode());
    EXPECT_EQ(A.RulerUnits(), B.RulerUnits());
    EXPECT_EQ(A.Scaled(), B.Scaled());
}

TEST_F(LayerRecord, ImageLayerKeepsEveryPropertyPositionTruncatedSizeRounded) {
    TFakeLayerOwner V;
    V.AddImage(60, 40);
    TProbeImageLayer* A = V.AddImage(30, 20);
    Paint(*A->Bitmap(), 30, 20, 5);
    SetCommonProperties(*A);
    A->Magnify() = TRSLayerMagnification{true, 2.5, TRSMagnifyStyle::rsmEllipse, TRSMagnifySource::rsmCanvas};
    A->SetResampleFilter(TResampleFilter::rfLanczos3);
    A->SetUseResampleFilter(true);
    const Bytes rec = Saved(*A);
    EXPECT_EQ(static_cast<int32_t>(test::Get32(rec, 0)), static_cast<int32_t>(rec.size()));
    EXPECT_EQ(test::Get32(rec, 4), 10310u);
    EXPECT_EQ(A->RS_LayerSize(), static_cast<int32_t>(rec.size()));

    TProbeImageLayer* B = V.AddImage(3, 3);
    B->SetModified(true);
    V.Pending = 0;
    Load(*B, rec);
    ExpectSameCommon(*A, *B);
    EXPECT_EQ(B->PosX(), 10);
    EXPECT_EQ(B->PosY(), -3);
    EXPECT_EQ(B->PosXD(), 10.0);
    EXPECT_EQ(B->WidthD(), 50.0); // 50.5 to the even neighbour
    EXPECT_EQ(B->HeightD(), 42.0);
    EXPECT_TRUE(B->Magnify() == A->Magnify());
    EXPECT_EQ(B->ResampleFilter(), TResampleFilter::rfLanczos3);
    EXPECT_TRUE(B->UseResampleFilter());
    EXPECT_EQ(MaxDiff(*A->Bitmap(), *B->Bitmap()), 0);
    EXPECT_FALSE(B->Modified());
    EXPECT_EQ(V.Pending, 0) << "loading tells the view nothing";
}

// Every form of the pixels keeps them: raw and zlib exactly, a PNG file exactly with its
// alpha, and a JPEG file of an opaque picture within its quality.
TEST_F(LayerRecord, PixelFormsKeepThePixels) {
    struct Case {
        int32_t format;
        int32_t alphaStep;
        int32_t storedFormat;
        int32_t tolerance;
    } cases[] = {{-1, 3, -1, 0},    {1, 3, -1, 0},     {10001, 0, -1, 0}, {-2, 3, -2, 0},
                 {9998, 3, -2, 0},  {9999, 3, -1, 0},  {8, 3, 8, 0},      {10008, 3, 8, 0},
                 {10008, 0, 3, 24}, {10005, 0, 3, 24}, {3, 0, 3, 24}};
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        TProbeImageLayer* A = V.AddImage(37, 23);
        Paint(*A->Bitmap(), 37, 23, c.alphaStep);
        const Bytes rec = Saved(*A, false, c.format);
        EXPECT_EQ(rec[kHasBitmapAt], 1) << c.format;
        EXPECT_EQ(static_cast<int32_t>(test::Get32(rec, kImageFormatAt)), c.storedFormat) << c.format;
        TProbeImageLayer* B = V.AddImage(2, 2);
        Load(*B, rec);
        EXPECT_LE(MaxDiff(*A->Bitmap(), *B->Bitmap()), c.tolerance) << c.format;
    }
}

// A bitmap whose alpha channel is all 255 counts as opaque: JPEG.
TEST_F(LayerRecord, OpaqueAlphaChannelGivesJpeg) {
    TFakeLayerOwner V;
    TProbeImageLayer* A = V.AddImage(8, 8);
    Paint(*A->Bitmap(), 8, 8);
    A->Bitmap()->AlphaChannel(); // created opaque
    const Bytes rec = Saved(*A, false, 10008);
    EXPECT_EQ(test::Get32(rec, kImageFormatAt), 3u);
}

// A one-pixel-wide (or high) picture is stored and comes back; a layer whose record holds
// no pixels keeps its own.
TEST_F(LayerRecord, OnePixelWideBitmapIsStored) {
    for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{1, 1}}) {
        TFakeLayerOwner V;
        TProbeImageLayer* A = V.AddImage(w, h);
        Paint(*A->Bitmap(), w, h);
        const Bytes rec = Saved(*A);
        EXPECT_EQ(rec[kHasBitmapAt], 1);
        TProbeImageLayer* B = V.AddImage(5, 5);
        Load(*B, rec);
        EXPECT_EQ(MaxDiff(*A->Bitmap(), *B->Bitmap()), 0) << w << "x" << h;
    }
}

TEST_F(LayerRecord, MetaOnlyWritesTheFormatButNoPixels) {
    TFakeLayerOwner V;
    TProbeImageLayer* A = V.AddImage(16, 16);
    Paint(*A->Bitmap(), 16, 16);
    const Bytes rec = Saved(*A, true, 10008);
    ASSERT_EQ(rec.size(), kImageDataAt);
    EXPECT_EQ(rec[kHasBitmapAt], 0);
    EXPECT_EQ(test::Get32(rec, kImageFormatAt), 3u);
    TProbeImageLayer* B = V.AddImage(4, 3);
    Paint(*B->Bitmap(), 4, 3);
    Load(*B, rec);
    EXPECT_EQ(B->Bitmap()->Width(), 4) << "the layer keeps its bitmap";
}

// The JPEG and PNG files inside records are ordinary files another decoder reads.
TEST_F(LayerRecord, StoredFilesDecodeInPillow) {
    std::string py;
    ASSERT_TRUE(test::FoundPython("PIL.Image", py));
    test::TempDir dir;
    struct Case {
        int32_t alphaStep;
        const char* name;
        const char* mode;
        int32_t tolerance;
    } cases[] = {{0, "tail.jpg", "RGB", 24}, {4, "tail.png", "RGBA", 0}};
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        TProbeImageLayer* A = V.AddImage(29, 17);
        Paint(*A->Bitmap(), 29, 17, c.alphaStep);
        const Bytes rec = Saved(*A, false, 10008);
        const std::string file = dir.File(c.name), dump = dir.File(std::string(c.name) + ".raw");
        test::WriteAll(file, Bytes(rec.begin() + kImageDataAt, rec.end()));
        const std::string script =
            std::string("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n") +
            "assert im.format in ('JPEG', 'PNG'), im.format\n" + "sys.stdout.write(im.format)\n" +
            "open(sys.argv[2], 'wb').write(im.convert('" + c.mode + "').tobytes())\n";
        std::string out;
        ASSERT_EQ(test::RunToolCapture({py, "-c", script, file, dump}, out), 0) << out;
        EXPECT_EQ(out, c.alphaStep ? "PNG" : "JPEG");
        const Bytes px = test::ReadBytes(dump);
        const int32_t n = c.alphaStep ? 4 : 3;
        ASSERT_EQ(px.size(), static_cast<size_t>(29 * 17 * n));
        int32_t worst = 0;
        TRSBitmap& B = *A->Bitmap();
        for (int32_t y = 0; y < 17; ++y) {
            const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < 29; ++x) {
                const uint8_t* p = &px[static_cast<size_t>((y * 29 + x) * n)];
                worst = std::max({worst, std::abs(p[0] - row[3 * x + 2]), std::abs(p[1] - row[3 * x + 1]),
                                  std::abs(p[2] - row[3 * x])});
                if (n == 4)
                    worst = std::max(worst, std::abs(p[3] - static_cast<const uint8_t*>(
                                                                B.AlphaChannel()->GetScanLine(y))[x]));
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Older records, built byte by byte

// An image tail without pixels.
Bytes EmptyImageTail() {
    TRecordBytes r;
    r.Zeros(24).U8(0).U8(0).U8(0).I32(-1);
    return r.B;
}

TEST_F(LayerRecord, Version9500HasNoHintUrlStylingOrRulerAndIsScaled) {
    TFakeLayerOwner V;
    TProbeImageLayer* L = V.AddImage(10, 10);
    L->SetHint("kept hint");
    L->SetURL("kept url");
    L->SetScaled(false);
    L->RS_TextStyling().SetBorderWidth(7);
    L->SetRulerMode(TRSRulerMode::rsrmHintOnly);
    TCommonValues c;
    c.FillGradient = 8; // "none" in the older enumeration
    Bytes body = test::CommonPart(9500, c);
    test::Append(body, EmptyImageTail());
    Load(*L, test::Framed(9500, kImageKind, body));
    EXPECT_EQ(L->Hint(), "kept hint");
    EXPECT_EQ(L->URL(), "kept url");
    EXPECT_EQ(L->RS_TextStyling().BorderWidth(), 7);
    EXPECT_EQ(L->RulerMode(), TRSRulerMode::rsrmHintOnly);
    EXPECT_TRUE(L->Scaled());
    EXPECT_EQ(L->FillGradient(), TRSGDIPlusGradient::gpgNone);
    EXPECT_EQ(L->Name(), "layer");
    EXPECT_EQ(L->Tag(), 77);
    EXPECT_EQ(L->Flip(), TFlipDir::fdVertical);
    EXPECT_EQ(L->PosX(), 15);
    EXPECT_EQ(L->WidthD(), 120);
    // Offsets as Int32 in both the shadow and the glow.
    EXPECT_EQ(L->SoftShadow().OffsetXD(), 4);
    EXPECT_EQ(L->SoftShadow().OffsetYD(), -5);
    EXPECT_EQ(L->SoftShadow().Intensity, 60);
    EXPECT_TRUE(L->InnerGlow().Enabled);
    EXPECT_EQ(L->InnerGlow().OffsetYD(), 8);
}

// Fields joined the record one version at a time; a field the record lacks keeps its value.
TEST_F(LayerRecord, FieldsFollowTheirVersions) {
    struct Case {
        int32_t version;
        uint8_t gradientByte;
        TRSGDIPlusGradient gradient;
        bool hasFillOpacity, hasTag, hasFlip, hasGlow, hasUrl, hasHint, hasRuler;
    } cases[] = {
        {6400, 0, TRSGDIPlusGradient::gpgHorizontal, false, false, false, false, false, false, false},
        {7001, 3, TRSGDIPlusGradient::gpgVertCenter, false, true, false, false, false, false, false},
        {8003, 8, TRSGDIPlusGradient::gpgNone, true, true, false, false, false, false, false},
        {9000, 0, TRSGDIPlusGradient::gpgHorizontal, true, true, true, false, false, false, false},
        {9999, 8, TRSGDIPlusGradient::gpgNone, true, true, true, true, false, false, false},
        {10000, 5, TRSGDIPlusGradient::gpgDiagonal, true, true, true, true, true, false, false},
        {10100, 5, TRSGDIPlusGradient::gpgDiagonal, true, true, true, true, true, true, false},
        {10101, 5, TRSGDIPlusGradient::gpgDiagonal, true, true, true, true, true, true, true},
    };
    for (const Case& k : cases) {
        TFakeLayerOwner V;
        TProbeImageLayer* L = V.AddImage(10, 10);
        L->SetFillOpacity(0.9);
        L->SetTag(5);
        L->SetFlip(TFlipDir::fdHorizontal);
        L->SetURL("u");
        L->SetHint("h");
        TCommonValues c;
        c.FillGradient = k.gradientByte;
        Bytes body = test::CommonPart(k.version, c);
        test::Append(body, EmptyImageTail());
        Load(*L, test::Framed(k.version, kImageKind, body));
        EXPECT_EQ(L->FillGradient(), k.gradient) << k.version;
        EXPECT_EQ(L->FillOpacity(), k.hasFillOpacity ? 0.5 : 0.9) << k.version;
        EXPECT_EQ(L->Tag(), k.hasTag ? 77 : 5) << k.version;
        EXPECT_EQ(L->Flip(), k.hasFlip ? TFlipDir::fdVertical : TFlipDir::fdHorizontal) << k.version;
        EXPECT_EQ(L->InnerGlow().Enabled, k.hasGlow) << k.version;
        EXPECT_EQ(L->URL(), k.hasUrl ? c.URL : "u") << k.version;
        EXPECT_EQ(L->Hint(), k.hasHint ? c.Hint : "h") << k.version;
        EXPECT_EQ(L->RulerMode(), k.hasRuler ? TRSRulerMode::rsrmLabel : TRSRulerMode::rsrmNone) << k.version;
        EXPECT_EQ(L->SoftShadow().OffsetYD(), -5) << k.version;
    }
}

TEST_F(LayerRecord, VersionsOutsideTheRangeRaise) {
    const std::string unsupported = "Unsupported RSN file version. Update software to newer version";
    const std::string corrupted = "RSN File has been corrupted";
    struct Case {
        int32_t version;
        std::string message;
    } cases[] = {{10311, unsupported}, {10400, unsupported}, {50000, unsupported}, {50001, corrupted},
                 {60000, corrupted},   {6399, corrupted},    {0, corrupted},       {-5, corrupted}};
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        TProbeImageLayer* L = V.AddImage(10, 10);
        L->SetName("before");
        Bytes body = test::CommonPart(10310, TCommonValues{});
        test::Append(body, EmptyImageTail());
        const Bytes rec = test::Framed(c.version, kImageKind, body);
        EXPECT_EQ(LoadError(*L, rec), c.message) << c.version;
        EXPECT_EQ(L->Name(), "before");
        EXPECT_EQ(L->RS_LayerSize(), static_cast<int32_t>(rec.size())) << "the size just read stays";
    }
}

// ---------------------------------------------------------------------------
// Every kind

TEST_F(LayerRecord, EveryKindKeepsItsProperties) {
    for (TRSLayerKind kind : test::kAllLayerKinds) {
        TFakeLayerOwner V;
        V.AddImage(200, 150);
        TRSLayer* A = test::AddSampleLayer(V, kind);
        SetCommonProperties(*A);
        // Whole numbers: the points of a polyline are kept against its box, which a record
        // holds rounded (the image layer's test covers the rounding).
        A->SetPosXD(31);
        A->SetPosYD(17);
        A->SetWidthD(50);
        A->SetHeightD(42);
        A->Update(); // pending layouts settle before the record is taken
        const Bytes rec = Saved(*A);
        EXPECT_EQ(test::Get32(rec, 8), static_cast<uint32_t>(kind));
        TRSLayer* B = test::AddLayerOfKind(V, kind);
        Load(*B, rec);
        ExpectSameCommon(*A, *B);
        const std::vector<std::string> a = test::PropertyLines(*A), b = test::PropertyLines(*B);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(b[i], a[i]) << A->KindStr();
        if (TFont* f = A->RS_Font()) {
            EXPECT_EQ(B->RS_Font()->Name(), f->Name());
            EXPECT_EQ(B->RS_Font()->Height(), f->Height());
            EXPECT_EQ(B->RS_Font()->Color(), f->Color());
        }
        // Writing the loaded layer gives the same bytes.
        EXPECT_EQ(Saved(*B), rec) << A->KindStr();
    }
}

TEST_F(LayerRecord, KindRawStateSurvives) {
    TFakeLayerOwner V;
    V.AddImage(200, 150);
    auto* line = static_cast<TRSLineLayer*>(test::AddSampleLayer(V, TRSLayerKind::rslkLine));
    line->SetRS_Offset(TRect{1, 2, 3, 4});
    auto* line2 = static_cast<TRSLineLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkLine));
    Load(*line2, Saved(*line));
    EXPECT_EQ(line2->RS_Points()[1].X, line->RS_Points()[1].X);
    EXPECT_EQ(line2->RS_Offset(), line->RS_Offset());
    EXPECT_EQ(line2->Curve(), 0.25);
    auto* text = static_cast<TRSTextLayer*>(test::AddSampleLayer(V, TRSLayerKind::rslkText));
    const std::string rtf = "{\\rtf1\\ansi {\\b bold} \\'e9t\\'e9\\par next}";
    text->SetRichText(rtf);
    text->SetEnableFormatting(true);
    auto* text2 = static_cast<TRSTextLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkText));
    Load(*text2, Saved(*text));
    EXPECT_EQ(text2->RichText(), rtf) << "formatted text kept byte for byte";
    EXPECT_TRUE(text2->EnableFormatting());
    auto* angle = static_cast<TRSAngleLayer*>(test::AddSampleLayer(V, TRSLayerKind::rslkAngle));
    angle->SetRS_SweepAngle(123.5);
    angle->SetRS_WasRotate(7);
    auto* angle2 = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
    Load(*angle2, Saved(*angle));
    EXPECT_EQ(angle2->RS_SweepAngle(), 123.5);
    EXPECT_EQ(angle2->RS_WasRotate(), 7);
    EXPECT_EQ(angle2->RS_Points(), angle->RS_Points());
    EXPECT_EQ(angle2->RS_RealWidth(), angle->RS_RealWidth());
}

// The tail of a kind from a record of an older version.
Bytes OldRecord(int32_t Version, TRSLayerKind Kind, const TCommonValues& C, const Bytes& Tail) {
    Bytes body = test::CommonPart(Version, C);
    test::Append(body, Tail);
    return test::Framed(Version, static_cast<int32_t>(Kind), body);
}

TEST_F(LayerRecord, OldPolylineRecordHoldsRangeUnits) {
    TCommonValues c;
    c.PosX = 100;
    c.PosY = 100;
    c.Width = 200;
    c.Height = 50;
    TRecordBytes tail;
    tail.I32(2).I32(500).I32(500).I32(0).I32(1000).U8(1).U8(0);
    TFakeLayerOwner V;
    V.AddImage(400, 400);
    auto* P = static_cast<TRSPolylineLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkPolyline));
    Load(*P, OldRecord(8005, TRSLayerKind::rslkPolyline, c, tail.B));
    ASSERT_EQ(P->RS_Points().PtCount, 2);
    EXPECT_EQ(P->RS_Points().Pts[0].X, 200);
    EXPECT_EQ(P->RS_Points().Pts[0].Y, 125);
    EXPECT_EQ(P->RS_Points().Pts[1].X, 100);
    EXPECT_EQ(P->RS_Points().Pts[1].Y, 150);
    EXPECT_TRUE(P->PolylineClosed());
    EXPECT_FALSE(P->AutoSize());
    // A count the record cannot hold.
    TRecordBytes bad;
    bad.I32(0x10000000).I32(1).I32(1).U8(1).U8(0);
    EXPECT_EQ(LoadError(*P, OldRecord(8005, TRSLayerKind::rslkPolyline, c, bad.B)),
              "RSN File has been corrupted");
    EXPECT_EQ(P->RS_Points().PtCount, 2);
}

// The tail of an angle record below version 10210 (no measured sweep): a real box of
// 300 x 200 at (10, 20), margins of 1.
Bytes OldAngleTail() {
    TRecordBytes tail;
    tail.I32(4).Raw({'A', 0, 'r', 0, 'i', 0, 'a', 0}).U8(1).I32(0x00112233).I32(-14).U8(1); // font
    tail.Wide("%s deg").I32(3).U8(2);
    tail.I32(0).I32(0).I32(500).I32(1000).I32(1000).I32(0);
    tail.F64(10).F64(20).F64(300).F64(200).F64(0).I32(1).I32(1).I32(1).I32(1);
    return tail.B;
}

// An angle record of version 10100 has no measured sweep; one below 8005 is refused.
TEST_F(LayerRecord, AngleRecordsOfOlderVersions) {
    const Bytes tail = OldAngleTail();
    TFakeLayerOwner V;
    auto* A = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
    A->SetRS_SweepAngle(45);
    Load(*A, OldRecord(10100, TRSLayerKind::rslkAngle, TCommonValues{}, tail));
    EXPECT_EQ(A->RS_SweepAngle(), -999.0);
    EXPECT_EQ(A->LabelText(), "%s deg");
    EXPECT_EQ(A->LabelDecimalPlaces(), 3);
    EXPECT_EQ(A->RS_RealWidth(), 300);
    EXPECT_EQ(A->LabelFont().Name(), "Aria");
    A->SetName("kept");
    EXPECT_EQ(LoadError(*A, OldRecord(8004, TRSLayerKind::rslkAngle, TCommonValues{}, tail)),
              "Unexpected version");
    EXPECT_EQ(A->Name(), "kept");
}

// The size an angle record holds is the layout's: written again before anything lays the
// layer out, the record keeps the size it was read with (120 x 80 here); reading the box lays
// it out to the real box grown by the margins, the record then holds that size and reads
// back to the same box. (What a record holds thus depends on whether the box was read
// first: a caller that compares records fixes that order.)
TEST_F(LayerRecord, AngleRecordSizeFollowsTheLayout) {
    const auto SizeIn = [](const Bytes& R) {
        const auto At = [&](size_t I) {
            return static_cast<int32_t>(uint32_t(R[I]) | uint32_t(R[I + 1]) << 8 | uint32_t(R[I + 2]) << 16 |
                                        uint32_t(R[I + 3]) << 24);
        };
        return std::pair{At(28), At(32)};
    };
    for (int32_t version : {8005, 9025, 10100}) {
        SCOPED_TRACE(version);
        TFakeLayerOwner V;
        V.AddImage(400, 300);
        auto* A = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
        Load(*A, OldRecord(version, TRSLayerKind::rslkAngle, TCommonValues{}, OldAngleTail()));
        EXPECT_EQ(SizeIn(Saved(*A)), std::pair(120, 80));

        const int32_t w = A->Width(), h = A->Height(), x = A->PosX(), y = A->PosY();
        const TRect off = A->RS_Offset();
        EXPECT_GT(off.Left + off.Top + off.Right + off.Bottom, 0) << "the arc and label need room";
        EXPECT_EQ(w, 300 + off.Left + off.Right);
        EXPECT_EQ(h, 200 + off.Top + off.Bottom);
        EXPECT_EQ(x, 10 - off.Left);
        EXPECT_EQ(y, 20 - off.Top);
        const Bytes again = Saved(*A);
        EXPECT_EQ(SizeIn(again), std::pair(w, h));

        auto* B = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
        Load(*B, again);
        EXPECT_EQ(B->Width(), w);
        EXPECT_EQ(B->Height(), h);
        EXPECT_EQ(B->PosX(), x);
        EXPECT_EQ(B->PosY(), y);
        EXPECT_EQ(B->RS_Offset(), off);
        EXPECT_EQ(Saved(*B), again);
    }
}

// A line record of version 8500: no curve, the skipped bytes, a ruler flag, and points that
// come from the box and the angle.
TEST_F(LayerRecord, OldLineRecordTakesItsPointsFromTheBox) {
    TCommonValues c;
    c.PosX = 10;
    c.PosY = 20;
    c.Width = 100;
    c.Height = 40;
    c.Rotate = 0;
    TRecordBytes tail;
    tail.I32(0x0000FF).I32(2).I32(0xFFFFFF);
    tail.I32(0).U8(1).I32(0).I32(-12).U8(0); // font without name
    tail.Wide("lbl").U8(0).U8(1).U8(2).U8(0).I32(10).U8(1).U8(2);
    tail.Zeros(8).U8(0);           // skipped: 8 bytes (below 9000), 1 byte (7001..8999)
    tail.U8(1).U8(4);              // ruler flag and units
    tail.F64(0.5).F64(0.25).U8(1); // margins and overflow
    TFakeLayerOwner V;
    auto* Ln = static_cast<TRSLineLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkLine));
    Load(*Ln, OldRecord(8500, TRSLayerKind::rslkLine, c, tail.B));
    EXPECT_EQ(Ln->LabelText(), "lbl");
    EXPECT_EQ(Ln->ShapeSize(), 10);
    EXPECT_EQ(Ln->RulerMode(), TRSRulerMode::rsrmLabel);
    EXPECT_EQ(Ln->RulerUnits(), static_cast<TRSUnits>(4));
    EXPECT_EQ(Ln->LabelHorzMargin(), 0.5);
    EXPECT_EQ(Ln->Curve(), 0);
    // A flat line through the box's middle, from edge to edge.
    EXPECT_EQ(Ln->RS_Points()[0].Y, Ln->RS_Points()[1].Y);
    EXPECT_NEAR(Ln->RS_Points()[0].Y, 40, 1);
    EXPECT_NEAR(std::abs(Ln->RS_Points()[1].X - Ln->RS_Points()[0].X), 100, 1);
    EXPECT_TRUE(Ln->RS_UpdatePending());
}

// A text record of version 8005 has no formatted text: formatting ends off.
TEST_F(LayerRecord, OldTextRecordHasNoFormatting) {
    TRecordBytes tail;
    tail.Wide("hello").U8(3).I32(0).U8(1).I32(0).I32(-12).U8(0).U8(1).U8(0).U8(2).U8(1);
    tail.U8(0).F64(0.1).F64(0.2).U8(2).U8(0).U8(5).F64(30);
    TFakeLayerOwner V;
    auto* T = static_cast<TRSTextLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkText));
    T->SetEnableFormatting(true);
    Load(*T, OldRecord(8005, TRSLayerKind::rslkText, TCommonValues{}, tail.B));
    EXPECT_EQ(T->Text(), "hello");
    EXPECT_FALSE(T->EnableFormatting());
    EXPECT_EQ(T->BorderShape(), static_cast<TRSShape>(3));
    EXPECT_FALSE(T->WordWrap());
    EXPECT_EQ(T->VertMargin(), 0.2);
    EXPECT_EQ(T->TextOverflow(), TRSTextOverflow::rsoHide);
    EXPECT_EQ(T->RulerUnits(), static_cast<TRSUnits>(5));
    EXPECT_EQ(T->BorderRotate(), 30);
}

// ---------------------------------------------------------------------------
// Damaged records: refused whole, the layer as it was, nothing allocated on their word

TEST_F(LayerRecord, DamagedRecordsRaiseAndChangeNothing) {
    TFakeLayerOwner V;
    TProbeImageLayer* src = V.AddImage(12, 9);
    Paint(*src->Bitmap(), 12, 9, 2);
    src->SetName("stored");
    const Bytes good = Saved(*src, false, -2);
    const size_t nameAt = 90; // no user data: the name's count follows UserDataLen

    struct Case {
        const char* what;
        Bytes record;
    };
    std::vector<Case> cases;
    auto patched = [&](size_t At, int32_t V) { return test::Patched32(good, At, static_cast<uint32_t>(V)); };
    cases.push_back({"record size beyond the stream", patched(0, static_cast<int32_t>(good.size()) + 1)});
    cases.push_back({"record size below its header", patched(0, 8)});
    cases.push_back({"another kind", patched(8, 1)});
    cases.push_back({"kind out of range", patched(8, 77)});
    cases.push_back({"negative user data", patched(86, -1)});
    cases.push_back({"huge user data", patched(86, 0x7FFFFFF0)});
    cases.push_back({"name past the record", patched(nameAt, 0x40000000)});
    cases.push_back({"negative name", patched(nameAt, -3)});
    cases.push_back({"raw data past the record", patched(kImageDataAt + 2 * 6, 0x7FFFFFFF)});
    {
        // The record says it is shorter than its fields.
        Bytes b = patched(0, static_cast<int32_t>(kImageDataAt));
        cases.push_back({"fields past the record's end", b});
    }
    {
        Bytes b = good;
        b.resize(good.size() - 30);
        cases.push_back({"truncated stream", patched(0, static_cast<int32_t>(good.size()))});
        cases.back().record.resize(good.size() - 30);
    }
    {
        Bytes b = good;
        b[kImageDataAt + 2 * 6 + 4] ^= 0xFF; // the raw record's magic
        cases.push_back({"pixels that do not decode", b});
    }
    for (const Case& c : cases) {
        TProbeImageLayer* L = V.AddImage(7, 5);
        Paint(*L->Bitmap(), 7, 5);
        L->SetName("before");
        L->SetTag(3);
        EXPECT_EQ(LoadError(*L, c.record), "RSN File has been corrupted") << c.what;
        EXPECT_EQ(L->Name(), "before") << c.what;
        EXPECT_EQ(L->Tag(), 3) << c.what;
        EXPECT_EQ(L->Bitmap()->Width(), 7) << c.what;
    }
}

// A record that arrives through a stream that cannot tell its length reads as from memory.
TEST_F(LayerRecord, RecordFromAStreamOfUnknownLength) {
    TFakeLayerOwner V;
    TProbeImageLayer* A = V.AddImage(9, 4);
    Paint(*A->Bitmap(), 9, 4, 3);
    A->SetName("piped");
    Bytes rec = Saved(*A);
    const size_t size = rec.size();
    rec.push_back(0x55); // the next record's first byte stays unread
    test::PipeStream p(rec, 7);
    TProbeImageLayer* B = V.AddImage(2, 2);
    B->LoadFromStream(p);
    EXPECT_EQ(p.Position(), static_cast<int64_t>(size));
    EXPECT_EQ(B->Name(), "piped");
    EXPECT_EQ(MaxDiff(*A->Bitmap(), *B->Bitmap()), 0);
    // A size that the stream does not hold: the bytes that arrived are all it costs.
    Bytes big = test::Framed(10310, kImageKind, Bytes(4, 0));
    big[0] = 0xF0;
    big[1] = 0xFF;
    big[2] = 0xFF;
    big[3] = 0x7F;
    test::PipeStream shortPipe(big, 7);
    EXPECT_THROW(B->LoadFromStream(shortPipe), std::exception);
    EXPECT_EQ(B->Name(), "piped");
}

// ---------------------------------------------------------------------------
// Finding records

TEST_F(LayerRecord, PeekGivesSizeGuidAndKindAndRewinds) {
    TFakeLayerOwner V;
    TProbeImageLayer* A = V.AddImage(4, 4);
    const Bytes rec = Saved(*A);
    TBytesStream s(rec);
    int32_t size = 0;
    TGUID g;
    uint8_t kind = 9;
    TRSLayer::PeekLayerRecordHeader(s, true, size, g, kind);
    EXPECT_EQ(size, static_cast<int32_t>(rec.size()));
    EXPECT_TRUE(CompareGUIDs(g, A->Guid()));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(s.Position(), 0);
    TRSLayer::PeekLayerRecordHeader(s, false, size, g, kind);
    EXPECT_EQ(s.Position(), 28);
}

// ---------------------------------------------------------------------------
// Legacy records of the oldest layer files

Bytes LegacyRecord(int32_t HdrVersion, int64_t ImagePosition) {
    TRecordBytes r;
    r.U8(0).U8(1).I32(180);
    if (HdrVersion >= 7)
        r.F64(0.5);
    r.I32(21).I32(-4).U8(1).U8(0).U8(1).F64(1.5).U8(1);
    if (HdrVersion >= 3)
        r.U8(1);
    r.U8(3).I32(40).I32(30);
    if (HdrVersion >= 3) {
        r.U8(4).U8(1).I32(3).U8('o').U8('l').U8('d').I32(2).U8(7).U8(8).U8(1);
    }
    if (HdrVersion >= 4)
        r.U8(0);
    if (HdrVersion >= 6)
        r.U8(1);
    if (HdrVersion >= 8)
        r.I32(3);
    if (HdrVersion >= 9)
        r.F64(0.1).F64(0.2).F64(45).I32(6).U8(1);
    r.I32(static_cast<int32_t>(ImagePosition)).I32(static_cast<int32_t>(ImagePosition >> 32));
    return r.B;
}

TEST_F(LayerRecord, LegacyRecordsReadTheirFieldsAndTheImageElsewhere) {
    TFakeLayerOwner V;
    TProbeImageLayer* src = V.AddImage(6, 5);
    Paint(*src->Bitmap(), 6, 5);
    // The pixels as a raw bitmap after an Int32 count, placed after the record.
    const Bytes srcRec = Saved(*src, false, -2);
    const Bytes imageData(srcRec.begin() + kImageDataAt, srcRec.end());
    for (int32_t hdr : {1, 3, 9}) {
        const size_t recLen = LegacyRecord(hdr, 0).size();
        Bytes file = LegacyRecord(hdr, static_cast<int64_t>(recLen) + 5);
        file.insert(file.end(), 5, 0xEE);
        test::Append(file, imageData);
        TBytesStream s(file);
        TProbeImageLayer* L = V.AddImage(2, 2);
        L->SetName("none");
        L->LoadFromLegacyStream(s, hdr, -2);
        EXPECT_EQ(s.Position(), static_cast<int64_t>(recLen)) << hdr;
        EXPECT_FALSE(L->Visible());
        EXPECT_EQ(L->Transparency(), 180);
        EXPECT_EQ(L->Opacity(), hdr >= 7 ? 0.5 : 1.0) << "no opacity below header version 7";
        EXPECT_EQ(L->PosX(), 21);
        EXPECT_EQ(L->PosY(), -4);
        EXPECT_TRUE(L->Cropped());
        EXPECT_TRUE(L->Magnify().Enabled);
        EXPECT_EQ(L->Magnify().Rate, 1.5);
        EXPECT_EQ(L->Operation(), TRSRenderOperation::rslDiv);
        EXPECT_EQ(L->Name(), hdr >= 3 ? "old" : "none");
        EXPECT_EQ(L->UserDataLen(), hdr >= 3 ? 2 : 0);
        EXPECT_EQ(L->Rotate(), hdr >= 9 ? 45.0 : 0.0);
        EXPECT_EQ(MaxDiff(*src->Bitmap(), *L->Bitmap()), 0) << hdr;
    }
    TProbeImageLayer free(nullptr, 3, 3);
    TBytesStream s(LegacyRecord(9, 0));
    try {
        free.LoadFromLegacyStream(s, 9, -2);
        ADD_FAILURE() << "no owner";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Owner not assigned");
    }
    // An image position outside the stream is damage.
    TBytesStream far(LegacyRecord(9, 1 << 30));
    TProbeImageLayer* L = V.AddImage(2, 2);
    EXPECT_THROW(L->LoadFromLegacyStream(far, 9, -2), ERSException);
}

// Records found by fuzzing, kept in the harness's corpus (the first byte is the harness's
// mode: 0..5 a record of that kind, 6..11 property text for kind mode - 6, 12..21 a legacy
// record of header version mode - 12): a layer refuses one whole or, once it accepted it,
// writes a record that its own reader takes back. An angle layer laid out around a far point
// with a long label, and a legacy image record placed beyond the coordinate limit, wrote
// coordinates past it; the label's end of an angle, and the size a line's label needs, once
// overflowed the integers.
TEST_F(LayerRecord, RecordsFoundByFuzzingAreRefusedOrReadBack) {
    const std::string corpus = std::string(RS_TEST_DATA) + "/../fuzz/corpus/layer_record/";
    for (const char* name : {"angle-far-label-writes-past-the-limit",
                             "angle-far-label-writes-past-the-limit-2", "angle-label-end-beyond-the-integers",
                             "legacy-image-placed-beyond-the-limit", "line-label-size-beyond-the-integers"}) {
        SCOPED_TRACE(name);
        const Bytes input = test::ReadBytes(corpus + name);
        ASSERT_GE(input.size(), 2u);
        const uint8_t mode = input[0];
        const Bytes body(input.begin() + 1, input.end());
        TFakeLayerOwner V;
        V.AddImage(64, 48);
        TRSLayer* L =
            mode < 12 ? test::AddLayerOfKind(V, static_cast<TRSLayerKind>(mode % 6)) : V.AddImage(5, 4);
        L->SetName("before");
        Saved(*L, false, -2); // settles pending layouts
        const Bytes before = Saved(*L, false, -2);
        try {
            TBytesStream s(body);
            if (mode < 6) {
                L->LoadFromStream(s);
            } else if (mode < 12) {
                TStringList lines;
                lines.SetText(std::string(body.begin(), body.end()));
                L->SetProperties(lines);
            } else {
                L->LoadFromLegacyStream(s, mode - 12, mode % 2 ? -1 : -2);
            }
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "RSN File has been corrupted");
            EXPECT_EQ(Saved(*L, false, -2), before) << "a refused record changed the layer";
            continue;
        }
        const Bytes again = Saved(*L, false, -2);
        TRSLayer* M = test::AddLayerOfKind(V, L->Kind());
        EXPECT_EQ(LoadError(*M, again), "");
        EXPECT_LE(std::abs(M->PosX()), 1 << 28);
    }
}

} // namespace layer_record_test
} // namespace rs
