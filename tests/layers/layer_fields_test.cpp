// The layers' field tables as a whole: names unique per table, every stored entry on one
// side of the legacy line with its stream routines, enumerations with their ordinal range,
// and every key a layer's tables give a text form written by GetProperties (a key left out
// of the written order would vanish from the text unnoticed).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "layer_kinds_sample.h"
#include "layer_owner_fake.h"
#include "rsxlayers.h"
#include "rsxlayers_fields_p.h"

namespace rs {

namespace layer_fields_test {

using test::TFakeLayerOwner;

void ExpectSoundTable(std::span<const TRSLayerField> Table, const std::string& What) {
    std::set<std::string> names;
    for (const TRSLayerField& f : Table) {
        EXPECT_TRUE(names.insert(f.Name).second) << What << ": " << f.Name << " twice";
        if (f.Options.Stored) {
            EXPECT_TRUE(f.Write && f.Read) << What << ": " << f.Name;
            const bool legacy = f.Options.Before <= LayerRecordOldestVersion;
            EXPECT_TRUE(legacy || f.Options.Since >= LayerRecordOldestVersion)
                << What << ": " << f.Name << " would be read from legacy records too";
        }
        if (f.Options.Named) {
            EXPECT_EQ(std::string(f.Name).rfind("RSLP_", 0), 0u) << What << ": " << f.Name;
        } else {
            EXPECT_TRUE(f.Options.Stored) << What << ": " << f.Name << " neither stored nor named";
        }
        if (f.Kind == TRSFieldKind::fkEnum) {
            EXPECT_TRUE(f.Limited && f.Max > 0) << What << ": " << f.Name << " without its ordinals";
        }
    }
}

TEST(LayerFields, TablesAreSound) {
    ExpectSoundTable(TRSLayerFields::Base(), "common");
    for (TRSLayerKind kind : test::kAllLayerKinds) {
        TFakeLayerOwner V;
        TRSLayer* L = test::AddLayerOfKind(V, kind);
        ExpectSoundTable(TRSLayerFields::KindTable(*L), L->KindStr());
    }
}

TEST(LayerFields, EveryReadableKeyIsWritten) {
    for (TRSLayerKind kind : test::kAllLayerKinds) {
        TFakeLayerOwner V;
        V.AddImage(100, 100);
        TRSLayer* L = test::AddSampleLayer(V, kind);
        std::set<std::string> readable, written;
        for (std::span<const TRSLayerField> t : {TRSLayerFields::KindTable(*L), TRSLayerFields::Base()})
            for (const TRSLayerField& f : t)
                if (f.Options.Named && TRSLayerFields::FindKey(*L, f.Name) == &f && f.GetText)
                    readable.insert(f.Name);
        for (const std::string& s : test::PropertyLines(*L))
            written.insert(s.substr(0, s.find('=')));
        EXPECT_EQ(written, readable) << L->KindStr();
    }
}

} // namespace layer_fields_test
} // namespace rs
