#pragma once
// The undo events a view offers (TRSSaveUndoEvent, TRSOnUndoRedoEvent) under the names a
// view's header needs, without the undo store (rsundostore.h, which defines the enumeration).
#include <cstdint>
#include <functional>

namespace rs {

class TObject;

enum class TRSUndoSource : uint8_t;
// After an undo entry was saved (or its saving was tried).
using TRSSaveUndoEvent = std::function<void(TObject* Sender, TRSUndoSource Source)>;
// Before a restore; setting Handled skips the restore (entries still move).
using TRSOnUndoRedoEvent = std::function<void(TObject* Sender, bool IsUndo, TRSUndoSource Source,
                                              TObject* UndoObj, int32_t Index, bool& Handled)>;

} // namespace rs
