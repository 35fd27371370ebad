// Object content going out through a document's off-load peripheral and
// coming back, one object at a time and for all members; and the library
// tree and asset removal.
#include "DocumentTestSupport.h"

#include "fbx/base/FbxStatus.h"
#include "fbx/object/FbxPeripheral.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "tests/fixtures/Rows.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace document_content_test {

// Accepts or refuses per object and writes down what it was asked.
class LoggingPeripheral : public FbxPeripheral
{
public:
    // The calls in order, as "offload Name" or "reload Name"; tests clear it before a step and
    // compare the whole vector, so a missing or extra call fails.
    std::vector<std::string> asked;
    // Keyed by object address: Offload or Reload returns false for objects in these sets and true
    // for all others.
    std::set<const FbxObject*> refuseOffload, refuseReload;

    // Always succeeds and logs nothing, so it never shows up in the asked log.
    bool Clear() override { return true; }
    bool Offload(FbxObject* object) override
    {
        asked.push_back(std::string("offload ") + object->GetName());
        // The call is logged before the answer is chosen, so refused calls appear in the log too.
        return refuseOffload.count(object) == 0;
    }
    bool Reload(FbxObject* object) override
    {
        // Returns true without restoring anything, so a reloaded mesh keeps zero control points.
        asked.push_back(std::string("reload ") + object->GetName());
        return refuseReload.count(object) == 0;
    }
    // Refuses only null, so every real object reaches Offload or Reload and is logged there.
    bool CanOffload(FbxObject* object) const override { return object != nullptr; }
    bool CanReload(FbxObject* object) const override { return object != nullptr; }
};

using Texts = std::vector<std::string>;

// The peripheral is a fixture member so it lives as long as the test and can be handed to
// SetPeripheral by address.
class DocumentContent : public DocumentTest
{
protected:
    LoggingPeripheral peripheral;
    // The four control points are the content the tests watch: 4 while the content is in, 0 once
    // it has been cleared by an accepted unload.
    FbxMesh* MeshWithPoints(FbxDocument* document, const char* name)
    {
        FbxMesh* mesh = FbxMesh::Create(document, name);
        mesh->InitControlPoints(4);
        return mesh;
    }
};

TEST_F(DocumentContent, APeripheralIsStoredAndServesTheMembers)
{
    // Inner is nested in D but has its own member list; IM belongs only to inner, and Out to no
    // document.
    FbxDocument* document = FbxDocument::Create(manager, "D");
    FbxDocument* inner = FbxDocument::Create(document, "Inner");
    FbxObject* member = FbxObject::Create(manager, "M");
    FbxObject* innerMember = FbxObject::Create(manager, "IM");
    FbxObject* outside = FbxObject::Create(manager, "Out");
    document->AddMember(member);
    inner->AddMember(innerMember);

    EXPECT_EQ(document->GetPeripheral(), nullptr);
    EXPECT_EQ(member->GetContentLoader(), nullptr);
    document->SetPeripheral(&peripheral);
    EXPECT_EQ(document->GetPeripheral(), &peripheral);
    // The document itself resolves to the peripheral stored on it.
    EXPECT_EQ(document->GetContentLoader(), &peripheral);
    EXPECT_EQ(member->GetContentLoader(), &peripheral);
    EXPECT_EQ(innerMember->GetContentLoader(), nullptr);  // its own document has none
    EXPECT_EQ(outside->GetContentLoader(), nullptr);
    // Setting a peripheral on the inner document changes what its members resolve to, independent
    // of D.
    inner->SetPeripheral(FbxNullPeripheralInstance);
    EXPECT_EQ(innerMember->GetContentLoader(), FbxNullPeripheralInstance);
    // Removing the peripheral takes it away from the members too: they look it up through the
    // document rather than keeping a copy.
    document->SetPeripheral(nullptr);
    EXPECT_EQ(member->GetContentLoader(), nullptr);
}

TEST_F(DocumentContent, ObjectContentGoesOutAndComesBackThroughThePeripheral)
{
    FbxDocument* document = FbxDocument::Create(manager, "D");
    document->SetPeripheral(&peripheral);
    FbxMesh* mesh = MeshWithPoints(document, "Mesh");

    // One step of the sequence: the call and its return value, followed by the state expected
    // after it.
    struct Row
    {
        const char* name;
        std::function<int()> call;
        int answer;
        bool loaded;
        int points;       // the content: ClearContent empties it
        Texts asked;      // what the peripheral was asked
    };
    // The rows share one mesh and one peripheral and run in order, so each expected answer depends
    // on the lock state the row before left; reordering rows changes what they must expect.
    const Row rows[] = {
        {"unload: the one lock goes, the content is cleared", [&] { return mesh->UnloadContent(); }, 1, false, 0,
         {"offload Mesh"}},
        {"unload again: nothing to do", [&] { return mesh->UnloadContent(); }, 2, false, 0, {}},
        {"load", [&] { return mesh->LoadContent(); }, 1, true, 0, {"reload Mesh"}},
        {"load again: one more lock", [&] { return mesh->LoadContent(); }, 2, true, 0, {}},
        {"unload with a lock left: nothing asked", [&] { return mesh->UnloadContent(); }, 0, true, 0, {}},
        {"unload refused", [&] {
             // The refusal is set inside the lambda, so it takes effect only when this row runs,
             // not when the table is built.
             peripheral.refuseOffload.insert(mesh);
             return mesh->UnloadContent();
         },
         0, true, 0, {"offload Mesh"}},
        {"unload at no lock: not below 0", [&] {
             // Cleared as this row runs, so this and later rows see an accepting peripheral again.
             peripheral.refuseOffload.clear();
             return mesh->UnloadContent();
         },
         1, false, 0, {"offload Mesh"}},
        {"load refused", [&] {
             // As with unloading, the reload refusal is set only when this row runs.
             peripheral.refuseReload.insert(mesh);
             return mesh->LoadContent();
         },
         0, false, 0, {"reload Mesh"}},
        {"load accepted", [&] {
             peripheral.refuseReload.clear();
             return mesh->LoadContent();
         },
         1, true, 0, {"reload Mesh"}},
    };
    // Before the rows the mesh has its 4 points; every row then expects 0 because the first
    // accepted unload clears them and the peripheral's Reload restores nothing.
    ASSERT_EQ(mesh->GetControlPointsCount(), 4);
    VELDRUN::Testing::ForEachRow(rows, [&](const Row& row) {
        // Cleared per row, so each row's asked list holds only the calls that row caused.
        peripheral.asked.clear();
        EXPECT_EQ(row.call(), row.answer);
        EXPECT_EQ(mesh->IsContentLoaded(), row.loaded);
        EXPECT_EQ(mesh->GetControlPointsCount(), row.points);
        EXPECT_EQ(peripheral.asked, row.asked);
    });
    // The last accepted load leaves the mesh holding a lock.
    EXPECT_TRUE(mesh->IsContentLocked());

    // A loaded object keeps its content while the peripheral refuses.
    FbxMesh* kept = MeshWithPoints(document, "Kept");
    peripheral.refuseOffload.insert(kept);
    // Refused: 0 is returned and the 4 points stay, so the content is cleared only after the
    // peripheral accepts.
    EXPECT_EQ(kept->UnloadContent(), 0);
    EXPECT_EQ(kept->GetControlPointsCount(), 4);
    EXPECT_TRUE(kept->IsContentLoaded());

    // Without a document nothing is asked.
    FbxMesh* alone = FbxMesh::Create(manager, "Alone");
    // Cleared so the following check sees only calls made for the mesh that belongs to no
    // document.
    peripheral.asked.clear();
    EXPECT_EQ(alone->UnloadContent(), 0);
    EXPECT_EQ(alone->LoadContent(), 0);
    EXPECT_TRUE(peripheral.asked.empty());
}

TEST_F(DocumentContent, MembersContentCountsWhatWentAndReportsRefusals)
{
    FbxDocument* document = FbxDocument::Create(manager, "D");
    // The members are made before the peripheral is set; each has 4 points.
    FbxMesh* first = MeshWithPoints(document, "First");
    FbxMesh* refused = MeshWithPoints(document, "Refused");
    FbxMesh* gone = MeshWithPoints(document, "Gone");
    document->SetPeripheral(&peripheral);
    // Gone is offloaded before any refusal is set, so the batch below finds it already out and
    // does not ask for it.
    ASSERT_EQ(gone->UnloadContent(), 1);  // already out: nothing to do for it
    peripheral.refuseOffload.insert(refused);
    peripheral.asked.clear();

    FbxStatus status;
    // Preset to 3 so the test can see that the batch overwrites the code rather than leaving it.
    status.SetCode(3);
    // Returns 1: First went out; Refused was asked and refused; Gone was not asked at all, as the
    // asked log shows.
    EXPECT_EQ(document->UnloadMembersContent(&status), 1);
    EXPECT_EQ(peripheral.asked, (Texts{"offload First", "offload Refused"}));
    // One refusal is enough to set code 1 with the message, even though another member succeeded.
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetMessage().Buffer(), "Failed to off-load one or more objects");
    EXPECT_FALSE(first->IsContentLoaded());
    EXPECT_TRUE(refused->IsContentLoaded());
    EXPECT_EQ(first->GetControlPointsCount(), 0);
    EXPECT_EQ(refused->GetControlPointsCount(), 4);

    // Loading: a refused reload reports the same text; a loaded member only
    // takes another lock.
    peripheral.refuseReload.insert(gone);
    peripheral.asked.clear();
    // Only members that are out are asked, First and Gone; First's reload is accepted and counted,
    // Gone's is refused, so the answer is 1.
    EXPECT_EQ(document->LoadMembersContent(&status), 1);
    EXPECT_EQ(peripheral.asked, (Texts{"reload First", "reload Gone"}));
    EXPECT_EQ(status.GetCode(), 1);
    // Load failures report the same off-load text as unload failures.
    EXPECT_STREQ(status.GetMessage().Buffer(), "Failed to off-load one or more objects");
    EXPECT_TRUE(first->IsContentLoaded());
    EXPECT_FALSE(gone->IsContentLoaded());

    // All accepted: the status is cleared; without a status it still works.
    peripheral.refuseReload.clear();
    // Only Gone was still out; its reload is accepted, so 1 is returned and code 0 replaces the
    // earlier 1.
    EXPECT_EQ(document->LoadMembersContent(&status), 1);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_TRUE(gone->IsContentLoaded());
    peripheral.refuseOffload.clear();
    // Each load of a loaded member took a lock: First and Refused hold two,
    // Gone one, so the first pass lets Gone go and the second the others.
    EXPECT_EQ(document->UnloadMembersContent(), 1);
    EXPECT_FALSE(gone->IsContentLoaded());
    // A null status is accepted; First and Refused each lose their last lock here, so both go out
    // and 2 is returned.
    EXPECT_EQ(document->UnloadMembersContent(nullptr), 2);
    // Every member is already out, so nothing is asked and 0 is returned.
    EXPECT_EQ(document->UnloadMembersContent(&status), 0);
    EXPECT_EQ(status.GetCode(), 0);  // all out already: nothing failed
}

TEST_F(DocumentContent, ChildLibrariesAndRemovedAssets)
{
    FbxLibrary* library = FbxLibrary::Create(manager, "L");
    FbxLibrary* first = FbxLibrary::Create(manager, "C1");
    FbxLibrary* second = FbxLibrary::Create(manager, "C2");
    // A node, not a library: connected below as a plain source so the child-library answers can be
    // shown to skip it.
    FbxObject* node = FbxNode::Create(manager, "N");

    EXPECT_TRUE(library->ConnectChildLibrary(first));
    // The node becomes a source but is not counted or indexed as a child library, so indices 0 and
    // 1 below are the two libraries.
    EXPECT_TRUE(library->ConnectSrcObject(node));  // not a library: not a child
    EXPECT_TRUE(library->ConnectChildLibrary(second));
    EXPECT_FALSE(library->ConnectChildLibrary(first));  // a document takes a member once
    EXPECT_FALSE(library->ConnectChildLibrary(nullptr));

    struct Row
    {
        int index;
        FbxLibrary* expected;
    };
    // Indices past the end and negative indices both give null rather than failing.
    const Row rows[] = {{0, first}, {1, second}, {2, nullptr}, {-1, nullptr}};
    EXPECT_EQ(library->GetChildLibraryCount(), 2);
    for (const Row& row : rows) EXPECT_EQ(library->GetChildLibrary(row.index), row.expected) << row.index;
    EXPECT_EQ(first->GetParentLibrary(), library);
    // Connecting a child library makes the parent its document as well as its parent library.
    EXPECT_EQ(first->GetDocument(), library);

    // Disconnecting clears the child's parent library, and the remaining child moves to index 0.
    EXPECT_TRUE(library->DisconnectChildLibrary(first));
    EXPECT_EQ(library->GetChildLibraryCount(), 1);
    EXPECT_EQ(library->GetChildLibrary(0), second);
    EXPECT_EQ(first->GetParentLibrary(), nullptr);

    FbxObject* material = FbxSurfaceMaterial::Create(manager, "M");
    // A material is accepted as an asset and becomes the library's only asset.
    ASSERT_TRUE(library->AddAsset(material));
    ASSERT_EQ(library->GetAssetCount(), 1);
    EXPECT_TRUE(library->RemoveAsset(material));
    EXPECT_EQ(library->GetAssetCount(), 0);
    // RemoveAsset disconnects the asset from the library rather than only dropping it from a list.
    EXPECT_FALSE(library->IsConnectedSrcObject(material));
    EXPECT_FALSE(library->RemoveAsset(material));  // not connected any more
    EXPECT_FALSE(library->RemoveAsset(nullptr));
    // Any source goes, asset or not: the answer is the disconnection's.
    EXPECT_TRUE(library->RemoveAsset(node));
    // The node's connection is gone too; the child-library count is unchanged because the node was
    // never counted as one.
    EXPECT_FALSE(library->IsConnectedSrcObject(node));
    EXPECT_EQ(library->GetChildLibraryCount(), 1);
}

}  // namespace document_content_test
