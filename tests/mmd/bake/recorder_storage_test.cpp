// Where recorded frames live: slices of one block shared by a recorder's
// records, or storage of a record's own. Either must hold exactly what the
// growable array they replaced held after the same stores.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/AlignedArray.h"
#include "mmd/bake/MotionRecorder.h"
#include "mmd/model/PMXBone.h"
#include "mmd/model/PMXModel.h"

using namespace VELDRUN;

namespace recorder_storage_test {

RecordedMatrix Filled(uint32_t seed) {
  RecordedMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(seed) * 16.0f + static_cast<float>(i) + 0.25f;
  return m;
}

// The store as it was, on the growable array: grow exactly to the index,
// zero-filling every new frame, then copy the matrix in.
void ReferenceStore(AlignedArray<RecordedMatrix>& frames, uint32_t index, const float* matrix) {
  if (index >= frames.count) {
    if (index == 0xFFFFFFFFu || !frames.Resize(index + 1)) return;
  }
  std::memcpy(frames[index].m, matrix, sizeof(RecordedMatrix));
}

::testing::AssertionResult SameFrames(const RecordedFrames& got, const AlignedArray<RecordedMatrix>& want) {
  if (got.count != want.count)
    return ::testing::AssertionFailure() << "count " << got.count << " instead of " << want.count;
  if (got.count != 0 && std::memcmp(got.data, want.data, got.count * sizeof(RecordedMatrix)) != 0)
    return ::testing::AssertionFailure() << "frames differ";
  return ::testing::AssertionSuccess();
}

// Frames are copied, never computed, so a kept frame must hold the stored
// bits exactly (a -0 or a NaN's payload too): compared as bytes on purpose.
::testing::AssertionResult SameBits(const RecordedMatrix& got, const RecordedMatrix& want) {
  for (int i = 0; i < 16; ++i) {
    if (std::memcmp(&got.m[i], &want.m[i], sizeof(float)) != 0)
      return ::testing::AssertionFailure() << "element " << i << " is " << got.m[i] << " instead of " << want.m[i];
  }
  return ::testing::AssertionSuccess();
}

SharedHandle<PMXModel> BonesOnly(uint32_t count) {
  auto model = std::make_shared<PMXModel>();
  for (uint32_t i = 0; i < count; ++i) model->bones.PushBack(std::make_shared<PMXBone>(model.get()));
  model->rootBone = std::make_shared<PMXBone>(model.get());
  return model;
}

}  // namespace recorder_storage_test

using namespace recorder_storage_test;

// Store sequences on records of a recorder (slices of its shared block) and
// on a record with storage of its own, each against the growable array.
TEST(RecordedFrames, StoresMatchTheGrowableArray) {
  struct Case {
    const char* what;
    std::vector<uint32_t> indices;
  };
  const Case cases[] = {
      {"in order within the room", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"skipping ahead zero-fills the gap", {0, 4, 2, 9}},
      {"past the room moves the frames out", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 30, 13}},
      {"far past the room at once", {40, 0, 3}},
      {"overwrites", {3, 3, 1, 3, 0}},
      {"the largest index is refused", {2, 0xFFFFFFFFu, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionRecorder recorder;
    XMLConfig config;
    recorder.Setup(config, BonesOnly(3), 10);  // room for 11 frames per record
    ASSERT_EQ(recorder.bones.count, 3u);
    MotionRecorder::Bone own;
    std::vector<MotionRecorder::Bone*> records{recorder.rootRecord.get(), recorder.bones[0].get(),
                                               recorder.bones[1].get(), recorder.bones[2].get(), &own};
    std::vector<AlignedArray<RecordedMatrix>> reference(records.size());
    reference[1].Reserve(11);
    uint32_t seed = 1;
    for (uint32_t index : c.indices) {
      // Every record gets its own values, so an overlap of slices shows.
      for (size_t r = 0; r < records.size(); ++r) {
        const RecordedMatrix m = Filled(seed++);
        records[r]->SetFrame(index, m.m);
        ReferenceStore(reference[r], index, m.m);
      }
      for (size_t r = 0; r < records.size(); ++r) ASSERT_TRUE(SameFrames(records[r]->frames, reference[r])) << r;
    }
    // Growth stays exact, as it was.
    EXPECT_EQ(records[1]->frames.capacity, reference[1].capacity);
  }
}

// A record handed out keeps its frames after the recorder is gone or set up
// again; copies hold their own frames.
TEST(RecordedFrames, RecordsOutliveTheirRecorder) {
  SharedHandle<MotionRecorder::Bone> kept;
  {
    MotionRecorder recorder;
    XMLConfig config;
    recorder.Setup(config, BonesOnly(2), 4);
    kept = recorder.GetBone(1);
    for (uint32_t f = 0; f < 5; ++f) kept->SetFrame(f, Filled(f).m);
    recorder.Setup(config, BonesOnly(2), 4);
    recorder.GetBone(1)->SetFrame(0, Filled(99).m);
  }
  ASSERT_EQ(kept->frames.count, 5u);
  for (uint32_t f = 0; f < 5; ++f) EXPECT_TRUE(SameBits(kept->frames[f], Filled(f))) << "frame " << f;

  MotionRecorder::Bone copy = *kept;
  kept->SetFrame(0, Filled(7).m);
  EXPECT_EQ(copy.frames.count, 5u);
  EXPECT_TRUE(SameBits(copy.frames[0], Filled(0)));
  const MotionRecorder::Bone& self = copy;
  copy = self;
  EXPECT_EQ(copy.frames.count, 5u);
}
