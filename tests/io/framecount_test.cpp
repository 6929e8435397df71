// Frames of files, square pixels, and the pattern lists of the registry: GetFileFrameCount by
// detected type with the per-format hooks (and the answers while a codec's hook is absent),
// the file-level page routines, ResampleToSquarePixels, and the file-dialog filter and
// extension masks seen with a codec plug-in format in the registry.
#include "rsfileframes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "registry_scope.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rssquarepixels.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxicc.h"
#include "rsxplugins_p.h"
#include "temp_dir.h"

namespace rs {
namespace framecount_test {

using namespace rs::test;
using enum TRSPixelFormat;
using TBytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first. The casts drop anything above them, so callers may
// pass a wider value, as LE32 does.
void LE16(TBytes& d, uint32_t v) {
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first: 987654321 (0x3ADE68B1) becomes the bytes B1 68 DE 3A.
void LE32(TBytes& d, uint32_t v) {
    LE16(d, v);
    LE16(d, v >> 16);
}

// An icon (Type 1) or cursor (Type 2) file with Count directory entries.
TBytes IconFile(uint16_t Type, uint16_t Count) {
    TBytes d;
    LE16(d, 0);
    LE16(d, Type);
    LE16(d, Count);
    // The header takes 6 bytes and each directory entry below 16, so the image data of a two-entry
    // file starts at 38 and the entries point to 38 and 42.
    const uint32_t dataStart = 6 + 16u * Count;
    for (uint16_t i = 0; i < Count; ++i) {
        d.insert(d.end(), {16, 16, 0, 0});
        LE16(d, 1);
        LE16(d, 32);
        LE32(d, 4);
        LE32(d, dataStart + 4u * i);
    }
    // Room for the 4 bytes each entry claims, plus 16 spare, so that no entry points past the end:
    // 62 bytes for two entries.
    d.resize(d.size() + 4u * Count + 16, 0);
    return d;
}

// A DCX file whose table lists Pages offsets (each pointing into the file).
TBytes DCXFile(uint32_t Pages) {
    // Layout: signature, Pages offsets, a zero offset that ends the table, then 8 bytes per page.
    // With four pages the table ends at 24 and the offsets are 24, 32, 40 and 48 in a file of 64
    // bytes.
    TBytes d;
    LE32(d, 987654321);
    const uint32_t tableEnd = 4 + 4 * (Pages + 1);
    for (uint32_t i = 0; i < Pages; ++i)
        LE32(d, tableEnd + 8 * i);
    LE32(d, 0);
    d.resize(tableEnd + 8 * Pages + 8, 0);
    return d;
}

// Size is a minimum: a shorter prefix is padded with zeros, a longer one is never cut. Size 0
// therefore gives the bare text, as the PBM case needs.
TBytes WithPrefix(const std::string& Prefix, size_t Size) {
    TBytes d(Prefix.begin(), Prefix.end());
    d.resize(std::max(Size, d.size()), 0);
    return d;
}

// Removes every hook when the test ends.
class FrameCounts : public ::testing::Test {
  protected:
    // Hooks are set through free functions and would outlive the fixture, while many of the
    // lambdas installed here capture locals of a test by reference. Left in place, they would be
    // called with dangling references by a later test.
    void TearDown() override {
        SetTIFFImageCountHook(nullptr);
        SetDeleteTIFFPageHook(nullptr);
        SetRemoveGIFFrameHook(nullptr);
        SetMediaFrameCountHook(nullptr);
        SetPDFImageCountHook(nullptr);
        SetDICOMImageCountHook(nullptr);
        SetWICFrameCountHook(nullptr);
    }
    std::string File(const std::string& Name, const TBytes& Data) {
        const std::string path = fDir.File(Name);
        WriteAll(path, Data);
        return path;
    }
    TRegistryScope fRegistry;
    TempDir fDir;
};

// Only a little-endian TIFF header: the first directory offset, 8, is also the file's size, so
// there is no page to find. Counts reported for this file come from the hook.
const TBytes kTIFF{'I', 'I', 42, 0, 8, 0, 0, 0};

// Counts the same files twice, first with no hook set and then with all of them, so the first
// round must stay ahead of the Set calls.
TEST_F(FrameCounts, CountsComeFromTheFormatsOwnRoutines) {
    // The DICM mark stands behind a 128-byte preamble, so detection has to look at offset 128
    // rather than at the start.
    const TBytes dicom = [] {
        TBytes d(128, 0);
        d.insert(d.end(), {'D', 'I', 'C', 'M'});
        d.resize(200, 0);
        return d;
    }();
    // None of these formats needs a hook. Icon, cursor and DCX counts come from the header or
    // table, while a single-image format answers 1 even when little more than its signature is
    // present.
    struct {
        const char* Name;
        TBytes Data;
        int32_t Expected;
    } cases[] = {
        {"two.ico", IconFile(1, 2), 2},       {"three.cur", IconFile(2, 3), 3},
        {"four.dcx", DCXFile(4), 4},          {"one.png", WithPrefix("\x89PNG\r\n\x1a\n", 64), 1},
        {"one.bmp", WithPrefix("BM", 64), 1}, {"plain.pbm", WithPrefix("P1\n3 2\n0 1 0\n1 0 1\n", 0), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileFrameCount(File(c.Name, c.Data)), c.Expected) << c.Name;

    // Without their codecs' hooks the counts of TIFF, GIF, PDF, DICOM and video files
    // are those of unreadable files.
    const std::string tiff = File("three.tif", kTIFF);
    const std::string gif = File("anim.gif", WithPrefix("GIF89a", 64));
    const std::string pdf = File("doc.pdf", WithPrefix("%PDF-1.4", 64));
    const std::string dcm = File("scan.dcm", dicom);
    // Bytes of 0x55 match no known signature; such a file ends up at the media hook in the second
    // round.
    const std::string unknown = File("noise.xyz", TBytes(64, 0x55));
    for (const std::string& f : {tiff, gif, pdf, dcm, unknown})
        EXPECT_EQ(GetFileFrameCount(f), 0) << f;

    // With them, each gets its file.
    std::vector<std::string> calls;
    // Tag and N are captured by value because the returned hook outlives this call; calls is
    // shared by reference. Only the file name is logged, which keeps the expected text independent
    // of the temporary directory.
    auto byName = [&](const char* Tag, int32_t N) {
        return [&calls, Tag, N](const std::string& F) {
            calls.push_back(std::string(Tag) + ":" + std::filesystem::path(F).filename().string());
            return N;
        };
    };
    // This hook receives an open stream instead of a name. The log entry "tiff@0/8" shows that it
    // is handed over at position 0 with the full 8 bytes visible, even though the type was
    // detected beforehand.
    SetTIFFImageCountHook([&](TStream& S) {
        calls.push_back("tiff@" + std::to_string(S.Position()) + "/" + std::to_string(S.Size()));
        return 3;
    });
    // One hook serves both counting and removal: index -1 with Save false asks for the count
    // alone.
    SetRemoveGIFFrameHook([&](const std::string& F, int32_t Index, bool Save) {
        calls.push_back("gif:" + std::filesystem::path(F).filename().string() + ":" + std::to_string(Index) +
                        (Save ? ":save" : ":count"));
        return 5;
    });
    SetPDFImageCountHook(byName("pdf", 7));
    SetDICOMImageCountHook(byName("dicom", 9));
    SetMediaFrameCountHook(byName("media", 11));
    EXPECT_EQ(GetFileFrameCount(tiff), 3);
    EXPECT_EQ(GetFileFrameCount(gif), 5);
    EXPECT_EQ(GetFileFrameCount(pdf), 7);
    EXPECT_EQ(GetFileFrameCount(dcm), 9);
    EXPECT_EQ(GetFileFrameCount(unknown), 11);
    // Five calls in the order of the five requests: each file reached one hook, and no other hook
    // was tried on the way.
    EXPECT_EQ(calls, (std::vector<std::string>{"tiff@0/8", "gif:anim.gif:-1:count", "pdf:doc.pdf",
                                               "dicom:scan.dcm", "media:noise.xyz"}));
}

// With no media hook set, a name that cannot be opened counts as 0 without an exception. The
// format-specific routines open the file themselves and raise, even though their codec hooks are
// absent too.
TEST_F(FrameCounts, AMissingFileIsCountedAsMediaAndTheFileRoutinesRaise) {
    const std::string missing = fDir.File("gone.tif");
    EXPECT_EQ(GetFileFrameCount(missing), 0);
    EXPECT_THROW(GetTIFFFileImageCount(missing), EFOpenError);
    EXPECT_THROW(GetGIFFileFrameCount(missing), EFOpenError);
    EXPECT_THROW(GetICOFileImageCount(missing), EFOpenError);
    EXPECT_THROW(GetCURFileImageCount(missing), EFOpenError);
    EXPECT_THROW(GetDCXFileImageCount(missing), EFOpenError);
    EXPECT_THROW(DeleteGIFFileFrame(missing, 0), EFOpenError);
    EXPECT_THROW(DeleteTIFFFilePage(missing, 0), EFOpenError);
}

TEST_F(FrameCounts, FileRoutinesAnswerTheirFailureValueForOtherContent) {
    const std::string other = File("other.bin", TBytes(64, 7));
    EXPECT_EQ(GetTIFFFileImageCount(other), 0);
    EXPECT_EQ(GetGIFFileFrameCount(other), 0);
    EXPECT_EQ(GetDCXFileImageCount(other), 0);
    // Bytes 4 and 5 are taken as the little-endian count: 07 07 gives 0x0707, or 1799, although
    // the file holds only 64 bytes.
    EXPECT_EQ(GetICOFileImageCount(other), 0x0707); // the header's count, unchecked
    // Five bytes are one short of the icon header, so there is no count to read.
    EXPECT_EQ(GetICOFileImageCount(File("short.ico", TBytes(5, 0))), 0);
    // Unlike the other counts, the cursor count answers -1 for foreign content, which keeps it
    // distinct from a cursor file with no entries.
    EXPECT_EQ(GetCURFileImageCount(other), -1);
    EXPECT_EQ(GetCURFileImageCount(File("icon.ico", IconFile(1, 2))), -1); // an icon is no cursor
    EXPECT_EQ(DeleteGIFFileFrame(other, 0), 0);
    EXPECT_EQ(DeleteTIFFFilePage(other, 0), 0);
    EXPECT_EQ(ReadBytes(other), TBytes(64, 7)); // untouched
}

TEST_F(FrameCounts, PageEditsGoToTheCodecsRoutines) {
    const std::string tiff = File("pages.tif", kTIFF);
    const std::string gif = File("anim.gif", WithPrefix("GIF89a", 32));
    // The index is written over the first byte, so reading the file back shows both that the index
    // arrived unchanged and that the write reached the disk.
    SetDeleteTIFFPageHook([](TStream& S, int32_t Index) {
        // Opened for writing: the routine rebuilds the file in place.
        S.SetPosition(0);
        const uint8_t b = static_cast<uint8_t>(Index);
        S.WriteBuffer(&b, 1);
        return 2;
    });
    // Neither call below passes -2, so a hook that was not reached would show.
    int32_t gifIndex = -2;
    bool gifSave = false;
    SetRemoveGIFFrameHook([&](const std::string&, int32_t Index, bool Save) {
        gifIndex = Index;
        gifSave = Save;
        return 4;
    });
    // Index 9 reaches the hook although the file has no pages: the range is left to the codec's
    // routine.
    EXPECT_EQ(DeleteTIFFFilePage(tiff, 9), 2);
    EXPECT_EQ(ReadBytes(tiff)[0], 9);
    EXPECT_EQ(DeleteGIFFileFrame(gif, 1), 4);
    EXPECT_EQ(gifIndex, 1);
    EXPECT_TRUE(gifSave);
    // Counting goes through the same hook and must switch Save off again, or asking for a count
    // would rewrite the file.
    EXPECT_EQ(GetGIFFileFrameCount(gif), 4);
    EXPECT_EQ(gifIndex, -1);
    EXPECT_FALSE(gifSave);
}

// --- Square pixels ------------------------------------------------------------------------------

struct TSquareCase {
    // The first row is the input, the second the expected result; sizes are in pixels.
    int32_t DpiX, DpiY, Width, Height;
    int32_t NewDpiX, NewDpiY, NewWidth, NewHeight;
};

// A landscape image keeps its width and takes DpiX for both: 100 x 72 / 144 = 50 rows. Otherwise
// the height and DpiY stay: 100 x 144 / 72 = 200 columns, and for the square case 30 x 100 / 300 =
// 10. In the one-row case 72 / 300 truncates to 0 and is raised to 1.
TEST(SquarePixels, TheShorterSideFollowsTheOtherResolution) {
    InstallPixelFormatConversion();
    const TSquareCase cases[] = {
        {72, 144, 200, 100, 72, 72, 200, 50},    // landscape: the height shrinks
        {72, 144, 100, 200, 144, 144, 200, 200}, // portrait: the width grows
        {300, 100, 30, 30, 100, 100, 10, 30},    // square: the width changes
        {72, 300, 10, 1, 72, 72, 10, 1},         // never below one pixel
        {7, 3, 10, 4, 7, 7, 10, 9},              // Trunc (4 x 7 / 3) = 9
    };
    for (const auto& c : cases) {
        for (bool filtered : {false, true}) {
            TRSBitmap b(c.Width, c.Height, rs24RGB);
            // A uniform grey stays 128 under nearest as well as filtered resampling, so one
            // expected pixel serves both modes. Rows are filled one at a time because a scan line
            // may be longer than its pixels.
            for (int32_t y = 0; y < c.Height; ++y)
                std::memset(b.GetScanLine(y), 128, static_cast<size_t>(c.Width) * 3);
            TIOParams p;
            p.SetDpiX(c.DpiX);
            p.SetDpiY(c.DpiY);
            p.SetWidth(c.Width);
            p.SetHeight(c.Height);
            ResampleToSquarePixels(b, p, filtered);
            const std::string at =
                std::to_string(c.Width) + "x" + std::to_string(c.Height) + (filtered ? " filtered" : "");
            // Parameters and bitmap must change together; a caller that saves with stale
            // parameters would describe another image.
            EXPECT_EQ(p.DpiX(), c.NewDpiX) << at;
            EXPECT_EQ(p.DpiY(), c.NewDpiY) << at;
            EXPECT_EQ(p.Width(), c.NewWidth) << at;
            EXPECT_EQ(p.Height(), c.NewHeight) << at;
            EXPECT_EQ(b.Width(), c.NewWidth) << at;
            EXPECT_EQ(b.Height(), c.NewHeight) << at;
            EXPECT_EQ(PixelAt(b, 0, 0), (TBytes{128, 128, 128})) << at;
        }
    }
}

// Every case must leave both parameters and bitmap as they were, including those that fail only
// once the new size is known. In the last two the width would grow: 100 x 1000000000 exceeds an
// Integer, while 100 x 21474836 = 2147483600 still fits but makes a row of over 6 GB.
TEST(SquarePixels, NothingHappensWithoutTwoValidResolutionsAndSizes) {
    struct {
        int32_t DpiX, DpiY, Width, Height, BitmapWidth;
    } cases[] = {
        {96, 96, 20, 10, 20},
        {0, 96, 20, 10, 20},
        {96, -1, 20, 10, 20},
        {72, 96, 0, 10, 20},
        {72, 96, 20, -3, 20},
        {72, 96, 20, 10, 0},
        // A new side beyond the Integer range.
        {1, 1000000000, 100, 200, 20},
        // A side no bitmap can have: 2^31 - 1 pixels of 3 bytes in one row.
        {1, 21474836, 100, 200, 20},
    };
    for (const auto& c : cases) {
        TRSBitmap b;
        // Width 0 stands for a bitmap that was never allocated.
        if (c.BitmapWidth > 0)
            b.Allocate(c.BitmapWidth, 10, rs24RGB);
        TIOParams p;
        p.SetDpiX(c.DpiX);
        p.SetDpiY(c.DpiY);
        p.SetWidth(c.Width);
        p.SetHeight(c.Height);
        ResampleToSquarePixels(b, p, false);
        EXPECT_EQ(p.DpiX(), c.DpiX);
        EXPECT_EQ(p.DpiY(), c.DpiY);
        EXPECT_EQ(p.Width(), c.Width);
        EXPECT_EQ(p.Height(), c.Height);
        EXPECT_EQ(b.Width(), c.BitmapWidth > 0 ? c.BitmapWidth : 0);
    }
}

TEST(SquarePixels, UnfilteredKeepsTheFormatFilteredGoesThrough24Bits) {
    InstallPixelFormatConversion();
    TRSBitmap b(4, 2, rs8p);
    // TRGB lists blue first: the third value is r, as the check for 60 below shows. That is also
    // the byte order of a 24-bit pixel, so entry 1 becomes 10, 20, 30 there.
    b.GetPaletteBuffer()[1] = TRGB{10, 20, 30};
    b.GetPaletteBuffer()[2] = TRGB{40, 50, 60};
    for (int32_t y = 0; y < 2; ++y) {
        // Both rows are alike, so the single row left after halving is the same whichever source
        // row is used or however the two are mixed.
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        row[0] = row[1] = 1;
        row[2] = row[3] = 2;
    }
    // The copy has to be taken before the first call, which resamples b in place.
    TRSBitmap f(&b);
    TIOParams p, q;
    for (TIOParams* x : {&p, &q}) {
        x->SetDpiX(100);
        x->SetDpiY(200); // landscape: the height halves to 1
        x->SetWidth(4);
        x->SetHeight(2);
    }
    ResampleToSquarePixels(b, p, false);
    ASSERT_EQ(b.PixelFormat(), rs8p);
    EXPECT_EQ(b.Height(), 1);
    // The row still holds palette indexes. Blending indexes 1 and 2 would name unrelated colours,
    // which is why filtering needs the 24-bit format.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[3], 2);
    EXPECT_EQ(b.GetPaletteBuffer()[2].r, 60);

    ResampleToSquarePixels(f, q, true);
    ASSERT_EQ(f.PixelFormat(), rs24RGB);
    EXPECT_EQ(f.Height(), 1);
    EXPECT_EQ(PixelAt(f, 0, 0), (TBytes{10, 20, 30}));
}

TEST(SquarePixels, TheAlphaChannelIsStretchedAndTheBitmapKeepsItsPlace) {
    InstallPixelFormatConversion();
    for (bool filtered : {false, true}) {
        TRSBitmap b;
        // Threshold and origin are set before Allocate, so the pixels are created under them and
        // the checks at the end can tell whether resampling preserved both.
        b.SetMinFileSize(1); // file storage
        b.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
        ASSERT_TRUE(b.Allocate(8, 2, rs24RGB));
        // The channel comes into being on this first request.
        TRSBitmap* a = b.AlphaChannel();
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 8; ++x)
                static_cast<uint8_t*>(a->GetScanLine(y))[x] = x < 4 ? 0 : 255;
        b.ColorProfile()->Assign_sRGBProfile();
        TIOParams p;
        p.SetDpiX(100);
        p.SetDpiY(200);
        p.SetWidth(8);
        p.SetHeight(2);
        // Landscape: the height becomes 1.
        ResampleToSquarePixels(b, p, filtered);
        ASSERT_EQ(b.Height(), 1);
        // Asked through AlphaChannelOpt first, because AlphaChannel supplies a channel on request
        // and would hide one that was lost.
        ASSERT_NE(b.AlphaChannelOpt(), nullptr);
        const auto* alpha = static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(0));
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(alpha[x], x < 4 ? 0 : 255) << x; // nearest: no blended values
        EXPECT_EQ(b.Location(), TRSLocation::rsFile);
        EXPECT_EQ(b.Origin(), TRSBitmapOrigin::rsboTOPLEFT);
        EXPECT_TRUE(b.ColorProfile()->IsValid());
    }
}

// --- Pattern lists with a plug-in format ---------------------------------------------------------

struct TFakeLibrary {
    // Capability bits as used by these tests: 0x1 reads, 0x10 writes, 0x11 does both. Count says
    // how many formats the library offers.
    int32_t Caps = 0x11, Count = 1, Zero = 0;
};
// A global, because FakeGetInfo hands out pointers into it. Tests set Caps before registering the
// entry points.
TFakeLibrary gFake;
void* FakeInit(int32_t) {
    return &gFake;
}
void FakeFinalize(void*) {}
// Numbers are returned as pointers to int32_t and texts as char pointers, all through void*. The
// texts are literals, so a caller must not write to them; an unknown request gets null. The handle
// is ignored, since there is only one library.
void* FakeGetInfo(void*, int32_t Info) {
    switch (Info) {
    case RSX_INFO_CAPABILITY:
        return &gFake.Caps;
    case RSX_INFO_FORMATCOUNT:
        return &gFake.Count;
    case RSX_INFO_NAME:
        return const_cast<char*>("Fake Image");
    case RSX_INFO_EXTENSIONS:
        return const_cast<char*>("FAK;FAKE");
    default:
        return nullptr;
    }
}
// The remaining stubs do no work: the pattern tests need a complete table of entry points, not a
// working codec.
void FakeSetInfo(void*, int32_t, void*) {}
void FakeSetCallBacks(void*, TRSX_Progress, TRSX_Read, TRSX_Write, TRSX_PositionSet, TRSX_PositionGet,
                      TRSX_Length, TRSX_GetParameter, TRSX_SetParameter, void*) {}
void FakeRead(void*, int32_t) {}
int32_t FakeWrite(void*) {
    return 0;
}
int32_t FakeTry(void*) {
    return 0;
}
void FakeAddParameter(void*, const char*) {}

// Fills the table in memory, so a plug-in can be registered without a shared library on disk; the
// file names the tests pass are mere labels.
TRSXEntryPoints FakeEntryPoints() {
    TRSXEntryPoints ep;
    ep.RSX_Initialize = FakeInit;
    ep.RSX_Finalize = FakeFinalize;
    ep.RSX_GetInfo = FakeGetInfo;
    ep.RSX_SetInfo = FakeSetInfo;
    ep.RSX_SetCallBacks = FakeSetCallBacks;
    ep.RSX_ExecuteRead = FakeRead;
    ep.RSX_ExecuteWrite = FakeWrite;
    ep.RSX_ExecuteTry = FakeTry;
    ep.RSX_AddParameter = FakeAddParameter;
    return ep;
}

TEST(PlugInPatterns, APlugInFormatJoinsTheFiltersAndMasks) {
    TRegistryScope registry;
    // Set ahead of the registration, so that the format is entered as read only.
    gFake.Caps = 0x1; // read only
    ASSERT_EQ(pluginsdetail::AddCodecPluginEntryPoints(FakeEntryPoints(), "fake.so"), 4097);
    // The library's "FAK;FAKE" comes back in lower case, each extension with its own "*." in
    // front.
    EXPECT_EQ(FileTypeExtensionMask(4097), "*.fak;*.fake");
    const std::string open = BuildFileDialogFilter(false, TRSShowFormats::rssfImagesOnly, 0, 0, "");
    EXPECT_NE(open.find("|Fake Image (*.fak;*.fake)|*.fak;*.fake"), std::string::npos) << open;
    EXPECT_NE(open.find(";*.fak;*.fake|"), std::string::npos); // the end of the all-images list
    EXPECT_NE(FormatsExtensionMask(true, false, false).find("*.fak;*.fake"), std::string::npos);
    // Naming the type code does not get round the capability check: the save filter still leaves
    // the format out.
    EXPECT_EQ(BuildFileDialogFilter(true, TRSShowFormats::rssfImagesOnly, 4097, 0, "").find("Fake"),
              std::string::npos);
    // A read-only plug-in format is not offered for saving; a multi-image filter leaves it
    // out (plug-in codes are no multi-image types).
    EXPECT_EQ(FormatsExtensionMask(false, true, false).find("*.fak"), std::string::npos);
    EXPECT_EQ(BuildFileDialogFilter(false, TRSShowFormats::rssfMultiImagesOnly, 0, 0, "").find("Fake"),
              std::string::npos);
    // Unloading must also take the format out of the registry; otherwise the code would keep a
    // mask with no library behind it.
    UnloadCodecPlugins();
    EXPECT_EQ(FileTypeExtensionMask(4097), "");
}

// The reverse of the read-only case. It expects code 4097 again, which requires that no earlier
// plug-in is still registered.
TEST(PlugInPatterns, WriteOnlyPlugInFormatsAreOfferedForSavingOnly) {
    TRegistryScope registry;
    gFake.Caps = 0x10;
    ASSERT_EQ(pluginsdetail::AddCodecPluginEntryPoints(FakeEntryPoints(), "fakewrite.so"), 4097);
    EXPECT_EQ(BuildFileDialogFilter(false, TRSShowFormats::rssfImagesOnly, 0, 0, "").find("Fake"),
              std::string::npos);
    EXPECT_NE(BuildFileDialogFilter(true, TRSShowFormats::rssfImagesOnly, 0, 0, "").find("|Fake Image"),
              std::string::npos);
    // A given type code reduces the filter to that one entry, without an all-images line, and the
    // extra text follows after a separator.
    EXPECT_EQ(BuildFileDialogFilter(true, TRSShowFormats::rssfImagesOnly, 4097, 0, "Extra (*.x)|*.x"),
              "Fake Image (*.fak;*.fake)|*.fak;*.fake|Extra (*.x)|*.x");
    const std::string writeMask = FormatsExtensionMask(false, true, true);
    // The closing semicolon matters: with the third flag set, further patterns follow the
    // plug-in's, and the six characters checked next are the end of the whole mask.
    EXPECT_NE(writeMask.find("*.fak;*.fake;"), std::string::npos);
    EXPECT_EQ(writeMask.substr(writeMask.size() - 6), ";*.AVI");
    UnloadCodecPlugins();
    // gFake outlives the test, so its initial capabilities are put back.
    gFake.Caps = 0x11;
}

} // namespace framecount_test
} // namespace rs
