// TIOParams: defaults, couplings, copies, derived texts, metadata groups, EXIF and GPS
// forms, IPTC fields, XMP and the dictionary, and the parameters of bitmaps.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "registry_scope.h"
#include "required_tool.h"
#include "rsannot.h"
#include "rsconvertcolor.h"
#include "rsdicomtags.h"
#include "rsdictionary.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "rsxicc.h"
#include "scoped_env.h"
#include "stringlist.h"

namespace rs {
namespace ioparams_test {

// ---------------------------------------------------------------------------
// Helpers

std::string S(int32_t v) {
    return std::to_string(v);
}
// Take care with string literals: a const char* converts to bool before it converts to
// std::string, so S("x") would pick this overload and give "true". The field rows below therefore
// write their texts with the s suffix.
std::string S(bool v) {
    return v ? "true" : "false";
}
std::string S(double v) {
    return FloatToStr(v);
}
std::string S(const std::string& v) {
    // The quotes make an empty text visible in a failure message and keep the text "0" apart from
    // the number 0.
    return "\"" + v + "\"";
}
std::string S(TRGB c) {
    // The members are printed by name as red, green, blue, whatever their order in memory, so a
    // row expecting (1,2,3) reads like a CreateRGB call.
    return "(" + S(int32_t{c.r}) + "," + S(int32_t{c.g}) + "," + S(int32_t{c.b}) + ")";
}
template <typename E>
requires std::is_enum_v<E> std::string S(E v) {
    // Enumerations are compared by ordinal, and the # keeps ordinal 1 apart from the number 1. The
    // constraint limits this template to enumerations, so other types still go to the overloads
    // above.
    return "#" + std::to_string(static_cast<int>(v));
}

// The message language for one test (texts with words depend on it).
class ScopedMsgLanguage {
  public:
    // The old language is read in the initializer, before the body replaces it; the order matters
    // because both work on the one global settings object.
    explicit ScopedMsgLanguage(TMsgLanguage L) : fOld(GetGlobalSettings()->MsgLanguage()) {
        GetGlobalSettings()->SetMsgLanguage(L);
    }
    // Restoring in the destructor also covers a test that leaves early through an ASSERT, so the
    // language does not leak into later tests of the same process.
    ~ScopedMsgLanguage() { GetGlobalSettings()->SetMsgLanguage(fOld); }

  private:
    TMsgLanguage fOld;
};

// A stand-in I/O component: its bitmap, a PDF viewer, DPI notifications, the abort flag.
class FakeIO : public TObject, public IRSIOParamsOwner, public IRSPdfViewerPages {
  public:
    // Borrowed, not owned: the test keeps the bitmap alive as long as parameters attached to this
    // object may ask for it.
    TRSBitmap* Bitmap = nullptr;
    bool BitmapRaises = false;
    bool PdfActive = false;
    int32_t Page = 0;
    int32_t Pages = 0;
    int32_t DpiNotifications = 0;
    bool Abort = false;

    // Gives the three answers the parameters have to cope with: a bitmap, null for a component
    // that has none, and an exception. The owner test expects a different result for null than for
    // the exception.
    TRSBitmap* IOParamsBitmap() override {
        if (BitmapRaises)
            throw std::runtime_error("no bitmap");
        return Bitmap;
    }
    // The fake is its own PDF viewer. Switching PdfActive makes the viewer appear or vanish
    // between two calls, so the parameters are expected to ask again and not to remember an
    // earlier answer.
    IRSPdfViewerPages* IOParamsPdfViewer() override { return PdfActive ? this : nullptr; }
    // Counting the calls lets a test tell one notification per change from none or from two.
    void IOParamsDpiChanged() override { ++DpiNotifications; }
    bool IOParamsAborting() const override { return Abort; }
    void SetIOParamsAborting(bool Value) override { Abort = Value; }
    int32_t PageIndex() const override { return Page; }
    void SetPageIndex(int32_t Index) override { Page = Index; }
    int32_t PageCount() const override { return Pages; }
};

// ---------------------------------------------------------------------------
// Defaults

TEST(IOParamsDefaults, AfterCreate) {
    TIOParams p;
    struct Row {
        const char* Name;
        std::string Value;
        std::string Expected;
    };
    // Values of different types are turned into text so that one table can hold them. The objects
    // made on first use are asked through their _Assigned functions, because calling the plain
    // getter would create them and spoil the answer. Several numbers, such as the 300 DPI and the
    // quality of 80, come from the global settings, so the rows hold only while the other tests
    // put those settings back.
    const Row rows[] = {
        {"Width", S(p.Width()), "0"},
        {"Height", S(p.Height()), "0"},
        {"DpiX", S(p.DpiX()), "300"},
        {"DpiY", S(p.DpiY()), "300"},
        {"BitsPerSample", S(p.BitsPerSample()), "8"},
        {"SamplesPerPixel", S(p.SamplesPerPixel()), "3"},
        {"FileType", S(p.FileType()), "0"},
        {"GetMetaData", S(p.GetMetaData()), "true"},
        {"GIF_Version", S(p.GIF_Version()), "\"GIF89a\""},
        {"GIF_Action", S(p.GIF_Action()), S(TRSGIFAction::ioGIF_DrawBackground)},
        {"TIFF_Orientation", S(p.TIFF_Orientation()), "1"},
        {"EXIF_Orientation", S(p.EXIF_Orientation()), "0"},
        {"TIFF_SubIndex", S(p.TIFF_SubIndex()), "-1"},
        {"TIFF_GetTile", S(p.TIFF_GetTile()), "-1"},
        {"TIFF_PageNumber", S(p.TIFF_PageNumber()), "-1"},
        {"TIFF_JPEGQuality", S(p.TIFF_JPEGQuality()), "80"},
        {"TIFF_ByteOrder", S(p.TIFF_ByteOrder()), S(TIOByteOrder::ioLittleEndian)},
        {"TIFF_Normalize32fImages", S(p.TIFF_Normalize32fImages()), "true"},
        {"PCX_Version", S(p.PCX_Version()), "5"},
        {"BMP_Version", S(p.BMP_Version()), S(TIOBMPVersion::ioBMP_BM3)},
        {"ICO_Background", S(p.ICO_Background()), "(255,255,255)"},
        {"ICO_BitCount[0]", S(p.ICO_BitCount()[0]), "8"},
        {"ICO_BitCount[1]", S(p.ICO_BitCount()[1]), "0"},
        {"ICO_Sizes[0].Width", S(p.ICO_Sizes()[0].Width), "0"},
        {"JPEG_Quality", S(p.JPEG_Quality()), "80"},
        {"JPEG_ColorSpace", S(p.JPEG_ColorSpace()), S(TIOJPEGColorspace::ioJPEG_YCbCr)},
        {"JPEG_CromaSubsampling", S(p.JPEG_CromaSubsampling()), S(TIOJPEGCromaSubsampling::ioJPEG_HIGH)},
        {"JPEG_Scale", S(p.JPEG_Scale()), S(TIOJPEGScale::ioJPEG_FULLSIZE)},
        {"JPEG_Scale_Used", S(p.JPEG_Scale_Used()), "1"},
        {"J2000_Rate", S(p.J2000_Rate()), "0.95"},
        {"J2000_Quality", S(p.J2000_Quality()), "100"},
        {"PNG_Compression", S(p.PNG_Compression()), "5"},
        {"TGA_Compressed", S(p.TGA_Compressed()), "true"},
        {"TGA_Gamma", S(p.TGA_Gamma()), "2.2"},
        {"TGA_Date", S(p.TGA_Date()), S(Date())},
        {"HDP_ImageQuality", S(p.HDP_ImageQuality()), "0.9"},
        {"PSD_ReplaceLayers", S(p.PSD_ReplaceLayers()), "true"},
        {"PSD_HasMergedImage", S(p.PSD_HasMergedImage()), "true"},
        {"SVG_ImageCompression", S(p.SVG_ImageCompression()), "8"},
        {"RSN_Compression", S(p.RSN_Compression()), "-1"},
        {"RSN_StoreBackground", S(p.RSN_StoreBackground()), "true"},
        {"BMPRAW_RowAlign", S(p.BMPRAW_RowAlign()), "8"},
        {"PS_PaperWidth", S(p.PS_PaperWidth()), "595"},
        {"PS_PaperHeight", S(p.PS_PaperHeight()), "842"},
        {"PS_Compression", S(p.PS_Compression()), S(TIOPSCompression::ioPS_G4FAX)},
        {"PS_Title", S(p.PS_Title()), "\"No Title\""},
        {"PDF_PaperSize", S(p.PDF_PaperSize()), S(TIOPDFPaperSize::rspA4)},
        {"PDF_Compression", S(p.PDF_Compression()), S(TIOPDFCompression::ioPDF_G4FAX)},
        {"RAW_Gamma", S(p.RAW_Gamma()), "2.222"},
        {"RAW_GammaToeSlope", S(p.RAW_GammaToeSlope()), "4.5"},
        {"RAW_AutoBright", S(p.RAW_AutoBright()), "true"},
        {"RAW_QuickInterpolate", S(p.RAW_QuickInterpolate()), "true"},
        {"RAW_OutputColorSpace", S(p.RAW_OutputColorSpace()), S(TRSRAWOutputColorSpace::rsrcsSRGB)},
        {"RAW_EmbeddedJpegMinWidth", S(p.RAW_EmbeddedJpegMinWidth()), "800"},
        {"DICOM_RescaleSlope", S(p.DICOM_RescaleSlope()), "1"},
        {"DICOM_Compression", S(p.DICOM_Compression()), S(TRSDicomCompression::rsdcUncompressed)},
        {"DICOM_ContainsImage", S(p.DICOM_ContainsImage()), "true"},
        {"DICOM_J2000Rate", S(p.DICOM_J2000Rate()), "0.07"},
        {"DICOM_JPEGQuality", S(p.DICOM_JPEGQuality()), "80"},
        {"EXIF_XResolution", S(p.EXIF_XResolution()), "0"},
        {"EXIF_BrightnessValue", S(p.EXIF_BrightnessValue()), "-1000"},
        {"EXIF_ISOSpeedRatings(0)", S(p.EXIF_ISOSpeedRatings(0)), "0"},
        {"EXIF_WhitePoint(1)", S(p.EXIF_WhitePoint(1)), "-1"},
        {"EXIF_Tags.size", S(static_cast<int32_t>(p.EXIF_Tags().size())), "0"},
        {"ColorMapCount", S(p.ColorMapCount()), "0"},
        {"JPEG_WarningTot", S(p.JPEG_WarningTot()), "0"},
        {"InputICCProfile_Assigned", S(p.InputICCProfile_Assigned()), "false"},
        {"OutputICCProfile_Assigned", S(p.OutputICCProfile_Assigned()), "false"},
        {"DICOM_Tags_Assigned", S(p.DICOM_Tags_Assigned()), "false"},
        {"ImagingAnnot_Assigned", S(p.ImagingAnnot_Assigned()), "false"},
        {"EXIF_Bitmap", S(p.EXIF_Bitmap() != nullptr), "false"},
        {"ContainsInfo empty", S(p.ContainsInfo().Empty()), "true"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.Value, r.Expected) << r.Name;
}

TEST(IOParamsDefaults, FromTheSettings) {
    TIOParamDefaults& d = *GetGlobalSettings()->IOParamDefaults();
    // The settings belong to the whole process, so the old values are kept for the restore at the
    // end. The checks in between are EXPECTs, which do not leave the test, so a failing one still
    // lets the restore run.
    const int32_t oldQ = d.JPEG_Quality();
    const bool oldAdjust = d.EnableAdjustOrientation();
    const int32_t oldDpi = GetGlobalSettings()->DefaultDPIX();
    d.SetJPEG_Quality(55);
    d.SetEnableAdjustOrientation(true);
    GetGlobalSettings()->SetDefaultDPIX(96);
    // Created after the changes, since the defaults are taken over at construction. One quality
    // setting has to reach the JPEG, TIFF and DICOM quality, and one orientation flag its three
    // counterparts.
    TIOParams p;
    EXPECT_EQ(p.JPEG_Quality(), 55);
    EXPECT_EQ(p.TIFF_JPEGQuality(), 55);
    EXPECT_EQ(p.DICOM_JPEGQuality(), 55);
    EXPECT_TRUE(p.EnableAdjustOrientation());
    EXPECT_TRUE(p.TIFF_EnableAdjustOrientation());
    EXPECT_TRUE(p.JPEG_EnableAdjustOrientation());
    EXPECT_EQ(p.DpiX(), 96);
    d.SetJPEG_Quality(oldQ);
    d.SetEnableAdjustOrientation(oldAdjust);
    GetGlobalSettings()->SetDefaultDPIX(oldDpi);
}

// Every default the settings keep reaches new parameters under its own name: each one moved
// off its value (a Boolean turned, a number raised, an enumeration to its next ordinal).
TEST(IOParamsDefaults, EveryDefaultOfTheSettingsArrives) {
    TIOParamDefaults& d = *GetGlobalSettings()->IOParamDefaults();
    std::vector<std::pair<std::string, std::string>> saved;
    for (const TRSFieldInfo<TIOParamDefaults>& f : TIOParamDefaults::Fields()) {
        // The old text is read before the change and kept beside the name; the list serves the
        // comparison below as well as the restore.
        const std::string name(f.Name), was = GetFieldText(d, name);
        saved.emplace_back(name, was);
        // The next value has to be legal, not just different. A limited enumeration wraps: with a
        // maximum of 3, ordinal 3 becomes (3 + 1) % 4 = 0, and 1 becomes 2. Numbers simply grow by
        // one.
        std::string moved;
        if (f.Kind == TRSFieldKind::fkBoolean)
            moved = was == "1" ? "0" : "1";
        else if (f.Kind == TRSFieldKind::fkEnum && f.Limited)
            moved = std::to_string((std::stoi(was) + 1) % (static_cast<int>(f.Max) + 1));
        else
            moved = std::to_string(std::stoi(was) + 1);
        ASSERT_TRUE(SetFieldText(d, name, moved)) << name << "=" << moved;
    }
    TIOParams p;
    for (const auto& [name, was] : saved) {
        // The link between settings and parameters is the field name, so a default added under a
        // name that TIOParams lacks is reported here.
        ASSERT_NE(FindField<TIOParams>(name), nullptr) << name << ": no parameter of that name";
        // Shows that the move took effect. Without it, a default that stayed as it was would match
        // the parameter for the wrong reason.
        EXPECT_NE(GetFieldText(d, name), was) << name;
        EXPECT_EQ(GetFieldText(p, name), GetFieldText(d, name)) << name;
    }
    for (const auto& [name, was] : saved)
        SetFieldText(d, name, was);
}

TEST(IOParamsDefaults, SetDefaultParamsKeepsWhatItShould) {
    TIOParams p;
    p.SetWidth(640);
    p.SetHeight(480);
    p.SetJPEG_WarningTot(3);
    p.SetJPEG_WarningCode(7);
    bool called = false;
    // The hook is there only so that SetDefaultParams has something to keep; the check below asks
    // whether it is still set, not whether it runs.
    p.TIFF_LZWCompFunc = [&](const uint8_t*, int32_t, TStream&, void*&) { called = true; };
    p.SetFileType(3);
    p.SetDpiX(72);
    p.SetXMP_Info("<a>1</a>");
    p.GIF_Comments()->Add("c");
    p.InitColorMap(2, nullptr);
    p.SetDefaultParams();
    EXPECT_EQ(p.Width(), 640); // free parameters keep their size
    EXPECT_EQ(p.Height(), 480);
    // SetWidth(640) had written this value too. The reset clears the load-to size while the size
    // itself stays, so the two part company here.
    EXPECT_EQ(p.LoadToWidth(), 0);
    EXPECT_EQ(p.JPEG_WarningTot(), 3);
    EXPECT_EQ(p.JPEG_WarningCode(), 7);
    EXPECT_TRUE(static_cast<bool>(p.TIFF_LZWCompFunc));
    // The file type, resolution, XMP text, comments and palette return to the state of a new
    // object, in contrast to the values above that survive.
    EXPECT_EQ(p.FileType(), 0);
    EXPECT_EQ(p.DpiX(), 300);
    EXPECT_EQ(p.XMP_Info(), "");
    EXPECT_EQ(p.GIF_Comments()->Count(), 0);
    EXPECT_EQ(p.ColorMapCount(), 0);
    // Setting the XMP text had made this key in the dictionary. The reset takes the key away as
    // well, whereas setting an empty XMP text only empties the dictionary under it.
    EXPECT_FALSE(p.Dict()->HasKey("XMP", true));
}

// ---------------------------------------------------------------------------
// Couplings

TEST(IOParamsCouplings, FrameIndexIsOneValue) {
    using Setter = void (TIOParams::*)(int32_t);
    // The table holds pointers to the setters, so writing through any one of the six names can be
    // checked against all six getters with the same code.
    const std::pair<const char*, Setter> setters[] = {
        {"ImageIndex", &TIOParams::SetImageIndex},
        {"TIFF_ImageIndex", &TIOParams::SetTIFF_ImageIndex},
        {"GIF_ImageIndex", &TIOParams::SetGIF_ImageIndex},
        {"DCX_ImageIndex", &TIOParams::SetDCX_ImageIndex},
        {"ICO_ImageIndex", &TIOParams::SetICO_ImageIndex},
        {"CUR_ImageIndex", &TIOParams::SetCUR_ImageIndex},
    };
    for (const auto& [name, set] : setters) {
        // A new object per setter: an index left over from the previous round would hide a setter
        // that does not reach all the others.
        TIOParams p;
        (p.*set)(3);
        const int32_t all[] = {p.ImageIndex(),     p.TIFF_ImageIndex(), p.GIF_ImageIndex(),
                               p.DCX_ImageIndex(), p.ICO_ImageIndex(),  p.CUR_ImageIndex()};
        for (int32_t v : all)
            EXPECT_EQ(v, 3) << "writing " << name;
    }
}

TEST(IOParamsCouplings, FrameCountIsOneValue) {
    using Setter = void (TIOParams::*)(int32_t);
    // The same scheme for the frame count. TIFF, GIF, AVI and media files have names of their own
    // for it, and code may write one and read another.
    const std::pair<const char*, Setter> setters[] = {
        {"ImageCount", &TIOParams::SetImageCount},
        {"TIFF_ImageCount", &TIOParams::SetTIFF_ImageCount},
        {"GIF_ImageCount", &TIOParams::SetGIF_ImageCount},
        {"AVI_FrameCount", &TIOParams::SetAVI_FrameCount},
        {"MEDIAFILE_FrameCount", &TIOParams::SetMEDIAFILE_FrameCount},
    };
    for (const auto& [name, set] : setters) {
        TIOParams p;
        (p.*set)(9);
        const int32_t all[] = {p.ImageCount(), p.TIFF_ImageCount(), p.GIF_ImageCount(), p.AVI_FrameCount(),
                               p.MEDIAFILE_FrameCount()};
        for (int32_t v : all)
            EXPECT_EQ(v, 9) << "writing " << name;
    }
}

TEST(IOParamsCouplings, ResolutionAndEXIFResolution) {
    TIOParams p;
    // The integer resolution is cut, not rounded (299.7 gives 299), while the EXIF side keeps the
    // full value. Reading EXIF_XResolution after this must not give the shortened number.
    p.SetEXIF_XResolution(299.7);
    EXPECT_EQ(p.DpiX(), 299);
    EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), 299.7);
    // In the other direction the EXIF value follows exactly, so the old fraction is gone.
    // CopyEXIFParams, tested further down, copies the EXIF value without touching DpiX.
    p.SetDpiX(72);
    EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), 72.0);
    p.SetEXIF_YResolution(150.9);
    EXPECT_EQ(p.DpiY(), 150);
    EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), 150.9);
    p.SetDpiY(96);
    EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), 96.0);
    p.SetDpi(200);
    EXPECT_EQ(p.DpiX(), 200);
    EXPECT_EQ(p.DpiY(), 200);
    EXPECT_EQ(p.Dpi(), 200);
    // Values beyond the Integer range saturate; NaN gives 0 (no undefined conversion).
    p.SetEXIF_XResolution(1e300);
    // Converting 1e300 straight to int32_t would be undefined in C++, so the setter has to limit
    // the value first.
    EXPECT_EQ(p.DpiX(), std::numeric_limits<int32_t>::max());
    p.SetEXIF_XResolution(std::nan(""));
    EXPECT_EQ(p.DpiX(), 0);
}

TEST(IOParamsCouplings, OtherCouplings) {
    TIOParams p;
    // The two orientations write each other. When both are set, the later call decides both, which
    // matters wherever a copy needs them to differ.
    p.SetTIFF_Orientation(6);
    EXPECT_EQ(p.EXIF_Orientation(), 6);
    p.SetEXIF_Orientation(3);
    EXPECT_EQ(p.TIFF_Orientation(), 3);

    p.SetEnableAdjustOrientation(true);
    EXPECT_TRUE(p.TIFF_EnableAdjustOrientation());
    EXPECT_TRUE(p.JPEG_EnableAdjustOrientation());
    // The general flag pushes its value down to the TIFF and JPEG flags, but a change to one of
    // those does not travel back up. A caller who wants them different therefore sets the general
    // flag first.
    p.SetTIFF_EnableAdjustOrientation(false); // can be set apart afterwards
    EXPECT_TRUE(p.EnableAdjustOrientation());

    // One call turns on four flags: its own and those for JPEG, RAW and RSN.
    p.SetGetThumbnail(true);
    EXPECT_TRUE(p.JPEG_GetExifThumbnail());
    EXPECT_TRUE(p.RAW_GetExifThumbnail());
    EXPECT_TRUE(p.RSN_GetThumbnail());
    // For JPEG the coupling also runs back: this setter changes GetThumbnail itself, but leaves
    // the RAW flag that GetThumbnail had set.
    p.SetJPEG_GetExifThumbnail(false);
    EXPECT_FALSE(p.GetThumbnail());
    EXPECT_TRUE(p.RAW_GetExifThumbnail()); // JPEG_GetExifThumbnail writes GetThumbnail only

    p.SetWidth(33);
    p.SetHeight(44);
    EXPECT_EQ(p.LoadToWidth(), 33);
    EXPECT_EQ(p.LoadToHeight(), 44);
    // The JPEG name is a second way to the shared original width, not a field of its own.
    p.SetJPEG_OriginalWidth(5);
    EXPECT_EQ(p.OriginalWidth(), 5);

    // The pixel format decides bits and samples together. 8-bit gray gives 8 and 1 and also moves
    // the JPEG color space to gray; the 32-bit format gives four samples.
    p.UpdateBPSAndSPP(TRSPixelFormat::rs8g);
    EXPECT_EQ(p.BitsPerSample(), 8);
    EXPECT_EQ(p.SamplesPerPixel(), 1);
    EXPECT_EQ(p.JPEG_ColorSpace(), TIOJPEGColorspace::ioJPEG_GRAYLEV);
    p.UpdateBPSAndSPP(TRSPixelFormat::rs32RGB);
    EXPECT_EQ(p.SamplesPerPixel(), 4);

    p.SetRAW_UserWhiteBalance(2, 1.5);
    EXPECT_EQ(p.RAW_UserWhiteBalance(2), 1.5);
    // Valid indexes are 0 to 3. A write outside is dropped and a read outside gives 0.0, so 9.0
    // lands nowhere and does not spill into a neighboring value.
    p.SetRAW_UserWhiteBalance(4, 9.0);
    EXPECT_EQ(p.RAW_UserWhiteBalance(4), 0.0);
    EXPECT_EQ(p.RAW_UserWhiteBalance(-1), 0.0);

    p.RS_UpdateRSNProps(7, 3);
    EXPECT_EQ(p.RSN_Version(), 7);
    EXPECT_EQ(p.RSN_LayerCount(), 3);
}

TEST(IOParamsCouplings, ColorMap) {
    TIOParams p;
    const TRGB src[3] = {CreateRGB(1, 2, 3), CreateRGB(4, 5, 6), CreateRGB(7, 8, 9)};
    // The entries are copied into the object's own palette, so index 2 has to equal the source
    // entry by value.
    EXPECT_TRUE(p.InitColorMap(3, src));
    ASSERT_EQ(p.ColorMapCount(), 3);
    EXPECT_EQ(p.ColorMap()[2], src[2]);
    // Without a source the new palette is filled with zero colors, which the test checks at the
    // last entry, 255.
    EXPECT_TRUE(p.InitColorMap(256, nullptr));
    EXPECT_EQ(p.ColorMapCount(), 256);
    EXPECT_EQ(p.ColorMap()[255], TRGB{});
    // A count no palette has is refused without allocating.
    EXPECT_FALSE(p.InitColorMap(TIOParams::MaxColorMapCount + 1, nullptr));
    // The refused call also drops the palette of 256 entries that was there before. Count and
    // pointer go together: a count of 0 comes with a null pointer.
    EXPECT_EQ(p.ColorMapCount(), 0);
    EXPECT_EQ(p.ColorMap(), nullptr);
    p.InitColorMap(2, nullptr);
    p.FreeColorMap();
    EXPECT_EQ(p.ColorMapCount(), 0);
}

// ---------------------------------------------------------------------------
// Attachment to an I/O component

TEST(IOParamsOwner, SizePdfViewerAndDpiNotification) {
    TRSBitmap bmp(64, 32, TRSPixelFormat::rs24RGB);
    FakeIO io;
    io.Bitmap = &bmp;
    TIOParams p(&io);
    // Attachment to an I/O component and attachment to a bitmap are separate links. Here the
    // component supplies a bitmap for the size, yet AttachedBitmap stays null, because the owner
    // is not a bitmap.
    EXPECT_EQ(p.RastrumIO(), &io);
    EXPECT_EQ(p.AttachedBitmap(), nullptr);
    EXPECT_EQ(p.Width(), 64);
    EXPECT_EQ(p.Height(), 32);
    EXPECT_EQ(p.DpiX(), 300); // the settings' default, as for free parameters

    // Counted from here and not from zero, because constructing the parameters may already have
    // notified the component while it set the resolution.
    const int32_t before = io.DpiNotifications;
    p.SetDpiX(150);
    EXPECT_EQ(io.DpiNotifications, before + 1);
    // This goes through the coupling to DpiY, and the component has to hear of it once, just as
    // for a direct change of DpiX.
    p.SetEXIF_YResolution(75.0);
    EXPECT_EQ(io.DpiNotifications, before + 2);

    io.PdfActive = true;
    io.Page = 4;
    io.Pages = 12;
    // While a viewer is active, ImageIndex and ImageCount answer with the viewer's page and page
    // count. The stored count of 2 is still there and shows through TIFF_ImageCount.
    p.SetImageCount(2);
    EXPECT_EQ(p.ImageIndex(), 4);  // the viewer's page
    EXPECT_EQ(p.ImageCount(), 12); // the viewer's page count
    EXPECT_EQ(p.TIFF_ImageCount(), 2);
    // Writing the index under a format's name moves the viewer too. RS_ImageIndexEx reads the
    // stored value and does not ask the viewer.
    p.SetGIF_ImageIndex(7);
    EXPECT_EQ(io.Page, 7);             // the viewer moved
    EXPECT_EQ(p.RS_ImageIndexEx(), 7); // the stored value
    // Resetting the index to 0 goes through the same path, so an open viewer jumps back to its
    // first page.
    p.SetDefaultParams();
    EXPECT_EQ(io.Page, 0);

    io.PdfActive = false;
    io.Bitmap = nullptr;
    // The component now has no bitmap. Null means that no size is known, so the 10 survives the
    // reset; a free object keeps its size in the same way.
    p.SetWidth(10);
    p.SetDefaultParams(); // a component without bitmap: the size stays
    EXPECT_EQ(p.Width(), 10);
    // An exception from the component is not passed on. In contrast to null it sets the size to 0
    // x 0, so a stale size is not taken for the real one.
    io.BitmapRaises = true;
    p.SetDefaultParams();
    EXPECT_EQ(p.Width(), 0);
    EXPECT_EQ(p.Height(), 0);
}

TEST(IOParamsOwner, OtherOwnersGiveFreeParameters) {
    TStringList notAnOwner;
    // The string list implements no owner interface. The constructor accepts it all the same and
    // behaves as if it had been given no owner.
    TIOParams p(&notAnOwner);
    EXPECT_EQ(p.RastrumIO(), nullptr);
    EXPECT_EQ(p.AttachedBitmap(), nullptr);
    EXPECT_EQ(p.Width(), 0);
}

// ---------------------------------------------------------------------------
// OptimizeLoadingParams

TEST(IOParamsOptimize, Table) {
    struct Row {
        int32_t W, H;
        bool Allow;
        bool GetThumbnail, JpegExifThumb, AutoScale;
        TIOJPEGScale Scale;
        bool RawHalf, RawExifThumb, RawEmbedded;
        int32_t J2000Reduce;
        bool RSNThumb;
    };
    using enum TIOJPEGScale;
    // The rows sit on both sides of the limits. Width 120 still asks for thumbnails and 121 does
    // not; the RAW EXIF thumbnail goes up to 150 x 100 and stops at 151; the RSN thumbnail goes up
    // to 250 and stops at 251; RAW half size goes up to 1400 and stops at 1401. A change of a
    // limit should fail one row of its pair.
    const Row rows[] = {
        // The EXIF-thumbnail setter overrides the 100-pixel height limit of GetThumbnail.
        {120, 120, true, true, true, true, ioJPEG_AUTOCALC, true, false, true, -1, true},
        {120, 100, true, true, true, true, ioJPEG_AUTOCALC, true, true, true, -1, true},
        {121, 100, true, false, false, true, ioJPEG_AUTOCALC, true, true, true, -1, true},
        {150, 100, true, false, false, true, ioJPEG_AUTOCALC, true, true, true, -1, true},
        {151, 100, true, false, false, true, ioJPEG_AUTOCALC, true, false, true, -1, true},
        {120, 120, false, false, false, true, ioJPEG_AUTOCALC, true, false, true, -1, true},
        {250, 250, true, false, false, true, ioJPEG_AUTOCALC, true, false, true, -1, true},
        {251, 250, true, false, false, true, ioJPEG_AUTOCALC, true, false, true, -1, false},
        {1400, 1400, true, false, false, true, ioJPEG_AUTOCALC, true, false, true, -1, false},
        {1401, 800, true, false, false, true, ioJPEG_AUTOCALC, false, false, true, -1, false},
        // No size: no thumbnails, no scaling, the global defaults.
        {0, 0, true, false, false, false, ioJPEG_FULLSIZE, false, false, false, 0, false},
        {-5, 80, true, false, false, false, ioJPEG_FULLSIZE, false, false, false, 0, false},
    };
    for (const Row& r : rows) {
        TIOParams p;
        // Starting from 3 makes both outcomes visible: a real target size has to turn it into -1
        // and a missing size into 0. The value 3 itself is expected in no row.
        p.SetJ2000_Reduce(3);
        p.OptimizeLoadingParams(r.W, r.H, r.Allow);
        const std::string at = std::to_string(r.W) + " x " + std::to_string(r.H) + (r.Allow ? " thumbs" : "");
        EXPECT_EQ(p.GetThumbnail(), r.GetThumbnail) << at;
        EXPECT_EQ(p.JPEG_GetExifThumbnail(), r.JpegExifThumb) << at;
        EXPECT_EQ(p.AutoScaleImport(), r.AutoScale) << at;
        EXPECT_EQ(p.JPEG_Scale(), r.Scale) << at;
        EXPECT_EQ(p.RAW_HalfSize(), r.RawHalf) << at;
        EXPECT_EQ(p.RAW_GetExifThumbnail(), r.RawExifThumb) << at;
        EXPECT_EQ(p.RAW_GetEmbeddedJpeg(), r.RawEmbedded) << at;
        EXPECT_EQ(p.J2000_Reduce(), r.J2000Reduce) << at;
        EXPECT_EQ(p.RSN_GetThumbnail(), r.RSNThumb) << at;
        // The requested size is stored as given, also when it is useless: the row with -5 x 80
        // expects -5 back although no scaling is switched on.
        EXPECT_EQ(p.LoadToWidth(), r.W) << at;
        EXPECT_EQ(p.LoadToHeight(), r.H) << at;
        // The smallest acceptable embedded JPEG follows the requested width, so asking for 120
        // gives 120. Without embedded JPEGs the default of 800 and the default way of loading have
        // to be back in place.
        if (r.RawEmbedded) {
            EXPECT_EQ(p.RAW_EmbeddedJpegMinWidth(), r.W) << at;
            EXPECT_EQ(p.RAW_EmbeddedJpegLoading(), TRSRAWEmbeddedJpegLoading::rsrlScaled) << at;
        } else {
            EXPECT_EQ(p.RAW_EmbeddedJpegMinWidth(), 800) << at;
            EXPECT_EQ(p.RAW_EmbeddedJpegLoading(), TRSRAWEmbeddedJpegLoading::rsrlDefault) << at;
        }
    }
}

// ---------------------------------------------------------------------------
// Frame delay, paper sizes, DICOM

TEST(IOParamsDelay, ByFileType) {
    struct Row {
        int32_t FileType;
        int32_t Write;
        int32_t Read;
    };
    // Times are in milliseconds. GIF keeps hundredths of a second, so 125 is stored as 12 and read
    // as 120, and 9 falls to 0. The last row uses a type without frame times: the write is ignored
    // and 0 comes back.
    const Row rows[] = {
        {2, 125, 120},  // GIF stores hundredths: 12
        {2, 9, 0},      //
        {15, 125, 125}, // AVI
        {22, 40, 40},   // media files
        {23, 41, 41},   //
        {28, 40, 40},   // DICOM frame time
        {5, 125, 0},    // other types: nothing
    };
    for (const Row& r : rows) {
        TIOParams p;
        // The type has to be set first, because it selects the field the delay is written to and
        // read from.
        p.SetFileType(r.FileType);
        p.SetImageDelayTime(r.Write);
        EXPECT_EQ(p.ImageDelayTime(), r.Read) << "file type " << r.FileType << " writing " << r.Write;
    }
    TIOParams gif;
    gif.SetFileType(2);
    gif.SetImageDelayTime(125);
    EXPECT_EQ(gif.GIF_DelayTime(), 12);
    TIOParams avi;
    avi.SetFileType(15);
    // The fractional time is rounded to the even neighbor when it lies halfway: 40.5 gives 40 and
    // 41.5 gives 42. Ordinary rounding would turn the first into 41.
    avi.SetAVI_FrameDelayTime(40.5);
    EXPECT_EQ(avi.ImageDelayTime(), 40); // rounded, half to even
    avi.SetAVI_FrameDelayTime(41.5);
    EXPECT_EQ(avi.ImageDelayTime(), 42);
}

TEST(IOParamsPaper, Table) {
    using enum TIOPDFPaperSize;
    struct Row {
        TIOPDFPaperSize Size;
        const char* Name;
        int32_t W, H;
    };
    // Sizes are in points of 1/72 inch: US Letter is 8.5 x 72 = 612 by 11 x 72 = 792. Ledger and
    // Tabloid are the same sheet turned, so width and height must not be swapped when a size is
    // looked up.
    const Row rows[] = {
        {rspA0, "A0", 2380, 3368},
        {rspA1, "A1", 1684, 2380},
        {rspA2, "A2", 1190, 1684},
        {rspA3, "A3", 842, 1190},
        {rspA4, "A4", 595, 842},
        {rspA5, "A5", 421, 595},
        {rspA6, "A6", 297, 421},
        {rspB5, "B5", 501, 709},
        {rspLetter, "US Letter", 612, 792},
        {rspLegal, "US Legal", 612, 1008},
        {rspLedger, "US Ledger", 1224, 792},
        {rspTabloid, "US Tabloid", 792, 1224},
        {rspAuto, "Auto", 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(PaperSizeName(r.Size), r.Name);
        TIOParams p;
        p.SetPDF_PaperSize(r.Size);
        EXPECT_EQ(p.PDF_PaperWidth(), r.W) << r.Name;
        EXPECT_EQ(p.PDF_PaperHeight(), r.H) << r.Name;
        // The getter works the size out from width and height; that is why changing only the width
        // below turns the answer into rspUnknown. Two table entries with equal numbers could not
        // be told apart this way.
        EXPECT_EQ(p.PDF_PaperSize(), r.Size) << r.Name;
        p.SetPS_PaperSize(r.Size);
        // PostScript has no automatic page. The call is ignored, and the new object still shows
        // its A4 default of 595 points.
        if (r.Size == rspAuto) {
            EXPECT_EQ(p.PS_PaperWidth(), 595) << "writing rspAuto to PS changes nothing";
            EXPECT_EQ(p.PS_PaperSize(), rspA4);
        } else {
            EXPECT_EQ(p.PS_PaperWidth(), r.W) << r.Name;
            EXPECT_EQ(p.PS_PaperHeight(), r.H) << r.Name;
            EXPECT_EQ(p.PS_PaperSize(), r.Size) << r.Name;
        }
    }
    TIOParams p;
    // The same 0 x 0 page means automatic for PDF and unknown for PostScript.
    p.SetPS_PaperWidth(0);
    p.SetPS_PaperHeight(0);
    p.SetPDF_PaperWidth(0);
    p.SetPDF_PaperHeight(0);
    EXPECT_EQ(p.PS_PaperSize(), rspUnknown);
    EXPECT_EQ(p.PDF_PaperSize(), rspAuto);
    p.SetPDF_PaperWidth(100);
    EXPECT_EQ(p.PDF_PaperSize(), rspUnknown);
    // An unknown size has no numbers to write, so the setter leaves the 100 alone. The PostScript
    // setter does the same with its 0.
    p.SetPDF_PaperSize(rspUnknown); // ignored
    EXPECT_EQ(p.PDF_PaperWidth(), 100);
    p.SetPS_PaperSize(rspUnknown);
    EXPECT_EQ(p.PS_PaperWidth(), 0);
    EXPECT_EQ(PaperSizeWidth(rspLegal), 612);
    EXPECT_EQ(PaperSizeHeight(rspUnknown), 0);
}

TEST(IOParamsDICOM, CompressionAndTransferSyntax) {
    // The order has to match the ordinals of TRSDicomCompression, because the loop uses one index
    // for both. A new compression needs its entry here at the same position, or the loop would
    // read past the array.
    const char* ids[] = {"1.2.840.10008.1.2",      "1.2.840.10008.1.2.1",    "1.2.840.10008.1.2.2",
                         "1.2.840.10008.1.2.5",    "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70",
                         "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.91",
                         "1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.100"};
    for (int i = 0; i < TRSDicomCompressionCount; ++i) {
        const auto c = static_cast<TRSDicomCompression>(i);
        EXPECT_STREQ(DicomTransferSyntax(c), ids[i]);
        TIOParams p;
        p.SetDICOM_Compression(c);
        // Setting the compression does not create the tag list. It is held as a plain value until
        // someone asks for the tags, and the new list then starts with the matching transfer
        // syntax.
        EXPECT_FALSE(p.DICOM_Tags_Assigned());
        EXPECT_EQ(p.DICOM_Compression(), c);
        // The list, once made, carries the compression as its transfer syntax.
        EXPECT_EQ(Trim(p.DICOM_Tags()->GetTagString(0x0002, 0x0010)), ids[i]);
        // A trimmed tag text decides the answer.
        p.DICOM_Tags()->SetTagString(0x0002, 0x0010, std::string(" ") + ids[(i + 1) % 11] + " ", true);
        // The tag now names the neighboring syntax, with a blank on either side; for the last
        // index, 10, that is entry 0. The getter has to trim the text and prefer it to the value
        // stored before.
        EXPECT_EQ(p.DICOM_Compression(), static_cast<TRSDicomCompression>((i + 1) % 11)) << ids[i];
    }
    TIOParams p;
    p.SetDICOM_Compression(TRSDicomCompression::rsdcRLE);
    // A syntax that is not in the table does not turn into some default compression; the getter
    // goes back to the value set last.
    p.DICOM_Tags()->SetTagString(0x0002, 0x0010, "9.9.9", true);
    EXPECT_EQ(p.DICOM_Compression(), TRSDicomCompression::rsdcRLE); // unknown text: the stored value
    // With the list already there, the setter has to rewrite the tag as well. Otherwise the
    // unknown text would stay in the data.
    p.SetDICOM_Compression(TRSDicomCompression::rsdcJPEG);
    EXPECT_EQ(Trim(p.DICOM_Tags()->GetTagString(0x0002, 0x0010)), "1.2.840.10008.1.2.4.50");
    // Ordinal 11 is one past the last compression. The lookup answers with an empty text and does
    // not read behind its table.
    EXPECT_EQ(DicomTransferSyntax(static_cast<TRSDicomCompression>(11)), std::string());
}

TEST(IOParamsDICOM, FrameTime) {
    struct Row {
        const char* CineRate;    // (0018,0040)
        const char* Recommended; // (0008,2144)
        const char* FrameTime;   // (0018,1063)
        double Expected;
    };
    // The sources are tried in order. A cine rate of 25 per second gives 1000 / 25 = 40 ms; a rate
    // of 0 is passed over and the recommended rate of 50 gives 20 ms; only then does the frame
    // time itself count. Text that is no positive number is skipped, and a decimal comma reads
    // like a point. A null pointer means that the tag is not made at all.
    const Row rows[] = {
        {"25", nullptr, "99", 40.0},      {"0", "50", "99", 20.0},          {"abc", "8", nullptr, 125.0},
        {nullptr, nullptr, "33,5", 33.5}, {nullptr, nullptr, "33.5", 33.5}, {"-4", "x", "y", 0.0},
        {nullptr, nullptr, nullptr, 0.0},
    };
    for (const Row& r : rows) {
        TIOParams p;
        TRSDicomTags& t = *p.DICOM_Tags();
        // The tag is written only when the row has a text, so a missing tag and a tag with a bad
        // text are tested apart.
        if (r.CineRate)
            t.SetTagString(0x0018, 0x0040, r.CineRate, true);
        if (r.Recommended)
            t.SetTagString(0x0008, 0x2144, r.Recommended, true);
        if (r.FrameTime)
            t.SetTagString(0x0018, 0x1063, r.FrameTime, true);
        EXPECT_DOUBLE_EQ(p.DICOM_FrameTime(), r.Expected)
            << (r.CineRate ? r.CineRate : "-") << " " << (r.Recommended ? r.Recommended : "-") << " "
            << (r.FrameTime ? r.FrameTime : "-");
    }

    TIOParams p;
    EXPECT_DOUBLE_EQ(p.DICOM_FrameTime(), 0.0);
    // Even a read that finds nothing leaves a tag list behind, so code that looks at
    // DICOM_Tags_Assigned has to do so before asking for the frame time.
    EXPECT_TRUE(p.DICOM_Tags_Assigned()); // reading creates the list
    p.DICOM_Tags()->SetTagString(0x0018, 0x0040, "25", true);
    // The time is written as given, and the cine rate is recomputed as 1000 / 20 = 50. The old
    // rate of 25 would otherwise win on the next read and give 40.
    p.SetDICOM_FrameTime(20.0);
    EXPECT_EQ(p.DICOM_Tags()->GetTagString(0x0018, 0x0040), "50");
    EXPECT_EQ(p.DICOM_Tags()->GetTagString(0x0018, 0x1063), "20");
    EXPECT_FALSE(p.DICOM_Tags()->GetTag(0x0008, 0x2144)); // not a positive rate: not made
    EXPECT_DOUBLE_EQ(p.DICOM_FrameTime(), 20.0);
    // No frame rate for a time that is not positive: ignored (it divided by zero).
    for (double bad : {0.0, -5.0, std::nan("")}) {
        p.SetDICOM_FrameTime(bad);
        // A refused time leaves both tags as they were, so rate and time still belong together.
        // NaN is in the list because a plain test for less than or equal to zero would let it
        // through.
        EXPECT_EQ(p.DICOM_Tags()->GetTagString(0x0018, 0x0040), "50");
        EXPECT_EQ(p.DICOM_Tags()->GetTagString(0x0018, 0x1063), "20");
    }
    p.SetDICOM_FrameTime(33.5);
    EXPECT_EQ(p.DICOM_Tags()->GetTagString(0x0018, 0x1063), "33.5");
    // 1000 / 33.5 is about 29.85 and is stored as the whole number 30, while the exact time stays
    // in its own tag.
    EXPECT_EQ(p.DICOM_Tags()->GetTagString(0x0018, 0x0040), "30");
}

// ---------------------------------------------------------------------------
// Descriptions

TEST(IOParamsTexts, ImageInfoStr) {
    // The words for pixels and colors follow the message language, and the 16M form belongs to
    // English, so the language is fixed for this test.
    ScopedMsgLanguage english(TMsgLanguage::msEnglish);
    struct Row {
        int32_t W, H, Bits, Samples;
        const char* Expected;
    };
    // The number of colors is two to the power of bits times samples: 5 x 3 = 15 bits give 32,768.
    // Four samples of 8 bits still say 16M, as three do. Sixteen bits in several channels give the
    // total, 16 x 3 = 48 bit, and 32 bits per sample are named as HDR. If the width is 0, the size
    // part is left out.
    const Row rows[] = {
        {640, 480, 8, 3, "640 x 480 pixels, 16M Colors"},
        {0, 480, 8, 3, "16M Colors"},
        {640, 480, 8, 4, "640 x 480 pixels, 16M Colors"},
        {1, 1, 1, 1, "1 x 1 pixels, 2 Colors"},
        {10, 10, 4, 1, "10 x 10 pixels, 16 Colors"},
        {10, 10, 8, 1, "10 x 10 pixels, 256 Colors"},
        {10, 10, 16, 1, "10 x 10 pixels, 65,536 Colors"},
        {10, 10, 5, 3, "10 x 10 pixels, 32,768 Colors"},
        {10, 10, 16, 3, "10 x 10 pixels, 48 bit Colors"},
        {10, 10, 32, 3, "10 x 10 pixels, RGB HDR"},
        // Layouts the count rule gave "1 Colors" for:
        {10, 10, 16, 4, "10 x 10 pixels, 64 bit Colors"},
        {10, 10, 16, 2, "10 x 10 pixels, 32 bit Colors"},
        {10, 10, 32, 1, "10 x 10 pixels, Gray HDR"},
        {10, 10, 32, 4, "10 x 10 pixels, RGBA HDR"},
    };
    for (const Row& r : rows) {
        TIOParams p;
        // The text shows the original size of the image, not Width and Height, so these are the
        // fields to fill.
        p.SetOriginalWidth(r.W);
        p.SetOriginalHeight(r.H);
        p.SetBitsPerSample(r.Bits);
        p.SetSamplesPerPixel(r.Samples);
        EXPECT_EQ(p.ImageInfoStr(), r.Expected);
    }
}

TEST(IOParamsTexts, FileTypeStr) {
    test::TRegistryScope registry;
    // Builds the expected text from the registered format, so the test holds no format names of
    // its own. The info pointer is used without a check, so the types in the table have to be
    // registered.
    auto expect = [](int32_t Type, const std::string& Detail) {
        const TRSFileFormatInfo* info = FileFormatInfoByType(Type);
        std::string ext = UpperCase(info->SuitableExtension());
        return info->FullName + " (" + ext + (Detail.empty() ? "" : " " + Detail) + ")";
    };
    struct Row {
        int32_t Type;
        std::function<void(TIOParams&)> Set;
        std::string Detail;
    };
    // Each row gives a type, a setting and the detail expected behind the extension. The camera
    // rows show that the name is trimmed and that a long one (20 characters) is left out. The
    // Cyrillic name has 15 characters but 22 bytes in UTF-8, so it appears only if the limit
    // counts characters.
    const Row rows[] = {
        {1, [](TIOParams& p) { p.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_G4FAX); }, "Group 4 Fax"},
        {1, [](TIOParams& p) { p.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_OLDJPEG); }, "Jpeg v5"},
        {1, [](TIOParams& p) { p.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_DEFLATE); }, "Deflate"},
        {1, [](TIOParams& p) { p.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_UNKNOWN); }, ""},
        {2, [](TIOParams& p) { p.SetGIF_Interlaced(true); }, "Interlaced"},
        {2, [](TIOParams&) {}, ""},
        {8, [](TIOParams& p) { p.SetPNG_Interlaced(true); }, "Interlaced"},
        {3, [](TIOParams& p) { p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_CMYK); }, "CMYK"},
        {3, [](TIOParams& p) { p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_RGB); }, ""},
        {4, [](TIOParams& p) { p.SetPCX_Compression(TIOPCXCompression::ioPCX_UNCOMPRESSED); },
         "Uncompressed"},
        {4, [](TIOParams&) {}, ""},
        {5, [](TIOParams& p) { p.SetBMP_Version(TIOBMPVersion::ioBMP_BMOS2V2); }, "OS/2 v2"},
        {11, [](TIOParams&) {}, "Compressed"},
        {11, [](TIOParams& p) { p.SetTGA_Compressed(false); }, "Uncompressed"},
        {13, [](TIOParams& p) { p.SetJ2000_ColorSpace(TIOJ2000ColorSpace::ioJ2000_GRAYLEV); }, "Gray Scale"},
        {14, [](TIOParams&) {}, "RGB"},
        {20, [](TIOParams& p) { p.SetRAW_Camera("  Canon EOS 5D  "); }, "Canon EOS 5D"},
        {20, [](TIOParams& p) { p.SetRAW_Camera("Canon EOS 5D Mark IV"); }, ""},
        {20, [](TIOParams& p) { p.SetRAW_Camera("Кэнон EOS 5D ÄÖ"); }, "Кэнон EOS 5D ÄÖ"}, // 15 characters
    };
    for (const Row& r : rows) {
        TIOParams p;
        // The type comes before the row's own setting and picks which compression, color space or
        // camera field is used for the detail.
        p.SetFileType(r.Type);
        r.Set(p);
        EXPECT_EQ(p.FileTypeStr(), expect(r.Type, r.Detail)) << "type " << r.Type;
    }
    TIOParams none;
    EXPECT_EQ(none.FileTypeStr(), "");
    // A type without a registered format gives an empty text, the same as type 0.
    none.SetFileType(15); // never registered
    EXPECT_EQ(none.FileTypeStr(), "");
}

// ---------------------------------------------------------------------------
// EXIF text forms

struct TextRow {
    double Value;
    const char* Text;
};

TEST(IOParamsEXIFText, ExposureTime) {
    // Below one second the text is a fraction with a rounded denominator: 1 / 0.004 = 250. Longer
    // times are rounded to whole seconds, halves to the even side, so 2.6 gives 3 but 2.5 gives 2.
    // Exactly one second still reads 1/1. Zero and negative values count as absent.
    const TextRow reads[] = {{0.004, "1/250"}, {2.6, "3"}, {0.5, "1/2"}, {1.0, "1/1"},
                             {2.5, "2"},       {0.0, ""},  {-1.0, ""}};
    for (const TextRow& r : reads) {
        TIOParams p;
        p.SetEXIF_ExposureTime(r.Value);
        EXPECT_EQ(p.EXIF_ExposureTime2(), r.Text) << r.Value;
    }
    // The unit may follow in either case and in singular or plural, or be left out, and the
    // denominator may have a decimal comma.
    const TextRow writes[] = {{0.004, "1/250 seconds"}, {0.004, "1/250 SECOND"},
                              {3.0, "3 seconds"},       {2.0, "2"},
                              {0.125, "1/8"},           {0.004, "1/250,0"}};
    for (const TextRow& r : writes) {
        TIOParams p;
        p.SetEXIF_ExposureTime2(r.Text);
        EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), r.Value) << r.Text;
    }
    for (const char* bad : {"", "abc", "x1/250", "1/0", "2.5 seconds"}) {
        TIOParams p;
        // A known value beforehand shows that the text is parsed completely before anything is
        // stored. Among the refused texts is "2.5 seconds", since full seconds have to be a whole
        // number.
        p.SetEXIF_ExposureTime(0.5);
        EXPECT_THROW(p.SetEXIF_ExposureTime2(bad), EConvertError) << bad;
        EXPECT_EQ(p.EXIF_ExposureTime(), 0.5) << bad;
    }
}

TEST(IOParamsEXIFText, ShutterSpeed) {
    // The stored value is logarithmic: the time is 2 to the power of minus the value. So 7.965784
    // gives 1/250, 1 gives 1/2 and -2 gives 4 seconds. The value -1 marks an absent field and
    // reads as an empty text, not as two seconds.
    const TextRow reads[] = {
        {7.965784, "1/250"},
        {0.0, "1"},
        {1.0, "1/2"},
        {-1.0, ""},
        // A second or longer reads as seconds, as the writer takes them (it showed 1/t).
        {-2.0, "4"},
        {-3.321928, "10"},
        {2.321928, "1/5"},
    };
    for (const TextRow& r : reads) {
        TIOParams p;
        p.SetEXIF_ShutterSpeedValue(r.Value);
        EXPECT_EQ(p.EXIF_ShutterSpeedValue2(), r.Text) << r.Value;
    }
    const TextRow writes[] = {{7.965784, "1/250"}, {-2.0, "4 seconds"}, {1.0, "0.5"}, {1.0, "0,5 second"}};
    for (const TextRow& r : writes) {
        TIOParams p;
        p.SetEXIF_ShutterSpeedValue2(r.Text);
        // The writer takes the negative base-2 logarithm of the time, so 4 seconds become -2 and
        // both "0.5" and "0,5" become 1.
        EXPECT_NEAR(p.EXIF_ShutterSpeedValue(), r.Value, 1e-6) << r.Text;
        // What is written reads back the same.
        TIOParams q;
        q.SetEXIF_ShutterSpeedValue(p.EXIF_ShutterSpeedValue());
        // Passes the value through its own text once more. The text is rounded to a whole number,
        // so the result may drift a little; a tolerance of 0.2 still catches a reciprocal taken
        // the wrong way round.
        q.SetEXIF_ShutterSpeedValue2(q.EXIF_ShutterSpeedValue2());
        EXPECT_NEAR(q.EXIF_ShutterSpeedValue(), p.EXIF_ShutterSpeedValue(), 0.2) << r.Text;
    }
    TIOParams p;
    EXPECT_THROW(p.SetEXIF_ShutterSpeedValue2("fast"), EConvertError);
    // Zero is a valid number but has no logarithm, so it is refused like a word.
    EXPECT_THROW(p.SetEXIF_ShutterSpeedValue2("0"), EConvertError);
}

TEST(IOParamsEXIFText, ApertureAndFNumber) {
    // Aperture values are logarithmic as well: the f-number is 2 to the power of half the value,
    // so 6 gives f/8 and 0 gives f/1. Negative values give no text.
    const TextRow apertures[] = {{2.970854, "f/2.8"}, {0.0, "f/1"}, {-1.0, ""}, {6.0, "f/8"}, {-40.0, ""}};
    for (const TextRow& r : apertures) {
        TIOParams p;
        p.SetEXIF_ApertureValue(r.Value);
        EXPECT_EQ(p.EXIF_ApertureValue2(), r.Text) << r.Value;
        p.SetEXIF_MaxApertureValue(r.Value);
        EXPECT_EQ(p.EXIF_MaxApertureValue2(), r.Text) << r.Value;
    }
    TIOParams p;
    // On a new object this field holds its own absent value of -1000 and not -1, and the text has
    // to be empty for that too.
    EXPECT_EQ(p.EXIF_MaxApertureValue2(), ""); // absent -1000
    for (const char* t : {"f/2.8", "F/2.8", "2.8", "2,8"}) {
        p.SetEXIF_ApertureValue2(t);
        // Twice the base-2 logarithm of 2.8 is 2.970854. The prefix may be in either case or
        // missing, and comma and point both work.
        EXPECT_NEAR(p.EXIF_ApertureValue(), 2.970854, 1e-6) << t;
    }
    EXPECT_THROW(p.SetEXIF_ApertureValue2("f/0"), EConvertError);
    EXPECT_THROW(p.SetEXIF_ApertureValue2(""), EConvertError);

    // In contrast to the aperture value, the f-number is stored as it is, so the text shows the
    // number itself, and zero, which is no possible f-number, is treated as absent.
    const TextRow fnumbers[] = {{2.8, "f/2.8"}, {11.0, "f/11"}, {0.0, ""}, {-1.0, ""}};
    for (const TextRow& r : fnumbers) {
        TIOParams q;
        q.SetEXIF_FNumber(r.Value);
        EXPECT_EQ(q.EXIF_FNumber2(), r.Text) << r.Value;
    }
    // "F2.8" without the slash is accepted too. The prefix alone, tested below, is not, because no
    // number follows it.
    for (const char* t : {"f/2.8", "F2.8", "2.8", "f/2,8"}) {
        TIOParams q;
        q.SetEXIF_FNumber2(t);
        EXPECT_DOUBLE_EQ(q.EXIF_FNumber(), 2.8) << t;
    }
    TIOParams q;
    EXPECT_THROW(q.SetEXIF_FNumber2("f/"), EConvertError);
}

TEST(IOParamsEXIFText, Resolution) {
    // The text describes the size of one pixel, so 300 dots per inch read as 1/300. Decimals are
    // kept: 72.5 gives 1/72.5.
    const TextRow reads[] = {{300.0, "1/300"}, {72.5, "1/72.5"}, {0.0, ""}, {-1.0, ""}};
    for (const TextRow& r : reads) {
        TIOParams p;
        p.SetEXIF_XResolution(r.Value);
        p.SetEXIF_YResolution(r.Value);
        EXPECT_EQ(p.EXIF_XResolution2(), r.Text) << r.Value;
        EXPECT_EQ(p.EXIF_YResolution2(), r.Text) << r.Value;
    }
    TIOParams p;
    p.SetEXIF_XResolution2("1/72 inch");
    EXPECT_EQ(p.DpiX(), 72);
    // Parsing goes through the normal EXIF setter, so DpiY gets the cut value 299 while the EXIF
    // field keeps 299.7.
    p.SetEXIF_YResolution2("1/299,7 INCH");
    EXPECT_EQ(p.DpiY(), 299);
    EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), 299.7);
    // Caught by hand because the message is part of the check. FAIL covers the case that no
    // exception arrives.
    try {
        p.SetEXIF_XResolution2("72");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Not a fraction");
    }
    EXPECT_THROW(p.SetEXIF_XResolution2("1/abc"), EConvertError);
    // Neither of the two failed texts above has changed the 72 set at the start.
    EXPECT_EQ(p.DpiX(), 72);
}

// A date is a number of days, with the time of day as its fraction and 1899-12-30 as day zero. For
// earlier days the fraction still counts away from zero: 18:00 on 1899-12-29 is -1.75, that is day
// -1 and three quarters. Taking the next lower whole number as the day would land on the wrong
// date.
TEST(IOParamsEXIFText, DateTimes) {
    TIOParams p;
    p.SetEXIF_DateTime("2021:03:04 05:06:07");
    EXPECT_DOUBLE_EQ(p.EXIF_DateTime2(), EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
    p.SetEXIF_DateTimeOriginal2(EncodeDateTime(1999, 12, 31, 23, 59, 58, 0));
    EXPECT_EQ(p.EXIF_DateTimeOriginal(), "1999:12:31 23:59:58");
    // Zero stands for no date, so it is written as an empty text and not as a day in 1899.
    p.SetEXIF_DateTimeDigitized2(0.0);
    EXPECT_EQ(p.EXIF_DateTimeDigitized(), "");
    // These texts read as zero instead of raising an error: empty or blank text, the all-zero
    // date, a day or month or hour that does not exist, a date without a time, and letters in
    // place of digits.
    const char* zero[] = {"",
                          "   ",
                          "0000:00:00 00:00:00",
                          "2021:02:30 10:00:00",
                          "2021:03:04",
                          "abcd:ef:gh ij:kl:mn",
                          "2021:13:01 00:00:00",
                          "2021:01:01 25:00:00"};
    for (const char* t : zero)
        EXPECT_EQ(EXIFTextToDateTime(t), 0.0) << t;
    // Dates before 1899-12-30 count their time away from zero (found by fuzzing: the time
    // moved such a date back by a day).
    for (const char* t :
         {"2021:03:04 05:06:07", "0002:01:03 04:05:06", "1899:12:29 18:00:00", "1899:12:30 06:00:00"})
        EXPECT_EQ(DateTimeToEXIFText(EXIFTextToDateTime(t)), t);
}

// ---------------------------------------------------------------------------
// The present-tag list

TEST(IOParamsEXIFTags, TaggedFields) {
    struct Row {
        const char* Name;
        int32_t Tag;
        std::function<void(TIOParams&, double)> Set;
        // The value that means the field is not there. It differs between the fields (-1, 0 or
        // -1000), so a test against one fixed number would be wrong for some of them.
        double Absent;
    };
    // Wraps a setter for a double so that it fits the common signature of the table; the second
    // helper does the same for integer setters and converts the value.
    auto D = [](void (TIOParams::*f)(double)) { return [f](TIOParams& p, double v) { (p.*f)(v); }; };
    auto I = [](void (TIOParams::*f)(int32_t)) {
        return [f](TIOParams& p, double v) { (p.*f)(static_cast<int32_t>(v)); };
    };
    const Row rows[] = {
        {"ExposureTime", 0x829A, D(&TIOParams::SetEXIF_ExposureTime), -1},
        {"FNumber", 0x829D, D(&TIOParams::SetEXIF_FNumber), -1},
        {"ExposureProgram", 0x8822, I(&TIOParams::SetEXIF_ExposureProgram), -1},
        {"CompressedBitsPerPixel", 0x9102, D(&TIOParams::SetEXIF_CompressedBitsPerPixel), 0},
        {"ShutterSpeedValue", 0x9201, D(&TIOParams::SetEXIF_ShutterSpeedValue), -1},
        {"ApertureValue", 0x9202, D(&TIOParams::SetEXIF_ApertureValue), -1},
        {"BrightnessValue", 0x9203, D(&TIOParams::SetEXIF_BrightnessValue), -1000},
        {"ExposureBiasValue", 0x9204, D(&TIOParams::SetEXIF_ExposureBiasValue), -1000},
        {"MaxApertureValue", 0x9205, D(&TIOParams::SetEXIF_MaxApertureValue), -1000},
        {"SubjectDistance", 0x9206, D(&TIOParams::SetEXIF_SubjectDistance), -1},
        {"MeteringMode", 0x9207, I(&TIOParams::SetEXIF_MeteringMode), -1},
        {"LightSource", 0x9208, I(&TIOParams::SetEXIF_LightSource), -1},
        {"Flash", 0x9209, I(&TIOParams::SetEXIF_Flash), -1},
        {"FocalLength", 0x920A, D(&TIOParams::SetEXIF_FocalLength), -1},
        {"ColorSpace", 0xA001, I(&TIOParams::SetEXIF_ColorSpace), -1},
        {"ExifImageWidth", 0xA002, I(&TIOParams::SetEXIF_ExifImageWidth), 0},
        {"ExifImageHeight", 0xA003, I(&TIOParams::SetEXIF_ExifImageHeight), 0},
        {"FocalPlaneXResolution", 0xA20E, D(&TIOParams::SetEXIF_FocalPlaneXResolution), -1},
        {"FocalPlaneYResolution", 0xA20F, D(&TIOParams::SetEXIF_FocalPlaneYResolution), -1},
        {"FocalPlaneResolutionUnit", 0xA210, I(&TIOParams::SetEXIF_FocalPlaneResolutionUnit), -1},
        {"ExposureIndex", 0xA215, D(&TIOParams::SetEXIF_ExposureIndex), -1},
        {"SensingMethod", 0xA217, I(&TIOParams::SetEXIF_SensingMethod), -1},
        {"FileSource", 0xA300, I(&TIOParams::SetEXIF_FileSource), -1},
        {"SceneType", 0xA301, I(&TIOParams::SetEXIF_SceneType), -1},
    };
    auto count = [](const TIOParams& p, int32_t Tag) {
        return std::count(p.EXIF_Tags().begin(), p.EXIF_Tags().end(), Tag);
    };
    for (const Row& r : rows) {
        TIOParams p;
        r.Set(p, 16);
        r.Set(p, 16);
        r.Set(p, 17);
        // Three writes, two of them equal, leave one entry, so the list does not grow when a field
        // is set again.
        EXPECT_EQ(count(p, r.Tag), 1) << r.Name;
        // Writing the absent value takes the tag out of the list again.
        r.Set(p, r.Absent);
        EXPECT_EQ(count(p, r.Tag), 0) << r.Name;
        // For fields whose absent value is 0 or -1000, such as the brightness, -1 is a real
        // measurement and has to be listed.
        r.Set(p, -1); // -1 is present where the absent value is another
        EXPECT_EQ(count(p, r.Tag), r.Absent == -1 ? 0 : 1) << r.Name;
    }
    TIOParams p;
    p.SetEXIF_ExposureTime(std::nan("")); // a not-a-number counts as a value
    EXPECT_EQ(count(p, 0x829A), 1);
    p.SetEXIF_Flash(16);
    p.SetEXIF_BrightnessValue(-1);
    // The list keeps the order of the first writes and is not sorted by tag number: 0x9209 stands
    // before 0x9203 here.
    EXPECT_EQ(p.EXIF_Tags(), (TRSArrayOfInteger{0x829A, 0x9209, 0x9203})); // in the order written
}

TEST(IOParamsEXIF, ResetEXIFDeletesTheFirstEXIFMarkerOnly) {
    TIOParams p;
    // EXIF and XMP data both travel in APP1 markers (0xE1), so the type does not tell them apart;
    // the text at the start does. The same bytes are also put into an APP2 marker to show that
    // type and content both have to match.
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
    const uint8_t xmp[] = {'h', 't', 't', 'p', ':', '/', '/'};
    p.JPEG_MarkerList()->AddMarker(0xE1, xmp, sizeof xmp);
    p.JPEG_MarkerList()->AddMarker(0xE1, exif, sizeof exif);
    p.JPEG_MarkerList()->AddMarker(0xE2, exif, sizeof exif);
    p.JPEG_MarkerList()->AddMarker(0xE1, exif, sizeof exif);
    p.SetEXIF_Make("Maker");
    p.SetEXIF_Flash(1);
    p.SetEXIF_GPSLatitude(10.0);
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Bitmap(std::make_unique<TRSBitmap>(4, 4, TRSPixelFormat::rs24RGB));
    // This setter writes the EXIF orientation too. The reset then clears the EXIF side alone, so
    // that 0 and 6 stand side by side afterwards. The resolution set on the next line is treated
    // in the same way.
    p.SetTIFF_Orientation(6);
    p.SetDpiX(99);
    p.ResetEXIF();
    ASSERT_EQ(p.JPEG_MarkerList()->Count(), 3);
    EXPECT_EQ(p.JPEG_MarkerList()->GetMarkerType(0), 0xE1); // the XMP marker stays
    EXPECT_EQ(p.JPEG_MarkerList()->GetMarkerType(1), 0xE2);
    // One call takes out one marker. A file with several EXIF markers still has the later ones
    // after this.
    EXPECT_EQ(p.JPEG_MarkerList()->GetMarkerType(2), 0xE1); // the second EXIF marker stays
    EXPECT_EQ(p.EXIF_Make(), "");
    EXPECT_EQ(p.EXIF_Flash(), -1);
    EXPECT_TRUE(p.EXIF_Tags().empty());
    EXPECT_EQ(p.EXIF_GPSLatitude(), 0.0);
    EXPECT_EQ(p.EXIF_GPSVersionID(), "");
    EXPECT_FALSE(p.EXIF_HasEXIFData());
    EXPECT_EQ(p.EXIF_Bitmap(), nullptr);
    EXPECT_EQ(p.EXIF_Orientation(), 0);
    EXPECT_EQ(p.TIFF_Orientation(), 6); // only the EXIF member
    EXPECT_EQ(p.EXIF_XResolution(), 0.0);
    EXPECT_EQ(p.DpiX(), 99);

    EXPECT_TRUE(IsEXIFData("Exif", 4));
    EXPECT_TRUE(IsEXIFData("Exif\0\0", 6));
    EXPECT_FALSE(IsEXIFData("Exi", 3));
    EXPECT_FALSE(IsEXIFData("Exifx", 5));
    EXPECT_FALSE(IsEXIFData(nullptr, 10));
}

TEST(IOParamsEXIF, CheckHasEXIFData) {
    struct Row {
        const char* Name;
        std::function<void(TIOParams&)> Fill;
    };
    // The fields that count as signs of real EXIF data, each with a value that is clearly filled.
    // The loop below walks over neighboring fields, so the order decides only which of them are
    // tested together.
    const Row keys[] = {
        {"Make", [](TIOParams& p) { p.SetEXIF_Make("m"); }},
        {"Model", [](TIOParams& p) { p.SetEXIF_Model("m"); }},
        {"Software", [](TIOParams& p) { p.SetEXIF_Software("s"); }},
        {"LensMake", [](TIOParams& p) { p.SetEXIF_LensMake("l"); }},
        {"LensModel", [](TIOParams& p) { p.SetEXIF_LensModel("l"); }},
        {"LensSerialNumber", [](TIOParams& p) { p.SetEXIF_LensSerialNumber("1"); }},
        {"DateTime", [](TIOParams& p) { p.SetEXIF_DateTime("2020:01:01 00:00:00"); }},
        {"Artist", [](TIOParams& p) { p.SetEXIF_Artist("a"); }},
        {"FocalLengthIn35mmFilm", [](TIOParams& p) { p.SetEXIF_FocalLengthIn35mmFilm(50); }},
        {"MeteringMode", [](TIOParams& p) { p.SetEXIF_MeteringMode(2); }},
        {"FocalLength", [](TIOParams& p) { p.SetEXIF_FocalLength(35.0); }},
        {"GPSLatitude", [](TIOParams& p) { p.SetEXIF_GPSLatitude(45.5); }},
        {"GPSLongitude", [](TIOParams& p) { p.SetEXIF_GPSLongitude(-7.5); }},
        {"MaxApertureValue", [](TIOParams& p) { p.SetEXIF_MaxApertureValue(3.0); }},
        {"ApertureValue", [](TIOParams& p) { p.SetEXIF_ApertureValue(3.0); }},
    };
    // Any five of the fifteen key fields are enough, four are not.
    for (std::size_t start = 0; start + 5 <= std::size(keys); ++start) {
        // Two objects share the first four fields and differ in the fifth, so the change from
        // false to true is due to that one. With 15 keys the start runs from 0 to 10, which brings
        // each key into some group.
        TIOParams four, five;
        for (std::size_t i = start; i < start + 4; ++i)
            keys[i].Fill(four);
        for (std::size_t i = start; i < start + 5; ++i)
            keys[i].Fill(five);
        four.CheckHasEXIFData();
        five.CheckHasEXIFData();
        EXPECT_FALSE(four.EXIF_HasEXIFData()) << "from " << keys[start].Name;
        EXPECT_TRUE(five.EXIF_HasEXIFData()) << "from " << keys[start].Name;
    }
    TIOParams p; // values that count as empty
    // Near misses: a metering mode of -1, a focal length of 0.4 and a latitude of 0.9 do not
    // count. With the four texts the total stays at 4, one short of the five needed; if one of the
    // three counted, the flag would be set.
    p.SetEXIF_MeteringMode(-1);
    p.SetEXIF_FocalLength(0.4);
    p.SetEXIF_GPSLatitude(0.9);
    p.SetEXIF_Make("m");
    p.SetEXIF_Model("m");
    p.SetEXIF_Artist("a");
    p.SetEXIF_Software("s");
    p.CheckHasEXIFData();
    EXPECT_FALSE(p.EXIF_HasEXIFData());
}

// ---------------------------------------------------------------------------
// GPS

TEST(IOParamsGPS, LatitudeAndLongitude) {
    TIOParams p;
    // The sign goes into the reference letter, and the parts are stored as positive numbers: -33.5
    // becomes 33 degrees, 30 minutes, S. The getter puts the sign back.
    p.SetEXIF_GPSLatitude(-33.5);
    EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "S");
    EXPECT_EQ(p.EXIF_GPSLatitudeDegrees(), 33.0);
    EXPECT_EQ(p.EXIF_GPSLatitudeMinutes(), 30.0);
    EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), 0.0, 1e-9);
    // C2 B0 is the degree sign in UTF-8. The blank after it ends the escape, so the digits that
    // follow are not taken as part of it.
    EXPECT_EQ(p.EXIF_GPSLatitude_Str(), "33\xC2\xB0 30' 0\" S");
    // Setting a coordinate fills in the GPS version when there is none. The next step shows that a
    // version already present is left alone.
    EXPECT_EQ(p.EXIF_GPSVersionID(), "2.2.0.0");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitude(), -33.5);

    p.SetEXIF_GPSVersionID("2.3.0.0");
    p.SetEXIF_GPSLongitude(151.2625);
    EXPECT_EQ(p.EXIF_GPSVersionID(), "2.3.0.0"); // kept when set
    EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "E");
    // 0.2625 degrees are 15.75 minutes, and 0.75 minutes are 45 seconds.
    EXPECT_EQ(p.EXIF_GPSLongitude_Str(), "151\xC2\xB0 15' 45\" E");
    // With zero full degrees the letter alone carries the sign; a sign kept on the degrees would
    // be lost, since the degrees are 0 here.
    p.SetEXIF_GPSLongitude(-0.5);
    EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "W");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitude(), -0.5);

    struct Row {
        double Deg, Min, Sec;
        const char* Ref;
        const char* Text;
    };
    // When the seconds are 0, the fraction of the minutes supplies them, so 30.5 minutes read as
    // 30 minutes 30 seconds. When seconds are given, fractions of degrees and minutes are dropped,
    // as the last row shows. Seconds are rounded to two places, 24.125 to 24.13. The letter is
    // trimmed and put in upper case.
    const Row rows[] = {
        {10, 30.5, 0, "n", "10\xC2\xB0 30' 30\" N"}, // seconds from the minutes' fraction
        {10, 30, 12.5, " s\0", "10\xC2\xB0 30' 12.5\" S"},
        {0, 5, 0, "", ""}, // no degrees, no reference
        {0, 5, 0, "N", "0\xC2\xB0 5' 0\" N"},
        {48.9, 51.9, 24.125, "N", "48\xC2\xB0 51' 24.13\" N"},
    };
    for (const Row& r : rows) {
        TIOParams q;
        q.SetEXIF_GPSLatitudeDegrees(r.Deg);
        q.SetEXIF_GPSLatitudeMinutes(r.Min);
        q.SetEXIF_GPSLatitudeSeconds(r.Sec);
        // strlen would stop at the zero inside the second row's letter text. Its length of 4 is
        // therefore given by hand: blank, s, the written zero and the literal's own terminator.
        // Files may pad the letter like this, and the text form has to cope with it.
        q.SetEXIF_GPSLatitudeRef(std::string(r.Ref, r.Ref[0] == ' ' ? 4 : std::strlen(r.Ref)));
        EXPECT_EQ(q.EXIF_GPSLatitude_Str(), r.Text);
    }
}

TEST(IOParamsGPS, AdjustCoordinates) {
    TIOParams p;
    p.SetEXIF_GPSLatitudeRef("N");
    p.SetEXIF_GPSLatitudeDegrees(10);
    p.SetEXIF_GPSLatitudeMinutes(75);
    p.SetEXIF_GPSLatitudeSeconds(90);
    p.SetEXIF_GPSDestLongitudeRef("W");
    p.SetEXIF_GPSDestLongitudeDegrees(1.5);
    p.AdjustGPSCoordinates();
    // 10 degrees 75 minutes 90 seconds are 10 + 1.25 + 0.025 = 11.275 degrees, which is 11 degrees
    // and 16.5 minutes, so 16 minutes 30 seconds.
    EXPECT_EQ(p.EXIF_GPSLatitudeDegrees(), 11.0);
    EXPECT_EQ(p.EXIF_GPSLatitudeMinutes(), 16.0);
    EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), 30.0, 1e-6);
    EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
    EXPECT_EQ(p.EXIF_GPSDestLongitudeDegrees(), 1.0);
    // A fraction of a degree moves into the minutes: 1.5 becomes 1 degree 30 minutes, and the W
    // stays.
    EXPECT_EQ(p.EXIF_GPSDestLongitudeMinutes(), 30.0);
    EXPECT_EQ(p.EXIF_GPSDestLongitudeRef(), "W");
    // Absent coordinates stay absent: no reference letter appears.
    EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "");
    EXPECT_EQ(p.EXIF_GPSDestLatitudeRef(), "");
    EXPECT_EQ(p.EXIF_GPSLongitude_Str(), "");
    // No version appears either. The adjustment does not fill in the version as setting a decimal
    // coordinate does.
    EXPECT_EQ(p.EXIF_GPSVersionID(), "");
}

// ---------------------------------------------------------------------------
// Locale independence: the texts do not follow the C locale.

TEST(IOParamsLocale, TextsUnderAGermanLocale) {
    ScopedMsgLanguage english(TMsgLanguage::msEnglish);
    // Collects texts in both directions, formatted values as well as values parsed from text and
    // formatted again. Running the same function under two locales makes any difference show up in
    // one comparison.
    auto texts = [] {
        TIOParams p;
        p.SetEXIF_ExposureTime(0.004);
        p.SetEXIF_ShutterSpeedValue(7.965784);
        p.SetEXIF_ApertureValue(2.970854);
        p.SetEXIF_FNumber(2.8);
        p.SetEXIF_XResolution(299.7);
        p.SetEXIF_GPSLatitude(-33.5083);
        p.SetOriginalWidth(640);
        p.SetOriginalHeight(480);
        std::vector<std::string> r = {
            p.EXIF_ExposureTime2(), p.EXIF_ShutterSpeedValue2(), p.EXIF_ApertureValue2(), p.EXIF_FNumber2(),
            p.EXIF_XResolution2(),  p.EXIF_GPSLatitude_Str(),    p.ImageInfoStr()};
        p.SetEXIF_ApertureValue2("f/2,8");
        p.SetEXIF_XResolution2("1/72.5 inch");
        r.push_back(FloatToStr(p.EXIF_ApertureValue()));
        r.push_back(FloatToStr(p.EXIF_XResolution()));
        p.SetBitsPerSample(16);
        p.SetSamplesPerPixel(1);
        r.push_back(p.ImageInfoStr());
        return r;
    };
    // Taken before the locale changes and checked against fixed texts, so the later comparison
    // does not just compare two equal mistakes. The latitude works out as 0.5083 x 60 = 30.498
    // minutes and 0.498 x 60 = 29.88 seconds.
    const std::vector<std::string> plain = texts();
    const std::vector<std::string> expected = {"1/250",
                                               "1/250",
                                               "f/2.8",
                                               "f/2.8",
                                               "1/299.7",
                                               "33\xC2\xB0 30' 29.88\" S",
                                               "640 x 480 pixels, 16M Colors"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(plain[i], expected[i]);

    const char* old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer to text that a later call may overwrite, so the name is copied
    // before the locale is changed.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        FAIL() << test::NotInstalled("the locale de_DE.UTF-8", "locales-all");
    test::ScopedEnv env("LC_ALL", "de_DE.UTF-8");
    // The C++ locale is separate from the C one and governs streams. Both are switched here, so
    // neither kind of formatting can bring in a decimal comma unnoticed.
    std::locale oldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    const std::vector<std::string> german = texts();
    // The C++ locale goes back first and the C locale after it, because setting a named global C++
    // locale also sets the C locale. Both are restored before the comparison that can fail.
    std::locale::global(oldGlobal);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german, plain);
}

TEST(IOParamsLocale, MessageLanguageDecidesTheShortCount) {
    // The "16M" form belongs to English; other languages write the grouped number. This is
    // the message language (from LC_ALL while it is msSystem), not the number format.
    ScopedMsgLanguage system(TMsgLanguage::msSystem);
    test::ScopedEnv env("LC_ALL", "de_DE.UTF-8");
    TIOParams p;
    // A new object has 3 samples of 8 bits, so two to the power of 24 = 16,777,216 colors. The
    // commas stay although the environment is German; only the word for colors comes from the
    // message language.
    EXPECT_EQ(p.ImageInfoStr(), "16,777,216 " + GetMsgWord(TMsgLanguageWords::RSMSG_COLORS));
}

// ---------------------------------------------------------------------------
// IPTC

TEST(IOParamsIPTC, Keywords) {
    TIOParams p;
    TRSIPTCInfoList& l = *p.IPTC_Info();
    l.AddStringItem(2, 120, "caption");
    l.AddStringItem(2, 25, "a");
    l.AddStringItem(2, 5, "title");
    l.AddStringItem(2, 25, "b");
    // The length is given because the text ends in two zero bytes, as padded fields may. Reading
    // drops them and turns the line break into a blank and a single line feed.
    l.AddStringItem(2, 25, std::string("c\r\nd\0\0", 6));
    EXPECT_EQ(p.ReadIPTCField(2, 25), "a, b, c \nd");
    EXPECT_EQ(p.IPTC_Photoshop(25), "a, b, c \nd");
    TStringList list;
    list.Add("old");
    // The list is replaced, not extended: the old entry is gone afterwards. In contrast to the
    // joined text, this form keeps apart keywords that contain a comma.
    p.ReadIPTCField(2, 25, list);
    EXPECT_EQ(list.ToStringVector(), (std::vector<std::string>{"a", "b", "c \nd"}));

    // For keywords the text is split at the commas, the parts are trimmed and the empty ones left
    // out, so "x,  y ,," gives two items. They take the place of the old keywords and do not join
    // them.
    p.WriteIPTCField(2, 25, "x,  y ,,");
    EXPECT_EQ(p.ReadIPTCField(2, 25), "x, y");
    // Five items are down to four: the three keywords went and two came, while the caption and
    // title were not touched.
    EXPECT_EQ(l.Count(), 4); // caption, title, x, y
    EXPECT_EQ(p.ReadIPTCField(2, 120), "caption");

    TStringList words;
    words.Add("Ключ");
    // An empty line makes no item. Joined again, the text has one comma between the two words and
    // no gap.
    words.Add("");
    words.Add("日本");
    p.WriteIPTCField(2, 25, words);
    EXPECT_EQ(p.ReadIPTCField(2, 25), "Ключ, 日本"); // the characters survive
    EXPECT_TRUE(l.IsUTF8());                         // the list declares UTF-8 (record 1:90) for them
    // Removes just the items of this dataset; the two checks after it show that its neighbors in
    // record 2 remain.
    p.ClearIPTCField(2, 25);
    EXPECT_EQ(p.ReadIPTCField(2, 25), "");
    EXPECT_EQ(p.ReadIPTCField(2, 120), "caption");
    EXPECT_EQ(p.ReadIPTCField(2, 5), "title");
}

TEST(IOParamsIPTC, SingleFields) {
    TIOParams p;
    // Writing an empty text means deleting. On an empty list it leaves no item behind, not even an
    // empty one.
    p.WriteIPTCField(2, 120, ""); // nothing to delete, nothing added
    EXPECT_EQ(p.IPTC_Info()->Count(), 0);
    p.SetIPTC_Photoshop(120, "Ünïcode caption");
    EXPECT_EQ(p.IPTC_Info()->Count(), 1);
    EXPECT_EQ(p.ReadIPTCField(2, 120), "Ünïcode caption");
    p.WriteIPTCField(2, 120, "second");
    EXPECT_EQ(p.IPTC_Info()->Count(), 1); // replaced, not added
    EXPECT_EQ(p.ReadIPTCField(2, 120), "second");
    // Record 1 and record 2 are separate although the dataset number is the same. Deleting 2:120
    // below leaves this item, which is the one still counted at the end.
    p.WriteIPTCField(1, 120, "other record");
    EXPECT_EQ(p.ReadIPTCField(1, 120), "other record");
    p.WriteIPTCField(2, 120, "");
    EXPECT_EQ(p.ReadIPTCField(2, 120), "");
    EXPECT_EQ(p.IPTC_Info()->Count(), 1);
    EXPECT_EQ(p.ReadIPTCField(3, 3), "");
}

// ---------------------------------------------------------------------------
// XMP and the dictionary

TEST(IOParamsXMP, MergeIntoDict) {
    TIOParams p;
    // Setting the text also parses it, and the elements appear as keys in a dictionary stored
    // under "XMP" in the general dictionary.
    p.SetXMP_Info("<rdf><creator>Ana</creator><rating>4</rating></rdf>");
    TRSDictionary* d = p.Dict();
    ASSERT_TRUE(d->HasKey("XMP"));
    TRSDictionary* xmp = d->GetDictionary("XMP");
    ASSERT_NE(xmp, nullptr);
    EXPECT_TRUE(xmp->HasKey("creator", true));
    EXPECT_TRUE(xmp->HasKey("rating", true));

    p.SetXMP_Info(p.XMP_Info()); // the same text: no new merge
    d->GetDictionary("XMP")->Insert("mine", 1);
    EXPECT_TRUE(p.Dict()->GetDictionary("XMP")->HasKey("mine"));

    // Code that fetched the dictionary under "XMP" by name still finds one after the text is
    // cleared, only without entries.
    p.SetXMP_Info(""); // the key stays, its dictionary is emptied
    EXPECT_TRUE(p.Dict()->HasKey("XMP"));
    EXPECT_TRUE(p.Dict()->GetDictionary("XMP")->IsEmpty());

    TIOParams q;
    // The text is accepted as it is, but with no elements in it there is nothing to store, and the
    // key is not made just to hold an empty dictionary.
    q.SetXMP_Info("no markup at all"); // nothing parsed: no key
    EXPECT_FALSE(q.Dict()->HasKey("XMP"));
    q.SetXMP_Info(""); // and nothing to empty
    EXPECT_FALSE(q.Dict()->HasKey("XMP"));
}

// ---------------------------------------------------------------------------
// Metadata groups

// Parameters holding something in every metadata group.
void FillAllGroups(TIOParams& p) {
    // Puts at least one item into each group that ContainsInfo reports. The tests first assert
    // that all groups show up, so a new group in TRSMetaInfoItem needs a line here.
    p.IPTC_Info()->AddStringItem(2, 120, "c");
    p.ImagingAnnot()->AddObject(std::make_unique<TRSImagingObject>());
    p.DiverezUzuvo()->Data().Write("RSNVIEWANNOT", 12);
    p.DICOM_Tags()->SetTagString(0x0010, 0x0010, "Name", true);
    // Belongs to the DICOM group although it is a plain number outside the tag list. The reset of
    // that group has to bring it back to 1.
    p.SetDICOM_RescaleSlope(2.0);
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("m");
    p.InputICCProfile()->Assign_sRGBProfile();
    const uint8_t d[] = {1, 2, 3};
    // Two markers on purpose: an APP1 counts as marker data, while a single APP2 is taken for the
    // holder of the ICC profile. Resetting the markers then has one to delete and one to keep.
    p.JPEG_MarkerList()->AddMarker(0xE1, d, 3);
    p.JPEG_MarkerList()->AddMarker(0xE2, d, 3);
    p.SetXMP_Info("<a>1</a>");
    p.GIF_Comments()->Add("comment");
    p.SetTIFF_ImageDescription("desc");
    p.SetPDF_Title("title");
    p.SetWIC_CodecInfo({"n", "a", "v"});
}

TEST(IOParamsMeta, ResetInfoTable) {
    using enum TRSMetaInfoItem;
    const TRSMetaInfoItems all{rsrAnnotations, rsrDicomTags,   rsrEXIF, rsrICC,
                               rsrIPTC,        rsrJPEGMarkers, rsrXMP,  rsrOtherTextMeta};
    struct Row {
        TRSMetaInfoItems Reset;
        TRSMetaInfoItems Left;
    };
    // Gives the full set less the named groups, so a row reads as what it resets and what must be
    // left; if a reset reached into a second group, the comparison would fail.
    auto without = [&](std::initializer_list<TRSMetaInfoItem> items) {
        TRSMetaInfoItems r = all;
        for (auto i : items)
            r.Exclude(i);
        return r;
    };
    // In the first row an empty set means everything, not nothing: all groups are gone afterwards.
    // A caller who builds the set at run time has to keep this in mind.
    const Row rows[] = {
        {{}, {}},
        {all, {}},
        {{rsrIPTC}, without({rsrIPTC})},
        {{rsrAnnotations}, without({rsrAnnotations})},
        // The APP2 marker (the ICC profile's) stays, and one APP2 alone is not reported.
        {{rsrJPEGMarkers}, without({rsrJPEGMarkers})},
        {{rsrJPEGMarkers, rsrICC}, without({rsrJPEGMarkers, rsrICC})},
        {{rsrEXIF}, without({rsrEXIF})},
        {{rsrDicomTags}, without({rsrDicomTags})},
        {{rsrOtherTextMeta}, without({rsrOtherTextMeta})},
        {{rsrXMP}, without({rsrXMP})},
        {{rsrICC}, without({rsrICC})},
    };
    for (const Row& r : rows) {
        TIOParams p;
        FillAllGroups(p);
        // A precondition: if some group were not filled, its row could pass without the reset
        // having done anything.
        ASSERT_EQ(p.ContainsInfo(), all);
        p.ResetInfo(r.Reset);
        EXPECT_EQ(p.ContainsInfo(), r.Left) << "reset " << r.Reset.ToBits();
    }

    TIOParams p;
    FillAllGroups(p);
    p.ResetInfo({rsrJPEGMarkers});
    ASSERT_EQ(p.JPEG_MarkerList()->Count(), 1);
    EXPECT_EQ(p.JPEG_MarkerList()->GetMarkerType(0), 0xE2);
    // Several groups in one call, followed by a look at the single values behind them, since
    // ContainsInfo does not report a few of these, for example the PDF title.
    p.ResetInfo({rsrDicomTags, rsrOtherTextMeta, rsrICC, rsrAnnotations});
    EXPECT_EQ(p.DICOM_RescaleSlope(), 1.0);
    EXPECT_FALSE(p.DICOM_Tags_Assigned());
    EXPECT_EQ(p.PDF_Title(), "");
    EXPECT_EQ(p.WIC_CodecInfo(), TRSWicCodecInfo{});
    EXPECT_FALSE(p.InputICCProfile_Assigned());
    EXPECT_FALSE(p.ImagingAnnot_Assigned());
    // The reset empties the PostScript title. It does not bring back the "No Title" a new object
    // starts with.
    EXPECT_EQ(p.PS_Title(), "");
}

TEST(IOParamsMeta, ContainsInfoEdges) {
    using enum TRSMetaInfoItem;
    const uint8_t d[] = {1};
    struct Row {
        const char* Name;
        std::function<void(TIOParams&)> Fill;
        TRSMetaInfoItems Expected;
    };
    // The cases where a group is just about there. A newly made tag list already holds its
    // transfer syntax, so one tag is no information and two are. An input profile counts as soon
    // as the object exists, even empty, while an output profile and empty annotations do not. EXIF
    // texts count only once the flag is set.
    const Row rows[] = {
        {"one APP2", [&](TIOParams& p) { p.JPEG_MarkerList()->AddMarker(0xE2, d, 1); }, {}},
        {"two APP2",
         [&](TIOParams& p) {
             p.JPEG_MarkerList()->AddMarker(0xE2, d, 1);
             p.JPEG_MarkerList()->AddMarker(0xE2, d, 1);
         },
         {rsrJPEGMarkers}},
        {"one COM", [&](TIOParams& p) { p.JPEG_MarkerList()->AddMarker(0xFE, d, 1); }, {rsrJPEGMarkers}},
        {"tag list of one tag", [](TIOParams& p) { p.DICOM_Tags(); }, {}},
        {"tag list of two tags",
         [](TIOParams& p) { p.DICOM_Tags()->SetTagString(0x0010, 0x0010, "x", true); },
         {rsrDicomTags}},
        {"empty input profile", [](TIOParams& p) { p.InputICCProfile(); }, {rsrICC}},
        {"output profile only", [](TIOParams& p) { p.OutputICCProfile(); }, {}},
        {"empty annotations", [](TIOParams& p) { p.ImagingAnnot(); }, {}},
        {"PNG text", [](TIOParams& p) { p.PNG_TextValues()->Add("v"); }, {rsrOtherTextMeta}},
        {"TGA author", [](TIOParams& p) { p.SetTGA_Author("me"); }, {rsrOtherTextMeta}},
        {"PDF title (not reported)", [](TIOParams& p) { p.SetPDF_Title("t"); }, {}},
        {"EXIF fields without the flag", [](TIOParams& p) { p.SetEXIF_Make("m"); }, {}},
    };
    for (const Row& r : rows) {
        TIOParams p;
        r.Fill(p);
        EXPECT_EQ(p.ContainsInfo(), r.Expected) << r.Name;
    }
}

// ---------------------------------------------------------------------------
// Assign

// Every property, each set to a value that is not its default. Assign must carry each.
struct FieldRow {
    // A field as a name with a setter and a reader. The reader returns text, so fields of
    // different types fit into one list and failures print readable values.
    const char* Name;
    std::function<void(TIOParams&)> Set;
    std::function<std::string(TIOParams&)> Get;
};

// Builds a row from the bare property name by pasting Set in front for the writer and calling the
// name itself for the reader. The value must be one macro argument: commas inside parentheses, as
// in CreateRGB(1, 2, 3), are fine, but a list in braces would be cut apart, so such rows are
// written out in full.
#define F(Name, Value)                                                                                       \
    FieldRow {                                                                                               \
#Name, [](TIOParams & p) { p.Set##Name(Value); }, [](TIOParams & p) { return S(p.Name()); }          \
    }
// The same for properties with an index. Writer and reader use the same index, and the index
// becomes part of the name shown on failure.
#define FI(Name, Index, Value)                                                                               \
    FieldRow {                                                                                               \
#Name "[" #Index "]",                                                                                \
            [](TIOParams & p) { p.Set##Name(Index, Value); }, [](TIOParams & p) { return S(p.Name(Index)); } \
    }

std::vector<FieldRow> AllFields() {
    using namespace std::string_literals;
    // The rows are applied to one object from top to bottom, so with coupled fields the later row
    // decides. LoadToWidth 11 is replaced by Width 13, and the EXIF resolutions 71.5 and 73.5
    // further down write 71 and 73 into DpiX and DpiY again. That does no harm as long as the
    // final value is not a default, which the test checks after all rows are set.
    return {
        F(FileName, "a/b.tif"s),
        F(FileType, 7),
        F(BitsPerSample, 16),
        F(SamplesPerPixel, 4),
        F(LoadToWidth, 11),
        F(LoadToHeight, 12),
        F(Width, 13),
        F(Height, 14),
        F(AutoScaleImport, true),
        F(DpiX, 71),
        F(DpiY, 73),
        F(NativePixelFormat, true),
        F(ImageIndex, 2),
        F(ImageCount, 5),
        F(GetMetaData, false),
        F(IsResource, true),
        F(EnableAdjustOrientation, true),
        F(TIFF_EnableAdjustOrientation, true),
        F(GetThumbnail, true),
        F(OriginalWidth, 21),
        F(OriginalHeight, 22),
        F(TIFF_Compression, TIOTIFFCompression::ioTIFF_G4FAX),
        F(TIFF_SubIndex, 3),
        F(TIFF_PhotometInterpret, TIOTIFFPhotometInterpret::ioTIFF_CMYK),
        F(TIFF_PlanarConf, 2),
        F(TIFF_NewSubfileType, 1),
        F(TIFF_XPos, 5),
        F(TIFF_YPos, 6),
        F(TIFF_GetTile, 4),
        F(TIFF_DocumentName, "doc"s),
        F(TIFF_ImageDescription, "Описание"s),
        F(TIFF_PageName, "page"s),
        F(TIFF_PageNumber, 2),
        F(TIFF_PageCount, 9),
        F(TIFF_JPEGQuality, 33),
        F(TIFF_JPEGColorSpace, TIOJPEGColorspace::ioJPEG_CMYK),
        F(TIFF_FillOrder, 2),
        F(TIFF_ZIPCompression, 9),
        F(TIFF_StripCount, 8),
        F(TIFF_ByteOrder, TIOByteOrder::ioBigEndian),
        FieldRow{
            "TIFF_PhotoshopImageResources",
            [](TIOParams& p) {
                // Read back as a size, which is enough here: the default is an empty array, so a
                // missing copy shows as 0 against 2.
                p.SetTIFF_PhotoshopImageResources({1, 2});
            },
            [](TIOParams& p) { return S(static_cast<int32_t>(p.TIFF_PhotoshopImageResources().size())); }},
        FieldRow{
            "TIFF_PhotoshopImageSourceData", [](TIOParams& p) { p.SetTIFF_PhotoshopImageSourceData({3}); },
            [](TIOParams& p) { return S(static_cast<int32_t>(p.TIFF_PhotoshopImageSourceData().size())); }},
        F(TIFF_BigTIFF, true),
        F(TIFF_Normalize32fImages, false),
        F(GIF_Version, "GIF87a"s),
        F(GIF_XPos, 3),
        F(GIF_YPos, 4),
        F(GIF_DelayTime, 7),
        F(GIF_FlagTranspColor, true),
        F(GIF_TranspColor, CreateRGB(1, 2, 3)),
        F(GIF_Interlaced, true),
        F(GIF_WinWidth, 30),
        F(GIF_WinHeight, 40),
        F(GIF_Background, CreateRGB(4, 5, 6)),
        F(GIF_Ratio, 2),
        F(GIF_Action, TRSGIFAction::ioGIF_RestorePrev),
        F(GIF_RAWLoad, true),
        F(PCX_Version, 3),
        F(PCX_Compression, TIOPCXCompression::ioPCX_UNCOMPRESSED),
        F(BMP_Version, TIOBMPVersion::ioBMP_V5),
        F(BMP_Compression, TIOBMPCompression::ioBMP_RLE),
        F(BMP_HandleTransparency, true),
        F(ICO_Background, CreateRGB(7, 8, 9)),
        F(CUR_Background, CreateRGB(9, 8, 7)),
        F(ICO_Format, TIOICOFormat::rsifPNG),
        FieldRow{"ICO_Sizes",
                 [](TIOParams& p) {
                     // Slot 3 and not 0, so that copying just the first element of the array would
                     // be noticed.
                     p.ICO_Sizes()[3] = {32, 32};
                 },
                 [](TIOParams& p) { return S(p.ICO_Sizes()[3].Height); }},
        FieldRow{"ICO_BitCount", [](TIOParams& p) { p.ICO_BitCount()[3] = 24; },
                 [](TIOParams& p) { return S(p.ICO_BitCount()[3]); }},
        F(CUR_XHotSpot, 3),
        F(CUR_YHotSpot, 4),
        F(JPEG_ColorSpace, TIOJPEGColorspace::ioJPEG_GRAYLEV),
        F(JPEG_Quality, 91),
        F(JPEG_DCTMethod, TIOJPEGDctMethod::ioJPEG_FLOAT),
        F(JPEG_CromaSubsampling, TIOJPEGCromaSubsampling::ioJPEG_NONE),
        F(JPEG_OptimalHuffman, true),
        F(JPEG_Smooth, 10),
        F(JPEG_Progressive, true),
        F(JPEG_Scale, TIOJPEGScale::ioJPEG_HALF),
        F(JPEG_Scale_Used, 2),
        F(JPEG_EnableAdjustOrientation, true),
        F(JPEG_GetExifThumbnail, true),
        F(J2000_ColorSpace, TIOJ2000ColorSpace::ioJ2000_YCbCr),
        F(J2000_Rate, 0.5),
        F(J2000_ScalableBy, TIOJ2000ScalableBy::ioJ2000_Resolution),
        F(J2000_SubSamplingH, 2),
        F(J2000_SubSamplingV, 3),
        F(J2000_Reduce, 1),
        F(J2000_Quality, 50.0),
        F(PNG_Interlaced, true),
        F(PNG_Background, CreateRGB(1, 1, 1)),
        F(PNG_Filter, TIOPNGFilter::ioPNG_FILTER_PAETH),
        F(PNG_Compression, 9),
        F(TGA_XPos, 1),
        F(TGA_YPos, 2),
        F(TGA_Compressed, false),
        F(TGA_Descriptor, "d"s),
        F(TGA_Author, "a"s),
        F(TGA_ImageName, "n"s),
        F(TGA_Date, 40000.0),
        F(TGA_Background, CreateRGB(2, 2, 2)),
        F(TGA_AspectRatio, 1.5),
        F(TGA_Gamma, 1.8),
        F(TGA_GrayLevel, true),
        F(HDP_ImageQuality, 0.5),
        F(HDP_Lossless, true),
        F(PSD_LoadLayers, true),
        F(PSD_ReplaceLayers, false),
        F(PSD_HasPremultipliedAlpha, true),
        F(PSD_HasMergedImage, false),
        F(PSD_LargeDocumentFormat, true),
        F(PSD_SelectLayer, "L1"s),
        FieldRow{"WIC_CodecInfo",
                 [](TIOParams& p) {
                     p.SetWIC_CodecInfo({"n", "a", "v"});
                 },
                 [](TIOParams& p) { return p.WIC_CodecInfo().Name + p.WIC_CodecInfo().Version; }},
        F(SVG_ImageCompression, 3),
        F(RSN_Compression, 2),
        F(RSN_Description, "d"s),
        F(RSN_GetThumbnail, true),
        F(RSN_StoreBackground, false),
        FieldRow{"RSN_Version", [](TIOParams& p) { p.RS_UpdateRSNProps(5, 6); },
                 [](TIOParams& p) { return S(p.RSN_Version()) + "/" + S(p.RSN_LayerCount()); }},
        F(AVI_FrameDelayTime, 40.5),
        F(MEDIAFILE_FrameDelayTime, 33.3),
        F(BMPRAW_ChannelOrder, TIOBMPRAWChannelOrder::coBGR),
        F(BMPRAW_Planes, TIOBMPRAWPlanes::plPlanar),
        F(BMPRAW_RowAlign, 32),
        F(BMPRAW_HeaderSize, 100),
        F(BMPRAW_DataFormat, TIOBMPRAWDataFormat::dfTextHex),
        F(PS_PaperWidth, 612),
        F(PS_PaperHeight, 792),
        F(PS_Compression, TIOPSCompression::ioPS_JPEG),
        F(PS_Title, "t"s),
        F(PDF_PaperWidth, 100),
        F(PDF_PaperHeight, 200),
        F(PDF_PageMargin, 10),
        FieldRow{
            "PDF_ImageOptions",
            [](TIOParams& p) { p.SetPDF_ImageOptions(TIOPDFImageOptions{TIOPDFImageOption::rspioCentered}); },
            [](TIOParams& p) { return S(static_cast<int32_t>(p.PDF_ImageOptions().ToBits())); }},
        F(PDF_Compression, TIOPDFCompression::ioPDF_LZW),
        F(PDF_Title, "t"s),
        F(PDF_Author, "a"s),
        F(PDF_Subject, "s"s),
        F(PDF_Keywords, "k"s),
        F(PDF_Creator, "c"s),
        F(PDF_Producer, "p"s),
        F(PDF_CreateDate, "cd"s),
        F(PDF_ModifyDate, "md"s),
        F(PDF_FileVersion, "1.7"s),
        F(RAW_HalfSize, true),
        F(RAW_Gamma, 1.0),
        F(RAW_GammaToeSlope, 2.0),
        F(RAW_Bright, 2.0),
        F(RAW_AutoBright, false),
        F(RAW_Highlight, TRSRAWHighlight::rsRAWHighlightRebuild7),
        F(RAW_RedScale, 2.0),
        F(RAW_BlueScale, 3.0),
        F(RAW_Interpolation, TRSRAWInterpolation::rsRAWInterpolationAHD),
        F(RAW_QuickInterpolate, false),
        F(RAW_UseAutoWB, true),
        F(RAW_UseCameraWB, true),
        F(RAW_FourColorRGB, true),
        F(RAW_OutputColorSpace, TRSRAWOutputColorSpace::rsrcsXYZ),
        F(RAW_GetEmbeddedJpeg, true),
        F(RAW_EmbeddedJpegLoading, TRSRAWEmbeddedJpegLoading::rsrlWIC),
        F(RAW_EmbeddedJpegMinWidth, 5),
        F(RAW_EmbeddedJpegMinHeight, 6),
        FI(RAW_UserWhiteBalance, 3, 1.25),
        F(RAW_Camera, "cam"s),
        F(RAW_GetExifThumbnail, true),
        F(RAW_AutoAdjustColors, true),
        F(RAW_ExtraParams, "-x"s),
        F(DICOM_WindowCenterOffset, 1.5),
        F(DICOM_Range, TRSDicomRange::rsdrSetBlackWhite),
        F(DICOM_RescaleIntercept, 2.5),
        F(DICOM_RescaleSlope, 3.5),
        F(DICOM_WindowCenter, 4.5),
        F(DICOM_WindowWidth, 5.5),
        F(DICOM_Compression, TRSDicomCompression::rsdcJPEG2000),
        F(DICOM_ContainsImage, false),
        F(DICOM_JPEGQuality, 44),
        F(DICOM_J2000Rate, 0.2),
        F(XMP_Info, "<a>1</a>"s),
        FieldRow{
            "ColorMap",
            [](TIOParams& p) {
                // Creates two zero entries and then changes the second. The reader shows the count
                // together with that entry, and it asks for the pointer first because an empty
                // palette has none.
                p.InitColorMap(2, nullptr);
                p.ColorMap()[1] = CreateRGB(5, 6, 7);
            },
            [](TIOParams& p) { return S(p.ColorMapCount()) + (p.ColorMap() ? S(p.ColorMap()[1]) : ""); }},
        // Metadata objects.
        FieldRow{"Dict", [](TIOParams& p) { p.Dict()->Insert("k", 5); },
                 [](TIOParams& p) { return S(p.Dict()->HasKey("k")); }},
        FieldRow{"JPEG_MarkerList", [](TIOParams& p) { p.JPEG_MarkerList()->AddMarker(0xFE, "x", 1); },
                 [](TIOParams& p) { return S(p.JPEG_MarkerList()->Count()); }},
        FieldRow{"IPTC_Info", [](TIOParams& p) { p.WriteIPTCField(2, 120, "cap"); },
                 [](TIOParams& p) { return p.ReadIPTCField(2, 120); }},
        FieldRow{"GIF_Comments", [](TIOParams& p) { p.GIF_Comments()->Add("g"); },
                 [](TIOParams& p) { return p.GIF_Comments()->Text(); }},
        FieldRow{"PNG_TextKeys", [](TIOParams& p) { p.PNG_TextKeys()->Add("k"); },
                 [](TIOParams& p) { return p.PNG_TextKeys()->Text(); }},
        FieldRow{"PNG_TextValues", [](TIOParams& p) { p.PNG_TextValues()->Add("v"); },
                 [](TIOParams& p) { return p.PNG_TextValues()->Text(); }},
        FieldRow{"PXM_Comments", [](TIOParams& p) { p.PXM_Comments()->Add("x"); },
                 [](TIOParams& p) { return p.PXM_Comments()->Text(); }},
        FieldRow{"DiverezUzuvo", [](TIOParams& p) { p.DiverezUzuvo()->Data().Write("abc", 3); },
                 [](TIOParams& p) { return S(static_cast<int32_t>(p.DiverezUzuvo()->Data().Size())); }},
        FieldRow{"ImagingAnnot",
                 [](TIOParams& p) { p.ImagingAnnot()->AddObject(std::make_unique<TRSImagingObject>()); },
                 [](TIOParams& p) {
                     // The reader asks whether the object exists before it touches it. The plain
                     // getter would create it, and the check that a reset target has no such
                     // object would then change the very state it looks at. The profile and tag
                     // rows below do the same.
                     return p.ImagingAnnot_Assigned() ? S(p.ImagingAnnot()->ObjectsCount()) : "-";
                 }},
        FieldRow{"InputICCProfile", [](TIOParams& p) { p.InputICCProfile()->Assign_AdobeRGB1998(); },
                 [](TIOParams& p) {
                     return p.InputICCProfile_Assigned() ? S(p.InputICCProfile()->RawLength()) : "-";
                 }},
        FieldRow{"OutputICCProfile", [](TIOParams& p) { p.OutputICCProfile()->Assign_AdobeRGB1998(); },
                 [](TIOParams& p) {
                     return p.OutputICCProfile_Assigned() ? S(p.OutputICCProfile()->RawLength()) : "-";
                 }},
        FieldRow{"DefaultICCProfile", [](TIOParams& p) { p.DefaultICCProfile()->Assign_sRGBProfile(); },
                 [](TIOParams& p) {
                     return p.DefaultICCProfile_Assigned() ? S(p.DefaultICCProfile()->RawLength()) : "-";
                 }},
        FieldRow{"DICOM_Tags",
                 [](TIOParams& p) { p.DICOM_Tags()->SetTagString(0x0010, 0x0010, "pat", true); },
                 [](TIOParams& p) {
                     return p.DICOM_Tags_Assigned() ? p.DICOM_Tags()->GetTagString(0x0010, 0x0010) : "-";
                 }},
        // EXIF and GPS.
        F(EXIF_HasEXIFData, true),
        F(EXIF_ImageDescription, "d"s),
        F(EXIF_Make, "Ñikon 日本"s),
        F(EXIF_Model, "m"s),
        F(EXIF_Software, "s"s),
        F(EXIF_Artist, "a"s),
        F(EXIF_Copyright, "c"s),
        F(EXIF_DateTime, "2001:01:01 00:00:00"s),
        F(EXIF_DateTimeOriginal, "o"s),
        F(EXIF_DateTimeDigitized, "g"s),
        F(EXIF_SubsecTime, "1"s),
        F(EXIF_SubsecTimeOriginal, "2"s),
        F(EXIF_SubsecTimeDigitized, "3"s),
        F(EXIF_ExifVersion, "0230"s),
        F(EXIF_FlashPixVersion, "0100"s),
        F(EXIF_RelatedSoundFile, "snd"s),
        F(EXIF_UserCommentCode, "UNICODE"s),
        F(EXIF_ImageUniqueID, "id"s),
        F(EXIF_InteropIndex, "R98"s),
        F(EXIF_InteropVersion, "0100"s),
        F(EXIF_CameraOwnerName, "o"s),
        F(EXIF_BodySerialNumber, "b"s),
        F(EXIF_LensMake, "lm"s),
        F(EXIF_LensModel, "lo"s),
        F(EXIF_LensSerialNumber, "ls"s),
        F(EXIF_UserComment, "uc"s),
        F(EXIF_XPTitle, "xt"s),
        F(EXIF_XPComment, "xc"s),
        F(EXIF_XPAuthor, "xa"s),
        F(EXIF_XPKeywords, "xk"s),
        F(EXIF_XPSubject, "xs"s),
        F(EXIF_Orientation, 8),
        F(EXIF_XResolution, 71.5),
        F(EXIF_YResolution, 73.5),
        F(EXIF_ResolutionUnit, 3),
        FI(EXIF_WhitePoint, 1, 0.3),
        FI(EXIF_PrimaryChromaticities, 5, 0.6),
        FI(EXIF_YCbCrCoefficients, 2, 0.1),
        FI(EXIF_ReferenceBlackWhite, 5, 255.0),
        F(EXIF_YCbCrPositioning, 2),
        FI(EXIF_ISOSpeedRatings, 1, 400),
        FI(EXIF_SubjectArea, 3, 10),
        F(EXIF_SubjectLocationX, 5),
        F(EXIF_SubjectLocationY, 6),
        F(EXIF_XPRating, 4),
        F(EXIF_ExposureMode, 1),
        F(EXIF_WhiteBalance, 1),
        F(EXIF_DigitalZoomRatio, 2.0),
        F(EXIF_FocalLengthIn35mmFilm, 50),
        F(EXIF_SceneCaptureType, 2),
        F(EXIF_GainControl, 1),
        F(EXIF_Contrast, 1),
        F(EXIF_Saturation, 1),
        F(EXIF_Sharpness, 1),
        F(EXIF_SubjectDistanceRange, 2),
        F(EXIF_Gamma, 2.2),
        F(EXIF_ExposureTime, 0.01),
        F(EXIF_FNumber, 2.8),
        F(EXIF_ExposureProgram, 2),
        F(EXIF_CompressedBitsPerPixel, 4.0),
        F(EXIF_ShutterSpeedValue, 6.6),
        F(EXIF_ApertureValue, 2.97),
        F(EXIF_BrightnessValue, 3.0),
        F(EXIF_ExposureBiasValue, 0.0),
        F(EXIF_MaxApertureValue, 2.0),
        F(EXIF_SubjectDistance, 3.0),
        F(EXIF_MeteringMode, 5),
        F(EXIF_LightSource, 1),
        F(EXIF_Flash, 16),
        F(EXIF_FocalLength, 35.0),
        F(EXIF_ColorSpace, 1),
        F(EXIF_ExifImageWidth, 640),
        F(EXIF_ExifImageHeight, 480),
        F(EXIF_FocalPlaneXResolution, 1.0),
        F(EXIF_FocalPlaneYResolution, 1.0),
        F(EXIF_FocalPlaneResolutionUnit, 2),
        F(EXIF_ExposureIndex, 100.0),
        F(EXIF_SensingMethod, 2),
        F(EXIF_FileSource, 3),
        F(EXIF_SceneType, 1),
        FieldRow{"EXIF_Tags", [](TIOParams& p) { p.EXIF_Tags().push_back(0x1234); },
                 [](TIOParams& p) { return S(static_cast<int32_t>(p.EXIF_Tags().size())); }},
        FieldRow{
            "EXIF_Bitmap",
            [](TIOParams& p) { p.SetEXIF_Bitmap(std::make_unique<TRSBitmap>(3, 2, TRSPixelFormat::rs8g)); },
            [](TIOParams& p) { return p.EXIF_Bitmap() ? S(p.EXIF_Bitmap()->Width()) : "-"; }},
        // After the bitmap: a new thumbnail bitmap drops the JPEG bytes of the old one.
        FieldRow{"EXIF_ThumbnailJPEG",
                 [](TIOParams& p) {
                     // The two bytes are the start marker of a JPEG. They have to be set after the
                     // bitmap row, or the new bitmap would throw them away and the row would be
                     // back at its default.
                     p.SetEXIF_ThumbnailJPEG({0xFF, 0xD8});
                 },
                 [](TIOParams& p) { return S(static_cast<int32_t>(p.EXIF_ThumbnailJPEG().size())); }},
        F(EXIF_GPSVersionID, "2.2.0.0"s),
        F(EXIF_GPSLatitudeRef, "N"s),
        F(EXIF_GPSLatitudeDegrees, 1.0),
        F(EXIF_GPSLatitudeMinutes, 2.0),
        F(EXIF_GPSLatitudeSeconds, 3.0),
        F(EXIF_GPSLongitudeRef, "W"s),
        F(EXIF_GPSLongitudeDegrees, 4.0),
        F(EXIF_GPSLongitudeMinutes, 5.0),
        F(EXIF_GPSLongitudeSeconds, 6.0),
        F(EXIF_GPSAltitudeRef, "0"s),
        F(EXIF_GPSAltitude, 100.0),
        F(EXIF_GPSTimeStampHour, 1.0),
        F(EXIF_GPSTimeStampMinute, 2.0),
        F(EXIF_GPSTimeStampSecond, 3.0),
        F(EXIF_GPSSatellites, "5"s),
        F(EXIF_GPSStatus, "A"s),
        F(EXIF_GPSMeasureMode, "3"s),
        F(EXIF_GPSDOP, 1.5),
        F(EXIF_GPSSpeedRef, "K"s),
        F(EXIF_GPSSpeed, 50.0),
        F(EXIF_GPSTrackRef, "T"s),
        F(EXIF_GPSTrack, 90.0),
        F(EXIF_GPSImgDirectionRef, "M"s),
        F(EXIF_GPSImgDirection, 180.0),
        F(EXIF_GPSMapDatum, "WGS-84"s),
        F(EXIF_GPSDestLatitudeRef, "S"s),
        F(EXIF_GPSDestLatitudeDegrees, 7.0),
        F(EXIF_GPSDestLatitudeMinutes, 8.0),
        F(EXIF_GPSDestLatitudeSeconds, 9.0),
        F(EXIF_GPSDestLongitudeRef, "E"s),
        F(EXIF_GPSDestLongitudeDegrees, 10.0),
        F(EXIF_GPSDestLongitudeMinutes, 11.0),
        F(EXIF_GPSDestLongitudeSeconds, 12.0),
        F(EXIF_GPSDestBearingRef, "T"s),
        F(EXIF_GPSDestBearing, 45.0),
        F(EXIF_GPSDestDistanceRef, "K"s),
        F(EXIF_GPSDestDistance, 2.0),
        F(EXIF_GPSDateStamp, "2020:01:01"s),
    };
}
#undef F
#undef FI

TEST(IOParamsAssign, EveryFieldIsCarried) {
    const std::vector<FieldRow> fields = AllFields();
    // The second object stays at its defaults. It first proves that the source differs everywhere
    // and later serves as the source that has to bring the target back.
    TIOParams source, fresh;
    for (const FieldRow& f : fields)
        f.Set(source);
    // TIFF_Orientation last: it writes EXIF_Orientation too (and the reverse).
    source.SetTIFF_Orientation(5);
    // The two orientations write each other, so the last call leaves 8 in both. This is also why
    // the target is expected to show 8 for the TIFF side and not 5.
    source.SetEXIF_Orientation(8);
    // Guards the test itself. A row whose value equals the default, or is overwritten by a later
    // coupled row with a default, would pass the copy check without proving anything.
    for (const FieldRow& f : fields)
        EXPECT_NE(f.Get(source), f.Get(fresh)) << f.Name << " kept its default";

    TIOParams dest;
    dest.Assign(source);
    for (const FieldRow& f : fields)
        EXPECT_EQ(f.Get(dest), f.Get(source)) << f.Name;
    EXPECT_EQ(dest.TIFF_Orientation(), 8);

    // Assigning defaults over it brings every field back.
    dest.Assign(fresh);
    // The target is full now, so fields that Assign copies only when the source has something
    // would keep their old value and show up here.
    for (const FieldRow& f : fields)
        EXPECT_EQ(f.Get(dest), f.Get(fresh)) << f.Name << " after assigning defaults";
    // The fresh source has an EXIF resolution of 0. If that went through the coupled setter after
    // DpiX, the target would end with a resolution of 0 instead of 300.
    EXPECT_EQ(dest.DpiX(), 300); // an absent EXIF resolution does not reach DpiX
}

TEST(IOParamsAssign, OrientationPairAndLeftAlone) {
    TIOParams source; // after the defaults TIFF_Orientation 1, EXIF_Orientation 0
    TIOParams dest;
    // Puts 6 into both orientations. Copying the pair 1 and 0 through the coupled setters would
    // make the two equal, so Assign has to leave each with its own value.
    dest.SetTIFF_Orientation(6);
    dest.SetJPEG_WarningTot(4);
    dest.SetJPEG_WarningCode(9);
    bool hook = false;
    // Hooks and warning counters belong to the target and not to the described image, so an Assign
    // from an object without them must not clear them.
    dest.GIF_LZWCompFunc = [&](TStream&, int32_t, int32_t, bool, uint8_t*, int32_t) { hook = true; };
    dest.Assign(source);
    EXPECT_EQ(dest.TIFF_Orientation(), 1);
    EXPECT_EQ(dest.EXIF_Orientation(), 0);
    EXPECT_EQ(dest.JPEG_WarningTot(), 4);
    EXPECT_EQ(dest.JPEG_WarningCode(), 9);
    EXPECT_TRUE(static_cast<bool>(dest.GIF_LZWCompFunc));
    // Assigning an object to itself must return early; clearing the target first would destroy the
    // source as well.
    dest.Assign(dest); // itself: nothing
    EXPECT_EQ(dest.TIFF_Orientation(), 1);
}

TEST(IOParamsAssign, IndexAndCountThroughTheSetters) {
    FakeIO io;
    io.PdfActive = true;
    TIOParams dest(&io);
    EXPECT_EQ(dest.RastrumIO(), &io);
    TIOParams source;
    source.SetImageIndex(3);
    source.SetImageCount(8);
    // Noted after construction, for the same reason as in the owner test: earlier notifications
    // must not be counted as coming from Assign.
    const int32_t notified = io.DpiNotifications;
    dest.Assign(source);
    // The index is copied through its setter, so the open viewer moves along and the other
    // formats' indexes follow. Copying the stored numbers alone would leave the viewer on its old
    // page.
    EXPECT_EQ(io.Page, 3); // the viewer follows the copied index
    EXPECT_EQ(dest.RS_ImageIndexEx(), 3);
    EXPECT_EQ(dest.CUR_ImageIndex(), 3);
    EXPECT_EQ(dest.TIFF_ImageCount(), 8);
    EXPECT_EQ(dest.MEDIAFILE_FrameCount(), 8);
    EXPECT_GT(io.DpiNotifications, notified); // DpiX and DpiY through their setters
    EXPECT_EQ(dest.RastrumIO(), &io);         // the attachment is not copied
}

TEST(IOParamsAssign, DeepCopies) {
    TIOParams source;
    FillAllGroups(source);
    // Asking for these two profiles creates them, so the copy has objects to make even though they
    // were not given a profile here.
    source.OutputICCProfile();
    source.DefaultICCProfile();
    source.SetEXIF_Bitmap(std::make_unique<TRSBitmap>(4, 3, TRSPixelFormat::rs24RGB));
    source.Dict()->Insert("k", 1);
    TIOParams dest;
    dest.Assign(source);
    // Different addresses show that each object was copied. A shared pointer would be freed twice
    // or change along with the source.
    EXPECT_NE(dest.JPEG_MarkerList(), source.JPEG_MarkerList());
    EXPECT_NE(dest.IPTC_Info(), source.IPTC_Info());
    EXPECT_NE(dest.InputICCProfile(), source.InputICCProfile());
    EXPECT_NE(dest.DICOM_Tags(), source.DICOM_Tags());
    EXPECT_NE(dest.ImagingAnnot(), source.ImagingAnnot());
    EXPECT_NE(dest.EXIF_Bitmap(), source.EXIF_Bitmap());
    // The copied objects have to name the new owner as their parent. Taking over the pointer from
    // the source would leave them pointing to an object that may be gone first.
    EXPECT_EQ(dest.ImagingAnnot()->Parent(), &dest);
    EXPECT_EQ(dest.DiverezUzuvo()->Parent(), &dest);
    EXPECT_EQ(dest.ContainsInfo(), source.ContainsInfo());

    // Changing or freeing the source leaves the copy alone.
    source.ResetInfo({});
    // The source is emptied in several ways: the metadata groups by the call above, then the
    // dictionary, the comments and the thumbnail. The checks that follow read the target alone.
    source.Dict()->Clear();
    source.GIF_Comments()->Clear();
    source.SetEXIF_Bitmap(nullptr);
    EXPECT_EQ(dest.IPTC_Info()->Count(), 1);
    EXPECT_EQ(dest.JPEG_MarkerList()->Count(), 2);
    EXPECT_TRUE(dest.Dict()->HasKey("k"));
    EXPECT_EQ(dest.GIF_Comments()->Count(), 1);
    ASSERT_NE(dest.EXIF_Bitmap(), nullptr);
    EXPECT_EQ(dest.EXIF_Bitmap()->Width(), 4);
    EXPECT_TRUE(dest.InputICCProfile()->IsValid());

    // Objects the source does not have are freed here.
    TIOParams empty;
    // Assign has to remove as well as add: what the empty source does not have must be missing
    // here too, and the _Assigned functions show this without creating anything.
    dest.Assign(empty);
    EXPECT_FALSE(dest.InputICCProfile_Assigned());
    EXPECT_FALSE(dest.OutputICCProfile_Assigned());
    EXPECT_FALSE(dest.DefaultICCProfile_Assigned());
    EXPECT_FALSE(dest.DICOM_Tags_Assigned());
    EXPECT_FALSE(dest.ImagingAnnot_Assigned());
    EXPECT_EQ(dest.EXIF_Bitmap(), nullptr);
}

TEST(IOParamsAssign, CompressionInfoOnly) {
    TIOParams source;
    source.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_G4FAX);
    source.SetTIFF_Orientation(3);
    source.SetJPEG_Quality(42);
    source.SetPDF_PaperWidth(100);
    source.SetPDF_PageMargin(7);
    source.SetDICOM_Compression(TRSDicomCompression::rsdcRLE);
    source.SetFileName("x.tif");
    source.SetDpiX(10);
    source.SetEXIF_Make("m");
    TIOParams a, b;
    // The second argument decides whether the PDF page layout comes along. With false the width
    // stays at the A4 default of 595; with true the 100 and the margin of 7 arrive.
    a.AssignCompressionInfo(source, false);
    b.AssignCompressionInfo(source, true);
    EXPECT_EQ(a.TIFF_Compression(), TIOTIFFCompression::ioTIFF_G4FAX);
    EXPECT_EQ(a.TIFF_Orientation(), 3);
    // The orientation is part of the compression information and is written through its setter,
    // which is how it reaches the EXIF side, while other EXIF fields such as the maker stay empty.
    EXPECT_EQ(a.EXIF_Orientation(), 3); // through the setter
    EXPECT_EQ(a.JPEG_Quality(), 42);
    EXPECT_EQ(a.DICOM_Compression(), TRSDicomCompression::rsdcRLE);
    EXPECT_EQ(a.PDF_PaperWidth(), 595);
    EXPECT_EQ(b.PDF_PaperWidth(), 100);
    EXPECT_EQ(b.PDF_PageMargin(), 7);
    EXPECT_EQ(a.FileName(), "");
    EXPECT_EQ(a.DpiX(), 300);
    EXPECT_EQ(a.EXIF_Make(), "");
}

TEST(IOParamsAssign, CopyEXIFParams) {
    TIOParams source;
    source.SetEXIF_Make("m");
    source.SetEXIF_Flash(16);
    source.SetEXIF_Orientation(6);
    source.SetEXIF_XResolution(72.5);
    source.SetEXIF_Bitmap(std::make_unique<TRSBitmap>(4, 3, TRSPixelFormat::rs24RGB));
    TIOParams dest;
    // A thumbnail of another size, 9 against 4 pixels wide, shows by its width which of the two is
    // there after each call.
    dest.SetEXIF_Bitmap(std::make_unique<TRSBitmap>(9, 9, TRSPixelFormat::rs24RGB));
    CopyEXIFParams(source, dest, false);
    EXPECT_EQ(dest.EXIF_Make(), "m");
    EXPECT_EQ(dest.EXIF_Tags(), source.EXIF_Tags());
    // The orientation goes through its setter and so changes the TIFF side. The resolution two
    // lines down does not: copying EXIF data must not alter the resolution of the target image.
    EXPECT_EQ(dest.TIFF_Orientation(), 6); // through the EXIF orientation setter
    EXPECT_EQ(dest.EXIF_XResolution(), 72.5);
    EXPECT_EQ(dest.DpiX(), 300);               // the resolution is copied as a value
    EXPECT_EQ(dest.EXIF_Bitmap()->Width(), 9); // without the thumbnail: kept
    CopyEXIFParams(source, dest, true);
    EXPECT_EQ(dest.EXIF_Bitmap()->Width(), 4);
}

// Every EXIF field of the parameters' table, set to a value other than its absent one, is
// carried by CopyEXIFParams and brought back by ResetEXIF, and a new object starts absent.
TEST(IOParamsAssign, EveryEXIFFieldIsCopiedAndReset) {
    // Finds a legal text for a field that differs from its default, by kind: a turned Boolean, an
    // x with the field's name, or 7, and 8 if the default is 7 already. Fields added to the table
    // later are therefore covered without a new line here.
    auto otherValue = [](const TRSFieldInfo<TIOParams>& f) -> std::string {
        const std::string def = f.DefaultText();
        switch (f.Kind) {
        case TRSFieldKind::fkBoolean:
            return def == "1" ? "0" : "1";
        case TRSFieldKind::fkText:
            return "x" + std::string(f.Name);
        case TRSFieldKind::fkArray: {
            if (def.empty()) // the thumbnail's bytes
                return "FFD8FFD9";
            // An array needs as many elements as its default text has. One 7 and then ",7" per
            // comma turns "-1,-1" into "7,7".
            std::string v = "7";
            for (char c : def)
                if (c == ',')
                    v += ",7";
            return v;
        }
        default:
            return def == "7" ? "8" : "7";
        }
    };
    TIOParams source, dest;
    std::vector<const TRSFieldInfo<TIOParams>*> exif;
    for (const TRSFieldInfo<TIOParams>& f : TIOParams::Fields())
        if (std::string_view(f.Name).starts_with("EXIF_"))
            exif.push_back(&f);
    // If the name filter matched nothing, all the loops below would pass without a single check.
    ASSERT_FALSE(exif.empty());
    for (const TRSFieldInfo<TIOParams>* f : exif) {
        // These fields must not be written a second time into the parameter record, since the
        // embedded metadata block already carries them.
        EXPECT_FALSE(f->Options.Stored) << f->Name << ": the metadata block holds it";
        EXPECT_EQ(f->GetText(source), f->DefaultText()) << f->Name;
        ASSERT_TRUE(f->SetText(source, otherValue(*f))) << f->Name;
        // Checks that the new text really took effect. ResetEXIF could otherwise appear to work on
        // a field that had never been changed.
        ASSERT_NE(f->GetText(source), f->DefaultText()) << f->Name;
    }
    // The thumbnail bitmap is left out by the false; the fields compared here are those with a
    // text form, among them the stored bytes of the thumbnail.
    CopyEXIFParams(source, dest, false);
    for (const TRSFieldInfo<TIOParams>* f : exif)
        EXPECT_EQ(f->GetText(dest), f->GetText(source)) << f->Name;
    source.ResetEXIF();
    for (const TRSFieldInfo<TIOParams>* f : exif)
        EXPECT_EQ(f->GetText(source), f->DefaultText()) << f->Name;
}

// The places of the parameter record (stored in forms of their own) have no text form: by
// name they read "" and refuse a text, and the whole-record routines pass over them.
TEST(IOParamsAssign, PlacesHaveNoTextForm) {
    TIOParams p;
    ASSERT_TRUE(p.InitColorMap(2, nullptr));
    EXPECT_EQ(GetFieldText(p, "ColorMap"), "");
    EXPECT_FALSE(SetFieldText(p, "ColorMap", "1"));
    // Names are found without regard to upper and lower case.
    EXPECT_EQ(GetFieldText(p, "jpeg_quality"), "80");
    p.SetJPEG_Quality(12);
    // Resets the fields that have a text form: the quality goes from 12 back to 80, but the
    // palette of two entries stays. SetDefaultParams is the call that clears the palette too.
    ResetFields(p);
    EXPECT_EQ(p.JPEG_Quality(), 80);
    EXPECT_EQ(p.ColorMapCount(), 2);
    TIOParams q;
    q.SetJPEG_Quality(33);
    // The target comes first and the source second, so p receives the 33 from q.
    AssignFields(p, q);
    EXPECT_EQ(p.JPEG_Quality(), 33);
}

// The indexed EXIF values read their absent value outside their length and ignore writes
// there; the tagged ones keep the present-tag list, a NaN counting as present.
TEST(IOParamsEXIF, IndexedAndTaggedAccessors) {
    TIOParams p;
    p.SetEXIF_WhitePoint(1, 0.3);
    // The white point has two values, so 2 and -1 lie outside. The writes must neither be stored
    // nor hit a neighbor, and the reads give the field's absent value.
    p.SetEXIF_WhitePoint(2, 9.0);
    p.SetEXIF_WhitePoint(-1, 9.0);
    EXPECT_EQ(p.EXIF_WhitePoint(0), -1.0);
    EXPECT_EQ(p.EXIF_WhitePoint(1), 0.3);
    EXPECT_EQ(p.EXIF_WhitePoint(2), -1.0);
    // The absent value depends on the field: 0 for the speed ratings, -1 for the subject area.
    // Reading outside the range gives the same value as reading an element that was not set.
    EXPECT_EQ(p.EXIF_ISOSpeedRatings(5), 0);
    EXPECT_EQ(p.EXIF_SubjectArea(3), -1);
    p.SetEXIF_SubjectArea(3, 12);
    EXPECT_EQ(p.EXIF_SubjectArea(3), 12);

    p.SetEXIF_FNumber(std::numeric_limits<double>::quiet_NaN());
    p.SetEXIF_ExifImageWidth(640);
    p.SetEXIF_ExifImageWidth(641);
    // The width was written twice and is listed once, and the NaN given as f-number is listed as
    // well. The order is that of the first writes.
    EXPECT_EQ(p.EXIF_Tags(), (TRSArrayOfInteger{0x829D, 0xA002}));
    // Each field needs its own absent value to leave the list, -1 for the f-number and 0 for the
    // image width.
    p.SetEXIF_FNumber(-1.0);
    p.SetEXIF_ExifImageWidth(0);
    EXPECT_TRUE(p.EXIF_Tags().empty());
}

// ---------------------------------------------------------------------------
// Parameters of bitmaps, and the profile resolver

TEST(IOParamsBitmap, ParamsEnabledAndCreatedOnFirstUse) {
    // Called first in the tests that use the parameters of a bitmap, so that the bitmap can have
    // its TIOParams made; several tests call it, so repeated calls have to be allowed.
    RegisterIOParamsForBitmaps();
    TRSBitmap b(64, 48, TRSPixelFormat::rs24RGB);
    EXPECT_FALSE(b.ParamsEnabled());
    EXPECT_EQ(b.Params(), nullptr);
    b.SetParamsEnabled(true);
    TIOParams* p = b.Params();
    ASSERT_NE(p, nullptr);
    // The object is made on the first request and then kept, so a pointer fetched once stays good
    // while the parameters are enabled.
    EXPECT_EQ(b.Params(), p);
    EXPECT_EQ(p->AttachedBitmap(), &b);
    EXPECT_EQ(p->Width(), 64);
    EXPECT_EQ(p->Height(), 48);
    p->SetDpiX(72);
    // Changing the bitmap alone does not touch the parameters here; the reset on the next line is
    // what takes over the new size of 10 x 20.
    b.Allocate(10, 20, TRSPixelFormat::rs24RGB);
    p->SetDefaultParams();
    EXPECT_EQ(p->DpiX(), 72); // the resolution of a bitmap's parameters stays
    EXPECT_EQ(p->Width(), 10);
    // Switching off gives the parameters up. Switching on again below makes a new object, which is
    // why DpiX is 300 there and not the 72 set before.
    b.SetParamsEnabled(false);
    EXPECT_EQ(b.Params(), nullptr);
    const int32_t oldDpi = GetGlobalSettings()->DefaultDPIY();
    GetGlobalSettings()->SetDefaultDPIY(96);
    b.SetParamsEnabled(true);
    EXPECT_EQ(b.Params()->DpiX(), 300); // a new object, with the settings' resolution
    EXPECT_EQ(b.Params()->DpiY(), 96);
    GetGlobalSettings()->SetDefaultDPIY(oldDpi);
}

TEST(IOParamsBitmap, CarriedByAssignNotBySwap) {
    RegisterIOParamsForBitmaps();
    TRSBitmap a(8, 8, TRSPixelFormat::rs24RGB), b(4, 4, TRSPixelFormat::rs8g), c;
    a.SetParamsEnabled(true);
    b.SetParamsEnabled(true);
    a.Params()->SetFileType(7);
    a.Params()->SetEXIF_Make("a");
    b.Assign(&a);
    EXPECT_EQ(b.Params()->FileType(), 7);
    EXPECT_EQ(b.Params()->EXIF_Make(), "a");
    // The values are copied into b's own object, which stays attached to b. Taking over a's
    // attachment would make the size and the thumbnail come from the wrong bitmap.
    EXPECT_EQ(b.Params()->AttachedBitmap(), &b);
    b.Params()->SetFileType(0);
    // The false leaves the parameters out of the copy, so the 0 set just before survives. The
    // rectangle copy further down asks for them with true and gets the 7 again.
    b.AssignEx(&a, false); // not asked
    EXPECT_EQ(b.Params()->FileType(), 0);
    // A target whose parameters are switched off stays that way; the copy does not switch them on.
    c.Assign(&a); // c has no parameters: none are made
    EXPECT_FALSE(c.ParamsEnabled());
    b.AssignRect(&a, TRect{0, 0, 3, 3}, true);
    EXPECT_EQ(b.Params()->FileType(), 7);

    // The addresses are kept because the test asks whether the same objects stay with their
    // bitmaps, not whether the values look alike.
    TIOParams* pa = a.Params();
    TIOParams* pb = b.Params();
    a.Swap(&b); // the images change places, the parameters stay
    EXPECT_EQ(a.Params(), pa);
    EXPECT_EQ(b.Params(), pb);
    a.SwitchTo(&c);
    EXPECT_EQ(a.Params(), pa);
    EXPECT_FALSE(c.ParamsEnabled());
}

TEST(IOParamsBitmap, MovesTakeTheParametersAlong) {
    RegisterIOParamsForBitmaps();
    TRSBitmap a(40, 20, TRSPixelFormat::rs24RGB);
    a.SetParamsEnabled(true);
    TIOParams* p = a.Params();
    TRSBitmap b(std::move(a));
    EXPECT_FALSE(a.ParamsEnabled());
    // A move hands over the object itself, so pointers to it stay good, and its link back has to
    // change to the new bitmap. Otherwise the thumbnail below would be made from the emptied one.
    EXPECT_EQ(b.Params(), p);
    EXPECT_EQ(p->AttachedBitmap(), &b);
    // The thumbnail comes from the bitmap the parameters now belong to.
    p->UpdateEXIFThumbnail(20, 20, TResampleFilter::rfTriangle, true);
    ASSERT_NE(p->EXIF_Bitmap(), nullptr);
    EXPECT_EQ(p->EXIF_Bitmap()->Width(), 20);
    // The image of 40 x 20 has to fit into 20 x 20 with its proportions kept, so the width decides
    // and the height becomes 10.
    EXPECT_EQ(p->EXIF_Bitmap()->Height(), 10);

    TRSBitmap c(4, 4, TRSPixelFormat::rs24RGB);
    c.SetParamsEnabled(true);
    // The target already has parameters. They give way to those of b, whose object moves for the
    // second time.
    c = std::move(b);
    EXPECT_EQ(c.Params(), p);
    EXPECT_EQ(p->AttachedBitmap(), &c);
    EXPECT_FALSE(b.ParamsEnabled()); // the moved-from bitmap is empty
    EXPECT_EQ(b.Params(), nullptr);
}

TEST(IOParamsBitmap, UpdateEXIFThumbnail) {
    // Without a component or bitmap there is no image to shrink. The call still creates the
    // thumbnail object and leaves it empty, so a caller should test IsEmpty and not just the
    // pointer.
    TIOParams free;
    free.UpdateEXIFThumbnail(160, 120, TResampleFilter::rfTriangle, true);
    ASSERT_NE(free.EXIF_Bitmap(), nullptr); // created, but nothing to make it from
    EXPECT_TRUE(free.EXIF_Bitmap()->IsEmpty());

    TRSBitmap img(640, 480, clRed, 255);
    FakeIO io;
    io.Bitmap = &img;
    TIOParams p(&io);
    struct Row {
        int32_t W, H;
        bool Keep;
        int32_t EW, EH;
    };
    // The image is 640 x 480. Keeping proportions in 160 x 160 takes the smaller factor, 160 / 640
    // = 0.25, and gives 160 x 120; without that the image is stretched to the full square. A width
    // of -1 is worked out from the height even then: 60 x 640 / 480 = 80.
    const Row rows[] = {{160, 120, true, 160, 120},
                        {160, 160, true, 160, 120},
                        {160, 160, false, 160, 160},
                        {-1, 60, false, 80, 60}};
    for (const Row& r : rows) {
        p.UpdateEXIFThumbnail(r.W, r.H, TResampleFilter::rfTriangle, r.Keep);
        ASSERT_NE(p.EXIF_Bitmap(), nullptr);
        EXPECT_EQ(p.EXIF_Bitmap()->Width(), r.EW) << r.W << "x" << r.H;
        EXPECT_EQ(p.EXIF_Bitmap()->Height(), r.EH) << r.W << "x" << r.H;
        // A pixel of the red source shows that the image was really drawn and not just an empty
        // bitmap of the right size made.
        EXPECT_EQ(p.EXIF_Bitmap()->GetPixels(5, 5), CreateRGB(255, 0, 0));
    }
}

TEST(IOParamsBitmap, ProfileResolver) {
    RegisterIOParamsForBitmaps();
    TRSRastrumGlobalSettings& gs = *GetGlobalSettings();
    const bool oldCMS = gs.EnableCMS();
    // Profiles are used only while color management is on, so it is switched on here and put back
    // at the end of the test.
    gs.SetEnableCMS(true);
    const uint8_t rgb[3] = {120, 160, 80}; // inside both gamuts
    uint8_t plain[3] = {}, managed[3] = {};

    TIOParams p;
    DefaultConvertColor(rgb, TRSCMSColorSpace::rscmsRGB, plain, TRSCMSColorSpace::rscmsBGR, 1, &p);
    // Source order is RGB and target order BGR, so red (120) ends at index 2 and blue (80) at
    // index 0, with the values themselves unchanged.
    EXPECT_EQ(plain[2], 120); // no input profile: swapped by formula
    EXPECT_EQ(plain[0], 80);
    EXPECT_FALSE(p.InputICCProfile_Assigned()); // never created by the resolver
    EXPECT_FALSE(p.DefaultICCProfile_Assigned());
    // The resolver may create the output profile, filled with sRGB, but it must not create the
    // input or default one: an input profile that merely exists is reported by ContainsInfo as if
    // the file had one.
    EXPECT_TRUE(p.OutputICCProfile_Assigned()); // created holding sRGB

    // The file's profile (a wider gamut than sRGB) goes through the profile transform.
    p.InputICCProfile()->Assign_AdobeRGB1998();
    DefaultConvertColor(rgb, TRSCMSColorSpace::rscmsRGB, managed, TRSCMSColorSpace::rscmsBGR, 1, &p);
    // The same numbers mean a different color in the wider gamut, so the result has to differ from
    // the plain swap. Equal results would mean that the profile was ignored.
    EXPECT_NE(std::vector<uint8_t>(managed, managed + 3), std::vector<uint8_t>(plain, plain + 3));

    // The fallback profile is used when the input profile is missing.
    TIOParams q;
    q.DefaultICCProfile()->Assign_AdobeRGB1998();
    uint8_t fallback[3] = {};
    DefaultConvertColor(rgb, TRSCMSColorSpace::rscmsRGB, fallback, TRSCMSColorSpace::rscmsBGR, 1, &q);
    // The same profile in the fallback place has to give exactly the bytes it gave as input
    // profile.
    EXPECT_EQ(std::vector<uint8_t>(fallback, fallback + 3), std::vector<uint8_t>(managed, managed + 3));
    EXPECT_FALSE(q.InputICCProfile_Assigned());
    gs.SetEnableCMS(oldCMS);
}

// The JPEG bytes of a thumbnail read from a file describe that thumbnail only: a new
// thumbnail bitmap, set or made from the image, must not be written with the old bytes.
TEST(IOParamsEXIFThumbnail, NewThumbnailDropsTheStoredJPEGBytes) {
    TIOParams p;
    p.SetEXIF_ThumbnailJPEG({0xFF, 0xD8, 0xFF, 0xD9});
    // Even an empty bitmap counts as a new thumbnail and makes the old bytes invalid.
    p.SetEXIF_Bitmap(std::make_unique<TRSBitmap>());
    EXPECT_TRUE(p.EXIF_ThumbnailJPEG().empty());

    RegisterIOParamsForBitmaps();
    TRSBitmap image;
    ASSERT_TRUE(image.Allocate(40, 30, TRSPixelFormat::rs24RGB));
    image.SetParamsEnabled(true);
    TIOParams& own = *image.Params();
    own.SetEXIF_ThumbnailJPEG({0xFF, 0xD8, 0xFF, 0xD9});
    // The second way to a new thumbnail, made from the image of 40 x 30 and halved to 20 x 15. It
    // must drop the old bytes just as the setter does.
    own.UpdateEXIFThumbnail(20, 15, TResampleFilter::rfTriangle, true);
    ASSERT_NE(own.EXIF_Bitmap(), nullptr);
    EXPECT_EQ(own.EXIF_Bitmap()->Width(), 20);
    EXPECT_TRUE(own.EXIF_ThumbnailJPEG().empty());
}

} // namespace ioparams_test
} // namespace rs
