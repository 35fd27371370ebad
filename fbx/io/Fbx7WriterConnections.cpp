// The Connections and Takes sections.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"

#include <cstdint>
#include <limits>
#include <unordered_set>

// ---------------------------------------------------------------- connections

bool Fbx7Writer::IsConnectable(const FbxObject* object) const
{
    // A reader resolves every id against the objects it read, so a
    // connection may only name objects the file holds: the root node (0),
    // the documents of the Documents section, and written objects.
    if (!object) return false;
    if (FbxScene* scene = mImpl->mScene)
        if (object == scene->GetRootNode()) return true;
    // Documents pass by class alone; any other object must already be recorded by
    // WasObjectWritten, so only objects written before this call can be named.
    return object->Is(FbxDocument::ClassId) || WasObjectWritten(object);
}

void Fbx7Writer::WriteConnectionComment(const FbxString& source, const FbxString& destination)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // Binary output gets no comments; text output gets an empty comment line and then "source,
    // destination" before each connection.
    if (fieldIO->IsBinary()) return;
    fieldIO->WriteComment("");
    FbxString text = source;
    text += ", ";
    text += destination;
    fieldIO->WriteComment(text.Buffer());
}

bool Fbx7Writer::WriteConnectionOO(FbxDocument* document, FbxObject* source, FbxObject* destination)
{
    (void)document;
    // Null ends, or an object linked to itself, report failure; every skip below reports success
    // so callers carry on.
    if (!source || !destination || source == destination) return false;
    // A node attribute to node link is dropped when the Model export option is off.
    if (source->Is(FbxNodeAttribute::ClassId) && destination->Is(FbxNode::ClassId) &&
        !GetBool("Export|AdvOptGrp|Fbx|Model", true))
        return true;
    // Links touching an object that is not in the file are skipped without failing.
    if (!IsConnectable(source) || !IsConnectable(destination)) return true;
    WriteConnectionComment(source->GetNameWithClassPrefix(), destination->GetNameWithClassPrefix());
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("C");
    fieldIO->FieldWriteS("OO");
    // The line reads C: "OO", source id, destination id, with both ids taken from GetObjectId.
    fieldIO->FieldWriteLL(GetObjectId(source));
    fieldIO->FieldWriteLL(GetObjectId(destination));
    fieldIO->FieldWriteEnd();
    return true;
}

bool Fbx7Writer::WriteConnectionOD(FbxObject* source, FbxObject* destination)
{
    // Unlike the OO form, this writes the line without testing IsConnectable or self-links.
    if (!source || !destination) return false;
    WriteConnectionComment(source->GetNameWithClassPrefix(), destination->GetNameWithClassPrefix());
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("C");
    fieldIO->FieldWriteS("OD");
    fieldIO->FieldWriteLL(GetObjectId(source));
    fieldIO->FieldWriteLL(GetObjectId(destination));
    fieldIO->FieldWriteEnd();
    return true;
}

bool Fbx7Writer::WriteDocumentConnection(FbxDocument* document, FbxDocument* subDocument)
{
    if (!document || !subDocument) return false;
    // The sub-document is the source and the parent document the destination, in both the comment
    // and the ids below.
    WriteConnectionComment(subDocument->GetNameWithClassPrefix(), document->GetNameWithClassPrefix());
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("C");
    fieldIO->FieldWriteS("OO");
    fieldIO->FieldWriteLL(GetObjectId(subDocument));
    fieldIO->FieldWriteLL(GetObjectId(document));
    fieldIO->FieldWriteEnd();
    return true;
}

bool Fbx7Writer::WriteConnectionOP(FbxDocument* document, FbxObject* source, const FbxProperty& property)
{
    // An invalid property has no owner, which makes the call fail like a null source.
    FbxObject* owner = property.IsValid() ? property.GetOwnerObject() : nullptr;
    if (!document || !source || !owner) return false;
    if (!IsConnectable(owner)) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // A property fed by the document itself comes out as an "EP" line with only the owner id and
    // the property's hierarchical name, and no source id.
    if (source == document) {
        WriteConnectionComment(FbxString(), owner->GetNameWithClassPrefix());
        fieldIO->FieldWriteBegin("C");
        fieldIO->FieldWriteS("EP");
        fieldIO->FieldWriteLL(GetObjectId(owner));
        fieldIO->FieldWriteS(property.GetHierarchicalName());
        fieldIO->FieldWriteEnd();
        return true;
    }
    // Any other source must itself be in the file; the line then reads OP, source id, owner id,
    // property name.
    if (!IsConnectable(source)) return true;
    WriteConnectionComment(source->GetNameWithClassPrefix(), owner->GetNameWithClassPrefix());
    fieldIO->FieldWriteBegin("C");
    fieldIO->FieldWriteS("OP");
    fieldIO->FieldWriteLL(GetObjectId(source));
    fieldIO->FieldWriteLL(GetObjectId(owner));
    fieldIO->FieldWriteS(property.GetHierarchicalName());
    fieldIO->FieldWriteEnd();
    return true;
}

bool Fbx7Writer::WriteConnectionPO(FbxDocument* document, const FbxProperty& source, FbxObject* destination)
{
    // The source end is a property, so its owner's id and its hierarchical name stand for it,
    // followed by the destination object's id.
    FbxObject* owner = source.IsValid() ? source.GetOwnerObject() : nullptr;
    if (!document || !owner || !destination) return false;
    if (!IsConnectable(owner) || !IsConnectable(destination)) return true;
    WriteConnectionComment(owner->GetNameWithClassPrefix(), destination->GetNameWithClassPrefix());
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("C");
    fieldIO->FieldWriteS("PO");
    fieldIO->FieldWriteLL(GetObjectId(owner));
    fieldIO->FieldWriteS(source.GetHierarchicalName());
    fieldIO->FieldWriteLL(GetObjectId(destination));
    fieldIO->FieldWriteEnd();
    return true;
}

bool Fbx7Writer::WriteConnectionPP(FbxDocument* document, const FbxProperty& source, const FbxProperty& destination)
{
    // Both ends are named by owner id plus hierarchical property name; an invalid property on
    // either side leaves no owner and the call fails.
    FbxObject* sourceOwner = source.IsValid() ? source.GetOwnerObject() : nullptr;
    FbxObject* destinationOwner = destination.IsValid() ? destination.GetOwnerObject() : nullptr;
    if (!document || !sourceOwner || !destinationOwner) return false;
    if (!IsConnectable(sourceOwner) || !IsConnectable(destinationOwner)) return true;
    WriteConnectionComment(sourceOwner->GetNameWithClassPrefix(), destinationOwner->GetNameWithClassPrefix());
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("C");
    fieldIO->FieldWriteS("PP");
    fieldIO->FieldWriteLL(GetObjectId(sourceOwner));
    fieldIO->FieldWriteS(source.GetHierarchicalName());
    fieldIO->FieldWriteLL(GetObjectId(destinationOwner));
    fieldIO->FieldWriteS(destination.GetHierarchicalName());
    fieldIO->FieldWriteEnd();
    return true;
}

void Fbx7Writer::WriteObjectConnections(FbxDocument* document, FbxObject* object)
{
    // One object may hold many links (a blend shape one per channel): each
    // link walked counts towards the next question to the progress.
    if (PollCancel()) return;
    // An object without the savable flag contributes no links at all, not even through its
    // properties.
    if (!object || !object->GetObjectFlags(FbxObject::eFlagSavable)) return;
    // A document object is linked to its parent document instead of having its sources walked.
    if (object->Is(FbxDocument::ClassId)) {
        WriteDocumentConnection(document, static_cast<FbxDocument*>(object));
    } else {
        int count = object->GetSrcObjectCount();
        for (int i = 0; i < count; ++i) {
            if (PollCancel()) return;
            FbxObject* source = object->GetSrcObject(i);
            // Sources from another document are left out of this walk.
            if (source && source->GetObjectFlags(FbxObject::eFlagSavable) && source->GetDocument() == document)
                WriteConnectionOO(document, source, object);
        }
    }
    // For each savable property, property-to-property links come first, then object-to-property
    // links.
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (property.GetFlag(FbxPropertyFlags::eNotSavable)) continue;
        int propertyCount = property.GetSrcPropertyCount();
        for (int i = 0; i < propertyCount; ++i) {
            if (PollCancel()) return;
            FbxProperty source = property.GetSrcProperty(i);
            FbxObject* owner = source.GetOwnerObject();
            // Both the source property and its owner must be savable; the destination property was
            // checked by the outer loop.
            if (!source.GetFlag(FbxPropertyFlags::eNotSavable) && owner &&
                owner->GetObjectFlags(FbxObject::eFlagSavable))
                WriteConnectionPP(document, source, property);
        }
        int objectCount = property.GetSrcObjectCount();
        for (int i = 0; i < objectCount; ++i) {
            if (PollCancel()) return;
            FbxObject* source = property.GetSrcObject(i);
            if (source && source->GetObjectFlags(FbxObject::eFlagSavable)) WriteConnectionOP(document, source, property);
        }
    }
    // Property sources linked to the object as a whole come out as PO lines after all per-property
    // links.
    int rootSources = object->RootProperty().GetSrcPropertyCount();
    for (int i = 0; i < rootSources; ++i) {
        if (PollCancel()) return;
        FbxProperty source = object->GetSrcProperty(i);
        if (!source.GetFlag(FbxPropertyFlags::eNotSavable)) WriteConnectionPO(document, source, object);
    }
}

void Fbx7Writer::WriteConnections(FbxDocument* document)
{
    if (!document) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteBanner(" Object connections");
    fieldIO->FieldWriteBegin("Connections");
    fieldIO->FieldWriteBlockBegin();
    FbxArray<FbxDocument*> documents;
    // Each document gathered by CollectDocuments is walked in turn, and each of its direct sources
    // hands its links to WriteObjectConnections.
    CollectDocuments(documents, document);
    const bool characters = GetBool("Export|AdvOptGrp|Fbx|Character", true);
    // The plug class is looked up by name at run time; if the manager knows no such class, a scene
    // goes straight to the character constraint pass.
    const FbxClassId plugClass = FbxManager::FindClass("FbxControlSetPlug");
    // A cancel ends the section where it stands (the write then fails).
    for (int d = 0; d < documents.GetCount() && !mImpl->mCancelled; ++d) {
        FbxDocument* current = documents[d];
        const int count = current->GetSrcObjectCount();
        // Without the Character option, or for a document that is not a scene, sources go out in
        // plain source order.
        if (!characters || !current->Is(FbxScene::ClassId)) {
            for (int i = 0; i < count && !mImpl->mCancelled; ++i)
                WriteObjectConnections(current, current->GetSrcObject(i));
            continue;
        }
        // A scene's control-set plugs come first, then its character
        // constraints, then every other source in source order.
        std::unordered_set<const FbxObject*> first;
        if (plugClass.IsValid()) {
            for (int i = 0; i < current->GetSrcObjectCount(plugClass) && !mImpl->mCancelled; ++i) {
                FbxObject* plug = current->GetSrcObject(plugClass, i);
                first.insert(plug);
                WriteObjectConnections(current, plug);
            }
        }
        for (int i = 0; i < count && !PollCancel(); ++i) {
            FbxObject* source = current->GetSrcObject(i);
            // A constraint that was also a plug was already handled in the plug pass and is
            // skipped.
            if (!IsCharacterConstraint(source) || first.count(source)) continue;
            first.insert(source);
            WriteObjectConnections(current, source);
        }
        for (int i = 0; i < count && !mImpl->mCancelled; ++i) {
            FbxObject* source = current->GetSrcObject(i);
            if (!first.count(source)) WriteObjectConnections(current, source);
        }
    }
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
}

// ---------------------------------------------------------------- takes

void Fbx7Writer::WriteTakes(FbxDocument* document)
{
    // Only a scene has takes; for any other document no Takes section is written.
    FbxScene* scene = document && document->Is(FbxScene::ClassId) ? static_cast<FbxScene*>(document) : nullptr;
    if (!scene) return;
    FbxTimeSpan defaultSpan;
    // This span is used for stacks without curve nodes; it stays default-constructed if the scene
    // has no global settings.
    if (FbxGlobalSettings* settings = scene->GetGlobalSettings()) settings->GetTimelineDefaultTimeSpan(defaultSpan);

    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->WriteComment("Takes section");
    fieldIO->WriteComment(FbxString('-', 52).Buffer());
    fieldIO->WriteComment("");
    fieldIO->FieldWriteBegin("Takes");
    fieldIO->FieldWriteBlockBegin();
    // The Current field names the active stack before any Take is written.
    fieldIO->FieldWriteNamedFbxString("Current", scene->ActiveAnimStackName.Get());

    int stackCount = scene->GetSrcObjectCount<FbxAnimStack>();
    for (int i = 0; i < stackCount; ++i) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        if (!stack) continue;
        FbxString name = stack->GetNameAsString();
        // A stack named "Default" gets no Take.
        if (name == "Default") continue;

        // Each take spans its own stack's keys; a span carried over from the
        // stacks before would give every later clip the wrong length.
        bool animated = false;
        // A stack counts as animated as soon as one of its layers has at least one curve node.
        for (int l = 0, layers = stack->GetSrcObjectCount<FbxAnimLayer>(); l < layers && !animated; ++l)
            animated = stack->GetSrcObject<FbxAnimLayer>(l)->GetSrcObjectCount<FbxAnimCurveNode>() > 0;
        // The span starts inverted, start above stop, so it is caught by the check below unless
        // the curve nodes set it.
        FbxTimeSpan span(FbxTime(std::numeric_limits<int64_t>::max()), FbxTime(std::numeric_limits<int64_t>::min() + 1));
        if (animated) {
            for (int l = 0, layers = stack->GetSrcObjectCount<FbxAnimLayer>(); l < layers; ++l) {
                FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
                for (int c = 0, nodes = layer->GetSrcObjectCount<FbxAnimCurveNode>(); c < nodes; ++c)
                    layer->GetSrcObject<FbxAnimCurveNode>(c)->GetAnimationInterval(span);
            }
        } else {
            span = defaultSpan;
        }

        fieldIO->FieldWriteBegin("Take");
        fieldIO->FieldWriteS(name);
        fieldIO->FieldWriteBlockBegin();
        FbxString fileName = name;
        // Spaces and tabs become underscores, so a stack "Walk Cycle" gets the FileName
        // "Walk_Cycle.tak".
        fileName.ReplaceAll(" ", "_");
        fileName.ReplaceAll("\t", "_");
        fileName += ".tak";
        fieldIO->FieldWriteNamedFbxString("FileName", fileName);
        // Any span still inverted, whether from unset curve nodes or an inverted default, is
        // replaced by zero to one second.
        if (span.GetStart() > span.GetStop()) {
            FbxTime second;
            second.SetTime(0, 0, 1);
            span.Set(FbxTime(0), second);
        }
        // Local and reference times fall back to the computed span only when both ends of the pair
        // keep their default values; setting either end makes the stack's own span win.
        FbxTimeSpan local = stack->LocalStart.UsesDefaultValue() && stack->LocalStop.UsesDefaultValue()
                                ? span
                                : stack->GetLocalTimeSpan();
        FbxTimeSpan reference = stack->ReferenceStart.UsesDefaultValue() && stack->ReferenceStop.UsesDefaultValue()
                                    ? span
                                    : stack->GetReferenceTimeSpan();
        fieldIO->FieldWriteBegin("LocalTime");
        fieldIO->FieldWriteLL(local.GetStart().Get());
        fieldIO->FieldWriteLL(local.GetStop().Get());
        fieldIO->FieldWriteEnd();
        fieldIO->FieldWriteBegin("ReferenceTime");
        fieldIO->FieldWriteLL(reference.GetStart().Get());
        fieldIO->FieldWriteLL(reference.GetStop().Get());
        fieldIO->FieldWriteEnd();
        FbxString description = stack->Description.GetString();
        // Comments is written only for a non-empty description.
        if (!description.IsEmpty()) fieldIO->FieldWriteNamedFbxString("Comments", description);
        // Every Take repeats the same scene thumbnail whenever the document info has one.
        if (FbxDocumentInfo* info = scene->GetDocumentInfo())
            if (FbxThumbnail* thumbnail = info->GetSceneThumbnail()) WriteThumbnail(thumbnail);
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
}
