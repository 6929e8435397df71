// Metafile import of the I/O component: sizing, the raster and its transparency.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rastrumio.h"
#include "rsimagecheck.h"
#include "rsmetafile.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Undrawn pixels keep this colour when the transparent area is wanted.
constexpr TRGBA kMetafileKey{253, 254, 255, 0}; // blue, green, red, alpha

// The undrawn pixels of a row of Width 24-bit pixels (those of the key colour) become Clear
// and transparent in the alpha row Alpha, the drawn ones opaque; false when any pixel was
// undrawn. It visits every pixel of pictures of up to hundreds of megapixels.
bool ClearMetafileKey(uint8_t* Row, uint8_t* Alpha, int32_t Width, const TRGB& Clear) {
    bool full = true;
    for (int32_t x = 0; x < Width; ++x, Row += 3) {
        const bool key = Row[0] == kMetafileKey.b && Row[1] == kMetafileKey.g && Row[2] == kMetafileKey.r;
        Alpha[x] = key ? 0 : 255;
        if (key) {
            Row[0] = Clear.b, Row[1] = Clear.g, Row[2] = Clear.r;
            full = false;
        }
    }
    return full;
}

void SetMetafileParams(TIOParams& P, const TRSMetafile& Meta, int32_t Width, int32_t Height) {
    const TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    P.ResetInfo({});
    P.SetFileName("");
    P.SetFileType(Meta.IsWMF() ? 9 : 10);
    P.SetBitsPerSample(8);
    P.SetSamplesPerPixel(3);
    P.SetWidth(Width);
    P.SetHeight(Height);
    P.SetOriginalWidth(Width);
    P.SetOriginalHeight(Height);
    P.SetImageCount(1);
    P.SetDpiX(g.DefaultDPIX());
    P.SetDpiY(g.DefaultDPIY());
    P.FreeColorMap();
}

} // namespace

void TRastrumIO::ComputeMetafileImportSize(int32_t MetaWidth, int32_t MetaHeight, int32_t Width,
                                           int32_t Height, int32_t& NewWidth, int32_t& NewHeight,
                                           bool MaintainAR) {
    ResolveRequestedSize(MetaWidth, MetaHeight, Width, Height, MaintainAR, NewWidth, NewHeight);
    const TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    const int64_t matrix = g.MaxImageEMFMatrixSize();
    int64_t w = NewWidth, h = NewHeight;
    if (matrix > 0 && w * h > matrix) {
        const double f =
            std::sqrt(static_cast<double>(w) * static_cast<double>(h) / static_cast<double>(matrix));
        w = static_cast<int64_t>(static_cast<double>(w) / f);
        h = static_cast<int64_t>(static_cast<double>(h) / f);
    }
    const int64_t side = g.MaxImageEMFSize();
    if (side > 0 && (w > side || h > side)) {
        if (w >= h) {
            h = side * h / w;
            w = side;
        } else {
            w = side * w / h;
            h = side;
        }
    }
    NewWidth = static_cast<int32_t>(w);
    NewHeight = static_cast<int32_t>(h);
}

bool TRastrumIO::ImportMetafile(const TRSMetafile& Meta, int32_t Width, int32_t Height, bool WithAlpha,
                                TColor BackgroundFill, bool MaintainAR) {
    fAborting = false;
    if (Meta.Width() <= 0 || Meta.Height() <= 0) {
        fAborting = true;
        return false;
    }
    if (Width == 0 && Height == 0)
        return false;
    if (!PrepareBitmap({}))
        return false;
    if (BackgroundFill == clNone)
        BackgroundFill = GetGlobalSettings()->DefEMFBackgroundColor();
    if (BackgroundFill == clNone)
        BackgroundFill = Background();
    Params().ResetInfo({});
    int32_t w = 0, h = 0;
    ComputeMetafileImportSize(Meta.Width(), Meta.Height(), Width, Height, w, h, MaintainAR);
    TRSImageHeader header;
    header.Width = w;
    header.Height = h;
    header.BitsPerPixel = 32;
    header.Compression = TRSCompressionKind::ckUnbounded;
    const TRSMetafilePlayer& play = MetafilePlayer();
    if (!play || CheckImageHeader(header, -1).Result != TRSReadResult::irOK) {
        fAborting = true;
        return false;
    }
    // The picture is drawn in the image itself, which holds it once: the players draw on its
    // rows (a player in another module too), and the 32-bit rows become the image's 24-bit
    // ones in the same block (TRSBitmap::SetPixelFormat).
    TRSBitmap& raster = *fRSBitmap;
    if (!raster.Allocate(w, h, TRSPixelFormat::rs32RGB)) {
        fAborting = true;
        return false;
    }
    const TRSLocation location = raster.Location();
    SetMetafileParams(Params(), Meta, w, h);
    const TRGB back = ColorToTRGB(BackgroundFill);
    // The rows alone, without an alpha channel (one left from before goes): a fill of the
    // image would make its alpha channel as well, another quarter of the picture held through
    // the play.
    raster.RemoveAlphaChannel(false, clBlack);
    const TRGBA fill = WithAlpha ? kMetafileKey : TRGBA{back.b, back.g, back.r, 255};
    {
        TRSRowAccess access(raster, kRowsWrite);
        for (int32_t y = 0; y < h; ++y) {
            if (auto* row = static_cast<TRGBA*>(raster.GetRow(y)))
                std::fill(row, row + w, fill);
            raster.FreeRow(y);
        }
    }
    if (!play(Meta, raster))
        fAborting = true;
    // A player of this program draws through the canvas of a class-library bitmap, to which
    // the rows moved; the image keeps the storage it had.
    if (raster.Location() != location)
        raster.SetLocation(location);
    // The 32-bit rows become the image's 24-bit ones before the alpha channel is made: the
    // undrawn pixels keep the key colour in them, and the picture is held once at the peak.
    raster.SetPixelFormat(TRSPixelFormat::rs24RGB);
    if (WithAlpha) {
        TRSBitmap* alpha = raster.AlphaChannel();
        if (alpha != nullptr && alpha->Width() == w && alpha->Height() == h) {
            bool full = true;
            {
                TRSRowAccess access(raster, true, true);
                TRSRowAccess alphaAccess(*alpha, true, true);
                for (int32_t y = 0; y < h; ++y) {
                    auto* row = static_cast<uint8_t*>(raster.GetRow(y));
                    auto* a = static_cast<uint8_t*>(alpha->GetRow(y));
                    if (row && a)
                        full = ClearMetafileKey(row, a, w, back) && full;
                    alpha->FreeRow(y);
                    raster.FreeRow(y);
                }
            }
            alpha->SetFull(full);
            raster.Changed();
        } else {
            fAborting = true;
        }
    } else {
        raster.RemoveAlphaChannel(false, clBlack);
    }
    Update();
    ClearModified(false);
    return !fAborting;
}

// Loads the metafile with Load, imports it, names the parameters' file FileName; the image-loaded
// and finish notifications follow also when an exception passes.
namespace {
template <class TLoad>
bool ImportLoadedMetafile(TRastrumIO& IO, TLoad Load, const std::string& FileName, int32_t Width,
                          int32_t Height, bool WithAlpha, TColor BackgroundFill, bool MaintainAR) {
    bool result = false;
    try {
        TRSMetafile meta;
        Load(meta);
        result = IO.ImportMetafile(meta, Width, Height, WithAlpha, BackgroundFill, MaintainAR);
        IO.Params().SetFileName(FileName);
    } catch (...) {
        IO.NotifyImageLoaded();
        IO.NotifyFinishWork();
        throw;
    }
    IO.NotifyImageLoaded();
    IO.NotifyFinishWork();
    return result;
}
} // namespace

bool TRastrumIO::ImportMetafile(const std::string& FileName, int32_t Width, int32_t Height, bool WithAlpha,
                                TColor BackgroundFill, bool MaintainAR) {
    return ImportLoadedMetafile(
        *this, [&](TRSMetafile& M) { M.LoadFromFile(FileName); }, FileName, Width, Height, WithAlpha,
        BackgroundFill, MaintainAR);
}

bool TRastrumIO::ImportMetafile(TStream& Stream, int32_t Width, int32_t Height, bool WithAlpha,
                                TColor BackgroundFill, bool MaintainAR) {
    return ImportLoadedMetafile(
        *this, [&](TRSMetafile& M) { M.LoadFromStream(Stream); }, "", Width, Height, WithAlpha,
        BackgroundFill, MaintainAR);
}

bool TRastrumIO::MetafileParamsFromStream(TStream& Stream) {
    TRSMetafile meta;
    if (!meta.LoadFromStream(Stream) || meta.Width() <= 0 || meta.Height() <= 0) {
        fAborting = true;
        return false;
    }
    SetMetafileParams(Params(), meta, meta.Width(), meta.Height());
    return true;
}

void TRastrumIO::MergeMetafile(const std::string& FileName, int32_t x, int32_t y, int32_t Width,
                               int32_t Height) {
    try {
        DrawMetafileOver(FileName, x, y, Width, Height);
    } catch (...) {
        NotifyFinishWork();
        throw;
    }
    NotifyFinishWork();
}

void TRastrumIO::DrawMetafileOver(const std::string& FileName, int32_t x, int32_t y, int32_t Width,
                                  int32_t Height) {
    fAborting = false;
    if (Width == 0 || Height == 0 || !PrepareBitmap({}))
        return;
    TRSMetafile meta;
    if (!meta.LoadFromFile(FileName) || meta.Width() <= 0 || meta.Height() <= 0) {
        fAborting = true;
        return;
    }
    int64_t w = Width, h = Height;
    if (Width < 0 && Height < 0) {
        w = meta.Width();
        h = meta.Height();
    } else if (Width < 0) {
        w = int64_t(Height) * meta.Width() / meta.Height();
    } else if (Height < 0) {
        h = int64_t(Width) * meta.Height() / meta.Width();
    }
    if (w <= 0 || h <= 0) {
        fAborting = true;
        return;
    }
    constexpr int64_t kMaxMergeSide = 16000;
    if (w > kMaxMergeSide || h > kMaxMergeSide) {
        if (w >= h) {
            h = std::max<int64_t>(1, kMaxMergeSide * h / w);
            w = kMaxMergeSide;
        } else {
            w = std::max<int64_t>(1, kMaxMergeSide * w / h);
            h = kMaxMergeSide;
        }
    }
    TRSImageHeader header;
    header.Width = static_cast<int32_t>(w);
    header.Height = static_cast<int32_t>(h);
    header.BitsPerPixel = 32;
    header.Compression = TRSCompressionKind::ckUnbounded;
    const TRSMetafilePlayer& play = MetafilePlayer();
    TRSBitmap raster;
    if (!play || CheckImageHeader(header, -1).Result != TRSReadResult::irOK ||
        !raster.Allocate(header.Width, header.Height, TRSPixelFormat::rs32RGB)) {
        fAborting = true;
        return;
    }
    // The metafile is drawn over the image's own pixels (no background of its own), in the
    // box of the drawn size less its last column and row, clipped to the image.
    const int32_t left = std::max(0, x), top = std::max(0, y);
    const int32_t right = static_cast<int32_t>(std::min<int64_t>(fRSBitmap->Width(), int64_t(x) + w - 1));
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(fRSBitmap->Height(), int64_t(y) + h - 1));
    raster.Fill(TRGBA{0, 0, 0, 255});
    for (int32_t row = top; row < bottom; ++row) {
        auto* dst = static_cast<TRGBA*>(raster.GetScanLine(row - y));
        for (int32_t col = left; col < right; ++col) {
            const TRGB p = fRSBitmap->GetPixels(col, row);
            dst[col - x] = TRGBA{p.b, p.g, p.r, 255};
        }
    }
    if (!play(meta, raster))
        fAborting = true;
    for (int32_t row = top; row < bottom; ++row) {
        const auto* src = static_cast<const TRGBA*>(raster.GetScanLine(row - y));
        for (int32_t col = left; col < right; ++col) {
            const TRGBA& p = src[col - x];
            fRSBitmap->SetPixels(col, row, TRGB{p.b, p.g, p.r});
        }
    }
    Update();
}

} // namespace rs
