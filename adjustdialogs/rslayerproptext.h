#pragma once
// TRSLayerPropText: a layer's property text (TRSLayer::GetProperties, SetProperties) seen as a record with
// fields, so that a dialog page (TRSFormPage) binds its controls to a layer as to any record with a field
// table: the layer-properties editor needs no binder of its own.
//
// Read takes the layer's text once; every field then holds its value in the form its control
// takes: Booleans "1"/"0", colours as numbers, opacities in percent, whole numbers rounded and
// held within the field's limits, list entries by ordinal. Setting a field writes it to the
// layer at once, in the text form of its key ("True", "clRed", "0.4", ...); a whole number
// that is no number writes the value read. Some fields are not one key each:
// - Name, Text: written only when they differ from the text read (setting a formatted text
//   layer's text, even to what it holds, may drop its formatting); LabelText: a line's label
//   typed while it is hidden shows it at the line's start;
// - Rotate: the text layer's border turn, its text's turn or both, as TextRotateMode says;
// - StartAngle, SweepAngle: an angle layer's arms, written only when the whole degrees change;
// - FontBold, FontItalic: the style of the layer's font (the text holds none);
// - groups of fields that go together (Border.*, Fill.*, Gradient.*, Shadow.* with Glow.*,
//   InnerGlow.*, Feather.*, Curve.*): the fields keep what is set, and the group's last field
//   writes the group's keys (an unchecked border writes the colour clNone and nothing more;
//   the outer glow is the soft shadow without offsets; the curve bar is 10 / LineCurve).
// A field of a key the layer has not reads "" (the editor shows only the rows the layer has).
//
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rsfieldrecord.h"

namespace rs {

class TRSLayer;
enum class TRSRotateMode : uint8_t;

class TRSLayerPropText {
  public:
    TRSLayerPropText();

    // The record type: the fields in table order (their names, kinds and limits).
    static const TRSRecordType& Type();
    TRSFieldRecord Record() { return TRSFieldRecord(Type(), this); }

    // Takes Layer's property text and every field's value from it; null: no layer (the
    // fields are empty). The layer stays the one the fields write to.
    void Read(TRSLayer* Layer);
    // The layer the fields write to from now on (the one read, found again), or null.
    void SetLayer(TRSLayer* Layer) { fLayer = Layer; }
    TRSLayer* Layer() const { return fLayer; }

    // The text read, one "key=value" line each.
    const std::vector<std::string>& Lines() const { return fLines; }
    // The value of a key (without its "RSLP_") in the text read; "" when it has none.
    std::string Value(std::string_view Key) const;
    bool Has(std::string_view Key) const;

    // How a text layer's turn is read and written (the view's text rotate mode).
    TRSRotateMode TextRotateMode;

    // A field's value by name, and by its place in the table (the record type's).
    std::string Get(std::string_view Field) const;
    std::string GetAt(std::size_t Index) const { return fValue[Index]; }
    void SetAt(std::size_t Index, std::string_view Text);
    // The value a field had when the text was read.
    std::string Loaded(std::string_view Field) const;
    // Writes one key to the layer ("RSLP_" added).
    void Put(std::string_view Key, const std::string& Text);

  private:
    TRSLayer* fLayer = nullptr;
    std::vector<std::string> fLines;
    std::vector<std::string> fLoaded, fValue;
};

} // namespace rs
