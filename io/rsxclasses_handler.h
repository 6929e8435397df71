#pragma once
// TRSTIFFHandler: a TIFF file held in memory page by page, tag by tag, without decoding any
// image: pages are inserted (empty, from other TIFF files or streams, from any image the I/O
// component reads), deleted, moved and exchanged; tags are read, set, copied, renamed and
// deleted; the result is written as a new TIFF.
//
// Every value is kept in the handler's byte order (that of the first file read; new
// handlers are little-endian). A TIFF of the other byte order is not inserted into a
// handler that holds pages (its pixel data could not follow a change of order); a page
// copied from another handler of the other order is refused the same way.
//
// Reading walks the chain with a set of visited offsets and reads sub-directories (EXIF,
// GPS, interoperability) to a bounded depth, so no file makes it loop; every count and
// offset is checked against the stream before anything is read or allocated. Strips,
// tiles and JPEG streams are held as blocks and written at new offsets; directories and
// out-of-line values are written at even positions. Rationals set from a number are the
// nearest fraction, not the value times 10,000.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "rsxclasses.h"

namespace rs {

class TRSTIFFHandler : public TObject {
  public:
    TRSTIFFHandler();
    explicit TRSTIFFHandler(const std::string& FileName);
    explicit TRSTIFFHandler(TStream& Stream);
    ~TRSTIFFHandler() override;
    TRSTIFFHandler(const TRSTIFFHandler&) = delete;
    TRSTIFFHandler& operator=(const TRSTIFFHandler&) = delete;

    // One entry of a page: Value holds count x element size bytes in the handler's order
    // (empty for data-offset and sub-directory tags); Sub the entries of a sub-directory;
    // Blocks one block per element of a data-offset tag.
    struct TEntry;
    using TEntries = std::vector<TEntry>;
    struct TEntry {
        uint16_t Tag = 0;
        uint16_t Type = 0;
        uint32_t Count = 0;
        std::vector<uint8_t> Value;
        std::unique_ptr<TEntries> Sub;
        std::vector<std::vector<uint8_t>> Blocks;
    };

    bool LittleEndian() const { return !fBigEndian; }
    uint16_t Version() const { return fVersion; }

    // ---- files and streams ----
    // False when the file does not exist or holds no TIFF header.
    bool ReadFile(const std::string& FileName);
    // Empties the handler, then reads every page; false without a TIFF header.
    bool ReadStream(TStream& Stream);
    // Writes all pages (page < 0 or not below the count) or the one page, as a new file
    // replaced as a whole (temporary file and rename).
    void WriteFile(const std::string& FileName, int32_t page = -1);
    void WriteStream(TStream& Stream, int32_t page = -1);
    void FreeData();

    // ---- pages ----
    int32_t GetPagesCount() const { return static_cast<int32_t>(fPages.size()); }
    // An empty page at pageIndex (appended when negative or beyond the count); its index.
    int32_t InsertPage(int32_t pageIndex = -1);
    // An empty page filled with copies of every tag of page sourcePage of sourceHandler.
    int32_t InsertPage(int32_t pageIndex, TRSTIFFHandler& sourceHandler, int32_t sourcePage);
    // All pages of a TIFF stream (or file) at pageIndex; false for no TIFF header, a missing
    // file, or a byte order other than that of the pages held.
    bool InsertTIFFStream(TStream& Stream, int32_t pageIndex);
    bool InsertTIFFFile(const std::string& FileName, int32_t pageIndex);
    // Any image the I/O component reads, saved as TIFF (JPEG input as JPEG compressed) and
    // inserted; false when it cannot be read.
    bool InsertPageAsStream(TStream& Stream, int32_t pageIndex);
    bool InsertPageAsFile(const std::string& FileName, int32_t pageIndex);
    // The current image of an I/O component, saved as TIFF and inserted; false for anything
    // else (an image view answers once views exist) or an empty image.
    bool InsertPageAsImage(TObject* viewer, int32_t pageIndex);
    void DeletePage(int32_t pageIndex);
    void ExchangePage(int32_t Index1, int32_t Index2);
    void MovePage(int32_t CurIndex, int32_t NewIndex);

    // ---- tags (pageIndex and tagIndex are positions) ----
    int32_t GetTagsCount(int32_t pageIndex) const;
    int32_t FindTag(int32_t pageIndex, uint16_t tagCode) const;
    int32_t GetTagCode(int32_t pageIndex, int32_t tagIndex) const;
    int32_t GetTagType(int32_t pageIndex, int32_t tagIndex) const;
    int32_t GetTagLength(int32_t pageIndex, int32_t tagIndex) const;
    int32_t GetTagLengthInBytes(int32_t pageIndex, int32_t tagIndex) const;
    static std::string GetTagDescription(int32_t tagCode);
    std::string GetTagDescription(int32_t pageIndex, int32_t tagIndex) const;
    int32_t GetInteger(int32_t pageIndex, int32_t tagIndex, int32_t arrayIndex) const;
    double GetFloat(int32_t pageIndex, int32_t tagIndex, int32_t arrayIndex) const;
    std::string GetString(int32_t pageIndex, int32_t tagIndex) const;
    // Element arrayIndex in memory, in the data's byte order; nullptr when there is none.
    const uint8_t* GetValueRAW(int32_t pageIndex, int32_t tagIndex, int32_t arrayIndex) const;
    // One value of the type (BYTE, SBYTE, SHORT, SSHORT, LONG, SLONG, RATIONAL, SRATIONAL,
    // FLOAT, DOUBLE) replacing the tag; a text as ASCII with its NUL.
    void SetValue(int32_t pageIndex, uint16_t tagCode, uint16_t tagType, double value);
    void SetValue(int32_t pageIndex, uint16_t tagCode, const std::string& value);
    // dataNum elements of the type from buffer (handler's byte order) replacing the tag.
    void SetValueRAW(int32_t pageIndex, uint16_t tagCode, uint16_t tagType, int32_t dataNum,
                     const void* buffer);
    // Replaces the tag of the same code on dstPageIndex by a copy (blocks and
    // sub-directories included); nothing for a missing page or tag or another byte order.
    void CopyTag(int32_t srcPageIndex, int32_t srcTagIndex, const TRSTIFFHandler& source,
                 int32_t dstPageIndex);
    void DeleteTag(int32_t pageIndex, int32_t tagIndex);
    // Sub-directory and data-offset tags keep their code.
    void ChangeTagCode(int32_t pageIndex, int32_t tagIndex, uint16_t newCode);
    void SaveTagToFile(int32_t pageIndex, int32_t tagIndex, const std::string& fileName) const;

    // The entries of a page (for the page editors of the codecs).
    const TEntries& Page(int32_t pageIndex) const { return *fPages.at(static_cast<size_t>(pageIndex)); }

  private:
    bool ReadHeader(TStream& S, bool& BigEndian, uint16_t& Version, uint32_t& First);
    bool ReadPages(TStream& S, bool BigEndian, uint16_t Version, uint32_t First, int32_t Index);
    bool ReadDirectory(TStream& S, bool BigEndian, uint16_t Version, uint32_t Offset, int32_t Depth,
                       std::vector<uint32_t>& Visited, TEntries& Out, uint32_t& Next);
    // Writes the directory at the stream's position with its data after it; NextField is
    // the position of its (zero) next-directory field, DataEnd the end of its data.
    void WriteDirectory(TStream& S, TEntries& Dir, bool& Failed, int64_t& NextField, int64_t& DataEnd);
    const TEntry* EntryAt(int32_t pageIndex, int32_t tagIndex) const;
    TEntries& PageAt(int32_t pageIndex);

    bool fBigEndian = false;
    uint16_t fVersion = 42;
    std::vector<std::unique_ptr<TEntries>> fPages;
};

} // namespace rs
