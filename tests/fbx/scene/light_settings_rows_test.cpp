// The light-settings setters that only other file formats use: each must
// change its own field and no other, travel with an assignment (a scene's
// copy and template) and go back with the restore of the defaults (a
// scene's Clear).
#include "FieldChanges.h"

#include "fbx/scene/FbxGlobalLightSettings.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace light_settings_rows_test {

using Fields = FieldSnapshot;

// Every plain field of the settings, by name.
Fields FieldsOf(const FbxGlobalLightSettings& light)
{
    // Each colour is split into its four channels, so a setter that touches one channel shows up
    // under that one name.
    Fields fields;
    // Bools, the fog mode and the plane count pass through `double`, so one map type holds every
    // field. A repeated name would overwrite the earlier entry.
    auto put = [&fields](const char* name, double value) { fields[name] = value; };
    const FbxColor ambient = light.GetAmbientColor();
    put("ambient red", ambient.mRed);
    put("ambient green", ambient.mGreen);
    put("ambient blue", ambient.mBlue);
    put("ambient alpha", ambient.mAlpha);
    put("fog enable", light.GetFogEnable());
    const FbxColor fog = light.GetFogColor();
    put("fog red", fog.mRed);
    put("fog green", fog.mGreen);
    put("fog blue", fog.mBlue);
    put("fog alpha", fog.mAlpha);
    put("fog mode", light.GetFogMode());
    put("fog start", light.GetFogStart());
    put("fog end", light.GetFogEnd());
    put("fog density", light.GetFogDensity());
    put("shadow enable", light.GetShadowEnable());
    put("shadow intensity", light.GetShadowIntensity());
    put("shadow planes", light.GetShadowPlaneCount());
    return fields;
}

// `name` only labels the row. `set` applies one setter to a given object. `changes` is the exact
// set of field names from `FieldsOf` expected to differ from the defaults.
struct SetterRow
{
    const char* name;
    std::function<void(FbxGlobalLightSettings&)> set;
    std::set<std::string> changes;
};

TEST(LightSettingsRows, EachSetterChangesItsFieldTravelsWithCopiesAndRestores)
{
    // Each value here must differ from the default of every field listed with it; a value equal to
    // its default would leave that name out of the changed set and fail the row.
    const SetterRow rows[] = {
        {"SetAmbientColor", [](FbxGlobalLightSettings& l) { l.SetAmbientColor(FbxColor(0.1, 0.2, 0.3, 0.5)); },
         {"ambient red", "ambient green", "ambient blue", "ambient alpha"}},
        {"SetFogColor", [](FbxGlobalLightSettings& l) { l.SetFogColor(FbxColor(0.6, 0.7, 0.8, 0.9)); },
         {"fog red", "fog green", "fog blue", "fog alpha"}},
        {"SetFogMode", [](FbxGlobalLightSettings& l) { l.SetFogMode(2); }, {"fog mode"}},
        {"SetFogDensity", [](FbxGlobalLightSettings& l) { l.SetFogDensity(0.25); }, {"fog density"}},
        {"SetShadowEnable", [](FbxGlobalLightSettings& l) { l.SetShadowEnable(true); }, {"shadow enable"}},
    };
    // The defaults come from a newly built object and serve both the changed-field check and the
    // restore check at the end of each row.
    const Fields defaults = FieldsOf(FbxGlobalLightSettings());
    VELDRUN::Testing::ForEachRow(rows, [&](const SetterRow& row) {
        // A new object for each row keeps one row's setter from showing up in the next row's
        // changes.
        FbxGlobalLightSettings light;
        row.set(light);
        const Fields set = FieldsOf(light);
        // Requiring equality with the whole expected set catches both a setter that misses one of
        // its fields and a setter that also writes a neighbouring field.
        EXPECT_EQ(ChangedFields(defaults, set), row.changes);

        // The copy is built first and then assigned to, so this checks the assignment operator
        // rather than the copy constructor.
        FbxGlobalLightSettings copy;
        copy = light;
        EXPECT_EQ(FieldsOf(copy), set);

        // The restore runs on the changed object, so every field must come back, including the
        // ones the setter never touched.
        light.RestoreDefaultSettings();
        EXPECT_EQ(FieldsOf(light), defaults);
    });
}

}  // namespace light_settings_rows_test
