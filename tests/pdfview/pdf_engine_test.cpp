// The PDF engine's binding: the module is found and bound once, its absence is reported as
// the plug-in test, the detection and every engine call expect, and a later test tries again.
#include <gtest/gtest.h>

#include <string>

#include "classes.h"
#include "file_util.h"
#include "ownmodules.h"
#include "pdf_fixture.h"
#include "rspdfdocument.h"
#include "rspdfium.h"
#include "rspdfium_p.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "string_count.h"

namespace pdf_engine_test {

using namespace rs;

std::string Fixture(const std::string& Name) {
    return rs::test::PdfFixture(Name);
}

class PdfBinding : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterPdfEngine();
        ResetPdfiumImportsForTesting();
        GetGlobalSettings()->SetDLLLoadingLog("");
    }
    void TearDown() override {
        ResetOwnModuleFoldersForTesting();
        ResetPdfiumImportsForTesting();
    }
    static std::string Log() { return GetGlobalSettings()->DLLLoadingLog(); }
};

TEST_F(PdfBinding, WithoutTheModuleNothingIsBoundAndEachTryIsLogged) {
    SetOwnModuleFoldersForTesting({"/nonexistent-rastrum-modules"});
    EXPECT_FALSE(CheckPdfiumAvailable(false));
    EXPECT_EQ(rs::test::CountOccurrences(Log(), "PDF ENGINE INITIALIZATION..."), 1u) << Log();
    EXPECT_EQ(rs::test::CountOccurrences(Log(), "DLL not found: /nonexistent-rastrum-modules/rspdf.so"), 1u)
        << Log();
    // A second test tries again and logs again.
    EXPECT_FALSE(CheckPdfiumAvailable(false));
    EXPECT_EQ(rs::test::CountOccurrences(Log(), "DLL not found: "), 2u) << Log();

    // Detection: a real PDF is no PDF without its engine, and the position stays.
    TFileStream f(Fixture("gs_3pages.pdf"), fmOpenRead);
    f.SetPosition(0);
    EXPECT_FALSE(IsPDFStream(f));
    EXPECT_EQ(f.Position(), 0);

    try {
        CheckPdfiumAvailable(true);
        ADD_FAILURE() << "no error";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "A required library file (rspdf.so) was not found");
    }
    // Every engine call raises while it is absent, the document's constructor among them.
    try {
        rs::PdfEngine();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "rspdf.so is not loaded");
    }
    EXPECT_THROW(TPdfDocument{}, ERSException);
    EXPECT_FALSE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiPDFium));

    // Put back, the next test finds it.
    ResetOwnModuleFoldersForTesting();
    EXPECT_TRUE(CheckPdfiumAvailable(false));
    EXPECT_TRUE(IsPDFStream(f));
}

TEST_F(PdfBinding, LoadsOnceAndJoinsTheActivePlugIns) {
    EXPECT_TRUE(CheckPdfiumAvailable(true));
    EXPECT_EQ(rs::test::CountOccurrences(Log(), "PDF ENGINE INITIALIZATION..."), 1u) << Log();
    EXPECT_EQ(rs::test::CountOccurrences(Log(), "PDF engine Loaded successfully..."), 1u) << Log();
    EXPECT_TRUE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiPDFium));
    // Loaded: neither loaded nor logged again.
    EXPECT_TRUE(CheckPdfiumAvailable(false));
    EXPECT_EQ(rs::test::CountOccurrences(Log(), "INITIALIZATION"), 1u) << Log();
    EXPECT_EQ(rs::PdfEngine().Version, kPdfTableVersion);
}

TEST_F(PdfBinding, DetectsTheSignatureAtTheStreamsPosition) {
    struct TCase {
        std::string Bytes;
        int64_t At;
        bool Pdf;
    };
    const TCase cases[] = {
        {"%PDF-1.7\n%...", 0, true},
        {"x%PDF-1.7\n", 0, false},
        {"x%PDF-1.7\n", 1, true},
        {"%PDF", 0, false},
        {"", 0, false},
        {"%PDF-", 0, true},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> b(c.Bytes.begin(), c.Bytes.end());
        TBytesStream s(b);
        s.SetPosition(c.At);
        EXPECT_EQ(IsPDFStream(s), c.Pdf) << c.Bytes;
        EXPECT_EQ(s.Position(), c.At) << c.Bytes;
    }
}

} // namespace pdf_engine_test
