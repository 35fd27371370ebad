/*
 * Checks the material classes against what the manager builds: the Phong property template's
 * order, types, flags and defaults, which properties each class level declares, which sets become
 * the object's own values, and the indices a node gives its materials. Each test uses the
 * `manager` from the `NodeManagerTest` fixture. `PropertyNames` turns an object's property walk
 * into an ordered list of names, which the template test compares by position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTestManager.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace {

struct PropertyRow
{
    const char* name;
    int valueType;
    bool animatable;
};

// The walk runs from the first property until `GetNextProperty` gives an invalid one, so names
// come back in declaration order. The list includes the properties every object has.
std::vector<std::string> PropertyNames(const FbxObject* object)
{
    std::vector<std::string> names;
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        names.push_back(p.GetName().Buffer());
    return names;
}

using MaterialTest = NodeManagerTest;

// The Phong template: the property list and its flags are what the file
// writer turns into the material's property template.
TEST_F(MaterialTest, PhongHasTwentyTwoPropertiesInOrderWithDefaults)
{
    // The order of these rows matters: row i is matched against the (base + i)th name.
    const PropertyRow rows[] = {
        {"ShadingModel", eFbxKString, false},     {"MultiLayer", eFbxBool, false},
        {"EmissiveColor", eFbxVector, true},      {"EmissiveFactor", eFbxNumber, true},
        {"AmbientColor", eFbxVector, true},       {"AmbientFactor", eFbxNumber, true},
        {"DiffuseColor", eFbxVector, true},       {"DiffuseFactor", eFbxNumber, true},
        {"Bump", eFbxVector, false},              {"NormalMap", eFbxVector, false},
        {"BumpFactor", eFbxNumber, false},        {"TransparentColor", eFbxVector, true},
        {"TransparencyFactor", eFbxNumber, true}, {"DisplacementColor", eFbxVector, false},
        {"DisplacementFactor", eFbxNumber, false}, {"VectorDisplacementColor", eFbxVector, false},
        {"VectorDisplacementFactor", eFbxNumber, false}, {"SpecularColor", eFbxVector, true},
        {"SpecularFactor", eFbxNumber, true},     {"ShininessExponent", eFbxNumber, true},
        {"ReflectionColor", eFbxVector, true},    {"ReflectionFactor", eFbxNumber, true},
    };
    // A plain object's property count is the offset where Phong's own properties begin. If it had
    // 3, `ShadingModel` would be expected at `names[3]` and the total would be 25.
    FbxObject* plain = FbxObject::Create(manager, "plain");
    const size_t base = PropertyNames(plain).size();
    // Two instances: the first builds the class root page, the second reads through it.
    FbxSurfacePhong::Create(manager, "first");
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(manager, "second");
    ASSERT_NE(phong, nullptr);
    std::vector<std::string> names = PropertyNames(phong);
    // Requiring exactly 22 more rules out both a missing template property and an extra one.
    ASSERT_EQ(names.size(), base + 22);
    for (size_t i = 0; i < 22; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(names[base + i], rows[i].name);
        FbxProperty p = phong->FindProperty(rows[i].name);
        EXPECT_EQ(p.GetValueType(), rows[i].valueType);
        EXPECT_TRUE(p.GetFlag(FbxPropertyFlags::eClassDefined));
        EXPECT_EQ(p.GetFlag(FbxPropertyFlags::eAnimatable), rows[i].animatable);
    }
    EXPECT_STREQ(phong->ShadingModel.Get().Buffer(), "Phong");
    // `DiffuseColor` and `Bump` share the `eFbxVector` value type. Only the data type name,
    // "Color" against "Vector", tells them apart.
    EXPECT_EQ(phong->FindProperty("DiffuseColor").GetPropertyDataType().GetName(), std::string("Color"));
    EXPECT_EQ(phong->FindProperty("Bump").GetPropertyDataType().GetName(), std::string("Vector"));
    EXPECT_DOUBLE_EQ(phong->Shininess.Get(), 20.0);
    EXPECT_DOUBLE_EQ(phong->TransparencyFactor.Get(), 0.0);
    EXPECT_EQ(phong->Ambient.Get(), (FbxDouble3{{0.2, 0.2, 0.2}}));
    EXPECT_EQ(phong->Diffuse.Get(), (FbxDouble3{{0.8, 0.8, 0.8}}));
    EXPECT_EQ(phong->GetClassId().GetNamePrefix(), std::string("Material::"));
}

// These checks fix which class level declares a property: `MultiLayer` belongs to the plain
// material, `EmissiveColor` does not, and Lambert has no `SpecularColor`.
TEST_F(MaterialTest, LambertAndPlainMaterialNameTheirShadingModel)
{
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(manager, "lambert");
    FbxSurfaceMaterial* material = FbxSurfaceMaterial::Create(manager, "material");
    ASSERT_NE(lambert, nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(lambert->ShadingModel.Get().Buffer(), "Lambert");
    EXPECT_FALSE(lambert->FindProperty("SpecularColor").IsValid());
    EXPECT_STREQ(material->ShadingModel.Get().Buffer(), "Unknown");
    EXPECT_TRUE(material->FindProperty("MultiLayer").IsValid());
    EXPECT_FALSE(material->FindProperty("EmissiveColor").IsValid());
    // Lambert and Phong objects are materials to every class query.
    EXPECT_TRUE(lambert->Is(FbxSurfaceMaterial::ClassId));
}

// The scene builder's eleven sets: values equal to the class default stay
// inherited, the others become the object's own.
TEST_F(MaterialTest, SceneBuilderSetsKeepOnlyDifferingValuesAsOwn)
{
    // As in the template test, an instance is created before the one that is checked.
    FbxSurfacePhong::Create(manager, "template");
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(manager, "0.body");
    ASSERT_NE(phong, nullptr);
    const FbxDouble3 ambient{{0.5, 0.25, 0.125}};
    const FbxDouble3 diffuse{{1.0, 0.75, 0.5}};
    const FbxDouble3 specular{{0.2, 0.2, 0.2}};
    phong->FindProperty("EmissiveColor").SetDouble3(FbxDouble3{{0.0, 0.0, 0.0}});
    phong->FindProperty("EmissiveFactor").SetDouble(0.0);
    phong->FindProperty("AmbientColor").SetDouble3(ambient);
    phong->FindProperty("AmbientFactor").SetDouble(1.0);
    phong->FindProperty("DiffuseColor").SetDouble3(diffuse);
    phong->FindProperty("DiffuseFactor").SetDouble(1.0);
    // This gives 0.25, which differs from the 0.0 default the template test reads, so the factor
    // is expected to become the object's own.
    phong->FindProperty("TransparencyFactor").SetDouble(1.0 - 0.75);
    phong->FindProperty("ShadingModel").SetString(FbxString("Phong"));
    phong->FindProperty("ShininessExponent").SetDouble(5.0);
    phong->FindProperty("SpecularColor").SetDouble3(specular);
    phong->FindProperty("SpecularFactor").SetDouble(1.0);

    // The test expects these five set values to equal the class defaults, so each property still
    // reports the default value. `ShadingModel`, also set, is in neither list.
    for (const char* name : {"EmissiveColor", "AmbientFactor", "DiffuseFactor", "SpecularFactor", "SpecularColor"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(phong->FindProperty(name).UsesDefaultValue());
    }
    // These five differ from their defaults. For example, `AmbientColor` (0.5, 0.25, 0.125)
    // differs from the template's 0.2 grey, and `ShininessExponent` 5 differs from 20.
    for (const char* name : {"EmissiveFactor", "AmbientColor", "DiffuseColor", "TransparencyFactor", "ShininessExponent"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(phong->FindProperty(name).UsesDefaultValue());
    }
    // Reading through the typed members confirms that the own values are the ones returned.
    EXPECT_DOUBLE_EQ(phong->EmissiveFactor.Get(), 0.0);
    EXPECT_EQ(phong->Ambient.Get(), ambient);
    EXPECT_EQ(phong->Diffuse.Get(), diffuse);
    EXPECT_DOUBLE_EQ(phong->TransparencyFactor.Get(), 0.25);
    EXPECT_DOUBLE_EQ(phong->Shininess.Get(), 5.0);
    EXPECT_STREQ(phong->ShadingModel.Get().Buffer(), "Phong");
}

// A null material gives -1 and takes no slot. The two Phong materials therefore get indices 0 and
// 1, and the count stays 2 after the second null.
TEST_F(MaterialTest, NodeAddMaterialAnswersTheIndexOrMinusOne)
{
    FbxNode* node = FbxNode::Create(manager, "U_Char");
    EXPECT_EQ(node->AddMaterial(nullptr), -1);
    EXPECT_EQ(node->AddMaterial(FbxSurfacePhong::Create(manager, "0.body")), 0);
    EXPECT_EQ(node->AddMaterial(FbxSurfacePhong::Create(manager, "1.hair")), 1);
    EXPECT_EQ(node->AddMaterial(nullptr), -1);
    EXPECT_EQ(node->GetMaterialCount(), 2);
}

}  // namespace
