/*
 * Wraps one scratch file in the system temporary folder behind a stream interface. Open creates
 * it. Close only drops the handle and keeps the name. Flush closes, deletes the file and marks the
 * stream empty. The destructor calls Flush, so the file goes away with the stream.
 */
#include "fbx/base/FbxTempFileStream.h"

#include "fbx/base/FbxPathUtils.h"

#include "platform/Files.h"
#include "platform/Folders.h"

#include <string>

FbxTempFileStream::~FbxTempFileStream()
{
    // Never leave the temporary file behind.
    if (mOpen || !mFileName.IsEmpty()) Flush();
}

int FbxTempFileStream::GetState()
{
    if (mOpen) return eOpen;
    // Closed but not flushed reads as eClosed. After Flush it reads as eEmpty.
    return mDeleted ? eEmpty : eClosed;
}

bool FbxTempFileStream::Open(void*)
{
    if (mOpen) return true;
    FbxString folder = FbxGetSystemTempPath();
    if (folder.IsEmpty()) return false;
    // A fresh name made and opened in one step: no other process can slip a
    // file or a link in between.
    std::string name;
    FILE* f = VELDRUN::Platform::OpenTemporaryStream((folder + "tolp").Buffer(), name);
    if (!f) return false;
    mFile = f;
    mFileName = name.c_str();
    mOpen = true;
    mDeleted = false;
    return true;
}

bool FbxTempFileStream::Close()
{
    if (mOpen && mFile) std::fclose(mFile);
    mFile = nullptr;
    mOpen = false;
    return true;
}

bool FbxTempFileStream::Flush()
{
    Close();
    if (!mFileName.IsEmpty()) FbxFileDelete(mFileName);
    mFileName.Clear();
    mOpen = false;
    mDeleted = true;
    return true;
}

size_t FbxTempFileStream::Write(const void* data, size_t size)
{
    return mOpen && data ? std::fwrite(data, 1, size, mFile) : 0;
}

size_t FbxTempFileStream::Read(void* buffer, size_t size) const
{
    return mOpen && buffer ? std::fread(buffer, 1, size, mFile) : 0;
}

int FbxTempFileStream::Seek(const long long& offset, int origin)
{
    // Returns 1 without moving when closed or for an origin outside 0..2. Those three map to
    // SEEK_SET, SEEK_CUR and SEEK_END.
    if (!mOpen || origin < 0 || origin > 2) return 1;
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return VELDRUN::Platform::SeekStream(mFile, offset, kWhence[origin]);
}

long long FbxTempFileStream::GetPosition() const { return mOpen ? VELDRUN::Platform::StreamPosition(mFile) : 0; }

// Origin 0 makes the position absolute from the start of the file.
void FbxTempFileStream::SetPosition(long long position) { Seek(position, 0); }

void FbxTempFileStream::SyncToDisk()
{
    if (mOpen) std::fflush(mFile);
}
