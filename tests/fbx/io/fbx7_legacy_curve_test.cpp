// Curves in FBX 2011 files: key version 4007, clamp-progressive keys turned
// into user tangents on a copy, read back through the field reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/anim/KFCurveKey.h"
#include "fbx/io/FbxCurveFieldReader.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace fbx7_legacy_curve_test {

using VELDRUN::Testing::TestFolder;

constexpr int kClampProgressive = KFCurveFlag::GenericClampProgressive;

// Fixture for the legacy-curve tests, built on Fbx7SceneWriteTest, which supplies scene, manager
// and WriteSceneFile. Each test starts with a node "Arm" under the root and a stack "Take" holding
// one layer "Base Layer"; every curve the tests make hangs on that node and layer.
class Fbx7LegacyCurveTest : public Fbx7SceneWriteTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the lines after it use scene.
        Fbx7SceneWriteTest::SetUp();
        node = FbxNode::Create(scene, "Arm");
        scene->GetRootNode()->AddChild(node);
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        layer = FbxAnimLayer::Create(scene, "Base Layer");
        stack->AddMember(layer);
    }

    // Cubic auto keys (0 s, 0), (1 s, 1), (2 s, 3); the middle key gets the
    // extra tangent bits.
    FbxAnimCurve* Curve(const char* channel, int middleBits)
    {
        // With the create flag true the curve, and its curve node if needed, is made on first use;
        // channel picks the X, Y or Z component, so the "X" and "Y" curves of one test are
        // separate objects.
        FbxAnimCurve* curve = node->LclTranslation.GetCurve(layer, "Lcl Translation", channel, true);
        const float values[] = {0.0f, 1.0f, 3.0f};
        for (int i = 0; i < 3; ++i) {
            FbxTime time;
            // Keys go in at 0, 1 and 2 seconds in time order, so they land at indices 0, 1 and 2
            // and index 1 is the middle key.
            time.SetSeconds(i);
            const int index = curve->KeyAdd(time);
            curve->KeySetValue(index, values[i]);
            curve->KeySetInterpolation(index, KFCurveFlag::Cubic);
        }
        // Only key 1 gets middleBits. With middleBits 0 it is plain auto, so an "X" and a "Y"
        // curve differ only in this key's mode.
        curve->KeySetTangentMode(1, KFCurveFlag::TangeantAuto | middleBits);
        return curve;
    }

    // Writes the scene as a text file of the version and reads back every
    // curve by id.
    std::map<long long, FbxAnimCurve*> WriteAndRead(const char* version, std::string* text)
    {
        // The same file name is reused on every call, so each write overwrites the last; the
        // version loop of LaterVersionsKeepClampProgressiveKeys depends on that.
        const std::string path = folder.File("curves.fbx");
        WriteSceneFile(path, 1, version);
        *text = ReadWholeFile(path);

        // On an open or Objects-section failure the map comes back empty, and the callers' size
        // and nullptr assertions then fail.
        std::map<long long, FbxAnimCurve*> read;
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        if (!io.ProjectOpen(path.c_str())) return read;
        if (!io.FieldReadBegin("Objects") || !io.FieldReadBlockBegin()) return read;
        // Visits each AnimationCurve field inside the Objects block in turn until none is left.
        while (io.FieldReadBegin("AnimationCurve")) {
            // The id in the field header is the writing scene's unique id, which lets the tests
            // pair each read curve with the curve they built.
            const long long id = io.FieldReadLL();
            if (io.FieldReadBlockBegin()) {
                FbxCurveFieldReader reader(io);
                // The curve is made on the manager rather than the scene, so it stays out of the
                // scene's source counts checked later; callers must Destroy every entry.
                FbxAnimCurve* curve = FbxAnimCurve::Create(manager, "");
                EXPECT_TRUE(curve->Retrieve(reader));
                read[id] = curve;
                // The block is closed before its field, in the reverse order of opening.
                io.FieldReadBlockEnd();
            }
            io.FieldReadEnd();
        }
        return read;
    }

    FbxNode* node = nullptr;
    FbxAnimLayer* layer = nullptr;
    TestFolder folder;
};

}  // namespace fbx7_legacy_curve_test

using namespace fbx7_legacy_curve_test;

TEST_F(Fbx7LegacyCurveTest, ClampProgressiveKeysBecomeUserTangentsWithTheCurvesSlopes)
{
    // Two curves on one node: X with the clamp-progressive middle key, Y with a plain auto middle
    // key as the control.
    FbxAnimCurve* progressive = Curve("X", kClampProgressive);
    FbxAnimCurve* plain = Curve("Y", 0);
    FbxTime middle;
    middle.SetSeconds(1.0);
    // The slopes are taken from the original before writing, so they can be compared with the
    // tangents stored in the file. The neighbours (0 s, 0) and (2 s, 3) give (3 − 0) / (2 − 0) =
    // 1.5, the value asserted for the right side.
    const float left = progressive->EvaluateLeftDerivative(middle);
    const float right = progressive->EvaluateRightDerivative(middle);
    ASSERT_FLOAT_EQ(right, 1.5f);
    // Count of the scene's source objects before the write; comparing it afterwards shows that the
    // writer's copy did not stay in the scene.
    const int sources = scene->GetSrcObjectCount();

    std::string text;
    std::map<long long, FbxAnimCurve*> read = WriteAndRead("FBX201100", &text);
    // A 2011 file must carry key version 4007 only, never 4008.
    EXPECT_EQ(text.find("KeyVer: 4008"), std::string::npos);
    EXPECT_NE(text.find("KeyVer: 4007"), std::string::npos);
    // Exactly two curves are read back, X and Y; no Z curve was ever created.
    ASSERT_EQ(read.size(), 2u);

    // The written curve: a user key with the slopes the original had there.
    FbxAnimCurve* written = read[static_cast<long long>(progressive->GetUniqueID())];
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->KeyGetCount(), 3);
    const int mode = written->KeyGetTangentMode(1, true);
    EXPECT_EQ(mode & KFCurveFlag::TangeantUser, KFCurveFlag::TangeantUser);
    // The clamp-progressive bit is cleared on the written key, which is now a user key.
    EXPECT_EQ(mode & kClampProgressive, 0);
    // The user tangents hold the original's evaluated slopes, so the curve keeps the same shape
    // around the middle key.
    EXPECT_FLOAT_EQ(written->KeyGetLeftDerivative(1), left);
    EXPECT_FLOAT_EQ(written->KeyGetRightDerivative(1), right);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(written->KeyGetValue(i), progressive->KeyGetValue(i)) << i;

    // A curve without such keys is stored as it is.
    FbxAnimCurve* same = read[static_cast<long long>(plain->GetUniqueID())];
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->KeyGetTangentMode(1, true), plain->KeyGetTangentMode(1, true));

    // The scene keeps its curve unchanged and no temporary copy.
    EXPECT_EQ(progressive->KeyGetTangentMode(1, true) & kClampProgressive, kClampProgressive);
    EXPECT_EQ(scene->GetSrcObjectCount(), sources);
    // The read curves belong to the manager and are destroyed here.
    for (auto& entry : read) entry.second->Destroy();
}

TEST_F(Fbx7LegacyCurveTest, LaterVersionsKeepClampProgressiveKeys)
{
    FbxAnimCurve* progressive = Curve("X", kClampProgressive);
    // Both later versions write key version 4008 and keep the flag. SCOPED_TRACE tags each failure
    // with the version, and the read curves are destroyed per round because every round reads a
    // fresh set.
    for (const char* version : {"FBX201200", "FBX201400"}) {
        SCOPED_TRACE(version);
        std::string text;
        std::map<long long, FbxAnimCurve*> read = WriteAndRead(version, &text);
        EXPECT_NE(text.find("KeyVer: 4008"), std::string::npos);
        FbxAnimCurve* written = read[static_cast<long long>(progressive->GetUniqueID())];
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->KeyGetTangentMode(1, true) & kClampProgressive, kClampProgressive);
        for (auto& entry : read) entry.second->Destroy();
    }
}

TEST_F(Fbx7LegacyCurveTest, BlendShapeWeightsBecomeGeometryPropertiesWithTheirCurves)
{
    // FBX 2011 keeps a morph's weight on the mesh, named after the target
    // shape; the scene keeps the new form after the write.
    FbxMesh* mesh = FbxMesh::Create(scene, "Face");
    // The mesh and the shape both get three control points, so the shape matches the mesh point
    // for point.
    mesh->InitControlPoints(3);
    node->SetNodeAttribute(mesh);
    FbxBlendShape* blendShape = FbxBlendShape::Create(scene, "Morphs");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "SmileChannel");
    FbxShape* shape = FbxShape::Create(scene, "Smile");
    shape->InitControlPoints(3);
    ASSERT_GE(mesh->AddDeformer(blendShape), 0);
    ASSERT_TRUE(blendShape->AddBlendShapeChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(shape));
    // The static 25 is the value expected later on the mesh's "Smile" property.
    channel->DeformPercent.Set(25.0);
    // DeformPercent is a single number, so no channel name is passed.
    FbxAnimCurve* percent = channel->DeformPercent.GetCurve(layer, "DeformPercent", nullptr, true);
    ASSERT_NE(percent, nullptr);
    // Two linear keys: 0 at tick 0 and 100 at 46186158000 ticks, which is one second.
    for (const auto& key : {std::pair<long long, float>{0, 0.0f}, {46186158000LL, 100.0f}}) {
        const int index = percent->KeyAdd(FbxTime(key.first));
        percent->KeySetValue(index, key.second);
        percent->KeySetInterpolation(index, KFCurveFlag::Linear);
    }

    std::string text;
    std::map<long long, FbxAnimCurve*> read = WriteAndRead("FBX201100", &text);

    // Unlike the curve case, the write changes the scene itself: the mesh now has a property named
    // after the target shape.
    FbxProperty weight = mesh->FindProperty("Smile");
    ASSERT_TRUE(weight.IsValid());
    EXPECT_EQ(weight.GetDouble(), 25.0);
    EXPECT_EQ(channel->DeformPercent.GetCurveNode(layer), nullptr);
    // The create flag is false, so the curve must already be on the new property; nothing is made
    // here.
    FbxAnimCurve* moved = weight.GetCurve(layer, "Smile", nullptr, false);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->KeyGetCount(), 2);
    EXPECT_EQ(moved->KeyGetValue(1), 100.0f);
    // Only one curve exists in the scene, so the curve was moved rather than copied.
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimCurve>(), 1);

    // The file holds the weight on the mesh with its curve, the shape inside
    // the geometry, and no blend-shape deformers.
    EXPECT_NE(text.find("P: \"Smile\", \"Number\", \"\", \"A+\",25"), std::string::npos) << text;
    // Two leading tabs place the Shape block inside the geometry object.
    EXPECT_NE(text.find("\t\tShape: \"Smile\" {"), std::string::npos);
    EXPECT_EQ(text.find("\"BlendShape\" {"), std::string::npos);
    EXPECT_EQ(text.find("\"BlendShapeChannel\" {"), std::string::npos);
    // The file's curve has the moved curve's id, so it is that same object that was written.
    FbxAnimCurve* written = read[static_cast<long long>(moved->GetUniqueID())];
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->KeyGetCount(), 2);
    for (auto& entry : read) entry.second->Destroy();
}
