// The render operations' names: each list shows every operation once, at its ordinal (a
// stored layer or a brush setting keeps the ordinal, the list the name).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rsrenderops.h"

namespace rs::rsrenderops_test {

TEST(RenderOperationNames, EveryOperationHasItsOwnCaptionAndShortName) {
    using enum TRSRenderOperation;
    struct TCase {
        TRSRenderOperation Op;
        const char* Caption;
        const char* Short;
    } cases[] = {
        {rslNormal, "Normal", "Normal"},
        {rslSub, "Difference", "Sub"},
        {rslMAX, "Max (Lighten)", "MAX"},
        {rslColorEdge, "Color Edge", "ColorEdge"},
        {rslLuminosity, "Luminosity", "Luminosity"},
        {rslStereoColorDubois, "Stereo Color Dubois", "StereoColorDubois"},
        {rslLuminosity2, "Luminosity 2", "Luminosity2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        EXPECT_STREQ(RenderOperationCaption(c.Op), c.Caption);
        EXPECT_STREQ(RenderOperationShortName(c.Op), c.Short);
    }
    std::set<std::string> captions, shorts;
    for (int op = 0; op < TRSRenderOperationCount; ++op) {
        captions.insert(RenderOperationCaption(static_cast<TRSRenderOperation>(op)));
        shorts.insert(RenderOperationShortName(static_cast<TRSRenderOperation>(op)));
    }
    EXPECT_EQ(captions.size(), size_t(TRSRenderOperationCount));
    EXPECT_EQ(shorts.size(), size_t(TRSRenderOperationCount));
    EXPECT_EQ(captions.count(""), 0u);
}

} // namespace rs::rsrenderops_test
