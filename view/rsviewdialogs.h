#pragma once
// The dialogs the image view opens (TRSViewDialogs): a layer's properties with the one undo
// entry a confirmed change records, a new layer with its properties (removed again on
// Cancel, its insertion recorded on OK) and the brush properties of the painting tools. The
// dialogs themselves sit above the view and are installed through rsviewhooks.h; the part
// decides when they run and what follows. It works on the view through its public interface,
// as the layer operations do, and reaches the layer files and the layer operations for the
// undo entries; the view's names are one-line forwards (rastrumview_dialogs.cpp, where the
// part's definitions live too).
#include <cstdint>

namespace rs {

class TRastrumView;
class TRSViewLayerFiles;
class TRSViewLayerOps;
enum class TRSLayerKind : uint8_t;

class TRSViewDialogs {
  public:
    TRSViewDialogs(TRastrumView& View, TRSViewLayerFiles& Files, TRSViewLayerOps& Ops)
        : V(View), fFiles(Files), fOps(Ops) {}
    TRSViewDialogs(const TRSViewDialogs&) = delete;
    TRSViewDialogs& operator=(const TRSViewDialogs&) = delete;

    bool LayerProperties(int32_t LayerIdx);
    bool NewLayer(TRSLayerKind LayerKind, int32_t InsertPos);
    bool BrushProperties(bool ApplyAll);

  private:
    TRastrumView& V;
    TRSViewLayerFiles& fFiles;
    TRSViewLayerOps& fOps;
};

} // namespace rs
