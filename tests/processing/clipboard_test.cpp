// Copy, cut and paste through the clipboard service: the in-memory clipboard, Qt's in this
// process, and the desktop's across processes under a virtual X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "clipboard.h"
#include "forked_child.h"
#include "proc_test_util.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rsclipimage.h"
#include "rsdibhelpers.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rsxbitmaps_raw.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_display.h"

namespace rs {
namespace clipboard_test {

using test::Bytes;
using test::Px;
using test::TTestView;

const test::TConversionInstalled kConv;

// A clipboard service for one test, the previous one back afterwards.
struct TClipboardScope {
    std::unique_ptr<TClipboard> Previous;
    explicit TClipboardScope(std::unique_ptr<TClipboard> Board) : Previous(SetClipboard(std::move(Board))) {}
    ~TClipboardScope() { SetClipboard(std::move(Previous)); }
};

// Accepts nothing: every block is refused.
class TRefusingClipboard : public TMemoryClipboard {
  public:
    bool SetData(uint32_t, std::vector<uint8_t>) override { return false; }
};

std::unique_ptr<TRSBitmap> RGBAImage(int32_t W, int32_t H, uint32_t Seed) {
    auto img = test::MakeImage(W, H, TRSPixelFormat::rs24RGB, Seed);
    test::FillPattern(*img->AlphaChannel(), Seed + 1);
    img->AlphaChannel()->SetFull(false);
    return img;
}

std::vector<uint8_t> Colours(TRSBitmap& B) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels(x, y);
            out.insert(out.end(), {c.r, c.g, c.b});
        }
    return out;
}

TEST(ProcClipboard, CopyAndPasteKeepPixelsAlphaAndResolution) {
    TClipboardScope scope(std::make_unique<TMemoryClipboard>());
    RegisterRastrumIOForBitmaps();
    auto img = RGBAImage(13, 9, 3);
    TTestView view(0, 0);
    view.LayerBitmap(0)->AssignEx(img.get(), false);
    view.fDpi = 150;
    TRastrumProc src;
    src.SetAttachedRastrum(&view);
    EXPECT_EQ(src.ClipboardDpiX(), 150);
    ASSERT_TRUE(src.CopyToClipboard(TRSCopyPasteType::rscpFullImage));
    // The default settings write the DIB and the raw record, no PNG for... a copy of an
    // image with transparency only when PNG is asked for.
    ASSERT_TRUE(Clipboard().Open());
    EXPECT_EQ(Clipboard().Formats(), (std::vector<uint32_t>{CF_DIB, RastrumRawClipboardFormat()}));
    Clipboard().Close();

    TRSBitmap target(2, 2, TRSPixelFormat::rs8g);
    target.SetParamsEnabled(true);
    TComponent owner;
    TRastrumProc dst(&owner);
    dst.SetAttachedRSBitmap(&target);
    dst.SetUndoLocation(TRSLocation::rsMemory);
    ASSERT_TRUE(dst.CanPasteFromClipboard(TRSCopyPasteType::rscpFullImage, false));
    ASSERT_TRUE(dst.PasteFromClipboard(TRSCopyPasteType::rscpAuto, false, false, false));
    EXPECT_EQ(Bytes(target), Bytes(*img));
    ASSERT_NE(target.Params(), nullptr);
    EXPECT_EQ(target.Params()->DpiX(), 150);
    EXPECT_EQ(target.Params()->DpiY(), 150);
    EXPECT_EQ(dst.UndoCaptions(0), "Paste");

    // Other programs get the DIB: the same colours, at the stated resolution.
    TRSBitmap fromDib;
    std::vector<uint8_t> dib;
    ASSERT_TRUE(Clipboard().Open());
    ASSERT_TRUE(Clipboard().GetData(CF_DIB, dib));
    Clipboard().Close();
    TRSClipImageInfo info;
    ASSERT_TRUE(DecodeClipboardImage(CF_DIB, dib, fromDib, &info));
    EXPECT_EQ(Colours(fromDib), Colours(*img));
    EXPECT_EQ(info.DpiX, 150);
}

TEST(ProcClipboard, SelectionCopyAndCut) {
    TClipboardScope scope(std::make_unique<TMemoryClipboard>());
    TTestView view(20, 10);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 8);
    const TPoint tri[] = {{4, 1}, {16, 1}, {4, 9}};
    view.Mask().DrawPolygon(1, tri, 3);
    view.Select(true);
    view.SetBackground(0x00FF00);
    TRSBitmap orig(&img);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRastrum(&view);
    proc.SetUndoLocation(TRSLocation::rsMemory);
    ASSERT_TRUE(proc.CopyToClipboard(TRSCopyPasteType::rscpAuto));
    // The DIB is the selection's box, unselected pixels in the background colour.
    TRSBitmap box;
    std::vector<uint8_t> dib;
    ASSERT_TRUE(Clipboard().Open());
    ASSERT_TRUE(Clipboard().GetData(CF_DIB, dib));
    Clipboard().Close();
    ASSERT_TRUE(DecodeClipboardImage(CF_DIB, dib, box));
    TRSMask& m = view.Mask();
    ASSERT_EQ(box.Width(), m.X2() - m.X1() + 1);
    ASSERT_EQ(box.Height(), m.Y2() - m.Y1() + 1);
    for (int32_t y = 0; y < box.Height(); ++y)
        for (int32_t x = 0; x < box.Width(); ++x) {
            const bool sel = m.GetPixel(x + m.X1(), y + m.Y1()) != 0;
            const TRGB want = sel ? Px(orig, x + m.X1(), y + m.Y1()) : TRGB{0, 255, 0};
            EXPECT_EQ(Px(box, x, y), want) << x << "," << y;
        }
    // Cut: the selection becomes the background.
    ASSERT_TRUE(proc.CutToClipboard(TRSCopyPasteType::rscpAuto, false, false));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const TRGB want = m.GetPixel(x, y) ? TRGB{0, 255, 0} : Px(orig, x, y);
            EXPECT_EQ(Px(img, x, y), want);
        }
    EXPECT_EQ(proc.UndoCaptions(0), "Cut Selection");
}

// A copy that the clipboard refuses cuts nothing and records nothing.
TEST(ProcClipboard, RefusedCopyDeletesNothing) {
    TClipboardScope scope(std::make_unique<TRefusingClipboard>());
    TTestView view(12, 12);
    test::FillPattern(*view.GetRSBitmap(), 4);
    view.Mask().SetRectangle(2, 2, 8, 8, 1);
    view.Select(true);
    const auto before = Bytes(*view.GetRSBitmap());
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRastrum(&view);
    for (TRSCopyPasteType t :
         {TRSCopyPasteType::rscpAuto, TRSCopyPasteType::rscpSelection, TRSCopyPasteType::rscpFullImage}) {
        EXPECT_FALSE(proc.CutToClipboard(t, true, false));
        EXPECT_EQ(Bytes(*view.GetRSBitmap()), before);
        EXPECT_EQ(proc.UndoCount(), 0);
        EXPECT_EQ(view.Blanked, 0);
    }
    // Delete-only needs no clipboard.
    EXPECT_TRUE(proc.CutToClipboard(TRSCopyPasteType::rscpSelection, false, true));
    EXPECT_EQ(proc.UndoCaptions(0), "Delete Selection");
}

TEST(ProcClipboard, WhatCanBeCopied) {
    TClipboardScope scope(std::make_unique<TMemoryClipboard>());
    TRSBitmap thin(1, 100, TRSPixelFormat::rs24RGB);
    auto proc = TRastrumProc::CreateFromBitmap(&thin);
    EXPECT_FALSE(proc->CanCopyToClipboard(TRSCopyPasteType::rscpFullImage));
    EXPECT_FALSE(proc->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
    TRSBitmap ok(4, 4, TRSPixelFormat::rs24RGB);
    proc->SetAttachedRSBitmap(&ok);
    EXPECT_TRUE(proc->CanCopyToClipboard(TRSCopyPasteType::rscpAuto));
    // Cutting with nothing selected does nothing, though the image could be copied.
    EXPECT_FALSE(proc->CanCutToClipboard(TRSCopyPasteType::rscpAuto));
    EXPECT_FALSE(proc->CutToClipboard(TRSCopyPasteType::rscpAuto, false, false));
    EXPECT_FALSE(proc->IsClipboardAvailable());
}

// A raw record whose sizes lie is refused before anything is allocated.
TEST(ProcClipboard, ForgedRawBlockIsRefusedBeforeAllocating) {
    std::vector<uint8_t> block(RSBitmapRawMagic, RSBitmapRawMagic + 12);
    auto le32 = [&block](int32_t v) {
        for (int i = 0; i < 4; ++i)
            block.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    le32(0);     // version
    le32(0);     // palette entries
    le32(30000); // width
    le32(30000); // height
    block.push_back(static_cast<uint8_t>(TRSPixelFormat::rs24RGB));
    block.push_back(0);               // Full
    le32(256);                        // PaletteUsed
    block.insert(block.end(), 16, 0); // black and white values
    block.insert(block.end(), 16, 0); // channel offsets
    block.push_back(0);               // offsets enabled
    le32(0);                          // contrast
    le32(32);                         // alignment
    block.insert(block.end(), 500, 0x55);
    const test::ChildOutcome out = test::RunInChild(
        [&block] {
            TClipboardScope scope(std::make_unique<TMemoryClipboard>());
            Clipboard().Open();
            Clipboard().SetData(RastrumRawClipboardFormat(), block);
            Clipboard().Close();
            TRSBitmap img(3, 3, TRSPixelFormat::rs24RGB);
            img.Fill(static_cast<double>(0x123456));
            const auto before = Bytes(img);
            TComponent owner;
            TRastrumProc proc(&owner);
            proc.SetAttachedRSBitmap(&img);
            proc.SetUndoLocation(TRSLocation::rsMemory);
            if (proc.PasteFromClipboard(TRSCopyPasteType::rscpFullImage, false, false, false))
                return 2;
            if (proc.PointPasteFromClip(0, 0, false))
                return 3;
            return Bytes(img) == before && proc.UndoCount() == 0 ? 0 : 4;
        },
        int64_t{64} << 20);
    ASSERT_TRUE(out.Exited) << "signal " << out.Signal;
    EXPECT_EQ(out.ExitCode, 0);
    EXPECT_LT(out.PeakGrowth, int64_t{64} << 20);
}

// A packed DIB of raw video whose header leaves the bit count 0 (another program's block):
// it decodes, and a block one byte short is refused with the target as it was.
TEST(ProcClipboard, RawVideoDIBDecodesOrLeavesTheTarget) {
    std::vector<uint8_t> dib(40, 0);
    const auto le32 = [&dib](size_t At, uint32_t V) {
        for (int i = 0; i < 4; ++i)
            dib[At + static_cast<size_t>(i)] = static_cast<uint8_t>(V >> (8 * i));
    };
    le32(0, 40);
    le32(4, 3);
    le32(8, 2);
    dib[12] = 1; // planes; the bit count stays 0
    le32(16, MakeFourCC('U', 'Y', 'N', 'V'));
    for (int i = 0; i < 2 * 2; ++i) // two rows of two groups (U, Y, V, Y): white
        dib.insert(dib.end(), {128, 235, 128, 235});
    TRSBitmap target(3, 2, TRSPixelFormat::rs8g);
    target.Fill(42.0);
    ASSERT_TRUE(DecodeClipboardImage(CF_DIB, dib, target));
    EXPECT_EQ(target.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(target.GetPixels(2, 1), (TRGB{255, 255, 255}));

    dib.pop_back();
    TRSBitmap kept(3, 2, TRSPixelFormat::rs8g);
    kept.Fill(42.0);
    const auto before = Bytes(kept);
    EXPECT_FALSE(DecodeClipboardImage(CF_DIB, dib, kept));
    EXPECT_EQ(kept.PixelFormat(), TRSPixelFormat::rs8g);
    EXPECT_EQ(Bytes(kept), before);
}

TEST(ProcClipboard, PointAndSelectionPastes) {
    TClipboardScope scope(std::make_unique<TMemoryClipboard>());
    auto small = test::MakeImage(4, 3, TRSPixelFormat::rs24RGB, 12);
    ASSERT_TRUE(small->CopyToClipboard(true, false, 96, 96));
    // A point paste reaching outside the image is clipped, not shifted.
    TRSBitmap img(10, 10, TRSPixelFormat::rs24RGB);
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    ASSERT_TRUE(proc->PointPasteFromClip(-2, 8, false));
    EXPECT_EQ(Px(img, 0, 8), Px(*small, 2, 0));
    EXPECT_EQ(Px(img, 1, 9), Px(*small, 3, 1));
    EXPECT_EQ(Px(img, 2, 8), (TRGB{0, 0, 0}));
    EXPECT_FALSE(proc->PointPasteFromClip(10, 0, false)); // wholly outside

    // Into a selection: stretched to the box, or kept small with the aspect ratio.
    TTestView view(20, 20);
    view.Mask().SetRectangle(2, 3, 9, 8, 1); // 8 x 6
    view.Select(true);
    TRastrumProc sel;
    sel.SetAttachedRastrum(&view);
    ASSERT_TRUE(sel.PasteFromClipboard(TRSCopyPasteType::rscpSelection, false, false, false));
    TRSBitmap& v = *view.GetRSBitmap();
    EXPECT_EQ(Px(v, 2, 3), Px(*small, 0, 0));
    EXPECT_EQ(Px(v, 9, 8), Px(*small, 3, 2));
    EXPECT_EQ(Px(v, 10, 8), (TRGB{0, 0, 0}));
    v.Fill(0.0);
    ASSERT_TRUE(sel.PasteFromClipboard(TRSCopyPasteType::rscpSelection, false, true, false));
    EXPECT_EQ(Px(v, 5, 5), Px(*small, 3, 2));
    EXPECT_EQ(Px(v, 6, 5), (TRGB{0, 0, 0}));
}

// Qt's clipboard in this process (offscreen): what one component copies, another pastes.
TEST(ProcClipboard, QtClipboardInProcess) {
    EnsureGuiApplication();
    TClipboardScope scope(CreateQtClipboard());
    auto img = RGBAImage(9, 7, 21);
    auto a = TRastrumProc::CreateFromBitmap(img.get());
    ASSERT_TRUE(a->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
    TRSBitmap target;
    auto b = TRastrumProc::CreateFromBitmap(&target);
    ASSERT_TRUE(b->PasteFromClipboard(TRSCopyPasteType::rscpFullImage, false, false, false));
    EXPECT_EQ(Bytes(target), Bytes(*img));
}

// Across processes on one X display: another program's PNG is pasted, and Pillow reads the
// image we offer. The test runs itself again on a virtual X display for this.
TEST(ProcClipboard, DesktopClipboardAcrossProcesses) {
    if (std::getenv("RS_CLIP_X11_INNER") == nullptr) {
        RS_REQUIRE_TOOLS("Xvfb", "xclip");
        RS_REQUIRE_PYTHON("PIL.ImageGrab");
        const std::string py = test::FindPython("PIL.ImageGrab");
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // The inner run sees the X server, and all of its one test (no sharding).
        test::ScopedEnv inner("RS_CLIP_X11_INNER", py.c_str());
        test::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        test::ScopedEnv shards("GTEST_TOTAL_SHARDS", nullptr);
        test::ScopedEnv shard("GTEST_SHARD_INDEX", nullptr);
        test::TempDir dir;
        test::TXvfbDisplay display;
        ASSERT_TRUE(display.Started()) << display.Log();
        const int rc = test::RunTool({self, "--gtest_filter=ProcClipboard.DesktopClipboardAcrossProcesses"},
                                     dir.File("out.txt"), dir.File("err.txt"));
        std::ifstream out(dir.File("out.txt"));
        std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rc, 0) << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
        return;
    }
    const std::string py = std::getenv("RS_CLIP_X11_INNER");
    test::TempDir dir;
    // Another program puts a PNG on the clipboard.
    const std::string make = "import sys\nfrom PIL import Image\nim = Image.new('RGB', (5, 4))\n"
                             "im.putdata([(x * 40, y * 60, 200) for y in range(4) for x in range(5)])\n"
                             "im.save(sys.argv[1])\n";
    ASSERT_EQ(test::RunTool({py, "-c", make, dir.File("in.png")}), 0);
    ASSERT_EQ(test::RunTool({test::FindTool("xclip"), "-selection", "clipboard", "-t", "image/png", "-i",
                             dir.File("in.png")}),
              0);
    EnsureGuiApplication();
    TClipboardScope scope(CreateQtClipboard());
    ProcessGuiEvents(200);
    TRSBitmap pasted;
    auto proc = TRastrumProc::CreateFromBitmap(&pasted);
    ASSERT_TRUE(proc->PasteFromClipboard(TRSCopyPasteType::rscpFullImage, false, false, false));
    ASSERT_EQ(pasted.Width(), 5);
    ASSERT_EQ(pasted.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(pasted.GetPixels(x, y),
                      (TRGB{200, static_cast<uint8_t>(y * 60), static_cast<uint8_t>(x * 40)}));

    // We offer an image; Pillow takes it from the clipboard as PNG.
    auto img = test::MakeImage(6, 3, TRSPixelFormat::rs24RGB, 77);
    auto p2 = TRastrumProc::CreateFromBitmap(img.get());
    ASSERT_TRUE(p2->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
    const std::string grab = "import sys\nfrom PIL import ImageGrab\nim = ImageGrab.grabclipboard()\n"
                             "assert im is not None\nim.convert('RGB').save(sys.argv[1], 'PPM')\n"
                             "print(im.format)\n";
    const pid_t pid = [&] {
        std::vector<std::string> args{py, "-c", grab, dir.File("grab.ppm")};
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(dir.File("grab.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return child;
    }();
    int status = -1;
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        ProcessGuiEvents(50); // serve the clipboard while the other process reads it
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream fmt(dir.File("grab.txt"));
    std::string format;
    fmt >> format;
    EXPECT_EQ(format, "PNG");
    std::ifstream ppm(dir.File("grab.ppm"), std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    ppm >> magic >> w >> h >> maxv;
    ppm.get();
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            uint8_t rgb[3];
            ppm.read(reinterpret_cast<char*>(rgb), 3);
            EXPECT_EQ((TRGB{rgb[2], rgb[1], rgb[0]}), Px(*img, x, y));
        }
}

} // namespace clipboard_test
} // namespace rs
