// The externals collapse: objects of other documents that the written one
// instances are moved under "Externals" for the write and back after it.
#include "fbx/io/Fbx7Writer.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"

#include <map>
#include <unordered_set>
#include <vector>

namespace {

// Whether the document is the object's document or one of its ancestors.
bool HoldsObject(const FbxDocument* document, const FbxObject* object)
{
    for (FbxDocument* d = object->GetDocument(); d; d = static_cast<FbxObject*>(d)->GetDocument())
        if (d == document) return true;
    return false;
}

FbxObject* AsObject(FbxDocument* document) { return document; }

}  // namespace

bool Fbx7Writer::CreateExternalsDocument(FbxDocument* document)
{
    if (!mExternals && document) mExternals = FbxDocument::Create(AsObject(document), "Externals");
    return mExternals != nullptr;
}

bool Fbx7Writer::WriteExternals(FbxDocument* document)
{
    if (!document || mExternals) return false;
    mExternals = FbxDocument::Create(AsObject(document), "Externals");
    if (!mExternals) return false;
    const bool result = CollapseDocument(document);
    if (mExternalObjects.empty()) {
        AsObject(mExternals)->Destroy();
        mExternals = nullptr;
    }
    return result;
}

bool Fbx7Writer::CollapseDocument(FbxDocument* document)
{
    FbxObject* documentObject = AsObject(document);
    for (int i = 0; i < documentObject->GetSrcObjectCount(); ++i) {
        FbxObject* source = documentObject->GetSrcObject(i);
        if (!source) continue;
        FbxObject* reference = source->GetReferenceObject();
        if (reference && reference->GetDocument() && !HoldsObject(document, reference)) {
            FbxDocument* copy = GetExternalDocumentCopy(reference->GetDocument());
            if (!copy) return false;
            MoveToDocument(reference, copy);
        }
        if (source->Is(FbxDocument::ClassId) && source != AsObject(mExternals)) {
            if (!CollapseDocument(static_cast<FbxDocument*>(source))) return false;
        }
    }
    return CollapseConnections(document);
}

void Fbx7Writer::MoveToDocument(FbxObject* object, FbxDocument* target)
{
    std::unordered_set<FbxObject*> visited;
    MoveTreeToDocument(object, target, visited);
}

void Fbx7Writer::MoveTreeToDocument(FbxObject* object, FbxDocument* target, std::unordered_set<FbxObject*>& visited)
{
    // Connections may form cycles; each object is visited once per move.
    if (!object || !visited.insert(object).second) return;
    FbxDocument* current = object->GetDocument();
    if (current != target) {
        // An object reached twice keeps the document it had before the
        // first move.
        if (mExternalObjectIndex.emplace(object, current).second) mExternalObjects.emplace_back(object, current);
        object->SetDocument(nullptr);
        object->SetDocument(target);
    }
    MoveTreeToDocument(object->GetReferenceObject(), target, visited);
    for (int i = 0; i < object->GetSrcObjectCount(); ++i) MoveTreeToDocument(object->GetSrcObject(i), target, visited);
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        for (int i = 0; i < property.GetSrcObjectCount(); ++i)
            MoveTreeToDocument(property.GetSrcObject(i), target, visited);
    }
}

bool Fbx7Writer::CollapseConnections(FbxDocument* document)
{
    // Linked destinations and implementations of moved objects that lie
    // outside the written document go with them, grouped by their documents.
    std::map<FbxDocument*, std::vector<FbxObject*>> groups;
    std::vector<FbxDocument*> order;
    auto group = [&](FbxObject* object) {
        if (!object || HoldsObject(document, object)) return;
        FbxDocument* owner = object->GetDocument();
        auto& members = groups[owner];
        if (members.empty()) order.push_back(owner);
        bool listed = false;
        for (FbxObject* o : members) listed = listed || o == object;
        if (!listed) members.push_back(object);
    };
    for (const auto& moved : mExternalObjects) {
        group(moved.first->GetLinkedDstObject());
        const int implementations = moved.first->GetImplementationCount();
        for (int i = 0; i < implementations; ++i) group(moved.first->GetImplementation(i));
    }
    for (FbxDocument* owner : order) {
        FbxDocument* target = owner ? GetExternalDocumentCopy(owner) : mExternals;
        if (!target) return false;
        for (FbxObject* object : groups[owner]) MoveToDocument(object, target);
    }
    return true;
}

FbxDocument* Fbx7Writer::GetExternalDocumentCopy(FbxDocument* foreign)
{
    if (!mExternals || !foreign || !AsObject(mExternals)->GetDocument()) return nullptr;
    auto found = mExternalDocuments.find(foreign);
    if (found != mExternalDocuments.end()) return found->second;
    FbxDocument* parent = AsObject(foreign)->GetDocument();
    FbxDocument* parentCopy = parent ? GetExternalDocumentCopy(parent) : mExternals;
    if (!parentCopy) return nullptr;
    FbxDocument* copy = FbxDocument::Create(AsObject(parentCopy), AsObject(foreign)->GetName());
    if (!copy) return nullptr;
    mExternalDocuments[foreign] = copy;

    FbxDocumentInfo* copyInfo = copy->GetDocumentInfo();
    FbxDocument* written = mImpl->mDocument;
    FbxDocumentInfo* writtenInfo = written ? written->GetDocumentInfo() : nullptr;
    if (copyInfo && writtenInfo) {
        // The copy names the file being written; its own URLs stay
        // beside them as "Original_" properties.
        for (FbxPropertyT<FbxString>* url : {&copyInfo->LastSavedUrl, &copyInfo->Url}) {
            FbxString name("Original_");
            name += url->GetName();
            FbxProperty original = FbxProperty::Create(copyInfo, FbxKStringDT, name.Buffer(), "");
            if (original.IsValid()) original.SetString(url->Get());
        }
        copyInfo->LastSavedUrl.Set(writtenInfo->LastSavedUrl.Get());
        copyInfo->Url.Set(writtenInfo->Url.Get());
    }
    return copy;
}

void Fbx7Writer::RestoreExternals()
{
    for (const auto& moved : mExternalObjects) {
        moved.first->SetDocument(nullptr);
        moved.first->SetDocument(moved.second);
    }
    mExternalObjects.clear();
    mExternalObjectIndex.clear();
    if (mExternals) {
        AsObject(mExternals)->Destroy(true);
        mExternals = nullptr;
    }
    // The copies died with "Externals"; a later write must not find them.
    mExternalDocuments.clear();
}
