// The externals collapse: objects of other documents that the written one
// instances are moved under "Externals" for the write and back after it.
#include "fbx/io/Fbx7Writer.h"
#include "fbx/base/FbxDepthFirstWalk.h"
#include "fbx/object/FbxKnownClasses.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"

#include <algorithm>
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
    // A document's connections are collapsed once all its sources are done;
    // the count of its sources is read afresh, as a move changes it. A
    // document inside itself (a loop of memberships) is not entered again.
    // A cancel stops the walk where it stands (the write then fails).
    return FbxWalkDepthFirst(
        document, FbxWalkGuard::eOnPath, [](FbxDocument*) { return 0; },
        [&](FbxDocument* current, int& next, FbxDocument*& inner) {
            FbxObject* currentObject = AsObject(current);
            if (next >= currentObject->GetSrcObjectCount()) return FbxWalkStep::eDone;
            if (PollCancel()) return FbxWalkStep::eStop;
            FbxObject* source = currentObject->GetSrcObject(next++);
            if (!source) return FbxWalkStep::eNext;
            FbxObject* reference = source->GetReferenceObject();
            if (reference && !HoldsObject(current, reference)) {
                // A reference object in no document has no copy to go into:
                // the instance could not be written as one.
                FbxDocument* copy = GetExternalDocumentCopy(reference->GetDocument());
                if (!copy) return FbxWalkStep::eStop;
                MoveToDocument(reference, copy);
            }
            if (source->Is(FbxDocument::ClassId) && source != AsObject(mExternals))
                inner = static_cast<FbxDocument*>(source);
            return FbxWalkStep::eNext;
        },
        [&](FbxDocument* current) { return CollapseConnections(current); });
}

void Fbx7Writer::MoveToDocument(FbxObject* object, FbxDocument* target)
{
    // A library may hold chains of any length. Each object (once per move:
    // connections may form cycles) resumes where it left off: its reference
    // object, then its sources, then the sources of its properties, the
    // counts read afresh as a move may change them.
    struct Cursor
    {
        enum Stage { eReference, eSources, eFirstProperty, eProperties };
        Stage stage;
        int index;
        FbxProperty property;
    };
    FbxWalkDepthFirst(
        object, FbxWalkGuard::eOnce,
        [&](FbxObject* next) {
            FbxDocument* current = next->GetDocument();
            if (current != target) {
                // An object reached twice keeps the document it had before
                // the first move.
                if (mExternalObjectIndex.emplace(next, current).second) mExternalObjects.emplace_back(next, current);
                next->SetDocument(nullptr);
                next->SetDocument(target);
            }
            return Cursor{Cursor::eReference, 0, FbxProperty()};
        },
        [](FbxObject* at, Cursor& cursor, FbxObject*& inner) {
            switch (cursor.stage) {
            case Cursor::eReference:
                cursor.stage = Cursor::eSources;
                inner = at->GetReferenceObject();
                break;
            case Cursor::eSources:
                if (cursor.index < at->GetSrcObjectCount())
                    inner = at->GetSrcObject(cursor.index++);
                else
                    cursor.stage = Cursor::eFirstProperty;
                break;
            case Cursor::eFirstProperty:
                cursor.property = at->GetFirstProperty();
                cursor.index = 0;
                cursor.stage = Cursor::eProperties;
                break;
            case Cursor::eProperties:
                if (!cursor.property.IsValid()) return FbxWalkStep::eDone;
                if (cursor.index < cursor.property.GetSrcObjectCount()) {
                    inner = cursor.property.GetSrcObject(cursor.index++);
                } else {
                    cursor.property = at->GetNextProperty(cursor.property);
                    cursor.index = 0;
                }
                break;
            }
            return FbxWalkStep::eNext;
        },
        [](FbxObject*) { return true; });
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
    const FbxClassId& implementation = FbxGetKnownClasses().mImplementation;
    for (FbxDocument* owner : order) {
        const std::vector<FbxObject*>& members = groups[owner];
        if (!owner) {
            for (FbxObject* object : members) MoveToDocument(object, mExternals);
            continue;
        }
        FbxDocument* target = GetExternalDocumentCopy(owner);
        if (!target) return false;
        // Of a document's group only its implementations go, in the
        // document's order; a linked destination stays where it is and is
        // written as a reference.
        std::vector<FbxObject*> due;
        const FbxObject* ownerObject = AsObject(owner);
        const int count = implementation.IsValid() ? ownerObject->GetSrcObjectCount(implementation) : 0;
        for (int i = 0; i < count; ++i) {
            FbxObject* source = ownerObject->GetSrcObject(implementation, i);
            if (std::find(members.begin(), members.end(), source) != members.end()) due.push_back(source);
        }
        for (FbxObject* object : due) MoveToDocument(object, target);
    }
    return true;
}

FbxDocument* Fbx7Writer::GetExternalDocumentCopy(FbxDocument* foreign)
{
    if (!mExternals || !foreign || !AsObject(mExternals)->GetDocument()) return nullptr;
    // The copy of a document goes inside the copy of its own document
    // ("Externals" for a document in none), made first. Libraries may nest
    // deeper than the call stack holds: the documents up to one already
    // copied are gathered first, then copied from the outermost down.
    std::vector<FbxDocument*> uncopied;
    std::unordered_set<FbxDocument*> seen;
    FbxDocument* parentCopy = mExternals;
    for (FbxDocument* at = foreign; at; at = AsObject(at)->GetDocument()) {
        auto found = mExternalDocuments.find(at);
        if (found != mExternalDocuments.end()) {
            parentCopy = found->second;
            break;
        }
        // A document inside itself has no place to be copied to.
        if (!seen.insert(at).second) return nullptr;
        uncopied.push_back(at);
    }
    for (auto at = uncopied.rbegin(); at != uncopied.rend() && parentCopy; ++at)
        parentCopy = CopyExternalDocument(*at, parentCopy);
    return parentCopy;
}

FbxDocument* Fbx7Writer::CopyExternalDocument(FbxDocument* foreign, FbxDocument* parentCopy)
{
    FbxDocument* copy = FbxDocument::Create(AsObject(parentCopy), AsObject(foreign)->GetName());
    if (!copy) return nullptr;
    mExternalDocuments[foreign] = copy;
    mExternalCopies.push_back(copy);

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
        // Copies may nest deeper than the call stack holds, and destroying a
        // document destroys what it holds a call deeper: the innermost go
        // first (each was made after the copy it lies in).
        for (auto copy = mExternalCopies.rbegin(); copy != mExternalCopies.rend(); ++copy)
            AsObject(*copy)->Destroy(true);
        AsObject(mExternals)->Destroy(true);
        mExternals = nullptr;
    }
    // The copies died with "Externals"; a later write must not find them.
    mExternalDocuments.clear();
    mExternalCopies.clear();
}
