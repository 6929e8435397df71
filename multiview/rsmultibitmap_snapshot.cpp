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
// index against the image list just read, and two entries may not share one image; a Boolean
// byte is 0 or 1. A compressed body is inflated into memory first, and the body of a stream
// that cannot tell its size is held there (1 GiB at most), so that every check sees its true
// length. Entries are read into new lists, which the container takes only when the whole
// snapshot was read and checked.
#include <algorithm>
#include <cstring>
#include <set>

#include "rsdictionary.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rsmsnapshot_p.h"
#include "rsmultibitmap.h"
#include "rsstatestream.h"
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
    throw EReadError(SReadError());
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

} // namespace

namespace snapshot {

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

int32_t ReadHeader(TStream& S, std::string_view Magic, int32_t NewestVersion, int32_t FirstClassIdVersion,
                   int32_t ClassID) {
    try {
        std::vector<uint8_t> head(4 + Magic.size() + 1);
        if (S.ReadFully(head.data(), static_cast<int64_t>(head.size())) != static_cast<int64_t>(head.size()))
            return 0;
        if (GetInt32LE(head.data()) != static_cast<int32_t>(Magic.size()) ||
            std::memcmp(head.data() + 4, Magic.data(), Magic.size()) != 0)
            return 0;
        const int32_t version = head.back();
        // Version 0 and versions newer than ours are not snapshots this reader knows.
        if (version < 1 || version > NewestVersion)
            return 0;
        if (version >= FirstClassIdVersion && ReadInt32LE(S) != ClassID)
            return 0;
        return version;
    } catch (const std::exception&) {
        return 0;
    }
}

void WriteHeader(TStream& S, std::string_view Magic, int32_t Version, int32_t ClassID, bool Compressed) {
    WriteAnsiStringToStream(S, Magic);
    WriteByte(S, static_cast<uint8_t>(Version));
    WriteInt32LE(S, ClassID);
    WriteByte(S, Compressed ? 1 : 0);
}

std::unique_ptr<TRSStateReader> InflateRest(TStream& S, int64_t Limit) {
    // The packed bytes in one block: a stream that cannot tell its size is held whole first.
    TRSStateReader packed(S);
    if (!packed.HoldUnsized(Limit))
        return nullptr;
    const int64_t left = StreamBytesLeft(packed.Stream());
    if (left < 0 || left > Limit)
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(left));
    if (left > 0)
        packed.Stream().ReadBuffer(bytes.data(), left);
    // The zlib stream cannot tell its size either, so the reader holds all it inflates to and
    // reads from there once the zlib stream has gone.
    TZDecompressionStream zs(bytes.data(), bytes.size());
    auto body = std::make_unique<TRSStateReader>(zs);
    if (!body->HoldUnsized(Limit) || zs.Damaged())
        return nullptr;
    return body;
}

} // namespace snapshot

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
    TRSStateWriter(Stream).Flag(Checked);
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
        r->Checked = TRSStateReader(Stream).Flag();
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
    snapshot::WriteHeader(Stream, std::string_view(kMagic, kMagicLen), kVersion, kClassId, compressed);

    TMemoryStream packed;
    TStream& body = compressed ? static_cast<TStream&>(packed) : Stream;
    const int32_t n = fIsVirtual ? 0 : static_cast<int32_t>(fImageInfo.size());
    WriteInt32LE(body, n);
    TRSStateWriter(body).Flag(params);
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
    const int32_t version = snapshot::ReadHeader(Stream, std::string_view(kMagic, kMagicLen), kVersion,
                                                 kFirstClassIdVersion, kClassId);
    if (version == 0)
        return false;
    Clear();
    TRSStateReader reader(Stream);
    try {
        const bool compressed = reader.Flag();
        // The body in memory when it is compressed or its length unknown: every count below is
        // weighed against the bytes really there.
        std::unique_ptr<TRSStateReader> inflated;
        if (compressed)
            inflated = snapshot::InflateRest(Stream);
        const bool held = compressed ? inflated != nullptr : reader.HoldUnsized(snapshot::kMaxInflatedBody);
        if (!held)
            return false;
        TRSStateReader& body = inflated ? *inflated : reader;
        const int32_t count = ReadInt32LE(body.Stream());
        const bool paramsSaved = body.Flag();
        if (!LoadSnapshotBody(body.Stream(), version, count, paramsSaved)) {
            Clear();
            return false;
        }
    } catch (const std::exception&) {
        Clear();
        return false;
    }
    return true;
}

void TRSCustomMultiBitmap::ReplaceEntries(std::unique_ptr<TRSVirtualImageList> Images,
                                          std::vector<std::unique_ptr<TRSImageInfo>> Records,
                                          std::vector<std::unique_ptr<TIOParams>> Params) {
    if (fIsVirtual)
        throw ERSException(SVirtualMultiBitmapUnsupported());
    fImageInfo.clear();
    fParamsList->UpdateEx(6, 0, 0);
    fImageList = std::move(Images);
    fImageList->SetMaxImagesInMemory(fImageCacheSize);
    fImageInfo = std::move(Records);
    for (size_t i = 0; i < fImageInfo.size(); ++i) {
        fImageInfo[i]->parent = this;
        fParamsList->UpdateEx(1, static_cast<int32_t>(i), 0);
        if (i < Params.size() && Params[i]) {
            fParamsEnabled = true;
            fParamsList->GetParams(static_cast<int32_t>(i))->Assign(*Params[i]);
        }
    }
    NotifyChanged(-1);
}

bool TRSCustomMultiBitmap::LoadSnapshotBody(TStream& Stream, int32_t Version, int32_t Count,
                                            bool ParamsSaved) {
    if (Count < 0)
        return false;
    // Every record takes at least its smallest form after the image list: a count the rest
    // of the snapshot cannot hold fails before anything is made for it.
    if (static_cast<int64_t>(Count) * snapshot::MinRecordSize(Version, false) > StreamBytesLeft(Stream))
        return false;
    // Everything is read into new lists first; the container takes them only when the whole
    // snapshot was read and checked.
    std::unique_ptr<TRSVirtualImageList> images = CreateImageList();
    if (!images->LoadFromStream(Stream, OnProgress, this))
        return false;
    if (static_cast<int64_t>(Count) * snapshot::MinRecordSize(Version, false) > StreamBytesLeft(Stream))
        return false;
    std::vector<std::unique_ptr<TRSImageInfo>> records;
    std::vector<std::unique_ptr<TIOParams>> params;
    std::set<void*> used;
    for (int32_t i = 0; i < Count; ++i) {
        std::unique_ptr<TRSImageInfo> r =
            TRSImageInfo::CreateFromStream(this, Stream, Version, false, images.get(), nullptr);
        // One image belongs to one entry: deleting one of two sharers would leave the other
        // with a handle to nothing.
        if (r->image && !used.insert(r->image).second)
            return false;
        records.push_back(std::move(r));
        if (ParamsSaved) {
            params.push_back(std::make_unique<TIOParams>());
            params.back()->LoadFromStream(Stream, true);
        }
    }
    ReplaceEntries(std::move(images), std::move(records), std::move(params));
    if (ParamsSaved)
        fParamsEnabled = true;
    return true;
}

} // namespace rs
