#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxNodePool.h"

// Key order of the red-black trees: operator< by default, addresses as
// unsigned pointer-sized numbers, C texts by unsigned bytes.
template <class Key>
struct FbxLess
{
    bool operator()(const Key& a, const Key& b) const { return a < b; }
};

template <class T>
struct FbxLess<T*>
{
    bool operator()(T* a, T* b) const { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }
};

template <>
struct FbxLess<const char*>
{
    bool operator()(const char* a, const char* b) const { return strcmp(a ? a : "", b ? b : "") < 0; }
};

template <class Key, class Value>
struct FbxMapPayload
{
    Key mFirst;
    Value mSecond;

    const Key& GetKey() const { return mFirst; }
    const Value& GetValue() const { return mSecond; }
    Value& GetValue() { return mSecond; }
    void SetValue(const Value& value) { mSecond = value; }
};

template <class Key>
struct FbxSetPayload
{
    Key mFirst;

    const Key& GetKey() const { return mFirst; }
    const Key& GetValue() const { return mFirst; }
};

// A tree node: the payload followed by the links and a colour word whose
// bits 0-1 hold the colour (0 red, 1 black).
template <class Payload>
struct FbxTreeNode : Payload
{
    enum { eRed = 0, eBlack = 1, eColourMask = 3 };

    template <class... Args>
    explicit FbxTreeNode(Args&&... args) : Payload{std::forward<Args>(args)...}
    {
    }

    FbxTreeNode* mParent = nullptr;
    FbxTreeNode* mLeft = nullptr;
    FbxTreeNode* mRight = nullptr;
    int mColour = eRed;

    bool IsBlack() const { return (mColour & eColourMask) == eBlack; }
};

// The red-black tree shared by FbxMap and FbxSet. Nodes come from the FBX
// memory handlers; payloads are constructed and destroyed in place.
template <class Payload, class Compare>
class FbxRedBlackTree
{
public:
    using Record = FbxTreeNode<Payload>;
    using KeyType = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Payload>().GetKey())>>;

    FbxRedBlackTree() = default;
    FbxRedBlackTree(const FbxRedBlackTree&) = delete;
    FbxRedBlackTree& operator=(const FbxRedBlackTree&) = delete;
    ~FbxRedBlackTree() { Clear(); }

    // Nodes from the pool from now on instead of one allocation each; only
    // while the tree is empty. The pool must outlive the tree's nodes.
    bool SetNodePool(FbxNodePool* pool)
    {
        if (mCount != 0 || (pool && pool->GetNodeSize() < sizeof(Record)))
            return false;
        mPool = pool;
        return true;
    }

    int GetSize() const { return mCount; }
    bool Empty() const { return mCount == 0; }
    static constexpr int GetNodeSize() { return static_cast<int>(sizeof(Record)); }
    const Record* GetRoot() const { return mRoot; }

    Record* Find(const KeyType& key)
    {
        Record* node = mRoot;
        while (node)
        {
            if (mCompare(node->GetKey(), key))
                node = node->mRight;
            else if (mCompare(key, node->GetKey()))
                node = node->mLeft;
            else
                return node;
        }
        return nullptr;
    }
    const Record* Find(const KeyType& key) const { return const_cast<FbxRedBlackTree*>(this)->Find(key); }

    // Unlinks, destroys and frees the node of a key; false when absent.
    bool Erase(const KeyType& key)
    {
        Record* node = Find(key);
        if (!node)
            return false;
        RemoveNode(node);
        --mCount;
        node->~Record();
        FreeNode(node);
        return true;
    }

    void Clear()
    {
        FreeSubtree(mRoot);
        mRoot = nullptr;
        mCount = 0;
    }

    // Clear without recursion or any extra storage: leaves are freed bottom
    // up along the parent links, so it suits trees of any shape, including
    // one whose earlier clear stopped half way.
    void ClearAll()
    {
        Record* node = mRoot;
        while (node)
        {
            if (node->mLeft)
            {
                node = node->mLeft;
                continue;
            }
            if (node->mRight)
            {
                node = node->mRight;
                continue;
            }
            Record* parent = node->mParent;
            if (parent)
                (parent->mLeft == node ? parent->mLeft : parent->mRight) = nullptr;
            node->~Record();
            FreeNode(node);
            node = parent;
        }
        mRoot = nullptr;
        mCount = 0;
    }

    // In-order traversal.
    Record* Minimum() const { return mRoot ? Leftmost(mRoot) : nullptr; }
    Record* Maximum() const { return mRoot ? Rightmost(mRoot) : nullptr; }
    static Record* Next(const Record* node)
    {
        if (node->mRight)
            return Leftmost(node->mRight);
        const Record* child = node;
        Record* parent = node->mParent;
        while (parent && child == parent->mRight)
        {
            child = parent;
            parent = parent->mParent;
        }
        return parent;
    }
    static Record* Previous(const Record* node)
    {
        if (node->mLeft)
            return Rightmost(node->mLeft);
        const Record* child = node;
        Record* parent = node->mParent;
        while (parent && child == parent->mLeft)
        {
            child = parent;
            parent = parent->mParent;
        }
        return parent;
    }

protected:
    // Find-or-insert of a payload built from the arguments.
    template <class... Args>
    std::pair<Record*, bool> InsertPayload(const KeyType& key, Args&&... args)
    {
        Record* parent = nullptr;
        Record* node = mRoot;
        bool left = false;
        while (node)
        {
            parent = node;
            if (mCompare(node->GetKey(), key))
            {
                node = node->mRight;
                left = false;
            }
            else if (mCompare(key, node->GetKey()))
            {
                node = node->mLeft;
                left = true;
            }
            else
            {
                return {node, false};
            }
        }
        void* storage = mPool ? mPool->Take() : FbxMemAlloc(sizeof(Record));
        if (!storage)
            return {nullptr, false};
        // Made in two statements: on one, cppcheck 2.10 gives up the whole
        // file that includes this header ("Cyclic reverse analysis").
        Record* created = static_cast<Record*>(storage);
        new (created) Record(std::forward<Args>(args)...);
        ++mCount;
        created->mParent = parent;
        if (!parent)
            mRoot = created;
        else if (left)
            parent->mLeft = created;
        else
            parent->mRight = created;
        RebalanceAfterInsert(created);
        return {created, true};
    }

private:
    void FreeNode(Record* node)
    {
        if (mPool)
            mPool->Give(node);
        else
            FbxMemFree(node);
    }
    static Record* Leftmost(Record* node)
    {
        while (node->mLeft)
            node = node->mLeft;
        return node;
    }
    static Record* Rightmost(Record* node)
    {
        while (node->mRight)
            node = node->mRight;
        return node;
    }
    static bool IsBlack(const Record* node) { return !node || node->IsBlack(); }
    static bool IsRed(const Record* node) { return node && !node->IsBlack(); }
    static void SetColour(Record* node, int colour) { node->mColour = (node->mColour & ~Record::eColourMask) | colour; }

    void FreeSubtree(Record* node)
    {
        while (node)
        {
            FreeSubtree(node->mLeft);
            Record* right = node->mRight;
            node->~Record();
            FreeNode(node);
            node = right;
        }
    }

    void Replace(Record* old, Record* replacement)
    {
        if (!old->mParent)
            mRoot = replacement;
        else if (old == old->mParent->mLeft)
            old->mParent->mLeft = replacement;
        else
            old->mParent->mRight = replacement;
        if (replacement)
            replacement->mParent = old->mParent;
    }

    // A node's child on one side. The balancing cases come in mirrored
    // pairs; each is written once for the side it starts from.
    static Record*& Child(Record* node, bool right) { return right ? node->mRight : node->mLeft; }

    // Lifts node's child on the far side into its place; node becomes that
    // child's child on the given side (right: a right rotation).
    void Rotate(Record* node, bool right)
    {
        Record* pivot = Child(node, !right);
        Child(node, !right) = Child(pivot, right);
        if (Child(pivot, right))
            Child(pivot, right)->mParent = node;
        Replace(node, pivot);
        Child(pivot, right) = node;
        node->mParent = pivot;
    }

    void RebalanceAfterInsert(Record* node)
    {
        SetColour(node, Record::eRed);
        while (node->mParent && IsRed(node->mParent))
        {
            Record* parent = node->mParent;
            Record* grandparent = parent->mParent; // a red parent is never the root
            const bool parentRight = parent == grandparent->mRight;
            Record* uncle = Child(grandparent, !parentRight);
            if (IsRed(uncle))
            {
                SetColour(parent, Record::eBlack);
                SetColour(uncle, Record::eBlack);
                SetColour(grandparent, Record::eRed);
                node = grandparent;
                continue;
            }
            if (node == Child(parent, !parentRight))
            {
                Rotate(parent, parentRight);
                node = parent;
                parent = node->mParent;
            }
            SetColour(parent, Record::eBlack);
            SetColour(grandparent, Record::eRed);
            Rotate(grandparent, !parentRight);
        }
        SetColour(mRoot, Record::eBlack);
    }

    // Unlinks a node; a node with two children gives its place to its
    // in-order successor, which takes over its colour. Freeing is the
    // caller's.
    void RemoveNode(Record* node)
    {
        Record* child;
        Record* parent;
        bool removedBlack;
        if (!node->mLeft || !node->mRight)
        {
            child = node->mLeft ? node->mLeft : node->mRight;
            parent = node->mParent;
            removedBlack = node->IsBlack();
            Replace(node, child);
        }
        else
        {
            Record* successor = Leftmost(node->mRight);
            removedBlack = successor->IsBlack();
            child = successor->mRight;
            if (successor->mParent == node)
            {
                parent = successor;
            }
            else
            {
                parent = successor->mParent;
                Replace(successor, child);
                successor->mRight = node->mRight;
                successor->mRight->mParent = successor;
            }
            Replace(node, successor);
            successor->mLeft = node->mLeft;
            successor->mLeft->mParent = successor;
            SetColour(successor, node->mColour & Record::eColourMask);
        }
        if (removedBlack)
            RebalanceAfterRemove(parent, child);
        node->mParent = node->mLeft = node->mRight = nullptr;
        SetColour(node, Record::eRed);
    }

    // Restores the red-black properties after a black position was removed
    // below parent; child (maybe null) now holds that position.
    void RebalanceAfterRemove(Record* parent, Record* child)
    {
        while (child != mRoot && IsBlack(child))
        {
            // A null child counts as the left one when the left link is null.
            const bool childRight = child != parent->mLeft;
            Record* sibling = Child(parent, !childRight);
            if (IsRed(sibling))
            {
                SetColour(sibling, Record::eBlack);
                SetColour(parent, Record::eRed);
                Rotate(parent, childRight);
                sibling = Child(parent, !childRight);
            }
            if (IsBlack(sibling->mLeft) && IsBlack(sibling->mRight))
            {
                SetColour(sibling, Record::eRed);
                child = parent;
                parent = child->mParent;
                continue;
            }
            if (IsBlack(Child(sibling, !childRight)))
            {
                SetColour(Child(sibling, childRight), Record::eBlack);
                SetColour(sibling, Record::eRed);
                Rotate(sibling, !childRight);
                sibling = Child(parent, !childRight);
            }
            SetColour(sibling, parent->mColour & Record::eColourMask);
            SetColour(parent, Record::eBlack);
            SetColour(Child(sibling, !childRight), Record::eBlack);
            Rotate(parent, childRight);
            child = mRoot;
            break;
        }
        if (child)
            SetColour(child, Record::eBlack);
    }

    Record* mRoot = nullptr;
    int mCount = 0;
    FbxNodePool* mPool = nullptr;
    [[no_unique_address]] Compare mCompare;
};

// Key-to-value red-black tree. Insert is find-or-insert: an existing key
// returns its node and false.
template <class Key, class Value, class Compare = FbxLess<Key>>
class FbxMap : public FbxRedBlackTree<FbxMapPayload<Key, Value>, Compare>
{
    using Base = FbxRedBlackTree<FbxMapPayload<Key, Value>, Compare>;

public:
    using Record = typename Base::Record;

    std::pair<Record*, bool> Insert(const Key& key, const Value& value) { return this->InsertPayload(key, key, value); }
    std::pair<Record*, bool> InsertPair(const Key& key, const Value& value) { return Insert(key, value); }
};

// Key-only red-black tree.
template <class Key, class Compare = FbxLess<Key>>
class FbxSet : public FbxRedBlackTree<FbxSetPayload<Key>, Compare>
{
    using Base = FbxRedBlackTree<FbxSetPayload<Key>, Compare>;

public:
    using Record = typename Base::Record;

    std::pair<Record*, bool> Insert(const Key& key) { return this->InsertPayload(key, key); }
};
