// The formats' library modules (rsjpeg2000.so over OpenJPEG, rscameraraw.so over LibRaw):
// registration and detection open neither, a read opens the one it needs, and without a
// module the format raises its missing-library error (naming the module and the folders
// searched) instead of failing in another way, which the I/O component turns into a refusal.
// Each case runs in a fresh process of this program (a death test run anew), where nothing
// has been opened yet and the module search can be pointed at no folder before the first use.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "formats_started.h"
#include "ownmodules.h"
#include "rastrumio.h"
#include "rscameraraw.h"
#include "rsdicom.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsjpeg2000.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::test {
namespace format_modules_test {

const std::string kJP2 = std::string(RS_TEST_DATA) + "/jp2/conformance/file8.jp2";
const std::string kJ2K = std::string(RS_TEST_DATA) + "/jp2/conformance/a1_mono.j2c";
const std::string kDNG = std::string(RS_TEST_DATA) + "/raw/synthetic_rggb_12bit_le.dng";
const std::string kDicomJ2K = std::string(RS_TEST_DATA) + "/dicom/pydicom/693_J2KI.dcm";
const std::string kPNG = std::string(RS_TEST_DATA) + "/png/libpng-testpngs/gray-1-sRGB.png";
const char* const kJ2000Module = "rsjpeg2000.so";
const char* const kRAWModule = "rscameraraw.so";

bool Mapped(const char* Module) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(std::string("/") + Module) != std::string::npos)
            return true;
    return false;
}

// What went wrong, one line each; empty when nothing did.
using TProblems = std::string;

void Check(TProblems& P, bool Ok, const std::string& What) {
    if (!Ok)
        P += What + "\n";
}

// Runs Body in a fresh process of this program; the test fails with Body's problems.
void InFreshProcess(const std::function<TProblems()>& Body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TProblems p;
            try {
                p = Body();
            } catch (const std::exception& e) {
                p = std::string("raised: ") + e.what() + "\n";
            }
            std::fputs(p.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(p.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

int32_t DetectFile(const std::string& Name) {
    TFileStream s(Name, fmOpenRead);
    return DetectStreamFormat(s);
}

// Reads the file Name through one of the formats' readers; true when it gave an image.
bool ReadWith(const std::string& Name, TRSBitmap& B,
              void (*Reader)(TStream&, TRSBitmap&, TIOParams&, bool, TProgressRec&)) {
    TFileStream s(Name, fmOpenRead);
    TIOParams p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    Reader(s, B, p, false, pr);
    return !aborting && !B.IsEmpty();
}

// The text of a missing module names its file and says that no folder was searched (the
// search is pointed at none), and names no file of another system.
bool NamesMissingModule(const std::string& Text, const std::string& Module) {
    return Text.rfind("A required library file (" + Module + ") was not found", 0) == 0 &&
           Text.find("folders searched: none") != std::string::npos && Text.find(".dll") == std::string::npos;
}

using FormatModulesDeathTest = FormatsStarted;

TEST_F(FormatModulesDeathTest, OpenedAtTheFirstImageThatNeedsTheirLibrary) {
    InFreshProcess([] {
        TProblems p;
        // Started and registered: nothing mapped yet.
        Check(p, !Mapped(kJ2000Module) && !Mapped(kRAWModule), "mapped at start");
        // Detection by signature (JP2, code stream, PNG) and the DICOM frame count of a JPEG
        // 2000 DICOM file need no library.
        Check(p, DetectFile(kJP2) == ft::JP2, "JP2 detected");
        Check(p, DetectFile(kJ2K) == ft::J2K, "code stream detected");
        Check(p, DetectFile(kPNG) == ft::PNG, "PNG detected");
        Check(p, GetDICOMFileImageCount(kDicomJ2K) == 1, "DICOM frames counted");
        Check(p, !Mapped(kJ2000Module) && !Mapped(kRAWModule), "mapped by detection");
        // A JPEG 2000 image opens its module only.
        TRSBitmap b;
        Check(p, ReadWith(kJP2, b, ReadJ2000Stream), "JP2 read");
        Check(p, Mapped(kJ2000Module) && !Mapped(kRAWModule), "JPEG 2000 module alone");
        // A DNG is no plain TIFF, so its detection reaches the RAW content test, which asks the
        // decoder: that opens the decoder's module, which then reads it.
        Check(p, DetectFile(kDNG) == ft::RAW, "DNG detected");
        Check(p, Mapped(kRAWModule), "RAW module");
        TRSBitmap r;
        Check(p, ReadWith(kDNG, r, ReadRAWStream), "DNG read");
        return p;
    });
}

TEST_F(FormatModulesDeathTest, WithoutTheModuleTheFormatRaisesAndTheComponentRefuses) {
    InFreshProcess([] {
        SetOwnModuleFoldersForTesting({});
        TProblems p;
        // Reading and writing JPEG 2000.
        {
            TRSBitmap b;
            try {
                ReadWith(kJP2, b, ReadJ2000Stream);
                Check(p, false, "JP2 read without the module raised nothing");
            } catch (const ERSJPEG2000Exception& e) {
                Check(p, NamesMissingModule(e.what(), kJ2000Module), std::string("JP2 read: ") + e.what());
            }
            Check(p, b.IsEmpty(), "JP2 read filled the bitmap");
            TRSBitmap w;
            w.Allocate(4, 3, TRSPixelFormat::rs24RGB);
            TMemoryStream out;
            TIOParams wp;
            TProgressRec pr;
            try {
                WriteJ2000Stream(out, w, wp, 0, pr);
                Check(p, false, "JP2 write without the module raised nothing");
            } catch (const ERSJPEG2000Exception& e) {
                Check(p, NamesMissingModule(e.what(), kJ2000Module), std::string("JP2 write: ") + e.what());
            }
            Check(p, out.Size() == 0, "JP2 write wrote bytes");
        }
        // Reading a camera RAW file; its content test answers no and leaves the position.
        {
            TRSBitmap b;
            try {
                ReadWith(kDNG, b, ReadRAWStream);
                Check(p, false, "RAW read without the module raised nothing");
            } catch (const ERSRAWException& e) {
                Check(p, NamesMissingModule(e.what(), kRAWModule), std::string("RAW read: ") + e.what());
            }
            TFileStream s(kDNG, fmOpenRead);
            s.SetPosition(5);
            Check(p, !IsCameraRAWStream(s) && s.Position() == 5, "RAW content test");
        }
        // Through the I/O component, as a program saves and loads: a refusal that names the
        // module, with no exception, and no file written.
        {
            TRSBitmap image;
            image.Allocate(4, 3, TRSPixelFormat::rs24RGB);
            auto io = TRastrumIO::CreateFromBitmap(&image);
            test::TempDir dir;
            const std::string out = dir.File("t.jp2");
            io->SaveToFile(out, 0);
            Check(p, io->Aborting(), "t.jp2 saved without the module");
            Check(p, NamesMissingModule(io->AbortReason(), kJ2000Module),
                  "t.jp2 reason: " + io->AbortReason());
            Check(p, !FileExists(out) && dir.Entries().empty(), "t.jp2 left a file");
            TRSBitmap r;
            auto load = TRastrumIO::CreateFromBitmap(&r);
            Check(p, !load->LoadFromFile(kJP2, 0) && load->Aborting(), "JP2 loaded without the module");
            Check(p, NamesMissingModule(load->AbortReason(), kJ2000Module),
                  "JP2 load reason: " + load->AbortReason());
        }
        // Detection still knows JPEG 2000 by its signature; a DNG, which only the decoder can
        // tell from a plain TIFF, is not taken for a camera RAW file.
        Check(p, DetectFile(kJP2) == ft::JP2, "JP2 detection");
        Check(p, DetectFile(kDNG) != ft::RAW, "DNG detection");
        Check(p, !Mapped(kJ2000Module) && !Mapped(kRAWModule), "a module was mapped");
        return p;
    });
}

} // namespace format_modules_test
} // namespace rs::test
