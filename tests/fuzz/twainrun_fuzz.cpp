// libFuzzer target for the scanner engine's transfers fed by a source whose every answer comes
// from the input: the image information (size, depth, pixel type, compression, planar), the
// strips (sizes, offsets, rows, bytes written, return and condition codes, data), a native
// bitmap's bytes, the pending count, over single and multi-page runs, memory or native
// transfers, with or without the source's own pixel format. A run ends (no source keeps it
// forever), writes nothing outside its bitmaps, and a page it hands on has a size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../acquire/twain_fake_source.h"
#include "fuzz_check.h"
#include "rssettings.h"
#include "rstwain.h"
#include "rsxbitmaps.h"

namespace twainrun_fuzz {

struct TInput {
    const uint8_t* P;
    size_t Left;
    uint8_t Byte() {
        if (!Left)
            return 0;
        --Left;
        return *P++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    std::vector<uint8_t> Bytes(size_t N) {
        N = N < Left ? N : Left;
        std::vector<uint8_t> r(P, P + N);
        P += N;
        Left -= N;
        return r;
    }
};

// Sides from -1 to 254 (0 and -1 included): the engine's checks, not the machine's memory.
int32_t Side(uint8_t B) {
    return static_cast<int32_t>(B) - 1;
}

} // namespace twainrun_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace twainrun_fuzz;
    using namespace rs::twain;
    static const rs::fuzz::TStarted started;
    if (Size < 4)
        return 0;
    TInput in{Data, Size};
    const uint8_t flags = in.Byte();
    const bool multi = flags & 1, native = flags & 2, buffered = !(flags & 4);
    auto src = std::make_shared<rs::test::TFakeTwainSource>();
    src->One(ICAP_XFERMECH, TWTY_UINT16, 0);
    src->Cap(ICAP_XFERMECH, TWON_ENUMERATION, rs::TwainEnumeration(TWTY_UINT16, {0, 2}, 0, 0));
    src->One(ICAP_PIXELFLAVOR, TWTY_UINT16, (flags & 8) ? TWPF_VANILLA : TWPF_CHOCOLATE);
    src->Preferred = in.U32() % (1u << 20);
    src->Events = {MSG_XFERREADY};
    static const int16_t kBits[] = {1, 8, 16, 24, 48, 4, 0, 32};
    const int pages = 1 + in.Byte() % 3;
    for (int i = 0; i < pages && in.Left; ++i) {
        rs::test::TFakeTwainPage p;
        p.Info.ImageWidth = Side(in.Byte());
        p.Info.ImageLength = Side(in.Byte());
        p.Info.BitsPerPixel = kBits[in.Byte() % 8];
        const uint8_t kind = in.Byte();
        p.Info.PixelType = static_cast<int16_t>(kind % 4);
        p.Info.Compression = (kind & 0x10) ? 1 : 0;
        p.Info.Planar = (kind & 0x20) ? 1 : 0;
        p.Info.XResolution = rs::DoubleToFix32(in.Byte());
        if (kind & 0x40) {
            p.HasInfoAfter = true;
            p.InfoAfter = p.Info;
            p.InfoAfter.ImageLength = Side(in.Byte());
        }
        const int strips = in.Byte() % 6;
        for (int s = 0; s < strips; ++s) {
            rs::test::TFakeTwainStrip t;
            t.BytesPerRow = in.U32() % 2048;
            t.Columns = in.U32();
            t.Rows = in.U32();
            t.XOffset = in.U32();
            t.YOffset = in.U32();
            const uint8_t rc = in.Byte();
            static const uint16_t kRc[] = {TWRC_SUCCESS, TWRC_XFERDONE, TWRC_FAILURE, TWRC_CANCEL,
                                           TWRC_CHECKSTATUS};
            t.Rc = kRc[rc % 5];
            t.Condition = static_cast<uint16_t>(rc >> 3);
            t.BytesWritten = (rc & 0x80) ? static_cast<int32_t>(in.U32() & 0x7FFFFFFF) : -1;
            t.Data = in.Bytes(in.U32() % 4096);
            p.Strips.push_back(std::move(t));
        }
        p.Dib = in.Bytes(in.U32() % 8192);
        src->Pages.push_back(std::move(p));
    }
    rs::TRSTwainShared shared;
    shared.Loader = [src]() { return std::static_pointer_cast<rs::TwainTransport>(src); };
    rs::TRSTwainRunSettings settings;
    rs::TW_IDENTITY id;
    id.ProductName = "Fake Scanner";
    settings.Sources = {id};
    settings.SourceListValid = settings.CapabilitiesValid = true;
    settings.BufferedTransfer = buffered;
    rs::GetGlobalSettings()->SetIsInsideTwain(false);
    rs::TRSBitmap b;
    const auto check = [](rs::TRSBitmap* Page) {
        if (Page->Width() <= 0 || Page->Height() <= 0)
            rs::fuzz::Fail("a page without a size was handed on");
    };
    const bool ok =
        rs::RSTW_Acquire(multi ? nullptr : &b, multi, settings, native, &shared, nullptr, nullptr,
                         [&](rs::TRSBitmap* Page, rs::TObject*&, int32_t, int32_t) { check(Page); });
    if (ok && !multi)
        check(&b);
    if (rs::GetGlobalSettings()->IsInsideTwain())
        rs::fuzz::Fail("the run flag stayed set");
    if (src->Opened != 0)
        rs::fuzz::Fail("the source stayed open");
    return 0;
}
