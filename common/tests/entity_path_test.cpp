/*
 * Checks the operations on entity paths, which are arrays of 16 type and location pairs running
 * from leaf to root. Tests build a path from a plain element list, apply an operation, and turn
 * the result back into a list to compare it. A path of fewer than 16 elements ends with a root
 * entry as terminator, while a full one has none, so many cases sit right at that limit.
 * Operations that can fail must leave their path unchanged, which is checked byte by byte. The
 * merge test also collects log records through a sink that it installs and removes itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/eal_log.h"
#include "common/entity_path.h"

namespace {

using Elements = std::vector<std::pair<SaHpiEntityTypeT, SaHpiEntityLocationT>>;

// Path from leaf-first elements; the terminator follows unless 16 are given.
// Entries behind the terminator are filled with garbage so that an
// operation looking past the terminator shows up.
SaHpiEntityPathT MakePath(const Elements& elements) {
  SaHpiEntityPathT path;
  std::memset(&path, 0x5A, sizeof path);
  size_t i = 0;
  for (; i < elements.size() && i < SAHPI_MAX_ENTITY_PATH; ++i) {
    path.Entry[i].EntityType = elements[i].first;
    path.Entry[i].EntityLocation = elements[i].second;
  }
  // With five elements the terminator goes into Entry[5]. Its location has to be 0, because the
  // ancestry check compares the terminator's location too.
  if (i < SAHPI_MAX_ENTITY_PATH) path.Entry[i] = {SAHPI_ENT_ROOT, 0};
  return path;
}

// Elements 1..count: type 0x100 + k, location k.
Elements Numbered(int count, int first = 1) {
  Elements e;
  // Numbered(10, 20) yields types 0x114 to 0x11D with locations 20 to 29, which cannot be confused
  // with those of Numbered(5).
  for (int k = first; k < first + count; ++k) e.push_back({0x100u + k, static_cast<SaHpiEntityLocationT>(k)});
  return e;
}

Elements ElementsOf(const SaHpiEntityPathT& path) {
  Elements e;
  // The index is tested first: a full path has no terminator, and the loop would otherwise read
  // behind the last entry.
  for (int i = 0; i < SAHPI_MAX_ENTITY_PATH && path.Entry[i].EntityType != SAHPI_ENT_ROOT; ++i)
    e.push_back({path.Entry[i].EntityType, path.Entry[i].EntityLocation});
  return e;
}

std::vector<std::string> g_log;
// Keeps a copy of each record's text, as the test reads the records after the calls that logged
// them have returned.
void Sink(int, const char* record) { g_log.emplace_back(record); }

const SaHpiEntityTypeT A = SAHPI_ENT_POWER_DISTRIBUTION_UNIT, B = SAHPI_ENT_SYSTEM_CHASSIS, C = SAHPI_ENT_RACK;

TEST(EntityPathTest, PrependOneElement) {
  SaHpiEntityPathT p = MakePath({});
  PrependEntityPathElement(&p, 0x17, 1);
  EXPECT_EQ(ElementsOf(p), (Elements{{0x17, 1}}));
  EXPECT_EQ(p.Entry[1].EntityType, SAHPI_ENT_ROOT);
  // The size includes the terminator, so one element counts as 2. A full path has no terminator
  // and counts as 16.
  EXPECT_EQ(GetEntityPathSize(&p), 2);

  // 15 elements become a full path; nothing is lost.
  p = MakePath(Numbered(15));
  PrependEntityPathElement(&p, 0x17, 9);
  Elements expected = Numbered(15);
  expected.insert(expected.begin(), {0x17, 9});
  EXPECT_EQ(ElementsOf(p), expected);
  EXPECT_EQ(GetEntityPathSize(&p), 16);

  // A full path loses its root-most element.
  PrependEntityPathElement(&p, 0x18, 2);
  expected.insert(expected.begin(), {0x18, 2});
  // The old path held 0x17 and elements 1 to 15; the new leaf pushes out element 15, the one
  // nearest the root.
  expected.pop_back();
  EXPECT_EQ(ElementsOf(p), expected);
}

TEST(EntityPathTest, UnspecifiedPathReplacesAnyPath) {
  SaHpiEntityPathT p = MakePath(Numbered(16));
  // Entry[1] still held an element of the full path, so the call has to write a terminator as well
  // as the first entry.
  MakeUnspecifiedEntityPath(p);
  EXPECT_EQ(ElementsOf(p), (Elements{{SAHPI_ENT_UNSPECIFIED, 0}}));
  EXPECT_EQ(GetEntityPathSize(&p), 2);
}

TEST(EntityPathTest, PrependTwoElements) {
  SaHpiEntityPathT p = MakePath(Numbered(3));
  // The first pair given becomes the new leaf and the second its parent; the old elements move up
  // by two, which puts the terminator at index 5.
  PrependEntityPathElements(&p, 0x17, 1, 0x1f, 3);
  Elements expected = {{0x17, 1}, {0x1f, 3}};
  for (auto& e : Numbered(3)) expected.push_back(e);
  EXPECT_EQ(ElementsOf(p), expected);
  EXPECT_EQ(p.Entry[5].EntityType, SAHPI_ENT_ROOT);

  p = MakePath(Numbered(14));  // becomes full, all old elements kept
  PrependEntityPathElements(&p, 0x17, 1, 0x1f, 3);
  expected = {{0x17, 1}, {0x1f, 3}};
  for (auto& e : Numbered(14)) expected.push_back(e);
  EXPECT_EQ(ElementsOf(p), expected);

  p = MakePath(Numbered(15));  // old entry 14 is lost
  PrependEntityPathElements(&p, 0x17, 1, 0x1f, 3);
  expected = {{0x17, 1}, {0x1f, 3}};
  // 15 old elements and two new ones would make 17, so only the first 14 old ones remain.
  for (auto& e : Numbered(14)) expected.push_back(e);
  EXPECT_EQ(ElementsOf(p), expected);
}

TEST(EntityPathTest, MergeFitsOrFailsWithSizesLogged) {
  g_log.clear();
  eal_log_set_syslog_sink(Sink);
  // Captures what the calls print so that it stays out of the test's own output; the text is
  // dropped below.
  testing::internal::CaptureStdout();

  SaHpiEntityPathT p = MakePath(Numbered(5));
  SaHpiEntityPathT root = MakePath(Numbered(10, 20));
  // 5 + 10 elements and the terminator fill the 16 entries exactly, the largest merge that
  // succeeds.
  EXPECT_EQ(MergeEntityPath(&p, &root), 1);
  Elements expected = Numbered(5);
  for (auto& e : Numbered(10, 20)) expected.push_back(e);
  EXPECT_EQ(ElementsOf(p), expected);
  EXPECT_EQ(GetEntityPathSize(&p), 16);
  EXPECT_TRUE(g_log.empty());

  p = MakePath(Numbered(5));
  SaHpiEntityPathT before = p;
  // 5 + 11 elements would fill all 16 entries and leave no room for a terminator, so the merge is
  // refused even though the elements alone would fit.
  root = MakePath(Numbered(11, 20));
  EXPECT_EQ(MergeEntityPath(&p, &root), 0);
  // Comparing the whole struct includes the garbage behind the terminator, so even a write there
  // would show.
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);

  root = MakePath(Numbered(16, 20));  // no terminator: never merges
  EXPECT_EQ(MergeEntityPath(&p, &root), 0);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);

  testing::internal::GetCapturedStdout();
  // The sink and the capture are undone before the ASSERT below, which can leave the test early
  // and would otherwise carry them into the next one.
  eal_log_set_syslog_sink(nullptr);
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_NE(g_log[0].find("MergeEntityPath: failed to merge, result too long, sizes are 7 and 12"), std::string::npos);
  EXPECT_NE(g_log[1].find("sizes are 7 and 17"), std::string::npos);
}

TEST(EntityPathTest, MergeWithEmptyPaths) {
  SaHpiEntityPathT p = MakePath({{A, 1}});
  SaHpiEntityPathT empty = MakePath({});
  EXPECT_EQ(MergeEntityPath(&p, &empty), 1);
  // An empty root path adds nothing, and an empty first path simply becomes the root path; both
  // count as success.
  EXPECT_EQ(ElementsOf(p), (Elements{{A, 1}}));

  SaHpiEntityPathT root = MakePath({{B, 2}, {C, 3}});
  p = MakePath({});
  EXPECT_EQ(MergeEntityPath(&p, &root), 1);
  EXPECT_EQ(CompareEntityPaths(&p, &root), 1);
}

TEST(EntityPathTest, Compare) {
  SaHpiEntityPathT a = MakePath({{A, 1}, {B, 2}});
  SaHpiEntityPathT same = MakePath({{A, 1}, {B, 2}});
  same.Entry[5] = {7, 7};  // behind the terminator: not compared
  EXPECT_EQ(CompareEntityPaths(&a, &same), 1);

  SaHpiEntityPathT longer = MakePath({{A, 1}, {B, 2}, {C, 0}});
  SaHpiEntityPathT shorter = MakePath({{A, 1}});
  SaHpiEntityPathT otherLocation = MakePath({{A, 1}, {B, 3}});
  EXPECT_EQ(CompareEntityPaths(&a, &longer), 0);
  EXPECT_EQ(CompareEntityPaths(&a, &shorter), 0);
  EXPECT_EQ(CompareEntityPaths(&a, &otherLocation), 0);

  SaHpiEntityPathT full1 = MakePath(Numbered(16)), full2 = MakePath(Numbered(16));
  EXPECT_EQ(CompareEntityPaths(&full1, &full2), 1);
  // Changes the very last entry, to show that the comparison of full paths reaches index 15.
  full2.Entry[15].EntityLocation = 99;
  EXPECT_EQ(CompareEntityPaths(&full1, &full2), 0);
}

TEST(EntityPathTest, Ancestry) {
  const SaHpiEntityPathT path = MakePath({{A, 1}, {B, 2}, {C, 3}});
  const SaHpiEntityPathT bc = MakePath({{B, 2}, {C, 3}});
  const SaHpiEntityPathT c = MakePath({{C, 3}});
  const SaHpiEntityPathT ab = MakePath({{A, 1}, {B, 2}});
  const SaHpiEntityPathT longer = MakePath({{A, 0}, {A, 1}, {B, 2}, {C, 3}});

  // depthIn is the index in the path where the search starts, and depthOut the index where the
  // ancestor was found. For example, bc begins at index 1, so it is found from 0 or 1 but not from
  // 2. A negative start finds the same match as 0, and a failed search leaves the depth as it was.
  // ab fails because an ancestor has to match through to the root end.
  struct Case {
    const SaHpiEntityPathT* ancestor;
    int depthIn;
    int result;
    int depthOut;
  } cases[] = {
      {&bc, 0, 1, 1},    {&c, 0, 1, 2},      {&path, 0, 1, 0},   {&ab, 0, 0, 0},   {&bc, 2, 0, 2},
      {&bc, 1, 1, 1},    {&c, 2, 1, 2},      {&bc, -5, 1, 1},    {&longer, 0, 0, 0}, {&longer, 1, 0, 1},
      {&longer, -1, 0, -1},
  };
  for (const Case& k : cases) {
    int depth = k.depthIn;
    EXPECT_EQ(IsAncestorEntityPath(&path, k.ancestor, &depth), k.result) << "depth in " << k.depthIn;
    EXPECT_EQ(depth, k.depthOut) << "depth in " << k.depthIn;
  }

  // A terminator with another location does not match.
  SaHpiEntityPathT odd = MakePath({{C, 3}});
  odd.Entry[1].EntityLocation = 4;
  int depth = 0;
  EXPECT_EQ(IsAncestorEntityPath(&path, &odd, &depth), 0);
}

TEST(EntityPathTest, AncestryOfFullPath) {
  // A full path has no terminator: its root-end elements alone decide.
  const SaHpiEntityPathT full = MakePath(Numbered(16));
  const Elements all = Numbered(16);
  // Elements 14 to 16 sit at indexes 13 to 15, so the expected depth is 13. The ancestor's
  // terminator has no counterpart in the full path.
  Elements tail(all.begin() + 13, all.end());
  const SaHpiEntityPathT ancestor = MakePath(tail);
  int depth = 0;
  EXPECT_EQ(IsAncestorEntityPath(&full, &ancestor, &depth), 1);
  EXPECT_EQ(depth, 13);
  depth = 0;
  EXPECT_EQ(IsAncestorEntityPath(&full, &full, &depth), 1);
  EXPECT_EQ(depth, 0);
  const SaHpiEntityPathT wrong = MakePath({{0x999, 1}});
  EXPECT_EQ(IsAncestorEntityPath(&full, &wrong, &depth), 0);
}

TEST(EntityPathTest, Truncate) {
  SaHpiEntityPathT p = MakePath({{A, 1}, {B, 2}, {C, 3}});
  const SaHpiEntityPathT original = p;
  EXPECT_EQ(TruncateEntityPath(&p, 0), 1);
  EXPECT_EQ(std::memcmp(&p, &original, sizeof p), 0);
  // The count is the number of elements removed at the root end, so 1 drops C and keeps the leaf
  // side.
  EXPECT_EQ(TruncateEntityPath(&p, 1), 1);
  EXPECT_EQ(ElementsOf(p), (Elements{{A, 1}, {B, 2}}));

  // Removing all three elements would leave an empty path, which is refused just like a count
  // beyond the length or a negative one.
  for (int count : {3, 4, 100, -1}) {
    p = original;
    EXPECT_EQ(TruncateEntityPath(&p, count), 0) << count;
    EXPECT_EQ(std::memcmp(&p, &original, sizeof p), 0) << count;
  }
  SaHpiEntityPathT full = MakePath(Numbered(16));
  // A full path has no terminator and is refused even for a count that would leave 15 elements.
  EXPECT_EQ(TruncateEntityPath(&full, 1), 0);
  EXPECT_EQ(ElementsOf(full).size(), 16u);
}

TEST(EntityPathTest, TextForms) {
  const SaHpiEntityPathT p = MakePath({{0x17, 1}, {0x1f, 3}});
  char buffer[256];
  // Types are written in hexadecimal and locations in decimal, leaf first; the other form gives
  // the same elements from the root.
  EXPECT_STREQ(FormatEntityPath(buffer, sizeof buffer, &p), "{0x17,1}{0x1f,3}");
  EXPECT_EQ(FormatEntityPathRootFirst(&p), "{0x1f,3}{0x17,1}");

  // Only whole elements are written; the rest of the buffer is zero.
  char small[9];
  std::memset(small, 'x', sizeof small);
  // The first element takes 8 characters and the closing zero the ninth, so the second element is
  // left out whole.
  EXPECT_STREQ(FormatEntityPath(small, sizeof small, &p), "{0x17,1}");
  // One byte less and not even the first element fits with its closing zero; the text is empty and
  // every byte is cleared.
  char tiny[8];
  std::memset(tiny, 'x', sizeof tiny);
  FormatEntityPath(tiny, sizeof tiny, &p);
  for (char ch : tiny) EXPECT_EQ(ch, '\0');

  const SaHpiEntityPathT empty = MakePath({});
  EXPECT_STREQ(FormatEntityPath(buffer, sizeof buffer, &empty), "");
  EXPECT_EQ(FormatEntityPathRootFirst(&empty), "");

  const SaHpiEntityPathT big = MakePath({{0xFFFFFFFFu, 4294967295u}});
  // Both values are formatted as unsigned; a signed location would come out as -1.
  EXPECT_STREQ(FormatEntityPath(buffer, sizeof buffer, &big), "{0xffffffff,4294967295}");

  // A full path is written whole (16 elements, no terminator).
  const SaHpiEntityPathT full = MakePath(Numbered(16));
  std::string text = FormatEntityPath(buffer, sizeof buffer, &full);
  // The last element is 10 characters long, so finding it at size minus 10 means that the text
  // ends with it. The whole text has 151 characters and fits the buffer.
  EXPECT_EQ(text.rfind("{0x110,16}"), text.size() - 10);
  EXPECT_EQ(FormatEntityPathRootFirst(&full).find("{0x110,16}{0x10f,15}"), 0u);
}

TEST(EntityPathTest, SameEntity) {
  // Type and location must both agree; the two cases below change one of them at a time.
  EXPECT_EQ(IsSameEntity({A, 1}, {A, 1}), 1);
  EXPECT_EQ(IsSameEntity({A, 1}, {A, 2}), 0);
  EXPECT_EQ(IsSameEntity({A, 1}, {B, 1}), 0);
}

}  // namespace
