/*
 * Gives a test its own scratch folder: made once in the constructor, joined with file names by
 * operator/, and deleted recursively by the destructor.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder from mkdtemp, removed with everything in it at the end.
class FbxTestTempDir
{
public:
    FbxTestTempDir()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/fbxbase-XXXXXX";
        // mkdtemp overwrites the trailing XXXXXX in place, so the string's own buffer is passed.
        // On failure mPath stays empty and Valid() returns false.
        if (char* made = mkdtemp(pattern.data())) mPath = made;
    }
    ~FbxTestTempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    FbxTestTempDir(const FbxTestTempDir&) = delete;
    FbxTestTempDir& operator=(const FbxTestTempDir&) = delete;

    bool Valid() const { return !mPath.empty(); }
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};
