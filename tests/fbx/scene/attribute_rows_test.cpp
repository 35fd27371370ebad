// Node-attribute operations only the file readers and other formats use:
// the mesh's subdivision flags and cache release, the skeleton's default
// values and the camera's front plane. Each row checks what else the
// operation reaches: copies, resets and the class default the writer
// leaves out of the file.
#include "NodeTestManager.h"

#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxSkeleton.h"
#include "tests/fixtures/Rows.h"

#include <vector>

namespace attribute_rows_test {

using VELDRUN::Testing::ForEachRow;

// Pairs a mesh setter with its getter through member-function pointers, so one loop body checks
// each flag.
struct MeshFlagRow
{
    const char* name;
    void (FbxMesh::*set)(bool);
    bool (FbxMesh::*get)() const;
};

// The eight subdivision settings, as numbers.
std::vector<int> SettingsOf(const FbxMesh& mesh)
{
    // The order fixes each setting's index; bool getters become 0 or 1.
    return {mesh.GetMeshSmoothness(),   mesh.GetMeshPreviewDivisionLevels(), mesh.GetMeshRenderDivisionLevels(),
            mesh.GetDisplaySubdivisions(), mesh.GetBoundaryRule(),          mesh.GetPreserveBorders(),
            mesh.GetPreserveHardEdges(),  mesh.GetPropagateEdgeHardness()};
}

TEST_F(NodeManagerTest, MeshSubdivisionFlagsAndCacheRelease)
{
    // A freshly made mesh supplies the default of every setting.
    const std::vector<int> defaults = SettingsOf(*FbxMesh::Create(manager, "defaults"));
    const MeshFlagRow rows[] = {
        {"SetPreserveBorders", &FbxMesh::SetPreserveBorders, &FbxMesh::GetPreserveBorders},
        {"SetPropagateEdgeHardness", &FbxMesh::SetPropagateEdgeHardness, &FbxMesh::GetPropagateEdgeHardness},
    };
    ForEachRow(rows, [&](const MeshFlagRow& row) {
        FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
        (mesh->*row.set)(true);
        EXPECT_TRUE((mesh->*row.get)());
        const std::vector<int> set = SettingsOf(*mesh);
        int changed = 0;
        // Counts positions that differ from the defaults; the getter reads true after the set, so
        // exactly one change means the default was false and only this flag moved.
        for (size_t i = 0; i < set.size(); ++i) changed += set[i] != defaults[i];
        EXPECT_EQ(changed, 1) << "one setting, its own";

        FbxMesh* copy = FbxMesh::Create(manager, "copy");
        // Copy carries every subdivision setting across.
        copy->Copy(*mesh);
        EXPECT_EQ(SettingsOf(*copy), set);

        // Reset brings all eight settings back to the fresh-mesh defaults.
        mesh->Reset();
        EXPECT_EQ(SettingsOf(*mesh), defaults);
    });

    // The adjacency caches are the only thing a release may drop.
    FbxMesh* mesh = FbxMesh::Create(manager, "built");
    mesh->InitControlPoints(4);
    mesh->SetControlPointAt(FbxVector4(1.0, 2.0, 3.0, 1.0), 3);
    mesh->BeginPolygon(0);
    for (int corner : {0, 1, 2, 3}) mesh->AddPolygon(corner, corner);
    mesh->EndPolygon();
    mesh->SetPreserveBorders(true);
    // The element count before the release must equal the count after, so the release drops no
    // layer element.
    const int elements = mesh->GetOwnedElementCount();
    ASSERT_GT(elements, 0);
    // The geometry, the layer's UVs and materials, and the flag set above all survive; only
    // adjacency caches may go.
    mesh->ReleaseAdjacencyCaches();
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 4);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 3), 3);
    EXPECT_EQ(mesh->GetControlPointAt(3), FbxVector4(1.0, 2.0, 3.0, 1.0));
    EXPECT_EQ(mesh->GetOwnedElementCount(), elements);
    ASSERT_EQ(mesh->GetLayerCount(), 1);
    EXPECT_NE(mesh->GetLayer(0)->GetUVs(), nullptr);
    EXPECT_NE(mesh->GetLayer(0)->GetMaterials(), nullptr);
    EXPECT_TRUE(mesh->GetPreserveBorders());
}

struct SkeletonDefaultRow
{
    const char* name;
    double (*value)();
    // A pointer to the skeleton's property member, so each row reaches its own property on a fresh
    // bone.
    FbxPropertyT<double> FbxSkeleton::*property;
};

TEST_F(NodeManagerTest, SkeletonDefaultValuesAreWhatTheClassHoldsAndResetRestores)
{
    const SkeletonDefaultRow rows[] = {
        {"GetSizeDefaultValue", &FbxSkeleton::GetSizeDefaultValue, &FbxSkeleton::Size},
        {"GetLimbLengthDefaultValue", &FbxSkeleton::GetLimbLengthDefaultValue, &FbxSkeleton::LimbLength},
    };
    ForEachRow(rows, [&](const SkeletonDefaultRow& row) {
        FbxSkeleton* bone = FbxSkeleton::Create(manager, "bone");
        FbxPropertyT<double>& property = bone->*row.property;
        EXPECT_EQ(property.Get(), row.value());
        // A fresh bone holds exactly the class default, still flagged as the default value.
        EXPECT_TRUE(property.UsesDefaultValue()) << "the writer leaves it out";

        // Adding 7 guarantees a value that differs from the default.
        property.Set(row.value() + 7.0);
        EXPECT_FALSE(property.UsesDefaultValue());
        bone->Reset();
        EXPECT_EQ(property.Get(), row.value());
        EXPECT_TRUE(property.UsesDefaultValue()) << "a reset to the default inherits it again";
    });
}

TEST_F(NodeManagerTest, CameraFrontPlaneDistanceIsItsPropertyWithTheEqualityCheck)
{
    FbxCamera* camera = FbxCamera::Create(manager, "camera");
    ASSERT_NE(camera, nullptr);
    // The class default, the mode and the back plane are read before the set, so the set can be
    // shown to change only the front plane.
    const double classDefault = camera->GetFrontPlaneDistance();
    const int mode = camera->GetFrontPlaneDistanceMode();
    const double back = camera->BackPlaneDistance.Get();
    EXPECT_TRUE(camera->FrontPlaneDistance.UsesDefaultValue());

    camera->SetFrontPlaneDistance(25.0);
    EXPECT_EQ(camera->FrontPlaneDistance.Get(), 25.0);
    EXPECT_FALSE(camera->FrontPlaneDistance.UsesDefaultValue());
    EXPECT_EQ(camera->GetFrontPlaneDistanceMode(), mode);
    EXPECT_EQ(camera->BackPlaneDistance.Get(), back);

    // Setting the class default value again makes the property report the default once more.
    camera->SetFrontPlaneDistance(classDefault);
    EXPECT_EQ(camera->GetFrontPlaneDistance(), classDefault);
    EXPECT_TRUE(camera->FrontPlaneDistance.UsesDefaultValue()) << "the class default is inherited again";
}

}  // namespace attribute_rows_test
