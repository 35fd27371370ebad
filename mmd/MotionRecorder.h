#pragma once
// Per-frame bone transforms of one baked motion and their reduction to the
// frames that need a key, one decision per frame and channel.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/RotationMath.h"
#include "core/XMLConfig.h"

namespace LibKW {
class CachedPararellThreadQueue;
}

namespace VELDRUN {

class PMXModel;

// A recorded 4x4 matrix: rows of four floats, translation in 12, 13, 14.
struct RecordedMatrix {
  float m[16];
};

class MotionRecorder {
 public:
  struct Bone {
    float vertexScale = 1.0f;
    float translationTolerance1 = 0.0f;
    float translationTolerance2 = 0.0f;
    float rotationTolerance1 = 0.0f;
    float rotationTolerance2 = 0.0f;
    AlignedArray<RecordedMatrix> frames;
    AlignedArray<Vec4> translations;  // scaled x, y, z and 0
    AlignedArray<Vec4> rotations;     // Euler degrees x, y, z, continuous, and 0
    AlignedArray<uint8_t> keepTranslation[3];
    AlignedArray<uint8_t> keepRotation[3];

    // Stores the matrix of one frame, growing the array when needed.
    void SetFrame(uint32_t index, const float* matrix);
    // Fills translations, rotations and the six keep arrays from the frames.
    void Convert();
  };

  SharedHandle<PMXModel> model;
  int32_t frameCount = 0;
  SharedHandle<Bone> rootRecord;
  AlignedArray<SharedHandle<Bone>> bones;   // one per model bone, file order
  AlignedArray<SharedHandle<Bone>> active;  // records that hold frames

  MotionRecorder() = default;
  ~MotionRecorder();
  MotionRecorder(const MotionRecorder&) = delete;
  MotionRecorder& operator=(const MotionRecorder&) = delete;

  void Setup(const XMLConfig& config, const SharedHandle<PMXModel>& model, int32_t frameCount);
  // Null when the index lies outside the records.
  SharedHandle<Bone> GetBone(int32_t index) const;
  // Converts every active record and the root record on the global job
  // queue; returns when all are done.
  void ReduceKeys();
  void ReduceKeys(LibKW::CachedPararellThreadQueue& queue);
  // Job body: items first .. first + count - 1 (the last item is the root).
  void ReduceRange(uint32_t first, uint32_t count);

  // The frame that becomes the next key when the line from the last key to
  // the candidate no longer stands in for the frames between; -1 otherwise.
  static int32_t FindNextKey(const AlignedArray<Vec4>& values, int axis, int32_t last, int32_t candidate,
                             float tolerance1, float tolerance2);
};

// Slope and intercept of the line through (x1, y1) and (x0, y0); a vertical
// line has the slope 2^127 and the intercept x0.
void MakeLine(float x1, float y1, float x0, float y0, float& slope, float& intercept);

// Euler angles of a rotation made continuous with the previous frame's.
Vec4 UnwrapEuler(const Matrix3& m, const Vec4& previous);

}  // namespace VELDRUN
