#pragma once
// Metadata queries over a parsed EXIF/TIFF directory tree, and the parameters filled from
// them by the imaging layer's value rules.
//
// A query names a directory and a tag: "/ifd/{ushort=N}" the main directory,
// "/ifd/exif/{ushort=N}" the EXIF directory, "/ifd/gps/{ushort=N}" the GPS directory and
// "/ifd/exif/interop/{ushort=N}" the interoperability directory, "/thumb/{ushort=N}" the
// thumbnail's directory (the second of the chain) and "/thumb" alone the thumbnail's JPEG stream
// (JPEGInterchangeFormat and its length) as a blob; a reader made over a JPEG's APP1 block
// answers them only behind "/app1". Anything else answers an empty value.
//
// Values by the entry's type: BYTE, SHORT, LONG (and IFD) unsigned, SBYTE, SSHORT, SLONG
// signed integers; RATIONAL and SRATIONAL 64-bit values holding the numerator in the low and
// the denominator in the high 32 bits; FLOAT and DOUBLE reals; ASCII 8-bit text (UTF-8 as it
// is, other bytes as Windows-1252); UNDEFINED a blob. A count of one is a single value, more
// a vector. Two tags come as wide text: the XP texts of the main directory (40091..40095,
// UTF-16LE bytes) and the EXIF user comment (37510) marked "UNICODE" (in the file's byte
// order); a comment marked "ASCII" is 8-bit text, any other a blob.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rsdefs.h"

namespace rs {

class TIOParams;
class TRSTagsHandler;
class TRSTIFFIFDReader;
class TStream;

enum class TRSMetaType : uint8_t {
    mtEmpty,
    mtI1,
    mtUI1,
    mtI2,
    mtUI2,
    mtI4,
    mtUI4,
    mtI8,
    mtUI8,
    mtR4,
    mtR8,
    mtText,
    mtWideText,
    mtBlob,
};

struct TRSMetaValue {
    TRSMetaType Type = TRSMetaType::mtEmpty;
    bool IsVector = false;
    // Integer and rational elements (rationals: numerator | denominator << 32, as stored).
    std::vector<int64_t> Items;
    // Real elements.
    std::vector<double> Reals;
    // Text (both text types), UTF-8.
    std::string Text;
    // Blob bytes.
    std::vector<uint8_t> Bytes;

    bool Empty() const { return Type == TRSMetaType::mtEmpty; }
};

class TRSMetadataQueryReader {
  public:
    TRSMetadataQueryReader();
    ~TRSMetadataQueryReader();
    TRSMetadataQueryReader(const TRSMetadataQueryReader&) = delete;
    TRSMetadataQueryReader& operator=(const TRSMetadataQueryReader&) = delete;

    // Parses the directories of a TIFF structure in memory ("II*\0", "MM\0*", or the JPEG XR
    // header "II\xBC\x01"; an EXIF block may start with "Exif\0\0"). The bytes must stay
    // alive while the reader is used. App1: the queries are answered behind "/app1". False
    // (and every query empty) when there is no such structure.
    bool Open(const uint8_t* Data, size_t Size, bool App1);
    bool IsOpen() const;
    // The structure has a GPS directory with entries.
    bool HasGPS() const;

    TRSMetaValue Query(const std::string& Path) const;
    // The EXIF directory's maker note into Handler, as the global maker-note handling says
    // (parsed with the structure's byte order, its offsets counted from the TIFF header; raw
    // only; or not at all). Handler is cleared first and stays empty without a note.
    void ReadMakerNote(TRSTagsHandler& Handler) const;
    // The prefix the queries of this reader carry ("/app1" or "").
    const char* Prefix() const { return fApp1 ? "/app1" : ""; }

  private:
    struct TTree;
    std::unique_ptr<TTree> fTree;
    bool fApp1 = false;
};

// ---- value rules --------------------------------------------------------------------------
// Integer: signed and unsigned 8, 16 and 32-bit values, byte Index of a blob, element Index
// of a vector; Default otherwise.
int64_t MetaInteger(const TRSMetaValue& V, int64_t Default, size_t Index = 0);
// Rational: a 64-bit value or an element of a vector of them, numerator / denominator when
// the denominator is not 0, else Default. Unsigned values read the numerator unsigned and
// leave Default for a single numerator of 0xFFFFFF00 or more; signed values read numerator
// and denominator signed.
double MetaRational(const TRSMetaValue& V, double Default, size_t Index = 0);
// Text: 8-bit or wide text cut at the first NUL; "" otherwise.
std::string MetaText(const TRSMetaValue& V);
// XP text: wide text, or a byte vector whose non-zero bytes are taken as characters.
std::string MetaXPText(const TRSMetaValue& V);
// Bytes: a blob's, or a byte vector's elements (XMP packets, ICC profiles).
std::vector<uint8_t> MetaBytes(const TRSMetaValue& V);
// Version: text, or the bytes of a blob.
std::string MetaVersion(const TRSMetaValue& V);

// Fills the TIFF, EXIF, GPS and interoperability fields and the resolution of Params from
// the reader's queries ("/app1" first for FileType 3): the main directory's fields, the EXIF
// fields, the GPS fields whenever there is a GPS directory (a position of 0, 0, 0 is a
// position), then the resolution (DpiX, DpiY rounded, per centimetre scaled by 2.54, 0
// replaced by the default) and the position. EXIF_HasEXIFData is set by any integer that
// differs from its default and any non-empty text other than Make, Model, Software and
// DateTime. Then the maker note (ReadMakerNote) and the thumbnail ("/thumb": its JPEG bytes kept,
// its pixels when a JPEG decoder is installed, turned upright by the orientation read; none
// clears it). Nothing without an open reader.
void ReadMetadataQueries(const TRSMetadataQueryReader& Reader, TIOParams& Params, int32_t FileType);

} // namespace rs
