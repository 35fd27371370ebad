// View geometry of a camera: evaluated position, look-at point and up
// direction, projection matrices and frustum tests.
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxNode.h"

#include <cmath>

namespace {

// Per-component tolerance, used both to treat a vector as zero and to decide whether the node's
// facing matches the viewing direction.
constexpr double kDirectionTolerance = 1e-6;
// Multiplier applied to the film width, height and offsets before they enter the projection.
constexpr double kFilmInchToScene = 2.54;

// Only X, Y and Z are checked, so callers clear W first, or a point-like W of 1 would still count
// as zero.
bool IsZeroDirection(const FbxVector4& v)
{
    return std::fabs(v[0]) <= kDirectionTolerance && std::fabs(v[1]) <= kDirectionTolerance &&
           std::fabs(v[2]) <= kDirectionTolerance;
}

// A rotation with only an X component; TurnedUp applies it in the viewing frame, where X is the
// viewing direction.
FbxAffineMatrix RotationAboutX(double degrees)
{
    FbxAffineMatrix rotation;
    rotation.SetRotationPart(FbxVector4(degrees, 0.0, 0.0, 0.0));
    return rotation;
}

// The up row of the frame {direction, up, side} turned by a rotation given
// in that frame, so a rotation about X turns about the viewing direction
// (the product applies the rotation before the frame).
FbxVector4 TurnedUp(const FbxVector4& direction, const FbxVector4& up, const FbxAffineMatrix& rotation)
{
    FbxVector4 side = direction.CrossProduct(up);
    side.Normalize();
    FbxAffineMatrix frame;
    frame.SetRow(0, FbxVector4(direction[0], direction[1], direction[2], 0.0));
    frame.SetRow(1, FbxVector4(up[0], up[1], up[2], 0.0));
    frame.SetRow(2, FbxVector4(side[0], side[1], side[2], 0.0));
    return (frame * rotation).GetRow(1);
}

// A default-constructed matrix is the value ComputeProjectionMatrix returns untouched on unusable
// input, so equality with this value means no projection was built.
const FbxMatrix& IdentityProjection()
{
    static const FbxMatrix identity;
    return identity;
}

}  // namespace

FbxVector4 FbxCamera::EvaluatePosition(const FbxTime& time)
{
    // Node 0 is the only node consulted; its global translation at the given time wins over the
    // Position property.
    if (FbxNode* node = GetNode(0)) return node->EvaluateGlobalTransform(time).GetTranslation();
    return FbxVector4(Position.Get());
}

FbxVector4 FbxCamera::EvaluateLookAt(const FbxTime& time)
{
    FbxNode* node = GetNode(0);
    if (node) {
        if (FbxNode* target = node->GetTarget()) return target->EvaluateGlobalTransform(time).GetTranslation();
        if (node->LclRotation.GetCurveNodeOfCurrentStack(false))
            return node->EvaluateGlobalTransform(time).TransformPoint(FbxVector4(1.0, 0.0, 0.0, 1.0));
    }
    return FbxVector4(InterestPosition.Get());
}

FbxVector4 FbxCamera::EvaluateUpDirection(const FbxVector4& position, const FbxVector4& lookAt, const FbxTime& time)
{
    const double roll = EvaluateNumber(Roll, time);
    const bool rolled = std::fabs(roll) > 1e-6;
    const FbxAffineMatrix rollRotation = rolled ? RotationAboutX(roll) : FbxAffineMatrix();

    // Points from the look-at point back toward the camera, e.g. position (0,0,10) and look-at
    // (0,0,0) give (0,0,10), normalized to (0,0,1); coincident points fall back to (1,0,0).
    FbxVector4 direction = position - lookAt;
    direction[3] = 0.0;
    if (IsZeroDirection(direction)) direction = FbxVector4(1.0, 0.0, 0.0, 0.0);
    direction.Normalize();

    FbxNode* node = GetNode(0);
    FbxVector4 up;
    FbxNode* upNode = node ? node->GetTargetUp() : nullptr;
    if (upNode) {
        // Keeps only the part of the camera-to-up-target offset that is perpendicular to the
        // viewing direction; a target on the viewing line leaves nothing, so (0,1,0) is used.
        up = RejectVector(upNode->EvaluateGlobalTransform(time).GetTranslation() - position, direction);
        up[3] = 0.0;
        if (IsZeroDirection(up)) up = FbxVector4(0.0, 1.0, 0.0, 0.0);
        up.Normalize();
        if (rolled) up = TurnedUp(direction, up, rollRotation);
    } else {
        FbxAffineMatrix nodeRotation;
        bool nodeFaces = false;
        if (node) {
            FbxAffineMatrix post;
            // Local rotation combined with post rotation; row 0 of the product is the direction
            // the node faces and row 1 is its up.
            nodeRotation.SetRotationPart(FbxVector4(node->LclRotation.Get()));
            post.SetRotationPart(FbxVector4(node->PostRotation.Get()));
            nodeRotation = nodeRotation * post;
            const FbxVector4 facing = nodeRotation.GetRow(0);
            // The node counts as facing only if row 0 matches the viewing direction in X, Y and Z
            // within tolerance and its W is near zero.
            nodeFaces = std::fabs(facing[0] - direction[0]) <= kDirectionTolerance &&
                        std::fabs(facing[1] - direction[1]) <= kDirectionTolerance &&
                        std::fabs(facing[2] - direction[2]) <= kDirectionTolerance &&
                        std::fabs(facing[3]) <= kDirectionTolerance;
        }
        if (nodeFaces) {
            up = nodeRotation.GetRow(1);
            if (rolled) up = TurnedUp(direction, up, rollRotation);
        } else {
            // Two cross products make UpVector perpendicular to the direction: with direction
            // (0,0,1) and UpVector (0,1,0), side is (-1,0,0) and up comes back as (0,1,0).
            FbxVector4 side = direction.CrossProduct(FbxVector4(UpVector.Get()));
            side.Normalize();
            up = side.CrossProduct(direction);
            up.Normalize();
            // A result pointing against the previous up is turned half a revolution; in that
            // branch roll is not applied during this call.
            if (up.DotProduct(mLastUpVector) < 0.0)
                up = TurnedUp(direction, up, RotationAboutX(180.0));
            else if (rolled)
                up = TurnedUp(direction, up, rollRotation);
        }
    }
    // Remembered so the next call can detect a flip.
    mLastUpVector = up;
    return up;
}

FbxMatrix FbxCamera::ComputeProjectionMatrix(int width, int height, bool useHeight) const
{
    FbxMatrix projection;
    double filmWidth = FilmWidth.Get();
    double filmHeight = FilmHeight.Get();
    const double nearPlane = NearPlane.Get();
    const double farPlane = FarPlane.Get();
    // Equal planes would divide by zero: a frustum without depth has no projection.
    if (width <= 0 || height <= 0 || !(filmWidth > 0.0) || !(filmHeight > 0.0) || !(nearPlane > 0.0) ||
        !(nearPlane < farPlane))
        return projection;
    // Aspect of the pixel view, used only to scale the perspective X term.
    const double aspect = static_cast<double>(width) / height;
    filmWidth *= kFilmInchToScene;
    filmHeight *= kFilmInchToScene;
    const int type = ProjectionType.Get();
    const double zoom = OrthoZoom.Get();
    if (type == eOrthogonal) {
        if (zoom == 0.0) return projection;
        // Maps the visible extent, zoom times pixels, onto -1..1 on each axis.
        projection.Set(0, 0, 2.0 / (zoom * width));
        projection.Set(1, 1, 2.0 / (zoom * height));
        // Depth terms for the orthographic mapping between NearPlane and FarPlane; the guard above
        // keeps the divisor non-zero.
        projection.Set(2, 2, 1.0 / (nearPlane - farPlane));
        projection.Set(3, 2, nearPlane / (nearPlane - farPlane));
    } else if (type == ePerspective) {
        const double focal = FocalLength.Get();
        if (!(focal > 0.0)) return projection;
        // Pixels per film unit times focal length: width 1920, film width 1 (2.54 after scaling)
        // and focal length 35 give m ≈ 2645.7; t then equals length / (2m) ≈ 0.363.
        const double m = width / filmWidth * focal * 0.1;
        const double length = useHeight ? height : width;
        const double t = std::tan(std::atan(length / (2.0 * m)));
        projection.Set(0, 0, 1.0 / t / aspect);
        projection.Set(1, 1, 1.0 / t);
        // Perspective depth terms for NearPlane..FarPlane; the -1 entry brings depth into the
        // homogeneous divide.
        projection.Set(2, 2, (farPlane + nearPlane) / (nearPlane - farPlane));
        projection.Set(2, 3, -1.0);
        projection.Set(3, 2, 2.0 * farPlane * nearPlane / (nearPlane - farPlane));
    }
    double offsetX = FilmOffsetX.Get();
    double offsetY = FilmOffsetY.Get();
    // Both offsets must be non-zero; an offset on only one axis is not applied.
    if (offsetX != 0.0 && offsetY != 0.0) {
        offsetX *= kFilmInchToScene;
        offsetY *= kFilmInchToScene;
        if (type == eOrthogonal) {
            offsetX *= zoom;
            offsetY *= zoom;
        }
        FbxMatrix shift;
        // Offset as a share of the film, doubled for the -1..1 range: an offset of 0.1 on film
        // width 1 gives -2 * 0.254 / 2.54 = -0.2.
        shift.Set(3, 0, -2.0 * offsetX / filmWidth);
        shift.Set(3, 1, -2.0 * offsetY / filmHeight);
        projection = shift * projection;
    }
    return projection;
}

FbxMatrix FbxCamera::ComputeWorldToScreen(int width, int height, const FbxMatrix& worldToCamera) const
{
    const FbxMatrix projection = ComputeProjectionMatrix(width, height, true);
    // Passes the default matrix through, so callers can detect that no projection was built.
    if (projection == IdentityProjection()) return IdentityProjection();
    FbxAffineMatrix turn;
    // A fixed rotation of (0, 90, 0) applied between the camera matrix and the projection.
    turn.SetRotationPart(FbxVector4(0.0, 90.0, 0.0, 0.0));
    return projection * FbxMatrix(turn) * worldToCamera;
}

bool FbxCamera::IsBoundingBoxInView(const FbxMatrix& worldToScreen, const FbxMatrix& worldToCamera,
                                    const FbxVector4 corners[8]) const
{
    const double nearPlane = NearPlane.Get();
    const double farPlane = FarPlane.Get();
    bool beyondNear = false, beforeFar = false, right = false, left = false, below = false, above = false;
    for (int i = 0; i < 8; ++i) {
        const FbxVector4 camera = worldToCamera.TransformPointProjective(corners[i]);
        const FbxVector4 screen = worldToScreen.TransformPointProjective(corners[i]);
        // Each flag becomes true once any corner meets it: in front of NearPlane, behind FarPlane,
        // or on the inner side of one screen edge.
        beyondNear = beyondNear || camera[0] >= nearPlane;
        beforeFar = beforeFar || camera[0] <= farPlane;
        right = right || screen[0] > -1.0;
        left = left || screen[0] < 1.0;
        below = below || screen[1] < 1.0;
        above = above || screen[1] > -1.0;
    }
    return beyondNear && beforeFar && right && left && below && above;
}

bool FbxCamera::IsPointInView(const FbxMatrix& worldToScreen, const FbxMatrix& worldToCamera,
                              const FbxVector4& point) const
{
    const FbxVector4 camera = worldToCamera.TransformPointProjective(point);
    // Depth is checked first, in camera space along X, before the screen position is computed.
    if (camera[0] < NearPlane.Get() || camera[0] > FarPlane.Get()) return false;
    const FbxVector4 screen = worldToScreen.TransformPointProjective(point);
    return screen[0] >= -1.0 && screen[0] <= 1.0 && screen[1] >= -1.0 && screen[1] <= 1.0;
}

FbxVector4 FbxCamera::ComputeScreenToWorld(float x, float y, float width, float height, const FbxTime& time)
{
    // Pixels to -1..1 with Y flipped: x = 0 gives -1 and x = width gives 1, while y = 0 gives 1.
    const float screenX = static_cast<float>(2.0 * x / width - 1.0);
    const float screenY = static_cast<float>(1.0 - 2.0 * y / height);
    const FbxMatrix projection =
        ComputeProjectionMatrix(static_cast<int>(width), static_cast<int>(height), width > height);
    const FbxVector4 position = EvaluatePosition(time);
    const FbxVector4 lookAt = EvaluateLookAt(time);
    const FbxVector4 up = EvaluateUpDirection(position, lookAt, time);
    FbxMatrix view;
    view.SetLookAtReversed(position, lookAt, up);
    const FbxMatrix inverse = (projection * view).Inverse();
    const FbxVector4 nearPoint = inverse.TransformPointProjective(FbxVector4(screenX, screenY, NearPlane.Get()));
    const FbxVector4 farPoint = inverse.TransformPointProjective(FbxVector4(screenX, screenY, FarPlane.Get()));
    // Runs from the far point toward the near one, normalized to unit length.
    FbxVector4 direction = nearPoint - farPoint;
    direction.Normalize();
    return direction;
}

FbxVector4 FbxCamera::RejectVector(const FbxVector4& a, const FbxVector4& b)
{
    // Example: a = (1,1,0) and b = (2,0,0) give length 4 and dot product 2, so the result is a - b
    // * 0.5 = (0,1,0).
    const double length = b.DotProduct(b);
    // Nothing of a lies along a zero vector.
    if (length == 0.0) return a;
    return a - b * (a.DotProduct(b) / length);
}
