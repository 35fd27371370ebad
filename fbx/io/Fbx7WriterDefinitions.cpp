// The Definitions section: objects counted by type, the type flags and the
// property templates.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxDepthFirstWalk.h"
#include "fbx/base/FbxProgress.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxObject.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxGeometryBase.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxLayerContainer.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

// Builds and writes the Definitions section that comes before the objects. CollectDefinitions
// walks a document's savable sources depth first, enters nested documents as it meets them, and
// adds each counted object to the definition table under its type name. MarkDefinitionFlags then
// turns off generic writing for classes that have their own writer, and turns off the template for
// document info, global settings and documents. WriteDefinitions runs those two steps in that
// order. It then writes the total count, one ObjectType block per table entry with its count and,
// where flagged, a PropertyTemplate, and for the scene a final PluginParameters entry.
// IsGenericObject reads the same table, so its answers depend on the collection having run.
Fbx7DefinitionEntry* Fbx7Writer::FindDefinition(const char* typeName) const
{
    return mImpl->mDefinitions.Find(typeName);
}

bool Fbx7Writer::AddDefinitionByTypeName(const char* typeName, const FbxClassId& classId, bool builtIn)
{
    return mImpl->mDefinitions.Add(typeName, classId, builtIn);
}

// A null object gives false. The key is the runtime class's object type name, the same key
// IsGenericObject looks up. The entry is marked built in only when the runtime class equals the
// object's declared class.
bool Fbx7Writer::AddDefinition(FbxObject* object)
{
    if (!object) return false;
    FbxClassId runtime = object->GetRuntimeClassId();
    return AddDefinitionByTypeName(runtime.GetObjectTypeName(true), runtime, runtime == object->GetClassId());
}

// An object whose class has no dedicated writer is always counted. For the other classes
// IsWrittenByClassLoop decides, so that the count follows the writing path.
bool Fbx7Writer::IsCountedObject(FbxObject* object) const
{
    // The counts must match the objects the Objects section writes: a curve
    // without keys is not written, nor are node attributes of a scene when
    // models are not exported, nor kinds without a loop in this document.
    if (!HasOwnWriter(object->GetRuntimeClassId())) return true;
    return IsWrittenByClassLoop(object);
}

void Fbx7Writer::CollectDefinitions(FbxDocument* document)
{
    if (!document) return;
    // A document's sources count in order, a document among them entered
    // where it stands; none is entered inside itself.
    struct Cursor
    {
        // Root node of a scene document, which is never counted.
        const FbxObject* excluded;
        int next;
        int count;
    };
    FbxWalkDepthFirst(
        document, FbxWalkGuard::eOnPath,
        [&](FbxDocument* entered) {
            // The writer's own scene is checked first. Any other scene document that is entered
            // also has its root node excluded, so every scene level skips its root.
            const FbxObject* excluded = mImpl->mScene == entered ? mImpl->mScene->GetRootNode() : nullptr;
            if (!excluded && entered->Is(FbxScene::ClassId)) excluded = static_cast<FbxScene*>(entered)->GetRootNode();
            // The number of sources is read once on entry and is not refreshed as the walk
            // advances.
            return Cursor{excluded, 0, entered->GetSrcObjectCount()};
        },
        [&](FbxDocument* at, Cursor& cursor, FbxDocument*& inner) {
            if (cursor.next >= cursor.count) return FbxWalkStep::eDone;
            if (PollCancel()) return FbxWalkStep::eStop;
            FbxObject* source = at->GetSrcObject(cursor.next++);
            // Null sources, the excluded root and objects without the savable flag are skipped. A
            // nested document must also be savable to be entered.
            if (!source || source == cursor.excluded || !source->GetObjectFlags(FbxObject::eFlagSavable))
                return FbxWalkStep::eNext;
            // A nested document is handed back through inner so that it is walked in turn. It is
            // not counted here itself.
            if (source->Is(FbxDocument::ClassId)) {
                inner = static_cast<FbxDocument*>(source);
                return FbxWalkStep::eNext;
            }
            if (!IsCountedObject(source)) return FbxWalkStep::eNext;
            const FbxClassId runtime = source->GetRuntimeClassId();
            // The object is counted under the name GetDefinitionTypeName gives. The built-in flag
            // follows the same runtime-versus-declared rule as AddDefinition.
            AddDefinitionByTypeName(GetDefinitionTypeName(source), runtime, runtime == source->GetClassId());
            return FbxWalkStep::eNext;
        },
        [](FbxDocument*) { return true; });
}

// This must run after the collection so that it sees every entry. Is() matches subclasses too, so
// classes derived from these three also lose their template. An invalid class id in the list is
// skipped.
void Fbx7Writer::MarkDefinitionFlags()
{
    const FbxClassId* noTemplate[] = {&FbxDocumentInfo::ClassId, &FbxGlobalSettings::ClassId, &FbxDocument::ClassId};
    Fbx7Definitions& table = mImpl->mDefinitions;
    for (int i = 0; i < table.GetCount(); ++i) {
        Fbx7DefinitionEntry* entry = table.GetAt(i);
        if (HasOwnWriter(entry->mClassId)) entry->mGenericWriting = false;
        for (const FbxClassId* id : noTemplate)
            if (id->IsValid() && entry->mClassId.Is(*id)) entry->mTemplate = false;
    }
}

// Nothing is written when the class has no root property, or when its first descendent is invalid
// or flagged not savable. The layout is PropertyTemplate "ClassName" { Properties70 { entries } }.
void Fbx7Writer::WritePropertyTemplate(const FbxClassId& classId)
{
    FbxPropertyHandle* rootHandle = classId.GetRootProperty();
    if (!rootHandle) return;
    FbxProperty root(*rootHandle);
    if (!root.IsValid()) return;
    FbxProperty first = root.GetFirstDescendent();
    if (!first.IsValid() || first.GetFlag(FbxPropertyFlags::eNotSavable)) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("PropertyTemplate");
    fieldIO->FieldWriteS(classId.GetName());
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteBegin("Properties70");
    fieldIO->FieldWriteBlockBegin();
    // Every descendent from the first is passed to WritePropertyEntry, in the order
    // GetNextDescendent gives, until an invalid property ends the loop.
    for (FbxProperty property = first; property.IsValid(); property = root.GetNextDescendent(property))
        WritePropertyEntry(property);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
}

// Returns false for a null or unsavable object, and for a type with no table entry, which is every
// type before WriteDefinitions has filled the table.
bool Fbx7Writer::IsGenericObject(const FbxObject* object) const
{
    if (!object || !object->GetObjectFlags(FbxObject::eFlagSavable)) return false;
    const Fbx7DefinitionEntry* entry = FindDefinition(object->GetRuntimeClassId().GetObjectTypeName(true));
    return entry && entry->mGenericWriting;
}

void Fbx7Writer::WriteDefinitions(FbxDocument* document)
{
    if (!document) return;
    CollectDefinitions(document);
    // A count cut short by a cancel is not written.
    if (mImpl->mCancelled) return;
    Fbx7Definitions& table = mImpl->mDefinitions;
    // The progress total is the number of counted objects. It is set before anything is written.
    if (mImpl->mProgress) mImpl->mProgress->SetTotal(static_cast<float>(table.GetTotal()));
    MarkDefinitionFlags();

    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // The flag is set only for the span of this section and is cleared after the closing field.
    mImpl->mTemplatesInProgress = true;
    WriteBanner(" Object definitions");
    fieldIO->FieldWriteBegin("Definitions");
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteNamedI("Version", 100);
    // Each loaded plug-in writes one parameter object at the head of the
    // Objects section of a scene; the total counts every one of them.
    const int plugins = mImpl->mScene == document ? mImpl->mManager.GetLoadedPluginCount() : 0;
    // The table total plus the plug-in count: 12 counted objects and 2 loaded plug-ins write Count
    // 14. For any document other than the writer's scene, plugins is 0.
    fieldIO->FieldWriteNamedI("Count", table.GetTotal() + (plugins > 0 ? plugins : 0));
    for (int i = 0; i < table.GetCount(); ++i) {
        const Fbx7DefinitionEntry* entry = table.GetAt(i);
        fieldIO->FieldWriteBegin("ObjectType");
        fieldIO->FieldWriteS(entry->mTypeName);
        fieldIO->FieldWriteBlockBegin();
        fieldIO->FieldWriteNamedI("Count", entry->mCount);
        // Entries whose template was turned off by MarkDefinitionFlags write only their count.
        if (entry->mTemplate) WritePropertyTemplate(entry->mClassId);
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
    // The plug-in entry comes after every table entry and has no template.
    if (plugins > 0) {
        fieldIO->FieldWriteBegin("ObjectType");
        fieldIO->FieldWriteS("PluginParameters");
        fieldIO->FieldWriteBlockBegin();
        fieldIO->FieldWriteNamedI("Count", plugins);
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    mImpl->mTemplatesInProgress = false;
}
