// The image view's side of its layer files (rsviewlayerfiles.h): what the part asks of the
// view, and the view's names of the layers stream and the import.
#include <memory>
#include <utility>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewlayerfiles.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

// A view an import reads a file into, and the view that imports.
class TImportView final : public IRSViewImport {
  public:
    // Takes over View but only borrows Dest, so the import object must be gone before the
    // importing view is. View must not be null, because the methods below use it without a test;
    // ImportInto sees to that.
    TImportView(std::unique_ptr<TRastrumView> View, TRastrumView& Dest)
        : fView(std::move(View)), fDest(Dest) {}
    TRastrumIO& IO() override { return fView->IO(); }
    // The file's picture is the bitmap of the held view's layer 0. GetLayer(0) is used unchecked,
    // so this relies on the read view having a layer 0.
    TRSBitmap* Image() override { return fView->GetLayer(0)->Bitmap(); }
    // The held view is the source and comes first, the importing view second; swapping them would
    // move layers the wrong way.
    int32_t ObjectsToLayers() override { return VectorFileImport().ObjectsToLayers(*fView, fDest); }

  private:
    std::unique_ptr<TRastrumView> fView;
    TRastrumView& fDest;
};

// View as an import into Dest; nullptr for no view.
std::unique_ptr<IRSViewImport> ImportInto(std::unique_ptr<TRastrumView> View, TRastrumView& Dest) {
    // The null test comes before the wrapping, so a failed read reaches the caller as nullptr
    // rather than as an object that fails at its first call.
    return View ? std::make_unique<TImportView>(std::move(View), Dest) : nullptr;
}

} // namespace

// Gives the layer files part its way back into the view. Being nested in TRastrumView, it can set
// members such as fRSBitmap directly, while the part knows only the interface. It keeps a plain
// reference, so it must not be used after the view is gone.
class TRastrumView::TLayerFilesHost final : public IRSViewLayerFilesHost {
  public:
    explicit TLayerFilesHost(TRastrumView& View) : V(View) {}
    IRSLayerOwner& FilesLayerOwner() override { return V; }
    TObject& FilesSender() override { return V; }
    // Sets the pointer and its validity flag together, so the two cannot disagree between calls.
    // Nothing is repainted or announced here; FilesUpdate and FilesImageChange are separate calls.
    void SetImageBitmap(TRSBitmap* Bitmap, bool Valid) override {
        V.fRSBitmap = Bitmap;
        V.fRSBitmapValid = Valid;
    }
    void DropExternalBitmap() override { V.fParts->Binding->DropExternalBitmap(); }
    TRSLayerOptions FilesLayerOptions() override { return V.LayerOptions(); }
    // Each call makes another view, so the file is read apart from the layers of V, which serves
    // only as the destination.
    std::unique_ptr<IRSViewImport> FilesNewImport() override { return ImportInto(TRastrumView::Create(), V); }
    std::unique_ptr<IRSViewImport> FilesReadVectorImport(const std::string& FileName, TStream* Stream,
                                                         int32_t FileFormat, int32_t DrawingWidth,
                                                         int32_t DrawingHeight) override {
        return ImportInto(VectorFileImport().Read(FileName, Stream, FileFormat, DrawingWidth, DrawingHeight),
                          V);
    }
    void FilesWaitForImage() override { V.WaitForImageReady(); }
    bool FilesLegacyBitmap() override { return V.LegacyBitmap(); }
    void FilesUpdate() override { V.Update(); }
    void FilesImageChange(int32_t ChangeSource) override { V.ImageChange(ChangeSource); }
    void FilesBlank() override { V.Blank(); }
    void FilesBitmapChangeEvents(TRSChangeType Change) override { V.CallBitmapChangeEvents(Change); }
    void FilesSetLayersCurrent(int32_t Index) override { V.SetLayersCurrent(Index); }
    void FilesLayerSelectionChange(TRSLayer* Sender) override { V.DoLayerSelectionChange(Sender); }

  private:
    TRastrumView& V;
};

// The host class is defined in this source file, so other code has to get one through this
// function and sees only the interface.
std::unique_ptr<IRSViewLayerFilesHost> TRastrumView::NewLayerFilesHost(TRastrumView& View) {
    return std::make_unique<TLayerFilesHost>(View);
}

void TRastrumView::LayersSaveToStream(TStream& Stream, int32_t CompressionFormat, bool SelectedOnly,
                                      bool ExcludeLayer0, bool ExcludeImageLayers, bool SaveThumbnail,
                                      const TRSProgressEvent& ProgressEvent) {
    fParts->LayerFiles->SaveToStream(Stream, CompressionFormat, SelectedOnly, ExcludeLayer0,
                                     ExcludeImageLayers, SaveThumbnail, ProgressEvent);
}

// Selection, exclusions, thumbnail and progress can be chosen only with the stream version above;
// here the part decides them.
void TRastrumView::LayersSaveToFile(const std::string& FileName, int32_t CompressionFormat) {
    fParts->LayerFiles->SaveToFile(FileName, CompressionFormat);
}

bool TRastrumView::LayersLoadFromStream(TStream& Stream, bool Append, const TRSProgressEvent& ProgressEvent) {
    return fParts->LayerFiles->LoadFromStream(Stream, Append, ProgressEvent);
}

bool TRastrumView::LayersLoadFromFile(const std::string& FileName, bool Append) {
    return fParts->LayerFiles->LoadFromFile(FileName, Append);
}

// Calls a static function of the part and never touches fParts, so reading a header leaves the
// layers of the view alone. Results come back through the reference parameters, and Thumbnail is
// passed on as given.
bool TRastrumView::ReadLayersStreamHeader(TStream& Stream, std::array<uint8_t, 25>& Header, int32_t& Width,
                                          int32_t& Height, std::string& Description, bool& Layer0Included,
                                          bool ReadThumbnail, TRSBitmap* Thumbnail) {
    return TRSViewLayerFiles::ReadHeader(Stream, Header, Width, Height, Description, Layer0Included,
                                         ReadThumbnail, Thumbnail);
}

// Name and stream are both handed over, and the part chooses between them. For the reading it can
// come back to the host's FilesNewImport or FilesReadVectorImport.
int32_t TRastrumView::LayersImport(const std::string& FileName, TStream* Stream, int32_t FileFormat,
                                   bool Append) {
    return fParts->LayerFiles->Import(FileName, Stream, FileFormat, Append);
}

int32_t TRastrumView::AppendLayersFromStream(TStream& Stream) {
    return fParts->LayerFiles->AppendFromStream(Stream);
}

} // namespace rs
