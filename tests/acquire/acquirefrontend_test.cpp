// The acquisition front end over camera folders on mounted volumes: listing as device strings
// or names, selection by index, name and device string (names holding the separator too),
// refusals that leave the selection, and acquiring through the selected interface.
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs_started.h"
#include "dialogs.h"
#include "file_util.h"
#include "portabledevices.h"
#include "rastrumio.h"
#include "rsacquireparams.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs::acquirefrontend_test {

using namespace rs::test;
namespace fs = std::filesystem;
using A = TRSAcquireApi;

// Builds three volumes with a DCIM folder and a fourth, Plain, without one. Each picture is as
// wide as its volume's name is long, so a width of 3 means Zed or Mid and 11 means Alpha||Card.
// The members' order matters: params_ is destroyed before dcim_, whose raw pointer it was given,
// and dir_ outlives both.
class AcquireFrontEnd : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        for (const char* volume : {"Zed", "Alpha||Card", "Mid"}) {
            const std::string folder = dir_.File(std::string("vol/") + volume + "/DCIM/100TEST");
            fs::create_directories(folder);
            TRSBitmap b;
            ASSERT_TRUE(
                b.Allocate(static_cast<int32_t>(std::string(volume).size()), 2, TRSPixelFormat::rs24RGB));
            ASSERT_TRUE(b.Write(folder + "/one.png", -1, nullptr));
            ASSERT_TRUE(b.Write(folder + "/two.png", -1, nullptr));
        }
        fs::create_directories(dir_.File("vol/Plain/Pictures"));
        dcim_ =
            std::make_unique<TRSDcimAcquire>(nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{
                                                          MakeVolumeDeviceBackend({dir_.File("vol")})});
        params_.SetAttachedDCIMParams(dcim_.get());
    }
    // The index of the volume named Name among the camera-folder sources.
    int32_t IndexOf(const std::string& Name) {
        // Compares names exactly, including case. The tests look the position up here instead of
        // assuming the order in which the volumes are found.
        for (int32_t i = 0; i < dcim_->SourceCount(); ++i)
            if (dcim_->Sources(i).Name == Name)
                return i;
        return -1;
    }
    TempDir dir_;
    TScopedDialogs dialogs_;
    std::unique_ptr<TRSDcimAcquire> dcim_;
    TRSAcquireParams params_;
};

TEST_F(AcquireFrontEnd, ListsSourcesSortedAsDeviceStringsOrNames) {
    TStringList list;
    // With no interface named, the attached camera folders are listed too; Plain is missing from
    // the count of 3.
    params_.FillListWithSources(list, {}, false);
    ASSERT_EQ(list.Count(), 3);
    const int32_t alpha = IndexOf("Alpha||Card");
    // The number in the string is the source's position in dcim_, not its place in the sorted
    // list.
    EXPECT_EQ(list[0], "Alpha||Card||" + std::to_string(alpha) + "||DCM||DRV");
    EXPECT_EQ(list[2].substr(0, 5), "Zed||");
    params_.FillListWithSources(list, {A::rsaDCIM}, true);
    // Still 3 and not 6: filling replaces what the list held before.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "Mid");
    params_.FillListWithSources(list, {A::rsaTwain}, false);
    EXPECT_EQ(list.Count(), 0) << "the scanner engine lists nothing yet";
}

TEST_F(AcquireFrontEnd, SelectsByIndexNameAndDeviceString) {
    EXPECT_EQ(params_.SelectedSourceApi(), A::rsaNone);
    EXPECT_EQ(params_.SelectedSource(), TRSAcquireSource{});

    const int32_t alpha = IndexOf("Alpha||Card"), mid = IndexOf("Mid");
    // A name holding the separator is selected by its device string.
    ASSERT_TRUE(params_.SetSourceByStr("Alpha||Card||" + std::to_string(alpha) + "||DCM||DRV"));
    EXPECT_EQ(params_.SelectedSourceApi(), A::rsaDCIM);
    EXPECT_EQ(params_.SelectedSource().Name, "Alpha||Card");
    // The lower-case text selects "Mid", so a bare name matches without regard to case.
    ASSERT_TRUE(params_.SetSourceByStr("mid"));
    EXPECT_EQ(params_.SelectedSource().Location, mid);
    ASSERT_TRUE(params_.SetSource(A::rsaDCIM, std::string("Zed")));
    EXPECT_EQ(params_.SelectedSource().Name, "Zed");

    // What names no source is refused and keeps the selection.
    const struct {
        const char* Text;
    } refused[] = {{"Nobody"},           {""},
                   {"Zed||7||DCM||DRV"}, {"Zed||-1||DCM||DRV"},
                   {"Zed||0||TWN||SCN"}, {"Zed||0||XYZ||SCN"}};
    // The refused texts are an unknown name, an empty one, positions 7 and -1 outside the three
    // sources, and strings with TWN or XYZ where the listed sources have DCM.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Text);
        EXPECT_FALSE(params_.SetSourceByStr(r.Text));
        EXPECT_EQ(params_.LastError(), "Source not found");
        EXPECT_EQ(params_.SelectedSource().Name, "Zed");
        EXPECT_EQ(params_.SelectedSourceApi(), A::rsaDCIM);
    }
    // Valid positions run from 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(params_.SetSource(A::rsaDCIM, 3));
    EXPECT_FALSE(params_.SetSource(A::rsaNone, 0));
    // Zed exists among the camera folders only, so its name is not found under another interface.
    EXPECT_FALSE(params_.SetSource(A::rsaWIA, std::string("Zed")));
    EXPECT_TRUE(params_.SetSource(A::rsaDCIM, 0));
    // The successful call just before clears the message left by the refusals.
    EXPECT_TRUE(params_.LastError().empty());

    // Finding a source by name returns its description, again whatever the case; an unknown name
    // gives a default-constructed source.
    EXPECT_EQ(params_.FindSourceByName("MID"), MakeDcimAcquireSource(mid, "Mid", true));
    EXPECT_EQ(params_.FindSourceByName("Plain"), TRSAcquireSource{}) << "no DCIM folder";

    // Choosing on the camera folders themselves makes them the interface.
    TRSAcquireParams other;
    other.SetAttachedDCIMParams(dcim_.get());
    // The choice is made on dcim_ directly, without any SetSource call on other, which still has
    // to report the interface and the source.
    dcim_->SetSelectedSource(mid);
    EXPECT_EQ(other.SelectedSourceApi(), A::rsaDCIM);
    EXPECT_EQ(other.SelectedSource().Name, "Mid");
}

TEST_F(AcquireFrontEnd, AcquiresThroughTheSelectedInterface) {
    TRSBitmap b;
    EXPECT_FALSE(params_.Acquire(&b, nullptr, nullptr, false)) << "nothing selected";
    ASSERT_TRUE(params_.SetSourceByStr("Mid"));
    ASSERT_TRUE(params_.Acquire(&b, nullptr, nullptr, false));
    // The width 3 is the length of "Mid", showing that a picture of a three-letter volume arrived
    // and not one of Alpha||Card.
    EXPECT_EQ(b.Width(), 3);
    std::vector<int32_t> widths;
    // The callback form delivers every picture of the source: one.png and two.png, hence two
    // widths of 3.
    ASSERT_TRUE(params_.Acquire(
        [&](TRSBitmap* B, TObject*&, int32_t, int32_t) { widths.push_back(B->Width()); }, nullptr, false));
    EXPECT_EQ(widths, (std::vector<int32_t>{3, 3}));
    EXPECT_TRUE(params_.IsPixelTypeSupported(TRSAcquirePixelType::rsapOther));
    EXPECT_FALSE(params_.IsPixelTypeSupported(TRSAcquirePixelType::rsapFullColor));
}

} // namespace rs::acquirefrontend_test
