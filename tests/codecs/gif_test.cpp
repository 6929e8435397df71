// GIF: the fixtures decode as their references; an animation made by ImageMagick reads frame
// by frame as ImageMagick reads it and composes as its -coalesce does; hand-made files cover
// the reader's edge cases and faults; what we write reads back the same in Pillow and
// gifsicle; frames are inserted and removed with the counts right, through files that are
// replaced atomically; the composite cache follows the file on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classes.h"
#include "pcxtga_test_util.h"
#include "rastrumio.h"
#include "rsfileframes.h"
#include "rsgif.h"
#include "rsgiflzw.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

#include "../common/trickle_stream.h"
#include "input_memory_bound.h"
#include "required_tool.h"

namespace rs {
namespace gif_test {

using namespace rs::test;

// ---------------------------------------------------------------------------
// Helpers

// GIF bytes put together block by block.
class TGifBuilder {
  public:
    TGifBuilder& Header(int W, int H, const std::vector<TRGB>& Global, int Background = 0,
                        const char* Version = "GIF89a") {
        B.insert(B.end(), Version, Version + 6);
        Put16(W);
        Put16(H);
        int bits = 0;
        while (!Global.empty() && (2 << bits) < static_cast<int>(Global.size()))
            ++bits;
        B.push_back(static_cast<uint8_t>(Global.empty() ? 0 : 0x80 | bits << 4 | bits));
        B.push_back(static_cast<uint8_t>(Background));
        B.push_back(0);
        Table(Global, bits);
        return *this;
    }
    TGifBuilder& Control(int Disposal, bool Transparent = false, int TranspIndex = 0, int Delay = 0) {
        B.insert(B.end(), {0x21, 0xF9, 4});
        B.push_back(static_cast<uint8_t>(Disposal << 2 | (Transparent ? 1 : 0)));
        Put16(Delay);
        B.push_back(static_cast<uint8_t>(TranspIndex));
        B.push_back(0);
        return *this;
    }
    TGifBuilder& Comment(const std::vector<std::string>& SubBlocks) {
        B.insert(B.end(), {0x21, 0xFE});
        for (const std::string& s : SubBlocks) {
            B.push_back(static_cast<uint8_t>(s.size()));
            B.insert(B.end(), s.begin(), s.end());
        }
        B.push_back(0);
        return *this;
    }
    // A frame of W x H indices; a non-empty Local table goes with it.
    TGifBuilder& Frame(int X, int Y, int W, int H, const std::vector<uint8_t>& Indices,
                       const std::vector<TRGB>& Local = {}, int CodeBits = 0, bool Interlaced = false) {
        B.push_back(0x2C);
        Put16(X);
        Put16(Y);
        Put16(W);
        Put16(H);
        int bits = 0;
        while (!Local.empty() && (2 << bits) < static_cast<int>(Local.size()))
            ++bits;
        B.push_back(static_cast<uint8_t>((Local.empty() ? 0 : 0x80 | bits) | (Interlaced ? 0x40 : 0)));
        Table(Local, bits);
        TMemoryStream ms;
        std::vector<uint8_t> px = Indices;
        GIFLZWCompress(ms, H, W, Interlaced, px.data(), CodeBits > 0 ? CodeBits : std::max(bits + 1, 2));
        const auto* p = static_cast<const uint8_t*>(ms.Memory());
        B.insert(B.end(), p, p + ms.Size());
        return *this;
    }
    TGifBuilder& Raw(std::initializer_list<uint8_t> Bytes) {
        B.insert(B.end(), Bytes);
        return *this;
    }
    std::vector<uint8_t> End() {
        B.push_back(0x3B);
        return B;
    }
    std::vector<uint8_t> B;

  private:
    void Put16(int V) {
        B.push_back(static_cast<uint8_t>(V));
        B.push_back(static_cast<uint8_t>(V >> 8));
    }
    void Table(const std::vector<TRGB>& T, int Bits) {
        if (T.empty())
            return;
        for (int i = 0; i < (2 << Bits); ++i) {
            const TRGB c = i < static_cast<int>(T.size()) ? T[i] : TRGB{};
            B.insert(B.end(), {c.r, c.g, c.b});
        }
    }
};

constexpr TRGB kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0};

struct TGifRead {
    bool Aborted = false;
    int32_t Frames = -1;
    TRSBitmap Bitmap;
    TIOParams Params;
    std::unique_ptr<TRSMask> Mask;
};

void ReadGIFBytes(const std::vector<uint8_t>& Bytes, TGifRead& R, int32_t Index = 0,
                  bool ParamsOnly = false) {
    TMemoryStream s;
    LoadBytes(s, Bytes);
    TProgressRec prog;
    prog.Aborting = &R.Aborted;
    R.Params.SetGIF_ImageIndex(Index);
    ReadGIFStream(s, R.Bitmap, R.Frames, R.Params, prog, ParamsOnly, R.Mask, false);
}

std::vector<uint8_t> WriteGIFBytes(TRSBitmap& B, TIOParams& P, bool* Aborted = nullptr) {
    return WrittenBytes([&](TStream& S, TProgressRec& Prog) { WriteGIFStream(S, B, P, Prog); }, Aborted);
}

// Pixels where alpha is 0 carry no colour: both images compare as transparent black there.
std::vector<uint8_t> ClearTransparent(std::vector<uint8_t> V) {
    for (size_t i = 0; i + 3 < V.size(); i += 4)
        if (V[i + 3] == 0)
            V[i] = V[i + 1] = V[i + 2] = 0;
    return V;
}

// The first differing pixel of two RGBA8 images of width W, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, int W) {
    if (A.size() != B.size())
        return "sizes " + std::to_string(A.size()) + " and " + std::to_string(B.size());
    for (size_t i = 0; i < A.size(); i += 4)
        if (std::memcmp(&A[i], &B[i], 4) != 0) {
            std::ostringstream o;
            const size_t p = i / 4;
            o << "pixel (" << p % W << ", " << p / W << "): " << int(A[i]) << "," << int(A[i + 1]) << ","
              << int(A[i + 2]) << "," << int(A[i + 3]) << " vs " << int(B[i]) << "," << int(B[i + 1]) << ","
              << int(B[i + 2]) << "," << int(B[i + 3]);
            return o.str();
        }
    return "";
}

std::string FindPython() {
    for (const char* p : {"/usr/bin/python3", "python3"}) {
        const std::string t = FindTool(p);
        std::string out;
        if (!t.empty() && RunToolCapture({t, "-c", "import PIL"}, out) == 0)
            return t;
    }
    return "";
}

class GIFFiles : public CodecsStarted {};

// ---------------------------------------------------------------------------
// Fixtures

// Frame 0 of a fixture on its logical screen, as the reference tool shows it: the composed
// frame of an animation as it is; a single frame placed at its position on a transparent
// screen.
std::vector<uint8_t> ScreenOfFrame0(TRastrumIO& IO, int32_t& W, int32_t& H) {
    TRSBitmap& b = *IO.RSBitmap();
    TIOParams& p = IO.Params();
    std::vector<uint8_t> frame = RGBA8(b);
    if (p.ImageCount() >= 2)
        return W = b.Width(), H = b.Height(), frame;
    // A frame reaching beyond the screen enlarges it.
    W = std::max(p.GIF_WinWidth(), p.GIF_XPos() + b.Width());
    H = std::max(p.GIF_WinHeight(), p.GIF_YPos() + b.Height());
    std::vector<uint8_t> screen(static_cast<size_t>(W) * H * 4, 0);
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const int32_t sx = x + p.GIF_XPos(), sy = y + p.GIF_YPos();
            if (sx < W && sy < H)
                std::memcpy(&screen[(static_cast<size_t>(sy) * W + sx) * 4],
                            &frame[(static_cast<size_t>(y) * b.Width() + x) * 4], 4);
        }
    return screen;
}

// Fixtures on which the reference tools disagree (the manifest's last column "no"): what
// lies outside the first frame differs between them, so only the drawn pixels count.
std::set<std::string> ToolsDisagree() {
    std::set<std::string> r;
    std::ifstream in(CodecDataDir("gif") + "MANIFEST.tsv");
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 3 && line.compare(line.size() - 3, 3, "\tno") == 0)
            r.insert(line.substr(0, line.find('\t')));
    return r;
}

TEST_F(GIFFiles, EveryValidFixtureDecodesAsItsReferenceAndEveryBadOneFailsCleanly) {
    const std::string python = FindPython();
    const std::set<std::string> disagree = ToolsDisagree();
    EXPECT_EQ(disagree.size(), 3u);
    for (const TConformanceRow& row : ReadManifest("gif")) {
        SCOPED_TRACE(row.Path);
        const std::string file = CodecDataDir("gif") + row.Path;
        TRastrumIO io;
        const int32_t frames = io.LoadFromFileGIF(file);
        if (row.Expect != "valid") {
            // Bad files fail with the flag, or (a huge screen around a sound frame) load.
            if (frames <= 0 || io.Aborting()) {
                EXPECT_TRUE(io.Aborting());
            } else {
                EXPECT_EQ(row.Expect, "questionable");
            }
            continue;
        }
        ASSERT_GE(frames, 1);
        ASSERT_FALSE(io.Aborting());
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> ours = ScreenOfFrame0(io, w, h);
        EXPECT_EQ(w, row.Width);
        EXPECT_EQ(h, row.Height);
        if (HashToHex(THashAlgorithm::haSHA256, ours.data(), ours.size()) == row.Sha256)
            continue;
        // Transparent pixels carry no colour: compare them through the reference tool.
        if (python.empty()) {
            ADD_FAILURE() << "differs from its reference hash and Pillow is missing to compare it";
            continue;
        }
        const std::vector<uint8_t> ref = PillowRGBA(python, file);
        ASSERT_EQ(HashToHex(THashAlgorithm::haSHA256, ref.data(), ref.size()), row.Sha256);
        // Where nothing was drawn the reference shows either nothing or, for a file without
        // a transparent colour, the background colour.
        const TRGB bg = io.Params().GIF_Background();
        std::vector<uint8_t> ref2 = ref;
        for (size_t i = 0; i + 3 < ours.size() && ours.size() == ref.size(); i += 4)
            if (ours[i + 3] == 0 && (disagree.count(row.Path) || (ref[i] == bg.r && ref[i + 1] == bg.g &&
                                                                  ref[i + 2] == bg.b && ref[i + 3] == 255)))
                ref2[i + 3] = 0;
        const std::vector<uint8_t> a = ClearTransparent(ours), b = ClearTransparent(ref2);
        EXPECT_TRUE(a == b) << FirstDifference(a, b, w);
    }
}

// A valid animation whose first frame is a large flat colour coded with a deferred clear
// (the table full, the encoder goes on with 12-bit codes of its longest string): 4096 x 4096
// pixels from 8.8 KB of codes. Both frames compose on the screen as Pillow composes them;
// the canvas is bounded by the pixel budget and the frames' sizes, not by a guess of how
// far LZW may compress.
TEST_F(GIFFiles, DeferredClearAnimationComposesAsPillowComposesIt) {
    const std::string python = FindPython();
    ASSERT_FALSE(python.empty()) << "Pillow is missing";
    const std::string file = CodecDataDir("gif") + "deferred_clear_4096.gif";
    for (int32_t frame : {0, 1}) {
        SCOPED_TRACE(frame);
        TRastrumIO io;
        io.Params().SetGIF_ImageIndex(frame);
        ASSERT_EQ(io.LoadFromFileGIF(file), 2);
        ASSERT_FALSE(io.Aborting());
        ASSERT_EQ(io.RSBitmap()->Width(), 4096);
        const std::vector<uint8_t> ours = RGBA8(*io.RSBitmap());
        const std::vector<uint8_t> ref = PillowRGBA(python, file, frame);
        EXPECT_TRUE(ours == ref) << FirstDifference(ours, ref, 4096);
    }
}

TEST_F(GIFFiles, FrameCountsAndParametersOfFixtures) {
    struct {
        const char* Name;
        int32_t Frames;
        const char* Version;
        int32_t DelayOfFrame0;
    } cases[] = {
        {"im_gif87a.gif", 1, "GIF87a", 0},         {"im_anim_disposal.gif", 3, "GIF89a", 20},
        {"any-disposal.gif", 5, "GIF89a", -1},     {"gifplayer-muybridge.gif", -1, "GIF89a", -1},
        {"interlaced_anim.gif", -1, "GIF89a", -1},
    };
    const std::string identify = FindTool("identify");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = CodecDataDir("gif") + c.Name;
        int32_t expectFrames = c.Frames;
        if (expectFrames < 0) {
            if (identify.empty())
                continue;
            std::string out;
            ASSERT_EQ(RunToolCapture({identify, "-format", "x", file}, out), 0);
            expectFrames = static_cast<int32_t>(out.size());
        }
        EXPECT_EQ(GetGIFFileFrameCount(file), expectFrames);
        EXPECT_EQ(GetFileFrameCount(file), expectFrames);
        TGifRead r;
        ReadGIFBytes(ReadBytes(file), r, 0, true);
        EXPECT_FALSE(r.Aborted);
        EXPECT_EQ(r.Frames, expectFrames);
        EXPECT_EQ(r.Params.ImageCount(), expectFrames);
        EXPECT_TRUE(r.Bitmap.IsEmpty()); // parameters only
        EXPECT_EQ(r.Params.GIF_Version(), c.Version);
        if (c.DelayOfFrame0 >= 0) {
            EXPECT_EQ(r.Params.GIF_DelayTime(), c.DelayOfFrame0);
        }
    }
}

// ---------------------------------------------------------------------------
// An animation made by ImageMagick at test time

class GIFImageMagick : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        fConvert = FindTool("convert");
        fIdentify = FindTool("identify");
        RS_REQUIRE_TOOLS("convert", "identify");
        // Four frames: sizes, positions, delays and disposal rules all differ, each frame
        // has colours of its own (local tables), one has a transparent colour.
        const std::string f = fDir.Folder();
        ASSERT_EQ(RunTool({fConvert, "-size", "40x30", "gradient:red-blue", f + "a.png"}), 0);
        ASSERT_EQ(RunTool({fConvert, "-size", "16x12", "xc:yellow", "-fill", "green", "-draw",
                           "rectangle 3,3 9,8", f + "b.png"}),
                  0);
        ASSERT_EQ(RunTool({fConvert, "-size", "20x10", "xc:none", "-fill", "magenta", "-draw",
                           "rectangle 2,2 14,7", f + "c.png"}),
                  0);
        ASSERT_EQ(RunTool({fConvert, "-size", "12x20", "gradient:white-black", f + "d.png"}), 0);
        fAnim = f + "anim.gif";
        ASSERT_EQ(RunTool({fConvert,    "-delay",    "10",          "-dispose",   "none",      "-page",
                           "40x30+0+0", f + "a.png", "-delay",      "25",         "-dispose",  "background",
                           "-page",     "40x30+5+4", f + "b.png",   "-delay",     "7",         "-dispose",
                           "previous",  "-page",     "40x30+18+15", f + "c.png",  "-delay",    "40",
                           "-dispose",  "none",      "-page",       "40x30+25+3", f + "d.png", fAnim}),
                  0);
    }
    TempDir fDir;
    std::string fConvert, fIdentify, fAnim;
};

TRSGIFAction ActionOfName(const std::string& S) {
    if (S == "Background")
        return TRSGIFAction::ioGIF_DrawBackground;
    if (S == "Previous")
        return TRSGIFAction::ioGIF_RestorePrev;
    if (S == "None")
        return TRSGIFAction::ioGIF_DontRemove;
    return TRSGIFAction::ioGIF_None; // Undefined
}

TEST_F(GIFImageMagick, RawFramesAndTheirFieldsAreImageMagicksFrames) {
    std::string info;
    ASSERT_EQ(RunToolCapture({fIdentify, "-format", "%T %D %X %Y %w %h\n", fAnim}, info), 0);
    std::istringstream lines(info);
    std::string line;
    int32_t i = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE("frame " + std::to_string(i));
        std::istringstream f(line);
        int32_t delay = 0, w = 0, h = 0;
        std::string dispose, xs, ys;
        f >> delay >> dispose >> xs >> ys >> w >> h;
        TRastrumIO io;
        io.Params().SetGIF_RAWLoad(true);
        io.Params().SetGIF_ImageIndex(i);
        EXPECT_EQ(io.LoadFromFileGIF(fAnim), 4);
        ASSERT_FALSE(io.Aborting());
        const TIOParams& p = io.Params();
        EXPECT_EQ(p.GIF_DelayTime(), delay);
        EXPECT_EQ(p.GIF_Action(), ActionOfName(dispose));
        EXPECT_EQ(p.GIF_XPos(), std::stoi(xs));
        EXPECT_EQ(p.GIF_YPos(), std::stoi(ys));
        ASSERT_EQ(io.RSBitmap()->Width(), w);
        ASSERT_EQ(io.RSBitmap()->Height(), h);
        std::string raw;
        ASSERT_EQ(
            RunToolCapture(
                {fConvert, fAnim + "[" + std::to_string(i) + "]", "+repage", "-depth", "8", "rgba:-"}, raw),
            0);
        const std::vector<uint8_t> ref = ClearTransparent(std::vector<uint8_t>(raw.begin(), raw.end()));
        const std::vector<uint8_t> ours = ClearTransparent(RGBA8(*io.RSBitmap()));
        EXPECT_TRUE(ours == ref) << FirstDifference(ours, ref, w);
        ++i;
    }
    EXPECT_EQ(i, 4);
}

TEST_F(GIFImageMagick, CompositionByDisposalEqualsCoalesceWithAndWithoutTheCache) {
    const std::string coalesced = fDir.File("coalesced.rgba");
    ASSERT_EQ(RunTool({fConvert, fAnim, "-coalesce", "-depth", "8", "rgba:" + coalesced}), 0);
    const std::vector<uint8_t> all = ReadBytes(coalesced);
    const size_t frameBytes = 40 * 30 * 4;
    ASSERT_EQ(all.size(), 4 * frameBytes);
    for (TRSGIFFrameCaching caching : {TRSGIFFrameCaching::rsfcNever, TRSGIFFrameCaching::rsfcAlways}) {
        TRastrumIO io; // one component: with the cache each step goes on from the last
        io.SetGIFFrameCaching(caching);
        for (int32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i) +
                         (caching == TRSGIFFrameCaching::rsfcAlways ? " cached" : ""));
            io.Params().SetGIF_ImageIndex(i);
            EXPECT_EQ(io.LoadFromFileGIF(fAnim), 4);
            ASSERT_FALSE(io.Aborting());
            ASSERT_EQ(io.RSBitmap()->Width(), 40);
            ASSERT_EQ(io.RSBitmap()->Height(), 30);
            EXPECT_EQ(io.Params().GIF_ImageIndex(), i);
            EXPECT_EQ(io.Params().GIF_Action(), TRSGIFAction::ioGIF_DrawBackground);
            EXPECT_EQ(io.Params().GIF_XPos(), 0);
            const std::vector<uint8_t> ref = ClearTransparent(
                std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(i * frameBytes),
                                     all.begin() + static_cast<std::ptrdiff_t>((i + 1) * frameBytes)));
            const std::vector<uint8_t> ours = ClearTransparent(RGBA8(*io.RSBitmap()));
            EXPECT_TRUE(ours == ref) << FirstDifference(ours, ref, 40);
        }
    }
}

// ---------------------------------------------------------------------------
// The reader on hand-made files

TEST(GIFRead, PixelFormatFollowsTheColourTable) {
    const std::vector<uint8_t> px = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1};
    struct {
        std::vector<TRGB> Table;
        bool Native;
        TRSPixelFormat Format;
    } cases[] = {
        {{kBlack, kWhite}, false, TRSPixelFormat::rs1g},
        {{kBlack, kWhite}, true, TRSPixelFormat::rs1g},
        {{kWhite, kBlack}, false, TRSPixelFormat::rs24RGB},
        {{kWhite, kBlack}, true, TRSPixelFormat::rs8p},
        {{kRed, kGreen, kBlue, kWhite}, false, TRSPixelFormat::rs24RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Format));
        // 9 pixels wide: the ninth pixel of a bilevel row is kept.
        const std::vector<uint8_t> gif = TGifBuilder().Header(9, 2, c.Table).Frame(0, 0, 9, 2, px).End();
        TGifRead r;
        r.Params.SetNativePixelFormat(c.Native);
        ReadGIFBytes(gif, r);
        ASSERT_FALSE(r.Aborted);
        ASSERT_EQ(r.Bitmap.PixelFormat(), c.Format);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 9; ++x)
                EXPECT_EQ(r.Bitmap.GetPixels(x, y), c.Table[px[y * 9 + x]]) << x << "," << y;
        EXPECT_EQ(r.Params.BitsPerSample(), c.Table.size() == 2 ? 1 : 2);
        EXPECT_EQ(r.Params.ColorMapCount(), static_cast<int32_t>(c.Table.size()));
        EXPECT_EQ(r.Params.SamplesPerPixel(), 1);
    }
}

TEST(GIFRead, ControlExtensionsCommentsAndCounts) {
    const std::vector<TRGB> global = {kBlack, kWhite, kRed, kGreen};
    const std::vector<TRGB> local = {kBlue, kGreen};
    const std::vector<uint8_t> px4(4, 1);
    const std::vector<uint8_t> gif = TGifBuilder()
                                         .Header(10, 8, global, 2)
                                         .Comment({"first", "second"})
                                         .Frame(0, 0, 2, 2, px4) // no control extension
                                         .Control(3, true, 0, 150)
                                         .Comment({std::string("third\0ignored", 13)})
                                         .Frame(6, 5, 2, 2, std::vector<uint8_t>{0, 1, 1, 1}, local, 0, true)
                                         .Comment({""})
                                         .Control(1, true, 3, 7) // index 3 is used by no pixel
                                         .Frame(8, 7, 4, 4, std::vector<uint8_t>(16, 2))
                                         .End();
    struct {
        int32_t Index;
        int32_t Delay;
        TRSGIFAction Action;
        bool Transparent;
        int32_t X, Y;
        bool Interlaced;
        bool Mask;
        TRGB TranspColor;
    } cases[] = {
        {0, 0, TRSGIFAction::ioGIF_None, false, 0, 0, false, false, kBlack},
        {1, 150, TRSGIFAction::ioGIF_RestorePrev, true, 6, 5, true, true, kBlue},
        // A frame beyond the screen is read at its own size and place.
        {2, 7, TRSGIFAction::ioGIF_DontRemove, true, 8, 7, false, false, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        TGifRead r;
        ReadGIFBytes(gif, r, c.Index);
        ASSERT_FALSE(r.Aborted);
        const TIOParams& p = r.Params;
        EXPECT_EQ(r.Frames, 3);
        EXPECT_EQ(p.ImageCount(), 3);
        EXPECT_EQ(p.GIF_DelayTime(), c.Delay);
        EXPECT_EQ(p.GIF_Action(), c.Action);
        EXPECT_EQ(p.GIF_FlagTranspColor(), c.Transparent);
        EXPECT_EQ(p.GIF_TranspColor(), c.TranspColor);
        EXPECT_EQ(p.GIF_XPos(), c.X);
        EXPECT_EQ(p.GIF_YPos(), c.Y);
        EXPECT_EQ(p.GIF_Interlaced(), c.Interlaced);
        EXPECT_EQ(p.GIF_WinWidth(), 10);
        EXPECT_EQ(p.GIF_WinHeight(), 8);
        EXPECT_EQ(p.GIF_Background(), kRed);
        EXPECT_EQ(p.GIF_Version(), "GIF89a");
        EXPECT_EQ(r.Mask != nullptr, c.Mask);
        // Comments of every frame, one line per sub-block up to its first zero byte.
        ASSERT_EQ(p.GIF_Comments()->Count(), 3);
        EXPECT_EQ(p.GIF_Comments()->Strings(0), "first");
        EXPECT_EQ(p.GIF_Comments()->Strings(1), "second");
        EXPECT_EQ(p.GIF_Comments()->Strings(2), "third");
    }
    TGifRead r;
    ReadGIFBytes(gif, r, 1);
    ASSERT_TRUE(r.Mask);
    EXPECT_EQ(r.Mask->GetPixel(0, 0), 0);
    EXPECT_EQ(r.Mask->GetPixel(1, 0), 255);
    EXPECT_EQ(r.Bitmap.GetPixels(1, 1), kGreen);

    // An index beyond the last frame loads nothing and still counts.
    TGifRead beyond;
    ASSERT_TRUE(beyond.Bitmap.Allocate(3, 3, TRSPixelFormat::rs24RGB));
    ReadGIFBytes(gif, beyond, 5);
    EXPECT_FALSE(beyond.Aborted);
    EXPECT_EQ(beyond.Frames, 3);
    EXPECT_EQ(beyond.Bitmap.Width(), 3);
}

TEST(GIFRead, BadDataSetsTheAbortFlagAndLeavesTheBitmap) {
    const std::vector<TRGB> bw = {kBlack, kWhite};
    const std::vector<uint8_t> good =
        TGifBuilder().Header(4, 4, bw).Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 1)).End();
    auto withByte = [&](size_t Pos, uint8_t V) {
        std::vector<uint8_t> v = good;
        v[Pos] = V;
        return v;
    };
    // The minimum code size sits after header (13), table (6) and descriptor (10).
    const size_t minCode = 13 + 6 + 10;
    std::vector<uint8_t> huge =
        TGifBuilder().Header(100, 100, bw).Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}).End();
    huge.insert(huge.end() - 1, {8, 2, 0x00, 0x01, 0});
    struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int32_t Frames;
    } cases[] = {
        {"no signature", withByte(0, 'X'), 0},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 13 + 6), 0},
        {"minimum code size 13", withByte(minCode, 13), 1},
        {"65535 x 65535 frame from 5 bytes", huge, 1},
        {"cut inside the table", std::vector<uint8_t>(good.begin(), good.begin() + 15), 0},
        {"frame without data", std::vector<uint8_t>(good.begin(), good.begin() + minCode), 1},
    };
    // The check that makes no pixels refuses what the decode refuses, with the same count,
    // and the count that walks the blocks is the editor's.
    const auto checked = [](const std::vector<uint8_t>& Bytes, int32_t& Frames) {
        TMemoryStream s;
        LoadBytes(s, Bytes);
        bool aborted = false;
        TProgressRec prog;
        prog.Aborting = &aborted;
        TIOParams p;
        const bool ok = CheckGIFStreamFrame(s, Frames, p, prog);
        EXPECT_EQ(aborted, !ok);
        return ok;
    };
    const auto counts = [](const std::vector<uint8_t>& Bytes) {
        TMemoryStream s;
        LoadBytes(s, Bytes);
        const int32_t walked = CountGIFFrames(s);
        EXPECT_EQ(s.Position(), 0);
        EXPECT_EQ(walked, RemoveGIFFrameStream(s, -1, false));
        return walked;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGifRead r;
        ASSERT_TRUE(r.Bitmap.Allocate(2, 3, TRSPixelFormat::rs8g));
        ReadGIFBytes(c.Bytes, r);
        EXPECT_TRUE(r.Aborted);
        EXPECT_EQ(r.Frames, c.Frames);
        EXPECT_EQ(r.Bitmap.Width(), 2);
        EXPECT_EQ(r.Bitmap.PixelFormat(), TRSPixelFormat::rs8g);
        int32_t frames = -1;
        EXPECT_FALSE(checked(c.Bytes, frames));
        EXPECT_EQ(frames, c.Frames);
        counts(c.Bytes);
    }
    // Data cut inside the frame keep what was decoded, with the flag.
    TGifRead cut;
    const std::vector<uint8_t> cutBytes(good.begin(), good.end() - 3);
    ReadGIFBytes(cutBytes, cut);
    EXPECT_TRUE(cut.Aborted);
    EXPECT_EQ(cut.Bitmap.Width(), 4);
    EXPECT_EQ(cut.Frames, 1);
    int32_t cutFrames = -1;
    EXPECT_FALSE(checked(cutBytes, cutFrames));
    EXPECT_EQ(cutFrames, 1);
    EXPECT_EQ(counts(cutBytes), 1);
    int32_t goodFrames = -1;
    EXPECT_TRUE(checked(good, goodFrames));
    EXPECT_EQ(goodFrames, 1);
    EXPECT_EQ(counts(good), 1);
    // Three frames, then stray bytes, a cut extension and no trailer.
    std::vector<uint8_t> three = TGifBuilder()
                                     .Header(4, 4, bw)
                                     .Control(0)
                                     .Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 1))
                                     .Comment({"note"})
                                     .Frame(1, 1, 2, 2, std::vector<uint8_t>(4, 0))
                                     .Raw({0x00, 0x07})
                                     .Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 0))
                                     .Raw({0x21, 0xFE, 5, 'a'})
                                     .B;
    EXPECT_EQ(counts(three), 3);
    three.resize(three.size() - 8); // now inside the last frame's data
    EXPECT_EQ(counts(three), 3);
    // Minimum code size 1 (Clear 2, End 3, codes from 2 bits, 3 bits once code 4 is
    // defined): Clear, 0, 1, 4 (= 0 1), End, least significant bit first.
    std::vector<uint8_t> one =
        TGifBuilder().Header(4, 1, {kRed, kBlue}).Raw({0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0}).B;
    one.insert(one.end(), {1, 2, 0x12, 0x07, 0, 0x3B});
    TGifRead r1;
    ReadGIFBytes(one, r1);
    ASSERT_FALSE(r1.Aborted);
    EXPECT_EQ(r1.Bitmap.GetPixels(0, 0), kRed);
    EXPECT_EQ(r1.Bitmap.GetPixels(1, 0), kBlue);
    EXPECT_EQ(r1.Bitmap.GetPixels(2, 0), kRed);
    EXPECT_EQ(r1.Bitmap.GetPixels(3, 0), kBlue);
}

// Codes of minimum size 2 packed least significant bit first, in sub-blocks: Clear, then
// Count codes of index 0 (one pixel each; the table grows with every code, the width with
// it, up to 12 bits).
std::vector<uint8_t> LiteralCodes(int Count) {
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int bits = 0, width = 3, next = 6;
    auto put = [&](uint32_t Code) {
        acc |= Code << bits;
        for (bits += width; bits >= 8; bits -= 8, acc >>= 8)
            data.push_back(static_cast<uint8_t>(acc));
    };
    put(4);
    for (int i = 0; i < Count; ++i) {
        put(0);
        if (i > 0 && next < 4096 && ++next == (1 << width) && width < 12)
            ++width;
    }
    if (bits > 0)
        data.push_back(static_cast<uint8_t>(acc));
    std::vector<uint8_t> blocks = {2}; // the minimum code size
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        blocks.push_back(static_cast<uint8_t>(n));
        blocks.insert(blocks.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                      data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    blocks.push_back(0);
    return blocks;
}

// A frame whose codes give only part of it is kept (what was decoded)
// while its bitmap costs no more than such data may make a reader commit: an 8192 x 8192
// frame of 100 KB of codes that give 67,000 pixels (enough bytes for the coding's ratio, far
// too few pixels) is refused before anything is made; a small frame of too few codes is kept.
TEST(GIFRead, FramesTheirCodesFillOnlyInPartCostNoMoreThanTheirData) {
    const std::vector<TRGB> four = {kBlack, kWhite, kRed, kBlue};
    auto frameOf = [&](int W, int H, int Codes) {
        std::vector<uint8_t> f = TGifBuilder().Header(W, H, four).B;
        f.insert(f.end(), {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(W), static_cast<uint8_t>(W >> 8),
                           static_cast<uint8_t>(H), static_cast<uint8_t>(H >> 8), 0});
        const std::vector<uint8_t> codes = LiteralCodes(Codes);
        f.insert(f.end(), codes.begin(), codes.end());
        f.push_back(0x3B);
        return f;
    };
    TGifRead large;
    ASSERT_TRUE(large.Bitmap.Allocate(2, 3, TRSPixelFormat::rs8g));
    ReadGIFBytes(frameOf(8192, 8192, 67000), large);
    EXPECT_TRUE(large.Aborted);
    EXPECT_EQ(large.Bitmap.Width(), 2);
    EXPECT_EQ(large.Bitmap.PixelFormat(), TRSPixelFormat::rs8g);

    TGifRead small;
    ReadGIFBytes(frameOf(300, 200, 20000), small);
    ASSERT_EQ(small.Bitmap.Width(), 300);
    EXPECT_EQ(small.Bitmap.GetPixels(0, 0), kBlack);
    // The walk without writing counts what the decoder places.
    const std::vector<uint8_t> blocks = LiteralCodes(20000);
    std::vector<uint8_t> codes;
    for (size_t i = 1; i < blocks.size() && blocks[i] != 0; i += 1 + blocks[i])
        codes.insert(codes.end(), blocks.begin() + static_cast<std::ptrdiff_t>(i + 1),
                     blocks.begin() + static_cast<std::ptrdiff_t>(i + 1 + blocks[i]));
    EXPECT_EQ(GIFLZWDecodedPixels(codes.data(), codes.size(), 2, 300 * 200), 20000);
    EXPECT_EQ(GIFLZWDecodedPixels(codes.data(), codes.size(), 2, 1000), 1000);
}

TEST(GIFRead, IndicesBeyondTheTableAndFramesWithoutTables) {
    // Code size 8 over a 2-entry table: index 200 has no colour and shows black; no table
    // at all gives black entries.
    const std::vector<uint8_t> px = {0, 1, 200, 1};
    struct {
        std::vector<TRGB> Global;
        std::vector<TRGB> Expect;
    } cases[] = {
        {{kRed, kGreen}, {kRed, kGreen, kBlack, kGreen}},
        {{}, {kBlack, kBlack, kBlack, kBlack}},
    };
    for (const auto& c : cases) {
        TGifRead r;
        ReadGIFBytes(TGifBuilder().Header(2, 2, c.Global).Frame(0, 0, 2, 2, px, {}, 8).End(), r);
        ASSERT_FALSE(r.Aborted);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(r.Bitmap.GetPixels(i % 2, i / 2), c.Expect[i]) << i;
    }
}

TEST(GIFRead, ProgressAndPipes) {
    const std::vector<uint8_t> gif = TGifBuilder()
                                         .Header(5, 3, {kRed, kGreen, kBlue, kWhite})
                                         .Frame(0, 0, 5, 3, std::vector<uint8_t>(15, 1))
                                         .Frame(0, 0, 5, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2})
                                         .End();
    // The percentages reported, and a handler that stops the read.
    for (bool stop : {false, true}) {
        std::vector<int32_t> seen;
        bool aborted = false;
        TProgressRec prog;
        prog.Aborting = &aborted;
        prog.OnProgress = [&](TObject*, int32_t Percent) {
            seen.push_back(Percent);
            if (stop && Percent == 30)
                aborted = true;
        };
        TMemoryStream s;
        LoadBytes(s, gif);
        TRSBitmap b;
        TIOParams p;
        p.SetGIF_ImageIndex(1);
        int32_t frames = 0;
        std::unique_ptr<TRSMask> mask;
        ReadGIFStream(s, b, frames, p, prog, false, mask, false);
        EXPECT_EQ(seen, stop ? (std::vector<int32_t>{0, 30}) : (std::vector<int32_t>{0, 30, 70, 100}));
        EXPECT_EQ(b.IsEmpty(), stop);
    }
    // A stream that cannot tell its size or go back reads the same, and is left after the
    // trailer.
    std::vector<uint8_t> withTail = gif;
    withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
    PipeStream pipe(withTail, 7, true, true);
    TRSBitmap b;
    TIOParams p;
    p.SetGIF_ImageIndex(1);
    int32_t frames = 0;
    std::unique_ptr<TRSMask> mask;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    ReadGIFStream(pipe, b, frames, p, prog, false, mask, false);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(b.GetPixels(2, 0), kBlue);
    EXPECT_EQ(pipe.Position(), static_cast<int64_t>(gif.size()));
    TGifRead fromMemory;
    ReadGIFBytes(gif, fromMemory, 1);
    EXPECT_EQ(RGBA8(b), RGBA8(fromMemory.Bitmap));
}

// ---------------------------------------------------------------------------
// The writer

TEST(GIFWrite, AlphaTakesTheLastTableEntry) {
    // More opaque colours than the table holds: quantised, the last entry transparent.
    TRSBitmap b;
    FillRGB(b, 40, 16, [](int32_t x, int32_t y) {
        return TRGB{static_cast<uint8_t>(x * 12), static_cast<uint8_t>(y * 15),
                    static_cast<uint8_t>(x * y + y)};
    });
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 40; ++x)
            b.SetAlpha(x, y, x < 5 ? 0 : (x < 7 ? 128 : 255));
    TIOParams p;
    p.SetBitsPerSample(12);
    bool aborted = false;
    const std::vector<uint8_t> gif = WriteGIFBytes(b, p, &aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(p.BitsPerSample(), 8); // written back
    EXPECT_TRUE(p.GIF_FlagTranspColor());
    ASSERT_GT(gif.size(), 13u + 768u);
    EXPECT_EQ(gif[10], 0xF7); // a table of 256 entries
    // The control extension follows the table; its transparent index is 255.
    const size_t gce = 13 + 768;
    EXPECT_EQ(gif[gce], 0x21);
    EXPECT_EQ(gif[gce + 1], 0xF9);
    EXPECT_EQ(gif[gce + 3] & 1, 1);
    EXPECT_EQ(gif[gce + 6], 255);
    // An empty comment list still writes its extension before the trailer.
    EXPECT_EQ(std::vector<uint8_t>(gif.end() - 4, gif.end()), (std::vector<uint8_t>{0x21, 0xFE, 0, 0x3B}));
    TGifRead r;
    r.Params.SetNativePixelFormat(true);
    ReadGIFBytes(gif, r);
    ASSERT_FALSE(r.Aborted);
    ASSERT_TRUE(r.Mask);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool transparent = x < 7;
            EXPECT_EQ(r.Mask->GetPixel(x, y), transparent ? 0 : 255) << x << "," << y;
            if (transparent) {
                EXPECT_EQ(r.Bitmap.GetPixels_rs8(x, y), 255);
            } else {
                EXPECT_LT(r.Bitmap.GetPixels_rs8(x, y), 255);
            }
        }
}

TEST(GIFWrite, FewColoursKeepThemExactly) {
    // Two colours at one bit stay those colours; with transparent pixels they take a third
    // entry at two bits.
    TRSBitmap b;
    FillRGB(b, 11, 3, [](int32_t x, int32_t) { return x % 3 == 0 ? kRed : TRGB{200, 255, 255}; });
    TIOParams p;
    p.SetBitsPerSample(1);
    std::vector<uint8_t> gif = WriteGIFBytes(b, p);
    EXPECT_EQ(gif[10] & 7, 0) << "a table of two entries";
    TGifRead r;
    ReadGIFBytes(gif, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(RGBA8(r.Bitmap), RGBA8(b));
    b.SetAlpha(4, 1, 0);
    gif = WriteGIFBytes(b, p);
    EXPECT_EQ(gif[10] & 7, 1) << "a table of four entries";
    TGifRead t;
    ReadGIFBytes(gif, t);
    ASSERT_FALSE(t.Aborted);
    ASSERT_TRUE(t.Mask);
    EXPECT_EQ(t.Mask->GetPixel(4, 1), 0);
    EXPECT_EQ(t.Mask->GetPixel(3, 1), 255);
    EXPECT_EQ(t.Bitmap.GetPixels(3, 1), kRed);
    // More colours than one bit holds become black and white, the darker colour black.
    TRSBitmap three;
    FillRGB(three, 11, 3, [](int32_t x, int32_t) {
        return x % 3 == 0 ? kRed : x % 3 == 1 ? kWhite : kBlack;
    });
    TIOParams q;
    q.SetBitsPerSample(1);
    TGifRead u;
    ReadGIFBytes(WriteGIFBytes(three, q), u);
    ASSERT_FALSE(u.Aborted);
    EXPECT_EQ(u.Bitmap.PixelFormat(), TRSPixelFormat::rs1g);
}

TEST(GIFWrite, ParametersCommentsAndFaults) {
    TRSBitmap b;
    FillRGB(b, 7, 5, [](int32_t x, int32_t y) { return (x + y) % 2 ? kGreen : kBlue; });
    TIOParams p;
    p.SetBitsPerSample(4);
    p.SetGIF_Action(TRSGIFAction::ioGIF_RestorePrev);
    p.SetGIF_DelayTime(33);
    p.SetGIF_XPos(3);
    p.SetGIF_YPos(2);
    p.SetGIF_Interlaced(true);
    p.SetGIF_TranspColor(kGreen);
    p.SetGIF_FlagTranspColor(true);
    p.SetGIF_Background(kBlue);
    p.SetGIF_Version("GIF8");
    p.GIF_Comments()->Add("caf\xC3\xA9");
    p.GIF_Comments()->Add(std::string(300, 'x'));
    const std::vector<uint8_t> gif = WriteGIFBytes(b, p);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a"); // short version padded
    TGifRead r;
    ReadGIFBytes(gif, r);
    ASSERT_FALSE(r.Aborted);
    const TIOParams& q = r.Params;
    EXPECT_EQ(q.GIF_Action(), TRSGIFAction::ioGIF_RestorePrev);
    EXPECT_EQ(q.GIF_DelayTime(), 33);
    EXPECT_EQ(q.GIF_XPos(), 3);
    EXPECT_EQ(q.GIF_YPos(), 2);
    EXPECT_TRUE(q.GIF_Interlaced());
    EXPECT_EQ(q.GIF_TranspColor(), kGreen);
    EXPECT_EQ(q.GIF_Background(), kBlue);
    ASSERT_TRUE(r.Mask);
    EXPECT_EQ(r.Mask->GetPixel(1, 0), 0);
    EXPECT_EQ(r.Mask->GetPixel(0, 0), 255);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 4), kBlue);
    // A line longer than a sub-block goes on in the next one.
    ASSERT_EQ(q.GIF_Comments()->Count(), 3);
    EXPECT_EQ(q.GIF_Comments()->Strings(0), "caf\xC3\xA9");
    EXPECT_EQ(q.GIF_Comments()->Strings(1) + q.GIF_Comments()->Strings(2), std::string(300, 'x'));

    // What cannot be written sets the flag: too wide, empty, a stream that takes nothing.
    TRSBitmap wide;
    ASSERT_TRUE(wide.Allocate(70000, 1, TRSPixelFormat::rs8g));
    TRSBitmap empty;
    for (TRSBitmap* bad : {&wide, &empty}) {
        bool aborted = false;
        TIOParams q2;
        EXPECT_TRUE(WriteGIFBytes(*bad, q2, &aborted).empty());
        EXPECT_TRUE(aborted);
    }
    TRSMemStream readOnly(gif.data(), static_cast<int64_t>(gif.size()));
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    TIOParams q3;
    WriteGIFStream(readOnly, b, q3, prog);
    EXPECT_TRUE(aborted);
}

TEST_F(GIFFiles, PaletteSourcesRoundTripExactlyThroughPillowAndGifsicleParsesThem) {
    const std::string python = FindPython();
    RS_REQUIRE_PYTHON("PIL");
    TempDir dir;
    struct {
        const char* Name;
        int32_t Bits;
        std::function<void(TRSBitmap&)> Make;
    } cases[] = {
        {"256 colours", 8,
         [](TRSBitmap& b) {
             FillRGB(b, 64, 40, [](int32_t x, int32_t y) {
                 const int32_t i = (x + y * 64) % 256;
                 return TRGB{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                             static_cast<uint8_t>(i)};
             });
         }},
        {"16 colours in 4 bits", 4,
         [](TRSBitmap& b) {
             FillRGB(b, 33, 17, [](int32_t x, int32_t y) {
                 return TRGB{static_cast<uint8_t>((x % 4) * 80), static_cast<uint8_t>((y % 4) * 60), 9};
             });
         }},
        {"grey ramp", 8,
         [](TRSBitmap& b) {
             ASSERT_TRUE(b.Allocate(256, 3, TRSPixelFormat::rs8g));
             for (int32_t y = 0; y < 3; ++y)
                 for (int32_t x = 0; x < 256; ++x)
                     static_cast<uint8_t*>(b.GetScanLine(y))[x] = static_cast<uint8_t>(x);
         }},
        {"palette image", 8,
         [](TRSBitmap& b) {
             ASSERT_TRUE(b.Allocate(30, 30, TRSPixelFormat::rs8p));
             for (int32_t i = 0; i < 256; ++i)
                 b.SetPalette(i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3),
                                      static_cast<uint8_t>(i * 5)});
             for (int32_t y = 0; y < 30; ++y)
                 for (int32_t x = 0; x < 30; ++x)
                     static_cast<uint8_t*>(b.GetScanLine(y))[x] = static_cast<uint8_t>((x * 30 + y) % 256);
         }},
        {"bilevel", 1,
         [](TRSBitmap& b) {
             ASSERT_TRUE(b.Allocate(13, 9, TRSPixelFormat::rs1g));
             for (int32_t y = 0; y < 9; ++y)
                 for (int32_t x = 0; x < 13; ++x)
                     b.SetPixels(x, y, (x * y) % 3 ? kWhite : kBlack);
         }},
    };
    const std::string gifsicle = FindTool("gifsicle");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSBitmap b;
        c.Make(b);
        const std::vector<uint8_t> want = RGBA8(b);
        for (bool interlaced : {false, true}) {
            TRastrumIO io(nullptr);
            io.SetAttachedRSBitmap(&b);
            io.Params().SetBitsPerSample(c.Bits);
            io.Params().SetGIF_Interlaced(interlaced);
            const std::string file = dir.File("out.gif");
            io.SaveToFile(file, 2);
            ASSERT_FALSE(io.Aborting());
            EXPECT_EQ(RGBA8(b), want); // the caller's image is untouched
            const std::vector<uint8_t> theirs = PillowRGBA(python, file);
            EXPECT_TRUE(theirs == want) << FirstDifference(theirs, want, b.Width());
            // And ours reads it back the same.
            TRastrumIO back;
            ASSERT_TRUE(back.LoadFromFile(file, 2));
            EXPECT_TRUE(RGBA8(*back.RSBitmap()) == want);
            if (!gifsicle.empty()) {
                std::string info;
                ASSERT_EQ(RunToolCapture({gifsicle, "--info", file}, info), 0);
                EXPECT_NE(info.find("1 image"), std::string::npos) << info;
                EXPECT_NE(info.find("global color table [" + std::to_string(1 << c.Bits) + "]"),
                          std::string::npos)
                    << info;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Editing

// A file of Count frames, frame i a 6 x 4 block of one colour at (i, i).
std::vector<uint8_t> FramesFile(int Count, bool Controls = true) {
    TGifBuilder g;
    g.Header(12, 10, {kBlack, kWhite, kRed, kGreen});
    for (int i = 0; i < Count; ++i) {
        if (Controls)
            g.Control(1, false, 0, 10 + i);
        g.Frame(i, i, 6, 4, std::vector<uint8_t>(24, static_cast<uint8_t>(i % 4)));
    }
    return g.End();
}

// The delay of each frame, through our reader (-1 for a frame without a control extension).
std::vector<int32_t> Delays(const std::vector<uint8_t>& Gif) {
    std::vector<int32_t> d;
    TGifRead first;
    ReadGIFBytes(Gif, first, 0, true);
    for (int32_t i = 0; i < first.Frames; ++i) {
        TGifRead r;
        ReadGIFBytes(Gif, r, i, true);
        d.push_back(r.Params.GIF_DelayTime());
    }
    return d;
}

TEST_F(GIFFiles, InsertingAndRemovingFramesKeepsTheCounts) {
    TRSBitmap frame;
    FillRGB(frame, 5, 3, [](int32_t x, int32_t) { return x ? kBlue : kRed; });
    struct {
        const char* Name;
        bool Controls;
        int32_t Index;
        std::vector<int32_t> Delays; // 77 marks the new frame
    } cases[] = {
        {"at 0", true, 0, {77, 10, 11, 12}},
        {"at 0 without control extensions", false, 0, {77, 0, 0, 0}},
        {"in the middle", true, 2, {10, 11, 77, 12}},
        {"at the end", true, 3, {10, 11, 12, 77}},
        {"at the end without control extensions", false, 3, {0, 0, 0, 77}},
    };
    const std::string identify = FindTool("identify");
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir.File("edit.gif");
        WriteAll(file, FramesFile(3, c.Controls));
        TIOParams p;
        p.SetGIF_ImageIndex(c.Index);
        p.SetGIF_DelayTime(77);
        bool aborted = false;
        TProgressRec prog;
        prog.Aborting = &aborted;
        EXPECT_EQ(InsertGIFFile(file, frame, p, prog), 4);
        EXPECT_FALSE(aborted);
        const std::vector<uint8_t> now = ReadBytes(file);
        EXPECT_EQ(Delays(now), c.Delays);
        EXPECT_EQ(GetGIFFileFrameCount(file), 4);
        if (!identify.empty()) {
            std::string out;
            ASSERT_EQ(RunToolCapture({identify, "-format", "%w,", file}, out), 0);
            EXPECT_EQ(std::count(out.begin(), out.end(), ','), 4) << out;
        }
        // The new frame reads back as inserted.
        TGifRead r;
        ReadGIFBytes(now, r, c.Index);
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(RGBA8(r.Bitmap), RGBA8(frame));
        // Removing it gives the original frames back.
        EXPECT_EQ(DeleteGIFFileFrame(file, c.Index), 3);
        EXPECT_EQ(Delays(ReadBytes(file)), Delays(FramesFile(3, c.Controls)));
    }

    // A position beyond the frame count inserts nothing, fails and leaves the file.
    const std::string file = dir.File("beyond.gif");
    WriteAll(file, FramesFile(2));
    const std::vector<uint8_t> before = ReadBytes(file);
    for (int32_t index : {3, -1}) {
        TIOParams p;
        p.SetGIF_ImageIndex(index);
        bool aborted = false;
        TProgressRec prog;
        prog.Aborting = &aborted;
        EXPECT_EQ(InsertGIFFile(file, frame, p, prog), 2);
        EXPECT_TRUE(aborted);
        EXPECT_EQ(ReadBytes(file), before);
    }
    // No GIF: nothing changes.
    const std::string text = dir.File("text.gif");
    WriteAll(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'});
    TIOParams p;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    EXPECT_EQ(InsertGIFFile(text, frame, p, prog), 0);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(RemoveGIFFrame(text, 0, true), 0);
    EXPECT_EQ(ReadBytes(text).size(), 14u);
}

// Appending frames in place of the trailer gives the file that inserting each at the end
// gives (the same frames, delays and comments; the first frame's comment block stays after
// it, where an insertion moves it behind the new frames), without reading the file again.
// A position that holds no trailer is refused.
TEST_F(GIFFiles, AppendingFramesEqualsInsertingThemAtTheEnd) {
    std::vector<TRSBitmap> frames(4);
    for (int32_t i = 0; i < 4; ++i)
        FillRGB(frames[i], 7 + i, 5, [i](int32_t x, int32_t y) { return (x + y + i) % 3 ? kBlue : kRed; });
    const auto params = [](TIOParams& p, int32_t i) {
        p.SetGIF_ImageIndex(i);
        p.SetGIF_DelayTime(10 + i);
        p.SetGIF_Version("GIF87a");
        if (i == 0)
            p.GIF_Comments()->Add("made here");
    };
    const auto bytes = [](TMemoryStream& s, int64_t From) {
        return std::vector<uint8_t>(static_cast<const uint8_t*>(s.Memory()) + From,
                                    static_cast<const uint8_t*>(s.Memory()) + s.Size());
    };
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    // Both after a few bytes of something else: the file starts where the stream stood.
    TMemoryStream inserted, appended;
    for (TMemoryStream* s : {&inserted, &appended}) {
        s->WriteBuffer("head", 4);
        TIOParams p;
        params(p, 0);
        WriteGIFStream(*s, frames[0], p, prog);
    }
    int64_t trailer = appended.Position() - 1;
    for (int32_t i = 1; i < 4; ++i) {
        TIOParams p, q;
        params(p, i);
        params(q, i);
        inserted.SetPosition(4);
        EXPECT_EQ(InsertGIFStream(inserted, frames[i], p, prog), i + 1);
        trailer = AppendGIFFrameStream(appended, 4, trailer, frames[i], q, prog);
        ASSERT_EQ(trailer, appended.Size() - 1);
    }
    ASSERT_FALSE(aborted);
    const std::vector<uint8_t> gif = bytes(appended, 4), reference = bytes(inserted, 4);
    EXPECT_EQ(gif.size(), reference.size());
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_EQ(Delays(gif), (std::vector<int32_t>{10, 11, 12, 13}));
    EXPECT_EQ(Delays(gif), Delays(reference));
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TGifRead ours, theirs;
        ReadGIFBytes(gif, ours, i);
        ReadGIFBytes(reference, theirs, i);
        ASSERT_FALSE(ours.Aborted);
        EXPECT_EQ(ours.Frames, 4);
        EXPECT_EQ(RGBA8(ours.Bitmap), RGBA8(frames[i]));
        EXPECT_EQ(RGBA8(ours.Bitmap), RGBA8(theirs.Bitmap));
        EXPECT_EQ(ours.Params.GIF_Comments()->Text(), theirs.Params.GIF_Comments()->Text());
    }

    // No trailer at the position: refused, the abort flag set, nothing written.
    const std::vector<uint8_t> before = bytes(appended, 0);
    TIOParams p;
    params(p, 4);
    EXPECT_EQ(AppendGIFFrameStream(appended, 4, trailer - 1, frames[0], p, prog), -1);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(bytes(appended, 0), before);
}

TEST_F(GIFFiles, RemovingAndCountingFrames) {
    TempDir dir;
    const std::string file = dir.File("two.gif");
    WriteAll(file, FramesFile(2));
    const std::vector<uint8_t> before = ReadBytes(file);
    EXPECT_EQ(RemoveGIFFrame(file, -1, false), 2); // counting
    EXPECT_EQ(RemoveGIFFrame(file, 0, false), 1);  // without Save nothing changes
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(RemoveGIFFrame(file, 0, true), 1);
    EXPECT_EQ(Delays(ReadBytes(file)), (std::vector<int32_t>{11}));
    EXPECT_THROW(RemoveGIFFrame(dir.File("missing.gif"), 0, true), std::exception);
}

TEST_F(GIFFiles, ScreenAndLoopUpdate) {
    TempDir dir;
    const std::string file = dir.File("loop.gif");
    const std::vector<uint8_t> original = FramesFile(2);
    WriteAll(file, original);
    UpdateGIFScreenAndLoop(file, 5, 30, 4);
    std::vector<uint8_t> now = ReadBytes(file);
    EXPECT_EQ(now.size(), original.size() + 19);
    EXPECT_EQ(now[6], 30);                 // the larger width
    EXPECT_EQ(now[8], 10);                 // the file's larger height
    UpdateGIFScreenAndLoop(file, 0, 0, 0); // replaces the extension
    now = ReadBytes(file);
    EXPECT_EQ(now.size(), original.size() + 19);
    // Already as asked: the file is left as it is, not replaced by a new one.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    UpdateGIFScreenAndLoop(file, 0, 20, 4);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(file), now);
    const std::string gifsicle = FindTool("gifsicle");
    if (!gifsicle.empty()) {
        std::string info;
        ASSERT_EQ(RunToolCapture({gifsicle, "--info", file}, info), 0);
        EXPECT_NE(info.find("2 images"), std::string::npos) << info;
        EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
        EXPECT_NE(info.find("30x10"), std::string::npos) << info;
        UpdateGIFScreenAndLoop(file, 3, 0, 0);
        ASSERT_EQ(RunToolCapture({gifsicle, "--info", file}, info), 0);
        EXPECT_NE(info.find("loop count 3"), std::string::npos) << info;
    }
    // Frames still read.
    TGifRead r;
    ReadGIFBytes(ReadBytes(file), r, 1);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(r.Frames, 2);
}

TEST_F(GIFFiles, EditsReplaceTheFileAtomically) {
    TempDir dir;
    const std::string file = dir.File("atomic.gif");
    WriteAll(file, FramesFile(2));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    auto inode = [&] {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_ino;
    };
    TRSBitmap frame;
    FillRGB(frame, 2, 2, [](int32_t, int32_t) { return kGreen; });
    const auto first = inode();
    TIOParams p;
    p.SetGIF_ImageIndex(1);
    TProgressRec prog;
    EXPECT_EQ(InsertGIFFile(file, frame, p, prog), 3);
    const auto second = inode();
    EXPECT_NE(second, first); // a new file took the old one's place
    RemoveGIFFrame(file, 0, true);
    EXPECT_NE(inode(), second);
    UpdateGIFScreenAndLoop(file, 0, 0, 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);                             // permissions kept
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"atomic.gif"})); // nothing left behind

    // Through the I/O component: insert (with the screen raised and looping) and replace.
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&frame);
    io.Params().SetGIF_ImageIndex(2);
    io.Params().SetGIF_XPos(20);
    EXPECT_EQ(io.InsertToFileGIF(file), 3);
    ASSERT_FALSE(io.Aborting());
    TGifRead r;
    ReadGIFBytes(ReadBytes(file), r, 2, true);
    EXPECT_EQ(r.Params.GIF_WinWidth(), 22);
    EXPECT_EQ(r.Params.GIF_XPos(), 20);
    io.Params().SetGIF_ImageIndex(0);
    EXPECT_EQ(io.ReplaceFileGIF(file), 3);
    EXPECT_EQ(GetGIFFileFrameCount(file), 3);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"atomic.gif"}));
}

// ---------------------------------------------------------------------------
// Composition

// The GIF codec with its reads counted.
class CountedReads {
  public:
    CountedReads() {
        fCodec = FindIOCodec(2);
        TRSIOCodec counted = fCodec;
        counted.Read = [this](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview,
                              TRSCodecReadArgs& Args) {
            if (!Preview)
                ++Reads;
            fCodec.Read(S, B, P, Prog, Preview, Args);
        };
        RegisterIOCodec(2, counted);
    }
    ~CountedReads() { RegisterIOCodec(2, fCodec); }
    int Reads = 0;

  private:
    TRSIOCodec fCodec;
};

// Frames of 4 x 4 at (0, 0), (2, 0), (4, 0) ... on a 12 x 4 screen with the given rules.
std::vector<uint8_t> DisposalFile(const std::vector<int>& Rules) {
    TGifBuilder g;
    g.Header(12, 4, {kBlack, kWhite, kRed, kGreen}, 1);
    for (size_t i = 0; i < Rules.size(); ++i) {
        g.Control(Rules[i], true, 3);
        std::vector<uint8_t> px(16, static_cast<uint8_t>(i % 3));
        px[5] = 3; // one transparent pixel
        g.Frame(static_cast<int>(2 * i), 0, 4, 4, px);
    }
    return g.End();
}

TEST_F(GIFFiles, DisposalRules) {
    TempDir dir;
    const std::string file = dir.File("d.gif");
    // Colour and alpha of the composite of frame N at column X of row 0.
    auto at = [&](int32_t N, int32_t X) {
        TRastrumIO io;
        io.Params().SetGIF_ImageIndex(N);
        EXPECT_GT(io.LoadFromFileGIF(file), 0);
        TRSBitmap& b = *io.RSBitmap();
        return std::make_pair(b.GetPixels(X, 0), b.HasAlphaChannel() ? int{b.GetAlpha(X, 0)} : 255);
    };
    // Frame 1 drawn with "background": frame 2 sees alpha 0 where frame 1 was and frame 2 is not.
    WriteAll(file, DisposalFile({1, 2, 1}));
    EXPECT_EQ(at(2, 0), std::make_pair(kBlack, 255)); // frame 0 only
    EXPECT_EQ(at(2, 2).second, 0);                    // cleared by frame 1's rule
    EXPECT_EQ(at(2, 4), std::make_pair(kRed, 255));   // frame 2
    EXPECT_EQ(at(1, 2), std::make_pair(kWhite, 255));
    EXPECT_EQ(at(1, 8).second, 0); // nothing drawn there yet
    // Frames 1 and 2 "restore previous": frames 2 and 3 are drawn over frame 0 alone.
    WriteAll(file, DisposalFile({1, 3, 3, 1}));
    EXPECT_EQ(at(2, 2).first, kBlack);                // frame 1 gone: frame 0
    EXPECT_EQ(at(2, 4), std::make_pair(kRed, 255));   // frame 2
    EXPECT_EQ(at(3, 4).second, 0);                    // frame 2 gone, frame 3 starts at 6
    EXPECT_EQ(at(3, 2), std::make_pair(kBlack, 255)); // frame 0
    EXPECT_EQ(at(3, 6), std::make_pair(kBlack, 255)); // frame 3 (index 0)
    // A single frame inside its screen is shown on the screen, in its own format, as the
    // frames of an animation are.
    WriteAll(
        file,
        TGifBuilder().Header(20, 20, {kBlack, kWhite}).Frame(3, 4, 5, 2, std::vector<uint8_t>(10, 1)).End());
    TRastrumIO io;
    EXPECT_EQ(io.LoadFromFileGIF(file), 1);
    EXPECT_EQ(io.RSBitmap()->PixelFormat(), TRSPixelFormat::rs1g);
    EXPECT_EQ(io.RSBitmap()->Width(), 20);
    EXPECT_EQ(io.Params().GIF_XPos(), 0);
    // A frame larger than the screen enlarges the canvas; the new area is opaque background.
    WriteAll(file, TGifBuilder()
                       .Header(4, 4, {kBlack, kWhite, kRed, kGreen}, 2)
                       .Control(1)
                       .Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 1))
                       .Control(1)
                       .Frame(0, 0, 6, 2, std::vector<uint8_t>(12, 3))
                       .End());
    EXPECT_EQ(at(1, 0), std::make_pair(kGreen, 255));
    TRastrumIO big;
    big.Params().SetGIF_ImageIndex(1);
    EXPECT_EQ(big.LoadFromFileGIF(file), 2);
    EXPECT_EQ(big.RSBitmap()->Width(), 6);
}

// A file that ends in the first byte of a second frame: the walk that counts the frames before
// the first is read sees two, the read sees one. The frame, covering its screen, is then the
// picture itself, as the frame of a file of one frame is.
TEST_F(GIFFiles, AFrameTheReadCountsAloneIsThePictureItself) {
    TGifBuilder g;
    g.Header(9, 2, {kBlack, kWhite}).Frame(0, 0, 9, 2, std::vector<uint8_t>(18, 1)).Raw({0x2C});
    TMemoryStream s;
    LoadBytes(s, g.B);
    TRastrumIO io;
    EXPECT_EQ(io.LoadFromStreamGIF(s), 1);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.RSBitmap()->Width(), 9);
    EXPECT_EQ(io.RSBitmap()->PixelFormat(), TRSPixelFormat::rs1g);
    EXPECT_FALSE(io.RSBitmap()->HasAlphaChannel());
    EXPECT_EQ(io.RSBitmap()->GetPixels(8, 1), kWhite);
}

TEST_F(GIFFiles, TheCompositeCacheStepsForwardAndFollowsTheFileOnDisk) {
    TempDir dir;
    const std::string file = dir.File("c.gif");
    WriteAll(file, DisposalFile({1, 2, 3, 1, 2, 1}));
    CountedReads counted;
    TRastrumIO io;
    io.SetGIFFrameCaching(TRSGIFFrameCaching::rsfcAlways);
    std::vector<int> perCall;
    std::vector<std::vector<uint8_t>> cached;
    for (int32_t n : {0, 1, 2, 2, 5, 9}) {
        counted.Reads = 0;
        io.Params().SetGIF_ImageIndex(n);
        EXPECT_EQ(io.LoadFromFileGIF(file), 6);
        perCall.push_back(counted.Reads);
        cached.push_back(RGBA8(*io.RSBitmap()));
    }
    EXPECT_EQ(perCall, (std::vector<int>{1, 1, 1, 0, 3, 0})); // 9 is past the last frame: frame 5
    // Going back starts again from frame 0.
    counted.Reads = 0;
    io.Params().SetGIF_ImageIndex(1);
    io.LoadFromFileGIF(file);
    EXPECT_EQ(counted.Reads, 2);
    // Every cached composite equals the uncached one.
    const int32_t frames[] = {0, 1, 2, 2, 5, 9};
    for (size_t i = 0; i < cached.size(); ++i) {
        TRastrumIO fresh;
        fresh.SetGIFFrameCaching(TRSGIFFrameCaching::rsfcNever);
        fresh.Params().SetGIF_ImageIndex(frames[i]);
        fresh.LoadFromFileGIF(file);
        EXPECT_EQ(RGBA8(*fresh.RSBitmap()), cached[i]) << "frame " << frames[i];
    }
    // The file changes on disk under the same name: the cache is not used.
    io.Params().SetGIF_ImageIndex(1);
    io.LoadFromFileGIF(file);
    WriteAll(file, DisposalFile({1, 1, 1, 1, 1, 1, 1}));
    counted.Reads = 0;
    io.Params().SetGIF_ImageIndex(2);
    EXPECT_EQ(io.LoadFromFileGIF(file), 7);
    EXPECT_EQ(counted.Reads, 3);
    TRastrumIO fresh;
    fresh.Params().SetGIF_ImageIndex(2);
    fresh.LoadFromFileGIF(file);
    EXPECT_EQ(RGBA8(*io.RSBitmap()), RGBA8(*fresh.RSBitmap()));
}

TEST_F(GIFFiles, StreamLoadsAndTheFormatThroughTheComponent) {
    const std::vector<uint8_t> bytes = DisposalFile({1, 2, 1});
    TMemoryStream s;
    LoadBytes(s, bytes);
    TRastrumIO io;
    io.Params().SetGIF_ImageIndex(1);
    EXPECT_EQ(io.LoadFromStreamGIF(s), 3);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.RSBitmap()->Width(), 12);
    s.SetPosition(0);
    TRastrumIO any;
    EXPECT_TRUE(any.LoadFromStream(s, 0)); // detected as GIF
    EXPECT_EQ(any.Params().FileType(), 2);
    // A logical screen far beyond the frames is no reason for a huge canvas.
    TMemoryStream huge;
    LoadBytes(huge, TGifBuilder()
                        .Header(65535, 65535, {kBlack, kWhite})
                        .Frame(0, 0, 1, 1, {1})
                        .Frame(0, 0, 1, 1, {0})
                        .End());
    TRastrumIO io3;
    EXPECT_LE(io3.LoadFromStreamGIF(huge), 0);
    EXPECT_TRUE(io3.Aborting());
    // Bad bytes: the component reports the failure.
    TMemoryStream bad;
    LoadBytes(bad, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
    TRastrumIO io2;
    EXPECT_LE(io2.LoadFromStreamGIF(bad), 0);
    EXPECT_TRUE(io2.Aborting());
}

// ---------------------------------------------------------------------------
// Memory

// An animation of 4096 x 4096 from a few hundred kilobytes: a full frame, a band of a quarter of
// it with transparent stripes that asks for the picture before it back ("restore previous"), and
// a small patch.
std::vector<uint8_t> BandAnimation(int Side) {
    std::vector<uint8_t> band(static_cast<size_t>(Side) * (Side / 4), 2);
    for (size_t i = 0; i < band.size(); i += 64)
        std::fill_n(band.begin() + static_cast<std::ptrdiff_t>(i), 16, uint8_t{3});
    return TGifBuilder()
        .Header(Side, Side, {kBlack, kWhite, kRed, kGreen})
        .Control(1)
        .Frame(0, 0, Side, Side, std::vector<uint8_t>(static_cast<size_t>(Side) * Side, 1))
        .Control(3, true, 3)
        .Frame(0, Side / 4, Side, Side / 4, band)
        .Control(1)
        .Frame(100, 100, 64, 64, std::vector<uint8_t>(64 * 64, 0))
        .End();
}

// Every frame of Bytes (at most Limit) through the frames capability, as a holder reads them
// (nothing kept).
void ReadEveryFrame(const std::vector<uint8_t>& Bytes,
                    const std::function<void(int32_t, TRSBitmap&)>& Got = {}, int32_t Limit = INT32_MAX) {
    TMemoryStream s;
    LoadBytes(s, Bytes);
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    const std::unique_ptr<IRSFrameReader> reader =
        GIFFramesCodec().OpenReader(s, prog, TRSFrameReadOptions());
    for (int32_t k = 0; k < Limit && (k == 0 || k < reader->Count()); ++k) {
        TRSBitmap b;
        TIOParams p;
        TRSFrameExtras extras;
        reader->ReadFrame(k, b, p, extras);
        if (aborted)
            return;
        if (Got)
            Got(k, extras.Image ? *extras.Image : b);
    }
}

// The frames of an animation are drawn on one canvas as their rows are decoded: a composed
// frame costs the picture delivered (colour and alpha, 4 bytes a pixel) and the LZW tables,
// with no bitmap of a frame beside it and no second canvas for the frame that asks for the
// picture before it (only the part under that frame is kept). Through the I/O component and
// through the frames capability alike.
TEST_F(GIFFiles, AnAnimationIsComposedOnOneCanvas) {
    constexpr int kSide = 4096;
    const std::vector<uint8_t> gif = BandAnimation(kSide);
    // The picture and 64 MiB for everything else (the sanitizers' bookkeeping included).
    const auto picture = [](const TNamedInput&) { return (int64_t{64} << 20) + int64_t{4} * kSide * kSide; };
    const std::vector<TNamedInput> inputs = {{"three frames of 4096 x 4096", gif}};
    for (const int32_t n : {1, 2})
        ExpectEachInputWithinItsMemoryBound(
            "GIF frame " + std::to_string(n) + " composed by the I/O component", inputs,
            [n](const std::vector<uint8_t>& Bytes) {
                TMemoryStream s;
                LoadBytes(s, Bytes);
                TRastrumIO io;
                io.Params().SetGIF_ImageIndex(n);
                io.LoadFromStreamGIF(s);
            },
            picture);
    ExpectEachInputWithinItsMemoryBound(
        "GIF frames read through the frames capability", inputs,
        [](const std::vector<uint8_t>& Bytes) { ReadEveryFrame(Bytes); }, picture);

    // What was drawn: the band over frame 0 with frame 0 through its stripes, then frame 0
    // back under the band and the patch over it.
    const auto expectFrame = [&](int32_t K, TRSBitmap& B) {
        SCOPED_TRACE("frame " + std::to_string(K));
        ASSERT_EQ(B.Width(), kSide);
        ASSERT_EQ(B.Height(), kSide);
        for (const auto& [x, y] : {std::pair{0, 0},
                                   {5, kSide / 4},
                                   {20, kSide / 4},
                                   {110, 110},
                                   {200, kSide / 2 - 1},
                                   {kSide - 1, kSide - 1}}) {
            TRGB want = kWhite;
            if (K == 1 && y >= kSide / 4 && y < kSide / 2 && (x % 64) >= 16)
                want = kRed;
            if (K == 2 && x >= 100 && x < 164 && y >= 100 && y < 164)
                want = kBlack;
            EXPECT_EQ(B.GetPixels(x, y), want) << x << "," << y;
            EXPECT_EQ(B.HasAlphaChannel() ? int{B.GetAlpha(x, y)} : 255, 255) << x << "," << y;
        }
    };
    for (const int32_t n : {0, 1, 2}) {
        TMemoryStream s;
        LoadBytes(s, gif);
        TRastrumIO io;
        io.Params().SetGIF_ImageIndex(n);
        ASSERT_EQ(io.LoadFromStreamGIF(s), 3);
        ASSERT_FALSE(io.Aborting());
        expectFrame(n, *io.RSBitmap());
    }
    int32_t frames = 0;
    ReadEveryFrame(gif, [&](int32_t K, TRSBitmap& B) {
        expectFrame(K, B);
        ++frames;
    });
    EXPECT_EQ(frames, 3);
}

// Outside animations (every disposal, transparency, interlaced frames, local tables, frames of
// their own sizes and positions, 380 frames) compose frame by frame as ImageMagick's -coalesce
// composes them, the first 20 frames of each: through the I/O component stepping on with its
// composite cache, and without it for the first, second and last of those, and through the
// frames capability. Left out:
// border_touching_layers.gif and issue_1455_undersized.gif, whose frames reach past their screen
// (ImageMagick cuts them to it, the canvas here grows to hold them).
TEST_F(GIFImageMagick, OutsideAnimationsComposeAsCoalesceComposesThem) {
    for (const char* name :
         {"anim-gr.gif", "any-disposal.gif", "beacon.gif", "beacon_icc.gif", "beacon_xmp.gif",
          "gifplayer-muybridge.gif", "im_anim_disposal.gif", "large-gif-anim-combine.gif",
          "large-gif-anim-full-frame-replace.gif", "mixed-disposal.gif", "moon_impact.gif"}) {
        SCOPED_TRACE(name);
        const std::string file = CodecDataDir("gif") + name;
        TRastrumIO cached;
        cached.SetGIFFrameCaching(TRSGIFFrameCaching::rsfcAlways);
        const int32_t count = cached.LoadFromFileGIF(file);
        ASSERT_FALSE(cached.Aborting());
        ASSERT_GE(count, 2);
        // The first 20 frames.
        const int32_t first = std::min(count, 20);
        const std::string raw = fDir.File("coalesced.rgba");
        ASSERT_EQ(RunTool({fConvert, file + "[0-" + std::to_string(first - 1) + "]", "-coalesce", "-depth",
                           "8", "rgba:" + raw}),
                  0);
        const std::vector<uint8_t> all = ReadBytes(raw);
        const int32_t w = cached.RSBitmap()->Width(), h = cached.RSBitmap()->Height();
        const size_t frameBytes = static_cast<size_t>(w) * h * 4;
        ASSERT_EQ(all.size(), static_cast<size_t>(first) * frameBytes);
        const auto expectCoalesced = [&](int32_t K, TRSBitmap& B, const char* Way) {
            const std::vector<uint8_t> ref = ClearTransparent(
                std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(K * frameBytes),
                                     all.begin() + static_cast<std::ptrdiff_t>((K + 1) * frameBytes)));
            const std::vector<uint8_t> ours = ClearTransparent(RGBA8(B));
            EXPECT_TRUE(ours == ref) << Way << ", frame " << K << ": " << FirstDifference(ours, ref, w);
        };
        for (int32_t k = 0; k < first; ++k) {
            cached.Params().SetGIF_ImageIndex(k);
            ASSERT_EQ(cached.LoadFromFileGIF(file), count);
            ASSERT_FALSE(cached.Aborting());
            expectCoalesced(k, *cached.RSBitmap(), "cached");
        }
        for (const int32_t k : std::set<int32_t>{0, 1, first - 1}) {
            TRastrumIO io;
            io.SetGIFFrameCaching(TRSGIFFrameCaching::rsfcNever);
            io.Params().SetGIF_ImageIndex(k);
            ASSERT_EQ(io.LoadFromFileGIF(file), count);
            ASSERT_FALSE(io.Aborting());
            expectCoalesced(k, *io.RSBitmap(), "not cached");
        }
        int32_t frames = 0;
        ReadEveryFrame(
            ReadBytes(file),
            [&](int32_t K, TRSBitmap& B) {
                expectCoalesced(K, B, "frames capability");
                ++frames;
            },
            first);
        EXPECT_EQ(frames, first);
    }
}

} // namespace gif_test
} // namespace rs
