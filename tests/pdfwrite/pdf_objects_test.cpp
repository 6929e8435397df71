// The PDF object model: how each kind is written, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "classes.h"
#include "rspdfobjects.h"

namespace pdf_objects_test {

using namespace rs;
using O = TRSPDFObject;

// Writes single PDF objects to a memory stream and compares the exact bytes, without a document
// around them. The O:: factories make the objects, and Text() serialises them with an explicit
// length, since stream data may hold zero bytes. Plain values and containers come first, then
// streams before and after their data moves to the cache, then the encoding of information texts.
std::string Text(TRSPDFObject& Obj) {
    TMemoryStream s;
    Obj.Write(s);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(PDFObjects, EachKindIsWrittenAsTheFormatWants) {
    struct Case {
        TRSPDFObjectPtr Obj;
        const char* Expected;
    };
    // Whole reals lose their decimals and others get two. In names, # starts an escape, so a blank
    // becomes #20 and # itself #23.
    Case cases[] = {
        {O::Real(3.0), "3"},
        {O::Real(0.5), "0.50"},
        {O::Real(1.0 / 3.0), "0.33"},
        {O::Real(-2.25), "-2.25"},
        {O::Real(-7.0), "-7"},
        {O::Integer(-42), "-42"},
        {O::Integer(5000000000LL), "5000000000"},
        {O::Boolean(true), "true"},
        {O::Boolean(false), "false"},
        {O::Ref(12), "12 0 R"},
        {O::Name("Type"), "/Type"},
        {O::Name("A B"), "/A#20B"},
        {O::Name("x\xE9#"), "/x#E9#23"},
        {O::String("a(b)c\\d"), "(a\\(b\\)c\\\\d)"},
        {O::String("l1\nl2\r\t\b\f"), "(l1\\nl2\\r\\t\\b\\f)"},
        {O::String("\xE9t\xE9"), "(\xE9t\xE9)"},
    };
    for (Case& c : cases)
        EXPECT_EQ(Text(*c.Obj), c.Expected);

    auto refs = O::Array();
    refs->Add(O::Ref(4));
    refs->Add(O::Ref(5));
    // A blank follows each item, the last one included.
    EXPECT_EQ(Text(*refs), "[4 0 R 5 0 R ]");
    EXPECT_EQ(Text(*O::Array()), "[]");

    auto dict = O::Dictionary();
    dict->Add("Type", O::Name("Page"));
    dict->Add("Kids", O::Array());
    dict->Set("Type", O::Name("Pages")); // replaced in place, order kept
    EXPECT_EQ(Text(*dict), "<< /Type /Pages\n/Kids []\n>>");
}

TEST(PDFObjects, AStreamStatesItsLengthFromMemoryOrItsCache) {
    auto s = O::Stream();
    s->AddContent("abc");
    s->Add("Filter", O::Name("X"));
    EXPECT_EQ(Text(*s), "<< /Length 3\n/Filter /X\n>>\nstream\nabc\nendstream");
    // The length 4 keeps the zero byte; 3 + 4 bytes give the /Length 7 below.
    s->AddContent(std::string("de\0f", 4));
    s->FlushToCache();
    EXPECT_TRUE(s->Cached());
    EXPECT_EQ(s->DataLength(), 7);
    EXPECT_EQ(Text(*s), std::string("<< /Length 7\n/Filter /X\n>>\nstream\nabcde\0f\nendstream", 51));
    // Written again: the cache is read from its start each time.
    EXPECT_EQ(Text(*s), std::string("<< /Length 7\n/Filter /X\n>>\nstream\nabcde\0f\nendstream", 51));
    // The cache can be filled once.
    EXPECT_THROW(s->FlushToCache(), ERSException);
}

TEST(PDFObjects, InformationTextsKeepEveryCharacter) {
    EXPECT_EQ(PDFTextString("Caf\xC3\xA9"), "Caf\xE9"); // Latin-1 as it is
    // Anything beyond Latin-1 goes as UTF-16BE behind its byte-order mark.
    EXPECT_EQ(PDFTextString("\xD0\x9C\xE2\x82\xAC"), std::string("\xFE\xFF\x04\x1C\x20\xAC", 6));
    // U+1F600 lies beyond 16 bits and becomes a surrogate pair: 0xF600 remains after taking off
    // 0x10000, giving D800 + 3D and DC00 + 200.
    EXPECT_EQ(PDFTextString("\xF0\x9F\x98\x80"), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
    EXPECT_EQ(PDFTextString(""), "");
}

} // namespace pdf_objects_test
