// The bounding box of a geometry after its skins and blend shapes.
#include "fbx/scene/FbxNode.h"

#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkin.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace {

// Calls visit once for each non-null channel of each blend-shape deformer, in deformer then
// channel order; a deformer that does not cast to FbxBlendShape adds no channels.
template <class Visit>
void ForEachChannel(const FbxGeometry& geometry, Visit visit)
{
    const int blendShapes = geometry.GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        const FbxBlendShape* blendShape = FbxCast<FbxBlendShape>(geometry.GetDeformer(b, FbxDeformer::eBlendShape));
        const int channels = blendShape ? blendShape->GetBlendShapeChannelCount() : 0;
        for (int c = 0; c < channels; ++c)
            if (const FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c)) visit(*channel);
    }
}

// Totals target shapes over all channels whatever their deform percent, so a channel at zero
// percent still makes the bounding box report blend shapes.
int CountTargetShapes(const FbxGeometry& geometry)
{
    int shapes = 0;
    ForEachChannel(geometry, [&](const FbxBlendShapeChannel& channel) { shapes += channel.GetTargetShapeCount(); });
    return shapes;
}

// The offset of one target shape's point from the base, zero past its points.
FbxVector4 ShapeOffset(const FbxShape* shape, const FbxGeometry& base, int index)
{
    // Past the shape's last point the base point stays where it is, so a shape with fewer points
    // than the base moves only its own points. The w component is zeroed so that adding the offset
    // leaves a point's w alone.
    if (!shape || index >= shape->GetControlPointsCount()) return FbxVector4(0.0, 0.0, 0.0, 0.0);
    FbxVector4 offset = shape->GetControlPointAt(index) - base.GetControlPointAt(index);
    offset[3] = 0.0;
    return offset;
}

// Each channel adds its targets' offsets by its deform percent: a percent
// below the first full weight scales the first target, one between two full
// weights blends those two targets (past the last, the last pair goes on).
void ApplyBlendShapes(const FbxGeometry& geometry, std::vector<FbxVector4>& points)
{
    ForEachChannel(geometry, [&](const FbxBlendShapeChannel& channel) {
        const int shapes = channel.GetTargetShapeCount();
        const double* fullWeights = channel.GetTargetShapeFullWeights();
        const double percent = channel.DeformPercent.Get();
        if (shapes <= 0 || !fullWeights || percent == 0.0) return;
        // Finds the first full weight not below percent, stopping at the last target. Example:
        // full weights {50, 100} and percent 75 give upper 1, low 50, span 50, blend 0.5, half way
        // from target 0 to target 1; percent 30 gives upper 0, no from, blend 0.6 of target 0;
        // percent 150 gives blend 2, carrying on past target 1.
        int upper = 0;
        while (upper < shapes - 1 && percent > fullWeights[upper]) ++upper;
        const FbxShape* from = upper > 0 ? channel.GetTargetShape(upper - 1) : nullptr;
        const FbxShape* to = channel.GetTargetShape(upper);
        const double low = upper > 0 ? fullWeights[upper - 1] : 0.0;
        const double span = fullWeights[upper] - low;
        // A target at the weight of the one before it replaces it.
        const double blend = span != 0.0 ? (percent - low) / span : 1.0;
        const int count = static_cast<int>(points.size());
        for (int i = 0; i < count; ++i) {
            const FbxVector4 start = ShapeOffset(from, geometry, i);
            points[i] += start + (ShapeOffset(to, geometry, i) - start) * blend;
        }
    });
}

// Linear skinning: each cluster moves its points from the bind pose to the
// link's place at the time, weights summing to one keep the rest in place.
void ApplySkins(FbxNode& node, const FbxGeometry& geometry, const FbxTime& time, std::vector<FbxVector4>& points)
{
    const int count = static_cast<int>(points.size());
    // moved sums each cluster's deformed point times its weight, and weights sums the weights per
    // point; both start at zero so that untouched points can be told apart.
    std::vector<FbxVector4> moved(count, FbxVector4(0.0, 0.0, 0.0, 0.0));
    std::vector<double> weights(count, 0.0);
    const FbxAffineMatrix nodeInverse = FbxAffineMatrix(node.EvaluateGlobalTransform(time)).Inverse();
    const int skins = geometry.GetDeformerCount(FbxDeformer::eSkin);
    for (int s = 0; s < skins; ++s) {
        const auto* skin = static_cast<const FbxSkin*>(geometry.GetDeformer(s, FbxDeformer::eSkin));
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
            const FbxCluster* cluster = skin->GetCluster(c);
            FbxNode* link = cluster ? const_cast<FbxNode*>(cluster->GetLink()) : nullptr;
            if (!link) continue;
            FbxAffineMatrix bind, linkBind;
            cluster->GetTransformMatrix(bind);
            cluster->GetTransformLinkMatrix(linkBind);
            const FbxAffineMatrix linkNow = link->EvaluateGlobalTransform(time);
            // Combines the cluster's bind matrix, the inverse of its link bind matrix, the link's
            // global transform at time and the inverse of the node's, so the skinned point ends up
            // relative to the node rather than the world.
            const FbxAffineMatrix deform = nodeInverse * linkNow * linkBind.Inverse() * bind;
            const int* indices = cluster->GetControlPointIndices();
            const double* clusterWeights = cluster->GetControlPointWeights();
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k) {
                const int index = indices[k];
                // Out-of-range indices and zero weights are skipped, so bad cluster data never
                // writes outside the arrays.
                if (index < 0 || index >= count || clusterWeights[k] == 0.0) continue;
                moved[index] += deform.TransformPoint(points[index]) * clusterWeights[k];
                weights[index] += clusterWeights[k];
            }
        }
    }
    // Points that no cluster touches keep their place. A total below one fills the rest with the
    // unskinned point, and a total above one is divided out: weight 0.6 gives moved + 0.4 p,
    // weight 1.5 gives moved / 1.5. The original w is kept.
    for (int i = 0; i < count; ++i) {
        if (weights[i] <= 0.0) continue;
        const double rest = std::max(0.0, 1.0 - weights[i]);
        const FbxVector4 blended = (moved[i] + points[i] * rest) / std::max(weights[i], 1.0);
        points[i] = FbxVector4(blended[0], blended[1], blended[2], points[i][3]);
    }
}

}  // namespace

// Returns 1 for skins, 2 for blend shapes, 3 for both and 0 for neither. With no geometry or no
// points, min and max are left untouched; with neither deformer they are left at the inverted
// DBL_MAX extremes.
int FbxNode::GetDeformedBoundingBox(FbxVector4& min, FbxVector4& max, const FbxTime& time, FbxNode* node,
                                    FbxGeometry* geometry)
{
    // Without a geometry there is nothing to measure.
    if (!geometry) return 0;
    const int skins = geometry->GetDeformerCount(FbxDeformer::eSkin);
    const int shapes = CountTargetShapes(*geometry);
    const int count = geometry->GetControlPointsCount();
    if (count <= 0) return 0;
    const int answer = (skins > 0 ? 1 : 0) + (shapes > 0 ? 2 : 0);
    min = FbxVector4(DBL_MAX, DBL_MAX, DBL_MAX, 0.0);
    max = FbxVector4(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0);
    if (answer == 0) return 0;

    std::vector<FbxVector4> points(count);
    for (int i = 0; i < count; ++i) points[i] = geometry->GetControlPointAt(i);
    // Without a node the points stay undeformed, yet the result still reports the deformers. Blend
    // shapes go first so that skinning moves the shaped points.
    if (node) {
        if (shapes > 0) ApplyBlendShapes(*geometry, points);
        if (skins > 0) ApplySkins(*node, *geometry, time, points);
    }
    for (const FbxVector4& point : points) {
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = std::min(min[axis], point[axis]);
            max[axis] = std::max(max[axis], point[axis]);
        }
    }
    // An axis keeps its extreme only if std::min and std::max never took a coordinate there, as
    // happens when every coordinate is NaN; it then reads as zero.
    for (int axis = 0; axis < 3; ++axis) {
        if (max[axis] == -DBL_MAX) max[axis] = 0.0;
        if (min[axis] == DBL_MAX) min[axis] = 0.0;
    }
    return answer;
}
