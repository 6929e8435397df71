// Drawings into the vector view, and the files the image view imports as layers through a
// vector view of its own (object files, combined files, drawings), with the registration
// that lets it.
#include "rsvect.h"

#include "rsformats.h"
#include "rsstartup.h"
#include "rsvectdxf.h"
#include "rsvectextended.h"
#include "rsviewlayerfiles.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

namespace {

constexpr int32_t kDrawingFormat = 9001;

std::unique_ptr<TRastrumView> ReadVectorFile(const std::string& FileName, TStream* Stream, int32_t Format,
                                             int32_t W, int32_t H) {
    auto V = TRastrumVect::CreateInternal();
    bool ok = false;
    if (Format == kDrawingFormat) {
        // The drawing is laid onto a white image.
        TRSBitmap* Img = V->GetLayer(0)->Bitmap();
        Img->Allocate(W, H, TRSPixelFormat::rs24RGB);
        Img->Fill(255.0);
        V->ImageChange(2);
        ok = Stream ? V->ImportDXFStream(*Stream) : V->ImportDXF(FileName);
    } else if (Format == ft::RSV) {
        ok = Stream ? V->LoadFromStreamRSV(*Stream, false) : V->LoadFromFileRSV(FileName, false);
    } else if (Format == ft::ALL) {
        ok = Stream ? V->LoadFromStreamAll(*Stream) : V->LoadFromFileAll(FileName);
    }
    if (!ok)
        return nullptr;
    return V;
}

int32_t ObjectsToLayers(TRastrumView& From, TRastrumView& Dest) {
    auto* V = dynamic_cast<TRastrumVect*>(&From);
    return V ? V->CopyAllObjectsTo(Dest) : 0;
}

void StartVectorEditor() {
    CreateExtendedObjectRegistry();
    (void)VectClipboardFormat();
}

} // namespace

bool TRastrumVect::ImportDXFStream(TStream& Stream) {
    TRSBitmap* Img = LayerBitmap(0);
    const int32_t W = Img ? Img->Width() : 0, H = Img ? Img->Height() : 0;
    bool ok = false;
    try {
        ok = ImportDXFObjects(fStore, DXFPrototype(fStore.Template()), Stream, W, H);
    } catch (const Exception&) {
        ok = false;
    }
    VectChanged();
    Update();
    return ok;
}

bool TRastrumVect::ImportDXF(const std::string& FileName) {
    std::unique_ptr<TFileStream> F;
    try {
        F = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const Exception&) {
        Update();
        return false;
    }
    return ImportDXFStream(*F);
}

void RegisterVectorEditorUnit() {
    RegisterStaticUnit(TRSStaticUnitStep::VectorEditorUnit, &StartVectorEditor, &FreeExtendedObjectRegistry);
    SetVectorFileImport(TRSVectorFileImport{&ReadVectorFile, &ObjectsToLayers});
}

} // namespace rs
