/*
 * Loads, reads and draws one page of an online leaderboard as a small state machine. Loading
 * starts a query at once or waits for the song statistics read; Update polls until rows arrive,
 * and Render draws only in the ready state. By-rank and around-user pages use the leaderboard
 * reader, while a friends page needs the friends list first and then the statistics reader. The
 * readers belong to the game instance and are reached through a replaceable LeaderboardNeighbours
 * object, and SetState tells the scripts about progress by message.
 */
#include "game/ui/leaderboard_element.h"

#include <fmt/format.h>

#include <algorithm>
#include <lua.hpp>
#include <string>

#include "game/flow/game_instance.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/script/screen_manager.h"
#include "game/ui/display_text.h"
#include "game/ui/text_renderer.h"

namespace game {
namespace {

LeaderboardNeighbours g_defaultNeighbours;
LeaderboardNeighbours* g_neighbours = &g_defaultNeighbours;

// Statistics column id of the value kinds 0 to 5.
constexpr uint32_t kKindColumnIds[6] = {2, 1, 3, 4, 5, 6};
constexpr uint32_t kFriendsRows = 101;  // the user and at most 100 friends
constexpr uint32_t kMaxFriends = 100;

// Gives User something to return a reference to when the index is out of range.
const UserRecord kNobody{};

}  // namespace

// A missing reader counts as not pending, so an element does not wait for a read that cannot end.
bool LeaderboardNeighbours::SongStatsPending() {
  const auto& reader = Game().songStatsReader;
  return reader != nullptr && reader->pending != 0;
}
const UserRecord& LeaderboardNeighbours::User(uint32_t userIndex) {
  return userIndex < kUserCount ? Game().userRecords[userIndex] : kNobody;
}
bool LeaderboardNeighbours::BoardGetRows(uint32_t viewId, const ColumnIdList& columns, bool reset) {
  const auto& reader = Game().leaderboardReader;
  return reader != nullptr && reader->AddColumnSet(viewId, &columns, reset);
}
bool LeaderboardNeighbours::BoardStartByRank(uint32_t firstRank, uint32_t count) {
  const auto& reader = Game().leaderboardReader;
  return reader != nullptr && reader->StartByRank(0, firstRank, count);
}
bool LeaderboardNeighbours::BoardStartAroundUser(const uint64_t* xuid, uint32_t count) {
  const auto& reader = Game().leaderboardReader;
  return reader != nullptr && reader->StartAroundUser(0, xuid, count);
}
// True means the read is over, not that it worked. With no reader the answer is true with the
// error left at 1, which UpdateReading turns into kFailed instead of polling forever.
bool LeaderboardNeighbours::BoardPoll(uint8_t* error) {
  *error = 1;
  const auto& reader = Game().leaderboardReader;
  return reader == nullptr || reader->Poll(error);
}
void LeaderboardNeighbours::BoardFormatRows(uint32_t viewId, LeaderboardRow* rows, uint32_t count) {
  if (const auto& reader = Game().leaderboardReader) {
    uint32_t total = 0;
    reader->FormatRows(viewId, rows, count, &total);
  }
}
void LeaderboardNeighbours::BoardReset() {
  if (const auto& reader = Game().leaderboardReader) reader->Reset();
}
bool LeaderboardNeighbours::StatsSetUsers(const uint64_t* xuids, uint32_t count) {
  const auto& reader = Game().statsReader;
  return reader != nullptr && reader->SetUsers(xuids, count);
}
bool LeaderboardNeighbours::StatsGetRows(uint32_t viewId, const ColumnIdList& columns, bool reset) {
  const auto& reader = Game().statsReader;
  return reader != nullptr && reader->AddColumnSet(viewId, &columns, reset);
}
bool LeaderboardNeighbours::StatsStart() {
  const auto& reader = Game().statsReader;
  return reader != nullptr && reader->Start(0);
}
// Follows the same rule as BoardPoll: a missing reader is a finished read with an error.
bool LeaderboardNeighbours::StatsPoll(uint8_t* error) {
  *error = 1;
  const auto& reader = Game().statsReader;
  return reader == nullptr || reader->Poll(error);
}
void LeaderboardNeighbours::StatsFormatRows(uint32_t viewId, LeaderboardRow* rows, uint32_t count) {
  if (const auto& reader = Game().statsReader) reader->FormatRows(viewId, rows, count);
}
void LeaderboardNeighbours::StatsReset() {
  if (const auto& reader = Game().statsReader) reader->Reset();
}
// Without a friends list this reports finished and FriendsGet returns 0, so the friends page goes
// on with the user alone.
bool LeaderboardNeighbours::FriendsPoll() {
  const auto& list = Game().friendsList;
  return list == nullptr || list->Poll();
}
uint32_t LeaderboardNeighbours::FriendsGet(uint64_t* xuids, uint32_t max) {
  const auto& list = Game().friendsList;
  return list != nullptr ? list->GetFriendXuids(xuids, max) : 0;
}

LeaderboardNeighbours& BoardNeighbours() { return *g_neighbours; }
// Null puts the default object back. Only the pointer is kept, so a replacement must outlive its
// use here.
void SetBoardNeighbours(LeaderboardNeighbours* neighbours) {
  g_neighbours = neighbours != nullptr ? neighbours : &g_defaultNeighbours;
}

void LeaderboardColumn::LoadFromTable(lua_State* state) {
  // This value marks a time that was not given; Render compares startTime with the same constant,
  // and a column whose start is missing is shown at all times.
  const float none = md::Data().kNegativeUnit;
  kind = GetTableInt(state, "type");
  justify = GetTableInt(state, "justify");
  offset = GetTableFloat(state, "offset");
  // Read only when given: the float reader would make a missing window 0.0.
  startTime = GetTableFieldType(state, "start_time") == kLuaFieldNumber
                  ? GetTableFloat(state, "start_time")
                  : none;
  endTime = GetTableFieldType(state, "end_time") == kLuaFieldNumber
                ? GetTableFloat(state, "end_time")
                : none;
}

LeaderboardElement::LeaderboardElement() { ownRenderState.flags = 0; }

LeaderboardElement::~LeaderboardElement() {
  // A read still running is the shared readers'; whichever element started it, it stops here.
  BoardNeighbours().StatsReset();
  BoardNeighbours().BoardReset();
}

void LeaderboardElement::LoadFromTable(lua_State* lua) {
  // State, own user id and own rank are cleared first, so a second load cannot mark a row from the
  // earlier query as the user's.
  state = LeaderboardState::kIdle;
  ownXuid = 0;
  ownRank = 0;
  font = GetTableInt(lua, "font");
  rowsPerPage = GetTableU16(lua, "num_rows");
  rowSpacing = GetTableFloat(lua, "row_spacing");
  leaderboardId = GetTableU16(lua, "leaderboard_id");
  userIndex = GetTableInt(lua, "player");
  startRank = GetTableU32(lua, "start_rank");
  if (GetTableFieldType(lua, "own_style") == kLuaFieldTable) {
    lua_getfield(lua, -1, "own_style");
    ReadRenderStateFromTable(ownRenderState, lua);
    lua_pop(lua, 1);
  } else {
    // Copies renderState as it stands now, so it has to be set before this load for the user's row
    // to look like the others.
    ownRenderState = renderState;
  }
  mode = GetTableU32(lua, "list_mode");
  columns.clear();
  if (GetTableFieldType(lua, "columns") == kLuaFieldTable) {
    lua_getfield(lua, -1, "columns");
    // The count is kept in 16 bits; a longer list keeps its first 65535 columns.
    const size_t n = std::min<size_t>(lua_objlen(lua, -1), 0xFFFF);
    columns.resize(n);
    // Lua lists count from 1, hence i + 1. Each entry is popped again before the next, because the
    // reads rely on the table being on top of the stack; an entry that is not a table leaves a
    // default column in its place.
    for (size_t i = 0; i < n; ++i) {
      lua_rawgeti(lua, -1, static_cast<int>(i + 1));
      if (lua_istable(lua, -1)) columns[i].LoadFromTable(lua);
      lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
  }
  columnCount = static_cast<uint16_t>(columns.size());
  // The query is held back while the song statistics are still being read; Update starts it once
  // that read is over.
  if (BoardNeighbours().SongStatsPending()) {
    SetState(LeaderboardState::kWaitingForReader);
  } else {
    StartQuery();
  }
}

void LeaderboardElement::SetState(LeaderboardState next) {
  // The state changes before the message is posted. kReadingFriends posts nothing, so on a friends
  // page the busy message comes when the statistics read starts.
  state = next;
  const md::ModuleData& data = md::Data();
  switch (next) {
    case LeaderboardState::kWaitingForReader:
    case LeaderboardState::kReading:
      Screens().PostMessage(data.kLeaderboardBusyMessage, 0.0f, 0.0f);
      break;
    case LeaderboardState::kNotSignedIn:
      Screens().PostMessage(data.kLeaderboardNotSignedInMessage, 0.0f, 0.0f);
      break;
    case LeaderboardState::kFailed:
      Screens().PostMessage(data.kLeaderboardFailedMessage, 0.0f, 0.0f);
      break;
    case LeaderboardState::kReady:
      // Carries the number of rows found and the user's rank, which is 0 when the user is not
      // among them.
      Screens().PostMessage(data.kLeaderboardReadyMessage, static_cast<float>(pairs.count),
                            static_cast<float>(ownRank));
      break;
    default:
      break;
  }
}

void LeaderboardElement::BuildColumnIds(ColumnIdList& list) const {
  for (const LeaderboardColumn& column : columns) {
    // Kinds 6 to 8 are drawn from the row's own rank, rating and name and need no column id.
    // Columns of kinds 6, 8, 0 and 3 therefore ask for ids 2 and 4 only.
    if (column.kind < 0 || column.kind > 5) continue;
    // The columnSet holds 64 ids; further value columns are not asked for.
    if (list.count >= list.ids.size()) return;
    list.ids[list.count++] = kKindColumnIds[column.kind];
  }
}

// Returns the position in the row's values, or -1 when the column is not there. The row's count is
// held to the array's size, so a larger count cannot lead past its end.
int32_t LeaderboardElement::FindRowValue(uint32_t rowIndex, uint32_t columnId) const {
  const LeaderboardRow& row = rows[rowIndex];
  const uint32_t n = std::min<uint32_t>(row.count, static_cast<uint32_t>(row.values.size()));
  for (uint32_t i = 0; i < n; ++i) {
    if (row.values[i].columnId == columnId) return static_cast<int32_t>(i);
  }
  return -1;
}

void LeaderboardElement::StartQuery() {
  // A user number outside the four users has no record: nobody is signed in there.
  if (userIndex < 0 || userIndex >= kUserCount) {
    SetState(LeaderboardState::kNotSignedIn);
    return;
  }
  const UserRecord& user = BoardNeighbours().User(static_cast<uint32_t>(userIndex));
  if (user.signInState != kSignedInToLive) {
    SetState(LeaderboardState::kNotSignedIn);
    return;
  }
  // Kept so that UpdateReading can recognise the user's own row; the around-user query also starts
  // from it.
  ownXuid = user.xuid;
  switch (static_cast<LeaderboardMode>(mode)) {
    case LeaderboardMode::kByRank:
    case LeaderboardMode::kAroundUser: {
      ColumnIdList list;
      BuildColumnIds(list);
      if (!BoardNeighbours().BoardGetRows(leaderboardId, list, true)) return;
      // startRank counts from 0 and the reader's ranks from 1: startRank 20 with 10 rows a page
      // asks for 10 rows from rank 21.
      const bool started = static_cast<LeaderboardMode>(mode) == LeaderboardMode::kByRank
                               ? BoardNeighbours().BoardStartByRank(startRank + 1, rowsPerPage)
                               : BoardNeighbours().BoardStartAroundUser(&ownXuid, rowsPerPage);
      SetState(started ? LeaderboardState::kReading : LeaderboardState::kFailed);
      break;
    }
    case LeaderboardMode::kFriends:
      // Nothing is requested yet; UpdateFriends first needs the finished friends list to know
      // whose rows to ask for.
      SetState(LeaderboardState::kReadingFriends);
      break;
    default:
      break;
  }
}

// The tests are separate and in the order of the states, so one call can carry the element through
// several of them: a wait that ends can start the query, and a read that is already complete can
// make the page ready in the same update.
void LeaderboardElement::Update(float) {
  if (state == LeaderboardState::kWaitingForReader && !BoardNeighbours().SongStatsPending()) {
    StartQuery();
  }
  if (state == LeaderboardState::kReadingFriends) UpdateFriends();
  if (state == LeaderboardState::kReading) UpdateReading();
}

void LeaderboardElement::UpdateFriends() {
  LeaderboardNeighbours& online = BoardNeighbours();
  if (!online.FriendsPoll()) return;
  std::array<uint64_t, kFriendsRows> users{};
  users[0] = userIndex >= 0 && userIndex < kUserCount
                 ? online.User(static_cast<uint32_t>(userIndex)).xuid
                 : 0;
  // The user takes entry 0 and friends follow from entry 1, so 100 friends just fill the 101
  // entries. With 3 friends, 4 ids go to the reader.
  const uint32_t friends = std::min(online.FriendsGet(users.data() + 1, kMaxFriends), kMaxFriends);
  online.StatsSetUsers(users.data(), friends + 1);
  ColumnIdList list;
  BuildColumnIds(list);
  if (!online.StatsGetRows(leaderboardId, list, true)) return;
  SetState(online.StatsStart() ? LeaderboardState::kReading : LeaderboardState::kFailed);
}

void LeaderboardElement::UpdateReading() {
  LeaderboardNeighbours& online = BoardNeighbours();
  const bool friends = static_cast<LeaderboardMode>(mode) == LeaderboardMode::kFriends;
  uint8_t error = 0;
  // False means still running, so the state stays kReading and the next update polls again.
  if (!(friends ? online.StatsPoll(&error) : online.BoardPoll(&error))) return;
  if (error != 0) {
    SetState(LeaderboardState::kFailed);
    return;
  }
  // A friends read always takes room for all 101 rows, whatever the page size, because the page is
  // cut out only when drawing. The other modes read just one page.
  const uint32_t n = friends ? kFriendsRows : rowsPerPage;
  rows.assign(n, LeaderboardRow{});
  pairs.Reserve(static_cast<int32_t>(n), pairs.count);
  if (friends) {
    online.StatsFormatRows(leaderboardId, rows.data(), n);
  } else {
    online.BoardFormatRows(leaderboardId, rows.data(), n);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const LeaderboardRow& row = rows[i];
    // Rank 0 stands for a row without an entry, which gets no pair and is never drawn.
    if (row.rank == 0) continue;
    // The pair holds the row's index and its rank, so sorting moves only the pairs while the rows
    // stay where they are.
    pairs.PushBack({i, row.rank});
    if (ownXuid != 0 && row.xuid == ownXuid) ownRank = row.rank;
  }
  // Friends' rows are put in order by rank here; the other modes keep the order in which the
  // reader filled them.
  if (friends) RadixSortPairs(sorter, pairs);
  SetState(LeaderboardState::kReady);
}

void LeaderboardElement::Render() {
  if (state != LeaderboardState::kReady) return;
  const md::ModuleData& data = md::Data();
  TextRenderer& text = Text();
  const Vector3& a = GetAnchorOffset(justify);
  Matrix moved;
  MatrixTranslateLocal(&moved, effectMatrix, position);
  Matrix base;
  // Moves the origin back by the anchor's share of the size: a share of 0.5 and a width of 200
  // shift the board by 100.
  MatrixTranslateLocalNegated(&base, moved, {size.x * a.x, size.y * a.y, size.z * a.z});
  // In friends mode startRank skips entries of the sorted list, so 10 with 10 rows a page draws
  // entries 10 to 19. Elsewhere the read already began at the right place, and skipping again
  // would lose rows.
  const uint32_t first =
      static_cast<LeaderboardMode>(mode) == LeaderboardMode::kFriends ? startRank : 0;
  const float t = timers[0].value;
  const float none = data.kNegativeUnit;
  float lineOffset = 0.0f;
  uint32_t drawn = 0;
  // A negative count is raised to 0 before the cast, which would otherwise make it a huge unsigned
  // limit.
  for (uint32_t e = first;
       e < static_cast<uint32_t>(std::max(pairs.count, 0)) && drawn < rowsPerPage; ++e, ++drawn) {
    const uint32_t rowIndex = pairs.data[e].value;
    const LeaderboardRow& row = rows[rowIndex];
    for (const LeaderboardColumn& column : columns) {
      // The start belongs to the window and the end does not: with 2 and 4 the column shows at 2.0
      // and is gone at 4.0, so columns with adjoining windows can take turns without overlapping.
      if (column.startTime != none && (t < column.startTime || !(t < column.endTime))) continue;
      if (column.kind < 0 || column.kind > 8) continue;
      const auto value = [&](uint32_t id) -> const StatsValue* {
        const int32_t i = FindRowValue(rowIndex, id);
        return i < 0 ? nullptr : &row.values[static_cast<size_t>(i)];
      };
      // Real numbers with two decimals, written here rather than through a format text.
      const auto real = [](double v) { return fmt::format("{:.2f}", v); };
      if (column.kind >= 1 && column.kind <= 7) text.fixedAdvanceMode = 1;
      std::string narrow;
      bool wide = false;
      switch (column.kind) {
        case 0: {
          const StatsValue* v = value(kKindColumnIds[0]);
          // Inside this switch, continue moves on to the next column, so a missing value leaves
          // one cell blank and the rest of the row is still drawn.
          if (v == nullptr) continue;
          // Read unsigned: a negative number names no value.
          const uint32_t index = static_cast<uint32_t>(v->value.int32);
          if (index >= data.kValueNames.size()) continue;
          narrow = data.kValueNames[index];
          break;
        }
        case 1: {
          const StatsValue* v = value(kKindColumnIds[1]);
          if (v == nullptr) continue;
          narrow = real(v->value.real * data.kLeaderboardRealScale);
          break;
        }
        case 2: {
          const StatsValue* v = value(kKindColumnIds[2]);
          if (v == nullptr) continue;
          narrow = real(v->value.real);
          break;
        }
        case 3: {
          const StatsValue* v = value(kKindColumnIds[3]);
          if (v == nullptr) continue;
          narrow = fmt::format("{}", v->value.int64);
          break;
        }
        case 4: {
          const StatsValue* v = value(kKindColumnIds[4]);
          if (v == nullptr) continue;
          narrow = fmt::format("{}", v->value.int32);
          break;
        }
        case 5: {
          const StatsValue* v = value(kKindColumnIds[5]);
          if (v == nullptr) continue;
          narrow = FormatDuration(v->value.real);
          break;
        }
        case 6:
          narrow = FormatGroupedNumber(row.rank);
          break;
        case 7:
          narrow = FormatGroupedNumber(static_cast<int64_t>(row.rating));
          break;
        default:
          wide = true;
          break;
      }
      // Names are 16-bit text and go through the wide format, everything else through the narrow
      // one. The name ends at its first zero unit; without one, find returns the end and the whole
      // array is used.
      const TextRef ref =
          wide ? text.FormatToPool(
                     data.kWideInsertFormat,
                     {std::u16string_view(
                         row.name.data(),
                         static_cast<size_t>(std::find(row.name.begin(), row.name.end(), u'\0') -
                                             row.name.begin()))})
               : text.FormatToPool(data.kNarrowInsertFormat, {std::string_view(narrow)});
      // Rows of rank 0 never get here, so an ownRank of 0 matches none and every row is drawn in
      // the normal style.
      const UIRenderState& style = row.rank == ownRank ? ownRenderState : renderState;
      Matrix line;
      MatrixTranslateLocal(&line, base, {column.offset, lineOffset, 0.0f});
      Matrix combined;
      MatrixMultiplyAffine(&combined, line, postMatrix);
      CopyMatrixAffine(&text.transform, combined);
      text.DrawElementText(cornerColours, ref, column.justify, font, size.y, size.x, none, style);
    }
    // Added once for each row, even when all its cells were skipped, so the rows below keep their
    // places.
    lineOffset += rowSpacing;
  }
}

}  // namespace game
