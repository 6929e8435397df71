#pragma once
// The undo event a view offers (TRSOnUndoRedoEvent) under the names a view's header needs,
// without the undo store: the same declarations as rsundostore.h (which defines the
// enumeration), kept in step by the compiler in every unit that sees both.
#include <cstdint>
#include <functional>

namespace rs {

class TObject;

enum class TRSUndoSource : uint8_t;
// Before a restore; setting Handled skips the restore (entries still move).
using TRSOnUndoRedoEvent = std::function<void(TObject* Sender, bool IsUndo, TRSUndoSource Source,
                                              TObject* UndoObj, int32_t Index, bool& Handled)>;

} // namespace rs
