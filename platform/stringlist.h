#pragma once
// The class library's string lists: the abstract TStrings and the concrete TStringList.
//
// Strings are UTF-8. Comparisons are by bytes; "case-insensitive" folds ASCII letters
// only. Objects attached to strings are references the list does not own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "sysutils.h"

namespace rs {

// String-list errors: "List index out of bounds (<n>)", "String list does not allow
// duplicates", "Operation not allowed on sorted list".
class EStringListError : public EListError {
    using EListError::EListError;
};

class TStrings : public TObject {
  public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    virtual int32_t Count() const = 0;
    std::string Strings(int32_t Index) const { return Get(Index); }
    void SetStrings(int32_t Index, const std::string& S) { Put(Index, S); }
    std::string operator[](int32_t Index) const { return Get(Index); }
    TObject* Objects(int32_t Index) const { return GetObject(Index); }
    void SetObjects(int32_t Index, TObject* AObject) { PutObject(Index, AObject); }

    // Adds at the end (a sorted list puts it in order); returns its index.
    virtual int32_t Add(const std::string& S);
    virtual int32_t AddObject(const std::string& S, TObject* AObject);
    void Append(const std::string& S) { Add(S); }
    void AddStrings(const TStrings& Strings);
    void AddStrings(const std::vector<std::string>& Strings);
    virtual void Insert(int32_t Index, const std::string& S) = 0;
    virtual void InsertObject(int32_t Index, const std::string& S, TObject* AObject);
    virtual void Delete(int32_t Index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int32_t Index1, int32_t Index2);
    void Move(int32_t CurIndex, int32_t NewIndex);

    // Index of the first string equal to S under CompareStrings; -1 when absent.
    virtual int32_t IndexOf(const std::string& S) const;
    // Index of the first "Name=..." line with that name; -1 when absent.
    int32_t IndexOfName(const std::string& Name) const;
    int32_t IndexOfObject(const TObject* AObject) const;

    // Replaces the content by the strings and objects of Source.
    virtual void Assign(const TStrings& Source);
    // Same strings in the same order (objects are not compared).
    bool Equals(const TStrings& Other) const;
    std::vector<std::string> ToStringVector() const;

    // Change notifications are held back between BeginUpdate and the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return fUpdateCount; }

    // Every string followed by LineBreak (the last one too).
    std::string Text() const;
    // Splits at CR LF, LF or CR; a final line break does not make an empty last line.
    virtual void SetText(const std::string& Value);
    const std::string& LineBreak() const { return fLineBreak; }
    void SetLineBreak(const std::string& Value) { fLineBreak = Value; }

    // Strings joined by Delimiter; a string is quoted with QuoteChar (inner quotes doubled)
    // when it is empty or holds the delimiter, the quote or (unless StrictDelimiter) a
    // character up to space. Setting parses that form back; without StrictDelimiter,
    // unquoted spaces also separate.
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& Value);
    // DelimitedText with ',' and '"' and StrictDelimiter off, whatever the settings.
    std::string CommaText() const;
    void SetCommaText(const std::string& Value);
    char Delimiter() const { return fDelimiter; }
    void SetDelimiter(char Value) { fDelimiter = Value; }
    char QuoteChar() const { return fQuoteChar; }
    void SetQuoteChar(char Value) { fQuoteChar = Value; }
    bool StrictDelimiter() const { return fStrictDelimiter; }
    void SetStrictDelimiter(bool Value) { fStrictDelimiter = Value; }

    // Name=Value lines. Names(i) is "" for a line without separator.
    std::string Names(int32_t Index) const;
    std::string Values(const std::string& Name) const;
    // Sets the value of Name, adding the line when absent; an empty value deletes the line.
    void SetValues(const std::string& Name, const std::string& Value);
    std::string ValueFromIndex(int32_t Index) const;
    void SetValueFromIndex(int32_t Index, const std::string& Value);
    char NameValueSeparator() const { return fNameValueSeparator; }
    void SetNameValueSeparator(char Value) { fNameValueSeparator = Value; }

    // Text files are UTF-8; a UTF-8 byte-order mark is skipped, and a UTF-16 one (either
    // order) makes the file be read as UTF-16. Saving writes UTF-8, with a byte-order mark
    // only when WriteBOM is set.
    void LoadFromFile(const std::string& FileName);
    void LoadFromStream(TStream& Stream);
    void SaveToFile(const std::string& FileName) const;
    void SaveToStream(TStream& Stream) const;
    bool WriteBOM() const { return fWriteBOM; }
    void SetWriteBOM(bool Value) { fWriteBOM = Value; }

    bool CaseSensitive() const { return fCaseSensitive; }
    virtual void SetCaseSensitive(bool Value) { fCaseSensitive = Value; }
    // <0, 0 or >0; bytewise, with ASCII letters folded unless CaseSensitive.
    virtual int32_t CompareStrings(const std::string& S1, const std::string& S2) const;

  protected:
    virtual std::string Get(int32_t Index) const = 0;
    // Default: replaces the string keeping its object.
    virtual void Put(int32_t Index, const std::string& S);
    virtual TObject* GetObject(int32_t Index) const;
    virtual void PutObject(int32_t Index, TObject* AObject);
    // Called with true when the first BeginUpdate starts and false when the last EndUpdate ends.
    virtual void SetUpdateState(bool Updating);
    [[noreturn]] void Error(const std::string& Msg, int32_t Data) const;

  private:
    int32_t fUpdateCount = 0;
    std::string fLineBreak = "\n";
    char fDelimiter = ',';
    char fQuoteChar = '"';
    bool fStrictDelimiter = false;
    char fNameValueSeparator = '=';
    bool fWriteBOM = false;
    bool fCaseSensitive = false;
};

enum class TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TStringList : public TStrings {
  public:
    using TStringListSortCompare =
        std::function<int32_t(const TStringList& List, int32_t Index1, int32_t Index2)>;

    TStringList() = default;

    int32_t Count() const override { return static_cast<int32_t>(fList.size()); }
    int32_t Add(const std::string& S) override;
    int32_t AddObject(const std::string& S, TObject* AObject) override;
    // Raises "Operation not allowed on sorted list" on a sorted list.
    void Insert(int32_t Index, const std::string& S) override;
    void InsertObject(int32_t Index, const std::string& S, TObject* AObject) override;
    void Delete(int32_t Index) override;
    void Clear() override;
    void Exchange(int32_t Index1, int32_t Index2) override;
    int32_t IndexOf(const std::string& S) const override;

    // Binary search of a sorted list: true and the index of the first equal string, or
    // false and the index where S would go.
    virtual bool Find(const std::string& S, int32_t& Index) const;
    // Sorts by CompareStrings; equal strings keep their order.
    virtual void Sort();
    // Sorts by a comparison of two positions of the list as it is before the sort.
    virtual void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return fSorted; }
    void SetSorted(bool Value);
    // How a sorted list treats adding a string it already holds.
    TDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TDuplicates Value) { fDuplicates = Value; }
    void SetCaseSensitive(bool Value) override;

    // Raised before and after each change (not inside BeginUpdate/EndUpdate).
    std::function<void(TObject* Sender)> OnChanging;
    std::function<void(TObject* Sender)> OnChange;

  protected:
    std::string Get(int32_t Index) const override;
    void Put(int32_t Index, const std::string& S) override;
    TObject* GetObject(int32_t Index) const override;
    void PutObject(int32_t Index, TObject* AObject) override;
    void SetUpdateState(bool Updating) override;
    virtual void Changing();
    virtual void Changed();

  private:
    struct Item {
        std::string S;
        TObject* Obj = nullptr;
    };
    void CheckIndex(int32_t Index) const;
    void InsertItem(int32_t Index, const std::string& S, TObject* AObject);
    std::vector<Item> fList;
    bool fSorted = false;
    TDuplicates fDuplicates = TDuplicates::dupIgnore;
};

} // namespace rs
