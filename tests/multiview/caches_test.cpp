// The icon cache and the disk thumbnail cache: which images are cached, file names against
// Python's SHA-1, the private folder, 200 quick writes on the worker, reading back, and
// cleaning up by age.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsmcaches.h"
#include "rsmultibitmap.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::caches_test {

// Drives TRSMCachedIconList-style lookups and TRSMDiskCache through their public calls, with flat
// grey bitmaps in place of real icons and thumbnails. The icon cache is filled and queried in
// memory, under an owner whose shadow settings change midway. The disk cache is followed from the
// size and type check, through the key and its hashed file name, to files written on a worker,
// read back and aged out. Python and ImageMagick's identify act as independent judges of names and
// files, so both must be installed.
class Caches : public CodecsStarted {};

struct Shadow : IRSIconCacheOwner {
    bool enabled = true;
    double radius = 3;
    bool SoftShadowEnabled() const override { return enabled; }
    double SoftShadowRadius() const override { return radius; }
};

// The caller keeps ownership: the tests hand out only the raw pointer and save the same bitmap
// many times over.
std::unique_ptr<TRSBitmap> Picture(int32_t w, int32_t h, uint8_t v) {
    auto b = std::make_unique<TRSBitmap>(w, h, TRSPixelFormat::rs24RGB);
    b->Fill(static_cast<double>(v));
    return b;
}

TEST_F(Caches, IconCacheKeysOrderAndShadow) {
    Shadow owner;
    TRSCachedIconList list(&owner, 50);
    auto icon = Picture(16, 16, 90);
    list.SaveToCache(icon.get(), TCachedIconType::citFullDraw, "/a/one.jpg", false);
    TRSBitmap* got = nullptr;
    EXPECT_TRUE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "/b/TWO.JPG", false, got, false))
        << "one icon per extension, case ignored";
    // The kind is part of the key (~F against ~I), so the icon saved for a full draw is not found
    // here although the extension matches.
    EXPECT_FALSE(list.RetrieveFromCache(TCachedIconType::citIconOnly, "/b/two.jpg", false, got, false));
    // Saving these is silently ignored; only the failed lookup shows it. Their icons differ from
    // file to file, so one per extension would be wrong.
    for (const char* own : {"x.exe", "y.lnk", "z.ico"}) {
        list.SaveToCache(icon.get(), TCachedIconType::citFullDraw, own, false);
        EXPECT_FALSE(list.RetrieveFromCache(TCachedIconType::citFullDraw, own, false, got, false)) << own;
    }
    list.SaveToCache(icon.get(), TCachedIconType::citFullDraw, "/folder", true);
    EXPECT_FALSE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "/folder", true, got, false));
    EXPECT_EQ(TRSCachedIconList::MakeKey(TCachedIconType::citIconOnly, "/f/a.Png", false), ".PNG~I");
    EXPECT_EQ(TRSCachedIconList::MakeKey(TCachedIconType::citFullDraw, "/f/noext", false), "");
    // A frame entry is keyed by its file, so the frames of one file share its icon; the frames
    // of an icon file are refused like the file.
    EXPECT_EQ(TRSCachedIconList::MakeKey(TCachedIconType::citFullDraw, "/f/a.gif::3", false), ".GIF~F");
    // Still served by the icon saved for /a/one.jpg: without its frame suffix the name gives
    // .JPG~F again.
    EXPECT_TRUE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "/b/two.jpg::7", false, got, false));
    list.SaveToCache(icon.get(), TCachedIconType::citFullDraw, "/c/w.ico::2", false);
    EXPECT_FALSE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "/c/w.ico::2", false, got, false));

    auto thin = Picture(1, 16, 0);
    const int32_t before = list.Count();
    list.SaveToCache(thin.get(), TCachedIconType::citFullDraw, "q.tif", false);
    EXPECT_EQ(list.Count(), before) << "1 pixel wide: not stored";

    // 51 extensions in a cache of 50: the least recently used goes.
    list.Clear();
    // The lookup after e10 makes e0 newer than e1. When e50 arrives as the 51st entry, e1 is
    // therefore the oldest and is dropped, and the count stays at 50.
    for (int32_t i = 0; i < 51; ++i) {
        list.SaveToCache(icon.get(), TCachedIconType::citFullDraw, "f.e" + std::to_string(i), false);
        if (i == 10) { // keep e0 in use
            EXPECT_TRUE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "f.e0", false, got, false));
        }
    }
    EXPECT_EQ(list.Count(), 50);
    EXPECT_TRUE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "f.e0", false, got, false));
    EXPECT_FALSE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "f.e1", false, got, false));
    TRSBitmap copy;
    TRSBitmap* dest = &copy;
    // With the last argument true the picture is copied into the bitmap dest already points to, so
    // copy becomes 16 wide.
    ASSERT_TRUE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "f.e2", false, dest, true));
    EXPECT_EQ(copy.Width(), 16);

    // Another shadow radius: the next lookup empties the cache.
    owner.radius = 5;
    EXPECT_FALSE(list.RetrieveFromCache(TCachedIconType::citFullDraw, "f.e0", false, got, false));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Caches, WhatTheDiskCacheTakes) {
    TRSMDiskCache c;
    struct Case {
        const char* name;
        int32_t w, h;
        bool ok;
    };
    // Pixel count alone does not decide: 799x2000 is refused with 1,598,000 pixels, while 800x801
    // passes with 640,800. A negative size does not rule out a tif, and bmp is refused at either
    // size tried, in upper or lower case.
    const Case cases[] = {
        {"a.jpg", 800, 800, false},   {"a.jpg", 800, 801, true}, {"a.jpg", 799, 2000, false},
        {"a.bmp", 4000, 4000, false}, {"A.BMP", -1, -1, false},  {"a.tif", -1, -1, true},
        {"", 4000, 4000, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.CanCache(k.name, k.w, k.h), k.ok) << k.name << " " << k.w << "x" << k.h;
    c.ExcludedTypes = "";
    EXPECT_TRUE(c.CanCache("a.bmp", 900, 900));
}

TEST_F(Caches, CacheFileNamesAreSha1OfTheUtf16Key) {
    std::string py;
    ASSERT_TRUE(FoundPython("hashlib", py));
    TRSImageInfo info(nullptr);
    // The accented letter and the euro sign take two and three bytes in UTF-8 but one 16-bit unit
    // each in UTF-16, so hashing the raw bytes would give another name.
    info.Filename = "/pics/caf\xc3\xa9 \xe2\x82\xac.jpg";
    // Quarters and halves are exact in binary, so the dates appear in the key without rounding
    // digits. The file size below exceeds 32 bits and would show a truncation.
    info.CreateDate = 45000.25;
    info.EditDate = 45001.5;
    info.FileSize = 1234567890123;
    const std::string key = TRSMDiskCache::CacheKey(info, 6, 1, 120, 90, 3);
    EXPECT_EQ(key, info.Filename + "~45000.25~45001.5~1234567890123~6~1~120~90~3");
    std::string out;
    ASSERT_EQ(RunToolCapture({py, "-c",
                              "import sys, hashlib\n"
                              "print('~rs' + hashlib.sha1(sys.argv[1].encode('utf-16-le')).hexdigest())",
                              key},
                             out),
              0);
    // Python's print ends its output with a newline, hence the one added here.
    EXPECT_EQ(TRSMDiskCache::CacheFileName(key) + "\n", out);
}

TEST_F(Caches, PrivateFolderQuickWritesReadBackAndCleanUp) {
    std::string identify;
    ASSERT_TRUE(FoundTool("identify", identify));
    TempDir home;
    // Must be set before the cache is asked for its folder, or the test would work in the user's
    // real cache.
    ScopedEnv xdg("XDG_CACHE_HOME", home.Path().c_str());
    TRSMDiskCache c;
    const std::string folder = c.GetCacheFolder(true);
    EXPECT_EQ(folder, home.Folder() + "RastrumPainter/thumbs/");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // 200 writes queued as fast as they come; each finishes on the worker.
    std::atomic<int> written{0}, failed{0};
    // Called on the worker, hence the atomic counters. They are captured by reference and
    // destroyed before c, so no write may be pending when the test ends.
    c.OnWritten = [&](const std::string&, bool ok) { (ok ? written : failed)++; };
    auto thumb = Picture(40, 30, 128);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 200; ++i) {
        names.push_back(TRSMDiskCache::CacheFileName("thumb " + std::to_string(i)));
        // The one bitmap is altered while earlier writes may still be queued, so the loop relies
        // on SaveCachedImage being done with it on return.
        thumb->SetPixels(i % 40, 0, TRGB{static_cast<uint8_t>(i), 0, 0});
        c.SaveCachedImage(thumb.get(), names.back());
    }
    // Counters and files are complete only after this wait.
    c.WaitForPending();
    EXPECT_EQ(written.load(), 200);
    EXPECT_EQ(failed.load(), 0);
    std::vector<std::string> args{identify, "-format", "%m %w %h\n"};
    for (const std::string& n : names)
        args.push_back(folder + n);
    std::string out;
    ASSERT_EQ(RunToolCapture(args, out), 0);
    size_t lines = 0;
    // Each match is 11 characters long, newline included. The cached names have no extension, so
    // identify reports JPEG from the content.
    for (size_t p = 0; (p = out.find("JPEG 40 30\n", p)) != std::string::npos; p += 11)
        ++lines;
    EXPECT_EQ(lines, 200u);
    int32_t count = 0;
    int64_t size = 0;
    std::string path;
    c.CacheInfo(path, count, size);
    EXPECT_EQ(count, 200) << "no temporary file is left";
    EXPECT_GT(size, 200 * 100);

    std::unique_ptr<TRSBitmap> back = c.LoadCachedImage(names[7]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 40);
    EXPECT_EQ(c.LoadCachedImage("~rsmissing"), nullptr);

    // Age every file by two days but one, which a hit just kept fresh.
    const struct timespec old[2] = {{::time(nullptr) - 2 * 86400, 0}, {0, UTIME_OMIT}};
    for (size_t i = 0; i < names.size(); ++i)
        if (i != 7)
            ::utimensat(AT_FDCWD, (folder + names[i]).c_str(), old, 0);
    WriteAll(folder + "notes.txt", std::string("kept"));
    // 200 thumbnails less the fresh names[7]; notes.txt is neither counted nor deleted.
    EXPECT_EQ(c.CleanUp(1, true), 199);
    EXPECT_TRUE(std::filesystem::exists(folder + names[7]));
    EXPECT_TRUE(std::filesystem::exists(folder)) << "a file of another kind keeps the folder";
    std::filesystem::remove(folder + "notes.txt");
    EXPECT_EQ(c.CleanUp(0, true), 1) << "MaxDays 0: everything used before now";
    EXPECT_FALSE(std::filesystem::exists(folder));

    // A folder given by name is used as it is.
    TempDir own;
    c.SetFolder(own.Path());
    // Nothing is appended to a given folder, unlike the RastrumPainter/thumbs/ added below
    // XDG_CACHE_HOME.
    EXPECT_EQ(c.GetCacheFolder(false), own.Folder());
}

} // namespace rs::test::caches_test
