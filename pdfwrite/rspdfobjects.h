#pragma once
// The PDF object model of the document writer: one value type for every object kind
// (reference, boolean, integer, real, string, name, array, dictionary, stream) and its
// serialisation.
//
// Containers own their items. Indirect objects are owned by the document (TRSPDFBuilder)
// and referred to by number, so no object is ever held in two places. Positions are 64-bit:
// documents past 2 GiB keep exact cross-reference offsets.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes.h"

namespace rs {

class TRSTemporaryFileStream;

enum class TRSPDFObjectKind : uint8_t {
    Ref,
    Boolean,
    Integer,
    Real,
    String,
    Name,
    Array,
    Dictionary,
    Stream
};

class TRSPDFObject;
using TRSPDFObjectPtr = std::unique_ptr<TRSPDFObject>;

class TRSPDFObject {
  public:
    explicit TRSPDFObject(TRSPDFObjectKind Kind);
    ~TRSPDFObject();
    TRSPDFObject(const TRSPDFObject&) = delete;
    TRSPDFObject& operator=(const TRSPDFObject&) = delete;

    // Makers of each kind. A stream starts with the dictionary entry Length = 0.
    static TRSPDFObjectPtr Ref(int32_t ObjNumber, int32_t GenNumber = 0);
    static TRSPDFObjectPtr Boolean(bool Value);
    static TRSPDFObjectPtr Integer(int64_t Value);
    static TRSPDFObjectPtr Real(double Value);
    // Bytes as they are (8-bit text, or UTF-16BE with its byte-order mark).
    static TRSPDFObjectPtr String(std::string Value);
    static TRSPDFObjectPtr Name(std::string Value);
    static TRSPDFObjectPtr Array();
    static TRSPDFObjectPtr Dictionary();
    static TRSPDFObjectPtr Stream();

    TRSPDFObjectKind Kind() const { return fKind; }

    // Object number when registered as an indirect object, else 0.
    int32_t Index = 0;
    // The stream position the last Write started at; for an indirect object the document
    // writer sets it to the offset of the object's header line.
    int64_t Position = 0;

    // Values: references (object and generation number), booleans (0 or 1), integers.
    int64_t IntValue = 0;
    int32_t GenerationNumber = 0;
    double RealValue = 0.0;
    std::string Text; // string and name bytes

    // Arrays.
    void Add(TRSPDFObjectPtr Item);
    const std::vector<TRSPDFObjectPtr>& Items() const { return fItems; }

    // Dictionaries and the dictionaries of streams: entries in insertion order. Keys are
    // written as they are.
    void Add(const std::string& Key, TRSPDFObjectPtr Value);
    void Insert(size_t At, const std::string& Key, TRSPDFObjectPtr Value);
    // Replaces the value of Key, or adds the entry.
    void Set(const std::string& Key, TRSPDFObjectPtr Value);
    // The value of Key, or nullptr.
    TRSPDFObject* Find(const std::string& Key) const;
    size_t Count() const { return fEntries.size(); }

    // Streams: data in memory until FlushToCache moves it to a private temporary file.
    void AddContent(const void* Data, size_t Length);
    void AddContent(const std::string& Data) { AddContent(Data.data(), Data.size()); }
    // Raises ERSException "Stream data already cached" when called twice.
    void FlushToCache();
    int64_t DataLength() const;
    bool Cached() const { return fCache != nullptr; }

    // Writes the object at the stream's position (recorded in Position).
    void Write(TStream& S);

  private:
    TRSPDFObjectKind fKind;
    std::vector<TRSPDFObjectPtr> fItems;
    std::vector<std::pair<std::string, TRSPDFObjectPtr>> fEntries;
    std::string fData;
    std::unique_ptr<TRSTemporaryFileStream> fCache;
    int64_t fCacheLength = 0;
};

// The text of a real: a whole value as an integer ("3"), any other with two decimals and
// "." ("0.50", "-2.25"), whatever the locale.
std::string PDFRealText(double Value);
// "(" + the escaped bytes + ")": backspace, tab, line feed, form feed and carriage return
// as \b \t \n \f \r; "(", ")" and "\" behind a backslash; other bytes unchanged, or with
// SevenBit every other byte outside printable ASCII as a three-digit octal escape (\351).
// PostScript reads the same string syntax: SevenBit gives the string token of a 7-bit
// PostScript file, which no byte of Value can end or break into lines.
std::string PDFEscapeString(const std::string& Value, bool SevenBit = false);
// "/" + the name with every byte outside "!".."~" (and "#") as "#" and two hex digits.
std::string PDFNameText(const std::string& Value);
// A UTF-8 text as a document-information string: PDFDocEncoding (Latin-1) when every
// character has a byte there, else UTF-16BE after the byte-order mark FE FF.
std::string PDFTextString(const std::string& Utf8);

} // namespace rs
