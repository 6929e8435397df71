#pragma once
// Helpers of the tests of the stored-raster codecs (portable anymaps, wireless bitmaps, raw
// pixels): the started components, the fixtures' manifest, 8-bit RGBA decodings and
// their hashes, and a stream that behaves like a full disk (pipes: trickle_stream.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classes.h"
#include "hash.h"
#include "manifest_tsv.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "trickle_stream.h"

namespace rs::test::stored {

// The components started for one test (codecs registered with the I/O component).
class CodecTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterCodecsUnits();
        RegisterRastrumIOForBitmaps();
    }
    TRSStaticUnitsScope fUnits;
};

inline std::string DataPath(const std::string& Rel) {
    return std::string(RS_TEST_DATA) + "/" + Rel;
}

inline std::string ReadFileBytes(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteFileBytes(const std::string& Path, const std::string& Data) {
    std::ofstream f(Path, std::ios::binary | std::ios::trunc);
    f.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

// The image as 8-bit RGBA, rows top first: bilevel set bits white, 16-bit samples by their
// high byte.
inline std::vector<uint8_t> ToRGBA8(TRSBitmap& B) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(B.Width()) * B.Height() * 4);
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            uint8_t R = 0, G = 0, Bl = 0;
            switch (B.PixelFormat()) {
            case TRSPixelFormat::rs1g:
                R = G = Bl = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                break;
            case TRSPixelFormat::rs8g:
                R = G = Bl = r[x];
                break;
            case TRSPixelFormat::rs16g:
                R = G = Bl = r[2 * x + 1];
                break;
            case TRSPixelFormat::rs24RGB:
                Bl = r[3 * x], G = r[3 * x + 1], R = r[3 * x + 2];
                break;
            case TRSPixelFormat::rs48RGB:
                R = r[6 * x + 1], G = r[6 * x + 3], Bl = r[6 * x + 5];
                break;
            default:
                ADD_FAILURE() << "unexpected pixel format";
                return out;
            }
            out.insert(out.end(), {R, G, Bl, 255});
        }
    }
    return out;
}

inline std::string Sha256Hex(const std::vector<uint8_t>& Bytes) {
    return HashToHex(THashAlgorithm::haSHA256, Bytes.data(), Bytes.size());
}

// The first differing byte of two decodings and the largest difference, for messages.
inline int MaxDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, size_t& First) {
    int most = 0;
    First = A.size();
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) {
        const int d = std::abs(int(A[i]) - int(B[i]));
        if (d > 0 && First == A.size())
            First = i;
        most = std::max(most, d);
    }
    return most;
}

// A reference tool's 8-bit RGBA decoding of a file (ImageMagick's, with Coder forcing the
// reader, or Pillow's); empty when the tool is missing or fails.
inline std::vector<uint8_t> ImageMagickRGBA(const std::string& Path, const std::string& Coder = "") {
    const std::string convert = FindTool("convert");
    if (convert.empty())
        return {};
    TempDir dir;
    const std::string out = dir.Path() + "/ref.rgba";
    if (RunTool({convert, (Coder.empty() ? "" : Coder + ":") + Path + "[0]", "-depth", "8", "rgba:" + out}) !=
        0)
        return {};
    const std::string s = ReadFileBytes(out);
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::vector<uint8_t> PillowRGBA(const std::string& Path) {
    const std::string py = FindPython("PIL.Image");
    if (py.empty())
        return {};
    TempDir dir;
    const std::string out = dir.Path() + "/ref.rgba";
    const std::string script =
        "import sys\nfrom PIL import Image\n"
        "open(sys.argv[2],'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\n";
    if (RunTool({py, "-c", script, Path, out}) != 0)
        return {};
    const std::string s = ReadFileBytes(out);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A writable memory stream that takes at most Limit bytes in all (a full disk).
class FullStream : public TMemoryStream {
  public:
    explicit FullStream(int64_t Limit) : fLimit(Limit) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(Count, fLimit - fTaken));
        fTaken += n;
        return n > 0 ? TMemoryStream::Write(Buffer, n) : 0;
    }

  private:
    int64_t fLimit;
    int64_t fTaken = 0;
};

inline std::string StreamText(TMemoryStream& S) {
    return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

inline void LoadText(TMemoryStream& S, const std::string& Data) {
    S.SetSize(0);
    S.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    S.SetPosition(0);
}

// A progress record with its own abort flag.
struct Progress {
    bool Aborting = false;
    TProgressRec Rec;
    Progress() { Rec.Aborting = &Aborting; }
};

} // namespace rs::test::stored
