// The parameter record of TIOParams (SaveToStream / LoadFromStream): every field and the
// metadata round-trip, hand-built records of old versions load field by field, image files
// are refused with the record's own message, and truncated or lying records fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "rsannot.h"
#include "rsdefs.h"
#include "rsdicomtags.h"
#include "rsdictionary.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmessages.h"
#include "rsxicc.h"
#include "stringlist.h"

namespace rs {
namespace ioparams_stream_test {

// The stream dies when this function returns, so its bytes are copied into a vector first. Pointer
// plus Size() spans the whole record from its first byte, whatever the stream position is after
// writing.
std::vector<uint8_t> Save(TIOParams& P) {
    TMemoryStream m;
    P.SaveToStream(m);
    const auto* b = static_cast<const uint8_t*>(m.Memory());
    return std::vector<uint8_t>(b, b + m.Size());
}

// Position of the first byte where two records differ (for the failure message); -1 when
// they are equal.
std::ptrdiff_t FirstDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
    // Looking only at the shared length keeps both indexes in range; bytes beyond it are judged by
    // the sizes alone in the final return.
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i)
        if (A[i] != B[i])
            return static_cast<std::ptrdiff_t>(i);
    // When one record is a plain prefix of the other, the difference starts where the shorter one
    // ends: sizes 10 and 12 with ten equal bytes give 10, not -1.
    return A.size() == B.size() ? -1 : static_cast<std::ptrdiff_t>(n);
}

void Load(TIOParams& P, const std::vector<uint8_t>& Bytes, bool Check = true) {
    TMemoryStream m;
    // An empty vector may hand out a null data pointer, so nothing is written for it and the load
    // then meets a stream of length zero, which one of the refusal cases relies on.
    if (!Bytes.empty())
        m.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // Writing leaves the position behind the last byte. Without this rewind LoadFromStream would
    // start at the end and find no record.
    m.SetPosition(0);
    P.LoadFromStream(m, Check);
}

// Every stored field away from its default, the metadata filled.
void FillEverything(TIOParams& p) {
    // Latin, Greek and Japanese letters in one name fit no single 8-bit code page, so the name
    // survives only if texts are stored as Unicode.
    p.SetFileName("/tmp/Zürich/Ελλάδα 東京.tif");
    p.SetFileType(1);
    p.SetBitsPerSample(16);
    p.SetSamplesPerPixel(4);
    p.SetWidth(1234);
    p.SetHeight(567);
    // SetWidth and SetHeight also write the load-to size, so 100 and 50 must follow them. In the
    // reverse order these fields would end as 1234 and 567.
    p.SetLoadToWidth(100);
    p.SetLoadToHeight(50);
    p.SetAutoScaleImport(true);
    p.SetDpiX(72);
    p.SetDpiY(96);
    const TRGB pal[3] = {{1, 2, 3}, {4, 5, 6}, {250, 251, 252}};
    p.InitColorMap(3, pal);
    p.SetImageIndex(3);
    p.SetImageCount(9);
    p.SetGetThumbnail(true);
    p.SetGetMetaData(false);
    // This setter also turns on the TIFF and JPEG orientation flags. The JPEG one is set to false
    // further down, which works only because it comes later; that gives the record two flags with
    // different values.
    p.SetEnableAdjustOrientation(true);
    p.SetIsResource(true);
    p.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_ZIP);
    p.SetTIFF_PhotometInterpret(TIOTIFFPhotometInterpret::ioTIFF_CMYK);
    p.SetTIFF_PlanarConf(2);
    p.SetTIFF_NewSubfileType(2);
    p.SetTIFF_XPos(11);
    p.SetTIFF_YPos(12);
    p.SetTIFF_DocumentName("doc ä");
    p.SetTIFF_ImageDescription("a description");
    p.SetTIFF_PageName("page one");
    p.SetTIFF_PageNumber(2);
    p.SetTIFF_PageCount(7);
    p.SetTIFF_Orientation(6);
    p.SetTIFF_JPEGQuality(55);
    p.SetTIFF_JPEGColorSpace(TIOJPEGColorspace::ioJPEG_CMYK);
    p.SetTIFF_FillOrder(2);
    p.SetTIFF_ZIPCompression(2);
    p.SetTIFF_SubIndex(4);
    p.SetTIFF_ByteOrder(TIOByteOrder::ioBigEndian);
    p.SetTIFF_GetTile(5);
    p.SetTIFF_StripCount(8);
    p.SetTIFF_BigTIFF(true);
    p.SetTIFF_Normalize32fImages(false);
    p.SetTIFF_PhotoshopImageResources({'8', 'B', 'I', 'M', 1, 2, 3});
    p.SetTIFF_PhotoshopImageSourceData({9, 8, 7, 6, 5});
    p.SetGIF_Version("GIF87a");
    p.SetGIF_XPos(3);
    p.SetGIF_YPos(4);
    p.SetGIF_DelayTime(25);
    p.SetGIF_FlagTranspColor(true);
    p.SetGIF_TranspColor(TRGB{10, 20, 30});
    p.SetGIF_Interlaced(true);
    p.SetGIF_WinWidth(640);
    p.SetGIF_WinHeight(480);
    p.SetGIF_Background(TRGB{7, 8, 9});
    p.SetGIF_Ratio(49);
    p.GIF_Comments()->Add("first comment");
    p.GIF_Comments()->Add("zweiter Kommentar ü");
    p.SetGIF_Action(TRSGIFAction::ioGIF_RestorePrev);
    p.SetGIF_RAWLoad(true);
    p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_GRAYLEV);
    p.SetJPEG_Quality(91);
    p.SetJPEG_DCTMethod(TIOJPEGDctMethod::ioJPEG_FLOAT);
    p.SetJPEG_OptimalHuffman(true);
    p.SetJPEG_Smooth(13);
    p.SetJPEG_Progressive(true);
    p.SetJPEG_Scale(TIOJPEGScale::ioJPEG_QUARTER);
    const uint8_t marker[] = {'h', 'i'};
    // The marker list is filled with a type, a pointer and a length; the two letters carry no
    // terminating zero, so the 2 has to match the array.
    p.JPEG_MarkerList()->AddMarker(0xE5, marker, 2);
    p.SetOriginalWidth(4000);
    p.SetOriginalHeight(3000);
    p.SetJPEG_EnableAdjustOrientation(false);
    p.SetJPEG_GetExifThumbnail(false);
    p.SetJPEG_CromaSubsampling(TIOJPEGCromaSubsampling::ioJPEG_NONE);
    p.SetJ2000_ColorSpace(TIOJ2000ColorSpace::ioJ2000_YCbCr);
    p.SetJ2000_Rate(0.25);
    p.SetJ2000_ScalableBy(TIOJ2000ScalableBy::ioJ2000_Resolution);
    p.SetJ2000_SubSamplingH(2);
    p.SetJ2000_SubSamplingV(3);
    p.SetJ2000_Reduce(1);
    p.SetJ2000_Quality(42.5);
    p.SetPCX_Version(3);
    p.SetPCX_Compression(TIOPCXCompression::ioPCX_UNCOMPRESSED);
    p.SetBMP_Version(TIOBMPVersion::ioBMP_V5);
    p.SetBMP_Compression(TIOBMPCompression::ioBMP_RLE);
    p.SetBMP_HandleTransparency(true);
    p.SetICO_Background(TRGB{1, 1, 2});
    // Two slots get a size but only the second gets a bit count, so sizes and bit counts that were
    // mixed up in the record would show as a difference.
    p.ICO_Sizes()[0] = TIOICOSize{32, 32};
    p.ICO_Sizes()[1] = TIOICOSize{256, 256};
    p.ICO_BitCount()[1] = 32;
    p.SetICO_Format(TIOICOFormat::rsifPNG);
    p.SetCUR_XHotSpot(5);
    p.SetCUR_YHotSpot(6);
    p.SetCUR_Background(TRGB{3, 3, 4});
    p.SetPNG_Interlaced(true);
    p.SetPNG_Background(TRGB{40, 50, 60});
    p.SetPNG_Filter(TIOPNGFilter::ioPNG_FILTER_PAETH);
    p.SetPNG_Compression(9);
    p.PNG_TextKeys()->Add("Title");
    p.PNG_TextValues()->Add("value");
    p.SetDICOM_WindowCenterOffset(1.5);
    p.SetDICOM_Range(TRSDicomRange::rsdrSetBlackWhite);
    p.SetDICOM_Compression(TRSDicomCompression::rsdcJPEG2000);
    p.SetDICOM_JPEGQuality(70);
    p.SetDICOM_J2000Rate(0.5);
    p.SetDICOM_RescaleIntercept(-1024);
    p.SetDICOM_RescaleSlope(2);
    p.SetDICOM_WindowCenter(40);
    p.SetDICOM_WindowWidth(400);
    p.SetDICOM_ContainsImage(false);
    p.SetPSD_LoadLayers(true);
    p.SetPSD_ReplaceLayers(false);
    p.SetPSD_HasPremultipliedAlpha(true);
    p.SetPSD_LargeDocumentFormat(true);
    p.SetPSD_SelectLayer("Layer 2");
    p.SetPSD_HasMergedImage(false);
    p.SetHDP_ImageQuality(0.5);
    p.SetHDP_Lossless(true);
    p.SetTGA_XPos(2);
    p.SetTGA_YPos(3);
    p.SetTGA_Compressed(false);
    p.SetTGA_Descriptor("desc");
    p.SetTGA_Author("auth");
    p.SetTGA_Date(45000.25);
    p.SetTGA_ImageName("name");
    p.SetTGA_Background(TRGB{9, 9, 9});
    p.SetTGA_AspectRatio(1.5);
    p.SetTGA_Gamma(1.8);
    p.SetTGA_GrayLevel(true);
    // In IPTC record 2, dataset 120 is the caption and 25 a keyword. The caption is read back
    // through IPTC_Photoshop(120), which looks in record 2.
    p.IPTC_Info()->AddStringItem(2, 120, "an IPTC caption");
    p.IPTC_Info()->AddStringItem(2, 25, "keyword");
    p.PXM_Comments()->Add("pnm comment");
    // The frame count is shared by the formats, so this replaces the 9 given to SetImageCount
    // above; a new expectation on any of the counts has to start from 12.
    p.SetAVI_FrameCount(12);
    p.SetAVI_FrameDelayTime(40.5);
    p.SetPS_PaperWidth(612);
    p.SetPS_PaperHeight(792);
    p.SetPS_Compression(TIOPSCompression::ioPS_JPEG);
    p.SetPS_Title("ps title");
    p.SetPDF_PaperWidth(100);
    p.SetPDF_PaperHeight(200);
    p.SetPDF_PageMargin(10);
    p.SetPDF_Compression(TIOPDFCompression::ioPDF_LZW);
    p.SetPDF_Title("Титул");
    p.SetPDF_Author("a");
    p.SetPDF_Subject("s");
    p.SetPDF_Keywords("k");
    p.SetPDF_Creator("c");
    p.SetPDF_Producer("p");
    p.SetPDF_CreateDate("D:20240101");
    p.SetPDF_ModifyDate("D:20240102");
    p.InputICCProfile()->Assign_AdobeRGB1998();
    p.DefaultICCProfile()->Assign_sRGBProfile();
    p.SetRAW_HalfSize(true);
    p.SetRAW_Gamma(2.4);
    p.SetRAW_GammaToeSlope(3.5);
    p.SetRAW_Bright(1.25);
    p.SetRAW_AutoBright(false);
    p.SetRAW_Highlight(TRSRAWHighlight::rsRAWHighlightRebuild3);
    p.SetRAW_RedScale(1.1);
    p.SetRAW_BlueScale(1.2);
    p.SetRAW_Interpolation(TRSRAWInterpolation::rsRAWInterpolationAHD);
    p.SetRAW_QuickInterpolate(false);
    p.SetRAW_UseAutoWB(true);
    p.SetRAW_UseCameraWB(true);
    p.SetRAW_FourColorRGB(true);
    p.SetRAW_OutputColorSpace(TRSRAWOutputColorSpace::rsrcsXYZ);
    p.SetRAW_GetEmbeddedJpeg(true);
    // Gives 1.0, 1.125, 1.25 and 1.375. Steps of an eighth have an exact binary form, so the test
    // can compare the last one with EXPECT_EQ.
    for (int i = 0; i < 4; ++i)
        p.SetRAW_UserWhiteBalance(i, 1.0 + i / 8.0);
    p.SetRAW_EmbeddedJpegMinWidth(320);
    p.SetRAW_EmbeddedJpegMinHeight(240);
    p.SetRAW_EmbeddedJpegLoading(TRSRAWEmbeddedJpegLoading::rsrlScaled);
    p.SetRAW_Camera("Cam");
    p.SetRAW_GetExifThumbnail(true);
    p.SetRAW_AutoAdjustColors(true);
    p.SetRAW_ExtraParams("-x 1");
    p.SetMEDIAFILE_FrameDelayTime(33.25);
    p.SetBMPRAW_ChannelOrder(TIOBMPRAWChannelOrder::coBGR);
    p.SetBMPRAW_Planes(TIOBMPRAWPlanes::plPlanar);
    p.SetBMPRAW_RowAlign(32);
    p.SetBMPRAW_HeaderSize(16);
    p.SetBMPRAW_DataFormat(TIOBMPRAWDataFormat::dfTextHex);
    p.SetRSN_Compression(3);
    p.SetRSN_Description("layers ✓");
    p.RS_UpdateRSNProps(4, 5);
    p.SetRSN_GetThumbnail(true);
    p.SetRSN_StoreBackground(false);
    p.SetSVG_ImageCompression(3);
    p.SetWIC_CodecInfo(TRSWicCodecInfo{"codec", "maker", "1.0"});
    // Metadata carried by the embedded TIFF block.
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("Maker Co");
    p.SetEXIF_Model("Model 7");
    p.SetEXIF_Artist("Photographer");
    p.SetEXIF_DateTimeOriginal("2024:05:06 07:08:09");
    p.SetEXIF_ExposureTime(0.004);
    p.SetEXIF_FNumber(2.8);
    p.SetEXIF_ISOSpeedRatings(0, 400);
    p.SetEXIF_XPTitle("Ünïcode title");
    p.SetEXIF_GPSVersionID("2.2.0.0");
    p.SetEXIF_GPSLatitudeRef("N");
    // The position is given as parts, 45 degrees 30 minutes 15 seconds, with its reference letter
    // set separately. The setter for a decimal latitude would fill these parts itself.
    p.SetEXIF_GPSLatitudeDegrees(45);
    p.SetEXIF_GPSLatitudeMinutes(30);
    p.SetEXIF_GPSLatitudeSeconds(15);
    // The EXIF reader gives a GPS directory without altitude an altitude reference of 0;
    // with one set, a second save writes what the first wrote.
    p.SetEXIF_GPSAltitudeRef("0");
    p.SetEXIF_GPSAltitude(120);
    p.SetXMP_Info("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>");
    p.Dict()->Insert("answer", 42);
}

// The data goes from a to bytes, from the bytes to b, and from b to bytes again. The byte
// comparison covers fields that have no expectation of their own, while the listed values catch
// fields missing from both records. A new stored field needs a non-default value in FillEverything
// to be covered by either half.
TEST(IOParamsStream, EveryFieldRoundTrips) {
    TIOParams a;
    FillEverything(a);
    const std::vector<uint8_t> first = Save(a);

    TIOParams b;
    Load(b, first);
    // A second save of what was read gives the same bytes: every field was read back into
    // its own place (a field read out of order or skipped would shift all later ones).
    EXPECT_EQ(FirstDifference(Save(b), first), -1);

    // And the values are the ones set (a field not written at all would pass the check above
    // with its default on both sides).
    EXPECT_EQ(b.FileName(), "/tmp/Zürich/Ελλάδα 東京.tif");
    EXPECT_EQ(b.Width(), 1234);
    EXPECT_EQ(b.LoadToHeight(), 50);
    EXPECT_EQ(b.DpiY(), 96);
    // ASSERT, because the next line reads entry 2 of the palette and would run past its end if
    // fewer entries came back. The comment count further down is asserted before its index is used
    // for the same reason.
    ASSERT_EQ(b.ColorMapCount(), 3);
    EXPECT_EQ(b.ColorMap()[2], (TRGB{250, 251, 252}));
    EXPECT_EQ(b.RS_ImageIndexEx(), 3);
    EXPECT_EQ(b.TIFF_Compression(), TIOTIFFCompression::ioTIFF_ZIP);
    EXPECT_EQ(b.TIFF_DocumentName(), "doc ä");
    EXPECT_EQ(b.TIFF_PageCount(), 7);
    EXPECT_EQ(b.TIFF_Orientation(), 6);
    EXPECT_EQ(b.TIFF_ByteOrder(), TIOByteOrder::ioBigEndian);
    EXPECT_EQ(b.TIFF_PhotoshopImageSourceData(), (TRSArrayOfByte{9, 8, 7, 6, 5}));
    EXPECT_EQ(b.GIF_TranspColor(), (TRGB{10, 20, 30}));
    ASSERT_EQ(b.GIF_Comments()->Count(), 2);
    EXPECT_EQ(b.GIF_Comments()->Strings(1), "zweiter Kommentar ü");
    EXPECT_EQ(b.JPEG_Scale(), TIOJPEGScale::ioJPEG_QUARTER);
    EXPECT_EQ(b.JPEG_MarkerList()->Count(), 1);
    // Plain equality is right for values such as 42.5, 45000.25 and 40.5, which binary doubles
    // hold exactly and the record has to return bit for bit.
    EXPECT_EQ(b.J2000_Quality(), 42.5);
    EXPECT_EQ(b.ICO_Sizes()[1], (TIOICOSize{256, 256}));
    EXPECT_EQ(b.CUR_YHotSpot(), 6);
    EXPECT_EQ(b.DICOM_Compression(), TRSDicomCompression::rsdcJPEG2000);
    EXPECT_EQ(b.DICOM_RescaleIntercept(), -1024);
    EXPECT_EQ(b.PSD_SelectLayer(), "Layer 2");
    EXPECT_EQ(b.TGA_Date(), 45000.25);
    EXPECT_EQ(b.AVI_FrameDelayTime(), 40.5);
    EXPECT_EQ(b.PDF_Title(), "Титул");
    EXPECT_EQ(b.PDF_ModifyDate(), "D:20240102");
    EXPECT_EQ(b.RAW_Highlight(), TRSRAWHighlight::rsRAWHighlightRebuild3);
    // Index 3 was filled with 1.0 + 3 / 8.0.
    EXPECT_EQ(b.RAW_UserWhiteBalance(3), 1.375);
    EXPECT_EQ(b.RAW_ExtraParams(), "-x 1");
    EXPECT_EQ(b.MEDIAFILE_FrameDelayTime(), 33.25);
    EXPECT_EQ(b.BMPRAW_DataFormat(), TIOBMPRAWDataFormat::dfTextHex);
    EXPECT_EQ(b.RSN_Description(), "layers ✓");
    EXPECT_EQ(b.RSN_LayerCount(), 5);
    EXPECT_EQ(b.WIC_CodecInfo(), (TRSWicCodecInfo{"codec", "maker", "1.0"}));
    ASSERT_TRUE(b.InputICCProfile()->IsValid());
    EXPECT_EQ(b.InputICCProfile()->RawLength(), a.InputICCProfile()->RawLength());
    EXPECT_EQ(b.Dict()->GetInteger("answer"), 42);

    // The metadata block: EXIF, GPS, IPTC and XMP.
    EXPECT_TRUE(b.EXIF_HasEXIFData());
    EXPECT_EQ(b.EXIF_Make(), "Maker Co");
    EXPECT_EQ(b.EXIF_DateTimeOriginal(), "2024:05:06 07:08:09");
    // EXIF keeps such numbers as a numerator and a denominator, so 0.004 comes back as the
    // quotient of two integers. EXPECT_DOUBLE_EQ allows for a last-digit difference that plain
    // equality would report.
    EXPECT_DOUBLE_EQ(b.EXIF_ExposureTime(), 0.004);
    EXPECT_DOUBLE_EQ(b.EXIF_FNumber(), 2.8);
    EXPECT_EQ(b.EXIF_ISOSpeedRatings(0), 400);
    EXPECT_EQ(b.EXIF_XPTitle(), "Ünïcode title");
    EXPECT_EQ(b.EXIF_GPSLatitudeRef(), "N");
    EXPECT_DOUBLE_EQ(b.EXIF_GPSLatitudeMinutes(), 30);
    EXPECT_EQ(b.IPTC_Photoshop(120), "an IPTC caption");
    EXPECT_EQ(b.XMP_Info(), a.XMP_Info());
}

TEST(IOParamsStream, DefaultsRoundTripAndKeepNoEXIF) {
    TIOParams a;
    const std::vector<uint8_t> bytes = Save(a);
    // The magic, then version 102 little-endian.
    ASSERT_GT(bytes.size(), 23u);
    // The record opens with a 4-byte length (15), then the 15 letters at offsets 4 to 18, then a
    // 4-byte version at 19 to 22. The size assertion above keeps these reads inside the vector.
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 19), "RSIOPARAMSMAGIC");
    EXPECT_EQ(bytes[19], 102);
    TIOParams b;
    // The target holds EXIF data before the load. A reader that merely skipped an absent metadata
    // block would leave the old flag standing, and the check below would fail.
    b.SetEXIF_HasEXIFData(true);
    b.SetEXIF_Make("stale");
    Load(b, bytes);
    EXPECT_FALSE(b.EXIF_HasEXIFData());
    EXPECT_EQ(FirstDifference(Save(b), bytes), -1);
}

TEST(IOParamsStream, RecordAmidOtherDataAndWithoutMagic) {
    TIOParams a;
    FillEverything(a);
    TMemoryStream m;
    m.WriteBuffer("head", 4);
    a.SaveToStream(m);
    // The end of the record is noted before the trailing bytes are written, so it can be compared
    // with the position after loading.
    const int64_t end = m.Position();
    m.WriteBuffer("tail", 4);
    m.SetPosition(4);
    TIOParams b;
    b.LoadFromStream(m);
    // The reader has to stop right behind its own record and not run on to the end of the stream,
    // so that a caller can keep further data after it.
    EXPECT_EQ(m.Position(), end);
    EXPECT_EQ(b.TIFF_PageName(), "page one");

    // Without the magic check the stream starts at the version.
    const std::vector<uint8_t> whole = Save(a);
    TIOParams c;
    // Skipping 19 bytes drops the length (4) and the magic text (15). The false tells the reader
    // not to expect them.
    Load(c, std::vector<uint8_t>(whole.begin() + 19, whole.end()), false);
    EXPECT_EQ(c.TIFF_PageName(), "page one");
}

TEST(IOParamsStream, ImageFilesAndWrongMagicAreRefusedWithTheMessage) {
    const std::string text = "Invalid TIOParams stream. You cannot use TIOParams.LoadFromStream or "
                             "LoadFromFile to load parameters "
                             "from image files.";
    // A reader that takes the first four bytes as a little-endian text length sees odd numbers
    // here: the PNG start gives 0x474E5089 and the TIFF start 0x002A4949. The third case has the
    // right length of 15 and differs from the magic in its last letter only, X for C, so the text
    // itself has to be compared.
    const std::vector<std::vector<uint8_t>> cases = {
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, // an image file
        {'I', 'I', 42, 0, 8, 0, 0, 0},                              // a TIFF
        {15,  0,   0,   0,   'R', 'S', 'I', 'O', 'P', 'A', 'R', 'A',
         'M', 'S', 'M', 'A', 'G', 'I', 'X', 101, 0,   0,   0},
        {0xFF, 0xFF, 0xFF, 0x7F, 'x'}, // a huge length
        {},                            // nothing
    };
    for (const auto& c : cases) {
        TIOParams p;
        // A value set beforehand shows that the refusal comes before any parameter is touched; a
        // reader that first reset the object would lose it.
        p.SetTIFF_PageName("kept");
        try {
            Load(p, c);
            // ADD_FAILURE records the error and goes on, so the remaining cases still run; FAIL
            // would leave the test at the first accepted record.
            ADD_FAILURE() << "accepted a record of " << c.size() << " bytes";
        } catch (const ERSException& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
        EXPECT_EQ(p.TIFF_PageName(), "kept");
    }
}

// A little-endian record builder for hand-made old versions.
struct TRecord {
    std::vector<uint8_t> b;
    // Writes the lowest byte first: 300 becomes 2C 01 00 00. The value is made unsigned before
    // shifting, so negative numbers give their two's complement bytes.
    TRecord& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    TRecord& U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // The bytes go out in the order of the arguments, and the reader puts them into TRGB's members
    // in that same order: Rgb(4, 5, 6) is expected back as TRGB{4, 5, 6}.
    TRecord& Rgb(uint8_t bl, uint8_t g, uint8_t r) { return U8(bl).U8(g).U8(r); }
    // A 4-byte count of bytes, then the bytes without a terminating zero. The magic text at the
    // start of a record has this same form, so it is written with this method too.
    TRecord& Str8(const std::string& s) {
        I32(static_cast<int32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

// Version 0: only the fields of the first version, the file type as one byte, the icon and
// cursor parts as two ignored numbers each, texts in an 8-bit code page.
std::vector<uint8_t> VersionZeroRecord() {
    TRecord r;
    r.Str8("RSIOPARAMSMAGIC").I32(0);
    // The byte E9 is the letter é in Windows-1252 and is not valid UTF-8 in this place, so the
    // reader has to convert it. The escape ends at the dot; a following letter from a to f would
    // be taken as part of it.
    r.Str8("caf\xE9.tif").U8(1);                      // FileName (Windows-1252), FileType
    r.I32(8).I32(1).I32(320).I32(200);                // BitsPerSample, SamplesPerPixel, size
    r.I32(150).I32(151);                              // DpiX, DpiY
    // The number of entries comes first and three bytes per entry follow, so the 2 has to agree
    // with the number of Rgb calls or all later fields shift.
    r.I32(2).Rgb(1, 2, 3).Rgb(4, 5, 6);               // ColorMap
    r.U8(5).I32(2).U8(3).I32(1);                      // TIFF compression, index, photometric, planar
    r.I32(7).I32(8);                                  // TIFF_XPos, TIFF_YPos
    r.Str8("docname").Str8("descr").Str8("pagename"); // three TIFF texts
    r.I32(1).I32(4);                                  // PageNumber, PageCount
    r.Str8("GIF87a").I32(0).I32(1).I32(2).I32(10);    // GIF version, index, x, y, delay
    r.U8(1).Rgb(9, 8, 7).U8(1).I32(33).I32(44);       // transparency, interlace, window
    r.Rgb(6, 5, 4).I32(49);                           // background, ratio
    // The 60 is the quality and the 5 the smoothing value; the test reads both back, which also
    // shows that the single-byte fields between them are consumed.
    r.U8(1).I32(60).U8(1).U8(1).I32(5).U8(1);         // JPEG
    r.I32(3).U8(0);                                   // PCX
    r.U8(2).U8(1);                                    // BMP
    r.I32(77).I32(78);                                // icon part, ignored
    r.I32(79).I32(80);                                // cursor part, ignored
    r.U8(1).Rgb(11, 12, 13).U8(2).I32(7);             // PNG
    return r.b;
}

TEST(IOParamsStream, VersionZeroLoadsItsFieldsAndLeavesTheRest) {
    TIOParams p;
    p.SetTGA_Author("untouched");
    p.SetJ2000_Rate(0.125);
    p.SetICO_ImageIndex(5); // also the cursor index: the version-0 icon part resets both
    p.SetCUR_XHotSpot(9);
    p.SetRAW_Camera("cam");
    p.SetAVI_FrameDelayTime(3.5);
    Load(p, VersionZeroRecord());
    // The eight Windows-1252 bytes come back as UTF-8 text, where the accented letter takes two
    // bytes.
    EXPECT_EQ(p.FileName(), "café.tif");
    EXPECT_EQ(p.FileType(), 1);
    EXPECT_EQ(p.Width(), 320);
    EXPECT_EQ(p.DpiX(), 150);
    ASSERT_EQ(p.ColorMapCount(), 2);
    EXPECT_EQ(p.ColorMap()[1], (TRGB{4, 5, 6}));
    EXPECT_EQ(p.TIFF_Compression(), TIOTIFFCompression::ioTIFF_LZW);
    // The setters write one frame index into all formats, but loading fills the formats one by
    // one. That is why the TIFF index can be 2 here while the icon and cursor indexes below are 0.
    EXPECT_EQ(p.TIFF_ImageIndex(), 2);
    EXPECT_EQ(p.TIFF_PageName(), "pagename");
    EXPECT_EQ(p.TIFF_PageCount(), 4);
    EXPECT_EQ(p.GIF_Version(), "GIF87a");
    EXPECT_EQ(p.GIF_DelayTime(), 10);
    EXPECT_EQ(p.GIF_Background(), (TRGB{6, 5, 4}));
    EXPECT_EQ(p.JPEG_Quality(), 60);
    EXPECT_EQ(p.JPEG_Smooth(), 5);
    EXPECT_EQ(p.BMP_Compression(), TIOBMPCompression::ioBMP_RLE);
    EXPECT_EQ(p.ICO_ImageIndex(), 0);
    EXPECT_EQ(p.CUR_ImageIndex(), 0);
    EXPECT_EQ(p.CUR_XHotSpot(), 0);
    EXPECT_EQ(p.PNG_Background(), (TRGB{11, 12, 13}));
    EXPECT_EQ(p.PNG_Compression(), 7);
    // Not in version 0: unchanged.
    EXPECT_EQ(p.TGA_Author(), "untouched");
    EXPECT_EQ(p.J2000_Rate(), 0.125);
    EXPECT_EQ(p.RAW_Camera(), "cam");
    EXPECT_EQ(p.AVI_FrameDelayTime(), 3.5);
}

TEST(IOParamsStream, GatedFieldsFollowTheVersion) {
    // A current record relabelled as version 101 has the same layout; its texts are read
    // as UTF-8 when they are valid UTF-8.
    TIOParams a;
    FillEverything(a);
    std::vector<uint8_t> bytes = Save(a);
    // Only the low byte of the version changes, from 102 to 101; the three bytes above it are zero
    // already.
    bytes[19] = 101;
    TIOParams b;
    Load(b, bytes);
    EXPECT_EQ(b.FileName(), a.FileName());
    EXPECT_EQ(b.PDF_Title(), "Титул");

    // A version the reader does not know yet is refused.
    bytes[19] = 103;
    TIOParams c;
    EXPECT_THROW(Load(c, bytes), EReadError);
}

TEST(IOParamsStream, TruncatedAndLyingRecordsFailCleanly) {
    TIOParams a;
    FillEverything(a);
    const std::vector<uint8_t> whole = Save(a);
    // Every cut inside the record fails with an exception, never a crash or a hang.
    for (size_t n = 0; n < whole.size(); n += (n < 400 ? 1 : 97)) {
        TIOParams p;
        // Each of the first 400 lengths is tried, then every 97th, which keeps the run short. The
        // loop stops before the full size, since the complete record would load without an
        // exception.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_ANY_THROW(Load(p, cut)) << "cut at " << n;
    }

    // Oversized counts: the dictionary text, the metadata block and the palette each claim
    // 2 GiB; the record is refused before anything that large is allocated.
    TIOParams d;
    std::vector<uint8_t> bytes = Save(d);
    // The dictionary count sits at 23, behind the magic (19 bytes) and the version (4). Its text
    // takes two bytes per counted unit, so a count of 10 puts the metadata block at 23 + 4 + 20 =
    // 47. Three count bytes are enough for the small dictionary of default parameters.
    const size_t dictAt = 23, blockAt = 23 + 4 + 2 * (bytes[23] | bytes[24] << 8 | bytes[25] << 16);
    for (size_t at : {dictAt, blockAt}) {
        std::vector<uint8_t> bad = bytes;
        // Together with the 7F on the next line this writes 0x7FFFFFFF, the largest positive
        // 32-bit number, so a check for negative counts alone would not stop it.
        bad[at] = bad[at + 1] = bad[at + 2] = 0xFF;
        bad[at + 3] = 0x7F;
        TIOParams p;
        EXPECT_THROW(Load(p, bad), EReadError) << "count at " << at;
    }
    TRecord r;
    // A version-0 record cut down to what stands before the palette: name, type, bits, samples,
    // size and resolution. The palette then claims 2147483647 entries and supplies one.
    r.Str8("RSIOPARAMSMAGIC").I32(0).Str8("f").U8(1).I32(8).I32(1).I32(1).I32(1).I32(1).I32(1);
    r.I32(0x7FFFFFFF).Rgb(1, 2, 3);
    TIOParams p;
    EXPECT_THROW(Load(p, r.b), EReadError);
    // The palette has to be left empty, with no count that lacks entries behind it.
    EXPECT_EQ(p.ColorMapCount(), 0);
}

} // namespace ioparams_stream_test
} // namespace rs
