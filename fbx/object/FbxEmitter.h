#pragma once

// Base of every event. Each event class answers its type id, handed out
// per event name by GetStaticTypeId.
class FbxEventBase
{
public:
    virtual ~FbxEventBase() {}
    virtual int GetTypeId() const = 0;
    virtual const char* GetEventName() const = 0;

    // The process-wide id of an event name: 2, 3, 4 ... in order of first
    // request; the same name always answers the same id.
    static int GetStaticTypeId(const char* name);
};

// Base of a concrete event class: Derived names itself with a static
// `const char* EventName()` and gets its type id on first use, set once
// (a function-local static: two threads asking first never race on it).
template <class Derived>
class FbxEvent : public FbxEventBase
{
public:
    static int TypeId()
    {
        static const int id = FbxEventBase::GetStaticTypeId(Derived::EventName());
        return id;
    }
    int GetTypeId() const override { return TypeId(); }
    const char* GetEventName() const override { return Derived::EventName(); }
};

// A link of an emitter's circular listener list. The emitter's head is a
// bare link; every other link is a listener entry.
class FbxListenerLink
{
public:
    FbxListenerLink() : mNext(this), mPrevious(this) {}
    FbxListenerLink(const FbxListenerLink&) = delete;
    FbxListenerLink& operator=(const FbxListenerLink&) = delete;

    // Takes the link out of its list; it then links to itself.
    void Unlink()
    {
        mPrevious->mNext = mNext;
        mNext->mPrevious = mPrevious;
        mNext = mPrevious = this;
    }

private:
    friend class FbxEmitter;
    FbxListenerLink* mNext;
    FbxListenerLink* mPrevious;
};

// A listener entry; it embeds its list link and unlinks itself when
// destroyed. Entries live on FBX storage and are freed by the emitter.
class FbxListenerEntry : public FbxListenerLink
{
public:
    virtual ~FbxListenerEntry() { Unlink(); }
    virtual int GetHandlerEventType() const = 0;
    virtual void Call(const FbxEventBase& event) = 0;
};

// The listener list of an object: a circular list behind a head link made
// on the first AddListener.
class FbxEmitter
{
public:
    FbxEmitter() : mHead(nullptr) {}
    FbxEmitter(const FbxEmitter&) = delete;
    FbxEmitter& operator=(const FbxEmitter&) = delete;
    ~FbxEmitter();

    // Appends an entry made on FBX storage (FbxMemAlloc and placement new);
    // the emitter destroys and frees it.
    bool AddListener(FbxListenerEntry* entry);
    void RemoveListener(FbxListenerEntry* entry);
    // Destroys every entry; the emitter can take listeners again afterwards.
    void Clear();
    // Calls, in insertion order, every entry listening to the event's type.
    void Emit(const FbxEventBase& event) const;

private:
    FbxListenerLink* mHead;
};

// Makes a listener entry that forwards events of one type to a function.
template <class Event>
class FbxFunctionListener : public FbxListenerEntry
{
public:
    using Function = void (*)(const Event& event, void* data);
    FbxFunctionListener(Function function, void* data) : mFunction(function), mData(data) {}
    int GetHandlerEventType() const override { return Event::TypeId(); }
    void Call(const FbxEventBase& event) override { mFunction(static_cast<const Event&>(event), mData); }

private:
    Function mFunction;
    void* mData;
};
