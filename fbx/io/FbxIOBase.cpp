/*
 * Implements the exporter's object base and the services shared by every writer. FbxIOBase keeps a
 * file name and a status, which Initialize resets, and asks the manager's plug-in registry for a
 * format index by file name. FbxWriter holds references to the manager and to a status owned by
 * its caller. Through the manager's loaded plug-ins it announces the start and end of a scene
 * write and writes each plug-in's parameters via a field writer. It also walks node trees and maps
 * export version names to numbers.
 */
#include "fbx/io/FbxIOBase.h"

#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxPlugin.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <cstring>

FBX_OBJECT_IMPLEMENT(FbxIOBase)

FbxIOBase::FbxIOBase(FbxManager* manager, const char* name) : FbxObject(manager, name)
{
    // Readers and exporters are never written into documents.
    SetObjectFlags(eFlagSavable, false);
}

bool FbxIOBase::Initialize(const char* fileName)
{
    // A null name becomes empty and any earlier status is cleared, so the object can be
    // initialized again for another file. It always reports success.
    mFileName = fileName ? fileName : "";
    mStatus.Clear();
    return true;
}

int FbxIOBase::DetectReaderFileFormat(const char* fileName) const
{
    // Without a manager or registry no format can be found, and -1 is returned rather than the
    // native format.
    FbxIOPluginRegistry* registry = GetFbxManager() ? GetFbxManager()->GetIOPluginRegistry() : nullptr;
    if (!registry) return -1;
    const int index = registry->FindReaderIDByFileName(fileName);
    // An unmatched extension falls back to the native reader, so detection fails only when there
    // is no registry.
    return index >= 0 ? index : registry->GetNativeReaderFormat();
}

int FbxIOBase::DetectWriterFileFormat(const char* fileName) const
{
    FbxIOPluginRegistry* registry = GetFbxManager() ? GetFbxManager()->GetIOPluginRegistry() : nullptr;
    if (!registry) return -1;
    const int index = registry->FindWriterIDByFileName(fileName);
    return index >= 0 ? index : registry->GetNativeWriterFormat();
}

// mStatus is a reference, so the status passed in must outlive the writer.
FbxWriter::FbxWriter(FbxManager& manager, int formatIndex, FbxStatus& status)
    : mStatus(status), mManager(manager), mFormatIndex(formatIndex)
{
}

bool FbxWriter::SetFileExportVersion(const FbxString& version)
{
    mFileExportVersion = version;
    return true;
}

bool FbxWriter::IsInternalPlugin() const
{
    FbxIOPluginRegistry* registry = mManager.GetIOPluginRegistry();
    return registry && registry->IsInternalWriterFormat(mFormatIndex);
}

FbxNode* FbxWriter::FindRootNode(FbxScene& scene)
{
    FbxNode* node = scene.GetRootNode();
    // A root with zero or several children ends the search at once.
    if (!node || node->GetChildCount() != 1) return nullptr;
    // The walk goes down only while each node has exactly one child. For root→A→B with only B
    // marked, it returns B. If A had two children, the walk would stop after A and return null.
    for (node = node->GetChild(0); node; node = node->GetChildCount() == 1 ? node->GetChild(0) : nullptr) {
        // The marked flag is the object's selection.
        if (node->GetObjectFlags(FbxObject::eFlagMarked)) return node;
    }
    return nullptr;
}

bool FbxWriter::CheckSpaceInNodeNameRecursive(FbxNode* node, FbxString& text)
{
    if (!node) return true;
    // The recursion goes on after a bad name, so every offending node in the tree is listed, not
    // just the first.
    bool ok = true;
    if (std::strpbrk(node->GetName(), " \t\n")) {
        text += "\n    ";
        text += node->GetName();
        ok = false;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!CheckSpaceInNodeNameRecursive(node->GetChild(i), text)) ok = false;
    return ok;
}

void FbxWriter::PluginsWriteBegin(FbxScene& scene)
{
    FbxArray<FbxPlugin*> plugins;
    mManager.GetLoadedPlugins(plugins);
    for (int i = 0; i < plugins.GetCount(); ++i) plugins[i]->WriteBegin(scene);
}

void FbxWriter::PluginsWriteEnd(FbxScene& scene)
{
    FbxArray<FbxPlugin*> plugins;
    mManager.GetLoadedPlugins(plugins);
    for (int i = 0; i < plugins.GetCount(); ++i) plugins[i]->WriteEnd(scene);
}

void FbxWriter::WritePluginParameters(FbxFieldIO& fieldIO, bool withId)
{
    FbxArray<FbxPlugin*> plugins;
    mManager.GetLoadedPlugins(plugins);
    for (int i = 0; i < plugins.GetCount(); ++i) {
        FbxPlugin* plugin = plugins[i];
        const FbxPluginDef& definition = plugin->GetDefinition();
        FbxString name = definition.mName;
        name += " Parameters";
        // A temporary object collects each plug-in's parameters and is destroyed after its block
        // is written. A plug-in whose object can't be created gets no block.
        FbxObject* parameters = FbxObject::Create(&mManager, name.Buffer());
        if (!parameters) continue;
        plugin->WriteParameters(*parameters);
        fieldIO.FieldWriteBegin("PluginParameters");
        // When requested, the id goes first as a 64-bit field, ahead of the name and version.
        if (withId) fieldIO.FieldWriteLL(static_cast<int64_t>(parameters->GetUniqueID()));
        fieldIO.FieldWriteS(definition.mName.Buffer());
        fieldIO.FieldWriteS(definition.mVersion.Buffer());
        fieldIO.FieldWriteBlockBegin();
        WriteObjectProperties(parameters);
        fieldIO.FieldWriteBlockEnd();
        fieldIO.FieldWriteEnd();
        parameters->Destroy();
    }
}

int FbxWriter::GetWritableVersionNumber(const char* versionName)
{
    // Null or empty names give -1 and unknown names give 0, so callers can tell a missing name
    // from an unsupported one.
    if (!versionName || !*versionName) return -1;
    struct Row { const char* name; int number; };
    // Not every row's number follows its name: FBX60_MB60 gives 6000 and FBX200508_MB70 gives
    // 2005.
    static const Row kRows[] = {
        {"FBX201400", 201400}, {"FBX201300", 201300}, {"FBX201200", 201200}, {"FBX201100", 201100},
        {"FBX201000", 201000}, {"FBX200900", 200900}, {"FBX200611", 200611}, {"FBX200608", 200608},
        {"FBX200602_MB75", 200602}, {"FBX60_MB60", 6000}, {"FBX200508_MB70", 2005},
    };
    for (const Row& r : kRows)
        if (std::strcmp(r.name, versionName) == 0) return r.number;
    return 0;
}

FbxString FbxGetSDKVersionText(bool withBuild)
{
    FbxString text("FBX Core/FBX Plugins version 2015.1");
    if (withBuild) text += " build=20140408";
    return text;
}
