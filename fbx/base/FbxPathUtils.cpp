/*
 * Manipulates path text and wraps the platform's folder, environment and temporary-file calls. The
 * text helpers treat '/' and '\' alike. FbxPathClean is the normalizer the others lean on:
 * FbxPathJoin, FbxPathFull and FbxFolderExists pass their results through it, and FbxPathRelative
 * builds on FbxPathFull, FbxPathGetRoot, FbxPathGetFolderWithoutRoot and FbxPathSplit. The only
 * shared state is the fixed-size temporary-folder override, which FbxSetSystemTempPath writes and
 * FbxGetSystemTempPath reads, and FbxPathGetTempName reads it through that call. Results are new
 * FbxString values, except FbxPathSplit, which cuts the caller's string in place.
 */
#include "fbx/base/FbxPathUtils.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Lets every helper accept null as if it were an empty string.
size_t Len(const char* s) { return s ? std::strlen(s) : 0; }

// Override for the temporary folder; a first byte of 0 means none is set, and the array holds at
// most 259 characters plus the terminator.
char gTempOverride[260];

// Index of the last separator of either kind, or -1.
long LastSep(const char* s, size_t n)
{
    // Scans back from n, so the first hit is the last separator; counting down to 1 and reading i
    // - 1 lets the unsigned index stop without wrapping below zero.
    for (size_t i = n; i > 0; --i)
        if (IsSep(s[i - 1])) return static_cast<long>(i - 1);
    return -1;
}

// Index of the extension's dot (the last '.' after every separator), or -1.
long ExtensionDot(const char* s)
{
    size_t n = Len(s);
    long sep = LastSep(s, n);
    for (size_t i = n; i > 0; --i) {
        // Stopping at the last separator keeps a dot in a folder name from counting. For "a.b/c"
        // the '/' at 3 is reached first and the result is -1. For "d/f.tar.gz" the result is 7,
        // the dot before "gz".
        if (static_cast<long>(i - 1) <= sep) break;
        if (s[i - 1] == '.') return static_cast<long>(i - 1);
    }
    return -1;
}

FbxString UpperCopy(const char* s, size_t n) { return FbxString(s, static_cast<int>(n)).Upper(); }

// s[1] is read only when s[0] is a separator, so a one-character string stops at its terminator.
bool StartsWithDoubleSep(const char* s) { return s && IsSep(s[0]) && IsSep(s[1]); }

// One part of a path: a view into the caller's text.
struct Part
{
    const char* text;
    int length;
    bool Is(const char* word) const
    {
        // The length check is needed because text does not end where the part ends: without it the
        // part "." would match "..", since strncmp compares only its first character.
        return std::strlen(word) == static_cast<size_t>(length) && std::strncmp(text, word, length) == 0;
    }
};

// Splits at runs of separators, dropping empty parts.
FbxArray<Part> SplitParts(const char* s)
{
    FbxArray<Part> parts;
    size_t n = Len(s), i = 0;
    // Example: "//a\b//" gives the parts "a" and "b"; an empty or null string gives none.
    while (i < n) {
        while (i < n && IsSep(s[i])) ++i;
        size_t start = i;
        while (i < n && !IsSep(s[i])) ++i;
        if (i > start) parts.Add(Part{s + start, static_cast<int>(i - start)});
    }
    return parts;
}

bool IsDirectory(const char* path)
{
    return path && *path && VELDRUN::Platform::IsFolderNative(path);
}

}  // namespace

FbxString FbxGetEnv(const char* name)
{
    if (!name) return FbxString();
    return FbxString(VELDRUN::Platform::EnvironmentValue(name).c_str());
}

void FbxSetSystemTempPath(const char* path)
{
    size_t n = Len(path);
    // A null or empty path clears the override, so FbxGetSystemTempPath falls back to the
    // environment.
    if (n == 0) {
        gTempOverride[0] = 0;
        return;
    }
    // A longer folder would be cut into a different one; it is ignored.
    if (n >= sizeof gTempOverride) return;
    std::memcpy(gTempOverride, path, n + 1);
}

FbxString FbxGetSystemTempPath()
{
    // The override is returned exactly as stored, without the trailing '/' that is added below.
    if (gTempOverride[0]) return FbxString(gTempOverride);
    const std::string tmp = VELDRUN::Platform::EnvironmentValue("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, and a missing trailing '/' is then added, so
    // "/tmp" becomes "/tmp/".
    FbxString result(!tmp.empty() ? tmp.c_str() : "/tmp");
    size_t n = result.Length();
    if (n == 0 || !IsSep(result.Buffer()[n - 1])) result += "/";
    return result;
}

FbxString FbxGetApplicationFolder()
{
    const std::u16string wide = VELDRUN::Platform::ExecutablePath();
    const std::string path = VELDRUN::Platform::Utf16ToPath(wide.data(), wide.size());
    long sep = LastSep(path.c_str(), path.size());
    if (sep < 0) return FbxString();
    // Keeps the separator: "/opt/app/bin/tool" gives "/opt/app/bin/". A path with no separator
    // gives an empty string.
    return FbxString(path.c_str(), static_cast<int>(sep + 1));
}

FbxString FbxGetCurrentDirectory()
{
    return FbxString(VELDRUN::Platform::CurrentFolder().c_str());
}

void FbxSetCurrentDirectory(const char* path)
{
    // No result is reported; on failure the current directory stays as it was.
    if (path && *path) VELDRUN::Platform::ChangeCurrentFolder(path);
}

FbxString FbxPathGetTempName(const char* folder, const char* prefix)
{
    // A null or empty folder means the system temporary folder. A null prefix counts as empty, so
    // the name is then just the folder followed by what the platform call adds.
    FbxString dir = (folder && *folder) ? FbxString(folder) : FbxGetSystemTempPath();
    size_t n = dir.Length();
    if (n && !IsSep(dir.Buffer()[n - 1])) dir += "/";
    dir += prefix ? prefix : "";
    return FbxString(VELDRUN::Platform::MakeTemporaryFileNative(dir.Buffer()).c_str());
}

FbxString FbxPathGetFolder(const char* path)
{
    if (!path) return FbxString();
    // The last '/' wins over any later '\': "a/b\c" gives "a". A '\' is looked for only when the
    // path has no '/'. The separator itself is dropped, so "/file" gives an empty folder.
    const char* slash = std::strrchr(path, '/');
    if (!slash) slash = std::strrchr(path, '\\');
    if (!slash) return FbxString();
    return FbxString(path, static_cast<int>(slash - path));
}

FbxString FbxPathGetFileName(const char* path, bool keepExtension)
{
    if (!path) return FbxString();
    long sep = LastSep(path, Len(path));
    // With sep at -1 (no separator), name is the whole path.
    const char* name = path + sep + 1;
    if (keepExtension) return FbxString(name);
    // Only the last dot is cut: "dir/a.b.c" gives "a.b", and ".rc" gives an empty name.
    const char* dot = std::strrchr(name, '.');
    return dot ? FbxString(name, static_cast<int>(dot - name)) : FbxString(name);
}

FbxString FbxPathGetExtension(const char* path)
{
    long dot = ExtensionDot(path);
    // A null path, or one with no dot after its last separator, gives an empty string; "a." also
    // gives an empty extension.
    return dot < 0 ? FbxString() : FbxString(path + dot + 1);
}

FbxString FbxPathChangeExtension(const char* path, const char* extension)
{
    if (!path) return FbxString();
    long dot = ExtensionDot(path);
    // The old dot is dropped and extension is appended as given, so it must carry its own dot:
    // "scene.obj" with ".fbx" gives "scene.fbx". A null extension only strips.
    FbxString result = dot < 0 ? FbxString(path) : FbxString(path, static_cast<int>(dot));
    if (extension) result += extension;
    return result;
}

FbxString FbxPathGetRoot(const char* path)
{
    if (!path) return FbxString();
    // Any colon, even one inside a file name, marks a drive, and the last colon sets its end:
    // "c:/x" gives "C:".
    if (const char* colon = std::strrchr(path, ':')) return UpperCopy(path, static_cast<size_t>(colon - path + 1));
    size_t n = Len(path);
    if (n < 3 || !StartsWithDoubleSep(path)) return FbxString();
    int seps = 0;
    // For "//srv/share/x" the fourth separator is at 11, giving "//SRV/SHARE". With exactly three
    // separators, as in "//srv/share", the whole path is the root. With two, no root is found.
    for (size_t i = 0; i < n; ++i) {
        if (IsSep(path[i]) && ++seps == 4) return UpperCopy(path, i);
    }
    return seps == 3 ? UpperCopy(path, n) : FbxString();
}

FbxString FbxPathGetFolderWithoutRoot(const char* path)
{
    if (!path) return FbxString();
    // Example: "C:/a/b/f.txt" gives the folder "C:/a/b/" once the '/' is added. The root "C:" has
    // length 2, so the result is "/a/b/". Without a folder part, the current directory stands in
    // with no '/' added.
    FbxString folder = FbxPathGetFolder(path);
    if (folder.IsEmpty())
        folder = FbxGetCurrentDirectory();
    else
        folder += "/";
    size_t rootLength = FbxPathGetRoot(path).Length();
    if (rootLength >= folder.Length()) return FbxString();
    return FbxString(folder.Buffer() + rootLength);
}

bool FbxPathIsRelative(const char* path)
{
    if (!path) return false;
    // Any colon anywhere makes the path count as absolute, matching FbxPathGetRoot's drive rule,
    // so "a:b" is not relative.
    if (std::strchr(path, ':')) return false;
    if (StartsWithDoubleSep(path)) return false;
    return path[0] != '/';  // POSIX: a leading '/' is the file-system root
}

FbxString FbxPathJoin(const char* folder, const char* name, bool clean)
{
    FbxString result;
    // An absolute name replaces the folder entirely. Otherwise exactly one '/' joins the two, and
    // an empty folder still gets it.
    if (name && !FbxPathIsRelative(name)) {
        result = name;
    } else {
        result = folder ? folder : "";
        size_t n = result.Length();
        if (n == 0 || !IsSep(result.Buffer()[n - 1])) result += "/";
        result += name ? name : "";
    }
    return clean ? FbxPathClean(result) : result;
}

FbxString FbxPathClean(const char* path)
{
    if (!path) return FbxString();
    // A path that starts at the file-system root keeps it, whatever colons
    // its file names hold; otherwise a colon marks a drive part.
    bool unc = StartsWithDoubleSep(path);
    bool rootSlash = !unc && path[0] == '/';
    const char* colon = (unc || rootSlash) ? nullptr : std::strchr(path, ':');
    FbxString drive;
    const char* rest = path;
    if (colon) {
        // The first part (such as "C:") is the drive.
        size_t i = 0;
        while (path[i] && IsSep(path[i])) ++i;
        size_t start = i;
        while (path[i] && !IsSep(path[i])) ++i;
        drive = FbxString(path + start, static_cast<int>(i - start));
        rest = path + i;
    }
    bool rooted = colon || unc || rootSlash;

    FbxArray<Part> parts = SplitParts(rest);
    FbxArray<Part> kept;
    int leadingUp = 0;
    // Each ".." drops the last kept part or, when none is left, counts one climb.
    // "a/./b/../../../c" keeps a and b, drops both, counts one climb and becomes "../c".
    for (int i = 0; i < parts.GetCount(); ++i) {
        const Part& p = parts[i];
        if (p.Is(".")) continue;
        if (p.Is("..")) {
            if (kept.GetCount() > 0) {
                kept.RemoveLast();
            } else {
                ++leadingUp;
            }
            continue;
        }
        kept.Add(p);
    }

    FbxString result;
    bool ok = true;
    if (rooted) {
        if (leadingUp > 0) {
            ok = false;  // a path that climbs above its root names nothing
        } else if (colon) {
            result = drive + "/";
        } else if (unc) {
            result = "//";
        } else {
            result = "/";
        }
    }
    if (ok) {
        for (int i = 0; i < leadingUp; ++i) result += "../";
        for (int i = 0; i < kept.GetCount(); ++i) {
            result.AppendN(kept[i].text, static_cast<size_t>(kept[i].length));
            result += "/";
        }
        // Drop the last separator, but never the root's own.
        size_t n = result.Length();
        // The root's length in the built text is 3 for "C:/", 2 for "//" and 1 for "/". So "/" and
        // "C:/" keep their slash, while the built "/a/" loses its last one.
        size_t rootLength = rooted ? (colon ? drive.Length() + 1 : (unc ? 2 : 1)) : 0;
        if (n > rootLength && result.Buffer()[n - 1] == '/') result = result.Left(static_cast<int>(n - 1));
    } else {
        // A rooted path that climbs above its root, such as "/a/../..", gives an empty string. An
        // empty or "." input also ends empty, with no parts kept.
        result = "";
    }
    return result;
}

FbxString FbxPathFull(const char* path)
{
    if (!path) return FbxString();
    // An absolute path is only cleaned. A relative one is first put after the current directory,
    // so "../x" in "/home/u" becomes "/home/x".
    if (!FbxPathIsRelative(path)) return FbxPathClean(path);
    FbxString full = FbxGetCurrentDirectory();
    size_t n = full.Length();
    if (n == 0 || !IsSep(full.Buffer()[n - 1])) full += "/";
    full += path;
    return FbxPathClean(full);
}

int FbxPathSplit(FbxString& path, FbxArray<char*>& parts)
{
    parts.Clear();
    // Parts point into path's own buffer and stay valid only while path is neither changed nor
    // destroyed. Text before the first separator is not listed: "a/b/c/" is cut into "a", "b",
    // "c", "", the parts are "b", "c", "" and the result is 2. A null buffer gives -1 and no
    // parts.
    char* s = path.MutableData();
    if (!s) return -1;
    int seps = 0;
    for (char* p = s; *p; ++p) {
        if (IsSep(*p)) {
            *p = 0;
            parts.Add(p + 1);
            ++seps;
        }
    }
    return seps - 1;
}

FbxString FbxPathRelative(const char* from, const char* to)
{
    if (!from || !to) return FbxString();
    FbxString fullFrom = FbxPathFull(from);
    FbxString fullTo = FbxPathFull(to);
    // A trailing separator names a folder; cleaning dropped it, so it is put back.
    size_t fromLength = Len(from), toLength = Len(to);
    if (fromLength && IsSep(from[fromLength - 1]) && fullFrom != "/") fullFrom += "/";
    if (toLength && IsSep(to[toLength - 1]) && fullTo != "/") fullTo += "/";
    // Different roots (drives or shares) have no relative form, so the absolute target is
    // returned.
    if (FbxPathGetRoot(fullFrom) != FbxPathGetRoot(fullTo)) return fullTo;

    FbxString a = FbxPathGetFolderWithoutRoot(fullFrom);
    FbxString b = FbxPathGetFolderWithoutRoot(fullTo);
    FbxArray<char*> pa, pb;
    int na = FbxPathSplit(a, pa);
    int nb = FbxPathSplit(b, pb);
    // FbxPathGetFolderWithoutRoot ends in a separator, so the parts between
    // the first and the last one are the folders; a relative remainder has
    // its first folder before the first separator.
    FbxArray<const char*> fa, fb;
    if (a.Buffer()[0]) fa.Add(a.Buffer());
    for (int i = 0; i < na; ++i) fa.Add(pa[i]);
    if (b.Buffer()[0]) fb.Add(b.Buffer());
    for (int i = 0; i < nb; ++i) fb.Add(pb[i]);

    // Example: from "/x/y/" to "/x/z/f.txt", fa is x, y and fb is x, z. One folder is shared, so
    // one "../" and "z/" are written, then the file name, giving "../z/f.txt".
    int common = 0;
    // Names differ by case on this file system.
    while (common < fa.GetCount() && common < fb.GetCount() && std::strcmp(fa[common], fb[common]) == 0) ++common;
    FbxString result;
    for (int i = common; i < fa.GetCount(); ++i) result += "../";
    for (int i = common; i < fb.GetCount(); ++i) {
        result += fb[i];
        result += "/";
    }
    // When to ends in a separator the file name is empty, so the result ends in '/'.
    result += FbxPathGetFileName(fullTo, true);
    return result;
}

FbxString FbxPathRelativeToFile(const char* from, const char* file)
{
    if (!from || !file) return FbxString();
    FbxString folder = FbxPathGetFolder(file);
    if (folder.IsEmpty()) folder = FbxGetCurrentDirectory();
    // The trailing '/' makes FbxPathRelative treat the file's folder as a folder rather than a
    // file name.
    folder += "/";
    FbxString relative = FbxPathRelative(from, folder);
    // Joining onto an empty folder would give "/name", which is absolute here.
    if (relative.IsEmpty()) return FbxPathClean(FbxPathGetFileName(file, true));
    return FbxPathJoin(relative, FbxPathGetFileName(file, true), true);
}

bool FbxFolderExists(const char* path)
{
    if (!path || !*path) return false;
    // Because the path is cleaned first, one that climbs above its root cleans to an empty string
    // and is reported as missing.
    return IsDirectory(FbxPathClean(path));
}

bool FbxFolderCreate(const char* path)
{
    if (!path || !*path) return false;
    FbxString full = FbxPathFull(path);
    if (full.IsEmpty()) return false;
    if (IsDirectory(full)) return true;
    char* s = full.MutableData();
    size_t n = full.Length();
    // Every separator below the root marks a folder that must exist.
    size_t start = 1;
    if (StartsWithDoubleSep(s)) {
        // For "//srv/share/a", start lands after the '/' that ends the server name, so "//srv"
        // itself is never created.
        start = 2;
        while (start < n && !IsSep(s[start])) ++start;  // past the server name
        ++start;
    }
    for (size_t i = start; i < n; ++i) {
        if (!IsSep(s[i])) continue;
        s[i] = 0;
        // The second IsDirectory accepts a folder that another process created after the first
        // check made MakeFolder fail.
        bool ok = IsDirectory(s) || VELDRUN::Platform::MakeFolder(s) || IsDirectory(s);
        // Restoring the separator keeps the buffer a full path for the next, longer prefix.
        s[i] = '/';
        if (!ok) return false;
    }
    // A cleaned path has no trailing separator, so its last part is created here, after the loop.
    return VELDRUN::Platform::MakeFolder(s) || IsDirectory(s);
}

bool FbxFolderDelete(const char* path)
{
    size_t n = Len(path);
    // Lengths under 2 cover "", "/" and "."; paths longer than 1000 characters are refused
    // outright.
    if (n < 2 || n > 1000) return false;
    FbxString clean = FbxPathClean(path);
    if (clean.IsEmpty() || clean == "/" || clean == "//" || clean == "." || clean == ".." ||
        std::strcmp(path, "..") == 0)
        return false;
    FbxArray<Part> parts = SplitParts(clean);
    // A cleaned path can still end in ".." when it only climbs, as "../.." does; such a target is
    // refused.
    if (parts.GetCount() > 0 && parts[parts.GetCount() - 1].Is("..")) return false;
    // Without trailing separators, so that O_NOFOLLOW sees a link as a link.
    FbxString target(path);
    while (target.Length() > 1 && IsSep(target.Buffer()[target.Length() - 1]))
        target = target.Left(static_cast<int>(target.Length() - 1));
    // Refused when missing, not a folder, or a symbolic link.
    return VELDRUN::Platform::RemoveFolderTree(target.Buffer());
}

bool FbxFolderIsEmpty(const char* path)
{
    if (!path) return true;
    std::vector<std::string> names;
    // names starts empty, so the result is false only when ListFolder adds at least one name.
    VELDRUN::Platform::ListFolder(path, names);
    return names.empty();
}
