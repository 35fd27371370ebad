/*
 * Finds or creates the media folder for files extracted from a document, writes embedded files
 * into it and builds template folders below it. GetMediaFolderPath tries, in order, a folder
 * already set in mMediaFolder, a ".fbm" folder beside the file, then a folder under the system
 * temporary path named by an Adler-32 of the lowercased full path, and caches the result with a
 * trailing slash. FieldReadEmbeddedFile and GetTemplatesFolder both start from it and open lower
 * folders by descriptor, checking every name taken from file data with IsSafeName.
 */
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"
#include "platform/Folders.h"

namespace fbx_field_io_media {

using VELDRUN::Platform::CloseDescriptor;
using VELDRUN::Platform::OpenPrivateFolder;
using VELDRUN::Platform::OpenSubfolder;

// One folder or file name taken from file data: it must stay inside the
// folder it is made in.
bool IsSafeName(const char* name, size_t length)
{
    // Empty, "." and ".." would name the folder itself or its parent.
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    // A slash of either kind or a NUL would turn the name into a path or cut it short.
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == 0) return false;
    return true;
}

FbxString WithSlash(const FbxString& folder)
{
    size_t n = folder.Length();
    // An empty folder stays empty so callers' IsEmpty checks still mean none; "a/b" becomes "a/b/"
    // and "a/b/" is kept.
    if (n == 0 || folder.Buffer()[n - 1] == '/') return folder;
    return folder + "/";
}

}  // namespace fbx_field_io_media

FbxString FbxFieldIO::GetMediaFolderPath(bool create)
{
    using namespace fbx_field_io_media;
    if (!mMediaFolder.IsEmpty()) {
        FbxString folder = WithSlash(mMediaFolder);
        // Without create, a missing folder gives an empty result and sets no status.
        if (!FbxFolderExists(folder) && !(create && FbxFolderCreate(folder))) {
            if (create) mStatus->SetCode(FbxStatusUnknownError, "Unable to create directory %s", folder.Buffer());
            return FbxString();
        }
        mMediaFolder = folder;
        return folder;
    }
    if (mFullName.IsEmpty()) return FbxString();
    // "/x/scene.fbx" gives "/x/scene.fbm/".
    FbxString beside = FbxPathChangeExtension(mFullName, ".fbm") + "/";
    if (FbxFolderExists(beside) || (create && FbxFolderCreate(beside))) {
        mMediaFolder = beside;
        return beside;
    }
    // The file's folder cannot hold it (read-only media): a folder of the
    // temporary folder named by a checksum of the file's full name.
    FbxString lower = FbxPathFull(mFullName);
    // ASCII case is folded so paths differing only in case get the same checksum and so the same
    // folder.
    for (char* c = lower.MutableData(); c && *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    unsigned long sum = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(lower.Buffer()),
                                static_cast<uInt>(lower.Length()));
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lX", sum);
    FbxString root = FbxGetSystemTempPath() + hex;
    FbxString name = FbxPathChangeExtension(mShortName, ".fbm");
    // The short name becomes a folder name, so it is checked before any folder is opened.
    int rootFd = IsSafeName(name.Buffer(), name.Length()) ? OpenPrivateFolder(root.Buffer(), create) : -1;
    int fd = rootFd < 0 ? -1 : OpenSubfolder(rootFd, name, create, 0700);
    if (rootFd >= 0) CloseDescriptor(rootFd);
    if (fd < 0) {
        if (create) mStatus->SetCode(FbxStatusUnknownError, "Unable to create directory %s", root.Buffer());
        return FbxString();
    }
    CloseDescriptor(fd);
    mMediaFolder = root + "/" + name + "/";
    return mMediaFolder;
}

bool FbxFieldIO::FieldReadEmbeddedFile(const char* fileName, FbxString& absolutePath, FbxString& relativePath)
{
    using namespace fbx_field_io_media;
    absolutePath.Clear();
    relativePath.Clear();
    if (!mRead || !fileName) return false;
    // Only the name counts: the file's data never picks the folder.
    const char* base = fileName;
    // Keeps the part after the last slash of either kind: "C:\tex\wood.png" gives "wood.png".
    for (const char* c = fileName; *c; ++c)
        if (*c == '/' || *c == '\\') base = c + 1;
    if (!IsSafeName(base, std::strlen(base))) return false;
    FbxString folder = GetMediaFolderPath(true);
    if (folder.IsEmpty()) return false;
    int dir = VELDRUN::Platform::OpenFolderDescriptor(folder.Buffer());
    if (dir < 0) return false;

    FbxString relative = base;
    int number = 0;
    // Repeated names go to numbered subfolders: the third "wood.png" becomes "2/wood.png".
    while (mEmbeddedNames.FindEntry(relative)) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%d/", ++number);
        relative = FbxString(prefix) + base;
    }
    int target = dir;
    if (number > 0) {
        char sub[16];
        std::snprintf(sub, sizeof sub, "%d", number);
        target = OpenSubfolder(dir, sub, true, 0777);
    }
    bool ok = false;
    // Cleared so the EEXIST test below reflects only what the creation left.
    errno = 0;
    int fd = target < 0 ? -1 : VELDRUN::Platform::CreateFileIn(target, base);
    if (fd >= 0) {
        mExtracting = true;
        ok = true;
        while (ok && FieldReadGetCount() > 0) {
            // Text content opens with an empty value before its chunks.
            if (FieldReadGetType() == 'T') {
                // Only empty text is allowed here; any other text ends the extraction as a
                // failure.
                ok = *FieldReadS() == 0;
                continue;
            }
            int size = 0;
            const void* data = FieldReadR(&size);
            ok = data != nullptr && VELDRUN::Platform::WriteAllTo(fd, data, static_cast<size_t>(size));
        }
        ok = CloseDescriptor(fd) && ok;
        // Half a file would later pass for the whole one.
        if (!ok) VELDRUN::Platform::RemoveFileIn(target, base);
        mExtracting = false;
    } else if (target >= 0 && errno == EEXIST) {
        // Kept as it is, as an earlier extraction left it.
        ok = VELDRUN::Platform::IsRegularFileIn(target, base);
    }
    if (target >= 0 && target != dir) CloseDescriptor(target);
    CloseDescriptor(dir);
    if (!ok) return false;
    // Recorded only on success, so a name that failed stays free for the next extraction.
    mEmbeddedNames.Add(relative, nullptr);
    absolutePath = FbxPathFull(folder + relative);
    relativePath = GetRelativeFileName(absolutePath);
    return true;
}

// Builds "templates/" under the media folder and one subfolder per dot-separated part of name
// except the last: "a.b.c" gives the media folder plus "templates/a/b/". With resolveMediaFolder
// false, mMediaFolder is used as set, without being created.
FbxString FbxFieldIO::GetTemplatesFolder(const char* name, bool resolveMediaFolder)
{
    using namespace fbx_field_io_media;
    if (!name) return FbxString();
    std::vector<std::string> parts;
    for (const char* start = name;;) {
        const char* dot = std::strchr(start, '.');
        if (!dot) break;
        size_t length = static_cast<size_t>(dot - start);
        if (!IsSafeName(start, length)) return FbxString();
        parts.emplace_back(start, length);
        start = dot + 1;
    }
    FbxString folder = resolveMediaFolder ? GetMediaFolderPath(true) : WithSlash(mMediaFolder);
    if (folder.IsEmpty()) return FbxString();
    int fd = VELDRUN::Platform::OpenFolderDescriptor(folder.Buffer());
    int next = fd < 0 ? -1 : OpenSubfolder(fd, "templates", true, 0777);
    folder += "templates/";
    // fd holds the parent and next the folder just opened; each parent is closed as the walk
    // descends, and the walk stops at the first folder that fails.
    for (size_t i = 0; i < parts.size() && next >= 0; ++i) {
        if (fd >= 0) CloseDescriptor(fd);
        fd = next;
        next = OpenSubfolder(fd, parts[i].c_str(), true, 0777);
        folder += parts[i].c_str();
        folder += "/";
    }
    if (fd >= 0) CloseDescriptor(fd);
    if (next < 0) {
        // The message names the path up to and including the part that failed.
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create directory %s", folder.Buffer());
        return FbxString();
    }
    CloseDescriptor(next);
    return folder;
}
