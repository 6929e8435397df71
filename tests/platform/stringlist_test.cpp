/*
 * Exercises TStringList from the outside: editing, text and comma-text conversion, name=value
 * lines, sorting, change notices, self-copying and files. Nothing is shared between the tests, as
 * each builds its own lists. Within a test, the calls mostly work on one list in sequence, so an
 * expected index depends on the edits above it, and inserting a step shifts the later numbers.
 * Parsing and loading are driven by tables of input and expected strings, with a fresh list for
 * each row. Writing is then checked by comparing the exact text and, for comma text and files, by
 * reading it back into a second list.
 */
#include "stringlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace rs {
namespace stringlist_test {

using Strs = std::vector<std::string>;

TEST(StringList, EditingObjectsAndErrors) {
    TObject o1, o2;
    TStringList l;
    EXPECT_EQ(l.Add("b"), 0);
    EXPECT_EQ(l.AddObject("a", &o1), 1);
    l.InsertObject(0, "c", &o2); // c b a
    EXPECT_EQ(l.ToStringVector(), (Strs{"c", "b", "a"}));
    EXPECT_EQ(l.Objects(0), &o2);
    EXPECT_EQ(l.Objects(2), &o1);
    EXPECT_EQ(l.IndexOfObject(&o1), 2);
    l.SetStrings(2, "z");
    EXPECT_EQ(l.Objects(2), &o1) << "replacing a string keeps its object";
    l.Move(2, 0); // z c b
    EXPECT_EQ(l.Objects(0), &o1);
    l.Exchange(0, 2); // b c z
    EXPECT_EQ(l.ToStringVector(), (Strs{"b", "c", "z"}));
    EXPECT_EQ(l.Objects(2), &o1);
    EXPECT_EQ(l.IndexOf("C"), 1) << "case-insensitive by default";
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf("C"), -1);
    l.Delete(1);
    EXPECT_EQ(l.Count(), 2);

    try {
        l.Strings(5);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (5)");
    }
    // Two strings are left, so the indexes are 0 and 1 and the end position is 2. Insert at 3 is
    // therefore past even the end, and the target 7 of Move is invalid although its source 0 is
    // not.
    EXPECT_THROW(l.Delete(-1), EListError);
    EXPECT_THROW(l.Insert(3, "x"), EStringListError);
    EXPECT_THROW(l.Move(0, 7), EStringListError);
    EXPECT_EQ(l.Count(), 2) << "a failed move loses nothing";
}

TEST(StringList, TextSplitsEveryLineBreakKind) {
    struct Case {
        const char* text;
        Strs lines;
    };
    // A break ends a line rather than starting one, so "a\n" gives one string and "\n" one empty
    // string. CR LF counts as a single break, but LF CR counts as two, which is why the last row
    // has an empty string in the middle.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\n\r b", {"a", "", " b"}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetText(c.text);
        EXPECT_EQ(l.ToStringVector(), c.lines) << "text: " << c.text;
    }
    TStringList l;
    l.AddStrings(Strs{"x", "", "y"});
    // Text puts a break after every string, the last one included. That closing break adds no
    // string when the text is parsed again, and the empty string in the middle survives as two
    // breaks in a row.
    EXPECT_EQ(l.Text(), "x\n\ny\n");
    l.SetLineBreak("\r\n");
    EXPECT_EQ(l.Text(), "x\r\n\r\ny\r\n");
}

TEST(StringList, CommaAndDelimitedText) {
    struct Case {
        const char* text;
        Strs items;
    };
    // Spaces around an unquoted item are dropped, and inside it they separate. A comma promises
    // another item, so "a," yields a second, empty one, while wholly empty text yields none. A
    // missing closing quote ends the item at the end of the text, and characters after a closing
    // quote are joined on: "x"y becomes xy.
    const Case parse[] = {
        {"", {}},
        {"a,b,c", {"a", "b", "c"}},
        {" a , b ", {"a", "b"}},
        {"a b", {"a", "b"}}, // unquoted spaces separate
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"\"", {""}},
        {"\"unterminated", {"unterminated"}},
        {"\"x\"y,z", {"xy", "z"}},
        {"caf\xC3\xA9,\xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}},
    };
    for (const auto& c : parse) {
        TStringList l;
        l.SetCommaText(c.text);
        EXPECT_EQ(l.ToStringVector(), c.items) << "comma text: " << c.text;
    }
    // Writing quotes exactly what needs it, and reads back the same list.
    TStringList l;
    // The space, the empty string, the quote and the comma each force quoting, and an inner quote
    // is doubled. The bytes of the accented letter are above 0x7F, which is negative where char is
    // signed, so a plain "not above space" comparison would wrongly quote them.
    l.AddStrings(Strs{"plain", "two words", "", "q\"uote", "com,ma", "caf\xC3\xA9"});
    EXPECT_EQ(l.CommaText(), "plain,\"two words\",\"\",\"q\"\"uote\",\"com,ma\",caf\xC3\xA9");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_TRUE(back.Equals(l));

    TStringList d;
    d.SetDelimiter(';');
    d.SetQuoteChar('\'');
    // With the strict setting only ';' separates and spaces are data: "a b" stays one item and "
    // e" keeps its leading space. Writing follows the same rule, so only the item containing ';'
    // gets quotes.
    d.SetStrictDelimiter(true);
    d.SetDelimitedText("a b;'c;d'; e");
    EXPECT_EQ(d.ToStringVector(), (Strs{"a b", "c;d", " e"}));
    EXPECT_EQ(d.DelimitedText(), "a b;'c;d'; e");
    EXPECT_EQ(d.CommaText(), "\"a b\",c;d,\" e\"") << "comma text ignores the delimiter settings";
    // Asking for comma text must not leave its comma behind as the list's own delimiter.
    EXPECT_EQ(d.Delimiter(), ';');
}

TEST(StringList, NamesAndValues) {
    TStringList l;
    // The first '=' splits a line, so Eq has the value "a=b". A line without '=' has an empty
    // name. Values returns "" for a missing name, for such a line and for an empty value alike;
    // IndexOfName is what tells them apart, finding Empty at 3.
    l.SetText("Width=10\nheight=20\nnoseparator\nEmpty=\nEq=a=b\n");
    EXPECT_EQ(l.Names(0), "Width");
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.Values("WIDTH"), "10");
    EXPECT_EQ(l.Values("Height"), "20");
    EXPECT_EQ(l.Values("Eq"), "a=b");
    EXPECT_EQ(l.Values("missing"), "");
    EXPECT_EQ(l.Values("noseparator"), "");
    EXPECT_EQ(l.IndexOfName("empty"), 3);
    l.SetValues("height", "25");
    EXPECT_EQ(l.Strings(1), "height=25");
    l.SetValues("New", "x");
    EXPECT_EQ(l.Strings(l.Count() - 1), "New=x");
    l.SetValues("Width", "");
    EXPECT_EQ(l.IndexOfName("Width"), -1) << "an empty value deletes the line";
    // Deleting the Width line at index 0 moved the height line up from 1 to 0.
    EXPECT_EQ(l.ValueFromIndex(0), "25");
    l.SetNameValueSeparator(':');
    l.Add("k:v");
    EXPECT_EQ(l.Values("K"), "v");
}

TEST(StringList, SortedWithDuplicatesModes) {
    TStringList l;
    l.AddStrings(Strs{"pear", "Apple", "fig", "apple"});
    l.SetSorted(true);
    EXPECT_EQ(l.ToStringVector(), (Strs{"Apple", "apple", "fig", "pear"})) << "stable, case-insensitive";
    int32_t i = -1;
    EXPECT_TRUE(l.Find("FIG", i));
    EXPECT_EQ(i, 2);
    // The list is Apple, apple, fig, pear; grape belongs between fig and pear, so Find reports 3
    // even though it returns false.
    EXPECT_FALSE(l.Find("grape", i));
    EXPECT_EQ(i, 3) << "where it would go";
    // banana goes in at 2 and pushes fig to 3, the index that adding FIG returns below.
    EXPECT_EQ(l.Add("banana"), 2);

    // dupIgnore (default): the index of the string already there.
    int32_t n = l.Count();
    EXPECT_EQ(l.Add("FIG"), 3);
    EXPECT_EQ(l.Count(), n);
    // dupError
    l.SetDuplicates(TDuplicates::dupError);
    try {
        l.Add("fig");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }
    // dupAccept: after the equal ones.
    l.SetDuplicates(TDuplicates::dupAccept);
    // The refused "fig" changed nothing, so the list is still Apple, apple, banana, fig, pear. The
    // new string lands behind the two equal ones, at 2.
    EXPECT_EQ(l.Add("APPLE"), 2);
    EXPECT_EQ(l.IndexOf("apple"), 0) << "the first equal string";

    // A caller-chosen position or a replaced string could break the order that Find relies on, so
    // both calls throw while the list is sorted.
    EXPECT_THROW(l.Insert(0, "x"), EStringListError);
    EXPECT_THROW(l.SetStrings(0, "x"), EStringListError);
    try {
        l.Insert(0, "x");
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
    }

    // Case sensitivity re-sorts: bytes order, so upper case first.
    TStringList c;
    c.AddStrings(Strs{"b", "B", "a", "A"});
    c.SetSorted(true);
    c.SetCaseSensitive(true);
    EXPECT_EQ(c.ToStringVector(), (Strs{"A", "B", "a", "b"}));
    EXPECT_EQ(c.IndexOf("b"), 3);
    EXPECT_EQ(c.IndexOf("c"), -1);
}

TEST(StringList, CustomSortAndChangeEvents) {
    TStringList l;
    int changes = 0, changings = 0;
    l.OnChange = [&](TObject* s) {
        EXPECT_EQ(s, &l);
        ++changes;
    };
    l.OnChanging = [&](TObject*) { ++changings; };
    l.Add("ccc");
    l.Add("a");
    l.Add("bb");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(changings, 3);
    // The callback gets the list and two indexes, not the strings. The sizes are cast before
    // subtracting because size() is unsigned: 1 - 3 must give -2, not a huge positive number.
    l.CustomSort([](const TStringList& L, int32_t a, int32_t b) {
        return static_cast<int32_t>(L.Strings(a).size()) - static_cast<int32_t>(L.Strings(b).size());
    });
    EXPECT_EQ(l.ToStringVector(), (Strs{"a", "bb", "ccc"}));
    // Starts the count afresh, so that notices from the sort do not enter the check of the update
    // block.
    changes = 0;
    l.BeginUpdate();
    l.Add("x");
    l.Delete(0);
    l.SetText("p\nq");
    EXPECT_EQ(changes, 0) << "held back while updating";
    l.EndUpdate();
    EXPECT_EQ(changes, 1) << "one notice at the end";
}

TEST(StringList, AssignAndAddStringsFromItself) {
    TObject o;
    TStringList a;
    a.AddObject("x", &o);
    a.Add("y");
    // The source grows while it is being copied. A loop that kept asking it for its current count
    // would never end; two strings must become exactly four, with the object copied along to index
    // 2.
    a.AddStrings(a);
    EXPECT_EQ(a.ToStringVector(), (Strs{"x", "y", "x", "y"}));
    EXPECT_EQ(a.Objects(2), &o);
    TStringList b;
    b.Add("old");
    b.Assign(a);
    EXPECT_TRUE(b.Equals(a));
    EXPECT_EQ(b.Objects(0), &o);
    // Emptying the target before copying would empty the source as well, since they are the same
    // list.
    b.Assign(b);
    EXPECT_EQ(b.Count(), 4);
}

TEST(StringList, FilesAreUtf8AndByteOrderMarksAreHonoured) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        Strs lines;
    };
    // The UTF-16 rows contain zero bytes, so they pass an explicit length of 8; a plain literal
    // would stop at the first zero. Some literals are split because a hex escape takes in every
    // hex digit after it: "\xFEa" would be read as one escape.
    const Case cases[] = {
        {"plain UTF-8", "caf\xC3\xA9\r\nline2", {"caf\xC3\xA9", "line2"}},
        {"UTF-8 BOM", "\xEF\xBB\xBFx\ny\n", {"x", "y"}},
        {"UTF-16LE BOM",
         std::string("\xFF\xFE"
                     "a\0\n\0\xAC\x20",
                     8),
         {"a", "\xE2\x82\xAC"}},
        {"UTF-16BE BOM", std::string("\xFE\xFF\0a\0\n\0b", 8), {"a", "b"}},
        {"invalid UTF-8 is replaced, not dropped",
         "a\xFF"
         "b",
         {"a\xEF\xBF\xBD"
          "b"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        std::string name = dir.File("in.txt");
        {
            // The inner scope closes the stream before the list opens the same file. The name is
            // reused for each row, so fmCreate also has to discard the previous contents.
            TFileStream f(name, fmCreate);
            f.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        }
        TStringList l;
        l.LoadFromFile(name);
        EXPECT_EQ(l.ToStringVector(), c.lines) << c.what;
    }
    TStringList l;
    l.AddStrings(Strs{"\xE2\x82\xAC", "b"});
    std::string out = dir.File("out.txt");
    l.SaveToFile(out);
    TMemoryStream m;
    m.LoadFromFile(out);
    EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())),
              "\xE2\x82\xAC\nb\n");
    l.SetWriteBOM(true);
    l.SaveToFile(out);
    m.LoadFromFile(out);
    // Three bytes of byte order mark, three for the euro sign, one for "b" and two line feeds make
    // 9.
    EXPECT_EQ(m.Size(), 9);
    TStringList back;
    back.LoadFromFile(out);
    EXPECT_TRUE(back.Equals(l));
    EXPECT_THROW(back.LoadFromFile(dir.File("missing")), EFOpenError);
}

} // namespace stringlist_test
} // namespace rs
