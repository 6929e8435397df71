#pragma once
// The names of TIOParams::GetProperty and SetProperty: the parameters that text-only
// callers (the codec plug-in libraries first of all) read and write by name. The names
// and the text forms of their values are part of the plug-in interface and never change.
//
// Text forms, by kind (independent of the C locale and of the process's decimal
// separator):
// - integer: decimal ("-" for negatives); enumerations as their ordinal. Writing takes a
//   decimal integer (or "$"/"0x" hexadecimal); any other text, and an ordinal outside
//   the enumeration, stores the name's default;
// - Boolean: "1" or "0" ("-1" or "0" for the -1 kind); writing takes "1", "TRUE" or "T"
//   in any case as true (and "-1" for the -1 kind), anything else as false;
// - number: the shortest decimal text with "."; writing takes "." or "," as separator,
//   any other text stores the name's default;
// - colour: "R, G, B"; writing splits at commas (0 for a part that is no number, black
//   for fewer than three parts);
// - text: as stored (UTF-8);
// - date: "yyyy-mm-dd" (the date part only); writing takes the same form with one or
//   two digit month and day and a year of 1 to 4 digits, other text leaves the date.
#include <cstdint>
#include <string_view>
#include <vector>

namespace rs {

enum class TIOPropKind : uint8_t {
    pkInteger = 0,
    pkBoolean = 1,
    pkBooleanNeg = 2, // reads "-1" for true
    pkNumber = 3,
    pkColor = 4,
    pkText = 5,
    pkDate = 6,
};

struct TIOPropertyInfo {
    std::string_view Name; // upper case, as compared
    TIOPropKind Kind;
    bool Writable;
    // The name is a prefix followed by a number (COLORMAPITEM<index>).
    bool IsPrefix;
};

// Every name in the order the lookup tests them.
std::vector<TIOPropertyInfo> IOParamsPropertyList();

} // namespace rs
