// Layer records and property texts pinned against a golden file made before the record and
// the property keys moved onto the layers' field tables: every kind's record and text, a
// record of every stored version of every kind read and written again, and every key set
// to a few values on every kind (the lines that change, and whether the view heard of it).
// RS_UPDATE_GOLDEN=1 rewrites tests/data/layers/layer_fields_golden.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classes.h"
#include "hash.h"
#include "layer_kinds_sample.h"
#include "layer_owner_fake.h"
#include "layer_record_builder.h"
#include "rsxlayers.h"

namespace rs {
namespace layer_fields_golden_test {

using test::Bytes;
using test::TFakeLayerOwner;
using test::TRecordBytes;

const char* const kGolden = RS_TEST_DATA "/layers/layer_fields_golden.txt";

std::string Hex(const Bytes& B) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string r;
    for (uint8_t b : B) {
        r += kHex[b >> 4];
        r += kHex[b & 15];
    }
    return r;
}

std::string Sha(const std::string& S) {
    return HashToHex(THashAlgorithm::haSHA256, S.data(), S.size()).substr(0, 16);
}

Bytes Saved(TRSLayer& L) {
    TMemoryStream s;
    L.SaveToStream(s, false, -2); // raw pixels: no compressor in the bytes
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

std::string Text(TRSLayer& L) {
    std::string r;
    for (const std::string& s : test::PropertyLines(L))
        r += s + "\n";
    return r;
}

// A few common fields away from their defaults, on top of the kind's sample.
TRSLayer* Sample(TFakeLayerOwner& V, TRSLayerKind Kind) {
    V.AddImage(200, 150);
    TRSLayer* L = test::AddSampleLayer(V, Kind);
    TGUID g{};
    g.D1 = 0x01020304;
    L->SetGuid(g); // new layers get a random one
    L->SetHint("hint");
    L->SetURL("u");
    L->SetTransparency(200);
    L->SetFillColor2(0x00445566);
    L->SetTag(9);
    L->SoftShadow().Enabled = true;
    L->SoftShadow().SetOffsetXD(2.5);
    L->InnerGlow().Radius = 3.25;
    L->RS_TextStyling().SetBorderWidth(2);
    L->SetRulerUnits(TRSUnits::rsuMillimeters);
    L->Update();
    return L;
}

// ---- old records built from the stored layout ----

void Font(TRecordBytes& R) {
    R.I32(4).Raw({'A', 0, 'r', 0, 'i', 0, 'a', 0}).U8(1).I32(0x00112233).I32(-14).U8(1);
}

// The tail of Kind as a record of Version holds it.
Bytes Tail(TRSLayerKind Kind, int32_t V) {
    TRecordBytes r;
    switch (Kind) {
    case TRSLayerKind::rslkImage:
        r.U8(1).Zeros(7).F64(2).U8(1).U8(1).Zeros(6).U8(2).U8(1).U8(0).I32(-1);
        break;
    case TRSLayerKind::rslkShape:
        r.U8(7).I32(4);
        break;
    case TRSLayerKind::rslkLine:
        r.I32(0x0000FF).I32(3).I32(0x00FF00);
        Font(r);
        r.Wide("label").U8(1).U8(2).U8(3).U8(1).I32(12).U8(1).U8(2);
        if (V >= 9000)
            r.F64(0.25);
        if (V < 7002)
            r.Zeros(8);
        if (V < 9000)
            r.Zeros(8);
        if (V >= 7001 && V < 9000)
            r.U8(0);
        if (V >= 7004 && V < 10101)
            r.U8(1).U8(2);
        if (V >= 8000)
            r.F64(0.5).F64(0.75).U8(1);
        if (V >= 9000)
            r.F64(20).F64(30).F64(90).F64(60).I32(1).I32(2).I32(3).I32(4);
        break;
    case TRSLayerKind::rslkPolyline:
        r.I32(3);
        if (V >= 8006)
            r.F64(20).F64(10).F64(100).F64(50).F64(40).F64(70);
        else
            r.I32(0).I32(0).I32(1000).I32(500).I32(200).I32(1000);
        r.U8(1);
        if (V >= 8000)
            r.U8(1);
        break;
    case TRSLayerKind::rslkText:
        r.Wide("some text");
        if (V >= 8006)
            r.Wide("{\\rtf1 x}").U8(1);
        r.U8(3);
        Font(r);
        r.U8(1).U8(0).U8(2).U8(1);
        if (V >= 8000)
            r.U8(1).F64(0.1).F64(0.2).U8(2);
        if (V >= 8000 && V < 10101)
            r.U8(1).U8(1);
        if (V >= 8002)
            r.F64(12.5);
        if (V >= 9025)
            r.F64(0.05).F64(-0.05);
        break;
    case TRSLayerKind::rslkAngle:
        Font(r);
        r.Wide("%s deg").I32(3).U8(2);
        r.I32(0).I32(0).I32(500).I32(1000).I32(1000).I32(0);
        r.F64(10).F64(20).F64(300).F64(200).F64(0).I32(1).I32(1).I32(1).I32(1);
        if (V >= 10210)
            r.F64(61.5);
        break;
    }
    return r.B;
}

constexpr int32_t kVersions[] = {6400, 7001, 7004, 8000,  8002,  8003,  8005,  8006,
                                 9000, 9010, 9025, 10000, 10100, 10101, 10210, 10310};

// What every case gives, one line each (the golden file's lines).
std::vector<std::string> Outcomes() {
    std::vector<std::string> out;
    // Every kind's current record and text.
    for (TRSLayerKind kind : test::kAllLayerKinds) {
        TFakeLayerOwner V;
        TRSLayer* L = Sample(V, kind);
        out.push_back("record " + L->KindStr() + " " + Hex(Saved(*L)));
        for (const std::string& s : test::PropertyLines(*L))
            out.push_back("text " + L->KindStr() + " " + s);
    }
    // A record of every version read, then written and described.
    for (int32_t version : kVersions)
        for (TRSLayerKind kind : test::kAllLayerKinds) {
            TFakeLayerOwner V;
            V.AddImage(400, 300);
            TRSLayer* L = test::AddLayerOfKind(V, kind);
            test::TCommonValues c;
            Bytes body = test::CommonPart(version, c);
            test::Append(body, Tail(kind, version));
            const Bytes rec = test::Framed(version, static_cast<int32_t>(kind), body);
            std::string line = "version " + std::to_string(version) + " " + L->KindStr() + " ";
            try {
                TBytesStream s(rec);
                L->LoadFromStream(s);
                // Written again first, then described: reading some keys lays a layer out
                // (the angle layer's size), so the order is fixed, not left to the compiler.
                const std::string saved = Sha(Hex(Saved(*L)));
                line += std::to_string(s.Position()) + " " + Sha(Text(*L)) + " " + saved;
            } catch (const std::exception& e) {
                line += std::string("raises ") + e.what();
            }
            out.push_back(line);
        }
    // Every key on every kind: the keys any kind writes, and the commands.
    std::set<std::string> keys = {"RSLP_LAYER_CACHE_CLEAR",
                                  "RSLP_RestorePreferredAspectRatio",
                                  "RSLP_RestoreAspectRatio",
                                  "RSLP_IsRuler",
                                  "RSLP_RestoreSize",
                                  "RSLP_LineLength",
                                  "RSLP_StartAngle",
                                  "RSLP_EndAngle",
                                  "RSLP_InvertAngle",
                                  "RSLP_IncreaseAngle",
                                  "RSLP_DecreaseAngle",
                                  "RSLP_SizeToFit",
                                  "RSLP_Unknown"};
    for (TRSLayerKind kind : test::kAllLayerKinds) {
        TFakeLayerOwner V;
        for (const std::string& s : test::PropertyLines(*Sample(V, kind)))
            keys.insert(s.substr(0, s.find('=')));
    }
    const char* const values[] = {"7", "2,5", "True", "clRed", "12,34,56,78,90,21", "x"};
    for (TRSLayerKind kind : test::kAllLayerKinds)
        for (const std::string& key : keys)
            for (const char* value : values) {
                TFakeLayerOwner V;
                TRSLayer* L = Sample(V, kind);
                const std::vector<std::string> before = test::PropertyLines(*L);
                const int32_t pending = V.Pending;
                L->SetProperties(key, value);
                const bool heard = V.Pending != pending;
                const std::vector<std::string> after = test::PropertyLines(*L);
                std::string line =
                    "set " + L->KindStr() + " " + key + "=" + value + (heard ? " heard" : " quiet");
                if (after.size() != before.size())
                    line += " lines " + std::to_string(after.size());
                for (size_t i = 0; i < after.size(); ++i)
                    if (i >= before.size() || after[i] != before[i])
                        line += " | " + after[i];
                out.push_back(line);
            }
    return out;
}

TEST(LayerFieldsGolden, RecordsAndTextsAsBefore) {
    const std::vector<std::string> got = Outcomes();
    // RS_UPDATE_GOLDEN=1 rewrites the golden first (as the picture goldens do); the
    // comparison below runs either way.
    if (const char* update = std::getenv("RS_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream out(kGolden, std::ios::binary);
        for (const std::string& s : got)
            out << s << "\n";
    }
    std::ifstream f(kGolden, std::ios::binary);
    ASSERT_TRUE(f) << kGolden;
    std::vector<std::string> want;
    for (std::string s; std::getline(f, s);)
        want.push_back(s);
    ASSERT_EQ(got.size(), want.size());
    int32_t shown = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && shown++ < 40)
            ADD_FAILURE() << "line " << i + 1 << "\n got: " << got[i] << "\nwant: " << want[i];
}

} // namespace layer_fields_golden_test
} // namespace rs
