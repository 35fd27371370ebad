// A shape that holds only the points where it differs from its base geometry,
// and its expansion into a full copy when a caller needs the whole array.
#include <algorithm>
#include <numeric>
#include <vector>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxShape.h"

bool FbxShape::SetMovedPoints(int count, const int* indices, const FbxVector4* points, int listed)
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
    mControlPoints.Clear();
    mMovedIndices = std::move(keptIndices);
    mMovedPoints = std::move(keptPoints);
    mMovedCount = count;
    mMovedOnly = true;
    return true;
}

void FbxShape::DropMovedPoints()
{
    mMovedOnly = false;
    mMovedCount = 0;
    mMovedIndices.Clear();
    mMovedPoints.Clear();
}

bool FbxShape::ExpandMovedPoints() const
{
    if (!mMovedOnly) return true;
    auto* self = const_cast<FbxShape*>(this);
    FbxArray<FbxVector4> full;
    if (mMovedCount > 0 && !full.Resize(mMovedCount)) return false;
    if (const FbxGeometry* base = GetBaseGeometry()) {
        const int shared = std::min(mMovedCount, base->GetControlPointsCount());
        if (const FbxVector4* from = shared > 0 ? base->GetControlPoints() : nullptr)
            std::copy(from, from + shared, full.GetArray());
    }
    for (int k = 0; k < mMovedIndices.GetCount(); ++k) full[mMovedIndices[k]] = mMovedPoints[k];
    self->mControlPoints = std::move(full);
    self->DropMovedPoints();
    return true;
}

void FbxShape::TransformPoints(const FbxAffineMatrix& matrix)
{
    if (mMovedOnly) {
        for (FbxVector4& point : mMovedPoints) point = matrix.TransformPoint(point);
        return;
    }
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
    const FbxGeometry* base = GetBaseGeometry();
    return base ? base->GetControlPointAt(index) : FbxVector4();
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
