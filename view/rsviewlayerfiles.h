#pragma once
// The image view's layer files and its state stream (TRSViewLayerFiles): writing and reading
// the layers stream, its header, layers imported from other files, and the view state that
// wraps the layers with the selection, zoom, placement and settings. A public base of
// TRastrumView, so the view keeps each name (View->LayersSaveToStream, View->LoadState) while
// this header holds them; the definitions live in rastrumview_layerfile.cpp and
// rastrumview_state.cpp and reach the view through View().
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rsdefs.h"
#include "rsviewpart.h"

namespace rs {

class TRastrumView;
class TRSBitmap;
class TStream;

// What LayersImport needs of the vector-object library, which sits above the view: reading a
// vector-object, combined or drawing-exchange file into a view of its own (nullptr when it
// does not read; a drawing is laid onto a white image of the size given), and adding that
// view's objects to another view as layers (the number added).
struct TRSVectorFileImport {
    std::function<std::unique_ptr<TRastrumView>(const std::string& FileName, TStream* Stream,
                                                int32_t FileFormat, int32_t DrawingWidth,
                                                int32_t DrawingHeight)>
        Read;
    std::function<int32_t(TRastrumView& From, TRastrumView& Dest)> ObjectsToLayers;
};
// Filled by the vector-object library when it is registered; empty members: not available.
void SetVectorFileImport(TRSVectorFileImport Import);

class TRSViewLayerFiles : public TRSViewPart<TRSViewLayerFiles> {
  public:
    // --- layer files and the view state (rastrumview_layerfile.cpp, rastrumview_state.cpp) ---
    // The layers stream: "RASTRUMLAYERS", version 10310, the records' compression format,
    // the record count, the layers rectangle's size, a description, whether the first
    // record is layer 0, an optional JPEG thumbnail, then one layer record per layer, bottom
    // first. Readers parse the whole stream into a list of their own and put it in place
    // only when every record has been read and checked: a stream they refuse returns False
    // and leaves the view exactly as it was.
    //
    // Writes the layers that pass the filters (SelectedOnly: the selected ones only; the
    // image layers and layer 0 left out on request). The thumbnail (SaveThumbnail, and a
    // ThumbnailSize of the settings of 1 or more) is the merged picture with its smaller
    // side brought down to ThumbnailSize. ProgressEvent gets 0 and a percentage per layer.
    void LayersSaveToStream(TStream& Stream, int32_t CompressionFormat = -1, bool SelectedOnly = false,
                            bool ExcludeLayer0 = false, bool ExcludeImageLayers = false,
                            bool SaveThumbnail = false, const TRSProgressEvent& ProgressEvent = nullptr);
    // Replaces the layers by the stream's (layer 0 takes the first record when the stream
    // holds one for it) or, with Append, adds them above the existing ones. False, nothing
    // changed, for a wrong magic, a version below 1 or above 10310, a count or length the
    // stream cannot hold, or any record that does not read.
    bool LayersLoadFromStream(TStream& Stream, bool Append = false,
                              const TRSProgressEvent& ProgressEvent = nullptr);
    // The file forms: every layer, no thumbnail; the file is replaced only when written whole.
    void LayersSaveToFile(const std::string& FileName, int32_t CompressionFormat = -1);
    bool LayersLoadFromFile(const std::string& FileName, bool Append = false);
    // Reads the header of a layers stream: the first 25 bytes (magic, version, compression,
    // count), the size and description (version 7000 on, else 0 and empty), whether layer 0
    // comes first (True before version 8002) and, with ReadThumbnail, the thumbnail, decoded
    // into Thumbnail when one is given (cleared when the stream has none) and skipped
    // otherwise. False for another magic, a version outside 1 .. 10310 or a field the
    // stream does not hold; the stream then stands anywhere in what was read.
    static bool ReadLayersStreamHeader(TStream& Stream, std::array<uint8_t, 25>& Header, int32_t& Width,
                                       int32_t& Height, std::string& Description, bool& Layer0Included,
                                       bool ReadThumbnail, TRSBitmap* Thumbnail);
    // Layers from a file of another kind: an image file (FileFormat 0: detected) replaces
    // the image unless Append and adds no layer (0). Vector-object (25), combined (27) and
    // drawing-exchange files (9001, or a name ending in ".dxf") are read by the vector-object
    // library into a view of its own, whose image replaces this one's unless Append and whose
    // objects become layers: the number of layers added. -1, the view unchanged, for every
    // file that cannot be read (and for those three kinds when that library did not start).
    int32_t LayersImport(const std::string& FileName, TStream* Stream, int32_t FileFormat, bool Append);

    // The view state stream: "RASTRUMVIEWSTATE", version 86, the selection block, zoom,
    // origin, alignments, filter, background, grid, fit flags, the option and interaction
    // sets, scroll bars, the alpha setting, the sizes of the client and the control (not
    // read back) and the layers stream. The reader takes versions 1 to 86; it reads and
    // checks everything (ordinals, sets, zooms from 0.01 to 100000, the selection block, the
    // layers) before anything is applied, and returns False, the view unchanged, otherwise.
    void SaveState(TStream& Stream);
    void SaveState(const std::string& FileName);
    bool LoadState(TStream& Stream);
    bool LoadState(const std::string& FileName);
    // Back to the empty state of a new view: no playback, no selection, no layers but an
    // empty layer 0, default I/O parameters, zoom 100 at the origin, centred, no undo.
    void ResetState();
    // Reads a selection block at the stream's position without applying it and leaves the
    // stream after it; false for a block LoadSelectionFromStream refuses.
    static bool CheckSelectionBlock(TStream& Stream);

  protected:
    TRSViewLayerFiles();
    ~TRSViewLayerFiles();

    struct TParsedLayers;
    // The layers stream read whole into Parsed (nothing of the view changes); false when it
    // is refused.
    bool ParseLayersStream(TStream& Stream, bool Append, TParsedLayers& Parsed,
                           const TRSProgressEvent& ProgressEvent);
    // Puts a parsed stream in place (cannot fail) and sets the I/O parameters.
    void ApplyParsedLayers(TParsedLayers& Parsed, bool Append);
};

} // namespace rs
