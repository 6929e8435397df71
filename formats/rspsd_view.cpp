// The image view's side of layered documents (see rspsd_view.h).
#include "rspsd_view.h"

#include <memory>

#include "rastrumview.h"
#include "rsalphaflatten.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

namespace {

// Takes the document layer's bitmap and properties into the image layer L.
void TakePSDLayer(TRSLayer& L, TRSPSDLayer& P) {
    TRSBitmap* b = L.Bitmap();
    if (b && P.Bitmap)
        b->Swap(P.Bitmap.get());
    L.SetPosX(P.PosX);
    L.SetPosY(P.PosY);
    if (b) {
        L.SetWidth(b->Width());
        L.SetHeight(b->Height());
    }
    L.SetName(P.Name);
    L.SetOpacity(P.Opacity);
    L.SetVisible(P.Visible);
    L.SetOperation(P.Operation);
    L.SetCropped(P.Cropped);
    L.SetIsMask(P.IsMask);
}

// A new image layer at the end of the list over an empty bitmap; its index.
int32_t AppendImageLayer(TRastrumView& View) {
    return View.LayersAdd(std::make_unique<TRSImageLayer>(&View, 0, 0));
}

} // namespace

void AddPSDLayersToView(TRastrumView& View, TRSPSDLayers& Layers, int32_t Width, int32_t Height,
                        bool Replace) {
    if (Layers.empty())
        return;
    View.LockUpdate();
    struct TUnlock {
        TRastrumView& V;
        ~TUnlock() { V.UnlockUpdate(); }
    } unlock{View};
    int32_t t;
    if (Replace) {
        View.LayersClear(true);
        t = 0;
    } else {
        t = AppendImageLayer(View);
    }
    if (Layers.front().PosX != 0 || Layers.front().PosY != 0) {
        // A transparent background of the document's size.
        TRSLayer& bg = *View.GetLayer(t);
        bg.SetDefaults();
        bg.SetLocked(true);
        TRSBitmap* b = bg.Bitmap();
        b->Allocate(std::max(Width, 1), std::max(Height, 1), TRSPixelFormat::rs24RGB);
        b->Fill(static_cast<double>(0xFFFFFF));
        b->AlphaChannel()->Fill(0.0);
        b->AlphaChannel()->SetFull(false);
        bg.SetPosX(0);
        bg.SetPosY(0);
        bg.SetWidth(b->Width());
        bg.SetHeight(b->Height());
        t = AppendImageLayer(View);
    }
    for (size_t i = 0; i < Layers.size(); ++i) {
        if (i > 0)
            t = AppendImageLayer(View);
        TakePSDLayer(*View.GetLayer(t), Layers[i]);
    }
    if (Replace)
        View.RS_SetImageHasContent(true);
    View.SetLayersCurrent(0);
}

bool CollectPSDLayersFromView(TRastrumView& View, TRSPSDLayers& Layers, TRSBitmap& Merged) {
    // The composite picture (what programs that read no layers show): the layers merged with
    // their transparency, then over white as every writer of a picture without transparency
    // flattens (not over the view's background colour, which is no part of the picture).
    View.LayersSaveMergedTo(&Merged, false);
    if (Merged.IsEmpty())
        return false;
    std::unique_ptr<TRSBitmap> flat;
    if (TRSBitmap* opaque = FlattenedOntoWhite(Merged, flat); opaque == flat.get() && flat) {
        Merged.Assign(flat.get());
        if (Merged.HasAlphaChannel())
            Merged.RemoveAlphaChannel(false, clWhite);
    }
    TRSBitmap* l0 = View.GetLayer(0)->Bitmap();
    if (l0 && !l0->IsEmpty() && Merged.PixelFormat() != l0->PixelFormat())
        Merged.SetPixelFormat(l0->PixelFormat());
    for (int32_t i = 0; i < View.LayersCount(); ++i) {
        TRSLayer& l = *View.GetLayer(i);
        TRSPSDLayer p;
        p.Bitmap = std::make_unique<TRSBitmap>();
        if (l.IsImage() && l.Bitmap()) {
            p.Bitmap->Assign(l.Bitmap());
        } else {
            l.CopyToBitmap(*p.Bitmap, l.Width(), l.Height(), true, false);
        }
        if (p.Bitmap->IsEmpty())
            continue;
        p.PosX = l.PosX();
        p.PosY = l.PosY();
        p.Width = l.Width();
        p.Height = l.Height();
        p.Name = l.Name();
        p.Operation = l.Operation();
        p.Opacity = l.Opacity();
        p.Visible = l.Visible();
        p.Cropped = l.Cropped();
        p.IsMask = l.IsMask();
        p.ResampleFilter = l.ResampleFilter();
        p.UseResampleFilter = l.UseResampleFilter();
        Layers.push_back(std::move(p));
    }
    return true;
}

void RegisterPSDViewRoute() {
    TRSPSDViewRoute r;
    r.TakesLayers = [](TObject* View) { return dynamic_cast<TRastrumView*>(View) != nullptr; };
    r.AddLayers = [](TObject* View, TRSPSDLayers& Layers, int32_t Width, int32_t Height, bool Replace) {
        TRastrumView& v = *dynamic_cast<TRastrumView*>(View);
        // Read on a worker of the view's component: the layers go to the main thread, which
        // puts them in once the load has ended (the view's WaitForImageReady waits for that).
        auto held = std::make_shared<TRSPSDLayers>(std::move(Layers));
        v.HandToMainThread(
            [&v, held, Width, Height, Replace] { AddPSDLayersToView(v, *held, Width, Height, Replace); });
    };
    r.CollectLayers = [](TObject* View, TRSPSDLayers& Layers, TRSBitmap& Merged) {
        return CollectPSDLayersFromView(*dynamic_cast<TRastrumView*>(View), Layers, Merged);
    };
    SetPSDViewRoute(std::move(r));
}

} // namespace rs
