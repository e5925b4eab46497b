/*
 * Gathers views and their values, then sends them with one overlapped call. After Init, AddView is
 * called once per view, Start sends the collection, and Poll is repeated until it returns true,
 * which also empties the collection for the next result. Each view points at its run inside
 * `properties_`, so that array must neither grow nor change while views refer to it; AddView and
 * Start are therefore refused while a write is busy.
 */
#include "game/online/stats_writer.h"

#include <cstring>

#include "game/online/online_calls.h"
#include "game/online/stats_session.h"

namespace game {
namespace {

constexpr uint32_t kDefaultViews = 5;
constexpr uint32_t kDefaultProperties = 20;

// The platform's type of a value, or false for one the writer does not send.
bool PlatformType(uint32_t type, uint8_t* platform) {
  switch (type) {
    case StatsValue::kInt32:
      *platform = online::kDataInt32;
      return true;
    case StatsValue::kInt64:
      *platform = online::kDataInt64;
      return true;
    case StatsValue::kDouble:
      *platform = online::kDataDouble;
      return true;
    case StatsValue::kFloat:
      *platform = online::kDataFloat;
      return true;
    case StatsValue::kDateTime:
      *platform = online::kDataDateTime;
      return true;
    default:
      return false;
  }
}

}  // namespace

StatsWriter::~StatsWriter() {
  Reset();
  Release();
}

bool StatsWriter::Init(uint32_t viewCapacity, uint32_t propertyCapacity) {
  if (initialised_) return true;
  viewCapacity_ = viewCapacity == 0 ? kDefaultViews : viewCapacity;
  propertyCapacity_ = propertyCapacity == 0 ? kDefaultProperties : propertyCapacity;
  // Sized once here; AddView only fills existing elements, so the addresses stored in views stay
  // valid.
  properties_.assign(propertyCapacity_, {});
  views_.assign(viewCapacity_, {});
  task_ = std::make_unique<LiveTask>();
  initialised_ = true;
  return true;
}

bool StatsWriter::Reset() {
  if (!initialised_) return false;
  if (!task_->IsComplete()) task_->CancelAndReset();
  viewsUsed_ = 0;
  propertiesUsed_ = 0;
  busy_ = false;
  return true;
}

bool StatsWriter::AddView(uint32_t viewId, const StatsValue* values, uint32_t count) {
  // Subtracting avoids overflow in the test: with 20 properties and 18 used, a count of 3 exceeds
  // the 2 left and is refused. A refusal here leaves earlier views intact.
  if (!initialised_ || busy_ || values == nullptr || count == 0 || viewsUsed_ >= viewCapacity_ ||
      count > propertyCapacity_ - propertiesUsed_) {
    return false;
  }
  online::XSessionViewProperties& view = views_[viewsUsed_++];
  view.viewId = viewId;
  view.numProperties = count;
  view.properties = &properties_[propertiesUsed_];
  for (uint32_t i = 0; i < count; ++i) {
    const StatsValue& value = values[i];
    online::XUserProperty& property = properties_[propertiesUsed_++];
    property.propertyId = value.columnId;
    if (!PlatformType(value.type, &property.value.type)) {
      // One value the platform cannot take spoils the result: nothing of it is sent.
      Reset();
      return false;
    }
    // All 8 bytes are cleared first, because a 4-byte value fills only part of the union.
    property.value.value.int64 = 0;
    const bool wide = value.type == StatsValue::kInt64 || value.type == StatsValue::kDouble ||
                      value.type == StatsValue::kDateTime;
    std::memcpy(&property.value.value, &value.value, wide ? 8 : 4);
  }
  return true;
}

bool StatsWriter::Start(const uint64_t* xuid, StatsSession* session) {
  if (!initialised_ || busy_ || viewsUsed_ == 0 || xuid == nullptr || session == nullptr ||
      session->state != kStatsSessionStarted) {
    return false;
  }
  // If the call does not go pending, the collection is kept and `busy_` stays false, so Start can
  // be called again.
  if (Online().XSessionWriteStats(session->handle.get(), *xuid, viewsUsed_, views_.data(),
                                  task_->Overlapped()) != loom::system::kErrorIoPending) {
    return false;
  }
  busy_ = true;
  return true;
}

bool StatsWriter::Poll(uint8_t* failed) {
  *failed = 1;
  // With no write in flight the answer is done and failed.
  if (!initialised_ || !busy_) return true;
  if (!task_->IsComplete()) return false;
  // The error is read before Reset, which makes the writer ready for new views.
  if (task_->GetExtendedError() == 0) *failed = 0;
  Reset();
  return true;
}

void StatsWriter::Release() {
  if (task_) {
    // A running write is cancelled before the arrays it was given are cleared.
    if (!task_->IsComplete()) task_->CancelAndReset();
    task_.reset();
  }
  views_.clear();
  properties_.clear();
  initialised_ = false;
  viewCapacity_ = propertyCapacity_ = 0;
  viewsUsed_ = propertiesUsed_ = 0;
  busy_ = false;
}

}  // namespace game
