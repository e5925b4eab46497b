// game/online/online_services.h: the Live objects the game object creates at start and polls
// every frame (statistics session, writer and readers, song statistics, friends), the signed-in
// users and system notifications, and achievement awards, through the console's online calls
// (game/online/online_calls.h).
#pragma once

#include "game/online/achievements.h"
#include "game/online/friends_list.h"
#include "game/online/live_task.h"
#include "game/online/notification_listener.h"
#include "game/online/song_stats.h"
#include "game/online/stats_reader.h"
#include "game/online/stats_session.h"
#include "game/online/stats_writer.h"
