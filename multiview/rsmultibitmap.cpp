// The multi-image container: entries, pixels, per-entry values, loading on demand and the
// virtual mode. Snapshots are in rsmultibitmap_snapshot.cpp, page operations in
// rsmultibitmap_pages.cpp.
#include "rsmultibitmap.h"

#include <algorithm>
#include <charconv>

#include "lists.h"
#include "rastrumio.h"
#include "rsdictionary.h"
#include "rsdownload.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Keeps a list of image records beside a separate pixel store and a parameter list that share the
// records' order, so every insertion, deletion, move or swap is passed on to the parameters.
// Pixels enter through StoreImage or are loaded when an accessor first needs them; a bitmap handed
// out by GetTRSBitmap is given back with ReleaseBitmap. In virtual mode there are no stored
// pixels: a callback supplies size, bitmap and parameters on request, and records are made only
// when a value is asked for. NotifyChanged is the common point that marks the container modified
// and drops an entry's cached hash.
constexpr const char* kImageListDescriptor = "ILIST";

bool Loaded(const TRSBitmap& b) {
    // Only a bitmap with both sides under 2 counts as not loaded: 1 x 1 fails, while 1 x 5 passes.
    return !(b.Width() < 2 && b.Height() < 2);
}

} // namespace

void SplitFrameFileName(const std::string& S, std::string& FileName, int32_t& Frame) {
    // The first "::" divides the name: "a.tif::3" gives "a.tif" and frame 3. Without it the whole
    // text is the name and the frame is 0.
    const size_t p = S.find("::");
    if (p == std::string::npos) {
        FileName = S;
        Frame = 0;
        return;
    }
    FileName = S.substr(0, p);
    const std::string digits = S.substr(p + 2);
    int32_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The digits must be used up to the end, so "a.tif::3x" gives frame 0, as do an empty number
    // and one too large for 32 bits.
    Frame = (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) ? v : 0;
}

// ---- TRSImageInfo ----

TRSImageInfo::TRSImageInfo(TObject* Parent) : parent(Parent) {}
TRSImageInfo::~TRSImageInfo() = default;

// ---- construction ----

TRSCustomMultiBitmap::TRSCustomMultiBitmap() : fParamsList(std::make_unique<TIOMultiParams>()) {
    // The bitmaps handed out carry their entry's parameters.
    RegisterIOParamsForBitmaps();
    // The pixel store has to exist from the start, because the setters and Clear use it without a
    // null test.
    NewImageList();
}

TRSCustomMultiBitmap::TRSCustomMultiBitmap(bool bCacheToDisk) : TRSCustomMultiBitmap() {
    // The delegated constructor has already made a store with the default setting; when the flag
    // differs, the setter clears the container and so builds the store anew.
    SetImageCacheUseDisk(bCacheToDisk);
}

TRSCustomMultiBitmap::~TRSCustomMultiBitmap() {
    while (!fImageInfo.empty())
        fImageInfo.pop_back();
}

std::unique_ptr<TRSVirtualImageList> TRSCustomMultiBitmap::CreateImageList() const {
    auto list = std::make_unique<TRSVirtualImageList>(kImageListDescriptor, fImageCacheUseDisk);
    list->SetMaxImagesInMemory(fImageCacheSize);
    return list;
}

void TRSCustomMultiBitmap::NewImageList() {
    // The old store is freed before the new one is made, so the two never exist together. Records
    // still pointing into the old store must be gone or reset before this call.
    fImageList.reset();
    fImageList = CreateImageList();
}

int32_t TRSCustomMultiBitmap::Count() const {
    // The virtual count is kept apart from the record list, since in normal mode it only remembers
    // a value for a later switch to virtual mode.
    return fIsVirtual ? fVirtualCount : static_cast<int32_t>(fImageInfo.size());
}

// Returns null for an index out of range, and also for a virtual slot whose record has not been
// made yet. Unlike GetImageInfo it never creates a record, so callers that can run in virtual mode
// must test the result.
TRSImageInfo* TRSCustomMultiBitmap::Info(int32_t idx) const {
    if (idx < 0 || idx >= static_cast<int32_t>(fImageInfo.size()))
        return nullptr;
    return fImageInfo[static_cast<size_t>(idx)].get();
}

IRSMultiBitmapOwner* TRSCustomMultiBitmap::OwnerView() const {
    // Null when there is no owner or when the owner does not implement the interface; the
    // container then loads its images itself and sends no view updates.
    return dynamic_cast<IRSMultiBitmapOwner*>(fOwner);
}

void TRSCustomMultiBitmap::EnsureImageInfo(int32_t Index) {
    // In normal mode every slot is filled at insertion, so only the virtual mode's empty slots
    // need a record made here.
    if (!fIsVirtual || Index < 0 || Index >= static_cast<int32_t>(fImageInfo.size()))
        return;
    auto& slot = fImageInfo[static_cast<size_t>(Index)];
    if (!slot) {
        slot = std::make_unique<TRSImageInfo>(this);
        slot->Background = fBackground;
    }
}

// ---- inserting and deleting ----

void TRSCustomMultiBitmap::InsertImage(int32_t Idx) {
    if (fIsVirtual) {
        // The position has no meaning in virtual mode: the count grows by one, and SetVirtualCount
        // drops all records made so far.
        SetVirtualCount(fVirtualCount + 1);
        return;
    }
    if (Idx < 0)
        ListIndexError(Idx);
    auto info = std::make_unique<TRSImageInfo>(this);
    info->Background = fBackground;
    const int32_t n = Count();
    if (Idx < n)
        fImageInfo.insert(fImageInfo.begin() + Idx, std::move(info));
    else
        fImageInfo.push_back(std::move(info));
    // n was read before the insertion, so the smaller of Idx and n is where the record really
    // went: with 3 entries and Idx 10 that is 3. The parameter list must get this position to stay
    // in step with the records.
    fParamsList->UpdateEx(1, std::min(Idx, n), 0);
    NotifyChanged(-1);
}

void TRSCustomMultiBitmap::InsertImage(int32_t Idx, TStream& Stream, int32_t FileFormat) {
    if (fIsVirtual)
        return;
    InsertImage(Idx);
    // The record must exist before its pixels can be set. An Idx past the end was appended, so the
    // last index is used then: Idx 10 in a list grown from 3 to 4 entries means entry 3. The
    // overloads below find their entry in the same way.
    SetImage(std::min(Idx, Count() - 1), Stream, 0, FileFormat);
}

void TRSCustomMultiBitmap::InsertImage(int32_t Idx, TRSBitmap* Bitmap) {
    if (fIsVirtual)
        return;
    InsertImage(Idx);
    const int32_t at = std::min(Idx, Count() - 1);
    // A null bitmap is ignored by StoreImage, which leaves the new entry in the list without
    // pixels.
    SetImage(at, Bitmap);
    // Parameters are carried over only when both the container and the bitmap have them enabled
    // and the bitmap holds some.
    if (Bitmap && fParamsEnabled && Bitmap->ParamsEnabled() && Bitmap->Params())
        if (TIOParams* p = GetParams(at))
            p->Assign(*Bitmap->Params());
}

void TRSCustomMultiBitmap::InsertImage(int32_t Idx, TRSCustomMultiBitmap* MBitmap) {
    if (fIsVirtual || !MBitmap)
        return;
    // Inserting a container into itself shifts the entries being read: the records as they
    // are now are found again by identity after every insertion.
    const bool self = MBitmap == this;
    // The count is taken once, before anything is added; reading it in the loop would never end
    // when a container is inserted into itself.
    const int32_t n = MBitmap->Count();
    std::vector<const TRSImageInfo*> src;
    if (self)
        for (auto& r : fImageInfo)
            src.push_back(r.get());
    auto sourceIndex = [&](int32_t i) {
        if (!self)
            return i;
        // With entries A, B inserted at 0, the first pass gives A', A, B. B is then found at index
        // 2 rather than 1, and the second pass gives A', B', A, B.
        for (size_t k = 0; k < fImageInfo.size(); ++k)
            if (fImageInfo[k].get() == src[static_cast<size_t>(i)])
                return static_cast<int32_t>(k);
        return -1;
    };
    for (int32_t i = 0; i < n; ++i) {
        int32_t si = sourceIndex(i);
        if (si < 0)
            continue;
        TRSBitmap* b = MBitmap->GetTRSBitmap(si);
        InsertImage(Idx + i, b);
        const int32_t at = std::min(Idx + i, Count() - 1);
        // The insertion may have shifted the source entry, so its index is looked up again before
        // its bitmap is released and its record read.
        si = sourceIndex(i);
        if (b)
            MBitmap->ReleaseBitmap(si, false);
        // The records are fetched only after the insertion. A virtual source may have no record
        // for the entry; the pixels are then all that is carried over.
        TRSImageInfo* from = MBitmap->Info(si);
        TRSImageInfo* to = Info(at);
        if (!from || !to)
            continue;
        if (!b) {
            // No pixels to carry: the entry keeps what names its image instead.
            to->Filename = from->Filename;
            to->ID = from->ID;
            if (fParamsEnabled && MBitmap->ParamsEnabled())
                if (TIOParams* sp = MBitmap->GetParams(si))
                    if (TIOParams* dp = GetParams(at))
                        dp->Assign(*sp);
        }
        // Reading userDict directly keeps a source entry without a dictionary from being given an
        // empty one, which GetImageDictionary would create.
        if (from->userDict)
            GetImageDictionary(at)->Assign(*from->userDict);
    }
}

void TRSCustomMultiBitmap::InsertImage(int32_t Idx, TBitmap* Bitmap) {
    if (fIsVirtual)
        return;
    InsertImage(Idx);
    SetImage(std::min(Idx, Count() - 1), Bitmap);
}

void TRSCustomMultiBitmap::InsertImage(int32_t Idx, int32_t Width, int32_t Height,
                                       TRSPixelFormat PixelFormat) {
    if (fIsVirtual)
        return;
    InsertImage(Idx);
    TRSBitmap b(Width, Height, PixelFormat);
    // Filled before it is stored, because the store takes its own copy of the rows.
    b.Fill(0.0);
    SetImage(std::min(Idx, Count() - 1), &b);
}

void TRSCustomMultiBitmap::InsertImage(int32_t Idx, const std::string& FileName) {
    if (fIsVirtual)
        return;
    InsertImage(Idx);
    const int32_t at = std::min(Idx, Count() - 1);
    // The name is recorded only after a successful load, which also covers a URL, since that path
    // loads from a memory stream and records no name. When loading fails the new entry stays in
    // the list.
    if (SetImage(at, FileName, 0, 0))
        SetImageFileName(at, FileName);
}

int32_t TRSCustomMultiBitmap::AppendImage() {
    // The count before the insertion is the new entry's index. The other overloads follow this
    // pattern; for a container the result is the index of the first entry added.
    const int32_t n = Count();
    InsertImage(n);
    return n;
}
int32_t TRSCustomMultiBitmap::AppendImage(TStream& Stream, int32_t FileFormat) {
    const int32_t n = Count();
    InsertImage(n, Stream, FileFormat);
    return n;
}
int32_t TRSCustomMultiBitmap::AppendImage(TRSBitmap* Bitmap) {
    const int32_t n = Count();
    InsertImage(n, Bitmap);
    return n;
}
int32_t TRSCustomMultiBitmap::AppendImage(TRSCustomMultiBitmap* MBitmap) {
    const int32_t n = Count();
    InsertImage(n, MBitmap);
    return n;
}
int32_t TRSCustomMultiBitmap::AppendImage(TBitmap* Bitmap) {
    const int32_t n = Count();
    InsertImage(n, Bitmap);
    return n;
}
int32_t TRSCustomMultiBitmap::AppendImage(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat) {
    const int32_t n = Count();
    InsertImage(n, Width, Height, PixelFormat);
    return n;
}
int32_t TRSCustomMultiBitmap::AppendImage(const std::string& FileName) {
    const int32_t n = Count();
    InsertImage(n, FileName);
    return n;
}

void TRSCustomMultiBitmap::DeleteImage(int32_t idx) {
    if (fIsVirtual) {
        // The index is not used here: the virtual list just gets shorter by one, and its records
        // are discarded by the change of count.
        SetVirtualCount(fVirtualCount - 1);
        return;
    }
    if (!ValidIndex(idx))
        ListIndexError(idx);
    // The pixels go first, while the record still holds the only link to them; erasing the record
    // would not free them from the store.
    DeleteStoredImage(Info(idx));
    fImageInfo.erase(fImageInfo.begin() + idx);
    fParamsList->UpdateEx(2, idx, 0);
    NotifyChanged(-1);
}

void TRSCustomMultiBitmap::DeleteStoredImage(TRSImageInfo* info) {
    if (info && info->image) {
        fImageList->Delete(info->image);
        // Cleared so that the image cannot be deleted twice and so that EnsureImageLoaded sees the
        // entry as one to be loaded.
        info->image = nullptr;
    }
}

void TRSCustomMultiBitmap::Clear() {
    fVirtualCount = 0;
    // The records go before the store is replaced, so none is left pointing at an image of the old
    // store. Their images need no separate deletion, as the whole store is dropped.
    while (!fImageInfo.empty())
        fImageInfo.pop_back();
    fParamsList->UpdateEx(6, 0, 0);
    NewImageList();
    NotifyChanged(-1);
}

// The destination is the index the record has afterwards, counted with the record already taken
// out: moving 0 to 2 in A, B, C, D gives B, C, A, D. A destination past the end appends. Neither
// index is checked and no change is reported, so the caller must see to both.
void TRSCustomMultiBitmap::MoveRecord(int32_t idx, int32_t destination) {
    auto rec = std::move(fImageInfo[static_cast<size_t>(idx)]);
    fImageInfo.erase(fImageInfo.begin() + idx);
    if (destination < static_cast<int32_t>(fImageInfo.size()))
        fImageInfo.insert(fImageInfo.begin() + destination, std::move(rec));
    else
        fImageInfo.push_back(std::move(rec));
    fParamsList->UpdateEx(3, idx, destination);
}

void TRSCustomMultiBitmap::SwapRecords(int32_t idx1, int32_t idx2) {
    // Both indexes are checked before anything is exchanged, so a bad second index leaves the list
    // as it was.
    if (idx1 < 0 || idx1 >= static_cast<int32_t>(fImageInfo.size()))
        ListIndexError(idx1);
    if (idx2 < 0 || idx2 >= static_cast<int32_t>(fImageInfo.size()))
        ListIndexError(idx2);
    std::swap(fImageInfo[static_cast<size_t>(idx1)], fImageInfo[static_cast<size_t>(idx2)]);
    fParamsList->UpdateEx(4, idx1, idx2);
}

// ---- pixels ----

void TRSCustomMultiBitmap::StoreImage(int32_t idx, TRSBaseBitmap* bitmap) {
    if (fIsVirtual || !bitmap || !ValidIndex(idx))
        return;
    EnsureImageInfo(idx);
    TRSImageInfo* info = Info(idx);
    // The previous image is removed first, since overwriting the pointer would leave it in the
    // store with no record to delete it by.
    DeleteStoredImage(info);
    info->image = fImageList->AddRSBitmapNoMap(bitmap);
    // The size of the given bitmap is taken as the original size; a loader that knows the source's
    // true size overwrites it after this call.
    info->ImageOriginalWidth = bitmap->Width();
    info->ImageOriginalHeight = bitmap->Height();
    // Also drops the entry's cached hash, which belonged to the former pixels.
    NotifyChanged(idx);
}

void TRSCustomMultiBitmap::SetImage(int32_t idx, TRSBitmap* srcImage) {
    StoreImage(idx, srcImage);
}

void TRSCustomMultiBitmap::SetImage(int32_t idx, TBitmap* srcImage) {
    if (!srcImage || fIsVirtual || !ValidIndex(idx))
        return;
    // A copy, not a wrapper: the store takes its own copy of the rows in either case, and a
    // copy also holds for the device-dependent and custom formats.
    TRSBitmap b(srcImage);
    StoreImage(idx, &b);
}

void TRSCustomMultiBitmap::SetImage(int32_t idx, int32_t width, int32_t height, TRSPixelFormat PixelFormat) {
    TRSBitmap b(width, height, PixelFormat);
    StoreImage(idx, &b);
}

bool TRSCustomMultiBitmap::SetImage(int32_t idx, const std::string& FileName, int32_t SourceImageIndex,
                                    int32_t FileFormat) {
    return RS_SetImageFromStreamOrFile(idx, nullptr, FileName, SourceImageIndex, FileFormat);
}

bool TRSCustomMultiBitmap::SetImage(int32_t idx, TStream& Stream, int32_t SourceImageIndex,
                                    int32_t FileFormat) {
    return RS_SetImageFromStreamOrFile(idx, &Stream, "", SourceImageIndex, FileFormat);
}

void TRSCustomMultiBitmap::ApplyExifDate(TRSImageInfo* info, TIOParams* params) {
    if (!info || !params || !GetGlobalSettings()->UseEXIFDateTime())
        return;
    const TDateTime d = params->EXIF_DateTimeOriginal2();
    // A missing date leaves the record's date as it was, since only a value above zero is taken
    // over.
    if (d > 0)
        info->CreateDate = d;
}

bool TRSCustomMultiBitmap::RS_SetImageFromStreamOrFile(int32_t idx, TStream* Stream,
                                                       const std::string& FileName, int32_t SourceImageIndex,
                                                       int32_t FileFormat) {
    if (fIsVirtual || !ValidIndex(idx))
        return false;
    // A URL is downloaded into memory and loaded by a second call of this method. That call has a
    // stream, so it cannot enter this branch again.
    if (!Stream && GetURLType(FileName) != 0) {
        TMemoryStream ms;
        std::string ext;
        TRSRastrumGlobalSettings* g = GetGlobalSettings();
        if (!DownloadURL(FileName, ms, g->ProxyAddress(), g->ProxyUser(), g->ProxyPassword(), {}, this,
                         nullptr, ext))
            return false;
        // The download leaves the data in the stream, and loading has to start at its beginning.
        ms.SetPosition(0);
        return RS_SetImageFromStreamOrFile(idx, &ms, "", SourceImageIndex, FileFormat);
    }
    TRSImageInfo* info = Info(idx);
    const TRSSourceType source = info->SourceType;
    TRSBitmap bmp;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&bmp);
    io->SetBackground(info->Background);
    io->Params().SetImageIndex(SourceImageIndex);
    bool aborted = true;
    try {
        if (Stream) {
            io->LoadFromStream(*Stream, FileFormat);
        } else {
            const int32_t fmt = FileFormat == 0 ? DetectFileFormat(FileName, 2) : FileFormat;
            io->LoadFromFile(FileName, fmt);
            // A name already set is kept. SetImageFileName also resets the ID, so the entry is
            // later reloaded by its file.
            if (!io->Aborting() && info->Filename.empty())
                SetImageFileName(idx, FileName);
        }
        aborted = io->Aborting();
    } catch (const std::exception&) {
        // An exception from the loader counts as an aborted load; the caller learns of it by the
        // false result, and the entry keeps its former pixels.
        aborted = true;
    }
    if (aborted || bmp.Width() < 1 || bmp.Height() < 1)
        return false;
    if (fParamsEnabled)
        if (TIOParams* p = GetParams(idx))
            p->Assign(io->Params());
    info->Background = io->Background();
    info->SourceType = source;
    StoreImage(idx, &bmp);
    // StoreImage has just put in the loaded bitmap's size. The source's own size replaces it here,
    // after that call, because the two can differ when an image is loaded at a reduced size.
    info->ImageOriginalWidth = io->Params().OriginalWidth();
    info->ImageOriginalHeight = io->Params().OriginalHeight();
    ApplyExifDate(info, &io->Params());
    NotifyChanged(idx);
    return true;
}

// Fills an entry's pixels at first use and does nothing once they are there. The owner view comes
// first and, if present, is the only source tried; next comes the ID callback, and last the file
// name. The container's own loads call no NotifyChanged, so reading an image does not mark it
// modified.
void TRSCustomMultiBitmap::EnsureImageLoaded(int32_t idx) {
    if (fIsVirtual)
        return;
    TRSImageInfo* info = Info(idx);
    if (!info || info->image)
        return;
    try {
        if (IRSMultiBitmapOwner* view = OwnerView()) {
            view->MultiBitmapObtainImageNow(idx);
            return;
        }
        // An ID from 0 up wins over a file name, but only while a callback is installed. Otherwise
        // the entry falls through to its file name.
        if (info->ID >= 0 && RS_InternalLoadImageByID_Assigned()) {
            std::unique_ptr<TIOParams> params;
            if (fParamsEnabled)
                params = std::make_unique<TIOParams>();
            TRSBitmap* bitmap = nullptr;
            RS_InternalLoadImageByID(this, idx, info->ID, bitmap, params.get());
            if (!bitmap)
                return;
            if (params)
                if (TIOParams* p = GetParams(idx))
                    p->Assign(*params);
            info->image = fImageList->AddRSBitmapNoMap(bitmap);
            info->ImageOriginalWidth = bitmap->Width();
            info->ImageOriginalHeight = bitmap->Height();
            ApplyExifDate(info, params.get());
            return;
        }
        if (info->Filename.empty())
            return;
        TRSBitmap bmp;
        std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&bmp);
        io->SetBackground(info->Background);
        std::string name;
        int32_t frame = 0;
        SplitFrameFileName(info->Filename, name, frame);
        io->Params().SetImageIndex(frame);
        if (name != info->Filename)
            info->Filename = name;
        io->LoadFromFileAuto(name);
        // The entry is left untouched by a load that was aborted or gave no usable bitmap, so a
        // later access tries again.
        if (io->Aborting() || !Loaded(bmp))
            return;
        if (fParamsEnabled)
            if (TIOParams* p = GetParams(idx))
                p->Assign(io->Params());
        info->Background = io->Background();
        info->SourceType = TRSSourceType::rsstDefault;
        info->image = fImageList->AddRSBitmapNoMap(&bmp);
        info->ImageOriginalWidth = bmp.Width();
        info->ImageOriginalHeight = bmp.Height();
        ApplyExifDate(info, &io->Params());
    } catch (...) {
        // A failed load leaves the entry without pixels; the accessors report that.
    }
}

TRSBitmap* TRSCustomMultiBitmap::DrawVirtualImage(int32_t idx) {
    // One virtual bitmap is held at a time: drawing the next one destroys the last, and pointers
    // to it become invalid. Without a handler the result is an empty bitmap, not null.
    fVirtualImage = std::make_unique<TRSBitmap>();
    int32_t w = 0, h = 0;
    if (OnGetVirtual)
        OnGetVirtual(this, idx, w, h, fVirtualImage.get(), nullptr);
    return fVirtualImage.get();
}

TRSBitmap* TRSCustomMultiBitmap::GetTRSBitmap(int32_t idx) {
    if (!ValidIndex(idx))
        return nullptr;
    if (fIsVirtual)
        return DrawVirtualImage(idx);
    EnsureImageLoaded(idx);
    TRSImageInfo* info = Info(idx);
    if (!info || !info->image)
        return nullptr;
    // The bitmap belongs to the store and stays in use until ReleaseBitmap is called for the same
    // entry.
    TRSBitmap* b = fImageList->GetBitmap(info->image);
    if (b && fParamsEnabled) {
        b->SetParamsEnabled(true);
        TIOParams* p = GetParams(idx);
        // The bitmap gets a copy of the entry's parameters, so changes made to the bitmap's own do
        // not reach the entry.
        if (p && b->Params())
            b->Params()->Assign(*p);
    }
    return b;
}

TBitmap* TRSCustomMultiBitmap::GetBitmap(int32_t idx) {
    TRSBitmap* b = GetTRSBitmap(idx);
    // The result is part of the TRSBitmap from GetTRSBitmap, so it needs the same ReleaseBitmap
    // call.
    return b ? b->VclBitmap() : nullptr;
}

void TRSCustomMultiBitmap::ReleaseBitmap(int32_t idx, bool SaveChanges) {
    if (fIsVirtual) {
        // The virtual bitmap is dropped whatever SaveChanges says; there is no store to write it
        // back to.
        fVirtualImage.reset();
        return;
    }
    if (idx < 0 || idx >= Count())
        ListIndexError(idx);
    TRSImageInfo* info = Info(idx);
    if (info->image)
        fImageList->ReleaseBitmapByImage(info->image, SaveChanges);
    // Reported only when changes were kept, as this also clears the hash computed from the old
    // pixels.
    if (SaveChanges)
        NotifyChanged(idx);
}

void TRSCustomMultiBitmap::CopyToRSBitmap(int32_t idx, TRSBitmap* bmp) {
    // Unlike GetTRSBitmap, which returns null, this method throws for a bad index and for an entry
    // whose pixels could not be loaded.
    if (!ValidIndex(idx))
        throw ERSException(SMultiInvalidIndex());
    if (fIsVirtual) {
        bmp->Assign(DrawVirtualImage(idx));
        return;
    }
    EnsureImageLoaded(idx);
    TRSImageInfo* info = Info(idx);
    if (!info->image)
        throw ERSException(SMultiInvalidImage());
    fImageList->CopyToRSBitmap(info->image, bmp);
}

void TRSCustomMultiBitmap::SaveImageWith(int32_t idx, TIOParams* IOParams,
                                         const std::function<void(TRastrumIO&)>& Save) {
    TRSBitmap* b = GetTRSBitmap(idx);
    if (!b)
        throw ERSException(SMultiBitmapNotAvailable());
    // A guard object releases the bitmap on every way out, including an exception thrown while
    // saving.
    struct Release {
        TRSCustomMultiBitmap* c;
        int32_t i;
        ~Release() { c->ReleaseBitmap(i, false); }
    } release{this, idx};
    TRSBitmap copy;
    // Saving works on a copy, so whatever the writer does to its bitmap does not touch the stored
    // image.
    copy.Assign(b);
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&copy);
    io->OnProgress = OnProgress;
    // Parameters given by the caller come first, then the entry's own if enabled; with neither,
    // the writer keeps its defaults.
    if (IOParams)
        io->Params().Assign(*IOParams);
    else if (fParamsEnabled && GetParams(idx))
        io->Params().Assign(*GetParams(idx));
    Save(*io);
}

void TRSCustomMultiBitmap::GetImageToFile(int32_t idx, const std::string& FileName, TIOParams* IOParams) {
    SaveImageWith(idx, IOParams, [&](TRastrumIO& io) { io.SaveToFile(FileName, 0); });
}

void TRSCustomMultiBitmap::GetImageToStream(int32_t idx, TStream& Stream, int32_t ImageFormat,
                                            TIOParams* IOParams) {
    SaveImageWith(idx, IOParams, [&](TRastrumIO& io) { io.SaveToStream(Stream, ImageFormat); });
}

void TRSCustomMultiBitmap::PrepareSpaceFor(int32_t Width, int32_t Height, int32_t Bitcount,
                                           int32_t ImageCount) {
    fImageList->PrepareSpaceFor(Width, Height, Bitcount, ImageCount);
}

// ---- per-entry values ----

TRSImageInfo* TRSCustomMultiBitmap::GetImageInfo(int32_t idx) {
    if (!ValidIndex(idx))
        return nullptr;
    // In virtual mode this makes the missing record, so a value can be set for an entry that has
    // none yet. The per-entry getters and setters below go through here.
    EnsureImageInfo(idx);
    return Info(idx);
}

int32_t TRSCustomMultiBitmap::ImageSize(int32_t idx, bool Height) {
    if (!ValidIndex(idx))
        return 0;
    if (fIsVirtual) {
        int32_t w = 0, h = 0;
        // The bitmap and parameters are passed as null, so the handler is asked for the size
        // alone. Without a handler both sides are 0.
        if (OnGetVirtual)
            OnGetVirtual(this, idx, w, h, nullptr, nullptr);
        return Height ? h : w;
    }
    EnsureImageLoaded(idx);
    TRSImageInfo* info = Info(idx);
    if (!info->image)
        return 0;
    return Height ? fImageList->GetImageHeight(info->image) : fImageList->GetImageWidth(info->image);
}

int32_t TRSCustomMultiBitmap::GetImageWidth(int32_t idx) {
    return ImageSize(idx, false);
}

int32_t TRSCustomMultiBitmap::GetImageHeight(int32_t idx) {
    return ImageSize(idx, true);
}

int32_t TRSCustomMultiBitmap::GetImageOriginalWidth(int32_t idx) {
    if (!ValidIndex(idx))
        return 0;
    EnsureImageLoaded(idx);
    TRSImageInfo* info = Info(idx);
    // Zero means the original size is not known, and the current width is returned in its place.
    // In virtual mode the record may be missing, which leads to the same fallback.
    return info && info->ImageOriginalWidth != 0 ? info->ImageOriginalWidth : GetImageWidth(idx);
}

int32_t TRSCustomMultiBitmap::GetImageOriginalHeight(int32_t idx) {
    if (!ValidIndex(idx))
        return 0;
    EnsureImageLoaded(idx);
    TRSImageInfo* info = Info(idx);
    return info && info->ImageOriginalHeight != 0 ? info->ImageOriginalHeight : GetImageHeight(idx);
}

void TRSCustomMultiBitmap::SetImageOriginalWidth(int32_t idx, int32_t v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->ImageOriginalWidth = v;
}

void TRSCustomMultiBitmap::SetImageOriginalHeight(int32_t idx, int32_t v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->ImageOriginalHeight = v;
}

int32_t TRSCustomMultiBitmap::GetImageBitCount(int32_t idx) {
    if (!ValidIndex(idx) || fIsVirtual)
        return 0;
    EnsureImageLoaded(idx);
    TRSImageInfo* info = Info(idx);
    return info->image ? fImageList->GetImageBitCount(info->image) : 0;
}

int32_t TRSCustomMultiBitmap::GetImageTag(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->Tag : -1;
}
void TRSCustomMultiBitmap::SetImageTag(int32_t idx, int32_t v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->Tag = v;
}

std::string TRSCustomMultiBitmap::GetImageFileName(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->Filename : std::string();
}
void TRSCustomMultiBitmap::SetImageFileName(int32_t idx, const std::string& v) {
    if (TRSImageInfo* info = GetImageInfo(idx)) {
        info->Filename = v;
        // The ID would be tried before the file name when loading, so it is reset to let the new
        // name take effect.
        info->ID = -1;
    }
}

int32_t TRSCustomMultiBitmap::GetImageID(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->ID : -1;
}
void TRSCustomMultiBitmap::SetImageID(int32_t idx, int32_t v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->ID = v;
}

void* TRSCustomMultiBitmap::GetImageUserPointer(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->userPointer : nullptr;
}
void TRSCustomMultiBitmap::SetImageUserPointer(int32_t idx, void* v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->userPointer = v;
}

TRSDictionary* TRSCustomMultiBitmap::GetImageDictionary(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    if (!info)
        return nullptr;
    if (!info->userDict)
        info->userDict = std::make_unique<TRSDictionary>(103, false);
    return info->userDict.get();
}

TColor TRSCustomMultiBitmap::GetImageBackground(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->Background : ToColor(0);
}
void TRSCustomMultiBitmap::SetImageBackground(int32_t idx, TColor v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->Background = v;
    NotifyChanged(idx);
}

double TRSCustomMultiBitmap::GetImageDelayTime(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->DTime : 0;
}
void TRSCustomMultiBitmap::SetImageDelayTime(int32_t idx, double v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->DTime = v;
    NotifyChanged(idx);
}

std::string TRSCustomMultiBitmap::GetImageTopText(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->TopText : std::string();
}
void TRSCustomMultiBitmap::SetImageTopText(int32_t idx, const std::string& v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->TopText = v;
}
std::string TRSCustomMultiBitmap::GetImageInfoText(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->InfoText : std::string();
}
void TRSCustomMultiBitmap::SetImageInfoText(int32_t idx, const std::string& v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->InfoText = v;
}
std::string TRSCustomMultiBitmap::GetImageBottomText(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->BottomText : std::string();
}
void TRSCustomMultiBitmap::SetImageBottomText(int32_t idx, const std::string& v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->BottomText = v;
}
bool TRSCustomMultiBitmap::GetImageChecked(int32_t idx) {
    TRSImageInfo* info = GetImageInfo(idx);
    return info ? info->Checked : false;
}
void TRSCustomMultiBitmap::SetImageChecked(int32_t idx, bool v) {
    if (TRSImageInfo* info = GetImageInfo(idx))
        info->Checked = v;
}

std::string TRSCustomMultiBitmap::GetImageHash(int32_t idx) {
    if (fIsVirtual || !ValidIndex(idx))
        return {};
    EnsureImageLoaded(idx);
    TRSImageInfo* info = Info(idx);
    // The hash is computed once and kept until NotifyChanged clears it for this entry. An entry
    // without pixels gives an empty text.
    if (info->Hash.empty() && info->image) {
        if (TRSBitmap* b = fImageList->GetBitmap(info->image)) {
            try {
                info->Hash = b->GetHash(CALG_MD5);
            } catch (...) {
                // The bitmap must be released here too, or it would stay in use after a failed
                // hash.
                fImageList->ReleaseBitmap(b, false);
                throw;
            }
            fImageList->ReleaseBitmap(b, false);
        }
    }
    return info->Hash;
}

TIOParams* TRSCustomMultiBitmap::GetParams(int32_t idx) {
    if (fIsVirtual) {
        if (!ValidIndex(idx))
            return nullptr;
        // Each request replaces the previous virtual parameters, so a pointer from an earlier call
        // must not be kept.
        fVirtualParams = std::make_unique<TIOParams>();
        int32_t w = 0, h = 0;
        if (OnGetVirtual)
            OnGetVirtual(this, idx, w, h, nullptr, fVirtualParams.get());
        return fVirtualParams.get();
    }
    return fParamsList->GetParams(idx);
}

int32_t TRSCustomMultiBitmap::IndexOf(const std::string& Hash) {
    // Entries without pixels have an empty hash, and an empty search text would match the first of
    // them.
    if (Hash.empty() || fIsVirtual)
        return -1;
    for (int32_t i = 0; i < Count(); ++i)
        if (SameText(GetImageHash(i), Hash))
            return i;
    return -1;
}

int32_t TRSCustomMultiBitmap::IndexOf(TRSBitmap* Bitmap) {
    if (!Bitmap)
        return -1;
    return IndexOf(Bitmap->GetHash(CALG_MD5));
}

// ---- changes and locking ----

void TRSCustomMultiBitmap::NotifyChanged(int32_t idx) {
    fModified = true;
    // With -1, for a change of the whole list, no record is found and the hashes stay: the
    // remaining images have only moved.
    if (TRSImageInfo* info = Info(idx))
        info->Hash.clear();
    if (OnChanged)
        OnChanged(this, idx);
}

void TRSCustomMultiBitmap::SetModified(bool Value) {
    if (Value)
        NotifyChanged(-1);
    else
        fModified = false;
}

int32_t TRSCustomMultiBitmap::UnlockUpdate() {
    // Locks nest, and the view is updated when the last one goes: from 2 the first call returns 1,
    // the second updates and returns 0. A call without a lock changes nothing.
    if (fLockUpdate > 0) {
        --fLockUpdate;
        if (fLockUpdate == 0)
            UpdateEx(false);
    }
    return fLockUpdate;
}

void TRSCustomMultiBitmap::UpdateEx(bool bFullUpdate) {
    if (fLockUpdate > 0) {
        fUpdatePending = true;
        return;
    }
    if (IRSMultiBitmapOwner* view = OwnerView())
        view->MultiBitmapUpdate();
}

// ---- properties ----

void TRSCustomMultiBitmap::SetImageCacheSize(int32_t Value) {
    fImageCacheSize = Value;
    // The running store takes the new limit at once; the field keeps it for stores made later.
    fImageList->SetMaxImagesInMemory(Value);
}

void TRSCustomMultiBitmap::SetImageCacheUseDisk(bool Value) {
    if (Value == fImageCacheUseDisk)
        return;
    fImageCacheUseDisk = Value;
    // Where the store keeps its images is fixed when it is created, so a new one is needed and all
    // entries are lost. Set this before adding images.
    Clear();
}

void TRSCustomMultiBitmap::SetVirtualCount(int32_t Value) {
    if (Value == fVirtualCount)
        return;
    if (Value < 0)
        Value = 0;
    if (fIsVirtual) {
        // Any change of the count empties the container: going from 5 to 6 drops all five records,
        // not just the difference. The new slots are null until GetImageInfo fills them.
        Clear();
        fImageInfo.resize(static_cast<size_t>(Value));
        fParamsList->Clear();
    }
    // Set after Clear, which puts the count to 0. In normal mode this line is the whole effect,
    // and the value waits for virtual mode.
    fVirtualCount = Value;
    if (fIsVirtual)
        if (IRSMultiBitmapOwner* view = OwnerView())
            view->MultiBitmapUpdate();
}

void TRSCustomMultiBitmap::SetIsVirtual(bool Value) {
    if (Value == fIsVirtual)
        return;
    fIsVirtual = Value;
    const int32_t remembered = fVirtualCount;
    // SetVirtualCount returns early for an equal value. With a remembered count of 5 it would see
    // 5 again and never size the slots, so the field is first put to a value that cannot match.
    fVirtualCount = -1;
    if (!Value) {
        // Back to normal mode: the slots of the virtual mode hold no records and no pixels,
        // so the container starts empty rather than keep slots that no accessor can use.
        fImageInfo.clear();
        fParamsList->Clear();
        NewImageList();
    }
    // When virtual mode is switched on, this call also discards the normal entries, through Clear,
    // and updates the view. When it is switched off, it only puts the remembered count back.
    SetVirtualCount(remembered);
}

} // namespace rs
