// What the image view's parts share (rsviewcontext.h): the undo recorder they record through.
#include "rsviewcontext.h"

#include "component.h"
#include "rsdeftypes.h"
#include "rsundostore.h"
#include "rsviewcomponents.h"

namespace rs {

IRSUndoRecorder* TRSViewContext::UndoRecorder() const {
    try {
        return dynamic_cast<IRSUndoRecorder*>(&fComponents->Proc());
    } catch (const ERSException&) {
        return nullptr; // no processing library: no undo
    }
}

bool TRSViewContext::SaveUndo(bool DoSaveUndo, const std::string& Caption, TRSUndoSource Source,
                              int32_t Operation) const {
    if (!DoSaveUndo)
        return false;
    IRSUndoRecorder* r = UndoRecorder();
    if (r == nullptr || !r->AutoUndo())
        return false;
    r->SaveUndo(Caption, Source, true, Operation);
    return true;
}

} // namespace rs
