#pragma once
// The layer auto-undo bracket: while a command changes layers by code, the view records those
// changes for undo as it records the user's. Both the view's own command rows and the
// ready-made actions run their layer commands inside it.
namespace rs {

class TRastrumView;

// The first step of the bracket: when the view records the user's layer changes
// (loAutoUndoChangesByUser) and not yet the code's, adds loAutoUndoChangesByCode and answers
// true; otherwise changes nothing and answers false.
bool BeginLayerCodeUndo(TRastrumView& View);
// The last step, after a first step that answered true: takes loAutoUndoChangesByCode away.
void EndLayerCodeUndo(TRastrumView& View);

// Both steps for the life of the object: the option added at its start is taken away at its
// end, also when an exception passes. A null view: nothing happens.
class TRSLayerCodeUndoScope {
  public:
    explicit TRSLayerCodeUndoScope(TRastrumView* View)
        : fView(View != nullptr && BeginLayerCodeUndo(*View) ? View : nullptr) {}
    ~TRSLayerCodeUndoScope() {
        if (fView != nullptr)
            EndLayerCodeUndo(*fView);
    }
    TRSLayerCodeUndoScope(const TRSLayerCodeUndoScope&) = delete;
    TRSLayerCodeUndoScope& operator=(const TRSLayerCodeUndoScope&) = delete;

  private:
    TRastrumView* fView; // the view whose option the scope added (null: none)
};

} // namespace rs
