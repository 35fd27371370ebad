#pragma once
// Single-precision rotation helpers and the handedness conversion between
// the model files and the exported scene.
#include <cstdint>

namespace VELDRUN {

struct alignas(16) Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// A 3x3 rotation as three rows of four floats (the fourth of each row 0),
// acting on column vectors.
struct alignas(16) Matrix3 {
  Vec4 row[3];
  float& at(int r, int c) { return (&row[r].x)[c]; }
  float at(int r, int c) const { return (&row[r].x)[c]; }
};

constexpr float kZeroThreshold = 1.1920929e-7f;

// Negation that keeps a zero +0.
inline float NegateKeepZero(float v) { return v == 0.0f ? 0.0f : -v; }

Vec4 ConvertVectorZ(const Vec4& v);
void FlipPointZ(const float in[3], float out[3]);
Vec4 FlipQuaternionXY(const Vec4& q);
void ConvertTranslationLimitRange(Vec4& lower, Vec4& upper);
void ConvertRotationLimitRange(Vec4& lower, Vec4& upper);
Vec4 ConvertRigidBodyRotation(const float r[3]);
Vec4 ConvertJointRotation(const float r[3]);

void EulerToMatrix3(Matrix3& out, float x, float y, float z);
float WrapAngle(float a);
float Matrix3EulerZ(const Matrix3& m);
float Matrix3EulerY(const Matrix3& m);
float Matrix3EulerX(const Matrix3& m);
Vec4 MatrixToEulerXYZ(const Matrix3& m);
// Float products; inline, the pose evaluation runs it for every bone.
inline Matrix3 Matrix3Multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float s = a.at(i, 0) * b.at(0, j);
      s = s + a.at(i, 1) * b.at(1, j);
      s = s + a.at(i, 2) * b.at(2, j);
      r.at(i, j) = s;
    }
    r.at(i, 3) = 0.0f;
  }
  return r;
}

float QuaternionAngle(const Vec4& a, const Vec4& b);
// Spherical interpolation: t = 0 gives b, t = 1 gives a. Takes the shorter
// way and stays unit length.
Vec4 QuaternionSlerp(const Vec4& a, const Vec4& b, float t);
// The rotation of q scaled by t, interpolated from the identity (q taken as
// its unit form with w >= 0).
Vec4 QuaternionFraction(const Vec4& q, float t);

float FloatAbs(float x);
float MinFloat(float a, float b);
float MinFloatFirst(float a, float b);
float MaxFloat(float a, float b);
Vec4 SanitizeVec4(const Vec4& v);

}  // namespace VELDRUN
