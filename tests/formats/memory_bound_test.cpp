// Readers of outside bytes in bounded memory: every seed of the fuzzing corpora, the sample
// files and hostile headers made here are read in a child process, whose resident memory may
// grow by at most max(64 MiB, 1024 x the input's bytes). Video frames are bounded by the
// frame limit and the pixel budget instead: a few bytes of a video can legitimately describe
// a large frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "classes.h"
#include "file_util.h"
#include "formats_started.h"
#include "input_memory_bound.h"
#include "mediafile.h"
#include "metafile_writer.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscameraraw.h"
#include "rscrw.h"
#include "rsioparams.h"
#include "rsjpeg2000.h"
#include "rsmetafile_emf.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsutils_enc.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace memory_bound_test {

using namespace rs::test;

constexpr int64_t kMiB = int64_t{1} << 20;

using Input = TNamedInput;

std::string Corpus(const std::string& Name) {
    return std::string(RS_TEST_DATA) + "/../fuzz/corpus/" + Name;
}

class MemoryBound : public FormatsStarted {};

// A copy of a little-endian TIFF whose first directory's LONG or SHORT entry Tag holds Value.
std::vector<uint8_t> WithTiffValue(std::vector<uint8_t> B, uint16_t Tag, uint32_t Value) {
    auto u16 = [&](size_t At) { return static_cast<uint32_t>(B.at(At) | (B.at(At + 1) << 8)); };
    const size_t ifd = u16(4) | (u16(6) << 16);
    for (uint32_t i = 0; i < u16(ifd); ++i) {
        const size_t e = ifd + 2 + 12 * i;
        if (u16(e) == Tag)
            for (int k = 0; k < 4; ++k)
                B.at(e + 8 + k) = static_cast<uint8_t>(Value >> (8 * k));
    }
    return B;
}

TEST_F(MemoryBound, CameraRaw) {
    std::vector<Input> inputs;
    for (const char* c : {"cameraraw", "raw", "rawstream"})
        AddInputFolder(inputs, Corpus(c));
    AddInputFolder(inputs, std::string(RS_TEST_DATA) + "/raw", ".dng");
    ASSERT_GE(inputs.size(), 15u);
    // Sides the strip cannot back, and a strip claimed far beyond the file.
    const std::vector<uint8_t> sample =
        ReadBytes(std::string(RS_TEST_DATA) + "/raw/synthetic_rggb_12bit_le.dng");
    inputs.push_back({"sides 30000 x 20000", WithTiffValue(WithTiffValue(sample, 256, 30000), 257, 20000)});
    inputs.push_back({"sides 65535 x 65535", WithTiffValue(WithTiffValue(sample, 256, 65535), 257, 65535)});
    inputs.push_back({"strip of 2 GiB", WithTiffValue(sample, 279, 0x7FFFFFFF)});
    ExpectEachInputWithinItsMemoryBound("camera RAW", inputs, [](const std::vector<uint8_t>& Bytes) {
        for (const TRSImagingEngine e : {TRSImagingEngine::rsenNative, TRSImagingEngine::rsenLegacy}) {
            GetGlobalSettings()->SetCameraRawEngine(e);
            ActiveCameraRawEngine(true);
            for (const bool words : {false, true}) {
                TBytesStream s(Bytes);
                TRSBitmap b;
                TIOParams p;
                p.SetNativePixelFormat(words);
                bool aborting = false;
                TProgressRec prog;
                prog.Aborting = &aborting;
                ReadRAWStream(s, b, p, false, prog);
            }
        }
    });
}

TEST_F(MemoryBound, CrwHeaps) {
    std::vector<Input> inputs;
    AddInputFolder(inputs, Corpus("crw"));
    ASSERT_GE(inputs.size(), 3u);
    // A heap whose table claims 65535 entries of a 4 GiB value each.
    std::string heap = "II";
    auto u16 = [&](uint32_t v) { heap += static_cast<char>(v & 0xFF), heap += static_cast<char>(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u32(26);
    heap += "HEAPCCDR";
    u32(0x00010002);
    u32(0), u32(0);
    u16(65535);
    for (int i = 0; i < 8; ++i)
        u16(0x2007), u32(0xFFFFFFF0), u32(0);
    u32(0); // the table at the heap's start
    inputs.push_back({"65535 entries of 4 GiB", std::vector<uint8_t>(heap.begin(), heap.end())});
    ExpectEachInputWithinItsMemoryBound("CRW heap", inputs, [](const std::vector<uint8_t>& Bytes) {
        TBytesStream s(Bytes);
        TIOParams p;
        ParseCRWHeap(s, p);
        TRSBitmap b;
        LoadCRWLargestJPEG(b, s);
    });
}

// A grey code stream of W x H in tiles of TW x TH, with one empty tile-part and the end.
std::vector<uint8_t> J2000Grid(uint32_t W, uint32_t H, uint32_t TW, uint32_t TH) {
    std::vector<uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51};
    auto be = [&](uint64_t V, int N) {
        for (int k = N - 1; k >= 0; --k)
            b.push_back(static_cast<uint8_t>(V >> (8 * k)));
    };
    be(41, 2), be(0, 2), be(W, 4), be(H, 4), be(0, 4), be(0, 4), be(TW, 4), be(TH, 4), be(0, 4), be(0, 4);
    be(1, 2), be(7, 1), be(1, 1), be(1, 1);
    be(0xFF52, 2), be(12, 2), be(0, 1), be(0, 1), be(1, 2), be(0, 1), be(5, 1), be(4, 1), be(4, 1), be(0, 1),
        be(1, 1);
    be(0xFF5C, 2), be(19, 2), be(0x40, 1);
    for (int i = 0; i < 16; ++i)
        be(0x40, 1);
    be(0xFF90, 2), be(10, 2), be(0, 2), be(0, 4), be(0, 1), be(1, 1), be(0xFF93, 2), be(0xFFD9, 2);
    return b;
}

// Reads Bytes as a code stream (the header alone, then the picture); whether both reads
// went through.
bool J2000Reads(const std::vector<uint8_t>& Bytes) {
    bool read = true;
    for (const bool paramsOnly : {true, false}) {
        TBytesStream s(Bytes);
        TRSBitmap b;
        TIOParams p;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        ReadJ2000Stream(s, b, p, paramsOnly, prog);
        read = read && !aborting;
    }
    return read;
}

// The library sets up a record for every tile of the grid while it reads the header: a large
// grid of more tiles than the data hold tile-parts for is refused before; a small grid whose
// other tiles are simply absent is read (they decode empty), and the largest such grid the
// data need not pay for costs a few megabytes.
TEST_F(MemoryBound, JPEG2000TileGrids) {
    std::vector<Input> inputs;
    inputs.push_back({"13,799 tiles of 203 x 152", J2000Grid(203, 2097304, 203, 152)});
    inputs.push_back({"65,536 tiles of 1 x 1", J2000Grid(256, 256, 1, 1)});
    inputs.push_back({"2^31 x 2 in tiles of 1 x 1", J2000Grid(0x7FFFFFFF, 2, 1, 1)});
    for (const Input& refused : inputs)
        EXPECT_FALSE(J2000Reads(refused.Bytes)) << refused.Name;
    inputs.push_back(
        {"97 tiles, one held", ReadBytes(std::string(RS_TEST_DATA) + "/jp2/made/tiles_mostly_absent.j2k")});
    EXPECT_TRUE(J2000Reads(inputs.back().Bytes));
    inputs.push_back({"256 tiles of 1 x 1", J2000Grid(16, 16, 1, 1)});
    ExpectEachInputWithinItsMemoryBound("JPEG 2000 tile grid", inputs,
                                        [](const std::vector<uint8_t>& Bytes) { J2000Reads(Bytes); });
}

// A metafile whose frame is large and whose drawing is small loads as a large picture with its
// transparency (24-bit colour and the alpha channel, transparent where nothing is drawn), as
// `rastrum convert` loads it; it is loaded here, and only its save is measured in the child.
// Saved to PNG, which keeps the transparency, and to BMP, which merges it over white, the
// writers read the picture's rows and its alpha channel's in place and hold no copy of either
// (a copy of the alpha channel as a mask for PNG is a byte a pixel, a merged copy for BMP three):
// the save grows by less than half a byte a pixel.
TEST_F(MemoryBound, MetafilePictureWithTransparencySavedWithoutACopy) {
    RegisterMetafilePlayer();
    struct TUnregister {
        ~TUnregister() { UnregisterMetafilePlayer(); }
    } unregister;
    TempDir d;
    const std::string wmf = d.File("frame.wmf");
    TWmfWriter w(8192, 4096, 96);
    w.Brush(0, 0x0000FF).Select(0).Rectangle(1000, 1000, 3000, 2000);
    WriteAll(wmf, w.Finish());
    TRSBitmap picture;
    const std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&picture);
    ASSERT_TRUE(io->LoadFromFile(wmf, false));
    ASSERT_FALSE(io->Aborting());
    ASSERT_EQ(picture.PixelFormat(), TRSPixelFormat::rs24RGB);
    ASSERT_TRUE(picture.HasAlphaChannel());
    const int64_t pixels = int64_t{picture.Width()} * picture.Height();
    ASSERT_GE(pixels, int64_t{8000} * 4000);
    const std::vector<Input> outputs = {{"to PNG", {'p', 'n', 'g'}}, {"to BMP", {'b', 'm', 'p'}}};
    ExpectEachInputWithinItsMemoryBound(
        "metafile picture saved", outputs,
        [&](const std::vector<uint8_t>& Extension) {
            const std::string out = d.File("out." + std::string(Extension.begin(), Extension.end()));
            io->SaveToFile(out, 0);
            if (io->Aborting())
                std::_Exit(3);
        },
        [pixels](const Input&) { return pixels / 2; });
}

// Text of Bytes in Base64, 76 characters a line.
std::vector<uint8_t> Base64Text(const std::vector<uint8_t>& Bytes) {
    TBytesStream in(Bytes);
    TMemoryStream out;
    Base64EncodeStream(in, out, 76);
    const auto* p = static_cast<const uint8_t*>(out.Memory());
    return std::vector<uint8_t>(p, p + out.Size());
}

TEST_F(MemoryBound, TextImport) {
    std::vector<Input> inputs;
    AddInputFolder(inputs, Corpus("imagetext"));
    ASSERT_GE(inputs.size(), 5u);
    // A bitmap file claiming 30000 x 30000 stored pixels, and a run-length one claiming
    // 16384 x 16384 from a few runs.
    std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    auto le32 = [&](std::vector<uint8_t>& V, uint32_t X) {
        for (int k = 0; k < 4; ++k)
            V.push_back(static_cast<uint8_t>(X >> (8 * k)));
    };
    std::vector<uint8_t> stored = bmp, runs = bmp;
    le32(stored, 30000), le32(stored, 30000), le32(stored, 0x00180001), le32(stored, 0);
    stored.resize(stored.size() + 20 + 300, 0x55);
    le32(runs, 16384), le32(runs, 16384), le32(runs, 0x00080001), le32(runs, 1);
    runs.resize(runs.size() + 20 + 1024, 0);
    inputs.push_back({"24-bit 30000 x 30000", Base64Text(stored)});
    inputs.push_back({"RLE8 16384 x 16384", Base64Text(runs)});
    inputs.push_back({"1 MiB of padding", std::vector<uint8_t>(kMiB, '=')});
    ExpectEachInputWithinItsMemoryBound("text import", inputs, [](const std::vector<uint8_t>& Bytes) {
        TBytesStream s(Bytes);
        TRastrumIO io;
        try {
            io.LoadFromText(s, TRSTextFormat::rstfBase64);
        } catch (const ERSException&) {
        }
    });
}

// Frames: the first, the middle and the last.
void ReadFrames(const std::vector<uint8_t>& Bytes, int64_t MaxPixels) {
    TMediaReader r;
    r.MaxPixels = MaxPixels;
    if (!r.OpenMemory(Bytes.data(), Bytes.size()))
        return;
    TMediaFrame f;
    for (const int64_t i : {int64_t{0}, r.FrameCount() / 2, r.FrameCount() - 1})
        r.ReadFrame(i, f);
}

TEST_F(MemoryBound, MediaContainers) {
    RS_REQUIRE_TOOLS("ffmpeg");
    std::vector<Input> inputs;
    AddInputFolder(inputs, Corpus("media"));
    ASSERT_GE(inputs.size(), 3u);
    ExpectEachInputWithinItsMemoryBound("media container", inputs, [](const std::vector<uint8_t>& Bytes) {
        ReadFrames(Bytes, int64_t{1} << 28);
    });

    // A legitimate file of a few kilobytes whose frame is 4096 x 4096: beyond a raster limit
    // of a megapixel it is refused before its frame is decoded; within the default budget it
    // decodes in what its frame needs, not in what its bytes would allow: 32 bytes a pixel under
    // the sanitizers (the decoder's reference pictures, the converted rows, the frame handed
    // out, and the address sanitizer's quarantine of what was freed; 522 MB measured).
    TempDir d;
    const std::string big = d.File("big.mkv");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=black:s=4096x4096:d=0.08",
                       "-r", "25", "-c:v", "libx264", "-pix_fmt", "yuv420p", big}),
              0);
    const std::vector<Input> large = {{"4096 x 4096 H.264", ReadBytes(big)}};
    ASSERT_LT(large[0].Bytes.size(), 64u * 1024u);
    ExpectEachInputWithinItsMemoryBound(
        "media container, raster limit of 2^20 pixels", large,
        [](const std::vector<uint8_t>& Bytes) { ReadFrames(Bytes, int64_t{1} << 20); });
    ExpectEachInputWithinItsMemoryBound(
        "media container, default pixel budget", large,
        [](const std::vector<uint8_t>& Bytes) { ReadFrames(Bytes, int64_t{1} << 28); },
        [](const Input& I) { return InputByteBound(I) + 32 * int64_t{4096} * 4096; });
}

} // namespace memory_bound_test
} // namespace rs
