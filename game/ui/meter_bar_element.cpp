/*
 * Draws a meter from nine quads and eases its fill towards a target read from the session's player
 * state. The loader stores texture origins and sizes and sets up the fill's second texture layer;
 * Render then places the pill and markers only when something is dirty, and the fill whenever the
 * target differs from displayedFill. Position, size and texture regions must be in place before
 * LoadFromTable, which already uses the width, the height and the first region.
 */
#include "game/ui/meter_bar_element.h"

#include <algorithm>

#include "game/flow/session_settings.h"
#include "game/foundation/colour_string.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

Vector3 ReadPair(lua_State* state, const char* u, const char* v) {
  return {GetTableFloat(state, u), GetTableFloat(state, v), 0.0f};
}

}  // namespace

MeterBarElement::MeterBarElement() {
  // The quads' colours and coordinates are set by the loader and the first render.
  for (UIQuad& quad : quads) quad = UIQuad{};
}

int32_t MeterBarElement::StatePlayer() {
  if (player == 0 || player == 1) return player;
  // The session holds two player states; a script's other number would read past them.
  if (!warned_player_) {
    // Set before logging so that each element warns once, although this runs several times per
    // frame.
    warned_player_ = true;
    LOOM_LOG_WARN("game", "meter bar for player {}: the session has players 0 and 1; showing 0",
                  player);
  }
  return 0;
}

void MeterBarElement::LoadFromTable(lua_State* state) {
  player = GetTableInt(state, "player");
  shapeOrigin = ReadPair(state, "meter_a_u", "meter_a_v");
  shapeSize = ReadPair(state, "meter_a_u_size", "meter_a_v_size");
  fillOrigin = ReadPair(state, "meter_b_u", "meter_b_v");
  fillSize = ReadPair(state, "meter_b_u_size", "meter_b_v_size");
  overlayOrigins[0] = ReadPair(state, "meter_c_u_clear", "meter_c_v_clear");
  overlayOrigins[1] = ReadPair(state, "meter_c_u_set", "meter_c_v_set");
  overlaySize = ReadPair(state, "meter_c_u_size", "meter_c_v_size");
  snapNext = GetTableBool(state, "meter_option");
  if (GetTableFieldType(state, "meter_colour") == kLuaFieldString) {
    const std::string text = GetTableString(state, "meter_colour");
    if (!text.empty()) ParseColourString(fillColour, text);
  }
  // The fill samples the same texture in both layers; only the coordinates differ.
  for (size_t i = 0; i < 3; ++i) quads[i].texture1 = textureRegions[0].texture;
  displayedFill = 0.0f;
  // Starting from the current flag means Render has to rebuild the second layer only when the flag
  // flips.
  playerFlag = ReadFlagByte(&GetPlayerState(Session(), StatePlayer()).meterFrozen);
  SetOverlayCoordinates(playerFlag != 0 ? 1 : 0);
}

void MeterBarElement::SetOverlayCoordinates(uint32_t variant) {
  const md::ModuleData& data = md::Data();
  const float width = size.x;
  // A cap's width as a share of the bar, a cap being kMeterHalf times the height: with that at
  // 0.5, a bar of 200 by 20 gives 10 / 200 = 0.05. A bar without width takes kMeterUnit and avoids
  // the division.
  const float a = width > 0.0f ? data.kMeterHalf * size.y / width : data.kMeterUnit;
  const float su = overlaySize.x * a;
  const float sv = overlaySize.y;
  const float mu = overlaySize.x - a * data.kMeterPair;
  const Vector3& origin = overlayOrigins[variant != 0 ? 1 : 0];
  const auto& corners = QuadCorners();
  for (size_t k = 0; k < 4; ++k) {
    const float cx = corners[k].x;
    const float v1 = origin.y + corners[k].y * sv;
    // Each quad's u1 starts where the one before it ends, so the layer runs on across the seams.
    quads[0].vertices[k].u1 = origin.x + cx * su;
    quads[1].vertices[k].u1 = origin.x + su + cx * mu;
    quads[2].vertices[k].u1 = origin.x + su + mu + cx * su;
    for (size_t q = 0; q < 3; ++q) quads[q].vertices[k].v1 = v1;
  }
}

float MeterBarElement::TargetFill() {
  const md::ModuleData& data = md::Data();
  const PlayerState& state = GetPlayerState(Session(), StatePlayer());
  if (ReadFlagByte(&state.meterFrozen) != 0) {
    // Frozen: the share of the freeze still left.
    const float limit = data.freezeDuration;
    // With a limit of 8 and a frozenTime of 2 this gives 0.75. Nothing is clamped, so the result
    // stays within 0 and 1 only while frozenTime lies between 0 and the limit.
    return limit > 0.0f ? (limit - state.frozenTime) / limit : 0.0f;
  }
  const float max = data.meterMax;
  return max > 0.0f ? SelectPlayerRate(state) / max : 0.0f;
}

void MeterBarElement::Render() {
  const md::ModuleData& data = md::Data();
  const float w = size.x;
  const float h = size.y;
  const float half = data.kMeterHalf;
  const Matrix m = ElementTransform(*this);
  // Every piece sits at (x, 0, 0) of the bar's local space, its top-left corner at the position.
  const auto place = [&](UIQuad& quad, float x, float width, float u, float du, float v, float dv) {
    quad.SetRect({x, 0.0f, 0.0f}, m, width, h, u, v, du, dv);
  };
  // The pill is two half shapes around a middle piece: with capW 20 and kMeterHalf at 0.5 its
  // parts start at 0, 10 and 30 and are 10, 20 and 10 wide. The markers follow from x3, one gap
  // apart, each showing the whole shape.
  if (dirty != 0) {
    const float capW = data.kMeterMarkerFraction * w;
    const float gap = data.kMeterMarkerSpacing * capW;
    const float hp = capW * half;
    const float x3 = data.kMeterMarkerOffset * capW + hp + capW;
    const float su = shapeOrigin.x;
    const float halfU = shapeSize.x * half;
    place(quads[6], 0.0f, hp, su, halfU, shapeOrigin.y, shapeSize.y);
    place(quads[7], hp, capW, su + halfU, data.kMeterMiddleColumn, shapeOrigin.y, shapeSize.y);
    place(quads[8], hp + capW, hp, su + halfU, halfU, shapeOrigin.y, shapeSize.y);
    for (size_t i = 0; i < 3; ++i) {
      place(quads[3 + i], x3 + static_cast<float>(i) * gap, capW, su, shapeSize.x, shapeOrigin.y,
            shapeSize.y);
    }
    if ((dirty & kDirtyTexture) != 0) {
      for (UIQuad& quad : quads) {
        quad.renderState = renderState;
        quad.texture0 = textureRegions[0].texture;
      }
    }
    if ((dirty & kDirtyColour) != 0) {
      for (size_t q = 0; q < 3; ++q) {
        for (UIVertex& vertex : quads[q].vertices) vertex.colour = fillColour;
      }
      for (size_t q = 3; q < 9; ++q) quads[q].SetColours(cornerColours);
    }
    dirty = 0;
  }
  const float target = TargetFill();
  const uint8_t flag = ReadFlagByte(&GetPlayerState(Session(), StatePlayer()).meterFrozen);
  // Compared as truth values, so a change from one nonzero byte to another does not rebuild the
  // coordinates.
  if ((flag != 0) != (playerFlag != 0)) {
    playerFlag = flag;
    SetOverlayCoordinates(flag != 0 ? 1 : 0);
  }
  if (target != displayedFill) {
    // After a snap the gap is 0, so the easing below adds nothing. The flag is used up here, at
    // the first difference, and later changes ease.
    if (snapNext != 0) {
      displayedFill = target;
      snapNext = 0;
    }
    // A fixed share of the gap per rendered frame, whatever the frame time.
    if (target == 0.0f) {
      displayedFill = 0.0f;
    } else {
      // With a share of 0.25, a fill of 0.4 heading for 0.8 shows 0.5 in this frame.
      displayedFill += (target - displayedFill) * data.kMeterEasing;
    }
    const float capF = h * half;
    const float track = data.kMeterTrackLength * w;
    const float start = data.kMeterTrackStart * w;
    const float filled = displayedFill * track;
    // Turns a width into a share of a cap, so a right cap cut to 5 of 10 shows half of its texture
    // and is not squeezed.
    const float k = data.kMeterUnit / capF;
    const float pair = data.kMeterPair * capF;
    const float w0 = std::max(filled, capF);
    // With a track of 160, capF 10 and pair 20, a fill of 80 gives w1 = 70 and w2 = 0, and one of
    // 155 gives 140 and 5. The inner max keeps the upper bound from dropping below 0, which
    // std::clamp does not allow.
    const float w1 = std::clamp(filled - capF, 0.0f, std::max(0.0f, track - pair));
    const float w2 = std::clamp(filled - (track - capF), 0.0f, capF);
    const float halfU = fillSize.x * half;
    place(quads[0], start, w0, fillOrigin.x, halfU * k * w0, fillOrigin.y, fillSize.y);
    place(quads[1], start + capF, w1, fillOrigin.x + halfU, data.kMeterMiddleColumn, fillOrigin.y,
          fillSize.y);
    place(quads[2], start + track - pair + capF, w2, fillOrigin.x + halfU, halfU * k * w2,
          fillOrigin.y, fillSize.y);
  }
  UIDrawList& list = DrawList();
  for (const UIQuad& quad : quads) list.Add(quad);
}

}  // namespace game
