// Media copies into a caller's folder, refusing names that would leave it.
#include "fbx/scene/FbxProcessorXRefCopy.h"

#include "fbx/base/FbxPathUtils.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxVideo.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/NoFollowFolders.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

FBX_OBJECT_IMPLEMENT(FbxProcessorXRefCopy)
FBX_OBJECT_IMPLEMENT(FbxProcessorXRefCopyUserLibrary)

namespace {

std::u16string NativeOf(const FbxString& path)
{
    return VELDRUN::Platform::PathToUtf16(path.Buffer(), static_cast<size_t>(path.Length()));
}

// The parts of a relative media name, split at either separator as the
// path functions do.
std::vector<std::string> XRefNameParts(const char* name)
{
    std::vector<std::string> parts;
    const std::string text(name);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// True when a part of the name is "..".
bool ClimbsOut(const char* name)
{
    for (const std::string& part : XRefNameParts(name))
        if (part == "..") return true;
    return false;
}

// True when the name the media is read by beside its document (the relative
// name, else the file name) is missing, absolute or climbs out of that folder.
bool IsExternal(const FbxVideo& video)
{
    const char* relative = video.GetRelativeFileName();
    const char* name = relative && *relative ? relative : video.GetFileName();
    return !name || !*name || !FbxPathIsRelative(name) || ClimbsOut(name);
}

// The copy gets no permission bit its source lacks: a private file stays private.
bool CopyFileInto(std::FILE* in, const VELDRUN::Platform::FolderBelow& folder, const std::string& folderPath,
                  const std::string& name)
{
    unsigned mode = 0;
    VELDRUN::Platform::AtomicFile out;
    bool ok = VELDRUN::Platform::PermissionsOf(in, mode) && out.OpenIn(folder.Descriptor(), name, mode, folderPath);
    char chunk[65536];
    for (size_t n; ok && (n = fread(chunk, 1, sizeof chunk, in)) > 0;) ok = out.Write(chunk, n);
    ok = ok && !ferror(in);
    return ok && out.Commit();
}

}  // namespace

void FbxProcessorXRefCopy::ConstructProperties(bool forceSet)
{
    FbxProcessor::ConstructProperties(forceSet);
    FbxProperty::DefineString(OutputFolder, this, "OutputFolder", FbxUrlDT, "", forceSet);
    FbxProperty::InitBool(CopyExternalAssets, this, "CopyExternalAssets", FbxBoolDT, true, forceSet);
}

FbxString FbxProcessorXRefCopy::GetTargetName(const FbxVideo& video, FbxStatus& status) const
{
    if (OutputFolder.Get().IsEmpty()) {
        status.SetCode(FbxStatusUnknownError, "Media of \"%s\" not copied: no output folder is named", video.GetName());
        return FbxString();
    }
    const char* relative = video.GetRelativeFileName();
    const FbxString name = relative && *relative ? FbxString(relative) : FbxPathGetFileName(video.GetFileName(), true);
    if (name.IsEmpty() || !FbxPathIsRelative(name.Buffer()) || ClimbsOut(name.Buffer())) {
        status.SetCode(FbxStatusUnknownError,
                       "Media \"%s\" not copied: its name is absolute or leaves the output folder, and a document "
                       "may not choose where files are written",
                       name.Buffer());
        return FbxString();
    }
    return name;
}

bool FbxProcessorXRefCopy::CopyVideo(const FbxVideo& video, const FbxDocument* document)
{
    using VELDRUN::Platform::FolderBelow;
    if (!CopyExternalAssets.Get() && IsExternal(video)) return true;
    const FbxString relative = GetTargetName(video, mStatus);
    if (relative.IsEmpty()) return false;
    const FbxString folderPath = OutputFolder.Get();
    const FbxString target = FbxPathJoin(folderPath.Buffer(), relative.Buffer());
    // The file is read from where the document says it lies.
    const FbxString source = document ? document->ResolveMediaFileName(video.GetFileName(), video.GetRelativeFileName())
                                      : FbxString(video.GetFileName());
    // The target is reached one folder at a time from the output folder,
    // never through a link that already stands inside it.
    std::vector<std::string> folders = XRefNameParts(relative.Buffer());
    const std::string name = folders.back();
    folders.pop_back();
    FolderBelow folder;
    const FolderBelow::Entry entry = folder.OpenInside(folderPath.Buffer(), folders, false)
                                         ? folder.EntryAt(name.c_str())
                                         : FolderBelow::Entry::kNone;
    if (entry == FolderBelow::Entry::kRegularFile) return true;  // an existing file is kept
    if (entry == FolderBelow::Entry::kOther) {
        mStatus.SetCode(FbxStatusUnknownError, "Media \"%s\" not copied: \"%s\" is not a file", source.Buffer(),
                        target.Buffer());
        return false;
    }
    std::FILE* in = VELDRUN::Platform::OpenFile(NativeOf(source), "rb");
    // The caller's folder is made when missing, and removed again (when
    // empty) should the copy fail, as are the folders made inside it.
    const bool opened = in && folder.OpenInside(folderPath.Buffer(), folders, true);
    const bool ok = opened && CopyFileInto(in, folder, FbxPathGetFolder(target.Buffer()).Buffer(), name);
    if (in) fclose(in);
    if (!ok) {
        const int cause = folder.ErrorNumber();
        folder.Close();
        if (in && !opened && (cause == ELOOP || cause == ENOTDIR))
            mStatus.SetCode(FbxStatusUnknownError,
                            "Media \"%s\" not copied: \"%s\" or a folder inside it on the way is a link or not a "
                            "folder",
                            source.Buffer(), folderPath.Buffer());
        else
            mStatus.SetCode(FbxStatusUnknownError, "Media \"%s\" could not be copied to \"%s\"", source.Buffer(),
                            target.Buffer());
        return false;
    }
    folder.Keep();
    return true;
}

bool FbxProcessorXRefCopy::ProcessObject(FbxObject* object)
{
    if (!object) return false;
    // Videos the media step made live outside the document; their names are
    // read relative to the document of the object that holds them.
    const FbxDocument* document = object->GetDocument();
    if (const FbxVideo* video = FbxCast<FbxVideo>(object)) return CopyVideo(*video, document);
    bool ok = true;
    for (int i = 0, count = object->GetSrcObjectCount<FbxVideo>(); i < count; ++i)
        if (const FbxVideo* video = object->GetSrcObject<FbxVideo>(i)) ok = CopyVideo(*video, document) && ok;
    return ok;
}
