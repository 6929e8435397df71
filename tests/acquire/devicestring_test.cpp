// Device strings of the acquisition sources: writing and reading back (names holding the
// separator too), the codes read ignoring case, and the texts that are not device strings.
#include <gtest/gtest.h>

#include "rsacquire.h"
#include "rsdefs.h"

namespace rs::devicestring_test {

using A = TRSAcquireApi;
using D = TRSAcquireDeviceType;

TEST(DeviceString, WritesAndReadsBackEverySource) {
    const TRSAcquireSource sources[] = {
        {A::rsaTwain, 0, "Office Scanner", D::rsadScanner},
        {A::rsaWIA, 3, "Cam||Front", D::rsadCamera},
        {A::rsaDCIM, 12, "", D::rsadDrive},
        {A::rsaDCIM, 1, "Phone||", D::rsadDevice},
        {A::rsaTwain, 7, "||||", D::rsadUnknown},
        {A::rsaWIA, -1, "x||-1||TWN||SCN", D::rsadScanner},
    };
    for (const auto& s : sources) {
        const std::string text = AcquireSourceToStr(s);
        SCOPED_TRACE(text);
        EXPECT_TRUE(IsRawDeviceString(text));
        EXPECT_EQ(StrToAcquireSource(text), s);
    }
    EXPECT_EQ(AcquireSourceToStr({A::rsaTwain, 0, "Office Scanner", D::rsadScanner}),
              "Office Scanner||0||TWN||SCN");
    EXPECT_EQ(AcquireSourceToStr({A::rsaDCIM, 2, "E:", D::rsadDrive}), "E:||2||DCM||DRV");
    EXPECT_EQ(AcquireSourceToStr(TRSAcquireSource{}), "||-1||---||---");
}

TEST(DeviceString, ReadsCodesIgnoringCaseAndUnknownOnesAsEmpty) {
    struct {
        const char* Text;
        TRSAcquireSource Expected;
    } const cases[] = {
        {"Flatbed||1||twn||scn", {A::rsaTwain, 1, "Flatbed", D::rsadScanner}},
        {"Card||0||Dcm||dEv", {A::rsaDCIM, 0, "Card", D::rsadDevice}},
        {"Cam||+4||WIA||CAM", {A::rsaWIA, 4, "Cam", D::rsadCamera}},
        {"Odd||2||WIA||XYZ", {A::rsaWIA, 2, "Odd", D::rsadUnknown}},
        {"Other||2||ABC||SCN", {}},
        {"Empty||-1||---||---", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StrToAcquireSource(c.Text), c.Expected);
    }
}

TEST(DeviceString, RefusesTextThatIsNotADeviceString) {
    const char* const bad[] = {
        "Office Scanner",              // a plain name
        "a||0||TWN|SCN",               // too short
        "Name||x||TWN||SCN",           // the location is no number
        "Name|| 1||TWN||SCN",          // nor with a blank
        "Name||||TWN||SCN",            // an empty location
        "NameNoSep012||TWN||SCN",      // no separator before the location
        "Name||1|xTWN||SCN",           // a separator out of place
        "Name||99999999999||TWN||SCN", // too large for the location
    };
    for (const char* s : bad) {
        SCOPED_TRACE(s);
        try {
            StrToAcquireSource(s);
            ADD_FAILURE() << "read as a device string";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Invalid Raw Device String");
        }
    }
    EXPECT_FALSE(IsRawDeviceString("a||0||TWN|SCN"));
    EXPECT_TRUE(IsRawDeviceString("||||TWN||SCN")) << "twelve characters in form";
}

TEST(DeviceString, CameraFolderSources) {
    EXPECT_EQ(MakeDcimAcquireSource(0, "", false),
              (TRSAcquireSource{A::rsaDCIM, 0, "Device", D::rsadDevice}));
    EXPECT_EQ(MakeDcimAcquireSource(2, "CARD", true),
              (TRSAcquireSource{A::rsaDCIM, 2, "CARD", D::rsadDrive}));
}

} // namespace rs::devicestring_test
