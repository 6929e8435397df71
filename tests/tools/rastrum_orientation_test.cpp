// `rastrum convert` of photographs with an EXIF orientation: every output shows as the input
// does. A format that keeps the orientation (TIFF, JPEG) gets the stored pixels and the tag;
// the others get the picture turned upright. Pillow's exif_transpose is the oracle: of the
// output it equals that of the input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "required_tool.h"
#include "tool_runner.h"

namespace rs::test {
namespace rastrum_orientation_test {

TEST(RastrumConvertOrientation, EveryOutputShowsAsTheInputShows) {
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image, PIL.ImageOps", py));
    const std::string dir = ::testing::TempDir() + "rastrum_orientation_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The picture as shown (exif_transpose) from the input and from the output: equal (in size
    // alone for a JPEG output, coded again), and whether the output stores it so. A TIFF output
    // is told by its tags as libtiff writes them: the orientation and the stored width and
    // height.
    const char* script =
        "import sys\nfrom PIL import Image, ImageOps\n"
        "a = ImageOps.exif_transpose(Image.open(sys.argv[1])).convert('RGB')\n"
        "out = Image.open(sys.argv[2])\n"
        "if out.format == 'TIFF':\n"
        "    t = out.tag_v2\n"
        "    print('TIFF', t.get(274), t.get(256), t.get(257))\n"
        "else:\n"
        "    b = ImageOps.exif_transpose(out).convert('RGB')\n"
        "    same = a.tobytes() == b.tobytes() if out.format != 'JPEG' else a.size == b.size\n"
        "    print(same, out.size == a.size)\n";
    struct Case {
        int Orientation;
        const char* Ext;
        const char* Answer;
    };
    // The inputs are 97 x 73 as stored; 6 and 8 show 73 x 97.
    const Case cases[] = {
        {6, "png", "True True"},    {3, "png", "True True"},    {8, "png", "True True"},
        {6, "bmp", "True True"},    {6, "ppm", "True True"},    {6, "jpg", "True False"},
        {6, "tif", "TIFF 6 97 73"}, {8, "tif", "TIFF 8 97 73"},
    };
    for (const Case& c : cases) {
        const std::string in = std::string(RS_TEST_DATA) + "/jpeg/generated/exif_orientation_" +
                               std::to_string(c.Orientation) + ".jpg";
        const std::string out = dir + "/o" + std::to_string(c.Orientation) + "." + c.Ext;
        SCOPED_TRACE(out);
        std::string said;
        ASSERT_EQ(RunToolCapture({RS_RASTRUM_PATH, "convert", in, out}, said), 0) << said;
        std::string answer;
        ASSERT_EQ(RunToolCapture({py, "-c", script, in, out}, answer), 0) << answer;
        EXPECT_EQ(answer, std::string(c.Answer) + "\n");
    }
    std::filesystem::remove_all(dir);
}

} // namespace rastrum_orientation_test
} // namespace rs::test
