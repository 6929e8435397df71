// The metafile players' module (see rsmetafile_module_p.h): built as a shared object of its
// own over the players, the GUI part they draw with and Qt; a program maps it at its first
// metafile through the formats library's player (rsmetafile_remote.cpp).
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics.h"
#include "qtapp.h"
#include "rsimagecheck.h"
#include "rsmetafile.h"
#include "rsmetafile_emf.h"
#include "rsmetafile_module_p.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"

namespace {

// The module's own components, started once; they stay for the life of the process.
void StartOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        rs::RegisterFoundationGui();
        // A converting program has no application of Qt's: the players draw off screen, not
        // on the user's display.
        if (!rs::GuiApplicationExists() && !std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        rs::EnsureGuiApplication();
        static auto* const started = new rs::TRSStaticUnitsScope();
        (void)started;
    });
}

// Rows Stride bytes apart that are no block of their own (padded rows): drawn on a bitmap of
// the module's and copied back.
int32_t PlayOnCopy(const rs::TRSMetafile& Meta, uint8_t* Pixels, int32_t Width, int32_t Height,
                   int64_t Stride) {
    rs::TRSBitmap target;
    target.SetLocation(rs::TRSLocation::rsTBitmap);
    const auto rowBytes = static_cast<size_t>(Width) * 4;
    if (!target.Allocate(Width, Height, rs::TRSPixelFormat::rs32RGB))
        return 0;
    for (int32_t y = 0; y < Height; ++y)
        std::memcpy(target.GetScanLine(y), Pixels + y * Stride, rowBytes);
    if (!rs::PlayMetafile(Meta, target))
        return 0;
    for (int32_t y = 0; y < Height; ++y)
        std::memcpy(Pixels + y * Stride, target.GetScanLine(y), rowBytes);
    return 1;
}

// The refusal of this thread's last play (LastRefusal).
thread_local TRsMetafileRefusal tLastRefusal{};

// Keeps the bound that stopped the play being made, as the players recorded it, for the
// caller's LastRefusal.
struct TKeepRefusal {
    TKeepRefusal() { rs::ClearPixelBudgetRefusal(); }
    ~TKeepRefusal() {
        const rs::TRSBoundRefusal r = rs::LastBoundRefusal();
        if (r.Bound == rs::TRSReadBound::rbWork || r.Bound == rs::TRSReadBound::rbTime)
            tLastRefusal = {static_cast<int32_t>(r.Bound), static_cast<int32_t>(r.Width),
                            static_cast<int32_t>(r.Height), r.Figure};
    }
};

int32_t Play(const uint8_t* Bytes, size_t Len, int32_t Width, int32_t Height, uint8_t* Pixels, int64_t Stride,
             const TRsMetafileSettings* Settings) {
    // One play at a time: the settings below are the module's process-wide ones.
    static std::mutex lock;
    tLastRefusal = {};
    try {
        if (!Bytes || !Pixels || !Settings || Width <= 0 || Height <= 0 ||
            (Stride < int64_t{Width} * 4 && Stride != -int64_t{Width} * 4))
            return 0;
        StartOnce();
        std::lock_guard<std::mutex> hold(lock);
        const TKeepRefusal keep;
        rs::TRSRastrumGlobalSettings& g = *rs::GetGlobalSettings();
        g.SetDefaultDPIX(Settings->DefaultDPIX);
        g.SetDefaultDPIY(Settings->DefaultDPIY);
        g.SetUseGDIPlus(Settings->UseGDIPlus != 0);
        g.SetMaxImageEMFSize(Settings->MaxImageEMFSize);
        g.SetMaxImageEMFMatrixSize(Settings->MaxImageEMFMatrixSize);
        rs::SetImagePixelBudget(Settings->PixelBudget);
        rs::TRSMetafile meta;
        if (!meta.LoadFromBytes(std::vector<uint8_t>(Bytes, Bytes + Len)))
            return 0;
        // The players draw through the canvas of a class-library bitmap, which here draws on
        // the caller's rows themselves: the picture is held once. Rows stored bottom row
        // first are the bitmap's rows from the bottom, and the canvas is turned upside down.
        const bool bottomUp = Stride < 0;
        uint8_t* first = bottomUp ? Pixels + int64_t{Height - 1} * Stride : Pixels;
        std::unique_ptr<rs::TBitmap> rows = rs::TBitmap::OverRows(first, Width, Height);
        if (!rows || (!bottomUp && Stride != int64_t{Width} * 4))
            return PlayOnCopy(meta, Pixels, Width, Height, Stride);
        rs::TRSBitmap target;
        target.SetOrigin(bottomUp ? rs::TRSBitmapOrigin::rsboTOPLEFT : rs::TRSBitmapOrigin::rsboBOTTOMLEFT);
        target.EncapsulateTBitmap(rows.get(), true);
        return rs::PlayMetafile(meta, target) ? 1 : 0;
    } catch (...) {
        return 0; // nothing leaves the module
    }
}

void LastRefusal(TRsMetafileRefusal* Refusal) {
    if (Refusal)
        *Refusal = tLastRefusal;
}

const TRsMetafileTable kTable = {sizeof(TRsMetafileTable), Play, LastRefusal};

} // namespace

extern "C" __attribute__((visibility("default"))) const void* RsMetafileTable() {
    return &kTable;
}
