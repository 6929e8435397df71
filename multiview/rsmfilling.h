#pragma once
// Filling the entry list (TRSMFilling behind IRSMFillingHost), a part of the thumbnail view:
// the entries of a folder, of a list of names, of a portable device's folder, the roots of
// the mounted volumes and the frames of one file, each entry asked for, appended, given its
// file's size and dates and its three text lines; and the file facts of an entry read once.
//
// It holds no entries. Its host appends and changes them, asks the application before each
// one, holds painting off around a fill and refreshes after it; the device browser the part
// lists device folders with is its own (made on first use).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datetime.h"
#include "rsmlayout.h"

namespace rs {

class TRSImageInfo;
class TRSPortableDevices;
class TStrings;
enum class TRSFolderFileTypes : uint8_t; // rsdeftypes.h

// What a folder fill lists: extensions lower case without dots, compared whole; hidden
// entries are the dot-files. DetectContent also takes a file whose content is of a known
// format whatever its name.
struct TRSFillRules {
    bool AllowUnknownFormats = false;
    std::vector<std::string> Exclude, Mask;
    bool IncludeVideoFiles = false, ShowHidden = false, ShowFolders = false;
    std::string FilenameFilter;
    bool DetectContent = false;
    bool Accepts(const std::string& FullName, bool IsFolder) const;
};
// The rules of a fill by file types: every file (rsfAllFiles), the readable images with or
// without the videos, or the images of a mask list ("*.jpg;*.png", rsfCustom; any format).
TRSFillRules FillRulesFor(TRSFolderFileTypes FileTypes, const std::string& MaskList, bool ShowHidden,
                          bool ShowFolders);
// "jpg, PNG,," -> {"jpg", "png"}.
std::vector<std::string> SplitExtensionList(const std::string& List);
// A mask list "*.jpg;*.png" as the extension list "jpg,png" ("*" alone: empty, every file).
std::string MaskListToExtensions(const std::string& MaskList);

// A file's size, its creation date (the status-change time: the file system keeps no birth
// time we can rely on; the edit date when that is 0) and its last edit, as local date-times.
// False, nothing set, when the file is not there.
bool GetFileSizeAndDates(const std::string& FileName, int64_t& Size, TDateTime& CreateDate,
                         TDateTime& EditDate);
// Fills Info's size and the dates it does not hold yet from its file; a file that cannot be
// read marks FileSize -1, and an entry so marked is not read again.
void ReadFileInfo(TRSImageInfo& Info);

// What a fill asks of the view that holds it.
class IRSMFillingHost {
  public:
    virtual ~IRSMFillingHost() = default;
    // ---- around a fill ----
    // Painting held off; FillEnd lets it go, lays the entries out again and, with
    // SelectionChanged, tells the application the selection changed.
    virtual void FillBegin() = 0;
    virtual void FillEnd(bool SelectionChanged) = 0;
    // ---- the entries ----
    virtual int32_t FillCount() = 0;
    // Entry idx (nullptr outside the entries).
    virtual TRSImageInfo* FillEntry(int32_t idx) = 0;
    // The application's say on an entry about to be appended at idx (true when it may).
    virtual bool FillAllow(int32_t idx, const std::string& Name, bool IsFolder, bool IsHidden, int64_t Size,
                           TDateTime CreateDate, TDateTime EditDate) = 0;
    // Appends an entry for Name, loaded when shown and not selected; its index.
    virtual int32_t FillAppend(const std::string& Name) = 0;
    // Inserts at idx an entry for Name (a frame of a file), selecting nothing, with the
    // application's notice.
    virtual void FillInsert(int32_t idx, const std::string& Name) = 0;
    // Every entry removed.
    virtual void FillClear() = 0;
    virtual void FillSetID(int32_t idx, int32_t ID) = 0;
    virtual void FillSetTexts(int32_t idx, const std::array<std::string, 3>& Lines) = 0;
    // Entry idx loaded now.
    virtual void FillLoadNow(int32_t idx) = 0;
    // ---- after a fill ----
    virtual void FillArrange() = 0;
    // True when entry idx is not filtered out.
    virtual bool FillShown(int32_t idx) = 0;
    // Entry idx alone selected.
    virtual void FillSelectOnly(int32_t idx) = 0;
    // The order is the fill's: the last sort forgotten.
    virtual void FillSortReset() = 0;
    // ---- progress and aborting ----
    // True when the application follows the progress (a fill that loads tells it the share
    // handled before each entry only then; 100 and the end of the fill always).
    virtual bool FillReports() = 0;
    virtual void FillProgress(int32_t Percent) = 0;
    virtual void FillFinished() = 0;
    // The abort flag a fill stops at (cleared at its start).
    virtual bool FillAborting() = 0;
    virtual void FillClearAbort() = 0;
};

class TRSMFilling {
  public:
    // The top, info and bottom text kinds of a fill's entries.
    using TTexts = std::array<TRSRastrumMViewDefaultText, 3>;

    explicit TRSMFilling(IRSMFillingHost& Host);
    ~TRSMFilling();
    TRSMFilling(const TRSMFilling&) = delete;
    TRSMFilling& operator=(const TRSMFilling&) = delete;

    // Appends the entries of Directory the rules accept, in the order the file system gives
    // them, at most Limit (-1: all). Only folders and regular files are listed (links
    // followed). A portable-device folder ("WPD:...") is listed by the device browser, the
    // drives folder ("RSF_DRIVES_FOLDER") by FillWithDrives. With LoadOnDemand false each
    // file entry is loaded at once, and, when the host reports, the entries are counted
    // first and the share handled told before each; then 100 and the end. Stops at the
    // first entry it would add once the abort flag is set. Selects the last shown entry.
    void FillFromDirectory(const std::string& Directory, int32_t Limit, const TRSFillRules& Rules,
                           bool LoadOnDemand, const TTexts& Texts);
    // The objects of a device folder by the same rules (hidden ones also by their flag), each
    // named Directory\\friendly name, its ID its place in the listing. ERSException when the
    // folder cannot be opened, nothing changed.
    void FillFromDevice(const std::string& Directory, int32_t Limit, const TRSFillRules& Rules,
                        const TTexts& Texts);
    // One entry per line (Directory, when given, in front of each); no rules. With
    // GetFileInfo the file gives the folder flag, size and dates.
    void FillFromList(const TStrings& Files, const std::string& Directory, bool LoadOnDemand,
                      const TTexts& Texts, bool GetFileInfo);
    // The roots of the mounted volumes as folder entries; true when one was added.
    bool FillWithDrives();
    // One entry per frame of FileName ("name::k"); without Append every entry goes first.
    void FillWithFrames(const std::string& FileName, bool Append);
    // One entry: asks the application, appends, stores the file's size and dates (with
    // GetFileInfo), marks a folder and loads a file entry unless LoadOnDemand; -1 when
    // refused.
    int32_t AppendFileEntry(const std::string& Name, bool IsFolder, bool IsHidden, bool GetFileInfo,
                            bool LoadOnDemand);
    // Entry idx's top, info and bottom texts: the tokens of Texts (the display name of Name
    // for rsdtFilename).
    void SetEntryTexts(int32_t idx, const TTexts& Texts, const std::string& Name);
    // The stored date of entry idx, else its file's (read once); 0 outside the entries.
    TDateTime FileDate(int32_t idx, bool Edit);
    // The device browser (made on first use); whether it was made.
    TRSPortableDevices& Devices();
    bool HasDevices() const { return fDevices != nullptr; }

  private:
    IRSMFillingHost& H;
    std::unique_ptr<TRSPortableDevices> fDevices;
};

} // namespace rs
