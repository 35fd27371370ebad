// Media copies against what already stands in the output folder (links,
// files that are not regular), the permission bits a copy gets, and the
// folders a failed copy leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "NodeTestManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxProcessorXRefCopy.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxTexture.h"
#include "tests/fixtures/FbxTestTempDir.h"

namespace media_copy_links_test {

namespace fs = std::filesystem;

// A source folder holding "hero.fbx"'s media, an output folder, and a
// folder beside them that nothing may be written into.
class MediaCopyLinks : public NodeManagerTest
{
protected:
    FbxTestTempDir root;
    FbxScene* scene = nullptr;
    FbxProcessorXRefCopy* processor = nullptr;

    void SetUp() override
    {
        NodeManagerTest::SetUp();
        ASSERT_TRUE(root.Valid());
        fs::create_directories(root / "source");
        fs::create_directories(root / "out");
        fs::create_directories(root / "outside");
        scene = FbxScene::Create(manager, "");
        scene->GetDocumentInfo()->Url.Set(FbxString((root / "source/hero.fbx").c_str()));
        processor = FbxProcessorXRefCopy::Create(manager, "");
        processor->OutputFolder.Set(FbxString((root / "out").c_str()));
    }

    // A media file beside the document, under the name it is copied by.
    std::string Source(const std::string& relative, const char* text = "skin bytes")
    {
        const fs::path path = root / ("source/" + relative);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    bool Copy(const char* relative)
    {
        FbxFileTexture* texture = FbxFileTexture::Create(scene, relative);
        texture->SetFileName(relative);
        texture->SetRelativeFileName(relative);
        scene->ResolveMediaPaths();
        return processor->ProcessObject(texture);
    }
};

TEST_F(MediaCopyLinks, ALinkInsideTheOutputFolderIsNeverFollowed)
{
    fs::create_directory_symlink("../outside", root / "out/linked");
    fs::create_directory_symlink(root / "outside", root / "out/absolute");
    fs::create_symlink("../outside/named.png", root / "out/named.png");
    const struct
    {
        const char* relative;
        const char* escape;  // where following the link would have written
    } rows[] = {
        {"linked/skin.png", "outside/skin.png"},
        {"linked/deeper/skin.png", "outside/deeper"},
        {"absolute/skin.png", "outside/skin.png"},
        {"maps/../linked/skin.png", "outside/skin.png"},  // refused for its ".." alone
        {"named.png", "outside/named.png"},               // a link in the target's own place
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.relative);
        Source(row.relative);
        EXPECT_FALSE(Copy(row.relative));
        EXPECT_FALSE(fs::exists(root / row.escape));
    }
    EXPECT_TRUE(fs::is_symlink(root / "out/named.png")) << "a link in the way is not replaced either";
    EXPECT_TRUE(fs::is_empty(root / "outside"));

    // A real folder of the same output folder still takes copies.
    Source("maps/skin.png");
    EXPECT_TRUE(Copy("maps/skin.png"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "out/maps/skin.png")));
}

TEST_F(MediaCopyLinks, ACopyGetsNoPermissionItsSourceLacks)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct
    {
        const char* name;
        unsigned mode;
    } rows[] = {{"private.png", 0600}, {"group.png", 0640}, {"readonly.png", 0444}, {"shared.png", 0666}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string source = Source(row.name, "secret");
        ASSERT_EQ(::chmod(source.c_str(), row.mode), 0);
        ASSERT_TRUE(Copy(row.name)) << processor->GetStatus().GetMessage().Buffer();
        struct stat made;
        ASSERT_EQ(::stat((root / ("out/" + std::string(row.name))).c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 0777, row.mode & 0666 & ~mask);
    }
    for (const auto& entry : fs::directory_iterator(root / "out"))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary stayed behind";
}

TEST_F(MediaCopyLinks, AFailedCopyLeavesNoFoldersBehind)
{
    fs::create_directories(root / "out/kept");
    EXPECT_FALSE(Copy("new/deeper/missing.png"));
    EXPECT_FALSE(fs::exists(root / "out/new"));
    EXPECT_FALSE(Copy("kept/new/missing.png"));
    EXPECT_TRUE(fs::is_directory(root / "out/kept")) << "a folder that was there stays";
    EXPECT_FALSE(fs::exists(root / "out/kept/new"));

    // The caller's folder itself is made when missing, and only kept with a copy in it.
    processor->OutputFolder.Set(FbxString((root / "fresh").c_str()));
    EXPECT_FALSE(Copy("a/missing.png"));
    EXPECT_FALSE(fs::exists(root / "fresh"));
    Source("a/skin.png");
    EXPECT_TRUE(Copy("a/skin.png"));
    EXPECT_TRUE(fs::is_regular_file(root / "fresh/a/skin.png"));
}

// A library's media folder (its file's name with ".fbm") is opened without
// following a link: one standing there fails the import before anything
// moves. A media file that is a link is copied with no permission its
// target lacks.
TEST_F(MediaCopyLinks, ALibrarysMediaFolderIsNeverFollowedThroughALink)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    fs::create_directories(root / "lib");
    const struct
    {
        const char* what;
        bool folderIsLink;  // "into.fbm" is a link to the folder beside
        bool mediaIsLink;   // the media file is a link to a private file
    } rows[] = {
        {"a plain folder and file", false, false},
        {"the media folder is a link", true, false},
        {"the media file is a link to a private file", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(root / "lib/into.fbm");
        fs::remove_all(root / "outside");
        fs::create_directories(root / "outside");
        const std::string name = std::string("skin") + (row.mediaIsLink ? "-linked" : "") + ".png";
        if (row.mediaIsLink) {
            const std::string secret = Source("secret.png", "private bytes");
            ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
            fs::create_symlink(secret, root / ("source/" + name));
        } else {
            ASSERT_EQ(::chmod(Source(name).c_str(), 0644), 0);
        }
        if (row.folderIsLink) fs::create_directory_symlink(root / "outside", root / "lib/into.fbm");

        FbxFileTexture* texture = FbxFileTexture::Create(scene, name.c_str());
        texture->SetFileName(name.c_str());
        texture->SetRelativeFileName(name.c_str());
        scene->ResolveMediaPaths();
        FbxSurfaceLambert* paint = FbxSurfaceLambert::Create(manager, "paint");
        paint->Diffuse.ConnectSrcObject(texture);
        FbxLibrary* library = FbxLibrary::Create(manager, "assets");
        ASSERT_TRUE(library->AddAsset(paint));
        FbxLibrary* into = FbxLibrary::Create(manager, "into");
        into->GetDocumentInfo()->LastSavedUrl.Set(FbxString((root / "lib/into.fbx").c_str()));

        const bool imported = into->ImportAssets(library);
        EXPECT_TRUE(fs::is_empty(root / "outside")) << "nothing is written through the link";
        if (row.folderIsLink) {
            EXPECT_FALSE(imported);
            EXPECT_TRUE(library->IsConnectedSrcObject(paint)) << "nothing moves without its media";
            EXPECT_FALSE(into->IsConnectedSrcObject(paint));
            EXPECT_TRUE(fs::is_symlink(root / "lib/into.fbm")) << "the link stays as it was";
            continue;
        }
        EXPECT_TRUE(imported);
        EXPECT_TRUE(into->IsConnectedSrcObject(paint));
        const fs::path copy = root / ("lib/into.fbm/" + name);
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
        struct stat made;
        ASSERT_EQ(::stat(copy.c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 0777, (row.mediaIsLink ? 0600u : 0644u) & ~mask);
    }
}

}  // namespace media_copy_links_test
