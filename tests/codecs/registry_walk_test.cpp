// The registry walked whole, so that a format added to it is tested without a line here:
// every format the I/O component can write round-trips a small image; every bad fixture of
// every format under the test data fails cleanly (no exception, a false result, the abort
// flag); every conformance file is detected by its content as the format its extension
// names.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "manifest_tsv.h"
#include "pcxtga_test_util.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace rs {
namespace registry_walk_test {

using namespace rs::test;
namespace fs = std::filesystem;

// The registry entries, in order.
std::vector<const TRSFileFormatInfo*> Entries() {
    std::vector<const TRSFileFormatInfo*> r;
    if (const TRSFileFormatList* list = GetGlobalSettings()->FileFormats())
        r.assign(list->begin(), list->end());
    return r;
}

class RegistryWalk : public CodecsStarted {};

TEST_F(RegistryWalk, EveryWritableFormatRoundTripsASmallImage) {
    constexpr int32_t kW = 9, kH = 5;
    int32_t written = 0;
    for (const TRSFileFormatInfo* info : Entries()) {
        if (!info->WriteFunction)
            continue;
        const int32_t code = info->FileType;
        TRastrumIO out;
        TRSBitmap& b = *out.AttachedRSBitmap();
        b.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint8_t v = (x + 2 * y) % 3 ? 255 : 0;
                b.SetPixels_rs24RGB(x, y, TRGB{v, v, v});
            }
        TMemoryStream s;
        try {
            out.SaveToStream(s, code);
        } catch (const ERSException&) {
            continue; // a subsystem this build does not have
        }
        if (out.Aborting())
            continue; // no writer in this build
        ++written;
        SCOPED_TRACE(info->FullName);
        s.SetPosition(0);
        TRastrumIO in;
        // Headerless pixels take their layout from the parameters and the bitmap as it stands.
        in.Params().Assign(out.Params());
        in.AttachedRSBitmap()->Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        ASSERT_TRUE(in.LoadFromStream(s, code));
        TRSBitmap& r = *in.AttachedRSBitmap();
        ASSERT_EQ(r.Width(), kW);
        ASSERT_EQ(r.Height(), kH);
        // JPEG is lossy, and so is HD Photo at its default quality (0.9); every other
        // writer gives the pixels back.
        const int tolerance = code == ft::JPEG ? 80 : code == ft::HDP ? 4 : 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const int want = (x + 2 * y) % 3 ? 255 : 0;
                const TRGB got = r.GetPixels(x, y);
                EXPECT_LE(std::abs(got.g - want), tolerance) << x << "," << y;
            }
    }
    EXPECT_GT(written, 0);
}

// Every writer stores a picture's transparency or, where its format has none, the picture
// merged over white (docs/decisions/alpha-on-save-to-formats-without-alpha.md): never the
// colour under a transparent pixel. Three blocks of 8 x 8 of one dark red, fully
// transparent, opaque and half transparent; the block centres are compared.
TEST_F(RegistryWalk, EveryWriterKeepsTransparencyOrFlattensOntoWhite) {
    constexpr int32_t kW = 24, kH = 8;
    const TRGB red{0, 0, 128}; // b, g, r
    const uint8_t alphas[3] = {0, 255, 128};
    // Over white: 255 + floor((c - 255) x a / 256).
    auto over = [](int c, int a) { return 255 + static_cast<int>(std::floor((c - 255) * a / 256.0)); };
    int32_t written = 0;
    for (const TRSFileFormatInfo* info : Entries()) {
        if (!info->WriteFunction)
            continue;
        const int32_t code = info->FileType;
        TRastrumIO out;
        TRSBitmap& b = *out.AttachedRSBitmap();
        b.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                b.SetPixels_rs24RGB(x, y, red);
                b.AlphaChannel()->SetPixels_rs8(x, y, alphas[x / 8]);
            }
        b.AlphaChannel()->SetFull(false);
        TMemoryStream s;
        try {
            out.SaveToStream(s, code);
        } catch (const ERSException&) {
            continue; // a subsystem this build does not have
        }
        if (out.Aborting())
            continue;
        ++written;
        SCOPED_TRACE(info->FullName);
        // The caller's picture keeps its transparency.
        ASSERT_TRUE(b.HasAlphaChannel());
        EXPECT_EQ(b.AlphaChannel()->GetPixels_rs8(4, 4), 0);
        EXPECT_EQ(b.GetPixels(4, 4), red);
        s.SetPosition(0);
        TRastrumIO in;
        in.Params().Assign(out.Params());
        in.AttachedRSBitmap()->Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        ASSERT_TRUE(in.LoadFromStream(s, code));
        TRSBitmap& r = *in.AttachedRSBitmap();
        ASSERT_EQ(r.Width(), kW);
        ASSERT_EQ(r.Height(), kH);
        const bool kept = r.HasAlphaChannel() && r.AlphaChannel()->GetPixels_rs8(4, 4) < 128;
        const bool bilevel = r.PixelFormat() == TRSPixelFormat::rs1g;
        const int tolerance = code == ft::JPEG ? 12 : code == ft::HDP ? 6 : bilevel ? 0 : 3;
        for (int block = 0; block < 3; ++block) {
            const int32_t x = 8 * block + 4;
            SCOPED_TRACE(testing::Message() << "alpha " << int(alphas[block]));
            if (kept) {
                // Transparency kept: the opaque block keeps its colour, the transparent one
                // stays transparent (a palette's one transparent entry may take the half one
                // either way).
                if (block == 0) {
                    EXPECT_LT(r.AlphaChannel()->GetPixels_rs8(x, 4), 128);
                }
                if (block == 1) {
                    EXPECT_EQ(r.AlphaChannel()->GetPixels_rs8(x, 4), 255);
                    EXPECT_LE(std::abs(r.GetPixels(x, 4).r - 128), tolerance);
                }
                continue;
            }
            int want[3] = {over(red.r, alphas[block]), over(red.g, alphas[block]),
                           over(red.b, alphas[block])};
            if (bilevel) {
                const int grey = (want[0] * 299 + want[1] * 587 + want[2] * 114) / 1000;
                if (grey > 96 && grey < 160)
                    continue; // either side of a two-colour threshold
                want[0] = want[1] = want[2] = grey >= 128 ? 255 : 0;
            }
            const TRGB got = r.GetPixels(x, 4);
            if (r.PixelFormat() == TRSPixelFormat::rs8g || r.PixelFormat() == TRSPixelFormat::rs16g) {
                // A grey format keeps the brightness by its own weights: the transparent
                // block is white whatever they are.
                if (block == 0) {
                    EXPECT_GE(got.r, 255 - tolerance);
                }
                continue;
            }
            EXPECT_LE(std::abs(got.r - want[0]), tolerance);
            EXPECT_LE(std::abs(got.g - want[1]), tolerance);
            EXPECT_LE(std::abs(got.b - want[2]), tolerance);
        }
    }
    EXPECT_GT(written, 10);
}

// The fixtures of the test data: every file under a format folder whose extension the
// registry knows (or, where its manifest names the content's format, that format's entry),
// with whether it is a bad one (listed invalid or questionable in its folder's manifest, or,
// where the folder has none, under a "bad" folder or named "bad-...") and whether it must
// fail: invalid, and no reference decoder made an image of it. Bad files that the reference
// decoders read (a directory loop after a good first page, samples above the maximum) may
// load, as the codecs' own tests lay down; they must still never raise.
struct TFixture {
    fs::path Path;
    const TRSFileFormatInfo* Entry;
    bool Bad, MustFail;
};

struct TListed {
    std::string Expect, Format;
    bool Decoded; // a reference decoder gave an image
};

std::vector<TFixture> Fixtures() {
    std::map<std::string, TListed> listed;           // path relative to the data folder
    std::map<std::string, std::string> formatOfName; // a file name -> its content's format
    const fs::path data = RS_TEST_DATA;
    for (const auto& folder : fs::directory_iterator(data)) {
        const std::string name = folder.path().filename().string();
        if (fs::exists(folder.path() / "MANIFEST.tsv"))
            for (const TConformanceRow& row : ReadManifest(name)) {
                listed[name + "/" + row.Path] = {row.Expect, row.Format, !row.Sha256.empty()};
                formatOfName[fs::path(row.Path).filename().string()] = row.Format;
            }
        if (fs::exists(folder.path() / "manifest.tsv"))
            for (const TTsvRow& row : ReadManifestTsv((folder.path() / "manifest.tsv").string()))
                listed[name + "/" + row.file] = {row.expect, "", !row.hash.empty()};
    }
    std::vector<TFixture> r;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
        if (!e.is_regular_file())
            continue;
        const std::string rel = fs::relative(e.path(), data).string();
        const std::string ext = e.path().extension().string();
        const auto it = listed.find(rel);
        const auto named_as = formatOfName.find(e.path().filename().string());
        const std::string content = named_as != formatOfName.end() ? named_as->second : "";
        const std::string format = !content.empty() && content != "pnm" ? "." + content : ext;
        const TRSFileFormatInfo* entry = format.size() > 1 ? FileFormatInfoByExtension(format) : nullptr;
        if (!entry || rel.rfind("detect/", 0) == 0)
            continue; // not an image of a registered format, or the detection set (its own test)
        const bool named =
            rel.find("/bad/") != std::string::npos || e.path().filename().string().rfind("bad-", 0) == 0;
        const bool bad = it != listed.end()
                             ? it->second.Expect == "invalid" || it->second.Expect == "questionable"
                             : named;
        const bool mustFail = it != listed.end() && it->second.Expect == "invalid" && !it->second.Decoded;
        r.push_back({e.path(), entry, bad, mustFail});
    }
    return r;
}

// Bad files that no reference decoder reads and ours does all the same.
const std::set<std::string> kForgiven = {
    "bad-badpalettesize.bmp", // a colour count beyond the palette's room: the palette the file holds is used
};

TEST_F(RegistryWalk, EveryBadFixtureFailsCleanly) {
    int32_t bad = 0;
    std::string loaded;
    for (const TFixture& f : Fixtures()) {
        if (!f.Bad)
            continue;
        ++bad;
        SCOPED_TRACE(f.Path.string());
        TRastrumIO io;
        bool ok = false;
        EXPECT_NO_THROW(ok = io.LoadFromFile(f.Path.string(), f.Entry->FileType));
        if (f.MustFail && (ok || !io.Aborting()) && !kForgiven.count(f.Path.filename().string()))
            loaded += "  " + f.Path.string() + "\n";
        if (ok) { // a load that succeeds gives an image
            EXPECT_FALSE(io.AttachedRSBitmap()->IsEmpty());
        }
    }
    EXPECT_GT(bad, 0);
    EXPECT_TRUE(loaded.empty()) << "bad fixtures that loaded:\n" << loaded;
}

// A DICOM file whose 128-byte preamble holds a TIFF header is both (the listing names it
// TIFF): either detection is right.
bool IsDualDicomFile(const fs::path& Path) {
    TRSWideFileStream s(Path.string(), fmOpenRead | fmShareDenyWrite);
    uint8_t head[132] = {};
    return s.Read(head, sizeof(head)) == sizeof(head) &&
           std::string(reinterpret_cast<char*>(head) + 128, 4) == "DICM";
}

TEST_F(RegistryWalk, ConformanceFilesAreDetectedAsTheirExtensionSays) {
    std::string wrong;
    int32_t files = 0;
    for (const TFixture& f : Fixtures()) {
        if (f.Bad)
            continue;
        ++files;
        const int32_t found = DetectFileFormat(f.Path.string(), 0);
        // A format without a content test (WBMP) is found by nothing; no file may be taken
        // for another format.
        bool ownTest = false;
        {
            TRSWideFileStream s(f.Path.string(), fmOpenRead | fmShareDenyWrite);
            ownTest = ContentMatchesFileType(s, f.Entry->FileType);
        }
        if (found == ft::DICOM && f.Entry->FileType == ft::TIFF && IsDualDicomFile(f.Path))
            continue;
        if (found != f.Entry->FileType && (found != 0 || ownTest))
            wrong += "  " + f.Path.string() + ": " + std::to_string(found) + "\n";
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(wrong.empty()) << "detected otherwise:\n" << wrong;
}

} // namespace registry_walk_test
} // namespace rs
