// One row per class registered by the scene module: made through the
// manager and in a container, its class id and name, and destroyed.
#include "NodeTestManager.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxAttributeKinds.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxConstraint.h"
#include "fbx/scene/FbxDeformer.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxGeometryKinds.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxImplementation.h"
#include "fbx/scene/FbxLayerContainer.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxNull.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxProcessorXRefCopy.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneObjects.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSubDeformer.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTexture.h"
#include "fbx/scene/FbxThumbnail.h"
#include "fbx/scene/FbxVideo.h"

#include <string>
#include <vector>

namespace class_create_rows_test {

// One entry of the creation table: the name the made object must report, the registered class id,
// the two Create entry points (into a manager and into a container), and whether the class is
// expected to make nothing.
struct CreateRow
{
    std::string className;  // the class the object reports
    // Points at the class's static ClassId, so the loop can check registration with IsValid and
    // compare it with the ids that made objects report.
    FbxClassId* id;
    // Filled by the captureless lambdas in Row, which convert to this plain function pointer; it
    // calls the Create overload that takes a manager and a name.
    FbxObject* (*inManager)(FbxManager*, const char*);
    // The Create overload that takes a container object; the loop calls it once with null, before
    // anything else, and expects null back.
    FbxObject* (*inContainer)(FbxObject*, const char*);
    // When true, both Create forms must return null and the manager's population must not change;
    // the loop then skips every other check for that row.
    bool abstract;
};

// Wraps both Create overloads of C in lambdas so that every class, whatever its Create returns,
// fits one row type; the name is passed apart because a row may expect a name other than the C++
// type's.
template <class C>
CreateRow Row(const char* className, bool abstract = false)
{
    // The explicit FbxObject* return type turns each class's typed pointer into the common base
    // pointer the row stores.
    return {className, &C::ClassId, [](FbxManager* m, const char* n) -> FbxObject* { return C::Create(m, n); },
            [](FbxObject* c, const char* n) -> FbxObject* { return C::Create(c, n); }, abstract};
}

// Stringizes the type, so the expected name is exactly the C++ class name; rows that expect
// another name, or an abstract class, call Row directly.
#define CLASS_ROW(C) Row<C>(#C)

// Sums both manager lists because documents are counted apart from plain objects; comparing the
// sum before and after a row catches a leak of either kind.
int Population(const FbxManager* manager) { return manager->GetObjectCount() + manager->GetDocumentCount(); }

TEST_F(NodeManagerTest, EveryRegisteredClassIsMadeAndDestroyedThroughTheManager)
{
    // Each row leaves the population and the container's source count as it found them, so a leak
    // in one row fails in that row's trace instead of in a later one.
    const std::vector<CreateRow> rows = {
        CLASS_ROW(FbxThumbnail), CLASS_ROW(FbxDocumentInfo), CLASS_ROW(FbxGeometryWeightedMap), CLASS_ROW(FbxPose),
        CLASS_ROW(FbxControlSetPlug), CLASS_ROW(FbxCharacterPose), CLASS_ROW(FbxCache), CLASS_ROW(FbxGlobalSettings),
        CLASS_ROW(FbxEnvironment), CLASS_ROW(FbxObjectMetaData), CLASS_ROW(FbxCollection),
        CLASS_ROW(FbxCollectionExclusive), CLASS_ROW(FbxDocument), CLASS_ROW(FbxScene), CLASS_ROW(FbxLibrary),
        CLASS_ROW(FbxContainer), CLASS_ROW(FbxContainerTemplate), CLASS_ROW(FbxSceneReference),
        CLASS_ROW(FbxSelectionSet), CLASS_ROW(FbxSelectionNode), CLASS_ROW(FbxDisplayLayer), CLASS_ROW(FbxAnimStack),
        CLASS_ROW(FbxAnimLayer), CLASS_ROW(FbxAnimCurveNode), Row<FbxAnimCurveBase>("FbxAnimCurveBase", true),
        // The curve class makes curve-engine objects that report the curve class.
        CLASS_ROW(FbxAnimCurve), Row<FbxAnimCurveKFCurve>("FbxAnimCurve"),
        Row<FbxAnimEvaluator>("FbxAnimEvaluator", true), CLASS_ROW(FbxAnimEvalClassic), CLASS_ROW(FbxNode),
        CLASS_ROW(FbxGenericNode), CLASS_ROW(FbxDeformer), CLASS_ROW(FbxSubDeformer), CLASS_ROW(FbxConstraint),
        CLASS_ROW(FbxVideo), CLASS_ROW(FbxSurfaceMaterial), CLASS_ROW(FbxNodeAttribute), CLASS_ROW(FbxSkin),
        CLASS_ROW(FbxBlendShape), CLASS_ROW(FbxVertexCacheDeformer), CLASS_ROW(FbxCluster),
        CLASS_ROW(FbxBlendShapeChannel), CLASS_ROW(FbxConstraintAim), CLASS_ROW(FbxConstraintParent),
        CLASS_ROW(FbxConstraintPosition), CLASS_ROW(FbxConstraintRotation), CLASS_ROW(FbxConstraintScale),
        CLASS_ROW(FbxCharacter), CLASS_ROW(FbxConstraintSingleChainIK), CLASS_ROW(FbxConstraintCustom),
        CLASS_ROW(FbxCachedEffect), CLASS_ROW(FbxLODGroup), CLASS_ROW(FbxNull), CLASS_ROW(FbxMarker),
        CLASS_ROW(FbxCamera), CLASS_ROW(FbxCameraStereo), CLASS_ROW(FbxCameraSwitcher), CLASS_ROW(FbxLight),
        CLASS_ROW(FbxSkeleton), CLASS_ROW(FbxOpticalReference), CLASS_ROW(FbxLayerContainer),
        CLASS_ROW(FbxGeometryBase), CLASS_ROW(FbxShape), CLASS_ROW(FbxGeometry), CLASS_ROW(FbxMesh),
        CLASS_ROW(FbxPatch), CLASS_ROW(FbxNurbs), CLASS_ROW(FbxNurbsSurface), CLASS_ROW(FbxNurbsCurve),
        CLASS_ROW(FbxLine), CLASS_ROW(FbxTrimNurbsSurface), CLASS_ROW(FbxBoundary), CLASS_ROW(FbxProceduralGeometry),
        CLASS_ROW(FbxSubDiv), CLASS_ROW(FbxImplementation), Row<FbxBindingTableBase>("FbxBindingTableBase", true),
        CLASS_ROW(FbxBindingTable), CLASS_ROW(FbxBindingOperator), CLASS_ROW(FbxTexture), CLASS_ROW(FbxFileTexture),
        CLASS_ROW(FbxLayeredTexture), CLASS_ROW(FbxProceduralTexture), CLASS_ROW(FbxSurfaceLambert),
        CLASS_ROW(FbxSurfacePhong), CLASS_ROW(FbxCameraManipulator), CLASS_ROW(FbxProcessor),
        CLASS_ROW(FbxProcessorXRefCopy), CLASS_ROW(FbxProcessorXRefCopyUserLibrary),
        CLASS_ROW(FbxProcessorShaderDependency),
    };
    // One container is shared by all rows; each row records its source count first and checks the
    // same count after destroying, so only that row's connection is measured.
    FbxObject* container = FbxObject::Create(manager, "container");
    ASSERT_NE(container, nullptr);
    for (const CreateRow& row : rows) {
        SCOPED_TRACE(row.className);
        // A class id that is not valid stops the whole test here, since every later check compares
        // against it.
        ASSERT_TRUE(row.id->IsValid()) << "registered";
        // Runs before the population snapshot, so even if it made an object, that object would not
        // be charged to this row.
        EXPECT_EQ(row.inContainer(nullptr, "none"), nullptr);
        // Snapshot of documents plus objects; the final check must return to exactly this number.
        const int population = Population(manager);
        FbxObject* object = row.inManager(manager, "made");
        if (row.abstract) {
            EXPECT_EQ(object, nullptr) << "a class without allocator makes nothing";
            EXPECT_EQ(row.inContainer(container, "in"), nullptr);
            EXPECT_EQ(Population(manager), population);
            continue;
        }
        ASSERT_NE(object, nullptr);
        // Static and runtime ids must both equal the row's id, so the object is of this exact
        // class and not a subclass or a base.
        EXPECT_EQ(object->GetClassId(), *row.id);
        EXPECT_EQ(object->GetRuntimeClassId(), *row.id);
        // The name is read from the class id, so for the row whose expected name differs from its
        // C++ type, it is the registered name that is compared.
        EXPECT_STREQ(object->GetClassId().GetName(), row.className.c_str());
        EXPECT_STREQ(object->GetName(), "made");
        // Every made object, whatever its class, must descend from FbxObject.
        EXPECT_TRUE(object->GetRuntimeClassId().Is(FbxObject::ClassId));
        EXPECT_EQ(object->GetDstObjectCount(), 0) << "the manager form connects it to nothing";
        // Only a lower bound: making one object may list others with it; the equality after both
        // Destroy calls shows they all go.
        EXPECT_GE(Population(manager), population + 1);

        const int sources = container->GetSrcObjectCount();
        // The container form must connect the new object as a source of the container, by exactly
        // one connection.
        FbxObject* inside = row.inContainer(container, "in");
        ASSERT_NE(inside, nullptr);
        EXPECT_EQ(inside->GetClassId(), *row.id);
        EXPECT_EQ(container->GetSrcObjectCount(), sources + 1);
        EXPECT_TRUE(container->IsConnectedSrcObject(inside));

        // Destroying both objects must remove them, anything they made, and the container's
        // connection to the inner one.
        inside->Destroy();
        object->Destroy();
        EXPECT_EQ(Population(manager), population) << "both are gone, with what they made";
        EXPECT_EQ(container->GetSrcObjectCount(), sources);
    }
}

}  // namespace class_create_rows_test
