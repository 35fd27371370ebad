// A shape that holds only the points where it differs from its base geometry,
// the frozen copy of the base's points it reads, and its expansion into a
// full copy when a caller needs the whole array.
#include <algorithm>
#include <numeric>
#include <vector>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxShape.h"

// Releases this shape's hold on the frozen copy it reads.
FbxShape::~FbxShape() { DropMovedPoints(); }

bool FbxShape::SetMovedPoints(const FbxGeometry* base, int count, const int* indices, const FbxVector4* points,
                              int listed)
{
    // All checks run before any state is touched, so a failed call leaves the shape as it was;
    // e.g. count 0 with one listed index fails, since no index is below 0.
    if (count < 0 || listed < 0 || (listed > 0 && (!indices || !points))) return false;
    for (int k = 0; k < listed; ++k)
        if (indices[k] < 0 || indices[k] >= count) return false;
    // Increasing index order, the last of equal indices kept.
    std::vector<int> order(static_cast<size_t>(listed));
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps equal indices in input order, so the last one given ends each run; e.g.
    // indices {5, 2, 5} with points {a, b, c} give order {1, 0, 2} and keep 2:b and 5:c.
    std::stable_sort(order.begin(), order.end(), [indices](int a, int b) { return indices[a] < indices[b]; });
    FbxArray<int> keptIndices;
    FbxArray<FbxVector4> keptPoints;
    for (size_t k = 0; k < order.size(); ++k) {
        // Skips every entry whose next entry has the same index, keeping only the last.
        if (k + 1 < order.size() && indices[order[k + 1]] == indices[order[k]]) continue;
        if (keptIndices.Add(indices[order[k]]) < 0 || keptPoints.Add(points[order[k]]) < 0) return false;
    }
    FrozenPoints* unmoved = nullptr;
    // Joined before the old state is dropped, so a failure here changes nothing; with no base,
    // mUnmoved stays null and unlisted points read as the zero vector.
    if (base && !(unmoved = FrozenPoints::Join(base->FreezePoints()))) return false;
    DropMovedPoints();
    // The full array is emptied because readers now go through the moved lists.
    EditControlPoints().Clear();
    mUnmoved = unmoved;
    mMovedIndices = std::move(keptIndices);
    mMovedPoints = std::move(keptPoints);
    mMovedCount = count;
    mMovedOnly = true;
    return true;
}

bool FbxShape::SetMovedPoints(int count, const int* indices, const FbxVector4* points, int listed)
{
    return SetMovedPoints(GetBaseGeometry(), count, indices, points, listed);
}

void FbxShape::DropMovedPoints()
{
    FrozenPoints::Leave(mUnmoved);
    mMovedOnly = false;
    mMovedCount = 0;
    mMovedIndices.Clear();
    mMovedPoints.Clear();
}

void FbxShape::CopyMovedPoints(const FbxShape& source)
{
    DropMovedPoints();
    if (!source.mMovedOnly) return;
    // Joins the source's frozen copy rather than copying points, so both shapes read the same
    // unmoved points.
    mUnmoved = FrozenPoints::Join(source.mUnmoved);
    mMovedOnly = true;
    mMovedCount = source.mMovedCount;
    mMovedIndices = source.mMovedIndices;
    mMovedPoints = source.mMovedPoints;
}

bool FbxShape::ExpandMovedPoints() const
{
    if (!mMovedOnly) return true;
    auto* self = const_cast<FbxShape*>(this);
    FbxArray<FbxVector4> full;
    // Failing here returns before anything is dropped, leaving the moved-only form intact.
    if (mMovedCount > 0 && !full.Resize(mMovedCount)) return false;
    if (mUnmoved) {
        // Copies only the points both hold; e.g. count 10 with 8 frozen points copies 8.
        const int shared = std::min(mMovedCount, mUnmoved->mPoints.GetCount());
        std::copy(mUnmoved->mPoints.GetArray(), mUnmoved->mPoints.GetArray() + shared, full.GetArray());
    }
    // Every listed index is below mMovedCount, as SetMovedPoints checked.
    for (int k = 0; k < mMovedIndices.GetCount(); ++k) full[mMovedIndices[k]] = mMovedPoints[k];
    // The moved state is dropped only after the full array is built.
    self->DropMovedPoints();
    self->EditControlPoints() = std::move(full);
    return true;
}

void FbxShape::TransformPoints(const FbxAffineMatrix& matrix, const FbxGeometryBase* movedBase)
{
    // Only when the base has moved its own points by the same matrix: the shape then reads the
    // base's new frozen copy and moves its listed points alone.
    if (FrozenPoints* moved = movedBase && mMovedOnly ? FrozenPoints::Join(movedBase->FreezePoints()) : nullptr) {
        FrozenPoints::Leave(mUnmoved);
        mUnmoved = moved;
        for (FbxVector4& point : mMovedPoints) point = matrix.TransformPoint(point);
        return;
    }
    // Without the memory for that, the old points in full, moved.
    if (!ExpandMovedPoints()) return;
    for (FbxVector4& point : EditControlPoints()) point = matrix.TransformPoint(point);
}

void FbxShape::InitControlPoints(int count)
{
    // The points are being reinitialised, so the moved state is discarded without expanding.
    DropMovedPoints();
    FbxGeometryBase::InitControlPoints(count);
}

void FbxShape::SetControlPointAt(const FbxVector4& point, int index)
{
    // A write needs the full array; if expansion fails the write is dropped.
    if (ExpandMovedPoints()) FbxGeometryBase::SetControlPointAt(point, index);
}

FbxVector4 FbxShape::GetControlPointAt(int index) const
{
    if (!mMovedOnly) return FbxGeometryBase::GetControlPointAt(index);
    if (index < 0 || index >= mMovedCount) return FbxVector4();
    const int* first = mMovedIndices.GetArray();
    const int* last = first + mMovedIndices.GetCount();
    // Binary search works because mMovedIndices is sorted increasing with no duplicates.
    const int* found = std::lower_bound(first, last, index);
    if (found != last && *found == index) return mMovedPoints[static_cast<int>(found - first)];
    return mUnmoved && index < mUnmoved->mPoints.GetCount() ? mUnmoved->mPoints[index] : FbxVector4();
}

int FbxShape::GetControlPointsCount() const
{
    // The count is answered without expanding.
    return mMovedOnly ? mMovedCount : FbxGeometryBase::GetControlPointsCount();
}

FbxVector4* FbxShape::GetControlPoints() const
{
    // Expanded first so the returned array holds every point.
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

bool FbxShape::WriteContent(FbxStream& stream) const
{
    return ExpandMovedPoints() && FbxGeometryBase::WriteContent(stream);
}

bool FbxShape::ReadContent(FbxStream& stream)
{
    // Reading replaces the content, so the moved state is dropped rather than expanded.
    DropMovedPoints();
    return FbxGeometryBase::ReadContent(stream);
}

void FbxShape::Compact()
{
    if (mMovedOnly) {
        // Resizing each list to its own count keeps the moved-only form instead of compacting a
        // full array.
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
