// runtime/online/stats_records.h: the records the console's statistics, session and friends
// calls exchange with a title. They are native records in the console's arrangement: a read's
// results buffer holds the results header, then its views, rows and columns, each pointing at the
// next level inside the same buffer, so the title walks it exactly as on the console.
#pragma once

#include <array>
#include <cstdint>

namespace loom::online {

// Data types of a column or property.
enum : uint8_t {
  kDataContext = 0,
  kDataInt32 = 1,
  kDataInt64 = 2,
  kDataDouble = 3,
  kDataUnicode = 4,
  kDataFloat = 5,
  kDataBinary = 6,
  kDataDateTime = 7,
  kDataNull = 0xFF,
};

inline constexpr uint32_t kMaxStatsColumns = 64;
inline constexpr uint32_t kGamerNameSize = 16;  // with the terminator
// The column every view a song result writes opens with; a board ranks its rows by it.
inline constexpr uint32_t kRatingPropertyId = 0x20000001;

// The eight bytes of a typed value: 4-byte types in the first four.
union XUserValue {
  int32_t int32;
  int64_t int64;
  double real;
  float real32;
  uint64_t fileTime;
};

// A typed value; numbers only (no text or binary value ever reaches the statistics store).
struct XUserData {
  uint8_t type = kDataNull;
  XUserValue value{.int64 = 0};
};

struct XUserStatsColumnSet {
  uint32_t viewId = 0;
  uint32_t numColumnIds = 0;
  std::array<uint16_t, kMaxStatsColumns> columnIds{};
};

struct XUserStatsColumn {
  uint16_t columnId = 0;
  XUserData value;
};

struct XUserStatsRow {
  uint64_t xuid = 0;
  uint32_t rank = 0;
  int64_t rating = 0;
  std::array<char, kGamerNameSize> gamerName{};  // NUL-terminated
  uint32_t numColumns = 0;
  XUserStatsColumn* columns = nullptr;
};

struct XUserStatsView {
  uint32_t viewId = 0;
  uint32_t totalViewRows = 0;
  uint32_t numRows = 0;
  XUserStatsRow* rows = nullptr;
};

struct XUserStatsReadResults {
  uint32_t numViews = 0;
  XUserStatsView* views = nullptr;
};

struct XUserProperty {
  uint32_t propertyId = 0;
  XUserData value;
};

struct XSessionViewProperties {
  uint32_t viewId = 0;
  uint32_t numProperties = 0;
  const XUserProperty* properties = nullptr;
};

// The platform's description of a session (60 bytes on the console), filled by a host's create.
struct XSessionInfo {
  std::array<uint8_t, 60> bytes{};
};

// One friend of a friends enumeration (the parts a title reads).
struct XOnlineFriend {
  uint64_t xuid = 0;
  std::array<char, kGamerNameSize> gamertag{};
  uint32_t friendState = 0;  // bit 30: a request sent; bit 31: a request received
};

}  // namespace loom::online
