// The folder view's snapshot: the thumbnail view's, under class identifier 101, with the
// folder's block before the images.
//
// Block, little-endian: ExclusionMask, the FileTypes byte, FileTypesMask, Folder (each text an
// Int32 byte count and its bytes), ascending, case sensitive and natural sorting (one byte
// each, the last read from version 94 on), the SortOrder byte, ShowFolders, ShowHiddenFiles.
// Read from version 7 on; versions 10 to 89 carry one more UTF-16 text after it, ignored.
#include <string_view>

#include "classes.h"
#include "codepage.h"
#include "rsmessages.h"
#include "rsmview_p.h"
#include "rsstreamrecords.h"
#include "rsstreams.h"
#include "rsxfoldermview.h"
#include "sysutils.h"

namespace rs {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The folder's settings a snapshot carries, parsed before the view takes them.
struct TFolderSnapshotBlock {
    std::string ExclusionMask, FileTypesMask, Folder;
    TRSFolderFileTypes FileTypes = TRSFolderFileTypes::rsfAllImages;
    TRSMSortOptions SortOptions;
    TRSRastrumMViewSortBy SortOrder = TRSRastrumMViewSortBy::rssbNone;
    bool ShowFolders = true, ShowHiddenFiles = false;
};

void WriteBlockText(TStream& S, const std::string& Text) {
    const std::string ansi = UTF8ToWin1252(Text);
    if (Win1252ToUTF8(ansi) == Text)
        WriteAnsiStringToStream(S, ansi);
    else
        WriteAnsiStringToStream(S, std::string(kUtf8Mark) + Text);
}

std::string ReadBlockText(TStream& S) {
    std::string bytes;
    ReadAnsiStringFromStream(S, bytes);
    if (bytes.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0)
        return bytes.substr(kUtf8Mark.size());
    return Win1252ToUTF8(bytes);
}

[[noreturn]] void BadBlock() {
    throw EReadError(SReadError());
}

uint8_t ReadBoundedByte(TStream& S, uint8_t Last) {
    const uint8_t b = ReadByte(S);
    if (b > Last)
        BadBlock();
    return b;
}

bool ReadBool(TStream& S) {
    return ReadBoundedByte(S, 1) == 1;
}

} // namespace

void TRastrumFolderMView::SaveSnapshot(TStream& Stream, bool SaveCache, bool Compressed, bool SaveParams) {
    SaveSnapshotEx(Stream, kFolderSnapshotClassID, SaveCache, Compressed, SaveParams,
                   [this](TObject*, TStream& S, uint8_t) {
                       WriteBlockText(S, fExclusionMask);
                       WriteByte(S, static_cast<uint8_t>(fFileTypes));
                       WriteBlockText(S, fFileTypesMask);
                       WriteBlockText(S, fFolder);
                       WriteByte(S, fSortOptions.Contains(TRSMSortOption::rssDescending) ? 0 : 1);
                       WriteByte(S, fSortOptions.Contains(TRSMSortOption::rssCaseSensitive) ? 1 : 0);
                       WriteByte(S, fSortOptions.Contains(TRSMSortOption::rssNaturalSorting) ? 1 : 0);
                       WriteByte(S, static_cast<uint8_t>(fSortOrder));
                       WriteByte(S, fShowFolders ? 1 : 0);
                       WriteByte(S, fShowHiddenFiles ? 1 : 0);
                   });
}

bool TRastrumFolderMView::LoadSnapshot(TStream& Stream) {
    TFolderSnapshotBlock block;
    bool read = false;
    const bool ok =
        LoadSnapshotEx(Stream, kFolderSnapshotClassID, [&](TObject*, TStream& S, uint8_t Version) {
            if (Version < 7)
                return;
            block.ExclusionMask = ReadBlockText(S);
            block.FileTypes = static_cast<TRSFolderFileTypes>(
                ReadBoundedByte(S, static_cast<uint8_t>(TRSFolderFileTypes::rsfCustom)));
            block.FileTypesMask = ReadBlockText(S);
            block.Folder = ReadBlockText(S);
            if (!ReadBool(S))
                block.SortOptions.Include(TRSMSortOption::rssDescending);
            if (ReadBool(S))
                block.SortOptions.Include(TRSMSortOption::rssCaseSensitive);
            if (Version >= 94 && ReadBool(S))
                block.SortOptions.Include(TRSMSortOption::rssNaturalSorting);
            block.SortOrder = static_cast<TRSRastrumMViewSortBy>(
                ReadBoundedByte(S, static_cast<uint8_t>(TRSRastrumMViewSortBy::rssbNone)));
            block.ShowFolders = ReadBool(S);
            block.ShowHiddenFiles = ReadBool(S);
            if (Version >= 10 && Version <= 89) {
                std::string retired;
                ReadWideStringFromStream(S, retired);
            }
            read = true;
        });
    if (!ok || !read)
        return ok;
    // The entries are the listing: the settings are taken without reading the folder again.
    fExclusionMask = block.ExclusionMask;
    fFileTypes = block.FileTypes;
    fFileTypesMask = block.FileTypesMask;
    if (block.Folder != fFolder) {
        fPreviousFolder = fFolder;
        fFolder = block.Folder;
    }
    fSortOptions = block.SortOptions;
    fSortOrder = block.SortOrder;
    fShowFolders = block.ShowFolders;
    fShowHiddenFiles = block.ShowHiddenFiles;
    fNeedRefreshFileList = false;
    fNeedRefreshSorting = false;
    StopWatching();
    if (fAutoRefresh)
        StartWatching();
    return true;
}

} // namespace rs
