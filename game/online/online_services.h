// game/online/online_services.h: the system notifications and the Live objects the game object
// creates at start and polls every frame.
#pragma once

#include <array>
#include <cstdint>

namespace game {

class GameInstance;

// A user record of the notification listener (64 bytes on the console; four of them in the
// game object).
struct UserRecord {
  uint64_t xuid = 0;
  uint16_t at8 = 0;
  std::array<uint8_t, 30> at10{};
  uint16_t at40 = 0;
  uint16_t at42 = 0;
  uint16_t at44 = 0;
  std::array<uint8_t, 2> at46{};
  uint64_t at48 = 0;
  uint32_t signInState = 0;  // 2: signed in to Xbox Live
  uint8_t at60 = 0;
  std::array<uint8_t, 3> at61{};
};
inline constexpr int kUserCount = 4;
using UserRecordArray = std::array<UserRecord, kUserCount>;

inline constexpr uint32_t kSignedInToLive = 2;

// The five change flags of one poll: 0 signed-in users refreshed, 4 input devices changed.
using NotificationFlags = std::array<uint8_t, 5>;

class NotificationListener {
 public:
  // Creates the system listener, places the pop-ups and reads all four users.
  void Init();
  // Takes at most one system notification and acts on it.
  void Poll(NotificationFlags& flags);
  // Follows the sign-in state and XUID of one user record.
  void UpdateActiveUser(UserRecord& record);
};

// g_notificationListener.
NotificationListener& Notifications();

class StatsSession {
 public:
  void Init(uint32_t a, uint32_t b, uint32_t c);
  // Advances the statistics-session state machine.
  void Update();
  // Cancels the session's pending requests, asks for the session to be deleted and closes its
  // handle.
  void Delete();

  uint32_t state = 0;  // 3: started
  uint8_t owner = 0;   // the user index (0 to 3) of the user who began the session
};
inline constexpr uint32_t kStatsSessionStarted = 3;

// One column value of a statistics view, as the game hands it to the writer.
struct StatsValue {
  static constexpr uint32_t kInt32 = 0;
  static constexpr uint32_t kInt64 = 1;
  static constexpr uint32_t kDouble = 2;
  static constexpr uint32_t kNone = 255;  // not filled in

  uint32_t columnId = 0;
  uint32_t type = kNone;
  union {
    int32_t int32;
    int64_t int64;
    double real;
  } value{.int64 = 0};
};
static_assert(sizeof(StatsValue) == 16);

class SongStatsReader {
 public:
  SongStatsReader();

  uint8_t readPending = 0;  // set while a song-statistics read is requested or running
};
// Polls a pending statistics read and formats its rows.
void PollSongStats(SongStatsReader& reader);

class StatsWriter {
 public:
  void Init(uint32_t a, uint32_t b);
  // Checks the pending statistics write; resets the writer when it has ended.
  void Poll(uint8_t* done, uint32_t* result);
  // Cancels a pending write and drops every queued view. True when the writer is set up.
  bool Reset();
  // Queues one view of `count` values; false, and nothing queued, when the writer refuses.
  bool AddView(uint32_t viewId, const StatsValue* values, uint32_t count);
  // Writes the queued views for the user into the started session; true while it is pending.
  bool Start(const uint64_t* xuid, StatsSession* session);
};

struct LeaderboardRow;

// The column ids of one statistics spec: 64 ids (the low 16 bits count), then how many.
struct ColumnIdList {
  std::array<uint32_t, 64> ids{};
  uint32_t count = 0;
};

class StatsReader {
 public:
  void Init();
  // Cancels a pending read and frees the result.
  void Reset();
  // The users of the next read; false when the reader is busy or the list unusable.
  bool GetValue(const uint64_t* xuids, uint32_t count);
  // Adds one spec of `viewId` (with `reset` the earlier specs go first); false when refused.
  bool GetRows(uint32_t viewId, const ColumnIdList& columns, bool reset);
  // Starts the read of the users' statistics; true while it runs.
  bool Start(uint32_t titleId);
  // True once the reader is not busy; *error 0 only after a read that completed well.
  bool Poll(uint8_t* error);
  // The result into `count` rows; rows past the result stay as they are.
  void FormatRows(uint32_t viewId, LeaderboardRow* rows, uint32_t count);
};

class LeaderboardReader {
 public:
  void Init();
  void Reset();
  bool GetRows(uint32_t viewId, const ColumnIdList& columns, bool reset);
  // A page of `rows` rows from `firstRank` (0 counts as 1); true while it runs.
  bool StartByRank(uint32_t titleId, uint32_t firstRank, uint32_t rows);
  // A page of `rows` rows around the user's entry.
  bool StartAroundUser(uint32_t titleId, const uint64_t* xuid, uint32_t rows);
  bool Poll(uint8_t* error);
  void FormatRows(uint32_t viewId, LeaderboardRow* rows, uint32_t count);
};

class FriendsList {
 public:
  void Init();
  // False while a friends enumeration is pending.
  bool Poll();
  // The XUIDs of the friends in list order, at most `max`; how many were copied.
  uint32_t GetFriend(uint64_t* xuids, uint32_t max);
};

// The achievements of `mask` (bit n is achievement n + 1, bits 0 to 11) for the user whose
// controller is the first player's; nothing without that user or with an empty mask. Returns
// once the write has completed.
void AwardAchievements(GameInstance& game, uint32_t mask);

}  // namespace game
