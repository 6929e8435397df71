#pragma once
// A dictionary of typed values (strings, integers, doubles, booleans, nested dictionaries
// and lists of values) keyed by strings, with recursive lookup, typed getters that convert
// between kinds, deep copies, and three text forms: JSON, XML and an indented listing.
// TRSDictionaryParser reads the JSON and XML forms back.
//
// Text forms:
// - JSON is written compact, entries in enumeration order. Strings are fully escaped
//   (quote, backslash, control characters); non-finite doubles are written as the strings
//   "NAN", "INF", "-INF"; objects of other classes as null. The reader also accepts older
//   texts that escaped nothing but the double quote: a backslash that starts no JSON escape
//   stays as written. Tabs count as white space.
// - XML is a sequence of elements <key>value</key> without declaration or root element (it
//   is the content of an element). Characters that an element name cannot hold are written
//   as _xHHHH_ (code point in hex), "_x" itself as _x005F_x, the empty key as _x_; values
//   escape &, <, > and tab/CR/LF (and spaces at their ends, which the reader would trim) as
//   character references. Control characters XML 1.0 cannot carry become U+FFFD. The reader
//   decodes those forms, the predefined entities and numeric references; it skips comments,
//   processing instructions are kept as entries (as before), DOCTYPE is skipped, and CDATA
//   becomes text.
// - Entries whose key contains "password" (in any case) are never written by Dump, at any
//   depth, so secrets kept in a dictionary do not end up in files.
// - Malformed text aborts the parser (what was read stays); nesting deeper than
//   TRSDictionaryParser::MaxDepth aborts too, and nothing deeper enters the result. A key
//   read twice wraps its value in a list, one level more: a text right at the limit with
//   such repeats gives a dictionary whose JSON form is deeper than the reader accepts.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lists.h"
#include "rsdefs.h"
#include "rslists.h"
#include "sysutils.h"

namespace rs {

class TRSDictionaryValueWideString : public TObject {
  public:
    explicit TRSDictionaryValueWideString(std::string v = {}) : value(std::move(v)) {}
    std::string value;
};

class TRSDictionaryValueInteger : public TObject {
  public:
    explicit TRSDictionaryValueInteger(int32_t v = 0) : value(v) {}
    int32_t value;
};

class TRSDictionaryValueDouble : public TObject {
  public:
    explicit TRSDictionaryValueDouble(double v = 0.0) : value(v) {}
    double value;
};

class TRSDictionaryValueBoolean : public TObject {
  public:
    explicit TRSDictionaryValueBoolean(bool v = false) : value(v) {}
    bool value;
};

// An ordered list of values; the list owns them.
using TRSDictionaryList = TObjectList<TObject>;

// Bucket index of a key (UTF-8) among Buckets buckets.
using TRSStrHashFunction = uint32_t (*)(std::string_view Key, uint32_t Buckets);

// The default hash over the key's UTF-16 code units: h := (h shl 4) + c, folding the top
// nibble back in; the result is h mod Buckets.
uint32_t RSDefaultStrHash(std::string_view Key, uint32_t Buckets);

// One entry of a bucket chain. Destroying an entry frees its value.
struct TRSDictionaryBucket {
    std::string key; // spelling given at first insertion
    std::unique_ptr<TObject> value;
    std::unique_ptr<TRSDictionaryBucket> next;
};

// Iteration state owned by the caller: GetNext moves item along.
struct TRSStrStrEnumerator {
    uint32_t bucket = 0;
    TRSDictionaryBucket* item = nullptr;
};

enum class TRSDictionaryParserLang : uint8_t { rsplJSON = 0, rsplXML = 1, rsplStructure = 2 };

class TRSDictionary : public TObject {
  public:
    // Every dictionary the components create uses 103 buckets and is case-insensitive
    // (ASCII letters only). A bucket count that is not prime becomes the next prime above it
    // when the first entry is inserted.
    explicit TRSDictionary(uint32_t Buckets = 103, bool CaseSensitive = false);
    TRSDictionary(uint32_t Buckets, TRSStrHashFunction HashFunction, bool CaseSensitive);
    TRSDictionary(const TRSDictionary&) = delete;
    TRSDictionary& operator=(const TRSDictionary&) = delete;
    ~TRSDictionary() override;

    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    bool CaseSensitive() const { return m_caseSensitive; }
    uint32_t BucketCount() const { return m_bucketCount; }
    TRSStrHashFunction HashFunction() const { return m_hashFunction; }

    // Frees every entry and its value.
    void Clear();

    // Stores Value under Key, taking ownership. An existing key keeps its entry and first
    // spelling; its old value is freed. Scalars are wrapped in their value classes.
    void Insert(std::string_view Key, std::unique_ptr<TObject> Value);
    void Insert(std::string_view Key, std::string Value);
    void Insert(std::string_view Key, const char* Value) { Insert(Key, std::string(Value)); }
    void Insert(std::string_view Key, int32_t Value);
    void Insert(std::string_view Key, double Value);
    void Insert(std::string_view Key, bool Value);

    // The value of Key (not owned). When the key is not here and Recursive is set, nested
    // dictionaries (also those inside lists) are searched depth first in enumeration order.
    // Missing: null when Silent, else ERSException "Key "<key>" not found".
    TObject* Get(std::string_view Key, bool Silent = false, bool Recursive = false) const;
    bool HasKey(std::string_view Key, bool Recursive = false) const;

    // Typed getters; a missing key raises "Key "<key>" not found". A nested dictionary
    // answers with its "#text" entry (searched recursively), as XML elements parse.
    // Integer: decimal; Double: dot-decimal; other kinds raise EInvalidCast.
    std::string GetString(std::string_view Key, bool Recursive = false) const;
    // Double: truncated; String: strict conversion (EConvertError); Boolean and others
    // raise ERSException "Not integer value".
    int32_t GetInteger(std::string_view Key, bool Recursive = false) const;
    // String: "." or "," decimal text, 0 when it is not a number; Boolean raises EInvalidCast.
    double GetDouble(std::string_view Key, bool Recursive = false) const;
    // Integer and Double: not zero; String: exactly "true".
    bool GetBoolean(std::string_view Key, bool Recursive = false) const;
    TRSDictionary* GetDictionary(std::string_view Key, bool Recursive = false) const;
    TRSDictionaryList* GetList(std::string_view Key, bool Recursive = false) const;

    // Unlinks and frees the entry of Key; false when absent.
    bool Erase(std::string_view Key);
    // Unlinks the entry of Key and hands its value to the caller; null when absent.
    std::unique_ptr<TObject> Extract(std::string_view Key);

    // Moves to the next entry (bucket ascending, then chain order); at the end returns false
    // and resets the enumerator so that it can be used again.
    bool GetNext(TRSStrStrEnumerator& Current) const;

    // Clears, then (when Source has entries) copies Source's case rule and a deep clone of
    // every entry. Bucket count and hash function stay. Values of other classes raise
    // ERSException "Cannot clone object "<class>"".
    void Assign(const TRSDictionary& Source);

    std::string Dump(TRSDictionaryParserLang DumpType) const;
    // Parses JSON or XML text into this dictionary; false when the parser aborted.
    bool Parse(std::string_view Text);

  private:
    friend class TRSDictionaryParser;
    void InitBuckets();
    std::string FoldKey(std::string_view Key) const;
    uint32_t BucketOfFolded(std::string_view Folded) const;
    void BuildIndex();
    bool SameKey(std::string_view A, std::string_view B) const;
    TRSDictionaryBucket* Find(std::string_view Key) const;
    TRSDictionaryBucket* FindRecursive(std::string_view Key) const;
    // Appends or replaces; returns the entry.
    TRSDictionaryBucket* Put(std::string_view Key, std::unique_ptr<TObject> Value);
    // Adds Value under Key; a second value turns the entry into a list.
    void AddMerged(std::string_view Key, std::unique_ptr<TObject> Value);
    TObject* Require(std::string_view Key, bool Recursive) const;

    // The bucket array is made by the first insertion; reading never allocates, so const
    // methods may run from several threads at once.
    bool m_initDone = false;
    uint32_t m_bucketCount;
    std::unique_ptr<std::unique_ptr<TRSDictionaryBucket>[]> m_buckets;
    // Large dictionaries only: folded key -> entry, and the last entry of each chain.
    std::unique_ptr<std::unordered_map<std::string, TRSDictionaryBucket*>> m_index;
    std::unique_ptr<TRSDictionaryBucket*[]> m_tails;
    TRSStrHashFunction m_hashFunction;
    bool m_caseSensitive;
    int32_t m_count = 0;
};

// Reads the JSON or XML form of a dictionary. One parser per text.
class TRSDictionaryParser : public TObject {
  public:
    // Deepest nesting of dictionaries and lists accepted (an XML element with content
    // takes two levels: its attributes and its content).
    static constexpr int32_t MaxDepth = 256;

    // The language is JSON when the first significant character is "{", XML when it is
    // "<"; otherwise the parser is aborted at once.
    explicit TRSDictionaryParser(std::string Text);

    // Parses into MergeWith (a key already there turns into a list) and returns it.
    TRSDictionary& Parse(TRSDictionary& MergeWith);
    // Parses into a new dictionary (103 buckets, case-insensitive).
    std::unique_ptr<TRSDictionary> Parse();

    bool Aborted() const { return m_abort; }
    TRSDictionaryParserLang Lang() const { return m_lang; }

  private:
    bool AtEnd() const { return m_textPos >= m_text.size(); }
    char NextChar();
    char PeekChar();
    void SkipSpace();
    std::string ReadToken();
    std::string ReadQuoted();
    void Abort() { m_abort = true; }

    void ParseJSONObject(TRSDictionary& Target, int32_t Depth);
    std::unique_ptr<TObject> ParseJSONValue(int32_t Depth);
    std::unique_ptr<TRSDictionaryList> ParseJSONList(int32_t Depth);

    void ParseXMLLevel(TRSDictionary& Target, int32_t Depth);
    std::unique_ptr<TRSDictionary> ParseXMLAttributes();
    bool SkipXMLMarkup(std::string& Text);

    std::string m_text;
    size_t m_textPos = 0;
    bool m_abort = false;
    TRSDictionaryParserLang m_lang = TRSDictionaryParserLang::rsplJSON;
};

// Multiplicative hash of the UTF-16 code units of Text (given as UTF-16 or as UTF-8): only
// the first two units of every group of four enter the main loop. The image cache uses seed $9747B28C.
uint32_t MurmurHashWide(std::u16string_view Text, uint32_t Seed);
uint32_t MurmurHashWide(std::string_view Text, uint32_t Seed);

// True for keys that must never be written out: those containing "password" in any case.
bool IsSecretDictionaryKey(std::string_view Key);

} // namespace rs
