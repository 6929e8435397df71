#pragma once
// Helpers of the PCX, DCX and TGA tests: the fixtures' manifest, the 8-bit RGBA form of a
// decoded image and its SHA-256, a fixture that starts the components, and the other tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "file_util.h"
#include "hash.h"
#include "manifest_tsv.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

inline std::string CodecDataDir(const std::string& Format) {
    return std::string(RS_TEST_DATA) + "/" + Format + "/";
}

// The image as 8-bit RGBA, top row first: rs1g as black and white, alpha from the alpha
// channel (255 without one).
inline std::vector<uint8_t> RGBA8(TRSBitmap& B) {
    std::vector<uint8_t> v;
    v.reserve(static_cast<size_t>(B.Width()) * B.Height() * 4);
    const bool alpha = B.HasAlphaChannel();
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels(x, y);
            v.push_back(c.r);
            v.push_back(c.g);
            v.push_back(c.b);
            v.push_back(alpha ? B.AlphaChannel()->GetPixels_rs8(x, y) : 255);
        }
    return v;
}

inline std::string RGBA8Hash(TRSBitmap& B) {
    const std::vector<uint8_t> v = RGBA8(B);
    return HashToHex(THashAlgorithm::haSHA256, v.data(), v.size());
}

inline std::vector<uint8_t> StreamBytes(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return std::vector<uint8_t>(p, p + S.Size());
}

// Writes Bytes into a fresh stream and goes back to their start.
inline void LoadBytes(TMemoryStream& S, const std::vector<uint8_t>& Bytes) {
    S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    S.SetPosition(0);
}

// What Write(stream, progress) puts into a memory stream, with the abort flag it left in
// *Aborted when asked for.
template <typename W> std::vector<uint8_t> WrittenBytes(W Write, bool* Aborted) {
    TMemoryStream s;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    Write(s, prog);
    if (Aborted)
        *Aborted = aborted;
    return StreamBytes(s);
}

// A bitmap of W x H whose pixel (x, y) is Colour(x, y).
template <typename F> void FillRGB(TRSBitmap& B, int32_t W, int32_t H, F Colour) {
    ASSERT_TRUE(B.Allocate(W, H, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            B.SetPixels_rs24RGB(x, y, Colour(x, y));
}

// RGBA8 bytes of a file as decoded by ImageMagick (frame Frame); empty when it failed.
inline std::vector<uint8_t> MagickRGBA(const std::string& Convert, const std::string& File, int Frame = 0) {
    std::string out;
    if (RunToolCapture({Convert, File + "[" + std::to_string(Frame) + "]", "-depth", "8", "rgba:-"}, out) !=
        0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

// RGBA8 bytes of a file as decoded by Pillow (frame Frame); empty when it failed.
inline std::vector<uint8_t> PillowRGBA(const std::string& Python, const std::string& File, int Frame = 0) {
    std::string out;
    const std::string prog =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "im.seek(int(sys.argv[2]))\nsys.stdout.buffer.write(im.convert('RGBA').tobytes())\n";
    if (RunToolCapture({Python, "-c", prog, File, std::to_string(Frame)}, out) != 0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Pillow's view of a file: "format mode width height frames" (empty when it failed).
inline std::string PillowInfo(const std::string& Python, const std::string& File) {
    std::string out;
    const std::string prog =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.format, im.mode, im.size[0], im.size[1], getattr(im, 'n_frames', 1))\n";
    if (RunToolCapture({Python, "-c", prog, File}, out) != 0)
        return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace rs::test
