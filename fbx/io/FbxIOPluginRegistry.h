#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxLibraryLoad.h"
#include "fbx/base/FbxString.h"

class FbxManager;
class FbxObject;
class FbxIOSettings;
class FbxReader;
class FbxWriter;

// A plug-in's info function: code 0 extensions, 1 descriptions, 2 writable
// version names, 3 their interface names, 4 compatibility texts (each a
// null-terminated list), 0xFBFB a pointer to the sub-format's is-FBX byte.
using FbxIOInfoFunction = void* (*)(int code, int subFormat);
using FbxReaderCreateFunction = FbxReader* (*)(FbxManager& manager, FbxObject* importer, int subFormat, int index);
using FbxWriterCreateFunction = FbxWriter* (*)(FbxManager& manager, FbxObject* exporter, int subFormat, int index);
using FbxIOSettingsFiller = void (*)(FbxIOSettings* settings);

struct FbxIOPluginEntry
{
    FbxString mExtension;
    FbxString mDescription;
    const char* const* mVersions = nullptr;  // writers only
    FbxReaderCreateFunction mCreateReader = nullptr;
    FbxWriterCreateFunction mCreateWriter = nullptr;
    FbxIOSettingsFiller mFiller = nullptr;
    int mBase = 0;
    bool mIsFbx = false;
    bool mBuiltIn = false;
};

// The manager's table of readable and writable formats, built-in ones first.
class FbxIOPluginRegistry
{
public:
    FbxIOPluginRegistry();
    ~FbxIOPluginRegistry();
    FbxIOPluginRegistry(const FbxIOPluginRegistry&) = delete;
    FbxIOPluginRegistry& operator=(const FbxIOPluginRegistry&) = delete;

    void RegisterReader(FbxReaderCreateFunction create, FbxIOInfoFunction info, int& firstIndex, int& count,
                        FbxIOSettingsFiller filler = nullptr, bool replace = false);
    void RegisterWriter(FbxWriterCreateFunction create, FbxIOInfoFunction info, int& firstIndex, int& count,
                        FbxIOSettingsFiller filler = nullptr, bool replace = false);
    // Libraries are taken only from the executable's own folder, by absolute
    // path, regular files owned by root or the user and not writable by
    // others; anything else registers nothing.
    void RegisterReaderFromLibrary(const char* path, int& firstIndex, int& count, bool replace = false);
    void RegisterWriterFromLibrary(const char* path, int& firstIndex, int& count, bool replace = false);

    FbxReader* CreateReader(FbxManager& manager, FbxObject* importer, int index) const;
    FbxWriter* CreateWriter(FbxManager& manager, FbxObject* exporter, int index) const;

    int GetReaderFormatCount() const { return mReaders.GetCount(); }
    int GetWriterFormatCount() const { return mWriters.GetCount(); }
    int GetNativeReaderFormat() const { return mNativeReader; }
    int GetDefaultWriterFormat() const { return mNativeWriter; }
    int GetNativeWriterFormat() const { return mNativeWriter; }

    const char* GetReaderFormatDescription(int index) const;
    const char* GetReaderFormatExtension(int index) const;
    bool IsFbxReaderFormat(int index) const;
    bool IsInternalReaderFormat(int index) const;
    const char* GetWriterFormatDescription(int index) const;
    const char* GetWriterFormatExtension(int index) const;
    const char* const* GetWritableVersions(int index) const;
    bool IsFbxWriterFormat(int index) const;
    bool IsInternalWriterFormat(int index) const;
    FbxIOSettingsFiller GetReaderFiller(int index) const;
    FbxIOSettingsFiller GetWriterFiller(int index) const;

    int FindReaderIDByExtension(const char* extension) const;
    int FindWriterIDByExtension(const char* extension) const;
    int FindReaderIDByDescription(const char* description) const;
    int FindWriterIDByDescription(const char* description) const;
    // By the text after the last '.' of the name, lower-cased; -1 without '.'.
    int FindReaderIDByFileName(const char* fileName) const;
    int FindWriterIDByFileName(const char* fileName) const;

    // Registers every built-in reader and writer, marked built in.
    void RegisterInternalPlugins();

private:
    void Register(FbxArray<FbxIOPluginEntry*>& table, bool writers, FbxReaderCreateFunction createReader,
                  FbxWriterCreateFunction createWriter, FbxIOInfoFunction info, int& firstIndex, int& count,
                  FbxIOSettingsFiller filler, bool replace);
    const FbxIOPluginEntry* Reader(int index) const { return mReaders.GetAt(index, nullptr); }
    const FbxIOPluginEntry* Writer(int index) const { return mWriters.GetAt(index, nullptr); }
    static int FindByText(const FbxArray<FbxIOPluginEntry*>& table, const char* text, bool description);

    FbxArray<FbxIOPluginEntry*> mReaders;
    FbxArray<FbxIOPluginEntry*> mWriters;
    int mNativeReader = -1;
    int mNativeWriter = -1;
    bool mRegisteringBuiltIns = false;
};

// The FBX 7 writer's create and info functions (sub-formats 0 binary,
// 1 text, 2 encrypted).
FbxWriter* Fbx7WriterCreate(FbxManager& manager, FbxObject* exporter, int subFormat, int index);
void* Fbx7WriterInfo(int code, int subFormat);

