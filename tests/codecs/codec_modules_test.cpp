// The format libraries of the imaging layer live in modules of our own (rsheif.so, rswebp.so,
// rsjxr.so, rssquish.so), opened when a file that needs one is read or written: detection
// and registration open none; without a module a read or write that needs it is the clear
// missing-library error, never a crash, and what needs no module still works; the content
// test that replaced libheif's answers as libheif does; the pixel-format constants that
// replaced jxrlib's data are the library's; a module of another build is refused.
//
// This file includes jxrlib's headers (through rsjxr_module_p.h), which define macros other
// test files declare as names: it compiles outside the suite's batches.
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "file_util.h"
#include "ownmodules.h"
#include "rastrumio.h"
#include "rsdefs.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsheif_module_p.h"
#include "rsimaging.h"
#include "rsimaging_p.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rssquish_module_p.h"
#include "rsstreams.h"
#include "rswebp_module_p.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

// Last: jxrlib's headers define min and max as macros (undone there).
#include "rsjxr_module_p.h"

namespace rs {
namespace codec_modules_test {

using namespace rs::test;

std::string Data(const std::string& Path) {
    return std::string(RS_TEST_DATA) + "/" + Path;
}

// ---------------------------------------------------------------------------
// The HEIF content test without the library

// What the content test answered while it asked libheif (kept here as the reference).
bool LibraryIsHEIFContent(const uint8_t* Data, size_t Size, bool Avif) {
    if (Size < 12 || std::memcmp(Data + 4, "ftyp", 4) != 0)
        return false;
    const int len = static_cast<int>(std::min<size_t>(Size, 4096));
    if (::heif_check_filetype(Data, len) == heif_filetype_no)
        return false;
    const heif_brand2 main = ::heif_read_main_brand(Data, static_cast<int>(std::min<size_t>(Size, 64)));
    auto mainIs = [main](std::initializer_list<const char*> Brands) {
        for (const char* b : Brands)
            if (main == ::heif_fourcc_to_brand(b))
                return true;
        return false;
    };
    const bool avif = mainIs({"avif", "avis"}) ||
                      (mainIs({"mif1", "msf1"}) && ::heif_has_compatible_brand(Data, len, "avif") == 1 &&
                       ::heif_has_compatible_brand(Data, len, "heic") != 1);
    return Avif == avif;
}

void PutBE32(std::vector<uint8_t>& B, uint32_t V) {
    for (int s = 24; s >= 0; s -= 8)
        B.push_back(static_cast<uint8_t>(V >> s));
}

// A file type box: Size as stored (1: a 64-bit size follows, Large), the major brand, a minor
// version and the compatible brands, then Tail bytes of anything.
std::vector<uint8_t> Ftyp(uint32_t Size, const char* Major, std::vector<const char*> Compatible,
                          uint64_t Large = 0, size_t Tail = 0) {
    std::vector<uint8_t> b;
    PutBE32(b, Size);
    b.insert(b.end(), {'f', 't', 'y', 'p'});
    if (Size == 1) {
        PutBE32(b, static_cast<uint32_t>(Large >> 32));
        PutBE32(b, static_cast<uint32_t>(Large));
    }
    b.insert(b.end(), Major, Major + 4);
    PutBE32(b, 0);
    for (const char* c : Compatible)
        b.insert(b.end(), c, c + 4);
    b.resize(b.size() + Tail, 0);
    return b;
}

// B with Four (four characters) at At, or cut at At when Four is empty.
std::vector<uint8_t> Put(std::vector<uint8_t> B, size_t At, const char* Four) {
    if (!*Four)
        B.resize(At);
    else
        std::memcpy(B.data() + At, Four, 4);
    return B;
}

TEST(CodecModules, TheHEIFContentTestAnswersAsLibheif) {
    struct Case {
        std::string Name;
        std::vector<uint8_t> Bytes;
    };
    std::vector<Case> cases = {
        {"heic", Ftyp(24, "heic", {"mif1", "heic"})},
        {"avif main", Ftyp(24, "avif", {"mif1", "avif"})},
        {"avis main", Ftyp(20, "avis", {"avis"})},
        {"mif1 with avif", Ftyp(24, "mif1", {"mif1", "avif"})},
        {"mif1 with avif and heic", Ftyp(28, "mif1", {"mif1", "avif", "heic"})},
        {"msf1 with avif", Ftyp(20, "msf1", {"avif"})},
        {"mif1 without brands", Ftyp(16, "mif1", {})},
        {"mif1, a brand cut in two", Ftyp(18, "mif1", {}, 0, 2)},
        {"mif1, avif beyond the box", Ftyp(20, "mif1", {"mif1", "avif"})},
        {"mif1, box beyond the data", Ftyp(64, "mif1", {"avif"})},
        {"mif1, box below its header", Ftyp(12, "mif1", {"avif"})},
        {"mif1, box to the end", Ftyp(0, "mif1", {"avif"})},
        {"mif1, 64-bit size", Ftyp(1, "mif1", {"avif"}, 28)},
        {"mif1, 64-bit size beyond the data", Ftyp(1, "mif1", {"avif"}, uint64_t{1} << 40)},
        {"mif1, 64-bit size too small", Ftyp(1, "mif1", {"avif"}, 20)},
        {"mif1, avif past the 4096 bytes read",
         Put(Ftyp(5000, "mif1", {"mif1"}, 0, 5000 - 20), 4990, "avif")},
        {"MP4", Ftyp(20, "isom", {"mp41"})},
        {"MP4 listing heic", Ftyp(24, "isom", {"mp41", "heic"})},
        {"major brands the library knows", Ftyp(20, "hevx", {"heic"})},
        {"", Ftyp(20, "heim", {})},
        {"", Ftyp(20, "vvic", {})},
        {"", Ftyp(20, "heix", {})},
        {"major brands it does not", Ftyp(20, "vvis", {"heic"})},
        {"", Ftyp(20, "mif2", {"heic"})},
        {"", Ftyp(20, "jpeg", {"mif1"})},
        {"", Ftyp(20, "HEIC", {"mif1"})},
        {"not a file type box", Put(Ftyp(20, "mif1", {"avif"}), 4, "mtyp")},
        {"eleven bytes", Put(Ftyp(20, "avif", {}), 11, "")},
    };
    // The files of the suite's corpora, HEIF or not.
    for (const char* folder : {"heic", "webp/generated", "dds/generated", "png", "jpeg"}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(Data(folder))) {
            if (!e.is_regular_file())
                continue;
            const std::string all = ReadAll(e.path().string());
            const size_t n = std::min<size_t>(all.size(), 8192);
            cases.push_back({e.path().string(), std::vector<uint8_t>(all.begin(), all.begin() + n)});
        }
    }
    int heif = 0, avif = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool wantAvif : {false, true}) {
            const bool ours = IsHEIFContent(c.Bytes.data(), c.Bytes.size(), wantAvif);
            EXPECT_EQ(ours, LibraryIsHEIFContent(c.Bytes.data(), c.Bytes.size(), wantAvif)) << wantAvif;
            (wantAvif ? avif : heif) += ours;
        }
    }
    // Both answers occur, in the crafted boxes and in the corpus.
    EXPECT_GE(heif, 4);
    EXPECT_GE(avif, 4);
}

// ---------------------------------------------------------------------------
// jxrlib's pixel formats

TEST(CodecModules, JxrPixelFormatConstantsAreTheLibrarys) {
    struct Case {
        const char* Name;
        const PKPixelFormatGUID& Ours;
        const PKPixelFormatGUID& Library;
    };
    const Case cases[] = {
        {"BlackWhite", rs::GUID_PKPixelFormatBlackWhite, ::GUID_PKPixelFormatBlackWhite},
        {"8bppGray", rs::GUID_PKPixelFormat8bppGray, ::GUID_PKPixelFormat8bppGray},
        {"16bppGray", rs::GUID_PKPixelFormat16bppGray, ::GUID_PKPixelFormat16bppGray},
        {"24bppBGR", rs::GUID_PKPixelFormat24bppBGR, ::GUID_PKPixelFormat24bppBGR},
        {"24bppRGB", rs::GUID_PKPixelFormat24bppRGB, ::GUID_PKPixelFormat24bppRGB},
        {"32bppBGR", rs::GUID_PKPixelFormat32bppBGR, ::GUID_PKPixelFormat32bppBGR},
        {"32bppBGRA", rs::GUID_PKPixelFormat32bppBGRA, ::GUID_PKPixelFormat32bppBGRA},
        {"32bppRGBA", rs::GUID_PKPixelFormat32bppRGBA, ::GUID_PKPixelFormat32bppRGBA},
        {"48bppRGB", rs::GUID_PKPixelFormat48bppRGB, ::GUID_PKPixelFormat48bppRGB},
        {"64bppRGBA", rs::GUID_PKPixelFormat64bppRGBA, ::GUID_PKPixelFormat64bppRGBA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::memcmp(&c.Ours, &c.Library, sizeof(PKPixelFormatGUID)), 0) << c.Name;
}

// ---------------------------------------------------------------------------
// The modules

// The tables of the four modules, asked with their own size and with another.
TEST(CodecModules, EachModuleGivesItsTableAndOneOfAnotherBuildIsRefused) {
    struct Case {
        const char* File;
        const char* Entry;
        uint32_t Size;
    };
    const Case cases[] = {
        {THeifModule::File, THeifModule::Entry, sizeof(THeifModule::Table)},
        {TWebPModule::File, TWebPModule::Entry, sizeof(TWebPModule::Table)},
        {TJxrModule::File, TJxrModule::Entry, sizeof(TJxrModule::Table)},
        {TSquishModule::File, TSquishModule::Entry, sizeof(TSquishModule::Table)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const void* table = OwnModuleTable(c.File, c.Entry, c.Size);
        ASSERT_NE(table, nullptr);
        // Every entry is filled.
        const auto* entries = reinterpret_cast<const void* const*>(static_cast<const uint8_t*>(table) + 8);
        for (uint32_t i = 0; i < (c.Size - 8) / sizeof(void*); ++i)
            EXPECT_NE(entries[i], nullptr) << i;
        EXPECT_EQ(OwnModuleTable(c.File, c.Entry, c.Size + 8), nullptr);
        EXPECT_EQ(OwnModuleTable(c.File, "NoSuchEntry", c.Size), nullptr);
    }
}

// The modules this process has mapped, by file name.
std::vector<std::string> MappedModules() {
    const std::string maps = ReadAll("/proc/self/maps");
    std::vector<std::string> r;
    for (const char* m : {"/rsheif.so", "/rswebp.so", "/rsjxr.so", "/rssquish.so"})
        if (maps.find(m) != std::string::npos)
            r.push_back(m + 1);
    return r;
}

std::string Join(const std::vector<std::string>& Items) {
    std::string r;
    for (const std::string& s : Items)
        r += (r.empty() ? "" : ", ") + s;
    return r;
}

// What a read or write through the layer gave: "ok", "aborted", or the text it raised.
std::string Outcome(const std::string& File, int32_t Code, bool Write, bool Lossless = false) {
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    TRSBitmap b;
    TIOParams p;
    try {
        if (Write) {
            b.Allocate(9, 7, TRSPixelFormat::rs24RGB);
            b.Fill(TRGBA{0x33, 0x66, 0x99, 0xFF});
            p.SetHDP_Lossless(Lossless);
            TRSWideFileStream s(File, fmCreate);
            WriteImagingLayerStream(s, Code, b, p, prog);
        } else {
            TRSWideFileStream s(File, fmOpenRead);
            ReadImagingLayerStream(s, Code, b, p, prog, false);
        }
    } catch (const ERSException& e) {
        return e.what();
    }
    return aborted || (!Write && b.IsEmpty()) ? "aborted" : "ok";
}

// A JPEG XR container as detection sees it (the directory with the size, pixel format and
// image tags) around four bytes that are no code stream.
std::vector<uint8_t> JxrContainer() {
    std::vector<uint8_t> b = {'I', 'I', 0xBC, 0x01, 8, 0, 0, 0, 5, 0};
    auto entry = [&b](uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
        for (const uint32_t v : {uint32_t{Tag}, uint32_t{Type}})
            b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        for (const uint32_t v : {Count, Value})
            for (int s = 0; s < 32; s += 8)
                b.push_back(static_cast<uint8_t>(v >> s));
    };
    entry(48129, 1, 16, 74); // pixel format, 24-bit BGR
    entry(48256, 4, 1, 8);   // width
    entry(48257, 4, 1, 8);   // height
    entry(48320, 4, 1, 90);  // image offset
    entry(48321, 4, 1, 4);   // image bytes
    b.insert(b.end(), 4, 0); // no next directory
    const auto* guid = reinterpret_cast<const uint8_t*>(&GUID_PKPixelFormat24bppBGR);
    b.insert(b.end(), guid, guid + 16);
    b.insert(b.end(), 4, 0);
    return b;
}

// Without the modules (the search pointed at an empty folder): detection and registration
// open none, frame counts that need a library answer 0, reads and writes that need one raise
// the missing-library error and write nothing, those that need none work. With the search
// back, the modules open at the first read that needs them. Runs in a fresh process (a module
// once bound stays bound): the checks report on standard error and in the exit code.
int RunWithoutModules() {
    RegisterCodecsUnits();
    TRSStaticUnitsScope started;
    std::string failures;
    auto check = [&failures](bool Ok, const std::string& What) {
        if (!Ok)
            failures += What + "\n";
    };
    TempDir empty, work;
    SetOwnModuleFoldersForTesting({empty.Path()});
    // The missing-module text names the module file and the folder searched, and no file of
    // another system.
    auto namesMissing = [&empty](const std::string& Got, const std::string& Module) {
        return Got.rfind("A required library file (" + Module + ") was not found", 0) == 0 &&
               Got.find("folders searched: " + empty.Path()) != std::string::npos &&
               Got.find(".dll") == std::string::npos;
    };
    const std::string jxr = work.File("x.jxr");
    WriteAll(jxr, JxrContainer());
    struct Detect {
        std::string File;
        int32_t Code;
    };
    const Detect detect[] = {
        {Data("heic/libheif/example.heic"), 33},
        {Data("webp/libwebp-test-data/lossless1.webp"), 34},
        {Data("dds/generated/im_dxt1_64.dds"), 32},
        {jxr, 29},
    };
    for (const Detect& d : detect) {
        check(DetectFileFormat(d.File, 0) == d.Code, "detection of " + d.File);
        check(FindIOCodec(d.Code).Read != nullptr, "registry row of " + std::to_string(d.Code));
    }
    check(GetFileFrameCount(Data("heic/libheif/example.heic")) == 0, "HEIF frame count without the library");
    check(GetFileFrameCount(Data("dds/generated/im_dxt1_64.dds")) == 1, "DDS frame count");
    check(MappedModules().empty(), "modules mapped by detection: " + Join(MappedModules()));

    struct Use {
        const char* What;
        std::string File;
        int32_t Code;
        bool Write;
        bool Lossless;
        const char* Module; // the module it needs, or nullptr
    };
    const Use uses[] = {
        {"HEIF read", Data("heic/libheif/example.heic"), 33, false, false, "rsheif.so"},
        {"WebP read", Data("webp/libwebp-test-data/lossless1.webp"), 34, false, false, "rswebp.so"},
        {"JPEG XR read", jxr, 29, false, false, "rsjxr.so"},
        {"DDS blocks read", Data("dds/generated/im_dxt1_64.dds"), 32, false, false, "rssquish.so"},
        {"DDS uncompressed read", Data("dds/generated/im_none_64.dds"), 32, false, false, nullptr},
        {"JPEG XR write", work.File("w.jxr"), 29, true, false, "rsjxr.so"},
        {"DDS blocks write", work.File("w.dds"), 32, true, false, "rssquish.so"},
        {"DDS uncompressed write", work.File("u.dds"), 32, true, true, nullptr},
    };
    for (const Use& u : uses) {
        const std::string got = Outcome(u.File, u.Code, u.Write, u.Lossless);
        check(u.Module ? namesMissing(got, u.Module) : got == "ok", std::string(u.What) + ": " + got);
        if (u.Write && u.Module)
            check(ReadAll(u.File).empty(), std::string(u.What) + " wrote bytes");
    }
    // Through the I/O component a missing module is a refusal that says which and where, as
    // every other refused load or save: nothing is raised and no file is written.
    {
        TRastrumIO io;
        std::string raised;
        bool loaded = true;
        try {
            loaded = io.LoadFromFile(Data("webp/libwebp-test-data/lossless1.webp"), 0);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        check(raised.empty(), "component load raised: " + raised);
        check(!loaded && io.Aborting(), "component load without the module succeeded");
        check(namesMissing(io.AbortReason(), "rswebp.so"), "component load reason: " + io.AbortReason());
        TRSBitmap image;
        image.Allocate(9, 7, TRSPixelFormat::rs24RGB);
        auto save = TRastrumIO::CreateFromBitmap(&image);
        const std::string out = work.File("component.jxr");
        try {
            save->SaveToFile(out, 0);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        check(raised.empty(), "component save raised: " + raised);
        check(save->Aborting() && namesMissing(save->AbortReason(), "rsjxr.so"),
              "component save reason: " + save->AbortReason());
        check(!FileExists(out), "component save wrote a file");
    }
    check(MappedModules().empty(), "modules mapped without a folder holding them: " + Join(MappedModules()));

    ResetOwnModuleFoldersForTesting();
    check(Outcome(Data("webp/libwebp-test-data/lossless1.webp"), 34, false) == "ok",
          "WebP read with the module");
    check(MappedModules() == std::vector<std::string>{"rswebp.so"},
          "after a WebP read: " + Join(MappedModules()));
    check(Outcome(Data("dds/generated/im_dxt1_64.dds"), 32, false) == "ok", "DDS read with the module");
    check(Outcome(Data("heic/libheif/example.heic"), 33, false) == "ok", "HEIF read with the module");
    check(GetFileFrameCount(Data("heic/libheif/example.heic")) == 2, "HEIF frame count with the module");
    check(Outcome(work.File("w.jxr"), 29, true) == "ok", "JPEG XR write with the module");
    check(Outcome(work.File("w.jxr"), 29, false) == "ok", "JPEG XR read with the module");
    check(MappedModules().size() == 4, "after all four: " + Join(MappedModules()));
    std::fputs(failures.c_str(), stderr);
    return failures.empty() ? 0 : 1;
}

TEST(CodecModulesDeathTest, WithoutTheModulesReadingAndWritingIsTheMissingLibraryError) {
    // A fresh process: nothing of this one's bound modules carries over.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunWithoutModules()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace codec_modules_test
} // namespace rs
