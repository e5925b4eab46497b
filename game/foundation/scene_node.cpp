/*
 * Moves a shell along its flight, passes lane presses to its launcher and draws its prompt quad. A
 * node does nothing until SetTarget gives it a shell. Update then captures the drawing state,
 * moves the shell and notifies, in that order, and Draw works from the captured position rather
 * than the shell's current one. The projection helpers at the end serve the flight mode that
 * shapes height on screen.
 */
#include "game/foundation/scene_node.h"

#include <cmath>

#include "game/foundation/ptr_list.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Player indices other than 0 and 1 read player 0's values.
template <typename T>
T OfPlayer(const T (&values)[2], int64_t player) {
  return player == 1 ? values[1] : values[0];
}

}  // namespace

SceneNode::SceneNode(const Vector3& startPoint, const Vector3& endPoint, SceneLauncher* owner,
                     float flightDuration)
    : launcher(owner), start(startPoint), end(endPoint), duration(flightDuration) {}

// Needs a target; both callers make sure of it.
void SceneNode::Capture(const SceneFrame& frame) {
  drawPosition = target->position;
  colour = kOpaqueWhite;
  scaledSize = frame.startupSize * frame.labelScale;
}

bool SceneNode::SetTarget(ShellRecord* shell, const SceneFrame& frame) {
  if (shell == nullptr) return false;
  target = shell;
  Capture(frame);
  return true;
}

void SceneNode::Update(const SceneFrame& frame) {
  if (target == nullptr) return;
  // Captured before the move below, so the quad is drawn where the shell stood at the start of
  // this update. A hidden node keeps its last capture.
  if (visible) Capture(frame);

  if (target->motionKind <= 2) {
    const auto& md = md::Data();
    // The fraction of the flight done, e.g. age 0.5 of duration 2 gives 0.25. It is not clamped,
    // so an age beyond the duration carries the shell past the end point.
    const float t = target->age / duration;
    float tx = t, ty = t;
    if (!frame.flightLinear) {
      tx = static_cast<float>(std::pow(static_cast<double>(t), md.kFlightEaseExponent));
      // Built on tx, not t, so the height follows t raised to the product of both exponents.
      ty = static_cast<float>(std::pow(static_cast<double>(tx), md.kFlightHeightExponent));
    }
    Vector3 p{start.x + (end.x - start.x) * tx, start.y + (end.y - start.y) * ty,
              start.z + (end.z - start.z) * tx};
    if (frame.flightScreenHeight) {
      // A height that rises evenly on screen: from kScreenRise below the end's screen height
      // up to it, by the unshaped t.
      Vector4 s = ProjectPoint(frame, p);
      const Vector4 e = ProjectPoint(frame, end);
      const float a = e.y - md.kScreenRise;
      s.y = a + (e.y - a) * t;
      // Only the height is taken back from the screen; x and z stay on the eased path.
      p.y = UnprojectPoint(frame, s).y;
    }
    // The old position must be read before it is overwritten, as the displacement is the
    // difference of the two.
    const Vector3 from = target->position;
    target->movement = Vector3{p.x - from.x, p.y - from.y, p.z - from.z};
    target->position = p;
  }

  // When the list does the notifying, stopping here keeps a press from being delivered by both.
  if (frame.ListNotifiesLaunchers() || launcher == nullptr) return;
  const uint32_t mask = OfPlayer(frame.laneMasks, launcher->playerIndex);
  if (frame.launcherTimedNotify) {
    // Past the gate the launcher is called on every update, even with an empty mask; the untimed
    // branch calls it only when a lane is pressed.
    if (frame.musicTime > launcher->pressGateTime)
      launcher->OnLanePress(mask, *target, frame.clockValue);
  } else if (mask != 0) {
    launcher->OnLanePress(mask, *target, frame.clockValue);
  }
}

void SceneNode::Draw(const SceneFrame& frame, SpriteQuadSink& sink) const {
  if (target == nullptr || !visible) return;
  const auto& md = md::Data();

  // With one player the row stays 0 and the style is the active player's; otherwise both follow
  // the launching event's player. A shell without an event uses row 0 and style 0.
  int64_t rowPlayer = 0;
  int32_t style = 0;
  if (const SceneLauncher* owner = target->chartEvent) {
    if (frame.playerCount == 1) {
      style = OfPlayer(frame.promptStyles, frame.activePlayer);
    } else {
      rowPlayer = owner->playerIndex;
      style = OfPlayer(frame.promptStyles, owner->playerIndex);
    }
  }

  float u = 0.0f;
  if (target->lane == 2) u = md.kLabelCellWidth;
  if (target->lane == 4) u = md.kLabelColumn4;
  if (target->lane == 6) u = md.kLabelHalf;
  float v = style == 1 ? md.kLabelRowStyle1 : style == 2 ? md.kLabelRowStyle2 : 0.0f;
  // Each style row holds two cells in v: player 1 uses the first, player 0 the one after it.
  if (rowPlayer == 0) v = v + md.kLabelCellHeight;
  const float cellWidth = md.kLabelCellWidth;
  const float cellHeight = md.kLabelCellHeight;

  float scale = frame.labelScale;
  if (style == 1) scale = scale * frame.labelScaleStyle1;
  const Vector4 q = TransformVector4(Vector4{drawPosition.x, drawPosition.y, drawPosition.z, 1.0f},
                                     frame.viewProjection);
  // Scaling by w keeps the quad the same size on screen at every depth.
  const float hy = q.w * scale * md.kLabelHalf;
  // Without widescreen, the width is divided by the aspect to look square: a half height of 0.4 at
  // aspect 4/3 gives a half width of 0.3.
  const float hx = frame.widescreen ? hy * md.kLabelWideFactor : hy / frame.aspect;

  auto* vertices =
      static_cast<SpriteVertex*>(sink.BeginVertices(kPrimitiveQuadList, 4, sizeof(SpriteVertex)));
  if (vertices != nullptr) {
    vertices[0] = {q.x - hx, q.y - hy, q.z, q.w, colour, u, v + cellHeight};
    vertices[1] = {q.x - hx, q.y + hy, q.z, q.w, colour, u, v};
    vertices[2] = {q.x + hx, q.y + hy, q.z, q.w, colour, u + cellWidth, v};
    vertices[3] = {q.x + hx, q.y - hy, q.z, q.w, colour, u + cellWidth, v + cellHeight};
  }
  // Called even when no vertex space was given, so each begin is paired with an end.
  sink.EndVertices();
}

void* DeviceSpriteQuadSink::BeginVertices(uint32_t primitiveType, uint32_t count, uint32_t stride) {
  return loom::gpu::D3DDevice_BeginVertices(device_, primitiveType, count, stride);
}

void DeviceSpriteQuadSink::EndVertices() { loom::gpu::D3DDevice_EndVertices(device_); }

// The list frees only its links, so the node itself must be deleted through DeleteAll or
// RemoveAndDelete.
SceneNode* CreateSceneNode(PtrList<SceneNode>& list, const Vector3& start, const Vector3& end,
                           SceneLauncher* launcher, float duration) {
  auto* node = new SceneNode(start, end, launcher, duration);
  list.PushBack(node);
  return node;
}

Vector4 ProjectPoint(const SceneFrame& frame, const Vector3& point) {
  const Matrix viewProjection = MatrixMultiply(frame.view, frame.projection);
  const Vector4 c = TransformVector4(Vector4{point.x, point.y, point.z, 1.0f}, viewProjection);
  // z and w are kept undivided because UnprojectPoint multiplies by z to undo the division: (4, 2,
  // 2, w) becomes (2, 1, 2, w) and back.
  return Vector4{c.x / c.z, c.y / c.z, c.z, c.w};
}

Vector4 UnprojectPoint(const SceneFrame& frame, const Vector4& screen) {
  const Matrix viewProjection = MatrixMultiply(frame.view, frame.projection);
  Matrix inverse;
  MatrixInverse(&inverse, nullptr, viewProjection);
  return TransformVector4(Vector4{screen.x * screen.z, screen.y * screen.z, screen.z, screen.w},
                          inverse);
}

}  // namespace game
