#pragma once
// What the processing component needs of an image view it is attached to: the view contract
// (rsviewcontract.h) as it stands. The component attaches to any IRSView; its frame reaches
// the view only through it, and the undo entries of the view's own state through the
// view's IRSUndoSnapshots (rsundostore.h) when it has them. The old names stay for callers.
#include "rsviewcontract.h"

namespace rs {

using IRSProcView = IRSView;
using TRSProcViewChangeEvent = TRSBitmapChangeEvent;

} // namespace rs
