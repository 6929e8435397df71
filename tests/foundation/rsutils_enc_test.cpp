/*
 * Checks the helper routines of rsutils.h, mostly through tables of inputs and expected results:
 * Base64 coding, allocation, clipboard access, system queries, pixel formats, exchanges and
 * curves. The Base64 tests go through the Encode and Decode helpers, which wrap strings in
 * streams, and add streams with short reads and moved positions. Routines that depend on the
 * machine are split where possible: the rule is tested with given values, then the real query is
 * compared with it. The display queries and the process clipboard are state shared by the whole
 * program, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rsutils.h"
#include "trickle_stream.h"

using namespace rs;
using rs::test::TrickleStream;

namespace rsutils_enc_test {

// The result keeps the line ends that the encoder writes. For data that is not empty it therefore
// ends with CR LF, also when lineLength is 0.
std::string Encode(const std::string& data, int32_t lineLength = 76) {
    TStringStream src(data), dst;
    Base64EncodeStream(src, dst, lineLength);
    return dst.DataString();
}

// Builds the string from pointer and size, so decoded zero bytes are kept.
std::string Decode(const std::string& text) {
    TStringStream src(text);
    TMemoryStream dst;
    Base64DecodeStream(src, dst);
    return std::string(static_cast<const char*>(dst.Memory()), static_cast<size_t>(dst.Size()));
}

// The same n and seed give the same bytes on every run, and any byte value can occur.
std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// ---------------------------------------------------------------------------
// Base64

TEST(Base64EncodeGroup, PadsShortGroups) {
    struct Case {
        const char* src;
        int32_t len;
        const char* expected;
    };
    // The 0xFF bytes after the counted ones would show if they leaked in. 'f' is 0x66, bits
    // 01100110, which split into 011001 = 25 = 'Z' and 10 filled up with zeros, 100000 = 32 = 'g'.
    // Had the next byte been used, the second character would be 'v'.
    const Case cases[] = {
        {"f\xFF\xFF", 1, "Zg=="}, // bytes beyond Len are not used
        {"fo\xFF", 2, "Zm8="},       {"foo", 3, "Zm9v"},
        {"foo", 7, "Zm9v"}, // more than 3 counts as 3
        {"\xFF\xFF\xFF", 3, "////"}, {"\xFB\xEF\xBE", 3, "++++"},
        {"\0\0\0", 3, "AAAA"},
    };
    for (const Case& c : cases) {
        // A group is 4 characters. The fifth byte is zero from the start and ends the string for
        // the comparison.
        char out[5] = {};
        Base64EncodeGroup(reinterpret_cast<const uint8_t*>(c.src), out, c.len);
        EXPECT_STREQ(out, c.expected) << c.src << " len " << c.len;
    }
    char untouched[5] = "abcd";
    // A length of 0 writes nothing, not even padding.
    Base64EncodeGroup(reinterpret_cast<const uint8_t*>("xyz"), untouched, 0);
    EXPECT_STREQ(untouched, "abcd");
}

TEST(Base64Stream, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"ab", "YWI="},
    };
    for (auto [plain, coded] : vectors) {
        // Even a text shorter than one line gets its CR LF, while empty input gives no line at
        // all. The decoder does not need the line end.
        EXPECT_EQ(Encode(plain), std::string(coded) + "\r\n") << plain;
        EXPECT_EQ(Decode(coded), plain) << coded;
    }
    EXPECT_EQ(Encode(""), "");
    EXPECT_EQ(Decode(""), "");
}

TEST(Base64Stream, LineBreaks) {
    // 57 bytes: one full line of 19 groups.
    const std::string e57 = Encode(std::string(57, 'x'), 76);
    ASSERT_EQ(e57.size(), 78u);
    EXPECT_EQ(e57.substr(76), "\r\n");
    EXPECT_EQ(e57.find('\r'), 76u);
    // 58 bytes: a second line of 4 characters.
    const std::string e58 = Encode(std::string(58, 'x'), 76);
    // The 58th byte adds one padded group of 4 characters and its CR LF, 6 in all.
    ASSERT_EQ(e58.size(), 78u + 6u);
    EXPECT_EQ(e58.substr(78), "eA==\r\n");

    struct Case {
        size_t bytes;
        int32_t lineLength;
        std::vector<size_t> lineLengths;
    };
    // 12 bytes make 4 groups or 16 characters. Groups are not split, so a limit of 10 gives lines
    // of 12 and 4. 115 bytes are two lines of 57 and one byte more, hence 76, 76 and 4. 60 bytes
    // fill a line of 80 exactly, and no empty line follows.
    const Case cases[] = {
        {12, 4, {4, 4, 4, 4}},                    // one group a line
        {12, 8, {8, 8}},       {12, 10, {12, 4}}, // 2.5 groups: the line breaks after 3
        {12, 0, {16}},                            // no wrapping
        {12, -4, {16}},        {114, 76, {76, 76}}, {115, 76, {76, 76, 4}}, {60, 80, {80}},
    };
    for (const Case& c : cases) {
        const std::string e = Encode(std::string(c.bytes, 'q'), c.lineLength);
        std::vector<size_t> lines;
        size_t start = 0;
        // Each CR LF found closes a line, and start moves just behind it. After the last one,
        // start must equal the length of the text, which proves that the unwrapped cases end with
        // CR LF too.
        for (size_t p; (p = e.find("\r\n", start)) != std::string::npos; start = p + 2)
            lines.push_back(p - start);
        EXPECT_EQ(start, e.size()) << "text after the last CR LF";
        EXPECT_EQ(lines, c.lineLengths) << c.bytes << " bytes, line length " << c.lineLength;
    }
}

TEST(Base64Stream, RoundTripRandomData) {
    // The sizes lie around one line of 57 bytes, 8 KiB and 24 KiB. Every trio of neighbours leaves
    // the remainders 0, 1 and 2 when divided by 3, so each kind of padding is met at each of these
    // borders.
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 56u, 57u, 58u, 255u, 8191u, 8192u, 8193u, 24575u, 24576u,
                     24577u, 70001u}) {
        const std::string data = RandomBytes(n, static_cast<uint32_t>(n) + 1);
        for (int32_t lineLength : {76, 0, 4, 64}) {
            const std::string coded = Encode(data, lineLength);
            EXPECT_EQ(Decode(coded), data) << n << " bytes, line length " << lineLength;
        }
    }
}

TEST(Base64Stream, ShortReadsGiveTheSameText) {
    const std::string data = RandomBytes(1000, 7);
    const std::string expected = Encode(data);
    // None of these steps is a multiple of 3, so reads of that size cut the encoder's groups
    // apart. Bytes left over from one read must join the next, or padding would appear in the
    // middle of the text.
    for (int64_t step : {1, 2, 4, 5, 7}) {
        TrickleStream src(data, step);
        TStringStream dst;
        Base64EncodeStream(src, dst, 76);
        EXPECT_EQ(dst.DataString(), expected) << "step " << step;

        // The coded text contains CR LF pairs, so even reads of 4 do not stay in line with the
        // groups after the first line.
        TrickleStream text(expected, step);
        TMemoryStream out;
        Base64DecodeStream(text, out);
        EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())), data)
            << "step " << step;
    }
}

TEST(Base64Stream, DecodeSkipRulesAndBadCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Space, CR, LF and backspace are skipped, while any other character outside the alphabet
    // takes a place with the value 0. "Zm9!" has the values 25, 38, 61 and 0, which make the bytes
    // 0x66, 0x6F and 0x40, or "fo@". Zero bytes in the text count the same way, so four of them
    // decode to three zero bytes.
    const Case cases[] = {
        {"CRLF", "Zm9v\r\nYmFy\r\n", "foobar"},
        {"LFOnly", "Zm9v\nYmFy\n", "foobar"},
        {"SpacesInsideGroups", " Z m9 v  Ym Fy ", "foobar"},
        {"Backspace", "Zm\b9v", "foo"},
        // A tab is not skipped: it takes a place in the group with the value 0, and the
        // left-over 'v' gives nothing.
        {"TabCounts", "Zm9\tv", "fo@"},
        {"OutsideAlphabetIsZero", "Zm9!", "fo@"},
        {"TrailingWhiteSpace", "Zm8=\r\n  \r\n", "fo"},
        {"OnePadding", "Zm8=", "fo"},
        {"TwoPadding", "Zg==", "f"},
        {"ConcatenatedPaddedGroups", "Zg==Zg==", "ff"},
        // Incomplete last groups give what they hold.
        {"UnpaddedTwo", "Zg", "f"},
        {"UnpaddedThree", "Zm8", "fo"},
        {"PartialPadded", "Zg=", "f"},
        {"SingleLeftover", "Zm9vY", "foo"},
        {"OnlyWhiteSpace", "\r\n \r\n", ""},
        {"NulBytes", std::string("Zm9v\0\0\0\0", 8), std::string("foo\0\0\0", 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), c.expected) << c.name;
}

TEST(Base64Stream, WorksFromCurrentPositionsAndAppends) {
    // The encoder starts at the source's position.
    TStringStream src("skipfoobar");
    // Skips the 4 letters of "skip", which must not appear in the coded text.
    src.SetPosition(4);
    TStringStream coded;
    Base64EncodeStream(src, coded, 76);
    EXPECT_EQ(coded.DataString(), "Zm9vYmFy\r\n");

    // The decoder starts at the source's position and appends to the destination's end.
    TStringStream text("garbage!Zm9vYmFy");
    text.SetPosition(8);
    TStringStream out("xy");
    // Moves the destination away from its end on purpose. Writing at the current position would
    // replace "xy" instead of giving "xyfoobar".
    out.SetPosition(0);
    Base64DecodeStream(text, out);
    EXPECT_EQ(out.DataString(), "xyfoobar");
}

// ---------------------------------------------------------------------------
// Memory and processor

TEST(TryGetMem, GivesBlockOrNothing) {
    void* p = reinterpret_cast<void*>(1);
    TryGetMem(p, 64);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 64);
    // The block is given back with std::free, so TryGetMem must take it from the matching C
    // allocator.
    std::free(p);
    for (int32_t size : {0, -1, INT32_MIN}) {
        // Starts from a pointer that is not null, so the null seen below was written by the call.
        // Sizes of zero and less give nullptr, not an empty block.
        p = reinterpret_cast<void*>(1);
        TryGetMem(p, size);
        EXPECT_EQ(p, nullptr) << size;
    }
}

TEST(CPUSupportsMMX, KnownOnThisProcessor) {
#if defined(__x86_64__)
    EXPECT_TRUE(CPUSupportsMMX()); // every 64-bit x86 processor has it
#elif !defined(__i386__)
    // 32-bit x86 is left without a check, because there the answer depends on the processor.
    EXPECT_FALSE(CPUSupportsMMX());
#endif
}

// ---------------------------------------------------------------------------
// Clipboard

class CountingClipboard : public TMemoryClipboard {
  public:
    int opens = 0;
    int failFirst = 0; // attempts refused before the clipboard gives in
    // Counts every attempt, refused ones too. A refused attempt returns before the base class is
    // reached, so it leaves the clipboard's state alone.
    bool Open(TClipboardOwner Owner) override {
        ++opens;
        if (opens <= failFirst)
            return false;
        return TMemoryClipboard::Open(Owner);
    }
};

TEST(OpenClipboardRetry, GivesUpAfterTenAttempts) {
    CountingClipboard board;
    int otherWindow = 0;
    // The address of a local variable stands for another owner, so the attempts below find the
    // clipboard held.
    ASSERT_TRUE(board.Open(&otherWindow));
    // Opening it for the other owner was counted as well. Without this reset the count would be
    // 11.
    board.opens = 0;
    EXPECT_FALSE(OpenClipboardRetry(board));
    EXPECT_EQ(board.opens, 10);
    // The other owner can still close it, so the ten failed attempts did not take its hold away.
    EXPECT_TRUE(board.Close(&otherWindow));
}

TEST(OpenClipboardRetry, SucceedsWhenReleasedMeanwhile) {
    CountingClipboard board;
    board.failFirst = 3;
    EXPECT_TRUE(OpenClipboardRetry(board));
    // Three refusals and the attempt that succeeds. The retry stops there and does not use up its
    // ten.
    EXPECT_EQ(board.opens, 4);
    EXPECT_TRUE(board.IsOpen());
    EXPECT_TRUE(board.Close(nullptr));
}

TEST(OpenClipboardRetry, OpensTheProcessClipboard) {
    const uint32_t fmt = RegisterClipboardFormat("Enc Test Process");
    ASSERT_TRUE(OpenClipboardRetry());
    EXPECT_TRUE(Clipboard().IsOpen());
    // Empties the clipboard first, since the list below must hold exactly the one format added
    // here.
    ASSERT_TRUE(Clipboard().Clear());
    ASSERT_TRUE(Clipboard().SetData(fmt, {1}));
    EXPECT_EQ(ListClipboardFormats(), (std::vector<TRSClipboardFormatItem>{{"Enc Test Process", fmt}}));
    EXPECT_EQ(GetClipboardFormatByName("enc test process"), fmt);
    // The process clipboard outlives this test, so it is left empty and closed for whatever uses
    // it next.
    EXPECT_TRUE(Clipboard().Clear());
    EXPECT_TRUE(Clipboard().Close());
}

TEST(GetClipboardFormatByName, FindsRegisteredNamesOnTheClipboard) {
    TMemoryClipboard board;
    const uint32_t png = RegisterClipboardFormat("Enc Test PNG");
    const uint32_t raw = RegisterClipboardFormat("Enc Test RAW");
    const uint32_t absent = RegisterClipboardFormat("Enc Test Absent");
    ASSERT_TRUE(board.Open());
    // CF_DIB is a predefined format without a registered name, so it must be missing from the
    // list. RAW is added before PNG although it was registered later, which tells the clipboard's
    // order from the order of registration.
    board.SetData(CF_DIB, {1});
    board.SetData(raw, {2});
    board.SetData(png, {3});

    // Only named formats are listed, in the clipboard's order.
    EXPECT_EQ(ListClipboardFormats(board),
              (std::vector<TRSClipboardFormatItem>{{"Enc Test RAW", raw}, {"Enc Test PNG", png}}));

    EXPECT_EQ(GetClipboardFormatByName(board, "Enc Test PNG"), png);
    EXPECT_EQ(GetClipboardFormatByName(board, "enc test png"), png);
    EXPECT_EQ(GetClipboardFormatByName(board, "ENC TEST RAW"), raw);
    // Registered but not on the clipboard, never registered, and empty names.
    EXPECT_EQ(GetClipboardFormatByName(board, "Enc Test Absent"), 0u);
    // 0 is the answer for a name that was not found, so a registered format must have another
    // number.
    EXPECT_NE(absent, 0u);
    EXPECT_EQ(GetClipboardFormatByName(board, "Enc Test Never"), 0u);
    EXPECT_EQ(GetClipboardFormatByName(board, ""), 0u);
    board.Close();
    // A closed clipboard lists nothing.
    EXPECT_TRUE(ListClipboardFormats(board).empty());
    EXPECT_EQ(GetClipboardFormatByName(board, "Enc Test PNG"), 0u);
}

// ---------------------------------------------------------------------------
// System queries

TEST(TicksElapsed, CountsAcrossTheWrap) {
    struct Case {
        uint32_t start, interval, now;
        bool expected;
    };
    // The results agree with now - start in unsigned 32-bit arithmetic, compared with the
    // interval: 150 - 100 = 50 reaches 50 but not 51. From 4294967295 to 0 the difference is 1, so
    // the wrap needs no special case.
    const Case cases[] = {
        {100, 50, 150, true},
        {100, 51, 150, false},
        {100, 0, 100, true},
        {100, 1, 100, false},
        // Wrapped from 4,294,967,290 to 5: 11 ms have passed.
        {4294967290u, 10, 5, true},
        {4294967290u, 11, 5, true},
        {4294967290u, 12, 5, false},
        {4294967295u, 1, 0, true},
        {0, 4294967295u, 4294967295u, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TicksElapsed(c.start, c.interval, c.now), c.expected)
            << c.start << " + " << c.interval << " at " << c.now;
}

TEST(TickCount, MonotonicMilliseconds) {
    const uint64_t a = GetTickCount64Value();
    // Read between the two 64-bit counts, so its distance from a cannot be larger than that of b.
    // Taking the differences in 32 bits keeps this true when the low half wraps between the reads.
    const uint32_t t = GetTickCountValue();
    const uint64_t b = GetTickCount64Value();
    EXPECT_LE(a, b);
    // The 32-bit count is the 64-bit one wrapped.
    EXPECT_LE(static_cast<uint32_t>(t - static_cast<uint32_t>(a)), static_cast<uint32_t>(b - a));
    EXPECT_TRUE(TicksElapsed(t, 0));
    EXPECT_FALSE(TicksElapsed(t, 3600u * 1000u));
}

TEST(OSVersion, TableAndThisSystem) {
    using enum TRSOpSys;
    struct Case {
        uint32_t platform, major, minor;
        TRSOpSys expected;
    };
    // Platform, major and minor number count together: 4.10 is Windows 98 on one platform and
    // unknown on NT, and 10.0 is known on NT alone. A pair outside the table gives rsosUnknown,
    // not the nearest version.
    const Case cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, rsosWin95},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, rsosWin98},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, rsosWinME},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 1, rsosUnknown},
        {VER_PLATFORM_WIN32_NT, 4, 0, rsosWinNT4},
        {VER_PLATFORM_WIN32_NT, 5, 0, rsosWin2000},
        {VER_PLATFORM_WIN32_NT, 5, 1, rsosWinXP},
        {VER_PLATFORM_WIN32_NT, 5, 2, rsosWin2003},
        {VER_PLATFORM_WIN32_NT, 6, 0, rsosWinVista},
        {VER_PLATFORM_WIN32_NT, 6, 1, rsosWin7},
        {VER_PLATFORM_WIN32_NT, 6, 2, rsosWin8},
        {VER_PLATFORM_WIN32_NT, 6, 3, rsosUnknown},
        {VER_PLATFORM_WIN32_NT, 10, 0, rsosWin10},
        {VER_PLATFORM_WIN32_NT, 4, 10, rsosUnknown},
        {0, 10, 0, rsosUnknown},
        {VER_PLATFORM_WIN32_WINDOWS, 10, 0, rsosUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OSVersionFromNumbers(c.platform, c.major, c.minor), c.expected)
            << c.platform << " " << c.major << "." << c.minor;
    EXPECT_EQ(GetOSVersion(), rsosUnknown);
}

TEST(IsRemoteSession, EnvironmentRule) {
    // A null pointer stands for a variable that is not set, as std::getenv reports it.
    struct Case {
        const char* sshConnection;
        const char* sshClient;
        const char* display;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, ":0", false},
        {nullptr, nullptr, ":1.0", false},
        {nullptr, nullptr, "unix:0", false},
        {nullptr, nullptr, "localhost:0", false},
        {nullptr, nullptr, "127.0.0.1:0.0", false},
        {nullptr, nullptr, "/tmp/launch-abc/org.x:0", false},
        {nullptr, nullptr, "", false},
        {nullptr, nullptr, "wayland-0", false},
        {nullptr, nullptr, "workstation:0", true},
        {nullptr, nullptr, "10.1.2.3:0.0", true},
        {"10.0.0.1 5000 10.0.0.2 22", nullptr, ":0", true},
        {nullptr, "10.0.0.1 5000 22", nullptr, true},
        {"", "", ":0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteSessionFromEnvironment(c.sshConnection, c.sshClient, c.display), c.expected)
            << (c.sshConnection ? c.sshConnection : "-") << " | " << (c.sshClient ? c.sshClient : "-")
            << " | " << (c.display ? c.display : "-");
    // The real query follows the same rule on the real environment.
    EXPECT_EQ(IsRemoteSession(),
              RemoteSessionFromEnvironment(std::getenv("SSH_CONNECTION"), std::getenv("SSH_CLIENT"),
                                           std::getenv("DISPLAY")));
}

TEST(DisplayQueries, RotationAndPrimaryButton) {
    // Without a display layer.
    EXPECT_EQ(GetDisplayRotation(), 0);
    EXPECT_FALSE(PrimaryMouseButtonDown());

    int32_t rotation = 0;
    // The query reads the local variable by reference, so each change below shows at the next call
    // without setting the query again.
    SetDisplayRotationQuery([&rotation] { return rotation; });
    for (int32_t r : {0, 90, 180, 270}) {
        rotation = r;
        EXPECT_EQ(GetDisplayRotation(), r);
    }
    // Angles other than the four quarter turns give 0 and are not converted: -90 does not become
    // 270.
    for (int32_t r : {45, -90, 360}) {
        rotation = r;
        EXPECT_EQ(GetDisplayRotation(), 0) << r;
    }
    // Besides testing the default, this removes a query that refers to a local variable and must
    // not outlive it.
    SetDisplayRotationQuery(nullptr);
    EXPECT_EQ(GetDisplayRotation(), 0);

    struct Case {
        TRSPointerButtons buttons;
        bool expected;
    };
    // The third flag exchanges the buttons: when it is false the first flag is the answer, when it
    // is true the second is. So {true, false, true} gives false and {false, true, true} gives
    // true.
    const Case cases[] = {
        {{false, false, false}, false}, {{true, false, false}, true}, {{false, true, false}, false},
        {{true, true, false}, true},    {{true, false, true}, false}, {{false, true, true}, true},
    };
    TRSPointerButtons state;
    SetPointerButtonsQuery([&state] { return state; });
    for (const Case& c : cases) {
        EXPECT_EQ(PrimaryMouseButtonDown(c.buttons), c.expected);
        state = c.buttons;
        EXPECT_EQ(PrimaryMouseButtonDown(), c.expected);
    }
    SetPointerButtonsQuery(nullptr);
    EXPECT_FALSE(PrimaryMouseButtonDown());
}

// ---------------------------------------------------------------------------
// Colour values and pixel-format codes

TEST(ScaleTo255, RoundsHalvesToEven) {
    // 0.5 * 255 = 127.5 goes up to 128 and 1.5 * 255 = 382.5 goes down to 382, the even neighbour
    // each time. Values outside 0 to 1 are not clamped.
    const std::pair<double, int64_t> cases[] = {
        {0.0, 0}, {1.0, 255}, {0.5, 128}, {1.5, 382}, {-1.0, -255}, {2.0, 510}, {1.0 / 255, 1},
    };
    for (auto [v, expected] : cases)
        EXPECT_EQ(ScaleTo255(v), expected) << v;
}

TEST(CopyRGB, CopiesThreeBytesInMemoryOrder) {
    // The bytes at both ends must stay 9, which shows that exactly three bytes are written. In
    // memory blue comes first, then green, then red.
    uint8_t buf[5] = {9, 9, 9, 9, 9};
    TRGB c;
    c.b = 1;
    c.g = 2;
    c.r = 3;
    CopyRGB(buf + 1, c);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{9, 1, 2, 3, 9}));
    // Clears the first result, so that the second call cannot pass on bytes left by CopyRGB.
    buf[1] = buf[2] = buf[3] = 0;
    CopyRGB24(static_cast<void*>(buf + 1), c);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{9, 1, 2, 3, 9}));
    TRGB d;
    CopyRGB(d, c);
    EXPECT_EQ(d, c);
    TRGB e;
    CopyRGB24(e, c);
    EXPECT_EQ(e, c);
}

TEST(RodavoTypes, BothDirections) {
    using enum TRSPixelFormat;
    struct Case {
        TRSPixelFormat format;
        int32_t type, channels;
        TRSPixelFormat back; // the format the pair maps back to
    };
    // Some formats share a pair, so the way back cannot restore them: rs8p returns as rs8g, rsCMYK
    // as rs32RGB and rsCIELab as rs24RGB. Palette and colour model have to be kept elsewhere.
    const Case cases[] = {
        {rsNull, 0, 0, rsNull},   {rs1g, RodavoType1Bit, 1, rs1g},
        {rs8p, 0, 1, rs8g},       {rs8g, 0, 1, rs8g},
        {rs16g, 2, 1, rs16g},     {rs24RGB, 0, 3, rs24RGB},
        {rs32f, 5, 1, rs32f},     {rsCMYK, 0, 4, rs32RGB},
        {rs48RGB, 2, 3, rs48RGB}, {rsCIELab, 0, 3, rs24RGB},
        {rs32RGB, 0, 4, rs32RGB},
    };
    // A new pixel format stops the build here until it has a row in the table.
    static_assert(std::size(cases) == TRSPixelFormatCount);
    for (const Case& c : cases) {
        // -7 is not an expected value in any row, so both outputs must be written each time, also
        // for rsNull.
        int32_t type = -7, channels = -7;
        PixelFormatToRodavoType(c.format, type, channels);
        EXPECT_EQ(type, c.type) << static_cast<int>(c.format);
        EXPECT_EQ(channels, c.channels) << static_cast<int>(c.format);
        EXPECT_EQ(RodavoTypeToPixelFormat(type, channels), c.back) << static_cast<int>(c.format);
    }
    EXPECT_EQ(RodavoType1Bit, static_cast<int32_t>(0xA0000001u));
    // Type and channel count are looked up as a pair: 2 and 3 are both in use, but type 2 with 4
    // channels is not listed and gives rsNull.
    const std::pair<int32_t, int32_t> unlisted[] = {
        {0, 2}, {0, 0}, {0, 5}, {2, 4}, {2, 2}, {5, 3}, {RodavoType1Bit, 3}, {1, 1}, {-1, 1},
    };
    for (auto [type, channels] : unlisted)
        EXPECT_EQ(RodavoTypeToPixelFormat(type, channels), rsNull) << type << "," << channels;
}

// ---------------------------------------------------------------------------
// Exchanges

TEST(Exchanges, SwapValuesInPlace) {
    int32_t i1 = 1, i2 = -2;
    SwapInteger(i1, i2);
    EXPECT_EQ(i1, -2);
    EXPECT_EQ(i2, 1);
    uint32_t c1 = 0xFFFFFFFFu, c2 = 3;
    SwapInteger(c1, c2);
    EXPECT_EQ(c1, 3u);
    EXPECT_EQ(c2, 0xFFFFFFFFu);
    // An enum with a 32-bit base is exchanged like the plain integers, without a cast by the
    // caller.
    enum class E32 : uint32_t { a, b };
    E32 e1 = E32::a, e2 = E32::b;
    SwapInteger(e1, e2);
    EXPECT_EQ(e1, E32::b);

    double d1 = 1.5, d2 = -0.25;
    SwapDouble(d1, d2);
    EXPECT_EQ(d1, -0.25);
    EXPECT_EQ(d2, 1.5);

    bool b1 = true, b2 = false;
    SwapByte(b1, b2);
    EXPECT_FALSE(b1);
    EXPECT_TRUE(b2);
    TRSPixelFormat f1 = TRSPixelFormat::rs1g, f2 = TRSPixelFormat::rs48RGB;
    SwapByte(f1, f2);
    EXPECT_EQ(f1, TRSPixelFormat::rs48RGB);

    int x = 0, y = 0;
    int* p1 = &x;
    int* p2 = &y;
    SwapPointer(p1, p2);
    EXPECT_EQ(p1, &y);
    EXPECT_EQ(p2, &x);

    TPoint q1(1, 2), q2(3, 4);
    SwapPoint(q1, q2);
    EXPECT_EQ(q1, TPoint(3, 4));
    EXPECT_EQ(q2, TPoint(1, 2));

    TRect r1(1, 2, 3, 4), r2(5, 6, 7, 8);
    SwapRect(r1, r2);
    EXPECT_EQ(r1, TRect(5, 6, 7, 8));
    EXPECT_EQ(r2, TRect(1, 2, 3, 4));

    TRSLayerMagnification m1, m2;
    m1.Enabled = true;
    m1.Rate = 2.5;
    SwapMagnifyRecord(m1, m2);
    EXPECT_FALSE(m1.Enabled);
    EXPECT_TRUE(m2.Enabled);
    EXPECT_EQ(m2.Rate, 2.5);

    TRSArrayOfTRGB a1(3), a2(1);
    // Taken before the exchange, to compare the address of the elements afterwards.
    const TRGB* data1 = a1.data();
    SwapRGBArrays(a1, a2);
    EXPECT_EQ(a1.size(), 1u);
    EXPECT_EQ(a2.size(), 3u);
    EXPECT_EQ(a2.data(), data1); // the arrays changed places, nothing was copied
}

TEST(CopyListItems, SameCountAndPointers) {
    // c is not in the source list, so an old entry that survives in the destination would be
    // noticed.
    int a = 0, b = 0, c = 0;
    TList src, dst;
    src.Add(&a);
    src.Add(nullptr);
    src.Add(&b);
    for (int n : {0, 2, 5}) { // shorter, equal-ish and longer destinations
        dst.Clear();
        for (int i = 0; i < n; ++i)
            dst.Add(&c);
        CopyListItems(src, dst);
        ASSERT_EQ(dst.Count(), 3) << n;
        EXPECT_EQ(dst[0], &a);
        EXPECT_EQ(dst[1], nullptr);
        EXPECT_EQ(dst[2], &b);
    }
    TList empty;
    CopyListItems(empty, dst);
    EXPECT_EQ(dst.Count(), 0);
    // Copying a list to itself must keep its items. Clearing the destination before reading the
    // source would lose them.
    CopyListItems(src, src);
    EXPECT_EQ(src.Count(), 3);
    EXPECT_EQ(src[2], &b);
}

// ---------------------------------------------------------------------------
// Curves

TEST(GaussianCurve, ScaledBellCurve) {
    std::vector<double> g;
    // The levels fit low + (high - low) * exp(-(sigma * v)^2 / 2) with v = (i - 2) / 2. For i = 0,
    // v is -1 and 130 + 125 * exp(-0.125) is about 240.3; for i = 1 it is about 251.2; i = 2 is
    // the peak. A larger sigma therefore makes the bell narrower.
    GaussianCurve(4, 130, 255, g, 0.5);
    ASSERT_EQ(g.size(), 4u);
    const int64_t levels[] = {Trunc(g[0]), Trunc(g[1]), Trunc(g[2]), Trunc(g[3])};
    EXPECT_EQ(std::vector<int64_t>(levels, levels + 4), (std::vector<int64_t>{240, 251, 255, 251}));

    GaussianCurve(101, 160, 208, g, 3);
    ASSERT_EQ(g.size(), 101u);
    EXPECT_DOUBLE_EQ(*std::max_element(g.begin(), g.end()), 208.0);
    for (double v : g) {
        EXPECT_GE(v, 160.0);
        EXPECT_LE(v, 208.0);
    }
    // Symmetric about v = 0 (index N/2 for an even N).
    GaussianCurve(200, 160, 208, g, 3);
    EXPECT_DOUBLE_EQ(g[100], 208.0);
    // Stops at 99 because g[0] has no partner: its mirror image would be index 200, one past the
    // end.
    for (size_t i = 1; i < 100; ++i)
        EXPECT_NEAR(g[100 - i], g[100 + i], 1e-9) << i;

    // g still holds the 200 values of the last curve, so an empty result shows that a count of
    // zero or less clears it.
    GaussianCurve(0, 1, 2, g, 1);
    EXPECT_TRUE(g.empty());
    GaussianCurve(-3, 1, 2, g, 1);
    EXPECT_TRUE(g.empty());
    // With a sigma of 0 the exponent is 0 at each point, so the whole curve lies at the peak.
    GaussianCurve(3, 10, 20, g, 0);
    EXPECT_EQ(g, (std::vector<double>{20, 20, 20}));
    // An overflowing sigma gives no NaN: the values nearest the middle stay at the peak.
    GaussianCurve(4, 10, 20, g, 1e200);
    // 1e200 squared is beyond the range of a double. Away from the middle the bell falls to 0 and
    // leaves the low value 10, while index 2, where v is 0, must stay at 20 although infinity
    // times 0 would be NaN.
    EXPECT_EQ(g, (std::vector<double>{10, 10, 20, 10}));
}

} // namespace rsutils_enc_test
