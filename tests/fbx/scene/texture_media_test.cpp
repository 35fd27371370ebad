// Textures in layers and their node connections, media paths of every
// media-carrying kind, media copies into a caller's folder, and library
// assets: clones with their dependents and localisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NodeTestManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxImplementation.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxProcessorXRefCopy.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTexture.h"
#include "fbx/scene/FbxVideo.h"

namespace texture_media_test {

namespace fs = std::filesystem;
using LE = FbxLayerElement;
using TextureMediaTest = NodeManagerTest;

// A fresh folder under /tmp, removed with the fixture.
struct TempFolder
{
    // mkdtemp replaces the trailing XXXXXX in the buffer itself and returns null on failure, so
    // path is either the created folder or empty, and every test asserts it non-empty before use.
    TempFolder()
    {
        char pattern[] = "/tmp/veldrun-media-XXXXXX";
        path = mkdtemp(pattern) ? fs::path(pattern) : fs::path();
    }
    ~TempFolder()
    {
        // An empty path means nothing was created, so nothing is removed; otherwise the whole tree
        // goes, including anything the code under test wrote there.
        if (!path.empty()) fs::remove_all(path);
    }
    // Names may contain subfolders, such as maps/skin.png, so parent folders are created first;
    // binary mode keeps the bytes identical for later ReadText comparisons.
    void Write(const std::string& name, const std::string& text) const
    {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << text;
    }
    fs::path path;
};

// A scene whose document is "hero.fbx" in the folder.
FbxScene* SceneIn(FbxManager* manager, const TempFolder& folder)
{
    // The document's Url gives relative media names a base, so maps/skin.png resolves inside the
    // folder.
    FbxScene* scene = FbxScene::Create(manager, "");
    scene->GetDocumentInfo()->Url.Set(FbxString((folder.path / "hero.fbx").string().c_str()));
    return scene;
}

// File name and relative name are set separately so tests can make them disagree, for example a
// relative name that climbs out of the folder while the file name stays inside.
FbxFileTexture* FileTexture(FbxScene* scene, const char* name, const std::string& fileName, const char* relative)
{
    FbxFileTexture* texture = FbxFileTexture::Create(scene, name);
    texture->SetFileName(fileName.c_str());
    texture->SetRelativeFileName(relative);
    return texture;
}

std::string ReadText(const fs::path& path)
{
    // A missing file yields an empty string rather than an error, so an absent copy shows up as a
    // mismatched comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Textures are kept per layer and per channel; AddTextureToLayer returns the texture's index
// within that channel's element, or -1 on refusal.
TEST_F(TextureMediaTest, ATextureAddedToALayerIsFoundAgainByIndexAndName)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxFileTexture* skin = FbxFileTexture::Create(manager, "skin");
    FbxFileTexture* eyes = FbxFileTexture::Create(manager, "eyes");

    // Asking for layer 2 on a mesh with no layers creates layers 0, 1 and 2, and skin takes index
    // 0 in the new diffuse element.
    EXPECT_EQ(mesh->AddTextureToLayer(skin, 2, LE::eTextureDiffuse), 0);
    EXPECT_EQ(mesh->GetLayerCount(), 3) << "layers are appended up to the index";
    EXPECT_EQ(mesh->AddTextureToLayer(eyes, 2, LE::eTextureDiffuse), 1);
    // Re-adding a texture already present returns its existing index instead of appending a
    // duplicate.
    EXPECT_EQ(mesh->AddTextureToLayer(skin, 2, LE::eTextureDiffuse), 0) << "already there";
    EXPECT_EQ(scene->GetTextureCount(), 2) << "each texture joins the scene once";

    EXPECT_EQ(mesh->GetLayerTexture(1, 2, LE::eTextureDiffuse), eyes);
    // Index 2 is past the two textures in the element, so nothing comes back.
    EXPECT_EQ(mesh->GetLayerTexture(2, 2, LE::eTextureDiffuse), nullptr);
    EXPECT_EQ(mesh->GetLayerTexture(0, 1, LE::eTextureDiffuse), nullptr) << "no element on layer 1";
    EXPECT_EQ(mesh->GetLayerTexture(0, 2, LE::eTextureSpecular), nullptr);
    EXPECT_EQ(mesh->GetLayerTextureIndex("eyes", 2, LE::eTextureDiffuse), 1);
    // Name lookup is exact and case-sensitive, and a null name also yields -1.
    EXPECT_EQ(mesh->GetLayerTextureIndex("EYES", 2, LE::eTextureDiffuse), -1);
    EXPECT_EQ(mesh->GetLayerTextureIndex(nullptr, 2, LE::eTextureDiffuse), -1);

    // Refusals add nothing.
    EXPECT_EQ(mesh->AddTextureToLayer(skin, -1, LE::eTextureDiffuse), -1);
    // A negative layer index, a null texture and a non-texture element type such as eNormal are
    // each refused, and the layer count stays at 3.
    EXPECT_EQ(mesh->AddTextureToLayer(nullptr, 0, LE::eTextureDiffuse), -1);
    EXPECT_EQ(mesh->AddTextureToLayer(skin, 0, LE::eNormal), -1);
    EXPECT_EQ(mesh->GetLayerCount(), 3);

    // An indexed element names the textures of the mesh's first node.
    FbxNode* node = FbxNode::Create(scene, "node");
    node->SetNodeAttribute(mesh);
    node->ConnectSrcObject(eyes);
    node->ConnectSrcObject(skin);
    // In eIndex mode index k names the k-th texture connected to the mesh's node, in connection
    // order: 0 is eyes, 1 is skin and 2 is past the end.
    mesh->GetLayer(2)->GetTextures(LE::eTextureDiffuse)->SetReferenceMode(LE::eIndex);
    EXPECT_EQ(mesh->GetLayerTexture(0, 2, LE::eTextureDiffuse), eyes);
    EXPECT_EQ(mesh->GetLayerTexture(1, 2, LE::eTextureDiffuse), skin);
    EXPECT_EQ(mesh->GetLayerTexture(2, 2, LE::eTextureDiffuse), nullptr);
}

TEST_F(TextureMediaTest, TextureConnectionsBecomeLayerElementsAndBack)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxNode* node = FbxNode::Create(scene, "node");
    node->SetNodeAttribute(mesh);
    FbxFileTexture* first = FbxFileTexture::Create(scene, "first");
    FbxFileTexture* second = FbxFileTexture::Create(scene, "second");
    node->ConnectSrcObject(first);
    node->ConnectSrcObject(second);

    // As a reader leaves it: indices into the node's texture connections.
    ASSERT_EQ(mesh->CreateLayer(), 0);
    // The diffuse indices point into the node's connections [first, second]; 5 points past both.
    FbxLayerElementTexture* diffuse = FbxLayerElementTexture::Create(mesh, "");
    diffuse->SetReferenceMode(LE::eIndex);
    for (int v : {1, 0, 1, 5}) diffuse->GetIndexArray().Add(v);
    mesh->GetLayer(0)->SetTextures(LE::eTextureDiffuse, diffuse);
    FbxLayerElementTexture* ambient = FbxLayerElementTexture::Create(mesh, "");
    ambient->SetReferenceMode(LE::eDirect);
    mesh->GetLayer(0)->SetTextures(LE::eTextureAmbient, ambient);
    FbxLayerElementTexture* bump = FbxLayerElementTexture::Create(mesh, "");
    bump->SetReferenceMode(LE::eDirect);
    mesh->GetLayer(0)->SetTextures(LE::eTextureBump, bump);

    // Conversion builds a direct array from the textures the indices use, in order of first use:
    // index 1 (second) comes first, then 0 (first). The indices become {0, 1, 0, -1}, with the
    // out-of-range 5 mapped to -1, and the mode becomes eIndexToDirect.
    scene->ConvertTextureConnectionsToLayerElements();
    EXPECT_EQ(diffuse->GetReferenceMode(), LE::eIndexToDirect);
    ASSERT_EQ(diffuse->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(diffuse->GetDirectArray().GetAt(0), second);
    EXPECT_EQ(diffuse->GetDirectArray().GetAt(1), first);
    const int expected[] = {0, 1, 0, -1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(diffuse->GetIndexArray().GetAt(k), expected[k]) << k;
    // Direct elements with nothing indexed, ambient and bump here, are left as they were.
    EXPECT_EQ(ambient->GetDirectArray().GetCount(), 0) << "direct elements of other channels stay";
    EXPECT_EQ(bump->GetReferenceMode(), LE::eDirect);

    // And back: the element's textures become the node's connections.
    node->DisconnectSrcObject(first);
    // With the node's connections removed, ConnectTextures has to rebuild them from the layer
    // elements alone.
    node->DisconnectSrcObject(second);
    // first now also sits in the bump channel, so two elements of the same layer name it.
    ASSERT_EQ(mesh->AddTextureToLayer(first, 0, LE::eTextureBump), 0);
    scene->ConnectTextures();
    EXPECT_TRUE(node->IsConnectedSrcObject(first));
    EXPECT_TRUE(node->IsConnectedSrcObject(second));
    // first is referenced by both diffuse and bump yet connected once, and the bump element ends
    // as eIndexToDirect with index 0.
    EXPECT_EQ(node->GetSrcObjectCount<FbxTexture>(), 2) << "each texture connected once";
    EXPECT_EQ(bump->GetReferenceMode(), LE::eIndexToDirect);
    ASSERT_EQ(bump->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(bump->GetIndexArray().GetAt(0), 0);
    EXPECT_EQ(diffuse->GetIndexArray().GetAt(3), -1) << "an index past the textures points at none";

    // A direct diffuse element lists the node's textures in connection order.
    FbxMesh* plain = FbxMesh::Create(scene, "plain");
    // This node connects second before first, the reverse of the other node, so the direct array's
    // order shows it follows connections rather than creation.
    FbxNode* holder = FbxNode::Create(scene, "holder");
    holder->SetNodeAttribute(plain);
    holder->ConnectSrcObject(second);
    holder->ConnectSrcObject(first);
    plain->CreateLayer();
    FbxLayerElementTexture* direct = FbxLayerElementTexture::Create(plain, "");
    direct->SetReferenceMode(LE::eDirect);
    plain->GetLayer(0)->SetTextures(LE::eTextureDiffuse, direct);
    scene->ConvertTextureConnectionsToLayerElements();
    ASSERT_EQ(direct->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(direct->GetDirectArray().GetAt(0), second);
    EXPECT_EQ(direct->GetDirectArray().GetAt(1), first);
}

// Every media-carrying object with a file name must get one video whose names ResolveMediaFileName
// turns into paths beside the document.
TEST_F(TextureMediaTest, MediaPathsOfEveryKindGetAVideoAndResolveBesideTheDocument)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    // The document sits in /project/scenes, so relative names resolve from there.
    scene->GetDocumentInfo()->Url.Set(FbxString("/project/scenes/hero.fbx"));

    FbxFileTexture* texture = FbxFileTexture::Create(scene, "skin");
    texture->SetFileName("/elsewhere/skin.png");
    texture->SetRelativeFileName("maps/skin.png");
    FbxFileTexture* named = FbxFileTexture::Create(scene, "named");
    named->SetFileName("eyes.png");
    named->SetMediaName("EyesClip");
    FbxFileTexture* empty = FbxFileTexture::Create(scene, "empty");

    FbxNode* lamp = FbxNode::Create(scene, "lamp");
    FbxLight* light = FbxLight::Create(scene, "light");
    lamp->SetNodeAttribute(light);
    light->FileName.Set(FbxString("gobos/leaves.tif"));

    FbxBindingTable* table = FbxBindingTable::Create(scene, "shader");
    table->DescAbsoluteURL.Set(FbxString("/shaders/toon.xml"));
    table->DescRelativeURL.Set(FbxString("../shaders/toon.xml"));

    // The second pass must reuse the videos of the first and create none, which the counts at the
    // end check.
    scene->ResolveMediaPaths();
    scene->ResolveMediaPaths();  // a second pass adds nothing

    struct Row
    {
        const char* what;
        FbxVideo* video;
        const char* name;
        const char* fileName;
        const char* relative;
        const char* resolved;
    };
    // The file texture's relative name wins over its absolute one, giving maps/skin.png under
    // /project/scenes. A media name becomes the video's name. The light's video is named after the
    // file's last component. The binding table's ../shaders/toon.xml climbs from /project/scenes
    // to /project/shaders/toon.xml, and its video hangs on the DescAbsoluteURL property rather
    // than on the table.
    const Row rows[] = {
        {"file texture", texture->GetSrcObject<FbxVideo>(), "skin", "/elsewhere/skin.png", "maps/skin.png",
         "/project/scenes/maps/skin.png"},
        {"media name", named->GetSrcObject<FbxVideo>(), "EyesClip", "eyes.png", "", "/project/scenes/eyes.png"},
        {"light", lamp->GetSrcObject<FbxVideo>(), "leaves.tif", "gobos/leaves.tif", "",
         "/project/scenes/gobos/leaves.tif"},
        {"binding table", static_cast<FbxVideo*>(table->DescAbsoluteURL.GetSrcObject(FbxVideo::ClassId, 0)), "shader",
         "/shaders/toon.xml", "../shaders/toon.xml", "/project/shaders/toon.xml"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.video, nullptr);
        EXPECT_STREQ(row.video->GetName(), row.name);
        EXPECT_STREQ(row.video->GetFileName(), row.fileName);
        EXPECT_STREQ(row.video->GetRelativeFileName(), row.relative);
        // Resolution takes the video's file name and relative name together, exactly as stored.
        EXPECT_STREQ(scene->ResolveMediaFileName(row.video->GetFileName(), row.video->GetRelativeFileName()).Buffer(),
                     row.resolved);
    }
    EXPECT_EQ(texture->GetSrcObjectCount<FbxVideo>(), 1);
    EXPECT_EQ(lamp->GetSrcObjectCount<FbxVideo>(), 1);
    EXPECT_EQ(empty->GetSrcObjectCount<FbxVideo>(), 0) << "nothing named, no video";
    // Four videos: skin, named, the lamp's light and the binding table; empty contributes none.
    EXPECT_EQ(scene->GetVideoCount(), 4) << "a video made for a member joins its document";
}

// A copy processor writes media only below its OutputFolder; any target that would land elsewhere
// is refused with a status message.
TEST_F(TextureMediaTest, MediaCopiesStayInsideTheCallersFolder)
{
    TempFolder source, output;
    ASSERT_FALSE(source.path.empty());
    ASSERT_FALSE(output.path.empty());
    source.Write("maps/skin.png", "skin bytes");
    // A file already in the output folder, to show that an existing file is never overwritten.
    output.Write("kept.png", "the user's file");
    FbxScene* scene = SceneIn(manager, source);

    auto* processor = FbxProcessorXRefCopy::Create(manager, "");
    processor->OutputFolder.Set(FbxString(output.path.string().c_str()));
    // Every texture shares the file name maps/skin.png, so only the relative name differs between
    // cases.
    auto textureWith = [&](const char* name, const char* relative) {
        return FileTexture(scene, name, "maps/skin.png", relative);
    };
    FbxFileTexture* good = textureWith("good", "maps/skin.png");
    FbxFileTexture* climbing = textureWith("climbing", "../escape/skin.png");
    // deep starts inside maps, but its two .. steps end one level above the folder, the same place
    // climbing names directly.
    FbxFileTexture* deep = textureWith("deep", "maps/../../escape.png");
    FbxFileTexture* absolute = textureWith("absolute", "/tmp/veldrun-escape.png");
    FbxFileTexture* existing = textureWith("existing", "kept.png");
    // The processor works from the videos that resolution creates, so paths are resolved before
    // any object is processed.
    scene->ResolveMediaPaths();

    EXPECT_TRUE(processor->ProcessObject(good));
    // The copy keeps the relative layout, maps/skin.png under the output folder, with the same
    // bytes.
    EXPECT_EQ(ReadText(output.path / "maps/skin.png"), "skin bytes");
    for (FbxFileTexture* refused : {climbing, deep, absolute}) {
        SCOPED_TRACE(refused->GetName());
        EXPECT_FALSE(processor->ProcessObject(refused));
        EXPECT_NE(std::string(processor->GetStatus().GetMessage().Buffer()).find("leaves the output folder"),
                  std::string::npos);
    }
    // Refused objects leave nothing behind, neither a folder beside the output nor the absolute
    // target.
    EXPECT_FALSE(fs::exists(output.path.parent_path() / "escape"));
    EXPECT_FALSE(fs::exists("/tmp/veldrun-escape.png"));
    // The answer is true even though the copy is skipped, and the user's content must survive.
    EXPECT_TRUE(processor->ProcessObject(existing));
    EXPECT_EQ(ReadText(output.path / "kept.png"), "the user's file") << "a file already there is kept";

    // Without a folder named by the caller nothing is written anywhere.
    auto* unnamed = FbxProcessorXRefCopy::Create(manager, "");
    // A processor whose OutputFolder was never set refuses even the texture that succeeded above.
    EXPECT_FALSE(unnamed->ProcessObject(good));
}

// Media named beside the document, by an absolute path and by a climbing
// name, copied with "CopyExternalAssets" on and off.
TEST_F(TextureMediaTest, ExternalMediaIsCopiedOnlyWhileTheSettingIsOn)
{
    // own lies under the document's folder, far is an absolute path into another folder, and
    // climbing names a file above the document's folder.
    TempFolder source, elsewhere;
    ASSERT_FALSE(source.path.empty());
    ASSERT_FALSE(elsewhere.path.empty());
    source.Write("maps/own.png", "own bytes");
    elsewhere.Write("far.png", "far bytes");
    FbxScene* scene = SceneIn(manager, source);
    FbxFileTexture* own = FileTexture(scene, "own", "maps/own.png", "maps/own.png");
    FbxFileTexture* far = FileTexture(scene, "far", (elsewhere.path / "far.png").string(), "");
    FbxFileTexture* climbing = FileTexture(scene, "climbing", "maps/own.png", "../escape.png");
    scene->ResolveMediaPaths();

    const struct
    {
        bool copyExternal;
        FbxFileTexture* texture;
        bool answer;
        const char* written;  // under the output folder; null: nothing
    } rows[] = {
        {true, own, true, "maps/own.png"},
        {true, far, true, "far.png"},
        {true, climbing, false, nullptr},
        {false, own, true, "maps/own.png"},
        {false, far, true, nullptr},
        {false, climbing, true, nullptr},
    };
    // Each row gets a new output folder and processor so files and status from one row cannot leak
    // into the next; the processor is destroyed at the end of each pass.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.texture->GetName()) + (row.copyExternal ? " on" : " off"));
        TempFolder output;
        ASSERT_FALSE(output.path.empty());
        auto* processor = FbxProcessorXRefCopy::Create(manager, "");
        EXPECT_TRUE(processor->CopyExternalAssets.Get()) << "on by default";
        processor->OutputFolder.Set(FbxString(output.path.string().c_str()));
        processor->CopyExternalAssets.Set(row.copyExternal);
        // With the setting on, far is copied to the output root under its file name alone and
        // climbing is refused. With it off, media outside the document's folder is skipped and the
        // call still answers true, while own is copied either way.
        EXPECT_EQ(processor->ProcessObject(row.texture), row.answer);
        size_t files = 0;
        // Only regular files are counted, so the maps folder created for own does not add to the
        // count.
        for (const auto& entry : fs::recursive_directory_iterator(output.path)) files += entry.is_regular_file();
        EXPECT_EQ(files, row.written ? 1u : 0u);
        if (row.written) {
            EXPECT_TRUE(fs::exists(output.path / row.written));
        }
        processor->Destroy();
    }

    // Imported assets bring their library's own media only.
    FbxLibrary* library = FbxLibrary::Create(manager, "assets");
    // The library's document sits in the source folder too, so own is media beside it and far is
    // outside it.
    library->GetDocumentInfo()->Url.Set(FbxString((source.path / "assets.fbx").string().c_str()));
    FbxSurfaceLambert* paint = FbxSurfaceLambert::Create(manager, "paint");
    paint->Diffuse.ConnectSrcObject(own);
    paint->Emissive.ConnectSrcObject(far);
    ASSERT_TRUE(library->AddAsset(paint));
    TempFolder media;
    ASSERT_FALSE(media.path.empty());
    FbxLibrary* target = FbxLibrary::Create(manager, "target");
    // Only materials are selected; own and far come along as the material's dependents, and
    // media.path is where their files should go.
    EXPECT_TRUE(target->ImportAssets(library, FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId),
                                     media.path.string().c_str()));
    EXPECT_TRUE(target->IsConnectedSrcObject(far)) << "the texture moves, its file stays";
    // own's file arrives under the given folder with its relative layout, while far's file is not
    // copied although its texture object moved.
    EXPECT_EQ(ReadText(media.path / "maps/own.png"), "own bytes");
    EXPECT_FALSE(fs::exists(media.path / "far.png"));
}

// A library's media folder is its file's name with ".fbm": imported assets
// bring their own media into it, and nothing is written outside it.
TEST_F(TextureMediaTest, ImportedAssetsCopyTheirMediaIntoTheLibrarysMediaFolder)
{
    // Each row gets a fresh target folder, scene, textures and libraries, so the listing of
    // target.path shows exactly what one import created.
    TempFolder source, elsewhere;
    ASSERT_FALSE(source.path.empty());
    ASSERT_FALSE(elsewhere.path.empty());
    source.Write("maps/own.png", "own bytes");
    elsewhere.Write("far.png", "far bytes");
    const struct
    {
        const char* what;
        const char* url;       // the importing library's file, in the target folder; "": none
        const char* argument;  // the caller's folder, in the target folder; null: none
        const char* folder;    // the media folder expected there; null: none made
    } rows[] = {
        {"beside the library's file", "assets.fbx", nullptr, "assets.fbm"},
        {"a file without extension", "assets", nullptr, "assets.fbm"},
        {"a library without file", "", nullptr, nullptr},
        {"the caller's folder first", "assets.fbx", "chosen", "chosen"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder target;
        ASSERT_FALSE(target.path.empty());
        FbxScene* scene = SceneIn(manager, source);
        FbxFileTexture* own = FileTexture(scene, "own", "maps/own.png", "maps/own.png");
        FbxFileTexture* far = FileTexture(scene, "far", (elsewhere.path / "far.png").string(), "");
        FbxFileTexture* climbing = FileTexture(scene, "climbing", "maps/own.png", "../escape.png");
        scene->ResolveMediaPaths();
        FbxLibrary* library = FbxLibrary::Create(manager, "assets");
        FbxSurfaceLambert* paint = FbxSurfaceLambert::Create(manager, "paint");
        paint->Diffuse.ConnectSrcObject(own);
        paint->Emissive.ConnectSrcObject(far);
        paint->Ambient.ConnectSrcObject(climbing);
        ASSERT_TRUE(library->AddAsset(paint));

        FbxLibrary* into = FbxLibrary::Create(manager, "into");
        // The importing library's LastSavedUrl decides the default media folder: assets.fbx and
        // assets alike give assets.fbm beside it. Rows without a file leave it unset.
        if (*row.url) into->GetDocumentInfo()->LastSavedUrl.Set(FbxString((target.path / row.url).string().c_str()));
        const std::string argument = row.argument ? (target.path / row.argument).string() : std::string();
        // A caller's folder takes priority over the one derived from the file; with neither, the
        // import still succeeds and writes nothing, as the third row expects.
        EXPECT_TRUE(into->ImportAssets(library, row.argument ? argument.c_str() : nullptr));
        EXPECT_TRUE(into->IsConnectedSrcObject(paint));
        // climbing's texture is imported with the material even though its file is never copied.
        EXPECT_TRUE(into->IsConnectedSrcObject(climbing));

        std::vector<std::string> made;
        // Every entry, folders included, is listed relative to target.path and sorted, so the
        // comparison requires exactly the media folder, its maps subfolder and own.png, with
        // nothing for far or climbing.
        for (const auto& entry : fs::recursive_directory_iterator(target.path))
            made.push_back(fs::relative(entry.path(), target.path).string());
        std::sort(made.begin(), made.end());
        if (!row.folder) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        const std::string folder = row.folder;
        EXPECT_EQ(made, (std::vector<std::string>{folder, folder + "/maps", folder + "/maps/own.png"}));
        EXPECT_EQ(ReadText(target.path / folder / "maps/own.png"), "own bytes");
    }
    // climbing's ../escape.png, taken from the source folder, would land beside it; no row may
    // have written there.
    EXPECT_FALSE(fs::exists(source.path.parent_path() / "escape.png"));
}

// CloneAsset copies an asset with its dependents into another document, while ImportAssets moves
// the original objects.
TEST_F(TextureMediaTest, ALibraryAssetIsClonedAndImportedWithItsDependents)
{
    FbxLibrary* library = FbxLibrary::Create(manager, "assets");
    FbxSurfaceLambert* material = FbxSurfaceLambert::Create(manager, "paint");
    FbxFileTexture* texture = FbxFileTexture::Create(manager, "paint.png");
    FbxVideo* video = FbxVideo::Create(manager, "paint clip");
    FbxImplementation* shader = FbxImplementation::Create(manager, "shader");
    material->Diffuse.ConnectSrcObject(texture);
    texture->ConnectSrcObject(video);
    material->ConnectSrcObject(shader);
    material->DiffuseFactor.Set(0.25);
    ASSERT_TRUE(library->AddAsset(material));

    FbxScene* scene = FbxScene::Create(manager, "");
    // The copy keeps property values, such as DiffuseFactor 0.25, and brings copies of its texture
    // and of that texture's video.
    auto* copy = FbxCast<FbxSurfaceLambert>(library->CloneAsset(material, scene));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, material);
    EXPECT_EQ(copy->DiffuseFactor.Get(), 0.25);
    auto* textureCopy = FbxCast<FbxFileTexture>(copy->Diffuse.GetSrcObject(FbxFileTexture::ClassId, 0));
    ASSERT_NE(textureCopy, nullptr);
    EXPECT_NE(textureCopy, texture);
    EXPECT_STREQ(textureCopy->GetName(), "paint.png");
    FbxVideo* videoCopy = textureCopy->GetSrcObject<FbxVideo>();
    ASSERT_NE(videoCopy, nullptr);
    EXPECT_NE(videoCopy, video);
    EXPECT_EQ(copy->GetSrcObjectCount<FbxImplementation>(), 0) << "implementations stay behind";
    // Both the cloned material and its cloned texture are connected to the scene passed in.
    EXPECT_TRUE(scene->IsConnectedSrcObject(copy));
    EXPECT_TRUE(scene->IsConnectedSrcObject(textureCopy));
    EXPECT_EQ(material->Diffuse.GetSrcObject(FbxFileTexture::ClassId, 0), texture) << "originals untouched";
    // A null asset yields a null clone.
    EXPECT_EQ(library->CloneAsset(nullptr, scene), nullptr);

    // Only the materials are asked for; what they depend on comes along,
    // implementations excepted.
    FbxLibrary* target = FbxLibrary::Create(manager, "target");
    // The material leaves the library for target, its texture and video follow, and the shader
    // implementation stays behind.
    EXPECT_TRUE(target->ImportAssets(library, FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId)));
    EXPECT_TRUE(target->IsConnectedSrcObject(material));
    EXPECT_FALSE(library->IsConnectedSrcObject(material));
    EXPECT_TRUE(target->IsConnectedSrcObject(texture)) << "a dependent moves with its asset";
    EXPECT_TRUE(target->IsConnectedSrcObject(video));
    EXPECT_FALSE(target->IsConnectedSrcObject(shader));
    EXPECT_EQ(target->GetAssetCount(), 2);
}

TEST_F(TextureMediaTest, LocalisationFallsBackToTheObjectsOwnText)
{
    // Tables are named prefix-locale.xlf inside a folder the manager knows as an XRef project.
    TempFolder tables;
    ASSERT_FALSE(tables.path.empty());
    // Entities are decoded on both sides: the source's &amp; and the target's &#38; each read as
    // an ampersand, so "Salt & pepper" maps to "S&P".
    tables.Write("PAINTS-en.xlf",
                 "<?xml version=\"1.0\"?><xliff version=\"1.2\"><file source-language=\"en\"><body>"
                 "<trans-unit id=\"1\"><source>Red</source><target>Crimson</target></trans-unit>"
                 "<trans-unit id=\"2\"><source>Salt &amp; pepper</source><target>S&#38;P</target></trans-unit>"
                 "<trans-unit id=\"3\"><source>Untranslated</source></trans-unit>"
                 "</body></file></xliff>");
    // The fr table lacks the file and body wrappers, yet its unit is still found.
    tables.Write("PAINTS-fr.xlf",
                 "<xliff><trans-unit id=\"1\"><source>Red</source><target>Rouge</target></trans-unit></xliff>");

    // With no prefix or registered folder, Localize returns the key, or the default when one is
    // passed.
    FbxLibrary* bare = FbxLibrary::Create(manager, "bare");
    EXPECT_STREQ(bare->Localize("Red"), "Red") << "no table anywhere";
    EXPECT_STREQ(bare->Localize("Red", "Default"), "Default");

    // Registering the folder lets FindLocalizationFolder find the tables by prefix, with or
    // without the trailing dash; an unknown prefix gives an empty result.
    manager->GetXRefManager().AddXRefProject(tables.path.string().c_str());
    FbxLibrary* library = FbxLibrary::Create(manager, "paints");
    library->SetLocalizationPrefix("PAINTS");
    EXPECT_EQ(library->FindLocalizationFolder("PAINTS").Buffer(), tables.path.string());
    EXPECT_EQ(library->FindLocalizationFolder("PAINTS-").Buffer(), tables.path.string());
    EXPECT_TRUE(library->FindLocalizationFolder("OTHER").IsEmpty());
    EXPECT_STREQ(library->Localize("Red"), "Crimson");
    EXPECT_STREQ(library->Localize("Salt & pepper"), "S&P");
    EXPECT_STREQ(library->Localize("Untranslated"), "Untranslated") << "a unit without target";
    // A key missing from the table falls back exactly as when there is no table.
    EXPECT_STREQ(library->Localize("Blue"), "Blue");
    EXPECT_STREQ(library->Localize("Blue", "Default"), "Default");
    EXPECT_STREQ(manager->Localize("Red"), "Crimson") << "the table serves the manager too";

    // Switching the manager's locale to fr makes the same library read PAINTS-fr.xlf.
    EXPECT_TRUE(manager->SetLocale("fr"));
    EXPECT_STREQ(library->Localize("Red"), "Rouge");
    // Destroying the library also withdraws its table from the manager, so manager lookups fall
    // back to the key.
    library->Destroy();
    EXPECT_STREQ(manager->Localize("Red"), "Red") << "the table leaves with its library";
}

}  // namespace texture_media_test
