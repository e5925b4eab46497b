// game/online/stats_writer.h: the leaderboard values of one song result, collected as views in
// fixed arrays made at start and written with one request into the started statistics session.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/online/live_task.h"
#include "game/online/stats_reader.h"
#include "runtime/online/stats_records.h"

namespace game {

class StatsSession;

class StatsWriter {
 public:
  StatsWriter() = default;
  ~StatsWriter();
  StatsWriter(const StatsWriter&) = delete;
  StatsWriter& operator=(const StatsWriter&) = delete;

  // 0 capacities take 5 views and 20 properties.
  bool Init(uint32_t viewCapacity, uint32_t propertyCapacity);
  // Cancels a running write and empties the collection; true when initialised.
  bool Reset();
  // Appends a view of `count` values; a value of type 5 or above discards the whole collection.
  bool AddView(uint32_t viewId, const StatsValue* values, uint32_t count);
  // Writes the collection for the user into the session, which must be started.
  bool Start(const uint64_t* xuid, StatsSession* session);
  // True when no write is in flight; *failed is 0 only after a write that succeeded.
  bool Poll(uint8_t* failed);
  void Release();

  bool initialised() const { return initialised_; }
  bool busy() const { return busy_; }
  uint32_t viewCount() const { return viewsUsed_; }
  uint32_t propertyCount() const { return propertiesUsed_; }
  const online::XSessionViewProperties* views() const { return views_.data(); }
  const online::XUserProperty* properties() const { return properties_.data(); }

 private:
  bool initialised_ = false;
  bool busy_ = false;
  uint32_t viewCapacity_ = 0;
  uint32_t propertyCapacity_ = 0;
  uint32_t viewsUsed_ = 0;
  uint32_t propertiesUsed_ = 0;
  std::vector<online::XSessionViewProperties> views_;
  std::vector<online::XUserProperty> properties_;
  std::unique_ptr<LiveTask> task_;
};

}  // namespace game
