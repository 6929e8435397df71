// The vector view's object commands as rows of the command registry (see rsvect.h).
#include <functional>

#include <vector>

#include "rscommands.h"
#include "rsmsgwords.h"
#include "rsvect.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// Serves as the availability test for the commands that act on the selection.
bool AnySelected(TRastrumVect& V) {
    return V.Objects().SelObjectsCount() > 0;
}

// An edit of the selected objects after the automatic undo point.
std::function<bool(TRastrumVect&)> SelectionEdit(std::function<void(TRSVObjectStore&)> Edit) {
    // The edit is moved into the returned function, which outlives this call: it is run when the
    // command is invoked, not when the row is built.
    return [Edit = std::move(Edit)](TRastrumVect& V) {
        // The point must come before the edit, since a snapshot holds the objects as they are at
        // that moment; taken afterwards, undoing would bring back the edited state.
        V.ObjAutoSaveUndo();
        Edit(V.Objects());
        V.Update();
        return true;
    };
}

} // namespace

// Each row gives the command's identifier, caption word, group and style, then the action and the
// test for whether it is available. The action's result tells whether it was carried out, which is
// why cut, copy and paste pass theirs on.
void RegisterVectorCommands() {
    using V = TRastrumVect;
    using S = TRSVObjectStore;
    using enum TRSCommandStyle;
    // Makes the key entry from a standard key alone, leaving the second part empty.
    const auto key = [](TStandardKey K) { return TRSCommandKeys{K, {}}; };
    // The arrange rows take their undo point through SelectionEdit, while cut and paste take it
    // inside the view. To front and to back pass RSV_NONE where the single steps pass RSV_LAST.
    // Grouping asks for more than one selected object; ungrouping is offered for one.
    const std::vector<TRSCommandOn<V>> rows{
        {"vect.Undo",
         W::RSMsg_Undo,
         "vect.Edit",
         rscmdButton,
         [](V& v) {
             v.ObjUndo();
             v.Update();
             return true;
         },
         [](V& v) { return v.ObjCanUndo(); },
         {},
         key(TStandardKey::skUndo)},
        {"vect.Cut",
         W::RSMsg_Cut,
         "vect.Edit",
         rscmdButton,
         [](V& v) { return v.ObjCutToClipboard(); },
         AnySelected,
         {},
         key(TStandardKey::skCut)},
        {"vect.Copy",
         W::RSMsg_Copy,
         "vect.Edit",
         rscmdButton,
         [](V& v) { return v.ObjCopyToClipboard(); },
         AnySelected,
         {},
         key(TStandardKey::skCopy)},
        {"vect.Paste",
         W::RSMsg_Paste,
         "vect.Edit",
         rscmdButton,
         [](V& v) { return v.ObjPasteFromClipboard(); },
         [](V& v) { return v.ObjIsClipboardAvailable(true); },
         {},
         key(TStandardKey::skPaste)},
        // The store's removal takes its own undo point.
        {"vect.Delete",
         W::RSMsg_Delete,
         "vect.Edit",
         rscmdButton,
         [](V& v) {
             v.Objects().RemoveObject(RSV_ALLSELECTED);
             return true;
         },
         AnySelected,
         {},
         key(TStandardKey::skDelete)},
        {"vect.SelectAll",
         W::RSMsg_SelectAll,
         "vect.Select",
         rscmdButton,
         [](V& v) {
             // Only the selection changes here and in the row that clears it, so neither saves an
             // undo point.
             v.Objects().SelAllObjects();
             v.Update();
             return true;
         },
         [](V& v) { return v.Objects().ObjectsCount() > 0; },
         {},
         key(TStandardKey::skSelectAll)},
        {"vect.DeselectAll", W::RSMsg_DeselectAll, "vect.Select", rscmdButton,
         [](V& v) {
             v.Objects().UnSelAllObjects();
             v.Update();
             return true;
         },
         AnySelected},
        {"vect.BringToFront", W::RSMsg_BringToFront, "vect.Arrange", rscmdButton,
         SelectionEdit([](S& s) { s.SetObjFrontOf(RSV_ALLSELECTED, RSV_NONE); }), AnySelected},
        {"vect.BringForward", W::RSMsg_BringForward, "vect.Arrange", rscmdButton,
         SelectionEdit([](S& s) { s.SetObjFrontOf(RSV_ALLSELECTED, RSV_LAST); }), AnySelected},
        {"vect.SendBackward", W::RSMsg_SendBackward, "vect.Arrange", rscmdButton,
         SelectionEdit([](S& s) { s.SetObjBackTo(RSV_ALLSELECTED, RSV_LAST); }), AnySelected},
        {"vect.SendToBack", W::RSMsg_SendToBack, "vect.Arrange", rscmdButton,
         SelectionEdit([](S& s) { s.SetObjBackTo(RSV_ALLSELECTED, RSV_NONE); }), AnySelected},
        {"vect.Group", W::RSMsg_GroupObjects, "vect.Arrange", rscmdButton,
         SelectionEdit([](S& s) { s.GroupObjects(true); }),
         [](V& v) { return v.Objects().SelObjectsCount() > 1; }},
        {"vect.Ungroup", W::RSMsg_UngroupObjects, "vect.Arrange", rscmdButton,
         SelectionEdit([](S& s) { s.UngroupObjects(true); }), AnySelected},
    };
    RegisterCommandsOn(rows);
}

} // namespace rs
