/*
 * Checks reading, editing and saving of ini files, comparing the exact bytes on disk. TMemIniFile
 * keeps edits in memory until UpdateFile, while TIniFile has them on disk as soon as a write
 * returns. The later tests cover how a save treats permissions, leftover temporary files and a
 * target that cannot be replaced.
 */
#include "inifiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "file_util.h"
#include "forked_child.h"
#include "temp_dir.h"

namespace rs {
namespace inifiles_test {

using test::ReadAll;
using test::WriteAll;

class IniFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    // This initialiser uses dir, so dir must stay declared above it. The path is only formed here;
    // a test that needs the file writes it first.
    std::string name = dir.File("settings.ini");
};

TEST_F(IniFileTest, ReadsTypedValuesCaseInsensitively) {
    // The text mixes a byte order mark, spaces around a key and its value, a decimal comma, a line
    // without "=", and CRLF endings in the second section.
    WriteAll(name, "\xEF\xBB\xBF; comment\n"
                   "[Settings]\n"
                   "  Width = 640 \n"
                   "Flag=1\n"
                   "Off=0\n"
                   "Hex=$1F\n"
                   "Ratio=1,5\n"
                   "Text=a=b\n"
                   "junk line\n"
                   "\n"
                   "[Other]\r\n"
                   "Width=1\r\n");
    TMemIniFile ini(name);
    EXPECT_EQ(ini.ReadInteger("settings", "WIDTH", 0), 640);
    EXPECT_EQ(ini.ReadInteger("Other", "Width", 0), 1);
    EXPECT_TRUE(ini.ReadBool("Settings", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Settings", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Settings", "Missing", true));
    // A leading $ marks hexadecimal: $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("Settings", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadFloat("Settings", "Ratio", 0), 1.5);
    // The first "=" ends the key, and later ones belong to the value.
    EXPECT_EQ(ini.ReadString("Settings", "Text", ""), "a=b");
    EXPECT_EQ(ini.ReadInteger("Settings", "Text", -1), -1) << "not a number: default";
    EXPECT_EQ(ini.ReadString("Nowhere", "Width", "dflt"), "dflt");
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_TRUE(ini.ValueExists("Settings", "flag"));
    EXPECT_FALSE(ini.ValueExists("Settings", "junk line"));

    TStringList l;
    ini.ReadSections(l);
    EXPECT_EQ(l.ToStringVector(), (std::vector<std::string>{"Settings", "Other"}));
    // The list still holds the section names; the exact comparison below shows that the call
    // replaces them rather than adding to them.
    ini.ReadSection("Settings", l);
    EXPECT_EQ(l.ToStringVector(), (std::vector<std::string>{"Width", "Flag", "Off", "Hex", "Ratio", "Text"}));
    ini.ReadSectionValues("Other", l);
    EXPECT_EQ(l.Values("Width"), "1");
}

TEST_F(IniFileTest, WritesKeepCommentsAndOrder) {
    WriteAll(name, "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    {
        TMemIniFile ini(name);
        ini.WriteInteger("A", "x", -5);
        ini.WriteBool("A", "b", true);
        ini.WriteFloat("C", "f", 0.25);
        ini.DeleteKey("B", "y");
        // A line break inside a value would split the entry in two on the next load, so it is
        // stored as a space.
        ini.WriteString("B", "s", "two\nlines");
        EXPECT_TRUE(ini.Modified());
        EXPECT_EQ(ReadAll(name), "; keep me\n[A]\nx=1\n\n[B]\ny=2\n") << "nothing written before UpdateFile";
        ini.UpdateFile();
        EXPECT_FALSE(ini.Modified());
    }
    // x changes in place, the new key b goes after it but before the blank line, y is gone, and
    // the new section C is added at the end.
    EXPECT_EQ(ReadAll(name), "; keep me\n[A]\nx=-5\nb=1\n\n[B]\ns=two lines\n[C]\nf=0.25\n");
    TMemIniFile again(name);
    again.EraseSection("a");
    EXPECT_FALSE(again.SectionExists("A"));
    // An empty key, a key with "=" or a section name with "]" could not be read back as written,
    // so these are refused with an exception.
    EXPECT_THROW(again.WriteString("S", "", "v"), EIniFileException);
    EXPECT_THROW(again.WriteString("S", "k=v", "v"), EIniFileException);
    EXPECT_THROW(again.WriteString("S]", "k", "v"), EIniFileException);
}

TEST_F(IniFileTest, IniFileWritesThroughAndSavesSafely) {
    {
        TIniFile ini(name); // the file does not exist yet
        EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
        ini.WriteString("S", "k", "v");
        EXPECT_EQ(ReadAll(name), "[S]\nk=v\n");
    }
    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    mode_t um = ::umask(0);
    ::umask(um);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // A new file gets the ordinary creation mode: with a umask of 022, 0666 becomes 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~um);
    ::chmod(name.c_str(), 0640);
    {
        TIniFile ini(name);
        ini.WriteInteger("S", "n", 7);
        ini.DeleteKey("S", "k");
    }
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "permissions of the existing file kept";
    EXPECT_EQ(ReadAll(name), "[S]\nn=7\n");
    // No temporary files are left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// In a folder that takes no new file, a file that may be written is saved (rewritten where
// it is) and one that may not raises and keeps its content. Permissions do not bind the
// superuser: then the saves run as an ordinary user in a child.
TEST_F(IniFileTest, UnwritableFileRaisesAndLeavesTheOldFile) {
    const std::string sub = dir.File("ro");
    ASSERT_TRUE(CreateDir(sub));
    const std::string locked = sub + "/x.ini", open = sub + "/y.ini";
    WriteAll(locked, "[S]\nk=old\n");
    WriteAll(open, "[S]\nk=old\n");
    // The folders and files change owner so that the mode bits set below apply to the user the
    // child runs as.
    for (const std::string& p : {dir.Path(), sub, locked, open})
        ASSERT_TRUE(test::GiveToOrdinaryUser(p));
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // The folder loses its write permission last, after both files have been created in it.
    ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
    // The child reports through its exit code, because a failed expectation recorded in its own
    // memory would not reach the parent's test result.
    const test::ChildOutcome out = test::RunAsOrdinaryUser([&] {
        if (::access(sub.c_str(), W_OK) == 0 || ::access(locked.c_str(), W_OK) == 0)
            return 1; // the permissions do not bind this user
        try {
            TIniFile ini(locked);
            ini.WriteString("S", "k", "new");
            return 2; // no error
        } catch (const EIniFileException& e) {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix and leaves the system's reason after it open.
            if (e.Message().rfind("Unable to write to " + locked + ". ", 0) != 0)
                return 3;
        }
        // No new file can be made beside this one, so the save has to rewrite it in place.
        TIniFile ini(open);
        ini.WriteString("S", "k", "new");
        return 0;
    });
    ::chmod(sub.c_str(), 0700);
    // The exit code means something only if the child ended normally, so this is checked first.
    ASSERT_TRUE(out.Exited) << "signal " << out.Signal;
    EXPECT_EQ(out.ExitCode, 0) << "1: permissions do not bind, 2: no error, 3: wrong message, 125: raised";
    EXPECT_EQ(ReadAll(locked), "[S]\nk=old\n");
    EXPECT_EQ(ReadAll(open), "[S]\nk=new\n");
    std::set<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(sub))
        entries.insert(e.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"x.ini", "y.ini"})) << "nothing left beside them";
}

TEST_F(IniFileTest, FailedRenameRemovesTheNewFile) {
    // A folder where the file should be: the rename fails even for the super-user.
    std::string folder = dir.File("taken.ini");
    ASSERT_TRUE(CreateDir(folder));
    TMemIniFile ini(folder);
    ini.WriteString("S", "k", "v");
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    // After a failed save the changes still count as unsaved, so a caller can try again.
    EXPECT_TRUE(ini.Modified());
    EXPECT_TRUE(DirectoryExists(folder));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    // The one remaining entry is the folder taken.ini itself.
    EXPECT_EQ(entries, 1) << "the temporary file is removed";
}

TEST(MemIniStrings, GetAndSetStrings) {
    // Loading from a path that does not exist raises nothing and leaves the object empty; saving
    // to it raises at the end of the test.
    TMemIniFile ini("/nonexistent-rastrum-dir/none.ini");
    TStringList in;
    in.SetText("[X]\na = 1\n;c\n[Y]\nb=2");
    ini.SetStrings(in);
    EXPECT_EQ(ini.ReadString("y", "B", ""), "2");
    TStringList out;
    ini.GetStrings(out);
    // Spaces around "=" are dropped, the comment stays in its place, and the last line gains a
    // line end.
    EXPECT_EQ(out.Text(), "[X]\na=1\n;c\n[Y]\nb=2\n");
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
}

} // namespace inifiles_test
} // namespace rs
