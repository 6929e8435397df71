// Shortcut files of another system read by our own reader: every field of a full shortcut,
// 8-bit and UTF-16 strings, a share as target, damaged files (every cut of a good one,
// counts and offsets past the end) refused, and ResolveShellLink turning a shortcut into the
// target on this system, or leaving it as it was.
#include "rsshelllink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "byte_fields.h"
#include "fuzz_seeds.h"
#include "rsdefs.h"
#include "rsdirlist.h"
#include "temp_dir.h"

namespace rs::test::rsshelllink_test {

enum : uint32_t {
    kIDList = 1,
    kInfo = 2,
    kName = 4,
    kRel = 8,
    kDir = 16,
    kArgs = 32,
    kIcon = 64,
    kUni = 128
};

Bytes Header(uint32_t Flags, int32_t Icon, uint32_t Show, uint16_t Hot) {
    Bytes b;
    Put32(b, 0x4C);
    const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    b.insert(b.end(), clsid, clsid + 16);
    Put32(b, Flags);
    Put32(b, 0x20);
    b.resize(b.size() + 24); // three file times
    Put32(b, 1234);
    Put32(b, static_cast<uint32_t>(Icon));
    Put32(b, Show);
    Put16(b, Hot);
    b.resize(0x4C);
    return b;
}

// A counted string: 16-bit count, then the characters (ASCII here; UTF-16 when Uni).
void Counted(Bytes& B, const std::string& S, bool Uni) {
    Put16(B, static_cast<uint32_t>(S.size()));
    for (char c : S) {
        B.push_back(static_cast<uint8_t>(c));
        if (Uni)
            B.push_back(0);
    }
}

// A location block with a local path and a common suffix (8-bit strings).
Bytes LocalInfo(const std::string& Base, const std::string& Suffix) {
    Bytes body;
    const uint32_t hs = 0x1C;
    const uint32_t vol = hs;
    Put32(body, 17);
    Put32(body, 3);
    Put32(body, 0x1234);
    Put32(body, 16);
    body.push_back(0);
    const uint32_t base = hs + static_cast<uint32_t>(body.size());
    body.insert(body.end(), Base.begin(), Base.end());
    body.push_back(0);
    const uint32_t suffix = hs + static_cast<uint32_t>(body.size());
    body.insert(body.end(), Suffix.begin(), Suffix.end());
    body.push_back(0);
    Bytes b;
    Put32(b, hs + static_cast<uint32_t>(body.size()));
    Put32(b, hs);
    Put32(b, 1);
    Put32(b, vol);
    Put32(b, base);
    Put32(b, 0);
    Put32(b, suffix);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Every part: an item list, a location, the five strings in UTF-16.
Bytes FullShortcut() {
    Bytes b = Header(kIDList | kInfo | kName | kRel | kDir | kArgs | kIcon | kUni, 3, 7, 0x0641);
    Put16(b, 4);
    Put32(b, 0x00000002);
    const Bytes info = LocalInfo("C:\\Pictures\\", "scan.tif");
    b.insert(b.end(), info.begin(), info.end());
    for (const char* s :
         {"Scanned pages", "..\\Pictures\\scan.tif", "C:\\Pictures", "--page 2", "C:\\icons.dll"})
        Counted(b, s, true);
    return b;
}

TEST(ShellLink, EveryFieldOfAFullShortcut) {
    const Bytes b = FullShortcut();
    WriteFuzzSeed("shelllink", "full.lnk", b);
    TShellLinkInfo i;
    ASSERT_TRUE(ParseShellLink(b.data(), b.size(), i));
    EXPECT_EQ(i.PathName, "C:\\Pictures\\scan.tif");
    EXPECT_EQ(i.Description, "Scanned pages");
    EXPECT_EQ(i.RelativePath, "..\\Pictures\\scan.tif");
    EXPECT_EQ(i.WorkingDirectory, "C:\\Pictures");
    EXPECT_EQ(i.Arguments, "--page 2");
    EXPECT_EQ(i.IconLocation, "C:\\icons.dll");
    EXPECT_EQ(i.IconIndex, 3);
    EXPECT_EQ(i.ShowCmd, 7);
    EXPECT_EQ(i.HotKey, 0x0641);

    // 8-bit strings are read in the 8-bit code page of that system.
    Bytes a = Header(kName, 0, 1, 0);
    Counted(a, std::string("M\xFC") + "ller", false);
    ASSERT_TRUE(ParseShellLink(a.data(), a.size(), i));
    EXPECT_EQ(i.Description, "M\xC3\xBCller");
}

TEST(ShellLink, DamagedShortcutsAreRefusedWithoutReadingPastThem) {
    const Bytes good = FullShortcut();
    TShellLinkInfo i;
    // Every cut of a good file before its last string ends is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(ParseShellLink(cut.data(), cut.size(), i)) << n;
        EXPECT_TRUE(i.PathName.empty());
    }
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const size_t info = 0x4C + 2 + 4;
    const Case cases[] = {
        {"header size", 0, 0x4D},
        {"class identifier", 4, 0},
        {"item list longer than the file", 0x4C, 0xFFFF},
        {"location block longer than the file", info, 0x7FFFFFFF},
        {"location header past its block", info + 4, 0x1000},
        {"local path offset past the block", info + 16, 0x10000},
        {"suffix offset inside the header", info + 24, 4},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        if (c.at == 0x4C)
            b[c.at] = 0xFF, b[c.at + 1] = 0xFF;
        else
            b = Patched32(b, c.at, c.value);
        EXPECT_FALSE(ParseShellLink(b.data(), b.size(), i)) << c.what;
    }
    // A local path without its terminating zero inside the block.
    Bytes b = Header(kInfo, 0, 1, 0);
    Bytes li = LocalInfo("C:\\a", "");
    li.resize(li.size() - 2);
    li = Patched32(li, 0, static_cast<uint32_t>(li.size()));
    b.insert(b.end(), li.begin(), li.end());
    EXPECT_FALSE(ParseShellLink(b.data(), b.size(), i));
    // A string count past the end.
    Bytes s = Header(kName | kUni, 0, 1, 0);
    Put16(s, 0x8000);
    EXPECT_FALSE(ParseShellLink(s.data(), s.size(), i));
}

TEST(ShellLink, ResolvingGivesTheTargetOnThisSystemOrTheNameUnchanged) {
    TempDir dir;
    const std::string d = dir.Folder();
    std::filesystem::create_directory(d + "Pictures");
    std::ofstream(d + "Pictures/scan.tif") << "x";
    std::filesystem::create_directory(d + "links");
    auto write = [&](const std::string& Name, const Bytes& B) {
        std::ofstream(d + Name, std::ios::binary)
            .write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
        return d + Name;
    };
    // Relative path first, taken from the shortcut's folder, in either case of ".lnk".
    const std::string lower = write("links/shortcut.lnk", FullShortcut());
    const std::string upper = write("links/Shortcut.LNK", FullShortcut());
    EXPECT_EQ(ResolveShellLink(lower), d + "Pictures/scan.tif");
    EXPECT_EQ(ResolveShellLink(upper), d + "Pictures/scan.tif");
    // Its own path when that is a path here.
    Bytes own = Header(kInfo, 0, 1, 0);
    const Bytes info = LocalInfo(d + "Pictures/", "scan.tif");
    own.insert(own.end(), info.begin(), info.end());
    EXPECT_EQ(ResolveShellLink(write("own.lnk", own)), d + "Pictures/scan.tif");
    // A target that is not here: broken, the name comes back.
    Bytes broken = Header(kInfo, 0, 1, 0);
    const Bytes far = LocalInfo("D:\\elsewhere\\", "gone.png");
    broken.insert(broken.end(), far.begin(), far.end());
    const std::string brokenName = write("broken.lnk", broken);
    EXPECT_EQ(ResolveShellLink(brokenName), brokenName);
    // No path at all (an item of no file system): empty.
    Bytes none = Header(kIDList | kName | kUni, 0, 1, 0);
    Put16(none, 2);
    Put16(none, 0);
    Counted(none, "Control panel", true);
    EXPECT_EQ(ResolveShellLink(write("nopath.lnk", none)), "");
    // Not a shortcut, or no ".lnk": unchanged.
    EXPECT_EQ(ResolveShellLink(write("fake.lnk", Bytes{'x', 'y'})), d + "fake.lnk");
    EXPECT_EQ(ResolveShellLink(d + "Pictures/scan.tif"), d + "Pictures/scan.tif");
    TShellLinkInfo i;
    EXPECT_THROW(GetShellLinkInfo(d + "fake.lnk", i), ERSException);
    GetShellLinkInfo(lower, i);
    EXPECT_EQ(i.Arguments, "--page 2");
}

} // namespace rs::test::rsshelllink_test
