// The save-parameters dialog for the images of a multi-image container: which image and
// parameters it shows for an index, what OK and Cancel leave, and the cases that show no
// dialog at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "iopreviews_test_util.h"
#include "rsiomultiparams.h"

namespace rs::iopreviews_multi_test {

using PI = TPreviewParamsItem;

class IOPreviewsMulti : public test::FormatsStarted {
  protected:
    void SetUp() override {
        test::FormatsStarted::SetUp();
        // Three images of different sizes, saved as PNG, JPEG and JPEG.
        const int32_t widths[] = {64, 30, 20};
        for (int32_t i = 0; i < 3; ++i) {
            auto b = std::make_unique<TRSBitmap>(widths[i], 10, TRSPixelFormat::rs24RGB);
            b->Fill(60.0 * (i + 1));
            request.Images.push_back(b.get());
            images.push_back(std::move(b));
        }
        params.Allocate(3);
        const int32_t types[] = {8, 3, 3};
        const int32_t qualities[] = {90, 80, 70};
        for (int32_t i = 0; i < 3; ++i) {
            params.Params(i)->SetFileType(types[i]);
            params.Params(i)->SetJPEG_Quality(qualities[i]);
        }
        request.Params = &params;
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        test::FormatsStarted::TearDown();
    }
    // Answers the next dialog: records the original size it shows and whether the JPEG page
    // is shown, types Quality (when not empty) and presses Button.
    void Answer(const std::string& Quality, const char* Button) {
        TFormHost::SetAutomation([this, Quality, Button](TFormHost& h) {
            ++shown;
            jpegShown = h.UserSees("edJPEGQuality");
            for (TFormControl* c : h.Controls)
                if (c->Name == (jpegShown ? "lblJPEGOriginalSizeValue" : "lblPNGOriginalSizeValue"))
                    originalSize = c->Caption;
            if (!Quality.empty())
                h.UserSetText("edJPEGQuality", Quality);
            h.UserClick(Button);
        });
    }

    std::vector<std::unique_ptr<TRSBitmap>> images;
    TIOMultiParams params;
    TIOMultiPreviewsRequest request;
    int shown = 0;
    bool jpegShown = false;
    std::string originalSize;
};

TEST_F(IOPreviewsMulti, OneImageShowsItselfAndOkEditsItsParametersAlone) {
    Answer("30", "btnOK");
    EXPECT_TRUE(DoMultiImagePreviews(request, 1, TPreviewParams{PI::ppAUTO}));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(jpegShown) << "image 1 is saved as JPEG";
    EXPECT_EQ(originalSize, "920 bytes") << "10 rows of 30 true-colour pixels, padded to 92 bytes";
    EXPECT_EQ(params.Params(1)->JPEG_Quality(), 30);
    EXPECT_EQ(params.Params(0)->JPEG_Quality(), 90);
    EXPECT_EQ(params.Params(2)->JPEG_Quality(), 70);
    EXPECT_EQ(images[1]->Width(), 30);
}

TEST_F(IOPreviewsMulti, AllImagesShowTheFirstAndTakeItsSettingsWhenConfirmed) {
    struct TCase {
        const char* Name;
        int32_t Index;
        const char* Button;
        bool Result;
    };
    const std::vector<TCase> cases = {
        {"all images, OK", AllImagesIndex, "btnOK", true},
        {"another negative index, Cancel", -2, "btnCancel", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        params.Params(1)->SetJPEG_Quality(80);
        params.Params(2)->SetJPEG_Quality(70);
        shown = 0;
        Answer("", c.Button);
        EXPECT_EQ(DoMultiImagePreviews(request, c.Index, TPreviewParams{PI::ppAUTO}), c.Result);
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(jpegShown) << "image 0 is saved as PNG";
        EXPECT_EQ(originalSize, "1,920 bytes");
        // OK copies image 0's settings to every image; Cancel leaves them.
        EXPECT_EQ(params.Params(1)->JPEG_Quality(), c.Result ? 90 : 80);
        EXPECT_EQ(params.Params(2)->JPEG_Quality(), c.Result ? 90 : 70);
    }
}

TEST_F(IOPreviewsMulti, TheSelectedImageOrNoDialog) {
    Answer("", "btnOK");
    // No image selected: nothing to show.
    EXPECT_FALSE(DoMultiImagePreviews(request, SelectedImagesIndex, TPreviewParams{PI::ppAUTO}));
    EXPECT_EQ(shown, 0);
    request.SelectedImage = 2;
    EXPECT_TRUE(DoMultiImagePreviews(request, SelectedImagesIndex, TPreviewParams{PI::ppAUTO}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(originalSize, "600 bytes");
    // An index past the images, a page set with nothing to show, a handled event, no
    // parameters: no dialog, nothing confirmed.
    EXPECT_FALSE(DoMultiImagePreviews(request, 3, TPreviewParams{PI::ppAUTO}));
    params.Params(0)->SetFileType(6);
    EXPECT_FALSE(DoMultiImagePreviews(request, 0, TPreviewParams{PI::ppAUTO}));
    request.OnDoPreviews = [](TObject*, bool& Handled) { Handled = true; };
    EXPECT_FALSE(DoMultiImagePreviews(request, 1, TPreviewParams{PI::ppALL}));
    request.OnDoPreviews = nullptr;
    request.Params = nullptr;
    EXPECT_FALSE(DoMultiImagePreviews(request, 1, TPreviewParams{PI::ppALL}));
    EXPECT_EQ(shown, 1);
}

} // namespace rs::iopreviews_multi_test
