/*
 * Checks the pointer list's order, its removal and deletion rules, and its answer to misused
 * iterators. The fixture installs a trap reporter that appends to a global vector, so a test can
 * tell both that a trap was reported and that none was. Tracked counts its live objects, which
 * separates removing a pointer from deleting what it points to.
 */
#include "game/foundation/ptr_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime/cpu/trap_report.h"

namespace game {
namespace {

// Global because the reporter is a plain function pointer and cannot carry a capture; SetUp
// empties it for each test.
std::vector<uint16_t> g_reportedTraps;

void RecordTrap(uint16_t type) { g_reportedTraps.push_back(type); }

// Counts its live instances, so deletions are visible.
struct Tracked {
  static inline int live = 0;
  Tracked() { ++live; }
  ~Tracked() { --live; }
};

class PtrListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reportedTraps.clear();
    Tracked::live = 0;
    loom::cpu::SetTrapReporter(&RecordTrap);
  }
  void TearDown() override { loom::cpu::SetTrapReporter(nullptr); }

  template <typename T>
  static std::vector<T*> Values(const PtrList<T>& list) {
    std::vector<T*> out;
    list.ForEach([&](T* v) { out.push_back(v); });
    return out;
  }
};

TEST_F(PtrListTest, PushBackKeepsOrderAndEraseGivesTheNext) {
  int a = 1, b = 2, c = 3;
  PtrList<int> list;
  list.PushBack(&a);
  list.PushBack(&b);
  list.PushBack(&c);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(Values(list), (std::vector<int*>{&a, &b, &c}));
  auto it = list.Begin();
  ASSERT_TRUE(list.Advance(it));
  // Erasing b hands back an iterator to c, so a loop can go on without touching the freed node.
  it = list.Erase(it);
  EXPECT_EQ(list.Value(it), &c);
  EXPECT_EQ(Values(list), (std::vector<int*>{&a, &c}));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(g_reportedTraps.empty());
}

TEST_F(PtrListTest, RemoveErasesEveryCopy) {
  int a = 1, b = 2;
  PtrList<int> list;
  for (int* v : {&a, &b, &a, &a, &b}) list.PushBack(v);
  int* wanted = &a;
  // The value is passed by address, so the list looks for the pointer stored in wanted, not for
  // wanted itself.
  list.Remove(&wanted);
  EXPECT_EQ(Values(list), (std::vector<int*>{&b, &b}));
  int other = 0;
  wanted = &other;
  list.Remove(&wanted);  // not in the list: unchanged
  EXPECT_EQ(Values(list), (std::vector<int*>{&b, &b}));
}

TEST_F(PtrListTest, DeleteAllDeletesValuesAndSkipsNulls) {
  PtrList<Tracked> list;
  list.DeleteAll();  // empty: nothing happens
  list.PushBack(new Tracked);
  list.PushBack(nullptr);
  list.PushBack(new Tracked);
  EXPECT_EQ(Tracked::live, 2);
  list.DeleteAll();
  EXPECT_EQ(Tracked::live, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(g_reportedTraps.empty());
}

TEST_F(PtrListTest, RemoveAndDeleteComparesPointersOnly) {
  PtrList<Tracked> list;
  auto* t = new Tracked;
  auto* kept = new Tracked;
  list.PushBack(t);
  list.PushBack(nullptr);
  list.PushBack(kept);
  list.PushBack(t);
  // t is in the list twice but is one object: both entries go and it is deleted once, leaving only
  // kept alive.
  list.RemoveAndDelete(t);
  EXPECT_EQ(Tracked::live, 1);
  EXPECT_EQ(Values(list), (std::vector<Tracked*>{nullptr, kept}));
  list.RemoveAndDelete(nullptr);  // removes the null values
  EXPECT_EQ(Values(list), (std::vector<Tracked*>{kept}));
  list.DeleteAll();
}

// An iterator is an owner and a node, and both are checked. Each misuse must report exactly one
// trap, return null or false where it returns a value, and leave both lists as they were.
TEST_F(PtrListTest, IteratorMisuseTrapsAndStops) {
  int a = 1;
  PtrList<int> list, other;
  list.PushBack(&a);
  other.PushBack(&a);

  const struct {
    const char* name;
    std::function<void()> misuse;
  } cases[] = {
      {"erase without owner",
       [&] {
         // The node is a real one of this list; only the missing owner makes the iterator invalid.
         list.Erase({nullptr, list.Begin().node});
       }},
      {"erase the end", [&] { list.Erase(list.End()); }},
      {"erase another list's node", [&] { list.Erase(other.Begin()); }},
      {"read the end", [&] { EXPECT_EQ(list.Value(list.End()), nullptr); }},
      {"read another list's node", [&] { EXPECT_EQ(list.Value(other.Begin()), nullptr); }},
      {"advance the end",
       [&] {
         auto it = list.End();
         EXPECT_FALSE(list.Advance(it));
         EXPECT_EQ(it, list.End());
       }},
      {"advance an ownerless iterator",
       [&] {
         PtrList<int>::Iterator it{nullptr, list.Begin().node};
         EXPECT_FALSE(list.Advance(it));
       }},
      {"first of an empty list", [&] { EXPECT_EQ(PtrList<int>().Front(), nullptr); }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Emptied for each case, so the single expected trap belongs to that case alone.
    g_reportedTraps.clear();
    tc.misuse();
    EXPECT_EQ(g_reportedTraps, (std::vector<uint16_t>{22}));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(Values(list), (std::vector<int*>{&a}));
  }
}

TEST_F(PtrListTest, ClearFreesNodesButNotValues) {
  PtrList<Tracked> list;
  // Lives on the stack and is listed twice, so a Clear that deleted values would be wrong at once;
  // the live count stays 1.
  Tracked t;
  list.PushBack(&t);
  list.PushBack(&t);
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Tracked::live, 1);
  EXPECT_EQ(list.Begin(), list.End());
}

}  // namespace
}  // namespace game
