// Field tables: properties, limits, the stream record and access by name, from one list.
#include "rsfieldrecord.h"
#include "rsfieldtable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rssettings.h"
#include "uitypes.h"

namespace rs {
namespace rsfieldtable_test {

// The ordinals run from 0 to 2 without gaps, which both the range limits and the Ordinals(3) check
// further down rely on. The one-byte base type is why a value takes a single byte in the stream.
enum class TTestDither : uint8_t { tdNone = 0, tdOrdered = 1, tdDiffusion = 2 };

// An option record of the kind codecs and operations declare: every kind of field.
#define RS_TESTOPTIONS_FIELDS(F)                                                                             \
    F(bool, Progressive, kAnyValue, false)                                                                   \
    F(int32_t, Quality, FieldRange(1, 100), 75)                                                              \
    F(double, Gamma, FieldRange(0.1, 10.0), 2.2)                                                             \
    F(TTestDither, Dither, FieldRange(TTestDither::tdNone, TTestDither::tdDiffusion),                        \
      TTestDither::tdOrdered)                                                                                \
    F(TColor, Background, kColorValue, clWhite)                                                              \
    F(std::string, Comment, kAnyValue, "none")                                                               \
    F(TFontStyles, Styles, kAnyValue, TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline})            \
    F(uint16_t, Bits, FieldRange(1, 16), 8)                                                                  \
    F(int64_t, Offset, kAnyValue, -5)

// The field list is the whole definition: the accessors, the defaults and the Fields() table used
// below come from it, so a new row changes the stream record and the expected tables of these
// tests.
class TTestOptions : public TObject {
    RS_FIELD_TABLE(TTestOptions, RS_TESTOPTIONS_FIELDS)
};

// The loop variable is unsigned so that bytes from 0x80 up give indexes 0 to 15. 0xFB becomes
// "fb", whereas a signed char could shift to a negative index.
std::string Hex(const std::string& b) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : b) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

// A snapshot of the whole record in table order. Comparing two of them shows in one step that
// nothing changed or that every field was carried over.
std::vector<std::string> AllTexts(const TTestOptions& o) {
    std::vector<std::string> t;
    for (const auto& f : TTestOptions::Fields())
        t.push_back(f.GetText(o));
    return t;
}

TEST(FieldTable, TheTableDescribesEveryFieldInOrder) {
    struct Want {
        const char* Name;
        TRSFieldKind Kind;
        bool Limited;
        double Min, Max;
        const char* Default;
    };
    using enum TRSFieldKind;
    // Enumerations and sets appear as numbers: tdOrdered is "1", and italic with underline is bits
    // 1 and 2, so 2 + 4 = "6". White is 0xFFFFFF, or 16777215. Fields without limits report 0 for
    // both Min and Max.
    const Want want[] = {
        {"Progressive", fkBoolean, false, 0, 0, "0"},
        {"Quality", fkInteger, true, 1, 100, "75"},
        {"Gamma", fkNumber, true, 0.1, 10.0, "2.2"},
        {"Dither", fkEnum, true, 0, 2, "1"},
        {"Background", fkColor, false, 0, 0, "16777215"},
        {"Comment", fkText, false, 0, 0, "none"},
        {"Styles", fkSet, false, 0, 0, "6"},
        {"Bits", fkInteger, true, 1, 16, "8"},
        {"Offset", fkInteger, false, 0, 0, "-5"},
    };
    const auto fields = TTestOptions::Fields();
    // The sizes must agree before the loop, because it uses one index for both tables.
    ASSERT_EQ(fields.size(), std::size(want));
    TTestOptions o;
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(want[i].Name);
        EXPECT_STREQ(fields[i].Name, want[i].Name);
        EXPECT_EQ(fields[i].Kind, want[i].Kind);
        EXPECT_EQ(fields[i].Limited, want[i].Limited);
        EXPECT_DOUBLE_EQ(fields[i].Min, want[i].Min);
        EXPECT_DOUBLE_EQ(fields[i].Max, want[i].Max);
        EXPECT_EQ(fields[i].DefaultText(), want[i].Default);
        EXPECT_EQ(fields[i].GetText(o), want[i].Default) << "the field starts at its default";
    }
}

TEST(FieldTable, PropertiesKeepValuesWithinTheLimits) {
    TTestOptions o;
    struct Case {
        const char* Name;
        const char* Set;
        const char* Got;
    };
    // Each text here fits the field's type, and only then do the limits apply: 65535 is a valid
    // uint16_t and is held at 16, and 200 fits the enumeration's byte and is held at 2. A decimal
    // comma is read like a point. Styles "9" sets bits 0 and 3, and Offset has no limits, so the
    // lowest 64-bit value passes unchanged.
    const Case cases[] = {
        {"Quality", "0", "1"},        {"Quality", "100", "100"},
        {"Quality", "101", "100"},    {"Quality", "-2147483648", "1"},
        {"Bits", "0", "1"},           {"Bits", "65535", "16"},
        {"Gamma", "0,5", "0.5"},      {"Gamma", "1e9", "10"},
        {"Gamma", "-1", "0.1"},       {"Dither", "2", "2"},
        {"Dither", "200", "2"},       {"Offset", "-9223372036854775808", "-9223372036854775808"},
        {"Progressive", "TRUE", "1"}, {"Progressive", "0", "0"},
        {"Comment", "", ""},          {"Styles", "9", "9"},
        {"Background", "-1", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " = " + c.Set);
        ASSERT_TRUE(SetFieldText(o, c.Name, c.Set));
        EXPECT_EQ(GetFieldText(o, c.Name), c.Got);
    }
    // A NaN compares false with everything, so a clamp made of plain comparisons could let it
    // through. The setter has to turn it into a value within the limits.
    o.SetGamma(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(o.Gamma(), 0.1) << "a NaN becomes the minimum";
    // The typed setter holds an ordinal beyond the limits at the highest one, just as the text
    // form does.
    o.SetDither(static_cast<TTestDither>(7));
    EXPECT_EQ(o.Dither(), TTestDither::tdDiffusion);
    o.SetQuality(50);
    EXPECT_EQ(o.Quality(), 50);
}

TEST(FieldTable, NamesAndTextsThatAreNoValueChangeNothing) {
    TTestOptions o;
    const std::vector<std::string> before = AllTexts(o);
    struct Case {
        const char* Name;
        const char* Text;
    };
    // These are refused, not clamped. 101 is an int32_t outside the limits and becomes 100, but
    // 99999999999 does not fit the type at all. Likewise "-1" fits neither the unsigned Bits nor
    // the enumeration. Exponents are not accepted for integers, and trailing characters spoil a
    // number.
    const Case bad[] = {
        {"Quality", "12x"}, {"Quality", ""},   {"Quality", "99999999999"},
        {"Bits", "-1"},     {"Offset", "1e3"}, {"Progressive", "yes"},
        {"Gamma", "two"},   {"Dither", "-1"},  {"NoSuchField", "1"},
        {"", "1"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(std::string(c.Name) + " = " + c.Text);
        EXPECT_FALSE(SetFieldText(o, c.Name, c.Text));
    }
    // One comparison after all rows is enough, since a change made by any refused text would still
    // show.
    EXPECT_EQ(AllTexts(o), before);
    EXPECT_EQ(GetFieldText(o, "NoSuchField"), "");
    // Comparing addresses shows that the lookup returns the table's own entry, not a copy.
    EXPECT_EQ(FindField<TTestOptions>("quality"), &TTestOptions::Fields()[1]) << "names ignore ASCII case";
}

TEST(FieldTable, TheStreamRecordHasTheDocumentedBytes) {
    TTestOptions o;
    TStringStream s;
    WriteFieldRecord(s, o);
    // Numbers are little-endian without padding, in table order, so 75 is 4b000000. The text
    // length counts UTF-16 units, not bytes: 4 is followed by eight bytes. A set takes eight
    // bytes. The whole record is 48 bytes long, and stored records stop being readable if an order
    // or width changes.
    const std::string want = "00"               // Progressive
                             "4b000000"         // Quality 75
                             "9a99999999990140" // Gamma 2.2
                             "01"               // Dither
                             "ffffff00"         // Background
                             "04000000"
                             "6e006f006e006500"  // Comment "none"
                             "0600000000000000"  // Styles {fsItalic, fsUnderline}
                             "0800"              // Bits
                             "fbffffffffffffff"; // Offset -5
    EXPECT_EQ(Hex(s.DataString()), want);
}

// The values are picked to show losses: 1/3 has no exact short decimal form, the accented letter
// takes two bytes in UTF-8, the emoji needs a surrogate pair in UTF-16, and INT64_MIN uses the
// sign bit.
TEST(FieldTable, TheStreamRecordReadsBackEveryField) {
    TTestOptions a;
    a.SetProgressive(true);
    a.SetQuality(12);
    a.SetGamma(1.0 / 3.0);
    a.SetDither(TTestDither::tdNone);
    a.SetBackground(ToColor(0x123456));
    a.SetComment("caf\xC3\xA9 \xF0\x9F\x98\x80");
    a.SetStyles(TFontStyles{TFontStyle::fsBold, TFontStyle::fsStrikeOut});
    a.SetBits(16);
    a.SetOffset(INT64_MIN);
    TStringStream s;
    WriteFieldRecord(s, a);
    // Writing leaves the position at the end, so the stream is rewound before reading.
    s.SetPosition(0);
    TTestOptions b;
    ReadFieldRecord(s, b);
    EXPECT_EQ(AllTexts(b), AllTexts(a));
    EXPECT_EQ(b.Gamma(), 1.0 / 3.0) << "numbers keep every bit";
    // The reader must consume exactly what the writer produced, or data stored after the record
    // would be read from the wrong place.
    EXPECT_EQ(s.Position(), s.Size());
}

// Reading is all or nothing. Fields already decoded must not reach the object when a later one is
// cut off, so values can only be assigned once the whole record has been read.
TEST(FieldTable, AShortStreamChangesNothing) {
    TTestOptions a;
    a.SetComment("long enough");
    TStringStream full;
    WriteFieldRecord(full, a);
    const std::string bytes = full.DataString();
    TTestOptions b;
    // The stream holds Quality 75, so a 3 in the target reveals a reader that assigns fields as it
    // goes.
    b.SetQuality(3);
    const std::vector<std::string> before = AllTexts(b);
    // Tries every length from empty to one byte short, so cuts fall both between fields and inside
    // them.
    for (size_t n = 0; n < bytes.size(); ++n) {
        TStringStream s(bytes.substr(0, n));
        EXPECT_THROW(ReadFieldRecord(s, b), EReadError) << n << " bytes";
        EXPECT_EQ(AllTexts(b), before) << n << " bytes";
    }
}

TEST(FieldTable, StoredValuesOutsideTheLimitsComeInClamped) {
    TTestOptions a;
    TStringStream s;
    WriteFieldRecord(s, a);
    std::string bytes = s.DataString();
    // Progressive takes byte 0 and Quality bytes 1 to 4, low byte first, so F4 01 gives 0x01F4.
    // Gamma fills bytes 5 to 12, which puts Dither at 13.
    bytes[1] = static_cast<char>(0xF4); // Quality 500
    bytes[2] = 0x01;
    bytes[13] = 9; // Dither 9
    TStringStream in(bytes);
    TTestOptions b;
    ReadFieldRecord(in, b);
    EXPECT_EQ(b.Quality(), 100);
    EXPECT_EQ(b.Dither(), TTestDither::tdDiffusion);
}

TEST(FieldTable, ResetAndAssignGoOverEveryField) {
    TTestOptions a, b;
    // "1" is valid for each of the other kinds in this table, so one text can serve them all.
    for (const auto& f : TTestOptions::Fields())
        ASSERT_TRUE(f.SetText(a, f.Kind == TRSFieldKind::fkText ? "changed" : "1")) << f.Name;
    AssignFields(b, a);
    EXPECT_EQ(AllTexts(b), AllTexts(a));
    ResetFields(b);
    // A reset record must equal a newly constructed one, so both take their defaults from the same
    // list.
    EXPECT_EQ(AllTexts(b), AllTexts(TTestOptions()));
}

// The settings' records declared as field tables keep their properties and defaults.
TEST(FieldTable, SettingsRecords) {
    TRSHintStyle h;
    EXPECT_EQ(h.BorderColor(), cl3DDkShadow);
    EXPECT_EQ(h.FillColor(), clWhite);
    EXPECT_EQ(h.Transparency(), 128);
    // Without limits in the table the setter does not clamp, in contrast to Quality in
    // TTestOptions.
    h.SetTransparency(1000); // no limits: stored as given, as before
    EXPECT_EQ(h.Transparency(), 1000);
    EXPECT_EQ(FindField<TRSHintStyle>("FillColor")->Kind, TRSFieldKind::fkColor);

    TRSWordTransitionParams w;
    // The four fields are Word, FontName, Style and Quality. The count guards the stream layout,
    // as one more field would change the record.
    ASSERT_EQ(TRSWordTransitionParams::Fields().size(), 4u);
    EXPECT_EQ(GetFieldText(w, "Word"), "A");
    EXPECT_EQ(GetFieldText(w, "FontName"), "Arial");
    EXPECT_EQ(w.Style(), TFontStyles{TFontStyle::fsBold});
    EXPECT_EQ(GetFieldText(w, "Quality"), "200");
    // Only Word and Style are changed. Quality is checked after the round trip as a field that
    // still has its default.
    w.SetWord("Hello");
    w.SetStyle(TFontStyles{TFontStyle::fsItalic});
    TStringStream s;
    WriteFieldRecord(s, w);
    s.SetPosition(0);
    TRSWordTransitionParams r;
    ReadFieldRecord(s, r);
    EXPECT_EQ(r.Word(), "Hello");
    EXPECT_EQ(r.Style(), TFontStyles{TFontStyle::fsItalic});
    EXPECT_EQ(r.Quality(), 200);
}

// A versioned record: fields that came with later versions, an old form replaced by a new
// one, an 8-bit text, an enumeration whose stored ordinals are checked, colours and arrays.
using TTestTriple = std::array<int16_t, 3>;
// Since is inclusive and Before exclusive, so OldDepth is stored in versions 1 and 2 but not in 3.
// The arguments after the options build the default: 7, 8, 9 fill the array, and Blob, with none,
// starts empty.
#define RS_TESTVERSIONED_FIELDS(F)                                                                           \
    F(int32_t, Width, kAnyValue, 1)                                                                          \
    F(std::string, Title, kAnyValue.Ansi().Alias("TITEL"), "t")                                              \
    F(TRGB, Back, kColorValue.Since(2), 255, 255, 255)                                                       \
    F(TTestDither, Dither, kAnyValue.Since(2).Ordinals(3), TTestDither::tdOrdered)                           \
    F(int16_t, OldDepth, kAnyValue.Since(1).Before(3), 0)                                                    \
    F(TTestTriple, Triple, kAnyValue.Since(3), 7, 8, 9)                                                      \
    F(TRSArrayOfByte, Blob, kAnyValue.Since(3), )                                                            \
    F(bool, Scratch, kAnyValue.NotStored(), false)

class TTestVersioned : public TObject {
    RS_FIELD_TABLE(TTestVersioned, RS_TESTVERSIONED_FIELDS)
};

// Converts stored 8-bit text while reading and is handed in through the read context. The prefix
// makes it visible that the reader called it and passed the record's version: "ab" from version 1
// becomes "old:ab".
std::string Upper8(std::string Raw, int32_t Version) {
    return Version < 3 ? "old:" + Raw : Raw;
}

TEST(FieldTable, VersionedRecordsReadEachVersionsFields) {
    TTestVersioned a;
    a.SetWidth(640);
    a.SetTitle("caf\xC3\xA9");
    a.SetBack(TRGB{1, 2, 3});
    a.SetDither(TTestDither::tdDiffusion);
    a.SetOldDepth(16);
    a.SetTriple({-1, 0, 300});
    a.SetBlob({0xDE, 0xAD});
    // Scratch is set so that its absence from the bytes below proves that NotStored works, and
    // OldDepth does the same for Before(3).
    a.SetScratch(true);
    TStringStream s;
    // Written as version 3. Width 640 is 0x0280 and comes out as 80020000, and 300 is 0x012C, or
    // 2c01. The title's length counts bytes here, so the accented letter makes it 5.
    WriteFieldsVersioned(s, a, TTestVersioned::Fields(), 3);
    // Width, the 8-bit title (length, bytes), b g r, the ordinal, three Int16, the byte
    // array; no old depth, no scratch.
    EXPECT_EQ(Hex(s.DataString()), "80020000"
                                   "05000000636166c3a9"
                                   "010203"
                                   "02"
                                   "ffff00002c01"
                                   "02000000dead");

    // A version-1 record: width, title, old depth.
    TStringStream v1(std::string("\x05\x00\x00\x00"
                                 "\x02\x00\x00\x00"
                                 "ab"
                                 "\x20\x00",
                                 12));
    TTestVersioned b;
    // The 12 bytes are 4 for the width, 4 for the title length, 2 of text and 2 for the old depth,
    // 0x0020 = 32. Back, Dither, Triple and Blob came later, so nothing is read for them and they
    // keep their defaults.
    ReadFieldsVersioned(v1, b, TTestVersioned::Fields(), TRSFieldReadContext{1, &Upper8});
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Title(), "old:ab");
    EXPECT_EQ(b.OldDepth(), 32);
    EXPECT_EQ(b.Back(), (TRGB{255, 255, 255})) << "not in version 1";
    EXPECT_EQ(b.Triple(), (TTestTriple{7, 8, 9}));

    // An ordinal beyond the enumeration keeps the field, in the stream and as text.
    std::string bytes = s.DataString();
    // Width takes 4 bytes, the title 4 + 5 and the colour 3, so the ordinal of Dither is at offset
    // 16.
    bytes[16] = 7;
    TStringStream bad(bytes);
    TTestVersioned c;
    ReadFieldsVersioned(bad, c, TTestVersioned::Fields(), TRSFieldReadContext{3, nullptr});
    EXPECT_EQ(c.Dither(), TTestDither::tdOrdered);
    // The byte of the rejected ordinal is still consumed. Otherwise Triple and Blob, which follow
    // it, would be read one byte off.
    EXPECT_EQ(c.Blob(), (TRSArrayOfByte{0xDE, 0xAD}));
    // Ordinals(3) accepts 0 to 2. Unlike a FieldRange, it refuses anything else and does not move
    // it to the nearest limit.
    EXPECT_FALSE(SetFieldText(c, "Dither", "3"));
    EXPECT_TRUE(SetFieldText(c, "Dither", "2"));
    c.SetDither(static_cast<TTestDither>(9)); // the setter stores what it is given
    EXPECT_EQ(static_cast<int>(c.Dither()), 9);

    // A byte array that claims more than the stream holds fails before allocating.
    std::string lying = s.DataString();
    // Blob comes last, with four length bytes and two data bytes, so the sixth byte from the end
    // is the low byte of its length. The record now claims 127 bytes where 2 remain.
    lying[lying.size() - 6] = 0x7F;
    TStringStream l(lying);
    TTestVersioned d;
    EXPECT_THROW(ReadFieldsVersioned(l, d, TTestVersioned::Fields(), TRSFieldReadContext{3, nullptr}),
                 EReadError);
}

TEST(FieldTable, AliasesColoursAndArraysAsText) {
    TTestVersioned a;
    // Both names find the same table entry, so the alias is a second way to the field and not a
    // field of its own.
    EXPECT_EQ(FindField<TTestVersioned>("titel"), FindField<TTestVersioned>("Title")) << "the alias";
    EXPECT_TRUE(SetFieldText(a, "TITEL", "x"));
    EXPECT_EQ(a.Title(), "x");
    EXPECT_EQ(GetFieldText(a, "Back"), "255,255,255");
    EXPECT_TRUE(SetFieldText(a, "Back", "10, 20,30"));
    // Text gives red, green, blue, while TRGB lists blue first, so "10, 20,30" is stored as {30,
    // 20, 10}. The blank after a comma is allowed.
    EXPECT_EQ(a.Back(), (TRGB{30, 20, 10}));
    // A component that does not fit a byte is refused, not held at 255, and the number of
    // components must be exactly right, for colours as for arrays.
    EXPECT_FALSE(SetFieldText(a, "Back", "10,20,256"));
    EXPECT_FALSE(SetFieldText(a, "Back", "10,20"));
    EXPECT_EQ(GetFieldText(a, "Triple"), "7,8,9");
    EXPECT_TRUE(SetFieldText(a, "Triple", "1,-2,3"));
    EXPECT_EQ(a.Triple(), (TTestTriple{1, -2, 3}));
    EXPECT_FALSE(SetFieldText(a, "Triple", "1,2,3,4"));
    // Byte arrays are written as pairs of hex digits without separators, and a character that is
    // no hex digit makes the whole text invalid.
    EXPECT_TRUE(SetFieldText(a, "Blob", "00FF10"));
    EXPECT_EQ(GetFieldText(a, "Blob"), "00FF10");
    EXPECT_FALSE(SetFieldText(a, "Blob", "0G"));
    EXPECT_EQ(FindField<TTestVersioned>("Back")->Kind, TRSFieldKind::fkColor);
    EXPECT_EQ(FindField<TTestVersioned>("Triple")->Kind, TRSFieldKind::fkArray);
    EXPECT_FALSE(FindField<TTestVersioned>("Scratch")->Options.Stored);
}

// A record of defaults that shares three names with TTestOptions (one of another type).
#define RS_TESTDEFAULTS_FIELDS(F)                                                                            \
    F(int32_t, Quality, kAnyValue, 90)                                                                       \
    F(int32_t, Dither, kAnyValue, 7)                                                                         \
    F(std::string, Comment, kAnyValue, "from defaults")                                                      \
    F(int32_t, Unshared, kAnyValue, 1)

// Quality and Dither have no limits here, so this record can hold 150 and 7, and any clamping in
// the copy must come from the destination.
class TTestDefaults : public TObject {
    RS_FIELD_TABLE(TTestDefaults, RS_TESTDEFAULTS_FIELDS)
};

TEST(FieldTable, FieldsAreCopiedByNameWithinAndAcrossRecords) {
    // Across types: every name both have, through the text form, so the destination's
    // limits apply (150 and the ordinal 7 come in held at the limits).
    TTestOptions o;
    TTestDefaults d;
    d.SetQuality(150);
    // Without a list of names, the copy covers the fields that both records have. Dither is
    // included although it is an enumeration in one and an integer in the other, since the values
    // travel as text.
    const TRSFieldCopy<TTestOptions, TTestDefaults> shared;
    EXPECT_EQ(shared.Names(), (std::vector<std::string_view>{"Quality", "Dither", "Comment"}));
    // The destination comes first. On the way in, 150 becomes 100 and ordinal 7 becomes 2, which
    // is tdDiffusion.
    shared.Assign(o, d);
    EXPECT_EQ(o.Quality(), 100);
    EXPECT_EQ(o.Dither(), TTestDither::tdDiffusion);
    EXPECT_EQ(o.Comment(), "from defaults");
    EXPECT_DOUBLE_EQ(o.Gamma(), 2.2) << "a field the source lacks stays";

    // Within one type: the named fields only, as they are.
    TTestOptions a, b;
    b.SetGamma(3.5);
    b.SetOffset(9);
    b.SetComment("x");
    // Names match without regard to case here too. Comment is not listed, so the "x" in the source
    // must not arrive.
    const TRSFieldCopy<TTestOptions> part{"Gamma", "offset"};
    part.Assign(a, b);
    EXPECT_DOUBLE_EQ(a.Gamma(), 3.5);
    EXPECT_EQ(a.Offset(), 9);
    EXPECT_EQ(a.Comment(), "none");

    // A name one of the records lacks is the caller's fault, found when the copy is made.
    EXPECT_THROW((TRSFieldCopy<TTestOptions, TTestDefaults>{"Unshared"}), ERSException);
    // A misspelt name throws on construction, before any record is touched, and is not silently
    // skipped.
    EXPECT_THROW((TRSFieldCopy<TTestOptions>{"Gama"}), ERSException);
}

// Goes from a type description to an instance and on to a record view, which reads and writes
// fields by index without naming the class.
TEST(FieldTable, ARecordSeenWithoutItsType) {
    const TRSRecordType& type = RecordTypeOf<TTestVersioned>();
    EXPECT_EQ(type.Name, "TTestVersioned");
    const TRSRecordInstance made(type);
    const TRSFieldRecord rec = made.Record();
    ASSERT_EQ(rec.Count(), TTestVersioned::Fields().size());
    const int32_t title = rec.IndexOf("titel"); // by its alias
    // IndexOf returns a signed number, so it is checked before the cast to size_t, where a
    // negative value would become a huge index.
    ASSERT_GE(title, 0);
    EXPECT_EQ(rec.Facts(static_cast<std::size_t>(title)).Name, "Title");
    EXPECT_EQ(rec.GetText(static_cast<std::size_t>(title)), "t");
    EXPECT_TRUE(rec.SetText(static_cast<std::size_t>(title), "new"));
    // The cast back to the real class shows that SetText changed the object itself and not a copy
    // held by the view.
    EXPECT_EQ(static_cast<const TTestVersioned*>(rec.Object())->Title(), "new");
    // An ordinal outside the enumeration is no value of the field.
    const auto dither = static_cast<std::size_t>(rec.IndexOf("Dither"));
    const TRSFieldFacts facts = rec.Facts(dither);
    // The facts express Ordinals(3) as a limit, with the highest ordinal, 3 - 1 = 2, as the
    // maximum.
    EXPECT_TRUE(facts.Limited);
    EXPECT_EQ(facts.Max, 2);
    EXPECT_FALSE(rec.SetText(dither, "3"));
    // The refused text left the field at its default.
    EXPECT_EQ(rec.GetText(dither), rec.DefaultText(dither));
    // A record type with no fields at all is valid and has a count of zero.
    EXPECT_EQ(RecordTypeOf<TRSNoParams>().Count(), 0u);
}

} // namespace rsfieldtable_test
} // namespace rs
