// TIOParams.SaveToStream / LoadFromStream: the versioned parameter record.
//
// The record is the fields and places of rsioparams_fields.h in list order, each from the
// version that added it (Since) and in the form of that version (Before); a stream of an
// older version leaves the fields it does not hold as they were. Written by hand here: the
// head (magic, version, dictionary, metadata block) and the places whose stored form is
// their own. Version 102
// stores every 8-bit text as UTF-8 (the file name included), so names in any script
// survive; versions up to 101 held them in an 8-bit code page and are read as UTF-8 when
// they are valid UTF-8, else as Windows-1252. Every count and length read is checked
// against the bytes the stream has left before anything is allocated.
#include <cmath>
#include <cstring>
#include <limits>

#include "classes.h"
#include "codepage.h"
#include "rsannot.h"
#include "rsdicomtags.h"
#include "rsdictionary.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmessages.h"
#include "rsmetablock.h"
#include "rsstreamrecords.h"
#include "rsxicc.h"
#include "stringlist.h"

namespace rs {

namespace {

using field_detail::TTraits;

constexpr const char* kMagic = "RSIOPARAMSMAGIC";
constexpr int32_t kWriteVersion = TIOParams::ParamsStreamVersion;
// The first version whose 8-bit texts are UTF-8.
constexpr int32_t kUTF8Version = 102;

[[noreturn]] void ReadFailure() {
    throw EReadError(SReadError());
}

// An 8-bit text of the record: UTF-8 from version 102 on; before, UTF-8 when it is valid
// UTF-8, else Windows-1252.
std::string Text8(std::string Raw, int32_t Version) {
    if (Version >= kUTF8Version)
        return SanitizeUTF8(Raw);
    return IsValidUTF8(Raw) ? Raw : Win1252ToUTF8(Raw);
}

std::string ReadText8(TStream& S, const TRSFieldReadContext& C) {
    std::string v;
    ReadAnsiStringFromStream(S, v);
    return Text8(std::move(v), C.Version);
}

int32_t ReadI32(TStream& S) {
    int32_t v = 0;
    TTraits<int32_t>::Read(S, v);
    return v;
}

void WriteList(TStream& S, const TStrings* L) {
    if (L)
        WriteStringListToStream(S, *L);
    else
        TTraits<int32_t>::Write(S, 0);
}

void ReadList(TStream& S, TStrings* L) {
    TStringList scratch;
    ReadStringListFromStream(S, L ? *L : scratch);
}

} // namespace

// ---- the places stored in forms of their own ----

// Version 0 and 1 held the file type in one byte.
void TIOParams::StoredRead_FileTypeByte(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    uint8_t b = 0;
    TTraits<uint8_t>::Read(S, b);
    P.fV.FileType = b;
}
void TIOParams::StoredWrite_FileTypeByte(const TIOParams&, TStream&) {}

// The palette: a count, then b, g, r per entry (the count checked before allocating).
void TIOParams::StoredRead_ColorMap(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.fV.ColorMap.clear();
    const int32_t n = ReadI32(S);
    if (n <= 0)
        return;
    const int64_t left = StreamBytesLeft(S);
    if (n > MaxColorMapCount || (left >= 0 && left < int64_t{n} * 3))
        ReadFailure();
    const std::string raw = ReadStreamBytes(S, int64_t{n} * 3);
    P.fV.ColorMap.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        P.fV.ColorMap[i] = TRGB{static_cast<uint8_t>(raw[3 * i]), static_cast<uint8_t>(raw[3 * i + 1]),
                                static_cast<uint8_t>(raw[3 * i + 2])};
}
void TIOParams::StoredWrite_ColorMap(const TIOParams& P, TStream& S) {
    TTraits<int32_t>::Write(S, static_cast<int32_t>(P.fV.ColorMap.size()));
    for (const TRGB& c : P.fV.ColorMap)
        TTraits<TRGB>::Write(S, c);
}

void TIOParams::StoredRead_GIF_Comments(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    ReadList(S, P.fGIF_Comments.get());
}
void TIOParams::StoredWrite_GIF_Comments(const TIOParams& P, TStream& S) {
    WriteList(S, P.fGIF_Comments.get());
}

void TIOParams::StoredRead_JPEG_MarkerList(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.fJPEG_MarkerList->LoadFromStream(S);
}
void TIOParams::StoredWrite_JPEG_MarkerList(const TIOParams& P, TStream& S) {
    P.fJPEG_MarkerList->SaveToStream(S);
}

// Version 0: two numbers of the icon part and two of the cursor part, not kept.
void TIOParams::StoredRead_IconVersion0(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    for (int i = 0; i < 4; ++i)
        ReadI32(S);
    P.fV.ICO_ImageIndex = P.fV.CUR_ImageIndex = P.fV.CUR_XHotSpot = P.fV.CUR_YHotSpot = 0;
}
void TIOParams::StoredWrite_IconVersion0(const TIOParams&, TStream&) {}

void TIOParams::StoredRead_PNG_TextKeys(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    ReadList(S, P.fPNG_TextKeys.get());
}
void TIOParams::StoredWrite_PNG_TextKeys(const TIOParams& P, TStream& S) {
    WriteList(S, P.fPNG_TextKeys.get());
}
void TIOParams::StoredRead_PNG_TextValues(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    ReadList(S, P.fPNG_TextValues.get());
}
void TIOParams::StoredWrite_PNG_TextValues(const TIOParams& P, TStream& S) {
    WriteList(S, P.fPNG_TextValues.get());
}

void TIOParams::StoredRead_DICOM_Tags(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.DICOM_Tags()->LoadFromStream(S);
}
void TIOParams::StoredWrite_DICOM_Tags(const TIOParams& P, TStream& S) {
    P.fDICOM_Tags->SaveToStream(S);
}

// The compression as the tag list tells it, set through its setter (which writes the
// transfer-syntax tag); an ordinal beyond the enumeration is ignored.
void TIOParams::StoredRead_DICOM_CompressionOrdinal(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    uint8_t c = 0;
    TTraits<uint8_t>::Read(S, c);
    if (c < TRSDicomCompressionCount)
        P.SetDICOM_Compression(static_cast<TRSDicomCompression>(c));
}
void TIOParams::StoredWrite_DICOM_CompressionOrdinal(const TIOParams& P, TStream& S) {
    TTraits<TRSDicomCompression>::Write(S, P.DICOM_Compression());
}

void TIOParams::StoredRead_IPTC_Info(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.fIPTC_Info->LoadFromStream(S);
}
void TIOParams::StoredWrite_IPTC_Info(const TIOParams& P, TStream& S) {
    P.fIPTC_Info->SaveToStream(S);
}

void TIOParams::StoredRead_PXM_Comments(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    ReadList(S, P.fPXM_Comments.get());
}
void TIOParams::StoredWrite_PXM_Comments(const TIOParams& P, TStream& S) {
    WriteList(S, P.fPXM_Comments.get());
}

// Before version 45 the frame delays were whole milliseconds.
void TIOParams::StoredRead_AVI_FrameDelayInteger(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.fV.AVI_FrameDelayTime = ReadI32(S);
}
void TIOParams::StoredWrite_AVI_FrameDelayInteger(const TIOParams&, TStream&) {}
void TIOParams::StoredRead_MEDIAFILE_FrameDelayInteger(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.fV.MEDIAFILE_FrameDelayTime = ReadI32(S);
}
void TIOParams::StoredWrite_MEDIAFILE_FrameDelayInteger(const TIOParams&, TStream&) {}

// Versions 15 to 100: six PDF texts in the 8-bit form.
void TIOParams::StoredRead_PDF_Texts8(TIOParams& P, TStream& S, const TRSFieldReadContext& C) {
    TValues& v = P.fV;
    for (std::string* t :
         {&v.PDF_Title, &v.PDF_Author, &v.PDF_Subject, &v.PDF_Keywords, &v.PDF_Creator, &v.PDF_Producer})
        *t = ReadText8(S, C);
}
void TIOParams::StoredWrite_PDF_Texts8(const TIOParams&, TStream&) {}

void TIOParams::StoredRead_ImagingAnnot(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.ImagingAnnot()->LoadFromStream(S);
}
void TIOParams::StoredWrite_ImagingAnnot(const TIOParams& P, TStream& S) {
    P.fImagingAnnot->SaveToStream(S);
}
void TIOParams::StoredRead_DiverezUzuvo(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.fDiverezUzuvo->LoadFromStream(S);
}
void TIOParams::StoredWrite_DiverezUzuvo(const TIOParams& P, TStream& S) {
    P.fDiverezUzuvo->SaveToStream(S);
}
void TIOParams::StoredRead_InputICCProfile(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.InputICCProfile()->LoadFromStream(S, false);
}
void TIOParams::StoredWrite_InputICCProfile(const TIOParams& P, TStream& S) {
    P.fInputICCProfile->SaveToStream(S, false);
}
void TIOParams::StoredRead_OutputICCProfile(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.OutputICCProfile()->LoadFromStream(S, false);
}
void TIOParams::StoredWrite_OutputICCProfile(const TIOParams& P, TStream& S) {
    P.fOutputICCProfile->SaveToStream(S, false);
}
void TIOParams::StoredRead_DefaultICCProfile(TIOParams& P, TStream& S, const TRSFieldReadContext&) {
    P.DefaultICCProfile()->LoadFromStream(S, false);
}
void TIOParams::StoredWrite_DefaultICCProfile(const TIOParams& P, TStream& S) {
    P.fDefaultICCProfile->SaveToStream(S, false);
}

// ---- the table ----

#define RS_IOP_INFO(Type, Name, Options, ...)                                                                \
    field_detail::MakeInfo<TIOParams, Type>(                                                                 \
        #Name, Options, [](const TIOParams& o) -> const Type& { return o.fV.Name; },                         \
        [](TIOParams& o, const Type& v) { o.fV.Name = v; }, [] { return Type{__VA_ARGS__}; },                \
        [] { return Options; }),
#define RS_IOP_PLACE_INFO(Name, Options)                                                                     \
    PlaceInfo<TIOParams>(#Name, (Options).Opt, &TIOParams::StoredWrite_##Name, &TIOParams::StoredRead_##Name),

// The EXIF block's fields (not stored in field order: the metadata block holds them).
#define RS_IOP_EXIF_INFO(Type, Name, Options, ...)                                                           \
    field_detail::MakeInfo<TIOParams, Type>(                                                                 \
        #Name, Options, [](const TIOParams& o) -> const Type& { return o.fE.Name; },                         \
        [](TIOParams& o, const Type& v) { o.fE.Name = v; }, [] { return Type{__VA_ARGS__}; },                \
        [] { return Options; }),
#define RS_IOP_EXIF_TAGGED_INFO(Type, Name, Tag, Options, ...)                                               \
    RS_IOP_EXIF_INFO(Type, Name, Options, __VA_ARGS__)
#define RS_IOP_EXIF_ARRAY_INFO(Type, Name, N, Options, Absent)                                               \
    RS_IOP_EXIF_INFO(RS_IOP_ARRAY_TYPE(Type, N), Name, Options, FilledArray<Type, N>(Absent))
#define RS_IOP_ARRAY_TYPE(Type, N) std::array<Type, N>

std::span<const TRSFieldInfo<TIOParams>> TIOParams::Fields() {
    // Built at the first call (MakeInfo), not relocated at every start.
    static const TRSFieldInfo<TIOParams> kFields[] = {
        RS_IOP_ALL_FIELDS(RS_IOP_INFO, RS_IOP_INFO, RS_IOP_PLACE_INFO) RS_IOP_EXIF_FIELDS(
            RS_IOP_EXIF_INFO, RS_IOP_EXIF_INFO, RS_IOP_EXIF_TAGGED_INFO, RS_IOP_EXIF_ARRAY_INFO)};
    return kFields;
}

#undef RS_IOP_INFO
#undef RS_IOP_PLACE_INFO
#undef RS_IOP_EXIF_INFO
#undef RS_IOP_EXIF_TAGGED_INFO
#undef RS_IOP_EXIF_ARRAY_INFO
#undef RS_IOP_ARRAY_TYPE

// ---- the record ----

void TIOParams::SaveToStream(TStream& Stream) {
    WriteAnsiStringToStream(Stream, kMagic);
    TTraits<int32_t>::Write(Stream, kWriteVersion);
    WriteWideStringToStream(Stream, Dict()->Dump(TRSDictionaryParserLang::rsplJSON));
    {
        TMemoryStream block;
        bool aborting = false;
        WriteTIFFMetadataBlock(block, *this, aborting);
        if (aborting)
            block.SetSize(0); // the record stays readable; the metadata are lost, not the rest
        TTraits<int32_t>::Write(Stream, static_cast<int32_t>(block.Size()));
        if (block.Size() > 0)
            Stream.WriteBuffer(block.Memory(), block.Size());
    }
    // The objects the record always holds are created when missing (they stay).
    DICOM_Tags();
    ImagingAnnot();
    InputICCProfile();
    OutputICCProfile();
    DefaultICCProfile();
    WriteFieldsVersioned(Stream, *this, Fields(), kWriteVersion);
}

void TIOParams::LoadFromStream(TStream& Stream, bool CheckMagicString) {
    if (CheckMagicString) {
        std::string magic;
        // A wrong length is refused before its bytes are read (an image file's first bytes
        // make an arbitrary count).
        const int64_t at = Stream.Position();
        uint8_t lb[4];
        if (Stream.Read(lb, 4) != 4 || (lb[0] | lb[1] << 8 | lb[2] << 16 | lb[3] << 24) != 15)
            throw ERSException(SInvalidIOParamsStream());
        Stream.Seek(at, TSeekOrigin::soBeginning);
        ReadAnsiStringFromStream(Stream, magic);
        if (magic != kMagic)
            throw ERSException(SInvalidIOParamsStream());
    }
    const int32_t V = ReadI32(Stream);
    if (V < 0 || V > kWriteVersion)
        ReadFailure();
    fV.XMPMergePending = false;
    Dict()->Clear();
    if (V >= 51) {
        std::string json;
        ReadWideStringFromStream(Stream, json);
        Dict()->Parse(json);
    }
    if (V >= 43) {
        const int32_t n = ReadI32(Stream);
        if (n > 0) {
            const std::string raw = ReadStreamBytes(Stream, n); // bounded by the bytes left
            TMemoryStream block;
            block.WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
            block.SetPosition(0);
            ReadTIFFMetadataBlock(block, *this);
        }
    }
    ReadFieldsVersioned(Stream, *this, Fields(), TRSFieldReadContext{V, &Text8});
}

} // namespace rs
