// Media copies into a caller's folder, refusing names that would leave it.
#include "fbx/scene/FbxProcessorXRefCopy.h"

#include "fbx/base/FbxPathUtils.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxVideo.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

#include <cstdio>
#include <string>

FBX_OBJECT_IMPLEMENT(FbxProcessorXRefCopy)
FBX_OBJECT_IMPLEMENT(FbxProcessorXRefCopyUserLibrary)

namespace {

std::u16string NativeOf(const FbxString& path)
{
    return VELDRUN::Platform::PathToUtf16(path.Buffer(), static_cast<size_t>(path.Length()));
}

// True when a part of the name is "..".
bool ClimbsOut(const char* name)
{
    const std::string text(name);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool CopyFileInto(const FbxString& source, const FbxString& target)
{
    std::FILE* in = VELDRUN::Platform::OpenFile(NativeOf(source), "rb");
    if (!in) return false;
    VELDRUN::Platform::AtomicFile out;
    bool ok = out.Open(NativeOf(target));
    char chunk[65536];
    for (size_t n; ok && (n = fread(chunk, 1, sizeof chunk, in)) > 0;) ok = out.Write(chunk, n);
    ok = ok && !ferror(in);
    fclose(in);
    return ok && out.Commit();
}

}  // namespace

void FbxProcessorXRefCopy::ConstructProperties(bool forceSet)
{
    FbxProcessor::ConstructProperties(forceSet);
    FbxProperty::DefineString(OutputFolder, this, "OutputFolder", FbxUrlDT, "", forceSet);
}

FbxString FbxProcessorXRefCopy::GetTargetPath(const FbxVideo& video, FbxStatus& status) const
{
    const FbxString folder = OutputFolder.Get();
    if (folder.IsEmpty()) {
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
    return FbxPathJoin(folder.Buffer(), name.Buffer());
}

bool FbxProcessorXRefCopy::CopyVideo(const FbxVideo& video, const FbxDocument* document)
{
    const FbxString target = GetTargetPath(video, mStatus);
    if (target.IsEmpty()) return false;
    // The file is read from where the document says it lies.
    const FbxString source = document ? document->ResolveMediaFileName(video.GetFileName(), video.GetRelativeFileName())
                                      : FbxString(video.GetFileName());
    if (VELDRUN::Platform::IsRegularFile(NativeOf(target))) return true;  // an existing file is kept
    if (!FbxFolderCreate(FbxPathGetFolder(target.Buffer()).Buffer()) || !CopyFileInto(source, target)) {
        mStatus.SetCode(FbxStatusUnknownError, "Media \"%s\" could not be copied to \"%s\"", source.Buffer(),
                        target.Buffer());
        return false;
    }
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
