// The file-format registry: the built-in table, lookups by code and extension, registration
// and removal, the start and stop of the bitmap unit's registry part, the extension table of
// file names and the file-dialog filters built from the registry.
#include "rsformats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "registry_scope.h"
#include "rsdrawhelpers.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstartup.h"

namespace rs {
namespace formats_test {

using test::TRegistryScope;
using enum TPreviewParamsItem;

// One expected row of the registry. Read and Write do not hold routines: true means the entry must
// carry the placeholder routine, false means its pointer must be null.
struct TBuiltIn {
    int32_t Code;
    const char* FullName;
    const char* Extensions;
    TPreviewParams Page;
    bool Read, Write;
};

// The joined literals must each end in a semicolon except the last, or two extensions would merge
// into one. The list holds 36 names from CRW to SRW, and ExtensionsByIndex checks that count and
// both ends. BuiltInTable keeps a pointer into this string, so it has to stay alive and unchanged.
const std::string kRawExtensions = "CRW;CR2;CR3;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;"
                                   "3FR;K25;ERF;CAM;CS1;DC2;DCS;FFF;MDC;"
                                   "MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW";

// The built-in table without the imaging component, in registration order.
std::vector<TBuiltIn> BuiltInTable() {
    // Rows are compared with the registry by position, so their order is part of what is checked.
    // It is not the order of the codes: 21 stands between 5 and 6, 28 after 8, and 27 before 26. A
    // new built-in format needs its row at the matching place, and the tests that use the size of
    // this table follow by themselves.
    return {
        {1, "TIFF Image", "TIFF;TIF;FAX;G3N;G3F;XIF", {ppTIFF}, true, true},
        {2, "GIF Image", "GIF", {ppGIF}, true, true},
        {3, "JPEG Image", "JPEG;JPG;JPE;JIF;JFIF", {ppJPEG}, true, true},
        {4, "PaintBrush", "PCX", {ppPCX}, true, true},
        {5, "Windows Bitmap", "BMP;DIB;RLE", {ppBMP}, true, true},
        {21, "Raw Bitmap", "", {}, true, true},
        {6, "Windows Icon", "ICO", {}, true, true},
        {7, "Windows Cursor", "CUR", {}, true, false},
        {8, "Portable Network Graphics", "PNG", {ppPNG}, true, true},
        {28, "DICOM Medical Image", "DICOM;DCM;DIC;V2", {}, true, true},
        {9, "Windows Metafile", "WMF", {}, true, false},
        {10, "Enhanced Metafile", "EMF", {}, true, false},
        {11, "Targa Image", "TARGA;TGA;VDA;ICB;VST;PIX", {ppTGA}, true, true},
        {12, "Portable Pixmap", "PXM;PPM;PGM;PBM", {}, true, true},
        {16, "Wireless Bitmap", "WBMP", {}, true, true},
        {13, "JPEG2000", "JP2", {ppJ2000}, true, true},
        {14, "JPEG2000 Code Stream", "J2K;JPC;J2C", {ppJ2000}, true, true},
        {17, "PostScript", "PS;EPS", {}, false, true},
        {18, "Adobe PDF", "PDF", {}, true, true},
        {19, "Multipage PCX", "DCX", {}, true, true},
        {20, "Camera Raw Image", kRawExtensions.c_str(), {}, true, false},
        {24, "Photoshop PSD", "PSD;PSB", {}, true, true},
        {25, "Vector Objects File", "RSV", {}, true, true},
        {27, "Vector Advanced File", "ALL", {}, true, true},
        {26, "Rastrum Layers", "RSN;RASTRUM;LYR", {}, true, true},
        {31, "Scalable Vector Graphics", "SVG", {}, false, true},
    };
}

// Lists the codes by walking the registry by index, not by looking codes up. A code held by two
// entries therefore shows up twice, which lets a test count duplicates.
std::vector<int32_t> RegisteredCodes() {
    std::vector<int32_t> codes;
    const TRSRastrumGlobalSettings* s = GetGlobalSettings();
    for (int32_t i = 0; i < s->FileFormatCount(); ++i)
        codes.push_back(s->GetFileFormat(i)->FileType);
    return codes;
}

// A content test of a format registered by another subsystem.
bool TryNever(TStream&, int32_t) {
    return false;
}
// What matters is its address: a test compares an entry's ReadFunction with it to see that the
// routine given at registration is the one stored.
void ReadNothing(TStream&, TRSBitmap&, TIOParams&, TProgressRec&, bool) {}

// Builds an entry as another subsystem would: not internal, readable through ReadNothing and
// without a write routine. The caller gets ownership and hands it on to RegisterFileFormat.
std::unique_ptr<TRSFileFormatInfo> PlugIn(int32_t Code, const std::string& Name, const std::string& Exts) {
    return std::make_unique<TRSFileFormatInfo>(Code, Name, Exts, false, TPreviewParams{}, ReadNothing,
                                               nullptr, TryNever);
}

// --- The built-in table --------------------------------------------------------------------

TEST(FileFormatRegistry, BuiltInEntriesInRegistrationOrder) {
    TRegistryScope registry;
    const auto table = BuiltInTable();
    const TRSRastrumGlobalSettings* s = GetGlobalSettings();
    // This has to be an ASSERT, because the loop below indexes the registry with the table's
    // positions and a shorter registry would be read past its end.
    ASSERT_EQ(s->FileFormatCount(), static_cast<int32_t>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        const TRSFileFormatInfo* e = s->GetFileFormat(static_cast<int32_t>(i));
        const TBuiltIn& want = table[i];
        SCOPED_TRACE(want.FullName);
        EXPECT_EQ(e->FileType, want.Code);
        EXPECT_EQ(e->FullName, want.FullName);
        EXPECT_EQ(e->Extensions, want.Extensions);
        EXPECT_TRUE(e->DialogPage == want.Page);
        EXPECT_TRUE(e->InternalFormat);
        // The run registers the records without the codecs' routines, so a format that can be read
        // is expected to hold the placeholder's address and not a real reader. For example, the
        // cursor row (true, false) wants PlaceholderRead and a null WriteFunction.
        EXPECT_EQ(e->ReadFunction, want.Read ? &PlaceholderRead : nullptr);
        EXPECT_EQ(e->WriteFunction, want.Write ? &PlaceholderWrite : nullptr);
        // The content test is expected on each row, including the write-only ones such as
        // PostScript, whose ReadFunction is null.
        EXPECT_EQ(e->TryFunction, &PlaceholderTry);
    }
    EXPECT_EQ(s->GetFileFormat(25)->FileType, 31); // the last entry is SVG
}

// The scope's arguments switch the imaging component on and set its file type list. Compared with
// the 26 built-in rows, five codes are added: 29 goes between 26 and 31, and 32, 33, 34 and 99
// follow at the end.
TEST(FileFormatRegistry, ImagingComponentAddsItsFormats) {
    TRegistryScope registry(true, "*.jxl;*.avif");
    const std::vector<int32_t> want{1,  2,  3,  4,  5,  21, 6,  7,  8,  28, 9,  10, 11, 12, 16, 13,
                                    14, 17, 18, 19, 20, 24, 25, 27, 26, 29, 31, 32, 33, 34, 99};
    EXPECT_EQ(RegisteredCodes(), want);
    EXPECT_EQ(FileFormatInfoByType(29)->Extensions, "WDP;HDP;JXR");
    EXPECT_EQ(FileFormatInfoByType(33)->WriteFunction, nullptr);
    // The setting "*.jxl;*.avif" is stored in the form the other entries use: upper case, without
    // the "*." and in the same order.
    EXPECT_EQ(FileFormatInfoByType(99)->Extensions, "JXL;AVIF");
    EXPECT_EQ(FileFormatInfoByType(99)->FullName, "Other Windows Images");
}

TEST(FileFormatRegistry, PlaceholdersDoNothing) {
    // The stream has three bytes, so a content test that read any of them would move the position
    // away from 0 and fail the last check.
    TBytesStream stream({1, 2, 3});
    for (int32_t code : {0, 1, 99})
        EXPECT_FALSE(PlaceholderTry(stream, code));
    EXPECT_EQ(stream.Position(), 0);
}

// --- Lookups ---------------------------------------------------------------------------

TEST(FileFormatRegistry, LookupByExtension) {
    TRegistryScope registry;
    const struct {
        const char* Ext;
        int32_t Code; // 0: no entry
    } cases[] = {
        {"JPG", 3},   {".jpg", 3},     {"jpg", 3},  {"JpEg", 3},  {".tif", 1}, {"xif", 1},   {"V2", 28},
        {".lyr", 26}, {"rastrum", 26}, {"crw", 20}, {".SRW", 20}, {"pix", 11}, {"psb", 24},  {"svg", 31},
        {"ps", 17},   {"xyz", 0},      {"", 0},     {".", 0},     {"jp", 0},   {"tiff;", 0}, {"..jpg", 0},
    };
    // Case is ignored and one leading dot is dropped, so ".jpg" is found but "..jpg" is not. A
    // match needs one whole list item: "jp" is just the start of one, and "tiff;" reaches over the
    // separator. An empty name or a lone dot must not match the Raw Bitmap entry, whose extension
    // list is empty.
    for (const auto& c : cases) {
        const TRSFileFormatInfo* e = FileFormatInfoByExtension(c.Ext);
        EXPECT_EQ(e ? e->FileType : 0, c.Code) << c.Ext;
    }
}

TEST(FileFormatRegistry, LookupByCode) {
    TRegistryScope registry;
    EXPECT_EQ(FileFormatInfoByType(0), nullptr);
    EXPECT_EQ(FileFormatInfoByType(15), nullptr); // AVI is never registered
    EXPECT_EQ(FileFormatInfoByType(-1), nullptr);
    EXPECT_EQ(FileFormatInfoByType(3)->FullName, "JPEG Image");
    EXPECT_EQ(FileFormatInfoByType(7)->WriteFunction, nullptr); // cursors are read only
    EXPECT_EQ(FileFormatInfoByType(17)->ReadFunction, nullptr); // PostScript is write only
    // The suitable extension is the first of the list in lower case, so "JPEG;JPG;JPE;JIF;JFIF"
    // gives "jpeg". With an empty list, as in entry 21 or a default-constructed entry, the result
    // is an empty string.
    EXPECT_EQ(FileFormatInfoByType(3)->SuitableExtension(), "jpeg");
    EXPECT_EQ(FileFormatInfoByType(21)->SuitableExtension(), "");
    EXPECT_EQ(TRSFileFormatInfo().SuitableExtension(), "");
}

TEST(FileFormatRegistry, ExtensionsByIndex) {
    TRegistryScope registry;
    const std::vector<std::string> tiff{"TIFF", "TIF", "FAX", "G3N", "G3F", "XIF"};
    for (size_t i = 0; i < tiff.size(); ++i)
        EXPECT_EQ(FileFormatExtension(1, static_cast<int32_t>(i)), tiff[i]);
    // TIFF has six extensions at the indexes 0 to 5. An index past either end gives an empty
    // string and no exception, so a caller may loop until the result is empty.
    EXPECT_EQ(FileFormatExtension(1, 6), "");
    EXPECT_EQ(FileFormatExtension(1, -1), "");
    EXPECT_EQ(FileFormatExtensionCount(1), 6);
    EXPECT_EQ(FileFormatExtensionCount(20), 36);
    EXPECT_EQ(FileFormatExtension(20, 0), "CRW");
    EXPECT_EQ(FileFormatExtension(20, 35), "SRW");
    EXPECT_EQ(FileFormatExtensionCount(21), 0);
    // An unknown code counts 0 extensions, just as the known code 21 does, so the count cannot
    // tell a missing format from one without extensions.
    EXPECT_EQ(FileFormatExtensionCount(4242), 0);
    EXPECT_EQ(FileFormatExtension(4242, 0), "");
}

TEST(FileFormatRegistry, ImagingComponentListTakesItsExtensions) {
    // An extension named in WICFileTypes maps to the imaging component's entry, even when a
    // built-in entry lists it too; that entry then reads the listed extensions.
    TRegistryScope registry(true, "*.jpg;*.abc");
    const TRSFileFormatInfo* e = FileFormatInfoByExtension("jpg");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FileType, 99);
    EXPECT_EQ(e->Extensions, "JPG;ABC");
    EXPECT_EQ(FileFormatInfoByExtension(".ABC")->FileType, 99);
    // The component takes over single extensions, not whole formats: "jpeg" is not in its list and
    // still leads to the JPEG entry, although "jpg" no longer does.
    EXPECT_EQ(FileFormatInfoByExtension("jpeg")->FileType, 3);
    EXPECT_EQ(FileFormatExtensionCount(99), 2);
    EXPECT_EQ(FileFormatExtension(99, 1), "ABC");
    EXPECT_EQ(WICExtensionList(), "JPG;ABC");

    // The setting changed later: the entry follows on the next lookup.
    GetGlobalSettings()->SetWICFileTypes("*.qoi");
    // The new list replaces the old one and is not added to it. That is why "jpg" goes back to
    // entry 3 in the next check.
    EXPECT_EQ(FileFormatInfoByType(99)->Extensions, "QOI");
    EXPECT_EQ(FileFormatInfoByExtension("jpg")->FileType, 3);
    EXPECT_EQ(FileNameToFileType("x.qoi"), 99);
}

TEST(FileFormatRegistry, ImagingComponentListWithoutTheComponent) {
    // Without the imaging component there is no entry 99: the built-in entries keep their
    // extensions instead of losing them to a component that is not there.
    TRegistryScope registry(false, "*.jpg;*.abc");
    EXPECT_EQ(FileFormatInfoByType(99), nullptr);
    EXPECT_EQ(FileFormatInfoByExtension("jpg")->FileType, 3);
    // "abc" is named by the setting alone, so without the component no entry claims it and the
    // lookup gives null.
    EXPECT_EQ(FileFormatInfoByExtension("abc"), nullptr);
    EXPECT_EQ(FileNameToFileType("photo.jpg"), 3);
}

TEST(FileFormatRegistry, NothingWithoutRegistry) {
    // Freeing first makes the test independent of whatever ran before it. The lookups that follow
    // must cope with a missing registry by returning null, an empty string, 0 or false.
    FreeFileFormats();
    EXPECT_FALSE(FileFormatsFilled());
    EXPECT_EQ(GetGlobalSettings()->FileFormats(), nullptr);
    EXPECT_EQ(FileFormatInfoByType(3), nullptr);
    EXPECT_EQ(FileFormatInfoByExtension("jpg"), nullptr);
    EXPECT_EQ(FileFormatExtension(3, 0), "");
    EXPECT_EQ(RegistryFileTypeOfExtension(".png"), 0);
    EXPECT_FALSE(IsKnownFileFormat("a.png", true));
    UnregisterFileFormat(3); // nothing to remove
    // Removing from a missing registry is ignored, but adding to one throws, so a plug-in that
    // registers too early finds out at once.
    EXPECT_THROW(RegisterFileFormat(PlugIn(4097, "X", "X")), ERSException);
    FreeFileFormats(); // twice is harmless
}

// --- Registration and removal ------------------------------------------------------------

TEST(FileFormatRegistry, RegistrationAndRemoval) {
    TRegistryScope registry;
    // Later counts and indexes are relative to this number, so the test does not change when a
    // built-in format is added.
    const int32_t builtIn = GetGlobalSettings()->FileFormatCount();
    RegisterFileFormat(PlugIn(4097, "Quite OK Image", "QOI;QOIF"));
    RegisterFileFormat(PlugIn(4098, "Second", "SEC"));
    RegisterFileFormat(PlugIn(4097, "Duplicate", "DUP")); // accepted, never found by code
    EXPECT_EQ(GetGlobalSettings()->FileFormatCount(), builtIn + 3);
    EXPECT_EQ(FileFormatInfoByType(4097)->FullName, "Quite OK Image");
    EXPECT_EQ(FileFormatInfoByExtension(".qoif")->FileType, 4097);
    // The duplicate shares its code with the first entry but has its own extension. It can be
    // found by that extension while the lookup by code still stops at the entry before it.
    EXPECT_EQ(FileFormatInfoByExtension("dup")->FullName, "Duplicate");
    EXPECT_FALSE(FileFormatInfoByType(4097)->InternalFormat);
    EXPECT_THROW(RegisterFileFormat(nullptr), ERSException);

    // Removal takes the first entry of the code; the duplicate becomes the one found.
    UnregisterFileFormat(4097);
    EXPECT_EQ(FileFormatInfoByType(4097)->FullName, "Duplicate");
    EXPECT_EQ(FileFormatInfoByExtension("qoi"), nullptr);
    UnregisterFileFormat(4097);
    EXPECT_EQ(FileFormatInfoByType(4097), nullptr);
    UnregisterFileFormat(4097); // nothing left: nothing happens
    // Three entries were added and the two with code 4097 are gone, which leaves one more than at
    // the start. The gap is closed: 4098 was registered second and now stands directly after the
    // built-in entries.
    EXPECT_EQ(GetGlobalSettings()->FileFormatCount(), builtIn + 1);
    EXPECT_EQ(GetGlobalSettings()->GetFileFormat(builtIn)->FileType, 4098);

    // Built-in entries can be removed as well (the external image library replaces 17, 18).
    UnregisterFileFormat(17);
    UnregisterFileFormat(18);
    EXPECT_EQ(FileFormatInfoByType(18), nullptr);
    EXPECT_EQ(FileFormatInfoByExtension("eps"), nullptr);
    // One external entry is left and two built-in ones are gone, hence the start count plus 1
    // minus 2.
    EXPECT_EQ(GetGlobalSettings()->FileFormatCount(), builtIn - 1);
}

// Records registered while the registry is filled: an internal record's entry goes to its
// place (before the external entries), an external one's to the end, one listed only with
// the imaging component stays out without it; a record registered again replaces the first
// one and its entry; removal takes both. An external record needs the filled registry.
TEST(FileFormatRegistry, RecordsRegisteredWhileFilled) {
    const auto codes = [] { return RegisteredCodes(); };
    {
        TRegistryScope registry;
        // This entry comes from RegisterFileFormat and has no record behind it. It is here to show
        // that inserting and removing records leaves such an entry alone.
        RegisterFileFormat(PlugIn(4097, "Bare", "BAR"));
        // The descriptor sets neither CanRead nor CanWrite. The checks on its record further down
        // show that both follow from the routines given: there is a reader, so CanRead becomes
        // true, and with no writer CanWrite stays false.
        TRSFormatDescriptor external{.FileType = 4098, .FullName = "Outside", .Extensions = "OUT"};
        external.Place = kExternalPlace;
        external.External = true;
        external.ReadFunction = ReadNothing;
        external.TryFunction = TryNever;
        RegisterFormatRecord(external);
        // Place decides the position, not the time of registration: 35 puts this entry after
        // format 3 and before format 4, although the whole built-in table is already in the
        // registry.
        RegisterFormatRecord(
            TRSFormatDescriptor{.FileType = 4099, .FullName = "Inside", .Extensions = "INS", .Place = 35});
        // The registry scope has no imaging component, so this record is stored but gets no entry.
        // FormatRecord must find it where FileFormatInfoByType does not.
        RegisterFormatRecord(TRSFormatDescriptor{.FileType = 4100,
                                                 .FullName = "Component only",
                                                 .Extensions = "CMP",
                                                 .Listing = TRSFormatListing::rsflWithImagingComponent,
                                                 .Place = 36});
        std::vector<int32_t> want{1, 2, 3, 4099, 4};
        std::vector<int32_t> got = codes();
        // The iterator arithmetic below takes five codes from the front and two from the back,
        // which would be undefined on a shorter vector.
        ASSERT_GE(got.size(), 5u);
        EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + 5), want);
        // The external entries stay behind the internal ones and in the order they were
        // registered: the bare 4097 first, then 4098.
        EXPECT_EQ(std::vector<int32_t>(got.end() - 2, got.end()), (std::vector<int32_t>{4097, 4098}));
        EXPECT_EQ(FileFormatInfoByType(4100), nullptr);
        ASSERT_NE(FormatRecord(4100), nullptr);
        EXPECT_TRUE(FileFormatInfoByType(4099)->InternalFormat);
        EXPECT_EQ(FileFormatInfoByType(4099)->ReadFunction, nullptr); // it says it cannot read
        const TRSFileFormatInfo* outside = FileFormatInfoByType(4098);
        EXPECT_FALSE(outside->InternalFormat);
        EXPECT_EQ(outside->ReadFunction, &ReadNothing);
        EXPECT_EQ(outside->WriteFunction, nullptr);
        EXPECT_EQ(outside->TryFunction, &TryNever);
        EXPECT_TRUE(FormatRecord(4098)->CanRead);
        EXPECT_FALSE(FormatRecord(4098)->CanWrite);

        // Same code and place, but a new name and now readable. The checks below expect one entry
        // for the code with the new name. Since CanRead is set without a routine, the entry gets
        // the placeholder reader where it had null before.
        RegisterFormatRecord(
            TRSFormatDescriptor{.FileType = 4099, .FullName = "Inside again", .CanRead = true, .Place = 35});
        const std::vector<int32_t> after = codes();
        EXPECT_EQ(std::count(after.begin(), after.end(), 4099), 1);
        EXPECT_EQ(FileFormatInfoByType(4099)->FullName, "Inside again");
        EXPECT_EQ(FileFormatInfoByType(4099)->ReadFunction, &PlaceholderRead);

        // Routines go into the record of their code only.
        RegisterIOCodec(4099, TRSIOCodec{{}, {}, [](TStream&, int32_t) { return true; }});
        EXPECT_TRUE(static_cast<bool>(FindIOCodec(4099).DeletePage));
        // No record has the code 4321, so there is nothing to hold the routines. The registration
        // is accepted without an error, but the lookup returns a codec whose DeletePage is empty.
        RegisterIOCodec(4321, TRSIOCodec{{}, {}, [](TStream&, int32_t) { return true; }});
        EXPECT_FALSE(static_cast<bool>(FindIOCodec(4321).DeletePage));

        // 4100 is included although it has no entry: removing a record must also work when only
        // the record exists.
        for (int32_t code : {4098, 4099, 4100}) {
            UnregisterFormatRecord(code);
            EXPECT_EQ(FormatRecord(code), nullptr);
            EXPECT_EQ(FileFormatInfoByType(code), nullptr);
        }
        // The routines were kept in the record, so they went away with it.
        EXPECT_FALSE(static_cast<bool>(FindIOCodec(4099).DeletePage));
        EXPECT_EQ(FileFormatInfoByType(4097)->FullName, "Bare"); // a bare entry is no record's
    }
    // The registry scope of the block above has ended here. The record is marked external, so its
    // registration must throw, and the check after it makes sure that the failed call leaves no
    // record behind.
    TRSFormatDescriptor external{.FileType = 4098, .FullName = "Outside", .Extensions = "OUT"};
    external.External = true;
    EXPECT_THROW(RegisterFormatRecord(external), ERSException);
    EXPECT_EQ(FormatRecord(4098), nullptr);
}

TEST(FileFormatRegistry, FillAgainStartsOver) {
    TRegistryScope registry;
    RegisterFileFormat(PlugIn(4097, "Q", "Q"));
    // Filling a filled registry must neither keep the plug-in's entry nor append the built-in ones
    // a second time. The count below would show either.
    FillFileFormats();
    EXPECT_EQ(FileFormatInfoByType(4097), nullptr);
    EXPECT_EQ(GetGlobalSettings()->FileFormatCount(), static_cast<int32_t>(BuiltInTable().size()));
}

// --- The start and stop chain --------------------------------------------------------------

TEST(FileFormatRegistry, StartAndStopOfTheBitmapUnit) {
    FreeFileFormats();
    StartBitmapsUnit();
    EXPECT_TRUE(FileFormatsFilled());
    EXPECT_EQ(GetGlobalSettings()->FileFormatCount(), static_cast<int32_t>(BuiltInTable().size()));
    // The dialog helpers find a file type's entry in a filter through the registry.
    const std::string filter = "PNG (*.png)|*.png|TIFF (*.tiff;*.tif)|*.tiff;*.tif";
    // The result counts filter pairs from 1: TIFF is the second pair, so it is 2, and 0 means that
    // no pair fits. The helper learns the type's extensions from the registry, which is why the
    // same call gives 0 after the stop below.
    EXPECT_EQ(FilterIndexForFileType(filter, 1, true), 2);
    EXPECT_EQ(FilterIndexForFileType(filter, 21, true), 0); // no extension
    StopBitmapsUnit();
    EXPECT_FALSE(FileFormatsFilled());
    EXPECT_EQ(GetGlobalSettings()->FileFormats(), nullptr);
    EXPECT_EQ(FilterIndexForFileType(filter, 1, true), 0);
    StopBitmapsUnit(); // a second stop does nothing
}

TEST(FileFormatRegistry, LivesFromTheBitmapStepToItsStop) {
    // Here the unit is not started by hand: its start and stop are registered for the bitmap step,
    // and the scope object below runs them when it is created and destroyed.
    RegisterStaticUnit(TRSStaticUnitStep::BitmapUnit, StartBitmapsUnit, StopBitmapsUnit);
    FreeFileFormats();
    {
        TRSStaticUnitsScope started;
        EXPECT_TRUE(FileFormatsFilled());
        EXPECT_EQ(FileFormatInfoByExtension("png")->FileType, 8);
    }
    EXPECT_FALSE(FileFormatsFilled());
    EXPECT_EQ(FileFormatInfoByType(8), nullptr);
    // Takes back the registration made at the top of the test, which would otherwise stay in place
    // after it.
    UnregisterStaticUnit(TRSStaticUnitStep::BitmapUnit);
}

// --- Codes of names -----------------------------------------------------------------------

TEST(FileFormatRegistry, RegistryCodeOfExtensionAndName) {
    TRegistryScope registry;
    const struct {
        const char* Ext;
        int32_t Code;
    } cases[] = {{".png", 8}, {"PNG", 8},  {".mpg", 23}, {"mpeg", 23}, {".MPE", 23}, {".wmv", 22},
                 {"avi", 0},  {".zzz", 0}, {"", 0},      {".cur", 7},  {"dcx", 19}};
    // The video codes 22 and 23 are found although no such entries are in the built-in table. AVI
    // is different: this function gives 0 for it, while FileNameToFileType can return 15 when
    // asked for it.
    for (const auto& c : cases)
        EXPECT_EQ(RegistryFileTypeOfExtension(c.Ext), c.Code) << c.Ext;
    EXPECT_EQ(RegistryFileTypeOfFileName("/photos/a.b/scan.TIFF"), 1);
    // The dot belongs to the folder "a.b", not to the file name, so the name has no extension and
    // the code is 0.
    EXPECT_EQ(RegistryFileTypeOfFileName("/photos/a.b/scan"), 0);
    EXPECT_EQ(RegistryFileTypeOfFileName("clip.Wmv"), 22);
}

TEST(FileFormatRegistry, KnownFileFormats) {
    TRegistryScope registry;
    // The second argument says whether videos count as known, so the same name gives different
    // answers in these two checks.
    EXPECT_TRUE(IsKnownFileFormat("a/B.WMV", true));
    EXPECT_FALSE(IsKnownFileFormat("a/B.WMV", false));
    EXPECT_TRUE(IsKnownFileFormat("clip.avi", true));
    EXPECT_FALSE(IsKnownFileFormat("clip.mpeg", false));
    // Known means readable here. PostScript and SVG are in the registry but have no read routine,
    // so they are refused even with videos allowed.
    EXPECT_FALSE(IsKnownFileFormat("page.ps", true)); // PostScript is write only
    EXPECT_FALSE(IsKnownFileFormat("drawing.svg", true));
    EXPECT_TRUE(IsKnownFileFormat("photo.jpg", false));
    EXPECT_TRUE(IsKnownFileFormat("cursor.CUR", false));
    EXPECT_FALSE(IsKnownFileFormat("readme", true));
    EXPECT_FALSE(IsKnownFileFormat("notes.txt", true));
}

TEST(FileFormatRegistry, FileNameToFileTypeTable) {
    TRegistryScope registry;
    const struct {
        const char* Name;
        int32_t Code;
    } cases[] = {
        {"a.jpg", 3},  {"a.JFIF", 3},    {"a.jp2", 13},  {"a.jpc", 14},   {"a.pcx", 4},  {"a.dcx", 19},
        {"a.gif", 2},  {"a.g3n", 1},     {"a.png", 8},   {"a.rle", 5},    {"a.win", 11}, {"a.pxm", 12},
        {"a.ico", 6},  {"a.wbmp", 16},   {"a.eps", 17},  {"a.pdfa", 18},  {"a.psb", 24}, {"a.jxr", 29},
        {"a.dds", 32}, {"a.avcs", 33},   {"a.webp", 34}, {"a.dicom", 28}, {"a.all", 27}, {"a.lyr", 26},
        {"a.cur", 7},  {"a.emf", 10},    {"a.wmf", 9},   {"a.rsv", 25},   {"a.svg", 31}, {"a.nef", 20},
        {"a.IIQ", 20}, {"a.avi", 0},     {"a.pix", 11},  {"a.xif", 1},    {"a.vda", 11}, {"a", 0},
        {"a.", 0},     {"dir.jpg/a", 0},
    };
    // The scope runs without the imaging component, yet "jxr", "dds", "avcs" and "webp" still give
    // 29, 32, 33 and 34: the name table does not depend on which entries are registered. It also
    // knows spellings that no entry lists, such as "win" and "pdfa". AVI gives 0 with the default
    // arguments.
    for (const auto& c : cases)
        EXPECT_EQ(FileNameToFileType(c.Name), c.Code) << c.Name;
    // "pix" and "xif" come from the registry (the fixed table does not list them).
    EXPECT_EQ(FileNameToFileType("a.pix", false, false), 0);
    EXPECT_EQ(FileNameToFileType("a.xif", false, false), 0);
    // The second argument admits AVI, which then gives 15. The third one controls the fallback to
    // the registry, and it is off here, so the code comes from the name table.
    EXPECT_EQ(FileNameToFileType("a.avi", true, false), 15);
    RegisterFileFormat(PlugIn(4097, "Quite OK Image", "QOI"));
    EXPECT_EQ(FileNameToFileType("a.qoi"), 4097);
    // A plug-in's extension is known to the registry alone, so the name is unknown once that
    // fallback is switched off.
    EXPECT_EQ(FileNameToFileType("a.qoi", true, false), 0);
}

// The name table is the records' name patterns, read in record order: that order must not
// matter, so no pattern may name two formats.
TEST(FileFormatRegistry, NamePatternsNameOneFormatEach) {
    // Maps each pattern to the first format that named it. No registry scope is needed, because
    // the records themselves are registered for the whole run by the test environment.
    std::map<std::string, int32_t> owner;
    for (const TRSFormatDescriptor* d : FormatRecords()) {
        if (!d->NamePatterns)
            continue;
        // The added semicolon lets the loop treat the last pattern like the others: "a;b" becomes
        // "a;b;" and yields "a" and "b". Lower case makes patterns that differ in case alone count
        // as the same. An empty list or a trailing semicolon yields an empty pattern, which would
        // clash as soon as a second format had one.
        const std::string patterns = LowerCase(d->NamePatterns) + ";";
        for (size_t from = 0, end; (end = patterns.find(';', from)) != std::string::npos; from = end + 1) {
            // When the pattern is already there, emplace changes nothing and returns the existing
            // item, so the message can name both formats that claim it.
            const auto [it, added] = owner.emplace(patterns.substr(from, end - from), d->FileType);
            EXPECT_TRUE(added) << it->first << " names " << it->second << " and " << d->FileType;
        }
    }
    // Guards against passing for the wrong reason: with no records or no patterns the loop above
    // would check nothing.
    EXPECT_GT(owner.size(), 60u);
}

TEST(FileFormatRegistry, PDFReaderCode) {
    TRegistryScope registry;
    // No PDF renderer on this system: the built-in code, unless a plug-in reads PDF.
    EXPECT_EQ(ActivePDFPlugIn(), 0);
    EXPECT_EQ(FileNameToFileType("doc.pdf"), 18);
    RegisterFileFormat(PlugIn(8196, "PDF (library)", "PDF"));
    EXPECT_EQ(ActivePDFPlugIn(), 8196);
    EXPECT_EQ(FileNameToFileType("doc.PDF"), 8196);
    // Both plug-ins are present now, and 8222 is chosen although 8196 was registered first and is
    // still there.
    RegisterFileFormat(PlugIn(8222, "PDF (plug-in)", "PDF"));
    EXPECT_EQ(ActivePDFPlugIn(), 8222);
}

TEST(FileFormatRegistry, MultiImageTypes) {
    // The test sets up no registry scope and asks by code alone. Reading and writing several
    // images are separate abilities: 17 is expected for writing only, 22, 32 and 8196 for reading
    // only, and 8222 for both. A plug-in code such as 4097 is not taken for a multi-image format.
    for (int32_t code : {1, 2, 6, 15, 18, 19, 22, 23, 28, 32, 33, 34, 99, 8196, 8222})
        EXPECT_TRUE(IsMultiImageReadableType(code)) << code;
    for (int32_t code : {0, 3, 7, 8, 17, 20, 4097})
        EXPECT_FALSE(IsMultiImageReadableType(code)) << code;
    for (int32_t code : {1, 2, 6, 15, 17, 18, 19, 28, 8222})
        EXPECT_TRUE(IsMultiImageWritableType(code)) << code;
    for (int32_t code : {3, 7, 22, 32, 8196})
        EXPECT_FALSE(IsMultiImageWritableType(code)) << code;
}

// --- Dialog filters -------------------------------------------------------------------------

const std::string kJPEGPair = "JPEG Image (*.jpeg;*.jpg;*.jpe;*.jif;*.jfif)|*.jpeg;*.jpg;*.jpe;*.jif;*.jfif";

// The pairs of a filter ("description|patterns").
std::vector<std::string> Pairs(const std::string& Filter) {
    // The filter is first cut at every bar and the pieces are then joined two by two:
    // "A|*.a|B|*.b" gives four parts and two pairs. An empty filter gives one empty part and so no
    // pair.
    std::vector<std::string> parts, pairs;
    size_t start = 0;
    for (;;) {
        const size_t bar = Filter.find('|', start);
        parts.push_back(Filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Written as i + 1 < size so that a last part without a partner is dropped instead of being
    // read past the end. A test that expects an exact number of pairs would notice the loss.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.push_back(parts[i] + "|" + parts[i + 1]);
    return pairs;
}

bool EndsWith(const std::string& S, const std::string& Tail) {
    // The size has to be compared first: with a tail longer than the string the unsigned
    // difference would wrap around and compare would throw.
    return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

std::string Description(const std::string& Pair) {
    // Without a bar, find returns npos and substr then returns the whole string, so a bare
    // description passes through unchanged.
    return Pair.substr(0, Pair.find('|'));
}

TEST(FileDialogFilter, OpenFilterOfImagesAndVideos) {
    TRegistryScope registry;
    // The -1 asks for no default type and the 0 sets no limit on the patterns per format. The
    // later tests pass 8 and 1 here to show the effect of both.
    const std::string filter = BuildFileDialogFilter(false, TRSShowFormats::rssfImagesAndVideos, -1, 0, "");
    const std::vector<std::string> pairs = Pairs(filter);
    ASSERT_GE(pairs.size(), 5u);
    const std::string all = pairs[0];
    // The header shows one pattern for each of the first five formats in dialog order and then
    // dots. The full list is in the second half of the pair.
    EXPECT_EQ(Description(all), "All Image Files (*.jpeg;*.png;*.bmp;*.tiff;*.gif...)");
    EXPECT_EQ(pairs[1], "All Files (*.*)|*.*");
    EXPECT_EQ(pairs[2], kJPEGPair);
    EXPECT_EQ(Description(pairs[3]), "Portable Network Graphics (*.png)");
    // Formats in the fixed order first, then the rest of the registry, then the videos;
    // each once; write-only formats are not offered for opening.
    std::vector<std::string> names;
    // The first two pairs are the all-images and all-files headers. From the others the name is
    // kept up to " (", so the order can be compared without the patterns.
    for (size_t i = 2; i < pairs.size(); ++i)
        names.push_back(Description(pairs[i]).substr(0, Description(pairs[i]).find(" (")));
    const std::vector<std::string> want{"JPEG Image",
                                        "Portable Network Graphics",
                                        "Windows Bitmap",
                                        "TIFF Image",
                                        "GIF Image",
                                        "DICOM Medical Image",
                                        "Camera Raw Image",
                                        "Rastrum Layers",
                                        "Photoshop PSD",
                                        "JPEG2000",
                                        "JPEG2000 Code Stream",
                                        "Windows Metafile",
                                        "Enhanced Metafile",
                                        "Windows Icon",
                                        "Windows Cursor",
                                        "PaintBrush",
                                        "Targa Image",
                                        "Portable Pixmap",
                                        "Wireless Bitmap",
                                        "Multipage PCX",
                                        "Vector Objects File",
                                        "Vector Advanced File",
                                        "AVI Video",
                                        "MPEG Video",
                                        "Windows Media Video"};
    EXPECT_EQ(names, want);
    // The camera-raw entry shows 7 patterns, but lists all 36.
    for (const std::string& p : pairs)
        if (p.rfind("Camera Raw Image", 0) == 0) {
            // Seven patterns are shown and the dots stand for the other 29. The JPEG entry has
            // five patterns and shows them all without dots.
            EXPECT_EQ(Description(p), "Camera Raw Image (*.crw;*.cr2;*.cr3;*.dng;*.nef;*.raw;*.raf...)");
            EXPECT_EQ(p.substr(p.find('|') + 1), FileTypeExtensionMask(20));
        }
    // The all-images patterns hold every pattern of every offered format and the videos.
    EXPECT_NE(all.find("*.srw;"), std::string::npos);
    EXPECT_NE(all.find("*.lyr;"), std::string::npos);
    EXPECT_EQ(all.find("*.svg"), std::string::npos);
    EXPECT_TRUE(EndsWith(all, "*.avi;*.mpeg;*.mpg;*.wmv")) << all;
}

// With a default type, a save filter is reduced to that format's pair followed by the extra
// filters. The other formats and the headers are left out.
TEST(FileDialogFilter, SaveFilters) {
    TRegistryScope registry;
    EXPECT_EQ(
        BuildFileDialogFilter(true, TRSShowFormats::rssfImagesAndVideos, 3, 0, "Foo file (*.foo)|*.foo"),
        kJPEGPair + "|Foo file (*.foo)|*.foo");
    // Without a default type: every writable format, no header; the vector formats only
    // while the vector editor is in use, AVI but no other video.
    const std::string all = BuildFileDialogFilter(true, TRSShowFormats::rssfImagesAndVideos, -1, 0, "");
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the filter begins with the JPEG pair and no header stands before it.
    EXPECT_EQ(all.rfind(kJPEGPair, 0), 0u);
    EXPECT_EQ(all.find("All Files"), std::string::npos);
    EXPECT_EQ(all.find("Vector Objects File"), std::string::npos);
    EXPECT_EQ(all.find("Windows Cursor"), std::string::npos);
    EXPECT_NE(all.find("|PostScript (*.ps;*.eps)|*.ps;*.eps|"), std::string::npos);
    EXPECT_NE(all.find("Scalable Vector Graphics"), std::string::npos);
    EXPECT_TRUE(EndsWith(all, "|AVI Video (*.avi)|*.avi"));
    EXPECT_EQ(all.find("MPEG Video"), std::string::npos);
    // The flag belongs to the global settings, so it is set back right after the filter is built
    // and before the checks that use the result.
    GetGlobalSettings()->SetRSVectBeingUsed(true);
    const std::string withVector = BuildFileDialogFilter(true, TRSShowFormats::rssfImagesOnly, -1, 0, "");
    GetGlobalSettings()->SetRSVectBeingUsed(false);
    EXPECT_NE(withVector.find("Vector Objects File (*.rsv)|*.rsv"), std::string::npos);
    EXPECT_NE(withVector.find("Vector Advanced File"), std::string::npos);
    EXPECT_EQ(withVector.find("AVI Video"), std::string::npos);
}

TEST(FileDialogFilter, DefaultTypeAndExtraFilters) {
    TRegistryScope registry;
    // The default type comes first, then the extra filters, then the two headers. The blanks
    // around the extra filters are there on purpose: the expected pairs have none, neither before
    // "Foo" nor after "*.bar".
    const std::string open = BuildFileDialogFilter(false, TRSShowFormats::rssfImagesOnly, 8, 1,
                                                   " Foo (*.foo)|*.foo|Bar (*.bar)|*.bar ");
    const std::vector<std::string> pairs = Pairs(open);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0], "Portable Network Graphics (*.png)|*.png");
    EXPECT_EQ(pairs[1], "Foo (*.foo)|*.foo");
    EXPECT_EQ(pairs[2], "Bar (*.bar)|*.bar");
    // The all-images list keeps one pattern per format (limit 1) and adds the extra ones.
    EXPECT_TRUE(EndsWith(pairs[3],
                         "|*.jpeg;*.png;*.bmp;*.tiff;*.gif;*.dicom;*.crw;*.rsn;*.psd;*.jp2;*.j2k;*.wmf;*.emf;"
                         "*.ico;*.cur;*.pcx;*.targa;*.pxm;*.wbmp;*.dcx;*.rsv;*.all;*.foo;*.bar"))
        << pairs[3];
    // JPEG lists five patterns, but the limit of 1 lets just "*.jpeg" into the all-images list.
    EXPECT_EQ(pairs[3].find("*.jpg;"), std::string::npos);
    EXPECT_EQ(pairs[4], "All Files (*.*)|*.*");
}

TEST(FileDialogFilter, FormatGroups) {
    TRegistryScope registry;
    // Layer formats first, in their own order; opening skips the unreadable ones.
    const auto layersSave =
        Pairs(BuildFileDialogFilter(true, TRSShowFormats::rssfLayerFormatsOnly, -1, 0, ""));
    ASSERT_EQ(layersSave.size(), 4u);
    EXPECT_EQ(Description(layersSave[0]), "Rastrum Layers (*.rsn;*.rastrum;*.lyr)");
    EXPECT_EQ(Description(layersSave[1]), "Photoshop PSD (*.psd;*.psb)");
    EXPECT_EQ(Description(layersSave[2]), "Scalable Vector Graphics (*.svg)");
    EXPECT_EQ(Description(layersSave[3]), "Adobe PDF (*.pdf)");
    // The same group for opening loses SVG, which is write only, and PDF. The two headers take
    // their places, so there are again four pairs, but different ones.
    const auto layersOpen =
        Pairs(BuildFileDialogFilter(false, TRSShowFormats::rssfLayerFormatsOnly, -1, 0, ""));
    ASSERT_EQ(layersOpen.size(), 4u); // all images, all files, 26, 24 (no PDF reader here)
    // With two formats the header names one pattern of each and needs no dots.
    EXPECT_EQ(Description(layersOpen[0]), "All Image Files (*.rsn;*.psd)");
    EXPECT_EQ(Description(layersOpen[3]), "Photoshop PSD (*.psd;*.psb)");
    // Videos only: the all-videos header and the three video pairs.
    EXPECT_EQ(
        BuildFileDialogFilter(false, TRSShowFormats::rssfVideosOnly, -1, 0, ""),
        "All Video Files (*.avi;*.mpeg;*.mpg;*.wmv)|*.avi;*.mpeg;*.mpg;*.wmv|All Files (*.*)|*.*"
        "|AVI Video (*.avi)|*.avi|MPEG Video (*.mpeg;*.mpg)|*.mpeg;*.mpg|Windows Media Video (*.wmv)|*.wmv");
    // Multi-image formats only, in registry order.
    std::vector<std::string> multi;
    for (const auto& p : Pairs(BuildFileDialogFilter(true, TRSShowFormats::rssfMultiImagesOnly, -1, 0, "")))
        multi.push_back(Description(p).substr(0, Description(p).find(" (")));
    // PostScript is listed because this is a save filter. AVI is not, although
    // IsMultiImageWritableType accepts its code 15.
    EXPECT_EQ(multi,
              (std::vector<std::string>{"TIFF Image", "GIF Image", "Windows Icon", "DICOM Medical Image",
                                        "PostScript", "Adobe PDF", "Multipage PCX"}));
    // All only: no all-images header.
    EXPECT_EQ(
        BuildFileDialogFilter(false, TRSShowFormats::rssfAllOnly, -1, 0, "").rfind("All Files (*.*)|*.*|", 0),
        0u);
}

TEST(FileDialogFilter, PatternLists) {
    TRegistryScope registry;
    EXPECT_EQ(FileTypeExtensionMask(3), "*.jpeg;*.jpg;*.jpe;*.jif;*.jfif");
    EXPECT_EQ(FileTypeExtensionMask(21), "");
    EXPECT_EQ(FileTypeExtensionMask(4242), "");
    const std::string read = FormatsExtensionMask(true, false, true);
    // These masks follow the registry order and begin with TIFF, unlike the dialog filter, which
    // puts JPEG first.
    EXPECT_EQ(read.rfind("*.tiff;*.tif;*.fax;", 0), 0u);
    // The video patterns are added in upper case while those of the formats are in lower case, so
    // a caller that compares them must ignore case.
    EXPECT_TRUE(EndsWith(read, ";*.AVI;*.MPE;*.MPG;*.MPEG;*.WMV"));
    EXPECT_EQ(read.find("*.svg"), std::string::npos);
    // The Raw Bitmap entry has no extensions and must be skipped entirely, or it would leave an
    // empty pattern between two semicolons.
    EXPECT_EQ(read.find(";;"), std::string::npos);
    const std::string write = FormatsExtensionMask(false, true, true);
    EXPECT_TRUE(EndsWith(write, ";*.svg;*.AVI"));
    EXPECT_EQ(write.find("*.cur"), std::string::npos);
    EXPECT_TRUE(EndsWith(FormatsExtensionMask(false, true, false), ";*.svg"));
    // With neither reading nor writing asked for, no format contributes and AVI stands alone,
    // without a semicolon in front of it.
    EXPECT_EQ(FormatsExtensionMask(false, false, true), "*.AVI");
    EXPECT_EQ(FormatsExtensionMask(false, false, false), "");
}

} // namespace formats_test
} // namespace rs
