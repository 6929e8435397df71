// The thumbnail view's snapshot (rsmsnapshots.h).
#include "rsmsnapshots.h"

#include <set>

#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmdisplaycaches.h"
#include "rsmlayoutsettings.h"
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

constexpr char kViewMagic[] = "MVIEWSNAPSHOT";
// The length is given apart from the text because the array ends in a terminating zero that is not
// part of the magic: its size is 14, the magic's 13.
constexpr int32_t kViewMagicLen = 13;
constexpr uint8_t kViewVersion = 94;
constexpr int32_t kFirstViewClassIdVersion = 92;

} // namespace

// Only references are kept, so the host, the settings, the caches and the lock must all outlive
// this object.
TRSMSnapshot::TRSMSnapshot(IRSMSnapshotHost& Host, TRSMLayoutSettings& Layout, TRSMDisplayCaches& Caches,
                           std::recursive_mutex& Lock)
    : H(Host), fLayout(Layout), fCaches(Caches), fLock(Lock) {}

void TRSMSnapshot::Save(TStream& Stream, int32_t ClassID, bool SaveCache, bool Compressed, bool SaveParams,
                        const TExtra& Extra) {
    // A geometry the reader would refuse is refused here, before anything is written.
    if (!fLayout.SnapshotHeadOk())
        throw ERSException(
            "Thumbnail size, gaps or text margin beyond what a snapshot holds (sides up to 16384 "
            "within the pixel budget)");
    // The loaders store pixels into the lists being written.
    std::lock_guard<std::recursive_mutex> lock(fLock);
    // The header goes straight to Stream even when the rest is compressed: a reader needs the
    // compressed byte before it can tell whether to inflate what follows.
    snapshot::WriteHeader(Stream, std::string_view(kViewMagic, kViewMagicLen), kViewVersion, ClassID,
                          Compressed);

    TMemoryStream packed;
    // With compression the body gathers in packed and leaves as one zlib stream at the end. The
    // writer and every SaveToStream below share this one stream, so the order of the calls is the
    // format, and Load must read in the same order.
    TStream& body = Compressed ? static_cast<TStream&>(packed) : Stream;
    TRSStateWriter out(body);
    fLayout.WriteSnapshotHead(body);
    if (Extra)
        Extra(body, kViewVersion);
    TRSMultiBitmap& container = H.SnapContainer();
    TRSVirtualImageList* images = container.RS_ImageList();
    // The image list and the cache list go before the entries because a record names its image and
    // its display copy by their place in those lists.
    images->SaveToStream(body, H.SnapProgress(), H.SnapSender());
    out.Flag(SaveCache);
    if (SaveCache)
        fCaches.List().SaveToStream(body, nullptr, H.SnapSender());
    const int32_t n = H.SnapEntryCount();
    WriteInt32LE(body, n);
    for (int32_t i = 0; i < n; ++i) {
        H.SnapEntry(i)->SaveToStream(body, SaveCache, images, &fCaches.List());
        // Null either when parameters are not wanted or when the entry has none. The flag written
        // next tells the reader whether a record follows.
        TIOParams* params = SaveParams ? container.GetParams(i) : nullptr;
        out.Flag(params != nullptr);
        if (params)
            params->SaveToStream(body);
    }
    if (Compressed) {
        const std::vector<uint8_t> z = ZCompress(packed.Memory(), static_cast<size_t>(packed.Size()));
        Stream.WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
    }
}

bool TRSMSnapshot::Load(TStream& Stream, int32_t ClassID, const TExtra& Extra) {
    const int32_t V = snapshot::ReadHeader(Stream, std::string_view(kViewMagic, kViewMagicLen), kViewVersion,
                                           kFirstViewClassIdVersion, ClassID);
    if (V == 0)
        return false;
    // A stream with the wrong header has already returned with the entries still in place; from
    // here on a failure leaves the view empty.
    H.SnapClear();
    TRSMultiBitmap& container = H.SnapContainer();

    // The head is read into settings of their own: the view is touched once all is read.
    TRSMLayoutSettings head;
    // Both lists, the records and the parameters belong to this call until the end, so each early
    // return below simply drops them.
    std::unique_ptr<TRSVirtualImageList> images = container.CreateImageList();
    auto caches = std::make_unique<TRSVirtualImageList>("ICACHE", container.ImageCacheUseDisk());
    std::vector<std::unique_ptr<TRSImageInfo>> records;
    std::vector<std::unique_ptr<TIOParams>> params;
    // Declared outside the try block because it also decides at the end whether the display copies
    // are made anew.
    bool cacheSaved = false;
    TRSStateReader reader(Stream);
    // An exception from a reader, or from the Extra callback, counts as a damaged snapshot and
    // gives false instead of reaching the caller.
    try {
        const bool compressed = reader.Flag();
        // The body in memory when it is compressed or its length unknown: every count below is
        // weighed against the bytes really there.
        std::unique_ptr<TRSStateReader> inflated;
        if (compressed) {
            inflated = snapshot::InflateRest(Stream);
            if (!inflated)
                return false;
        } else if (!reader.HoldUnsized(snapshot::kMaxInflatedBody)) {
            return false;
        }
        TRSStateReader& bodyReader = inflated ? *inflated : reader;
        TStream& body = bodyReader.Stream();

        if (!head.ReadSnapshotHead(bodyReader, V))
            return false;
        if (Extra)
            Extra(body, static_cast<uint8_t>(V));
        if (!images->LoadFromStream(body, H.SnapProgress(), H.SnapSender()))
            return false;
        cacheSaved = bodyReader.Flag();
        if (cacheSaved && !caches->LoadFromStream(body, nullptr, H.SnapSender()))
            return false;
        const int32_t count = ReadInt32LE(body);
        // The product is taken in 64 bits so that a large count cannot wrap around. If the
        // smallest record took 40 bytes, a count of 1000 would need 40000 bytes left, and with
        // 39999 the snapshot is refused before any record is made.
        if (count < 0 ||
            static_cast<int64_t>(count) * snapshot::MinRecordSize(V, cacheSaved) > StreamBytesLeft(body))
            return false;
        std::set<void*> usedImages, usedCaches;
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<TRSImageInfo> r = TRSImageInfo::CreateFromStream(
                &container, body, V, cacheSaved, images.get(), cacheSaved ? caches.get() : nullptr);
            // One image (and one display copy) belongs to one entry: removing one of two
            // sharers would leave the other with a handle to nothing.
            if ((r->image && !usedImages.insert(r->image).second) ||
                (r->cacheImage && !usedCaches.insert(r->cacheImage).second))
                return false;
            records.push_back(std::move(r));
            // One element per record, null when it has no parameters, so that index i means the
            // same entry in both vectors.
            params.emplace_back();
            // Below version 4 there is no params byte; the version is tested first so that none is
            // read.
            if (V >= 4 && bodyReader.Flag()) {
                params.back() = std::make_unique<TIOParams>();
                params.back()->LoadFromStream(body, true);
            }
        }
    } catch (const std::exception&) {
        return false;
    }

    // Everything read and checked: the view takes it.
    fLayout.TakeSnapshotHead(head);
    {
        // One hold of the lock covers entries and caches together: the loaders store pixels into
        // these lists and must not meet new entries beside old caches.
        std::lock_guard<std::recursive_mutex> lock(fLock);
        container.ReplaceEntries(std::move(images), std::move(records), std::move(params));
        caches->SetMaxImagesInMemory(container.ImageCacheSize());
        fCaches.Replace(std::move(caches));
        H.SnapTaken();
    }
    // A text line takes its room when its default kind shows something or an entry has a text
    // of its own there.
    const auto anyText = [&](std::string TRSImageInfo::*Text) {
        for (int32_t i = 0; i < container.Count(); ++i)
            if (const TRSImageInfo* r = container.GetImageInfo(i); r && !(r->*Text).empty())
                return true;
        return false;
    };
    // A height of -13 has the line measured from its font at the next layout, 0 hides it. With no
    // default kind but a single entry having a TopText, the line is still shown.
    fLayout.TopTextHeight =
        fLayout.DefaultText[0] != TRSRastrumMViewDefaultText::rsdtNone || anyText(&TRSImageInfo::TopText)
            ? -13
            : 0;
    fLayout.BottomTextHeight =
        fLayout.DefaultText[1] != TRSRastrumMViewDefaultText::rsdtNone || anyText(&TRSImageInfo::BottomText)
            ? -13
            : 0;
    fLayout.InfoTextHeight =
        fLayout.DefaultText[2] != TRSRastrumMViewDefaultText::rsdtNone || anyText(&TRSImageInfo::InfoText)
            ? -13
            : 0;
    // Without saved display copies the view has none for the new entries, so it is asked to
    // rebuild them.
    H.SnapRefresh(!cacheSaved);
    return true;
}

void SaveSnapshotFile(const std::string& FileName, const std::function<void(TStream&)>& Save) {
    TRSWideFileStream f(FileName, fmCreate);
    Save(f);
    f.Commit();
}

bool LoadSnapshotFile(const std::string& FileName, const std::function<bool(TStream&)>& Load) {
    // Others may read the file meanwhile but not write to it, so its contents cannot change
    // halfway through the load.
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return Load(f);
}

} // namespace rs
