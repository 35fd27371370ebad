// A shape that holds only the points where it differs from its base geometry,
// the base's points it reads (live, or frozen before they change), and its
// expansion into a full copy when a caller needs the whole array.
#include <algorithm>
#include <new>
#include <numeric>
#include <vector>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxShape.h"

// The base's points as they were before it changed them, shared by every
// shape that read them.
struct FbxShape::FrozenPoints
{
    int mUsers = 0;
    FbxArray<FbxVector4> mPoints;

    // Null when the memory is not there.
    static FrozenPoints* Make(const FbxArray<FbxVector4>& points)
    {
        void* memory = FbxMemAlloc(sizeof(FrozenPoints));
        if (!memory) return nullptr;
        auto* frozen = new (memory) FrozenPoints();
        if (points.GetCount() > 0 && !frozen->mPoints.Resize(points.GetCount())) {
            frozen->~FrozenPoints();
            FbxMemFree(memory);
            return nullptr;
        }
        std::copy(points.begin(), points.end(), frozen->mPoints.begin());
        return frozen;
    }

    // The last user frees it.
    static void Leave(FrozenPoints*& frozen)
    {
        if (frozen && --frozen->mUsers == 0) {
            frozen->~FrozenPoints();
            FbxMemFree(frozen);
        }
        frozen = nullptr;
    }
};

void FbxGeometryBase::ReleaseSharedPoints(const FbxArray<FbxShape*>* keep) const
{
    if (mPointSharers.GetCount() == 0) return;
    FbxArray<FbxShape*> leaving;
    for (FbxShape* shape : mPointSharers)
        if (!keep || keep->Find(shape) < 0) leaving.Add(shape);
    if (leaving.GetCount() == 0) return;
    // One copy for all of them; without the memory for it each expands.
    FbxShape::FrozenPoints* frozen = FbxShape::FrozenPoints::Make(mControlPoints);
    for (FbxShape* shape : leaving) shape->FreezeBase(frozen);
}

FbxShape::~FbxShape() { DropMovedPoints(); }

bool FbxShape::SetMovedPoints(const FbxGeometry* base, int count, const int* indices, const FbxVector4* points,
                              int listed)
{
    if (count < 0 || listed < 0 || (listed > 0 && (!indices || !points))) return false;
    for (int k = 0; k < listed; ++k)
        if (indices[k] < 0 || indices[k] >= count) return false;
    // Increasing index order, the last of equal indices kept.
    std::vector<int> order(static_cast<size_t>(listed));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [indices](int a, int b) { return indices[a] < indices[b]; });
    FbxArray<int> keptIndices;
    FbxArray<FbxVector4> keptPoints;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + 1 < order.size() && indices[order[k + 1]] == indices[order[k]]) continue;
        if (keptIndices.Add(indices[order[k]]) < 0 || keptPoints.Add(points[order[k]]) < 0) return false;
    }
    if (base && base->mPointSharers.Find(this) < 0 && base->mPointSharers.Add(this) < 0) return false;
    if (mPointBase != base) DropMovedPoints();
    FrozenPoints::Leave(mFrozen);
    mControlPoints.Clear();
    mMovedIndices = std::move(keptIndices);
    mMovedPoints = std::move(keptPoints);
    mMovedCount = count;
    mMovedOnly = true;
    mPointBase = base;
    return true;
}

bool FbxShape::SetMovedPoints(int count, const int* indices, const FbxVector4* points, int listed)
{
    return SetMovedPoints(GetBaseGeometry(), count, indices, points, listed);
}

void FbxShape::DropMovedPoints()
{
    if (mPointBase) mPointBase->mPointSharers.RemoveValue(this);
    mPointBase = nullptr;
    FrozenPoints::Leave(mFrozen);
    mMovedOnly = false;
    mMovedCount = 0;
    mMovedIndices.Clear();
    mMovedPoints.Clear();
}

void FbxShape::CopyMovedPoints(const FbxShape& source)
{
    DropMovedPoints();
    if (!source.mMovedOnly) return;
    if (source.mPointBase && source.mPointBase->mPointSharers.Add(this) < 0) {
        // No room to be listed there: the source's points in full instead.
        if (source.ExpandMovedPoints()) mControlPoints = source.mControlPoints;
        return;
    }
    mPointBase = source.mPointBase;
    mFrozen = source.mFrozen;
    if (mFrozen) ++mFrozen->mUsers;
    mMovedOnly = true;
    mMovedCount = source.mMovedCount;
    mMovedIndices = source.mMovedIndices;
    mMovedPoints = source.mMovedPoints;
}

const FbxVector4* FbxShape::UnmovedPoints(int& count) const
{
    const FbxArray<FbxVector4>* points = mPointBase ? &mPointBase->mControlPoints : mFrozen ? &mFrozen->mPoints : nullptr;
    count = points ? points->GetCount() : 0;
    return points ? points->GetArray() : nullptr;
}

void FbxShape::FreezeBase(FrozenPoints* frozen)
{
    if (!frozen) {
        // Reads the base while still listed there, then leaves it.
        ExpandMovedPoints();
        return;
    }
    mPointBase->mPointSharers.RemoveValue(this);
    mPointBase = nullptr;
    FrozenPoints::Leave(mFrozen);
    mFrozen = frozen;
    ++frozen->mUsers;
}

bool FbxShape::ExpandMovedPoints() const
{
    if (!mMovedOnly) return true;
    auto* self = const_cast<FbxShape*>(this);
    FbxArray<FbxVector4> full;
    if (mMovedCount > 0 && !full.Resize(mMovedCount)) return false;
    int available = 0;
    if (const FbxVector4* from = UnmovedPoints(available)) {
        const int shared = std::min(mMovedCount, available);
        std::copy(from, from + shared, full.GetArray());
    }
    for (int k = 0; k < mMovedIndices.GetCount(); ++k) full[mMovedIndices[k]] = mMovedPoints[k];
    self->DropMovedPoints();
    self->mControlPoints = std::move(full);
    return true;
}

void FbxShape::TransformPoints(const FbxAffineMatrix& matrix, const FbxGeometryBase& movingBase)
{
    if (SharesPointsWith(movingBase)) {
        for (FbxVector4& point : mMovedPoints) point = matrix.TransformPoint(point);
        return;
    }
    if (!ExpandMovedPoints()) return;
    for (FbxVector4& point : mControlPoints) point = matrix.TransformPoint(point);
}

void FbxShape::InitControlPoints(int count)
{
    DropMovedPoints();
    FbxGeometryBase::InitControlPoints(count);
}

void FbxShape::SetControlPointAt(const FbxVector4& point, int index)
{
    if (ExpandMovedPoints()) FbxGeometryBase::SetControlPointAt(point, index);
}

FbxVector4 FbxShape::GetControlPointAt(int index) const
{
    if (!mMovedOnly) return FbxGeometryBase::GetControlPointAt(index);
    if (index < 0 || index >= mMovedCount) return FbxVector4();
    const int* first = mMovedIndices.GetArray();
    const int* last = first + mMovedIndices.GetCount();
    const int* found = std::lower_bound(first, last, index);
    if (found != last && *found == index) return mMovedPoints[static_cast<int>(found - first)];
    int available = 0;
    const FbxVector4* unmoved = UnmovedPoints(available);
    return index < available ? unmoved[index] : FbxVector4();
}

int FbxShape::GetControlPointsCount() const
{
    return mMovedOnly ? mMovedCount : FbxGeometryBase::GetControlPointsCount();
}

FbxVector4* FbxShape::GetControlPoints() const
{
    ExpandMovedPoints();
    return FbxGeometryBase::GetControlPoints();
}

const FbxVector4* FbxShape::ReadControlPoints() const
{
    ExpandMovedPoints();
    return FbxGeometryBase::ReadControlPoints();
}

void FbxShape::SetControlPointCount(int count)
{
    if (ExpandMovedPoints()) FbxGeometryBase::SetControlPointCount(count);
}

int FbxShape::GetMemoryUsage() const
{
    const int usage = FbxGeometryBase::GetMemoryUsage();
    return usage + mMovedIndices.GetCount() * static_cast<int>(sizeof(int) + sizeof(FbxVector4));
}

bool FbxShape::WriteContent(FbxStream& stream) const
{
    return ExpandMovedPoints() && FbxGeometryBase::WriteContent(stream);
}

bool FbxShape::ReadContent(FbxStream& stream)
{
    DropMovedPoints();
    return FbxGeometryBase::ReadContent(stream);
}

void FbxShape::Compact()
{
    if (mMovedOnly) {
        mMovedIndices.Resize(mMovedIndices.GetCount());
        mMovedPoints.Resize(mMovedPoints.GetCount());
        return;
    }
    FbxGeometryBase::Compact();
}

void FbxShape::ClearContent()
{
    DropMovedPoints();
    FbxGeometryBase::ClearContent();
}
