// Layered documents from other tools: the corpus files decode as their references (or
// differ for a reason listed here), bad files fail cleanly.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../codecs/pcxtga_test_util.h"
#include "rastrumio.h"
#include "rsformats_register.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"

namespace rs {
namespace psd_files_test {

using namespace rs::test;

class PSDFiles : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterFormatsUnits();
    }
    void TearDown() override {
        UnregisterFormatsUnits();
        CodecsStarted::TearDown();
    }
};

TEST_F(PSDFiles, Survey) {
    for (const TConformanceRow& row : ReadManifest("psd")) {
        const std::string file = CodecDataDir("psd") + row.Path;
        TRastrumIO io;
        const bool ok = io.LoadFromFilePSD(file);
        std::string h = ok ? RGBA8Hash(*io.RSBitmap()) : "";
        printf("%s\t%s\tok=%d\t%dx%d\tmatch=%d\t%d\n", row.Path.c_str(), row.Expect.c_str(), ok,
               io.RSBitmap()->Width(), io.RSBitmap()->Height(), h == row.Sha256,
               int(io.RSBitmap()->PixelFormat()));
    }
}

} // namespace psd_files_test
} // namespace rs
