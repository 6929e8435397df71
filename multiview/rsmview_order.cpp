// Filling the thumbnail view from a folder, a list, a device or a file's frames, and what its
// entry list part (rsmentryedit.h) asks of it: the container's insertions, removals and
// reorderings with the loads, caches, animation and notices kept in step. Loads under way
// are dropped before a reordering (their indexes would no longer name their entries) and
// asked for again by the next paint.
#include <algorithm>
#include <filesystem>
#include <numeric>

#include "filesearch.h"
#include "rsdefs.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmentryloader.h"
#include "rsmessages.h"
#include "rsmio.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rssignatures.h"
#include "rsxwpd.h"
#include "shellfiles.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

// ---- filling: forwards to the filling part (rsmfilling.h) ----

void TRSCustomMView::FillFromDirectory(const std::string& Directory, int32_t Limit, bool AllowUnknownFormats,
                                       const std::string& ExcludeExtensions, bool DetectFileFormat,
                                       const std::string& FilterMask, bool IncludeVideoFiles,
                                       bool LoadOnDemand, TRSRastrumMViewDefaultText DefaultTopText,
                                       TRSRastrumMViewDefaultText DefaultInfoText,
                                       TRSRastrumMViewDefaultText DefaultBottomText, bool bShowHiddenFiles,
                                       bool bShowFolders, const std::string& FilenameFilter) {
    // The rules are filled by position, and three neighbouring flags (videos, hidden files,
    // folders) are plain bools, so a swapped pair would compile and filter wrongly. Both extension
    // strings are split into lists here, which leaves the filling part no text to parse. The three
    // default texts go along in the order top, info, bottom.
    fParts->Fill->FillFromDirectory(Directory, Limit,
                                    {AllowUnknownFormats, SplitExtensionList(ExcludeExtensions),
                                     SplitExtensionList(FilterMask), IncludeVideoFiles, bShowHiddenFiles,
                                     bShowFolders, FilenameFilter, DetectFileFormat},
                                    LoadOnDemand, {DefaultTopText, DefaultInfoText, DefaultBottomText});
}

// The caller gets a reference to what the filling part hands out, so it must not be kept beyond
// the life of the view's parts.
TRSPortableDevices& TRSCustomMView::PortableDevices() {
    return fParts->Fill->Devices();
}

int32_t TRSCustomMView::AppendFileEntry(const std::string& Name, bool IsFolder, bool IsHidden,
                                        bool GetFileInfo, bool LoadOnDemand) {
    return fParts->Fill->AppendFileEntry(Name, IsFolder, IsHidden, GetFileInfo, LoadOnDemand);
}

void TRSCustomMView::FillFromList(const TStrings& ssFiles, const std::string& Directory, bool LoadOnDemand,
                                  TRSRastrumMViewDefaultText DefaultTopText,
                                  TRSRastrumMViewDefaultText DefaultInfoText,
                                  TRSRastrumMViewDefaultText DefaultBottomText, bool GetFileInfo) {
    fParts->Fill->FillFromList(ssFiles, Directory, LoadOnDemand,
                               {DefaultTopText, DefaultInfoText, DefaultBottomText}, GetFileInfo);
}

bool TRSCustomMView::FillWithDrives() {
    return fParts->Fill->FillWithDrives();
}

void TRSCustomMView::LoadFromFileOnDemand(const std::string& FileName, bool Append) {
    fParts->Fill->FillWithFrames(FileName, Append);
}

void TRSCustomMView::ReadFileInfo(TRSImageInfo& Info) {
    // The rs:: prefix is needed: inside a member function the plain name would find this method
    // first, and the call would recurse without end instead of reaching the free function.
    rs::ReadFileInfo(Info);
}

TDateTime TRSCustomMView::FileDate(int32_t idx, bool Edit) {
    return fParts->Fill->FileDate(idx, Edit);
}

// Gives the filling part its way back into the view: the part decides which entries come and in
// what order, and these overrides carry each step out on the view. Being nested, the class may use
// the view's private members, while the part sees just the IRSMFillingHost interface.
class TRSCustomMView::TFillHost final : public IRSMFillingHost {
  public:
    explicit TFillHost(TRSCustomMView& View) : V(View) {}
    void FillBegin() override { V.LockPaint(); }
    // Closes what FillBegin opened, so the two must be called in pairs or the paint lock stays
    // counted. The lock is released before UpdateEx, so that the update is not asked for under
    // this fill's own lock. The selection notice comes last, when a handler can already query the
    // updated view.
    void FillEnd(bool SelectionChanged) override {
        V.UnlockPaint();
        V.UpdateEx(true, false);
        if (SelectionChanged)
            V.DoSelectionChanged();
    }
    int32_t FillCount() override { return V.ImageCount(); }
    TRSImageInfo* FillEntry(int32_t idx) override { return V.ImageInfo(idx); }
    // Asks the application whether an entry may join the list. The answer starts as true, so
    // without an OnImageAdd handler each candidate is accepted, and a handler that leaves the flag
    // alone accepts it too.
    bool FillAllow(int32_t idx, const std::string& Name, bool IsFolder, bool IsHidden, int64_t Size,
                   TDateTime CreateDate, TDateTime EditDate) override {
        bool allow = true;
        if (V.OnImageAdd)
            V.OnImageAdd(&V, idx, Name, IsFolder, IsHidden, Size, CreateDate, EditDate, allow);
        return allow;
    }
    int32_t FillAppend(const std::string& Name) override { return V.AppendImage(Name, true, false); }
    // The order matters: the entry has to exist before it can be named, and DoImageAdded comes
    // last so that whoever hears of the new entry can already read its file name.
    void FillInsert(int32_t idx, const std::string& Name) override {
        V.InsertImageEx(idx, TRSMSelectMode::imsNever);
        V.SetImageFileName(idx, Name);
        V.DoImageAdded(idx);
    }
    void FillClear() override { V.DeleteAllImages(); }
    void FillSetID(int32_t idx, int32_t ID) override { V.SetImageID(idx, ID); }
    // Lines holds top, info and bottom text at indexes 0, 1 and 2, the same order in which the
    // fill methods pass their default texts.
    void FillSetTexts(int32_t idx, const std::array<std::string, 3>& Lines) override {
        V.SetImageTopText(idx, Lines[0]);
        V.SetImageInfoText(idx, Lines[1]);
        V.SetImageBottomText(idx, Lines[2]);
    }
    // Loads in the calling thread's flow and drops the result of ObtainImageNow, so the filling
    // part does not learn from this call whether the image could be read.
    void FillLoadNow(int32_t idx) override { V.ObtainImageNow(idx); }
    void FillArrange() override { V.ArrangeThumbnails(); }
    bool FillShown(int32_t idx) override { return !V.GetImageFiltered(idx); }
    void FillSelectOnly(int32_t idx) override {
        V.DeselectNoUpdate(false);
        V.AddToSelection(idx, false);
    }
    void FillSortReset() override { V.fParts->Entries->ResetSort(); }
    bool FillReports() override { return static_cast<bool>(V.OnProgress); }
    // Checks the handler itself, so a caller that skipped FillReports does no harm. FillReports is
    // there to let the part find out beforehand whether anybody listens.
    void FillProgress(int32_t Percent) override {
        if (V.OnProgress)
            V.OnProgress(&V, Percent);
    }
    void FillFinished() override {
        if (V.OnFinishWork)
            V.OnFinishWork(&V);
    }
    // The abort flag is the multi-image I/O component's (none made: nobody can set it).
    bool FillAborting() override { return V.HasMIO() && V.MIO().Aborting(); }
    void FillClearAbort() override {
        if (V.HasMIO())
            V.MIO().SetAborting(false);
    }

  private:
    TRSCustomMView& V;
};

// TFillHost is defined in this unit alone, so it has to be created here; the rest of the view
// receives it as the interface. The host keeps a plain reference to the view and does not own it,
// so the view must outlive it.
std::unique_ptr<IRSMFillingHost> TRSCustomMView::NewFillHost(TRSCustomMView& View) {
    return std::make_unique<TFillHost>(View);
}

void TRSCustomMView::EnsureImageLoaded(int32_t idx) {
    fParts->EntryLoad->EnsureLoaded(idx);
}

int32_t TRSCustomMView::Seek(TRSIOSeekDestination Destination) {
    return fParts->Grid->Seek(Destination);
}

void TRSCustomMView::ScrollToSelectedImage() {
    fParts->Grid->ScrollToSelectedImage();
}

void TRSCustomMView::DisplayImageAt(int32_t idx, int32_t x, int32_t y) {
    fParts->Grid->DisplayImageAt(idx, x, y);
}

void TRSCustomMView::FillFromDirectory(const std::string& Directory, TRSFolderFileTypes FileTypes,
                                       const std::string& FilterMask, bool LoadOnDemand,
                                       TRSRastrumMViewDefaultText DefaultTopText,
                                       TRSRastrumMViewDefaultText DefaultInfoText,
                                       TRSRastrumMViewDefaultText DefaultBottomText, bool bShowHiddenFiles,
                                       bool bShowFolders) {
    // This overload has no limit parameter and passes -1 in its place. FillRulesFor turns the file
    // type choice, the mask and the two flags into the same kind of rules that the longer overload
    // writes out by hand, so both end in one fill.
    fParts->Fill->FillFromDirectory(Directory, -1,
                                    FillRulesFor(FileTypes, FilterMask, bShowHiddenFiles, bShowFolders),
                                    LoadOnDemand, {DefaultTopText, DefaultInfoText, DefaultBottomText});
}

// Gives the entry list part its questions and its actions on the view. The part works out the
// order, the insertions and the removals; the overrides here change the container and whatever
// else is numbered by entry index: load requests, the filtered count and the animation's images.
class TRSCustomMView::TEntriesHost final : public IRSMEntryEditHost {
  public:
    explicit TEntriesHost(TRSCustomMView& View) : V(View) {}
    int32_t EntryCount() override { return V.ImageCount(); }
    std::string EntryName(int32_t idx) override { return V.ImageInfo(idx)->Filename; }
    TRSSourceType EntrySource(int32_t idx) override { return V.ImageInfo(idx)->SourceType; }
    std::string EntryText(int32_t idx, TRSMTextPos Position) override {
        return V.GetDisplayText(idx, Position, false, false);
    }
    // One factor is widened before the multiplication. Two 32-bit sides can overflow their
    // product: 50000 x 50000 is 2,500,000,000, above the 32-bit limit of 2,147,483,647, and a
    // wrapped value would sort a huge image among the smallest.
    int64_t EntryPixels(int32_t idx) override {
        return static_cast<int64_t>(V.GetImageOriginalWidth(idx)) * V.GetImageOriginalHeight(idx);
    }
    int64_t EntryFileSize(int32_t idx) override { return V.GetImageFileSize(idx); }
    TDateTime EntryDate(int32_t idx, bool Edit) override { return V.FileDate(idx, Edit); }
    std::string EntryFileType(int32_t idx) override { return V.GetImageFileType(idx); }
    bool EntriesFixed() override { return V.fMBitmap->IsVirtual(); }
    // The mutex is held until the function returns, so a loader that needs it to store pixels
    // waits until the new order is complete. It is recursive, which lets Change call overrides
    // such as InsertEntry that lock it again. The update lock keeps the view from updating on a
    // half-changed list and is dropped after Change has returned.
    void Rearrange(const std::function<void()>& Change) override {
        V.AbortAllLoads();
        std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
        V.LockUpdate();
        Change();
        V.fParts->Updates->DropUpdateLock();
    }
    void SwapEntries(int32_t A, int32_t B) override { V.fMBitmap->SwapImages(A, B); }
    void MoveEntry(int32_t idx, int32_t Destination) override { V.fMBitmap->MoveImage(idx, Destination); }
    // A reordering keeps the same set of entries, so only the change event is raised; the checked
    // count, which EntryCountChanged drops, still holds.
    void EntriesReordered() override { V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral); }
    void InsertEntry(int32_t idx) override {
        V.fParts->AllDisplayed = false;
        {
            std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
            V.fMBitmap->InsertImage(idx);
            // Inserting at 3 turns the old entry 3 into entry 4, so load indexes from 3 on go up
            // by one. This happens under the same lock as the insertion, or a loader could store
            // its pixels in the neighbouring entry.
            V.ShiftLoadIndexes(idx, 1);
        }
        ++V.fFilteredCount;
        // The animation keeps its own row of images and gets a new one just when it is exactly one
        // behind: with 6 entries now in the container it must hold 5. The index is capped to the
        // last entry, so a request for 9 among 6 entries goes in at 5.
        if (TRSAnimation* a = V.fParts->Anim->Animation(); a && a->ImageCount() + 1 == V.ImageCount())
            a->InsertImage(std::min(idx, V.ImageCount() - 1));
    }
    void EntryCreated(int32_t idx) override {
        if (V.OnCreateImage)
            V.OnCreateImage(&V, idx);
    }
    void EntryAdded(int32_t idx) override { V.DoImageAdded(idx); }
    // Runs while the entry still exists under its index. The load is cancelled first, so that none
    // is left for an entry about to go, and OnDestroyImage fires before the pixels are dropped, so
    // a handler can still reach them. The entry is looked up after the handler has run, and one
    // without an image needs no further work.
    void EntryLeaving(int32_t idx) override {
        V.CancelImageLoad(idx);
        if (V.OnDestroyImage)
            V.OnDestroyImage(&V, idx);
        if (const TRSImageInfo* info = V.ImageInfo(idx); info && info->image) {
            // If this entry's image is the one held for attached components, the hold is released
            // before the cache is cleared; otherwise HeldImage would go on naming an image that is
            // gone.
            if (info->image == V.fParts->HeldImage)
                V.ReleaseHeldBitmap(true);
            V.ClearImageCache(idx);
        }
    }
    void RemoveEntry(int32_t idx) override {
        {
            // A loader finishing now must see the entries and its index moved together.
            std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
            V.fMBitmap->DeleteImage(idx);
            // Shifting starts behind the removed entry: taking out 3 makes 4 and 5 into 3 and 4. A
            // request for entry 3 itself is not touched here, as EntryLeaving is where it gets
            // cancelled.
            V.ShiftLoadIndexes(idx + 1, -1);
        }
        --V.fFilteredCount;
        if (TRSAnimation* a = V.fParts->Anim->Animation())
            a->DeleteImage(idx);
    }
    void EntryCountChanged() override {
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        V.fParts->Controls->ForgetCheckedCount();
    }
    // The current entry is brought into view only if the caller asks for it and the view's own
    // setting allows it as well.
    void EntriesRefresh(bool ShowCurrent) override {
        V.UpdateEx(false, ShowCurrent && V.fSelectedImageAlwaysVisible);
    }
    void EntriesChanged() override { V.DoChanged(); }
    void EntriesSelectionChanged() override { V.DoSelectionChanged(); }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMEntryEditHost> TRSCustomMView::NewEntriesHost(TRSCustomMView& View) {
    return std::make_unique<TEntriesHost>(View);
}

void TRSCustomMView::ProbeLastSort(TRSRastrumMViewSortBy& OrderBy, bool& Ascending,
                                   bool& CaseSensitive) const {
    fParts->Entries->ProbeLastSort(OrderBy, Ascending, CaseSensitive);
}

int32_t TRSCustomMView::CompareEntries(int32_t A, int32_t B, TRSRastrumMViewSortBy OrderBy,
                                       const TRSMSortOptions& Options) {
    return fParts->Entries->Compare(A, B, OrderBy, Options);
}

void TRSCustomMView::Sort(TRSRastrumMViewSortBy OrderBy, bool Ascending, bool CaseSensitive) {
    // Packs the two flags into sort options and uses the overload below, so both forms follow the
    // same path into the entry list part.
    Sort(OrderBy, SortOptionsOf(Ascending, CaseSensitive));
}

void TRSCustomMView::Sort(TRSRastrumMViewSortBy OrderBy, const TRSMSortOptions& SortOptions) {
    fParts->Entries->Sort(OrderBy, SortOptions);
}

void TRSCustomMView::Sort(const TRSRastrumMViewSortCompare& Compare) {
    fParts->Entries->Sort(Compare);
}

void TRSCustomMView::MoveImage(int32_t idx, int32_t destination) {
    fParts->Entries->Move(idx, destination);
}

void TRSCustomMView::MoveSelectedImagesTo(int32_t beforeImage, bool UseDisplayOrder) {
    fParts->Entries->MoveSelectedTo(beforeImage, UseDisplayOrder);
}

} // namespace rs
