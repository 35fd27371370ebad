#include <gtest/gtest.h>

#include <cstdint>

#include "core/WideString.h"

using namespace VELDRUN;

namespace {

TEST(WideString, GrowthRule) {
  WideString s;
  EXPECT_EQ(s.capacity, 1u);
  EXPECT_EQ(s.length, 0u);
  struct { uint32_t n, capacity; } steps[] = {{0, 1}, {4, 8}, {8, 16}, {15, 16}, {16, 32}, {3, 32}};
  for (auto step : steps) {
    ASSERT_NE(s.Resize(step.n), nullptr);
    EXPECT_EQ(s.capacity, step.capacity) << step.n;
    EXPECT_EQ(s.data[step.n], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.data) % 16, 0u);
  }
  s.Free();
  EXPECT_EQ(s.data, nullptr);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.c_str()[0], 0);
}

TEST(WideString, RangesAndEditing) {
  WideString s(u"LeftArm");
  WideString t;
  t.AssignRange(s, {4, 3});
  EXPECT_TRUE(t == u"Arm");
  t.AssignRange(s, {4, -1});
  EXPECT_TRUE(t == u"Arm");
  t.AssignRange(s, {8, -1});  // beyond the end: nothing
  EXPECT_TRUE(t.empty());
  t.AssignRange(s, {4, 4});   // runs past the end: nothing
  EXPECT_TRUE(t.empty());
  t = s;
  t.EraseRange({0, 4});
  EXPECT_TRUE(t == u"Arm");
  t.EraseRange({1, -1});
  EXPECT_TRUE(t == u"A");
  t.EraseRange({5, 1});
  EXPECT_TRUE(t == u"A");
  t.AppendRange(s, {0, 4});
  EXPECT_TRUE(t == u"ALeft");
  t.AppendChars(t.c_str(), 2);  // from itself
  EXPECT_TRUE(t == u"ALeftAL");
  t.AssignChars(t.c_str() + 1, 4);
  EXPECT_TRUE(t == u"Left");
  NarrowString n("bc");
  n.InsertRange(NarrowString("xa"), {1, 1});
  EXPECT_EQ(n.str(), "abc");
  n.PrependExclamation();
  EXPECT_EQ(n.str(), "!abc");
  n.AppendChar('d');
  EXPECT_EQ(n.str(), "!abcd");
}

TEST(WideString, SearchAndCompare) {
  WideString s(u"aab");
  EXPECT_EQ(s.FindLiteral(u"ab"), 1);
  EXPECT_EQ(s.FindLiteral(u""), -1);
  EXPECT_EQ(s.FindLiteral(u"abc"), -1);
  EXPECT_EQ(s.Find(WideString(u"xab"), {1, -1}), 1);
  EXPECT_EQ(WideStringIterator(s, 2).FindLiteral(u"ab"), -1);
  EXPECT_EQ(WideStringIterator(s, 3).FindLiteral(u"b"), -1);
  EXPECT_EQ(WideStringIterator(s, 3).FindCharReverse(u'a'), 1);
  EXPECT_EQ(WideStringIterator(s, 0).FindCharReverse(u'b'), -1);
  WideString arg(u"-out");
  EXPECT_FALSE(WideStringIterator(arg).EqualsLiteralCursor(u"-o"));
  EXPECT_TRUE(WideStringIterator(arg, 1).EqualsLiteral(u"out"));
  EXPECT_TRUE(WideString(u"model.veldrun.xml").EndsWithLiteral(u".xml"));
  EXPECT_TRUE(WideString(u".xml").EndsWithLiteral(u".xml"));
  EXPECT_FALSE(WideString(u"xml").EndsWithLiteral(u".xml"));
  EXPECT_FALSE(WideString(u"").EndsWithLiteral(u""));
  EXPECT_FALSE(WideString(u"a").EndsWithLiteral(u""));
  EXPECT_TRUE(WideStringIterator(WideString(u"左")).IsPrefixOf(u"左足"));
  EXPECT_FALSE(WideStringIterator(WideString(u"左足首")).IsPrefixOf(u"左足"));
  EXPECT_TRUE(s.EqualsRange(WideString(u"xaab"), {1, -1}));
  EXPECT_TRUE(WideString(u"a") < WideString(u"b"));
}

}  // namespace
