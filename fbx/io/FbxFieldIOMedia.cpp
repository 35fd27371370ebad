#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"

namespace fbx_field_io_media {

// One folder or file name taken from file data: it must stay inside the
// folder it is made in.
bool IsSafeName(const char* name, size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == 0) return false;
    return true;
}

// The subfolder of parent, made when missing; a link is never followed.
int OpenSubfolder(int parent, const char* name, bool create, mode_t mode)
{
    if (create && mkdirat(parent, name, mode) != 0 && errno != EEXIST) return -1;
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder of the shared temporary folder whose name anyone can predict: it
// is made 0700, and an existing one is used only when it is a real folder of
// ours that nobody else can reach.
int OpenPrivateFolder(const char* path, bool create)
{
    if (create && mkdir(path, 0700) != 0 && errno != EEXIST) return -1;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

FbxString WithSlash(const FbxString& folder)
{
    size_t n = folder.Length();
    if (n == 0 || folder.Buffer()[n - 1] == '/') return folder;
    return folder + "/";
}

}  // namespace fbx_field_io_media

FbxString FbxFieldIO::GetMediaFolderPath(bool create)
{
    using namespace fbx_field_io_media;
    if (!mMediaFolder.IsEmpty()) {
        FbxString folder = WithSlash(mMediaFolder);
        if (!FbxFolderExists(folder) && !(create && FbxFolderCreate(folder))) {
            if (create) mStatus->SetCode(FbxStatusUnknownError, "Unable to create directory %s", folder.Buffer());
            return FbxString();
        }
        mMediaFolder = folder;
        return folder;
    }
    if (mFullName.IsEmpty()) return FbxString();
    FbxString beside = FbxPathChangeExtension(mFullName, ".fbm") + "/";
    if (FbxFolderExists(beside) || (create && FbxFolderCreate(beside))) {
        mMediaFolder = beside;
        return beside;
    }
    // The file's folder cannot hold it (read-only media): a folder of the
    // temporary folder named by a checksum of the file's full name.
    FbxString lower = FbxPathFull(mFullName);
    for (char* c = lower.MutableData(); c && *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    unsigned long sum = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(lower.Buffer()),
                                static_cast<uInt>(lower.Length()));
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lX", sum);
    FbxString root = FbxGetSystemTempPath() + hex;
    FbxString name = FbxPathChangeExtension(mShortName, ".fbm");
    int rootFd = IsSafeName(name.Buffer(), name.Length()) ? OpenPrivateFolder(root, create) : -1;
    int fd = rootFd < 0 ? -1 : OpenSubfolder(rootFd, name, create, 0700);
    if (rootFd >= 0) close(rootFd);
    if (fd < 0) {
        if (create) mStatus->SetCode(FbxStatusUnknownError, "Unable to create directory %s", root.Buffer());
        return FbxString();
    }
    close(fd);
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
    for (const char* c = fileName; *c; ++c)
        if (*c == '/' || *c == '\\') base = c + 1;
    if (!IsSafeName(base, std::strlen(base))) return false;
    FbxString folder = GetMediaFolderPath(true);
    if (folder.IsEmpty()) return false;
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;

    FbxString relative = base;
    int number = 0;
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
    int fd = target < 0 ? -1 : openat(target, base, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        mExtracting = true;
        ok = true;
        while (ok && FieldReadGetCount() > 0) {
            // Text content opens with an empty value before its chunks.
            if (FieldReadGetType() == 'T') {
                ok = *FieldReadS() == 0;
                continue;
            }
            int size = 0;
            const void* data = FieldReadR(&size);
            ok = data != nullptr && WriteAll(fd, data, static_cast<size_t>(size));
        }
        ok = close(fd) == 0 && ok;
        // Half a file would later pass for the whole one.
        if (!ok) unlinkat(target, base, 0);
        mExtracting = false;
    } else if (target >= 0 && errno == EEXIST) {
        // Kept as it is, as an earlier extraction left it.
        struct stat st;
        ok = fstatat(target, base, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (target >= 0 && target != dir) close(target);
    close(dir);
    if (!ok) return false;
    mEmbeddedNames.Add(relative, nullptr);
    absolutePath = FbxPathFull(folder + relative);
    relativePath = GetRelativeFileName(absolutePath);
    return true;
}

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
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int next = fd < 0 ? -1 : OpenSubfolder(fd, "templates", true, 0777);
    folder += "templates/";
    for (size_t i = 0; i < parts.size() && next >= 0; ++i) {
        if (fd >= 0) close(fd);
        fd = next;
        next = OpenSubfolder(fd, parts[i].c_str(), true, 0777);
        folder += parts[i].c_str();
        folder += "/";
    }
    if (fd >= 0) close(fd);
    if (next < 0) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create directory %s", folder.Buffer());
        return FbxString();
    }
    close(next);
    return folder;
}
