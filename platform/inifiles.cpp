/*
 * Holds an INI file as a list of sections with their entries in file order. Parse builds that list
 * from lines, the lookups and edits work on it in memory, and GetStrings turns it back into lines
 * for UpdateFile to save. The typed readers and writers of the base class convert values and go
 * through the virtual ReadString and WriteString. fModified ties edits to saving: a change sets
 * it, a successful save clears it, and TIniFile checks it after an edit to decide whether to write
 * the file.
 */
#include "inifiles.h"

#include <cerrno>

#include "rtlconsts.h"
#include "safesave.h"

namespace rs {

// ---------------------------------------------------------------- TCustomIniFile

int32_t TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                    int32_t Default) const {
    // A missing key is read as empty text, which is no integer, so it gives Default just as an
    // unreadable value does.
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
    // Default travels as 1 or 0 through ReadInteger: "5" reads as true, while the word "true" is
    // no integer and gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) const {
    return StrToFloatDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
    WriteString(Section, Ident, FloatToStr(Value));
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const std::string& AFileName) : TCustomIniFile(AFileName) {
    // For a missing file fSections stays completely empty, without even the headerless section;
    // WriteString allows for that.
    if (FileExists(AFileName)) {
        TStringList lines;
        lines.LoadFromFile(AFileName);
        Parse(lines);
    }
}

void TMemIniFile::Parse(const TStrings& Lines) {
    fSections.clear();
    // The headerless first section takes the lines before any header and guarantees that
    // fSections.back() is valid in the loop.
    fSections.push_back(Section{});
    for (int32_t i = 0, n = Lines.Count(); i < n; ++i) {
        std::string line = Lines.Strings(i);
        std::string t = Trim(line);
        // One character cannot be both '[' and ']', so t has at least two here and size() - 2
        // cannot wrap. "[ Main ]" gives the name "Main".
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            Section s;
            s.Name = Trim(std::string_view(t).substr(1, t.size() - 2));
            s.HasHeader = true;
            fSections.push_back(std::move(s));
            continue;
        }
        // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
        size_t eq = t.find('=');
        bool comment = !t.empty() && (t[0] == ';' || t[0] == '#');
        std::string key = eq == std::string::npos ? std::string() : Trim(std::string_view(t).substr(0, eq));
        // A line without '=' or with nothing before it also has an empty key. It is kept untrimmed
        // in Raw, and the empty Key marks it as a kept line everywhere else.
        if (comment || key.empty()) {
            fSections.back().Entries.push_back(Entry{"", "", line});
        } else {
            fSections.back().Entries.push_back(Entry{key, Trim(std::string_view(t).substr(eq + 1)), ""});
        }
    }
    fModified = false;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const std::string& Name) const {
    // The first section of that name wins when a header is repeated. HasHeader keeps the lines
    // before the first header out of reach, even for an empty Name, which a "[]" header can match.
    for (const auto& s : fSections)
        if (s.HasHeader && SameText(s.Name, Name))
            return &s;
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(const std::string& Name) {
    return const_cast<Section*>(static_cast<const TMemIniFile*>(this)->FindSection(Name));
}

std::string TMemIniFile::ReadString(const std::string& SectionName, const std::string& Ident,
                                    const std::string& Default) const {
    // The first matching key wins. The empty-key test stops an empty Ident from matching a comment
    // or blank line.
    if (const Section* s = FindSection(SectionName))
        for (const auto& e : s->Entries)
            if (!e.Key.empty() && SameText(e.Key, Ident))
                return e.Value;
    return Default;
}

void TMemIniFile::WriteString(const std::string& SectionName, const std::string& Ident,
                              const std::string& Value) {
    std::string key = Trim(Ident);
    // Such keys would not survive a reload: '=' would split the key elsewhere, ';' or '#' would
    // turn the line into a comment, and "[a" with the value "b]" would read back as a header. The
    // checks come before any edit, so a rejected call changes nothing.
    if (key.empty() || key.find('=') != std::string::npos || key[0] == '[' || key[0] == ';' || key[0] == '#')
        throw EIniFileException(SIniInvalidKey(Ident));
    std::string name = Trim(SectionName);
    if (name.find(']') != std::string::npos || name.find_first_of("\r\n") != std::string::npos)
        throw EIniFileException(SIniInvalidSection(SectionName));
    // A value is one line; line breaks inside it would create other keys.
    std::string value = Value;
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Parse trims values too, so the value held in memory equals what a reload would give.
    value = Trim(value);
    // After Clear or a missing file there is no headerless section; it is put back first, where
    // Parse would place it.
    if (fSections.empty())
        fSections.push_back(Section{});
    Section* s = FindSection(name);
    if (!s) {
        Section ns;
        ns.Name = name;
        ns.HasHeader = true;
        fSections.push_back(std::move(ns));
        // Taken after push_back, which may move the sections and invalidate earlier pointers.
        s = &fSections.back();
    }
    for (auto& e : s->Entries)
        if (!e.Key.empty() && SameText(e.Key, key)) {
            // Writing an equal value leaves the flag alone, which spares TIniFile a needless save.
            // The key keeps its existing spelling.
            if (e.Value != value)
                fModified = true;
            e.Value = value;
            return;
        }
    // New keys go after the last key of the section, before trailing blank lines.
    size_t pos = s->Entries.size();
    // With the entries a=1, b=2 and a blank line, pos goes from 3 to 2 and the new key lands
    // before the blank. A trailing comment stops the walk, so the key goes after it.
    while (pos > 0 && s->Entries[pos - 1].Key.empty() && Trim(s->Entries[pos - 1].Raw).empty())
        --pos;
    s->Entries.insert(s->Entries.begin() + static_cast<std::ptrdiff_t>(pos), Entry{key, value, ""});
    fModified = true;
}

void TMemIniFile::ReadSection(const std::string& SectionName, TStrings& Strings) const {
    Strings.BeginUpdate();
    // Cleared before the lookup, so an unknown section yields an empty list and not the caller's
    // old lines.
    Strings.Clear();
    if (const Section* s = FindSection(SectionName))
        for (const auto& e : s->Entries)
            if (!e.Key.empty())
                Strings.Add(e.Key);
    Strings.EndUpdate();
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
    Strings.BeginUpdate();
    Strings.Clear();
    for (const auto& s : fSections)
        if (s.HasHeader)
            Strings.Add(s.Name);
    Strings.EndUpdate();
}

void TMemIniFile::ReadSectionValues(const std::string& SectionName, TStrings& Strings) const {
    Strings.BeginUpdate();
    Strings.Clear();
    if (const Section* s = FindSection(SectionName))
        for (const auto& e : s->Entries)
            if (!e.Key.empty())
                Strings.Add(e.Key + "=" + e.Value);
    Strings.EndUpdate();
}

void TMemIniFile::EraseSection(const std::string& SectionName) {
    // Goes on after a match, so repeated sections of the same name are all removed, whereas
    // FindSection sees only the first.
    for (size_t i = 0; i < fSections.size(); ++i)
        if (fSections[i].HasHeader && SameText(fSections[i].Name, SectionName)) {
            fSections.erase(fSections.begin() + static_cast<std::ptrdiff_t>(i));
            fModified = true;
            // The next section has moved into slot i. At i = 0 the unsigned index wraps, and the
            // loop's ++i brings it back to 0.
            --i;
        }
}

void TMemIniFile::DeleteKey(const std::string& SectionName, const std::string& Ident) {
    if (Section* s = FindSection(SectionName))
        for (size_t i = 0; i < s->Entries.size(); ++i)
            if (!s->Entries[i].Key.empty() && SameText(s->Entries[i].Key, Ident)) {
                s->Entries.erase(s->Entries.begin() + static_cast<std::ptrdiff_t>(i));
                fModified = true;
                // Only the first match is removed; a later key of the same name stays and is the
                // one ReadString then finds.
                return;
            }
}

bool TMemIniFile::SectionExists(const std::string& SectionName) const {
    return FindSection(SectionName) != nullptr;
}

bool TMemIniFile::ValueExists(const std::string& SectionName, const std::string& Ident) const {
    if (const Section* s = FindSection(SectionName))
        for (const auto& e : s->Entries)
            if (!e.Key.empty() && SameText(e.Key, Ident))
                return true;
    return false;
}

void TMemIniFile::Clear() {
    fSections.clear();
    fModified = true;
}

void TMemIniFile::GetStrings(TStrings& List) const {
    List.BeginUpdate();
    List.Clear();
    for (const auto& s : fSections) {
        if (s.HasHeader)
            List.Add("[" + s.Name + "]");
        // Key lines are rebuilt from their trimmed parts, so "a = 1" comes out as "a=1"; kept
        // lines come out as they were read.
        for (const auto& e : s.Entries)
            List.Add(e.Key.empty() ? e.Raw : e.Key + "=" + e.Value);
    }
    List.EndUpdate();
}

void TMemIniFile::SetStrings(const TStrings& List) {
    Parse(List);
    // Must follow Parse, which resets the flag as if the lines had come from the file.
    fModified = true;
}

void TMemIniFile::UpdateFile() {
    TStringList lines;
    lines.SetLineBreak("\n");
    GetStrings(lines);
    std::string text = lines.Text();
    const std::string& name = FileName();
    auto fail = [&](int err) { throw EIniFileException(SIniWriteError(name, SysErrorMessage(err))); };
    // A new file beside the old one is renamed over it only once complete.
    TSafeSaveFile save;
    if (!BeginSafeSave(name, save))
        fail(errno);
    int err = 0;
    {
        THandleStream s(save.Handle, true);
        try {
            s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        } catch (const EWriteError&) {
            // EIO stands in for an unset errno, because err = 0 would count as success and put the
            // incomplete file in place.
            err = errno ? errno : EIO;
        }
        if (err)
            AbandonSafeSave(save);
        else
            err = FinishSafeSave(save);
    }
    if (err)
        fail(err);
    // Reached only after a complete save, so after a failure Modified() stays true and UpdateFile
    // can be called again.
    fModified = false;
}

// ---------------------------------------------------------------- TIniFile

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    TMemIniFile::WriteString(Section, Ident, Value);
    // The edit stays in memory if the save throws. As the flag is then still set, the next write
    // tries again, even with an unchanged value.
    if (Modified())
        UpdateFile();
}

void TIniFile::EraseSection(const std::string& Section) {
    TMemIniFile::EraseSection(Section);
    // Erasing a section that does not exist sets no flag, so the file is not rewritten unless an
    // earlier change is still pending.
    if (Modified())
        UpdateFile();
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    TMemIniFile::DeleteKey(Section, Ident);
    if (Modified())
        UpdateFile();
}

} // namespace rs
