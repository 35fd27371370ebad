#pragma once

#include "fbx/base/FbxStatus.h"
#include "fbx/object/FbxObject.h"

class FbxDocument;
class FbxFieldIO;
class FbxIOSettings;
class FbxNode;
class FbxProgress;
class FbxScene;
class FbxStream;

// Object base of the exporter: its status and file name.
class FbxIOBase : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxIOBase, FbxObject);

public:
    virtual bool Initialize(const char* fileName);
    FbxString GetFileName() const { return mFileName; }
    FbxStatus& GetStatus() { return mStatus; }
    const FbxStatus& GetStatus() const { return mStatus; }
    // The registered format whose extension matches the file name's, else
    // the native one.
    int DetectReaderFileFormat(const char* fileName) const;
    int DetectWriterFileFormat(const char* fileName) const;

protected:
    FbxIOBase(FbxManager* manager, const char* name);

    FbxStatus mStatus;
    FbxString mFileName;
};

// Base of every file writer: the state the exporter hands over and the
// services all writers share.
class FbxWriter
{
public:
    FbxWriter(FbxManager& manager, int formatIndex, FbxStatus& status);
    virtual ~FbxWriter() {}
    FbxWriter(const FbxWriter&) = delete;
    FbxWriter& operator=(const FbxWriter&) = delete;

    virtual bool FileCreateOnStream(FbxStream* stream, void* streamData) { return false; }
    virtual bool FileCreate(const char* fileName) = 0;
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual void SetDefaultWriteOptions() = 0;
    virtual bool Write(FbxDocument* document) = 0;
    virtual bool PreprocessScene(FbxScene& scene) = 0;
    virtual bool PostprocessScene(FbxScene& scene) = 0;
    virtual void WriteObjectProperties(FbxObject* object) {}
    // The first selected node down the chain of only children below the
    // scene's root, when the root has exactly one child; else null.
    virtual FbxNode* FindRootNode(FbxScene& scene);
    // False when a name in the node's tree holds a blank, a tab or a line
    // feed; each such name is appended to the text after "\n    ".
    virtual bool CheckSpaceInNodeNameRecursive(FbxNode* node, FbxString& text);
    virtual FbxIOSettings* GetIOSettings() { return mIOSettings; }
    virtual void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }
    virtual void SetProgress(FbxProgress* progress) {}
    virtual bool SupportsStreams() const { return false; }

    bool SetFileExportVersion(const FbxString& version);
    void SetResamplingRate(double rate) { mResamplingRate = rate; }
    void SetRenamingMode(int mode) { mRenamingMode = mode; }
    // Whether this writer's registry entry is one of the built-in formats.
    bool IsInternalPlugin() const;

    // Every loaded plug-in is told before and after a scene is written.
    void PluginsWriteBegin(FbxScene& scene);
    void PluginsWriteEnd(FbxScene& scene);
    // One "PluginParameters" block per loaded plug-in, with the parameter
    // object it filled (its id first when asked).
    void WritePluginParameters(FbxFieldIO& fieldIO, bool withId);

    static int GetWritableVersionNumber(const char* versionName);

protected:
    FbxStatus& mStatus;
    FbxManager& mManager;
    FbxString mFileExportVersion;
    double mResamplingRate = 0.0;
    int mRenamingMode = 0;
    int mFormatIndex;
    FbxIOSettings* mIOSettings = nullptr;
};

// "FBX Core/FBX Plugins version 2015.1", with " build=20140408" when asked:
// the creator text of written files.
FbxString FbxGetSDKVersionText(bool withBuild);
