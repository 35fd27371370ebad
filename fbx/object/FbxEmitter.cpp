#include "fbx/object/FbxEmitter.h"

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"

#include <new>

namespace {

// Lives from the first request to process exit.
struct EventTypeRegistry
{
    FbxMap<FbxString, int> names;
    int nextId = 2;
};

EventTypeRegistry& Registry()
{
    static EventTypeRegistry registry;
    return registry;
}

void DestroyEntry(FbxListenerEntry* entry)
{
    entry->~FbxListenerEntry();
    FbxMemFree(entry);
}

}  // namespace

int FbxEventBase::GetStaticTypeId(const char* name)
{
    EventTypeRegistry& registry = Registry();
    auto inserted = registry.names.Insert(FbxString(name ? name : ""), registry.nextId);
    if (!inserted.first) return 0;
    if (inserted.second) ++registry.nextId;
    return inserted.first->mSecond;
}

FbxEmitter::~FbxEmitter()
{
    Clear();
}

void FbxEmitter::Clear()
{
    if (!mHead) return;
    while (mHead->mNext != mHead) DestroyEntry(mHead->mNext);
    DestroyEntry(mHead);
    mHead = nullptr;
}

bool FbxEmitter::AddListener(FbxListenerEntry* entry)
{
    if (!entry) return false;
    if (!mHead) {
        void* memory = FbxMemAlloc(sizeof(Sentinel));
        if (!memory) return false;
        mHead = new (memory) Sentinel();
    }
    entry->Unlink();
    entry->mPrevious = mHead->mPrevious;
    entry->mNext = mHead;
    mHead->mPrevious->mNext = entry;
    mHead->mPrevious = entry;
    return true;
}

void FbxEmitter::RemoveListener(FbxListenerEntry* entry)
{
    if (!mHead || !entry) return;
    for (FbxListenerEntry* e = mHead->mNext; e != mHead; e = e->mNext) {
        if (e == entry) {
            DestroyEntry(e);
            return;
        }
    }
}

void FbxEmitter::Emit(const FbxEventBase& event) const
{
    if (!mHead) return;
    int type = event.GetTypeId();
    for (FbxListenerEntry* e = mHead->mNext; e != mHead;) {
        FbxListenerEntry* next = e->mNext;  // a handler may remove itself
        if (e->GetHandlerEventType() == type) e->Call(event);
        e = next;
    }
}

