// Writing a thumbnail view's edit back to the image's file (see rsmviewautosave.h).
#include <memory>
#include <string>
#include <vector>

#include "rastrumio.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsjpegtransform.h"
#include "rsmimageedit.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsmviewautosave.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "sysutils.h"

namespace rs {

namespace {

// A folder view does not watch its folder while one of its files is replaced; the watch
// comes back however the save ends.
class TWatchPause {
  public:
    // For a view that is not a folder view the cast gives null, and both constructor and
    // destructor do nothing.
    explicit TWatchPause(TRSCustomMView& View) : fFolder(dynamic_cast<TRastrumFolderMView*>(&View)) {
        if (fFolder) {
            // The state is read before the watch is switched off; the other way round the
            // destructor would find false and leave it off.
            fWasOn = fFolder->AutoRefresh();
            fFolder->SetAutoRefresh(false);
        }
    }
    ~TWatchPause() {
        if (fFolder && fWasOn)
            fFolder->SetAutoRefresh(true);
    }
    // A copy would switch the watch on when it dies, while the first object still needs it off.
    TWatchPause(const TWatchPause&) = delete;
    TWatchPause& operator=(const TWatchPause&) = delete;

  private:
    TRastrumFolderMView* fFolder;
    bool fWasOn = false;
};

// Hands the borrowed image back however the save ends.
class TBorrowedImage {
  public:
    TBorrowedImage(TRSCustomMView& View, int32_t Index)
        : fView(View), fIndex(Index), fBitmap(View.GetTRSBitmap(Index, true)) {}
    // A null bitmap was never borrowed, so nothing is released for it.
    ~TBorrowedImage() {
        if (fBitmap)
            fView.ReleaseBitmap(fIndex, true);
    }
    TBorrowedImage(const TBorrowedImage&) = delete;
    TBorrowedImage& operator=(const TBorrowedImage&) = delete;
    TRSBitmap* Bitmap() const { return fBitmap; }

  private:
    TRSCustomMView& fView;
    int32_t fIndex;
    TRSBitmap* fBitmap;
};

// Compares in lower case, so "Plan.RSN" counts as a layer file too.
bool IsLayerFileName(const std::string& FileName) {
    const std::string ext = LowerCase(ExtractFileExt(FileName));
    return ext == ".rsn" || ext == ".rastrum";
}

std::string WriteFailed(const std::string& FileName) {
    return "The changes could not be written to \"" + FileName + "\"";
}

} // namespace

bool IsJpegFileName(const std::string& FileName) {
    const std::string ext = LowerCase(ExtractFileExt(FileName));
    return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jif";
}

bool CanAutoSaveImage(TRSCustomMView& View, int32_t Index, std::string* Refusal) {
    // Cleared first, so the silent returns below leave no message from an earlier call in the
    // caller's string.
    if (Refusal)
        Refusal->clear();
    if (!View.Enabled() || Index < 0 || Index >= View.ImageCount())
        return false;
    const std::string name = View.GetImageFileName(Index);
    if (name.empty() || name.find("::") != std::string::npos || IsLayerFileName(name))
        return false;
    // From here on a refusal has a message. The first test that fails supplies it, so frames are
    // counted only in a file that exists and whose format can be written.
    std::string why;
    const TRSFormatDescriptor* format = FormatRecord(FileNameToFileType(name));
    if (format == nullptr || !format->CanWrite)
        why = "\"" + name + "\" is of a format that cannot be written; the changes were not saved";
    else if (!FileExists(name))
        why = "\"" + name + "\" no longer exists; the changes were not saved";
    else if (GetFileFrameCount(name) > 1)
        why = "\"" + name + "\" holds more than one page or frame; the changes were not saved";
    else if (!IsJpegFileName(name) && JpegFileIsReadOnly(name))
        why = "\"" + name + "\" is read-only; the changes were not saved";
    if (Refusal)
        *Refusal = why;
    return why.empty();
}

std::string AutoSaveImage(TRSCustomMView& View, int32_t Index, const TRSMImageEdit* Edit,
                          int32_t JpegQuality) {
    std::string refusal;
    // A silent skip returns an empty refusal, which the caller cannot tell from a file written.
    if (!CanAutoSaveImage(View, Index, &refusal))
        return refusal;
    const std::string name = View.GetImageFileName(Index);
    std::string error;
    try {
        // Declared inside the try block, so the watch is back before the handler runs and before
        // the view's update below.
        TWatchPause pause(View);
        if (Edit != nullptr && IsJpegFileName(name)) {
            // Read-only files are never forced; all markers are kept.
            if (!TransformJpegFile(name, static_cast<uint8_t>(LosslessJpegTransformOf(*Edit)), false, 2,
                                   TRect{}, true, false))
                error = "Unexpected error while performing lossless transformation";
        } else if (Edit != nullptr) {
            // The file read again whole: the view may hold no more than a thumbnail.
            TRSBitmap full;
            TIOParams params;
            if (!full.Read(name, &params))
                error = WriteFailed(name);
            else {
                // The edit touches only the bitmap in memory. A failed read does not get here, so
                // the file is not written from an incomplete picture.
                ApplyMImageEdit(full, *Edit);
                if (!full.Write(name, &params))
                    error = WriteFailed(name);
            }
        } else {
            // The file's own parameters (its JPEG quality among them) for the rewrite.
            TRastrumIO reader(nullptr);
            reader.ParamsFromFile(name, true);
            TIOParams params;
            params.Assign(reader.Params());
            // With 0 the quality read from the file stays; with 90 it becomes 90.
            if (JpegQuality > 0)
                params.SetJPEG_Quality(JpegQuality);
            // Declared after the pause and so destroyed first: the image is handed back before the
            // folder is watched again.
            TBorrowedImage image(View, Index);
            if (image.Bitmap() == nullptr || !image.Bitmap()->Write(name, &params))
                error = WriteFailed(name);
        }
    } catch (const Exception& E) {
        // The failure becomes the returned message; an exception of another type passes on to the
        // caller and skips the update below.
        error = E.Message();
    }
    // Reached after a success and after a failure caught above, but not after a refusal or a skip.
    View.DelayedUpdateAttachedRastrumView();
    return error;
}

} // namespace rs
