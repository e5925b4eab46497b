// game/auxlib/queries.h: the 81 state queries. Each reads a few values of a `StateBlock`,
// answers (yes/no, a fixed answer, or a value written to an output word), keeps a yes/no answer
// as a record when given a recorder, and reports itself through the caller's report function.
// They are one table-driven engine: the members differ only in their row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/auxlib/arena.h"
#include "game/auxlib/state_block.h"
#include "game/auxlib/trace.h"

namespace game::auxlib {

struct Tables;

struct QueryRecord {
  uint32_t zero = 0;
  uint32_t code = 0;
  uint32_t argument = 0;
  uint32_t answer = 0;
};

struct QueryRecorder {
  AllocationHook allocation;  // gives each record's 16 bytes, or null
  PoolList* list = nullptr;   // newest record first

  // 0, or 16 when the record cannot be had (reported).
  static uint32_t Record(const Tables& tables, QueryRecorder* recorder, uint32_t code,
                         uint32_t argument, uint32_t answer);
};

// Query 31's answer: ten words, word 1 the fetch constant's state value.
using FetchState = std::array<uint32_t, 10>;

enum class QueryKind : uint8_t { kYesNo, kValue, kConstant };

struct QueryEntry;
// The library's entry table: 43 yes/no queries, 26 value queries and 12 constant getters, in
// query-number order with the getters last. Two entries carry the number 49.
size_t QueryCount();
const QueryEntry& QueryAt(size_t index);
QueryKind KindOf(const QueryEntry& entry);
// The query number (0..105); the constant getters answer their place among the getters.
uint32_t NumberOf(const QueryEntry& entry);

// Runs an entry. `third` is the QueryRecorder of a yes/no query (or null) and the output word of
// a value query; query 61 ignores `argument`, and query 31 writes a FetchState.
uint32_t RunQuery(const Tables& tables, const QueryEntry& entry, const StateBlock* state,
                  int32_t argument, void* third, QueryReportFn report, void* context);

uint32_t StateQuery31(const Tables& tables, const StateBlock* state, int32_t index, FetchState* out,
                      QueryReportFn report, void* context);
uint32_t StateQuery60(const Tables& tables, const StateBlock* state, int32_t argument,
                      QueryRecorder* recorder, QueryReportFn report, void* context);
uint32_t StateQuery61(const Tables& tables, const StateBlock* state, uint32_t* out,
                      QueryReportFn report, void* context);

}  // namespace game::auxlib
