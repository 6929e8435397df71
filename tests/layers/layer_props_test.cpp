// Layer property text: every kind's GetProperties read back by SetProperties gives the same
// text, whatever the locale; the keys each kind writes; values that cannot be read change
// nothing and give no notice; the escapes, random colours and point lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "classes.h"
#include "layer_kinds_sample.h"
#include "layer_owner_fake.h"
#include "random.h"
#include "required_tool.h"
#include "rsxlayers.h"

namespace rs {
namespace layer_props_test {

using test::TFakeLayerOwner;

std::vector<std::string> Lines(TRSLayer& L) {
    return test::PropertyLines(L);
}

// The value of Key in L's property text ("<absent>" when the layer does not write it).
std::string Value(TRSLayer& L, const std::string& Key) {
    for (const std::string& s : Lines(L))
        if (s.rfind(Key + "=", 0) == 0)
            return s.substr(Key.size() + 1);
    return "<absent>";
}

// The same lines. The box of a line or polyline comes from its points, which the text holds
// rounded (a polyline's in range units of the box): those numbers may move by 2.
void ExpectSameText(const std::vector<std::string>& Got, const std::vector<std::string>& Want,
                    const std::string& Kind) {
    ASSERT_EQ(Got.size(), Want.size()) << Kind;
    for (size_t i = 0; i < Got.size(); ++i) {
        const std::string key = Want[i].substr(0, Want[i].find('='));
        const bool near = key == "RSLP_Width" || key == "RSLP_Height" || key == "RSLP_PosX" ||
                          key == "RSLP_PosY" || key == "RSLP_PolylinePoints";
        if (!near) {
            EXPECT_EQ(Got[i], Want[i]) << Kind;
            continue;
        }
        const std::string g = Got[i].substr(key.size() + 1) + ",", w = Want[i].substr(key.size() + 1) + ",";
        std::vector<int32_t> gv, wv;
        for (const std::string* t : {&g, &w})
            for (size_t from = 0, c; (c = t->find(',', from)) != std::string::npos; from = c + 1)
                (t == &g ? gv : wv).push_back(std::stoi(t->substr(from, c - from)));
        ASSERT_EQ(gv.size(), wv.size()) << Kind << " " << key;
        for (size_t j = 0; j < gv.size(); ++j)
            EXPECT_NEAR(gv[j], wv[j], 2) << Kind << " " << Got[i] << " / " << Want[i];
    }
}

TEST(LayerProps, EveryKindReadsBackItsOwnText) {
    for (TRSLayerKind kind : test::kAllLayerKinds) {
        TFakeLayerOwner V;
        V.AddImage(200, 150);
        TRSLayer* A = test::AddSampleLayer(V, kind);
        TStringList text;
        A->GetProperties(text);
        TRSLayer* B = test::AddLayerOfKind(V, kind);
        B->SetProperties(text);
        ExpectSameText(Lines(*B), Lines(*A), A->KindStr());
        EXPECT_EQ(B->Name(), "sample");
        EXPECT_EQ(B->Opacity(), 0.375);
    }
}

// A turned angle layer reads back its box, points and angle whatever order its lines come
// in: the turn must not turn the arms read from the text again, nor grow the box.
TEST(LayerProps, TurnedAngleReadsBackInAnyOrder) {
    struct Size {
        int32_t w, h;
    } sizes[] = {{100, 100}, {240, 60}, {30, 170}, {7, 9}};
    const double turns[] = {0, 30, 90, 135, 270, -45.5};
    std::mt19937 shuffle(7);
    for (const Size& sz : sizes)
        for (const double turn : turns) {
            TFakeLayerOwner V;
            V.AddImage(300, 300);
            auto* A = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
            A->SetBounds(20, 30, sz.w, sz.h);
            const TPoint p[3] = {{0, 300}, {400, 1000}, {1000, 0}};
            A->SetPoints(p, TRSPointBase::rspbRange);
            A->SetRotate(turn);
            TStringList text;
            A->GetProperties(text);
            const std::vector<std::string> want = Lines(*A);
            std::vector<std::string> order = want;
            for (int32_t pass = 0; pass < 3; ++pass) {
                if (pass == 1)
                    std::reverse(order.begin(), order.end());
                if (pass == 2)
                    std::shuffle(order.begin(), order.end(), shuffle);
                TStringList list;
                for (const std::string& s : order)
                    list.Add(s);
                auto* B = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
                B->SetProperties(list);
                const std::string what =
                    std::to_string(sz.w) + "x" + std::to_string(sz.h) + " at " + std::to_string(turn);
                EXPECT_EQ(Lines(*B), want) << what << " pass " << pass;
                EXPECT_NEAR(B->Width(), A->Width(), 1) << what << " pass " << pass;
                EXPECT_NEAR(B->Height(), A->Height(), 1) << what << " pass " << pass;
                EXPECT_NEAR(B->PosX(), A->PosX(), 1) << what << " pass " << pass;
                EXPECT_NEAR(B->PosY(), A->PosY(), 1) << what << " pass " << pass;
                EXPECT_NEAR(B->SweepAngle(), A->SweepAngle(), 0.5) << what << " pass " << pass;
                EXPECT_NEAR(B->StartAngle(), A->StartAngle(), 0.5) << what << " pass " << pass;
            }
        }
}

// A single size or position key of an angle layer is its inner box, which the arms span;
// the margins of arc and label come on top.
TEST(LayerProps, AngleBoxKeysAreTheInnerBox) {
    TFakeLayerOwner V;
    V.AddImage(300, 300);
    auto* A = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
    A->SetProperties("RSLP_PosX", "50");
    A->SetProperties("RSLP_PosY", "60");
    A->SetProperties("RSLP_Width", "120");
    A->SetProperties("RSLP_Height", "80");
    EXPECT_EQ(Value(*A, "RSLP_PosX"), "50");
    EXPECT_EQ(Value(*A, "RSLP_Width"), "120");
    EXPECT_EQ(Value(*A, "RSLP_Height"), "80");
    TRSAnglePoints P;
    A->GetPointEx(P, TRSPointBase::rspbBitmap);
    EXPECT_EQ(P[0], (TPoint{50, 60}));
    EXPECT_EQ(P[1], (TPoint{50, 140}));
    EXPECT_EQ(P[2], (TPoint{170, 140}));
    EXPECT_LE(A->PosX(), 50);
    EXPECT_GE(A->Width(), 120);
    EXPECT_NEAR(A->SweepAngle(), 270, 1e-9);
    A->SetProperties("RSLP_Width", "0");
    EXPECT_EQ(Value(*A, "RSLP_Width"), "1");
}

TEST(LayerProps, TextIsTheSameUnderAGermanLocale) {
    std::vector<std::vector<std::string>> plain;
    TFakeLayerOwner V;
    V.AddImage(200, 150);
    std::vector<TRSLayer*> layers;
    for (TRSLayerKind kind : test::kAllLayerKinds) {
        layers.push_back(test::AddSampleLayer(V, kind));
        plain.push_back(Lines(*layers.back()));
    }
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        FAIL() << test::NotInstalled("the locale de_DE.UTF-8", "locales-all");
    std::vector<std::vector<std::string>> german;
    for (TRSLayer* L : layers)
        german.push_back(Lines(*L));
    // Read back under the locale too: "0.375" must not become 0 or 375.
    TRSLayer* B = test::AddLayerOfKind(V, TRSLayerKind::rslkText);
    B->SetProperties("RSLP_Opacity", "0.375");
    const double readBack = B->Opacity();
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(german, plain);
    EXPECT_EQ(readBack, 0.375);
    EXPECT_EQ(Value(*layers[0], "RSLP_Opacity"), "0.375");
}

// What each kind writes and leaves out.
TEST(LayerProps, KeysPerKind) {
    struct Case {
        TRSLayerKind kind;
        std::vector<std::string> present, absent;
    } cases[] = {
        {TRSLayerKind::rslkImage,
         {"RSLP_RotateCenterX", "RSLP_RotateCenterY", "RSLP_ImageResampleFilter", "RSLP_BorderColor"},
         {"RSLP_FontName", "RSLP_FontSize", "RSLP_FontColor", "RSLP_Shape", "RSLP_Text"}},
        {TRSLayerKind::rslkShape,
         {"RSLP_Shape", "RSLP_ShapeModifier", "RSLP_BorderColor"},
         {"RSLP_FontName", "RSLP_RotateCenterX", "RSLP_RotateCenterY", "RSLP_ImageResampleFilter"}},
        {TRSLayerKind::rslkLine,
         {"RSLP_LineColor", "RSLP_LinePoints", "RSLP_FontName", "RSLP_LabelText", "RSLP_BorderShape"},
         {"RSLP_BorderColor", "RSLP_BorderWidth", "RSLP_RotateCenterX", "RSLP_PolylinePoints"}},
        {TRSLayerKind::rslkPolyline,
         {"RSLP_PolylinePoints", "RSLP_PolylineClosed", "RSLP_AutoSize", "RSLP_BorderColor"},
         {"RSLP_FontName", "RSLP_LabelText", "RSLP_RotateCenterX"}},
        {TRSLayerKind::rslkText,
         {"RSLP_Text", "RSLP_RichText", "RSLP_FontName", "RSLP_BorderShape", "RSLP_AutoSize",
          "RSLP_HorzMargin"},
         {"RSLP_LabelText", "RSLP_LinePoints", "RSLP_RotateCenterX"}},
        {TRSLayerKind::rslkAngle,
         {"RSLP_AnglePoints", "RSLP_AngleMode", "RSLP_LabelText", "RSLP_FontName"},
         {"RSLP_Text", "RSLP_BorderShape", "RSLP_RotateCenterX"}},
    };
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        V.AddImage(100, 100);
        TRSLayer* L = test::AddSampleLayer(V, c.kind);
        for (const std::string& k : c.present)
            EXPECT_NE(Value(*L, k), "<absent>") << L->KindStr() << " " << k;
        for (const std::string& k : c.absent)
            EXPECT_EQ(Value(*L, k), "<absent>") << L->KindStr() << " " << k;
        // Every line is key=value with a key of the property set.
        for (const std::string& s : Lines(*L))
            EXPECT_EQ(s.rfind("RSLP_", 0), 0u) << s;
    }
}

// How single values are read.
TEST(LayerProps, ValueForms) {
    TFakeLayerOwner V;
    TRSLayer* L = V.AddImage(10, 10);
    struct Case {
        const char* key;
        const char* value;
        double opacity;
    } opacities[] = {
        {"rslp_opacity", "  0.5 ", 0.5}, {"RSLP_OPACITY", "0,25", 0.25}, {" RSLP_Opacity ", "1", 1}};
    for (const Case& c : opacities) {
        L->SetProperties(c.key, c.value);
        EXPECT_EQ(L->Opacity(), c.opacity) << c.key << "=" << c.value;
    }
    struct Bool {
        const char* value;
        bool visible;
    } bools[] = {{"yes", false}, {"t", true}, {"0", false}, {"TRUE", true}, {"no", false}, {"1", true}};
    for (const Bool& b : bools) {
        L->SetProperties("RSLP_Visible", b.value);
        EXPECT_EQ(L->Visible(), b.visible) << b.value;
    }
    // A list with its own separator per line; a line without one is ignored.
    TStringList list;
    list.Add("RSLP_Name=  a name  ");
    list.Add("no separator here");
    list.Add("RSLP_Transparency=99");
    L->SetProperties(list);
    EXPECT_EQ(L->Name(), "a name");
    EXPECT_EQ(L->Transparency(), 99);
    L->SetProperties("RSLP_FillColor", "clRed");
    EXPECT_EQ(L->FillColor(), clRed);
    L->SetProperties("RSLP_FillColor", Value(*L, "RSLP_FillColor"));
    EXPECT_EQ(L->FillColor(), clRed);
}

// A value that is no value of its form changes nothing and tells the view nothing; an
// unknown key still counts as a change.
TEST(LayerProps, BadValuesChangeNothing) {
    TFakeLayerOwner V;
    V.AddImage(100, 100);
    TRSLayer* L = test::AddSampleLayer(V, TRSLayerKind::rslkShape);
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"RSLP_Width", "wide"},         {"RSLP_Width", ""},        {"RSLP_Opacity", "half"},
                 {"RSLP_Transparency", "1.5"},   {"RSLP_Operation", "999"}, {"RSLP_Operation", "-1"},
                 {"RSLP_FillColor", "clNoSuch"}, {"RSLP_Shape", "112"},     {"RSLP_Rotate", "nan"},
                 {"RSLP_FillGradient", "17"}};
    const std::vector<std::string> before = Lines(*L);
    for (const Case& c : cases) {
        V.Pending = 0;
        L->SetProperties(c.key, c.value);
        EXPECT_EQ(V.Pending, 0) << c.key << "=" << c.value;
        EXPECT_EQ(Lines(*L), before) << c.key << "=" << c.value;
    }
    V.Pending = 0;
    L->SetProperties("RSLP_NoSuchKey", "1");
    EXPECT_GT(V.Pending, 0);
    V.Pending = 0;
    L->SetProperties("", "1");
    EXPECT_EQ(V.Pending, 0);
}

TEST(LayerProps, LineBreaksTravelAsAnEscape) {
    TFakeLayerOwner V;
    auto* T = static_cast<TRSTextLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkText));
    T->SetText("one\r\ntwo\r\n\r\nthree");
    EXPECT_EQ(Value(*T, "RSLP_Text"), "one/**/two/**//**/three");
    auto* U = static_cast<TRSTextLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkText));
    U->SetProperties("RSLP_Text", Value(*T, "RSLP_Text"));
    EXPECT_EQ(U->Text(), "one\r\ntwo\r\n\r\nthree");
}

// "-1" gives random colours with every channel 0..254, "-2" light ones (105..254); a line
// layer's border key colours the line and the label border, each with a colour of its own.
TEST(LayerProps, RandomColours) {
    TFakeLayerOwner V;
    auto* Ln = static_cast<TRSLineLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkLine));
    RandSeed = 12345;
    int32_t differ = 0;
    for (int i = 0; i < 20; ++i) {
        Ln->SetProperties("RSLP_BorderColor", "-1");
        const TColor a = Ln->LineColor(), b = Ln->LabelBorderColor();
        differ += a != b;
        for (TColor c : {a, b}) {
            EXPECT_EQ(c & 0xFF000000, 0);
            for (int shift : {0, 8, 16})
                EXPECT_LE((c >> shift) & 0xFF, 254);
        }
        Ln->SetProperties("RSLP_FillColor", "-2");
        for (int shift : {0, 8, 16}) {
            EXPECT_GE((Ln->FillColor() >> shift) & 0xFF, 105);
            EXPECT_LE((Ln->FillColor() >> shift) & 0xFF, 254);
        }
    }
    EXPECT_GE(differ, 19);
}

TEST(LayerProps, PolylinePointLists) {
    TFakeLayerOwner V;
    V.AddImage(300, 300);
    auto* P = static_cast<TRSPolylineLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkPolyline));
    P->SetAutoSize(false);
    P->SetBounds(100, 100, 200, 50);
    P->SetProperties("RSLP_PolylinePoints", "0, 0,1000,0 ,1000,1000");
    ASSERT_EQ(P->PointCount(), 3);
    EXPECT_EQ(P->GetPointEx(0, TRSPointBase::rspbBitmap).X, 100);
    EXPECT_EQ(P->GetPointEx(1, TRSPointBase::rspbBitmap).X, 300);
    EXPECT_EQ(P->GetPointEx(2, TRSPointBase::rspbBitmap).Y, 150);
    P->SetProperties("RSLP_PolylinePoints", "0,0,1000");
    EXPECT_EQ(P->PointCount(), 1);
    // What came before a bad number stays (the list was cleared first).
    P->SetProperties("RSLP_PolylinePoints", "0,0,500,500,x,1");
    EXPECT_EQ(P->PointCount(), 2);
    auto* A = static_cast<TRSAngleLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkAngle));
    const std::string before = Value(*A, "RSLP_AnglePoints");
    A->SetProperties("RSLP_AnglePoints", "0,0,1000,1000");
    EXPECT_EQ(Value(*A, "RSLP_AnglePoints"), before) << "a short list changes nothing";
    A->SetProperties("RSLP_AnglePoints", "0,1000,0,0,1000,0");
    EXPECT_EQ(Value(*A, "RSLP_AnglePoints"), "0,1000,0,0,1000,0");
    auto* Ln = static_cast<TRSLineLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkLine));
    Ln->SetProperties("RSLP_LinePoints", "5,6,45,36");
    EXPECT_EQ(Value(*Ln, "RSLP_LinePoints"), "5,6,45,36");
}

} // namespace layer_props_test
} // namespace rs
