// The disk thumbnail cache of the multi-image view: a library of its own (rs_mdiskcache)
// over the I/O component alone, so the concurrency suite builds it without the views.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "codepage.h"
#include "hash.h"
#include "rastrumio.h"
#include "rsdirlist.h"
#include "rsformats.h"
#include "rsmcaches.h"
#include "rsmessages.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxwindowsfunctions.h"
#include "sysinfo.h"
#include "sysutils.h"

namespace rs {

namespace {

// The folder with a final '/'.
std::string Slashed(std::string F) {
    // An empty folder stays empty instead of becoming "/", the root.
    if (!F.empty() && F.back() != '/')
        F += '/';
    return F;
}

// Creates Folder and the folders above it that are missing, each readable by the owner only.
bool MakePrivateFolder(const std::string& Folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(Folder, ec))
        return true;
    // The parents are made first. The recursion ends at a folder that exists, at a relative path
    // without a parent, or at the root, which is its own parent.
    const std::filesystem::path p(Folder);
    if (p.has_parent_path() && p.parent_path() != p && !MakePrivateFolder(p.parent_path().string()))
        return false;
    // EEXIST counts as success because another thread or process may have made the folder since
    // the test above.
    return ::mkdir(Folder.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

// Declared with the file routines (rsxwindowsfunctions.h); defined here, where the cache that
// ages its files by it lives, so this library needs nothing of the views.
void SetFileAccessTimeToNow(const std::string& FileName) {
    // Only the access time is set; UTIME_OMIT leaves the modification time alone. ParseCacheFolder
    // judges the age of a thumbnail by this access time.
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, FileName.c_str(), times, 0);
}

// ---- the disk cache ----

TRSMDiskCache::TRSMDiskCache() : SaveFormat(ft::JPEG), fWriter([this] { WriterLoop(); }) {}

// Thumbnails still queued are dropped, but one being written is finished, since join waits for it.
// The flag is set under the lock so that the writer cannot miss it between testing its condition
// and going to sleep.
TRSMDiskCache::~TRSMDiskCache() {
    {
        std::lock_guard<std::mutex> g(fLock);
        fStop = true;
        fPending.clear();
    }
    fChanged.notify_all();
    fWriter.join();
}

// The name has a fixed length whatever the key's. Its "~rs" start is what ParseCacheFolder
// recognises, so changing it would keep old thumbnails from ever expiring.
std::string TRSMDiskCache::CacheFileName(const std::string& Key) {
    const std::string utf16 = UTF8ToUTF16LEBytes(Key);
    return "~rs" + HashToHex(THashAlgorithm::haSHA1, utf16.data(), utf16.size());
}

void TRSMDiskCache::SetFolder(const std::string& Value) {
    if (Value == fFolder)
        return;
    std::lock_guard<std::mutex> g(fLock);
    fFolder = Value;
    // GetCacheFolder works the folder out anew on its next call. Items already queued carry their
    // full path and still go to the old folder.
    fCurrentFolder.clear();
}

std::string TRSMDiskCache::GetCacheFolder(bool CreateIfMissing) {
    std::string folder;
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fCurrentFolder.empty()) {
            if (!fFolder.empty()) {
                fCurrentFolder = Slashed(fFolder);
            } else {
                // A folder of this user's own, never a shared temporary folder.
                const std::string base = GetUserCacheFolder();
                fCurrentFolder = base.empty() ? std::string() : base + "RastrumPainter/thumbs/";
            }
        }
        folder = fCurrentFolder;
    }
    // The folders are made outside the lock, from the local copy of the path. An empty path, when
    // neither a folder was set nor a user cache folder found, fails here, but is returned as it is
    // when nothing is to be created.
    if (CreateIfMissing && (folder.empty() || !MakePrivateFolder(folder.substr(0, folder.size() - 1))))
        throw ERSException(SDiskCacheFolderCreateError(folder));
    return folder;
}

int32_t TRSMDiskCache::ParseCacheFolder(const std::string& Folder, bool DeleteFiles, int32_t MaxDays,
                                        bool DeleteFolder, int32_t& Count, int64_t& Size) {
    Count = 0;
    Size = 0;
    int32_t deleted = 0;
    std::error_code ec;
    if (Folder.empty() || !std::filesystem::is_directory(Folder, ec))
        return 0;
    // Dates count in days, so with MaxDays 30 a file last used 31 days ago is expired and one used
    // yesterday is not.
    const TDateTime limit = Now() - MaxDays;
    bool allWent = true;
    TRSDirContent dir(Slashed(Folder) + "*.*", false);
    std::string name;
    while (dir.GetItem(name, true, false, false)) {
        ++Count;
        Size += dir.FileSizeBytes();
        // Files of other names never expire and so keep the folder too. The temporary files of
        // WriteOne also start with "~rs", so any left behind age out here.
        const bool expired = SameText(name.substr(0, 3), "~rs") && !(dir.AccessDate() >= limit);
        if (DeleteFiles && expired && std::remove((Slashed(Folder) + name).c_str()) == 0)
            ++deleted;
        else
            allWent = false;
    }
    // rmdir refuses a folder that is not empty, so anything the listing passed over still keeps
    // it.
    if (DeleteFolder && allWent)
        ::rmdir(Folder.c_str());
    return deleted;
}

int32_t TRSMDiskCache::CleanUp(int32_t MaxDays, bool DeleteFolder) {
    int32_t count = 0;
    int64_t size = 0;
    return ParseCacheFolder(GetCacheFolder(false), true, MaxDays, DeleteFolder, count, size);
}

void TRSMDiskCache::CacheInfo(std::string& Path, int32_t& Count, int64_t& Size) {
    Path = GetCacheFolder(true);
    ParseCacheFolder(Path, false, 0, false, Count, Size);
}

bool TRSMDiskCache::CanCache(const std::string& FileName, int32_t Width, int32_t Height) const {
    if (FileName.empty() || (!ExcludedTypes.empty() && FileExtInList(FileName, ExcludedTypes)))
        return false;
    // A negative width means the size is not known yet; the name and type alone decide then.
    if (Width < 0)
        return true;
    return Width >= MinWidth && Height > MinHeight;
}

// A missing file, a failed or aborted decode and an exception all give nullptr. A thumbnail still
// waiting in the queue is not found until its file is in place.
std::unique_ptr<TRSBitmap> TRSMDiskCache::LoadCachedImage(const std::string& FileName) {
    try {
        const std::string path = GetCacheFolder(false) + FileName;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return nullptr;
        auto b = std::make_unique<TRSBitmap>();
        std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(b.get());
        const bool ok = io->LoadFromFile(path, SaveFormat) && !io->Aborting() && b->Width() > 0;
        // A used thumbnail does not expire.
        SetFileAccessTimeToNow(path);
        return ok ? std::move(b) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void TRSMDiskCache::SaveCachedImage(TRSBitmap* Bitmap, const std::string& FileName) {
    if (!Bitmap || Bitmap->Width() < 1)
        return;
    TPending item;
    // The path is fixed and the folder made on the caller's thread, so a folder that cannot be
    // made throws here and not in the writer.
    item.Path = GetCacheFolder(true) + FileName;
    item.Bitmap = std::make_unique<TRSBitmap>();
    // The writer works on this copy later, when the caller may have changed or freed its bitmap.
    item.Bitmap->Assign(Bitmap);
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fStop)
            return;
        fPending.push_back(std::move(item));
    }
    SavePending();
}

void TRSMDiskCache::SavePending() {
    std::unique_lock<std::mutex> g(fLock);
    if (fStop || fPending.empty())
        return;
    if (fPending.size() < kMaxPending) {
        // The writer and the callers of WaitForPending sleep on the same condition; waking just
        // one could wake a waiter and leave the writer asleep.
        fChanged.notify_all();
        return;
    }
    // A long backlog is written here rather than holding ever more thumbnails.
    WriteOldest(g);
}

void TRSMDiskCache::WaitForPending() {
    std::unique_lock<std::mutex> g(fLock);
    // An item being written has left the queue, so an empty queue alone does not mean that its
    // file is there.
    fChanged.wait(g, [this] { return fStop || (fPending.empty() && fWriting == 0); });
}

int32_t TRSMDiskCache::PendingCount() {
    std::lock_guard<std::mutex> g(fLock);
    return static_cast<int32_t>(fPending.size()) + fWriting;
}

void TRSMDiskCache::WriterLoop() {
    std::unique_lock<std::mutex> g(fLock);
    for (;;) {
        fChanged.wait(g, [this] { return fStop || !fPending.empty(); });
        if (fStop)
            return;
        WriteOldest(g);
    }
}

// Call it with the lock held and the queue not empty; it returns with the lock held. The lock is
// open during the slow encoding and writing, so the writer and a saving thread may both be in
// here, which is why fWriting is a count.
void TRSMDiskCache::WriteOldest(std::unique_lock<std::mutex>& Locked) {
    TPending item = std::move(fPending.front());
    fPending.pop_front();
    ++fWriting;
    Locked.unlock();
    WriteOne(item);
    Locked.lock();
    --fWriting;
    fChanged.notify_all();
}

void TRSMDiskCache::WriteOne(TPending& Item) {
    bool written = false;
    try {
        TBytesStream encoded;
        std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(Item.Bitmap.get());
        io->SaveToStream(encoded, SaveFormat);
        if (!io->Aborting() && encoded.Size() > 0) {
            // A private temporary file beside the target, renamed over it when complete.
            std::string temp = Item.Path.substr(0, Item.Path.rfind('/') + 1) + "~rstmp-XXXXXX";
            const int fd = ::mkstemp(temp.data());
            if (fd >= 0) {
                const auto* p = static_cast<const uint8_t*>(encoded.Memory());
                int64_t left = encoded.Size();
                // write may take fewer bytes than asked: of 10000 it may take 4096, and the next
                // round continues with the 5904 left.
                while (left > 0) {
                    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
                    if (n <= 0)
                        break;
                    p += n;
                    left -= n;
                }
                // The data is flushed before the rename, so the final name does not come to stand
                // for a half-stored file after a crash.
                const bool complete = left == 0 && ::fsync(fd) == 0;
                ::close(fd);
                written = complete && ::rename(temp.c_str(), Item.Path.c_str()) == 0;
                if (!written)
                    ::unlink(temp.c_str());
            }
        }
    } catch (...) {
        written = false; // a failed write is dropped
    }
    // This runs without the lock, on the writer's or a saving thread. The item still counts as
    // being written, so a handler that calls WaitForPending would wait for itself.
    if (OnWritten)
        OnWritten(Item.Path, written);
}

} // namespace rs
