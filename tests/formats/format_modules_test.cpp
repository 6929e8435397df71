// The formats' library modules (rsjpeg2000.so over OpenJPEG, rscameraraw.so over LibRaw):
// registration and detection open neither, a read opens the one it needs, and without a
// module the format raises its missing-library error instead of failing in another way.
// Each case runs in a fresh process of this program (a death test run anew), where nothing
// has been opened yet and the module search can be pointed at no folder before the first use.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "formats_started.h"
#include "ownmodules.h"
#include "rscameraraw.h"
#include "rsdicom.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsjpeg2000.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"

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

// The missing-library text every format of the library uses.
std::string MissingLibraryText() {
    return SRequiredLibraryFile(GetGlobalSettings()->RastrumVersion().RSLibVersionStr);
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

TEST_F(FormatModulesDeathTest, WithoutTheModuleTheFormatRaisesItsMissingLibraryError) {
    InFreshProcess([] {
        SetOwnModuleFoldersForTesting({});
        TProblems p;
        const std::string text = MissingLibraryText();
        // Reading and writing JPEG 2000.
        {
            TRSBitmap b;
            try {
                ReadWith(kJP2, b, ReadJ2000Stream);
                Check(p, false, "JP2 read without the module raised nothing");
            } catch (const ERSJPEG2000Exception& e) {
                Check(p, e.what() == text, std::string("JP2 read: ") + e.what());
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
                Check(p, e.what() == text, std::string("JP2 write: ") + e.what());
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
                Check(p, e.what() == text, std::string("RAW read: ") + e.what());
            }
            TFileStream s(kDNG, fmOpenRead);
            s.SetPosition(5);
            Check(p, !IsCameraRAWStream(s) && s.Position() == 5, "RAW content test");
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
