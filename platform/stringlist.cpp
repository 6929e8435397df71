/*
 * Builds the general list operations on a few virtual primitives (Count, Get, Insert, Delete,
 * Clear) and supplies a vector-backed list that implements them. The text, delimited and
 * name-value forms are parsed into Add calls and built back from Get calls; loading decodes the
 * bytes to UTF-8 and hands them to SetText. Bulk operations run between BeginUpdate and EndUpdate,
 * also when an exception passes through, so OnChange comes once after the outermost EndUpdate. A
 * sorted list must stay in CompareStrings order because Find is a binary search, so it refuses
 * positional inserts and replacements, and additions find their own place.
 */
#include "stringlist.h"

#include <algorithm>
#include <numeric>

#include "codepage.h"
#include "rtlconsts.h"

namespace rs {

namespace {

// Adds 32 to 'A'..'Z' only: 'A' (65) becomes 'a' (97). Bytes from 128 up, which make up multi-byte
// UTF-8 characters, stay as they are.
inline unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// TStrings::Error puts the number in place of the text's "%d".
constexpr const char* kIndexError = SListIndexError.Text();
constexpr const char* kDuplicateError = SDuplicateString.Text();
constexpr const char* kSortedError = SSortedListError.Text();

} // namespace

// ---------------------------------------------------------------- TStrings

void TStrings::Error(const std::string& Msg, int32_t Data) const {
    std::string m = Msg;
    // Only the first "%d" is replaced. A text without one is thrown unchanged, so callers with no
    // number to report pass 0.
    size_t p = m.find("%d");
    if (p != std::string::npos)
        m.replace(p, 2, std::to_string(Data));
    throw EStringListError(m);
}

int32_t TStrings::CompareStrings(const std::string& S1, const std::string& S2) const {
    if (fCaseSensitive) {
        int c = S1.compare(S2);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Compares the common length first; if that part is equal, the shorter string sorts first.
    // "ab" comes before "ABC": both letters fold equal, then 2 < 3.
    size_t n = std::min(S1.size(), S2.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 128 up sort after ASCII, as they do in the case-sensitive
        // branch.
        unsigned char a = FoldAscii(static_cast<unsigned char>(S1[i]));
        unsigned char b = FoldAscii(static_cast<unsigned char>(S2[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return S1.size() < S2.size() ? -1 : S1.size() > S2.size() ? 1 : 0;
}

int32_t TStrings::Add(const std::string& S) {
    // The old count is the index the new string gets, so it must be read before Insert.
    int32_t i = Count();
    Insert(i, S);
    return i;
}

int32_t TStrings::AddObject(const std::string& S, TObject* AObject) {
    int32_t i = Add(S);
    // Uses the index Add returned rather than the last one, because an override of Add may place
    // the string elsewhere.
    PutObject(i, AObject);
    return i;
}

void TStrings::InsertObject(int32_t Index, const std::string& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings::AddStrings(const TStrings& Strings) {
    BeginUpdate();
    try {
        // Copy first: Strings may be this very list.
        int32_t n = Strings.Count();
        std::vector<std::pair<std::string, TObject*>> items;
        items.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            items.emplace_back(Strings.Get(i), Strings.GetObject(i));
        // AddObject is virtual, so a sorted list puts each pair in its own order and applies its
        // duplicate rule.
        for (auto& [s, o] : items)
            AddObject(s, o);
    } catch (...) {
        // Without this the update count would stay raised after an exception and the list would
        // send no more notifications.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::AddStrings(const std::vector<std::string>& Strings) {
    BeginUpdate();
    try {
        for (const auto& s : Strings)
            Add(s);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Put(int32_t Index, const std::string& S) {
    // The object has to be read before Delete removes its entry; InsertObject then puts it back at
    // the same index with the new string.
    TObject* o = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, o);
}

// By default a list holds no objects: reading gives null and PutObject drops its argument. A
// descendant that stores objects must override both.
TObject* TStrings::GetObject(int32_t) const {
    return nullptr;
}
void TStrings::PutObject(int32_t, TObject*) {}
void TStrings::SetUpdateState(bool) {}

void TStrings::Exchange(int32_t Index1, int32_t Index2) {
    BeginUpdate();
    try {
        // Strings and objects of both entries are read first, because the first Put already
        // overwrites one of them.
        std::string s1 = Get(Index1), s2 = Get(Index2);
        TObject* o1 = GetObject(Index1);
        TObject* o2 = GetObject(Index2);
        Put(Index1, s2);
        PutObject(Index1, o2);
        Put(Index2, s1);
        PutObject(Index2, o1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex)
        return;
    BeginUpdate();
    try {
        std::string s = Get(CurIndex);
        TObject* o = GetObject(CurIndex);
        // Checked before Delete, so that a bad target leaves the list unchanged.
        if (NewIndex < 0 || NewIndex >= Count())
            Error(kIndexError, NewIndex);
        Delete(CurIndex);
        // NewIndex counts positions after the removal: moving 0 to 2 in A, B, C leaves B, C and
        // then gives B, C, A.
        InsertObject(NewIndex, s, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int32_t TStrings::IndexOf(const std::string& S) const {
    for (int32_t i = 0, n = Count(); i < n; ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

int32_t TStrings::IndexOfName(const std::string& Name) const {
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        std::string s = Get(i);
        // The name ends at the first separator, so "a=b=c" has the name "a". Lines without a
        // separator are passed over, even if the whole line equals Name.
        size_t p = s.find(fNameValueSeparator);
        if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0)
            return i;
    }
    return -1;
}

// Compares pointers, not contents. Passing null finds the first string that has no object.
int32_t TStrings::IndexOfObject(const TObject* AObject) const {
    for (int32_t i = 0, n = Count(); i < n; ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

void TStrings::Assign(const TStrings& Source) {
    // Clear below would empty the source as well if both were the same list.
    if (&Source == this)
        return;
    BeginUpdate();
    try {
        Clear();
        // The format settings come along with the content; the byte-order-mark and case settings
        // of this list stay as they are.
        fLineBreak = Source.fLineBreak;
        fDelimiter = Source.fDelimiter;
        fQuoteChar = Source.fQuoteChar;
        fStrictDelimiter = Source.fStrictDelimiter;
        fNameValueSeparator = Source.fNameValueSeparator;
        AddStrings(Source);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

bool TStrings::Equals(const TStrings& Other) const {
    int32_t n = Count();
    if (n != Other.Count())
        return false;
    // Compares exactly, not through CompareStrings, so "A" and "a" differ even when the list
    // ignores case.
    for (int32_t i = 0; i < n; ++i)
        if (Get(i) != Other.Get(i))
            return false;
    return true;
}

std::vector<std::string> TStrings::ToStringVector() const {
    std::vector<std::string> v;
    v.reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0, n = Count(); i < n; ++i)
        v.push_back(Get(i));
    return v;
}

// Calls nest: only the step from 0 to 1 reports the start, and only the matching step back to 0
// reports the end.
void TStrings::BeginUpdate() {
    if (fUpdateCount++ == 0)
        SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored, so the count cannot fall below zero.
    if (fUpdateCount <= 0)
        return;
    if (--fUpdateCount == 0)
        SetUpdateState(false);
}

std::string TStrings::Text() const {
    std::string out;
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        out += Get(i);
        out += fLineBreak;
    }
    return out;
}

void TStrings::SetText(const std::string& Value) {
    BeginUpdate();
    try {
        Clear();
        size_t i = 0, n = Value.size();
        // Each pass adds one line and steps over its break, whatever fLineBreak is. "a\n\nb" gives
        // "a", "" and "b"; "a\n" gives only "a", because i then equals n and the loop ends.
        while (i < n) {
            size_t j = i;
            while (j < n && Value[j] != '\n' && Value[j] != '\r')
                ++j;
            Add(Value.substr(i, j - i));
            if (j < n && Value[j] == '\r') {
                ++j;
                if (j < n && Value[j] == '\n')
                    ++j; // CR LF is one break
            } else if (j < n && Value[j] == '\n') {
                ++j;
            }
            i = j;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::DelimitedText() const {
    std::string out;
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        std::string s = Get(i);
        // An empty string needs quotes, or a list holding just one would give an empty text, which
        // parses back to no strings at all.
        bool quote = s.empty();
        // Unsigned, because UTF-8 bytes from 128 up would be negative as signed char and pass the
        // test for characters up to space.
        for (unsigned char c : s)
            if (c == static_cast<unsigned char>(fDelimiter) || c == static_cast<unsigned char>(fQuoteChar) ||
                (!fStrictDelimiter && c <= ' ')) {
                quote = true;
                break;
            }
        if (i > 0)
            out += fDelimiter;
        if (quote) {
            out += fQuoteChar;
            for (char c : s) {
                if (c == fQuoteChar)
                    out += fQuoteChar;
                out += c;
            }
            out += fQuoteChar;
        } else {
            out += s;
        }
    }
    return out;
}

void TStrings::SetDelimitedText(const std::string& Value) {
    // Tabs, line breaks and other control characters count as spaces; a NUL byte does not and
    // stays part of its string.
    auto isSpace = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
    BeginUpdate();
    try {
        Clear();
        size_t p = 0, n = Value.size();
        auto skipSpace = [&] {
            if (!fStrictDelimiter)
                while (p < n && isSpace(Value[p]))
                    ++p;
        };
        skipSpace();
        // Each pass reads one string and at most one delimiter after it. With the default settings
        // "a b,,c," gives "a", "b", "", "c" and "": the space separates, the second comma meets an
        // empty string, and the last comma adds the final one.
        while (p < n) {
            std::string s;
            if (Value[p] == fQuoteChar) {
                ++p;
                // A doubled quote stands for one quote character and reading goes on; a single one
                // ends the quoted part. If the input ends first, what was read so far is taken as
                // the string.
                while (p < n) {
                    if (Value[p] == fQuoteChar) {
                        if (p + 1 < n && Value[p + 1] == fQuoteChar) {
                            s += fQuoteChar;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    s += Value[p++];
                }
                // Anything glued to the closing quote up to the next separator belongs to it.
                size_t q = p;
                while (q < n && Value[q] != fDelimiter && (fStrictDelimiter || !isSpace(Value[q])))
                    ++q;
                s.append(Value, p, q - p);
                p = q;
            } else {
                size_t q = p;
                while (q < n && Value[q] != fDelimiter && (fStrictDelimiter || !isSpace(Value[q])))
                    ++q;
                s = Value.substr(p, q - p);
                p = q;
            }
            Add(s);
            skipSpace();
            if (p < n && Value[p] == fDelimiter) {
                ++p;
                if (p == n)
                    Add(""); // a trailing delimiter ends with an empty string
                skipSpace();
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::CommaText() const {
    // DelimitedText takes its settings from the fields, so const is cast away to lend it the comma
    // form for one call.
    auto* self = const_cast<TStrings*>(this);
    char d = fDelimiter, q = fQuoteChar;
    bool st = fStrictDelimiter;
    self->fDelimiter = ',';
    self->fQuoteChar = '"';
    self->fStrictDelimiter = false;
    std::string r = DelimitedText();
    self->fDelimiter = d;
    self->fQuoteChar = q;
    self->fStrictDelimiter = st;
    return r;
}

void TStrings::SetCommaText(const std::string& Value) {
    char d = fDelimiter, q = fQuoteChar;
    bool st = fStrictDelimiter;
    fDelimiter = ',';
    fQuoteChar = '"';
    fStrictDelimiter = false;
    try {
        SetDelimitedText(Value);
    } catch (...) {
        // Parsing can throw, for example when a sorted list raises an error for a duplicate, so
        // the caller's settings are put back on this path too.
        fDelimiter = d;
        fQuoteChar = q;
        fStrictDelimiter = st;
        throw;
    }
    fDelimiter = d;
    fQuoteChar = q;
    fStrictDelimiter = st;
}

std::string TStrings::Names(int32_t Index) const {
    std::string s = Get(Index);
    size_t p = s.find(fNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::Values(const std::string& Name) const {
    // A missing name and an empty value both give an empty string; IndexOfName tells them apart.
    int32_t i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
    int32_t i = IndexOfName(Name);
    if (!Value.empty()) {
        // The line is rebuilt from the given Name, so when case is ignored, setting "KEY" over
        // "key=1" also changes the spelling of the name.
        std::string line = Name + fNameValueSeparator + Value;
        if (i < 0)
            Add(line);
        else
            Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::ValueFromIndex(int32_t Index) const {
    std::string s = Get(Index);
    // Splits at the first separator, as IndexOfName does, so the value of "a=b=c" is "b=c".
    size_t p = s.find(fNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int32_t Index, const std::string& Value) {
    if (Value.empty()) {
        Delete(Index);
        return;
    }
    std::string s = Get(Index);
    size_t p = s.find(fNameValueSeparator);
    // A line without a separator becomes the name as a whole: setting "1" on "abc" gives "abc=1".
    std::string name = p == std::string::npos ? s : s.substr(0, p);
    Put(Index, name + fNameValueSeparator + Value);
}

void TStrings::LoadFromStream(TStream& Stream) {
    // Loading starts at the current position, not at the beginning of the stream.
    int64_t size = Stream.Size() - Stream.Position();
    std::string bytes;
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        Stream.ReadBuffer(bytes.data(), size);
    } else {
        // Size unknown (a pipe): read to the end.
        char buf[65536];
        for (;;) {
            int64_t n = Stream.Read(buf, sizeof buf);
            // Read may return less than a full buffer before the end, so only zero or less stops
            // the loop.
            if (n <= 0)
                break;
            bytes.append(buf, static_cast<size_t>(n));
        }
    }
    std::string text;
    // compare clips the range to the bytes present, so input shorter than a mark simply does not
    // match.
    auto starts = [&](std::string_view bom) { return bytes.compare(0, bom.size(), bom) == 0; };
    if (starts("\xEF\xBB\xBF"))
        text = SanitizeUTF8(std::string_view(bytes).substr(3));
    else if (starts("\xFF\xFE"))
        text = UTF16LEBytesToUTF8(std::string_view(bytes).substr(2));
    else if (starts("\xFE\xFF"))
        text = UTF16BEBytesToUTF8(std::string_view(bytes).substr(2));
    else
        text = SanitizeUTF8(bytes);
    SetText(text);
}

void TStrings::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TStrings::SaveToStream(TStream& Stream) const {
    if (fWriteBOM)
        Stream.WriteBuffer("\xEF\xBB\xBF", 3);
    std::string t = Text();
    Stream.WriteBuffer(t.data(), static_cast<int64_t>(t.size()));
}

void TStrings::SaveToFile(const std::string& FileName) const {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
    // Reached only when SaveToStream did not throw.
    f.Commit();
}

// ---------------------------------------------------------------- TStringList

void TStringList::CheckIndex(int32_t Index) const {
    // An empty list rejects every index. InsertObject has its own check because it also allows
    // Count().
    if (Index < 0 || Index >= Count())
        Error(kIndexError, Index);
}

void TStringList::Changing() {
    // The handler test is needed because calling an empty std::function throws
    // std::bad_function_call.
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

// Silent while an update is open. The EndUpdate that brings the count to zero arrives here through
// SetUpdateState and sends the one OnChange.
void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

std::string TStringList::Get(int32_t Index) const {
    CheckIndex(Index);
    return fList[static_cast<size_t>(Index)].S;
}

TObject* TStringList::GetObject(int32_t Index) const {
    CheckIndex(Index);
    return fList[static_cast<size_t>(Index)].Obj;
}

void TStringList::Put(int32_t Index, const std::string& S) {
    // A new string in the same place could break the order Find relies on. PutObject has no such
    // check, because objects play no part in the order.
    if (fSorted)
        Error(kSortedError, 0);
    CheckIndex(Index);
    Changing();
    fList[static_cast<size_t>(Index)].S = S;
    Changed();
}

void TStringList::PutObject(int32_t Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    fList[static_cast<size_t>(Index)].Obj = AObject;
    Changed();
}

// Checks nothing itself: callers must pass an index from 0 to Count() and, in a sorted list, one
// that keeps the order.
void TStringList::InsertItem(int32_t Index, const std::string& S, TObject* AObject) {
    Changing();
    fList.insert(fList.begin() + Index, Item{S, AObject});
    Changed();
}

int32_t TStringList::Add(const std::string& S) {
    // The inherited AddObject calls Add, so AddObject must stay overridden too, or the two would
    // call each other without end.
    return AddObject(S, nullptr);
}

int32_t TStringList::AddObject(const std::string& S, TObject* AObject) {
    int32_t index;
    if (!fSorted) {
        // The duplicate rule applies to sorted lists only; here the string always goes to the end.
        // When Find misses, it has still set index to the place where S belongs.
        index = Count();
    } else if (Find(S, index)) {
        switch (fDuplicates) {
        case TDuplicates::dupIgnore:
            // The entry already present keeps its own object; AObject is dropped.
            return index;
        case TDuplicates::dupError:
            // Error always throws, so control does not run on into dupAccept.
            Error(kDuplicateError, 0);
        case TDuplicates::dupAccept:
            // After the equal strings already there, so equal strings keep their order.
            while (index < Count() && CompareStrings(fList[static_cast<size_t>(index)].S, S) == 0)
                ++index;
            break;
        }
    }
    InsertItem(index, S, AObject);
    return index;
}

void TStringList::Insert(int32_t Index, const std::string& S) {
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int32_t Index, const std::string& S, TObject* AObject) {
    if (fSorted)
        Error(kSortedError, 0);
    // Index may equal Count(), which appends.
    if (Index < 0 || Index > Count())
        Error(kIndexError, Index);
    InsertItem(Index, S, AObject);
}

void TStringList::Delete(int32_t Index) {
    CheckIndex(Index);
    Changing();
    fList.erase(fList.begin() + Index);
    Changed();
}

void TStringList::Clear() {
    if (fList.empty())
        return;
    Changing();
    fList.clear();
    // clear keeps the capacity; this asks the vector to give the memory back.
    fList.shrink_to_fit();
    Changed();
}

void TStringList::Exchange(int32_t Index1, int32_t Index2) {
    // Both indexes are checked before Changing, so a bad one causes neither a notification nor a
    // change.
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(fList[static_cast<size_t>(Index1)], fList[static_cast<size_t>(Index2)]);
    Changed();
}

bool TStringList::Find(const std::string& S, int32_t& Index) const {
    int32_t lo = 0, hi = Count();
    // Entries below lo are less than S, and those from hi on are not. Searching "c" in a, c, c, e:
    // mid 2 sets hi to 2, mid 1 sets hi to 1, mid 0 sets lo to 1, the first "c". Searching "d"
    // ends at 3, its insertion point, with false.
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (CompareStrings(fList[static_cast<size_t>(mid)].S, S) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    Index = lo;
    return lo < Count() && CompareStrings(fList[static_cast<size_t>(lo)].S, S) == 0;
}

int32_t TStringList::IndexOf(const std::string& S) const {
    if (!fSorted)
        return TStrings::IndexOf(S);
    int32_t i;
    return Find(S, i) ? i : -1;
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    if (fList.size() < 2)
        return;
    // Sorts positions, not items, because Compare looks strings up by index and the list must not
    // move meanwhile. For c, a, b the result is 1, 2, 0.
    std::vector<int32_t> order(fList.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return Compare(*this, a, b) < 0; });
    // Raised only once the order is known, so an exception from Compare leaves the list untouched
    // and sends nothing.
    Changing();
    std::vector<Item> sorted;
    sorted.reserve(fList.size());
    for (int32_t i : order)
        sorted.push_back(std::move(fList[static_cast<size_t>(i)]));
    fList = std::move(sorted);
    Changed();
}

void TStringList::Sort() {
    CustomSort([](const TStringList& L, int32_t a, int32_t b) {
        return L.CompareStrings(L.fList[static_cast<size_t>(a)].S, L.fList[static_cast<size_t>(b)].S);
    });
}

void TStringList::SetSorted(bool Value) {
    if (fSorted == Value)
        return;
    // The items are put in order before the flag makes Find and AddObject rely on it. Equal
    // strings already present stay, whatever fDuplicates says; switching off keeps the current
    // order.
    if (Value)
        Sort();
    fSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (Value == CaseSensitive())
        return;
    TStrings::SetCaseSensitive(Value);
    // The order depends on the setting: bytewise "B" (66) precedes "a" (97), but folded "a" comes
    // first. Without a new sort, Find would search a list in the wrong order.
    if (fSorted)
        Sort();
}

} // namespace rs
