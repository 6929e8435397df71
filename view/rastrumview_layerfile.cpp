// The image view's side of its layer files (rsviewlayerfiles.h): what the part asks of the
// view, and the view's names of the layers stream and the import.
#include <memory>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewlayerfiles.h"
#include "rsxbitmaps.h"

namespace rs {

class TRastrumView::TLayerFilesHost final : public IRSViewLayerFilesHost {
  public:
    explicit TLayerFilesHost(TRastrumView& View) : V(View) {}
    TRSItemStack<TRSLayer>& Stack() override { return V.fLayers; }
    void SetImageBitmap(TRSBitmap* Bitmap, bool Valid) override {
        V.fRSBitmap = Bitmap;
        V.fRSBitmapValid = Valid;
    }
    void DropExternalBitmap() override { V.fParts->Binding->DropExternalBitmap(); }

  private:
    TRastrumView& V;
};

std::unique_ptr<IRSViewLayerFilesHost> TRastrumView::NewLayerFilesHost(TRastrumView& View) {
    return std::make_unique<TLayerFilesHost>(View);
}

void TRastrumView::LayersSaveToStream(TStream& Stream, int32_t CompressionFormat, bool SelectedOnly,
                                      bool ExcludeLayer0, bool ExcludeImageLayers, bool SaveThumbnail,
                                      const TRSProgressEvent& ProgressEvent) {
    fParts->LayerFiles->SaveToStream(Stream, CompressionFormat, SelectedOnly, ExcludeLayer0,
                                     ExcludeImageLayers, SaveThumbnail, ProgressEvent);
}

void TRastrumView::LayersSaveToFile(const std::string& FileName, int32_t CompressionFormat) {
    fParts->LayerFiles->SaveToFile(FileName, CompressionFormat);
}

bool TRastrumView::LayersLoadFromStream(TStream& Stream, bool Append, const TRSProgressEvent& ProgressEvent) {
    return fParts->LayerFiles->LoadFromStream(Stream, Append, ProgressEvent);
}

bool TRastrumView::LayersLoadFromFile(const std::string& FileName, bool Append) {
    return fParts->LayerFiles->LoadFromFile(FileName, Append);
}

bool TRastrumView::ReadLayersStreamHeader(TStream& Stream, std::array<uint8_t, 25>& Header, int32_t& Width,
                                          int32_t& Height, std::string& Description, bool& Layer0Included,
                                          bool ReadThumbnail, TRSBitmap* Thumbnail) {
    return TRSViewLayerFiles::ReadHeader(Stream, Header, Width, Height, Description, Layer0Included,
                                         ReadThumbnail, Thumbnail);
}

int32_t TRastrumView::LayersImport(const std::string& FileName, TStream* Stream, int32_t FileFormat,
                                   bool Append) {
    return fParts->LayerFiles->Import(FileName, Stream, FileFormat, Append);
}

int32_t TRastrumView::AppendLayersFromStream(TStream& Stream) {
    return fParts->LayerFiles->AppendFromStream(Stream);
}

} // namespace rs
