// The rules of the open and save dialogs that need no window: the names of a multi-selection,
// a filter entry's first extension, a typed name following the chosen file type, the start
// folder and the memory size of the preview's information line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../formats/formats_started.h"
#include "rsopensavedlg.h"

namespace rs::opensavedlg_test {

TEST(OpenSaveDialogRules, MultiSelectionNames) {
    using namespace std::string_literals;
    struct Case {
        std::string Buffer;
        bool Explorer;
        std::vector<std::string> Names;
    };
    const Case cases[] = {
        // One item: the whole name.
        {"/home/a/photo.jpg\0\0"s, true, {"/home/a/photo.jpg"}},
        {"/home/a/photo.jpg"s, true, {"/home/a/photo.jpg"}},
        // The folder, then names: joined, a "/" added once.
        {"/home/a\0one.png\0two.gif\0\0"s, true, {"/home/a/one.png", "/home/a/two.gif"}},
        {"/home/a/\0one.png\0\0"s, true, {"/home/a/one.png"}},
        // An absolute name stays as it is.
        {"/home/a\0one.png\0/tmp/x.bmp\0\0"s, true, {"/home/a/one.png", "/tmp/x.bmp"}},
        // Old style: spaces separate.
        {"/home/a one.png two.png"s, false, {"/home/a/one.png", "/home/a/two.png"}},
        // The empty item ends the list: what follows it is not read.
        {"/home/a\0one.png\0\0stale.png\0"s, true, {"/home/a/one.png"}},
        {""s, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDialogFileNames(c.Buffer, c.Explorer), c.Names) << c.Buffer;
}

TEST(OpenSaveDialogRules, ExtensionOfPattern) {
    const std::pair<const char*, const char*> cases[] = {
        {"*.jpg;*.jpeg", ".jpg"}, {"*.png", ".png"}, {"*.tif;*.tiff;*.fax", ".tif"}, {"", ""}, {"*", ""}};
    for (const auto& [patterns, ext] : cases)
        EXPECT_EQ(ExtensionOfPattern(patterns), ext) << patterns;
}

class OpenSaveDialogFormats : public test::FormatsStarted {};

TEST_F(OpenSaveDialogFormats, TypedNameFollowsTheChosenType) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "a.jpg"}, // a registered extension is changed
        {"holiday.PNG", "holiday.jpg"},
        {"a.xyz", "a.xyz"}, // no format registers it: as typed
        {"photo", "photo"}, // no extension: as typed (the extension is added on OK)
        {"/d/x.bmp", "/d/x.jpg"},
    };
    for (const auto& [typed, synced] : cases)
        EXPECT_EQ(SyncFileNameExtension(typed, "*.jpg;*.jpeg"), synced) << typed;
    // An entry of every file ("*.*") changes nothing.
    EXPECT_EQ(SyncFileNameExtension("a.png", "*.*"), "a.png");
}

TEST(OpenSaveDialogRules, InitialDirAndMemorySize) {
    EXPECT_EQ(DialogInitialDir("/home/a/"), "/home/a");
    EXPECT_EQ(DialogInitialDir("/home/a"), "/home/a");
    EXPECT_EQ(DialogInitialDir("/"), "/");
    EXPECT_EQ(DialogInitialDir(""), "");
    // 640 x 480 true colour: (24 x 640 + 31) / 32 x 4 x 480, truncated.
    EXPECT_EQ(PreviewMemorySize(640, 480, 3, 8), 923460);
    // Black and white: 1 bit per pixel.
    EXPECT_EQ(PreviewMemorySize(640, 480, 1, 1), 40260);
    // Grey and palette images count as 24 bits, as the line has always shown them.
    EXPECT_EQ(PreviewMemorySize(640, 480, 1, 8), 923460);
    EXPECT_EQ(PreviewMemorySize(0, 480, 3, 8), 1860);
}

} // namespace rs::opensavedlg_test
