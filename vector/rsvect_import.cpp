// Drawings into the vector view, and the files the image view imports as layers through a
// vector view of its own (object files, combined files, drawings), with the registration
// that lets it.
#include "rsvect.h"

#include "rastrumio.h"
#include "rsformats.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rstextcwin.h"
#include "rsvectdxf.h"
#include "rsvectextended.h"
#include "rsviewlayerfiles.h"
#include "rsviewshapes.h"
#include "rsxbitmaps.h"
#include "rsxclasses_handler.h"
#include "rsxlayers.h"
#include "rsxsvg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace rs {

namespace {

// ReadVectorFile compares against this number to pick the drawing import; the object and combined
// files are told by the ft constants.
constexpr int32_t kDrawingFormat = 9001;

// A stream takes precedence, and the file name is used only without one. W and H matter to
// drawings alone. Null means that reading failed or that the format is none of the three handled
// here.
std::unique_ptr<TRastrumView> ReadVectorFile(const std::string& FileName, TStream* Stream, int32_t Format,
                                             int32_t W, int32_t H) {
    auto V = TRastrumVect::CreateInternal();
    bool ok = false;
    if (Format == kDrawingFormat) {
        // The drawing is laid onto a white image.
        TRSBitmap* Img = V->GetLayer(0)->Bitmap();
        // The image has to have its size before the import, because ImportDXFStream takes the area
        // for the drawing from the bitmap of layer 0.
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

// An object or combined file for the I/O component: into a vector view it is attached to, or
// drawn into its working bitmap through a hidden one.
bool LoadObjectsFile(IRSView* View, TStream& Stream, int32_t Format, TRSBitmap& Target) {
    // Null both for no view and for one that is not a vector view; either way a hidden view does
    // the reading.
    auto* Attached = dynamic_cast<TRastrumVect*>(View);
    std::unique_ptr<TRastrumVect> Hidden;
    TRastrumVect* V = Attached;
    if (V == nullptr) {
        Hidden = TRastrumVect::CreateInternal();
        V = Hidden.get();
    }
    const bool ok = Format == ft::ALL ? V->LoadFromStreamAll(Stream) : V->LoadFromStreamRSV(Stream, false);
    if (!ok)
        return false;
    // For an attached view the image goes straight into Target. A hidden one builds it in its own
    // layer 0, and Target is assigned at the end.
    TRSBitmap& Img = Attached ? Target : *V->LayerBitmap(0);
    if (Format != ft::ALL) {
        // An object file brings no image: one that holds the objects, white (transparent in
        // a vector view, which shows its objects over it).
        const TRect E = V->Objects().ObjectsExtents();
        // The image starts at the origin and reaches to the far edge of the objects: extents of
        // (40, 30, 300, 200) give 300 by 200. With no objects the size is still at least 1 by 1.
        Img.Allocate(std::max(E.Right, 1), std::max(E.Bottom, 1), TRSPixelFormat::rs24RGB);
        Img.Fill(TRGBA{255, 255, 255, static_cast<uint8_t>(Attached ? 0 : 255)});
        V->ImageChange(2);
    } else if (!Attached) {
        // The layers of a combined file are merged before the objects are drawn, so that the
        // objects end up on top of them.
        V->LayersMergeAll(true);
    }
    if (!Attached) {
        TRSBitmap* Back = V->LayerBitmap(0);
        V->Drawer().DrawObjectsToBitmap(*Back, true, true);
        Target.AssignEx(Back, false);
    }
    return true;
}

// False means that the view is not a vector view and nothing was written. Formats other than the
// combined one are saved as an object file.
bool SaveObjectsFile(IRSView* View, const std::string& FileName, int32_t Format) {
    auto* V = dynamic_cast<TRastrumVect*>(View);
    if (V == nullptr)
        return false;
    if (Format == ft::ALL)
        V->SaveToFileAll(FileName, -1);
    else
        V->SaveToFileRSV(FileName, RSV_ALL);
    return true;
}

void ObjectsDpiChanged(IRSView* View) {
    if (auto* V = dynamic_cast<TRastrumVect*>(View))
        V->UpdateDpi();
}

int32_t ObjectsToLayers(TRastrumView& From, TRastrumView& Dest) {
    auto* V = dynamic_cast<TRastrumVect*>(&From);
    return V ? V->CopyAllObjectsTo(Dest) : 0;
}

// The objects of a vector view for its SVG document: each as the layer it becomes.
std::vector<std::string> ObjectsAsSVG(IRSLayerOwner* View) {
    auto* V = dynamic_cast<TRastrumVect*>(View);
    std::vector<std::string> Out;
    if (V == nullptr || V->Objects().ObjectsCount() == 0)
        return Out;
    auto Scratch = TRastrumView::Create();
    V->CopyAllObjectsTo(*Scratch);
    // Layer 0 is the scratch view's own image, so the layers made from the objects begin at 1.
    // Hidden ones are left out of the document.
    for (int32_t i = 1; i < Scratch->LayersCount(); ++i)
        if (TRSLayer* L = Scratch->GetLayer(i); L && L->Visible())
            Out.push_back(L->AsSVG());
    return Out;
}

} // namespace

// The whole file is read, one value of the chosen page is set and the file is written back under
// the same name. An unreadable file or a page outside its range ends the call before anything is
// written.
bool TRastrumVect::SaveObjectsToTIFF(const std::string& FileName, int32_t PageIndex) {
    TRSTIFFHandler T;
    if (!T.ReadFile(FileName) || PageIndex < 0 || PageIndex >= T.GetPagesCount())
        return false;
    TMemoryStream Block;
    SaveToStreamRSV(Block, RSV_ALL);
    // Type 1 is BYTE in TIFF, so the count passed with the value is simply the length of the block
    // in bytes.
    constexpr uint16_t kByte = 1;
    T.SetValueRAW(PageIndex, static_cast<uint16_t>(GetGlobalSettings()->ObjectsTIFFTag()), kByte,
                  static_cast<int32_t>(Block.Size()), Block.Memory());
    T.WriteFile(FileName);
    return true;
}

bool TRastrumVect::LoadObjectsFromTIFF(const std::string& FileName, int32_t PageIndex) {
    TRSTIFFHandler T;
    if (!T.ReadFile(FileName) || PageIndex < 0 || PageIndex >= T.GetPagesCount())
        return false;
    const int32_t Tag = T.FindTag(PageIndex, static_cast<uint16_t>(GetGlobalSettings()->ObjectsTIFFTag()));
    // A page without the tag, or with an empty one, returns false before the load, so the objects
    // already in the view stay.
    if (Tag < 0)
        return false;
    const std::vector<uint8_t>& Bytes = T.Page(PageIndex)[static_cast<size_t>(Tag)].Value;
    if (Bytes.empty())
        return false;
    TMemoryStream M;
    M.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    M.SetPosition(0);
    return LoadFromStreamRSV(M, false);
}

bool TRastrumVect::ImportDXFStream(TStream& Stream) {
    TRSBitmap* Img = LayerBitmap(0);
    // Without an image the drawing is imported with a size of 0 by 0.
    const int32_t W = Img ? Img->Width() : 0, H = Img ? Img->Height() : 0;
    bool ok = false;
    try {
        ok = ImportDXFObjects(fStore, DXFPrototype(fStore.Template()), Stream, W, H);
    } catch (const Exception&) {
        ok = false;
    }
    // Done after a failure as well, since an import that stopped halfway may already have added
    // objects.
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

namespace {

// A vector-object view's objects as rectangles, in index order.
bool VectObjectRects(TRastrumView& View, std::vector<TRect>& Rects) {
    auto* vect = dynamic_cast<TRastrumVect*>(&View);
    if (!vect)
        return false;
    const TRSVObjectStore& store = vect->Objects();
    // Cleared only once the view is known to be a vector one; on false the caller's list is
    // unchanged.
    Rects.clear();
    for (int32_t i = 0; i < store.ObjectsCount(); ++i) {
        // Starts at zero and is added whatever GetObjRect answers, so entry i belongs to the
        // object at index i.
        TRect r{};
        store.GetObjRect(store.GetObjFromIndex(i), r);
        Rects.push_back(r);
    }
    return true;
}

} // namespace

void RegisterVectClipboardFormat() {
    CreateExtendedObjectRegistry();
    (void)VectClipboardFormat();
}

// Connects the vector editor to the rest of the program, which reaches it through these hooks. The
// extended object registry is created and freed by the first pair of functions; the formatted text
// step has nothing to free.
void RegisterVectorEditorUnit() {
    RegisterStaticUnit(TRSStaticUnitStep::VectorEditorUnit, &RegisterVectClipboardFormat,
                       &FreeExtendedObjectRegistry);
    RegisterStaticUnit(TRSStaticUnitStep::FormattedTextUnit, &RegisterTextMemoClipboardFormat, nullptr);
    SetViewObjectRectsQuery(&VectObjectRects);
    SetVectorFileImport(TRSVectorFileImport{&ReadVectorFile, &ObjectsToLayers});
    SetVectorObjectsIO(TRSVectorObjectsIO{&LoadObjectsFile, &SaveObjectsFile, &ObjectsDpiChanged});
    SetSVGOverlayMaker(&ObjectsAsSVG);
    RegisterAnnotationVectOps();
    RegisterVectorCommands();
    RegisterVectorTools();
}

} // namespace rs
