/*
 * Pins down the byte layout of the stream records for strings, fonts, string lists and soft
 * shadows, and how their readers treat bad input. The kGolden table serves twice: GoldenBytes
 * compares what each writer produces with the expected hex, and the truncation test cuts the same
 * records at every length and feeds them to the matching reader. Further tests write and read back
 * through one stream, resetting its position in between. Failed reads are checked for two things,
 * an EReadError and a destination that still holds its old value.
 */
#include "rsstreamrecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "rsbufstreams.h"
#include "trickle_stream.h"

namespace rs {
namespace rsstreamrecords_test {

std::string Bytes(TStringStream& s) {
    return s.DataString();
}

// Going through unsigned char matters: a plain char may be negative, and shifting it would then
// index outside the digit table. Byte 0xE9 becomes "e9".
std::string Hex(const std::string& b) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : b) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

// A trickling stream that cannot tell its size, so readers must not rely on it.
class UnsizedStream : public test::TrickleStream {
  public:
    using TrickleStream::TrickleStream;
    // Takes away the early check of a count against the remaining bytes, so a reader has to notice
    // the end while reading.
    int64_t Size() override { return -1; }
};

// ---------------------------------------------------------------- golden records

struct Golden {
    // More than a label: EveryTruncatedRecordFailsCleanly searches this text for words such as
    // "8-bit", "unicode", "font", "doubles" and "colour" to choose the reader and its flags. A new
    // or renamed entry must contain the right ones.
    const char* name;
    std::function<void(TStream&)> write;
    // Lower-case hex as Hex returns it, usually one literal per field; multi-byte values are
    // little-endian.
    const char* hex;
};

// In the golden bytes clRed is ff000000, the height -12 is f4ffffff in two's complement, and the
// two styles share one byte, 03.
const TRSFontRecord kArial{"Arial", 0, clRed, -12, TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}};

// Sets only the offsets; everything else keeps its default.
TRSVSoftShadow Shadow(double x, double y) {
    TRSVSoftShadow s;
    s.SetOffsetXD(x);
    s.SetOffsetYD(y);
    return s;
}

const Golden kGolden[] = {
    {"empty 8-bit", [](TStream& s) { WriteAnsiStringToStream(s, ""); }, "00000000"},
    {"8-bit abc", [](TStream& s) { WriteAnsiStringToStream(s, "abc"); }, "03000000616263"},
    {"8-bit bytes kept", [](TStream& s) { WriteAnsiStringToStream(s, "\xE9\x00z"); }, "01000000e9"},
    {"empty unicode", [](TStream& s) { WriteStringToStream(s, ""); }, "00000000"},
    {"empty wide", [](TStream& s) { WriteWideStringToStream(s, ""); }, "00000000"},
    {"unicode abc", [](TStream& s) { WriteStringToStream(s, "abc"); }, "03000000610062006300"},
    {"unicode surrogate pair", [](TStream& s) { WriteStringToStream(s, "\xC3\xA9\xF0\x9F\x98\x80"); },
     "03000000e9003dd800de"},
    {"font Arial", [](TStream& s) { WriteFontToStream(s, kArial); },
     "05000000"
     "41007200690061006c00"
     "00"
     "ff000000"
     "f4ffffff"
     "03"},
    {"default shadow, doubles and colour", [](TStream& s) { TRSVSoftShadow().WriteToStream(s, true, true); },
     "00"
     "0000000000000840"
     "0000000000000840"
     "0000000000000840"
     "64000000"
     "000000"},
    {"default shadow, integers, no colour",
     [](TStream& s) { TRSVSoftShadow().WriteToStream(s, false, false); },
     "00"
     "0000000000000840"
     "03000000"
     "03000000"},
    {"shadow offsets rounded", [](TStream& s) { Shadow(2.6, -1.4).WriteToStream(s, false, false); },
     "00"
     "0000000000000840"
     "03000000"
     "ffffffff"},
    {"shadow with colour, integers",
     [](TStream& s) {
         // The colour flag adds the intensity as well: 80 is stored as 50000000, followed by the
         // three colour bytes.
         TRSVSoftShadow sh;
         sh.Enabled = true;
         sh.Radius = 0.5;
         sh.Intensity = 80;
         sh.ShadowColor = TRGB{1, 2, 3};
         sh.WriteToStream(s, false, true);
     },
     "01"
     "000000000000e03f"
     "03000000"
     "03000000"
     "50000000"
     "010203"},
};

TEST(StreamRecords, GoldenBytes) {
    for (const auto& g : kGolden) {
        TStringStream s;
        g.write(s);
        EXPECT_EQ(Hex(Bytes(s)), g.hex) << g.name;
    }
}

TEST(StreamRecords, SoftShadowRecordLengthsFollowTheFlags) {
    struct Case {
        bool useDouble, includeColor;
        // Enabled byte and radius take 9 bytes, the offsets 8 as integers or 16 as doubles,
        // intensity and colour 7 more. So 9 + 8 = 17 and 9 + 16 + 7 = 32.
        int64_t size;
    } cases[] = {{false, false, 17}, {false, true, 24}, {true, false, 25}, {true, true, 32}};
    for (const auto& c : cases) {
        TRSVSoftShadow a = Shadow(1.25, -7.5);
        a.Enabled = true;
        a.Radius = 9.75;
        a.Intensity = 42;
        a.ShadowColor = TRGB{10, 20, 30};
        TStringStream s;
        a.WriteToStream(s, c.useDouble, c.includeColor);
        EXPECT_EQ(s.Size(), c.size);
        s.SetPosition(0);
        TRSVSoftShadow b;
        b.ReadFromStream(s, c.useDouble, c.includeColor);
        // The reader must stop exactly at the end of its record, or whatever follows in the stream
        // would be misread. It has to be given the same flags as the writer, since the record does
        // not store them.
        EXPECT_EQ(s.Position(), c.size);
        EXPECT_TRUE(b.Enabled);
        EXPECT_EQ(b.Radius, 9.75);
        EXPECT_EQ(b.OffsetXD(), c.useDouble ? 1.25 : 1.0);
        EXPECT_EQ(b.OffsetYD(), c.useDouble ? -7.5 : -8.0); // halves to even
        // Without the colour part the reader leaves intensity and colour alone, so b keeps its
        // defaults.
        EXPECT_EQ(b.Intensity, c.includeColor ? 42 : 100);
        EXPECT_EQ(b.ShadowColor, c.includeColor ? (TRGB{10, 20, 30}) : TRGB{});
    }
}

TEST(StreamRecords, StringsAndFontRoundTrip) {
    const std::string texts[] = {"", "a", "Grüße, 日本語 😀", std::string(100000, 'x')};
    for (const auto& t : texts) {
        TStringStream s;
        WriteStringToStream(s, t);
        WriteAnsiStringToStream(s, t);
        s.SetPosition(0);
        // Starting from other text shows that the readers replace the string, which matters most
        // for the empty one.
        std::string u = "junk", a = "junk";
        ReadWideStringAsString(s, u);
        ReadAnsiStringFromStream(s, a);
        EXPECT_EQ(u, t);
        EXPECT_EQ(a, t);
    }
    TStringStream s;
    WriteFontToStream(s, kArial);
    // The fixed part is 4 bytes of count, 1 + 4 + 4 for the three numbers and 1 for the styles, 14
    // in all; each of the five letters adds two.
    EXPECT_EQ(s.Size(), 14 + 2 * 5);
    s.SetPosition(0);
    TRSFontRecord f;
    ReadFontFromStream(s, f);
    EXPECT_EQ(f, kArial);
}

// ---------------------------------------------------------------- string lists

TEST(StreamRecords, StringListKeepsEveryCharacterAndReadsOldWin1252Lists) {
    // "Ã©" is the hard entry: in Windows-1252 its bytes are C3 A9, which are also the UTF-8 form
    // of é. Stored that way, a reader judging by the bytes could not tell the two apart.
    TStringList list;
    for (const char* t : {"abc", "", "café", "日本", "Ã©", "€ and ™"})
        list.Add(t);
    TStringStream s;
    WriteStringListToStream(s, list);
    // Strings Windows-1252 holds are stored in it (one byte for é); others as UTF-8.
    const std::string b = Bytes(s);
    EXPECT_EQ(Hex(b.substr(0, 4)), "06000000");
    // The explicit length keeps the zero bytes of the count in the string. The literal is split
    // because c, a and f are hex digits and would otherwise be taken into the \x00 escape.
    EXPECT_NE(b.find(std::string("\x04\x00\x00\x00"
                                 "caf\xE9",
                                 8)),
              std::string::npos);
    EXPECT_NE(b.find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos);
    s.SetPosition(0);
    TStringList back;
    // Reading must replace the list, not append to it; the count check below would otherwise be
    // off by one.
    back.Add("old entry");
    ReadStringListFromStream(s, back);
    ASSERT_EQ(back.Count(), list.Count());
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(back.Strings(i), list.Strings(i)) << i;

    // A list holding plain Windows-1252 bytes. Neither a final E9 nor a lone 80 is valid UTF-8, so
    // they have to be read as é and €.
    TStringStream old(std::string("\x02\x00\x00\x00"
                                  "\x04\x00\x00\x00"
                                  "caf\xE9"
                                  "\x01\x00\x00\x00"
                                  "\x80",
                                  18));
    ReadStringListFromStream(old, back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Strings(0), "café");
    EXPECT_EQ(back.Strings(1), "€");
}

// ---------------------------------------------------------------- bad records

TEST(StreamRecords, EveryTruncatedRecordFailsCleanly) {
    for (const auto& g : kGolden) {
        TStringStream full;
        g.write(full);
        const std::string bytes = Bytes(full);
        // The full length is left out, so every cut lacks at least one byte.
        for (size_t len = 0; len < bytes.size(); ++len) {
            SCOPED_TRACE(std::string(g.name) + " cut at " + std::to_string(len));
            TStringStream cut(bytes.substr(0, len));
            std::string name(g.name);
            std::string str = "kept";
            TRSFontRecord font = kArial;
            TRSVSoftShadow shadow = Shadow(5, 6);
            if (name.find("8-bit") != std::string::npos) {
                if (len < 4 || bytes.size() > 4) { // an empty string has nothing left to cut
                    EXPECT_THROW(ReadAnsiStringFromStream(cut, str), EReadError);
                }
                EXPECT_EQ(str, "kept");
            } else if (name.find("unicode") != std::string::npos || name.find("wide") != std::string::npos) {
                EXPECT_THROW(ReadStringFromStream(cut, str), EReadError);
                EXPECT_EQ(str, "kept");
            } else if (name.find("font") != std::string::npos) {
                // A fresh record, so comparing it with a default one shows that no field was
                // filled in before the failure.
                TRSFontRecord other;
                EXPECT_THROW(ReadFontFromStream(cut, other), EReadError);
                EXPECT_EQ(other, TRSFontRecord{});
            } else {
                const bool dbl = name.find("doubles") != std::string::npos;
                const bool colour = name.find("colour") != std::string::npos;
                TRSBufferedReadStream r(cut, 8, true);
                EXPECT_THROW(shadow.ReadFromStream(r, dbl, colour), EReadError);
                // The last golden record starts with an enabled byte of 1, so a reader that stored
                // fields as it went would already have changed Enabled. The object may change only
                // once the whole record is in.
                EXPECT_EQ(shadow.OffsetXD(), 5);
                EXPECT_FALSE(shadow.Enabled);
            }
        }
    }
}

// Counts are signed 32-bit. A positive count beyond the data, such as E8 03 00 00 = 1000 with
// three bytes behind it, is an error. A negative one, such as FFFFFFFF = -1 or F0FFFFFF = -16,
// reads as empty without an exception.
TEST(StreamRecords, LyingCountsFailWithoutReadingOrAllocatingTheirClaim) {
    struct Case {
        const char* name;
        std::string bytes;
        int kind; // 0 8-bit, 1 unicode, 2 list
        bool fails;
        std::string value;
    } cases[] = {
        {"8-bit 1000 with 3",
         std::string("\xE8\x03\x00\x00"
                     "abc",
                     7),
         0, true, ""},
        {"8-bit 2 GiB",
         std::string("\xFF\xFF\xFF\x7F"
                     "abc",
                     7),
         0, true, ""},
        {"8-bit negative",
         std::string("\xFF\xFF\xFF\xFF"
                     "abc",
                     7),
         0, false, ""},
        {"unicode odd tail",
         std::string("\x02\x00\x00\x00"
                     "a\x00"
                     "b",
                     7),
         1, true, ""},
        {"unicode 2 GiB",
         std::string("\xFF\xFF\xFF\x7F"
                     "a\x00",
                     6),
         1, true, ""},
        {"unicode negative", std::string("\x00\x00\x00\x80", 4), 1, false, ""},
        {"list 2 G strings",
         std::string("\xFF\xFF\xFF\x7F"
                     "\x00\x00\x00\x00",
                     8),
         2, true, ""},
        {"list short string",
         std::string("\x01\x00\x00\x00"
                     "\x05\x00\x00\x00"
                     "ab",
                     10),
         2, true, ""},
        {"list negative", std::string("\xF0\xFF\xFF\xFF", 4), 2, false, ""},
    };
    for (const auto& c : cases) {
        // A reader may compare the count with the size when the stream knows it; the unsized run
        // demands the same outcome without that help.
        for (bool sized : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (sized ? " sized" : " unsized"));
            TStringStream a(c.bytes);
            UnsizedStream b(c.bytes, 3);
            TStream& s = sized ? static_cast<TStream&>(a) : b;
            std::string str = "kept";
            TStringList list;
            list.Add("kept");
            auto read = [&] {
                if (c.kind == 0)
                    ReadAnsiStringFromStream(s, str);
                else if (c.kind == 1)
                    ReadStringFromStream(s, str);
                else
                    ReadStringListFromStream(s, list);
            };
            if (c.fails) {
                EXPECT_THROW(read(), EReadError);
                // Only one of the two is the destination in a given case, but neither may change.
                // In "list short string" the list count itself is valid and the failure comes
                // later, inside the first entry.
                EXPECT_EQ(str, "kept");
                EXPECT_EQ(list.Count(), 1);
            } else {
                read();
                // The expected value is empty, so the earlier "kept" must be gone: a negative
                // count clears the destination instead of skipping it.
                EXPECT_EQ(c.kind == 2 ? list.Text() : str, c.value);
            }
        }
    }
}

// ---------------------------------------------------------------- soft shadow

TEST(TRSVSoftShadow, DefaultsAndAssignRoundsOffsets) {
    TRSVSoftShadow d;
    EXPECT_FALSE(d.Enabled);
    EXPECT_EQ(d.Radius, 3.0);
    EXPECT_EQ(d.OffsetX(), 3);
    EXPECT_EQ(d.OffsetY(), 3);
    EXPECT_EQ(d.Intensity, 100);
    EXPECT_EQ(d.ShadowColor, TRGB{});

    TRSVSoftShadow src = Shadow(2.6, -1.4);
    src.Enabled = true;
    src.Radius = 7;
    src.Intensity = 55;
    src.ShadowColor = TRGB{9, 8, 7};
    TRSVSoftShadow dst;
    // Assign passes the offsets through rounding, so the copy holds 3.0 and -1.0 where the source
    // has 2.6 and -1.4; the other fields arrive unchanged.
    dst.Assign(src);
    EXPECT_EQ(dst.OffsetXD(), 3.0);
    EXPECT_EQ(dst.OffsetYD(), -1.0);
    EXPECT_TRUE(dst.Enabled);
    EXPECT_EQ(dst.Radius, 7);
    EXPECT_EQ(dst.Intensity, 55);
    EXPECT_EQ(dst.ShadowColor, (TRGB{9, 8, 7}));
    // Offsets far outside the integer range saturate instead of wrapping.
    EXPECT_EQ(Shadow(1e300, NAN).OffsetX(), INT32_MAX);
    // NaN has no nearest integer and is expected to give 0.
    EXPECT_EQ(Shadow(1e300, NAN).OffsetY(), 0);
}

// The expected angles are -atan2(y, x) in degrees, moved into the range above -360 up to 0. For
// (3, -4) atan2 gives -53.13, the negated value is 53.13, and taking off 360 leaves -306.87. A
// zero offset has no direction and is given angle 0.
TEST(TRSVSoftShadow, AngleAndDistanceAreInverses) {
    struct Case {
        double x, y, angle, dist;
    } cases[] = {
        {3, 3, -45, std::sqrt(18.0)},
        {-5, 0, -180, 5},
        {4, 0, 0, 4},
        {0, 5, -90, 5},
        {0, -5, -270, 5},
        {0, 0, 0, 0},
        {-2, -2, -225, std::sqrt(8.0)},
        {3, -4, -306.869897645844, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TRSVSoftShadow s = Shadow(c.x, c.y);
        // 99 here and 77 below match no expected result, so a value that was never written cannot
        // pass. For the zero case this means distance 0 really has to bring both offsets back to
        // 0.
        double angle = 99, dist = 99;
        s.GetAngleAndDist(angle, dist);
        EXPECT_NEAR(angle, c.angle, 1e-9);
        EXPECT_NEAR(dist, c.dist, 1e-9);
        TRSVSoftShadow t = Shadow(77, 77);
        t.SetByAngleAndDist(angle, dist);
        EXPECT_NEAR(t.OffsetXD(), c.x, 1e-9);
        EXPECT_NEAR(t.OffsetYD(), c.y, 1e-9);
    }
}

} // namespace rsstreamrecords_test
} // namespace rs
