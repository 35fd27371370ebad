/*
 * Points form a graph of directed links: each destination lists its sources and each source lists
 * its destinations, while a view is a filtered copy of its parent's lists kept in the parent's
 * order. Connect and Disconnect first climb from views to their non-view parents, checking each
 * level, then reserve room, send before-notifications, change the parent lists and every accepting
 * view, and send after-notifications with the final indexes. Notifications climb the mParent chain
 * but stop at a view its parent owns. Points and the views GetView makes live in FbxMemAlloc
 * storage and are freed by Destroy or DestroyViews.
 */
#include "fbx/object/FbxConnectionPoint.h"

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxWorkCount.h"

#include <climits>
#include <cstring>
#include <new>

FbxConnectionPoint::FbxConnectionPoint(void* data)
    : mData(data), mFlags(eAcceptsSources | eAcceptsDestinations | eDefault), mParent(nullptr), mFilter(nullptr)
{
}

// A view skips the disconnects because Disconnect climbs from a view to its parent, so
// disconnecting a view's entries would cut the parent's real links.
FbxConnectionPoint::~FbxConnectionPoint()
{
    if (!IsView()) {
        DisconnectAllSrc();
        DisconnectAllDst();
    }
    DestroyViews();
    if (mFilter) mFilter->Release();
    mFilter = nullptr;
}

// Pair with Destroy, which runs the destructor and returns the storage to FbxMemFree.
FbxConnectionPoint* FbxConnectionPoint::Create(void* data)
{
    void* memory = FbxMemAlloc(sizeof(FbxConnectionPoint));
    return memory ? new (memory) FbxConnectionPoint(data) : nullptr;
}

void FbxConnectionPoint::Destroy()
{
    // The flag is set before any disconnect so that it is already on the point while those
    // disconnects send their notifications; the destructor's second pass then finds empty lists.
    mFlags |= eBeingDestroyed;
    if (!IsView()) {
        DisconnectAllSrc();
        DisconnectAllDst();
    }
    DestroyViews();
    this->~FbxConnectionPoint();
    FbxMemFree(this);
}

// Frees the lists without Disconnect: no notification is sent and the other ends keep their
// entries naming this point.
void FbxConnectionPoint::ClearConnectionLists()
{
    mSources.Free();
    mDestinations.Free();
    DestroyViews();
}

bool FbxConnectionPoint::SkipsCleanup(FbxConnectionPoint* other, FbxConnectionPoint* self)
{
    return mParent ? mParent->SkipsCleanup(other, self) : false;
}

// Answers true at the top of the chain or at a parent-owned view, so a request is refused only
// when some point above says no.
bool FbxConnectionPoint::PointNotify(int code, FbxConnectionPoint* point, int index, FbxConnectionPoint* other, int type,
                                     FbxConnectionPoint* extra)
{
    if (!mParent || (mFlags & eOwnedByParent)) return true;
    return mParent->PointNotify(code, point, index, other, type, extra);
}

void FbxConnectionPoint::Cleanup(FbxConnectionPoint* self)
{
    if (mParent) mParent->Cleanup(self);
}

// Views also move between the parents' view lists; the result of AddView is not returned here,
// which is why GetView checks registration afterwards.
bool FbxConnectionPoint::SetParent(FbxConnectionPoint* parent)
{
    if (parent == mParent) return false;
    if (mParent) {
        if (IsView()) mParent->RemoveView(this);
        mParent = nullptr;
    }
    if (parent) {
        mParent = parent;
        if (IsView()) parent->AddView(this);
    }
    return true;
}

bool FbxConnectionPoint::IsValidSrc(const FbxConnectionPoint* point) const
{
    return (mFlags & eAcceptsSources) && (!mFilter || mFilter->Accepts(point));
}

bool FbxConnectionPoint::IsValidDst(const FbxConnectionPoint* point) const
{
    return (mFlags & eAcceptsDestinations) && (!mFilter || mFilter->Accepts(point));
}

// Besides the flag and the typed filter test, a request notification goes up the parent chain,
// which may refuse the link.
bool FbxConnectionPoint::IsValidSrcConnection(FbxConnectionPoint* point, int type)
{
    return (mFlags & eAcceptsSources) && (!mFilter || mFilter->AcceptsConnection(point, type)) &&
           PointNotify(eRequestSrc, point, -1, this, type, nullptr);
}

bool FbxConnectionPoint::IsValidDstConnection(FbxConnectionPoint* point, int type)
{
    return (mFlags & eAcceptsDestinations) && (!mFilter || mFilter->AcceptsConnection(point, type)) &&
           PointNotify(eRequestDst, point, -1, this, type, nullptr);
}

// Where a view entry goes so that the view keeps the parent's order. Example: parent [A,B,C,D],
// view [B,D], parentIndex 2: B is at 1 (< 2), then D at 3 (>= 2), so the answer is 1, before D. A
// negative index gives -1; an index past the parent list appends, and so does a view entry the
// parent no longer holds.
int FbxConnectionPoint::ViewPosition(const FbxConnectionList& parentList, const FbxConnectionList& viewList,
                                     int parentIndex)
{
    if (parentIndex < 0) return -1;
    if (parentIndex >= parentList.GetCount()) return viewList.GetCount();
    if (viewList.GetCount() == 0) return 0;
    int from = 0;
    for (int v = 0; v < viewList.GetCount(); ++v) {
        FbxCountWork(FbxWork::eIndexedList, 1);
        int at = parentList.Find(viewList.GetPoint(v), from);
        if (at == -1) break;
        if (at >= parentIndex) return v;
        from = at + 1;
    }
    return viewList.GetCount();
}

namespace {

// The views of one end that take part in one link or unlink, with their
// positions. The first 256 are held in place, so that a link or unlink
// allocates nothing for them; more spill over into growing storage rather
// than overflow.
class ViewTable
{
public:
    static constexpr int kInPlace = 256;

    // Past kInPlace, the two arrays must stay the same length, so a failed position add takes back
    // the view just added.
    bool Add(FbxConnectionPoint* view, int position)
    {
        if (mCount < kInPlace) {
            mViews[mCount] = view;
            mPositions[mCount] = position;
            ++mCount;
            return true;
        }
        if (mMoreViews.Add(view) < 0) return false;
        if (mMorePositions.Add(position) < 0) {
            mMoreViews.RemoveLast();
            return false;
        }
        ++mCount;
        return true;
    }
    int Count() const { return mCount; }
    FbxConnectionPoint* View(int v) const { return v < kInPlace ? mViews[v] : mMoreViews[v - kInPlace]; }
    int& Position(int v) { return v < kInPlace ? mPositions[v] : mMorePositions[v - kInPlace]; }

private:
    int mCount = 0;
    FbxConnectionPoint* mViews[kInPlace];
    int mPositions[kInPlace];
    FbxArray<FbxConnectionPoint*> mMoreViews;
    FbxArray<int> mMorePositions;
};

}  // namespace

bool FbxConnectionPoint::Connect(FbxConnectionPoint* source, FbxConnectionPoint* destination, int type)
{
    return Connect(source, nullptr, destination, nullptr, type);
}

// Each pass checks the given ends, then replaces any view end with its parent and checks again, so
// the link is always stored between non-view points and every level on the way must agree. A
// one-sided destination sets 0x80 in the type stored in the lists; the source then gets no
// destination entry and is not asked.
bool FbxConnectionPoint::Connect(FbxConnectionPoint* S, FbxConnectionPoint* sourceBefore, FbxConnectionPoint* D,
                                 FbxConnectionPoint* destinationBefore, int T)
{
    for (;;) {
        if (!S || !D || S == D) return false;
        if (D->mFlags & eOneSided) T |= 0x80;
        if (!D->IsValidSrcConnection(S, T)) return false;
        if (!(T & 0x80) && !S->IsValidDstConnection(D, T)) return false;
        if (!S->IsView() && !D->IsView()) break;
        if (S->IsView()) S = S->mParent;
        if (D->IsView()) D = D->mParent;
    }
    const bool oneSided = (T & 0x80) != 0;

    // Room first, so that a failed growth changes no list.
    if (!D->mSources.Reserve(1)) return false;
    if (!oneSided && !S->mDestinations.Reserve(1)) return false;

    // These go out before the view checks below, so a later return false can follow them with no
    // list changed.
    D->PointNotify(eBeforeAddSrc, S, -1, D, T, nullptr);
    if (!oneSided) S->PointNotify(eBeforeAddDst, D, -1, S, T, nullptr);

    // A missing or unknown sourceBefore appends the source.
    int srcIndex = sourceBefore ? D->mSources.Find(sourceBefore) : -1;
    if (srcIndex < 0) srcIndex = D->mSources.GetCount();
    int dstIndex = -1;
    if (!oneSided) {
        dstIndex = destinationBefore ? S->mDestinations.Find(destinationBefore) : -1;
        if (dstIndex < 0) dstIndex = S->mDestinations.GetCount();
    }

    // View positions are computed now, against parent lists that do not yet hold the new entry, as
    // ViewPosition needs; each view reserves its own room so the inserts below cannot fail.
    ViewTable dViews, sViews;
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(D->mViews.GetCount() + S->mViews.GetCount()));
    for (int v = 0; v < D->mViews.GetCount(); ++v) {
        FbxConnectionPoint* view = D->mViews.GetPoint(v);
        if ((view->mFlags & eAcceptsSources) && (!view->mFilter || view->mFilter->AcceptsConnection(S, T)) &&
            view->PointNotify(eRequestSrc, S, -1, view, T, nullptr)) {
            if (!dViews.Add(view, ViewPosition(D->mSources, view->mSources, srcIndex)) || !view->mSources.Reserve(1))
                return false;
        }
    }
    if (!oneSided) {
        for (int v = 0; v < S->mViews.GetCount(); ++v) {
            FbxConnectionPoint* view = S->mViews.GetPoint(v);
            if ((view->mFlags & eAcceptsDestinations) && (!view->mFilter || view->mFilter->AcceptsConnection(D, T)) &&
                view->PointNotify(eRequestDst, D, -1, view, T, nullptr)) {
                if (!sViews.Add(view, ViewPosition(S->mDestinations, view->mDestinations, dstIndex)) ||
                    !view->mDestinations.Reserve(1))
                    return false;
            }
        }
    }

    for (int v = 0; v < dViews.Count(); ++v)
        dViews.View(v)->PointNotify(eBeforeAddSrc, S, -1, dViews.View(v), T, nullptr);
    for (int v = 0; v < sViews.Count(); ++v)
        sViews.View(v)->PointNotify(eBeforeAddDst, D, -1, sViews.View(v), T, nullptr);

    // All inserts happen only after every reservation above succeeded, so either every list gains
    // its entry or none does.
    D->mSources.InsertAt(srcIndex, S, T);
    if (!oneSided) S->mDestinations.InsertAt(dstIndex, D, T);
    for (int v = 0; v < dViews.Count(); ++v) dViews.View(v)->mSources.InsertAt(dViews.Position(v), S, T);
    for (int v = 0; v < sViews.Count(); ++v)
        sViews.View(v)->mDestinations.InsertAt(sViews.Position(v), D, T);

    // After-notifications carry the index where each entry actually landed.
    D->PointNotify(eAddedSrc, S, srcIndex, D, T, nullptr);
    if (!oneSided) S->PointNotify(eAddedDst, D, dstIndex, S, T, nullptr);
    for (int v = 0; v < dViews.Count(); ++v)
        dViews.View(v)->PointNotify(eAddedSrc, S, dViews.Position(v), dViews.View(v), T, nullptr);
    for (int v = 0; v < sViews.Count(); ++v)
        sViews.View(v)->PointNotify(eAddedDst, D, sViews.Position(v), sViews.View(v), T, nullptr);
    return true;
}

// The new source goes before the entry now at index; when no entry of this list is found there,
// Connect appends it.
bool FbxConnectionPoint::ConnectSrcAt(int index, FbxConnectionPoint* source, int type)
{
    return Connect(source, GetSrc(index), this, nullptr, type);
}

bool FbxConnectionPoint::ConnectDstAt(int index, FbxConnectionPoint* destination, int type)
{
    return Connect(this, nullptr, destination, GetDst(index), type);
}

// The climb matches Connect's, but only the flags and the untyped filter test are checked. Either
// of i and j may be -1 alone, as for a one-sided link, which has only the source entry.
bool FbxConnectionPoint::Disconnect(FbxConnectionPoint* S, FbxConnectionPoint* D)
{
    for (;;) {
        if (!S || !D) return false;
        if (!D->IsValidSrc(S) || !S->IsValidDst(D)) return false;
        if (!S->IsView() && !D->IsView()) break;
        if (S->IsView()) S = S->mParent;
        if (D->IsView()) D = D->mParent;
    }
    int i = D->mSources.Find(S);
    int j = S->mDestinations.Find(D);
    if (i == -1 && j == -1) return false;

    ViewTable dViews, sViews;
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(D->mViews.GetCount() + S->mViews.GetCount()));
    if (i != -1) {
        for (int v = 0; v < D->mViews.GetCount(); ++v) {
            FbxConnectionPoint* view = D->mViews.GetPoint(v);
            if (view->IsValidSrc(S) && !dViews.Add(view, -1)) return false;
        }
    }
    if (j != -1) {
        for (int v = 0; v < S->mViews.GetCount(); ++v) {
            FbxConnectionPoint* view = S->mViews.GetPoint(v);
            if (view->IsValidDst(D) && !sViews.Add(view, -1)) return false;
        }
    }

    if (i != -1) D->PointNotify(eBeforeRemoveSrc, S, i, D, 0, nullptr);
    if (j != -1) S->PointNotify(eBeforeRemoveDst, D, j, S, 0, nullptr);
    for (int v = 0; v < dViews.Count(); ++v)
        dViews.View(v)->PointNotify(eBeforeRemoveSrc, S, -1, dViews.View(v), 0, nullptr);
    for (int v = 0; v < sViews.Count(); ++v)
        sViews.View(v)->PointNotify(eBeforeRemoveDst, D, -1, sViews.View(v), 0, nullptr);

    // View positions are looked up only now, after every before-remove notification and just
    // before the removals.
    for (int v = 0; v < dViews.Count(); ++v) dViews.Position(v) = dViews.View(v)->mSources.Find(S);
    for (int v = 0; v < sViews.Count(); ++v) sViews.Position(v) = sViews.View(v)->mDestinations.Find(D);

    if (i != -1) D->mSources.RemoveAt(i);
    if (j != -1) S->mDestinations.RemoveAt(j);
    for (int v = 0; v < dViews.Count(); ++v) dViews.View(v)->mSources.RemoveAt(dViews.Position(v));
    for (int v = 0; v < sViews.Count(); ++v) sViews.View(v)->mDestinations.RemoveAt(sViews.Position(v));

    // The main ends are told even when their own entry was missing, with -1 as the index; views
    // are told only when they held the entry.
    D->PointNotify(eRemovedSrc, S, i, D, 0, nullptr);
    S->PointNotify(eRemovedDst, D, j, S, 0, nullptr);
    for (int v = 0; v < dViews.Count(); ++v)
        if (dViews.Position(v) != -1)
            dViews.View(v)->PointNotify(eRemovedSrc, S, dViews.Position(v), dViews.View(v), 0, nullptr);
    for (int v = 0; v < sViews.Count(); ++v)
        if (sViews.Position(v) != -1)
            sViews.View(v)->PointNotify(eRemovedDst, D, sViews.Position(v), sViews.View(v), 0, nullptr);

    // The source's parent chain can ask to skip the cleanup of both ends.
    if (!S->SkipsCleanup(D, S)) {
        D->Cleanup(D);
        S->Cleanup(S);
    }
    return true;
}

bool FbxConnectionPoint::DisconnectAllSrc()
{
    bool all = true;
    // Walks from the end; after each disconnect i is clamped so it stays inside the list however
    // many entries that disconnect removed. A failed disconnect still moves on and makes the
    // result false.
    for (int i = GetSrcCount() - 1; i >= 0;) {
        if (!Disconnect(GetSrc(i), this)) all = false;
        --i;
        if (i >= GetSrcCount()) i = GetSrcCount() - 1;
    }
    return all;
}

bool FbxConnectionPoint::DisconnectAllDst()
{
    bool all = true;
    for (int i = GetDstCount() - 1; i >= 0;) {
        if (!Disconnect(this, GetDst(i))) all = false;
        --i;
        if (i >= GetDstCount()) i = GetDstCount() - 1;
    }
    return all;
}

bool FbxConnectionPoint::DisconnectAll()
{
    bool all = true;
    if (!IsView()) {
        all = DisconnectAllSrc();
        all = DisconnectAllDst() && all;
    }
    DestroyViews();
    return all;
}

namespace {

// Views receive the notification with the parent point, not themselves, as the owner argument.
void NotifyWithViews(FbxConnectionPoint* point, int code, FbxConnectionPoint* other, FbxConnectionPoint* extra)
{
    point->PointNotify(code, other, -1, point, 0, extra);
    for (int v = 0; v < point->GetViewCount(); ++v) point->GetViewAt(v)->PointNotify(code, other, -1, point, 0, extra);
}

}  // namespace

// Example: destinations [A,O,B], replacing O with N: j is 1, after the disconnect the list is
// [A,B], so B is the entry the new link goes before and N lands at index 1. k picks the entry of
// N's sources that this point goes before. The new link has type 0 whatever type the old one had;
// both ends are cleaned up even when the disconnect fails.
bool FbxConnectionPoint::ReplaceDst(FbxConnectionPoint* O, FbxConnectionPoint* N, int k)
{
    int j = FindDst(O);
    if (j == -1 || !N) return false;
    NotifyWithViews(O, eBeforeReplaceDstEnd, this, N);
    NotifyWithViews(this, eBeforeReplaceSrcEnd, O, N);
    bool done = false;
    if (Disconnect(this, O)) {
        FbxConnectionPoint* beforeDst = GetDst(j);  // the entry that followed the old one
        done = Connect(this, N->GetSrc(k), N, beforeDst, 0);
    }
    NotifyWithViews(O, eAfterReplaceDstEnd, this, N);
    NotifyWithViews(this, eAfterReplaceSrcEnd, O, N);
    Cleanup(this);
    O->Cleanup(O);
    return done;
}

bool FbxConnectionPoint::ReplaceSrc(FbxConnectionPoint* O, FbxConnectionPoint* N, int k)
{
    int i = FindSrc(O);
    if (i == -1 || !N) return false;
    NotifyWithViews(O, eBeforeReplaceSrcEnd, this, N);
    NotifyWithViews(this, eBeforeReplaceDstEnd, O, N);
    bool done = false;
    if (Disconnect(O, this)) {
        FbxConnectionPoint* beforeSrc = GetSrc(i);
        done = Connect(N, beforeSrc, this, N->GetDst(k), 0);
    }
    NotifyWithViews(O, eAfterReplaceSrcEnd, this, N);
    NotifyWithViews(this, eAfterReplaceDstEnd, O, N);
    Cleanup(this);
    O->Cleanup(O);
    return done;
}

// An index past the end adds newSource as a further source instead of replacing one.
bool FbxConnectionPoint::ReplaceSrcAt(int index, FbxConnectionPoint* newSource)
{
    if (index >= GetSrcCount()) return ConnectSrc(newSource, 0);
    return ReplaceSrc(GetSrc(index), newSource, -1);
}

bool FbxConnectionPoint::ReplaceDstAt(int index, FbxConnectionPoint* newDestination)
{
    if (index >= GetDstCount()) return ConnectDst(newDestination, 0);
    return ReplaceDst(GetDst(index), newDestination, -1);
}

// For each view, walks the view's entries against the parent list as ViewPosition does, to find
// the one mirroring parent entry index; views not holding the moved point are left alone. Must run
// before the parent list changes, since both searches use its current order.
bool FbxConnectionPoint::MoveSrcInViews(int index, int before)
{
    FbxConnectionPoint* moved = GetSrc(index);
    for (int v = 0; v < mViews.GetCount(); ++v) {
        FbxConnectionPoint* view = mViews.GetPoint(v);
        // The view entry that stands for the parent entry at `index`.
        int from = 0, viewIndex = -1;
        for (int e = 0; e < view->mSources.GetCount(); ++e) {
            FbxCountWork(FbxWork::eIndexedList, 1);
            int at = mSources.Find(view->mSources.GetPoint(e), from);
            if (at == -1) break;
            if (at == index) {
                viewIndex = e;
                break;
            }
            from = at + 1;
        }
        if (viewIndex == -1 || view->mSources.GetPoint(viewIndex) != moved) continue;
        view->MoveSrcAt(viewIndex, ViewPosition(mSources, view->mSources, before));
    }
    return true;
}

// before is an insertion point in the list as it stands. Example: [a,b,c,d], index 1, before 3:
// removing b gives [a,c,d], before drops to 2, and inserting gives [a,c,b,d]. before equal to
// index or index+1 would leave the order as it is, so it returns false.
bool FbxConnectionPoint::MoveSrcAt(int index, int before)
{
    int count = GetSrcCount();
    if (index < 0 || index >= count || before < 0 || before > count) return false;
    if (before == index || before == index + 1) return false;
    MoveSrcInViews(index, before);
    FbxConnection entry{mSources.GetPoint(index), mSources.GetType(index)};
    PointNotify(eBeforeMoveSrc, entry.mPoint, index, this, entry.mType, nullptr);
    mSources.RemoveAt(index);
    if (before > index) --before;
    mSources.InsertAt(before, entry.mPoint, entry.mType);  // no growth: one entry just left
    PointNotify(eAfterMoveSrc, entry.mPoint, before, this, entry.mType, nullptr);
    return true;
}

// to is the final index, so a move forward adds one to make it an insertion point: from 1 to 3
// gives before 4, which MoveSrcAt lowers to 3. A view's indexes differ from its parent's, so a
// view hands the move to its parent by the points themselves.
bool FbxConnectionPoint::MoveSrc(int from, int to)
{
    int count = GetSrcCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return false;
    if (IsView() && mParent) return mParent->MoveSrcPoint(GetSrc(from), GetSrc(to));
    return MoveSrcAt(from, to > from ? to + 1 : to);
}

bool FbxConnectionPoint::MoveSrcPoint(FbxConnectionPoint* source, FbxConnectionPoint* before)
{
    return MoveSrc(FindSrc(source), FindSrc(before));
}

// Example: [p,q,r,s], a=1, b=3: MoveSrc(3,1) gives [p,s,q,r], then MoveSrc(2,3) moves q to the
// end, giving [p,s,r,q].
bool FbxConnectionPoint::SwapSrc(int a, int b)
{
    int count = GetSrcCount();
    if (a < 0 || a >= count || b < 0 || b >= count || a == b) return false;
    int low = a < b ? a : b, high = a < b ? b : a;
    bool first = MoveSrc(high, low);
    if (high == low + 1) return first;  // neighbours: one move swaps them
    return MoveSrc(low + 1, high) && first;
}

// A null filter names the point itself. The search runs newest view first and needs the same kind
// id before asking SameAs.
FbxConnectionPoint* FbxConnectionPoint::FindView(const FbxConnectionFilter* filter) const
{
    if (!filter) return const_cast<FbxConnectionPoint*>(this);
    for (int v = mViews.GetCount() - 1; v >= 0; --v) {
        FbxCountWork(FbxWork::eIndexedList, 1);
        FbxConnectionPoint* view = mViews.GetPoint(v);
        if (view->mFilter && view->mFilter->GetKindId() == filter->GetKindId() && view->mFilter->SameAs(filter))
            return view;
    }
    return nullptr;
}

FbxConnectionPoint* FbxConnectionPoint::GetView(FbxConnectionFilter* filter)
{
    if (!filter) return this;
    if (FbxConnectionPoint* found = FindView(filter)) return found;
    FbxConnectionPoint* view = Create(nullptr);
    if (!view) return nullptr;
    view->SetParent(this);
    // SetParent did not register the view, since the eIsView flag was not yet set; SetFilter sets
    // it and registers and fills the view through AddView, and this check catches any step that
    // failed.
    if (!view->SetFilter(filter, eIsView) || view->mParent != this || mViews.Find(view) == -1) {
        // The view could not be registered or filled: no view rather than a short one.
        view->mParent = nullptr;
        view->~FbxConnectionPoint();
        FbxMemFree(view);
        return nullptr;
    }
    // Owned views are freed by DestroyViews, and their notifications stop at them instead of going
    // to the parent.
    view->mFlags |= eOwnedByParent;
    return view;
}

bool FbxConnectionPoint::SetFilter(FbxConnectionFilter* filter, int flags)
{
    // The new filter is referenced before the old one is released, so passing the current filter
    // again keeps it alive.
    FbxConnectionFilter* kept = filter ? filter->AddRef() : nullptr;
    if (mFilter) mFilter->Release();
    mFilter = kept;
    // Only a change of the eIsView flag acts here; turning it on registers the view with its
    // parent.
    if ((flags & eIsView) != (mFlags & eIsView)) {
        mFlags = (mFlags & ~eIsView) | (flags & eIsView);
        if (IsView() && mParent) return mParent->AddView(this);
    }
    return true;
}

bool FbxConnectionPoint::AddView(FbxConnectionPoint* view)
{
    // Reserving first lets InsertAt add the view without growth; the view's lists are emptied so
    // FillView starts from nothing.
    if (!view || !mViews.Reserve(1)) return false;
    view->mSources.Free();
    view->mDestinations.Free();
    mViews.InsertAt(mViews.GetCount(), view, 0);
    // No view rather than a short one.
    if (!FillView(view)) {
        mViews.RemoveAt(mViews.GetCount() - 1);
        view->mSources.Free();
        view->mDestinations.Free();
        return false;
    }
    return true;
}

bool FbxConnectionPoint::RemoveView(FbxConnectionPoint* view)
{
    int at = mViews.Find(view);
    if (at == -1) return false;
    mViews.RemoveAt(at);
    return true;
}

// Entries are copied in parent order, so a view's lists stay an ordered subsequence of the
// parent's, which ViewPosition and MoveSrcInViews rely on. Only the typed filter test is used
// here, with no request notification.
bool FbxConnectionPoint::FillView(FbxConnectionPoint* view)
{
    // The view grows with what it takes: a view of a scene's member list
    // holds one class of members, not the whole list.
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(mSources.GetCount() + mDestinations.GetCount()));
    bool whole = true;
    if (view->mFlags & eAcceptsSources) {
        for (int i = 0; i < mSources.GetCount(); ++i) {
            FbxConnectionPoint* p = mSources.GetPoint(i);
            int t = mSources.GetType(i);
            if (!view->mFilter || view->mFilter->AcceptsConnection(p, t)) {
                if (view->mSources.Reserve(1))
                    view->mSources.InsertAt(view->mSources.GetCount(), p, t);
                else
                    whole = false;
            }
        }
    }
    if (view->mFlags & eAcceptsDestinations) {
        for (int i = 0; i < mDestinations.GetCount(); ++i) {
            FbxConnectionPoint* p = mDestinations.GetPoint(i);
            int t = mDestinations.GetType(i);
            if (!view->mFilter || view->mFilter->AcceptsConnection(p, t)) {
                if (view->mDestinations.Reserve(1))
                    view->mDestinations.InsertAt(view->mDestinations.GetCount(), p, t);
                else
                    whole = false;
            }
        }
    }
    return whole;
}

void FbxConnectionPoint::DestroyViews()
{
    // Back to front, so removals do not shift entries still to be visited. Every view leaves the
    // list, but only parent-owned ones are freed.
    for (int v = mViews.GetCount() - 1; v >= 0; --v) {
        FbxConnectionPoint* view = mViews.GetPoint(v);
        mViews.RemoveAt(v);
        if (view->mFlags & eOwnedByParent) {
            view->mFlags |= eBeingDestroyed;
            view->mParent = nullptr;
            view->~FbxConnectionPoint();
            FbxMemFree(view);
        }
    }
    if (mViews.GetCount() == 0) mViews.Free();
}

bool FbxConnectionPoint::AdoptChild(FbxConnectionPoint* point)
{
    // A point whose parent is its own parent has that parent's self-link cleared first, then it
    // moves under this point.
    if (!point || point->mParent == this) return false;
    if (point->mParent && point->mParent->mParent == point->mParent) DetachSelfParent(point->mParent);
    return point->SetParent(this);
}

bool FbxConnectionPoint::DetachSelfParent(FbxConnectionPoint* point)
{
    // Only a point that is its own parent is changed; any other gives false.
    if (!point || point->mParent != point) return false;
    point->mParent = nullptr;
    return true;
}
