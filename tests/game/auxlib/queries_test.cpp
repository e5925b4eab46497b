/*
 * Runs the state queries through RunQuery against state blocks built in memory and checks the
 * answer, the output word, the saved record, the report text and the numbers of failed checks.
 * StateFixture supplies the state, Entry finds a query by number, and Recorded catches what yes/no
 * queries record. The two large tests are driven by case tables and always ask about element 5, so
 * group values are written there. The later tests cover null state, out-of-range indexes, records
 * that cannot be stored and the information log.
 */
#include "game/auxlib/queries.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "game/auxlib/host_chunks.h"
#include "tests/game/auxlib/fixture.h"

namespace game::auxlib {
namespace {

using testing::Reports;
using testing::SyntheticTables;

// Groups of 20 elements from value 2000 + 20 g on.
class StateFixture {
 public:
  // The 100 groups of 20 fill values 2000 to 3999 exactly, so plain values must stay below 2000.
  // Element 5 of group 12, for example, is value 2000 + 240 + 5 = 2245.
  StateFixture() : values_(4000, 0), groups_(100) {
    for (uint32_t g = 0; g < groups_.size(); ++g) groups_[g] = {2000 + 20 * g, 1, 20};
    // The block points into the two vectors, so they must not be resized after this, and a copied
    // fixture would still point at the original's storage.
    block_ = {values_.data(), static_cast<uint32_t>(values_.size()),
              static_cast<uint32_t>(groups_.size()), groups_.data()};
  }
  void Value(uint32_t n, uint32_t v) { values_[n] = v; }
  // State values are raw 32-bit words, so a float is stored as its bit pattern and not converted
  // to an integer.
  void FloatValue(uint32_t n, float v) { values_[n] = std::bit_cast<uint32_t>(v); }
  // There is no range check: i must be below 20, or the write lands in the next group.
  void Group(uint32_t g, uint32_t i, uint32_t v) { values_[2000 + 20 * g + i] = v; }
  void Clear() { std::fill(values_.begin(), values_.end(), 0); }
  const StateBlock* block() const { return &block_; }

 private:
  std::vector<uint32_t> values_;
  std::vector<StateGroup> groups_;
  StateBlock block_;
};

// The members are initialised in this order, and each uses those before it: the pool needs chunks,
// the list needs the pool and sentinel, the recorder needs the list. They hold each other's
// addresses, so an object must not be copied or moved.
struct Recorded {
  HostChunks chunks;
  BlockPool* pool =
      BlockPool::Create(4, sizeof(ListLink), &HostChunks::Allocate, &HostChunks::Release, &chunks);
  ListLink sentinel;
  PoolList list{pool, &sentinel, 0};
  QueryRecorder recorder{{&HostChunks::Allocate, &chunks}, &list};
  // A sentinel linked to itself is the empty ring. New records are linked in right after it, so
  // Newest reads sentinel.next.
  Recorded() { sentinel.next = sentinel.previous = &sentinel; }
  const QueryRecord* Newest() const {
    return list.count == 0 ? nullptr : static_cast<const QueryRecord*>(sentinel.next->item);
  }
};

// A number can occur more than once, and which picks the occurrence. It is decremented only on a
// match: for query 49 with which = 1, the first match lowers it to 0 and the second is returned.
// Constant queries are skipped before their number is read.
const QueryEntry& Entry(uint32_t number, int which = 0) {
  for (size_t q = 0; q < QueryCount(); ++q) {
    const QueryEntry& entry = QueryAt(q);
    if (KindOf(entry) != QueryKind::kConstant && NumberOf(entry) == number && which-- == 0) {
      return entry;
    }
  }
  // The function must return a reference, so a missing number is marked as a failure and query 0
  // stands in.
  ADD_FAILURE() << "no query " << number;
  return QueryAt(0);
}

struct Set {
  bool group;
  uint32_t at;
  uint32_t value;
};
constexpr Set V(uint32_t n, uint32_t v) { return {false, n, v}; }
constexpr Set G(uint32_t g, uint32_t v) { return {true, g, v}; }

struct YesNoCase {
  uint32_t number;
  int which;
  uint32_t code;
  // True if the record should hold the argument, 5 in this test; otherwise it should hold 0.
  bool recordsIndex;
  uint32_t zeroAnswer;     // with every value 0
  std::vector<Set> match;  // makes the answer 1; empty: it never is
};

// Every yes/no query, argument 5: what it answers on an empty state and on one made to match.
TEST(StateQueries, EveryYesNoQueryAnswersRecordsAndReports) {
  const Tables tables = SyntheticTables();
  const std::vector<YesNoCase> cases = {
      {0, 0, 0, true, 1, {}},  // group 12 [i] is not 1: matches the empty state
      {1, 0, 1, true, 0, {G(12, 1)}},
      {2, 0, 2, true, 0, {G(12, 1), V(135, 1)}},
      {3, 0, 3, true, 0, {G(12, 1), V(135, 2)}},
      {4, 0, 4, false, 0, {V(127, 1)}},
      {7, 0, 5, false, 0, {V(163, 1)}},
      {8, 0, 6, false, 0, {}},
      {10, 0, 7, true, 0, {}},
      {14, 0, 8, true, 0, {G(27, 1)}},
      {15, 0, 9, false, 0, {V(163, 1), V(165, 1)}},
      {16, 0, 10, false, 0, {V(934, 9)}},
      {17, 0, 11, false, 0, {V(935, 9)}},
      {18, 0, 12, false, 0, {V(170, 2)}},
      {19, 0, 13, false, 1, {}},
      {20, 0, 14, false, 0, {V(170, 1)}},
      {21, 0, 15, false, 0, {V(165, 3)}},
      {22, 0, 16, false, 0, {V(165, 1)}},
      {23, 0, 17, false, 0, {V(165, 2)}},
      {32, 0, 18, false, 0, {V(615, 1)}},
      {33, 0, 19, true, 0, {G(14, 1)}},
      {34, 0, 20, true, 0, {G(14, 2)}},
      {35, 0, 21, true, 0, {G(14, 3)}},
      {36, 0, 22, false, 0, {V(926, 1)}},
      {38, 0, 23, false, 0, {V(582, 1)}},
      {39, 0, 24, true, 0, {}},
      {44, 0, 25, true, 0, {G(20, 1), G(23, 1)}},
      {45, 0, 26, true, 0, {G(20, 1)}},
      {46, 0, 27, false, 1, {}},
      {47, 0, 28, false, 0, {G(23, 1)}},
      {48, 0, 29, false, 0, {G(22, 1)}},
      {49, 0, 30, false, 0, {G(22, 2)}},
      {49, 1, 30, false, 1, {}},
      {52, 0, 32, false, 0, {}},
      {53, 0, 33, true, 0, {G(48, 7)}},
      {57, 0, 34, false, 1, {}},
      {58, 0, 35, false, 0, {G(37, 1)}},
      {59, 0, 36, false, 0, {G(37, 2)}},
      {60, 0, 37, false, 0, {V(971, 1)}},
      {63, 0, 38, false, 0, {}},
      {91, 0, 39, false, 1, {}},
      {92, 0, 40, false, 0, {V(171, 1)}},
      {101, 0, 41, false, 0, {}},
      {105, 0, 43, false, 0, {G(7, 1)}},
  };
  // Counting the yes/no queries in the real table means that adding one fails here until it has a
  // case. The total of 81 is these 43, the 12 constants checked further down and 26 of other
  // kinds.
  size_t yesNo = 0;
  for (size_t q = 0; q < QueryCount(); ++q) yesNo += KindOf(QueryAt(q)) == QueryKind::kYesNo;
  EXPECT_EQ(cases.size(), yesNo);
  EXPECT_EQ(QueryCount(), 81u);

  for (const YesNoCase& c : cases) {
    SCOPED_TRACE(c.number);
    const QueryEntry& entry = Entry(c.number, c.which);
    StateFixture state;
    Recorded recorded;
    Reports reports;
    EXPECT_EQ(RunQuery(tables, entry, state.block(), 5, &recorded.recorder, nullptr, nullptr),
              c.zeroAnswer);
    for (const Set& s : c.match)
      s.group ? state.Group(s.at, 5, s.value) : state.Value(s.at, s.value);
    // A case with no match list keeps the answer it gave on the empty state; query 19, for
    // example, stays 1.
    const uint32_t matched = c.match.empty() ? c.zeroAnswer : 1;
    std::vector<std::string> texts;
    // The lambda captures nothing, so the vector that collects the texts travels through the
    // context pointer.
    const QueryReportFn collect = [](void* context, std::string_view format, FormatArgs args) {
      std::vector<char> out(256);
      FormatBounded(out.data(), out.size(), format, args);
      static_cast<std::vector<std::string>*>(context)->emplace_back(out.data());
    };
    EXPECT_EQ(RunQuery(tables, entry, state.block(), 5, &recorded.recorder, collect, &texts),
              matched);
    // Both runs leave a record, and the newest belongs to the second. Only that run was given
    // collect, hence exactly one text.
    ASSERT_NE(recorded.Newest(), nullptr);
    EXPECT_EQ(recorded.Newest()->code, c.code);
    EXPECT_EQ(recorded.Newest()->argument, c.recordsIndex ? 5u : 0u);
    EXPECT_EQ(recorded.Newest()->answer, matched);
    ASSERT_EQ(texts.size(), 1u);
    // The added space keeps a longer name that starts the same way from matching.
    EXPECT_NE(texts[0].find(tables.queryNames[c.number] + " "), std::string::npos) << texts[0];
    EXPECT_TRUE(reports.Lines().empty());
  }
}

struct ValueCase {
  uint32_t number;
  std::vector<Set> state;
  std::vector<std::pair<uint32_t, float>> floats;  // value numbers given as floats
  uint32_t expected;
};

TEST(StateQueries, EveryValueQueryWritesItsWord) {
  const Tables tables = SyntheticTables();
  const auto w = [](float f) { return std::bit_cast<uint32_t>(f); };
  const uint32_t fGroup = 0x3FC00000;  // 1.5 in a group element
  // Query 27 with both mode values set gives 1 / (5 - 1) = 0.25, and with equal ends, where that
  // would divide by zero, the largest finite float. Query 54 reads its element as signed, so the
  // word for -3 gives -3.0. Query 67 turns a count of 4 into 3 plus the offset. Query 89 picks its
  // lane entry at 4 * group 91 + group 92: 2 and 1 give 9, 1 and 3 give 7.
  const std::vector<ValueCase> cases = {
      {9, {}, {{1000, 2.5f}}, w(2.5f)},
      {11, {G(16, fGroup)}, {}, fGroup},
      {24, {}, {{166, 3.5f}}, w(3.5f)},
      {25, {}, {{168, 4.5f}}, w(4.5f)},
      {26, {V(165, 3), V(170, 1)}, {{166, 6.5f}}, w(6.5f)},
      {26, {V(170, 1)}, {{166, 6.5f}}, w(0.0f)},
      {27, {V(165, 3), V(170, 1)}, {{166, 1.0f}, {167, 5.0f}}, w(0.25f)},
      {27, {V(165, 3), V(170, 1)}, {{166, 2.0f}, {167, 2.0f}}, 0x7F7FFFFFu},
      {27, {V(170, 1)}, {{168, 2.0f}}, w(1.0f / (tables.queryRangeScale / 2.0f))},
      {51, {G(86, fGroup)}, {}, fGroup},
      {54, {G(48, static_cast<uint32_t>(-3))}, {}, w(-3.0f)},
      {62, {G(89, 8)}, {}, 0x40000002u},
      {64, {}, {}, w(0.0f)},
      {65, {G(26, fGroup)}, {}, fGroup},
      {66, {G(25, fGroup)}, {}, fGroup},
      {67, {V(581, 1), V(580, 4)}, {}, w(3.0f + tables.queryCountOffset)},
      {67, {}, {}, w(tables.queryCountBase)},
      {69, {}, {{1001, 7.5f}}, w(7.5f)},
      {70, {}, {{1002, 8.5f}}, w(8.5f)},
      {72, {G(17, fGroup)}, {}, fGroup},
      {73, {G(18, fGroup)}, {}, fGroup},
      {74, {G(19, fGroup)}, {}, fGroup},
      {75, {}, {{167, 9.5f}}, w(9.5f)},
      {88, {}, {}, 0x4B000000u},
      {89, {G(91, 2), G(92, 1)}, {}, (tables.queryLaneTable[9] | 0x4B0200u) << 8},
      {89, {G(91, 1), G(92, 3)}, {}, (tables.queryLaneTable[7] | 0x4B0700u) << 8},
      {90, {G(90, 5)}, {}, 0x4B000005u},
      {103, {}, {{130, -0.25f}}, w(-0.25f)},
      {104, {}, {{129, 10.5f}}, w(10.5f)},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.number);
    StateFixture state;
    for (const Set& s : c.state)
      s.group ? state.Group(s.at, 5, s.value) : state.Value(s.at, s.value);
    for (const auto& [n, f] : c.floats) state.FloatValue(n, f);
    Reports reports;
    // Some queries rightly write 0, so out starts with a value no case expects; a query that wrote
    // nothing would then fail.
    uint32_t out = 0xDEADBEEF;
    EXPECT_EQ(RunQuery(tables, Entry(c.number), state.block(), 5, &out, nullptr, nullptr), 1u);
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(reports.Lines().empty());
  }
  // Constant queries need no state. The n-th one met in table order must give queryConstants[n],
  // so place advances only on constants.
  size_t place = 0;
  for (size_t q = 0; q < QueryCount(); ++q) {
    const QueryEntry& entry = QueryAt(q);
    if (KindOf(entry) != QueryKind::kConstant) continue;
    uint32_t out = 0;
    EXPECT_EQ(RunQuery(tables, entry, nullptr, 0, &out, nullptr, nullptr), 1u);
    EXPECT_EQ(out, w(tables.queryConstants[place++]));
  }
  EXPECT_EQ(place, 12u);
}

TEST(StateQueries, NullStateAnswersZeroAndFailedLookupsReadNothing) {
  const Tables tables = SyntheticTables();
  Reports reports;
  for (size_t q = 0; q < QueryCount(); ++q) {
    const QueryEntry& entry = QueryAt(q);
    // Ten words leave room for a whole FetchState, the ten-value result of query 31.
    uint32_t out[10] = {};
    RunQuery(tables, entry, nullptr, 3, out, nullptr, nullptr);  // no crash, whatever the query
  }
  reports.Clear();
  uint32_t out = 7;
  EXPECT_EQ(RunQuery(tables, Entry(4), nullptr, 0, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(RunQuery(tables, Entry(103), nullptr, 0, &out, nullptr, nullptr), 0u);
  // A query that fails on null state returns 0 and leaves the caller's word as it was.
  EXPECT_EQ(out, 7u);
  EXPECT_EQ(reports.Lines(), (std::vector<int>{733, 3379}));

  StateFixture state;
  reports.Clear();
  // Index 25 is past the group's 20 elements; unchecked, it would reach element 5 of group 13. The
  // failed lookup counts as 0, which is not 1, so query 0 still answers 1.
  EXPECT_EQ(RunQuery(tables, Entry(0), state.block(), 25, nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(reports.Lines(), (std::vector<int>{505, 634}));  // index check, then the lookup
}

TEST(StateQueries, FetchStateStateRowAndTheLostRecord) {
  const Tables tables = SyntheticTables();
  Reports reports;
  StateFixture state;
  state.Group(15, 5, 0x1234);
  FetchState fetch{};
  StateQuery31(tables, state.block(), 5, &fetch, nullptr, nullptr);
  EXPECT_EQ(fetch, (FetchState{0, 0x1234, 3, 3, 3, 7, 7, 3, 3, 1}));
  // Query 31 takes only some of a group's elements: 16 and -1 both give 0 in fetch[1], replacing
  // the earlier 0x1234, and neither makes a report.
  StateQuery31(tables, state.block(), 16, &fetch, nullptr, nullptr);
  EXPECT_EQ(fetch[1], 0u);
  StateQuery31(tables, state.block(), -1, &fetch, nullptr, nullptr);
  EXPECT_EQ(fetch[1], 0u);

  state.Value(567, 2);
  // Rows step by 3, but types 2 and 3 are swapped: type 3 gives row 8 and type 2 gives row 11.
  const std::map<uint32_t, uint32_t> rows = {{0, 2}, {1, 5}, {3, 8}, {2, 11}};
  for (const auto& [type, row] : rows) {
    state.Value(974, type);
    uint32_t out = 0;
    EXPECT_EQ(StateQuery61(tables, state.block(), &out, nullptr, nullptr), 1u);
    EXPECT_EQ(out, row);
  }
  EXPECT_TRUE(reports.Lines().empty());
  // Type 4 has no row, so the query reports and out keeps its 99.
  state.Value(974, 4);
  uint32_t out = 99;
  StateQuery61(tables, state.block(), &out, nullptr, nullptr);
  EXPECT_EQ(out, 99u);
  // A 4 in group 91 is refused with a report, and the word is built without any lane bits.
  state.Group(91, 5, 4);
  RunQuery(tables, Entry(89), state.block(), 5, &out, nullptr, nullptr);
  EXPECT_EQ(out, 0x4B070000u);
  EXPECT_EQ(reports.Lines(), (std::vector<int>{2816, 4450}));

  reports.Clear();
  HostChunks none(0);
  // With no list and no chunks to make one from, the record is lost, but the query must still
  // answer 1. Recording without a recorder returns 16.
  QueryRecorder lost{{&HostChunks::Allocate, &none}, nullptr};
  state.Value(127, 1);
  EXPECT_EQ(RunQuery(tables, Entry(4), state.block(), 0, &lost, nullptr, nullptr), 1u);
  EXPECT_EQ(QueryRecorder::Record(tables, nullptr, 4, 0, 1), 16u);
  EXPECT_EQ(reports.Lines(), (std::vector<int>{1186, 1177}));
}

TEST(StateQueries, ReportsGoToTheInformationLogWithFloatText) {
  const Tables tables = SyntheticTables();
  StateFixture state;
  state.FloatValue(130, -0.25f);
  std::vector<char> text(InfoLog::kSize);
  InfoLog log{&tables, text.data(), 0, 0};
  uint32_t out = 0;
  RunQuery(tables, Entry(103), state.block(), 0, &out, &InfoLog::Print, &log);
  // Without a context, Print must drop the message, so the count stays at 1 and the exact
  // comparison below finds only the first text.
  RunQuery(tables, Entry(4), state.block(), 0, nullptr, &InfoLog::Print, nullptr);  // no context
  EXPECT_EQ(log.messageCount, 1u);
  const std::string expected =
      tables.logPrefixText + tables.queryNames[103] + " 103: -0.250000000\n";
  EXPECT_EQ(std::string(text.data()), expected);
}

}  // namespace
}  // namespace game::auxlib
