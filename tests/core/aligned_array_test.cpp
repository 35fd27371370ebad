/*
 * Unit tests that pin down AlignedArray's behaviour: power-of-two growth on push, exact
 * reservation and zero-fill on resize, byte assignment and fill, and element lifetime for string
 * and shared-handle elements. Each test checks the public count, capacity and data fields next to
 * the contents, so a change to growth or storage reuse fails a direct expectation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/AlignedArray.h"
#include "core/PoseMath.h"
#include "core/WideString.h"

using namespace VELDRUN;

namespace {

// True when the low four address bits are clear, so 0x1010 passes and 0x1018 fails.
bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

TEST(AlignedArray, PushGrowsByPowersOfTwo) {
  AlignedArray<int32_t> a;
  EXPECT_EQ(a.data, nullptr);
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 9; ++i) {
    ASSERT_NE(a.PushBack(i), nullptr);
    capacities.push_back(a.capacity);
    EXPECT_TRUE(Aligned16(a.data));
  }
  // Capacity doubles only when a push finds the array full: the fifth push meets capacity 4 and
  // gets 8, and the ninth meets 8 and gets 16.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], i);
}

TEST(AlignedArray, ResizeReservesExactlyAndZeroFills) {
  AlignedArray<float> a;
  ASSERT_NE(a.Resize(5), nullptr);
  EXPECT_EQ(a.capacity, 5u);
  for (float f : a) EXPECT_EQ(f, 0.0f);
  a[4] = 3.0f;
  int32_t* none = nullptr;
  (void)none;
  // Shrinking to zero returns null but keeps the buffer, unlike Assign with zero bytes below,
  // which frees it.
  EXPECT_EQ(a.Resize(0), nullptr);  // storage kept
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.capacity, 5u);
  EXPECT_NE(a.data, nullptr);
  ASSERT_NE(a.Resize(5), nullptr);
  // The 3.0 written earlier reads back as 0, so regrowing within the kept capacity zeroes those
  // slots.
  EXPECT_EQ(a[4], 0.0f);  // grown again: zeroed
  AlignedArray<Vec4> v;
  ASSERT_NE(v.ResizeZero(3), nullptr);
  EXPECT_TRUE(Aligned16(v.data));
  EXPECT_EQ(v[2].w, 0.0f);
}

TEST(AlignedArray, ByteAssignAndFill) {
  AlignedArray<uint8_t> b;
  const uint8_t src[3] = {1, 2, 3};
  EXPECT_TRUE(b.Assign(src, 3));
  EXPECT_EQ(b.count, 3u);
  EXPECT_EQ(b[2], 3);
  EXPECT_FALSE(b.Assign(nullptr, 2));
  EXPECT_TRUE(b.Assign(src, 0));  // frees
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0u);
  ASSERT_NE(b.ResizeFill(4, 0xAB), nullptr);
  EXPECT_EQ(b[3], 0xAB);
  ASSERT_NE(b.ResizeFill(2, 0x00), nullptr);
  EXPECT_EQ(b.count, 2u);
}

TEST(AlignedArray, StringsAreDeepCopiesThatSurviveGrowth) {
  AlignedArray<WideString> names;
  WideString first(u"右腕");
  names.PushBack(first);
  first.Append(u"!");
  for (int i = 0; i < 20; ++i) names.PushBack(WideString(u"bone"));
  EXPECT_TRUE(names[0] == u"右腕");
  // Pushing an element of the array itself while it has to grow.
  AlignedArray<WideString> full;
  full.Resize(4);
  ASSERT_EQ(full.count, full.capacity);
  full[0] = WideString(u"右腕");
  full[1] = WideString(u"左腕");
  // The pushed reference points into the array while it has to grow, so it must stay valid across
  // the reallocation.
  full.PushBack(full[0]);
  EXPECT_TRUE(full[4] == u"右腕");
  full.Resize(8);
  ASSERT_EQ(full.count, full.capacity);
  full.PushBack(std::move(full[1]));
  EXPECT_TRUE(full[8] == u"左腕");
  names.Resize(16);
  names.PushBack(full[0]);
  names.PushBack(full[8]);
  // names held 21 strings and Resize(16) cut it to 16, so full[0] lands at index 16; reading it
  // after Release shows the copy owns its strings.
  AlignedArray<WideString> copy(names);
  names.Release();
  EXPECT_TRUE(copy[16] == u"右腕");
  AlignedArray<WideString> more;
  more.PushBack(WideString(u"x"));
  EXPECT_TRUE(more.Append(copy));
  EXPECT_EQ(more.count, 19u);
  // Appending the array to itself doubles 19 to 38.
  EXPECT_TRUE(more.Append(more));
  EXPECT_EQ(more.count, 38u);
  more.Erase(0);
  EXPECT_TRUE(more[0] == u"右腕");
  EXPECT_EQ(more.count, 37u);
}

TEST(AlignedArray, SharedHandlesAreReleased) {
  auto object = std::make_shared<int>(7);
  {
    AlignedArray<SharedHandle<int>> handles;
    for (int i = 0; i < 5; ++i) handles.PushBack(object);
    EXPECT_EQ(object.use_count(), 6);
    handles.Resize(2);
    // Five pushes plus the local owner make 6; shrinking to 2 drops three references.
    EXPECT_EQ(object.use_count(), 3);
    handles.Resize(4);
    // Regrown slots hold empty handles that take no reference.
    EXPECT_EQ(handles[3], nullptr);
    EXPECT_EQ(object.use_count(), 3);
  }
  EXPECT_EQ(object.use_count(), 1);
}

}  // namespace
