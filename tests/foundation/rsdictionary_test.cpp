/*
 * Exercises a keyed dictionary of typed values together with its JSON and XML reader and its JSON,
 * XML and structure writers. The tests go from storage and enumeration order through the
 * converting getters and deep copying to the text forms, the parser and the hash. Many of them run
 * in a loop: build a dictionary, dump it, parse the text into a second dictionary and compare.
 * Enumeration order depends on the bucket count and on insertion order within a bucket, so whole
 * dumps can be compared as strings only when both sides agree on these. The jq and xmllint tests
 * check the writers independently of the reader.
 */
#include "rsdictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

using namespace rs;

namespace {

// -------------------------------------------------------------- external tools

// Runs Args (no shell) with stdout into a file; returns the exit status, or -1 when the
// program cannot be started. Output receives what it printed.
int RunTool(const std::vector<std::string>& Args, const std::string& OutFile, std::string* Output = nullptr) {
    const int rc = test::RunTool(Args, OutFile);
    // When the start fails, Output keeps its former content, so a caller must look at the status
    // first.
    if (rc != -1 && Output)
        *Output = test::ReadAll(OutFile);
    return rc;
}

// Texts that break naive escaping in JSON and XML.
const std::vector<std::string>& HostileStrings() {
    // The JSON round trip uses each text as a key beside generated keys v0, v1 and so on. A new
    // entry must therefore differ from the others and must not look like a generated key, or one
    // insertion would replace another.
    static const std::vector<std::string> v = {
        "plain",
        "say \"hi\"",
        "back\\slash",
        "ends in backslash\\",
        "\\\"",
        "<tag attr=\"1\">",
        "a & b &amp; c",
        "]]> and -->",
        "tab\there\nnew line\r\ncrlf",
        "ctl \x01\x02\x1f end",
        "  spaced  ",
        "unicode \xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80",
        "'single' and /slash/",
        "",
        "_x0041_ and _x",
        "1:2",
    };
    return v;
}

// What XML can carry of S: control characters other than tab, CR and LF become U+FFFD.
std::string XMLCarried(const std::string& S) {
    std::string r;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, count as
    // less than 0x20 and be replaced. Each replaced byte becomes three, so the three control
    // characters of the "ctl" text turn into nine bytes.
    for (char c : S)
        r += (static_cast<uint8_t>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                 ? std::string("\xEF\xBF\xBD")
                 : std::string(1, c);
    return r;
}

// Nesting of containers as the JSON reader counts it (the dictionary itself is 1).
int ContainerDepth(const TObject* V) {
    // A plain value counts 0 and a container counts one more than its deepest child, so {"a":[1]}
    // gives 2: the list is 1 and the dictionary around it adds 1. An empty container is 1.
    int inner = 0;
    if (auto* d = dynamic_cast<const TRSDictionary*>(V)) {
        TRSStrStrEnumerator e;
        while (d->GetNext(e))
            inner = std::max(inner, ContainerDepth(e.item->value.get()));
        return 1 + inner;
    }
    if (auto* l = dynamic_cast<const TRSDictionaryList*>(V)) {
        for (TObject* item : *l)
            inner = std::max(inner, ContainerDepth(item));
        return 1 + inner;
    }
    return 0;
}

// Returns a marker text instead of failing, so a value of the wrong kind shows up as a readable
// mismatch. A null pointer gives the marker too, because dynamic_cast of null is null.
std::string StrValue(const TObject* O) {
    auto* s = dynamic_cast<const TRSDictionaryValueWideString*>(O);
    return s ? s->value : "<not a string>";
}

} // namespace

// =========================================================================== storage

TEST(RSDictionaryTest, CaseInsensitiveKeysKeepFirstSpelling) {
    TRSDictionary d;
    d.Insert("Width", 1);
    // Inserting under an existing key replaces the value but not the stored key, hence one entry
    // with value 2 that is still spelled "Width".
    d.Insert("WIDTH", 2);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.GetInteger("width"), 2);
    TRSStrStrEnumerator e;
    ASSERT_TRUE(d.GetNext(e));
    EXPECT_EQ(e.item->key, "Width");
    // Only ASCII letters fold: E-acute and its capital stay different keys.
    d.Insert("caf\xc3\xa9", 1);
    // The letters CAF do fold to caf; only the last byte differs, 0x89 against 0xA9. That is why
    // the next lookup, with the same capitals but the original bytes, succeeds.
    EXPECT_FALSE(d.HasKey("CAF\xc3\x89"));
    EXPECT_TRUE(d.HasKey("CAF\xc3\xa9"));

    TRSDictionary cs(103, true);
    cs.Insert("Width", 1);
    cs.Insert("WIDTH", 2);
    EXPECT_EQ(cs.Count(), 2);
    EXPECT_FALSE(cs.HasKey("width"));
}

TEST(RSDictionaryTest, EraseExtractAndClear) {
    TRSDictionary d;
    // Before the first insertion nothing is allocated and every read answers "absent".
    TRSStrStrEnumerator none;
    EXPECT_FALSE(d.GetNext(none));
    EXPECT_FALSE(d.Erase("a"));
    EXPECT_EQ(d.Get("a", true, true), nullptr);
    d.Clear();
    d.Insert("a", "x");
    d.Insert("b", 2);
    // Extract unlinks the entry and hands the value to the caller, while Erase only reports
    // whether there was something to remove. The lookup follows the case rule, so "A" finds "a".
    std::unique_ptr<TObject> v = d.Extract("A");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(StrValue(v.get()), "x"); // still alive, owned by the caller
    EXPECT_EQ(d.Extract("a"), nullptr);
    EXPECT_TRUE(d.Erase("b"));
    EXPECT_FALSE(d.Erase("b"));
    EXPECT_TRUE(d.IsEmpty());

    // Many keys in a few buckets: chains append, erase from the middle, clear.
    TRSDictionary small(3, true);
    // With 200 keys in 3 buckets some chain must hold at least 67 entries, so the work on chains
    // is really exercised.
    for (int i = 0; i < 200; ++i)
        small.Insert("k" + std::to_string(i), i);
    EXPECT_EQ(small.Count(), 200);
    EXPECT_TRUE(small.Erase("k100"));
    EXPECT_EQ(small.GetInteger("k101"), 101);
    EXPECT_FALSE(small.HasKey("k100"));
    int seen = 0;
    TRSStrStrEnumerator e;
    while (small.GetNext(e))
        ++seen;
    EXPECT_EQ(seen, 199);
    // The enumerator was reset and can run again.
    EXPECT_TRUE(small.GetNext(e));
    small.Clear();
    EXPECT_EQ(small.Count(), 0);
    EXPECT_FALSE(small.HasKey("k1"));
}

TEST(RSDictionaryTest, LargeDictionaryKeepsChainOrder) {
    // Past a few dozen entries lookups go through an index; the chains (and so the
    // enumeration order) must stay exactly as without it. Model: per bucket, keys in
    // insertion order.
    for (bool caseSensitive : {true, false}) {
        // Seven is already prime, so the dictionary keeps this bucket count and the model can use
        // seven chains. A count that gets rounded up would put the keys into other buckets than
        // the model does.
        TRSDictionary d(7, caseSensitive);
        std::vector<std::vector<std::string>> model(7);
        // Folds to upper case, and the model hashes the folded key. The order comparison holds
        // only if the dictionary also picks the bucket from the upper-case form, since lower case
        // would give other hash values. The cast to unsigned char keeps toupper defined for bytes
        // above 0x7F.
        auto fold = [&](std::string k) {
            if (!caseSensitive)
                for (char& c : k)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return k;
        };
        // Returns the bucket and the position in its chain. Bucket 7, one past the last, means the
        // key is absent, and the code below tests for exactly that value.
        auto find = [&](const std::string& k) -> std::pair<size_t, size_t> {
            auto& chain = model[RSDefaultStrHash(fold(k), 7)];
            for (size_t i = 0; i < chain.size(); ++i)
                if (fold(chain[i]) == fold(k))
                    return {RSDefaultStrHash(fold(k), 7), i};
            return {7, 0};
        };
        // The fixed seed makes a failing run repeatable.
        std::mt19937 rng(99);
        for (int op = 0; op < 3000; ++op) {
            // Numbers up to 399 in two spellings give 800 possible keys when case counts and 400
            // when it does not. In the second case "k5" and "K5" meet, which tests replacement
            // under another spelling.
            std::string key = (rng() % 2 ? "k" : "K") + std::to_string(rng() % 400);
            // The model is asked before the dictionary changes, so b and i describe the state that
            // the coming Erase or Insert will find.
            auto [b, i] = find(key);
            // About one operation in four erases. Insertions outnumber erasures, so the dictionary
            // grows well past the size where the index takes over.
            if (rng() % 4 == 0) {
                EXPECT_EQ(d.Erase(key), b < 7);
                if (b < 7)
                    model[b].erase(model[b].begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                d.Insert(key, op);
                // Only a new key goes to the end of its chain. An existing one keeps its place and
                // its first spelling, so the model is left alone.
                if (b == 7)
                    model[RSDefaultStrHash(fold(key), 7)].push_back(key);
            }
        }
        std::vector<std::string> expected, actual;
        for (auto& chain : model)
            expected.insert(expected.end(), chain.begin(), chain.end());
        TRSStrStrEnumerator e;
        while (d.GetNext(e))
            actual.push_back(e.item->key);
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(d.Count(), static_cast<int32_t>(expected.size()));
        // Looking up the folded spelling checks that the index obeys the case rule too. In the
        // case-sensitive round fold changes nothing.
        for (const std::string& k : expected)
            EXPECT_TRUE(d.HasKey(fold(k))) << k;
    }
}

TEST(RSDictionaryTest, BucketCountBecomesPrime) {
    // The requested count is raised to the next prime, with 2 as the minimum: 9 goes past 10 to
    // 11, while 103 and 2 stay as they are.
    for (auto [asked, used] :
         {std::pair<uint32_t, uint32_t>{103, 103}, {100, 101}, {0, 2}, {1, 2}, {2, 2}, {9, 11}}) {
        TRSDictionary d(asked);
        // Storage is allocated with the first insertion, so an entry goes in before the bucket
        // count is read.
        d.Insert("x", 1);
        EXPECT_EQ(d.BucketCount(), used) << asked;
    }
}

TEST(RSDictionaryTest, EnumerationFollowsBucketsThenChains) {
    // With the default hash single ASCII letters land in bucket (code mod 103).
    TRSDictionary d(103, true);
    // The keys go in out of bucket order on purpose. The codes of a, b and c are 97, 98 and 99, so
    // they come out in that order whatever the order of insertion.
    for (const char* k : {"b", "a", "\x67\x67", "c"})
        d.Insert(k, 0);
    EXPECT_EQ(RSDefaultStrHash("a", 103), 97u);
    EXPECT_EQ(RSDefaultStrHash("", 103), 0u);
    std::vector<std::string> keys;
    TRSStrStrEnumerator e;
    while (d.GetNext(e))
        keys.push_back(e.item->key);
    // "gg" = (0x67 shl 4) + 0x67 = 1751, mod 103 = 0.
    EXPECT_EQ(keys, (std::vector<std::string>{"gg", "a", "b", "c"}));
}

// =========================================================================== getters

TEST(RSDictionaryTest, TypedGettersConvert) {
    // One entry of each kind, plus strings that convert well, badly or not at all. The nested
    // dictionary stands for an element with text: the scalar getters read its "#text" entry.
    TRSDictionary d;
    d.Insert("s", "42");
    d.Insert("sf", "2,5");
    d.Insert("sbad", "4x");
    d.Insert("sCap", "True");
    d.Insert("strue", "true");
    d.Insert("i", -7);
    d.Insert("f", -2.75);
    d.Insert("b", true);
    auto nested = std::make_unique<TRSDictionary>();
    nested->Insert("#text", "12");
    d.Insert("n", std::unique_ptr<TObject>(std::move(nested)));
    d.Insert("l", std::unique_ptr<TObject>(std::make_unique<TRSDictionaryList>()));

    EXPECT_EQ(d.GetString("i"), "-7");
    EXPECT_EQ(d.GetString("f"), "-2.75");
    EXPECT_EQ(d.GetString("n"), "12");
    EXPECT_EQ(d.GetInteger("s"), 42);
    // The fraction is cut off toward zero: -2.75 gives -2, not the -3 that rounding would give.
    EXPECT_EQ(d.GetInteger("f"), -2);
    EXPECT_EQ(d.GetInteger("n"), 12);
    EXPECT_THROW(d.GetInteger("sbad"), EConvertError);
    // A decimal comma is accepted as well as a point. Text that is no number gives 0.0 here, while
    // GetInteger throws for the same "4x", so callers cannot detect bad text through GetDouble.
    EXPECT_DOUBLE_EQ(d.GetDouble("sf"), 2.5);
    EXPECT_DOUBLE_EQ(d.GetDouble("sbad"), 0.0);
    EXPECT_DOUBLE_EQ(d.GetDouble("i"), -7.0);
    EXPECT_TRUE(d.GetBoolean("i"));
    EXPECT_TRUE(d.GetBoolean("f"));
    EXPECT_TRUE(d.GetBoolean("strue"));
    EXPECT_FALSE(d.GetBoolean("sCap")) << "only the exact text true counts";
    EXPECT_NE(d.GetDictionary("n"), nullptr);
    EXPECT_NE(d.GetList("l"), nullptr);

    // Wrong kinds.
    EXPECT_THROW(d.GetString("b"), EInvalidCast);
    EXPECT_THROW(d.GetDouble("b"), EInvalidCast);
    EXPECT_THROW(d.GetBoolean("l"), EInvalidCast);
    EXPECT_THROW(d.GetDictionary("i"), EInvalidCast);
    EXPECT_THROW(d.GetList("n"), EInvalidCast);
    // A try block is used instead of EXPECT_THROW because the message is compared too. ADD_FAILURE
    // is reached only when nothing was thrown.
    try {
        d.GetInteger("b");
        ADD_FAILURE();
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "Not integer value");
    }
    try {
        d.GetString("missing");
        ADD_FAILURE();
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "Key \"missing\" not found");
    }
    EXPECT_EQ(d.Get("missing", true), nullptr);

    // 1e12 is a whole number but exceeds the 32-bit maximum of 2147483647, so the getter raises an
    // error instead of wrapping around.
    d.Insert("big", 1e12);
    EXPECT_THROW(d.GetInteger("big"), EConvertError);
}

TEST(RSDictionaryTest, RecursiveLookupIsDepthFirstAndSilentInside) {
    TRSDictionary d(103, true);
    auto list = std::make_unique<TRSDictionaryList>();
    auto first = std::make_unique<TRSDictionary>();
    first->Insert("other", 0); // lacks the key: the search must go on, not raise
    auto second = std::make_unique<TRSDictionary>();
    second->Insert("deep", "second");
    auto third = std::make_unique<TRSDictionary>();
    third->Insert("deep", "third");
    list->Add(std::move(first));
    list->Add(std::move(second));
    list->Add(std::move(third));
    d.Insert("items", std::unique_ptr<TObject>(std::move(list)));
    d.Insert("x", 1);

    // A plain lookup sees only the top level. The recursive one enters the list and takes its
    // items in order, so it passes the first, answers from the second and never reports "third".
    EXPECT_FALSE(d.HasKey("deep"));
    EXPECT_TRUE(d.HasKey("deep", true));
    EXPECT_EQ(d.GetString("deep", true), "second");
    EXPECT_FALSE(d.HasKey("nowhere", true));
    EXPECT_THROW(d.GetString("nowhere", true), ERSException);
}

TEST(RSDictionaryTest, AssignClonesDeeply) {
    TRSDictionary src(103, true);
    src.Insert("s", "text");
    src.Insert("d", 1.5);
    // The unusual bucket count of 7 shows later that a clone takes over the bucket count of a
    // nested dictionary, not the default.
    auto inner = std::make_unique<TRSDictionary>(7, true);
    inner->Insert("k", false);
    auto list = std::make_unique<TRSDictionaryList>();
    list->Add(std::make_unique<TRSDictionaryValueInteger>(3));
    inner->Insert("l", std::unique_ptr<TObject>(std::move(list)));
    src.Insert("inner", std::unique_ptr<TObject>(std::move(inner)));

    TRSDictionary dst;
    dst.Insert("old", 1);
    // Assign replaces the whole content and takes over the case rule: dst starts case-insensitive
    // with an "old" entry, and both are gone afterwards.
    dst.Assign(src);
    EXPECT_TRUE(dst.CaseSensitive());
    EXPECT_FALSE(dst.HasKey("old"));
    EXPECT_EQ(dst.Dump(TRSDictionaryParserLang::rsplJSON), src.Dump(TRSDictionaryParserLang::rsplJSON));
    EXPECT_NE(dst.GetDictionary("inner"), src.GetDictionary("inner"));
    EXPECT_EQ(dst.GetDictionary("inner")->BucketCount(), 7u);
    // Changes the source after the copy. If the nested dictionary were shared, the copy would now
    // read true as well.
    src.GetDictionary("inner")->Insert("k", true);
    EXPECT_FALSE(dst.GetDictionary("inner")->GetBoolean("k"));

    dst.Assign(dst); // self-assignment keeps everything
    EXPECT_EQ(dst.Count(), 3);

    TRSDictionary empty(103, false);
    dst.Assign(empty);
    EXPECT_TRUE(dst.IsEmpty());
    EXPECT_TRUE(dst.CaseSensitive()) << "an empty source leaves the case rule";

    // A class the dictionary does not know cannot be cloned. The error must name the class, so
    // that the offending value can be found.
    class TForeign : public TObject {};
    TRSDictionary odd;
    odd.Insert("f", std::unique_ptr<TObject>(std::make_unique<TForeign>()));
    try {
        dst.Assign(odd);
        ADD_FAILURE();
    } catch (const ERSException& e) {
        EXPECT_NE(e.Message().find("Cannot clone object \""), std::string::npos);
        EXPECT_NE(e.Message().find("TForeign"), std::string::npos);
    }
}

// =========================================================================== text forms

TEST(RSDictionaryTest, DumpForms) {
    // Only JSON has a text for an empty dictionary. The other two forms write entries alone,
    // without an enclosing bracket or root element.
    TRSDictionary empty;
    EXPECT_EQ(empty.Dump(TRSDictionaryParserLang::rsplJSON), "{}");
    EXPECT_EQ(empty.Dump(TRSDictionaryParserLang::rsplXML), "");
    EXPECT_EQ(empty.Dump(TRSDictionaryParserLang::rsplStructure), "");

    TRSDictionary d;
    auto inner = std::make_unique<TRSDictionary>();
    auto list = std::make_unique<TRSDictionaryList>();
    list->Add(std::make_unique<TRSDictionaryValueInteger>(1));
    list->Add(std::make_unique<TRSDictionaryValueDouble>(0.5));
    list->Add(std::make_unique<TRSDictionaryValueBoolean>(false));
    list->Add(std::make_unique<TRSDictionaryValueWideString>("q\""));
    inner->Insert("L", std::unique_ptr<TObject>(std::move(list)));
    d.Insert("a", std::unique_ptr<TObject>(std::move(inner)));

    EXPECT_EQ(d.Dump(TRSDictionaryParserLang::rsplJSON), R"({"a":{"L":[1,0.5,false,"q\""]}})");
    // In XML the list items follow each other without separators: 1, 0.5, false and q" become
    // 10.5falseq". The item boundaries and types are lost, so a list survives a round trip only
    // through JSON.
    EXPECT_EQ(d.Dump(TRSDictionaryParserLang::rsplXML), "<a><L>10.5falseq\"</L></a>");
    EXPECT_EQ(d.Dump(TRSDictionaryParserLang::rsplStructure),
              "\"a\":\r\n"
              "  TRSDictionary(\r\n"
              "    \"L\":\r\n"
              "      TObjectList(\r\n"
              "        TRSDictionaryValueInteger(1)\r\n"
              "        TRSDictionaryValueDouble(0.5)\r\n"
              "        TRSDictionaryValueBoolean(false)\r\n"
              "        TRSDictionaryValueWideString(\"q\\\"\")\r\n"
              "      )\r\n"
              "  )\r\n");

    TRSDictionary odd;
    class TForeign : public TObject {};
    odd.Insert("f", std::unique_ptr<TObject>(std::make_unique<TForeign>()));
    // JSON has no literal for NaN, so it is written as the string "NAN", which GetDouble turns
    // back into NaN. A value of an unknown class becomes null.
    odd.Insert("nan", std::nan(""));
    EXPECT_NE(odd.Dump(TRSDictionaryParserLang::rsplJSON).find("\"f\":null"), std::string::npos);
    EXPECT_NE(odd.Dump(TRSDictionaryParserLang::rsplJSON).find("\"nan\":\"NAN\""), std::string::npos);
    EXPECT_NE(odd.Dump(TRSDictionaryParserLang::rsplStructure).find("Unknown(TForeign)"), std::string::npos);
    auto back = TRSDictionaryParser(odd.Dump(TRSDictionaryParserLang::rsplJSON)).Parse();
    EXPECT_TRUE(std::isnan(back->GetDouble("nan")));
}

TEST(RSDictionaryTest, PasswordEntriesAreNeverWritten) {
    TRSDictionary d;
    d.Insert("PDF:Password", "hunter2");
    d.Insert("Author", "me");
    auto inner = std::make_unique<TRSDictionary>();
    inner->Insert("userpassword", "s3cret");
    inner->Insert("keep", 1);
    d.Insert("Nested", std::unique_ptr<TObject>(std::move(inner)));
    // The key of a container decides for everything below it: x is a harmless name, yet its value
    // must vanish together with the parent.
    auto secretTree = std::make_unique<TRSDictionary>();
    secretTree->Insert("x", "topsecret");
    d.Insert("OwnerPASSWORDs", std::unique_ptr<TObject>(std::move(secretTree)));

    for (auto lang : {TRSDictionaryParserLang::rsplJSON, TRSDictionaryParserLang::rsplXML,
                      TRSDictionaryParserLang::rsplStructure}) {
        const std::string text = d.Dump(lang);
        // The last text catches the key names Password and userpassword whatever the case of their
        // P, since the names must not appear either.
        for (const char* s : {"hunter2", "s3cret", "topsecret", "assword"})
            EXPECT_EQ(text.find(s), std::string::npos) << s << " in " << text;
        EXPECT_NE(text.find("Author"), std::string::npos);
        EXPECT_NE(text.find("keep"), std::string::npos);
    }
    // Still available in memory.
    EXPECT_EQ(d.GetString("pdf:password"), "hunter2");
    // The word may stand anywhere in the key and in any mix of case, but it must be unbroken:
    // "Pass word" and "passwd" do not count.
    for (auto [key, secret] : {std::pair<const char*, bool>{"Password", true},
                               {"xPaSsWoRdx", true},
                               {"Pass word", false},
                               {"passwd", false},
                               {"", false}})
        EXPECT_EQ(IsSecretDictionaryKey(key), secret) << key;
}

TEST(RSDictionaryTest, JSONRoundTripOfHostileStrings) {
    TRSDictionary d(103, true);
    int i = 0;
    for (const std::string& s : HostileStrings()) {
        d.Insert("v" + std::to_string(i), s);
        // As a key each text carries its own index, so two keys swapped or merged by wrong
        // escaping give a wrong number.
        d.Insert(s, i);
        ++i;
    }
    const std::string json = d.Dump(TRSDictionaryParserLang::rsplJSON);
    TRSDictionary back(103, true);
    ASSERT_TRUE(back.Parse(json)) << json;
    i = 0;
    for (const std::string& s : HostileStrings()) {
        EXPECT_EQ(back.GetString("v" + std::to_string(i)), s);
        EXPECT_EQ(back.GetInteger(s), i) << s;
        ++i;
    }
    // The dumps match because both dictionaries have 103 buckets and the same case rule. Reading
    // the entries in dump order rebuilds every chain in its old order.
    EXPECT_EQ(back.Dump(TRSDictionaryParserLang::rsplJSON), json);
}

TEST(RSDictionaryTest, XMLRoundTripOfHostileStrings) {
    for (const std::string& s : HostileStrings()) {
        TRSDictionary d(103, true);
        d.Insert(s, s);
        const std::string xml = d.Dump(TRSDictionaryParserLang::rsplXML);
        TRSDictionary back(103, true);
        // The wrapper puts the dumped entry inside an element, so the same path leads to it for
        // every text.
        ASSERT_TRUE(back.Parse("<r>" + xml + "</r>")) << xml;
        // <r><key>value</key></r> reads as r -> #content -> key -> #content -> #text.
        TRSDictionary* content = back.GetDictionary("r")->GetDictionary("#content");
        // The key must come back exactly, control characters included, although most of these
        // texts are no valid element names. Only the text content is allowed to lose characters,
        // as XMLCarried describes.
        ASSERT_TRUE(content->HasKey(s)) << xml;
        TRSDictionary* elem = content->GetDictionary(s)->GetDictionary("#content");
        if (s.empty())
            EXPECT_FALSE(elem->HasKey("#text"));
        else
            EXPECT_EQ(elem->GetString("#text"), XMLCarried(s)) << xml;
    }
}

TEST(RSDictionaryTest, JSONPassesJqWithTheSameStrings) {
    RS_REQUIRE_TOOLS("jq");
    rs::test::TempDir dir;
    for (const std::string& s : HostileStrings()) {
        TRSDictionary d;
        d.Insert(s, s);
        test::WriteAll(dir.File("in.json"), d.Dump(TRSDictionaryParserLang::rsplJSON));
        std::string out;
        // With -j jq prints raw strings and adds no newline, so the output can be compared byte
        // for byte. The bar separates key and value.
        ASSERT_EQ(RunTool({"jq", "-j", "to_entries[0] | .key + \"|\" + .value", dir.File("in.json")},
                          dir.File("out"), &out),
                  0)
            << d.Dump(TRSDictionaryParserLang::rsplJSON);
        EXPECT_EQ(out, s + "|" + s);
    }
    // A whole nested document with every kind of value.
    TRSDictionary d;
    d.Parse(R"({"a":[1,2.5,true,"x\\y"],"b":{"c":{"d":"<&>"}},"e":-3,"e2":1e300})");
    test::WriteAll(dir.File("all.json"), d.Dump(TRSDictionaryParserLang::rsplJSON));
    std::string out;
    ASSERT_EQ(RunTool({"jq", "-c", ".b.c.d, .a[3]", dir.File("all.json")}, dir.File("out"), &out), 0);
    // Without a raw option jq prints JSON strings, one result to a line. The value x\y therefore
    // appears in quotes with its backslash doubled.
    EXPECT_EQ(out, "\"<&>\"\n\"x\\\\y\"\n");
}

TEST(RSDictionaryTest, XMLPassesXmllintWithTheSameStrings) {
    RS_REQUIRE_TOOLS("xmllint");
    rs::test::TempDir dir;
    for (const std::string& s : HostileStrings()) {
        TRSDictionary d;
        d.Insert(s, s);
        const std::string xml = d.Dump(TRSDictionaryParserLang::rsplXML);
        // One entry is a whole document; more entries are the content of an element.
        test::WriteAll(dir.File("one.xml"), xml);
        EXPECT_EQ(RunTool({"xmllint", "--noout", dir.File("one.xml")}, dir.File("out")), 0) << xml;
        test::WriteAll(dir.File("in.xml"), "<r>" + xml + xml + "</r>");
        std::string out;
        // Selecting the first child by position avoids spelling its escaped name. An XML parser
        // turns a literal CR LF into LF, so the text with CR passes only if the writer emits the
        // CR as a character reference.
        ASSERT_EQ(
            RunTool({"xmllint", "--xpath", "string(/r/*[1])", dir.File("in.xml")}, dir.File("out"), &out), 0)
            << xml;
        // xmllint ends the printed string with a newline of its own.
        EXPECT_EQ(out, XMLCarried(s) + "\n") << xml;
    }
}

// =========================================================================== parsing

TEST(RSDictionaryParserTest, JSONValuesAndDuplicates) {
    auto d = TRSDictionaryParser(
                 R"(  {"a":1,"a":2, "a" : 3, "f":2.50, "t":true, "n":null, "e":1e5, "big":3000000000,
        "neg":-12, "hex":"$10", 'sq':"v", "l":[], "o":{}, "x":-1.5E-3})")
                 .Parse();
    TRSDictionaryList* a = d->GetList("a");
    // A repeated key collects its values in a list, in reading order. The count is asserted so
    // that the loop does not go past the end.
    ASSERT_EQ(a->Count(), 3);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(dynamic_cast<TRSDictionaryValueInteger*>(a->Items(k))->value, k + 1);
    struct Expect {
        const char* key;
        double value;
        bool isDouble;
    };
    // A fraction, an exponent or a size beyond 32 bits makes a number a double: 1e5 is one
    // although it is whole, and so is 3000000000. Null is stored as something other than a double
    // and reads as 0.
    for (const Expect& x :
         {Expect{"f", 2.5, true}, Expect{"n", 0, false}, Expect{"e", 1e5, true}, Expect{"big", 3e9, true},
          Expect{"neg", -12, false}, Expect{"x", -1.5e-3, true}}) {
        TObject* v = d->Get(x.key);
        EXPECT_EQ(dynamic_cast<TRSDictionaryValueDouble*>(v) != nullptr, x.isDouble) << x.key;
        EXPECT_DOUBLE_EQ(d->GetDouble(x.key), x.value) << x.key;
    }
    EXPECT_TRUE(dynamic_cast<TRSDictionaryValueBoolean*>(d->Get("t")));
    EXPECT_EQ(d->GetString("sq"), "v");
    EXPECT_EQ(d->GetList("l")->Count(), 0);
    EXPECT_TRUE(d->GetDictionary("o")->IsEmpty());

    // The key that became a list moves to the end of its chain: with two buckets "a" and
    // "c" share one.
    TRSDictionary two(2, true);
    // The codes 97, 99 and 65 are all odd, so a, c and A share bucket 1 in that order. The second
    // "a" takes the first one out and appends a list, which leaves c, A, a.
    TRSDictionaryParser(R"({"a":1,"c":2,"A":3,"a":4})").Parse(two);
    EXPECT_EQ(two.Dump(TRSDictionaryParserLang::rsplJSON), R"({"c":2,"A":3,"a":[1,4]})");

    // Merging into a dictionary that has the key turns it into a list.
    TRSDictionary m;
    m.Insert("k", "old");
    // Parse adds to a key that is already there, whereas Insert would replace its value.
    EXPECT_TRUE(m.Parse(R"({"k":"new"})"));
    ASSERT_EQ(m.GetList("k")->Count(), 2);
    EXPECT_EQ(StrValue(m.GetList("k")->Items(0)), "old");
    EXPECT_EQ(StrValue(m.GetList("k")->Items(1)), "new");
}

TEST(RSDictionaryParserTest, OlderEscapingStillReads) {
    TRSDictionary d;
    // Older writers escaped only the quote: other backslashes stand for themselves.
    ASSERT_TRUE(
        d.Parse(R"({"path":"C:\Photos\2024","q":"say \"hi\"","u":"\u00e9\ud83d\ude00","bad":"\uZZ"})"));
    EXPECT_EQ(d.GetString("path"), "C:\\Photos\\2024");
    EXPECT_EQ(d.GetString("q"), "say \"hi\"");
    EXPECT_EQ(d.GetString("u"), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(d.GetString("bad"), "\\uZZ");
}

TEST(RSDictionaryParserTest, XMLElementsAttributesAndText) {
    auto d = TRSDictionaryParser("  <root><k>5</k></root>").Parse();
    // The value of k is a dictionary, not a string. The getter still finds the number because it
    // follows "#content" down to "#text".
    EXPECT_EQ(d->GetInteger("k", true), 5);
    EXPECT_EQ(d->GetDictionary("root")
                  ->GetDictionary("#content")
                  ->GetDictionary("k")
                  ->GetDictionary("#content")
                  ->GetString("#text"),
              "5");

    auto a =
        TRSDictionaryParser(
            R"(<?xml version="1.0"?><!-- note --><a x='1' y="&lt;2&gt;">hi &amp; bye<![CDATA[ <raw&> ]]></a><e/><e/>)")
            .Parse();
    // The declaration is stored like an element, with its attributes as entries, while the comment
    // leaves no entry.
    EXPECT_EQ(a->GetDictionary("xml")->GetString("version"), "1.0");
    TRSDictionary* el = a->GetDictionary("a");
    EXPECT_EQ(el->GetString("x"), "1");
    EXPECT_EQ(el->GetString("y"), "<2>");
    // Entities are decoded in ordinary text but not inside CDATA, and both parts join into one
    // text. The space at the end of the CDATA section is dropped.
    EXPECT_EQ(el->GetDictionary("#content")->GetString("#text"), "hi & bye <raw&>");
    EXPECT_EQ(a->GetList("e")->Count(), 2);
    EXPECT_FALSE(a->HasKey("!--"));
}

TEST(RSDictionaryParserTest, MalformedTextAbortsAndKeepsWhatWasRead) {
    struct Case {
        const char* text;
        bool ok;
    };
    // JSON must be complete, with quoted keys and every bracket closed, and the top level must be
    // an object. XML is read more leniently: a missing end tag is accepted, but an unquoted
    // attribute value or an unclosed comment is not.
    const Case cases[] = {
        {"[1,2]", false},
        {"", false},
        {"hello", false},
        {"{", false},
        {R"({"a":1)", false},
        {R"({"a":1,"b")", false},
        {R"({"a" 1})", false},
        {R"({"a":[1,2})", false},
        {R"({"a":"unterminated})", false},
        {R"({a:1})", false},
        {R"({"a":1}   )", true},
        {"\t{\"a\":1}", true},
        {"<a x=1></a>", false},
        {"<a><!-- never closed", false},
        {"<a>text", true},
        {"<a><b></a>", true},
    };
    for (const Case& c : cases) {
        TRSDictionary d;
        EXPECT_EQ(d.Parse(c.text), c.ok) << c.text;
    }
    TRSDictionary d;
    EXPECT_FALSE(d.Parse(R"({"first":1,"second":[1,2,)"));
    EXPECT_EQ(d.GetInteger("first"), 1);
    // The parser looks at the opening character on construction, so Aborted already answers before
    // Parse is called.
    TRSDictionaryParser p("[");
    EXPECT_TRUE(p.Aborted());
}

TEST(RSDictionaryParserTest, MalformedUTF8IsReplaced) {
    TRSDictionary d;
    // The lone lead byte 0xC3 is replaced by itself. The quote after it must still end the string,
    // or the rest of the document would be misread.
    ASSERT_TRUE(d.Parse("{\"k\xff\":\"v\xc3\",\"ok\":\"\xc3\xa9\"}"));
    EXPECT_EQ(d.GetString("k\xEF\xBF\xBD"), "v\xEF\xBF\xBD");
    EXPECT_EQ(d.GetString("ok"), "\xc3\xa9");
}

TEST(RSDictionaryParserTest, DeepNestingIsRefused) {
    for (const std::string& open : {std::string("["), std::string("{\"a\":"), std::string("<a>")}) {
        // A list is not allowed at the top level, so it gets an object around it. Otherwise the
        // text would be refused for that reason and not for its depth.
        std::string text = open == "[" ? "{\"x\":" : "";
        for (int i = 0; i < 100000; ++i)
            text += open;
        TRSDictionary d;
        EXPECT_FALSE(d.Parse(text)) << open;
    }
    // Whatever nesting was accepted also reads back from the JSON form.
    for (const char* open : {"{\"a\":[", "{\"a\":", "{\"a\":[[", "{\"a\":[{\"b\":"})
        for (int levels : {128, 200, 255, 256, 257, 300}) {
            std::string json;
            for (int i = 0; i < levels; ++i)
                json += open;
            TRSDictionary j;
            j.Parse(json);
            TRSDictionary again;
            EXPECT_TRUE(again.Parse(j.Dump(TRSDictionaryParserLang::rsplJSON))) << open << " x " << levels;
        }
    // Each nested element adds two dictionaries, its own and its "#content". The counts are
    // therefore about half of those used for JSON.
    for (int levels : {100, 127, 128, 129, 200}) {
        std::string xml;
        for (int i = 0; i < levels; ++i)
            xml += "<a>";
        TRSDictionary x;
        x.Parse(xml);
        TRSDictionary again;
        EXPECT_TRUE(again.Parse(x.Dump(TRSDictionaryParserLang::rsplJSON))) << levels;
    }
    // Nesting within the limit reads fine.
    std::string ok;
    for (int i = 0; i < 100; ++i)
        ok += "{\"a\":";
    ok += "{\"z\":1}";
    for (int i = 0; i < 100; ++i)
        ok += "}";
    TRSDictionary d;
    EXPECT_TRUE(d.Parse(ok));
    EXPECT_EQ(d.GetInteger("z", true), 1);
}

TEST(RSDictionaryParserTest, MutatedInputsNeverCrash) {
    const std::vector<std::string> seeds = {
        R"({"a":[1,2.5,true,{"b":"c\"d\\e"}],"f":{"g":null,"h":"\u00e9"},"i":-3e7})",
        R"(<?xml version="1.0"?><root a="1" b='2'><k>5</k><k>6</k><e/><!-- c --><![CDATA[x]]>t &amp; u</root>)",
    };
    const std::string alphabet = "{}[]\":,<>/=?!-'\\ \t\nabc0123456789.eE&;#x\xc3\xa9\xff\x80";
    std::mt19937 rng(12345);
    // The seeds alternate, JSON on even rounds and XML on odd ones, and each round makes 1 to 8
    // edits.
    for (int iter = 0; iter < 4000; ++iter) {
        std::string t = seeds[static_cast<size_t>(iter) % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        // Deleting can leave the text empty, and the remainder by a size of zero is undefined, so
        // the loop stops there.
        for (int e = 0; e < edits && !t.empty(); ++e) {
            const size_t pos = rng() % t.size();
            switch (rng() % 4) {
            case 0:
                t[pos] = alphabet[rng() % alphabet.size()];
                break;
            case 1:
                t.erase(pos, 1 + rng() % 4);
                break;
            case 2:
                t.insert(pos, 1, alphabet[rng() % alphabet.size()]);
                break;
            case 3:
                // Copies up to 15 bytes from a random place to another, which yields repeated
                // keys, stray brackets and half tags.
                t.insert(pos, t.substr(rng() % t.size(), rng() % 16));
                break;
            }
        }
        TRSDictionary d;
        d.Parse(t);
        // Whatever was read dumps, and within the nesting limit reads back the same.
        const std::string json = d.Dump(TRSDictionaryParserLang::rsplJSON);
        TRSDictionary again;
        const bool parsed = again.Parse(json);
        // The dump of a tree deeper than the limit may be refused by the reader, so the comparison
        // covers only trees within it.
        if (ContainerDepth(&d) <= TRSDictionaryParser::MaxDepth) {
            ASSERT_TRUE(parsed) << "input: " << t << "\njson: " << json;
            EXPECT_EQ(again.Dump(TRSDictionaryParserLang::rsplJSON), json);
        }
        (void)d.Dump(TRSDictionaryParserLang::rsplXML);
        (void)d.Dump(TRSDictionaryParserLang::rsplStructure);
    }
}

// =========================================================================== hash

TEST(RSDictionaryTest, MurmurHashWide) {
    EXPECT_EQ(MurmurHashWide(std::string_view(""), 0), 0u);
    // Units 3 and 4 of each group of four do not enter the hash.
    EXPECT_EQ(MurmurHashWide(std::string_view("abXd"), 0x9747B28C),
              MurmurHashWide(std::string_view("abYd"), 0x9747B28C));
    EXPECT_NE(MurmurHashWide(std::string_view("aXcd"), 0x9747B28C),
              MurmurHashWide(std::string_view("aYcd"), 0x9747B28C));
    // Three units do not fill a group of four, and here the third one does count. Only complete
    // groups skip units.
    EXPECT_NE(MurmurHashWide(std::string_view("abc"), 0), MurmurHashWide(std::string_view("abd"), 0));
    // The length and the units are those of UTF-16, so the two bytes of the accented letter enter
    // as one unit and both overloads agree.
    EXPECT_EQ(MurmurHashWide(std::string_view("caf\xc3\xa9"), 7),
              MurmurHashWide(std::u16string_view(u"caf\u00e9"), 7));
    // One unit: h = (seed xor 1) xor 'a', times m, then the final mix.
    uint32_t h = (0u ^ 1u ^ 'a') * 0x5BD1E995u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    EXPECT_EQ(MurmurHashWide(std::string_view("a"), 0), h);
}
