// The grid pictures of a HEIF file read from its boxes (rsheifgrid.h).
#include "rsheifgrid.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "rsimagecheck.h"
#include "rsrasterio_p.h"

namespace rs {

namespace {

constexpr uint32_t HeifType(const char (&S)[5]) {
    return uint32_t{static_cast<uint8_t>(S[0])} << 24 | uint32_t{static_cast<uint8_t>(S[1])} << 16 |
           uint32_t{static_cast<uint8_t>(S[2])} << 8 | uint32_t{static_cast<uint8_t>(S[3])};
}

// Big-endian fields of a byte range; a field that does not fit marks the reader failed and
// reads as 0 (every later field too).
class THeifFields {
  public:
    THeifFields(const uint8_t* Data, size_t Begin, size_t End) : fData(Data), fPos(Begin), fEnd(End) {}
    uint64_t Take(size_t Bytes) {
        if (!fOk || Bytes > fEnd - fPos) {
            fOk = false;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < Bytes; ++i)
            v = v << 8 | fData[fPos + i];
        fPos += Bytes;
        return v;
    }
    bool Ok() const { return fOk; }
    size_t Pos() const { return fPos; }

  private:
    const uint8_t* fData;
    size_t fPos, fEnd;
    bool fOk = true;
};

struct THeifBox {
    uint32_t Type;
    size_t Body, End; // the content after the header, and the box's end
};

// The boxes that lie wholly in Data[Begin .. End); a box cut short or smaller than its own
// header ends the walk.
template <class F> void ForEachHeifBox(const uint8_t* Data, size_t Begin, size_t End, F Visit) {
    size_t at = Begin;
    while (End - at >= 8) {
        THeifFields f(Data, at, End);
        uint64_t size = f.Take(4);
        const auto type = static_cast<uint32_t>(f.Take(4));
        size_t head = 8;
        if (size == 1) {
            size = f.Take(8);
            head = 16;
            if (!f.Ok())
                return;
        } else if (size == 0) {
            size = End - at;
        }
        if (size < head || size > End - at)
            return;
        Visit(THeifBox{type, at + head, at + static_cast<size_t>(size)});
        at += static_cast<size_t>(size);
    }
}

struct THeifExtent {
    uint64_t Offset, Length; // Length 0: to the end of the data
};

struct THeifLocation {
    uint32_t Method = 0; // 0 the file, 1 the item data box, 2 another item
    std::vector<THeifExtent> Extents;
};

struct THeifReference {
    uint32_t Type, From;
    std::vector<uint32_t> To;
};

// What the meta box says about items, as far as grids need it.
struct THeifItems {
    std::unordered_map<uint32_t, uint32_t> Types;
    std::unordered_map<uint32_t, THeifLocation> Locations;
    std::vector<THeifReference> References;
    std::vector<THeifBox> Properties; // ipco's boxes, property i + 1 at i
    std::unordered_map<uint32_t, std::vector<uint32_t>> Associations;
    size_t IdatBegin = 0, IdatEnd = 0;
    THeifItemCounts Counts;
    // Entries of the item information, location and property association boxes.
    int64_t Infos = 0, Located = 0, Associated = 0;
};

void ReadHeifItemInfos(const uint8_t* D, const THeifBox& B, THeifItems& Items) {
    THeifFields f(D, B.Body, B.End);
    const auto version = f.Take(1);
    f.Take(3);
    f.Take(version == 0 ? 2 : 4); // the count: the boxes that follow are what counts
    if (!f.Ok())
        return;
    ForEachHeifBox(D, f.Pos(), B.End, [&](const THeifBox& e) {
        if (e.Type != HeifType("infe"))
            return;
        ++Items.Infos;
        THeifFields g(D, e.Body, e.End);
        const auto v = g.Take(1);
        g.Take(3);
        if (v < 2)
            return; // no item type before version 2
        const auto id = static_cast<uint32_t>(g.Take(v == 2 ? 2 : 4));
        g.Take(2); // protection index
        const auto type = static_cast<uint32_t>(g.Take(4));
        if (g.Ok())
            Items.Types.emplace(id, type);
    });
}

void ReadHeifReferences(const uint8_t* D, const THeifBox& B, THeifItems& Items) {
    THeifFields f(D, B.Body, B.End);
    const auto version = f.Take(1);
    f.Take(3);
    if (!f.Ok())
        return;
    const size_t idSize = version == 0 ? 2 : 4;
    ForEachHeifBox(D, f.Pos(), B.End, [&](const THeifBox& r) {
        THeifFields g(D, r.Body, r.End);
        THeifReference ref{r.Type, static_cast<uint32_t>(g.Take(idSize)), {}};
        const auto count = g.Take(2);
        for (uint64_t i = 0; i < count && g.Ok(); ++i) {
            const auto to = static_cast<uint32_t>(g.Take(idSize));
            if (g.Ok())
                ref.To.push_back(to);
        }
        if (g.Ok()) {
            Items.Counts.References += static_cast<int64_t>(ref.To.size());
            Items.References.push_back(std::move(ref));
        }
    });
}

void ReadHeifLocations(const uint8_t* D, const THeifBox& B, THeifItems& Items) {
    THeifFields f(D, B.Body, B.End);
    const auto version = f.Take(1);
    f.Take(3);
    const auto sizes = f.Take(1);
    const auto sizes2 = f.Take(1);
    const size_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = sizes2 >> 4;
    const size_t indexSize = version >= 1 ? (sizes2 & 15) : 0;
    const size_t idSize = version < 2 ? 2 : 4;
    const auto fits = [](size_t n) { return n == 0 || n == 4 || n == 8; };
    if (version > 2 || !fits(offsetSize) || !fits(lengthSize) || !fits(baseSize) || !fits(indexSize))
        return;
    const auto count = f.Take(idSize);
    for (uint64_t i = 0; i < count && f.Ok(); ++i) {
        const auto id = static_cast<uint32_t>(f.Take(idSize));
        ++Items.Located;
        THeifLocation loc;
        if (version >= 1)
            loc.Method = static_cast<uint32_t>(f.Take(2) & 15);
        f.Take(2); // data reference: 0, this file
        const uint64_t base = f.Take(baseSize);
        const auto extents = f.Take(2);
        for (uint64_t k = 0; k < extents && f.Ok(); ++k) {
            f.Take(indexSize);
            const uint64_t offset = f.Take(offsetSize);
            const uint64_t length = f.Take(lengthSize);
            // Offsets past 2^62 cannot lie in a file; kept apart from the sum's overflow.
            if (base > (uint64_t{1} << 62) || offset > (uint64_t{1} << 62))
                loc.Extents.push_back({~uint64_t{0} >> 1, 1});
            else
                loc.Extents.push_back({base + offset, length});
        }
        if (f.Ok())
            Items.Locations[id] = std::move(loc);
    }
}

void ReadHeifProperties(const uint8_t* D, const THeifBox& B, THeifItems& Items) {
    ForEachHeifBox(D, B.Body, B.End, [&](const THeifBox& c) {
        if (c.Type == HeifType("ipco")) {
            ForEachHeifBox(D, c.Body, c.End, [&](const THeifBox& p) { Items.Properties.push_back(p); });
            return;
        }
        if (c.Type != HeifType("ipma"))
            return;
        THeifFields f(D, c.Body, c.End);
        const auto version = f.Take(1);
        const auto flags = f.Take(3);
        const auto entries = f.Take(4);
        for (uint64_t i = 0; i < entries && f.Ok(); ++i) {
            const auto id = static_cast<uint32_t>(f.Take(version < 1 ? 2 : 4));
            const auto n = f.Take(1);
            if (!f.Ok())
                break;
            ++Items.Associated;
            std::vector<uint32_t>& list = Items.Associations[id];
            for (uint64_t k = 0; k < n && f.Ok(); ++k) {
                list.push_back(
                    static_cast<uint32_t>((flags & 1) != 0 ? f.Take(2) & 0x7FFF : f.Take(1) & 0x7F));
                ++Items.Counts.Associations;
            }
        }
    });
}

bool ReadHeifItems(const uint8_t* D, size_t Size, THeifItems& Items) {
    bool found = false;
    ForEachHeifBox(D, 0, Size, [&](const THeifBox& m) {
        if (m.Type != HeifType("meta") || found || m.End - m.Body < 4)
            return;
        found = true;
        Items.Counts.Found = true;
        ForEachHeifBox(D, m.Body + 4, m.End, [&](const THeifBox& b) {
            if (b.Type == HeifType("iinf"))
                ReadHeifItemInfos(D, b, Items);
            else if (b.Type == HeifType("iref"))
                ReadHeifReferences(D, b, Items);
            else if (b.Type == HeifType("iloc"))
                ReadHeifLocations(D, b, Items);
            else if (b.Type == HeifType("iprp"))
                ReadHeifProperties(D, b, Items);
            else if (b.Type == HeifType("idat")) {
                Items.IdatBegin = b.Body;
                Items.IdatEnd = b.End;
            }
        });
    });
    return found;
}

// The file's byte ranges [first, second) holding an item's data; false when an extent lies
// outside the file (or its data box), or the item is made of another item's data, which
// grids' tiles never are.
bool HeifItemRanges(const THeifItems& Items, uint32_t Id, size_t Size,
                    std::vector<std::pair<int64_t, int64_t>>& Out) {
    const auto at = Items.Locations.find(Id);
    if (at == Items.Locations.end())
        return false;
    uint64_t begin = 0, end = Size;
    if (at->second.Method == 1) {
        begin = Items.IdatBegin;
        end = Items.IdatEnd;
    } else if (at->second.Method != 0) {
        return false;
    }
    for (const THeifExtent& e : at->second.Extents) {
        if (e.Offset > end - begin)
            return false;
        const uint64_t from = begin + e.Offset;
        const uint64_t length = e.Length == 0 ? end - from : e.Length;
        if (length > end - from)
            return false;
        Out.emplace_back(static_cast<int64_t>(from), static_cast<int64_t>(from + length));
    }
    return true;
}

const THeifReference* FindHeifReference(const THeifItems& Items, uint32_t Type, uint32_t From) {
    for (const THeifReference& r : Items.References)
        if (r.Type == Type && r.From == From)
            return &r;
    return nullptr;
}

// The sides of an item's image spatial extents property; false without one.
bool HeifItemSides(const uint8_t* D, const THeifItems& Items, uint32_t Id, int64_t& W, int64_t& H) {
    const auto at = Items.Associations.find(Id);
    if (at == Items.Associations.end())
        return false;
    for (const uint32_t index : at->second) {
        if (index == 0 || index > Items.Properties.size())
            continue;
        const THeifBox& p = Items.Properties[index - 1];
        if (p.Type != HeifType("ispe"))
            continue;
        THeifFields f(D, p.Body, p.End);
        f.Take(4);
        W = static_cast<int64_t>(f.Take(4));
        H = static_cast<int64_t>(f.Take(4));
        return f.Ok();
    }
    return false;
}

// The inputs of a grid or overlay: their count, their largest sides and the coded data
// they hold; false when one of them has no data in the file.
bool ReadHeifInputs(const uint8_t* D, size_t Size, const THeifItems& Items,
                    const std::vector<uint32_t>& Inputs, THeifGridInfo& G) {
    G.Tiles = static_cast<int64_t>(Inputs.size());
    G.TileSizesKnown = true;
    std::vector<std::pair<int64_t, int64_t>> all;
    all.reserve(Inputs.size());
    int64_t least = -1;
    for (const uint32_t t : Inputs) {
        std::vector<std::pair<int64_t, int64_t>> own;
        if (!HeifItemRanges(Items, t, Size, own))
            return false;
        int64_t bytes = 0;
        for (const auto& [from, to] : own)
            bytes += to - from;
        least = least < 0 ? bytes : std::min(least, bytes);
        all.insert(all.end(), own.begin(), own.end());
        int64_t w = 0, h = 0;
        if (HeifItemSides(D, Items, t, w, h)) {
            G.TileWidth = std::max(G.TileWidth, w);
            G.TileHeight = std::max(G.TileHeight, h);
        } else {
            G.TileSizesKnown = false;
        }
    }
    // Inputs that share their data count it once.
    G.TileBytes = codec_detail::CoveredBytes(all);
    G.LeastTileBytes = std::max<int64_t>(least, 0);
    return true;
}

// The first bytes of an item's data (up to sizeof Head); how many there are.
size_t HeifItemHead(const uint8_t* D, const std::vector<std::pair<int64_t, int64_t>>& Ranges, uint8_t* Head,
                    size_t Room) {
    size_t got = 0;
    for (const auto& [from, to] : Ranges)
        for (int64_t i = from; i < to && got < Room; ++i)
            Head[got++] = D[i];
    return got;
}

// A grid's data: version, flags (1: 32-bit sides), rows - 1, columns - 1, the canvas's sides.
// An overlay's: version, flags (1: 32-bit fields), four 16-bit fill values, the canvas's
// sides, then an offset pair per input.
THeifGridInfo ReadHeifPicture(const uint8_t* D, size_t Size, const THeifItems& Items, uint32_t Id) {
    THeifGridInfo g;
    g.Item = Id;
    const auto type = Items.Types.find(Id);
    g.Overlay = type != Items.Types.end() && type->second == HeifType("iovl");
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (!HeifItemRanges(Items, Id, Size, ranges) || ranges.empty())
        return g;
    uint8_t head[18] = {};
    THeifFields f(head, 0, HeifItemHead(D, ranges, head, sizeof head));
    if (f.Take(1) != 0)
        return g;
    const bool wide = (f.Take(1) & 1) != 0;
    if (g.Overlay) {
        f.Take(8);
    } else {
        g.Rows = static_cast<int32_t>(f.Take(1)) + 1;
        g.Columns = static_cast<int32_t>(f.Take(1)) + 1;
    }
    g.Width = static_cast<int64_t>(f.Take(wide ? 4 : 2));
    g.Height = static_cast<int64_t>(f.Take(wide ? 4 : 2));
    const THeifReference* inputs = FindHeifReference(Items, HeifType("dimg"), Id);
    if (!f.Ok() || !inputs || inputs->To.empty())
        return g;
    if (g.Overlay) {
        g.Rows = 1;
        g.Columns = static_cast<int32_t>(std::min<size_t>(inputs->To.size(), INT32_MAX));
    } else if (static_cast<int64_t>(inputs->To.size()) != int64_t{g.Rows} * g.Columns) {
        return g;
    }
    g.Valid = ReadHeifInputs(D, Size, Items, inputs->To, g);
    return g;
}

bool HeifMadeOfInputs(const THeifItems& Items, uint32_t Id) {
    const auto type = Items.Types.find(Id);
    return type != Items.Types.end() &&
           (type->second == HeifType("grid") || type->second == HeifType("iovl"));
}

} // namespace

THeifItemCounts ReadHeifItemCounts(const uint8_t* Data, size_t Size) {
    THeifItems items;
    if (Data == nullptr || !ReadHeifItems(Data, Size, items))
        return {};
    items.Counts.Items = std::max({items.Infos, items.Located, items.Associated});
    return items.Counts;
}

bool HeifItemCountsFit(const THeifItemCounts& Counts) {
    return Counts.Items <= kHeifMostItems && Counts.References <= kHeifMostReferences &&
           Counts.Associations <= kHeifMostAssociations;
}

std::vector<THeifGridInfo> ReadHeifGrids(const uint8_t* Data, size_t Size, uint32_t Item) {
    std::vector<THeifGridInfo> out;
    THeifItems items;
    if (Data == nullptr || !ReadHeifItems(Data, Size, items))
        return out;
    std::vector<uint32_t> ids = {Item};
    for (const THeifReference& r : items.References)
        if (r.Type == HeifType("auxl") && std::find(r.To.begin(), r.To.end(), Item) != r.To.end() &&
            std::find(ids.begin(), ids.end(), r.From) == ids.end())
            ids.push_back(r.From);
    for (const uint32_t id : ids)
        if (HeifMadeOfInputs(items, id))
            out.push_back(ReadHeifPicture(Data, Size, items, id));
    return out;
}

std::vector<THeifGridInfo> ReadEveryHeifGrid(const uint8_t* Data, size_t Size) {
    std::vector<THeifGridInfo> out;
    THeifItems items;
    if (Data == nullptr || !ReadHeifItems(Data, Size, items))
        return out;
    std::vector<uint32_t> ids;
    for (const auto& [id, type] : items.Types)
        if (HeifMadeOfInputs(items, id))
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (const uint32_t id : ids)
        out.push_back(ReadHeifPicture(Data, Size, items, id));
    return out;
}

bool HeifGridFits(const THeifGridInfo& Grid, int64_t WorkBytesPerPixel) {
    if (!Grid.Valid || Grid.Width <= 0 || Grid.Height <= 0)
        return false;
    if (Grid.TileSizesKnown) {
        if (Grid.TileWidth > INT32_MAX || Grid.TileHeight > INT32_MAX)
            return false;
        // The tiles cover the canvas, and each column and row of them reaches into it: the
        // tiles decoded are never many more pixels than the picture holds.
        const auto covers = [](int64_t Tile, int32_t Count, int64_t Side) {
            return Tile > 0 && Tile * Count >= Side && Tile * (Count - 1) < Side;
        };
        if (!Grid.Overlay && (!covers(Grid.TileWidth, Grid.Columns, Grid.Width) ||
                              !covers(Grid.TileHeight, Grid.Rows, Grid.Height)))
            return false;
        if (Grid.TileWidth * Grid.TileHeight * WorkBytesPerPixel > InputMemoryBound(Grid.LeastTileBytes))
            return false;
        // An overlay decodes each input once per reference, wherever it lies on the canvas.
        if (Grid.Overlay && Grid.TileWidth * Grid.TileHeight > InputMemoryBound(Grid.TileBytes) / Grid.Tiles)
            return false;
    }
    TRSImageHeader h;
    h.Width = Grid.Width;
    h.Height = Grid.Height;
    h.BitsPerPixel = 32;
    h.Compression = TRSCompressionKind::ckUnbounded;
    if (CheckImageHeader(h, Grid.TileBytes).Result == TRSReadResult::irFailed)
        return false;
    return Grid.Width * Grid.Height * WorkBytesPerPixel <= InputMemoryBound(Grid.TileBytes);
}

} // namespace rs
