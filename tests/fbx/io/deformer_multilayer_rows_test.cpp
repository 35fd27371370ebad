// The multi-layer flag of deformers and sub-deformers, which only the file
// readers set: it is a plain field of the object, not a property, so a copy
// does not carry it and the writer writes the same object with or without it.
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxSkin.h"
#include "tests/fbx/io/WriterBodySupport.h"
#include "tests/fixtures/Rows.h"

#include <functional>
#include <string>

namespace deformer_multilayer_rows_test {

// One row per object kind: how to create it, set and read its multi-layer flag, and write its body
// through the FBX 7 writer.
struct MultiLayerRow
{
    const char* name;
    std::function<FbxObject*(FbxManager*)> make;
    std::function<void(FbxObject*, bool)> set;
    std::function<bool(const FbxObject*)> get;
    std::function<bool(Fbx7Writer*, FbxObject*)> write;
};

TEST_F(Fbx7BodyWriterTest, MultiLayerFlagStaysOffTheFileAndOutOfCopies)
{
    const MultiLayerRow rows[] = {
        {"FbxDeformer::SetMultiLayer (a skin)", [](FbxManager* m) -> FbxObject* { return FbxSkin::Create(m, "Skin"); },
         [](FbxObject* o, bool on) { static_cast<FbxDeformer*>(o)->SetMultiLayer(on); },
         [](const FbxObject* o) { return static_cast<const FbxDeformer*>(o)->GetMultiLayer(); },
         [](Fbx7Writer* w, FbxObject* o) { return w->WriteSkin(static_cast<FbxSkin*>(o)); }},
        {"FbxSubDeformer::SetMultiLayer and GetMultiLayer (a cluster)",
         [](FbxManager* m) -> FbxObject* { return FbxCluster::Create(m, "Bone"); },
         [](FbxObject* o, bool on) { static_cast<FbxSubDeformer*>(o)->SetMultiLayer(on); },
         [](const FbxObject* o) { return static_cast<const FbxSubDeformer*>(o)->GetMultiLayer(); },
         [](Fbx7Writer* w, FbxObject* o) { return w->WriteCluster(static_cast<FbxCluster*>(o)); }},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const MultiLayerRow& row) {
        FbxObject* object = row.make(manager);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(row.get(object));
        // Taken before the flag is set, so the count check below shows that setting it added no
        // property.
        const int properties = object->GetPropertyCount();

        // The writer is reopened before each write so each Written() holds one write of the
        // object, the first with the flag off and the second with it on.
        OpenWriter("FBX201400");
        ASSERT_TRUE(row.write(writer, object));
        const std::string without = Written();
        row.set(object, true);
        EXPECT_TRUE(row.get(object));
        EXPECT_EQ(object->GetPropertyCount(), properties) << "a field, not a property";
        OpenWriter("FBX201400");
        ASSERT_TRUE(row.write(writer, object));
        EXPECT_EQ(Written(), without);
        // The name does not appear in the body, so the flag leaves no trace in the file.
        EXPECT_EQ(without.find("MultiLayer"), std::string::npos);

        // A fresh object starts with the flag off; copying from one with the flag on leaves it
        // off.
        FbxObject* copy = row.make(manager);
        copy->Copy(*object);
        EXPECT_FALSE(row.get(copy)) << "the copy keeps its own";
        // Clearing the flag afterwards checks that the setter works both ways.
        row.set(object, false);
        EXPECT_FALSE(row.get(object));
    });
}

}  // namespace deformer_multilayer_rows_test
