// The I/O component's open and save dialogs, through the dialog a floor above installs.
#include <mutex>
#include <utility>

#include "rastrumio.h"

namespace rs {

namespace {

// Forwards the open and save dialog calls to one process-wide callable and returns the file name
// it gives. Both methods take a copy of that callable, pack their arguments into a request and
// call the copy with the component itself. The mutex guards the shared slot only while it is
// copied or swapped.
std::mutex gFileDialogLock;
TIOFileDialog gFileDialog;

// Returns a copy so the lock is released before the dialog runs; a dialog that calls
// SetIOFileDialog would otherwise block on this non-recursive mutex.
TIOFileDialog InstalledFileDialog() {
    std::lock_guard<std::mutex> lock(gFileDialogLock);
    return gFileDialog;
}

} // namespace

TIOFileDialog SetIOFileDialog(TIOFileDialog Dialog) {
    std::lock_guard<std::mutex> lock(gFileDialogLock);
    // The previous dialog goes back to the caller, who can reinstall it later.
    return std::exchange(gFileDialog, std::move(Dialog));
}

std::string TRastrumIO::ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                          bool AlwaysAnimate, int32_t FilterIndex,
                                          const std::string& ExtendedFilters, const std::string& Title,
                                          const std::string& Filter, int32_t DefaultFileType,
                                          int32_t LimitToFileType, TRSShowFormats ShowFormats) {
    const TIOFileDialog dialog = InstalledFileDialog();
    // With no dialog installed the result is an empty name, which callers cannot tell from a
    // dialog that returned one.
    if (!dialog)
        return {};
    // Initialised by position, so the order must follow the struct's fields.
    const TIOFileDialogRequest r{false,           InitialDir,      InitialFileName, AlwaysAnimate,
                                 FilterIndex,     ExtendedFilters, Title,           Filter,
                                 DefaultFileType, LimitToFileType, ShowFormats,     false};
    int32_t frame = 0;
    std::string name = dialog(*this, r, frame);
    // An empty name leaves the image index untouched, whatever the dialog put in frame.
    if (!name.empty())
        Params().SetImageIndex(frame);
    return name;
}

std::string TRastrumIO::ExecuteSaveDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                          bool AlwaysAnimate, int32_t FilterIndex,
                                          const std::string& ExtendedFilters, const std::string& Title,
                                          const std::string& Filter, int32_t DefaultFileType,
                                          int32_t LimitToFileType, TRSShowFormats ShowFormats,
                                          bool OverwritePrompt) {
    const TIOFileDialog dialog = InstalledFileDialog();
    if (!dialog)
        return {};
    const TIOFileDialogRequest r{
        true,  InitialDir, InitialFileName, AlwaysAnimate,   FilterIndex, ExtendedFilters,
        Title, Filter,     DefaultFileType, LimitToFileType, ShowFormats, OverwritePrompt};
    int32_t frame = 0;
    // The frame is required by the call but dropped here: saving leaves the image index alone.
    return dialog(*this, r, frame);
}

} // namespace rs
