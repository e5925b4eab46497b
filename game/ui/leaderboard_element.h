// game/ui/leaderboard_element.h: one page of an online leaderboard on a menu screen: a run of
// ranks, the ranks around the signed-in user, or the user with the user's friends. It asks the
// game's online readers for the rows as soon as it loads, tells the screen script how the query
// goes through LEADERBOARD_* messages, and once the rows are there draws a line of texts per
// row, one text per configured column.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/online/online_services.h"
#include "game/render/pair_sort.h"
#include "game/ui/ui_element.h"

namespace game {

// One column of the line: what it shows, where, and an optional time window of the element's
// first timer outside which it is hidden.
struct LeaderboardColumn {
  int32_t kind = 0;  // LeaderboardColumnKind
  uint32_t reserved0 = 0;
  float offset = 0.0f;
  float startTime = 0.0f;  // the no-window value when the column has no window
  float endTime = 0.0f;
  int32_t justify = 0;
  uint32_t reserved1 = 0;

  // From the column table on top of the stack; the stack is left as it was.
  void LoadFromTable(lua_State* state);
};
static_assert(sizeof(LeaderboardColumn) == 28);

// A result row as the readers write it, and the column ids of one statistics column set.
using LeaderboardRow = StatsRow;
using ColumnIdList = ColumnList;

enum class LeaderboardMode : uint32_t { kByRank = 0, kAroundUser = 1, kFriends = 2 };

enum class LeaderboardState : uint32_t {
  kIdle = 0,
  kWaitingForReader = 1,  // the song-statistics read runs; the query starts after it
  kNotSignedIn = 2,
  kReading = 3,
  kFailed = 4,
  kReady = 5,
  kReadingFriends = 6,
};

// What the element uses of the online services: the game object's readers, friends list and
// signed-in users. Tests install a fake.
class LeaderboardNeighbours {
 public:
  virtual ~LeaderboardNeighbours() = default;

  virtual bool SongStatsPending();
  // The signed-in user record of user 0..3.
  virtual const UserRecord& User(uint32_t userIndex);
  virtual bool BoardGetRows(uint32_t viewId, const ColumnIdList& columns, bool reset);
  virtual bool BoardStartByRank(uint32_t firstRank, uint32_t rows);
  virtual bool BoardStartAroundUser(const uint64_t* xuid, uint32_t rows);
  virtual bool BoardPoll(uint8_t* error);
  virtual void BoardFormatRows(uint32_t viewId, LeaderboardRow* rows, uint32_t count);
  virtual void BoardReset();
  virtual bool StatsSetUsers(const uint64_t* xuids, uint32_t count);
  virtual bool StatsGetRows(uint32_t viewId, const ColumnIdList& columns, bool reset);
  virtual bool StatsStart();
  virtual bool StatsPoll(uint8_t* error);
  virtual void StatsFormatRows(uint32_t viewId, LeaderboardRow* rows, uint32_t count);
  virtual void StatsReset();
  virtual bool FriendsPoll();
  virtual uint32_t FriendsGet(uint64_t* xuids, uint32_t max);
};

LeaderboardNeighbours& BoardNeighbours();
// Null puts the game object's services back.
void SetBoardNeighbours(LeaderboardNeighbours* neighbours);

class LeaderboardElement : public UIElement {
 public:
  LeaderboardElement();
  ~LeaderboardElement() override;

  void LoadFromTable(lua_State* state) override;
  void Update(float dt) override;
  void Render() override;

  void StartQuery();
  // Stores the state and posts its message.
  void SetState(LeaderboardState next);
  // One statistics column id per column of kinds 0 to 5, in column order; at most the list's 64.
  void BuildColumnIds(ColumnIdList& list) const;
  // The index of the first value of row `rowIndex` with that column id, or -1.
  int32_t FindRowValue(uint32_t rowIndex, uint32_t columnId) const;

  std::vector<LeaderboardColumn> columns;
  std::vector<LeaderboardRow> rows;
  int32_t font = 0;
  float rowSpacing = 0.0f;
  uint32_t startRank = 0;
  uint16_t columnCount = 0;
  uint16_t rowsPerPage = 0;
  uint32_t ownRank = 0;
  uint64_t ownXuid = 0;
  uint16_t leaderboardId = 0;
  int32_t userIndex = 0;
  uint32_t mode = 0;  // a LeaderboardMode
  LeaderboardState state = LeaderboardState::kIdle;
  RadixSortWorkspace sorter;
  // The shown rows in display order: {index into rows, rank}.
  PairArray pairs;
  UIRenderState ownRenderState{};

 private:
  void UpdateFriends();
  void UpdateReading();
};

}  // namespace game
