// game/foundation/scene_node.h: the controller of one launched firework shell during song play.
// A node moves its shell (the target) from a start point to an end point along an eased curve,
// hands the shell and the player's lane presses to the chart event that launched it, and draws
// the shell's prompt sprite as a screen-facing quad. Nodes live in the play timeline's scene
// list (scene_list.h); a node without a target is skipped, never dereferenced.
//
// What a node reads of the rest of the game (camera, timeline, session, player records, render
// state, tuning) arrives once per frame in a SceneFrame that the caller fills from its globals.
#pragma once

#include <cstdint>
#include <functional>

#include "game/foundation/matrix.h"

namespace loom::gpu {
class D3DDevice;
}

namespace game {

class ShellRecord;

// What launches a shell: the chart event. The node reads its press gate and player and hands it
// the presses of its player's lanes.
class SceneLauncher {
 public:
  virtual ~SceneLauncher() = default;
  // laneMask: lane bits 1, 2, 4, 8; clockValue: the first value of the play clock history.
  virtual void OnLanePress(uint32_t laneMask, ShellRecord& shell, float clockValue) = 0;
  // The shell's life has run out (a hit set it to 0, or its flight ended): the event's end
  // handling. The shell is retired afterwards unless this gives it new life.
  virtual void OnShellExpired(ShellRecord& shell) { (void)shell; }

  // With timed notify, presses reach the event only once the music time is past this.
  float pressGateTime = 0.0f;
  int32_t playerIndex = 0;    // 0 or 1
  float cueTime = 0.0f;       // the event's time in the beat cycle; the shell pulses from it
  int32_t launchSerial = -1;  // the shell counter when its shell was launched; -1 before
};

// The fields of a shell of the fireworks' shell pool that a node moves and draws.
class ShellRecord {
 public:
  uint8_t motionKind = 0;  // 0, 1 and 2 are moved by the node
  uint8_t laneMask = 0;    // the lane bits the shell accepts; 15 accepts every lane
  uint8_t lane = 0;        // 0, 2, 4 or 6
  uint8_t hitState = 2;    // 2 from launch, 0 once a press is accepted
  float age = 0.0f;        // time since launch, advanced by the shell's flight
  float remaining = 0.0f;  // life left in seconds; a hit sets it to 0
  Vector3 position;
  Vector3 movement;                     // the last frame's displacement
  SceneLauncher* chartEvent = nullptr;  // the event that launched the shell, or null
};

// The per-frame inputs of the scene nodes.
struct SceneFrame {
  Matrix view;            // the current view record's view matrix
  Matrix projection;      // the game's projection matrix
  Matrix viewProjection;  // this frame's view x projection
  float musicTime = 0.0f;
  uint32_t laneMasks[2] = {};  // this frame's lane presses of players 0 and 1
  float clockValue = 0.0f;     // the first value of the play clock history
  int32_t playerCount = 1;
  int32_t onePlayerVariant = -1;
  int32_t promptStyles[2] = {};  // per player record
  uint32_t activePlayer = 0;
  bool widescreen = false;
  float aspect = 16.0f / 9.0f;
  float startupSize = 0.0f;
  bool flightLinear = false;
  bool flightScreenHeight = false;
  bool launcherTimedNotify = false;
  float labelScale = 0.0f;
  float labelScaleStyle1 = 0.0f;
  // A target position transformed for the hit band; the height is the second component.
  std::function<Vector3(const Vector3&)> projectForHitBand;

  // The one-player variant in which the scene list, not the node, notifies the launchers.
  bool ListNotifiesLaunchers() const { return playerCount == 1 && onePlayerVariant == 3; }
};

// One prompt-sprite vertex: clip-space position, ARGB colour, texture coordinates (28 bytes).
struct SpriteVertex {
  float x, y, z, w;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);

// Where the overlay pass's quads go: the device's immediate vertex calls.
class SpriteQuadSink {
 public:
  virtual ~SpriteQuadSink() = default;
  // Space for count vertices of stride bytes, or null.
  virtual void* BeginVertices(uint32_t primitiveType, uint32_t count, uint32_t stride) = 0;
  virtual void EndVertices() = 0;
};

inline constexpr uint32_t kPrimitiveQuadList = 13;

// The overlay pass's sink: the Direct3D device's BeginVertices and EndVertices.
class DeviceSpriteQuadSink final : public SpriteQuadSink {
 public:
  explicit DeviceSpriteQuadSink(loom::gpu::D3DDevice* device) : device_(device) {}
  void* BeginVertices(uint32_t primitiveType, uint32_t count, uint32_t stride) override;
  void EndVertices() override;

 private:
  loom::gpu::D3DDevice* device_;
};

class SceneNode {
 public:
  SceneNode(const Vector3& start, const Vector3& end, SceneLauncher* launcher, float duration);

  // Null changes nothing and gives false; otherwise the target is stored and captured.
  bool SetTarget(ShellRecord* target, const SceneFrame& frame);
  void Update(const SceneFrame& frame);
  void Draw(const SceneFrame& frame, SpriteQuadSink& sink) const;

  ShellRecord* target = nullptr;
  SceneLauncher* launcher = nullptr;  // null: no notifications
  bool visible = true;
  Vector3 drawPosition;  // the target's position when last captured; the quad is drawn here
  uint32_t colour = 0;
  float scaledSize = 0.0f;
  Vector3 start;
  Vector3 end;
  float duration = 0.0f;
  Matrix transform = Matrix::Identity();
  float unusedScale = 1.0f;
  uint32_t unusedWords[2] = {};

 private:
  void Capture(const SceneFrame& frame);
};

template <typename T>
class PtrList;

// Makes a node and appends it at the back of the list.
SceneNode* CreateSceneNode(PtrList<SceneNode>& list, const Vector3& start, const Vector3& end,
                           SceneLauncher* launcher, float duration);

// (p, 1) x V x P, then x and y divided by the third component (not by w), so that
// UnprojectPoint is an exact inverse.
Vector4 ProjectPoint(const SceneFrame& frame, const Vector3& point);
Vector4 UnprojectPoint(const SceneFrame& frame, const Vector4& screen);

}  // namespace game
