#include <gtest/gtest.h>

#include "fbx/anim/KFCurve.h"
#include "fbx/io/FbxCurveFieldWriter.h"
#include "tests/fbx/io/FieldTestSupport.h"

namespace {

KFCurve* TwoDefaultKeys()
{
    KFCurve* curve = KFCurve::Create();
    curve->KeyAppendFast(FbxTime(0), 0.5f);
    curve->KeyAppendFast(FbxTime(46186158000LL), -2.0f);
    curve->SetPostExtrapolation(KFCurveExtrapolation::Repetition);
    curve->SetPostExtrapolationCount(3);
    return curve;
}

} // namespace

TEST(CurveStoreText, BodyOfAnAnimationCurve)
{
    KFCurve::InitGlobals();
    KFCurve* curve = TwoDefaultKeys();
    for (int version : {4008, 4007})
    {
        MemoryFieldFile f(false);
        size_t before = f.Bytes().size();
        FbxCurveFieldWriter out(f.io);
        EXPECT_TRUE(curve->StoreToFile(out, false, false, version));
        std::string words = version == 4008 ? "0,0,218434821,0" : "0,0,4.099946e-31,0";
        std::string expected = "Default: 0\n"
                               "KeyVer: " + std::to_string(version) + "\n"
                               "KeyTime: *2 {\n\ta: 0,46186158000\n} \n"
                               "KeyValueFloat: *2 {\n\ta: 0.5,-2\n} \n"
                               ";KeyAttrFlags: Cubic|TangeantAuto|GenericTimeIndependent\n"
                               "KeyAttrFlags: *1 {\n\ta: 8456\n} \n" +
                               std::string(version == 4008 ? ";KeyAttrDataFloat: RightAuto:0, NextLeftAuto:0\n" : "") +
                               "KeyAttrDataFloat: *4 {\n\ta: " + words + "\n} \n"
                               "KeyAttrRefCount: *1 {\n\ta: 2\n} \n"
                               "Post-Extrapolation:  {\n\tType: R\n\tRepetition: 3\n}\n";
        EXPECT_EQ(f.Bytes().substr(before), expected) << version;
        EXPECT_EQ(f.status.GetCode(), 0);
    }
    KFCurve::Destroy(curve);
    KFCurve::ReleaseGlobals();
}

TEST(CurveStoreText, BinaryBodyHasNoComments)
{
    KFCurve::InitGlobals();
    KFCurve* curve = TwoDefaultKeys();
    MemoryFieldFile f(true);
    size_t before = f.Bytes().size();
    FbxCurveFieldWriter out(f.io);
    curve->StoreToFile(out);
    std::string body = f.Bytes().substr(before);
    EXPECT_EQ(body.find("KeyAttrFlags:"), std::string::npos);
    EXPECT_NE(body.find("KeyAttrDataFloat"), std::string::npos);
    EXPECT_NE(body.find("KeyAttrRefCount"), std::string::npos);
    EXPECT_EQ(f.status.GetCode(), 0);
    KFCurve::Destroy(curve);
    KFCurve::ReleaseGlobals();
}
