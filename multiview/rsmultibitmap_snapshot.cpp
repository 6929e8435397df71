// Entry records and the container snapshot ("MULTIBMPSNAPSHOT").
//
// Snapshot, little-endian: Int32 16 and the 16 bytes of the magic, the version byte (94),
// Int32 class identifier 102 (versions 93 on), the compressed byte, then the body: Int32
// entry count, the params byte, the image list ("VIRTUALIMAGELIST"), and per entry its
// record and, when params were saved, its TIOParams record. A compressed body is one zlib
// stream.
//
// Reading trusts no count: the entry count is weighed against the smallest record the
// version allows, every string length against the bytes left (rsstreamrecords), every image
// index against the image list just read, and two entries may not share one image. A
// compressed body is inflated into memory first, so that every check sees its true length.
#include <algorithm>
#include <cstring>
#include <set>

#include "rsdictionary.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmultibitmap.h"
#include "rsstreamrecords.h"
#include "rsstreams.h"
#include "rsvirtualimagelist.h"
#include "sysutils.h"
#include "zcompress.h"

namespace rs {

namespace {

constexpr char kMagic[] = "MULTIBMPSNAPSHOT";
constexpr int32_t kMagicLen = 16;
constexpr uint8_t kVersion = 94;
constexpr int32_t kClassId = 102;
// Versions that carry a class identifier.
constexpr int32_t kFirstClassIdVersion = 93;

[[noreturn]] void BadRecord() {
    throw EReadError("Stream read error");
}

// The smallest record of a version: every field at its shortest (empty strings).
int64_t MinRecordSize(int32_t V, bool WithCache) {
    int64_t n = 4 + (WithCache ? 4 : 0) + 4 + 4 + 4; // image, cache, background, name count, ID
    n += V >= 5 ? 8 : 4;                             // DTime
    if (V >= 6)
        n += 4; // Tag
    n += V >= 8 ? 3 * 4 : 3 * (1 + 4 + 1 + 8 + 4 + 2 + 4 + 3);
    if (V >= 7)
        n += 1; // Checked
    if (V >= 9)
        n += 4; // dictionary text
    return n;
}

int32_t ImageIndexIn(TRSVirtualImageList* List, void* Image) {
    return List && Image ? List->FindImageIndex(Image) : -1;
}

void* ImageAt(TRSVirtualImageList* List, int32_t Index) {
    if (Index == -1)
        return nullptr;
    if (!List || Index < 0 || Index >= List->ImageCount())
        BadRecord();
    return List->GetImageFromIndex(Index);
}

// The legacy text record of versions up to 7: only its text is kept.
void ReadLegacyText(TStream& S, std::string& Text) {
    ReadByte(S);
    ReadWideStringFromStream(S, Text);
    ReadByte(S);
    ReadInt32LE(S);
    ReadInt32LE(S);
    std::string ignored;
    ReadAnsiStringFromStream(S, ignored);
    uint8_t rest[2 + 4 + 3];
    S.ReadBuffer(rest, sizeof rest);
}

// Everything from the stream's position to its end, also from a stream of unknown size.
std::vector<uint8_t> ReadRest(TStream& S) {
    std::vector<uint8_t> out;
    const int64_t left = StreamBytesLeft(S);
    if (left >= 0) {
        out.resize(static_cast<size_t>(left));
        if (left > 0)
            S.ReadBuffer(out.data(), left);
        return out;
    }
    uint8_t buf[65536];
    for (;;) {
        const int64_t n = S.Read(buf, sizeof buf);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

} // namespace

void TRSImageInfo::SaveToStream(TStream& Stream, bool SaveCache, TRSVirtualImageList* Images,
                                TRSVirtualImageList* Caches) {
    WriteInt32LE(Stream, ImageIndexIn(Images, image));
    if (SaveCache)
        WriteInt32LE(Stream, ImageIndexIn(Caches, cacheImage));
    WriteInt32LE(Stream, static_cast<int32_t>(Background));
    WriteWideStringToStream(Stream, Filename);
    WriteInt32LE(Stream, ID);
    WriteDoubleLE(Stream, DTime);
    WriteInt32LE(Stream, Tag);
    WriteWideStringToStream(Stream, TopText);
    WriteWideStringToStream(Stream, InfoText);
    WriteWideStringToStream(Stream, BottomText);
    WriteByte(Stream, Checked ? 1 : 0);
    WriteWideStringToStream(Stream,
                            userDict ? userDict->Dump(TRSDictionaryParserLang::rsplJSON) : std::string());
}

std::unique_ptr<TRSImageInfo> TRSImageInfo::CreateFromStream(TObject* Parent, TStream& Stream,
                                                             int32_t StreamVersion, bool LoadCache,
                                                             TRSVirtualImageList* Images,
                                                             TRSVirtualImageList* Caches) {
    const int32_t V = StreamVersion;
    auto r = std::make_unique<TRSImageInfo>(Parent);
    r->image = ImageAt(Images, ReadInt32LE(Stream));
    if (LoadCache)
        r->cacheImage = ImageAt(Caches, ReadInt32LE(Stream));
    r->Background = static_cast<TColor>(ReadInt32LE(Stream));
    if (V == 1)
        ReadAnsiStringFromStream(Stream, r->Filename);
    else
        ReadWideStringFromStream(Stream, r->Filename);
    r->ID = ReadInt32LE(Stream);
    r->DTime = V >= 5 ? ReadDoubleLE(Stream) : static_cast<double>(ReadInt32LE(Stream));
    if (V >= 6)
        r->Tag = ReadInt32LE(Stream);
    for (std::string* t : {&r->TopText, &r->InfoText, &r->BottomText}) {
        if (V >= 8)
            ReadWideStringFromStream(Stream, *t);
        else
            ReadLegacyText(Stream, *t);
    }
    if (V >= 7)
        r->Checked = ReadByte(Stream) != 0;
    if (V >= 9) {
        std::string json;
        ReadWideStringFromStream(Stream, json);
        if (!json.empty()) {
            r->userDict = std::make_unique<TRSDictionary>(103, false);
            r->userDict->Parse(json);
        }
    }
    return r;
}

void TRSCustomMultiBitmap::SaveSnapshot(TStream& Stream, TRSSaveSnapshotOptions Options) {
    const bool compressed = Options.Contains(TRSSaveSnapshotOption::rsssoCompressed);
    const bool params = Options.Contains(TRSSaveSnapshotOption::rsssoSaveIOParams) && fParamsEnabled;
    WriteAnsiStringToStream(Stream, std::string_view(kMagic, kMagicLen));
    WriteByte(Stream, kVersion);
    WriteInt32LE(Stream, kClassId);
    WriteByte(Stream, compressed ? 1 : 0);

    TMemoryStream packed;
    TStream& body = compressed ? static_cast<TStream&>(packed) : Stream;
    const int32_t n = fIsVirtual ? 0 : static_cast<int32_t>(fImageInfo.size());
    WriteInt32LE(body, n);
    WriteByte(body, params ? 1 : 0);
    fImageList->SaveToStream(body, OnProgress, this);
    for (int32_t i = 0; i < n; ++i) {
        fImageInfo[static_cast<size_t>(i)]->SaveToStream(body, false, fImageList.get(), nullptr);
        if (params)
            fParamsList->GetParams(i)->SaveToStream(body);
    }
    if (compressed) {
        const std::vector<uint8_t> z = ZCompress(packed.Memory(), static_cast<size_t>(packed.Size()));
        Stream.WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
    }
}

void TRSCustomMultiBitmap::SaveSnapshot(const std::string& FileName, TRSSaveSnapshotOptions Options) {
    TRSWideFileStream f(FileName, fmCreate);
    SaveSnapshot(f, Options);
    f.Commit();
}

bool TRSCustomMultiBitmap::LoadSnapshot(const std::string& FileName) {
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadSnapshot(f);
}

bool TRSCustomMultiBitmap::LoadSnapshot(TStream& Stream) {
    int32_t version = 0;
    try {
        uint8_t head[4 + kMagicLen + 1];
        if (Stream.ReadFully(head, sizeof head) != static_cast<int64_t>(sizeof head))
            return false;
        if (GetInt32LE(head) != kMagicLen || std::memcmp(head + 4, kMagic, kMagicLen) != 0)
            return false;
        version = head[4 + kMagicLen];
        // Version 0 and versions newer than ours are not snapshots this reader knows.
        if (version < 1 || version > kVersion)
            return false;
        if (version >= kFirstClassIdVersion && ReadInt32LE(Stream) != kClassId)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    Clear();
    try {
        const bool compressed = ReadByte(Stream) == 1;
        std::unique_ptr<TMemoryStream> inflated;
        TStream* body = &Stream;
        if (compressed) {
            const std::vector<uint8_t> z = ReadRest(Stream);
            TZDecompressionStream zs(z.data(), z.size());
            inflated = std::make_unique<TMemoryStream>();
            uint8_t buf[65536];
            for (;;) {
                const int64_t got = zs.Read(buf, sizeof buf);
                if (got <= 0)
                    break;
                inflated->WriteBuffer(buf, got);
            }
            if (zs.Damaged()) {
                Clear();
                return false;
            }
            inflated->SetPosition(0);
            body = inflated.get();
        }
        const int32_t count = ReadInt32LE(*body);
        const bool paramsSaved = ReadByte(*body) != 0;
        if (!LoadSnapshotBody(*body, version, count, paramsSaved)) {
            Clear();
            return false;
        }
    } catch (const std::exception&) {
        Clear();
        return false;
    }
    NotifyChanged(-1);
    return true;
}

bool TRSCustomMultiBitmap::LoadSnapshotBody(TStream& Stream, int32_t Version, int32_t Count,
                                            bool ParamsSaved) {
    if (Count < 0)
        return false;
    // Every record takes at least its smallest form after the image list: a count the rest
    // of the snapshot cannot hold fails before anything is made for it.
    if (static_cast<int64_t>(Count) * MinRecordSize(Version, false) > StreamBytesLeft(Stream))
        return false;
    if (!fImageList->LoadFromStream(Stream, OnProgress, this))
        return false;
    if (static_cast<int64_t>(Count) * MinRecordSize(Version, false) > StreamBytesLeft(Stream))
        return false;
    std::set<void*> used;
    for (int32_t i = 0; i < Count; ++i) {
        std::unique_ptr<TRSImageInfo> r =
            TRSImageInfo::CreateFromStream(this, Stream, Version, false, fImageList.get(), nullptr);
        // One image belongs to one entry: deleting one of two sharers would leave the other
        // with a handle to nothing.
        if (r->image && !used.insert(r->image).second)
            return false;
        fImageInfo.push_back(std::move(r));
        fParamsList->UpdateEx(1, i, 0);
        if (ParamsSaved) {
            fParamsEnabled = true;
            fParamsList->GetParams(i)->LoadFromStream(Stream, true);
        }
    }
    return true;
}

} // namespace rs
