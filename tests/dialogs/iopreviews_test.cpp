// The save-parameters dialog without a window: which pages a request shows, the pages'
// edits and what OK writes, the preview's colour reduction and compressed size, checked
// against the files our writers make with the same parameters and against outside readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_util.h"
#include "iopreviews_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsutils_text.h"
#include "temp_dir.h"
#include "timers.h"
#include "tool_runner.h"

namespace rs::iopreviews_test {

using enum TIOPreviewPage;
using PI = TPreviewParamsItem;
using test::PrepareDialog;

// Each test follows one pattern: parameters and the image go into PrepareDialog, the test sets a
// control as a user would and calls the matching handler itself, then reads the working copies,
// the preview result or, after OK, the parameters. The fixture adds a way to write the document
// with those parameters and to let an outside tool read the file back.
class IOPreviews : public test::FormatsStarted {
  protected:
    void SetUp() override {
        test::FormatsStarted::SetUp();
        // Built anew for each test, so a test may change it: the 32-bit BMP test writes into its
        // alpha channel.
        image = test::PreviewTestImage();
    }
    // Writes the document (the untouched image) with Params, as Save does after OK.
    std::string SaveWith(const TIOParams& Params, const std::string& Name) {
        // Params is assigned to a new writer over the untouched image, so the file shows the
        // effect of the parameters alone, without what a preview did to its own result.
        auto io = TRastrumIO::CreateFromBitmap(image.get());
        io->Params().Assign(Params);
        const std::string path = dir.File(Name);
        // The type comes from Params and not from the extension in Name, so a file type that OK
        // left wrong shows up in the file as well.
        io->SaveToFile(path, Params.FileType());
        EXPECT_FALSE(io->Aborting()) << Name;
        return path;
    }
    // Args starts with the tool's name and the rest are its arguments. A non-zero exit fails the
    // test but does not stop it, and the captured output is returned either way for the caller to
    // search.
    std::string Run(const std::vector<std::string>& Args) {
        std::string out;
        EXPECT_EQ(test::RunToolCapture(Args, out), 0) << Args[0] << ": " << out;
        return out;
    }

    std::unique_ptr<TRSBitmap> image;
    test::TempDir dir;
};

// One request and the pages it must give. Shown is the complete set: a page that is not listed
// there must be hidden.
struct PageSetCase {
    const char* Name;
    bool Simplified;
    TPreviewParams Pages;
    int32_t FileType;
    std::vector<TIOPreviewPage> Shown;
    TIOPreviewPage Active;
};

TEST_F(IOPreviews, ARequestShowsItsPagesAndTheFileTypeChoosesTheActiveOne) {
    // The order inside these two lists does not matter, since pages are looked up by membership
    // and the active one is named separately.
    const std::vector<TIOPreviewPage> fullPages = {pgJPEG, pgTIFF, pgGIF, pgBMP,
                                                   pgPCX,  pgPNG,  pgTGA, pgJ2000};
    // JPEG, TIFF and GIF are replaced by their simple pages; the other five pages serve both
    // dialogs.
    const std::vector<TIOPreviewPage> simplePages = {pgJPEGSimple, pgPNG,   pgTIFFSimple, pgGIFSimple,
                                                     pgBMP,        pgJ2000, pgPCX,        pgTGA};
    const PageSetCase cases[] = {
        {"auto with PNG: the PNG page alone", false, TPreviewParams{PI::ppAUTO}, 8, {pgPNG}, pgPNG},
        {"all with GIF: eight full pages, GIF active", false, TPreviewParams{PI::ppALL}, 2, fullPages, pgGIF},
        {"all with GIF, simplified", true, TPreviewParams{PI::ppALL}, 2, simplePages, pgGIFSimple},
        {"auto with JPEG 2000 file", false, TPreviewParams{PI::ppAUTO}, 13, {pgJ2000}, pgJ2000},
        {"auto with TIFF, simplified", true, TPreviewParams{PI::ppAUTO}, 1, {pgTIFFSimple}, pgTIFFSimple},
        {"two pages, the type of neither: the first shown",
         false,
         TPreviewParams{PI::ppBMP, PI::ppPCX},
         8,
         {pgBMP, pgPCX},
         pgBMP},
    };
    for (const PageSetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParams params;
        params.SetFileType(c.FileType);
        auto p = PrepareDialog(params, *image, c.Pages, c.Simplified);
        ASSERT_TRUE(p.Accepted);
        // Walks through the whole enumeration and not just c.Shown, so a page shown by mistake
        // fails just like one that is missing.
        for (int i = 0; i < TIOPreviewPageCount; ++i) {
            const auto page = static_cast<TIOPreviewPage>(i);
            const bool expected = std::find(c.Shown.begin(), c.Shown.end(), page) != c.Shown.end();
            EXPECT_EQ(p.Dialog->PageShown(page), expected) << "page " << i;
        }
        EXPECT_EQ(p.Dialog->ActivePage(), c.Active);
        // The host's tab index is the enumeration value of the page. Tests below rely on this when
        // they select a page by casting it to ActiveTab.
        EXPECT_EQ(p.Dialog->Host().ActiveTab, static_cast<int32_t>(c.Active));
    }
    // Automatic pages for a type without a page: nothing to show.
    TIOParams params;
    params.SetFileType(6); // a type without save parameters
    EXPECT_FALSE(PrepareDialog(params, *image, TPreviewParams{PI::ppAUTO}, false).Accepted);
}

// The simplified dialog hides the settings only the full one offers (the PNG and TGA
// backgrounds, the PNG advanced group, the JPEG 2000 colour space, the TGA texts) with their
// labels; the full dialog shows them.
TEST_F(IOPreviews, TheSimplifiedDialogHidesTheFullOnlySettings) {
    // These controls are spread over three pages, so the request below asks for the full page set.
    // Visible is the control's own flag: the TGA controls are expected to have it set even though
    // the file type makes PNG the active page.
    const char* const fullOnly[] = {"lblPNGBackground",    "btnPNGBackground",   "grpPNGAdvanced",
                                    "lblJ2000Photometric", "cbJ2000Photometric", "lblTGABackground",
                                    "btnTGABackground",    "lblTGAName",         "edTGAName",
                                    "lblTGADescription",   "edTGADescription"};
    for (bool simplified : {false, true}) {
        SCOPED_TRACE(simplified ? "simplified" : "full");
        TIOParams params;
        params.SetFileType(8);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppALL}, simplified);
        ASSERT_TRUE(p.Accepted);
        for (const char* name : fullOnly)
            EXPECT_EQ(p.Dialog->Control(name).Visible, !simplified) << name;
    }
}

// Follows one choice through the dialog: list entry, working copy, reduced image, palette, and
// finally the palette the transparent colour button offers. Both variants of the page must arrive
// at the same result through their own controls and handlers.
TEST_F(IOPreviews, EightGifColoursReduceTheResultAndTheTransparentButtonOffersThatPalette) {
    for (bool simplified : {false, true}) {
        SCOPED_TRACE(simplified ? "simplified" : "full");
        TIOParams params;
        params.SetFileType(2);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppGIF}, simplified);
        TfIOPreviews& d = *p.Dialog;
        const std::string colors = simplified ? "cbGIFSColors" : "cbGIFColors";
        // Entry n of the GIF list stands for 2^(n+1) colours: entry 2 gives 8 colours and so 3
        // bits, entry 3 gives 16, entry 4 gives 32.
        d.Control(colors).ItemIndex = 2; // "8"
        if (simplified)
            d.GIFSimpleChange();
        else
            d.GIFChange();
        EXPECT_EQ(d.GIF_BitsPerSample, 3);
        d.DoPreview();
        const auto distinct = test::DistinctColors(d.ResultImage());
        EXPECT_LE(distinct.size(), 8u);
        EXPECT_GE(distinct.size(), 4u) << "a reduction, not a flat picture";
        // The palette has its full 2^3 entries even when the picture uses fewer of them; the
        // checks above accept 4 to 8 colours in use.
        ASSERT_EQ(d.ResultPalette().size(), 8u);
        for (const auto& [r, g, b] : distinct) {
            const bool inPalette =
                std::any_of(d.ResultPalette().begin(), d.ResultPalette().end(),
                            [r = r, g = g, b = b](TRGB c) { return c.r == r && c.g == g && c.b == b; });
            EXPECT_TRUE(inPalette) << r << "," << g << "," << b;
        }
        TRGB* offered = nullptr;
        int32_t count = 0;
        // Asks for the palette through the button's own event, which fills in the pointer and the
        // count, so the wiring between button and dialog is tested too.
        d.GIFTranspColorButton().OnGetPalette(&d.GIFTranspColorButton(), offered, count);
        EXPECT_EQ(count, 8);
        // Compares addresses, not colours: the button is handed the storage of the result palette
        // itself, so the pointer is good only while that vector keeps its buffer.
        EXPECT_EQ(offered, d.ResultPalette().data());
    }
}

// Each page's preview reduces the result to what its format stores.
struct ReductionCase {
    // Edit sets a control and calls its handler, as a user's choice would. MaxColors is the upper
    // limit for the reduced picture, and Grey also demands equal red, green and blue in each
    // colour found.
    const char* Name;
    int32_t FileType;
    std::function<void(TfIOPreviews&)> Edit;
    size_t MaxColors;
    bool Grey;
};

TEST_F(IOPreviews, ThePreviewReducesTheResultToWhatTheFormatStores) {
    const ReductionCase cases[] = {
        {"TIFF black-is-zero 8 bits: grey", 1,
         [](TfIOPreviews& d) {
             d.Control("cbTIFFPhotometric").ItemIndex = 1;
             // The TIFF handler is told which control changed, because colours and photometric
             // adjust each other and the one just chosen has to win.
             d.TIFFChange("cbTIFFPhotometric");
         },
         256, true},
        {"TIFF 16 colours", 1,
         [](TfIOPreviews& d) {
             d.Control("cbTIFFColors").ItemIndex = 1;
             d.TIFFChange("cbTIFFColors");
         },
         16, false},
        {"BMP 16 colours", 5,
         [](TfIOPreviews& d) {
             d.Control("cbBMPColors").ItemIndex = 1;
             d.BMPChange();
         },
         16, false},
        {"PCX black and white", 4,
         [](TfIOPreviews& d) {
             d.Control("cbPCXColors").ItemIndex = 0;
             d.PCXChange();
         },
         2, false},
        {"TGA 256 colours", 11,
         [](TfIOPreviews& d) {
             d.Control("cbTGAColors").ItemIndex = 1;
             d.TGAChange();
         },
         256, false},
    };
    for (const ReductionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParams params;
        params.SetFileType(c.FileType);
        // With automatic pages the file type alone brings up the page that Edit works on.
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppAUTO}, false);
        TfIOPreviews& d = *p.Dialog;
        c.Edit(d);
        d.DoPreview();
        const auto colors = test::DistinctColors(d.ResultImage());
        EXPECT_LE(colors.size(), c.MaxColors);
        // Rules out a flat picture, which would pass the upper limit. For the black and white PCX
        // case both limits are 2, so exactly two colours must appear.
        EXPECT_GE(colors.size(), 2u);
        if (c.Grey) {
            for (const auto& [r, g, b] : colors)
                EXPECT_TRUE(r == g && g == b) << r << "," << g << "," << b;
        }
        // A freshly made test image gives the count to compare with. The source is shared by the
        // cases of this loop, so a reduction that touched it would also spoil the cases that
        // follow.
        EXPECT_EQ(test::DistinctColors(*image).size(), test::DistinctColors(*test::PreviewTestImage()).size())
            << "the source is never reduced";
    }
}

// Starts on the JPEG page to get a result without a palette, then moves to the GIF page and asks
// for one, which the dialog can only answer by running a preview first.
TEST_F(IOPreviews, TheGifButtonsRunAPreviewWhenTheResultHasNoPalette) {
    TIOParams params;
    params.SetFileType(3);
    auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppALL}, false);
    TfIOPreviews& d = *p.Dialog;
    EXPECT_TRUE(d.ResultPalette().empty()) << "a JPEG preview keeps no palette";
    d.Host().ActiveTab = static_cast<int32_t>(pgGIF);
    // Setting ActiveTab only moves the host's tab; this call is what makes the dialog follow.
    d.PageChanged();
    // Read after the page change, so a preview run by the change itself is not counted and the one
    // expected below belongs to GIFGetPalette.
    const int32_t runs = d.PreviewRuns();
    TRGB* offered = nullptr;
    int32_t count = 0;
    d.GIFGetPalette(offered, count);
    EXPECT_EQ(d.PreviewRuns(), runs + 1);
    // The count follows the page's current bits, for example 256 entries for 8 bits and 16 for 4.
    EXPECT_EQ(count, 1 << d.GIF_BitsPerSample);
}

// One page set up, the preview's compressed size, and the file our writer makes with the
// parameters OK leaves: the sizes agree.
struct SizeCase {
    // Page is the one the automatic request must open for FileType, Edit makes the choices on it,
    // and Ext only names the file written.
    const char* Name;
    TIOPreviewPage Page;
    int32_t FileType;
    std::function<void(TfIOPreviews&)> Edit;
    const char* Ext;
};

// The label is read after the preview and before OK. OK then moves the same choices into the
// parameters, and the real writer makes a file from them, so the preview's figure is checked
// against bytes on disk.
TEST_F(IOPreviews, TheCompressedSizeIsTheSizeOfTheFileWrittenWithTheSameParameters) {
    const SizeCase cases[] = {
        {"JPEG quality 30", pgJPEG, 3,
         [](TfIOPreviews& d) {
             d.Control("tbJPEGQuality").Position = 30;
             d.JPEGChange();
         },
         "jpg"},
        {"PNG 256 colours, Paeth", pgPNG, 8,
         [](TfIOPreviews& d) {
             d.Control("cbPNGColors").ItemIndex = 1;
             d.Control("cbPNGFilter").ItemIndex = 2;
             d.PNGChange();
         },
         "png"},
        {"GIF 16 colours", pgGIF, 2,
         [](TfIOPreviews& d) {
             d.Control("cbGIFColors").ItemIndex = 3;
             d.GIFChange();
         },
         "gif"},
        {"TIFF LZW", pgTIFF, 1,
         [](TfIOPreviews& d) {
             d.Control("cbTIFFCompression").ItemIndex = 5;
             d.TIFFChange("cbTIFFCompression");
         },
         "tif"},
        {"BMP 256 colours RLE", pgBMP, 5,
         [](TfIOPreviews& d) {
             d.Control("cbBMPColors").ItemIndex = 2;
             d.Control("cbBMPCompression").ItemIndex = 1;
             d.BMPChange();
         },
         "bmp"},
        {"PCX 16 colours", pgPCX, 4,
         [](TfIOPreviews& d) {
             d.Control("cbPCXColors").ItemIndex = 1;
             d.PCXChange();
         },
         "pcx"},
        {"TGA compressed", pgTGA, 11,
         [](TfIOPreviews& d) {
             d.Control("chkTGACompressed").Checked = true;
             d.TGAChange();
         },
         "tga"},
        {"JPEG 2000 file, rate 0.2", pgJ2000, 13,
         [](TfIOPreviews& d) {
             // The track bar counts in thousandths: position 200 is the rate 0.2.
             d.Control("tbJ2000Rate").Position = 200;
             d.J2000TrackChange();
         },
         "jp2"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParams params;
        params.SetFileType(c.FileType);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppAUTO}, false);
        ASSERT_TRUE(p.Accepted);
        TfIOPreviews& d = *p.Dialog;
        // The label read below is picked by c.Page, so another active page would leave us reading
        // a label this preview did not fill.
        ASSERT_EQ(d.ActivePage(), c.Page);
        c.Edit(d);
        d.DoPreview();
        // The label's name is put together from the name of the page's tab, found by the page's
        // enumeration value. The JPEG 2000 page is the exception and has its part of the name
        // given here.
        const std::string shown =
            d.Control(std::string("lbl") +
                      (c.Page == pgJ2000 ? "J2000" : d.Host().Tabs[static_cast<size_t>(c.Page)].Name) +
                      "CompressedSizeValue")
                .Caption;
        // Must come before SaveWith: until OK the edits exist only in the dialog's working copies,
        // and the file would be written with the old parameters.
        d.btnOKClick();
        EXPECT_EQ(params.FileType(), c.FileType);
        const std::string path = SaveWith(params, std::string("size.") + c.Ext);
        const auto written = static_cast<int64_t>(std::filesystem::file_size(path));
        EXPECT_EQ(shown, FormatFileSize(written)) << written << " bytes written";
        // In kilobytes the text is cut to whole units, so files of slightly different sizes would
        // compare equal. Staying in bytes keeps the check above exact.
        EXPECT_LT(written, 10240) << "small enough for the size to be shown in bytes";
    }
}

// Both widths give rows that need no padding: 64 pixels of 3 bytes are 192 bytes, 500 pixels are
// 1500. The second size, 205,500 bytes, is 200.7 KB and is shown as 200, so the fraction is
// dropped and not rounded.
TEST_F(IOPreviews, OriginalSizeIsTheRowLengthTimesTheHeight) {
    TIOParams params;
    params.SetFileType(8);
    auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppAUTO}, false);
    EXPECT_EQ(p.Dialog->Control("lblPNGOriginalSizeValue").Caption, "7,680 bytes"); // 192 x 40
    TRSBitmap big(500, 137, TRSPixelFormat::rs24RGB);                               // 1500 x 137
    auto q = PrepareDialog(params, big, TPreviewParams{PI::ppAUTO}, false);
    EXPECT_EQ(q.Dialog->Control("lblPNGOriginalSizeValue").Caption, "200 KB"); // 205,500 div 1024
}

TEST_F(IOPreviews, OkWritesTheWorkingCopiesAndCancelLeavesTheParameters) {
    TIOParams params;
    params.SetFileType(2);
    params.SetBitsPerSample(8);
    params.SetGIF_Interlaced(false);
    auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppALL}, false);
    TfIOPreviews& d = *p.Dialog;
    d.Control("cbGIFColors").ItemIndex = 4;
    d.Control("chkGIFInterlaced").Checked = true;
    d.Control("edGIFDelay").Text = "25";
    // One call takes over the three controls set above: 32 colours, interlacing and the delay.
    d.GIFChange();
    EXPECT_TRUE(d.Control("btnApply").Enabled);
    // Nothing reaches the parameters before OK (previews included).
    d.DoPreview();
    // The preview has just used the new settings, yet the parameters must still hold the values
    // from the start of the test.
    EXPECT_EQ(params.BitsPerSample(), 8);
    EXPECT_FALSE(params.GIF_Interlaced());
    EXPECT_EQ(params.GIF_DelayTime(), 0);
    d.btnOKClick();
    EXPECT_EQ(params.BitsPerSample(), 5);
    EXPECT_TRUE(params.GIF_Interlaced());
    EXPECT_EQ(params.GIF_DelayTime(), 25);
    EXPECT_EQ(params.FileType(), 2);

    // Edits dropped by a page change are not written.
    d.Host().ActiveTab = static_cast<int32_t>(pgPNG);
    // Changing the page discards edits that were not applied and disables Apply again.
    d.PageChanged();
    EXPECT_FALSE(d.Control("btnApply").Enabled);
    // Entry 0 is the 1-bit grey choice. Had this edit survived the page change, it would have left
    // one sample per pixel instead of the 3 expected at the end.
    d.Control("cbPNGColors").ItemIndex = 0;
    d.PNGChange();
    d.Host().ActiveTab = static_cast<int32_t>(pgGIF);
    d.PageChanged();
    // Apply writes for the page that is active now, so the file type stays GIF although the last
    // edit was made on the PNG page.
    d.btnApplyClick();
    EXPECT_EQ(params.FileType(), 2);
    EXPECT_EQ(params.SamplesPerPixel(), 3) << "the PNG edit was dropped";
}

TEST_F(IOPreviews, TiffFullPageCmykSelects16MAndWritesFourSamples) {
    RS_REQUIRE_TOOLS("tiffinfo");
    TIOParams params;
    params.SetFileType(1);
    auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppTIFF}, false);
    TfIOPreviews& d = *p.Dialog;
    // The photometric list is in the order of the enumeration, so the value serves as the list
    // index.
    d.Control("cbTIFFPhotometric").ItemIndex = static_cast<int32_t>(TIOTIFFPhotometInterpret::ioTIFF_CMYK);
    d.TIFFChange("cbTIFFPhotometric");
    EXPECT_EQ(d.Control("cbTIFFColors").Items[static_cast<size_t>(d.Control("cbTIFFColors").ItemIndex)],
              "16M");
    EXPECT_EQ(d.TIFF_BitsPerSample, 8);
    // The list has no entry of its own for CMYK: it shows 16M, as for three-sample colour, and
    // only the sample count of four tells them apart.
    EXPECT_EQ(d.TIFF_SamplesPerPixel, 4);
    d.btnOKClick();
    const std::string info = Run({"tiffinfo", SaveWith(params, "cmyk.tif")});
    EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
    // This is the word tiffinfo prints for the CMYK photometric.
    EXPECT_NE(info.find("separated"), std::string::npos) << info;
}

// One choice made on a page that starts as RGB, and the state both lists must settle in. A -1
// leaves that list alone, and each row of the table sets just one of the two, so the other can
// only have moved by following it.
struct TiffColorCase {
    const char* Name;
    int32_t Photometric; // chosen first (-1: none)
    int32_t Colors;      // chosen second (-1: none)
    const char* ShownColors;
    TIOTIFFPhotometInterpret Photo;
    int32_t Bits, Samples;
};

TEST_F(IOPreviews, TiffFullPageColoursAndPhotometricFollowEachOther) {
    using P = TIOTIFFPhotometInterpret;
    const TiffColorCase cases[] = {
        {"black-is-zero turns 16M into 256", 1, -1, "256", P::ioTIFF_BLACKISZERO, 8, 1},
        {"RGB palette selects 256", 3, -1, "256", P::ioTIFF_RGBPALETTE, 8, 1},
        {"YCbCr selects 16M", 6, -1, "16M", P::ioTIFF_YCBCR, 8, 3},
        {"B/W lowers RGB to black-is-zero", -1, 0, "B/W", P::ioTIFF_BLACKISZERO, 1, 1},
        {"16 selects RGB palette", -1, 1, "16", P::ioTIFF_RGBPALETTE, 4, 1},
        {"256 turns RGB into RGB palette", -1, 2, "256", P::ioTIFF_RGBPALETTE, 8, 1},
        {"65,536 keeps RGB", -1, 3, "65,536", P::ioTIFF_RGB, 16, 1},
    };
    for (const TiffColorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParams params;
        params.SetFileType(1);
        // A fixed starting point: the rows that choose only colours describe what happens to RGB.
        params.SetTIFF_PhotometInterpret(P::ioTIFF_RGB);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppTIFF}, false);
        TfIOPreviews& d = *p.Dialog;
        if (c.Photometric >= 0) {
            d.Control("cbTIFFPhotometric").ItemIndex = c.Photometric;
            d.TIFFChange("cbTIFFPhotometric");
        }
        if (c.Colors >= 0) {
            d.Control("cbTIFFColors").ItemIndex = c.Colors;
            d.TIFFChange("cbTIFFColors");
        }
        const TFormControl& colors = d.Control("cbTIFFColors");
        EXPECT_EQ(colors.Items[static_cast<size_t>(colors.ItemIndex)], c.ShownColors);
        EXPECT_EQ(d.TIFF_PhotometInterpret, c.Photo);
        // Bits and samples together give the colour count: 65,536 is one sample of 16 bits, while
        // 16M is three samples of 8.
        EXPECT_EQ(d.TIFF_BitsPerSample, c.Bits);
        EXPECT_EQ(d.TIFF_SamplesPerPixel, c.Samples);
    }
}

// Compression and colours limit each other here, and the latest choice wins. Group 4 can store
// only two-level pictures, so choosing it forces 2 colours; choosing 256 afterwards forces the
// compression back to none.
TEST_F(IOPreviews, TiffSimplifiedG4SelectsTwoColoursAnd256FallsBackToUncompressed) {
    RS_REQUIRE_TOOLS("tiffinfo");
    TIOParams params;
    params.SetFileType(1);
    auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppTIFF}, true);
    TfIOPreviews& d = *p.Dialog;
    ASSERT_EQ(d.ActivePage(), pgTIFFSimple);
    d.Control("cbTIFFSCompression").ItemIndex = 4; // G4Fax
    d.TIFFSimpleCompressionChange();
    EXPECT_EQ(d.Control("cbTIFFSColors").ItemIndex, 0);
    EXPECT_EQ(d.Control("cbTIFFSColors").Items[0], "2");
    d.btnOKClick();
    EXPECT_EQ(params.BitsPerSample(), 1);
    std::string info = Run({"tiffinfo", SaveWith(params, "g4.tif")});
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;

    d.Control("cbTIFFSColors").ItemIndex = 2; // "256"
    d.TIFFSimpleColorsChange();
    EXPECT_EQ(d.Control("cbTIFFSCompression").ItemIndex, 0);
    // OK is pressed a second time on the same dialog, so these values must replace the 1-bit Group
    // 4 settings left by the first press.
    d.btnOKClick();
    EXPECT_EQ(params.TIFF_Compression(), TIOTIFFCompression::ioTIFF_UNCOMPRESSED);
    info = Run({"tiffinfo", SaveWith(params, "256.tif")});
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
}

TEST_F(IOPreviews, JpegQualityTextThatIsNoNumberCountsAs50) {
    RS_REQUIRE_TOOLS("identify");
    for (bool simplified : {false, true}) {
        SCOPED_TRACE(simplified ? "simplified" : "full");
        TIOParams params;
        params.SetFileType(3);
        // Starts away from 50, so the 50 found later can only come from the text that could not be
        // read as a number.
        params.SetJPEG_Quality(90);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppJPEG}, simplified);
        TfIOPreviews& d = *p.Dialog;
        const std::string edit = simplified ? "edJPEGSQuality" : "edJPEGQuality";
        d.Control(edit).Text = "fifty";
        if (simplified)
            d.JPEGSimpleTextChange();
        else
            d.JPEGTextChange();
        EXPECT_EQ(d.JPEG_Quality, 50);
        // The track bar follows the text field, so the two controls do not show different
        // qualities.
        EXPECT_EQ(d.Control(simplified ? "tbJPEGSQuality" : "tbJPEGQuality").Position, 50);
        d.btnOKClick();
        EXPECT_EQ(params.JPEG_Quality(), 50);
        const std::string path = SaveWith(params, simplified ? "s.jpg" : "f.jpg");
        // Reads the quality back from the finished file, which shows that the value reached the
        // encoder and not just the parameters.
        EXPECT_EQ(Run({"identify", "-format", "%Q", path}), "50");
        const std::string verbose = Run({"identify", "-verbose", path});
        EXPECT_NE(verbose.find("Quality: 50"), std::string::npos);
    }
}

TEST_F(IOPreviews, Bmp32BitKeepsTheAlphaIn32BitPixels) {
    RS_REQUIRE_TOOLS("identify");
    // A document with an alpha channel: "16M" writes 24-bit pixels, "16M (32bit)" 32-bit
    // ones with the alpha.
    TRSBitmap* alpha = image->AlphaChannel();
    // The alpha has two levels, 255 in the left 32 columns and 64 in the right 32, with one byte
    // per pixel in its rows.
    for (int32_t y = 0; y < alpha->Height(); ++y)
        for (int32_t x = 0; x < alpha->Width(); ++x)
            static_cast<uint8_t*>(alpha->GetScanLine(y))[x] = static_cast<uint8_t>(x < 32 ? 255 : 64);
    // Index is the entry in the colour list, Samples what OK must leave, and BitCount is 8 times
    // Samples as the file's header must state it.
    struct Case {
        int32_t Index;
        int32_t Samples;
        uint16_t BitCount;
        const char* Channels;
    };
    for (const Case c : {Case{3, 3, 24, "srgb"}, Case{4, 4, 32, "srgba"}}) {
        SCOPED_TRACE(c.Index);
        TIOParams params;
        params.SetFileType(5);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppBMP}, false);
        TfIOPreviews& d = *p.Dialog;
        d.Control("cbBMPColors").ItemIndex = c.Index;
        d.BMPChange();
        d.btnOKClick();
        EXPECT_EQ(params.BitsPerSample(), 8);
        EXPECT_EQ(params.SamplesPerPixel(), c.Samples);
        const std::string path = SaveWith(params, "c" + std::to_string(c.Index) + ".bmp");
        const auto bytes = test::ReadBytes(path);
        ASSERT_GT(bytes.size(), 30u);
        // A BMP header keeps the bits per pixel at offset 28 as two bytes, low byte first: 32 and
        // 0 give 32. The length check above keeps these reads inside the file.
        EXPECT_EQ(bytes[28] | (bytes[29] << 8), c.BitCount) << "the header's bits per pixel";
        EXPECT_EQ(Run({"identify", "-format", "%wx%h %[channels]", path}),
                  std::string("64x40 ") + c.Channels);
        // Opened again on these parameters, the page shows the same choice.
        auto again = PrepareDialog(params, *image, TPreviewParams{PI::ppBMP}, false);
        // Both choices leave 8 bits per sample, so the page can only tell them apart by the sample
        // count, 3 or 4.
        EXPECT_EQ(again.Dialog->Control("cbBMPColors").ItemIndex, c.Index);
    }
}

TEST_F(IOPreviews, PngColoursReachTheFile) {
    RS_REQUIRE_TOOLS("pngcheck");
    struct Case {
        int32_t Index;
        const char* Type;
    };
    // Type is the wording pngcheck uses for the pixel format that each colour entry must produce.
    for (const Case c : {Case{0, "1-bit grayscale"}, Case{1, "8-bit palette"}, Case{2, "24-bit RGB"}}) {
        SCOPED_TRACE(c.Type);
        TIOParams params;
        params.SetFileType(8);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppPNG}, false);
        TfIOPreviews& d = *p.Dialog;
        d.Control("cbPNGColors").ItemIndex = c.Index;
        d.Control("chkPNGInterlaced").Checked = true;
        d.PNGChange();
        d.btnOKClick();
        const std::string out =
            Run({"pngcheck", "-v", SaveWith(params, "c" + std::to_string(c.Index) + ".png")});
        EXPECT_NE(out.find(c.Type), std::string::npos) << out;
        EXPECT_NE(out.find("interlaced"), std::string::npos) << out;
        // Needed besides the check above, because "interlaced" is also found inside
        // "non-interlaced".
        EXPECT_EQ(out.find("non-interlaced"), std::string::npos) << out;
    }
}

// The page serves two file types, 13 and 14. OK keeps whichever of them was set before, and a
// document that came as JPEG, type 3, becomes 14.
TEST_F(IOPreviews, OkOnTheJpeg2000PageKeepsAFileAFile) {
    struct Case {
        int32_t Before;
        int32_t After;
    };
    for (const Case c : {Case{13, 13}, Case{14, 14}, Case{3, 14}}) {
        SCOPED_TRACE(c.Before);
        TIOParams params;
        params.SetFileType(c.Before);
        auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppJ2000}, false);
        TfIOPreviews& d = *p.Dialog;
        // Entry 0 is the grey choice, which leaves a single sample per pixel. J2000TrackChange
        // takes over this list as well as the track bar.
        d.Control("cbJ2000Photometric").ItemIndex = 0;
        d.J2000TrackChange();
        d.btnOKClick();
        EXPECT_EQ(params.FileType(), c.After);
        EXPECT_EQ(params.SamplesPerPixel(), 1);
        EXPECT_EQ(params.J2000_ColorSpace(), TIOJ2000ColorSpace::ioJ2000_GRAYLEV);
    }
}

TEST_F(IOPreviews, EditsRunOnlyWhileTheDialogAllowsThem) {
    TIOParams params;
    params.SetFileType(8);
    // The last argument leaves the dialog prepared but not yet activated, the state in which edits
    // and previews must be ignored.
    auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppPNG}, false, false);
    TfIOPreviews& d = *p.Dialog;
    // Before the first activation the copies are not even read: an edit changes nothing.
    d.Control("cbPNGColors").ItemIndex = 0;
    d.PNGChange();
    EXPECT_EQ(d.PNG_Colors, 2);
    EXPECT_FALSE(d.Control("btnApply").Enabled);
    EXPECT_EQ(d.PreviewRuns(), 0);
    // Called directly, so the dialog's own guard is tested and not merely the lack of an edit that
    // would ask for a preview.
    d.DoPreview();
    EXPECT_EQ(d.PreviewRuns(), 0) << "no preview before the first activation";
}

TEST_F(IOPreviews, LockedEditsWaitForTheTimerUnlockedOnesForThePreviewButton) {
    TIOParams params;
    params.SetFileType(3);
    auto p = PrepareDialog(params, *image, TPreviewParams{PI::ppJPEG}, false);
    TfIOPreviews& d = *p.Dialog;
    EXPECT_TRUE(d.Control("btnPreview").Visible);
    // The counts below are relative to this one, since preparing the dialog may already have run a
    // preview.
    const int32_t runs = d.PreviewRuns();
    d.Control("tbJPEGQuality").Position = 20;
    d.JPEGChange();
    EXPECT_FALSE(d.ApplyTimer().Enabled()) << "unlocked: nothing scheduled";
    d.Control("chkLockPreview").Checked = true;
    d.chkLockPreviewClick();
    EXPECT_EQ(d.PreviewRuns(), runs + 1) << "locking previews at once";
    EXPECT_FALSE(d.Control("btnPreview").Visible);
    // Two edits in a row stand for a dragged track bar: neither runs a preview, and the timer they
    // restart will run one for both.
    d.Control("tbJPEGQuality").Position = 25;
    d.JPEGChange();
    d.Control("tbJPEGQuality").Position = 26;
    d.JPEGChange();
    EXPECT_EQ(d.PreviewRuns(), runs + 1) << "an edit only restarts the timer";
    EXPECT_TRUE(d.ApplyTimer().Enabled());
    EXPECT_EQ(d.ApplyTimer().Interval(), 750);
    // Calls the timer's handler directly instead of waiting. It runs the preview and stops the
    // timer, so the total is two: one from locking and one for the pair of edits.
    d.tmrApplyActTimer();
    EXPECT_EQ(d.PreviewRuns(), runs + 2);
    EXPECT_FALSE(d.ApplyTimer().Enabled());
}

} // namespace rs::iopreviews_test
