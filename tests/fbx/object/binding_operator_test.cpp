// Function objects of the binding operators registered with the classes.
#include <gtest/gtest.h>

#include <memory>

#include "ObjectTestClasses.h"
#include "fbx/object/FbxManager.h"

namespace binding_operator_test {

// Two requests for the same registered name must give two distinct objects, each reporting the
// name asked for. Unknown names and null give null.
TEST_F(ManagerTest, RegisteredOperatorsMakeAFunctionObjectEachTime)
{
    for (const char* name : {"AssignOp", "SphericalToCartesian", "NodeDirection"}) {
        std::unique_ptr<FbxBindingOperatorFunction> first(FbxCreateBindingOperatorFunction(name));
        std::unique_ptr<FbxBindingOperatorFunction> second(FbxCreateBindingOperatorFunction(name));
        ASSERT_NE(first, nullptr) << name;
        ASSERT_NE(second, nullptr) << name;
        EXPECT_NE(first.get(), second.get()) << "a new object for every request";
        EXPECT_STREQ(first->GetName(), name);
    }
    EXPECT_EQ(FbxCreateBindingOperatorFunction("NoSuchOp"), nullptr);
    EXPECT_EQ(FbxCreateBindingOperatorFunction(nullptr), nullptr);
}

// Without the manager fixture nothing is registered, so the count is 0 and even a known name makes
// nothing.
TEST(BindingOperatorRegistry, NoFunctionObjectsWithoutAManager)
{
    EXPECT_EQ(FbxGetBindingOperatorCount(), 0);
    EXPECT_EQ(FbxCreateBindingOperatorFunction("AssignOp"), nullptr);
}

}  // namespace binding_operator_test
