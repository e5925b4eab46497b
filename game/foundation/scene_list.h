// game/foundation/scene_list.h: the play timeline's list of scene nodes, updated once per frame
// of song play and drawn by the overlay pass. In the one-player variant 3 the list, not the
// nodes, hands lane presses to the launchers of the highest nodes inside the hit band.
#pragma once

#include "game/foundation/ptr_list.h"
#include "game/foundation/scene_node.h"

namespace game {

class SceneList : public PtrList<SceneNode> {
 public:
  void UpdateAll(const SceneFrame& frame);
  void DrawAll(const SceneFrame& frame, SpriteQuadSink& sink) const;
  void NotifyLaneTargets(const SceneFrame& frame);
};

// The lane bit of a shell lane (0, 2, 4, 6 -> 1, 2, 4, 8), 0 for any other lane.
uint32_t LaneBit(uint8_t lane);

}  // namespace game
