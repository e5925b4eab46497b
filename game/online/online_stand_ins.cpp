#include "game/foundation/not_built_yet.h"
#include "game/online/online_services.h"

namespace game {
namespace {

constexpr std::string_view kOnline = "online";

NotificationListener g_notificationListener;

}  // namespace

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

void AwardAchievements(GameInstance&, uint32_t) { NotBuiltYet(kOnline, "AwardAchievements"); }

}  // namespace game
