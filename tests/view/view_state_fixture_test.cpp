// The image view's state stream against streams stored before its writer moved: the same view
// writes the same bytes, and each stored stream read into a fresh view writes itself again
// byte for byte. The stored streams (tests/data/view/state/) were written by the view as it
// was; RS_WRITE_STATE_FIXTURES=1 writes them anew (only where the format is meant to change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classes.h"
#include "file_util.h"
#include "offscreen_view.h"
#include "rsutils_sys.h"
#include "rsxlayers.h"
#include "view_snapshot.h"

namespace rs::test::view_state_fixture_test {

// Where two byte strings first differ (the shorter one's length when one is the other's start).
size_t FirstDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
    size_t i = 0;
    while (i < A.size() && i < B.size() && A[i] == B[i])
        ++i;
    return i;
}

std::vector<uint8_t> State(TRastrumView& V) {
    TMemoryStream s;
    V.SaveState(s);
    return StreamBytes(s);
}

// A 300 x 200 picture in a 200 x 150 client.
std::unique_ptr<TRastrumView> Fresh() {
    auto v = OffscreenView(200, 150, TScrollStyle::ssBoth);
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    return v;
}

// Layer 0 current and selected alone, as loading leaves it (its record keeps the flag).
void Picture(TRastrumView& V) {
    V.RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    V.RSBitmap()->Fill(static_cast<double>(0x4080C0));
    V.Update();
    V.SetLayersCurrentEx(0, false, true, false);
}

// The views the stored streams come from: plain, zoomed with a selection and settings off
// their defaults, and with shape and image layers.
void Plain(TRastrumView& V) {
    Picture(V);
}

void Settings(TRastrumView& V) {
    Picture(V);
    V.SetImageHorizAlignment(TRSHAlign::rshRight);
    V.SetImageVertAlignment(TRSVAlign::rsvBottom);
    V.SetZoom(150);
    V.SetZoomY(175);
    V.SetViewX(40);
    V.SetViewY(30);
    V.SetZoomFilter(TResampleFilter::rfFastLinear);
    V.SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    V.SetDisplayGridKind(TRSGridKind::rsdgGuideLines);
    TRSSelectionOptions so;
    so.Include(TRSSelectionOption::rssoMoveable);
    V.SetSelectionOptions(so);
    V.SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miSelect});
    V.SetMouseInteractLayers(TRSMouseInteractLayers{TRSMouseInteractLayerItems::mlMoveLayers});
    V.SetScrollBarsAlwaysVisible(true);
    V.SetEnableAlphaChannel(false);
    V.SetScrollBars(TScrollStyle::ssVertical);
    V.Select(20, 30, 120, 90);
}

void Layers(TRastrumView& V) {
    Picture(V);
    auto shape = std::make_unique<TRSShapeLayer>(&V);
    shape->SetShape(TRSShape::rssEllipse);
    shape->SetBounds(40, 50, 90, 60);
    shape->SetName("Ellipse");
    V.LayersAdd(std::move(shape));
    auto image = std::make_unique<TRSImageLayer>(&V, 24, 16);
    image->Bitmap()->Fill(static_cast<double>(0x102030));
    image->SetPosX(100);
    image->SetPosY(70);
    image->SetOpacity(0.5);
    V.LayersAdd(std::move(image));
    V.Update();
    V.SetLayersCurrentEx(0, false, true, false);
}

// Every layer's GUID (random for a new layer) fixed, so that a view writes the same bytes twice.
void FixGuids(TRastrumView& V) {
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
        TGUID g;
        g.D1 = 0x5241530 + static_cast<uint32_t>(i);
        V.GetLayer(i)->SetGuid(g);
    }
}

class ViewStateFixtures : public TCodecsStartedTest {};

TEST_F(ViewStateFixtures, StoredStreamsAreWrittenAndReadBackByteForByte) {
    struct Case {
        const char* File;
        void (*Make)(TRastrumView&);
    } cases[] = {
        {"plain.state", Plain},
        {"settings.state", Settings},
        {"layers.state", Layers},
    };
    const bool write = std::getenv("RS_WRITE_STATE_FIXTURES") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = std::string(RS_TEST_DATA) + "/view/state/" + c.File;
        auto v = Fresh();
        c.Make(*v);
        FixGuids(*v);
        const std::vector<uint8_t> now = State(*v);
        if (write)
            WriteAll(path, now);
        const std::vector<uint8_t> stored = ReadBytes(path);
        ASSERT_FALSE(stored.empty()) << path;
        EXPECT_TRUE(now == stored) << now.size() << " bytes written, " << stored.size()
                                   << " stored, first difference at " << FirstDifference(now, stored);
        // Read into a fresh view, the stored stream writes itself again.
        auto w = Fresh();
        TMemoryStream s;
        s.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
        s.SetPosition(0);
        ASSERT_TRUE(w->LoadState(s));
        const std::vector<uint8_t> again = State(*w);
        EXPECT_TRUE(again == stored) << "written again: first difference at "
                                     << FirstDifference(again, stored);
    }
}

} // namespace rs::test::view_state_fixture_test
