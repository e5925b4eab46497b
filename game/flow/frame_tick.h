// game/flow/frame_tick.h: the game-logic half of one frame. In a fixed order: the hand-shake
// with the fireworks coordinator (this frame's view into the command ring), the pads, the lit
// sprites and their sort, the sounds, the UI and script frame, system notifications and signed-
// in users, the view choice, the sound slots, the mode's own update (song play or the
// Visualiser), the scene, the online statistics and the completion of profile jobs.
#pragma once

#include <cstdint>

#include "game/fireworks/effect_objects.h"
#include "game/foundation/scene_node.h"

namespace game {

class GameInstance;

// Always 0.
int32_t GameFrameTick(GameInstance& game);

// A stable radix sort, least significant byte first, of the system's sprites by their sort key
// taken as an unsigned integer. A pass whose byte is the same for every element costs
// nothing; the element holder may end up with the former scratch storage.
void SortTimedSystemElements(TimedSystem& system, SpriteArray& elements);

// What the scene nodes read of the rest of the game this frame, from the game object, the
// session, the player records, the render state and the module's data.
SceneFrame BuildSceneFrame(const GameInstance& game);
// The frame the tick built last (before its mode's update); song play and the overlay draw use
// it.
SceneFrame& CurrentSceneFrame();

}  // namespace game
