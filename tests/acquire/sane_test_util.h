#pragma once
// What the scanner tests share: the scanner library pointed at a private configuration that
// lists its virtual test scanner alone, and the pictures of its command-line front end.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_util.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

// The configuration folder of the process, made and named in the environment before the
// library's first question (the library reads it once).
inline const std::string& ConfigFolder() {
    static TempDir dir;
    static const bool made = [] {
        WriteAll(dir.File("dll.conf"), "test\n");
        WriteAll(dir.File("test.conf"), "number_of_devices 2\nmode Gray\ndepth 8\nhand-scanner false\n"
                                        "resolution 50.0\ntest-picture \"Solid black\"\n"
                                        "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
                                        "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n");
        ::setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
        return true;
    }();
    (void)made;
    return dir.Path();
}

// A netpbm image as the front end writes it: P4, P5 or P6, 8 or 16-bit samples (big-endian).
struct TPnm {
    char Kind = 0;
    int W = 0, H = 0, Max = 1;
    std::vector<uint8_t> Data;
};

inline bool ReadPnm(const std::string& File, TPnm& Out) {
    std::ifstream in(File, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    const auto token = [&]() {
        for (;;) {
            while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at])))
                ++at;
            if (at < s.size() && s[at] == '#')
                at = s.find('\n', at);
            else
                break;
        }
        const size_t start = at;
        while (at < s.size() && !std::isspace(static_cast<unsigned char>(s[at])))
            ++at;
        return s.substr(start, at - start);
    };
    const std::string magic = token();
    if (magic.size() != 2 || magic[0] != 'P')
        return false;
    Out.Kind = magic[1];
    Out.W = std::stoi(token());
    Out.H = std::stoi(token());
    if (Out.Kind != '4')
        Out.Max = std::stoi(token());
    ++at;
    Out.Data.assign(s.begin() + static_cast<std::ptrdiff_t>(at), s.end());
    return true;
}

// Compares the bitmap with the front end's image sample by sample: 1-bit with the bits
// inverted (the netpbm bit is black), 16-bit samples against their big-endian pairs, or
// their high bytes where the bitmap holds 8 bits.
inline void ExpectSamePixels(TRSBitmap& B, const TPnm& P) {
    ASSERT_EQ(B.Width(), P.W);
    ASSERT_EQ(B.Height(), P.H);
    const int channels = P.Kind == '6' ? 3 : 1;
    const int bytes = P.Max > 255 ? 2 : 1;
    const size_t pnmRow =
        P.Kind == '4' ? (static_cast<size_t>(P.W) + 7) / 8 : static_cast<size_t>(P.W) * channels * bytes;
    ASSERT_GE(P.Data.size(), pnmRow * static_cast<size_t>(P.H));
    for (int y = 0; y < P.H; ++y) {
        const uint8_t* src = P.Data.data() + pnmRow * static_cast<size_t>(y);
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < P.W; ++x) {
            if (P.Kind == '4') {
                const bool pnmBlack = (src[x / 8] >> (7 - x % 8)) & 1;
                const bool ourWhite = (row[x / 8] >> (7 - x % 8)) & 1;
                ASSERT_NE(pnmBlack, ourWhite) << "x " << x << " y " << y;
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                const uint8_t* s = src + (static_cast<size_t>(x) * channels + c) * bytes;
                const int want16 = bytes == 2 ? s[0] << 8 | s[1] : s[0];
                int got = 0;
                switch (B.PixelFormat()) {
                case TRSPixelFormat::rs8g:
                    got = row[x];
                    break;
                case TRSPixelFormat::rs16g:
                    got = reinterpret_cast<const uint16_t*>(row)[x];
                    break;
                case TRSPixelFormat::rs24RGB:
                    got = row[3 * x + (channels == 3 ? 2 - c : 0)];
                    break;
                case TRSPixelFormat::rs48RGB:
                    got = reinterpret_cast<const uint16_t*>(row)[3 * x + c]; // red, green, blue
                    break;
                default:
                    FAIL() << "format " << static_cast<int>(B.PixelFormat());
                }
                const bool wide =
                    B.PixelFormat() == TRSPixelFormat::rs16g || B.PixelFormat() == TRSPixelFormat::rs48RGB;
                const int want = bytes == 2 && !wide ? want16 >> 8 : want16;
                ASSERT_EQ(got, want) << "x " << x << " y " << y << " channel " << c;
            }
        }
    }
}

// The scanner library's command-line front end with Args. Now and then it never ends: its
// exit (the library unloading its backends) waits for a loader lock that the test backend's
// reader thread, cancelled asynchronously, took with it. Every run therefore has a time limit,
// and a run that reached it is made once more, up to three runs. Its standard output goes to
// Captured when given, else to the file Out; its errors to Err. The exit status is the front
// end's, or timeout's 124 when the last run hung.
inline int RunScanimage(const std::vector<std::string>& Args, const std::string& Out = "/dev/null",
                        const std::string& Err = "/dev/null", std::string* Captured = nullptr) {
    std::vector<std::string> args = {"timeout", "-k", "5", "60", "scanimage"};
    args.insert(args.end(), Args.begin(), Args.end());
    int rc = -1;
    for (int run = 0; run < 3; ++run) {
        rc = Captured ? RunToolCapture(args, *Captured) : RunTool(args, Out, Err);
        if (rc != 124 && rc != 137)
            break;
    }
    return rc;
}

// The front end's picture of test:0 with Options, read back.
inline TPnm ScanimagePicture(const TempDir& Dir, const std::vector<std::string>& Options) {
    std::vector<std::string> args = {"-d", "test:0", "--format=pnm"};
    args.insert(args.end(), Options.begin(), Options.end());
    const std::string file = Dir.File("ref.pnm");
    EXPECT_EQ(RunScanimage(args, file), 0);
    TPnm p;
    EXPECT_TRUE(ReadPnm(file, p));
    return p;
}

} // namespace rs::test
