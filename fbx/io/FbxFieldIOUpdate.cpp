// A further section for an existing binary file, written into a copy that
// replaces the file only once complete; and the move of a file saved under
// its temporary name.
#include "fbx/io/FbxFieldIO.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxFooterCode.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

void UpdateSay(char* message, int size, const std::string& text)
{
    if (!message || size <= 0) return;
    std::snprintf(message, static_cast<size_t>(size), "%s", text.c_str());
}

std::string UpdateFormat(const char* format, const char* a, const char* b = "", const char* c = "")
{
    char text[4096];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

bool FbxFieldIO::ProjectOpenForUpdate(const char* name, FbxReader* reader)
{
    CloseFile();
    if (!OpenNamed(FbxString(name ? name : ""), reader, true, false, nullptr, true)) return false;
    if (!mBinary || mEncrypted) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to update %s: only plain binary files take further sections",
                         mMessageName.Buffer());
        FullReset();
        return false;
    }
    // What the reader refuses as corrupted is refused here too; only the
    // footer this update writes may be missing after the last section.
    if (!CheckSectionForUpdate()) {
        FullReset();
        return false;
    }
    mAccessMode = 2;
    return true;
}

bool FbxFieldIO::ProjectAddSection(bool replaceLast)
{
    if (mStatus->GetCode() != FbxStatusSuccess) return false;
    const std::string* read = ReadBytes();
    if (mAccessMode != 2 || !read || !mBinary || mEncrypted || mFullName.IsEmpty()) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to add a section: no binary file is open for update");
        return false;
    }
    const int last = mSectionVersions.GetCount() - 1;
    if (replaceLast && last < 1) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to replace the first section of %s: it holds the header",
                         mMessageName.Buffer());
        return false;
    }
    // The last footer block lies 144 bytes before the end rounded down to 16.
    const size_t length = read->size();
    const size_t rounded = length & ~static_cast<size_t>(15);
    const bool hasFooter = rounded >= 27 + 144 && std::memcmp(read->data() + rounded - 16, FbxFooterTail, 16) == 0;
    const size_t keep = replaceLast ? static_cast<size_t>(mSectionOffsets[last]) : length;
    if (!replaceLast && !hasFooter) {
        // The footer code comes from the last section's creation time.
        FbxStatus saved = *mStatus;
        if (!SelectSection(last)) *mStatus = saved;
        mCurrentSection = -1;
    }
    std::string kept = read->substr(0, keep);

    // From here on the file is written anew under a temporary name.
    ResetFieldState();
    CloseStream();
    mStream = new (std::nothrow) FbxFieldStream();
    if (!mStream) {
        mStatus->SetCode(FbxStatusInsufficientMemory);
        FullReset();
        return false;
    }
    if (!CreateNamedFile()) return false;
    mAccessMode = 2;
    Write(kept.data(), kept.size());
    if (!CheckStreamError()) return false;
    if (!replaceLast && !hasFooter) {
        mCurrentSection = last;
        mHeaderWritten = 1;
        WriteFooter();
        mCurrentSection = -1;
        mHeaderWritten = 0;
        if (mStatus->GetCode() != FbxStatusSuccess) return false;
    }
    if (replaceLast) {
        mSectionOffsets.RemoveLast();
        mSectionVersions.RemoveLast();
    }
    (mClock ? mClock : &FbxGetLocalTime)(mCreationTime);
    mSectionOffsets.Add(mStream->Tell());
    mSectionVersions.Add(mFileVersion);
    mCurrentSection = mSectionVersions.GetCount() - 1;
    mHeaderWritten = 1;
    WriteSectionIds();
    if (mStatus->GetCode() != FbxStatusSuccess || !CheckStreamError()) {
        mSectionOffsets.RemoveLast();
        mSectionVersions.RemoveLast();
        mCurrentSection = -1;
        mHeaderWritten = 0;
        return false;
    }
    return true;
}

bool FbxFieldIO::ProjectSaveTemporaryFile(const char* name, char* message, int messageSize)
{
    UpdateSay(message, messageSize, "");
    FbxString given = name ? name : "";
    FbxString target = given;
    if (FbxPathGetExtension(given).CompareIgnoreCase("fbx") != 0) target += ".fbx";
    const FbxString temporary = FbxPathChangeExtension(target, ".tmp");
    if (given.IsEmpty()) {
        UpdateSay(message, messageSize,
                  UpdateFormat("Failed at renaming the new saved %s file to %s   Current saved file will be named %s",
                               temporary.Buffer(), target.Buffer(), temporary.Buffer()));
        return false;
    }
    if (FbxFileExists(target)) {
        // The rename replaces the old file in one step: it is never deleted
        // first, so a failed rename leaves it as it was.
        if (FbxFolderExists(target) || !FbxFileRename(temporary, target)) {
            UpdateSay(message, messageSize, UpdateFormat("Can't overwrite %s. File is read-only.", target.Buffer()));
            return false;
        }
        // An old project folder beside it would be read in its place.
        const FbxString sideFolder = FbxPathChangeExtension(target, ".fbd");
        if (FbxFileExists(sideFolder) && !FbxFolderDelete(sideFolder))
            UpdateSay(message, messageSize,
                      UpdateFormat("Failed at remove the older version of the file %s. File will remain on disk",
                                   sideFolder.Buffer()));
        return true;
    }
    if (!FbxFileRename(temporary, target)) {
        UpdateSay(message, messageSize,
                  UpdateFormat("Failed at renaming the new saved %s file to %s   Current saved file will be named %s",
                               temporary.Buffer(), target.Buffer(), temporary.Buffer()));
        return false;
    }
    return true;
}
