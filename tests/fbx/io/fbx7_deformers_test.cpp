// Deformer and material objects of the FBX 7 writer, written as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "tests/fbx/io/WriterBodySupport.h"

namespace fbx7_deformers_test {

// The numbers of the text array of a field, e.g. "Transform: *16 {...}".
std::vector<double> ArrayOfField(const std::string& text, const std::string& field, size_t from = 0)
{
    // Values are collected in the order they are written; the vector comes back empty when the
    // field's header or the "a: " line after it is missing.
    std::vector<double> values;
    // Matching ": *" right after the name means "\tTransform" does not match "\tTransformLink:
    // *16". The from offset lets a caller skip to a later field of the same name.
    size_t at = text.find(field + ": *", from);
    if (at == std::string::npos) return values;
    // The numbers sit on the first "a: " line after the header, which is the line below "Field: *N
    // {".
    at = text.find("a: ", at);
    if (at == std::string::npos) return values;
    // The offset of 3 steps over "a: " itself.
    const char* p = text.c_str() + at + 3;
    // Parsing stops at the newline that ends the array line, or at the end of the text.
    while (*p && *p != '\n') {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        // A comma moves past the separator. Otherwise end rests on the newline and the loop ends.
        // For example, "a: 1,0.25\n" yields {1, 0.25}.
        p = *end == ',' ? end + 1 : end;
    }
    return values;
}

// The "P" line of a property, without its leading tabs; empty when absent.
std::string PropertyLine(const std::string& text, const std::string& name)
{
    // Requiring the closing quote and comma keeps "Diffuse" from matching the "DiffuseFactor"
    // line.
    size_t at = text.find("P: \"" + name + "\",");
    if (at == std::string::npos) return "";
    // Without a trailing newline the length passed is npos minus at, which substr clamps to the
    // rest of the text.
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace fbx7_deformers_test

using namespace fbx7_deformers_test;

// Each row sets a file version, a skinning type and whether control points are added, and gives
// the exact text expected after the accuracy line.
TEST_F(Fbx7BodyWriterTest, SkinFieldsBySkinningTypeAndFileVersion)
{
    struct Case
    {
        const char* version;
        FbxSkin::EType type;
        bool withIndices;
        const char* tail;  // what follows "Link_DeformAcuracy"
    };
    // Only eBlend with indices adds "BlendWeights". Under FBX201100 even that case ends right
    // after the accuracy line.
    const Case cases[] = {
        // The converter's skin: nothing past the accuracy.
        {"FBX201400", FbxSkin::eRigid, false, ""},
        {"FBX201400", FbxSkin::eRigid, true, "\tIndexes: *2 {\n\t\ta: 4,7\n\t} \n"},
        {"FBX201400", FbxSkin::eLinear, false, "\tSkinningType: \"Linear\"\n"},
        {"FBX201400", FbxSkin::eDualQuaternion, false, "\tSkinningType: \"DualQuaternion\"\n"},
        {"FBX201400", FbxSkin::eBlend, true,
         "\tSkinningType: \"Blend\"\n\tIndexes: *2 {\n\t\ta: 4,7\n\t} \n\tBlendWeights: *2 {\n\t\ta: 0.5,1\n\t} \n"},
        // FBX 2011 knows none of them.
        {"FBX201100", FbxSkin::eBlend, true, ""},
    };
    // The whole Written() text is compared with a single skin block, so each row depends on
    // OpenWriter giving fresh, empty output.
    for (const Case& c : cases) {
        OpenWriter(c.version);
        FbxSkin* skin = FbxSkin::Create(manager, "Skin");
        skin->SetSkinningType(c.type);
        if (c.withIndices) {
            // These two calls supply the "Indexes" array 4,7 and the "BlendWeights" array 0.5,1
            // that appear in the expected tails.
            skin->AddControlPointIndex(4, 0.5);
            skin->AddControlPointIndex(7, 1.0);
        }
        EXPECT_TRUE(writer->WriteSkin(skin));
        // The object id comes from the writer itself, so the expected header is built at run time
        // rather than fixed.
        EXPECT_EQ(Written(), "Deformer: " + std::to_string(writer->GetObjectId(skin)) +
                                 ", \"Deformer::Skin\", \"Skin\" {\n\tVersion: 101\n\tLink_DeformAcuracy: 50\n" +
                                 c.tail + "}\n")
            << c.version << " " << c.type;
    }
}

// A cluster in eNormalize mode with two weighted control points and a link matrix that only
// translates.
TEST_F(Fbx7BodyWriterTest, ClusterWithIndexesWeightsAndBindMatrices)
{
    FbxCluster* cluster = FbxCluster::Create(manager, "Bone");
    cluster->SetLinkMode(FbxCluster::eNormalize);
    cluster->AddControlPointIndex(0, 1.0);
    cluster->AddControlPointIndex(2, 0.25);
    // The link holds only the translation (1,2,3), so its inverse carries -1,-2,-3 in the 13th to
    // 15th entries of the written "Transform".
    FbxAffineMatrix link;
    link.SetTranslation(FbxVector4(1, 2, 3));
    cluster->SetTransformLinkMatrix(link);
    // The expected block places Properties70 and an empty UserData before the index and weight
    // arrays.
    EXPECT_TRUE(writer->WriteCluster(cluster));
    // Link mode 0 writes no "Mode"; the identity transform makes
    // "Transform" the inverse of "TransformLink"; no parent matrix, one
    // "Transform".
    EXPECT_EQ(Written(), "Deformer: " + std::to_string(writer->GetObjectId(cluster)) +
                             ", \"SubDeformer::Bone\", \"Cluster\" {\n"
                             "\tVersion: 100\n"
                             "\tProperties70:  {\n\t\tP: \"SrcModelReference\", \"object\", \"\", \"\"\n\t}\n"
                             "\tUserData: \"\", \"\"\n"
                             "\tIndexes: *2 {\n\t\ta: 0,2\n\t} \n"
                             "\tWeights: *2 {\n\t\ta: 1,0.25\n\t} \n"
                             "\tTransform: *16 {\n\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,-1,-2,-3,1\n\t} \n"
                             "\tTransformLink: *16 {\n\t\ta: 1,0,0,0,-0,1,0,0,0,-0,1,0,1,2,3,1\n\t} \n"
                             "}\n");
}

// Every matrix of the cluster is set to a distinct value, so each written block can be told apart
// and checked against its source.
TEST_F(Fbx7BodyWriterTest, ClusterTransformIsTheLinkInverseTimesTheTransform)
{
    FbxCluster* cluster = FbxCluster::Create(manager, "Arm");
    // eTotalOne is expected to appear in the text as "Total1".
    cluster->SetLinkMode(FbxCluster::eTotalOne);
    cluster->SetUserData("id", "data");
    FbxAffineMatrix link(FbxVector4(0.5, -2, 4), FbxVector4(30, 45, -60), FbxVector4(1, 1, 1));
    FbxAffineMatrix mesh(FbxVector4(0, 1, 0), FbxVector4(0, 90, 0), FbxVector4(1, 1, 1));
    FbxAffineMatrix associate(FbxVector4(3, 0, 0), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1));
    FbxAffineMatrix parent(FbxVector4(0, 0, 7), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1));
    cluster->SetTransformLinkMatrix(link);
    cluster->SetTransformMatrix(mesh);
    cluster->SetTransformAssociateModelMatrix(associate);
    cluster->SetTransformParentMatrix(parent);
    // An associate model has to be set for the "AssociateModel" block to be written at all.
    FbxNode* model = FbxNode::Create(manager, "Model");
    cluster->SetAssociateModel(model);
    EXPECT_TRUE(writer->WriteCluster(cluster));
    const std::string text = Written();
    // The Mode line must come directly before the UserData line that carries the id and data
    // strings.
    EXPECT_NE(text.find("\tMode: \"Total1\"\n\tUserData: \"id\", \"data\"\n"), std::string::npos) << text;
    // No control points were added, so neither array is written.
    EXPECT_EQ(text.find("Indexes"), std::string::npos);
    EXPECT_EQ(text.find("Weights"), std::string::npos);

    FbxAffineMatrix written, writtenLink, writtenAssociate, writtenParent;
    // There are four searches. "\tTransform" finds the top-level Transform, which is written
    // first. "TransformLink" finds the link. "\t\tTransform" finds the one nested in
    // AssociateModel. Searching from rfind of "\tTransform: *" finds the last one, the parent
    // matrix.
    const std::vector<double> values[4] = {
        ArrayOfField(text, "\tTransform"), ArrayOfField(text, "TransformLink"),
        ArrayOfField(text, "\t\tTransform"), ArrayOfField(text, "\tTransform", text.rfind("\tTransform: *"))};
    FbxAffineMatrix* targets[4] = {&written, &writtenLink, &writtenAssociate, &writtenParent};
    for (int m = 0; m < 4; ++m) {
        // Asserting 16 values first stops the test before a missing or short array is copied into
        // a matrix.
        ASSERT_EQ(values[m].size(), 16u) << m << "\n" << text;
        // The written numbers are copied in text order straight into the matrix buffer.
        for (int i = 0; i < 16; ++i) targets[m]->Buffer()[i] = values[m][i];
    }
    // Transform * link = the mesh matrix, so with an identity mesh matrix
    // "Transform" is the inverse of "TransformLink".
    FbxAffineMatrix expectedLink, expectedMesh;
    // Expected values are read back from the cluster rather than built again, so they match
    // whatever the setters stored.
    cluster->GetTransformLinkMatrix(expectedLink);
    cluster->GetTransformMatrix(expectedMesh);
    EXPECT_EQ(writtenLink.Compare(expectedLink, 1e-12), 0);
    // The product of the written link and the written Transform must give back the mesh matrix.
    // The wider tolerance allows for the rounding that the writer's inversion adds.
    EXPECT_EQ((writtenLink * written).Compare(expectedMesh, 1e-9), 0);
    // The nested Transform holds the same relation to the associate matrix that the top-level one
    // holds to the mesh matrix.
    EXPECT_EQ((writtenLink * writtenAssociate).Compare(associate, 1e-9), 0);
    EXPECT_EQ(writtenParent.Compare(parent, 1e-12), 0);
    // The associate model's block sits between the link and the parent.
    EXPECT_LT(text.find("TransformLink"), text.find("\tAssociateModel:  {\n\t\tTransform: *16"));
    // The last top-level Transform, the parent matrix, must come after the AssociateModel block.
    EXPECT_LT(text.find("\tAssociateModel"), text.rfind("\tTransform: *"));
}

TEST_F(Fbx7BodyWriterTest, BlendShapeAndChannelBodies)
{
    // A blend shape and two channels, one with no targets and one with two, are written one after
    // another into the same output.
    FbxBlendShape* blendShape = FbxBlendShape::Create(manager, "Morphs");
    FbxBlendShapeChannel* empty = FbxBlendShapeChannel::Create(manager, "Empty");
    FbxBlendShapeChannel* smile = FbxBlendShapeChannel::Create(manager, "Smile");
    // The "Smile" channel's 25 percent and its target weights 100 and 50 are the values expected
    // in its block.
    smile->DeformPercent.Set(25.0);
    smile->AddTargetShape(FbxShape::Create(manager, "A"), 100.0);
    smile->AddTargetShape(FbxShape::Create(manager, "B"), 50.0);
    EXPECT_TRUE(writer->WriteBlendShape(blendShape));
    // Recording the output length after each write lets the combined text be cut into the three
    // separate blocks below.
    size_t shapeEnd = Written().size();
    EXPECT_TRUE(writer->WriteBlendShapeChannel(empty));
    size_t emptyEnd = Written().size();
    EXPECT_TRUE(writer->WriteBlendShapeChannel(smile));
    const std::string text = Written();
    EXPECT_EQ(text.substr(0, shapeEnd), "Deformer: " + std::to_string(writer->GetObjectId(blendShape)) +
                                            ", \"Deformer::Morphs\", \"BlendShape\" {\n\tVersion: 100\n}\n");
    const std::string emptyText = text.substr(shapeEnd, emptyEnd - shapeEnd);
    // The channel's header and version must start its slice, at offset 0.
    EXPECT_EQ(emptyText.find("Deformer: " + std::to_string(writer->GetObjectId(empty)) +
                             ", \"SubDeformer::Empty\", \"BlendShapeChannel\" {\n\tVersion: 100\n"),
              0u)
        << emptyText;
    // With no DeformPercent set, 0 is written, and the block closes right after it with no
    // "FullWeights" array.
    EXPECT_NE(emptyText.find("\tDeformPercent: 0\n}\n"), std::string::npos) << emptyText;
    EXPECT_EQ(emptyText.find("FullWeights"), std::string::npos);
    const std::string smileText = text.substr(emptyEnd);
    // FullWeights lists the weights in the order the target shapes were added.
    EXPECT_NE(smileText.find("\tDeformPercent: 25\n\tFullWeights: *2 {\n\t\ta: 100,50\n\t} \n}\n"),
              std::string::npos)
        << smileText;
}

TEST_F(Fbx7BodyWriterTest, PhongMaterialCarriesItsLegacyValuesForTheWriteOnly)
{
    // The phong's colors and factors are chosen so that each legacy value below is the product of
    // a color and its factor.
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(manager, "Skin");
    phong->ApplyShadingModel();
    phong->Diffuse.Set(FbxDouble3{{0.8, 0.8, 0.8}});
    phong->DiffuseFactor.Set(0.5);
    phong->Emissive.Set(FbxDouble3{{1, 0.5, 0}});
    phong->EmissiveFactor.Set(0.5);
    phong->Specular.Set(FbxDouble3{{0.25, 0.5, 1}});
    phong->SpecularFactor.Set(2.0);
    phong->Shininess.Set(12.5);
    phong->Reflection.Set(FbxDouble3{{0.5, 0.25, 0.75}});
    phong->ReflectionFactor.Set(0.5);
    EXPECT_TRUE(writer->WriteMaterial(phong));
    const std::string text = Written();
    EXPECT_EQ(text.find("Material: " + std::to_string(writer->GetObjectId(phong)) +
                        ", \"Material::Skin\", \"\" {\n\tVersion: 102\n\tShadingModel: \"phong\"\n\tMultiLayer: 0\n"
                        "\tProperties70:  {\n"),
              0u)
        << text;
    // Emissive (1,0.5,0) times EmissiveFactor 0.5 gives 0.5,0.25,0.
    EXPECT_EQ(PropertyLine(text, "Emissive"), "P: \"Emissive\", \"Vector3D\", \"Vector\", \"\",0.5,0.25,0");
    EXPECT_EQ(PropertyLine(text, "Ambient"), "P: \"Ambient\", \"Vector3D\", \"Vector\", \"\",0.2,0.2,0.2");
    // Diffuse 0.8 times DiffuseFactor 0.5 gives 0.4 in each channel.
    EXPECT_EQ(PropertyLine(text, "Diffuse"), "P: \"Diffuse\", \"Vector3D\", \"Vector\", \"\",0.4,0.4,0.4");
    // Specular (0.25,0.5,1) times SpecularFactor 2 gives 0.5,1,2.
    EXPECT_EQ(PropertyLine(text, "Specular"), "P: \"Specular\", \"Vector3D\", \"Vector\", \"\",0.5,1,2");
    EXPECT_EQ(PropertyLine(text, "Shininess"), "P: \"Shininess\", \"double\", \"Number\", \"\",12.5");
    // No transparency: fully opaque.
    EXPECT_EQ(PropertyLine(text, "Opacity"), "P: \"Opacity\", \"double\", \"Number\", \"\",1");
    // The factor enters twice: ((0.25 + 0.125 + 0.375) / 3) * 0.5.
    EXPECT_EQ(PropertyLine(text, "Reflectivity"), "P: \"Reflectivity\", \"double\", \"Number\", \"\",0.125");
    // Legacy values follow the material's own properties, in their order.
    const char* order[] = {"ReflectionFactor", "Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity",
                           "Reflectivity"};
    // Each name is compared with the one before it, so the eight lines must appear in exactly the
    // listed order.
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(text.find(PropertyLine(text, order[i - 1])), text.find(PropertyLine(text, order[i]))) << order[i];
    // The output ends by closing Properties70 and then the material block.
    EXPECT_EQ(text.substr(text.size() - 5), "\t}\n}\n");
    // The material is left as it was.
    for (const char* name : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity", "Reflectivity"})
        EXPECT_FALSE(phong->FindProperty(name).IsValid()) << name;
}

TEST_F(Fbx7BodyWriterTest, LambertMaterialOpacityAndItsShorterLegacyList)
{
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(manager, "Glass");
    lambert->ApplyShadingModel();
    // The expected Opacity of 0.75 is 1 minus the average of the transparent color,
    // (0.5+0.25+0.75)/3 = 0.5, times the factor 0.5.
    lambert->TransparentColor.Set(FbxDouble3{{0.5, 0.25, 0.75}});
    lambert->TransparencyFactor.Set(0.5);
    EXPECT_TRUE(writer->WriteMaterial(lambert));
    const std::string text = Written();
    EXPECT_NE(text.find("\tShadingModel: \"lambert\"\n"), std::string::npos);
    EXPECT_EQ(PropertyLine(text, "Opacity"), "P: \"Opacity\", \"double\", \"Number\", \"\",0.75");
    for (const char* name : {"Emissive", "Ambient", "Diffuse"}) EXPECT_NE(PropertyLine(text, name), "") << name;
    // A lambert writes only the first three legacy colors, with none of the specular-related
    // values.
    for (const char* name : {"Specular", "Shininess", "Reflectivity"}) EXPECT_EQ(PropertyLine(text, name), "") << name;
}
