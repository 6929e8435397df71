// Images as text: the Pascal, C and Base64 layouts byte for byte, the C form compiled by the
// system's C compiler back into the image's bytes, Base64 checked by coreutils' base64 and
// read back for every format that writes, ASCII art by brightness, and what fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "file_util.h"
#include "formats_started.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsformats.h"
#include "rsimagetext.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace imagetext_test {

using namespace rs::test;

class ImageText : public FormatsStarted {};

std::string Text(const std::vector<uint8_t>& Bytes, TRSTextFormat Format, const std::string& Id = "pic_png") {
    TMemoryStream s;
    WriteImageBytesAsText(s, Bytes.data(), Bytes.size(), Format, Id);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

std::vector<std::string> Lines(const std::string& T) {
    std::vector<std::string> r;
    for (size_t at = 0; at < T.size();) {
        const size_t e = T.find("\r\n", at);
        r.push_back(T.substr(at, e - at));
        if (e == std::string::npos)
            break;
        at = e + 2;
    }
    return r;
}

size_t Count(const std::string& S, const std::string& What) {
    size_t n = 0;
    for (size_t at = S.find(What); at != std::string::npos; at = S.find(What, at + 1))
        ++n;
    return n;
}

// A picture whose every pixel differs from its neighbours.
void FillPattern(TRSBitmap& B, int32_t W, int32_t H) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            B.SetPixels_rs24RGB(x, y, TRGB{uint8_t(x * 20), uint8_t(y * 30 + x), uint8_t(255 - x * y)});
}

std::vector<uint8_t> Encoded(TRastrumIO& IO, int32_t Format) {
    TMemoryStream s;
    IO.SaveToStream(s, Format);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

TEST_F(ImageText, PascalAndHexLayouts) {
    EXPECT_EQ(Text({0x89, 0x50, 0x4E}, TRSTextFormat::rstfPascal),
              "const\r\n  pic_png_Size = 3;\r\n  pic_png : array [0..pic_png_Size - 1] of byte = (\r\n"
              "    $89,$50,$4E);\r\n");
    EXPECT_EQ(Text({0x0A}, TRSTextFormat::rstfHex), "// Size=1\r\n0x0A\r\n");
    std::vector<uint8_t> forty(40);
    for (size_t i = 0; i < forty.size(); ++i)
        forty[i] = uint8_t(i * 7);
    // Pascal: two full lines of 18 entries, then 3 entries and the last byte.
    const std::vector<std::string> pas = Lines(Text(forty, TRSTextFormat::rstfPascal));
    ASSERT_EQ(pas.size(), 6u); // const, two declarations, three lines of entries
    EXPECT_EQ(pas[3].substr(0, 4), "    ");
    EXPECT_EQ(Count(pas[3], "$"), 18u);
    EXPECT_EQ(Count(pas[4], "$"), 18u);
    EXPECT_EQ(pas[5], "    $FC,$03,$0A,$11);");
    // Hex: two lines of 15 entries, then 9 entries and the last byte without a comma.
    const std::vector<std::string> hex = Lines(Text(forty, TRSTextFormat::rstfHex));
    ASSERT_EQ(hex.size(), 4u);
    EXPECT_EQ(hex[0], "// Size=40");
    EXPECT_EQ(Count(hex[1], "0x"), 15u);
    EXPECT_EQ(hex[1].substr(0, 5), "0x00,");
    EXPECT_EQ(Count(hex[2], "0x"), 15u);
    EXPECT_EQ(Count(hex[3], "0x"), 10u);
    EXPECT_EQ(hex[3].substr(hex[3].size() - 5), ",0x11");
    // Every line of entries but the last is just past 70 characters.
    EXPECT_EQ(pas[3].size(), 4u + 72u);
    EXPECT_EQ(hex[1].size(), 75u);
}

TEST_F(ImageText, Base64Layout) {
    EXPECT_EQ(Text({'a', 'b', 'c'}, TRSTextFormat::rstfBase64), "YWJj\r\n");
    EXPECT_EQ(Text({'a', 'b'}, TRSTextFormat::rstfBase64), "YWI=\r\n");
    EXPECT_EQ(Text({'a'}, TRSTextFormat::rstfBase64), "YQ==\r\n");
    const std::vector<std::string> lines =
        Lines(Text(std::vector<uint8_t>(58, 0xFF), TRSTextFormat::rstfBase64));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(76, '/'));
    EXPECT_EQ(lines[1], "/w==");
    // Nothing at all for no bytes, in every form.
    for (TRSTextFormat f : {TRSTextFormat::rstfPascal, TRSTextFormat::rstfHex, TRSTextFormat::rstfBase64})
        EXPECT_EQ(Text({}, f), "") << int(f);
}

// The identifiers of the Pascal form come from the base name and are identifiers.
TEST_F(ImageText, IdentifierFromTheBaseName) {
    const struct {
        const char* file;
        const char* id;
    } cases[] = {{"photo.jpg", "photo_jpg"},
                 {"/tmp/some dir/my photo.v2.png", "my_photo_v2_png"},
                 {"C:\\pics\\a-b.bmp", "a_b_bmp"},
                 {"3d.tif", "_3d_tif"},
                 {"Gr\xC3\xB6\xC3\x9F"
                  "e.png",
                  "Gr____e_png"},
                 {"", "image"},
                 {"/tmp/", "image"}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageTextIdentifier(c.file), c.id) << c.file;
}

// The C form between an array's braces compiles into exactly the encoded image.
TEST_F(ImageText, HexFormCompilesToTheImageBytes) {
    std::string cc;
    ASSERT_TRUE(FoundTool("cc", cc));
    TempDir dir;
    TRastrumIO io;
    FillPattern(*io.AttachedRSBitmap(), 13, 7);
    const std::vector<uint8_t> want = Encoded(io, ft::PNG);
    ASSERT_GT(want.size(), 100u);
    const std::string text = dir.Path() + "/pic.h";
    io.SaveToText(text, ft::PNG, TRSTextFormat::rstfHex);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(ReadAll(text).rfind("// Size=" + std::to_string(want.size()) + "\r\n", 0), 0u);
    WriteAll(dir.Path() + "/main.c", "#include <stdio.h>\n"
                                     "static const unsigned char img[] = {\n"
                                     "#include \"pic.h\"\n"
                                     "};\n"
                                     "int main(void) {\n"
                                     "    return fwrite(img, 1, sizeof img, stdout) == sizeof img ? 0 : 1;\n"
                                     "}\n");
    ASSERT_EQ(
        RunTool({cc, "-std=c99", "-Wall", "-Werror", "-o", dir.Path() + "/dump", dir.Path() + "/main.c"},
                "/dev/null", dir.Path() + "/cc.txt"),
        0)
        << ReadAll(dir.Path() + "/cc.txt");
    ASSERT_EQ(RunTool({dir.Path() + "/dump"}, dir.Path() + "/out.bin"), 0);
    EXPECT_EQ(ReadBytes(dir.Path() + "/out.bin"), want);
    // The Pascal form of the same file names its constants after the file alone.
    const std::string pas = dir.Path() + "/1st pic.pas";
    io.SaveToText(pas, ft::PNG, TRSTextFormat::rstfPascal);
    const std::vector<std::string> lines = Lines(ReadAll(pas));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "  _1st_pic_pas_Size = " + std::to_string(want.size()) + ";");
    EXPECT_EQ(lines[2], "  _1st_pic_pas : array [0.._1st_pic_pas_Size - 1] of byte = (");
}

// Base64 text is the encoded file (coreutils' base64 decodes it so), and reads back to the
// same pixels as the file itself, for every format that writes; lossless formats give the
// picture written.
TEST_F(ImageText, Base64RoundTripOfEveryWrittenFormat) {
    RS_REQUIRE_TOOLS("base64");
    TempDir dir;
    const TRSFileFormatList* list = GetGlobalSettings()->FileFormats();
    ASSERT_NE(list, nullptr);
    const int32_t lossless[] = {ft::TIFF, ft::PCX, ft::BMP, ft::PNG, ft::TGA, ft::PXM, ft::DCX, ft::PSD};
    int32_t losslessSeen = 0;
    for (const TRSFileFormatInfo* info : *list) {
        if (!info->WriteFunction)
            continue;
        const int32_t code = info->FileType;
        SCOPED_TRACE(info->FullName + " " + std::to_string(code));
        TRastrumIO out;
        FillPattern(*out.AttachedRSBitmap(), 9, 5);
        std::vector<uint8_t> file;
        try {
            file = Encoded(out, code);
        } catch (const ERSException&) {
            continue; // a subsystem this build does not have
        }
        if (out.Aborting() || file.empty())
            continue;
        TMemoryStream text;
        out.SaveToText(text, code, TRSTextFormat::rstfBase64);
        ASSERT_FALSE(out.Aborting());
        const std::string name = dir.Path() + "/t" + std::to_string(code);
        WriteAll(name + ".b64", std::string(static_cast<const char*>(text.Memory()), size_t(text.Size())));
        // Line ends are no Base64 characters: the tool is told to pass over them.
        ASSERT_EQ(RunTool({"base64", "-d", "-i", name + ".b64"}, name + ".bin"), 0);
        const std::vector<uint8_t> decoded = ReadBytes(name + ".bin");
        EXPECT_EQ(decoded, file);

        TRastrumIO direct, fromText;
        TMemoryStream bin;
        bin.WriteBuffer(decoded.data(), int64_t(decoded.size()));
        bin.SetPosition(0);
        const bool directOk = direct.LoadFromStream(bin, 0);
        text.SetPosition(0);
        const bool textOk = fromText.LoadFromText(text, TRSTextFormat::rstfBase64);
        // Headerless forms cannot be told from their content: then neither load succeeds.
        ASSERT_EQ(textOk, directOk);
        if (!directOk)
            continue;
        TRSBitmap &a = *direct.AttachedRSBitmap(), &b = *fromText.AttachedRSBitmap();
        ASSERT_EQ(b.Width(), a.Width());
        ASSERT_EQ(b.Height(), a.Height());
        const bool exact = std::find(std::begin(lossless), std::end(lossless), code) != std::end(lossless);
        losslessSeen += exact;
        TRSBitmap& orig = *out.AttachedRSBitmap();
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                ASSERT_EQ(b.GetPixels(x, y), a.GetPixels(x, y)) << x << "," << y;
                if (exact) {
                    ASSERT_EQ(b.GetPixels(x, y), orig.GetPixels(x, y)) << x << "," << y;
                }
            }
    }
    EXPECT_EQ(losslessSeen, int32_t(std::size(lossless)));
}

TEST_F(ImageText, ASCIIArtByBrightness) {
    TRastrumIO io;
    TRSBitmap& b = *io.AttachedRSBitmap();
    // Grey levels at each step of the ten, then the weights of red, green and blue (21, 71
    // and 8 per cent): red 53, green 181, blue 20.
    const struct {
        TRGB c;
        char ch;
    } px[] = {{{0, 0, 0}, 'W'},       {{29, 29, 29}, '@'},    {{57, 57, 57}, '#'},    {{86, 86, 86}, '*'},
              {{114, 114, 114}, '+'}, {{142, 142, 142}, ':'}, {{170, 170, 170}, '.'}, {{199, 199, 199}, ','},
              {{227, 227, 227}, ' '}, {{255, 255, 255}, ' '}, {{28, 28, 28}, 'W'},    {{0, 0, 255}, '@'},
              {{0, 255, 0}, '.'},     {{255, 0, 0}, 'W'}};
    const int32_t n = int32_t(std::size(px));
    b.Allocate(n, 2, TRSPixelFormat::rs24RGB);
    std::string want;
    for (int32_t x = 0; x < n; ++x) {
        b.SetPixels_rs24RGB(x, 0, px[x].c);
        b.SetPixels_rs24RGB(x, 1, TRGB{255, 255, 255});
        want += px[x].ch;
    }
    TMemoryStream s;
    io.SaveToText(s, 0, TRSTextFormat::rstfASCIIArt);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), size_t(s.Size())),
              want + "\r\n" + std::string(size_t(n), ' ') + "\r\n");
    // Other pixel formats are read through a converted copy: a black grey image is all
    // "W", and stays grey.
    b.Allocate(3, 1, TRSPixelFormat::rs8g);
    b.Fill(0);
    TMemoryStream g;
    io.SaveToText(g, 0, TRSTextFormat::rstfASCIIArt);
    EXPECT_EQ(std::string(static_cast<const char*>(g.Memory()), size_t(g.Size())), "WWW\r\n");
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8g);
}

TEST_F(ImageText, Failures) {
    TRastrumIO io;
    FillPattern(*io.AttachedRSBitmap(), 4, 4);
    TMemoryStream s;
    // Only Base64 reads back.
    for (TRSTextFormat f : {TRSTextFormat::rstfPascal, TRSTextFormat::rstfHex, TRSTextFormat::rstfASCIIArt}) {
        try {
            io.LoadFromText(s, f);
            ADD_FAILURE() << int(f);
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Unsupported text format");
        }
    }
    // Text that is no image: a failed load, the picture kept.
    TMemoryStream junk;
    WriteLineToStream(junk, "bm90IGFuIGltYWdl"); // "not an image"
    junk.SetPosition(0);
    EXPECT_FALSE(io.LoadFromText(junk, TRSTextFormat::rstfBase64));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.AttachedRSBitmap()->Width(), 4);
    TMemoryStream empty;
    EXPECT_FALSE(io.LoadFromText(empty, TRSTextFormat::rstfBase64));
    EXPECT_TRUE(io.Aborting());
    // A format whose writer gives no bytes: nothing written, Aborting, no file made, and
    // an older file kept as it was.
    TempDir dir;
    const std::string older = dir.Path() + "/older.txt";
    io.SaveToText(older, ft::PCX, TRSTextFormat::rstfBase64);
    ASSERT_FALSE(io.Aborting());
    const std::string olderText = ReadAll(older);
    EXPECT_GT(olderText.size(), 100u);
    const TRSIOCodec saved = FindIOCodec(ft::PCX);
    TRSIOCodec silent = saved;
    silent.Write = [](TStream&, TRSBitmap&, TIOParams&, TProgressRec&, TRSCodecWriteArgs&) {};
    RegisterIOCodec(ft::PCX, silent);
    for (TRSTextFormat f : {TRSTextFormat::rstfPascal, TRSTextFormat::rstfHex, TRSTextFormat::rstfBase64}) {
        TMemoryStream t;
        io.SaveToText(t, ft::PCX, f);
        EXPECT_TRUE(io.Aborting()) << int(f);
        EXPECT_EQ(t.Size(), 0) << int(f);
        io.SaveToText(dir.Path() + "/none.txt", ft::PCX, f);
        EXPECT_TRUE(io.Aborting()) << int(f);
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/none.txt")) << int(f);
        io.SaveToText(older, ft::PCX, f);
        EXPECT_TRUE(io.Aborting()) << int(f);
        EXPECT_EQ(ReadAll(older), olderText) << int(f);
    }
    RegisterIOCodec(ft::PCX, saved);
    // The file form reads back to the picture.
    TRastrumIO back;
    ASSERT_TRUE(back.LoadFromText(older, TRSTextFormat::rstfBase64));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(back.AttachedRSBitmap()->GetPixels(x, y), io.AttachedRSBitmap()->GetPixels(x, y));
}

} // namespace imagetext_test
} // namespace rs
