// Codec plug-in libraries: a real shared object (tests/io/plugin/testcodec.cpp, built with
// the tests) is loaded from a private plug-in folder and driven through the registry, the
// detection and the I/O component: registration codes, the loading rules (absolute path in
// the plug-in folder, version gate, format count), pixels and parameters both ways, the
// buffer-size check, failures of the library and of the stream, nesting, the per-format
// lock, and the callbacks on their own.
#include "rsxplugins.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "rastrumio.h"
#include "registry_scope.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxplugins_p.h"
#include "scoped_env.h"
#include "temp_dir.h"

#ifndef RS_TESTCODEC_PATH
#error "RS_TESTCODEC_PATH names the test plug-in library"
#endif

namespace rs {
namespace plugins_test {

using namespace rs::test;
using enum TRSPixelFormat;
using TBytes = std::vector<uint8_t>;

// --- The test format ---------------------------------------------------------------------

void PutLE32(TBytes& D, int32_t V) {
    // The low byte goes first. The value is made unsigned before the shift, so negative numbers
    // work too: a height of -2 becomes FE FF FF FF, which the library reads back as -2.
    for (int i = 0; i < 4; ++i)
        D.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
}

// An RSXT file: header, comment, rows as given (the library's layout).
TBytes RSXT(int32_t W, int32_t H, int32_t Pf, const TBytes& Rows, const std::string& Comment = "") {
    // The header takes 16 bytes (4 + 4 + 4 + 1 + 1 + 2), so without a comment the rows start at
    // offset 16. The arguments are not checked against one another, which lets tests build broken
    // files, such as one with pixel format 9 or with 10 bytes where 18 are due.
    TBytes d{'R', 'S', 'X', 'T'};
    PutLE32(d, W);
    PutLE32(d, H);
    d.push_back(static_cast<uint8_t>(Pf));
    d.push_back(0);
    // The length field has 16 bits but the comment is appended whole, so Comment must stay below
    // 65536 bytes. With a longer one the library would take the rest of the text for rows.
    d.push_back(static_cast<uint8_t>(Comment.size()));
    d.push_back(static_cast<uint8_t>(Comment.size() >> 8));
    d.insert(d.end(), Comment.begin(), Comment.end());
    d.insert(d.end(), Rows.begin(), Rows.end());
    return d;
}

// 3 x 2 RGB rows in the library's order (R, G, B).
const TBytes kRGBRows{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180};

// Asks the copy of the library that is already loaded for its counter. RTLD_NOLOAD gives a handle
// just when Path is in the process, so the call cannot bring in a fresh copy with a zero counter.
// The answer is -1 when the library is not loaded or lacks the function, which no caller here
// takes for a good result.
int32_t MaxConcurrency(const std::string& Path, bool Reset) {
    void* h = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return -1;
    auto f = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(h, "testcodec_max_concurrency"));
    const int32_t r = f ? f(Reset ? 1 : 0) : -1;
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without this close the library
    // would stay mapped after UnloadCodecPlugins.
    dlclose(h);
    return r;
}

// Tells whether Path is mapped in this process without loading it. The probe gives back the
// reference it took; otherwise one check would keep the library loaded and make the later checks
// true.
bool IsLoaded(const std::string& Path) {
    void* h = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Gives a test its own plug-in folder and an empty loading log, and unloads what the test
// registered, since the plug-in list, the folder setting and the log are shared by the process.
// TearDown runs before the members are destroyed, so the libraries are closed while their folder
// still exists.
class Plugins : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallPixelFormatConversion();
        // The old folder has to be read before the next line replaces it; TearDown puts it back.
        fSavedFolder = PlugInFolder();
        SetPlugInFolder(fDir.Path());
        // Tests search the log for message parts, so text left by an earlier test could satisfy
        // them.
        GetGlobalSettings()->SetDLLLoadingLog("");
    }
    void TearDown() override {
        // Unloading also makes the codes start again at 4097, which the tests expect of their
        // first library.
        UnloadCodecPlugins();
        SetPlugInFolder(fSavedFolder);
    }
    // The test library copied into the plug-in folder under Name, with the side file that
    // declares its version; its path.
    std::string Install(const std::string& Name, const std::string& Folder = "",
                        const std::string& Version = "6.0.1.0") {
        // An empty Folder stands for the test's own folder. Tests that need an untrusted or
        // foreign place pass another one.
        const std::string path = (Folder.empty() ? fDir.Path() : Folder) + "/" + Name;
        // Never over an existing file: it may be loaded (its pages are mapped).
        if (!std::filesystem::exists(path))
            std::filesystem::copy_file(RS_TESTCODEC_PATH, path);
        // A side file that exists is kept, so a second Install of the same name in the same folder
        // does not change the declared version, whatever Version says.
        if (!std::filesystem::exists(path + ".version"))
            WriteAll(path + ".version", Version + "\n");
        return path;
    }
    // May be called repeatedly in one test, because Install leaves existing files alone. The
    // result is that of AddCodecPlugin: the last code registered, 0 when the file name is loaded
    // already, or -1 when the library is refused.
    int32_t AddTestCodec() { return AddCodecPlugin(Install("testcodec.so")); }

    // Reads Data through the registry's reader of FileType.
    bool Read(const TBytes& Data, TRSBitmap& B, TIOParams& P, int32_t FileType = RSX_FIRST_FILETYPE,
              bool Preview = false) {
        // ReadPluginStream returns nothing; a failure shows in the flag behind prog.Aborting,
        // which this helper turns into its result. An exception passes through, and then the flag
        // is lost, so the tests that need both call ReadPluginStream themselves.
        TBytesStream s(Data);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        // The file type in the parameters picks the plug-in, so P is changed here even when the
        // read fails.
        P.SetFileType(FileType);
        ReadPluginStream(s, B, P, prog, Preview);
        return !aborting;
    }
    // The counterpart of Read, fixed to the first plug-in code. The caller keeps the stream and
    // can look at what was written, also after a failure.
    bool Write(TStream& S, TRSBitmap& B, TIOParams& P) {
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        P.SetFileType(RSX_FIRST_FILETYPE);
        WritePluginStream(S, B, P, prog);
        return !aborting;
    }
    std::string Log() const { return GetGlobalSettings()->DLLLoadingLog(); }

    TRegistryScope fRegistry;
    TempDir fDir{GetProgramFolder()}; // in a folder chain nobody else may write
    std::string fSavedFolder;
};

// --- Registration ----------------------------------------------------------------------------

TEST_F(Plugins, FirstFormatRegistersAt4097WithTheLibrarysNameAndExtensions) {
    const std::string path = Install("testcodec.so");
    // The result is the last code registered. With the default of one format it is the first code
    // as well.
    ASSERT_EQ(AddCodecPlugin(path), 4097) << Log();
    const TRSFileFormatInfo* info = FileFormatInfoByType(4097);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FullName, "Test Codec 0");
    EXPECT_EQ(info->Extensions, "RSXT;RSXE");
    EXPECT_FALSE(info->InternalFormat);
    EXPECT_EQ(info->ReadFunction, &ReadPluginStream);
    EXPECT_EQ(info->WriteFunction, &WritePluginStream);
    EXPECT_EQ(info->TryFunction, &TryPluginStream);
    // The lookup takes a leading dot and ignores case: ".rsxt" finds the entry listed as "RSXT".
    EXPECT_EQ(FileFormatInfoByExtension(".rsxt"), info);

    const TRSIOPlugin* rec = FindCodecPlugin(4097);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->pluginFormat, 0);
    EXPECT_EQ(rec->Capability, 0x11);
    EXPECT_NE(rec->PluginsCS, nullptr); // no 0x100: one thread at a time
    EXPECT_TRUE(rec->use_cdecl);        // the library exports RSX_UseCDECL
    EXPECT_EQ(rec->DLLFileName, path);
    EXPECT_TRUE(IsCodecPluginLoaded("/elsewhere/testcodec.so"));
    EXPECT_FALSE(IsCodecPluginLoaded("/elsewhere/TestCodec.so")); // case counts
}

TEST_F(Plugins, TheSameFileNameIsLoadedOnceFromAnyFolder) {
    const std::string path = Install("testcodec.so");
    ASSERT_EQ(AddCodecPlugin(path), 4097);
    // 0 means "loaded already" and differs from the -1 of a refused library.
    EXPECT_EQ(AddCodecPlugin(path), 0);
    TempDir other;
    // The other folder is not the plug-in folder, which alone would give -1. The 0 shows that the
    // name is compared before the folder is checked.
    EXPECT_EQ(AddCodecPlugin(Install("testcodec.so", other.Path())), 0); // the name part decides
    EXPECT_EQ(CodecPluginCount(), 1);
}

TEST_F(Plugins, EachFormatOfALibraryGetsTheNextCode) {
    {
        // The library reads the count when it is initialised, so the variable is confined to this
        // block and b.so reports its default of one format.
        ScopedEnv formats("RS_TESTCODEC_FORMATS", "3");
        // Three formats take 4097, 4098 and 4099, and the last of them is returned.
        EXPECT_EQ(AddCodecPlugin(Install("a.so")), 4099);
    }
    // A different file name is needed here, as a second "a.so" would count as loaded already.
    EXPECT_EQ(AddCodecPlugin(Install("b.so")), 4100);
    for (int32_t code = 4097; code <= 4100; ++code) {
        const TRSIOPlugin* rec = FindCodecPlugin(code);
        ASSERT_NE(rec, nullptr) << code;
        // pluginFormat counts within one library, while the code counts across them: 4098 is
        // format 1 of a.so, and 4100 is format 0 of b.so.
        EXPECT_EQ(rec->pluginFormat, code == 4100 ? 0 : code - 4097);
        EXPECT_EQ(FileFormatInfoByType(code)->FullName, "Test Codec " + std::to_string(rec->pluginFormat));
    }
    EXPECT_EQ(FileFormatInfoByType(4098)->Extensions, "RSX1");

    UnloadCodecPlugins();
    EXPECT_EQ(CodecPluginCount(), 0);
    for (int32_t code = 4097; code <= 4100; ++code) {
        EXPECT_EQ(FileFormatInfoByType(code), nullptr);
        EXPECT_EQ(FindCodecPlugin(code), nullptr);
    }
    EXPECT_FALSE(IsLoaded(fDir.File("a.so")));          // every opening closed again
    EXPECT_EQ(AddCodecPlugin(fDir.File("a.so")), 4097); // codes start again after an unload
}

TEST_F(Plugins, ALibraryWithoutFormatsRegistersNothing) {
    // A count below 1 would make the registration loop run for ever.
    for (const char* count : {"0", "-3"}) {
        ScopedEnv formats("RS_TESTCODEC_FORMATS", count);
        // The second round uses the same file name, so it gets -1 again, and not 0, just because
        // the first refusal left no entry behind.
        EXPECT_EQ(AddTestCodec(), -1) << count;
        EXPECT_EQ(CodecPluginCount(), 0);
        EXPECT_EQ(FileFormatInfoByType(4097), nullptr);
        EXPECT_FALSE(IsLoaded(fDir.File("testcodec.so")));
    }
}

TEST_F(Plugins, FormatCodesStopBelowTheExternalLibrarysRange) {
    ScopedEnv formats("RS_TESTCODEC_FORMATS", "5000");
    // The codes 4097 to 8192 are 4096 places. Of the 5000 formats offered the first 4096 are
    // registered, and the last code given is returned; running out is logged but does not undo the
    // others.
    EXPECT_EQ(AddTestCodec(), 8192);
    EXPECT_EQ(CodecPluginCount(), 4096);
    EXPECT_EQ(FileFormatInfoByType(8193), nullptr);
    EXPECT_NE(Log().find("no code left"), std::string::npos);
}

TEST_F(Plugins, TheVersionGateRefusesOtherVersionsBeforeCallingTheLibrary) {
    struct {
        const char* Version;
        const char* Logged;
    } cases[] = {{"6.0.1.1", "Codec plug-in DLL Version: 6.0.1.1"},
                 {"none", "Codec plug-in DLL Version: \r\n"},
                 {"", "Codec plug-in DLL Version: \r\n"}};
    for (const auto& c : cases) {
        // Without this the messages of the round before would satisfy the searches below.
        GetGlobalSettings()->SetDLLLoadingLog("");
        ScopedEnv version("RS_TESTCODEC_VERSION", c.Version);
        // A library that reports a count would register formats if it got that far.
        ScopedEnv formats("RS_TESTCODEC_FORMATS", "2");
        EXPECT_EQ(AddTestCodec(), -1) << c.Version;
        EXPECT_EQ(CodecPluginCount(), 0);
        EXPECT_NE(Log().find("Codec plug-in Version MISMATCH"), std::string::npos) << Log();
        EXPECT_NE(Log().find("Codec plug-in Expected Version: 6.0.1.0"), std::string::npos);
        EXPECT_NE(Log().find(c.Logged), std::string::npos) << Log();
        EXPECT_FALSE(IsLoaded(fDir.File("testcodec.so")));
    }
    ScopedEnv version("RS_TESTCODEC_VERSION", "6.0.1.0");
    // The very file that was refused three times now loads, so a refusal leaves no mark on its
    // name.
    EXPECT_EQ(AddTestCodec(), 4097);
}

// Libraries that another user could have changed, or whose declared version is not ours, are
// never opened: their start-up code (which creates a marker file) does not run. A library
// owned by another user can only be made by the superuser (as CI runs): run by anyone else,
// the test says in its output that it checked the other cases only.
TEST_F(Plugins, UntrustedOrOtherVersionLibrariesNeverRun) {
    // The marker lies in the test's own folder, outside the folders of the cases, so one path
    // serves for them all and outlives each case's folder.
    const std::string marker = fDir.File("started");
    ScopedEnv markerEnv("RS_TESTCODEC_MARKER", marker.c_str());
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* What;
        // Make is given a fresh folder, puts the library there, spoils one thing and returns the
        // path. Spoiling a single thing matters: the logged text then shows which rule refused the
        // library.
        std::function<std::string(const std::string& Folder)> Make; // the library's path
        const char* Logged;
    };
    const std::vector<Case> cases = {
        {"a folder everyone may write",
         [&](const std::string& F) {
             ::chmod(F.c_str(), 0777);
             return Install("testcodec.so", F);
         },
         "folder owned or writable by another user"},
        {"a file everyone may write",
         [&](const std::string& F) {
             const std::string p = Install("testcodec.so", F);
             ::chmod(p.c_str(), 0666);
             return p;
         },
         "file owned or writable by another user"},
        {"a file of another version",
         [&](const std::string& F) { return Install("testcodec.so", F, "6.0.1.1"); },
         "Codec plug-in File Version: 6.0.1.1"},
        {"a file that declares no version",
         [&](const std::string& F) {
             const std::string p = Install("testcodec.so", F);
             // Install has just written the side file, so it must be removed afterwards to get a
             // library without a declared version.
             std::filesystem::remove(p + ".version");
             return p;
         },
         "Codec plug-in File Version: \r\n"},
    };
    std::vector<Case> all = cases;
    if (root)
        all.push_back({"a file owned by another user",
                       [&](const std::string& F) {
                           const std::string p = Install("testcodec.so", F);
                           // The new owner only has to differ from the running user, which is 0 in
                           // this branch. If chown failed, the library would be trusted and the
                           // case would test nothing.
                           EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                           return p;
                       },
                       "file owned or writable by another user"});
    else
        std::printf("[ NOTE ] not root: a library owned by another user cannot be made here; "
                    "the other untrusted cases ran\n");
    for (const Case& c : all) {
        SCOPED_TRACE(c.What);
        // A new folder for each case, since Install does not replace existing files and the
        // permissions set by one case would carry over to the next.
        TempDir folder;
        // The case's folder has to be the plug-in folder; otherwise the library would be refused
        // for its place, before the rule under test is reached.
        SetPlugInFolder(folder.Path());
        GetGlobalSettings()->SetDLLLoadingLog("");
        const std::string path = c.Make(folder.Path());
        EXPECT_EQ(AddCodecPlugin(path), -1);
        EXPECT_EQ(CodecPluginCount(), 0);
        // The constructor in the library creates this file as soon as dlopen runs, so its absence
        // shows that the library was not opened at all. IsLoaded could not tell, as it would also
        // be false after an open and a close.
        EXPECT_FALSE(std::filesystem::exists(marker));
        EXPECT_FALSE(IsLoaded(path));
        EXPECT_NE(Log().find(c.Logged), std::string::npos) << Log();
        ::chmod(folder.Path().c_str(), 0700);
    }
    // The same library, trusted and of our version, runs its start-up code when it loads.
    SetPlugInFolder(fDir.Path());
    // The cross-check for the cases above: the marker does appear when the library is opened, so
    // its absence there means something.
    EXPECT_EQ(AddTestCodec(), 4097);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(Plugins, OnlyAbsolutePathsInThePlugInFolderAreLoaded) {
    const std::string inFolder = Install("testcodec.so");
    TempDir other;
    // The same file under the same name, but in a folder that is not the plug-in folder. It is
    // also what the link made below leads to.
    const std::string outside = Install("testcodec.so", other.Path());
    std::filesystem::create_directory(fDir.File("sub"));
    std::filesystem::create_directory_symlink(other.Path(), fDir.File("link"));
    // Each name is paired with the reason that must be logged. Links count by where they lead:
    // "link/.." is the parent of the linked folder and is refused, whereas "sub/.." at the end of
    // the test is the plug-in folder itself and is accepted.
    struct {
        std::string Name;
        const char* Reason;
    } refused[] = {
        {"testcodec.so", "not an absolute path"},
        {"./testcodec.so", "not an absolute path"},
        {"sub/../testcodec.so", "not an absolute path"},
        {outside, "not in the plug-in folder"},
        {RS_TESTCODEC_PATH, "not in the plug-in folder"}, // the build folder
        {fDir.File("sub/") + "testcodec.so", "not in the plug-in folder"},
        {fDir.File("link/") + "testcodec.so", "not in the plug-in folder"}, // a linked folder
        {fDir.File("link/") + "../testcodec.so", "not in the plug-in folder"},
        {fDir.File("missing/") + "testcodec.so", "folder not found"},
        {fDir.Folder(), "not a file name"},
    };
    for (const auto& r : refused) {
        GetGlobalSettings()->SetDLLLoadingLog("");
        EXPECT_EQ(AddCodecPlugin(r.Name), -1) << r.Name;
        EXPECT_NE(Log().find(r.Reason), std::string::npos) << r.Name << ": " << Log();
        EXPECT_EQ(CodecPluginCount(), 0);
    }
    // A path that leads back into the folder is the folder's file.
    EXPECT_EQ(AddCodecPlugin(fDir.File("sub/") + "../testcodec.so"), 4097);
    // The library that was loaded is the one in the plug-in folder; its namesake was not opened by
    // any of the attempts.
    EXPECT_FALSE(IsLoaded(outside));

    // Without a plug-in folder only the program's folder is left.
    UnloadCodecPlugins();
    SetPlugInFolder("");
    // The unload above is needed for this result: with testcodec.so still registered the answer
    // would be 0, not -1.
    EXPECT_EQ(AddCodecPlugin(inFolder), -1);
}

TEST_F(Plugins, FilesThatAreNoPlugInsAreRefused) {
    // An empty file and a text file do not load; neither does a shared object without the
    // RSX_ exports (it fails the version gate first).
    WriteAll(fDir.File("empty.so"), std::string());
    WriteAll(fDir.File("text.so"), std::string("not a library"));
    EXPECT_EQ(AddCodecPlugin(fDir.File("empty.so")), -1);
    EXPECT_EQ(AddCodecPlugin(fDir.File("text.so")), -1);
    EXPECT_EQ(AddCodecPlugin(fDir.File("absent.so")), -1);
    // Two usual places of zlib on Linux. Where neither exists this part is skipped without a
    // message.
    for (const char* lib : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (std::filesystem::exists(lib)) {
            std::filesystem::copy_file(lib, fDir.File("libz.so"));
            EXPECT_EQ(AddCodecPlugin(fDir.File("libz.so")), -1);
            // Both paths may exist, and a second copy_file to the same target would throw.
            break;
        }
    EXPECT_EQ(CodecPluginCount(), 0);
}

TEST_F(Plugins, TheRetiredLibraryNameRaises) {
    // None of these files needs to exist, as the name alone raises. Case and ending do not matter
    // here, unlike in the check for a loaded library, where case counts.
    for (const char* name : {"/x/brenmar.dll", "/x/BRENMAR.DLL", "/x/brenmar.so", "/x/Brenmar.so.6"}) {
        try {
            AddCodecPlugin(name);
            // Reached when nothing was thrown. It records the failure and lets the loop go on to
            // the other names.
            ADD_FAILURE() << name;
        } catch (const ERSException& e) {
            EXPECT_EQ(e.Message(), "brenmar.dll is no longer supported. Use veroz32.dll instead!");
        }
    }
}

TEST_F(Plugins, AWriteOnlyFormatHasNoReaderAndNoContentTest) {
    // The default 0x11 gives a format both ways; with 0x10 just the writer is registered.
    ScopedEnv caps("RS_TESTCODEC_CAPS", "0x10");
    ASSERT_EQ(AddTestCodec(), 4097);
    const TRSFileFormatInfo* info = FileFormatInfoByType(4097);
    EXPECT_EQ(info->ReadFunction, nullptr);
    EXPECT_EQ(info->TryFunction, nullptr);
    EXPECT_EQ(info->WriteFunction, &WritePluginStream);
    // A file that the library would recognise if it were asked, so the 0 below shows that
    // detection passes over a format without a reader.
    TBytesStream s(RSXT(3, 2, 5, kRGBRows));
    EXPECT_EQ(DetectStreamFormat(s), 0);
}

TEST_F(Plugins, TheStopOfTheBitmapUnitUnloadsThePlugIns) {
    ASSERT_EQ(AddTestCodec(), 4097);
    StopBitmapsUnit();
    EXPECT_EQ(CodecPluginCount(), 0);
    EXPECT_FALSE(IsLoaded(fDir.File("testcodec.so")));
    // The unit is started again for the tests that follow. Starting it does not bring the plug-in
    // back.
    StartBitmapsUnit();
    EXPECT_EQ(FileFormatInfoByType(4097), nullptr);
}

TEST_F(Plugins, TheLegacyImageMagickLibraryIsTakenFromThePlugInFolderOnly) {
    auto* settings = GetGlobalSettings();
    // The set of active plug-ins is a global setting that TearDown does not restore, so the test
    // saves it here and puts it back at its end.
    const TRSPlugIns saved = settings->ActivePlugIns();
    TRSPlugIns without = saved;
    // Taken out first, so that finding it in the set later must be the work of the registration.
    without.Exclude(TRSPlugIn::rspiImageMagick);
    settings->SetActivePlugIns(without);
    EXPECT_FALSE(RegisterLegacyImageMagickPlugin()); // no file
    Install("imagemagick.so");
    {
        // The file is now in place but reports another version: the call fails and must leave the
        // set as it was. The same file is accepted after this block.
        ScopedEnv version("RS_TESTCODEC_VERSION", "5.0.0.0");
        EXPECT_FALSE(RegisterLegacyImageMagickPlugin());
        EXPECT_FALSE(settings->ActivePlugIns().Contains(TRSPlugIn::rspiImageMagick));
    }
    EXPECT_TRUE(RegisterLegacyImageMagickPlugin());
    EXPECT_TRUE(settings->ActivePlugIns().Contains(TRSPlugIn::rspiImageMagick));
    EXPECT_EQ(FindCodecPlugin(4097)->DLLFileName, fDir.File("imagemagick.so"));
    settings->SetActivePlugIns(saved);
}

// --- Detection -------------------------------------------------------------------------------

TEST_F(Plugins, ContentDetectionFindsThePlugInFormatAndKeepsThePosition) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // Three foreign bytes put the file at offset 3, so detection has to work from the current
    // position, not from the start of the stream, and has to return there.
    TBytes data{1, 2, 3};
    const TBytes file = RSXT(3, 2, 5, kRGBRows);
    data.insert(data.end(), file.begin(), file.end());
    TBytesStream s(data);
    s.SetPosition(3);
    EXPECT_EQ(DetectStreamFormat(s), 4097);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_TRUE(TryPluginStream(s, 4097));
    EXPECT_EQ(s.Position(), 3);
    EXPECT_FALSE(TryPluginStream(s, 4098)); // no such plug-in
    s.SetPosition(0);
    // From offset 0 the library sees 1, 2, 3 and 'R', which is no magic. The position must come
    // back after a "no" as well.
    EXPECT_FALSE(TryPluginStream(s, 4097));
    EXPECT_EQ(s.Position(), 0);

    TBytesStream other(TBytes(40, 'x'));
    EXPECT_NE(DetectStreamFormat(other), 4097);

    // By file name: the content of an unknown extension, the extension of a plug-in type.
    WriteAll(fDir.File("a.bin"), file);
    WriteAll(fDir.File("b.rsxt"), file);
    EXPECT_EQ(DetectFileFormat(fDir.File("a.bin"), 0), 4097);
    EXPECT_EQ(DetectFileFormat(fDir.File("b.rsxt"), 1), 4097);
}

// --- Reading and writing ------------------------------------------------------------------------

TEST_F(Plugins, ReadingTurnsTheLibrarysRowsIntoABitmap) {
    ASSERT_EQ(AddTestCodec(), 4097);
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(Read(RSXT(3, 2, 5, kRGBRows, "caf\xC3\xA9"), b, p));
    ASSERT_EQ(b.PixelFormat(), rs24RGB);
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    // R, G, B in the library's buffer; b, g, r in ours; the first row on top.
    EXPECT_EQ(PixelAt(b, 0, 0), (TBytes{30, 20, 10}));
    // The last pixel: bytes 160, 170, 180 of the rows come back in reverse order.
    EXPECT_EQ(PixelAt(b, 2, 1), (TBytes{180, 170, 160}));
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(p.Height(), 2);
    EXPECT_EQ(p.OriginalWidth(), 3); // the library gives no original size
    EXPECT_EQ(p.BitsPerSample(), 8);
    EXPECT_EQ(p.SamplesPerPixel(), 3);
    EXPECT_EQ(p.TIFF_ImageDescription(), "caf\xC3\xA9"); // set by the library
}

TEST_F(Plugins, ThroughTheIOComponentAFileOfThePlugInFormatLoadsAndSaves) {
    ASSERT_EQ(AddTestCodec(), 4097);
    WriteAll(fDir.File("in.dat"), RSXT(3, 2, 5, kRGBRows, "from file"));
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromFile(fDir.File("in.dat"), 0)); // detected by content
    EXPECT_EQ(io.Params().FileType(), 4097);
    EXPECT_EQ(io.Params().TIFF_ImageDescription(), "from file");
    EXPECT_EQ(PixelAt(*io.RSBitmap(), 1, 0), (TBytes{60, 50, 40}));

    // Changed between loading and saving, so the text found in the output comes from the
    // parameters and not from the file that was read.
    io.Params().SetTIFF_ImageDescription("saved");
    io.SaveToFile(fDir.File("out.rsxt"), 0); // by extension
    // SaveToFile reports failure through Aborting, so that is checked before the file is looked
    // at.
    ASSERT_FALSE(io.Aborting());
    // The whole file is compared: 16 bytes of header, 5 of comment and 18 of rows in R, G, B
    // order, which shows that writing undoes the swap made on reading.
    EXPECT_EQ(ReadBytes(fDir.File("out.rsxt")), RSXT(3, 2, 5, kRGBRows, "saved"));
}

TEST_F(Plugins, PixelsRoundTripInEveryFormatOfTheInterface) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // A fixed seed, so that a failure can be repeated with the same pixels.
    std::mt19937 rng(7);
    for (TRSPixelFormat pf : {rs1g, rs8g, rs16g, rs24RGB, rs32f, rsCMYK, rs48RGB}) {
        // A width of 13 does not fill whole bytes at 1 bit per pixel: a row is (13 + 7) / 8 = 2
        // bytes with 3 bits to spare. At 24 bits it is 39 bytes, which is no multiple of 4, so
        // padding between rows would show.
        TRSBitmap src(13, 5, pf);
        FillRandom(src, rng);
        TBytesStream s;
        TIOParams wp;
        ASSERT_TRUE(Write(s, src, wp)) << FormatName(pf);
        TRSBitmap back;
        TIOParams rp;
        // Without this the reader may convert, as it does from 48 to 24 bits, and the formats
        // could not be compared.
        rp.SetNativePixelFormat(true);
        ASSERT_TRUE(Read(s.Bytes(), back, rp)) << FormatName(pf);
        ASSERT_EQ(back.PixelFormat(), pf);
        EXPECT_EQ(UsedRowBytes(back), UsedRowBytes(src)) << FormatName(pf);
        // The two values must multiply to the pixel size: 4 samples of 8 bits for CMYK, 3 of 16
        // for rs48RGB, 1 of 32 for rs32f.
        EXPECT_EQ(rp.BitsPerSample() * rp.SamplesPerPixel(), PixelFormatToBitsPerPixel(pf)) << FormatName(pf);
        EXPECT_EQ(rp.SamplesPerPixel(), pf == rsCMYK ? 4 : pf == rs24RGB || pf == rs48RGB ? 3 : 1);
    }
}

TEST_F(Plugins, WordsOf48BitPixelsAreBigEndianBothWays) {
    ASSERT_EQ(AddTestCodec(), 4097);
    TRSBitmap b(1, 1, rs48RGB);
    auto* w = static_cast<uint16_t*>(b.GetScanLine(0));
    w[0] = 0x1234, w[1] = 0x5678, w[2] = 0x9ABC; // r, g, b
    TBytesStream s;
    TIOParams wp;
    ASSERT_TRUE(Write(s, b, wp));
    const TBytes& out = s.Bytes();
    // No description was set, so the comment is empty and the pixel's 6 bytes follow the 16 bytes
    // of header.
    const TBytes pixel(out.begin() + 16, out.begin() + 22);
    EXPECT_EQ(pixel, (TBytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));

    // Read without the native format: the 48-bit rows are turned into 24 bits from the
    // right (high) bytes, as a native read converted afterwards is.
    const TBytes file(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(s.Size()));
    TRSBitmap native, converted;
    TIOParams np, cp;
    np.SetNativePixelFormat(true);
    ASSERT_TRUE(Read(file, native, np));
    ASSERT_TRUE(Read(file, converted, cp));
    EXPECT_EQ(converted.PixelFormat(), rs24RGB);
    native.SetPixelFormat(rs24RGB);
    EXPECT_EQ(UsedRowBytes(converted), UsedRowBytes(native));
    // The high bytes of 0x9ABC, 0x5678 and 0x1234, in b, g, r order.
    EXPECT_EQ(PixelAt(converted, 0, 0), (TBytes{0x9A, 0x56, 0x12}));
}

TEST_F(Plugins, FormatsOutsideTheInterfaceAreWrittenAs24BitWithoutTouchingTheImage) {
    ASSERT_EQ(AddTestCodec(), 4097);
    TRSBitmap pal(2, 1, rs8p);
    TRGB* palette = pal.GetPaletteBuffer();
    // Entries 3 and 7 are used, not 0 and 1, so that output made from the indices instead of the
    // colours would differ.
    palette[3] = TRGB{1, 2, 3};
    palette[7] = TRGB{4, 5, 6};
    auto* row = static_cast<uint8_t*>(pal.GetScanLine(0));
    row[0] = 3, row[1] = 7;
    TBytesStream s;
    TIOParams wp;
    ASSERT_TRUE(Write(s, pal, wp));
    EXPECT_EQ(s.Bytes()[12], 5); // pixel format 5
    const TBytes pixels(s.Bytes().begin() + 16, s.Bytes().begin() + 22);
    EXPECT_EQ(pixels, (TBytes{3, 2, 1, 6, 5, 4})); // the palette's colours, R first
    // The caller's image has to keep its format and its indices; the change to 24 bits must not
    // happen in place.
    EXPECT_EQ(pal.PixelFormat(), rs8p);
    EXPECT_EQ(row[0], 3);
}

TEST_F(Plugins, ParametersTravelBothWaysAndLongTextsAreCutToTheLibrarysBuffer) {
    ASSERT_EQ(AddTestCodec(), 4097);
    TRSBitmap b(1, 1, rs24RGB);
    TIOParams p;
    p.SetTIFF_ImageDescription("h\xC3\xA9llo"); // "héllo": 6 bytes
    {
        TBytesStream s;
        ASSERT_TRUE(Write(s, b, p));
        TIOParams r;
        TRSBitmap back;
        ASSERT_TRUE(Read(s.Bytes(), back, r));
        EXPECT_EQ(r.TIFF_ImageDescription(), "h\xC3\xA9llo");
    }
    // A buffer of 4 bytes holds 3 and the zero; the cut does not split the "é".
    for (const auto& [size, expected] : std::vector<std::pair<const char*, std::string>>{
             {"4", "h\xC3\xA9"}, {"3", "h"}, {"2", "h"}, {"1", ""}, {"0", ""}}) {
        // The library allocates one byte more than this size as a guard and gives the system the
        // size itself. With 3, two bytes of text fit, which would cut the "é" in half, so "h"
        // alone remains; with 1 there is room for the zero alone; with 0 nothing may be written.
        ScopedEnv buf("RS_TESTCODEC_PARAMBUF", size);
        TBytesStream s;
        ASSERT_TRUE(Write(s, b, p)) << size; // the library checks that nothing passed its end
        TIOParams r;
        TRSBitmap back;
        ASSERT_TRUE(Read(s.Bytes(), back, r));
        EXPECT_EQ(r.TIFF_ImageDescription(), expected) << size;
    }
}

TEST_F(Plugins, APreviewFillsTheParametersOnly) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // A size and format unlike those of the file, so that a change by the preview would show.
    TRSBitmap b(4, 4, rs8g);
    TIOParams p;
    ASSERT_TRUE(Read(RSXT(3, 2, 5, kRGBRows, "x"), b, p, RSX_FIRST_FILETYPE, true));
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(p.Height(), 2);
    EXPECT_EQ(p.TIFF_ImageDescription(), "x");
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.PixelFormat(), rs8g);
}

TEST_F(Plugins, TIFFStructuredMetadataIsReadByTheSystemWhenTheLibraryAsks) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // An EXIF block in the comment: a little-endian TIFF whose first directory gives 100
    // pixels per centimetre both ways.
    TBytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
    // Appends one 12-byte directory entry: tag, type, a count of 1 and a 4-byte value. A SHORT
    // such as the unit fits in the low bytes of the value; a RATIONAL does not fit, so its entry
    // holds an offset.
    auto entry = [&](uint16_t Tag, uint16_t Type, uint32_t Value) {
        tiff.insert(tiff.end(), {static_cast<uint8_t>(Tag), static_cast<uint8_t>(Tag >> 8),
                                 static_cast<uint8_t>(Type), 0, 1, 0, 0, 0});
        PutLE32(tiff, static_cast<int32_t>(Value));
    };
    // Offset 50 is where the directory ends: 8 bytes of header, 2 of entry count, 3 x 12 of
    // entries and 4 for the next directory. Adding an entry would move it by 12.
    entry(282, 5, 50); // XResolution, RATIONAL at 50
    entry(283, 5, 50); // YResolution
    entry(296, 3, 3);  // ResolutionUnit: centimetres
    // A zero offset ends the chain of directories. The 100 and the 1 that follow are the numerator
    // and denominator at offset 50, shared by both resolutions.
    PutLE32(tiff, 0);
    PutLE32(tiff, 100);
    PutLE32(tiff, 1);
    std::string comment = "Exif";
    // The two zero bytes are appended by count, as a string literal would end at the first. The
    // library passes the comment on as a C string, so the system gets just "Exif" from it and must
    // find the directory in the stream itself.
    comment.append(2, '\0');
    comment.append(tiff.begin(), tiff.end());
    const TBytes file = RSXT(3, 2, 5, kRGBRows, comment);
    TRSBitmap b;
    {
        TIOParams p;
        ASSERT_TRUE(Read(file, b, p));
        EXPECT_NE(p.DpiX(), 254); // not asked: the library's answer alone
    }
    ScopedEnv meta("RS_TESTCODEC_TIFFMETA", "1");
    TIOParams p;
    ASSERT_TRUE(Read(file, b, p));
    EXPECT_EQ(p.EXIF_ResolutionUnit(), 3);
    EXPECT_EQ(p.DpiX(), 254); // Trunc (100 x 2.54)
    EXPECT_EQ(p.DpiY(), 254);
    EXPECT_EQ(PixelAt(b, 0, 0), (TBytes{30, 20, 10})); // the stream was put back for the library
}

TEST_F(Plugins, ABufferSmallerThanItsImageIsRefused) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // The image needs 2 rows of 9 bytes, 18 in all. "size" reports 17, "dims" reports a height of
    // 1002, which would take 9018 bytes, and "nosize" answers with a null pointer.
    for (const char* lie : {"size", "dims", "nosize"}) {
        ScopedEnv env("RS_TESTCODEC_LIE", lie);
        TRSBitmap b(4, 4, rs8g);
        // A known content, so that even a partial copy into the bitmap would be noticed.
        b.Fill(77.0);
        const TBytes before = UsedRowBytes(b);
        TIOParams p;
        EXPECT_FALSE(Read(RSXT(3, 2, 5, kRGBRows), b, p)) << lie;
        EXPECT_EQ(b.Width(), 4) << lie;
        EXPECT_EQ(UsedRowBytes(b), before) << lie;
        EXPECT_NE(Log().find("buffer smaller than its image"), std::string::npos);
    }
}

TEST_F(Plugins, ANoImageAnswerIsAFailure) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // In each case the library gives up without a message and leaves its buffer empty, so the
    // system sees a null pixel pointer. Pixel format 9, for example, has 0 bits per pixel in the
    // library and thus an image size of 0.
    struct {
        const char* Name;
        TBytes Data;
    } cases[] = {
        {"short rows", RSXT(3, 2, 5, TBytes(kRGBRows.begin(), kRGBRows.begin() + 10))},
        {"no magic", TBytes(30, 0)},
        {"zero width", RSXT(0, 2, 5, {})},
        {"negative height", RSXT(3, -2, 5, {})},
        {"unknown pixel format", RSXT(3, 2, 9, kRGBRows)},
    };
    for (const auto& c : cases) {
        TRSBitmap b;
        TIOParams p;
        EXPECT_FALSE(Read(c.Data, b, p)) << c.Name;
        EXPECT_TRUE(b.IsEmpty()) << c.Name;
    }
}

TEST_F(Plugins, AnEncodedFileFromTheLibraryIsReadBySystemReaders) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // An envelope: the library hands back the inner file, which detection finds to be of
    // the plug-in's own format.
    TBytes envelope{'R', 'S', 'X', 'E'};
    const TBytes inner = RSXT(3, 2, 5, kRGBRows, "inner");
    envelope.insert(envelope.end(), inner.begin(), inner.end());
    TRSBitmap b;
    TIOParams p;
    // The inner file belongs to code 4097 again, so this read enters the same format twice on one
    // thread. A lock that was still held and could not be entered again would hang here.
    ASSERT_TRUE(Read(envelope, b, p));
    EXPECT_EQ(PixelAt(b, 0, 1), (TBytes{120, 110, 100}));
    EXPECT_EQ(p.TIFF_ImageDescription(), "inner");

    // An empty envelope is no image.
    TRSBitmap e;
    TIOParams ep;
    // With nothing after the magic the library returns no buffer at all.
    EXPECT_FALSE(Read(TBytes{'R', 'S', 'X', 'E'}, e, ep));
}

TEST_F(Plugins, ALibraryThatHandsBackItsOwnInputDoesNotRecurseForEver) {
    ASSERT_EQ(AddTestCodec(), 4097);
    // The library rewinds and returns its whole input, which detection again finds to be its own
    // format. Nothing gets smaller from level to level, so the nesting has to be stopped by the
    // system, and the read then counts as failed.
    ScopedEnv echo("RS_TESTCODEC_ECHO", "1");
    TRSBitmap b;
    TIOParams p;
    EXPECT_FALSE(Read(RSXT(3, 2, 5, kRGBRows), b, p));
}

TEST_F(Plugins, AFailingWriteIsReported) {
    ASSERT_EQ(AddTestCodec(), 4097);
    TRSBitmap b(2, 2, rs24RGB);
    {
        ScopedEnv fail("RS_TESTCODEC_WRITEFAIL", "1");
        TBytesStream s;
        TIOParams p;
        EXPECT_FALSE(Write(s, b, p));
    }
    // A stream that takes only part of the bytes.
    class TFull : public TBytesStream {
      public:
        // Takes at most 5 bytes of a call. The library hands over its file of 28 bytes (16 of
        // header, 2 rows of 6) in one call and reports failure unless the full count comes back.
        int64_t Write(const void* Buffer, int64_t Count) override {
            return TBytesStream::Write(Buffer, std::min<int64_t>(Count, 5));
        }
    } full;
    TIOParams p;
    EXPECT_FALSE(Write(full, b, p));
    TRSBitmap empty;
    TBytesStream s;
    EXPECT_FALSE(Write(s, empty, p));
    // An empty bitmap is refused before a byte reaches the stream.
    EXPECT_EQ(s.Size(), 0);
}

TEST_F(Plugins, AStreamErrorInsideTheLibraryReachesTheCallerAfterTheSequenceEnded) {
    ASSERT_EQ(AddTestCodec(), 4097);
    class TBroken : public TStream {
      public:
        int64_t Read(void*, int64_t) override { throw EReadError("disk gone"); }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
        // A size above 0, so that the stream does not look empty and a read is tried.
        int64_t Size() override { return 100; }
    } broken;
    TRSBitmap b;
    TIOParams p;
    p.SetFileType(4097);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    // The exception starts in a stream call made from within the library, yet it has to arrive
    // here with its own type, and the abort flag has to be set as well.
    EXPECT_THROW(ReadPluginStream(broken, b, p, prog, false), EReadError);
    EXPECT_TRUE(aborting);
    // The lock was left: another thread reads at once.
    bool ok = false;
    // A second thread is needed: a lock left behind might let its own thread in again and hide the
    // mistake. If it were still held by this thread, the join below would not return.
    std::thread t([&] {
        TRSBitmap b2;
        TIOParams p2;
        ok = Read(RSXT(3, 2, 5, kRGBRows), b2, p2);
    });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(TryPluginStream(broken, 4097)); // a content test never raises
}

TEST_F(Plugins, ProgressReachesTheCallerAndARaisingHandlerIsIgnored) {
    ASSERT_EQ(AddTestCodec(), 4097);
    std::vector<int32_t> seen;
    TBytesStream s(RSXT(3, 2, 5, kRGBRows));
    TRSBitmap b;
    TIOParams p;
    p.SetFileType(4097);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    // The value is recorded before the throw, so the test can see that the second report still
    // arrives after the first one raised.
    prog.OnProgress = [&](TObject*, int32_t per) {
        seen.push_back(per);
        throw std::runtime_error("handler fails");
    };
    ReadPluginStream(s, b, p, prog, false);
    EXPECT_FALSE(aborting);
    // The library reports 0 after the header and the comment, and 100 once the rows are in.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 100}));
    EXPECT_EQ(b.Width(), 3);
}

TEST_F(Plugins, ACodeWithoutPlugInDoesNothing) {
    TRSBitmap b(2, 2, rs8g);
    TIOParams p;
    // Success here means that nothing was flagged as failed: without a plug-in for code 4100 the
    // bitmap stays as it was.
    EXPECT_TRUE(Read(RSXT(3, 2, 5, kRGBRows), b, p, 4100));
    EXPECT_EQ(b.Width(), 2);
    TBytesStream s;
    EXPECT_TRUE(Write(s, b, p));
    EXPECT_EQ(s.Size(), 0);
}

// --- Threads ----------------------------------------------------------------------------------

TEST_F(Plugins, CallsIntoALibraryFormatAreSerialisedUnlessItAllowsThreads) {
    const std::string path = Install("testcodec.so");
    ASSERT_EQ(AddCodecPlugin(path), 4097);
    // Each read waits 20 ms inside the library, long enough for four threads to overlap if nothing
    // holds them back.
    ScopedEnv slow("RS_TESTCODEC_SLOW", "1");
    auto readMany = [&] {
        std::atomic<int32_t> failures{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                // Stream, bitmap and parameters belong to the thread, so the threads meet just in
                // the library and in the system's plug-in records.
                TRSBitmap b;
                TIOParams p;
                if (!Read(RSXT(3, 2, 5, kRGBRows), b, p))
                    ++failures;
            });
        for (auto& t : threads)
            t.join();
        return failures.load();
    };
    // The counter lives in the library and keeps its highest value until it is reset, so it is
    // cleared before the measurement.
    MaxConcurrency(path, true);
    EXPECT_EQ(readMany(), 0);
    EXPECT_EQ(MaxConcurrency(path, true), 1);

    // A library that declares 0x100 gets no lock.
    UnloadCodecPlugins();
    // Set before the library is added, because the capability is read when the format is
    // initialised. 0x111 is the default 0x11 with 0x100 added.
    ScopedEnv caps("RS_TESTCODEC_CAPS", "0x111");
    const std::string free = Install("free.so");
    ASSERT_EQ(AddCodecPlugin(free), 4097);
    EXPECT_EQ(FindCodecPlugin(4097)->PluginsCS, nullptr);
    EXPECT_EQ(readMany(), 0);
    // Whether the calls really overlap is up to the scheduler, so a count above 1 is not demanded;
    // the missing lock is checked directly above. At least 1 shows that the library was called.
    EXPECT_GE(MaxConcurrency(free, true), 1);
}

// --- Callbacks ------------------------------------------------------------------------------

TEST(PluginCallbacks, GetParameterCopiesWithinTheGivenLength) {
    TIOParams p;
    p.SetTIFF_ImageDescription("abcdef");
    TRSPluginUserData ud;
    ud.IOParams = &p;
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    // With a length of 4 there is room for three characters and the zero. The result is the full
    // length of the text, 6, so a library can tell that it was cut; the byte after the given
    // length keeps its 'z'.
    EXPECT_EQ(PluginGetParameter("TIFF_IMAGEDESCRIPTION", buf, 4, &ud), 6);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'z');
    EXPECT_EQ(PluginGetParameter("tiff_imagedescription", buf, 8, &ud), 6);
    EXPECT_STREQ(buf, "abcdef");
    std::memset(buf, 'z', sizeof buf);
    // A length of 0 leaves no room even for the zero, so the buffer stays untouched while the full
    // length is still returned.
    EXPECT_EQ(PluginGetParameter("TIFF_IMAGEDESCRIPTION", buf, 0, &ud), 6);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(PluginGetParameter("NO_SUCH_NAME", buf, 8, &ud), 16); // "INVALID PROPERTY"
    EXPECT_STREQ(buf, "INVALID");
    // No parameters (a content test): an empty text.
    TRSPluginUserData none;
    buf[0] = 'z';
    // -1 stands for "no answer" and differs from an empty text, which has length 0. The buffer is
    // still ended with a zero, so a library that ignores the result reads an empty text.
    EXPECT_EQ(PluginGetParameter("WIDTH", buf, 8, &none), -1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(PluginGetParameter(nullptr, buf, 8, &ud), -1);
}

TEST(PluginCallbacks, SetParameterTakesUTF8OrWindows1252) {
    TIOParams p;
    TRSPluginUserData ud;
    ud.IOParams = &p;
    // A lone E9 at the end is not valid UTF-8, so the text is taken as Windows-1252 and stored as
    // UTF-8. The same word given in UTF-8 below must not be converted a second time.
    PluginSetParameter("TIFF_IMAGEDESCRIPTION", "caf\xE9", &ud); // Windows-1252
    EXPECT_EQ(p.TIFF_ImageDescription(), "caf\xC3\xA9");
    PluginSetParameter("TIFF_IMAGEDESCRIPTION", "caf\xC3\xA9", &ud);
    EXPECT_EQ(p.TIFF_ImageDescription(), "caf\xC3\xA9");
    PluginSetParameter("WIDTH", "17", &ud);
    EXPECT_EQ(p.Width(), 17);
    // No text is the empty text.
    PluginSetParameter("WIDTH", nullptr, &ud);
    // The comparison is with SetProperty on the same starting value, so the test ties a null text
    // to an empty one without fixing the width that results.
    TIOParams q;
    q.SetWidth(17);
    q.SetProperty("WIDTH", "");
    EXPECT_EQ(p.Width(), q.Width());
}

TEST(PluginCallbacks, StreamCallbacksGuardTheirArguments) {
    TBytesStream s(TBytes{1, 2, 3, 4, 5});
    TRSPluginUserData ud;
    ud.Stream = &s;
    uint8_t buf[8] = {};
    // Neither this call nor the one with a null buffer may move the stream: the read of 3 bytes
    // after them ends at position 3.
    EXPECT_EQ(PluginRead(buf, -1, &ud), 0);
    EXPECT_EQ(PluginRead(nullptr, 3, &ud), 0);
    EXPECT_EQ(PluginRead(buf, 3, &ud), 3);
    EXPECT_EQ(PluginPositionGet(&ud), 3);
    // Two of the five bytes are left, and a short read returns what there was.
    EXPECT_EQ(PluginRead(buf, 8, &ud), 2);
    EXPECT_EQ(PluginLength(&ud), 5);
    PluginPositionSet(1, &ud);
    EXPECT_EQ(s.Position(), 1);
    // Writing nothing gives 0 but must not count as a short write, which would make a good save
    // look failed.
    EXPECT_EQ(PluginWrite(buf, 0, &ud), 0);
    EXPECT_FALSE(ud.ShortWrite);
    EXPECT_EQ(PluginWrite(buf, 2, &ud), 2);
    EXPECT_EQ(PluginRead(buf, 1, nullptr), 0);
    PluginProgress(50, nullptr);
    PluginProgress(50, &ud); // no event: nothing
    EXPECT_EQ(ud.Error, nullptr);
}

TEST(PluginCallbacks, PositionsAreCutTo32Bits) {
    class TBig : public TStream {
      public:
        int64_t Read(void*, int64_t) override { return 0; }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
            if (Origin == TSeekOrigin::soBeginning)
                fPos = Offset;
            else if (Origin == TSeekOrigin::soEnd)
                fPos = 0x1'0000'0010LL;
            return fPos;
        }
        // Both the position and the end lie above 4 GB. Their low 32 bits are 5 and 0x10, which is
        // what the 32-bit interface reports.
        int64_t fPos = 0x1'0000'0005LL;
    } big;
    TRSPluginUserData ud;
    ud.Stream = &big;
    EXPECT_EQ(PluginPositionGet(&ud), 5);
    EXPECT_EQ(PluginLength(&ud), 0x10);
    // The 32-bit -2 reaches the stream as the 64-bit -2, not as 4294967294.
    PluginPositionSet(-2, &ud); // sign-extended
    EXPECT_EQ(big.fPos, -2);
}

} // namespace plugins_test
} // namespace rs
