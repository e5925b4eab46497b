/*
 * Evaluates rows of a constant table against a block of state values. RunQuery takes one row: a
 * getter answers from Tables at once, while the others pass the row's state and index checks
 * first. A yes/no row then tests its conditions through Holds, and a value row gets its word from
 * ValueWord, apart from two rules that RunQuery works out itself. State reads go through the
 * StateBlock getters, which turn a refused read into 0, so a bad index is reported but does not
 * stop the query. The report comes last, after the record or output word has been written.
 */
#include "game/auxlib/queries.h"

#include <bit>

#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace query_rules {

enum class Source : uint8_t { kNone, kValue, kGroup };
enum class Op : uint8_t { kEqual, kNotEqual, kAtLeast };
// One test on the state: `index` is a value number for kValue and a group number for kGroup, where
// the element comes from the query's argument. The default, kNone, holds without reading, which
// lets a row with a single test leave its second slot empty.
struct Condition {
  Source source = Source::kNone;
  uint16_t index = 0;
  Op op = Op::kEqual;
  uint32_t constant = 0;
};
// The enumerator's value indexes tables.queryReports, so the order must match that table. Report
// passes the query's argument only for kR2 and kR4.
enum class Form : uint8_t { kR1, kR2, kR3, kR4 };
enum class ValueRule : uint8_t {
  kFloat,
  kFloatGroup,
  kQuery26,
  kQuery27,
  kFetchState,
  kGroupIntAsFloat,
  kStateRow,
  kQuery62,
  kZero,
  kQuery67,
  kTwoPow23,
  kQuery89,
  kQuery90,
};

constexpr Condition V(uint16_t n, uint32_t constant, Op op = Op::kEqual) {
  return {Source::kValue, n, op, constant};
}
constexpr Condition G(uint16_t g, uint32_t constant, Op op = Op::kEqual) {
  return {Source::kGroup, g, op, constant};
}
constexpr Op kNot = Op::kNotEqual;

}  // namespace query_rules
using namespace query_rules;

namespace {
constexpr const char* kLookupFile = "state_block.cpp";
constexpr const char* kRecorderFile = "query_recorder.cpp";
constexpr const char* kQueryFile = "state_queries.cpp";
}  // namespace

struct QueryEntry {
  QueryKind kind = QueryKind::kYesNo;
  uint8_t number = 0;  // for a constant getter, its place among the getters
  uint8_t code = 0;
  // Both must hold for a yes. If the first has source kNone, RunQuery answers 0 without testing
  // either.
  std::array<Condition, 2> conditions{};
  // When false, the record carries 0 in place of the argument; the report does not depend on this
  // flag.
  bool recordsArgument = false;
  Form form = Form::kR1;
  uint16_t stateLine = 0;  // 0: no state check
  // Line numbers for the two index checks, upper bound first. A zero in the first slot turns both
  // checks off.
  std::array<uint16_t, 2> indexLines{};
  ValueRule rule = ValueRule::kFloat;
  uint16_t operand = 0;  // the value or group number of a value query
};

namespace {

constexpr QueryEntry YesNo(uint8_t number, uint8_t code, std::array<Condition, 2> conditions,
                           bool recordsArgument, Form form, uint16_t stateLine,
                           std::array<uint16_t, 2> indexLines = {}) {
  QueryEntry entry;
  entry.kind = QueryKind::kYesNo;
  entry.number = number;
  entry.code = code;
  entry.conditions = conditions;
  entry.recordsArgument = recordsArgument;
  entry.form = form;
  entry.stateLine = stateLine;
  entry.indexLines = indexLines;
  return entry;
}
constexpr QueryEntry Value(uint8_t number, ValueRule rule, uint16_t operand, Form form,
                           uint16_t stateLine) {
  QueryEntry entry;
  entry.kind = QueryKind::kValue;
  entry.number = number;
  entry.rule = rule;
  entry.operand = operand;
  entry.form = form;
  entry.stateLine = stateLine;
  return entry;
}
constexpr QueryEntry Constant(uint8_t place) {
  QueryEntry entry;
  entry.kind = QueryKind::kConstant;
  entry.number = place;
  return entry;
}

// Two empty conditions. Holds would accept each of them, so the fixed "no" depends on RunQuery
// testing the first source before it calls Holds.
constexpr std::array<Condition, 2> kNever{};
constexpr bool kArg = true;
constexpr bool kZeroArg = false;
using QF = Form;
using QR = ValueRule;

// Order matters to callers of QueryAt and to EntryNumbered, which takes the first match: looking
// up 49 finds the row that wants group 22 equal to 2, and the row that wants 0 is reached only by
// index. Both of those rows record code 30.
constexpr QueryEntry kQueries[] = {
    YesNo(0, 0, {G(12, 1, kNot)}, kArg, QF::kR2, 504, {505, 506}),
    YesNo(1, 1, {G(12, 1), V(135, 0)}, kArg, QF::kR2, 561, {562, 563}),
    YesNo(2, 2, {G(12, 1), V(135, 1)}, kArg, QF::kR2, 619, {620, 621}),
    YesNo(3, 3, {G(12, 1), V(135, 2)}, kArg, QF::kR2, 677, {678, 679}),
    YesNo(4, 4, {V(127, 1)}, kZeroArg, QF::kR1, 733),
    YesNo(7, 5, {V(163, 0, kNot), V(165, 0)}, kZeroArg, QF::kR1, 817),
    YesNo(8, 6, kNever, kZeroArg, QF::kR1, 0),
    Value(9, QR::kFloat, 1000, QF::kR3, 3516),
    YesNo(10, 7, kNever, kArg, QF::kR2, 0),
    Value(11, QR::kFloatGroup, 16, QF::kR4, 3620),
    YesNo(14, 8, {G(27, 1)}, kArg, QF::kR2, 0),
    YesNo(15, 9, {V(163, 0, kNot), V(165, 0, kNot)}, kZeroArg, QF::kR1, 1097),
    YesNo(16, 10, {V(934, 0, kNot)}, kZeroArg, QF::kR1, 1154),
    YesNo(17, 11, {V(935, 0, kNot)}, kZeroArg, QF::kR1, 1208),
    YesNo(18, 12, {V(170, 2)}, kZeroArg, QF::kR1, 1262),
    YesNo(19, 13, {V(170, 0)}, kZeroArg, QF::kR1, 1316),
    YesNo(20, 14, {V(170, 1)}, kZeroArg, QF::kR1, 1367),
    YesNo(21, 15, {V(165, 3)}, kZeroArg, QF::kR1, 1471),
    YesNo(22, 16, {V(165, 1)}, kZeroArg, QF::kR1, 1521),
    YesNo(23, 17, {V(165, 2)}, kZeroArg, QF::kR1, 1571),
    Value(24, QR::kFloat, 166, QF::kR3, 4163),
    Value(25, QR::kFloat, 168, QF::kR3, 4225),
    Value(26, QR::kQuery26, 0, QF::kR3, 3754),
    Value(27, QR::kQuery27, 0, QF::kR3, 3800),
    Value(31, QR::kFetchState, 15, QF::kR2, 2877),
    YesNo(32, 18, {V(615, 1)}, kZeroArg, QF::kR1, 1622),
    YesNo(33, 19, {G(14, 1)}, kArg, QF::kR2, 1676),
    YesNo(34, 20, {G(14, 2)}, kArg, QF::kR2, 1726),
    YesNo(35, 21, {G(14, 3)}, kArg, QF::kR2, 1777),
    YesNo(36, 22, {V(926, 1)}, kZeroArg, QF::kR1, 2527),
    YesNo(38, 23, {V(582, 1)}, kZeroArg, QF::kR1, 1828),
    YesNo(39, 24, kNever, kArg, QF::kR2, 1877),
    YesNo(44, 25, {G(20, 1), G(23, 1)}, kArg, QF::kR2, 1932),
    YesNo(45, 26, {G(20, 1), G(21, 0)}, kArg, QF::kR2, 1991),
    YesNo(46, 27, {G(23, 0)}, kZeroArg, QF::kR2, 2047),
    YesNo(47, 28, {G(23, 1)}, kZeroArg, QF::kR2, 2102),
    YesNo(48, 29, {G(22, 1)}, kZeroArg, QF::kR2, 2155),
    YesNo(49, 30, {G(22, 2)}, kZeroArg, QF::kR2, 2208),
    YesNo(49, 30, {G(22, 0)}, kZeroArg, QF::kR2, 2261),
    Value(51, QR::kFloatGroup, 86, QF::kR4, 4098),
    YesNo(52, 32, kNever, kZeroArg, QF::kR2, 2576),
    YesNo(53, 33, {G(48, 2, Op::kAtLeast)}, kArg, QF::kR2, 2631),
    Value(54, QR::kGroupIntAsFloat, 48, QF::kR3, 4133),
    YesNo(57, 34, {G(37, 0)}, kZeroArg, QF::kR2, 2316),
    YesNo(58, 35, {G(37, 1)}, kZeroArg, QF::kR2, 2371),
    YesNo(59, 36, {G(37, 2)}, kZeroArg, QF::kR2, 2426),
    YesNo(60, 37, {V(971, 1)}, kZeroArg, QF::kR1, 0),
    Value(61, QR::kStateRow, 0, QF::kR1, 0),
    Value(62, QR::kQuery62, 89, QF::kR4, 4363),
    YesNo(63, 38, kNever, kZeroArg, QF::kR2, 988),
    Value(64, QR::kZero, 0, QF::kR4, 4257),
    Value(65, QR::kFloatGroup, 26, QF::kR4, 4293),
    Value(66, QR::kFloatGroup, 25, QF::kR4, 4327),
    Value(67, QR::kQuery67, 0, QF::kR3, 3457),
    Value(69, QR::kFloat, 1001, QF::kR3, 3546),
    Value(70, QR::kFloat, 1002, QF::kR3, 3577),
    Value(72, QR::kFloatGroup, 17, QF::kR4, 3654),
    Value(73, QR::kFloatGroup, 18, QF::kR4, 3688),
    Value(74, QR::kFloatGroup, 19, QF::kR4, 3721),
    Value(75, QR::kFloat, 167, QF::kR3, 4195),
    Value(88, QR::kTwoPow23, 0, QF::kR4, 0),
    Value(89, QR::kQuery89, 0, QF::kR4, 4437),
    Value(90, QR::kQuery90, 90, QF::kR4, 4490),
    YesNo(91, 39, {V(157, 1, kNot)}, kZeroArg, QF::kR2, 2690),
    YesNo(92, 40, {V(171, 1)}, kZeroArg, QF::kR1, 1421),
    YesNo(101, 41, kNever, kZeroArg, QF::kR2, 2744),
    Value(103, QR::kFloat, 130, QF::kR3, 3379),
    Value(104, QR::kFloat, 129, QF::kR3, 3411),
    YesNo(105, 43, {G(7, 1)}, kZeroArg, QF::kR2, 447),
    Constant(0),
    Constant(1),
    Constant(2),
    Constant(3),
    Constant(4),
    Constant(5),
    Constant(6),
    Constant(7),
    Constant(8),
    Constant(9),
    Constant(10),
    Constant(11),
};
static_assert(std::size(kQueries) == 81);

// Getters are skipped because their number is a place from 0 to 11, not a query number: asking for
// 5, which no other row carries, would otherwise return a getter. A number that is not found falls
// back to the first row, query 0.
const QueryEntry& EntryNumbered(uint32_t number) {
  for (const QueryEntry& entry : kQueries) {
    if (entry.kind != QueryKind::kConstant && entry.number == number) return entry;
  }
  return kQueries[0];
}

// Comparisons are unsigned. A refused read arrives here as 0, so it satisfies a condition that
// asks for equality with 0.
bool Holds(const Tables& tables, const StateBlock* state, const Condition& condition,
           uint32_t index) {
  uint32_t value = 0;
  switch (condition.source) {
    case Source::kNone:
      return true;
    case Source::kValue:
      value = StateBlock::GetInt(tables, state, condition.index);
      break;
    case Source::kGroup:
      value = StateBlock::GetGroupInt(tables, state, condition.index, index);
      break;
  }
  switch (condition.op) {
    case Op::kEqual:
      return value == condition.constant;
    case Op::kNotEqual:
      return value != condition.constant;
    case Op::kAtLeast:
      return value >= condition.constant;
  }
  return false;
}

// Both the function and its context must be given, otherwise nothing is reported. The argument
// array lives only for the duration of the call.
void Report(const Tables& tables, const QueryEntry& entry, QueryReportFn report, void* context,
            int32_t argument, FormatArg answer) {
  if (report == nullptr || context == nullptr) return;
  const std::string& name = tables.queryNames[entry.number];
  const FormatArg number = static_cast<int32_t>(entry.number);
  const size_t form = static_cast<size_t>(entry.form);
  if (entry.form == Form::kR1 || entry.form == Form::kR3) {
    const FormatArg args[] = {std::string_view(name), number, answer};
    report(context, tables.queryReports[form], FormatArgs(args));
  } else {
    const FormatArg args[] = {std::string_view(name), number, argument, answer};
    report(context, tables.queryReports[form], FormatArgs(args));
  }
}

// Keeps the bit pattern instead of converting: 1.0f becomes 0x3F800000, not 1.
uint32_t Word(float value) { return std::bit_cast<uint32_t>(value); }

// Computes the output word for the value rules that need no special output handling. Most rules
// build a float and return its bits, while some assemble the bits directly with integer
// operations.
uint32_t ValueWord(const Tables& tables, const QueryEntry& entry, const StateBlock* state,
                   uint32_t i) {
  const auto getInt = [&](uint32_t n) { return StateBlock::GetInt(tables, state, n); };
  const auto getFloat = [&](uint32_t n) { return StateBlock::GetFloat(tables, state, n); };
  const auto groupInt = [&](uint32_t g) { return StateBlock::GetGroupInt(tables, state, g, i); };
  switch (entry.rule) {
    case QR::kFloat:
      return Word(getFloat(entry.operand));
    case QR::kFloatGroup:
      return Word(StateBlock::GetGroupFloat(tables, state, entry.operand, i));
    case QR::kQuery26: {
      // Value 166 counts only while value 165 is 3; otherwise the answer is 0.0. The check on
      // value 170 just reports, and the computed value is returned whether or not it passes.
      const float value = getInt(165) == 3 ? getFloat(166) : 0.0f;
      Check(tables, getInt(170) == 1, "value(170) == 1", kQueryFile, 3767);
      return Word(value);
    }
    case QR::kQuery27: {
      float value;
      if (getInt(165) == 3) {
        // Reciprocal of the distance between values 166 and 167: 2.0 and 6.0 give 1 / 4 = 0.25. An
        // empty distance gives the largest finite float, 0x7F7FFFFF, instead of dividing by zero.
        const float d = getFloat(167) - getFloat(166);
        value = d == 0.0f ? std::bit_cast<float>(0x7F7FFFFFu) : 1.0f / d;
      } else {
        // Two divisions, equal to value 168 over the scale except for rounding, so folding them
        // into one could change the last bit. With a scale of 8 and a value of 2, e is 4 and the
        // answer 0.25.
        const float e = tables.queryRangeScale / getFloat(168);
        value = 1.0f / e;
      }
      Check(tables, getInt(170) == 1, "value(170) == 1", kQueryFile, 3827);
      return Word(value);
    }
    case QR::kGroupIntAsFloat:
      // The signed cast comes first so that 0xFFFFFFFF becomes -1.0 and not about 4.29e9.
      return Word(static_cast<float>(static_cast<int32_t>(groupInt(entry.operand))));
    case QR::kQuery62:
      // The shift drops the low two bits and clears bits 30 and 31, so the OR cannot collide with
      // the value. An element of 8 gives 2 | 0x40000000 = 0x40000002.
      return (groupInt(entry.operand) >> 2) | 0x40000000u;
    case QR::kZero:
      return Word(0.0f);
    case QR::kQuery67:
      // The subtraction wraps in unsigned arithmetic and the signed cast undoes that: value 580 at
      // 0 contributes -1.0 before the offset is added. Unless value 581 is 1, the base constant is
      // returned alone.
      if (getInt(581) == 1) {
        return Word(static_cast<float>(static_cast<int32_t>(getInt(580) - 1)) +
                    tables.queryCountOffset);
      }
      return Word(tables.queryCountBase);
    case QR::kTwoPow23:
      // The bits of 8388608.0, which is 2 to the power 23.
      return 0x4B000000u;
    case QR::kQuery89: {
      // Elements of groups 91 and 92 act as row and column of a 4 by 4 table: 2 and 1 read entry 2
      // * 4 + 1 = 9, and rows 2 and 3 also switch the high part to 0x4B0200. If either is above 3,
      // the table is not read and the result is 0x4B0700 << 8 = 0x4B070000.
      const uint32_t a = StateBlock::GetGroupInt(tables, state, 91, i);
      const uint32_t b = StateBlock::GetGroupInt(tables, state, 92, i);
      uint32_t w = 0;
      uint32_t h = 0x4B0700u;
      if (a <= 3 && b <= 3) {
        w = tables.queryLaneTable[a * 4 + b];
        if (a >= 2) h = 0x4B0200u;
      } else {
        ReportCheck(tables, "row < 4 && column < 4", kQueryFile, 4450);
      }
      return (w | h) << 8;
    }
    case QR::kQuery90:
      // For an element below 2 to the power 23, the word read as a float is 8388608 plus that
      // element: 5 gives 0x4B000005, or 8388613.0.
      return groupInt(entry.operand) | 0x4B000000u;
    // RunQuery answers these two rules before it would call here.
    case QR::kFetchState:
    case QR::kStateRow:
      break;
  }
  return 0;
}

}  // namespace

uint32_t StateBlock::GetInt(const Tables& tables, const StateBlock* block, uint32_t n) {
  // The null test must come first, since the count is read through the same pointer.
  if (!Check(tables, block != nullptr && n < block->valueCount, "n < valueCount", kLookupFile,
             309)) {
    return 0;
  }
  return block->values[n];
}

float StateBlock::GetFloat(const Tables& tables, const StateBlock* block, uint32_t n) {
  if (!Check(tables, block != nullptr && n < block->valueCount, "n < valueCount", kLookupFile,
             338)) {
    return 0.0f;
  }
  // The stored word already holds float bits, so it is reinterpreted, not converted.
  return std::bit_cast<float>(block->values[n]);
}

namespace {
// Turns a group element into a value number; `n` is written only on success. The caller passes its
// own `line`, so integer and float lookups are told apart in reports.
bool GroupElement(const Tables& tables, const StateBlock* block, uint32_t g, uint32_t i, int line,
                  uint32_t* n) {
  if (!Check(tables, block != nullptr && g < block->groupCount, "g < groupCount", kLookupFile,
             line)) {
    return false;
  }
  const StateGroup& group = block->groups[g];
  // With first 100, stride 4 and index 2 the value number is 108. This test bounds only the index;
  // the callers pass the number on to GetInt or GetFloat, which check it against valueCount. A
  // negative argument arrives as a huge unsigned index and normally fails here.
  if (!Check(tables, i < group.count, "i < group.count", kLookupFile, line)) return false;
  *n = group.first + group.stride * i;
  return true;
}
}  // namespace

uint32_t StateBlock::GetGroupInt(const Tables& tables, const StateBlock* block, uint32_t g,
                                 uint32_t i) {
  uint32_t n = 0;
  return GroupElement(tables, block, g, i, 634, &n) ? GetInt(tables, block, n) : 0;
}

float StateBlock::GetGroupFloat(const Tables& tables, const StateBlock* block, uint32_t g,
                                uint32_t i) {
  uint32_t n = 0;
  return GroupElement(tables, block, g, i, 670, &n) ? GetFloat(tables, block, n) : 0.0f;
}

// The record is built in memory from the recorder's own hook and then pushed on its list; nothing
// here frees it. A missing hook is treated like one that returned null.
uint32_t QueryRecorder::Record(const Tables& tables, QueryRecorder* recorder, uint32_t code,
                               uint32_t argument, uint32_t answer) {
  if (!Check(tables, recorder != nullptr, "recorder != NULL", kRecorderFile, 1177)) return 16;
  void* memory = recorder->allocation.allocate != nullptr
                     ? recorder->allocation.allocate(recorder->allocation.data, sizeof(QueryRecord))
                     : nullptr;
  if (memory == nullptr) {
    ReportCheck(tables, "record != NULL", kRecorderFile, 1186);
    return 16;
  }
  auto* record = new (memory) QueryRecord{0, code, argument, answer};
  PoolList::Push(tables, recorder->list, record);
  return 0;
}

size_t QueryCount() { return std::size(kQueries); }
// The index is used unchecked and must be below QueryCount().
const QueryEntry& QueryAt(size_t index) { return kQueries[index]; }
QueryKind KindOf(const QueryEntry& entry) { return entry.kind; }
uint32_t NumberOf(const QueryEntry& entry) { return entry.number; }

// Returns the answer itself for a yes/no row and 1 for the other kinds. A failed state check
// returns 0 before any output, record or report, so for a yes/no row that 0 looks the same as a
// "no". The type behind `third` must match the row, because it is cast without a check.
uint32_t RunQuery(const Tables& tables, const QueryEntry& entry, const StateBlock* state,
                  int32_t argument, void* third, QueryReportFn report, void* context) {
  if (entry.kind == QueryKind::kConstant) {
    if (third != nullptr)
      *static_cast<uint32_t*>(third) = Word(tables.queryConstants[entry.number]);
    return 1;
  }
  if (entry.stateLine != 0 &&
      !Check(tables, state != nullptr, "state != NULL", kQueryFile, entry.stateLine)) {
    return 0;
  }
  const auto i = static_cast<uint32_t>(argument);
  if (entry.indexLines[0] != 0) {
    // These checks report but do not stop the query. The signed argument is tested because `i`
    // would hide a negative value.
    Check(tables, argument <= 15, "index <= 15", kQueryFile, entry.indexLines[0]);
    Check(tables, argument >= 0, "index >= 0", kQueryFile, entry.indexLines[1]);
  }

  if (entry.kind == QueryKind::kYesNo) {
    uint32_t answer = 0;
    if (entry.conditions[0].source != Source::kNone) {
      // The second condition is read only if the first holds, so a bad lookup in it goes
      // unreported when the first has already failed.
      answer = Holds(tables, state, entry.conditions[0], i) &&
                       Holds(tables, state, entry.conditions[1], i)
                   ? 1
                   : 0;
    }
    if (third != nullptr) {
      // Recorded for "no" as well as "yes". The status is ignored, so running out of memory does
      // not change the answer.
      QueryRecorder::Record(tables, static_cast<QueryRecorder*>(third), entry.code,
                            entry.recordsArgument ? i : 0, answer);
    }
    Report(tables, entry, report, context, argument, answer);
    return answer;
  }

  if (entry.rule == QR::kFetchState) {
    // Word 1 is a placeholder replaced by element `i` of group 15; the other nine words are fixed.
    // From index 16 up the group is not consulted and word 1 stays 0. The caller's buffer must
    // hold all ten words.
    FetchState fetch = {0, 0, 3, 3, 3, 7, 7, 3, 3, 1};
    if (i < 16) fetch[1] = StateBlock::GetGroupInt(tables, state, entry.operand, i);
    if (third != nullptr) *static_cast<FetchState*>(third) = fetch;
    Report(tables, entry, report, context, argument, fetch[1]);
    return 1;
  }
  auto* out = static_cast<uint32_t*>(third);
  if (entry.rule == QR::kStateRow) {
    const uint32_t type = StateBlock::GetInt(tables, state, 974);
    // Value 974 picks the row: 0 gives 2, 1 gives 5, 2 gives 11 and 3 gives 8. Otherwise the
    // output word is left as it was, yet the report still reads it and the call still returns 1,
    // so callers must set it beforehand.
    if (StateBlock::GetInt(tables, state, 567) == 2 && type <= 3) {
      constexpr uint32_t kRows[] = {2, 5, 11, 8};
      if (out != nullptr) *out = kRows[type];
    } else {
      ReportCheck(tables, "value(567) == 2 && value(974) <= 3", kQueryFile, 2816);
    }
    Report(tables, entry, report, context, argument, out != nullptr ? *out : 0u);
    return 1;
  }
  const uint32_t word = ValueWord(tables, entry, state, i);
  if (out != nullptr) *out = word;
  // The same test as in Report, made early so that the float is turned into text only when someone
  // will receive it.
  if (report != nullptr && context != nullptr) {
    const std::array<char, 32> text = FloatToText(tables, std::bit_cast<float>(word));
    Report(tables, entry, report, context, argument, std::string_view(text.data()));
  }
  return 1;
}

uint32_t StateQuery31(const Tables& tables, const StateBlock* state, int32_t index, FetchState* out,
                      QueryReportFn report, void* context) {
  return RunQuery(tables, EntryNumbered(31), state, index, out, report, context);
}

uint32_t StateQuery60(const Tables& tables, const StateBlock* state, int32_t argument,
                      QueryRecorder* recorder, QueryReportFn report, void* context) {
  return RunQuery(tables, EntryNumbered(60), state, argument, recorder, report, context);
}

uint32_t StateQuery61(const Tables& tables, const StateBlock* state, uint32_t* out,
                      QueryReportFn report, void* context) {
  return RunQuery(tables, EntryNumbered(61), state, 0, out, report, context);
}

}  // namespace game::auxlib
