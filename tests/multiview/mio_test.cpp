// The multi-image I/O component against other programs: animated GIFs from ImageMagick and
// Pillow composed as "convert -coalesce" composes them, animated PNGs, multi-page TIFFs,
// videos from ffmpeg, multi-image icons, multi-frame DICOM; and what it writes read back by
// identify, Pillow, tiffinfo, ffprobe, icotool and dcmdump. Then the dispatch rules, GIF
// frames written back as the bytes they were read from, and TIFF pages as their strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsformats_register.h"
#include "rsgif.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsstreams.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "video_tools.h"

namespace rs::test::mio_test {

// The codecs and the formats library (DICOM) started.
class MIO : public CodecsStarted {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        CodecsStarted::SetUp();
        ASSERT_TRUE(FoundTool("convert-im6.q16", convert));
        ASSERT_TRUE(FoundTool("identify", identify));
        ASSERT_TRUE(FoundPython("PIL.Image", py));
    }

  public:
    std::string Run(const std::vector<std::string>& Args) {
        std::string out;
        EXPECT_EQ(RunToolCapture(Args, out), 0) << Args[0];
        return out;
    }
    std::string Python(const std::string& Script, const std::vector<std::string>& Args) {
        std::vector<std::string> a{py, "-c", Script};
        a.insert(a.end(), Args.begin(), Args.end());
        return Run(a);
    }
    TempDir dir;
    std::string convert, identify, py;
};

uint8_t AlphaAt(TRSBitmap& b, int32_t x, int32_t y) {
    return b.HasAlphaChannel() ? static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(y))[x] : 255;
}

// Pixels that differ: alpha, or colour where the pixel is not wholly transparent; -1 for
// other sizes.
int32_t Differ(TRSBitmap& a, TRSBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return -1;
    int32_t n = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x) {
            const uint8_t aa = AlphaAt(a, x, y), ab = AlphaAt(b, x, y);
            if (aa != ab || (aa > 0 && !(a.GetPixels(x, y) == b.GetPixels(x, y))))
                ++n;
        }
    return n;
}

TRSBitmap Load(const std::string& File) {
    TRSBitmap b;
    EXPECT_TRUE(TRastrumIO::CreateFromBitmap(&b)->LoadFromFile(File, 0)) << File;
    return b;
}

TRSBitmap Page(TRSCustomMultiBitmap& m, int32_t i) {
    TRSBitmap b;
    m.CopyToRSBitmap(i, &b);
    return b;
}

std::unique_ptr<TRSBitmap> Solid(int32_t w, int32_t h, TRSPixelFormat f, uint8_t v) {
    auto b = std::make_unique<TRSBitmap>(w, h, f);
    b->Fill(static_cast<double>(v));
    for (int32_t x = 0; x < std::min(w, h); ++x)
        b->SetPixels(x, x, TRGB{static_cast<uint8_t>(255 - v), 0, static_cast<uint8_t>(x)});
    return b;
}

std::vector<std::string> Lines(const std::string& S) {
    std::vector<std::string> out;
    std::istringstream in(S);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// Each frame equals ImageMagick's coalesced frame (AE 0) and has the delay the file gives
// (a delay of 0 repeats the one before; 100 ms before any).
void ExpectCoalesced(MIO& t, const std::string& Gif, TRSCustomMultiBitmap& m) {
    const std::string pattern = t.dir.File("co-%d.png");
    ASSERT_EQ(RunTool({t.convert, Gif, "-coalesce", "PNG32:" + pattern}), 0);
    const std::vector<std::string> delays = Lines(t.Run({t.identify, "-format", "%T\n", Gif}));
    ASSERT_EQ(m.Count(), static_cast<int32_t>(delays.size())) << Gif;
    double last = 100;
    for (int32_t k = 0; k < m.Count(); ++k) {
        TRSBitmap ref = Load(t.dir.File("co-" + std::to_string(k) + ".png"));
        TRSBitmap page = Page(m, k);
        EXPECT_EQ(Differ(page, ref), 0) << Gif << " frame " << k;
        if (std::stoi(delays[static_cast<size_t>(k)]) > 0)
            last = std::stoi(delays[static_cast<size_t>(k)]) * 10.0;
        EXPECT_EQ(m.GetImageDelayTime(k), last) << Gif << " frame " << k;
        EXPECT_EQ(m.GetParams(k)->GIF_XPos(), 0);
    }
}

TEST_F(MIO, AnimatedGifsAreComposedAsCoalesceComposesThem) {
    // ImageMagick: a full first frame, then patches with every disposal, a transparent one
    // and delays of 0.
    const std::string magick = dir.File("magick.gif");
    ASSERT_EQ(
        RunTool({convert, "-delay",      "20",       "-dispose", "None",       "-page",    "40x30+0+0",
                 "-size", "40x30",       "xc:white", "-dispose", "Background", "-page",    "40x30+5+5",
                 "-size", "10x10",       "xc:red",   "-dispose", "Previous",   "-page",    "40x30+20+10",
                 "-size", "8x8",         "xc:blue",  "-delay",   "0",          "-dispose", "None",
                 "-page", "40x30+30+20", "-size",    "6x6",      "xc:green",   "-page",    "40x30+2+2",
                 "-size", "5x5",         "xc:none",  "-loop",    "0",          magick}),
        0);
    // Pillow: whole frames that it stores as changed rectangles, with its own disposals.
    const std::string pillow = dir.File("pillow.gif");
    Python("import sys\nfrom PIL import Image, ImageDraw\n"
           "fr = []\n"
           "for k in range(5):\n"
           "    im = Image.new('RGB', (32, 24), (250, 250, 250))\n"
           "    d = ImageDraw.Draw(im)\n"
           "    d.rectangle([k * 5, k * 3, k * 5 + 8, k * 3 + 6], fill=(200, 40 * k, 30))\n"
           "    fr.append(im.convert('P'))\n"
           "fr[0].save(sys.argv[1], save_all=True, append_images=fr[1:], duration=[50, 0, 120, 30, 0],"
           " disposal=[1, 2, 1, 3, 1], loop=0)\n",
           {pillow});
    for (const std::string& f : {magick, pillow}) {
        TRSMultiBitmap m;
        auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
        int finished = 0;
        io->OnFinishWork = [&](TObject*) { ++finished; };
        ASSERT_TRUE(io->LoadFromFile(f, 0)) << f;
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(io->LastFilename(), f);
        EXPECT_EQ(m.GetParams(1)->FileName(), f);
        EXPECT_EQ(m.GetParams(1)->FileType(), 2);
        ExpectCoalesced(*this, f, m);
    }
}

TEST_F(MIO, AnimatedPngsGiveTheirDefaultImage) {
    // This design has no PNG frames: an animated PNG is read as one image, its default one.
    std::string apngasm;
    ASSERT_TRUE(FoundTool("apngasm", apngasm));
    const std::string pil = dir.File("pil.png");
    Python("import sys\nfrom PIL import Image\n"
           "a = Image.new('RGB', (20, 16), (255, 0, 0)); b = Image.new('RGB', (20, 16), (0, 0, 255))\n"
           "a.save(sys.argv[1], save_all=True, append_images=[b], duration=100)\n"
           "a.save(sys.argv[2]); b.save(sys.argv[3])\n",
           {pil, dir.File("f1.png"), dir.File("f2.png")});
    const std::string asm_ = dir.File("asm.png");
    ASSERT_EQ(RunTool({apngasm, asm_, dir.File("f1.png"), dir.File("f2.png")}), 0);
    for (const std::string& f : {pil, asm_}) {
        const std::string frame0 = dir.File("frame0.png");
        Python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.seek(0)\n"
               "assert im.n_frames == 2\nim.convert('RGB').save(sys.argv[2])\n",
               {f, frame0});
        TRSMultiBitmap m;
        ASSERT_TRUE(m.Read(f)) << f;
        ASSERT_EQ(m.Count(), 1) << f;
        TRSBitmap ref = Load(frame0), page = Page(m, 0);
        EXPECT_EQ(Differ(page, ref), 0) << f;
    }
}

TEST_F(MIO, AnimatedWebPFramesOneImageEach) {
    const std::string webp = dir.File("anim.webp");
    Python("import sys\nfrom PIL import Image\n"
           "fr = [Image.new('RGB', (18, 12), (60 * k, 200 - 50 * k, 90)) for k in range(3)]\n"
           "fr[0].save(sys.argv[1], save_all=True, append_images=fr[1:], lossless=True, duration=80)\n"
           "for k in range(3):\n    fr[k].save(sys.argv[2] % k)\n",
           {webp, dir.File("w-%d.png")});
    TRSMultiBitmap m;
    ASSERT_TRUE(m.Read(webp));
    ASSERT_EQ(m.Count(), 3);
    for (int32_t k = 0; k < 3; ++k) {
        TRSBitmap ref = Load(dir.File("w-" + std::to_string(k) + ".png")), page = Page(m, k);
        EXPECT_EQ(Differ(page, ref), 0) << k;
        EXPECT_EQ(m.GetParams(k)->FileName(), webp);
    }
}

TEST_F(MIO, WrittenGifsAndTiffsReadBackInOtherPrograms) {
    TRSMultiBitmap m;
    const int32_t widths[] = {10, 17, 24};
    for (int32_t k = 0; k < 3; ++k) {
        m.AppendImage(Solid(widths[k], 9, TRSPixelFormat::rs24RGB, static_cast<uint8_t>(60 * k)).get());
        m.SetImageDelayTime(k, 70);
    }
    // GIF: three frames, looping for ever in a file; none in a stream.
    const std::string gif = dir.File("out.gif");
    ASSERT_TRUE(m.Write(gif));
    EXPECT_EQ(Run({identify, "-format", "%n\n", gif}).substr(0, 2), "3\n");
    EXPECT_EQ(Python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                     "print(im.n_frames, im.info.get('loop'), im.info.get('duration'))\n",
                     {gif}),
              "3 0 70\n");
    TBytesStream s;
    ASSERT_TRUE(m.Write(s, 2));
    const std::vector<uint8_t>& bytes = s.Bytes();
    EXPECT_EQ(std::search(bytes.begin(), bytes.begin() + s.Size(), std::begin("NETSCAPE2.0"),
                          std::end("NETSCAPE2.0") - 1),
              bytes.begin() + s.Size());

    // TIFF: page sizes by tiffinfo, pixels by Pillow.
    const std::string tif = dir.File("out.tif");
    ASSERT_TRUE(m.Write(tif));
    std::string info;
    ASSERT_TRUE(FoundTool("tiffinfo", info));
    const std::string ti = Run({info, tif});
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_NE(ti.find("Image Width: " + std::to_string(widths[k]) + " Image Length: 9"),
                  std::string::npos)
            << ti;
    Python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
           "for k in range(im.n_frames):\n    im.seek(k); im.convert('RGB').save(sys.argv[2] % k)\n",
           {tif, dir.File("tif-%d.png")});
    for (int32_t k = 0; k < 3; ++k) {
        TRSBitmap ref = Load(dir.File("tif-" + std::to_string(k) + ".png")), page = Page(m, k);
        EXPECT_EQ(Differ(page, ref), 0) << k;
    }
    // And our own reader gives the same pages back, in order, with their parameters.
    TRSMultiBitmap back;
    ASSERT_TRUE(back.Read(tif));
    ASSERT_EQ(back.Count(), 3);
    for (int32_t k = 0; k < 3; ++k) {
        TRSBitmap a = Page(back, k), b = Page(m, k);
        EXPECT_EQ(Differ(a, b), 0);
        EXPECT_EQ(back.GetParams(k)->ImageIndex(), k);
    }
}

TEST_F(MIO, VideosInAndAviOut) {
    std::string ffmpeg, ffprobe;
    ASSERT_TRUE(FoundTool("ffmpeg", ffmpeg));
    ASSERT_TRUE(FoundTool("ffprobe", ffprobe));
    for (const char* name : {"v.avi", "v.mp4"}) {
        const std::string f = dir.File(name);
        ASSERT_EQ(RunTool({ffmpeg, "-v", "error", "-f", "lavfi", "-i",
                           "testsrc=duration=2:size=64x48:rate=25", "-c:v", "mpeg4", "-q:v", "2", f}),
                  0);
        TRSMultiBitmap m;
        auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
        // AVI by its extension; other videos through the media libraries.
        if (std::string(name) == "v.avi")
            ASSERT_TRUE(io->LoadFromFile(f, false)) << f;
        else
            ASSERT_TRUE(io->LoadFromMediaFile(f)) << f;
        ASSERT_EQ(m.Count(), 50) << f;
        for (int32_t k : {0, 49}) {
            EXPECT_EQ(m.GetImageDelayTime(k), 40) << f;
            EXPECT_EQ(m.GetImageWidth(k), 64);
            EXPECT_EQ(m.GetParams(k)->FileType(), std::string(name) == "v.avi" ? ft::AVI : 0) << f;
        }
        if (std::string(name) == "v.avi") {
            // Ten of them written back at 40 ms: 25 frames per second.
            while (m.Count() > 10)
                m.DeleteImage(m.Count() - 1);
            const std::string out = dir.File("ten.avi");
            io->SaveToFileAVI(out);
            ASSERT_FALSE(io->Aborting());
            const std::string probe = FfprobeStream(out, "v:0", "nb_read_frames,r_frame_rate");
            EXPECT_NE(probe.find("nb_read_frames=10"), std::string::npos) << probe;
            EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
        }
    }
}

// A video's frame count: AVI, MPEG and Windows Media files made by ffmpeg are counted through
// the media reading (their records count by it, and the multi-image component loads them
// through it), as the open dialog and the on-demand lists ask; ffprobe decodes as many, and
// the component reads as many.
TEST_F(MIO, VideosAreCountedByTheMediaReading) {
    std::string ffmpeg, ffprobe;
    ASSERT_TRUE(FoundTool("ffmpeg", ffmpeg));
    ASSERT_TRUE(FoundTool("ffprobe", ffprobe));
    const struct {
        const char* Name;
        const char* Codec;
        int32_t Code; // the record the name gives
    } cases[] = {{"v.avi", "mpeg4", ft::AVI}, {"v.mpg", "mpeg1video", ft::MPEG}, {"v.wmv", "wmv2", ft::WMV}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string f = dir.File(c.Name);
        ASSERT_EQ(RunTool({ffmpeg, "-v", "error", "-f", "lavfi", "-i",
                           "testsrc=duration=1:size=64x48:rate=25", "-c:v", c.Codec, f}),
                  0);
        const TRSFormatDescriptor* record = FormatRecord(c.Code);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->MultiImageRead);
        EXPECT_EQ(record->FrameCount, TRSFrameCount::rsfcMedia);
        const std::string probe = FfprobeStream(f, "v:0", "nb_read_frames");
        EXPECT_NE(probe.find("nb_read_frames=25"), std::string::npos) << probe;
        EXPECT_EQ(GetFileFrameCount(f), 25);
        // The multi-image component reads every one of them through the media libraries
        // (past the first group of pictures of an MPEG program stream too, which times only
        // some of its packets).
        TRSMultiBitmap m;
        auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
        EXPECT_TRUE(io->LoadFromMediaFile(f));
        EXPECT_EQ(m.Count(), 25);
    }
}

TEST_F(MIO, IconsOfManySizes) {
    std::string icotool;
    ASSERT_TRUE(FoundTool("icotool", icotool));
    TRSMultiBitmap m;
    const int32_t sizes[] = {16, 32, 48, 256};
    for (int32_t s : sizes)
        m.AppendImage(Solid(s, s, TRSPixelFormat::rs24RGB, static_cast<uint8_t>(s)).get());
    const std::string ico = dir.File("many.ico");
    ASSERT_TRUE(m.Write(ico));
    const std::string list = Run({icotool, "-l", ico});
    for (int32_t s : sizes)
        EXPECT_NE(list.find("--width=" + std::to_string(s) + " --height=" + std::to_string(s)),
                  std::string::npos)
            << list;
    TRSMultiBitmap back;
    ASSERT_TRUE(back.Read(ico));
    ASSERT_EQ(back.Count(), 4);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < 4; ++i)
        got.push_back(back.GetImageWidth(i));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{16, 32, 48, 256}));
}

TEST_F(MIO, DicomFramesAndTheirTwoErrors) {
    std::string dcmdump;
    ASSERT_TRUE(FoundTool("dcmdump", dcmdump));
    // Grey ramps that reach 0 and 255, so that the reader's display window is the identity.
    TRSMultiBitmap m;
    for (int32_t k = 0; k < 3; ++k) {
        TRSBitmap g(20, 10, TRSPixelFormat::rs8g);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const uint8_t v = static_cast<uint8_t>((x * 13 + y * 7 + k * 50) % 256);
                g.SetPixels(x, y, TRGB{v, v, v});
            }
        g.SetPixels(0, 0, TRGB{0, 0, 0});
        g.SetPixels(1, 0, TRGB{255, 255, 255});
        m.AppendImage(&g);
    }
    const std::string dcm = dir.File("three.dcm");
    ASSERT_TRUE(m.Write(dcm));
    const std::string dump = Run({dcmdump, dcm});
    EXPECT_NE(dump.find("(0028,0008) IS [3]"), std::string::npos) << dump;
    TRSMultiBitmap back;
    ASSERT_TRUE(back.Read(dcm));
    ASSERT_EQ(back.Count(), 3);
    for (int32_t k = 0; k < 3; ++k) {
        TRSBitmap a = Page(back, k), b = Page(m, k);
        EXPECT_EQ(Differ(a, b), 0) << k;
        EXPECT_EQ(back.GetImageDelayTime(k), 100) << dump;
    }

    TRSMultiBitmap rgba;
    rgba.AppendImage(Solid(4, 4, TRSPixelFormat::rs32RGB, 9).get());
    auto io = TRastrumMIO::CreateFromRSMBitmap(&rgba);
    try {
        io->SaveToFileDICOM(dir.File("rgba.dcm"));
        ADD_FAILURE() << "no error";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "DICOM saving: unsupported pixel format");
    }
    TRSMultiBitmap mixed;
    mixed.AppendImage(Solid(4, 4, TRSPixelFormat::rs8g, 9).get());
    mixed.AppendImage(Solid(5, 4, TRSPixelFormat::rs8g, 9).get());
    auto io2 = TRastrumMIO::CreateFromRSMBitmap(&mixed);
    TBytesStream s;
    try {
        io2->SaveToStreamDICOM(s);
        ADD_FAILURE() << "no error";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "DICOM saving: Frame sizes do not match");
    }
    EXPECT_GT(s.Size(), 132) << "the first frame was written and the file closed";
}

TEST_F(MIO, CountsAFileCannotHoldEndAtTheFirstFailedFrame) {
    // An icon directory claiming 65535 entries in 22 bytes, a DCX table with a page offset
    // past its end: nothing is stored, the load fails, no slot is left behind.
    std::vector<uint8_t> ico = {0, 0,  1, 0,    0xFF, 0xFF, 16, 16, 0, 0, 1,
                                0, 32, 0, 0x10, 0,    0,    0,  22, 0, 0, 0};
    std::vector<uint8_t> dcx = {0xB1, 0x68, 0xDE, 0x3A, 0x00, 0x10, 0, 0, 0, 0, 0, 0};
    for (auto* bytes : {&ico, &dcx}) {
        TRSMultiBitmap m;
        auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
        EXPECT_FALSE(
            io->LoadFromBuffer(bytes->data(), static_cast<int32_t>(bytes->size()), bytes == &ico ? 6 : 19));
        EXPECT_TRUE(io->Aborting());
        EXPECT_EQ(m.Count(), 0);
    }
}

TEST_F(MIO, DispatchRules) {
    TRSMultiBitmap m;
    auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
    int finished = 0;
    io->OnFinishWork = [&](TObject*) { ++finished; };
    EXPECT_FALSE(io->LoadFromFile("", 0));
    EXPECT_TRUE(io->Aborting());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(io->ParamsFromBuffer(nullptr, 0, 0));
    EXPECT_TRUE(io->Aborting());

    m.AppendImage(Solid(8, 8, TRSPixelFormat::rs24RGB, 1).get());
    m.AppendImage(Solid(8, 8, TRSPixelFormat::rs24RGB, 2).get());
    // A single-image extension is no multi-image format: nothing written.
    io->SaveToFile(dir.File("x.jpg"), 0);
    EXPECT_TRUE(io->Aborting());
    io->SaveToFile(dir.File("x.gif"), 3);
    EXPECT_TRUE(io->Aborting());
    EXPECT_FALSE(FileExists(dir.File("x.jpg")));
    EXPECT_FALSE(FileExists(dir.File("x.gif")));
    // No extension, no last file, parameters of a single-image type: TIFF.
    io->SaveToFile(dir.File("pages"), 0);
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(Run({identify, "-format", "%m\n", dir.File("pages")}).substr(0, 5), "TIFF\n");
    // After loading a GIF, an unknown extension writes a GIF.
    io->SaveToFile(dir.File("scan.gif"), 0);
    TRSMultiBitmap other;
    auto io3 = TRastrumMIO::CreateFromRSMBitmap(&other);
    ASSERT_TRUE(io3->LoadFromFile(dir.File("scan.gif"), 0));
    io3->SaveToFile(dir.File("out.xyz"), 0);
    EXPECT_EQ(Run({identify, "-format", "%m\n", dir.File("out.xyz")}).substr(0, 4), "GIF\n");

    // Files listed with "|": two loads, a finish for each and one more.
    finished = 0;
    TRSMultiBitmap list;
    auto io4 = TRastrumMIO::CreateFromRSMBitmap(&list);
    io4->OnFinishWork = [&](TObject*) { ++finished; };
    WriteAll(dir.File("pages.tif"), ReadBytes(dir.File("pages")));
    io4->LoadFromFiles(dir.File("pages.tif") + "|" + dir.File("scan.gif") + "|", false, false);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(finished, 3);

    // Header-only reads: one parameter record per page, no pixels.
    TRSMultiBitmap params;
    auto io5 = TRastrumMIO::CreateFromRSMBitmap(&params);
    ASSERT_TRUE(io5->ParamsFromFile(dir.File("pages"), 1));
    EXPECT_EQ(io5->ParamsCount(), 2);
    EXPECT_EQ(params.Count(), 0);
    EXPECT_EQ(io5->ParamsList()->GetParams(1)->Width(), 8);

    EXPECT_TRUE(TRastrumMIO::IsMultiReadableFileType(33));
    EXPECT_FALSE(TRastrumMIO::IsMultiReadableFileType(3));
    EXPECT_TRUE(TRastrumMIO::IsMultiWritableFileType(28));
    EXPECT_FALSE(TRastrumMIO::IsMultiWritableFileType(34));
}

// ---- animated GIFs written back ----
//
// Frames whose pixels did not change since they were read go into the new file as the bytes
// they were (their own patch, palette, position and disposal, so identify lists the same frame
// geometry); a changed frame, and every frame after it, is written anew; delays changed in
// the container reach the copied frames. Whatever the mix, reading the written file gives the
// container's frames, and "convert -coalesce" gives them too.

// Pillow: whole frames stored as the rectangles that changed, with every disposal, a delay of
// 0 and frames whose palettes differ.
std::string PartialFramesGif(MIO& t) {
    const std::string gif = t.dir.File("partial.gif");
    t.Python("import sys\nfrom PIL import Image, ImageDraw\n"
             "fr = []\n"
             "for k in range(7):\n"
             "    im = Image.new('RGB', (48, 32), (250, 250, 250 - 20 * k))\n"
             "    d = ImageDraw.Draw(im)\n"
             "    d.rectangle([k * 5, k * 3, k * 5 + 9, k * 3 + 7], fill=(200, 30 * k, 30))\n"
             "    d.line([0, 31 - k, 47, k], fill=(10 * k, 90, 200))\n"
             "    fr.append(im.convert('P', palette=Image.ADAPTIVE, colors=16 + k))\n"
             "fr[0].save(sys.argv[1], save_all=True, append_images=fr[1:],"
             " duration=[50, 0, 120, 30, 0, 70, 20], disposal=[1, 2, 1, 3, 1, 2, 1], loop=0)\n",
             {gif});
    return gif;
}

// Every frame of File reads as the container's frame (with its delay), and as ImageMagick
// coalesces it.
void ExpectSameFrames(MIO& t, const std::string& File, TRSMultiBitmap& Want) {
    TRSMultiBitmap back;
    ASSERT_TRUE(back.Read(File)) << File;
    ASSERT_EQ(back.Count(), Want.Count());
    ASSERT_EQ(RunTool({t.convert, File, "-coalesce", "PNG32:" + t.dir.File("same-%d.png")}), 0);
    for (int32_t k = 0; k < Want.Count(); ++k) {
        TRSBitmap want = Page(Want, k), got = Page(back, k);
        TRSBitmap coalesced = Load(t.dir.File("same-" + std::to_string(k) + ".png"));
        EXPECT_EQ(Differ(want, got), 0) << File << " frame " << k;
        EXPECT_EQ(Differ(want, coalesced), 0) << File << " frame " << k << " against convert -coalesce";
        EXPECT_EQ(back.GetImageDelayTime(k), Want.GetImageDelayTime(k)) << File << " frame " << k;
    }
}

TEST_F(MIO, GifFramesKeepTheirBytesUntilTheirPixelsChange) {
    const std::string source = PartialFramesGif(*this);
    TRSMultiBitmap m;
    ASSERT_TRUE(m.Read(source));
    ASSERT_EQ(m.Count(), 7);
    const auto geometry = [&](const std::string& File) {
        return Lines(Run({identify, "-format", "%w %h %X %Y %D\n", File}));
    };
    const std::vector<std::string> frames = geometry(source);

    // Nothing changed: the same frames, rectangle for rectangle, looping for ever.
    const std::string same = dir.File("same.gif");
    ASSERT_TRUE(m.Write(same));
    EXPECT_EQ(geometry(same), frames);
    EXPECT_EQ(Python("import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).info.get('loop'))\n",
                     {same}),
              "0\n");
    ExpectSameFrames(*this, same, m);

    // A new delay on frame 1 (a copied frame), new pixels on frame 4: frames 0 to 3 are
    // still copied, 4 and later are whole frames written anew.
    m.SetImageDelayTime(1, 330);
    TRSBitmap four = Page(m, 4);
    four.SetPixels(3, 4, TRGB{1, 2, 3});
    m.SetImage(4, &four);
    const std::string edited = dir.File("edited.gif");
    ASSERT_TRUE(m.Write(edited));
    const std::vector<std::string> now = geometry(edited);
    ASSERT_EQ(now.size(), 7u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(now[k], frames[k]) << "frame " << k << " copied";
    for (size_t k = 4; k < 7; ++k)
        EXPECT_EQ(now[k].substr(0, 12), "48 32 +0 +0 ") << "frame " << k << " written whole: " << now[k];
    EXPECT_EQ(Lines(Run({identify, "-format", "%T\n", edited}))[1], "33");
    ExpectSameFrames(*this, edited, m);

    // Frames in another order: only a frame that follows its own predecessor is copied.
    m.MoveImage(2, 1);
    const std::string moved = dir.File("moved.gif");
    ASSERT_TRUE(m.Write(moved));
    ExpectSameFrames(*this, moved, m);
}

TEST_F(MIO, GifFramesCopiedIntoStreamsAndWithoutGraphicControls) {
    const std::string source = PartialFramesGif(*this);
    const auto geometry = [&](const std::string& File) {
        return Lines(Run({identify, "-format", "%w %h %X %Y\n", File}));
    };
    // The same frames without their graphic control blocks (as in a GIF87a file): each copy
    // gets one, so the container's delay is kept.
    const std::string bytes = ReadAll(source);
    std::string stripped;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes.compare(i, 3, "\x21\xF9\x04") == 0 && i + 8 <= bytes.size() && bytes[i + 7] == 0) {
            i += 8;
            continue;
        }
        stripped += bytes[i++];
    }
    const std::string bare = dir.File("bare.gif");
    WriteAll(bare, stripped);
    TRSMultiBitmap m;
    ASSERT_TRUE(m.Read(bare));
    ASSERT_EQ(m.Count(), 7);
    m.SetImageDelayTime(2, 90);
    const std::string out = dir.File("bare-out.gif");
    ASSERT_TRUE(m.Write(out));
    EXPECT_EQ(geometry(out), geometry(bare));
    EXPECT_EQ(Lines(Run({identify, "-format", "%T\n", out}))[2], "9");
    ExpectSameFrames(*this, out, m);

    // Into a stream: the frames copied as well, without the looping block a file gets.
    TRSMultiBitmap s;
    ASSERT_TRUE(s.Read(source));
    TBytesStream ms;
    ASSERT_TRUE(s.Write(ms, 2));
    const std::string written(reinterpret_cast<const char*>(ms.Bytes().data()),
                              static_cast<size_t>(ms.Size()));
    EXPECT_EQ(written.find("NETSCAPE2.0"), std::string::npos);
    const std::string streamed = dir.File("streamed.gif");
    WriteAll(streamed, written);
    EXPECT_EQ(geometry(streamed), geometry(source));
    ExpectSameFrames(*this, streamed, s);
}

TEST_F(MIO, GifFramesAfterAnEditedTransparentFrameAreAllWrittenAnew) {
    // A transparent screen with two patches: the composed frames have transparent pixels,
    // which would show the copied frames' picture through the first frame written anew.
    const std::string gif = dir.File("clear.gif");
    ASSERT_EQ(RunTool({convert,       "-dispose", "None",       "-page",    "40x30+2+2", "-size",   "20x20",
                       "xc:red",      "-page",    "40x30+12+6", "-size",    "8x8",       "xc:blue", "-page",
                       "40x30+20+14", "-size",    "6x6",        "xc:green", "-loop",     "0",       gif}),
              0);
    TRSMultiBitmap m;
    ASSERT_TRUE(m.Read(gif));
    ASSERT_EQ(m.Count(), 3);
    TRSBitmap one = Page(m, 1);
    ASSERT_TRUE(one.HasAlphaChannel(true));
    one.SetPixels(30, 25, TRGB{9, 9, 9});
    m.SetImage(1, &one);
    const std::string out = dir.File("clear-out.gif");
    ASSERT_TRUE(m.Write(out));
    EXPECT_EQ(Lines(Run({identify, "-format", "%w %h %X %Y\n", out})).front(), "40 30 +0 +0")
        << "the first frame is written anew too";
    ExpectSameFrames(*this, out, m);
}

// The frames of a GIF file as it holds them (their own bytes).
std::vector<std::vector<uint8_t>> RawFrames(const std::string& File) {
    const std::string bytes = ReadAll(File);
    TMemoryStream ms;
    ms.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    ms.SetPosition(0);
    std::vector<uint8_t> header;
    std::vector<TGIFRawFrame> frames;
    EXPECT_TRUE(ReadGIFRawFrames(ms, header, frames)) << File;
    std::vector<std::vector<uint8_t>> out;
    for (TGIFRawFrame& f : frames)
        out.push_back(std::move(f.Bytes));
    return out;
}

TEST_F(MIO, GifFramesChangedInPlaceAreWrittenAnew) {
    // Frames only read since they were read from the file keep their bytes without their pixels
    // being read back; every route that can change pixels where they are stored is seen: a
    // borrowed frame given back changed, one still borrowed while the file is written, and
    // rows written through the image list itself.
    const std::string source = PartialFramesGif(*this);
    TRSMultiBitmap m;
    ASSERT_TRUE(m.Read(source));
    ASSERT_EQ(m.Count(), 7);
    const std::string untouched = dir.File("untouched.gif");
    ASSERT_TRUE(m.Write(untouched));
    for (int32_t k = 0; k < m.Count(); ++k)
        (void)Page(m, k);
    (void)m.GetImageWidth(3);
    const std::string readOnly = dir.File("read-only.gif");
    ASSERT_TRUE(m.Write(readOnly));
    EXPECT_EQ(ReadAll(readOnly), ReadAll(untouched)) << "frames only read are still copied";
    const std::vector<std::vector<uint8_t>> copied = RawFrames(untouched);
    ASSERT_EQ(copied.size(), 7u);

    // How many frames, from the first, are the copied ones.
    const auto copiedRun = [&](const std::string& File) {
        const std::vector<std::vector<uint8_t>> now = RawFrames(File);
        size_t k = 0;
        while (k < now.size() && k < copied.size() && now[k] == copied[k])
            ++k;
        return k;
    };
    struct Case {
        const char* what;
        int32_t frame;
        std::function<void(TRSMultiBitmap&, int32_t)> change;
        bool heldWhileWriting;
    };
    const std::vector<Case> cases = {
        {"borrowed and given back changed", 3,
         [](TRSMultiBitmap& c, int32_t k) {
             c.GetTRSBitmap(k)->SetPixels(5, 6, TRGB{1, 2, 3});
             c.ReleaseBitmap(k, true);
         },
         false},
        {"still borrowed while written", 2,
         [](TRSMultiBitmap& c, int32_t k) {
             c.GetTRSBitmap(k)->SetPixels(40, 1, TRGB{4, 5, 6});
         },
         true},
        {"rows of the image list", 5,
         [](TRSMultiBitmap& c, int32_t k) {
             TRSBitmapOrigin origin{};
             auto* rows =
                 static_cast<uint8_t*>(c.RS_ImageList()->GetImageBits(c.GetImageInfo(k)->image, origin));
             ASSERT_NE(rows, nullptr);
             rows[0] ^= 0xFF;
             rows[1] ^= 0x0F;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRSMultiBitmap e;
        ASSERT_TRUE(e.Read(source));
        ASSERT_EQ(e.Count(), 7);
        c.change(e, c.frame);
        const std::string out = dir.File(std::string("in-place-") + std::to_string(c.frame) + ".gif");
        ASSERT_TRUE(e.Write(out));
        EXPECT_EQ(copiedRun(out), static_cast<size_t>(c.frame)) << "frames before it copied, it written anew";
        ExpectSameFrames(*this, out, e); // a borrowed frame reads as its borrowed pixels
        if (c.heldWhileWriting)
            e.ReleaseBitmap(c.frame, false);
    }
}

// Each page of a TIFF as Pillow reads it: its compression and a digest of its strips as the
// file holds them, one line a page.
std::vector<std::string> TiffStrips(MIO& t, const std::string& File) {
    return Lines(t.Python("import hashlib, sys\nfrom PIL import Image\n"
                          "data = open(sys.argv[1], 'rb').read()\n"
                          "im = Image.open(sys.argv[1])\n"
                          "for k in range(im.n_frames):\n"
                          "    im.seek(k)\n"
                          "    t = im.tag_v2\n"
                          "    s = b''.join(data[o:o + n] for o, n in zip(t[273], t[279]))\n"
                          "    print(t[259], t.get(317, 1), len(t[273]), hashlib.sha1(s).hexdigest())\n",
                          {File}));
}

TEST_F(MIO, TiffPagesKeepTheirStripsUntilTheirPixelsOrCodingChange) {
    // Three pages, LZW with the predictor in strips of 8 rows, as libtiff writes them.
    std::string tiffcp;
    ASSERT_TRUE(FoundTool("tiffcp", tiffcp));
    const std::string plain = dir.File("plain.tif"), source = dir.File("pages.tif");
    ASSERT_EQ(
        RunTool({convert, "-size", "40x30", "gradient:red-blue", "gradient:green-yellow",
                 "gradient:white-black", "-type", "TrueColor", "-depth", "8", "-compress", "None", plain}),
        0);
    ASSERT_EQ(RunTool({tiffcp, "-c", "lzw:2", "-r", "8", plain, source}), 0);
    const std::vector<std::string> strips = TiffStrips(*this, source);
    ASSERT_EQ(strips.size(), 3u);
    ASSERT_EQ(strips[0].substr(0, 6), "5 2 4 ") << strips[0];

    // Nothing changed: every page's strips as they were.
    TRSMultiBitmap m;
    ASSERT_TRUE(m.Read(source));
    ASSERT_EQ(m.Count(), 3);
    const std::string same = dir.File("same.tif");
    ASSERT_TRUE(m.Write(same));
    EXPECT_EQ(TiffStrips(*this, same), strips);
    ExpectSameFrames(*this, same, m);

    // New pixels on page 1: page 0 keeps its strips, page 1 (and those after it) are coded anew.
    TRSBitmap one = Page(m, 1);
    one.SetPixels(3, 4, TRGB{1, 2, 3});
    m.SetImage(1, &one);
    const std::string edited = dir.File("edited.tif");
    ASSERT_TRUE(m.Write(edited));
    const std::vector<std::string> now = TiffStrips(*this, edited);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], strips[0]);
    EXPECT_NE(now[1], strips[1]);
    ExpectSameFrames(*this, edited, m);

    // Unchanged pixels asked for another coding: coded so, not copied.
    TRSMultiBitmap z;
    ASSERT_TRUE(z.Read(source));
    z.GetParams(0)->SetTIFF_Compression(TIOTIFFCompression::ioTIFF_ZIP);
    const std::string zip = dir.File("zip.tif");
    ASSERT_TRUE(z.Write(zip));
    const std::vector<std::string> zipped = TiffStrips(*this, zip);
    ASSERT_EQ(zipped.size(), 3u);
    EXPECT_EQ(zipped[0].substr(0, 2), "8 ") << zipped[0];
    ExpectSameFrames(*this, zip, z);
}

} // namespace rs::test::mio_test
