// The metafile player of programs that do not link the players themselves: the metafile is
// played by the players' module (rsmetafile_module_p.h), mapped at the first metafile.
#include "rsmetafile_remote.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "ownmodules.h"
#include "rsimagecheck.h"
#include "rsmetafile.h"
#include "rsmetafile_module_p.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The module's table; nullptr without the module (looked for again next time: a module put
// in place later is found).
const TRsMetafileTable* MetafileModule() {
    static const TRsMetafileTable* table = nullptr;
    if (!table)
        table = static_cast<const TRsMetafileTable*>(
            OwnModuleTable(kMetafileModuleFile, kMetafileTableEntry, sizeof(TRsMetafileTable)));
    return table;
}

} // namespace

bool PlayMetafileThroughModule(const TRSMetafile& Meta, TRSBitmap& Target) {
    if (Target.PixelFormat() != TRSPixelFormat::rs32RGB || Target.Width() <= 0 || Target.Height() <= 0 ||
        Meta.Bytes().empty())
        return false;
    const TRsMetafileTable* module = MetafileModule();
    if (!module)
        return false;
    const TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    const TRsMetafileSettings settings = {g.DefaultDPIX(),           g.DefaultDPIY(),
                                          g.UseGDIPlus() ? 1 : 0,    g.MaxImageEMFSize(),
                                          g.MaxImageEMFMatrixSize(), ImagePixelBudget()};
    // The module draws on the target's own rows when they are one block (a bitmap in
    // memory, either row order); else on rows of its own that the target's rows go to and come back from.
    const int32_t w = Target.Width(), h = Target.Height();
    // A play the players' bounds stopped is told as the players of this program tell it.
    const auto play = [&](uint8_t* Pixels, int64_t Step) {
        if (module->Play(Meta.Bytes().data(), Meta.Bytes().size(), w, h, Pixels, Step, &settings) == 1)
            return true;
        TRsMetafileRefusal r{};
        module->LastRefusal(&r);
        if (r.Bound == static_cast<int32_t>(TRSReadBound::rbWork) ||
            r.Bound == static_cast<int32_t>(TRSReadBound::rbTime))
            SetBoundRefusal({static_cast<TRSReadBound>(r.Bound), r.Width, r.Height, r.Figure});
        return false;
    };
    const int64_t stride = int64_t{w} * 4;
    if (Target.Memory() != nullptr && Target.RowLen64() == stride)
        return play(static_cast<uint8_t*>(Target.GetScanLine(0)),
                    Target.Origin() == TRSBitmapOrigin::rsboTOPLEFT ? stride : -stride);
    std::vector<uint8_t> pixels(static_cast<size_t>(stride * h));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(pixels.data() + y * stride, Target.GetScanLine(y), static_cast<size_t>(stride));
    if (!play(pixels.data(), stride))
        return false;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(Target.GetScanLine(y), pixels.data() + y * stride, static_cast<size_t>(stride));
    return true;
}

namespace {

using TPlayProc = bool (*)(const TRSMetafile&, TRSBitmap&);

bool ModulePlayerBound() {
    const TPlayProc* bound = MetafilePlayer().target<TPlayProc>();
    return bound && *bound == &PlayMetafileThroughModule;
}

} // namespace

void RegisterMetafileModulePlayer() {
    if (!MetafilePlayer())
        SetMetafilePlayer(PlayMetafileThroughModule);
}

void UnregisterMetafileModulePlayer() {
    if (ModulePlayerBound())
        SetMetafilePlayer(nullptr);
}

} // namespace rs
