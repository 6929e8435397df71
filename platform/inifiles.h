#pragma once
// INI files: "[Section]" headers and "Key=Value" lines, sections and keys compared without
// ASCII case, values trimmed of surrounding blanks. Lines starting with ';' or '#',
// blank lines and lines the format does not know are kept as they are when the file is
// written back. Files are UTF-8 (a byte-order mark is accepted).
//
// Numbers are written locale-independently: integers in signed decimal, Booleans as "1"
// and "0", floating values with "."; reading accepts "." or "," and integer text with
// "$" or "0x" for hexadecimal.
#include <cstdint>
#include <string>
#include <vector>

#include "stringlist.h"
#include "sysutils.h"

namespace rs {

// "Unable to write to <file name>. <system text>" when an INI file cannot be saved.
class EIniFileException : public Exception {
    using Exception::Exception;
};

class TCustomIniFile : public TObject {
  public:
    explicit TCustomIniFile(std::string AFileName) : fFileName(std::move(AFileName)) {}
    const std::string& FileName() const { return fFileName; }

    virtual std::string ReadString(const std::string& Section, const std::string& Ident,
                                   const std::string& Default) const = 0;
    virtual void WriteString(const std::string& Section, const std::string& Ident,
                             const std::string& Value) = 0;
    // Keys of a section in file order.
    virtual void ReadSection(const std::string& Section, TStrings& Strings) const = 0;
    virtual void ReadSections(TStrings& Strings) const = 0;
    // "Key=Value" lines of a section.
    virtual void ReadSectionValues(const std::string& Section, TStrings& Strings) const = 0;
    virtual void EraseSection(const std::string& Section) = 0;
    virtual void DeleteKey(const std::string& Section, const std::string& Ident) = 0;
    // Writes pending changes to the file; raises EIniFileException on failure.
    virtual void UpdateFile() = 0;
    virtual bool SectionExists(const std::string& Section) const = 0;
    virtual bool ValueExists(const std::string& Section, const std::string& Ident) const = 0;

    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    // Any integer other than 0 is true; text that is no integer gives Default.
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    double ReadFloat(const std::string& Section, const std::string& Ident, double Default) const;
    void WriteFloat(const std::string& Section, const std::string& Ident, double Value);

  private:
    std::string fFileName;
};

// The whole file held in memory; UpdateFile writes it (atomically: a new file beside it is
// renamed over the old one, so a failed save never leaves a half-written file).
class TMemIniFile : public TCustomIniFile {
  public:
    // Reads the file when it exists; a missing file gives an empty INI.
    explicit TMemIniFile(const std::string& AFileName);

    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const override;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    void ReadSection(const std::string& Section, TStrings& Strings) const override;
    void ReadSections(TStrings& Strings) const override;
    void ReadSectionValues(const std::string& Section, TStrings& Strings) const override;
    void EraseSection(const std::string& Section) override;
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
    void UpdateFile() override;
    bool SectionExists(const std::string& Section) const override;
    bool ValueExists(const std::string& Section, const std::string& Ident) const override;

    void Clear();
    // The file text as lines, and replacing the content by such lines.
    void GetStrings(TStrings& List) const;
    void SetStrings(const TStrings& List);
    bool Modified() const { return fModified; }

  private:
    struct Entry {
        std::string Key; // empty for a kept line
        std::string Value;
        std::string Raw; // the kept line (comment, blank, unknown)
    };
    struct Section {
        std::string Name; // empty for the lines before the first header
        bool HasHeader = false;
        std::vector<Entry> Entries;
    };
    const Section* FindSection(const std::string& Name) const;
    Section* FindSection(const std::string& Name);
    void Parse(const TStrings& Lines);

    std::vector<Section> fSections;
    bool fModified = false;
};

// An INI file whose every change is written to disk at once.
class TIniFile : public TMemIniFile {
  public:
    explicit TIniFile(const std::string& AFileName) : TMemIniFile(AFileName) {}
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    void EraseSection(const std::string& Section) override;
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
};

} // namespace rs
