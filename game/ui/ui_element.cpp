/*
 * Builds UI elements from Lua tables and animates them. LoadCommonProperties fills placement,
 * texture regions, colours, render state, timers and effects from the table on top of the Lua
 * stack. ApplyEffects then rebuilds the element's matrices from identity and runs the effects in
 * list order; an effect that is triggered and started writes its interpolated value into the
 * element and reports what changed as dirty bits. ElementTransform and AnchoredCorner turn the
 * result into corner positions.
 */
#include "game/ui/ui_element.h"

#include <cmath>
#include <lua.hpp>
#include <string>

#include "game/flow/session_settings.h"
#include "game/foundation/colour_string.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"

namespace game {
namespace {

// Runs `read` with t[key] pushed when that field is a table; the stack is restored.
template <typename Fn>
bool WithSubTable(lua_State* state, const char* key, Fn&& read) {
  if (GetTableFieldType(state, key) != kLuaFieldTable) return false;
  lua_pushstring(state, key);
  lua_rawget(state, -2);
  read();
  lua_pop(state, 1);
  return true;
}

// From 10 to 30 at 0.25 this is 10 - (-20 * 0.25) = 15.
float Lerp(float a, float b, float f) { return a - (a - b) * f; }

Vector3 LerpVector(const Vector3& a, const Vector3& b, float f) {
  return {Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f)};
}

void ReadVectorPair(lua_State* state, ElementEffect& effect, float scale) {
  effect.from = {GetTableFloat(state, "from_x") * scale, GetTableFloat(state, "from_y") * scale,
                 GetTableFloat(state, "from_z") * scale};
  effect.to = {GetTableFloat(state, "to_x") * scale, GetTableFloat(state, "to_y") * scale,
               GetTableFloat(state, "to_z") * scale};
}

// The caller makes sure a timer slot is free; nothing is checked here. Without a boolean restart
// key the timer is restartable.
void AddTimerFromTable(UIElement& element, lua_State* state) {
  ElementTimer& timer = element.timers[element.timerCount++];
  timer = ElementTimer{};
  timer.value = timer.startValue = GetTableFloat(state, "start");
  timer.length = GetTableFloat(state, "length");
  timer.mode = static_cast<uint32_t>(GetTableInt(state, "mode"));
  timer.restartable =
      GetTableFieldType(state, "restart") == kLuaFieldBoolean ? GetTableBool(state, "restart") : 1;
  timer.forward = 1;
}

}  // namespace

UIElementRenderBlock::UIElementRenderBlock()
    : effectMatrix(Matrix::Identity()), postMatrix(Matrix::Identity()) {}

// The position is applied to the effect matrix first, then postMatrix to the result. ApplyEffects
// sets postMatrix back to identity, so a value meant for this call has to be stored after it.
Matrix ElementTransform(const UIElementRenderBlock& element) {
  Matrix moved;
  MatrixTranslateLocal(&moved, element.effectMatrix, element.position);
  Matrix world;
  MatrixMultiplyAffine(&world, moved, element.postMatrix);
  return world;
}

// The anchor is subtracted before the size is applied, so the quad grows about its anchor: a
// corner x of 1 with anchor 0.5 and width 100 lies at 50 before the transform.
Vector3 AnchoredCorner(const UIElementRenderBlock& element, const Matrix& transform, size_t k) {
  const Vector3& a = GetAnchorOffset(element.justify);
  const Vector3& c = QuadCorners()[k];
  const Vector3 p{(c.x - a.x) * element.size.x, (c.y - a.y) * element.size.y,
                  (c.z - a.z) * element.size.z};
  Vector3 out;
  TransformPoint(&out, transform, p);
  return out;
}

UIElement::UIElement() = default;
UIElement::~UIElement() = default;

// The text is cut at its first NUL. An empty text leaves the colours as they were; otherwise one
// parsed colour fills all four corners.
void ParseQuadColours(std::array<uint32_t, 4>& colours, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return;
  uint32_t colour = 0;
  ParseColourString(colour, text);
  colours.fill(colour);
}

void ApplyTextureRegionFromTable(TextureRegion& region, lua_State* state) {
  region.texture = GetTableInt(state, "tex");
  const float u = GetTableFloat(state, "u");
  const float v = GetTableFloat(state, "v");
  const float w = GetTableFloat(state, "u_size");
  const float h = GetTableFloat(state, "v_size");
  region.enabled = 1;
  // Corners run around the rectangle from (u, v): u 0.25 with u_size 0.5 puts the second and third
  // corners at 0.75.
  region.corners = {{{u, v}, {u + w, v}, {u + w, v + h}, {u, v + h}}};
}

void LoadQuadFromTable(UIQuad& quad, lua_State* state, const char* key, const Vector3& at,
                       float width, float height) {
  if (GetTableFieldType(state, key) != kLuaFieldTable) return;
  lua_pushstring(state, key);
  lua_rawget(state, -2);
  const float u = GetTableFloat(state, "u");
  const float v = GetTableFloat(state, "v");
  const float uSize = GetTableFloat(state, "u_size");
  const float vSize = GetTableFloat(state, "v_size");
  const int32_t texture = GetTableInt(state, "texture");
  lua_pop(state, 1);
  quad.SetRect(at, Matrix::Identity(), width, height, u, v, uSize, vSize);
  quad.texture0 = texture;
}

void ParseRenderStateColour(uint32_t& out, std::string_view text) {
  // The colour parser gives the four numbers' low bytes; these colours take them in another
  // order: the first number is the low byte, the others the bytes from the top down, so the
  // pixel constant reads (red, green, blue, alpha) from a script's "alpha red green blue".
  uint32_t parsed = 0;
  ParseColourString(parsed, text);
  const uint32_t a = (parsed >> 16) & 0xFFu, b = (parsed >> 8) & 0xFFu, c = parsed & 0xFFu,
                 d = parsed >> 24;
  // A parsed 0x1EFF0A14 becomes 0x0A141EFF, which UIDrawList::SetColourConstant sends as 0x0A,
  // 0x14, 0x1E, 0xFF in that order, scaled.
  out = b << 24 | c << 16 | d << 8 | a;
}

void ReadRenderStateFromTable(UIRenderState& state, lua_State* lua) {
  const bool found = WithSubTable(lua, "render_state", [&] {
    // The flags byte keeps the mode bits; only these two keys reach it.
    if (GetTableFieldType(lua, "shader") == kLuaFieldNumber) {
      // Numbers wrap to three bits, so 9 acts as 1; the mask 0xE3 clears bits 2 to 4 for the new
      // value.
      const uint32_t n = static_cast<uint32_t>(GetTableInt(lua, "shader")) & 7u;
      state.flags = static_cast<uint8_t>((state.flags & 0xE3u) | n << ui_flags::kShaderShift);
    }
    if (GetTableFieldType(lua, "blend_mode") == kLuaFieldNumber) {
      const uint32_t n = static_cast<uint32_t>(GetTableInt(lua, "blend_mode")) & 7u;
      state.flags = static_cast<uint8_t>((state.flags & 0x1Fu) | n << ui_flags::kBlendShift);
    }
    static constexpr const char* kColourKeys[3] = {"first_colour", "second_colour", "third_colour"};
    for (size_t i = 0; i < 3; ++i) {
      if (GetTableFieldType(lua, kColourKeys[i]) == kLuaFieldString) {
        ParseRenderStateColour(state.colours[i], GetTableString(lua, kColourKeys[i]));
      }
    }
  });
  // Without the sub-table the flags go to 0, mode bits included, and the colours stay. With it, a
  // key that is missing or of another type leaves its field unchanged.
  if (!found) state.flags = 0;
}

void UIElement::LoadCommonProperties(lua_State* state, uint32_t type) {
  typeId = type;
  const float x = GetTableFloat(state, "x");
  const float y = GetTableFloat(state, "y");
  const float z =
      GetTableFieldType(state, "z") == kLuaFieldNumber ? GetTableFloat(state, "z") : 0.0f;
  position = homePosition = {x, y, z};
  size = {GetTableFloat(state, "width"), GetTableFloat(state, "height"), 0.0f};
  justify = GetTableInt(state, "justify");
  // A texture table wins; textures is looked at when texture is not a table.
  if (!WithSubTable(state, "texture",
                    [&] { ApplyTextureRegionFromTable(textureRegions[0], state); })) {
    WithSubTable(state, "textures", [&] {
      // Two regions exist; further entries are not read.
      for (int i = 1; i <= 2; ++i) {
        lua_rawgeti(state, -1, i);
        if (lua_istable(state, -1)) ApplyTextureRegionFromTable(textureRegions[i - 1], state);
        lua_pop(state, 1);
      }
    });
  }
  if (GetTableFieldType(state, "colour") == kLuaFieldString) {
    ParseQuadColours(cornerColours, GetTableString(state, "colour"));
  }
  ReadRenderStateFromTable(renderState, state);
  // Timers have to load before effects: AddEffectFromTable adds a default timer when there is
  // none, which would otherwise take index 0 and shift the script's timers to other numbers.
  WithSubTable(state, "timers", [&] {
    const int n = static_cast<int>(lua_objlen(state, -1));
    for (int i = 1; i <= n && timerCount < kMaxElementTimers; ++i) {
      lua_rawgeti(state, -1, i);
      if (lua_istable(state, -1)) AddTimerFromTable(*this, state);
      lua_pop(state, 1);
    }
  });
  WithSubTable(state, "effects", [&] {
    const int n = static_cast<int>(lua_objlen(state, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(state, -1, i);
      AddEffectFromTable(state);
      lua_pop(state, 1);
    }
  });
}

// Reads the value on top of the stack and leaves it there. Anything but a table, or an effect past
// the limit, is ignored. An unknown kind still takes a slot, but ApplyEffect does nothing for it.
void UIElement::AddEffectFromTable(lua_State* state) {
  if (!lua_istable(state, -1) || effectCount >= kMaxElementEffects) return;
  ElementEffect& effect = effects[effectCount];
  effect = ElementEffect{};  // a colour effect without `from` or `to` keeps 0, not a stale value
  effect.kind = GetTableU32(state, "type");
  effect.trigger = GetTableU32(state, "trigger");
  effect.startTime = GetTableFloat(state, "start");
  effect.duration = GetTableFloat(state, "duration");
  effect.timer = static_cast<uint8_t>(GetTableU32(state, "timer"));
  switch (effect.kind) {
    case 0:
    case 1:
    case 4:
    case 6:
      ReadVectorPair(state, effect, 1.0f);
      break;
    case 5:
      // The factor is applied once at load, so ApplyEffect can hand the interpolated angles
      // straight to the rotations.
      ReadVectorPair(state, effect, md::Data().kEffectAngleFactor);
      break;
    case 7:
      effect.from = {GetTableFloat(state, "from_x"), GetTableFloat(state, "from_y"), 0.0f};
      effect.to = {GetTableFloat(state, "to_x"), GetTableFloat(state, "to_y"), 0.0f};
      break;
    case 2:
      if (GetTableFieldType(state, "from") == kLuaFieldString) {
        ParseColourString(effect.fromColour, GetTableString(state, "from"));
      }
      if (GetTableFieldType(state, "to") == kLuaFieldString) {
        ParseColourString(effect.toColour, GetTableString(state, "to"));
      }
      break;
    case 3:
      effect.from.x = GetTableFloat(state, "from");
      effect.to.x = GetTableFloat(state, "to");
      break;
    default:
      break;
  }
  ++effectCount;
  // An element with effects but no timers gets one at index 0, so effects on timer 0 have a clock
  // to read.
  if (timerCount == 0) {
    timers[0] = ElementTimer{0.0f, md::Data().kDefaultEffectLength, 0.0f, 1, 1, 2};
    timerCount = 1;
  }
}

// Triggers 0 to 2 match the caller's phase and 3 fits any phase. Triggers 4 to 9 ignore the phase
// and test a player's state in pairs, index 0 then 1: trigger 7 reads player 7 - 6 = 1. Other
// numbers do not fire.
bool EffectTriggerMet(const ElementEffect& effect, uint32_t phase) {
  SessionSettings& session = Session();
  switch (effect.trigger) {
    case 0:
    case 1:
    case 2:
      return phase == effect.trigger;
    case 3:
      return true;
    case 4:
    case 5: {
      const PlayerState& player = GetPlayerState(session, static_cast<int32_t>(effect.trigger - 4));
      return player.meterFrozen == 0 && player.meter >= 1.0f;
    }
    case 6:
    case 7: {
      // The flag byte of a player's state is its frozen meter.
      const PlayerState& player = GetPlayerState(session, static_cast<int32_t>(effect.trigger - 6));
      return ReadFlagByte(&player.meterFrozen) != 0;
    }
    case 8:
    case 9: {
      const PlayerState& player = GetPlayerState(session, static_cast<int32_t>(effect.trigger - 8));
      return SelectPlayerRate(player) / md::Data().meterMax < session.lowMeterThreshold;
    }
    default:
      return false;
  }
}

// Blends the four bytes apart so that none borrows from its neighbour. The step is cut towards
// zero: from 0 to 255 at 0.5 gives 127, from 255 to 0 gives 128.
void LerpCornerColour(const ElementEffect& effect, float f, uint32_t& colour) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t from = static_cast<int32_t>((effect.fromColour >> shift) & 0xFF);
    const int32_t to = static_cast<int32_t>((effect.toColour >> shift) & 0xFF);
    const auto d = static_cast<float>(from - to);
    const int32_t c = from - static_cast<int32_t>(d * f);
    result |= (static_cast<uint32_t>(c) & 0xFFu) << shift;
  }
  colour = result;
}

// Writes the effect's value for time t and returns the dirty bits for it, or 0 when the trigger is
// not met or t is before the start.
uint8_t UIElement::ApplyEffect(const ElementEffect& effect, uint32_t phase, float t) {
  if (!EffectTriggerMet(effect, phase)) return 0;
  if (effect.startTime > t) return 0;
  // Start 2 and duration 4 at t = 3 give f = 0.25. Past the end f stays 1, so the final value
  // holds; a duration of 0 goes straight to it and avoids the division.
  float f = 1.0f;
  if (effect.duration != 0.0f) {
    f = (t - effect.startTime) / effect.duration;
    if (f >= 1.0f) f = 1.0f;
    if (f <= 0.0f) f = 0.0f;
  }
  switch (effect.kind) {
    case 0:
      position = LerpVector(effect.from, effect.to, f);
      return kDirtyGeometry;
    case 1:
      size = LerpVector(effect.from, effect.to, f);
      return kDirtyGeometry;
    case 2:
      for (uint32_t& colour : cornerColours) LerpCornerColour(effect, f, colour);
      return kDirtyColour;
    // Replaces the top byte of the corner colours. A colour effect writes that byte too, so the
    // later of the two in the list decides the alpha.
    case 3: {
      float a = Lerp(effect.from.x, effect.to.x, f);
      const float ceiling = md::Data().kEffectAlphaCeiling;
      if (a >= ceiling) a = ceiling;
      if (a <= 0.0f) a = 0.0f;
      const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(a)) & 0xFFu;
      for (uint32_t& colour : cornerColours) colour = (colour & 0x00FFFFFFu) | alpha << 24;
      return kDirtyColour;
    }
    case 4: {
      // Scale, rotation and translation build on what earlier effects left in effectMatrix, so
      // their list order changes the result.
      const Vector3 s = LerpVector(effect.from, effect.to, f);
      const float factors[3] = {s.x, s.y, s.z};
      for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) effectMatrix.m[row][c] *= factors[row];
      }
      return kDirtyGeometry;
    }
    case 5: {
      const Vector3 angles = LerpVector(effect.from, effect.to, f);
      Matrix r;
      MatrixRotationX(&r, angles.x);
      MatrixMultiplyAffineInPlace(&effectMatrix, r);
      MatrixRotationY(&r, angles.y);
      MatrixMultiplyAffineInPlace(&effectMatrix, r);
      MatrixRotationZ(&r, angles.z);
      MatrixMultiplyAffineInPlace(&effectMatrix, r);
      return kDirtyGeometry;
    }
    case 6:
      MatrixTranslateLocalInPlace(&effectMatrix, LerpVector(effect.from, effect.to, f));
      return kDirtyGeometry;
    case 7:
      textureRegions[0].corners[0] = {Lerp(effect.from.x, effect.to.x, f),
                                      Lerp(effect.from.y, effect.to.y, f)};
      return kDirtyTexture;
    default:
      return 0;
  }
}

// The matrices start from identity on each call; otherwise scales and rotations would pile up from
// call to call. Position, size and colours are not reset, so an effect that stops applying leaves
// its last value there. Dirty bits are added and not cleared here.
void UIElement::ApplyEffects(uint32_t phase) {
  effectMatrix = Matrix::Identity();
  postMatrix = Matrix::Identity();
  for (uint32_t i = 0; i < effectCount; ++i) {
    const ElementEffect& effect = effects[i];
    // An effect on a timer the element does not have has not started.
    if (effect.timer >= timerCount) continue;
    dirty |= ApplyEffect(effect, phase, timers[effect.timer].value);
  }
}

}  // namespace game
