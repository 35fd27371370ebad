// The attribute, constraint, character, pose and media classes of the scene
// model: the node's typed getters, references that die with a node, the
// scene's character members, pose rescaling and thumbnails.
#include <gtest/gtest.h>

#include <vector>

#include "NodeTestManager.h"
#include "fbx/base/FbxSystemUnit.h"
#include "fbx/scene/FbxAttributeKinds.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxGeometryKinds.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNull.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxTexture.h"
#include "fbx/scene/FbxThumbnail.h"

namespace scene_kinds_test {

using SceneKindsTest = NodeManagerTest;

struct GetterRow
{
    const char* className;
    // Adapts a node getter to one signature so rows of different kinds fit one table.
    FbxNodeAttribute* (*get)(const FbxNode*);
    bool searchesAll;
};

// Adapts each typed getter to one function-pointer type, so the table can hold getters with
// different return types.
template <class T, T* (FbxNode::*Getter)() const>
FbxNodeAttribute* Call(const FbxNode* node)
{
    return reinterpret_cast<FbxNodeAttribute*>((node->*Getter)());
}

// The geometry kinds are the rows marked true.
const GetterRow kGetters[] = {
    {"FbxNull", &Call<FbxNull, &FbxNode::GetNull>, false},
    {"FbxMarker", &Call<FbxMarker, &FbxNode::GetMarker>, false},
    {"FbxNurbs", &Call<FbxNurbs, &FbxNode::GetNurbs>, true},
    {"FbxPatch", &Call<FbxPatch, &FbxNode::GetPatch>, true},
    {"FbxCameraStereo", &Call<FbxCameraStereo, &FbxNode::GetCameraStereo>, false},
    {"FbxLight", &Call<FbxLight, &FbxNode::GetLight>, false},
    {"FbxOpticalReference", &Call<FbxOpticalReference, &FbxNode::GetOpticalReference>, false},
    {"FbxNurbsCurve", &Call<FbxNurbsCurve, &FbxNode::GetNurbsCurve>, true},
    {"FbxTrimNurbsSurface", &Call<FbxTrimNurbsSurface, &FbxNode::GetTrimNurbsSurface>, true},
    {"FbxNurbsSurface", &Call<FbxNurbsSurface, &FbxNode::GetNurbsSurface>, true},
    {"FbxLODGroup", &Call<FbxLODGroup, &FbxNode::GetLodGroup>, false},
    {"FbxSubDiv", &Call<FbxSubDiv, &FbxNode::GetSubdiv>, true},
    {"FbxCachedEffect", &Call<FbxCachedEffect, &FbxNode::GetCachedEffect>, false},
    {"FbxLine", &Call<FbxLine, &FbxNode::GetLine>, true},
};

// Creates an attribute by registered class name, which is also used as the object's name.
FbxNodeAttribute* MakeAttribute(FbxManager* manager, const char* className)
{
    return static_cast<FbxNodeAttribute*>(manager->CreateObject(FbxManager::FindClass(className), className));
}

TEST_F(SceneKindsTest, TypedGettersAnswerTheirKindAndOnlyTheGeometryOnesSearchEveryAttribute)
{
    for (const GetterRow& row : kGetters) {
        SCOPED_TRACE(row.className);
        FbxNodeAttribute* attribute = MakeAttribute(manager, row.className);
        ASSERT_NE(attribute, nullptr);

        FbxNode* alone = FbxNode::Create(manager, "alone");
        // A fresh node has no attribute, so every getter answers null.
        EXPECT_EQ(row.get(alone), nullptr) << "no attribute";
        alone->SetNodeAttribute(attribute);
        EXPECT_EQ(row.get(alone), attribute);

        // Behind another default attribute only the geometry getters look.
        FbxNode* behind = FbxNode::Create(manager, "behind");
        // The skeleton becomes the default attribute, so the second attribute is found only by a
        // getter that searches all of them.
        behind->SetNodeAttribute(FbxSkeleton::Create(manager, "first"));
        ASSERT_TRUE(behind->AddNodeAttribute(MakeAttribute(manager, row.className)));
        EXPECT_EQ(row.get(behind) != nullptr, row.searchesAll);

        // Another kind as the only attribute answers nothing.
        FbxNode* other = FbxNode::Create(manager, "other");
        // A mesh alone: none of the table's getters takes it.
        other->SetNodeAttribute(FbxMesh::Create(manager, "mesh"));
        EXPECT_EQ(row.get(other), nullptr);
    }

    // A stereo camera is a camera by class but not by type: the plain
    // camera getter does not take it.
    FbxNode* node = FbxNode::Create(manager, "stereo");
    node->SetNodeAttribute(FbxCameraStereo::Create(manager, "pair"));
    // The camera getter refuses it while the stereo getter takes it.
    EXPECT_EQ(node->GetCamera(), nullptr);
    EXPECT_NE(node->GetCameraStereo(), nullptr);
}

TEST_F(SceneKindsTest, EveryAttributeCodeNamesARegisteredClass)
{
    const char* const expected[22] = {
        "FbxNodeAttribute", "FbxNull",          "FbxMarker",       "FbxSkeleton",      "FbxMesh",
        "FbxNurbs",         "FbxPatch",         "FbxCamera",       "FbxCameraStereo",  "FbxCameraSwitcher",
        "FbxLight",         "FbxOpticalReference", "FbxMarker",    "FbxNurbsCurve",    "FbxTrimNurbsSurface",
        "FbxBoundary",      "FbxNurbsSurface",  "FbxShape",        "FbxLODGroup",      "FbxSubDiv",
        "FbxCachedEffect",  "FbxLine"};
    // Codes -1 to 22 all give a valid class, and codes outside 0 to 21 fall back to
    // FbxNodeAttribute; codes 2 and 12 both name FbxMarker.
    for (int code = -1; code <= 22; ++code) {
        const FbxClassId id = FbxScene::GetAttributeClassId(code);
        ASSERT_TRUE(id.IsValid()) << code;
        EXPECT_STREQ(id.GetName(), code >= 0 && code <= 21 ? expected[code] : "FbxNodeAttribute") << code;
        // Creation is checked only for codes 1 to 21 whose class reports that same code, so 0,
        // out-of-range codes, 12 and 17 are skipped.
        if (code < 1 || code > 21 || code == 12 || code == 17) continue;
        // The class of a code answers that code (12 and 17 are handled by
        // classes of their own kinds).
        FbxObject* object = manager->CreateObject(id, "probe");
        ASSERT_NE(object, nullptr) << code;
        // The created object must report the code it was made from.
        EXPECT_EQ(static_cast<FbxNodeAttribute*>(object)->GetAttributeType(), code);
        object->Destroy();
    }
}

TEST_F(SceneKindsTest, SceneMakesAndDestroysCharactersPlugsAndCharacterPoses)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    // Each Create answers the new member's index, counted per kind: the first plug and the first
    // pose are both 0.
    EXPECT_EQ(scene->CreateCharacter("first"), 0);
    EXPECT_EQ(scene->CreateCharacter("second"), 1);
    EXPECT_EQ(scene->CreateControlSetPlug("plug"), 0);
    EXPECT_EQ(scene->CreateCharacterPose("pose"), 0);
    EXPECT_EQ(scene->GetCharacterCount(), 2);
    EXPECT_EQ(scene->GetControlSetPlugCount(), 1);
    ASSERT_EQ(scene->GetCharacterPoseCount(), 1);
    // The pose is connected to the scene's root property once, not twice.
    EXPECT_EQ(scene->RootProperty().GetSrcObjectCount(FbxCharacterPose::ClassId), 1) << "connected once";
    EXPECT_STREQ(scene->GetCharacter(1)->GetName(), "second");
    // A character is a constraint whose type is eCharacter.
    EXPECT_EQ(static_cast<FbxCharacter*>(scene->GetCharacter(0))->GetConstraintType(), FbxConstraint::eCharacter);

    // Destroying index 0 moves second down to index 0.
    scene->DestroyCharacter(0);
    EXPECT_EQ(scene->GetCharacterCount(), 1);
    EXPECT_STREQ(scene->GetCharacter(0)->GetName(), "second");
    // An index past the end changes nothing, and the count stays 1.
    scene->DestroyCharacter(5);  // nothing there
    scene->DestroyControlSetPlug(0);
    scene->DestroyCharacterPose(0);
    EXPECT_EQ(scene->GetCharacterCount(), 1);
    EXPECT_EQ(scene->GetControlSetPlugCount(), 0);
    EXPECT_EQ(scene->GetCharacterPoseCount(), 0);
}

TEST_F(SceneKindsTest, ConstraintsAnswerTheirTypes)
{
    const struct
    {
        const char* className;
        int type;
        const char* constrained;
    } rows[] = {
        {"FbxConstraint", FbxConstraint::eUnknown, nullptr},
        {"FbxConstraintPosition", FbxConstraint::ePosition, "Constrained Object"},
        {"FbxConstraintRotation", FbxConstraint::eRotation, "Constrained Object"},
        {"FbxConstraintScale", FbxConstraint::eScale, "Constrained Object"},
        {"FbxConstraintParent", FbxConstraint::eParent, "Constrained object (Child)"},
        {"FbxConstraintSingleChainIK", FbxConstraint::eSingleChainIK, "End Joint"},
        {"FbxConstraintAim", FbxConstraint::eAim, "Constrained Object"},
        {"FbxCharacter", FbxConstraint::eCharacter, nullptr},
        {"FbxConstraintCustom", FbxConstraint::eCustom, nullptr},
    };
    for (const auto& row : rows) {
        // Each class is created by name through the manager.
        auto* constraint =
            static_cast<FbxConstraint*>(manager->CreateObject(FbxManager::FindClass(row.className), "c"));
        ASSERT_NE(constraint, nullptr) << row.className;
        EXPECT_EQ(constraint->GetConstraintType(), row.type) << row.className;
        // Rows without a property name skip the property check.
        if (row.constrained) {
            EXPECT_TRUE(constraint->FindProperty(row.constrained).IsValid()) << row.className;
        }
    }
}

// A node with a character link and pose entries in two poses (one outside
// any scene) dies without leaving a pointer to it anywhere; a character
// that dies first takes its records off the node.
TEST_F(SceneKindsTest, ANodeDiesCleanlyWithCharacterLinksAndPoseEntries)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxNode* hips = FbxNode::Create(scene, "Hips");
    FbxNode* spine = FbxNode::Create(scene, "Spine");
    scene->GetRootNode()->AddChild(hips);
    hips->AddChild(spine);
    auto* character = FbxCharacter::Create(scene, "character");
    // A node keeps one record per link, so hips, linked under two link kinds, has two.
    ASSERT_TRUE(character->SetNodeLink(FbxCharacter::eCharacterLink, 1, 0, hips));
    ASSERT_TRUE(character->SetNodeLink(FbxCharacter::eControlSetLink, 1, 0, hips));
    ASSERT_TRUE(character->SetNodeLink(FbxCharacter::eCharacterLink, 8, 0, spine));
    EXPECT_EQ(hips->GetCharacterLinkCount(), 2);
    // Kind 4 is refused.
    EXPECT_FALSE(character->SetNodeLink(4, 0, 0, hips)) << "no such link kind";

    FbxPose* bindPose = FbxPose::Create(scene, "bind");
    // Created on the manager, so this pose belongs to no scene.
    FbxPose* loose = FbxPose::Create(manager, "outside any scene");
    loose->SetIsBindPose(false);
    ASSERT_EQ(bindPose->Add(hips, FbxMatrix()), 0);
    ASSERT_EQ(bindPose->Add(spine, FbxMatrix()), 1);
    // This entry is stored as a local matrix.
    ASSERT_EQ(loose->Add(hips, FbxMatrix(), true), 0);

    // Destroying hips takes its entries out of both poses, and spine shifts to index 0 in the bind
    // pose.
    hips->Destroy();
    ASSERT_EQ(bindPose->GetCount(), 1);
    EXPECT_EQ(bindPose->GetNode(0), spine);
    EXPECT_EQ(loose->GetCount(), 0);

    // Re-linking a slot moves the record from the old node to the new one.
    FbxNode* chest = FbxNode::Create(scene, "Chest");
    // Slot 8 moves from spine to chest.
    ASSERT_TRUE(character->SetNodeLink(FbxCharacter::eCharacterLink, 8, 0, chest));
    EXPECT_EQ(spine->GetCharacterLinkCount(), 0);
    EXPECT_EQ(chest->GetCharacterLinkCount(), 1);

    // Destroying the character removes its link record from chest.
    character->Destroy();
    EXPECT_EQ(chest->GetCharacterLinkCount(), 0);
    chest->Destroy();
    spine->Destroy();
    // Once spine is destroyed too, the bind pose is empty.
    EXPECT_EQ(bindPose->GetCount(), 0);
}

// Checks all 16 entries within 1e-9, fourth row included.
void ExpectMatrixNear(const FbxMatrix& actual, const FbxMatrix& expected)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.Get(row, column), expected.Get(row, column), 1e-9) << row << "," << column;
}

TEST_F(SceneKindsTest, AdjustPosesScalesGlobalEntriesAndTopLevelLocalOnes)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxNode* hips = FbxNode::Create(scene, "Hips");
    FbxNode* knee = FbxNode::Create(scene, "Knee");
    FbxNode* foot = FbxNode::Create(scene, "Foot");
    scene->GetRootNode()->AddChild(hips);
    hips->AddChild(knee);
    knee->AddChild(foot);

    // Each matrix is built from translation, rotation and scale; the translation lands in row 3,
    // as the later check shows.
    const FbxMatrix hipsGlobal(FbxVector4(0.0, 90.0, 5.0), FbxVector4(0.0, 30.0, 0.0), FbxVector4(1.0, 1.0, 1.0));
    const FbxMatrix kneeLocal(FbxVector4(0.0, -40.0, 0.0), FbxVector4(10.0, 0.0, 0.0), FbxVector4(1.0, 1.0, 1.0));
    const FbxMatrix footGlobal(FbxVector4(2.0, 8.0, 1.0), FbxVector4(0.0, 0.0, 0.0), FbxVector4(1.0, 1.0, 1.0));
    FbxPose* pose = FbxPose::Create(scene, "BindPose");
    ASSERT_EQ(pose->Add(hips, hipsGlobal, true), 0);  // local, but directly under the root
    ASSERT_EQ(pose->Add(knee, kneeLocal, true), 1);   // local below another node: kept
    ASSERT_EQ(pose->Add(foot, footGlobal), 2);

    // Centimetres to inches.
    const double factor = FbxSystemUnit(1.0).GetConversionFactorTo(FbxSystemUnit(2.54));
    // AdjustPoses is expected to scale global entries, and local entries whose node sits directly
    // under the root, by factor.
    FbxSystemUnit::AdjustPoses(scene, factor);
    // A pure uniform scale by factor, with its (3,3) entry left at 1.
    const FbxMatrix scale(FbxVector4(0.0, 0.0, 0.0), FbxVector4(0.0, 0.0, 0.0), FbxVector4(factor, factor, factor));

    ASSERT_EQ(pose->GetCount(), 3);
    const int h = pose->Find(hips), k = pose->Find(knee), f = pose->Find(foot);
    ASSERT_GE(h, 0);
    ASSERT_GE(k, 0);
    ASSERT_GE(f, 0);
    ExpectMatrixNear(pose->GetMatrix(h), scale * hipsGlobal);
    // The hips entry was local but is now global.
    EXPECT_FALSE(pose->IsLocalMatrix(h)) << "re-added as a global matrix";
    // Knee's local matrix, below hips, stays unscaled and local.
    ExpectMatrixNear(pose->GetMatrix(k), kneeLocal);
    EXPECT_TRUE(pose->IsLocalMatrix(k));
    ExpectMatrixNear(pose->GetMatrix(f), scale * footGlobal);
    // The translation is a length: it scales with the unit.
    EXPECT_NEAR(pose->GetMatrix(f).Get(3, 1), 8.0 * factor, 1e-12);
    // The homogeneous entry stays 1, so only the length part was scaled.
    EXPECT_NEAR(pose->GetMatrix(f).Get(3, 3), 1.0, 1e-12);

    // A null scene is expected only to return.
    FbxSystemUnit::AdjustPoses(nullptr, factor);
}

TEST_F(SceneKindsTest, ThumbnailKeepsFormatSizeAndImageBytes)
{
    FbxThumbnail* thumbnail = FbxThumbnail::Create(manager, "thumb");
    EXPECT_EQ(thumbnail->GetSize(), FbxThumbnail::eNotSet);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 0);
    const std::vector<uint8_t> rgba(64 * 64 * 4, 0x7f);
    // Without a size there is no byte count, so the image is refused and none is kept.
    EXPECT_FALSE(thumbnail->SetThumbnailImage(rgba.data())) << "no size yet";
    EXPECT_EQ(thumbnail->GetThumbnailImage(), nullptr);

    thumbnail->SetDataFormat(FbxThumbnail::eRGBA_32);
    ASSERT_TRUE(thumbnail->SetSize(FbxThumbnail::e64x64));
    // 64 × 64 × 4 = 16384 bytes for RGBA.
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 64 * 64 * 4);
    ASSERT_TRUE(thumbnail->SetThumbnailImage(rgba.data()));
    // The last of the 16384 bytes holds the caller's value, so every byte was copied.
    EXPECT_EQ(thumbnail->GetThumbnailImage()[64 * 64 * 4 - 1], 0x7f);
    // A size outside the listed ones is refused.
    EXPECT_FALSE(thumbnail->SetSize(static_cast<FbxThumbnail::EImageSize>(100)));

    FbxThumbnail* copy = FbxThumbnail::Create(manager, "copy");
    copy->Copy(*thumbnail);
    EXPECT_EQ(copy->GetDataFormat(), FbxThumbnail::eRGBA_32);
    ASSERT_NE(copy->GetThumbnailImage(), nullptr);
    // The copy holds its own buffer, not the source's pointer.
    EXPECT_NE(copy->GetThumbnailImage(), thumbnail->GetThumbnailImage());

    // A new format changes the byte count: the old bytes go.
    thumbnail->SetDataFormat(FbxThumbnail::eRGB_24);
    EXPECT_EQ(thumbnail->GetThumbnailImage(), nullptr);
    // RGB needs 64 × 64 × 3 = 12288 bytes.
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 64 * 64 * 3);
}

TEST_F(SceneKindsTest, TextureCastsAcceptEveryTextureKindOnly)
{
    FbxObject* file = FbxFileTexture::Create(manager, "file");
    FbxObject* layered = FbxLayeredTexture::Create(manager, "layered");
    FbxObject* light = FbxLight::Create(manager, "light");
    // FbxCastTexture answers the same pointer for any texture kind and null for other objects.
    EXPECT_EQ(FbxCastTexture(file), file);
    EXPECT_TRUE(FbxIsTexture(layered));
    EXPECT_EQ(FbxCastTexture(light), nullptr);
    EXPECT_FALSE(FbxIsTexture(light));
    // Null is not a texture.
    EXPECT_FALSE(FbxIsTexture(nullptr));
}

TEST_F(SceneKindsTest, StringReadsIntoTheCallersStringAndEmptiesItOnARefusal)
{
    FbxLight* light = FbxLight::Create(manager, "light");
    light->FileName.Set(FbxString("gobos/leaves.tif"));
    FbxString out("stale");
    // GetString fills the caller's string, replacing "stale", and returns a reference to it.
    EXPECT_EQ(&light->FileName.GetString(out), &out);
    EXPECT_STREQ(out.Buffer(), "gobos/leaves.tif");
    FbxString copy("stale");
    // GetStringCopy answers the same value.
    EXPECT_STREQ(light->FileName.GetStringCopy(copy).Buffer(), "gobos/leaves.tif");
    FbxString refused("stale");
    // An invalid property empties the caller's string rather than leaving "stale".
    EXPECT_TRUE(FbxProperty().GetString(refused).IsEmpty()) << "an invalid property reads nothing";
    EXPECT_TRUE(refused.IsEmpty());
}

}  // namespace scene_kinds_test
