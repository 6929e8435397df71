#pragma once
// The image view's layer files (TRSViewLayerFiles): the layers stream written and read (files,
// the clipboard's layer blocks and the view state's layers), layers imported from files of
// other kinds, and the undo snapshots of the selection and the layers. A part the view holds
// in its parts' holder; the view keeps each public name (View->LayersSaveToStream,
// View->SaveUndoSnapshot) as a one-line forward (rastrumview_layerfile.cpp,
// rastrumview_layerundo.cpp), where the names are described, beside the host. The definitions
// live in rsviewlayerfiles_stream.cpp and rsviewlayerfiles_snapshot.cpp, which do not include
// the view's header.
//
// A reader parses a whole stream into a list of its own (TParsed) and puts it in place only
// once every record was read, so a refused stream leaves the view as it was. The part reads
// the layers, the update with its locks, the selection and the components from the shared
// context, and is handed the layer operations and the layer editing; it asks its host
// (IRSViewLayerFilesHost) only for what the view alone has: the view as the layers' owner and
// as the sender of progress events, its image bitmap fields and the bitmap lent to it, its
// layer options, the views an import reads into, and what a descendant of the view may
// extend (the update, the image's change, Blank, waiting for the image, the legacy bitmap,
// the current layer, the layer selection's event).
//
// The import of vector-object files goes through a hook the vector-object library, which sits
// above the view, fills in (TRSVectorFileImport).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsdeftypes.h"
#include "rsitemstack.h"
#include "rslayerowner.h"
#include "rsundostore.h"

namespace rs {

class TMemoryStream;
class TObject;
class TRastrumIO;
class TRastrumView;
class TRSViewContext;
class TRSViewLayerEditing;
class TRSViewLayerOps;
class TRSBitmap;
class TRSLayer;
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
// The hook as the vector-object library filled it in.
const TRSVectorFileImport& VectorFileImport();

// The newest layers stream version the readers take, and the one the writer puts down.
inline constexpr int32_t kLayersStreamVersion = 10310;

// A view of its own that an import reads a file into. The host makes it, as only the view
// knows views; it goes with the object.
class IRSViewImport {
  public:
    virtual ~IRSViewImport() = default;
    // Its I/O component: a raster file is read by it.
    virtual TRastrumIO& IO() = 0;
    // The image of its layer 0.
    virtual TRSBitmap* Image() = 0;
    // Its vector objects added as layers to the view that imports: the number added.
    virtual int32_t ObjectsToLayers() = 0;
};

// What the layer files ask of the view: what the view alone has, and what a descendant of
// the view may extend.
class IRSViewLayerFilesHost {
  public:
    virtual ~IRSViewLayerFilesHost() = default;
    // The view as the owner of the layers it reads, and as the sender of progress events
    // when it has no I/O component.
    virtual IRSLayerOwner& FilesLayerOwner() = 0;
    virtual TObject& FilesSender() = 0;
    // The image bitmap the view shows and edits, and whether it may be used.
    virtual void SetImageBitmap(TRSBitmap* Bitmap, bool Valid) = 0;
    // The bitmap lent to the view (SetExternalBitmap) is let go of: the list that showed it
    // was replaced as a whole.
    virtual void DropExternalBitmap() = 0;
    // The view's layer options.
    virtual TRSLayerOptions FilesLayerOptions() = 0;
    // A new view to read a raster file into; a vector-object, combined or drawing file read
    // into a view of its own by the vector-object library's hook (nullptr when it does not
    // read; a drawing is laid onto a white image of the size given).
    virtual std::unique_ptr<IRSViewImport> FilesNewImport() = 0;
    virtual std::unique_ptr<IRSViewImport> FilesReadVectorImport(const std::string& FileName, TStream* Stream,
                                                                 int32_t FileFormat, int32_t DrawingWidth,
                                                                 int32_t DrawingHeight) = 0;
    // The view's own, which a descendant may extend.
    virtual void FilesWaitForImage() = 0;
    virtual bool FilesLegacyBitmap() = 0;
    virtual void FilesUpdate() = 0;
    virtual void FilesImageChange(int32_t ChangeSource) = 0;
    virtual void FilesBlank() = 0;
    virtual void FilesBitmapChangeEvents(TRSChangeType Change) = 0;
    virtual void FilesSetLayersCurrent(int32_t Index) = 0;
    virtual void FilesLayerSelectionChange(TRSLayer* Sender) = 0;
};

class TRSViewLayerFiles {
  public:
    TRSViewLayerFiles(TRSViewContext& Context, IRSViewLayerFilesHost& Host, TRSViewLayerOps& Ops,
                      TRSViewLayerEditing& Editing)
        : fCtx(Context), fHost(Host), fOps(Ops), fEditing(Editing) {}
    TRSViewLayerFiles(const TRSViewLayerFiles&) = delete;
    TRSViewLayerFiles& operator=(const TRSViewLayerFiles&) = delete;

    // A layers stream as read, before it is put in place.
    struct TParsed {
        int32_t Version = 0;
        int32_t Compression = 0;
        int32_t Count = 0;
        int32_t Width = 0, Height = 0;
        std::string Description;
        // The first of Layers is the stream's layer 0 and replaces the view's own.
        bool FirstIsLayer0 = false;
        // Every record read, in stream order (bottom first); their owner is the view.
        std::vector<std::unique_ptr<TRSLayer>> Layers;
    };

    // ---- the layers stream ----
    void SaveToStream(TStream& Stream, int32_t CompressionFormat, bool SelectedOnly, bool ExcludeLayer0,
                      bool ExcludeImageLayers, bool SaveThumbnail, const TRSProgressEvent& ProgressEvent);
    void SaveToFile(const std::string& FileName, int32_t CompressionFormat);
    bool LoadFromStream(TStream& Stream, bool Append, const TRSProgressEvent& ProgressEvent);
    bool LoadFromFile(const std::string& FileName, bool Append);
    static bool ReadHeader(TStream& Stream, std::array<uint8_t, 25>& Header, int32_t& Width, int32_t& Height,
                           std::string& Description, bool& Layer0Included, bool ReadThumbnail,
                           TRSBitmap* Thumbnail);
    // The stream read whole into Parsed (nothing of the view changes); false when it is refused.
    bool Parse(TStream& Stream, bool Append, TParsed& Parsed, const TRSProgressEvent& ProgressEvent);
    // Puts a parsed stream in place (cannot fail) and sets the I/O parameters.
    void Apply(TParsed& Parsed, bool Append);
    // A layers block from the clipboard added above the layers, with the paste's undo entry;
    // the new current layer, -1 (nothing changed or recorded) for a block that is refused.
    int32_t AppendFromStream(TStream& Stream);
    int32_t Import(const std::string& FileName, TStream* Stream, int32_t FileFormat, bool Append);

    // ---- undo ----
    void MakeGuidUnique(TRSLayer& Layer);
    bool SaveSnapshot(TRSUndoSource Source, TStream& Stream);
    void RestoreSnapshot(TRSUndoSource Source, TStream& Stream);
    // While Snapshot is held, an entry of Source that asks for a snapshot gets it instead of
    // the layers as they are now (an entry recorded after the change it undoes); nullptr ends
    // the hold.
    void HoldSnapshot(TMemoryStream* Snapshot, TRSUndoSource Source) {
        fHeld = Snapshot;
        fHeldSource = Source;
    }
    // HoldSnapshot for the life of the object, ended also when an exception passes.
    class THold {
      public:
        THold(TRSViewLayerFiles& Files, TMemoryStream& Snapshot, TRSUndoSource Source) : fFiles(Files) {
            fFiles.HoldSnapshot(&Snapshot, Source);
        }
        ~THold() { fFiles.HoldSnapshot(nullptr, TRSUndoSource::rsuLayer); }
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

      private:
        TRSViewLayerFiles& fFiles;
    };

  private:
    // Reads an rsuObjectsAndLayers snapshot into a new list and swaps it in.
    void RestoreStack(TStream& Stream);
    // The sender of progress events: the I/O component, or the view when it has none.
    TObject* ProgressSender();
    // Whether the user's edits record undo (the layer options).
    bool UndoByUser();

    TRSViewContext& fCtx;
    IRSViewLayerFilesHost& fHost;
    TRSViewLayerOps& fOps;
    TRSViewLayerEditing& fEditing;
    TMemoryStream* fHeld = nullptr;
    TRSUndoSource fHeldSource = TRSUndoSource::rsuLayer;
};

} // namespace rs
