// Stored bytes of the parameter records stay as they are: a record of every version the
// parameter stream knows (built here from a description of the stored form, with a value
// of its own in every field) is loaded, its values checked, and saved again; the saved bytes
// must have the SHA-256 listed below. The same for the settings' stored records. The hashes
// were taken once and are listed only here; a change to them is a change of the stored form.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "rsannot.h"
#include "rsdicomtags.h"
#include "rsdictionary.h"
#include "rsfieldtable.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rssettings.h"
#include "rsstreamrecords.h"
#include "rstiffmeta.h"
#include "rsxicc.h"
#include "stored_record_util.h"
#include "stringlist.h"

namespace rs {
namespace stored_records_test {

using namespace stored_record_util;
using stored_record_util::Show;

// The stream is taken by non-const reference; tests that read the same stream back afterwards set
// its position to 0 again first.
std::string Hash(TMemoryStream& M) {
    return Sha256(M);
}

// Puts a bar after each item, not between items, so an empty list gives "" while a list holding
// one empty string gives "|". The pointer must not be null. The overloads declared here would hide
// those that the using-directive brings in, so the separate using-declaration for Show has to
// stay.
std::string Show(const TStrings* l) {
    std::string s;
    // Appends in list order, so two lists with the same items in a different order give different
    // texts.
    for (int32_t i = 0; i < l->Count(); ++i)
        s += l->Strings(i) + "|";
    return s;
}
// Writes the bytes as decimal numbers, each followed by a dot: {7, 0, 255} becomes "7.0.255.". A
// zero byte therefore shows up in the comparison instead of ending the text.
std::string Show(const TRSArrayOfByte& v) {
    std::string s;
    for (uint8_t b : v)
        s += std::to_string(b) + ".";
    return s;
}

// ---------------------------------------------------------------------------
// The parameter stream, field by field, in stored order: the first version that holds
// the field (and the first that no longer holds it in this form), its stored kind, and
// how to read its value back.

enum class K { I32, U8, B, En, D, Rgb, Str8, StrW, List, Bytes, ColorMap, Skip2, Blob };

using TGet = std::function<std::string(TIOParams&)>;
using TBlob = std::function<void(TIOParams&, TStream&)>;

// One field of the stream in one stored form. A field whose form changed has two entries with
// adjoining version ranges, so a given version matches at most one of them. BuildRecord uses the
// entry to write the field, and the tests use Get to read the loaded value as text.
struct TEntry {
    int Since;
    // Since is inclusive and this bound exclusive: with Since 6 and Before 45, versions 6 to 44
    // hold the field in this form.
    int Before; // the form ends before this version
    K Kind;
    // Empty for the Skip2 and Blob kinds, which have no single value to show. Calling an empty
    // std::function throws, so the kind has to be looked at first.
    TGet Get;
    // Number of ordinals, used as the divisor when BuildRecord picks a value. It must be above
    // zero for an entry of kind En; other kinds leave it at 0.
    int Count = 0; // enumerations: ordinals
    // Set for the Blob kind only. It writes the part of the given parameters into the stream with
    // that part's own save method.
    TBlob Blob{};
};

// Upper bound for forms that are still in use. It only has to lie above the highest version tried,
// which is 102, so that the test V >= Before never drops the entry.
constexpr int kAll = 1000;

// The expression is pasted after "p.", so it can go on into a member, as in WIC_CodecInfo().Name.
// The lambda captures nothing and works on whichever parameters it is given, so the same entry
// reads both the defaults and the loaded object.
#define F(Since, Kind, Expr)                                                                                 \
    TEntry {                                                                                                 \
        Since, kAll, K::Kind, [](TIOParams& p) { return Show(p.Expr); }                                      \
    }
// Same as F, with an end to the form. The successor entry has to start at the very version given
// as Before; a gap would leave the field out of the built record and shift what the loader reads
// after it.
#define FB(Since, Before, Kind, Expr)                                                                        \
    TEntry {                                                                                                 \
        Since, Before, K::Kind, [](TIOParams& p) { return Show(p.Expr); }                                    \
    }
// The last argument goes into Count. Show has to give the ordinal as a number for these fields,
// because BuildRecord parses the text back with std::stoi.
#define EN(Since, Expr, N)                                                                                   \
    TEntry {                                                                                                 \
        Since, kAll, K::En, [](TIOParams& p) { return Show(p.Expr); }, N                                     \
    }
// The code argument must use the names p and s, which are the parameters of the lambda it is
// pasted into. Get is null here, so such an entry has no expected text.
#define BLOB(Since, Code)                                                                                    \
    TEntry {                                                                                                 \
        Since, kAll, K::Blob, nullptr, 0, [](TIOParams& p, TStream& s) { Code; }                             \
    }

// Builds the table that both BuildRecord and the tests walk by index. The order must be the stored
// order, since BuildRecord writes the fields one after another with nothing between them. The
// index also feeds the written values: an entry added in the middle changes the values of the
// later fields, and with them the hashes of versions that hold those fields.
std::vector<TEntry> ParamsLayout() {
    std::vector<TEntry> e = {
        F(0, Str8, FileName()),
        FB(0, 2, U8, FileType()),
        F(2, I32, FileType()),
        F(0, I32, BitsPerSample()),
        F(0, I32, SamplesPerPixel()),
        F(0, I32, Width()),
        F(0, I32, Height()),
        F(100, I32, LoadToWidth()),
        F(100, I32, LoadToHeight()),
        F(100, B, AutoScaleImport()),
        F(0, I32, DpiX()),
        F(0, I32, DpiY()),
        {0, kAll, K::ColorMap,
         [](TIOParams& p) {
             // Joins all palette entries into one text with a semicolon after each. BuildRecord
             // builds its expected text for the two stored colours in the same form, so both
             // places have to change together.
             std::string s;
             for (int32_t i = 0; i < p.ColorMapCount(); ++i)
                 s += Show(p.ColorMap()[i]) + ";";
             return s;
         }},
        F(25, I32, RS_ImageIndexEx()),
        F(25, I32, ImageCount()),
        F(25, B, GetThumbnail()),
        F(80, B, GetMetaData()),
        F(38, B, EnableAdjustOrientation()),
        F(44, B, IsResource()),
        EN(0, TIFF_Compression(), 12),
        F(0, I32, TIFF_ImageIndex()),
        EN(0, TIFF_PhotometInterpret(), 8),
        F(0, I32, TIFF_PlanarConf()),
        F(47, I32, TIFF_NewSubfileType()),
        F(0, I32, TIFF_XPos()),
        F(0, I32, TIFF_YPos()),
        F(0, Str8, TIFF_DocumentName()),
        F(0, Str8, TIFF_ImageDescription()),
        F(0, Str8, TIFF_PageName()),
        F(0, I32, TIFF_PageNumber()),
        F(0, I32, TIFF_PageCount()),
        F(4, I32, TIFF_ImageCount()),
        F(6, I32, TIFF_Orientation()),
        F(10, I32, TIFF_JPEGQuality()),
        EN(16, TIFF_JPEGColorSpace(), 5),
        F(26, I32, TIFF_FillOrder()),
        F(30, I32, TIFF_ZIPCompression()),
        F(31, I32, TIFF_SubIndex()),
        EN(32, TIFF_ByteOrder(), 2),
        F(40, I32, TIFF_GetTile()),
        F(46, I32, TIFF_StripCount()),
        F(51, B, TIFF_BigTIFF()),
        F(90, B, TIFF_Normalize32fImages()),
        F(50, Bytes, TIFF_PhotoshopImageResources()),
        F(50, Bytes, TIFF_PhotoshopImageSourceData()),
        F(0, Str8, GIF_Version()),
        F(0, I32, GIF_ImageIndex()),
        F(0, I32, GIF_XPos()),
        F(0, I32, GIF_YPos()),
        F(0, I32, GIF_DelayTime()),
        F(0, B, GIF_FlagTranspColor()),
        F(0, Rgb, GIF_TranspColor()),
        F(0, B, GIF_Interlaced()),
        F(0, I32, GIF_WinWidth()),
        F(0, I32, GIF_WinHeight()),
        F(0, Rgb, GIF_Background()),
        F(0, I32, GIF_Ratio()),
        F(4, I32, GIF_ImageCount()),
        F(9, List, GIF_Comments()),
        EN(12, GIF_Action(), 4),
        F(49, B, GIF_RAWLoad()),
        EN(0, JPEG_ColorSpace(), 5),
        F(0, I32, JPEG_Quality()),
        EN(0, JPEG_DCTMethod(), 3),
        F(0, B, JPEG_OptimalHuffman()),
        F(0, I32, JPEG_Smooth()),
        F(0, B, JPEG_Progressive()),
        EN(1, JPEG_Scale(), 5),
        BLOB(4, p.JPEG_MarkerList()->SaveToStream(s)),
        F(7, I32, OriginalWidth()),
        F(7, I32, OriginalHeight()),
        F(20, B, JPEG_EnableAdjustOrientation()),
        F(20, B, JPEG_GetExifThumbnail()),
        EN(39, JPEG_CromaSubsampling(), 3),
        EN(8, J2000_ColorSpace(), 3),
        F(8, D, J2000_Rate()),
        EN(8, J2000_ScalableBy(), 2),
        F(8, I32, J2000_SubSamplingH()),
        F(8, I32, J2000_SubSamplingV()),
        F(8, I32, J2000_Reduce()),
        F(83, D, J2000_Quality()),
        F(0, I32, PCX_Version()),
        EN(0, PCX_Compression(), 2),
        EN(0, BMP_Version(), 6),
        EN(0, BMP_Compression(), 2),
        F(28, B, BMP_HandleTransparency()),
        {0, 1, K::Skip2, nullptr},
        F(1, I32, ICO_ImageIndex()),
        F(3, Rgb, ICO_Background()),
    };
    // Width and height alternate in the stream: width 0, height 0, width 1, height 1 and so on, 32
    // numbers in all. Two separate loops would describe a different record.
    for (int i = 0; i < 16; ++i) {
        // The counter is captured by value because the lambda runs long after the loop has ended;
        // a reference would dangle by then.
        e.push_back({11, kAll, K::I32, [i](TIOParams& p) { return Show(p.ICO_Sizes()[i].Width); }});
        e.push_back({11, kAll, K::I32, [i](TIOParams& p) { return Show(p.ICO_Sizes()[i].Height); }});
    }
    // The 16 bit counts follow as a block of their own after all the sizes, so they cannot be
    // merged into the loop above.
    for (int i = 0; i < 16; ++i)
        e.push_back({11, kAll, K::I32, [i](TIOParams& p) { return Show(p.ICO_BitCount()[i]); }});
    // The table comes in two lists because the 48 entries made by the loops belong between them in
    // stored order.
    const std::vector<TEntry> rest = {
        EN(87, ICO_Format(), 2),
        {0, 1, K::Skip2, nullptr},
        F(1, I32, CUR_ImageIndex()),
        F(1, I32, CUR_XHotSpot()),
        F(1, I32, CUR_YHotSpot()),
        F(3, Rgb, CUR_Background()),
        F(0, B, PNG_Interlaced()),
        F(0, Rgb, PNG_Background()),
        EN(0, PNG_Filter(), 6),
        F(0, I32, PNG_Compression()),
        F(23, List, PNG_TextKeys()),
        F(23, List, PNG_TextValues()),
        BLOB(37, p.DICOM_Tags()->SaveToStream(s)),
        F(48, D, DICOM_WindowCenterOffset()),
        EN(48, DICOM_Range(), 2),
        EN(50, DICOM_Compression(), 11),
        F(50, I32, DICOM_JPEGQuality()),
        F(50, D, DICOM_J2000Rate()),
        F(52, D, DICOM_RescaleIntercept()),
        F(52, D, DICOM_RescaleSlope()),
        F(62, D, DICOM_WindowCenter()),
        F(62, D, DICOM_WindowWidth()),
        F(91, B, DICOM_ContainsImage()),
        F(27, B, PSD_LoadLayers()),
        F(34, B, PSD_ReplaceLayers()),
        F(36, B, PSD_HasPremultipliedAlpha()),
        F(51, B, PSD_LargeDocumentFormat()),
        F(51, Str8, PSD_SelectLayer()),
        F(76, B, PSD_HasMergedImage()),
        F(41, D, HDP_ImageQuality()),
        F(41, B, HDP_Lossless()),
        F(3, I32, TGA_XPos()),
        F(3, I32, TGA_YPos()),
        F(3, B, TGA_Compressed()),
        F(3, Str8, TGA_Descriptor()),
        F(3, Str8, TGA_Author()),
        F(3, D, TGA_Date()),
        F(3, Str8, TGA_ImageName()),
        F(3, Rgb, TGA_Background()),
        F(3, D, TGA_AspectRatio()),
        F(3, D, TGA_Gamma()),
        F(3, B, TGA_GrayLevel()),
        BLOB(4, p.IPTC_Info()->SaveToStream(s)),
        F(5, List, PXM_Comments()),
        F(6, I32, AVI_FrameCount()),
        FB(6, 45, I32, AVI_FrameDelayTime()),
        F(45, D, AVI_FrameDelayTime()),
        F(14, I32, PS_PaperWidth()),
        F(14, I32, PS_PaperHeight()),
        EN(14, PS_Compression(), 4),
        F(14, Str8, PS_Title()),
        F(14, I32, PDF_PaperWidth()),
        F(14, I32, PDF_PaperHeight()),
        F(76, I32, PDF_PageMargin()),
        EN(14, PDF_Compression(), 6),
        FB(15, 101, Str8, PDF_Title()),
        FB(15, 101, Str8, PDF_Author()),
        FB(15, 101, Str8, PDF_Subject()),
        FB(15, 101, Str8, PDF_Keywords()),
        FB(15, 101, Str8, PDF_Creator()),
        FB(15, 101, Str8, PDF_Producer()),
        F(101, StrW, PDF_Title()),
        F(101, StrW, PDF_Author()),
        F(101, StrW, PDF_Subject()),
        F(101, StrW, PDF_Keywords()),
        F(101, StrW, PDF_Creator()),
        F(101, StrW, PDF_Producer()),
        F(101, StrW, PDF_CreateDate()),
        F(101, StrW, PDF_ModifyDate()),
        F(18, I32, DCX_ImageIndex()),
        BLOB(13, p.ImagingAnnot()->SaveToStream(s)),
        BLOB(51, p.DiverezUzuvo()->SaveToStream(s)),
        BLOB(17, p.InputICCProfile()->SaveToStream(s, false)),
        BLOB(17, p.OutputICCProfile()->SaveToStream(s, false)),
        BLOB(33, p.DefaultICCProfile()->SaveToStream(s, false)),
        F(18, B, RAW_HalfSize()),
        F(18, D, RAW_Gamma()),
        F(76, D, RAW_GammaToeSlope()),
        F(18, D, RAW_Bright()),
        F(76, B, RAW_AutoBright()),
        EN(76, RAW_Highlight(), 10),
        F(18, D, RAW_RedScale()),
        F(18, D, RAW_BlueScale()),
        EN(76, RAW_Interpolation(), 5),
        F(18, B, RAW_QuickInterpolate()),
        F(18, B, RAW_UseAutoWB()),
        F(18, B, RAW_UseCameraWB()),
        F(18, B, RAW_FourColorRGB()),
        EN(80, RAW_OutputColorSpace(), 6),
        F(80, B, RAW_GetEmbeddedJpeg()),
        F(80, D, RAW_UserWhiteBalance(0)),
        F(80, D, RAW_UserWhiteBalance(1)),
        F(80, D, RAW_UserWhiteBalance(2)),
        F(80, D, RAW_UserWhiteBalance(3)),
        F(91, I32, RAW_EmbeddedJpegMinWidth()),
        F(91, I32, RAW_EmbeddedJpegMinHeight()),
        EN(91, RAW_EmbeddedJpegLoading(), 3),
        F(18, Str8, RAW_Camera()),
        F(18, B, RAW_GetExifThumbnail()),
        F(22, B, RAW_AutoAdjustColors()),
        F(35, Str8, RAW_ExtraParams()),
        F(21, I32, MEDIAFILE_FrameCount()),
        FB(21, 45, I32, MEDIAFILE_FrameDelayTime()),
        F(45, D, MEDIAFILE_FrameDelayTime()),
        EN(23, BMPRAW_ChannelOrder(), 2),
        EN(23, BMPRAW_Planes(), 2),
        F(23, I32, BMPRAW_RowAlign()),
        F(23, I32, BMPRAW_HeaderSize()),
        EN(42, BMPRAW_DataFormat(), 3),
        F(70, I32, RSN_Compression()),
        F(70, StrW, RSN_Description()),
        F(70, I32, RSN_LayerCount()),
        F(70, I32, RSN_Version()),
        F(70, B, RSN_GetThumbnail()),
        F(81, B, RSN_StoreBackground()),
        F(70, I32, SVG_ImageCompression()),
        F(82, StrW, WIC_CodecInfo().Name),
        F(82, StrW, WIC_CodecInfo().Author),
        F(82, StrW, WIC_CodecInfo().Version),
    };
    // Has to come after both loops, so that the remaining fields land behind the icon sizes and
    // bit counts.
    e.insert(e.end(), rest.begin(), rest.end());
    return e;
}

#undef F
#undef FB
#undef EN
#undef BLOB

// A record of version V: every field the version holds gets a value of its own (derived
// from its place), Booleans and enumerations the one after their default. Returns the
// expected text of every field written, by entry.
std::vector<std::string> BuildRecord(int V, TStream& S) {
    // The table is built anew here and again in the test. Both calls give the same order, which is
    // what lets the returned texts be matched to entries by index.
    const std::vector<TEntry> layout = ParamsLayout();
    // One text per table entry, not per field written. Entries the version does not hold, and
    // those of kind Skip2 or Blob, keep an empty string.
    std::vector<std::string> expect(layout.size());
    // Supplies the default values that Booleans and enumerations are moved away from, and the
    // contents of the Blob parts. Nothing here sets a value in it.
    TIOParams fresh;
    // The header goes in this order: magic text, version number, dictionary from 51 on, metadata
    // number from 43 on. The fields follow directly.
    WriteAnsiStringToStream(S, "RSIOPARAMSMAGIC");
    PutI32(S, V);
    if (V >= 51) {
        // A second object carries the dictionary entry, so the one used for defaults stays as
        // constructed. The test looks for the number 42 under "answer" after loading.
        TIOParams withDict;
        withDict.Dict()->Insert("answer", 42);
        WriteWideStringToStream(S, withDict.Dict()->Dump(TRSDictionaryParserLang::rsplJSON));
    }
    // Version 43 adds nothing to the field table, only this number, so a record of 43 loads to the
    // same state as one of 42 and the two share a hash.
    if (V >= 43)
        PutI32(S, 0); // no metadata block
    for (size_t i = 0; i < layout.size(); ++i) {
        const TEntry& f = layout[i];
        // For example, version 1 takes the one-byte FileType entry (0 up to 2) and skips the
        // 32-bit one, while version 2 does the reverse.
        if (V < f.Since || V >= f.Before)
            continue;
        // The place in the whole table, not among the fields this version holds. Width is entry 5
        // and so is stored as 1005 in every version, which makes a misplaced value easy to trace
        // back to its field.
        const int n = static_cast<int>(i);
        switch (f.Kind) {
        case K::I32:
            // Qualities, orientations and similar fields also get such large numbers, and the
            // expected text is that very number. A loader that clamped them to a sensible range
            // would no longer match.
            PutI32(S, 1000 + n);
            expect[i] = Show(1000 + n);
            break;
        case K::U8:
            // The byte is cut to 8 bits but the expected text is not, so the two agree only for an
            // index up to 255. The one entry of this kind has index 1.
            PutU8(S, static_cast<uint8_t>(n));
            expect[i] = Show(n);
            break;
        case K::B: {
            // The opposite of the default. The object that is loaded starts from defaults too, so
            // a flag the loader failed to store would keep its old value and show up as a
            // difference.
            const bool v = f.Get(fresh) != "true";
            PutU8(S, v ? 1 : 0);
            expect[i] = Show(v);
            break;
        }
        case K::En: {
            // The remainder keeps the ordinal in range: with a Count of 2, a default of 1 becomes
            // (1 + 1) % 2 = 0. With more than one ordinal the result differs from the default.
            const int v = (std::stoi(f.Get(fresh)) + 1) % f.Count;
            PutU8(S, static_cast<uint8_t>(v));
            expect[i] = Show(v);
            break;
        }
        case K::D:
            // A half is exact in binary floating point, so the number comes back from the stream
            // bit for bit and its text can be compared without a tolerance.
            PutD(S, n + 0.5);
            expect[i] = Show(n + 0.5);
            break;
        case K::Rgb:
            // Three bytes in the order in which TRGB is initialised. The casts are repeated in the
            // expected colour, so an index near the top of the byte range wraps alike on both
            // sides: 255 would give 255, 0, 1.
            PutU8(S, static_cast<uint8_t>(n));
            PutU8(S, static_cast<uint8_t>(n + 1));
            PutU8(S, static_cast<uint8_t>(n + 2));
            expect[i] =
                Show(TRGB{static_cast<uint8_t>(n), static_cast<uint8_t>(n + 1), static_cast<uint8_t>(n + 2)});
            break;
        case K::Str8: {
            // UTF-8 from version 102 on; before, an 8-bit text in Windows-1252.
            const std::string v = "s" + std::to_string(n) + (V >= 102 ? "-\xC3\xA9" : "-\xE9");
            WriteAnsiStringToStream(S, v);
            expect[i] = "s" + std::to_string(n) + "-\xC3\xA9";
            break;
        }
        case K::StrW: {
            // The last character lies outside Windows-1252, so a wide field that passed through
            // the 8-bit form on its way would lose it.
            const std::string v = "w" + std::to_string(n) + "-\xE6\x9D\xB1";
            WriteWideStringToStream(S, v);
            expect[i] = v;
            break;
        }
        case K::List: {
            TStringList l;
            // One item is tied to the field's index and one is not plain ASCII. Unlike Str8 texts,
            // the list is written the same way for every version.
            l.Add("l" + std::to_string(n));
            l.Add("\xC3\xBC");
            WriteStringListToStream(S, l);
            expect[i] = Show(&l);
            break;
        }
        case K::Bytes: {
            // The zero in the middle checks that the stored length, not a terminator, decides
            // where the data ends. The two fours below have to follow the size of this array.
            const TRSArrayOfByte v = {static_cast<uint8_t>(n), 7, 0, 255};
            PutI32(S, 4);
            S.WriteBuffer(v.data(), 4);
            expect[i] = Show(v);
            break;
        }
        case K::ColorMap:
            // The number of colours comes first, then three bytes for each: 2 colours take 6
            // bytes.
            PutI32(S, 2);
            for (uint8_t b : {1, 2, 3, 4, 5, 6})
                PutU8(S, b);
            expect[i] = Show(TRGB{1, 2, 3}) + ";" + Show(TRGB{4, 5, 6}) + ";";
            break;
        case K::Skip2:
            // Two 32-bit numbers that only version 0 holds, at two places in the record. They have
            // no expected text; a loader that did not pass over them would take them for the
            // fields that follow.
            PutI32(S, 77);
            PutI32(S, 78);
            break;
        case K::Blob:
            // Writes the part as it is in default parameters, and in today's form whatever V is.
            // Its expected text stays empty; the test with metadata below puts content into
            // several of these parts.
            f.Blob(fresh, S);
            break;
        }
    }
    return expect;
}

// Every layout the reader knows: each version where a field appears or changes form.
const int kVersions[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14, 15,
                         16, 17, 18, 20, 21, 22, 23, 25, 26, 27, 28, 30, 31,  32,  33, 34,
                         35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,  48,  49, 50,
                         51, 52, 62, 70, 76, 80, 81, 82, 83, 87, 90, 91, 100, 101, 102};

// SHA-256 of the version-102 record saved after loading each version above (the fields a
// version does not hold keep the values set before the load).
const char* const kParamsHashes[] = {
    "dc4f00f66c62e9f50c125c020e6f9357c050c4fbabbbbf665c983ad6672efd3b", // 0
    "386b3872707dec9073da69387fe1527aab59a271802e4dddbea85030ec1b616f", // 1
    "68cfdcca0f93c8ea5473405a57341f50ebb36751fc5ae47eeac75cdad4258a32", // 2
    "e99cc5e3f0e39e6f7b3a05a6d27b18086cd8958e4b62849c3f65d018913f8171", // 3
    "a5bb7ad3e6ee78efdf279bbba0ad5edc2a496ec526afcb5ad0e6d6efa68c9ccf", // 4
    "86ca0310aed9b6bf6a871feb496d7e9fe202870019c829c5a31211cf4d28930a", // 5
    "7dd56ba11a22c3b6d939a1940a08eb839a2f03e29f4b1b9adadfc6a6603a510d", // 6
    "10b3a5cba00c7c079e44d06a38d863ed00f79408e1e69c5afc2c987be3b8e827", // 7
    "fdf8fbc8cf747bab533cbb75c488fff79ca2d018c8d476d91db7148779aa695d", // 8
    "df6b7e8d78bf36fe841b5aed6093c40e99426ad34620076c886207c0a9214903", // 9
    "162aac86f9d567ceb6c25f7e434d7355aecadf1a8a1ee7e14a696fd596c541c3", // 10
    "570064852214cb98e53f98a3bd784763b34ea04fc6a1eb0b839b50a0a1611d3e", // 11
    "7907b9f965711ab971382d9f9c9a64754979d383ed4b1e5e0c4afe10925e71e4", // 12
    "7907b9f965711ab971382d9f9c9a64754979d383ed4b1e5e0c4afe10925e71e4", // 13
    "4bc16b728653204bb4df9b552e7139c600475255d5bdaf11453eeee508570d9c", // 14
    "40e730c589411ad61092e787053d414562a383cb7b96b0bd639e9ac793ed1e5d", // 15
    "ad4796aa6adaec5223fd388fb7603d9aeebaa991010638d6776a53ccfbec5e7b", // 16
    "ad4796aa6adaec5223fd388fb7603d9aeebaa991010638d6776a53ccfbec5e7b", // 17
    "5270962fd64f3faf8d7406579a9a22bafea51f4002c7918d972afed34a743969", // 18
    "9bd2a3325814f8a3f0b9d9890e51f1ce2564711c025af49e561f8f20f5841900", // 20
    "689a6bb9140a389d50e35f1ab69a4afe4b7b32d45a45da48ca39ab82f463d719", // 21
    "415158cde01b9639717c6c159fbc7bf2747c6a161e953e43621294df97b53e12", // 22
    "ee6d2e9430a002bffcf91d302a763b2c30ad778b6cf99a700e1d572f3d0c99cf", // 23
    "24419b1cf882e73080bca59690132b9e347c5587cd2a855e9ce11198c80d3d8c", // 25
    "8cc062e2797e64fe7e31fc0b9d9ba815bd727e26264c7cb9d8647f04602d551a", // 26
    "0d3f733599338af0ae0c3f82826c68acc9375752297ad196de1de617c017fe26", // 27
    "8ce8369545996c7ca664056012df828af245f688a0469d8721a2011d7982ad16", // 28
    "85bb51fa1a398d06e9afed93307de7ade2821a90b54b5d4ce2f089703fa025d5", // 30
    "1c88b2ba433330be133ceff3897c6b24d7344b7d6ff55ce3a00f15cb6ca0ac0a", // 31
    "e02c73ee83159d4d0c3da532806ee5c67b738a5c39cebe8b4a6efec98d1ed1f2", // 32
    "e02c73ee83159d4d0c3da532806ee5c67b738a5c39cebe8b4a6efec98d1ed1f2", // 33
    "d98dc9a36491e89d8b2910b761f47fbdddb7942fc67c4296d94e44228778a2ba", // 34
    "dcf3f9fc65c1ca702bae7849c82639ec047d8af51780ea8ec63fe7182d39cae8", // 35
    "1497a10a3f5a122b5877c4d31fd65691dd08e4813983623428f6acc62b7994b7", // 36
    "b2182070871b28c9f7fdda034f7d23413ca5168333663bf56c3469e00546cb3b", // 37
    "2ed91db94d19c081dc08b9a0d0d30ec23c0a82a66355bf64fd3359e950abb32b", // 38
    "3b697c179bb0ea1af7fcbcf3a93199f4ddd2970a60da113f4f9c92f6d30846cf", // 39
    "87f8b63cf0edc74622b614bb5a108c57dfc043fa859f93e3d5a657d1e27d736c", // 40
    "f7c3be68d738e9fc6f9c7663fa6919d5eeb68ecb3313698898f48f201d26c728", // 41
    "1a7fa62ee646edb8f51d27a8ca46a73418fdf9638829b944e29a098d943263aa", // 42
    "1a7fa62ee646edb8f51d27a8ca46a73418fdf9638829b944e29a098d943263aa", // 43
    "ee4348f0d42e6bb225bf9750ed12356d0bb1e938468e8150a046eda5d2b8f2d7", // 44
    "baf8f16ae137b7be2e2299f76bf1919315d799ec6f5fc6523998e2d4033d2556", // 45
    "954132efc7a3618f86979ebc167ab86b3814952ed835954fd60efd649cd0336f", // 46
    "4e33edfa5a2c36460a51b84bc3d98d16c6286608f6633e96ae95538d4b16a75f", // 47
    "2023e79cdcb35c535c907579552a6baea9e813f97f1299179f295afeae35db19", // 48
    "edd0b249dc2508121d4eb59c86e952945feb8b170bcf7ec86e5a05d257001006", // 49
    "36ead072d3f7b40e50d698885d19c8e2756554d9f32d21f2c8ba6360fcea45f7", // 50
    "b6d5d4e5df67cf236c5765df9c614f56b877741311b36d7feed59f6f822d0584", // 51
    "ff5d9457f44f4e302dc2c96b8f4214acf8abb4f68ccc913193290b06304365a9", // 52
    "f23540430ff39abb333569eaf5a65265a9affe922a23d79941a013be5f3e0bb3", // 62
    "b4d11cc84450275c3d009c7ccb39d63e1a63b734833418fd0fecf3a58ffd3dbe", // 70
    "b8916ab203eab565a400ceca962ab0ead344424baddbdcdee6a0b84d7faa9f99", // 76
    "c74f9f9dc5c8b0094326e20beb40b0c880e1286dcc63c0a54673a563481e9e41", // 80
    "a4682d4e787a2d30e1cf4c0f3073344f261f1808221692c2415f4c7114f58793", // 81
    "bbf3d5c8b758656430cff87efeb00e97832852238d35310542e3d163ac2c160b", // 82
    "13c0ff6a1685956c9c66b39f7daba2d8cb6ccf88604c1834d3ed5afbfc6a12f8", // 83
    "7adde78b95bd7ce5e140f554cd5303f08ee7dca57b24588b4e723041f396cde0", // 87
    "cf8f7d4ba02f0f6384a4cbabdb1e56691a0426d49eb27737f862b10bada2f6ee", // 90
    "8a422ce95a7c6134ecafc8f2828086e05e8ef66d0f56ddaac17cac32f8ee6c0d", // 91
    "f9729b6fc78a06f967ef6fa1fa6ff1f8df4ba137350270dae1295855e79c628c", // 100
    "26279d1fcbc900898d28615247d81920c624c87b22db1c1515c2ff33972f7609", // 101
    "26279d1fcbc900898d28615247d81920c624c87b22db1c1515c2ff33972f7609", // 102
};

TEST(StoredRecords, EveryParameterStreamVersionLoadsAndSavesTheSameBytes) {
    // The two lists are matched by position, so a new version needs its hash at the same place.
    // This catches a missing line, but not two that are swapped.
    static_assert(std::size(kVersions) == std::size(kParamsHashes));
    const std::vector<TEntry> layout = ParamsLayout();
    for (size_t k = 0; k < std::size(kVersions); ++k) {
        const int V = kVersions[k];
        // The checks do not stop the loop, so one run can report failures for several versions;
        // this adds the version to each message.
        SCOPED_TRACE("version " + std::to_string(V));
        TMemoryStream in;
        const std::vector<std::string> expect = BuildRecord(V, in);
        // Building leaves the position at the end of the record, and loading starts from the
        // current position.
        in.SetPosition(0);
        TIOParams p;
        // Versions 0 to 2 do not hold this field, so the value set here is what gets saved and
        // hashed for them. Without it those three hashes would change from day to day. From
        // version 3 on the record overwrites it.
        p.SetTGA_Date(45123.0); // the default is today
        p.LoadFromStream(in);
        // If the table and the loader disagree about a field's size or presence, the loader
        // generally stops short of the end or runs past it, even where no single value looks
        // wrong.
        EXPECT_EQ(in.Position(), in.Size()) << "the whole record is read";
        ExpectFieldsRead(layout, p, expect);
        if (V >= 51) {
            EXPECT_EQ(p.Dict()->GetInteger("answer"), 42);
        }
        TMemoryStream out;
        // Saving writes the newest form whatever version was loaded, so the hash covers the
        // conversion from old to new, including the defaults of fields the old record lacked.
        p.SaveToStream(out);
        // Neighbouring versions may rightly share a hash. Version 13 adds only the annotation
        // part, which BuildRecord fills from default parameters, so it loads to the same state as
        // 12. The same holds for the profiles added in 17 and 33.
        EXPECT_EQ(Hash(out), kParamsHashes[k]);
    }
}

// The parts stored in forms of their own (the metadata block, markers, IPTC, DICOM tags,
// profiles, comments) with something in them.
TEST(StoredRecords, ParameterStreamWithMetadataKeepsItsBytes) {
    TMemoryStream in;
    // Starting from a full record gives the other fields known values. It holds the TGA date as
    // well, so no fixed date has to be set before loading, as the test above does.
    BuildRecord(TIOParams::ParamsStreamVersion, in);
    in.SetPosition(0);
    TIOParams p;
    p.LoadFromStream(in);
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("Maker Co");
    p.SetEXIF_DateTimeOriginal("2024:05:06 07:08:09");
    p.SetEXIF_ExposureTime(0.004);
    p.SetEXIF_ISOSpeedRatings(0, 400);
    p.SetEXIF_GPSLatitudeRef("N");
    p.SetEXIF_GPSLatitudeDegrees(45);
    // Two bytes without a terminator; the length passed to AddMarker has to match the array.
    const uint8_t marker[] = {'h', 'i'};
    p.JPEG_MarkerList()->AddMarker(0xE5, marker, 2);
    // Record 2, dataset 120 is the caption in IPTC. The check below asks for it by the dataset
    // number alone.
    p.IPTC_Info()->AddStringItem(2, 120, "an IPTC caption");
    p.InputICCProfile()->Assign_AdobeRGB1998();
    p.SetXMP_Info("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>");
    TMemoryStream out;
    p.SaveToStream(out);
    EXPECT_EQ(Hash(out), "68a32a8fa018f5d12cec202a5dca0a34774ee3fd65848fa2b0f1f27693cf199c");
    out.SetPosition(0);
    // A new object, so the values checked below can only have come from the saved stream.
    TIOParams q;
    q.LoadFromStream(out);
    EXPECT_EQ(q.EXIF_Make(), "Maker Co");
    EXPECT_EQ(q.EXIF_ISOSpeedRatings(0), 400);
    EXPECT_EQ(q.IPTC_Photoshop(120), "an IPTC caption");
    // Exactly one marker also shows that the list loaded from the built record was empty before
    // the marker was added.
    EXPECT_EQ(q.JPEG_MarkerList()->Count(), 1);
    // Compares the length of the profile only; its contents are covered by the hash of the saved
    // bytes.
    EXPECT_EQ(q.InputICCProfile()->RawLength(), p.InputICCProfile()->RawLength());
}

// ---------------------------------------------------------------------------
// The settings' stored records (their field records; the settings have no file of their
// own).

TEST(StoredRecords, SettingsRecordsKeepTheirBytes) {
    // The values are set by hand here, not derived from a table. A property added to either class
    // that is part of its field record changes the stored bytes, and with them the hash below.
    TRSWordTransitionParams w;
    w.SetWord("Wörter");
    w.SetFontName("DejaVu Sans");
    w.SetStyle(TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline});
    w.SetQuality(321);
    TRSHintStyle h;
    h.SetBorderColor(0x00123456);
    // A colour with its top byte set, next to one where that byte is zero, so that all 32 bits
    // have to survive storing.
    h.SetFillColor(static_cast<TColor>(0xFF000005));
    h.SetTransparency(77);
    TMemoryStream m;
    // The two records lie back to back in one stream and share one hash, so their order counts as
    // well as their contents.
    WriteFieldRecord(m, w);
    WriteFieldRecord(m, h);
    EXPECT_EQ(Hash(m), "41a36fb55975fc1f3b653ae0484b84d6b3e0d68b8f7ad395cf15558cba7eeef4");

    m.SetPosition(0);
    TRSWordTransitionParams w2;
    TRSHintStyle h2;
    // Must be read in the order of writing. The second record starts where the first read stops,
    // so a first read that took too many or too few bytes would spoil the hint style checks too.
    ReadFieldRecord(m, w2);
    ReadFieldRecord(m, h2);
    EXPECT_EQ(w2.Word(), "Wörter");
    EXPECT_EQ(w2.FontName(), "DejaVu Sans");
    EXPECT_EQ(w2.Style(), w.Style());
    EXPECT_EQ(w2.Quality(), 321);
    EXPECT_EQ(h2.BorderColor(), 0x00123456);
    EXPECT_EQ(h2.FillColor(), static_cast<TColor>(0xFF000005));
    EXPECT_EQ(h2.Transparency(), 77);
}

} // namespace stored_records_test
} // namespace rs
