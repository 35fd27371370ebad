// The process-wide event type ids and every object's listener list.
#include "fbx/object/FbxEmitter.h"

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"

#include <mutex>
#include <new>

namespace {

// Lives from the first request to process exit. Event classes take their
// ids on first use, from whichever thread: the lock keeps two first uses
// from inserting at once.
struct EventTypeRegistry
{
    std::mutex lock;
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
    std::lock_guard<std::mutex> hold(registry.lock);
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
    while (mHead->mNext != mHead) DestroyEntry(static_cast<FbxListenerEntry*>(mHead->mNext));
    mHead->~FbxListenerLink();
    FbxMemFree(mHead);
    mHead = nullptr;
}

bool FbxEmitter::AddListener(FbxListenerEntry* entry)
{
    if (!entry) return false;
    if (!mHead) {
        void* memory = FbxMemAlloc(sizeof(FbxListenerLink));
        if (!memory) return false;
        mHead = new (memory) FbxListenerLink();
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
    for (FbxListenerLink* link = mHead->mNext; link != mHead; link = link->mNext) {
        if (link == entry) {
            DestroyEntry(entry);
            return;
        }
    }
}

void FbxEmitter::Emit(const FbxEventBase& event) const
{
    if (!mHead) return;
    int type = event.GetTypeId();
    for (FbxListenerLink* link = mHead->mNext; link != mHead;) {
        FbxListenerLink* next = link->mNext;  // a handler may remove itself
        auto* entry = static_cast<FbxListenerEntry*>(link);
        if (entry->GetHandlerEventType() == type) entry->Call(event);
        link = next;
    }
}
