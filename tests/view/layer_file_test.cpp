// Layer files: the header against bytes written out by hand, the thumbnail decoded by djpeg
// and Pillow, reloading, appending, older header versions built by hand, and streams that
// must be refused without the view changing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "byte_fields.h"
#include "file_util.h"
#include "fuzz_seeds.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rssettings.h"
#include "rsstreamrecords.h"
#include "rsviewhooks.h"
#include "rsxlayers.h"
#include "tool_runner.h"
#include "view_snapshot.h"

namespace rs {
namespace layer_file_test {

using test::Append;
using test::Bytes;
using test::Put32;

Bytes ToBytes(TMemoryStream& S) {
    return test::StreamBytes(S);
}

void Into(const Bytes& B, TMemoryStream& S) {
    S.Clear();
    if (!B.empty())
        S.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    S.SetPosition(0);
}

// V's layers saved (records with raw pixels) and read into a fresh view; null when the
// fresh view refuses the stream. Saved, when given, receives the stream.
std::unique_ptr<TRastrumView> SavedAndReopened(TRastrumView& V, Bytes* Saved = nullptr) {
    TMemoryStream s;
    V.LayersSaveToStream(s, -2);
    if (Saved)
        *Saved = ToBytes(s);
    auto w = TRastrumView::Create();
    s.SetPosition(0);
    if (!w->LayersLoadFromStream(s))
        return nullptr;
    return w;
}

void PutWide(Bytes& B, const std::u16string& S) {
    Put32(B, static_cast<uint32_t>(S.size()));
    for (char16_t c : S)
        test::Put16(B, c);
}

// Layer 0 (300 x 200 with a left-to-right alpha ramp), a shape layer reaching to (330, 210)
// and a text layer.
void FillThreeLayers(TRastrumView& V) {
    TRSBitmap* b = V.RSBitmap();
    b->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    b->Fill(static_cast<double>(0x3366CC));
    b->AlphaFill(0, 255, TRSGradientDir::gdHorizontal);
    auto shape = std::make_unique<TRSShapeLayer>(&V);
    shape->SetShape(TRSShape::rssStar5);
    shape->SetBounds(250, 150, 80, 60);
    shape->SetBorderColor(TColor(0x00800000));
    shape->SetBorderWidth(3);
    shape->SetFillColor(TColor(0x0000FFFF));
    shape->SetName("Star");
    V.LayersAdd(std::move(shape));
    auto text = std::make_unique<TRSTextLayer>(&V);
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetHeight(-14);
    text->SetFont(f);
    text->SetText("Ebene \xC3\xA4");
    text->SetBounds(20, 30, 120, 40);
    text->SetName("Text");
    V.LayersAdd(std::move(text));
    V.Update();
}

// What the header reader gives, with the thumbnail decoded.
struct THeaderRead {
    bool Ok = false;
    std::array<uint8_t, 25> Header{};
    int32_t W = 0, H = 0;
    std::string Desc;
    bool Layer0 = false;
    TRSBitmap Thumb;
};

void ReadHeader(TStream& S, THeaderRead& R) {
    R.Ok = TRastrumView::ReadLayersStreamHeader(S, R.Header, R.W, R.H, R.Desc, R.Layer0, true, &R.Thumb);
}

// The records of every layer as each layer writes them (raw pixels), with layer 0 made the
// only selected layer first (records keep the selection flags).
std::vector<Bytes> Records(TRastrumView& V) {
    V.SetLayersCurrentEx(0, false, true, false);
    std::vector<Bytes> r;
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
        TMemoryStream s;
        V.GetLayer(i)->SaveToStream(s, false, -2);
        r.push_back(ToBytes(s));
    }
    return r;
}

class LayerFile : public test::TCodecsStartedTest {
  protected:
    void SetUp() override {
        TCodecsStartedTest::SetUp();
        fThumbnailSize = GetGlobalSettings()->ThumbnailSize();
    }
    void TearDown() override { GetGlobalSettings()->SetThumbnailSize(fThumbnailSize); }
    int32_t fThumbnailSize = 0;
};

TEST_F(LayerFile, HeaderOfThreeLayersMatchesTheHandWrittenBytes) {
    auto v = TRastrumView::Create();
    FillThreeLayers(*v);
    v->IO().Params().SetRSN_Description("Three layers \xE2\x82\xAC");
    GetGlobalSettings()->SetThumbnailSize(100);
    TMemoryStream s;
    v->LayersSaveToStream(s, -1, false, false, false, true);
    const Bytes got = ToBytes(s);

    Bytes want;
    for (char c : std::string("RASTRUMLAYERS"))
        want.push_back(static_cast<uint8_t>(c));
    Put32(want, 10310);
    Put32(want, static_cast<uint32_t>(-1)); // compression: zlib
    Put32(want, 3);                         // records
    Put32(want, 330);                       // the layers rectangle: layer 0 and the shape
    Put32(want, 210);
    PutWide(want, u"Three layers \u20AC");
    want.push_back(1); // the first record is layer 0
    want.push_back(1); // a thumbnail follows
    ASSERT_GT(got.size(), want.size() + 4);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(want.size())), want);

    // The thumbnail block: its length counts its own four bytes, a JPEG follows, and the
    // first record starts right after it.
    const size_t at = want.size();
    const uint32_t len = test::Get32(got, at);
    ASSERT_GT(len, 8u);
    ASSERT_LE(at + len + 12, got.size());
    EXPECT_EQ(got[at + 4], 0xFF);
    EXPECT_EQ(got[at + 5], 0xD8);
    EXPECT_EQ(got[at + len - 2], 0xFF);
    EXPECT_EQ(got[at + len - 1], 0xD9);
    s.SetPosition(static_cast<int64_t>(at + len));
    int32_t size = 0;
    TGUID guid{};
    uint8_t kind = 9;
    TRSLayer::PeekLayerRecordHeader(s, false, size, guid, kind);
    EXPECT_EQ(kind, static_cast<uint8_t>(TRSLayerKind::rslkImage));
    EXPECT_EQ(test::Get32(got, at + len + 4), 10310u);

    // The header reader gives the same fields back and decodes the thumbnail.
    s.SetPosition(0);
    THeaderRead r;
    ReadHeader(s, r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Bytes(r.Header.begin(), r.Header.end()), Bytes(want.begin(), want.begin() + 25));
    EXPECT_EQ(r.W, 330);
    EXPECT_EQ(r.H, 210);
    EXPECT_EQ(r.Desc, "Three layers \xE2\x82\xAC");
    EXPECT_TRUE(r.Layer0);
    EXPECT_EQ(r.Thumb.Height(), 100);
    EXPECT_EQ(s.Position(), static_cast<int64_t>(at + len));
}

// The thumbnail's smaller side becomes ThumbnailSize; djpeg and Pillow read it.
TEST_F(LayerFile, ThumbnailDecodesWithDjpegAndPillowAtThePartSize) {
    std::string python;
    ASSERT_TRUE(test::FoundPython("PIL.Image", python));
    RS_REQUIRE_TOOLS("djpeg");
    GetGlobalSettings()->SetThumbnailSize(200);
    struct TCase {
        int32_t W, H, ThumbW, ThumbH;
    } const cases[] = {{4000, 3000, 266, 200}, {3000, 4000, 200, 266}, {150, 90, 150, 90}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        auto v = TRastrumView::Create();
        v->RSBitmap()->Allocate(c.W, c.H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0x20A040));
        v->Update();
        TMemoryStream s;
        v->LayersSaveToStream(s, -1, false, false, false, true);
        const Bytes got = ToBytes(s);
        // Header of 25 + 8 + 4 (empty description) + 2 flag bytes, then the block length.
        const size_t at = 39;
        ASSERT_EQ(got[at - 1], 1);
        const uint32_t len = test::Get32(got, at);
        const std::string jpg = tmp.File("thumb.jpg"), ppm = tmp.File("thumb.ppm");
        test::WriteAll(jpg, Bytes(got.begin() + at + 4, got.begin() + at + len));
        ASSERT_EQ(test::RunTool({"djpeg", "-pnm", "-outfile", ppm, jpg}), 0);
        const std::string pnm = test::ReadAll(ppm);
        EXPECT_EQ(pnm.substr(0, pnm.find("\n255\n")),
                  "P6\n" + std::to_string(c.ThumbW) + " " + std::to_string(c.ThumbH));
        std::string out;
        ASSERT_EQ(test::RunToolCapture(
                      {python, "-c",
                       "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                       "print(im.format, im.size[0], im.size[1])",
                       jpg},
                      out),
                  0);
        EXPECT_EQ(out, "JPEG " + std::to_string(c.ThumbW) + " " + std::to_string(c.ThumbH) + "\n");
    }
}

TEST_F(LayerFile, NoThumbnailWithoutSizeOrWithoutRequest) {
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(60, 40, TRSPixelFormat::rs24RGB);
    struct TCase {
        int32_t Size;
        bool Save;
    } const cases[] = {{0, true}, {-5, true}, {100, false}};
    for (const TCase& c : cases) {
        GetGlobalSettings()->SetThumbnailSize(c.Size);
        TMemoryStream s;
        v->LayersSaveToStream(s, -1, false, false, false, c.Save);
        const Bytes got = ToBytes(s);
        ASSERT_GT(got.size(), 39u);
        EXPECT_EQ(got[38], 0) << c.Size;
        // The record follows the flag directly.
        EXPECT_EQ(test::Get32(got, 39 + 4), 10310u);
    }
}

TEST_F(LayerFile, ReloadIntoAFreshViewGivesTheSameLayers) {
    auto v = test::OffscreenView(360, 240);
    FillThreeLayers(*v);
    v->SetLayersCurrent(1);
    const std::string file = tmp.File("three.rsn");
    v->LayersSaveToFile(file);
    auto w = test::OffscreenView(360, 240);
    w->LayersAddKind(TRSLayerKind::rslkShape);
    w->LayersAddKind(TRSLayerKind::rslkLine);
    w->LayersAddKind(TRSLayerKind::rslkAngle);
    w->SetLayersCurrent(3);
    ASSERT_TRUE(w->LayersLoadFromFile(file));
    ASSERT_EQ(w->LayersCount(), 3);
    EXPECT_EQ(w->LayersCurrent(), 0);
    EXPECT_EQ(Records(*w), Records(*v));
    // Both views compose the same picture.
    v->Update();
    w->Update();
    TRSBitmap a = test::ComposeView(*v, 360, 240), b = test::ComposeView(*w, 360, 240);
    EXPECT_EQ(test::UsedRowBytes(a), test::UsedRowBytes(b));
    // ... and merge into the same PNG.
    const std::string pa = tmp.File("a.png"), pb = tmp.File("b.png");
    ASSERT_TRUE(v->LayersSaveMergedTo(pa));
    ASSERT_TRUE(w->LayersSaveMergedTo(pb));
    const Bytes fa = test::ReadBytes(pa);
    EXPECT_GT(fa.size(), 100u);
    EXPECT_EQ(fa, test::ReadBytes(pb));
    w->IO(); // the parameters are set when the view has its I/O component
    TMemoryStream again;
    v->LayersSaveToStream(again);
    again.SetPosition(0);
    ASSERT_TRUE(w->LayersLoadFromStream(again));
    EXPECT_EQ(w->GetLayer(1)->Name(), "Star");
    EXPECT_EQ(w->GetLayer(2)->Kind(), TRSLayerKind::rslkText);
    // The view's image is layer 0's bitmap, with its alpha.
    EXPECT_EQ(w->RSBitmap(), w->GetLayer(0)->Bitmap());
    EXPECT_EQ(w->RSBitmap()->Width(), 300);
    EXPECT_TRUE(w->RSBitmap()->HasAlphaChannel());
    // The I/O parameters tell of the file.
    TIOParams& p = w->IO().Params();
    EXPECT_EQ(p.RSN_Version(), 10310);
    EXPECT_EQ(p.RSN_LayerCount(), 3);
    EXPECT_EQ(p.RSN_Compression(), -1);
    EXPECT_EQ(p.Width(), 330);
    EXPECT_EQ(p.Height(), 210);
}

TEST_F(LayerFile, AppendKeepsTheLayersAndMakesTheLastCurrent) {
    auto v = TRastrumView::Create();
    FillThreeLayers(*v);
    TMemoryStream s;
    v->LayersSaveToStream(s);
    auto w = TRastrumView::Create();
    w->RSBitmap()->Allocate(20, 10, TRSPixelFormat::rs24RGB);
    w->LayersAddKind(TRSLayerKind::rslkLine);
    w->Update(); // the layers' boxes on the client follow the view
    const std::vector<Bytes> before = Records(*w);
    s.SetPosition(0);
    ASSERT_TRUE(w->LayersLoadFromStream(s, true));
    ASSERT_EQ(w->LayersCount(), 5);
    EXPECT_EQ(w->LayersCurrent(), 4);
    EXPECT_TRUE(w->GetLayer(4)->Selected());
    EXPECT_FALSE(w->GetLayer(1)->Selected());
    const std::vector<Bytes> after = Records(*w);
    EXPECT_EQ(std::vector<Bytes>(after.begin(), after.begin() + 2), before);
    // The appended layers are the file's (their records also hold boxes on the client,
    // which follow each view, so the layers are compared by what they are).
    for (int32_t i = 0; i < 3; ++i) {
        TRSLayer *a = w->GetLayer(i + 2), *b = v->GetLayer(i);
        EXPECT_EQ(a->Kind(), b->Kind());
        EXPECT_EQ(a->Name(), b->Name());
        EXPECT_EQ(std::memcmp(&a->Guid(), &b->Guid(), sizeof(TGUID)), 0);
        EXPECT_EQ(TRect(a->PosX(), a->PosY(), a->Width(), a->Height()),
                  TRect(b->PosX(), b->PosY(), b->Width(), b->Height()));
    }
    EXPECT_EQ(w->GetLayer(0)->Bitmap()->Width(), 20);
}

TEST_F(LayerFile, WithoutLayer0TheRecordsGoAboveTheKeptLayer0) {
    auto v = TRastrumView::Create();
    FillThreeLayers(*v);
    TMemoryStream s;
    v->LayersSaveToStream(s, -1, false, true);
    EXPECT_EQ(ToBytes(s)[37], 0); // the layer-0 byte
    auto w = TRastrumView::Create();
    w->RSBitmap()->Allocate(20, 10, TRSPixelFormat::rs24RGB);
    w->LayersAddKind(TRSLayerKind::rslkLine);
    s.SetPosition(0);
    ASSERT_TRUE(w->LayersLoadFromStream(s, false));
    ASSERT_EQ(w->LayersCount(), 3);
    EXPECT_EQ(w->LayersCurrent(), 0);
    EXPECT_EQ(w->GetLayer(0)->Bitmap()->Width(), 20);
    EXPECT_EQ(w->GetLayer(1)->Kind(), TRSLayerKind::rslkShape);
    EXPECT_EQ(w->GetLayer(2)->Kind(), TRSLayerKind::rslkText);
}

TEST_F(LayerFile, SelectionAndKindFiltersChooseTheWrittenLayers) {
    auto v = TRastrumView::Create();
    FillThreeLayers(*v);
    v->SetLayersCurrentEx(2, false, true, true); // only the text layer selected
    struct TCase {
        bool SelectedOnly, ExcludeLayer0, ExcludeImages;
        int32_t Count;
    } const cases[] = {{false, false, false, 3},
                       {true, false, false, 1},
                       {false, true, false, 2},
                       {false, false, true, 2},
                       {true, true, true, 1}};
    for (const TCase& c : cases) {
        TMemoryStream s;
        v->LayersSaveToStream(s, -1, c.SelectedOnly, c.ExcludeLayer0, c.ExcludeImages);
        EXPECT_EQ(test::Get32(ToBytes(s), 21), static_cast<uint32_t>(c.Count));
        EXPECT_EQ(v->LayersCurrent(), 2);
        EXPECT_TRUE(v->LayersSelectConstrains());
    }
}

// With the operating system's imaging component as PNG engine, PNG record pixels become zlib.
TEST_F(LayerFile, PngRecordsBecomeZlibUnderTheSystemPngEngine) {
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(8, 6, TRSPixelFormat::rs24RGB);
    TRSRastrumGlobalSettings* st = GetGlobalSettings();
    const TRSImagingEngine engine = st->PNGEngine();
    struct TCase {
        TRSImagingEngine Engine;
        int32_t Asked, Written;
    } const cases[] = {
        {TRSImagingEngine::rsenWIC, 8, -1},
        {TRSImagingEngine::rsenWIC, 10008, -1},
        {TRSImagingEngine::rsenWIC, 3, 3},
        {engine, 8, 8},
        {engine, 10008, 10008},
    };
    for (const TCase& c : cases) {
        st->SetPNGEngine(c.Engine);
        TMemoryStream s;
        v->LayersSaveToStream(s, c.Asked);
        st->SetPNGEngine(engine);
        EXPECT_EQ(static_cast<int32_t>(test::Get32(ToBytes(s), 17)), c.Written) << c.Asked;
    }
}

// Streams of older header versions, written field by field; the records are of the current
// layout (version 6400 and later).
struct TOldHeader {
    int32_t Version;
    bool Thumbnail;
    bool LengthField;  // 7003 and later
    bool Layer0Byte;   // 8002 and later
    int32_t ThumbType; // 8 PNG, 3 JPEG
};

TEST_F(LayerFile, OlderHeaderVersionsBuiltByHand) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = tmp.File("t.png"), jpg = tmp.File("t.jpg");
    ASSERT_EQ(test::RunTool({"convert", "-size", "7x5", "xc:#FF8000", "PNG24:" + png}), 0);
    ASSERT_EQ(test::RunTool({"convert", "-size", "9x6", "xc:#0080FF", jpg}), 0);
    const Bytes pngBytes = test::ReadBytes(png), jpgBytes = test::ReadBytes(jpg);
    auto src = TRastrumView::Create();
    FillThreeLayers(*src);
    src->SetLayersCurrentEx(0, false, true, false);
    Bytes records; // zlib pixels
    for (int32_t i = 0; i < src->LayersCount(); ++i) {
        TMemoryStream r;
        src->GetLayer(i)->SaveToStream(r, false, -1);
        Append(records, ToBytes(r));
    }
    const TOldHeader cases[] = {
        {6400, false, false, false, 0}, {6999, false, false, false, 0}, {7000, true, false, false, 8},
        {7002, true, false, false, 8},  {7003, true, true, false, 8},   {8001, false, false, false, 0},
        {8002, true, true, true, 8},    {9029, true, true, true, 8},    {9030, true, true, true, 3},
    };
    for (const TOldHeader& c : cases) {
        SCOPED_TRACE(c.Version);
        Bytes b;
        for (char ch : std::string("RASTRUMLAYERS"))
            b.push_back(static_cast<uint8_t>(ch));
        Put32(b, static_cast<uint32_t>(c.Version));
        Put32(b, static_cast<uint32_t>(-2));
        Put32(b, 3);
        const Bytes& image = c.ThumbType == 3 ? jpgBytes : pngBytes;
        if (c.Version >= 7000) {
            Put32(b, 333);
            Put32(b, 222);
            PutWide(b, u"old");
            if (c.Layer0Byte)
                b.push_back(1);
            b.push_back(c.Thumbnail ? 1 : 0);
            if (c.Thumbnail) {
                if (c.LengthField)
                    Put32(b, static_cast<uint32_t>(image.size() + 4));
                Append(b, image);
            }
        }
        Append(b, records);
        test::WriteFuzzSeed("layers_stream", "version" + std::to_string(c.Version), 0, b);
        test::WriteFuzzSeed("layers_stream", "header" + std::to_string(c.Version), 2, b);
        TMemoryStream s;
        Into(b, s);
        THeaderRead r;
        ReadHeader(s, r);
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(r.W, c.Version >= 7000 ? 333 : 0);
        EXPECT_EQ(r.Desc, c.Version >= 7000 ? "old" : "");
        EXPECT_TRUE(r.Layer0);
        EXPECT_EQ(r.Thumb.Width(), c.Thumbnail ? (c.ThumbType == 3 ? 9 : 7) : 0);
        // The header ends where the first record starts.
        EXPECT_EQ(s.Position(), static_cast<int64_t>(b.size() - records.size()));

        auto v = TRastrumView::Create();
        v->LayersAddKind(TRSLayerKind::rslkLine);
        v->IO();
        s.SetPosition(0);
        ASSERT_TRUE(v->LayersLoadFromStream(s));
        EXPECT_EQ(Records(*v), Records(*src));
        EXPECT_EQ(v->IO().Params().RSN_Version(), c.Version);
        // Below 7000 the size comes from layer 0's bitmap.
        EXPECT_EQ(v->IO().Params().Width(), c.Version >= 7000 ? 333 : 300);
    }
}

// Damaged streams: each is refused and the view keeps every layer, byte for byte, and its
// current layer.
TEST_F(LayerFile, RefusedStreamsLeaveTheViewAsItWas) {
    auto src = TRastrumView::Create();
    FillThreeLayers(*src);
    GetGlobalSettings()->SetThumbnailSize(50);
    TMemoryStream s;
    src->LayersSaveToStream(s, -1, false, false, false, true);
    const Bytes good = ToBytes(s);
    test::WriteFuzzSeed("layers_stream", "three-layers", 0, good);
    test::WriteFuzzSeed("layers_stream", "three-layers-appended", 1, good);
    test::WriteFuzzSeed("layers_stream", "three-layers-header", 2, good);
    // Offsets in the good stream: description count at 33 (0 units), layer-0 byte 37,
    // thumbnail byte 38, thumbnail length 39, first record at 39 + length.
    const uint32_t len = test::Get32(good, 39);
    const size_t rec0 = 39 + len;
    auto with = [&](size_t At, uint32_t V) { return test::Patched32(good, At, V); };
    auto byteAt = [&](size_t At, uint8_t V) {
        Bytes b = good;
        b[At] = V;
        return b;
    };
    // A stream whose layer 0 record is a shape layer's.
    Bytes shapeFirst(good.begin(), good.begin() + static_cast<long>(rec0));
    {
        TMemoryStream r;
        src->GetLayer(1)->SaveToStream(r, false, -1);
        Append(shapeFirst, ToBytes(r));
        shapeFirst[21] = 1;
    }
    struct TCase {
        const char* Name;
        Bytes Stream;
        bool RefusedWhenAppending = true;
    } const cases[] = {
        {"empty", {}},
        {"short header", Bytes(good.begin(), good.begin() + 20)},
        {"other magic", byteAt(0, 'X')},
        {"version 0", with(13, 0)},
        {"negative version", with(13, 0xFFFFFFFF)},
        {"newer version", with(13, 10311)},
        {"negative count", with(21, 0xFFFFFFFF)},
        {"count beyond the bytes", with(21, 0x10000000)},
        {"one record too many", with(21, 4)},
        {"negative width", with(25, 0xFFFFFFFF)},
        {"description beyond the bytes", with(33, 0x7FFFFFFF)},
        {"layer-0 byte 2", byteAt(37, 2)},
        {"thumbnail byte 7", byteAt(38, 7)},
        {"thumbnail length below 4", with(39, 3)},
        {"thumbnail length beyond the bytes", with(39, 0x7FFFFFF0)},
        {"record kind unknown", byteAt(rec0 + 8, 6)},
        {"record size beyond the stream", with(rec0, 0x7FFFFFFF)},
        {"record version newer", with(rec0 + 4, 10311)},
        {"last record cut short", Bytes(good.begin(), good.end() - 10)},
        {"layer 0 of another kind", shapeFirst, false},
    };
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(31, 17, TRSPixelFormat::rs24RGB);
    v->LayersAddKind(TRSLayerKind::rslkLine);
    v->LayersAddKind(TRSLayerKind::rslkShape);
    v->SetLayersCurrent(1);
    const Bytes before = test::LayersSnapshot(*v);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool append : {false, true}) {
            if (append && !c.RefusedWhenAppending)
                continue;
            TMemoryStream in;
            Into(c.Stream, in);
            EXPECT_FALSE(v->LayersLoadFromStream(in, append));
            EXPECT_EQ(test::LayersSnapshot(*v), before);
        }
    }
    // The good stream itself loads.
    TMemoryStream in;
    Into(good, in);
    EXPECT_TRUE(v->LayersLoadFromStream(in));
    EXPECT_EQ(v->LayersCount(), 3);
}

// An angle layer larger than any bitmap (its size read from a file) is laid out, saved and
// read back without a canvas of its size: the save once stopped the program.
TEST_F(LayerFile, AngleLayerLargerThanAnyBitmapSavesAndReadsBack) {
    auto src = TRastrumView::Create();
    src->RSBitmap()->Allocate(31, 17, TRSPixelFormat::rs24RGB);
    auto angle = std::make_unique<TRSAngleLayer>(src.get());
    const TPoint pts[] = {{15, 8}, {15, 40}, {50, 40}};
    angle->SetPoints(pts, TRSPointBase::rspbBitmap);
    angle->SetBounds(0, 0, 60000, 60000); // 3.6 gigapixels, beyond the pixel budget
    src->LayersAdd(std::move(angle));
    Bytes saved;
    std::unique_ptr<TRastrumView> v;
    ASSERT_NO_THROW(v = SavedAndReopened(*src, &saved));
    test::WriteFuzzSeed("layers_stream", "huge-angle-layer", 0, saved);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->LayersCount(), 2);
    EXPECT_GT(v->GetLayer(1)->Width(), 50000);
    std::unique_ptr<TRastrumView> w;
    ASSERT_NO_THROW(w = SavedAndReopened(*v));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->LayersCount(), 2);
}

// A layer whose border width or laid-out size went past what a record may hold (a width
// set from a property key, an angle layer's label margins around a box at the size limit)
// is saved within the limits: the file it gives reopens. A record holding such a border
// width is refused as damaged (the stream that showed it: corpus/layers_stream).
TEST_F(LayerFile, LayersBeyondTheRecordLimitsSaveAFileThatReopens) {
    constexpr int32_t kSizeLimit = 1 << 28, kWidthLimit = 1 << 16;
    struct TCase {
        const char* Name;
        TRSLayerKind Kind;
        int32_t Side;
        int32_t BorderWidth;
    };
    const TCase cases[] = {
        {"shape with a border wider than any picture", TRSLayerKind::rslkShape, 40, 1 << 30},
        {"angle with a border wider than any picture", TRSLayerKind::rslkAngle, 60000, 1768172904},
        {"angle at the size limit with its label's margins", TRSLayerKind::rslkAngle, kSizeLimit, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto src = TRastrumView::Create();
        src->RSBitmap()->Allocate(31, 17, TRSPixelFormat::rs24RGB);
        TRSLayer* l = src->GetLayer(src->LayersAddKind(c.Kind));
        l->SetBounds(0, 0, c.Side, c.Side);
        l->SetBorderWidth(c.BorderWidth);
        std::unique_ptr<TRastrumView> v;
        ASSERT_NO_THROW(v = SavedAndReopened(*src));
        ASSERT_TRUE(v);
        ASSERT_EQ(v->LayersCount(), 2);
        EXPECT_EQ(v->GetLayer(1)->BorderWidth(), std::min(c.BorderWidth, kWidthLimit));
        // Laid out again, the layer may grow past the limits again: its next save reopens too.
        std::unique_ptr<TRastrumView> again;
        ASSERT_NO_THROW(again = SavedAndReopened(*v));
        EXPECT_TRUE(again);
    }
}

// The I/O component reads and writes layer files through the image view it is attached to,
// and merges them into its bitmap when it has no view.
TEST_F(LayerFile, IOComponentGoesThroughTheViewsLayers) {
    GetGlobalSettings()->SetThumbnailSize(100);
    auto v = test::OffscreenView(360, 240);
    FillThreeLayers(*v);
    const std::string file = tmp.File("io.rsn");
    v->IO().SaveToFile(file, 0); // the type from the extension
    ASSERT_FALSE(v->IO().Aborting());
    EXPECT_EQ(v->IO().Params().FileType(), 26);
    const Bytes written = test::ReadBytes(file);
    ASSERT_GT(written.size(), 25u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 13), "RASTRUMLAYERS");
    EXPECT_EQ(test::Get32(written, 21), 3u);
    EXPECT_EQ(written[37], 1); // layer 0 stored
    EXPECT_EQ(written[38], 1); // with a thumbnail
    // The stream form writes the same bytes.
    TMemoryStream s;
    v->IO().SaveToStream(s, 26);
    EXPECT_EQ(ToBytes(s), written);

    // Loading (the format detected) replaces the layers; appending adds them.
    auto w = test::OffscreenView(360, 240);
    w->LayersAddKind(TRSLayerKind::rslkLine);
    ASSERT_TRUE(w->IO().LoadFromFile(file, 0));
    EXPECT_FALSE(w->IO().Aborting());
    EXPECT_EQ(Records(*w), Records(*v));
    EXPECT_EQ(w->IO().Params().FileName(), file);
    EXPECT_EQ(w->IO().Params().FileType(), 26);
    EXPECT_EQ(w->IO().Params().RSN_LayerCount(), 3);
    ASSERT_TRUE(w->IO().LoadFromFileRSN(file, true));
    EXPECT_EQ(w->LayersCount(), 6);
    EXPECT_EQ(w->LayersCurrent(), 5);

    // Without the background the stream holds two records above a kept layer 0.
    v->IO().Params().SetRSN_StoreBackground(false);
    TMemoryStream noBack;
    v->IO().SaveToStreamRSN(noBack);
    const Bytes nb = ToBytes(noBack);
    EXPECT_EQ(test::Get32(nb, 21), 2u);
    EXPECT_EQ(nb[37], 0);

    // A stream the view refuses leaves it as it was and reports the failure.
    const Bytes before = test::LayersSnapshot(*w);
    for (size_t cut : {size_t{10}, written.size() / 2, written.size() - 1}) {
        SCOPED_TRACE(cut);
        TMemoryStream bad;
        Into(Bytes(written.begin(), written.begin() + static_cast<long>(cut)), bad);
        EXPECT_FALSE(w->IO().LoadFromStreamRSN(bad, false));
        EXPECT_TRUE(w->IO().Aborting());
        EXPECT_EQ(test::LayersSnapshot(*w), before);
    }

    // Without a view: the merged picture, or the thumbnail when asked for it.
    RegisterLayerFileRoute();
    TRSBitmap merged;
    ASSERT_TRUE(v->LayersSaveMergedTo(&merged));
    TRSBitmap into;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&into);
    ASSERT_TRUE(io.LoadFromFile(file, 0));
    EXPECT_EQ(into.Width(), merged.Width());
    EXPECT_EQ(into.Height(), merged.Height());
    EXPECT_EQ(test::UsedRowBytes(into), test::UsedRowBytes(merged));
    EXPECT_EQ(into.HasAlphaChannel(), merged.HasAlphaChannel());
    EXPECT_EQ(io.Params().Width(), 330);
    EXPECT_EQ(io.Params().RSN_Version(), 10310);
    io.Params().SetRSN_GetThumbnail(true);
    ASSERT_TRUE(io.LoadFromFileRSN(file, false));
    EXPECT_EQ(into.Height(), 100); // the smaller side brought to ThumbnailSize
    EXPECT_EQ(into.Width(), 157);
    // A component without a view cannot write layers.
    try {
        TMemoryStream out;
        io.SaveToStreamRSN(out);
        FAIL();
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Must be attached to a TRastrumView to save in RSN format");
    }
}

TEST_F(LayerFile, ImportOfAnImageReplacesTheImageAndVectorFilesAreRefused) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = tmp.File("in.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "23x11", "xc:#102030", png}), 0);
    auto v = TRastrumView::Create();
    v->LayersAddKind(TRSLayerKind::rslkShape);
    const Bytes before = test::LayersSnapshot(*v);
    struct TCase {
        std::string File;
        int32_t Format;
        int32_t Result;
    } const cases[] = {
        {tmp.File("drawing.dxf"), 0, -1}, // drawings need the vector-object view
        {png, ft::RSV, -1},               // so do vector-object files
        {png, ft::ALL, -1},               // and combined ones
        {tmp.File("missing.png"), 0, -1}, // nothing to detect
        {tmp.File("missing.png"), 8, -1}, // nothing to read
    };
    test::WriteAll(tmp.File("drawing.dxf"), std::string("0\nSECTION\n"));
    for (const TCase& c : cases) {
        EXPECT_EQ(v->LayersImport(c.File, nullptr, c.Format, false), c.Result) << c.File;
        EXPECT_EQ(test::LayersSnapshot(*v), before);
    }
    EXPECT_EQ(v->LayersImport(png, nullptr, 0, true), 0);
    EXPECT_EQ(test::LayersSnapshot(*v), before);
    EXPECT_EQ(v->LayersImport(png, nullptr, 0, false), 0);
    EXPECT_EQ(v->LayersCount(), 1);
    EXPECT_EQ(v->RSBitmap()->Width(), 23);
    EXPECT_EQ(v->RSBitmap()->Height(), 11);
}

} // namespace layer_file_test
} // namespace rs
