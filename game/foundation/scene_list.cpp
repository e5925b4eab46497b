/*
 * Runs the frame's pass over the scene nodes: all are updated first and, in the variant where the
 * list notifies, lane presses are then handed out from the positions just computed. For that, one
 * walk finds the highest target inside the hit band for each lane and overall, and the pressed
 * lanes are matched against those results. Drawing is a separate walk that changes no node.
 */
#include "game/foundation/scene_list.h"

#include "game/module_data.h"

namespace game {
namespace {

constexpr int kSceneLaneCount = 4;
// Index of the extra last entry in the best-node tables, which holds the highest node of all four
// lanes.
constexpr int kSceneOverall = kSceneLaneCount;

// Slot of a lane in the best-node tables (lane / 2), -1 for lanes other than 0, 2, 4 and 6.
int SceneLaneSlot(uint8_t lane) { return lane <= 6 && lane % 2 == 0 ? lane / 2 : -1; }

void SendLanePress(const SceneNode& node, uint32_t bit, const SceneFrame& frame) {
  if (node.launcher != nullptr && bit != 0) {
    node.launcher->OnLanePress(bit, *node.target, frame.clockValue);
  }
}

}  // namespace

uint32_t LaneBit(uint8_t lane) {
  const int slot = SceneLaneSlot(lane);
  return slot < 0 ? 0u : 1u << slot;
}

void SceneList::UpdateAll(const SceneFrame& frame) {
  ForEach([&](SceneNode* node) {
    if (node != nullptr) node->Update(frame);
  });
  if (frame.ListNotifiesLaunchers()) NotifyLaneTargets(frame);
}

void SceneList::DrawAll(const SceneFrame& frame, SpriteQuadSink& sink) const {
  ForEach([&](const SceneNode* node) {
    if (node != nullptr) node->Draw(frame, sink);
  });
}

void SceneList::NotifyLaneTargets(const SceneFrame& frame) {
  const auto& md = md::Data();
  float bestHeight[kSceneLaneCount + 1] = {};
  const SceneNode* best[kSceneLaneCount + 1] = {};
  ForEach([&](const SceneNode* node) {
    if (node == nullptr || node->target == nullptr || !frame.projectForHitBand) return;
    const Vector3 projected = frame.projectForHitBand(node->target->position);
    // Both bounds are exclusive. The band tests the projected height, while the ranking below uses
    // the untransformed one.
    if (!(projected.y > md.kHitBandLow && projected.y < md.kHitBandHigh)) return;
    const int slot = SceneLaneSlot(node->target->lane);
    const float h = node->target->position.y;
    // Ties keep the earlier node; a height not above 0.0 never counts.
    if (slot < 0 || !(h > bestHeight[slot])) return;
    best[slot] = node;
    bestHeight[slot] = h;
    if (h > bestHeight[kSceneOverall]) {
      best[kSceneOverall] = node;
      bestHeight[kSceneOverall] = h;
    }
  });

  const uint32_t mask = frame.laneMasks[0];
  if (mask == 0) return;
  bool pressedLaneWithoutNode = false;
  for (int slot = 0; slot < kSceneLaneCount; ++slot) {
    if ((mask & (1u << slot)) != 0 && best[slot] == nullptr) pressedLaneWithoutNode = true;
  }
  // One press goes to the highest node under its own lane's bit, not the pressed one: with mask 2
  // and a lone node in lane 4, that node receives bit 4.
  if (pressedLaneWithoutNode && best[kSceneOverall] != nullptr) {
    const SceneNode& fallback = *best[kSceneOverall];
    SendLanePress(fallback, LaneBit(fallback.target->lane), frame);
  }
  for (int slot : {2, 0, 3, 1}) {  // lanes 4, 0, 6, 2
    const uint32_t bit = 1u << slot;
    if (best[slot] != nullptr && (mask & bit) != 0) SendLanePress(*best[slot], bit, frame);
  }
}

}  // namespace game
