/*
 * Defines the online objects' members and AwardAchievements so that the game links and its callers
 * get fixed answers. Each of these bodies first passes the subsystem name and its own name to
 * NotBuiltYet, then returns a constant where a value is due. Requests to start, reset or fill
 * something answer false, while the polls that return a value answer true, so a caller waiting on
 * one does not wait for ever. Notifications() is the exception: it hands out the one listener held
 * in this file.
 */
#include "game/foundation/not_built_yet.h"
#include "game/online/online_services.h"

namespace game {
namespace {

// Shared first argument of the NotBuiltYet calls, so that they all carry the same subsystem name.
constexpr std::string_view kOnline = "online";

NotificationListener g_notificationListener;

}  // namespace

// Callers all get the same object by reference, so listener state is shared between them.
NotificationListener& Notifications() { return g_notificationListener; }

void NotificationListener::Init() { NotBuiltYet(kOnline, "NotificationListener::Init"); }
void NotificationListener::Poll(NotificationFlags&) {
  NotBuiltYet(kOnline, "NotificationListener::Poll");
}
void NotificationListener::UpdateActiveUser(UserRecord&) {
  NotBuiltYet(kOnline, "NotificationListener::UpdateActiveUser");
}

void StatsSession::Init(uint32_t, uint32_t, uint32_t) {
  NotBuiltYet(kOnline, "StatsSession::Init");
}
void StatsSession::Update() { NotBuiltYet(kOnline, "StatsSession::Update"); }
void StatsSession::Delete() { NotBuiltYet(kOnline, "StatsSession::Delete"); }
// The report sits in the constructor, so merely creating a reader triggers it, before
// PollSongStats is called.
SongStatsReader::SongStatsReader() { NotBuiltYet(kOnline, "SongStatsReader::SongStatsReader"); }
void PollSongStats(SongStatsReader&) { NotBuiltYet(kOnline, "PollSongStats"); }
void StatsWriter::Init(uint32_t, uint32_t) { NotBuiltYet(kOnline, "StatsWriter::Init"); }
void StatsWriter::Poll(uint8_t*, uint32_t*) { NotBuiltYet(kOnline, "StatsWriter::Poll"); }
bool StatsWriter::Reset() {
  NotBuiltYet(kOnline, "StatsWriter::Reset");
  return false;
}
bool StatsWriter::AddView(uint32_t, const StatsValue*, uint32_t) {
  NotBuiltYet(kOnline, "StatsWriter::AddView");
  return false;
}
bool StatsWriter::Start(const uint64_t*, StatsSession*) {
  NotBuiltYet(kOnline, "StatsWriter::Start");
  return false;
}
void StatsReader::Init() { NotBuiltYet(kOnline, "StatsReader::Init"); }
void LeaderboardReader::Init() { NotBuiltYet(kOnline, "LeaderboardReader::Init"); }
void FriendsList::Init() { NotBuiltYet(kOnline, "FriendsList::Init"); }

// Nobody is signed in before the online services exist, so no leaderboard asks the readers for
// anything; they refuse every request and report no read in progress.
void StatsReader::Reset() { NotBuiltYet(kOnline, "StatsReader::Reset"); }
bool StatsReader::GetValue(const uint64_t*, uint32_t) {
  NotBuiltYet(kOnline, "StatsReader::GetValue");
  return false;
}
bool StatsReader::GetRows(uint32_t, const ColumnIdList&, bool) {
  NotBuiltYet(kOnline, "StatsReader::GetRows");
  return false;
}
bool StatsReader::Start(uint32_t) {
  NotBuiltYet(kOnline, "StatsReader::Start");
  return false;
}
// True means the poll is over and the error byte of 1 tells the caller there are no rows to
// format. The byte is written unconditionally, so `error` must point to valid storage.
bool StatsReader::Poll(uint8_t* error) {
  NotBuiltYet(kOnline, "StatsReader::Poll");
  *error = 1;
  return true;
}
void StatsReader::FormatRows(uint32_t, LeaderboardRow*, uint32_t) {
  NotBuiltYet(kOnline, "StatsReader::FormatRows");
}
void LeaderboardReader::Reset() { NotBuiltYet(kOnline, "LeaderboardReader::Reset"); }
bool LeaderboardReader::GetRows(uint32_t, const ColumnIdList&, bool) {
  NotBuiltYet(kOnline, "LeaderboardReader::GetRows");
  return false;
}
bool LeaderboardReader::StartByRank(uint32_t, uint32_t, uint32_t) {
  NotBuiltYet(kOnline, "LeaderboardReader::StartByRank");
  return false;
}
bool LeaderboardReader::StartAroundUser(uint32_t, const uint64_t*, uint32_t) {
  NotBuiltYet(kOnline, "LeaderboardReader::StartAroundUser");
  return false;
}
// Gives the same pair as StatsReader::Poll, finished with an error, so a screen can handle both
// readers alike.
bool LeaderboardReader::Poll(uint8_t* error) {
  NotBuiltYet(kOnline, "LeaderboardReader::Poll");
  *error = 1;
  return true;
}
void LeaderboardReader::FormatRows(uint32_t, LeaderboardRow*, uint32_t) {
  NotBuiltYet(kOnline, "LeaderboardReader::FormatRows");
}
bool FriendsList::Poll() {
  NotBuiltYet(kOnline, "FriendsList::Poll");
  return true;
}
// A count of 0 goes with an untouched output pointer; the caller must not read an id from it.
uint32_t FriendsList::GetFriend(uint64_t*, uint32_t) {
  NotBuiltYet(kOnline, "FriendsList::GetFriend");
  return 0;
}

void AwardAchievements(GameInstance&, uint32_t) { NotBuiltYet(kOnline, "AwardAchievements"); }

}  // namespace game
