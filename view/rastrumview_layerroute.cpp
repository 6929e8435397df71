// The I/O component's route to layer files: its LoadFromFileRSN/LoadFromStreamRSN and
// SaveToFileRSN/SaveToStreamRSN read and write through the attached image view's layers
// stream, and merge a layer file into a bitmap through a view of their own when no image
// view is attached. The I/O library sits below the views, so the view installs the route.
#include <memory>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"

namespace rs {

void RegisterLayerFileRoute() {
    static const bool installed = [] {
        TRSLayerFileRoute r;
        r.HasLayers = [](IRSView* View) { return dynamic_cast<TRastrumView*>(View) != nullptr; };
        r.Load = [](IRSView& View, TStream& Stream, bool Append, const TRSProgressEvent& Progress) {
            auto& v = dynamic_cast<TRastrumView&>(View);
            const bool ok = v.LayersLoadFromStream(Stream, Append, Progress);
            if (ok && !Append)
                v.RS_SetImageHasContent(true);
            return ok;
        };
        r.LoadMerged = [](TStream& Stream, TRSBitmap& Dest) {
            auto v = TRastrumView::Create<TRastrumView>();
            return v->LayersLoadFromStream(Stream, false) && v->LayersSaveMergedTo(&Dest);
        };
        r.Save = [](IRSView& View, TStream& Stream, int32_t Compression, bool StoreBackground,
                    const TRSProgressEvent& Progress) {
            dynamic_cast<TRastrumView&>(View).LayersSaveToStream(Stream, Compression, false, !StoreBackground,
                                                                 false, true, Progress);
        };
        r.ReadHeader = [](TStream& Stream, TRSLayerFileHeader& H, TRSBitmap* Thumbnail) {
            std::array<uint8_t, 25> head{};
            bool layer0 = true;
            if (!TRastrumView::ReadLayersStreamHeader(Stream, head, H.Width, H.Height, H.Description, layer0,
                                                      true, Thumbnail))
                return false;
            const auto int32At = [&head](size_t At) {
                return static_cast<int32_t>(
                    static_cast<uint32_t>(head[At]) | static_cast<uint32_t>(head[At + 1]) << 8 |
                    static_cast<uint32_t>(head[At + 2]) << 16 | static_cast<uint32_t>(head[At + 3]) << 24);
            };
            H.Version = int32At(13);
            H.Compression = int32At(17);
            H.Count = int32At(21);
            return true;
        };
        SetLayerFileRoute(std::move(r));
        return true;
    }();
    (void)installed;
}

} // namespace rs
