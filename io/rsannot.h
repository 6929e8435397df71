#pragma once
// The two kinds of annotation an image's parameters carry through a load and a save:
// - TRSImagingAnnot: the marks of the Wang imaging annotation block that TIFF files keep
//   in tag 32932 (LoadFromStandardBuffer reads the tag's bytes, SaveToStandardBuffer
//   writes them);
// - TRSDiverezUzuvo: the components' own annotation block, a stream of vector objects or
//   of view layers behind a 12-byte magic ("DIVEREZUZUVO" or "RSNVIEWANNOT"), kept in the
//   TIFF tag the settings' ObjectsTIFFTag names (40101 by default) or in a JPEG marker.
//
// Both are owned by a TIOParams (their Parent). Marks and blocks become layers of the image
// view and back, and draw onto a bitmap, through operations the view installs when it starts
// (TRSAnnotViewOps: this library sits below the views); without them those calls raise
// "Unsupported operation". The vector-object view's forms go through the operations the
// vector editor installs in the same way (TRSAnnotVectOps).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "graphics_types.h"
#include "rsdibsection.h" // TRGBQuad
#include "rsutils_sys.h"  // TLogFontA
#include "sysutils.h"

namespace rs {

class TIOParams;
class TRSBitmap;
class TRSImagingAnnot;

// The Wang annotation tag of TIFF files.
constexpr uint16_t TIFFTAG_WANGANNOTATION = 32932;

// Colours of a mark (blue, green, red, 0) and the class library's colour values. System
// colours are resolved first; the reserved byte is 0.
TRGBQuad ColorToRGBQuad(TColor Color);
TColor RGBQuadToColor(const TRGBQuad& Quad);

// The face name of a mark's font as UTF-8, and back. The record holds Windows-1252 where
// that code page holds the name exactly, else UTF-8 (cut to 31 bytes, never inside a
// character); reading takes valid UTF-8 as UTF-8 and anything else as Windows-1252.
std::string LogFontFaceName(const TLogFontA& Font);
void SetLogFontFaceName(TLogFontA& Font, const std::string& Name);

// Mark types of the block.
constexpr uint32_t OIAN_IMAGE_EMBEDDED = 1;
constexpr uint32_t OIAN_STRAIGHT_LINE = 3;
constexpr uint32_t OIAN_FREEHAND_LINE = 4;
constexpr uint32_t OIAN_HOLLOW_RECT = 5;
constexpr uint32_t OIAN_FILLED_RECT = 6;
constexpr uint32_t OIAN_TYPED_TEXT = 7;
constexpr uint32_t OIAN_TEXT_FROM_FILE = 8;
constexpr uint32_t OIAN_TEXT_STAMP = 9;
constexpr uint32_t OIAN_ATTACH_A_NOTE = 10;

// The 164-byte attributes of a mark (little-endian in the block).
struct OIAN_MARK_ATTRIBUTES {
    static constexpr int32_t Size = 164;
    uint32_t uType = 0;
    TRect lrBounds; // left, top, right, bottom in image pixels
    TRGBQuad rgbColor1;
    TRGBQuad rgbColor2;
    int32_t bHighlighting = 0; // 32-bit Boolean (-1 written for true)
    int32_t bTransparent = 0;
    uint32_t uLineSize = 0;
    uint32_t uReserved1 = 0;
    uint32_t uReserved2 = 0;
    TLogFontA lfFont; // the ANSI LOGFONT (60 bytes)
    uint32_t bReserved3 = 0;
    int32_t Time = 0;
    int32_t bVisible = 0;
    uint32_t dwReserved4 = 0; // 1046591 in marks the components create
    std::array<int32_t, 10> lReserved{};
    // Equal when their 164 bytes are.
    friend bool operator==(const OIAN_MARK_ATTRIBUTES& A, const OIAN_MARK_ATTRIBUTES& B);

    // Field by field from and to 164 bytes.
    static OIAN_MARK_ATTRIBUTES FromBytes(const uint8_t* Bytes);
    void ToBytes(uint8_t* Bytes) const;
};

// One mark.
class TRSImagingObject : public TObject {
  public:
    TRSImagingObject();
    ~TRSImagingObject() override;
    TRSImagingObject(const TRSImagingObject&) = delete;
    TRSImagingObject& operator=(const TRSImagingObject&) = delete;

    OIAN_MARK_ATTRIBUTES attrib;
    // Line and freehand marks: points relative to the top-left corner of lrBounds.
    std::vector<TPoint> points;
    // Text marks: the text, UTF-8 in memory.
    std::string text;
    // Image marks: the image (null when none).
    std::unique_ptr<TRSBitmap> image;

    int32_t pointsLen() const { return static_cast<int32_t>(points.size()); }
    // Deep copy of attributes, points, text and image.
    void Assign(const TRSImagingObject& Source);
};

// Converts a mark's lfHeight and a font's Height (scale 7500 per 1000).
int32_t FontHeightToMarkHeight(int32_t Height);
int32_t MarkHeightToFontHeight(int32_t lfHeight);

class TRSImagingAnnot : public TObject {
  public:
    explicit TRSImagingAnnot(TIOParams* AParent = nullptr);
    ~TRSImagingAnnot() override;
    TRSImagingAnnot(const TRSImagingAnnot&) = delete;
    TRSImagingAnnot& operator=(const TRSImagingAnnot&) = delete;

    // The parameters object that owns the marks, or null.
    TIOParams* Parent() const { return fParent; }
    void SetParent(TIOParams* Value) { fParent = Value; }

    // Cleared by LoadFromStandardBuffer; set by Clear, Assign and AddObject.
    bool UserChanged() const { return fUserChanged; }
    void SetUserChanged(bool Value) { fUserChanged = Value; }

    int32_t ObjectsCount() const { return static_cast<int32_t>(fObjects.size()); }
    // Null out of range.
    TRSImagingObject* GetObject(int32_t idx) const;
    // Appends a mark (the list owns it); returns its index.
    int32_t AddObject(std::unique_ptr<TRSImagingObject> Obj);

    void Clear();
    // Deep copy of every mark (null: nothing).
    void Assign(const TRSImagingAnnot* Source);

    // The marks are not kept in the parameters stream: both write and read nothing.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    // Appends the marks of a Wang annotation block. Reads stay inside the buffer: a record
    // or named block that would run past the end ends the parse, unknown records are
    // skipped by their size, and counts larger than their data are cut to it.
    void LoadFromStandardBuffer(const void* buffer, int32_t buflen);
    // The block of the marks; empty when there are none.
    std::vector<uint8_t> SaveToStandardBuffer() const;

    // The vector-object view's forms; a null Target as for the image view's, anything else
    // than a vector view raises "Target not a TRastrumVect". CopyFrom replaces the marks by
    // one mark per line, box, picture, text, memo and polyline object; CopyTo appends one
    // object per mark and updates the view.
    void CopyFromTRastrumVect(TObject* Target);
    void CopyToTRastrumVect(TObject* Target) const;
    // The image view's forms. A null Target is the view attached to the I/O component of the
    // parameters that own the marks; anything else than an image view raises "Target not a
    // TRastrumView". CopyFrom replaces the marks by one mark per layer from layer 1 on (angle
    // layers make none); CopyTo appends one layer per mark and updates the view.
    void CopyFromTRastrumView(TObject* Target);
    void CopyToTRastrumView(TObject* Target) const;
    // Draws the marks onto target (its size and alpha channel kept; a format other than
    // 24-bit RGB becomes 24-bit RGB when a mark lies on it): a view of its own takes them as
    // layers over a copy of target and draws them back. Antialias is the layers' antialiasing. Null or empty
    // target: nothing.
    void DrawToBitmap(TRSBitmap* target, bool Antialias) const;

  private:
    TIOParams* fParent = nullptr;
    bool fUserChanged = false;
    std::vector<std::unique_ptr<TRSImagingObject>> fObjects;
};

// The components' own annotation block.
class TRSDiverezUzuvo : public TObject {
  public:
    explicit TRSDiverezUzuvo(TIOParams* AParent = nullptr);
    ~TRSDiverezUzuvo() override;
    TRSDiverezUzuvo(const TRSDiverezUzuvo&) = delete;
    TRSDiverezUzuvo& operator=(const TRSDiverezUzuvo&) = delete;

    TIOParams* Parent() const { return fParent; }
    void SetParent(TIOParams* Value) { fParent = Value; }

    // True when the data is a vector-object stream, False for a view-layers stream.
    bool HasVectorialObjects() const { return fRSVectObjects; }
    // The annotation without its magic (owned).
    TMemoryStream& Data() { return *fData; }
    const TMemoryStream& Data() const { return *fData; }

    void Clear();
    bool IsEmpty() const;
    // Copy of the data and the kind (null: nothing).
    void Assign(const TRSDiverezUzuvo* Source);

    // Whether a buffer starts with one of the magics, and which.
    static bool BufferContainsDiverezUzuvo(const void* buffer, int32_t buflen, bool& IsRSVectObjects);
    // The same test under the name the I/O component uses.
    static bool BufferContains(const void* buffer, int32_t buflen) {
        bool v = false;
        return BufferContainsDiverezUzuvo(buffer, buflen, v);
    }

    // Whether image ImageIndex of a TIFF stream (header at the stream's position, offsets
    // counted from position 0, as the TIF tags reader reads them) or file holds an own annotation block in
    // the tag the settings' ObjectsTIFFTag names. A stream that is no TIFF, a missing image or tag, or tag
    // data that cannot be read count as absent; the stream's position is restored. The file form opens the
    // file for reading (an error opening it passes to the caller).
    static bool TIFFContainsDiverezUzuvo(TStream& Stream, int32_t ImageIndex);
    static bool TIFFContainsDiverezUzuvo(const std::string& FileName, int32_t ImageIndex);

    // Clear, then take kind and data from a buffer holding either magic (else stays empty).
    void LoadFromBuffer(const void* buffer, int32_t buflen);
    // Magic and data; empty when there is no data.
    std::vector<uint8_t> SaveToBuffer() const;

    // Parameters-stream form: Int32 size, then the data. Reading checks the size against
    // the bytes left (EReadError and no change otherwise); the kind is found from the data:
    // layers when it reads as a layer file with at least one layer, else vector objects.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    // The vector-object view's forms; a null Target and a wrong one as for TRSImagingAnnot.
    // CopyFrom keeps every object as an object block ("Annotation block too large" above
    // MaxDataSize bytes, the object then empty); CopyTo appends the objects of vector data, or
    // the layers of layer data as objects (layer 0 left out, image layers taken), and data that
    // does not read raises "RSN File has been corrupted" with the view unchanged.
    void CopyFromTRastrumVect(TObject* Target);
    void CopyToTRastrumVect(TObject* Target) const;
    // The image view's forms; a null Target as for TRSImagingAnnot. CopyFrom keeps the
    // view's layers but image layers (layer 0 among them) as a layers stream ("Annotation
    // block too large" above MaxDataSize bytes, the object then empty; no such layer: empty
    // too, as a stream of no layers would read back as vector objects); CopyTo appends the
    // layers of layer data to the view, or the objects of vector data as layers (data that
    // does not read raises "RSN File has been corrupted" with the view unchanged).
    void CopyFromTRastrumView(TObject* Target);
    void CopyToTRastrumView(TObject* Target) const;
    // Layer data drawn onto target as TRSImagingAnnot::DrawToBitmap draws marks (the layers
    // keep their own antialiasing); vector data: the objects drawn onto target by a vector
    // view of its own (graphic render with Antialias, target made 24-bit RGB); data that does
    // not read leaves target as it was.
    void DrawToBitmap(TRSBitmap* target, bool Antialias) const;
    // Layer data: the count in the layers stream's header; vector data: the number of objects
    // the block holds; 0 when empty or when the data does not read.
    int32_t ObjectsCount() const;

    // The annotation of a view's layers or of vector objects is limited to this size.
    static constexpr int64_t MaxDataSize = 65535;

  private:
    TIOParams* fParent = nullptr;
    std::unique_ptr<TMemoryStream> fData;
    bool fRSVectObjects = true;
};

// What the image view does for the annotations, installed by the view library when a view
// starts (RegisterAnnotationViewOps); empty until then. View arguments are image views
// (IsImageView).
struct TRSAnnotViewOps {
    // Whether Target is an image view.
    std::function<bool(TObject* Target)> IsImageView;
    // Replaces the marks by one mark per layer of View from layer 1 on.
    std::function<void(TObject& View, TRSImagingAnnot& Marks)> MarksFromView;
    // Appends one layer per mark to View (Antialias: the layers' antialiasing) and updates it.
    // With Within, marks that lie wholly outside it make no layer.
    std::function<void(const TRSImagingAnnot& Marks, TObject& View, bool Antialias, const TRect* Within)>
        MarksToView;
    // Writes View's layers but its image layers as a layers stream (compression -1, no
    // thumbnail).
    std::function<void(TObject& View, TStream& Stream)> SaveLayers;
    // Appends the layers of the layers stream to View and updates it; false, View unchanged,
    // when the stream does not read.
    std::function<bool(TObject& View, TStream& Stream)> AppendLayers;
    // A view of its own with a copy of Target as its image; Fill adds layers to it, which are
    // then drawn back onto Target.
    std::function<void(TRSBitmap& Target, const std::function<void(TObject& View)>& Fill)> DrawOver;
    // The layer count in a layers stream's header; false when the header does not read.
    std::function<bool(TStream& Stream, int32_t& Count)> HeaderLayerCount;
    // The view attached to the I/O component that owns Params; nullptr when there is none.
    std::function<TObject*(const TIOParams& Params)> ParamsView;
    // All layers of View merged into Into over white (the view's own background is put
    // back afterwards), without an alpha channel; false, Into untouched, when View is no
    // image view or has a single layer.
    std::function<bool(TObject& View, TRSBitmap& Into)> MergedOnWhite;
};
void SetAnnotViewOps(TRSAnnotViewOps Ops);

// What the vector-object view gives the annotations, installed by the vector editor's
// registration (members empty before it; the copies then raise "Unsupported operation").
struct TRSAnnotVectOps {
    // Whether Target is a vector-object view.
    std::function<bool(TObject* Target)> IsVectView;
    // Every object of View as an object block.
    std::function<void(TObject& View, TStream& Stream)> SaveObjects;
    // Appends the objects of an object block to View and updates it; false, View unchanged,
    // when the block does not read.
    std::function<bool(TObject& View, TStream& Stream)> AppendObjects;
    // Appends the layers of a layers stream to View as objects (layer 0 left out, image layers
    // taken); false, View unchanged, when the stream does not read.
    std::function<bool(TObject& View, TStream& Stream)> AppendLayersAsObjects;
    // Appends the objects of an object block to an image view as layers; false, View
    // unchanged, when the block does not read.
    std::function<bool(TStream& Stream, TObject& View)> ObjectsToView;
    // Draws the objects of an object block onto Target; false, Target untouched, when the
    // block does not read.
    std::function<bool(TStream& Stream, TRSBitmap& Target, bool Antialias)> DrawObjects;
    // The number of objects of an object block; -1 when it does not read.
    std::function<int32_t(TStream& Stream)> CountObjects;
    // Replaces the marks by one mark per object of View; appends one object per mark.
    std::function<void(TObject& View, TRSImagingAnnot& Marks)> MarksFromVect;
    std::function<void(const TRSImagingAnnot& Marks, TObject& View)> MarksToVect;
};
void SetAnnotVectOps(TRSAnnotVectOps Ops);
const TRSAnnotVectOps& InstalledAnnotVectOps();
// The operations installed so far (members empty before the view library started).
const TRSAnnotViewOps& InstalledAnnotViewOps();

} // namespace rs
