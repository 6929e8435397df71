/*
 * Holds parameter lists as X-macros: the code that expands a list passes in the macros, and each
 * entry becomes whatever those macros produce. One list can so yield declarations, copying and
 * streaming that can't drift apart. RS_IOP_ALL_FIELDS chains the format groups, and both its order
 * and the order of lines inside a group fix the layout of the stored record, so moving a stored
 * line changes where later values are read from. The EXIF list takes a different set of macros and
 * stays outside that chain. Defaults come last and are variadic, so they may be empty or contain
 * commas, as in 255, 255, 255.
 */
#pragma once
// The plain fields of TIOParams, one list per format group, in the order of the parameter
// record (TIOParams::SaveToStream). Each list takes three macros:
// - F(Type, Name, Options, Default...): a field with generated Name() / SetName();
// - C(Type, Name, Options, Default...): a field whose accessors are written by hand in
//   rsioparams.h (they keep couplings: frame index and count, orientation, resolution ...);
// - X(Name, Options): a place in the record stored in a form of its own, read and written
//   by TIOParams::StoredRead_Name / StoredWrite_Name (metadata objects, text lists, old
//   forms of a field).
// Options are the field table's (rsfieldtable.h): .Since(v) / .Before(v) the versions of
// the record that hold the field in this form, .Ansi() an 8-bit text, .Ordinals(n) the
// valid ordinals of an enumeration (a stored ordinal outside keeps the field), .NotStored()
// a field the record does not hold. From these lists come the fields with their defaults,
// the generated accessors, Assign's copy, the record's reader and writer and the table
// TIOParams::Fields() that tests walk.
//
// A new parameter is one line here, at the end of its group's stored part with
// .Since(TIOParams::ParamsStreamVersion) of a new version (or .NotStored()).

// clang-format off
#define RS_IOP_GENERAL_FIELDS(F, C, X)                                                                     \
    F(std::string, FileName, kAnyValue.Ansi().ReadOnlyByName(), )                                          \
    X(FileTypeByte, kAnyValue.Before(2))                                                                   \
    F(int32_t, FileType, kAnyValue.Since(2).ReadOnlyByName(), 0)                                           \
    F(int32_t, BitsPerSample, kAnyValue.Named().BadText(8), 8)                                             \
    F(int32_t, SamplesPerPixel, kAnyValue.Named().BadText(8).KeepOnBadText(), 3)                           \
    C(int32_t, Width, kAnyValue.Named().BadText(1), 0)                                                     \
    C(int32_t, Height, kAnyValue.Named().BadText(1), 0)                                                    \
    F(int32_t, LoadToWidth, kAnyValue.Since(100), 0)                                                       \
    F(int32_t, LoadToHeight, kAnyValue.Since(100), 0)                                                      \
    F(bool, AutoScaleImport, kAnyValue.Since(100), false)                                                  \
    C(int32_t, DpiX, kAnyValue.Named().BadText(1), 300)                                                    \
    C(int32_t, DpiY, kAnyValue.Named().BadText(1), 300)                                                    \
    X(ColorMap, kAnyValue)                                                                                 \
    C(int32_t, ImageIndex, kAnyValue.Since(25).Named(), 0)                                                 \
    C(int32_t, ImageCount, kAnyValue.Since(25).Named(), 0)                                                 \
    C(bool, GetThumbnail, kAnyValue.Since(25).Named(), false)                                              \
    F(bool, GetMetaData, kAnyValue.Since(80).Named(), true)                                                \
    C(bool, EnableAdjustOrientation, kAnyValue.Since(38).Named(), false)                                   \
    F(bool, IsResource, kAnyValue.Since(44).Named(), false)                                                \
    F(bool, NativePixelFormat, kAnyValue.NotStored().Named().Alias("ISNATIVEPIXELFORMAT"), false)

// Position decides the place in the record, not the version number, so versions here do not rise
// down the list. A version 5 record goes from TIFF_PlanarConf straight to TIFF_XPos, because
// TIFF_NewSubfileType starts at 47, and its TIFF part ends with TIFF_ImageCount. A version 50
// record goes from TIFF_StripCount to the two Photoshop arrays, since TIFF_BigTIFF needs 51 and
// TIFF_Normalize32fImages needs 90. Sorting these lines by version would misread existing records.
// TIFF_ByteOrder accepts ordinals 0 and 1, so a stored 2 leaves the field as it was. The last
// entry takes no place in the record.
#define RS_IOP_TIFF_FIELDS(F, C, X)                                                                        \
    F(TIOTIFFCompression, TIFF_Compression, kAnyValue.Ordinals(TIOTIFFCompressionCount).Named(),           \
      TIOTIFFCompression::ioTIFF_UNCOMPRESSED)                                                             \
    C(int32_t, TIFF_ImageIndex, kAnyValue.Named(), 0)                                                      \
    F(TIOTIFFPhotometInterpret, TIFF_PhotometInterpret,                                                    \
      kAnyValue.Ordinals(TIOTIFFPhotometInterpretCount).Named().Alias("TIFF_PHOTOMETINTEPRET"),            \
      TIOTIFFPhotometInterpret::ioTIFF_RGB)                                                                \
    F(int32_t, TIFF_PlanarConf, kAnyValue.Named(), 1)                                                      \
    F(int32_t, TIFF_NewSubfileType, kAnyValue.Since(47).Named(), 0)                                        \
    F(int32_t, TIFF_XPos, kAnyValue.Named(), 0)                                                            \
    F(int32_t, TIFF_YPos, kAnyValue.Named(), 0)                                                            \
    F(std::string, TIFF_DocumentName, kAnyValue.Ansi().Named(), )                                          \
    F(std::string, TIFF_ImageDescription, kAnyValue.Ansi().Named(), )                                      \
    F(std::string, TIFF_PageName, kAnyValue.Ansi().Named(), )                                              \
    F(int32_t, TIFF_PageNumber, kAnyValue.Named(), -1)                                                     \
    F(int32_t, TIFF_PageCount, kAnyValue.Named(), -1)                                                      \
    C(int32_t, TIFF_ImageCount, kAnyValue.Since(4).ReadOnlyByName(), 0)                                    \
    C(int32_t, TIFF_Orientation, kAnyValue.Since(6).Named().BadText(1), 1)                                 \
    F(int32_t, TIFF_JPEGQuality, kAnyValue.Since(10).Named(), 80)                                          \
    F(TIOJPEGColorspace, TIFF_JPEGColorSpace, kAnyValue.Since(16).Ordinals(TIOJPEGColorspaceCount).Named(),  \
      TIOJPEGColorspace::ioJPEG_YCbCr)                                                                     \
    F(int32_t, TIFF_FillOrder, kAnyValue.Since(26).Named().BadText(1), 1)                                  \
    F(int32_t, TIFF_ZIPCompression, kAnyValue.Since(30).Named(), 1)                                        \
    F(int32_t, TIFF_SubIndex, kAnyValue.Since(31).Named(), -1)                                             \
    F(TIOByteOrder, TIFF_ByteOrder, kAnyValue.Since(32).Ordinals(2).Named().BadText(1),                    \
      TIOByteOrder::ioLittleEndian)                                                                        \
    F(int32_t, TIFF_GetTile, kAnyValue.Since(40).Named().BadText(-1), -1)                                  \
    F(int32_t, TIFF_StripCount, kAnyValue.Since(46).Named(), 0)                                            \
    F(bool, TIFF_BigTIFF, kAnyValue.Since(51), false)                                                      \
    F(bool, TIFF_Normalize32fImages, kAnyValue.Since(90), true)                                            \
    F(TRSArrayOfByte, TIFF_PhotoshopImageResources, kAnyValue.Since(50), )                                 \
    F(TRSArrayOfByte, TIFF_PhotoshopImageSourceData, kAnyValue.Since(50), )                                \
    F(bool, TIFF_EnableAdjustOrientation, kAnyValue.NotStored().Named(), false)

// Entries without Since are in records of all versions, the rest only from their own version on. A
// version 3 record therefore ends its GIF part at GIF_Ratio and continues with JPEG_ColorSpace,
// while version 4 adds GIF_ImageCount, 9 the comments, 12 GIF_Action and 49 GIF_RAWLoad. Raising
// or dropping one of these numbers shifts every stored value after it for the versions affected.
// GIF_Action accepts ordinals 0 to 3, and a stored 4 keeps the value already in the field. The
// colours leave the default empty, yet the comma before it stays, so that the macro still receives
// its last argument.
#define RS_IOP_GIF_FIELDS(F, C, X)                                                                         \
    F(std::string, GIF_Version, kAnyValue.Ansi().Named(), "GIF89a")                                        \
    C(int32_t, GIF_ImageIndex, kAnyValue.Named(), 0)                                                       \
    F(int32_t, GIF_XPos, kAnyValue.Named(), 0)                                                             \
    F(int32_t, GIF_YPos, kAnyValue.Named(), 0)                                                             \
    F(int32_t, GIF_DelayTime, kAnyValue.Named(), 0)                                                        \
    F(bool, GIF_FlagTranspColor, kAnyValue.Named().Alias("GIF_TRANSPARENT"), false)                        \
    F(TRGB, GIF_TranspColor, kColorValue.Named(), )                                                        \
    F(bool, GIF_Interlaced, kAnyValue.Named(), false)                                                      \
    F(int32_t, GIF_WinWidth, kAnyValue.Named(), 0)                                                         \
    F(int32_t, GIF_WinHeight, kAnyValue.Named(), 0)                                                        \
    F(TRGB, GIF_Background, kColorValue.Named(), )                                                         \
    F(int32_t, GIF_Ratio, kAnyValue.Named(), 0)                                                            \
    C(int32_t, GIF_ImageCount, kAnyValue.Since(4).ReadOnlyByName(), 0)                                     \
    X(GIF_Comments, kAnyValue.Since(9))                                                                    \
    F(TRSGIFAction, GIF_Action, kAnyValue.Since(12).Ordinals(4), TRSGIFAction::ioGIF_DrawBackground)       \
    F(bool, GIF_RAWLoad, kAnyValue.Since(49), false)

// JPEG and JPEG 2000 share this group, so a stored field appended for either goes after
// J2000_Quality, not at the end of the JPEG_ lines. Versions are mixed: a version 8 record goes
// from OriginalHeight directly to J2000_ColorSpace, because the entries between them start at 20
// or 39 or are not stored, and its part ends at J2000_Reduce, as J2000_Quality starts at 83.
// JPEG_Scale_Used sits between stored fields but takes no place among them. JPEG_Scale accepts
// ordinals 0 to 4, so widening that enumeration also means raising the 5 here, or the new ordinal
// is ignored on reading.
#define RS_IOP_JPEG_FIELDS(F, C, X)                                                                        \
    F(TIOJPEGColorspace, JPEG_ColorSpace, kAnyValue.Ordinals(TIOJPEGColorspaceCount).Named(),              \
      TIOJPEGColorspace::ioJPEG_YCbCr)                                                                     \
    F(int32_t, JPEG_Quality, kAnyValue.Named(), 80)                                                        \
    F(TIOJPEGDctMethod, JPEG_DCTMethod, kAnyValue.Ordinals(3).Named(), TIOJPEGDctMethod::ioJPEG_ISLOW)     \
    F(bool, JPEG_OptimalHuffman, kAnyValue.Named(), false)                                                 \
    F(int32_t, JPEG_Smooth, kAnyValue.Named(), 0)                                                          \
    F(bool, JPEG_Progressive, kAnyValue.Named(), false)                                                    \
    F(TIOJPEGScale, JPEG_Scale, kAnyValue.Since(1).Ordinals(5).Named(), TIOJPEGScale::ioJPEG_FULLSIZE)     \
    X(JPEG_MarkerList, kAnyValue.Since(4))                                                                 \
    F(int32_t, OriginalWidth, kAnyValue.Since(7).Named(), 0)                                               \
    F(int32_t, OriginalHeight, kAnyValue.Since(7).Named(), 0)                                              \
    F(bool, JPEG_EnableAdjustOrientation, kAnyValue.Since(20).Named(), false)                              \
    C(bool, JPEG_GetExifThumbnail, kAnyValue.Since(20).Named(), false)                                     \
    F(TIOJPEGCromaSubsampling, JPEG_CromaSubsampling, kAnyValue.Since(39).Ordinals(3).Named().BadText(1),  \
      TIOJPEGCromaSubsampling::ioJPEG_HIGH)                                                                \
    F(int32_t, JPEG_Scale_Used, kAnyValue.NotStored().Named(), 1)                                          \
    F(TIOJ2000ColorSpace, J2000_ColorSpace, kAnyValue.Since(8).Ordinals(3).Named(),                        \
      TIOJ2000ColorSpace::ioJ2000_RGB)                                                                     \
    F(double, J2000_Rate, kAnyValue.Since(8).Named().CatchSetter(), 0.95)                                  \
    F(TIOJ2000ScalableBy, J2000_ScalableBy, kAnyValue.Since(8).Ordinals(2).Named(),                        \
      TIOJ2000ScalableBy::ioJ2000_Rate)                                                                    \
    F(int32_t, J2000_SubSamplingH, kAnyValue.Since(8), 1)                                                  \
    F(int32_t, J2000_SubSamplingV, kAnyValue.Since(8), 1)                                                  \
    F(int32_t, J2000_Reduce, kAnyValue.Since(8), 0)                                                        \
    F(double, J2000_Quality, kAnyValue.Since(83), 100.0)

// PCX, BMP, ICO, CUR and PNG. Version 0 held two numbers for the icon and two for the
// cursor, which are skipped (IconVersion0).
#define RS_IOP_PCX_BMP_ICO_PNG_FIELDS(F, C, X)                                                             \
    F(int32_t, PCX_Version, kAnyValue.Named(), 5)                                                          \
    F(TIOPCXCompression, PCX_Compression, kAnyValue.Ordinals(2).Named(), TIOPCXCompression::ioPCX_RLE)     \
    F(TIOBMPVersion, BMP_Version, kAnyValue.Ordinals(6).Named(), TIOBMPVersion::ioBMP_BM3)                 \
    F(TIOBMPCompression, BMP_Compression, kAnyValue.Ordinals(2).Named(),                                   \
      TIOBMPCompression::ioBMP_UNCOMPRESSED)                                                               \
    F(bool, BMP_HandleTransparency, kAnyValue.Since(28).Named(), false)                                    \
    X(IconVersion0, kAnyValue.Before(1))                                                                   \
    C(int32_t, ICO_ImageIndex, kAnyValue.Since(1).Named(), 0)                                              \
    F(TRGB, ICO_Background, kColorValue.Since(3).Named(), 255, 255, 255)                                   \
    F(TIOICOSizes, ICO_Sizes, kAnyValue.Since(11), )                                                       \
    F(TIOICOBitCount, ICO_BitCount, kAnyValue.Since(11), 8)                                                \
    F(TIOICOFormat, ICO_Format, kAnyValue.Since(87).Ordinals(2), TIOICOFormat::rsifICO)                    \
    C(int32_t, CUR_ImageIndex, kAnyValue.Since(1).Named(), 0)                                              \
    F(int32_t, CUR_XHotSpot, kAnyValue.Since(1).Named(), 0)                                                \
    F(int32_t, CUR_YHotSpot, kAnyValue.Since(1).Named(), 0)                                                \
    F(TRGB, CUR_Background, kColorValue.Since(3).Named(), 255, 255, 255)                                   \
    F(bool, PNG_Interlaced, kAnyValue.Named(), false)                                                      \
    F(TRGB, PNG_Background, kColorValue.Named(), )                                                         \
    F(TIOPNGFilter, PNG_Filter, kAnyValue.Ordinals(6).Named(), TIOPNGFilter::ioPNG_FILTER_NONE)            \
    F(int32_t, PNG_Compression, kAnyValue.Named().BadText(1), 5)                                           \
    X(PNG_TextKeys, kAnyValue.Since(23))                                                                   \
    X(PNG_TextValues, kAnyValue.Since(23))

// The compression appears twice on purpose: DICOM_CompressionOrdinal marks its place in the record
// and goes through the hand-written StoredRead_ and StoredWrite_ methods, while DICOM_Compression
// supplies the field with its default and accessors and is not stored. Only the first is tied to
// its position. A version 36 record has nothing from this group and goes on to the PSD group,
// version 49 holds the first three entries, and version 50 adds the ordinal, DICOM_JPEGQuality and
// DICOM_J2000Rate. The rescale defaults leave pixel values unchanged under the DICOM formula slope
// * value + intercept: 1.0 * 100 + 0.0 = 100.
#define RS_IOP_DICOM_FIELDS(F, C, X)                                                                       \
    X(DICOM_Tags, kAnyValue.Since(37))                                                                     \
    F(double, DICOM_WindowCenterOffset, kAnyValue.Since(48), 0.0)                                          \
    F(TRSDicomRange, DICOM_Range, kAnyValue.Since(48).Ordinals(2), TRSDicomRange::rsdrAdjust)              \
    X(DICOM_CompressionOrdinal, kAnyValue.Since(50))                                                       \
    F(int32_t, DICOM_JPEGQuality, kAnyValue.Since(50), 80)                                                 \
    F(double, DICOM_J2000Rate, kAnyValue.Since(50), 0.07)                                                  \
    F(double, DICOM_RescaleIntercept, kAnyValue.Since(52), 0.0)                                            \
    F(double, DICOM_RescaleSlope, kAnyValue.Since(52), 1.0)                                                \
    F(double, DICOM_WindowCenter, kAnyValue.Since(62), 0.0)                                                \
    F(double, DICOM_WindowWidth, kAnyValue.Since(62), 0.0)                                                 \
    F(bool, DICOM_ContainsImage, kAnyValue.Since(91), true)                                                \
    C(TRSDicomCompression, DICOM_Compression, kAnyValue.NotStored(), TRSDicomCompression::rsdcUncompressed)

// PSD, HD Photo, TGA, then the IPTC list and the PNM comments.
#define RS_IOP_PSD_HDP_TGA_FIELDS(F, C, X)                                                                 \
    F(bool, PSD_LoadLayers, kAnyValue.Since(27).Named(), false)                                            \
    F(bool, PSD_ReplaceLayers, kAnyValue.Since(34).Named(), true)                                          \
    F(bool, PSD_HasPremultipliedAlpha, kAnyValue.Since(36).Named(), false)                                 \
    F(bool, PSD_LargeDocumentFormat, kAnyValue.Since(51), false)                                           \
    F(std::string, PSD_SelectLayer, kAnyValue.Since(51).Ansi(), )                                          \
    F(bool, PSD_HasMergedImage, kAnyValue.Since(76).Named(), true)                                         \
    F(double, HDP_ImageQuality, kAnyValue.Since(41).Named().BadText(0.9), 0.9)                             \
    F(bool, HDP_Lossless, kAnyValue.Since(41).Named(), false)                                              \
    F(int32_t, TGA_XPos, kAnyValue.Since(3).Named(), 0)                                                    \
    F(int32_t, TGA_YPos, kAnyValue.Since(3).Named(), 0)                                                    \
    F(bool, TGA_Compressed, kAnyValue.Since(3).Named(), true)                                              \
    F(std::string, TGA_Descriptor, kAnyValue.Since(3).Ansi().Named(), )                                    \
    F(std::string, TGA_Author, kAnyValue.Since(3).Ansi().Named(), )                                        \
    F(TDateTime, TGA_Date, kAnyValue.Since(3).Named().AsDate(), 0.0)                                       \
    F(std::string, TGA_ImageName, kAnyValue.Since(3).Ansi().Named(), )                                     \
    F(TRGB, TGA_Background, kColorValue.Since(3).Named(), )                                                \
    F(double, TGA_AspectRatio, kAnyValue.Since(3).Named().CatchSetter(), 1.0)                              \
    F(double, TGA_Gamma, kAnyValue.Since(3).Named().CatchSetter(), 2.2)                                    \
    F(bool, TGA_GrayLevel, kAnyValue.Since(3).Named(), false)                                              \
    X(IPTC_Info, kAnyValue.Since(4))                                                                       \
    X(PXM_Comments, kAnyValue.Since(5))

// Video frames, PostScript and PDF output, the DCX index. Delays were whole numbers before
// version 45; the PDF texts were 8-bit texts (six of them) before version 101.
#define RS_IOP_VIDEO_PS_PDF_FIELDS(F, C, X)                                                                \
    C(int32_t, AVI_FrameCount, kAnyValue.Since(6).Named(), 0)                                              \
    X(AVI_FrameDelayInteger, kAnyValue.Since(6).Before(45))                                                \
    F(double, AVI_FrameDelayTime, kAnyValue.Since(45).Named(), 0.0)                                        \
    F(int32_t, PS_PaperWidth, kAnyValue.Since(14).Named().BadText(595), 595)                               \
    F(int32_t, PS_PaperHeight, kAnyValue.Since(14).Named().BadText(842), 842)                              \
    F(TIOPSCompression, PS_Compression, kAnyValue.Since(14).Ordinals(4).Named(),                           \
      TIOPSCompression::ioPS_G4FAX)                                                                        \
    F(std::string, PS_Title, kAnyValue.Since(14).Ansi().Named(), "No Title")                               \
    F(int32_t, PDF_PaperWidth, kAnyValue.Since(14).Named().BadText(595), 595)                              \
    F(int32_t, PDF_PaperHeight, kAnyValue.Since(14).Named().BadText(842), 842)                             \
    F(int32_t, PDF_PageMargin, kAnyValue.Since(76).Named(), 0)                                             \
    F(TIOPDFCompression, PDF_Compression, kAnyValue.Since(14).Ordinals(6).Named(),                         \
      TIOPDFCompression::ioPDF_G4FAX)                                                                      \
    X(PDF_Texts8, kAnyValue.Since(15).Before(101))                                                         \
    F(std::string, PDF_Title, kAnyValue.Since(101).Named(), )                                              \
    F(std::string, PDF_Author, kAnyValue.Since(101).Named(), )                                             \
    F(std::string, PDF_Subject, kAnyValue.Since(101).Named(), )                                            \
    F(std::string, PDF_Keywords, kAnyValue.Since(101).Named(), )                                           \
    F(std::string, PDF_Creator, kAnyValue.Since(101).Named(), )                                            \
    F(std::string, PDF_Producer, kAnyValue.Since(101).Named(), )                                           \
    F(std::string, PDF_CreateDate, kAnyValue.Since(101).Named(), )                                         \
    F(std::string, PDF_ModifyDate, kAnyValue.Since(101).Named().Alias("PDF_MODDATE"), )                    \
    F(std::string, PDF_FileVersion, kAnyValue.NotStored().Named(), )                                       \
    F(TIOPDFImageOptions, PDF_ImageOptions, kAnyValue.NotStored(), )                                       \
    C(int32_t, DCX_ImageIndex, kAnyValue.Since(18).Named(), 0)

// The metadata objects stored in their own forms, then camera RAW.
#define RS_IOP_META_RAW_FIELDS(F, C, X)                                                                    \
    X(ImagingAnnot, kAnyValue.Since(13))                                                                   \
    X(DiverezUzuvo, kAnyValue.Since(51))                                                                   \
    X(InputICCProfile, kAnyValue.Since(17))                                                                \
    X(OutputICCProfile, kAnyValue.Since(17))                                                               \
    X(DefaultICCProfile, kAnyValue.Since(33))                                                              \
    F(bool, RAW_HalfSize, kAnyValue.Since(18).Named(), false)                                              \
    F(double, RAW_Gamma, kAnyValue.Since(18).Named(), 2.222)                                               \
    F(double, RAW_GammaToeSlope, kAnyValue.Since(76), 4.5)                                                 \
    F(double, RAW_Bright, kAnyValue.Since(18).Named(), 1.0)                                                \
    F(bool, RAW_AutoBright, kAnyValue.Since(76).Named(), true)                                             \
    F(TRSRAWHighlight, RAW_Highlight, kAnyValue.Since(76).Ordinals(10), TRSRAWHighlight::rsRAWHighlightClip) \
    F(double, RAW_RedScale, kAnyValue.Since(18).Named(), 1.0)                                              \
    F(double, RAW_BlueScale, kAnyValue.Since(18).Named(), 1.0)                                             \
    F(TRSRAWInterpolation, RAW_Interpolation, kAnyValue.Since(76).Ordinals(5),                             \
      TRSRAWInterpolation::rsRAWInterpolationLinear)                                                       \
    F(bool, RAW_QuickInterpolate, kAnyValue.Since(18).Named(), true)                                       \
    F(bool, RAW_UseAutoWB, kAnyValue.Since(18).Named(), false)                                             \
    F(bool, RAW_UseCameraWB, kAnyValue.Since(18).Named(), false)                                           \
    F(bool, RAW_FourColorRGB, kAnyValue.Since(18).Named(), false)                                          \
    F(TRSRAWOutputColorSpace, RAW_OutputColorSpace, kAnyValue.Since(80).Ordinals(6).Named(),               \
      TRSRAWOutputColorSpace::rsrcsSRGB)                                                                   \
    F(bool, RAW_GetEmbeddedJpeg, kAnyValue.Since(80), false)                                               \
    C(TRSRAWWhiteBalance, RAW_UserWhiteBalance, kAnyValue.Since(80), )                                     \
    F(int32_t, RAW_EmbeddedJpegMinWidth, kAnyValue.Since(91), 800)                                         \
    F(int32_t, RAW_EmbeddedJpegMinHeight, kAnyValue.Since(91), 800)                                        \
    F(TRSRAWEmbeddedJpegLoading, RAW_EmbeddedJpegLoading, kAnyValue.Since(91).Ordinals(3),                 \
      TRSRAWEmbeddedJpegLoading::rsrlDefault)                                                              \
    F(std::string, RAW_Camera, kAnyValue.Since(18).Ansi().Named(), )                                       \
    F(bool, RAW_GetExifThumbnail, kAnyValue.Since(18).Named(), false)                                      \
    F(bool, RAW_AutoAdjustColors, kAnyValue.Since(22).Named(), false)                                      \
    F(std::string, RAW_ExtraParams, kAnyValue.Since(35).Ansi().Named(), )

// Media files, raw pixel files, layer files, SVG, the system codec, XMP.
#define RS_IOP_MEDIA_RAWPIXELS_LAYERS_FIELDS(F, C, X)                                                      \
    C(int32_t, MEDIAFILE_FrameCount, kAnyValue.Since(21).Named(), 0)                                       \
    X(MEDIAFILE_FrameDelayInteger, kAnyValue.Since(21).Before(45))                                         \
    F(double, MEDIAFILE_FrameDelayTime, kAnyValue.Since(45).Named(), 0.0)                                  \
    F(TIOBMPRAWChannelOrder, BMPRAW_ChannelOrder, kAnyValue.Since(23).Ordinals(2).Named(),                 \
      TIOBMPRAWChannelOrder::coRGB)                                                                        \
    F(TIOBMPRAWPlanes, BMPRAW_Planes, kAnyValue.Since(23).Ordinals(2).Named(),                             \
      TIOBMPRAWPlanes::plInterleaved)                                                                      \
    F(int32_t, BMPRAW_RowAlign, kAnyValue.Since(23).Named().BadText(8), 8)                                 \
    F(int32_t, BMPRAW_HeaderSize, kAnyValue.Since(23).Named(), 0)                                          \
    F(TIOBMPRAWDataFormat, BMPRAW_DataFormat, kAnyValue.Since(42).Ordinals(3).Named(),                     \
      TIOBMPRAWDataFormat::dfBinary)                                                                       \
    F(int32_t, RSN_Compression, kAnyValue.Since(70).Named().BadText(-1), -1)                               \
    F(std::string, RSN_Description, kAnyValue.Since(70).Named(), )                                         \
    C(int32_t, RSN_LayerCount, kAnyValue.Since(70), 0)                                                     \
    C(int32_t, RSN_Version, kAnyValue.Since(70), 0)                                                        \
    F(bool, RSN_GetThumbnail, kAnyValue.Since(70).Named().TrueAsMinusOne(), false)                         \
    F(bool, RSN_StoreBackground, kAnyValue.Since(81).Named().TrueAsMinusOne(), true)                       \
    F(int32_t, SVG_ImageCompression, kAnyValue.Since(70).Named().BadText(8), 8)                            \
    F(TRSWicCodecInfo, WIC_CodecInfo, kAnyValue.Since(82), )                                               \
    C(std::string, XMP_Info, kAnyValue.NotStored().Named(), )
// clang-format on

// The EXIF and GPS block: every value at its absent value by default (ResetEXIF). The block
// is stored in the metadata block as TIFF tags, not in the record's field order, so its
// fields are kEXIFValue (no part of the field-ordered record). The list takes four macros:
// - F(Type, Name, Options, Default...) and C(...) as above;
// - T(Type, Name, Tag, Options, Default...): a field that keeps the present-tag list
//   EXIF_Tags: writing a value other than Default (a NaN counts as other) puts Tag into
//   the list once, writing Default removes it;
// - A(Type, Name, N, Options, Absent): N values, all Absent by default, reached by index
//   (Name(i), SetName(i, v)): reading outside 0..N-1 gives Absent, writing there is ignored.
// Units: exposure times and shutter speed in seconds (shutter speed, apertures and
// brightness as APEX values), distances in metres, focal lengths in millimetres; texts of
// dates "yyyy:mm:dd hh:mm:ss". GPS references are texts (absent ""), GPS numbers absent 0.
inline constexpr TRSAnyValue kEXIFValue = kAnyValue.NotStored();

// clang-format off
#define RS_IOP_EXIF_FIELDS(F, C, T, A)                                                                     \
    F(bool, EXIF_HasEXIFData, kEXIFValue.Named().Alias("EXIF_HASEXIF"), false)                             \
    F(std::string, EXIF_ImageDescription, kEXIFValue.Named(), )                                            \
    F(std::string, EXIF_Make, kEXIFValue.Named(), )                                                        \
    F(std::string, EXIF_Model, kEXIFValue.Named(), )                                                       \
    F(std::string, EXIF_Software, kEXIFValue.Named(), )                                                    \
    F(std::string, EXIF_Artist, kEXIFValue.Named(), )                                                      \
    F(std::string, EXIF_Copyright, kEXIFValue.Named(), )                                                   \
    F(std::string, EXIF_DateTime, kEXIFValue.Named(), )                                                    \
    F(std::string, EXIF_DateTimeOriginal, kEXIFValue.Named(), )                                            \
    F(std::string, EXIF_DateTimeDigitized, kEXIFValue.Named(), )                                           \
    F(std::string, EXIF_SubsecTime, kEXIFValue.Named(), )                                                  \
    F(std::string, EXIF_SubsecTimeOriginal, kEXIFValue.Named(), )                                          \
    F(std::string, EXIF_SubsecTimeDigitized, kEXIFValue.Named(), )                                         \
    F(std::string, EXIF_ExifVersion, kEXIFValue.Named(), )                                                 \
    F(std::string, EXIF_FlashPixVersion, kEXIFValue.Named(), )                                             \
    F(std::string, EXIF_RelatedSoundFile, kEXIFValue.Named(), )                                            \
    F(std::string, EXIF_UserCommentCode, kEXIFValue.Named(), )                                             \
    F(std::string, EXIF_ImageUniqueID, kEXIFValue.Named(), )                                               \
    F(std::string, EXIF_InteropIndex, kEXIFValue, )                                                        \
    F(std::string, EXIF_InteropVersion, kEXIFValue, )                                                      \
    F(std::string, EXIF_CameraOwnerName, kEXIFValue.Named(), )                                             \
    F(std::string, EXIF_BodySerialNumber, kEXIFValue.Named(), )                                            \
    F(std::string, EXIF_LensMake, kEXIFValue.Named(), )                                                    \
    F(std::string, EXIF_LensModel, kEXIFValue.Named(), )                                                   \
    F(std::string, EXIF_LensSerialNumber, kEXIFValue.Named(), )                                            \
    F(std::string, EXIF_UserComment, kEXIFValue.Named(), )                                                 \
    F(std::string, EXIF_XPTitle, kEXIFValue.Named(), )                                                     \
    F(std::string, EXIF_XPComment, kEXIFValue.Named(), )                                                   \
    F(std::string, EXIF_XPAuthor, kEXIFValue.Named(), )                                                    \
    F(std::string, EXIF_XPKeywords, kEXIFValue.Named(), )                                                  \
    F(std::string, EXIF_XPSubject, kEXIFValue.Named(), )                                                   \
    C(int32_t, EXIF_Orientation, kEXIFValue.Named(), 0)                                                    \
    C(double, EXIF_XResolution, kEXIFValue.Named().CatchSetter(), 0.0)                                     \
    C(double, EXIF_YResolution, kEXIFValue.Named().CatchSetter(), 0.0)                                     \
    F(int32_t, EXIF_ResolutionUnit, kEXIFValue.Named(), 0)                                                 \
    A(double, EXIF_WhitePoint, 2, kEXIFValue.Named(), -1.0)                                                \
    A(double, EXIF_PrimaryChromaticities, 6, kEXIFValue, -1.0)                                             \
    A(double, EXIF_YCbCrCoefficients, 3, kEXIFValue.Named(), -1.0)                                         \
    A(double, EXIF_ReferenceBlackWhite, 6, kEXIFValue, -1.0)                                               \
    F(int32_t, EXIF_YCbCrPositioning, kEXIFValue.Named(), -1)                                              \
    A(int32_t, EXIF_ISOSpeedRatings, 2, kEXIFValue.Named(), 0)                                             \
    A(int32_t, EXIF_SubjectArea, 4, kEXIFValue, -1)                                                        \
    F(int32_t, EXIF_SubjectLocationX, kEXIFValue.Named(), -1)                                              \
    F(int32_t, EXIF_SubjectLocationY, kEXIFValue.Named(), -1)                                              \
    F(int32_t, EXIF_XPRating, kEXIFValue.Named().BadText(-1), -1)                                          \
    F(int32_t, EXIF_ExposureMode, kEXIFValue.Named().BadText(-1), -1)                                      \
    F(int32_t, EXIF_WhiteBalance, kEXIFValue.Named().BadText(-1), -1)                                      \
    F(double, EXIF_DigitalZoomRatio, kEXIFValue.Named().BadText(-1), -1.0)                                 \
    F(int32_t, EXIF_FocalLengthIn35mmFilm, kEXIFValue.Named().BadText(-1), -1)                             \
    F(int32_t, EXIF_SceneCaptureType, kEXIFValue.Named().BadText(-1), -1)                                  \
    F(int32_t, EXIF_GainControl, kEXIFValue.Named().BadText(-1), -1)                                       \
    F(int32_t, EXIF_Contrast, kEXIFValue.Named().BadText(-1), -1)                                          \
    F(int32_t, EXIF_Saturation, kEXIFValue.Named().BadText(-1), -1)                                        \
    F(int32_t, EXIF_Sharpness, kEXIFValue.Named().BadText(-1), -1)                                         \
    F(int32_t, EXIF_SubjectDistanceRange, kEXIFValue.Named().BadText(-1), -1)                              \
    F(double, EXIF_Gamma, kEXIFValue.Named(), -1.0)                                                        \
    C(TRSArrayOfByte, EXIF_ThumbnailJPEG, kEXIFValue, )                                                    \
    T(double, EXIF_ExposureTime, 0x829A, kEXIFValue.Named().CatchSetter(), -1.0)                           \
    T(double, EXIF_FNumber, 0x829D, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)                    \
    T(int32_t, EXIF_ExposureProgram, 0x8822, kEXIFValue.Named().BadText(-1), -1)                           \
    T(double, EXIF_CompressedBitsPerPixel, 0x9102, kEXIFValue.Named().CatchSetter(), 0.0)                  \
    T(double, EXIF_ShutterSpeedValue, 0x9201, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)          \
    T(double, EXIF_ApertureValue, 0x9202, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)              \
    T(double, EXIF_BrightnessValue, 0x9203, kEXIFValue.Named().BadText(-1000).CatchSetter(), -1000.0)      \
    T(double, EXIF_ExposureBiasValue, 0x9204, kEXIFValue.Named().BadText(-1000).CatchSetter(), -1000.0)    \
    T(double, EXIF_MaxApertureValue, 0x9205, kEXIFValue.Named().BadText(-1000).CatchSetter(), -1000.0)     \
    T(double, EXIF_SubjectDistance, 0x9206, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)            \
    T(int32_t, EXIF_MeteringMode, 0x9207, kEXIFValue.Named().BadText(-1), -1)                              \
    T(int32_t, EXIF_LightSource, 0x9208, kEXIFValue.Named().BadText(-1), -1)                               \
    T(int32_t, EXIF_Flash, 0x9209, kEXIFValue.Named().BadText(-1), -1)                                     \
    T(double, EXIF_FocalLength, 0x920A, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)                \
    T(int32_t, EXIF_ColorSpace, 0xA001, kEXIFValue.Named().BadText(-1), -1)                                \
    T(int32_t, EXIF_ExifImageWidth, 0xA002, kEXIFValue.Named(), 0)                                         \
    T(int32_t, EXIF_ExifImageHeight, 0xA003, kEXIFValue.Named(), 0)                                        \
    T(double, EXIF_FocalPlaneXResolution, 0xA20E, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)      \
    T(double, EXIF_FocalPlaneYResolution, 0xA20F, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)      \
    T(int32_t, EXIF_FocalPlaneResolutionUnit, 0xA210, kEXIFValue.Named().BadText(-1), -1)                  \
    T(double, EXIF_ExposureIndex, 0xA215, kEXIFValue.Named().BadText(-1).CatchSetter(), -1.0)              \
    T(int32_t, EXIF_SensingMethod, 0xA217, kEXIFValue.Named().BadText(-1), -1)                             \
    T(int32_t, EXIF_FileSource, 0xA300, kEXIFValue.Named().BadText(-1), -1)                                \
    T(int32_t, EXIF_SceneType, 0xA301, kEXIFValue.Named().BadText(-1), -1)                                 \
    F(std::string, EXIF_GPSVersionID, kEXIFValue.Named(), )                                                \
    F(std::string, EXIF_GPSLatitudeRef, kEXIFValue.Named(), )                                              \
    F(double, EXIF_GPSLatitudeDegrees, kEXIFValue.Named(), 0.0)                                            \
    F(double, EXIF_GPSLatitudeMinutes, kEXIFValue.Named(), 0.0)                                            \
    F(double, EXIF_GPSLatitudeSeconds, kEXIFValue.Named(), 0.0)                                            \
    F(std::string, EXIF_GPSLongitudeRef, kEXIFValue.Named(), )                                             \
    F(double, EXIF_GPSLongitudeDegrees, kEXIFValue.Named(), 0.0)                                           \
    F(double, EXIF_GPSLongitudeMinutes, kEXIFValue.Named(), 0.0)                                           \
    F(double, EXIF_GPSLongitudeSeconds, kEXIFValue.Named(), 0.0)                                           \
    F(std::string, EXIF_GPSAltitudeRef, kEXIFValue.Named(), )                                              \
    F(double, EXIF_GPSAltitude, kEXIFValue.Named(), 0.0)                                                   \
    F(double, EXIF_GPSTimeStampHour, kEXIFValue.Named(), 0.0)                                              \
    F(double, EXIF_GPSTimeStampMinute, kEXIFValue.Named(), 0.0)                                            \
    F(double, EXIF_GPSTimeStampSecond, kEXIFValue.Named(), 0.0)                                            \
    F(std::string, EXIF_GPSSatellites, kEXIFValue.Named(), )                                               \
    F(std::string, EXIF_GPSStatus, kEXIFValue.Named(), )                                                   \
    F(std::string, EXIF_GPSMeasureMode, kEXIFValue.Named(), )                                              \
    F(double, EXIF_GPSDOP, kEXIFValue.Named(), 0.0)                                                        \
    F(std::string, EXIF_GPSSpeedRef, kEXIFValue.Named(), )                                                 \
    F(double, EXIF_GPSSpeed, kEXIFValue.Named(), 0.0)                                                      \
    F(std::string, EXIF_GPSTrackRef, kEXIFValue.Named(), )                                                 \
    F(double, EXIF_GPSTrack, kEXIFValue.Named(), 0.0)                                                      \
    F(std::string, EXIF_GPSImgDirectionRef, kEXIFValue.Named(), )                                          \
    F(double, EXIF_GPSImgDirection, kEXIFValue.Named(), 0.0)                                               \
    F(std::string, EXIF_GPSMapDatum, kEXIFValue.Named(), )                                                 \
    F(std::string, EXIF_GPSDestLatitudeRef, kEXIFValue.Named(), )                                          \
    F(double, EXIF_GPSDestLatitudeDegrees, kEXIFValue.Named(), 0.0)                                        \
    F(double, EXIF_GPSDestLatitudeMinutes, kEXIFValue.Named(), 0.0)                                        \
    F(double, EXIF_GPSDestLatitudeSeconds, kEXIFValue.Named(), 0.0)                                        \
    F(std::string, EXIF_GPSDestLongitudeRef, kEXIFValue.Named(), )                                         \
    F(double, EXIF_GPSDestLongitudeDegrees, kEXIFValue.Named(), 0.0)                                       \
    F(double, EXIF_GPSDestLongitudeMinutes, kEXIFValue.Named(), 0.0)                                       \
    F(double, EXIF_GPSDestLongitudeSeconds, kEXIFValue.Named(), 0.0)                                       \
    F(std::string, EXIF_GPSDestBearingRef, kEXIFValue.Named(), )                                           \
    F(double, EXIF_GPSDestBearing, kEXIFValue.Named(), 0.0)                                                \
    F(std::string, EXIF_GPSDestDistanceRef, kEXIFValue.Named(), )                                          \
    F(double, EXIF_GPSDestDistance, kEXIFValue.Named(), 0.0)                                               \
    F(std::string, EXIF_GPSDateStamp, kEXIFValue.Named(), )
// clang-format on

// Every group in record order.
#define RS_IOP_ALL_FIELDS(F, C, X)                                                                           \
    RS_IOP_GENERAL_FIELDS(F, C, X)                                                                           \
    RS_IOP_TIFF_FIELDS(F, C, X)                                                                              \
    RS_IOP_GIF_FIELDS(F, C, X)                                                                               \
    RS_IOP_JPEG_FIELDS(F, C, X)                                                                              \
    RS_IOP_PCX_BMP_ICO_PNG_FIELDS(F, C, X)                                                                   \
    RS_IOP_DICOM_FIELDS(F, C, X)                                                                             \
    RS_IOP_PSD_HDP_TGA_FIELDS(F, C, X)                                                                       \
    RS_IOP_VIDEO_PS_PDF_FIELDS(F, C, X)                                                                      \
    RS_IOP_META_RAW_FIELDS(F, C, X)                                                                          \
    RS_IOP_MEDIA_RAWPIXELS_LAYERS_FIELDS(F, C, X)
