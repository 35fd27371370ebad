#include "fbx/scene/FbxDocument.h"

#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxDepthFirstWalk.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxTakeInfo.h"

#include <new>
#include <string>
#include <vector>

FBX_OBJECT_IMPLEMENT(FbxCollection)
FBX_OBJECT_IMPLEMENT(FbxDocument)


namespace {

template <class T>
void AddUnique(FbxArray<T*>& array, T* value)
{
    if (value && array.Find(value) == -1) array.Add(value);
}

FbxDocument* DocumentOf(const FbxObject* object) { return object ? object->GetDocument() : nullptr; }

// The sources of a document and, depth first, of the documents inside it:
// each source in order (a document among them entered right after it), and
// a document's own step once all its sources are done. A document already
// entered is not entered again: its sources would add nothing new to a
// merged answer.
template <class OnSource, class OnDone>
void WalkNested(const FbxDocument* top, OnSource onSource, OnDone onDone)
{
    FbxWalkDepthFirst(
        top, FbxWalkGuard::eOnce, [](const FbxDocument*) { return 0; },
        [&](const FbxDocument* document, int& next, const FbxDocument*& inner) {
            if (next >= document->RootProperty().GetSrcObjectCount()) return FbxWalkStep::eDone;
            FbxObject* source = document->RootProperty().GetSrcObject(next++);
            if (!source) return FbxWalkStep::eNext;
            onSource(source);
            inner = FbxCast<FbxDocument>(source);
            return FbxWalkStep::eNext;
        },
        [&](const FbxDocument* document) {
            onDone(document);
            return true;
        });
}

// Whether the document lies inside the outer one, through any chain of
// memberships. The walk goes down from the outer document: its cost is what
// that document holds, and a new document, the usual case, holds nothing.
bool LiesInside(const FbxDocument* document, const FbxDocument* outer)
{
    const FbxCriteria documents = FbxCriteria::ObjectType(FbxDocument::ClassId);
    if (outer->RootProperty().GetSrcObjectCount(documents) == 0) return false;
    bool found = false;
    FbxWalkDepthFirst(
        outer, FbxWalkGuard::eOnce, [](const FbxDocument*) { return 0; },
        [&](const FbxDocument* at, int& next, const FbxDocument*& inner) {
            if (next >= at->RootProperty().GetSrcObjectCount(documents)) return FbxWalkStep::eDone;
            inner = FbxCast<FbxDocument>(at->RootProperty().GetSrcObject(documents, next++));
            found = inner == document;
            return found ? FbxWalkStep::eStop : FbxWalkStep::eNext;
        },
        [](const FbxDocument*) { return true; });
    return found;
}

// The document and the documents it lies in, up to the outermost. Nesting
// may run deeper than the call stack holds; no document lies inside itself
// (ConnectNotify refuses that), so the climb ends.
std::vector<FbxDocument*> DocumentsUp(const FbxDocument* document)
{
    std::vector<FbxDocument*> chain;
    for (; document; document = document->GetDocument()) chain.push_back(const_cast<FbxDocument*>(document));
    return chain;
}

}  // namespace

// ---------------------------------------------------------------- collection

void FbxCollection::Clear() { RootProperty().DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxObject::ClassId)); }

void FbxCollection::SetMarkedAll(bool marked)
{
    FbxSrcObjectIterator members(this, FbxObject::ClassId);
    while (FbxObject* member = members.Next()) member->SetMarked(marked);
}

// ---------------------------------------------------------------- document life

FbxDocument::~FbxDocument() { mTakeInfos.Clear(); }

void FbxDocument::ConstructProperties(bool forceSet)
{
    FbxCollection::ConstructProperties(forceSet);
    FbxProperty::InitReference(SourceObject, this, "SourceObject", FbxObjectDT, nullptr, forceSet, 0);
    FbxProperty::DefineString(ActiveAnimStackName, this, "ActiveAnimStackName", FbxKStringDT, "", forceSet, 0);
}

void FbxDocument::Construct(const FbxObject* from)
{
    FbxCollection::Construct(from);
    mPeripheral = nullptr;
    FbxManager* manager = GetFbxManager();
    mDocumentInfo = manager ? Hold(FbxDocumentInfo::Create(manager, "")) : nullptr;
    // The document alone owns its info: it sits in no manager list.
    if (mDocumentInfo) manager->UnregisterObject(mDocumentInfo);
    const FbxDocument* model = FbxCast<FbxDocument>(from);
    if (model && model->mDocumentInfo && mDocumentInfo) {
        mDocumentInfo->Copy(*model->mDocumentInfo);
        mDocumentInfo->SetSceneThumbnail(model->mDocumentInfo->GetSceneThumbnail());
    }
}

void FbxDocument::ClearTakeInfos()
{
    mTakeInfos.DeleteEntriesAndClear();
}

void FbxDocument::DestructOwnParts(bool recursive)
{
    ClearTakeInfos();
    if (mDocumentInfo) {
        mDocumentInfo->Destroy(false);
        mDocumentInfo = nullptr;
    }
    FbxCollection::DestructOwnParts(recursive);
}

bool FbxDocument::SetDocumentInfo(FbxDocumentInfo* info)
{
    if (info == mDocumentInfo) return true;
    // An info another document holds would end up with two owners, one of
    // them never told when it goes.
    if (info && !info->SetHolder(this)) return false;
    // Stored before the former info goes, so that anything that takes the
    // new one along is let go of.
    FbxDocumentInfo* former = mDocumentInfo;
    mDocumentInfo = info;
    if (former) former->Destroy(false);
    return true;
}

void FbxDocument::LetGo(FbxObject* object)
{
    if (object == mDocumentInfo) mDocumentInfo = nullptr;
}

void FbxDocument::DestroyHeldOfClass(const FbxClassId& classId)
{
    if (mDocumentInfo && mDocumentInfo->Is(classId)) mDocumentInfo->Destroy(false);
}

void FbxDocument::Clear()
{
    if (mDocumentInfo) {
        mDocumentInfo->Destroy(false);
        mDocumentInfo = nullptr;
    }
    FbxCollection::Clear();
}

FbxObject& FbxDocument::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    FbxCollection::Copy(other);
    const auto& document = static_cast<const FbxDocument&>(other);
    mPeripheral = document.mPeripheral;
    FbxString active = document.ActiveAnimStackName.GetString();
    ActiveAnimStackName.FbxProperty::Set(&active, eFbxKString, true);
    for (const FbxTakeInfo* take : document.mTakeInfos)
        if (take) FbxAppendNew(mTakeInfos, *take);
    // A document cleared of its info has nothing to copy into.
    if (mDocumentInfo) {
        mDocumentInfo->Clear();
        if (document.mDocumentInfo) mDocumentInfo->Copy(*document.mDocumentInfo);
    }
    return *this;
}

void FbxDocument::Compact()
{
    // Each source in order; a document among them (no document class adds
    // to this) is compacted by the walk where it stands, once its own
    // sources are, as the walk keeps its own stack for deep nests.
    FbxWalkDepthFirst(
        this, FbxWalkGuard::eOnce, [](FbxDocument*) { return 0; },
        [](FbxDocument* document, int& next, FbxDocument*& inner) {
            if (next >= document->RootProperty().GetSrcObjectCount()) return FbxWalkStep::eDone;
            FbxObject* source = document->RootProperty().GetSrcObject(next++);
            inner = FbxCast<FbxDocument>(source);
            if (source && !inner) source->Compact();
            return FbxWalkStep::eNext;
        },
        [](FbxDocument* document) {
            FbxArray<FbxTakeInfo*>& takes = document->mTakeInfos;
            if (takes.GetCount() > 0) takes.Resize(takes.GetCount());
            document->FbxCollection::Compact();
            return true;
        });
}

bool FbxDocument::JoinDocument(FbxDocument* document, std::unique_ptr<FbxDocumentJoin>& first)
{
    if (FbxDocument* current = GetDocument()) RootProperty().DisconnectDstObject(current);
    if (document && !RootProperty().IsConnectedDstObject(document)) RootProperty().ConnectDstObject(document, 0);
    return false;
}

bool FbxDocument::ConnectNotify(const FbxConnectEvent& event)
{
    if (event.mKind == FbxConnectEvent::eConnectRequest && *event.mDestination == RootProperty()) {
        if (event.mDirection == FbxConnectEvent::eAskedOfDestination && event.mSource->IsConnectedDstObject(this))
            return false;
        // A document put inside one it holds would lie inside itself: the
        // walks up and down the nest would never end. (A link of a document
        // to itself fails on its own.)
        const FbxDocument* source = event.mSource->IsRoot() ? FbxCast<FbxDocument>(event.mSource->GetOwnerObject())
                                                            : nullptr;
        if (source && source != this && LiesInside(this, source)) return false;
    }
    return FbxCollection::ConnectNotify(event);
}

// ---------------------------------------------------------------- content

int FbxDocument::ForEachMemberContent(FbxStatus* status, bool unload)
{
    const int count = RootProperty().GetSrcObjectCount();
    if (count == 0) return 0;
    if (status) status->Clear();
    if (!mPeripheral) {
        if (status) status->SetCode(1, "There is no Off-load peripheral associated to the Document");
        return 0;
    }
    int done = 0;
    for (int i = 0; i < count; ++i) {
        FbxObject* member = RootProperty().GetSrcObject(i);
        if (!member) continue;
        const int answer = unload ? member->UnloadContent() : member->LoadContent();
        if (answer == 1)
            ++done;
        else if (answer == 0 && status)
            status->SetCode(1, "Failed to off-load one or more objects");
    }
    return done;
}

int FbxDocument::UnloadMembersContent(FbxStatus* status) { return ForEachMemberContent(status, true); }

int FbxDocument::LoadMembersContent(FbxStatus* status) { return ForEachMemberContent(status, false); }

// ---------------------------------------------------------------- stacks and takes

FbxObject* FbxDocument::FindAnimStack(const char* name) const
{
    FbxClassId stack = FbxAnimStack::ClassId;
    return stack.IsValid() ? RootProperty().FindSrcObject(FbxCriteria::ObjectType(stack), name, 0) : nullptr;
}

bool FbxDocument::CreateAnimStack(const char* name, FbxStatus* status)
{
    if (status) status->Clear();
    if (FindAnimStack(name)) {
        if (status) status->SetCode(1, "An AnimStack with this name already exists: %s", name ? name : "");
        return false;
    }
    FbxManager* manager = GetFbxManager();
    FbxClassId stackClass = FbxAnimStack::ClassId;
    FbxClassId layerClass = FbxAnimLayer::ClassId;
    FbxObject* stack = manager && stackClass.IsValid() ? manager->CreateObject(stackClass, name, this) : nullptr;
    FbxObject* layer = stack && layerClass.IsValid() ? manager->CreateObject(layerClass, "Layer0", this) : nullptr;
    FbxCollection* stackCollection = FbxCast<FbxCollection>(stack);
    if (!layer || !stackCollection) {
        if (status) status->SetCode(1, "Unable to create the the animation stack: %s", name ? name : "");
        return false;
    }
    stackCollection->AddMember(layer);
    return true;
}

bool FbxDocument::RemoveAnimStack(const char* name)
{
    FbxObject* stack = FindAnimStack(name);
    if (!stack) return false;
    stack->Destroy(false);
    return true;
}

void FbxDocument::FillAnimStackNameArray(FbxArray<FbxString*>& names)
{
    names.DeleteStringsAndClear();
    FbxClassId stack = FbxAnimStack::ClassId;
    if (!stack.IsValid()) return;
    const FbxCriteria criteria = FbxCriteria::ObjectType(stack);
    for (int i = 0; i < RootProperty().GetSrcObjectCount(criteria); ++i) {
        if (FbxObject* object = RootProperty().GetSrcObject(criteria, i)) FbxAppendNew(names, object->GetName());
    }
}

bool FbxDocument::HasAnimStackName(const FbxString& name)
{
    FbxArray<FbxString*> names;
    FillAnimStackNameArray(names);
    bool found = false;
    for (const FbxString* entry : names)
        if (entry && *entry == name) found = true;
    names.DeleteStringsAndClear();
    return found;
}

FbxTakeInfo* FbxDocument::FindTakeInfo(const FbxString& name) const
{
    for (FbxTakeInfo* take : mTakeInfos)
        if (take && take->mName == name) return take;
    return nullptr;
}

bool FbxDocument::SetTakeInfo(const FbxTakeInfo& take)
{
    if (!HasAnimStackName(take.mName)) return false;
    FbxTakeInfo* stored = FindTakeInfo(take.mName);
    if (!stored) stored = FbxAppendNew(mTakeInfos);
    if (!stored) return false;
    *stored = take;
    // The stack of the take's name takes its times from the record.
    if (FbxAnimStack* stack = FbxCast<FbxAnimStack>(FindAnimStack(stored->mName.Buffer()))) stack->Reset(stored);
    return true;
}

// ---------------------------------------------------------------- references

int FbxDocument::GetReferencedDocuments(FbxArray<FbxDocument*>& documents) const
{
    documents.Clear();
    WalkNested(
        this, [&](FbxObject* source) { AddUnique(documents, DocumentOf(source->GetReferenceObject())); },
        [&](const FbxDocument* done) { AddUnique(documents, DocumentOf(done->GetReferenceObject())); });
    return documents.GetCount();
}

int FbxDocument::GetReferencingDocuments(FbxArray<FbxDocument*>& documents) const
{
    documents.Clear();
    WalkNested(
        this,
        [&](FbxObject* source) {
            for (int r = 0; r < source->GetReferencedByCount(); ++r)
                AddUnique(documents, DocumentOf(source->GetReferencedBy(r)));
        },
        [&](const FbxDocument* done) {
            for (int r = 0; r < done->GetReferencedByCount(); ++r) {
                FbxDocument* document = DocumentOf(done->GetReferencedBy(r));
                if (document != done) AddUnique(documents, document);
            }
        });
    return documents.GetCount();
}

int FbxDocument::GetReferencingObjects(const FbxDocument* document, FbxArray<FbxObject*>& objects) const
{
    objects.Clear();
    if (!document) return 0;
    auto test = [&](const FbxObject* object) {
        FbxObject* reference = object->GetReferenceObject();
        if (reference && DocumentOf(reference) == document) AddUnique(objects, reference);
    };
    WalkNested(this, test, test);
    return objects.GetCount();
}

int FbxDocument::GetObjectsReferencingDocument(const FbxDocument* document, FbxArray<FbxObject*>& objects) const
{
    objects.Clear();
    if (!document) return 0;
    WalkNested(
        document,
        [&](FbxObject* source) {
            FbxObject* reference = source->GetReferenceObject();
            if (reference && DocumentOf(reference) == this) AddUnique(objects, source);
        },
        [&](const FbxDocument* done) {
            for (int r = 0; r < GetReferencedByCount(); ++r) {
                FbxObject* object = GetReferencedBy(r);
                if (object && DocumentOf(object) == done) AddUnique(objects, object);
            }
        });
    return objects.GetCount();
}

void FbxDocument::GetDocumentPathToRoot(FbxArray<FbxDocument*>& path, bool clearFirst) const
{
    // Laid out from the outermost down, in front of what the array held.
    const std::vector<FbxDocument*> chain = DocumentsUp(this);
    FbxArray<FbxDocument*> laid;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) laid.Add(*at);
    if (!clearFirst)
        for (FbxDocument* held : path) laid.Add(held);
    path = std::move(laid);
}

FbxString FbxDocument::GetPathName() const
{
    const std::vector<FbxDocument*> chain = DocumentsUp(this);
    std::string path;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (!path.empty()) path += "::";
        path += (*at)->GetNameWithoutNameSpace().Buffer();
    }
    return FbxString(path.c_str());
}
