#pragma once
// Objects of kinds an application adds itself: a class derived from TRSExtendedObject draws
// the object, answers the mouse and keys, and stores its own data. Classes are known by name
// in a process-wide registry that the start chain creates (VectorEditorUnit) and the stop
// chain frees.
#include "classes.h"
#include "uitypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rs {

class TRSBitmap;
class TRSCanvas;
class TFont;
class TRSVObjectStore;
struct TRSVObject;

class TRSExtendedObject : public TObject {
  public:
    // Out of line: the kept font's type is complete there.
    TRSExtendedObject();
    ~TRSExtendedObject() override;
    TRSExtendedObject(const TRSExtendedObject&) = delete;
    TRSExtendedObject& operator=(const TRSExtendedObject&) = delete;

    // The owning view (or whatever the application made the parent).
    TObject* Parent() const { return fParent; }
    void SetParent(TObject* Value) { fParent = Value; }
    // The owner's handle: -1 until Instance is called.
    int32_t HOBJ() const { return fHOBJ; }
    bool MouseOver() const { return fMouseOver; }
    // The store that holds the owning record, set with the handle. The record is reached by
    // handle, never kept as a pointer: records of other objects may come and go.
    TRSVObjectStore* Store() const { return fStore; }
    // The owning record, nullptr before Instance or when the store no longer has it (defined
    // with the store).
    TRSVObject* Object() const;

    virtual void Initialize() {}
    virtual void Finalize() {}
    virtual void Instance(int32_t AssignedHOBJ) { fHOBJ = AssignedHOBJ; }
    virtual void SaveToStream(TStream& Stream) { (void)Stream; }
    virtual bool LoadFromStream(TStream& Stream) {
        (void)Stream;
        return true;
    }
    // A new instance of the same registered class with the same Parent, initialised; the
    // instance's own data is not copied by the base. The class is found by the name it was
    // registered under (CreateExtendedObjectByName); an unregistered class clones to nullptr.
    virtual std::unique_ptr<TRSExtendedObject> Clone() const;
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
        (void)Button, (void)Shift, (void)X, (void)Y;
    }
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
        (void)Button, (void)Shift, (void)X, (void)Y;
    }
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y) { (void)Shift, (void)X, (void)Y; }
    virtual void MouseEnter() { fMouseOver = true; }
    virtual void MouseLeave() { fMouseOver = false; }
    virtual void KeyDown(uint16_t CharCode, TShiftState Shift) { (void)CharCode, (void)Shift; }
    virtual void Draw(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool isAlpha,
                      double ZoomX, double ZoomY) {
        (void)Bitmap, (void)x1, (void)y1, (void)x2, (void)y2, (void)isAlpha, (void)ZoomX, (void)ZoomY;
    }

    // Asks the view to repaint the object's window box (nothing before Instance).
    void Repaint();
    // Selects the owning record's font with lfHeight Height (the record keeps its own) into
    // the canvas, in the canvas's pen colour; DestroyFont puts the font it replaced back.
    // Nothing happens for a record without a font.
    void CreateFont(TRSCanvas& Canvas, int32_t Height);
    void DestroyFont(TRSCanvas& Canvas);

    // The name the instance's class was registered under (empty when it was not made by name).
    const std::string& ClassName() const { return fClassName; }

  private:
    friend class TRSVObjectStore;
    friend std::unique_ptr<TRSExtendedObject> CreateExtendedObjectByName(const std::string& Name);
    TObject* fParent = nullptr;
    TRSVObjectStore* fStore = nullptr;
    int32_t fHOBJ = -1;
    bool fMouseOver = false;
    std::string fClassName;
    std::unique_ptr<TFont> fSavedFont; // the canvas font CreateFont replaced
};

using TRSExtendedObjectFactory = std::function<std::unique_ptr<TRSExtendedObject>()>;

// Registers (or replaces) the class made by Factory under Name (case-sensitive). False for an
// empty name or no factory.
bool RegisterExtendedObjectClass(const std::string& Name, TRSExtendedObjectFactory Factory);
// A new instance of the class registered under exactly Name; nullptr when none is.
std::unique_ptr<TRSExtendedObject> CreateExtendedObjectByName(const std::string& Name);
// The name under which the instance's class is registered; empty when the instance was not
// made by name or that name is registered no more.
std::string GetExtendedObjectClassName(const TRSExtendedObject& Instance);
// The registry's start (empty) and end (frees the entries); the start chain calls both.
void CreateExtendedObjectRegistry();
void FreeExtendedObjectRegistry();
// Fills the vector editor's step of the start chain (the registry and the clipboard format)
// and lets the image view import object, combined and drawing files as layers. A program
// calls it before starting the components.
void RegisterVectorEditorUnit();
// Lets the annotations of image parameters copy marks and object blocks to and from vector
// views (RegisterVectorEditorUnit calls it).
void RegisterAnnotationVectOps();

} // namespace rs
