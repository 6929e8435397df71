// The vector view's object commands as rows of the command registry (see rsvect.h).
#include <functional>
#include <string>

#include "rscommands.h"
#include "rsmsgwords.h"
#include "rsvect.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

struct TVectRow {
    const char* Name;
    W Caption;
    const char* Category;
    std::function<bool(TRastrumVect&)> Run;
    std::function<bool(TRastrumVect&)> Enabled = {};
    TStandardKey Key = TStandardKey::skNone;
};

bool AnySelected(TRastrumVect& V) {
    return V.Objects().SelObjectsCount() > 0;
}

// An edit of the selected objects after the automatic undo point.
std::function<bool(TRastrumVect&)> SelectionEdit(std::function<void(TRSVObjectStore&)> Edit) {
    return [Edit = std::move(Edit)](TRastrumVect& V) {
        V.ObjAutoSaveUndo();
        Edit(V.Objects());
        V.Update();
        return true;
    };
}

} // namespace

void RegisterVectorCommands() {
    using V = TRastrumVect;
    using S = TRSVObjectStore;
    const TVectRow rows[] = {
        {"vect.Undo", W::RSMsg_Undo, "vect.Edit",
         [](V& v) {
             v.ObjUndo();
             v.Update();
             return true;
         },
         [](V& v) { return v.ObjCanUndo(); }, TStandardKey::skUndo},
        {"vect.Cut", W::RSMsg_Cut, "vect.Edit", [](V& v) { return v.ObjCutToClipboard(); }, AnySelected,
         TStandardKey::skCut},
        {"vect.Copy", W::RSMsg_Copy, "vect.Edit", [](V& v) { return v.ObjCopyToClipboard(); }, AnySelected,
         TStandardKey::skCopy},
        {"vect.Paste", W::RSMsg_Paste, "vect.Edit", [](V& v) { return v.ObjPasteFromClipboard(); },
         [](V& v) { return v.ObjIsClipboardAvailable(true); }, TStandardKey::skPaste},
        {"vect.Delete", W::RSMsg_Delete, "vect.Edit",
         SelectionEdit([](S& s) { s.RemoveObject(RSV_ALLSELECTED); }), AnySelected, TStandardKey::skDelete},
        {"vect.SelectAll", W::RSMsg_SelectAll, "vect.Select",
         [](V& v) {
             v.Objects().SelAllObjects();
             v.Update();
             return true;
         },
         [](V& v) { return v.Objects().ObjectsCount() > 0; }, TStandardKey::skSelectAll},
        {"vect.DeselectAll", W::RSMsg_DeselectAll, "vect.Select",
         [](V& v) {
             v.Objects().UnSelAllObjects();
             v.Update();
             return true;
         },
         AnySelected},
        {"vect.BringToFront", W::RSMsg_BringToFront, "vect.Arrange",
         SelectionEdit([](S& s) { s.SetObjFrontOf(RSV_ALLSELECTED, RSV_NONE); }), AnySelected},
        {"vect.BringForward", W::RSMsg_BringForward, "vect.Arrange",
         SelectionEdit([](S& s) { s.SetObjFrontOf(RSV_ALLSELECTED, RSV_LAST); }), AnySelected},
        {"vect.SendBackward", W::RSMsg_SendBackward, "vect.Arrange",
         SelectionEdit([](S& s) { s.SetObjBackTo(RSV_ALLSELECTED, RSV_LAST); }), AnySelected},
        {"vect.SendToBack", W::RSMsg_SendToBack, "vect.Arrange",
         SelectionEdit([](S& s) { s.SetObjBackTo(RSV_ALLSELECTED, RSV_NONE); }), AnySelected},
        {"vect.Group", W::RSMsg_GroupObjects, "vect.Arrange",
         SelectionEdit([](S& s) { s.GroupObjects(true); }),
         [](V& v) { return v.Objects().SelObjectsCount() > 1; }},
        {"vect.Ungroup", W::RSMsg_UngroupObjects, "vect.Arrange",
         SelectionEdit([](S& s) { s.UngroupObjects(true); }), AnySelected},
    };
    for (const TVectRow& p : rows) {
        TRSCommand r;
        r.Name = p.Name;
        r.CaptionWord = p.Caption;
        r.Category = p.Category;
        r.Keys = {p.Key, {}};
        r.Enabled = [f = p.Enabled](const TRSCommandContext& C) {
            auto* v = dynamic_cast<V*>(C.Target);
            return v != nullptr && (!f || f(*v));
        };
        r.Execute = [f = p.Run](TRSCommandContext& C) {
            auto* v = dynamic_cast<V*>(C.Target);
            return v != nullptr && f(*v);
        };
        Commands().Register(std::move(r));
    }
}

} // namespace rs
