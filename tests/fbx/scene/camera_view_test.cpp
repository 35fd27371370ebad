// Camera view geometry: projection, frustum tests and the evaluated view.
#include <gtest/gtest.h>

#include <cmath>

#include "NodeTestManager.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

namespace camera_view_test {

void ExpectViewVector(const FbxVector4& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual[0], x, 1e-12);
    EXPECT_NEAR(actual[1], y, 1e-12);
    EXPECT_NEAR(actual[2], z, 1e-12);
}

bool IsIdentity(const FbxMatrix& m) { return m == FbxMatrix(); }

// Nodes placed by their local translation alone evaluate to it.
class CameraViewTest : public NodeManagerTest
{
protected:
    FbxNode* Placed(const char* name, double x, double y, double z)
    {
        FbxNode* node = FbxNode::Create(manager, name);
        node->LclTranslation.Set(FbxDouble3{{x, y, z}});
        return node;
    }
    // The first layer of a new stack of a new scene under the camera's node.
    FbxAnimLayer* AnimatedScene(FbxNode* node)
    {
        FbxScene* scene = FbxScene::Create(manager, "scene");
        scene->GetRootNode()->AddChild(node);
        scene->ConnectSrcObject(node);
        if (FbxCamera* camera = FbxCast<FbxCamera>(node->GetNodeAttribute())) scene->ConnectSrcObject(camera);
        EXPECT_TRUE(scene->CreateAnimStack("Take"));
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
        return stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    }
};

}  // namespace camera_view_test

using camera_view_test::CameraViewTest;
using camera_view_test::ExpectViewVector;

TEST_F(CameraViewTest, ProjectionIsIdentityWithoutAUsableFrustum)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    EXPECT_FALSE(camera_view_test::IsIdentity(camera->ComputeProjectionMatrix(640, 480)));
    EXPECT_TRUE(camera_view_test::IsIdentity(camera->ComputeProjectionMatrix(0, 480)));
    EXPECT_TRUE(camera_view_test::IsIdentity(camera->ComputeProjectionMatrix(640, -1)));
    EXPECT_TRUE(camera_view_test::IsIdentity(camera->ComputeWorldToScreen(0, 480, FbxMatrix())));

    struct Case
    {
        const char* what;
        double nearPlane, farPlane, focal;
    };
    const Case cases[] = {
        {"near beyond far", 5000.0, 4000.0, 30.0},
        {"no depth", 100.0, 100.0, 30.0},  // would divide by zero
        {"no focal length", 10.0, 4000.0, 0.0},
        {"near at zero", 0.0, 4000.0, 30.0},
    };
    for (const Case& c : cases) {
        camera->NearPlane.Set(c.nearPlane);
        camera->FarPlane.Set(c.farPlane);
        camera->FocalLength.Set(c.focal);
        EXPECT_TRUE(camera_view_test::IsIdentity(camera->ComputeProjectionMatrix(640, 480))) << c.what;
        EXPECT_TRUE(camera_view_test::IsIdentity(camera->ComputeWorldToScreen(640, 480, FbxMatrix()))) << c.what;
    }
}

TEST_F(CameraViewTest, PerspectiveProjectionKnownCase)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    // A focal length of the film width in centimetres shows a 90 degree cone.
    camera->FocalLength.Set(0.816 * 2.54 * 5.0);
    camera->NearPlane.Set(10.0);
    camera->FarPlane.Set(4000.0);

    FbxMatrix byWidth = camera->ComputeProjectionMatrix(640, 480, false);
    EXPECT_NEAR(byWidth.Get(0, 0), 0.75, 1e-12);
    EXPECT_NEAR(byWidth.Get(1, 1), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(byWidth.Get(2, 2), -4010.0 / 3990.0);
    EXPECT_EQ(byWidth.Get(2, 3), -1.0);
    EXPECT_DOUBLE_EQ(byWidth.Get(3, 2), -80000.0 / 3990.0);
    EXPECT_EQ(byWidth.Get(3, 3), 1.0);
    EXPECT_EQ(byWidth.Get(3, 0), 0.0);

    // Measured along the height the same lens fits the aspect into y.
    FbxMatrix byHeight = camera->ComputeProjectionMatrix(640, 480, true);
    EXPECT_NEAR(byHeight.Get(0, 0), 1.0, 1e-12);
    EXPECT_NEAR(byHeight.Get(1, 1), 4.0 / 3.0, 1e-12);

    // A film offset moves the image only when both offsets are set.
    camera->FilmOffsetX.Set(0.5);
    EXPECT_EQ(camera->ComputeProjectionMatrix(640, 480, false), byWidth);
    camera->FilmOffsetY.Set(0.25);
    FbxMatrix shifted = camera->ComputeProjectionMatrix(640, 480, false);
    const double shiftX = -2.0 * 0.5 * 2.54 / (0.816 * 2.54);
    const double shiftY = -2.0 * 0.25 * 2.54 / (0.612 * 2.54);
    // The shift applies after the projection, in screen units.
    EXPECT_NEAR(shifted.Get(3, 0), shiftX, 1e-12);
    EXPECT_NEAR(shifted.Get(3, 1), shiftY, 1e-12);
    EXPECT_NEAR(shifted.Get(0, 0), 0.75, 1e-12);
    EXPECT_DOUBLE_EQ(shifted.Get(3, 2), byWidth.Get(3, 2));
}

// A camera at (5, 2, 0) turned 90 degrees about Z looks along world Y with
// its up axis on world -X. World to screen runs the world-to-camera matrix,
// then the turn of the camera's viewing axis X onto -Z, then the projection
// of the known case measured along the height (elements (0,0) 1, (1,1) 4/3,
// (2,2) -4010/3990, (2,3) -1, (3,2) -80000/3990, (3,3) 1): a point at camera
// (cx, cy, cz) lands at (cz, 4/3 cy, (4010 cx - 80000) / 3990) / (cx + 1).
TEST_F(CameraViewTest, WorldToScreenRunsCameraTurnAndProjection)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    camera->FocalLength.Set(0.816 * 2.54 * 5.0);
    camera->NearPlane.Set(10.0);
    camera->FarPlane.Set(4000.0);
    FbxMatrix toCamera;  // camera (y - 2, 5 - x, z) of a world point
    toCamera.Set(0, 0, 0.0);
    toCamera.Set(0, 1, -1.0);
    toCamera.Set(1, 0, 1.0);
    toCamera.Set(1, 1, 0.0);
    toCamera.Set(3, 0, -2.0);
    toCamera.Set(3, 1, 5.0);
    const FbxMatrix toScreen = camera->ComputeWorldToScreen(640, 480, toCamera);

    struct Row
    {
        double x, y, z;         // world
        double sx, sy, sz;      // screen
        bool inView;
    } rows[] = {
        {5, 101, 0, 0.0, 0.0, (4010.0 * 99 - 80000.0) / 3990.0 / 100.0, true},     // on the view axis
        {5, 101, 25, 0.25, 0.0, (4010.0 * 99 - 80000.0) / 3990.0 / 100.0, true},   // to the side
        {-45, 51, 0, 0.0, 4.0 / 3.0, (4010.0 * 49 - 80000.0) / 3990.0 / 50.0, false},  // above the screen
        {5, 21, -10, -0.5, 0.0, (4010.0 * 19 - 80000.0) / 3990.0 / 20.0, true},
        {5, 7, 0, 0.0, 0.0, (4010.0 * 5 - 80000.0) / 3990.0 / 6.0, false},          // before the near plane
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y << "," << row.z);
        const FbxVector4 world(row.x, row.y, row.z);
        const FbxVector4 screen = toScreen.TransformPointProjective(world);
        EXPECT_NEAR(screen[0], row.sx, 1e-12);
        EXPECT_NEAR(screen[1], row.sy, 1e-12);
        EXPECT_NEAR(screen[2], row.sz, 1e-12);
        EXPECT_EQ(camera->IsPointInView(toScreen, toCamera, world), row.inView);
    }
}

TEST_F(CameraViewTest, OrthogonalProjectionKnownCase)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    camera->ProjectionType.Set(FbxCamera::eOrthogonal);
    camera->OrthoZoom.Set(2.0);
    camera->NearPlane.Set(1.0);
    camera->FarPlane.Set(11.0);
    FbxMatrix m = camera->ComputeProjectionMatrix(200, 100);
    EXPECT_DOUBLE_EQ(m.Get(0, 0), 0.005);
    EXPECT_DOUBLE_EQ(m.Get(1, 1), 0.01);
    EXPECT_DOUBLE_EQ(m.Get(2, 2), -0.1);
    EXPECT_DOUBLE_EQ(m.Get(3, 2), -0.1);
    EXPECT_EQ(m.Get(2, 3), 0.0);
    EXPECT_EQ(m.Get(3, 3), 1.0);

    // The offsets of an orthogonal camera scale with the zoom.
    camera->FilmOffsetX.Set(1.0);
    camera->FilmOffsetY.Set(1.0);
    FbxMatrix shifted = camera->ComputeProjectionMatrix(200, 100);
    EXPECT_NEAR(shifted.Get(3, 0), -2.0 * 2.54 * 2.0 / (0.816 * 2.54), 1e-12);
    EXPECT_NEAR(shifted.Get(3, 1), -2.0 * 2.54 * 2.0 / (0.612 * 2.54), 1e-12);
    EXPECT_DOUBLE_EQ(shifted.Get(3, 2), -0.1);
}

TEST_F(CameraViewTest, PointAndBoxFrustumTests)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");  // near 10, far 4000
    FbxMatrix toCamera;
    FbxMatrix toScreen;
    toScreen.Set(0, 0, 0.01);
    toScreen.Set(1, 1, 0.01);
    struct PointCase
    {
        double x, y;
        bool inView;
    };
    const PointCase points[] = {
        {50, 20, true}, {10, 0, true}, {100, -100, true}, {5, 0, false}, {5000, 0, false}, {50, 101, false},
    };
    for (const PointCase& p : points)
        EXPECT_EQ(camera->IsPointInView(toScreen, toCamera, FbxVector4(p.x, p.y, 0.0)), p.inView)
            << p.x << "," << p.y;

    struct BoxCase
    {
        double minX, maxX, minY, maxY;
        bool inView;
    };
    const BoxCase boxes[] = {
        {5, 500, -500, 500, true},      // larger than the view on every side
        {-100, -50, -10, 10, false},    // behind the near plane
        {200, 300, -10, 10, false},     // right of the screen
        {20, 30, 150, 200, false},      // above the screen
        {5000, 6000, -1, 1, false},     // beyond the far plane and off screen
    };
    for (const BoxCase& b : boxes) {
        FbxVector4 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = FbxVector4(i & 1 ? b.maxX : b.minX, i & 2 ? b.maxY : b.minY, i & 4 ? 1.0 : -1.0);
        EXPECT_EQ(camera->IsBoundingBoxInView(toScreen, toCamera, corners), b.inView) << b.minX << ".." << b.maxX;
    }
}

TEST_F(CameraViewTest, PositionAndLookAtFromNodeOrProperties)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    camera->Position.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    camera->InterestPosition.Set(FbxDouble3{{4.0, 5.0, 6.0}});
    ExpectViewVector(camera->EvaluatePosition(), 1.0, 2.0, 3.0);
    ExpectViewVector(camera->EvaluateLookAt(), 4.0, 5.0, 6.0);

    FbxNode* node = Placed("camera", 7.0, 0.0, 0.0);
    node->SetNodeAttribute(camera);
    ExpectViewVector(camera->EvaluatePosition(), 7.0, 0.0, 0.0);
    // No target and no rotation curve: the interest position.
    ExpectViewVector(camera->EvaluateLookAt(), 4.0, 5.0, 6.0);

    // A rotation curve node in the current stack: one unit along the node's X.
    ASSERT_NE(AnimatedScene(node), nullptr);
    ExpectViewVector(camera->EvaluateLookAt(), 4.0, 5.0, 6.0);
    ASSERT_NE(node->LclRotation.GetCurveNodeOfCurrentStack(true), nullptr);
    ExpectViewVector(camera->EvaluateLookAt(), 8.0, 0.0, 0.0);

    node->SetTarget(Placed("target", 0.0, 9.0, 0.0));
    ExpectViewVector(camera->EvaluateLookAt(), 0.0, 9.0, 0.0);
}

TEST_F(CameraViewTest, UpDirectionCases)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    const FbxVector4 origin(0.0, 0.0, 0.0);
    // Position on the look-at point: the view runs along X.
    ExpectViewVector(camera->EvaluateUpDirection(origin, origin), 0.0, 1.0, 0.0);

    // An up vector turned over is flipped back to stay continuous.
    camera->Reset();
    camera->UpVector.Set(FbxDouble3{{0.0, -1.0, 0.0}});
    ExpectViewVector(camera->EvaluateUpDirection(FbxVector4(1.0, 0.0, 0.0), origin), 0.0, 1.0, 0.0);

    // A roll turns the up direction about the viewing direction (a camera
    // not evaluated yet: the evaluator keeps the values it has read).
    FbxCamera* rolled = FbxCamera::Create(manager, "rolled");
    rolled->Roll.Set(90.0);
    ExpectViewVector(rolled->EvaluateUpDirection(FbxVector4(1.0, 0.0, 0.0), origin), 0.0, 0.0, 1.0);
    // Looking along Z the roll still turns about the view, never onto it.
    ExpectViewVector(rolled->EvaluateUpDirection(FbxVector4(0.0, 0.0, 1.0), origin), -1.0, 0.0, 0.0);
    camera->Reset();

    // An up node gives the part of its direction across the view.
    FbxNode* node = Placed("camera", 0.0, 0.0, 0.0);
    node->SetNodeAttribute(camera);
    node->SetTargetUp(Placed("up", 3.0, 0.0, 5.0));
    ExpectViewVector(camera->EvaluateUpDirection(origin, FbxVector4(10.0, 0.0, 0.0)), 0.0, 0.0, 1.0);
    node->SetTargetUp(Placed("on axis", 3.0, 0.0, 0.0));
    ExpectViewVector(camera->EvaluateUpDirection(origin, FbxVector4(10.0, 0.0, 0.0)), 0.0, 1.0, 0.0);

    // A node turned to face the view gives its own up axis.
    node->SetTargetUp(nullptr);
    node->LclRotation.Set(FbxDouble3{{0.0, 0.0, 90.0}});  // X axis onto Y, Y axis onto -X
    ExpectViewVector(camera->EvaluateUpDirection(FbxVector4(0.0, 1.0, 0.0), origin), -1.0, 0.0, 0.0);
}

TEST_F(CameraViewTest, RejectVectorAndScreenToWorld)
{
    ExpectViewVector(FbxCamera::RejectVector(FbxVector4(1.0, 1.0, 0.0), FbxVector4(1.0, 0.0, 0.0)), 0.0, 1.0, 0.0);
    ExpectViewVector(FbxCamera::RejectVector(FbxVector4(2.0, 3.0, 4.0), FbxVector4(0.0, 0.0, 0.0, 0.0)), 2.0, 3.0, 4.0);

    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    camera->Position.Set(FbxDouble3{{0.0, 0.0, 100.0}});
    const FbxVector4 centre = camera->ComputeScreenToWorld(320.0f, 240.0f, 640.0f, 480.0f, FbxTime());
    const FbxVector4 corner = camera->ComputeScreenToWorld(0.0f, 0.0f, 640.0f, 480.0f, FbxTime());
    for (const FbxVector4& ray : {centre, corner}) {
        EXPECT_TRUE(std::isfinite(ray[0]) && std::isfinite(ray[1]) && std::isfinite(ray[2]));
        EXPECT_NEAR(ray.Length(), 1.0, 1e-9);
    }
    EXPECT_NE(centre.Compare(corner, 1e-6), 0);
}

// The roll comes from its curve in the current stack, not the static value,
// with nothing registered beyond the scene classes.
TEST_F(CameraViewTest, AnimatedRollIsEvaluatedAtTheTime)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    FbxNode* node = Placed("camera", 0.0, 0.0, 0.0);
    node->SetNodeAttribute(camera);
    FbxAnimLayer* layer = AnimatedScene(node);
    ASSERT_NE(layer, nullptr);
    FbxAnimCurve* roll = camera->Roll.GetCurve(layer, "Roll", nullptr, true);
    ASSERT_NE(roll, nullptr);
    FbxTime second;
    second.SetSeconds(1.0);
    roll->KeySet(roll->KeyAdd(FbxTime(0)), FbxTime(0), 0.0f, KFCurveFlag::Linear);
    roll->KeySet(roll->KeyAdd(second), second, 90.0f, KFCurveFlag::Linear);
    EXPECT_EQ(camera->Roll.Get(), 0.0);

    const FbxVector4 origin(0.0, 0.0, 0.0);
    const FbxVector4 along(1.0, 0.0, 0.0);
    ExpectViewVector(camera->EvaluateUpDirection(along, origin, FbxTime(0)), 0.0, 1.0, 0.0);
    camera->Reset();
    ExpectViewVector(camera->EvaluateUpDirection(along, origin, second), 0.0, 0.0, 1.0);
}
