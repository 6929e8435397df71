// Rows from a reader straight into a writer: the file written is byte for byte the one a
// load of the whole image and a save write, for every layout the pipeline takes; what it
// does not take is declined before any file is touched; a failure part way through leaves
// the target as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "file_size_limit.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsformats.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsrotate.h"
#include "rsrowpipe.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "stored_raster_test_util.h"
#include "tiff_test_util.h"
#include "tool_runner.h"

namespace rs {
namespace rowpipe_test {

using namespace rs::test;
using namespace rs::test::stored;

class RowPipeTest : public CodecTest {};

using TPrepare = std::function<void(TIOParams&)>;

// The whole-image way: a load, the caller's changes, a save (what the pipeline stands in for).
bool LoadAndSave(const std::string& In, int32_t InCode, const std::string& Out, int32_t OutCode,
                 const TPrepare& Prepare) {
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    if (!io->LoadFromFile(In, InCode) || io->Aborting())
        return false;
    if (Prepare)
        Prepare(io->Params());
    io->SaveToFile(Out, OutCode);
    return !io->Aborting();
}

// Setup changes the parameters before the file is read.
TRSRowReadResult Pipe(const std::string& In, int32_t InCode, const std::string& Out, int32_t OutCode,
                      const TPrepare& Prepare, const TPrepare& Setup = nullptr) {
    TRSBitmap none;
    auto io = TRastrumIO::CreateFromBitmap(&none);
    if (Setup)
        Setup(io->Params());
    const TRSRowReadResult r = PipeImageFile(In, InCode, Out, OutCode, io->Params(), Prepare);
    EXPECT_TRUE(none.IsEmpty()) << "the pipeline made no bitmap";
    return r;
}

// A colour pixmap with gradients, edges and noise, so every DCT block and every chroma
// sample differs (odd sizes: partial blocks and row groups at the edges).
std::string MakePixmap(int32_t W, int32_t H, const std::string& Comment = "") {
    std::string s = "P6\n" + (Comment.empty() ? "" : "# " + Comment + "\n") + std::to_string(W) + " " +
                    std::to_string(H) + "\n255\n";
    uint32_t seed = 12345;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 15) - 8;
            const int edge = (x / 7 + y / 5) % 2 ? 60 : 0;
            auto clamp = [](int v) { return static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v); };
            s += clamp(x * 255 / W + noise);
            s += clamp(y * 255 / H + edge + noise);
            s += clamp((x + y) * 127 / (W + H) + 64 - edge / 2 + noise);
        }
    return s;
}

void SetJpeg(TIOParams& P, int32_t Quality, TIOJPEGCromaSubsampling Sub, bool Progressive, bool Optimal,
             TIOJPEGColorspace Space = TIOJPEGColorspace::ioJPEG_YCbCr) {
    P.SetJPEG_Quality(Quality);
    P.SetJPEG_CromaSubsampling(Sub);
    P.SetJPEG_Progressive(Progressive);
    P.SetJPEG_OptimalHuffman(Optimal);
    P.SetJPEG_ColorSpace(Space);
    P.SetJPEG_DCTMethod(TIOJPEGDctMethod::ioJPEG_ISLOW);
}

// Pixmaps to JPEG under every setting the writer has, and the comment lines a pixmap
// carries: the same bytes as a load and a save.
TEST_F(RowPipeTest, PixmapToJpegWritesWhatTheSaveWrites) {
    using S = TIOJPEGCromaSubsampling;
    using C = TIOJPEGColorspace;
    struct TCase {
        const char* Name;
        int32_t W, H;
        TPrepare Prepare;
    };
    const TCase cases[] = {
        {"q90 4:2:0", 61, 37, [](TIOParams& P) { SetJpeg(P, 90, S::ioJPEG_HIGH, false, false); }},
        {"q75 4:2:2", 40, 33, [](TIOParams& P) { SetJpeg(P, 75, S::ioJPEG_MEDIUM, false, false); }},
        {"q100 4:4:4", 17, 9, [](TIOParams& P) { SetJpeg(P, 100, S::ioJPEG_NONE, false, false); }},
        {"progressive", 64, 48, [](TIOParams& P) { SetJpeg(P, 85, S::ioJPEG_HIGH, true, false); }},
        {"optimal tables", 33, 65, [](TIOParams& P) { SetJpeg(P, 90, S::ioJPEG_HIGH, false, true); }},
        {"grey", 30, 20,
         [](TIOParams& P) { SetJpeg(P, 90, S::ioJPEG_HIGH, false, false, C::ioJPEG_GRAYLEV); }},
        {"rgb", 30, 20, [](TIOParams& P) { SetJpeg(P, 90, S::ioJPEG_NONE, false, false, C::ioJPEG_RGB); }},
        {"resolution", 19, 23,
         [](TIOParams& P) {
             SetJpeg(P, 90, S::ioJPEG_HIGH, false, false);
             P.SetDpiX(150);
             P.SetDpiY(72);
         }},
        {"as loaded", 1, 1, nullptr},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string in = dir.File("in.ppm");
        WriteFileBytes(in, MakePixmap(c.W, c.H, "made by a test"));
        ASSERT_TRUE(LoadAndSave(in, ft::PXM, dir.File("whole.jpg"), ft::JPEG, c.Prepare));
        ASSERT_EQ(Pipe(in, ft::PXM, dir.File("rows.jpg"), ft::JPEG, c.Prepare), TRSRowReadResult::rrrDone);
        const std::string whole = ReadFileBytes(dir.File("whole.jpg"));
        EXPECT_GT(whole.size(), 100u);
        EXPECT_TRUE(whole == ReadFileBytes(dir.File("rows.jpg")));
    }
}

// JPEG files of every colour space the pipeline takes, to a pixmap: the same bytes as a load
// and a save; also back to JPEG (a re-encode) and pixmap to pixmap.
TEST_F(RowPipeTest, JpegToPixmapWritesWhatTheSaveWrites) {
    const auto ppm = [](TIOParams& P) {
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(3);
    };
    struct TCase {
        const char* File;
        int32_t OutCode;
        const char* OutName;
        TPrepare Prepare;
    };
    const TCase cases[] = {
        {"jpeg/generated/cjpeg_420.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/cjpeg_422.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/cjpeg_444.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/cjpeg_440.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/cjpeg_progressive.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/cjpeg_restart_every_row.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/cjpeg_arithmetic.jpg", ft::PXM, "out.ppm", ppm},
        // A grey file gives colour rows, the grey repeated, as a load into 24 bits does.
        {"jpeg/generated/cjpeg_grayscale.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/cjpeg_rgb_no_ycc.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/generated/im_17x13_odd.jpg", ft::PXM, "out.ppm", nullptr},
        {"jpeg/generated/exif_orientation_1.jpg", ft::PXM, "out.ppm", ppm},
        {"jpeg/libjpeg-turbo/testorig.jpg", ft::PXM, "out.ppm", ppm},
        // Re-encoded with the markers and the settings the file was read with.
        {"jpeg/generated/exif_full_tags.jpg", ft::JPEG, "out.jpg", nullptr},
        {"jpeg/iptc.jpg", ft::JPEG, "out.jpg", nullptr},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string in = DataPath(c.File);
        const std::string whole = dir.File(std::string("whole_") + c.OutName);
        const std::string rows = dir.File(std::string("rows_") + c.OutName);
        ASSERT_TRUE(LoadAndSave(in, ft::JPEG, whole, c.OutCode, c.Prepare));
        ASSERT_EQ(Pipe(in, ft::JPEG, rows, c.OutCode, c.Prepare), TRSRowReadResult::rrrDone);
        const std::string a = ReadFileBytes(whole);
        EXPECT_GT(a.size(), 20u);
        EXPECT_TRUE(a == ReadFileBytes(rows));
    }
    // Pixmap to pixmap, its comment kept.
    const std::string in = dir.File("in.ppm");
    WriteFileBytes(in, MakePixmap(23, 31, "kept"));
    ASSERT_TRUE(LoadAndSave(in, ft::PXM, dir.File("whole.ppm"), ft::PXM, nullptr));
    ASSERT_EQ(Pipe(in, ft::PXM, dir.File("rows.ppm"), ft::PXM, nullptr), TRSRowReadResult::rrrDone);
    EXPECT_EQ(ReadFileBytes(dir.File("rows.ppm")), ReadFileBytes(dir.File("whole.ppm")));
    // The samples as read, behind the writer's own header with the comment.
    const std::string made = MakePixmap(23, 31, "kept"), rows = ReadFileBytes(dir.File("rows.ppm"));
    EXPECT_EQ(rows.substr(0, 11), "P6 \n# kept\n");
    EXPECT_TRUE(rows.substr(rows.size() - 23 * 31 * 3) == made.substr(made.size() - 23 * 31 * 3));
}

// What needs more than the rows as decoded, or another kind of output, is declined: no
// output file appears and an existing one keeps its bytes, and the whole-image way then
// serves the request.
TEST_F(RowPipeTest, DeclinesWhatItDoesNotStream) {
    TempDir dir;
    WriteFileBytes(dir.File("grey.pgm"), "P5 3 2 255\n\x01\x02\x03\x04\x05\x06");
    WriteFileBytes(dir.File("plain.ppm"), "P3 1 1 255\n1 2 3\n");
    WriteFileBytes(dir.File("wide.ppm"), std::string("P6 1 1 65535\n\x01\x02\x03\x04\x05\x06", 19));
    WriteFileBytes(dir.File("small.ppm"), "P6 1 1 200\n\x01\x02\x03");
    WriteFileBytes(dir.File("colour.ppm"), MakePixmap(9, 7));
    WriteFileBytes(dir.File("tall.ppm"), MakePixmap(2, 70000)); // taller than a JPEG holds
    const auto cmyk = [](TIOParams& P) { P.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_CMYK); };
    const auto grey = [](TIOParams& P) {
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(1);
    };
    const auto turn = [](TIOParams& P) { P.SetJPEG_EnableAdjustOrientation(true); };
    struct TCase {
        std::string In;
        int32_t InCode;
        const char* Out;
        int32_t OutCode;
        TPrepare Prepare;
        TPrepare Setup = nullptr;
    };
    const TCase cases[] = {
        {DataPath("jpeg/generated/im_cmyk_adobe.jpg"), ft::JPEG, "a.ppm", ft::PXM, nullptr},
        {DataPath("jpeg/generated/exif_orientation_6.jpg"), ft::JPEG, "a.ppm", ft::PXM, nullptr, turn},
        {DataPath("jpeg/generated/exif_orientation_3.jpg"), ft::JPEG, "a.jpg", ft::JPEG, nullptr, turn},
        {DataPath("jpeg/generated/cjpeg_420.jpg"), ft::JPEG, "a.pbm", ft::PXM, nullptr},
        {DataPath("jpeg/generated/cjpeg_420.jpg"), ft::JPEG, "a.ppm", ft::PXM,
         [](TIOParams& P) { P.SetBitsPerSample(16); }},
        {dir.File("colour.ppm"), ft::PXM, "a.png", ft::PNG, grey},
        {dir.File("colour.ppm"), ft::PXM, "a.png", ft::PNG, [](TIOParams& P) { P.SetPNG_Interlaced(true); }},
        {dir.File("colour.ppm"), ft::PXM, "a.png", ft::PNG, [](TIOParams& P) { P.SetBitsPerSample(1); }},
        {dir.File("grey.pgm"), ft::PXM, "a.jpg", ft::JPEG, nullptr},
        {dir.File("plain.ppm"), ft::PXM, "a.jpg", ft::JPEG, nullptr},
        {dir.File("wide.ppm"), ft::PXM, "a.jpg", ft::JPEG, nullptr},
        {dir.File("small.ppm"), ft::PXM, "a.jpg", ft::JPEG, nullptr},
        {dir.File("colour.ppm"), ft::PXM, "a.jpg", ft::JPEG, cmyk},
        {dir.File("tall.ppm"), ft::PXM, "a.jpg", ft::JPEG, nullptr},
        {dir.File("colour.ppm"), ft::PXM, "a.tif", ft::TIFF, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.In + " -> " + c.Out);
        const std::string out = dir.File(c.Out);
        std::remove(out.c_str());
        EXPECT_EQ(Pipe(c.In, c.InCode, out, c.OutCode, c.Prepare, c.Setup), TRSRowReadResult::rrrDeclined);
        EXPECT_EQ(dir.Entries().count(c.Out), 0u);
        WriteFileBytes(out, "old");
        EXPECT_EQ(Pipe(c.In, c.InCode, out, c.OutCode, c.Prepare, c.Setup), TRSRowReadResult::rrrDeclined);
        EXPECT_EQ(ReadFileBytes(out), "old");
        std::remove(out.c_str());
    }
}

// Colour rows to a graymap (the name .pgm, or one sample asked of a .ppm): each row taken to
// grey as it comes, by the grey weights of the settings and by a converter the settings hold,
// the bytes a load and a save write; a file cut short leaves the target as it was.
TEST_F(RowPipeTest, ColourToGraymapStreamsWhatTheSaveWrites) {
    TempDir dir;
    WriteFileBytes(dir.File("colour.ppm"), MakePixmap(67, 41, "kept"));
    const std::string pixmap = MakePixmap(67, 41);
    WriteFileBytes(dir.File("cut.ppm"), pixmap.substr(0, pixmap.size() - 500));
    const auto grey = [](TIOParams& P) {
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(1);
    };
    const auto rec601 = [] {
        GetGlobalSettings()->SetRedToGrayCoef(30);
        GetGlobalSettings()->SetGreenToGrayCoef(59);
        GetGlobalSettings()->SetBlueToGrayCoef(11);
    };
    // A converter of the settings: the grey of the green sample alone.
    const auto green = [] {
        GetGlobalSettings()->SetConvertColorFunction(
            [](const void* In, TRSCMSColorSpace, void* Out, TRSCMSColorSpace, int32_t Width, TIOParams*) {
                for (int32_t x = 0; x < Width; ++x)
                    static_cast<uint8_t*>(Out)[x] = static_cast<const uint8_t*>(In)[x * 3 + 1];
            });
    };
    struct TCase {
        const char* Name;
        std::string In;
        int32_t InCode;
        const char* Out;
        TPrepare Prepare;
        std::function<void()> Settings;
    };
    const TCase cases[] = {
        {"pixmap to .pgm", dir.File("colour.ppm"), ft::PXM, "out.pgm", nullptr, nullptr},
        {"one sample asked", dir.File("colour.ppm"), ft::PXM, "out.ppm", grey, nullptr},
        {"weights 30/59/11", dir.File("colour.ppm"), ft::PXM, "out.pgm", nullptr, rec601},
        {"the settings' converter", dir.File("colour.ppm"), ft::PXM, "out.pgm", nullptr, green},
        {"JPEG 4:2:0", DataPath("jpeg/generated/cjpeg_420.jpg"), ft::JPEG, "out.pgm", nullptr, nullptr},
        {"grey JPEG", DataPath("jpeg/generated/cjpeg_grayscale.jpg"), ft::JPEG, "out.pgm", nullptr, nullptr},
    };
    const TRSConvertColorFunction original = GetGlobalSettings()->ConvertColorFunction();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Settings)
            c.Settings();
        const std::string whole = dir.File(std::string("whole_") + c.Out),
                          rows = dir.File(std::string("rows_") + c.Out);
        ASSERT_TRUE(LoadAndSave(c.In, c.InCode, whole, ft::PXM, c.Prepare));
        ASSERT_EQ(Pipe(c.In, c.InCode, rows, ft::PXM, c.Prepare), TRSRowReadResult::rrrDone);
        const std::string a = ReadFileBytes(whole);
        EXPECT_EQ(a.substr(0, 3), "P5 ");
        EXPECT_TRUE(a == ReadFileBytes(rows));
        GetGlobalSettings()->SetConvertColorFunction(original);
    }
    // Every grey level of the weights 30/59/11 is the truncated weighted sum of the row's
    // samples in the file's order (red first).
    rec601();
    ASSERT_EQ(Pipe(dir.File("colour.ppm"), ft::PXM, dir.File("w.pgm"), ft::PXM, nullptr),
              TRSRowReadResult::rrrDone);
    const std::string out = ReadFileBytes(dir.File("w.pgm"));
    ASSERT_GT(out.size(), 67u * 41u);
    EXPECT_EQ(out.substr(0, out.size() - 67 * 41), "P5 \n# kept\n67 41 255\n");
    const std::string px = out.substr(out.size() - 67 * 41), in = pixmap.substr(pixmap.size() - 67 * 41 * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        const auto r = static_cast<uint8_t>(in[i * 3]), g = static_cast<uint8_t>(in[i * 3 + 1]),
                   b = static_cast<uint8_t>(in[i * 3 + 2]);
        ASSERT_NEAR(static_cast<uint8_t>(px[i]), (r * 30 + g * 59 + b * 11) / 100, 1) << i;
    }
    // Cut short: failed, the old file kept.
    WriteFileBytes(dir.File("old.pgm"), "old");
    EXPECT_EQ(Pipe(dir.File("cut.ppm"), ft::PXM, dir.File("old.pgm"), ft::PXM, nullptr),
              TRSRowReadResult::rrrFailed);
    EXPECT_EQ(ReadFileBytes(dir.File("old.pgm")), "old");
}

// A file that ends part way through its rows, or whose data the library refuses, fails: the target
// keeps its old bytes (or does not appear), and no temporary file is left beside it.
TEST_F(RowPipeTest, AFailurePartWayLeavesTheTargetAsItWas) {
    TempDir src;
    const std::string pixmap = MakePixmap(50, 64);
    WriteFileBytes(src.File("cut.ppm"), pixmap.substr(0, pixmap.size() / 3));
    // A progressive file whose Huffman table between two later scans is bogus (counts above
    // 256 codes): the library stops with an error once the output is begun.
    std::string prog = ReadFileBytes(DataPath("jpeg/generated/cjpeg_progressive.jpg"));
    const size_t sos = prog.find("\xFF\xDA");
    const size_t dht = prog.find("\xFF\xC4", sos);
    ASSERT_NE(dht, std::string::npos);
    prog.replace(dht + 5, 16, std::string(16, '\xFF'));
    WriteFileBytes(src.File("bad_table.jpg"), prog);
    WriteFileBytes(src.File("noimage.jpg"), "\xFF\xD8\xFF\xD9");
    WriteFileBytes(src.File("bad.ppm"), "P6 0 5 255\n");
    struct TCase {
        const char* In;
        int32_t InCode;
        const char* Out;
        int32_t OutCode;
    };
    const TCase cases[] = {
        {"cut.ppm", ft::PXM, "t.jpg", ft::JPEG},       {"cut.ppm", ft::PXM, "t.ppm", ft::PXM},
        {"bad_table.jpg", ft::JPEG, "t.ppm", ft::PXM}, {"bad_table.jpg", ft::JPEG, "t.jpg", ft::JPEG},
        {"noimage.jpg", ft::JPEG, "t.ppm", ft::PXM},   {"bad.ppm", ft::PXM, "t.jpg", ft::JPEG},
    };
    for (const TCase& c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.In) + " -> " + c.Out + (existing ? " (over a file)" : ""));
            TempDir dir;
            const std::string out = dir.File(c.Out);
            if (existing)
                WriteFileBytes(out, "the old content");
            EXPECT_EQ(Pipe(src.File(c.In), c.InCode, out, c.OutCode, nullptr), TRSRowReadResult::rrrFailed);
            if (existing) {
                EXPECT_EQ(ReadFileBytes(out), "the old content");
            }
            EXPECT_EQ(dir.Entries().size(), existing ? 1u : 0u);
        }
    }
}

// The writer's bytes written behind it on a second thread and written by the reading thread
// alone give the same file; a write the system refuses part way (a full disk) fails the pipe
// as the writer's failure either way, and leaves no file.
TEST_F(RowPipeTest, WritesBehindTheWriterOrNotTheSameBytesAndTheSameFailure) {
    TempDir dir;
    // Larger than one buffer of the writes behind: about 3 MiB of rows.
    WriteFileBytes(dir.File("in.ppm"), MakePixmap(1021, 1031));
    auto* s = GetGlobalSettings();
    const int32_t threads = s->ImageProcMaxThreads();
    for (const int32_t n : {1, 4}) {
        SCOPED_TRACE(n);
        s->SetImageProcMaxThreads(n);
        // The last row: a JPEG read into a pixmap, whose rows are decoded straight into the
        // memory the writes behind lend.
        const std::pair<const char*, const char*> rows[] = {
            {"in.ppm", "out.ppm"}, {"in.ppm", "out.pgm"}, {"in.ppm", "out.jpg"}, {"out.jpg", "back.ppm"}};
        for (const auto& [in, out] : rows) {
            const int32_t inCode = std::string(in).ends_with(".jpg") ? ft::JPEG : ft::PXM;
            const int32_t code = std::string(out).ends_with(".jpg") ? ft::JPEG : ft::PXM;
            ASSERT_EQ(Pipe(dir.File(in), inCode, dir.File(out), code, nullptr), TRSRowReadResult::rrrDone);
            ASSERT_TRUE(
                LoadAndSave(dir.File(in), inCode, dir.File(std::string("whole_") + out), code, nullptr));
            EXPECT_TRUE(ReadFileBytes(dir.File(out)) == ReadFileBytes(dir.File(std::string("whole_") + out)))
                << out;
        }
        // Every row handed in one piece (a page drawn whole), larger than a buffer of the writes
        // behind: it goes out from where it lies, the same bytes.
        const std::string pixmap = ReadFileBytes(dir.File("in.ppm"));
        std::vector<uint8_t> pixels(pixmap.end() - 1021 * 1031 * 3, pixmap.end());
        const auto atOnce = [&pixels](TRSRowSink& Sink) {
            std::vector<uint8_t*> rows(1031);
            for (size_t y = 0; y < rows.size(); ++y)
                rows[y] = pixels.data() + y * 1021 * 3;
            return Sink.Put(rows.data(), 1031);
        };
        const auto saveAtOnce = [&](const std::string& Name) {
            TIOParams p;
            return SaveRowsToFile(dir.File(Name), ft::PXM, 1021, 1031, TRSPixelFormat::rs24RGB, p, atOnce);
        };
        ASSERT_EQ(saveAtOnce("once.ppm"), TRSRowReadResult::rrrDone);
        EXPECT_TRUE(ReadFileBytes(dir.File("once.ppm")) == ReadFileBytes(dir.File("out.ppm")));
        // A file size limit of 512 KiB for the process stands for a full disk: the write
        // past it fails (EFBIG, its signal ignored), and no file is left.
        FileSizeLimit limit(uint64_t{1} << 19);
        ASSERT_TRUE(limit.Held());
        TRSBitmap none;
        auto io = TRastrumIO::CreateFromBitmap(&none);
        bool writerFailed = false;
        const TRSRowReadResult r = PipeImageFile(dir.File("in.ppm"), ft::PXM, dir.File("full.ppm"), ft::PXM,
                                                 io->Params(), nullptr, &writerFailed);
        const TRSRowReadResult once = saveAtOnce("fullonce.ppm");
        limit.Lift();
        EXPECT_EQ(r, TRSRowReadResult::rrrFailed);
        EXPECT_TRUE(writerFailed);
        EXPECT_EQ(dir.Entries().count("full.ppm"), 0u);
        EXPECT_EQ(once, TRSRowReadResult::rrrFailed);
        EXPECT_EQ(dir.Entries().count("fullonce.ppm"), 0u);
    }
    s->SetImageProcMaxThreads(threads);
}

// A bitmap turned a quarter row by row into a file: the bytes of a turn and a save, and a
// turn that stops part way leaves the target as it was.
TEST_F(RowPipeTest, TurnedBitmapRowsWriteWhatTheSaveWrites) {
    TempDir dir;
    for (const auto& [w, h] : {std::pair{77, 45}, std::pair{64, 130}, std::pair{9, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::string pbm = "P4\n# a comment\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        uint32_t seed = static_cast<uint32_t>(w * 131 + h);
        for (int32_t i = 0; i < (w + 7) / 8 * h; ++i) {
            seed = seed * 1103515245u + 12345u;
            pbm += static_cast<char>(seed >> 16);
        }
        const std::string in = dir.File("in.pbm");
        WriteFileBytes(in, pbm);
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        ASSERT_TRUE(io->LoadFromFile(in, ft::PXM));
        const auto turn = [&b](TRSRowSink& Sink) {
            return RotateQuarterToRows(b, true,
                                       [&Sink](uint8_t* const* R, int32_t N) { return Sink.Put(R, N); });
        };
        ASSERT_EQ(
            SaveRowsToFile(dir.File("rows.pbm"), ft::PXM, h, w, TRSPixelFormat::rs1g, io->Params(), turn),
            TRSRowReadResult::rrrDone);
        TRSBitmap turned;
        RotateQuarter(b, turned, true);
        turned.SwitchTo(&b);
        io->SaveToFile(dir.File("whole.pbm"), ft::PXM);
        ASSERT_FALSE(io->Aborting());
        EXPECT_TRUE(ReadFileBytes(dir.File("rows.pbm")) == ReadFileBytes(dir.File("whole.pbm")));
        EXPECT_EQ(ReadFileBytes(dir.File("rows.pbm")).substr(0, 16), "P4 \n# a comment\n");
    }
    // Stopped after the first group; colour rows to a JPEG are declined.
    TRSBitmap b;
    b.Allocate(70, 200, TRSPixelFormat::rs1g);
    TIOParams p;
    const std::string out = dir.File("stop.pbm");
    WriteFileBytes(out, "old");
    const auto stop = [&b](TRSRowSink& Sink) {
        return RotateQuarterToRows(b, true,
                                   [&Sink](uint8_t* const* R, int32_t N) { return Sink.Put(R, N) && false; });
    };
    EXPECT_EQ(SaveRowsToFile(out, ft::PXM, 200, 70, TRSPixelFormat::rs1g, p, stop),
              TRSRowReadResult::rrrFailed);
    EXPECT_EQ(ReadFileBytes(out), "old");
    EXPECT_EQ(SaveRowsToFile(dir.File("a.jpg"), ft::JPEG, 200, 70, TRSPixelFormat::rs1g, p, stop),
              TRSRowReadResult::rrrDeclined);
    EXPECT_EQ(dir.Entries().count("a.jpg"), 0u);
}

// A format made here, with the row capability on its record (a reader that delivers rows, a
// writer that takes them), streams through the pipeline both ways without a word to the
// pipeline, and writes what its whole-image routines write. Its file: "TROW", width and
// height (16 bits little-endian), then R, G, B rows.
namespace trow {

constexpr int32_t kCode = 4330;

bool ReadHeader(TStream& S, int32_t& W, int32_t& H) {
    uint8_t h[8];
    if (S.Read(h, 8) != 8 || std::memcmp(h, "TROW", 4) != 0)
        return false;
    W = h[4] | h[5] << 8, H = h[6] | h[7] << 8;
    return W > 0 && H > 0 && int64_t{W} * H * 3 <= S.Size() - S.Position();
}

void WriteHeader(TStream& S, int32_t W, int32_t H) {
    const uint8_t h[8] = {'T',
                          'R',
                          'O',
                          'W',
                          static_cast<uint8_t>(W),
                          static_cast<uint8_t>(W >> 8),
                          static_cast<uint8_t>(H),
                          static_cast<uint8_t>(H >> 8)};
    S.WriteBuffer(h, 8);
}

// A bitmap row (B, G, R) as the file's (R, G, B), and back: the same swap.
void SwapRow(uint8_t* Row, int32_t W) {
    for (int32_t x = 0; x < W; ++x)
        std::swap(Row[3 * x], Row[3 * x + 2]);
}

TRSRowReadResult ReadRows(TStream& S, TIOParams& P, TProgressRec& Progress, TRSRowSink& Sink) {
    int32_t w = 0, h = 0;
    if (!ReadHeader(S, w, h)) {
        SetAbort(Progress);
        return TRSRowReadResult::rrrFailed;
    }
    P.SetWidth(w), P.SetHeight(h), P.SetBitsPerSample(8), P.SetSamplesPerPixel(3);
    if (!Sink.Start(w, h, TRSPixelFormat::rs24RGB, P))
        return TRSRowReadResult::rrrDeclined;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    uint8_t* rows[1] = {row.data()};
    bool ok = true;
    for (int32_t y = 0; y < h && ok; ++y)
        ok = S.Read(row.data(), int64_t{w} * 3) == int64_t{w} * 3 && Sink.Put(rows, 1);
    return Sink.Finish() && ok ? TRSRowReadResult::rrrDone : TRSRowReadResult::rrrFailed;
}

class TSink final : public TRSRowSink {
  public:
    TSink(TStream& S, TProgressRec&) : fS(S) {}
    bool Start(int32_t W, int32_t H, TRSPixelFormat Format, TIOParams&) override {
        if (Format != TRSPixelFormat::rs24RGB)
            return false;
        WriteHeader(fS, W, H), fW = W;
        return true;
    }
    bool Put(uint8_t* const* Rows, int32_t Count) override {
        for (int32_t i = 0; i < Count; ++i)
            fS.WriteBuffer(Rows[i], int64_t{fW} * 3);
        return true;
    }
    bool Finish() override { return true; }

  private:
    TStream& fS;
    int32_t fW = 0;
};

TRSFormatDescriptor Record() {
    TRSFormatDescriptor r{.FileType = kCode,
                          .FullName = "Test Rows",
                          .Extensions = "TROW",
                          .CanRead = true,
                          .CanWrite = true,
                          .SaveRoute = TRSSaveRoute::rssrCodec,
                          .FileConvert = TRSSaveConvert::scTo24,
                          .LoadRoute = TRSLoadRoute::rslrCodec,
                          .Place = 136};
    r.Codec.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, bool Preview,
                      TRSCodecReadArgs&) {
        int32_t w = 0, h = 0;
        if (!ReadHeader(S, w, h))
            return SetAbort(Progress);
        P.SetWidth(w), P.SetHeight(h), P.SetBitsPerSample(8), P.SetSamplesPerPixel(3);
        if (Preview)
            return;
        B.Allocate(w, h, TRSPixelFormat::rs24RGB);
        for (int32_t y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
            S.ReadBuffer(row, int64_t{w} * 3);
            SwapRow(row, w);
        }
    };
    r.Codec.Write = [](TStream& S, TRSBitmap& B, TIOParams&, TProgressRec&, TRSCodecWriteArgs&) {
        WriteHeader(S, B.Width(), B.Height());
        std::vector<uint8_t> row(static_cast<size_t>(B.Width()) * 3);
        for (int32_t y = 0; y < B.Height(); ++y) {
            std::memcpy(row.data(), B.GetScanLine(y), row.size());
            SwapRow(row.data(), B.Width());
            S.WriteBuffer(row.data(), static_cast<int64_t>(row.size()));
        }
    };
    r.Codec.ReadRows = ReadRows;
    r.Codec.CreateRowSink = [](TStream& S, TProgressRec& Progress) -> std::unique_ptr<TRSRowSink> {
        return std::make_unique<TSink>(S, Progress);
    };
    return r;
}

// The record for one test, removed again however the test ends.
struct TRecordScope {
    TRecordScope() { RegisterFormatRecord(Record()); }
    ~TRecordScope() { UnregisterFormatRecord(kCode); }
};

} // namespace trow

TEST_F(RowPipeTest, AFormatWithRowsOnItsRecordStreamsBothWays) {
    TempDir dir;
    const std::string ppm = dir.File("in.ppm");
    WriteFileBytes(ppm, MakePixmap(23, 11));
    const auto asPixmap = [](TIOParams& P) {
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(3);
    };
    {
        trow::TRecordScope record;
        // Pixmap to the new format, and the new format to a pixmap: the bytes of a load and a save.
        ASSERT_TRUE(LoadAndSave(ppm, ft::PXM, dir.File("whole.trow"), trow::kCode, nullptr));
        ASSERT_EQ(Pipe(ppm, ft::PXM, dir.File("rows.trow"), trow::kCode, nullptr), TRSRowReadResult::rrrDone);
        const std::string trowBytes = ReadFileBytes(dir.File("whole.trow"));
        EXPECT_EQ(trowBytes.size(), 8u + 23 * 11 * 3);
        EXPECT_TRUE(trowBytes == ReadFileBytes(dir.File("rows.trow")));

        ASSERT_TRUE(
            LoadAndSave(dir.File("rows.trow"), trow::kCode, dir.File("whole.ppm"), ft::PXM, asPixmap));
        ASSERT_EQ(Pipe(dir.File("rows.trow"), trow::kCode, dir.File("rows.ppm"), ft::PXM, asPixmap),
                  TRSRowReadResult::rrrDone);
        EXPECT_TRUE(ReadFileBytes(dir.File("whole.ppm")) == ReadFileBytes(dir.File("rows.ppm")));
        // The pixels went round whole.
        const std::string in = ReadFileBytes(ppm), out = ReadFileBytes(dir.File("rows.ppm"));
        constexpr size_t kPixels = 23 * 11 * 3;
        ASSERT_GE(out.size(), kPixels);
        EXPECT_TRUE(out.substr(out.size() - kPixels) == in.substr(in.size() - kPixels));
    }
    // Once the record is gone, nothing streams to or from its code.
    EXPECT_EQ(Pipe(ppm, ft::PXM, dir.File("gone.trow"), trow::kCode, nullptr), TRSRowReadResult::rrrDeclined);
    EXPECT_EQ(dir.Entries().count("gone.trow"), 0u);
}

// ---- TIFF in, PNG out, and the component's conversion

// A file of format Code of Pixmap's image as our writer saves it with Setup's parameters,
// the image first brought to Format (a palette, grey).
void MakeFile(TempDir& Dir, const std::string& Name, int32_t Code, const std::string& Pixmap,
              const TPrepare& Setup, TRSPixelFormat Format = TRSPixelFormat::rs24RGB) {
    WriteFileBytes(Dir.File("src.ppm"), Pixmap);
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    ASSERT_TRUE(io->LoadFromFile(Dir.File("src.ppm"), ft::PXM));
    if (Format != TRSPixelFormat::rs24RGB)
        b.SetPixelFormat(Format);
    if (Setup)
        Setup(io->Params());
    io->SaveToFile(Dir.File(Name), Code);
    ASSERT_FALSE(io->Aborting());
}

void MakeTiff(TempDir& Dir, const std::string& Name, const std::string& Pixmap, const TPrepare& Setup,
              TRSPixelFormat Format = TRSPixelFormat::rs24RGB) {
    MakeFile(Dir, Name, ft::TIFF, Pixmap, Setup, Format);
}

TPrepare TiffCoding(TIOTIFFCompression C, int32_t Strips = 0) {
    return [C, Strips](TIOParams& P) {
        P.SetTIFF_Compression(C);
        P.SetTIFF_StripCount(Strips);
    };
}

// TIFF files of every coding and of the layouts the reader turns into colour, in strips and
// in tiles, to PNG, pixmap and JPEG: the same bytes as a load and a save.
TEST_F(RowPipeTest, TiffToEveryRowWriterWritesWhatTheSaveWrites) {
    using C = TIOTIFFCompression;
    TempDir dir;
    const std::string pixmap = MakePixmap(61, 37);
    struct TIn {
        const char* Name;
        TPrepare Setup;
        TRSPixelFormat Format = TRSPixelFormat::rs24RGB;
    };
    const TIn ins[] = {
        {"lzw", TiffCoding(C::ioTIFF_LZW)},
        {"lzw, a strip a row", TiffCoding(C::ioTIFF_LZW, 37)},
        {"lzw, 5 strips", TiffCoding(C::ioTIFF_LZW, 5)},
        {"deflate", TiffCoding(C::ioTIFF_DEFLATE, 4)},
        {"zip", TiffCoding(C::ioTIFF_ZIP)},
        {"packbits", TiffCoding(C::ioTIFF_PACKBITS, 3)},
        {"stored", TiffCoding(C::ioTIFF_UNCOMPRESSED)},
        {"stored, 6 strips", TiffCoding(C::ioTIFF_UNCOMPRESSED, 6)},
        {"palette", TiffCoding(C::ioTIFF_LZW), TRSPixelFormat::rs8p},
        {"grey", TiffCoding(C::ioTIFF_LZW, 3), TRSPixelFormat::rs8g},
        {"cmyk",
         [](TIOParams& P) {
             TiffCoding(C::ioTIFF_LZW)(P);
             P.SetTIFF_PhotometInterpret(TIOTIFFPhotometInterpret::ioTIFF_CMYK);
         }},
        {"resolution",
         [](TIOParams& P) {
             TiffCoding(C::ioTIFF_LZW)(P);
             P.SetDpiX(300);
             P.SetDpiY(150);
         }},
    };
    struct TOut {
        const char* Name;
        int32_t Code;
    };
    const TOut outs[] = {{"png", ft::PNG}, {"ppm", ft::PXM}, {"jpg", ft::JPEG}};
    for (const TIn& in : ins) {
        MakeTiff(dir, "in.tif", pixmap, in.Setup, in.Format);
        for (const TOut& out : outs) {
            SCOPED_TRACE(std::string(in.Name) + " -> " + out.Name);
            const std::string whole = dir.File(std::string("whole.") + out.Name);
            const std::string rows = dir.File(std::string("rows.") + out.Name);
            ASSERT_TRUE(LoadAndSave(dir.File("in.tif"), ft::TIFF, whole, out.Code, nullptr));
            ASSERT_EQ(Pipe(dir.File("in.tif"), ft::TIFF, rows, out.Code, nullptr), TRSRowReadResult::rrrDone);
            EXPECT_GT(ReadFileBytes(whole).size(), 100u);
            EXPECT_TRUE(ReadFileBytes(whole) == ReadFileBytes(rows));
        }
    }
}

// Tiles, whole and cut at the image's edges, files that lack blocks (a tile, the last
// strips: black where a bitmap would be, as the whole image gives it), and 16-bit samples.
TEST_F(RowPipeTest, TiledAndIncompleteTiffsStreamAsTheyLoad) {
    using tiff::TiffBuilder;
    TempDir dir;
    // RGB samples of pixel (x, y) in block k, of Bytes bytes each.
    const auto block = [](int32_t W, int32_t H, int32_t K, int32_t Bytes) {
        tiff::Bytes b;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                for (int32_t c = 0; c < 3 * Bytes; ++c)
                    b.push_back(static_cast<uint8_t>(x * 7 + y * 3 + K * 40 + c * 60));
        return b;
    };
    struct TCase {
        const char* Name;
        int32_t W, H, BlockW, BlockH, Blocks;
        bool Tiles;
        int32_t Bits = 8;
    };
    const TCase cases[] = {
        {"tiles cut at the edges", 40, 35, 16, 16, 9, true},
        {"tiles of the image's width", 32, 48, 32, 16, 3, true},
        {"a tile missing", 40, 35, 16, 16, 8, true},
        {"strips missing at the end", 30, 40, 30, 8, 3, false},
        {"16-bit strips", 30, 40, 30, 8, 5, false, 16},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TiffBuilder b;
        auto& p = b.SimplePage(c.W, c.H, c.Bits, 3, 2);
        if (c.Tiles) {
            p.Tags.erase(278);
            TiffBuilder::Set(p, 322, 3, {uint32_t(c.BlockW)});
            TiffBuilder::Set(p, 323, 3, {uint32_t(c.BlockH)});
            p.Tiles = true;
        } else {
            TiffBuilder::Set(p, 278, 4, {uint32_t(c.BlockH)});
        }
        for (int32_t k = 0; k < c.Blocks; ++k)
            p.Strips.push_back(block(c.BlockW, c.BlockH, k, c.Bits / 8));
        const tiff::Bytes file = b.Build();
        WriteFileBytes(dir.File("in.tif"), std::string(file.begin(), file.end()));
        ASSERT_TRUE(LoadAndSave(dir.File("in.tif"), ft::TIFF, dir.File("whole.png"), ft::PNG, nullptr));
        ASSERT_EQ(Pipe(dir.File("in.tif"), ft::TIFF, dir.File("rows.png"), ft::PNG, nullptr),
                  TRSRowReadResult::rrrDone);
        EXPECT_TRUE(ReadFileBytes(dir.File("whole.png")) == ReadFileBytes(dir.File("rows.png")));
    }
}

// Large enough for several bands of the TIFF reader and several runs of the PNG writer's
// blocks, on one thread and on several: the bytes of a load and a save.
TEST_F(RowPipeTest, ALargeTiffStreamsToPngAsItSaves) {
    TempDir dir;
    MakeTiff(dir, "in.tif", MakePixmap(2000, 2600), TiffCoding(TIOTIFFCompression::ioTIFF_LZW));
    ASSERT_TRUE(LoadAndSave(dir.File("in.tif"), ft::TIFF, dir.File("whole.png"), ft::PNG, nullptr));
    const std::string whole = ReadFileBytes(dir.File("whole.png"));
    auto* s = GetGlobalSettings();
    const int32_t threads = s->ImageProcMaxThreads();
    for (const int32_t t : {1, 4}) {
        SCOPED_TRACE(t);
        s->SetImageProcMaxThreads(t);
        const TRSRowReadResult r = Pipe(dir.File("in.tif"), ft::TIFF, dir.File("rows.png"), ft::PNG, nullptr);
        s->SetImageProcMaxThreads(threads);
        ASSERT_EQ(r, TRSRowReadResult::rrrDone);
        EXPECT_TRUE(whole == ReadFileBytes(dir.File("rows.png")));
    }
}

// What the TIFF reader does not stream is declined before a file is touched; a TIFF whose data
// end early fails and leaves the target as it was.
TEST_F(RowPipeTest, TiffDeclinesWhatNeedsTheWholeImageAndFailsWhatIsCut) {
    using C = TIOTIFFCompression;
    TempDir dir;
    const std::string pixmap = MakePixmap(40, 30);
    struct TCase {
        const char* Name;
        TPrepare Make;
        TRSPixelFormat Format = TRSPixelFormat::rs24RGB;
        TPrepare Setup = nullptr;
    };
    const TCase cases[] = {
        {"bilevel",
         [](TIOParams& P) {
             TiffCoding(C::ioTIFF_G4FAX)(P);
             P.SetBitsPerSample(1);
             P.SetSamplesPerPixel(1);
         },
         TRSPixelFormat::rs1g},
        {"jpeg", TiffCoding(C::ioTIFF_JPEG)},
        {"grey kept grey", TiffCoding(C::ioTIFF_LZW), TRSPixelFormat::rs8g,
         [](TIOParams& P) { P.SetNativePixelFormat(true); }},
        {"one tile asked for", TiffCoding(C::ioTIFF_LZW), TRSPixelFormat::rs24RGB,
         [](TIOParams& P) { P.SetTIFF_GetTile(0); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeTiff(dir, "in.tif", pixmap, c.Make, c.Format);
        EXPECT_EQ(Pipe(dir.File("in.tif"), ft::TIFF, dir.File("a.png"), ft::PNG, nullptr, c.Setup),
                  TRSRowReadResult::rrrDeclined);
        EXPECT_EQ(dir.Entries().count("a.png"), 0u);
    }
    // An alpha sample: the writer needs the transparency beside the rows.
    {
        tiff::TiffBuilder b;
        auto& p = b.SimplePage(4, 3, 8, 4, 2);
        tiff::TiffBuilder::Set(p, 338, 3, {2});
        p.Strips.push_back(tiff::Bytes(4 * 3 * 4, 200));
        const tiff::Bytes file = b.Build();
        WriteFileBytes(dir.File("alpha.tif"), std::string(file.begin(), file.end()));
        EXPECT_EQ(Pipe(dir.File("alpha.tif"), ft::TIFF, dir.File("a.png"), ft::PNG, nullptr),
                  TRSRowReadResult::rrrDeclined);
        EXPECT_EQ(dir.Entries().count("a.png"), 0u);
    }
    MakeTiff(dir, "in.tif", MakePixmap(300, 200), TiffCoding(C::ioTIFF_UNCOMPRESSED, 4));
    const std::string whole = ReadFileBytes(dir.File("in.tif"));
    WriteFileBytes(dir.File("cut.tif"), whole.substr(0, whole.size() / 2));
    WriteFileBytes(dir.File("a.png"), "old");
    EXPECT_EQ(Pipe(dir.File("cut.tif"), ft::TIFF, dir.File("a.png"), ft::PNG, nullptr),
              TRSRowReadResult::rrrFailed);
    EXPECT_EQ(ReadFileBytes(dir.File("a.png")), "old");
}

// A page in one strip, which libtiff (tiffcp) codes from stored rows: LZW and Deflate with the
// predictor and without, PackBits, LZW with the bits of each byte turned round; 24-bit colour,
// 8-bit grey and a 1-bit palette. Its 3000 rows (9 MiB as colour) span several of the reader's
// bands, which the strip's one decoder runs through in turn (and the colour page is decoded in
// pieces by the whole-image read too). Streamed, the page writes the bytes of a load and a save,
// and the pixels of the stored rows that libtiff coded.
TEST_F(RowPipeTest, APageInOneStripStreamsAsItLoads) {
    RS_REQUIRE_TOOLS("tiffcp");
    const std::string tiffcp = FindTool("tiffcp");
    TempDir dir;
    constexpr int32_t W = 1024, H = 3000;
    struct TLayout {
        const char* Name;
        int32_t Bits, Samples, Photometric;
        std::vector<std::vector<std::string>> Codings; // tiffcp's -c value, then other options
    };
    const TLayout layouts[] = {
        {"colour", 8, 3, 2, {{"lzw:2"}, {"zip"}}},
        {"grey", 8, 1, 1, {{"lzw"}, {"zip:2"}, {"packbits"}, {"lzw", "-f", "lsb2msb"}}},
        {"1-bit palette", 1, 1, 3, {{"zip"}, {"lzw"}}},
    };
    for (const TLayout& l : layouts) {
        tiff::TiffBuilder b;
        auto& p = b.SimplePage(W, H, l.Bits, l.Samples, l.Photometric);
        tiff::TiffBuilder::Set(p, 278, 4, {64});
        if (l.Photometric == 3)
            tiff::TiffBuilder::Set(p, 320, 3, {0xFFFF, 0x2000, 0x8000, 0x4000, 0, 0xC000});
        // Runs, ramps and noise, so that every coding has work and the predictor matters.
        const int64_t rowBytes = (int64_t{W} * l.Bits * l.Samples + 7) / 8;
        uint32_t seed = 7;
        for (int32_t y0 = 0; y0 < H; y0 += 64) {
            tiff::Bytes strip;
            for (int32_t y = y0; y < std::min(H, y0 + 64); ++y)
                for (int64_t i = 0; i < rowBytes; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    strip.push_back((i / 37 + y / 29) % 3 == 0
                                        ? uint8_t{0x5A}
                                        : static_cast<uint8_t>(i * 3 + y + ((seed >> 16) & 7)));
                }
            p.Strips.push_back(std::move(strip));
        }
        const tiff::Bytes file = b.Build();
        WriteFileBytes(dir.File("stored.tif"), std::string(file.begin(), file.end()));
        ASSERT_TRUE(LoadAndSave(dir.File("stored.tif"), ft::TIFF, dir.File("stored.png"), ft::PNG, nullptr));
        const std::string stored = ReadFileBytes(dir.File("stored.png"));
        for (const auto& coding : l.Codings) {
            std::string options;
            for (const std::string& o : coding)
                options += " " + o;
            SCOPED_TRACE(std::string(l.Name) + ", tiffcp -c" + options);
            std::vector<std::string> args = {tiffcp, "-c"};
            args.insert(args.end(), coding.begin(), coding.end());
            args.insert(args.end(), {"-r", std::to_string(H), dir.File("stored.tif"), dir.File("one.tif")});
            ASSERT_EQ(RunTool(args), 0);
            ASSERT_TRUE(LoadAndSave(dir.File("one.tif"), ft::TIFF, dir.File("whole.png"), ft::PNG, nullptr));
            ASSERT_EQ(Pipe(dir.File("one.tif"), ft::TIFF, dir.File("rows.png"), ft::PNG, nullptr),
                      TRSRowReadResult::rrrDone);
            const std::string rows = ReadFileBytes(dir.File("rows.png"));
            EXPECT_TRUE(rows == ReadFileBytes(dir.File("whole.png"))) << "not what a load and a save write";
            EXPECT_TRUE(rows == stored) << "not the pixels libtiff coded";
        }
    }
}

// A page in one strip whose data fail part way, after rows for two of the reader's bands have
// gone to the writer, fails as the whole-image read fails and leaves the target as it was: LZW
// codes that stop being decodable (a code after a Clear that no table holds yet). Codes and
// Deflate data that merely end early give black rows, as they do in a loaded bitmap.
TEST_F(RowPipeTest, APageInOneStripThatFailsPartWayFailsAsItLoads) {
    TempDir dir;
    constexpr int32_t W = 1000, H = 6000; // bands of 2796 colour rows
    struct TCase {
        const char* Name;
        int32_t Compression;
        tiff::Bytes Strip;
        bool Reads;
    };
    std::vector<int32_t> undefined = tiff::LzwZeroCodes(int64_t{W} * 5800);
    undefined.insert(undefined.end(), {256, 300});
    const TCase cases[] = {
        {"LZW, undefined after a Clear", 5, tiff::LzwCodes(undefined), false},
        {"LZW, codes for two thirds", 5, tiff::LzwCodes(tiff::LzwZeroCodes(int64_t{W} * 4000)), true},
        {"Deflate, data for two thirds", 8,
         [] {
             const tiff::Bytes zeros(size_t{W} * H, 0);
             tiff::Bytes z(compressBound(static_cast<uLong>(zeros.size())));
             uLongf n = static_cast<uLongf>(z.size());
             EXPECT_EQ(compress(z.data(), &n, zeros.data(), static_cast<uLong>(zeros.size())), Z_OK);
             z.resize(n * 2 / 3);
             return z;
         }(),
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        tiff::TiffBuilder b;
        auto& p = b.SimplePage(W, H, 8, 1, 1, c.Compression);
        p.Strips.push_back(c.Strip);
        const tiff::Bytes file = b.Build();
        WriteFileBytes(dir.File("in.tif"), std::string(file.begin(), file.end()));
        WriteFileBytes(dir.File("rows.png"), "old");
        EXPECT_EQ(LoadAndSave(dir.File("in.tif"), ft::TIFF, dir.File("whole.png"), ft::PNG, nullptr),
                  c.Reads);
        EXPECT_EQ(Pipe(dir.File("in.tif"), ft::TIFF, dir.File("rows.png"), ft::PNG, nullptr),
                  c.Reads ? TRSRowReadResult::rrrDone : TRSRowReadResult::rrrFailed);
        if (c.Reads)
            EXPECT_TRUE(ReadFileBytes(dir.File("rows.png")) == ReadFileBytes(dir.File("whole.png")));
        else
            EXPECT_EQ(ReadFileBytes(dir.File("rows.png")), "old");
    }
}

// The component's own conversion streams where the formats allow (its bitmap stays empty)
// and loads and saves the whole image where not, writing in both cases what a load and a
// save write; an image above the pixel budget is refused with its size, and converts once
// the budget is raised.
TEST_F(RowPipeTest, TheComponentsConversionStreamsWhereItCan) {
    TempDir dir;
    MakeTiff(dir, "in.tif", MakePixmap(50, 40), TiffCoding(TIOTIFFCompression::ioTIFF_LZW));
    for (const auto& [name, code] : {std::pair{"a.png", ft::PNG}, std::pair{"a.bmp", ft::BMP}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(
            LoadAndSave(dir.File("in.tif"), ft::TIFF, dir.File(std::string("whole-") + name), code, nullptr));
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        EXPECT_EQ(io->ConvertFile(dir.File("in.tif"), ft::TIFF, dir.File(name), 0),
                  TRastrumIO::TConvertResult::crDone);
        EXPECT_FALSE(io->Aborting());
        EXPECT_EQ(b.IsEmpty(), code == ft::PNG) << "streamed only where the writer takes rows";
        EXPECT_EQ(io->Params().Width(), 50);
        EXPECT_TRUE(ReadFileBytes(dir.File(std::string("whole-") + name)) == ReadFileBytes(dir.File(name)));
    }
    // Above the budget: refused, with the image's size on record.
    const int64_t budget = ImagePixelBudget();
    SetImagePixelBudget(1999);
    ClearPixelBudgetRefusal();
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    EXPECT_EQ(io->ConvertFile(dir.File("in.tif"), ft::TIFF, dir.File("big.png"), ft::PNG),
              TRastrumIO::TConvertResult::crReadFailed);
    EXPECT_EQ(dir.Entries().count("big.png"), 0u);
    const TRSBudgetRefusal r = LastPixelBudgetRefusal();
    EXPECT_EQ(r.Width, 50);
    EXPECT_EQ(r.Height, 40);
    EXPECT_EQ(PixelBudgetRefusalText(r),
              "Image exceeds the pixel budget: 50 x 40 is 2000 pixels, the budget 1999 pixels");
    SetImagePixelBudget(2000);
    EXPECT_EQ(io->ConvertFile(dir.File("in.tif"), ft::TIFF, dir.File("big.png"), ft::PNG),
              TRastrumIO::TConvertResult::crDone);
    SetImagePixelBudget(budget);
    ClearPixelBudgetRefusal();
    EXPECT_EQ(LastPixelBudgetRefusal().Width, 0);
}

// The conversion tells its read from its write, by the streaming path (to PNG) and the
// whole-image path (to BMP): an input that cannot be opened or whose data end part way is a
// failed read with a reason on record, never an exception; an output that cannot be made
// raises; neither leaves a file.
TEST_F(RowPipeTest, TheConversionTellsItsReadFromItsWrite) {
    TempDir dir;
    MakeTiff(dir, "in.tif", MakePixmap(50, 40), TiffCoding(TIOTIFFCompression::ioTIFF_LZW));
    ASSERT_TRUE(LoadAndSave(dir.File("in.tif"), ft::TIFF, dir.File("in.png"), ft::PNG, nullptr));
    const std::string png = ReadFileBytes(dir.File("in.png"));
    WriteFileBytes(dir.File("cut.png"), png.substr(0, png.size() / 2));
    struct TCase {
        std::string In;
        int32_t InCode;
        std::string Out;
        int32_t OutCode;
        bool Raises;
    };
    const std::vector<TCase> cases = {
        {dir.File("missing.tif"), ft::TIFF, dir.File("a.png"), ft::PNG, false},
        {dir.File("missing.tif"), ft::TIFF, dir.File("a.bmp"), ft::BMP, false},
        {dir.File("cut.png"), ft::PNG, dir.File("b.png"), ft::PNG, false},
        {dir.File("cut.png"), ft::PNG, dir.File("b.bmp"), ft::BMP, false},
        {dir.File("in.tif"), ft::TIFF, dir.File("nowhere/c.png"), ft::PNG, true},
        {dir.File("in.tif"), ft::TIFF, dir.File("nowhere/c.bmp"), ft::BMP, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.In + " -> " + c.Out);
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        if (c.Raises) {
            EXPECT_THROW(io->ConvertFile(c.In, c.InCode, c.Out, c.OutCode), std::exception);
        } else {
            TRastrumIO::TConvertResult r = TRastrumIO::TConvertResult::crDone;
            EXPECT_NO_THROW(r = io->ConvertFile(c.In, c.InCode, c.Out, c.OutCode));
            EXPECT_EQ(r, TRastrumIO::TConvertResult::crReadFailed);
            if (c.InCode == ft::TIFF) {
                EXPECT_NE(LastReadFailureReason(), "") << "the exception's text is the reason";
            }
        }
        EXPECT_FALSE(std::filesystem::exists(c.Out));
    }
    ClearReadFailureReason();
}

// PNG files the reader turns into colour without transparency, not interlaced, to every
// writer of rows: the same bytes as a load and a save; interlaced and transparent ones, and
// a grey one kept grey, are declined, as is a PNG of one sample (grey, a palette) to PNG,
// whose writer chooses grey or a palette from every pixel.
TEST_F(RowPipeTest, PngStreamsAsItLoadsOrIsDeclined) {
    TempDir dir;
    const std::string pixmap = MakePixmap(45, 70);
    const auto samples = [](int32_t Bits, int32_t Samples) {
        return [Bits, Samples](TIOParams& P) {
            P.SetBitsPerSample(Bits);
            P.SetSamplesPerPixel(Samples);
        };
    };
    struct TCase {
        const char* Name;
        TPrepare Make;
        TRSPixelFormat Format = TRSPixelFormat::rs24RGB;
        TPrepare Setup = nullptr;
        bool Streams = true;
        bool ToPng = true;
    };
    const TCase cases[] = {
        {"rgb", samples(8, 3)},
        {"rgb, every filter, level 9",
         [](TIOParams& P) {
             P.SetPNG_Filter(TIOPNGFilter::ioPNG_FILTER_ALL);
             P.SetPNG_Compression(9);
         }},
        {"grey", samples(8, 1), TRSPixelFormat::rs8g, nullptr, true, false},
        {"palette", samples(8, 1), TRSPixelFormat::rs8p, nullptr, true, false},
        {"interlaced", [](TIOParams& P) { P.SetPNG_Interlaced(true); }, TRSPixelFormat::rs24RGB, nullptr,
         false},
        {"grey kept grey", samples(8, 1), TRSPixelFormat::rs8g,
         [](TIOParams& P) { P.SetNativePixelFormat(true); }, false},
        {"black and white", samples(1, 1), TRSPixelFormat::rs1g, nullptr, false},
    };
    const std::pair<const char*, int32_t> outs[] = {{"png", ft::PNG}, {"ppm", ft::PXM}, {"jpg", ft::JPEG}};
    for (const TCase& c : cases) {
        MakeFile(dir, "in.png", ft::PNG, pixmap, c.Make, c.Format);
        for (const auto& [ext, code] : outs) {
            SCOPED_TRACE(std::string(c.Name) + " -> " + ext);
            const std::string rows = dir.File(std::string("rows.") + ext);
            std::remove(rows.c_str());
            const TRSRowReadResult r = Pipe(dir.File("in.png"), ft::PNG, rows, code, nullptr, c.Setup);
            if (!c.Streams || (!c.ToPng && code == ft::PNG)) {
                EXPECT_EQ(r, TRSRowReadResult::rrrDeclined);
                EXPECT_EQ(dir.Entries().count(std::string("rows.") + ext), 0u);
                continue;
            }
            ASSERT_EQ(r, TRSRowReadResult::rrrDone);
            const std::string whole = dir.File(std::string("whole.") + ext);
            ASSERT_TRUE(LoadAndSave(dir.File("in.png"), ft::PNG, whole, code, nullptr));
            EXPECT_TRUE(ReadFileBytes(whole) == ReadFileBytes(rows));
        }
    }
    // An alpha channel: the writer needs the transparency beside the rows.
    WriteFileBytes(dir.File("in.ppm"), pixmap);
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    ASSERT_TRUE(io->LoadFromFile(dir.File("in.ppm"), ft::PXM));
    b.AlphaChannel()->Fill(100.0);
    b.AlphaChannel()->SyncFull();
    io->SaveToFile(dir.File("alpha.png"), ft::PNG);
    ASSERT_FALSE(io->Aborting());
    EXPECT_EQ(Pipe(dir.File("alpha.png"), ft::PNG, dir.File("a.ppm"), ft::PXM, nullptr),
              TRSRowReadResult::rrrDeclined);
    // Cut short: fails, and the target keeps its bytes.
    MakeFile(dir, "in.png", ft::PNG, MakePixmap(300, 200), nullptr);
    const std::string whole = ReadFileBytes(dir.File("in.png"));
    WriteFileBytes(dir.File("cut.png"), whole.substr(0, whole.size() / 2));
    WriteFileBytes(dir.File("a.ppm"), "old");
    EXPECT_EQ(Pipe(dir.File("cut.png"), ft::PNG, dir.File("a.ppm"), ft::PXM, nullptr),
              TRSRowReadResult::rrrFailed);
    EXPECT_EQ(ReadFileBytes(dir.File("a.ppm")), "old");
}

} // namespace rowpipe_test
} // namespace rs
