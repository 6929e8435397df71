#pragma once
// Helpers of the TIFF and fax tests: a small builder of classic TIFF files (either byte
// order, tags given as numbers, strips as bytes), decodings as 8-bit RGBA with the alpha
// channel, and the libtiff tools' views of a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rsioparams.h"
#include "rsmask.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"
#include "stored_raster_test_util.h"

namespace rs::test::tiff {

using Bytes = std::vector<uint8_t>;

// Builds a classic TIFF: the header, then the strips' bytes, the out-of-line values and
// one directory per page (the pages chained in order).
class TiffBuilder {
  public:
    explicit TiffBuilder(bool BigEndian = false) : fBE(BigEndian) {}

    struct Entry {
        uint16_t Tag, Type;
        std::vector<uint32_t> Values; // numbers (SHORT, LONG, BYTE ...), or raw bytes for BYTE/UNDEFINED
        Bytes Raw;                    // when not empty: the value bytes as they stand
    };
    struct Page {
        std::map<uint16_t, Entry> Tags;
        std::vector<Bytes> Strips; // written before the directory; 273/279 filled in
        bool Tiles = false;        // the blocks are tiles (324/325)
        int32_t Repeat = 1;        // 273/279 list every strip this many times (blocks sharing bytes)
    };

    Page& NewPage() { return fPages.emplace_back(); }

    static void Set(Page& P, uint16_t Tag, uint16_t Type, std::vector<uint32_t> Values) {
        P.Tags[Tag] = Entry{Tag, Type, std::move(Values), {}};
    }
    static void SetRaw(Page& P, uint16_t Tag, uint16_t Type, Bytes Raw) {
        P.Tags[Tag] = Entry{Tag, Type, {}, std::move(Raw)};
    }

    // A page with the usual tags: size, bits, samples, photometric, compression.
    Page& SimplePage(int32_t W, int32_t H, int32_t Bits, int32_t Samples, int32_t Photometric,
                     int32_t Compression = 1) {
        Page& p = NewPage();
        Set(p, 256, 4, {uint32_t(W)});
        Set(p, 257, 4, {uint32_t(H)});
        Set(p, 258, 3, std::vector<uint32_t>(size_t(Samples), uint32_t(Bits)));
        Set(p, 259, 3, {uint32_t(Compression)});
        Set(p, 262, 3, {uint32_t(Photometric)});
        Set(p, 277, 3, {uint32_t(Samples)});
        Set(p, 278, 4, {uint32_t(H)});
        return p;
    }

    // The file. NextOfLast: the next-directory offset of the last page (0 normally; a cycle
    // can be made with LoopTo = index of the page it points back to).
    Bytes Build(int32_t LoopTo = -1) {
        fOut.clear();
        Put16(fBE ? 0x4D4D : 0x4949, false);
        Put16(42);
        Put32(0); // patched
        std::vector<uint32_t> dirPos;
        std::vector<size_t> nextFields;
        for (Page& p : fPages) {
            std::vector<uint32_t> offs, counts;
            for (const Bytes& s : p.Strips) {
                Align();
                offs.insert(offs.end(), size_t(p.Repeat), uint32_t(fOut.size()));
                counts.insert(counts.end(), size_t(p.Repeat), uint32_t(s.size()));
                fOut.insert(fOut.end(), s.begin(), s.end());
            }
            if (!p.Strips.empty()) {
                Set(p, p.Tiles ? 324 : 273, 4, offs);
                Set(p, p.Tiles ? 325 : 279, 4, counts);
            }
            // Out-of-line values.
            std::map<uint16_t, uint32_t> valuePos;
            for (auto& [tag, e] : p.Tags) {
                const Bytes v = ValueBytes(e);
                if (v.size() > 4) {
                    Align();
                    valuePos[tag] = uint32_t(fOut.size());
                    fOut.insert(fOut.end(), v.begin(), v.end());
                }
            }
            Align();
            dirPos.push_back(uint32_t(fOut.size()));
            Put16(uint16_t(p.Tags.size()));
            for (auto& [tag, e] : p.Tags) {
                const Bytes v = ValueBytes(e);
                Put16(tag);
                Put16(e.Type);
                Put32(Count(e));
                if (v.size() > 4) {
                    Put32(valuePos[tag]);
                } else {
                    Bytes f = v;
                    f.resize(4, 0);
                    fOut.insert(fOut.end(), f.begin(), f.end());
                }
            }
            nextFields.push_back(fOut.size());
            Put32(0);
        }
        Patch32(4, dirPos.empty() ? 8 : dirPos[0]);
        for (size_t i = 0; i + 1 < dirPos.size(); ++i)
            Patch32(nextFields[i], dirPos[i + 1]);
        if (LoopTo >= 0 && !dirPos.empty())
            Patch32(nextFields.back(), dirPos[size_t(LoopTo)]);
        return fOut;
    }

  private:
    bool fBE;
    std::vector<Page> fPages;
    Bytes fOut;

    static int TypeSize(uint16_t t) {
        switch (t) {
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 1;
        }
    }
    uint32_t Count(const Entry& e) const {
        if (!e.Raw.empty())
            return uint32_t(e.Raw.size() / size_t(TypeSize(e.Type)));
        return e.Type == 5 || e.Type == 10 ? uint32_t(e.Values.size() / 2) : uint32_t(e.Values.size());
    }
    Bytes ValueBytes(const Entry& e) const {
        if (!e.Raw.empty())
            return e.Raw;
        Bytes b;
        const int sz = e.Type == 5 || e.Type == 10 ? 4 : TypeSize(e.Type);
        for (uint32_t v : e.Values)
            for (int k = 0; k < sz; ++k)
                b.push_back(uint8_t(v >> (8 * (fBE ? sz - 1 - k : k))));
        return b;
    }
    void Put16(uint16_t v, bool order = true) {
        if (order && fBE) {
            fOut.push_back(uint8_t(v >> 8));
            fOut.push_back(uint8_t(v));
        } else {
            fOut.push_back(uint8_t(v));
            fOut.push_back(uint8_t(v >> 8));
        }
    }
    void Put32(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            fOut.push_back(uint8_t(v >> (8 * (fBE ? 3 - k : k))));
    }
    void Patch32(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            fOut[at + size_t(k)] = uint8_t(v >> (8 * (fBE ? 3 - k : k)));
    }
    void Align() {
        if (fOut.size() & 1)
            fOut.push_back(0);
    }
};

// Packs TIFF LZW codes as a strip holds them: most significant bit first, 9 to 12 bits, the
// width growing one code early, back to 9 bits after a Clear (256).
inline Bytes LzwCodes(const std::vector<int32_t>& Codes) {
    Bytes out;
    uint64_t acc = 0;
    int32_t bits = 0, width = 9, next = 258;
    bool first = true;
    for (const int32_t c : Codes) {
        acc = (acc << width) | static_cast<uint32_t>(c);
        bits += width;
        for (; bits >= 8; bits -= 8)
            out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
        if (c == 256) {
            width = 9, next = 258, first = true;
        } else if (first) {
            first = false;
        } else if (next < 4094 && ++next + 1 >= (1 << width) && width < 12) {
            ++width;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    return out;
}

// The codes of at least Bytes zero bytes at the best ratio a sound strip allows: strings of
// ever greater length until the table is nearly full, then a Clear and the same again.
inline std::vector<int32_t> LzwZeroCodes(int64_t Count) {
    std::vector<int32_t> codes;
    for (int64_t done = 0; done < Count;) {
        codes.push_back(256);
        codes.push_back(0);
        done += 1;
        for (int32_t c = 258; c < 4094 && done < Count; ++c) {
            codes.push_back(c);
            done += c - 256; // code c stands for c - 256 zeros
        }
    }
    return codes;
}

// The outcome of reading TIFF bytes with the codec.
struct ReadResult {
    bool Ok = false;
    int32_t Pages = 0;
    TRSBitmap Bitmap;
    std::unique_ptr<TRSMask> Alpha;
    TIOParams Params;
};

inline std::unique_ptr<ReadResult> ReadTiffBytes(const Bytes& Data, bool Native = false, int32_t Page = 0,
                                                 bool Preview = false,
                                                 const std::function<void(TIOParams&)>& Setup = {}) {
    auto r = std::make_unique<ReadResult>();
    TMemoryStream s;
    if (!Data.empty())
        s.WriteBuffer(Data.data(), int64_t(Data.size()));
    s.SetPosition(0);
    r->Params.SetNativePixelFormat(Native);
    r->Params.SetTIFF_ImageIndex(Page);
    if (Setup)
        Setup(r->Params);
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadTIFFStream(s, r->Bitmap, r->Pages, r->Params, pr, Preview, r->Alpha, true, false, false, false,
                   nullptr);
    r->Ok = !aborting;
    return r;
}

// A one-page TIFF of B written with P (a test failure when the writer fails).
inline Bytes WriteTiffBytes(TRSBitmap& B, TIOParams& P) {
    TMemoryStream m;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    EXPECT_EQ(WriteTIFFStream(m, false, &B, pr, P), 1);
    EXPECT_FALSE(aborting);
    const auto* d = static_cast<const uint8_t*>(m.Memory());
    return Bytes(d, d + m.Size());
}

inline Bytes FileBytes(const std::string& Path) {
    const std::string s = stored::ReadFileBytes(Path);
    return Bytes(s.begin(), s.end());
}

// 8-bit RGBA, rows top first, alpha from the mask (255 without one).
inline Bytes RGBA8(TRSBitmap& B, TRSMask* Mask) {
    // Written through a pointer: an insert per pixel was most of a threaded-codec test's time
    // (the tests compile unoptimised).
    Bytes out(size_t(B.Width()) * size_t(B.Height()) * 4);
    uint8_t* o = out.data();
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        const auto* a = Mask ? static_cast<const uint8_t*>(Mask->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < B.Width(); ++x) {
            uint8_t R = 0, G = 0, Bl = 0;
            switch (B.PixelFormat()) {
            case TRSPixelFormat::rs1g:
                R = G = Bl = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                break;
            case TRSPixelFormat::rs8g:
                R = G = Bl = r[x];
                break;
            case TRSPixelFormat::rs24RGB:
                Bl = r[3 * x], G = r[3 * x + 1], R = r[3 * x + 2];
                break;
            default:
                ADD_FAILURE() << "unexpected pixel format";
                return {};
            }
            o[0] = R, o[1] = G, o[2] = Bl, o[3] = a ? a[x] : uint8_t(255);
            o += 4;
        }
    }
    return out;
}

} // namespace rs::test::tiff
