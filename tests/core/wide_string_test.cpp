/*
 * Tests the wide and narrow string types and their cursor type: capacity growth and alignment,
 * range-based copying, erasing, appending and inserting, searches and comparisons, and a table of
 * fill and cursor operations. A range is a {start, count} pair in which a count of -1 runs to the
 * end. A range that starts or runs past the end addresses nothing. Searches return the match index
 * or -1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/WideString.h"

using namespace VELDRUN;

namespace {

// Capacity starts at one unit for the terminator and becomes the smallest power of two above the
// length. So 4 needs 8, 8 needs 16, 15 fits in 16, 16 needs 32, and shrinking to 3 keeps 32.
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
  // After Free the data pointer is null, yet c_str still gives an empty terminated text.
  s.Free();
  EXPECT_EQ(s.data, nullptr);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.c_str()[0], 0);
}

TEST(WideString, RangesAndEditing) {
  WideString s(u"LeftArm");
  WideString t;
  // The source "LeftArm" has 7 units. {8,-1} starts past them and {4,4} would need index 7, so
  // both leave t empty rather than making a clipped copy.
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
  // The source lies inside t itself while t grows, yet the two units are still read correctly.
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
  // The first 'a' does not start "ab", so the match is at 1; an empty needle gives -1.
  EXPECT_EQ(s.FindLiteral(u"ab"), 1);
  EXPECT_EQ(s.FindLiteral(u""), -1);
  EXPECT_EQ(s.FindLiteral(u"abc"), -1);
  EXPECT_EQ(s.Find(WideString(u"xab"), {1, -1}), 1);
  // A cursor at 2 leaves only "b", which is too short; at 3 nothing remains.
  EXPECT_EQ(WideStringIterator(s, 2).FindLiteral(u"ab"), -1);
  EXPECT_EQ(WideStringIterator(s, 3).FindLiteral(u"b"), -1);
  // The reverse search looks before the cursor: from 3 it finds the 'a' at 1, and from 0 there is
  // nothing to search.
  EXPECT_EQ(WideStringIterator(s, 3).FindCharReverse(u'a'), 1);
  EXPECT_EQ(WideStringIterator(s, 0).FindCharReverse(u'b'), -1);
  WideString arg(u"-out");
  EXPECT_FALSE(WideStringIterator(arg).EqualsLiteralCursor(u"-o"));
  EXPECT_TRUE(WideStringIterator(arg, 1).EqualsLiteral(u"out"));
  EXPECT_TRUE(WideString(u"model.veldrun.xml").EndsWithLiteral(u".xml"));
  EXPECT_TRUE(WideString(u".xml").EndsWithLiteral(u".xml"));
  EXPECT_FALSE(WideString(u"xml").EndsWithLiteral(u".xml"));
  // An empty suffix matches nothing, not even an empty string.
  EXPECT_FALSE(WideString(u"").EndsWithLiteral(u""));
  EXPECT_FALSE(WideString(u"a").EndsWithLiteral(u""));
  // IsPrefixOf asks whether the cursor's text starts the literal, so a text longer than the
  // literal fails.
  EXPECT_TRUE(WideStringIterator(WideString(u"左")).IsPrefixOf(u"左足"));
  EXPECT_FALSE(WideStringIterator(WideString(u"左足首")).IsPrefixOf(u"左足"));
  EXPECT_TRUE(s.EqualsRange(WideString(u"xaab"), {1, -1}));
  EXPECT_TRUE(WideString(u"a") < WideString(u"b"));
}

// The fill operations and the cursor operations against another string,
// one row each, with what each gives; a row lists its cases' results.
TEST(WideString, FillAndCursorOperations) {
  // Each row's lambda reports its results as one space-separated string. A single comparison per
  // row then checks every case, and the operation name labels a failure.
  const struct {
    const char* operation;
    std::string (*run)();
    const char* expected;
  } rows[] = {
      // An empty string with its one-unit storage, also over a freed one.
      {"WideString::InitEmpty",
       [] {
         WideString s(u"old text");
         s.Free();
         s.InitEmpty();
         return std::to_string(s.data != nullptr) + " " + std::to_string(s.capacity) + " " +
                std::to_string(s.length) + " " + std::to_string(s.data[0]);
       },
       "1 1 0 0"},
      {"WideString::AssignLiteral",
       [] {
         WideString s(u"a longer text");
         s.AssignLiteral(u"腕");
         // data[1] being 0 shows that the terminator follows the one unit written over the longer
         // old text.
         std::string out = std::to_string(s.length) + " " + std::to_string(s.data[1]);
         s.AssignLiteral(u"");
         return out + " " + std::to_string(s.length);
       },
       "1 0 0"},
      // Up to the first NUL of the text.
      {"WideString::AssignCString",
       [] {
         const char16_t text[] = {u'a', u'b', 0, u'c', 0};
         WideString s(u"x");
         s.AssignCString(text);
         return std::to_string(s.length) + " " + std::string(s == u"ab" ? "ab" : "?");
       },
       "2 ab"},
      // n bytes, the NUL among them; -1 up to the NUL.
      {"NarrowString::InitFromChars",
       [] {
         NarrowString s;
         s.InitFromChars("abcdef", 3);
         std::string out = s.str();
         // A count of 5 keeps the embedded NUL in the length, while -1 stops at the first NUL and
         // gives xyz.
         s.InitFromChars("ab\0cd", 5);
         out += " " + std::to_string(s.length);
         s.InitFromChars("xyz\0w", -1);
         return out + " " + s.str();
       },
       "abc 5 xyz"},
      // From the position on; -1 for an empty needle and at the end.
      {"WideStringIterator::FindString",
       [] {
         WideString s(u"aab");
         WideString needle(u"ab");
         return std::to_string(WideStringIterator(s).FindString(needle)) + " " +
                std::to_string(WideStringIterator(s, 2).FindString(needle)) + " " +
                std::to_string(WideStringIterator(s).FindString(WideString())) + " " +
                std::to_string(WideStringIterator(s, 3).FindString(WideString(u"b")));
       },
       "1 -1 -1 -1"},
      // A range of the needle; a range addressing nothing finds nothing.
      {"WideStringIterator::FindRange",
       [] {
         WideString s(u"xaab");
         WideString needle(u"zab");
         // With the needle "zab", {1,-1} is "ab", found at 2, and {1,1} is "a", found at 1. From 3
         // only "b" remains, and {4,-1} and {2,5} address nothing.
         return std::to_string(WideStringIterator(s).FindRange(needle, {1, -1})) + " " +
                std::to_string(WideStringIterator(s).FindRange(needle, {1, 1})) + " " +
                std::to_string(WideStringIterator(s, 3).FindRange(needle, {1, 1})) + " " +
                std::to_string(WideStringIterator(s).FindRange(needle, {4, -1})) + " " +
                std::to_string(WideStringIterator(s).FindRange(needle, {2, 5}));
       },
       "2 1 -1 -1 -1"},
      // The rest from the position, ending together with the other string.
      {"WideStringIterator::Equals",
       [] {
         WideString s(u"-out");
         return std::to_string(WideStringIterator(s, 1).Equals(WideString(u"out"))) + " " +
                std::to_string(WideStringIterator(s).Equals(WideString(u"out"))) + " " +
                std::to_string(WideStringIterator(s, 1).Equals(WideString(u"ou"))) + " " +
                std::to_string(WideStringIterator(s, 4).Equals(WideString())) + " " +
                std::to_string(WideStringIterator(s).Equals(WideString()));
       },
       "1 0 0 1 0"},
      // The same against a range of the other string; a range addressing
      // nothing counts as empty.
      {"WideStringIterator::EqualsRange",
       [] {
         WideString s(u"-out");
         WideString other(u"xouty");
         // {1,3} of "xouty" is "out" and matches, while {1,-1} is "outy" and does not. {9,1}
         // counts as empty, so it matches only at the end of s.
         return std::to_string(WideStringIterator(s, 1).EqualsRange(other, {1, 3})) + " " +
                std::to_string(WideStringIterator(s, 1).EqualsRange(other, {1, -1})) + " " +
                std::to_string(WideStringIterator(s, 4).EqualsRange(other, {9, 1})) + " " +
                std::to_string(WideStringIterator(s, 1).EqualsRange(other, {9, 1}));
       },
       "1 0 1 0"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.run(), row.expected) << row.operation;
}

}  // namespace
