/*
 * Declares a connection node that keeps ordered lists of source and destination entries, each
 * pairing a point with an int type, plus a list of view points and a filter pointer. Links are
 * made and broken through the static Connect and Disconnect functions, which take both ends; the
 * member Src and Dst wrappers fill one end with this. Views hold the entries a FbxConnectionFilter
 * accepts and are looked up by filter. The virtual hooks take the event codes declared here, with
 * the points and type involved.
 */
#pragma once

#include <cstdint>

#include "fbx/object/FbxConnectionList.h"

// A filter that decides which entries a view of a connection point holds.
// Criteria queries implement it; the base accepts nothing.
class FbxConnectionPoint;

// With the base methods, SameAs returns false even when given this same filter, so two base
// filters never count as equal, and AddRef and Release do nothing, so a base filter's lifetime is
// left entirely to whoever made it.
class FbxConnectionFilter
{
public:
    virtual ~FbxConnectionFilter() {}
    // The filter to keep (a query's filter also adds a reference).
    virtual FbxConnectionFilter* AddRef() { return this; }
    virtual void Release() {}
    virtual unsigned int GetKindId() const { return 0; }
    virtual bool Accepts(const FbxConnectionPoint* point) const { return false; }
    // The default ignores the connection type and defers to Accepts, so a subclass that cares only
    // about the point needs to override Accepts alone.
    virtual bool AcceptsConnection(const FbxConnectionPoint* point, int type) const { return Accepts(point); }
    virtual bool SameAs(const FbxConnectionFilter* other) const { return false; }
};

// One end of connections: ordered source and destination lists, and the
// filtered views that criteria queries read.
class FbxConnectionPoint
{
public:
    // Each flag is a distinct single bit, so several combine by bitwise or in mFlags; IsView tests
    // eIsView this way.
    enum
    {
        eAcceptsSources = 0x1,
        eAcceptsDestinations = 0x2,
        eOneSided = 0x4,
        eIsView = 0x8,
        eOwnedByParent = 0x10,
        eDefault = 0x20,
        eBeingDestroyed = 0x40,
    };

    // Hook event codes.
    enum
    {
        // Codes 0 through 9 come in source and destination pairs with the source code even and the
        // destination code odd; codes 10 through 15 instead pair a before code with its after
        // code.
        eRequestSrc = 0, eRequestDst = 1,
        eBeforeAddSrc = 2, eBeforeAddDst = 3,
        eAddedSrc = 4, eAddedDst = 5,
        eBeforeRemoveSrc = 6, eBeforeRemoveDst = 7,
        eRemovedSrc = 8, eRemovedDst = 9,
        eBeforeReplaceSrcEnd = 10, eAfterReplaceSrcEnd = 11,
        eBeforeReplaceDstEnd = 12, eAfterReplaceDstEnd = 13,
        eBeforeMoveSrc = 14, eAfterMoveSrc = 15,
    };

    explicit FbxConnectionPoint(void* data = nullptr);
    virtual ~FbxConnectionPoint();
    FbxConnectionPoint(const FbxConnectionPoint&) = delete;
    FbxConnectionPoint& operator=(const FbxConnectionPoint&) = delete;

    static FbxConnectionPoint* Create(void* data = nullptr);
    void Destroy();
    // Frees both lists without touching the other ends, then the views.
    void ClearConnectionLists();

    // Hooks; the base forwards to the parent and accepts everything.
    virtual bool SkipsCleanup(FbxConnectionPoint* other, FbxConnectionPoint* self);
    virtual bool PointNotify(int code, FbxConnectionPoint* point, int index, FbxConnectionPoint* other, int type,
                             FbxConnectionPoint* extra);
    virtual void Cleanup(FbxConnectionPoint* self);
    virtual bool SetParent(FbxConnectionPoint* parent);

    // Linking.
    static bool Connect(FbxConnectionPoint* source, FbxConnectionPoint* destination, int type);
    static bool Connect(FbxConnectionPoint* source, FbxConnectionPoint* sourceBefore, FbxConnectionPoint* destination,
                        FbxConnectionPoint* destinationBefore, int type);
    bool ConnectSrc(FbxConnectionPoint* source, int type = 0) { return Connect(source, this, type); }
    bool ConnectDst(FbxConnectionPoint* destination, int type = 0) { return Connect(this, destination, type); }
    bool ConnectSrcAt(int index, FbxConnectionPoint* source, int type = 0);
    bool ConnectDstAt(int index, FbxConnectionPoint* destination, int type = 0);

    static bool Disconnect(FbxConnectionPoint* source, FbxConnectionPoint* destination);
    bool DisconnectSrc(FbxConnectionPoint* source) { return Disconnect(source, this); }
    bool DisconnectDst(FbxConnectionPoint* destination) { return Disconnect(this, destination); }
    // The slot is turned into a point before the call, so the removal goes through the same
    // point-based path as DisconnectSrc.
    bool DisconnectSrcAt(int index) { return Disconnect(GetSrc(index), this); }
    bool DisconnectDstAt(int index) { return Disconnect(this, GetDst(index)); }
    bool DisconnectAllSrc();
    bool DisconnectAllDst();
    bool DisconnectAll();

    bool ReplaceSrc(FbxConnectionPoint* oldSource, FbxConnectionPoint* newSource, int indexInNewSourceDsts);
    bool ReplaceDst(FbxConnectionPoint* oldDestination, FbxConnectionPoint* newDestination, int indexInNewDstSrcs);
    bool ReplaceSrcAt(int index, FbxConnectionPoint* newSource);
    bool ReplaceDstAt(int index, FbxConnectionPoint* newDestination);

    bool MoveSrcAt(int index, int before);
    bool MoveSrc(int from, int to);
    bool MoveSrcPoint(FbxConnectionPoint* source, FbxConnectionPoint* before);
    bool SwapSrc(int a, int b);

    // Queries.
    int GetSrcCount() const { return mSources.GetCount(); }
    FbxConnectionPoint* GetSrc(int index) const { return mSources.GetPoint(index); }
    int GetSrcType(int index) const { return mSources.GetType(index); }
    int GetDstCount() const { return mDestinations.GetCount(); }
    FbxConnectionPoint* GetDst(int index) const { return mDestinations.GetPoint(index); }
    int GetDstType(int index) const { return mDestinations.GetType(index); }
    // Find returns -1 when the point is not in the list, which is exactly what the IsConnected
    // tests below check for.
    int FindSrc(const FbxConnectionPoint* point) const { return mSources.Find(point); }
    int FindDst(const FbxConnectionPoint* point) const { return mDestinations.Find(point); }
    bool IsConnectedSrc(const FbxConnectionPoint* point) const { return FindSrc(point) != -1; }
    bool IsConnectedDst(const FbxConnectionPoint* point) const { return FindDst(point) != -1; }
    bool IsValidSrc(const FbxConnectionPoint* point) const;
    bool IsValidDst(const FbxConnectionPoint* point) const;
    bool IsValidSrcConnection(FbxConnectionPoint* point, int type);
    bool IsValidDstConnection(FbxConnectionPoint* point, int type);

    // Views.
    FbxConnectionPoint* GetView(FbxConnectionFilter* filter);
    FbxConnectionPoint* FindView(const FbxConnectionFilter* filter) const;
    bool SetFilter(FbxConnectionFilter* filter, int flags);
    bool AddView(FbxConnectionPoint* view);
    bool RemoveView(FbxConnectionPoint* view);
    // False when the storage could not take every entry the view accepts.
    bool FillView(FbxConnectionPoint* view);
    void DestroyViews();
    // Views are kept in an ordinary connection list, so they are counted and indexed the same way
    // as sources and destinations.
    int GetViewCount() const { return mViews.GetCount(); }
    FbxConnectionPoint* GetViewAt(int index) const { return mViews.GetPoint(index); }
    bool AdoptChild(FbxConnectionPoint* point);
    static bool DetachSelfParent(FbxConnectionPoint* point);

    void* GetData() const { return mData; }
    int GetFlags() const { return mFlags; }
    bool IsView() const { return (mFlags & eIsView) != 0; }
    FbxConnectionPoint* GetParent() const { return mParent; }

private:
    static int ViewPosition(const FbxConnectionList& parentList, const FbxConnectionList& viewList, int parentIndex);
    bool MoveSrcInViews(int index, int before);

    // Opaque pointer passed at construction and returned by GetData; FbxCriteriaFilter::Accepts
    // reads it as a FbxPropertyConnectionRecord, so points tested by criteria must carry one.
    void* mData;
    // Bitwise or of the flag values in the first enum above.
    int mFlags;
    FbxConnectionPoint* mParent;
    FbxConnectionList mSources;
    FbxConnectionList mDestinations;
    FbxConnectionList mViews;  // types unused
    FbxConnectionFilter* mFilter;
};
