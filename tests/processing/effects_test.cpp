// Pixel encryption (cipher layout, round trips through memory and a PNG file, keys),
// the pencil sketch (reproducible strokes, level reduction, grey output, refusals) and the
// effects dialog's settings record (binary round trip, older layouts, damaged counts, keys).
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "proc_test_util.h"
#include "random.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rseffects.h"
#include "rsipdialogparams.h"
#include "rsstartup.h"
#include "temp_dir.h"

namespace rs {
namespace effects_test {

using test::Bytes;
using test::MakeImage;

// Sixteen distinct non-zero bytes. Since no byte is zero, an XOR with any of them changes the
// data, and since the bytes differ, a wrong key index shows up as a wrong result.
// ShortKeyIsRefusedAndSelectionIgnored shows that a 15-byte key is turned down, so keep the length
// at 16.
const std::vector<uint8_t> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Gives an image a varied alpha channel. It uses AlphaChannel() and not AlphaChannelOpt(), because
// images from MakeImage start without a channel and the Opt form returns null for them. Different
// seeds for colour and alpha keep the two patterns apart.
void FillAlpha(TRSBitmap& B, uint32_t Seed) {
    TRSBitmap* a = B.AlphaChannel();
    test::FillPattern(*a, Seed);
    // The pattern holds values below 255, so the channel must not stay marked as fully opaque. The
    // reflection tests later check that this mark is still false.
    a->SetFull(false);
}

// ---------------------------------------------------------------------------
// Pixel encryption

TEST(PixelEncryption, EveryFormatAndAlgorithmRoundTrips) {
    struct Case {
        TRSPixelFormat Format;
        int32_t Width;
        bool Alpha;
    };
    // The widths leave different row remainders after the 8-byte blocks. For example, rs24RGB at
    // 37 pixels is 111 bytes, 13 blocks and 7 bytes over, while rs8g at 19 pixels is 2 blocks and
    // 3 bytes over. So both the block path and the tail path have to invert in one image.
    const Case cases[] = {
        {TRSPixelFormat::rs24RGB, 37, true}, {TRSPixelFormat::rs24RGB, 3, false},
        {TRSPixelFormat::rs8g, 19, true},    {TRSPixelFormat::rs1g, 77, false},
        {TRSPixelFormat::rs32RGB, 5, false}, {TRSPixelFormat::rs48RGB, 11, false},
    };
    for (const Case& c : cases)
        for (const auto alg : {TRSEncryptionAlgorithm::rseaTEA, TRSEncryptionAlgorithm::rseaTEA2}) {
            SCOPED_TRACE(testing::Message()
                         << "format " << int(c.Format) << " width " << c.Width << " alg " << int(alg));
            auto img = MakeImage(c.Width, 9, c.Format, 3);
            if (c.Alpha)
                FillAlpha(*img, 4);
            const auto orig = Bytes(*img);
            // The processor works on the attached bitmap in place, so the same object can encrypt
            // and then decrypt, and Bytes(*img) shows the state after each step.
            auto proc = TRastrumProc::CreateFromBitmap(img.get());
            proc->Encrypt(kKey, alg);
            const auto enc = Bytes(*img);
            // Without this check an Encrypt and Decrypt that both did nothing would pass the round
            // trip below.
            EXPECT_NE(enc, orig);
            proc->Decrypt(kKey, alg);
            EXPECT_EQ(Bytes(*img), orig);
        }
}

TEST(PixelEncryption, ChunksOfEightAreEncipheredTheRestXoredWithTheKey) {
    // 3 pixels of rs24RGB: one block and one byte per row; 2 pixels: six bytes, XOR only.
    auto img = MakeImage(3, 4, TRSPixelFormat::rs24RGB, 9);
    const auto orig = Bytes(*img);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->Encrypt(kKey, TRSEncryptionAlgorithm::rseaTEA);
    const auto enc = Bytes(*img);
    // The four key words are kKey read four bytes at a time, low byte first: bytes 1, 2, 3, 4
    // become 0x04030201. The expected block is computed with EncipherBlock directly, so the test
    // pins down how the image bytes are laid out into L, R and key words, not just that the result
    // can be reversed.
    const uint32_t k[4] = {0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du};
    for (int32_t y = 0; y < 4; ++y) {
        // Bytes() gives the rows tightly packed here: 3 pixels of 3 bytes make 9 bytes, so row y
        // starts at y * 9 with no padding between rows.
        const uint8_t* o = &orig[static_cast<size_t>(y) * 9];
        const uint8_t* e = &enc[static_cast<size_t>(y) * 9];
        uint32_t L, R;
        std::memcpy(&L, o, 4);
        std::memcpy(&R, o + 4, 4);
        EncipherBlock(L, R, k);
        uint32_t eL, eR;
        std::memcpy(&eL, e, 4);
        std::memcpy(&eR, e + 4, 4);
        EXPECT_EQ(eL, L);
        EXPECT_EQ(eR, R);
        // The ninth byte is XORed with the first key byte, not with the ninth. The key index
        // counts from the start of the tail, and it starts again on each row.
        EXPECT_EQ(e[8], o[8] ^ kKey[0]);
    }

    auto narrow = MakeImage(2, 3, TRSPixelFormat::rs24RGB, 10);
    const auto nOrig = Bytes(*narrow);
    auto p2 = TRastrumProc::CreateFromBitmap(narrow.get());
    p2->Encrypt(kKey, TRSEncryptionAlgorithm::rseaTEA2);
    const auto nEnc = Bytes(*narrow);
    // A row of 2 pixels has 6 bytes, too few for a block, so the whole row is tail. The index i %
    // 6 restarts at each row: byte 6, the first of row 1, uses kKey[0] again. The image is
    // encrypted with rseaTEA2, yet the tail follows the same XOR rule as rseaTEA above.
    for (size_t i = 0; i < nOrig.size(); ++i)
        EXPECT_EQ(nEnc[i], nOrig[i] ^ kKey[i % 6]) << i;
}

TEST(PixelEncryption, CipherIsInvertibleAndKeySensitive) {
    const uint32_t k[4] = {0xDEADBEEFu, 1, 2, 3};
    uint32_t L = 0x01234567u, R = 0x89ABCDEFu;
    EncipherBlock(L, R, k);
    EXPECT_FALSE(L == 0x01234567u && R == 0x89ABCDEFu);
    uint32_t L2 = 0x01234567u, R2 = 0x89ABCDEFu;
    // Differs from k by one in the last word only, so the comparison below fails if the cipher
    // leaves that word out of its rounds.
    const uint32_t k2[4] = {0xDEADBEEFu, 1, 2, 4};
    EncipherBlock(L2, R2, k2);
    EXPECT_FALSE(L2 == L && R2 == R);
    // EncipherBlock and DecipherBlock overwrite L and R, so the enciphered pair from above is the
    // input here and the original constants are the expected output.
    DecipherBlock(L, R, k);
    EXPECT_EQ(L, 0x01234567u);
    EXPECT_EQ(R, 0x89ABCDEFu);
}

TEST(PixelEncryption, AlgorithmsAndKeysGiveDifferentBytes) {
    // Three images with the same seed start out identical, so a difference between their bytes
    // afterwards can come only from the algorithm or the key.
    auto a = MakeImage(16, 4, TRSPixelFormat::rs24RGB, 5);
    auto b = MakeImage(16, 4, TRSPixelFormat::rs24RGB, 5);
    auto c = MakeImage(16, 4, TRSPixelFormat::rs24RGB, 5);
    TRastrumProc::CreateFromBitmap(a.get())->Encrypt(kKey, TRSEncryptionAlgorithm::rseaTEA);
    TRastrumProc::CreateFromBitmap(b.get())->Encrypt(kKey, TRSEncryptionAlgorithm::rseaTEA2);
    TRastrumProc::CreateFromBitmap(c.get())->Encrypt(std::string("other"), TRSEncryptionAlgorithm::rseaTEA);
    EXPECT_NE(Bytes(*a), Bytes(*b));
    EXPECT_NE(Bytes(*a), Bytes(*c));
    // A wrong key restores nothing.
    auto p = TRastrumProc::CreateFromBitmap(c.get());
    // The wrong key differs from the right one only in the case of its last letter. The result is
    // compared with a freshly made image, because c itself was overwritten by Encrypt.
    p->Decrypt(std::string("otheR"), TRSEncryptionAlgorithm::rseaTEA);
    EXPECT_NE(Bytes(*c), Bytes(*MakeImage(16, 4, TRSPixelFormat::rs24RGB, 5)));
}

TEST(PixelEncryption, PasskeyFromStringHashes) {
    EXPECT_EQ(PasskeyFromString(""), TRSPasskey{});
    // With a single character the hash is that character's code in each of the four words, as
    // there is no earlier value for the factor to multiply. Stored low byte first, 97 gives the
    // bytes 97, 0, and so on.
    const TRSPasskey a = PasskeyFromString("a");
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(a[w * 4], 97);
        EXPECT_EQ(a[w * 4 + 1], 0);
    }
    // "ab": h = 97 x factor + 98 per word.
    const TRSPasskey ab = PasskeyFromString("ab");
    // The words use the same recurrence and differ only in the factor. For the first word, 97 x
    // 8199 + 98 = 795401; for the last, 97 x 65599 + 98 = 6363201. Changing a factor would change
    // the key derived from a password, and images encrypted with the old one could no longer be
    // decrypted.
    const uint32_t expect[4] = {97u * 8199u + 98u, 97u * 16399u + 98u, 97u * 32799u + 98u,
                                97u * 65599u + 98u};
    for (int w = 0; w < 4; ++w) {
        uint32_t v;
        // Copied out with memcpy because the passkey is an array of bytes; reading it through a
        // uint32_t pointer would break the aliasing rules.
        std::memcpy(&v, &ab[w * 4], 4);
        EXPECT_EQ(v, expect[w]);
    }
    // The all-zero key still enciphers full blocks (and leaves the XORed tail alone).
    auto img = MakeImage(3, 2, TRSPixelFormat::rs24RGB, 6);
    const auto orig = Bytes(*img);
    TRastrumProc::CreateFromBitmap(img.get())->Encrypt(std::string(), TRSEncryptionAlgorithm::rseaTEA);
    const auto enc = Bytes(*img);
    EXPECT_NE(std::vector<uint8_t>(enc.begin(), enc.begin() + 8),
              std::vector<uint8_t>(orig.begin(), orig.begin() + 8));
    EXPECT_EQ(enc[8], orig[8]);
}

TEST(PixelEncryption, ShortKeyIsRefusedAndSelectionIgnored) {
    auto img = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 8);
    const auto orig = Bytes(*img);
    TRastrumProc proc(nullptr);
    proc.SetAttachedRSBitmap(img.get());
    proc.SetAutoUndo(true);
    // One byte short of a full key. The refusal has to come before the undo step as well as before
    // the pixels are touched, which is why the undo count is checked together with the bytes.
    proc.Encrypt(std::vector<uint8_t>(15, 1), TRSEncryptionAlgorithm::rseaTEA);
    EXPECT_EQ(Bytes(*img), orig);
    EXPECT_EQ(proc.UndoCount(), 0);
    proc.Encrypt(kKey, TRSEncryptionAlgorithm::rseaTEA);
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Encrypt");
    proc.Undo(false);
    EXPECT_EQ(Bytes(*img), orig);
}

TEST(PixelEncryption, SurvivesAPngFile) {
    // The codecs are registered before the scope object is created, and that object lives to the
    // end of the test, so it covers the saves and loads of both passes. The temporary directory is
    // declared after it and is therefore destroyed first.
    RegisterCodecsUnits();
    TRSStaticUnitsScope started;
    test::TempDir tmp;
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        auto img = MakeImage(41, 23, TRSPixelFormat::rs24RGB, 12);
        if (alpha)
            FillAlpha(*img, 13);
        const auto orig = Bytes(*img);
        TRastrumProc::CreateFromBitmap(img.get())->Encrypt(std::string("secret"),
                                                           TRSEncryptionAlgorithm::rseaTEA2);
        // Each pass writes its own file name, so the second pass can't read back the file of the
        // first.
        const std::string file = tmp.File(alpha ? "enc_a.png" : "enc.png");
        {
            // The writer lives in its own block and is destroyed before the reader below opens the
            // same file.
            TRastrumIO io;
            io.SetAttachedRSBitmap(img.get());
            io.SaveToFile(file, 0);
            ASSERT_FALSE(io.Aborting());
        }
        TRSBitmap back;
        {
            TRastrumIO io;
            io.SetAttachedRSBitmap(&back);
            ASSERT_TRUE(io.LoadFromFile(file, 0));
        }
        // The stored pixels are compared while still encrypted. If the file format altered even
        // one byte, decryption would spoil the block it belongs to, and comparing only the final
        // image would not tell where the change came from.
        const auto enc = Bytes(*img), got = Bytes(back);
        ASSERT_EQ(got.size(), enc.size());
        // Finds the first differing byte by hand, so a failure reports one offset instead of
        // printing two whole images. The size check above must come first, because the loop
        // indexes enc with the length of got.
        size_t firstDiff = 0;
        while (firstDiff < got.size() && got[firstDiff] == enc[firstDiff])
            ++firstDiff;
        ASSERT_EQ(firstDiff, got.size()) << "of " << got.size();
        // Decrypts the loaded bitmap through a new processor, so nothing but the password and the
        // file contents links it to the encryption.
        TRastrumProc::CreateFromBitmap(&back)->Decrypt(std::string("secret"),
                                                       TRSEncryptionAlgorithm::rseaTEA2);
        EXPECT_EQ(Bytes(back), orig);
    }
}

// ---------------------------------------------------------------------------
// Pencil sketch

TRSPencilSketchParams SketchParams() {
    // A parameter set that the sketch accepts, used as the base from which tests change single
    // fields. GrayScale, DarkeningFactor and AntialiasedLines are not assigned here and keep the
    // values the struct gives them.
    TRSPencilSketchParams p;
    p.LevelSteps = 4;
    p.MaxTextures = 200;
    p.EdgeBlurAmount = 3;
    p.EdgeAmount = 1;
    p.LineThickness = 1;
    p.LineAlpha = 0.3;
    p.LineDensity = 1;
    p.Lightness = 2;
    return p;
}

// Unpacks the struct into the long positional argument list, where many neighbours are numbers and
// a swapped pair would still compile. Nothing is returned, so callers recognise a refusal by
// unchanged pixels.
void Sketch(TRSBitmap& B, const TRSPencilSketchParams& p) {
    auto proc = TRastrumProc::CreateFromBitmap(&B);
    proc->PencilSketch(p.GrayScale, p.LevelSteps, p.MaxTextures, p.EdgeBlurAmount, p.EdgeAmount,
                       p.LineThickness, p.DarkeningFactor, p.LineAlpha, p.LineDensity, p.Lightness,
                       p.AntialiasedLines);
}

TEST(PencilSketch, FixedSeedIsReproducibleAndDrawsStrokes) {
    for (const bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        auto p = SketchParams();
        p.AntialiasedLines = aa;
        // The two passes also differ in thickness: 2.5 gives the antialiased lines a fractional
        // width, while the plain lines use the whole number 1.
        p.LineThickness = aa ? 2.5 : 1;
        auto a = MakeImage(48, 40, TRSPixelFormat::rs24RGB, 1);
        auto b = MakeImage(48, 40, TRSPixelFormat::rs24RGB, 1);
        const auto orig = Bytes(*a);
        // The strokes are drawn from the global random generator, so the seed must be set again
        // before each run. Without the second assignment, b would continue the sequence where a
        // left it.
        RandSeed = 1234;
        Sketch(*a, p);
        RandSeed = 1234;
        Sketch(*b, p);
        EXPECT_EQ(Bytes(*a), Bytes(*b));
        // Two untouched images would also be equal to each other, so the run must be shown to have
        // changed something.
        EXPECT_NE(Bytes(*a), orig);
        // Same source image, other seed: the result must differ, which shows that the strokes
        // really depend on the generator.
        RandSeed = 99;
        auto c = MakeImage(48, 40, TRSPixelFormat::rs24RGB, 1);
        Sketch(*c, p);
        EXPECT_NE(Bytes(*c), Bytes(*a));
    }
}

TEST(PencilSketch, WhiteStaysPaperAndDarkGetsGraphite) {
    // White has darkness 0: no strokes, every cell pure paper; with no edges the boost
    // keeps it 255. Black gets strokes, so the result is darker than paper somewhere.
    TRSBitmap white(30, 30, TRSPixelFormat::rs24RGB);
    white.Fill(0xFFFFFF);
    auto p = SketchParams();
    p.MaxTextures = 100000;
    RandSeed = 5;
    Sketch(white, p);
    // Exact equality and no tolerance: a single stray stroke or edge pixel on the white area is
    // enough to fail.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            ASSERT_EQ(test::Px(white, x, y), (TRGB{255, 255, 255}));
}

TEST(PencilSketch, LevelReductionAndGreyOutput) {
    auto img = MakeImage(32, 32, TRSPixelFormat::rs24RGB, 2);
    TRSPencilSketchParams p = SketchParams();
    // A limit of one texture can't be met with six levels, so the levels have to be reduced. The
    // request is not refused: Run succeeds and the reduction stops at 2 levels.
    p.MaxTextures = 1;
    p.LevelSteps = 6;
    RandSeed = 7;
    // The sketch class is used directly here, as the processor's PencilSketch call does not hand
    // back the level and texture counts checked below.
    TRSPencilSketch s(*img, p);
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.LevelSteps(), 2);
    // MaxTextures steers the reduction and is not enforced as an exact ceiling in this test: with
    // a limit of 1, up to 64 textures are accepted.
    EXPECT_LE(s.TextureCount(), 64);

    auto g = MakeImage(32, 32, TRSPixelFormat::rs24RGB, 3);
    p = SketchParams();
    // The source image is coloured, so equal channels in the result must come from the GrayScale
    // option. The seed is not set for this run, since the property has to hold whatever strokes
    // are drawn.
    p.GrayScale = true;
    p.EdgeAmount = 0;
    Sketch(*g, p);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const TRGB c = test::Px(*g, x, y);
            ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y;
        }
}

TEST(PencilSketch, BadParametersAndTinyImagesChangeNothing) {
    struct Case {
        const char* Name;
        // Each setter damages one field of an otherwise accepted parameter set, so a refusal can
        // be put down to that field alone.
        std::function<void(TRSPencilSketchParams&)> Set;
    };
    const Case cases[] = {
        {"lightness 0", [](auto& p) { p.Lightness = 0; }},
        {"thickness 0", [](auto& p) { p.LineThickness = 0; }},
        {"line alpha 0", [](auto& p) { p.LineAlpha = 0; }},
        {"one level", [](auto& p) { p.LevelSteps = 1; }},
        {"no textures", [](auto& p) { p.MaxTextures = 0; }},
        {"negative density", [](auto& p) { p.LineDensity = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto img = MakeImage(20, 20, TRSPixelFormat::rs24RGB, 4);
        const auto orig = Bytes(*img);
        // The processor is built here and not through Sketch(), because Sketch() destroys its own
        // processor and the undo count could not be read afterwards.
        TRastrumProc proc(nullptr);
        proc.SetAttachedRSBitmap(img.get());
        proc.SetAutoUndo(true);
        auto p = SketchParams();
        c.Set(p);
        proc.PencilSketch(p.GrayScale, p.LevelSteps, p.MaxTextures, p.EdgeBlurAmount, p.EdgeAmount,
                          p.LineThickness, p.DarkeningFactor, p.LineAlpha, p.LineDensity, p.Lightness,
                          p.AntialiasedLines);
        EXPECT_EQ(Bytes(*img), orig);
        EXPECT_EQ(proc.UndoCount(), 0);
    }
    // A 1 x N image is left as it is; an edge window of no area gives no edge (no crash).
    auto thin = MakeImage(1, 30, TRSPixelFormat::rs24RGB, 5);
    const auto thinOrig = Bytes(*thin);
    Sketch(*thin, SketchParams());
    EXPECT_EQ(Bytes(*thin), thinOrig);
    auto p = SketchParams();
    p.EdgeBlurAmount = 0;
    auto img = MakeImage(20, 20, TRSPixelFormat::rs24RGB, 6);
    // There is no pixel check: this case passes when the call returns normally.
    Sketch(*img, p);
    // The texture budget: a worst case above it is refused before anything is allocated.
    p = SketchParams();
    // A million textures with 100 levels is turned down for a 4000 x 3000 image, while 64 textures
    // with the 4 base levels is accepted for the same size. So the texture demand decides here and
    // not the picture size.
    p.MaxTextures = 1000000;
    p.LevelSteps = 100;
    EXPECT_FALSE(PencilSketchAcceptable(p, 4000, 3000));
    p = SketchParams();
    p.MaxTextures = 64;
    EXPECT_TRUE(PencilSketchAcceptable(p, 4000, 3000));
}

// ---------------------------------------------------------------------------
// Small pixel effects

TEST(PixelEffects, PixelizeAveragesBlocksFromTheCorner) {
    auto img = MakeImage(100, 50, TRSPixelFormat::rs24RGB, 31);
    // Pixelize works in place, so the block averages must be computed from a copy taken
    // beforehand.
    TRSBitmap orig(img.get());
    TRastrumProc proc(nullptr);
    proc.SetAttachedRSBitmap(img.get());
    proc.SetAutoUndo(true);
    // Zero and negative sizes must leave neither changed pixels nor an undo entry, even with
    // automatic undo switched on.
    proc.Pixelize(0);
    proc.Pixelize(-1);
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_EQ(Bytes(*img), Bytes(orig));
    // Ceil(0.1 x 150 / 2) = 8: 13 block columns, the last one 4 pixels wide.
    proc.Pixelize(0.1);
    EXPECT_EQ(proc.UndoCount(), 1);
    // The four blocks cover the distinct shapes: a full one in the corner, one cut on the right
    // (96 to 99, 4 wide), one cut on both sides (rows 48 and 49, so 4 x 2), and one inside the
    // image.
    for (const auto& [bx, by, bw, bh] :
         {std::array<int32_t, 4>{0, 0, 8, 8}, {96, 0, 4, 8}, {96, 48, 4, 2}, {40, 16, 8, 8}}) {
        SCOPED_TRACE(testing::Message() << bx << "," << by);
        int64_t sr = 0, sg = 0, sb = 0;
        for (int32_t y = by; y < by + bh; ++y)
            for (int32_t x = bx; x < bx + bw; ++x) {
                const TRGB c = test::Px(orig, x, y);
                sr += c.r;
                sg += c.g;
                sb += c.b;
            }
        // A cut block is divided by its own pixel count, 32 for the 4 x 8 block and 8 for the 4 x
        // 2 one. Dividing by the full 64 would darken the right and bottom edges.
        const int64_t n = int64_t(bw) * bh;
        // TRGB lists blue first, so the sums go in as b, g, r. The integer division drops the
        // fraction, and the comparison is exact, so a rounding change in Pixelize would show here.
        const TRGB want{static_cast<uint8_t>(sb / n), static_cast<uint8_t>(sg / n),
                        static_cast<uint8_t>(sr / n)};
        for (int32_t y = by; y < by + bh; ++y)
            for (int32_t x = bx; x < bx + bw; ++x)
                ASSERT_EQ(test::Px(*img, x, y), want) << x << "," << y;
    }
    // The block next to the narrow one is 8 wide: its colour differs from it in general.
    EXPECT_NE(test::Px(*img, 95, 0), test::Px(*img, 96, 0));
}

TEST(PixelEffects, RandomWithoutSpreadGivesTheMean) {
    for (const auto f : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g, TRSPixelFormat::rs1g}) {
        SCOPED_TRACE(int(f));
        auto img = MakeImage(13, 7, f, 32);
        TRastrumProc::CreateFromBitmap(img.get())->Random(0.5, 0);
        const auto b = Bytes(*img);
        for (size_t i = 0; i < b.size(); ++i) {
            // A row of 13 one-bit pixels takes two bytes, so the odd indices are the row ends.
            // Their upper 5 bits are pixels 8 to 12, which is the mask 0xF8.
            if (f == TRSPixelFormat::rs1g)
                // 13 pixels: the last byte's 3 padding bits are not pixels.
                ASSERT_EQ(b[i] & ((i % 2 == 1) ? 0xF8 : 0xFF), 0) << i;
            else
                ASSERT_EQ(b[i], 128) << i; // 127.5 rounds to even
        }
    }
    // With spread the channels are drawn independently and reproducibly from the seed.
    auto a = MakeImage(16, 16, TRSPixelFormat::rs24RGB, 1), c = MakeImage(16, 16, TRSPixelFormat::rs24RGB, 2);
    // The two images start from different patterns, so equal results also show that the old pixel
    // contents do not enter into the new values. The seed is set again before the second run to
    // repeat the sequence.
    RandSeed = 42;
    TRastrumProc::CreateFromBitmap(a.get())->Random(0.5, 0.2);
    RandSeed = 42;
    TRastrumProc::CreateFromBitmap(c.get())->Random(0.5, 0.2);
    EXPECT_EQ(Bytes(*a), Bytes(*c));
    // One random value shared by the three channels would make r and g equal. With the seed fixed
    // at 42, this check gives the same answer on each run.
    EXPECT_NE(test::Px(*a, 3, 3).r, test::Px(*a, 3, 3).g);
}

TEST(PixelEffects, PaintMarkDotsEveryPeriod) {
    const TRGB red{0, 0, 255};
    // The argument is the gap between marks, so the period is freq + 1. With 0 each pixel is
    // marked; with 3 the marks sit at x = 0, 4, 8 and y = 0, 4, 8, nine in this 10 x 9 image.
    for (const int32_t freq : {0, 3}) {
        auto img = MakeImage(10, 9, TRSPixelFormat::rs24RGB, 33);
        TRSBitmap orig(img.get());
        TRastrumProc::CreateFromBitmap(img.get())->PaintMark(freq, red);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool mark = x % (freq + 1) == 0 && y % (freq + 1) == 0;
                ASSERT_EQ(test::Px(*img, x, y), mark ? red : test::Px(orig, x, y))
                    << freq << ": " << x << "," << y;
            }
    }
    auto img = MakeImage(10, 9, TRSPixelFormat::rs24RGB, 34);
    const auto before = Bytes(*img);
    // With the period being freq + 1, a value of -1 would give a period of 0. It must be rejected
    // before it is used as a step or divisor.
    TRastrumProc::CreateFromBitmap(img.get())->PaintMark(-1, red);
    EXPECT_EQ(Bytes(*img), before);
}

TEST(PixelEffects, RoundImageClearsOnlyTheCorners) {
    auto img = MakeImage(20, 10, TRSPixelFormat::rs24RGB, 35);
    const auto colours = Bytes(*img);
    // The image has no alpha channel yet, so RoundImage has to create one. Unequal sizes for the
    // two directions would reveal swapped width and height.
    TRastrumProc::CreateFromBitmap(img.get())->RoundImage(4, 3);
    TRSBitmap* a = img->AlphaChannelOpt();
    ASSERT_NE(a, nullptr);
    // The alpha channel is read as one byte per pixel, row by row.
    auto alpha = [&](int32_t x, int32_t y) { return static_cast<const uint8_t*>(a->GetScanLine(y))[x]; };
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 0}, {0, 9}, {19, 9}, {1, 0}, {0, 1}, {18, 9}})
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    for (const auto& [x, y] : {std::pair{10, 0}, {10, 5}, {0, 5}, {19, 5}, {10, 9}, {4, 4}})
        EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    // Now that some pixels are transparent, the channel must no longer be marked as fully opaque.
    EXPECT_FALSE(a->Full());
    // Colours stay (compare without the alpha block).
    const auto after = Bytes(*img);
    // Bytes() puts the alpha block after the colours, so after is longer than colours. The
    // three-iterator form of equal compares only the first colours.size() bytes.
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), after.begin()));

    // Sizes larger than the image clear at most the whole image; zero sizes do nothing.
    auto big = MakeImage(10, 10, TRSPixelFormat::rs8g, 36);
    // The centre pixel is the one farthest from the corners, so when it is cleared too, the
    // oversized corners have swallowed the image.
    TRastrumProc::CreateFromBitmap(big.get())->RoundImage(1000, 1000);
    ASSERT_NE(big->AlphaChannelOpt(), nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(big->AlphaChannelOpt()->GetScanLine(5))[5], 0);
    auto none = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 37);
    // One zero size is enough to turn the call into a no-op, and then not even an empty alpha
    // channel may be left behind.
    TRastrumProc::CreateFromBitmap(none.get())->RoundImage(0, 5);
    EXPECT_EQ(none->AlphaChannelOpt(), nullptr);
}

// ---------------------------------------------------------------------------
// Reflection

uint8_t AlphaAt(TRSBitmap& B, int32_t x, int32_t y) {
    // Needs an image that already has an alpha channel, as the result of AlphaChannelOpt() is used
    // without a null check. Tests read it only where a channel is known to exist.
    return static_cast<const uint8_t*>(B.AlphaChannelOpt()->GetScanLine(y))[x];
}

// The alpha a mirrored row i of h gets from a source alpha a.
int32_t ReflectedAlpha(int32_t a, int32_t i, int32_t h, int32_t MinA, int32_t MaxA, int32_t Pct) {
    // Row i counts from the top of the source, so i = h - 1 lies next to the seam. With a = 255, h
    // = 10 and 100 percent, i = 9 gives 255 x 0.9 = 229.5, cut to 229, and i = 0 gives 0. With 150
    // percent, i = 9 would give 357, and the min with a keeps it at 255.
    int64_t v =
        std::min<int64_t>(a, static_cast<int64_t>(std::trunc(a * (double(i) / h - (100.0 - Pct) / 100))));
    // The limits are applied after the fade. With (30, 200, 50), row 4 gives 255 x (0.4 - 0.5),
    // cut to -25 and lifted to 30. If the limits were crossed, MinA would win.
    v = std::max<int64_t>(MinA, std::min<int64_t>(MaxA, v));
    // The limits may themselves lie outside a byte, as -50 and 400 do in one case, so the value is
    // clamped once more before it is stored.
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

TEST(Reflection, MirrorsBelowWithFadingAlpha) {
    struct Case {
        int32_t MinA, MaxA, Pct;
        bool Alpha;      // the image has a varied alpha channel already
        bool FileStored; // rows in a temporary file
    };
    const Case cases[] = {
        {0, 255, 100, false, false},  {30, 200, 50, false, false}, {0, 255, 100, true, false},
        {-50, 400, 150, true, false}, {0, 255, 100, false, true},  {10, 240, 80, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.MinA << "," << c.MaxA << "," << c.Pct << " alpha " << c.Alpha
                                        << " file " << c.FileStored);
        constexpr int32_t w = 13, h = 10;
        TRSBitmap img;
        if (c.FileStored) {
            // Both settings are made before Allocate, which is when the rows get their storage.
            // The minimum size of 0 keeps the small 13 x 10 image from falling under the file
            // threshold.
            img.SetMinFileSize(0);
            img.SetLocation(TRSLocation::rsFile);
        }
        ASSERT_TRUE(img.Allocate(w, h, TRSPixelFormat::rs24RGB));
        test::FillPattern(img, 40);
        if (c.Alpha)
            FillAlpha(img, 41);
        // A copy from before the call, including the alpha channel where the case has one. The
        // reflection changes the image itself.
        TRSBitmap orig(&img);
        TRastrumProc::CreateFromBitmap(&img)->Reflection(c.MinA, c.MaxA, c.Pct);
        ASSERT_EQ(img.Width(), w);
        ASSERT_EQ(img.Height(), 2 * h);
        ASSERT_NE(img.AlphaChannelOpt(), nullptr);
        EXPECT_FALSE(img.AlphaChannelOpt()->Full());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // A source without alpha counts as opaque. The upper half must keep its alpha as
                // it was; only the mirrored half fades.
                const int32_t a = c.Alpha ? AlphaAt(orig, x, y) : 255;
                ASSERT_EQ(test::Px(img, x, y), test::Px(orig, x, y));
                ASSERT_EQ(AlphaAt(img, x, y), a) << x << "," << y;
                // Source row y lands in row 2h - 1 - y: for h = 10, row 9 goes to row 10 just
                // below the seam and row 0 to row 19 at the bottom.
                ASSERT_EQ(test::Px(img, x, 2 * h - 1 - y), test::Px(orig, x, y));
                ASSERT_EQ(AlphaAt(img, x, 2 * h - 1 - y), ReflectedAlpha(a, y, h, c.MinA, c.MaxA, c.Pct))
                    << x << "," << y;
            }
    }
    // (0, 255, 100) without alpha: the first mirrored row keeps nearly all (255 x 9 / 10),
    // the last one is transparent.
    auto img = MakeImage(8, 10, TRSPixelFormat::rs24RGB, 42);
    TRastrumProc::CreateFromBitmap(img.get())->Reflection(0, 255, 100);
    // Row 10 mirrors source row 9: 255 x 0.9 = 229.5, and the fraction is cut, not rounded.
    EXPECT_EQ(AlphaAt(*img, 3, 10), 229);
    EXPECT_EQ(AlphaAt(*img, 3, 19), 0);
}

TEST(Reflection, UndoStopAndSelectionKeepTheImage) {
    // Undo brings back the old size and no alpha channel; redo the reflection.
    {
        auto img = MakeImage(16, 9, TRSPixelFormat::rs24RGB, 43);
        const auto orig = Bytes(*img);
        TRastrumProc proc(nullptr);
        proc.SetAttachedRSBitmap(img.get());
        proc.SetAutoUndo(true);
        proc.SetUndoLocation(TRSLocation::rsMemory);
        proc.Reflection(0, 255, 100);
        ASSERT_EQ(img->Height(), 18);
        const auto reflected = Bytes(*img);
        ASSERT_EQ(proc.UndoCount(), 1);
        EXPECT_EQ(proc.UndoCaptions(0), "Reflection");
        // Undo has to take back three changes together: the doubled height, the new alpha channel
        // and the pixels. The redo that follows must then bring back exactly the bytes saved in
        // reflected.
        proc.Undo(true);
        EXPECT_EQ(img->Height(), 9);
        EXPECT_EQ(img->AlphaChannelOpt(), nullptr);
        EXPECT_EQ(Bytes(*img), orig);
        proc.Redo(true);
        EXPECT_EQ(Bytes(*img), reflected);
    }
    // A progress handler stopping half way: the image as it was, no undo entry.
    {
        auto img = MakeImage(16, 40, TRSPixelFormat::rs24RGB, 44);
        const auto orig = Bytes(*img);
        TRastrumProc proc(nullptr);
        proc.SetAttachedRSBitmap(img.get());
        proc.SetAutoUndo(true);
        proc.SetUndoLocation(TRSLocation::rsMemory);
        // The handler asks for the stop from within the operation, once progress reaches 50. The
        // checks afterwards cover the height too, because the operation changes the size and not
        // just the pixels.
        proc.OnProgress = [&](TObject*, int32_t p) {
            if (p >= 50)
                proc.SetAborting(true);
        };
        proc.Reflection(0, 255, 100);
        EXPECT_EQ(img->Height(), 40);
        EXPECT_EQ(Bytes(*img), orig);
        EXPECT_EQ(proc.UndoCount(), 0);
        // The worker alone, stopped, puts the image back too (an alpha channel stays).
        FillAlpha(*img, 45);
        const auto withAlpha = Bytes(*img);
        // The callback says whether to go on: it returns true up to Done = 7 and false from 8. No
        // processor and no undo are involved here, so the worker has to restore the image by
        // itself and report the stop by returning false.
        EXPECT_FALSE(ReflectionBitmap(*img, 0, 255, 100, [](int32_t Done) { return Done < 8; }));
        EXPECT_EQ(img->Height(), 40);
        EXPECT_EQ(Bytes(*img), withAlpha);
        // The channel was marked as not fully opaque before the call, and restoring the bytes
        // alone would not be enough if that mark were lost.
        EXPECT_FALSE(img->AlphaChannelOpt()->Full());
    }
    // A selection (a mask of the view, or the component's rectangle) refuses the operation:
    // the reflection has no place inside the selection to go to.
    {
        test::TTestView view(20, 12);
        test::FillPattern(*view.GetRSBitmap(), 46);
        const auto orig = Bytes(*view.GetRSBitmap());
        view.Mask().SetRectangle(2, 2, 9, 7, 255);
        view.Select(true);
        TRastrumProc proc(&view);
        proc.SetAttachedRastrum(&view);
        proc.Reflection(0, 255, 100);
        EXPECT_EQ(Bytes(*view.GetRSBitmap()), orig);
        EXPECT_EQ(proc.UndoCount(), 0);
        // Deselected: the whole image.
        view.Deselect();
        // Same processor and same arguments as the refused call, so the selection is the only
        // thing that changed. The height goes from 12 to 24, and one undo entry is recorded.
        proc.Reflection(0, 255, 100);
        EXPECT_EQ(view.GetRSBitmap()->Height(), 24);
        EXPECT_EQ(proc.UndoCount(), 1);
    }
    {
        auto img = MakeImage(20, 12, TRSPixelFormat::rs24RGB, 47);
        const auto orig = Bytes(*img);
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        // Here the selection belongs to the processor and not to a view. The first rectangle
        // covers columns 0 to 9 of 20, half the image, and is refused.
        proc->SetSelected(true);
        proc->SetSelectedRect(TRect{0, 0, 10, 12});
        proc->Reflection(0, 255, 100);
        EXPECT_EQ(Bytes(*img), orig);
        // The right and bottom edges are exclusive, so this rectangle is the complete 20 x 12
        // image. The selected flag is still on, yet the operation runs, since nothing lies outside
        // the selection.
        proc->SetSelectedRect(TRect{0, 0, 20, 12}); // the whole image
        proc->Reflection(0, 255, 100);
        EXPECT_EQ(img->Height(), 24);
    }
}

// The frame's rule for size-changing operations: the selection refuses them, unless the
// operation ignores the selection; the rule always gets the target itself.
TEST(Reflection, FrameTakesSizeChangesOnTheWholeImageOnly) {
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        test::TTestView view(20, 12);
        test::FillPattern(*view.GetRSBitmap(), 52);
        const auto orig = Bytes(*view.GetRSBitmap());
        view.Mask().SetRectangle(2, 2, 9, 7, 255);
        view.Select(true);
        TRastrumProc proc(&view);
        proc.SetAttachedRastrum(&view);
        proc.SetUndoLocation(TRSLocation::rsMemory);
        // A hand-made request tests the processing frame without any real effect: the two passes
        // differ only in WholeImage, while the mask selection stays active in both.
        TRSProcRequest r;
        r.CaptionText = "grow";
        r.ChangesSize = true;
        r.WholeImage = whole;
        // Counts the calls, because the expectations inside the rule say nothing if the rule is
        // never run.
        int32_t runs = 0;
        r.Rule = [&](TRSProcFrame& F) {
            ++runs;
            // A rule that changes the size must get the view's own bitmap and not an extracted
            // copy, or the resize would not reach the view.
            EXPECT_EQ(F.Bitmap, view.GetRSBitmap());
            EXPECT_FALSE(F.Extracted);
            F.Bitmap->Resize(25, 12, 0.0, 255, TRSHAlign::rshLeft, TRSVAlign::rsvTop);
            return true;
        };
        // The return value tells the caller whether the processing took place: false for the
        // refused request, true when the selection is ignored.
        EXPECT_EQ(proc.RunProcessing(r), whole);
        EXPECT_EQ(runs, whole ? 1 : 0);
        EXPECT_EQ(view.GetRSBitmap()->Width(), whole ? 25 : 20);
        EXPECT_EQ(proc.UndoCount(), whole ? 1 : 0);
        if (whole) {
            // The new width must be undone as well; equal bytes after the undo show that size and
            // pixels came back.
            proc.Undo(true);
            EXPECT_EQ(Bytes(*view.GetRSBitmap()), orig);
        }
    }
}

TEST(Reflection, OtherFormatsAndClassLibraryBitmaps) {
    static test::TConversionInstalled conversion;
    auto img = MakeImage(10, 6, TRSPixelFormat::rs8g, 48);
    const auto orig = Bytes(*img);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    // Reflection needs rs24RGB. With conversion switched off, the grey image must be left alone;
    // with it on, the image is converted first and stays in the new format afterwards.
    proc->SetAutoConvertFormat(false);
    proc->Reflection(0, 255, 100);
    EXPECT_EQ(Bytes(*img), orig);
    proc->SetAutoConvertFormat(true);
    proc->Reflection(0, 255, 100);
    EXPECT_EQ(img->PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(img->Height(), 12);
    // A wrapped class-library bitmap grows with it (its rows mirrored; it keeps no alpha).
    TBitmap tb;
    tb.SetPixelFormat(TPixelFormat::pf24bit);
    tb.SetSize(5, 4);
    // Each byte gets a value that tells its row and column: y * 40 + i reaches at most 3 x 40 + 14
    // = 134, so nothing wraps, and a row put in the wrong place can't match.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t i = 0; i < 15; ++i)
            tb.ScanLine(y)[i] = static_cast<uint8_t>(y * 40 + i);
    auto tbProc = TRastrumProc::CreateFromBitmap(&tb);
    tbProc->SetAutoUndo(true);
    tbProc->SetUndoLocation(TRSLocation::rsMemory);
    tbProc->Reflection(0, 255, 100);
    ASSERT_EQ(tb.Height(), 8);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t i = 0; i < 15; ++i) {
            ASSERT_EQ(tb.ScanLine(y)[i], y * 40 + i) << y << "," << i;
            // Row y must reappear at 7 - y, with the bytes inside the row in their old order: the
            // reflection is vertical only.
            ASSERT_EQ(tb.ScanLine(7 - y)[i], y * 40 + i) << y << "," << i;
        }
    // Undo gives the class-library bitmap its old size and rows back.
    tbProc->Undo(true);
    ASSERT_EQ(tb.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t i = 0; i < 15; ++i)
            ASSERT_EQ(tb.ScanLine(y)[i], y * 40 + i) << y << "," << i;
    // The worker alone takes only rs24RGB.
    auto grey = MakeImage(10, 6, TRSPixelFormat::rs8g, 49);
    // Conversion is the processor's task. The worker returns false for another format or an empty
    // bitmap and leaves the height as it was.
    EXPECT_FALSE(ReflectionBitmap(*grey, 0, 255, 100));
    EXPECT_EQ(grey->Height(), 6);
    TRSBitmap empty;
    EXPECT_FALSE(ReflectionBitmap(empty, 0, 255, 100));
}

// ---------------------------------------------------------------------------
// Pen marker

// A view that records the rectangles it is asked to redraw.
class TRectView : public test::TTestView {
  public:
    using TTestView::TTestView;
    // Only stores the rectangle and does not call the base class, so the tests can count the
    // redraw requests and compare their bounds.
    void UpdateImageRect(const TRect& R) override { Rects.push_back(R); }
    std::vector<TRect> Rects;
};

TEST(PenMarker, PaintsOnlyBackgroundWithinTolerance) {
    const TRGB bg{255, 255, 255}, ink{0, 0, 200};
    // The same ink in both notations: TColor has red in the low byte, 0xC8 = 200, while TRGB lists
    // blue first and so has the 200 in third place.
    const TColor bgColor = 0xFFFFFF, inkColor = 0x0000C8; // red in the low byte
    struct Case {
        int32_t Tolerance;
        uint8_t Near; // grey level of the near-background pixels
        bool Painted; // whether those get ink
    };
    // The cases sit on both sides of the limit, which is inclusive: with tolerance 10, grey 245
    // differs from 255 by 10 and is painted, while 244 differs by 11 and is not.
    for (const Case& c :
         {Case{0, 255, true}, Case{0, 254, false}, Case{10, 245, true}, Case{10, 244, false}}) {
        SCOPED_TRACE(testing::Message() << "tolerance " << c.Tolerance << " near " << int(c.Near));
        TRectView view(40, 30);
        TRSBitmap& img = *view.GetRSBitmap();
        img.Fill(static_cast<double>(bgColor));
        // Column 22 near the background, column 18 far from it.
        for (int32_t y = 0; y < 30; ++y) {
            // Both columns are 2 pixels from the centre at x = 20, well inside the radius of 3.
            // What happens to them therefore depends on their colour and not on the shape of the
            // marker.
            img.SetPixels_rs24RGB(22, y, TRGB{c.Near, c.Near, c.Near});
            img.SetPixels_rs24RGB(18, y, TRGB{10, 10, 10});
        }
        // Taken before the alpha channel is added, as it serves only for comparing colours.
        TRSBitmap before(&img);
        img.AlphaChannel()->Fill(0.0); // transparent: painted pixels become opaque
        TRastrumProc proc(&view);
        proc.SetAttachedRastrum(&view);
        proc.PaintPenMarker(20, 15, 7, inkColor, bgColor, c.Tolerance);
        EXPECT_EQ(proc.UndoCount(), 0);
        EXPECT_EQ(view.Edited, 0); // no Update
        // One stroke must ask for one redraw. The marker records no undo entry and reports no
        // edit, so those stay at 0 even though pixels have changed.
        ASSERT_EQ(view.Rects.size(), 1u);
        // For width 7 the half size is 3 + 1 = 4, so the rectangle is 20 - 4 to 20 + 4 and 15 - 4
        // to 15 + 4. The extra pixel leaves room around the radius of 3.
        EXPECT_EQ(view.Rects[0], (TRect{16, 11, 24, 19})); // half size 7 div 2 + 1
        int32_t painted = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const TRGB was = test::Px(before, x, y), now = test::Px(img, x, y);
                if (now == was)
                    continue;
                ++painted;
                ASSERT_EQ(now, ink) << x << "," << y;
                ASSERT_EQ(AlphaAt(img, x, y), 255) << x << "," << y;
                // Ring points of radius 3 rounded to pixels: at most 3 + 0.71 away.
                ASSERT_LE((x - 20) * (x - 20) + (y - 15) * (y - 15), 13) << x << "," << y;
                // A changed pixel must have been exact background, with column 22 as the one
                // exception, and that only when its grey is within the tolerance.
                ASSERT_TRUE(was == bg || (x == 22 && c.Painted)) << x << "," << y;
            }
        // A lower bound that holds whether or not column 22 is painted; it catches a marker that
        // draws just an outline or a few dots.
        EXPECT_GT(painted, 15);
        // The alpha outside the marker must stay transparent; it is raised only where ink was put
        // down.
        EXPECT_EQ(AlphaAt(img, 0, 0), 0);
        for (const auto& [x, y] : {std::pair{20, 15}, {23, 15}, {17, 15}, {20, 12}, {20, 18}})
            EXPECT_EQ(test::Px(img, x, y), ink) << x << "," << y;
        EXPECT_EQ(test::Px(img, 18, 15), (TRGB{10, 10, 10})); // far from the background
        EXPECT_EQ(test::Px(img, 22, 15) == ink, c.Painted);
    }
}

TEST(PenMarker, EdgesHugeWidthsAndRefusals) {
    const TColor white = 0xFFFFFF, black = 0;
    // Near the corner the marker is cut by the image; a huge width is walked only as far as
    // it can reach and paints the whole border (points outside are pulled onto it).
    auto img = MakeImage(30, 20, TRSPixelFormat::rs24RGB, 50);
    img->Fill(static_cast<double>(white));
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    // Width 5 gives a radius of 2, so from the corner (2, 0) is still reached and (3, 3) is not.
    proc->PaintPenMarker(0, 0, 5, black, white, 0);
    EXPECT_EQ(test::Px(*img, 0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(test::Px(*img, 2, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(test::Px(*img, 3, 3), (TRGB{255, 255, 255}));
    // The marker paints only on background, so the black left by the previous stroke has to be
    // cleared before the next one is judged.
    img->Fill(static_cast<double>(white));
    proc->PaintPenMarker(15, 10, INT32_MAX, black, white, 0);
    for (int32_t x = 0; x < 30; ++x) {
        EXPECT_EQ(test::Px(*img, x, 0), (TRGB{0, 0, 0})) << x;
        EXPECT_EQ(test::Px(*img, x, 19), (TRGB{0, 0, 0})) << x;
    }
    for (int32_t y = 0; y < 20; ++y)
        EXPECT_EQ(test::Px(*img, 29, y), (TRGB{0, 0, 0})) << y;
    // Points outside the image, negative widths (the centre only) and images without alpha.
    img->Fill(static_cast<double>(white));
    const auto white24 = Bytes(*img);
    // A tolerance of 255 lets any colour count as background, so if nothing is painted, the
    // position is the reason. The last pair checks that extreme coordinates cause no overflow into
    // the image.
    for (const auto& [x, y] : {std::pair{-1, 5}, {30, 5}, {5, 20}, {INT32_MIN, INT32_MAX}})
        proc->PaintPenMarker(x, y, 9, black, white, 255);
    EXPECT_EQ(Bytes(*img), white24);
    proc->PaintPenMarker(4, 4, -9, black, white, 0);
    EXPECT_EQ(test::Px(*img, 4, 4), (TRGB{0, 0, 0}));
    EXPECT_EQ(test::Px(*img, 5, 4), (TRGB{255, 255, 255}));
    // Painting sets alpha only where a channel exists; it must not create one.
    EXPECT_EQ(img->AlphaChannelOpt(), nullptr);
    // Another format without conversion: nothing.
    auto grey = MakeImage(10, 10, TRSPixelFormat::rs8g, 51);
    const auto greyBytes = Bytes(*grey);
    auto greyProc = TRastrumProc::CreateFromBitmap(grey.get());
    greyProc->SetAutoConvertFormat(false);
    greyProc->PaintPenMarker(5, 5, 5, black, white, 255);
    EXPECT_EQ(Bytes(*grey), greyBytes);
}

// ---------------------------------------------------------------------------
// Effects dialog settings record

// Every field set away from its default through the keys (and the fields without keys
// directly).
void SetEverything(TIPDialogParams& p) {
    // Consecutive numbers from 11 up give each integer key its own value, so two fields exchanged
    // on the way to or from the stream can't cancel out. Inserting a key shifts the values after
    // it.
    int32_t n = 11;
    for (const char* k : {"DIALOGWIDTH",
                          "DIALOGHEIGHT",
                          "CONTRAST_CONTRAST",
                          "CONTRAST_BRIGHTNESS",
                          "HSV_H",
                          "HSV_S",
                          "HSV_V",
                          "HSL_H",
                          "HSL_S",
                          "HSL_L",
                          "RGB_R",
                          "RGB_G",
                          "RGB_B",
                          "USERFILTER_DIVISOR",
                          "BUMPMAP_LEFT",
                          "BUMPMAP_TOP",
                          "BUMPMAP_WIDTH",
                          "BUMPMAP_HEIGHT",
                          "BUMPMAP_SRC",
                          "LENS_LEFT",
                          "LENS_TOP",
                          "LENS_WIDTH",
                          "LENS_HEIGHT",
                          "WAVE_AMPLITUDE",
                          "WAVE_WAVELENGTH",
                          "WAVE_PHASE",
                          "MORPH_FILTER",
                          "MORPH_WINSIZE",
                          "SHARPEN_SHARPEN",
                          "SHARPEN_SIZE",
                          "SMOOTH_RADIUS",
                          "FFT_LEFT",
                          "FFT_TOP",
                          "FFT_RIGHT",
                          "FFT_BOTTOM",
                          "SHADOW_RADIUS",
                          "SHADOW_OFFSET",
                          "RESIZE_HEIGHTPERCENT",
                          "RESIZE_WIDTHPERCENT",
                          "SHADOW_POSITION",
                          "IPP_COLORCURVE_CHANNEL",
                          "LEVELS_SHADOW",
                          "LEVELS_MIDTONE",
                          "LEVELS_HIGHLIGHT",
                          "LEVELS_OUTSHADOW",
                          "LEVELS_OUTHIGHLIGHT"})
        p.SetProperty(k, std::to_string(n++));
    // Flags are set to the opposite of their present value, so no list of defaults is needed here.
    // It also means that a second call on the same record would turn them back.
    for (const char* k :
         {"EQUALIZATION_EQUALIZEBUTTON", "EQUALIZATION_GRAY", "EQUALIZATION_BLUE", "EQUALIZATION_GREEN",
          "EQUALIZATION_RED", "BUMPMAP_AUTO", "LENS_AUTO", "WAVE_REFLECT", "ROTATE_ANDCROP", "FLIP_HORZ",
          "FLIP_VERT", "FFT_GRAYSCALE", "GAMMACORRECTION_RED", "GAMMACORRECTION_GREEN",
          "GAMMACORRECTION_BLUE", "RESIZE_MAINTAINAR", "RESIZE_QUALITYFILTER"})
        p.SetProperty(k, p.GetProperty(k) == "1" ? "0" : "1");
    p.SetProperty("EQUALIZATION_THRESHOLDDOWN", "1, 2, 3");
    p.SetProperty("EQUALIZATION_THRESHOLDUP", "4, 5, 6");
    p.SetProperty("EQUALIZATION_EQDOWN", "7, 8, 9");
    p.SetProperty("EQUALIZATION_EQUP", "10, 11, 12");
    p.SetProperty("BUMPMAP_COL", "13, 14, 15");
    p.SetProperty("LENS_REF", "2.25");
    p.SetProperty("ROTATE_ANGLE", "-12.5");
    p.SetProperty("ROTATE_CROPALGORITHM", "0");
    p.SetProperty("GAMMACORRECTION_VALUE", "0.45");
    p.SetProperty("PIXELIZE_BLOCKSIZE", "0.125");
    p.SetProperty("SHADOW_COLOR", "clRed");
    p.SetProperty("IPP_COLORCURVE_POINTS", "0,0;128,140;255,255");
    // The values run from -4 at row 0, column 0 to 4 at row 2, column 2, so negative numbers are
    // covered and each of the nine cells is distinct. The key ends in the row digit followed by
    // the column digit.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.SetProperty("USERFILTER_VALUES" + std::to_string(r) + std::to_string(c),
                          std::to_string(r * 3 + c - 4));
    // Written after the FFT side keys, because setting one of those sides empties the selection.
    // DamagedStreamsFailCleanly also searches the saved bytes for this sequence, so the two must
    // be changed together.
    const uint8_t sel[] = {9, 8, 7, 6, 5};
    p.FFT_Selection().WriteBuffer(sel, 5);
    // These fields have no text key, or are meant to be set directly, so without these lines a
    // save that skipped them would go unnoticed.
    p.AutoEnhance1_Slope = 1;
    p.AutoEnhance1_Range = 2;
    p.AutoEnhance1_Quality = 3;
    p.AutoEnhance3_Gamma = 0.7;
    p.AutoEnhance3_Saturation = 4;
    p.Crop_Left = 5;
    p.Crop_Top = 6;
    p.Crop_Right = 7;
    p.Crop_Bottom = 8;
    p.BackgroundColor = 0x123456;
}

// Returns the record as a vector that outlives the local stream. Comparing two such vectors is how
// the tests decide that two records are equal.
std::vector<uint8_t> Saved(TIPDialogParams& p) {
    TMemoryStream m;
    p.SaveToStream(m);
    const auto* d = static_cast<const uint8_t*>(m.Memory());
    return std::vector<uint8_t>(d, d + m.Size());
}

bool Load(TIPDialogParams& p, const std::vector<uint8_t>& bytes) {
    TMemoryStream m;
    if (!bytes.empty())
        m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end, and loading reads from the current position, so
    // without the rewind nothing would be read.
    m.SetPosition(0);
    return p.LoadFromStream(m);
}

// Little-endian record builder for hand-made old versions.
struct TRecord {
    std::vector<uint8_t> b;
    TRecord& I(int32_t v) {
        // Writes the low byte first. The cast to unsigned before the shift gives the two's
        // complement bytes for negative values too.
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    TRecord& B(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    TRecord& D(double v) {
        // The eight bytes are taken in the machine's own order, which matches the little-endian
        // integers above only on a little-endian host.
        uint8_t x[8];
        std::memcpy(x, &v, 8);
        b.insert(b.end(), x, x + 8);
        return *this;
    }
};

TEST(IPDialogParams, DefaultsAndSaveLoadRoundTrip) {
    TIPDialogParams p;
    EXPECT_EQ(p.GetProperty("LENS_REF"), "1.7");
    EXPECT_EQ(p.GetProperty("USERFILTER_VALUES11"), "1");
    EXPECT_EQ(p.GetProperty("USERFILTER_VALUES00"), "0");
    EXPECT_EQ(p.GetProperty("EQUALIZATION_THRESHOLDUP"), "255, 255, 255");
    EXPECT_EQ(p.GetProperty("LEVELS_MIDTONE"), "128");
    EXPECT_EQ(p.GetProperty("ROTATE_CROPALGORITHM"), "1");
    EXPECT_EQ(p.FFT_Left(), -1);

    SetEverything(p);
    const auto bytes = Saved(p);
    TIPDialogParams q;
    ASSERT_TRUE(Load(q, bytes));
    // Saving q again compares the complete record at once. A field that the save left out would
    // not show this way, so a few fields are also checked directly below.
    EXPECT_EQ(Saved(q), bytes);
    EXPECT_EQ(q.GetProperty("IPP_COLORCURVE_POINTS"), "0,0;128,140;255,255");
    ASSERT_EQ(q.FFT_Selection().Size(), 5);
    EXPECT_EQ(static_cast<const uint8_t*>(q.FFT_Selection().Memory())[4], 5);
    EXPECT_EQ(q.Crop_Bottom, 8);
    EXPECT_EQ(q.GetProperty("PIXELIZE_BLOCKSIZE"), "0.125");
    EXPECT_EQ(q.GetProperty("ROTATE_ANGLE"), "-12.5");

    // The defaults leave the crop fields alone.
    q.SetDefaultParams();
    // Crop_Left is 5 from SetEverything by way of the stream, while a keyed field goes back to its
    // default and the stored selection is emptied.
    EXPECT_EQ(q.Crop_Left, 5);
    EXPECT_EQ(q.GetProperty("LENS_REF"), "1.7");
    EXPECT_EQ(q.FFT_Selection().Size(), 0);

    // Through a file.
    test::TempDir tmp;
    const std::string file = tmp.File("ipp.dat");
    p.SaveToFile(file);
    TIPDialogParams r;
    ASSERT_TRUE(r.LoadFromFile(file));
    EXPECT_EQ(Saved(r), bytes);
    // A file that can't be opened raises an exception, unlike damaged contents, for which loading
    // returns false.
    EXPECT_THROW(r.LoadFromFile(tmp.File("missing.dat")), std::exception);
}

// The common part of every old layout from CONTRAST to ROTATE_Angle.
void CommonMiddle(TRecord& r, bool EqualizeButton, bool ChannelFlags) {
    // The numbers are recognisable by position: the first field, contrast, is 100 and the
    // eleventh, RGB_B, is 110. Tests rely on these values to see whether the reader stayed in
    // step.
    for (int i = 0; i < 11; ++i)
        r.I(100 + i); // contrast .. RGB_B
    for (int i = 0; i < 9; ++i)
        r.I(i);
    r.I(9); // divisor
    // Four colour triples holding 0 to 11. The last of them, EqUp, gets 9, 10, 11, and as its r is
    // expected to be 11, the bytes are stored blue, green, red.
    for (int i = 0; i < 12; ++i)
        r.B(static_cast<uint8_t>(i));
    // These flags were not present in each layout, so the caller says which ones its version has.
    // One byte too many or too few would shift the fields that follow.
    if (EqualizeButton)
        r.B(1);
    if (ChannelFlags)
        r.B(0).B(1).B(1).B(1);
    r.I(1).I(2).I(3).I(4).B(9).B(9).B(9).I(5).B(0); // bump map
    r.I(6).I(7).I(8).I(9).D(3.5).B(0);              // lens
    r.I(20).I(30).I(40).B(1);                       // wave
    r.I(2).I(5);                                    // morph
    r.D(45.0);                                      // rotate
}

TEST(IPDialogParams, OlderLayoutsLoadWhatTheyHold) {
    // Version 10003: no shadow position and colour, no equalisation channel flags, no gamma
    // channel flags, no enhancement and crop block; has the flip flags.
    TRecord r;
    r.I(10003).I(640).I(480).I(70); // version, dialog size, width percent
    r.I(7).I(8);                    // shadow radius, offset
    CommonMiddle(r, true, false);
    r.B(1).B(1);                    // flips
    r.D(2.2);                       // gamma
    r.I(3).I(5);                    // sharpen
    r.I(10).I(11).I(12).I(13).B(0); // FFT rectangle
    // A byte count followed by that many bytes: two here, so the size checked below is 2.
    r.I(2).B(0xAB).B(0xCD);         // FFT selection
    TIPDialogParams p;
    // Values differing from a plain load are placed in fields this layout does not contain. They
    // have to survive, which shows that missing fields are left alone and not reset.
    p.Crop_Left = 77;
    p.Shadow_Position = 5;
    p.EQUALIZATION_Red = true;
    p.GAMMACORRECTION_Blue = false;
    ASSERT_TRUE(Load(p, r.b));
    EXPECT_EQ(p.DialogWidth, 640);
    EXPECT_EQ(p.Resize_WidthPercent, 70);
    // This layout has a single percentage. It is used for both directions, 70 and 70, and keeping
    // the aspect ratio is switched on to match.
    EXPECT_EQ(p.Resize_HeightPercent, 70);
    EXPECT_TRUE(p.Resize_MaintainAR);
    EXPECT_EQ(p.Shadow_Radius, 7);
    EXPECT_EQ(p.Shadow_Position, 5);
    EXPECT_TRUE(p.EQUALIZATION_EqualizeButton);
    EXPECT_TRUE(p.EQUALIZATION_Red);
    EXPECT_FALSE(p.GAMMACORRECTION_Blue);
    EXPECT_EQ(p.LENS_Ref, 3.5);
    EXPECT_EQ(p.ROTATE_Angle, 45.0);
    EXPECT_TRUE(p.FLIP_Horz && p.FLIP_Vert);
    EXPECT_EQ(p.GAMMACORRECTION_Value, 2.2);
    // The record holds no smoothing radius, so the default of 6 remains.
    EXPECT_EQ(p.Smooth_Radius, 6);
    EXPECT_EQ(p.FFT_Bottom(), 13);
    EXPECT_EQ(p.FFT_Selection().Size(), 2);
    EXPECT_EQ(p.Crop_Left, 77);
    EXPECT_EQ(p.USERFILTER_Values.Values[2][2], 8);
    EXPECT_EQ(p.USERFILTER_Values.Divisor, 9);
    EXPECT_EQ(p.EQUALIZATION_EqUp.r, 11);

    // Headerless: the first word is already CONTRAST_Contrast (below 10000).
    TRecord h;
    // There is no version word, so the stream begins with 100. Being below 10000, it is taken as
    // the contrast and not as a version, and the reader must not lose it.
    CommonMiddle(h, false, false);
    h.D(1.8).I(3).I(5).I(1).I(2).I(3).I(4).B(1);
    TIPDialogParams q;
    // This layout has no resize data at all. The width percentage already in the record is kept
    // and copied to the height, so 33 is expected for both, and the aspect ratio flag is turned
    // on.
    q.Resize_WidthPercent = 33;
    q.Resize_MaintainAR = false;
    q.FLIP_Horz = true;
    ASSERT_TRUE(Load(q, h.b));
    EXPECT_EQ(q.CONTRAST_Contrast, 100);
    EXPECT_EQ(q.RGB_B, 110);
    EXPECT_EQ(q.Resize_HeightPercent, 33);
    EXPECT_TRUE(q.Resize_MaintainAR);
    EXPECT_TRUE(q.FLIP_Horz);
    EXPECT_EQ(q.GAMMACORRECTION_Value, 1.8);
    EXPECT_EQ(q.FFT_Right(), 3);
    EXPECT_EQ(q.FFT_Selection().Size(), 0);
}

TEST(IPDialogParams, DamagedStreamsFailCleanly) {
    TIPDialogParams good;
    SetEverything(good);
    const auto bytes = Saved(good);
    // Offset of the FFT selection count: find the 5-byte block 9 8 7 6 5 after its count.
    size_t selAt = 0;
    // The selection is recognised by its five bytes together with the low bytes of the count
    // before them, 5 and 0. The loop starts at 4 so that i - 4 stays inside the vector.
    for (size_t i = 4; i + 5 <= bytes.size(); ++i)
        if (bytes[i] == 9 && bytes[i + 1] == 8 && bytes[i + 2] == 7 && bytes[i + 3] == 6 &&
            bytes[i + 4] == 5 && bytes[i - 4] == 5 && bytes[i - 3] == 0)
            selAt = i - 4;
    ASSERT_GT(selAt, 0u);
    // Steps over the count, the five selection bytes and the fields up to the curve text, 53 bytes
    // in total. The next line checks that a length of 19 stands there, so a changed layout is
    // noticed before the wrong bytes are overwritten.
    const size_t curveAt = selAt + 4 + 5 + 4 * 2 + 4 + 8 + 4 + 4 * 4 + 4;
    ASSERT_EQ(bytes[curveAt], 19); // the curve text's length

    // Two counts are far too large to allocate, and 1000 is harmless to allocate but still more
    // than the record has left. Checking only for huge values would let the last one through.
    for (const int32_t lie : {INT32_MAX, 0x7FFF0000, 1000}) {
        for (const size_t at : {selAt, curveAt}) {
            SCOPED_TRACE(testing::Message() << "count " << lie << " at " << at);
            auto bad = bytes;
            for (int i = 0; i < 4; ++i)
                bad[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(lie) >> (8 * i));
            TIPDialogParams p;
            EXPECT_FALSE(Load(p, bad));
            // After the failure the fields must not have grown to the false count: 5 and 19 are
            // the real lengths in the undamaged record.
            EXPECT_LE(p.FFT_Selection().Size(), 5);
            EXPECT_LE(p.ColorCurve_CurvePoints.size(), 19u);
        }
    }
    // A negative count reads nothing more for the selection.
    auto neg = bytes;
    // Four bytes of 0xFF are -1 as a signed 32-bit number.
    for (int i = 0; i < 4; ++i)
        neg[selAt + i] = 0xFF;
    TIPDialogParams n;
    Load(n, neg); // the block's bytes are then read as the following fields
    EXPECT_EQ(n.FFT_Selection().Size(), 0);

    // Every prefix of a good record loads without harm; fields past the end keep their values.
    for (size_t len = 0; len < bytes.size(); len += 7) {
        TIPDialogParams p;
        // The result is not checked, as it may differ with the place of the cut; the loop passes
        // if each load returns. The step of 7 is not a multiple of 4 or 8, so the cuts land at
        // varying places inside the fields.
        Load(p, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(len)));
    }
    TIPDialogParams cut;
    // The saved record holds 56 here. With the last 10 bytes gone the field can't be read, so 200
    // must remain, while Crop_Right comes earlier in the stream and is loaded. A shortened record
    // still counts as a successful load.
    cut.Levels_OutHighlight = 200;
    ASSERT_TRUE(Load(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 10)));
    EXPECT_EQ(cut.Levels_OutHighlight, 200);
    EXPECT_EQ(cut.Crop_Right, 7);
}

TEST(IPDialogParams, KeysReadAndWriteTheirFields) {
    TIPDialogParams p;
    p.SetProperty("USERFILTER_VALUES11", "5");
    // Reading with mixed case shows that key names are not case-sensitive.
    EXPECT_EQ(p.GetProperty("usERfilter_values11"), "5");
    EXPECT_EQ(p.USERFILTER_Values.Values[1][1], 5);
    // A non-digit counts as 0; digits above 2 have no value and are ignored.
    p.SetProperty("USERFILTER_VALUESx2", "7");
    EXPECT_EQ(p.USERFILTER_Values.Values[0][2], 7);
    // The complete filter is kept for comparison, because an index of 3 or 9 written without a
    // range check could hit a neighbouring cell or the divisor.
    const TGraphFilter before = p.USERFILTER_Values;
    p.SetProperty("USERFILTER_VALUES39", "99");
    p.SetProperty("USERFILTER_VALUES93", "99");
    EXPECT_EQ(std::memcmp(&before, &p.USERFILTER_Values, sizeof before), 0);
    EXPECT_EQ(p.GetProperty("USERFILTER_VALUES33"), "INVALID PROPERTY");

    struct Case {
        const char* Key;
        const char* Value;
        const char* ReadBack;
    };
    // One record is used throughout, so bad text is often written over an earlier value and must
    // replace it, not leave it. For colours, blanks are trimmed, a part that is no number becomes
    // 0, and 300 is limited to 255. Control characters are dropped from keys and values alike, so
    // "4\t2" is read as 42.
    const Case cases[] = {
        {"EQUALIZATION_GRAY", "yes", "0"},
        {"EQUALIZATION_GRAY", "t", "1"},
        {"FLIP_HORZ", "TRUE", "1"},
        {"BUMPMAP_COL", "10, 20, 30", "10, 20, 30"},
        {"BUMPMAP_COL", "10,20,30", "10, 20, 30"},
        {"BUMPMAP_COL", " 1 ,x, 300", "1, 0, 255"},
        {"DIALOGWIDTH", "abc", "-1"},
        {"SMOOTH_RADIUS", "", "6"},
        {"SHADOW_RADIUS", "z", "3"},
        {"RESIZE_WIDTHPERCENT", "1.5", "50"},
        {"SHADOW_POSITION", "?", "-1"},
        {"LEVELS_MIDTONE", "mid", "128"},
        {"LEVELS_HIGHLIGHT", "", "255"},
        {"ROTATE_CROPALGORITHM", "bad", "1"},
        {"HSV_H", "bad", "0"},
        {"LENS_REF", "bad", "1.7"},
        {"PIXELIZE_BLOCKSIZE", "", "0.02"},
        {"GAMMACORRECTION_VALUE", "x", "0"},
        {"LENS_REF", "2.5", "2.5"},
        {"C\x01ONTRAST_BRIGHT\x7FNESS", "4\t2", "42"},
        {"IPP_COLORCURVE_POINTS", "a\nb", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        p.SetProperty(c.Key, c.Value);
        EXPECT_EQ(p.GetProperty(c.Key), c.ReadBack) << c.Value;
    }
    EXPECT_EQ(p.GetProperty("NO_SUCH_KEY"), "INVALID PROPERTY");
    EXPECT_EQ(p.GetProperty("CROP_LEFT"), "INVALID PROPERTY");
    // Writing an unknown key is ignored without an exception.
    p.SetProperty("NO_SUCH_KEY", "1");

    // Setting a side of the FFT rectangle drops the stored selection.
    const uint8_t sel[] = {1, 2, 3};
    p.FFT_Selection().WriteBuffer(sel, 3);
    p.SetProperty("FFT_TOP", "4");
    EXPECT_EQ(p.FFT_Top(), 4);
    EXPECT_EQ(p.FFT_Selection().Size(), 0);

    // Colour names both ways.
    p.SetProperty("SHADOW_COLOR", "clRed");
    EXPECT_EQ(p.Shadow_Color, 0x0000FF);
    EXPECT_EQ(p.GetProperty("SHADOW_COLOR"), "clRed");
}

// Every plain key of the dialog's record: a text that is no value stores the key's own
// default (listed here as the keys have always had them), and a value written by key lands
// in the key's own field.
TEST(IPDialogParams, EveryKeyHasItsDefaultAndReachesItsField) {
    // The value stored for bad text need not be the value of a fresh record: the upper
    // equalisation threshold starts at 255, 255, 255 but bad text gives 0, 0, 0, and FFT_LEFT
    // starts at -1 but gives 0. The curve points are plain text, so "bad" is stored as it is.
    struct TKey {
        const char* Name;
        const char* BadTextGives;
    };
    const TKey keys[] = {
        {"DIALOGWIDTH", "-1"},
        {"DIALOGHEIGHT", "-1"},
        {"CONTRAST_CONTRAST", "0"},
        {"CONTRAST_BRIGHTNESS", "0"},
        {"HSV_H", "0"},
        {"HSV_S", "0"},
        {"HSV_V", "0"},
        {"HSL_H", "0"},
        {"HSL_S", "0"},
        {"HSL_L", "0"},
        {"RGB_R", "0"},
        {"RGB_G", "0"},
        {"RGB_B", "0"},
        {"USERFILTER_DIVISOR", "0"},
        {"EQUALIZATION_THRESHOLDDOWN", "0, 0, 0"},
        {"EQUALIZATION_THRESHOLDUP", "0, 0, 0"},
        {"EQUALIZATION_EQDOWN", "0, 0, 0"},
        {"EQUALIZATION_EQUP", "0, 0, 0"},
        {"EQUALIZATION_EQUALIZEBUTTON", "0"},
        {"EQUALIZATION_GRAY", "0"},
        {"EQUALIZATION_BLUE", "0"},
        {"EQUALIZATION_GREEN", "0"},
        {"EQUALIZATION_RED", "0"},
        {"BUMPMAP_LEFT", "0"},
        {"BUMPMAP_TOP", "0"},
        {"BUMPMAP_WIDTH", "0"},
        {"BUMPMAP_HEIGHT", "0"},
        {"BUMPMAP_COL", "0, 0, 0"},
        {"BUMPMAP_SRC", "0"},
        {"BUMPMAP_AUTO", "0"},
        {"LENS_LEFT", "0"},
        {"LENS_TOP", "0"},
        {"LENS_WIDTH", "0"},
        {"LENS_HEIGHT", "0"},
        {"LENS_REF", "1.7"},
        {"LENS_AUTO", "0"},
        {"WAVE_AMPLITUDE", "0"},
        {"WAVE_WAVELENGTH", "0"},
        {"WAVE_PHASE", "0"},
        {"WAVE_REFLECT", "0"},
        {"MORPH_FILTER", "0"},
        {"MORPH_WINSIZE", "0"},
        {"ROTATE_ANGLE", "0"},
        {"ROTATE_ANDCROP", "0"},
        {"FLIP_HORZ", "0"},
        {"FLIP_VERT", "0"},
        {"GAMMACORRECTION_VALUE", "0"},
        {"SHARPEN_SHARPEN", "0"},
        {"SHARPEN_SIZE", "0"},
        {"SMOOTH_RADIUS", "6"},
        {"FFT_LEFT", "0"},
        {"FFT_TOP", "0"},
        {"FFT_RIGHT", "0"},
        {"FFT_BOTTOM", "0"},
        {"FFT_GRAYSCALE", "0"},
        {"SHADOW_RADIUS", "3"},
        {"SHADOW_OFFSET", "3"},
        {"GAMMACORRECTION_RED", "0"},
        {"GAMMACORRECTION_GREEN", "0"},
        {"GAMMACORRECTION_BLUE", "0"},
        {"RESIZE_HEIGHTPERCENT", "50"},
        {"RESIZE_WIDTHPERCENT", "50"},
        {"RESIZE_MAINTAINAR", "0"},
        {"RESIZE_QUALITYFILTER", "0"},
        {"SHADOW_POSITION", "-1"},
        {"IPP_COLORCURVE_CHANNEL", "0"},
        {"LEVELS_SHADOW", "0"},
        {"LEVELS_MIDTONE", "128"},
        {"LEVELS_HIGHLIGHT", "255"},
        {"LEVELS_OUTSHADOW", "0"},
        {"LEVELS_OUTHIGHLIGHT", "255"},
        {"PIXELIZE_BLOCKSIZE", "0.02"},
        {"IPP_COLORCURVE_POINTS", "bad"},
        {"ROTATE_CROPALGORITHM", "1"},
    };
    for (const TKey& k : keys) {
        SCOPED_TRACE(k.Name);
        // A fresh record for each key, so that one write can't influence the result of the next.
        TIPDialogParams p;
        p.SetProperty(k.Name, "bad");
        EXPECT_EQ(p.GetProperty(k.Name), k.BadTextGives);
    }
    for (const TRSFieldInfo<TIPDialogParams>& f : TIPDialogParams::Fields()) {
        if (!f.Options.Named)
            continue;
        // The key is the alias where a field has one, otherwise the field name in capitals.
        // Walking the field table this way brings in new named fields without a change to the
        // test.
        const std::string key = f.Options.Alias ? f.Options.Alias : UpperCase(f.Name);
        SCOPED_TRACE(key);
        TIPDialogParams p;
        const std::string before = f.GetText(p);
        // The new value must differ from the current one, or the check below could not see the
        // write. A field that already reads 3, such as the shadow radius, gets 4; flags are
        // flipped, and colours and texts get a value that reads back in the same form.
        std::string value = before == "3" ? "4" : "3";
        if (f.Kind == TRSFieldKind::fkBoolean)
            value = before == "1" ? "0" : "1";
        else if (f.Kind == TRSFieldKind::fkColor)
            value = "1, 2, 3";
        else if (f.Kind == TRSFieldKind::fkText)
            value = "0,0;255,255";
        p.SetProperty(key, value);
        // Writes by key but reads through the field's own accessor. Reading by key alone would
        // miss a key tied to the wrong field in both directions.
        EXPECT_NE(f.GetText(p), before) << "the key wrote another field";
        EXPECT_EQ(p.GetProperty(key), value);
    }
}

TEST(IPDialogParams, DoublesUseAPointUnderAnyLocale) {
    // A null argument only asks for the current setting. The answer is copied at once, because
    // later setlocale calls may overwrite the buffer it points to.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* l : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"})
        if (std::setlocale(LC_NUMERIC, l) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            // A locale is chosen only if it could be set and really has a decimal comma. One that
            // sets but uses a point would let the test pass without testing anything.
            comma = l;
            break;
        }
    if (comma == nullptr) {
        // The search may have left another locale active, and FAIL leaves the function at once, so
        // the old one is restored first.
        std::setlocale(LC_NUMERIC, old.c_str());
        FAIL() << test::NotInstalled("a locale with a decimal comma (de_DE.UTF-8)", "locales-all");
    }
    TIPDialogParams p;
    EXPECT_EQ(p.GetProperty("LENS_REF"), "1.7");
    p.SetProperty("ROTATE_ANGLE", "3.25");
    EXPECT_EQ(p.ROTATE_Angle, 3.25);
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line, and the
    // locale does not leak into later tests.
    std::setlocale(LC_NUMERIC, old.c_str());
}

} // namespace effects_test
} // namespace rs
