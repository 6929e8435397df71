// The tone-curve editor: tables by worked numbers, ApplyCurve against ImageMagick's colour
// look-up, the text form and the curve file (ours and one written from the word layout by a
// script), refused input that leaves the curves as they were, the point editing rules and the
// mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "dialogs.h"
#include "graphics.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "richedit.h"
#include "rscolorcurve.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_view.h"

namespace rs::colorcurve_test {

using enum TRSCurveChannel;

std::string CurveFile(const TRSColorCurve& Curve) {
    TMemoryStream m;
    Curve.SaveCurveToStream(m);
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

std::vector<uint8_t> Pixels(TRSBitmap& B) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        out.insert(out.end(), row, row + 3 * B.Width());
    }
    return out;
}

TEST(ColorCurve, TablesByWorkedNumbers) {
    TRSColorCurve curve;
    for (TRSCurveChannel c : {rsccRGB, rsccRed, rsccGreen, rsccBlue})
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(curve.Lut(c)[i], i);
    EXPECT_FALSE(curve.CurveSpecified());

    // Read back through the spline (not the reset shortcut): still the identity.
    curve.ReadCurveFromStr(curve.WriteCurveToStr());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(curve.Lut(rsccRGB)[i], i) << i;

    EXPECT_EQ(curve.AddCurvePoint(TPoint{128, 200}), 1);
    EXPECT_TRUE(curve.CurveSpecified());
    const auto& lut = curve.Lut(rsccRGB);
    EXPECT_EQ(lut[128], 200);
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(lut[i], lut[i - 1]) << "a smooth rising curve, " << i;

    // End points inside the range: flat outside them, for the current channel, a text and a
    // file alike.
    curve.ResetAllCurves();
    curve.AddCurvePoint(TPoint{40, 30});
    curve.AddCurvePoint(TPoint{200, 180});
    curve.DeleteCurvePoint(0); // refused: the first point stays
    EXPECT_EQ(curve.GetCurvePointCount(rsccRGB), 4);
    // Move the ends in by text, which every reader shares.
    curve.ReadCurveFromStr("40,30,200,180|40,30,200,180");
    const std::string text = curve.WriteCurveToStr();
    TRSColorCurve fromFile;
    {
        TMemoryStream m;
        curve.SaveCurveToStream(m);
        m.SetPosition(0);
        fromFile.LoadCurveFromStream(m);
    }
    for (const TRSColorCurve* c : {&curve, &fromFile})
        for (TRSCurveChannel ch : {rsccRGB, rsccRed}) {
            for (int i = 0; i < 40; ++i)
                ASSERT_EQ(c->Lut(ch)[i], 30) << i;
            for (int i = 201; i < 256; ++i)
                ASSERT_EQ(c->Lut(ch)[i], 180) << i;
        }
    EXPECT_EQ(fromFile.WriteCurveToStr(), text);
}

// The appearance writers store and the new look shows at the next Update; ParentColor shows
// at once (the outer area in Color, not the plotting area's colour).
TEST(ColorCurve, AppearanceShowsAtTheNextUpdateParentColorAtOnce) {
    TRSColorCurve curve;
    curve.Update();
    // A point of the plotting area (inside the margin of 8) and one of the outer area.
    const auto inside = [&curve] { return test::InkPixel(curve.CurveLayer(), 12, 30); };
    const auto outside = [&curve] { return test::InkPixel(curve.CurveLayer(), 2, 2); };
    EXPECT_EQ(inside().r + inside().g + inside().b, 3 * 255) << "the plotting area's white";
    curve.SetBackgroundColor(MakeColor(0, 0, 200));
    EXPECT_EQ(inside().r, 255) << "not before Update";
    curve.Update();
    EXPECT_EQ(inside().r, 0);
    EXPECT_EQ(inside().b, 200);
    curve.SetColor(MakeColor(0, 150, 0));
    EXPECT_NE(outside().g, 150) << "Color waits for Update too";
    curve.SetParentColor(false);
    EXPECT_EQ(outside().r, 0) << "ParentColor updates at once";
    EXPECT_EQ(outside().g, 150);
    EXPECT_EQ(inside().b, 200) << "the plotting area keeps its colour";
}

const char* KernelName(TRSCurveKernel K) {
    switch (K) {
    case TRSCurveKernel::ckAvx2:
        return "AVX2";
    case TRSCurveKernel::ckAvx512Vbmi:
        return "AVX-512 VBMI";
    default:
        return "plain";
    }
}

// Puts the automatic choice of loop back at the end of a test, whatever happened in it.
struct TKernelScope {
    ~TKernelScope() { SetColorCurveKernel(TRSCurveKernel::ckAuto); }
};

// Each vector loop gives the bytes of the plain one, which are the tables themselves, for
// 24-bit and 32-bit rows of every length that matters: the lengths cross the 32-byte and
// 64-byte blocks and the three-block groups of a 24-bit row, so rows end in each channel phase
// with a full or partial last block. The fourth byte of a 32-bit pixel is kept, and the bytes
// past each row's pixels stay untouched. A picture large enough to go in bands on several
// threads gives the same bytes as one thread.
TEST(ColorCurveApply, EveryLoopEqualsThePlainLoop) {
    TKernelScope restore;
    TRSColorCurve curve;
    curve.ReadCurveFromStr("0,20,70,40,190,230,255,240|0,255,128,60,255,0|0,30,255,200|0,0,60,90,255,255");
    std::vector<TRSCurveKernel> kernels;
    for (TRSCurveKernel k : {TRSCurveKernel::ckPlain, TRSCurveKernel::ckAvx2, TRSCurveKernel::ckAvx512Vbmi}) {
        SetColorCurveKernel(k);
        const TRSCurveKernel taken = ColorCurveKernel();
        if (taken == k)
            kernels.push_back(k);
        std::printf("%s loop %s on this processor\n", KernelName(k),
                    taken == k ? "available" : "not available");
    }
    struct TCase {
        TRSPixelFormat Format;
        int32_t Bpp;
        int32_t Width, Height;
    };
    std::vector<TCase> cases;
    for (const int32_t w :
         {1, 2, 7, 10, 11, 21, 22, 31, 32, 33, 42, 43, 63, 64, 65, 85, 95, 97, 128, 129, 200, 1001})
        for (const auto& [format, bpp] :
             {std::pair{TRSPixelFormat::rs24RGB, 3}, std::pair{TRSPixelFormat::rs32RGB, 4}})
            cases.push_back({format, bpp, w, 5});
    // Bands: some 1.2 million pixels, an odd width.
    cases.push_back({TRSPixelFormat::rs24RGB, 3, 1501, 801});
    cases.push_back({TRSPixelFormat::rs32RGB, 4, 1501, 801});
    const auto& master = curve.Lut(rsccRGB);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " at " +
                     std::to_string(8 * c.Bpp) + " bits");
        TRSBitmap src(c.Width, c.Height, c.Format);
        uint32_t seed = 12345u + static_cast<uint32_t>(c.Width * c.Bpp);
        const int32_t used = c.Bpp * c.Width, line = src.RowLen();
        for (int32_t y = 0; y < src.Height(); ++y) {
            auto* row = static_cast<uint8_t*>(src.GetScanLine(y));
            for (int32_t i = 0; i < used; ++i)
                row[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
            // The padding after the pixels of each row: must come back as it was.
            std::fill_n(row + used, line - used, uint8_t{0xA5});
        }
        // What every loop must give: each byte through its channel's table, then the master's.
        std::vector<uint8_t> expected;
        for (int32_t y = 0; y < src.Height(); ++y) {
            const auto* row = static_cast<const uint8_t*>(src.GetScanLine(y));
            for (int32_t i = 0; i < line; ++i) {
                const int32_t ch = i < used ? i % c.Bpp : 3;
                expected.push_back(ch == 0   ? master[curve.Lut(rsccBlue)[row[i]]]
                                   : ch == 1 ? master[curve.Lut(rsccGreen)[row[i]]]
                                   : ch == 2 ? master[curve.Lut(rsccRed)[row[i]]]
                                             : row[i]);
            }
        }
        const bool large = c.Height > 5;
        for (TRSCurveKernel k : kernels)
            for (const int32_t threads : large ? std::vector<int32_t>{1, 4} : std::vector<int32_t>{4}) {
                SCOPED_TRACE(std::string(KernelName(k)) + ", threads " + std::to_string(threads));
                SetColorCurveKernel(k);
                const int32_t oldThreads = GetGlobalSettings()->ImageProcMaxThreads();
                GetGlobalSettings()->SetImageProcMaxThreads(threads);
                TRSBitmap b(&src);
                curve.ApplyCurve(b);
                GetGlobalSettings()->SetImageProcMaxThreads(oldThreads);
                std::vector<uint8_t> got;
                for (int32_t y = 0; y < b.Height(); ++y) {
                    const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
                    got.insert(got.end(), row, row + line);
                }
                const auto diff = std::mismatch(got.begin(), got.end(), expected.begin());
                ASSERT_TRUE(diff.first == got.end())
                    << "first difference at row " << (diff.first - got.begin()) / line << " byte "
                    << (diff.first - got.begin()) % line << ": " << int{*diff.first} << " instead of "
                    << int{*diff.second};
            }
    }
}

// Formats whose bytes are not B, G, R triples or quads are refused and left as they were.
TEST(ColorCurveApply, OtherFormatsAreRefusedUntouched) {
    TRSColorCurve curve;
    curve.ReadCurveFromStr("0,255,255,0");
    for (TRSPixelFormat f : {TRSPixelFormat::rs1g, TRSPixelFormat::rs8g, TRSPixelFormat::rs8p,
                             TRSPixelFormat::rs16g, TRSPixelFormat::rs48RGB, TRSPixelFormat::rsCMYK}) {
        SCOPED_TRACE(static_cast<int>(f));
        TRSBitmap b(9, 3, f);
        b.Fill(77.0);
        const std::vector<uint8_t> before(static_cast<const uint8_t*>(b.GetScanLine(0)),
                                          static_cast<const uint8_t*>(b.GetScanLine(0)) + b.RowLen());
        try {
            curve.ApplyCurve(b);
            ADD_FAILURE() << "not refused";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Unexpected PixelFormat");
        }
        EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(b.GetScanLine(0)),
                                       static_cast<const uint8_t*>(b.GetScanLine(0)) + b.RowLen()),
                  before);
    }
}

class ColorCurveFiles : public test::CodecsStarted {
  protected:
    test::TempDir dir;
};

TEST_F(ColorCurveFiles, ApplyCurveEqualsImageMagicksClut) {
    const std::string convert = test::FindTool("/usr/bin/convert");
    ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is required (scripts/deps.txt)";
    TRSBitmap photo;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&photo);
    ASSERT_TRUE(io.LoadFromFile(std::string(RS_TEST_DATA) + "/processing/photo_testorig.jpg", 0));
    ASSERT_EQ(photo.PixelFormat(), TRSPixelFormat::rs24RGB);
    io.SaveToFile(dir.File("photo.png"), 0);
    ASSERT_FALSE(io.Aborting());

    TRSColorCurve curve;
    curve.ReadCurveFromStr("0,20,70,40,190,230,255,240|0,0,128,160,255,255|0,30,255,200|0,0,60,90,255,255");
    TRSBitmap mapped(&photo);
    curve.ApplyCurve(mapped);

    // The CLUT: a 256 x 1 picture of the composite tables (channel curve, then master).
    TRSBitmap clut(256, 1, TRSPixelFormat::rs24RGB);
    auto* row = static_cast<uint8_t*>(clut.GetScanLine(0));
    const auto& m = curve.Lut(rsccRGB);
    for (int i = 0; i < 256; ++i) {
        row[3 * i + 0] = m[curve.Lut(rsccBlue)[i]];
        row[3 * i + 1] = m[curve.Lut(rsccGreen)[i]];
        row[3 * i + 2] = m[curve.Lut(rsccRed)[i]];
    }
    io.SetAttachedRSBitmap(&clut);
    io.SaveToFile(dir.File("clut.png"), 0);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(test::RunTool({convert, dir.File("photo.png"), dir.File("clut.png"), "-interpolate", "Integer",
                             "-clut", "-depth", "8", "-type", "TrueColor", dir.File("magick.png")}),
              0);
    TRSBitmap magick;
    io.SetAttachedRSBitmap(&magick);
    ASSERT_TRUE(io.LoadFromFile(dir.File("magick.png"), 0));
    ASSERT_EQ(magick.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_TRUE(Pixels(mapped) == Pixels(magick));
    EXPECT_FALSE(Pixels(mapped) == Pixels(photo));

    // Master inverted: every channel inverted; red alone inverted: only red changes.
    TRSColorCurve inv;
    inv.ReadCurveFromStr("0,255,255,0");
    TRSBitmap a(&photo);
    inv.ApplyCurve(a);
    const std::vector<uint8_t> src = Pixels(photo), all = Pixels(a);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(all[i], 255 - src[i]) << i;
    inv.ReadCurveFromStr("0,0,255,255|0,255,255,0");
    TRSBitmap b(&photo);
    inv.ApplyCurve(b);
    const std::vector<uint8_t> red = Pixels(b);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(red[i], i % 3 == 2 ? 255 - src[i] : src[i]) << i;

    // An empty bitmap first receives the source.
    inv.AssignSource(photo);
    TRSBitmap empty;
    inv.ApplyCurve(empty);
    EXPECT_EQ(Pixels(empty), red);
    // Another format is refused, never read as 24-bit triples.
    TRSBitmap grey(8, 8, TRSPixelFormat::rs8g);
    EXPECT_THROW(inv.ApplyCurve(grey), ERSException);
}

TEST_F(ColorCurveFiles, CurveFilesOfOursAndOfAScriptReadBackAlike) {
    TRSColorCurve curve;
    const std::string reset = CurveFile(curve);
    ASSERT_EQ(reset.size(), 54u);
    EXPECT_EQ(reset.substr(0, 4), std::string("\0\4\0\5", 4));
    EXPECT_EQ(reset.substr(44), std::string("\0\2\0\0\0\0\0\xFF\0\xFF", 10));

    const std::string text =
        "0,10,64,80,128,130,255,250|0,0,100,120,255,255|20,0,255,255|0,0,30,60,90,90,255,200";
    curve.ReadCurveFromStr(text);
    curve.SaveCurveToFile(dir.File("ours.acv"));
    curve.SaveCurveToFile(""); // nothing

    std::string python;
    ASSERT_TRUE(test::FoundPython("struct", python));
    ASSERT_EQ(test::RunTool({python, std::string(RS_SOURCE_DIR) + "/tests/adjustdialogs/curve_writer.py",
                             dir.File("script.acv"), text}),
              0);
    for (const char* name : {"ours.acv", "script.acv"}) {
        TRSColorCurve read;
        read.LoadCurveFromFile(dir.File(name));
        EXPECT_EQ(read.WriteCurveToStr(), text) << name;
        for (TRSCurveChannel c : {rsccRGB, rsccRed, rsccGreen, rsccBlue})
            EXPECT_EQ(read.Lut(c), curve.Lut(c)) << name;
    }
    EXPECT_THROW(curve.LoadCurveFromFile(dir.File("missing.acv")), Exception);
    EXPECT_EQ(curve.WriteCurveToStr(), text);
}

TEST(ColorCurve, RefusedInputLeavesTheCurvesAsTheyWere) {
    TRSColorCurve curve;
    const std::string kept = "0,10,64,80,255,250|0,0,100,120,255,255|0,0,255,255|0,5,255,255";
    curve.ReadCurveFromStr(kept);
    std::string many;
    for (int i = 0; i < 33; ++i)
        many += (i ? "," : "") + std::to_string(i * 7) + ",1";
    const std::vector<std::string> texts = {
        "0,0,255,255|0,0,255,255|0,0,255,255|0,0,255,255|0,0,255,255", // five groups
        "0,0",                                                         // one point
        "0,0,128",                                                     // an odd token
        many,                                                          // 33 points
        "0,0,300,255",                                                 // a value beyond 255
        "0,-1,255,255",                                                // below 0
        "0,0,128,10,128,20,255,255",                                   // equal x
        "0,0,200,10,100,20,255,255",                                   // x falling
        "0,0,255,255||0,0,255,255",                                    // an empty group
        std::string(20000, ','),                                       // huge
    };
    for (const std::string& t : texts) {
        try {
            curve.ReadCurveFromStr(t);
            ADD_FAILURE() << "accepted: " << t.substr(0, 60);
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Unsupported curve format");
        }
        EXPECT_EQ(curve.WriteCurveToStr(), kept) << t.substr(0, 60);
    }
    // Two groups change two channels only.
    curve.ReadCurveFromStr("0,1,255,255|0,2,255,255");
    EXPECT_EQ(curve.WriteCurveToStr(), "0,1,255,255|0,2,255,255|0,0,255,255|0,5,255,255");
    const std::string now = curve.WriteCurveToStr();

    const auto words = [](std::initializer_list<int> W) {
        std::string s;
        for (int w : W) {
            s += static_cast<char>((w >> 8) & 0xFF);
            s += static_cast<char>(w & 0xFF);
        }
        return s;
    };
    const std::string rec = words({2, 0, 0, 255, 255});
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty", ""},
        {"version 3", words({3, 5}) + rec + rec + rec + rec},
        {"header only", words({4, 5})},
        {"three records", words({4, 5}) + rec + rec + rec},
        {"cut in a pair", words({4, 5}) + rec + rec + rec + words({2, 0, 0, 255})},
        {"one point", words({4, 5}) + words({1, 0, 0}) + rec + rec + rec},
        {"33 points", words({4, 5}) + words({33}) + std::string(33 * 4, '\0') + rec + rec + rec},
        {"equal x", words({4, 5}) + words({2, 0, 7, 255, 7}) + rec + rec + rec},
        {"huge count", words({4, 5}) + words({0xFFFF}) + rec},
    };
    for (const auto& [what, bytes] : files) {
        TMemoryStream m;
        m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        m.SetPosition(0);
        try {
            curve.LoadCurveFromStream(m);
            ADD_FAILURE() << "accepted: " << what;
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Unsupported file format") << what;
        }
        EXPECT_EQ(curve.WriteCurveToStr(), now) << what;
    }
    // Only the low byte of each word counts, and the record count is not checked.
    TMemoryStream m;
    const std::string high =
        words({0x0104, 1}) + words({0x0202, 0x0100, 0x0300, 0x01FF, 0x02FF}) + rec + rec + rec;
    m.WriteBuffer(high.data(), static_cast<int64_t>(high.size()));
    m.SetPosition(0);
    curve.LoadCurveFromStream(m);
    EXPECT_EQ(curve.WriteCurveToStr(), "0,0,255,255|0,0,255,255|0,0,255,255|0,0,255,255");

    // Out-of-range reads answer (0, 0) and 0.
    EXPECT_EQ(curve.GetCurvePoint(rsccRGB, 2), (TPoint{0, 0}));
    EXPECT_EQ(curve.GetCurvePoint(rsccRGB, -1), (TPoint{0, 0}));
    EXPECT_EQ(curve.GetCurvePoint(static_cast<TRSCurveChannel>(7), 0), (TPoint{0, 0}));
    EXPECT_EQ(curve.GetCurvePointCount(static_cast<TRSCurveChannel>(7)), 0);
}

TEST(ColorCurve, EditingRulesAndTheirReports) {
    int beeps = 0;
    SetMessageBeepHook([&](uint32_t Type) {
        EXPECT_EQ(Type, 3u);
        ++beeps;
    });
    TRSColorCurve curve;
    int changes = 0;
    curve.OnChange = [&](TObject*) { ++changes; };
    for (int i = 1; i <= 29; ++i)
        ASSERT_EQ(curve.AddCurvePoint(TPoint{i * 8, i * 8}), i);
    EXPECT_EQ(curve.AddCurvePoint(TPoint{248, 100}), 30) << "32 points";
    EXPECT_EQ(curve.AddCurvePoint(TPoint{250, 100}), -1) << "a 33rd is refused";
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(curve.AddCurvePoint(TPoint{80, 3}), 10) << "same x: replaced, count kept";
    EXPECT_EQ(curve.GetCurvePoint(rsccRGB, 10).Y, 3);
    EXPECT_EQ(curve.GetCurvePointCount(rsccRGB), 32);

    // Verbose: the message box through the dialog service.
    auto scripted = std::make_unique<TScriptedDialogs>();
    TScriptedDialogs* dialogs = scripted.get();
    auto previous = SetDialogs(std::move(scripted));
    curve.SetErrorAction(TRSErrorAction::rseaVerbose);
    dialogs->AnswerMessage(TModalResult::mrOk);
    curve.AddCurvePoint(TPoint{251, 1});
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].Message, "You cannot add more than 32 points");
    EXPECT_EQ(dialogs->Requests()[0].MsgType, TMsgDlgType::mtError);
    curve.ResetAllCurves();
    for (int idx : {0, 1, -1, 5}) {
        dialogs->AnswerMessage(TModalResult::mrOk);
        curve.DeleteCurvePoint(idx);
    }
    ASSERT_EQ(dialogs->Requests().size(), 5u);
    EXPECT_EQ(dialogs->Requests()[4].Message, "You cannot delete the first and last points.");
    SetDialogs(std::move(previous));
    SetMessageBeepHook(nullptr);
    curve.SetErrorAction(TRSErrorAction::rseaSilent);
    curve.AddCurvePoint(TPoint{100, 100});
    changes = 0;
    curve.DeleteCurvePoint(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(curve.GetCurvePointCount(rsccRGB), 2);
}

TEST(ColorCurve, MouseAddsMovesWithinNeighboursAndRemoves) {
    TRSColorCurve curve; // 272 x 272, margin 8: value v at pixel v + 9
    std::vector<std::pair<TRSCurveEditType, int32_t>> edits;
    curve.OnCurveEdit = [&](TObject*, TRSCurveEditType T, int32_t I) { edits.emplace_back(T, I); };
    const TShiftState left{TShiftStateItem::ssLeft};
    EXPECT_EQ(curve.ValueToX(0), 9);
    EXPECT_EQ(curve.ValueToX(255), 263);
    EXPECT_EQ(curve.XToValue(curve.ValueToX(100)), 100);
    EXPECT_EQ(curve.YToValue(curve.ValueToY(100)), 100);

    // A left press away from the points adds one.
    curve.MouseDown(TMouseButton::mbLeft, {}, curve.ValueToX(100), curve.ValueToY(150));
    curve.MouseUp(TMouseButton::mbLeft, {}, curve.ValueToX(100), curve.ValueToY(150));
    EXPECT_EQ(curve.GetCurvePointCount(rsccGreen), 2) << "other channels untouched";
    ASSERT_EQ(curve.GetCurvePointCount(rsccRGB), 3);
    EXPECT_EQ(curve.GetCurvePoint(rsccRGB, 1), (TPoint{100, 150}));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], std::make_pair(TRSCurveEditType::ctPointAdded, 1));

    // Dragging the first point to the right stops before the second's x.
    curve.MouseDown(TMouseButton::mbLeft, {}, curve.ValueToX(0), curve.ValueToY(0));
    for (int v : {50, 99, 100, 180})
        curve.MouseMove(left, curve.ValueToX(v), curve.ValueToY(20));
    curve.MouseUp(TMouseButton::mbLeft, left, curve.ValueToX(180), curve.ValueToY(20));
    EXPECT_EQ(curve.GetCurvePoint(rsccRGB, 0), (TPoint{99, 20}));
    EXPECT_EQ(curve.Lut(rsccRGB)[10], 20) << "the table follows at the release";

    // Adjustment alone: only y.
    curve.SetEditingOptions(TRSCurveEditingOptions{TRSCurveEditingOption::cePointAdjustment});
    curve.MouseDown(TMouseButton::mbLeft, {}, curve.ValueToX(100), curve.ValueToY(150));
    curve.MouseMove(left, curve.ValueToX(120), curve.ValueToY(170));
    curve.MouseUp(TMouseButton::mbLeft, left, curve.ValueToX(120), curve.ValueToY(170));
    EXPECT_EQ(curve.GetCurvePoint(rsccRGB, 1), (TPoint{100, 170}));

    // A right press on an inner point removes it, but only with removal allowed.
    curve.MouseDown(TMouseButton::mbRight, {}, curve.ValueToX(100), curve.ValueToY(170));
    EXPECT_EQ(curve.GetCurvePointCount(rsccRGB), 3);
    curve.SetEditingOptions(TRSCurveEditingOptions{TRSCurveEditingOption::cePointRemoval});
    edits.clear();
    curve.MouseDown(TMouseButton::mbRight, {}, curve.ValueToX(101), curve.ValueToY(168));
    EXPECT_EQ(curve.GetCurvePointCount(rsccRGB), 2);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0], std::make_pair(TRSCurveEditType::ctPointSelected, 1));
    EXPECT_EQ(edits[1], std::make_pair(TRSCurveEditType::ctPointRemoved, 1));

    // The cursor cross follows the mouse and goes when it leaves.
    TBitmap screen(272, 272);
    curve.MouseMove({}, 150, 150);
    curve.Paint(*screen.Canvas(), 272, 272);
    const uint8_t* p = screen.ScanLine(150) + 3 * 40;
    EXPECT_EQ(p[0], 0xC0) << "the cross in the sight colour";
    curve.MouseLeave();
    curve.Paint(*screen.Canvas(), 272, 272);
    p = screen.ScanLine(150) + 3 * 40;
    EXPECT_NE(p[0], 0xC0);
}

} // namespace rs::colorcurve_test

namespace rs::colorcurve_preview_test {

using enum TRSCurveChannel;

class ColorCurvePreview : public test::TToolViewTest {};

// The preview view shows the source fitted into its client area with the curves applied
// after every change; at full size with PreviewFullSize; the editor lets go of a view that
// is destroyed.
TEST_F(ColorCurvePreview, TheViewShowsTheSourceThroughTheCurves) {
    TRSBitmap source(400, 100, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 100; ++y) {
        auto* row = static_cast<uint8_t*>(source.GetScanLine(y));
        for (int32_t x = 0; x < 400; ++x) {
            row[3 * x] = static_cast<uint8_t>(x % 256);
            row[3 * x + 1] = static_cast<uint8_t>(y * 2);
            row[3 * x + 2] = 40;
        }
    }
    TRSColorCurve curve;
    curve.SetPreviewRastrumView(v.get());
    curve.AssignSource(source);
    TRSBitmap& shown = *v->RSBitmap();
    EXPECT_EQ(shown.Width(), v->ClientWidth());
    EXPECT_EQ(shown.Height(), v->ClientWidth() / 4) << "fitted, aspect ratio kept";
    const std::vector<uint8_t> plain = colorcurve_test::Pixels(shown);

    curve.ReadCurveFromStr("0,255,255,0"); // inverted master
    const std::vector<uint8_t> inverted = colorcurve_test::Pixels(shown);
    ASSERT_EQ(inverted.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(inverted[i], 255 - plain[i]) << i;
    EXPECT_EQ(source.Width(), 400) << "the source itself is untouched";

    curve.SetPreviewFullSize(true);
    EXPECT_EQ(v->RSBitmap()->Width(), 400);
    EXPECT_EQ(v->RSBitmap()->Height(), 100);

    // An editor that goes first leaves the view no handler into it.
    {
        TRSColorCurve other;
        other.SetPreviewRastrumView(v.get());
        other.AssignSource(source);
    }
    EXPECT_FALSE(v->OnResize);

    curve.SetPreviewRastrumView(v.get());
    v.reset();
    EXPECT_EQ(curve.PreviewRastrumView(), nullptr);
    curve.AddCurvePoint(TPoint{100, 100}); // no view to show it: nothing breaks
}

} // namespace rs::colorcurve_preview_test
